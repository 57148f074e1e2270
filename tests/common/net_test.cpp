// Addresses in every text form, comparisons, the loopback queues and the
// connectionless packets.
#include <gtest/gtest.h>

#include "support/net_loopback.h"
#include "support/test_support.h"
#include "tests/common/wire_test_util.h"

static int HostPort(const netAddress_t &adr)
{
    return ((adr.port & 0xFF) << 8) | (adr.port >> 8);
}

TEST(NetAddress, FormatsEveryType)
{
    netAddress_t adr = {};
    adr.type = ADDR_BOT;
    EXPECT_STREQ(NET_FormatAddress(adr), "bot");
    adr.type = ADDR_LOOPBACK;
    EXPECT_STREQ(NET_FormatAddress(adr), "loopback");
    EXPECT_STREQ(NET_FormatAddress(Test_IpAddress(10, 0, 0, 5, 27960)), "10.0.0.5:27960");
    EXPECT_STREQ(NET_FormatAddress(Test_IpAddress(255, 1, 2, 3, 65535)), "255.1.2.3:65535");
    netAddress_t ipx = {};
    ipx.type = ADDR_IPX;
    const byte bytes[10] = { 0x0a, 0x0b, 0x0c, 0x0d, 0x01, 0x02, 0x03, 0x04, 0xfe, 0xff };
    memcpy(ipx.ipx, bytes, 10);
    ipx.port = 0x3412;
    EXPECT_STREQ(NET_FormatAddress(ipx), "0a0b0c0d.01020304feff:4660");
    netAddress_t bad = {};
    bad.type = ADDR_BAD;
    EXPECT_STREQ(NET_FormatAddress(bad), "00000000.000000000000:0");
    netAddress_t broadcast = Test_IpAddress(1, 2, 3, 4, 80);
    broadcast.type = ADDR_BROADCAST;
    EXPECT_STREQ(NET_FormatAddress(broadcast), "00000000.000000000000:80");
}

TEST(NetAddress, ParsesEveryForm)
{
    TestEngine_Init();
    netAddress_t adr;
    EXPECT_TRUE(NET_ParseAddress("localhost", &adr));
    EXPECT_EQ(adr.type, ADDR_LOOPBACK);

    EXPECT_TRUE(NET_ParseAddress("10.0.0.5", &adr));
    EXPECT_EQ(adr.type, ADDR_IP);
    EXPECT_EQ(memcmp(adr.ip, "\x0a\x00\x00\x05", 4), 0);
    EXPECT_EQ(HostPort(adr), 27960);
    EXPECT_TRUE(NET_CompareAdr(adr, Test_IpAddress(10, 0, 0, 5, 27960)));

    EXPECT_TRUE(NET_ParseAddress("10.0.0.5:0", &adr));
    EXPECT_EQ(HostPort(adr), 0);
    EXPECT_TRUE(NET_ParseAddress("10.0.0.5:70000", &adr));   // low 16 bits of the number
    EXPECT_EQ(HostPort(adr), 70000 & 0xFFFF);
    EXPECT_TRUE(NET_ParseAddress("192.168.1.20:27961", &adr));
    EXPECT_EQ(HostPort(adr), 27961);

    EXPECT_FALSE(NET_ParseAddress("255.255.255.255", &adr));
    EXPECT_EQ(adr.type, ADDR_BAD);
    EXPECT_FALSE(NET_ParseAddress("999.1.1.1:5", &adr));
    EXPECT_EQ(adr.type, ADDR_BAD);

    // "localhost" with a port is a host name for the resolver, not loopback.
    if (NET_ParseAddress("localhost:27960", &adr)) {
        EXPECT_EQ(adr.type, ADDR_IP);
    } else {
        EXPECT_EQ(adr.type, ADDR_BAD);
    }

    EXPECT_TRUE(NET_ParseAddress("0a0b0c0d.0102030405ff:99", &adr));
    EXPECT_EQ(adr.type, ADDR_IPX);
    EXPECT_EQ(memcmp(adr.ipx, "\x0a\x0b\x0c\x0d\x01\x02\x03\x04\x05\xff", 10), 0);
    EXPECT_EQ(HostPort(adr), 99);

    // A long text is cut safely.
    std::string huge(5000, 'x');
    EXPECT_FALSE(NET_ParseAddress(huge.c_str(), &adr));
    EXPECT_FALSE(NET_ParseAddress(nullptr, &adr));
}

TEST(NetAddress, Comparisons)
{
    TestEngine_Init();
    netAddress_t a = Test_IpAddress(10, 1, 2, 3, 1000), b = Test_IpAddress(10, 1, 2, 3, 1001);
    EXPECT_TRUE(NET_CompareBaseAdr(a, b));
    EXPECT_FALSE(NET_CompareAdr(a, b));
    EXPECT_TRUE(NET_CompareAdr(a, a));
    b.ip[3] = 4;
    EXPECT_FALSE(NET_CompareBaseAdr(a, b));

    netAddress_t l1 = {}, l2 = {};
    l1.type = l2.type = ADDR_LOOPBACK;
    l2.port = 77;
    EXPECT_TRUE(NET_CompareAdr(l1, l2));
    EXPECT_TRUE(NET_IsLoopback(l1));
    EXPECT_FALSE(NET_IsLoopback(a));
    EXPECT_FALSE(NET_CompareAdr(l1, a));   // types differ: no message

    netAddress_t x1 = {}, x2 = {};
    x1.type = x2.type = ADDR_IPX;
    x1.port = 1;
    EXPECT_TRUE(NET_CompareBaseAdr(x1, x2));
    EXPECT_FALSE(NET_CompareAdr(x1, x2));

    netAddress_t bot = {};
    bot.type = ADDR_BOT;
    Test_StartPrintCapture();
    EXPECT_FALSE(NET_CompareAdr(bot, bot));
    EXPECT_FALSE(NET_CompareBaseAdr(bot, bot));
    EXPECT_EQ(Test_StopPrintCapture(), "NET_CompareAdr: bad address type\nNET_CompareBaseAdr: bad address type\n");
}

// ---------------------------------------------------------------------------
// Loopback

TEST(NetLoopback, SeventeenWritesLoseTheOldest)
{
    TestEngine_Init();
    for (int i = 0; i < 17; i++) {
        byte packet[8] = { (byte)i };
        NET_SendPacket(NETSIDE_CLIENT, 8, packet, Test_LoopbackAddress());
    }
    byte data[1400];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    netAddress_t from;
    for (int i = 1; i < 17; i++) {
        memset(&from, 0x77, sizeof(from));
        ASSERT_TRUE(NET_ReadLoopback(NETSIDE_SERVER, &from, &msg));
        EXPECT_EQ(data[0], i);
        EXPECT_EQ(msg.usedSize, 8);
        EXPECT_EQ(from.type, ADDR_LOOPBACK);
        EXPECT_EQ(from.port, 0);
    }
    EXPECT_FALSE(NET_ReadLoopback(NETSIDE_SERVER, &from, &msg));
    EXPECT_FALSE(NET_ReadLoopback(NETSIDE_CLIENT, &from, &msg));   // the other queue stayed empty
}

// Slots hold the longest message, so a long connectionless answer crosses
// whole; a packet larger than the reader's buffer is not delivered, and
// nothing is ever written past either.
TEST(NetLoopback, LongPacketsAndSmallReaders)
{
    TestEngine_Init();
    static byte packet[MAX_MSGLEN + 10];
    for (int i = 0; i < MAX_MSGLEN; i++)
        packet[i] = (byte)(i * 7);
    NET_SendPacket(NETSIDE_SERVER, 5000, packet, Test_LoopbackAddress());
    NET_SendPacket(NETSIDE_SERVER, MAX_MSGLEN, packet, Test_LoopbackAddress());
    NET_SendPacket(NETSIDE_SERVER, MAX_MSGLEN + 1, packet, Test_LoopbackAddress());   // beyond any message: dropped
    NET_SendPacket(NETSIDE_SERVER, 3, packet, Test_LoopbackAddress());

    static byte data[MAX_MSGLEN];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    netAddress_t from;
    ASSERT_TRUE(NET_ReadLoopback(NETSIDE_CLIENT, &from, &msg));
    EXPECT_EQ(msg.usedSize, 5000);
    EXPECT_EQ(memcmp(data, packet, 5000), 0);

    GuardedArray small(100);
    msg_t smallMsg;
    MSG_InitBuffer(&smallMsg, small.data(), 100);
    Test_StartPrintCapture();
    ASSERT_TRUE(NET_ReadLoopback(NETSIDE_CLIENT, &from, &smallMsg));   // the 16384 one is skipped
    EXPECT_EQ(Test_StopPrintCapture(), "Oversize packet from loopback\n");
    EXPECT_EQ(smallMsg.usedSize, 3);
    EXPECT_FALSE(NET_ReadLoopback(NETSIDE_CLIENT, &from, &smallMsg));
}

TEST(NetLoopback, BotsAndBadAddressesSwallow)
{
    TestEngine_Init();
    netAddress_t bot = {}, bad = {};
    bot.type = ADDR_BOT;
    bad.type = ADDR_BAD;
    NET_SendPacket(NETSIDE_CLIENT, 4, "abcd", bot);
    NET_SendPacket(NETSIDE_CLIENT, 4, "abcd", bad);
    NET_SendPacket(7, 4, "abcd", Test_LoopbackAddress());   // not a side: nowhere to go
    byte data[64];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    netAddress_t from;
    EXPECT_FALSE(NET_ReadLoopback(NETSIDE_SERVER, &from, &msg));
    EXPECT_FALSE(NET_ReadLoopback(NETSIDE_CLIENT, &from, &msg));
    EXPECT_FALSE(NET_ReadLoopback(5, &from, &msg));
}

// ---------------------------------------------------------------------------
// Connectionless packets

TEST(NetOutOfBand, TextPackets)
{
    TestEngine_Init();
    Netchan_RegisterCvars(1234);
    Cvar_SetForced("showpackets", "1");
    Test_StartPrintCapture();
    NET_SendOutOfBandText(NETSIDE_CLIENT, Test_LoopbackAddress(), "getinfo %s", "xyz");   // 11 characters
    EXPECT_EQ(Test_StopPrintCapture(), "send packet   15\n");
    Cvar_SetForced("showpackets", "0");

    static byte data[MAX_MSGLEN];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    netAddress_t from;
    ASSERT_TRUE(NET_ReadLoopback(NETSIDE_SERVER, &from, &msg));
    EXPECT_EQ(msg.usedSize, 15);
    EXPECT_EQ(memcmp(data, "\xff\xff\xff\xffgetinfo xyz", 15), 0);

    // A text longer than the packet is cut inside it, terminated.
    std::string huge(20000, 'w');
    NET_SendOutOfBandText(NETSIDE_CLIENT, Test_LoopbackAddress(), "%s", huge.c_str());
    ASSERT_TRUE(NET_ReadLoopback(NETSIDE_SERVER, &from, &msg));
    EXPECT_EQ(msg.usedSize, 4 + 16379);
    EXPECT_EQ(data[4 + 16378], 'w');
}

TEST(NetOutOfBand, PackedPacketsKeepTheCommandWord)
{
    TestEngine_Init();
    const char *request = "connect \"\\challenge\\12345\\qport\\4000\\name\\player\\protocol\\68\"";
    int length = (int)strlen(request);
    NET_SendOutOfBandPacked(NETSIDE_CLIENT, Test_LoopbackAddress(), (const byte *)request, length);
    static byte data[MAX_MSGLEN];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    netAddress_t from;
    ASSERT_TRUE(NET_ReadLoopback(NETSIDE_SERVER, &from, &msg));
    EXPECT_EQ(memcmp(data, "\xff\xff\xff\xff" "connect ", 12), 0);
    Huff_UnpackMessage(&msg, 12);
    ASSERT_EQ(msg.usedSize, length + 4);
    EXPECT_EQ(memcmp(data + 4, request, length), 0);

    Test_StartPrintCapture();
    static byte big[40000];
    NET_SendOutOfBandPacked(NETSIDE_CLIENT, Test_LoopbackAddress(), big, 32765);
    EXPECT_NE(Test_StopPrintCapture().find("do not fit"), std::string::npos);
    EXPECT_FALSE(NET_ReadLoopback(NETSIDE_SERVER, &from, &msg));
}
