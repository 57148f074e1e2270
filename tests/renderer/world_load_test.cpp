// The world map loader and the world load: the lumps into the world record,
// the checks that refuse a map, lights from the entity text, lightmaps, the
// light grid, visibility and the entity tokens.
#include "world_test_util.h"

#include <string.h>

namespace {

const float up[3] = {0, 0, 1};

// A floor square of 128 at height z.
std::vector<std::vector<float>> Square(float z, float size = 64)
{
    return {{-size, -size, z}, {size, -size, z}, {size, size, z}, {-size, size, z}};
}

TEST(WorldLoad, ReferenceRoomsPrintTheirCounts)
{
    WorldTest_Init(false, true);
    const std::string printed = WorldTest_LoadSample("maps/jx_refroom.bsp");
    // The counts an independent reading of the file gives (the reference
    // model of the end-to-end world tests computes the same from the map).
    EXPECT_EQ(printed,
              "3 lights parsed\n"
              "stitched 2 LoD cracks\n"
              "...loaded 152 faces, 2 meshes, 1 trisurfs, 1 flares\n"
              "...precaching 3 lights\n"
              "79 interactions precached\n"
              "190 planar surface triangles culled\n"
              "3 abitrary surface triangles culled\n");
    ASSERT_EQ(tr.world, &s_worldData);
    EXPECT_STREQ(tr.world->name, "maps/jx_refroom.bsp");
    EXPECT_STREQ(tr.world->baseName, "jx_refroom");
    EXPECT_GT(tr.world->dataSize, 0);
    EXPECT_EQ(tr.world->numClusters, 5);
    EXPECT_NE(tr.world->vis, nullptr);
    EXPECT_NE(tr.world->lightGridData, nullptr);
    EXPECT_EQ(tr.numLightmaps, 1);
    EXPECT_STREQ(tr.lightmapImages[0]->name, "_lightmap0");
    // The door and the world are brush models "*0" and "*1".
    EXPECT_EQ(RE_RegisterModel("*1"), 2);
    EXPECT_EQ(R_ModelForHandle(2)->type, MODTYPE_BRUSH);
    EXPECT_EQ(R_ModelForHandle(2)->brushModel, &tr.world->bmodels[1]);
    // Every grid lives on the hunk now, stitched to 5 columns both.
    int grids = 0;
    for (int i = 0; i < tr.world->numSurfaces; i++) {
        const int *data = tr.world->surfaces[i].data;
        if (*data != SURF_GRID)
            continue;
        const GridSurface *g = (const GridSurface *)data;
        EXPECT_EQ(g->width, 5);
        grids++;
    }
    EXPECT_EQ(grids, 2);
    // Sun direction is the unit vector of (0.45, 0.3, 0.9).
    EXPECT_NEAR(tr.sunDirection[0], 0.4286f, 1e-3f);
    EXPECT_NEAR(tr.sunDirection[2], 0.8571f, 1e-3f);
}

TEST(WorldLoad, SecondLoadMissingFileAndVersion)
{
    WorldTest_Init();
    MapBuilder map;
    map.AddFace(Square(0), up);
    WorldTest_Load(map.Build());
    std::string error;
    WorldTest_Load(map.Build(), &error);
    EXPECT_EQ(error, "ERROR: attempted to redundantly load world map\n");

    WorldTest_Init();
    Test_CatchError([] { RE_LoadWorldMap("maps/none.bsp"); }, &error);
    EXPECT_EQ(error, "RE_LoadWorldMap: maps/none.bsp not found");

    WorldTest_Init();
    map.version = 45;
    WorldTest_Load(map.Build(), &error);
    EXPECT_EQ(error, "RE_LoadWorldMap: maps/test.bsp has wrong version number (45 should be 46)");
    EXPECT_EQ(tr.world, nullptr);
}

// Every number of the file that points somewhere is checked before use.
TEST(WorldLoad, MalformedMapsAreRefused)
{
    struct Case {
        const char *what;
        std::function<void(MapBuilder &)> mutate;
        const char *error;
    } cases[] = {
        {"funny shader lump", [](MapBuilder &m) { m.SetRaw(1, std::vector<byte>(73)); },
         "LoadMap: funny lump size in maps/test.bsp"},
        {"funny surfaces", [](MapBuilder &m) { m.SetRaw(13, std::vector<byte>(100)); },
         "LoadMap: funny lump size in maps/test.bsp"},
        {"shader number", [](MapBuilder &m) { m.surfaces[0].shaderNum = 5; }, "ShaderForShaderNum: bad num 5"},
        {"negative shader number", [](MapBuilder &m) { m.surfaces[0].shaderNum = -1; },
         "ShaderForShaderNum: bad num -1"},
        {"surface type", [](MapBuilder &m) { m.surfaces[0].surfaceType = 7; }, "Bad surfaceType"},
        {"face vertexes", [](MapBuilder &m) { m.surfaces[0].firstVert = 2; },
         "LoadMap: surface vertexes out of range in maps/test.bsp"},
        {"face indexes", [](MapBuilder &m) { m.surfaces[0].numIndexes = 1000; },
         "LoadMap: surface indexes out of range in maps/test.bsp"},
        {"fog number", [](MapBuilder &m) { m.surfaces[0].fogNum = 3; },
         "LoadMap: surface fog number out of range in maps/test.bsp"},
        {"soup index", [](MapBuilder &m) { m.AddSoup({{0, 0, 0}, {8, 0, 0}, {0, 8, 0}}, {0, 1, 3}); },
         "Bad index in triangle surface"},
        {"patch too wide", [](MapBuilder &m) {
             m.AddPatch(3, 3, std::vector<std::vector<float>>(9, {0, 0, 0}));
             m.surfaces.back().patchWidth = 67;
         },
         "LoadMap: patch of 67 x 3 control points in maps/test.bsp"},
        {"patch of 33 x 33", [](MapBuilder &m) {
             m.AddPatch(3, 3, std::vector<std::vector<float>>(9, {0, 0, 0}));
             m.surfaces.back().patchWidth = m.surfaces.back().patchHeight = 33;
         },
         "LoadMap: patch of 33 x 33 control points in maps/test.bsp"},
        {"patch vertexes", [](MapBuilder &m) {
             m.AddPatch(3, 3, std::vector<std::vector<float>>(9, {0, 0, 0}));
             m.surfaces.back().firstVert = 5;
         },
         "LoadMap: patch vertexes out of range in maps/test.bsp"},
        {"fog brush", [](MapBuilder &m) {
             std::vector<byte> fog(72);
             strcpy((char *)fog.data(), "textures/test/fog");
             const int brush = 1, side = -1;
             memcpy(&fog[64], &brush, 4);
             memcpy(&fog[68], &side, 4);
             m.SetRaw(12, fog);
         },
         "fog brushNumber out of range"},
        {"fog sides", [](MapBuilder &m) {
             std::vector<byte> fog(72);
             const int brush = 0, side = -1;
             memcpy(&fog[64], &brush, 4);
             memcpy(&fog[68], &side, 4);
             m.SetRaw(12, fog);
             std::vector<byte> brushes(12);
             const int firstSide = 1, sides = 6;
             memcpy(&brushes[0], &firstSide, 4);
             memcpy(&brushes[4], &sides, 4);
             m.SetRaw(8, brushes);
         },
         "fog brush sideNumber out of range"},
        {"lump past the end", [](MapBuilder &) {}, "LoadMap: lump 2 out of range in maps/test.bsp"},
        {"leaf surface number", [](MapBuilder &m) {
             std::vector<byte> list(4);
             const int surface = 9;
             memcpy(list.data(), &surface, 4);
             m.SetRaw(5, list);
         },
         "LoadMap: leaf surface out of range in maps/test.bsp"},
        {"node plane", [](MapBuilder &m) {
             const int node[9] = {99, -1, -2, 0, 0, 0, 0, 0, 0};
             m.SetRaw(3, std::vector<byte>((const byte *)node, (const byte *)node + 36));
         },
         "LoadMap: node plane out of range in maps/test.bsp"},
        {"node child", [](MapBuilder &m) {
             const int node[9] = {0, 1, -2, 0, 0, 0, 0, 0, 0};
             m.SetRaw(3, std::vector<byte>((const byte *)node, (const byte *)node + 36));
         },
         "LoadMap: node child out of range in maps/test.bsp"},
        {"node cycle", [](MapBuilder &m) {
             const int nodes[18] = {0, 1, -1, 0, 0, 0, 0, 0, 0, 0, 0, -2, 0, 0, 0, 0, 0, 0};
             m.SetRaw(3, std::vector<byte>((const byte *)nodes, (const byte *)nodes + 72));
         },
         "LoadMap: node 0 reached twice in maps/test.bsp"},
        {"257 lightmaps", [](MapBuilder &m) { m.lightmaps.assign(257 * 49152, 0); },
         "LoadMap: 257 lightmaps in maps/test.bsp, at most 256"},
        {"visibility rows", [](MapBuilder &m) {
             const int header[2] = {4, 1};
             m.visibility.assign((const byte *)header, (const byte *)header + 8);
             m.visibility.push_back(0xff);
         },
         "LoadMap: visibility rows out of range in maps/test.bsp"},
        {"no models", [](MapBuilder &m) { m.SetRaw(7, {}); }, "LoadMap: no models in maps/test.bsp"},
    };
    for (const Case &c : cases) {
        WorldTest_Init();
        MapBuilder map;
        map.AddFace(Square(0), up);
        c.mutate(map);
        std::vector<byte> file = map.Build();
        if (!strcmp(c.what, "lump past the end")) {
            const int entry[2] = {(int)file.size() - 8, 64};
            memcpy(&file[8 + 2 * 8], entry, 8);
        }
        std::string error;
        WorldTest_Load(file, &error);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(tr.world, nullptr) << c.what;
    }
}

// A face cut to 64 points keeps only the triangles of the points it kept.
TEST(WorldLoad, FaceOfTooManyPoints)
{
    WorldTest_Init();
    MapBuilder map;
    std::vector<std::vector<float>> ring;
    for (int i = 0; i < 70; i++)
        ring.push_back({64 * cosf(i * 2 * JM_PI / 70), 64 * sinf(i * 2 * JM_PI / 70), 0});
    map.AddFace(ring, up);
    const std::string printed = WorldTest_Load(map.Build());
    EXPECT_NE(printed.find("WARNING: MAX_FACE_POINTS exceeded: 70\n"), std::string::npos) << printed;
    const PlanarFace *face = (const PlanarFace *)tr.world->surfaces[0].data;
    EXPECT_EQ(face->numPoints, 64);
    EXPECT_EQ(face->numIndexes, 62 * 3);
    EXPECT_EQ(tr.world->surfaces[0].shader, shaderRegistry.defaultShader);
    for (int i = 0; i < face->numIndexes; i++)
        EXPECT_LT(PlanarFace_Indexes(face)[i], 64);
}

TEST(WorldLoad, FaceRecord)
{
    WorldTest_Init();
    MapBuilder map;
    map.AddFace({{0, 0, 16}, {32, 0, 16}, {32, 32, 16}, {0, 32, 16}}, up);
    map.vertexes[0].color[0] = 200;
    WorldTest_Load(map.Build());
    const WorldSurface &surface = tr.world->surfaces[0];
    ASSERT_EQ(*surface.data, SURF_FACE);
    const PlanarFace *face = (const PlanarFace *)surface.data;
    EXPECT_EQ(face->plane.axialType, PLANE_Z);
    EXPECT_FLOAT_EQ(face->plane.distance, 16);
    EXPECT_EQ(face->numIndexes, 6);
    EXPECT_FLOAT_EQ(face->bounds[1][0], 32);
    // Tangent space from the triangles: s along x, t along y, normal up.
    EXPECT_NEAR(face->points[2].tangent[0], 1, 1e-4f);
    EXPECT_NEAR(face->points[2].binormal[1], 1, 1e-4f);
    EXPECT_NEAR(face->points[2].normal[2], 1, 1e-4f);
    // Colours through the shift: one bit up (r_mapOverBrightBits 1 over no
    // overbright bits), scaled back to 255 at the top.
    EXPECT_EQ(face->points[1].color[0], 255);
    EXPECT_EQ(face->points[0].color[0], 255);
    EXPECT_EQ(surface.fogIndex, 0);
    EXPECT_EQ(surface.shader, shaderRegistry.defaultShader);     // no picture: defaulted
}

TEST(WorldLoad, ColorShift)
{
    WorldTest_Init();
    struct Case {
        int mapBits;
        byte in[4];
        byte out[4];
    } cases[] = {
        {1, {10, 20, 30, 40}, {20, 40, 60, 40}},
        {1, {200, 100, 50, 7}, {255, 127, 63, 7}},
        {0, {200, 100, 50, 7}, {200, 100, 50, 7}},
        {2, {64, 32, 16, 255}, {255, 127, 63, 255}},
    };
    for (const Case &c : cases) {
        char value[8];
        snprintf(value, sizeof(value), "%d", c.mapBits);
        Cvar_SetForced("r_mapOverBrightBits", value);
        byte out[4];
        R_ColorShiftLightingBytes(c.in, out);
        EXPECT_EQ(memcmp(out, c.out, 4), 0) << c.mapBits << ": " << (int)out[0] << " " << (int)out[1] << " "
                                             << (int)out[2] << " " << (int)out[3];
    }
}

TEST(WorldLoad, Lightmaps)
{
    WorldTest_Init();
    MapBuilder map;
    map.AddFace(Square(0), up);
    WorldTest_Load(map.Build());
    EXPECT_EQ(tr.numLightmaps, 0);

    WorldTest_Init();
    map.lightmaps.assign(49152 + 100, 40);     // a remainder is ignored
    WorldTest_Load(map.Build());
    ASSERT_EQ(tr.numLightmaps, 1);
    EXPECT_STREQ(tr.lightmapImages[0]->name, "_lightmap0");
    EXPECT_EQ(tr.lightmapImages[0]->wrapType, IMGWRAP_CLAMP);

    // Deluxe mapping: the odd ones are normal maps, copied unchanged.
    WorldTest_Init();
    map.entities = "{\n\"classname\" \"worldspawn\"\n\"deluxeMapping\" \"1\"\n}\n";
    map.lightmaps.assign(4 * 49152, 40);
    WorldTest_Load(map.Build());
    EXPECT_EQ(tr.deluxeMapping, 1);
    ASSERT_EQ(tr.numLightmaps, 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(tr.lightmapImages[i]->flags & IMGFLAG_NORMALMAP, (i & 1) ? IMGFLAG_NORMALMAP : 0) << i;

    // The debug colouring prints the brightest value.
    WorldTest_Init();
    map.entities = "{\n\"classname\" \"worldspawn\"\n\"message\" \"Camo-Retro\"\n}\n";
    Cvar_SetForced("r_showLightMaps", "2");
    map.lightmaps.assign(49152, 0);
    map.lightmaps[7] = 255;     // green of texel 2
    const std::string printed = WorldTest_Load(map.Build());
    EXPECT_EQ(tr.deluxeMapping, 1);
    EXPECT_NE(printed.find("Brightest lightmap value: 174\n"), std::string::npos) << printed;
}

TEST(WorldLoad, LightEntities)
{
    WorldTest_Init();
    MapBuilder map;
    map.AddFace(Square(0), up);
    map.entities = "{\n\"classname\" \"worldspawn\"\n}\n"
                   "{\n\"light\" \"200\"\n\"classname\" \"light\"\n}\n"
                   "{\n\"classname\" \"info_null\"\n\"origin\" \"1 2 3\"\n\"_color\" \"1 0 0\"\n"
                   "\"light_radius\" \"5 5 5\"\n}\n"
                   "{\n\"classname\" \"LIGHT\"\n\"origin\" \"10 20 30\"\n\"_color\" \"0.5 0.25 1\"\n"
                   "\"light_radius\" \"16 32 64\"\n\"light_center\" \"1 2 3\"\n"
                   "\"rotation\" \"0 1 0 -1 0 0 0 0 1\"\n}\n";
    const std::string printed = WorldTest_Load(map.Build());
    EXPECT_EQ(printed.find("2 lights parsed\n"), 0u) << printed;
    ASSERT_EQ(tr.world->numLights, 2);
    const RenderLight &a = tr.world->lights[0];
    EXPECT_EQ(a.isStatic, 1);
    EXPECT_EQ(a.flags, 1);
    for (int k = 0; k < 3; k++) {
        EXPECT_FLOAT_EQ(a.l.radius[k], 200);
        EXPECT_FLOAT_EQ(a.l.color[k], 0);
        EXPECT_FLOAT_EQ(a.l.origin[k], 0);
        EXPECT_FLOAT_EQ(a.l.axis[k][k], 1);
    }
    const RenderLight &b = tr.world->lights[1];
    EXPECT_FLOAT_EQ(b.l.origin[1], 20);
    EXPECT_FLOAT_EQ(b.l.color[1], 0.25f);
    EXPECT_FLOAT_EQ(b.l.radius[2], 64);
    EXPECT_FLOAT_EQ(b.l.center[2], 3);
    EXPECT_FLOAT_EQ(b.l.axis[0][1], 1);
    EXPECT_FLOAT_EQ(b.l.axis[1][0], -1);
    // The precache placed it: its box is turned with its axes.
    EXPECT_FLOAT_EQ(b.worldCenter[0], 10 - 2);
    EXPECT_FLOAT_EQ(b.worldCenter[1], 20 + 1);
    EXPECT_FLOAT_EQ(b.worldBounds[0][0], 10 - 32);
    EXPECT_FLOAT_EQ(b.worldBounds[1][1], 20 + 16);

    // Text that does not start with a brace makes no light.
    WorldTest_Init();
    map.entities = "\"classname\" \"light\"\n";
    EXPECT_EQ(WorldTest_Load(map.Build()).find("lights parsed"), std::string::npos);
    EXPECT_EQ(tr.world->numLights, 0);
}

TEST(WorldLoad, WorldspawnKeys)
{
    WorldTest_Init();
    MapBuilder map;
    map.AddFace(Square(0), up);
    map.entities = "{\n\"classname\" \"worldspawn\"\n\"gridsize\" \"32 32 64\"\n"
                   "\"remapshader\" \"textures/a\"\n\"vertexremapshader1\" \"x\"\n}\n";
    map.autoLightGrid = false;
    // 256 / 32 + 1 = 9 points along x and y, 512 / 64 + 1 = 9 up.
    map.lightGrid.assign(9 * 9 * 9 * 8, 10);
    std::string printed = WorldTest_Load(map.Build());
    EXPECT_NE(printed.find("WARNING: no semi colon in shaderremap 'textures/a'\n"), std::string::npos);
    EXPECT_NE(printed.find("WARNING: no semi colon in vertexshaderremap 'x'\n"), std::string::npos);
    EXPECT_FLOAT_EQ(tr.world->lightGridSize[0], 32);
    EXPECT_FLOAT_EQ(tr.world->lightGridInverseSize[2], 1.0f / 64);
    EXPECT_EQ(tr.world->lightGridBounds[0], 17);
    // The lump was sized for another spacing: a mismatch.
    EXPECT_NE(printed.find("WARNING: light grid mismatch\n"), std::string::npos);
    EXPECT_EQ(tr.world->lightGridData, nullptr);

    // Sizes of zero or less keep their default, so nothing divides by 0.
    WorldTest_Init();
    map.entities = "{\n\"classname\" \"worldspawn\"\n\"gridsize\" \"0 -8 64\"\n}\n";
    map.lightGrid.assign(9 * 9 * 9 * 8, 10);
    printed = WorldTest_Load(map.Build());
    EXPECT_NE(printed.find("WARNING: gridsize component 0 of '0 -8 64' is not above 0, kept at 64\n"),
              std::string::npos) << printed;
    EXPECT_NE(printed.find("WARNING: gridsize component 1 of '0 -8 64' is not above 0, kept at 64\n"),
              std::string::npos);
    EXPECT_FLOAT_EQ(tr.world->lightGridSize[0], 64);
    EXPECT_FLOAT_EQ(tr.world->lightGridSize[1], 64);
    EXPECT_FLOAT_EQ(tr.world->lightGridSize[2], 64);
    EXPECT_EQ(tr.world->lightGridBounds[0], 9);
    EXPECT_EQ(tr.world->lightGridBounds[2], 9);
    // 9 x 9 x 9 points: this time the lump matches.
    ASSERT_NE(tr.world->lightGridData, nullptr);
    EXPECT_EQ(tr.world->lightGridData[0], 20);      // shifted one bit up
    EXPECT_EQ(tr.world->lightGridData[6], 10);      // the direction bytes are not
}

TEST(WorldLoad, Visibility)
{
    WorldTest_Init();
    MapBuilder map;
    map.AddFace(Square(0), up);
    WorldTest_Load(map.Build());
    EXPECT_EQ(tr.world->vis, nullptr);
    EXPECT_EQ(tr.world->numClusters, 2);
    EXPECT_EQ(R_ClusterVisRow(0), tr.world->novis);
    EXPECT_EQ(R_ClusterVisRow(1)[0], 0xff);

    WorldTest_Init();
    const int header[2] = {2, 1};
    map.visibility.assign((const byte *)header, (const byte *)header + 8);
    map.visibility.push_back(0x1);
    map.visibility.push_back(0x3);
    WorldTest_Load(map.Build());
    ASSERT_NE(tr.world->vis, nullptr);
    EXPECT_EQ(R_ClusterVisRow(0)[0], 0x1);
    EXPECT_EQ(R_ClusterVisRow(1)[0], 0x3);
    EXPECT_EQ(R_ClusterVisRow(2), tr.world->novis);
    EXPECT_EQ(R_ClusterVisRow(-1), tr.world->novis);

    // Rows handed in from outside are used in place.
    WorldTest_Init();
    static const byte external[2] = {0x2, 0x2};
    RE_SetExternalVisData(external);
    WorldTest_Load(map.Build());
    EXPECT_EQ(tr.world->vis, external);
}

TEST(WorldLoad, FogVolume)
{
    WorldTest_Init();
    ShaderTest_AddScript("fog.shader", "textures/test/fog\n{\n fogparms ( 0.5 0.25 1 ) 200\n}\n");
    ShaderTest_StartShaders();
    MapBuilder map;
    map.AddFace(Square(0), up);
    map.surfaces[0].fogNum = 0;
    std::vector<byte> fog(72);
    strcpy((char *)fog.data(), "textures/test/fog");
    const int brush = 0, side = 5;
    memcpy(&fog[64], &brush, 4);
    memcpy(&fog[68], &side, 4);
    map.SetRaw(12, fog);
    WorldTest_Load(map.Build());
    ASSERT_EQ(tr.world->numFogs, 2);
    const FogRecord &f = tr.world->fogs[1];
    EXPECT_FLOAT_EQ(f.bounds[0][0], -64);
    EXPECT_FLOAT_EQ(f.bounds[1][2], 64);
    EXPECT_EQ(f.colorInt[0], 127);
    EXPECT_EQ(f.colorInt[1], 63);
    EXPECT_EQ(f.colorInt[2], 255);
    EXPECT_EQ(f.colorInt[3], 255);
    EXPECT_FLOAT_EQ(f.tcScale, 1.0f / 1600);
    EXPECT_EQ(f.hasSurface, 1);
    EXPECT_FLOAT_EQ(f.surfaceNormal[2], -1);
    EXPECT_FLOAT_EQ(f.surfaceDistance, -64);
    EXPECT_EQ(tr.world->surfaces[0].fogIndex, 1);
}

TEST(WorldLoad, PatchesAndFlares)
{
    WorldTest_Init();
    MapBuilder map;
    map.shaders.push_back("textures/test/nodraw");
    map.shaderSurfaceFlags = {0, 0x80};
    std::vector<std::vector<float>> flat;
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            flat.push_back({i * 32.0f, j * 32.0f, 0});
    map.AddPatch(3, 3, flat);
    map.AddPatch(3, 3, flat, 1);
    const float origin[3] = {1, 2, 3}, color[3] = {1, 0.5f, 0}, normal[3] = {0, -1, 0};
    map.AddFlare(origin, color, normal);
    const std::string printed = WorldTest_Load(map.Build());
    EXPECT_NE(printed.find("...loaded 0 faces, 1 meshes, 0 trisurfs, 1 flares\n"), std::string::npos) << printed;
    ASSERT_EQ(*tr.world->surfaces[0].data, SURF_GRID);
    const GridSurface *grid = (const GridSurface *)tr.world->surfaces[0].data;
    EXPECT_EQ(grid->width, 2);
    EXPECT_EQ(grid->height, 2);
    // The LoD origin and radius come from the file's box, not the grid's.
    EXPECT_FLOAT_EQ(grid->lodOrigin[0], 32);
    EXPECT_FLOAT_EQ(grid->lodRadius, sqrtf(32 * 32 * 2));
    EXPECT_EQ(*tr.world->surfaces[1].data, SURF_SKIP);
    const MapFlare *flare = (const MapFlare *)tr.world->surfaces[2].data;
    ASSERT_EQ(flare->surfaceType, SURF_FLARE);
    EXPECT_FLOAT_EQ(flare->origin[2], 3);
    EXPECT_FLOAT_EQ(flare->color[1], 0.5f);
    EXPECT_FLOAT_EQ(flare->normal[1], -1);
}

TEST(WorldLoad, EntityTokens)
{
    char token[8];
    EXPECT_EQ(RE_NextEntityToken(token, sizeof(token)), 0);     // no world
    WorldTest_Init();
    MapBuilder map;
    map.AddFace(Square(0), up);
    map.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    WorldTest_Load(map.Build());
    const char *expected[] = {"{", "classna", "worldsp", "}"};
    for (int round = 0; round < 2; round++) {
        for (const char *e : expected) {
            EXPECT_EQ(RE_NextEntityToken(token, sizeof(token)), 1);
            EXPECT_STREQ(token, e);
        }
        EXPECT_EQ(RE_NextEntityToken(token, sizeof(token)), 0);
    }
}

}  // namespace
