#!/usr/bin/env bash
# The real window program on a virtual X display: its title, as the window
# manager reads it, is exactly "Quillmate [path] ".
# Usage: window_title.sh QUILLMATE QUILLMATE_CLI
set -euo pipefail
source "$(dirname "$0")/common.sh"
db="$home/Data/title.qmdb"
"$cli" new "$db"
export DB="$db"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$EXE" "$DB" &
    pid=$!
    name=""
    for _ in $(seq 200); do
        for window in $(xdotool search --name "^Quillmate" 2>/dev/null); do
            name=$(xdotool getwindowname "$window")
            [ -n "$name" ] && break 2
        done
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    expected="Quillmate [$DB] "
    if [ "$name" != "$expected" ]; then
        echo "window title: \"$name\", expected \"$expected\""
        exit 1
    fi
'
