#!/usr/bin/env python3
"""Checks id_check.py on small files written into a temporary folder, and on a copy of the real tree with the
quit command and a voice-dialog control written as bare numbers again.

    id_check_test.py [ROOT]    (ROOT: the project's source tree, for the copy)
"""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cpp_text  # noqa: E402
import id_check  # noqa: E402

ROOT = os.path.abspath(sys.argv.pop(1)) if __name__ == "__main__" and len(sys.argv) > 1 else None

CONTROLS = "constexpr int kIdOk = 1;\nconstexpr int kCtlVoiceAll = 1015;\nconstexpr int kCtlCrashIcon = 118;\n"
DIALOG = '#include "engine/shell/dialog.h"\n'


class FakeTreeTest(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as root:
            files = {"engine/shell/dialog_ids.h": CONTROLS, **files}
            for rel, text in files.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
            return id_check.check(root)

    def test_bare_numbers_are_found_in_code_only(self):
        cases = [
            ("a command", "engine/shell/w.cpp", "case 40073:\n", 1),
            ("a command with a suffix", "engine/shell/w.cpp", "Send(w, 40073u);\n", 1),
            ("the ends of the command range", "engine/scenes/s.cpp", "f(40001, 41999);\n", 2),
            ("just outside the range", "engine/scenes/s.cpp", "f(40000, 42000, 39999);\n", 0),
            ("a name holding the digits", "engine/shell/w.cpp", "bool g40073 = k40073;\n", 0),
            ("hexadecimal and floating", "engine/shell/w.cpp", "f(0x40073, 40073.0);\n", 0),
            ("a comment", "engine/shell/w.cpp", "// menu 40073\n/* 40076 */ int x;\n", 0),
            ("a string", "engine/shell/w.cpp", 'Log("40073");\n', 0),
            ("the command table", "engine/shell/menus/commands.h", "constexpr int32_t kCmdQuitNow = 40073;\n", 0),
            ("the pixel floor", "engine/blit/r.cpp", "p[i] = uint16_t(i * 40503u);\n", 0),
            ("a control in a dialog source", "engine/shell/d.cpp", DIALOG + "IsChecked(dlg, 1015);\n", 1),
            ("a control in a dialog test", "engine/shell/tests/d_test.cpp", DIALOG + "act::Tick(1015, 1);\n", 1),
            ("a control number elsewhere", "engine/shell/x.cpp", "IsChecked(dlg, 1015);\n", 0),
            ("a size in a dialog source", "engine/shell/d.cpp", DIALOG + "Format(1023);\nchar b[1024];\n", 0),
            ("a control under 1000", "engine/shell/d.cpp", DIALOG + "C(118, Icon);\n", 0),
            ("a control in a comment", "engine/shell/d.cpp", DIALOG + "// box 1015\n", 0),
        ]
        for name, rel, text, count in cases:
            with self.subTest(name):
                problems = self.run_check({rel: text})
                self.assertEqual(len(problems), count, problems)
                if count:
                    self.assertTrue(problems[0].startswith(rel + ":"), problems)

    def test_the_messages_name_the_table_and_the_name(self):
        problems = self.run_check({"engine/shell/d.cpp": DIALOG + "\nf(40076, 1015);\n"})
        self.assertEqual(
            problems,
            [
                "engine/shell/d.cpp:3: menu command 40076 written bare (name it in engine/shell/menus/commands.h)",
                "engine/shell/d.cpp:3: dialog control 1015 written bare (use kCtlVoiceAll)",
            ],
        )


@unittest.skipIf(ROOT is None, "no source tree given")
class RealTreeTest(unittest.TestCase):
    def test_a_reinserted_bare_quit_command_and_control_fail_the_check(self):
        with tempfile.TemporaryDirectory() as scratch:
            # The engine's sources only: the check reads nothing else.
            cpp_text.copy_sources(ROOT, scratch, ("engine",))
            self.assertEqual(id_check.check(scratch), [])
            for rel, named, bare in [
                ("engine/shell/window.cpp", "case kCmdQuitNow:", "case 40073:"),
                ("engine/shell/dialog.cpp", "host::SetChecked(dlg, kCtlVoiceAll,", "host::SetChecked(dlg, 1015,"),
            ]:
                path = os.path.join(scratch, rel)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                self.assertIn(named, text)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text.replace(named, bare, 1))
            problems = id_check.check(scratch)
            self.assertEqual(len(problems), 2, problems)
            self.assertRegex(problems[0], r"^engine/shell/dialog\.cpp:\d+: dialog control 1015 written bare")
            self.assertRegex(problems[1], r"^engine/shell/window\.cpp:\d+: menu command 40073 written bare")


if __name__ == "__main__":
    unittest.main()
