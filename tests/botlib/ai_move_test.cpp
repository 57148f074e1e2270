// The movement AI without navigation data: move-state handles and their
// refresh, avoid spots, reachability avoidance bookkeeping, the angle and
// distance helpers, the brush-model classification of the map's entities
// and the outcomes of a step that cannot move.
#include <gtest/gtest.h>

#include <string.h>

#include "ai_rig.h"
#include "botlib/bl_aas.h"

namespace {

class MoveTest : public AiTest {
protected:
    void SetUp() override
    {
        AiTest::SetUp();
        StartLibrary();
    }
};

// Nothing in the way: the trace runs its full length and hits no entity.
void OpenTrace(BotWorldTrace *out, const float *, const float *, const float *, const float *end, int, int)
{
    memset(out, 0, sizeof(*out));
    out->fraction = 1;
    Vec3_Copy(end, out->endPoint);
    out->entity = AAS_ENTITY_NONE;
}

}  // namespace

TEST_F(MoveTest, HandlesAndStateRefresh)
{
    int handles[64];
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(handles[i] = lib->ai.moveStateAlloc(), i + 1);
    EXPECT_EQ(lib->ai.moveStateAlloc(), 0);
    lib->ai.moveStateFree(5);
    EXPECT_EQ(lib->ai.moveStateAlloc(), 5);
    for (int h : handles)
        if (h != 1)
            lib->ai.moveStateFree(h);
    EXPECT_EQ(TakePrints(), "");

    const struct {
        int handle;
        const char *message;
    } bad[] = {{0, "4 move state handle 0 out of range\n"},
               {65, "4 move state handle 65 out of range\n"},
               {2, "4 invalid move state 2\n"}};
    BotMoveInit init;
    memset(&init, 0, sizeof(init));
    for (const auto &b : bad) {
        lib->ai.moveStateInit(b.handle, &init);
        EXPECT_EQ(TakePrints(), b.message);
        lib->ai.moveStateFree(b.handle);
        EXPECT_EQ(TakePrints(), b.message);
        BotMoveOutcome out;
        memset(&out, 0x33, sizeof(out));
        BotGoalRecord goal;
        memset(&goal, 0, sizeof(goal));
        lib->ai.moveTowardGoal(&out, b.handle, &goal, TRAVELBIT_WALK);
        EXPECT_EQ(out.failed, 0) << "the outcome is zeroed, nothing else";
        EXPECT_EQ(TakePrints(), b.message);
        float dir[3] = {1, 0, 0};
        EXPECT_EQ(lib->ai.moveAlongDirection(b.handle, dir, 100, 0), 0);
        EXPECT_EQ(TakePrints(), b.message);
    }

    // The refresh copies the bot's situation and only the reported bits.
    BotMoveState *ms = BotMoveStateLookup(1);
    ASSERT_NE(ms, nullptr);
    ms->stateflags = MSF_BARRIERJUMP | MSF_GRAPPLEPULL | MSF_TELEPORTED;
    Vec3_Set(init.origin, 1, 2, 3);
    Vec3_Set(init.velocity, 4, 5, 6);
    Vec3_Set(init.eyeoffset, 0, 0, 26);
    init.entnum = 7;
    init.client = 6;
    init.thinktime = 0.1f;
    init.presencetype = PRESENCEKIND_CROUCH;
    Vec3_Set(init.viewangles, 10, 90, 0);
    init.moveflags = MSF_ONGROUND | MSF_WALK | MSF_SWIMMING | MSF_GRAPPLERESET;
    lib->ai.moveStateInit(1, &init);
    EXPECT_EQ(ms->stateflags, MSF_BARRIERJUMP | MSF_GRAPPLEPULL | MSF_ONGROUND | MSF_WALK);
    EXPECT_EQ(ms->origin[2], 3);
    EXPECT_EQ(ms->velocity[0], 4);
    EXPECT_EQ(ms->eyeoffset[2], 26);
    EXPECT_EQ(ms->entnum, 7);
    EXPECT_EQ(ms->client, 6);
    EXPECT_FLOAT_EQ(ms->thinktime, 0.1f);
    EXPECT_EQ(ms->presencetype, PRESENCEKIND_CROUCH);
    EXPECT_EQ(ms->viewangles[1], 90);
    lib->ai.moveStateReset(1);
    EXPECT_EQ(ms->stateflags, 0);
    EXPECT_EQ(ms->client, 0);
    lib->ai.moveStateFree(1);
}

TEST_F(MoveTest, AvoidSpotsAndReachabilityAvoidance)
{
    int h = lib->ai.moveStateAlloc();
    BotMoveState *ms = BotMoveStateLookup(h);
    float spot[3] = {0, 0, 0};
    for (int i = 0; i < 33; i++) {
        spot[0] = (float)i;
        lib->ai.avoidSpotAdd(h, spot, 10, 2);
    }
    EXPECT_EQ(ms->spotcount, 32) << "the 33rd spot is ignored";
    EXPECT_EQ(ms->spots[31].origin[0], 31);
    EXPECT_EQ(ms->spots[31].type, 2);
    lib->ai.avoidSpotAdd(h, spot, 10, 0);
    EXPECT_EQ(ms->spotcount, 0);

    ms->shun.reach = 9;
    ms->shun.until = 12;
    ms->shun.tries = 5;
    lib->ai.undoLastAvoidReach(h);
    EXPECT_EQ(ms->shun.until, 0);
    EXPECT_EQ(ms->shun.tries, 4);
    lib->ai.undoLastAvoidReach(h);   // time already 0: nothing more
    EXPECT_EQ(ms->shun.tries, 4);
    lib->ai.clearAvoidReach(h);
    EXPECT_EQ(ms->shun.reach, 0);
    EXPECT_EQ(ms->shun.tries, 0);
    EXPECT_EQ(TakePrints(), "");
    lib->ai.moveStateFree(h);
}

TEST_F(MoveTest, StepsThatCannotMove)
{
    botimport.trace = OpenTrace;
    int h = lib->ai.moveStateAlloc();
    BotMoveOutcome out;
    lib->ai.moveTowardGoal(&out, h, nullptr, TRAVELBIT_WALK);
    EXPECT_EQ(out.failed, 1);

    // On the ground but in no area (no navigation data).
    BotMoveInit init;
    memset(&init, 0, sizeof(init));
    init.presencetype = PRESENCEKIND_NORMAL;
    init.thinktime = 0.1f;
    init.moveflags = MSF_ONGROUND;
    lib->ai.moveStateInit(h, &init);
    BotGoalRecord goal;
    memset(&goal, 0, sizeof(goal));
    goal.areanum = 3;
    lib->ai.moveTowardGoal(&out, h, &goal, TRAVELBIT_WALK);
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.kind, MOK_NOAREA);
    EXPECT_EQ(out.blocked, 1);
    EXPECT_EQ(out.blocker, 0);
    TakePrints();
    lib->ai.moveStateFree(h);
}
