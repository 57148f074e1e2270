// The net channel over the loopback queues: packet layouts, fragments and
// their reassembly, sequences and drop counts, and every refusal.
#include <gtest/gtest.h>

#include <vector>

#include "support/net_loopback.h"
#include "support/test_support.h"
#include "tests/common/wire_test_util.h"

static int Le32(const std::vector<byte> &p, int at)
{
    return (int)(p[at] | p[at + 1] << 8 | p[at + 2] << 16 | (unsigned)p[at + 3] << 24);
}

static int Le16(const std::vector<byte> &p, int at)
{
    return p[at] | p[at + 1] << 8;
}

class NetchanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEngine_Init();
        Netchan_RegisterCvars(0x12345);   // net_jport 0x2345
        Test_DrainLoopback(NETSIDE_CLIENT);
        Test_DrainLoopback(NETSIDE_SERVER);
        Netchan_Open(NETSIDE_CLIENT, &client, Test_LoopbackAddress(), 0x2345);
        Netchan_Open(NETSIDE_SERVER, &server, Test_LoopbackAddress(), 0x2345);
    }
    static netChannel_t client, server;
};
netChannel_t NetchanTest::client;
netChannel_t NetchanTest::server;

// Sends a whole message, fragments included.
static void SendAll(netChannel_t *chan, int length, const byte *data)
{
    Netchan_Transmit(chan, length, data);
    while (chan->unsentPending)
        Netchan_TransmitNextFragment(chan);
}

TEST_F(NetchanTest, Open)
{
    EXPECT_EQ(client.side, NETSIDE_CLIENT);
    EXPECT_EQ(client.inSequence, 0);
    EXPECT_EQ(client.outSequence, 1);
    EXPECT_EQ(client.jport, 0x2345);
    EXPECT_EQ(client.remote.type, ADDR_LOOPBACK);
    EXPECT_EQ(Cvar_IntValue("net_jport"), 0x2345);
}

TEST_F(NetchanTest, FragmentLayouts)
{
    static byte message[MAX_MSGLEN];
    for (int i = 0; i < MAX_MSGLEN; i++)
        message[i] = (byte)(i ^ (i >> 8));
    struct {
        int length;
        std::vector<int> fragments;   // empty: one plain packet
    } cases[] = {
        { 0, {} },
        { 1299, {} },
        { 1300, { 1300, 0 } },
        { 2600, { 1300, 1300, 0 } },
        { 2601, { 1300, 1300, 1 } },
        { 16384, { 1300, 1300, 1300, 1300, 1300, 1300, 1300, 1300, 1300, 1300, 1300, 1300, 784 } },
    };
    int sequence = 1;
    for (auto &c : cases) {
        SendAll(&server, c.length, message);   // server side: no port tag
        auto packets = Test_DrainLoopback(NETSIDE_CLIENT);
        if (c.fragments.empty()) {
            ASSERT_EQ(packets.size(), 1u) << c.length;
            EXPECT_EQ((int)packets[0].size(), 4 + c.length);
            EXPECT_EQ(Le32(packets[0], 0), sequence);
            EXPECT_EQ(memcmp(packets[0].data() + 4, message, c.length), 0);
        } else {
            ASSERT_EQ(packets.size(), c.fragments.size()) << c.length;
            int start = 0;
            for (size_t i = 0; i < packets.size(); i++) {
                EXPECT_EQ(Le32(packets[i], 0), (int)(sequence | 0x80000000u));   // one sequence for all
                EXPECT_EQ(Le16(packets[i], 4), start);
                EXPECT_EQ(Le16(packets[i], 6), c.fragments[i]);
                EXPECT_EQ((int)packets[i].size(), 8 + c.fragments[i]);
                EXPECT_EQ(memcmp(packets[i].data() + 8, message + start, c.fragments[i]), 0);
                start += c.fragments[i];
            }
        }
        sequence++;
        EXPECT_EQ(server.outSequence, sequence);   // once per message
        EXPECT_FALSE(server.unsentPending);
    }
}

TEST_F(NetchanTest, ClientPacketsCarryThePortTag)
{
    byte message[3] = { 1, 2, 3 };
    Netchan_Transmit(&client, 3, message);
    auto packets = Test_DrainLoopback(NETSIDE_SERVER);
    ASSERT_EQ(packets.size(), 1u);
    ASSERT_EQ(packets[0].size(), 9u);
    EXPECT_EQ(Le32(packets[0], 0), 1);
    EXPECT_EQ(Le16(packets[0], 4), 0x2345);

    static byte big[3000];
    Netchan_Transmit(&client, sizeof(big), big);
    EXPECT_TRUE(client.unsentPending);
    EXPECT_EQ(client.outSequence, 2);   // not advanced until the last fragment
    packets = Test_DrainLoopback(NETSIDE_SERVER);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(Le16(packets[0], 4), 0x2345);
    EXPECT_EQ(Le16(packets[0], 6), 0);      // fragment start
    EXPECT_EQ(Le16(packets[0], 8), 1300);   // fragment length
}

TEST_F(NetchanTest, TooLongIsADropError)
{
    static byte big[MAX_MSGLEN + 1];
    std::string text;
    EXPECT_EQ(Test_CatchError([&] { Netchan_Transmit(&client, MAX_MSGLEN + 1, big); }, &text), ERRLVL_DROP);
    EXPECT_EQ(text, "Netchan_Transmit: length = 16385");
    EXPECT_EQ(Test_CatchError([&] { Netchan_Transmit(&client, -1, big); }, &text), ERRLVL_DROP);
}

// Messages of every size cross both ways intact, through the event-loop
// sized receive buffer.
TEST_F(NetchanTest, RandomMessagesCrossBothWays)
{
    TestRandom rnd(1);
    static byte message[MAX_MSGLEN], data[MAX_MSGLEN];
    for (int trial = 0; trial < 40; trial++) {
        int length = trial < 30 ? rnd.range(0, 3000) : rnd.range(3000, MAX_MSGLEN - 4);
        for (int i = 0; i < length; i++)
            message[i] = (byte)rnd.next();
        netChannel_t *from = (trial & 1) ? &client : &server;
        netChannel_t *to = (trial & 1) ? &server : &client;
        SendAll(from, length, message);
        msg_t msg;
        MSG_InitBuffer(&msg, data, sizeof(data));
        netAddress_t adr;
        int accepted = 0;
        while (NET_ReadLoopback(to->side, &adr, &msg)) {
            if (Netchan_Receive(to, &msg)) {
                accepted++;
                ASSERT_EQ(msg.usedSize - msg.readPos, length) << trial;
                ASSERT_EQ(memcmp(data + msg.readPos, message, length), 0) << trial;
            }
        }
        ASSERT_EQ(accepted, 1) << trial;
        EXPECT_EQ(to->inSequence, from->outSequence - 1);
        EXPECT_EQ(to->droppedCount, 0);
    }
}

// Builds a server-to-client packet by hand.
static int RawPacket(byte *out, int sequence, int fragStart, int fragLength, int payload)
{
    msg_t msg;
    MSG_InitBufferOutOfBand(&msg, out, MAX_MSGLEN);
    MSG_WriteInt32(&msg, sequence);
    if (fragStart >= 0) {
        MSG_WriteInt16(&msg, fragStart);
        MSG_WriteInt16(&msg, fragLength);
    }
    for (int i = 0; i < payload; i++)
        MSG_WriteUInt8(&msg, i);
    return msg.usedSize;
}

static int Receive(netChannel_t *chan, byte *packet, int length, int maxsize = MAX_MSGLEN)
{
    static byte data[MAX_MSGLEN];
    memcpy(data, packet, length);
    msg_t msg;
    MSG_InitBuffer(&msg, data, maxsize);
    msg.usedSize = length;
    return Netchan_Receive(chan, &msg);
}

TEST_F(NetchanTest, SequencesAndDrops)
{
    static byte packet[MAX_MSGLEN];
    client.inSequence = 7;
    Cvar_SetForced("showdrop", "1");
    Test_StartPrintCapture();
    EXPECT_TRUE(Receive(&client, packet, RawPacket(packet, 10, -1, 0, 5)));
    EXPECT_EQ(client.droppedCount, 2);
    EXPECT_EQ(client.inSequence, 10);
    EXPECT_FALSE(Receive(&client, packet, RawPacket(packet, 10, -1, 0, 5)));   // again
    EXPECT_FALSE(Receive(&client, packet, RawPacket(packet, 9, -1, 0, 5)));    // older
    EXPECT_EQ(client.inSequence, 10);
    EXPECT_TRUE(Receive(&client, packet, RawPacket(packet, 11, -1, 0, 0)));
    EXPECT_EQ(client.droppedCount, 0);
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(printed, "loopback:Dropped 2 packets at 10\n"
                       "loopback:Out of order packet 10 at 10\n"
                       "loopback:Out of order packet 9 at 10\n");
    Cvar_SetForced("showdrop", "0");
}

TEST_F(NetchanTest, ShowpacketsTraces)
{
    Cvar_SetForced("showpackets", "1");
    static byte message[1400];
    Test_StartPrintCapture();
    Netchan_Transmit(&server, 10, message);
    Netchan_Transmit(&server, 1300, message);
    Netchan_TransmitNextFragment(&server);
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(printed, "server send   14 : s=1 ack=0\n"
                       "server send 1308 : s=2 fragment=0,1300\n"
                       "server send    8 : s=2 fragment=1300,0\n");
    auto packets = Test_DrainLoopback(NETSIDE_CLIENT);
    Test_StartPrintCapture();
    for (auto &p : packets)
        Receive(&client, p.data(), (int)p.size());
    printed = Test_StopPrintCapture();
    EXPECT_EQ(printed, "client recv   14 : s=1\n"
                       "client recv 1308 : s=2 fragment=0,1300\n"
                       "client recv    8 : s=2 fragment=1300,0\n");
    Cvar_SetForced("showpackets", "0");
}

TEST_F(NetchanTest, LostAndRepeatedFragments)
{
    static byte packet[MAX_MSGLEN];
    Cvar_SetForced("showdrop", "1");
    Test_StartPrintCapture();
    EXPECT_FALSE(Receive(&client, packet, RawPacket(packet, 0x80000001, 0, 1300, 1300)));
    EXPECT_FALSE(Receive(&client, packet, RawPacket(packet, 0x80000001, 2600, 1300, 1300)));   // middle lost
    EXPECT_FALSE(Receive(&client, packet, RawPacket(packet, 0x80000001, 0, 1300, 1300)));      // repeated
    EXPECT_EQ(client.inSequence, 0);
    EXPECT_EQ(Test_StopPrintCapture(), "loopback:Dropped a message fragment\nloopback:Dropped a message fragment\n");
    Cvar_SetForced("showdrop", "0");
    // A new message restarts the collection.
    EXPECT_FALSE(Receive(&client, packet, RawPacket(packet, 0x80000002, 0, 1300, 1300)));
    EXPECT_TRUE(Receive(&client, packet, RawPacket(packet, 0x80000002, 1300, 20, 20)));
    EXPECT_EQ(client.inSequence, 2);
}

TEST_F(NetchanTest, IllegalFragmentLengths)
{
    static byte packet[MAX_MSGLEN];
    Cvar_SetForced("showdrop", "1");
    struct {
        int fragLength;
        int payload;
    } cases[] = {
        { 1300, 100 },   // claims more than the packet holds
        { -1, 10 },      // negative
        { 1301, 1301 },  // longer than a fragment may be
        { 5000, 5000 },
    };
    for (auto &c : cases) {
        Test_StartPrintCapture();
        EXPECT_FALSE(Receive(&client, packet, RawPacket(packet, 0x80000001, 0, c.fragLength, c.payload)))
            << c.fragLength;
        EXPECT_EQ(Test_StopPrintCapture(), "loopback:illegal fragment length\n") << c.fragLength;
    }
    Cvar_SetForced("showdrop", "0");
    EXPECT_EQ(client.inSequence, 0);
    EXPECT_TRUE(Receive(&client, packet, RawPacket(packet, 0x80000001, 0, 10, 10)));
}

// A reassembled message must fit the receiving record with its 4-byte
// sequence; more than 16384 bytes of fragments is refused on the way.
TEST_F(NetchanTest, ReassemblyLimits)
{
    static byte message[MAX_MSGLEN];
    static byte packet[MAX_MSGLEN];
    for (int total : { 16380, 16381 }) {
        Netchan_Open(NETSIDE_SERVER, &server, Test_LoopbackAddress(), 0);
        Netchan_Open(NETSIDE_CLIENT, &client, Test_LoopbackAddress(), 0);
        SendAll(&server, total, message);
        auto packets = Test_DrainLoopback(NETSIDE_CLIENT);
        int accepted = 0;
        Test_StartPrintCapture();
        for (auto &p : packets)
            accepted += Receive(&client, p.data(), (int)p.size(), MAX_MSGLEN);
        std::string printed = Test_StopPrintCapture();
        if (total == 16380) {
            EXPECT_EQ(accepted, 1);
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_EQ(accepted, 0);
            EXPECT_EQ(printed, "loopback:fragmentLength 16381 > msg->maxsize\n");
        }
    }

    // Thirteen full fragments would pass 16384 bytes.
    Netchan_Open(NETSIDE_CLIENT, &client, Test_LoopbackAddress(), 0);
    for (int i = 0; i < 12; i++)
        EXPECT_FALSE(Receive(&client, packet, RawPacket(packet, 0x80000002, i * 1300, 1300, 1300)));
    EXPECT_EQ(client.fragmentLength, 15600);
    EXPECT_FALSE(Receive(&client, packet, RawPacket(packet, 0x80000002, 15600, 1300, 1300)));
    EXPECT_EQ(client.fragmentLength, 15600);
}

TEST_F(NetchanTest, TruncatedHeaders)
{
    static byte packet[16] = { 5, 0, 0, 0, 1, 2 };
    EXPECT_FALSE(Receive(&client, packet, 3));
    EXPECT_FALSE(Receive(&server, packet, 5));   // the port tag is missing
    EXPECT_TRUE(Receive(&server, packet, 6));
    byte fragment[16] = { 5, 0, 0, 0x80, 0, 0 };
    EXPECT_FALSE(Receive(&client, fragment, 6));   // no fragment length
    EXPECT_EQ(client.inSequence, 0);
    EXPECT_EQ(client.fragmentLength, 0);
}

// Random packets never crash the channel and never make it write past the
// receive buffer or its own.
TEST_F(NetchanTest, RandomPacketsAreHarmless)
{
    TestRandom rnd(4);
    for (int trial = 0; trial < 500; trial++) {
        int size = rnd.range(1, 1400);
        GuardedArray array(size);
        int used = rnd.range(0, size);
        for (int i = 0; i < used; i++)
            array.data()[i] = (byte)rnd.next();
        if (rnd.range(0, 1))
            array.data()[3 % size] |= 0x80;
        msg_t msg;
        MSG_InitBuffer(&msg, array.data(), size);
        msg.usedSize = used;
        Netchan_Receive((trial & 1) ? &client : &server, &msg);
        ASSERT_LE(msg.usedSize, size);
        ASSERT_LE(client.fragmentLength, MAX_MSGLEN);
        ASSERT_LE(server.fragmentLength, MAX_MSGLEN);
    }
}
