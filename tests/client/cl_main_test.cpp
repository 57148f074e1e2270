// The client's frame-level duties: the time-out check, the disconnection
// and what it tells the server, a local map load, the automatic demo name,
// the payload mask, the renderer link and restarts, and the identity key.
#include "cl_rig.h"

#include <stdlib.h>

#include "server/server.h"
#include "support/net_loopback.h"
#include "support/pk3_fixtures.h"

class ClientMain : public ClientRig {
protected:
    void SetUp() override { StartClient(); }

    // The reliable commands of each packet the client sent the local server.
    std::vector<std::vector<std::string>> SentCommands()
    {
        std::vector<std::vector<std::string>> out;
        for (const ClientPacket &p : Test_SentClientPackets())
            out.push_back(p.commands);
        return out;
    }
};

TEST_F(ClientMain, SixLateFramesTimeOutFiveDoNot)
{
    Command("set cl_timeout 2");
    cls.state = CLS_ACTIVE;
    Netchan_Open(NETSIDE_CLIENT, &clConn.netchan, Test_LoopbackAddress(), 1);
    clConn.lastPacketTime = 1000;
    cls.realTime = 3001;
    Test_StartPrintCapture();
    for (int i = 0; i < 5; i++)
        CL_CheckConnectionTimeout();
    EXPECT_EQ(cls.state, CLS_ACTIVE);
    // A frame within the limit starts the count again.
    cls.realTime = 3000;
    CL_CheckConnectionTimeout();
    cls.realTime = 3001;
    for (int i = 0; i < 5; i++)
        CL_CheckConnectionTimeout();
    EXPECT_EQ(cls.state, CLS_ACTIVE);
    CL_CheckConnectionTimeout();
    EXPECT_EQ(Test_StopPrintCapture(), "\nServer connection timed out.\n");
    EXPECT_EQ(cls.state, CLS_DISCONNECTED);
}

TEST_F(ClientMain, PausedLocalGameNeverTimesOut)
{
    Command("set cl_timeout 1");
    cls.state = CLS_ACTIVE;
    clConn.lastPacketTime = 0;
    cls.realTime = 100000;
    Cvar_SetForced("sv_paused", "1");
    Cvar_SetForced("cl_paused", "1");
    for (int i = 0; i < 20; i++)
        CL_CheckConnectionTimeout();
    EXPECT_EQ(cls.state, CLS_ACTIVE);
    EXPECT_EQ(cl.timeoutCount, 0);
    Cvar_SetForced("sv_paused", "0");
    Cvar_SetForced("cl_paused", "0");
}

TEST_F(ClientMain, DisconnectionTellsTheServerOnlyOnceConnected)
{
    cls.state = CLS_CHALLENGING;
    clConn.serverAddress = Test_LoopbackAddress();
    CL_DisconnectAndReset(1);
    EXPECT_TRUE(SentCommands().empty());
    EXPECT_EQ(cls.state, CLS_DISCONNECTED);

    cls.state = CLS_CONNECTED;
    Netchan_Open(NETSIDE_CLIENT, &clConn.netchan, Test_LoopbackAddress(), 1);
    CL_DisconnectAndReset(1);
    auto sent = SentCommands();
    ASSERT_EQ(sent.size(), 3u);
    for (const auto &commands : sent)
        EXPECT_EQ(commands, std::vector<std::string>{"disconnect"});
    EXPECT_EQ(cls.state, CLS_DISCONNECTED);
    EXPECT_EQ(clConn.reliableSequence, 0);
    EXPECT_STREQ(Cvar_StringValue("sv_cheats"), "1");
}

TEST_F(ClientMain, LocalMapLoadKeepsAConnectionToLocalhostInAnyCase)
{
    cls.state = CLS_ACTIVE;
    J_strncpyz(cls.serverName, "LOCALHOST", sizeof(cls.serverName));
    clConn.challenge = 99;
    cl.gameState.dataCount = 55;
    CL_PrepareMapLoad();
    EXPECT_EQ(cls.state, CLS_CONNECTED);
    EXPECT_EQ(clConn.challenge, 99);
    EXPECT_EQ(cl.gameState.dataCount, 0);
    EXPECT_EQ(clConn.lastPacketSentTime, -9999);

    // Anywhere else: a fresh connection to the local server, without a
    // challenge exchange, its request sent at once.
    J_strncpyz(cls.serverName, "10.0.0.1", sizeof(cls.serverName));
    SentCommands();
    CL_PrepareMapLoad();
    EXPECT_EQ(cls.state, CLS_CHALLENGING);
    EXPECT_STREQ(cls.serverName, "localhost");
    EXPECT_EQ(clConn.serverAddress.type, ADDR_LOOPBACK);
    EXPECT_EQ(clConn.connectPacketCount, 1);
}

static std::string recordedName;
static void RecordCapture(void)
{
    recordedName = Cmd_ArgAt(1);
    clConn.demoRecording = 1;
}

TEST_F(ClientMain, AutomaticDemoNameJoinsTimeServerAndMap)
{
    Cmd_DeleteCommand("record");
    Cmd_AddCommand("record", RecordCapture);
    Command("set cl_autoRecordDemo 1");
    cls.state = CLS_ACTIVE;
    J_strncpyz(cls.serverName, "192.168.0.5:27960", sizeof(cls.serverName));
    J_strncpyz(cl.mapName, "maps/q1.bsp", sizeof(cl.mapName));
    cl.snap.valid = 1;
    CL_RunFrame(16);
    ASSERT_EQ(recordedName.size(), 14u + 1 + 17 + 1 + 2) << recordedName;
    for (int i = 0; i < 14; i++)
        EXPECT_TRUE(recordedName[i] >= '0' && recordedName[i] <= '9') << recordedName;
    EXPECT_EQ(recordedName.substr(14), "-192.168.0.5.27960-q1");
    // Leaving the active state stops the recording.
    cls.state = CLS_CONNECTED;
    CL_RunFrame(16);
    EXPECT_FALSE(clConn.demoRecording);
}

TEST_F(ClientMain, ShutdownLeavesNoCommandAndASecondOneIsHarmless)
{
    CL_Shutdown();
    EXPECT_FALSE(Cvar_IntValue("cl_running"));
    EXPECT_EQ(cls.state, CLS_UNINITIALISED);
    EXPECT_EQ(uivm, nullptr);
    EXPECT_EQ(rendererLog.shutdownsWithWindow, 1);
    EXPECT_NE(CommandOutput("connect localhost").find("Unknown command"), std::string::npos);
    CL_Shutdown();
    CL_InitClient();
    EXPECT_EQ(CommandOutput("clientinfo").find("--------- Client Information ---------\nstate: 1\n"), 0u);
}

// ---------------------------------------------------------------------------
// The payload mask

TEST_F(ClientMain, OutgoingMaskLeavesTheTwelveClearBytes)
{
    byte data[64];
    msg_t msg;
    for (int length : {12, 20}) {
        MSG_InitBuffer(&msg, data, sizeof(data));
        for (int i = 0; i < length; i++)
            data[i] = (byte)(i * 7 + 1);
        msg.usedSize = length;
        byte before[64];
        memcpy(before, data, sizeof(before));
        clConn.challenge = 0x55;
        CL_MaskOutgoingPacket(&msg);
        EXPECT_EQ(memcmp(before, data, 12), 0);
        if (length == 12)
            continue;
        EXPECT_NE(memcmp(before + 12, data + 12, 8), 0);
        CL_MaskOutgoingPacket(&msg);
        EXPECT_EQ(memcmp(before, data, length), 0) << "masking twice restores";
    }
}

TEST_F(ClientMain, MaskKeyStepsThroughTheTextAsDots)
{
    struct {
        const char *text;
        const char *same;
    } cases[] = {
        {"", nullptr},
        {"a%b", "a.b"},
        {"x\xc8y", "x.y"},
    };
    for (const auto &c : cases) {
        byte data[16] = {}, other[16] = {};
        Netchan_MaskBytes(data, 0, 16, 0x3c, c.text);
        if (!c.same) {
            // The terminator every step: the key stays, every byte gets it.
            for (byte b : data)
                EXPECT_EQ(b, 0x3c);
            continue;
        }
        Netchan_MaskBytes(other, 0, 16, 0x3c, c.same);
        EXPECT_EQ(memcmp(data, other, 16), 0) << c.same;
    }
}

TEST_F(ClientMain, IncomingMaskUsesTheAcknowledgedCommand)
{
    byte data[64];
    msg_t msg;
    // The channel header raw, then the acknowledge and a payload in the
    // bit stream, as the server's packet holds them.
    MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
    MSG_WriteInt32(&msg, 0);
    MSG_SetHuffmanMode(&msg);
    MSG_WriteInt32(&msg, 3);
    MSG_WriteString(&msg, "payload text");
    int used = msg.usedSize;
    data[0] = 0x21;
    byte plain[64];
    memcpy(plain, data, sizeof(plain));
    J_strncpyz(clConn.reliableCommands[3], "say hi", MAX_STRING_CHARS);
    clConn.challenge = 0x100 + 0x07;
    // The server's mask over what follows the acknowledge's 4 bytes.
    Netchan_MaskBytes(data, 4 + 4, used, 0x21 ^ 0x07, "say hi");
    msg.readPos = 4;
    msg.bitPos = 32;
    msg.outOfBand = 1;
    CL_UnmaskIncomingPacket(&msg);
    EXPECT_EQ(memcmp(plain, data, used), 0);
}

// ---------------------------------------------------------------------------
// Renderer link and restarts

TEST_F(ClientMain, RendererPrintLevels)
{
    struct {
        int level;
        int developer;
        const char *printed;
    } cases[] = {
        {0, 0, "plain\n"}, {2, 0, "^3plain\n"}, {1, 0, ""}, {1, 1, "^1plain\n"}, {3, 1, ""}, {-1, 1, ""},
    };
    for (const auto &c : cases) {
        Cvar_SetNumber("developer", (float)c.developer);
        Test_StartPrintCapture();
        CL_RendererPrint(c.level, "%s\n", "plain");
        EXPECT_EQ(Test_StopPrintCapture(), c.printed) << c.level;
    }
    Cvar_SetNumber("developer", 0);
}

TEST_F(ClientMain, VideoRestartWhileDisconnectedRestartsOnlyTheDrawingParts)
{
    int free = Hunk_FreeBytes();
    for (int i = 0; i < 70; i++)
        Command("vid_restart");
    EXPECT_EQ(rendererLog.shutdownsWithWindow, 70);
    EXPECT_EQ(rendererLog.registrations, 71);
    EXPECT_EQ(cgvm, nullptr);
    EXPECT_NE(uivm, nullptr);
    // Nothing piles up for a server there is none of.
    EXPECT_EQ(clConn.reliableSequence, 0);
    EXPECT_EQ(Hunk_FreeBytes(), free);
}

TEST_F(ClientMain, VideoRestartInAGameRestartsTheClientGame)
{
    StartLocalGame();
    int free = Hunk_FreeBytes();
    Command("vid_restart");
    EXPECT_NE(cgvm, nullptr);
    EXPECT_EQ(cls.state, CLS_PRIMED);
    EXPECT_TRUE(cls.cgameStarted);
    EXPECT_STREQ(clConn.reliableCommands[(clConn.reliableSequence - 1) & 63], "vdr");
    EXPECT_EQ(strncmp(clConn.reliableCommands[clConn.reliableSequence & 63], "cp ", 3), 0);
    ASSERT_TRUE(FramesUntil([] { return cls.state == CLS_ACTIVE; })) << lastError;
    EXPECT_EQ(Hunk_FreeBytes(), free);
    EXPECT_EQ(errors, 0) << lastError;
}

TEST_F(ClientMain, RendererThatFailsToStartIsDroppedOnceAndTheClientGoesOnWithoutIt)
{
    StartLocalGame();
    rendererLog.startError = "Couldn't compile test program";
    const int starts = rendererLog.registrations;
    const int windowsClosed = rendererLog.shutdownsWithWindow;
    std::string message;
    Test_StartPrintCapture();
    EXPECT_EQ(Catch([] { Cmd_RunCommandLine("vid_restart"); }, &message), ERRLVL_DROP);
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(message, "Couldn't compile test program");
    EXPECT_NE(printed.find("vid_restart tries again"), std::string::npos) << printed;
    // Started once; the error's own recovery leaves it down, window and all.
    EXPECT_EQ(rendererLog.registrations, starts + 1);
    EXPECT_EQ(re.StartRegistration, nullptr);
    EXPECT_EQ(re.BeginFrame, nullptr);
    EXPECT_EQ(rendererLog.shutdownsWithWindow, windowsClosed + 2);
    EXPECT_EQ(cls.state, CLS_DISCONNECTED);
    EXPECT_NE(uivm, nullptr);

    // Frames, a new game and its release start no renderer and raise nothing.
    const int frames = rendererLog.beginFrames;
    for (int i = 0; i < 20; i++)
        Frame();
    StartLocalGame();
    EXPECT_NE(cgvm, nullptr);
    EXPECT_EQ(Catch([] { Cmd_RunCommandLine("disconnect"); }), ERRLVL_DISCONNECT);
    for (int i = 0; i < 5; i++)
        Frame();
    EXPECT_EQ(rendererLog.registrations, starts + 1);
    EXPECT_EQ(rendererLog.beginFrames, frames);
    EXPECT_EQ(errors, 0) << lastError;

    // Asked for again, it comes back.
    rendererLog.startError.clear();
    Command("vid_restart");
    EXPECT_EQ(rendererLog.registrations, starts + 2);
    Frame();
    EXPECT_EQ(rendererLog.beginFrames, frames + 1);
}

// ---------------------------------------------------------------------------
// Identity key and small commands

TEST_F(ClientMain, ShortKeyFileIsReplacedAndTheGuidFollowsTheServer)
{
    std::string key = root + "/base/jkey";
    Test_WriteFile(key, std::string(100, 'k'));
    Test_StartPrintCapture();
    CL_LoadIdentityKey();
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(printed, "JKEY file size != 2048, regenerating\nJKEY building random string\nJKEY generated\n");
    Test_StartPrintCapture();
    CL_LoadIdentityKey();
    EXPECT_EQ(Test_StopPrintCapture(), "JKEY found.\n");

    CL_RefreshGuid(nullptr, 0);
    std::string plain = Cvar_StringValue("cl_guid");
    ASSERT_EQ(plain.size(), 32u);
    for (char c : plain)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << plain;
    CL_RefreshGuid("10.0.0.1:27960", 14);
    std::string first = Cvar_StringValue("cl_guid");
    CL_RefreshGuid("10.0.0.2:27960", 14);
    std::string second = Cvar_StringValue("cl_guid");
    EXPECT_NE(first, second);
    EXPECT_NE(first, plain);

    Command("set cl_guidServerUniq 0");
    Command("connect 10.0.0.1");
    EXPECT_EQ(Cvar_StringValue("cl_guid"), plain);
    Command("set cl_guidServerUniq 1");
    Command("connect 10.0.0.1");
    EXPECT_EQ(Cvar_StringValue("cl_guid"), first);
    // A key file that is not 2048 bytes gives no identifier.
    Test_WriteFile(key, std::string(2047, 'k'));
    CL_RefreshGuid(nullptr, 0);
    EXPECT_STREQ(Cvar_StringValue("cl_guid"), "");
}

TEST_F(ClientMain, SmallCommands)
{
    Command("setenv E2E_FOO a b");
    EXPECT_STREQ(getenv("E2E_FOO"), "a b ");
    EXPECT_EQ(CommandOutput("setenv E2E_FOO"), "E2E_FOO=a b \n");
    EXPECT_EQ(CommandOutput("setenv E2E_NOT_THERE"), "E2E_NOT_THERE undefined\n");
    EXPECT_EQ(CommandOutput("setenv"), "");
    EXPECT_EQ(CommandOutput("model"), "model is set to brask\n");
    Command("model other");
    EXPECT_STREQ(Cvar_StringValue("headmodel"), "other");
    EXPECT_EQ(CommandOutput("fs_openedList"), "Opened PK3 Names: \n");
}

TEST_F(ClientMain, SystemInfoFromTheServerIsAppliedWithinLimits)
{
    cls.state = CLS_CONNECTED;
    Cvar_Get("e2e_local", "mine", 0);
    struct {
        const char *info;
        const char *printed;
    } cases[] = {
        {"\\fs_game\\..", "^3WARNING: Server sent invalid fs_game value ..\n"},
        {"\\fs_game\\.", "^3WARNING: Server sent invalid fs_game value .\n"},
        {"\\fs_game\\c:mods", "^3WARNING: Server sent invalid fs_game value c:mods\n"},
        {"\\fs_game\\/abs", "^3WARNING: Server sent invalid fs_game value /abs\n"},
        {"\\e2e_local\\theirs", "^3WARNING: server is not allowed to set e2e_local=theirs\n"},
    };
    for (const auto &c : cases) {
        cl.gameState.dataCount = 1;
        cl.gameState.stringOffsets[1] = 1;
        J_strncpyz(cl.gameState.stringData + 1, c.info, 1000);
        Test_StartPrintCapture();
        CL_ApplySystemInfo();
        EXPECT_EQ(Test_StopPrintCapture(), c.printed) << c.info;
        EXPECT_STREQ(Cvar_StringValue("fs_game"), "");
        EXPECT_STREQ(Cvar_StringValue("e2e_local"), "mine");
    }
}
