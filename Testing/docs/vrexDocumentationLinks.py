#!/usr/bin/python3
"""Checks the links of the user's guide and its documents: every relative
link of README.md and docs/*.md names a file of the tree, every image a PNG
that exists, and every "#anchor" a heading of the file it points into (as
the anchors of rendered Markdown are made: lower case, punctuation dropped,
spaces as hyphens). Prints each broken link with its file and line; exit
code 1 when there is one."""
import os
import re
import sys

root = sys.argv[1]
documents = [os.path.join(root, "README.md")] + sorted(
    os.path.join(root, "docs", name) for name in os.listdir(os.path.join(root, "docs")) if name.endswith(".md"))


def anchors(path):
    found, fenced = set(), False
    for line in open(path, encoding="utf-8"):
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and re.match(r"#+ ", line):
            title = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", line.lstrip("#").strip())
            found.add(re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-"))
    return found


broken = []
for document in documents:
    fenced = False
    for number, line in enumerate(open(document, encoding="utf-8"), 1):
        if line.startswith("```"):
            fenced = not fenced
        if fenced:
            continue
        for target in re.findall(r"\]\(([^)\s]+)\)", re.sub(r"`[^`]*`", "", line)):
            if re.match(r"[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            file = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
            where = "%s:%d: %s" % (os.path.relpath(document, root), number, target)
            if not os.path.isfile(file):
                broken.append(where + " (no such file)")
            elif anchor and file.endswith(".md") and anchor not in anchors(file):
                broken.append(where + " (no such heading)")
            elif file.endswith(".png") and open(file, "rb").read(8) != b"\x89PNG\r\n\x1a\n":
                broken.append(where + " (not a PNG)")
for link in broken:
    print(link)
print("%d documents, %d broken links" % (len(documents), len(broken)))
sys.exit(1 if broken else 0)
