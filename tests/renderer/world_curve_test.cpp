// Patch grids: subdivision and its error tables, the turn of tall grids,
// normals across the seam of a closed grid, and the insertions the loader
// stitches cracks with.
#include "world_test_util.h"

#include <math.h>

namespace {

// Control points of a w x h patch from a height function of (column, row).
std::vector<DrawVertex> Controls(int w, int h, float step, float (*z)(int, int))
{
    std::vector<DrawVertex> out((size_t)(w * h));
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            DrawVertex &v = out[(size_t)(j * w + i)];
            memset(&v, 0, sizeof(v));
            v.xyz[0] = i * step;
            v.xyz[1] = j * step;
            v.xyz[2] = z(i, j);
            v.st[0] = (float)i;
            v.st[1] = (float)j;
            v.color[0] = (byte)(40 * i);
            v.color[3] = 255;
        }
    return out;
}

TEST(PatchGrid, FlatPatchBecomesTwoByTwo)
{
    WorldTest_Init();
    std::vector<DrawVertex> c = Controls(3, 3, 32, [](int, int) { return 0.0f; });
    GridSurface *g = R_SubdividePatch(3, 3, c.data());
    EXPECT_EQ(g->surfaceType, SURF_GRID);
    EXPECT_EQ(g->width, 2);
    EXPECT_EQ(g->height, 2);
    EXPECT_FLOAT_EQ(g->verts[3].xyz[0], 64);
    EXPECT_FLOAT_EQ(g->verts[3].xyz[1], 64);
    EXPECT_FLOAT_EQ(g->verts[0].normal[2], 1);
    EXPECT_FLOAT_EQ(g->meshBounds[1][0], 64);
    EXPECT_FLOAT_EQ(g->localOrigin[0], 32);
    EXPECT_FLOAT_EQ(g->meshRadius, sqrtf(32 * 32 * 2));
    EXPECT_EQ(g->lodFixed, 0);
    EXPECT_EQ(g->lodStitched, 0);
    R_FreeGridSurface(g);
}

// How far the curve of a control triple lies off its chord (x, z only).
float Offset(const float a[2], const float b[2], const float c[2])
{
    const float mid[2] = {(a[0] + 2 * b[0] + c[0]) / 4, (a[1] + 2 * b[1] + c[1]) / 4};
    float chord[2] = {c[0] - a[0], c[1] - a[1]};
    const float len = sqrtf(chord[0] * chord[0] + chord[1] * chord[1]);
    chord[0] /= len;
    chord[1] /= len;
    const float d[2] = {mid[0] - a[0], mid[1] - a[1]};
    return fabsf(d[0] * chord[1] - d[1] * chord[0]);
}

TEST(PatchGrid, BulgeSplitsColumnsAndKeepsTheirErrors)
{
    WorldTest_Init();
    // The middle column bulges by 40: the curve lies 20 off its chord, over
    // r_subdivisions (4), so the columns split; the halves lie about 4.8
    // off, split again; the quarters about 1.2, kept.  Rows are straight.
    std::vector<DrawVertex> c = Controls(3, 3, 64, [](int i, int) { return i == 1 ? 40.0f : 0.0f; });
    GridSurface *g = R_SubdividePatch(3, 3, c.data());
    EXPECT_EQ(g->width, 9);
    EXPECT_EQ(g->height, 2);
    // Every point lies on the parabola z = 40 x 2 t (1 - t).
    for (int i = 0; i < g->width; i++) {
        const float t = g->verts[i].xyz[0] / 128.0f;
        EXPECT_NEAR(g->verts[i].xyz[2], 80 * t * (1 - t), 1e-3f) << i;
    }
    // Each split stores its error at the end of its first half, so the
    // halves' errors land on columns 2 and 6 (the whole curve's on 2 is
    // overwritten: the middle column is always drawn) and the quarters'
    // on the odd columns.
    const float p0[2] = {0, 0}, h1[2] = {32, 20}, mid[2] = {64, 20}, q1[2] = {16, 10};
    EXPECT_FLOAT_EQ(g->widthLodError[0], 0);
    EXPECT_FLOAT_EQ(g->widthLodError[4], 0);
    EXPECT_NEAR(g->widthLodError[2], 1 / Offset(p0, h1, mid), 1e-4f);
    EXPECT_NEAR(g->widthLodError[6], g->widthLodError[2], 1e-4f);
    // The first quarter's triple: the start, the half-way point of the
    // start and the first half's control point, and the first half's
    // middle (before it was put on the curve).
    const float halfMid[2] = {(0 + 2 * 32 + 64) / 4.0f, (0 + 2 * 20 + 20) / 4.0f};
    const float quarter = Offset(p0, q1, halfMid);    EXPECT_NEAR(g->widthLodError[1], 1 / quarter, 1e-3f);
    EXPECT_NEAR(g->widthLodError[7], g->widthLodError[1], 1e-3f);
    EXPECT_FLOAT_EQ(g->widthLodError[8], 0);
    // Colours are averaged with a shift.
    EXPECT_EQ(g->verts[1].color[0], 10);
    R_FreeGridSurface(g);
}

TEST(PatchGrid, TallPatchIsTurned)
{
    WorldTest_Init();
    // 3 wide, 9 tall, each row triple bending 2 off its chord (over 0.1,
    // not over 4): nothing added or removed, then turned to 9 x 3.
    std::vector<DrawVertex> c = Controls(3, 9, 32, [](int i, int j) { return i == 1 ? 4.0f : (j % 2) * 4.0f; });
    GridSurface *g = R_SubdividePatch(3, 9, c.data());
    EXPECT_EQ(g->width, 9);
    EXPECT_EQ(g->height, 3);
    // The old rows run along the new columns, reversed.
    EXPECT_FLOAT_EQ(g->verts[0].xyz[1], 8 * 32);
    EXPECT_FLOAT_EQ(g->verts[8].xyz[1], 0);
    R_FreeGridSurface(g);
}

TEST(PatchGrid, ClosedCylinderIsSmoothAcrossItsSeam)
{
    WorldTest_Init();
    // 9 columns around (the last on the first), 3 rows up.
    std::vector<DrawVertex> c(27);
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 9; i++) {
            DrawVertex &v = c[(size_t)(j * 9 + i)];
            memset(&v, 0, sizeof(v));
            const float a = (float)(i % 8) * JM_PI / 4, r = (i % 2) ? 64 / cosf(JM_PI / 4) : 64;
            v.xyz[0] = r * cosf(a);
            v.xyz[1] = r * sinf(a);
            v.xyz[2] = j * 64.0f;
        }
    GridSurface *g = R_SubdividePatch(9, 3, c.data());
    const int w = g->width;
    ASSERT_GT(w, 9);
    // First and last columns coincide and get the same outward normal.
    for (int j = 0; j < g->height; j++) {
        const DrawVertex &first = g->verts[j * w], &last = g->verts[j * w + w - 1];
        EXPECT_NEAR(first.normal[0], last.normal[0], 1e-4f);
        EXPECT_NEAR(first.normal[1], last.normal[1], 1e-4f);
        EXPECT_NEAR(fabsf(first.normal[0]), 1, 1e-3f);
        EXPECT_NEAR(first.normal[2], 0, 1e-3f);
    }
    R_FreeGridSurface(g);
}

TEST(PatchGrid, Insertions)
{
    WorldTest_Init();
    std::vector<DrawVertex> c = Controls(3, 3, 64, [](int i, int) { return i == 1 ? 40.0f : 0.0f; });
    GridSurface *g = R_SubdividePatch(3, 3, c.data());
    Vec3_Set(g->lodOrigin, 1, 2, 3);
    g->lodRadius = 77;
    const vec3f_t point = {4, 5, 6};
    const float oldError3 = g->widthLodError[3];
    // A column between old columns 2 and 3, with the point in row 1.
    g = R_GridAddColumn(g, 3, 1, point, 0.5f);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width, 10);
    EXPECT_FLOAT_EQ(g->widthLodError[3], 0.5f);
    EXPECT_FLOAT_EQ(g->widthLodError[4], oldError3);       // old column 3
    EXPECT_FLOAT_EQ(g->verts[10 + 3].xyz[0], 4);
    EXPECT_FLOAT_EQ(g->verts[3].xyz[0], (g->verts[2].xyz[0] + g->verts[4].xyz[0]) / 2);
    EXPECT_FLOAT_EQ(g->lodOrigin[1], 2);
    EXPECT_FLOAT_EQ(g->lodRadius, 77);
    g = R_GridAddRow(g, 1, 0, point, 0.25f);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->height, 3);
    EXPECT_FLOAT_EQ(g->heightLodError[1], 0.25f);
    EXPECT_FLOAT_EQ(g->verts[10].xyz[2], 6);
    // Outside the grid, or past 65: refused, the grid unchanged.
    EXPECT_EQ(R_GridAddColumn(g, 0, 0, point, 0), nullptr);
    EXPECT_EQ(R_GridAddRow(g, 3, 0, point, 0), nullptr);
    EXPECT_EQ(g->width, 10);
    R_FreeGridSurface(g);

    std::vector<DrawVertex> wide = Controls(65, 3, 8, [](int i, int) { return (i % 2) * 1.0f; });
    g = R_SubdividePatch(65, 3, wide.data());
    ASSERT_EQ(g->width, 65);
    EXPECT_EQ(R_GridAddColumn(g, 5, 0, point, 0), nullptr);
    EXPECT_EQ(g->width, 65);
    R_FreeGridSurface(g);
}

// Two patches of one group along an edge: the coarser one takes the finer
// one's middle points, and both end with the same errors along the edge.
TEST(PatchGrid, StitchingAndSharedErrorsThroughTheLoader)
{
    WorldTest_Init();
    MapBuilder map;
    std::vector<std::vector<float>> north, south;
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++) {
            const float x = -128 + i * 128.0f, edge = i == 1 ? 6.0f : 0.0f;
            north.push_back({x, -j * 64.0f, 128 + (j == 0 ? edge : j == 1 && i == 1 ? 24.0f : 0)});
            south.push_back({x, j * 64.0f, 128 + edge});
        }
    map.AddPatch(3, 3, north);
    map.AddPatch(3, 3, south);
    // One group: the same box for both.
    for (int k = 0; k < 3; k++) {
        map.surfaces[0].lightmapVecs[0][k] = map.surfaces[1].lightmapVecs[0][k] = -128;
        map.surfaces[0].lightmapVecs[1][k] = map.surfaces[1].lightmapVecs[1][k] = 160;
    }
    const std::string printed = WorldTest_Load(map.Build());
    EXPECT_NE(printed.find("stitched 2 LoD cracks\n"), std::string::npos) << printed;
    const GridSurface *a = (const GridSurface *)tr.world->surfaces[0].data;
    const GridSurface *b = (const GridSurface *)tr.world->surfaces[1].data;
    ASSERT_EQ(a->width, 5);
    ASSERT_EQ(b->width, 5);
    for (int i = 0; i < 5; i++) {
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(a->verts[i].xyz[k], b->verts[i].xyz[k], 0.1f) << i;
        EXPECT_FLOAT_EQ(a->widthLodError[i], b->widthLodError[i]) << i;
    }

    // Apart (different boxes) they are left as they are.
    WorldTest_Init();
    map.surfaces[1].lightmapVecs[1][0] = 170;
    EXPECT_NE(WorldTest_Load(map.Build()).find("stitched 0 LoD cracks\n"), std::string::npos);
    EXPECT_EQ(((const GridSurface *)tr.world->surfaces[1].data)->width, 3);
}

}  // namespace
