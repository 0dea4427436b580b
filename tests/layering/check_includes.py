#!/usr/bin/env python3
"""Checks that every #include "..." in src/ and app/ keeps to the layers.

Usage: check_includes.py REPO_ROOT

A folder may include the folders its row names (and itself). The table is
the one HACKING.md shows; a folder that is not in it fails, so that a new
folder gets its row. Exit status 1 and one line per crossing when any
include crosses a line.
"""
import os
import re
import sys

MODEL = ["shell", "histories", "logger", "logger/sim", "logger/usb", "logger/serial", "view", "export"]
UI = ["histories/ui", "logger/ui", "view/ui", "export/ui"]

# folder (below src/, or app/<name>) -> folders it may include, besides itself
ALLOWED = {
    "shell": [],
    "histories": ["shell"],
    "logger": ["shell"],
    "logger/sim": ["shell", "logger"],
    "logger/usb": ["shell", "logger"],
    "logger/serial": ["shell", "logger"],
    "view": ["shell", "histories", "logger"],
    "export": ["shell", "histories", "view"],
    # a subsystem's windows: the model folders and the other subsystems'
    # windows, never the top floor (shell/ui)
    "histories/ui": MODEL + UI,
    "logger/ui": MODEL + UI,
    "view/ui": MODEL + UI,
    "export/ui": MODEL + UI,
    # the top floor and the programs compose everything
    "shell/ui": MODEL + UI,
    "app/ondrel": MODEL + UI + ["shell/ui"],
    "app/ondrel-cli": MODEL + UI + ["shell/ui"],
}

# Headers the build generates (they belong to the ground floor).
GENERATED = {"BuildInfo.h": "shell"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(rel):
    """The table's name of the folder holding rel (a path below the root)."""
    parts = rel.split("/")
    if parts[0] == "app":
        return "app/" + parts[1]
    return "/".join(parts[1:-1])


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 64
    root = os.path.abspath(sys.argv[1])
    crossings = []
    checked = 0
    for top in ("src", "app"):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".h.in")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                src_folder = folder_of(rel)
                if src_folder not in ALLOWED:
                    crossings.append(f"{rel}: folder {src_folder!r} has no row in the include table")
                    continue
                allowed = set(ALLOWED[src_folder]) | {src_folder}
                with open(path, encoding="utf-8") as f:
                    for lineno, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        checked += 1
                        if "/" not in target:
                            if os.path.exists(os.path.join(dirpath, target)):
                                continue  # beside the includer: its own folder
                            target_folder = GENERATED.get(target)
                            if target_folder is None:
                                crossings.append(f"{rel}:{lineno}: \"{target}\" is neither beside the file nor generated")
                                continue
                        else:
                            target_folder = target.rsplit("/", 1)[0]
                        if target_folder not in allowed:
                            crossings.append(f"{rel}:{lineno}: {src_folder} may not include \"{target}\"")
    for c in crossings:
        print(c)
    if crossings:
        print(f"{len(crossings)} include(s) cross the layers", file=sys.stderr)
        return 1
    print(f"{checked} includes keep to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
