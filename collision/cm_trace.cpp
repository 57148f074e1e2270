// Traces and position tests: a box, capsule or point swept from a start to
// an end through one clip model (the world's tree, an inline model's leaf,
// or the temporary box or capsule).  Start equal to end tests the position.
//
// Brushes and patches listed by several leafs are tested once per trace
// through the visit stamp; the tree walk prunes by the box's extents on
// axial planes and by a fixed margin on the others.
#include "collision/cm_local.h"

#include <math.h>

int cm_traceCount, cm_brushTraceCount, cm_patchTraceCount, cm_pointCount;

// Margin of the tree walk on non-axial planes for a box: larger than any
// box's extent along a slanted normal.
#define NONAXIAL_MARGIN 2048.0f

// ---------------------------------------------------------------------------
// Math

float CM_FastSqrt(float x)
{
    union {
        float f;
        int i;
    } u;
    float half = 0.5f * x;
    u.f = x;
    u.i = 0x5f3759df - (u.i >> 1);
    float y = u.f;
    y = y * (1.5f - half * y * y);
    y = y * (1.5f - half * y * y);
    return x * y;
}

void CM_AxisFromAngles(const vec3f_t angles, vec3f_t axis[3])
{
    Angles_ToAxisVectors(angles, axis[0], axis[1], axis[2]);
    CM_Scale(axis[1], -1.0f, axis[1]);
}

void CM_RotatePointByAxis(vec3f_t point, const vec3f_t axis[3])
{
    vec3f_t t;
    CM_Copy(point, t);
    point[0] = CM_Dot(t, axis[0]);
    point[1] = CM_Dot(t, axis[1]);
    point[2] = CM_Dot(t, axis[2]);
}

void CM_TransposeAxis(const vec3f_t axis[3], vec3f_t transposed[3])
{
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            transposed[i][j] = axis[j][i];
    }
}

void CM_ProjectOntoLine(const vec3f_t point, const vec3f_t linePoint, const vec3f_t dir, vec3f_t out)
{
    vec3f_t v;
    CM_Sub(point, linePoint, v);
    CM_MulAdd(linePoint, CM_Dot(v, dir), dir, out);
}

float CM_PointDistanceSq(const vec3f_t a, const vec3f_t b)
{
    vec3f_t d;
    CM_Sub(a, b, d);
    return CM_Dot(d, d);
}

float CM_LineDistanceSq(const vec3f_t p, const vec3f_t a, const vec3f_t b, const vec3f_t dir)
{
    vec3f_t proj;
    CM_ProjectOntoLine(p, a, dir, proj);
    int j;
    for (j = 0; j < 3; j++) {
        if ((proj[j] > a[j] && proj[j] > b[j]) || (proj[j] < a[j] && proj[j] < b[j]))
            break;
    }
    if (j < 3) {
        // Beyond an end of the segment: the distance to that end.
        if (fabsf(proj[j] - a[j]) < fabsf(proj[j] - b[j]))
            return CM_PointDistanceSq(p, a);
        return CM_PointDistanceSq(p, b);
    }
    return CM_PointDistanceSq(p, proj);
}

// ---------------------------------------------------------------------------
// Brushes

static void CM_SweepBrush(traceWork *work, clipBrush *brush)
{
    if (!brush->sideCount)
        return;
    cm_brushTraceCount++;

    float enterFrac = -1.0f;
    float leaveFrac = 1.0f;
    int startOut = 0, getOut = 0;
    const clipBrushSide *clipSide = nullptr;

    for (int i = 0; i < brush->sideCount; i++) {
        const clipBrushSide *side = &brush->sides[i];
        const planef_t *plane = side->plane;
        float dist, d1, d2;
        if (work->sphere.use) {
            // The capsule presents the sphere nearest the plane.
            dist = plane->distance + work->sphere.radius;
            vec3f_t start, end;
            if (CM_Dot(plane->normal, work->sphere.offset) > 0) {
                CM_Sub(work->start, work->sphere.offset, start);
                CM_Sub(work->end, work->sphere.offset, end);
            } else {
                CM_Add(work->start, work->sphere.offset, start);
                CM_Add(work->end, work->sphere.offset, end);
            }
            d1 = CM_Dot(start, plane->normal) - dist;
            d2 = CM_Dot(end, plane->normal) - dist;
        } else {
            dist = plane->distance - CM_Dot(work->offsets[plane->signMask], plane->normal);
            d1 = CM_Dot(work->start, plane->normal) - dist;
            d2 = CM_Dot(work->end, plane->normal) - dist;
        }

        if (d2 > 0)
            getOut = 1;
        if (d1 > 0) {
            startOut = 1;
            // Starting in front and not going far enough behind: a miss.
            if (d2 >= CLIP_EPSILON || d2 >= d1)
                return;
        }
        if (d1 <= 0 && d2 <= 0)
            continue;

        if (d1 > d2) {
            float f = (d1 - CLIP_EPSILON) / (d1 - d2);
            if (f < 0)
                f = 0;
            if (f > enterFrac) {
                enterFrac = f;
                clipSide = side;
            }
        } else {
            float f = (d1 + CLIP_EPSILON) / (d1 - d2);
            if (f > 1)
                f = 1;
            if (f < leaveFrac)
                leaveFrac = f;
        }
    }

    if (!startOut) {
        work->result.startInSolid = 1;
        if (!getOut) {
            work->result.solidThroughout = 1;
            work->result.moveFraction = 0;
            work->result.hitContents = brush->contents;
        }
        return;
    }
    if (enterFrac < leaveFrac && enterFrac > -1 && enterFrac < work->result.moveFraction) {
        if (enterFrac < 0)
            enterFrac = 0;
        work->result.moveFraction = enterFrac;
        work->result.hitPlane = *clipSide->plane;
        work->result.hitSurfaceFlags = clipSide->surfaceFlags;
        work->result.hitContents = brush->contents;
    }
}

static void CM_BoxInsideBrush(traceWork *work, const clipBrush *brush)
{
    if (!brush->sideCount)
        return;
    for (int i = 0; i < 3; i++) {
        if (work->bounds[0][i] > brush->bounds[1][i] || work->bounds[1][i] < brush->bounds[0][i])
            return;
    }
    // The first six sides are the axial ones the bounds already covered.
    for (int i = 6; i < brush->sideCount; i++) {
        const planef_t *plane = brush->sides[i].plane;
        float dist, d1;
        if (work->sphere.use) {
            dist = plane->distance + work->sphere.radius;
            vec3f_t start;
            if (CM_Dot(plane->normal, work->sphere.offset) > 0)
                CM_Sub(work->start, work->sphere.offset, start);
            else
                CM_Add(work->start, work->sphere.offset, start);
            d1 = CM_Dot(start, plane->normal) - dist;
        } else {
            dist = plane->distance - CM_Dot(work->offsets[plane->signMask], plane->normal);
            d1 = CM_Dot(work->start, plane->normal) - dist;
        }
        if (d1 > 0)
            return;
    }
    work->result.startInSolid = work->result.solidThroughout = 1;
    work->result.moveFraction = 0;
    work->result.hitContents = brush->contents;
}

// ---------------------------------------------------------------------------
// Leafs

static int CM_PatchesEnabled(void)
{
    return !cm_noCurves || !cm_noCurves->intValue;
}

// Brush k of a leaf when this trace has not met it yet and its contents
// count; null otherwise.  A brush met once is stamped whatever its contents.
static clipBrush *CM_BrushToVisit(const traceWork *work, const clipLeaf *leaf, int k)
{
    clipBrush *b = &cm.brushes[cm.leafBrushes[leaf->firstLeafBrush + k]];
    if (b->checkStamp == cm.traceStamp)
        return nullptr;
    b->checkStamp = cm.traceStamp;
    if (!(b->contents & work->contentMask))
        return nullptr;
    return b;
}

// Patch k of a leaf, likewise; only a patch whose contents count is stamped.
static clipPatch *CM_PatchToVisit(const traceWork *work, const clipLeaf *leaf, int k)
{
    clipPatch *patch = cm.patchTable[cm.leafSurfaces[leaf->firstLeafSurface + k]];
    if (!patch || patch->checkStamp == cm.traceStamp)
        return nullptr;
    if (!(patch->contents & work->contentMask))
        return nullptr;
    patch->checkStamp = cm.traceStamp;
    return patch;
}

static void CM_PositionTestLeaf(traceWork *work, const clipLeaf *leaf)
{
    for (int k = 0; k < leaf->leafBrushCount; k++) {
        clipBrush *b = CM_BrushToVisit(work, leaf, k);
        if (!b)
            continue;
        CM_BoxInsideBrush(work, b);
        if (work->result.solidThroughout)
            return;
    }

    if (!CM_PatchesEnabled())
        return;
    for (int k = 0; k < leaf->leafSurfaceCount; k++) {
        clipPatch *patch = CM_PatchToVisit(work, leaf, k);
        if (!patch)
            continue;
        if (CM_PatchPositionTest(work, patch->collide)) {
            work->result.startInSolid = work->result.solidThroughout = 1;
            work->result.moveFraction = 0;
            work->result.hitContents = patch->contents;
            return;
        }
    }
}

void CM_SweepPatch(traceWork *work, clipPatch *patch)
{
    cm_patchTraceCount++;
    float old = work->result.moveFraction;
    CM_PatchTrace(work, patch->collide);
    if (work->result.moveFraction < old) {
        work->result.hitSurfaceFlags = patch->surfaceFlags;
        work->result.hitContents = patch->contents;
    }
}

static void CM_SweepLeaf(traceWork *work, const clipLeaf *leaf)
{
    for (int k = 0; k < leaf->leafBrushCount; k++) {
        clipBrush *b = CM_BrushToVisit(work, leaf, k);
        if (!b)
            continue;
        CM_SweepBrush(work, b);
        if (!work->result.moveFraction)
            return;
    }

    if (!CM_PatchesEnabled())
        return;
    for (int k = 0; k < leaf->leafSurfaceCount; k++) {
        clipPatch *patch = CM_PatchToVisit(work, leaf, k);
        if (!patch)
            continue;
        CM_SweepPatch(work, patch);
        if (!work->result.moveFraction)
            return;
    }
}

static void CM_PositionTestBox(traceWork *work)
{
    int leafs[POSITION_TEST_MAX_LEAFS];
    leafWalk walk;
    memset(&walk, 0, sizeof(walk));
    for (int i = 0; i < 3; i++) {
        walk.bounds[0][i] = work->start[i] + work->size[0][i] - 1;
        walk.bounds[1][i] = work->start[i] + work->size[1][i] + 1;
    }
    walk.list = leafs;
    walk.maxCount = POSITION_TEST_MAX_LEAFS;
    walk.collect = CM_CollectLeaf;
    CM_WalkBoxLeafs(&walk, 0);

    cm.traceStamp++;
    for (int i = 0; i < walk.count; i++) {
        CM_PositionTestLeaf(work, &cm.leafs[leafs[i]]);
        if (work->result.solidThroughout)
            break;
    }
}

// ---------------------------------------------------------------------------
// Capsules against the temporary capsule

struct modelCapsule {
    vec3f_t centre;
    float halfWidth, halfHeight, radius;
    vec3f_t upper, lower;   // sphere centres
};

static void CM_TempCapsule(modelCapsule *c, vec3f_t mins, vec3f_t maxs)
{
    CM_ClipModelBounds(TEMP_CAPSULE_HANDLE, mins, maxs);
    for (int i = 0; i < 3; i++)
        c->centre[i] = (mins[i] + maxs[i]) * 0.5f;
    c->halfWidth = maxs[0] - c->centre[0];
    c->halfHeight = maxs[2] - c->centre[2];
    c->radius = c->halfWidth > c->halfHeight ? c->halfHeight : c->halfWidth;
    CM_Copy(c->centre, c->upper);
    CM_Copy(c->centre, c->lower);
    c->upper[2] += c->halfHeight - c->radius;
    c->lower[2] -= c->halfHeight - c->radius;
}

static void CM_CapsuleOverlapsCapsule(traceWork *work)
{
    vec3f_t mins, maxs, top, bottom;
    modelCapsule c;
    CM_TempCapsule(&c, mins, maxs);
    float r = work->sphere.radius + c.radius;
    r *= r;
    CM_Add(work->start, work->sphere.offset, top);
    CM_Sub(work->start, work->sphere.offset, bottom);

    int solid = CM_PointDistanceSq(c.upper, top) < r || CM_PointDistanceSq(c.upper, bottom) < r ||
                CM_PointDistanceSq(c.lower, top) < r || CM_PointDistanceSq(c.lower, bottom) < r;
    if (!solid) {
        // The cylinder parts: both cores are upright, so when their heights
        // overlap anywhere (one end of either between the other's sphere
        // centres, or one core spanning the other) the nearest points are
        // level and only the horizontal distance counts.
        if (bottom[2] <= c.upper[2] && top[2] >= c.lower[2]) {
            float dx = top[0] - c.centre[0], dy = top[1] - c.centre[1];
            if (dx * dx + dy * dy < r)
                solid = 1;
        }
    }
    if (solid) {
        work->result.startInSolid = work->result.solidThroughout = 1;
        work->result.moveFraction = 0;
    }
}

// A move that starts inside a capsule part: stuck only when it ends inside
// too, as with brushes; a move out of it goes on.
static void CM_StartInsideBody(traceWork *work, int endInside)
{
    work->result.startInSolid = 1;
    if (endInside) {
        work->result.solidThroughout = 1;
        work->result.moveFraction = 0;
    }
}

// Where the move from start to end first comes within `radius` (plus the
// capsule epsilon) of centre, as a fraction of the move; 0 when it never
// does.  The start lies outside the sphere.
static int CM_SphereEntryFraction(const vec3f_t centre, float radius, const vec3f_t start, const vec3f_t end,
                                  float *fraction)
{
    vec3f_t dir;
    CM_Sub(end, start, dir);
    float length = CM_Normalize(dir);
    float l1 = CM_LineDistanceSq(centre, start, end, dir);
    float l2 = CM_PointDistanceSq(end, centre);
    if (l1 >= radius * radius && l2 > (radius + CLIP_EPSILON) * (radius + CLIP_EPSILON))
        return 0;

    vec3f_t v;
    CM_Sub(start, centre, v);
    float b = 2.0f * CM_Dot(dir, v);
    float c = CM_Dot(v, v) - (radius + CAPSULE_EPSILON) * (radius + CAPSULE_EPSILON);
    float d = b * b - 4.0f * c;
    if (d <= 0)
        return 0;
    float f = (-b - CM_FastSqrt(d)) * 0.5f;
    if (f < 0)
        f = 0;
    else
        f /= length;
    *fraction = f;
    return 1;
}

// Records the hit at `hit` (model space); `normal` is hit minus the part's
// centre line, of length radius plus the capsule epsilon.
static void CM_RecordBodyHit(traceWork *work, float fraction, const vec3f_t hit, vec3f_t normal, float radius)
{
    work->result.moveFraction = fraction;
    CM_Scale(normal, 1.0f / (radius + CAPSULE_EPSILON), normal);
    CM_Copy(normal, work->result.hitPlane.normal);
    vec3f_t world;
    CM_Add(work->modelOrigin, hit, world);
    work->result.hitPlane.distance = CM_Dot(normal, world);
    work->result.hitContents = BODY_CONTENTS;
}

static void CM_SweepSphere(traceWork *work, const vec3f_t centre, float radius, const vec3f_t start,
                           const vec3f_t end)
{
    if (CM_PointDistanceSq(start, centre) < radius * radius) {
        CM_StartInsideBody(work, CM_PointDistanceSq(end, centre) < radius * radius);
        return;
    }

    float fraction;
    if (!CM_SphereEntryFraction(centre, radius, start, end, &fraction))
        return;
    if (fraction < work->result.moveFraction) {
        vec3f_t move, hit;
        CM_Sub(end, start, move);
        CM_MulAdd(start, fraction, move, hit);
        vec3f_t normal;
        CM_Sub(hit, centre, normal);
        CM_RecordBodyHit(work, fraction, hit, normal, radius);
    }
}

// The side of an upright cylinder: the circle test on the move projected
// flat, the hit height checked against the cylinder's.
static void CM_SweepVerticalCylinder(traceWork *work, const vec3f_t centre, float radius, float halfHeight,
                                     const vec3f_t start, const vec3f_t end)
{
    vec3f_t start2d, end2d, org2d;
    CM_Set(start2d, start[0], start[1], 0);
    CM_Set(end2d, end[0], end[1], 0);
    CM_Set(org2d, centre[0], centre[1], 0);

    if (start[2] >= centre[2] - halfHeight && start[2] <= centre[2] + halfHeight &&
        CM_PointDistanceSq(start2d, org2d) < radius * radius) {
        CM_StartInsideBody(work, CM_PointDistanceSq(end2d, org2d) < radius * radius);
        return;
    }

    float fraction;
    if (!CM_SphereEntryFraction(org2d, radius, start2d, end2d, &fraction))
        return;
    if (fraction < work->result.moveFraction) {
        vec3f_t move, hit;
        CM_Sub(end, start, move);
        CM_MulAdd(start, fraction, move, hit);
        // Only the side of the cylinder counts; the caps belong to spheres.
        if (hit[2] < centre[2] - halfHeight || hit[2] > centre[2] + halfHeight)
            return;
        vec3f_t normal;
        CM_Sub(hit, centre, normal);
        normal[2] = 0;
        CM_RecordBodyHit(work, fraction, hit, normal, radius);
    }
}

static void CM_SweepCapsuleVsCapsule(traceWork *work)
{
    vec3f_t mins, maxs;
    modelCapsule c;
    CM_TempCapsule(&c, mins, maxs);
    for (int i = 0; i < 3; i++) {
        if (work->bounds[0][i] > maxs[i] + 1 || work->bounds[1][i] < mins[i] - 1)
            return;
    }

    vec3f_t startTop, startBottom, endTop, endBottom;
    CM_Add(work->start, work->sphere.offset, startTop);
    CM_Sub(work->start, work->sphere.offset, startBottom);
    CM_Add(work->end, work->sphere.offset, endTop);
    CM_Sub(work->end, work->sphere.offset, endBottom);
    float radius = c.radius + work->sphere.radius;

    if (work->start[0] != work->end[0] || work->start[1] != work->end[1]) {
        float h = c.halfHeight + work->sphere.halfHeight - radius;
        if (h > 0)
            CM_SweepVerticalCylinder(work, c.centre, radius, h, work->start, work->end);
    }
    CM_SweepSphere(work, c.upper, radius, startBottom, endBottom);
    CM_SweepSphere(work, c.lower, radius, startTop, endTop);
}

// A box against the capsule: the roles swap, the box becomes the temporary
// box brush around the origin and the capsule moves in its frame.
static void CM_BoxAgainstCapsule(traceWork *work, int positionTest)
{
    vec3f_t mins, maxs;
    modelCapsule c;
    CM_TempCapsule(&c, mins, maxs);

    CM_Sub(work->start, c.centre, work->start);
    CM_Sub(work->end, c.centre, work->end);
    work->sphere.use = 1;
    work->sphere.radius = c.radius;
    work->sphere.halfHeight = c.halfHeight;
    CM_Set(work->sphere.offset, 0, 0, c.halfHeight - c.radius);
    // The work is the capsule now, so its bounds are the capsule's reach
    // about the moved start and end.  Bounds of the moving box would miss
    // a box smaller than the capsule (a point most of all) standing inside
    // it, and the position test would disagree with the sweep.
    for (int i = 0; i < 3; i++) {
        float lo = work->start[i] < work->end[i] ? work->start[i] : work->end[i];
        float hi = work->start[i] < work->end[i] ? work->end[i] : work->start[i];
        float reach = fabsf(work->sphere.offset[i]) + work->sphere.radius;
        work->bounds[0][i] = lo - reach;
        work->bounds[1][i] = hi + reach;
    }

    clipHandle h = CM_BoxClipHandle(work->size[0], work->size[1], 0);
    const clipModel *box = CM_ClipHandleToModel(h);
    if (positionTest)
        CM_PositionTestLeaf(work, &box->leaf);
    else
        CM_SweepLeaf(work, &box->leaf);
}

// ---------------------------------------------------------------------------
// The tree

// The point `frac` (clamped to 0..1) of the way from p1 to p2, and its
// fraction of the whole move.
static float CM_SplitPoint(float frac, float p1f, float p2f, const vec3f_t p1, const vec3f_t p2, vec3f_t mid)
{
    if (frac < 0)
        frac = 0;
    if (frac > 1)
        frac = 1;
    for (int i = 0; i < 3; i++)
        mid[i] = p1[i] + frac * (p2[i] - p1[i]);
    return p1f + (p2f - p1f) * frac;
}

static void CM_SweepTree(traceWork *work, int nodeNum, float p1f, float p2f, const vec3f_t p1, const vec3f_t p2)
{
    if (work->result.moveFraction <= p1f)
        return;   // something nearer was hit already
    if (nodeNum < 0) {
        CM_SweepLeaf(work, &cm.leafs[-1 - nodeNum]);
        return;
    }

    const clipNode *node = &cm.nodes[nodeNum];
    const planef_t *plane = node->plane;
    float t1, t2, margin;
    if (plane->axialType < 3) {
        t1 = p1[plane->axialType] - plane->distance;
        t2 = p2[plane->axialType] - plane->distance;
        margin = work->extents[plane->axialType];
    } else {
        t1 = CM_Dot(plane->normal, p1) - plane->distance;
        t2 = CM_Dot(plane->normal, p2) - plane->distance;
        margin = work->isPoint ? 0.0f : NONAXIAL_MARGIN;
    }

    if (t1 >= margin + 1 && t2 >= margin + 1) {
        CM_SweepTree(work, node->children[0], p1f, p2f, p1, p2);
        return;
    }
    if (t1 < -margin - 1 && t2 < -margin - 1) {
        CM_SweepTree(work, node->children[1], p1f, p2f, p1, p2);
        return;
    }

    int side;
    float frac, frac2;
    if (t1 < t2) {
        float inverse = 1.0f / (t1 - t2);
        side = 1;
        frac = (t1 - margin + CLIP_EPSILON) * inverse;
        frac2 = (t1 + margin + CLIP_EPSILON) * inverse;
    } else if (t1 > t2) {
        float inverse = 1.0f / (t1 - t2);
        side = 0;
        frac = (t1 + margin + CLIP_EPSILON) * inverse;
        frac2 = (t1 - margin - CLIP_EPSILON) * inverse;
    } else {
        side = 0;
        frac = 1;
        frac2 = 0;
    }

    vec3f_t mid;
    float midf = CM_SplitPoint(frac, p1f, p2f, p1, p2, mid);
    CM_SweepTree(work, node->children[side], p1f, midf, p1, mid);

    midf = CM_SplitPoint(frac2, p1f, p2f, p1, p2, mid);
    CM_SweepTree(work, node->children[side ^ 1], midf, p2f, mid, p2);
}

// ---------------------------------------------------------------------------
// Entry points

void CM_RunTrace(traceResult *result, const vec3f_t start, const vec3f_t end, const vec3f_t mins,
                 const vec3f_t maxs, clipHandle model, const vec3f_t origin, int contentMask, int capsule,
                 const traceSphere *sphere)
{
    clipModel *cmod = CM_ClipHandleToModel(model);
    // A map with 255 or more inline models shadows the temporary handles.
    int tempCapsule = model == TEMP_CAPSULE_HANDLE && model >= cm.modelCount;

    cm.traceStamp++;
    cm_traceCount++;

    traceWork work;
    memset(&work, 0, sizeof(work));
    work.result.moveFraction = 1;
    CM_Copy(origin, work.modelOrigin);

    if (!cm.nodeCount) {
        *result = work.result;
        return;
    }

    static const vec3f_t zero = {0, 0, 0};
    if (!mins)
        mins = zero;
    if (!maxs)
        maxs = zero;
    work.contentMask = contentMask;

    // Make the box symmetric about the swept centre.
    for (int i = 0; i < 3; i++) {
        float offset = (mins[i] + maxs[i]) * 0.5f;
        work.size[0][i] = mins[i] - offset;
        work.size[1][i] = maxs[i] - offset;
        work.start[i] = start[i] + offset;
        work.end[i] = end[i] + offset;
    }

    if (sphere) {
        work.sphere = *sphere;
    } else {
        work.sphere.use = capsule;
        work.sphere.radius = work.size[1][0] > work.size[1][2] ? work.size[1][2] : work.size[1][0];
        work.sphere.halfHeight = work.size[1][2];
        CM_Set(work.sphere.offset, 0, 0, work.size[1][2] - work.sphere.radius);
    }

    for (int s = 0; s < 8; s++) {
        for (int i = 0; i < 3; i++)
            work.offsets[s][i] = (s & (1 << i)) ? work.size[1][i] : work.size[0][i];
    }

    for (int i = 0; i < 3; i++) {
        float lo = work.start[i] < work.end[i] ? work.start[i] : work.end[i];
        float hi = work.start[i] < work.end[i] ? work.end[i] : work.start[i];
        if (work.sphere.use) {
            float reach = fabsf(work.sphere.offset[i]) + work.sphere.radius;
            work.bounds[0][i] = lo - reach;
            work.bounds[1][i] = hi + reach;
        } else {
            work.bounds[0][i] = lo + work.size[0][i];
            work.bounds[1][i] = hi + work.size[1][i];
        }
    }

    if (start[0] == end[0] && start[1] == end[1] && start[2] == end[2]) {
        if (model == 0) {
            CM_PositionTestBox(&work);
        } else if (tempCapsule) {
            if (work.sphere.use)
                CM_CapsuleOverlapsCapsule(&work);
            else
                CM_BoxAgainstCapsule(&work, 1);
        } else {
            CM_PositionTestLeaf(&work, &cmod->leaf);
        }
    } else {
        if (work.size[0][0] == 0 && work.size[0][1] == 0 && work.size[0][2] == 0) {
            work.isPoint = 1;
            CM_Clear(work.extents);
        } else {
            work.isPoint = 0;
            CM_Copy(work.size[1], work.extents);
        }
        if (model == 0) {
            CM_SweepTree(&work, 0, 0, 1, work.start, work.end);
        } else if (tempCapsule) {
            if (work.sphere.use)
                CM_SweepCapsuleVsCapsule(&work);
            else
                CM_BoxAgainstCapsule(&work, 0);
        } else {
            CM_SweepLeaf(&work, &cmod->leaf);
        }
    }

    if (work.result.moveFraction == 1) {
        CM_Copy(end, work.result.stopPoint);
    } else {
        for (int i = 0; i < 3; i++)
            work.result.stopPoint[i] = start[i] + work.result.moveFraction * (end[i] - start[i]);
    }
    *result = work.result;
}

void CM_TraceBox(traceResult *result, const vec3f_t start, const vec3f_t end, const vec3f_t mins,
                 const vec3f_t maxs, clipHandle model, int contentMask, int capsule)
{
    static const vec3f_t zero = {0, 0, 0};
    CM_RunTrace(result, start, end, mins, maxs, model, zero, contentMask, capsule, nullptr);
}

void CM_TraceBoxPlaced(traceResult *result, const vec3f_t start, const vec3f_t end, const vec3f_t mins,
                       const vec3f_t maxs, clipHandle model, int contentMask, const vec3f_t origin,
                       const vec3f_t angles, int capsule)
{
    static const vec3f_t zero = {0, 0, 0};
    if (!mins)
        mins = zero;
    if (!maxs)
        maxs = zero;

    vec3f_t size[2], localStart, localEnd;
    for (int i = 0; i < 3; i++) {
        float offset = (mins[i] + maxs[i]) * 0.5f;
        size[0][i] = mins[i] - offset;
        size[1][i] = maxs[i] - offset;
        localStart[i] = start[i] + offset - origin[i];
        localEnd[i] = end[i] + offset - origin[i];
    }

    int rotated = model != TEMP_BOX_HANDLE && (angles[0] || angles[1] || angles[2]);

    traceSphere sphere;
    sphere.use = capsule;
    sphere.radius = size[1][0] > size[1][2] ? size[1][2] : size[1][0];
    sphere.halfHeight = size[1][2];
    float t = sphere.halfHeight - sphere.radius;

    vec3f_t axis[3];
    if (rotated) {
        CM_AxisFromAngles(angles, axis);
        CM_RotatePointByAxis(localStart, axis);
        CM_RotatePointByAxis(localEnd, axis);
        // The capsule's upward offset in the model's frame: world up turned
        // by the same axis as the points.
        CM_Set(sphere.offset, axis[0][2] * t, axis[1][2] * t, axis[2][2] * t);
    } else {
        CM_Set(sphere.offset, 0, 0, t);
    }

    traceResult r;
    CM_RunTrace(&r, localStart, localEnd, size[0], size[1], model, origin, contentMask, capsule, &sphere);

    if (rotated && r.moveFraction != 1.0f) {
        vec3f_t transposed[3];
        CM_TransposeAxis(axis, transposed);
        CM_RotatePointByAxis(r.hitPlane.normal, transposed);
    }

    for (int i = 0; i < 3; i++)
        r.stopPoint[i] = start[i] + r.moveFraction * (end[i] - start[i]);
    *result = r;
}
