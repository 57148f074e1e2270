"""Golden streams: the engine's encoders and decoders (through the Windows
program wire_golden.exe) against the independent model in wiremodel.py,
bit for bit, on seeded random inputs in both directions."""
import os
import random
import struct
import subprocess
import unittest

import wiremodel as m

BUILD = os.environ.get("JEXAL_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOURCE = os.environ.get("JEXAL_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))


def hexs(b):
    return b.hex() if b else "-"


def run_golden(requests):
    exe = os.path.join(BUILD, "tests", "wire_golden.exe")
    wine_run = os.path.join(SOURCE, "scripts", "wine-run")
    text = "\n".join(requests) + "\n"
    proc = subprocess.run([wine_run, exe], input=text.encode(), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=600)
    lines = proc.stdout.decode().splitlines()
    if len(lines) != len(requests):
        raise AssertionError("golden program gave %d answers to %d requests (rc %d): %s" %
                             (len(lines), len(requests), proc.returncode, proc.stderr.decode()[-2000:]))
    return lines


def words_to_bytes(words):
    return struct.pack("<%di" % len(words), *[(w & 0xFFFFFFFF) - ((w & 0x80000000) << 1) for w in words])


def words_hex(words):
    """A record's words as hex for the golden program; "-" for none."""
    return hexs(words_to_bytes(words)) if words else "-"


def bytes_to_words(b):
    return list(struct.unpack("<%di" % (len(b) // 4), b))


def model_writer(raw, maxsize):
    w = m.Writer(maxsize, raw)
    return w


# The model's writer follows the protocol's 4-free-bytes rule; the engine
# also refuses a bit-stream write whose codes would end past the array (the
# rule alone would let it overrun), and so must the model.
_orig_bits = m.Writer.bits


def _bits_with_room_test(self, value, width):
    if not self.raw and self.maxsize - self.used >= 4:
        w = abs(width)
        if w == 0 or w > 32:
            raise ValueError("bad width")
        codes, _ = m.static_code()
        v = value & ((1 << w) - 1)
        need = w % 8 + sum(len(codes[(v >> (w % 8 + 8 * k)) & 0xFF]) for k in range(w // 8))
        if self.bit + need >= self.maxsize * 8:
            self.overflowed = True
            return
    _orig_bits(self, value, width)


m.Writer.bits = _bits_with_room_test


def rand_float_word(rnd):
    kind = rnd.randrange(6)
    if kind == 0:
        return m.f2i(float(rnd.randint(-5000, 5000)))
    if kind == 1:
        return m.f2i(m.f32(rnd.uniform(-70000, 70000)))
    if kind == 2:
        return 0
    if kind == 3:
        return m.f2i(-0.0)
    if kind == 4:
        return m.f2i(float(rnd.choice([-4096, 4095, 4096, -4097, 1, -1])))
    w = rnd.getrandbits(32)
    w = w - (1 << 32) if w & 0x80000000 else w
    f = m.i2f(w)
    return 1 if f != f else w   # no NaN: it never equals itself


def rand_entity(rnd, base=None, changes=None):
    e = list(base) if base else [0] * m.ENTITY_WORDS
    if base is None:
        e[0] = rnd.randint(0, 1022)
    for _ in range(changes if changes is not None else rnd.randint(0, 50)):
        name, at, bits = rnd.choice(m.ENTITY_FIELDS)
        if bits == 0:
            e[at] = rand_float_word(rnd)
        else:
            v = rnd.getrandbits(bits) if rnd.random() < 0.8 else 0
            e[at] = v - (1 << 32) if v & 0x80000000 else v
    return e


def rand_player(rnd, base=None, changes=None):
    p = list(base) if base else [0] * m.PLAYER_WORDS
    for _ in range(changes if changes is not None else rnd.randint(0, 50)):
        name, at, bits = rnd.choice(m.PLAYER_FIELDS)
        if bits == 0:
            p[at] = rand_float_word(rnd)
        else:
            w = abs(bits)
            v = rnd.getrandbits(w)
            if bits < 0 and v & (1 << (w - 1)):
                v -= 1 << w
            elif w == 32 and v & 0x80000000:
                v -= 1 << 32
            p[at] = v
    for _, base_word, width in m.PS_ARRAYS:
        for _ in range(rnd.randint(0, 3)):
            v = rnd.getrandbits(width)
            if v & (1 << (width - 1)):
                v -= 1 << width
            p[base_word + rnd.randrange(16)] = v
    return p


def usercmd_bytes(c):
    return struct.pack("<iiiiiBbbb", c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8])


def bytes_usercmd(b):
    return list(struct.unpack("<iiiiiBbbb", b))


def rand_usercmd(rnd, base=None):
    if base is None:
        c = [rnd.randint(-2 ** 31, 2 ** 31 - 1)] + [rnd.randint(0, 65535) for _ in range(3)] + \
            [rnd.randint(0, 65535), rnd.randint(0, 255)] + [rnd.randint(-128, 127) for _ in range(3)]
        return c
    c = list(base)
    c[0] = (c[0] + rnd.choice([0, 1, 50, 255, 256, 300, -5, 100000])) & 0xFFFFFFFF
    c[0] = c[0] - (1 << 32) if c[0] & 0x80000000 else c[0]
    for idx in range(1, 9):
        if rnd.random() < 0.3:
            if idx <= 4:
                c[idx] = rnd.randint(0, 65535)
            elif idx == 5:
                c[idx] = rnd.randint(0, 255)
            else:
                c[idx] = rnd.randint(-128, 127)
    return c


class GoldenStreams(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        m.static_code()   # trains the model's trees once

    def check(self, requests, expected, what):
        answers = run_golden(requests)
        for i, (req, got, want) in enumerate(zip(requests, answers, expected)):
            if got != want:
                self.fail("%s case %d differs\nrequest: %s\nengine:  %s\nmodel:   %s" %
                          (what, i, req[:300], got[:300], want[:300]))

    def test_fields_written(self):
        rnd = random.Random(1)
        reqs, want = [], []
        for trial in range(400):
            raw = trial % 4 == 0
            maxsize = rnd.choice([4096, 4096, 16, 9, 7, 24])
            w = m.Writer(maxsize, raw)
            args = []
            for _ in range(rnd.randint(1, 60)):
                if raw:
                    width = rnd.choice([8, 16, 32, -8, -16])
                else:
                    width = rnd.choice([rnd.randint(-31, 32), 8, 16, 32, 1])
                    width = width or 32
                value = rnd.getrandbits(32) - (1 << 31)
                args += [str(width), str(value)]
                w.bits(value, width)
            reqs.append("bits %d %d %s" % (raw, maxsize, " ".join(args)))
            want.append("%s %d %d %d" % (hexs(w.result()), w.bit, w.used, int(w.overflowed)))
        self.check(reqs, want, "field writing")

    def test_fields_read(self):
        rnd = random.Random(2)
        reqs, want = [], []
        for trial in range(300):
            raw = trial % 3 == 0
            widths = [rnd.choice([8, 16, 32, -8, -16]) if raw else (rnd.randint(-31, 32) or 7)
                      for _ in range(rnd.randint(1, 40))]
            if trial % 2 == 0:
                w = m.Writer(8192, raw)
                for width in widths:
                    w.bits(rnd.getrandbits(32), width)
                data = w.result()
            else:
                # Hostile data: any bytes, read past their end.
                data = bytes(rnd.getrandbits(8) for _ in range(rnd.randint(1, 40)))
            r = m.Reader(data, raw)
            values = [str(r.bits(width)) for width in widths]
            reqs.append("read %d %s %s" % (raw, hexs(data), " ".join(map(str, widths))))
            want.append("%s %d" % (" ".join(values), r.readpos))
        self.check(reqs, want, "field reading")

    def test_strings(self):
        rnd = random.Random(3)
        reqs, want = [], []
        for trial in range(120):
            limit = 8192 if trial % 4 == 0 else 1024
            length = rnd.choice([0, 1, 10, 200, limit - 2, limit - 1, limit, limit + 5])
            text = bytes(rnd.choice([rnd.randint(1, 255), ord("%"), 200, ord("a")]) for _ in range(length))
            raw = trial % 2
            w = m.Writer(20000, bool(raw))
            w.string(text, limit)
            reqs.append("string %d %d %s" % (raw, limit, hexs(text)))
            want.append(hexs(w.result()))
        for trial in range(120):
            limit = 8192 if trial % 4 == 0 else 1024
            raw = trial % 2
            if trial % 3 == 0:
                data = bytes(rnd.getrandbits(8) for _ in range(rnd.randint(1, 50)))
            else:
                w = m.Writer(20000, bool(raw))
                for c in bytes(rnd.randint(0, 255) for _ in range(rnd.choice([5, 1100, 8300]))):
                    w.byte(c)
                data = w.result()
            r = m.Reader(data, bool(raw))
            text = r.string(limit)
            reqs.append("getstring %d %d %s" % (raw, limit, hexs(data)))
            want.append("%s %d" % (hexs(text), r.readpos))
        self.check(reqs, want, "strings")

    def test_angles(self):
        rnd = random.Random(4)
        reqs, want = [], []
        for trial in range(300):
            f = m.f32(rnd.choice([rnd.uniform(-720, 720), rnd.uniform(-1e6, 1e6), float(rnd.randint(-400, 400)),
                                  -1.0, -2.0, 90.0, 359.999]))
            for op in ("angle8", "angle16"):
                w = m.Writer(64)
                if op == "angle8":
                    w.angle8(f)
                else:
                    w.angle16(f)
                reqs.append("%s %08x" % (op, m.f2i(f) & 0xFFFFFFFF))
                want.append(hexs(w.result()))
        self.check(reqs, want, "angles")

    def test_entities(self):
        rnd = random.Random(5)
        reqs, want = [], []
        for trial in range(250):
            old = rand_entity(rnd) if trial % 10 else None
            new = rand_entity(rnd, old, rnd.randint(0, 6)) if trial % 17 else None
            if new is not None and old is not None and rnd.random() < 0.1:
                new[0] = rnd.randint(0, 1022)
            force = rnd.randint(0, 1)
            w = m.Writer(16384)
            m.write_entity(w, old, new, force)
            reqs.append("entity %d %s %s" % (force, words_hex(old), words_hex(new)))
            want.append("%s %d" % (hexs(w.result()), w.bit))
            # And the engine reads what the model wrote.
            if w.used and new is not None:
                r = m.Reader(w.result())
                number = r.bits(10)
                out = m.read_entity(r, old, number)
                reqs.append("getentity %s %s" % (words_hex(old), hexs(w.result())))
                want.append(hexs(words_to_bytes(out)))
        self.check(reqs, want, "entities")

    def test_players(self):
        rnd = random.Random(6)
        reqs, want = [], []
        for trial in range(200):
            old = rand_player(rnd) if trial % 8 else None
            new = rand_player(rnd, old, rnd.randint(0, 8))
            w = m.Writer(16384)
            m.write_player(w, old, new)
            reqs.append("player %s %s" % (words_hex(old), hexs(words_to_bytes(new))))
            want.append("%s %d" % (hexs(w.result()), w.bit))
            r = m.Reader(w.result())
            out = m.read_player(r, old)
            reqs.append("getplayer %s %s" % (words_hex(old), hexs(w.result())))
            want.append(hexs(words_to_bytes(out)))
        self.check(reqs, want, "players")

    def test_user_commands(self):
        rnd = random.Random(7)
        reqs, want = [], []
        for trial in range(300):
            old = rand_usercmd(rnd)
            new = rand_usercmd(rnd, old)
            key = rnd.randint(-2 ** 31, 2 ** 31 - 1)
            w = m.Writer(256)
            m.write_usercmd_keyed(w, key, old, new)
            reqs.append("usercmd %d %s %s" % (key, hexs(usercmd_bytes(old)), hexs(usercmd_bytes(new))))
            want.append("%s %d" % (hexs(w.result()), w.bit))
            r = m.Reader(w.result())
            out = m.read_usercmd_keyed(r, key, old)
            self.assertEqual(out, new)
            reqs.append("getusercmd %d %s %s" % (key, hexs(usercmd_bytes(old)), hexs(w.result())))
            want.append(hexs(usercmd_bytes(out)))
        self.check(reqs, want, "user commands")

    def test_packing(self):
        rnd = random.Random(8)
        reqs, want = [], []
        for trial in range(120):
            offset = rnd.randint(0, 12)
            length = rnd.choice([0, 1, 2, 10, 100, 1000, 3000])
            alphabet = rnd.randint(1, 256)
            data = bytes(rnd.randrange(alphabet) for _ in range(offset + length))
            maxsize = rnd.choice([32768, len(data) + 2, len(data) + 40])
            packed = m.pack(data, offset)
            room = maxsize - offset
            if len(packed) - offset > min(room, 65536) and len(data) > offset:
                expect = "refused"
            else:
                expect = hexs(packed)
            reqs.append("pack %d %d %s" % (offset, maxsize, hexs(data)))
            want.append(expect)
            if expect != "refused":
                reqs.append("unpack %d %d %s" % (offset, 32768, hexs(packed)))
                want.append(hexs(m.unpack(packed, offset, 32768)))
        for trial in range(150):
            # Hostile packed input: random bytes, counts beyond the room.
            offset = rnd.randint(0, 12)
            data = bytes(rnd.getrandbits(8) for _ in range(offset + rnd.randint(0, 60)))
            maxsize = len(data) + rnd.randint(0, 300)
            reqs.append("unpack %d %d %s" % (offset, maxsize, hexs(data)))
            want.append(hexs(m.unpack(data, offset, maxsize)))
        self.check(reqs, want, "packing")

    def test_channel_packets(self):
        rnd = random.Random(9)
        reqs, want = [], []
        for trial in range(40):
            side = trial % 2
            length = rnd.choice([0, 1, 1299, 1300, 1301, 2600, 5000, 16384, rnd.randint(0, 16384)])
            message = bytes(rnd.getrandbits(8) for _ in range(length))
            seq = rnd.randint(1, 2 ** 31 - 2)
            jport = rnd.randint(0, 65535)
            packets = m.channel_packets(message, seq, side == 0, jport)
            reqs.append("netchan %d %d %d %s" % (side, seq, jport, hexs(message)))
            want.append(",".join(hexs(p) for p in packets))
            # The receiving end of the other side reassembles them.
            other = side ^ 1
            results = ["-"] * (len(packets) - 1) + ["+" + hexs(message)]
            reqs.append("netrecv %d %d %s" % (other, 16384 + 4, ",".join(hexs(p) for p in packets)))
            want.append(",".join(results))
        self.check(reqs, want, "channel packets")

    def test_connectionless(self):
        rnd = random.Random(10)
        reqs, want = [], []
        for trial in range(40):
            text = bytes(rnd.randint(32, 126) for _ in range(rnd.choice([0, 1, 11, 500, 16379, 16400])))
            reqs.append("oobtext %s" % hexs(text))
            want.append(hexs(b"\xff\xff\xff\xff" + text[:16379]))
            data = b"connect " + bytes(rnd.randint(32, 126) for _ in range(rnd.randint(0, 900)))
            reqs.append("oobpacked %s" % hexs(data))
            want.append(hexs(m.pack(b"\xff\xff\xff\xff" + data, 12)))
        self.check(reqs, want, "connectionless packets")


if __name__ == "__main__":
    unittest.main()
