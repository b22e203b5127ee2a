#!/usr/bin/env python3
"""Fails on a menu command or dialog control number written bare in the engine instead of by its name.

    id_check.py ROOT

The menu commands are named once in engine/shell/menus/commands.h, the dialogs and their controls in
engine/shell/dialog_ids.h; every other file of engine/ uses the names. What counts as bare, in code (numbers
in comments and strings are not uses):

- a menu command: a decimal integer literal from 40001 to 41999 in engine/ outside commands.h and outside
  engine/blit/ (the pixel floor lies below the menus and takes such numbers as factors and sizes; 40000 is
  left out everywhere: it is a round size, and no command has it);
- a dialog control: a decimal integer literal equal to one of the control numbers of 1000 and over that
  dialog_ids.h names, in a dialog source outside dialog_ids.h. A dialog source is a file of engine/ that
  includes engine/shell/dialog.h or engine/shell/dialog_ids.h. Other numbers there (sizes such as 1024,
  years) are not control numbers, and a file that shows no dialog may use the same numbers for its own ends.

Prints every bare number as `file:line: ...` and exits 1; exits 0 when there is none.
"""

import os
import re
import sys

import cpp_text

CHECKED = "engine"
BELOW_THE_MENUS = ("engine/blit/",)
COMMAND_TABLE = "engine/shell/menus/commands.h"
CONTROL_TABLE = "engine/shell/dialog_ids.h"
COMMAND_FIRST, COMMAND_LAST = 40001, 41999
CONTROL_FIRST = 1000
DIALOG_INCLUDE_RE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"engine/shell/dialog(_ids)?\.h"', re.MULTILINE)
# A decimal literal: not part of a name, a hexadecimal or floating literal, with optional integer suffixes.
NUMBER_RE = re.compile(r"(?<![\w.'])([1-9][0-9]*)[uUlL]*(?![\w.'])")
CONTROL_RE = re.compile(r"constexpr\s+int\s+(kCtl\w+)\s*=\s*([0-9]+)\s*;")


def code_lines(text):
    """The lines of a C++ file with comments, strings and character literals blanked."""
    return cpp_text.code_and_comments(text)[0]


def control_numbers(root):
    """The control numbers of 1000 and over that the controls table names, with their names."""
    path = os.path.join(root, CONTROL_TABLE)
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        text = f.read()
    numbers = {}
    for name, value in CONTROL_RE.findall(text):
        if int(value) >= CONTROL_FIRST:
            numbers.setdefault(int(value), []).append(name)
    return numbers


def check_file(path, rel, controls):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    dialog_source = rel != CONTROL_TABLE and DIALOG_INCLUDE_RE.search(text) is not None
    problems = []
    for i, code in enumerate(code_lines(text)):
        for m in NUMBER_RE.finditer(code):
            value = int(m.group(1))
            if COMMAND_FIRST <= value <= COMMAND_LAST and rel != COMMAND_TABLE and not rel.startswith(BELOW_THE_MENUS):
                problems.append(f"{rel}:{i + 1}: menu command {value} written bare (name it in {COMMAND_TABLE})")
            elif dialog_source and value in controls:
                names = " or ".join(controls[value])
                problems.append(f"{rel}:{i + 1}: dialog control {value} written bare (use {names})")
    return problems


def check(root):
    controls = control_numbers(root)
    problems = []
    for path, rel in cpp_text.source_files(root, (CHECKED,)):
        problems += check_file(path, rel, controls)
    return problems


def main(argv):
    return cpp_text.run_check(argv, check, __doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
