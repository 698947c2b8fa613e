#!/usr/bin/env bash
# Times quillmate-cli sync against a local Radicale, started here, at a few
# sizes: the first sync of a database (every task goes up), a sync with
# nothing changed, and a second database's first sync (every task comes
# down). Prints the CLI's own CPU time (user + system), the median of three
# runs where the step can be repeated; the server's time is its own.
# Needs radicale (scripts/install-deps.sh installs it).
#   bench/sync-scaling.sh [SIZES...]     default: 1000 5000
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD" --target quillmate-cli make_large_db >/dev/null
CLI=$PWD/$BUILD/src/cli/quillmate-cli
GEN=$PWD/$BUILD/bench/make_large_db
WORK=$(mktemp -d)
RADICALE_PID=
trap '[[ -n $RADICALE_PID ]] && kill $RADICALE_PID; rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME=$WORK/config
echo 'ann:secret' >"$WORK/users"
echo secret >"$WORK/password"
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
radicale --config "" --server-hosts 127.0.0.1:$PORT --storage-filesystem-folder "$WORK/storage" \
  --auth-type htpasswd --auth-htpasswd-filename "$WORK/users" --auth-htpasswd-encryption plain \
  --rights-type owner_only --logging-level critical &
RADICALE_PID=$!
for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null && break; sleep 0.1; done
URL=http://127.0.0.1:$PORT/

cpu() { # the command's user + system seconds
  /usr/bin/time -f "%U %S" -o "$WORK/time" "$@" >"$WORK/out" 2>&1 || { cat "$WORK/out"; exit 1; }
  awk '{ printf "%.2f", $1 + $2 }' "$WORK/time"
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }

printf '%8s  %14s  %16s  %14s\n' tasks "first up (s)" "unchanged (s)" "first down (s)"
for n in "${@:-1000 5000}"; do
  for size in $n; do
    a=$WORK/a$size.qmdb b=$WORK/b$size.qmdb
    "$GEN" "$a" "$size"
    up=$(cpu "$CLI" sync "$a" --setup "$URL" --user ann --server-password-file "$WORK/password" \
      --create-list "List $size")
    list=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['list'])" \
      "$(dirname "$a")/.$(basename "$a").sync")
    same=()
    for _ in 1 2 3; do same+=("$(cpu "$CLI" sync "$a")"); done
    "$CLI" new "$b"
    down=$(cpu "$CLI" sync "$b" --setup "$list" --user ann --server-password-file "$WORK/password")
    printf '%8d  %14s  %16s  %14s\n' "$size" "$up" "$(median "${same[@]}")" "$down"
  done
done
