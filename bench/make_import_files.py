#!/usr/bin/env python3
"""Writes the three kinds of file the importers read, with N tasks each, for
bench/import-scaling.sh: Taskwarrior's export (every task with a UUID, one
project for every two tasks), the program's own CSV (one category for every
two tasks) and an iCalendar file of VTODOs in a category tree.

    make_import_files.py N FOLDER
"""
import json
import os
import random
import sys
import uuid

n = int(sys.argv[1])
folder = sys.argv[2]
os.makedirs(folder, exist_ok=True)
rng = random.Random(n)


def new_uuid():
    return str(uuid.UUID(int=rng.getrandbits(128), version=4))


with open(os.path.join(folder, 'tasks.json'), 'w') as out:
    out.write('[')
    for i in range(n):
        task = {'uuid': new_uuid(), 'description': f'Task number {i} of the import',
                'status': 'completed' if i % 5 == 0 else 'pending',
                'entry': '20250101T120000Z', 'modified': '20250102T120000Z',
                'project': f'Area{i % 40}.Project{i // 2}', 'priority': 'HML'[i % 3]}
        if i % 3 == 0:
            task['due'] = '20270315T170000Z'
        if i % 5 == 0:
            task['end'] = '20250201T120000Z'
        if i % 7 == 0:
            task['tags'] = ['home', 'errand']
        out.write((',' if i else '') + json.dumps(task))
    out.write(']\n')

header = ['id', 'name', 'priority', 'due_date', 'estimated_time', 'actual_time', 'done',
          'category', 'reminder_datetime', 'reminder_file', 'complete', 'daysLeft', 'status',
          'reminder_msgbox', 'link_file', 'note', 'note_rtf', 'date_created', 'date_opened',
          'date_modified', 'date_completed']
with open(os.path.join(folder, 'tasks.csv'), 'w', newline='') as out:
    out.write(','.join(f'"{h}"' for h in header) + '\r')
    for i in range(n):
        row = ['{' + new_uuid().upper() + '}', f'Task number {i} of the import',
               'Normal', '2027-03-15 17:00:00' if i % 3 == 0 else '', '0', '0',
               'True' if i % 5 == 0 else 'False', f'Category {i // 2}', '', '', '0', '0',
               'Created', 'True', '', f'A note for task {i}' if i % 4 == 0 else '', '',
               '2025-01-01 12:00:00', '2025-01-01 12:00:00', '2025-01-02 12:00:00',
               '2025-01-01 12:00:00']
        out.write(','.join('"' + v + '"' for v in row) + '\r')

with open(os.path.join(folder, 'tasks.ics'), 'w', newline='') as out:
    out.write('BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Bench//EN\r\n')
    for i in range(n):
        out.write('BEGIN:VTODO\r\n'
                  f'UID:{new_uuid()}\r\n'
                  'DTSTAMP:20250101T120000Z\r\nCREATED:20250101T120000Z\r\n'
                  'LAST-MODIFIED:20250102T120000Z\r\n'
                  f'SUMMARY:Task number {i} of the import\r\n'
                  + ('DUE:20270315T170000Z\r\n' if i % 3 == 0 else '') +
                  f'PRIORITY:{1 + i % 9}\r\n'
                  + ('STATUS:COMPLETED\r\nCOMPLETED:20250201T120000Z\r\n' if i % 5 == 0
                     else 'STATUS:NEEDS-ACTION\r\n') +
                  f'CATEGORIES:Area {i % 40}/Project {i // 2}\r\n'
                  'END:VTODO\r\n')
    out.write('END:VCALENDAR\r\n')
