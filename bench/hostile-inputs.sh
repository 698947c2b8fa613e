#!/usr/bin/env bash
# Feeds quillmate-cli files made to hurt a reader (deep nesting, long lines,
# huge counts, cut and flipped bytes, zones that never end) and prints for
# each what came of it: exit status, CPU seconds, peak memory and the
# message. None may crash (status above 2), hang (60 s) or change the
# database on a refusal.
#
#   bench/hostile-inputs.sh [CLI]
set -uo pipefail
cli=${1:-build/src/cli/quillmate-cli}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_import_files.py" 2000 "$work/gen" > /dev/null
"$cli" new "$work/good.qmdb"
"$cli" import-csv "$work/good.qmdb" "$work/gen/tasks.csv" > /dev/null
cp "$work/good.qmdb" "$work/sealed.qmdb"
"$cli" password "$work/sealed.qmdb" --set "A long password 1" --encrypt

python3 - "$work" <<'PY'
import os, random, sys
w = sys.argv[1]
h = os.path.join(w, 'h')
os.makedirs(h)
def put(name, data):
    with open(os.path.join(h, name), 'wb') as f:
        f.write(data if isinstance(data, bytes) else data.encode())
cal = lambda body: 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\n' + body + 'END:VCALENDAR\r\n'
todo = lambda body: 'BEGIN:VTODO\r\nSUMMARY:x\r\n' + body + 'END:VTODO\r\n'
def zone(n, todos):
    parts = ''.join(f'BEGIN:{"STANDARD" if i % 2 else "DAYLIGHT"}\r\nDTSTART:{1601 + i % 50}0301T020000\r\n'
                    f'RRULE:FREQ=YEARLY;BYMONTH={i % 12 + 1};BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\n'
                    f'TZOFFSETTO:+0200\r\nEND:{"STANDARD" if i % 2 else "DAYLIGHT"}\r\n' for i in range(n))
    body = ''.join(todo(f'DUE;TZID="Z (x)":{y}0301T100000\r\n') for y in todos)
    return cal('BEGIN:VTIMEZONE\r\nTZID:Z (x)\r\n' + parts + 'END:VTIMEZONE\r\n' + body)
put('ics-2000-observances.ics', zone(2000, range(2000, 2020)))
put('ics-200-observances-1200-years.ics', zone(200, [1700 + i for i in range(0, 1200, 5)]))
put('ics-secondly-zone.ics', cal('BEGIN:VTIMEZONE\r\nTZID:S (x)\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n'
    'RRULE:FREQ=SECONDLY\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n'
    + todo('DUE;TZID="S (x)":20270101T100000\r\n')))
put('ics-nested-100000.ics', cal('BEGIN:VTODO\r\n' * 100000))
put('ics-line-4mb.ics', cal(todo('DESCRIPTION:' + 'x' * (4 << 20) + '\r\n')))
put('ics-folded-4mb.ics', cal(todo('DESCRIPTION:' + ('x' * 70 + '\r\n ') * 60000 + '\r\n')))
put('ics-categories-300-deep.ics', cal(todo('CATEGORIES:' + '/'.join(f'c{i}' for i in range(300)) + '\r\n')))
put('ics-rrule-count-huge.ics', cal(todo('DTSTART:20270101T100000\r\nRRULE:FREQ=SECONDLY;COUNT=2000000000\r\n')))
put('ics-100000-alarms.ics', cal(todo('BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n' * 100000)))
put('ics-unterminated.ics', 'BEGIN:VCALENDAR\r\n' + todo('') * 1000)
put('json-depth-100000.json', '[' * 100000)
put('json-deep-object.json', '[{"description": "x", "a": ' + '[' * 100000 + ']' * 100000 + '}]')
put('json-project-200-levels.json', '[{"description": "deep", "project": "' + '.'.join(f'p{i}' for i in range(200)) + '"}]')
put('json-string-50mb.json', '[{"description": "' + 'x' * (50 << 20) + '"}]')
put('json-100000-annotations.json', '[{"description": "x", "annotations": [' +
    ','.join('{"description": "note"}' for _ in range(100000)) + ']}]')
put('json-bad-escapes.json', '[{"description": "\\ud800\\udc00\\ud800 \\u0000 \\x"}]')
put('csv-field-20mb.csv', '"id","name","category"\r"","' + 'x' * (20 << 20) + '","A"\r')
put('csv-unclosed-quote.csv', '"id","name"\r"","' + 'x,' * 100000)
put('csv-100000-columns.csv', ','.join(f'"c{i}"' for i in range(100000)) + '\r')
put('csv-nul-bytes.csv', b'"id","name"\r"",' + b'\0' * 100000 + b'\r')
put('csv-utf16-odd.csv', b'\xff\xfe' + b'a\0b\0c')
good = open(os.path.join(w, 'good.qmdb'), 'rb').read()
sealed = open(os.path.join(w, 'sealed.qmdb'), 'rb').read()
rng = random.Random(7)
put('db-zero-bytes.qmdb', b'')
put('db-cut-half.qmdb', good[:len(good) // 2])
put('db-cut-last-byte.qmdb', good[:-1])
put('db-random.qmdb', bytes(rng.getrandbits(8) for _ in range(100000)))
for n in range(5):
    b = bytearray(good); i = rng.randrange(len(b)); b[i] ^= 0xFF
    put(f'db-flipped-{n}.qmdb', bytes(b))
for n in range(5):
    b = bytearray(sealed); i = rng.randrange(len(b)); b[i] ^= 0x01
    put(f'sealed-flipped-{n}.qmdb', bytes(b))
put('sealed-cut.qmdb', sealed[:len(sealed) - 100])
put('db-count-huge.qmdb', good[:64] + b'\xff\xff\xff\x7f' * 16)
PY

printf '%-36s %9s %6s %8s %8s  %s\n' input bytes status "cpu s" "peak MB" message
bad=0
for file in "$work"/h/*; do
  name=$(basename "$file")
  cp "$work/good.qmdb" "$work/target.qmdb"
  before=$(sha256sum < "$work/target.qmdb")
  case $name in
    ics-*) cmd=(import-ics "$work/target.qmdb" "$file") ;;
    json-*) cmd=(import-taskwarrior "$work/target.qmdb" "$file") ;;
    csv-*) cmd=(import-csv "$work/target.qmdb" "$file") ;;
    sealed-*) cmd=(--password "A long password 1" count "$file" --no-filter) ;;
    db-*) cmd=(count "$file" --no-filter) ;;
  esac
  timeout 60 /usr/bin/time -f '%U %S %M' -o "$work/time" "$cli" "${cmd[@]}" > /dev/null 2> "$work/err"
  status=$?
  read -r user sys peak < <(tail -n 1 "$work/time")
  message=$(grep -v '^Command exited' "$work/err" | head -n 1 | cut -c 1-70)
  printf '%-36s %9d %6s %8.2f %8.1f  %s\n' "$name" "$(stat -c %s "$file")" "$status" \
    "$(echo "${user:-0} + ${sys:-0}" | bc -l)" "$(echo "${peak:-0} / 1024" | bc -l)" "$message"
  if [[ $status -gt 2 ]]; then bad=$((bad + 1)); fi
  if [[ $status -ne 0 && $(sha256sum < "$work/target.qmdb") != "$before" ]]; then
    echo "  ^ refused, but the database changed"; bad=$((bad + 1))
  fi
done
echo "faults: $bad"
[[ $bad -eq 0 ]]
