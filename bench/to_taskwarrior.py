#!/usr/bin/env python3
"""Turns quillmate-cli's CSV export into Taskwarrior's import form: name,
status, priority, due date and category (as project).

    to_taskwarrior.py TASKS.csv TASKS.json
"""
import csv
import json
import sys

rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8'), lineterminator='\r'))
prio = {'Lowest': 'L', 'Low': 'L', 'Normal': 'M', 'High': 'H', 'Highest': 'H', 'Urgent': 'H'}


def tw(d):
    return d.replace('-', '').replace(' ', 'T').replace(':', '') + 'Z'


out = []
for r in rows:
    t = {'description': r['name'], 'status': 'completed' if r['done'] == 'True' else 'pending',
         'entry': tw(r['date_created']), 'priority': prio.get(r['priority'], 'M'),
         'project': r['category'].replace(' ', '_')}
    if r['due_date']:
        t['due'] = tw(r['due_date'])
    if t['status'] == 'completed':
        t['end'] = tw(r['date_completed'])
    out.append(t)
json.dump(out, open(sys.argv[2], 'w'))
print(len(out), 'tasks converted')
