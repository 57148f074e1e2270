"""An independent reading of a generated map and of what the renderer's
world load must print for it: the surface counts, the light entities and the
static interaction precache (the tree walk and the box tests), computed here
in Python from the file alone.

    ref = WorldReference(path_to_bsp, shader_props)
    ref.faces, ref.meshes, ref.trisurfs, ref.flares, ref.lights
    ref.interactions, ref.planar_culled, ref.other_culled

shader_props maps a map shader name to a dict with 'skip' (sky or nodlight,
or not opaque: never lit) and 'cull' (0 front, 1 back, 2 none).  Patch grids
are bounded by their control points, which contain the curves.
"""

import math
import re
import struct

RECORD_SIZES = [1, 72, 16, 36, 48, 4, 4, 40, 12, 8, 44, 4, 72, 104, 49152, 8, 1]


def _lumps(data):
    out = []
    for i in range(17):
        off, length = struct.unpack_from('<ii', data, 8 + 8 * i)
        out.append(data[off:off + length])
    return out


def _records(buf, fmt):
    size = struct.calcsize(fmt)
    return [struct.unpack_from(fmt, buf, i) for i in range(0, len(buf) - size + 1, size)]


def parse_entities(text):
    """List of dicts (keys as written; later duplicates win)."""
    tokens = re.findall(r'"([^"]*)"|([{}])', text)
    ents, cur, key = [], None, None
    for quoted, brace in tokens:
        if brace == '{':
            cur, key = {}, None
        elif brace == '}':
            ents.append(cur)
            cur = None
        elif cur is not None:
            if key is None:
                key = quoted
            else:
                cur[key] = quoted
                key = None
    return ents


def box_side(mins, maxs, normal, dist):
    """1 front (touching counts), 2 behind, 3 both."""
    far = [maxs[i] if normal[i] >= 0 else mins[i] for i in range(3)]
    near = [mins[i] if normal[i] >= 0 else maxs[i] for i in range(3)]
    sides = 0
    if sum(far[i] * normal[i] for i in range(3)) - dist >= 0:
        sides = 1
    if sum(near[i] * normal[i] for i in range(3)) - dist < 0:
        sides |= 2
    return sides


def overlap(amin, amax, bmin, bmax):
    return all(not (amax[i] < bmin[i] or amin[i] > bmax[i]) for i in range(3))


def _sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def _cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def _dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


class WorldReference:
    def __init__(self, path, shader_props):
        with open(path, 'rb') as f:
            data = f.read()
        lumps = _lumps(data)
        self.shaders = [r[0].split(b'\0')[0].decode() for r in _records(lumps[1], '<64sii')]
        self.planes = _records(lumps[2], '<4f')
        self.nodes = _records(lumps[3], '<9i')
        self.leafs = _records(lumps[4], '<12i')
        self.leaf_surfaces = [r[0] for r in _records(lumps[5], '<i')]
        verts = _records(lumps[10], '<3f2f2f3f4B')
        indexes = [r[0] for r in _records(lumps[11], '<i')]
        self.surfaces = []
        counts = {1: 0, 2: 0, 3: 0, 4: 0}
        for r in _records(lumps[13], '<12i3f9f2i'):
            shader, fog, kind, fv, nv, fi, ni = r[:7]
            counts[kind] += 1
            s = {'kind': kind, 'shader': self.shaders[shader]}
            if kind == 2:
                pts = [verts[fv + i][:3] for i in range(r[-2] * r[-1])]
            else:
                pts = [verts[fv + i][:3] for i in range(min(nv, 64))]
            if pts:
                s['mins'] = [min(p[a] for p in pts) for a in range(3)]
                s['maxs'] = [max(p[a] for p in pts) for a in range(3)]
            s['points'] = pts
            s['indexes'] = indexes[fi:fi + ni - ni % 3]
            if kind == 1:
                n = r[7 + 5 + 3 + 6:7 + 5 + 3 + 9]
                s['normal'] = n
                s['dist'] = _dot(n, pts[0]) if pts else 0.0
            self.surfaces.append(s)
        self.faces, self.meshes, self.trisurfs, self.flares = counts[1], counts[2], counts[3], counts[4]

        self.vis = lumps[16]
        self.light_list = []
        for e in parse_entities(lumps[0].split(b'\0')[0].decode())[1:]:
            if e.get('classname', '').lower() != 'light':
                continue
            origin = [float(v) for v in e.get('origin', '0 0 0').split()]
            radius = float(e.get('light', e.get('_light', 300)))
            self.light_list.append((origin, [radius] * 3))
        self.lights = len(self.light_list)
        self.props = shader_props
        self._precache()

    def point_leaf(self, p):
        node = 0
        while node >= 0:
            plane, c0, c1 = self.nodes[node][:3]
            n = self.planes[plane]
            node = c0 if _dot(p, n[:3]) - n[3] > 0 else c1
        return self.leafs[-1 - node]

    def visible_leafs(self, eye, hidden_areas=(), novis=False):
        """How many leafs a view from eye walks when nothing is culled by
        the frustum: those of the clusters the eye's cluster sees, less the
        hidden areas (all of them with novis or from the void)."""
        cluster = self.point_leaf(eye)[0]
        if novis or cluster < 0 or not self.vis:
            return len(self.leafs)
        count, row_bytes = struct.unpack_from('<ii', self.vis, 0)
        row = self.vis[8 + cluster * row_bytes:8 + (cluster + 1) * row_bytes]
        n = 0
        for leaf in self.leafs:
            c, area = leaf[0], leaf[1]
            if 0 <= c < count and row[c >> 3] & (1 << (c & 7)) and area not in hidden_areas:
                n += 1
        return n

    def _precache(self):
        self.interactions = 0
        self.planar_culled = 0
        self.other_culled = 0
        for origin, radius in self.light_list:
            lmin = [origin[i] - radius[i] for i in range(3)]
            lmax = [origin[i] + radius[i] for i in range(3)]
            seen = set()
            self._walk(0, origin, lmin, lmax, seen)

    def _walk(self, node, centre, lmin, lmax, seen):
        while node >= 0:
            plane, c0, c1 = self.nodes[node][:3]
            n = self.planes[plane]
            side = box_side(lmin, lmax, n[:3], n[3])
            if side == 1:
                node = c0
            elif side == 2:
                node = c1
            else:
                self._walk(c0, centre, lmin, lmax, seen)
                node = c1
        leaf = self.leafs[-1 - node]
        for k in range(leaf[9]):
            si = self.leaf_surfaces[leaf[8] + k]
            if si in seen:
                continue
            seen.add(si)
            if self._try(self.surfaces[si], centre, lmin, lmax):
                self.interactions += 1

    def _try(self, s, centre, lmin, lmax):
        props = self.props.get(s['shader'], {})
        if props.get('skip'):
            return False
        if s['kind'] == 1:
            if not overlap(s['mins'], s['maxs'], lmin, lmax):
                return False
            d = _dot(centre, s['normal']) - s['dist']
            cull = props.get('cull', 0)
            if (cull == 0 and d < -8) or (cull == 1 and d > 8):
                self.planar_culled += len(s['indexes']) // 3
                return False
            return len(s['indexes']) >= 3
        if s['kind'] == 2:
            return overlap(s['mins'], s['maxs'], lmin, lmax)
        if s['kind'] == 3:
            if not overlap(s['mins'], s['maxs'], lmin, lmax):
                return False
            kept = 0
            idx = s['indexes']
            for t in range(0, len(idx), 3):
                a, b, c = (s['points'][idx[t + k]] for k in range(3))
                n = _cross(_sub(c, a), _sub(b, a))
                length = math.sqrt(_dot(n, n))
                if length > 0:
                    n = [v / length for v in n]
                    dist = _dot(n, a)
                    if _dot(centre, n) - dist <= 0 or box_side(lmin, lmax, n, dist) != 3:
                        self.other_culled += 1
                        continue
                tmin = [min(a[i], b[i], c[i]) for i in range(3)]
                tmax = [max(a[i], b[i], c[i]) for i in range(3)]
                if not overlap(tmin, tmax, lmin, lmax):
                    self.other_culled += 1
                    continue
                kept += 1
            return kept > 0
        return False


# What the renderer makes of the reference rooms' shaders: the sky is never
# lit, the patches are drawn from both sides, the rest are opaque and
# front-sided.
REFROOM_SHADERS = {
    'textures/jxw/sky': {'skip': True},
    'textures/jxw/curve': {'cull': 2},
}
