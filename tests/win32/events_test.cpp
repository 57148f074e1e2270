// The system event queue: ring order, overflow, event times, console lines
// and events handed over from other threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "win32/win_local.h"

namespace {

// Drains the queue (stops at the first empty poll).
std::vector<eventRecord_t> DrainEvents(void)
{
    std::vector<eventRecord_t> events;
    for (;;) {
        eventRecord_t ev = Sys_PollEvent();
        if (ev.type == SYSEV_NONE)
            break;
        events.push_back(ev);
    }
    return events;
}

// A window procedure that queues a key event for each WM_USER + 7, as the
// game window does.
LRESULT CALLBACK QueueingWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_USER + 7)
        Sys_QueEvent((int)winState.lastMessageTime, SYSEV_KEY, (int)wp, 1, 0, nullptr);
    return DefWindowProcA(w, m, wp, lp);
}

DWORD WINAPI QueueFromThread(LPVOID)
{
    for (int i = 0; i < 40; i++)
        Sys_QueEvent(500 + i, SYSEV_KEY, 200 + i, 1, 0, nullptr);
    return 0;
}

}  // namespace

TEST(EventQueue, OverflowLosesOnlyTheOldestEvent)
{
    TestEngine_Init();
    Test_StartPrintCapture();
    for (int i = 0; i < 257; i++)
        Sys_QueEvent(1000 + i, SYSEV_KEY, i, 1, 0, nullptr);
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(printed, "Sys_QueEvent: overflow\n");
    EXPECT_EQ(Sys_QueuedEventCount(), 256);

    std::vector<eventRecord_t> events = DrainEvents();
    ASSERT_EQ(events.size(), 256u);
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(events[i].value, i + 1);
        EXPECT_EQ(events[i].time, 1001 + i);
        EXPECT_EQ(events[i].type, SYSEV_KEY);
        EXPECT_EQ(events[i].value2, 1);
    }
}

TEST(EventQueue, OverflowFreesTheLostEventsData)
{
    TestEngine_Init();
    // Fill the ring with events that own data, then push more: each lost
    // event's block goes back to the zone.
    for (int i = 0; i < 256; i++)
        Sys_QueEvent(0, SYSEV_CONSOLE, 0, 0, 64, Z_Malloc(64));
    int freeBefore = Z_MainZoneFreeBytes();
    Test_StartPrintCapture();
    for (int i = 0; i < 10; i++)
        Sys_QueEvent(0, SYSEV_KEY, i, 1, 0, nullptr);
    std::string printed = Test_StopPrintCapture();
    EXPECT_GT(Z_MainZoneFreeBytes(), freeBefore);
    int count = 0;
    for (size_t pos = 0; (pos = printed.find("Sys_QueEvent: overflow\n", pos)) != std::string::npos; pos++)
        count++;
    EXPECT_EQ(count, 10);

    std::vector<eventRecord_t> events = DrainEvents();
    ASSERT_EQ(events.size(), 256u);
    EXPECT_EQ(events[245].type, SYSEV_CONSOLE);
    EXPECT_EQ(events[246].type, SYSEV_KEY);
    EXPECT_EQ(events[255].value, 9);
    for (eventRecord_t &ev : events)
        if (ev.data)
            Z_Free(ev.data);
}

TEST(EventQueue, RingWrapsManyTimes)
{
    TestEngine_Init();
    for (int round = 0; round < 5; round++) {
        for (int i = 0; i < 200; i++)
            Sys_QueEvent(1, SYSEV_CHAR, round * 1000 + i, 0, 0, nullptr);
        std::vector<eventRecord_t> events = DrainEvents();
        ASSERT_EQ(events.size(), 200u);
        for (int i = 0; i < 200; i++)
            EXPECT_EQ(events[i].value, round * 1000 + i);
    }
}

TEST(EventQueue, TimeZeroMeansTheEngineClock)
{
    TestEngine_Init();
    Sys_ClockMsec();
    Sleep(30);
    int before = Sys_ClockMsec();
    Sys_QueEvent(0, SYSEV_KEY, 1, 1, 0, nullptr);
    int after = Sys_ClockMsec();
    Sys_QueEvent(123456, SYSEV_KEY, 2, 1, 0, nullptr);

    eventRecord_t first = Sys_PollEvent();
    eventRecord_t second = Sys_PollEvent();
    EXPECT_GE(first.time, before);
    EXPECT_LE(first.time, after);
    EXPECT_GE(first.time, 30);
    EXPECT_EQ(second.time, 123456);
}

TEST(EventQueue, EmptyPollGivesRawSystemTime)
{
    TestEngine_Init();
    Sys_ClockMsec();
    Sleep(20);
    DWORD before = timeGetTime();
    eventRecord_t ev = Sys_PollEvent();
    DWORD after = timeGetTime();
    EXPECT_EQ(ev.type, SYSEV_NONE);
    EXPECT_GE((DWORD)ev.time, before);
    EXPECT_LE((DWORD)ev.time, after);
    EXPECT_EQ(ev.value, 0);
    EXPECT_EQ(ev.value2, 0);
    EXPECT_EQ(ev.dataLength, 0);
    EXPECT_EQ(ev.data, nullptr);
}

TEST(EventQueue, TypedLineBecomesConsoleEvent)
{
    TestEngine_Init();
    Sys_ConsoleAddPendingLine("abc");
    eventRecord_t ev = Sys_PollEvent();
    ASSERT_EQ(ev.type, SYSEV_CONSOLE);
    EXPECT_EQ(ev.dataLength, 5);
    ASSERT_NE(ev.data, nullptr);
    EXPECT_STREQ((const char *)ev.data, "abc");
    Z_Free(ev.data);
    EXPECT_EQ(Sys_PollEvent().type, SYSEV_NONE);
}

TEST(EventQueue, TwoTypedLinesArriveAsOne)
{
    TestEngine_Init();
    Sys_ConsoleAddPendingLine("status");
    Sys_ConsoleAddPendingLine("map m1");
    eventRecord_t ev = Sys_PollEvent();
    ASSERT_EQ(ev.type, SYSEV_CONSOLE);
    EXPECT_STREQ((const char *)ev.data, "status\nmap m1");
    EXPECT_EQ(ev.dataLength, (int)strlen("status\nmap m1\n") + 1);
    Z_Free(ev.data);
}

TEST(EventQueue, WindowMessagesArePumpedWithTheirTime)
{
    TestEngine_Init();
    Sys_SetMainThread();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = QueueingWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "events test window";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND w = CreateWindowA("events test window", "", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(w, nullptr);
    DrainEvents();

    PostMessageA(w, WM_USER + 7, 42, 0);
    PostMessageA(w, WM_USER + 7, 43, 0);
    eventRecord_t first = Sys_PollEvent();
    eventRecord_t second = Sys_PollEvent();
    EXPECT_EQ(first.type, SYSEV_KEY);
    EXPECT_EQ(first.value, 42);
    EXPECT_EQ(second.value, 43);
    EXPECT_NE(winState.lastMessageTime, 0u);
    EXPECT_EQ((unsigned)second.time, winState.lastMessageTime);
    DestroyWindow(w);
}

TEST(EventQueue, OtherThreadsHandEventsToTheMainThread)
{
    TestEngine_Init();
    Sys_SetMainThread();
    HANDLE thread = CreateThread(nullptr, 0, QueueFromThread, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    // Nothing entered the ring from the other thread directly.
    EXPECT_EQ(Sys_QueuedEventCount(), 0);

    std::vector<eventRecord_t> events = DrainEvents();
    ASSERT_EQ(events.size(), 40u);
    for (int i = 0; i < 40; i++) {
        EXPECT_EQ(events[i].value, 200 + i);
        EXPECT_EQ(events[i].time, 500 + i);
    }
}

TEST(EventQueue, QuitMessageEndsThroughTheCoresQuit)
{
    // Com_QuitEngine leaves through Sys_Terminate (exit code 0): run it in
    // a death test so the process end is observed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TestEngine_Init();
            PostQuitMessage(0);
            Sys_PollEvent();
            fprintf(stderr, "returned");
            exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}
