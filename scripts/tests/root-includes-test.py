#!/usr/bin/env python3
"""The include script on small trees written into a temporary folder: which includes of internal
headers it refuses, which it lets pass, and that it still rewrites the others."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'root-includes.py')


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w') as f:
            f.write(text)


def run(root, *args):
    return subprocess.run([sys.executable, SCRIPT, '--root', root, *args], capture_output=True, text=True)


# Two libraries: lib/ (with a sub-library lib/ui/, tests and a fuzzer) and other/.
TREE = {
    'CMakeLists.txt': '',
    'lib/CMakeLists.txt': '',
    'lib/KLPublic.h': '#pragma once\n',
    'lib/engine/internal/KLHidden.h': '#pragma once\n',
    'lib/engine/KLHidden.cpp': '#include "lib/engine/internal/KLHidden.h"\n',
    'lib/KLPublic.cpp': '#include "lib/KLPublic.h"\n#include "lib/engine/internal/KLHidden.h"\n',
    'lib/tests/KLTests.cpp': '#include "lib/engine/internal/KLHidden.h"\n',
    'lib/fuzz/CMakeLists.txt': '',
    'lib/fuzz/KLFuzz.cpp': '#include "lib/engine/internal/KLHidden.h"\n',
    'lib/ui/CMakeLists.txt': '',
    'other/CMakeLists.txt': '',
    'other/tests/CMakeLists.txt': '',
}


class InternalHeaders(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        write_tree(self.root, TREE)

    def tearDown(self):
        self.folder.cleanup()

    def test_own_library_tests_and_fuzzers_pass(self):
        result = run(self.root, '--check')
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout + result.stderr, '')

    def test_other_libraries_are_refused(self):
        cases = {
            # path, text: the refused line and the name as written
            'other/KOUser.cpp': ('#include "lib/KLPublic.h"\n#include "lib/engine/internal/KLHidden.h"\n', 2,
                                 'lib/engine/internal/KLHidden.h'),
            'other/tests/KOTests.cpp': ('#include "lib/engine/internal/KLHidden.h"\n', 1,
                                        'lib/engine/internal/KLHidden.h'),
            'lib/ui/KLUIView.cpp': ('#include "KLHidden.h"\n', 1, 'KLHidden.h'),
            'KRootMain.cpp': ('#include <lib/engine/internal/KLHidden.h>\n', 1, 'lib/engine/internal/KLHidden.h'),
        }
        write_tree(self.root, {path: text for path, (text, _, _) in cases.items()})
        for mode in (['--check'], []):
            with self.subTest(mode=mode):
                result = run(self.root, *mode)
                self.assertEqual(result.returncode, 1, result.stderr)
                for path, (_, line, name) in cases.items():
                    self.assertIn(f'{path}:{line}: include "{name}" is internal to lib/', result.stderr)
                self.assertEqual(result.stderr.count('is internal to'), len(cases), result.stderr)
        # The refused includes stay as they were written.
        with open(os.path.join(self.root, 'lib/ui/KLUIView.cpp')) as f:
            self.assertEqual(f.read(), '#include "KLHidden.h"\n')

    def test_refusal_leaves_other_rewrites(self):
        write_tree(self.root, {'other/KOUser.cpp': '#include "KLPublic.h"\n#include "KLHidden.h"\n'})
        result = run(self.root)
        self.assertEqual(result.returncode, 1)
        with open(os.path.join(self.root, 'other/KOUser.cpp')) as f:
            self.assertEqual(f.read(), '#include "lib/KLPublic.h"\n#include "KLHidden.h"\n')


if __name__ == '__main__':
    unittest.main()
