// The server browser through the client's packet dispatcher and the
// user-interface module's accessors: master lists only from the master
// asked, spare addresses and the refresh that uses them, pings answered and
// unanswered, LAN answers only while a scan runs, favourites and bad
// indexes, status queries, and "servercache.dat".
#include "cl_rig.h"

#include "common/sys.h"

#include <string.h>

#include <fstream>

namespace {

netAddress_t Address(const char *text)
{
    netAddress_t a = {};
    EXPECT_TRUE(NET_ParseAddress(text, &a)) << text;
    return a;
}

// A connectionless packet as it comes off the wire.
void Packet(const char *from, const std::string &text)
{
    static byte buffer[MAX_MSGLEN];
    const std::string bytes = std::string("\xff\xff\xff\xff", 4) + text;
    ASSERT_LT(bytes.size(), sizeof(buffer));
    msg_t msg;
    MSG_InitBuffer(&msg, buffer, sizeof(buffer));
    memcpy(buffer, bytes.data(), bytes.size());
    msg.usedSize = (int)bytes.size();
    CL_HandleConnectionlessPacket(Address(from), &msg);
}

// A master's list: "\" before each 6-byte entry (127.0.0.<n>, port
// 27960 + n), then "\EOT".
std::string ServerList(int first, int count, bool end = true)
{
    std::string text = "getserversResponse";
    for (int n = first; n < first + count; n++) {
        const int port = 27960 + n;
        const char entry[7] = {'\\', 127, (char)(n >> 8), 0, (char)(n & 0xFF), (char)(port >> 8), (char)(port & 0xFF)};
        text.append(entry, 7);
    }
    if (end)
        text += std::string("\\EOT\0\0\0", 7);
    return text;
}

std::string AddressText(int list, int i)
{
    char text[64];
    CL_ServerAddressString(list, i, text, sizeof(text));
    return text;
}

class Browser : public ClientRig {
protected:
    void SetUp() override
    {
        StartClient();
        Cvar_SetForced("sv_master1", "127.0.0.1:27950");
        Cvar_SetForced("developer", "1");
    }
};

}  // namespace

TEST_F(Browser, MasterListsComeOnlyFromTheMasterAsked)
{
    // Not asked yet: nothing is taken.
    Packet("127.0.0.1:27950", ServerList(1, 3));
    EXPECT_EQ(CL_CountServers(BROWSERLIST_GLOBAL), 0);

    EXPECT_EQ(CommandOutput("globalservers 0"), "usage: globalservers <master# 0-1> <protocol> [keywords]\n");
    EXPECT_EQ(CommandOutput("globalservers 0 68 full empty"), "Requesting servers from the master...\n");
    EXPECT_EQ(cls.globalCount, -1);
    // Another sender (a different port of the same host) is not the master.
    Packet("127.0.0.1:27951", ServerList(1, 3));
    EXPECT_EQ(cls.globalCount, -1);

    Test_StartPrintCapture();
    Packet("127.0.0.1:27950", ServerList(1, 3));
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("CL_ServersResponsePacket\n"), std::string::npos);
    EXPECT_NE(printed.find("server: 2 ip: 127.0.0.3:27963\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("3 servers parsed (total 3)\n"), std::string::npos) << printed;
    EXPECT_EQ(CL_CountServers(BROWSERLIST_GLOBAL), 3);
    EXPECT_EQ(AddressText(BROWSERLIST_GLOBAL, 0), "127.0.0.1:27961");
    EXPECT_EQ(CL_ServerPing(BROWSERLIST_GLOBAL, 0), -1);

    // A second packet adds to the list; an entry without its "\" after it
    // ends the parse uncounted.
    std::string cut = ServerList(4, 2, false);
    cut += std::string("\\\x7f\x00\x00\x09\x6d\x61X", 8);
    Test_StartPrintCapture();
    Packet("127.0.0.1:27950", cut);
    printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("2 servers parsed (total 5)\n"), std::string::npos) << printed;

    // Master number 1 fills the other list.
    Command("globalservers 1 68");
    Packet("127.0.0.1:27950", ServerList(20, 4));
    EXPECT_EQ(CL_CountServers(BROWSERLIST_MPLAYER), 4);
    EXPECT_EQ(CL_CountServers(BROWSERLIST_GLOBAL), 5);
}

TEST_F(Browser, OverflowGoesToSpareAddressesThatARefreshUses)
{
    Command("globalservers 0 68");
    Packet("127.0.0.1:27950", ServerList(1, 1));
    cls.globalCount = 4090;
    Test_StartPrintCapture();
    Packet("127.0.0.1:27950", ServerList(100, 10));
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("10 servers parsed (total 4100)\n"), std::string::npos) << printed;
    EXPECT_EQ(cls.globalCount, 4096);
    EXPECT_EQ(cls.spareAddressCount, 4);
    EXPECT_EQ(AddressText(BROWSERLIST_GLOBAL, 4095), "127.0.0.105:28065");

    // Two shown entries that never answered give way to spares, last first.
    CL_MarkServerVisible(BROWSERLIST_GLOBAL, -1, 0);
    for (int i : {4094, 4095}) {
        CL_MarkServerVisible(BROWSERLIST_GLOBAL, i, 1);
        cls.globalServers[i].ping = 0;
    }
    CL_RefreshVisiblePings(BROWSERLIST_GLOBAL);
    EXPECT_EQ(AddressText(BROWSERLIST_GLOBAL, 4094), "127.0.0.109:28069");
    EXPECT_EQ(AddressText(BROWSERLIST_GLOBAL, 4095), "127.0.0.108:28068");
    EXPECT_EQ(cls.spareAddressCount, 2);
    EXPECT_EQ(CL_IsServerVisible(BROWSERLIST_GLOBAL, 4095), 1);
    // The new entries are pinged by the next refresh, which keeps pending.
    EXPECT_EQ(CL_RefreshVisiblePings(BROWSERLIST_GLOBAL), 1);
    EXPECT_EQ(CL_CountPendingPings(), 2);
}

TEST_F(Browser, PingsAnsweredAndUnanswered)
{
    Cvar_SetForced("cl_maxPing", "50");     // counts as 100
    cls.realTime = 10000;
    EXPECT_EQ(CommandOutput("ping"), "usage: ping [server]\n");
    Command("ping 127.0.0.1:29999");
    Command("ping 127.0.0.1:29998");
    ASSERT_EQ(CL_CountPendingPings(), 2);
    char text[64];
    int ping = -5;
    cls.realTime = 10099;
    CL_PingEntryInfo(0, text, sizeof(text), &ping);
    EXPECT_STREQ(text, "127.0.0.1:29999");
    EXPECT_EQ(ping, 0) << "still waiting";
    cls.realTime = 10150;
    CL_PingEntryInfo(0, text, sizeof(text), &ping);
    EXPECT_EQ(ping, 150) << "out of time: the elapsed time";

    // The other answers; a foreign protocol's answer is not one.
    Packet("127.0.0.1:29998", "infoResponse\n\\protocol\\67\\hostname\\old");
    CL_PingEntryInfo(1, text, sizeof(text), &ping);
    EXPECT_EQ(ping, 150);
    char info[MAX_INFO_CHARS];
    CL_PingEntryInfoString(1, info, sizeof(info));
    EXPECT_STREQ(info, "");
    cls.realTime = 10160;
    Packet("127.0.0.1:29998", "infoResponse\n\\protocol\\68\\hostname\\fast\\clients\\3");
    CL_PingEntryInfo(1, text, sizeof(text), &ping);
    EXPECT_EQ(ping, 161);
    CL_PingEntryInfoString(1, info, sizeof(info));
    EXPECT_STREQ(Info_ValueForKey(info, "hostname"), "fast");
    EXPECT_STREQ(Info_ValueForKey(info, "nettype"), "1");

    // Free entries read as empty; clearing frees.
    CL_ClearPingEntry(0);
    CL_ClearPingEntry(-1);
    CL_ClearPingEntry(99);
    EXPECT_EQ(CL_CountPendingPings(), 1);
    CL_PingEntryInfo(0, text, sizeof(text), &ping);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(ping, 0);
    CL_PingEntryInfo(-3, text, sizeof(text), &ping);
    EXPECT_STREQ(text, "");
}

TEST_F(Browser, LanAnswersCountOnlyWhileAScanRuns)
{
    cls.realTime = 5000;
    // No scan: an answer from a stranger adds nothing.
    Packet("10.1.2.3:27960", "infoResponse\n\\protocol\\68\\hostname\\early");
    EXPECT_EQ(CL_CountServers(BROWSERLIST_LOCAL), 0);

    EXPECT_EQ(CommandOutput("localservers"), "Scanning for servers on the local network...\n");
    Packet("10.1.2.3:27960", "infoResponse\n\\protocol\\68\\hostname\\lan\n");
    Packet("10.1.2.3:27960", "infoResponse\n\\protocol\\68\\hostname\\lan\n");
    Packet("10.1.2.4:27961", "infoResponse\n\\protocol\\67\\hostname\\old\n");
    EXPECT_EQ(CL_CountServers(BROWSERLIST_LOCAL), 1);
    EXPECT_EQ(AddressText(BROWSERLIST_LOCAL, 0), "10.1.2.3:27960");
    EXPECT_EQ(CL_ServerPing(BROWSERLIST_LOCAL, 0), -1);

    // The scan's time is over: later answers are strangers again.
    cls.realTime += 1000;
    Packet("10.1.2.5:27962", "infoResponse\n\\protocol\\68\\hostname\\late\n");
    EXPECT_EQ(CL_CountServers(BROWSERLIST_LOCAL), 1);
}

TEST_F(Browser, FavouritesAndIndexesFromTheModule)
{
    EXPECT_EQ(CL_AddServerToList(BROWSERLIST_FAVOURITES, "home", "127.0.0.1:27960"), 1);
    EXPECT_EQ(CL_AddServerToList(BROWSERLIST_FAVOURITES, "home again", "127.0.0.1:27960"), 0);
    EXPECT_EQ(CL_AddServerToList(BROWSERLIST_FAVOURITES, "b", "127.0.0.2:27960"), 1);
    EXPECT_EQ(CL_AddServerToList(9, "x", "127.0.0.3:27960"), -1);
    EXPECT_EQ(CL_AddServerToList(-1, "x", "127.0.0.3:27960"), -1);
    char info[MAX_INFO_CHARS];
    CL_ServerInfoString(BROWSERLIST_FAVOURITES, 0, info, sizeof(info));
    EXPECT_STREQ(Info_ValueForKey(info, "hostname"), "home");
    EXPECT_STREQ(Info_ValueForKey(info, "addr"), "127.0.0.1:27960");
    // Only the address, the name and the flag are set: the rest is as the
    // record was.
    EXPECT_STREQ(Info_ValueForKey(info, "ping"), "0");
    EXPECT_EQ(CL_IsServerVisible(BROWSERLIST_FAVOURITES, 0), 1);

    CL_RemoveServerFromList(BROWSERLIST_FAVOURITES, "127.0.0.1:27960");
    EXPECT_EQ(CL_CountServers(BROWSERLIST_FAVOURITES), 1);
    EXPECT_EQ(AddressText(BROWSERLIST_FAVOURITES, 0), "127.0.0.2:27960");
    for (int i = 1; i < MAX_OTHER_SERVERS; i++)
        ASSERT_EQ(CL_AddServerToList(BROWSERLIST_FAVOURITES, "f", Com_FormatTemp("10.0.%d.%d:1", i / 200, i % 200)), 1);
    EXPECT_EQ(CL_AddServerToList(BROWSERLIST_FAVOURITES, "full", "10.9.9.9:1"), -1);

    // Indexes outside a list (negative ones too) and unknown lists give the
    // empty answers and change nothing.
    struct {
        int list, i;
    } bad[] = {{BROWSERLIST_FAVOURITES, -1}, {BROWSERLIST_FAVOURITES, MAX_OTHER_SERVERS}, {BROWSERLIST_GLOBAL, -7},
               {BROWSERLIST_GLOBAL, MAX_GLOBAL_SERVERS}, {4, 0}, {-1, 0}, {BROWSERLIST_LOCAL, -2147483647 - 1}};
    for (const auto &c : bad) {
        EXPECT_EQ(AddressText(c.list, c.i), "") << c.list << " " << c.i;
        strcpy(info, "untouched");
        CL_ServerInfoString(c.list, c.i, info, sizeof(info));
        EXPECT_STREQ(info, "") << c.list << " " << c.i;
        EXPECT_EQ(CL_ServerPing(c.list, c.i), -1);
        EXPECT_EQ(CL_IsServerVisible(c.list, c.i), 0);
        EXPECT_EQ(CL_CompareServers(c.list, 0, 0, c.i, 0), 0);
        CL_MarkServerVisible(c.list, c.i, 1);
    }
    EXPECT_EQ(CL_CountServers(7), 0);
    EXPECT_EQ(CL_RefreshVisiblePings(-1), 0);

    // Sorting keys: names without case, numbers, a direction that inverts.
    cls.favouriteServers[0].clients = 4;
    cls.favouriteServers[1].clients = 9;
    strcpy(cls.favouriteServers[0].hostName, "Alpha");
    strcpy(cls.favouriteServers[1].hostName, "beta");
    EXPECT_EQ(CL_CompareServers(BROWSERLIST_FAVOURITES, 0, 0, 0, 1), -1);
    EXPECT_EQ(CL_CompareServers(BROWSERLIST_FAVOURITES, 0, 1, 0, 1), 1);
    EXPECT_EQ(CL_CompareServers(BROWSERLIST_FAVOURITES, 2, 0, 1, 0), 1);
    EXPECT_EQ(CL_CompareServers(BROWSERLIST_FAVOURITES, 9, 0, 1, 0), 0);
}

TEST_F(Browser, StatusQueryAsksThenAnswersThenResends)
{
    Cvar_SetForced("cl_serverStatusResendTime", "1000000");
    char text[8192];
    EXPECT_EQ(CL_QueryServerStatus("127.0.0.1:27970", text, sizeof(text)), 0) << "asked";
    EXPECT_EQ(CL_QueryServerStatus("127.0.0.1:27970", text, sizeof(text)), 0) << "waiting";
    // Another server's answer is not this one.
    Packet("127.0.0.1:27971", "statusResponse\n\\sv_hostname\\other\n");
    EXPECT_EQ(CL_QueryServerStatus("127.0.0.1:27970", text, sizeof(text)), 0);
    Packet("127.0.0.1:27970", "statusResponse\n\\sv_hostname\\fake\\g_gametype\\0\n5 40 \"one\"\n7 12 \"two\"\n");
    EXPECT_EQ(CL_QueryServerStatus("127.0.0.1:27970", text, sizeof(text)), 1);
    EXPECT_STREQ(text, "\\sv_hostname\\fake\\g_gametype\\0\\\\5 40 \"one\"\\7 12 \"two\"\\");

    // The console form prints the settings and the players.
    Test_StartPrintCapture();
    Command("serverstatus 127.0.0.1:27972");
    Packet("127.0.0.1:27972", "statusResponse\n\\sv_hostname\\fake\n3 25 \"player one\"\n");
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("Server settings:\nsv_hostname             fake\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nPlayers:\nnum: score: ping: name:\n0    3      25    \"player one\"\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(CommandOutput("serverstatus"), "Not connected to a server.\nUsage: serverstatus [server]\n");

    // Without an answer the query goes out again after the resend time.
    Cvar_SetForced("cl_serverStatusResendTime", "0");
    EXPECT_EQ(CL_QueryServerStatus("127.0.0.1:27980", text, sizeof(text)), 0);
    for (int start = Sys_ClockMsec(); Sys_ClockMsec() - start < 3;)
        ;
    EXPECT_EQ(CL_QueryServerStatus("127.0.0.1:27980", text, sizeof(text)), 0);
    Packet("127.0.0.1:27980", "statusResponse\n\\sv_hostname\\late\n");
    EXPECT_EQ(CL_QueryServerStatus("127.0.0.1:27980", text, sizeof(text)), 1);
    // A null address resets every query.
    EXPECT_EQ(CL_QueryServerStatus(nullptr, text, sizeof(text)), 0);
}

TEST_F(Browser, CacheKeepsTheListsAndRefusesAnotherSize)
{
    Command("globalservers 0 68");
    Packet("127.0.0.1:27950", ServerList(1, 3));
    Command("globalservers 1 68");
    Packet("127.0.0.1:27950", ServerList(10, 2));
    CL_AddServerToList(BROWSERLIST_FAVOURITES, "home", "127.0.0.1:27960");
    cls.globalServers[1].ping = 77;
    CL_SaveServerCache();

    const std::string path = root + "/base/servercache.dat";
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ASSERT_EQ(bytes.size(), 16u + 0x000A1800);
    int head[4];
    memcpy(head, bytes.data(), 16);
    EXPECT_EQ(head[0], 3);
    EXPECT_EQ(head[1], 2);
    EXPECT_EQ(head[2], 1);
    EXPECT_EQ(head[3], 0x000A1800);
    // The second global record: its address type, port (network order) and ping.
    const char *record = bytes.data() + 16 + 152;
    int type, ping;
    memcpy(&type, record, 4);
    memcpy(&ping, record + 140, 4);
    EXPECT_EQ(type, ADDR_IP);
    EXPECT_EQ((byte)record[18] << 8 | (byte)record[19], 27962);
    EXPECT_EQ(ping, 77);

    memset(cls.globalServers, 0, sizeof(cls.globalServers));
    cls.globalCount = cls.mplayerCount = cls.favouriteCount = 0;
    CL_LoadServerCache();
    EXPECT_EQ(CL_CountServers(BROWSERLIST_GLOBAL), 3);
    EXPECT_EQ(CL_CountServers(BROWSERLIST_MPLAYER), 2);
    EXPECT_EQ(CL_CountServers(BROWSERLIST_FAVOURITES), 1);
    EXPECT_EQ(CL_ServerPing(BROWSERLIST_GLOBAL, 1), 77);
    EXPECT_EQ(AddressText(BROWSERLIST_FAVOURITES, 0), "127.0.0.1:27960");

    // Another record area size: the lists stay empty.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), 16 + 152);
    CL_LoadServerCache();
    EXPECT_EQ(CL_CountServers(BROWSERLIST_GLOBAL), 0);
    EXPECT_EQ(CL_CountServers(BROWSERLIST_MPLAYER), 0);
    EXPECT_EQ(CL_CountServers(BROWSERLIST_FAVOURITES), 0);
}
