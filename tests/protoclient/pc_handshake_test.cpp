// The handshake, connectionless replies, reliable commands and payload
// masking of the protocol client.
#include <gtest/gtest.h>

#include "fake_server.h"

static netAddress_t OtherPort(netAddress_t a, int port)
{
    a.port = Swap_Bytes16((uint16_t)port);
    return a;
}

TEST(PcHandshake, ChallengeRequestResentEveryThreeSeconds)
{
    FakeServer s;
    PC_Connect(s.client, s.address, s.now);
    EXPECT_EQ(s.client->state, PCS_CONNECTING);
    EXPECT_EQ(FakeServer::OobText(s.Take()), "getchallenge");
    s.now += 2999;
    PC_Frame(s.client, s.now);
    EXPECT_TRUE(s.sent.empty());
    s.now += 1;
    PC_Frame(s.client, s.now);
    EXPECT_EQ(FakeServer::OobText(s.Take()), "getchallenge");
}

TEST(PcHandshake, ConnectRequestCarriesProtocolPortTagChallengeAndUserinfo)
{
    FakeServer s;
    Info_SetValueForKey(s.client->userinfo, "name", "tester");
    PC_Connect(s.client, s.address, s.now);
    s.Take();
    s.SendOob("challengeResponse -5");
    EXPECT_EQ(s.client->state, PCS_CHALLENGING);
    EXPECT_EQ(s.client->challenge, -5);
    std::vector<byte> packet = s.Take();
    std::string text = FakeServer::OobText(packet);
    // The length counts every character of the text and not its terminator.
    ASSERT_EQ(text.substr(0, 9), "connect \"");
    ASSERT_EQ(text.back(), '"');
    ASSERT_EQ(text.find('\0'), std::string::npos);
    std::string info = text.substr(9, text.size() - 10);
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "protocol"), "68");
    EXPECT_EQ(atoi(Info_ValueForKey(info.c_str(), "jport")), s.client->jport);
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "challenge"), "-5");
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "name"), "tester");
    // The bytes after "connect " are packed.
    EXPECT_EQ(memcmp(packet.data() + 4, "connect ", 8), 0);
    EXPECT_NE(std::string((const char *)packet.data() + 4, packet.size() - 4), text);
}

TEST(PcHandshake, UnwantedChallengeResponseKeepsTheChallenge)
{
    FakeServer s;
    PC_Connect(s.client, s.address, s.now);
    s.SendOob("challengeResponse 11");
    s.SendOob("challengeResponse 22");
    EXPECT_EQ(s.client->challenge, 11);
    EXPECT_TRUE(FakeServer::Printed("Unwanted challenge response received.  Ignored."));
}

TEST(PcHandshake, ConnectResponseFromAnotherPortOfTheHostIsAccepted)
{
    FakeServer s;
    PC_Connect(s.client, s.address, s.now);
    s.SendOob("challengeResponse 9");
    s.SendOobFrom(OtherPort(s.address, 27961), "connectResponse");
    EXPECT_EQ(s.client->state, PCS_CONNECTED);
    EXPECT_EQ(Swap_Bytes16(s.client->netchan.remote.port), 27961);
}

TEST(PcHandshake, ConnectResponseFromAnotherHostIsIgnored)
{
    FakeServer s;
    PC_Connect(s.client, s.address, s.now);
    s.SendOob("challengeResponse 9");
    netAddress_t other = s.address;
    other.ip[3] = 2;
    s.SendOobFrom(other, "connectResponse");
    EXPECT_EQ(s.client->state, PCS_CHALLENGING);
    EXPECT_TRUE(FakeServer::Printed("connectResponse from a different address.  Ignored."));
}

TEST(PcHandshake, ConnectResponseOutsideChallengingIsIgnored)
{
    FakeServer s;
    PC_Connect(s.client, s.address, s.now);
    s.SendOob("connectResponse");
    EXPECT_EQ(s.client->state, PCS_CONNECTING);
    EXPECT_TRUE(FakeServer::Printed("connectResponse packet while not connecting.  Ignored."));
    s.SendOob("challengeResponse 1");
    s.SendOob("connectResponse");
    s.SendOob("connectResponse");
    EXPECT_TRUE(FakeServer::Printed("Dup connect received.  Ignored."));
}

TEST(PcHandshake, PrintAndInfoRepliesArePrinted)
{
    FakeServer s;
    s.SendOob("print\nServer is full.\n");
    EXPECT_TRUE(FakeServer::Printed("print Server is full.\\n"));
    s.SendOob("infoResponse\n\\hostname\\x\\protocol\\68");
    EXPECT_TRUE(FakeServer::Printed("info 127.0.0.1:27960 \\hostname\\x\\protocol\\68"));
    s.SendOob("statusResponse\n\\a\\b\n3 50 \"one\"\n0 999 \"two\"\n");
    EXPECT_TRUE(FakeServer::Printed("player 3 50 \"one\""));
    EXPECT_TRUE(FakeServer::Printed("player 0 999 \"two\""));
    EXPECT_TRUE(FakeServer::Printed("statusend"));
}

TEST(PcHandshake, EchoIsSentBack)
{
    FakeServer s;
    s.SendOob("echo token123");
    EXPECT_EQ(FakeServer::OobText(s.Take()), "token123");
}

TEST(PcHandshake, ServerListWithLongerFirstWordIsStillAList)
{
    FakeServer s;
    s.SendOob("getserversResponseXYZ\\abc");
    EXPECT_TRUE(FakeServer::Printed("servers "));
}

TEST(PcHandshake, DisconnectPacketNeedsThreeSecondsOfSilence)
{
    FakeServer s;
    s.ConnectActive();
    s.SendOob("disconnect");
    EXPECT_EQ(s.client->state, PCS_ACTIVE);
    s.now += 3000;
    s.SendOob("disconnect");
    EXPECT_EQ(s.client->state, PCS_DISCONNECTED);
    EXPECT_TRUE(FakeServer::Printed("disconnected Server disconnected for unknown reason"));
}

TEST(PcHandshake, SequencedPacketsBeforeConnectionAreIgnored)
{
    FakeServer s;
    PC_Connect(s.client, s.address, s.now);
    std::vector<byte> junk = { 1, 0, 0, 0, 8 };
    s.Deliver(junk);
    EXPECT_EQ(s.client->state, PCS_CONNECTING);
}

TEST(PcHandshake, RuntAndForeignSequencedPacketsAreIgnored)
{
    FakeServer s;
    s.ConnectActive();
    s.Deliver({ 1, 2 });
    EXPECT_TRUE(FakeServer::Printed("Runt packet"));
    static byte data[16] = { 50, 0, 0, 0 };
    msg_t msg;
    MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
    msg.usedSize = 8;
    PC_PacketReceived(s.client, OtherPort(s.address, 5), &msg, s.now);
    EXPECT_TRUE(FakeServer::Printed("sequenced packet without connection"));
    EXPECT_EQ(s.client->state, PCS_ACTIVE);
}

TEST(PcHandshake, ClientTimesOutAfterSixLateFrames)
{
    FakeServer s;
    s.ConnectActive();
    s.client->timeoutSeconds = 2;
    s.now += 2001;
    for (int i = 0; i < 5; i++)
        PC_Frame(s.client, s.now);
    EXPECT_EQ(s.client->state, PCS_ACTIVE);
    PC_Frame(s.client, s.now);
    EXPECT_EQ(s.client->state, PCS_DISCONNECTED);
    EXPECT_TRUE(FakeServer::Printed("Server connection timed out."));
}

TEST(PcReliable, SixtyFifthUnacknowledgedCommandOverflows)
{
    FakeServer s;
    s.ConnectActive();
    while (s.client->reliableSequence - s.client->reliableAcknowledge < 64)
        ASSERT_TRUE(PC_QueueReliableCommand(s.client, "say x"));
    EXPECT_EQ(s.client->reliableSequence - s.client->reliableAcknowledge, 64);
    EXPECT_FALSE(PC_QueueReliableCommand(s.client, "say y"));
    EXPECT_TRUE(FakeServer::Printed("error Client command overflow"));
    EXPECT_EQ(s.client->state, PCS_DISCONNECTED);
}

TEST(PcReliable, CommandsRepeatUntilAcknowledged)
{
    FakeServer s;
    s.ConnectActive();
    PC_QueueReliableCommand(s.client, "say one");
    PC_QueueReliableCommand(s.client, "say two");
    int first = s.client->reliableSequence - 1;
    PC_SendPacket(s.client);
    ClientMessage m;
    ASSERT_TRUE(s.ReadClientMessage(&m));
    ASSERT_GE(m.commands.size(), 2u);
    EXPECT_EQ(m.commands[m.commands.size() - 2], std::make_pair(first, std::string("say one")));
    EXPECT_EQ(m.commands.back(), std::make_pair(first + 1, std::string("say two")));
    // The server acknowledges the first (its messages open with the number).
    s.clientCommandSequence = first;
    s.SendMessage([](msg_t *) {});
    EXPECT_EQ(s.client->reliableAcknowledge, first);
    PC_SendPacket(s.client);
    ASSERT_TRUE(s.ReadClientMessage(&m));
    ASSERT_EQ(m.commands.size(), 1u);
    EXPECT_EQ(m.commands[0].second, "say two");
}

TEST(PcReliable, DisconnectSendsThreePacketsCarryingDisconnect)
{
    FakeServer s;
    s.ConnectActive();
    PC_Disconnect(s.client, s.now);
    EXPECT_EQ(s.client->state, PCS_DISCONNECTED);
    int carrying = 0;
    ClientMessage m;
    while (s.ReadClientMessage(&m))
        for (auto &c : m.commands)
            if (c.second == "disconnect")
                carrying++;
    EXPECT_EQ(carrying, 3);
}

TEST(PcReliable, DisconnectWhileChallengingSendsNothing)
{
    FakeServer s;
    PC_Connect(s.client, s.address, s.now);
    s.SendOob("challengeResponse 3");
    s.DropSent();
    PC_Disconnect(s.client, s.now);
    EXPECT_TRUE(s.sent.empty());
}

// ---------------------------------------------------------------------------
// Masking

TEST(PcMask, EmptyKeyTextXorsWithTheStartingKey)
{
    byte data[8] = { 0, 1, 2, 3, 4, 5, 6, 7 };
    PC_MaskBytes(data, 2, 8, 0x5a, "");
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[1], 1);
    for (int i = 2; i < 8; i++)
        EXPECT_EQ(data[i], (byte)(i ^ 0x5a));
}

TEST(PcMask, PercentAndHighBytesMaskAsDots)
{
    byte a[32], b[32];
    for (int i = 0; i < 32; i++)
        a[i] = b[i] = (byte)(i * 7);
    PC_MaskBytes(a, 0, 32, 3, "x%y\xe9z");
    PC_MaskBytes(b, 0, 32, 3, "x.y.z");
    EXPECT_EQ(memcmp(a, b, 32), 0);
}

TEST(PcMask, KeyStepsByTheTextAndThePositionParity)
{
    // Hand-computed: key 0x10, text "ab": i=0 'a'<<0, i=1 'b'<<1, i=2 'a'<<0 ...
    byte data[3] = { 0, 0, 0 };
    PC_MaskBytes(data, 0, 3, 0x10, "ab");
    int key = 0x10;
    key ^= 'a';
    EXPECT_EQ(data[0], (byte)key);
    key ^= ('b' << 1) & 0xff;
    EXPECT_EQ(data[1], (byte)key);
    key ^= 'a';
    EXPECT_EQ(data[2], (byte)key);
}

TEST(PcMask, MaskingTwiceRestores)
{
    byte data[40];
    for (int i = 0; i < 40; i++)
        data[i] = (byte)(i * 13 + 1);
    byte copy[40];
    memcpy(copy, data, 40);
    PC_MaskBytes(data, 4, 40, 0x77, "cs 5 \"text\"");
    EXPECT_NE(memcmp(data, copy, 40), 0);
    PC_MaskBytes(data, 4, 40, 0x77, "cs 5 \"text\"");
    EXPECT_EQ(memcmp(data, copy, 40), 0);
}

TEST(PcMask, TwelveByteMessageGoesOutUnchanged)
{
    FakeServer s;
    byte data[16] = { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12 };
    byte copy[16];
    memcpy(copy, data, 16);
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    msg.usedSize = 12;
    s.client->challenge = 99;
    PC_MaskOutgoing(s.client, &msg);
    EXPECT_EQ(memcmp(data, copy, 16), 0);
}

TEST(PcMask, BothDirectionsAgreeWithTheServerAfterCommandsFlow)
{
    // Commands in both directions change the key texts; every message still
    // reads right on the other side.
    FakeServer s;
    s.ConnectActive();
    for (int round = 0; round < 5; round++) {
        s.QueueCommand("print \"round " + std::to_string(round) + "%\xff\"");
        s.SendMessage([&](msg_t *m) { s.WritePendingCommands(m); });
        EXPECT_TRUE(FakeServer::Printed("scmd " + std::to_string(s.commandSequence) + " print"));
        PC_QueueReliableCommand(s.client, ("say hello " + std::to_string(round)).c_str());
        PC_SendPacket(s.client);
        ClientMessage m;
        ASSERT_TRUE(s.ReadClientMessage(&m));
        EXPECT_EQ(m.reliableAck, s.commandSequence);
        ASSERT_FALSE(m.commands.empty());
        EXPECT_EQ(m.commands.back().second, "say hello " + std::to_string(round));
        EXPECT_TRUE(m.sawEnd);
    }
    EXPECT_EQ(s.client->state, PCS_ACTIVE);
}
