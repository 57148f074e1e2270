"""An independent reference model of the wire format, written from the
protocol rules (not from the engine's code): the adaptive Huffman coder and
the static message code trained from the frequency table, the bit-stream
and raw message fields, strings and angles, the delta coding of user
commands, entities and players, the packed form of connectionless packets
and the net channel's packets.

The model is deliberately built differently from the engine: the rank list
is a Python list (an exchange swaps two positions), the tree is reached
through parent/child attributes, and bit streams are lists of bits.
"""
import struct

# ---------------------------------------------------------------------------
# Adaptive Huffman


class _Node:
    __slots__ = ("zero", "one", "parent", "block", "weight", "symbol")

    def __init__(self, symbol, weight):
        self.zero = None
        self.one = None
        self.parent = None
        self.block = None
        self.weight = weight
        self.symbol = symbol


class _Block:
    """Equal-weight nodes share one block, which names its leader: the
    highest-ranked of them."""
    __slots__ = ("leader",)

    def __init__(self, leader):
        self.leader = leader


ESCAPE = 256
INTERNAL = 257


class AdaptiveTree:
    def __init__(self):
        esc = _Node(ESCAPE, 0)
        self.escape = esc
        self.root = esc
        self.leaves = {ESCAPE: esc}
        # Rank order, lowest weight first; index 0 is always the escape node.
        self.order = [esc]
        self.rank = {id(esc): 0}

    # -- rank list ----------------------------------------------------------
    def _next(self, n):
        i = self.rank[id(n)] + 1
        return self.order[i] if i < len(self.order) else None

    def _prev(self, n):
        i = self.rank[id(n)] - 1
        return self.order[i] if i >= 0 else None

    def _exchange_rank(self, a, b):
        ia, ib = self.rank[id(a)], self.rank[id(b)]
        self.order[ia], self.order[ib] = b, a
        self.rank[id(a)], self.rank[id(b)] = ib, ia

    def _insert_after_escape(self, n):
        self.order.insert(1, n)
        for i, m in enumerate(self.order):
            self.rank[id(m)] = i

    # -- tree ---------------------------------------------------------------
    def _replace_child(self, parent, old, new):
        if parent is None:
            self.root = new
        elif parent.zero is old:
            parent.zero = new
        else:
            parent.one = new

    def _exchange_tree(self, a, b):
        # First a's parent is redirected to b, then b's parent to a: with
        # siblings the second step undoes or doubles the first, exactly as
        # the protocol's trees expect.
        pa, pb = a.parent, b.parent
        self._replace_child(pa, a, b)
        self._replace_child(pb, b, a)
        a.parent, b.parent = pb, pa

    def _bump(self, n):
        if n is None:
            return
        nxt = self._next(n)
        if nxt is not None and nxt.weight == n.weight:
            lead = n.block.leader
            if lead is not n.parent:
                self._exchange_tree(lead, n)
            self._exchange_rank(lead, n)
        prv = self._prev(n)
        if prv is not None and prv.weight == n.weight:
            n.block.leader = prv
        n.block = None
        n.weight += 1
        nxt = self._next(n)
        if nxt is not None and nxt.weight == n.weight:
            n.block = nxt.block
        else:
            n.block = _Block(n)
        if n.parent is not None:
            self._bump(n.parent)
            if self._prev(n) is n.parent:
                self._exchange_rank(n, n.parent)
                if n.block.leader is n:
                    n.block.leader = n.parent

    def add(self, ch):
        leaf = self.leaves.get(ch)
        if leaf is not None:
            self._bump(leaf)
            return
        esc = self.escape
        inner = _Node(INTERNAL, 1)
        follower = self._next(esc)
        inner.block = follower.block if (follower is not None and follower.weight == 1) else _Block(inner)
        self._insert_after_escape(inner)
        leaf = _Node(ch, 1)
        self._insert_after_escape(leaf)
        leaf.block = self._next(leaf).block
        old_parent = esc.parent
        self._replace_child(old_parent, esc, inner)
        inner.one = leaf
        inner.zero = esc
        inner.parent = old_parent
        leaf.parent = inner
        esc.parent = inner
        self.leaves[ch] = leaf
        self._bump(inner.parent)

    # -- codes --------------------------------------------------------------
    def path(self, node):
        """Root-first bits of a node."""
        bits = []
        while node.parent is not None:
            bits.append(1 if node.parent.one is node else 0)
            node = node.parent
        bits.reverse()
        return bits

    def code_of(self, ch):
        return self.path(self.leaves[ch])

    def decode(self, next_bit):
        node = self.root
        while node.symbol == INTERNAL:
            node = node.one if next_bit() else node.zero
            if node is None:
                return 0
        return node.symbol


# ---------------------------------------------------------------------------
# The static message code

FREQUENCIES = [
    250315, 41193, 6292, 7106, 3730, 3750, 6110, 23283, 33317, 6950, 7838, 9714, 9257, 17259, 3949, 1778,
    8288, 1604, 1590, 1663, 1100, 1213, 1238, 1134, 1749, 1059, 1246, 1149, 1273, 4486, 2805, 3472,
    21819, 1159, 1670, 1066, 1043, 1012, 1053, 1070, 1726, 888, 1180, 850, 960, 780, 1752, 3296,
    10630, 4514, 5881, 2685, 4650, 3837, 2093, 1867, 2584, 1949, 1972, 940, 1134, 1788, 1670, 1206,
    5719, 6128, 7222, 6654, 3710, 3795, 1492, 1524, 2215, 1140, 1355, 971, 2180, 1248, 1328, 1195,
    1770, 1078, 1264, 1266, 1168, 965, 1155, 1186, 1347, 1228, 1529, 1600, 2617, 2048, 2546, 3275,
    2410, 3585, 2504, 2800, 2675, 6146, 3663, 2840, 14253, 3164, 2221, 1687, 3208, 2739, 3512, 4796,
    4091, 3515, 5288, 4016, 7937, 6031, 5360, 3924, 4892, 3743, 4566, 4807, 5852, 6400, 6225, 8291,
    23243, 7838, 7073, 8935, 5437, 4483, 3641, 5256, 5312, 5328, 5370, 3492, 2458, 1694, 1821, 2121,
    1916, 1149, 1516, 1367, 1236, 1029, 1258, 1104, 1245, 1006, 1149, 1025, 1241, 952, 1287, 997,
    1713, 1009, 1187, 879, 1099, 929, 1078, 951, 1656, 930, 1153, 1030, 1262, 1062, 1214, 1060,
    1621, 930, 1106, 912, 1034, 892, 1158, 990, 1175, 850, 1121, 903, 1087, 920, 1144, 1056,
    3462, 2240, 4397, 12136, 7758, 1345, 1307, 3278, 1950, 886, 1023, 1112, 1077, 1042, 1061, 1071,
    1484, 1001, 1096, 915, 1052, 995, 1070, 876, 1111, 851, 1059, 805, 1112, 923, 1103, 817,
    1899, 1872, 976, 841, 1127, 956, 1159, 950, 7791, 954, 1289, 933, 1127, 3207, 1020, 927,
    1355, 768, 1040, 745, 952, 805, 1073, 740, 1013, 805, 1008, 796, 996, 1057, 11457, 13504,
]

_static = None


def static_code():
    """(codes, tree): codes[v] is the root-first bit list of byte v; the
    trained tree decodes.  Training takes a while: done once per process."""
    global _static
    if _static is None:
        tree = AdaptiveTree()
        for v, count in enumerate(FREQUENCIES):
            for _ in range(count):
                tree.add(v)
        codes = [tree.code_of(v) for v in range(256)]
        codes.append(tree.code_of(ESCAPE))
        _static = (codes, tree)
    return _static


# ---------------------------------------------------------------------------
# Message buffers


def f2i(f):
    return struct.unpack("<i", struct.pack("<f", f))[0]


def i2f(i):
    return struct.unpack("<f", struct.pack("<I", i & 0xFFFFFFFF))[0]


def f32(x):
    """Round a Python float to single precision."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


class Writer:
    """A message being written.  Memory starts zeroed; bits are ORed in after
    a byte's bit 0 has cleared it, as the protocol defines."""

    def __init__(self, maxsize=16384, raw=False):
        self.data = bytearray(maxsize)
        self.maxsize = maxsize
        self.raw = raw
        self.used = 0
        self.bit = 0
        self.overflowed = False

    def _put_bit(self, b):
        n = self.bit
        if n & 7 == 0:
            self.data[n >> 3] = 0
        self.data[n >> 3] |= (b & 1) << (n & 7)
        self.bit += 1

    def bits(self, value, width):
        if self.maxsize - self.used < 4:
            self.overflowed = True
            return
        w = abs(width)
        if self.raw:
            assert w in (8, 16, 32)
            for k in range(w // 8):
                self.data[self.used + k] = (value >> (8 * k)) & 0xFF
            self.used += w // 8
            self.bit += w
            return
        v = value & ((1 << w) - 1)
        codes, _ = static_code()
        plain = w % 8
        for i in range(plain):
            self._put_bit((v >> i) & 1)
        v >>= plain
        for _ in range(w // 8):
            for b in codes[v & 0xFF]:
                self._put_bit(b)
            v >>= 8
        self.used = (self.bit >> 3) + 1

    def switch_to_bits(self):
        self.raw = False

    def byte(self, v):
        self.bits(v & 0xFF, 8)

    def short(self, v):
        self.bits(v & 0xFFFF, 16)

    def long(self, v):
        self.bits(v & 0xFFFFFFFF, 32)

    def float(self, f):
        self.bits(f2i(f) & 0xFFFFFFFF, 32)

    def string(self, text, limit=1024):
        """text: bytes or None."""
        if text is None or len(text) >= limit:
            self.byte(0)
            return
        for c in text:
            self.byte(ord(".") if c >= 128 else c)
        self.byte(0)

    def angle8(self, degrees):
        self.bits(_trunc(f32(f32(f32(degrees) * 256.0) / 360.0)) & 255, 8)

    def angle16(self, degrees):
        self.bits(_trunc(f32(f32(f32(degrees) * 65536.0) / 360.0)) & 65535, 16)

    def result(self):
        return bytes(self.data[: self.used])


def _trunc(x):
    return int(x)  # toward zero


class Reader:
    def __init__(self, data, raw=False, maxsize=None):
        self.data = bytes(data)
        self.used = len(data)
        self.maxsize = maxsize if maxsize is not None else len(data)
        self.raw = raw
        self.readpos = 0
        self.bit = 0

    def _get_bit(self):
        n = self.bit
        self.bit += 1
        byte = self.data[n >> 3] if (n >> 3) < len(self.data) else 0
        return (byte >> (n & 7)) & 1

    def bits(self, width):
        w = abs(width)
        if self.raw:
            v = 0
            for k in range(w // 8):
                i = self.readpos + k
                v |= (self.data[i] if i < len(self.data) else 0) << (8 * k)
            self.readpos += w // 8
            self.bit += w
        else:
            _, tree = static_code()
            plain = w % 8
            v = 0
            for i in range(plain):
                v |= self._get_bit() << i
            for k in range(w // 8):
                v |= tree.decode(self._get_bit) << (plain + 8 * k)
            v &= 0xFFFFFFFF
            self.readpos = (self.bit >> 3) + 1
        if width < 0 and v & (1 << (w - 1)):
            v |= ~((1 << w) - 1) & 0xFFFFFFFF
        # As a signed 32-bit int.
        return v - (1 << 32) if v & 0x80000000 else v

    def past_end(self):
        return self.readpos > self.used

    def byte(self):
        v = self.bits(8) & 0xFF
        return -1 if self.past_end() else v

    def short(self):
        v = self.bits(-16)
        return -1 if self.past_end() else v

    def long(self):
        v = self.bits(32)
        return -1 if self.past_end() else v

    def float(self):
        v = self.bits(32)
        return -1.0 if self.past_end() else i2f(v)

    def string(self, limit=1024):
        out = bytearray()
        while len(out) < limit - 1:
            c = self.byte()
            if c in (-1, 0):
                break
            out.append(ord(".") if c == ord("%") or c > 127 else c)
        return bytes(out)


# ---------------------------------------------------------------------------
# Delta coding: records are lists of 32-bit words (signed ints)

ENTITY_WORDS = 52
PLAYER_WORDS = 117


def _traj(base):
    names = {"trType": 0, "trTime": 4, "trDuration": 8}
    for i in range(3):
        names["trBase[%d]" % i] = 12 + 4 * i
        names["trDelta[%d]" % i] = 24 + 4 * i
    return {k: base + v for k, v in names.items()}


def _entity_offsets():
    off = {"number": 0, "eType": 4, "eFlags": 8}
    for k, v in _traj(12).items():
        off["pos." + k] = v
    for k, v in _traj(48).items():
        off["apos." + k] = v
    off["time"] = 84
    off["time2"] = 88
    for name, base in (("origin", 92), ("origin2", 104), ("angles", 116), ("angles2", 128)):
        for i in range(3):
            off["%s[%d]" % (name, i)] = base + 4 * i
    rest = ["otherEntityNum", "otherEntityNum2", "groundEntityNum", "constantLight", "loopSound",
            "modelindex", "modelindex2", "clientNum", "frame", "solid", "event", "eventParm",
            "powerups", "weapon", "legsAnim", "torsoAnim", "generic1"]
    for i, name in enumerate(rest):
        off[name] = 140 + 4 * i
    return off


def _player_offsets():
    off = {}
    simple = [("commandTime", 0), ("pm_type", 4), ("bobCycle", 8), ("pm_flags", 12), ("pm_time", 16),
              ("weaponTime", 44), ("gravity", 48), ("speed", 52), ("groundEntityNum", 68),
              ("legsTimer", 72), ("legsAnim", 76), ("torsoTimer", 80), ("torsoAnim", 84),
              ("movementDir", 88), ("eFlags", 104), ("eventSequence", 108), ("externalEvent", 128),
              ("externalEventParm", 132), ("clientNum", 140), ("weapon", 144), ("weaponstate", 148),
              ("viewheight", 164), ("damageEvent", 168), ("damageYaw", 172), ("damagePitch", 176),
              ("damageCount", 180), ("generic1", 440), ("loopSound", 444), ("jumppad_ent", 448)]
    off.update(dict(simple))
    for name, base, n in (("origin", 20, 3), ("velocity", 32, 3), ("delta_angles", 56, 3),
                          ("grapplePoint", 92, 3), ("events", 112, 2), ("eventParms", 120, 2),
                          ("viewangles", 152, 3)):
        for i in range(n):
            off["%s[%d]" % (name, i)] = base + 4 * i
    return off


_ENT_TABLE_TEXT = (
    "pos.trTime/32, pos.trBase[0]/f, pos.trBase[1]/f, pos.trDelta[0]/f, pos.trDelta[1]/f, pos.trBase[2]/f, "
    "apos.trBase[1]/f, pos.trDelta[2]/f, apos.trBase[0]/f, event/10, angles2[1]/f, eType/8, torsoAnim/8, "
    "eventParm/8, legsAnim/8, groundEntityNum/10, pos.trType/8, eFlags/19, otherEntityNum/10, weapon/8, "
    "clientNum/8, angles[1]/f, pos.trDuration/32, apos.trType/8, origin[0]/f, origin[1]/f, origin[2]/f, "
    "solid/24, powerups/16, modelindex/8, otherEntityNum2/10, loopSound/8, generic1/8, origin2[2]/f, "
    "origin2[0]/f, origin2[1]/f, modelindex2/8, angles[0]/f, time/32, apos.trTime/32, apos.trDuration/32, "
    "apos.trBase[2]/f, apos.trDelta[0]/f, apos.trDelta[1]/f, apos.trDelta[2]/f, time2/32, angles[2]/f, "
    "angles2[0]/f, angles2[2]/f, constantLight/32, frame/16")

_PS_TABLE_TEXT = (
    "commandTime/32, origin[0]/f, origin[1]/f, bobCycle/8, velocity[0]/f, velocity[1]/f, viewangles[1]/f, "
    "viewangles[0]/f, weaponTime/-16, origin[2]/f, velocity[2]/f, legsTimer/8, pm_time/-16, eventSequence/16, "
    "torsoAnim/8, movementDir/4, events[0]/8, legsAnim/8, events[1]/8, pm_flags/16, groundEntityNum/10, "
    "weaponstate/4, eFlags/16, externalEvent/10, gravity/16, speed/16, delta_angles[1]/16, "
    "externalEventParm/8, viewheight/-8, damageEvent/8, damageYaw/8, damagePitch/8, damageCount/8, "
    "generic1/8, pm_type/8, delta_angles[0]/16, delta_angles[2]/16, torsoTimer/12, eventParms[0]/8, "
    "eventParms[1]/8, clientNum/8, weapon/5, viewangles[2]/f, grapplePoint[0]/f, grapplePoint[1]/f, "
    "grapplePoint[2]/f, jumppad_ent/10, loopSound/16")


def _table(text, offsets):
    rows = []
    for item in text.split(","):
        name, bits = item.strip().split("/")
        rows.append((name, offsets[name] // 4, 0 if bits == "f" else int(bits)))
    return rows


ENTITY_FIELDS = _table(_ENT_TABLE_TEXT, _entity_offsets())
PLAYER_FIELDS = _table(_PS_TABLE_TEXT, _player_offsets())
assert len(ENTITY_FIELDS) == 51 and len(PLAYER_FIELDS) == 48

PS_ARRAYS = [("stats", 184 // 4, 16), ("persistant", 248 // 4, 16), ("ammo", 376 // 4, 16),
             ("powerups", 312 // 4, 32)]


def _u32(v):
    return v & 0xFFFFFFFF


def _small_whole(word):
    f = i2f(word)
    if f != f or f < -4096 or f > 4095:
        return None
    t = int(f)
    return t if float(t) == f else None


def _changed_count(fields, old, new):
    """One past the last row whose word differs: the rows sent."""
    count = 0
    for i, (_, at, _) in enumerate(fields):
        if _u32(old[at]) != _u32(new[at]):
            count = i + 1
    return count


def _write_float_word(w, word):
    """A float row's value: a small whole number in 13 bits, else 32 bits."""
    t = _small_whole(word)
    if t is not None:
        w.bits(0, 1)
        w.bits(t + 4096, 13)
    else:
        w.bits(1, 1)
        w.bits(_u32(word), 32)


def _read_float_word(r):
    if r.bits(1) == 0:
        return f2i(float(r.bits(13) - 4096))
    return r.bits(32)


def write_entity(w, old, new, force):
    """old/new: word lists or None."""
    if new is None:
        if old is not None:
            w.bits(old[0], 10)
            w.bits(1, 1)
        return
    if old is None:
        old = [0] * ENTITY_WORDS
    count = _changed_count(ENTITY_FIELDS, old, new)
    if count == 0:
        if force:
            w.bits(new[0], 10)
            w.bits(0, 1)
            w.bits(0, 1)
        return
    w.bits(new[0], 10)
    w.bits(0, 1)
    w.bits(1, 1)
    w.bits(count, 8)
    for name, at, bits in ENTITY_FIELDS[:count]:
        if _u32(old[at]) == _u32(new[at]):
            w.bits(0, 1)
            continue
        w.bits(1, 1)
        if bits == 0:
            f = i2f(new[at])
            if f == 0.0:
                w.bits(0, 1)
                continue
            w.bits(1, 1)
            _write_float_word(w, new[at])
        else:
            if new[at] == 0:
                w.bits(0, 1)
            else:
                w.bits(1, 1)
                w.bits(_u32(new[at]), bits)


def read_entity(r, old, number):
    if old is None:
        old = [0] * ENTITY_WORDS
    if r.bits(1):
        out = [0] * ENTITY_WORDS
        out[0] = 1023
        return out
    out = list(old)
    out[0] = number
    if r.bits(1) == 0:
        return out
    count = r.byte()
    if count > 51:
        raise ValueError("bad count")
    for name, at, bits in ENTITY_FIELDS[:max(count, 0)]:
        if not r.bits(1):
            continue
        if bits == 0:
            out[at] = 0 if r.bits(1) == 0 else _read_float_word(r)
        else:
            out[at] = 0 if r.bits(1) == 0 else r.bits(bits)
    return out


def write_player(w, old, new):
    if old is None:
        old = [0] * PLAYER_WORDS
    count = _changed_count(PLAYER_FIELDS, old, new)
    w.bits(count, 8)
    for name, at, bits in PLAYER_FIELDS[:count]:
        if _u32(old[at]) == _u32(new[at]):
            w.bits(0, 1)
            continue
        w.bits(1, 1)
        if bits == 0:
            _write_float_word(w, new[at])
        else:
            w.bits(_u32(new[at]), bits)
    masks = []
    for _, base, _ in PS_ARRAYS:
        m = 0
        for i in range(16):
            if _u32(old[base + i]) != _u32(new[base + i]):
                m |= 1 << i
        masks.append(m)
    if not any(masks):
        w.bits(0, 1)
        return
    w.bits(1, 1)
    for (_, base, width), m in zip(PS_ARRAYS, masks):
        if not m:
            w.bits(0, 1)
            continue
        w.bits(1, 1)
        w.bits(m, 16)
        for i in range(16):
            if m & (1 << i):
                w.bits(_u32(new[base + i]) & ((1 << width) - 1), width)


def read_player(r, old):
    out = list(old) if old is not None else [0] * PLAYER_WORDS
    count = r.byte()
    if count > 48:
        raise ValueError("bad count")
    for name, at, bits in PLAYER_FIELDS[:max(count, 0)]:
        if not r.bits(1):
            continue
        if bits == 0:
            out[at] = _read_float_word(r)
        else:
            out[at] = r.bits(bits)
    if r.bits(1):
        for _, base, width in PS_ARRAYS:
            if not r.bits(1):
                continue
            m = r.bits(16)
            for i in range(16):
                if m & (1 << i):
                    out[base + i] = r.long() if width == 32 else r.short()
    return out


# User commands: (cmdTime, a0, a1, a2, buttons, weapon, forward, right, up)

def write_usercmd_keyed(w, key, old, new):
    dt = (new[0] - old[0]) & 0xFFFFFFFF
    if dt < 256:
        w.bits(1, 1)
        w.bits(dt, 8)
    else:
        w.bits(0, 1)
        w.bits(_u32(new[0]), 32)
    if old[1:] == new[1:]:
        w.bits(0, 1)
        return
    w.bits(1, 1)
    key = (key ^ new[0]) & 0xFFFFFFFF
    # Sending order: angles, forward, right, up, buttons, weapon.
    order = [(1, 16), (2, 16), (3, 16), (6, 8), (7, 8), (8, 8), (4, 16), (5, 8)]
    for idx, bits in order:
        if old[idx] == new[idx]:
            w.bits(0, 1)
        else:
            w.bits(1, 1)
            w.bits((new[idx] ^ key) & ((1 << bits) - 1), bits)


def read_usercmd_keyed(r, key, old):
    if r.bits(1):
        t = (old[0] + r.bits(8)) & 0xFFFFFFFF
    else:
        t = r.bits(32) & 0xFFFFFFFF
    t = t - (1 << 32) if t & 0x80000000 else t
    out = list(old)
    out[0] = t
    if not r.bits(1):
        return out
    key = (key ^ t) & 0xFFFFFFFF
    order = [(1, 16), (2, 16), (3, 16), (6, 8), (7, 8), (8, 8), (4, 16), (5, 8)]
    for idx, bits in order:
        if r.bits(1):
            v = (r.bits(bits) ^ key) & ((1 << bits) - 1)
            if idx in (6, 7, 8):   # signed bytes
                v = v - 256 if v >= 128 else v
            out[idx] = v
    return out


# ---------------------------------------------------------------------------
# Packed connectionless tails


def pack(data, offset):
    """data: the whole message; returns the message with its tail packed."""
    tail = data[offset:]
    n = len(tail)
    if n <= 0:
        return bytes(data)
    tree = AdaptiveTree()
    bits = []
    for c in tail:
        if c in tree.leaves:
            bits.extend(tree.code_of(c))
        else:
            bits.extend(tree.path(tree.escape))
            bits.extend((c >> i) & 1 for i in range(7, -1, -1))
        tree.add(c)
    total = 16 + len(bits) + 8
    length = total >> 3
    out = bytearray(length)
    out[0] = n >> 8
    out[1] = n & 0xFF
    for i, b in enumerate(bits):
        pos = 16 + i
        out[pos >> 3] |= b << (pos & 7)
    return bytes(data[:offset]) + bytes(out)


def unpack(data, offset, maxsize):
    tail = data[offset:]
    n = len(tail)
    if n <= 0:
        return bytes(data)
    count = (tail[0] << 8) | (tail[1] if n > 1 else 0)
    count = min(count, maxsize - offset)
    pos = [16]

    def bit():
        p = pos[0]
        pos[0] += 1
        return (tail[p >> 3] >> (p & 7)) & 1 if (p >> 3) < n else 0

    tree = AdaptiveTree()
    out = bytearray(count)
    for i in range(count):
        if (pos[0] >> 3) > n:
            break
        c = tree.decode(bit)
        if c == ESCAPE:
            c = 0
            for _ in range(8):
                c = (c << 1) | bit()
        out[i] = c
        tree.add(c)
    return bytes(data[:offset]) + bytes(out)


# ---------------------------------------------------------------------------
# Net channel packets


def channel_packets(message, sequence, client_side, jport):
    """The datagrams one message becomes."""
    def header(seq):
        h = struct.pack("<I", seq & 0xFFFFFFFF)
        if client_side:
            h += struct.pack("<H", jport & 0xFFFF)
        return h

    if len(message) < 1300:
        return [header(sequence) + bytes(message)]
    packets = []
    start = 0
    while True:
        part = message[start:start + 1300]
        packets.append(header(sequence | 0x80000000) + struct.pack("<HH", start, len(part)) + bytes(part))
        start += len(part)
        if len(part) < 1300:
            break
    return packets
