#!/usr/bin/env python3
"""Runs scripts/check-layers.py on small trees: each case adds one include to a file and says
whether the check must fail on it and name that file and line."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")

# Headers every tree has, so that quoted includes resolve.
HEADERS = ["engine/base/KTObject.h", "engine/platform/linux/KTSDLWindow.h", "extensions/KTButton.h",
           "layout_toolkit/Widget.h", "armature/KTArmature.h", "game/core/Sharer.h", "game/ui/ScreenKit.h",
           "game/services/Helper.h", "game/screens/HomeLayer.h", "game/screens/Local.h", "game/dev/DevScreen.h",
           "game/app/AppDelegate.h"]

CASES = [
    # file, include line, must fail
    ("game/core/GameLayer.cpp", '#include "game/screens/HomeLayer.h"', True),
    ("game/core/GameLayer.cpp", '#include "game/services/Helper.h"', True),
    ("game/services/Helper.cpp", '#include "game/screens/HomeLayer.h"', True),
    ("game/screens/HomeLayer.cpp", '#include "game/app/AppDelegate.h"', True),
    ("game/core/GameLayer.cpp", '#include "game/ui/ScreenKit.h"', True),
    ("game/core/GameLayer.h", '#include "../ui/ScreenKit.h"', True),
    ("game/ui/ScreenKit.cpp", '#include "game/services/Helper.h"', True),
    ("game/screens/HomeLayer.cpp", '#include "game/dev/DevScreen.h"', True),
    ("game/dev/DevScreen.cpp", '#include "game/app/AppDelegate.h"', True),
    ("game/core/GameLayer.cpp", '#include "../screens/HomeLayer.h"', True),
    ("engine/base/KTArray.cpp", '#include "extensions/KTButton.h"', True),
    ("extensions/KTButton.cpp", '#include "layout_toolkit/Widget.h"', True),
    ("extensions/KTButton.cpp", '#include "armature/KTArmature.h"', True),
    ("engine/base/KTArray.cpp", '#include "armature/KTArmature.h"', True),
    ("armature/KTArmature.cpp", '#include "layout_toolkit/Widget.h"', True),
    ("armature/KTArmature.cpp", '#include "../layout_toolkit/Widget.h"', True),
    ("armature/KTArmature.cpp", '#include "game/core/Sharer.h"', True),
    ("engine/scene/KTNode.cpp", "#include <SDL.h>", True),
    ("game/app/main.cpp", "#include <fontconfig/fontconfig.h>", True),
    ("engine/base/KTArray.cpp", "#include <hb.h>", True),
    # what the layers allow
    ("game/app/AppDelegate.cpp", '#include "game/screens/HomeLayer.h"', False),
    ("game/screens/HomeLayer.cpp", '#include "game/services/Helper.h"', False),
    ("game/screens/HomeLayer.cpp", '#include "Local.h"', False),
    ("game/services/Helper.cpp", '#include "game/core/Sharer.h"', False),
    ("game/services/Helper.cpp", '#include "game/ui/ScreenKit.h"', False),
    ("game/ui/ScreenKit.cpp", '#include "game/core/Sharer.h"', False),
    ("game/dev/DevScreen.cpp", '#include "game/screens/HomeLayer.h"', False),
    ("game/app/main.cpp", '#include "game/dev/DevScreen.h"', False),
    ("game/core/Sharer.cpp", '#include "base/KTObject.h"', False),
    ("layout_toolkit/Widget.cpp", '#include "armature/KTArmature.h"', False),
    ("armature/KTArmature.cpp", '#include "base/KTObject.h"', False),
    ("engine/platform/KTGLView.cpp", '#include "platform/linux/KTSDLWindow.h"', False),
    ("engine/platform/linux/KTSDLWindow.cpp", "#include <SDL.h>", False),
    ("game/app/AppController.cpp", "#include <string>", False),
]


def run_case(path, line):
    with tempfile.TemporaryDirectory() as root:
        for header in HEADERS:
            os.makedirs(os.path.join(root, os.path.dirname(header)), exist_ok=True)
            open(os.path.join(root, header), "w").close()
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as source:
            source.write("// a file\n" + line + "\n")
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout


def main():
    failed = 0
    for path, line, must_fail in CASES:
        code, out = run_case(path, line)
        ok = (code != 0 and "%s:2:" % path in out) if must_fail else (code == 0 and out == "")
        if not ok:
            failed += 1
            print("FAIL %s: %s (exit %d) %s" % (path, line, code, out.strip()))
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
