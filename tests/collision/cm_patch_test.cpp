// Patch collision facets: grid subdivision, facet planes, borders and
// bevels, sweeps and position tests against the facets, and the debug view.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "cm_testmaps.h"
#include "support/test_support.h"

namespace {

typedef std::vector<float> Points;   // x, y, z triples, row by row

Points FlatGrid(int w, int h, float spacing, float z)
{
    Points p;
    for (int r = 0; r < h; r++) {
        for (int c = 0; c < w; c++) {
            p.push_back(c * spacing);
            p.push_back(r * spacing);
            p.push_back(z);
        }
    }
    return p;
}

// A quadratic arch: rows along x (h rows from 0 to length), across y a
// single curve from y = -half to half rising to height (w = 3).
Points Arch(float half, float height, float length, int h)
{
    Points p;
    for (int r = 0; r < h; r++) {
        float x = length * r / (h - 1);
        float ys[3] = {-half, 0, half};
        float zs[3] = {0, 2 * height, 0};
        for (int c = 0; c < 3; c++) {
            p.push_back(x);
            p.push_back(ys[c]);
            p.push_back(zs[c]);
        }
    }
    return p;
}

// A closed cylinder of 9 x 3 control points around the z axis.
Points Cylinder(float radius, float height, float seamGap)
{
    Points p;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 9; c++) {
            double a = 2 * M_PI * c / 8;
            double rr = c % 2 ? radius / cos(M_PI / 4) : radius;
            float x = (float)(cos(a) * rr), y = (float)(sin(a) * rr);
            if (c == 8)
                y += seamGap;
            p.push_back(x);
            p.push_back(y);
            p.push_back(height * r / 2);
        }
    }
    return p;
}

patchCollide *Build(int w, int h, const Points &p)
{
    CMTest_Setup();
    return CM_GeneratePatchFacets(w, h, (const vec3f_t *)p.data());
}

std::string BuildError(int w, int h, const Points &p)
{
    std::string message;
    int level = Test_CatchError([&] { Build(w, h, p); }, &message);
    return level == -1 ? std::string("(built)") : message;
}

// Sweeps a box (or a point) through one patch the way a leaf sweep does.
traceResult Sweep(const patchCollide *pc, const vec3f_t start, const vec3f_t end, float half = 0,
                  int capsule = 0)
{
    traceWork work;
    memset(&work, 0, sizeof(work));
    work.result.moveFraction = 1;
    CM_Copy(start, work.start);
    CM_Copy(end, work.end);
    for (int i = 0; i < 3; i++) {
        work.size[0][i] = -half;
        work.size[1][i] = half;
    }
    for (int s = 0; s < 8; s++) {
        for (int i = 0; i < 3; i++)
            work.offsets[s][i] = (s >> i) & 1 ? half : -half;
    }
    work.isPoint = half == 0 && !(start[0] == end[0] && start[1] == end[1] && start[2] == end[2]);
    CM_Copy(work.size[1], work.extents);
    work.sphere.use = capsule;
    work.sphere.radius = half;
    work.sphere.halfHeight = half;
    if (start[0] == end[0] && start[1] == end[1] && start[2] == end[2]) {
        if (CM_PatchPositionTest(&work, pc)) {
            work.result.startInSolid = 1;
            work.result.moveFraction = 0;
        }
    } else {
        CM_PatchTrace(&work, pc);
    }
    return work.result;
}

std::vector<std::vector<float>> drawn;
std::vector<int> drawnColors;
void RecordPolygon(int color, int count, float *points)
{
    drawnColors.push_back(color);
    drawn.emplace_back(points, points + 3 * count);
}

} // namespace

TEST(PatchFacets, FlatEvenGridBecomesOneQuad)
{
    // Coplanar, evenly spaced: the control columns and rows go, one cell
    // remains and becomes one quad facet.
    patchCollide *pc = Build(3, 3, FlatGrid(3, 3, 32, 10));
    ASSERT_EQ(pc->facetCount, 1);
    const patchFacet *f = &pc->facets[0];
    const patchPlane *surface = &pc->planes[f->surfacePlane];
    // Columns along x, rows along y: the facet faces up (the grid is
    // transposed once while it is built).
    EXPECT_EQ(surface->plane[2], 1.0f);
    // 4 edges, bevels, and the back plane last.
    EXPECT_GE(f->borderCount, 5);
    EXPECT_EQ(f->borderPlanes[f->borderCount - 1], f->surfacePlane);
    EXPECT_EQ(f->borderInward[f->borderCount - 1], 1);
    for (int i = 0; i < f->borderCount; i++) {
        EXPECT_GE(f->borderPlanes[i], 0);
        EXPECT_LT(f->borderPlanes[i], pc->planeCount);
    }
    for (int i = 0; i < pc->planeCount; i++) {
        const float *p = pc->planes[i].plane;
        int bits = (p[0] < 0) | (p[1] < 0) << 1 | (p[2] < 0) << 2;
        EXPECT_EQ(pc->planes[i].signBits, bits);
    }
}

TEST(PatchFacets, BadSizesAreRefused)
{
    Points flat = FlatGrid(131, 3, 4, 0);
    EXPECT_EQ(BuildError(4, 3, flat), "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes");
    EXPECT_EQ(BuildError(3, 4, flat), "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes");
    EXPECT_EQ(BuildError(131, 3, flat), "CM_GeneratePatchFacets: source is > MAX_GRID_SIZE");
    EXPECT_EQ(BuildError(129, 3, flat), "(built)");
    EXPECT_NE(BuildError(2, 3, flat).find("CM_GeneratePatchFacets: bad parameters: (2, 3"), std::string::npos);
    EXPECT_NE(BuildError(3, 3, Points()).find("bad parameters"), std::string::npos);
}

TEST(PatchFacets, CurvedArchFollowsTheCurve)
{
    // Half width 128, rising to 128: the control point is at 256.
    Points arch = Arch(128, 128, 64, 3);
    patchCollide *pc = Build(3, 3, arch);
    // Split twice across the curve (the deviation goes 128, 32, 8); the
    // straight rows collapse to one cell.
    EXPECT_EQ(pc->facetCount, 4);
    // Rows along x, columns along y: the facets face into the vault.
    // Points thrown up from below hit the chords under the curve, within
    // the split tolerance.
    for (float y = -120; y <= 120; y += 7.5f) {
        vec3f_t start = {32, y, -10}, end = {32, y, 400};
        traceResult t = Sweep(pc, start, end);
        ASSERT_LT(t.moveFraction, 1) << y;
        float z = -10 + t.moveFraction * 410;
        float s = (y + 128) / 256;   // curve parameter
        float curve = 2 * s * (1 - s) * 256;
        EXPECT_LE(z, curve + 0.5f) << y;
        EXPECT_GE(z, curve - 16.5f) << y;
        EXPECT_LT(t.hitPlane.normal[2], 0) << y;
    }
}

TEST(PatchFacets, PointTracesNeedPlayerCurveClip)
{
    Points arch = Arch(128, 128, 64, 3);
    patchCollide *pc = Build(3, 3, arch);
    vec3f_t start = {32, 0, -10}, end = {32, 0, 400};
    CMTest_SetCvar("cm_playerCurveClip", "0");
    cm_playerCurveClip = Cvar_Get("cm_playerCurveClip", "1", CVF_ARCHIVE | CVF_CHEAT);
    EXPECT_EQ(Sweep(pc, start, end).moveFraction, 1.0f);
    // Boxes still collide.
    EXPECT_LT(Sweep(pc, start, end, 4).moveFraction, 1.0f);
    CMTest_SetCvar("cm_playerCurveClip", "1");
    EXPECT_LT(Sweep(pc, start, end).moveFraction, 1.0f);
}

TEST(PatchFacets, BoxesPassThroughFromBehind)
{
    // A flat patch facing down (rows along x): a box from above passes
    // through its back, one from below is stopped.
    Points down;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            down.push_back(r * 32.0f);
            down.push_back(c * 32.0f);
            down.push_back(50);
        }
    }
    patchCollide *flat = Build(3, 3, down);
    vec3f_t above = {32, 32, 100}, below = {32, 32, 0};
    EXPECT_EQ(Sweep(flat, above, below, 4).moveFraction, 1.0f);
    traceResult up = Sweep(flat, below, above, 4);
    EXPECT_NEAR(up.moveFraction * 100, 50 - 4 - 0.125f, 0.01f);
    EXPECT_EQ(up.hitPlane.normal[2], -1.0f);

    // The vault (facing in) is passed through from above away from its
    // top edge, whose bevel does stop boxes.
    Points arch = Arch(128, 128, 64, 3);
    patchCollide *pc = Build(3, 3, arch);
    vec3f_t start = {32, 100, 400}, end = {32, 100, 0};
    EXPECT_EQ(Sweep(pc, start, end, 4).moveFraction, 1.0f);
    // From inside the vault upwards: stopped below the top.
    vec3f_t start2 = {32, 0, 10}, end2 = {32, 0, 400};
    traceResult t = Sweep(pc, start2, end2, 4);
    EXPECT_LT(t.moveFraction, 1.0f);
    float z = 10 + t.moveFraction * 390;
    EXPECT_NEAR(z + 4, 128, 8.5f);
    // The reported plane is the facet plane moved out by the box: the
    // box's centre stops the clip epsilon in front of it.
    vec3f_t stop = {32, 0, z};
    EXPECT_NEAR(CM_Dot(stop, t.hitPlane.normal) - t.hitPlane.distance, 0.125f, 0.01f);
}

TEST(PatchFacets, PositionTests)
{
    Points flat = FlatGrid(3, 3, 32, 10);
    patchCollide *pc = Build(3, 3, flat);
    vec3f_t on = {32, 32, 10}, above = {32, 32, 20}, beside = {100, 32, 10}, near = {32, 32, 11};
    EXPECT_EQ(Sweep(pc, on, on, 4).startInSolid, 1);
    EXPECT_EQ(Sweep(pc, near, near, 4).startInSolid, 1) << "within the box";
    EXPECT_EQ(Sweep(pc, above, above, 4).startInSolid, 0);
    EXPECT_EQ(Sweep(pc, beside, beside, 4).startInSolid, 0);
    EXPECT_EQ(Sweep(pc, on, on, 4, 1).startInSolid, 1) << "capsule";
    // A position test is never a point trace: a point is in the facet
    // only exactly on it.
    EXPECT_EQ(Sweep(pc, on, on, 0).startInSolid, 1);
    EXPECT_EQ(Sweep(pc, near, near, 0).startInSolid, 0);
}

TEST(PatchFacets, CylinderWrapsAtItsSeam)
{
    // Closed: the seam's cells share their neighbours' planes, so fewer
    // planes are needed than for the same cylinder left open by a gap.
    patchCollide *closed = Build(9, 3, Cylinder(64, 128, 0));
    int closedPlanes = closed->planeCount;
    patchCollide *open = Build(9, 3, Cylinder(64, 128, 2.0f));
    EXPECT_LT(closedPlanes, open->planeCount);
    // Boxes hit the closed cylinder from outside all round, seam included.
    for (int a = 0; a < 360; a += 15) {
        float c = cosf(a * (float)M_PI / 180), s = sinf(a * (float)M_PI / 180);
        vec3f_t start = {200 * c, 200 * s, 64}, end = {0, 0, 64};
        traceResult t = Sweep(closed, start, end, 4);
        ASSERT_LT(t.moveFraction, 1) << a;
        // The box stops against the chords, which lie within a few units
        // of the curve (the quadratic quarter turns bulge past the radius).
        float dist = 200 * (1 - t.moveFraction);
        EXPECT_NEAR(dist, 64 + 4, 8) << a;
    }
}

TEST(PatchFacets, HugeCurvesStayInsideTheGrid)
{
    // A control point far away would need endless splits: the grid stops
    // at its size and the patch still builds.
    Points arch = Arch(128, 1e7f, 64, 3);
    Test_StartPrintCapture();
    std::string message = BuildError(3, 3, arch);
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(message, "(built)");
    EXPECT_NE(printed.find("left coarser"), std::string::npos);
    // Non-numbers give an error, never a crash.
    Points bad = FlatGrid(3, 3, 32, 0);
    bad[4] = NAN;
    bad[13] = NAN;
    bad[22] = NAN;
    message = BuildError(3, 3, bad);
    EXPECT_TRUE(message == "(built)" || message == "BaseWindingForPlane: no axis found") << message;
}

TEST(PatchFacets, DebugViewDrawsTheLastPatchHit)
{
    CMTest_LoadNamed("jx_rooms.bsp");
    drawn.clear();
    drawnColors.clear();
    CMTest_SetCvar("r_debugSurface", "1");
    // Nothing hit yet: nothing drawn.
    CM_DrawPatchDebugSurface(RecordPolygon);
    EXPECT_TRUE(drawn.empty());

    // Hit the pipe in room b.
    vec3f_t start = {300, -150, 100}, end = {500, -150, 100}, mins = {-2, -2, -2}, maxs = {2, 2, 2};
    traceResult t;
    CM_TraceBox(&t, start, end, mins, maxs, 0, -1, 0);
    ASSERT_LT(t.moveFraction, 1);
    CM_DrawPatchDebugSurface(RecordPolygon);
    ASSERT_FALSE(drawn.empty());
    int hitFacets = 0;
    for (size_t i = 0; i < drawn.size(); i++) {
        EXPECT_TRUE(drawnColors[i] == 1 || drawnColors[i] == 2 || drawnColors[i] == 4);
        hitFacets += drawnColors[i] == 4;
        EXPECT_GE(drawn[i].size(), 9u);
        // Facets of the pipe (centre 400, -150, radius 24) pushed out by
        // the debug box stay near it.
        for (size_t k = 0; k + 2 < drawn[i].size(); k += 3) {
            if (drawnColors[i] == 2)
                continue;
            EXPECT_NEAR(drawn[i][k], 400, 24 + 40);
            EXPECT_NEAR(drawn[i][k + 1], -150, 24 + 40);
        }
    }
    EXPECT_GT(hitFacets, 0);

    // Another value hands over to the bot debug view: nothing of ours.
    drawn.clear();
    CMTest_SetCvar("r_debugSurface", "2");
    CM_DrawPatchDebugSurface(RecordPolygon);
    EXPECT_TRUE(drawn.empty());
    CMTest_SetCvar("r_debugSurface", "0");

    // A reset forgets the capture.
    CMTest_SetCvar("r_debugSurface", "1");
    CM_ResetMap();
    CM_DrawPatchDebugSurface(RecordPolygon);
    EXPECT_TRUE(drawn.empty());
    CMTest_SetCvar("r_debugSurface", "0");
}
