"""The map generator: deterministic output, and maps whose every lump is
whole and whose every index stays inside its table (what the collision
model, the renderer's world loader and the bot library read)."""

import hashlib
import math
import os
import struct
import sys
import tempfile
import unittest

SOURCE = os.environ.get('JEXAL_SOURCE', os.path.join(os.path.dirname(__file__), '..', '..'))
sys.path.insert(0, os.path.join(SOURCE, 'tools', 'mapgen'))
import mapgen  # noqa: E402

MAPS = os.path.join(SOURCE, 'tools', 'mapgen', 'maps')
RECORD = [1, 72, 16, 36, 48, 4, 4, 40, 12, 8, 44, 4, 72, 104, 49152, 8, 1]
# Pinned: any change to the generator's output must be deliberate.
ROOMS_SHA256 = "7783099af002dd40994cf255585b99aa0a89e51982aeedfa49f4c8e07f31a29e"


def compile_map(name):
    with open(os.path.join(MAPS, name)) as f:
        return mapgen.Compiler(mapgen.parse_description(f.read())).compile()


def lumps_of(data):
    version, = struct.unpack_from('<i', data, 4)
    out = []
    for i in range(17):
        off, length = struct.unpack_from('<ii', data, 8 + 8 * i)
        out.append(data[off:off + length])
    return version, out


def ints(buf, fmt_size, fmt):
    return [struct.unpack_from(fmt, buf, i) for i in range(0, len(buf), fmt_size)]


class Determinism(unittest.TestCase):
    def test_same_bytes_every_run(self):
        for name in ('jx_rooms.txt', 'jx_random.txt'):
            self.assertEqual(compile_map(name), compile_map(name), name)

    def test_rooms_map_hash(self):
        digest = hashlib.sha256(compile_map('jx_rooms.txt')).hexdigest()
        self.assertEqual(digest, ROOMS_SHA256)

    def test_malformed_set(self):
        with tempfile.TemporaryDirectory() as out:
            self.assertEqual(mapgen.main(['mapgen', '--malformed', os.path.join(MAPS, 'jx_rooms.txt'), out]), 0)
            with open(os.path.join(out, 'manifest.txt')) as f:
                entries = [line.rstrip('\n').split('\t') for line in f]
            self.assertGreater(len(entries), 30)
            names = set()
            for name, expect in entries:
                self.assertTrue(expect, name)
                self.assertNotIn(name, names)
                names.add(name)
                with open(os.path.join(out, name), 'rb') as f:
                    self.assertNotEqual(f.read(), compile_map('jx_rooms.txt'), name)


class Structure(unittest.TestCase):
    def check_map(self, name):
        data = compile_map(name)
        version, lumps = lumps_of(data)
        self.assertEqual(version, 46)
        for i, l in enumerate(lumps):
            if i not in (0, 16):
                self.assertEqual(len(l) % RECORD[i], 0, 'lump %d' % i)
        count = [len(l) // RECORD[i] for i, l in enumerate(lumps)]

        self.assertTrue(lumps[0].endswith(b'\0'))
        self.assertIn(b'"classname" "worldspawn"', lumps[0])

        planes = ints(lumps[2], 16, '<4f')
        for n in planes:
            self.assertAlmostEqual(n[0] ** 2 + n[1] ** 2 + n[2] ** 2, 1.0, places=5)
        nodes = ints(lumps[3], 36, '<3i')
        for i, (p, c0, c1) in enumerate(nodes):
            self.assertTrue(0 <= p < count[2])
            for c in (c0, c1):
                if c >= 0:
                    self.assertGreater(c, i)   # children after parents: no cycles
                    self.assertLess(c, count[3])
                else:
                    self.assertLess(-1 - c, count[4])
        leafs = ints(lumps[4], 48, '<2i24x4i')
        vis_clusters = struct.unpack_from('<i', lumps[16], 0)[0] if lumps[16] else 0
        for cluster, area, fs, ns, fb, nb in leafs:
            self.assertGreaterEqual(cluster, -1)
            self.assertLess(cluster, max(vis_clusters, 1))
            self.assertGreaterEqual(area, -1)
            self.assertTrue(0 <= fs and fs + ns <= count[5])
            self.assertTrue(0 <= fb and fb + nb <= count[6])
        for (s,) in ints(lumps[5], 4, '<i'):
            self.assertTrue(0 <= s < count[13])
        for (b,) in ints(lumps[6], 4, '<i'):
            self.assertTrue(0 <= b < count[8])
        models = ints(lumps[7], 40, '<6f4i')
        next_surface = 0
        for m in models:
            self.assertEqual(m[6], next_surface)   # contiguous surface ranges
            next_surface += m[7]
            self.assertTrue(0 <= m[8] and m[8] + m[9] <= count[8])
        brushes = ints(lumps[8], 12, '<3i')
        sides = ints(lumps[9], 8, '<2i')
        for first, n, shader in brushes:
            self.assertGreaterEqual(n, 6)
            self.assertTrue(first + n <= count[9])
            self.assertTrue(0 <= shader < count[1])
            for k in range(6):
                normal = planes[sides[first + k][0]][:3]
                axis, sign = k // 2, 1 if k % 2 else -1
                self.assertEqual(normal[axis], sign)
        for plane, shader in sides:
            self.assertTrue(0 <= plane < count[2] and 0 <= shader < count[1])
        indexes = ints(lumps[11], 4, '<i')
        for s in ints(lumps[13], 104, '<12i12f2i'):
            shader, fog, kind, fv, nv, fi, ni = s[:7]
            self.assertTrue(0 <= shader < count[1])
            self.assertTrue(-1 <= fog < count[12])
            self.assertIn(kind, (1, 2, 3, 4))
            self.assertTrue(0 <= fv and fv + nv <= count[10])
            if kind == 3:
                self.assertEqual(ni % 3, 0)
                self.assertTrue(0 <= fi and fi + ni <= count[11])
                for (k,) in indexes[fi:fi + ni]:
                    self.assertTrue(0 <= k < nv)
            elif kind == 4:
                self.assertEqual(nv, 0)
            elif kind == 1:
                self.assertTrue(3 <= nv <= 64)
                self.assertTrue(0 <= fi and fi + ni <= count[11])
                for (k,) in indexes[fi:fi + ni]:
                    self.assertTrue(0 <= k < nv)
            else:
                w, h = s[24], s[25]
                self.assertEqual(w * h, nv)
                self.assertTrue(w % 2 == 1 and h % 2 == 1 and 3 <= w <= 129 and 3 <= h <= 129)
        for name_, brush, side in ints(lumps[12], 72, '<64sii'):
            self.assertTrue(0 <= brush < count[8])
            self.assertTrue(-1 <= side < brushes[brush][1])
        # The light grid matches the world bounds at the default spacing.
        mins, maxs = models[0][0:3], models[0][3:6]
        size = (64, 64, 128)
        points = 1
        for a in range(3):
            lo = size[a] * math.ceil(mins[a] / size[a])
            hi = size[a] * math.floor(maxs[a] / size[a])
            points *= int((hi - lo) / size[a] + 1)
        self.assertEqual(len(lumps[15]), 8 * points)
        if lumps[16]:
            n, row = struct.unpack_from('<ii', lumps[16], 0)
            self.assertEqual(len(lumps[16]), 8 + n * row)
            self.assertGreaterEqual(row * 8, n)
            for c in range(n):
                self.assertTrue(lumps[16][8 + c * row + (c >> 3)] & (1 << (c & 7)), 'a cluster sees itself')
        return lumps

    def test_rooms(self):
        lumps = self.check_map('jx_rooms.txt')
        self.assertEqual(len(lumps[7]) // 40, 3)
        kinds = [struct.unpack_from('<i', lumps[13], i + 8)[0] for i in range(0, len(lumps[13]), 104)]
        self.assertEqual(sorted(set(kinds)), [1, 2, 3, 4])
        self.assertEqual(len(lumps[12]) // 72, 1)

    def test_random(self):
        self.check_map('jx_random.txt')

    def test_bench(self):
        lumps = self.check_map('jx_bench.txt')
        self.assertGreaterEqual(len(lumps[8]) // 12, 2000)


if __name__ == '__main__':
    unittest.main()
