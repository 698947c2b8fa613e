#!/usr/bin/env bash
# The real window program on a virtual X display: Del deletes the focused
# task (saved with Ctrl+S, the file holds three tasks), Ctrl+Z brings it
# back, and the file written on leaving holds all four again, in their order.
# Usage: undo.sh QUILLMATE QUILLMATE_CLI
set -euo pipefail
source "$(dirname "$0")/common.sh"
db="$home/Data/undo.qmdb"
"$cli" new "$db"
for name in "Call the plumber" "Buy tomatoes" "Draft the report" "Renew the car insurance"; do
    "$cli" add "$db" --category "My Tasks" "$name" >/dev/null
done
printf '[Options]\nShowTipsAtStartup=N\n' > "$home/Dsk/quillmate.dsk"
export DB="$db" CLI="$cli" STEPS="$(cd "$(dirname "$0")" && pwd)/window_steps.sh"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    set -u
    source "$STEPS"
    start_window
    question() { xdotool search --onlyvisible --name "^Quillmate$" 2>/dev/null | head -1; }
    question_shown() { [ -n "$(question)" ]; }
    question_gone() { [ -z "$(question)" ]; }
    # A busy machine may hand the keyboard to the grid a little later than
    # the window shows: Del is pressed again until it asks (it does nothing
    # while the grid has no focused task).
    asked=false
    for _ in $(seq 5); do
        focus "$window"
        xdotool key Delete
        for _ in $(seq 20); do question_shown && break; sleep 0.1; done
        question_shown && { asked=true; break; }
    done
    $asked || fail "Del asked nothing"
    focus "$(question)"
    xdotool key Return # "Are you sure you want to delete this task?"
    wait_until question_gone || fail "Return did not answer the question"
    focus "$window"
    xdotool key ctrl+s
    wait_until file_holds 3
    deleted=$("$CLI" count "$DB" --no-filter)
    # X delivers the keys in order: the undo is done before the window closes.
    xdotool key ctrl+z
    close_window
    if [ "$deleted" != "3" ]; then
        echo "after Del and Ctrl+S the file holds $deleted tasks, expected 3"
        exit 1
    fi
    names=$("$CLI" list "$DB" --no-filter | tr "\n" "|")
    for name in "Call the plumber" "Buy tomatoes" "Draft the report" "Renew the car insurance"; do
        case "$names" in
            *"$name"*) ;;
            *) echo "after Ctrl+Z and leaving, \"$name\" is missing: $names"; exit 1 ;;
        esac
    done
    first=$("$CLI" list "$DB" --no-filter | head -1)
    case "$first" in
        *"Call the plumber"*) ;;
        *) echo "the task came back out of its place: $names"; exit 1 ;;
    esac
'
