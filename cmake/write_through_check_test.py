#!/usr/bin/env python3
"""Checks write_through_check.py on small files written into a temporary folder, and on a copy of the real tree
with the editor's copy of the last save written through a link again.

    write_through_check_test.py [ROOT]    (ROOT: the project's source tree, for the copy)
"""

import os
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cpp_text  # noqa: E402
import write_through_check  # noqa: E402

ROOT = os.path.abspath(sys.argv.pop(1)) if __name__ == "__main__" and len(sys.argv) > 1 else None


class FakeTreeTest(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as root:
            for rel, text in files.items():
                path = os.path.join(root, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(textwrap.dedent(text))
            return write_through_check.check(root)

    def test_uses_are_reported_unless_a_comment_names_the_persons_choice(self):
        cases = [
            ("a marker above", "// write-through: the document the person opened.\nWrite(doc, R::kWriteThrough);\n", 0),
            ("a marker on the line", "Write(doc, R::kWriteThrough); // write-through: typed by the person\n", 0),
            (
                "a marker above a statement over two lines",
                "int a = 0;\n// write-through: chosen in the dialog\nif (!Write(doc,\n          R::kWriteThrough)) {\n",
                0,
            ),
            ("no comment", "Write(path + \".bak\", R::kWriteThrough);\n", 1),
            ("another comment", "// the copy beside the script\nWrite(bak, R::kWriteThrough);\n", 1),
            ("a marker without a reason", "// write-through:\nWrite(bak, R::kWriteThrough);\n", 1),
            (
                "a marker above the statement before",
                "// write-through: chosen in the dialog\nWrite(doc, R::kWriteThrough);\nWrite(bak, R::kWriteThrough);\n",
                1,
            ),
            ("a default argument", "bool Write(const char* p, R links = R::kWriteThrough);\n", 1),
            ("a mention in a comment", "// never kWriteThrough here\n/* nor kWriteThrough */ int x;\n", 0),
            ("a mention in a string", 'Log("kWriteThrough");\n', 0),
        ]
        for name, text, count in cases:
            with self.subTest(name):
                problems = self.run_check({"tools/x/a.cpp": text})
                self.assertEqual(len(problems), count, problems)
                if count:
                    self.assertRegex(problems[0], r"^tools/x/a\.cpp:\d+: writes through a link")

    def test_the_platform_files_that_define_the_rule_are_left_out(self):
        text = "Write(bak, R::kWriteThrough);\n"
        problems = self.run_check({"platform/system/files.cpp": text, "platform/host/h.cpp": text})
        self.assertEqual(problems, ["platform/host/h.cpp:1: " + self.MESSAGE])

    MESSAGE = (
        "writes through a link without a 'write-through:' comment saying why the file is the person's own"
        " choice (a file whose name the program makes replaces the link)"
    )


@unittest.skipIf(ROOT is None, "no source tree given")
class RealTreeTest(unittest.TestCase):
    def test_the_copy_of_the_last_save_written_through_a_link_fails_the_check(self):
        with tempfile.TemporaryDirectory() as scratch:
            # The sources only: the check reads nothing else.
            cpp_text.copy_sources(ROOT, scratch, write_through_check.CHECKED)
            self.assertEqual(write_through_check.check(scratch), [])
            path = os.path.join(scratch, "tools/scripteditor/sdtscript.cpp")
            with open(path, encoding="utf-8") as f:
                text = f.read()
            call = "if (!WriteWholeFile(bak, current)) return"
            self.assertIn(call, text)
            text = text.replace(call, "if (!WriteWholeFile(bak, current, plat::LinkRule::kWriteThrough)) return")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            problems = write_through_check.check(scratch)
            self.assertEqual(len(problems), 1, problems)
            self.assertTrue(problems[0].startswith("tools/scripteditor/sdtscript.cpp:"), problems)


if __name__ == "__main__":
    unittest.main()
