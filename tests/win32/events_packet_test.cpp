// Datagrams through the system event queue: one per poll, as a packet event
// holding the sender's address and the payload.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tests/win32/net_test_util.h"
#include "win32/win_local.h"

namespace {

// A port range of its own, away from the socket tests' range.
int EnginePort(void)
{
    return 40000 + (int)((GetCurrentProcessId() * 61u) % 20000u);
}

class PacketEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = EnginePort();
        Test_NetSetUp(port);
        NET_WinsockStartup();
        port = Cvar_IntValue("net_port");    // after any retries

        sender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in a = Test_LoopbackSockaddr(0);
        ASSERT_EQ(bind(sender, (sockaddr *)&a, sizeof(a)), 0);
        senderPort = Test_LocalPort(sender);
    }
    void TearDown() override
    {
        closesocket(sender);
        NET_WinsockShutdown();
        WSACleanup();
    }

    void Send(const std::string &payload)
    {
        sockaddr_in a = Test_LoopbackSockaddr(port);
        sendto(sender, payload.data(), (int)payload.size(), 0, (sockaddr *)&a, sizeof(a));
    }

    // Polls for up to two seconds for the next event that is not SYSEV_NONE.
    eventRecord_t NextEvent(void)
    {
        for (int i = 0; i < 400; i++) {
            eventRecord_t ev = Sys_PollEvent();
            if (ev.type != SYSEV_NONE)
                return ev;
            Sleep(5);
        }
        return eventRecord_t{};
    }

    int port = 0;
    int senderPort = 0;
    SOCKET sender = INVALID_SOCKET;
};

}  // namespace

TEST_F(PacketEvents, DatagramBecomesPacketEvent)
{
    std::string payload;
    for (int i = 0; i < 1000; i++)
        payload += (char)(i * 7);
    Send(payload);
    eventRecord_t ev = NextEvent();
    ASSERT_EQ(ev.type, SYSEV_PACKET);
    EXPECT_EQ(ev.dataLength, 1020);
    EXPECT_EQ(ev.value, 0);
    EXPECT_EQ(ev.value2, 0);
    EXPECT_GT(ev.time, -1);
    ASSERT_NE(ev.data, nullptr);
    netAddress_t from;
    memcpy(&from, ev.data, sizeof(from));
    EXPECT_EQ(from.type, ADDR_IP);
    EXPECT_EQ(from.ip[0], 127);
    EXPECT_EQ(from.ip[3], 1);
    EXPECT_EQ(ntohs(from.port), senderPort);
    EXPECT_EQ(memcmp((byte *)ev.data + 20, payload.data(), 1000), 0);
    Z_Free(ev.data);
}

TEST_F(PacketEvents, OneDatagramPerPoll)
{
    Send("first");
    Send("second");
    Send("third");
    Sleep(50);    // all three are waiting in the socket
    std::vector<std::string> got;
    for (int i = 0; i < 3; i++) {
        eventRecord_t ev = NextEvent();
        ASSERT_EQ(ev.type, SYSEV_PACKET);
        // Taking one left the others in the socket, not in the queue.
        EXPECT_EQ(Sys_QueuedEventCount(), 0);
        got.push_back(std::string((char *)ev.data + 20, ev.dataLength - 20));
        Z_Free(ev.data);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(PacketEvents, TypedLineComesBeforeTheDatagram)
{
    Send("datagram");
    Sleep(50);
    Sys_ConsoleAddPendingLine("typed");
    eventRecord_t first = NextEvent();
    eventRecord_t second = NextEvent();
    ASSERT_EQ(first.type, SYSEV_CONSOLE);
    EXPECT_STREQ((const char *)first.data, "typed");
    ASSERT_EQ(second.type, SYSEV_PACKET);
    EXPECT_EQ(second.dataLength, 20 + 8);
    Z_Free(first.data);
    Z_Free(second.data);
}
