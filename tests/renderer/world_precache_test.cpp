// The static interaction precache: which world surfaces each map light
// keeps, with which triangles, and what it counts as culled.
#include "world_test_util.h"

namespace {

const float up[3] = {0, 0, 1};

std::vector<std::vector<float>> Square(float z, float size = 64)
{
    return {{-size, -size, z}, {size, -size, z}, {size, size, z}, {-size, size, z}};
}

std::string LightAt(float x, float y, float z, float radius)
{
    char text[160];
    snprintf(text, sizeof(text), "{\n\"classname\" \"light\"\n\"origin\" \"%g %g %g\"\n\"light\" \"%g\"\n}\n", x, y, z,
             radius);
    return text;
}

int ChainLength(const RenderLight &light)
{
    int n = 0;
    for (const PrecachedInteraction *p = (const PrecachedInteraction *)light.firstPrecachedInteraction; p; p = p->next)
        n++;
    return n;
}

// A face lit from behind is kept within 8 units of its plane; a face drawn
// on both sides is lit from either side.
TEST(Precache, FaceSides)
{
    struct Case {
        float lightZ;
        const char *cull;
        int kept;
        int culledTriangles;
    } cases[] = {
        {50, "", 1, 0},
        {-5, "", 1, 0},
        {-9, "", 0, 2},
        {9, "cull back\n", 0, 2},
        {-50, "cull back\n", 1, 0},
        {-50, "cull none\n", 1, 0},     // two-sided: never culled by side
        {50, "cull none\n", 1, 0},
    };
    for (const Case &c : cases) {
        WorldTest_Init();
        ShaderTest_AddScript("t.shader", std::string("textures/test/plain\n{\n") + c.cull + "{\n map $white\n }\n}\n");
        ShaderTest_StartShaders();
        MapBuilder map;
        map.AddFace(Square(0), up);
        map.entities += LightAt(0, 0, c.lightZ, 100);
        const std::string printed = WorldTest_Load(map.Build());
        const RenderLight &light = tr.world->lights[0];
        EXPECT_EQ(ChainLength(light), c.kept) << c.lightZ << " " << c.cull;
        EXPECT_EQ(worldLoadCounts.planarTrianglesCulled, c.culledTriangles) << c.lightZ << " " << c.cull;
        if (c.kept) {
            const PrecachedInteraction *p = (const PrecachedInteraction *)light.firstPrecachedInteraction;
            EXPECT_EQ(p->surface, &tr.world->surfaces[0]);
            EXPECT_EQ(p->numLightIndexes, 6);
            EXPECT_EQ(p->lightIndexes[2], 2);
        }
    }
}

TEST(Precache, BoxesMustMeet)
{
    WorldTest_Init();
    MapBuilder map;
    map.AddFace(Square(0), up);
    // Touching counts: the light box's bottom lies exactly on the floor.
    map.entities += LightAt(0, 0, 100, 100) + LightAt(0, 0, 101, 100) + LightAt(300, 0, 10, 100);
    const std::string printed = WorldTest_Load(map.Build());
    EXPECT_NE(printed.find("...precaching 3 lights\n1 interactions precached\n"), std::string::npos) << printed;
    EXPECT_EQ(ChainLength(tr.world->lights[0]), 1);
    EXPECT_EQ(ChainLength(tr.world->lights[1]), 0);
    EXPECT_EQ(ChainLength(tr.world->lights[2]), 0);
}

// Soup triangles: kept when the light centre is in front of their plane
// and the light box cuts it; a degenerate triangle only needs its box in
// the light box.
TEST(Precache, TriangleSoups)
{
    WorldTest_Init();
    MapBuilder map;
    map.AddSoup({{0, 0, 0}, {0, 32, 0}, {32, 0, 0},         // facing up
                 {0, 0, 0}, {32, 0, 0}, {0, 32, 0},         // facing down
                 {0, 0, 90}, {32, 0, 90}, {0, 32, 90},      // facing down, above the light box
                 {0, 0, 20}, {8, 0, 20}, {16, 0, 20}},      // collinear, inside the box
                {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    map.entities += LightAt(0, 0, 40, 45);
    const std::string printed = WorldTest_Load(map.Build());
    EXPECT_NE(printed.find("2 abitrary surface triangles culled\n"), std::string::npos) << printed;
    const PrecachedInteraction *p = (const PrecachedInteraction *)tr.world->lights[0].firstPrecachedInteraction;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->numLightIndexes, 6);
    EXPECT_EQ(p->lightIndexes[0], 0);
    EXPECT_EQ(p->lightIndexes[3], 9);
}

TEST(Precache, GridsAndSkippedShaders)
{
    WorldTest_Init();
    ShaderTest_AddScript("t.shader", "textures/test/sky\n{\n surfaceparm sky\n {\n map $white\n }\n}\n"
                                     "textures/test/glass\n{\n sort 6\n {\n map $white\n blendfunc add\n }\n}\n"
                                     "textures/test/nolight\n{\n surfaceparm nodlight\n {\n map $white\n }\n}\n");
    ShaderTest_StartShaders();
    MapBuilder map;
    map.shaders = {"textures/test/plain", "textures/test/sky", "textures/test/glass", "textures/test/nolight"};
    std::vector<std::vector<float>> flat;
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            flat.push_back({i * 16.0f, j * 16.0f, 4});
    map.AddPatch(3, 3, flat);
    for (int s = 1; s < 4; s++)
        map.AddFace(Square(0), up, s);
    map.entities += LightAt(0, 0, 40, 100);
    WorldTest_Load(map.Build());
    const PrecachedInteraction *p = (const PrecachedInteraction *)tr.world->lights[0].firstPrecachedInteraction;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p->surface->data, SURF_GRID);
    EXPECT_EQ(p->numLightIndexes, 0);
    EXPECT_EQ(p->lightIndexes, nullptr);
    EXPECT_EQ(p->next, nullptr);
}

// Each light chains its entries in the order found; a full pool keeps what
// fits and warns for each surface that does not.
TEST(Precache, ChainsAndAFullPool)
{
    WorldTest_Init();
    MapBuilder map;
    map.AddFace(Square(0), up);
    for (int i = 0; i < 17; i++)
        map.entities += LightAt((float)i, 0, 10, 100);
    const std::string printed = WorldTest_Load(map.Build());
    EXPECT_EQ(tr.world->interactionPoolSize, 16);
    EXPECT_NE(printed.find("R_PrecacheInteraction: overflow, not enough interactions in pool\n"), std::string::npos);
    EXPECT_NE(printed.find("16 interactions precached\n"), std::string::npos);
    EXPECT_EQ(ChainLength(tr.world->lights[15]), 1);
    EXPECT_EQ(ChainLength(tr.world->lights[16]), 0);
    EXPECT_EQ(tr.world->lights[0].firstPrecachedInteraction, tr.world->lights[0].lastPrecachedInteraction);
}

// A face of more indexes than one tesselation holds is refused before the
// list is overrun.
TEST(Precache, IndexListLimit)
{
    WorldTest_Init();
    MapBuilder map;
    std::vector<std::vector<float>> points = {{0, 0, 0}, {64, 0, 0}, {64, 64, 0}};
    map.AddFace(points, up);
    map.indexes.clear();
    for (int i = 0; i < 2001 * 3; i++)
        map.indexes.push_back(i % 3);
    map.surfaces[0].numIndexes = 2001 * 3;
    map.entities += LightAt(0, 0, 10, 100);
    std::string error;
    WorldTest_Load(map.Build(), &error);
    EXPECT_EQ(error, "R_PrecacheFaceInteraction: indices > MAX (6000 > 6000)");
}

}  // namespace
