#!/usr/bin/python3
"""Turns one page of the user guide (Markdown) into a standalone UTF-8 HTML page.

Usage: render_guide.py SOURCE.md OUTPUT.html LANG
Links between the guide's pages (ja.md, en.md) become links to their HTML pages.
"""
import html
import re
import sys

import markdown
from markdown.extensions.toc import slugify_unicode

PAGE = """<!DOCTYPE html>
<html lang="{lang}">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title>
<link rel="stylesheet" href="guide.css">
</head>
<body>
<main>
{body}
</main>
</body>
</html>
"""


def main() -> int:
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    source, output, lang = sys.argv[1:]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    title_match = re.search(r"^# (.+)$", text, re.MULTILINE)
    title = title_match.group(1).strip() if title_match else "Borvane"
    # Anchors keep Japanese headings as GitHub does, so the pages' own links work in both.
    body = markdown.markdown(
        text,
        extensions=["tables", "fenced_code", "toc"],
        extension_configs={"toc": {"slugify": slugify_unicode}},
        output_format="html",
    )
    # Links between the guide's own pages point at their HTML versions.
    body = re.sub(r'href="((?:\./)?(?:ja|en))\.md(#[^"]*)?"', lambda m: f'href="{m.group(1)}.html{m.group(2) or ""}"', body)
    page = PAGE.format(lang=lang, title=html.escape(title), body=body)
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main())
