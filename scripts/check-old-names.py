#!/usr/bin/env python3
"""Fails when a type name listed in scripts/old-type-names.txt is used in the
code again. String and character literals and comments are left out: stored
names (filter field kinds, placement files) keep their old spelling there.

Usage: check-old-names.py [ROOT]   (ROOT defaults to the project folder)
"""
import pathlib
import re
import sys

FOLDERS = ("src", "tests", "bench", "fuzz")
SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".cxx"}
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def code_only(text):
    """The text with comments and literals blanked, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            k = text.find("(", i + 2)
            delimiter = text[i + 2:k]
            end = text.find(")" + delimiter + '"', k)
            j = n if end < 0 else end + len(delimiter) + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            # A quote right after a digit is a digit separator (1'000).
            if c == "'" and i > 0 and text[i - 1].isalnum():
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append(" ")
        else:
            out.append(c)
            i += 1
    return "".join(out)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    listed = root / "scripts" / "old-type-names.txt"
    names = {
        line.strip()
        for line in listed.read_text(encoding="utf-8").splitlines()
        if line.strip() and not line.startswith("#")
    }
    found = 0
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            code = code_only(path.read_text(encoding="utf-8", errors="replace"))
            for number, line in enumerate(code.splitlines(), 1):
                for word in WORD.findall(line):
                    if word in names:
                        print(f"{path.relative_to(root)}:{number}: old type name {word}")
                        found += 1
    if found:
        print(f"{found} use(s) of old type names")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
