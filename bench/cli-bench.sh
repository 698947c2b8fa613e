#!/usr/bin/env bash
# Times quillmate-cli as a whole process on a database of 100,000 tasks, then
# the same work next to Taskwarrior on 20,000 equivalent tasks.
# Builds the programs and the benchmarks in build/ (configured by
# scripts/test.sh) first; needs hyperfine and, for the comparison,
# taskwarrior (apt-get install hyperfine taskwarrior).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD" --target quillmate quillmate-cli benchmarks >/dev/null
CLI=$PWD/$BUILD/src/cli/quillmate-cli
GEN=$PWD/$BUILD/bench/make_large_db
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

echo "== quillmate-cli, 100,000 tasks"
"$GEN" "$WORK/large.qmdb" 100000
ls -l "$WORK/large.qmdb"
hyperfine --warmup 1 --runs 5 \
  "$CLI count $WORK/large.qmdb --no-filter" \
  "$CLI count $WORK/large.qmdb --preset 'Preset 3' --scope undone" \
  "$CLI find $WORK/large.qmdb budget --notes" \
  "$CLI export-csv $WORK/large.qmdb $WORK/large.csv"
# The dump streams its tasks: its peak memory stays that of the loaded database.
/usr/bin/time -f "dump: %e s, peak %M KB" "$CLI" dump "$WORK/large.qmdb" >/dev/null
/usr/bin/time -f "count (load only): %e s, peak %M KB" "$CLI" count "$WORK/large.qmdb" --no-filter >/dev/null
hyperfine --runs 3 --prepare "rm -f $WORK/import.qmdb; $CLI new $WORK/import.qmdb" \
  "$CLI import-csv $WORK/import.qmdb $WORK/large.csv"

if ! command -v task >/dev/null; then
  echo "taskwarrior is not installed: comparison skipped"
  exit 0
fi

echo "== 20,000 tasks: quillmate-cli next to Taskwarrior"
"$GEN" "$WORK/small.qmdb" 20000
"$CLI" export-csv "$WORK/small.qmdb" "$WORK/small.csv"
# The same tasks as Taskwarrior's import form: name, status, priority, due
# date and category (as project).
python3 bench/to_taskwarrior.py "$WORK/small.csv" "$WORK/small.json"
export TASKRC="$WORK/taskrc"
printf 'data.location=%s\nconfirmation=off\nverbose=nothing\nrecurrence=off\n' "$WORK/task" > "$TASKRC"
hyperfine --runs 2 --prepare "rm -rf $WORK/task $WORK/tw.qmdb; mkdir $WORK/task; $CLI new $WORK/tw.qmdb" \
  "task import $WORK/small.json" \
  "$CLI import-csv $WORK/tw.qmdb $WORK/small.csv"
rm -rf "$WORK/task" && mkdir "$WORK/task" && task import "$WORK/small.json" >/dev/null
echo "pending tasks whose name holds 'plan': taskwarrior $(task status:pending description.contains:plan count), quillmate $("$CLI" count "$WORK/small.qmdb" --preset 'Preset 3' --scope undone)"
hyperfine --warmup 1 --runs 5 \
  "task status:pending description.contains:plan count" \
  "$CLI count $WORK/small.qmdb --preset 'Preset 3' --scope undone"
hyperfine --warmup 1 --runs 5 \
  "task export > $WORK/tw-export.json" \
  "$CLI export-csv $WORK/small.qmdb $WORK/qm-export.csv"
