#!/usr/bin/env bash
# Builds every layer and both programs with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs all tests, then gives each fuzz target a
# short run from its seed corpus. Usage: scripts/sanitize.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${1:-60}

bash scripts/install-deps.sh
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
updated=0
install_missing() {
  local need=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
  done
  ((${#need[@]})) || return 0
  if ((!updated)); then $SUDO apt-get update -qq && updated=1; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
}
install_missing clang llvm
# The sanitizer and fuzzer runtimes come in a package named after the
# compiler's major version.
clang_major=$(clang -dumpversion | cut -d. -f1)
install_missing "libclang-rt-${clang_major}-dev"

# Every layer, the window's included; the test mains put widgets on the
# offscreen platform.
CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILL_WERROR=ON -DQUILL_GUI=ON -DQUILL_BUILD_BENCH=OFF -DQUILL_SANITIZE=ON -DQUILL_FUZZ=ON
cmake --build build-sanitize -j "$(nproc)"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# What the system's own libraries keep until exit (fonts, D-Bus, GL) is not
# ours to free.
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0
(cd build-sanitize && ctest --output-on-failure --timeout 300 -j "$(nproc)")

# New inputs found during the run stay in a scratch folder; the seeds in the
# repository are only read.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts=build-sanitize/fuzz-artifacts
mkdir -p "$artifacts"
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  mkdir -p "$scratch/$name"
  echo "fuzz_$name: ${fuzz_seconds} s"
  # The seeds are files of the size people have (a 300-task database, an
  # exported calendar); inputs may grow to twice the largest of them.
  build-sanitize/fuzz/fuzz_"$name" -max_total_time="$fuzz_seconds" -timeout=10 \
    -max_len=$((512 * 1024)) \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$scratch/$name" "$corpus" 2>&1 | tail -n 12 || {
    echo "fuzz_$name found a fault; the input that shows it (base64):" >&2
    for f in "$artifacts"/*; do [[ -f $f ]] && { echo "$f" >&2; base64 "$f" | head -c 20000 >&2; }; done
    exit 1
  }
done
