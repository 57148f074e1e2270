// Brute-force reference traces (see cm_reference.h).  Written apart from the
// engine's trace code: no tree walk, no leaf lists, no stamps, no early
// outs; every brush and patch is swept on its own from a fresh fraction.
#include "cm_reference.h"

#include <math.h>
#include <set>

namespace {

struct Shape {
    vec3f_t start, end;      // centre of the symmetric box
    vec3f_t half;            // half extents
    vec3f_t corner[8];       // corner met first by a plane of each sign mask
    int capsule;
    float radius;
    vec3f_t up;              // centre to the upper sphere's centre
    int point;
};

float Dot(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Every candidate hit is kept; the result's fraction is the nearest.
void AddHit(RefResult *r, float fraction, const float *normal, float distance, int contents, int surfaceFlags)
{
    RefHit h;
    h.fraction = fraction;
    CM_Copy(normal, h.normal);
    h.distance = distance;
    h.contents = contents;
    h.surfaceFlags = surfaceFlags;
    r->hits.push_back(h);
    if (h.fraction < r->fraction)
        r->fraction = h.fraction;
}

void MakeShape(Shape *s, const vec3f_t start, const vec3f_t end, const vec3f_t mins, const vec3f_t maxs,
               int capsule)
{
    static const vec3f_t zero = {0, 0, 0};
    if (!mins)
        mins = zero;
    if (!maxs)
        maxs = zero;
    vec3f_t lo;
    for (int i = 0; i < 3; i++) {
        float offset = (mins[i] + maxs[i]) * 0.5f;
        lo[i] = mins[i] - offset;
        s->half[i] = maxs[i] - offset;
        s->start[i] = start[i] + offset;
        s->end[i] = end[i] + offset;
    }
    for (int c = 0; c < 8; c++) {
        for (int i = 0; i < 3; i++)
            s->corner[c][i] = (c >> i) & 1 ? s->half[i] : lo[i];
    }
    s->capsule = capsule;
    s->radius = s->half[0] > s->half[2] ? s->half[2] : s->half[0];
    s->up[0] = s->up[1] = 0;
    s->up[2] = s->half[2] - s->radius;
    s->point = lo[0] == 0 && lo[1] == 0 && lo[2] == 0;
}

// The plane moved out by the shape, and the shape's reference points.
void ShapeAgainstPlane(const Shape *s, const float *normal, float distance, int signMask, float *dist,
                       vec3f_t a, vec3f_t b)
{
    if (s->capsule) {
        *dist = distance + s->radius;
        float sign = Dot(normal, s->up) > 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 3; i++) {
            a[i] = s->start[i] + sign * s->up[i];
            b[i] = s->end[i] + sign * s->up[i];
        }
    } else {
        *dist = distance - Dot(s->corner[signMask], normal);
        for (int i = 0; i < 3; i++) {
            a[i] = s->start[i];
            b[i] = s->end[i];
        }
    }
}

void SweepOneBrush(const Shape *s, const clipBrush *brush, RefResult *r)
{
    float enter = -1, leave = 1;
    int startOut = 0, getOut = 0;
    const clipBrushSide *hitSide = nullptr;
    for (int i = 0; i < brush->sideCount; i++) {
        const planef_t *p = brush->sides[i].plane;
        float dist;
        vec3f_t a, b;
        ShapeAgainstPlane(s, p->normal, p->distance, p->signMask, &dist, a, b);
        float d1 = Dot(a, p->normal) - dist;
        float d2 = Dot(b, p->normal) - dist;
        if (d2 > 0)
            getOut = 1;
        if (d1 > 0) {
            startOut = 1;
            if (d2 >= 0.125f || d2 >= d1)
                return;
        }
        if (d1 <= 0 && d2 <= 0)
            continue;
        if (d1 > d2) {
            float f = (d1 - 0.125f) / (d1 - d2);
            if (f < 0)
                f = 0;
            if (f > enter) {
                enter = f;
                hitSide = &brush->sides[i];
            }
        } else {
            float f = (d1 + 0.125f) / (d1 - d2);
            if (f > 1)
                f = 1;
            if (f < leave)
                leave = f;
        }
    }
    if (!startOut) {
        r->startSolid = 1;
        if (!getOut) {
            r->allSolid = 1;
            r->fraction = 0;
            r->solidContents = brush->contents;
            RefHit h = {};
            h.fraction = 0;
            h.contents = brush->contents;
            r->hits.push_back(h);
        }
        return;
    }
    if (enter < leave && enter > -1) {
        AddHit(r, enter < 0 ? 0 : enter, hitSide->plane->normal, hitSide->plane->distance, brush->contents,
               hitSide->surfaceFlags);
    }
}

void TestOneBrush(const Shape *s, const clipBrush *brush, RefResult *r)
{
    // The shape's box (or the capsule's enclosing box) against the bounds,
    // then the non-axial sides.
    for (int i = 0; i < 3; i++) {
        float lo, hi;
        if (s->capsule) {
            float reach = fabsf(s->up[i]) + s->radius;
            lo = s->start[i] - reach;
            hi = s->start[i] + reach;
        } else {
            lo = s->start[i] - s->half[i];
            hi = s->start[i] + s->half[i];
        }
        if (lo > brush->bounds[1][i] || hi < brush->bounds[0][i])
            return;
    }
    for (int i = 6; i < brush->sideCount; i++) {
        const planef_t *p = brush->sides[i].plane;
        float dist;
        vec3f_t a, b;
        ShapeAgainstPlane(s, p->normal, p->distance, p->signMask, &dist, a, b);
        if (Dot(a, p->normal) - dist > 0)
            return;
    }
    r->startSolid = r->allSolid = 1;
    r->fraction = 0;
    r->solidContents = brush->contents;
}

// One facet plane: returns false when the move misses the facet.
bool ClipFacetPlane(const float *plane, const vec3f_t a, const vec3f_t b, float *enter, float *leave, bool *hit)
{
    *hit = false;
    float d1 = Dot(a, plane) - plane[3];
    float d2 = Dot(b, plane) - plane[3];
    if (d1 > 0 && (d2 >= 0.125f || d2 >= d1))
        return false;
    if (d1 <= 0 && d2 <= 0)
        return true;
    if (d1 > d2) {
        float f = (d1 - 0.125f) / (d1 - d2);
        if (f < 0)
            f = 0;
        if (f > *enter) {
            *enter = f;
            *hit = true;
        }
    } else {
        float f = (d1 + 0.125f) / (d1 - d2);
        if (f > 1)
            f = 1;
        if (f < *leave)
            *leave = f;
    }
    return true;
}

// The facet's plane k as the sweep uses it (k < 0: the surface plane).
void FacetPlane(const Shape *s, const patchCollide *pc, const patchFacet *f, int k, float out[4], vec3f_t a,
                vec3f_t b)
{
    const patchPlane *pp = &pc->planes[k < 0 ? f->surfacePlane : f->borderPlanes[k]];
    bool flip = k >= 0 && f->borderInward[k];
    for (int i = 0; i < 4; i++)
        out[i] = flip ? -pp->plane[i] : pp->plane[i];
    if (s->capsule) {
        out[3] += s->radius;
        float sign = Dot(out, s->up) > 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 3; i++) {
            a[i] = s->start[i] + sign * s->up[i];
            b[i] = s->end[i] + sign * s->up[i];
        }
    } else {
        float o = Dot(s->corner[pp->signBits], out);
        out[3] += k < 0 ? -o : fabsf(o);
        CM_Copy(s->start, a);
        CM_Copy(s->end, b);
    }
}

void SweepOnePatch(const Shape *s, const clipPatch *patch, RefResult *r)
{
    const patchCollide *pc = patch->collide;
    if (s->point) {
        if (cm_playerCurveClip && !cm_playerCurveClip->intValue)
            return;
        // Every plane's side and crossing, then each facet on its own.
        std::vector<int> front(pc->planeCount);
        std::vector<float> cross(pc->planeCount);
        for (int i = 0; i < pc->planeCount; i++) {
            const float *p = pc->planes[i].plane;
            float d1 = Dot(s->start, p) - p[3];
            float d2 = Dot(s->end, p) - p[3];
            front[i] = d1 > 0;
            float f = d1 == d2 ? 99999.0f : d1 / (d1 - d2);
            cross[i] = d1 == d2 || f <= 0 ? 99999.0f : f;
        }
        for (int i = 0; i < pc->facetCount; i++) {
            const patchFacet *f = &pc->facets[i];
            if (!front[f->surfacePlane] || cross[f->surfacePlane] > 1.0f)
                continue;
            float at = cross[f->surfacePlane];
            bool ok = true;
            for (int j = 0; j < f->borderCount && ok; j++) {
                int k = f->borderPlanes[j];
                if (front[k] != f->borderInward[j])
                    ok = cross[k] <= at;
                else
                    ok = cross[k] >= at;
            }
            if (!ok)
                continue;
            const float *p = pc->planes[f->surfacePlane].plane;
            float d1 = Dot(s->start, p) - p[3];
            float d2 = Dot(s->end, p) - p[3];
            float fraction = (d1 - 0.125f) / (d1 - d2);
            if (fraction < 0)
                fraction = 0;
            AddHit(r, fraction, p, p[3], patch->contents, patch->surfaceFlags);
        }
        return;
    }

    for (int i = 0; i < pc->facetCount; i++) {
        const patchFacet *f = &pc->facets[i];
        float enter = -1, leave = 1, best[4] = {0, 0, 0, 0}, plane[4];
        int hitBorder = -1;
        bool hit, missed = false;
        vec3f_t a, b;
        FacetPlane(s, pc, f, -1, plane, a, b);
        if (!ClipFacetPlane(plane, a, b, &enter, &leave, &hit))
            continue;
        if (hit)
            memcpy(best, plane, sizeof(best));
        for (int j = 0; j < f->borderCount; j++) {
            FacetPlane(s, pc, f, j, plane, a, b);
            if (!ClipFacetPlane(plane, a, b, &enter, &leave, &hit)) {
                missed = true;
                break;
            }
            if (hit) {
                hitBorder = j;
                memcpy(best, plane, sizeof(best));
            }
        }
        if (missed || hitBorder == f->borderCount - 1)
            continue;
        if (enter < leave && enter >= 0) {
            AddHit(r, enter, best, best[3], patch->contents, patch->surfaceFlags);
        }
    }
}

bool PatchContainsStart(const Shape *s, const patchCollide *pc)
{
    for (int i = 0; i < pc->facetCount; i++) {
        const patchFacet *f = &pc->facets[i];
        float plane[4];
        vec3f_t a, b;
        FacetPlane(s, pc, f, -1, plane, a, b);
        if (Dot(a, plane) - plane[3] > 0)
            continue;
        int j;
        for (j = 0; j < f->borderCount; j++) {
            FacetPlane(s, pc, f, j, plane, a, b);
            if (Dot(a, plane) - plane[3] > 0)
                break;
        }
        if (j == f->borderCount)
            return true;
    }
    return false;
}

} // namespace

RefModel Ref_ModelContents(clipHandle model)
{
    RefModel m;
    std::set<int> brushes, patches;
    auto addLeaf = [&](const clipLeaf *leaf) {
        for (int k = 0; k < leaf->leafBrushCount; k++)
            brushes.insert(cm.leafBrushes[leaf->firstLeafBrush + k]);
        for (int k = 0; k < leaf->leafSurfaceCount; k++) {
            int s = cm.leafSurfaces[leaf->firstLeafSurface + k];
            if (cm.patchTable[s])
                patches.insert(s);
        }
    };
    if (model == 0) {
        for (int i = 0; i < cm.leafCount; i++)
            addLeaf(&cm.leafs[i]);
    } else {
        addLeaf(&CM_ClipHandleToModel(model)->leaf);
    }
    m.brushes.assign(brushes.begin(), brushes.end());
    m.patches.assign(patches.begin(), patches.end());
    return m;
}

RefResult Ref_Trace(const RefModel &model, const vec3f_t start, const vec3f_t end, const vec3f_t mins,
                    const vec3f_t maxs, int contentMask, int capsule, int patches, const float *capsuleUp)
{
    RefResult r;
    Shape s;
    MakeShape(&s, start, end, mins, maxs, capsule);
    if (capsuleUp)
        CM_Copy(capsuleUp, s.up);
    bool position = start[0] == end[0] && start[1] == end[1] && start[2] == end[2];

    for (int b : model.brushes) {
        const clipBrush *brush = &cm.brushes[b];
        if (!(brush->contents & contentMask))
            continue;
        if (position)
            TestOneBrush(&s, brush, &r);
        else
            SweepOneBrush(&s, brush, &r);
    }
    if (!patches)
        return r;
    for (int p : model.patches) {
        const clipPatch *patch = cm.patchTable[p];
        if (!(patch->contents & contentMask))
            continue;
        if (position) {
            // A position test never counts as a point: patches test the box.
            Shape box = s;
            box.point = 0;
            if (PatchContainsStart(&box, patch->collide)) {
                r.startSolid = r.allSolid = 1;
                r.fraction = 0;
                r.solidContents = patch->contents;
            }
        } else {
            SweepOnePatch(&s, patch, &r);
        }
    }
    return r;
}

int Ref_PointContents(const RefModel &model, const vec3f_t point)
{
    int contents = 0;
    for (int b : model.brushes) {
        const clipBrush *brush = &cm.brushes[b];
        int i;
        for (i = 0; i < brush->sideCount; i++) {
            const planef_t *p = brush->sides[i].plane;
            if (Dot(point, p->normal) > p->distance)
                break;
        }
        if (i == brush->sideCount)
            contents |= brush->contents;
    }
    return contents;
}

float Ref_PlacedPointTrace(const RefModel &model, const vec3f_t start, const vec3f_t end, const vec3f_t origin,
                           const vec3f_t angles, int contentMask)
{
    // Model frame to world: p_world = origin + forward x + left y + up z.
    vec3f_t forward, right, up, left;
    Angles_ToAxisVectors(angles, forward, right, up);
    for (int i = 0; i < 3; i++)
        left[i] = -right[i];
    float best = 1.0f;
    for (int b : model.brushes) {
        const clipBrush *brush = &cm.brushes[b];
        if (!(brush->contents & contentMask))
            continue;
        double enter = -1, leave = 1;
        bool startOut = false, miss = false;
        const int sides = brush->sideCount;
        for (int i = 0; i < sides && !miss; i++) {
            const planef_t *p = brush->sides[i].plane;
            double n[3];
            for (int k = 0; k < 3; k++)
                n[k] = (double)forward[k] * p->normal[0] + (double)left[k] * p->normal[1] + (double)up[k] * p->normal[2];
            double dist = p->distance + n[0] * origin[0] + n[1] * origin[1] + n[2] * origin[2];
            double d1 = n[0] * start[0] + n[1] * start[1] + n[2] * start[2] - dist;
            double d2 = n[0] * end[0] + n[1] * end[1] + n[2] * end[2] - dist;
            if (d1 > 0) {
                startOut = true;
                if (d2 >= 0.125 || d2 >= d1)
                    miss = true;
            }
            if (miss || (d1 <= 0 && d2 <= 0))
                continue;
            if (d1 > d2) {
                double f = (d1 - 0.125) / (d1 - d2);
                if (f < 0)
                    f = 0;
                if (f > enter)
                    enter = f;
            } else {
                double f = (d1 + 0.125) / (d1 - d2);
                if (f > 1)
                    f = 1;
                if (f < leave)
                    leave = f;
            }
        }
        if (miss || !startOut)
            continue;
        if (enter < leave && enter > -1 && enter < best)
            best = (float)(enter < 0 ? 0 : enter);
    }
    return best;
}
