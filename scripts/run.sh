#!/usr/bin/env bash
# Builds Quillmate and starts it. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only the two programs: the tests are for scripts/test.sh.
cmake --build build -j "$(nproc)" --target quillmate quillmate-cli
exec ./build/src/quillmate "$@"
