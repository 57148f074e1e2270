// World sectors, entity links, box queries, traces and point contents over
// the generated rooms map, with an entity array of the test's own.
#include "sv_harness.h"

#include <math.h>
#include <random>

namespace {

// Room a: x -512..0, y -256..256 (area 0, cluster 0); room b: x 16..512
// (area 1, cluster 1); room c: y 272..768 beyond b (area 1, cluster 2).
// The floor is z 0.
class WorldTest : public ::testing::Test {
protected:
    ServerRig rig;
    static const int COUNT = 1024;
    gentity *ents = nullptr;

    void SetUp() override
    {
        rig.Start("world");
        rig.Command("map jx_rooms");
        ASSERT_EQ(svMap.state, SRV_RUNNING);
        // Replace the module's entities with an array of our own.
        for (int i = 0; i < svMap.gentityCount; i++) {
            gentity *e = SV_GentityAt(i);
            if (e->isLinked)
                SV_UnlinkEntity(e);
        }
        ents = (gentity *)calloc(COUNT, sizeof(gentity));
        for (int i = 0; i < COUNT; i++) {
            ents[i].s.number = i;
            ents[i].ownerEntity = ENTITYNUM_NONE;
        }
        SV_SetGameData((byte *)ents, COUNT, sizeof(gentity), nullptr, 0);
    }
    void TearDown() override
    {
        for (int i = 0; i < COUNT; i++)
            if (ents[i].isLinked)
                SV_UnlinkEntity(&ents[i]);
        SV_SetGameData(nullptr, 0, 0, nullptr, 0);
        rig.Stop();
        free(ents);
    }

    gentity *Place(int n, float x, float y, float z, float half = 8, int contents = 1)
    {
        gentity *e = &ents[n];
        e->linkOrigin[0] = x;
        e->linkOrigin[1] = y;
        e->linkOrigin[2] = z;
        for (int k = 0; k < 3; k++) {
            e->boxMin[k] = -half;
            e->boxMax[k] = half;
        }
        e->contentMask = contents;
        SV_RelinkEntity(e);
        return e;
    }

    traceResult Trace(const vec3f_t start, const vec3f_t end, int pass, const vec3f_t mins = nullptr,
                      const vec3f_t maxs = nullptr, int mask = 1 | BODY_CONTENTS)
    {
        traceResult tr;
        std::string message;
        EXPECT_EQ(rig.Catch([&] { SV_TraceMove(&tr, start, mins, maxs, end, pass, mask, 0); }, &message), -1)
            << message;
        return tr;
    }
};

}  // namespace

TEST_F(WorldTest, PackedSolidForPrediction)
{
    struct Case {
        float mins[3], maxs[3];
        int contents, brush, packed;
    } cases[] = {
        {{-15, -15, -24}, {15, 15, 32}, BODY_CONTENTS, 0, 15 + (24 << 8) + (64 << 16)},
        {{-15, -15, -24}, {15, 15, 32}, 1, 0, 15 + (24 << 8) + (64 << 16)},
        {{-15, -15, -24}, {15, 15, 32}, 0x20, 0, 0},          // neither solid nor body
        {{-8, -8, -8}, {8, 8, 8}, 1, 1, 0xffffff},            // brush models
        {{-400, -400, 10}, {400, 400, 300}, 1, 0, 255 + (1 << 8) + (255 << 16)},   // clamped to 1..255
    };
    for (const Case &c : cases) {
        gentity e = {};
        memcpy(e.boxMin, c.mins, 12);
        memcpy(e.boxMax, c.maxs, 12);
        e.contentMask = c.contents;
        e.isBrushModel = c.brush;
        EXPECT_EQ(SV_PackSolid(&e), c.packed);
    }
    gentity *p = Place(3, -256, 0, 40);
    p->boxMin[0] = p->boxMin[1] = -15;
    p->boxMax[0] = p->boxMax[1] = 15;
    p->boxMin[2] = -24;
    p->boxMax[2] = 32;
    p->contentMask = BODY_CONTENTS;
    SV_RelinkEntity(p);
    EXPECT_EQ(p->s.solid, 15 + (24 << 8) + (64 << 16));
}

TEST_F(WorldTest, SectorTreeSplitsTheWorldIntoSixteenLeaves)
{
    EXPECT_EQ(sv_sectorCount, 31);
    int leaves = 0;
    for (int i = 0; i < sv_sectorCount; i++)
        if (sv_sectors[i].axis == -1)
            leaves++;
    EXPECT_EQ(leaves, 16);
    vec3f_t mins, maxs;
    CM_ClipModelBounds(0, mins, maxs);
    int axis = (maxs[0] - mins[0]) > (maxs[1] - mins[1]) ? 0 : 1;
    EXPECT_EQ(sv_sectors[0].axis, axis);
    EXPECT_FLOAT_EQ(sv_sectors[0].splitDist, 0.5f * (mins[axis] + maxs[axis]));
    // children[0] is the part above the split.
    EXPECT_EQ(sv_sectors[0].children[0], &sv_sectors[1]);
}

TEST_F(WorldTest, StraddlingEntityIsFiledAtTheRootAndFoundEverywhere)
{
    const worldSector *root = &sv_sectors[0];
    float split = root->splitDist;
    float p[3] = {-256, 0, 64};
    p[root->axis] = split;
    Place(5, p[0], p[1], p[2]);
    EXPECT_EQ(svMap.svEntities[5].sector, root);
    gentity *corner = Place(6, -400, -200, 32, 4);
    ASSERT_NE(svMap.svEntities[6].sector, nullptr);
    EXPECT_EQ(svMap.svEntities[6].sector->axis, -1);

    int list[16];
    vec3f_t lo = {p[0] - 9, p[1] - 9, p[2] - 9}, hi = {p[0] + 9, p[1] + 9, p[2] + 9};
    int n = SV_AreaEntities(lo, hi, list, 16);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(list[0], 5);
    (void)corner;
}

TEST_F(WorldTest, BoxQueryListsAnEntityWhoseFaceItTouches)
{
    gentity *e = Place(7, -300, 0, 64);
    int list[4];
    // The world bounds are the box widened by 1: x up to -300 + 8 + 1.
    vec3f_t lo = {e->worldMax[0], -1, 60}, hi = {e->worldMax[0] + 20, 1, 70};
    EXPECT_EQ(SV_AreaEntities(lo, hi, list, 4), 1);
    lo[0] += 0.01f;
    EXPECT_EQ(SV_AreaEntities(lo, hi, list, 4), 0);
}

TEST_F(WorldTest, FullListStopsTheQueryWithAMessage)
{
    for (int i = 0; i < 5; i++)
        Place(10 + i, -300 + i * 4, 0, 64);
    vec3f_t lo = {-400, -50, 0}, hi = {-200, 50, 100};
    int list[3];
    Test_StartPrintCapture();
    int n = SV_AreaEntities(lo, hi, list, 3);
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(n, 3);
    EXPECT_NE(out.find("SV_AreaEntities: MAXCOUNT\n"), std::string::npos);
}

TEST_F(WorldTest, LinkRecordsAreasAndClusters)
{
    Place(20, -256, 0, 64);
    EXPECT_EQ(svMap.svEntities[20].areaA, 0);
    EXPECT_EQ(svMap.svEntities[20].areaB, -1);
    // One entry per leaf touched, so a cluster may repeat.
    ASSERT_GE(svMap.svEntities[20].clusterCount, 1);
    for (int i = 0; i < svMap.svEntities[20].clusterCount; i++)
        EXPECT_EQ(svMap.svEntities[20].clusters[i], 0);
    EXPECT_EQ(ents[20].linkStamp, 1);
    EXPECT_EQ(ents[20].isLinked, 1);

    // Across the doorway: both rooms' areas and clusters.
    Place(21, 8, 0, 64, 24);
    EXPECT_EQ(svMap.svEntities[21].areaA != -1 && svMap.svEntities[21].areaB != -1, true);
    EXPECT_NE(svMap.svEntities[21].areaA, svMap.svEntities[21].areaB);
    EXPECT_GE(svMap.svEntities[21].clusterCount, 2);

    SV_UnlinkEntity(&ents[21]);
    EXPECT_EQ(ents[21].isLinked, 0);
    EXPECT_EQ(svMap.svEntities[21].sector, nullptr);
    SV_UnlinkEntity(&ents[21]);   // twice is harmless
}

TEST_F(WorldTest, BadEntityNumberCannotBeLinked)
{
    ents[30].s.number = 1024;
    std::string message;
    EXPECT_EQ(rig.Catch([&] { SV_RelinkEntity(&ents[30]); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "SV_SvEntityForGentity: bad gEnt");
}

TEST_F(WorldTest, TraceStuckInTheWorldNeverTestsEntities)
{
    Place(40, -256, 0, -8, 16, BODY_CONTENTS);   // sunk into the floor
    vec3f_t start = {-256, 0, -8}, end = {-250, 0, -4};
    traceResult tr = Trace(start, end, ENTITYNUM_NONE);
    EXPECT_EQ(tr.hitEntity, ENTITYNUM_WORLD);
    EXPECT_EQ(tr.moveFraction, 0.0f);
    EXPECT_EQ(tr.solidThroughout, 1);
    // Leaving the floor is a start in solid, not a stop.
    vec3f_t up = {-256, 0, 64};
    tr = Trace(start, up, ENTITYNUM_NONE, nullptr, nullptr, 1);
    EXPECT_EQ(tr.startInSolid, 1);
    EXPECT_EQ(tr.moveFraction, 1.0f);
    EXPECT_EQ(tr.hitEntity, ENTITYNUM_NONE);
    // A free move hits nothing.
    vec3f_t a = {-300, 0, 64}, b = {-200, 0, 64};
    tr = Trace(a, b, ENTITYNUM_NONE);
    EXPECT_EQ(tr.hitEntity, ENTITYNUM_NONE);
    EXPECT_EQ(tr.moveFraction, 1.0f);
    // A null box is a point trace into the wall.
    vec3f_t w = {-600, 0, 64};
    tr = Trace(a, w, ENTITYNUM_NONE);
    EXPECT_EQ(tr.hitEntity, ENTITYNUM_WORLD);
    EXPECT_NEAR(tr.stopPoint[0], -512, 0.2);
}

TEST_F(WorldTest, OwnersAndTheirMissilesIgnoreEachOther)
{
    gentity *player = Place(1, -256, 0, 64, 16, BODY_CONTENTS);
    // Box entities collide as the collision model's body contents.
    gentity *missile = Place(100, -256, 40, 64, 2, BODY_CONTENTS);
    missile->ownerEntity = 1;
    gentity *second = Place(101, -256, 80, 64, 2, BODY_CONTENTS);
    second->ownerEntity = 1;
    gentity *other = Place(102, -256, 120, 64, 2, BODY_CONTENTS);
    (void)player, (void)other;

    vec3f_t fromBelow = {-256, -100, 64}, toAbove = {-256, 200, 64};
    // The player's trace passes its own missiles and stops at the stranger.
    traceResult tr = Trace(fromBelow, toAbove, 1);
    EXPECT_EQ(tr.hitEntity, 102);
    // The missile's trace passes the player and its sibling.
    vec3f_t fromMissile = {-256, -100, 64};
    tr = Trace(fromMissile, toAbove, 100);
    EXPECT_EQ(tr.hitEntity, 102);
    // Nobody's trace hits the player first.
    tr = Trace(fromBelow, toAbove, ENTITYNUM_NONE);
    EXPECT_EQ(tr.hitEntity, 1);
    // The content mask decides what counts.
    other->contentMask = 0x20;
    tr = Trace(fromBelow, toAbove, 1, nullptr, nullptr, 1 | BODY_CONTENTS);
    EXPECT_EQ(tr.hitEntity, ENTITYNUM_NONE);
}

TEST_F(WorldTest, TracesAmongAThousandEntitiesMatchALinearScan)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> x(-500, -10), y(-250, 250), z(10, 240);
    for (int i = 1; i <= 1000; i++)
        Place(i, x(rng), y(rng), z(rng), 4 + (float)(i % 5), BODY_CONTENTS);
    vec3f_t mins = {-4, -4, -4}, maxs = {4, 4, 4};
    int hits = 0;
    for (int t = 0; t < 400; t++) {
        vec3f_t a = {x(rng), y(rng), z(rng)}, b = {x(rng), y(rng), z(rng)};
        bool box = t & 1;
        traceResult fast = Trace(a, b, ENTITYNUM_NONE, box ? mins : nullptr, box ? maxs : nullptr);
        traceResult slow = Test_LinearTrace(ents, COUNT, a, box ? mins : nullptr, box ? maxs : nullptr, b, 1 | BODY_CONTENTS);
        EXPECT_NEAR(fast.moveFraction, slow.moveFraction, 1e-5) << t;
        if (fast.moveFraction < 1 && slow.moveFraction < 1 && fabsf(fast.moveFraction - slow.moveFraction) > 1e-6)
            continue;
        EXPECT_EQ(fast.hitEntity, slow.hitEntity) << t;
        if (fast.hitEntity != ENTITYNUM_NONE && fast.hitEntity != ENTITYNUM_WORLD)
            hits++;
    }
    EXPECT_GT(hits, 50);
}

TEST_F(WorldTest, PointContentsAddTheEntitiesAtThePoint)
{
    vec3f_t pool = {200, 500, 10};
    EXPECT_EQ(SV_ContentsAtPoint(pool, ENTITYNUM_NONE) & 0x20, 0x20);
    gentity *e = Place(50, 200, 500, 10, 8, 0);
    e->s.origin[0] = 200;
    e->s.origin[1] = 500;
    e->s.origin[2] = 10;
    int contents = SV_ContentsAtPoint(pool, ENTITYNUM_NONE);
    EXPECT_EQ(contents & BODY_CONTENTS, BODY_CONTENTS);   // its own mask is not consulted
    EXPECT_EQ(SV_ContentsAtPoint(pool, 50) & BODY_CONTENTS, 0);
}

TEST_F(WorldTest, EntityTraceAgainstOneEntity)
{
    Place(60, -256, 0, 64, 8, BODY_CONTENTS);
    vec3f_t a = {-256, -100, 64}, b = {-256, 100, 64};
    traceResult tr;
    SV_TraceEntity(&tr, a, nullptr, nullptr, b, 60, BODY_CONTENTS, 0);
    EXPECT_EQ(tr.hitEntity, 60);
    EXPECT_LT(tr.moveFraction, 1.0f);
    SV_TraceEntity(&tr, a, nullptr, nullptr, b, 60, 0x20, 0);
    EXPECT_EQ(tr.moveFraction, 1.0f);
}

TEST_F(WorldTest, SectorListPrintsEveryNode)
{
    Place(70, -256, 0, 64);
    std::string out = rig.CommandOutput("sectorlist");
    int lines = 0;
    for (char c : out)
        lines += c == '\n';
    EXPECT_EQ(lines, 64);
    EXPECT_NE(out.find("sector 0: "), std::string::npos);
    EXPECT_NE(out.find("sector 63: 0 entities\n"), std::string::npos);
    EXPECT_NE(out.find(": 1 entities\n"), std::string::npos);
}
