// Reachability choice on small in-memory worlds: the lowest route plus
// travel time wins with ties to the first, no turning back while the goal
// is unchanged, travel flags and shunned reachabilities.
#include <gtest/gtest.h>

#include <string.h>

#include "ai_rig.h"
#include "bl_world.h"
#include "botlib/bl_reach.h"
#include "botlib/bl_route.h"

namespace {

const int WALK = TRAVELBIT_WALK | TRAVELBIT_AIR;

class ReachChoiceTest : public AiTest {
protected:
    void TearDown() override
    {
        AAS_RoutingShutdown();
        TestWorld_Free();
        AiTest::TearDown();
    }

    // Areas 1, 2, 3 in a row along x and area 4 beside 2 (y 64..128): two
    // ways from 1 to 3, through 2 (first) and through 4.
    static void TwoWays(int via2, int via4)
    {
        TestWorld w;
        w.Box(0, 0, 0, 64, 64, 64);
        w.Box(64, 0, 0, 128, 64, 64);
        w.Box(128, 0, 0, 192, 64, 64);
        w.Box(64, 64, 0, 128, 128, 64);
        w.Reach(1, 2, TRAVEL_KIND_WALK, via2);
        w.Reach(1, 4, TRAVEL_KIND_WALK, via4);
        w.Reach(2, 3, TRAVEL_KIND_WALK, 50);
        w.Reach(4, 3, TRAVEL_KIND_WALK, 50);
        // Every area needs a way out to belong to the one cluster.
        w.Reach(2, 1, TRAVEL_KIND_WALK, 50);
        w.Reach(3, 2, TRAVEL_KIND_WALK, 50);
        w.Reach(4, 1, TRAVEL_KIND_WALK, 50);
        w.SingleCluster();
        w.Build();
        AAS_RoutingStartup();
        aasworld.initialized = 1;
        
    }

    static BotGoalRecord GoalIn(int area)
    {
        BotGoalRecord g;
        memset(&g, 0, sizeof(g));
        g.areanum = area;
        Vec3_Copy(aasworld.areas[area].center, g.origin);
        return g;
    }

    static int Destination(int reachnum)
    {
        AASReachability r;
        AAS_CopyReachability(reachnum, &r);
        return r.area;
    }

    static int Choose(const BotGoalRecord &goal, const BotShunEntry *shun = nullptr, int lastgoal = 0,
                      int lastarea = 0, const BotAvoidSpot *spots = nullptr, int count = 0, int *flags = nullptr,
                      int travelflags = WALK)
    {
        const float origin[3] = {8, 32, 32};   // in area 1, behind the starts
        return BotChooseReachability(origin, 1, lastgoal, lastarea, shun, &goal, travelflags, travelflags, spots,
                                     count, flags);
    }
};

}  // namespace

TEST_F(ReachChoiceTest, LowestTimeWinsAndTiesGoToTheFirst)
{
    TwoWays(50, 50);
    BotGoalRecord goal = GoalIn(3);
    int first = Choose(goal);
    ASSERT_NE(first, 0);
    EXPECT_EQ(Destination(first), 2) << "equal times: the first of the area's reachabilities";
    TestWorld_Free();
    AAS_RoutingShutdown();
    TwoWays(50, 49);
    EXPECT_EQ(Destination(Choose(goal)), 4);
    // Without the travel kind there is no way.
    EXPECT_EQ(Choose(goal, nullptr, 0, 0, nullptr, 0, nullptr, TRAVELBIT_JUMP), 0);
    EXPECT_EQ(BotChooseReachability(aasworld.areas[1].center, 0, 0, 0, nullptr, &goal, WALK, WALK, nullptr, 0,
                                    nullptr),
              0)
        << "no area";
}

TEST_F(ReachChoiceTest, NoTurningBackAndShunning)
{
    TwoWays(50, 60);
    BotGoalRecord goal = GoalIn(3);
    // Coming from area 2 toward the same goal: the way back into 2 is out.
    EXPECT_EQ(Destination(Choose(goal, nullptr, 3, 2)), 4);
    // Another goal before: turning back is allowed.
    EXPECT_EQ(Destination(Choose(goal, nullptr, 7, 2)), 2);

    // Shunned after more than four tries while its time lasts.
    int via2 = Choose(goal);
    BotShunEntry shun = {via2, 5, 5};
    EXPECT_EQ(Destination(Choose(goal, &shun)), 4);
    shun.tries = 4;
    EXPECT_EQ(Choose(goal, &shun), via2);
    shun.tries = 5;
    shun.until = -1;
    EXPECT_EQ(Choose(goal, &shun), via2) << "the time has passed";
}

TEST_F(ReachChoiceTest, AvoidSpotsOnTheWayTurnTheChoice)
{
    TwoWays(50, 60);
    BotGoalRecord goal = GoalIn(3);
    // The reachability from 1 into 2 runs from area 1's centre (32, 32) to
    // area 2's (96, 32); the bot stands at (8, 32).
    const struct {
        float x, y, radius;
        int type;
        int destination;
        bool blocked;
    } cases[] = {
        {64, 32, 16, 1, 4, true},     // on the reachability
        {20, 32, 8, 2, 0, true},      // on the way to the start both share: no way
        {64, 100, 16, 1, 2, false},   // beside it
        {8, 32, 16, 1, 2, false},     // where the bot stands: it may walk out
        {-40, 32, 16, 1, 2, false},   // behind the bot
    };
    for (const auto &c : cases) {
        BotAvoidSpot spot;
        memset(&spot, 0, sizeof(spot));
        Vec3_Set(spot.origin, c.x, c.y, 32);
        spot.radius = c.radius;
        spot.type = c.type;
        int flags = 0;
        int reach = Choose(goal, nullptr, 0, 0, &spot, 1, &flags);
        EXPECT_EQ(reach ? Destination(reach) : 0, c.destination) << c.x << " " << c.y;
        EXPECT_EQ((flags & MOF_AVOIDSPOTBLOCK) != 0, c.blocked) << c.x << " " << c.y;
    }
    // Each way blocked by a spot of its own: no choice either.
    BotAvoidSpot spots[2];
    memset(spots, 0, sizeof(spots));
    Vec3_Set(spots[0].origin, 64, 32, 32);
    Vec3_Set(spots[1].origin, 48, 64, 32);
    spots[0].radius = spots[1].radius = 16;
    spots[0].type = spots[1].type = 1;
    int flags = 0;
    EXPECT_EQ(Choose(goal, nullptr, 0, 0, spots, 2, &flags), 0);
    EXPECT_NE(flags & MOF_AVOIDSPOTBLOCK, 0);
}
