#!/usr/bin/env python3
"""Fails when a C++ file of the project is not in the form clang-format
gives it (.clang-format). Exits 77 (skipped) where clang-format is missing.

    check-format.py SOURCE_DIR
"""
import re
import shutil
import subprocess
import sys
from pathlib import Path

root = Path(sys.argv[1])
tool = shutil.which('clang-format')
if not tool:
    print('clang-format is not installed')
    sys.exit(77)
files = [p for folder in ('src', 'tests', 'fuzz', 'bench')
         for p in sorted((root / folder).rglob('*'))
         if p.suffix in ('.cpp', '.h') and p.is_file()]
# One run over every file: starting clang-format once per file costs more
# than the formatting. It names each file it would change.
run = subprocess.run([tool, '--dry-run', '-Werror'] + [str(p) for p in files], cwd=root,
                     capture_output=True, text=True)
named = {Path(m.group(1)).resolve()
         for m in re.finditer(r'^(.+?):\d+:\d+: (?:error|warning):', run.stderr, re.M)}
unformatted = [str(p.relative_to(root)) for p in files if p.resolve() in named]
if run.returncode != 0 and not unformatted:
    print(run.stderr)
    sys.exit(1)
if unformatted:
    print('Not in the project\'s format (run clang-format -i on them):')
    print('\n'.join(unformatted))
    sys.exit(1)
print(f'{len(files)} files in the project\'s format')
