// Server message parsing: game states, server commands, snapshots against
// the client's frame history.
#include <gtest/gtest.h>

#include "fake_server.h"

static netEntityState_t Ent(int number, float x, int model = 1)
{
    netEntityState_t e = {};
    e.number = number;
    e.eType = 1;
    e.origin[0] = x;
    e.pos.trBase[0] = x;
    e.modelindex = model;
    return e;
}

static std::vector<int> SnapNumbers(const pcClient_t *c)
{
    std::vector<int> out;
    for (int i = 0; i < c->snap.entityCount; i++)
        out.push_back(PC_SnapshotEntity(c, i)->number);
    return out;
}

static void SendGamestate(FakeServer &s, const std::vector<std::pair<int, std::string>> &strings,
                          const std::vector<netEntityState_t> &baselines = {})
{
    s.SendMessage([&](msg_t *m) { s.WriteGamestate(m, strings, baselines, 5); });
}

TEST(PcGamestate, StringsBaselinesClientNumberAndFeedAreKept)
{
    FakeServer s;
    s.Connect();
    std::vector<netEntityState_t> baselines = { Ent(7, 10), Ent(300, -4, 3) };
    SendGamestate(s, { { 0, "\\sv_hostname\\box" }, { 1, "\\sv_serverid\\4242" }, { 900, "last" } }, baselines);
    EXPECT_EQ(s.client->state, PCS_PRIMED);
    EXPECT_STREQ(PC_ConfigString(s.client, 0), "\\sv_hostname\\box");
    EXPECT_STREQ(PC_ConfigString(s.client, 900), "last");
    EXPECT_STREQ(PC_ConfigString(s.client, 2), "");
    EXPECT_EQ(s.client->serverId, 4242);
    EXPECT_EQ(s.client->clientNum, 5);
    EXPECT_EQ(s.client->checksumFeed, s.checksumFeed);
    EXPECT_EQ(s.client->entityBaselines[300].modelindex, 3);
    EXPECT_EQ(s.client->entityBaselines[7].origin[0], 10.0f);
    EXPECT_TRUE(FakeServer::Printed("cs 900 last"));
    EXPECT_TRUE(FakeServer::Printed("gamestate cmdseq=0 clientnum=5"));
    // Primed: the pure answer and three packets went out.
    ClientMessage m;
    int packets = 0;
    bool cp = false;
    while (s.ReadClientMessage(&m)) {
        packets++;
        for (auto &c : m.commands)
            cp |= c.second.rfind("cp 4242 ", 0) == 0;
    }
    EXPECT_EQ(packets, 3);
    EXPECT_TRUE(cp);
}

TEST(PcGamestate, StringSpaceLimitIsExact)
{
    // 15999 characters of strings and terminators fit after the empty one
    // at offset 0; one more does not.
    for (int extra = 0; extra <= 1; extra++) {
        FakeServer s;
        s.Connect();
        std::vector<std::pair<int, std::string>> strings;
        int left = 15999;
        for (int i = 2; left > 0; i++) {
            int length = left > 8000 ? 7999 : left - 1;
            strings.emplace_back(i, std::string(length + (left <= 8000 ? extra : 0), 'a'));
            left -= length + 1;
        }
        SendGamestate(s, strings);
        if (extra) {
            EXPECT_TRUE(FakeServer::Printed("error MAX_GAMESTATE_CHARS exceeded"));
            EXPECT_EQ(s.client->state, PCS_DISCONNECTED);
        } else {
            EXPECT_EQ(s.client->state, PCS_PRIMED);
            EXPECT_EQ(s.client->gameState.dataCount, 16000);
        }
    }
}

TEST(PcGamestate, BadRecordsEndTheConnection)
{
    struct Case {
        const char *error;
        std::function<void(msg_t *)> write;
    };
    std::vector<Case> cases = {
        { "configstring > MAX_CONFIGSTRINGS",
          [](msg_t *m) {
              MSG_WriteUInt8(m, SVC_CONFIGSTRING);
              MSG_WriteInt16(m, 1024);
              MSG_WriteBigInfoString(m, "x");
          } },
        { "CL_ParseGamestate: bad command byte", [](msg_t *m) { MSG_WriteUInt8(m, SVC_SNAPSHOT); } },
        { "Bad delta entity field count",
          [](msg_t *m) {
              MSG_WriteUInt8(m, SVC_BASELINE);
              MSG_WriteBits(m, 5, GENTITYNUM_BITS);
              MSG_WriteBits(m, 0, 1);
              MSG_WriteBits(m, 1, 1);
              MSG_WriteUInt8(m, 200);
          } },
    };
    for (const Case &c : cases) {
        FakeServer s;
        s.Connect();
        s.SendMessage([&](msg_t *m) {
            MSG_WriteUInt8(m, SVC_GAMESTATE);
            MSG_WriteInt32(m, 0);
            c.write(m);
        });
        EXPECT_TRUE(FakeServer::Printed(std::string("error ") + c.error)) << c.error;
        EXPECT_EQ(s.client->state, PCS_DISCONNECTED) << c.error;
    }
}

TEST(PcMessage, OperationsOutsideTheirPlaceAreIllegible)
{
    for (int op : { (int)SVC_BAD, (int)SVC_CONFIGSTRING, (int)SVC_BASELINE, 9, 200 }) {
        FakeServer s;
        s.ConnectActive();
        s.SendMessage([&](msg_t *m) { MSG_WriteUInt8(m, op); });
        EXPECT_TRUE(FakeServer::Printed("error CL_ParseServerMessage: Illegible server message")) << op;
        EXPECT_EQ(s.client->state, PCS_DISCONNECTED);
    }
}

TEST(PcMessage, MessageWithoutEndReadsPastTheEnd)
{
    FakeServer s;
    s.ConnectActive();
    // Raw bytes after the acknowledgement: nops, then nothing (no end op).
    std::vector<byte> packet = s.BuildPacket([](msg_t *m) { MSG_WriteUInt8(m, SVC_NOP); });
    packet.pop_back();   // the end op's byte (and whatever bits shared it)
    s.Deliver(packet);
    EXPECT_EQ(s.client->state, PCS_DISCONNECTED);
    EXPECT_TRUE(FakeServer::Printed("error "));
}

TEST(PcMessage, AcknowledgementTooFarBehindIsRaised)
{
    FakeServer s;
    s.ConnectActive();
    s.client->reliableSequence = 200;
    s.client->reliableAcknowledge = 190;
    s.clientCommandSequence = 135;   // below 200 - 64
    s.SendMessage([](msg_t *) {});
    EXPECT_EQ(s.client->reliableAcknowledge, 200);
    s.clientCommandSequence = 136;
    s.SendMessage([](msg_t *) {});
    EXPECT_EQ(s.client->reliableAcknowledge, 136);
}

TEST(PcServerCommands, OldAndRepeatedCommandsAreIgnored)
{
    FakeServer s;
    s.ConnectActive();
    s.QueueCommand("print \"a\"");
    s.QueueCommand("print \"b\"");
    s.SendMessage([&](msg_t *m) { s.WritePendingCommands(m); });
    // Unacknowledged: the same two again, then a third.
    s.QueueCommand("print \"c\"");
    s.SendMessage([&](msg_t *m) { s.WritePendingCommands(m); });
    EXPECT_EQ(s.client->serverCommandSequence, 3);
    EXPECT_EQ(s.client->stats.serverCommands, 3);
    int printed = 0;
    for (auto &l : FakeServer::lines)
        printed += l.rfind("scmd ", 0) == 0;
    EXPECT_EQ(printed, 3);
}

TEST(PcServerCommands, ConfigStringChangesRebuildTheStore)
{
    FakeServer s;
    s.ConnectActive();
    s.QueueCommand("cs 5 \"new text here\"");
    s.QueueCommand("cs 0 \"\\sv_hostname\\renamed\"");
    s.SendMessage([&](msg_t *m) { s.WritePendingCommands(m); });
    EXPECT_STREQ(PC_ConfigString(s.client, 5), "new text here");
    EXPECT_STREQ(PC_ConfigString(s.client, 0), "\\sv_hostname\\renamed");
    EXPECT_STREQ(Info_ValueForKey(PC_ConfigString(s.client, 1), "sv_serverid"), "777");
    // A system-info change moves the server id.
    s.QueueCommand("cs 1 \"\\sv_serverid\\778\"");
    s.SendMessage([&](msg_t *m) { s.WritePendingCommands(m); });
    EXPECT_EQ(s.client->serverId, 778);
    s.QueueCommand("cs 1024 x");
    s.SendMessage([&](msg_t *m) { s.WritePendingCommands(m); });
    EXPECT_TRUE(FakeServer::Printed("error configstring > MAX_CONFIGSTRINGS"));
}

TEST(PcServerCommands, BigConfigStringsArriveInPieces)
{
    FakeServer s;
    s.ConnectActive();
    std::string a(900, 'x'), b(900, 'y'), c(300, 'z');
    s.QueueCommand("bcs0 20 \"" + a + "\"");
    s.QueueCommand("bcs1 20 \"" + b + "\"");
    s.QueueCommand("bcs2 20 \"" + c + "\"");
    s.SendMessage([&](msg_t *m) { s.WritePendingCommands(m); });
    EXPECT_EQ(std::string(PC_ConfigString(s.client, 20)), a + b + c);
}

TEST(PcServerCommands, DisconnectCommandEndsTheGameWithItsReason)
{
    FakeServer s;
    s.ConnectActive();
    s.QueueCommand("disconnect \"kicked by admin\"");
    s.SendMessage([&](msg_t *m) { s.WritePendingCommands(m); });
    EXPECT_EQ(s.client->state, PCS_DISCONNECTED);
    EXPECT_TRUE(FakeServer::Printed("disconnected Server Disconnected - kicked by admin"));
}

TEST(PcServerCommands, MapRestartForgetsTheUserCommands)
{
    FakeServer s;
    s.ConnectActive();
    s.client->input.forward = 100;
    PC_Frame(s.client, s.now + 20);
    ASSERT_NE(s.client->cmds[s.client->cmdNumber & 63].moveForward, 0);
    s.QueueCommand("map_restart");
    s.SendMessage([&](msg_t *m) { s.WritePendingCommands(m); });
    for (auto &c : s.client->cmds)
        EXPECT_EQ(c.moveForward, 0);
}

// ---------------------------------------------------------------------------
// Snapshots

struct SnapFixture {
    FakeServer s;
    std::vector<netEntityState_t> baselines = { Ent(3, 0), Ent(4, 0), Ent(9, 0) };
    netPlayerState_t ps = {};
    // What the server sent per message sequence.
    std::vector<std::vector<netEntityState_t>> sentEnts;
    std::vector<netPlayerState_t> sentPs;

    SnapFixture()
    {
        s.Connect();
        s.SendMessage([&](msg_t *m) {
            s.WriteGamestate(m, { { 1, "\\sv_serverid\\1" } }, baselines, 0);
        });
    }
    // Sends the snapshot of the next server message; delta counts back.
    void Send(const std::vector<netEntityState_t> &ents, int delta, int areaBytes = 4)
    {
        int seq = s.chan.outSequence;
        if ((int)sentEnts.size() <= seq) {
            sentEnts.resize(seq + 1);
            sentPs.resize(seq + 1);
        }
        const std::vector<netEntityState_t> *base = nullptr;
        const netPlayerState_t *basePs = nullptr;
        if (delta) {
            base = &sentEnts[seq - delta];
            basePs = &sentPs[seq - delta];
        }
        sentEnts[seq] = ents;
        sentPs[seq] = ps;
        s.SendMessage([&](msg_t *m) {
            s.WriteSnapshot(m, 1000 + 50 * seq, delta, 0, ps, basePs, ents, base, baselines, areaBytes);
        });
    }
};

TEST(PcSnapshot, FullSnapshotDecodesAgainstBaselinesAndActivates)
{
    SnapFixture f;
    f.ps.origin[2] = 64;
    f.ps.commandTime = 5;
    f.Send({ Ent(3, 10), Ent(9, -20) }, 0);
    pcClient_t *c = f.s.client;
    EXPECT_EQ(c->state, PCS_ACTIVE);
    ASSERT_TRUE(c->snap.valid);
    EXPECT_EQ(c->snap.deltaNum, -1);
    EXPECT_EQ(SnapNumbers(c), std::vector<int>({ 3, 9 }));
    EXPECT_EQ(PC_SnapshotEntity(c, 0)->origin[0], 10.0f);
    EXPECT_EQ(PC_SnapshotEntity(c, 1)->modelindex, 1);
    EXPECT_EQ(c->snap.playerState.origin[2], 64.0f);
    EXPECT_EQ(c->snap.areaBytes, 4);
    EXPECT_EQ(c->snap.areaMask[3], 0xf3);
}

TEST(PcSnapshot, DeltaKeepsUnchangedChangesDeltasAddsAndRemoves)
{
    SnapFixture f;
    f.Send({ Ent(3, 10), Ent(4, 11), Ent(9, 12) }, 0);
    // Against that one: 3 unchanged, 4 moved, 9 removed, 100 new.
    f.Send({ Ent(3, 10), Ent(4, 99), Ent(100, 5) }, 1);
    pcClient_t *c = f.s.client;
    ASSERT_TRUE(c->snap.valid);
    EXPECT_EQ(c->snap.deltaNum, c->snap.messageNum - 1);
    EXPECT_EQ(SnapNumbers(c), std::vector<int>({ 3, 4, 100 }));
    EXPECT_EQ(PC_SnapshotEntity(c, 0)->origin[0], 10.0f);
    EXPECT_EQ(PC_SnapshotEntity(c, 1)->origin[0], 99.0f);
    EXPECT_EQ(PC_SnapshotEntity(c, 2)->origin[0], 5.0f);
    EXPECT_EQ(c->stats.deltaSnapshots, 1);
    EXPECT_EQ(c->stats.fullSnapshots, 1);
}

TEST(PcSnapshot, PlayerStateIsDeltaCodedAgainstTheBase)
{
    SnapFixture f;
    f.ps.origin[0] = 1;
    f.ps.stats[3] = 77;
    f.Send({}, 0);
    f.ps.origin[0] = 2;
    f.Send({}, 1);
    EXPECT_EQ(f.s.client->snap.playerState.origin[0], 2.0f);
    EXPECT_EQ(f.s.client->snap.playerState.stats[3], 77);
}

TEST(PcSnapshot, DeltaFromAnUnknownFrameIsReadButNotKept)
{
    SnapFixture f;
    f.Send({ Ent(3, 10) }, 0);
    int good = f.s.client->snap.messageNum;
    // The server believes a frame the client never got is the base.
    f.sentEnts.resize(f.s.chan.outSequence + 1);
    f.sentPs.resize(f.s.chan.outSequence + 1);
    f.s.chan.outSequence++;   // message lost on the way
    f.Send({ Ent(3, 50), Ent(4, 1) }, 1);
    EXPECT_TRUE(FakeServer::Printed("Delta from invalid frame"));
    EXPECT_EQ(f.s.client->snap.messageNum, good);
    EXPECT_EQ(f.s.client->stats.invalidSnapshots, 1);
    EXPECT_EQ(f.s.client->state, PCS_ACTIVE);
    // The stream stayed in step: a following full snapshot reads fine.
    f.Send({ Ent(9, 3) }, 0);
    EXPECT_EQ(SnapNumbers(f.s.client), std::vector<int>({ 9 }));
}

TEST(PcSnapshot, DeltaFromACycledOutFrameIsTooOld)
{
    SnapFixture f;
    f.Send({ Ent(3, 10) }, 0);
    int base = f.s.client->snap.messageNum;
    // 32 later messages make the ring entry of the base another frame's.
    for (int i = 0; i < 32; i++)
        f.Send({ Ent(3, (float)i) }, 0);
    f.Send({ Ent(3, 1) }, f.s.chan.outSequence - base);
    EXPECT_TRUE(FakeServer::Printed("Delta frame too old."));
}

TEST(PcSnapshot, ParseEntityWindowOf1920)
{
    for (int behind : { 1920, 1921 }) {
        SnapFixture f;
        f.Send({ Ent(3, 10) }, 0);
        pcClient_t *c = f.s.client;
        // As if that many entities had been parsed since the base.
        c->parseEntitiesNum = c->snap.firstParseEntity + behind;
        f.Send({ Ent(3, 11) }, 1);
        if (behind == 1920) {
            EXPECT_FALSE(FakeServer::Printed("Delta parseEntitiesNum too old.")) << behind;
            EXPECT_EQ(c->snap.deltaNum, c->snap.messageNum - 1);
        } else {
            EXPECT_TRUE(FakeServer::Printed("Delta parseEntitiesNum too old.")) << behind;
            EXPECT_EQ(c->stats.invalidSnapshots, 1);
        }
    }
}

TEST(PcSnapshot, JumpOfFortyMessagesInvalidatesOnlyTheRing)
{
    SnapFixture f;
    f.Send({ Ent(3, 10) }, 0);
    pcClient_t *c = f.s.client;
    for (int i = 0; i < 32; i++)
        c->snapshots[i].valid = 1;
    f.s.chan.outSequence += 39;
    f.sentEnts.resize(f.s.chan.outSequence + 1);
    f.sentPs.resize(f.s.chan.outSequence + 1);
    f.Send({ Ent(3, 10) }, 0);
    int now = c->snap.messageNum;
    for (int k = 1; k < 32; k++)
        EXPECT_FALSE(c->snapshots[(now - k) & 31].valid) << k;
    EXPECT_TRUE(c->snapshots[now & 31].valid);
}

TEST(PcSnapshot, AreaMaskSizes)
{
    {
        SnapFixture f;
        f.Send({}, 0, 0);
        EXPECT_TRUE(f.s.client->snap.valid);
        EXPECT_EQ(f.s.client->snap.areaBytes, 0);
    }
    {
        SnapFixture f;
        f.Send({}, 0, 32);
        EXPECT_EQ(f.s.client->snap.areaBytes, 32);
    }
    {
        SnapFixture f;
        f.Send({}, 0, 33);
        EXPECT_TRUE(FakeServer::Printed("error CL_ParseSnapshot: Invalid size 33 for areamask."));
        EXPECT_EQ(f.s.client->state, PCS_DISCONNECTED);
    }
}

TEST(PcSnapshot, NotActiveWhileTheServerSaysSo)
{
    SnapFixture f;
    f.s.SendMessage([&](msg_t *m) {
        f.s.WriteSnapshot(m, 1000, 0, 2, f.ps, nullptr, {}, nullptr, f.baselines);
    });
    EXPECT_EQ(f.s.client->state, PCS_PRIMED);
    f.Send({}, 0);
    EXPECT_EQ(f.s.client->state, PCS_ACTIVE);
}

TEST(PcSnapshot, FragmentedMessageArrivesWhole)
{
    // A game state over 1300 bytes comes in fragments.
    FakeServer s;
    s.Connect();
    std::string big(5000, 'q');
    SendGamestate(s, { { 1, "\\sv_serverid\\9" }, { 30, big } });
    EXPECT_EQ(std::string(PC_ConfigString(s.client, 30)), big);
    EXPECT_EQ(s.client->state, PCS_PRIMED);
}

TEST(PcSnapshot, ServerClockFollowsTheSnapshots)
{
    SnapFixture f;
    f.Send({}, 0);
    pcClient_t *c = f.s.client;
    int first = c->snap.serverTime;
    PC_Frame(c, f.s.now + 30);
    EXPECT_EQ(c->serverTime, first + 30);
    // User commands carry that time.
    EXPECT_EQ(c->cmds[c->cmdNumber & 63].cmdTime, first);
}
