#!/usr/bin/env python3
"""Deterministic pk3 (zip) archive generator.

Writes archives byte for byte the same on every run: stored and deflated
members, data descriptors, data prefixed to the archive, long archive
comments, and deliberately broken archives for the tests.

    pk3gen.py pack DIR OUT.pk3 [--store]   pack a directory tree
    pk3gen.py fixtures OUTDIR              the test fixture set
    pk3gen.py sample OUTDIR                the sample pak of the data tree

Member contents of the fixtures come from two small generators that the
C++ tests repeat (tests/support/pk3_fixtures.h): pattern() gives
incompressible bytes, text() compressible lines.
"""
import os
import struct
import sys
import zlib

DOS_TIME = 0x0000          # 00:00:00
DOS_DATE = (2007 - 1980) << 9 | 4 << 5 | 3   # fixed date, so output never varies

SIG_LOCAL = 0x04034b50
SIG_CENTRAL = 0x02014b50
SIG_END = 0x06054b50
SIG_DESCRIPTOR = 0x08074b50


def pattern(seed, n):
    """Incompressible bytes: a 31-bit LCG, one byte per step (bits 16..23)."""
    x = seed & 0x7fffffff
    out = bytearray(n)
    for i in range(n):
        x = (x * 1103515245 + 12345) & 0x7fffffff
        out[i] = (x >> 16) & 0xff
    return bytes(out)


def text(seed, n):
    """Compressible text: numbered lines, cut to n bytes."""
    out = bytearray()
    i = 0
    while len(out) < n:
        out += b"line %d of text %d\n" % (i, seed)
        i += 1
    return bytes(out[:n])


class Member:
    """One archive member and the ways it may be made wrong on purpose."""

    def __init__(self, name, data=b"", method=8, descriptor=False, crc=None,
                 central_csize_delta=0, method_code=None, raw=None,
                 usize_override=None, csize_override=None, directory=False):
        self.name = name.encode("latin-1") if isinstance(name, str) else name
        self.data = data
        self.method = method            # 0 stored, 8 deflate
        self.descriptor = descriptor    # flag bit 3: sizes follow the data
        self.crc = crc                  # a wrong CRC written to both headers
        self.central_csize_delta = central_csize_delta
        self.method_code = method_code  # method number written instead of self.method
        self.raw = raw                  # compressed bytes written instead of the real ones
        self.usize_override = usize_override
        self.csize_override = csize_override
        self.directory = directory


def compress(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    return c.compress(data) + c.flush()


def build_zip(members, prefix=b"", comment=b"", trailing=b"", entry_count=None):
    out = bytearray(prefix)
    central = bytearray()
    base = len(prefix)
    for m in members:
        payload = m.data if m.method == 0 else compress(m.data)
        if m.raw is not None:
            payload = m.raw
        crc = zlib.crc32(m.data) & 0xffffffff if m.crc is None else m.crc
        usize = len(m.data) if m.usize_override is None else m.usize_override
        csize = len(payload) if m.csize_override is None else m.csize_override
        method = m.method if m.method_code is None else m.method_code
        flags = 8 if m.descriptor else 0
        offset = len(out) - base
        if m.descriptor:
            local = struct.pack("<IHHHHHIIIHH", SIG_LOCAL, 20, flags, method, DOS_TIME, DOS_DATE,
                                0, 0, 0, len(m.name), 0)
        else:
            local = struct.pack("<IHHHHHIIIHH", SIG_LOCAL, 20, flags, method, DOS_TIME, DOS_DATE,
                                crc, csize, usize, len(m.name), 0)
        out += local + m.name + payload
        if m.descriptor:
            out += struct.pack("<IIII", SIG_DESCRIPTOR, crc, csize, usize)
        ext_attr = 0x10 if m.directory else 0x20
        central += struct.pack("<IHHHHHHIIIHHHHHII", SIG_CENTRAL, 20, 20, flags, method, DOS_TIME,
                               DOS_DATE, crc, csize + m.central_csize_delta, usize, len(m.name), 0, 0,
                               0, 0, ext_attr, offset)
        central += m.name
    dir_offset = len(out) - base
    out += central
    count = len(members) if entry_count is None else entry_count
    out += struct.pack("<IHHHHIIH", SIG_END, 0, 0, count & 0xffff, count & 0xffff, len(central),
                       dir_offset, len(comment))
    out += comment + trailing
    return bytes(out)


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


# ---------------------------------------------------------------------------
# The fixture set.  Names and contents here are what the C++ tests expect.

def fixture_archives():
    a = {}
    a["basic.pk3"] = build_zip([
        Member("readme.txt", text(1, 300), method=0),
        Member("maps/x.bsp", text(2, 5000)),
        Member("maps/sub/y.bsp", pattern(3, 777)),
        Member("maps/a/b/z.bsp", pattern(4, 10), method=0),
        Member("maps/", b"", method=0, directory=True),
        Member("models/thing.md3", text(5, 2000)),
        Member("models/thing.skin", text(6, 50), method=0),
        Member("scripts/base.shader", text(7, 100)),
        Member("Sounds/Loud.WAV", pattern(8, 64), method=0),
        Member("vm/cgame.jvm", pattern(9, 40), method=0),
        Member("vm/ui.jvm", pattern(10, 40), method=0),
        Member("vm/jbgame.jvm", pattern(11, 40), method=0),
        Member("levelshots/x.tga", pattern(12, 20), method=0),
        Member("four.txt", text(13, 4), method=0),
        Member("empty.txt", b"", method=0),
    ])
    a["prefixed.pk3"] = build_zip([
        Member("a.txt", text(20, 1000)),
        Member("b.dat", pattern(21, 500), method=0),
    ], prefix=pattern(99, 3000))
    a["comment65000.pk3"] = build_zip([Member("c.txt", text(22, 100))], comment=b"x" * 65000)
    a["far_end.pk3"] = build_zip([Member("c.txt", text(22, 100))], trailing=b"y" * 70000)
    a["sizes_mismatch.pk3"] = build_zip([Member("m.txt", text(23, 400), central_csize_delta=1)])
    a["descriptor.pk3"] = build_zip([
        Member("d.txt", text(24, 3000), descriptor=True),
        Member("e.txt", text(25, 3000), descriptor=True, central_csize_delta=0),
    ])
    a["method12.pk3"] = build_zip([Member("b.bz2", text(26, 100), method=0, method_code=12)])
    a["badcrc.pk3"] = build_zip([
        Member("x.txt", text(27, 200), method=0, crc=0x12345678),
        Member("y.txt", text(28, 2000), crc=0xdeadbeef),
    ])
    good = text(29, 1000)
    a["corrupt_deflate.pk3"] = build_zip([
        Member("good.txt", good),
        Member("bad.txt", text(30, 5000), raw=b"\xff" * 64 + pattern(31, 200)),
    ])
    full = text(32, 20000)
    packed = compress(full)
    a["truncated.pk3"] = build_zip([
        # The deflate data stops half way; the sizes are consistent with it.
        Member("cut.txt", full, raw=packed[:len(packed) // 2]),
        # A whole stream that ends before the size the headers claim.
        Member("short.txt", text(33, 1000), usize_override=3000),
        Member("fine.txt", text(34, 100)),
    ])
    a["many.pk3"] = build_zip([Member("dir%02d/file%04d.txt" % (i % 50, i), text(i, 16), method=0)
                               for i in range(5000)])
    a["e1500.pk3"] = build_zip([Member("f%04d.txt" % i, b"%d" % i, method=0) for i in range(1500)])
    a["five.pk3"] = build_zip([Member("f%d.txt" % i, b"%d" % i, method=0) for i in range(5)])
    a["empty.pk3"] = build_zip([])
    a["same_a.pk3"] = build_zip([Member("f1.txt", text(40, 100)), Member("f2.dat", pattern(41, 200)),
                                 Member("f3.txt", text(42, 300))])
    a["same_b.pk3"] = build_zip([Member("f1.txt", text(40, 100), method=0),
                                 Member("f2.dat", pattern(41, 200), method=0),
                                 Member("f3.txt", text(42, 300), method=0)])
    a["crc_changed.pk3"] = build_zip([Member("f1.txt", text(40, 100)), Member("f2.dat", pattern(43, 200)),
                                      Member("f3.txt", text(42, 300))])
    a["with_dir.pk3"] = build_zip([Member("f1.txt", text(40, 100)), Member("sub/", b"", method=0, directory=True),
                                   Member("f2.dat", pattern(41, 200)), Member("f3.txt", text(42, 300))])
    a["big.pk3"] = build_zip([Member("big.txt", text(50, 3000000)),
                              Member("bigstored.dat", pattern(51, 1000000), method=0)])
    a["longname.pk3"] = build_zip([Member("d/" + "n" * 300 + ".txt", text(52, 10), method=0),
                                   Member("ok.txt", text(53, 10), method=0)])
    a["many40000.pk3"] = build_zip([Member("g%05d" % i, b"", method=0) for i in range(40000)])
    # Search-path fixtures: one name in several paks, told apart by content.
    a["search_pak0.pk3"] = build_zip([Member("shared.txt", b"pak0", method=0), Member("only0.txt", b"zero", method=0),
                                      Member("maps/m0.bsp", pattern(60, 64), method=0)])
    a["search_pak1.pk3"] = build_zip([Member("shared.txt", b"pak1", method=0), Member("maps/m1.bsp", pattern(61, 64))])
    a["search_mod.pk3"] = build_zip([Member("shared.txt", b"modpak", method=0), Member("mod.cfg", b"echo mod\n", method=0)])
    a["default_cfg.pk3"] = build_zip([Member("default.cfg", b"// from a pak\n", method=0)])
    a["not_a_zip.pk3"] = pattern(70, 4000)
    # Headers that agree on a length far beyond the data (and any hunk).
    a["huge_claim.pk3"] = build_zip([Member("huge.cfg", text(71, 10), method=0, usize_override=100000000,
                                            csize_override=100000000),
                                     Member("small.cfg", text(72, 10), method=0)])
    return a


def sample_archives():
    return {
        "sample0.pk3": build_zip([
            Member("docs/pk3.txt", b"This pak was written by pk3gen: a stored and a deflated member.\n", method=0),
            Member("docs/lines.txt", text(1, 4000)),
        ]),
    }


def pack_directory(root, store):
    members = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        for fn in sorted(filenames):
            full = os.path.join(dirpath, fn)
            rel = os.path.relpath(full, root).replace(os.sep, "/")
            with open(full, "rb") as f:
                members.append(Member(rel, f.read(), method=0 if store else 8))
    return build_zip(members)


def main(argv):
    if len(argv) >= 3 and argv[1] == "fixtures":
        for name, data in fixture_archives().items():
            write(os.path.join(argv[2], name), data)
        return 0
    if len(argv) >= 3 and argv[1] == "sample":
        for name, data in sample_archives().items():
            write(os.path.join(argv[2], name), data)
        return 0
    if len(argv) >= 4 and argv[1] == "pack":
        write(argv[3], pack_directory(argv[2], "--store" in argv[4:]))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
