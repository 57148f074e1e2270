// Server message parsing: acknowledgements, server commands, the game state,
// snapshots and their entity lists, and the faults a server message can
// carry.
#include "cl_rig.h"

class ParseTest : public ClientRig {
protected:
    // Larger than any real message: the game-state limit test writes more
    // than a message holds.
    byte data[4 * MAX_MSGLEN];
    msg_t out;

    void SetUp() override
    {
        StartClient();
        cls.state = CLS_CONNECTED;
        Begin(0);
    }

    // A new server message opening with the command acknowledge.
    void Begin(int reliableAck)
    {
        MSG_InitBuffer(&out, data, sizeof(data));
        MSG_WriteInt32(&out, reliableAck);
    }

    // Parses what was written (closed by the end op unless told not to).
    int ParseMessage(std::string *message = nullptr, bool close = true)
    {
        if (close)
            MSG_WriteUInt8(&out, svc_end);
        msg_t in = out;
        MSG_StartReading(&in);
        return Catch([&] { CL_ParseServerMessage(&in); }, message);
    }

    void WriteSnapshotHead(int serverTime, int deltaBack, int flags, int areaBytes)
    {
        MSG_WriteUInt8(&out, svc_snapshot);
        MSG_WriteInt32(&out, serverTime);
        MSG_WriteUInt8(&out, deltaBack);
        MSG_WriteUInt8(&out, flags);
        MSG_WriteUInt8(&out, areaBytes);
        for (int i = 0; i < areaBytes; i++)
            MSG_WriteUInt8(&out, 0xf0 + (i & 15));
    }

    // A whole snapshot: the player state against `fromPs` and the entity
    // list as the server writes it (each entity against its base).
    void WriteSnapshot(int serverTime, int deltaBack, const netPlayerState_t *fromPs, const netPlayerState_t &ps,
                       const std::vector<std::pair<const netEntityState_t *, const netEntityState_t *>> &entities)
    {
        WriteSnapshotHead(serverTime, deltaBack, 0, 0);
        MSG_WriteDeltaPlayer(&out, fromPs, &ps);
        for (const auto &e : entities)
            MSG_WriteDeltaEntity(&out, e.first, e.second, 1);
        MSG_WriteBits(&out, MAX_GENTITIES - 1, GENTITYNUM_BITS);
    }

    // Marks ring entry n as a valid snapshot holding the given entities.
    void StoreValidSnapshot(int messageNum, const std::vector<int> &numbers)
    {
        clientSnap_t &s = cl.snapshots[messageNum & CL_PACKET_MASK];
        memset(&s, 0, sizeof(s));
        s.valid = 1;
        s.messageNum = messageNum;
        s.firstParseEntity = cl.parseEntitiesNum;
        for (int n : numbers) {
            netEntityState_t &e = cl.parseEntities[cl.parseEntitiesNum++ & (CL_PARSE_ENTITIES - 1)];
            memset(&e, 0, sizeof(e));
            e.number = n;
            e.origin[0] = (float)n;
        }
        s.entityCount = (int)numbers.size();
        cl.snap = s;
    }
};

TEST_F(ParseTest, AcknowledgeOlderThanTheRingIsRaisedToTheNewest)
{
    struct {
        int sent, ack, expect;
    } cases[] = {{100, 10, 100}, {100, 35, 100}, {100, 36, 36}, {100, 99, 99}, {5, 0, 0}};
    for (const auto &c : cases) {
        clConn.reliableSequence = c.sent;
        Begin(c.ack);
        ASSERT_EQ(ParseMessage(), -1);
        EXPECT_EQ(clConn.reliableAcknowledge, c.expect) << c.sent << " " << c.ack;
    }
}

TEST_F(ParseTest, ServerCommandsAreTakenOnceAndInOrder)
{
    clConn.serverCommandSequence = 4;
    MSG_WriteUInt8(&out, svc_serverCommand);
    MSG_WriteInt32(&out, 5);
    MSG_WriteString(&out, "first");
    MSG_WriteUInt8(&out, svc_serverCommand);
    MSG_WriteInt32(&out, 5);
    MSG_WriteString(&out, "repeated");
    MSG_WriteUInt8(&out, svc_serverCommand);
    MSG_WriteInt32(&out, 3);
    MSG_WriteString(&out, "older");
    MSG_WriteUInt8(&out, svc_serverCommand);
    MSG_WriteInt32(&out, 6);
    MSG_WriteString(&out, "second");
    ASSERT_EQ(ParseMessage(), -1);
    EXPECT_EQ(clConn.serverCommandSequence, 6);
    EXPECT_STREQ(clConn.serverCommands[5], "first");
    EXPECT_STREQ(clConn.serverCommands[6], "second");
    EXPECT_STREQ(clConn.serverCommands[3], "");
}

TEST_F(ParseTest, MessageFaultsAreDropErrors)
{
    struct {
        const char *what;
        std::function<void(msg_t *)> write;
        bool close;
        const char *error;
    } cases[] = {
        {"config string outside a game state", [](msg_t *m) { MSG_WriteUInt8(m, svc_configstring); }, true,
         "CL_ParseServerMessage: Illegible server message\n"},
        {"baseline outside a game state", [](msg_t *m) { MSG_WriteUInt8(m, svc_baseline); }, true,
         "CL_ParseServerMessage: Illegible server message\n"},
        {"bad op", [](msg_t *m) { MSG_WriteUInt8(m, 0); }, true, "CL_ParseServerMessage: Illegible server message\n"},
        {"op above the table", [](msg_t *m) { MSG_WriteUInt8(m, 9); }, true,
         "CL_ParseServerMessage: Illegible server message\n"},
        {"no end", [](msg_t *m) { MSG_WriteUInt8(m, svc_nop); }, false,
         "CL_ParseServerMessage: Illegible server message\n"},
        {"cut inside a command", [](msg_t *m) {
             MSG_WriteUInt8(m, svc_serverCommand);
             MSG_WriteInt32(m, 1);
         }, false, "CL_ParseServerMessage: read past end of server message"},
        {"area mask of 33 bytes", [](msg_t *m) {
             MSG_WriteUInt8(m, svc_snapshot);
             MSG_WriteInt32(m, 100);
             MSG_WriteUInt8(m, 0);
             MSG_WriteUInt8(m, 0);
             MSG_WriteUInt8(m, 33);
         }, true, "CL_ParseSnapshot: Invalid size 33 for areamask."},
        {"config string index 1024", [](msg_t *m) {
             MSG_WriteUInt8(m, svc_gamestate);
             MSG_WriteInt32(m, 0);
             MSG_WriteUInt8(m, svc_configstring);
             MSG_WriteInt16(m, 1024);
             MSG_WriteBigInfoString(m, "x");
         }, true, "configstring > MAX_CONFIGSTRINGS"},
        {"negative config string index", [](msg_t *m) {
             MSG_WriteUInt8(m, svc_gamestate);
             MSG_WriteInt32(m, 0);
             MSG_WriteUInt8(m, svc_configstring);
             MSG_WriteInt16(m, -1);
             MSG_WriteBigInfoString(m, "x");
         }, true, "configstring > MAX_CONFIGSTRINGS"},
        {"bad game state record", [](msg_t *m) {
             MSG_WriteUInt8(m, svc_gamestate);
             MSG_WriteInt32(m, 0);
             MSG_WriteUInt8(m, svc_snapshot);
         }, true, "CL_ParseGamestate: bad command byte"},
        {"refused download", [](msg_t *m) {
             // Asked for, so the block is read rather than turned away.
             J_strncpyz(clConn.downloadTempName, "x.pk3.tmp", sizeof(clConn.downloadTempName));
             MSG_WriteUInt8(m, svc_download);
             MSG_WriteInt16(m, 0);
             MSG_WriteInt32(m, -1);
             MSG_WriteString(m, "no downloads here");
         }, true, "no downloads here"},
    };
    for (const auto &c : cases) {
        Begin(0);
        c.write(&out);
        std::string message;
        EXPECT_EQ(ParseMessage(&message, c.close), ERRLVL_DROP) << c.what;
        EXPECT_EQ(message, c.error) << c.what;
        cls.state = CLS_CONNECTED;
    }
}

TEST_F(ParseTest, GameStateStringSpaceIsExact)
{
    // Offset 0 is the shared empty string: 15999 characters with their
    // terminators fill the block exactly.
    for (int extra : {0, 1}) {
        Begin(0);
        MSG_WriteUInt8(&out, svc_gamestate);
        MSG_WriteInt32(&out, 7);
        // The server info names the map, so the game that starts after
        // the game state finds it.
        const char *serverInfo = "\\mapname\\jx_rooms";
        MSG_WriteUInt8(&out, svc_configstring);
        MSG_WriteInt16(&out, 0);
        MSG_WriteBigInfoString(&out, serverInfo);
        int used = (int)strlen(serverInfo) + 1;
        for (int index = 2; used < 15999; index++) {
            int length = 15999 - used - 1;
            if (length > 8000)
                length = 8000;
            if (used + length + 1 == 15999)
                length += extra;
            MSG_WriteUInt8(&out, svc_configstring);
            MSG_WriteInt16(&out, index);
            MSG_WriteBigInfoString(&out, std::string(length, 'a' + index % 26).c_str());
            used += length + 1;
        }
        MSG_WriteUInt8(&out, svc_end);
        MSG_WriteInt32(&out, 3);
        MSG_WriteInt32(&out, 99);
        std::string message;
        int level = Catch([&] {
            msg_t in = out;
            MSG_StartReading(&in);
            MSG_SetHuffmanMode(&in);
            MSG_GetInt32(&in);
            MSG_GetUInt8(&in);
            CL_ParseGamestate(&in);
        }, &message);
        if (extra) {
            EXPECT_EQ(level, ERRLVL_DROP);
            EXPECT_EQ(message, "MAX_GAMESTATE_CHARS exceeded");
        } else {
            EXPECT_EQ(cl.gameState.dataCount, 16000) << message;
            EXPECT_EQ(clConn.clientNum, 3);
            EXPECT_EQ(clConn.checksumFeed, 99);
            EXPECT_EQ(clConn.serverCommandSequence, 7);
        }
    }
}

TEST_F(ParseTest, SnapshotWithoutDeltaIsKeptAndTimesItsPing)
{
    clConn.netchan.outSequence = 10;
    cl.outPackets[9 & CL_PACKET_MASK] = {0, 500, 3000};
    cl.outPackets[8 & CL_PACKET_MASK] = {0, 400, 2900};
    cls.realTime = 3040;
    clConn.serverMessageSequence = 20;
    netPlayerState_t ps = {};
    ps.commandTime = 450;
    ps.origin[0] = 12.5f;
    netEntityState_t e = {};
    e.number = 7;
    e.origin[2] = 3.0f;
    WriteSnapshot(1234, 0, nullptr, ps, {{nullptr, &e}});
    ASSERT_EQ(ParseMessage(), -1);
    EXPECT_TRUE(cl.snap.valid);
    EXPECT_EQ(cl.snap.serverTime, 1234);
    EXPECT_EQ(cl.snap.messageNum, 20);
    EXPECT_EQ(cl.snap.deltaNum, -1);
    EXPECT_FLOAT_EQ(cl.snap.playerState.origin[0], 12.5f);
    EXPECT_EQ(cl.snap.entityCount, 1);
    EXPECT_EQ(cl.parseEntities[cl.snap.firstParseEntity & (CL_PARSE_ENTITIES - 1)].number, 7);
    // The newest packet whose command time the state has reached.
    EXPECT_EQ(cl.snap.ping, 3040 - 2900);
    EXPECT_TRUE(cl.snapshotArrived);
    EXPECT_EQ(cl.snapshots[20 & CL_PACKET_MASK].messageNum, 20);
}

TEST_F(ParseTest, EntityListMergesTheBaseDeltasBaselinesAndRemovals)
{
    StoreValidSnapshot(30, {1, 3, 5, 9});
    netEntityState_t baseline4 = {};
    baseline4.number = 4;
    baseline4.origin[1] = 44.0f;
    cl.entityBaselines[4] = baseline4;

    // From the base: 1 unchanged, 3 changed, 4 new from its baseline, 5
    // removed, 9 unchanged (after the end marker).
    netEntityState_t old3 = cl.parseEntities[(cl.snap.firstParseEntity + 1) & (CL_PARSE_ENTITIES - 1)];
    netEntityState_t new3 = old3;
    new3.origin[0] = 333.0f;
    netEntityState_t new4 = baseline4;
    new4.eType = 2;
    netEntityState_t old5 = cl.parseEntities[(cl.snap.firstParseEntity + 2) & (CL_PARSE_ENTITIES - 1)];

    clConn.serverMessageSequence = 32;
    netPlayerState_t ps = {};
    WriteSnapshotHead(2000, 2, 0, 0);
    MSG_WriteDeltaPlayer(&out, &cl.snap.playerState, &ps);
    MSG_WriteDeltaEntity(&out, &old3, &new3, 0);
    MSG_WriteDeltaEntity(&out, &baseline4, &new4, 1);
    MSG_WriteDeltaEntity(&out, &old5, nullptr, 0);
    MSG_WriteBits(&out, MAX_GENTITIES - 1, GENTITYNUM_BITS);
    ASSERT_EQ(ParseMessage(), -1);

    ASSERT_TRUE(cl.snap.valid);
    EXPECT_EQ(cl.snap.deltaNum, 30);
    ASSERT_EQ(cl.snap.entityCount, 4);
    std::vector<int> numbers;
    for (int i = 0; i < cl.snap.entityCount; i++)
        numbers.push_back(cl.parseEntities[(cl.snap.firstParseEntity + i) & (CL_PARSE_ENTITIES - 1)].number);
    EXPECT_EQ(numbers, (std::vector<int>{1, 3, 4, 9}));
    const netEntityState_t &got3 = cl.parseEntities[(cl.snap.firstParseEntity + 1) & (CL_PARSE_ENTITIES - 1)];
    EXPECT_FLOAT_EQ(got3.origin[0], 333.0f);
    const netEntityState_t &got4 = cl.parseEntities[(cl.snap.firstParseEntity + 2) & (CL_PARSE_ENTITIES - 1)];
    EXPECT_FLOAT_EQ(got4.origin[1], 44.0f);
    EXPECT_EQ(got4.eType, 2);
}

TEST_F(ParseTest, DeltaBaseTooFarBackInTheEntityRingIsReadButNotKept)
{
    for (int behind : {1920, 1921}) {
        memset(&cl, 0, sizeof(cl));
        StoreValidSnapshot(40, {2});
        cl.parseEntitiesNum = cl.snap.firstParseEntity + behind;
        clConn.serverMessageSequence = 41;
        netPlayerState_t ps = {};
        ps.origin[0] = 5.0f;
        Begin(0);
        Test_StartPrintCapture();
        WriteSnapshot(3000, 1, &cl.snap.playerState, ps, {});
        // A message after the snapshot shows it was read to its end.
        MSG_WriteUInt8(&out, svc_serverCommand);
        MSG_WriteInt32(&out, 1);
        MSG_WriteString(&out, "after");
        ASSERT_EQ(ParseMessage(), -1);
        std::string printed = Test_StopPrintCapture();
        EXPECT_STREQ(clConn.serverCommands[1], "after");
        if (behind == 1920) {
            EXPECT_EQ(cl.snap.messageNum, 41);
            EXPECT_TRUE(cl.snap.valid);
        } else {
            EXPECT_EQ(cl.snap.messageNum, 40);
            EXPECT_NE(printed.find("Delta parseEntitiesNum too old.\n"), std::string::npos) << printed;
            EXPECT_FALSE(cl.snapshots[41 & CL_PACKET_MASK].valid);
        }
        clConn.serverCommandSequence = 0;
    }
}

TEST_F(ParseTest, DeltaFromAMissingOrOverwrittenFrameIsNotKept)
{
    struct {
        bool valid;
        int storedNum;
        const char *note;
    } cases[] = {{false, 50, "Delta from invalid frame (not supposed to happen!).\n"},
                 {true, 50 - 32, "Delta frame too old.\n"}};
    for (const auto &c : cases) {
        memset(&cl, 0, sizeof(cl));
        StoreValidSnapshot(c.storedNum, {});
        cl.snapshots[c.storedNum & CL_PACKET_MASK].valid = c.valid;
        cl.snap.messageNum = 0;
        clConn.serverMessageSequence = 52;
        Begin(0);
        netPlayerState_t ps = {};
        Test_StartPrintCapture();
        WriteSnapshot(1000, 2, nullptr, ps, {});
        ASSERT_EQ(ParseMessage(), -1);
        std::string printed = Test_StopPrintCapture();
        EXPECT_NE(printed.find(c.note), std::string::npos) << printed;
        EXPECT_FALSE(cl.snapshotArrived);
    }
}

TEST_F(ParseTest, JumpOfFortyMessagesInvalidatesOnlyTheRing)
{
    for (int i = 0; i < CL_PACKET_BACKUP; i++) {
        cl.snapshots[i].valid = 1;
        cl.snapshots[i].messageNum = i;
    }
    cl.snap.messageNum = 10;
    clConn.serverMessageSequence = 50;
    netPlayerState_t ps = {};
    WriteSnapshot(5000, 0, nullptr, ps, {});
    ASSERT_EQ(ParseMessage(), -1);
    int invalid = 0;
    for (int i = 0; i < CL_PACKET_BACKUP; i++)
        invalid += !cl.snapshots[i].valid;
    // Entries 19..49 (31 of them) were skipped; 50 itself is the new one.
    EXPECT_EQ(invalid, 31);
    EXPECT_TRUE(cl.snapshots[50 & CL_PACKET_MASK].valid);
}

TEST_F(ParseTest, EmptyAreaMaskIsAccepted)
{
    clConn.serverMessageSequence = 3;
    WriteSnapshotHead(100, 0, 4, 0);
    netPlayerState_t ps = {};
    MSG_WriteDeltaPlayer(&out, nullptr, &ps);
    MSG_WriteBits(&out, MAX_GENTITIES - 1, GENTITYNUM_BITS);
    ASSERT_EQ(ParseMessage(), -1);
    EXPECT_TRUE(cl.snap.valid);
    EXPECT_EQ(cl.snap.snapFlags, 4);
}
