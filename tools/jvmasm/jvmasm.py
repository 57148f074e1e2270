#!/usr/bin/env python3
"""jvmasm: assembles bytecode modules (".jvm") and their symbol maps (".map").

Source syntax, one statement per line (';' or '//' start a comment):

    .version 1|2          image header version (default 2: carries a jump table)
    .stack BYTES          program stack appended to bss (default 131072)
    .equ NAME EXPR        a named constant
    .code                 following instructions go to the code
    .data | .lit | .bss   following data goes to that section
    name:                 a label: in code its instruction number, in a data
                          section its address in the data image
    OPCODE [EXPR]         an instruction (names of the instruction set without
                          the OP_ prefix, any case); branch operands name code
                          labels, PUT_ARG takes one byte, others four
    PUSH_CONSTF FLOAT     PUSH_CONST with the bit pattern of a float
    .word EXPR, ...       32-bit little-endian words (code labels give
                          instruction numbers)
    .half EXPR, ...       16-bit words
    .byte EXPR, ...       bytes
    .float F, ...         32-bit floats
    .string "TEXT"        the text and a terminating zero (\\n \\t \\0 \\\\ \\" escapes)
    .space BYTES          zero bytes
    .align N              zero bytes up to a multiple of N
    .jumptable L, ...     words holding the instruction numbers of code labels,
                          each also listed in the image's jump table
    .jumptarget L, ...    list instructions in the jump table only
    .rawcode B, ...       raw bytes in the code, not counted as instructions
    .header FIELD EXPR    override a header field after layout (magic,
                          instrCount, codeStart, codeLength, dataStart,
                          dataBytes, litBytes, bssBytes, jumpTableBytes);
                          for deliberately malformed test images
    .truncate BYTES       cut the written file to this length

Expressions: integers (decimal, 0x hex, 'c' characters), labels, .equ names,
+ - * / % << >> & | ^ ~ and parentheses.

Layout: header, code, data, literals, jump table.  The data image holds the
data at 0, the literals after it and the bss (with the stack) after them.
The map lists code labels as type 0 (value: instruction number) and data
labels as types 1 (data), 2 (literals) and 3 (bss), values in hexadecimal.
The same source always gives the same bytes.
"""

import argparse
import ast
import re
import struct
import sys

MAGIC_VER1 = 0x12721444
MAGIC_VER2 = 0x12721445

OPCODES = [
    ("NONE", 0), ("SKIP", 0), ("DEBUG_BREAK", 0), ("FRAME_ENTER", 4), ("FRAME_LEAVE", 4),
    ("CALL_TOP", 0), ("PUSH_SLOT", 0), ("DROP", 0), ("PUSH_CONST", 4), ("PUSH_LOCAL", 4),
    ("JUMP_TOP", 0), ("BR_EQ", 4), ("BR_NE", 4), ("BR_LT_I", 4), ("BR_LE_I", 4),
    ("BR_GT_I", 4), ("BR_GE_I", 4), ("BR_LT_U", 4), ("BR_LE_U", 4), ("BR_GT_U", 4),
    ("BR_GE_U", 4), ("BR_EQ_F", 4), ("BR_NE_F", 4), ("BR_LT_F", 4), ("BR_LE_F", 4),
    ("BR_GT_F", 4), ("BR_GE_F", 4), ("READ_U8", 0), ("READ_U16", 0), ("READ_32", 0),
    ("WRITE_8", 0), ("WRITE_16", 0), ("WRITE_32", 0), ("PUT_ARG", 1), ("BLOCK_COPY", 4),
    ("EXTEND_S8", 0), ("EXTEND_S16", 0), ("NEG_I", 0), ("ADD_I", 0), ("SUB_I", 0),
    ("DIV_I", 0), ("DIV_U", 0), ("MOD_I", 0), ("MOD_U", 0), ("MUL_I", 0), ("MUL_U", 0),
    ("AND", 0), ("OR", 0), ("XOR", 0), ("NOT", 0), ("SHL", 0), ("SHR_I", 0), ("SHR_U", 0),
    ("NEG_F", 0), ("ADD_F", 0), ("SUB_F", 0), ("DIV_F", 0), ("MUL_F", 0),
    ("INT_TO_FLOAT", 0), ("FLOAT_TO_INT", 0),
]
OPCODE_BY_NAME = {name: (number, size) for number, (name, size) in enumerate(OPCODES)}
assert len(OPCODES) == 60

HEADER_FIELDS = ["magic", "instrCount", "codeStart", "codeLength", "dataStart",
                 "dataBytes", "litBytes", "bssBytes", "jumpTableBytes"]
SECTIONS = ("data", "lit", "bss")
SECTION_MAP_TYPE = {"code": 0, "data": 1, "lit": 2, "bss": 3}


class AsmError(Exception):
    pass


def float_bits(value):
    return struct.unpack("<I", struct.pack("<f", float(value)))[0]


def parse_string(text):
    text = text.strip()
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise AsmError("expected a quoted string")
    out = bytearray()
    i = 1
    escapes = {"n": 10, "t": 9, "0": 0, "\\": 92, '"': 34, "r": 13}
    while i < len(text) - 1:
        c = text[i]
        if c == "\\":
            i += 1
            if text[i] not in escapes:
                raise AsmError("bad escape \\%s" % text[i])
            out.append(escapes[text[i]])
        else:
            out += c.encode("latin-1")
        i += 1
    return bytes(out)


def split_args(text):
    """Splits a comma-separated operand list, keeping quoted strings whole."""
    args, current, quoted = [], "", False
    for c in text:
        if c == '"':
            quoted = not quoted
        if c == "," and not quoted:
            args.append(current.strip())
            current = ""
        else:
            current += c
    if current.strip():
        args.append(current.strip())
    return args


def strip_comment(line):
    out, quoted = "", False
    i = 0
    while i < len(line):
        c = line[i]
        if c == '"':
            quoted = not quoted
        if not quoted and (c == ";" or line.startswith("//", i)):
            break
        out += c
        i += 1
    return out.strip()


class Assembler:
    def __init__(self):
        self.version = 2
        self.stack = 131072
        self.equ = {}
        self.labels = {}          # name -> (section, offset or instruction number)
        self.header_overrides = {}
        self.truncate = None

    # -- expressions ------------------------------------------------------
    def value(self, text, final):
        text = text.strip()
        text = re.sub(r"'(.)'", lambda m: str(ord(m.group(1))), text)
        try:
            tree = ast.parse(text, mode="eval")
        except SyntaxError:
            raise AsmError("bad expression '%s'" % text)
        return self.eval_node(tree.body, final)

    def eval_node(self, node, final):
        if isinstance(node, ast.Constant) and isinstance(node.value, int):
            return node.value
        if isinstance(node, ast.Name):
            name = node.id
            if name in self.equ:
                return self.equ[name]
            if name in self.labels:
                return self.label_value(name)
            if final:
                raise AsmError("undefined name '%s'" % name)
            return 0
        if isinstance(node, ast.UnaryOp):
            v = self.eval_node(node.operand, final)
            if isinstance(node.op, ast.USub):
                return -v
            if isinstance(node.op, ast.UAdd):
                return v
            if isinstance(node.op, ast.Invert):
                return ~v
        if isinstance(node, ast.BinOp):
            a = self.eval_node(node.left, final)
            b = self.eval_node(node.right, final)
            ops = {ast.Add: lambda: a + b, ast.Sub: lambda: a - b, ast.Mult: lambda: a * b,
                   ast.FloorDiv: lambda: a // b, ast.Div: lambda: int(a / b) if b else 0,
                   ast.Mod: lambda: a % b if b else 0, ast.LShift: lambda: a << b,
                   ast.RShift: lambda: a >> b, ast.BitAnd: lambda: a & b,
                   ast.BitOr: lambda: a | b, ast.BitXor: lambda: a ^ b}
            for kind, fn in ops.items():
                if isinstance(node.op, kind):
                    return fn()
        raise AsmError("unsupported expression")

    def label_value(self, name):
        section, offset = self.labels[name]
        if section == "code":
            return offset
        return self.section_base[section] + offset

    # -- passes -----------------------------------------------------------
    def assemble(self, lines):
        self.section_base = {"data": 0, "lit": 0, "bss": 0}
        self.run(lines, final=False)
        self.section_base = {"data": 0, "lit": len(self.sections["data"]),
                             "bss": len(self.sections["data"]) + len(self.sections["lit"])}
        first_sizes = {k: len(v) for k, v in self.sections.items()}
        self.run(lines, final=True)
        if {k: len(v) for k, v in self.sections.items()} != first_sizes:
            raise AsmError("section sizes depend on labels defined later")

    def run(self, lines, final):
        self.section = "code"
        self.code = bytearray()
        self.instr_count = 0
        self.sections = {"data": bytearray(), "lit": bytearray(), "bss": bytearray()}
        self.jump_targets = []
        for number, raw in enumerate(lines, 1):
            try:
                self.statement(strip_comment(raw), final)
            except AsmError as e:
                raise AsmError("line %d: %s" % (number, e))

    def emit_data(self, data):
        if self.section == "code":
            raise AsmError("data statement in the code section")
        if self.section == "bss" and any(data):
            raise AsmError("initialised data in bss")
        self.sections[self.section] += data

    def statement(self, line, final):
        if not line:
            return
        m = re.match(r"^([A-Za-z_.$][\w.$]*):\s*(.*)$", line)
        if m:
            name = m.group(1)
            where = self.instr_count if self.section == "code" else len(self.sections[self.section])
            if not final and name in self.labels:
                raise AsmError("label '%s' defined twice" % name)
            self.labels[name] = (self.section, where)
            line = m.group(2)
            if not line:
                return
        parts = line.split(None, 1)
        word = parts[0]
        rest = parts[1] if len(parts) > 1 else ""
        lower = word.lower()

        if lower == ".version":
            self.version = self.value(rest, True)
            if self.version not in (1, 2):
                raise AsmError("version must be 1 or 2")
        elif lower == ".stack":
            self.stack = self.value(rest, True)
        elif lower == ".equ":
            name, expr = rest.split(None, 1)
            self.equ[name] = self.value(expr, True)
        elif lower in (".code", ".data", ".lit", ".bss"):
            self.section = lower[1:]
        elif lower == ".word":
            for a in split_args(rest):
                self.emit_data(struct.pack("<I", self.value(a, final) & 0xffffffff))
        elif lower == ".half":
            for a in split_args(rest):
                self.emit_data(struct.pack("<H", self.value(a, final) & 0xffff))
        elif lower == ".byte":
            for a in split_args(rest):
                self.emit_data(bytes([self.value(a, final) & 0xff]))
        elif lower == ".float":
            for a in split_args(rest):
                self.emit_data(struct.pack("<I", float_bits(a)))
        elif lower == ".string":
            self.emit_data(parse_string(rest) + b"\0")
        elif lower == ".space":
            self.emit_data(bytes(self.value(rest, True)))
        elif lower == ".align":
            n = self.value(rest, True)
            here = len(self.sections[self.section]) if self.section != "code" else 0
            if self.section != "code" and n > 0 and here % n:
                self.emit_data(bytes(n - here % n))
        elif lower == ".jumptable":
            for a in split_args(rest):
                target = self.value(a, final)
                self.emit_data(struct.pack("<I", target & 0xffffffff))
                self.jump_targets.append(target)
        elif lower == ".jumptarget":
            for a in split_args(rest):
                self.jump_targets.append(self.value(a, final))
        elif lower == ".rawcode":
            for a in split_args(rest):
                self.code.append(self.value(a, final) & 0xff)
        elif lower == ".header":
            field, expr = rest.split(None, 1)
            if field not in HEADER_FIELDS:
                raise AsmError("unknown header field '%s'" % field)
            self.header_overrides[field] = self.value(expr, final)
        elif lower == ".truncate":
            self.truncate = self.value(rest, True)
        elif word.upper() == "PUSH_CONSTF":
            self.instruction("PUSH_CONST", str(float_bits(rest)), final)
        elif word.upper() in OPCODE_BY_NAME:
            self.instruction(word.upper(), rest, final)
        else:
            raise AsmError("unknown statement '%s'" % word)

    def instruction(self, name, operand, final):
        if self.section != "code":
            raise AsmError("instruction outside the code section")
        number, size = OPCODE_BY_NAME[name]
        self.code.append(number)
        if size:
            if not operand:
                raise AsmError("%s takes an operand" % name)
            v = self.value(operand, final)
            if size == 4:
                self.code += struct.pack("<I", v & 0xffffffff)
            else:
                if final and not 0 <= v <= 255:
                    raise AsmError("%s operand out of range" % name)
                self.code.append(v & 0xff)
        elif operand:
            raise AsmError("%s takes no operand" % name)
        self.instr_count += 1

    # -- output -----------------------------------------------------------
    def image(self):
        header_bytes = 36 if self.version == 2 else 32
        data, lit = bytes(self.sections["data"]), bytes(self.sections["lit"])
        table = b"".join(struct.pack("<I", t & 0xffffffff) for t in self.jump_targets)
        fields = {
            "magic": MAGIC_VER2 if self.version == 2 else MAGIC_VER1,
            "instrCount": self.instr_count,
            "codeStart": header_bytes,
            "codeLength": len(self.code),
            "dataStart": header_bytes + len(self.code),
            "dataBytes": len(data),
            "litBytes": len(lit),
            "bssBytes": len(self.sections["bss"]) + self.stack,
            "jumpTableBytes": len(table),
        }
        fields.update(self.header_overrides)
        names = HEADER_FIELDS if self.version == 2 else HEADER_FIELDS[:-1]
        header = b"".join(struct.pack("<I", fields[n] & 0xffffffff) for n in names)
        body = bytes(self.code) + data + lit + (table if self.version == 2 else b"")
        out = header + body
        if self.truncate is not None:
            out = out[:self.truncate]
        return out

    def symbol_map(self):
        lines = []
        for name, (section, offset) in sorted(self.labels.items(),
                                              key=lambda kv: (SECTION_MAP_TYPE[kv[1][0]],
                                                              self.label_value(kv[0]), kv[0])):
            lines.append("%x %08x %s\n" % (SECTION_MAP_TYPE[section], self.label_value(name), name))
        return "".join(lines)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("-o", "--output", required=True, help="the .jvm image to write")
    parser.add_argument("-m", "--map", help="the .map symbol file to write")
    args = parser.parse_args(argv)
    with open(args.source, encoding="utf-8") as f:
        lines = f.read().splitlines()
    asm = Assembler()
    try:
        asm.assemble(lines)
        image = asm.image()
    except AsmError as e:
        sys.stderr.write("%s: %s\n" % (args.source, e))
        return 1
    with open(args.output, "wb") as f:
        f.write(image)
    if args.map:
        with open(args.map, "w", encoding="ascii", newline="\n") as f:
            f.write(asm.symbol_map())
    return 0


if __name__ == "__main__":
    sys.exit(main())
