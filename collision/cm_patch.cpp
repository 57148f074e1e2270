// Patch collision facets.  A curved surface (a quadratic mesh with an odd
// number of control points each way) is subdivided until it follows the
// curve within CURVE_SPLIT_DISTANCE, and every grid cell becomes one quad
// facet or two triangle facets bounded by border and bevel planes, so that a
// box or capsule can be swept against it like against a brush.  Planes are
// shared within a patch, so the point trace classifies each plane once.
#include "collision/cm_local.h"

#include <math.h>

#define CURVE_SPLIT_DISTANCE 16.0f
#define POINT_EPSILON 0.1f
#define PLANE_TRI_EPSILON 0.1f
#define NORMAL_EPSILON 0.0001f
#define DIST_EPSILON 0.02f
#define WRAP_POINT_EPSILON 0.1f
#define EDGE_LIFT 4.0f
#define NO_CROSSING 99999.0f

// Work storage of the patch being built: shared by every patch, only the
// copied-out patchCollide records persist.
static patchGrid workGrid;
static patchPlane planeList[MAX_PATCH_PLANES];
static int planeListCount;
static patchFacet facetList[MAX_FACETS];
static int facetListCount;
static int gridPlanes[MAX_GRID_SIZE][MAX_GRID_SIZE][2];
// Set once the subdivision of the patch being built stopped early because
// the grid was full (warned once per patch).
static int gridCapWarned;

// Debug capture: the last facet a trace hit, and the first cell met whose
// border had corners on both sides.
static const patchCollide *lastHitPatch;
static const patchFacet *lastHitFacet;
static struct {
    int taken;
    vec3f_t corners[4];
} mixedBorderCell;

static cvarEntry_t *r_debugSurfaceUpdate;
static cvarEntry_t *r_debugSurface;
static cvarEntry_t *cm_debugSize;

#include "server/server.h"

void CM_ClearPatchDebug(void)
{
    lastHitPatch = nullptr;
    lastHitFacet = nullptr;
}

// ---------------------------------------------------------------------------
// Planes

static int CM_NormalSignMask(const float *normal)
{
    int bits = 0;
    for (int i = 0; i < 3; i++) {
        if (normal[i] < 0)
            bits |= 1 << i;
    }
    return bits;
}

static int CM_PlaneThroughPoints(float plane[4], const vec3f_t a, const vec3f_t b, const vec3f_t c)
{
    vec3f_t d1, d2;
    CM_Sub(b, a, d1);
    CM_Sub(c, a, d2);
    CM_Cross(d2, d1, plane);
    if (CM_Normalize(plane) == 0.0f)
        return 0;
    plane[3] = CM_Dot(a, plane);
    return 1;
}

static int CM_PatchPlaneMatches(const patchPlane *stored, const float plane[4], int *flipped)
{
    const float *p = stored->plane;
    if (fabsf(p[0] - plane[0]) < NORMAL_EPSILON && fabsf(p[1] - plane[1]) < NORMAL_EPSILON &&
        fabsf(p[2] - plane[2]) < NORMAL_EPSILON && fabsf(p[3] - plane[3]) < DIST_EPSILON) {
        *flipped = 0;
        return 1;
    }
    if (fabsf(p[0] + plane[0]) < NORMAL_EPSILON && fabsf(p[1] + plane[1]) < NORMAL_EPSILON &&
        fabsf(p[2] + plane[2]) < NORMAL_EPSILON && fabsf(p[3] + plane[3]) < DIST_EPSILON) {
        *flipped = 1;
        return 1;
    }
    return 0;
}

static void CM_SnapNormal(float *normal)
{
    for (int i = 0; i < 3; i++) {
        if (fabsf(normal[i] - 1.0f) < NORMAL_EPSILON) {
            CM_Clear(normal);
            normal[i] = 1.0f;
            return;
        }
        if (fabsf(normal[i] + 1.0f) < NORMAL_EPSILON) {
            CM_Clear(normal);
            normal[i] = -1.0f;
            return;
        }
    }
}

static int CM_AppendPatchPlane(const float plane[4])
{
    if (planeListCount == MAX_PATCH_PLANES)
        CM_Error(ERRLVL_DROP, "MAX_PATCH_PLANES");
    patchPlane *p = &planeList[planeListCount];
    memcpy(p->plane, plane, sizeof(p->plane));
    p->signBits = CM_NormalSignMask(plane);
    return planeListCount++;
}

static int CM_FindOrAddPatchPlaneEq(const float plane[4], int *flipped)
{
    for (int i = 0; i < planeListCount; i++) {
        if (CM_PatchPlaneMatches(&planeList[i], plane, flipped))
            return i;
    }
    *flipped = 0;
    return CM_AppendPatchPlane(plane);
}

static int CM_PointNearPlane(const float plane[4], const vec3f_t p)
{
    float d = CM_Dot(p, plane) - plane[3];
    return d >= -PLANE_TRI_EPSILON && d <= PLANE_TRI_EPSILON;
}

static int CM_FindOrAddPatchPlane(const vec3f_t p1, const vec3f_t p2, const vec3f_t p3)
{
    float plane[4];
    if (!CM_PlaneThroughPoints(plane, p1, p2, p3))
        return -1;
    for (int i = 0; i < planeListCount; i++) {
        const float *p = planeList[i].plane;
        if (CM_Dot(plane, p) < 0)
            continue;
        if (CM_PointNearPlane(p, p1) && CM_PointNearPlane(p, p2) && CM_PointNearPlane(p, p3))
            return i;
    }
    return CM_AppendPatchPlane(plane);
}

static int CM_PointSideOfPatchPlane(const vec3f_t p, int planeNum)
{
    if (planeNum == -1)
        return SIDE_ON;
    const float *plane = planeList[planeNum].plane;
    float d = CM_Dot(p, plane) - plane[3];
    if (d > PLANE_TRI_EPSILON)
        return SIDE_FRONT;
    if (d < -PLANE_TRI_EPSILON)
        return SIDE_BACK;
    return SIDE_ON;
}

// ---------------------------------------------------------------------------
// The grid

static int CM_PointsNearlyEqual(const vec3f_t a, const vec3f_t b)
{
    for (int i = 0; i < 3; i++) {
        if (fabsf(a[i] - b[i]) > POINT_EPSILON)
            return 0;
    }
    return 1;
}

static int CM_CurveNeedsSplit(const vec3f_t a, const vec3f_t b, const vec3f_t c)
{
    vec3f_t chordMid, curveMid, delta;
    for (int i = 0; i < 3; i++) {
        chordMid[i] = (a[i] + c[i]) * 0.5f;
        curveMid[i] = ((a[i] + b[i]) * 0.5f + (b[i] + c[i]) * 0.5f) * 0.5f;
    }
    CM_Sub(curveMid, chordMid, delta);
    return sqrtf(CM_Dot(delta, delta)) >= CURVE_SPLIT_DISTANCE;
}

static void CM_SplitCurve(const vec3f_t a, const vec3f_t b, const vec3f_t c, vec3f_t out1, vec3f_t out2,
                          vec3f_t out3)
{
    for (int i = 0; i < 3; i++) {
        out1[i] = (a[i] + b[i]) * 0.5f;
        out3[i] = (b[i] + c[i]) * 0.5f;
        out2[i] = (out1[i] + out3[i]) * 0.5f;
    }
}

static void CM_GridTranspose(patchGrid *grid)
{
    int size = grid->width > grid->height ? grid->width : grid->height;
    for (int i = 0; i < size; i++) {
        for (int j = i + 1; j < size; j++) {
            vec3f_t tmp;
            CM_Copy(grid->points[i][j], tmp);
            CM_Copy(grid->points[j][i], grid->points[i][j]);
            CM_Copy(tmp, grid->points[j][i]);
        }
    }
    int t = grid->width;
    grid->width = grid->height;
    grid->height = t;
    t = grid->wrapWidth;
    grid->wrapWidth = grid->wrapHeight;
    grid->wrapHeight = t;
}

static void CM_GridDetectWrap(patchGrid *grid)
{
    grid->wrapWidth = 0;
    for (int j = 0; j < grid->height; j++) {
        for (int k = 0; k < 3; k++) {
            if (fabsf(grid->points[0][j][k] - grid->points[grid->width - 1][j][k]) > WRAP_POINT_EPSILON)
                return;
        }
    }
    grid->wrapWidth = 1;
}

static void CM_GridRemoveColumn(patchGrid *grid, int column)
{
    for (int j = 0; j < grid->height; j++) {
        for (int k = column; k < grid->width - 1; k++)
            CM_Copy(grid->points[k + 1][j], grid->points[k][j]);
    }
    grid->width--;
}

static void CM_GridSplitColumns(patchGrid *grid)
{
    for (int i = 0; i < grid->width - 2;) {
        // Columns i and i + 2 lie on the curve, i + 1 is a control column.
        int need = 0;
        for (int j = 0; j < grid->height; j++) {
            if (CM_CurveNeedsSplit(grid->points[i][j], grid->points[i + 1][j], grid->points[i + 2][j])) {
                need = 1;
                break;
            }
        }
        // Subdivision has no bound of its own (a huge or wildly curved patch
        // from a bad map would split for ever): once the work grid is full,
        // the remaining spans are taken as flat.
        if (need && grid->width + 2 > MAX_GRID_SIZE) {
            if (!gridCapWarned) {
                gridCapWarned = 1;
                Com_PrintToConsole("WARNING: CM_GridSplitColumns: patch needs more than %i columns, "
                                   "left coarser\n", MAX_GRID_SIZE);
            }
            need = 0;
        }
        if (!need) {
            CM_GridRemoveColumn(grid, i + 1);
            i++;
            continue;
        }
        for (int j = 0; j < grid->height; j++) {
            vec3f_t prev, mid, next;
            CM_Copy(grid->points[i][j], prev);
            CM_Copy(grid->points[i + 1][j], mid);
            CM_Copy(grid->points[i + 2][j], next);
            for (int k = grid->width - 1; k > i + 1; k--)
                CM_Copy(grid->points[k][j], grid->points[k + 2][j]);
            CM_SplitCurve(prev, mid, next, grid->points[i + 1][j], grid->points[i + 2][j],
                          grid->points[i + 3][j]);
        }
        grid->width += 2;
        // i stays: the new control column i + 1 is examined again.
    }
}

static void CM_GridDropDuplicateColumns(patchGrid *grid)
{
    for (int i = 0; i < grid->width - 1;) {
        int same = 1;
        for (int j = 0; j < grid->height; j++) {
            if (!CM_PointsNearlyEqual(grid->points[i][j], grid->points[i + 1][j])) {
                same = 0;
                break;
            }
        }
        if (same)
            CM_GridRemoveColumn(grid, i + 1);
        else
            i++;
    }
}

// ---------------------------------------------------------------------------
// Facets

static int CM_GridPlane(int i, int j, int tri)
{
    int p = gridPlanes[i][j][tri];
    if (p != -1)
        return p;
    p = gridPlanes[i][j][!tri];
    if (p != -1)
        return p;
    Com_PrintToConsole("WARNING: CM_GridPlane unresolvable\n");
    return -1;
}

static int CM_EdgePlaneNum(const patchGrid *grid, int i, int j, int k)
{
    const float *p1, *p2, *base;
    int tri;
    switch (k) {
    case 0: // top
        p1 = grid->points[i][j];
        p2 = grid->points[i + 1][j];
        base = p1;
        tri = 0;
        break;
    case 1: // right
        p1 = grid->points[i + 1][j];
        p2 = grid->points[i + 1][j + 1];
        base = p1;
        tri = 0;
        break;
    case 2: // bottom
        p1 = grid->points[i + 1][j + 1];
        p2 = grid->points[i][j + 1];
        base = p2;
        tri = 1;
        break;
    case 3: // left
        p1 = grid->points[i][j + 1];
        p2 = grid->points[i][j];
        base = p2;
        tri = 1;
        break;
    case 4: // diagonal out of triangle 0
        p1 = grid->points[i + 1][j + 1];
        p2 = grid->points[i][j];
        base = p1;
        tri = 0;
        break;
    case 5: // diagonal out of triangle 1
        p1 = grid->points[i][j];
        p2 = grid->points[i + 1][j + 1];
        base = p1;
        tri = 1;
        break;
    default:
        CM_Error(ERRLVL_DROP, "CM_EdgePlaneNum: bad k");
    }
    int p = CM_GridPlane(i, j, tri);
    // A cell without any triangle plane gives no facet: its edge borders
    // have no normal to lift along and are left out.
    if (p == -1)
        return -1;
    vec3f_t up;
    CM_MulAdd(base, EDGE_LIFT, planeList[p].plane, up);
    return CM_FindOrAddPatchPlane(p1, p2, up);
}

static void CM_SetBorderInward(patchFacet *facet, const patchGrid *grid, int i, int j, int which)
{
    const float *points[4];
    int numPoints;
    switch (which) {
    case -1:
        points[0] = grid->points[i][j];
        points[1] = grid->points[i + 1][j];
        points[2] = grid->points[i + 1][j + 1];
        points[3] = grid->points[i][j + 1];
        numPoints = 4;
        break;
    case 0:
        points[0] = grid->points[i][j];
        points[1] = grid->points[i + 1][j];
        points[2] = grid->points[i + 1][j + 1];
        numPoints = 3;
        break;
    case 1:
        points[0] = grid->points[i + 1][j + 1];
        points[1] = grid->points[i][j + 1];
        points[2] = grid->points[i][j];
        numPoints = 3;
        break;
    default:
        CM_Error(ERRLVL_FATAL, "CM_SetBorderInward: bad parameter");
    }

    for (int k = 0; k < facet->borderCount; k++) {
        int front = 0, back = 0;
        for (int l = 0; l < numPoints; l++) {
            int side = CM_PointSideOfPatchPlane(points[l], facet->borderPlanes[k]);
            if (side == SIDE_FRONT)
                front++;
            if (side == SIDE_BACK)
                back++;
        }
        if (front && !back) {
            facet->borderInward[k] = 1;
        } else if (back && !front) {
            facet->borderInward[k] = 0;
        } else if (!front && !back) {
            // Flat: the border is no border at all.
            facet->borderPlanes[k] = -1;
        } else {
            Com_DevPrint("WARNING: CM_SetBorderInward: mixed plane sides\n");
            facet->borderInward[k] = 0;
            if (!mixedBorderCell.taken) {
                mixedBorderCell.taken = 1;
                CM_Copy(grid->points[i][j], mixedBorderCell.corners[0]);
                CM_Copy(grid->points[i + 1][j], mixedBorderCell.corners[1]);
                CM_Copy(grid->points[i + 1][j + 1], mixedBorderCell.corners[2]);
                CM_Copy(grid->points[i][j + 1], mixedBorderCell.corners[3]);
            }
        }
    }
}

// The border plane as it bounds the facet: its normal points out of it.
static void CM_BorderPlane(const patchFacet *facet, int k, float plane[4])
{
    memcpy(plane, planeList[facet->borderPlanes[k]].plane, sizeof(float) * 4);
    if (facet->borderInward[k]) {
        plane[0] = -plane[0];
        plane[1] = -plane[1];
        plane[2] = -plane[2];
        plane[3] = -plane[3];
    }
}

static int CM_FacetIsValid(const patchFacet *facet)
{
    if (facet->surfacePlane == -1)
        return 0;
    const float *surface = planeList[facet->surfacePlane].plane;
    winding *w = BaseWindingForPlane(surface, surface[3]);
    for (int j = 0; j < facet->borderCount && w; j++) {
        if (facet->borderPlanes[j] == -1) {
            FreeWinding(w);
            return 0;
        }
        float plane[4];
        CM_BorderPlane(facet, j, plane);
        // Keep what lies behind the outward border: trim by its negation.
        float inner[3] = {-plane[0], -plane[1], -plane[2]};
        TrimWindingInPlace(&w, inner, -plane[3], 0.1f);
    }
    if (!w)
        return 0;

    vec3f_t bounds[2];
    BoundsOfWinding(w, bounds[0], bounds[1]);
    FreeWinding(w);
    for (int j = 0; j < 3; j++) {
        if (bounds[1][j] - bounds[0][j] > WINDING_MAX_RANGE)
            return 0;
        if (bounds[0][j] >= WINDING_MAX_RANGE)
            return 0;
        if (bounds[1][j] <= -WINDING_MAX_RANGE)
            return 0;
    }
    return 1;
}

static int CM_FacetBorderMatches(const patchFacet *facet, const float plane[4])
{
    int flipped;
    if (CM_PatchPlaneMatches(&planeList[facet->surfacePlane], plane, &flipped))
        return 1;
    for (int k = 0; k < facet->borderCount; k++) {
        if (facet->borderPlanes[k] != -1 && CM_PatchPlaneMatches(&planeList[facet->borderPlanes[k]], plane, &flipped))
            return 1;
    }
    return 0;
}

// One slot is always kept for the back plane that closes every facet.
static int CM_BevelsFull(const patchFacet *facet)
{
    if (facet->borderCount >= MAX_FACET_BORDERS - 1) {
        Com_PrintToConsole("ERROR: too many bevels\n");
        return 1;
    }
    return 0;
}

static void CM_AddFacetBevels(patchFacet *facet)
{
    const float *surface = planeList[facet->surfacePlane].plane;
    winding *w = BaseWindingForPlane(surface, surface[3]);
    for (int j = 0; j < facet->borderCount && w; j++) {
        if (facet->borderPlanes[j] == facet->surfacePlane)
            continue;
        float plane[4];
        CM_BorderPlane(facet, j, plane);
        float inner[3] = {-plane[0], -plane[1], -plane[2]};
        TrimWindingInPlace(&w, inner, -plane[3], 0.1f);
    }
    if (!w)
        return;

    vec3f_t mins, maxs;
    BoundsOfWinding(w, mins, maxs);

    // Axial bevels: boxes must not catch on the facet's extreme points.
    for (int axis = 0; axis < 3; axis++) {
        for (int dir = -1; dir <= 1; dir += 2) {
            float plane[4] = {0, 0, 0, 0};
            plane[axis] = (float)dir;
            plane[3] = dir == 1 ? maxs[axis] : -mins[axis];
            if (CM_FacetBorderMatches(facet, plane))
                continue;
            if (CM_BevelsFull(facet))
                continue;
            int flipped;
            int k = facet->borderCount;
            facet->borderPlanes[k] = CM_FindOrAddPatchPlaneEq(plane, &flipped);
            facet->borderInward[k] = flipped;
            facet->borderCount++;
        }
    }

    // Edge bevels: planes through each edge, perpendicular to an axis.
    for (int j = 0; j < w->pointCount; j++) {
        int k = (j + 1) % w->pointCount;
        vec3f_t vec;
        CM_Sub(w->points[j], w->points[k], vec);
        if (CM_Normalize(vec) < 0.5f)
            continue;
        CM_SnapNormal(vec);
        int axialEdge = 0;
        for (int a = 0; a < 3; a++) {
            if (vec[a] == 1.0f || vec[a] == -1.0f)
                axialEdge = 1;
        }
        if (axialEdge)
            continue;

        for (int axis = 0; axis < 3; axis++) {
            for (int dir = -1; dir <= 1; dir += 2) {
                vec3f_t axisVec = {0, 0, 0};
                axisVec[axis] = (float)dir;
                float plane[4];
                CM_Cross(vec, axisVec, plane);
                if (CM_Normalize(plane) < 0.5f)
                    continue;
                plane[3] = CM_Dot(w->points[j], plane);

                // The bevel must have the whole winding behind it.
                int l;
                for (l = 0; l < w->pointCount; l++) {
                    if (CM_Dot(w->points[l], plane) - plane[3] > 0.1f)
                        break;
                }
                if (l < w->pointCount)
                    continue;
                if (CM_FacetBorderMatches(facet, plane))
                    continue;
                if (CM_BevelsFull(facet))
                    continue;

                int flipped;
                int index = CM_FindOrAddPatchPlaneEq(plane, &flipped);
                for (l = 0; l < facet->borderCount; l++) {
                    if (facet->borderPlanes[l] == index)
                        Com_PrintToConsole("WARNING: bevel plane already used\n");
                }
                int b = facet->borderCount;
                facet->borderPlanes[b] = index;
                facet->borderInward[b] = flipped;

                winding *w2 = DuplicateWinding(w);
                float bevel[4];
                CM_BorderPlane(facet, b, bevel);
                float inner[3] = {-bevel[0], -bevel[1], -bevel[2]};
                TrimWindingInPlace(&w2, inner, -bevel[3], 0.1f);
                if (!w2) {
                    Com_DevPrint("WARNING: CM_AddFacetBevels... invalid bevel\n");
                    continue;
                }
                FreeWinding(w2);
                facet->borderCount++;
            }
        }
    }
    FreeWinding(w);

    // The back of the facet: its own surface plane, taken inward.
    facet->borderPlanes[facet->borderCount] = facet->surfacePlane;
    facet->borderInward[facet->borderCount] = 1;
    facet->borderCount++;
}

static patchFacet *CM_StartFacet(void)
{
    if (facetListCount == MAX_FACETS)
        CM_Error(ERRLVL_DROP, "MAX_FACETS");
    patchFacet *facet = &facetList[facetListCount];
    memset(facet, 0, sizeof(*facet));
    return facet;
}

static void CM_KeepFacetIfValid(patchFacet *facet)
{
    if (CM_FacetIsValid(facet)) {
        CM_AddFacetBevels(facet);
        facetListCount++;
    }
}

// Triangle `tri` of cell (i, j), bounded by two of the cell's edges; its
// third side is the diagonal (the other triangle's plane), else the edge
// across from it, else a plane made for the diagonal.
static void CM_AddTriangleFacet(patchFacet *facet, const patchGrid *grid, int i, int j, int tri, int first,
                                int second, int across)
{
    facet->surfacePlane = gridPlanes[i][j][tri];
    facet->borderCount = 3;
    facet->borderPlanes[0] = first;
    facet->borderPlanes[1] = second;
    facet->borderPlanes[2] = gridPlanes[i][j][!tri];
    if (facet->borderPlanes[2] == -1) {
        facet->borderPlanes[2] = across;
        if (facet->borderPlanes[2] == -1)
            facet->borderPlanes[2] = CM_EdgePlaneNum(grid, i, j, 4 + tri);
    }
    CM_SetBorderInward(facet, grid, i, j, tri);
    CM_KeepFacetIfValid(facet);
}

static void CM_BuildPatchFacets(const patchGrid *grid, patchCollide *pc)
{
    planeListCount = 0;
    facetListCount = 0;

    for (int i = 0; i < grid->width - 1; i++) {
        for (int j = 0; j < grid->height - 1; j++) {
            gridPlanes[i][j][0] = CM_FindOrAddPatchPlane(grid->points[i][j], grid->points[i + 1][j],
                                                         grid->points[i + 1][j + 1]);
            gridPlanes[i][j][1] = CM_FindOrAddPatchPlane(grid->points[i + 1][j + 1], grid->points[i][j + 1],
                                                         grid->points[i][j]);
        }
    }

    for (int i = 0; i < grid->width - 1; i++) {
        for (int j = 0; j < grid->height - 1; j++) {
            int borders[4];
            enum { EN_TOP, EN_RIGHT, EN_BOTTOM, EN_LEFT };

            int b = -1;
            if (j > 0)
                b = gridPlanes[i][j - 1][1];
            else if (grid->wrapHeight)
                b = gridPlanes[i][grid->height - 2][1];
            if (b == -1 || b == gridPlanes[i][j][0])
                b = CM_EdgePlaneNum(grid, i, j, 0);
            borders[EN_TOP] = b;

            b = -1;
            if (j < grid->height - 2)
                b = gridPlanes[i][j + 1][0];
            else if (grid->wrapHeight)
                b = gridPlanes[i][0][0];
            if (b == -1 || b == gridPlanes[i][j][1])
                b = CM_EdgePlaneNum(grid, i, j, 2);
            borders[EN_BOTTOM] = b;

            b = -1;
            if (i > 0)
                b = gridPlanes[i - 1][j][0];
            else if (grid->wrapWidth)
                b = gridPlanes[grid->width - 2][j][0];
            if (b == -1 || b == gridPlanes[i][j][1])
                b = CM_EdgePlaneNum(grid, i, j, 3);
            borders[EN_LEFT] = b;

            b = -1;
            if (i < grid->width - 2)
                b = gridPlanes[i + 1][j][1];
            else if (grid->wrapWidth)
                b = gridPlanes[0][j][1];
            if (b == -1 || b == gridPlanes[i][j][0])
                b = CM_EdgePlaneNum(grid, i, j, 1);
            borders[EN_RIGHT] = b;

            patchFacet *facet = CM_StartFacet();
            if (gridPlanes[i][j][0] == gridPlanes[i][j][1]) {
                if (gridPlanes[i][j][0] == -1)
                    continue;   // degenerate cell
                facet->surfacePlane = gridPlanes[i][j][0];
                facet->borderCount = 4;
                facet->borderPlanes[0] = borders[EN_TOP];
                facet->borderPlanes[1] = borders[EN_RIGHT];
                facet->borderPlanes[2] = borders[EN_BOTTOM];
                facet->borderPlanes[3] = borders[EN_LEFT];
                CM_SetBorderInward(facet, grid, i, j, -1);
                CM_KeepFacetIfValid(facet);
            } else {
                // Two triangles.
                CM_AddTriangleFacet(facet, grid, i, j, 0, borders[EN_TOP], borders[EN_RIGHT], borders[EN_BOTTOM]);
                CM_AddTriangleFacet(CM_StartFacet(), grid, i, j, 1, borders[EN_BOTTOM], borders[EN_LEFT],
                                    borders[EN_TOP]);
            }
        }
    }

    pc->planeCount = planeListCount;
    pc->facetCount = facetListCount;
    pc->planes = (patchPlane *)CM_HunkAlloc((int64_t)sizeof(patchPlane) * planeListCount);
    memcpy(pc->planes, planeList, sizeof(patchPlane) * planeListCount);
    pc->facets = (patchFacet *)CM_HunkAlloc((int64_t)sizeof(patchFacet) * facetListCount);
    memcpy(pc->facets, facetList, sizeof(patchFacet) * facetListCount);
}

patchCollide *CM_GeneratePatchFacets(int width, int height, const vec3f_t *points)
{
    if (width <= 2 || height <= 2 || !points) {
        CM_Error(ERRLVL_DROP, "CM_GeneratePatchFacets: bad parameters: (%i, %i, %p)", width, height,
                       (const void *)points);
    }
    if (!(width & 1) || !(height & 1))
        CM_Error(ERRLVL_DROP, "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes");
    if (width > MAX_GRID_SIZE || height > MAX_GRID_SIZE)
        CM_Error(ERRLVL_DROP, "CM_GeneratePatchFacets: source is > MAX_GRID_SIZE");

    patchGrid *grid = &workGrid;
    gridCapWarned = 0;
    grid->width = width;
    grid->height = height;
    grid->wrapWidth = 0;
    grid->wrapHeight = 0;
    for (int i = 0; i < width; i++) {
        for (int j = 0; j < height; j++)
            CM_Copy(points[j * width + i], grid->points[i][j]);
    }

    // Subdivide both ways: the grid's points then lie on the curve.
    CM_GridDetectWrap(grid);
    CM_GridSplitColumns(grid);
    CM_GridDropDuplicateColumns(grid);
    CM_GridTranspose(grid);
    CM_GridDetectWrap(grid);
    CM_GridSplitColumns(grid);
    CM_GridDropDuplicateColumns(grid);

    patchCollide *pc = (patchCollide *)CM_HunkAlloc(sizeof(*pc));
    CM_BuildPatchFacets(grid, pc);
    return pc;
}

// ---------------------------------------------------------------------------
// Traces against the facets

static void CM_CaptureHit(const patchCollide *pc, const patchFacet *facet)
{
    if (!r_debugSurfaceUpdate)
        r_debugSurfaceUpdate = Cvar_Get("r_debugSurfaceUpdate", "1", 0);
    if (r_debugSurfaceUpdate->intValue) {
        lastHitPatch = pc;
        lastHitFacet = facet;
    }
}

static void CM_PatchPointTrace(traceWork *work, const patchCollide *pc)
{
    // Before any map load registered it the cvar counts as its default, 1.
    if ((cm_playerCurveClip && !cm_playerCurveClip->intValue) || !work->isPoint)
        return;

    static int frontFacing[MAX_PATCH_PLANES];
    static float intersection[MAX_PATCH_PLANES];
    for (int i = 0; i < pc->planeCount; i++) {
        const patchPlane *pp = &pc->planes[i];
        float offset = CM_Dot(work->offsets[pp->signBits], pp->plane);
        float d1 = CM_Dot(work->start, pp->plane) - pp->plane[3] + offset;
        float d2 = CM_Dot(work->end, pp->plane) - pp->plane[3] + offset;
        frontFacing[i] = d1 > 0;
        if (d1 == d2) {
            intersection[i] = NO_CROSSING;
        } else {
            float f = d1 / (d1 - d2);
            intersection[i] = f <= 0 ? NO_CROSSING : f;
        }
    }

    for (int i = 0; i < pc->facetCount; i++) {
        const patchFacet *facet = &pc->facets[i];
        if (!frontFacing[facet->surfacePlane])
            continue;
        float intersect = intersection[facet->surfacePlane];
        if (intersect < 0 || intersect > work->result.moveFraction)
            continue;
        int j;
        for (j = 0; j < facet->borderCount; j++) {
            int k = facet->borderPlanes[j];
            if (frontFacing[k] ^ facet->borderInward[j]) {
                if (intersection[k] > intersect)
                    break;
            } else {
                if (intersection[k] < intersect)
                    break;
            }
        }
        if (j < facet->borderCount)
            continue;

        CM_CaptureHit(pc, facet);
        const patchPlane *pp = &pc->planes[facet->surfacePlane];
        float offset = CM_Dot(work->offsets[pp->signBits], pp->plane);
        float d1 = CM_Dot(work->start, pp->plane) - pp->plane[3] + offset;
        float d2 = CM_Dot(work->end, pp->plane) - pp->plane[3] + offset;
        float f = (d1 - CLIP_EPSILON) / (d1 - d2);
        if (f < 0)
            f = 0;
        work->result.moveFraction = f;
        CM_Copy(pp->plane, work->result.hitPlane.normal);
        work->result.hitPlane.distance = pp->plane[3];
    }
}

// One plane of a facet swept like a brush side.  Returns 0 when the move
// misses the facet altogether.
static int CM_ClipAgainstFacetPlane(const float plane[4], const vec3f_t start, const vec3f_t end,
                                    float *enterFrac, float *leaveFrac, int *hit)
{
    *hit = 0;
    float d1 = CM_Dot(start, plane) - plane[3];
    float d2 = CM_Dot(end, plane) - plane[3];

    if (d1 > 0 && (d2 >= CLIP_EPSILON || d2 >= d1))
        return 0;
    if (d1 <= 0 && d2 <= 0)
        return 1;
    if (d1 > d2) {
        float f = (d1 - CLIP_EPSILON) / (d1 - d2);
        if (f < 0)
            f = 0;
        if (f > *enterFrac) {
            *enterFrac = f;
            *hit = 1;
        }
    } else {
        float f = (d1 + CLIP_EPSILON) / (d1 - d2);
        if (f > 1)
            f = 1;
        if (f < *leaveFrac)
            *leaveFrac = f;
    }
    return 1;
}

// The start and end a capsule presents to a plane: its sphere nearest the
// plane.
static void CM_SphereEndsForPlane(const traceWork *work, const float *normal, vec3f_t start, vec3f_t end)
{
    if (CM_Dot(normal, work->sphere.offset) > 0) {
        CM_Sub(work->start, work->sphere.offset, start);
        CM_Sub(work->end, work->sphere.offset, end);
    } else {
        CM_Add(work->start, work->sphere.offset, start);
        CM_Add(work->end, work->sphere.offset, end);
    }
}

// Border plane j of a facet, turned round where it faces inward; returns
// the stored plane (for its sign bits).
static const patchPlane *CM_FacetBorderPlane(const patchCollide *pc, const patchFacet *facet, int j, float plane[4])
{
    const patchPlane *pp = &pc->planes[facet->borderPlanes[j]];
    if (facet->borderInward[j]) {
        plane[0] = -pp->plane[0];
        plane[1] = -pp->plane[1];
        plane[2] = -pp->plane[2];
        plane[3] = -pp->plane[3];
    } else {
        memcpy(plane, pp->plane, 4 * sizeof(float));
    }
    return pp;
}

// The start a capsule presents to a plane, as above.
static void CM_SphereStartForPlane(const traceWork *work, const float *normal, vec3f_t start)
{
    if (CM_Dot(normal, work->sphere.offset) > 0)
        CM_Sub(work->start, work->sphere.offset, start);
    else
        CM_Add(work->start, work->sphere.offset, start);
}

void CM_PatchTrace(traceWork *work, const patchCollide *pc)
{
    if (work->isPoint) {
        CM_PatchPointTrace(work, pc);
        return;
    }

    for (int i = 0; i < pc->facetCount; i++) {
        const patchFacet *facet = &pc->facets[i];
        float enterFrac = -1.0f, leaveFrac = 1.0f;
        int hitBorder = -1, hit;
        float plane[4], best[4];
        vec3f_t start, end;

        const patchPlane *pp = &pc->planes[facet->surfacePlane];
        memcpy(plane, pp->plane, sizeof(plane));
        if (work->sphere.use) {
            plane[3] += work->sphere.radius;
            CM_SphereEndsForPlane(work, plane, start, end);
        } else {
            plane[3] -= CM_Dot(work->offsets[pp->signBits], plane);
            CM_Copy(work->start, start);
            CM_Copy(work->end, end);
        }
        if (!CM_ClipAgainstFacetPlane(plane, start, end, &enterFrac, &leaveFrac, &hit))
            continue;
        if (hit)
            memcpy(best, plane, sizeof(best));

        int j;
        for (j = 0; j < facet->borderCount; j++) {
            pp = CM_FacetBorderPlane(pc, facet, j, plane);
            if (work->sphere.use) {
                plane[3] += work->sphere.radius;
                CM_SphereEndsForPlane(work, plane, start, end);
            } else {
                plane[3] += fabsf(CM_Dot(work->offsets[pp->signBits], plane));
                CM_Copy(work->start, start);
                CM_Copy(work->end, end);
            }
            if (!CM_ClipAgainstFacetPlane(plane, start, end, &enterFrac, &leaveFrac, &hit))
                break;
            if (hit) {
                hitBorder = j;
                memcpy(best, plane, sizeof(best));
            }
        }
        if (j < facet->borderCount)
            continue;
        // Entered through the back plane: the facet is one-sided.
        if (hitBorder == facet->borderCount - 1)
            continue;
        if (enterFrac < leaveFrac && enterFrac >= 0 && enterFrac < work->result.moveFraction) {
            CM_CaptureHit(pc, facet);
            work->result.moveFraction = enterFrac;
            CM_Copy(best, work->result.hitPlane.normal);
            work->result.hitPlane.distance = best[3];
        }
    }
}

int CM_PatchPositionTest(traceWork *work, const patchCollide *pc)
{
    if (work->isPoint)
        return 0;

    for (int i = 0; i < pc->facetCount; i++) {
        const patchFacet *facet = &pc->facets[i];
        float plane[4];
        vec3f_t start;

        const patchPlane *pp = &pc->planes[facet->surfacePlane];
        memcpy(plane, pp->plane, sizeof(plane));
        if (work->sphere.use) {
            plane[3] += work->sphere.radius;
            CM_SphereStartForPlane(work, plane, start);
        } else {
            plane[3] -= CM_Dot(work->offsets[pp->signBits], plane);
            CM_Copy(work->start, start);
        }
        if (CM_Dot(start, plane) - plane[3] > 0)
            continue;

        int j;
        for (j = 0; j < facet->borderCount; j++) {
            pp = CM_FacetBorderPlane(pc, facet, j, plane);
            if (work->sphere.use) {
                plane[3] += work->sphere.radius;
                CM_SphereStartForPlane(work, plane, start);
            } else {
                plane[3] += fabsf(CM_Dot(work->offsets[pp->signBits], plane));
                CM_Copy(work->start, start);
            }
            if (CM_Dot(start, plane) - plane[3] > 0)
                break;
        }
        if (j == facet->borderCount)
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Debug view

// Half sizes of the box the debug view expands the facets by.
static const float debugBoxMins[3] = {-15, -15, -28};
static const float debugBoxMaxs[3] = {15, 15, 28};

static float CM_DebugBoxTerm(const float *normal)
{
    vec3f_t v;
    for (int i = 0; i < 3; i++)
        v[i] = normal[i] > 0 ? debugBoxMaxs[i] : debugBoxMins[i];
    return fabsf(CM_Dot(v, normal));
}

// The plane of border k (k == borderCount: the surface plane, taken not
// inward) with its normal pointing out of the facet.
static void CM_DebugOutwardPlane(const patchCollide *pc, const patchFacet *facet, int k, float plane[4])
{
    int planeNum, inward;
    if (k < facet->borderCount) {
        planeNum = facet->borderPlanes[k];
        inward = facet->borderInward[k];
    } else {
        planeNum = facet->surfacePlane;
        inward = 0;
    }
    memcpy(plane, pc->planes[planeNum].plane, sizeof(float) * 4);
    if (inward) {
        plane[0] = -plane[0];
        plane[1] = -plane[1];
        plane[2] = -plane[2];
        plane[3] = -plane[3];
    }
}

void CM_DrawPatchDebugSurface(cmPolygonDrawer drawPoly)
{
    if (!r_debugSurface)
        r_debugSurface = Cvar_Get("r_debugSurface", "0", 0);
    if (r_debugSurface->intValue != 1) {
        SV_BotDebugDraw(drawPoly, r_debugSurface->intValue);
        return;
    }
    if (!lastHitPatch || !drawPoly)
        return;
    if (!cm_debugSize)
        cm_debugSize = Cvar_Get("cm_debugSize", "2", 0);
    float size = cm_debugSize->floatValue;

    const patchCollide *pc = lastHitPatch;
    for (int i = 0; i < pc->facetCount; i++) {
        const patchFacet *facet = &pc->facets[i];
        for (int k = 0; k < facet->borderCount + 1; k++) {
            float plane[4];
            CM_DebugOutwardPlane(pc, facet, k, plane);
            plane[3] += size + CM_DebugBoxTerm(plane);

            winding *w = BaseWindingForPlane(plane, plane[3]);
            for (int l = 0; l < facet->borderCount + 1 && w; l++) {
                if (l == k)
                    continue;
                float other[4];
                CM_DebugOutwardPlane(pc, facet, l, other);
                // Turned inward, pulled in by the same amounts.
                other[0] = -other[0];
                other[1] = -other[1];
                other[2] = -other[2];
                other[3] = -other[3] - size - CM_DebugBoxTerm(other);
                TrimWindingInPlace(&w, other, other[3], 0.1f);
            }
            if (w) {
                drawPoly(facet == lastHitFacet ? 4 : 1, w->pointCount, w->points[0]);
                FreeWinding(w);
            } else {
                Com_PrintToConsole("winding chopped away by border planes\n");
            }
        }
    }

    if (mixedBorderCell.taken) {
        vec3f_t tri[3];
        CM_Copy(mixedBorderCell.corners[0], tri[0]);
        CM_Copy(mixedBorderCell.corners[1], tri[1]);
        CM_Copy(mixedBorderCell.corners[2], tri[2]);
        drawPoly(2, 3, tri[0]);
        CM_Copy(mixedBorderCell.corners[2], tri[0]);
        CM_Copy(mixedBorderCell.corners[3], tri[1]);
        CM_Copy(mixedBorderCell.corners[0], tri[2]);
        drawPoly(2, 3, tri[0]);
    }
}
