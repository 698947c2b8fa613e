#!/usr/bin/python3
"""Another CalDAV client for the sync tests, on python3-caldav.

  foreign_client.py LIST_URL put FILE          saves the calendar of FILE as a to-do
  foreign_client.py LIST_URL get UID           prints the to-do's calendar
  foreign_client.py LIST_URL replace UID OLD NEW
                                               replaces a line of the to-do and saves it
  foreign_client.py LIST_URL uids              prints the UID of every to-do

The user is ann, the password secret (the tests' server).
"""
import sys

import caldav


def main():
    url, command, *args = sys.argv[1:]
    client = caldav.DAVClient(url=url, username="ann", password="secret")
    calendar = caldav.Calendar(client=client, url=url)
    if command == "put":
        with open(args[0], encoding="utf-8") as f:
            calendar.save_todo(f.read())
    elif command == "get":
        sys.stdout.write(calendar.todo_by_uid(args[0]).data)
    elif command == "replace":
        todo = calendar.todo_by_uid(args[0])
        lines = todo.data.replace("\r\n", "\n").split("\n")
        if args[1] not in lines:
            sys.exit("no line %r in the to-do" % args[1])
        todo.data = "\r\n".join(args[2] if line == args[1] else line for line in lines)
        todo.save()
    elif command == "uids":
        for todo in calendar.todos(include_completed=True):
            for line in todo.data.replace("\r\n", "\n").split("\n"):
                if line.startswith("UID:"):
                    print(line[4:])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
