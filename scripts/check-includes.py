#!/usr/bin/env python3
"""Fails when a file includes from a part of the tree that its CMake target
does not link, directly or through what those targets link publicly.

Reads the CMakeLists.txt files of base/, frame/, platform/ and bench/ as text
(add_library, add_executable, target_sources, gauge_test, gauge_benchmark,
target_link_libraries), gives each file there its target (a source as its
target lists it; a header as the source of the same name beside it, or
else the first library of its folder), and holds every project include
("bench/host/host.h") of every file to its target's links.

Usage: scripts/check-includes.py [REPOSITORY]   (default: this repository)
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
PARTS = ["base", "frame", "platform", "bench"]
SOURCE = (".cpp", ".h")
KINDS = {"STATIC", "SHARED", "OBJECT", "INTERFACE", "MODULE"}
SCOPES = {"PUBLIC", "PRIVATE", "INTERFACE"}

owner = {}        # file (repository path) -> target
folder_lib = {}   # folder -> its first library
links = {}        # target -> [(scope, target)]


def words(text):
    text = re.sub(r"#[^\n]*", "", text)
    return re.findall(r'"[^"]*"|[^\s()]+|[()]', text)


def calls(text):
    """(command, [arguments]) for each command of a CMake file."""
    tokens = words(text)
    i = 0
    while i < len(tokens):
        if i + 1 < len(tokens) and tokens[i + 1] == "(":
            name, args, depth, i = tokens[i].lower(), [], 1, i + 2
            while i < len(tokens) and depth > 0:
                if tokens[i] == "(":
                    depth += 1
                elif tokens[i] == ")":
                    depth -= 1
                if depth > 0:
                    args.append(tokens[i].strip('"'))
                i += 1
            yield name, args
        else:
            i += 1


def add_sources(target, folder, names):
    for name in names:
        if name.endswith(SOURCE) and "$" not in name:
            owner.setdefault(os.path.normpath(os.path.join(folder, name)), target)


def link(target, args, scope="PRIVATE"):
    for arg in args:
        if arg in SCOPES:
            scope = arg
        else:
            links.setdefault(target, []).append((scope, arg))


for part in PARTS:
    for folder, _, files in os.walk(os.path.join(ROOT, part)):
        if "CMakeLists.txt" not in files:
            continue
        rel = os.path.relpath(folder, ROOT)
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()
        for name, args in calls(text):
            if not args:
                continue
            target, rest = args[0], args[1:]
            if name == "add_library":
                if rest and rest[0] in KINDS:
                    rest = rest[1:]
                folder_lib.setdefault(rel, target)
                add_sources(target, rel, rest)
            elif name == "add_executable":
                add_sources(target, rel, rest)
            elif name == "target_sources":
                add_sources(target, rel, [a for a in rest if a not in SCOPES])
            elif name in ("gauge_test", "gauge_benchmark"):
                key, sources, libraries = None, [], []
                for arg in rest:
                    if arg in ("SOURCES", "LIBRARIES", "MODULES", "FILTER"):
                        key = arg
                    elif key == "SOURCES":
                        sources.append(arg)
                    elif key == "LIBRARIES":
                        libraries.append(arg)
                add_sources(target, rel, sources)
                link(target, libraries)
            elif name == "target_link_libraries":
                link(target, rest)


def target_of(path):
    """The target a repository file belongs to, or None."""
    if path in owner:
        return owner[path]
    stem, _ = os.path.splitext(path)
    if stem + ".cpp" in owner:
        return owner[stem + ".cpp"]
    folder = os.path.dirname(path)
    while folder:
        if folder in folder_lib:
            return folder_lib[folder]
        folder = os.path.dirname(folder)
    return None


def reach(target):
    """Every target whose headers `target` may include."""
    seen, todo = {target}, [(s, t) for s, t in links.get(target, [])]
    while todo:
        scope, dep = todo.pop()
        if dep in seen:
            continue
        seen.add(dep)
        todo += [(s, t) for s, t in links.get(dep, []) if s in ("PUBLIC", "INTERFACE")]
    return seen


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
faults = []
for part in PARTS:
    for folder, _, files in os.walk(os.path.join(ROOT, part)):
        for name in sorted(files):
            if not name.endswith(SOURCE):
                continue
            path = os.path.relpath(os.path.join(folder, name), ROOT)
            target = target_of(path)
            if target is None:
                continue
            with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
            allowed = None
            for included in INCLUDE.findall(text):
                if included.split("/")[0] not in PARTS:
                    continue
                provider = target_of(os.path.normpath(included))
                if provider is None or provider == target:
                    continue
                allowed = allowed or reach(target)
                if provider not in allowed:
                    faults.append(f"{path} ({target}) includes {included} ({provider}), "
                                  f"which {target} does not link")

for fault in faults:
    print("check-includes: " + fault, file=sys.stderr)
sys.exit(1 if faults else 0)
