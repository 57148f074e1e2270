"""The navigation-file generator: deterministic output, the engine's map
checksum in the header, and worlds whose pieces fit: every index inside its
array, every area's sides tiled exactly by its faces, faces walked so that
the library's containment test sees their inside, and a node tree that puts
every area's centre into that area."""

import os
import struct
import sys
import unittest

SOURCE = os.environ.get('JEXAL_SOURCE', os.path.join(os.path.dirname(__file__), '..', '..'))
sys.path.insert(0, os.path.join(SOURCE, 'tools', 'aasgen'))
import aasgen  # noqa: E402
import mapgen  # noqa: E402

MAPS = os.path.join(SOURCE, 'tools', 'mapgen', 'maps')
NAVTEST = os.path.join(SOURCE, 'tools', 'aasgen', 'maps', 'jx_navtest.txt')
SIZES = [32, 12, 20, 8, 4, 24, 4, 48, 28, 44, 12, 20, 4, 16]


def build(desc_path):
    with open(desc_path) as f:
        text = f.read()
    bsp = mapgen.Compiler(mapgen.parse_description(text)).compile()
    data, _, _ = aasgen.compile_aas(mapgen.parse_description(text), bsp)
    return data, bsp


class World:
    def __init__(self, data):
        assert struct.unpack_from('<2i', data, 0) == (aasgen.AAS_IDENT, 5)
        head = aasgen.scramble(data[8:124])
        self.checksum, = struct.unpack_from('<i', head, 0)
        self.lumps = []
        for i in range(14):
            off, length = struct.unpack_from('<2i', head, 4 + 8 * i)
            assert length % SIZES[i] == 0
            self.lumps.append(data[off:off + length])
        rec = lambda i, fmt: [struct.unpack_from(fmt, self.lumps[i], k)
                              for k in range(0, len(self.lumps[i]), SIZES[i])]
        self.vertexes = rec(1, '<3f')
        self.planes = rec(2, '<4fi')
        self.edges = rec(3, '<2i')
        self.edgeindex = [e[0] for e in rec(4, '<i')]
        self.faces = rec(5, '<6i')
        self.faceindex = [f[0] for f in rec(6, '<i')]
        self.areas = rec(7, '<3i9f')
        self.settings = rec(8, '<7i')
        self.nodes = rec(10, '<3i')

    def point_area(self, p):
        node = 1
        while node > 0:
            plane, front, back = self.nodes[node]
            n = self.planes[plane]
            d = n[0] * p[0] + n[1] * p[1] + n[2] * p[2] - n[3]
            node = front if d > 0 else back
        return -node


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


class AasgenTest(unittest.TestCase):
    def test_output_is_deterministic_and_names_its_map(self):
        a, bsp = build(NAVTEST)
        b, _ = build(NAVTEST)
        self.assertEqual(a, b)
        w = World(a)
        self.assertEqual(w.checksum, aasgen.map_checksum(bsp))
        # No reachabilities, portals or clusters: the library computes them.
        self.assertEqual([len(w.lumps[i]) for i in (9, 11, 12, 13)], [0, 0, 0, 0])

    def test_md4_fold_matches_known_digests(self):
        # MD4 of "" and "abc" (the published test vectors), as four
        # little-endian words, folded by exclusive or.
        for text, digest in ((b'', '31d6cfe0d16ae931b73c59d7e0c089c0'),
                             (b'abc', 'a448017aaf21d8525fc10ae87aa6729d')):
            words = struct.unpack('<4I', bytes.fromhex(digest))
            self.assertEqual(aasgen.md4_words(text), words)

    def check_world(self, data):
        w = World(data)
        na = len(w.areas)
        self.assertEqual(len(w.settings), na)
        for e in w.edges[1:]:
            self.assertTrue(all(0 <= v < len(w.vertexes) for v in e))
        for e in w.edgeindex:
            self.assertTrue(0 < abs(e) < len(w.edges))
        for plane, flags, count, first, front, back in w.faces[1:]:
            self.assertTrue(0 <= plane < len(w.planes))
            self.assertTrue(0 <= first and first + count <= len(w.edgeindex))
            self.assertTrue(0 <= front < na and 0 <= back < na)
            self.assertTrue(front or back)
            self.assertEqual(bool(flags & aasgen.FACEFLAG_SOLID), not (front and back))
        for n in range(1, len(w.planes), 2):
            a, b = w.planes[n - 1], w.planes[n]
            self.assertEqual((a[0], a[1], a[2], a[3]), (-b[0], -b[1], -b[2], -b[3]))
        for number, count, first, *box in w.areas[1:]:
            mins, maxs, centre = box[0:3], box[3:6], box[6:9]
            self.assertEqual(w.point_area(centre), number)
            sides = {}
            for entry in w.faceindex[first:first + count]:
                face = w.faces[abs(entry)]
                self.assertEqual(face[4] if entry > 0 else face[5], number)
                n = w.planes[face[0] ^ (1 if entry > 0 else 0)]  # facing out of the area
                # Every point of the area lies behind its outward planes.
                self.assertLessEqual(sum(n[i] * centre[i] for i in range(3)) - n[3], 0)
                # Clockwise seen from the face's front: the face's centre is
                # inside every edge of the library's containment test.
                verts = []
                for k in range(face[2]):
                    e = w.edgeindex[face[3] + k]
                    v = w.edges[abs(e)]
                    verts.append(w.vertexes[v[0] if e > 0 else v[1]])
                mid = [sum(v[i] for v in verts) / len(verts) for i in range(3)]
                normal = w.planes[face[0]][:3]
                for k in range(len(verts)):
                    a, b = verts[k], verts[(k + 1) % len(verts)]
                    sep = cross([b[i] - a[i] for i in range(3)], normal)
                    self.assertGreater(sum((mid[i] - a[i]) * sep[i] for i in range(3)), 0)
                axis = [i for i in range(3) if normal[i]][0]
                u, v = (axis + 1) % 3, (axis + 2) % 3
                us = [p[u] for p in verts]
                vs = [p[v] for p in verts]
                key = (axis, verts[0][axis])
                sides[key] = sides.get(key, 0) + (max(us) - min(us)) * (max(vs) - min(vs))
            # The six sides are covered exactly.
            self.assertEqual(len(sides), 6)
            for (axis, c), surface in sides.items():
                u, v = (axis + 1) % 3, (axis + 2) % 3
                self.assertIn(c, (mins[axis], maxs[axis]))
                self.assertAlmostEqual(surface, (maxs[u] - mins[u]) * (maxs[v] - mins[v]), places=2)

    def test_navtest_world_fits_together(self):
        data, _ = build(NAVTEST)
        self.check_world(data)
        w = World(data)
        # The spawn point lies in a grounded area fit for both bodies.
        area = w.point_area((100, 64, 24.25))
        self.assertEqual(w.settings[area][1] & aasgen.AREAFLAG_GROUNDED, aasgen.AREAFLAG_GROUNDED)
        self.assertEqual(w.settings[area][2], aasgen.PRESENCE_NORMAL | aasgen.PRESENCE_CROUCH)

    def test_sample_rooms_fit_together(self):
        for name in ('jx_rooms.txt', 'jx_refroom.txt'):
            data, _ = build(os.path.join(MAPS, name))
            self.check_world(data)


if __name__ == '__main__':
    unittest.main()
