"""What the tree's source checks share: the C++ files below some top folders, and each file's lines split into
code (comments, strings and character literals blanked) and // comment text, and their command line."""

import os
import sys

SOURCE_EXT = (".cpp", ".h", ".inc")


def source_files(root, tops):
    """(path, path relative to root with / between folders) of every C++ file below the top folders, in a
    stable order; build folders are passed over."""
    for top in tops:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("build"))
            for name in sorted(files):
                if name.endswith(SOURCE_EXT):
                    path = os.path.join(folder, name)
                    yield path, os.path.relpath(path, root).replace(os.sep, "/")


def code_and_comments(text):
    """Splits each line into its code (strings and comments blanked) and its // comment text."""
    code_lines, comment_lines = [], []
    in_block = False
    for line in text.split("\n"):
        code, comment = [], ""
        i, n = 0, len(line)
        while i < n:
            if in_block:
                end = line.find("*/", i)
                if end < 0:
                    i = n
                else:
                    in_block = False
                    i = end + 2
                continue
            c = line[i]
            if line.startswith("//", i):
                comment = line[i:]
                break
            if line.startswith("/*", i):
                in_block = True
                i += 2
                continue
            if c in "\"'":
                j = i + 1
                while j < n and line[j] != c:
                    j += 2 if line[j] == "\\" else 1
                code.append(" ")
                i = j + 1
                continue
            code.append(c)
            i += 1
        code_lines.append("".join(code))
        comment_lines.append(comment)
    return code_lines, comment_lines


def copy_sources(root, into, tops):
    """Copies the C++ files below the top folders of root into the folder into (the checks' tests edit the
    copy), build folders and other files left out."""
    import shutil

    def others(folder, names):
        return [
            n
            for n in names
            if n.startswith("build") or (not n.endswith(SOURCE_EXT) and not os.path.isdir(os.path.join(folder, n)))
        ]

    for top in tops:
        src = os.path.join(root, top)
        if os.path.isdir(src):
            shutil.copytree(src, os.path.join(into, top), ignore=others)


def run_check(argv, check, doc):
    """A check's command line: check(root) over the folder argv[1] names; prints each problem and exits 1 when
    there is any, 0 when there is none, 2 with the usage line of doc when the folder is missing."""
    if len(argv) != 2:
        print(doc.strip().split("\n")[2].strip(), file=sys.stderr)
        return 2
    problems = check(os.path.abspath(argv[1]))
    for p in problems:
        print(p)
    return 1 if problems else 0
