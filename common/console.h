// The engine process: start-up and the frame loop, the console print routine
// and the error routine, and the event queue with its journal.
#pragma once

#include "common/j_shared.h"

#include <setjmp.h>

struct msg_t;
struct netAddress_t;
struct cvarEntry_t;

// ---------------------------------------------------------------------------
// Errors.  Com_RaiseError never returns: the non-fatal levels unwind to the
// recovery point of the frame loop by a non-local jump (setjmp/longjmp), which
// also crosses native module frames and generated code.  Code that can be
// unwound over must not rely on destructors.
enum errorLevel_t {
    ERRLVL_FATAL = 0,
    ERRLVL_DROP = 1,
    ERRLVL_SERVER_DISCONNECT = 2,
    ERRLVL_DISCONNECT = 3,
};

void Com_PrintToConsole(const char *fmt, ...) J_PRINTF(1, 2);
void Com_DevPrint(const char *fmt, ...) J_PRINTF(1, 2);
void Com_StartPrintCapture(char *buffer, int size, void (*flush)(char *text));
void Com_StopPrintCapture(void);
J_NORETURN void Com_RaiseError(int level, const char *fmt, ...) J_PRINTF(2, 3);
void Com_CloseLogAndJournal(void);
void Com_RandomBytes(byte *buffer, int length);

extern int errorInProgress;
extern char errorMessage[4096];     // text of the last error
extern int com_lastErrorLevel;      // level of the last error raised (after the burst rule)

// The recovery point, set at the start of Com_Startup and of every frame;
// the non-fatal error levels resume it.
extern jmp_buf com_recoveryPoint;

// Test seam: forgets the error burst history and clears errorInProgress, so
// that a test can raise many errors in a row.
void Com_ResetErrorState(void);

// Set while com_recoveryPoint belongs to no running frame (between frames,
// after start-up returned): a non-fatal error raised then cannot unwind to a
// live context and is handled as fatal instead.  Starts cleared, so code that
// sets com_recoveryPoint itself (tests) is obeyed.
extern int com_recoveryDisarmed;

// Set once the cvar system is up (Com_Startup, or a test bring-up): the print
// and error routines look their cvars up only from then on.
extern int com_cvarsReady;

// ---------------------------------------------------------------------------
// Start-up and frame
void Com_Startup(char *commandLine);
void Com_RunFrame(void);
J_NORETURN void Com_QuitEngine(void);
void Com_SaveConfigFile(const char *path);
void Com_CheckVectorUnit(void);
float Com_SafeArcCos(float x);

// The command line, split in place at '+' (outside quotes) and line breaks
// into at most MAX_STARTUP_LINES lines that stay valid for the process.
enum { MAX_STARTUP_LINES = 32 };
extern char *com_startupLines[MAX_STARTUP_LINES];
extern int com_startupLineCount;
void Com_SplitStartupLines(char *commandLine);
// Forced "set" lines of the command line, for every cvar (name null) or for
// one; the cvars so set are marked user-created.
void Com_ApplyStartupSets(const char *name);
// True when a start-up line begins with "safe" or "cvar_restart"; that line
// is blanked so it is neither queued nor found again.
int Com_IsSafeStart(void);
// Appends every non-empty line to the command buffer; true when one of them
// is not a "set" line.
int Com_QueueStartupCommands(void);
// The least time a frame waits for: 1000 / com_maxfps ms, or 1 ms when
// dedicated, timing a demo or com_maxfps is 0 or below.
int Com_ShortestFrame(void);
// The frame time after fixedtime, timescale and the caps.
int Com_AdjustFrameMsec(int msec);
void Com_SaveConfigIfChanged(void);
// Registers the core cvars and commands of start-up (test seam: the frame
// loop can then run without a full start-up).
void Com_RegisterCoreCvars(void);
extern int startupComplete;
extern int frameCounter;
extern int lastFrameTime;

// The broken-down local time handed to game modules (36 bytes).
struct localTimeRecord {
    int seconds, minutes, hours, dayOfMonth, month, yearsSince1900, weekday, dayOfYear, daylight;
};
static_assert(sizeof(localTimeRecord) == 36, "module ABI");
int Com_LocalTime(localTimeRecord *out);

extern int frameEventTime;   // time of the frame's last event-loop pass
extern int comFrameTime;     // alias the client reads: the frame's event time
extern int gameModuleMsec, rendererFrontMsec, rendererBackMsec;

// Core cvars that other subsystems read directly.
extern cvarEntry_t *com_dedicated;
extern cvarEntry_t *com_developer;
extern cvarEntry_t *com_speeds;
extern cvarEntry_t *com_timescale;
extern cvarEntry_t *com_sv_running;
extern cvarEntry_t *com_cl_running;
extern cvarEntry_t *com_maxfps;
extern cvarEntry_t *com_fixedtime;
extern cvarEntry_t *com_cameraMode;
extern cvarEntry_t *com_timedemo;
extern cvarEntry_t *com_viewlog;
extern cvarEntry_t *com_logfile;
extern cvarEntry_t *com_altivec;
extern cvarEntry_t *com_dropsim;
extern cvarEntry_t *com_showtrace;
extern cvarEntry_t *com_buildScript;
extern cvarEntry_t *com_cl_paused;
extern cvarEntry_t *com_sv_paused;

// ---------------------------------------------------------------------------
// Events
enum sysEventType_t {
    SYSEV_NONE = 0,
    SYSEV_KEY = 1,
    SYSEV_CHAR = 2,
    SYSEV_MOUSE = 3,
    SYSEV_JOYSTICK_AXIS = 4,
    SYSEV_CONSOLE = 5,
    SYSEV_PACKET = 6,
};

// One system event; also the 24-byte record of "journal.dat".
struct eventRecord_t {
    int time;
    int type;
    int value;
    int value2;
    int dataLength;
    void *data;     // main-zone block owned by the event, or null
};
static_assert(sizeof(eventRecord_t) == 24, "journal record");

int Com_EventLoop(void);
int Com_CurrentMsec(void);
void Com_PushEvent(const eventRecord_t *event);
eventRecord_t Com_NextEvent(void);
eventRecord_t Com_ReadSystemEvent(void);
void Com_OpenJournal(void);
// Start-up applies the command line's sets a second time; a journal that
// could not be opened must stay off in the cvar too.
void Com_KeepJournalOff(void);
void Com_TimedServerPacket(netAddress_t from, msg_t *msg);
void Com_ClearPushedEvents(void);

// Journal file handles, read by FS_ReadFile for configuration files.
extern int com_journalFile;
extern int com_journalDataFile;
extern cvarEntry_t *com_journal;
