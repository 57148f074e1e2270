"""The model content generator: the same bytes every run (pinned), MD3
files whose every offset and index stays inside the file as the loader
requires, the size-limit meshes at their limits, and 20548-byte fonts."""

import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get('JEXAL_SOURCE', os.path.join(os.path.dirname(__file__), '..', '..'))
MODELGEN = os.path.join(SOURCE, 'tools', 'modelgen', 'modelgen.py')
# Pinned: any change to the generator's output must be deliberate.
CONTENT_SHA256 = "971161609df9edefb4bda353d886956d613d298ef342afeeef01a75868fdbdf5"


def generate(root):
    sample, test = os.path.join(root, 'sample'), os.path.join(root, 'test')
    subprocess.run([sys.executable, MODELGEN, sample, test], check=True)
    files = {}
    for base in (sample, test):
        for d, _, names in os.walk(base):
            for n in names:
                p = os.path.join(d, n)
                with open(p, 'rb') as f:
                    files[os.path.relpath(p, root).replace(os.sep, '/')] = f.read()
    return files


def digest(files):
    h = hashlib.sha256()
    for name in sorted(files):
        h.update(name.encode() + b'\0' + files[name])
    return h.hexdigest()


def md3_surfaces(data):
    """Checks the layout the loader proves and gives (name, verts, tris)."""
    ident, version = data[:4], struct.unpack_from('<i', data, 4)[0]
    assert ident == b'TVP3' and version == 15
    frames, tags, surfaces, _, ofs_frames, ofs_tags, ofs_surfaces, ofs_end = struct.unpack_from('<8i', data, 76)
    assert ofs_end == len(data)
    assert ofs_frames + 56 * frames <= ofs_end and ofs_tags + 112 * frames * tags <= ofs_end
    out, at = [], ofs_surfaces
    for _ in range(surfaces):
        name = data[at + 4:at + 68].split(b'\0')[0].decode()
        (_, s_frames, shaders, verts, tris, o_tri, o_sh, o_st, o_xyz, s_end) = struct.unpack_from('<10i', data, at + 68)
        assert s_frames == frames
        for off, count, size in ((o_tri, tris, 12), (o_sh, shaders, 68), (o_st, verts, 8), (o_xyz, verts * frames, 8)):
            assert at + off + count * size <= at + s_end <= ofs_end
        for i in range(3 * tris):
            assert 0 <= struct.unpack_from('<i', data, at + o_tri + 4 * i)[0] < verts
        out.append((name, verts, tris))
        at += s_end
    assert at == ofs_end
    return out


class ModelContent(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
            cls.files = generate(a)
            cls.again = generate(b)

    def test_same_bytes_every_run(self):
        self.assertEqual(self.files, self.again)
        self.assertEqual(digest(self.files), CONTENT_SHA256)

    def test_meshes_keep_inside_their_files(self):
        expected = {
            'sample/models/jxtest/lod.md3': [('box', 24, 12)],
            'sample/models/jxtest/lod_1.md3': [('box_1', 24, 12)],
            'sample/models/jxtest/lod_2.md3': [('BOX_2', 24, 12)],
            'sample/models/jxtest/tagged.md3': [('body', 24, 12), ('head_1', 24, 12)],
            'test/verts999.md3': [('limit', 999, 333)],
            'test/verts1000.md3': [('limit', 1000, 333)],
            'test/tris1999.md3': [('limit', 3, 1999)],
            'test/tris2000.md3': [('limit', 3, 2000)],
            'test/bench.md3': [('bench', 999, 1872)],
        }
        for name, surfaces in expected.items():
            self.assertEqual(md3_surfaces(self.files[name]), surfaces, name)

    def test_fonts_and_skins(self):
        for size in (12, 16):
            font = self.files['sample/fonts/fontImage_%d.dat' % size]
            self.assertEqual(len(font), 20548)
            self.assertEqual(struct.unpack_from('<i', font, 255 * 80 + 44)[0], 0x5a5a)
            self.assertAlmostEqual(struct.unpack_from('<f', font, 20480)[0], size / 48, places=6)
        self.assertIn(b'tag_head,', self.files['sample/models/jxtest/tagged.skin'])

    def test_skeletal_texts(self):
        bench = self.files['test/bench.md5mesh'].decode()
        self.assertIn('numverts 999\n', bench)
        self.assertIn('numtris 1872\n', bench)
        self.assertIn('numweights 3996\n', bench)
        flags = self.files['sample/models/jxtest/flags.md5anim'].decode()
        self.assertIn('numJoints 64\n', flags)
        self.assertIn('numAnimatedComponents 192\n', flags)
        for k in range(1, 64):
            self.assertIn('"c%d"\t0 %d ' % (k, k), flags)


if __name__ == '__main__':
    unittest.main()
