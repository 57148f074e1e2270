#!/usr/bin/env python3
"""Writes the renderer's model content: MD3 meshes (levels of detail, tags,
several surfaces, the size limits), MD5 mesh and animation texts (joints,
weights, every component-flag combination), the 20548-byte font files and
their picture, and .skin files.  Everything is computed from fixed
formulas, so the same bytes come out of every run.

Usage: modelgen.py SAMPLEDIR TESTDIR
  SAMPLEDIR/  the sample data tree's basej3 (content a game may show)
  TESTDIR/    content for the tests and benchmarks only

SAMPLEDIR:
  models/jxtest/lod.md3, lod_1.md3, lod_2.md3
        a cube of half-size 16, two frames (frame 1 is 1.25 times larger),
        one surface each: "box" (level 0), "box_1", "BOX_2" (both load as
        "box"), shaders models/jxtest/lod0, lod1, lod2 (red, green,
        yellow)
  models/jxtest/tagged.md3
        40 frames; frame f is a cube of half-size 8 moved to x = f; tags
        "tag_head" (origin (f, 0, 10 + f), turned f x 9 degrees about z) and
        "tag_weapon" (origin (0, 4, 0), identity); surfaces "body" (shaders
        lod0, lod1) and "head_1" (no shaders)
  models/jxtest/arm.md5mesh
        joints "root" at the origin and "elbow" at (10, 0, 0); one mesh
        (shader models/jxtest/lit): a bar from x = 0 to 20, 2 wide and high,
        vertexes with x below 10 on the root, the others on the elbow, the
        two middle ones half on each
  models/jxtest/arm.md5anim
        2 frames; "elbow" takes its rotation z from component 0: frame 0
        none, frame 1 a turn of 90 degrees about z
  models/jxtest/flags.md5anim
        64 channels: channel 0 a root with no components, channel k (1..63)
        a child of channel 0 with componentFlags k; 2 frames.  Channel k's
        base position is (k, 2k, 3k) / 8 and its base rotation
        (k, -k, 2k) / 512.  In frame j component c is
        position: 100 (j + 1) + c          (bits 1, 2, 4)
        rotation: ((c mod 7) - 3) / 16 + j / 32   (bits 8, 16, 32)
  models/jxtest/lod_green.skin, tagged.skin
  fonts/fontImage_12.dat, fontImage_16.dat, fonts/jxfont.tga
        glyph c of size s: metrics (s, s - 2, 2, s / 2 + c mod 3, s / 2,
        s, c), texture coordinates of cell c in a 16 x 16 grid, shader
        "fonts/jxfont"; glyph 255's shader handle is 0x5a5a; the float
        after the glyphs is s / 48

TESTDIR:
  verts999.md3, verts1000.md3   one surface of 999 / 1000 vertexes
  tris1999.md3, tris2000.md3    one surface of 1999 / 2000 triangles
  bench.md5mesh                 999 vertexes (a 27 x 37 grid), four weights
                                each over 8 joints, 1872 triangles
  bench.md3                     the same grid in its bind pose as one frame
                                of one MD3 surface
"""
import math
import os
import struct
import sys


# ---------------------------------------------------------------------------
# MD3

def md3_normal(n):
    """The encoded direction: latitude << 8 | longitude, 256 steps a turn."""
    x, y, z = n
    lng = int(round(math.atan2(y, x) * 255 / (2 * math.pi))) & 255
    lat = int(round(math.acos(max(-1.0, min(1.0, z))) * 255 / (2 * math.pi))) & 255
    return (lat << 8) | lng


def pad(name, size):
    data = name.encode()
    assert len(data) < size
    return data + b"\0" * (size - len(data))


def md3_surface(name, shaders, st, frames, triangles):
    """frames: one list of (position, normal) per frame, len(st) each."""
    num_verts = len(st)
    header = 108
    ofs_tri = header
    ofs_shaders = ofs_tri + 12 * len(triangles)
    ofs_st = ofs_shaders + 68 * len(shaders)
    ofs_xyz = ofs_st + 8 * num_verts
    ofs_end = ofs_xyz + 8 * num_verts * len(frames)
    out = bytearray()
    out += b"TVP3" + pad(name, 64)
    out += struct.pack("<10i", 0, len(frames), len(shaders), num_verts, len(triangles),
                       ofs_tri, ofs_shaders, ofs_st, ofs_xyz, ofs_end)
    assert len(out) == header
    for t in triangles:
        out += struct.pack("<3i", *t)
    for s in shaders:
        out += pad(s, 64) + struct.pack("<i", 0)
    for s, t in st:
        out += struct.pack("<2f", s, t)
    for frame in frames:
        for (x, y, z), n in frame:
            out += struct.pack("<3hH", int(round(x * 64)), int(round(y * 64)), int(round(z * 64)), md3_normal(n))
    assert len(out) == ofs_end
    return bytes(out)


def md3_file(frames, tags, surfaces):
    """frames: (mins, maxs, localOrigin, radius, name); tags: per frame a
    list of (name, origin, axis); surfaces: surface byte strings."""
    num_tags = len(tags[0]) if tags else 0
    ofs_frames = 108
    ofs_tags = ofs_frames + 56 * len(frames)
    ofs_surfaces = ofs_tags + 112 * num_tags * len(frames)
    ofs_end = ofs_surfaces + sum(len(s) for s in surfaces)
    out = bytearray()
    out += b"TVP3" + struct.pack("<i", 15) + pad("jxtest", 64)
    out += struct.pack("<8i", 0, len(frames), num_tags, len(surfaces), 0, ofs_frames, ofs_tags, ofs_surfaces)
    out += struct.pack("<i", ofs_end)
    assert len(out) == 108
    for mins, maxs, origin, radius, name in frames:
        out += struct.pack("<10f", *mins, *maxs, *origin, radius) + pad(name, 16)
    for frame_tags in tags:
        for name, origin, axis in frame_tags:
            out += pad(name, 64) + struct.pack("<3f", *origin)
            for a in axis:
                out += struct.pack("<3f", *a)
    for s in surfaces:
        out += s
    assert len(out) == ofs_end
    return bytes(out)


CUBE_FACES = [  # normal, two in-face axes
    ((1, 0, 0), (0, 1, 0), (0, 0, 1)),
    ((-1, 0, 0), (0, -1, 0), (0, 0, 1)),
    ((0, 1, 0), (-1, 0, 0), (0, 0, 1)),
    ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
    ((0, 0, 1), (1, 0, 0), (0, 1, 0)),
    ((0, 0, -1), (1, 0, 0), (0, -1, 0)),
]


def cube(half, offset=(0, 0, 0)):
    """24 vertexes (four a face, outward, counter-clockwise seen from
    outside), their coordinates and 12 triangles."""
    verts, st, tris = [], [], []
    for n, u, v in CUBE_FACES:
        base = len(verts)
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = tuple(offset[k] + half * (n[k] + su * u[k] + sv * v[k]) for k in range(3))
            verts.append((p, n))
            st.append(((su + 1) / 2, (1 - sv) / 2))
        tris += [(base, base + 1, base + 2), (base, base + 2, base + 3)]
    return verts, st, tris


def cube_frame(half, offset=(0, 0, 0), name="frame"):
    mins = tuple(offset[k] - half for k in range(3))
    maxs = tuple(offset[k] + half for k in range(3))
    return (mins, maxs, (0, 0, 0), math.sqrt(3) * half + math.sqrt(sum(o * o for o in offset)), name)


def lod_models():
    files = {}
    for level, (surface, shader) in enumerate((("box", "models/jxtest/lod0"), ("box_1", "models/jxtest/lod1"),
                                               ("BOX_2", "models/jxtest/lod2"))):
        frames, boxes = [], []
        for half in (16, 20):
            verts, st, tris = cube(half)
            boxes.append(verts)
            frames.append(cube_frame(half))
        s = md3_surface(surface, [shader], st, boxes, tris)
        name = "lod.md3" if level == 0 else "lod_%d.md3" % level
        files[name] = md3_file(frames, [], [s])
    return files


def turn_z(degrees):
    a = math.radians(degrees)
    return ((math.cos(a), math.sin(a), 0), (0.0 - math.sin(a), math.cos(a), 0), (0, 0, 1))


def tagged_model():
    frames, tags, body, head = [], [], [], []
    _, st, tris = cube(8)
    for f in range(40):
        offset = (f, 0, 0)
        verts, _, _ = cube(8, offset)
        body.append(verts)
        head.append(cube(2, (f, 0, 10))[0])
        frames.append(cube_frame(8, offset, "f%d" % f))
        tags.append([("tag_head", (f, 0, 10 + f), turn_z(f * 9)),
                     ("tag_weapon", (0, 4, 0), turn_z(0))])
    surfaces = [md3_surface("body", ["models/jxtest/lod0", "models/jxtest/lod1"], st, body, tris),
                md3_surface("head_1", [], cube(2)[1], head, cube(2)[2])]
    return md3_file(frames, tags, surfaces)


def limit_model(verts, triangles):
    st = [((i % 10) / 10, (i // 10) / 100) for i in range(verts)]
    frame = [((i % 10, i // 10, 0), (0, 0, 1)) for i in range(verts)]
    tris = [(i % verts, (i + 1) % verts, (i + 2) % verts) for i in range(triangles)]
    s = md3_surface("limit", ["models/jxtest/lod0"], st, [frame], tris)
    return md3_file([((0, 0, -1), (10, verts // 10 + 1, 1), (0, 0, 0), 64, "limit")], [], [s])


# ---------------------------------------------------------------------------
# MD5 texts

def num(v):
    """A number as the files write it: short, and -0 written as 0."""
    text = ("%.7f" % v).rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def vec(values):
    return "( " + " ".join(num(v) for v in values) + " )"


def md5_mesh(joints, meshes):
    """joints: (name, parent, position, rotation xyz); meshes: (shader,
    verts (s, t, firstWeight, count), tris, weights (joint, bias, offset))."""
    lines = ["MD5Version 10", 'commandline "modelgen"', "",
             "numJoints %d" % len(joints), "numMeshes %d" % len(meshes), "", "joints {"]
    for name, parent, position, rotation in joints:
        lines.append('\t"%s"\t%d %s %s' % (name, parent, vec(position), vec(rotation)))
    lines.append("}")
    for shader, verts, tris, weights in meshes:
        lines += ["", "mesh {", '\tshader "%s"' % shader, "", "\tnumverts %d" % len(verts)]
        for i, (s, t, first, count) in enumerate(verts):
            lines.append("\tvert %d %s %d %d" % (i, vec((s, t)), first, count))
        lines += ["", "\tnumtris %d" % len(tris)]
        for i, t in enumerate(tris):
            lines.append("\ttri %d %d %d %d" % (i, *t))
        lines += ["", "\tnumweights %d" % len(weights)]
        for i, (joint, bias, offset) in enumerate(weights):
            lines.append("\tweight %d %d %s %s" % (i, joint, num(bias), vec(offset)))
        lines.append("}")
    return "\n".join(lines) + "\n"


def md5_anim(channels, frames, bounds, components):
    """channels: (name, parent, flags, first, basePosition, baseRotation xyz)."""
    lines = ["MD5Version 10", 'commandline "modelgen"', "",
             "numFrames %d" % len(frames), "numJoints %d" % len(channels), "frameRate 24",
             "numAnimatedComponents %d" % components, "", "hierarchy {"]
    for name, parent, flags, first, _, _ in channels:
        lines.append('\t"%s"\t%d %d %d' % (name, parent, flags, first))
    lines += ["}", "", "bounds {"]
    for mins, maxs in bounds:
        lines.append("\t%s %s" % (vec(mins), vec(maxs)))
    lines += ["}", "", "baseframe {"]
    for _, _, _, _, position, rotation in channels:
        lines.append("\t%s %s" % (vec(position), vec(rotation)))
    lines.append("}")
    for j, values in enumerate(frames):
        lines += ["", "frame %d {" % j, "\t" + " ".join(num(v) for v in values), "}"]
    return "\n".join(lines) + "\n"


def arm_mesh():
    joints = [("root", -1, (0, 0, 0), (0, 0, 0)), ("elbow", 0, (10, 0, 0), (0, 0, 0))]
    verts, weights, tris = [], [], []
    xs = (0, 5, 10, 15, 20)
    for i, x in enumerate(xs):
        for y, z in ((0, 0), (2, 0), (2, 2), (0, 2)):
            s, t = x / 20, (y + z) / 4
            if x < 10:
                verts.append((s, t, len(weights), 1))
                weights.append((0, 1, (x, y, z)))
            elif x == 10:
                verts.append((s, t, len(weights), 2))
                weights.append((0, 0.5, (x, y, z)))
                weights.append((1, 0.5, (x - 10, y, z)))
            else:
                verts.append((s, t, len(weights), 1))
                weights.append((1, 1, (x - 10, y, z)))
    for i in range(len(xs) - 1):
        a, b = 4 * i, 4 * (i + 1)
        for k in range(4):
            k2 = (k + 1) % 4
            tris += [(a + k, b + k, b + k2), (a + k, b + k2, a + k2)]
    return md5_mesh(joints, [("models/jxtest/lit", verts, tris, weights)])


def arm_anim():
    s = math.sin(math.radians(45))
    channels = [("root", -1, 0, 0, (0, 0, 0), (0, 0, 0)), ("elbow", 0, 32, 0, (10, 0, 0), (0, 0, 0))]
    bounds = [((0, 0, 0), (20, 2, 2)), ((0, 0, 0), (12, 10, 2))]
    return md5_anim(channels, [[0], [-s]], bounds, 1)


def flags_anim():
    channels, first = [("root", -1, 0, 0, (0, 0, 0), (0, 0, 0))], 0
    for k in range(1, 64):
        channels.append(("c%d" % k, 0, k, first, (k / 8, 2 * k / 8, 3 * k / 8), (k / 512, -k / 512, 2 * k / 512)))
        first += bin(k).count("1")
    frames = []
    for j in range(2):
        values = [0.0] * first
        for _, _, flags, at, _, _ in channels[1:]:
            c = at
            for bit in range(6):
                if flags & (1 << bit):
                    values[c] = 100 * (j + 1) + c if bit < 3 else ((c % 7) - 3) / 16 + j / 32
                    c += 1
        frames.append(values)
    bounds = [((-1, -2, -3), (1, 2, 3)), ((-4, -5, -6), (4, 5, 6))]
    return md5_anim(channels, frames, bounds, first)


BENCH_COLUMNS, BENCH_ROWS = 27, 37


def bench_grid_triangles():
    tris = []
    for r in range(BENCH_ROWS - 1):
        for c in range(BENCH_COLUMNS - 1):
            a = r * BENCH_COLUMNS + c
            tris += [(a, a + BENCH_COLUMNS, a + 1), (a + 1, a + BENCH_COLUMNS, a + BENCH_COLUMNS + 1)]
    return tris


def bench_mesh():
    joints = [("j%d" % i, i - 1, (4 * i, 0, 0), (0, 0, 0)) for i in range(8)]
    verts, weights = [], []
    for r in range(BENCH_ROWS):
        for c in range(BENCH_COLUMNS):
            verts.append((c / (BENCH_COLUMNS - 1), r / (BENCH_ROWS - 1), len(weights), 4))
            for k in range(4):
                joint = (c + r + k) % 8
                weights.append((joint, 0.25, (c - 4 * joint, r * 0.5, k * 0.25)))
    tris = bench_grid_triangles()
    assert len(verts) == 999 and len(tris) == 1872
    return md5_mesh(joints, [("models/jxtest/lit", verts, tris, weights)])


def bench_md3():
    """The skeletal bench mesh in its bind pose: vertex (c, r) at
    (c, r / 2, 0.375), the mean of its four weights' places."""
    st, frame = [], []
    for r in range(BENCH_ROWS):
        for c in range(BENCH_COLUMNS):
            st.append((c / (BENCH_COLUMNS - 1), r / (BENCH_ROWS - 1)))
            frame.append(((c, r / 2, 0.375), (0, 0, 1)))
    s = md3_surface("bench", ["models/jxtest/lit"], st, [frame], bench_grid_triangles())
    return md3_file([((0, 0, 0), (26, 18, 1), (0, 0, 0), 32, "bench")], [], [s])


# ---------------------------------------------------------------------------
# Fonts and their picture

def font_file(size):
    out = bytearray()
    for c in range(256):
        metrics = (size, size - 2, 2, size // 2 + c % 3, size // 2, size, c)
        s, t = (c % 16) / 16, (c // 16) / 16
        handle = 0x5a5a if c == 255 else 0
        out += struct.pack("<7i4fi", *metrics, s, t, s + 1 / 16, t + 1 / 16, handle) + pad("fonts/jxfont", 32)
    out += struct.pack("<f", size / 48) + pad("jxfont %d" % size, 64)
    assert len(out) == 20548
    return bytes(out)


def tga(width, height, pixel):
    out = bytearray(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8))
    for y in range(height - 1, -1, -1):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            out += bytes((b, g, r, a))
    return bytes(out)


def font_picture():
    # A 16 x 16 grid of 8 x 8 cells, each cell a frame of its own.
    def pixel(x, y):
        edge = x % 8 in (0, 7) or y % 8 in (0, 7)
        return (255, 255, 255, 255 if edge else 0)
    return tga(128, 128, pixel)


SKINS = {
    "models/jxtest/lod_green.skin": "// every level of the cube drawn green\nbox,models/jxtest/lod1\ntag_head,\n",
    "models/jxtest/tagged.skin": ("body, models/jxtest/lod2\n"
                                  "head,\"models/jxtest/missing\"\n"
                                  "tag_head,\n"
                                  "tag_weapon,\n"),
}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: modelgen.py SAMPLEDIR TESTDIR")
    sample, test = argv[1], argv[2]
    models = os.path.join(sample, "models", "jxtest")
    for name, data in lod_models().items():
        write(os.path.join(models, name), data)
    write(os.path.join(models, "tagged.md3"), tagged_model())
    write(os.path.join(models, "arm.md5mesh"), arm_mesh())
    write(os.path.join(models, "arm.md5anim"), arm_anim())
    write(os.path.join(models, "flags.md5anim"), flags_anim())
    for name, text in SKINS.items():
        write(os.path.join(sample, name), text)
    for size in (12, 16):
        write(os.path.join(sample, "fonts", "fontImage_%d.dat" % size), font_file(size))
    write(os.path.join(sample, "fonts", "jxfont.tga"), font_picture())

    write(os.path.join(test, "verts999.md3"), limit_model(999, 333))
    write(os.path.join(test, "verts1000.md3"), limit_model(1000, 333))
    write(os.path.join(test, "tris1999.md3"), limit_model(3, 1999))
    write(os.path.join(test, "tris2000.md3"), limit_model(3, 2000))
    write(os.path.join(test, "bench.md5mesh"), bench_mesh())
    write(os.path.join(test, "bench.md3"), bench_md3())


if __name__ == "__main__":
    main(sys.argv)
