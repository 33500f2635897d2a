#!/usr/bin/env python3
"""Runs scripts/check-layers.py on small trees: each case adds one include to a file and says
whether the check must fail on it and name that file and line. Every tree has the repository's
own CMakeLists.txt files, from which the check reads what each folder links; a case may put
another text in one of them. In an include line, {root} stands for the tree's absolute path and
{outside} for a folder beside the tree that holds a header, Stray.h."""
import contextlib
import importlib.util
import io
import os
import signal
import sys
import tempfile

REPOSITORY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCRIPT = os.path.join(REPOSITORY, "scripts", "check-layers.py")
# The build files the check reads, copied into every tree.
BUILD_FILES = ["CMakeLists.txt", "engine/CMakeLists.txt", "extensions/CMakeLists.txt", "armature/CMakeLists.txt",
               "layout_toolkit/CMakeLists.txt", "game/CMakeLists.txt"]

# Headers every tree has, so that quoted includes resolve.
HEADERS = ["engine/kite.h", "engine/base/KTObject.h", "engine/platform/linux/KTSDLWindow.h", "extensions/KTButton.h",
           "layout_toolkit/Widget.h", "armature/KTArmature.h", "game/core/Sharer.h", "game/ui/ScreenKit.h",
           "game/services/Helper.h", "game/screens/HomeLayer.h", "game/screens/Local.h", "game/dev/DevScreen.h",
           "game/app/AppDelegate.h", "game/screens/GameOver.h", "layout_toolkit/GUIReader.h"]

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
    # project headers in angle brackets: the project's folders are include paths
    ("game/core/GameLayer.cpp", "#include <game/screens/GameOver.h>", True),
    ("game/ui/ScreenKit.h", "#include <game/services/Helper.h>", True),
    ("extensions/KTButton.cpp", "#include <layout_toolkit/Widget.h>", True),
    # only game/dev links the layout toolkit and the armature; the armature links no extensions
    ("game/core/GameLayer.cpp", '#include "layout_toolkit/Widget.h"', True),
    ("game/screens/HomeLayer.cpp", '#include "layout_toolkit/Widget.h"', True),
    ("game/core/GameLayer.cpp", '#include "armature/KTArmature.h"', True),
    ("game/screens/HomeLayer.cpp", "#include <armature/KTArmature.h>", True),
    ("game/services/Helper.cpp", '#include "armature/KTArmature.h"', True),
    ("armature/KTArmature.cpp", '#include "extensions/KTButton.h"', True),
    ("armature/KTArmature.cpp", '#include "../extensions/KTButton.h"', True),
    # the toolkit and the armature only where linked directly: game/app links them through game/dev
    ("game/app/AppDelegate.cpp", '#include "layout_toolkit/GUIReader.h"', True),
    ("game/app/main.cpp", "#include <armature/KTArmature.h>", True),
    ("game/app/AppDelegate.cpp", '#include "../../layout_toolkit/Widget.h"', True),
    # absolute paths and climbs out of the tree, whatever they name
    ("game/core/GameLayer.cpp", '#include "{root}/game/screens/HomeLayer.h"', True),
    ("game/core/GameLayer.cpp", '#include "{root}/engine/base/KTObject.h"', True),
    ("game/core/GameLayer.cpp", "#include <{root}/game/core/Sharer.h>", True),
    ("engine/scene/KTNode.cpp", '#include "{outside}/Stray.h"', True),
    ("engine/scene/KTNode.cpp", '#include "/usr/include/SDL2/SDL.h"', True),
    ("game/core/GameLayer.cpp", '#include "../../../outside/Stray.h"', True),
    ("game/core/GameLayer.cpp", '#include "../../../repo/game/screens/HomeLayer.h"', True),
    ("game/core/GameLayer.cpp", "#include <../outside/Stray.h>", True),
    # a platform library in quotes
    ("engine/scene/KTNode.cpp", '#include "SDL.h"', True),
    # a file that no library of the build holds
    ("game/tools/Stray.cpp", '#include "base/KTObject.h"', True),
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
    ("game/dev/DevScreen.cpp", '#include "layout_toolkit/Widget.h"', False),
    ("game/dev/DevScreen.cpp", "#include <armature/KTArmature.h>", False),
    ("layout_toolkit/Widget.cpp", '#include "extensions/KTButton.h"', False),
    ("game/core/Sharer.cpp", '#include "extensions/KTButton.h"', False),
    ("game/screens/HomeLayer.cpp", "#include <game/services/Helper.h>", False),
    ("game/core/Sharer.cpp", "#include <base/KTObject.h>", False),
    ("engine/base/KTArray.cpp", '#include "kite.h"', False),
    ("game/core/Sharer.cpp", '#include "kite.h"', False),
    ("game/core/Sharer.cpp", "#include <vector>", False),
    ("game/core/GameLayer.h", '#include "../core/Sharer.h"', False),
    ("engine/scene/KTNode.cpp", '#include "../base/KTObject.h"', False),
]

# The check follows the build: once the armature's CMakeLists.txt links the extensions, it may
# include them.
with open(os.path.join(REPOSITORY, "game", "CMakeLists.txt")) as game_build:
    GAME_BUILD = game_build.read()
ARMATURE_WITH_EXTENSIONS = "kite_library(kite_armature DEPS kite kite_extensions ZLIB::ZLIB)\n"
BUILD_CASES = [
    ("armature/KTArmature.cpp", '#include "extensions/KTButton.h"', {"armature/CMakeLists.txt": ARMATURE_WITH_EXTENSIONS},
     False),
    ("game/core/GameLayer.cpp", '#include "extensions/KTButton.h"',
     {"game/CMakeLists.txt": "kite_library(game_core DIR ${CMAKE_CURRENT_SOURCE_DIR}/core DEPS kite)\n"}, True),
    # a library that links the toolkit itself may include it
    ("game/app/AppDelegate.cpp", '#include "layout_toolkit/GUIReader.h"',
     {"game/CMakeLists.txt": GAME_BUILD + "target_link_libraries(game_app PUBLIC kite_layout_toolkit)\n"}, False),
]


def load_check():
    spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


CHECK = load_check()


class Hang(Exception):
    pass


def hang(*_):
    raise Hang()


def run_case(path, line, build_files=None):
    with tempfile.TemporaryDirectory() as top:
        root, outside = os.path.join(top, "repo"), os.path.join(top, "outside")
        os.makedirs(outside)
        open(os.path.join(outside, "Stray.h"), "w").close()
        line = line.replace("{root}", root).replace("{outside}", outside)
        for name in BUILD_FILES:
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(REPOSITORY, name)) as source, open(os.path.join(root, name), "w") as copy:
                copy.write((build_files or {}).get(name, source.read()))
        for header in HEADERS:
            os.makedirs(os.path.join(root, os.path.dirname(header)), exist_ok=True)
            open(os.path.join(root, header), "w").close()
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as source:
            source.write("// a file\n" + line + "\n")
        # In this process: one interpreter for every case.
        CHECK.ROOT = root
        out = io.StringIO()
        # A check that loops is a failing case, not a test that never ends.
        signal.signal(signal.SIGALRM, hang)
        signal.alarm(5)
        try:
            with contextlib.redirect_stdout(out), contextlib.redirect_stderr(io.StringIO()):
                code = CHECK.main()
        except Hang:
            return -1, "the check did not end"
        finally:
            signal.alarm(0)
        return code, out.getvalue()


def main():
    failed = 0
    cases = [(path, line, None, must_fail) for path, line, must_fail in CASES] + BUILD_CASES
    for path, line, build_files, must_fail in cases:
        code, out = run_case(path, line, build_files)
        ok = (code != 0 and "%s:2:" % path in out) if must_fail else (code == 0 and out == "")
        if not ok:
            failed += 1
            print("FAIL %s: %s (exit %d) %s" % (path, line, code, out.strip()))
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
