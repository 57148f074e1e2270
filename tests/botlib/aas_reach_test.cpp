// The reachability store: the link heap, face and area measures, the jump
// and fall formulas, the area tests, the driver's slices, progress lines
// and the stored array.
#include <gtest/gtest.h>

#include <string.h>

#include "bl_rig.h"
#include "bl_world.h"
#include "botlib/bl_reach.h"
#include "botlib/bl_route.h"

namespace {

// The movement settings' defaults.
void DefaultMoveSettings()
{
    AASMoveSettings &s = aassettings;
    s = AASMoveSettings{};
    s.phys_friction = 6;
    s.phys_stopspeed = 100;
    s.phys_gravity = 800;
    s.phys_waterfriction = 1;
    s.phys_watergravity = 400;
    s.phys_maxvelocity = 320;
    s.phys_maxwalkvelocity = 320;
    s.phys_maxcrouchvelocity = 100;
    s.phys_maxswimvelocity = 150;
    s.phys_walkaccelerate = 10;
    s.phys_airaccelerate = 1;
    s.phys_swimaccelerate = 4;
    s.phys_maxstep = 19;
    s.phys_maxsteepness = 0.7f;
    s.phys_maxwaterjump = 18;
    s.phys_maxbarrier = 33;
    s.phys_jumpvel = 270;
    s.phys_falldelta5 = 40;
    s.phys_falldelta10 = 60;
    s.rs_waterjump = 400;
    s.rs_teleport = 50;
    s.rs_barrierjump = 100;
    s.rs_startcrouch = 300;
    s.rs_startgrapple = 500;
    s.rs_startwalkoffledge = 70;
    s.rs_startjump = 300;
    s.rs_rocketjump = 500;
    s.rs_vrekjump = 500;
    s.rs_jumppad = 250;
    s.rs_aircontrolledjumppad = 300;
    s.rs_funcbob = 300;
    s.rs_startelevator = 50;
    s.rs_falldamage5 = 300;
    s.rs_falldamage10 = 500;
    s.rs_maxfallheight = 0;
    s.rs_maxjumpfallheight = 450;
}

class ReachTest : public BotLibTest {
protected:
    void SetUp() override
    {
        BotLibTest::SetUp();
        DefaultMoveSettings();
    }
    void TearDown() override
    {
        AAS_ReachabilityShutdown();
        TestWorld_Free();
        BotLibTest::TearDown();
    }

    // Sets up the working lists for a world, as the driver's set-up does.
    static void StartLinks()
    {
        AAS_InitReachLinkHeap();
        aasreach.areareachlinks = (AASReachLink **)BotMemAllocCleared(aasworld.numareas * (int)sizeof(AASReachLink *));
    }

    static std::vector<AASReachLink *> Links(int area)
    {
        std::vector<AASReachLink *> all;
        for (AASReachLink *l = aasreach.areareachlinks[area]; l; l = l->next)
            all.push_back(l);
        return all;
    }
};

TEST_F(ReachTest, LinkHeapHandsOutEveryLinkAndMarksTheLast)
{
    AAS_InitReachLinkHeap();
    AASReachLink *first = AAS_AllocReachLink();
    ASSERT_NE(first, nullptr);
    for (int i = 1; i < AAS_MAX_REACHABILITYSIZE - 1; i++)
        ASSERT_NE(AAS_AllocReachLink(), nullptr);
    EXPECT_EQ(TakePrints(), "");
    EXPECT_NE(AAS_AllocReachLink(), nullptr) << "the 65536th";
    EXPECT_EQ(TakePrints(), "4 AAS_MAX_REACHABILITYSIZE");
    EXPECT_EQ(AAS_AllocReachLink(), nullptr);
    EXPECT_EQ(aasreach.numlinks, AAS_MAX_REACHABILITYSIZE);
    // A freed link comes back cleared and is the next one handed out.
    first->area = 5;
    first->traveltime = 9;
    AAS_FreeReachLink(first);
    EXPECT_EQ(aasreach.numlinks, AAS_MAX_REACHABILITYSIZE - 1);
    AASReachLink *again = AAS_AllocReachLink();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->area, 0);
    EXPECT_EQ(again->traveltime, 0);
    AAS_FreeReachLinkHeap();
    EXPECT_EQ(aasreach.numlinks, 0);
}

TEST_F(ReachTest, FaceAndAreaMeasures)
{
    TestWorld w;
    w.Box(0, 0, 0, 10, 10, 10);
    w.Box(100, 0, 0, 130, 20, 5);
    w.Build();
    EXPECT_FLOAT_EQ(AAS_AreaVolume(1), 1000);
    EXPECT_FLOAT_EQ(AAS_AreaVolume(2), 3000);
    EXPECT_FLOAT_EQ(AAS_AreaFloorSize(1), 100);
    EXPECT_FLOAT_EQ(AAS_AreaFloorSize(2), 600);
    for (int i = 0; i < aasworld.areas[1].facecount; i++) {
        int facenum = abs(aasworld.faceindex[aasworld.areas[1].firstfaceindex + i]);
        EXPECT_FLOAT_EQ(AAS_FaceArea(&aasworld.faces[facenum]), 100);
        vec3f_t center;
        AAS_FaceCenter(facenum, center);
        // Every face of the cube is centred on one of its sides.
        int middle = 0, side = 0;
        for (int k = 0; k < 3; k++) {
            middle += center[k] == 5;
            side += center[k] == 0 || center[k] == 10;
        }
        EXPECT_EQ(middle, 2);
        EXPECT_EQ(side, 1);
    }
    // A triangle of base and height 10, tilted, and a face of two edges.
    AASVertex *saved = aasworld.vertexes;
    AASEdge *savededges = aasworld.edges;
    int *savedindex = aasworld.edgeindex;
    AASVertex tri[4] = {{0, 0, 0}, {3, 4, 5}, {3 + 10, 4, 5}, {3, 4 + 8, 5 + 6}};
    AASEdge edges[4] = {{{0, 0}}, {{1, 2}}, {{2, 3}}, {{3, 1}}};
    int index[3] = {1, 2, 3};
    aasworld.vertexes = tri;
    aasworld.edges = edges;
    aasworld.edgeindex = index;
    AASFace face{};
    face.edgecount = 3;
    EXPECT_FLOAT_EQ(AAS_FaceArea(&face), 50);
    face.edgecount = 2;
    EXPECT_FLOAT_EQ(AAS_FaceArea(&face), 0);
    aasworld.vertexes = saved;
    aasworld.edges = savededges;
    aasworld.edgeindex = savedindex;
}

TEST_F(ReachTest, JumpAndFallFormulasWithTheDefaults)
{
    EXPECT_FLOAT_EQ(AAS_MaxJumpHeight(270), 45.5625f);
    EXPECT_NEAR(AAS_MaxJumpDistance(270), 447.4f, 0.1f);
    EXPECT_EQ(AAS_FallDamageDistance(), 187);
    EXPECT_NEAR(AAS_FallDelta(250), 40, 1e-3);
    EXPECT_NEAR(AAS_FallDelta(-375), 60, 1e-3);
    EXPECT_EQ(AAS_BarrierJumpTime(), 3);
}

TEST_F(ReachTest, AreaTestsAndTheReachabilityCount)
{
    TestWorld w;
    w.Box(0, 0, 0, 64, 64, 64);
    w.Box(64, 0, 0, 128, 64, 64);
    w.Area(2).presencetype = PRESENCEKIND_CROUCH;
    w.Area(2).contents = AREACONTENT_LAVA | AREACONTENT_SLIME | AREACONTENT_JUMPPAD | AREACONTENT_TELEPORTER |
                         AREACONTENT_CLUSTERPORTAL | AREACONTENT_RESTRICTED;
    w.Area(2).laddersides = 1 << 3;
    w.Reach(1, 2, TRAVEL_KIND_WALK, 1);
    w.Reach(1, 2, TRAVEL_KIND_JUMP, 1);
    w.Build();
    EXPECT_EQ(AAS_AreaCrouchOnly(1), 0);
    EXPECT_EQ(AAS_AreaCrouchOnly(2), 1);
    EXPECT_EQ(AAS_AreaInLiquid(1), 0);
    EXPECT_EQ(AAS_AreaInLiquid(2), 1);
    EXPECT_EQ(AAS_AreaInLiquidCopy(2), 1);
    EXPECT_NE(AAS_AreaOnGround(1), 0);
    EXPECT_EQ(AAS_AreaHasLadder(1), 0);
    EXPECT_NE(AAS_AreaHasLadder(2), 0);
    EXPECT_NE(AAS_AreaLava(2), 0);
    EXPECT_NE(AAS_AreaSlime(2), 0);
    EXPECT_NE(AAS_IsJumpPadArea(2), 0);
    EXPECT_NE(AAS_IsTeleporterArea(2), 0);
    EXPECT_NE(AAS_IsClusterPortalArea(2), 0);
    EXPECT_NE(AAS_AreaRestricted(2), 0);
    EXPECT_EQ(AAS_IsJumpPadArea(1) | AAS_AreaLava(1) | AAS_AreaRestricted(1), 0);
    EXPECT_EQ(AAS_AreaReachability(1), 2);
    EXPECT_EQ(AAS_AreaReachability(2), 0);
    EXPECT_EQ(TakePrints(), "");
    EXPECT_EQ(AAS_AreaReachability(3), 0);
    EXPECT_EQ(AAS_AreaReachability(-1), 0);
    EXPECT_EQ(TakePrints(), "4 AAS_AreaReachability: areanum 3 out of range"
                            "4 AAS_AreaReachability: areanum -1 out of range");
}

TEST_F(ReachTest, EqualFloorsJoinedByAWalkOverTheirSharedEdge)
{
    TestWorld w;
    w.Box(0, 0, 0, 64, 64, 64);
    w.Box(64, 0, 0, 128, 64, 64);
    w.Box(128, 0, 0, 192, 64, 32);     // crouch only
    w.Box(64, 64, 70, 128, 128, 128);  // its floor above area 2's top
    w.Area(3).presencetype = PRESENCEKIND_CROUCH;
    w.Build();
    StartLinks();
    ASSERT_EQ(AAS_FindEqualFloorLink(1, 2), 1);
    AASReachLink *link = aasreach.areareachlinks[1];
    EXPECT_EQ(link->area, 2);
    EXPECT_EQ(link->traveltype, TRAVEL_KIND_WALK);
    EXPECT_EQ(link->traveltime, 1);
    EXPECT_EQ(link->face, 0);
    EXPECT_NE(link->edge, 0);
    // 0.1 units on area 1's side of the edge's middle, the end 5 units into
    // area 2 and 0.125 above the floor.
    EXPECT_FLOAT_EQ(link->start[0], 64.1f);
    EXPECT_FLOAT_EQ(link->start[1], 32);
    EXPECT_FLOAT_EQ(link->start[2], 0);
    EXPECT_FLOAT_EQ(link->end[0], 69);
    EXPECT_FLOAT_EQ(link->end[2], 0.125f);
    // Into a crouch-only area costs the start of crouching; out of it not.
    ASSERT_EQ(AAS_FindEqualFloorLink(2, 3), 1);
    EXPECT_EQ(aasreach.areareachlinks[2]->traveltime, 301);
    ASSERT_EQ(AAS_FindEqualFloorLink(3, 2), 1);
    EXPECT_EQ(aasreach.areareachlinks[3]->traveltime, 1);
    EXPECT_FLOAT_EQ(aasreach.areareachlinks[3]->end[0], 123);
    // No shared edge, or a floor above area 1's top: no link.
    EXPECT_EQ(AAS_FindEqualFloorLink(1, 3), 0);
    EXPECT_EQ(AAS_FindEqualFloorLink(2, 4), 0);
    // Swimming needs liquid on both sides.
    EXPECT_EQ(AAS_FindSwimLink(1, 2), 0);
}

TEST_F(ReachTest, StepsUpAndBarrierJumpsByHeight)
{
    struct Case {
        float rise;
        int made;
        int kind;
        int time;
    };
    const Case cases[] = {
        {18, 1, TRAVEL_KIND_WALK, 0},
        {19, 1, TRAVEL_KIND_BARRIER_JUMP, 100},
        {32, 1, TRAVEL_KIND_BARRIER_JUMP, 100},
        {33, 0, 0, 0},
        {-10, 1, TRAVEL_KIND_WALK, 1},
    };
    for (const Case &c : cases) {
        TestWorld w;
        w.Box(0, 0, 0, 64, 64, 96);
        w.Box(64, 0, c.rise, 128, 64, c.rise + 96);
        w.Build();
        StartLinks();
        EXPECT_EQ(AAS_FindStepLinks(1, 2), c.made) << "rise " << c.rise;
        if (c.made) {
            AASReachLink *link = aasreach.areareachlinks[1];
            EXPECT_EQ(link->area, 2);
            EXPECT_EQ(link->traveltype, c.kind) << "rise " << c.rise;
            EXPECT_EQ(link->traveltime, c.time) << "rise " << c.rise;
            EXPECT_FLOAT_EQ(link->start[0], 64.1f);
            EXPECT_FLOAT_EQ(link->start[2], 0);
            EXPECT_FLOAT_EQ(link->end[0], 69);
            EXPECT_FLOAT_EQ(link->end[2], c.rise);
        }
        AAS_ReachabilityShutdown();
    }
}

TEST_F(ReachTest, StackedLadderAreasClimbBothWays)
{
    TestWorld w;
    w.Box(0, 0, 0, 64, 64, 64);
    w.Box(0, 0, 64, 64, 64, 128);
    w.Area(1).laddersides = 1 << 0;
    w.Area(2).laddersides = 1 << 0;
    w.Area(2).noground = 1;
    w.Box(200, 0, 0, 264, 64, 64);
    w.Build();
    StartLinks();
    ASSERT_EQ(AAS_FindLadderLinks(1, 2), 1);
    AASReachLink *up = aasreach.areareachlinks[1], *down = aasreach.areareachlinks[2];
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(up->area, 2);
    EXPECT_EQ(up->traveltype, TRAVEL_KIND_LADDER);
    EXPECT_EQ(up->traveltime, 10);
    EXPECT_EQ(down->area, 1);
    EXPECT_EQ(down->traveltype, TRAVEL_KIND_LADDER);
    EXPECT_EQ(down->traveltime, 10);
    // 32 below and above the shared edge's middle, 3 units into the wall.
    EXPECT_FLOAT_EQ(up->start[2], 32);
    EXPECT_FLOAT_EQ(up->end[2], 96);
    EXPECT_FLOAT_EQ(up->end[0], -3);
    EXPECT_FLOAT_EQ(down->start[2], 96);
    EXPECT_FLOAT_EQ(down->end[2], 32);
    EXPECT_NE(up->face, 0);
    EXPECT_NE(up->edge, 0);
    // Not a ladder area: nothing.
    EXPECT_EQ(AAS_FindLadderLinks(1, 3), 0);
}

TEST_F(ReachTest, StoredNewestFirstWithConsecutiveRuns)
{
    TestWorld w;
    w.Box(0, 0, 0, 64, 64, 64);
    w.Box(64, 0, 0, 128, 64, 64);
    w.Box(128, 0, 0, 192, 64, 64);
    w.Build();
    StartLinks();
    vec3f_t a = {1, 2, 3}, b = {4, 5, 6};
    AAS_NewAreaLink(1, 2, 0, 7, a, b, TRAVEL_KIND_WALK, 1.9f);
    AAS_NewAreaLink(1, 3, 0, 0, a, b, TRAVEL_KIND_JUMP | TRAVELTYPE_NOTTEAM1, 450);
    AAS_NewAreaLink(3, 2, 5, 0, b, a, TRAVEL_KIND_TELEPORT, 50);
    EXPECT_EQ(AAS_ReachLinkExists(1, 3), 1);
    EXPECT_EQ(AAS_ReachLinkExists(3, 1), 0);
    AAS_StoreReachLinks();
    ASSERT_EQ(aasworld.reachabilitysize, 4);
    EXPECT_EQ(aasworld.areasettings[1].firstreach, 1);
    EXPECT_EQ(aasworld.areasettings[1].reachcount, 2);
    EXPECT_EQ(aasworld.areasettings[2].firstreach, 3);
    EXPECT_EQ(aasworld.areasettings[2].reachcount, 0);
    EXPECT_EQ(aasworld.areasettings[3].firstreach, 3);
    EXPECT_EQ(aasworld.areasettings[3].reachcount, 1);
    const AASReachability &r1 = aasworld.reachability[1];
    EXPECT_EQ(r1.area, 3);
    EXPECT_EQ(r1.traveltype, TRAVEL_KIND_JUMP | TRAVELTYPE_NOTTEAM1);
    EXPECT_EQ(r1.traveltime, 450);
    const AASReachability &r2 = aasworld.reachability[2];
    EXPECT_EQ(r2.area, 2);
    EXPECT_EQ(r2.edge, 7);
    EXPECT_EQ(r2.traveltime, 1) << "times are truncated";
    EXPECT_FLOAT_EQ(r2.end[2], 6);
    EXPECT_EQ(aasworld.reachability[3].face, 5);
}

TEST_F(ReachTest, DriverRunsASlicePerStepWithProgress)
{
    // 500 areas far apart: no links, one area a step.
    TestWorld w;
    for (int i = 0; i < 499; i++)
        w.Box(1000.0f * i, 0, 0, 1000.0f * i + 64, 64, 64);
    w.Build();
    BotMemFree(aasworld.reachability);
    aasworld.reachability = nullptr;
    aasworld.reachabilitysize = 0;
    aasworld.needsave = 0;
    AAS_ReachabilitySetup();
    EXPECT_EQ(aasworld.needsave, 1);
    EXPECT_EQ(aasworld.reachcalcarea, 1);
    EXPECT_EQ(TakePrints(), "1 0 weapon jump areas\n");
    int steps = 0;
    while (AAS_ReachabilityStep())
        steps++;
    EXPECT_EQ(steps, 498 + 1 + 1);
    std::string prints = TakePrints();
    EXPECT_EQ(prints.find("1 calculating reachability...\n1 \r   0.4%1 \r   0.6%"), 0u) << prints.substr(0, 80);
    EXPECT_NE(prints.find("1 \r  99.8%1 \r 100.0%1 \nplease wait while storing reachability...\n"
                          "1 calculating clusters...\n"),
              std::string::npos);
    EXPECT_EQ(aasworld.reachcalcarea, 502);
    EXPECT_EQ(aasworld.reachabilitysize, 1);
    EXPECT_EQ(aasreach.heap, nullptr);
    EXPECT_EQ(aasreach.areareachlinks, nullptr);
    EXPECT_EQ(AAS_ReachabilityStep(), 0);
}

TEST_F(ReachTest, StoredReachabilitiesAreKeptUnlessForced)
{
    TestWorld w;
    w.Box(0, 0, 0, 64, 64, 64);
    w.Box(64, 0, 0, 128, 64, 64);
    w.Reach(1, 2, TRAVEL_KIND_JUMP, 77);
    w.Build();
    AAS_ReachabilitySetup();
    EXPECT_EQ(aasworld.reachcalcarea, 3 + 2);
    EXPECT_EQ(aasworld.needsave, 0);
    EXPECT_EQ(AAS_ReachabilityStep(), 0);
    EXPECT_EQ(TakePrints(), "");
    // Forced: the pair tests find the walk both ways and replace the stored one.
    LibVarAssign("forcereachability", "1");
    AAS_ReachabilitySetup();
    while (AAS_ReachabilityStep())
        ;
    ASSERT_EQ(aasworld.reachabilitysize, 3);
    EXPECT_EQ(aasworld.reachability[1].area, 2);
    EXPECT_EQ(aasworld.reachability[1].traveltype, TRAVEL_KIND_WALK);
    EXPECT_EQ(aasworld.reachability[2].area, 1);
    EXPECT_EQ(aasworld.areasettings[2].firstreach, 2);
}

}  // namespace
