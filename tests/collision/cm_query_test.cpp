// Leaf, contents, visibility and area queries on the generated rooms map:
// three rooms (clusters 0, 1, 2) in two areas, room a seeing b and b seeing
// c, a door model in the doorway between the areas.
#include <gtest/gtest.h>

#include "cm_reference.h"
#include "cm_testmaps.h"
#include "support/test_support.h"

namespace {

const int CONTENTS_SOLID = 1;
const int CONTENTS_WATER = 0x20;

class Query : public ::testing::Test {
protected:
    void SetUp() override { CMTest_LoadNamed("jx_rooms.bsp"); }
    static int ClusterAt(float x, float y, float z)
    {
        vec3f_t p = {x, y, z};
        return CM_LeafCluster(CM_LeafAtPoint(p));
    }
    static int AreaAt(float x, float y, float z)
    {
        vec3f_t p = {x, y, z};
        return CM_LeafArea(CM_LeafAtPoint(p));
    }
    static bool Sees(int from, int to)
    {
        const byte *row = CM_ClusterVisRow(from);
        return (row[to >> 3] >> (to & 7)) & 1;
    }
};

} // namespace

TEST_F(Query, PointsFindTheirRooms)
{
    EXPECT_EQ(ClusterAt(-256, 0, 64), 0);
    EXPECT_EQ(ClusterAt(256, 0, 64), 1);
    EXPECT_EQ(ClusterAt(256, 500, 64), 2);
    EXPECT_EQ(AreaAt(-256, 0, 64), 0);
    EXPECT_EQ(AreaAt(256, 0, 64), 1);
    EXPECT_EQ(AreaAt(256, 500, 64), 1);
    // Inside the walls: no cluster, no area.
    EXPECT_EQ(ClusterAt(8, 100, 64), -1);
    EXPECT_EQ(AreaAt(-256, 0, -8), -1);
}

TEST_F(Query, PointOnANodePlaneGoesToTheFront)
{
    // Find a node with an axial plane and probe exactly on it.
    for (int n = 0; n < cm.nodeCount; n++) {
        const planef_t *p = cm.nodes[n].plane;
        if (p->axialType > 2)
            continue;
        vec3f_t point = {0, 0, 0};
        point[p->axialType] = p->distance;
        // Walk from that node: the front child is taken.
        int child = cm.nodes[n].children[0];
        int expected = child < 0 ? -1 - child : CM_LeafAtPointFromNode(point, child);
        EXPECT_EQ(CM_LeafAtPointFromNode(point, n), expected);
        break;
    }
    // No map: leaf 0.
    CM_ResetMap();
    vec3f_t p = {0, 0, 0};
    EXPECT_EQ(CM_LeafAtPoint(p), 0);
    EXPECT_EQ(CM_ContentsAtPoint(p, 0), 0);
}

TEST_F(Query, ContentsOfOverlappingBrushesAreOred)
{
    vec3f_t inPool = {200, 500, 24}, onPoolFloor = {200, 500, 0}, air = {200, 500, 100}, wall = {8, 100, 64};
    EXPECT_EQ(CM_ContentsAtPoint(inPool, 0), CONTENTS_WATER);
    // A point on a side counts as inside: the floor's top and the pool's
    // bottom both hold it.
    EXPECT_EQ(CM_ContentsAtPoint(onPoolFloor, 0), CONTENTS_WATER | CONTENTS_SOLID);
    EXPECT_EQ(CM_ContentsAtPoint(air, 0), 0);
    EXPECT_EQ(CM_ContentsAtPoint(wall, 0), CONTENTS_SOLID);
    // Patches never contribute: a point on the pipe's wall is empty.
    vec3f_t pipe = {376, -150, 100};
    EXPECT_EQ(CM_ContentsAtPoint(pipe, 0), 0);
}

TEST_F(Query, ContentsAgreeWithEveryBrush)
{
    RefModel ref = Ref_ModelContents(0);
    unsigned seed = 5;
    for (int i = 0; i < 5000; i++) {
        seed = seed * 1103515245 + 12345;
        vec3f_t p = {(float)((seed >> 8) % 1100) - 550, (float)((seed >> 4) % 1100) - 300,
                     (float)(seed % 300) - 20};
        ASSERT_EQ(CM_ContentsAtPoint(p, 0), Ref_PointContents(ref, p)) << p[0] << " " << p[1] << " " << p[2];
    }
}

TEST_F(Query, ContentsOfPlacedModels)
{
    // The door (model 1): x 2..14, y -32..32, z 0..128 in its own frame.
    vec3f_t origin = {100, 0, 0}, noTurn = {0, 0, 0}, turned = {0, 90, 0};
    vec3f_t p = {108, 0, 64};
    EXPECT_EQ(CM_ContentsAtPointPlaced(p, 1, origin, noTurn), CONTENTS_SOLID);
    EXPECT_EQ(CM_ContentsAtPointPlaced(p, 1, origin, turned), 0);
    // Turned by yaw 90 the door lies along world x.
    vec3f_t q = {100 + 20, 8, 64};
    EXPECT_EQ(CM_ContentsAtPointPlaced(q, 1, origin, turned), CONTENTS_SOLID);
    // The temporary box is never turned.
    vec3f_t mins = {-5, -5, -5}, maxs = {5, 50, 5};
    clipHandle box = CM_BoxClipHandle(mins, maxs, 0);
    vec3f_t r = {100, 40, 0};
    EXPECT_EQ(CM_ContentsAtPointPlaced(r, box, origin, turned), BODY_CONTENTS);
    // The capsule handle tests the box brush with the last box bounds.
    vec3f_t cmins = {-1, -1, -1}, cmaxs = {1, 1, 1};
    clipHandle capsule = CM_BoxClipHandle(cmins, cmaxs, 1);
    vec3f_t s = {0, 40, 0};
    EXPECT_EQ(CM_ContentsAtPoint(s, capsule), BODY_CONTENTS);
}

TEST_F(Query, VisibilityRows)
{
    EXPECT_TRUE(Sees(0, 0));
    EXPECT_TRUE(Sees(0, 1));
    EXPECT_FALSE(Sees(0, 2));
    EXPECT_TRUE(Sees(1, 2));
    EXPECT_TRUE(Sees(2, 1));
    EXPECT_FALSE(Sees(2, 0));
    // Out-of-range clusters get the first row.
    EXPECT_EQ(CM_ClusterVisRow(-1), CM_ClusterVisRow(0));
    EXPECT_EQ(CM_ClusterVisRow(3), CM_ClusterVisRow(0));
    EXPECT_EQ(CM_ClusterVisRow(1), CM_ClusterVisRow(0) + cm.clusterRowBytes);
    EXPECT_EQ(CM_ClusterCount(), 3);
}

TEST_F(Query, LeafsInBox)
{
    vec3f_t mins = {-300, -50, 10}, maxs = {300, 50, 100};
    int leafs[256], last = -7;
    int n = CM_LeafsInBox(mins, maxs, leafs, 256, &last);
    ASSERT_GT(n, 2);
    bool seen[3] = {};
    for (int i = 0; i < n; i++) {
        int c = cm.leafs[leafs[i]].cluster;
        if (c >= 0)
            seen[c] = true;
    }
    EXPECT_TRUE(seen[0]);
    EXPECT_TRUE(seen[1]);
    EXPECT_FALSE(seen[2]);
    EXPECT_NE(cm.leafs[last].cluster, -1);
    // A full list keeps the count and still follows the last leaf.
    int few[2];
    int last2 = -7;
    EXPECT_EQ(CM_LeafsInBox(mins, maxs, few, 2, &last2), 2);
    EXPECT_EQ(last2, last);
    // A box inside solid only has no leaf with a cluster.
    vec3f_t smins = {-520, -270, -15}, smaxs = {-515, -265, -5};
    CM_LeafsInBox(smins, smaxs, leafs, 256, &last2);
    EXPECT_EQ(last2, 0);
}

TEST_F(Query, BrushesInBox)
{
    // The pillar is 200..232 x -100..-68; a box touching its face only
    // does not collect it.
    const clipBrush *pillar = nullptr;
    for (int i = 0; i < cm.brushCount; i++) {
        const clipBrush *b = &cm.brushes[i];
        if (b->bounds[0][0] == 200 && b->bounds[1][0] == 232 && b->bounds[0][1] == -100)
            pillar = b;
    }
    ASSERT_NE(pillar, nullptr);
    clipBrush *list[64];
    vec3f_t mins = {180, -90, 50}, maxs = {200, -80, 60};
    int n = CM_BrushesInBox(mins, maxs, list, 64);
    for (int i = 0; i < n; i++)
        EXPECT_NE(list[i], pillar);
    maxs[0] = 201;
    n = CM_BrushesInBox(mins, maxs, list, 64);
    int found = 0;
    for (int i = 0; i < n; i++)
        found += list[i] == pillar;
    EXPECT_EQ(found, 1) << "collected once although several leafs list it";
}

TEST_F(Query, AreaPortalsCountReferences)
{
    EXPECT_EQ(cm.numAreas, 2);
    EXPECT_EQ(CM_AreasJoined(0, 1), 0);
    EXPECT_EQ(CM_AreasJoined(0, 0), 1);
    CM_AdjustAreaPortalState(0, 1, 1);
    EXPECT_EQ(CM_AreasJoined(0, 1), 1);
    CM_AdjustAreaPortalState(1, 0, 1);
    CM_AdjustAreaPortalState(0, 1, 0);
    EXPECT_EQ(CM_AreasJoined(0, 1), 1) << "opened twice, closed once";
    CM_AdjustAreaPortalState(0, 1, 0);
    EXPECT_EQ(CM_AreasJoined(0, 1), 0);
    std::string message;
    EXPECT_EQ(Test_CatchError([] { CM_AdjustAreaPortalState(0, 1, 0); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "CM_AdjustAreaPortalState: negative reference count");
}

TEST_F(Query, AreaRangesAndNegativeAreas)
{
    int stamp = cm.floodStamp;
    CM_AdjustAreaPortalState(-1, 1, 1);
    EXPECT_EQ(cm.floodStamp, stamp) << "nothing renumbered";
    std::string message;
    EXPECT_EQ(Test_CatchError([] { CM_AdjustAreaPortalState(0, 2, 1); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "CM_ChangeAreaPortalState: bad area number");
    EXPECT_EQ(CM_AreasJoined(-1, 0), 0);
    EXPECT_EQ(Test_CatchError([] { CM_AreasJoined(0, 5); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "area >= cm.numAreas");
}

TEST_F(Query, AreaMasks)
{
    byte mask[CM_MAX_AREA_BYTES] = {};
    EXPECT_EQ(CM_FillAreaMask(mask, 0), 1);
    EXPECT_EQ(mask[0], 0x01);
    CM_AdjustAreaPortalState(0, 1, 1);
    memset(mask, 0, sizeof(mask));
    CM_FillAreaMask(mask, 1);
    EXPECT_EQ(mask[0], 0x03);
    memset(mask, 0, sizeof(mask));
    CM_FillAreaMask(mask, -1);
    EXPECT_EQ(mask[0], 0xff);
    EXPECT_EQ(mask[1], 0x00) << "only the mask's own bytes";
    // An area the map does not have sets nothing (and reads nothing).
    memset(mask, 0, sizeof(mask));
    CM_FillAreaMask(mask, 40);
    EXPECT_EQ(mask[0], 0);
}

TEST_F(Query, NoAreasJoinsEverything)
{
    CMTest_SetCvar("cm_noAreas", "1");
    EXPECT_EQ(CM_AreasJoined(0, 1), 1);
    EXPECT_EQ(CM_AreasJoined(-1, -5), 1);
    byte mask[CM_MAX_AREA_BYTES] = {};
    CM_FillAreaMask(mask, 0);
    EXPECT_EQ(mask[0], 0xff);
    CMTest_SetCvar("cm_noAreas", "0");
}

TEST(QueryAreas, NineAreasTakeTwoMaskBytes)
{
    BspImage img;
    ASSERT_TRUE(img.Parse(ReadTestMap("jx_rooms.bsp")));
    // Give the leafs of room c area 8.
    for (int i = 0; i < img.Count(LUMP_LEAFS, 48); i++) {
        if (img.GetInt(LUMP_LEAFS, i * 48) == 2)
            img.SetInt(LUMP_LEAFS, i * 48 + 4, 8);
    }
    CMTest_Load(img.Build());
    EXPECT_EQ(cm.numAreas, 9);
    byte mask[CM_MAX_AREA_BYTES] = {};
    EXPECT_EQ(CM_FillAreaMask(mask, 8), 2);
    EXPECT_EQ(mask[1], 0x01);
    // Every area starts as its own group, numbered in index order.
    for (int a = 0; a < 9; a++)
        EXPECT_EQ(cm.areaTable[a].floodNum, a + 1);
    CM_AdjustAreaPortalState(1, 8, 1);
    EXPECT_EQ(cm.areaTable[8].floodNum, cm.areaTable[1].floodNum);
}
