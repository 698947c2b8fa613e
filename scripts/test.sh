#!/usr/bin/env bash
# Builds everything and runs every test. Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QUILL_CMAKE_ARGS:-}
cmake --build build -j "$(nproc)"
cd build
ctest --output-on-failure --timeout 300 -j "$(nproc)"
