#!/usr/bin/env python3
"""Checks that every relative link and image of the project's pages resolves.

    scripts/check_doc_links.py [ROOT]

The pages are ROOT/README.md and ROOT/docs/*.md (ROOT is the folder above
this script unless given). A link resolves when the file or folder it names
exists, relative to the page; a link with a #fragment into a Markdown page
(the same one or another) also needs a heading that makes that anchor.
Addresses with a scheme (https:, mailto:) are not followed. Links inside
code blocks and code spans are no links. Prints each broken link with its
page and line, and exits with 1 when there is one.
"""

import pathlib
import re
import sys
import urllib.parse

LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HTML = re.compile(r"<(?:img|a|source)\b[^>]*?\b(?:src|href|srcset)\s*=\s*\"([^\"]+)\"", re.IGNORECASE)
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")


def prose_lines(text):
    """The page's lines, with fenced code blocks and code spans blanked."""
    fence = None
    for line in text.splitlines():
        stripped = line.lstrip()
        marker = re.match(r"(`{3,}|~{3,})", stripped)
        if fence:
            if marker and marker.group(1)[0] == fence[0] and len(marker.group(1)) >= len(fence):
                fence = None
            yield ""
            continue
        if marker:
            fence = marker.group(1)
            yield ""
            continue
        yield re.sub(r"(`+)(?:(?!\1).)+?\1", "", line)


def slug(heading):
    """The anchor a heading makes on the usual Markdown hosts."""
    text = re.sub(r"<[^>]+>", "", heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.replace("`", "").strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(page, cache):
    if page not in cache:
        found = set()
        counts = {}
        for line in prose_lines(page.read_text(encoding="utf-8")):
            match = HEADING.match(line)
            if match:
                base = slug(match.group(2))
                n = counts.get(base, 0)
                counts[base] = n + 1
                found.add(base if n == 0 else f"{base}-{n}")
        for name in re.findall(r"<a\s+(?:name|id)=\"([^\"]+)\"", page.read_text(encoding="utf-8")):
            found.add(name)
        cache[page] = found
    return cache[page]


def targets(line):
    for pattern in (LINK, HTML):
        for match in pattern.finditer(line):
            yield match.group(1)
    match = REFERENCE.match(line)
    if match:
        yield match.group(1)


def check(page, cache):
    broken = []
    for number, line in enumerate(prose_lines(page.read_text(encoding="utf-8")), start=1):
        for target in targets(line):
            if SCHEME.match(target):
                continue
            path, _, fragment = target.partition("#")
            path = urllib.parse.unquote(path)
            resolved = (page.parent / path).resolve() if path else page
            if not resolved.exists():
                broken.append((number, target, "no such file"))
                continue
            if fragment and resolved.is_file() and resolved.suffix == ".md":
                if urllib.parse.unquote(fragment) not in anchors(resolved, cache):
                    broken.append((number, target, "no such heading"))
    return broken


def main(argv):
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    cache = {}
    failures = 0
    for page in pages:
        if not page.exists():
            print(f"{page}: missing")
            failures += 1
            continue
        for number, target, reason in check(page, cache):
            print(f"{page.relative_to(root)}:{number}: {target}: {reason}")
            failures += 1
    if failures:
        print(f"{failures} broken link(s)")
        return 1
    print(f"{len(pages)} page(s), every relative link resolves")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
