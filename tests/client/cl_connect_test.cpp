// The handshake, connectionless packets and their senders, the reliable
// command queue and the connection commands.
#include "cl_rig.h"

#include "server/server.h"
#include "support/net_loopback.h"

class Connect : public ClientRig {
protected:
    byte data[MAX_MSGLEN];

    void SetUp() override { StartClient(); }

    // A connectionless packet as a server sends it; gives what it printed.
    std::string Receive(netAddress_t from, const std::string &text)
    {
        msg_t msg;
        MSG_InitBuffer(&msg, data, sizeof(data));
        memset(data, 0xff, 4);
        memcpy(data + 4, text.data(), text.size());
        msg.usedSize = 4 + (int)text.size();
        Test_StartPrintCapture();
        std::string message;
        EXPECT_EQ(Catch([&] { CL_PacketReceived(from, &msg); }, &message), -1) << message;
        return Test_StopPrintCapture();
    }

    // The packets the client sent to the local server side.
    std::vector<std::string> SentToServer()
    {
        std::vector<std::string> out;
        for (const auto &packet : Test_DrainLoopback(NETSIDE_SERVER))
            out.push_back(std::string(packet.begin(), packet.end()));
        return out;
    }
};

TEST_F(Connect, ChallengeResponseComesOnlyFromTheHostBeingConnectedTo)
{
    netAddress_t server = Test_IpAddress(10, 0, 0, 1, 27960);
    struct {
        netAddress_t from;
        int state;
        bool taken;
    } cases[] = {
        {Test_IpAddress(10, 0, 0, 1, 27960), CLS_CONNECTING, true},
        // Another port of the same host moves the connection there.
        {Test_IpAddress(10, 0, 0, 1, 27961), CLS_CONNECTING, true},
        {Test_IpAddress(10, 0, 0, 2, 27960), CLS_CONNECTING, false},
        {Test_IpAddress(10, 0, 0, 1, 27960), CLS_CHALLENGING, false},
    };
    for (const auto &c : cases) {
        cls.state = c.state;
        clConn.serverAddress = server;
        clConn.challenge = 11;
        clConn.connectTime = 500;
        std::string printed = Receive(c.from, "challengeResponse 4242");
        if (c.taken) {
            EXPECT_EQ(cls.state, CLS_CHALLENGING);
            EXPECT_EQ(clConn.challenge, 4242);
            EXPECT_EQ(clConn.connectTime, -99999);
            EXPECT_TRUE(NET_CompareAdr(clConn.serverAddress, c.from));
        } else {
            EXPECT_EQ(cls.state, c.state);
            EXPECT_EQ(clConn.challenge, 11);
            EXPECT_TRUE(NET_CompareAdr(clConn.serverAddress, server));
        }
        if (c.state == CLS_CHALLENGING)
            EXPECT_EQ(printed, "Unwanted challenge response received.  Ignored.\n");
    }
}

TEST_F(Connect, ConnectResponseOpensTheChannelForTheServersHost)
{
    netAddress_t server = Test_IpAddress(10, 0, 0, 1, 27960);
    struct {
        int state;
        netAddress_t from;
        const char *printed;
        int endState;
    } cases[] = {
        {CLS_CHALLENGING, Test_IpAddress(10, 0, 0, 1, 27999), "", CLS_CONNECTED},
        {CLS_CHALLENGING, Test_IpAddress(10, 0, 0, 9, 27960),
         "connectResponse from a different address.  Ignored.\n10.0.0.9:27960 should have been 10.0.0.1:27960\n",
         CLS_CHALLENGING},
        {CLS_CONNECTED, Test_IpAddress(10, 0, 0, 1, 27960), "Dup connect received.  Ignored.\n", CLS_CONNECTED},
        {CLS_CONNECTING, Test_IpAddress(10, 0, 0, 1, 27960), "connectResponse packet while not connecting.  Ignored.\n",
         CLS_CONNECTING},
    };
    for (const auto &c : cases) {
        memset(&clConn, 0, sizeof(clConn));
        cls.state = c.state;
        clConn.serverAddress = server;
        EXPECT_EQ(Receive(c.from, "connectResponse"), c.printed);
        EXPECT_EQ(cls.state, c.endState);
        if (c.endState == CLS_CONNECTED && c.state == CLS_CHALLENGING) {
            EXPECT_TRUE(NET_CompareAdr(clConn.netchan.remote, c.from));
            EXPECT_EQ(clConn.netchan.jport, Cvar_IntValue("net_jport"));
            EXPECT_EQ(clConn.lastPacketSentTime, -9999);
        }
    }
}

TEST_F(Connect, PrintAndEchoAreTakenOnlyFromTheServer)
{
    cls.state = CLS_CHALLENGING;
    clConn.serverAddress = Test_LoopbackAddress();
    EXPECT_EQ(Receive(Test_IpAddress(10, 1, 1, 1, 27960), "print\nforged text\n"), "");
    EXPECT_STREQ(clConn.serverMessage, "");
    EXPECT_EQ(Receive(Test_LoopbackAddress(), "print\nServer is full.\n"), "Server is full.\n");
    EXPECT_STREQ(clConn.serverMessage, "Server is full.\n");

    Receive(Test_IpAddress(10, 1, 1, 1, 27960), "echo reflect-me");
    Receive(Test_LoopbackAddress(), "echo from-the-server");
    std::vector<std::string> sent = SentToServer();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::string("\xff\xff\xff\xff") + "from-the-server");

    // Disconnected: a print is an answer to the last remote-console command.
    cls.state = CLS_DISCONNECTED;
    EXPECT_EQ(Receive(Test_LoopbackAddress(), "print\nstale\n"), "");
    Command("set rconPassword secret");
    Command("set rconAddress 10.1.1.1:27961");
    Command("rcon status");
    EXPECT_EQ(Receive(Test_IpAddress(10, 1, 1, 1, 27961), "print\nmap: jx_rooms\n"), "map: jx_rooms\n");
    EXPECT_EQ(Receive(Test_IpAddress(10, 1, 1, 1, 27962), "print\nforged\n"), "");
}

TEST_F(Connect, DisconnectPacketNeedsAQuietChannelPeer)
{
    struct {
        netAddress_t from;
        int quietMsec;
        bool honoured;
    } cases[] = {
        {Test_LoopbackAddress(), 3000, true},
        {Test_LoopbackAddress(), 2999, false},
        {Test_IpAddress(10, 2, 2, 2, 27960), 5000, false},
    };
    for (const auto &c : cases) {
        memset(&clConn, 0, sizeof(clConn));
        cls.state = CLS_CONNECTED;
        Netchan_Open(NETSIDE_CLIENT, &clConn.netchan, Test_LoopbackAddress(), 1);
        cls.realTime = 10000;
        clConn.lastPacketTime = 10000 - c.quietMsec;
        std::string printed = Receive(c.from, "disconnect");
        SentToServer();
        if (c.honoured) {
            EXPECT_EQ(printed.find("Server disconnected for unknown reason\n"), 0u) << printed;
            EXPECT_EQ(cls.state, CLS_DISCONNECTED);
        } else {
            EXPECT_EQ(printed, "");
            EXPECT_EQ(cls.state, CLS_CONNECTED);
        }
    }
}

TEST_F(Connect, MessageOfTheDayNeedsTheUpdateServerAndItsChallenge)
{
    cls.updateServerAddress = Test_IpAddress(10, 3, 3, 3, 27951);
    J_strncpyz(cls.updateChallenge, "777", sizeof(cls.updateChallenge));
    Receive(Test_IpAddress(10, 3, 3, 4, 27951), "motd \"\\challenge\\777\\motd\\forged\"");
    Receive(cls.updateServerAddress, "motd \"\\challenge\\778\\motd\\wrong\"");
    EXPECT_STREQ(Cvar_StringValue("cl_motdString"), "");
    Receive(cls.updateServerAddress, "motd \"\\challenge\\777\\motd\\hello there\"");
    EXPECT_STREQ(Cvar_StringValue("cl_motdString"), "hello there");
    EXPECT_STREQ(cls.updateInfo, "\\challenge\\777\\motd\\hello there");
}

TEST_F(Connect, UnknownAndPrefixCommands)
{
    Command("set developer 1");
    EXPECT_NE(Receive(Test_LoopbackAddress(), "nonsense").find("Unknown connectionless packet command.\n"), std::string::npos);
    // The server list's name is a prefix: more letters after it still count.
    EXPECT_EQ(Receive(Test_LoopbackAddress(), "getserversResponseMore").find("Unknown"), std::string::npos);
    EXPECT_NE(Receive(Test_LoopbackAddress(), "getserversRespons").find("Unknown"), std::string::npos);
}

TEST_F(Connect, SequencedPacketsNeedAConnectionAndItsPeer)
{
    Command("set developer 1");
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    memset(data, 0, 8);
    msg.usedSize = 3;
    cls.state = CLS_CHALLENGING;
    Test_StartPrintCapture();
    CL_PacketReceived(Test_LoopbackAddress(), &msg);
    EXPECT_EQ(Test_StopPrintCapture(), "");

    cls.state = CLS_CONNECTED;
    Netchan_Open(NETSIDE_CLIENT, &clConn.netchan, Test_LoopbackAddress(), 1);
    Test_StartPrintCapture();
    CL_PacketReceived(Test_IpAddress(10, 4, 4, 4, 5), &msg);
    msg.usedSize = 8;
    CL_PacketReceived(Test_IpAddress(10, 4, 4, 4, 5), &msg);
    EXPECT_EQ(Test_StopPrintCapture(), "10.4.4.4:5: Runt packet\n10.4.4.4:5:sequenced packet without connection\n");
}

TEST_F(Connect, ResendsChallengeThenThePackedConnectRequest)
{
    cls.state = CLS_CONNECTING;
    clConn.serverAddress = Test_LoopbackAddress();
    clConn.connectTime = -99999;
    cls.realTime = 100;
    CL_CheckForResend();
    cls.realTime = 3099;
    CL_CheckForResend();
    std::vector<std::string> sent = SentToServer();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::string("\xff\xff\xff\xff") + "getchallenge");
    cls.realTime = 3100;
    CL_CheckForResend();
    EXPECT_EQ(SentToServer().size(), 1u);
    EXPECT_EQ(clConn.connectPacketCount, 2);

    cls.state = CLS_CHALLENGING;
    clConn.challenge = -5;
    cvarChangedFlags |= CVF_USERINFO;
    cls.realTime = 7000;
    CL_CheckForResend();
    EXPECT_EQ(cvarChangedFlags & CVF_USERINFO, 0);
    sent = SentToServer();
    ASSERT_EQ(sent.size(), 1u);
    byte buffer[MAX_MSGLEN];
    memcpy(buffer, sent[0].data(), sent[0].size());
    msg_t msg;
    MSG_InitBuffer(&msg, buffer, sizeof(buffer));
    msg.usedSize = (int)sent[0].size();
    Huff_UnpackMessage(&msg, 12);
    std::string text((const char *)buffer + 4, msg.usedSize - 4);
    // The whole text, closing quote last: the terminator is not sent.
    ASSERT_EQ(text.substr(0, 9), "connect \"");
    EXPECT_EQ(text.back(), '"');
    std::string info = text.substr(9, text.size() - 10);
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "protocol"), "68");
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "challenge"), "-5");
    EXPECT_EQ(atoi(Info_ValueForKey(info.c_str(), "jport")), Cvar_IntValue("net_jport"));
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "name"), "UnnamedPlayer");
}

TEST_F(Connect, ReliableCommandRingOverflowIsADropError)
{
    cls.state = CLS_CONNECTED;
    for (int i = 0; i < CL_RELIABLE_COMMANDS; i++)
        CL_QueueReliableCommand(Com_FormatTemp("cmd%d", i));
    EXPECT_EQ(clConn.reliableSequence, 64);
    EXPECT_STREQ(clConn.reliableCommands[64 & 63], "cmd63");
    std::string message;
    EXPECT_EQ(Catch([] { CL_QueueReliableCommand("one too many"); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Client command overflow");
    // The error's disconnection still told the server (through a full
    // ring), and the client is back at the start.
    EXPECT_EQ(cls.state, CLS_DISCONNECTED);
}

TEST_F(Connect, UnknownCommandsGoToTheServerOnlyWhenConnected)
{
    struct {
        int state;
        const char *line;
        const char *printed;
        const char *queued;
    } cases[] = {
        {CLS_CONNECTED, "-minus", "", nullptr},
        {CLS_DISCONNECTED, "-minus", "", nullptr},
        {CLS_CONNECTED, "+plus x", "Unknown command \"+plus\"\n", nullptr},
        {CLS_CHALLENGING, "whatever 1 2", "Unknown command \"whatever\"\n", nullptr},
        {CLS_CONNECTED, "whatever", "", "whatever"},
        {CLS_ACTIVE, "say  \"two words\"  x", "", "say  \"two words\"  x"},
    };
    for (const auto &c : cases) {
        memset(&clConn, 0, sizeof(clConn));
        cls.state = c.state;
        EXPECT_EQ(CommandOutput(c.line), c.printed) << c.line;
        if (c.queued) {
            EXPECT_EQ(clConn.reliableSequence, 1) << c.line;
            EXPECT_STREQ(clConn.reliableCommands[1], c.queued);
        } else {
            EXPECT_EQ(clConn.reliableSequence, 0) << c.line;
        }
    }
}

TEST_F(Connect, ConnectionCommandsRefuseWhatTheyCannotDo)
{
    EXPECT_EQ(CommandOutput("connect"), "usage: connect [server]\n");
    EXPECT_EQ(CommandOutput("cmd say hi"), "Not connected to a server.\n");
    EXPECT_EQ(CommandOutput("reconnect"), "Can't reconnect to localhost.\n");
    EXPECT_EQ(CommandOutput("rcon status"), "You must set 'rconpassword' before\nissuing an rcon command.\n");
    Command("set rconPassword pw");
    EXPECT_EQ(CommandOutput("rcon status"),
              "You must either be connected,\nor set the 'rconAddress' cvar\nto issue rcon commands\n");
    std::string printed = CommandOutput("connect 999.1.2.3");
    EXPECT_NE(printed.find("Bad server address\n"), std::string::npos) << printed;
    EXPECT_EQ(cls.state, CLS_DISCONNECTED);
}

TEST_F(Connect, RconSendsTheLineAsTypedWithItsTerminator)
{
    cls.state = CLS_CONNECTED;
    Netchan_Open(NETSIDE_CLIENT, &clConn.netchan, Test_LoopbackAddress(), 1);
    Command("set rconPassword secret");
    Command("rcon  map \"jx rooms\"");
    std::vector<std::string> sent = SentToServer();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::string("\xff\xff\xff\xffrcon secret  map \"jx rooms\"") + '\0');
}

TEST_F(Connect, ConnectingToALoopbackAddressSkipsTheChallenge)
{
    Command("connect localhost");
    EXPECT_EQ(cls.state, CLS_CHALLENGING);
    EXPECT_STREQ(cls.serverName, "localhost");
    EXPECT_STREQ(Cvar_StringValue("cl_currentServerAddress"), "localhost");
    Command("connect 127.0.0.1");
    EXPECT_EQ(cls.state, CLS_CONNECTING);
    EXPECT_EQ(Swap_Bytes16(clConn.serverAddress.port), 27960);
}

TEST_F(Connect, ConnectStopsALocalServerWhateverItsName)
{
    Command("map jx_rooms");
    ASSERT_TRUE(Cvar_IntValue("sv_running"));
    // Not "localhost" exactly: no shutdown by name, but the kill request
    // stops it in the server frame that connect runs.
    Command("connect LocalHost");
    EXPECT_FALSE(Cvar_IntValue("sv_running"));
}
