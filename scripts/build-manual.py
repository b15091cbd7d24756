#!/usr/bin/env python3
"""Builds the user's manual: docs/manual/*.md into a static HTML site with pandoc.

    build-manual.py SOURCE_DIR OUT_DIR

SOURCE_DIR holds pages.txt (the pages in navigation order), the chapters, generated/ (the
tables written from the plug-in's own tables), sounds.list, pictures/, sounds/ and the
page template, style sheet and search script. A chapter may say

    <!-- include: NAME -->   to insert generated/NAME
    <!-- sound: NAME -->     to insert the before/after players of the example NAME

Nothing is fetched: the site works from the file system, offline, and the search index is
a script of its own (search-index.js) so that it loads from file:// too.
"""

import html
import json
import os
import re
import shutil
import subprocess
import sys


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def pages(source):
    """[(file stem, title, section)] from pages.txt."""
    result = []
    for line in read(os.path.join(source, "pages.txt")).splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        stem, title, section = [part.strip() for part in line.split("|")]
        result.append((stem, title, section))
    return result


def sounds(source):
    """{name: (page, input, [arguments], caption)} from sounds.list."""
    result = {}
    for line in read(os.path.join(source, "sounds.list")).splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, page, signal, arguments, caption = [part.strip() for part in line.split("|")]
        result[name] = (page, signal, arguments, caption)
    return result


def sound_block(name, example):
    page, signal, arguments, caption = example
    command = "tessaro-render %s.wav %s.wav %s" % (signal, name, arguments)
    return (
        '<figure class="sound" id="sound-%(name)s">\n'
        '<figcaption>%(caption)s</figcaption>\n'
        '<div class="pair">\n'
        '<div><p class="which">Before</p><audio controls preload="none" src="sounds/%(signal)s.ogg"></audio>\n'
        '<img src="sounds/%(signal)s.png" alt="Spectrogram of the dry %(signal)s signal" loading="lazy"></div>\n'
        '<div><p class="which">After</p><audio controls preload="none" src="sounds/%(name)s.ogg"></audio>\n'
        '<img src="sounds/%(name)s.png" alt="Spectrogram of %(alt)s" loading="lazy"></div>\n'
        "</div>\n"
        '<p class="command">Rendered with <code>%(command)s</code></p>\n'
        "</figure>\n"
    ) % {
        "name": name,
        "signal": signal,
        "caption": html.escape(caption),
        "alt": html.escape(caption),
        "command": html.escape(command),
    }


def expand(text, source, examples):
    def include(match):
        return read(os.path.join(source, "generated", match.group(1)))

    def sound(match):
        name = match.group(1)
        if name not in examples:
            raise SystemExit("no sound example named %s in sounds.list" % name)
        return "\n" + sound_block(name, examples[name]) + "\n"

    text = re.sub(r"<!-- include: ([\w.-]+) -->", include, text)
    return re.sub(r"<!-- sound: ([\w.-]+) -->", sound, text)


def navigation(all_pages, current):
    parts = []
    section = None
    for stem, title, group in all_pages:
        if group != section:
            if section is not None:
                parts.append("</ul>")
            parts.append('<p class="group">%s</p><ul>' % html.escape(group))
            section = group
        here = ' aria-current="page"' if stem == current else ""
        parts.append('<li><a href="%s.html"%s>%s</a></li>' % (stem, here, html.escape(title)))
    parts.append("</ul>")
    return "\n".join(parts)


TAG = re.compile(r"<[^>]+>")


def plain(fragment):
    return re.sub(r"\s+", " ", html.unescape(TAG.sub(" ", fragment))).strip()


def index_entries(stem, title, body):
    """One entry per section of a page: its heading, its anchor and its words."""
    entries = []
    pieces = re.split(r"(<h[1-3][^>]*>.*?</h[1-3]>)", body, flags=re.S)
    heading, anchor, words = title, "", []
    for piece in pieces:
        match = re.match(r'<h[1-3][^>]*id="([^"]*)"[^>]*>(.*?)</h[1-3]>', piece, flags=re.S)
        if match:
            if words:
                entries.append({"p": title, "h": heading, "u": stem + ".html" + anchor, "t": " ".join(words)})
            heading, anchor, words = plain(match.group(2)), "#" + match.group(1), []
        else:
            text = plain(piece)
            if text:
                words.append(text)
    if words or not entries:
        entries.append({"p": title, "h": heading, "u": stem + ".html" + anchor, "t": " ".join(words)})
    return entries


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    source, out = sys.argv[1], sys.argv[2]
    all_pages = pages(source)
    examples = sounds(source)
    os.makedirs(out, exist_ok=True)
    template = os.path.join(source, "template.html")
    search = []
    for stem, title, _ in all_pages:
        text = expand(read(os.path.join(source, stem + ".md")), source, examples)
        nav = navigation(all_pages, stem)
        result = subprocess.run(
            ["pandoc", "--from", "markdown-smart", "--to", "html5", "--wrap=none", "--template", template,
             "--toc", "--toc-depth=2", "--metadata", "pagetitle=" + title, "--variable", "nav=" + nav,
             "--output", os.path.join(out, stem + ".html")],
            input=text, text=True, capture_output=True)
        if result.returncode != 0:
            raise SystemExit("pandoc failed on %s.md:\n%s" % (stem, result.stderr))
        body = read(os.path.join(out, stem + ".html"))
        main_part = body.split('<main id="content">', 1)[-1].split("</main>", 1)[0]
        search.extend(index_entries(stem, title, main_part))
    with open(os.path.join(out, "search-index.js"), "w", encoding="utf-8") as f:
        f.write("window.TESSARO_SEARCH = ")
        json.dump(search, f, ensure_ascii=False, separators=(",", ":"))
        f.write(";\n")
    for name in ("style.css", "search.js"):
        shutil.copyfile(os.path.join(source, name), os.path.join(out, name))
    for folder in ("pictures", "sounds"):
        target = os.path.join(out, folder)
        if os.path.isdir(target):
            shutil.rmtree(target)
        if os.path.isdir(os.path.join(source, folder)):
            shutil.copytree(os.path.join(source, folder), target)


if __name__ == "__main__":
    main()
