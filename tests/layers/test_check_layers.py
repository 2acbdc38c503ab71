#!/usr/bin/env python3
"""scripts/check-layers.py on small trees: which includes it lets through and which it fails."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check-layers.py")

README = """# A tree

## Layout

| Folder | Targets | What it holds |
|---|---|---|
| `low/` | `low` | the bottom |
| `high/`, `side/` | `high`, `side` | above it |
"""


def check(files):
    """Runs the script on a tree of FILES (path -> text); returns its exit code and output."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in {"README.md": README, "low/base.h": "", "high/top.h": "",
                           "side/other.h": "", **files}.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        run = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True,
                             text=True)
        return run.returncode, run.stdout + run.stderr


class Includes(unittest.TestCase):
    def test_each_include(self):
        cases = [
            # (file, include, passes, words of the failure)
            ("high/a.cpp", "low/base.h", True, None),
            ("high/a.cpp", "top.h", True, None),
            ("high/a.cpp", "./top.h", True, None),
            ("low/a.cpp", "high/top.h", False, "of the higher layer `high/`"),
            ("high/a.cpp", "side/other.h", False, "of the same layer `side/`"),
            # Downwards, but reaching across folders by a relative path.
            ("high/a.cpp", "../low/base.h", False, "by a path relative to its folder"),
            # Relative and upwards: both faults are named.
            ("low/a.cpp", "../high/top.h", False, "of the higher layer `high/`"),
            ("low/deep/a.cpp", "../../high/top.h", False, "reaching high/top.h"),
        ]
        for path, include, passes, words in cases:
            with self.subTest(path=path, include=include):
                code, output = check({path: f'#include "{include}"\n'})
                self.assertEqual(code == 0, passes, output)
                if words:
                    self.assertIn(words, output)

    def test_a_folder_left_out_of_the_table_fails(self):
        code, output = check({"other/a.cpp": ""})
        self.assertNotEqual(code, 0)
        self.assertIn("other/a.cpp: its folder is not in the README's layout table", output)


if __name__ == "__main__":
    unittest.main()
