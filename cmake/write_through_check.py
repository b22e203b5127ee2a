#!/usr/bin/env python3
"""Fails on a write through a link that does not say why its file is the person's own choice.

    write_through_check.py ROOT

A program's own files (saves, settings, copies, kept changes, files whose names it makes) replace a link in
their place and never write what it names (platform/system/files.h). plat::LinkRule::kWriteThrough is for a
file the person named: the document they opened, a name they typed or picked. Every use of kWriteThrough
outside platform/system must therefore carry a comment saying so:

    // write-through: the script the person opened.
    if (WriteWholeFile(fileName_, file, plat::LinkRule::kWriteThrough)) return true;

The comment starts with "write-through:" and a reason; it stands on the line of the use, or in the comment
lines right above the statement the use is part of. A use without one is reported as `file:line: ...` and the
check exits 1; it exits 0 when there is none. Mentions in comments and strings are not uses.
"""

import re
import sys

import cpp_text

CHECKED = ("engine", "minigame", "platform", "tools", "testkit", "demo", "bench", "fuzz")
EXEMPT = ("platform/system/",)  # where the rule and its two kinds live
TOKEN_RE = re.compile(r"\bkWriteThrough\b")
MARKER_RE = re.compile(r"//\s*write-through:\s*\S")


def statement_start(code_lines, comment_lines, line):
    """The first line of the statement that line belongs to (code lines continue until one ends in ; { or })."""
    i = line
    while i > 0:
        above = code_lines[i - 1].strip()
        if not above or above.endswith((";", "{", "}")) or above.startswith("#"):
            break
        i -= 1
    return i


def marked(code_lines, comment_lines, line):
    start = statement_start(code_lines, comment_lines, line)
    if any(MARKER_RE.search(comment_lines[k]) for k in range(start, line + 1)):
        return True
    k = start - 1
    while k >= 0 and not code_lines[k].strip() and comment_lines[k]:
        if MARKER_RE.search(comment_lines[k]):
            return True
        k -= 1
    return False


def check_file(path, rel):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if "kWriteThrough" not in text:
        return []
    code_lines, comment_lines = cpp_text.code_and_comments(text)
    problems = []
    for i, code in enumerate(code_lines):
        if TOKEN_RE.search(code) and not marked(code_lines, comment_lines, i):
            problems.append(
                f"{rel}:{i + 1}: writes through a link without a 'write-through:' comment saying why the file"
                " is the person's own choice (a file whose name the program makes replaces the link)"
            )
    return problems


def check(root):
    problems = []
    for path, rel in cpp_text.source_files(root, CHECKED):
        if not rel.startswith(EXEMPT):
            problems += check_file(path, rel)
    return problems


def main(argv):
    return cpp_text.run_check(argv, check, __doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
