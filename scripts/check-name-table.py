#!/usr/bin/env python3
"""Fails when a row of the name tables in docs/names.md points at a file that
does not define its name.

Every row is | old name(s) | `Name` | `layer/file.h` |. The file must exist
under src/ and define the name at namespace scope: a class, struct, union,
enum, namespace, alias (using/typedef), function or constant. A mention, an
include or a forward declaration (`class Name;`) is not a definition. For
`Scope::Member` the scope must be defined in the file and the member
declared directly inside it (a member function or variable, a nested type,
an enum constant). A page without rows fails too: nothing was checked.

Usage: check-name-table.py [ROOT]   (ROOT defaults to the project folder)
"""
import pathlib
import re
import sys

TICKED = re.compile(r"`([^`]+)`")
IDENT = r"[A-Za-z_][A-Za-z0-9_]*"
# Words that may stand before "Name(" without making it a declaration.
NOT_A_TYPE = {
    "return", "new", "delete", "throw", "co_return", "co_await", "co_yield", "case", "else",
    "sizeof", "alignof", "decltype", "typeid", "not", "and", "or", "emit", "Q_EMIT", "do",
}


def code_only(text):
    """The text with comments and string/char literals blanked, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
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
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        elif c == "#":
            # Preprocessor lines (#include, #define) define nothing here.
            j = i
            while True:
                j = text.find("\n", j)
                if j < 0 or text[j - 1] != "\\":
                    break
                j += 1
            j = n if j < 0 else j
            out.append("\n" * text.count("\n", i, j))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def top_level(code):
    """The code with the inside of every brace block blanked but namespace
    blocks: what is declared at namespace scope (or, given a class body, at
    that class's scope). Line breaks are kept."""
    out = list(code)
    depth_blanked = 0  # how many blanked blocks enclose the position
    kept = []  # for each open block: whether it is a namespace block
    last_stop = 0
    for i, c in enumerate(code):
        if c == "{":
            head = code[last_stop:i]
            is_namespace = depth_blanked == 0 and re.search(
                rf'(?:\bnamespace(?:\s+{IDENT}(?:::{IDENT})*)?|\bextern\s*"")\s*$', head)
            kept.append(bool(is_namespace))
            if not is_namespace:
                depth_blanked += 1
                if depth_blanked > 1:
                    out[i] = " "
            last_stop = i + 1
        elif c == "}":
            if kept and not kept.pop():
                depth_blanked -= 1
                if depth_blanked > 0:
                    out[i] = " "
            last_stop = i + 1
        elif c == ";":
            if depth_blanked:
                out[i] = " "
            last_stop = i + 1
        elif depth_blanked and c != "\n":
            out[i] = " "
    return "".join(out)


def body_after(code, start):
    """The text between the first '{' at or after start and its matching '}'."""
    open_at = code.find("{", start)
    if open_at < 0:
        return None
    depth = 0
    for i in range(open_at, len(code)):
        if code[i] == "{":
            depth += 1
        elif code[i] == "}":
            depth -= 1
            if depth == 0:
                return code[open_at + 1:i]
    return code[open_at + 1:]


def scope_definitions(code, name):
    """Matches of `name` defined as a class, struct, union, enum or namespace."""
    n = re.escape(name)
    patterns = [
        # class/struct/union Name [final] [: bases] {   -- not "class Name;"
        rf"\b(?:class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?(?:{IDENT}\s+)?{n}\s*(?:final\s*)?(?::[^;{{}}]*)?\{{",
        # enum [class|struct] Name [: type] {
        rf"\benum\s+(?:class\s+|struct\s+)?{n}\s*(?::\s*[\w:\s]+)?\{{",
        # namespace [outer::]Name {
        rf"\bnamespace\s+(?:{IDENT}::)*{n}\s*\{{",
    ]
    found = []
    for pattern in patterns:
        found.extend(re.finditer(pattern, code))
    return found


def defines(code, name):
    """Whether `code`, at its own scope, defines or declares `name` (not a
    use, not a forward declaration). Blocks inside it are not looked into."""
    flat = top_level(code)
    if scope_definitions(flat, name):
        return True
    n = re.escape(name)
    # using Name = ...;   typedef ... Name;
    if re.search(rf"\busing\s+{n}\s*=", flat) or re.search(rf"\btypedef\b[^;{{}}]*\b{n}\s*;", flat):
        return True
    # A function: a type word (or *, &, >) right before "Name(".
    for match in re.finditer(rf"(?<![\w:~.>]){n}\s*\(", flat):
        before = flat[:match.start()].rstrip()
        word = re.search(rf"({IDENT})$", before)
        if word and word.group(1) not in NOT_A_TYPE:
            return True
        if before.endswith(("*", "&")) or (before.endswith(">") and not before.endswith("->")):
            return True
    # A constant: const/constexpr ... Name = | { | ; | [
    if re.search(rf"\b(?:constexpr|const|constinit)\b[^;=(){{}}]*(?<![\w:]){n}\s*(?:=|\{{|;|\[)", flat):
        return True
    return False


def member_declared(body, name, scope_is_enum):
    """Whether `name` is declared directly in a class, enum or namespace body."""
    n = re.escape(name)
    if scope_is_enum:
        return re.search(rf"(?:^|[{{,])\s*{n}\s*(?:=[^,}}]*)?(?:,|$)", body) is not None
    if defines(body, name):
        return True
    flat = top_level(body)
    # A data member: Type name; | Type name = ...; | Type name{...};
    if re.search(rf"[\w>*&]\s+[*&]?{n}\s*(?:;|=|\{{|\[)", flat):
        return True
    # A constant of an unscoped enum belongs to the enclosing scope.
    for match in re.finditer(rf"\benum\s+(?:{IDENT}\s*)?(?::\s*[\w:\s]+)?\{{", flat):
        if member_declared(body_after(body, match.start()) or "", name, True):
            return True
    return False


def check_row(root, name, header):
    path = root / "src" / header
    if not path.is_file():
        return f"src/{header} does not exist"
    code = code_only(path.read_text(encoding="utf-8", errors="replace"))
    parts = name.split("::")
    if len(parts) == 1:
        return None if defines(code, name) else f"src/{header} does not define {name}"
    # Each scope of A::B::C inside the one before, from namespace scope on.
    bodies = [(code, False)]
    for depth, part in enumerate(parts[:-1]):
        inner = []
        for text, _ in bodies:
            for match in scope_definitions(top_level(text), part):
                body = body_after(text, match.start())
                if body is not None:
                    inner.append((body, match.group(0).lstrip().startswith("enum")))
        if not inner:
            scope = "::".join(parts[:depth + 1])
            return f"src/{header} does not define {scope}"
        bodies = inner
    scope, member = "::".join(parts[:-1]), parts[-1]
    if any(member_declared(body, member, is_enum) for body, is_enum in bodies):
        return None
    return f"src/{header}: {scope} does not declare {member}"


def table_rows(text):
    """(line number, name, header) for every body row of the page's tables;
    name and header are None for a row that does not have three cells."""
    rows = []
    lines = text.splitlines()
    in_body = False
    for number, line in enumerate(lines, 1):
        if not line.lstrip().startswith("|"):
            in_body = False
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if all(re.fullmatch(r":?-+:?", cell) for cell in cells):
            in_body = True  # the line under the heading row
            continue
        if not in_body:
            continue  # the heading row
        if len(cells) != 3:
            rows.append((number, None, None))
            continue
        name = TICKED.findall(cells[1])
        header = TICKED.findall(cells[2])
        rows.append((number, name[0] if name else cells[1], header[0] if header else cells[2]))
    return rows


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    page = root / "docs" / "names.md"
    if not page.is_file():
        print(f"{page} is missing")
        return 1
    rows = table_rows(page.read_text(encoding="utf-8"))
    if not rows:
        print("docs/names.md: no table rows found")
        return 1
    bad = 0
    for number, name, header in rows:
        if name is None:
            problem = "the row does not have three cells"
        elif not re.fullmatch(rf"{IDENT}(?:::{IDENT})*", name):
            problem = f"'{name}' is not a name"
        else:
            problem = check_row(root, name, header)
        if problem:
            print(f"docs/names.md:{number}: {name or 'row'}: {problem}")
            bad += 1
    if bad:
        print(f"{bad} of {len(rows)} row(s) do not hold")
        return 1
    print(f"{len(rows)} rows, each name defined in its header")
    return 0


if __name__ == "__main__":
    sys.exit(main())
