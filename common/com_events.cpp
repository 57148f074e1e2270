// The event queue: the ring of events pulled early (while the engine waits
// outside the frame loop), the journal that records or replays every system
// event and configuration file, and the event loop that dispatches events to
// the client, the command buffer and the server.
#include "common/common.h"
#include "common/sys.h"
#include "client/client.h"
#include "server/server.h"

enum {
    PUSHED_EVENT_SLOTS = 1024,   // a power of two: slots are counters mod this
    EVENT_MESSAGE_BYTES = 16384,
    JOURNAL_RECORD_BYTES = 24,
    JOURNAL_MAX_EVENT_DATA = 1 << 20,
};
static_assert((PUSHED_EVENT_SLOTS & (PUSHED_EVENT_SLOTS - 1)) == 0, "ring index mask");

// head and tail only grow; head - tail is the number of waiting events.
static eventRecord_t pushedEvents[PUSHED_EVENT_SLOTS];
static int pushedHead;
static int pushedTail;
static int pushOverflowWarned;

int com_journalFile;
int com_journalDataFile;
cvarEntry_t *com_journal;

// Set when journaling was asked for and turned off because the files could
// not be opened.
static int journalRefused;

// The packet drop simulation's generator (seed starts at 0).
static int dropSimSeed;

static void Com_WriteJournalRecord(const eventRecord_t *ev);
static eventRecord_t Com_ReadJournalRecord(void);
static void Com_DispatchPacket(eventRecord_t *ev, msg_t *buf);

void Com_ClearPushedEvents(void)
{
    memset(pushedEvents, 0, sizeof(pushedEvents));
    pushedHead = pushedTail = 0;
    pushOverflowWarned = 0;
}

void Com_OpenJournal(void)
{
    Com_ApplyStartupSets("journal");
    com_journal = Cvar_Get("journal", "0", CVF_INIT);
    int mode = com_journal->intValue;
    if (!mode)
        return;
    if (mode == 1) {
        Com_PrintToConsole("Journaling events\n");
        com_journalFile = FS_FOpenFileWrite("journal.dat");
        com_journalDataFile = FS_FOpenFileWrite("journaldata.dat");
    } else if (mode == 2) {
        Com_PrintToConsole("Replaying journaled events\n");
        FS_FOpenFileRead("journal.dat", &com_journalFile, 1);
        FS_FOpenFileRead("journaldata.dat", &com_journalDataFile, 1);
    }
    if (!com_journalFile || !com_journalDataFile) {
        Cvar_SetForced("journal", "0");
        // Close the one that did open rather than leak its handle.
        if (com_journalFile)
            FS_CloseHandle(com_journalFile);
        if (com_journalDataFile)
            FS_CloseHandle(com_journalDataFile);
        com_journalFile = com_journalDataFile = 0;
        journalRefused = 1;
        Com_PrintToConsole("Couldn't open journal files\n");
    }
}

void Com_KeepJournalOff(void)
{
    if (journalRefused && com_journal && com_journal->intValue)
        Cvar_SetForced("journal", "0");
}

// Six little-endian 32-bit words; the data word is written as 0 (it is
// meaningless in the file and replaced on replay).
static void Com_WriteJournalRecord(const eventRecord_t *ev)
{
    int32_t words[6] = {ev->time, ev->type, ev->value, ev->value2, ev->dataLength, 0};
    if (FS_Write(words, JOURNAL_RECORD_BYTES, com_journalFile) != JOURNAL_RECORD_BYTES)
        Com_RaiseError(ERRLVL_FATAL, "Error writing to journal file");
    if (ev->dataLength > 0) {
        if (!ev->data || FS_Write(ev->data, ev->dataLength, com_journalFile) != ev->dataLength)
            Com_RaiseError(ERRLVL_FATAL, "Error writing to journal file");
    }
}

static eventRecord_t Com_ReadJournalRecord(void)
{
    int32_t words[6];
    if (FS_Read(words, JOURNAL_RECORD_BYTES, com_journalFile) != JOURNAL_RECORD_BYTES)
        Com_RaiseError(ERRLVL_FATAL, "Error reading from journal file");
    eventRecord_t ev;
    ev.time = words[0];
    ev.type = words[1];
    ev.value = words[2];
    ev.value2 = words[3];
    ev.dataLength = words[4];
    ev.data = nullptr;
    // No recorded event carries a negative length or more than a datagram
    // and its address: the file is damaged.
    if (ev.dataLength < 0 || ev.dataLength > JOURNAL_MAX_EVENT_DATA)
        Com_RaiseError(ERRLVL_FATAL, "Error reading from journal file");
    if (ev.dataLength) {
        // One spare byte stays 0, so a console line read back is terminated
        // even when the recorded block was not.
        ev.data = Z_Malloc(ev.dataLength + 1);
        if (FS_Read(ev.data, ev.dataLength, com_journalFile) != ev.dataLength)
            Com_RaiseError(ERRLVL_FATAL, "Error reading from journal file");
    }
    return ev;
}

eventRecord_t Com_ReadSystemEvent(void)
{
    if (com_journal && com_journal->intValue == 2 && com_journalFile)
        return Com_ReadJournalRecord();
    eventRecord_t ev = Sys_PollEvent();
    if (com_journal && com_journal->intValue == 1 && com_journalFile)
        Com_WriteJournalRecord(&ev);
    return ev;
}

void Com_PushEvent(const eventRecord_t *event)
{
    if (pushedHead - pushedTail >= PUSHED_EVENT_SLOTS) {
        if (!pushOverflowWarned) {
            Com_PrintToConsole("WARNING: Com_PushEvent overflow\n");
            pushOverflowWarned = 1;
        }
        eventRecord_t *oldest = &pushedEvents[pushedTail & (PUSHED_EVENT_SLOTS - 1)];
        if (oldest->data)
            Z_Free(oldest->data);
        oldest->data = nullptr;
        pushedTail++;
    } else {
        pushOverflowWarned = 0;
    }
    pushedEvents[pushedHead & (PUSHED_EVENT_SLOTS - 1)] = *event;
    pushedHead++;
}

eventRecord_t Com_NextEvent(void)
{
    if (pushedTail < pushedHead) {
        eventRecord_t ev = pushedEvents[pushedTail & (PUSHED_EVENT_SLOTS - 1)];
        pushedEvents[pushedTail & (PUSHED_EVENT_SLOTS - 1)].data = nullptr;
        pushedTail++;
        return ev;
    }
    return Com_ReadSystemEvent();
}

int Com_CurrentMsec(void)
{
    for (;;) {
        eventRecord_t ev = Com_ReadSystemEvent();
        if (ev.type == SYSEV_NONE)
            return ev.time;
        Com_PushEvent(&ev);
    }
}

void Com_TimedServerPacket(netAddress_t from, msg_t *msg)
{
    if (com_speeds && com_speeds->intValue) {
        int before = Sys_ClockMsec();
        SV_PacketEvent(from, msg);
        int after = Sys_ClockMsec();
        if (com_speeds->intValue == 3)
            Com_PrintToConsole("SV_PacketEvent time: %i\n", after - before);
        return;
    }
    SV_PacketEvent(from, msg);
}

// The payload is copied into the loop's message buffer and the event's block
// freed before the packet is handed on, so that an error raised while the
// packet is handled (which unwinds past this frame) loses no memory.
static void Com_DispatchPacket(eventRecord_t *ev, msg_t *buf)
{
    float dropChance = com_dropsim ? com_dropsim->floatValue : 0.0f;
    if (dropChance > 0 && Rand_NextFloat(&dropSimSeed) < dropChance)
        return;
    int payload = ev->dataLength - (int)sizeof(netAddress_t);
    if (!ev->data || ev->dataLength < (int)sizeof(netAddress_t) || payload > buf->maxsize) {
        Com_PrintToConsole("Com_EventLoop: oversize packet\n");
        return;
    }
    netAddress_t from;
    memcpy(&from, ev->data, sizeof(from));
    // A fresh buffer for every packet: nothing of the previous one (its
    // overflow flag, its read position) carries over.
    MSG_InitBuffer(buf, buf->buffer, buf->maxsize);
    memcpy(buf->buffer, (byte *)ev->data + sizeof(netAddress_t), payload);
    buf->usedSize = payload;
    Z_Free(ev->data);
    ev->data = nullptr;
    int serverRunning = com_sv_running ? com_sv_running->intValue : 0;
    if (serverRunning)
        Com_TimedServerPacket(from, buf);
    else
        CL_PacketReceived(from, buf);
}

int Com_EventLoop(void)
{
    byte bufData[EVENT_MESSAGE_BYTES];
    msg_t buf;
    MSG_InitBuffer(&buf, bufData, sizeof(bufData));

    for (;;) {
        NET_FlushDelayedPackets();
        eventRecord_t ev = Com_NextEvent();
        if (ev.type == SYSEV_NONE) {
            netAddress_t from;
            while (NET_ReadLoopback(NETSIDE_CLIENT, &from, &buf))
                CL_PacketReceived(from, &buf);
            while (NET_ReadLoopback(NETSIDE_SERVER, &from, &buf)) {
                // Without a running server, what waits for it is discarded.
                if (com_sv_running && com_sv_running->intValue)
                    Com_TimedServerPacket(from, &buf);
            }
            return ev.time;
        }

        // Events other than packets carry no data the handlers need after
        // the block is gone, so it is freed first (see Com_DispatchPacket).
        switch (ev.type) {
        case SYSEV_KEY:
            if (ev.data)
                Z_Free(ev.data);
            CL_KeyStateEvent(ev.value, ev.value2, (unsigned)ev.time);
            break;
        case SYSEV_CHAR:
            if (ev.data)
                Z_Free(ev.data);
            CL_CharacterEvent(ev.value);
            break;
        case SYSEV_MOUSE:
            if (ev.data)
                Z_Free(ev.data);
            CL_MouseMoveEvent(ev.value, ev.value2, ev.time);
            break;
        case SYSEV_JOYSTICK_AXIS:
            if (ev.data)
                Z_Free(ev.data);
            CL_JoystickEvent(ev.value, ev.value2, ev.time);
            break;
        case SYSEV_CONSOLE:
            if (ev.data) {
                Cbuf_AddText((const char *)ev.data);
                Cbuf_AddText("\n");
                Z_Free(ev.data);
            }
            break;
        case SYSEV_PACKET:
            Com_DispatchPacket(&ev, &buf);
            if (ev.data)
                Z_Free(ev.data);
            break;
        default:
            if (ev.data)
                Z_Free(ev.data);
            Com_RaiseError(ERRLVL_FATAL, "Com_EventLoop: bad event type %i", ev.type);
        }
    }
}
