// Challenges, connects and drops; client messages, commands and moves;
// userinfo; the pure check; downloads.
#include "sv_harness.h"
#include "sv_zip.h"

#include <memory>
#include <set>
#include <vector>

namespace {

class ClientTest : public RigTest {
protected:
    ClientTest() : RigTest("client") {}

    static std::string LastPrint(const TestClient &c)
    {
        for (auto it = c.outOfBand.rbegin(); it != c.outOfBand.rend(); ++it)
            if (it->compare(0, 6, "print\n") == 0)
                return it->substr(6);
        return "";
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Challenges

TEST_F(ClientTest, ChallengeIsKeptPerAddressAndPort)
{
    rig.Command("map jx_rooms");
    TestClient a(&rig), b(&rig);
    std::string first = a.Request("getchallenge");
    ASSERT_EQ(first.compare(0, 18, "challengeResponse "), 0);
    EXPECT_EQ(a.Request("getchallenge"), first);
    std::string other = b.Request("getchallenge");
    EXPECT_NE(other, first);
}

TEST_F(ClientTest, ChallengesAreUnpredictable)
{
    rig.Command("map jx_rooms");
    // Every requester stays open to the end: a closed one's port may be handed
    // to the next, and the same address rightly gets the same challenge back.
    std::set<int> seen;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 20; i++) {
        clients.push_back(std::make_unique<TestClient>(&rig));
        TestClient &c = *clients.back();
        std::string answer = c.Request("getchallenge");
        int value = ChallengeIn(answer);
        ASSERT_GE(value, 0) << answer;
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST_F(ClientTest, OldestChallengeIsReusedWhenTheTableIsFull)
{
    rig.Command("map jx_rooms");
    TestClient victim(&rig);
    std::string answer = victim.Request("getchallenge");
    victim.challenge = ChallengeIn(answer);
    ASSERT_GE(victim.challenge, 0) << answer;
    // 1024 other requesters, on IPX addresses: their answers go nowhere.
    for (int i = 0; i < MAX_CHALLENGES; i++) {
        netAddress_t other = {};
        other.type = ADDR_IPX;
        other.ipx[8] = (byte)(i >> 8);
        other.ipx[9] = (byte)i;
        svs.time++;
        SVC_IssueChallenge(other);
    }
    victim.skipChallenge = true;
    EXPECT_FALSE(victim.Connect());
    EXPECT_EQ(LastPrint(victim), "No or bad challenge for address.\n");
}

// ---------------------------------------------------------------------------
// Connects

TEST_F(ClientTest, RefusalsAnswerWithAPrint)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    c.SendConnect("\\protocol\\67\\challenge\\1");
    EXPECT_EQ(LastPrint(c), "Server uses protocol version 68.\n");
    c.SendConnect("\\protocol\\68\\challenge\\1\\name\\x");
    EXPECT_EQ(LastPrint(c), "No or bad challenge for address.\n");
    std::string big = "\\protocol\\68\\challenge\\1\\pad\\" + std::string(1000, 'p');
    c.SendConnect(big);
    EXPECT_EQ(LastPrint(c), "Userinfo string length exceeded.  Try removing setu cvars from your config.\n");
    TestClient denied(&rig);
    EXPECT_FALSE(denied.Connect("\\deny\\1"));
    EXPECT_EQ(LastPrint(denied), "Denied by the test game\n");
    EXPECT_EQ(svs.clients[0].state, CS_FREE);
}

TEST_F(ClientTest, FullServerAndPrivateSlots)
{
    Cvar_SetForced("sv_maxclients", "4");
    Cvar_SetForced("sv_privateClients", "2");
    Cvar_SetForced("sv_privatePassword", "vip");
    rig.Command("map jx_rooms");
    TestClient a(&rig), b(&rig), c(&rig), d(&rig);
    ASSERT_TRUE(a.Connect());
    ASSERT_TRUE(b.Connect());
    EXPECT_EQ(svs.clients[2].state, CS_CONNECTED);
    EXPECT_EQ(svs.clients[3].state, CS_CONNECTED);
    EXPECT_FALSE(c.Connect());
    EXPECT_EQ(LastPrint(c), "Server is full.\n");
    EXPECT_FALSE(d.Connect("\\password\\VIP"));   // exact match only
    ASSERT_TRUE(d.Connect("\\password\\vip"));
    EXPECT_EQ(svs.clients[0].state, CS_CONNECTED);
}

TEST_F(ClientTest, LocalPlayerNeedsNoChallenge)
{
    rig.Command("map jx_rooms");
    TestClient local(&rig, 0, true);
    ASSERT_TRUE(local.Connect());
    EXPECT_STREQ(Info_ValueForKey(svs.clients[0].userinfo, "ip"), "localhost");
    ASSERT_TRUE(local.EnterGame());
    EXPECT_EQ(local.parseError, "");
}

TEST_F(ClientTest, ReconnectTooSoonIsIgnoredLaterTheSlotIsReused)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.EnterGame());
    c.connected = false;
    Cvar_SetForced("developer", "1");
    Test_StartPrintCapture();
    EXPECT_FALSE(c.Connect());
    std::string out = Test_StopPrintCapture();
    Cvar_SetForced("developer", "0");
    EXPECT_NE(out.find(":reconnect rejected : too soon\n"), std::string::npos) << out;
    EXPECT_EQ(svs.clients[0].state, CS_ACTIVE);

    // Give the slot a queued message and a download buffer to leak.
    serverClient *cl = &svs.clients[0];
    for (int i = 0; i < 40; i++)
        Frames({&c}, 1);
    int blocks = 0;
    int bytes = Z_ZoneStats(0, &blocks);
    svs.time += 4000;
    for (int i = 0; i < 3; i++) {
        cl->dlBlockData[0] = (byte *)Z_Malloc(MAX_DOWNLOAD_BLOCK);
        queuedMessage *q = (queuedMessage *)Z_Malloc(sizeof(queuedMessage));
        MSG_InitBuffer(&q->msg, q->data, sizeof(q->data));
        MSG_WriteInt32(&q->msg, 0);
        MSG_WriteUInt8(&q->msg, svc_end);
        q->next = nullptr;
        cl->sendQueueHead = q;
        cl->sendQueueTail = &q->next;
        c.connected = false;
        Test_StartPrintCapture();
        bool ok = c.Connect();
        out = Test_StopPrintCapture();
        ASSERT_TRUE(ok) << out;
        EXPECT_NE(out.find(":reconnect\n"), std::string::npos);
        EXPECT_EQ(cl->state, CS_CONNECTED);
        svs.time += 4000;
    }
    int blocksAfter = 0;
    EXPECT_EQ(Z_ZoneStats(0, &blocksAfter), bytes);
    EXPECT_EQ(blocksAfter, blocks);
    for (int i = 1; i < svs.clientCount; i++)
        EXPECT_EQ(svs.clients[i].state, CS_FREE);
}

TEST_F(ClientTest, RefusedReconnectTellsTheGameTheOldPlayerLeft)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.EnterGame());
    EXPECT_EQ(rig.CommandOutput("tg_clients"), "tg_clients: 0\n");
    svs.time += 4000;   // past the reconnect limit
    c.connected = false;
    EXPECT_FALSE(c.Connect("\\deny\\1"));
    EXPECT_EQ(svs.clients[0].state, CS_FREE);
    // The game heard the old player leave before it refused the new connect.
    EXPECT_EQ(rig.CommandOutput("tg_clients"), "tg_clients:\n");
    // An accepted reconnect: the game lists the player once, as connected.
    svs.time += 4000;
    c.connected = false;
    ASSERT_TRUE(c.Connect());
    EXPECT_EQ(rig.CommandOutput("tg_clients"), "tg_clients: 0\n");
}

TEST_F(ClientTest, DropsTimeOutsAndZombies)
{
    rig.Command("map jx_rooms");
    Cvar_SetForced("sv_timeout", "1");
    Cvar_SetForced("sv_zombietime", "1");
    TestClient quiet(&rig), dropped(&rig);
    ASSERT_TRUE(quiet.Connect());
    ASSERT_TRUE(dropped.Connect());
    rig.Command("clientkick 1");
    EXPECT_EQ(svs.clients[1].state, CS_ZOMBIE);
    // Dropping a zombie again changes nothing.
    int seq = svs.clients[0].commandSequence;
    rig.Catch([] { SV_DisconnectClient(&svs.clients[1], "again"); });
    EXPECT_EQ(svs.clients[0].commandSequence, seq);
    // 1 s of silence, then five more frames: the silent one is gone, with
    // no zombie period; the zombie is freed after its second.
    for (int i = 0; i < 20; i++)
        rig.Frame();
    EXPECT_EQ(svs.clients[0].state, CS_CONNECTED);
    for (int i = 0; i < 6; i++)
        rig.Frame();
    EXPECT_EQ(svs.clients[0].state, CS_FREE);
    EXPECT_EQ(svs.clients[1].state, CS_FREE);
}

TEST_F(ClientTest, LocalPlayerTakesTheLastBotsSlot)
{
    Cvar_SetForced("sv_maxclients", "2");
    rig.Command("map jx_rooms");
    rig.Command("tg_addbot b0");
    rig.Command("tg_addbot b1");
    TestClient local(&rig, 0, true);
    ASSERT_TRUE(local.Connect());
    EXPECT_EQ(svs.clients[1].netchan.remote.type, ADDR_LOOPBACK);
    EXPECT_EQ(svs.clients[0].netchan.remote.type, ADDR_BOT);
}

TEST_F(ClientTest, LocalPlayerOnAServerFullOfHumansIsFatal)
{
    Cvar_SetForced("sv_maxclients", "1");
    rig.Command("map jx_rooms");
    TestClient remote(&rig);
    ASSERT_TRUE(remote.Connect());
    TestClient local(&rig, 0, true);
    rig.allowErrors = true;
    local.Connect();
    EXPECT_EQ(rig.lastErrorLevel, ERRLVL_FATAL);
    EXPECT_EQ(rig.lastError, "server is full on local connect\n");
}

// ---------------------------------------------------------------------------
// Client messages

TEST_F(ClientTest, ResentCommandRunsOnce)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.EnterGame());
    c.QueueCommand("echo once");
    // Both messages carry the command until the server acknowledges it.
    c.SendMessage();
    c.SendMessage();
    Frames({&c}, 3);
    EXPECT_EQ(Count(c, "print \"echo once\n\""), 1);
}

TEST_F(ClientTest, GapInCommandNumbersDropsTheClient)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect("", "gappy"));
    ASSERT_TRUE(c.EnterGame());
    Test_StartPrintCapture();
    c.SendNumberedCommand(svs.clients[0].clientCommandSequence + 3, "echo late");
    rig.Pump();
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("Client gappy lost 2 clientCommands\n"), std::string::npos) << out;
    EXPECT_EQ(svs.clients[0].state, CS_ZOMBIE);
}

TEST_F(ClientTest, FloodProtectionSparesTableCommands)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.EnterGame());
    c.QueueCommand("echo first");
    c.QueueCommand("echo second");
    c.QueueCommand("download nothing.pk3");
    Cvar_SetForced("developer", "1");
    Test_StartPrintCapture();
    c.SendMessage();
    rig.Pump();
    std::string out = Test_StopPrintCapture();
    Cvar_SetForced("developer", "0");
    EXPECT_NE(out.find("client text ignored for tester: echo\n"), std::string::npos) << out;
    EXPECT_STREQ(svs.clients[0].dlName, "nothing.pk3");
    Frames({&c}, 2);
    EXPECT_EQ(Count(c, "print \"echo first\n\""), 1);
    EXPECT_EQ(Count(c, "print \"echo second\n\""), 0);
}

// One client's burst of userinfo changes reaches the others as configstring
// changes: unchecked, it would fill their reliable rings and drop them.
TEST_F(ClientTest, UserinfoFloodDropsNobodyAndTheNewestNameWins)
{
    rig.Command("map jx_rooms");
    TestClient a(&rig), b(&rig);
    ASSERT_TRUE(a.Connect("", "flooder"));
    ASSERT_TRUE(b.Connect("", "bystander"));
    ASSERT_TRUE(a.EnterGame());
    ASSERT_TRUE(b.EnterGame());
    Frames({&a, &b}, 30);   // past the flood time of anything sent so far
    std::string newest;
    for (int batch = 0; batch < 2; batch++) {
        for (int i = 0; i < 60; i++) {
            newest = "flood" + std::to_string(batch * 60 + i);
            a.QueueCommand("userinfo \"\\name\\" + newest + "\\rate\\25000\\snaps\\20\"");
        }
        // b stays silent meanwhile: nothing it was sent is acknowledged.
        a.SendMessage();
        rig.Pump();
        a.Poll();
    }
    EXPECT_EQ(svs.clients[1].state, CS_ACTIVE);
    EXPECT_LE(svs.clients[1].commandSequence - svs.clients[1].commandAcknowledge, 4);
    EXPECT_EQ(svs.clients[0].state, CS_ACTIVE);
    // Once the flooder is quiet for the flood time, its newest userinfo
    // takes effect and reaches everyone.
    Frames({&a, &b}, 30);
    EXPECT_STREQ(svs.clients[0].name, newest.c_str());
    EXPECT_EQ(b.configstrings[544], newest);
    EXPECT_FALSE(b.disconnected);
    EXPECT_FALSE(a.disconnected);
}

// The ping is measured to the newest message that still acknowledges a
// frame, not to the first.
TEST_F(ClientTest, EveryMoveMessageNotesTheAcknowledgeTime)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.EnterGame());
    int acked = c.serverMessageSequence;
    for (int i = 0; i < 3; i++) {
        c.SendMessage();
        rig.Frame();   // c reads nothing: it acknowledges the same message
        EXPECT_EQ(svs.clients[0].frames[acked & PACKET_MASK].ackTime, svs.time - 50) << i;
    }
}

TEST_F(ClientTest, TooManyUserCommandsApplyNone)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.EnterGame());
    Frames({&c}, 2);
    int last = svs.clients[0].lastUserCmd.cmdTime;
    Test_StartPrintCapture();
    c.SendMessage(true, 33);
    rig.Pump();
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("cmdCount > MAX_PACKET_USERCMDS\n"), std::string::npos);
    EXPECT_EQ(svs.clients[0].lastUserCmd.cmdTime, last);
    // 32 are fine, and a command older than the last applied is skipped.
    c.SendMessage(true, 32);
    rig.Pump();
    EXPECT_EQ(svs.clients[0].lastUserCmd.cmdTime, c.cmd.cmdTime);
    c.cmd.cmdTime -= 1000;
    c.forward = 100;
    int applied = svs.clients[0].lastUserCmd.cmdTime;
    c.SendMessage(true, 1);
    rig.Pump();
    EXPECT_EQ(svs.clients[0].lastUserCmd.cmdTime, applied);
}

TEST_F(ClientTest, MovesReachTheGameModule)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.EnterGame());
    float x = SV_GameClientAt(0)->origin[0];
    c.forward = 64;
    Frames({&c}, 5);
    EXPECT_GT(SV_GameClientAt(0)->origin[0], x + 10);
    EXPECT_GT(c.Latest()->ps.origin[0], x);
    EXPECT_EQ(c.Latest()->ps.commandTime, svs.clients[0].lastUserCmd.cmdTime);
}

TEST_F(ClientTest, BadOpIsReported)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.EnterGame());
    static byte data[64];
    msg_t m;
    MSG_InitBuffer(&m, data, sizeof(data));
    MSG_WriteInt32(&m, c.serverId);
    MSG_WriteInt32(&m, svs.clients[0].netchan.outSequence - 1);
    MSG_WriteInt32(&m, 0);
    MSG_WriteUInt8(&m, 77);
    Test_StartPrintCapture();
    c.Transmit(m.buffer, m.usedSize);
    rig.Pump();
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("WARNING: bad command byte for client 0\n"), std::string::npos) << out;
}

TEST_F(ClientTest, UserinfoSettings)
{
    Cvar_SetForced("sv_lanForceRate", "0");
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.EnterGame());
    serverClient *cl = &svs.clients[0];
    struct Case {
        const char *info;
        int rate, snapshotMsec;
        const char *handicap;
    } cases[] = {
        {"\\name\\a\\rate\\500\\snaps\\30", 1000, 50, ""},
        {"\\name\\a\\rate\\200000\\snaps\\0", 90000, 1000, ""},
        {"\\name\\a\\snaps\\10\\handicap\\150", 3000, 100, "100"},
        {"\\name\\a\\handicap\\50", 3000, 50, "50"},
        {"\\name\\a\\handicap\\00050", 3000, 50, "100"},
    };
    // Each change comes more than the flood time after the one before.
    for (const Case &k : cases) {
        c.QueueCommand(std::string("userinfo \"") + k.info + "\"");
        Frames({&c}, 25);
        EXPECT_EQ(cl->rate, k.rate) << k.info;
        EXPECT_EQ(cl->snapshotMsec, k.snapshotMsec) << k.info;
        EXPECT_STREQ(Info_ValueForKey(cl->userinfo, "handicap"), k.handicap) << k.info;
        EXPECT_STREQ(Info_ValueForKey(cl->userinfo, "ip"), ("127.0.0.1:" + std::to_string(c.port)).c_str());
    }
    // A client cannot give itself an address.
    c.QueueCommand("userinfo \"\\name\\b\\ip\\1.2.3.4:5\"");
    Frames({&c}, 25);
    EXPECT_STREQ(Info_ValueForKey(cl->userinfo, "ip"), ("127.0.0.1:" + std::to_string(c.port)).c_str());
    EXPECT_STREQ(cl->name, "b");
    // One that would grow past the limit with the address is dropped.
    c.QueueCommand("userinfo \"\\name\\c\\pad\\" + std::string(1000, 'p') + "\"");
    Frames({&c}, 25);
    EXPECT_EQ(cl->state, CS_ZOMBIE);
}

// ---------------------------------------------------------------------------
// Pure servers

namespace {

class PureTest : public ClientTest {
protected:
    int cgameSum = 0, uiSum = 0;
    std::vector<int> paks;

    void SetUp() override
    {
        ClientTest::SetUp();
        std::string base = rig.root + "/base/basej3/";
        Test_WriteFile(base + "pak0.pk3", Zip_Build({{"vm/cgame.jvm", "cgame code"}, {"vm/ui.jvm", "ui code"}}));
        Test_WriteFile(base + "pak1.pk3", Zip_Build({{"scripts/extra.txt", "more"}}));
        Cvar_SetForced("sv_pure", "1");
        rig.Command("map jx_rooms");
        ASSERT_EQ(FS_FindInPurePak("vm/cgame.jvm", &cgameSum), 1);
        ASSERT_EQ(FS_FindInPurePak("vm/ui.jvm", &uiSum), 1);
        const char *list = FS_PakPureChecksumList();
        while (*list) {
            paks.push_back(atoi(list));
            while (*list && *list != ' ')
                list++;
            while (*list == ' ')
                list++;
        }
        ASSERT_EQ(paks.size(), 2u);
    }
    std::string Cp(const std::vector<int> &sums, int serverId)
    {
        int check = svMap.checksumFeed;
        std::string text = "cp " + std::to_string(serverId) + " " + std::to_string(cgameSum) + " " +
                           std::to_string(uiSum) + " @";
        for (int s : sums) {
            text += " " + std::to_string(s);
            check ^= s;
        }
        check ^= (int)sums.size();
        return text + " " + std::to_string(check);
    }
};

}  // namespace

TEST_F(PureTest, ClientWithoutThePakListWaitsPrimed)
{
    EXPECT_STRNE(Cvar_StringValue("sv_paks"), "");
    EXPECT_NE(std::string(Cvar_StringValue("sv_referencedPakNames")).find("basej3/pak0"), std::string::npos);
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    Frames({&c}, 10);
    EXPECT_EQ(svs.clients[0].state, CS_PRIMED);
}

TEST_F(PureTest, PakListInAnyOrderPassesARepeatFails)
{
    TestClient c(&rig), d(&rig);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(d.Connect());
    Frames({&c, &d}, 2, false);
    c.QueueCommand(Cp({paks[1], paks[0]}, svMap.serverId));
    ASSERT_TRUE(c.EnterGame());
    EXPECT_EQ(svs.clients[0].pureVerified, 1);

    d.QueueCommand(Cp({paks[0], paks[0]}, svMap.serverId));
    Frames({&d}, 3);
    EXPECT_EQ(svs.clients[1].state, CS_ZOMBIE);
    EXPECT_EQ(Count(d, "disconnect \"Unpure client detected. Invalid .PK3 files referenced!\""), 1);
}

TEST_F(PureTest, OutdatedPakListIsIgnoredAndVdrAsksAgain)
{
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    Frames({&c}, 2, false);
    c.QueueCommand(Cp({paks[0], paks[1]}, svMap.serverId - 1));
    Frames({&c}, 3);
    EXPECT_EQ(svs.clients[0].gotPakList, 0);
    EXPECT_EQ(svs.clients[0].state, CS_PRIMED);
    c.QueueCommand(Cp({paks[0], paks[1]}, svMap.serverId));
    ASSERT_TRUE(c.EnterGame());
    int gamestates = c.gamestates;
    c.QueueCommand("vdr");
    Frames({&c}, 3);
    EXPECT_GT(c.gamestates, gamestates);   // active without a list: the gamestate again
}

TEST_F(PureTest, ProtectedBasePaksAreNotOffered)
{
    Cvar_SetForced("sv_allowDownload", "1");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    c.QueueCommand("download basej3/pak0.pk3");
    Frames({&c}, 3, false);
    EXPECT_EQ(c.downloadSize, -1);
    EXPECT_EQ(c.downloadError, "Cannot autodownload Tavi pk3 file \"basej3/pak0.pk3\"");
}

// ---------------------------------------------------------------------------
// Downloads

namespace {

class DownloadTest : public ClientTest {
protected:
    std::string pak;
    void SetUp() override
    {
        rig.Start("download", {{"fs_game", "testmod"}});
        // Native modules load from the game directory.
        Test_MakeDirs(rig.root + "/base/testmod");
        CopyFileA((rig.root + "/base/basej3/jbgamex86.dll").c_str(), (rig.root + "/base/testmod/jbgamex86.dll").c_str(),
                  FALSE);
        pak = Zip_OfSize(5000, 7);
        Test_WriteFile(rig.root + "/base/testmod/dlpak.pk3", pak);
        Test_WriteFile(rig.root + "/base/testmod/big.pk3", Zip_OfSize(300000, 9));
        Cvar_SetForced("sv_allowDownload", "1");
        rig.Command("map jx_rooms");
    }
};

}  // namespace

TEST_F(DownloadTest, ReferencedPakGoesOutBlockByBlock)
{
    ASSERT_EQ(pak.size(), 5000u);
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    c.QueueCommand("download testmod/dlpak.pk3");
    for (int i = 0; i < 40 && !c.downloadDone; i++)
        Frames({&c}, 1, false);
    ASSERT_TRUE(c.downloadDone) << c.downloadError;
    EXPECT_EQ(c.downloadSize, 5000);
    EXPECT_EQ(c.downloadBlocks, (std::vector<int>{2048, 2048, 904, 0}));
    EXPECT_EQ(c.downloadData, pak);
    Frames({&c}, 2, false);
    EXPECT_STREQ(svs.clients[0].dlName, "");
    EXPECT_EQ(svs.clients[0].dlFile, 0);
}

TEST_F(DownloadTest, TheEngineOpensItsOwnSpellingOfThePak)
{
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    c.QueueCommand("download TESTMOD\\DLPAK.PK3");
    for (int i = 0; i < 40 && !c.downloadDone; i++)
        Frames({&c}, 1, false);
    EXPECT_TRUE(c.downloadDone);
    EXPECT_EQ(c.downloadData, pak);
}

TEST_F(DownloadTest, RefusalsNameTheFile)
{
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    struct Case {
        const char *name, *allow, *error;
    } cases[] = {
        {"testmod/other.pk3", "1", "File \"testmod/other.pk3\" is not referenced and cannot be downloaded."},
        {"testmod/dlpak.txt", "1", "File \"testmod/dlpak.txt\" is not referenced and cannot be downloaded."},
        {"../testmod/dlpak.pk3", "1", "File \"../testmod/dlpak.pk3\" is not referenced and cannot be downloaded."},
        {"testmod/dlpak.pk3", "0",
         "Could not download \"testmod/dlpak.pk3\" because autodownloading is disabled on the server.\n\nThe server "
         "you are connecting to is not a pure server, set autodownload to No in your settings and you might be "
         "able to join the game anyway.\n"},
        {"testmod/dlpak.pk3", "5",
         "Could not download \"testmod/dlpak.pk3\" because autodownloading is disabled on the server.\n\nThe server "
         "you are connecting to is not a pure server, set autodownload to No in your settings and you might be "
         "able to join the game anyway.\n"},
    };
    for (const Case &k : cases) {
        Cvar_SetForced("sv_allowDownload", k.allow);
        c.downloadSize = -2;
        c.downloadError.clear();
        c.QueueCommand(std::string("download ") + k.name);
        Frames({&c}, 3, false);
        EXPECT_EQ(c.downloadSize, -1) << k.name;
        EXPECT_EQ(c.downloadError, k.error) << k.name;
        EXPECT_STREQ(svs.clients[0].dlName, "");
    }
}

TEST_F(DownloadTest, AcknowledgingABlockTwiceBreaksTheDownload)
{
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    c.autoAckDownload = false;
    c.QueueCommand("download testmod/dlpak.pk3");
    for (int i = 0; i < 10 && c.nextBlock < 2; i++)
        Frames({&c}, 1, false);
    ASSERT_GE(c.nextBlock, 2);
    c.QueueCommand("nextdl 0");
    c.QueueCommand("nextdl 1");
    c.QueueCommand("nextdl 1");
    Frames({&c}, 2, false);
    EXPECT_EQ(svs.clients[0].state, CS_ZOMBIE);
    EXPECT_EQ(Count(c, "disconnect \"broken download\""), 1);
}

TEST_F(DownloadTest, AcknowledgingAnUnreadBlockBreaksTheDownload)
{
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    c.QueueCommand("nextdl 0");   // nothing was read yet
    Frames({&c}, 2, false);
    EXPECT_EQ(svs.clients[0].state, CS_ZOMBIE);
}

TEST_F(DownloadTest, FastDownloadNeverOverflowsTheMessage)
{
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect("\\snaps\\1"));
    EXPECT_EQ(svs.clients[0].rate, 99999);
    EXPECT_EQ(svs.clients[0].snapshotMsec, 1000);
    c.QueueCommand("download testmod/big.pk3");
    Test_StartPrintCapture();
    for (int i = 0; i < 400 && !c.downloadDone; i++)
        Frames({&c}, 1, false);
    Frames({&c}, 3, false);   // the acknowledgement of the end block
    std::string out = Test_StopPrintCapture();
    ASSERT_TRUE(c.downloadDone);
    EXPECT_EQ(c.downloadData.size(), 300000u);
    EXPECT_EQ(out.find("overflowed"), std::string::npos);
    EXPECT_NE(out.find("clientDownload: 0 : file \"testmod/big.pk3\" completed\n"), std::string::npos);
}

TEST_F(DownloadTest, StopAndNewRequestsEndTheDownload)
{
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    c.autoAckDownload = false;
    c.QueueCommand("download testmod/big.pk3");
    Frames({&c}, 3, false);
    EXPECT_NE(svs.clients[0].dlFile, 0);
    c.QueueCommand("stopdl");
    Frames({&c}, 2, false);
    EXPECT_EQ(svs.clients[0].dlFile, 0);
    EXPECT_STREQ(svs.clients[0].dlName, "");
    for (int i = 0; i < MAX_DOWNLOAD_WINDOW; i++)
        EXPECT_EQ(svs.clients[0].dlBlockData[i], nullptr);
    int gamestates = c.gamestates;
    c.QueueCommand("donedl");
    // The gamestate waits behind the fragments of the last long message.
    for (int i = 0; i < 40 && c.gamestates == gamestates; i++)
        Frames({&c}, 1, false);
    EXPECT_EQ(c.gamestates, gamestates + 1);
}
