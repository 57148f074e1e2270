// Routing: travel times and first reachabilities on small hand-checked
// worlds, across clusters through portal caches, disabled areas, the cache
// memory rule, following a route with its stop events, alternative route
// goals, and the route cache file written, read back and refused.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include "bl_rig.h"
#include "bl_world.h"
#include "botlib/bl_reach.h"
#include "botlib/bl_route.h"

namespace {

class RouteTest : public BotLibTest {
protected:
    void TearDown() override
    {
        AAS_RoutingShutdown();
        AAS_MidrangeShutdown();
        TestWorld_Free();
        BotLibTest::TearDown();
    }

    // Walk links both ways between neighbours, from centre to centre.
    static void WalkBothWays(TestWorld &w, int a, int b, int time)
    {
        w.Reach(a, b, TRAVEL_KIND_WALK, time);
        w.Reach(b, a, TRAVEL_KIND_WALK, time);
    }

    // Areas 1..count in a row along x, 64 units each, walk links of the
    // given time between neighbours.
    static void Corridor(TestWorld &w, int count, int time)
    {
        for (int i = 0; i < count; i++)
            w.Box(64.0f * i, 0, 0, 64.0f * (i + 1), 64, 64);
        for (int i = 1; i < count; i++)
            WalkBothWays(w, i, i + 1, time);
    }

    static void Ready()
    {
        AAS_RoutingStartup();
        aasworld.initialized = 1;
    }

    static int CacheCount()
    {
        int count = 0;
        for (AASRoutingCache *c = aasworld.oldestcache; c; c = c->usenext)
            count++;
        return count;
    }
};

const int WALK = TRAVELBIT_WALK | TRAVELBIT_AIR;

TEST_F(RouteTest, TravelTimesInsideOneCluster)
{
    TestWorld w;
    Corridor(w, 3, 50);
    w.SingleCluster();
    w.Build();
    Ready();

    int time, reach;
    // The start equals the goal.
    ASSERT_EQ(AAS_AreaTravelTimeToGoalArea(2, nullptr, 2, WALK, &time, &reach), 1);
    EXPECT_EQ(time, 1);
    EXPECT_EQ(reach, 0);
    // One walk of 50 plus the start time 1.
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 2, WALK), 51);
    // Two walks, the start time and the in-area time through area 2
    // (centre to centre: the least, 1).
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 3, WALK), 102);
    int first = AAS_GoalAreaReachability(1, nullptr, 3, WALK);
    EXPECT_EQ(aasworld.reachability[first].area, 2);
    EXPECT_EQ(first, aasworld.areasettings[1].firstreach);
    // With an origin, the in-area time to the reachability's start is added:
    // 40 units at 0.33 a unit is 13.
    vec3f_t origin = {32 - 40, 32, 32};
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, origin, 3, WALK), 102 + 13);
    // Without the walk flag there is no route; without the air flag area 2
    // may not be entered.
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 3, TRAVELBIT_AIR), 0);
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 3, TRAVELBIT_WALK), 0);
    // Numbers out of range and an uninitialized world answer 0.
    EXPECT_EQ(AAS_GoalAreaTravelTime(0, nullptr, 3, WALK), 0);
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 4, WALK), 0);
    aasworld.initialized = 0;
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 3, WALK), 0);
}

TEST_F(RouteTest, InAreaTimesByPresenceAndLiquid)
{
    TestWorld w;
    w.Box(0, 0, 0, 64, 64, 64);
    w.Box(64, 0, 0, 128, 64, 64);
    w.Box(128, 0, 0, 192, 64, 64);
    w.Area(2).presencetype = PRESENCEKIND_CROUCH;
    w.Area(3).contents = AREACONTENT_WATER;
    w.Build();
    vec3f_t a = {0, 0, 0}, b = {100, 0, 0};
    EXPECT_EQ(AAS_InAreaTravelTime(1, a, b), 33);
    EXPECT_EQ(AAS_InAreaTravelTime(2, a, b), 130);
    EXPECT_EQ(AAS_InAreaTravelTime(3, a, b), 100);
    EXPECT_EQ(AAS_InAreaTravelTime(1, a, a), 1);
    EXPECT_EQ(AAS_TravelTypeFlag(TRAVEL_KIND_WALK | TRAVELTYPE_NOTTEAM2), TRAVELBIT_WALK);
    EXPECT_EQ(AAS_TravelTypeFlag(TRAVEL_KIND_BOBBING), TRAVELBIT_BOBBING);
    EXPECT_EQ(AAS_TravelTypeFlag(0), TRAVELBIT_INVALID);
    EXPECT_EQ(AAS_TravelTypeFlag(20), TRAVELBIT_INVALID);
    EXPECT_EQ(AAS_TravelTypeFlag(32), TRAVELBIT_INVALID);
    Ready();
    EXPECT_EQ(AAS_AreaTravelFlags(1), TRAVELBIT_AIR);
    EXPECT_EQ(AAS_AreaTravelFlags(3), TRAVELBIT_WATER);
}

TEST_F(RouteTest, RestrictedAreasNeedTheirFlagUnlessAnEndIsRestricted)
{
    TestWorld w;
    Corridor(w, 3, 10);
    w.Area(2).contents = AREACONTENT_RESTRICTED;
    w.Area(3).contents = AREACONTENT_GATE_A;
    w.SingleCluster();
    w.Build();
    Ready();
    // Passing through the restricted area 2 needs its flag...
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 3, WALK | TRAVELBIT_GATE_A), 0);
    EXPECT_NE(AAS_GoalAreaTravelTime(1, nullptr, 3, WALK | TRAVELBIT_GATE_A | TRAVELBIT_RESTRICTED), 0);
    // ...which the router adds when the start or the goal is restricted.
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 2, WALK), 11);
    // A gate needs its own flag.
    EXPECT_EQ(AAS_GoalAreaTravelTime(2, nullptr, 3, WALK), 0);
    EXPECT_EQ(AAS_GoalAreaTravelTime(2, nullptr, 3, WALK | TRAVELBIT_GATE_A), 11);
}

TEST_F(RouteTest, DisabledAreasAreNeverEnteredAndCachesFollowTheSwitch)
{
    TestWorld w;
    Corridor(w, 3, 50);
    w.SingleCluster();
    w.Build();
    Ready();
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 3, WALK), 102);
    EXPECT_EQ(CacheCount(), 1);
    // A query only.
    EXPECT_EQ(AAS_EnableRoutingArea(2, -1), 1);
    EXPECT_EQ(CacheCount(), 1);
    // Disabling drops the cluster's caches; the route is gone.
    EXPECT_EQ(AAS_EnableRoutingArea(2, 0), 1);
    EXPECT_EQ(CacheCount(), 0);
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 3, WALK), 0);
    EXPECT_EQ(aasworld.areasettings[2].areaflags & AREAFLAG_DISABLED, AREAFLAG_DISABLED);
    // Disabling it again changes nothing and keeps the caches (the area
    // cache and the portal cache the failed query made).
    EXPECT_EQ(CacheCount(), 2);
    EXPECT_EQ(AAS_EnableRoutingArea(2, 0), 0);
    EXPECT_EQ(CacheCount(), 2);
    // Re-enabling rebuilds on the next query.
    EXPECT_EQ(AAS_EnableRoutingArea(2, 1), 0);
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 3, WALK), 102);
    // Bad numbers: 0, printed only with the developer flag.
    EXPECT_EQ(AAS_EnableRoutingArea(0, 1), 0);
    EXPECT_EQ(AAS_EnableRoutingArea(4, 1), 0);
    EXPECT_EQ(TakePrints(), "");
    botlibglobals.developer = 1;
    EXPECT_EQ(AAS_EnableRoutingArea(4, 1), 0);
    EXPECT_EQ(TakePrints(), "3 AAS_EnableRoutingArea: areanum 4 out of range\n");
}

// Five areas in a row; the clustering makes areas 2 and 4 portals, so the
// areas 1, 3 and 5 are three clusters.
class PortalRouteTest : public RouteTest {
protected:
    void SetUp() override
    {
        RouteTest::SetUp();
        TestWorld w;
        Corridor(w, 5, 100);
        w.Build();
        AAS_BuildClusters();
        TakePrints();
        Ready();
    }
};

TEST_F(PortalRouteTest, TimesAcrossClustersAddPortalWorstTimes)
{
    ASSERT_EQ(aasworld.numportals, 3);
    ASSERT_EQ(aasworld.numclusters, 4);
    // Worked by hand: the portal cache of area 5 holds 102 at portal 4
    // (walk 100, start 1, the goal-side entry 1) and 305 at portal 2
    // (portal 4's 102 + its worst in-area time 1 + two walks and an
    // in-area time through area 3); from area 1: the portal's worst time 1,
    // the area cache toward portal 2 (101) and 305.
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 5, WALK), 407);
    int reach = AAS_GoalAreaReachability(1, nullptr, 5, WALK);
    EXPECT_EQ(aasworld.reachability[reach].area, 2);
    // From a portal area the portal cache answers; its reachability is the
    // one that starts the route toward the goal (area 2's first
    // reachability leads back to area 1, away from area 5).
    EXPECT_EQ(AAS_GoalAreaTravelTime(4, nullptr, 1, WALK), 305);
    reach = AAS_GoalAreaReachability(4, nullptr, 1, WALK);
    EXPECT_EQ(aasworld.reachability[reach].area, 3);
    reach = AAS_GoalAreaReachability(2, nullptr, 5, WALK);
    EXPECT_EQ(aasworld.reachability[reach].area, 3);
    EXPECT_NE(reach, aasworld.areasettings[2].firstreach);
    // A portal goal inside the start's cluster is reached inside it.
    EXPECT_EQ(AAS_GoalAreaTravelTime(3, nullptr, 4, WALK), 101);
    EXPECT_EQ(AAS_GoalAreaTravelTime(5, nullptr, 4, WALK), 101);
    EXPECT_EQ(aasworld.numportalcacheupdates, 2);
}

TEST_F(PortalRouteTest, LowMemoryEvictsOldestCachesButKeepsThoseTowardPortals)
{
    EXPECT_NE(AAS_GoalAreaTravelTime(1, nullptr, 5, WALK), 0);
    int before = CacheCount();
    ASSERT_GT(before, 3);
    botimport.memavailable = [] { return 1000; };
    AAS_ApplyCacheMemoryRule();
    int kept = 0;
    for (AASRoutingCache *c = aasworld.oldestcache; c; c = c->usenext) {
        EXPECT_EQ(c->kind, AREA_CACHE);
        EXPECT_LT(aasworld.areasettings[c->area].cluster, 0) << "cache toward area " << c->area;
        kept++;
    }
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, before);
    int bytes = 0;
    for (AASRoutingCache *c = aasworld.oldestcache; c; c = c->usenext)
        bytes += c->size;
    EXPECT_EQ(aasworld.routingcachesize, bytes);
    // Queries still answer, rebuilding what was evicted.
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 5, WALK), 407);
}

TEST_F(PortalRouteTest, FollowRouteStepsAndStopEvents)
{
    vec3f_t origin = {32, 32, 32};
    AASRoutePrediction route;
    // The whole way: four steps of in-area 1 and walk 100.
    ASSERT_EQ(AAS_FollowRoute(&route, 1, origin, 5, WALK, 0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(route.stoparea, 5);
    EXPECT_EQ(route.reason, 0);
    EXPECT_EQ(route.time, 404);
    EXPECT_EQ(route.stoptravelflags, TRAVELBIT_WALK);
    EXPECT_FLOAT_EQ(route.stoppoint[0], 288);
    // A time limit of 1 stops after the first step, short of the goal.
    ASSERT_EQ(AAS_FollowRoute(&route, 1, origin, 5, WALK, 0, 1, 0, 0, 0, 0), 0);
    EXPECT_EQ(route.stoparea, 2);
    EXPECT_EQ(route.time, 101);
    ASSERT_EQ(AAS_FollowRoute(&route, 1, origin, 2, WALK, 0, 1, 0, 0, 0, 0), 1);
    // At most two areas.
    EXPECT_EQ(AAS_FollowRoute(&route, 1, origin, 5, WALK, 2, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(route.stoparea, 3);
    // Stop at an area: at the start of the move into it, no time added.
    ASSERT_EQ(AAS_FollowRoute(&route, 1, origin, 5, WALK, 0, 0, ROUTESTOP_AREA, 0, 0, 3), 1);
    EXPECT_EQ(route.reason, ROUTESTOP_AREA);
    EXPECT_EQ(route.stoparea, 3);
    EXPECT_EQ(route.time, 101);
    EXPECT_FLOAT_EQ(route.stoppoint[0], 96);
    // Stop at contents: at the end of the move, its time added.
    aasworld.areasettings[4].contents |= AREACONTENT_WATER;
    ASSERT_EQ(AAS_FollowRoute(&route, 1, origin, 5, WALK, 0, 0, ROUTESTOP_CONTENTS, AREACONTENT_WATER, 0, 0), 1);
    EXPECT_EQ(route.reason, ROUTESTOP_CONTENTS);
    EXPECT_EQ(route.stoparea, 4);
    EXPECT_EQ(route.time, 303);
    // Stop at a travel kind: where the move starts.
    ASSERT_EQ(AAS_FollowRoute(&route, 1, origin, 5, WALK, 0, 0, ROUTESTOP_TRAVEL_FLAGS, 0, TRAVELBIT_WALK, 0), 1);
    EXPECT_EQ(route.reason, ROUTESTOP_TRAVEL_FLAGS);
    EXPECT_EQ(route.stoparea, 1);
    EXPECT_EQ(route.stoptravelflags, TRAVELBIT_WALK);
    EXPECT_EQ(route.time, 0);
    // No route.
    EXPECT_EQ(AAS_FollowRoute(&route, 1, origin, 5, TRAVELBIT_JUMP, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(route.reason, ROUTESTOP_NO_ROUTE);
}

TEST_F(RouteTest, ReachabilityWalksAndCopies)
{
    TestWorld w;
    Corridor(w, 3, 10);
    TestReach lift{};
    lift.from = 3;
    lift.to = 1;
    lift.traveltype = TRAVEL_KIND_ELEVATOR;
    lift.face = 7;
    w.Reach(lift);
    TestReach bob{};
    bob.from = 3;
    bob.to = 2;
    bob.traveltype = TRAVEL_KIND_BOBBING;
    bob.face = (2 << 16) | 7;
    w.Reach(bob);
    w.SingleCluster();
    w.Build();
    EXPECT_EQ(AAS_NextAreaReachability(2, 0), 0) << "not initialized";
    aasworld.initialized = 1;
    int first = aasworld.areasettings[2].firstreach;
    EXPECT_EQ(AAS_NextAreaReachability(2, 0), first);
    EXPECT_EQ(AAS_NextAreaReachability(2, first), first + 1);
    EXPECT_EQ(AAS_NextAreaReachability(2, first + 1), 0);
    EXPECT_EQ(AAS_NextAreaReachability(3, 1), 0);
    EXPECT_EQ(AAS_NextAreaReachability(9, 0), 0);
    EXPECT_EQ(TakePrints(),
              "4 AAS_NextAreaReachability: reachnum < settings->firstreachableara"
              "3 AAS_NextAreaReachability: areanum 9 out of range\n");
    int elevator = AAS_NextMoverReachability(0, 7);
    ASSERT_NE(elevator, 0);
    EXPECT_EQ(aasworld.reachability[elevator].traveltype, TRAVEL_KIND_ELEVATOR);
    int bobbing = AAS_NextMoverReachability(elevator, 7);
    EXPECT_EQ(aasworld.reachability[bobbing].traveltype, TRAVEL_KIND_BOBBING);
    EXPECT_EQ(AAS_NextMoverReachability(bobbing, 7), 0);
    EXPECT_EQ(AAS_NextMoverReachability(0, 8), 0);
    AASReachability copy;
    AAS_CopyReachability(elevator, &copy);
    EXPECT_EQ(memcmp(&copy, &aasworld.reachability[elevator], sizeof(copy)), 0);
    AAS_CopyReachability(aasworld.reachabilitysize, &copy);
    EXPECT_EQ(copy.area, 0);
    EXPECT_EQ(copy.traveltype, 0);
}

TEST_F(RouteTest, MoreThan128ReachabilitiesIntoTheReversedListAreCut)
{
    TestWorld w;
    w.Box(0, 0, 0, 64, 64, 64);
    w.Box(64, 0, 0, 128, 64, 64);
    w.Box(128, 0, 0, 192, 64, 64);
    for (int i = 0; i < 128; i++)
        w.Reach(1, 2, TRAVEL_KIND_WALK, 10);
    for (int i = 0; i < 129; i++)
        w.Reach(3, 2, TRAVEL_KIND_WALK, 10);
    w.SingleCluster();
    w.Build();
    Ready();
    EXPECT_EQ(TakePrints(), "2 area 3 has more than 128 reachabilities\n");
    EXPECT_EQ(aasworld.reversedreachability[2].linkcount, 256);
    // Newest first: area 3's links head the list.
    EXPECT_EQ(aasworld.reversedreachability[2].firstlink->fromarea, 3);
}

TEST_F(RouteTest, MidrangeGoalsGroupCandidatesIntoRegions)
{
    // A diamond: 1 to 4 over 2 (north) or 3 (south); 2 and 3 do not touch.
    TestWorld w;
    w.Box(0, 0, 0, 64, 192, 64);
    w.Box(64, 128, 0, 128, 192, 64);
    w.Box(64, 0, 0, 128, 64, 64);
    w.Box(128, 0, 0, 192, 192, 64);
    WalkBothWays(w, 1, 2, 100);
    WalkBothWays(w, 1, 3, 100);
    WalkBothWays(w, 2, 4, 100);
    WalkBothWays(w, 3, 4, 100);
    w.Area(2).contents = AREACONTENT_CLUSTERPORTAL;
    w.Area(3).contents = AREACONTENT_CLUSTERPORTAL;
    w.SingleCluster();
    w.Build();
    Ready();
    AAS_MidrangeStartup();
    AASMidrangeGoal goals[4];
    vec3f_t start;
    Vec3_Copy(aasworld.areas[1].center, start);
    // Only the two portal-marked areas are admitted: two regions.
    ASSERT_EQ(AAS_MidrangeRouteGoals(start, 1, nullptr, 4, WALK, goals, 4, MIDRANGE_CLUSTER_PORTALS), 2);
    EXPECT_EQ(goals[0].areanum, 2);
    EXPECT_EQ(goals[1].areanum, 3);
    // From the start's centre (in-area time 1) and from area 2 without an
    // origin; the direct time is 203.
    EXPECT_EQ(goals[0].starttime, 102);
    EXPECT_EQ(goals[0].goaltime, 101);
    EXPECT_EQ(goals[0].extratime, 0);
    EXPECT_FLOAT_EQ(goals[0].origin[1], 160);
    EXPECT_EQ(AAS_MidrangeRouteGoals(start, 1, nullptr, 4, WALK, goals, 1, MIDRANGE_CLUSTER_PORTALS), 1);
    EXPECT_EQ(goals[0].areanum, 2);
    // Every area: 2, 3 and the goal 4 (travel time 1) are one region.
    ASSERT_EQ(AAS_MidrangeRouteGoals(start, 1, nullptr, 4, WALK, goals, 4, MIDRANGE_ALL), 1);
    EXPECT_EQ(AAS_MidrangeRouteGoals(start, 1, nullptr, 4, WALK, goals, 4, 0), 0);
    EXPECT_EQ(AAS_MidrangeRouteGoals(start, 1, nullptr, 1, WALK, goals, 4, MIDRANGE_ALL), 0);
    EXPECT_EQ(AAS_MidrangeRouteGoals(start, 0, nullptr, 4, WALK, goals, 4, MIDRANGE_ALL), 0);
    EXPECT_EQ(AAS_MidrangeRouteGoals(start, 1, nullptr, 4, TRAVELBIT_JUMP, goals, 4, MIDRANGE_ALL), 0);
}

TEST(Crc16, CheckValue)
{
    EXPECT_EQ(CRC16_Block((const unsigned char *)"123456789", 9), 0x29B1);
    unsigned short v = CRC16_Block((const unsigned char *)"1234", 4);
    EXPECT_EQ(v, CRC16_Block((const unsigned char *)"1234", 4));
    unsigned short start;
    CRC16_Start(&start);
    EXPECT_EQ(CRC16_Continue(CRC16_Continue(start, (const unsigned char *)"1234", 4),
                             (const unsigned char *)"56789", 5),
              0x29B1);
}

class RouteCacheFileTest : public PortalRouteTest {
protected:
    std::string path() const { return base + "/basej3/maps/testmap.rcd"; }

    // Every cache as (kind, cluster, area, flags, times and bytes).
    static std::vector<std::string> CacheImages()
    {
        std::vector<std::string> all;
        for (AASRoutingCache *c = aasworld.oldestcache; c; c = c->usenext) {
            std::string s((const char *)c, 4);
            s += std::string((const char *)&c->cluster, 8);
            s += std::string((const char *)&c->travelflags, 4);
            int n = (c->size - 64) / 3;
            s += std::string((const char *)c->traveltimes, 2 * n);
            s += std::string((const char *)c->reachbytes, n);
            all.push_back(s);
        }
        std::sort(all.begin(), all.end());
        return all;
    }

    void Restart()
    {
        AAS_RoutingShutdown();
        Ready();
    }
};

TEST_F(RouteCacheFileTest, WrittenAndReadBack)
{
    Test_MakeDirs(base + "/basej3/maps");
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 5, WALK), 407);
    EXPECT_EQ(AAS_GoalAreaTravelTime(5, nullptr, 1, WALK | TRAVELBIT_JUMP), 407);
    std::vector<std::string> before = CacheImages();
    int bytes = aasworld.routingcachesize;
    AAS_SaveRouteCache();
    EXPECT_EQ(TakePrints(), "1 \nroute cache written to maps/testmap.rcd\n1 written " + std::to_string(bytes) +
                                " bytes of routing cache\n");
    std::string file = Test_ReadFile(path());
    ASSERT_EQ((int)file.size(), 32 + bytes);
    EXPECT_EQ(file.substr(0, 4), "MERC");
    // No addresses leave the process: the link words are zero in the file.
    int offset = 32 + 40;
    EXPECT_EQ(file.substr(offset, 20), std::string(20, '\0'));

    Restart();
    EXPECT_EQ(CacheImages(), before);
    EXPECT_EQ(aasworld.routingcachesize, bytes);
    int updates = aasworld.numareacacheupdates + aasworld.numportalcacheupdates;
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 5, WALK), 407);
    EXPECT_EQ(aasworld.numareacacheupdates + aasworld.numportalcacheupdates, updates) << "answered from the file";
}

TEST_F(RouteCacheFileTest, ForeignStaleAndHostileFilesAreRefused)
{
    Test_MakeDirs(base + "/basej3/maps");
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 5, WALK), 407);
    AAS_SaveRouteCache();
    TakePrints();
    std::string good = Test_ReadFile(path());

    struct Case {
        const char *name;
        int offset;     // where the four bytes go, -1 to cut the file
        int value;
        const char *prints;
    };
    const Case cases[] = {
        {"ident", 0, 0x12345678, "4 maps/testmap.rcd is not a route cache dump\n"},
        {"version", 4, 3, "4 route cache dump has wrong version 3, should be 2"},
        {"area count", 8, 99, ""},
        {"cluster count", 12, 2, ""},
        {"area crc", 16, 1, ""},
        {"cluster crc", 20, 1, ""},
        {"record size", 32 + 8, 64 + 3 * 1000, ""},
        {"area record cluster", -2, 1000, ""},
        {"record goal area", 32 + 16, -3, ""},
        {"more records than the file holds", 24, 50, ""},
        {"cut short", -1, 0, ""},
    };
    for (const Case &c : cases) {
        std::string bad = good;
        int portalcaches;
        memcpy(&portalcaches, &good[24], 4);
        int arearecord = 32 + portalcaches * (64 + 3 * aasworld.numportals);
        if (c.offset == -1)
            bad.resize(bad.size() - 10);
        else if (c.offset == -2)
            memcpy(&bad[arearecord + 12], &c.value, 4);
        else
            memcpy(&bad[c.offset], &c.value, 4);
        Test_WriteFile(path(), bad);
        AAS_RoutingShutdown();
        AAS_RoutingStartup();
        EXPECT_EQ(aasworld.oldestcache, nullptr) << c.name;
        EXPECT_EQ(aasworld.routingcachesize, 0) << c.name;
        EXPECT_EQ(TakePrints(), c.prints) << c.name;
    }
    // A record's reachability byte that names no reachability of its area
    // gives no route instead of a wild index.
    Test_WriteFile(path(), good);
    Restart();
    for (AASRoutingCache *c = aasworld.oldestcache; c; c = c->usenext)
        if (c->kind == AREA_CACHE)
            memset(c->reachbytes, 200, (c->size - 64) / 3);
    EXPECT_EQ(AAS_GoalAreaTravelTime(1, nullptr, 5, WALK), 0);
}

TEST_F(RouteCacheFileTest, UnwritablePathIsReported)
{
    // "maps" is a file, so the route cache cannot be created under it.
    Test_WriteFile(base + "/basej3/maps", "x");
    AAS_SaveRouteCache();
    std::string prints = TakePrints();
    EXPECT_NE(prints.find("4 Unable to open file: maps/testmap.rcd\n"), std::string::npos) << prints;
}

}  // namespace
