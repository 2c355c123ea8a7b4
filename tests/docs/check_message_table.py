#!/usr/bin/python3
"""Checks the user guide's message table against the program's messages, both ways: every
message the program can show stands in the table, and every message the table shows is one the
program holds.

Usage: check_message_table.py SOURCE_ROOT GUIDE.md [GUIDE.md ...] -- PATTERN [PATTERN ...]

PATTERNs are globs relative to SOURCE_ROOT naming the C++ files that hold the program's
messages. A message is a string literal (adjacent literals joined, escapes decoded) that holds
Japanese text and reads as a sentence: it contains 。 or ？. Captions and labels (テキスト,
円座標取出し, 抽出中！) hold neither and are not messages. %1, %2 ... stand for any short text.
The table is the section of each guide whose heading begins with "## 8"; whitespace, line
breaks (\\r\\n, \\n, <br>) and Markdown backticks are ignored on both sides.

The other way: the first cell of every row of the tables in that section is a message as the
program shows it, with … where a file name, a number or a reason goes. It must match, whole,
one string literal of the sources (any language), each %1, %2 ... of the literal standing for
any text. Notes about a message belong in the other columns.
"""
import glob
import os
import re
import sys

JAPANESE = re.compile(r"[\u3040-\u30ff\u3400-\u9fff\uff01-\uff5e]")
SENTENCE = re.compile(r"[。？]")
PLACEHOLDER = re.compile(r"%\d")


def strip_comments(code: str) -> str:
    """Blanks out // and /* */ comments, leaving string and character literals alone."""
    out = []
    i, n = 0, len(code)
    while i < n:
        c = code[i]
        if code.startswith("//", i):
            j = code.find("\n", i)
            i = n if j < 0 else j
        elif code.startswith("/*", i):
            j = code.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c in "\"'":
            j = i + 1
            while j < n and code[j] != c:
                j += 2 if code[j] == "\\" else 1
            # A raw string R"(...)" may hold quotes: keep it whole.
            if c == '"' and i > 0 and code[i - 1] == "R":
                m = re.match(r'"([^(\s]*)\(', code[i:])
                if m:
                    end = code.find(")" + m.group(1) + '"', i)
                    j = n - 1 if end < 0 else end + len(m.group(1)) + 1
            out.append(code[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0", "v": "\v"}
LITERAL = re.compile(r'(?:u8|u|U|L)?R"([^(\s]*)\((.*?)\)\1"|(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"', re.DOTALL)


def decode(body: str) -> str:
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), body)


def literals(code: str):
    """Yields the string literals of a source text, adjacent literals joined into one."""
    code = strip_comments(code)
    current, last_end = None, -1
    for m in LITERAL.finditer(code):
        text = m.group(2) if m.group(2) is not None else decode(m.group(3))
        if current is not None and code[last_end:m.start()].strip() == "":
            current += text
        else:
            if current is not None:
                yield current
            current = text
        last_end = m.end()
    if current is not None:
        yield current


def all_literals(root: str, patterns):
    found = {}
    for pattern in patterns:
        for path in sorted(glob.glob(os.path.join(root, pattern))):
            with open(path, encoding="utf-8") as f:
                for text in literals(f.read()):
                    found.setdefault(text, os.path.relpath(path, root))
    return found


def messages(root: str, patterns):
    return {text: where for text, where in all_literals(root, patterns).items()
            if JAPANESE.search(text) and SENTENCE.search(text)}


def normalise(text: str) -> str:
    text = re.sub(r"<br\s*/?>", "", text)
    return re.sub(r"[\s`]", "", text)


def table_section(path: str) -> str:
    with open(path, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^## 8[.\s].*?(?=^## |\Z)", text, re.MULTILINE | re.DOTALL)
    if not m:
        raise SystemExit(f"{path}: no section whose heading begins with '## 8'")
    return normalise(m.group(0))


def table_messages(path: str):
    """The first cell of every row of the tables in the section '## 8', as the guide writes it."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^## 8[.\s].*?(?=^## |\Z)", text, re.MULTILINE | re.DOTALL)
    if not m:
        raise SystemExit(f"{path}: no section whose heading begins with '## 8'")
    lines = m.group(0).splitlines()
    cells = []
    for i, line in enumerate(lines):
        if not line.startswith("|") or re.match(r"^\|[\s|:-]+\|?\s*$", line):
            continue
        if i + 1 < len(lines) and re.match(r"^\|[\s|:-]+\|?\s*$", lines[i + 1]):
            continue  # the header row
        cell = line.split("|")[1].strip()
        # An English gloss after the message, in parentheses, is the guide's own words.
        cells.append(re.sub(r"\s\((?:[^()\u3040-\u9fff]|\([^()\u3040-\u9fff]*\))*\)$", "", cell))
    return cells


def source_pattern(literal: str) -> re.Pattern:
    parts = PLACEHOLDER.split(normalise(literal))
    return re.compile(".*?".join(re.escape(p) for p in parts), re.DOTALL)


def pattern_of(message: str) -> re.Pattern:
    parts = PLACEHOLDER.split(normalise(message))
    return re.compile(r"[^|\n]{1,40}?".join(re.escape(p) for p in parts))


def main(argv) -> int:
    if "--" not in argv or argv.index("--") < 3:
        print(__doc__, file=sys.stderr)
        return 2
    split = argv.index("--")
    root, guides, patterns = argv[1], argv[2:split], argv[split + 1:]
    found = messages(root, patterns)
    if not found:
        print("no message found in the sources: the patterns or the heuristic no longer match them", file=sys.stderr)
        return 1
    # A literal of placeholders and a few signs ("%1", "%1 %2 個") would match any cell.
    sources = [source_pattern(text) for text in all_literals(root, patterns)
               if len(PLACEHOLDER.sub("", normalise(text))) >= 4]
    failures = 0
    for guide in guides:
        for cell in table_messages(guide):
            shown = normalise(cell)
            if not any(p.fullmatch(shown) for p in sources):
                print(f"{guide}: the message table shows \"{cell}\", which no source holds", file=sys.stderr)
                failures += 1
        section = table_section(guide)
        for message, where in found.items():
            if not pattern_of(message).search(section):
                shown = message.replace("\r", "\\r").replace("\n", "\\n")
                print(f"{guide}: the message table lacks \"{shown}\" (from {where})", file=sys.stderr)
                failures += 1
    print(f"{len(found)} messages checked against {len(guides)} guide(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
