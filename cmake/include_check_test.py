#!/usr/bin/env python3
"""Checks include_check.py on small trees written into a temporary folder, and on a copy of the real tree with
one include pointed upwards.

    include_check_test.py [ROOT]    (ROOT: the project's source tree, for the copy)
"""

import os
import shutil
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_check  # noqa: E402

# The project's source tree, when the command line names it.
ROOT = os.path.abspath(sys.argv.pop(1)) if __name__ == "__main__" and len(sys.argv) > 1 else None

# The floor table's function, as the engine's CMake file defines it.
ENGINE_CMAKE = """
function(orr_engine_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(srcs)
  foreach(d ${ARG_UNPARSED_ARGUMENTS})
    file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

orr_engine_library(engine_low low DEPS platform_base)
orr_engine_library(engine_mid mid DEPS engine_low)
# A comment (with parentheses) between the rows.
orr_engine_library(engine_top top DEPS engine_mid)
add_executable(Program top/main.cpp)
target_link_libraries(Program PRIVATE engine_top)
orr_tests(engine_low_tests low/tests LIBS engine_low testkit)
orr_tests(engine_top_tests top/tests LIBS engine_top testkit)
"""

ORR_CMAKE = """
function(orr_tests target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${target} x.cpp)
endfunction()
"""

BASE_TREE = {
    "cmake/orr.cmake": ORR_CMAKE,
    "platform/base/CMakeLists.txt": """
        file(GLOB srcs CONFIGURE_DEPENDS *.cpp)
        add_library(platform_base STATIC ${srcs})
    """,
    "platform/base/base.h": "#pragma once\n",
    "platform/base/base.cpp": '#include "platform/base/base.h"\n',
    "engine/CMakeLists.txt": ENGINE_CMAKE,
    "engine/low/low.h": '#pragma once\n#include "platform/base/base.h"\n',
    "engine/low/low.cpp": '#include "engine/low/low.h"\n',
    "engine/low/tests/low_test.cpp": '#include "engine/low/low.h"\n#include "testkit/helper.h"\n',
    "engine/mid/mid.h": '#pragma once\n#include "engine/low/low.h"\n',
    "engine/mid/mid.cpp": '#include "engine/mid/mid.h"\n',
    "engine/mid/records.h": "#pragma once\n",
    "engine/top/top.h": '#pragma once\n#include "engine/mid/mid.h"\n',
    "engine/top/top.cpp": '#include "engine/top/top.h"\n#include "engine/mid/records.h"\n',
    "engine/top/main.cpp": '#include "engine/top/top.h"\n',
    "engine/top/tests/top_test.cpp": '#include "engine/top/top.h"\n#include "testkit/helper.h"\n',
    "testkit/CMakeLists.txt": """
        file(GLOB srcs CONFIGURE_DEPENDS *.cpp)
        list(FILTER srcs EXCLUDE REGEX "/game_[^/]*\\\\.cpp$")
        add_library(testkit STATIC ${srcs})
        target_link_libraries(testkit PUBLIC platform_base)
        add_library(testkit_game STATIC game_writer.cpp)
        target_link_libraries(testkit_game PUBLIC testkit minigame_core)
    """,
    "testkit/helper.h": '#pragma once\n#include "platform/base/base.h"\n',
    "testkit/helper.cpp": '#include "testkit/helper.h"\n',
    "testkit/game_writer.cpp": '#include "minigame/core/core.h"\n',
    "minigame/CMakeLists.txt": """
        foreach(dir core)
          if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
          endif()
        endforeach()
    """,
    "minigame/core/CMakeLists.txt": """
        file(GLOB srcs CONFIGURE_DEPENDS *.cpp)
        add_library(minigame_core STATIC ${srcs})
        target_link_libraries(minigame_core PUBLIC platform_base)
    """,
    "minigame/core/core.h": '#pragma once\n#include "platform/base/base.h"\n',
    "minigame/core/core.cpp": '#include "minigame/core/core.h"\n',
    "tools/editor/CMakeLists.txt": """
        add_library(editor_core STATIC model.cpp)
        target_link_libraries(editor_core PUBLIC platform_base engine_low)
        add_executable(Editor main.cpp)
        target_link_libraries(Editor PRIVATE editor_core)
    """,
    "tools/editor/model.h": '#pragma once\n#include "engine/low/low.h"\n',
    "tools/editor/model.cpp": '#include "tools/editor/model.h"\n',
    "tools/editor/main.cpp": '#include "tools/editor/model.h"\n',
    "bench/everything.cpp": '#include "engine/top/top.h"\n#include "minigame/core/core.h"\n',
}

# The mini-game's own floor table, in the engine's form.
MINIGAME_TABLE = """
function(orr_minigame_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_library(${name} STATIC)
endfunction()
orr_minigame_library(minigame_core core DEPS platform_base)
orr_minigame_library(minigame_play play DEPS minigame_core)
"""


def write_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))


class FakeTreeTest(unittest.TestCase):
    def run_check(self, changes):
        with tempfile.TemporaryDirectory() as root:
            files = dict(BASE_TREE)
            files.update(changes)
            write_tree(root, {k: v for k, v in files.items() if v is not None})
            problems, stale, _, _ = include_check.check(root)
            return problems

    def test_a_tree_whose_includes_follow_its_links_passes(self):
        self.assertEqual(self.run_check({}), [])

    def test_each_kind_of_upward_include_is_reported(self):
        cases = [
            # (what, file changed, its new text, what the report says)
            (
                "a lower engine floor includes a higher one",
                "engine/low/low.cpp",
                '#include "engine/low/low.h"\n\n#include "engine/mid/mid.h"\n',
                "engine/low/low.cpp:3: includes engine/mid/mid.h of engine_mid, which engine_low",
            ),
            (
                "a header of a floor's folder that has no .cpp of its own",
                "engine/low/low.cpp",
                '#include "engine/mid/records.h"\n',
                "engine/low/low.cpp:1: includes engine/mid/records.h of engine_mid, which engine_low",
            ),
            (
                "a header reaching up, seen from its own .cpp's library",
                "engine/low/low.h",
                '#pragma once\n#include "engine/top/top.h"\n',
                "engine/low/low.h:2: includes engine/top/top.h of engine_top, which engine_low",
            ),
            (
                "a floor's tests include a higher floor",
                "engine/low/tests/low_test.cpp",
                '#include "engine/mid/mid.h"\n',
                "includes engine/mid/mid.h of engine_mid, which engine_low_tests does not link",
            ),
            (
                "a test helper of testkit brings a higher floor into a lower floor's tests",
                "testkit/scenes.h",
                '#pragma once\n#include "engine/top/top.h"\n',
                None,
            ),
            (
                "a tool includes what its CMake does not link",
                "tools/editor/model.cpp",
                '#include "tools/editor/model.h"\n#include "engine/mid/mid.h"\n',
                "tools/editor/model.cpp:2: includes engine/mid/mid.h of engine_mid, which editor_core",
            ),
            (
                "the mini-game includes the engine",
                "minigame/core/core.cpp",
                '#include "engine/low/low.h"\n',
                "minigame/core/core.cpp:1: includes engine/low/low.h: minigame/ never includes engine/",
            ),
            (
                "platform/ includes the mini-game",
                "platform/base/base.cpp",
                '#include "minigame/core/core.h"\n',
                "platform/base/base.cpp:1: includes minigame/core/core.h: platform/ never includes minigame/",
            ),
        ]
        for what, name, text, expected in cases:
            with self.subTest(what):
                changes = {name: text}
                if name == "testkit/scenes.h":
                    changes["engine/low/tests/low_test.cpp"] = '#include "testkit/scenes.h"\n'
                    expected = (
                        "testkit/scenes.h:2: includes engine/top/top.h of engine_top, which engine_low_tests"
                        " (included from engine/low/tests/low_test.cpp) does not link"
                    )
                problems = self.run_check(changes)
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])

    def test_the_mini_game_links_in_cmake_do_not_let_it_include_the_engine(self):
        problems = self.run_check(
            {
                "minigame/core/CMakeLists.txt": """
                    file(GLOB srcs CONFIGURE_DEPENDS *.cpp)
                    add_library(minigame_core STATIC ${srcs})
                    target_link_libraries(minigame_core PUBLIC platform_base engine_low)
                """,
                "minigame/core/core.cpp": '#include "engine/low/low.h"\n',
            }
        )
        expected = "minigame/core/core.cpp:1: includes engine/low/low.h: minigame/ never includes engine/"
        self.assertEqual(problems, [expected])

    def test_a_test_helper_is_held_to_the_links_of_each_program_that_includes_it(self):
        helper = {"testkit/scenes.h": '#pragma once\n#include "engine/top/top.h"\n'}
        high = dict(helper, **{"engine/top/tests/top_test.cpp": '#include "testkit/scenes.h"\n'})
        self.assertEqual(self.run_check(high), [])
        # bench/ and fuzz/ link every program's top: what they include is not held to anything.
        from_bench = dict(helper, **{"bench/scenes.cpp": '#include "testkit/scenes.h"\n'})
        self.assertEqual(self.run_check(from_bench), [])

    def test_a_mini_game_floor_table_is_read_when_there_is_one(self):
        table = {
            "minigame/CMakeLists.txt": MINIGAME_TABLE,
            "minigame/core/CMakeLists.txt": None,
            "minigame/play/play.h": '#pragma once\n#include "minigame/core/core.h"\n',
            "minigame/play/play.cpp": '#include "minigame/play/play.h"\n',
        }
        self.assertEqual(self.run_check(table), [])
        upward = dict(table, **{"minigame/core/core.cpp": '#include "minigame/play/play.h"\n'})
        expected = "minigame/core/core.cpp:1: includes minigame/play/play.h of minigame_play, which minigame_core"
        self.assertEqual(self.run_check(upward), [expected + " does not link"])

    def test_a_library_helper_with_keywords_takes_its_sources_and_leaves_out_its_main(self):
        # As cmake/orr.cmake's orr_library: folders, then SOURCES, EXCLUDE and DEPS lists and options.
        helper = """
            function(orr_library name)
              cmake_parse_arguments(ARG "QT;LAYER_CHECK" "" "SOURCES;EXCLUDE;DEPS" ${ARGN})
              add_library(${name} STATIC)
            endfunction()
        """
        tree = {
            "cmake/orr.cmake": ORR_CMAKE + helper,
            "tools/viewer/CMakeLists.txt": """
                orr_library(viewer_core . LAYER_CHECK SOURCES extra/shown.cpp EXCLUDE left_out.cpp
                  DEPS platform_base)
                add_executable(Viewer viewer_main.cpp)
                target_link_libraries(Viewer PRIVATE viewer_core engine_top)
                add_executable(Other left_out.cpp)
                target_link_libraries(Other PRIVATE engine_top)
            """,
            "tools/viewer/view.cpp": '#include "platform/base/base.h"\n',
            # Not in the library: the file its EXCLUDE names and the program's main, which link more.
            "tools/viewer/left_out.cpp": '#include "engine/top/top.h"\n',
            "tools/viewer/viewer_main.cpp": '#include "engine/top/top.h"\n',
            "tools/viewer/extra/shown.cpp": '#include "platform/base/base.h"\n',
        }
        self.assertEqual(self.run_check(tree), [])
        upward = dict(tree, **{"tools/viewer/extra/shown.cpp": '#include "engine/low/low.h"\n'})
        expected = "tools/viewer/extra/shown.cpp:1: includes engine/low/low.h of engine_low, which viewer_core"
        self.assertEqual(self.run_check(upward), [expected + " does not link"])

    def test_a_shared_header_must_stay_self_contained(self):
        name = sorted(include_check.SHARED)[0]
        problems = self.run_check({name: '#pragma once\n#include "platform/base/base.h"\n'})
        self.assertIn(f"{name}: shared by several programs, so it includes no other project header", problems)


@unittest.skipIf(ROOT is None, "no source tree given")
class RealTreeTest(unittest.TestCase):
    def test_an_upward_include_in_a_copy_of_the_tree_fails_the_check(self):
        with tempfile.TemporaryDirectory() as scratch:
            for top in include_check.CHECKED + include_check.INCLUDERS_ONLY + ("cmake",):
                src = os.path.join(ROOT, top)
                if os.path.isdir(src):
                    shutil.copytree(src, os.path.join(scratch, top), ignore=shutil.ignore_patterns("build*"))
            self.assertEqual(include_check.check(scratch)[0], [])
            # The lowest engine floor reaches for a scene record, and the mini-game for the engine.
            services = os.path.join(scratch, "engine/shell/services/config.cpp")
            game = os.path.join(scratch, "minigame/game/app.cpp")
            for path in (services, game):
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                with open(path, "w", encoding="utf-8") as f:
                    f.write('#include "engine/scenes/bak.h"\n' + text)
            problems = include_check.check(scratch)[0]
            self.assertIn(
                "engine/shell/services/config.cpp:1: includes engine/scenes/bak.h of engine_story,"
                " which engine_services does not link",
                problems,
            )
            game_line = "minigame/game/app.cpp:1: includes engine/scenes/bak.h: minigame/ never includes engine/"
            self.assertIn(game_line, problems)


if __name__ == "__main__":
    unittest.main()
