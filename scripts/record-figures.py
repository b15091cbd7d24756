#!/usr/bin/env python3
"""Replaces one "## <title>" section of RELIABILITY.md (or another Markdown file) with the
text read from standard input, appending the section when the file lacks it."""
import re
import sys

if len(sys.argv) != 3:
    sys.exit("usage: record-figures.py FILE TITLE < body")
path, title = sys.argv[1], sys.argv[2]
body = sys.stdin.read().rstrip() + "\n"
try:
    text = open(path).read()
except FileNotFoundError:
    text = "# Reliability figures\n"
heading = "## " + title + "\n"
section = heading + "\n" + body
pattern = re.compile(r"^## " + re.escape(title) + r"\n.*?(?=^## |\Z)", re.S | re.M)
if pattern.search(text):
    text = pattern.sub(lambda _: section + "\n", text, count=1)
else:
    text = text.rstrip() + "\n\n" + section
open(path, "w").write(text.rstrip() + "\n")
