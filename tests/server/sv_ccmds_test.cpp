// Operator commands: maps and restarts, kicks, reports, chat, shutdown.
#include "sv_harness.h"

namespace {

class OperatorTest : public RigTest {
protected:
    OperatorTest() : RigTest("operator") {}
};

}  // namespace

TEST_F(OperatorTest, KickBySlotNumberOrByName)
{
    rig.Command("map jx_rooms");
    TestClient alice(&rig), three(&rig);
    ASSERT_TRUE(alice.Connect("", "alice"));
    ASSERT_TRUE(three.Connect("", "3"));
    // Slot 3 is free, so "3" names the player called 3 (slot 1).
    rig.Command("kick 3");
    EXPECT_EQ(svs.clients[1].state, CS_ZOMBIE);
    EXPECT_EQ(svs.clients[0].state, CS_CONNECTED);
    // A slot number in use is taken as the slot.
    rig.Command("kick 0");
    EXPECT_EQ(svs.clients[0].state, CS_ZOMBIE);
    std::string out = rig.CommandOutput("kick nobody");
    EXPECT_EQ(out, "Player nobody is not on the server\n");
    out = rig.CommandOutput("kick");
    EXPECT_EQ(out, "Usage: kick <player name>\nkick all = kick everyone\nkick allbots = kick all bots\n");
}

TEST_F(OperatorTest, KickByColourlessNameIgnoringCase)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect("", "^1Red^7Baron"));
    rig.Command("kick redbaron");
    EXPECT_EQ(svs.clients[0].state, CS_ZOMBIE);
}

TEST_F(OperatorTest, KickAllSparesTheLocalPlayer)
{
    rig.Command("map jx_rooms");
    TestClient local(&rig, 0, true), remote(&rig);
    ASSERT_TRUE(local.Connect());
    ASSERT_TRUE(remote.Connect());
    rig.Command("tg_addbot robo");
    ASSERT_EQ(svs.clients[2].netchan.remote.type, ADDR_BOT);
    rig.Command("kick all");
    EXPECT_EQ(svs.clients[0].state, CS_CONNECTED);
    EXPECT_EQ(svs.clients[1].state, CS_ZOMBIE);
    EXPECT_EQ(svs.clients[2].state, CS_ZOMBIE);
    EXPECT_EQ(svs.clients[1].lastPacketTime, svs.time);

    // Naming the local player kicks nobody but tells everyone.
    ASSERT_TRUE(local.EnterGame());
    rig.Command("kick 0");
    EXPECT_EQ(svs.clients[0].state, CS_ACTIVE);
    Frames({&local}, 1);
    EXPECT_TRUE(Has(local, "print \"Cannot kick host player\n\""));
}

TEST_F(OperatorTest, KickAllBotsOnly)
{
    rig.Command("map jx_rooms");
    TestClient remote(&rig);
    ASSERT_TRUE(remote.Connect());
    rig.Command("tg_addbot b1");
    rig.Command("tg_addbot b2");
    rig.Command("kick allbots");
    EXPECT_EQ(svs.clients[0].state, CS_CONNECTED);
    EXPECT_EQ(svs.clients[1].state, CS_ZOMBIE);
    EXPECT_EQ(svs.clients[2].state, CS_ZOMBIE);
}

TEST_F(OperatorTest, ClientKickTakesSlotNumbersOnly)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    EXPECT_EQ(rig.CommandOutput("clientkick x1"), "Bad slot number: x1\n");
    EXPECT_EQ(rig.CommandOutput("clientkick 9"), "Bad client slot: 9\n");
    EXPECT_EQ(rig.CommandOutput("clientkick 5"), "Client 5 is not active\n");
    EXPECT_EQ(rig.CommandOutput("clientkick"), "Usage: kicknum <client number>\n");
    rig.Command("clientkick 0");
    EXPECT_EQ(svs.clients[0].state, CS_ZOMBIE);
}

TEST_F(OperatorTest, DelayedRestartWaitsAndAnnouncesItsTime)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.EnterGame());
    int bit = svs.snapFlagServerBit;
    int due = svMap.time + 5000;
    rig.Command("map_restart");
    EXPECT_EQ(svMap.restartTime, due);
    EXPECT_EQ(std::string(SV_ConfigstringText(5)), std::to_string(svMap.restartTime));
    rig.Command("map_restart");   // one is pending: ignored
    EXPECT_EQ(svMap.restartTime, due);
    int id = svMap.serverId;
    Frames({&c}, 95);
    EXPECT_EQ(svMap.serverId, id);
    Frames({&c}, 10);
    EXPECT_NE(svMap.serverId, id);
    EXPECT_EQ(svMap.restartedServerId, id);
    EXPECT_EQ(svMap.restartTime, 0);
    EXPECT_NE(svs.snapFlagServerBit, bit);
    EXPECT_EQ(svs.clients[0].state, CS_ACTIVE);
    Frames({&c}, 3);
    EXPECT_TRUE(Has(c, "map_restart\n"));
    EXPECT_EQ(c.parseError, "");
}

TEST_F(OperatorTest, ImmediateRestartRunsOncePerFrame)
{
    rig.Command("map jx_rooms");
    frameEventTime += 50;
    int time = svMap.time;
    Test_StartPrintCapture();
    rig.Command("map_restart 0");
    rig.Command("map_restart 0");
    std::string out = Test_StopPrintCapture();
    size_t first = out.find("test game: init at");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(out.find("test game: init at", first + 1), std::string::npos);
    EXPECT_NE(out.find("restart 1"), std::string::npos);
    EXPECT_EQ(svMap.time, time + 400);
    // With warm-up on, a delay restarts at once too.
    frameEventTime += 50;
    Cvar_SetForced("g_doWarmup", "1");
    rig.Command("map_restart 7");
    EXPECT_EQ(svMap.restartTime, 0);
    EXPECT_EQ(svMap.serverId, frameEventTime);
}

TEST_F(OperatorTest, LatchedChangeRespawnsInsteadOfRestarting)
{
    rig.Command("map jx_rooms");
    rig.Command("sv_maxclients 16");
    frameEventTime += 50;
    std::string out = rig.CommandOutput("map_restart 0");
    EXPECT_NE(out.find("variable change -- restarting.\n"), std::string::npos);
    EXPECT_NE(out.find("------ Server Initialization ------\n"), std::string::npos);
    EXPECT_EQ(svs.clientCount, 16);
}

TEST_F(OperatorTest, SinglePlayerMapsLatchEightClients)
{
    Cvar_SetForced("sv_maxclients", "12");
    rig.Command("spmap jx_rooms");
    EXPECT_EQ(svs.clientCount, 8);
    EXPECT_EQ(Cvar_IntValue("g_gametype"), 2);
    EXPECT_EQ(Cvar_IntValue("sv_cheats"), 0);
    // Single-player servers answer neither info nor challenge requests.
    TestClient c(&rig);
    EXPECT_EQ(c.Request("getinfo x"), "");
    EXPECT_EQ(c.Request("getchallenge"), "");
    rig.Command("devmap jx_rooms");
    EXPECT_EQ(Cvar_IntValue("g_gametype"), 0);
    EXPECT_EQ(Cvar_IntValue("sv_cheats"), 1);
    rig.Command("map jx_rooms");
    EXPECT_EQ(Cvar_IntValue("sv_cheats"), 0);
}

TEST_F(OperatorTest, SayQueuesAChatLineForEveryone)
{
    rig.Command("map jx_rooms");
    TestClient a(&rig), b(&rig);
    ASSERT_TRUE(a.Connect());
    ASSERT_TRUE(b.Connect());
    ASSERT_TRUE(a.EnterGame());
    ASSERT_TRUE(b.EnterGame());
    rig.Command("say hello there");
    rig.Command("say \"quoted\"");
    Frames({&a, &b}, 2);
    for (TestClient *c : {&a, &b}) {
        EXPECT_TRUE(Has(*c, "chat \"console: hello there\n\""));
        EXPECT_TRUE(Has(*c, "chat \"console: quoted\n\""));
    }
}

TEST_F(OperatorTest, StatusListsTheSlots)
{
    EXPECT_EQ(rig.CommandOutput("status"), "Server is not running.\n");
    rig.Command("map jx_rooms");
    TestClient a(&rig);
    ASSERT_TRUE(a.Connect("", "alice"));
    std::string out = rig.CommandOutput("status");
    EXPECT_EQ(out.find("map: jx_rooms\n"
                       "num score ping name            lastmsg address               jport rate\n"
                       "--- ----- ---- --------------- ------- --------------------- ----- -----\n"),
              0u)
        << out;
    char line[256];
    std::string address = "127.0.0.1:" + std::to_string(a.port);
    // On the local network (127.0.0.1 is) the rate is forced to 99999.
    snprintf(line, sizeof(line), "  0     0 CNCT alice^7%11s%7i %-22s%5d 99999\n", "", 0, address.c_str(), a.jport);
    EXPECT_NE(out.find(line), std::string::npos) << out << "\nwanted:\n" << line;
    EXPECT_EQ(out.back(), '\n');
}

TEST_F(OperatorTest, InfoReports)
{
    rig.Command("map jx_rooms");
    std::string out = rig.CommandOutput("serverinfo");
    EXPECT_EQ(out.find("Server info settings:\n"), 0u);
    EXPECT_NE(out.find("mapname"), std::string::npos);
    out = rig.CommandOutput("systeminfo");
    EXPECT_EQ(out.find("System info settings:\n"), 0u);
    EXPECT_NE(out.find("sv_serverid"), std::string::npos);
    TestClient a(&rig);
    ASSERT_TRUE(a.Connect("\\color\\4", "alice"));
    out = rig.CommandOutput("dumpuser alice");
    EXPECT_EQ(out.find("userinfo\n--------\n"), 0u);
    EXPECT_NE(out.find("color"), std::string::npos);
    EXPECT_NE(out.find("127.0.0.1:"), std::string::npos);   // the ip key the server added
    EXPECT_EQ(rig.CommandOutput("dumpuser"), "Usage: info <userid>\n");
}

TEST_F(OperatorTest, HeartbeatAndKillserver)
{
    rig.Command("map jx_rooms");
    svs.nextHeartbeatTime = 12345;
    rig.Command("heartbeat");
    EXPECT_EQ(svs.nextHeartbeatTime, -9999999);
    rig.Command("killserver");
    EXPECT_EQ(Cvar_IntValue("sv_running"), 0);
    EXPECT_EQ(svMap.state, SRV_IDLE);
}

TEST_F(OperatorTest, RestartForgetsTheOldInstancesLinks)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.EnterGame());
    // An entity of the old instance, still filed when the module restarts.
    SV_SetGameData(svMap.gentities, MAX_GENTITIES, svMap.gentitySize, svMap.gameClients, svMap.gameClientSize);
    gentity *stray = SV_GentityAt(500);
    stray->s.number = 500;
    stray->linkOrigin[0] = -300;
    stray->boxMax[0] = stray->boxMax[1] = stray->boxMax[2] = 8;
    SV_RelinkEntity(stray);
    ASSERT_NE(svMap.svEntities[500].sector, nullptr);
    frameEventTime += 50;
    rig.Command("map_restart 0");
    EXPECT_EQ(svMap.svEntities[500].sector, nullptr);
    // What the new instance linked is filed again: the doors and the player.
    EXPECT_NE(svMap.svEntities[64].sector, nullptr);
    EXPECT_NE(svMap.svEntities[0].sector, nullptr);
    Frames({&c}, 3);
    EXPECT_EQ(c.parseError, "");
}
