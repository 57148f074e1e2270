// Link kinds that need the world's geometry, traces and movement
// prediction: swims, water jumps, ledge drops (both routines), jumps across
// gaps, teleporters, elevators, jump-pad launch data, and the areas items
// route from; and the whole driver on a small world, routed afterwards.
#include <gtest/gtest.h>

#include <string.h>

#include "bl_rig.h"
#include "bl_world.h"
#include "botlib/bl_reach.h"
#include "botlib/bl_route.h"

namespace {

float waterline = -100000;
std::string entitytext;
struct ModelBox {
    float mins[3], maxs[3];
};
std::vector<ModelBox> models;

int surfaceflags;

// The engine's world trace for a point: solid outside every area's box.
void TraceOutOfAreas(BotWorldTrace *out, const float *start, const float *, const float *, const float *end, int,
                     int)
{
    memset(out, 0, sizeof(*out));
    float length = Vec3_Distance(start, end);
    int steps = (int)(length * 8) + 1;
    for (int i = 0; i <= steps; i++) {
        float f = (float)i / steps;
        vec3f_t p;
        for (int k = 0; k < 3; k++)
            p[k] = start[k] + f * (end[k] - start[k]);
        bool inside = false;
        for (int a = 1; a < aasworld.numareas; a++) {
            const AASArea &area = aasworld.areas[a];
            if (p[0] >= area.mins[0] && p[0] < area.maxs[0] && p[1] >= area.mins[1] && p[1] < area.maxs[1] &&
                p[2] >= area.mins[2] && p[2] < area.maxs[2])
                inside = true;
        }
        if (!inside) {
            out->fraction = f;
            Vec3_Copy(p, out->endPoint);
            out->surfaceFlags = surfaceflags;
            out->contents = 1;
            return;
        }
    }
    out->fraction = 1;
    Vec3_Copy(end, out->endPoint);
}

int WaterBelowLine(const float *point)
{
    return point[2] < waterline ? 0x20 : 0;
}

const char *EntityText()
{
    return entitytext.c_str();
}

void ModelBounds(int model, const float *, float *mins, float *maxs, float *origin)
{
    for (int i = 0; i < 3; i++) {
        mins[i] = model >= 0 && model < (int)models.size() ? models[model].mins[i] : 0;
        maxs[i] = model >= 0 && model < (int)models.size() ? models[model].maxs[i] : 0;
        if (origin)
            origin[i] = 0;
    }
}

class ReachKindTest : public BotLibTest {
protected:
    void SetUp() override
    {
        BotLibTest::SetUp();
        waterline = -100000;
        entitytext = "";
        models.assign(1, ModelBox{});
        botimport.contentsat = WaterBelowLine;
        botimport.entitystring = EntityText;
        botimport.modelbounds = ModelBounds;
        botimport.trace = TraceOutOfAreas;
        surfaceflags = 0;
    }

    void TearDown() override
    {
        AAS_ReachabilityShutdown();
        AAS_RoutingShutdown();
        AAS_AreaLinkListsShutdown();
        AAS_ClearMapEntities();
        TestWorld_Free();
        BotLibTest::TearDown();
    }

    // Builds the world and starts what the link tests use: the movement
    // settings, the area links, the map's entities and the working lists.
    void Start(TestWorld &w)
    {
        w.Build();
        AAS_ReadMoveSettings();
        AAS_LinkHeapStartup();
        AAS_AreaLinkListsStartup();
        AAS_LoadMapEntities();
        AAS_InitReachLinkHeap();
        aasreach.areareachlinks = (AASReachLink **)BotMemAllocCleared(aasworld.numareas * (int)sizeof(AASReachLink *));
        TakePrints();
    }

    static std::vector<AASReachLink *> Links(int area)
    {
        std::vector<AASReachLink *> all;
        for (AASReachLink *l = aasreach.areareachlinks[area]; l; l = l->next)
            all.push_back(l);
        return all;
    }
};

TEST_F(ReachKindTest, SwimThroughASharedFaceUnderWater)
{
    struct Case {
        float line;
        float height;   // of both boxes; 10 x 10 x height for area 2
        int made;
        int time;
    };
    const Case cases[] = {
        {100, 7.99f, 1, 201},   // area 2's volume 799
        {100, 8, 1, 1},         // 800
        {1, 8, 0, 0},           // the face's centre (z 4) above the water
    };
    for (const Case &c : cases) {
        TestWorld w;
        w.Box(0, 0, 0, 64, 10, c.height);
        w.Box(64, 0, 0, 74, 10, c.height);
        w.Area(1).contents = AREACONTENT_WATER;
        w.Area(2).contents = AREACONTENT_WATER;
        waterline = c.line;
        Start(w);
        ASSERT_EQ(AAS_FindSwimLink(1, 2), c.made) << c.line << " " << c.height;
        if (c.made) {
            AASReachLink *link = aasreach.areareachlinks[1];
            EXPECT_EQ(link->traveltype, TRAVEL_KIND_SWIM);
            EXPECT_EQ(link->traveltime, c.time);
            EXPECT_FLOAT_EQ(link->start[0], 64);
            EXPECT_FLOAT_EQ(link->end[0], 66) << "2 units out of area 1";
            EXPECT_GT(link->face, 0);
            // The other way is its own call.
            EXPECT_EQ(AAS_FindSwimLink(2, 1), 1);
            EXPECT_FLOAT_EQ(aasreach.areareachlinks[2]->end[0], 62);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ReachKindTest, WaterJumpOutOntoAFloorAboveTheSurface)
{
    for (float above : {20.0f, 42.0f}) {
        TestWorld w;
        w.Box(0, 0, 0, 64, 64, 64);                        // 1, water
        w.Box(64, 0, 64 + above, 128, 64, 160 + above);    // 2, the floor beside
        w.Box(0, 0, 64, 64, 64, 128);                      // 3, water above 1
        w.Area(1).contents = AREACONTENT_WATER;
        w.Area(3).contents = AREACONTENT_WATER;
        w.Area(3).noground = 1;
        Start(w);
        if (above == 20) {
            ASSERT_EQ(AAS_FindStepLinks(1, 2), 1);
            AASReachLink *link = aasreach.areareachlinks[1];
            EXPECT_EQ(link->traveltype, TRAVEL_KIND_WATER_JUMP);
            EXPECT_EQ(link->traveltime, 400);
            EXPECT_FLOAT_EQ(link->start[2], 64);
            EXPECT_FLOAT_EQ(link->end[0], 64 + 15);
        } else {
            EXPECT_EQ(AAS_FindStepLinks(1, 2), 0);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ReachKindTest, LedgeDropsFromTheStepTestCostByHeight)
{
    struct Case {
        float drop;
        int time;
    };
    // 70 + drop x 50 / 800, then 300 and 500 for the two fall thresholds.
    const Case cases[] = {{30, 71}, {400, 895}};
    for (const Case &c : cases) {
        TestWorld w;
        w.Box(0, 0, 0, 64, 64, 96);
        w.Box(64, 0, -c.drop, 128, 64, 96);
        Start(w);
        ASSERT_EQ(AAS_FindStepLinks(1, 2), 1) << c.drop;
        AASReachLink *link = aasreach.areareachlinks[1];
        EXPECT_EQ(link->traveltype, TRAVEL_KIND_LEDGE_DROP);
        EXPECT_EQ(link->traveltime, c.time);
        EXPECT_FLOAT_EQ(link->end[0], 66) << "moved 2 units past the candidate's end";
        EXPECT_FLOAT_EQ(link->end[2], -c.drop);
        TearDown();
        SetUp();
    }
}

TEST_F(ReachKindTest, LedgeDropsOverAnOpenEdgeToTheFloorBelow)
{
    struct Case {
        int lava;
        const char *maxfall;
        int made;
    };
    const Case cases[] = {{0, "0", 1}, {1, "0", 0}, {0, "100", 0}};
    for (const Case &c : cases) {
        TestWorld w;
        w.Box(0, 0, 0, 64, 64, 96);          // 1, the ledge
        w.Box(64, 0, -100, 128, 64, 96);     // 2, open air beside it
        w.Box(64, 0, -200, 128, 64, -100);   // 3, the floor 200 below
        w.Area(2).noground = 1;
        if (c.lava)
            w.Area(3).contents = AREACONTENT_LAVA;
        LibVarAssign("rs_maxfallheight", c.maxfall);
        Start(w);
        EXPECT_EQ(AAS_FindLedgeDropLinks(1), 0);
        std::vector<AASReachLink *> links = Links(1);
        ASSERT_EQ((int)links.size(), c.made) << c.lava << " " << c.maxfall;
        if (c.made) {
            EXPECT_EQ(links[0]->area, 3);
            EXPECT_EQ(links[0]->traveltype, TRAVEL_KIND_LEDGE_DROP);
            // 70 + 200 x 50 / 800; a fall delta of 32 adds nothing.
            EXPECT_EQ(links[0]->traveltime, 82);
            EXPECT_FLOAT_EQ(links[0]->start[0], 72) << "8 units past the edge";
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ReachKindTest, JumpsAndWalkOffsAcrossAGap)
{
    struct Case {
        float gap;
        int made;
        int kind;
        int time;
    };
    // A gap of 40 at one height is walked off at speed 400: 300 + 40 x 240 / 320.
    const Case cases[] = {{40, 1, TRAVEL_KIND_LEDGE_DROP, 330}, {4, 0, 0, 0}};
    for (const Case &c : cases) {
        TestWorld w;
        w.Box(0, 0, 0, 64, 64, 96);                          // 1
        w.Box(64, 0, -200, 64 + c.gap, 64, 96);              // 2, the pit
        w.Box(64 + c.gap, 0, 0, 128 + c.gap, 64, 96);        // 3
        Start(w);
        EXPECT_EQ(AAS_FindJumpLink(1, 3), 0);
        std::vector<AASReachLink *> links = Links(1);
        ASSERT_EQ((int)links.size(), c.made) << c.gap;
        if (c.made) {
            EXPECT_EQ(links[0]->area, 3);
            EXPECT_EQ(links[0]->traveltype, c.kind);
            EXPECT_EQ(links[0]->traveltime, c.time);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ReachKindTest, TeleportersLinkTheirAreasToWhereTheArrivalRests)
{
    TestWorld w;
    w.Box(0, 0, 0, 64, 64, 96);        // 1, inside the trigger
    w.Box(256, 0, 0, 352, 64, 96);     // 2, the destination room
    w.Area(1).contents = AREACONTENT_TELEPORTER;
    models.push_back(ModelBox{{8, 8, 8}, {56, 56, 56}});
    entitytext = "{ \"classname\" \"worldspawn\" }\n"
                 "{ \"classname\" \"trigger_teleport\" \"model\" \"*1\" \"target\" \"there\" \"bot_notteam\" \"2\" }\n"
                 "{ \"classname\" \"misc_teleporter_dest\" \"targetname\" \"there\" \"origin\" \"300 32 40\" }\n"
                 "{ \"classname\" \"trigger_teleport\" \"model\" \"*1\" }\n"
                 "{ \"classname\" \"trigger_teleport\" \"model\" \"*1\" \"target\" \"nowhere\" }\n";
    Start(w);
    AAS_FindTeleporterLinks();
    std::string prints = TakePrints();
    EXPECT_NE(prints.find("1 trigger_teleport model = \"*1\"\n"), std::string::npos) << prints;
    EXPECT_NE(prints.find("3 trigger_teleport at 0 0 0 without target\n"), std::string::npos) << prints;
    EXPECT_NE(prints.find("3 teleporter without misc_teleporter_dest (nowhere)\n"), std::string::npos) << prints;
    std::vector<AASReachLink *> links = Links(1);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->area, 2);
    EXPECT_EQ(links[0]->traveltype, TRAVEL_KIND_TELEPORT | TRAVELTYPE_NOTTEAM2);
    EXPECT_EQ(links[0]->traveltime, 50);
    EXPECT_FLOAT_EQ(links[0]->start[0], 32);
    EXPECT_FLOAT_EQ(links[0]->start[2], 32);
    // The arrival fell to the floor.
    EXPECT_FLOAT_EQ(links[0]->end[0], 300);
    EXPECT_LT(links[0]->end[2], 2);
    EXPECT_GE(links[0]->end[2], 0);
}

TEST_F(ReachKindTest, ElevatorsLinkTheFloorBelowToTheFloorAbove)
{
    TestWorld w;
    w.Box(-100, 0, 0, 0, 64, 96);       // 1, the lower floor west of the shaft
    w.Box(-100, 0, 128, 0, 64, 224);    // 2, the upper floor
    w.Box(0, 0, 130, 64, 64, 224);      // 3, above the platform at its top
    models.push_back(ModelBox{{0, 0, 0}, {64, 64, 128}});
    entitytext = "{ \"classname\" \"func_plat\" \"model\" \"*1\" }\n"
                 "{ \"classname\" \"func_plat\" }\n"
                 "{ \"classname\" \"func_plat\" \"model\" \"*0\" }\n";
    Start(w);
    AAS_FindElevatorLinks();
    EXPECT_EQ(TakePrints(), "3 func_plat without model\n3 func_plat with invalid model number\n");
    std::vector<AASReachLink *> links = Links(1);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->area, 2);
    EXPECT_EQ(links[0]->traveltype, TRAVEL_KIND_ELEVATOR);
    EXPECT_EQ(links[0]->face, 1) << "the model number";
    EXPECT_EQ(links[0]->edge, 120) << "the movement height: 128 - the lip 8";
    EXPECT_EQ(links[0]->traveltime, 110);
    EXPECT_TRUE(Links(3).empty()) << "a start inside the platform's box is refused";
}

TEST_F(ReachKindTest, JumpPadLaunchData)
{
    TestWorld w;
    w.Box(0, 0, 0, 64, 64, 160);
    w.Area(1).contents = AREACONTENT_JUMPPAD;
    models.push_back(ModelBox{{0, 0, 0}, {64, 64, 64}});
    entitytext = "{ \"classname\" \"trigger_push\" \"model\" \"*1\" \"target\" \"up\" }\n"
                 "{ \"classname\" \"target_position\" \"targetname\" \"up\" \"origin\" \"232 32 288\" }\n"
                 "{ \"classname\" \"trigger_push\" \"model\" \"*1\" \"target\" \"flat\" }\n"
                 "{ \"classname\" \"target_position\" \"targetname\" \"flat\" \"origin\" \"232 32 32\" }\n"
                 "{ \"classname\" \"trigger_push\" \"model\" \"*1\" \"target\" \"gone\" }\n";
    Start(w);
    vec3f_t start, mins, maxs, velocity;
    ASSERT_EQ(AAS_JumpPadInfo(1, start, mins, maxs, velocity), 1);
    // 256 above and 200 along x: a rise of 0.8 s, 10 percent over.
    EXPECT_NEAR(velocity[0], 275, 0.01);
    EXPECT_NEAR(velocity[1], 0, 0.01);
    EXPECT_NEAR(velocity[2], 640, 0.01);
    EXPECT_FLOAT_EQ(start[2], 32.125f) << "the crouching drop from 64 above lands on the centre";
    EXPECT_EQ(AAS_JumpPadInfo(3, start, mins, maxs, velocity), 0);
    EXPECT_EQ(AAS_JumpPadInfo(5, start, mins, maxs, velocity), 0);
    EXPECT_EQ(TakePrints(), "1 trigger_push without time\n1 trigger_push without target entity gone\n");
}

TEST_F(ReachKindTest, JumpPadsThrowingStraightUpGetAirControlledLinks)
{
    TestWorld w;
    w.Box(0, 0, 0, 64, 64, 64);          // 1, the pad
    w.Box(0, 0, 64, 64, 64, 400);        // 2, the air above it
    w.Box(64, 0, 200, 128, 64, 400);     // 3, a ledge 200 up
    w.Box(128, 0, 0, 192, 64, 64);       // 4, its floor below the launch point
    w.Box(500, 0, 0, 564, 64, 64);       // 5, nowhere near, with a second trigger
    w.Area(1).contents = AREACONTENT_JUMPPAD;
    w.Area(2).noground = 1;
    models.push_back(ModelBox{{0, 0, 0}, {64, 64, 64}});
    models.push_back(ModelBox{{500, 0, 0}, {564, 64, 64}});
    entitytext = "{ \"classname\" \"trigger_push\" \"model\" \"*1\" \"target\" \"apex\" }\n"
                 "{ \"classname\" \"target_position\" \"targetname\" \"apex\" \"origin\" \"32 32 332\" }\n"
                 "{ \"classname\" \"trigger_push\" \"model\" \"*2\" \"target\" \"apex\" }\n";
    Start(w);
    AAS_FindJumpPadLinks();
    std::string prints = TakePrints();
    EXPECT_NE(prints.find("1 found a trigger_push with velocity 0.000000 0.000000 692.820"), std::string::npos)
        << prints;
    EXPECT_NE(prints.find("1 trigger_push not in any jump pad area\n"), std::string::npos) << prints;
    std::vector<AASReachLink *> links = Links(1);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->area, 3);
    EXPECT_EQ(links[0]->traveltype, TRAVEL_KIND_JUMP_PAD);
    EXPECT_EQ(links[0]->traveltime, 300);
    EXPECT_EQ(links[0]->face, 692) << "the launch's vertical speed";
    EXPECT_GT(links[0]->edge, 0) << "the steering speed";
    EXPECT_LT(links[0]->edge, 150);
    // Its end is the face's centre, not where the flight stopped.
    EXPECT_FLOAT_EQ(links[0]->end[0], 96);
    EXPECT_FLOAT_EQ(links[0]->end[2], 200);
    EXPECT_TRUE(Links(2).empty());
}


TEST_F(ReachKindTest, GrapplesPullUpToAWallAndFallOntoTheFloorBelowTheHook)
{
    for (int sky : {0, 1}) {
        TestWorld w;
        w.Box(64, 0, 0, 320, 64, 512);     // 1, a tall room
        w.Box(0, 0, 100, 64, 64, 400);     // 2, an alcove off its west side, its floor 100 up
        surfaceflags = sky ? 0x4 : 0;
        Start(w);
        EXPECT_EQ(AAS_FindGrappleLinks(1, 2), 0);
        std::vector<AASReachLink *> links = Links(1);
        if (sky) {
            EXPECT_TRUE(links.empty()) << "no hook holds in the sky";
        } else {
            ASSERT_EQ(links.size(), 1u);
            EXPECT_EQ(links[0]->area, 2);
            EXPECT_EQ(links[0]->traveltype, TRAVEL_KIND_GRAPPLE);
            EXPECT_LT(links[0]->end[0], 1) << "the hook holds on the wall";
            EXPECT_NEAR(links[0]->start[2], 0, 1) << "from the floor below the room's centre";
            float length = Vec3_Distance(links[0]->start, links[0]->end);
            EXPECT_EQ(links[0]->traveltime, (int)(500 + length * 0.25f));
            EXPECT_NE(links[0]->face, 0);
        }
        // No grapple out of the shelf down into the room.
        EXPECT_EQ(AAS_FindGrappleLinks(2, 1), 0);
        TearDown();
        SetUp();
    }
}


TEST_F(ReachKindTest, WeaponJumpsOnlyTowardMarkedAreas)
{
    for (int marked : {1, 0}) {
        TestWorld w;
        w.Box(96, 0, 0, 128, 64, 512);     // 1, a shaft
        w.Box(128, 0, 150, 160, 64, 400);  // 2, a platform 150 up beside it
        if (marked)
            w.Area(2).areaflags = AREAFLAG_WEAPONJUMP;
        Start(w);
        int made = AAS_FindWeaponJumpLink(1, 2);
        EXPECT_EQ(made, marked);
        if (marked) {
            AASReachLink *link = aasreach.areareachlinks[1];
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->area, 2);
            EXPECT_EQ(link->traveltype, TRAVEL_KIND_ROCKET_JUMP);
            EXPECT_EQ(link->traveltime, 500);
            EXPECT_FLOAT_EQ(link->end[0], 144) << "the ground face's centre";
            EXPECT_FLOAT_EQ(link->end[2], 150);
        }
        TearDown();
        SetUp();
    }
}


TEST_F(ReachKindTest, BobbingPlatformsCarryFromTheLowFloorToTheHighOne)
{
    TestWorld w;
    // The platform's top rides 24 above its box, from -56 to 104 (height 80
    // each way around its middle at -8).
    w.Box(136, 0, -56, 200, 64, 300);    // 1, the floor level with the low top
    w.Box(200, 0, -200, 264, 64, 300);   // 2, the shaft it moves in
    w.Box(264, 0, 104, 328, 64, 300);    // 3, the floor level with the high top
    w.Area(2).noground = 1;
    models.resize(6);
    models[5] = ModelBox{{200, 0, -16}, {264, 64, 0}};
    entitytext = "{ \"classname\" \"func_bobbing\" \"model\" \"*5\" \"height\" \"80\" }\n"
                 "{ \"classname\" \"func_bobbing\" }\n";
    Start(w);
    AAS_FindBobbingLinks();
    EXPECT_EQ(TakePrints(), "3 func_bobbing without model\n");
    const AASReachLink *up = nullptr;
    for (AASReachLink *l : Links(1))
        if (l->area == 3)
            up = l;
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->traveltype, TRAVEL_KIND_BOBBING);
    EXPECT_EQ(up->traveltime, 300);
    EXPECT_EQ(up->face, 5);
    // The low and high positions of the platform's middle on its axis.
    EXPECT_EQ(up->edge, (int)((unsigned)-88 << 16 | 72));
    EXPECT_LT(up->start[0], 200) << "on the low floor";
    EXPECT_GE(up->end[0], 264) << "on the high floor";
    // Only vertical movers in the one direction; the temporary links went
    // back to the heap.
    for (AASReachLink *l : Links(3))
        EXPECT_NE(l->area, 1);
    int stored = 0;
    for (int a = 1; a < aasworld.numareas; a++)
        stored += (int)Links(a).size();
    EXPECT_EQ(aasreach.numlinks, stored);
}

TEST_F(ReachKindTest, BestReachableAreaProbesOutOfAWallAndDropsToTheFloor)
{
    TestWorld w;
    w.Box(0, 0, 0, 64, 64, 96);
    Start(w);
    const vec3f_t mins = {-15, -15, -15}, maxs = {15, 15, 15};
    vec3f_t goal;
    // 10 units inside the wall at x = 64, 30 above the floor.
    vec3f_t origin = {74, 32, 30};
    EXPECT_EQ(AAS_BestReachableArea(origin, mins, maxs, goal), 1);
    EXPECT_LT(goal[0], 64);
    EXPECT_LT(goal[2], 1) << "dropped to the floor";
    aasworld.loaded = 0;
    EXPECT_EQ(AAS_BestReachableArea(origin, mins, maxs, goal), 0);
    EXPECT_EQ(TakePrints(), "3 AAS_BestReachableArea: aas not loaded\n");
    aasworld.loaded = 1;
    EXPECT_EQ(AAS_JumpPadLandingArea(origin, mins, maxs), 0);
}

TEST_F(ReachKindTest, TheWholeComputationThenRoutes)
{
    // A row: a floor, a step up of 16, a ledge 60 down, and a room across a
    // gap of 40 at the ledge's foot height.
    TestWorld w;
    w.Box(0, 0, 0, 64, 64, 96);           // 1
    w.Box(64, 0, 16, 128, 64, 112);       // 2, step up
    w.Box(128, 0, -44, 192, 64, 112);     // 3, ledge down 60
    w.Box(192, 0, -200, 232, 64, 112);    // 4, pit
    w.Box(232, 0, -44, 296, 64, 112);     // 5, across the gap
    TestWorld_BuildAndReach(w);
    auto kindInto = [](int from, int to) {
        const AASAreaSettings &s = aasworld.areasettings[from];
        for (int i = 0; i < s.reachcount; i++)
            if (aasworld.reachability[s.firstreach + i].area == to)
                return aasworld.reachability[s.firstreach + i].traveltype;
        return 0;
    };
    EXPECT_EQ(kindInto(1, 2), TRAVEL_KIND_WALK);
    EXPECT_EQ(kindInto(2, 1), TRAVEL_KIND_WALK);
    EXPECT_EQ(kindInto(2, 3), TRAVEL_KIND_LEDGE_DROP);
    EXPECT_EQ(kindInto(3, 2), 0) << "60 is too high to climb";
    EXPECT_EQ(kindInto(3, 5), TRAVEL_KIND_LEDGE_DROP);
    EXPECT_EQ(kindInto(5, 3), TRAVEL_KIND_LEDGE_DROP);
    AAS_BuildClusters();
    AAS_RoutingStartup();
    aasworld.initialized = 1;
    int walkish = TRAVELBIT_WALK | TRAVELBIT_LEDGE_DROP | TRAVELBIT_AIR;
    EXPECT_NE(AAS_GoalAreaTravelTime(1, nullptr, 5, walkish), 0);
    EXPECT_EQ(AAS_GoalAreaTravelTime(5, nullptr, 1, walkish), 0);
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 5, TRAVELBIT_WALK | TRAVELBIT_AIR), 0);
}

}  // namespace
