#!/usr/bin/env python3
"""Fails when a C++ file includes a file of a higher layer.

The layers are the rows of the Layout table in README.md, bottom first; folders sharing a
row (written "`host/`, `cli/`") are one layer and may not include each other. Every folder
holding C++ files must be in the table, and every folder of the table must exist, so the
table stays the true picture of the tree.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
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
                    if not m or "/" not in m.group(1):
                        continue  # a file beside this one
                    target = layer_of(m.group(1), rank)
                    if target is None or target == own:
                        continue
                    if rank[target][0] >= rank[own][0]:
                        problems.append(f"{rel}:{number}: `{own}/` includes {m.group(1)} of the "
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
