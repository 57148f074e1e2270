// Windings: convex polygons in 3D, points in order.  The patch facet builder
// trims a huge square on a plane by other planes to learn whether a facet
// encloses a real area, where its bounds are, and to draw it for debugging.
#include "collision/cm_local.h"

#include <math.h>
#include <stdio.h>

// A released winding carries this in its first word, so that a second
// release is caught before the zone sees it.
static const unsigned WINDING_FREED = 0xdeaddead;
static const int MAX_HULL_POINTS = 128;

static int WindingBytes(int points)
{
    return (int)(sizeof(int) + sizeof(vec3f_t) * points);
}

float CM_Normalize(vec3f_t v)
{
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length != 0.0f) {
        float inv = 1.0f / length;
        v[0] *= inv;
        v[1] *= inv;
        v[2] *= inv;
    }
    return length;
}

winding *CreateWinding(int points)
{
    if (points < 0)
        points = 0;
    // Z_Malloc clears the block, so pointCount starts at 0.
    return (winding *)Z_Malloc(WindingBytes(points));
}

void FreeWinding(winding *w)
{
    if (*(unsigned *)w == WINDING_FREED)
        CM_Error(ERRLVL_FATAL, "FreeWinding: freed a freed winding");
    *(unsigned *)w = WINDING_FREED;
    Z_Free(w);
}

winding *BaseWindingForPlane(const vec3f_t normal, float dist)
{
    // Major axis: x wins ties over y, y over z.  A non-number normal finds
    // none.
    int axis = -1;
    float best = -WINDING_MAX_RANGE;
    for (int i = 0; i < 3; i++) {
        float v = fabsf(normal[i]);
        if (v > best) {
            best = v;
            axis = i;
        }
    }
    if (axis == -1)
        CM_Error(ERRLVL_DROP, "BaseWindingForPlane: no axis found");

    vec3f_t up;
    CM_Clear(up);
    if (axis == 2)
        up[0] = 1.0f;
    else
        up[2] = 1.0f;
    float v = CM_Dot(up, normal);
    CM_MulAdd(up, -v, normal, up);
    CM_Normalize(up);

    vec3f_t org, right;
    CM_Scale(normal, dist, org);
    CM_Cross(up, normal, right);
    CM_Scale(up, WINDING_MAX_RANGE, up);
    CM_Scale(right, WINDING_MAX_RANGE, right);

    winding *w = CreateWinding(4);
    CM_Sub(org, right, w->points[0]);
    CM_Add(w->points[0], up, w->points[0]);
    CM_Add(org, right, w->points[1]);
    CM_Add(w->points[1], up, w->points[1]);
    CM_Add(org, right, w->points[2]);
    CM_Sub(w->points[2], up, w->points[2]);
    CM_Sub(org, right, w->points[3]);
    CM_Sub(w->points[3], up, w->points[3]);
    w->pointCount = 4;
    return w;
}

winding *DuplicateWinding(const winding *w)
{
    winding *c = CreateWinding(w->pointCount);
    memcpy(c, w, WindingBytes(w->pointCount));
    return c;
}

void BoundsOfWinding(const winding *w, vec3f_t mins, vec3f_t maxs)
{
    mins[0] = mins[1] = mins[2] = WINDING_MAX_RANGE;
    maxs[0] = maxs[1] = maxs[2] = -WINDING_MAX_RANGE;
    for (int i = 0; i < w->pointCount; i++) {
        for (int j = 0; j < 3; j++) {
            float v = w->points[i][j];
            if (v < mins[j])
                mins[j] = v;
            if (v > maxs[j])
                maxs[j] = v;
        }
    }
}

// Distances and sides of every point against a plane; the first point's
// values repeat after the last so that edges can be walked without a wrap.
// Returns the counts of each side.
static void ClassifyPoints(const winding *w, const vec3f_t normal, float dist, float epsilon,
                           float dists[MAX_POINTS_ON_WINDING + 4], int sides[MAX_POINTS_ON_WINDING + 4],
                           int counts[3])
{
    // The tables hold 64 + 4 entries: a larger input would overrun them.
    if (w->pointCount > MAX_POINTS_ON_WINDING)
        CM_Error(ERRLVL_DROP, "ClipWinding: MAX_POINTS_ON_WINDING");
    counts[0] = counts[1] = counts[2] = 0;
    for (int i = 0; i < w->pointCount; i++) {
        float d = CM_Dot(w->points[i], normal) - dist;
        dists[i] = d;
        if (d > epsilon)
            sides[i] = SIDE_FRONT;
        else if (d < -epsilon)
            sides[i] = SIDE_BACK;
        else
            sides[i] = SIDE_ON;
        counts[sides[i]]++;
    }
    sides[w->pointCount] = sides[0];
    dists[w->pointCount] = dists[0];
}

// The point where the edge p1-p2 crosses the plane; an axial plane gives its
// own distance exactly on its axis.
static void SplitPoint(const float *p1, const float *p2, float d1, float d2, const vec3f_t normal, float dist,
                       vec3f_t out)
{
    float t = d1 / (d1 - d2);
    for (int j = 0; j < 3; j++) {
        if (normal[j] == 1.0f)
            out[j] = dist;
        else if (normal[j] == -1.0f)
            out[j] = -dist;
        else
            out[j] = p1[j] + t * (p2[j] - p1[j]);
    }
}

static void CheckClipResult(const winding *w, int capacity)
{
    if (w->pointCount > capacity)
        CM_Error(ERRLVL_DROP, "ClipWinding: points exceeded estimate");
    if (w->pointCount > MAX_POINTS_ON_WINDING)
        CM_Error(ERRLVL_DROP, "ClipWinding: MAX_POINTS_ON_WINDING");
}

// Appends a point, refusing to write past the block's capacity.
static void AppendPoint(winding *w, int capacity, const float *p)
{
    if (w->pointCount >= capacity)
        CM_Error(ERRLVL_DROP, "ClipWinding: points exceeded estimate");
    CM_Copy(p, w->points[w->pointCount]);
    w->pointCount++;
}

// Fills the front part, and the back part unless `back` is null, of a
// winding the plane crosses, from the sides and distances ClassifyPoints
// found.  Points on the plane go to both parts.
static void SplitWinding(const winding *in, const float *dists, const int *sides, const vec3f_t normal, float dist,
                         int capacity, winding *front, winding *back)
{
    for (int i = 0; i < in->pointCount; i++) {
        const float *p1 = in->points[i];
        if (sides[i] == SIDE_ON) {
            AppendPoint(front, capacity, p1);
            if (back)
                AppendPoint(back, capacity, p1);
            continue;
        }
        if (sides[i] == SIDE_FRONT)
            AppendPoint(front, capacity, p1);
        if (sides[i] == SIDE_BACK && back)
            AppendPoint(back, capacity, p1);
        if (sides[i + 1] == SIDE_ON || sides[i + 1] == sides[i])
            continue;
        const float *p2 = in->points[(i + 1) % in->pointCount];
        vec3f_t mid;
        SplitPoint(p1, p2, dists[i], dists[i + 1], normal, dist, mid);
        AppendPoint(front, capacity, mid);
        if (back)
            AppendPoint(back, capacity, mid);
    }
}

void TrimWindingInPlace(winding **inout, const vec3f_t normal, float dist, float epsilon)
{
    winding *in = *inout;
    float dists[MAX_POINTS_ON_WINDING + 4];
    int sides[MAX_POINTS_ON_WINDING + 4];
    int counts[3];
    ClassifyPoints(in, normal, dist, epsilon, dists, sides, counts);

    if (!counts[SIDE_FRONT]) {
        FreeWinding(in);
        *inout = nullptr;
        return;
    }
    if (!counts[SIDE_BACK])
        return;

    int capacity = in->pointCount + 4;
    winding *f = CreateWinding(capacity);
    SplitWinding(in, dists, sides, normal, dist, capacity, f, nullptr);
    CheckClipResult(f, capacity);
    FreeWinding(in);
    *inout = f;
}

void ClipWinding(const winding *in, const vec3f_t normal, float dist, float epsilon, winding **front,
                 winding **back)
{
    float dists[MAX_POINTS_ON_WINDING + 4];
    int sides[MAX_POINTS_ON_WINDING + 4];
    int counts[3];
    ClassifyPoints(in, normal, dist, epsilon, dists, sides, counts);

    *front = *back = nullptr;
    if (!counts[SIDE_FRONT]) {
        *back = DuplicateWinding(in);
        return;
    }
    if (!counts[SIDE_BACK]) {
        *front = DuplicateWinding(in);
        return;
    }

    int capacity = in->pointCount + 4;
    winding *f = CreateWinding(capacity);
    winding *b = CreateWinding(capacity);
    SplitWinding(in, dists, sides, normal, dist, capacity, f, b);
    CheckClipResult(f, capacity);
    CheckClipResult(b, capacity);
    *front = f;
    *back = b;
}

winding *TrimWinding(winding *in, const vec3f_t normal, float dist)
{
    winding *f, *b;
    ClipWinding(in, normal, dist, 0.1f, &f, &b);
    FreeWinding(in);
    if (b)
        FreeWinding(b);
    return f;
}

winding *FlipWinding(const winding *in)
{
    winding *c = CreateWinding(in->pointCount);
    for (int i = 0; i < in->pointCount; i++)
        CM_Copy(in->points[in->pointCount - 1 - i], c->points[i]);
    c->pointCount = in->pointCount;
    return c;
}

void PlaneOfWinding(const winding *w, vec3f_t normal, float *dist)
{
    vec3f_t v1, v2;
    CM_Sub(w->points[1], w->points[0], v1);
    CM_Sub(w->points[2], w->points[0], v2);
    CM_Cross(v2, v1, normal);
    CM_Normalize(normal);
    *dist = CM_Dot(w->points[0], normal);
}

float AreaOfWinding(const winding *w)
{
    float total = 0.0f;
    for (int i = 2; i < w->pointCount; i++) {
        vec3f_t d1, d2, cross;
        CM_Sub(w->points[i - 1], w->points[0], d1);
        CM_Sub(w->points[i], w->points[0], d2);
        CM_Cross(d1, d2, cross);
        total += 0.5f * sqrtf(CM_Dot(cross, cross));
    }
    return total;
}

void CenterOfWinding(const winding *w, vec3f_t center)
{
    CM_Clear(center);
    if (w->pointCount <= 0)
        return;
    for (int i = 0; i < w->pointCount; i++)
        CM_Add(w->points[i], center, center);
    CM_Scale(center, 1.0f / w->pointCount, center);
}

void DropCollinearPoints(winding *w)
{
    int n = w->pointCount;
    if (n < 3)
        return;
    vec3f_t kept[MAX_POINTS_ON_WINDING];
    if (n > MAX_POINTS_ON_WINDING)
        CM_Error(ERRLVL_DROP, "ClipWinding: MAX_POINTS_ON_WINDING");
    int count = 0;
    for (int i = 0; i < n; i++) {
        vec3f_t v1, v2;
        CM_Sub(w->points[(i + 1) % n], w->points[i], v1);
        CM_Sub(w->points[i], w->points[(i + n - 1) % n], v2);
        CM_Normalize(v1);
        CM_Normalize(v2);
        if (CM_Dot(v1, v2) < 0.999f)
            CM_Copy(w->points[i], kept[count++]);
    }
    for (int i = 0; i < count; i++)
        CM_Copy(kept[i], w->points[i]);
    w->pointCount = count;
}

void CheckWinding(const winding *w)
{
    if (w->pointCount < 3)
        CM_Error(ERRLVL_DROP, "CheckWinding: %i points", w->pointCount);
    float area = AreaOfWinding(w);
    if (area < 1.0f)
        CM_Error(ERRLVL_DROP, "CheckWinding: %f area", area);

    vec3f_t facenormal;
    float facedist;
    PlaneOfWinding(w, facenormal, &facedist);
    for (int i = 0; i < w->pointCount; i++) {
        const float *p1 = w->points[i];
        for (int j = 0; j < 3; j++) {
            if (p1[j] > WINDING_MAX_RANGE || p1[j] < -WINDING_MAX_RANGE)
                CM_Error(ERRLVL_DROP, "CheckFace: BUGUS_RANGE: %f", p1[j]);
        }
        int j = i + 1 == w->pointCount ? 0 : i + 1;
        float d = CM_Dot(p1, facenormal) - facedist;
        if (d < -0.1f || d > 0.1f)
            CM_Error(ERRLVL_DROP, "CheckWinding: point off plane");

        const float *p2 = w->points[j];
        vec3f_t dir;
        CM_Sub(p2, p1, dir);
        if (CM_Normalize(dir) < 0.1f)
            CM_Error(ERRLVL_DROP, "CheckWinding: degenerate edge");

        vec3f_t edgenormal;
        CM_Cross(facenormal, dir, edgenormal);
        CM_Normalize(edgenormal);
        float edgedist = CM_Dot(p1, edgenormal) + 0.1f;
        for (int k = 0; k < w->pointCount; k++) {
            if (k == i)
                continue;
            if (CM_Dot(w->points[k], edgenormal) > edgedist)
                CM_Error(ERRLVL_DROP, "CheckWinding: non-convex");
        }
    }
}

int SideOfWinding(const winding *w, const vec3f_t normal, float dist)
{
    int front = 0, back = 0;
    for (int i = 0; i < w->pointCount; i++) {
        float d = CM_Dot(w->points[i], normal) - dist;
        if (d < -0.1f) {
            if (front)
                return SIDE_CROSS;
            back = 1;
        } else if (d > 0.1f) {
            if (back)
                return SIDE_CROSS;
            front = 1;
        }
    }
    if (back)
        return SIDE_BACK;
    if (front)
        return SIDE_FRONT;
    return SIDE_ON;
}

void MergeIntoConvexHull(const winding *w, winding **hull, const vec3f_t normal)
{
    if (!*hull) {
        *hull = DuplicateWinding(w);
        return;
    }
    vec3f_t points[MAX_HULL_POINTS];
    int count = (*hull)->pointCount;
    // The hull is held in a fixed table: a larger one would overrun it.
    if (count > MAX_HULL_POINTS)
        CM_Error(ERRLVL_DROP, "MergeIntoConvexHull: MAX_HULL_POINTS");
    for (int i = 0; i < count; i++)
        CM_Copy((*hull)->points[i], points[i]);

    for (int i = 0; i < w->pointCount; i++) {
        const float *p = w->points[i];
        vec3f_t dirs[MAX_HULL_POINTS];
        int facing[MAX_HULL_POINTS];
        int outside = 0;
        for (int j = 0; j < count; j++) {
            int k = (j + 1) % count;
            vec3f_t dir;
            CM_Sub(points[k], points[j], dir);
            CM_Normalize(dir);
            CM_Cross(normal, dir, dirs[j]);
            vec3f_t test;
            CM_Sub(p, points[j], test);
            float d = CM_Dot(test, dirs[j]);
            if (d >= 0.1f)
                outside = 1;
            facing[j] = d >= -0.1f;
        }
        if (!outside)
            continue;

        // The first edge that does not face the point followed by one that
        // does: the new point goes in after it.
        int j;
        for (j = 0; j < count; j++) {
            if (!facing[j % count] && facing[(j + 1) % count])
                break;
        }
        if (j == count)
            continue;

        vec3f_t merged[MAX_HULL_POINTS];
        int mergedCount = 0;
        CM_Copy(p, merged[mergedCount++]);
        for (int n = 0; n < count; n++) {
            int k = (j + n + 2) % count;
            // A point whose two edges both face the new point is hidden.
            if (facing[(k + count - 1) % count] && facing[k])
                continue;
            if (mergedCount >= MAX_HULL_POINTS)
                CM_Error(ERRLVL_DROP, "MergeIntoConvexHull: MAX_HULL_POINTS");
            CM_Copy(points[k], merged[mergedCount++]);
        }
        memcpy(points, merged, sizeof(vec3f_t) * mergedCount);
        count = mergedCount;
    }

    FreeWinding(*hull);
    winding *h = CreateWinding(count);
    h->pointCount = count;
    memcpy(h->points, points, sizeof(vec3f_t) * count);
    *hull = h;
}

void PrintWindingPoints(const winding *w)
{
    for (int i = 0; i < w->pointCount; i++)
        printf("(%5.1f, %5.1f, %5.1f)\n", w->points[i][0], w->points[i][1], w->points[i][2]);
}
