#!/usr/bin/env bash
# The speed and memory goals, each next to its reference, in one run on this
# machine: quillmate-cli next to Taskwarrior and next to cat, peak memory,
# the atomic save next to dd, and the window's views.
# Builds the programs and the benchmarks in build/ (configured by
# scripts/test.sh) first; needs hyperfine and taskwarrior
# (apt-get install hyperfine taskwarrior).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD" --target quillmate quillmate-cli benchmarks >/dev/null
CLI=$PWD/$BUILD/src/cli/quillmate-cli
GEN=$PWD/$BUILD/bench/make_large_db
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export TASKRC="$WORK/taskrc"
printf 'data.location=%s\nconfirmation=off\nverbose=nothing\nrecurrence=off\n' "$WORK/task" > "$TASKRC"

# The mean of a hyperfine run, in seconds.
mean() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][$2]['mean'])" "$1"; }
# The mean CPU seconds (user + system) of a command over ten runs.
cpu() {
  hyperfine -N --warmup 1 --runs 10 --export-json "$WORK/cpu.json" "$*" >/dev/null 2>&1
  python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results'][0]; print('%.4f' % (r['user'] + r['system']))" "$WORK/cpu.json"
}
ratio() { python3 -c "import sys; print('%.1f' % (float(sys.argv[1]) / max(float(sys.argv[2]), 1e-4)))" "$1" "$2"; }

echo "== 1. count with a preset filter, 20,000 tasks, next to Taskwarrior (goal: 10x faster)"
"$GEN" "$WORK/small.qmdb" 20000 >/dev/null
"$CLI" export-csv "$WORK/small.qmdb" "$WORK/small.csv"
python3 bench/to_taskwarrior.py "$WORK/small.csv" "$WORK/small.json" >/dev/null
mkdir "$WORK/task" && task import "$WORK/small.json" >/dev/null
echo "tasks of priority H: taskwarrior $(task priority:H count), quillmate $("$CLI" count "$WORK/small.qmdb" --preset High)"
hyperfine -N --warmup 2 --runs 10 --export-json "$WORK/count.json" \
  "task priority:H count" "$CLI count $WORK/small.qmdb --preset High" >/dev/null
echo "taskwarrior / quillmate: $(ratio "$(mean "$WORK/count.json" 0)" "$(mean "$WORK/count.json" 1)")x"

echo "== 2. count, 100,000 tasks, CPU next to cat of the file (goal: 12x)"
"$GEN" "$WORK/large.qmdb" 100000 >/dev/null
ls -l "$WORK/large.qmdb" | awk '{ printf "file: %.1f MB\n", $5 / 1e6 }'
cat "$WORK/large.qmdb" >/dev/null
mine=$(cpu "$CLI" count "$WORK/large.qmdb" --no-filter)
theirs=$(cpu cat "$WORK/large.qmdb")
echo "quillmate-cli count: ${mine} s CPU, cat: ${theirs} s CPU: $(ratio "$mine" "$theirs")x"

echo "== 3. peak memory, 100,000 tasks beyond an empty file (goal: 700 bytes a task)"
"$CLI" new "$WORK/empty.qmdb" >/dev/null
read -r empty_anon empty_hwm < <(python3 bench/peak_memory.py "$CLI" count "$WORK/empty.qmdb" --no-filter | sed 's/[a-z_]*=//g')
read -r large_anon large_hwm < <(python3 bench/peak_memory.py "$CLI" count "$WORK/large.qmdb" --no-filter | sed 's/[a-z_]*=//g')
echo "anonymous: $(( (large_anon - empty_anon) * 1024 / 100000 )) bytes a task; maximum resident set: $(( (large_hwm - empty_hwm) * 1024 / 100000 )) bytes a task"

echo "== 4. the atomic save next to dd conv=fsync of the same bytes (goal: 2x wall)"
hyperfine -N --warmup 1 --runs 5 --export-json "$WORK/dd.json" \
  "dd if=$WORK/large.qmdb of=$WORK/copy.qmdb bs=4M conv=fsync status=none" >/dev/null
"$PWD/$BUILD/bench/bench_database" --benchmark_filter='SaveAtomically' --benchmark_format=json \
  --benchmark_out="$WORK/save.json" >/dev/null
save=$(python3 -c "import json,sys; b=json.load(open(sys.argv[1]))['benchmarks'][0]; print(b['real_time'] / 1000)" "$WORK/save.json")
echo "atomic save: ${save} s, dd: $(mean "$WORK/dd.json" 0) s: $(ratio "$save" "$(mean "$WORK/dd.json" 0)")x"

if [ -x "$PWD/$BUILD/bench/bench_views" ]; then
  echo "== 5. the window's views at 100,000 tasks (goals: sort 50 ms, group 80 ms, open 300 ms, Done tick 20 ms)"
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK" "$PWD/$BUILD/bench/bench_views" 100000 3 --no-scroll 2>/dev/null
fi
