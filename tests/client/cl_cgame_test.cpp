// The client game module's interface: the data accessors, the client game
// time, server commands and config string changes, and the dispatcher's
// refusals (checked from inside a real bytecode module through its probe
// command).
#include "cl_rig.h"

#include "client/cgame_api.h"
#include "support/pk3_fixtures.h"

class CGame : public ClientRig {
protected:
    void SetUp() override { StartClient(); }

    // A snapshot ring entry and the current snapshot.
    void StoreSnapshot(int messageNum, int entities)
    {
        clientSnap_t &s = cl.snapshots[messageNum & CL_PACKET_MASK];
        memset(&s, 0, sizeof(s));
        s.valid = 1;
        s.messageNum = messageNum;
        s.serverTime = messageNum * 50;
        s.firstParseEntity = cl.parseEntitiesNum;
        s.serverCommandNum = 77;
        for (int i = 0; i < entities; i++)
            cl.parseEntities[cl.parseEntitiesNum++ & (CL_PARSE_ENTITIES - 1)].number = i;
        s.entityCount = entities;
        cl.snap = s;
    }
};

TEST_F(CGame, SnapshotsAreHandedOverWhileTheRingHoldsThem)
{
    static cgSnapshot_t out;
    StoreSnapshot(100, 3);
    StoreSnapshot(131, 2);
    StoreSnapshot(132, 1);
    EXPECT_TRUE(CL_GetSnapshot(132, &out));
    EXPECT_EQ(out.entityCount, 1);
    EXPECT_EQ(out.serverCommandSequence, 77);
    // 131 is 1 behind; 100 is 32 behind and gone even though its entry
    // was not reused.
    EXPECT_TRUE(CL_GetSnapshot(131, &out));
    cl.snapshots[101 & CL_PACKET_MASK] = cl.snapshots[100 & CL_PACKET_MASK];
    cl.snapshots[101 & CL_PACKET_MASK].messageNum = 101;
    EXPECT_TRUE(CL_GetSnapshot(101, &out));
    EXPECT_FALSE(CL_GetSnapshot(100, &out));
    cl.snapshots[131 & CL_PACKET_MASK].valid = 0;
    EXPECT_FALSE(CL_GetSnapshot(131, &out));
    // Entities the parse ring has overwritten since.
    cl.parseEntitiesNum = cl.snapshots[132 & CL_PACKET_MASK].firstParseEntity + CL_PARSE_ENTITIES;
    EXPECT_FALSE(CL_GetSnapshot(132, &out));
    std::string message;
    EXPECT_EQ(Catch([] { CL_GetSnapshot(133, &out); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "CL_GetSnapshot: snapshotNumber > cl.snapshot.messageNum");
}

TEST_F(CGame, BigSnapshotIsCutToWhatTheRecordHolds)
{
    static cgSnapshot_t out;
    StoreSnapshot(10, 300);
    Test_StartPrintCapture();
    EXPECT_TRUE(CL_GetSnapshot(10, &out));
    EXPECT_EQ(Test_StopPrintCapture(), "CL_GetSnapshot: truncated 300 entities to 256\n");
    EXPECT_EQ(out.entityCount, 256);
    EXPECT_EQ(out.entities[255].number, 255);
}

TEST_F(CGame, UserCommandsOfTheRing)
{
    cl.cmdNumber = 200;
    for (int i = 0; i < CL_CMD_BACKUP; i++)
        cl.cmds[i].cmdTime = 1000 + i;
    netUserCmd_t cmd;
    EXPECT_TRUE(CL_GetUserCmd(200, &cmd));
    EXPECT_EQ(cmd.cmdTime, 1000 + (200 & 63));
    EXPECT_TRUE(CL_GetUserCmd(137, &cmd));
    EXPECT_FALSE(CL_GetUserCmd(136, &cmd));
    std::string message;
    EXPECT_EQ(Catch([&] { CL_GetUserCmd(201, &cmd); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "CL_GetUserCmd: 201 >= 200");
}

TEST_F(CGame, TimeDeltaFollowsTheSnapshots)
{
    struct {
        int difference;
        float timescale;
        int extrapolated;
        int expectDelta;
    } cases[] = {
        {501, 1, 0, 1000 + 501},            // reset
        {500, 1, 0, (1000 + 1000 + 500) >> 1},  // fast adjust
        {-500, 1, 0, (1000 + 1000 - 500) >> 1},
        {101, 1, 0, (1000 + 1000 + 101) >> 1},
        {100, 1, 0, 1001},                  // slow drift up
        {100, 1, 1, 998},                   // extrapolated: drift down
        {0, 0, 0, 1001},                    // timescale 0 counts as normal
        {50, 2, 0, 1000},                   // no drift with timescale 2
    };
    for (const auto &c : cases) {
        Cvar_SetNumber("timescale", c.timescale);
        cl.timeDelta = 1000;
        cls.realTime = 5000;
        cl.snap.serverTime = 5000 + 1000 + c.difference;
        cl.extrapolated = c.extrapolated;
        cl.snapshotArrived = 1;
        CL_AdjustTimeDelta();
        EXPECT_EQ(cl.timeDelta, c.expectDelta) << c.difference << " " << c.timescale;
        EXPECT_FALSE(cl.snapshotArrived);
    }
    Cvar_SetNumber("timescale", 1);
}

TEST_F(CGame, ServerTimeWithTheNudgeClamped)
{
    for (int nudge : {50, -50, 10}) {
        cls.state = CLS_ACTIVE;
        cl.snap.valid = 1;
        cl.snap.serverTime = 4000;
        cl.oldFrameServerTime = 0;
        cl.oldServerTime = 0;
        cl.timeDelta = -1000;
        cls.realTime = 5000;
        Cvar_SetNumber("cl_timeNudge", (float)nudge);
        CL_SetCGameTime();
        int applied = nudge > 30 ? 30 : nudge < -30 ? -30 : nudge;
        EXPECT_EQ(cl.serverTime, 4000 - applied) << nudge;
    }
    // The time never runs back.
    cl.oldServerTime = 9000;
    CL_SetCGameTime();
    EXPECT_EQ(cl.serverTime, 9000);
}

TEST_F(CGame, FirstSnapshotMakesTheGameActiveUnlessFlagged)
{
    cls.state = CLS_PRIMED;
    cl.snap.valid = 1;
    cl.snap.serverTime = 7000;
    cl.snap.snapFlags = SNAPFLAG_NOT_ACTIVE;
    cl.snapshotArrived = 1;
    cls.realTime = 100;
    CL_SetCGameTime();
    EXPECT_EQ(cls.state, CLS_PRIMED);
    cl.snap.snapFlags = 0;
    cl.snapshotArrived = 1;
    Cvar_SetForced("activeAction", "set e2e_active 1\n");
    CL_SetCGameTime();
    EXPECT_EQ(cls.state, CLS_ACTIVE);
    EXPECT_EQ(cl.timeDelta, 6900);
    EXPECT_STREQ(Cvar_StringValue("activeAction"), "");
    Cbuf_RunBuffer();
    EXPECT_EQ(Cvar_IntValue("e2e_active"), 1);
}

TEST_F(CGame, ServerCommandsPutBigConfigStringsTogether)
{
    cls.state = CLS_ACTIVE;
    auto deliver = [](const char *text) {
        int n = ++clConn.serverCommandSequence;
        J_strncpyz(clConn.serverCommands[n & 63], text, sizeof(clConn.serverCommands[0]));
        return CL_GetServerCommand(n);
    };
    EXPECT_FALSE(deliver("bcs0 5 \"first \""));
    EXPECT_FALSE(deliver("bcs1 5 \"second \""));
    EXPECT_TRUE(deliver("bcs2 5 third"));
    EXPECT_STREQ(CL_ConfigString(5), "first second third");
    // The module reads the joined command's arguments.
    EXPECT_STREQ(Cmd_ArgAt(0), "cs");
    EXPECT_STREQ(Cmd_ArgAt(2), "first second third");

    EXPECT_TRUE(deliver("cs 7 plain text"));
    EXPECT_STREQ(CL_ConfigString(7), "plain text");
    EXPECT_STREQ(CL_ConfigString(5), "first second third");
    cl.cmds[3].cmdTime = 9;
    EXPECT_TRUE(deliver("map_restart"));
    EXPECT_EQ(cl.cmds[3].cmdTime, 0);
    EXPECT_TRUE(deliver("print \"hello\""));

    std::string message;
    // Pieces of 1000 characters (a command holds at most 1023): the opening
    // "cs 6 \"" and eight pieces make 8006, 186 more reach the limit.
    EXPECT_FALSE(deliver(("bcs0 6 " + std::string(1000, 'a')).c_str()));
    for (int i = 0; i < 7; i++)
        EXPECT_FALSE(deliver(("bcs1 6 " + std::string(1000, 'b')).c_str()));
    EXPECT_EQ(Catch([&] { deliver(("bcs2 6 " + std::string(185, 'c')).c_str()); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "bcs exceeded BIG_INFO_STRING");
}

TEST_F(CGame, ServerCommandRequestsOutsideTheRing)
{
    cls.state = CLS_ACTIVE;
    clConn.serverCommandSequence = 100;
    std::string message;
    EXPECT_EQ(Catch([] { CL_GetServerCommand(36); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "CL_GetServerCommand: a reliable command was cycled out");
    EXPECT_EQ(Catch([] { CL_GetServerCommand(101); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "CL_GetServerCommand: requested a command not received");
    cls.state = CLS_ACTIVE;
    clConn.serverCommandSequence = 100;
    clConn.demoPlaying = 1;
    EXPECT_FALSE(CL_GetServerCommand(36));
    clConn.demoPlaying = 0;
    J_strncpyz(clConn.serverCommands[37 & 63], "disconnect \"kicked for a test\"", MAX_STRING_CHARS);
    EXPECT_EQ(Catch([] { CL_GetServerCommand(37); }, &message), ERRLVL_SERVER_DISCONNECT);
    EXPECT_EQ(message, "Server Disconnected - kicked for a test");
    clConn.serverCommandSequence = 5;
    J_strncpyz(clConn.serverCommands[5], "disconnect", MAX_STRING_CHARS);
    EXPECT_EQ(Catch([] { CL_GetServerCommand(5); }, &message), ERRLVL_SERVER_DISCONNECT);
    EXPECT_EQ(message, "Server disconnected\n");
}

TEST_F(CGame, ConfigStringChangeOfTheSystemInfoIsApplied)
{
    cls.state = CLS_ACTIVE;
    Cmd_ParseLine("cs 1 \\sv_serverid\\4321\\e2e_fromserver\\yes");
    CL_ApplyConfigStringChange();
    EXPECT_EQ(cl.serverId, 4321);
    EXPECT_STREQ(Cvar_StringValue("e2e_fromserver"), "yes");
    EXPECT_TRUE(Cvar_FlagsOf("e2e_fromserver") & CVF_SERVER_CREATED);
    std::string message;
    Cmd_ParseLine("cs 1024 x");
    EXPECT_EQ(Catch([] { CL_ApplyConfigStringChange(); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "configstring > MAX_CONFIGSTRINGS");
}

// ---------------------------------------------------------------------------
// The dispatcher, seen from a bytecode module

class CGameModule : public CGame {
protected:
    // Runs the module's probe command; -1 when it returned.
    int Probe(const std::string &line, std::string *message, std::string *printed = nullptr)
    {
        if (!cgvm)
            cgvm = VM_Create("cgame", CL_DispatchCGameCall, 1);
        EXPECT_NE(cgvm, nullptr);
        Test_StartPrintCapture();
        int level = Catch(
            [&] {
                Cmd_ParseLine(line.c_str());
                VM_Call(cgvm, CGCALL_CONSOLE_COMMAND);
            },
            message);
        std::string out = Test_StopPrintCapture();
        if (printed)
            *printed = out;
        return level;
    }
};

TEST_F(CGameModule, PointersOutsideTheModuleAreDropErrors)
{
    struct {
        const char *probe;
        int call, arg;
    } cases[] = {
        {"outside print", CGSYS_PRINT, 1},
        {"outside glconfig", CGSYS_GET_GLCONFIG, 1},
        {"outside gamestate", CGSYS_GET_GAMESTATE, 1},
        {"outside snapshot", CGSYS_GET_SNAPSHOT, 2},
        {"outside usercmd", CGSYS_GET_USERCMD, 2},
        {"outside cvar", CGSYS_CVAR_STRING_BUFFER, 2},
        {"overlong cvar", CGSYS_CVAR_STRING_BUFFER, 2},
        {"outside argv", CGSYS_ARGV, 2},
        {"overlong argv", CGSYS_ARGV, 2},
        {"outside register", CGSYS_CVAR_REGISTER, 1},
        {"outside memset", CGSYS_MEMSET, 1},
        {"overlong memset", CGSYS_MEMSET, 1},
        {"outside file", CGSYS_FILE_READ, 1},
        {"overlong file", CGSYS_FILE_READ, 1},
        {"outside polys", CGSYS_R_ADD_POLYS, 3},
        {"overlong polys", CGSYS_R_ADD_POLYS, 3},
        {"outside fragments", CGSYS_R_MARK_FRAGMENTS, 5},
        {"overlong fragments", CGSYS_R_MARK_FRAGMENTS, 5},
        {"outside font", CGSYS_R_REGISTER_FONT, 3},
    };
    for (const auto &c : cases) {
        std::string message;
        EXPECT_EQ(Probe(std::string("cg_probe ") + c.probe, &message), ERRLVL_DROP) << c.probe;
        EXPECT_EQ(message, Com_FormatTemp("CL_DispatchCGameCall: call %i: argument %i is outside the module's memory",
                                          c.call, c.arg))
            << c.probe;
        EXPECT_EQ(cgvm, nullptr) << "the drop releases the module";
    }
}

TEST_F(CGameModule, UnassignedCallNumbersAreDropErrors)
{
    for (int number : {21, 96, 110, 112}) {
        std::string message;
        EXPECT_EQ(Probe(Com_FormatTemp("cg_probe trap %d", number), &message), ERRLVL_DROP);
        EXPECT_EQ(message, Com_FormatTemp("Bad cgame system trap: %d", number));
    }
}

TEST_F(CGameModule, SingleCallsAnswerThroughTheDispatcher)
{
    struct {
        const char *probe;
        const char *printed;
    } cases[] = {
        {"cg_probe argc a b", "cg_probe argc: 4\n"},
        {"cg_probe args one  two", "cg_probe args: args one two\n"},
        {"cg_probe cvar name", "cg_probe cvar: UnnamedPlayer\n"},
        {"cg_probe setcvar e2e_probe 42", "cg_probe setcvar: 42\n"},
        {"cg_probe setcvar fs_game ..", "cg_probe setcvar: \n"},
        {"cg_probe setcvar fs_game c:x", "cg_probe setcvar: \n"},
        {"cg_probe setcvar fs_game /abs", "cg_probe setcvar: \n"},
        {"cg_probe math", "cg_probe math: 0.4794 0.8776 0.7854 1.4142 -2.0 -1.0 0.0000\n"},
        {"cg_probe glconfig", "cg_probe glconfig: 640 480\n"},
        {"cg_probe memory", "cg_probe memory: 1\n"},
        {"cg_probe realtime", "cg_probe realtime: 1 1\n"},
        {"cg_probe catcher", "cg_probe catcher: 0\n"},
        {"cg_probe usercmd", "cg_probe usercmd: ok 1 yaw 0 forward 0\n"},
        {"cg_probe usercmdback 64", "cg_probe usercmdback: ok 0 yaw 0 forward 0\n"},
    };
    for (const auto &c : cases) {
        std::string message, printed;
        EXPECT_EQ(Probe(c.probe, &message, &printed), -1) << c.probe << ": " << message;
        EXPECT_NE(printed.find(c.printed), std::string::npos) << c.probe << ": " << printed;
    }
    EXPECT_STREQ(Cvar_StringValue("fs_game"), "");
}

TEST_F(CGameModule, ScriptsAreReadThroughTheBotLibrarysPrecompiler)
{
    Test_WriteFile(root + "/base/basej3/scripts/probe.txt",
                   "// a script\n#define TWICE(x) x x\nvalue TWICE(7) \"quoted text\"\n#ifdef E2E_FLAG\nflagged\n#endif\nend\n");
    std::string message, printed;
    ASSERT_EQ(Probe("cg_probe source scripts/probe.txt", &message, &printed), -1) << message;
    EXPECT_NE(printed.find("cg_probe source: handle 1 [value] [7] [7] [quoted text] [end] at scripts/probe.txt:7 "
                           "freed 1 again 0"),
              std::string::npos)
        << printed;
    // A global define reaches every source opened afterwards.
    ASSERT_EQ(Probe("cg_probe define E2E_FLAG 1", &message, &printed), -1) << message;
    EXPECT_NE(printed.find("cg_probe define: 1"), std::string::npos) << printed;
    ASSERT_EQ(Probe("cg_probe source scripts/probe.txt", &message, &printed), -1) << message;
    EXPECT_NE(printed.find("[quoted text] [flagged] [end]"), std::string::npos) << printed;
    ASSERT_EQ(Probe("cg_probe source scripts/missing.txt", &message, &printed), -1) << message;
    EXPECT_NE(printed.find("cg_probe source: handle 0"), std::string::npos) << printed;
}
