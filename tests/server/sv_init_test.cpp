// Start-up, spawning, configstrings, userinfo and shutdown.
#include "sv_harness.h"

namespace {

class SpawnTest : public RigTest {
protected:
    SpawnTest() : RigTest("spawn") {}

    // The reliable commands that arrived since `from`.
    static std::vector<std::string> Since(const TestClient &c, size_t from)
    {
        return std::vector<std::string>(c.serverCommands.begin() + (long)from, c.serverCommands.end());
    }
};

}  // namespace

TEST_F(SpawnTest, OneTimeStartUpRegistersCvarsAndCommands)
{
    struct Case {
        const char *name, *value;
        int flags;
    } cases[] = {
        {"g_gametype", "0", CVF_SERVERINFO | CVF_LATCH},  {"protocol", "68", CVF_SERVERINFO | CVF_ROM},
        {"mapname", "nomap", CVF_SERVERINFO | CVF_ROM},   {"sv_hostname", "noname", CVF_SERVERINFO | CVF_ARCHIVE},
        {"sv_maxclients", "8", CVF_SERVERINFO | CVF_LATCH}, {"sv_fps", "20", CVF_TEMP},
        {"sv_timeout", "200", CVF_TEMP},                   {"sv_zombietime", "2", CVF_TEMP},
        {"rconPassword", "", CVF_TEMP},                    {"sv_pure", "0", CVF_SYSTEMINFO},
        {"sv_serverid", "0", CVF_SYSTEMINFO | CVF_ROM},    {"sv_allowDownload", "0", CVF_SERVERINFO},
        {"sv_master2", "", CVF_ARCHIVE},                   {"sv_reconnectlimit", "3", 0},
        {"sv_lanForceRate", "1", CVF_ARCHIVE},             {"nextmap", "", CVF_TEMP},
        {"bot_enable", "1", 0},                            {"bot_thinktime", "100", CVF_CHEAT},
        {"bot_maxdebugpolys", "2", 0},                     {"bot_interbreedcycle", "20", CVF_CHEAT},
    };
    for (const Case &c : cases) {
        cvarEntry_t *var = Cvar_Lookup(c.name);
        ASSERT_NE(var, nullptr) << c.name;
        EXPECT_STREQ(var->value, c.value) << c.name;
        EXPECT_EQ(var->flags & 0x7ff & ~CVF_USER_CREATED, c.flags) << c.name;
    }
    EXPECT_STRNE(Cvar_StringValue("sv_master1"), "");
    EXPECT_EQ(Cvar_IntValue("sv_running"), 0);
    std::string out = rig.CommandOutput("status");
    EXPECT_EQ(out, "Server is not running.\n");
}

TEST_F(SpawnTest, SpawnSettlesTheMapAndPublishesTheInfoStrings)
{
    rig.Command("map jx_rooms");
    EXPECT_EQ(Cvar_IntValue("sv_running"), 1);
    EXPECT_STREQ(Cvar_StringValue("mapname"), "jx_rooms");
    EXPECT_STREQ(Cvar_StringValue("nextmap"), "map_restart 0");
    EXPECT_EQ(svMap.time, 400);   // three settle frames and one more
    EXPECT_EQ(svs.time, 400);
    EXPECT_EQ(svMap.state, SRV_RUNNING);
    EXPECT_EQ(Cvar_IntValue("sv_serverid"), svMap.serverId);
    EXPECT_NE(strstr(SV_ConfigstringText(0), "\\mapname\\jx_rooms"), nullptr);
    EXPECT_NE(strstr(SV_ConfigstringText(1), "\\sv_serverid\\"), nullptr);
    EXPECT_STREQ(SV_ConfigstringText(20), "the test game");
    // Pure lists are empty on an impure server; the referenced ones are still published.
    EXPECT_STREQ(Cvar_StringValue("sv_paks"), "");
    EXPECT_STREQ(Cvar_StringValue("sv_pakNames"), "");
    EXPECT_STREQ(Cvar_StringValue("sv_referencedPakNames"), FS_UsedPakNameList());
    // Baselines: the doors the module linked, never entity 0.
    EXPECT_EQ(svMap.svEntities[64].baseline.number, 64);
    EXPECT_EQ(svMap.svEntities[0].baseline.number, 0);
    EXPECT_EQ(svs.snapFlagServerBit, 4);
    EXPECT_EQ(Hunk_HasMark(), 1);

    // A second map keeps server time running and flips the snapshot bit.
    rig.Command("map jx_rooms");
    EXPECT_EQ(svs.time, 800);
    EXPECT_EQ(svMap.time, 400);
    EXPECT_EQ(svs.snapFlagServerBit, 0);
}

TEST_F(SpawnTest, MissingMapIsReported)
{
    std::string out = rig.CommandOutput("map nosuchmap");
    EXPECT_EQ(out, "Can't find map maps/nosuchmap.bsp\n");
    EXPECT_EQ(Cvar_IntValue("sv_running"), 0);
}

TEST_F(SpawnTest, MaxClientsIsClamped)
{
    Cvar_SetForced("sv_maxclients", "0");
    rig.Command("map jx_rooms");
    EXPECT_EQ(svs.clientCount, 1);
    rig.Command("killserver");
    Cvar_SetForced("sv_maxclients", "100");
    rig.Command("map jx_rooms");
    EXPECT_EQ(svs.clientCount, 64);
    EXPECT_EQ(Cvar_IntValue("sv_maxclients"), 64);
}

TEST_F(SpawnTest, LoweringMaxClientsKeepsConnectedSlots)
{
    rig.Command("map jx_rooms");
    TestClient a(&rig), b(&rig), c(&rig);
    ASSERT_TRUE(a.Connect());
    ASSERT_TRUE(b.Connect());
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(a.EnterGame());
    ASSERT_EQ(svs.clients[2].state, CS_CONNECTED);
    rig.Command("sv_maxclients 2");      // latched
    EXPECT_EQ(svs.clientCount, 8);
    rig.Command("map jx_rooms");
    EXPECT_EQ(svs.clientCount, 3);
    EXPECT_EQ(Cvar_IntValue("sv_maxclients"), 3);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(svs.clients[i].state, CS_CONNECTED) << i;
    // The moved slots still work: each client gets the new map.
    for (TestClient *t : {&a, &b, &c})
        ASSERT_TRUE(t->EnterGame()) << t->parseError;
    // Growing again.
    rig.Command("sv_maxclients 6");
    rig.Command("map jx_rooms");
    EXPECT_EQ(svs.clientCount, 6);
    for (TestClient *t : {&a, &b, &c})
        ASSERT_TRUE(t->EnterGame());
}

TEST_F(SpawnTest, ClientsStayThroughAMapChangeWithRisingTime)
{
    rig.Command("map jx_rooms");
    TestClient client(&rig);
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.EnterGame());
    Frames({&client}, 5);
    int before = client.Latest()->serverTime;
    int levelTime = svMap.time;
    rig.Command("map jx_random");
    EXPECT_EQ(svs.clients[0].state, CS_CONNECTED);
    EXPECT_EQ(svs.clients[0].serverTimeBase, levelTime);
    int gamestates = client.gamestates;
    int firstTime = -1;
    for (int i = 0; i < 40 && (client.gamestates == gamestates || !client.Latest()); i++) {
        Frames({&client}, 1);
        if (firstTime < 0 && client.Latest())
            firstTime = client.Latest()->serverTime;
    }
    EXPECT_EQ(client.gamestates, gamestates + 1);
    // Until the client acknowledges the new gamestate its time keeps rising.
    EXPECT_GT(firstTime, before);
    Frames({&client}, 3);
    EXPECT_EQ(svs.clients[0].serverTimeBase, 0);   // acknowledged
    EXPECT_EQ(client.Latest()->serverTime, svMap.time);
    EXPECT_EQ(client.parseError, "");
}

TEST_F(SpawnTest, LongConfigstringsTravelInPieces)
{
    rig.Command("map jx_rooms");
    TestClient client(&rig);
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.EnterGame());
    struct Case {
        int length;
        std::vector<std::pair<std::string, int>> pieces;
    } cases[] = {
        {999, {{"cs", 999}}},
        {1000, {{"bcs0", 999}, {"bcs2", 1}}},
        {2500, {{"bcs0", 999}, {"bcs1", 999}, {"bcs2", 502}}},
    };
    int index = 100;
    for (const Case &c : cases) {
        std::string text(c.length, 'a' + index % 26);
        size_t from = client.serverCommands.size();
        rig.Catch([&] { SV_SetConfigstring(index, text.c_str()); });
        Frames({&client}, 2);
        std::vector<std::string> got = Since(client, from);
        ASSERT_EQ(got.size(), c.pieces.size()) << c.length;
        std::string joined;
        for (size_t i = 0; i < got.size(); i++) {
            std::string prefix = c.pieces[i].first + " " + std::to_string(index) + " \"";
            ASSERT_EQ(got[i].compare(0, prefix.size(), prefix), 0) << got[i].substr(0, 20);
            std::string body = got[i].substr(prefix.size());
            ASSERT_GE(body.size(), 2u);
            body.resize(body.size() - 2);   // the closing quote and the line end
            EXPECT_EQ((int)body.size(), c.pieces[i].second);
            joined += body;
        }
        EXPECT_EQ(joined, text);
        index++;
    }
}

TEST_F(SpawnTest, UnchangedConfigstringSendsNothing)
{
    rig.Command("map jx_rooms");
    TestClient client(&rig), primed(&rig);
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.EnterGame());
    ASSERT_TRUE(primed.Connect());
    // One message draws the gamestate; without moves it stays primed.
    primed.SendMessage(false);
    rig.Frame();
    primed.Poll();
    ASSERT_EQ(svs.clients[1].state, CS_PRIMED);

    size_t from = client.serverCommands.size();
    rig.Catch([] { SV_SetConfigstring(20, "the test game"); });
    EXPECT_EQ(svs.clients[1].configstringPending[20], 0);
    rig.Catch([] { SV_SetConfigstring(21, "new"); });
    EXPECT_EQ(svs.clients[1].configstringPending[21], 1);
    Frames({&client}, 2);
    ASSERT_EQ(Since(client, from).size(), 1u);
    EXPECT_EQ(Since(client, from)[0], "cs 21 \"new\"\n");
    // The primed client gets it when it enters.
    size_t pfrom = primed.serverCommands.size();
    ASSERT_TRUE(primed.EnterGame());
    primed.Poll();
    Frames({&primed}, 1);
    bool got = false;
    for (const std::string &s : Since(primed, pfrom))
        got |= s == "cs 21 \"new\"\n";
    EXPECT_TRUE(got);
    EXPECT_EQ(svs.clients[1].configstringPending[21], 0);
}

TEST_F(SpawnTest, ConfigstringAndUserinfoBounds)
{
    rig.Command("map jx_rooms");
    std::string message;
    EXPECT_EQ(rig.Catch([] { SV_SetConfigstring(-1, "x"); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "SV_SetConfigstring: bad index -1\n");
    rig.Command("map jx_rooms");
    char buffer[8];
    EXPECT_EQ(rig.Catch([&] { SV_GetConfigstring(20, buffer, sizeof(buffer)); }, &message), -1);
    EXPECT_STREQ(buffer, "the tes");
    EXPECT_EQ(rig.Catch([&] { SV_GetConfigstring(999, buffer, sizeof(buffer)); }, &message), -1);
    EXPECT_STREQ(buffer, "");
    std::string longName(40, 'n');
    std::string info = "\\name\\" + longName + "\\x\\" + std::string(1100, 'y');
    EXPECT_EQ(rig.Catch([&] { SV_SetUserinfo(3, info.c_str()); }), -1);
    EXPECT_EQ(strlen(svs.clients[3].userinfo), 1023u);
    EXPECT_EQ(std::string(svs.clients[3].name), longName.substr(0, 31));
    EXPECT_EQ(rig.Catch([] { SV_SetUserinfo(8, ""); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "SV_SetUserinfo: bad index 8\n");
}

TEST_F(SpawnTest, GamestateCarriesConfigstringsAndBaselines)
{
    rig.Command("map jx_rooms");
    TestClient client(&rig);
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.EnterGame());
    EXPECT_EQ(client.clientNum, 0);
    EXPECT_EQ(client.checksumFeed, svMap.checksumFeed);
    EXPECT_EQ(client.serverId, svMap.serverId);
    EXPECT_EQ(client.configstrings[0], SV_ConfigstringText(0));
    EXPECT_EQ(client.configstrings[20], "the test game");
    EXPECT_EQ(client.configstrings.count(2), 0u);   // empty ones are left out
    EXPECT_EQ(client.baselines[64].number, 64);
    EXPECT_EQ(client.baselines[64].solid, 0xffffff);
}

TEST_F(SpawnTest, OversizedGamestateDropsTheClientNotTheServer)
{
    rig.Command("map jx_rooms");
    // Texts that compress badly, 40 of nearly 1000 characters.
    unsigned x = 12345;
    for (int i = 0; i < 40; i++) {
        std::string text(990, ' ');
        for (char &ch : text) {
            x = x * 1103515245u + 12345u;
            ch = (char)(33 + (x >> 16) % 90);
            if (ch == '"' || ch == '\\' || ch == '%')
                ch = '#';
        }
        rig.Catch([&] { SV_SetConfigstring(200 + i, text.c_str()); });
    }
    TestClient client(&rig);
    ASSERT_TRUE(client.Connect());
    Test_StartPrintCapture();
    client.SendMessage(false);
    rig.Frame();
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("WARNING: gamestate overflowed for tester"), std::string::npos) << out;
    EXPECT_EQ(svs.clients[0].state, CS_ZOMBIE);
    EXPECT_EQ(Cvar_IntValue("sv_running"), 1);
}

TEST_F(SpawnTest, ShutdownTellsRemoteClientsAndFlushesTheLocalOne)
{
    rig.Command("map jx_rooms");
    TestClient remote(&rig), local(&rig, 0, true);
    ASSERT_TRUE(local.Connect());
    ASSERT_TRUE(remote.Connect());
    ASSERT_TRUE(local.EnterGame());
    ASSERT_TRUE(remote.EnterGame());
    for (int i = 0; i < 3; i++) {
        local.SendMessage();
        remote.SendMessage();
        rig.Frame();
        local.Poll();
        remote.Poll();
    }
    int localMessages = local.messages, remoteMessages = remote.messages;
    size_t localFrom = local.serverCommands.size(), remoteFrom = remote.serverCommands.size();
    Test_StartPrintCapture();
    rig.Command("killserver");
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("----- Server Shutdown (killserver) -----\n"), std::string::npos);
    local.Poll();
    remote.Poll();
    EXPECT_EQ(local.messages - localMessages, 2);
    EXPECT_EQ(remote.messages - remoteMessages, 2);
    EXPECT_TRUE(Since(local, localFrom).empty());
    std::vector<std::string> told = Since(remote, remoteFrom);
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told[0], "print \"killserver\n\"\n");
    EXPECT_EQ(told[1], "disconnect");
    EXPECT_TRUE(remote.disconnected);
    EXPECT_EQ(Cvar_IntValue("sv_running"), 0);
    EXPECT_EQ(svs.clients, nullptr);
}

TEST_F(SpawnTest, ShutdownLeavesNoZoneBlocksBehind)
{
    auto round = [&] {
        rig.Command("map jx_rooms");
        TestClient client(&rig);
        ASSERT_TRUE(client.Connect());
        ASSERT_TRUE(client.EnterGame());
        rig.Command("killserver");
    };
    // The first round registers the cvars of the module and the spawn.
    round();
    int mainBefore = 0, smallBefore = 0;
    int mainBytes = Z_ZoneStats(0, &mainBefore);
    Z_ZoneStats(1, &smallBefore);
    round();
    round();
    int mainAfter = 0, smallAfter = 0;
    EXPECT_EQ(Z_ZoneStats(0, &mainAfter), mainBytes);
    Z_ZoneStats(1, &smallAfter);
    EXPECT_EQ(mainAfter, mainBefore);
    EXPECT_EQ(smallAfter, smallBefore);
}
