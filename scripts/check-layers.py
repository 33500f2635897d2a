#!/usr/bin/env python3
"""Fails on every #include that goes against the layers, printing file:line and the line.

The engine's stack, lowest first: engine (its folders are one link group and may include each
other), extensions, armature (with the readers of the editor's file formats), layout_toolkit
(whose scene components build armatures), then the game. The game's own stack: game/core,
game/ui, game/services, game/screens, game/dev, game/app. A file may include its own layer and
those below it, never one above. Only engine/platform/linux includes the libraries of the
platform: SDL, EGL, FFmpeg, fontconfig, FreeType, HarfBuzz, FriBidi and ICU.

Usage: check-layers.py [ROOT]   (ROOT: the repository, by default the one holding this script)
"""
import os
import re
import sys

SOURCES = ("engine", "extensions", "layout_toolkit", "armature", "game")
# Path prefixes (of a source file, or of a quoted include) and their rank, most specific first.
RANKS = (
    # The game's ranks start at 10, above every rank of the engine and its libraries.
    ("game/app/", 15),
    ("game/dev/", 14),
    ("game/screens/", 13),
    ("game/services/", 12),
    ("game/ui/", 11),
    ("game/core/", 10),
    ("game/", 10),
    ("layout_toolkit/", 3),
    ("armature/", 2),
    ("extensions/", 1),
    ("engine/", 0),
)
NAMES = {0: "engine", 1: "extensions", 2: "armature", 3: "layout toolkit",
         10: "game/core", 11: "game/ui", 12: "game/services", 13: "game/screens", 14: "game/dev", 15: "game/app"}
PLATFORM_ONLY = "engine/platform/linux/"
PLATFORM_LIBRARY = re.compile(
    r"^(SDL|EGL/|libav|libsw|fontconfig/|ft2build\.h|freetype|hb\.h|hb-|harfbuzz/|fribidi|unicode/)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def rank_of(path):
    for prefix, rank in RANKS:
        if path.startswith(prefix):
            return rank
    return None


def included_rank(name, source_dir):
    """The rank of a quoted include: a path from the repository, from engine/, or from the file's folder."""
    if os.path.exists(os.path.join(ROOT, source_dir, name)):
        return rank_of(os.path.normpath(os.path.join(source_dir, name)))
    rank = rank_of(name)
    if rank is not None and os.path.exists(os.path.join(ROOT, name)):
        return rank
    if os.path.exists(os.path.join(ROOT, "engine", name)):
        return 0
    return None


def check_file(path):
    problems = []
    source_rank = rank_of(path)
    source_dir = os.path.dirname(path)
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            if kind == "<":
                if PLATFORM_LIBRARY.match(name) and not path.startswith(PLATFORM_ONLY):
                    problems.append((number, line, "a platform library outside " + PLATFORM_ONLY))
                continue
            target = included_rank(name, source_dir)
            if target is not None and target > source_rank:
                problems.append((number, line, "%s includes %s" % (NAMES[source_rank], NAMES[target])))
    return [(path, number, line.rstrip(), why) for number, line, why in problems]


def main():
    problems = []
    for top in SOURCES:
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for name in sorted(files):
                if name.endswith((".h", ".hpp", ".c", ".cc", ".cpp", ".inl")):
                    path = os.path.relpath(os.path.join(folder, name), ROOT)
                    problems.extend(check_file(path))
    for path, number, line, why in sorted(problems):
        print("%s:%d: %s (%s)" % (path, number, line.strip(), why))
    if problems:
        print("check-layers: %d include(s) against the layers" % len(problems), file=sys.stderr)
        return 1
    return 0


ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))

if __name__ == "__main__":
    sys.exit(main())
