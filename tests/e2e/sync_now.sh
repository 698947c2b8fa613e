#!/usr/bin/env bash
# The real window program on a virtual X display, syncing with a real
# Radicale started here: a database set up to sync (with the command line)
# holds two tasks, a phone (a second database) has put a third on the
# server; F9 (File > Sync Now) brings it into the window, which saves it.
# Afterwards the file, the phone and the server hold the same three tasks,
# once each.
# Usage: sync_now.sh QUILLMATE QUILLMATE_CLI
set -euo pipefail
source "$(dirname "$0")/common.sh"
if ! command -v radicale >/dev/null; then
    echo "skipped: radicale is needed for this test (scripts/install-deps.sh)"
    exit 77
fi
export XDG_CONFIG_HOME="$home/config"
echo 'ann:secret' > "$home/users"
echo secret > "$home/password"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
radicale --config "" --server-hosts "127.0.0.1:$port" --storage-filesystem-folder "$home/storage" \
    --auth-type htpasswd --auth-htpasswd-filename "$home/users" --auth-htpasswd-encryption plain \
    --rights-type owner_only --logging-level critical &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$home"' EXIT
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
url="http://127.0.0.1:$port/"

db="$home/Data/sync.qmdb"
phone="$home/phone.qmdb"
"$cli" new "$db"
for name in "Call the plumber" "Buy tomatoes"; do
    "$cli" add "$db" --category "My Tasks" "$name" >/dev/null
done
"$cli" sync "$db" --setup "$url" --user ann --server-password-file "$home/password" \
    --create-list Tasks >/dev/null
list=$(/usr/bin/python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['list'])" \
    "$home/Data/.sync.qmdb.sync")
"$cli" new "$phone"
"$cli" sync "$phone" --setup "$list" --user ann --server-password-file "$home/password" >/dev/null
"$cli" add "$phone" --category "My Tasks" "Renew the car insurance" >/dev/null
"$cli" sync "$phone" >/dev/null

printf '[Options]\nShowTipsAtStartup=N\n' > "$home/Dsk/quillmate.dsk"
export DB="$db" CLI="$cli" STEPS="$(cd "$(dirname "$0")" && pwd)/window_steps.sh"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    set -u
    source "$STEPS"
    start_window
    # The account is read a moment after the window shows: F9 is pressed
    # again until the file holds the task from the phone.
    synced=false
    for _ in $(seq 10); do
        focus "$window"
        xdotool key F9
        for _ in $(seq 30); do file_holds 3 && break; sleep 0.1; done
        file_holds 3 && { synced=true; break; }
    done
    $synced || fail "F9 did not bring the phone'"'"'s task into the file"
    close_window
'
names=$("$cli" list "$db" --no-filter | cut -f2 | sort | tr '\n' '|')
expected="Buy tomatoes|Call the plumber|Renew the car insurance|"
[ "$names" = "$expected" ] || { echo "the file holds: $names"; exit 1; }
# The window kept the state after its save: nothing is new to it.
out=$("$cli" sync "$db")
[ "$out" = "0 received, 0 sent, 0 conflicts" ] || { echo "a sync after the window's: $out"; exit 1; }
out=$("$cli" sync "$phone")
[ "$out" = "0 received, 0 sent, 0 conflicts" ] || { echo "the phone's sync: $out"; exit 1; }
phone_names=$("$cli" list "$phone" --no-filter | cut -f2 | sort | tr '\n' '|')
[ "$phone_names" = "$expected" ] || { echo "the phone holds: $phone_names"; exit 1; }
resources=$(find "$home/storage" -name "*.ics" -not -path "*/.Radicale.*" | wc -l)
[ "$resources" = 3 ] || { echo "the server holds $resources resources, expected 3"; exit 1; }
echo "ok"
