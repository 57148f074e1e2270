// Sockets for real: Winsock on 127.0.0.1 under the test, port retries,
// net_restart, oversize datagrams, delayed sends, address resolution, the LAN
// rule, and the SOCKS 5 exchange against a scripted proxy on a thread.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "tests/win32/net_test_util.h"
#include "win32/win_local.h"

namespace {

// A port range of our own per test process.
int BasePort(void)
{
    return 20000 + (int)((GetCurrentProcessId() * 97u) % 20000u);
}

netAddress_t Ip(const char *dotted, int port)
{
    netAddress_t adr = {};
    adr.type = ADDR_IP;
    unsigned long a = inet_addr(dotted);
    memcpy(adr.ip, &a, 4);
    adr.port = htons((u_short)port);
    return adr;
}

int HostPort(const netAddress_t &adr)
{
    return ntohs(adr.port);
}

SOCKET TestUdpSocket(int port)
{
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a = Test_LoopbackSockaddr(port);
    if (bind(s, (sockaddr *)&a, sizeof(a)) == SOCKET_ERROR) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// A TCP socket of the test bound to a free port of 127.0.0.1.
SOCKET TestTcpSocket(void)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = Test_LoopbackSockaddr(0);
    bind(s, (sockaddr *)&a, sizeof(a));
    return s;
}

void SendTo(SOCKET s, int port, const void *data, int length)
{
    sockaddr_in a = Test_LoopbackSockaddr(port);
    sendto(s, (const char *)data, length, 0, (sockaddr *)&a, sizeof(a));
}

// Waits up to a second for a datagram on a socket of the test.
int ReceiveOn(SOCKET s, byte *buffer, int size, sockaddr_in *from = nullptr)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv = { 1, 0 };
    if (select(0, &set, nullptr, nullptr, &tv) <= 0)
        return -1;
    sockaddr_in a;
    int length = sizeof(a);
    int n = recvfrom(s, (char *)buffer, size, 0, (sockaddr *)&a, &length);
    if (from)
        *from = a;
    return n;
}

// Polls the engine's sockets for up to a second.
int EngineReceive(netAddress_t *from, msg_t *msg)
{
    for (int i = 0; i < 200; i++) {
        if (NET_GetPacket(from, msg))
            return 1;
        Sleep(5);
    }
    return 0;
}

class NetSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = BasePort();
        Test_NetSetUp(port);
    }
    void TearDown() override
    {
        NET_WinsockShutdown();
        WSACleanup();
    }
    int port = 0;
};

}  // namespace

TEST_F(NetSocketTest, SendsAndReceivesOnLoopbackAddress)
{
    Test_StartPrintCapture();
    NET_WinsockStartup();
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("Winsock Initialized\n"), std::string::npos);
    char opening[64];
    snprintf(opening, sizeof(opening), "Opening IP socket: 127.0.0.1:%d\n", port);
    EXPECT_NE(printed.find(opening), std::string::npos) << printed;
    // IPX is not available under this system: its socket fails without a word.
    EXPECT_EQ(printed.find("IPX_Socket"), std::string::npos) << printed;

    Sys_SendPacket(5, "hello", Ip("127.0.0.1", port));
    static byte data[MAX_MSGLEN];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    netAddress_t from;
    ASSERT_TRUE(EngineReceive(&from, &msg));
    EXPECT_EQ(msg.usedSize, 5);
    EXPECT_EQ(msg.readPos, 0);
    EXPECT_EQ(memcmp(data, "hello", 5), 0);
    EXPECT_EQ(from.type, ADDR_IP);
    EXPECT_STREQ(NET_FormatAddress(from), (std::string("127.0.0.1:") + std::to_string(port)).c_str());

    // Nothing waiting: 0, and no message.
    Test_StartPrintCapture();
    EXPECT_FALSE(NET_GetPacket(&from, &msg));
    EXPECT_EQ(Test_StopPrintCapture(), "");

    // IPX and its broadcast go nowhere, silently.
    netAddress_t ipx = {};
    ipx.type = ADDR_IPX;
    Test_StartPrintCapture();
    Sys_SendPacket(3, "abc", ipx);
    ipx.type = ADDR_IPX_BROADCAST;
    Sys_SendPacket(3, "abc", ipx);
    EXPECT_EQ(Test_StopPrintCapture(), "");
}

TEST_F(NetSocketTest, PortRetries)
{
    SOCKET taken[3];
    for (int i = 0; i < 3; i++) {
        taken[i] = TestUdpSocket(port + i);
        ASSERT_NE(taken[i], INVALID_SOCKET);
    }
    Test_StartPrintCapture();
    NET_WinsockStartup();
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(Cvar_IntValue("net_port"), port + 3);
    int binds = 0;
    for (size_t at = printed.find("UDP_OpenSocket: bind:"); at != std::string::npos;
         at = printed.find("UDP_OpenSocket: bind:", at + 1))
        binds++;
    EXPECT_EQ(binds, 3) << printed;

    // The socket on the fourth port is the one in use.
    SOCKET peer = TestUdpSocket(0);
    SendTo(peer, port + 3, "x", 1);
    static byte data[64];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    netAddress_t from;
    ASSERT_TRUE(EngineReceive(&from, &msg));
    EXPECT_EQ(HostPort(from), Test_LocalPort(peer));
    closesocket(peer);
    for (SOCKET s : taken)
        closesocket(s);
}

TEST_F(NetSocketTest, AllTenPortsTaken)
{
    std::vector<SOCKET> taken;
    for (int i = 0; i < 10; i++) {
        taken.push_back(TestUdpSocket(port + i));
        ASSERT_NE(taken.back(), INVALID_SOCKET);
    }
    Test_StartPrintCapture();
    NET_WinsockStartup();
    std::string printed = Test_StopPrintCapture();
    size_t first = printed.find("WARNING: Couldn't allocate IP port\n");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(printed.find("WARNING: Couldn't allocate IP port\n", first + 1), std::string::npos);
    EXPECT_EQ(Cvar_IntValue("net_port"), port);
    // No socket: sends do nothing, polls give nothing.
    Sys_SendPacket(1, "x", Ip("127.0.0.1", port));
    static byte data[64];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    netAddress_t from;
    EXPECT_FALSE(NET_GetPacket(&from, &msg));
    for (SOCKET s : taken)
        closesocket(s);
}

TEST_F(NetSocketTest, RestartClosesAndReopens)
{
    NET_WinsockStartup();
    int bound = Cvar_IntValue("net_port");
    ASSERT_EQ(TestUdpSocket(bound), INVALID_SOCKET);   // the engine holds it

    Cvar_SetChecked("net_noudp", "1");
    Cvar_SetChecked("net_noipx", "1");
    NET_RestartCommand();
    SOCKET s = TestUdpSocket(bound);
    EXPECT_NE(s, INVALID_SOCKET) << "the socket should be closed";
    closesocket(s);

    Cvar_SetChecked("net_noudp", "0");
    Test_StartPrintCapture();
    NET_RestartCommand();
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("Opening IP socket"), std::string::npos);
    EXPECT_EQ(TestUdpSocket(Cvar_IntValue("net_port")), INVALID_SOCKET);
}

TEST_F(NetSocketTest, OversizeDatagramsAreNotDelivered)
{
    NET_WinsockStartup();
    SOCKET peer = TestUdpSocket(0);
    static byte big[200];
    SendTo(peer, port, big, 100);
    SendTo(peer, port, big, 99);
    byte data[100];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    netAddress_t from;
    Sleep(50);
    Test_StartPrintCapture();
    int got = EngineReceive(&from, &msg);
    std::string printed = Test_StopPrintCapture();
    char expect[64];
    snprintf(expect, sizeof(expect), "Oversize packet from 127.0.0.1:%d\n", Test_LocalPort(peer));
    EXPECT_EQ(printed, expect);
    ASSERT_TRUE(got);
    EXPECT_EQ(msg.usedSize, 99);
    closesocket(peer);
}

// Packets held back by the client's delay leave after at most 999 ms, in
// the order they were sent.
TEST_F(NetSocketTest, DelayedSends)
{
    Cvar_Get("cl_packetdelay", "0", CVF_CHEAT);
    Cvar_SetForced("cl_packetdelay", "5000");
    NET_WinsockStartup();
    SOCKET peer = TestUdpSocket(0);
    netAddress_t to = Ip("127.0.0.1", Test_LocalPort(peer));
    int start = Sys_ClockMsec();
    NET_SendPacket(NETSIDE_CLIENT, 5, "first", to);
    NET_SendPacket(NETSIDE_CLIENT, 6, "second", to);
    NET_SendPacket(NETSIDE_SERVER, 6, "direct", to);   // the server side has no delay
    byte buffer[64];
    ASSERT_EQ(ReceiveOn(peer, buffer, sizeof(buffer)), 6);
    EXPECT_EQ(memcmp(buffer, "direct", 6), 0);

    while (Sys_ClockMsec() - start < 900) {
        NET_FlushDelayedPackets();
        Sleep(10);
    }
    u_long waiting = 0;
    ioctlsocket(peer, FIONREAD, &waiting);
    EXPECT_EQ(waiting, 0u) << "a delayed packet left early";
    while (Sys_ClockMsec() - start < 1100) {
        NET_FlushDelayedPackets();
        Sleep(10);
    }
    ASSERT_EQ(ReceiveOn(peer, buffer, sizeof(buffer)), 5);
    EXPECT_EQ(memcmp(buffer, "first", 5), 0);
    ASSERT_EQ(ReceiveOn(peer, buffer, sizeof(buffer)), 6);
    EXPECT_EQ(memcmp(buffer, "second", 6), 0);
    closesocket(peer);
}

TEST(NetResolve, TextForms)
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(1, 1), &wsa);
    netAddress_t adr;

    memset(&adr, 0, sizeof(adr));
    ASSERT_TRUE(Sys_ResolveAdr("a1b2c3d4.00112233ee0f", &adr));
    EXPECT_EQ(adr.type, ADDR_IPX);
    EXPECT_EQ(memcmp(adr.ipx, "\xa1\xb2\xc3\xd4\x00\x11\x22\x33\xee\x0f", 10), 0);
    EXPECT_EQ(adr.port, 0);

    memset(&adr, 0, sizeof(adr));
    ASSERT_TRUE(Sys_ResolveAdr("10.20.30.40", &adr));
    EXPECT_EQ(adr.type, ADDR_IP);
    EXPECT_EQ(memcmp(adr.ip, "\x0a\x14\x1e\x28", 4), 0);
    EXPECT_EQ(adr.port, 0);

    ASSERT_TRUE(Sys_ResolveAdr("999.1.1.1", &adr));
    EXPECT_EQ(memcmp(adr.ip, "\xff\xff\xff\xff", 4), 0);

    // 21 characters with the point elsewhere: a host name, not IPX.
    memset(&adr, 0, sizeof(adr));
    int resolved = Sys_ResolveAdr("a1b2c3d4e.0112233ee0f", &adr);
    if (resolved) {
        EXPECT_EQ(adr.type, ADDR_IP);
    }
    WSACleanup();
}

// "localhost" is the loopback address without a lookup: a bare system has
// no hosts file to find it in (tests/wire runs this in such a system too).
TEST(NetResolve, LocalhostNeedsNoLookup)
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(1, 1), &wsa);
    for (const char *name : {"localhost", "LocalHost"}) {
        netAddress_t adr;
        memset(&adr, 0xcc, sizeof(adr));
        ASSERT_TRUE(Sys_ResolveAdr(name, &adr)) << name;
        EXPECT_EQ(adr.type, ADDR_IP) << name;
        EXPECT_EQ(memcmp(adr.ip, "\x7f\x00\x00\x01", 4), 0) << name;
        EXPECT_EQ(adr.port, 0) << name;
    }
    WSACleanup();
}

TEST(NetLan, ClassRules)
{
    const byte local[4][4] = { { 10, 9, 9, 9 }, { 172, 31, 4, 4 }, { 192, 168, 0, 2 }, { 150, 1, 7, 7 } };
    NET_SetLocalAddresses(4, local);
    struct {
        const char *address;
        int onLan;
    } cases[] = {
        { "10.1.2.3", 1 },      { "11.1.2.3", 0 },      { "172.20.0.5", 1 },  { "172.32.0.5", 0 },
        { "192.168.7.1", 1 },   { "192.169.0.2", 0 },   { "150.1.200.1", 1 }, { "150.2.7.7", 0 },
        { "127.0.0.1", 1 },     { "127.0.0.2", 0 },     { "200.1.1.1", 0 },
    };
    for (auto &c : cases)
        EXPECT_EQ(Sys_AdrIsOnLan(Ip(c.address, 1)), c.onLan) << c.address;
    netAddress_t other = {};
    other.type = ADDR_LOOPBACK;
    EXPECT_TRUE(Sys_AdrIsOnLan(other));
    other.type = ADDR_IPX;
    EXPECT_TRUE(Sys_AdrIsOnLan(other));
    other.type = ADDR_BROADCAST;
    EXPECT_FALSE(Sys_AdrIsOnLan(other));

    NET_SetLocalAddresses(0, local);
    EXPECT_FALSE(Sys_AdrIsOnLan(Ip("10.1.2.3", 1)));
    EXPECT_TRUE(Sys_AdrIsOnLan(Ip("127.0.0.1", 1)));

    Test_StartPrintCapture();
    NET_SetLocalAddresses(2, local);
    Sys_PrintLocalAddresses();
    EXPECT_EQ(Test_StopPrintCapture(), "IP: 10.9.9.9\nIP: 172.31.4.4\n");
}

TEST(NetSend, BadAddressTypeIsFatal)
{
    TestEngine_Init();
    netAddress_t adr = {};
    adr.type = ADDR_LOOPBACK;
    std::string text;
    EXPECT_EQ(Test_CatchError([&] { Sys_SendPacket(1, "x", adr); }, &text), ERRLVL_FATAL);
    EXPECT_EQ(text, "Sys_SendPacket: bad address type");
}

// ---------------------------------------------------------------------------
// SOCKS 5

namespace {

// One scripted proxy conversation: each step reads one request (checked by
// the test afterwards) and answers with the given bytes.
struct ProxyScript {
    std::vector<std::vector<byte>> answers;
    std::vector<std::vector<byte>> requests;
    std::atomic<bool> done{ false };
};

class ScriptedProxy {
public:
    explicit ScriptedProxy(ProxyScript *script) : script_(script)
    {
        listener_ = TestTcpSocket();
        listen(listener_, 1);
        port_ = Test_LocalPort(listener_);
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedProxy()
    {
        thread_.join();
        closesocket(listener_);
    }
    int port() const { return port_; }

private:
    void Run()
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(listener_, &set);
        timeval tv = { 5, 0 };
        if (select(0, &set, nullptr, nullptr, &tv) <= 0) {
            script_->done = true;
            return;
        }
        SOCKET c = accept(listener_, nullptr, nullptr);
        for (auto &answer : script_->answers) {
            byte buffer[600];
            int n = recv(c, (char *)buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            script_->requests.emplace_back(buffer, buffer + n);
            send(c, (const char *)answer.data(), (int)answer.size(), 0);
        }
        script_->done = true;
        // Keep the control connection open until the engine closes it.
        byte rest[16];
        recv(c, (char *)rest, sizeof(rest), 0);
        closesocket(c);
    }
    ProxyScript *script_;
    SOCKET listener_;
    int port_;
    std::thread thread_;
};

std::vector<byte> Bytes(std::initializer_list<int> list)
{
    std::vector<byte> v;
    for (int b : list)
        v.push_back((byte)b);
    return v;
}

}  // namespace

class SocksTest : public NetSocketTest {
protected:
    void Configure(int proxyPort, const char *user, const char *password)
    {
        char text[16];
        snprintf(text, sizeof(text), "%d", proxyPort);
        Cvar_Get("net_socksEnabled", "0", CVF_ARCHIVE | CVF_LATCH);
        Cvar_SetForced("net_socksEnabled", "1");
        Cvar_Get("net_socksServer", "", CVF_ARCHIVE | CVF_LATCH);
        Cvar_SetForced("net_socksServer", "127.0.0.1");
        Cvar_Get("net_socksPort", "1080", CVF_ARCHIVE | CVF_LATCH);
        Cvar_SetForced("net_socksPort", text);
        Cvar_Get("net_socksUsername", "", CVF_ARCHIVE | CVF_LATCH);
        Cvar_SetForced("net_socksUsername", user);
        Cvar_Get("net_socksPassword", "", CVF_LATCH);
        Cvar_SetForced("net_socksPassword", password);
    }
};

TEST_F(SocksTest, RelayBothWays)
{
    SOCKET relay = TestUdpSocket(0);
    int relayPort = Test_LocalPort(relay);
    ProxyScript script;
    script.answers = { Bytes({ 5, 0 }),
                       Bytes({ 5, 0, 0, 1, 127, 0, 0, 1, relayPort >> 8, relayPort & 255 }) };
    {
        ScriptedProxy proxy(&script);
        Configure(proxy.port(), "", "");
        Test_StartPrintCapture();
        NET_WinsockStartup();
        std::string printed = Test_StopPrintCapture();
        EXPECT_NE(printed.find("Opening connection to SOCKS server.\n"), std::string::npos);
        EXPECT_EQ(printed.find("NET_OpenSocks"), std::string::npos) << printed;

        ASSERT_EQ(script.requests.size(), 2u);
        EXPECT_EQ(script.requests[0], Bytes({ 5, 1, 0 }));
        EXPECT_EQ(script.requests[1], Bytes({ 5, 3, 0, 1, 0, 0, 0, 0, port >> 8, port & 255 }));

        // Out: through the relay with the real peer in the header.
        Sys_SendPacket(4, "ping", Ip("10.9.8.7", 1234));
        byte buffer[64];
        sockaddr_in from;
        ASSERT_EQ(ReceiveOn(relay, buffer, sizeof(buffer), &from), 14);
        EXPECT_EQ(ntohs(from.sin_port), port);
        const byte header[10] = { 0, 0, 0, 1, 10, 9, 8, 7, 1234 >> 8, 1234 & 255 };
        EXPECT_EQ(memcmp(buffer, header, 10), 0);
        EXPECT_EQ(memcmp(buffer + 10, "ping", 4), 0);

        // In: a relayed datagram comes from the peer named in its header.
        byte in[16];
        memcpy(in, header, 10);
        memcpy(in + 10, "pong", 4);
        SendTo(relay, port, in, 9);    // too short: dropped without a word
        SendTo(relay, port, in, 14);
        static byte data[MAX_MSGLEN];
        msg_t msg;
        MSG_InitBuffer(&msg, data, sizeof(data));
        netAddress_t adr;
        Sleep(50);
        Test_StartPrintCapture();
        ASSERT_TRUE(EngineReceive(&adr, &msg));
        EXPECT_EQ(Test_StopPrintCapture(), "");
        EXPECT_STREQ(NET_FormatAddress(adr), "10.9.8.7:1234");
        EXPECT_EQ(msg.readPos, 10);
        EXPECT_EQ(msg.usedSize, 14);
        EXPECT_EQ(memcmp(data + msg.readPos, "pong", 4), 0);

        // A datagram from anyone else is taken as it is.
        SOCKET other = TestUdpSocket(0);
        SendTo(other, port, "plain", 5);
        ASSERT_TRUE(EngineReceive(&adr, &msg));
        EXPECT_EQ(msg.readPos, 0);
        EXPECT_EQ(HostPort(adr), Test_LocalPort(other));
        closesocket(other);
        NET_WinsockShutdown();
    }
    closesocket(relay);
}

TEST_F(SocksTest, UserNameAndPassword)
{
    ProxyScript script;
    script.answers = { Bytes({ 5, 2 }), Bytes({ 1, 0 }), Bytes({ 5, 0, 0, 1, 127, 0, 0, 1, 0, 9 }) };
    {
        ScriptedProxy proxy(&script);
        Configure(proxy.port(), "user", "secret");
        Test_StartPrintCapture();
        NET_WinsockStartup();
        std::string printed = Test_StopPrintCapture();
        EXPECT_EQ(printed.find("NET_OpenSocks"), std::string::npos) << printed;
        ASSERT_EQ(script.requests.size(), 3u);
        EXPECT_EQ(script.requests[0], Bytes({ 5, 2, 0, 2 }));
        EXPECT_EQ(script.requests[1], Bytes({ 1, 4, 'u', 's', 'e', 'r', 6, 's', 'e', 'c', 'r', 'e', 't' }));
        NET_WinsockShutdown();
    }
    // The password is a setting kept out of the configuration file.
    EXPECT_FALSE(Cvar_FlagsOf("net_socksPassword") & CVF_ARCHIVE);
    EXPECT_TRUE(Cvar_FlagsOf("net_socksUsername") & CVF_ARCHIVE);
}

// Every refusal of the exchange prints its line and leaves UDP direct.
TEST_F(SocksTest, Refusals)
{
    struct {
        std::vector<std::vector<byte>> answers;
        const char *user;
        const char *message;
    } cases[] = {
        { { Bytes({ 5, 0, 0 }) }, "", "NET_OpenSocks: bad response\n" },
        { { Bytes({ 4, 0 }) }, "", "NET_OpenSocks: bad response\n" },
        { { Bytes({ 5, 0xFF }) }, "", "NET_OpenSocks: request denied\n" },
        { { Bytes({ 5, 2 }), Bytes({ 1, 1 }) }, "u", "NET_OpenSocks: authentication failed\n" },
        { { Bytes({ 5, 2 }), Bytes({ 5, 0 }) }, "u", "NET_OpenSocks: bad response\n" },
        { { Bytes({ 5, 0 }), Bytes({ 5, 1, 0, 1 }) }, "", "NET_OpenSocks: request denied: 1\n" },
        { { Bytes({ 5, 0 }), Bytes({ 5, 0, 0, 3, 1, 2, 3, 4, 5, 6 }) }, "", "NET_OpenSocks: relay address is not IPV4: 3\n" },
        { { Bytes({ 5, 0 }), Bytes({ 5, 0, 0, 1, 127, 0 }) }, "", "NET_OpenSocks: bad response\n" },
    };
    for (auto &c : cases) {
        ProxyScript script;
        script.answers = c.answers;
        {
            ScriptedProxy proxy(&script);
            Configure(proxy.port(), c.user, "");
            Test_StartPrintCapture();
            NET_WinsockStartup();
            std::string printed = Test_StopPrintCapture();
            EXPECT_NE(printed.find(c.message), std::string::npos) << c.message << "\n" << printed;

            // Direct UDP still works.
            SOCKET peer = TestUdpSocket(0);
            Sys_SendPacket(2, "ok", Ip("127.0.0.1", Test_LocalPort(peer)));
            byte buffer[16];
            EXPECT_EQ(ReceiveOn(peer, buffer, sizeof(buffer)), 2) << c.message;
            closesocket(peer);
            NET_WinsockShutdown();
        }
    }
}

TEST_F(SocksTest, NoProxyListening)
{
    SOCKET probe = TestTcpSocket();
    int closedPort = Test_LocalPort(probe);
    closesocket(probe);   // nobody listens there now
    Configure(closedPort, "", "");
    Test_StartPrintCapture();
    NET_WinsockStartup();
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("NET_OpenSocks: connect: WSAECONNREFUSED\n"), std::string::npos) << printed;
}

// ---------------------------------------------------------------------------
// Broadcasts: only inside a private network namespace (JEXAL_NETNS set by
// tests/wire/test_net_namespace.py), where nothing leaves the machine and
// the network has no broadcast route.
TEST_F(NetSocketTest, BroadcastsWithoutSupportAreSilent)
{
    if (!getenv("JEXAL_NETNS"))
        GTEST_SKIP() << "runs inside a private network namespace only";
    // The sockets really are in the private network: it has nothing but
    // the loopback interface, so an address outside the machine (one of the
    // documentation range) has no route at all.
    SOCKET probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(probe, INVALID_SOCKET);
    sockaddr_in outside = {};
    outside.sin_family = AF_INET;
    outside.sin_addr.s_addr = inet_addr("192.0.2.1");
    outside.sin_port = htons(9);
    ASSERT_EQ(sendto(probe, "x", 1, 0, (sockaddr *)&outside, sizeof(outside)), SOCKET_ERROR)
        << "not a private network";
    EXPECT_EQ(WSAGetLastError(), WSAENETUNREACH);
    closesocket(probe);
    Test_SetLatched("net_ip", "localhost", "localhost");
    NET_WinsockStartup();
    netAddress_t broadcast = Ip("0.0.0.0", port);
    broadcast.type = ADDR_BROADCAST;
    netAddress_t ipxBroadcast = {};
    ipxBroadcast.type = ADDR_IPX_BROADCAST;
    Test_StartPrintCapture();
    for (int i = 0; i < 3; i++) {
        Sys_SendPacket(4, "\xff\xff\xff\xff", broadcast);
        Sys_SendPacket(4, "\xff\xff\xff\xff", ipxBroadcast);
    }
    EXPECT_EQ(Test_StopPrintCapture(), "");
}

// A proxy that takes the connection and then says nothing: start-up goes on
// after the bounded wait, with UDP direct.
TEST_F(SocksTest, SilentProxyTimesOut)
{
    SOCKET listener = TestTcpSocket();
    listen(listener, 1);   // the connection completes in the backlog; nobody reads
    Configure(Test_LocalPort(listener), "", "");
    DWORD start = GetTickCount();
    Test_StartPrintCapture();
    NET_WinsockStartup();
    std::string printed = Test_StopPrintCapture();
    DWORD waited = GetTickCount() - start;
    EXPECT_NE(printed.find("NET_OpenSocks: recv: WSAETIMEDOUT\n"), std::string::npos) << printed;
    EXPECT_GE(waited, 9000u);
    EXPECT_LT(waited, 30000u);
    SOCKET peer = TestUdpSocket(0);
    Sys_SendPacket(2, "ok", Ip("127.0.0.1", Test_LocalPort(peer)));
    byte buffer[16];
    EXPECT_EQ(ReceiveOn(peer, buffer, sizeof(buffer)), 2);
    closesocket(peer);
    closesocket(listener);
}
