// User commands, the client message layout and packet pacing.
#include <gtest/gtest.h>

#include "fake_server.h"

TEST(PcUserCmd, MovesReachTheServerUnderTheRightKey)
{
    FakeServer s;
    s.ConnectActive();
    s.QueueCommand("print \"a command that keys the moves\"");
    netPlayerState_t ps = {};
    s.SendMessage([&](msg_t *m) {
        s.WritePendingCommands(m);
        s.WriteSnapshot(m, 2000, 0, 0, ps, nullptr, {}, nullptr, {});
    });
    s.client->input.forward = 127;
    s.client->input.right = -300;   // clamped
    s.client->input.up = 5;
    s.client->input.buttons = 1;
    s.client->input.angles[1] = 90;
    s.DropSent();
    PC_Frame(s.client, s.now + 11);
    ClientMessage m;
    ASSERT_TRUE(s.ReadClientMessage(&m));
    EXPECT_EQ(m.serverId, s.serverId);
    EXPECT_EQ(m.messageAck, s.chan.outSequence - 1);
    EXPECT_EQ(m.reliableAck, s.commandSequence);
    ASSERT_FALSE(m.moves.empty());
    const netUserCmd_t &cmd = m.moves.back();
    EXPECT_EQ(cmd.moveForward, 127);
    EXPECT_EQ(cmd.moveRight, -128);
    EXPECT_EQ(cmd.moveUp, 5);
    EXPECT_EQ(cmd.buttonBits, 1);
    EXPECT_EQ(cmd.aimAngles[1], 16384);
    EXPECT_EQ(m.moveOp, CLC_MOVE);

    // A server that lacks the command text reads other values.
    PC_Frame(s.client, s.now + 22);
    ClientMessage wrong;
    ASSERT_TRUE(s.ReadClientMessage(&wrong, ""));
    ASSERT_FALSE(wrong.moves.empty());
    EXPECT_NE(memcmp(&wrong.moves.back(), &cmd, sizeof(cmd)), 0);
}

TEST(PcUserCmd, EachPacketRepeatsThePreviousPacketsCommands)
{
    FakeServer s;
    s.ConnectActive();
    s.DropSent();
    s.client->packetDup = 1;
    std::vector<size_t> counts;
    for (int i = 1; i <= 4; i++) {
        PC_Frame(s.client, s.now + 11 * i);
        ClientMessage m;
        ASSERT_TRUE(s.ReadClientMessage(&m));
        counts.push_back(m.moves.size());
    }
    // One new command per frame (a packet every frame to a LAN server):
    // each packet carries it and the one of the packet before.
    EXPECT_EQ(counts.back(), 2u);
    s.client->packetDup = 0;
    PC_Frame(s.client, s.now + 100);
    ClientMessage m;
    ASSERT_TRUE(s.ReadClientMessage(&m));
    EXPECT_EQ(m.moves.size(), 1u);
}

TEST(PcUserCmd, NoDeltaAsksForFullSnapshots)
{
    FakeServer s;
    s.ConnectActive();
    s.DropSent();
    s.client->noDelta = 1;
    PC_Frame(s.client, s.now + 11);
    ClientMessage m;
    ASSERT_TRUE(s.ReadClientMessage(&m));
    EXPECT_EQ(m.moveOp, CLC_MOVE_NO_DELTA);
}

TEST(PcUserCmd, WithoutTheLastSnapshotTheMoveHasNoDelta)
{
    FakeServer s;
    s.ConnectActive();
    // A message without a snapshot: the last one received is not the
    // current snapshot's.
    s.SendMessage([](msg_t *) {});
    s.DropSent();
    PC_Frame(s.client, s.now + 11);
    ClientMessage m;
    ASSERT_TRUE(s.ReadClientMessage(&m));
    EXPECT_EQ(m.moveOp, CLC_MOVE_NO_DELTA);
}

TEST(PcUserCmd, AtMostThirtyTwoCommandsPerPacket)
{
    FakeServer s;
    s.ConnectActive();
    s.DropSent();
    // Frames that send nothing (a remote server, paced) pile up commands.
    netAddress_t remote = s.address;
    remote.ip[0] = 203;
    remote.ip[1] = 0;
    remote.ip[2] = 113;
    remote.ip[3] = 5;
    s.client->serverAddress = remote;
    s.client->maxPackets = 15;
    for (int i = 0; i < 40; i++)
        s.client->cmdNumber++;
    PC_SendPacket(s.client);
    ClientMessage m;
    ASSERT_TRUE(s.ReadClientMessage(&m));
    EXPECT_EQ(m.moves.size(), 32u);
}

TEST(PcUserCmd, RemoteServerPacingFollowsMaxPackets)
{
    FakeServer s;
    s.ConnectActive();
    netAddress_t remote = s.address;
    remote.ip[0] = 203;
    remote.ip[3] = 5;
    s.client->serverAddress = remote;
    s.client->maxPackets = 10;   // below the floor of 15
    s.DropSent();
    int t = s.now + 1000;
    PC_Frame(s.client, t);
    EXPECT_EQ(s.client->maxPackets, 15);
    int sent = (int)s.sent.size();
    PC_Frame(s.client, t + 60);   // 1000 / 15 = 66 ms not yet passed
    EXPECT_EQ((int)s.sent.size(), sent);
    PC_Frame(s.client, t + 66);
    EXPECT_EQ((int)s.sent.size(), sent + 1);
}

TEST(PcUserCmd, ConnectedClientWaitingForGamestateSendsOncePerSecond)
{
    FakeServer s;
    s.Connect();
    // The first packet goes at once after the connect response.
    PC_Frame(s.client, s.now);
    EXPECT_EQ(s.ReadAll(), 1);
    PC_Frame(s.client, s.now + 999);
    EXPECT_EQ(s.ReadAll(), 0);
    PC_Frame(s.client, s.now + 1000);
    ClientMessage m;
    EXPECT_EQ(s.ReadAll(&m), 1);
    EXPECT_TRUE(m.moves.empty());   // no user commands before the game state
}

TEST(PcUserCmd, LongMessagesGoOutInFragments)
{
    FakeServer s;
    s.ConnectActive();
    s.DropSent();
    std::string longText(1000, 'k');
    for (int i = 0; i < 3; i++)
        PC_QueueReliableCommand(s.client, ("say " + longText).c_str());
    PC_SendPacket(s.client);
    EXPECT_GE(s.sent.size(), 2u);
    // The server's channel puts them together; the commands read whole.
    ClientMessage m;
    bool got = false;
    while (!s.sent.empty())
        got = s.ReadClientMessage(&m) || got;
    ASSERT_TRUE(got);
    int says = 0;
    for (auto &c : m.commands)
        says += c.second == "say " + longText;
    EXPECT_EQ(says, 3);
    EXPECT_TRUE(m.sawEnd);
}
