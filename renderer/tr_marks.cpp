// Mark fragments: the pieces of world geometry a decal polygon covers when
// projected along a direction, clipped to the polygon's prism (its side
// planes, a near and a far plane), handed back as point lists.
//
// No allocation: clipping alternates between two fixed arrays, and
// surfaces are stamped with a fresh view counter so that one shared by
// several leafs is looked at once.  Every store checks the caller's limits
// first.
#include "renderer/tr_local.h"

namespace {

enum {
    MARK_SIDE_PLANES = MAX_MARK_POINTS,
    MARK_PLANES = MARK_SIDE_PLANES + 2,
    SURFACE_PARM_NOIMPACT = 0x10,
    SURFACE_PARM_NOMARKS = 0x20,
};

struct MarkOutput {
    int maxPoints;
    float (*pointBuffer)[3];
    int maxFragments;
    MarkFragment *fragments;
    int numPoints;
    int numFragments;
};

void GatherMarkSurfaces(const WorldNode *node, const vec3f_t mins, const vec3f_t maxs, WorldSurface **list, int max,
                        int *count, const vec3f_t direction)
{
    while (node->contents == -1) {
        const int side = Plane_BoxSide(mins, maxs, node->plane);
        if (side == SIDE_FRONT_BIT) {
            node = node->children[0];
        } else if (side == SIDE_BACK_BIT) {
            node = node->children[1];
        } else {
            GatherMarkSurfaces(node->children[0], mins, maxs, list, max, count, direction);
            node = node->children[1];
        }
    }
    const int stamp = frontEnd.viewCount;
    for (int i = 0; i < node->numMarkSurfaces && *count < max; i++) {
        WorldSurface *surface = node->markSurfaces[i];
        if (surface->viewStamp == stamp)
            continue;
        const ShaderRecord *shader = surface->shader;
        const int type = *surface->data;
        int reject = (shader->surfaceBits & (SURFACE_PARM_NOIMPACT | SURFACE_PARM_NOMARKS)) ||
                     (shader->contentBits & SHADER_CONTENTS_FOG) || (type != SURF_FACE && type != SURF_GRID);
        if (!reject && type == SURF_FACE) {
            const PlanarFace *face = (const PlanarFace *)surface->data;
            reject = Plane_BoxSide(mins, maxs, &face->plane) != SIDE_CROSS_BITS ||
                     Vec3_Dot(face->plane.normal, direction) > -0.5f;
        }
        surface->viewStamp = stamp;
        if (!reject)
            list[(*count)++] = surface;
    }
}

// Clips the polygon by every plane in turn and stores what is left.
void AddMarkFragment(int numPoints, const vec3f_t *points, int numPlanes, const vec3f_t *normals,
                     const float *distances, MarkOutput *out)
{
    vec3f_t clipped[2][MAX_MARK_POINTS];
    int counts[2] = {numPoints, 0};
    if (numPoints > MAX_MARK_POINTS)
        return;
    memcpy(clipped[0], points, sizeof(vec3f_t) * (size_t)numPoints);
    int from = 0;
    for (int p = 0; p < numPlanes; p++) {
        R_ChopPolygonBehindPlane(counts[from], clipped[from], &counts[!from], clipped[!from], normals[p], distances[p],
                                 0.5f);
        from = !from;
        if (!counts[from])
            return;
    }
    if (out->numFragments >= out->maxFragments || out->numPoints + counts[from] > out->maxPoints)
        return;
    MarkFragment *fragment = &out->fragments[out->numFragments++];
    fragment->firstPoint = out->numPoints;
    fragment->numPoints = counts[from];
    memcpy(out->pointBuffer[out->numPoints], clipped[from], sizeof(vec3f_t) * (size_t)counts[from]);
    out->numPoints += counts[from];
}

}  // namespace

int R_ChopPolygonBehindPlane(int count, const vec3f_t *points, int *outCount, vec3f_t *outPoints,
                             const vec3f_t normal, float distance, float epsilon)
{
    enum { FRONT = 0, BACK = 1, ON = 2 };
    *outCount = 0;
    // Every point could add a crossing: 62 points are the most that fit.
    if (count >= MAX_MARK_POINTS - 2)
        return 0;
    float dists[MAX_MARK_POINTS];
    int sides[MAX_MARK_POINTS];
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < count; i++) {
        dists[i] = Vec3_Dot(points[i], normal) - distance;
        sides[i] = dists[i] > epsilon ? FRONT : dists[i] < -epsilon ? BACK : ON;
        counts[sides[i]]++;
    }
    if (!counts[FRONT])
        return 0;
    if (!counts[BACK]) {
        *outCount = count;
        memcpy(outPoints, points, sizeof(vec3f_t) * (size_t)count);
        return count;
    }
    for (int i = 0; i < count; i++) {
        const float *p = points[i];
        if (sides[i] != BACK)
            Vec3_Copy(p, outPoints[(*outCount)++]);
        const int next = (i + 1) % count;
        if (sides[i] == ON || sides[next] == ON || sides[next] == sides[i])
            continue;
        const float d = dists[i] - dists[next];
        const float t = d == 0 ? 0 : dists[i] / d;
        const float *q = points[next];
        for (int k = 0; k < 3; k++)
            outPoints[*outCount][k] = p[k] + t * (q[k] - p[k]);
        (*outCount)++;
    }
    return *outCount;
}

int RE_ProjectMarkFragments(int pointCount, const float (*points)[3], const float *projection, int maxPoints,
                            float (*pointBuffer)[3], int maxFragments, MarkFragment *fragmentBuffer)
{
    if (!tr.world || !tr.world->numNodes || pointCount < 3 || maxFragments <= 0 || maxPoints <= 0 || !points ||
        !pointBuffer || !fragmentBuffer)
        return 0;
    frontEnd.viewCount++;
    vec3f_t direction;
    Vec3_NormalizeTo(projection, direction);

    vec3f_t mins, maxs;
    Bounds_MakeEmpty(mins, maxs);
    for (int i = 0; i < pointCount; i++) {
        vec3f_t p;
        Bounds_Extend(points[i], mins, maxs);
        Vec3_Add(points[i], projection, p);
        Bounds_Extend(p, mins, maxs);
        Vec3_MulAdd(points[i], -20, direction, p);
        Bounds_Extend(p, mins, maxs);
    }

    const int sidePlanes = pointCount > MAX_MARK_POINTS ? MAX_MARK_POINTS : pointCount;
    vec3f_t normals[MARK_PLANES];
    float distances[MARK_PLANES];
    vec3f_t back;
    Vec3_Negate(projection, back);
    for (int i = 0; i < sidePlanes; i++) {
        vec3f_t edge;
        Vec3_Sub(points[(i + 1) % sidePlanes], points[i], edge);
        Vec3_Cross(edge, back, normals[i]);
        Vec3_Normalize(normals[i]);
        distances[i] = Vec3_Dot(normals[i], points[i]);
    }
    Vec3_Copy(direction, normals[sidePlanes]);
    distances[sidePlanes] = Vec3_Dot(direction, points[0]) - 32;
    Vec3_Negate(direction, normals[sidePlanes + 1]);
    distances[sidePlanes + 1] = -Vec3_Dot(direction, points[0]) - 20;
    const int numPlanes = sidePlanes + 2;

    WorldSurface *surfaces[MAX_MARK_SURFACES];
    int numSurfaces = 0;
    GatherMarkSurfaces(tr.world->nodes, mins, maxs, surfaces, MAX_MARK_SURFACES, &numSurfaces, direction);

    MarkOutput out = {maxPoints, pointBuffer, maxFragments, fragmentBuffer, 0, 0};
    for (int s = 0; s < numSurfaces; s++) {
        const int *data = surfaces[s]->data;
        if (*data == SURF_FACE) {
            const PlanarFace *face = (const PlanarFace *)data;
            if (Vec3_Dot(face->plane.normal, direction) > -0.5f)
                continue;
            const int *indexes = PlanarFace_Indexes(face);
            for (int i = 0; i + 2 < face->numIndexes; i += 3) {
                vec3f_t tri[3];
                for (int k = 0; k < 3; k++)
                    Vec3_Copy(face->points[indexes[i + k]].xyz, tri[k]);
                AddMarkFragment(3, tri, numPlanes, normals, distances, &out);
                if (out.numFragments >= maxFragments)
                    return out.numFragments;
            }
        } else if (*data == SURF_GRID) {
            const GridSurface *grid = (const GridSurface *)data;
            for (int m = 0; m < grid->height - 1; m++)
                for (int n = 0; n < grid->width - 1; n++) {
                    const float *a = grid->verts[m * grid->width + n].xyz;
                    const float *b = grid->verts[(m + 1) * grid->width + n].xyz;
                    const float *c = grid->verts[m * grid->width + n + 1].xyz;
                    const float *d = grid->verts[(m + 1) * grid->width + n + 1].xyz;
                    const float *tris[2][3] = {{a, b, c}, {c, b, d}};
                    const float limits[2] = {-0.1f, -0.05f};
                    for (int t = 0; t < 2; t++) {
                        vec3f_t ab, cb, normal;
                        Vec3_Sub(tris[t][0], tris[t][1], ab);
                        Vec3_Sub(tris[t][2], tris[t][1], cb);
                        Vec3_Cross(ab, cb, normal);
                        Vec3_Normalize(normal);
                        if (Vec3_Dot(normal, direction) >= limits[t])
                            continue;
                        vec3f_t tri[3];
                        for (int k = 0; k < 3; k++)
                            Vec3_Copy(tris[t][k], tri[k]);
                        AddMarkFragment(3, tri, numPlanes, normals, distances, &out);
                        if (out.numFragments >= maxFragments)
                            return out.numFragments;
                    }
                }
        }
    }
    return out.numFragments;
}
