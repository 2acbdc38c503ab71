#!/usr/bin/env python3
"""Fails when a C++ file includes a file of a higher layer, or reaches into another folder
by a relative path ("../").

The layers are the rows of the Layout table in README.md, bottom first; folders sharing a
row (written "`host/`, `cli/`") are one layer and may not include each other. Every folder
holding C++ files must be in the table, and every folder of the table must exist, so the
table stays the true picture of the tree.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if len(sys.argv) == 3 and sys.argv[1] == "--root":  # another tree, for the script's tests
    ROOT = os.path.abspath(sys.argv[2])
SKIP = {".git", "out", "docs", "scripts"}


def layers():
    text = open(os.path.join(ROOT, "README.md"), encoding="utf-8").read()
    section = text.split("## Layout", 1)[1]
    rows = [line for line in section.splitlines() if line.startswith("| `")]
    rank = {}
    for i, row in enumerate(rows):
        for folder in re.findall(r"`([^`]+)/`", row.split("|")[1]):
            rank[folder] = (i, folder)
    return rank


def layer_of(path, rank):
    """The table folder holding PATH (the longest match), or None."""
    best = None
    for folder in rank:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def resolve(written, rel_dir):
    """The tree path of an include as the compiler finds it: beside the including file
    first (so "../x/y.h" and "y.h" are read from its folder), then from the tree's root;
    None when it names no file of the tree (a system or generated header)."""
    for base in (rel_dir, ""):
        path = os.path.normpath(os.path.join(base, written))
        if not path.startswith("..") and os.path.isfile(os.path.join(ROOT, path)):
            return path
    return None


def main():
    rank = layers()
    problems = []
    for folder in rank:
        if not os.path.isdir(os.path.join(ROOT, folder)):
            problems.append(f"README: `{folder}/` is in the layout table but not in the tree")
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    for dirpath, dirnames, filenames in os.walk(ROOT):
        rel_dir = os.path.relpath(dirpath, ROOT)
        dirnames[:] = [d for d in dirnames
                       if not (rel_dir == "." and (d in SKIP or d.startswith("build")))]
        for name in sorted(filenames):
            if not name.endswith((".cpp", ".h")):
                continue
            rel = os.path.normpath(os.path.join(rel_dir, name))
            own = layer_of(rel, rank)
            if own is None:
                problems.append(f"{rel}: its folder is not in the README's layout table")
                continue
            with open(os.path.join(dirpath, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = include.match(line)
                    if not m:
                        continue
                    written = m.group(1)
                    path = resolve(written, rel_dir)
                    if path is None:
                        continue  # not a file of the tree
                    if ".." in written.split("/") and os.path.dirname(path) != rel_dir:
                        problems.append(f"{rel}:{number}: includes {written} by a path relative "
                                        f"to its folder, reaching {path}: write it from the "
                                        f"tree's root")
                    target = layer_of(path, rank)
                    if target is None or target == own:
                        continue
                    if rank[target][0] >= rank[own][0]:
                        problems.append(f"{rel}:{number}: `{own}/` includes {written} of the "
                                        f"{'same' if rank[target][0] == rank[own][0] else 'higher'}"
                                        f" layer `{target}/`")
    if problems:
        print("Layer check failed (README.md, Layout):", file=sys.stderr)
        for p in problems:
            print("  " + p, file=sys.stderr)
        return 1
    print(f"layers: every include goes down ({len(rank)} folders in the table)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
