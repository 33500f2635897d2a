#!/usr/bin/env python3
"""Fails on every #include that goes against the layers, printing file:line and the line.

What a file may include comes from the build itself: each folder of the engine, the
extensions, the armature, the layout toolkit and the game is one library, made by
kite_library() in a CMakeLists.txt (its folder is DIR, else the CMakeLists.txt's own), and a
file may include the headers of its own library and of every library that one links, directly
or through others (kite_library's DEPS, target_link_libraries). The engine's libraries link
each other in one group (the loop in engine/CMakeLists.txt), so a file of engine/ may include
any of engine/. The layout toolkit and the armature, which the game does not call, are the
exception: a library may include them only if it links them itself (kite_library's DEPS or
target_link_libraries naming them), not when it links them through others. A library of headers only (add_library INTERFACE: the engine's `kite`) holds
the folder it gives programs to include (target_include_directories: engine/kite.h). A file
belongs to the library of its folder, or of the nearest folder above it that has one; the
project includes of a file that no library holds are reported too.

An include is looked up as the compiler does: a quoted one in the file's folder first, then,
quoted or angle-bracketed, in engine/ and in the repository's root (the project's include
paths). One found there is checked; one found nowhere there is a system header. An include
written as an absolute path is reported, and so is one whose `..` climb out of the repository
from a folder the compiler searches before it finds the header in the repository: both can
reach any file, past the layers. Only engine/platform/linux includes the libraries of the
platform (SDL, EGL, FFmpeg, fontconfig, FreeType, HarfBuzz, FriBidi and ICU), in quotes or in
angle brackets.

Usage: check-layers.py [ROOT]   (ROOT: the repository, by default the one holding this script)
"""
import os
import re
import sys

SOURCES = ("engine", "extensions", "layout_toolkit", "armature", "game")
# The folders searched for a project header, in the compiler's order (after a quoted include's
# own folder).
INCLUDE_PATHS = ("engine", "")
ENGINE = "engine"
# The folders of the libraries that only the libraries linking them directly may include.
DIRECT_ONLY = ("layout_toolkit", "armature")
PLATFORM_ONLY = "engine/platform/linux/"
PLATFORM_LIBRARY = re.compile(
    r"^(SDL|EGL/|libav|libsw|fontconfig/|ft2build\.h|freetype|hb\.h|hb-|harfbuzz/|fribidi|unicode/)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
CALL = re.compile(r"\b(kite_library|add_library|target_link_libraries|target_include_directories)\s*\(([^)]*)\)",
                  re.S)
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE"}


class Build:
    """The libraries of the build: the folder of each, and what each links."""

    def __init__(self):
        self.folder_library = {}  # folder (relative, "" for the root) -> library
        self.links = {}  # library -> the names it links directly
        self.engine = set()  # the libraries whose folders are under engine/
        self.interface = set()  # the libraries of headers only (add_library INTERFACE)

    def read(self, cmake_file):
        folder = os.path.relpath(os.path.dirname(cmake_file), ROOT)
        folder = "" if folder == "." else folder
        with open(cmake_file, encoding="utf-8", errors="replace") as text:
            content = re.sub(r"#[^\n]*", "", text.read())
        for call, arguments in CALL.findall(content):
            words = arguments.split()
            if not words or "${" in words[0]:
                continue  # a target named by a variable: the engine's loop
            target, rest = words[0], words[1:]
            links = self.links.setdefault(target, set())
            if call == "kite_library":
                directory, deps, key = folder, [], None
                for word in rest:
                    if word in ("DIR", "DEPS"):
                        key = word
                    elif key == "DIR":
                        directory = self.path(word, folder)
                    elif key == "DEPS":
                        deps.append(word)
                self.hold(directory, target)
                links.update(deps)
            elif call == "add_library":
                if "INTERFACE" in rest:
                    self.interface.add(target)
            elif call == "target_include_directories":
                # A library of headers only holds the headers of the folder it gives programs
                # (the engine's umbrella kite.h), unless a library of sources holds that folder.
                for word in rest:
                    if target in self.interface and word.startswith("${"):
                        directory = self.path(word, folder)
                        if directory not in self.folder_library:
                            self.hold(directory, target)
            elif call == "target_link_libraries":
                links.update(word for word in rest if word not in LINK_KEYWORDS)

    def hold(self, directory, target):
        self.folder_library[directory] = target
        if directory == ENGINE or directory.startswith(ENGINE + "/"):
            self.engine.add(target)

    @staticmethod
    def path(word, folder):
        """A folder of a CMakeLists.txt in `folder`, relative to the repository."""
        word = word.replace("${CMAKE_CURRENT_SOURCE_DIR}", "/" + folder).replace("${PROJECT_SOURCE_DIR}", "/")
        if not word.startswith("/"):
            word = "/" + folder + "/" + word
        path = os.path.normpath(word).replace(os.sep, "/").strip("/")
        return "" if path == "." else path

    def library_of(self, path):
        """The library holding a file (relative path): its folder's, or the nearest above."""
        folder = os.path.dirname(path)
        while True:
            if folder in self.folder_library:
                return self.folder_library[folder]
            parent = os.path.dirname(folder)
            # dirname("/") is "/": stop at the top whatever the path looks like.
            if not folder or parent == folder:
                return None
            folder = parent

    def allowed(self, library):
        """The libraries whose headers a file of `library` may include."""
        direct = self.links.get(library, set()) | {library}
        only_direct = {self.folder_library.get(folder) for folder in DIRECT_ONLY}
        return {name for name in self.reachable(library) if name not in only_direct or name in direct}

    def reachable(self, library):
        """The library and every library it links, directly or through others."""
        seen, todo = set(), [library]
        while todo:
            name = todo.pop()
            if name in seen:
                continue
            seen.add(name)
            if name in self.engine:
                todo.extend(self.engine)
            todo.extend(self.links.get(name, ()))
        return seen


def read_build():
    build = Build()
    files = [os.path.join(ROOT, "CMakeLists.txt")]
    for top in SOURCES:
        for folder, _, names in os.walk(os.path.join(ROOT, top)):
            if "CMakeLists.txt" in names:
                files.append(os.path.join(folder, "CMakeLists.txt"))
    for cmake_file in sorted(files):
        if os.path.exists(cmake_file):
            build.read(cmake_file)
    return build


def project_header(kind, name, source_dir):
    """The repository path of an included project header (None for a system header), and why
    the include is refused (None if it is not)."""
    if os.path.isabs(name):
        return None, "an absolute path; name a header from the include paths"
    folders = ([source_dir] if kind == '"' else []) + list(INCLUDE_PATHS)
    for folder in folders:
        path = os.path.normpath(os.path.join(folder, name)).replace(os.sep, "/")
        if path == ".." or path.startswith("../"):
            return None, "climbs out of the repository"
        if os.path.isfile(os.path.join(ROOT, path)):
            return path, None
    return None, None


def check_file(path, build):
    problems = []
    library = build.library_of(path)
    allowed = build.allowed(library) if library else set()
    reachable = build.reachable(library) if library else set()
    source_dir = os.path.dirname(path)
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, name = match.groups()
            header, refused = project_header(kind, name, source_dir)
            if refused:
                problems.append((number, line, refused))
                continue
            if header is None:
                if PLATFORM_LIBRARY.match(name) and not path.startswith(PLATFORM_ONLY):
                    problems.append((number, line, "a platform library outside " + PLATFORM_ONLY))
                continue
            target = build.library_of(header)
            if library is None:
                problems.append((number, line, "no library of the build holds this file"))
            elif target is None:
                problems.append((number, line, "%s is held by no library of the build" % header))
            elif target not in reachable:
                problems.append((number, line, "%s includes %s, which it does not link" % (library, target)))
            elif target not in allowed:
                problems.append((number, line, "%s includes %s, which it links only through others" % (library, target)))
    return [(path, number, line.rstrip(), why) for number, line, why in problems]


def main():
    build = read_build()
    problems = []
    for top in SOURCES:
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for name in sorted(files):
                if name.endswith((".h", ".hpp", ".c", ".cc", ".cpp", ".inl")):
                    path = os.path.relpath(os.path.join(folder, name), ROOT).replace(os.sep, "/")
                    problems.extend(check_file(path, build))
    for path, number, line, why in sorted(problems):
        print("%s:%d: %s (%s)" % (path, number, line.strip(), why))
    if problems:
        print("check-layers: %d include(s) against the layers" % len(problems), file=sys.stderr)
        return 1
    return 0


ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))

if __name__ == "__main__":
    sys.exit(main())
