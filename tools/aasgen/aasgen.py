#!/usr/bin/env python3
"""Navigation file generator: writes the ".aas" file of a map made by
tools/mapgen from the same description.

Usage:
    aasgen.py DESCRIPTION MAP.bsp OUT.aas

The file holds the area awareness data the bot library loads: areas (convex
boxes of the space a body's origin can occupy), their faces, edges and
vertexes, planes in pairs, the BSP node tree of axial planes, per-area
settings and the two presence boxes.  It carries no reachabilities, portals
or clusters: the library computes those after loading and writes the file
back.  The map's checksum (the engine's MD4 fold of the .bsp bytes) goes into
the header, so the library accepts the file only for that map.

How the space is cut.  Every solid brush, player-clip brush and patch (taken
as its bounding box; slanted brushes too, so the result is conservative) is
grown by each presence box into the region where a body's origin would
touch it.  A kd tree cuts the world's bounds at the faces of the grown boxes
and of the liquid brushes until every leaf is either covered by a box grown
by the crouching body (solid), or free of all grown boxes of one kind (an
area that fits both bodies, or only the crouching one).  Areas that cannot
be reached from a spawn point or a room's interior are made solid.  Each
area's six sides are tiled by the sides of the leaves they touch: a part
against another area is a face shared by both, a part against solid is a
solid face (a ground face when it is the floor of the area).

The output is deterministic: the same description and map give the same
bytes.
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'mapgen'))
import mapgen  # noqa: E402

AAS_IDENT = 0x53414145
AAS_VERSION = 5
SCRAMBLE_KEY = 0x6b             # the byte the library's header scrambler uses

PRESENCE_NONE, PRESENCE_NORMAL, PRESENCE_CROUCH = 1, 2, 4
AREAFLAG_GROUNDED, AREAFLAG_LIQUID = 0x1, 0x4
FACEFLAG_SOLID, FACEFLAG_GROUND = 0x1, 0x4
AREACONTENT_WATER, AREACONTENT_LAVA, AREACONTENT_SLIME = 0x1, 0x2, 0x4

CONTENTS_SOLID = 0x1
CONTENTS_LAVA, CONTENTS_SLIME, CONTENTS_WATER = 0x8, 0x10, 0x20
CONTENTS_PLAYERCLIP = 0x10000

NORMAL_BOX = ((-15.0, -15.0, -24.0), (15.0, 15.0, 32.0))
CROUCH_BOX = ((-15.0, -15.0, -24.0), (15.0, 15.0, 8.0))

SOLID, AREA = 0, 1


# ---------------------------------------------------------------------------
# The engine's map checksum: MD4 of the file, its four state words folded by
# exclusive or.

def md4_words(data):
    def f(x, y, z):
        return (x & y) | (~x & z)

    def g(x, y, z):
        return (x & y) | (x & z) | (y & z)

    def h(x, y, z):
        return x ^ y ^ z

    def rol(v, s):
        v &= 0xffffffff
        return ((v << s) | (v >> (32 - s))) & 0xffffffff

    msg = bytearray(data)
    bitlen = (8 * len(data)) & 0xffffffffffffffff
    msg.append(0x80)
    while len(msg) % 64 != 56:
        msg.append(0)
    msg += struct.pack('<Q', bitlen)
    a, b, c, d = 0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476
    for off in range(0, len(msg), 64):
        x = struct.unpack('<16I', bytes(msg[off:off + 64]))
        aa, bb, cc, dd = a, b, c, d
        for i in range(16):
            k = i
            s = (3, 7, 11, 19)[i % 4]
            if i % 4 == 0:
                a = rol(a + f(b, c, d) + x[k], s)
            elif i % 4 == 1:
                d = rol(d + f(a, b, c) + x[k], s)
            elif i % 4 == 2:
                c = rol(c + f(d, a, b) + x[k], s)
            else:
                b = rol(b + f(c, d, a) + x[k], s)
        for i in range(16):
            k = (i % 4) * 4 + i // 4
            s = (3, 5, 9, 13)[i % 4]
            t = 0x5a827999
            if i % 4 == 0:
                a = rol(a + g(b, c, d) + x[k] + t, s)
            elif i % 4 == 1:
                d = rol(d + g(a, b, c) + x[k] + t, s)
            elif i % 4 == 2:
                c = rol(c + g(d, a, b) + x[k] + t, s)
            else:
                b = rol(b + g(c, d, a) + x[k] + t, s)
        order = (0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15)
        for i in range(16):
            k = order[i]
            s = (3, 9, 11, 15)[i % 4]
            t = 0x6ed9eba1
            if i % 4 == 0:
                a = rol(a + h(b, c, d) + x[k] + t, s)
            elif i % 4 == 1:
                d = rol(d + h(a, b, c) + x[k] + t, s)
            elif i % 4 == 2:
                c = rol(c + h(d, a, b) + x[k] + t, s)
            else:
                b = rol(b + h(c, d, a) + x[k] + t, s)
        a = (a + aa) & 0xffffffff
        b = (b + bb) & 0xffffffff
        c = (c + cc) & 0xffffffff
        d = (d + dd) & 0xffffffff
    return a, b, c, d


def map_checksum(data):
    a, b, c, d = md4_words(data)
    v = a ^ b ^ c ^ d
    return v - (1 << 32) if v & 0x80000000 else v


# ---------------------------------------------------------------------------
# Obstacles

def grow(mins, maxs, box):
    """The region where an origin with this body touches the box."""
    lo = tuple(mins[i] - box[1][i] for i in range(3))
    hi = tuple(maxs[i] - box[0][i] for i in range(3))
    return lo, hi


def overlaps(a, b):
    return all(a[0][i] < b[1][i] and b[0][i] < a[1][i] for i in range(3))


def covers(outer, inner):
    return all(outer[0][i] <= inner[0][i] and inner[1][i] <= outer[1][i] for i in range(3))


class World:
    def __init__(self, desc):
        self.normal = []      # grown boxes that a standing body may not reach
        self.crouch = []      # the same for a crouching body
        self.liquids = []     # (box, area contents)
        lo = [1e30] * 3
        hi = [-1e30] * 3
        shaders = desc.shaders
        solids = []
        for brush in desc.world.brushes:
            contents = shaders[brush.shader][2]
            box = (brush.mins, brush.maxs)
            for i in range(3):
                lo[i] = min(lo[i], box[0][i])
                hi[i] = max(hi[i], box[1][i])
            if contents & (CONTENTS_SOLID | CONTENTS_PLAYERCLIP):
                solids.append(box)
            elif contents & CONTENTS_LAVA:
                self.liquids.append((box, AREACONTENT_LAVA))
            elif contents & CONTENTS_SLIME:
                self.liquids.append((box, AREACONTENT_SLIME))
            elif contents & CONTENTS_WATER:
                self.liquids.append((box, AREACONTENT_WATER))
        for patch in desc.world.patches:
            if shaders[patch.shader][2] & CONTENTS_SOLID:
                solids.append(patch.bounds())
        for box in solids:
            self.normal.append(grow(box[0], box[1], NORMAL_BOX))
            self.crouch.append(grow(box[0], box[1], CROUCH_BOX))
        self.bounds = (tuple(lo), tuple(hi))
        self.seeds = []
        for e in desc.entities:
            kv = dict(e)
            if kv.get('classname', '').startswith('info_player') and 'origin' in kv:
                self.seeds.append(tuple(float(v) for v in kv['origin'].split()))
        self.rooms = [(r[2], r[3]) for r in desc.rooms]


# ---------------------------------------------------------------------------
# The kd tree

class Leaf:
    def __init__(self, box, kind, presence=0, contents=0):
        self.box = box
        self.kind = kind
        self.presence = presence
        self.contents = contents
        self.number = 0


class Node:
    def __init__(self, axis, dist, front, back):
        self.axis = axis
        self.dist = dist
        self.front = front    # coordinates above dist
        self.back = back
        self.number = 0


def build(box, normal, crouch, liquids, leaves):
    crouch = [o for o in crouch if overlaps(o, box)]
    for o in crouch:
        if covers(o, box):
            leaf = Leaf(box, SOLID)
            leaves.append(leaf)
            return leaf
    normal = [o for o in normal if overlaps(o, box)]
    liquids = [w for w in liquids if overlaps(w[0], box)]
    # Candidate planes: faces of the boxes that still cut this box.  The
    # plane that cuts the fewest boxes wins (fewer pieces later), then the
    # one nearest the middle (a shallower tree).
    boxes = crouch + normal + [w[0] for w in liquids]
    cands = set()
    for o in boxes:
        for axis in range(3):
            for c in (o[0][axis], o[1][axis]):
                if box[0][axis] < c < box[1][axis]:
                    cands.add((axis, c))
    cands = sorted(cands)
    if len(cands) > 48:
        step = len(cands) / 48.0
        cands = [cands[int(i * step)] for i in range(48)]
    best = None
    for axis, c in cands:
        cut = 0
        for o in boxes:
            if o[0][axis] < c < o[1][axis]:
                cut += 1
        mid = 0.5 * (box[0][axis] + box[1][axis])
        key = (cut, abs(c - mid) / (box[1][axis] - box[0][axis]), axis, c)
        if best is None or key < best:
            best = key
    if best is None:
        presence = PRESENCE_CROUCH if normal else PRESENCE_NORMAL | PRESENCE_CROUCH
        contents = 0
        for w in liquids:
            contents |= w[1]
        leaf = Leaf(box, AREA, presence, contents)
        leaves.append(leaf)
        return leaf
    _, _, axis, c = best
    lo = list(box[1])
    lo[axis] = c
    hi = list(box[0])
    hi[axis] = c
    back = build((box[0], tuple(lo)), normal, crouch, liquids, leaves)
    front = build((tuple(hi), box[1]), normal, crouch, liquids, leaves)
    return Node(axis, c, front, back)


def find_leaf(node, point):
    while isinstance(node, Node):
        node = node.front if point[node.axis] > node.dist else node.back
    return node


# ---------------------------------------------------------------------------
# Sides and faces

def side_rect(box, axis):
    """The other two axes of a side, as (u0, v0, u1, v1)."""
    u, v = (axis + 1) % 3, (axis + 2) % 3
    return box[0][u], box[0][v], box[1][u], box[1][v]


def find_neighbours(leaves):
    """Per leaf and side (axis, 0 min / 1 max): the leaves across it with
    the shared rectangle."""
    by_plane = {}
    for leaf in leaves:
        for axis in range(3):
            by_plane.setdefault((axis, leaf.box[0][axis], 0), []).append(leaf)
            by_plane.setdefault((axis, leaf.box[1][axis], 1), []).append(leaf)
    return by_plane


def overlap_rect(a, b):
    u0, v0 = max(a[0], b[0]), max(a[1], b[1])
    u1, v1 = min(a[2], b[2]), min(a[3], b[3])
    if u0 < u1 and v0 < v1:
        return u0, v0, u1, v1
    return None


def flood_reachable(leaves, by_plane, world, root):
    seeds = []
    for p in world.seeds:
        leaf = find_leaf(root, p)
        if leaf.kind == AREA:
            seeds.append(leaf)
    for mins, maxs in world.rooms:
        for leaf in leaves:
            if leaf.kind != AREA:
                continue
            centre = [0.5 * (leaf.box[0][i] + leaf.box[1][i]) for i in range(3)]
            if all(mins[i] < centre[i] < maxs[i] for i in range(3)):
                seeds.append(leaf)
                break
    keep = set()
    stack = list(seeds)
    while stack:
        leaf = stack.pop()
        if id(leaf) in keep:
            continue
        keep.add(id(leaf))
        for axis in range(3):
            for side in range(2):
                c = leaf.box[side][axis]
                for other in by_plane.get((axis, c, 1 - side), []):
                    if other.kind == AREA and id(other) not in keep and \
                            overlap_rect(side_rect(leaf.box, axis), side_rect(other.box, axis)):
                        stack.append(other)
    for leaf in leaves:
        if leaf.kind == AREA and id(leaf) not in keep:
            leaf.kind = SOLID


def merge_areas(leaves):
    """Joins area leaves that share a whole side and have the same presence
    and contents: the union of two such boxes is a box, so the merged area
    stays convex.  Returns the area records; every kd leaf points at its
    record through .area (None for solid leaves)."""
    areas = []
    for leaf in leaves:
        leaf.area = None
        if leaf.kind == AREA:
            a = Leaf(leaf.box, AREA, leaf.presence, leaf.contents)
            a.alive = True
            leaf.area = a
            areas.append(a)
    for leaf in leaves:
        if leaf.area:
            leaf.area.members = []
    for leaf in leaves:
        if leaf.area:
            leaf.area.members.append(leaf)
    changed = True
    while changed:
        changed = False
        for axis in (2, 0, 1):
            by_min = {}
            for a in areas:
                if a.alive:
                    by_min[(a.box[0][axis], side_rect(a.box, axis), a.presence, a.contents)] = a
            for a in areas:
                if not a.alive:
                    continue
                while True:
                    key = (a.box[1][axis], side_rect(a.box, axis), a.presence, a.contents)
                    b = by_min.get(key)
                    if b is None or b is a or not b.alive:
                        break
                    del by_min[key]
                    old = (a.box[0][axis], side_rect(a.box, axis), a.presence, a.contents)
                    hi = list(a.box[1])
                    hi[axis] = b.box[1][axis]
                    a.box = (a.box[0], tuple(hi))
                    b.alive = False
                    for m in b.members:
                        m.area = a
                    a.members.extend(b.members)
                    by_min[old] = a
                    changed = True
    return [a for a in areas if a.alive]


def rect_minus(rect, holes):
    """rect with the holes cut out, as disjoint rectangles (deterministic)."""
    pieces = [rect]
    for h in holes:
        out = []
        for p in pieces:
            o = overlap_rect(p, h)
            if not o:
                out.append(p)
                continue
            u0, v0, u1, v1 = p
            if u0 < o[0]:
                out.append((u0, v0, o[0], v1))
            if o[2] < u1:
                out.append((o[2], v0, u1, v1))
            if v0 < o[1]:
                out.append((o[0], v0, o[2], o[1]))
            if o[3] < v1:
                out.append((o[0], o[3], o[2], v1))
        pieces = out
    return pieces


class Builder:
    def __init__(self):
        self.vertexes = []
        self.vertex_index = {}
        self.planes = []
        self.plane_index = {}
        self.edges = [(0, 0)]
        self.edge_index = {}
        self.edgeindex = []
        self.faces = [(0, 0, 0, 0, 0, 0)]
        self.faceindex = []

    def vertex(self, p):
        p = tuple(mapgen.f32(c) for c in p)
        if p not in self.vertex_index:
            self.vertex_index[p] = len(self.vertexes)
            self.vertexes.append(p)
        return self.vertex_index[p]

    def plane(self, axis, dist):
        """The plane facing +axis (even number); its pair faces -axis."""
        key = (axis, dist)
        if key not in self.plane_index:
            self.plane_index[key] = len(self.planes)
            n = [0.0, 0.0, 0.0]
            n[axis] = 1.0
            self.planes.append((tuple(n), dist, axis))
            n = [0.0, 0.0, 0.0]
            n[axis] = -1.0
            self.planes.append((tuple(n), -dist, axis))
        return self.plane_index[key]

    def edge(self, a, b):
        key = (min(a, b), max(a, b))
        if key not in self.edge_index:
            self.edge_index[key] = len(self.edges)
            self.edges.append(key)
        n = self.edge_index[key]
        return n if a == key[0] else -n

    def face(self, axis, dist, rect, front, back, flags):
        """A rectangle on the plane facing +axis at dist; front lies above.
        Its edges run clockwise seen from the front, which keeps the inside
        of every edge on the side the library's containment test expects."""
        u, v = (axis + 1) % 3, (axis + 2) % 3
        corners = []
        for cu, cv in ((rect[0], rect[1]), (rect[0], rect[3]), (rect[2], rect[3]), (rect[2], rect[1])):
            p = [0.0, 0.0, 0.0]
            p[axis] = dist
            p[u] = cu
            p[v] = cv
            corners.append(self.vertex(p))
        plane = self.plane(axis, dist)
        first = len(self.edgeindex)
        for i in range(4):
            self.edgeindex.append(self.edge(corners[i], corners[(i + 1) % 4]))
        self.faces.append((plane, flags, 4, first, front, back))
        return len(self.faces) - 1


def compile_aas(desc, bsp_bytes):
    world = World(desc)
    leaves = []
    pad = 64.0
    box = (tuple(c - pad for c in world.bounds[0]), tuple(c + pad for c in world.bounds[1]))
    root = build(box, world.normal, world.crouch, world.liquids, leaves)
    by_plane = find_neighbours(leaves)
    flood_reachable(leaves, by_plane, world, root)

    areas = merge_areas(leaves)
    for i, a in enumerate(areas):
        a.number = i + 1
    cells = [a for a in areas] + [leaf for leaf in leaves if leaf.kind == SOLID]
    by_plane = find_neighbours(cells)

    b = Builder()
    area_faces = {leaf.number: [] for leaf in areas}
    for leaf in areas:
        for axis in range(3):
            for side in range(2):
                c = leaf.box[side][axis]
                rect = side_rect(leaf.box, axis)
                shared = []
                for other in by_plane.get((axis, c, 1 - side), []):
                    o = overlap_rect(rect, side_rect(other.box, axis))
                    if o:
                        shared.append((other, o))
                holes = []
                for other, o in shared:
                    if other.kind != AREA:
                        continue
                    holes.append(o)
                    # A face between two areas is made once, by the area
                    # below it on the axis (the back area).
                    if side == 1:
                        n = b.face(axis, c, o, other.number, leaf.number, 0)
                        area_faces[leaf.number].append(-n)
                        area_faces[other.number].append(n)
                # Against solid (solid leaves and the outside alike).
                for piece in rect_minus(rect, holes):
                    flags = FACEFLAG_SOLID
                    if axis == 2 and side == 0:
                        flags |= FACEFLAG_GROUND
                    if side == 0:
                        # min side: the area lies above the plane (front)
                        n = b.face(axis, c, piece, leaf.number, 0, flags)
                        area_faces[leaf.number].append(n)
                    else:
                        # max side: the area lies below the plane (back)
                        n = b.face(axis, c, piece, 0, leaf.number, flags)
                        area_faces[leaf.number].append(-n)

    # Nodes in pre-order from 1; leaves as children: -area or 0.
    nodes = [(0, 0, 0)]

    def number(node):
        if isinstance(node, Leaf):
            return -node.area.number if node.kind == AREA else 0
        index = len(nodes)
        nodes.append(None)
        plane = b.plane(node.axis, node.dist)
        front = number(node.front)
        back = number(node.back)
        nodes[index] = (plane, front, back)
        return index

    number(root)

    area_recs = [struct.pack('<3i9f', 0, 0, 0, *([0.0] * 9))]
    settings = [struct.pack('<7i', 0, 0, 0, 0, 0, 0, 0)]
    for leaf in areas:
        lst = area_faces[leaf.number]
        first = len(b.faceindex)
        b.faceindex.extend(lst)
        grounded = any(b.faces[abs(f)][1] & FACEFLAG_GROUND for f in lst)
        flags = (AREAFLAG_GROUNDED if grounded else 0) | (AREAFLAG_LIQUID if leaf.contents else 0)
        lo, hi = leaf.box
        centre = [0.5 * (lo[i] + hi[i]) for i in range(3)]
        area_recs.append(struct.pack('<3i9f', leaf.number, len(lst), first, *lo, *hi, *centre))
        settings.append(struct.pack('<7i', leaf.contents, flags, leaf.presence, 0, 0, 0, 0))

    lumps = []
    lumps.append(b''.join(struct.pack('<2i6f', kind, 0, *box[0], *box[1])
                          for kind, box in ((PRESENCE_NORMAL, NORMAL_BOX), (PRESENCE_CROUCH, CROUCH_BOX))))
    lumps.append(b''.join(struct.pack('<3f', *p) for p in b.vertexes))
    lumps.append(b''.join(struct.pack('<4fi', *n, d, t) for n, d, t in b.planes))
    lumps.append(b''.join(struct.pack('<2i', *e) for e in b.edges))
    lumps.append(b''.join(struct.pack('<i', e) for e in b.edgeindex))
    lumps.append(b''.join(struct.pack('<6i', *f) for f in b.faces))
    lumps.append(b''.join(struct.pack('<i', f) for f in b.faceindex))
    lumps.append(b''.join(area_recs))
    lumps.append(b''.join(settings))
    lumps.append(b'')   # reachabilities: computed by the library
    lumps.append(b''.join(struct.pack('<3i', *n) for n in nodes))
    lumps.append(b'')   # portals, portal index, clusters: the library's clustering
    lumps.append(b'')
    lumps.append(b'')
    return write_aas(map_checksum(bsp_bytes), lumps), len(areas), len(nodes) - 1


def scramble(data):
    return bytes(c ^ ((i * SCRAMBLE_KEY) & 0xff) for i, c in enumerate(data))


def write_aas(checksum, lumps):
    table = b''
    offset = 124
    for lump in lumps:
        table += struct.pack('<2i', offset, len(lump))
        offset += len(lump)
    head = struct.pack('<i', checksum) + table
    return struct.pack('<2i', AAS_IDENT, AAS_VERSION) + scramble(head) + b''.join(lumps)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1]) as f:
        desc = mapgen.parse_description(f.read())
    with open(argv[2], 'rb') as f:
        bsp = f.read()
    data, areas, nodes = compile_aas(desc, bsp)
    os.makedirs(os.path.dirname(os.path.abspath(argv[3])), exist_ok=True)
    with open(argv[3], 'wb') as f:
        f.write(data)
    print('%s: %d areas, %d nodes, %d bytes' % (argv[3], areas, nodes, len(data)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
