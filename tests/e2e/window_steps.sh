# Sourced inside the virtual display by the end-to-end scripts (as "$STEPS"):
# starting the window program on $DB, waiting for states, handing it the
# keyboard and closing it.

# Each step waits for the state it needs, at most `tries` tenths of a second.
wait_until() { for _ in $(seq "${tries:-100}"); do "$@" && return 0; sleep 0.1; done; "$@"; }
database_open() { [ -e "$(dirname "$DB")/.$(basename "$DB").lock" ]; }
file_holds() { [ "$("$CLI" count "$DB" --no-filter 2>/dev/null)" = "$1" ]; }
# Without a window manager the focus goes back by hand after a question.
focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; }
fail() { echo "$1"; kill "$pid" 2>/dev/null || true; exit 1; }

# Starts "$EXE" "$DB" and waits for its window ($window) and for the
# database to be open; $pid is the program.
start_window() {
    "$EXE" "$DB" &
    pid=$!
    window=""
    for _ in $(seq 200); do
        window=$(xdotool search --onlyvisible --name "^Quillmate" 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "the window never showed"
    wait_until database_open || fail "the database never opened"
}

# Alt+F4, and the program must end within ten seconds.
close_window() {
    xdotool key alt+F4
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "the program did not end on Alt+F4"
    fi
}
