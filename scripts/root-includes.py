#!/usr/bin/env python3
"""Rewrites every project include to its path from the repository root.

    python3 scripts/root-includes.py              rewrite the whole tree
    python3 scripts/root-includes.py FILE...      rewrite only the given files
    python3 scripts/root-includes.py --check ...  change nothing; list what would change
    python3 scripts/root-includes.py --root DIR   work on the tree at DIR (default: this repository)

A project include is one that names a header of the tree, by bare name (`"KPObject.h"`), by a
path relative to the including file or by a stale path (a folder the header has left): it is
resolved by the header's file name, which must be unique in the tree (headers of test folders
included), and written as `#include "platform/core/KPObject.h"`. Where a name is held by more
than one header, the one beside the including file wins (the compiler's own first choice);
otherwise the include is left as it is and reported. A header renamed or folded into another is
found under its old name through the RENAMED table below. Includes of system, Qt and other library
headers, and names no header of the tree carries, are left alone. Running it again changes
nothing.

Headers in a folder named `internal/` (`jobs/engine/internal/KXTapeJobOperation.h`) belong to
their library alone: the library of a file is the nearest folder above it with a CMakeLists.txt,
where a `tests/` or `fuzz/` folder counts to the folder that holds it. An include of another
library's internal header is refused (in both modes; nothing is rewritten for it).

Exit status: 0 when every project include names its header from the root (after rewriting),
1 when ambiguous includes or refused internal includes remain (or, with --check, when a file
would change), 2 on bad use.
"""

import os
import re
import subprocess
import sys

INTERNAL_DIR = 'internal'
# Folders whose CMakeLists.txt builds the tests of the library that holds them.
LIBRARY_CHILD_DIRS = ('tests', 'fuzz')
HEADER_SUFFIXES = ('.h', '.hh', '.hpp', '.hxx', '.inl')
SOURCE_SUFFIXES = HEADER_SUFFIXES + ('.c', '.cc', '.cpp', '.cxx', '.mm', '.in')
# Folders that hold no sources of the tree.
SKIPPED_DIRS = {'.git', '.cache', 'node_modules'}
# Where the compiler finds system and library headers named in angle brackets.
SYSTEM_ROOTS = ('/usr/include', '/usr/local/include', '/usr/include/x86_64-linux-gnu')

# Headers that left the tree under another name: an include of the old name is written as the
# new one. Add a line when a header is renamed or folded into another.
RENAMED = {
    'KUErrors.h': 'utilities/KUUtilitiesErrors.h',
    'KUUtilitiesErrorDomain.h': 'utilities/KUUtilitiesErrors.h',
}

INCLUDE = re.compile(r'^(?P<lead>\s*#\s*include\s*)(?P<open>["<])(?P<name>[^">]+)(?P<close>[">])(?P<rest>.*)$')


def repository_root():
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        out = subprocess.run(['git', '-C', here, 'rev-parse', '--show-toplevel'],
                             capture_output=True, text=True, check=True).stdout.strip()
        if out:
            return out
    except (OSError, subprocess.CalledProcessError):
        pass
    return os.path.dirname(here)


def tree_files(root):
    """Every file of the tree, relative to the root: tracked and untracked, never ignored ones
    (build folders), so that files merged or written but not yet committed are found too."""
    try:
        out = subprocess.run(['git', '-C', root, 'ls-files', '-z', '--cached', '--others',
                              '--exclude-standard'],
                             capture_output=True, check=True).stdout.decode('utf-8', 'surrogateescape')
        files = sorted({f for f in out.split('\0') if f})
        return [f for f in files if os.path.isfile(os.path.join(root, f))]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames[:] = [d for d in dirnames if d not in SKIPPED_DIRS and not d.startswith('build')]
            for name in filenames:
                files.append(os.path.relpath(os.path.join(dirpath, name), root))
        return sorted(files)


def is_system_header(name):
    return any(os.path.isfile(os.path.join(r, name)) for r in SYSTEM_ROOTS)


def is_internal_header(path):
    return INTERNAL_DIR in path.split('/')[:-1]


class Resolver:
    def __init__(self, root, files):
        self.root = root
        self.headers = set(f for f in files if f.endswith(HEADER_SUFFIXES))
        self.by_name = {}
        for h in self.headers:
            self.by_name.setdefault(os.path.basename(h), []).append(h)
        self.library_dirs = set(os.path.dirname(f) for f in files if os.path.basename(f) == 'CMakeLists.txt')

    def library_of(self, path):
        """The folder of the library a file belongs to ('' for the root)."""
        parts = path.split('/')[:-1]
        # Folders of a library's tests and fuzzers build for the library that holds them.
        for i, part in enumerate(parts):
            if part in LIBRARY_CHILD_DIRS:
                parts = parts[:i]
                break
        while parts:
            folder = '/'.join(parts)
            if folder in self.library_dirs:
                return folder
            parts.pop()
        return ''

    def resolve(self, including, name, angle):
        """Returns (path, None) for a project header, (None, None) for anything else and
        (None, candidates) for a name more than one header carries."""
        norm = os.path.normpath(name).replace(os.sep, '/')
        if not angle and norm in self.headers:
            return norm, None
        here = os.path.dirname(including)
        beside = os.path.normpath(os.path.join(here, name)).replace(os.sep, '/')
        if not angle and beside in self.headers:
            return beside, None
        candidates = sorted(self.by_name.get(os.path.basename(norm), []))
        if not candidates and os.path.basename(norm) in RENAMED and RENAMED[os.path.basename(norm)] in self.headers:
            candidates = [RENAMED[os.path.basename(norm)]]
        if not candidates:
            return None, None
        if angle and (is_system_header(name) or norm not in self.headers and '/' in norm
                      and not any(c.endswith('/' + norm) for c in candidates)):
            return None, None
        if angle and norm in self.headers:
            return norm, None
        if len(candidates) == 1:
            return candidates[0], None
        # The compiler looks beside the including file first.
        local = [c for c in candidates if os.path.dirname(c) == here]
        if len(local) == 1:
            return local[0], None
        # A written path that names one of them by its tail.
        if '/' in norm:
            tail = [c for c in candidates if c == norm or c.endswith('/' + norm)]
            if len(tail) == 1:
                return tail[0], None
        return None, candidates


def rewrite(resolver, path, check):
    """Returns (changed, ambiguous, refused): whether the file changed (or would), the includes
    that name more than one header and those of another library's internal header."""
    full = os.path.join(resolver.root, path)
    try:
        with open(full, 'rb') as f:
            data = f.read()
        text = data.decode('utf-8')
    except (OSError, UnicodeDecodeError) as e:
        print(f'{path}: cannot read: {e}', file=sys.stderr)
        return False, [], []
    lines = text.splitlines(keepends=True)
    changed = False
    ambiguous = []
    refused = []
    for i, line in enumerate(lines):
        body = line.rstrip('\r\n')
        m = INCLUDE.match(body)
        if not m or (m.group('open') == '"') != (m.group('close') == '"'):
            continue
        angle = m.group('open') == '<'
        target, candidates = resolver.resolve(path, m.group('name'), angle)
        if candidates:
            ambiguous.append((i + 1, m.group('name'), candidates))
            continue
        if target is None:
            continue
        if is_internal_header(target) and resolver.library_of(target) != resolver.library_of(path):
            refused.append((i + 1, m.group('name'), resolver.library_of(target)))
            continue
        if not angle and target == m.group('name'):
            continue
        new = f'{m.group("lead")}"{target}"{m.group("rest")}' + line[len(body):]
        if new != line:
            lines[i] = new
            changed = True
    if changed and not check:
        with open(full, 'wb') as f:
            f.write(''.join(lines).encode('utf-8'))
    return changed, ambiguous, refused


def main(argv):
    check = False
    args = []
    root = None
    argv = list(argv)
    while argv:
        a = argv.pop(0)
        if a == '--root':
            if not argv or not os.path.isdir(argv[0]):
                print('--root needs a folder', file=sys.stderr)
                return 2
            root = os.path.abspath(argv.pop(0))
        elif a == '--check':
            check = True
        elif a in ('-h', '--help'):
            print(__doc__.strip())
            return 0
        elif a.startswith('-'):
            print(f'unknown option {a}', file=sys.stderr)
            return 2
        else:
            args.append(a)
    if root is None:
        root = repository_root()
    files = tree_files(root)
    resolver = Resolver(root, files)
    if args:
        targets = []
        for a in args:
            rel = os.path.relpath(os.path.abspath(a), root)
            if rel.startswith('..') or not os.path.isfile(os.path.join(root, rel)):
                print(f'{a}: not a file of the tree at {root}', file=sys.stderr)
                return 2
            targets.append(rel.replace(os.sep, '/'))
    else:
        targets = [f for f in files if f.endswith(SOURCE_SUFFIXES)]
    status = 0
    count = 0
    for path in targets:
        changed, ambiguous, refused = rewrite(resolver, path, check)
        if changed:
            count += 1
            if check:
                print(f'{path}: includes not named from the root')
                status = 1
        for line, name, candidates in ambiguous:
            print(f'{path}:{line}: ambiguous include "{name}": {", ".join(candidates)}', file=sys.stderr)
            status = 1
        for line, name, library in refused:
            print(f'{path}:{line}: include "{name}" is internal to {library or "the root"}/', file=sys.stderr)
            status = 1
    if not check:
        print(f'{count} file(s) rewritten', file=sys.stderr)
    return status


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
