#!/usr/bin/env python3
"""jbcc: compiles the game module's C subset into a bytecode module.

The sample game module is written once, in a small subset of C that g++
also accepts as C++; g++ builds the native library from the same sources
and this compiler builds the bytecode image, so the two cannot drift apart.

    jbcc.py [-I DIR]... [-D NAME[=VALUE]]... --entry G_Main \\
            -o out.jvm [-m out.map] [-S out.jasm] source.cpp...

All sources form one program (file-local `static` names stay apart).  The
entry function is placed at instruction 0: the host's entry frame passes
the command and nine arguments exactly where a caller passes a function's
first ten parameters.  The output goes through tools/jvmasm.

The subset
  types       void, char (signed), signed/unsigned char, short, unsigned
              short, int, unsigned, long (= int), float, pointers, arrays,
              structs (a struct's tag is a type name, as in C++), enums
              (int), typedef.  No double, no function pointers, no unions,
              no bit fields.  Pointers and ints are 32 bits, as on i686.
  literals    integers (decimal, hex, octal, character constants); floats
              only with the 'f' suffix, so that g++ computes in single
              precision exactly as the bytecode does; strings.
  statements  blocks, if/else, while, do/while, for (with a declaration),
              switch/case/default, break, continue, return, expressions,
              local declarations with initialisers.
  expressions every C operator but the function-pointer forms; casts;
              sizeof; offsetof(type, member); static_assert at file scope.
  builtins    jb_syscall(NUMBER, args...) makes a system call (the number a
              constant; floats go as jb_fbits(f)); jb_fbits(float) -> int
              and jb_bitsf(int) -> float reinterpret bit patterns.
  preprocessor  #include "..." (and <...>, ignored), #pragma once,
              object-like #define and #undef, #ifdef/#ifndef/#if/#elif/
              #else/#endif, #error.  JB_BYTECODE is defined.
  not checked the order in which arguments are evaluated (g++ may differ):
              the sources must not depend on it.

Code model: the machine of the bytecode host.  A frame is
[ps+0] return position (written by the calls this function makes), [ps+4]
system-call number, [ps+8 ..] outgoing arguments, then locals and
temporaries; parameter i lives at ps + frame + 8 + 4 i.  Every function
leaves exactly one value on the op stack (0 for void), every statement
leaves the op stack as it found it.  Arguments are evaluated onto the op
stack first and stored afterwards, so calls nested in arguments cannot
overwrite stored ones.
"""

import argparse
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "jvmasm"))
import jvmasm  # noqa: E402


class CompileError(Exception):
    pass


def fail(where, message):
    if where is not None:
        raise CompileError("%s:%d: error: %s" % (where[0], where[1], message))
    raise CompileError("error: " + message)


def float_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def bits_float(bits):
    return struct.unpack("<f", struct.pack("<I", bits & 0xffffffff))[0]


def s32(v):
    v &= 0xffffffff
    return v - 0x100000000 if v & 0x80000000 else v


# ---------------------------------------------------------------------------
# Tokens and the preprocessor

class Token:
    __slots__ = ("kind", "text", "where")

    def __init__(self, kind, text, where):
        self.kind = kind
        self.text = text
        self.where = where

    def __repr__(self):
        return "Token(%s %r)" % (self.kind, self.text)


TOKEN_RE = re.compile(r"""
   (?P<ws>[ \t\r\f\v]+)
  |(?P<float>(?:\d+\.\d*|\.\d+)(?:[eE][+-]?\d+)?[fFlL]?|\d+[eE][+-]?\d+[fFlL]?)
  |(?P<int>0[xX][0-9a-fA-F]+[uUlL]*|\d+[uUlL]*)
  |(?P<id>[A-Za-z_]\w*)
  |(?P<char>'(?:\\.|[^\\'])+')
  |(?P<str>"(?:\\.|[^\\"])*")
  |(?P<op>\.\.\.|>>=|<<=|->|\+\+|--|<<|>>|<=|>=|==|!=|&&|\|\||\+=|-=|\*=|/=|%=|&=|\|=|\^=|::|
          [-+*/%&|^~!<>=?:;,.(){}\[\]\#])
""", re.X)


def strip_comments(text, path):
    """Replaces comments by blanks, keeping line breaks (and literals)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                if text[j] == "\\":
                    j += 1
                if j < n and text[j] == "\n":
                    fail((path, text.count("\n", 0, i) + 1), "unterminated literal")
                j += 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            if j < 0:
                j = n
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            if j < 0:
                fail((path, text.count("\n", 0, i) + 1), "unterminated comment")
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j + 2]))
            i = j + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def tokenize_line(line, where):
    tokens = []
    pos = 0
    while pos < len(line):
        m = TOKEN_RE.match(line, pos)
        if not m:
            fail(where, "unexpected character %r" % line[pos])
        pos = m.end()
        kind = m.lastgroup
        if kind == "ws":
            continue
        tokens.append(Token(kind, m.group(kind), where))
    return tokens


class Preprocessor:
    def __init__(self, include_dirs, defines):
        self.include_dirs = include_dirs
        self.macros = {}
        for name, value in defines.items():
            self.macros[name] = tokenize_line(value, ("<command line>", 0))
        self.once = set()
        self.tokens = []

    def find_include(self, name, current, where):
        for d in [os.path.dirname(current)] + self.include_dirs:
            p = os.path.join(d, name)
            if os.path.isfile(p):
                return os.path.normpath(p)
        fail(where, "cannot find include file \"%s\"" % name)

    def expand(self, tokens, hiding=frozenset()):
        out = []
        for t in tokens:
            if t.kind == "id" and t.text in self.macros and t.text not in hiding:
                body = [Token(b.kind, b.text, t.where) for b in self.macros[t.text]]
                out.extend(self.expand(body, hiding | {t.text}))
            else:
                out.append(t)
        return out

    def eval_if(self, tokens, where):
        # defined(X) / defined X first, then macros, then unknown names are 0.
        resolved = []
        i = 0
        while i < len(tokens):
            t = tokens[i]
            if t.kind == "id" and t.text == "defined":
                if i + 1 < len(tokens) and tokens[i + 1].text == "(":
                    name = tokens[i + 2].text
                    i += 4
                else:
                    name = tokens[i + 1].text
                    i += 2
                resolved.append(Token("int", "1" if name in self.macros else "0", where))
                continue
            resolved.append(t)
            i += 1
        expr = []
        for t in self.expand(resolved):
            if t.kind == "id":
                expr.append("0")
            elif t.kind == "int":
                expr.append(str(int(t.text.rstrip("uUlL"), 0) if not t.text.startswith("0") or
                                t.text.startswith("0x") or t.text == "0" else int(t.text.rstrip("uUlL"), 8)))
            elif t.text == "&&":
                expr.append(" and ")
            elif t.text == "||":
                expr.append(" or ")
            elif t.text == "!":
                expr.append(" not ")
            elif t.text in ("(", ")", "==", "!=", "<", ">", "<=", ">=", "+", "-", "*"):
                expr.append(t.text)
            else:
                fail(where, "unsupported #if expression")
        try:
            return bool(eval("".join(expr) or "0", {"__builtins__": {}}))
        except Exception:
            fail(where, "bad #if expression")

    def process_file(self, path, where=None):
        path = os.path.normpath(path)
        if path in self.once:
            return
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError:
            fail(where, "cannot read %s" % path)
        text = strip_comments(text, path).replace("\\\n", "")
        # conds: stack of [active, taken, parent_active]
        conds = []
        active = True
        for number, line in enumerate(text.split("\n"), 1):
            here = (path, number)
            stripped = line.strip()
            if stripped.startswith("#"):
                directive = tokenize_line(stripped[1:], here)
                if not directive:
                    continue
                word = directive[0].text
                args = directive[1:]
                if word in ("ifdef", "ifndef"):
                    if not args:
                        fail(here, "#%s needs a name" % word)
                    value = (args[0].text in self.macros) == (word == "ifdef")
                    conds.append([active and value, value, active])
                    active = active and value
                elif word == "if":
                    value = active and self.eval_if(args, here)
                    conds.append([value, value, active])
                    active = value
                elif word == "elif":
                    if not conds:
                        fail(here, "#elif without #if")
                    c = conds[-1]
                    value = c[2] and not c[1] and self.eval_if(args, here)
                    c[0] = value
                    c[1] = c[1] or value
                    active = value
                elif word == "else":
                    if not conds:
                        fail(here, "#else without #if")
                    c = conds[-1]
                    c[0] = c[2] and not c[1]
                    c[1] = True
                    active = c[0]
                elif word == "endif":
                    if not conds:
                        fail(here, "#endif without #if")
                    conds.pop()
                    active = conds[-1][0] if conds else True
                elif not active:
                    continue
                elif word == "include":
                    if args and args[0].kind == "str":
                        self.process_file(self.find_include(args[0].text[1:-1], path, here), here)
                    elif args and args[0].text == "<":
                        pass   # system headers: the subset needs none of them
                    else:
                        fail(here, "bad #include")
                elif word == "pragma":
                    if args and args[0].text == "once":
                        self.once.add(path)
                elif word == "define":
                    if not args or args[0].kind != "id":
                        fail(here, "bad #define")
                    name = args[0].text
                    rest = stripped[1:].split(None, 1)[1][len(name):]
                    if rest.startswith("("):
                        fail(here, "function-like macros are not supported (%s)" % name)
                    self.macros[name] = args[1:]
                elif word == "undef":
                    if args:
                        self.macros.pop(args[0].text, None)
                elif word == "error":
                    fail(here, "#error " + stripped[len("#error"):].strip())
                else:
                    fail(here, "unknown directive #%s" % word)
                continue
            if active and stripped:
                self.tokens.extend(self.expand(tokenize_line(line, here)))
        if conds:
            fail((path, number), "unterminated #if")


# ---------------------------------------------------------------------------
# Types

class CType:
    """kind: void, int, float, ptr, array, struct, func."""

    def __init__(self, kind, size=0, signed=True, target=None, count=None, name=None):
        self.kind = kind
        self.size = size
        self.signed = signed
        self.target = target        # ptr / array element / func result
        self.count = count          # array length (None while unknown)
        self.name = name
        self.members = []           # struct: (name, type, offset)
        self.complete = kind != "struct"
        self.align_ = 4
        self.params = []            # func: types
        self.variadic = False

    def sizeof(self, where=None):
        if self.kind == "array":
            if self.count is None:
                fail(where, "size of an array of unknown length")
            return self.count * self.target.sizeof(where)
        if self.kind == "struct":
            if not self.complete:
                fail(where, "struct %s is incomplete" % self.name)
            return self.size
        if self.kind == "void":
            return 1
        if self.kind == "func":
            fail(where, "size of a function")
        return self.size

    def align(self):
        if self.kind == "array":
            return self.target.align()
        if self.kind == "struct":
            return self.align_
        return max(1, min(self.size, 4))

    def is_int(self):
        return self.kind == "int"

    def is_arith(self):
        return self.kind in ("int", "float")

    def is_scalar(self):
        return self.kind in ("int", "float", "ptr")

    def member(self, name):
        for m in self.members:
            if m[0] == name:
                return m
        return None

    def __repr__(self):
        if self.kind == "int":
            return "%s%d" % ("i" if self.signed else "u", self.size * 8)
        if self.kind == "ptr":
            return "%r*" % (self.target,)
        if self.kind == "array":
            return "%r[%s]" % (self.target, self.count)
        if self.kind == "struct":
            return "struct " + self.name
        return self.kind


VOID = CType("void")
CHAR = CType("int", 1, True)
UCHAR = CType("int", 1, False)
SHORT = CType("int", 2, True)
USHORT = CType("int", 2, False)
INT = CType("int", 4, True)
UINT = CType("int", 4, False)
FLOAT = CType("float", 4)


def ptr_to(t):
    return CType("ptr", 4, False, target=t)


def same_type(a, b):
    if a is b:
        return True
    if a.kind != b.kind:
        return False
    if a.kind == "int":
        return a.size == b.size and a.signed == b.signed
    if a.kind in ("ptr", "array"):
        return same_type(a.target, b.target) and (a.kind == "ptr" or a.count == b.count)
    if a.kind == "struct":
        return a is b or (a.name == b.name and a.name != "<anonymous>")
    return True


# ---------------------------------------------------------------------------
# Expression nodes

class Node:
    def __init__(self, kind, type_, where, **fields):
        self.kind = kind
        self.type = type_
        self.where = where
        self.__dict__.update(fields)


def is_lvalue(n):
    return n.kind in ("local", "global", "deref", "str")


def has_effects(n):
    """True when evaluating n may change state (or call out)."""
    if n.kind in ("call", "syscall", "assign", "incdec"):
        return True
    for key in ("a", "b", "c", "e", "addr"):
        sub = n.__dict__.get(key)
        if isinstance(sub, Node) and has_effects(sub):
            return True
    if n.kind == "call":
        return True
    return False


class Symbol:
    def __init__(self, name, kind, ctype, where, **fields):
        self.name = name
        self.kind = kind     # local, param, global, func, const, typedef
        self.type = ctype
        self.where = where
        self.__dict__.update(fields)


# ---------------------------------------------------------------------------
# Parser: builds typed expression nodes and statement trees; each function is
# handed to the code generator as soon as its body is complete.

TYPE_WORDS = {"void", "char", "short", "int", "long", "float", "double", "signed", "unsigned",
              "struct", "enum", "const", "volatile", "static", "extern", "inline", "typedef",
              "register", "union", "bool", "_Bool"}

PYTHON_WORDS = {"False", "None", "True", "and", "as", "assert", "async", "await", "class", "def",
                "del", "elif", "except", "finally", "from", "global", "import", "in", "is",
                "lambda", "nonlocal", "not", "or", "pass", "raise", "try", "with", "yield",
                "if", "else", "for", "while", "break", "continue", "return"}


class Program:
    """Everything the parser collects: globals, strings, functions."""

    def __init__(self):
        self.globals = {}          # name -> Symbol (global scope: vars, funcs, consts, typedefs)
        self.structs = {}
        self.strings = {}          # bytes -> label
        self.data = []             # (symbol, initialiser bytes, relocations) in order
        self.functions = []        # (symbol, code lines)
        self.labels_used = set()
        self.file_statics = {}     # (file, name) -> Symbol

    def string_label(self, data):
        if data not in self.strings:
            self.strings[data] = "__S%d" % len(self.strings)
        return self.strings[data]

    def unique_label(self, name):
        label = name + "_" if name in PYTHON_WORDS else name
        base, n = label, 2
        while label in self.labels_used:
            label = "%s__%d" % (base, n)
            n += 1
        self.labels_used.add(label)
        return label


class Parser:
    def __init__(self, program, tokens, entry):
        self.prog = program
        self.toks = tokens
        self.pos = 0
        self.scopes = []           # local scopes (dicts)
        self.func = None           # current function record
        self.entry = entry
        self.file = None           # the translation unit (statics are per unit)
        self.unit_syms = {}        # types and constants: per unit, as in C
        self.unit_structs = {}

    # -- token helpers -----------------------------------------------------
    def peek(self, k=0):
        i = self.pos + k
        return self.toks[i] if i < len(self.toks) else Token("eof", "", self.last_where())

    def last_where(self):
        return self.toks[-1].where if self.toks else ("<input>", 0)

    def next(self):
        t = self.peek()
        self.pos += 1
        return t

    def at(self, text):
        t = self.peek()
        return t.text == text and t.kind in ("op", "id")

    def accept(self, text):
        if self.at(text):
            self.pos += 1
            return True
        return False

    def expect(self, text):
        t = self.next()
        if t.text != text:
            fail(t.where, "expected '%s' before '%s'" % (text, t.text or "end of input"))
        return t

    def expect_id(self):
        t = self.next()
        if t.kind != "id":
            fail(t.where, "expected a name before '%s'" % t.text)
        return t

    # -- symbols -----------------------------------------------------------
    def lookup(self, name):
        for scope in reversed(self.scopes):
            if name in scope:
                return scope[name]
        if self.file and (self.file, name) in self.prog.file_statics:
            return self.prog.file_statics[(self.file, name)]
        if name in self.unit_syms:
            return self.unit_syms[name]
        return self.prog.globals.get(name)

    def is_type_start(self, t=None):
        t = t or self.peek()
        if t.kind != "id":
            return False
        if t.text in TYPE_WORDS:
            return True
        s = self.lookup(t.text)
        return s is not None and s.kind == "typedef"

    # -- constant expressions ----------------------------------------------
    def const_int(self, node):
        if node.kind == "const":
            return node.value
        fail(node.where, "expected a constant integer expression")

    # -- declarations ------------------------------------------------------
    def parse_specifiers(self):
        """Returns (base type, storage, is_typedef)."""
        where = self.peek().where
        storage = None
        is_typedef = False
        signed = None
        size_words = []
        base = None
        seen_any = False
        while True:
            t = self.peek()
            if t.kind != "id":
                break
            w = t.text
            if w in ("const", "volatile", "inline", "register"):
                self.next()
            elif w in ("static", "extern"):
                self.next()
                storage = w
                if w == "extern" and self.peek().kind == "str":
                    fail(t.where, "extern \"C\" belongs in the native sources")
            elif w == "typedef":
                self.next()
                is_typedef = True
            elif w in ("signed", "unsigned"):
                self.next()
                signed = w == "signed"
            elif w in ("char", "short", "int", "long"):
                self.next()
                size_words.append(w)
            elif w == "float":
                self.next()
                base = FLOAT
            elif w == "double":
                fail(t.where, "double is not supported: the module computes in float")
            elif w in ("union", "bool", "_Bool"):
                fail(t.where, "%s is not supported" % w)
            elif w == "void":
                self.next()
                base = VOID
            elif w == "struct":
                self.next()
                base = self.parse_struct()
            elif w == "enum":
                self.next()
                self.parse_enum()
                base = INT
            elif base is None and not size_words and signed is None and \
                    self.lookup(w) is not None and self.lookup(w).kind == "typedef":
                self.next()
                base = self.lookup(w).type
            else:
                break
            seen_any = True
        if not seen_any:
            fail(where, "expected a type before '%s'" % self.peek().text)
        if size_words or signed is not None:
            if base is not None:
                fail(where, "conflicting type words")
            if "char" in size_words:
                base = CHAR if signed is None or signed else UCHAR
                if signed is True:
                    base = CHAR
            elif "short" in size_words:
                base = SHORT if signed is not False else USHORT
            else:
                base = INT if signed is not False else UINT
        if base is None:
            fail(where, "expected a type")
        return base, storage, is_typedef

    def parse_struct(self):
        where = self.peek().where
        name = None
        if self.peek().kind == "id":
            name = self.next().text
        st = None
        if name is not None:
            st = self.unit_structs.get(name)
        if st is None:
            st = CType("struct", name=name or "<anonymous>")
            if name is not None:
                self.unit_structs[name] = st
                # the tag is a type name (C++)
                if name not in self.unit_syms:
                    self.unit_syms[name] = Symbol(name, "typedef", st, where)
        if self.accept("{"):
            if st.complete:
                fail(where, "struct %s defined twice" % st.name)
            offset = 0
            align = 1
            while not self.accept("}"):
                base, storage, is_typedef = self.parse_specifiers()
                while True:
                    mname, mtype, mwhere = self.parse_declarator(base)
                    if mname is None:
                        fail(mwhere, "member without a name")
                    if mtype.kind == "func":
                        fail(mwhere, "member functions are not supported")
                    a = mtype.align()
                    offset = (offset + a - 1) // a * a
                    if st.member(mname):
                        fail(mwhere, "duplicate member %s" % mname)
                    st.members.append((mname, mtype, offset))
                    offset += mtype.sizeof(mwhere)
                    align = max(align, a)
                    if not self.accept(","):
                        break
                self.expect(";")
            st.size = (offset + align - 1) // align * align
            st.align_ = align
            st.complete = True
        return st

    def parse_enum(self):
        if self.peek().kind == "id":
            name = self.next().text
            if name not in self.unit_syms:
                self.unit_syms[name] = Symbol(name, "typedef", INT, self.peek().where)
        if not self.accept("{"):
            return
        value = 0
        while not self.accept("}"):
            t = self.expect_id()
            if self.accept("="):
                value = self.const_int(self.parse_assign())
            sym = Symbol(t.text, "const", INT, t.where, value=s32(value))
            self.declare(sym)
            value += 1
            if not self.accept(","):
                self.expect("}")
                break

    def declare(self, sym, static=False):
        if self.scopes:
            scope = self.scopes[-1]
            if sym.name in scope:
                fail(sym.where, "%s declared twice in one scope" % sym.name)
            scope[sym.name] = sym
            return sym
        table = self.prog.globals
        key = sym.name
        if sym.kind in ("typedef", "const"):
            table = self.unit_syms
        elif static:
            table = self.prog.file_statics
            key = (self.file, sym.name)
        old = table.get(key)
        if old is not None:
            if old.kind == sym.kind and old.kind in ("func", "global") and same_type_loose(old.type, sym.type):
                return old
            if old.kind == "typedef" and sym.kind == "typedef" and old.type is sym.type:
                return old
            fail(sym.where, "%s redeclared (first at %s:%d)" % (sym.name, old.where[0], old.where[1]))
        table[key] = sym
        return sym

    def parse_declarator(self, base):
        """Returns (name or None, type, where)."""
        where = self.peek().where
        t = base
        while self.accept("*"):
            while self.at("const") or self.at("volatile"):
                self.next()
            t = ptr_to(t)
        name = None
        if self.at("("):
            fail(self.peek().where, "function pointers and parenthesised declarators are not supported")
        if self.peek().kind == "id" and self.peek().text not in TYPE_WORDS:
            tok = self.next()
            name, where = tok.text, tok.where
        # suffixes, applied innermost first: int a[2][3] is an array of 2 arrays of 3
        dims = []
        func = None
        while True:
            if self.accept("["):
                if self.accept("]"):
                    dims.append(None)
                else:
                    n = self.const_int(self.parse_expr())
                    if n <= 0:
                        fail(where, "array size must be positive")
                    dims.append(n)
                    self.expect("]")
            elif self.at("(") and func is None and not dims:
                self.next()
                func = self.parse_params()
            else:
                break
        for n in reversed(dims):
            t = CType("array", 0, target=t, count=n)
        if func is not None:
            ft = CType("func", target=t)
            ft.params, ft.param_names, ft.variadic = func
            if t.kind in ("array", "func"):
                fail(where, "a function cannot return an array")
            if t.kind == "struct":
                fail(where, "functions returning structs are not supported")
            t = ft
        return name, t, where

    def parse_params(self):
        params, names = [], []
        variadic = False
        if self.accept(")"):
            return params, names, variadic
        if self.at("void") and self.peek(1).text == ")":
            self.next()
            self.next()
            return params, names, variadic
        while True:
            if self.accept("..."):
                fail(self.peek().where, "variadic functions are not supported")
            base, storage, is_typedef = self.parse_specifiers()
            name, t, where = self.parse_declarator(base)
            if t.kind == "array":
                t = ptr_to(t.target)
            if t.kind == "struct":
                fail(where, "struct parameters by value are not supported")
            if t.kind == "func":
                fail(where, "function parameters are not supported")
            params.append(t)
            names.append((name, where))
            if not self.accept(","):
                break
        self.expect(")")
        return params, names, variadic

    def parse_top(self, unit):
        self.file = unit
        self.parse_units()

    def parse_units(self):
        while self.peek().kind != "eof":
            if self.accept(";"):
                continue
            if self.at("static_assert") or self.at("_Static_assert"):
                self.parse_static_assert()
                continue
            self.parse_declaration(top=True)

    def parse_static_assert(self):
        t = self.next()
        self.expect("(")
        cond = self.parse_assign()
        message = "static assertion failed"
        if self.accept(","):
            s = self.next()
            if s.kind != "str":
                fail(s.where, "static_assert needs a string")
            message = s.text
        self.expect(")")
        self.expect(";")
        if not self.const_int(cond):
            fail(t.where, "static_assert failed: %s" % message)

    def parse_declaration(self, top):
        base, storage, is_typedef = self.parse_specifiers()
        if self.accept(";"):
            return []
        decls = []
        while True:
            name, t, where = self.parse_declarator(base)
            if name is None:
                fail(where, "declaration without a name")
            if is_typedef:
                self.declare(Symbol(name, "typedef", t, where))
            elif t.kind == "func":
                if not top:
                    fail(where, "local function declarations are not supported")
                sym = self.declare(Symbol(name, "func", t, where, defined=False, label=None,
                                          static=storage == "static"), static=storage == "static")
                if sym.label is None:
                    sym.label = self.prog.unique_label(name)
                if self.at("{"):
                    if sym.defined:
                        fail(where, "%s defined twice" % name)
                    sym.defined = True
                    sym.type = t
                    self.parse_function(sym, t)
                    return []
            elif top:
                decls.append(self.parse_global(name, t, where, storage))
            else:
                decls.append(self.parse_local(name, t, where, storage))
            if not self.accept(","):
                break
        self.expect(";")
        return decls

    # -- globals -----------------------------------------------------------
    def parse_global(self, name, t, where, storage):
        static = storage == "static"
        sym = self.declare(Symbol(name, "global", t, where, defined=False, label=None), static=static)
        if sym.label is None:
            sym.label = self.prog.unique_label(name)
        if t.kind == "array" and sym.type.kind == "array" and sym.type.count is None:
            sym.type = t
        if storage == "extern" and not self.at("="):
            return sym
        init = None
        if self.accept("="):
            init = self.parse_initializer()
        if sym.defined:
            fail(where, "%s defined twice" % name)
        sym.defined = True
        if t.kind == "array" and t.count is None:
            if init is None:
                fail(where, "array %s has no length" % name)
            t = CType("array", target=t.target, count=self.init_count(t, init))
            sym.type = t
        t.sizeof(where)
        data = bytearray(t.sizeof(where))
        relocs = {}
        if init is not None:
            self.fill_static(data, relocs, 0, t, init, where)
        self.prog.data.append((sym, bytes(data), relocs, init is not None))
        return sym

    def parse_initializer(self):
        if self.accept("{"):
            items = []
            while not self.accept("}"):
                items.append(self.parse_initializer())
                if not self.accept(","):
                    self.expect("}")
                    break
            return ("list", items)
        return ("expr", self.parse_assign())

    def init_count(self, t, init):
        if init[0] == "expr" and init[1].kind == "str" and t.target.kind == "int" and t.target.size == 1:
            return len(init[1].data) + 1
        if init[0] != "list":
            fail(None, "array initialiser must be a list")
        return len(init[1])

    def fill_static(self, data, relocs, offset, t, init, where):
        if t.kind == "array":
            if init[0] == "expr" and init[1].kind == "str" and t.target.kind == "int" and t.target.size == 1:
                s = init[1].data
                if len(s) > t.count:
                    fail(where, "string longer than its array")
                data[offset:offset + len(s)] = s
                return
            if init[0] != "list":
                fail(where, "array initialiser must be a list")
            if len(init[1]) > t.count:
                fail(where, "too many initialisers")
            esize = t.target.sizeof(where)
            for i, item in enumerate(init[1]):
                self.fill_static(data, relocs, offset + i * esize, t.target, item, where)
            return
        if t.kind == "struct":
            if init[0] != "list":
                fail(where, "struct initialiser must be a list")
            if len(init[1]) > len(t.members):
                fail(where, "too many initialisers")
            for (mname, mtype, moff), item in zip(t.members, init[1]):
                self.fill_static(data, relocs, offset + moff, mtype, item, where)
            return
        if init[0] == "list":
            if len(init[1]) != 1:
                fail(where, "scalar initialiser in braces must hold one value")
            init = init[1][0]
        e = self.convert(self.rvalue(init[1]), t)
        if e.kind == "const":
            v = e.value & ((1 << (8 * t.size)) - 1)
            data[offset:offset + t.size] = v.to_bytes(t.size, "little")
        elif e.kind == "fconst":
            data[offset:offset + 4] = (e.value & 0xffffffff).to_bytes(4, "little")
        else:
            label, addend = self.static_address(e)
            if t.size != 4:
                fail(where, "address in a field narrower than a pointer")
            relocs[offset] = (label, addend)

    def static_address(self, e):
        """The (label, addend) of an address constant."""
        if e.kind == "cast":
            return self.static_address(e.e)
        if e.kind == "addr":
            inner = e.e
            if inner.kind == "global":
                return inner.sym.label, 0
            if inner.kind == "str":
                return self.prog.string_label(inner.data), 0
            if inner.kind == "deref":
                return self.static_address(inner.addr)
        if e.kind == "binop" and e.op in ("+", "-") and e.b.kind == "const":
            label, addend = self.static_address(e.a)
            return label, addend + (e.b.value if e.op == "+" else -e.b.value)
        fail(e.where, "initialiser is not a constant")

    # -- locals ------------------------------------------------------------
    def parse_local(self, name, t, where, storage):
        if storage == "static":
            fail(where, "static locals are not supported; use a file-scope static")
        if storage == "extern":
            fail(where, "local extern declarations are not supported")
        init = None
        if self.accept("="):
            init = self.parse_initializer()
        if t.kind == "array" and t.count is None:
            if init is None:
                fail(where, "array %s has no length" % name)
            t = CType("array", target=t.target, count=self.init_count(t, init))
        size = t.sizeof(where)
        sym = Symbol(name, "local", t, where, offset=self.func.alloc(size, t.align()))
        self.declare(sym)
        stores = []
        if init is not None:
            var = Node("local", t, where, sym=sym)
            if init[0] == "expr" and t.kind != "array":
                stores.append(self.make_assign(var, init[1], where))
            else:
                # an aggregate: zero it word by word, then store the listed values
                for off in range(0, size - size % 4, 4):
                    stores.append(self.zero_store(sym, off, INT, where))
                for off in range(size - size % 4, size):
                    stores.append(self.zero_store(sym, off, UCHAR, where))
                self.local_init(var, t, init, stores, where)
        return ("decl", stores)

    def zero_store(self, sym, off, t, where):
        addr = self.add_offset(Node("addr", ptr_to(sym.type), where, e=Node("local", sym.type, where, sym=sym)),
                               off, ptr_to(t))
        target = Node("deref", t, where, addr=addr)
        return Node("assign", t, where, target=target, value=Node("const", t, where, value=0), compound=False)

    def local_init(self, lv, t, init, stores, where):
        if t.kind == "array":
            if init[0] == "expr" and init[1].kind == "str" and t.target.kind == "int" and t.target.size == 1:
                data = init[1].data
                if len(data) > t.count:
                    fail(where, "string longer than its array")
                for i, b in enumerate(data):
                    stores.append(self.make_assign(self.index(lv, Node("const", INT, where, value=i), where),
                                                   Node("const", INT, where, value=b), where))
                return
            if init[0] != "list" or len(init[1]) > t.count:
                fail(where, "bad array initialiser")
            for i, item in enumerate(init[1]):
                self.local_init(self.index(lv, Node("const", INT, where, value=i), where), t.target, item,
                                stores, where)
            return
        if t.kind == "struct":
            if init[0] != "list" or len(init[1]) > len(t.members):
                fail(where, "bad struct initialiser")
            for (mname, mtype, moff), item in zip(t.members, init[1]):
                self.local_init(self.member(lv, mname, where), mtype, item, stores, where)
            return
        if init[0] == "list":
            if len(init[1]) != 1:
                fail(where, "scalar initialiser in braces must hold one value")
            init = init[1][0]
        stores.append(self.make_assign(lv, init[1], where))

    # -- functions ---------------------------------------------------------
    def parse_function(self, sym, ftype):
        self.func = FunctionState(sym)
        self.scopes.append({})
        for i, ((pname, pwhere), ptype) in enumerate(zip(ftype.param_names, ftype.params)):
            if pname is None:
                continue
            self.declare(Symbol(pname, "param", ptype, pwhere, index=i))
        body = self.parse_block(new_scope=False)
        self.scopes.pop()
        self.prog.functions.append((sym, body, self.func))
        self.func = None

    def parse_block(self, new_scope=True):
        self.expect("{")
        if new_scope:
            self.scopes.append({})
        stmts = []
        while not self.accept("}"):
            stmts.append(self.parse_statement())
        if new_scope:
            self.scopes.pop()
        return ("block", stmts)

    def parse_statement(self):
        t = self.peek()
        w = t.where
        if t.kind == "id":
            word = t.text
            if word == "if":
                self.next()
                self.expect("(")
                c = self.condition(self.parse_expr())
                self.expect(")")
                then = self.parse_substatement()
                other = None
                if self.accept("else"):
                    other = self.parse_substatement()
                return ("if", c, then, other)
            if word == "while":
                self.next()
                self.expect("(")
                c = self.condition(self.parse_expr())
                self.expect(")")
                self.func.loops += 1
                body = self.parse_substatement()
                self.func.loops -= 1
                return ("while", c, body)
            if word == "do":
                self.next()
                self.func.loops += 1
                body = self.parse_substatement()
                self.func.loops -= 1
                self.expect("while")
                self.expect("(")
                c = self.condition(self.parse_expr())
                self.expect(")")
                self.expect(";")
                return ("do", body, c)
            if word == "for":
                self.next()
                self.expect("(")
                self.scopes.append({})
                init = None
                if self.is_type_start():
                    init = ("block", self.parse_declaration(top=False))
                elif not self.accept(";"):
                    init = ("expr", self.parse_expr())
                    self.expect(";")
                cond = None
                if not self.at(";"):
                    cond = self.condition(self.parse_expr())
                self.expect(";")
                step = None
                if not self.at(")"):
                    step = self.parse_expr()
                self.expect(")")
                self.func.loops += 1
                body = self.parse_substatement()
                self.func.loops -= 1
                self.scopes.pop()
                return ("for", init, cond, step, body)
            if word == "switch":
                self.next()
                self.expect("(")
                e = self.rvalue(self.parse_expr())
                if not e.type.is_int():
                    fail(w, "switch needs an integer")
                e = self.convert(e, INT)
                self.expect(")")
                self.func.switches.append([])
                body = self.parse_substatement()
                cases = self.func.switches.pop()
                return ("switch", e, body, cases)
            if word == "case":
                self.next()
                value = self.const_int(self.parse_expr())
                self.expect(":")
                if not self.func.switches:
                    fail(w, "case outside a switch")
                label = self.func.new_label()
                cases = self.func.switches[-1]
                if any(c[0] == value for c in cases):
                    fail(w, "duplicate case %d" % value)
                cases.append((s32(value), label))
                return ("label", label)
            if word == "default":
                self.next()
                self.expect(":")
                if not self.func.switches:
                    fail(w, "default outside a switch")
                label = self.func.new_label()
                cases = self.func.switches[-1]
                if any(c[0] is None for c in cases):
                    fail(w, "two defaults in one switch")
                cases.append((None, label))
                return ("label", label)
            if word == "break":
                self.next()
                self.expect(";")
                return ("break", w)
            if word == "continue":
                self.next()
                self.expect(";")
                return ("continue", w)
            if word == "return":
                self.next()
                rtype = self.func.sym.type.target
                if self.accept(";"):
                    if rtype.kind != "void":
                        fail(w, "return without a value in a function returning a value")
                    return ("return", None)
                e = self.parse_expr()
                self.expect(";")
                if rtype.kind == "void":
                    fail(w, "return with a value in a void function")
                return ("return", self.convert(self.rvalue(e), rtype, w))
            if word in ("static_assert", "_Static_assert"):
                self.parse_static_assert()
                return ("block", [])
            if word == "goto":
                fail(w, "goto is not supported")
            if self.is_type_start():
                return ("block", self.parse_declaration(top=False))
        if self.at("{"):
            return self.parse_block()
        if self.accept(";"):
            return ("block", [])
        e = self.parse_expr()
        self.expect(";")
        return ("expr", e)

    def parse_substatement(self):
        # a declaration as the whole body gets its own scope
        self.scopes.append({})
        s = self.parse_statement()
        self.scopes.pop()
        return s

    # -- expressions -------------------------------------------------------
    def parse_expr(self):
        e = self.parse_assign()
        while self.at(","):
            w = self.next().where
            b = self.parse_assign()
            e = Node("comma", b.type, w, a=e, b=b)
        return e

    ASSIGN_OPS = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="}

    def parse_assign(self):
        left = self.parse_conditional()
        t = self.peek()
        if t.kind == "op" and t.text in self.ASSIGN_OPS:
            self.next()
            right = self.parse_assign()
            if t.text == "=":
                return self.make_assign(left, right, t.where)
            return self.make_compound(left, t.text[:-1], right, t.where)
        return left

    def parse_conditional(self):
        c = self.parse_binary(0)
        if self.at("?"):
            w = self.next().where
            a = self.rvalue(self.parse_expr())
            self.expect(":")
            b = self.rvalue(self.parse_conditional())
            cond = self.condition(c)
            if a.type.is_arith() and b.type.is_arith():
                t = self.usual(a.type, b.type)
                a, b = self.convert(a, t), self.convert(b, t)
            elif a.type.kind == "ptr" or b.type.kind == "ptr":
                t = a.type if a.type.kind == "ptr" else b.type
            elif a.type.kind == "void" and b.type.kind == "void":
                t = VOID
            elif a.type.kind == "struct" or b.type.kind == "struct":
                fail(w, "?: of structs is not supported")
            else:
                t = a.type
            return Node("cond", t, w, c=cond, a=a, b=b)
        return c

    BINARY_LEVELS = [
        ["||"], ["&&"], ["|"], ["^"], ["&"], ["==", "!="], ["<", "<=", ">", ">="], ["<<", ">>"],
        ["+", "-"], ["*", "/", "%"],
    ]

    def parse_binary(self, level):
        if level == len(self.BINARY_LEVELS):
            return self.parse_unary()
        e = self.parse_binary(level + 1)
        ops = self.BINARY_LEVELS[level]
        while True:
            t = self.peek()
            if t.kind == "op" and t.text in ops:
                self.next()
                b = self.parse_binary(level + 1)
                e = self.make_binary(t.text, e, b, t.where)
            else:
                return e

    def parse_unary(self):
        t = self.peek()
        w = t.where
        if t.kind == "op":
            op = t.text
            if op in ("++", "--"):
                self.next()
                e = self.parse_unary()
                return self.make_incdec(e, op, pre=True, where=w)
            if op == "-":
                self.next()
                e = self.rvalue(self.parse_unary())
                if not e.type.is_arith():
                    fail(w, "unary - needs a number")
                e = self.promote(e)
                if e.kind == "const":
                    return Node("const", e.type, w, value=self.wrap(-e.value, e.type))
                if e.kind == "fconst":
                    return Node("fconst", FLOAT, w, value=e.value ^ 0x80000000)
                return Node("unop", e.type, w, op="-", e=e)
            if op == "+":
                self.next()
                e = self.rvalue(self.parse_unary())
                if not e.type.is_arith():
                    fail(w, "unary + needs a number")
                return self.promote(e)
            if op == "~":
                self.next()
                e = self.promote(self.rvalue(self.parse_unary()))
                if not e.type.is_int():
                    fail(w, "~ needs an integer")
                if e.kind == "const":
                    return Node("const", e.type, w, value=self.wrap(~e.value, e.type))
                return Node("unop", e.type, w, op="~", e=e)
            if op == "!":
                self.next()
                e = self.condition(self.parse_unary())
                if e.kind == "const":
                    return Node("const", INT, w, value=0 if e.value else 1)
                return Node("not", INT, w, e=e)
            if op == "*":
                self.next()
                e = self.rvalue(self.parse_unary())
                if e.type.kind != "ptr":
                    fail(w, "* needs a pointer")
                if e.type.target.kind == "void":
                    fail(w, "dereferencing a void pointer")
                return Node("deref", e.type.target, w, addr=e)
            if op == "&":
                self.next()
                e = self.parse_unary()
                return self.address_of(e, w)
            if op == "(" and self.is_type_start(self.peek(1)):
                self.next()
                ctype = self.parse_type_name()
                self.expect(")")
                e = self.parse_unary()
                return self.make_cast(e, ctype, w)
        if t.kind == "id" and t.text == "sizeof":
            self.next()
            if self.at("(") and self.is_type_start(self.peek(1)):
                self.next()
                ctype = self.parse_type_name()
                self.expect(")")
            else:
                ctype = self.parse_unary().type
            return Node("const", UINT, w, value=ctype.sizeof(w))
        return self.parse_postfix()

    def parse_type_name(self):
        base, storage, is_typedef = self.parse_specifiers()
        name, t, where = self.parse_declarator(base)
        if name is not None:
            fail(where, "unexpected name in a type")
        return t

    def parse_postfix(self):
        e = self.parse_primary()
        while True:
            t = self.peek()
            w = t.where
            if self.accept("["):
                idx = self.parse_expr()
                self.expect("]")
                e = self.index(e, idx, w)
            elif self.accept("("):
                e = self.make_call(e, w)
            elif self.accept("."):
                name = self.expect_id().text
                if e.type.kind != "struct":
                    fail(w, ". needs a struct")
                e = self.member(e, name, w)
            elif self.accept("->"):
                name = self.expect_id().text
                p = self.rvalue(e)
                if p.type.kind != "ptr" or p.type.target.kind != "struct":
                    fail(w, "-> needs a pointer to a struct")
                e = self.member(Node("deref", p.type.target, w, addr=p), name, w)
            elif t.kind == "op" and t.text in ("++", "--"):
                self.next()
                e = self.make_incdec(e, t.text, pre=False, where=w)
            else:
                return e

    def parse_primary(self):
        t = self.next()
        w = t.where
        if t.kind == "int":
            text = t.text
            unsigned = "u" in text.lower()
            digits = text.rstrip("uUlL")
            if digits.startswith(("0x", "0X")):
                v = int(digits, 16)
            elif len(digits) > 1 and digits.startswith("0"):
                v = int(digits, 8)
            else:
                v = int(digits)
            if v > 0xffffffff:
                fail(w, "integer constant too large")
            ctype = UINT if unsigned or (v > 0x7fffffff and digits.startswith(("0x", "0X", "0"))) else INT
            if v > 0x7fffffff and ctype is INT:
                fail(w, "integer constant too large for int")
            return Node("const", ctype, w, value=self.wrap(v, ctype))
        if t.kind == "float":
            if not t.text.endswith(("f", "F")):
                fail(w, "floating constant %s needs an 'f' suffix (the module computes in float)" % t.text)
            return Node("fconst", FLOAT, w, value=float_bits(float(t.text[:-1])))
        if t.kind == "char":
            data = parse_c_string(t.text[1:-1], w)
            if len(data) != 1:
                fail(w, "character constant must hold one character")
            return Node("const", INT, w, value=data[0] - 256 if data[0] > 127 else data[0])
        if t.kind == "str":
            data = parse_c_string(t.text[1:-1], w)
            while self.peek().kind == "str":
                data += parse_c_string(self.next().text[1:-1], w)
            return Node("str", CType("array", target=CHAR, count=len(data) + 1), w, data=bytes(data))
        if t.kind == "op" and t.text == "(":
            e = self.parse_expr()
            self.expect(")")
            return e
        if t.kind == "id":
            name = t.text
            if name in ("jb_fbits", "jb_bitsf"):
                self.expect("(")
                e = self.rvalue(self.parse_assign())
                self.expect(")")
                if name == "jb_fbits":
                    if e.type.kind != "float":
                        fail(w, "jb_fbits needs a float")
                    if e.kind == "fconst":
                        return Node("const", INT, w, value=s32(e.value))
                    return Node("reinterp", INT, w, e=e)
                if not e.type.is_int():
                    fail(w, "jb_bitsf needs an integer")
                if e.kind == "const":
                    return Node("fconst", FLOAT, w, value=e.value & 0xffffffff)
                return Node("reinterp", FLOAT, w, e=e)
            if name == "jb_syscall":
                self.expect("(")
                number = self.const_int(self.parse_assign())
                args = []
                while self.accept(","):
                    a = self.rvalue(self.parse_assign())
                    if a.type.kind == "float":
                        fail(a.where, "pass floats to jb_syscall as jb_fbits(value)")
                    if not a.type.is_scalar():
                        fail(a.where, "jb_syscall takes integers and pointers")
                    args.append(self.convert(a, INT) if a.type.kind == "int" else a)
                self.expect(")")
                self.note_call(len(args))
                return Node("syscall", INT, w, number=number, args=args)
            if name == "offsetof":
                self.expect("(")
                ctype = self.parse_type_name()
                self.expect(",")
                off = 0
                while True:
                    m = self.expect_id().text
                    if ctype.kind != "struct" or ctype.member(m) is None:
                        fail(w, "no member %s" % m)
                    _, ctype, moff = ctype.member(m)
                    off += moff
                    if not self.accept("."):
                        break
                self.expect(")")
                return Node("const", UINT, w, value=off)
            if name in ("NULL", "nullptr"):
                return Node("const", INT, w, value=0)
            sym = self.lookup(name)
            if sym is None:
                fail(w, "%s is not declared" % name)
            if sym.kind == "const":
                return Node("const", INT, w, value=sym.value)
            if sym.kind == "local":
                return Node("local", sym.type, w, sym=sym)
            if sym.kind == "param":
                return Node("local", sym.type, w, sym=sym)
            if sym.kind == "global":
                return Node("global", sym.type, w, sym=sym)
            if sym.kind == "func":
                return Node("func", sym.type, w, sym=sym)
            fail(w, "%s is a type, not a value" % name)
        fail(w, "unexpected '%s'" % (t.text or "end of input"))

    # -- typing helpers ----------------------------------------------------
    def wrap(self, v, t):
        if t.kind != "int":
            return v
        bits = 8 * t.size if t.size < 4 else 32
        v &= (1 << bits) - 1
        if t.signed and v & (1 << (bits - 1)):
            v -= 1 << bits
        return v

    def rvalue(self, e):
        """Arrays decay to pointers; functions may only be called."""
        if e.type.kind == "array":
            return Node("addr", ptr_to(e.type.target), e.where, e=e)
        if e.type.kind == "func":
            fail(e.where, "function pointers are not supported")
        return e

    def promote(self, e):
        if e.type.kind == "int" and e.type.size < 4:
            return self.convert(e, INT)
        return e

    def usual(self, a, b):
        if a.kind == "float" or b.kind == "float":
            return FLOAT
        if (a.kind == "int" and a.size == 4 and not a.signed) or (b.kind == "int" and b.size == 4 and not b.signed):
            return UINT
        return INT

    def convert(self, e, t, where=None):
        """e (an rvalue) as a value of type t."""
        where = where or e.where
        f = e.type
        if t.kind == "void":
            return e
        if t.kind == "struct":
            if f.kind != "struct" or not same_type(f, t):
                fail(where, "cannot convert %r to %r" % (f, t))
            return e
        if f.kind == "struct":
            fail(where, "cannot convert %r to %r" % (f, t))
        if f.kind == "void":
            fail(where, "a void value is used")
        if t.kind == "float":
            if f.kind == "float":
                return e
            if f.kind == "ptr":
                fail(where, "cannot convert a pointer to float")
            if e.kind == "const":
                v = e.value & 0xffffffff if not f.signed and f.size == 4 else e.value
                return Node("fconst", FLOAT, where, value=float_bits(float(v)))
            return Node("conv", FLOAT, where, e=self.promote(e), unsigned=(f.size == 4 and not f.signed))
        if t.kind == "int":
            if f.kind == "float":
                if e.kind == "fconst":
                    fv = bits_float(e.value)
                    if fv != fv or abs(fv) >= 2147483648.0:
                        fail(where, "float constant out of the range of int")
                    return Node("const", t, where, value=self.wrap(int(fv), t))
                if not t.signed and t.size == 4:
                    fail(where, "float to unsigned conversion is not supported")
                e = Node("conv", INT, where, e=e, unsigned=False)
                f = INT
            if e.kind == "const":
                return Node("const", t, where, value=self.wrap(e.value, t))
            if t.size < 4 and (f.kind != "int" or f.size > t.size or f.signed != t.signed):
                return Node("narrow", t, where, e=e)
            if t.size == 4 and f.kind == "int" and f.size < 4:
                return Node("cast", t, where, e=e)
            if same_type(f, t):
                return e
            return Node("cast", t, where, e=e)
        if t.kind == "ptr":
            if f.kind == "float":
                fail(where, "cannot convert a float to a pointer")
            if e.kind == "const":
                return Node("const", t, where, value=e.value)
            return Node("cast", t, where, e=e)
        fail(where, "cannot convert to %r" % (t,))

    def make_cast(self, e, t, where):
        e = self.rvalue(e)
        if t.kind == "void":
            return Node("cast", VOID, where, e=e)
        if not t.is_scalar():
            fail(where, "cast to %r is not supported" % (t,))
        return self.convert(e, t, where)

    def condition(self, e):
        """An expression used as a truth value."""
        e = self.rvalue(e)
        if not e.type.is_scalar():
            fail(e.where, "a condition must be a number or a pointer")
        if e.kind == "fconst":
            return Node("const", INT, e.where, value=1 if bits_float(e.value) != 0.0 else 0)
        return e

    def address_of(self, e, where):
        if e.kind == "deref":
            return Node("cast", ptr_to(e.type), where, e=e.addr) if e.addr.type.target is not e.type \
                else e.addr
        if e.kind in ("local", "global", "str"):
            if e.kind == "local" and e.sym.kind == "param":
                pass
            return Node("addr", ptr_to(e.type), where, e=e)
        if e.kind == "func":
            fail(where, "function pointers are not supported")
        fail(where, "& needs an lvalue")

    def index(self, base, idx, where):
        base = self.rvalue(base)
        idx = self.rvalue(idx)
        if base.type.kind != "ptr" and idx.type.kind == "ptr":
            base, idx = idx, base
        if base.type.kind != "ptr":
            fail(where, "[] needs an array or a pointer")
        if not idx.type.is_int():
            fail(where, "an index must be an integer")
        return Node("deref", base.type.target, where, addr=self.pointer_add(base, idx, "+", where))

    def pointer_add(self, p, n, op, where):
        size = p.type.target.sizeof(where)
        n = self.convert(self.promote(n), INT)
        if n.kind == "const":
            if n.value == 0:
                return p
            scaled = Node("const", INT, where, value=s32(n.value * size))
        elif size == 1:
            scaled = n
        else:
            scaled = Node("binop", INT, where, op="*", a=n, b=Node("const", INT, where, value=size))
        if p.kind == "binop" and p.op in ("+", "-") and p.b.kind == "const" and scaled.kind == "const" \
                and p.type.kind == "ptr":
            total = (p.b.value if p.op == "+" else -p.b.value) + (scaled.value if op == "+" else -scaled.value)
            return Node("binop", p.type, where, op="+", a=p.a, b=Node("const", INT, where, value=s32(total)))
        return Node("binop", p.type, where, op=op, a=p, b=scaled)

    def member(self, e, name, where):
        st = e.type
        m = st.member(name)
        if m is None:
            fail(where, "%r has no member %s" % (st, name))
        _, mtype, moff = m
        base = e.addr if e.kind == "deref" else Node("addr", ptr_to(st), where, e=e)
        return Node("deref", mtype, where, addr=self.add_offset(base, moff, ptr_to(mtype)))

    def add_offset(self, base, off, ptype):
        """base + off bytes, typed ptype; chains of constant offsets fold."""
        while base.kind == "cast" and base.type.kind == "ptr" and base.e.type.kind == "ptr":
            base = base.e
        if base.kind == "binop" and base.op == "+" and base.b.kind == "const" and base.type.kind == "ptr":
            off += base.b.value
            base = base.a
        if off == 0:
            return Node("cast", ptype, base.where, e=base)
        return Node("binop", ptype, base.where, op="+", a=base, b=Node("const", INT, base.where, value=s32(off)))

    def make_binary(self, op, a, b, where):
        if op in ("&&", "||"):
            a, b = self.condition(a), self.condition(b)
            if a.kind == "const" and b.kind == "const":
                r = (a.value and b.value) if op == "&&" else (a.value or b.value)
                return Node("const", INT, where, value=1 if r else 0)
            return Node("logand" if op == "&&" else "logor", INT, where, a=a, b=b)
        a, b = self.rvalue(a), self.rvalue(b)
        ta, tb = a.type, b.type
        if op in ("==", "!=", "<", "<=", ">", ">="):
            if ta.kind == "ptr" or tb.kind == "ptr":
                if not (ta.kind in ("ptr", "int") and tb.kind in ("ptr", "int")):
                    fail(where, "comparing a pointer with a non-pointer")
                a, b = self.convert(a, UINT), self.convert(b, UINT)
                ctype = UINT
            else:
                if not (ta.is_arith() and tb.is_arith()):
                    fail(where, "comparison needs numbers")
                ctype = self.usual(ta, tb)
                a, b = self.convert(a, ctype), self.convert(b, ctype)
            if a.kind == "const" and b.kind == "const":
                x, y = a.value, b.value
                if ctype is UINT:
                    x, y = x & 0xffffffff, y & 0xffffffff
                r = {"==": x == y, "!=": x != y, "<": x < y, "<=": x <= y, ">": x > y, ">=": x >= y}[op]
                return Node("const", INT, where, value=1 if r else 0)
            return Node("rel", INT, where, op=op, a=a, b=b, ctype=ctype)
        if op in ("+", "-") and (ta.kind == "ptr" or tb.kind == "ptr"):
            if op == "+" and tb.kind == "ptr":
                a, b = b, a
                ta, tb = tb, ta
            if op == "-" and ta.kind == "ptr" and tb.kind == "ptr":
                size = ta.target.sizeof(where)
                diff = Node("binop", INT, where, op="-", a=self.convert(a, INT), b=self.convert(b, INT))
                if size == 1:
                    return diff
                return Node("binop", INT, where, op="/", a=diff, b=Node("const", INT, where, value=size))
            if not tb.is_int():
                fail(where, "pointer arithmetic needs an integer")
            if ta.target.kind == "void":
                fail(where, "arithmetic on a void pointer")
            return self.pointer_add(a, b, op, where)
        if not (ta.is_arith() and tb.is_arith()):
            fail(where, "operator %s needs numbers" % op)
        if op in ("<<", ">>"):
            a, b = self.promote(a), self.convert(self.promote(b), INT)
            if not (a.type.is_int() and b.type.is_int()):
                fail(where, "shifts need integers")
            t = a.type
        else:
            t = self.usual(ta, tb)
            if op in ("%", "&", "|", "^") and t.kind == "float":
                fail(where, "operator %s needs integers" % op)
            a, b = self.convert(a, t), self.convert(b, t)
        if a.kind == "const" and b.kind == "const":
            v = self.fold(op, a.value, b.value, t, where)
            if v is not None:
                return Node("const", t, where, value=v)
        return Node("binop", t, where, op=op, a=a, b=b)

    def fold(self, op, x, y, t, where):
        if not t.signed:
            x, y = x & 0xffffffff, y & 0xffffffff
        if op == "+":
            r = x + y
        elif op == "-":
            r = x - y
        elif op == "*":
            r = x * y
        elif op in ("/", "%"):
            if y == 0:
                fail(where, "division by zero")
            q = abs(x) // abs(y)
            if (x < 0) != (y < 0):
                q = -q
            r = q if op == "/" else x - q * y
        elif op == "&":
            r = x & y
        elif op == "|":
            r = x | y
        elif op == "^":
            r = x ^ y
        elif op == "<<":
            r = x << (y & 31)
        elif op == ">>":
            r = x >> (y & 31)
        else:
            return None
        return self.wrap(r, t)

    def check_assignable(self, target, where):
        if not is_lvalue(target) or target.kind == "str":
            fail(where, "assignment to something that is not a variable")
        if target.type.kind == "array":
            fail(where, "assignment to an array")

    def make_assign(self, target, value, where):
        self.check_assignable(target, where)
        if target.type.kind == "struct":
            if not same_type(value.type, target.type) or not is_lvalue(value):
                fail(where, "struct assignment needs a struct of the same type")
            if target.type.sizeof(where) % 4 or target.type.align() < 4:
                fail(where, "struct assignment needs a word-aligned struct")
            return Node("assign", target.type, where, target=target, value=value, compound=False)
        v = self.convert(self.rvalue(value), target.type, where)
        return Node("assign", target.type, where, target=target, value=v, compound=False)

    def make_compound(self, target, op, right, where):
        self.check_assignable(target, where)
        if not target.type.is_scalar():
            fail(where, "compound assignment needs a number or a pointer")
        old = Node("old", target.type, where)
        value = self.make_binary(op, old, right, where)
        value = self.convert(value, target.type, where)
        return Node("assign", target.type, where, target=target, value=value, compound=True)

    def make_incdec(self, target, op, pre, where):
        self.check_assignable(target, where)
        if not target.type.is_scalar():
            fail(where, "%s needs a number or a pointer" % op)
        one = Node("fconst", FLOAT, where, value=float_bits(1.0)) if target.type.kind == "float" \
            else Node("const", INT, where, value=1)
        n = self.make_compound(target, op[0], one, where)
        if pre:
            return n
        return Node("incdec", target.type, where, target=target, value=n.value)

    def make_call(self, f, where):
        args = []
        if not self.accept(")"):
            while True:
                args.append(self.parse_assign())
                if not self.accept(","):
                    break
            self.expect(")")
        if f.kind != "func":
            fail(where, "only named functions can be called")
        ft = f.type
        if len(args) != len(ft.params):
            fail(where, "%s takes %d arguments, not %d" % (f.sym.name, len(ft.params), len(args)))
        conv = []
        for a, pt in zip(args, ft.params):
            a = self.rvalue(a)
            if a.type.kind == "ptr" and pt.kind == "ptr" and pt.target.kind != "void" and \
                    a.type.target.kind != "void" and not same_type(a.type.target, pt.target) and \
                    not (a.type.target.kind == "int" and pt.target.kind == "int" and
                         a.type.target.size == pt.target.size):
                fail(a.where, "passing %r where %r is expected" % (a.type, pt))
            conv.append(self.convert(a, pt, a.where))
        self.note_call(len(conv))
        return Node("call", ft.target, where, sym=f.sym, args=conv)

    def note_call(self, count):
        if self.func is not None:
            self.func.max_args = max(self.func.max_args, count)


def same_type_loose(a, b):
    if a.kind == "func" and b.kind == "func":
        return same_type(a.target, b.target) and len(a.params) == len(b.params) and \
            all(same_type(x, y) for x, y in zip(a.params, b.params))
    if a.kind == "array" and b.kind == "array":
        return same_type(a.target, b.target) and (a.count is None or b.count is None or a.count == b.count)
    return same_type(a, b)


def parse_c_string(body, where):
    out = bytearray()
    i = 0
    simple = {"n": 10, "t": 9, "r": 13, "0": 0, "\\": 92, "'": 39, '"': 34, "a": 7, "b": 8,
              "f": 12, "v": 11, "?": 63}
    while i < len(body):
        c = body[i]
        if c == "\\":
            i += 1
            e = body[i]
            if e == "x":
                j = i + 1
                while j < len(body) and body[j] in "0123456789abcdefABCDEF":
                    j += 1
                out.append(int(body[i + 1:j], 16) & 0xff)
                i = j
                continue
            if e in "01234567" and not (e == "0" and (i + 1 >= len(body) or body[i + 1] not in "01234567")):
                j = i
                while j < len(body) and j < i + 3 and body[j] in "01234567":
                    j += 1
                out.append(int(body[i:j], 8) & 0xff)
                i = j
                continue
            if e not in simple:
                fail(where, "unknown escape \\%s" % e)
            out.append(simple[e])
            i += 1
        else:
            b = c.encode("latin-1")
            out += b
            i += 1
    return bytes(out)


# ---------------------------------------------------------------------------
# Code generation

class FunctionState:
    def __init__(self, sym):
        self.sym = sym
        self.locals_size = 0
        self.max_args = 0
        self.labels = 0
        self.loops = 0
        self.switches = []

    def alloc(self, size, align=4):
        align = max(4, align)
        self.locals_size = (self.locals_size + align - 1) // align * align
        off = self.locals_size
        self.locals_size += (size + 3) // 4 * 4
        return off

    def new_label(self):
        self.labels += 1
        return "__L%d_%s" % (self.labels, self.sym.label)


LOAD_OPS = {(1, True): ["READ_U8", "EXTEND_S8"], (1, False): ["READ_U8"],
            (2, True): ["READ_U16", "EXTEND_S16"], (2, False): ["READ_U16"]}
STORE_OPS = {1: "WRITE_8", 2: "WRITE_16", 4: "WRITE_32"}


class CodeGen:
    def __init__(self, prog, sym, fstate):
        self.prog = prog
        self.sym = sym
        self.f = fstate
        self.out = []            # (op, operand) or ("label", name)
        self.breaks = []
        self.continues = []
        self.addr_stack = []     # the target address of the compound assignment in progress

    # -- emission ----------------------------------------------------------
    def op(self, name, operand=None):
        self.out.append((name, operand))

    def label(self, name):
        self.out.append(("label", name))

    def jump(self, label):
        self.op("PUSH_CONST", label)
        self.op("JUMP_TOP")

    def temp(self):
        return ("L", self.f.alloc(4))

    def local_ref(self, sym):
        if sym.kind == "param":
            return ("P", sym.index)
        return ("L", sym.offset)

    # -- loads and stores --------------------------------------------------
    def load(self, t):
        if t.kind == "int" and t.size < 4:
            for o in LOAD_OPS[(t.size, t.signed)]:
                self.op(o)
        else:
            self.op("READ_32")

    def store(self, t, where):
        if t.kind == "struct":
            self.op("BLOCK_COPY", t.sizeof(where))
        elif t.kind == "int":
            self.op(STORE_OPS[t.size])
        else:
            self.op("WRITE_32")

    # -- expressions -------------------------------------------------------
    def gen_addr(self, n):
        k = n.kind
        if k == "local":
            self.op("PUSH_LOCAL", self.local_ref(n.sym))
        elif k == "global":
            self.op("PUSH_CONST", n.sym.label)
        elif k == "str":
            self.op("PUSH_CONST", self.prog.string_label(n.data))
        elif k == "deref":
            self.gen_value(n.addr)
        else:
            fail(n.where, "internal: no address for %s" % k)

    def direct_address(self, n):
        """An address known when compiling (a variable plus a constant
        offset) as one instruction, or None."""
        offset = 0
        while True:
            if n.kind == "cast" and n.type.kind == "ptr" and n.e.type.kind == "ptr":
                n = n.e
            elif n.kind == "binop" and n.op == "+" and n.type.kind == "ptr" and n.b.kind == "const":
                offset += n.b.value
                n = n.a
            else:
                break
        if n.kind != "addr":
            return None
        e = n.e
        if e.kind == "local":
            kind, value = self.local_ref(e.sym)
            return ("PUSH_LOCAL", (kind, value, offset))
        if e.kind == "global":
            label = e.sym.label
        elif e.kind == "str":
            label = self.prog.string_label(e.data)
        else:
            return None
        return ("PUSH_CONST", label if not offset else "%s + (%d)" % (label, offset))

    def gen_value(self, n):
        k = n.kind
        t = n.type
        if k in ("binop", "cast") and t.kind == "ptr":
            direct = self.direct_address(n)
            if direct is not None:
                self.op(*direct)
                return
        if k == "const":
            self.op("PUSH_CONST", s32(n.value))
        elif k == "fconst":
            self.op("PUSH_CONST", s32(n.value))
        elif k in ("local", "global", "deref", "str"):
            self.gen_addr(n)
            if t.kind not in ("struct", "array"):
                self.load(t)
        elif k == "addr":
            self.gen_addr(n.e)
        elif k == "old":
            self.push_target_addr()
            self.load(t)
        elif k == "binop":
            self.gen_value(n.a)
            self.gen_value(n.b)
            self.op(self.arith_op(n.op, t))
        elif k == "unop":
            self.gen_value(n.e)
            if n.op == "-":
                self.op("NEG_F" if t.kind == "float" else "NEG_I")
            else:
                self.op("NOT")
        elif k in ("rel", "logand", "logor", "not"):
            yes = self.f.new_label()
            end = self.f.new_label()
            self.gen_cond(n, yes, True)
            self.op("PUSH_CONST", 0)
            self.jump(end)
            self.label(yes)
            self.op("PUSH_CONST", 1)
            self.label(end)
        elif k == "cond":
            other = self.f.new_label()
            end = self.f.new_label()
            self.gen_cond(n.c, other, False)
            self.gen_value_or_zero(n.a)
            self.jump(end)
            self.label(other)
            self.gen_value_or_zero(n.b)
            self.label(end)
        elif k == "conv":
            self.gen_value(n.e)
            if t.kind == "float":
                if n.unsigned:
                    fail(n.where, "unsigned to float conversion is not supported")
                self.op("INT_TO_FLOAT")
            else:
                self.op("FLOAT_TO_INT")
        elif k == "narrow":
            self.gen_value(n.e)
            if t.signed:
                self.op("EXTEND_S8" if t.size == 1 else "EXTEND_S16")
            else:
                self.op("PUSH_CONST", 0xff if t.size == 1 else 0xffff)
                self.op("AND")
        elif k in ("cast", "reinterp"):
            self.gen_value(n.e)
            if t.kind == "void":
                self.op("DROP")
                self.op("PUSH_CONST", 0)
        elif k == "comma":
            self.gen_discard(n.a)
            self.gen_value(n.b)
        elif k == "assign":
            self.gen_assign(n, want=True)
        elif k == "incdec":
            self.gen_postinc(n, want=True)
        elif k == "call":
            self.gen_args(n.args)
            self.op("PUSH_CONST", n.sym.label)
            self.op("CALL_TOP")
        elif k == "syscall":
            self.gen_args(n.args)
            self.op("PUSH_CONST", -1 - n.number)
            self.op("CALL_TOP")
        elif k == "func":
            fail(n.where, "function pointers are not supported")
        else:
            fail(n.where, "internal: no value for %s" % k)

    def gen_value_or_zero(self, n):
        if n.type.kind == "void":
            self.gen_discard(n)
            self.op("PUSH_CONST", 0)
        else:
            self.gen_value(n)

    def gen_args(self, args):
        for a in args:
            self.gen_value(a)
        for i in reversed(range(len(args))):
            self.op("PUT_ARG", 8 + 4 * i)

    def arith_op(self, op, t):
        if t.kind == "float":
            return {"+": "ADD_F", "-": "SUB_F", "*": "MUL_F", "/": "DIV_F"}[op]
        unsigned = not t.signed
        return {"+": "ADD_I", "-": "SUB_I", "*": "MUL_U" if unsigned else "MUL_I",
                "/": "DIV_U" if unsigned else "DIV_I", "%": "MOD_U" if unsigned else "MOD_I",
                "&": "AND", "|": "OR", "^": "XOR", "<<": "SHL",
                ">>": "SHR_U" if unsigned else "SHR_I"}[op]

    # -- conditions --------------------------------------------------------
    BRANCH_INT = {"==": "BR_EQ", "!=": "BR_NE", "<": "BR_LT", "<=": "BR_LE", ">": "BR_GT", ">=": "BR_GE"}
    INVERSE = {"==": "!=", "!=": "==", "<": ">=", "<=": ">", ">": "<=", ">=": "<"}

    def branch_name(self, op, ctype):
        if ctype.kind == "float":
            return self.BRANCH_INT[op] + "_F"
        if op in ("==", "!="):
            return self.BRANCH_INT[op]
        return self.BRANCH_INT[op] + ("_I" if ctype.signed else "_U")

    def gen_cond(self, n, label, when):
        """Jumps to label when the truth of n equals when."""
        k = n.kind
        if k == "const":
            if bool(n.value) == when:
                self.jump(label)
            return
        if k == "rel":
            self.gen_value(n.a)
            self.gen_value(n.b)
            op = n.op
            if when:
                self.op(self.branch_name(op, n.ctype), label)
            elif n.ctype.kind != "float" or op in ("==", "!="):
                self.op(self.branch_name(self.INVERSE[op], n.ctype), label)
            else:
                # not (a < b) is not (a >= b) once a NaN is involved
                skip = self.f.new_label()
                self.op(self.branch_name(op, n.ctype), skip)
                self.jump(label)
                self.label(skip)
            return
        if k == "not":
            self.gen_cond(n.e, label, not when)
            return
        if k == "logand":
            if when:
                skip = self.f.new_label()
                self.gen_cond(n.a, skip, False)
                self.gen_cond(n.b, label, True)
                self.label(skip)
            else:
                self.gen_cond(n.a, label, False)
                self.gen_cond(n.b, label, False)
            return
        if k == "logor":
            if when:
                self.gen_cond(n.a, label, True)
                self.gen_cond(n.b, label, True)
            else:
                skip = self.f.new_label()
                self.gen_cond(n.a, skip, True)
                self.gen_cond(n.b, label, False)
                self.label(skip)
            return
        self.gen_value(n)
        self.op("PUSH_CONST", 0)
        if n.type.kind == "float":
            self.op("BR_NE_F" if when else "BR_EQ_F", label)
        else:
            self.op("BR_NE" if when else "BR_EQ", label)

    # -- assignments -------------------------------------------------------
    def simple_target(self, target):
        return not has_effects(target)

    def begin_target(self, target):
        """Makes the target's address available to push_target_addr."""
        if self.simple_target(target):
            self.addr_stack.append(("direct", target))
        else:
            t = self.temp()
            self.op("PUSH_LOCAL", t)
            self.gen_addr(target)
            self.op("WRITE_32")
            self.addr_stack.append(("temp", t))

    def push_target_addr(self):
        how, what = self.addr_stack[-1]
        if how == "direct":
            self.gen_addr(what)
        else:
            self.op("PUSH_LOCAL", what)
            self.op("READ_32")

    def gen_assign(self, n, want):
        t = n.type
        if t.kind == "struct":
            if want:
                fail(n.where, "the value of a struct assignment is not supported")
            self.gen_addr(n.target)
            self.gen_addr(n.value)
            self.store(t, n.where)
            return
        if not n.compound:
            # the target's address is evaluated once either way
            if not want:
                self.gen_addr(n.target)
                self.gen_value(n.value)
                self.store(t, n.where)
                return
            tmp = self.temp()
            self.op("PUSH_LOCAL", tmp)
            self.gen_value(n.value)
            self.op("WRITE_32")
            self.gen_addr(n.target)
            self.op("PUSH_LOCAL", tmp)
            self.op("READ_32")
            self.store(t, n.where)
            self.op("PUSH_LOCAL", tmp)
            self.op("READ_32")
            return
        # x op= v reads the target through the 'old' node of v
        self.begin_target(n.target)
        if not want:
            self.push_target_addr()
            self.gen_value(n.value)
            self.store(t, n.where)
        else:
            tmp = self.temp()
            self.op("PUSH_LOCAL", tmp)
            self.gen_value(n.value)
            self.op("WRITE_32")
            self.push_target_addr()
            self.op("PUSH_LOCAL", tmp)
            self.op("READ_32")
            self.store(t, n.where)
            self.op("PUSH_LOCAL", tmp)
            self.op("READ_32")
        self.addr_stack.pop()

    def gen_postinc(self, n, want):
        if not want:
            self.gen_assign(Node("assign", n.type, n.where, target=n.target, value=n.value, compound=True),
                            want=False)
            return
        self.begin_target(n.target)
        old = self.temp()
        self.op("PUSH_LOCAL", old)
        self.push_target_addr()
        self.load(n.type)
        self.op("WRITE_32")
        self.push_target_addr()
        self.gen_value(n.value)
        self.store(n.type, n.where)
        self.op("PUSH_LOCAL", old)
        self.op("READ_32")
        self.addr_stack.pop()

    def gen_discard(self, n):
        k = n.kind
        if k == "assign":
            self.gen_assign(n, want=False)
        elif k == "incdec":
            self.gen_postinc(n, want=False)
        elif k == "comma":
            self.gen_discard(n.a)
            self.gen_discard(n.b)
        elif k == "cast" and n.type.kind == "void":
            self.gen_discard(n.e)
        elif k == "cond" and (has_effects(n.a) or has_effects(n.b)):
            other = self.f.new_label()
            end = self.f.new_label()
            self.gen_cond(n.c, other, False)
            self.gen_discard(n.a)
            self.jump(end)
            self.label(other)
            self.gen_discard(n.b)
            self.label(end)
        elif has_effects(n) or k in ("call", "syscall"):
            self.gen_value(n)
            self.op("DROP")
        # else: nothing to do (an expression statement without effects)

    # -- statements --------------------------------------------------------
    def gen_stmt(self, s):
        k = s[0]
        if k == "block":
            for sub in s[1]:
                self.gen_stmt(sub)
        elif k == "decl":
            for store in s[1]:
                self.gen_discard(store)
        elif k == "expr":
            self.gen_discard(s[1])
        elif k == "if":
            _, c, then, other = s
            els = self.f.new_label()
            self.gen_cond(c, els, False)
            self.gen_stmt(then)
            if other is not None:
                end = self.f.new_label()
                self.jump(end)
                self.label(els)
                self.gen_stmt(other)
                self.label(end)
            else:
                self.label(els)
        elif k == "while":
            _, c, body = s
            top, end = self.f.new_label(), self.f.new_label()
            self.label(top)
            self.gen_cond(c, end, False)
            self.loop_body(body, end, top)
            self.jump(top)
            self.label(end)
        elif k == "do":
            _, body, c = s
            top, step, end = self.f.new_label(), self.f.new_label(), self.f.new_label()
            self.label(top)
            self.loop_body(body, end, step)
            self.label(step)
            self.gen_cond(c, top, True)
            self.label(end)
        elif k == "for":
            _, init, c, step, body = s
            if init is not None:
                self.gen_stmt(init)
            top, nxt, end = self.f.new_label(), self.f.new_label(), self.f.new_label()
            self.label(top)
            if c is not None:
                self.gen_cond(c, end, False)
            self.loop_body(body, end, nxt)
            self.label(nxt)
            if step is not None:
                self.gen_discard(step)
            self.jump(top)
            self.label(end)
        elif k == "switch":
            _, e, body, cases = s
            end = self.f.new_label()
            t = self.temp()
            self.op("PUSH_LOCAL", t)
            self.gen_value(e)
            self.op("WRITE_32")
            default = end
            for value, label in cases:
                if value is None:
                    default = label
                    continue
                self.op("PUSH_LOCAL", t)
                self.op("READ_32")
                self.op("PUSH_CONST", value)
                self.op("BR_EQ", label)
            self.jump(default)
            self.breaks.append(end)
            self.gen_stmt(body)
            self.breaks.pop()
            self.label(end)
        elif k == "label":
            self.label(s[1])
        elif k == "break":
            if not self.breaks:
                fail(s[1], "break outside a loop or switch")
            self.jump(self.breaks[-1])
        elif k == "continue":
            if not self.continues:
                fail(s[1], "continue outside a loop")
            self.jump(self.continues[-1])
        elif k == "return":
            if s[1] is None:
                self.op("PUSH_CONST", 0)
            else:
                self.gen_value(s[1])
            self.op("FRAME_LEAVE", "FRAME")
        else:
            raise AssertionError(k)

    def loop_body(self, body, brk, cont):
        self.breaks.append(brk)
        self.continues.append(cont)
        self.gen_stmt(body)
        self.breaks.pop()
        self.continues.pop()

    def function(self, body):
        self.op("FRAME_ENTER", "FRAME")
        self.gen_stmt(body)
        self.op("PUSH_CONST", 0)
        self.op("FRAME_LEAVE", "FRAME")
        # frame: return slot, system-call number slot, outgoing arguments, locals
        arg_area = 8 + 4 * self.f.max_args
        frame = arg_area + self.f.locals_size
        lines = ["%s:" % self.sym.label]
        for name, operand in self.out:
            if name == "label":
                lines.append("%s:" % operand)
                continue
            if operand == "FRAME":
                operand = frame
            elif isinstance(operand, tuple):
                kind, v = operand[0], operand[1]
                extra = operand[2] if len(operand) > 2 else 0
                operand = (arg_area + v if kind == "L" else frame + 8 + 4 * v) + extra
            lines.append("    %s%s" % (name, "" if operand is None else " %s" % operand))
        return lines


# ---------------------------------------------------------------------------
# Output

def emit_bytes(lines, data, relocs):
    i = 0
    n = len(data)
    while i < n:
        if i in relocs:
            label, addend = relocs[i]
            lines.append("    .word %s%s" % (label, "" if not addend else " + (%d)" % addend))
            i += 4
            continue
        j = i
        while j < n and j - i < 16 and j not in relocs:
            j += 1
        lines.append("    .byte " + ", ".join(str(b) for b in data[i:j]))
        i = j


def compile_program(sources, include_dirs, defines, entry):
    defines = dict(defines)
    defines.setdefault("JB_BYTECODE", "1")
    prog = Program()
    for src in sources:
        pp = Preprocessor(include_dirs, defines)
        pp.process_file(src)
        Parser(prog, pp.tokens, entry).parse_top(os.path.normpath(src))

    funcs = prog.functions
    entry_funcs = [f for f in funcs if f[0].name == entry]
    if not entry_funcs:
        fail(None, "the entry function %s is not defined" % entry)
    ordered = entry_funcs + [f for f in funcs if f[0].name != entry]
    undefined = set()
    text = ["; generated by jbcc: do not edit", ".version 2", ".code"]
    for sym, body, fstate in ordered:
        gen = CodeGen(prog, sym, fstate)
        text += gen.function(body)
        for op, operand in gen.out:
            if op == "PUSH_CONST" and isinstance(operand, str) and not operand.startswith("__"):
                undefined.add(operand.split()[0])
    defined_funcs = {s.label for s, _, _ in funcs}
    data_labels = {d[0].label for d in prog.data}
    # functions named in code must have bodies
    all_funcs = [s for s in prog.globals.values() if s.kind == "func"] + \
                [s for s in prog.file_statics.values() if s.kind == "func"]
    for s in all_funcs:
        if s.label in undefined and s.label not in defined_funcs:
            fail(s.where, "%s is called but never defined" % s.name)
    missing_data = [s for s in list(prog.globals.values()) + list(prog.file_statics.values())
                    if s.kind == "global" and not s.defined]
    for s in missing_data:
        if s.label in undefined:
            fail(s.where, "%s is declared extern but never defined" % s.name)

    initialised = [d for d in prog.data if d[3]]
    zeroed = [d for d in prog.data if not d[3]]
    text.append(".data")
    for sym, data, relocs, _ in initialised:
        text.append("    .align %d" % max(4, sym.type.align()))
        text.append("%s:" % sym.label)
        emit_bytes(text, data, relocs)
    text.append("    .align 4")
    text.append(".lit")
    for data, label in prog.strings.items():
        text.append("%s:" % label)
        emit_bytes(text, data + b"\0", {})
    text.append("    .align 4")
    text.append(".bss")
    for sym, data, relocs, _ in zeroed:
        text.append("    .align %d" % max(4, sym.type.align()))
        text.append("%s:" % sym.label)
        text.append("    .space %d" % len(data))
    text.append("    .align 4")
    del data_labels
    return text


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("sources", nargs="+")
    parser.add_argument("-I", dest="include", action="append", default=[])
    parser.add_argument("-D", dest="define", action="append", default=[])
    parser.add_argument("--entry", required=True, help="the function placed at instruction 0")
    parser.add_argument("-o", "--output", required=True, help="the .jvm image to write")
    parser.add_argument("-m", "--map", help="the .map symbol file to write")
    parser.add_argument("-S", "--assembly", help="also write the generated assembler source")
    args = parser.parse_args(argv)
    defines = {}
    for d in args.define:
        name, _, value = d.partition("=")
        defines[name] = value or "1"
    try:
        text = compile_program(args.sources, args.include, defines, args.entry)
    except CompileError as e:
        sys.stderr.write("%s\n" % e)
        return 1
    except RecursionError:
        sys.stderr.write("error: expressions or statements nested too deeply\n")
        return 1
    if args.assembly:
        with open(args.assembly, "w", encoding="ascii", newline="\n") as f:
            f.write("\n".join(text) + "\n")
    asm = jvmasm.Assembler()
    try:
        asm.assemble(text)
        image = asm.image()
    except jvmasm.AsmError as e:
        sys.stderr.write("jbcc: assembler: %s\n" % e)
        return 1
    with open(args.output, "wb") as f:
        f.write(image)
    if args.map:
        # Only functions and data: the local labels would split functions in
        # the host's profile.
        lines = [l for l in asm.symbol_map().splitlines(True) if not l.split()[2].startswith("__")]
        with open(args.map, "w", encoding="ascii", newline="\n") as f:
            f.write("".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
