// The system event queue: a ring of 256 events that the platform's
// producers fill (window procedures, input drivers, the console window's
// input line, the sockets) and that the core empties one event at a time
// through Sys_PollEvent, which also pumps the window messages.
#include "win32/win_local.h"

#include "common/common.h"

// Both counters only grow; a counter's slot is its value & 255 and the
// number of waiting events is written - read (0 to 256).
static eventRecord_t eventQueue[SYS_EVENT_QUEUE];
static int eventsWritten;
static int eventsRead;
static_assert((SYS_EVENT_QUEUE & (SYS_EVENT_QUEUE - 1)) == 0, "ring size must be a power of two");

// One datagram at a time is read into this buffer.
static byte packetBuffer[SYS_PACKET_BUFFER];

// Events from threads other than the main one (the MIDI driver calls its
// input callback on a thread of its own) wait in a small locked hand-off
// ring; the main thread moves them into the queue, so that the queue, the
// zone and the print routine are only ever touched by the main thread.
enum { HANDOFF_EVENTS = 64 };
static DWORD mainThreadId;
static CRITICAL_SECTION handoffLock;
static eventRecord_t handoffQueue[HANDOFF_EVENTS];
static int handoffCount;
static int handoffLost;

static void Sys_FillEvent(eventRecord_t *ev, int time, int type, int value, int value2, int dataLength, void *data);
static void Sys_DrainHandoff(void);
static int Sys_TakeQueuedEvent(eventRecord_t *out);

void Sys_SetMainThread(void)
{
    if (!mainThreadId)
        InitializeCriticalSection(&handoffLock);
    mainThreadId = GetCurrentThreadId();
}

int Sys_QueuedEventCount(void)
{
    return eventsWritten - eventsRead;
}

// Time 0 stands for now.
static void Sys_FillEvent(eventRecord_t *ev, int time, int type, int value, int value2, int dataLength, void *data)
{
    ev->time = time ? time : Sys_ClockMsec();
    ev->type = type;
    ev->value = value;
    ev->value2 = value2;
    ev->dataLength = dataLength;
    ev->data = data;
}

void Sys_QueEvent(int time, int type, int value, int value2, int dataLength, void *data)
{
    if (mainThreadId && GetCurrentThreadId() != mainThreadId) {
        EnterCriticalSection(&handoffLock);
        if (handoffCount < HANDOFF_EVENTS) {
            Sys_FillEvent(&handoffQueue[handoffCount++], time, type, value, value2, dataLength, data);
        } else {
            // Counted and reported by the main thread; such producers queue
            // no data blocks, so nothing is left to free.
            handoffLost++;
        }
        LeaveCriticalSection(&handoffLock);
        return;
    }

    eventRecord_t *ev = &eventQueue[eventsWritten & (SYS_EVENT_QUEUE - 1)];
    if (eventsWritten - eventsRead >= SYS_EVENT_QUEUE) {
        // Full: the slot to write holds the oldest waiting event, which is lost.
        Com_PrintToConsole("Sys_QueEvent: overflow\n");
        if (ev->data)
            Z_Free(ev->data);
        eventsRead++;
    }
    eventsWritten++;

    Sys_FillEvent(ev, time, type, value, value2, dataLength, data);
}

static void Sys_DrainHandoff(void)
{
    if (!mainThreadId)
        return;
    eventRecord_t moved[HANDOFF_EVENTS];
    int count, lost;
    EnterCriticalSection(&handoffLock);
    count = handoffCount;
    lost = handoffLost;
    memcpy(moved, handoffQueue, count * sizeof(eventRecord_t));
    handoffCount = 0;
    handoffLost = 0;
    LeaveCriticalSection(&handoffLock);

    for (int i = 0; i < lost; i++)
        Com_PrintToConsole("Sys_QueEvent: overflow\n");
    for (int i = 0; i < count; i++)
        Sys_QueEvent(moved[i].time, moved[i].type, moved[i].value, moved[i].value2,
                     moved[i].dataLength, moved[i].data);
}

static int Sys_TakeQueuedEvent(eventRecord_t *out)
{
    if (eventsRead >= eventsWritten)
        return 0;
    *out = eventQueue[eventsRead & (SYS_EVENT_QUEUE - 1)];
    eventsRead++;
    return 1;
}

eventRecord_t Sys_PollEvent(void)
{
    eventRecord_t ev;

    Sys_DrainHandoff();
    if (Sys_TakeQueuedEvent(&ev))
        return ev;

    Sys_ConsoleFlushIfDue();

    // Window messages; their procedures may queue events.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            Com_QuitEngine();
        winState.lastMessageTime = msg.time;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }

    // A line typed into the console window (it ends with the newline that
    // the input line appended).
    const char *line = Sys_ConsoleTakeLine();
    if (line) {
        int n = (int)strlen(line);
        char *copy = (char *)Z_Malloc(n + 1);
        J_strncpyz(copy, line, n);
        Sys_QueEvent(0, SYSEV_CONSOLE, 0, 0, n + 1, copy);
    }

    // At most one datagram per call; others stay in the socket.
    msg_t netmsg;
    netAddress_t from;
    memset(&from, 0, sizeof(from));
    MSG_InitBuffer(&netmsg, packetBuffer, sizeof(packetBuffer));
    if (NET_GetPacket(&from, &netmsg)) {
        int length = netmsg.usedSize - netmsg.readPos;
        if (length < 0 || netmsg.readPos < 0 || netmsg.usedSize > (int)sizeof(packetBuffer))
            length = 0;
        byte *block = (byte *)Z_Malloc((int)sizeof(netAddress_t) + length);
        memcpy(block, &from, sizeof(netAddress_t));
        if (length)
            memcpy(block + sizeof(netAddress_t), netmsg.buffer + netmsg.readPos, length);
        Sys_QueEvent(0, SYSEV_PACKET, 0, 0, (int)sizeof(netAddress_t) + length, block);
    }

    Sys_DrainHandoff();
    if (Sys_TakeQueuedEvent(&ev))
        return ev;

    memset(&ev, 0, sizeof(ev));
    ev.time = (int)timeGetTime();
    return ev;
}
