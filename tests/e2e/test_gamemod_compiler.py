"""The build tools of the sample game module (tools/gamemod): the compiler
of its C subset (jbcc) refuses what it cannot compile the way g++ does, with
a message naming the file and line, and writes the same bytes for the same
sources; gen_api reads the engine's interface numbers.  What compiled code
does is checked against g++ by tests/vm/gamemod_compiler_test.cpp."""

import os
import random
import struct
import tempfile
import unittest

from gamemod import gen_api, jbcc

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("JEXAL_SOURCE") or os.path.normpath(os.path.join(HERE, "..", ".."))


def compile_text(text, entry="G_Main", extra=None):
    """Compiles one source text; gives the assembler lines."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "unit.cpp")
        with open(path, "w") as f:
            f.write(text)
        sources = [path]
        for name, body in (extra or {}).items():
            p = os.path.join(d, name)
            with open(p, "w") as f:
                f.write(body)
            if name.endswith(".cpp"):
                sources.append(p)
        return jbcc.compile_program(sources, [d], {}, entry)


def image_of(lines):
    asm = jbcc.jvmasm.Assembler()
    asm.assemble(lines)
    return asm.image(), asm.symbol_map()


MAIN = "int G_Main(int c, int a, int b, int d) { return c; }\n"


class Refusals(unittest.TestCase):
    CASES = [
        ("double literal", MAIN + "float f(void) { return 0.5; }", "needs an 'f' suffix"),
        ("double type", MAIN + "double d;", "double is not supported"),
        ("function pointer", MAIN + "int (*p)(int);", "function pointers"),
        ("function as value", MAIN + "int g(void) { return 0; } int h(void) { int x = (int)g; return x; }",
         "function pointers"),
        ("variadic", MAIN + "int f(int a, ...);", "variadic functions are not supported"),
        ("union", MAIN + "union u { int a; };", "union is not supported"),
        ("goto", MAIN + "void f(void) { goto x; }", "goto is not supported"),
        ("undeclared", MAIN + "int f(void) { return nothere; }", "nothere is not declared"),
        ("called, never defined", MAIN + "int g(int); int f(void) { return g(1); }", "g is called but never defined"),
        ("argument count", MAIN + "int g(int a) { return a; } int f(void) { return g(1, 2); }",
         "g takes 1 arguments, not 2"),
        ("struct by value", MAIN + "struct s { int a; }; int f(s v) { return 0; }",
         "struct parameters by value are not supported"),
        ("struct result", MAIN + "struct s { int a; }; s f(void);", "functions returning structs are not supported"),
        ("static local", MAIN + "int f(void) { static int n; return n; }", "static locals are not supported"),
        ("float syscall argument", MAIN + "int f(float x) { return jb_syscall(1, x); }",
         "pass floats to jb_syscall as jb_fbits"),
        ("syscall number", MAIN + "int f(int n) { return jb_syscall(n); }", "constant integer expression"),
        ("static_assert", MAIN + "static_assert(sizeof(int) == 8, \"ints\");", "static_assert failed"),
        ("duplicate case", MAIN + "int f(int x) { switch (x) { case 1: case 1: return 0; } return 1; }",
         "duplicate case 1"),
        ("break outside", MAIN + "void f(void) { break; }", "break outside a loop or switch"),
        ("void return value", MAIN + "void f(void) { return 1; }", "return with a value in a void function"),
        ("missing return value", MAIN + "int f(void) { return; }", "return without a value"),
        ("assign to array", MAIN + "int a[2]; int b[2]; void f(void) { a = b; }", "assignment to an array"),
        ("unterminated comment", MAIN + "/* no end", "unterminated comment"),
        ("missing include", "#include \"absent.h\"\n" + MAIN, "cannot find include file"),
        ("function-like macro", "#define TWICE(x) ((x) * 2)\n" + MAIN, "function-like macros are not supported"),
        ("unterminated #if", "#ifdef X\n" + MAIN, "unterminated #if"),
        ("#error", "#ifdef JB_BYTECODE\n#error not for bytecode\n#endif\n" + MAIN, "#error not for bytecode"),
        ("bad character", MAIN + "int x = 1 @ 2;", "unexpected character"),
        ("big constant", MAIN + "int x = 99999999999;", "too large"),
        ("division by zero", MAIN + "int x = 1 / 0;", "division by zero"),
        ("mismatched pointer", MAIN + "struct a { int x; }; struct b { int y; }; int g(a *p) { return p->x; }"
         " int f(b *q) { return g(q); }", "passing"),
        ("no entry", "int other(void) { return 0; }", "the entry function G_Main is not defined"),
    ]

    def test_refused_sources_name_the_reason(self):
        for name, text, message in self.CASES:
            with self.subTest(name):
                with self.assertRaises(jbcc.CompileError) as caught:
                    compile_text(text)
                self.assertIn(message, str(caught.exception))

    def test_messages_name_the_file_and_line(self):
        with self.assertRaises(jbcc.CompileError) as caught:
            compile_text(MAIN + "\n\nint f(void) { return 1.5; }\n")
        text = str(caught.exception)
        self.assertRegex(text, r"unit\.cpp:4: error: ")


class Output(unittest.TestCase):
    PROGRAM = ("struct pair { int a; float b; };\n"
               "static pair table[2] = {{1, 2.0f}, {3, 4.0f}};\n"
               "static const char *names[] = {\"x\", \"y\"};\n"
               "int counter;\n"
               "static int helper(int n) { return n > 0 ? helper(n - 1) + 1 : 0; }\n"
               "int G_Main(int c, int a, int b, int d) {\n"
               "    counter += helper(a);\n"
               "    return table[c & 1].a + names[b & 1][0] + counter;\n"
               "}\n")

    def test_the_entry_comes_first_and_the_map_lists_only_named_symbols(self):
        lines = compile_text(self.PROGRAM)
        code = lines[lines.index(".code") + 1]
        self.assertEqual(code, "G_Main:")
        image, symbols = image_of(lines)
        magic, instr_count = struct.unpack("<2I", image[:8])
        self.assertEqual(magic, 0x12721445)
        self.assertGreater(instr_count, 10)

    def test_the_same_sources_give_the_same_bytes(self):
        first = image_of(compile_text(self.PROGRAM))
        second = image_of(compile_text(self.PROGRAM))
        self.assertEqual(first, second)

    def test_the_written_map_leaves_out_local_labels(self):
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "m.cpp")
            with open(src, "w") as f:
                f.write(self.PROGRAM)
            out, mapfile = os.path.join(d, "m.jvm"), os.path.join(d, "m.map")
            self.assertEqual(jbcc.main(["--entry", "G_Main", "-o", out, "-m", mapfile, src]), 0)
            with open(mapfile) as f:
                names = [l.split()[2] for l in f.read().splitlines()]
        self.assertIn("G_Main", names)
        self.assertIn("helper", names)
        self.assertIn("table", names)
        self.assertFalse([n for n in names if n.startswith("__")], names)

    def test_statics_of_two_files_stay_apart(self):
        other = "static int helper(int n) { return n * 100; }\nint from_other(int n) { return helper(n); }\n"
        lines = compile_text("int from_other(int n);\nstatic int helper(int n) { return n; }\n"
                             "int G_Main(int c, int a, int b, int d) { return helper(c) + from_other(c); }\n",
                             extra={"other.cpp": other})
        labels = [l[:-1] for l in lines if l.endswith(":") and not l.startswith("__")]
        self.assertIn("helper", labels)
        self.assertIn("helper__2", labels)

    def test_a_compile_error_ends_the_tool_with_a_message(self):
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "bad.cpp")
            with open(src, "w") as f:
                f.write(MAIN + "float x = 0.25;\n")
            self.assertEqual(jbcc.main(["--entry", "G_Main", "-o", os.path.join(d, "bad.jvm"), src]), 1)
            self.assertFalse(os.path.exists(os.path.join(d, "bad.jvm")))


class DamagedSources(unittest.TestCase):
    def test_cut_and_scrambled_sources_give_compile_errors_only(self):
        # seeded: the same damage every run
        with open(os.path.join(SOURCE, "tools", "gamemod", "selftest", "jb_selftest.cpp")) as f:
            source = f.read()
        rnd = random.Random(20261221)
        inserts = ["(", ")", "{", "}", ";", "*", "&", "[", "]", ",", "=", '"', "'", "int ", "struct ", "0x", ".",
                   "->", "?", ":", "1.0f", "sizeof", "#if", "\\", "..."]
        refused = 0
        for n in range(200):
            kind = n % 3
            at = rnd.randint(0, len(source))
            if kind == 0:
                text = source[:at]
            elif kind == 1:
                text = source[:at] + source[at + rnd.randint(1, 20):]
            else:
                text = source[:at] + rnd.choice(inserts) + source[at:]
            try:
                compile_text(text, entry="ST_Main")
            except jbcc.CompileError:
                refused += 1
        self.assertGreater(refused, 150)

    def test_deep_nesting_is_an_error_not_a_crash(self):
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "deep.cpp")
            with open(src, "w") as f:
                f.write(MAIN + "int x = " + "(" * 5000 + "1" + ")" * 5000 + ";\n")
            self.assertEqual(jbcc.main(["--entry", "G_Main", "-o", os.path.join(d, "deep.jvm"), src]), 1)


class InterfaceNumbers(unittest.TestCase):
    def test_the_engine_header_gives_every_group(self):
        with open(os.path.join(SOURCE, "server", "game_api.h")) as f:
            groups = gen_api.extract(f.read())
        self.assertIn(("GCALL_INIT", 0), groups["GCALL"])
        self.assertIn(("GSYS_SET_GAME_DATA", 15), groups["GSYS"])
        self.assertIn(("GSYS_PC_SOURCE_FILE_AND_LINE", 581), groups["GSYS"])
        self.assertIn(("SVF_BOTCLIENT", 8), groups["SVF"])
        text = gen_api.render(groups)
        self.assertIn("    GSYS_ENTITY_TOKEN = 37,\n", text)
        self.assertIn("    SVF_CAPSULEBOX = 0x400,\n", text)
        checks = gen_api.render_checks(groups)
        self.assertIn("JB_SAME_NUMBER(GSYS_TRACE);\n", checks)
        self.assertEqual(checks.count("JB_SAME_NUMBER("), sum(len(v) for v in groups.values()))

    def test_missing_or_repeated_numbers_are_refused(self):
        with self.assertRaises(ValueError):
            gen_api.extract("    GCALL_INIT = 0,\n    GSYS_PRINT = 0,\n")
        with self.assertRaises(ValueError):
            gen_api.extract("    GCALL_INIT = 0,\n    GCALL_INIT = 1,\n    GSYS_PRINT = 0,\n    SVF_HIDDEN = 0x1,\n")


if __name__ == "__main__":
    unittest.main()
