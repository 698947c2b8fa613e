#!/usr/bin/env python3
"""Runs a command and reports its peak anonymous resident memory and its
maximum resident set, sampled from /proc every few milliseconds.

    peak_memory.py COMMAND [ARGS...]   ->  "anon_kb=N hwm_kb=M"
"""
import subprocess
import sys
import time

process = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
anon = hwm = 0
while process.poll() is None:
    try:
        with open('/proc/%d/status' % process.pid) as status:
            for line in status:
                if line.startswith('RssAnon:'):
                    anon = max(anon, int(line.split()[1]))
                elif line.startswith('VmHWM:'):
                    hwm = max(hwm, int(line.split()[1]))
    except (FileNotFoundError, ProcessLookupError, ValueError):
        pass
    time.sleep(0.002)
print('anon_kb=%d hwm_kb=%d' % (anon, hwm))
