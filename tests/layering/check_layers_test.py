#!/usr/bin/env python3
"""check_layers_test.py: check_layers.py over small trees with upward includes planted."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")
TABLE = """# lowest first
platform  platform/
base      app/base/ app/low/status.
upper     app/upper/ app/low/
"""


def run(files, table=TABLE):
    """The checker's exit status and output over a tree of the given files {path: text}."""
    with tempfile.TemporaryDirectory() as root:
        for top in ("app", "platform", "pdf", "scanner", "engine", "imaging"):
            os.makedirs(os.path.join(root, top), exist_ok=True)
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        with open(os.path.join(root, "layers.txt"), "w", encoding="utf-8") as f:
            f.write(table)
        done = subprocess.run([sys.executable, CHECKER, root, os.path.join(root, "layers.txt")],
                              capture_output=True, text=True, check=False)
        return done.returncode, done.stdout + done.stderr


class CheckLayers(unittest.TestCase):
    def test_includes(self):
        headers = {"app/base/a.h": "", "app/upper/b.h": "", "app/low/status.h": "",
                   "app/low/other.h": "", "platform/p.h": ""}
        cases = [  # (file, its include, upward)
            ("app/upper/u.cpp", "app/base/a.h", False),
            ("app/base/a.cpp", "app/base/a.h", False),
            ("app/base/a.cpp", "platform/p.h", False),
            ("app/base/a.cpp", "app/upper/b.h", True),
            ("platform/p.cpp", "app/base/a.h", True),
            # the longest prefix decides: status.h is base although app/low/ is upper
            ("app/base/a.cpp", "app/low/status.h", False),
            ("app/base/a.cpp", "app/low/other.h", True),
            ("app/low/status.cpp", "app/low/other.h", True),
            # test code and files outside the tree are not checked
            ("app/base/tests/t.cpp", "app/upper/b.h", False),
            ("app/base/fuzz/f.cpp", "app/upper/b.h", False),
            ("app/base/a.cpp", "QtWidgets/QWidget", False),
        ]
        for file, include, upward in cases:
            with self.subTest(file=file, include=include):
                status, out = run(dict(headers, **{file: f'#include "{include}"\n'}))
                self.assertEqual(status, 1 if upward else 0, out)
                if upward:
                    self.assertIn(f"{file}:1:", out)

    def test_cycle_between_layers(self):
        status, out = run({"app/base/a.h": '#include "app/upper/b.h"\n',
                           "app/upper/b.h": '#include "app/base/a.h"\n'})
        self.assertEqual(status, 1, out)
        self.assertIn("app/base/a.h:1: base includes app/upper/b.h (upper)", out)

    def test_file_in_no_layer(self):
        status, out = run({"scanner/s.h": ""})
        self.assertEqual(status, 1, out)
        self.assertIn("scanner/s.h: in no layer", out)

    def test_allowed_includes(self):
        files = {"app/base/a.cpp": '#include "app/upper/b.h"\n', "app/upper/b.h": ""}
        allow = "allow app/base/a.cpp app/upper/b.h\n"
        status, out = run(files, TABLE + allow)
        self.assertEqual(status, 0, out)
        # another upward include of the same file is not allowed by it
        status, out = run(dict(files, **{"app/upper/c.h": "",
                                         "app/base/a.cpp": '#include "app/upper/b.h"\n'
                                                           '#include "app/upper/c.h"\n'}),
                          TABLE + allow)
        self.assertEqual(status, 1, out)
        self.assertIn("app/base/a.cpp:2:", out)
        # an allowed include that was taken out must leave the table too
        status, out = run({"app/base/a.cpp": "", "app/upper/b.h": ""}, TABLE + allow)
        self.assertEqual(status, 1, out)
        self.assertIn("allowed include of app/upper/b.h is gone", out)

    def test_bad_tables(self):
        for table in ("base app/\nbase platform/\n", "base app/\nupper app/\n", "lonely\n",
                      TABLE + "allow app/base/a.cpp\n"):
            with self.subTest(table=table):
                status, out = run({}, table)
                self.assertEqual(status, 2, out)


if __name__ == "__main__":
    unittest.main()
