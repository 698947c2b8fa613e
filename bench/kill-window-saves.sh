#!/usr/bin/env bash
# Kills the window program with SIGKILL while it saves a large database in
# the background (a duplicated task, then Ctrl+S), on a virtual display,
# and checks after each kill that the database opens with the tasks of
# before or of after. Needs Xvfb and xdotool.
#
#   bench/kill-window-saves.sh [BUILD] [RUNS] [TASKS]
set -uo pipefail
build=${1:-build}
runs=${2:-12}
tasks=${3:-100000}
cli=$build/src/cli/quillmate-cli
app=$build/src/quillmate
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1600x1000x24 > /dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2> /dev/null; rm -rf "$work"' EXIT
export DISPLAY=$display
sleep 1

python3 "$here/make_import_files.py" "$tasks" "$work/gen" > /dev/null
db=$work/list.qmdb
"$cli" new "$db"
"$cli" import-csv "$db" "$work/gen/tasks.csv" > /dev/null
mkdir -p "$work/home/Dsk"
printf '[Options]\nShowTipsAtStartup=N\nAutoRun=N\n' > "$work/home/Dsk/quillmate.dsk"

faults=0 saved=0
for ((i = 1; i <= runs; i++)); do
  before=$("$cli" count "$db" --no-filter)
  HOME=$work/home QUILLMATE_HOME=$work/home "$app" "$db" > /dev/null 2>&1 &
  pid=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --name Quillmate | head -n 1)
  sleep 2
  xdotool windowfocus --sync "$window" 2> /dev/null
  xdotool key ctrl+d
  sleep 1
  xdotool key ctrl+s
  sleep "0.$(printf '%03d' $((RANDOM % 600)))"
  kill -9 "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
  if ! after=$("$cli" count "$db" --no-filter 2> "$work/err"); then
    echo "run $i: the database does not open: $(cat "$work/err")"
    faults=$((faults + 1))
    break
  fi
  if [[ $after -eq $((before + 1)) ]]; then
    saved=$((saved + 1))
  elif [[ $after -ne $before ]]; then
    echo "run $i: $before tasks became $after"
    faults=$((faults + 1))
  fi
done
echo "window runs: $runs, the save had landed before the kill: $saved, faults: $faults"
[[ $faults -eq 0 ]]
