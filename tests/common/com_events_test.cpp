// The pushed-event ring, the event loop's dispatch and its handling of bad
// events, and the current-time pull.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "common/sys.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> noted;

void Note_f(void)
{
    noted.push_back(Cmd_ArgAt(1));
}

void SetUpEvents(void)
{
    TestEngine_Init();
    Com_RegisterCoreCvars();
    Cmd_AddCommand("note", Note_f);
    Com_ClearPushedEvents();
    noted.clear();
}

eventRecord_t ConsoleEvent(const std::string &line)
{
    eventRecord_t ev = {};
    ev.type = SYSEV_CONSOLE;
    ev.dataLength = (int)line.size() + 1;
    ev.data = Z_Malloc(ev.dataLength);
    memcpy(ev.data, line.c_str(), line.size() + 1);
    return ev;
}

eventRecord_t PacketEvent(int payload)
{
    eventRecord_t ev = {};
    ev.type = SYSEV_PACKET;
    ev.dataLength = (int)sizeof(netAddress_t) + payload;
    ev.data = Z_Malloc(ev.dataLength > 0 ? ev.dataLength : 1);
    netAddress_t from = {};
    from.type = ADDR_IP;
    if (ev.dataLength >= (int)sizeof(from))
        memcpy(ev.data, &from, sizeof(from));
    return ev;
}

}  // namespace

TEST(ComEvents, ConsoleLinesReachTheCommandBufferInOrder)
{
    SetUpEvents();
    for (const char *line : {"note one", "note two", "note three"}) {
        eventRecord_t ev = ConsoleEvent(line);
        Com_PushEvent(&ev);
    }
    Com_EventLoop();
    EXPECT_TRUE(noted.empty());   // queued, not yet run
    Cbuf_RunBuffer();
    EXPECT_EQ(noted, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(ComEvents, OverflowLosesTheOldestWithOneWarning)
{
    SetUpEvents();
    int freeBefore = Z_MainZoneFreeBytes();
    Test_StartPrintCapture();
    for (int i = 0; i < 1026; i++) {
        eventRecord_t ev = ConsoleEvent("note " + std::to_string(i));
        Com_PushEvent(&ev);
    }
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out, "WARNING: Com_PushEvent overflow\n");   // once per spell

    Com_EventLoop();
    Cbuf_RunBuffer();
    ASSERT_EQ(noted.size(), 1024u);
    EXPECT_EQ(noted.front(), "2");
    EXPECT_EQ(noted.back(), "1025");
    for (size_t i = 0; i < noted.size(); i++)
        ASSERT_EQ(noted[i], std::to_string(i + 2));
    // Every block is back: the lost ones were freed too.
    EXPECT_EQ(Z_MainZoneFreeBytes(), freeBefore);
}

TEST(ComEvents, ANewSpellOfOverflowsWarnsAgain)
{
    SetUpEvents();
    eventRecord_t key = {};
    key.type = SYSEV_KEY;
    Test_StartPrintCapture();
    for (int i = 0; i < 1025; i++)
        Com_PushEvent(&key);
    Com_NextEvent();
    Com_PushEvent(&key);   // not full: ends the spell
    Com_PushEvent(&key);   // full again
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out, "WARNING: Com_PushEvent overflow\nWARNING: Com_PushEvent overflow\n");
}

TEST(ComEvents, BadPacketsAreDroppedWithANoticeAndFreed)
{
    SetUpEvents();
    struct Case {
        int payload;
        const char *printed;
    } cases[] = {
        {16384, ""},
        {16385, "Com_EventLoop: oversize packet\n"},
        {-1, "Com_EventLoop: oversize packet\n"},    // shorter than an address
        {0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payload);
        int freeBefore = Z_MainZoneFreeBytes();
        eventRecord_t ev = PacketEvent(c.payload);
        Com_PushEvent(&ev);
        Test_StartPrintCapture();
        Com_EventLoop();
        EXPECT_EQ(Test_StopPrintCapture(), c.printed);
        EXPECT_EQ(Z_MainZoneFreeBytes(), freeBefore);
    }
}

TEST(ComEvents, PacketWithoutDataIsRefused)
{
    SetUpEvents();
    eventRecord_t ev = {};
    ev.type = SYSEV_PACKET;
    ev.dataLength = 100;
    Com_PushEvent(&ev);
    Test_StartPrintCapture();
    Com_EventLoop();
    EXPECT_EQ(Test_StopPrintCapture(), "Com_EventLoop: oversize packet\n");
}

TEST(ComEvents, DropSimulationDropsBeforeLooking)
{
    SetUpEvents();
    // Every fraction is below 1: each packet is dropped, so not even the
    // size check speaks.
    Cvar_SetForced("com_dropsim", "1");
    for (int i = 0; i < 10; i++) {
        eventRecord_t ev = PacketEvent(20000);
        Com_PushEvent(&ev);
    }
    int freeBefore = Z_MainZoneFreeBytes();
    Test_StartPrintCapture();
    Com_EventLoop();
    EXPECT_EQ(Test_StopPrintCapture(), "");
    EXPECT_GT(Z_MainZoneFreeBytes(), freeBefore);
}

TEST(ComEvents, UnknownEventTypeIsFatal)
{
    SetUpEvents();
    eventRecord_t ev = {};
    ev.type = 42;
    Com_PushEvent(&ev);
    std::string message;
    Test_StartPrintCapture();
    int level = Test_CatchError([] { Com_EventLoop(); }, &message);
    Test_StopPrintCapture();
    EXPECT_EQ(level, ERRLVL_FATAL);
    EXPECT_EQ(message, "Com_EventLoop: bad event type 42");
}

TEST(ComEvents, PushedEventsComeBeforeNewerSystemEvents)
{
    SetUpEvents();
    int now = Sys_ClockMsec();
    Sys_QueEvent(now, SYSEV_CHAR, 'a', 0, 0, nullptr);
    // Pulled into the ring while something waits outside the frame.
    Com_CurrentMsec();
    Sys_QueEvent(now, SYSEV_CHAR, 'b', 0, 0, nullptr);
    eventRecord_t first = Com_NextEvent();
    eventRecord_t second = Com_NextEvent();
    EXPECT_EQ(first.type, SYSEV_CHAR);
    EXPECT_EQ(first.value, 'a');
    EXPECT_EQ(second.type, SYSEV_CHAR);
    EXPECT_EQ(second.value, 'b');
    EXPECT_EQ(Com_NextEvent().type, SYSEV_NONE);
}

TEST(ComEvents, LoopReturnsTheTimeOfItsClosingEvent)
{
    SetUpEvents();
    int before = Com_CurrentMsec();
    Sleep(30);
    int after = Com_EventLoop();
    EXPECT_GE(after - before, 25);
    EXPECT_LT(after - before, 5000);
}

TEST(ComEvents, LoopDrainsBothLoopbackQueues)
{
    SetUpEvents();
    const char payload[] = "loopback";
    byte data[64];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    netAddress_t from;
    // The queues themselves keep what is written until it is read.
    NET_WriteLoopback(NETSIDE_CLIENT, sizeof(payload), payload);
    ASSERT_EQ(NET_ReadLoopback(NETSIDE_SERVER, &from, &msg), 1);
    EXPECT_EQ(msg.usedSize, (int)sizeof(payload));

    // Written by the client side: waits on the server side, and the other
    // way round.
    NET_WriteLoopback(NETSIDE_CLIENT, sizeof(payload), payload);
    NET_WriteLoopback(NETSIDE_SERVER, sizeof(payload), payload);
    NET_WriteLoopback(NETSIDE_SERVER, sizeof(payload), payload);
    Com_EventLoop();
    // No server runs: what waited for it is discarded; the client got its own.
    MSG_InitBuffer(&msg, data, sizeof(data));
    EXPECT_EQ(NET_ReadLoopback(NETSIDE_SERVER, &from, &msg), 0);
    EXPECT_EQ(NET_ReadLoopback(NETSIDE_CLIENT, &from, &msg), 0);
}
