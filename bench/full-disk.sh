#!/usr/bin/env bash
# Writes to databases on small tmpfs disks until they are full: for each
# disk size and each writing command (add, import-csv, export-csv, a new
# encrypted password), the command either succeeds and the database holds
# the change, or fails with a message and every file is as it was. Needs
# root (mount).
#
#   bench/full-disk.sh [CLI] [TASKS]
set -uo pipefail
cli=${1:-build/src/cli/quillmate-cli}
tasks=${2:-5000}
here=$(cd "$(dirname "$0")" && pwd)
[[ $(id -u) -eq 0 ]] || { echo "full-disk.sh needs root to mount tmpfs" >&2; exit 2; }
work=$(mktemp -d)
disk=$work/disk
mkdir -p "$disk"
trap 'umount "$disk" 2> /dev/null; rm -rf "$work"' EXIT

python3 "$here/make_import_files.py" "$tasks" "$work/gen" > /dev/null
"$cli" new "$work/seed.qmdb"
"$cli" import-csv "$work/seed.qmdb" "$work/gen/tasks.csv" > /dev/null
size=$(stat -c %s "$work/seed.qmdb")

tries=0 failed=0 faults=0
for room in 0 1 100 4096 65536 $((size / 2)) $size $((size * 2)); do
  for kind in add import-csv export-csv password; do
    umount "$disk" 2> /dev/null
    # The database and its lock, and `room` bytes more.
    mount -t tmpfs -o size=$((size + room + 8192)) tmpfs "$disk" || exit 2
    cp "$work/seed.qmdb" "$disk/list.qmdb"
    head -c $((size + room + 8192)) /dev/zero > "$disk/filler" 2> /dev/null
    truncate -s $(( $(stat -c %s "$disk/filler") - room )) "$disk/filler"
    before=$(sha256sum < "$disk/list.qmdb")
    files_before=$(ls -A "$disk" | sort | tr '\n' ' ')
    case $kind in
      add) cmd=(add "$disk/list.qmdb" --category "Category 1" "One more") ;;
      import-csv) cmd=(import-csv "$disk/list.qmdb" "$work/gen/tasks.csv") ;;
      export-csv) cmd=(export-csv "$disk/list.qmdb" "$disk/out.csv") ;;
      password) cmd=(password "$disk/list.qmdb" --set "A long password 1" --encrypt) ;;
    esac
    tries=$((tries + 1))
    if "$cli" "${cmd[@]}" > /dev/null 2> "$work/err"; then
      if [[ $kind == export-csv ]]; then
        cmp -s <("$cli" count "$disk/list.qmdb" --no-filter) <(echo "$tasks") ||
          { echo "$kind, room $room: the database changed"; faults=$((faults + 1)); }
      elif [[ $(sha256sum < "$disk/list.qmdb") == "$before" ]]; then
        echo "$kind, room $room: reported success, but the database is unchanged"
        faults=$((faults + 1))
      fi
    else
      failed=$((failed + 1))
      [[ -s $work/err ]] || { echo "$kind, room $room: failed without a message"; faults=$((faults + 1)); }
      [[ $(sha256sum < "$disk/list.qmdb") == "$before" ]] ||
        { echo "$kind, room $room: failed and the database changed"; faults=$((faults + 1)); }
      files_after=$(ls -A "$disk" | sort | tr '\n' ' ')
      [[ $files_after == "$files_before" ]] ||
        { echo "$kind, room $room: left files behind: $files_after"; faults=$((faults + 1)); }
    fi
  done
done
echo "database of $tasks tasks ($size bytes); tries: $tries, refused for lack of room: $failed, faults: $faults"
[[ $faults -eq 0 ]]
