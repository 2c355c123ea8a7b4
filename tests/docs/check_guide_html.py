#!/usr/bin/python3
"""Checks the built user guide beside the executables and its installed copy.

Usage: check_guide_html.py CMAKE BUILD_DIR
Both copies must hold ja.html and en.html as UTF-8 pages with their stylesheet, the message
table, and every picture, local link and in-page anchor they point to.
"""
import html.parser
import os
import subprocess
import sys
import tempfile

PAGES = {"ja": "使い方", "en": "Borvane"}


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.targets = []
        self.anchors = []
        self.ids = set()
        self.tables = 0

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table":
            self.tables += 1
        if "id" in a:
            self.ids.add(a["id"])
        if a.get("href", "").startswith("#"):
            self.anchors.append(a["href"][1:])
        for key in ("src", "href"):
            value = a.get(key)
            if value and not value.startswith(("http:", "https:", "mailto:", "#")):
                self.targets.append(value.split("#")[0])


def check(docs_dir: str) -> list:
    problems = []
    for lang, word in PAGES.items():
        page = os.path.join(docs_dir, "guide", f"{lang}.html")
        if not os.path.isfile(page):
            problems.append(f"missing {page}")
            continue
        with open(page, "rb") as f:
            raw = f.read()
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError as e:
            problems.append(f"{page} is not UTF-8: {e}")
            continue
        if '<meta charset="utf-8">' not in text or word not in text:
            problems.append(f"{page} lacks its charset or its text")
        parser = Links()
        parser.feed(text)
        if parser.tables < 3:
            problems.append(f"{page} holds {parser.tables} tables; the Markdown tables were not rendered")
        if "guide.css" not in parser.targets:
            problems.append(f"{page} does not link its stylesheet")
        for anchor in parser.anchors:
            if anchor not in parser.ids:
                problems.append(f"{page} links to #{anchor}, which no heading has")
        for target in parser.targets:
            if not os.path.isfile(os.path.join(os.path.dirname(page), target)):
                problems.append(f"{page} points at {target}, which is not there")
    return problems


def main(argv) -> int:
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    cmake, build = argv[1], argv[2]
    problems = check(os.path.join(build, "bin", "docs"))
    with tempfile.TemporaryDirectory() as prefix:
        result = subprocess.run([cmake, "--install", build, "--prefix", prefix], capture_output=True, text=True)
        if result.returncode != 0:
            problems.append("cmake --install failed:\n" + result.stdout + result.stderr)
        else:
            problems += check(os.path.join(prefix, "share", "borvane", "docs"))
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
