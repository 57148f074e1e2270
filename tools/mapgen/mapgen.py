#!/usr/bin/env python3
"""Map generator: writes version-46 BSP files with all 17 lumps from a small
text description.

The output is deterministic: the same description (and seed) always gives the
same bytes.  The maps carry what the collision model, the renderer's world
loader and the bot library read: shaders, planes (in front/back pairs), a
kd-style BSP tree with real leafs, clusters, areas and visibility rows, brushes
(axial and slanted), inline models, planar faces with vertexes and indexes,
curved patches, fog volumes, a matching light grid and entity text.

Usage:
    mapgen.py DESCRIPTION OUT.bsp            one map
    mapgen.py --malformed GOOD.desc OUTDIR   broken variants + manifest.txt

Description format, one statement per line ('#' starts a comment):

    seed N
    shader ID NAME SURFACEFLAGS CONTENTS      (later lines name it by ID)
    room NAME AREA x0 y0 z0 x1 y1 z1          an empty region = one cluster
    see ROOM ROOM                             extra visibility (both ways)
    brush SHADER x0 y0 z0 x1 y1 z1            axial box
    slant SHADER x0 y0 z0 x1 y1 z1 nx ny nz   box cut by the plane through its
                                              centre with normal n (the part
                                              behind the plane stays solid)
    random N SHADER x0 y0 z0 x1 y1 z1 MIN MAX [SLANTPCT]
                                              N random boxes (some slanted)
    patch SHADER W H  x y z ...  (W*H points, row by row)
    arch SHADER x0 y0 z0 x1 y1 z1 [W H]       a curved ceiling along x
    pipe SHADER cx cy z0 z1 R                 a closed cylinder (wrapping)
    soup SHADER cx cy cz SIZE                 a triangle mesh (a pyramid)
    flare SHADER x y z  r g b  nx ny nz       a flare
    model NAME                                brushes up to 'end' form an
    end                                       inline model
    fog SHADER x0 y0 z0 x1 y1 z1              a fog volume (brush + record)
    entity CLASSNAME [KEY VALUE]...           values may be "quoted";
                                              "model" "@NAME" names a model
    gridsize X Y Z                            light grid spacing
    lmcolor R G B | lmcolor none              lightmap colour (bytes) of the
                                              faces of the brushes that follow
    lightgrid lit                             the light grid from the light
                                              entities (else a constant one)
    randomlights N x0 y0 z0 x1 y1 z1 MIN MAX  N light entities in the box, of
                                              radius MIN..MAX (after the seed)
    randompatches N SHADER x0 y0 z0 x1 y1 z1 SIZE
                                              N curved 3 x 3 patches SIZE wide
    patchgroup / endgroup                     the patches between share one
                                              LoD group (their seams stitch)
    fogside N                                 visible side of the fog volumes
                                              that follow (-1 none)
    fogsurfaces                               surfaces inside a fog volume
                                              carry its fog number
    cullhidden                                no face for an axial side that
                                              one solid axial brush covers

Lightmaps: every lightmapped face gets a 16 x 16 block of one colour in a
128 x 128 page (64 blocks a page), its lightmap coordinates spanning the
block's texel centres, so filtering never reaches a neighbour's colour.
"""

import math
import os
import random
import shlex
import struct
import sys

BSP_VERSION = 46
LUMP_COUNT = 17
HEADER_SIZE = 8 + LUMP_COUNT * 8

CONTENTS_SOLID = 0x1
CONTENTS_FOG = 0x40
SURF_NODRAW = 0x80

(LUMP_ENTITIES, LUMP_SHADERS, LUMP_PLANES, LUMP_NODES, LUMP_LEAFS,
 LUMP_LEAFSURFACES, LUMP_LEAFBRUSHES, LUMP_MODELS, LUMP_BRUSHES,
 LUMP_BRUSHSIDES, LUMP_DRAWVERTS, LUMP_DRAWINDEXES, LUMP_FOGS, LUMP_SURFACES,
 LUMP_LIGHTMAPS, LUMP_LIGHTGRID, LUMP_VISIBILITY) = range(17)

SURF_PLANAR, SURF_PATCH, SURF_SOUP, SURF_FLARE = 1, 2, 3, 4


# ---------------------------------------------------------------------------
# Small vector helpers (tuples of three floats)

def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
            a[0] * b[1] - a[1] * b[0])


def normalize(a):
    length = math.sqrt(dot(a, a))
    if length == 0:
        return (0.0, 0.0, 0.0)
    return (a[0] / length, a[1] / length, a[2] / length)


def f32(x):
    """Rounds to the nearest 32-bit float, as the file stores it."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


def f32v(v):
    return (f32(v[0]), f32(v[1]), f32(v[2]))


# ---------------------------------------------------------------------------
# Windings (for the drawn faces)

def base_winding(normal, dist):
    best, axis = -1.0, 0
    for i in range(3):
        if abs(normal[i]) > best:
            best, axis = abs(normal[i]), i
    up = (0.0, 0.0, 1.0) if axis != 2 else (1.0, 0.0, 0.0)
    up = normalize(sub(up, scale(normal, dot(up, normal))))
    org = scale(normal, dist)
    right = cross(up, normal)
    up = scale(up, 65536.0)
    right = scale(right, 65536.0)
    return [add(sub(org, right), up), add(add(org, right), up),
            sub(add(org, right), up), sub(sub(org, right), up)]


def clip_winding(points, normal, dist, eps=0.01):
    """Keeps the part of the polygon behind the plane."""
    if not points:
        return points
    dists = [dot(p, normal) - dist for p in points]
    if all(d <= eps for d in dists):
        return points
    out = []
    n = len(points)
    for i in range(n):
        p, d = points[i], dists[i]
        q, dq = points[(i + 1) % n], dists[(i + 1) % n]
        if d <= eps:
            out.append(p)
        if (d > eps and dq < -eps) or (d < -eps and dq > eps):
            t = d / (d - dq)
            out.append(add(p, scale(sub(q, p), t)))
    return out


# ---------------------------------------------------------------------------
# The map being built

class Brush:
    def __init__(self, shader, mins, maxs, slant=None, lmcolor=None):
        self.shader = shader
        self.lmcolor = lmcolor
        self.mins = tuple(float(v) for v in mins)
        self.maxs = tuple(float(v) for v in maxs)
        # Sides: (normal, dist) with the six axial ones first in the order
        # -x, +x, -y, +y, -z, +z.
        self.sides = []
        for a in range(3):
            n = [0.0, 0.0, 0.0]
            n[a] = -1.0
            self.sides.append((tuple(n), -self.mins[a]))
            n = [0.0, 0.0, 0.0]
            n[a] = 1.0
            self.sides.append((tuple(n), self.maxs[a]))
        if slant is not None:
            n = normalize(slant)
            centre = scale(add(self.mins, self.maxs), 0.5)
            self.sides.append((f32v(n), f32(dot(n, centre))))
        self.axial = slant is None

    def windings(self):
        """The polygon of every side, clipped by the brush's other sides."""
        out = []
        for i, (n, d) in enumerate(self.sides):
            w = base_winding(n, d)
            for j, (n2, d2) in enumerate(self.sides):
                if i != j:
                    w = clip_winding(w, n2, d2)
            out.append(w if len(w) >= 3 else [])
        return out


class Patch:
    def __init__(self, shader, width, height, points):
        self.group = None
        self.shader = shader
        self.width = width
        self.height = height
        self.points = [tuple(float(c) for c in p) for p in points]

    def bounds(self):
        mins = tuple(min(p[a] for p in self.points) for a in range(3))
        maxs = tuple(max(p[a] for p in self.points) for a in range(3))
        return mins, maxs


class Model:
    def __init__(self, name):
        self.name = name
        self.brushes = []
        self.patches = []
        self.soups = []     # (shader, centre, size)
        self.flares = []    # (shader, origin, colour, normal)


class MapDesc:
    def __init__(self):
        self.seed = 1
        self.shaders = []          # (name, surfaceFlags, contents)
        self.shader_index = {}
        self.rooms = []            # (name, area, mins, maxs)
        self.see = []
        self.world = Model('world')
        self.models = []
        self.fogs = []             # (shader, brush)
        self.entities = []         # list of [(key, value)]
        self.gridsize = (64.0, 64.0, 128.0)
        self.lit_grid = False
        self.fog_surfaces = False
        self.cull_hidden = False


def parse_description(text):
    desc = MapDesc()
    current = desc.world
    rng = None
    lmcolor = None
    group = None
    fogside = 5
    for lineno, raw in enumerate(text.splitlines(), 1):
        line = raw.split('#', 1)[0].strip()
        if not line:
            continue
        words = shlex.split(line)
        op, args = words[0], words[1:]

        def shader(name):
            if name not in desc.shader_index:
                raise SystemExit('line %d: unknown shader %s' % (lineno, name))
            return desc.shader_index[name]

        def nums(seq):
            return [float(v) for v in seq]

        if op == 'seed':
            desc.seed = int(args[0])
        elif op == 'shader':
            desc.shader_index[args[0]] = len(desc.shaders)
            desc.shaders.append((args[1], int(args[2], 0), int(args[3], 0)))
        elif op == 'room':
            v = nums(args[2:8])
            desc.rooms.append((args[0], int(args[1]), tuple(v[:3]), tuple(v[3:])))
        elif op == 'see':
            desc.see.append((args[0], args[1]))
        elif op == 'brush':
            v = nums(args[1:7])
            current.brushes.append(Brush(shader(args[0]), v[:3], v[3:], lmcolor=lmcolor))
        elif op == 'slant':
            v = nums(args[1:10])
            current.brushes.append(Brush(shader(args[0]), v[:3], v[3:6], v[6:9], lmcolor=lmcolor))
        elif op == 'random':
            if rng is None:
                rng = random.Random(desc.seed)
            count = int(args[0])
            sh = shader(args[1])
            v = nums(args[2:8])
            lo, hi = float(args[8]), float(args[9])
            slant_pct = float(args[10]) if len(args) > 10 else 20.0
            for _ in range(count):
                size = [rng.randint(int(lo), int(hi)) for _ in range(3)]
                mins = [rng.randint(int(v[a]), int(v[3 + a] - size[a])) for a in range(3)]
                maxs = [mins[a] + size[a] for a in range(3)]
                slant = None
                if rng.random() * 100.0 < slant_pct:
                    slant = (rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(0.2, 1))
                current.brushes.append(Brush(sh, mins, maxs, slant))
        elif op == 'randomlights':
            if rng is None:
                rng = random.Random(desc.seed)
            v = nums(args[1:9])
            for _ in range(int(args[0])):
                origin = ' '.join(str(rng.randint(int(v[a]), int(v[3 + a]))) for a in range(3))
                desc.entities.append([('classname', 'light'), ('origin', origin),
                                      ('light', str(rng.randint(int(v[6]), int(v[7]))))])
        elif op == 'randompatches':
            if rng is None:
                rng = random.Random(desc.seed)
            sh = shader(args[1])
            v = nums(args[2:9])
            size = v[6]
            for _ in range(int(args[0])):
                x, y, z = (rng.randint(int(v[a]), int(v[3 + a] - size)) for a in range(3))
                bulge = rng.randint(8, 48)
                pts = [(x + c * size / 2, y + r * size / 2, z + (bulge if (r == 1 or c == 1) else 0))
                       for r in range(3) for c in range(3)]
                current.patches.append(Patch(sh, 3, 3, pts))
        elif op == 'patch':
            w, h = int(args[1]), int(args[2])
            v = nums(args[3:])
            pts = [tuple(v[i:i + 3]) for i in range(0, len(v), 3)]
            current.patches.append(Patch(shader(args[0]), w, h, pts))
            current.patches[-1].group = group
        elif op == 'arch':
            v = nums(args[1:7])
            w = int(args[7]) if len(args) > 7 else 3
            h = int(args[8]) if len(args) > 8 else 3
            current.patches.append(make_arch(shader(args[0]), v[:3], v[3:], w, h))
            current.patches[-1].group = group
        elif op == 'pipe':
            v = nums(args[1:6])
            current.patches.append(make_pipe(shader(args[0]), *v))
        elif op == 'soup':
            v = nums(args[1:5])
            current.soups.append((shader(args[0]), tuple(v[:3]), v[3]))
        elif op == 'flare':
            v = nums(args[1:10])
            current.flares.append((shader(args[0]), tuple(v[:3]), tuple(v[3:6]), tuple(v[6:9])))
        elif op == 'model':
            current = Model(args[0])
            desc.models.append(current)
        elif op == 'end':
            current = desc.world
        elif op == 'fog':
            v = nums(args[1:7])
            desc.fogs.append((shader(args[0]), Brush(shader(args[0]), v[:3], v[3:]), fogside))
        elif op == 'entity':
            pairs = [('classname', args[0])]
            for i in range(1, len(args) - 1, 2):
                pairs.append((args[i], args[i + 1]))
            desc.entities.append(pairs)
        elif op == 'gridsize':
            desc.gridsize = tuple(nums(args[:3]))
        elif op == 'lmcolor':
            lmcolor = None if args[0] == 'none' else tuple(int(v) for v in args[:3])
        elif op == 'lightgrid':
            desc.lit_grid = args[0] == 'lit'
        elif op == 'patchgroup':
            group = lineno
        elif op == 'endgroup':
            group = None
        elif op == 'cullhidden':
            desc.cull_hidden = True
        elif op == 'fogsurfaces':
            desc.fog_surfaces = True
        elif op == 'fogside':
            fogside = int(args[0])
        else:
            raise SystemExit('line %d: unknown statement %s' % (lineno, op))
    return desc


def make_arch(shader, mins, maxs, width, height):
    """A half-round vault over the box, running along x, as a quadratic
    patch: rows along x, columns across y."""
    x0, y0, z0 = mins
    x1, y1, z1 = maxs
    pts = []
    for r in range(height):
        x = x0 + (x1 - x0) * r / (height - 1)
        for c in range(width):
            # Control polygon of the half circle: the even columns on the
            # curve, the odd ones where the tangents of their neighbours meet.
            seg = (width - 1) // 2
            k = c / 2.0
            if c % 2 == 0:
                frac = k / seg
                ang = math.pi * frac
                y = (y0 + y1) / 2 - math.cos(ang) * (y1 - y0) / 2
                z = z0 + math.sin(ang) * (z1 - z0)
            elif seg == 1:
                # One segment: the peak of the quadratic curve is halfway
                # between the chord and the control point.
                y = (y0 + y1) / 2
                z = z0 + 2 * (z1 - z0)
            else:
                a0 = math.pi * (k - 0.5) / seg
                a1 = math.pi * (k + 0.5) / seg
                am = (a0 + a1) / 2
                rr = 1.0 / math.cos((a1 - a0) / 2)
                y = (y0 + y1) / 2 - math.cos(am) * rr * (y1 - y0) / 2
                z = z0 + math.sin(am) * rr * (z1 - z0)
            pts.append((round(x, 3), round(y, 3), round(z, 3)))
    return Patch(shader, width, height, pts)


def make_pipe(shader, cx, cy, z0, z1, radius):
    """A closed vertical cylinder: 9 columns around (the last equals the
    first, so the patch wraps) by 3 rows up."""
    pts = []
    for r in range(3):
        z = z0 + (z1 - z0) * r / 2.0
        for c in range(9):
            ang = 2 * math.pi * c / 8.0
            # Each curve segment spans a quarter turn: its control point sits
            # where the tangents at both ends meet.
            rr = radius if c % 2 == 0 else radius / math.cos(math.pi / 4)
            pts.append((round(cx + math.cos(ang) * rr, 3),
                        round(cy + math.sin(ang) * rr, 3), z))
    return Patch(shader, 9, 3, pts)


# ---------------------------------------------------------------------------
# Compiling

class Planes:
    """Planes stored in pairs: 2k faces along +axis (or the first found),
    2k+1 is its opposite."""

    def __init__(self):
        self.list = []
        self.index = {}

    def find(self, normal, dist):
        normal = f32v(normal)
        dist = f32(dist)
        key = (normal, dist)
        if key in self.index:
            return self.index[key]
        neg = (f32v(scale(normal, -1.0)), f32(-dist))
        n = len(self.list)
        self.list.append(key)
        self.list.append(neg)
        self.index[key] = n
        self.index[neg] = n + 1
        return n


def overlaps(amin, amax, bmin, bmax, eps):
    return all(amin[a] <= bmax[a] + eps and amax[a] >= bmin[a] - eps for a in range(3))


def inside(pmin, pmax, bmin, bmax):
    return all(pmin[a] >= bmin[a] and pmax[a] <= bmax[a] for a in range(3))


class Compiler:
    def __init__(self, desc, max_leaf_brushes=2, max_depth=48):
        self.desc = desc
        self.max_leaf_brushes = max_leaf_brushes
        self.max_depth = max_depth
        self.planes = Planes()
        self.nodes = []
        self.leafs = []
        self.leaf_brushes = []
        self.leaf_surfaces = []
        self.lightmap_pages = []
        self.lightmap_blocks = 0

    # -- surfaces ----------------------------------------------------------
    def build_surfaces(self):
        """Every model's faces then patches, world first, so that models
        name contiguous ranges."""
        self.surfaces = []   # dicts
        self.verts = []
        self.indexes = []
        self.model_ranges = []
        for model in [self.desc.world] + self.desc.models:
            first = len(self.surfaces)
            for bi, brush in enumerate(model.brushes):
                sflags = self.desc.shaders[brush.shader][1]
                for side, w in zip(brush.sides, brush.windings()):
                    if not w or (sflags & SURF_NODRAW):
                        continue
                    if self.desc.cull_hidden and self.side_covered(model, bi, side):
                        continue
                    self.add_face(brush.shader, side[0], w, brush.lmcolor)
            for patch in model.patches:
                self.add_patch(patch)
            for shader, centre, size in model.soups:
                self.add_soup(shader, centre, size)
            for shader, origin, colour, normal in model.flares:
                self.surfaces.append(dict(shader=shader, type=SURF_FLARE, first_vert=0, num_verts=0,
                                          first_index=0, num_indexes=0, lm_origin=origin,
                                          lm_vecs=(colour, (0.0, 0.0, 0.0), normalize(normal)),
                                          width=0, height=0, mins=origin, maxs=origin))
            self.model_ranges.append((first, len(self.surfaces) - first))
        # The patches of one group carry the group's bounds, which is what
        # makes the renderer treat them as neighbours.
        groups = {}
        for surf in self.surfaces:
            if surf.get('group') is not None:
                g = groups.setdefault(surf['group'], [list(surf['mins']), list(surf['maxs'])])
                for a in range(3):
                    g[0][a] = min(g[0][a], surf['mins'][a])
                    g[1][a] = max(g[1][a], surf['maxs'][a])
        for surf in self.surfaces:
            if surf.get('group') is not None:
                g = groups[surf['group']]
                surf['lm_vecs'] = (tuple(g[0]), tuple(g[1]), (0.0, 0.0, 0.0))

    def side_covered(self, model, index, side):
        """An axial side of an axial brush lies against another solid axial
        brush of the model that covers all of it: nothing can see it."""
        brush = model.brushes[index]
        normal, dist = side
        if not brush.axial:
            return False
        axis = max(range(3), key=lambda a: abs(normal[a]))
        positive = normal[axis] > 0
        for j, other in enumerate(model.brushes):
            if j == index or not other.axial or not (self.desc.shaders[other.shader][2] & CONTENTS_SOLID):
                continue
            p = brush.maxs[axis] if positive else brush.mins[axis]
            inside = other.mins[axis] <= p < other.maxs[axis] if positive else other.mins[axis] < p <= other.maxs[axis]
            if inside and all(other.mins[a] <= brush.mins[a] and other.maxs[a] >= brush.maxs[a]
                              for a in range(3) if a != axis):
                return True
        return False

    def lightmap_block(self, color):
        """A 16 x 16 block of one colour: (page, x, y) in texels."""
        n = self.lightmap_blocks
        self.lightmap_blocks += 1
        page, slot = n // 64, n % 64
        if page == len(self.lightmap_pages):
            self.lightmap_pages.append(bytearray(128 * 128 * 3))
        bx, by = (slot % 8) * 16, (slot // 8) * 16
        data = self.lightmap_pages[page]
        for y in range(by, by + 16):
            for x in range(bx, bx + 16):
                data[(y * 128 + x) * 3:(y * 128 + x) * 3 + 3] = bytes(color)
        return page, bx, by

    def add_face(self, shader, normal, winding, lmcolor=None):
        winding = winding[:64]
        first = len(self.verts)
        mins = tuple(min(p[a] for p in winding) for a in range(3))
        maxs = tuple(max(p[a] for p in winding) for a in range(3))
        # Planar texture projection on the two axes the face spans most.
        ax = max(range(3), key=lambda a: abs(normal[a]))
        u, v = [a for a in range(3) if a != ax]
        lm_num = -1
        if lmcolor is not None:
            lm_num, bx, by = self.lightmap_block(lmcolor)

        def lm_coord(p):
            if lm_num < 0:
                return (0.0, 0.0)
            out = []
            for axis, base in ((u, bx), (v, by)):
                span = maxs[axis] - mins[axis]
                f = (p[axis] - mins[axis]) / span if span > 0 else 0.5
                out.append((base + 0.5 + 15.0 * f) / 128.0)
            return tuple(out)
        for p in winding:
            self.verts.append((p, (p[u] / 64.0, p[v] / 64.0), lm_coord(p), normal,
                               (200, 200, 200, 255)))
        first_index = len(self.indexes)
        for i in range(1, len(winding) - 1):
            self.indexes += [0, i, i + 1]
        self.surfaces.append(dict(shader=shader, type=SURF_PLANAR, first_vert=first,
                                  num_verts=len(winding), first_index=first_index,
                                  num_indexes=len(self.indexes) - first_index, lightmap=lm_num,
                                  lm_origin=(0.0, 0.0, 0.0),
                                  lm_vecs=((0.0, 0.0, 0.0), (0.0, 0.0, 0.0), normal),
                                  width=0, height=0, mins=mins, maxs=maxs))

    def add_soup(self, shader, centre, size):
        """A four-sided pyramid standing on its base, as a triangle soup."""
        cx, cy, cz = centre
        h = size / 2.0
        base = [(cx - h, cy - h, cz), (cx + h, cy - h, cz), (cx + h, cy + h, cz), (cx - h, cy + h, cz)]
        apex = (cx, cy, cz + size)
        points = base + [apex]
        tris = [(0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4), (0, 2, 1), (0, 3, 2)]
        first = len(self.verts)
        for p in points:
            n = normalize(sub(p, (cx, cy, cz + h)))
            self.verts.append((p, (p[0] / 64.0, p[1] / 64.0), (0.0, 0.0), n, (200, 200, 200, 255)))
        first_index = len(self.indexes)
        for t in tris:
            self.indexes += list(t)
        mins = tuple(min(p[a] for p in points) for a in range(3))
        maxs = tuple(max(p[a] for p in points) for a in range(3))
        self.surfaces.append(dict(shader=shader, type=SURF_SOUP, first_vert=first, num_verts=len(points),
                                  first_index=first_index, num_indexes=len(tris) * 3,
                                  lm_origin=(0.0, 0.0, 0.0), lm_vecs=((0.0,) * 3, (0.0,) * 3, (0.0,) * 3),
                                  width=0, height=0, mins=mins, maxs=maxs))

    def add_patch(self, patch):
        first = len(self.verts)
        w, h = patch.width, patch.height
        for r in range(h):
            for c in range(w):
                p = patch.points[r * w + c] if r * w + c < len(patch.points) else (0.0, 0.0, 0.0)
                # Vertex normal from the neighbouring control points.
                def at(cc, rr):
                    cc = min(max(cc, 0), w - 1)
                    rr = min(max(rr, 0), h - 1)
                    i = rr * w + cc
                    return patch.points[i] if i < len(patch.points) else p
                n = normalize(cross(sub(at(c + 1, r), at(c - 1, r)), sub(at(c, r + 1), at(c, r - 1))))
                if n == (0.0, 0.0, 0.0):
                    n = (0.0, 0.0, 1.0)
                self.verts.append((p, (c / 2.0, r / 2.0), (0.0, 0.0), n, (200, 200, 200, 255)))
        mins, maxs = patch.bounds() if patch.points else ((0.0,) * 3, (0.0,) * 3)
        self.surfaces.append(dict(shader=patch.shader, type=SURF_PATCH, first_vert=first, group=patch.group,
                                  num_verts=w * h, first_index=len(self.indexes), num_indexes=0,
                                  lm_origin=(0.0, 0.0, 0.0),
                                  lm_vecs=(mins, maxs, (0.0, 0.0, 0.0)),
                                  width=w, height=h, mins=mins, maxs=maxs))

    # -- BSP tree of the world --------------------------------------------
    def build_tree(self):
        world = self.desc.world
        boxes = [(b.mins, b.maxs) for b in world.brushes]
        boxes += [p.bounds() for p in world.patches]
        boxes += [(r[2], r[3]) for r in self.desc.rooms]
        if not boxes:
            boxes = [((-64.0,) * 3, (64.0,) * 3)]
        self.world_mins = tuple(min(b[0][a] for b in boxes) for a in range(3))
        self.world_maxs = tuple(max(b[1][a] for b in boxes) for a in range(3))
        nworld = self.model_ranges[0][1]
        world_surfs = list(range(nworld))
        brushes = list(range(len(world.brushes)))
        self.build_node(self.world_mins, self.world_maxs, brushes, world_surfs, 0)
        if not self.nodes:
            # A map needs at least one node: split the single leaf in two.
            leaf = self.leafs.pop()
            self.leaf_brushes = []
            self.leaf_surfaces = []
            self.nodes.append(None)
            mid = (self.world_mins[0] + self.world_maxs[0]) / 2
            pnum = self.planes.find((1.0, 0.0, 0.0), mid)
            lo = list(self.world_maxs)
            lo[0] = mid
            hi = list(self.world_mins)
            hi[0] = mid
            c0 = self.make_leaf(tuple(hi), self.world_maxs, brushes, world_surfs)
            c1 = self.make_leaf(self.world_mins, tuple(lo), brushes, world_surfs)
            self.nodes[0] = (pnum, (c0, c1), self.world_mins, self.world_maxs)
            del leaf

    def candidates(self, mins, maxs, brushes):
        rooms = []
        for r in self.desc.rooms:
            if not overlaps(mins, maxs, r[2], r[3], 0):
                continue
            for a in range(3):
                for v in (r[2][a], r[3][a]):
                    if mins[a] < v < maxs[a]:
                        rooms.append((a, v))
        if rooms:
            return rooms, True
        out = []
        for i in brushes:
            b = self.desc.world.brushes[i]
            for a in range(3):
                for v in (b.mins[a], b.maxs[a]):
                    if mins[a] < v < maxs[a]:
                        out.append((a, v))
        return out, False

    def build_node(self, mins, maxs, brushes, surfs, depth):
        cands, room_split = self.candidates(mins, maxs, brushes)
        if not cands or depth >= self.max_depth or (
                not room_split and len(brushes) <= self.max_leaf_brushes):
            return self.make_leaf(mins, maxs, brushes, surfs)
        # Split on the axis of the largest extent that has candidates, at the
        # candidate nearest to the middle of the brush centres.
        axes = sorted(set(a for a, _ in cands), key=lambda a: -(maxs[a] - mins[a]))
        axis = axes[0]
        values = sorted(set(v for a, v in cands if a == axis))
        if room_split:
            mid = (mins[axis] + maxs[axis]) / 2
        else:
            centres = sorted((self.desc.world.brushes[i].mins[axis] +
                              self.desc.world.brushes[i].maxs[axis]) / 2 for i in brushes)
            mid = centres[len(centres) // 2]
        split = min(values, key=lambda v: (abs(v - mid), v))
        node_index = len(self.nodes)
        self.nodes.append(None)
        pnum = self.planes.find(tuple(1.0 if a == axis else 0.0 for a in range(3)), split)
        front_min = list(mins)
        front_min[axis] = split
        back_max = list(maxs)
        back_max[axis] = split
        front_min, back_max = tuple(front_min), tuple(back_max)
        wb = self.desc.world.brushes
        fb = [i for i in brushes if overlaps(front_min, maxs, wb[i].mins, wb[i].maxs, 1.0)]
        bb = [i for i in brushes if overlaps(mins, back_max, wb[i].mins, wb[i].maxs, 1.0)]
        fs = [i for i in surfs if overlaps(front_min, maxs, self.surfaces[i]['mins'], self.surfaces[i]['maxs'], 1.0)]
        bs = [i for i in surfs if overlaps(mins, back_max, self.surfaces[i]['mins'], self.surfaces[i]['maxs'], 1.0)]
        c0 = self.build_node(front_min, maxs, fb, fs, depth + 1)
        c1 = self.build_node(mins, back_max, bb, bs, depth + 1)
        self.nodes[node_index] = (pnum, (c0, c1), mins, maxs)
        return node_index

    def make_leaf(self, mins, maxs, brushes, surfs):
        wb = self.desc.world.brushes
        solid = any(b.axial and (self.desc.shaders[b.shader][2] & CONTENTS_SOLID) and
                    inside(mins, maxs, b.mins, b.maxs) for b in (wb[i] for i in brushes))
        cluster, area = -1, -1
        if not solid:
            centre = scale(add(mins, maxs), 0.5)
            for ci, r in enumerate(self.desc.rooms):
                if all(r[2][a] - 16 <= centre[a] <= r[3][a] + 16 for a in range(3)):
                    cluster, area = ci, r[1]
                    break
        first_brush = len(self.leaf_brushes)
        self.leaf_brushes += brushes
        first_surf = len(self.leaf_surfaces)
        self.leaf_surfaces += surfs
        self.leafs.append((cluster, area, mins, maxs, first_surf, len(surfs),
                           first_brush, len(brushes)))
        return -len(self.leafs)   # -1 - leaf index

    # -- visibility --------------------------------------------------------
    def build_vis(self):
        rooms = self.desc.rooms
        n = len(rooms)
        if n == 0:
            return b''
        row_bytes = ((n + 63) & ~63) >> 3
        names = {r[0]: i for i, r in enumerate(rooms)}
        see = [[i == j for j in range(n)] for i in range(n)]
        for i in range(n):
            for j in range(n):
                if overlaps(rooms[i][2], rooms[i][3], rooms[j][2], rooms[j][3], 1.0):
                    see[i][j] = True
        for a, b in self.desc.see:
            see[names[a]][names[b]] = see[names[b]][names[a]] = True
        out = bytearray(struct.pack('<ii', n, row_bytes))
        for i in range(n):
            row = bytearray(row_bytes)
            for j in range(n):
                if see[i][j]:
                    row[j >> 3] |= 1 << (j & 7)
            out += row
        return bytes(out)

    # -- light grid --------------------------------------------------------
    def build_light_grid(self, mins, maxs):
        size = self.desc.gridsize
        counts = []
        for a in range(3):
            origin = size[a] * math.ceil(f32(mins[a]) / size[a])
            top = size[a] * math.floor(f32(maxs[a]) / size[a])
            counts.append(int((top - origin) / size[a] + 1))
        total = max(counts[0], 0) * max(counts[1], 0) * max(counts[2], 0)
        if not self.desc.lit_grid:
            return bytes([64, 64, 64, 128, 128, 128, 32, 64]) * total
        origins = [size[a] * math.ceil(f32(mins[a]) / size[a]) for a in range(3)]
        lights = self.light_entities()
        solid = [b for b in self.desc.world.brushes
                 if b.axial and self.desc.shaders[b.shader][2] & CONTENTS_SOLID]
        out = bytearray()
        for k in range(max(counts[2], 0)):
            for j in range(max(counts[1], 0)):
                for i in range(max(counts[0], 0)):
                    p = (origins[0] + i * size[0], origins[1] + j * size[1], origins[2] + k * size[2])
                    out += self.grid_point(p, lights, solid)
        return bytes(out)

    def light_entities(self):
        """(origin, radius, colour) of every light entity."""
        out = []
        for pairs in self.desc.entities:
            kv = dict(pairs)
            if kv.get('classname') != 'light':
                continue
            origin = tuple(float(v) for v in kv.get('origin', '0 0 0').split())
            radius = float(kv.get('light', kv.get('_light', '300')))
            colour = tuple(float(v) for v in kv.get('_color', '1 1 1').split())
            out.append((origin, radius, colour))
        return out

    @staticmethod
    def grid_point(p, lights, solid):
        """One light-grid point: zero inside a wall, else a fixed ambient
        and the light of the strongest light entity within reach, directed
        from the point towards it."""
        for b in solid:
            if all(b.mins[a] < p[a] < b.maxs[a] for a in range(3)):
                return bytes(8)
        best, best_weight = None, 0.0
        for origin, radius, colour in lights:
            d = math.sqrt(dot(sub(origin, p), sub(origin, p)))
            weight = 1.0 - d / radius if radius > 0 else 0.0
            if weight > best_weight:
                best, best_weight = (origin, colour), weight
        ambient = [40, 40, 40]
        directed = [0, 0, 0]
        lat = lng = 0
        if best:
            origin, colour = best
            directed = [min(255, int(c * best_weight * 200)) for c in colour]
            n = normalize(sub(origin, p))
            lng = int(round(math.acos(max(-1.0, min(1.0, n[2]))) * 256 / (2 * math.pi))) & 255
            lat = int(round(math.atan2(n[1], n[0]) * 256 / (2 * math.pi))) & 255
        return bytes(ambient + directed + [lng, lat])

    # -- output ------------------------------------------------------------
    def compile(self):
        d = self.desc
        self.build_surfaces()
        self.build_tree()
        # Brush sides and brushes: world, then each model, then fog brushes.
        all_brushes = list(d.world.brushes)
        model_brush_ranges = [(0, len(d.world.brushes))]
        for m in d.models:
            model_brush_ranges.append((len(all_brushes), len(m.brushes)))
            all_brushes += m.brushes
        fog_records = []
        for shader, brush, side in d.fogs:
            fog_records.append((shader, len(all_brushes), side))
            all_brushes.append(brush)
        sides = []
        brushes = []
        for b in all_brushes:
            first = len(sides)
            for n, dist in b.sides:
                sides.append((self.planes.find(n, dist), b.shader))
            brushes.append((first, len(b.sides), b.shader))

        if d.fog_surfaces:
            for surf in self.surfaces:
                for fi, (shader, brush, side) in enumerate(d.fogs):
                    if inside(surf['mins'], surf['maxs'], brush.mins, brush.maxs):
                        surf['fog'] = fi
                        break
        lumps = [b''] * LUMP_COUNT
        lumps[LUMP_ENTITIES] = self.entity_text(model_brush_ranges)
        lumps[LUMP_SHADERS] = b''.join(
            struct.pack('<64sii', name.encode(), sf, cf) for name, sf, cf in d.shaders)
        lumps[LUMP_PLANES] = b''.join(struct.pack('<4f', n[0], n[1], n[2], dist)
                                      for n, dist in self.planes.list)

        def ibox(mins, maxs):
            return ([int(math.floor(v)) for v in mins], [int(math.ceil(v)) for v in maxs])

        out = bytearray()
        for pnum, children, mins, maxs in self.nodes:
            lo, hi = ibox(mins, maxs)
            out += struct.pack('<3i3i3i', pnum, children[0], children[1], *lo, *hi)
        lumps[LUMP_NODES] = bytes(out)
        out = bytearray()
        for cluster, area, mins, maxs, fs, ns, fb, nb in self.leafs:
            lo, hi = ibox(mins, maxs)
            out += struct.pack('<2i3i3i4i', cluster, area, *lo, *hi, fs, ns, fb, nb)
        lumps[LUMP_LEAFS] = bytes(out)
        lumps[LUMP_LEAFSURFACES] = struct.pack('<%di' % len(self.leaf_surfaces), *self.leaf_surfaces)
        lumps[LUMP_LEAFBRUSHES] = struct.pack('<%di' % len(self.leaf_brushes), *self.leaf_brushes)

        out = bytearray()
        for mi, model in enumerate([d.world] + d.models):
            fb, nb = model_brush_ranges[mi]
            fs, ns = self.model_ranges[mi]
            if mi == 0:
                mins, maxs = self.world_mins, self.world_maxs
            else:
                boxes = [(b.mins, b.maxs) for b in model.brushes] + [p.bounds() for p in model.patches]
                if not boxes:
                    boxes = [((0.0,) * 3, (0.0,) * 3)]
                mins = tuple(min(b[0][a] for b in boxes) for a in range(3))
                maxs = tuple(max(b[1][a] for b in boxes) for a in range(3))
            out += struct.pack('<3f3f4i', *mins, *maxs, fs, ns, fb, nb)
        lumps[LUMP_MODELS] = bytes(out)
        lumps[LUMP_BRUSHES] = b''.join(struct.pack('<3i', *b) for b in brushes)
        lumps[LUMP_BRUSHSIDES] = b''.join(struct.pack('<2i', *s) for s in sides)

        out = bytearray()
        for pos, st, lm, normal, color in self.verts:
            out += struct.pack('<3f2f2f3f4B', *pos, *st, *lm, *normal, *color)
        lumps[LUMP_DRAWVERTS] = bytes(out)
        lumps[LUMP_DRAWINDEXES] = struct.pack('<%di' % len(self.indexes), *self.indexes)

        out = bytearray()
        for shader, brush_num, side in fog_records:
            out += struct.pack('<64sii', d.shaders[shader][0].encode(), brush_num, side)
        lumps[LUMP_FOGS] = bytes(out)

        out = bytearray()
        for s in self.surfaces:
            out += struct.pack('<12i3f9f2i', s['shader'], s.get('fog', -1), s['type'], s['first_vert'],
                               s['num_verts'], s['first_index'], s['num_indexes'], s.get('lightmap', -1),
                               0, 0, 0, 0,
                               *s['lm_origin'], *s['lm_vecs'][0], *s['lm_vecs'][1], *s['lm_vecs'][2],
                               s['width'], s['height'])
        lumps[LUMP_SURFACES] = bytes(out)
        lumps[LUMP_LIGHTMAPS] = b''.join(bytes(p) for p in self.lightmap_pages)
        lumps[LUMP_LIGHTGRID] = self.build_light_grid(self.world_mins, self.world_maxs)
        lumps[LUMP_VISIBILITY] = self.build_vis()
        return write_bsp(lumps)

    def entity_text(self, model_brush_ranges):
        names = {m.name: i + 1 for i, m in enumerate(self.desc.models)}
        ents = self.desc.entities
        if not ents or dict(ents[0]).get('classname') != 'worldspawn':
            ents = [[('classname', 'worldspawn')]] + ents
        text = ''
        for pairs in ents:
            text += '{\n'
            for k, v in pairs:
                if v.startswith('@'):
                    v = '*%d' % names[v[1:]]
                text += '"%s" "%s"\n' % (k, v)
            text += '}\n'
        return text.encode() + b'\0'


def write_bsp(lumps, version=BSP_VERSION, ident=b'JBSP'):
    header = bytearray(struct.pack('<4si', ident, version))
    body = bytearray()
    offset = HEADER_SIZE
    directory = []
    for data in lumps:
        directory.append((offset + len(body), len(data)))
        body += data
        while len(body) % 4:
            body.append(0)
    for off, length in directory:
        header += struct.pack('<ii', off, length)
    return bytes(header + body)


# ---------------------------------------------------------------------------
# Reading back (for the malformed variants)

def read_lumps(data):
    lumps = []
    for i in range(LUMP_COUNT):
        off, length = struct.unpack_from('<ii', data, 8 + i * 8)
        lumps.append(bytearray(data[off:off + length]))
    return lumps


def malformed_variants(good):
    """(file name, expected message fragment, bytes) for each broken map."""
    out = []
    lumps = read_lumps(good)

    def variant(name, expect, mutate):
        ls = [bytearray(l) for l in lumps]
        result = mutate(ls)
        out.append((name, expect, result if isinstance(result, bytes) else write_bsp(ls)))

    def set_int(buf, offset, value):
        struct.pack_into('<i', buf, offset, value)

    def int_variant(name, expect, lump, offset, value):
        """One word of one lump replaced; value may be worked out from the
        lumps."""
        variant(name, expect, lambda ls: set_int(ls[lump], offset, value(ls) if callable(value) else value))

    out.append(('version45.bsp', 'has wrong version number (45 should be 46)',
                good[:4] + struct.pack('<i', 45) + good[8:]))
    out.append(('version47.bsp', 'has wrong version number (47 should be 46)',
                good[:4] + struct.pack('<i', 47) + good[8:]))
    out.append(('truncated_header.bsp', 'truncated', good[:100]))
    # A lump directory entry that points past the end of the file.
    bad = bytearray(good)
    struct.pack_into('<ii', bad, 8 + LUMP_PLANES * 8, len(good) - 8, 64)
    out.append(('lump_past_end.bsp', 'lump 2', bytes(bad)))
    bad = bytearray(good)
    struct.pack_into('<ii', bad, 8 + LUMP_LEAFS * 8, -48, 48)
    out.append(('lump_negative_offset.bsp', 'lump 4', bytes(bad)))
    bad = bytearray(good)
    struct.pack_into('<ii', bad, 8 + LUMP_NODES * 8, 144, -36)
    out.append(('lump_negative_length.bsp', 'lump 3', bytes(bad)))
    out.append(('truncated_body.bsp', 'lump', good[:len(good) // 2]))

    variant('funny_shaders.bsp', 'CMod_LoadShaders: funny lump size',
            lambda ls: ls[LUMP_SHADERS].extend(b'\0' * 5))
    variant('funny_planes.bsp', 'MOD_LoadBmodel: funny lump size',
            lambda ls: ls[LUMP_PLANES].extend(b'\0' * 3))
    variant('funny_models.bsp', 'CMod_LoadSubmodels: funny lump size',
            lambda ls: ls[LUMP_MODELS].extend(b'\0' * 4))
    variant('no_shaders.bsp', 'Map with no shaders', lambda ls: ls[LUMP_SHADERS].clear())
    variant('no_nodes.bsp', 'Map has no nodes', lambda ls: ls[LUMP_NODES].clear())

    int_variant('side_plane_range.bsp', 'plane', LUMP_BRUSHSIDES, 0, lambda ls: len(ls[LUMP_PLANES]) // 16 + 7)
    int_variant('side_shader_range.bsp', 'CMod_LoadBrushSides: bad shaderNum: 999', LUMP_BRUSHSIDES, 4, 999)
    int_variant('brush_five_sides.bsp', 'sides', LUMP_BRUSHES, 4, 5)
    int_variant('brush_side_range.bsp', 'sides', LUMP_BRUSHES, 0, lambda ls: len(ls[LUMP_BRUSHSIDES]) // 8 - 2)
    int_variant('node_child_range.bsp', 'child', LUMP_NODES, 4, lambda ls: len(ls[LUMP_NODES]) // 36 + 3)
    int_variant('node_leaf_range.bsp', 'child', LUMP_NODES, 8, lambda ls: -1 - (len(ls[LUMP_LEAFS]) // 48) - 5)

    def node_cycle(ls):
        # The last node's front child points back at the root.
        last = len(ls[LUMP_NODES]) // 36 - 1
        set_int(ls[LUMP_NODES], last * 36 + 4, 0)
    variant('node_cycle.bsp', 'tree', node_cycle)

    def node_shared(ls):
        # A node reached from two parents: the last node's back child is
        # also the first node's front child.
        last = len(ls[LUMP_NODES]) // 36 - 1
        child = struct.unpack_from('<i', ls[LUMP_NODES], 4)[0]
        set_int(ls[LUMP_NODES], last * 36 + 8, child)
    variant('node_shared.bsp', 'more than once', node_shared)

    int_variant('node_plane_range.bsp', 'plane', LUMP_NODES, 0, -3)

    def leaf_brush_range(ls):
        set_int(ls[LUMP_LEAFS], 40, len(ls[LUMP_LEAFBRUSHES]) // 4)
        set_int(ls[LUMP_LEAFS], 44, 4)
    variant('leaf_brush_range.bsp', 'leaf brushes', leaf_brush_range)

    int_variant('leaf_brush_entry.bsp', 'brush', LUMP_LEAFBRUSHES, 0, 100000)
    int_variant('leaf_surface_entry.bsp', 'surface', LUMP_LEAFSURFACES, 0, -2)
    int_variant('model_brush_range.bsp', 'brushes', LUMP_MODELS, 40 + 36, 100000)
    int_variant('model_surface_range.bsp', 'surfaces', LUMP_MODELS, 40 + 24, -1)

    def many_models(ls):
        first = bytes(ls[LUMP_MODELS][:40])
        ls[LUMP_MODELS] = bytearray(first * 257)
    variant('models257.bsp', 'MAX_SUBMODELS exceeded', many_models)

    int_variant('vis_rows_beyond.bsp', 'visibility', LUMP_VISIBILITY, 0,
                lambda ls: struct.unpack_from('<i', ls[LUMP_VISIBILITY], 0)[0] + 50)

    def vis_short(ls):
        ls[LUMP_VISIBILITY] = bytearray(b'\1\0\0')
    variant('vis_header_short.bsp', 'visibility', vis_short)

    int_variant('vis_row_bytes.bsp', 'visibility', LUMP_VISIBILITY, 4, 0)
    int_variant('areas300.bsp', 'areas', LUMP_LEAFS, 4, 300)
    int_variant('area_negative.bsp', 'area', LUMP_LEAFS, 4, -7)
    int_variant('cluster_beyond_vis.bsp', 'cluster', LUMP_LEAFS, 0, 200)

    def ent_unterminated(ls):
        ls[LUMP_ENTITIES] = bytearray(ls[LUMP_ENTITIES].rstrip(b'\0'))
    variant('entities_unterminated.bsp', 'entity', ent_unterminated)

    def find_patch(ls):
        surfs = ls[LUMP_SURFACES]
        for i in range(len(surfs) // 104):
            if struct.unpack_from('<i', surfs, i * 104 + 8)[0] == SURF_PATCH:
                return i * 104
        raise SystemExit('the good map has no patch')

    def patch_variant(name, expect, words):
        """Words of the map's patch surface replaced, {offset: value}; a value
        may be worked out from the lumps."""
        def mutate(ls):
            off = find_patch(ls)
            for offset, value in words.items():
                set_int(ls[LUMP_SURFACES], off + offset, value(ls) if callable(value) else value)
        variant(name, expect, mutate)

    patch_variant('patch_wide.bsp', 'MAX_GRID_SIZE', {12: 0, 96: 131, 100: 3})
    patch_variant('patch_1089.bsp', 'ParseMesh: MAX_PATCH_VERTS', {96: 33, 100: 33})
    patch_variant('patch_even.bsp', 'even sizes are invalid', {96: 4})
    patch_variant('patch_vertex_range.bsp', 'vertex', {12: lambda ls: len(ls[LUMP_DRAWVERTS]) // 44 - 2})
    # Width x height wraps to a small positive number in 32 bits.
    patch_variant('patch_size_overflow.bsp', 'ParseMesh: MAX_PATCH_VERTS', {96: 65537, 100: 65537})
    patch_variant('patch_shader_range.bsp', 'shader', {0: 4000})
    return out


def main(argv):
    if len(argv) == 4 and argv[1] == '--malformed':
        with open(argv[2]) as f:
            good = Compiler(parse_description(f.read())).compile()
        os.makedirs(argv[3], exist_ok=True)
        lines = []
        for name, expect, data in malformed_variants(good):
            with open(os.path.join(argv[3], name), 'wb') as f:
                f.write(data)
            lines.append('%s\t%s\n' % (name, expect))
        with open(os.path.join(argv[3], 'good.bsp'), 'wb') as f:
            f.write(good)
        with open(os.path.join(argv[3], 'manifest.txt'), 'w') as f:
            f.writelines(lines)
        return 0
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1]) as f:
        desc = parse_description(f.read())
    data = Compiler(desc).compile()
    os.makedirs(os.path.dirname(os.path.abspath(argv[2])), exist_ok=True)
    with open(argv[2], 'wb') as f:
        f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
