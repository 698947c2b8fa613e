#!/usr/bin/env bash
# How the importers scale: for 1k, 10k, 100k and 1M tasks, each kind of
# import into a new database, run RUNS times interleaved, with the median
# CPU time (user + system) per thousand tasks and the peak memory beyond the
# resulting model (the peak of the import less the peak of opening the
# database it wrote), next to five times the file's size.
#
#   bench/import-scaling.sh [CLI] [SIZES] [RUNS]
set -euo pipefail
cli=${1:-build/src/cli/quillmate-cli}
sizes=${2:-"1000 10000 100000 1000000"}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

printf '%-8s %8s %10s %12s %10s %12s %10s\n' kind tasks "cpu s" "us a task" "file MB" "extra MB" "5x file"
for n in $sizes; do
  python3 "$here/make_import_files.py" "$n" "$work/$n"
  for kind in taskwarrior csv ics; do
    case $kind in
      taskwarrior) file=$work/$n/tasks.json ;;
      csv) file=$work/$n/tasks.csv ;;
      ics) file=$work/$n/tasks.ics ;;
    esac
    : > "$work/cpu" ; : > "$work/extra"
    for ((r = 0; r < runs; r++)); do
      db=$work/$n/$kind.qmdb
      rm -f "$db"
      "$cli" new "$db"
      /usr/bin/time -f '%U %S %M' -o "$work/t" "$cli" "import-$kind" "$db" "$file" > /dev/null
      read -r user sys peak < "$work/t"
      /usr/bin/time -f '%M' -o "$work/m" "$cli" count "$db" --no-filter > /dev/null
      model=$(cat "$work/m")
      echo "$user + $sys" | bc -l >> "$work/cpu"
      echo "($peak - $model) / 1024" | bc -l >> "$work/extra"
    done
    cpu=$(median < "$work/cpu")
    extra=$(median < "$work/extra")
    mb=$(echo "$(stat -c %s "$file") / 1048576" | bc -l)
    printf '%-8s %8d %10.2f %12.1f %10.1f %12.1f %10.1f\n' "$kind" "$n" "$cpu" \
      "$(echo "$cpu * 1000000 / $n" | bc -l)" "$mb" "$extra" "$(echo "$mb * 5" | bc -l)"
  done
done
