// The server frame, packets and connectionless requests, the reliable
// command ring, pings, pause, remote console and master heartbeats.
#include "sv_harness.h"

#include "support/pk3_fixtures.h"

namespace {

class FrameTest : public RigTest {
protected:
    FrameTest() : RigTest("frame") {}

    static bool HasOutOfBand(const TestClient &c, const std::string &prefix)
    {
        for (const std::string &s : c.outOfBand)
            if (s.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
};

}  // namespace

TEST_F(FrameTest, EngineFramesBecomeFixedGameFrames)
{
    rig.Command("map jx_rooms");
    int t = svMap.time;
    rig.Frame(120);
    EXPECT_EQ(svMap.time, t + 100);
    EXPECT_EQ(svMap.timeResidual, 20);
    rig.Frame(30);
    EXPECT_EQ(svMap.time, t + 150);
    EXPECT_EQ(svMap.timeResidual, 0);
    EXPECT_EQ(SV_FrameMsec(), 50);

    Cvar_SetForced("sv_fps", "0");
    EXPECT_EQ(SV_FrameMsec(), 100);
    EXPECT_STREQ(Cvar_StringValue("sv_fps"), "10");

    Cvar_SetForced("sv_fps", "20");
    Cvar_SetForced("timescale", "0.01");
    EXPECT_EQ(SV_FrameMsec(), 1);
    EXPECT_STREQ(Cvar_StringValue("timescale"), "0.020000");
    Cvar_SetForced("timescale", "1");
}

TEST_F(FrameTest, KillRequestStopsTheServer)
{
    rig.Command("map jx_rooms");
    Cvar_SetForced("sv_killserver", "1");
    rig.Frame();
    EXPECT_EQ(Cvar_IntValue("sv_running"), 0);
    EXPECT_EQ(Cvar_IntValue("sv_killserver"), 0);
}

TEST_F(FrameTest, TimeWrapRestartsTheMap)
{
    rig.Command("map jx_rooms");
    svs.time = SV_TIME_WRAP + 1;
    Test_StartPrintCapture();
    rig.Frame();
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("----- Server Shutdown (Restarting server due to time wrapping) -----"), std::string::npos);
    EXPECT_EQ(Cvar_IntValue("sv_running"), 0);
    rig.Frame();   // runs the queued "map jx_rooms", then one frame
    EXPECT_EQ(Cvar_IntValue("sv_running"), 1);
    EXPECT_EQ(svs.time, 450);
}

TEST_F(FrameTest, ServerinfoChangesReachConfigstringZero)
{
    rig.Command("map jx_rooms");
    rig.Command("sv_hostname \"renamed host\"");
    rig.Frame();
    EXPECT_NE(strstr(SV_ConfigstringText(0), "\\sv_hostname\\renamed host"), nullptr);
}

TEST_F(FrameTest, ClientsAreToldApartByPortTag)
{
    rig.Command("map jx_rooms");
    TestClient a(&rig, 1111), b(&rig, 2222);
    ASSERT_TRUE(a.Connect());
    ASSERT_TRUE(b.Connect());
    EXPECT_EQ(svs.clients[0].netchan.jport, 1111);
    EXPECT_EQ(svs.clients[1].netchan.jport, 2222);
    ASSERT_TRUE(a.EnterGame());
    ASSERT_TRUE(b.EnterGame());
    EXPECT_EQ(a.clientNum, 0);
    EXPECT_EQ(b.clientNum, 1);
}

TEST_F(FrameTest, TranslatedPortIsFollowedOnlyForAcceptedPackets)
{
    rig.Command("map jx_rooms");
    TestClient a(&rig);
    ASSERT_TRUE(a.Connect());
    ASSERT_TRUE(a.EnterGame());
    uint16_t oldPort = svs.clients[0].netchan.remote.port;

    // A forged packet from another port with a stale sequence: refused, and
    // the client's port stays.
    TestClient forger(&rig, a.jport);
    byte packet[16] = {};
    int seq = 1;
    memcpy(packet, &seq, 4);
    uint16_t jp = (uint16_t)a.jport;
    memcpy(packet + 4, &jp, 2);
    Test_StartPrintCapture();
    forger.SendRaw(packet, sizeof(packet));
    rig.Pump();
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out.find("fixing up a translated port"), std::string::npos);
    EXPECT_EQ(svs.clients[0].netchan.remote.port, oldPort);

    // The client itself behind a new port: followed.
    a.Rebind();
    int before = a.snapshots;
    Test_StartPrintCapture();
    Frames({&a}, 3);
    out = Test_StopPrintCapture();
    EXPECT_NE(out.find("SV_PacketEvent: fixing up a translated port\n"), std::string::npos);
    EXPECT_EQ(ntohs(svs.clients[0].netchan.remote.port), a.port);
    EXPECT_GT(a.snapshots, before);
}

namespace {

// A forger on another port of the client's address that knows as much of
// the client's state as the test lets it.
void MirrorClient(TestClient &f, const TestClient &a)
{
    f.jport = a.jport;
    f.challenge = a.challenge;
    f.serverId = a.serverId;
    f.checksumFeed = a.checksumFeed;
    f.serverMessageSequence = a.serverMessageSequence;
    f.serverCommandSequence = a.serverCommandSequence;
    memcpy(f.serverRing, a.serverRing, sizeof(f.serverRing));
    f.reliableSequence = a.reliableSequence;
    f.reliableAck = a.reliableAck;
    memcpy(f.reliableCommands, a.reliableCommands, sizeof(f.reliableCommands));
    f.cmd = a.cmd;
    f.outSequence = a.outSequence;
}

}  // namespace

TEST_F(FrameTest, ForgedPacketsFromAnotherPortMoveNothing)
{
    rig.Command("map jx_rooms");
    TestClient a(&rig);
    ASSERT_TRUE(a.Connect());
    ASSERT_TRUE(a.EnterGame());
    serverClient *cl = &svs.clients[0];
    const uint16_t realPort = cl->netchan.remote.port;

    enum { GARBAGE, WRONG_KEY, FAR_AHEAD };
    const struct {
        int kind;
        int ahead;   // sequence after the client's next one
        const char *what;
    } cases[] = {
        {GARBAGE, 1000000, "a huge sequence with any payload"},
        {GARBAGE, 0, "the next sequence with a payload of noise"},
        {WRONG_KEY, 0, "the next sequence, a sound message under another key"},
        {FAR_AHEAD, 1000000, "a huge sequence, a sound message under the client's key"},
        {FAR_AHEAD, 129, "just past the window, under the client's key"},
    };
    for (const auto &c : cases) {
        TestClient forger(&rig, a.jport);
        MirrorClient(forger, a);
        forger.outSequence = a.outSequence + c.ahead;
        int inSequence = cl->netchan.inSequence;
        Test_StartPrintCapture();
        if (c.kind == GARBAGE) {
            byte packet[40];
            for (int i = 0; i < (int)sizeof(packet); i++)
                packet[i] = (byte)(i * 37 + 11);
            int seq = forger.outSequence;
            memcpy(packet, &seq, 4);
            uint16_t jp = (uint16_t)a.jport;
            memcpy(packet + 4, &jp, 2);
            forger.SendRaw(packet, sizeof(packet));
        } else if (c.kind == WRONG_KEY) {
            // Long enough that the scrambled part holds the ops (a short
            // message is all in the clear, and the windows alone judge it).
            forger.challenge ^= 0x5a;
            forger.forward = 127;
            forger.right = -60;
            forger.SendMessage(true, 12);
        } else {
            forger.SendMessage();
        }
        rig.Pump();
        std::string out = Test_StopPrintCapture();
        EXPECT_EQ(out.find("fixing up a translated port"), std::string::npos) << c.what;
        EXPECT_EQ(cl->netchan.remote.port, realPort) << c.what;
        EXPECT_EQ(cl->netchan.inSequence, inSequence) << c.what;

        // The real client plays on from its own port.
        int before = a.snapshots;
        Frames({&a}, 3);
        EXPECT_EQ(cl->netchan.inSequence, a.outSequence - 1) << c.what;
        EXPECT_EQ(cl->lastPacketTime, svs.time - 50) << c.what;
        EXPECT_GT(a.snapshots, before) << c.what;
    }

    // The same message under the client's key as its next packet: that is
    // the client behind a new port, followed.
    TestClient moved(&rig, a.jport);
    MirrorClient(moved, a);
    moved.SendMessage();
    rig.Pump();
    EXPECT_EQ(ntohs(cl->netchan.remote.port), moved.port);
}

TEST_F(FrameTest, UnknownSendersAreToldToDisconnect)
{
    rig.Command("map jx_rooms");
    TestClient stranger(&rig);
    byte packet[12] = {1, 0, 0, 0, 0x34, 0x12};
    stranger.SendRaw(packet, sizeof(packet));
    rig.Pump();
    stranger.Poll();
    ASSERT_EQ(stranger.outOfBand.size(), 1u);
    EXPECT_EQ(stranger.outOfBand[0], "disconnect");
}

TEST_F(FrameTest, InfoAnswer)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig), d(&rig);
    ASSERT_TRUE(d.Connect());
    std::string answer = c.Request("getinfo abc");
    ASSERT_EQ(answer.compare(0, 13, "infoResponse\n"), 0) << answer;
    std::string info = answer.substr(13);
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "challenge"), "abc");
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "protocol"), "68");
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "mapname"), "jx_rooms");
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "clients"), "1");
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "sv_maxclients"), "8");
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "gametype"), "0");
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "pure"), "0");
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "hostname"), "noname");
    EXPECT_EQ(strstr(info.c_str(), "minPing"), nullptr);
    // A challenge of 128 characters is answered, of 129 not.
    EXPECT_NE(c.Request("getinfo " + std::string(128, 'c')), "");
    EXPECT_EQ(c.Request("getinfo " + std::string(129, 'c')), "");
}

TEST_F(FrameTest, StatusAnswerListsPlayers)
{
    rig.Command("map jx_rooms");
    TestClient a(&rig), b(&rig), asker(&rig);
    ASSERT_TRUE(a.Connect("", "alice"));
    ASSERT_TRUE(b.Connect("", "bob"));
    ASSERT_TRUE(a.EnterGame());
    a.QueueCommand("score 7");
    Frames({&a}, 3);
    std::string answer = asker.Request("getstatus xyz");
    ASSERT_EQ(answer.compare(0, 15, "statusResponse\n"), 0) << answer;
    size_t end = answer.find('\n', 15);
    std::string info = answer.substr(15, end - 15);
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "challenge"), "xyz");
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "mapname"), "jx_rooms");
    std::string players = answer.substr(end + 1);
    char line[64];
    snprintf(line, sizeof(line), "7 %d \"alice\"\n", svs.clients[0].ping);
    EXPECT_NE(players.find(line), std::string::npos) << players;
    EXPECT_NE(players.find("0 999 \"bob\"\n"), std::string::npos) << players;
}

TEST_F(FrameTest, UppercaseConnectIsNotUnpacked)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    std::string answer = c.Request("getchallenge");
    int challenge = ChallengeIn(answer);
    ASSERT_GE(challenge, 0) << answer;
    char text[256];
    snprintf(text, sizeof(text), "CONNECT \"\\protocol\\68\\challenge\\%d\\jport\\77\\name\\upper\"", challenge);
    c.challenge = challenge;
    EXPECT_EQ(c.Request(text), "connectResponse");
    EXPECT_EQ(svs.clients[0].state, CS_CONNECTED);
    EXPECT_STREQ(svs.clients[0].name, "upper");
}

TEST_F(FrameTest, BadConnectionlessCommandsGetNoAnswer)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    Cvar_SetForced("developer", "1");
    Test_StartPrintCapture();
    EXPECT_EQ(c.Request("hello there"), "");
    EXPECT_EQ(c.Request("disconnect"), "");
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("bad connectionless packet from 127.0.0.1:"), std::string::npos);
    EXPECT_NE(out.find(":\nhello there\n"), std::string::npos);
    Cvar_SetForced("developer", "0");
}

TEST_F(FrameTest, SixtyFiveWaitingCommandsDropTheClient)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect("", "slow"));
    ASSERT_TRUE(c.EnterGame());
    serverClient *cl = &svs.clients[0];
    cl->commandAcknowledge = cl->commandSequence;
    for (int i = 0; i < 64; i++)
        SV_SendReliableText(cl, "print \"%d\"", i);
    EXPECT_EQ(cl->state, CS_ACTIVE);
    Test_StartPrintCapture();
    rig.Catch([&] { SV_SendReliableText(cl, "print \"one too many\""); });
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(cl->state, CS_ZOMBIE);
    EXPECT_NE(out.find("===== pending server commands =====\n"), std::string::npos);
    EXPECT_NE(out.find("print \"one too many\""), std::string::npos);
    // The drop's own texts are in the ring behind the refused one.
    EXPECT_EQ(cl->commandSequence - cl->commandAcknowledge, 67);
    EXPECT_EQ(std::string(cl->commandRing[cl->commandSequence & 63]), "disconnect \"Server command overflow\"");
    // Texts above 1022 characters never enter the ring.
    int seq = cl->commandSequence;
    SV_SendReliableText(cl, "%s", std::string(1023, 'x').c_str());
    EXPECT_EQ(cl->commandSequence, seq);
}

TEST_F(FrameTest, BroadcastPrintsAreEchoedOnADedicatedServer)
{
    rig.Command("map jx_rooms");
    Test_StartPrintCapture();
    SV_SendReliableText(nullptr, "print \"line one\nline two\"");
    SV_SendReliableText(nullptr, "cs 9 \"x\"");
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out, "broadcast: print \"line one\\nline two\"\n");
    EXPECT_STREQ(SV_EscapeNewlines(""), "");
    EXPECT_EQ(strlen(SV_EscapeNewlines(std::string(2000, 'a').c_str())), 1021u);
}

TEST_F(FrameTest, PingsOfBotsHumansAndWaitingSlots)
{
    rig.Command("map jx_rooms");
    TestClient a(&rig), waiting(&rig);
    ASSERT_TRUE(a.Connect());
    ASSERT_TRUE(waiting.Connect());
    rig.Command("tg_addbot robo");
    ASSERT_TRUE(a.EnterGame());
    Frames({&a}, 10);
    EXPECT_EQ(svs.clients[1].ping, 999);
    EXPECT_EQ(svs.clients[2].ping, 0);
    EXPECT_GE(svs.clients[0].ping, 0);
    EXPECT_LT(svs.clients[0].ping, 999);
    // The ping is written into the player state after jumppad_ent.
    EXPECT_EQ(SV_GameClientAt(0)->localOnly452[0], svs.clients[0].ping);
}

TEST_F(FrameTest, LocalPauseStopsTheFrameUntilASecondHumanJoins)
{
    rig.Command("map jx_rooms");
    TestClient local(&rig, 0, true);
    ASSERT_TRUE(local.Connect());
    rig.Command("tg_addbot robo");
    Cvar_SetForced("cl_paused", "1");
    int t = svMap.time;
    rig.Frame();
    EXPECT_EQ(svMap.time, t);
    EXPECT_EQ(Cvar_IntValue("sv_paused"), 1);
    TestClient remote(&rig);
    ASSERT_TRUE(remote.Connect());
    rig.Frame();
    EXPECT_EQ(svMap.time, t + 50);
    EXPECT_EQ(Cvar_IntValue("sv_paused"), 0);
    Cvar_SetForced("cl_paused", "0");
}

namespace {

class RconTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        rig.Command("map jx_rooms");
        Cvar_SetForced("rconPassword", "s3cret pass");
        memset(sv_rconSenders, 0, sizeof(sv_rconSenders));
    }
    // Texts of the "print" packets that arrived.
    static std::string Prints(const TestClient &c)
    {
        std::string all;
        for (const std::string &s : c.outOfBand)
            if (s.compare(0, 6, "print\n") == 0)
                all += s.substr(6);
        return all;
    }
};

}  // namespace

TEST_F(RconTest, ValidPasswordRunsTheCommandAndCapturesItsOutput)
{
    // The console log shows what the operator sees on the server.
    Cvar_SetForced("logfile", "2");
    TestClient op(&rig);
    op.Request("rcon \"s3cret pass\" status");
    op.Poll();
    Cvar_SetForced("logfile", "0");
    std::string reply = Prints(op);
    EXPECT_NE(reply.find("map: jx_rooms\n"), std::string::npos) << reply;
    std::string log = Test_ReadFile(rig.root + "/base/basej3/jconsole.log");
    EXPECT_NE(log.find("Rcon from 127.0.0.1:" + std::to_string(op.port) + ":\nstatus\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_EQ(reply.find("s3cret"), std::string::npos);
}

// Whatever the first request was, a second one from the same address
// within 500 ms is dropped unread, the password not even compared.
TEST_F(RconTest, SecondRequestWithinTheSpacingIsDroppedValidOrNot)
{
    const struct {
        const char *first, *second;
    } cases[] = {
        {"rcon wrong echo one", "rcon \"s3cret pass\" echo two"},
        {"rcon \"s3cret pass\" echo one", "rcon \"s3cret pass\" echo two"},
        {"rcon \"s3cret pass\" echo one", "rcon wrong echo two"},
        {"rcon wrong echo one", "rcon wrong echo two"},
    };
    for (const auto &c : cases) {
        memset(sv_rconSenders, 0, sizeof(sv_rconSenders));
        TestClient op(&rig);
        op.Request(c.first);
        EXPECT_NE(Prints(op), "") << c.first;
        op.outOfBand.clear();
        // Another port of the same address is the same sender.
        op.Rebind();
        EXPECT_EQ(op.Request(c.second, 10), "") << c.second;
        op.Poll();
        EXPECT_EQ(Prints(op), "") << c.second;
    }
}

TEST_F(RconTest, SpacedRequestsAreServed)
{
    TestClient op(&rig);
    op.Request("rcon wrong echo one");
    EXPECT_EQ(Prints(op), "Bad rconpassword.\n");
    op.outOfBand.clear();
    Sleep(SV_RCON_SPACING_MSEC + 50);
    op.Request("rcon \"s3cret pass\" echo served");
    op.Poll();
    EXPECT_EQ(Prints(op), "served \n");   // echo ends every word with a blank
}

// The spacing table on its own, with a clock of the test's choosing.
TEST(RconSpacing, EachSenderHasItsOwnClockAndTheTableIsBounded)
{
    memset(sv_rconSenders, 0, sizeof(sv_rconSenders));
    netAddress_t guesser = TestIp(1000), operatorAdr = TestIp(2000);
    operatorAdr.ip[3] = 9;
    const int t0 = 100000;
    EXPECT_EQ(SV_RconRequestAllowed(guesser, t0), 1);
    // A flood from one address is held to one request per 500 ms...
    int allowed = 0;
    for (int t = t0 + 1; t < t0 + 1000; t++) {
        netAddress_t a = guesser;
        a.port = (unsigned short)t;   // changing ports does not help
        allowed += SV_RconRequestAllowed(a, t);
    }
    EXPECT_EQ(allowed, 1);   // at t0 + 500
    // ...and never delays another address.
    EXPECT_EQ(SV_RconRequestAllowed(operatorAdr, t0 + 2), 1);
    EXPECT_EQ(SV_RconRequestAllowed(operatorAdr, t0 + 501), 0);
    EXPECT_EQ(SV_RconRequestAllowed(operatorAdr, t0 + 502), 1);

    // More senders than the table holds within 500 ms: the newcomers wait
    // until an entry is old enough to be taken over.
    memset(sv_rconSenders, 0, sizeof(sv_rconSenders));
    int t = t0 + 5000;
    for (int i = 0; i < SV_RCON_SENDERS; i++) {
        netAddress_t a = TestIp(1);
        a.ip[2] = (byte)(i + 1);
        EXPECT_EQ(SV_RconRequestAllowed(a, t + i), 1) << i;
    }
    netAddress_t late = TestIp(1);
    late.ip[2] = 200;
    EXPECT_EQ(SV_RconRequestAllowed(late, t + SV_RCON_SENDERS), 0);
    EXPECT_EQ(SV_RconRequestAllowed(late, t + SV_RCON_SPACING_MSEC), 1);   // the first entry expired
    // The sender whose entry was taken over starts afresh.
    netAddress_t first = TestIp(1);
    first.ip[2] = 1;
    EXPECT_EQ(SV_RconRequestAllowed(first, t + SV_RCON_SPACING_MSEC + 1), 1);
}

TEST_F(RconTest, NoPasswordSet)
{
    Cvar_SetForced("rconPassword", "");
    TestClient op(&rig);
    op.Request("rcon \"\" status");
    EXPECT_EQ(Prints(op), "No rconpassword set on the server.\n");
}

TEST_F(RconTest, CaptureIsReleasedAfterADropError)
{
    TestClient op(&rig);
    rig.allowErrors = true;
    op.Request("rcon \"s3cret pass\" tg_error");
    op.Poll();
    EXPECT_EQ(rig.lastErrorLevel, ERRLVL_DROP);
    EXPECT_EQ(Cvar_IntValue("sv_running"), 0);
    // What the error printed reached the operator, later prints do not.
    EXPECT_NE(Prints(op).find("the test game raised an error"), std::string::npos) << Prints(op);
    op.outOfBand.clear();
    // Were the capture still set, stopping it now would flush this line to
    // the operator.
    Com_PrintToConsole("after the error\n");
    Com_StopPrintCapture();
    op.Poll();
    EXPECT_EQ(Prints(op), "");
}

namespace {

class MasterTest : public ::testing::Test {
protected:
    ServerRig rig;
    SOCKET master = INVALID_SOCKET;
    int masterPort = 0;
    void SetUp() override
    {
        rig.Start("master", {{"dedicated", "2"}});
        master = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr("127.0.0.1");
        bind(master, (sockaddr *)&a, sizeof(a));
        int length = sizeof(a);
        getsockname(master, (sockaddr *)&a, &length);
        masterPort = ntohs(a.sin_port);
        u_long nonBlocking = 1;
        ioctlsocket(master, FIONBIO, &nonBlocking);
    }
    void TearDown() override
    {
        rig.Stop();
        closesocket(master);
    }
    std::vector<std::string> Received()
    {
        std::vector<std::string> out;
        char buffer[2048];
        Sleep(5);
        for (;;) {
            int n = recvfrom(master, buffer, sizeof(buffer), 0, nullptr, nullptr);
            if (n <= 0)
                break;
            out.push_back(std::string(buffer, (size_t)n));
        }
        return out;
    }
};

}  // namespace

TEST_F(MasterTest, HeartbeatsGoToTheMastersAndTwoAtShutdown)
{
    Cvar_SetForced("sv_master1", ("127.0.0.1:" + std::to_string(masterPort)).c_str());
    Cvar_SetForced("sv_master2", "999.1.1.1");
    Test_StartPrintCapture();
    rig.Command("map jx_rooms");
    rig.Frame();
    std::string out = Test_StopPrintCapture();
    std::vector<std::string> got = Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "\xff\xff\xff\xffheartbeat JexalBrevel-1\n");
    EXPECT_NE(out.find("Resolving 127.0.0.1:" + std::to_string(masterPort) + "\n"), std::string::npos);
    EXPECT_NE(out.find("127.0.0.1:" + std::to_string(masterPort) + " resolved to 127.0.0.1:" +
                       std::to_string(masterPort) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Couldn't resolve address: 999.1.1.1\n"), std::string::npos);
    EXPECT_STREQ(Cvar_StringValue("sv_master2"), "");
    // Not again before the period is over.
    rig.Frame();
    EXPECT_TRUE(Received().empty());
    // The first client to connect forces one.
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    rig.Frame();
    EXPECT_EQ(Received().size(), 1u);
    rig.Command("killserver");
    EXPECT_EQ(Received().size(), 2u);
}
