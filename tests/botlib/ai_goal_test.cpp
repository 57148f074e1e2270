// The goal AI without a map: the item configuration and its errors, goal
// states and their handles, the goal stack, the avoid table, touching a
// goal and the item-gone test.
#include <gtest/gtest.h>

#include <string.h>

#include "ai_rig.h"

namespace {

class GoalTest : public AiTest {
protected:
    static BotGoalRecord Goal(int number, float x = 0, float y = 0, float z = 0)
    {
        BotGoalRecord g;
        memset(&g, 0, sizeof(g));
        g.number = number;
        Vec3_Set(g.origin, x, y, z);
        Vec3_Set(g.mins, -8, -8, -8);
        Vec3_Set(g.maxs, 8, 8, 8);
        return g;
    }
};

}  // namespace

TEST_F(GoalTest, ItemConfigurationErrorsFailTheSetUp)
{
    std::string many;
    for (int i = 0; i < 257; i++)
        many += "iteminfo \"item_" + std::to_string(i) + "\" { name \"n\" }\n";
    const struct {
        std::string text, message;
    } cases[] = {
        {"iteminfo item_cell { name \"Cell\" }", "expected a string"},
        {"weaponinfo \"x\" { }", "unknown definition weaponinfo"},
        {"iteminfo \"item_cell\" { name 5 }", "expected a string"},
        {"iteminfo \"item_cell\" { shape 5 }", "unknown structure field shape"},
        {many, "more than 256 item info defined"},
    };
    for (const auto &c : cases) {
        WriteScript("botfiles/weapons.c", defaultWeapons);
        WriteScript("botfiles/items.c", c.text);
        EXPECT_EQ(lib->initialize(), 10) << c.message;
        EXPECT_EQ(botlibglobals.setup, 0);
        std::string prints = TakePrints();
        EXPECT_NE(prints.find(c.message), std::string::npos) << prints;
        EXPECT_NE(prints.find("file items.c, line "), std::string::npos) << prints;
        EXPECT_NE(prints.find("4 couldn't load item config\n"), std::string::npos) << prints;
        LibVarDeleteAll();
    }

    // 256 blocks are fine; an empty file warns.
    many.resize(many.rfind("iteminfo"));
    StartLibrary(defaultWeapons, many);
    lib->shutdown();
    LibVarDeleteAll();
    WriteScript("botfiles/items.c", "");
    ASSERT_EQ(lib->initialize(), 0);
    EXPECT_NE(TakePrints().find("2 no item info loaded\n1 loaded items.c\n"), std::string::npos);
    lib->shutdown();
    LibVarDeleteAll();
    lib->assignVar("itemconfig", "gone.c");
    EXPECT_EQ(lib->initialize(), 10);
    EXPECT_NE(TakePrints().find("3 counldn't load gone.c\n"), std::string::npos);
}

TEST_F(GoalTest, StackHoldsSevenGoals)
{
    StartLibrary();
    int gs = lib->ai.goalStateAlloc(0);
    ASSERT_GT(gs, 0);
    BotGoalRecord out;
    EXPECT_EQ(lib->ai.goalStackTop(gs, &out), 0);
    EXPECT_EQ(lib->ai.goalStackSecond(gs, &out), 0);
    for (int i = 1; i <= 7; i++) {
        BotGoalRecord g = Goal(i);
        lib->ai.goalStackPush(gs, &g);
    }
    EXPECT_EQ(TakePrints(), "");
    BotGoalRecord eighth = Goal(8);
    lib->ai.goalStackPush(gs, &eighth);
    EXPECT_EQ(TakePrints(), "3 goal heap overflow\n");
    ASSERT_EQ(lib->ai.goalStackTop(gs, &out), 1);
    EXPECT_EQ(out.number, 7);
    ASSERT_EQ(lib->ai.goalStackSecond(gs, &out), 1);
    EXPECT_EQ(out.number, 6);
    lib->ai.goalStackPop(gs);
    lib->ai.goalStackTop(gs, &out);
    EXPECT_EQ(out.number, 6);
    lib->ai.goalStackClear(gs);
    EXPECT_EQ(lib->ai.goalStackTop(gs, &out), 0);
    lib->ai.goalStackPop(gs);   // nothing below zero
    BotGoalRecord one = Goal(42);
    lib->ai.goalStackPush(gs, &one);
    EXPECT_EQ(lib->ai.goalStackTop(gs, &out), 1);
    EXPECT_EQ(lib->ai.goalStackSecond(gs, &out), 0);
    lib->ai.goalStateReset(gs);
    EXPECT_EQ(lib->ai.goalStackTop(gs, &out), 0);
    lib->ai.goalStateFree(gs);
}

TEST_F(GoalTest, TouchingUsesTheNormalBox)
{
    StartLibrary();
    BotGoalRecord g = Goal(1, 100, 0, 0);
    // x range: 100 - 8 - 15 .. 100 + 8 + 15; z range: 0 - 8 - 32 .. 0 + 8 + 24.
    const struct {
        float x, z;
        int touching;
    } cases[] = {{77, 0, 1}, {76.9f, 0, 0}, {123, 0, 1}, {123.1f, 0, 0},
                 {100, -40, 1}, {100, -40.5f, 0}, {100, 32, 1}, {100, 32.5f, 0}};
    for (const auto &c : cases) {
        float origin[3] = {c.x, 0, c.z};
        EXPECT_EQ(lib->ai.isTouchingGoal(origin, &g), c.touching) << c.x << " " << c.z;
    }
}

TEST_F(GoalTest, StateHandles)
{
    StartLibrary();
    BotGoalRecord out;
    const struct {
        int handle;
        const char *lookup, *free;
    } cases[] = {{0, "4 goal state handle 0 out of range\n", "4 goal state handle 0 out of range\n"},
                 {65, "4 goal state handle 65 out of range\n", "4 goal state handle 65 out of range\n"},
                 {9, "4 invalid goal state 9\n", "4 invalid goal state handle 9\n"}};
    for (const auto &c : cases) {
        EXPECT_EQ(lib->ai.goalStackTop(c.handle, &out), 0);
        EXPECT_EQ(TakePrints(), c.lookup);
        EXPECT_EQ(lib->ai.goalStateLoadWeights(c.handle, "x.c"), 9);
        EXPECT_EQ(TakePrints(), c.lookup);
        lib->ai.goalStateFree(c.handle);
        EXPECT_EQ(TakePrints(), c.free);
    }
    int gs = lib->ai.goalStateAlloc(3);
    EXPECT_EQ(lib->ai.goalStateLoadWeights(gs, "bots/none_i.c"), 9);
    EXPECT_NE(TakePrints().find("4 couldn't load weights\n"), std::string::npos);
    // Without weights no item is chosen.
    float origin[3] = {0, 0, 0};
    int inventory[BOTREC_INVENTORY_INTS] = {};
    EXPECT_EQ(lib->ai.pickLongTermItemGoal(gs, origin, inventory, TRAVELBIT_WALK), 0);
    // Nothing of the map without a map.
    EXPECT_EQ(lib->ai.findMapLocationGoal("anywhere", &out), 0);
    EXPECT_EQ(lib->ai.nextCampSpotGoal(-5, &out), 0);
    EXPECT_EQ(lib->ai.findLevelItemGoal(-1, "Cell", &out), -1);
    lib->ai.goalStateFree(gs);
}

TEST_F(GoalTest, AvoidTableRunsOnTheLibraryClock)
{
    StartLibrary();
    int gs = lib->ai.goalStateAlloc(1);
    aasworld.time = 10;
    lib->ai.markGoalAvoided(gs, 5, 3);
    EXPECT_FLOAT_EQ(lib->ai.avoidGoalTimeLeft(gs, 5), 3);
    EXPECT_EQ(lib->ai.avoidGoalTimeLeft(gs, 6), 0);
    aasworld.time = 12.5f;
    EXPECT_FLOAT_EQ(lib->ai.avoidGoalTimeLeft(gs, 5), 0.5f);
    aasworld.time = 13;
    EXPECT_FLOAT_EQ(lib->ai.avoidGoalTimeLeft(gs, 5), 0) << "active up to its time itself";
    aasworld.time = 13.25f;
    EXPECT_EQ(lib->ai.avoidGoalTimeLeft(gs, 5), 0) << "expired";
    // Marking again, after it expired, renews the same entry.
    lib->ai.markGoalAvoided(gs, 5, 4);
    EXPECT_FLOAT_EQ(lib->ai.avoidGoalTimeLeft(gs, 5), 4);
    lib->ai.cancelAvoidGoal(gs, 5);
    EXPECT_EQ(lib->ai.avoidGoalTimeLeft(gs, 5), 0);

    // With all 256 entries active nothing more is recorded; an expired entry
    // is taken again.
    for (int n = 100; n < 356; n++)
        lib->ai.markGoalAvoided(gs, n, n == 100 ? 1 : 20);
    EXPECT_FLOAT_EQ(lib->ai.avoidGoalTimeLeft(gs, 355), 20);
    lib->ai.markGoalAvoided(gs, 400, 20);
    EXPECT_EQ(lib->ai.avoidGoalTimeLeft(gs, 400), 0) << "the table is full";
    aasworld.time = 15;
    lib->ai.markGoalAvoided(gs, 400, 20);
    EXPECT_FLOAT_EQ(lib->ai.avoidGoalTimeLeft(gs, 400), 20) << "in the entry of number 100";
    EXPECT_EQ(lib->ai.avoidGoalTimeLeft(gs, 100), 0);
    lib->ai.clearAvoidGoals(gs);
    EXPECT_EQ(lib->ai.avoidGoalTimeLeft(gs, 400), 0);
    // A negative time asks for the level item's respawn time: no such item.
    lib->ai.markGoalAvoided(gs, 77, -1);
    EXPECT_EQ(lib->ai.avoidGoalTimeLeft(gs, 77), 0);
    EXPECT_EQ(TakePrints(), "");
    lib->ai.goalStateFree(gs);
    aasworld.time = 0;
}

TEST_F(GoalTest, ItemGoneWhenItsPlaceIsInViewButItsEntityIsStale)
{
    StartLibrary();
    aasworld.time = 10;
    aasworld.initialized = 1;
    aasworld.maxentities = 8;
    aasworld.entities = (AASEntityRecord *)BotMemAllocCleared(8 * (int)sizeof(AASEntityRecord));
    BotGoalRecord goal = Goal(1, 100, 0, 20);
    goal.flags = GFL_ITEM;
    goal.entnum = 3;
    const float eye[3] = {0, 0, 40};
    const float below[3] = {0, 0, -40};   // inside the floor: the place is not in view
    const float angles[3] = {0, 0, 0};
    const struct {
        float lastupdate;
        const float *eye;
        int entnum, flags;
        int gone, traces;
    } cases[] = {
        {9.0f, eye, 3, GFL_ITEM, 1, 1},          // in view, entity not seen for a second
        {9.6f, eye, 3, GFL_ITEM, 0, 1},          // updated 0.4 s ago: still there
        {9.0f, below, 3, GFL_ITEM, 0, 1},        // the trace does not reach it
        {9.0f, eye, 0, GFL_ITEM, 0, 1},          // no entity to tell
        {9.0f, eye, 3, GFL_ROAM, 0, 0},          // not an item: no trace at all
    };
    for (const auto &c : cases) {
        aasworld.entities[3].i.lastupdate = c.lastupdate;
        goal.entnum = c.entnum;
        goal.flags = c.flags;
        traces = 0;
        EXPECT_EQ(lib->ai.itemGoalVisibleButMissing(2, c.eye, angles, &goal), c.gone) << c.lastupdate;
        EXPECT_EQ(traces, c.traces) << c.lastupdate;
    }
    EXPECT_EQ(TakePrints(), "");
    BotMemFree(aasworld.entities);
    aasworld.entities = nullptr;
    aasworld.maxentities = 0;
    aasworld.initialized = 0;
    aasworld.time = 0;
}
