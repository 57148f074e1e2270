// Map loading: the generated maps load whole, lookups answer from them, and
// every malformed variant (from the generator's set and from a seeded fuzz
// of mutated maps) is refused with a drop error or loads into tables that
// queries can use, without a crash or a read outside the file.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "cm_testmaps.h"
#include "support/test_support.h"

namespace {

const char *ROOMS = "jx_rooms.bsp";

BspImage RoomsImage()
{
    BspImage img;
    Bytes file = ReadTestMap(ROOMS);
    EXPECT_TRUE(img.Parse(file)) << TestMapPath(ROOMS);
    return img;
}

std::string LoadError(const Bytes &file, int *level = nullptr)
{
    std::string message;
    int l = CMTest_TryLoad(file, &message);
    if (level)
        *level = l;
    return l == -1 ? std::string("(loaded)") : message;
}

// A surface record of a w x h patch reading vertexes from first.
void SetPatchSurface(BspImage &img, int surface, int first, int w, int h)
{
    int o = surface * BSP_SURFACE_SIZE;
    img.SetInt(LUMP_SURFACES, o + 8, SURFACE_TYPE_PATCH);
    img.SetInt(LUMP_SURFACES, o + 12, first);
    img.SetInt(LUMP_SURFACES, o + 96, w);
    img.SetInt(LUMP_SURFACES, o + 100, h);
}

int FirstPatchSurface(const BspImage &img)
{
    for (int i = 0; i < img.Count(LUMP_SURFACES, BSP_SURFACE_SIZE); i++) {
        if (img.GetInt(LUMP_SURFACES, i * BSP_SURFACE_SIZE + 8) == SURFACE_TYPE_PATCH)
            return i;
    }
    return -1;
}

// Appends a flat w x h grid of vertexes; returns the first one's number.
int AppendFlatGrid(BspImage &img, int w, int h, float z)
{
    int first = img.Count(LUMP_DRAWVERTS, BSP_VERTEX_SIZE);
    for (int r = 0; r < h; r++) {
        for (int c = 0; c < w; c++) {
            unsigned char v[BSP_VERTEX_SIZE] = {};
            float p[3] = {-400.0f + c * 4, -200.0f + r * 4, z};
            memcpy(v, p, sizeof(p));
            img.lumps[LUMP_DRAWVERTS].insert(img.lumps[LUMP_DRAWVERTS].end(), v, v + BSP_VERTEX_SIZE);
        }
    }
    return first;
}

} // namespace

TEST(MapLoad, GeneratedRoomsMapLoadsWhole)
{
    Bytes file = ReadTestMap(ROOMS);
    ASSERT_FALSE(file.empty());
    CMTest_Setup();
    Hunk_Clear();
    CM_ResetMap();
    int checksum = 0;
    CMod_LoadFromBuffer("maps/jx_rooms.bsp", file.data(), (int)file.size(), 0, &checksum);
    EXPECT_EQ(checksum, Com_ChecksumBuffer(file.data(), (int)file.size()));
    EXPECT_EQ(lastMapChecksum, (unsigned)checksum);
    EXPECT_STREQ(cm.mapName, "maps/jx_rooms.bsp");

    BspImage img;
    ASSERT_TRUE(img.Parse(file));
    EXPECT_EQ(cm.shaderCount, img.Count(LUMP_SHADERS, 72));
    EXPECT_EQ(cm.planeCount, img.Count(LUMP_PLANES, 16));
    EXPECT_EQ(cm.nodeCount, img.Count(LUMP_NODES, 36));
    EXPECT_EQ(cm.leafCount, img.Count(LUMP_LEAFS, 48));
    EXPECT_EQ(cm.brushCount, img.Count(LUMP_BRUSHES, 12));
    EXPECT_EQ(cm.sideCount, img.Count(LUMP_BRUSHSIDES, 8));
    EXPECT_EQ(cm.surfaceCount, img.Count(LUMP_SURFACES, 104));
    EXPECT_EQ(CM_InlineModelCount(), 3);
    EXPECT_EQ(cm.numAreas, 2);
    EXPECT_EQ(cm.clusterCount, 3);
    EXPECT_EQ(cm.visPresent, 1);

    // Inline model bounds are one unit larger on every side than stored.
    for (int m = 0; m < 3; m++) {
        vec3f_t mins, maxs;
        CM_ClipModelBounds(CM_InlineModel(m), mins, maxs);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(mins[i], img.GetFloat(LUMP_MODELS, m * 40 + 4 * i) - 1);
            EXPECT_EQ(maxs[i], img.GetFloat(LUMP_MODELS, m * 40 + 12 + 4 * i) + 1);
        }
    }
    // The world's own leaf is empty; model 1 lists its brushes.
    const clipModel *world = CM_ClipHandleToModel(0);
    EXPECT_EQ(world->leaf.leafBrushCount, 0);
    EXPECT_EQ(world->leaf.leafSurfaceCount, 0);
    const clipModel *door = CM_ClipHandleToModel(1);
    ASSERT_EQ(door->leaf.leafBrushCount, img.GetInt(LUMP_MODELS, 40 + 36));
    EXPECT_EQ(cm.leafBrushes[door->leaf.firstLeafBrush], img.GetInt(LUMP_MODELS, 40 + 32));
    EXPECT_EQ(door->leaf.leafSurfaceCount, img.GetInt(LUMP_MODELS, 40 + 28));

    // The entity text is the lump, terminated.
    const char *text = CM_EntityText();
    EXPECT_EQ(cm.entityTextLength, (int)img.lumps[LUMP_ENTITIES].size());
    EXPECT_EQ(strlen(text) + 1, img.lumps[LUMP_ENTITIES].size());
    EXPECT_NE(strstr(text, "\"classname\" \"func_door\""), nullptr);
    EXPECT_NE(strstr(text, "\"model\" \"*1\""), nullptr);

    // Every patch surface got facets.
    int patches = 0;
    for (int i = 0; i < cm.surfaceCount; i++) {
        if (cm.patchTable[i]) {
            patches++;
            EXPECT_GT(cm.patchTable[i]->collide->facetCount, 0);
        }
    }
    EXPECT_EQ(patches, 3);
}

TEST(MapLoad, ClientLoadOfTheServersMapReusesIt)
{
    CMTest_LoadNamed(ROOMS);
    // The server's load recorded the name; a client load of the same name
    // only reports the checksum (the file system is not asked: nothing on
    // its search path has that name).
    ASSERT_STREQ(cm.mapName, "maps/jx_rooms.bsp");
    int nodes = cm.nodeCount;
    int checksum = 0;
    std::string message;
    ASSERT_EQ(Test_CatchError([&] { CM_LoadMap("maps/jx_rooms.bsp", 1, &checksum); }, &message), -1) << message;
    EXPECT_EQ((unsigned)checksum, lastMapChecksum);
    EXPECT_EQ(cm.nodeCount, nodes);
    // Any other name is read, here from a file system over an empty tree.
    std::string tree = Test_ScratchDir("cm_nosuchmap");
    Cvar_SetForced("fs_basepath", tree.c_str());
    Cvar_SetForced("fs_homepath", tree.c_str());
    FS_Startup("basej3");
    EXPECT_EQ(Test_CatchError([&] { CM_LoadMap("maps/jx_nosuchmap.bsp", 1, &checksum); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Couldn't load maps/jx_nosuchmap.bsp");
    FS_Teardown();
}

TEST(MapLoad, ClientOnlyLoadLeavesNoName)
{
    Bytes file = ReadTestMap(ROOMS);
    CMTest_Load(file, "maps/jx_rooms.bsp", 1);
    EXPECT_STREQ(cm.mapName, "");
}

TEST(MapLoad, MissingNameIsRefused)
{
    CMTest_Setup();
    std::string message;
    EXPECT_EQ(Test_CatchError([] { CM_LoadMap("", 0, nullptr); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "CM_LoadMap: NULL name");
    EXPECT_EQ(Test_CatchError([] { CM_LoadMap(nullptr, 0, nullptr); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "CM_LoadMap: NULL name");
}

TEST(MapLoad, WrongVersionsAreRefused)
{
    for (int version : {45, 47}) {
        BspImage img = RoomsImage();
        img.version = version;
        std::string message;
        EXPECT_EQ(CMTest_TryLoad(img.Build(), &message, "maps/old.bsp"), ERRLVL_DROP);
        EXPECT_EQ(message, Com_FormatTemp("CM_LoadMap: maps/old.bsp has wrong version number (%i should be 46)",
                                          version));
    }
}

TEST(MapLoad, GeneratedMalformedMapsAreRefused)
{
    Bytes manifest = ReadFileBytes(TestMapPath("bad/manifest.txt"));
    ASSERT_FALSE(manifest.empty());
    std::istringstream lines(std::string(manifest.begin(), manifest.end()));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        std::string name = line.substr(0, tab), expect = line.substr(tab + 1);
        Bytes file = ReadTestMap("bad/" + name);
        ASSERT_FALSE(file.empty()) << name;
        int level;
        std::string message = LoadError(file, &level);
        EXPECT_EQ(level, ERRLVL_DROP) << name << ": " << message;
        EXPECT_NE(message.find(expect), std::string::npos) << name << ": \"" << message << "\" lacks \"" << expect
                                                           << "\"";
        count++;
    }
    EXPECT_GT(count, 30);
    // The good map of the same set loads.
    EXPECT_EQ(LoadError(ReadTestMap("bad/good.bsp")), "(loaded)");
}

TEST(MapLoad, NewChecksNameTheMap)
{
    BspImage img = RoomsImage();
    img.SetInt(LUMP_BRUSHES, 4, 5);
    std::string message;
    EXPECT_EQ(CMTest_TryLoad(img.Build(), &message, "maps/five.bsp"), ERRLVL_DROP);
    EXPECT_EQ(message.rfind("CM_LoadMap: maps/five.bsp: ", 0), 0u) << message;
}

TEST(MapLoad, SubmodelLimits)
{
    // 256 models load, 257 do not.
    for (int count : {256, 257}) {
        BspImage img = RoomsImage();
        Bytes door(img.lumps[LUMP_MODELS].begin() + 40, img.lumps[LUMP_MODELS].begin() + 80);
        img.lumps[LUMP_MODELS].resize(40);
        for (int i = 1; i < count; i++)
            img.lumps[LUMP_MODELS].insert(img.lumps[LUMP_MODELS].end(), door.begin(), door.end());
        int level;
        std::string message = LoadError(img.Build(), &level);
        if (count == 256) {
            EXPECT_EQ(level, -1) << message;
            EXPECT_EQ(CM_InlineModelCount(), 256);
            // With 256 models the temporary handles are inline models.
            EXPECT_EQ(CM_ClipHandleToModel(255), &cm.models[255]);
        } else {
            EXPECT_EQ(message, "MAX_SUBMODELS exceeded");
        }
    }
}

TEST(MapLoad, ClipHandlesOnTwentyModels)
{
    BspImage img = RoomsImage();
    Bytes door(img.lumps[LUMP_MODELS].begin() + 40, img.lumps[LUMP_MODELS].begin() + 80);
    img.lumps[LUMP_MODELS].resize(120);
    for (int i = 3; i < 20; i++)
        img.lumps[LUMP_MODELS].insert(img.lumps[LUMP_MODELS].end(), door.begin(), door.end());
    ASSERT_EQ(LoadError(img.Build()), "(loaded)");
    ASSERT_EQ(CM_InlineModelCount(), 20);
    clipModel *box = CM_ClipHandleToModel(TEMP_BOX_HANDLE);
    EXPECT_EQ(CM_ClipHandleToModel(TEMP_CAPSULE_HANDLE), box);
    EXPECT_EQ(CM_InlineModel(19), 19);

    const struct {
        int handle;
        const char *message;
    } cases[] = {
        {100, "CM_ClipHandleToModel: bad handle 20 < 100 < 256"},
        {300, "CM_ClipHandleToModel: bad handle 556"},
        {-1, "CM_ClipHandleToModel: bad handle -1"},
    };
    for (const auto &c : cases) {
        std::string message;
        EXPECT_EQ(Test_CatchError([&] { CM_ClipHandleToModel(c.handle); }, &message), ERRLVL_DROP);
        EXPECT_EQ(message, c.message);
    }
    std::string message;
    EXPECT_EQ(Test_CatchError([] { CM_InlineModel(20); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "CM_InlineModel: bad number");
    EXPECT_EQ(Test_CatchError([] { CM_InlineModel(-1); }, &message), ERRLVL_DROP);
    EXPECT_EQ(Test_CatchError([] { CM_LeafCluster(cm.leafCount); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "CM_LeafCluster: bad number");
    EXPECT_EQ(Test_CatchError([] { CM_LeafArea(-1); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "CM_LeafArea: bad number");
}

TEST(MapLoad, PatchSizeLimits)
{
    // 33 x 33 control points (1089) are too many; 31 x 33 (1023) pass that
    // check and go on to the facet builder.
    BspImage img = RoomsImage();
    int s = FirstPatchSurface(img);
    ASSERT_GE(s, 0);
    int first = AppendFlatGrid(img, 33, 33, 30);
    SetPatchSurface(img, s, first, 33, 33);
    EXPECT_EQ(LoadError(img.Build()), "ParseMesh: MAX_PATCH_VERTS");
    first = AppendFlatGrid(img, 31, 33, 30);
    SetPatchSurface(img, s, first, 31, 33);
    EXPECT_EQ(LoadError(img.Build()), "(loaded)");
    // A flat evenly spaced grid keeps only its on-curve columns and rows:
    // 16 x 17 points, one quad facet per cell.
    EXPECT_EQ(cm.patchTable[s]->collide->facetCount, 15 * 16);

    // Sizes at the grid limit: 129 wide loads, 131 wide does not.
    img = RoomsImage();
    first = AppendFlatGrid(img, 129, 3, 30);
    SetPatchSurface(img, s, first, 129, 3);
    EXPECT_EQ(LoadError(img.Build()), "(loaded)");
    first = AppendFlatGrid(img, 131, 3, 30);
    SetPatchSurface(img, s, first, 131, 3);
    EXPECT_EQ(LoadError(img.Build()), "CM_GeneratePatchFacets: source is > MAX_GRID_SIZE");
    // Negative sizes whose product is small read nothing.
    SetPatchSurface(img, s, first, -3, -3);
    EXPECT_NE(LoadError(img.Build()).find("bad parameters"), std::string::npos);
}

TEST(MapLoad, FullHunkIsADropError)
{
    Bytes file = ReadTestMap(ROOMS);
    CMTest_Setup();
    Hunk_Clear();
    CM_ResetMap();
    Hunk_Alloc(Hunk_FreeBytes() - 20000, HUNK_PREF_LOW);
    std::string message;
    EXPECT_EQ(Test_CatchError([&] {
                  CMod_LoadFromBuffer("maps/jx_rooms.bsp", file.data(), (int)file.size(), 0, nullptr);
              }, &message),
              ERRLVL_DROP);
    EXPECT_NE(message.find("does not fit the hunk"), std::string::npos) << message;
    Hunk_Clear();
}

TEST(MapLoad, DeepTreesAreRefused)
{
    // A chain of nodes, each with a leaf on one side: walks recurse once
    // per level, so the depth is bounded.
    for (int depth : {1024, 1025}) {
        BspImage img = RoomsImage();
        Bytes &nodes = img.lumps[LUMP_NODES];
        nodes.assign((size_t)depth * BSP_NODE_SIZE, 0);
        for (int i = 0; i < depth; i++) {
            img.SetInt(LUMP_NODES, i * BSP_NODE_SIZE + 0, 0);
            img.SetInt(LUMP_NODES, i * BSP_NODE_SIZE + 4, i + 1 < depth ? i + 1 : -1);
            img.SetInt(LUMP_NODES, i * BSP_NODE_SIZE + 8, -2);
        }
        int level;
        std::string message = LoadError(img.Build(), &level);
        if (depth == 1024) {
            ASSERT_EQ(level, -1) << message;
            // The deepest walks still fit the stack.
            vec3f_t a = {-1000, -1000, -1000}, b = {1000, 1000, 1000}, mins = {-16, -16, -16}, maxs = {16, 16, 16};
            traceResult t;
            CM_TraceBox(&t, a, b, mins, maxs, 0, -1, 0);
            CM_TraceBox(&t, a, a, mins, maxs, 0, -1, 1);
            int leafs[4];
            CM_LeafsInBox(a, b, leafs, 4, nullptr);
        } else {
            EXPECT_EQ(level, ERRLVL_DROP);
            EXPECT_NE(message.find("too deep"), std::string::npos) << message;
        }
    }
}

TEST(MapLoad, MapWithoutVisibilitySeesEverything)
{
    BspImage img = RoomsImage();
    img.lumps[LUMP_VISIBILITY].clear();
    ASSERT_EQ(LoadError(img.Build()), "(loaded)");
    EXPECT_EQ(cm.visPresent, 0);
    EXPECT_EQ(cm.clusterRowBytes, 32) << "1 to 32 clusters take 32 bytes";
    for (int c = -1; c < 4; c++) {
        const byte *row = CM_ClusterVisRow(c);
        for (int i = 0; i < cm.clusterRowBytes; i++)
            EXPECT_EQ(row[i], 0xff);
    }
}

TEST(MapLoad, EntityTextWithItsTerminator)
{
    BspImage img = RoomsImage();
    img.lumps[LUMP_ENTITIES].assign((const unsigned char *)"{\n}\n", (const unsigned char *)"{\n}\n" + 5);
    ASSERT_EQ(LoadError(img.Build()), "(loaded)");
    EXPECT_STREQ(CM_EntityText(), "{\n}\n");
    img.lumps[LUMP_ENTITIES].pop_back();
    EXPECT_NE(LoadError(img.Build()).find("entity text"), std::string::npos);
    img.lumps[LUMP_ENTITIES].clear();
    EXPECT_NE(LoadError(img.Build()).find("entity text"), std::string::npos);
}

TEST(MapLoad, BoxClipHandle)
{
    CMTest_LoadNamed(ROOMS);
    vec3f_t mins = {-1, -2, -3}, maxs = {4, 5, 6};
    EXPECT_EQ(CM_BoxClipHandle(mins, maxs, 0), TEMP_BOX_HANDLE);
    vec3f_t a, b;
    CM_ClipModelBounds(TEMP_BOX_HANDLE, a, b);
    EXPECT_EQ(a[1], -2.0f);
    EXPECT_EQ(b[2], 6.0f);
    planef_t *planes = &cm.planes[cm.planeCount];
    EXPECT_EQ(planes[0].distance, 4.0f);
    EXPECT_EQ(planes[1].distance, -4.0f);
    EXPECT_EQ(planes[2].distance, -1.0f);
    EXPECT_EQ(planes[3].distance, 1.0f);
    EXPECT_EQ(planes[3].axialType, 3);
    EXPECT_EQ(planes[3].signMask, 1);
    EXPECT_EQ(planes[8].axialType, 2);
    // The box brush's sides run +x, -x, +y, -y, +z, -z.
    const clipBrush *box = &cm.brushes[cm.brushCount];
    EXPECT_EQ(box->sides[0].plane, &planes[0]);
    EXPECT_EQ(box->sides[1].plane, &planes[3]);
    EXPECT_EQ(box->contents, BODY_CONTENTS);

    // The capsule flag changes the bounds but not the planes.
    vec3f_t cmins = {-10, -10, -10}, cmaxs = {10, 10, 10};
    EXPECT_EQ(CM_BoxClipHandle(cmins, cmaxs, 1), TEMP_CAPSULE_HANDLE);
    CM_ClipModelBounds(TEMP_CAPSULE_HANDLE, a, b);
    EXPECT_EQ(a[0], -10.0f);
    EXPECT_EQ(planes[0].distance, 4.0f);
    EXPECT_EQ(box->bounds[1][0], 4.0f);
}

TEST(MapLoad, LumpChecksums)
{
    Bytes file = ReadTestMap(ROOMS);
    BspImage img;
    ASSERT_TRUE(img.Parse(file));
    int offset, length;
    memcpy(&offset, &file[8 + 8 * LUMP_PLANES], 4);
    memcpy(&length, &file[12 + 8 * LUMP_PLANES], 4);
    EXPECT_EQ(CMod_LumpChecksum(file.data(), offset, length),
              (unsigned)Com_ChecksumBuffer(img.lumps[LUMP_PLANES].data(), (int)img.lumps[LUMP_PLANES].size()));
    static const int order[11] = {1, 4, 6, 5, 2, 9, 8, 7, 3, 13, 10};
    unsigned sums[11];
    for (int i = 0; i < 11; i++)
        sums[i] = (unsigned)Com_ChecksumBuffer(img.lumps[order[i]].data(), (int)img.lumps[order[i]].size());
    EXPECT_EQ(CMod_MapLumpsChecksum(file.data()), (unsigned)Com_ChecksumBuffer(sums, sizeof(sums)));
}

// ---------------------------------------------------------------------------
// Fuzz: seeded mutations of a generated map.  Each must load or be refused
// with a drop error; what loads must answer queries.

namespace {

void ExerciseLoadedMap(std::mt19937 &rng)
{
    std::uniform_real_distribution<float> u(-700, 700);
    for (int i = 0; i < 20; i++) {
        vec3f_t a = {u(rng), u(rng), u(rng) * 0.3f + 100}, b = {u(rng), u(rng), u(rng) * 0.3f + 100};
        vec3f_t mins = {-15, -15, -24}, maxs = {15, 15, 32};
        traceResult t;
        CM_TraceBox(&t, a, b, nullptr, nullptr, 0, -1, 0);
        CM_TraceBox(&t, a, b, mins, maxs, 0, -1, i & 1);
        CM_TraceBox(&t, a, a, mins, maxs, 0, -1, i & 1);
        for (int m = 1; m < cm.modelCount; m++)
            CM_TraceBox(&t, a, b, mins, maxs, m, -1, 0);
        CM_ContentsAtPoint(a, 0);
        int leaf = CM_LeafAtPoint(a);
        int cluster = CM_LeafCluster(leaf);
        const byte *row = CM_ClusterVisRow(cluster);
        volatile int sum = 0;
        for (int k = 0; k < cm.clusterCount; k++)
            sum += row[k >> 3] & (1 << (k & 7));
        int leafs[64];
        CM_LeafsInBox(mins, maxs, leafs, 64, nullptr);
        byte mask[CM_MAX_AREA_BYTES] = {};
        CM_FillAreaMask(mask, CM_LeafArea(leaf));
        CM_AreasJoined(CM_LeafArea(leaf), 0);
    }
    (void)CM_EntityText();
}

} // namespace

namespace {

void FuzzMap(const char *map, unsigned seed, int iterations, int minLoaded, int minRefused)
{
    Bytes good = ReadTestMap(map);
    ASSERT_FALSE(good.empty());
    std::mt19937 rng(seed);
    int loaded = 0, refused = 0;
    for (int iter = 0; iter < iterations; iter++) {
        Bytes file = good;
        int mutations = 1 + (int)(rng() % 4);
        for (int m = 0; m < mutations; m++) {
            int kind = (int)(rng() % 6);
            if (kind == 0) {
                // A directory entry.
                int lump = (int)(rng() % BSP_LUMP_COUNT);
                int field = 8 + 8 * lump + 4 * (int)(rng() % 2);
                int value = (int)rng() % (int)(file.size() + 64) - 32;
                memcpy(&file[field], &value, 4);
            } else if (kind == 5 && file.size() > 200) {
                // Truncation.
                file.resize(144 + rng() % (file.size() - 144));
            } else {
                // A word inside a lump: small numbers, negatives, extremes.
                int lump = (int)(rng() % BSP_LUMP_COUNT);
                int offset, length;
                memcpy(&offset, &good[8 + 8 * lump], 4);
                memcpy(&length, &good[12 + 8 * lump], 4);
                if (length < 4 || (size_t)offset + length > file.size())
                    continue;
                int at = offset + (int)(rng() % (length / 4)) * 4;
                static const int values[] = {-1, -2, 0, 1, 2, 5, 6, 7, 255, 256, 257, 1023, 1025, 65537,
                                             0x7fffffff, (int)0x80000000, 0x7f800000 /* inf */,
                                             0x7fc00000 /* nan */};
                int value = rng() % 3 ? values[rng() % (sizeof(values) / sizeof(values[0]))] : (int)rng();
                memcpy(&file[at], &value, 4);
            }
        }
        std::string message;
        int level = CMTest_TryLoad(file, &message);
        ASSERT_TRUE(level == -1 || level == ERRLVL_DROP) << "iteration " << iter << ": level " << level << " "
                                                         << message;
        if (level == -1) {
            loaded++;
            std::mt19937 qrng(iter);
            std::string qmessage;
            int qlevel = Test_CatchError([&] { ExerciseLoadedMap(qrng); }, &qmessage);
            // Queries on a loaded map only fail on arguments they refuse.
            ASSERT_TRUE(qlevel == -1 || qlevel == ERRLVL_DROP) << "iteration " << iter << ": " << qmessage;
        } else {
            refused++;
        }
    }
    // Both outcomes must have been exercised for the run to mean anything.
    EXPECT_GT(loaded, minLoaded);
    EXPECT_GT(refused, minRefused);
}

} // namespace

TEST(MapLoad, FuzzedMapsNeverCrash)
{
    FuzzMap(ROOMS, 20240601, 12000, 500, 2000);
}

TEST(MapLoad, FuzzedLargeMapsNeverCrash)
{
    FuzzMap("jx_random.bsp", 777, 800, 30, 100);
}
