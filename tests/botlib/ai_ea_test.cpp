// Elementary actions through the export table: the bits each slot sets, the
// speed clamp, the jump/crouch interplay across frames, what survives the
// clear, the console commands sent for a client and out-of-range clients.
#include <gtest/gtest.h>

#include <string.h>

#include "ai_rig.h"

namespace {

class ActionTest : public AiTest {
protected:
    void SetUp() override
    {
        AiTest::SetUp();
        lib->assignVar("maxclients", "4");
        StartLibrary();
    }

    BotInputRecord Fetch(int client, float thinktime = 0.05f)
    {
        BotInputRecord in;
        memset(&in, 0xcc, sizeof(in));
        lib->ea.fetchInput(client, thinktime, &in);
        return in;
    }
};

}  // namespace

TEST_F(ActionTest, EachSlotSetsItsBit)
{
    const struct {
        void (*BotLibActionExports::*slot)(int);
        int bit;
    } cases[] = {
        {&BotLibActionExports::setBit17, 0x20000}, {&BotLibActionExports::setBit16, 0x10000},
        {&BotLibActionExports::attack, 0x1},       {&BotLibActionExports::setBit1, 0x2},
        {&BotLibActionExports::setBit3, 0x8},      {&BotLibActionExports::moveUp, 0x20},
        {&BotLibActionExports::setBit8, 0x100},    {&BotLibActionExports::moveForward, 0x200},
        {&BotLibActionExports::setBit11, 0x800},   {&BotLibActionExports::setBit12, 0x1000},
        {&BotLibActionExports::setBit13, 0x2000},  {&BotLibActionExports::crouch, 0x80},
        {&BotLibActionExports::jump, 0x10},        {&BotLibActionExports::delayedJump, 0x8000},
    };
    for (const auto &c : cases) {
        // Two clears: a jump's next frame starts with the crouch bit.
        lib->ea.clearInput(1);
        lib->ea.clearInput(1);
        (lib->ea.*c.slot)(1);
        EXPECT_EQ(Fetch(1).actions, c.bit) << std::hex << c.bit;
    }
    lib->ea.clearInput(1);
    lib->ea.addFlags(1, 0x40 | 0x4);
    lib->ea.addFlags(1, 0x1);
    EXPECT_EQ(Fetch(1).actions, 0x45);
    BotActionWalk(1);
    EXPECT_EQ(Fetch(1).actions, 0x80045);
    // Another client's record is its own.
    EXPECT_EQ(Fetch(2).actions, 0);
    lib->ea.emptyHook(1);
    EXPECT_EQ(Fetch(1).actions, 0x80045);
}

TEST_F(ActionTest, MoveStoresDirectionAsGivenAndClampsSpeed)
{
    const struct {
        float speed, stored;
    } cases[] = {{500, 400}, {-1000, -400}, {250, 250}, {-400, -400}, {0, 0}};
    const float dir[3] = {3, -4, 12};
    for (const auto &c : cases) {
        lib->ea.move(0, dir, c.speed);
        BotInputRecord in = Fetch(0);
        EXPECT_EQ(in.speed, c.stored) << c.speed;
        EXPECT_EQ(in.movedir[0], 3);
        EXPECT_EQ(in.movedir[1], -4);
        EXPECT_EQ(in.movedir[2], 12);
    }
}

TEST_F(ActionTest, NoJumpInTwoConsecutiveFrames)
{
    lib->ea.jump(0);
    EXPECT_EQ(Fetch(0).actions, ACTION_JUMP);
    lib->ea.clearInput(0);
    // The frame after a jump starts with the crouch bit, and the jump bit
    // cannot be set on top of it.
    EXPECT_EQ(Fetch(0).actions, ACTION_CROUCH);
    lib->ea.jump(0);
    lib->ea.delayedJump(0);
    EXPECT_EQ(Fetch(0).actions, ACTION_CROUCH);
    lib->ea.clearInput(0);
    EXPECT_EQ(Fetch(0).actions, 0);
    lib->ea.jump(0);
    EXPECT_EQ(Fetch(0).actions, ACTION_JUMP);

    // Within one frame the order decides: crouch first prevents the jump.
    const struct {
        bool crouchFirst;
        int actions;
    } orders[] = {{true, ACTION_CROUCH}, {false, ACTION_CROUCH | ACTION_JUMP}};
    for (const auto &o : orders) {
        lib->ea.clearInput(3);
        lib->ea.clearInput(3);
        if (o.crouchFirst) {
            lib->ea.crouch(3);
            lib->ea.jump(3);
        } else {
            lib->ea.jump(3);
            lib->ea.crouch(3);
        }
        EXPECT_EQ(Fetch(3).actions, o.actions) << o.crouchFirst;
    }
    // A delayed jump follows the same rule.
    lib->ea.clearInput(2);
    lib->ea.delayedJump(2);
    EXPECT_EQ(Fetch(2).actions, ACTION_DELAYEDJUMP);
    lib->ea.clearInput(2);
    EXPECT_EQ(Fetch(2).actions, 0) << "only the jump bit marks the next frame";
}

TEST_F(ActionTest, ClearKeepsViewAndWeaponAndFetchStoresThinkTime)
{
    const float dir[3] = {1, 0, 0}, angles[3] = {10, 20, 30};
    lib->ea.move(1, dir, 300);
    lib->ea.view(1, angles);
    lib->ea.selectWeapon(1, 7);
    lib->ea.attack(1);
    BotInputRecord in = Fetch(1, 0.1f);
    EXPECT_FLOAT_EQ(in.thinktime, 0.1f);
    EXPECT_EQ(in.weapon, 7);

    lib->ea.clearInput(1);
    in = Fetch(1, 0.25f);
    EXPECT_FLOAT_EQ(in.thinktime, 0.25f);
    EXPECT_EQ(in.speed, 0);
    EXPECT_EQ(in.movedir[0], 0);
    EXPECT_EQ(in.actions, 0);
    EXPECT_EQ(in.viewangles[0], 10);
    EXPECT_EQ(in.viewangles[1], 20);
    EXPECT_EQ(in.viewangles[2], 30);
    EXPECT_EQ(in.weapon, 7);
    lib->ea.clearInput(1);
    EXPECT_EQ(Fetch(1, 0).thinktime, 0) << "the clear zeroes the think time";
}

TEST_F(ActionTest, CommandsGoToTheEngineForTheClient)
{
    lib->ea.say(2, "hello");
    lib->ea.sayTeam(1, "cover me");
    lib->ea.command(3, "kill");
    BotActionTell(0, 3, "hi there");
    BotActionUseNamed(0, "medkit");
    BotActionDropNamed(0, "flag");
    BotActionInvUse(1, "a");
    BotActionInvDrop(1, "b");
    EXPECT_EQ(TakeCommands(), "2:say hello|1:say_team cover me|3:kill|0:tell 3, hi there|0:use medkit|"
                              "0:drop flag|1:invuse a|1:invdrop b|");
}

TEST_F(ActionTest, ClientsOutOfRangeAreIgnored)
{
    const float dir[3] = {1, 2, 3};
    for (int client : {-1, 4, 1000}) {
        lib->ea.say(client, "x");
        lib->ea.attack(client);
        lib->ea.move(client, dir, 100);
        lib->ea.view(client, dir);
        lib->ea.selectWeapon(client, 2);
        lib->ea.jump(client);
        lib->ea.clearInput(client);
        BotInputRecord in;
        memset(&in, 0xcc, sizeof(in));
        lib->ea.fetchInput(client, 1, &in);
        EXPECT_EQ(in.actions, (int)0xcccccccc) << "nothing is copied for client " << client;
    }
    EXPECT_EQ(TakeCommands(), "");
    EXPECT_EQ(TakePrints(), "");
    // The last valid client works.
    lib->ea.attack(3);
    EXPECT_EQ(Fetch(3).actions, ACTION_ATTACK);
}
