"""The bytecode assembler (tools/jvmasm): image layout for both header
versions, labels, jump tables, the symbol map, header overrides for broken
test images, and the errors it reports."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("JEXAL_SOURCE") or os.path.normpath(os.path.join(HERE, "..", ".."))
TOOL = os.path.join(SOURCE, "tools", "jvmasm", "jvmasm.py")
sys.path.insert(0, os.path.dirname(TOOL))
import jvmasm  # noqa: E402


def assemble(text):
    asm = jvmasm.Assembler()
    asm.assemble(text.splitlines())
    return asm, asm.image()


def header(image, version=2):
    count = 9 if version == 2 else 8
    return struct.unpack("<%dI" % count, image[:4 * count])


class Layout(unittest.TestCase):
    def test_version2_header_and_sections(self):
        asm, image = assemble("""
            .stack 64
            .code
            main:  FRAME_ENTER 16
                   PUSH_CONST word2
                   READ_32
                   PUT_ARG 8
                   FRAME_LEAVE 16
            .data
            word1: .word 1, main
            word2: .word 0x12345678
            .lit
            text:  .string "hi\\n"
            .bss
            buf:   .space 10
        """)
        magic, count, code_start, code_len, data_start, data, lit, bss, jumps = header(image)
        self.assertEqual(magic, 0x12721445)
        self.assertEqual(count, 5)
        self.assertEqual(code_start, 36)
        self.assertEqual(code_len, 5 + 5 + 1 + 2 + 5)
        self.assertEqual(data_start, 36 + code_len)
        self.assertEqual((data, lit, bss, jumps), (12, 4, 10 + 64, 0))
        code = image[code_start:code_start + code_len]
        self.assertEqual(code[:5], bytes([3, 16, 0, 0, 0]))
        self.assertEqual(code[5:10], bytes([8]) + struct.pack("<I", 8))   # word2 is at 8
        self.assertEqual(code[11:13], bytes([33, 8]))
        self.assertEqual(image[data_start:data_start + 12], struct.pack("<III", 1, 0, 0x12345678))
        self.assertEqual(image[data_start + 12:data_start + 16], b"hi\n\0")
        self.assertEqual(len(image), data_start + 16)
        self.assertEqual(asm.label_value("text"), 12)   # literals follow the data
        self.assertEqual(asm.label_value("buf"), 16)    # bss follows the literals

    def test_version1_has_no_jump_table_word(self):
        _, image = assemble(".version 1\n.code\nPUSH_CONST 5\n")
        self.assertEqual(header(image, 1)[0], 0x12721444)
        self.assertEqual(header(image, 1)[2], 32)
        self.assertEqual(len(image), 32 + 5)

    def test_jump_tables_and_targets(self):
        asm, image = assemble("""
            .code
            a: NONE
            b: NONE
            c: NONE
            .data
            table: .jumptable c, a
            .jumptarget b
        """)
        h = header(image)
        self.assertEqual(h[8], 12)
        data_start = h[4]
        self.assertEqual(image[data_start:data_start + 8], struct.pack("<II", 2, 0))
        self.assertEqual(image[data_start + 8:], struct.pack("<III", 2, 0, 1))

    def test_values(self):
        asm, image = assemble("""
            .equ BASE 100
            .code
            PUSH_CONSTF 1.5
            PUSH_CONST 'A' + BASE * 2
            PUSH_CONST -1-3
            PUSH_CONST ~0 & 0xff
            PUSH_CONST (1 << 4) | 3
        """)
        code = image[36:]
        values = [struct.unpack("<I", code[i * 5 + 1:i * 5 + 5])[0] for i in range(5)]
        self.assertEqual(values, [struct.unpack("<I", struct.pack("<f", 1.5))[0], 265,
                                  0xfffffffc, 255, 19])

    def test_symbol_map(self):
        asm, _ = assemble("""
            .code
            start: NONE
            later: NONE
            .data
            d: .word 0
            .lit
            l: .byte 1
            .bss
            b: .space 4
        """)
        self.assertEqual(asm.symbol_map(),
                         "0 00000000 start\n0 00000001 later\n1 00000000 d\n2 00000004 l\n3 00000005 b\n")

    def test_overrides_for_broken_images(self):
        _, image = assemble(".code\nPUSH_CONST 1\n.header codeLength 0\n.header magic 7\n.truncate 20\n")
        self.assertEqual(len(image), 20)
        self.assertEqual(struct.unpack("<I", image[:4])[0], 7)
        self.assertEqual(struct.unpack("<I", image[12:16])[0], 0)


class Errors(unittest.TestCase):
    def check_error(self, text, fragment):
        with self.assertRaises(jvmasm.AsmError) as caught:
            assemble(text)
        self.assertIn(fragment, str(caught.exception))

    def test_reported_errors(self):
        self.check_error(".code\nJUMP_NOWHERE\n", "unknown statement")
        self.check_error(".code\nPUSH_CONST missing\n", "undefined name 'missing'")
        self.check_error(".code\nPUT_ARG 300\n", "operand out of range")
        self.check_error(".code\nPUSH_CONST\n", "takes an operand")
        self.check_error(".code\nDROP 4\n", "takes no operand")
        self.check_error(".code\n.word 5\n", "data statement in the code section")
        self.check_error(".data\nADD_I\n", "instruction outside the code section")
        self.check_error(".code\nx: NONE\nx: NONE\n", "defined twice")
        self.check_error(".bss\n.word 1\n", "initialised data in bss")
        self.check_error(".code\nNONE\n.data\nNONE\n", "line 4")


class CommandLine(unittest.TestCase):
    def test_same_source_same_bytes(self):
        source = os.path.join(HERE, "modules", "vmtest.jasm")
        with tempfile.TemporaryDirectory() as tmp:
            outputs = []
            for i in range(2):
                jvm = os.path.join(tmp, "m%d.jvm" % i)
                mapfile = os.path.join(tmp, "m%d.map" % i)
                subprocess.run([sys.executable, TOOL, source, "-o", jvm, "-m", mapfile], check=True)
                with open(jvm, "rb") as f, open(mapfile) as g:
                    outputs.append((f.read(), g.read()))
            self.assertEqual(outputs[0], outputs[1])
            image, symbols = outputs[0]
            self.assertEqual(header(image)[0], 0x12721445)
            self.assertEqual(header(image)[8], 14 * 4)   # the command table's targets
            self.assertTrue(symbols.startswith("0 00000000 vmMain\n"))

    def test_error_exit(self):
        with tempfile.TemporaryDirectory() as tmp:
            bad = os.path.join(tmp, "bad.jasm")
            with open(bad, "w") as f:
                f.write(".code\nNOPE\n")
            r = subprocess.run([sys.executable, TOOL, bad, "-o", os.path.join(tmp, "x.jvm")],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 1)
            self.assertIn("line 2: unknown statement 'NOPE'", r.stderr)
            self.assertFalse(os.path.exists(os.path.join(tmp, "x.jvm")))


if __name__ == "__main__":
    unittest.main()
