"""The include checker on small made-up trees: each rule it enforces, once broken and once kept."""

import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-includes.py")
spec = importlib.util.spec_from_file_location("check_includes", SCRIPT)
checker = importlib.util.module_from_spec(spec)
spec.loader.exec_module(checker)


def run(files):
    """Writes FILES (path -> text) under a fresh root; returns the checker's problem lines."""
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        tree = checker.Tree(root)
        problems = []
        for rel in checker.source_files(root):
            problems.extend(tree.check_file(rel))
        return problems


def inc(path):
    return f'#include "{path}"\n'


# Headers every case may include.
BASE = {
    "resources/data.h": "#pragma once\n",
    "engine/core/a.h": "#pragma once\n",
    "engine/platform/b.h": inc("engine/core/a.h"),
    "engine/device/c.h": inc("engine/platform/b.h"),
    "engine/fonts/f.h": inc("engine/device/c.h"),
    "engine/images/i.h": inc("engine/device/c.h"),
    "engine/render/r.h": inc("engine/fonts/f.h") + inc("engine/images/i.h"),
    "VorlShareLib/LibUtils/u.h": "#include <QString>\n",
    "app/w.h": inc("engine/render/r.h") + inc("VorlShareLib/LibUtils/u.h") + "#include <QWidget>\n",
}


class IncludeRulesTest(unittest.TestCase):
    def test_a_sound_tree_passes(self):
        self.assertEqual(run(BASE), [])

    def test_each_upward_or_sideways_include_is_reported(self):
        cases = [
            ("engine/core/x.cpp", "engine/platform/b.h", "core includes platform"),
            ("resources/x.h", "engine/core/a.h", "resources includes core"),
            ("engine/core/x.cpp", "engine/render/r.h", "core includes render"),
            ("engine/platform/x.cpp", "engine/device/c.h", "platform includes device"),
            ("engine/device/x.cpp", "engine/fonts/f.h", "device includes fonts"),
            ("engine/device/x.cpp", "engine/render/r.h", "device includes render"),
            ("engine/fonts/x.cpp", "engine/images/i.h", "fonts includes images"),
            ("engine/images/x.h", "engine/fonts/f.h", "images includes fonts"),
            ("engine/render/x.cpp", "app/w.h", "render includes app"),
            ("engine/core/x.cpp", "VorlShareLib/LibUtils/u.h", "core includes libutils"),
            ("VorlShareLib/LibUtils/x.cpp", "engine/core/a.h", "libutils includes core"),
            ("VorlShareLib/LibUtils/x.cpp", "app/w.h", "libutils includes app"),
            ("platform/KelvoEmbedDB/x.cpp", "engine/core/a.h", "embeddb includes core"),
            # The application goes through the facade, not round it.
            ("app/x.cpp", "engine/core/a.h", "app includes core"),
            ("app/x.cpp", "engine/device/c.h", "app includes device"),
            ("tests/app/x_test.cpp", "engine/fonts/f.h", "app includes fonts"),
        ]
        for where, what, message in cases:
            with self.subTest(where=where, what=what):
                problems = run({**BASE, where: "// x\n\n" + inc(what)})
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(where + ":3: " + message), problems[0])

    def test_downward_includes_pass(self):
        tree = dict(BASE)
        tree["engine/render/x.cpp"] = inc("engine/core/a.h") + inc("engine/device/c.h")
        tree["engine/images/x.cpp"] = inc("engine/platform/b.h")
        tree["app/x.cpp"] = inc("engine/render/r.h")
        tree["engine/fonts/y.cpp"] = inc("resources/data.h")
        self.assertEqual(run(tree), [])

    def test_qt_in_the_engine_is_reported(self):
        for where in ("engine/core/x.cpp", "engine/render/x.h", "engine/device/x.cpp", "fuzz/x.cpp",
                      "platform/KelvoEmbedDB/x.cpp"):
            for qt in ("QString", "QtCore/qstring.h", "QtGui"):
                with self.subTest(where=where, qt=qt):
                    problems = run({**BASE, where: f"#include <{qt}>\n#include <vector>\n"})
                    self.assertEqual(len(problems), 1, problems)
                    self.assertIn("includes Qt <" + qt + ">", problems[0])

    def test_relative_includes_are_resolved_beside_the_file(self):
        problems = run({**BASE, "engine/device/x.cpp": '#include "../render/r.h"\n#include "c.h"\n'})
        self.assertEqual(problems, ['engine/device/x.cpp:1: device includes render "engine/render/r.h"'])

    def test_tests_follow_the_folder_they_mirror(self):
        tree = dict(BASE)
        tree["tests/helper.h"] = inc("engine/device/c.h")
        tree["tests/engine/device/ok_test.cpp"] = inc("tests/helper.h") + inc("engine/core/a.h")
        tree["tests/engine/core/bad_test.cpp"] = inc("engine/device/c.h") + inc("tests/helper.h")
        problems = run(tree)
        self.assertEqual(problems, [
            'tests/engine/core/bad_test.cpp:1: core includes device "engine/device/c.h"',
            'tests/engine/core/bad_test.cpp:2: core includes device through "tests/helper.h"',
        ])

    def test_fuzz_entries_are_judged_by_what_they_bring_in(self):
        tree = dict(BASE)
        tree["fuzz/entry.h"] = inc("engine/fonts/f.h")
        tree["fuzz/fuzz_x.cpp"] = inc("fuzz/entry.h")
        tree["tests/engine/fonts/x_test.cpp"] = inc("fuzz/entry.h")
        tree["tests/engine/images/y_test.cpp"] = inc("fuzz/entry.h")
        self.assertEqual(run(tree), ['tests/engine/images/y_test.cpp:1: images includes fonts through "fuzz/entry.h"'])

    def test_include_cycles_end(self):
        tree = dict(BASE)
        tree["fuzz/a.h"] = inc("fuzz/b.h")
        tree["fuzz/b.h"] = inc("fuzz/a.h") + inc("engine/render/r.h")
        tree["tests/engine/core/x_test.cpp"] = inc("fuzz/a.h")
        self.assertEqual(run(tree), ['tests/engine/core/x_test.cpp:1: core includes render through "fuzz/a.h"'])


if __name__ == "__main__":
    unittest.main()
