// The movement AI over real navigation data: a bot stepped through the
// export table on a small world (reachabilities computed by the driver,
// clusters, routing) follows its route around a corner to a goal, and is
// held on a mover it has no reachability for; the distance from a point to
// a segment the avoid spots use; the brush models classified from the map's
// entities; and the level items built from them.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "ai_rig.h"
#include "bl_world.h"
#include "botlib/bl_main.h"
#include "botlib/bl_reach.h"
#include "botlib/bl_route.h"

namespace {

// The engine's world for a point: solid outside every area's box.  Areas
// are where the bot's origin may be, so the point stands for the whole body.
void TraceInsideAreas(BotWorldTrace *out, const float *start, const float *, const float *, const float *end, int,
                      int)
{
    memset(out, 0, sizeof(*out));
    out->entity = AAS_ENTITY_NONE;
    float length = Vec3_Distance(start, end);
    int steps = (int)(length * 4) + 1;
    for (int i = 0; i <= steps; i++) {
        float f = (float)i / steps;
        vec3f_t p;
        for (int k = 0; k < 3; k++)
            p[k] = start[k] + f * (end[k] - start[k]);
        if (!AAS_PointAreaNum(p)) {
            out->fraction = i ? (float)(i - 1) / steps : 0;
            out->startSolid = out->allSolid = i == 0;
            for (int k = 0; k < 3; k++)
                out->endPoint[k] = start[k] + out->fraction * (end[k] - start[k]);
            out->planeNormal[2] = end[2] < start[2] ? 1.0f : 0.0f;
            out->contents = 1;
            return;
        }
    }
    out->fraction = 1;
    Vec3_Copy(end, out->endPoint);
}

// The same world with a mover's top at the floor under the whole of area 1:
// traces going down from there stop on entity 5.
void TraceOntoMover(BotWorldTrace *out, const float *start, const float *mins, const float *maxs, const float *end,
                    int pass, int mask)
{
    TraceInsideAreas(out, start, mins, maxs, end, pass, mask);
    if (end[2] < start[2] && start[0] < 128 && start[2] < 8) {
        memset(out, 0, sizeof(*out));
        out->fraction = 0.1f;
        Vec3_Copy(start, out->endPoint);
        out->planeNormal[2] = 1;
        out->entity = 5;
    }
}

// Every inline model: a 64-unit cube at the origin.
void CubeModel(int, const float *, float *mins, float *maxs, float *origin)
{
    for (int i = 0; i < 3; i++) {
        mins[i] = -32;
        maxs[i] = 32;
        if (origin)
            origin[i] = 0;
    }
}

// Traces against one entity (the mover) never hit.
void MissEntity(BotWorldTrace *out, const float *start, const float *, const float *, const float *end, int, int)
{
    memset(out, 0, sizeof(*out));
    out->fraction = 1;
    out->entity = AAS_ENTITY_NONE;
    Vec3_Copy(end, out->endPoint);
    (void)start;
}

class WalkTest : public AiTest {
protected:
    void SetUp() override
    {
        AiTest::SetUp();
        StartLibrary();
        botimport.trace = TraceInsideAreas;
    }

    void TearDown() override
    {
        BotMemFree(aasworld.entities);
        aasworld.entities = nullptr;
        AAS_RoutingShutdown();
        AAS_AreaLinkListsShutdown();
        AAS_ClearMapEntities();
        TestWorld_Free();
        AiTest::TearDown();
    }

    // Builds the world, computes its reachabilities and clusters and starts
    // routing, as the frames after a map load do.
    void Prepare(TestWorld &w)
    {
        TestWorld_BuildAndReach(w);
        AAS_BuildClusters();
        AAS_RoutingStartup();
        aasworld.initialized = 1;
        TakePrints();
    }

    // Bot 1 (entity and client) standing at origin, thinking every 0.1 s.
    void StandAt(int handle, const float *origin)
    {
        BotMoveInit init;
        memset(&init, 0, sizeof(init));
        Vec3_Copy(origin, init.origin);
        init.entnum = 1;
        init.client = 1;
        init.thinktime = 0.1f;
        init.presencetype = PRESENCEKIND_NORMAL;
        init.moveflags = MSF_ONGROUND;
        lib->ai.moveStateInit(handle, &init);
    }
};

// The floor of the areas a walk crosses is at height 0: origins stand a
// little above it (a point on the floor itself lies on the solid's side).
const float STAND = 0.25f;

}  // namespace

TEST_F(WalkTest, BotFollowsItsRouteAroundACornerToTheGoal)
{
    // An L: area 1 (0..128 square), area 2 east of it along its south half,
    // area 3 north of area 2's east end.  The straight line from the start
    // to the goal runs through the solid corner at (128, 128).
    TestWorld w;
    int a1 = w.Box(0, 0, 0, 128, 128, 96);
    int a2 = w.Box(128, 0, 0, 256, 64, 96);
    int a3 = w.Box(192, 64, 0, 256, 256, 96);
    Prepare(w);
    ASSERT_NE(AAS_GoalAreaTravelTime(a1, nullptr, a3, TRAVELBIT_WALK | TRAVELBIT_AIR), 0) << "no route";

    int h = lib->ai.moveStateAlloc();
    BotGoalRecord goal;
    memset(&goal, 0, sizeof(goal));
    Vec3_Set(goal.origin, 224, 224, STAND);
    Vec3_Set(goal.mins, -8, -8, -8);
    Vec3_Set(goal.maxs, 8, 8, 8);
    goal.areanum = AAS_PointAreaNum(goal.origin);
    ASSERT_EQ(goal.areanum, a3);
    goal.entnum = -1;

    vec3f_t origin = {40, 100, STAND};
    std::vector<int> areas = {AAS_PointAreaNum(origin)};
    int blockedSteps = 0, step = 0;
    std::string trail;
    for (; step < 100 && Vec3_Distance(origin, goal.origin) > 16; step++) {
        StandAt(h, origin);
        BotMoveOutcome out;
        lib->ai.moveTowardGoal(&out, h, &goal, TRAVELBIT_WALK | TRAVELBIT_AIR);
        ASSERT_EQ(out.failed, 0) << "step " << step << trail << TakePrints();
        BotInputRecord input;
        lib->ea.fetchInput(1, 0.1f, &input);
        lib->ea.clearInput(1);
        // The body moves along the input for the think time, on the floor,
        // unless a wall (no area) is in the way.
        vec3f_t dir = {input.movedir[0], input.movedir[1], 0};
        float len = Vec3_Length(dir);
        vec3f_t next;
        Vec3_Copy(origin, next);
        if (len > 0)
            for (int k = 0; k < 2; k++)
                next[k] += dir[k] / len * input.speed * 0.1f;
        trail += " (" + std::to_string((int)origin[0]) + "," + std::to_string((int)origin[1]) + ")";
        if (AAS_PointAreaNum(next))
            Vec3_Copy(next, origin);
        else
            blockedSteps++;
        int area = AAS_PointAreaNum(origin);
        if (area != areas.back())
            areas.push_back(area);
        aasworld.time += 0.1f;
    }
    EXPECT_LE(Vec3_Distance(origin, goal.origin), 16) << trail;
    EXPECT_EQ(areas, (std::vector<int>{a1, a2, a3})) << trail;
    EXPECT_EQ(blockedSteps, 0) << "walked into a wall:" << trail;
    // About 330 units of route at 40 units a step.
    EXPECT_LT(step, 20) << trail;
    lib->ai.moveStateFree(h);
}

TEST(PointSegmentDistanceTest, NearestPointOfTheSegment)
{
    const float a[3] = {0, 0, 0}, b[3] = {100, 0, 0};
    const struct {
        float p[3];
        float squared;
    } cases[] = {
        {{50, 30, 0}, 900},        // beside the middle: the perpendicular
        {{0, 0, 40}, 1600},        // above an end
        {{-30, 40, 0}, 2500},      // before the start: the start
        {{130, 0, 40}, 2500},      // past the end: the end
        {{70, 0, 0}, 0},           // on the segment
    };
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(PointSegmentDistanceSquared(c.p, a, b), c.squared) << c.p[0] << " " << c.p[1];
    // A slanted segment: the point's projection lies beyond one end in one
    // coordinate only.
    const float s[3] = {0, 0, 0}, e[3] = {100, 100, 0};
    const float past[3] = {150, 150, 0};
    EXPECT_FLOAT_EQ(PointSegmentDistanceSquared(past, s, e), 5000);
}

TEST_F(WalkTest, BrushModelsClassifiedFromTheMapEntities)
{
    entities = "{ \"classname\" \"worldspawn\" }\n"
               "{ \"classname\" \"func_plat\" \"model\" \"*1\" }\n"
               "{ \"classname\" \"func_door\" \"model\" \"*2\" }\n"
               "{ \"classname\" \"func_bobbing\" \"model\" \"*3\" }\n"
               "{ \"classname\" \"func_static\" \"model\" \"*4\" }\n"
               "{ \"classname\" \"func_rotating\" \"model\" \"*5\" }\n"
               "{ \"classname\" \"FUNC_DOOR\" \"model\" \"*6\" }\n"
               "{ \"classname\" \"func_door\" \"model\" \"*9999\" }\n"
               "{ \"classname\" \"func_door\" }\n";
    AAS_LoadMapEntities();
    TakePrints();
    BotClassifyBrushModels();
    EXPECT_EQ(BotModelKind(1), MODELKIND_PLAT);
    EXPECT_EQ(BotModelKind(2), MODELKIND_DOOR);
    EXPECT_EQ(BotModelKind(3), MODELKIND_BOBBING);
    EXPECT_EQ(BotModelKind(4), MODELKIND_STATIC);
    EXPECT_EQ(BotModelKind(5), MODELKIND_NONE) << "not a kind the movement knows";
    EXPECT_EQ(BotModelKind(6), MODELKIND_DOOR) << "class names compare without case";
    EXPECT_EQ(BotModelKind(0), MODELKIND_NONE);
    EXPECT_EQ(BotModelKind(-1), MODELKIND_NONE);
    EXPECT_EQ(BotModelKind(MAX_BRUSHMODELS), MODELKIND_NONE);
    EXPECT_EQ(TakePrints(), "1 entity func_door model number out of range\n");
}

TEST_F(WalkTest, StandingOnAMoverWithoutReachabilities)
{
    entities = "{ \"classname\" \"worldspawn\" }\n"
               "{ \"classname\" \"func_plat\" \"model\" \"*1\" }\n"
               "{ \"classname\" \"func_bobbing\" \"model\" \"*2\" }\n"
               "{ \"classname\" \"func_door\" \"model\" \"*3\" }\n";
    // The movers' links are looked for with the rest (none fits this world).
    botimport.modelbounds = CubeModel;
    botimport.traceentity = MissEntity;
    TestWorld w;
    w.Box(0, 0, 0, 128, 128, 96);
    w.Box(128, 0, 0, 256, 128, 96);
    Prepare(w);
    BotClassifyBrushModels();
    aasworld.maxentities = 8;
    aasworld.entities = (AASEntityRecord *)BotMemAllocCleared(8 * (int)sizeof(AASEntityRecord));
    botimport.trace = TraceOntoMover;
    botlibglobals.developer = 1;

    int h = lib->ai.moveStateAlloc();
    BotGoalRecord goal;
    memset(&goal, 0, sizeof(goal));
    Vec3_Set(goal.origin, 200, 64, STAND);
    goal.areanum = 2;
    const struct {
        int model;
        int blocked, flags;
        const char *print;
    } cases[] = {
        {1, 1, MOF_ONENTITY, "1 client 1: on func_plat without reachability\n"},
        {2, 1, MOF_ONENTITY, "1 client 1: on func_bobbing without reachability\n"},
        {7, 1, MOF_ONENTITY, ""},   // a model the movement has no kind for
        {3, 0, 0, ""},              // a door is stood on like the floor: the areas carry on
    };
    for (const auto &c : cases) {
        BotEntityUpdate update;
        memset(&update, 0, sizeof(update));
        update.solidkind = AAS_SOLID_BSP;
        update.modelindex = c.model;
        ASSERT_EQ(lib->updateEntity(5, &update), 0);
        const float start[3] = {64, 64, STAND};
        StandAt(h, start);
        BotMoveOutcome out;
        lib->ai.moveTowardGoal(&out, h, &goal, TRAVELBIT_WALK | TRAVELBIT_AIR);
        EXPECT_EQ(out.blocked, c.blocked) << c.model;
        EXPECT_EQ(out.flags & MOF_ONENTITY, c.flags) << c.model;
        if (c.blocked)
            EXPECT_EQ(out.blocker, 5) << c.model;
        else
            EXPECT_NE(out.traveltype, 0) << "on its way by the area's reachability";
        EXPECT_EQ(TakePrints(), c.print) << c.model;
    }
    lib->ai.moveStateFree(h);
    botlibglobals.developer = 0;
}

TEST_F(WalkTest, LevelItemsFromTheMapEntities)
{
    // Two rooms side by side; the library runs game type 0 (the default).
    TestWorld w;
    w.Box(0, 0, 0, 256, 128, 96);
    w.Box(256, 0, 0, 512, 128, 96);
    entities = "{ \"classname\" \"worldspawn\" }\n"
               "{ \"classname\" \"item_cell\" \"origin\" \"64 64 40\" }\n"
               "{ \"classname\" \"item_cell\" \"origin\" \"200 64 40\" \"notfree\" \"1\" }\n"
               "{ \"classname\" \"item_plate\" \"origin\" \"300 64 40\" \"notbot\" \"1\" }\n"
               "{ \"classname\" \"item_plate\" \"origin\" \"320 64 40\" \"notsingle\" \"1\" }\n"
               "{ \"classname\" \"item_unheard\" \"origin\" \"100 64 40\" }\n"
               "{ \"classname\" \"item_cell\" }\n";
    Prepare(w);
    lib->ai.setupLevelItems();
    EXPECT_EQ(TakePrints(), "3 item item_cell without origin\n1 found 4 level items\n");

    // Found by the item info's name, without regard to case; the items the
    // game type leaves out and those not for bots are passed over.
    BotGoalRecord goal;
    EXPECT_EQ(lib->ai.findLevelItemGoal(-1, "cell", &goal), 1);
    EXPECT_EQ(goal.number, 1);
    EXPECT_EQ(goal.flags, GFL_ITEM);
    EXPECT_EQ(goal.areanum, 1);
    EXPECT_EQ(goal.mins[0], -15);
    EXPECT_EQ(goal.maxs[2], 15);
    // Dropped onto the floor: the origin stands just above the area's bottom.
    EXPECT_EQ(goal.origin[0], 64);
    EXPECT_GE(goal.origin[2], 0);
    EXPECT_LT(goal.origin[2], 1);
    EXPECT_EQ(lib->ai.findLevelItemGoal(1, "Cell", &goal), -1) << "item 2 is not for free play";
    EXPECT_EQ(lib->ai.findLevelItemGoal(-1, "PLATE", &goal), 4) << "item 3 is not for bots";
    EXPECT_EQ(goal.areanum, 2);
    EXPECT_EQ(lib->ai.findLevelItemGoal(4, "Plate", &goal), -1);
    EXPECT_EQ(lib->ai.findLevelItemGoal(9, "Plate", &goal), -1) << "no item 9 to start behind";
    EXPECT_EQ(lib->ai.findLevelItemGoal(-1, "Unheard", &goal), -1);
    char name[8];
    BotLevelItemName(4, name, sizeof(name));
    EXPECT_STREQ(name, "Plate");
    EXPECT_EQ(TakePrints(), "");
}
