#!/usr/bin/env bash
# Kills quillmate-cli with SIGKILL at random moments while it writes a large
# database (adding a task, marking one done, importing a small CSV), then
# checks that the database opens and holds either what it held before or
# what the command meant to leave, and that the next writer is not locked
# out. Prints one line per fault and a summary.
#
#   bench/kill-during-saves.sh [CLI] [RUNS] [TASKS]
set -uo pipefail
cli=${1:-build/src/cli/quillmate-cli}
runs=${2:-60}
tasks=${3:-100000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/make_import_files.py" "$tasks" "$work/gen" > /dev/null
python3 "$here/make_import_files.py" 50 "$work/small" > /dev/null
db=$work/list.qmdb
"$cli" new "$db"
"$cli" import-csv "$db" "$work/gen/tasks.csv" > /dev/null
count() { "$cli" count "$db" --no-filter --scope "$1" 2> "$work/err"; }

faults=0 killed=0 finished=0 leftovers=0
for ((i = 1; i <= runs; i++)); do
  all=$(count all) || { echo "run $i: the database does not open: $(cat "$work/err")"; exit 1; }
  done_before=$(count done)
  case $((i % 3)) in
    0) cmd=(add "$db" --category "Category 1" "Added in run $i"); more=1; moredone=0 ;;
    1) id=$("$cli" list "$db" --scope undone | head -n 1 | cut -f 1)
       cmd=(done "$db" "$id"); more=0; moredone=1 ;;
    2) cmd=(import-csv "$db" "$work/small/tasks.csv"); more=-1; moredone=-1 ;;
  esac
  "$cli" "${cmd[@]}" > /dev/null 2>&1 &
  pid=$!
  sleep "0.$(printf '%03d' $((RANDOM % 900)))"
  if kill -9 "$pid" 2> /dev/null; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
  wait "$pid" 2> /dev/null
  now=$(count all) || { echo "run $i (${cmd[0]}): the database does not open: $(cat "$work/err")"; faults=$((faults + 1)); continue; }
  now_done=$(count done)
  if [[ $more -ge 0 ]]; then
    if [[ $now -ne $all && $now -ne $((all + more)) ]] ||
       [[ $now_done -ne $done_before && $now_done -ne $((done_before + moredone)) ]]; then
      echo "run $i (${cmd[0]}): $all tasks ($done_before done) became $now ($now_done done)"
      faults=$((faults + 1))
    fi
  elif [[ $now -ne $all && $now -lt $all ]]; then
    # An import adds its tasks together or not at all; re-imported ones update.
    echo "run $i (import-csv): $all tasks became $now"
    faults=$((faults + 1))
  fi
  # The next writer gets in.
  if ! "$cli" add "$db" --category "Category 1" "Check after run $i" > /dev/null 2> "$work/err"; then
    echo "run $i: the next writer was refused: $(cat "$work/err")"
    faults=$((faults + 1))
  fi
  extra=$(find "$work" -maxdepth 1 -name 'list.qmdb?*' ! -name '*.lock' | wc -l)
  leftovers=$((leftovers + extra))
  find "$work" -maxdepth 1 -name 'list.qmdb?*' ! -name '*.lock' -delete
done
echo "runs: $runs, killed while running: $killed, finished before the kill: $finished," \
  "files left beside the database: $leftovers, faults: $faults"
[[ $faults -eq 0 ]]
