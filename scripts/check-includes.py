#!/usr/bin/env python3
"""Checks which folder may include which, over a source tree.

Usage: check-includes.py [ROOT]   (default: the tree this script lives in)

Layers, lowest first: engine/core < engine/platform < engine/device
< engine/fonts, engine/images (beside each other, neither sees the other)
< engine/render < app, which reaches the engine only through the facade's
folder engine/render. VorlShareLib and platform/KelvoEmbedDB sit below the
application and never reach the engine. No engine code includes Qt. A test
folder under tests/ is held to the rules of the folder it mirrors; fuzz
targets are engine code. Prints one line per broken rule and exits 1 if any.
"""

import os
import re
import sys

# Folder prefix -> layer, longest prefix first.
FOLDERS = [
    ("engine/device", "device"),
    ("engine/core", "core"),
    ("engine/platform", "platform"),
    ("engine/fonts", "fonts"),
    ("engine/images", "images"),
    ("engine/render", "render"),
    ("engine", "engine"),  # a new engine folder not yet placed: only the core below it
    ("VorlShareLib", "libutils"),
    ("platform/KelvoEmbedDB", "embeddb"),
    ("app", "app"),
    ("fuzz", "fuzz"),
    ("resources", "resources"),
]

# The engine's built-in data lies beneath every engine layer and includes none of them.
ENGINE = {"resources", "core", "platform", "device", "fonts", "images", "render", "engine"}

# Layer -> the layers its files may include.
ALLOWED = {
    "resources": {"resources"},
    "core": {"resources", "core"},
    "platform": {"resources", "core", "platform"},
    "device": {"resources", "core", "platform", "device"},
    "fonts": {"resources", "core", "platform", "device", "fonts"},
    "images": {"resources", "core", "platform", "device", "images"},
    "render": {"resources", "core", "platform", "device", "fonts", "images", "render"},
    "engine": {"resources", "core", "engine"},
    "fuzz": ENGINE | {"fuzz"},
    "libutils": {"libutils"},
    "embeddb": {"embeddb"},
    # The application reaches the engine only through the facade in engine/render.
    "app": {"render", "libutils", "app"},
}

# Layers whose files must not include Qt.
NO_QT = ENGINE | {"fuzz", "embeddb"}

SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
SKIP_DIRS = {".git", "build", "data"}

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_RE = re.compile(r"^(Q[A-Z][A-Za-z0-9]*|Qt[A-Za-z0-9]*(/.*)?)$")


def layer_of(rel):
    """The layer of a path relative to the root; a tests/ path takes the layer it mirrors."""
    if rel.startswith("tests/"):
        rel = rel[len("tests/"):]
    for prefix, layer in FOLDERS:
        if rel == prefix or rel.startswith(prefix + "/"):
            return layer
    return None


def includes_of(root, rel):
    """(line number, '<' or '"', path) of each include of a file; quoted paths are
    resolved from the root, or else beside the including file."""
    here = os.path.dirname(rel)
    out = []
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE_RE.match(line)
            if not m:
                continue
            kind, target = m.group(1), m.group(2).strip()
            if kind == '"':
                path = os.path.normpath(target)
                if not os.path.exists(os.path.join(root, path)):
                    beside = os.path.normpath(os.path.join(here, target))
                    if os.path.exists(os.path.join(root, beside)):
                        path = beside
                target = path
            out.append((number, kind, target))
    return out


class Tree:
    def __init__(self, root):
        self.root = root
        self.reach = {}

    def layers_reached(self, rel):
        """Layers a shared helper (fuzz entry, test helper) brings in through its includes."""
        if rel in self.reach:
            return self.reach[rel]
        self.reach[rel] = set()  # ends cycles
        found = set()
        if os.path.isfile(os.path.join(self.root, rel)):
            for _, kind, target in includes_of(self.root, rel):
                if kind != '"':
                    continue
                layer = layer_of(target)
                if layer is None or layer == "fuzz":
                    found |= self.layers_reached(target)
                else:
                    found.add(layer)
        self.reach[rel] = found
        return found

    def check_file(self, rel):
        problems = []
        own = layer_of(rel)
        if own is None:
            return problems
        for number, kind, target in includes_of(self.root, rel):
            if kind == "<":
                if own in NO_QT and QT_RE.match(target):
                    problems.append(f"{rel}:{number}: {own} code includes Qt <{target}>")
                continue
            theirs = layer_of(target)
            if theirs is None or (theirs == "fuzz" and own != "fuzz"):
                # A shared helper: judged by what it brings in.
                reached = self.layers_reached(target) - ALLOWED[own]
                for layer in sorted(reached):
                    problems.append(f'{rel}:{number}: {own} includes {layer} through "{target}"')
            elif theirs not in ALLOWED[own]:
                problems.append(f'{rel}:{number}: {own} includes {theirs} "{target}"')
        return problems


def source_files(root):
    for top in ("resources", "engine", "app", "VorlShareLib", "platform", "fuzz", "tests"):
        base = os.path.join(root, top)
        for d, dirs, files in os.walk(base):
            dirs[:] = sorted(x for x in dirs if x not in SKIP_DIRS)
            for name in sorted(files):
                if name.endswith(SOURCE_EXT):
                    yield os.path.relpath(os.path.join(d, name), root)


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    root = os.path.abspath(root)
    tree = Tree(root)
    problems = []
    count = 0
    for rel in source_files(root):
        count += 1
        problems.extend(tree.check_file(rel))
    for p in problems:
        print(p)
    print(f"checked {count} files: {len(problems)} include rule(s) broken")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
