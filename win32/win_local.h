// Platform-layer internals shared between the win32/ files.
#pragma once

#include <windows.h>

#include "common/sys.h"
#include "common/msg.h"

// ---------------------------------------------------------------------------
// The one record shared by the window, input, system and sound code.
struct winPlatformState_t {
    HWND window;                // the game window; null until the renderer opens it
    HINSTANCE instance;         // stored by WinMain before anything else runs
    int appActive;              // game window active and not minimised
    int minimized;              // game window minimised; the process loop sleeps
    OSVERSIONINFOA osVersion;   // filled by Sys_Startup (148 bytes)
    unsigned lastMessageTime;   // time stamp of the last pumped window message
};
static_assert(sizeof(OSVERSIONINFOA) == 148, "OS version record");
extern winPlatformState_t winState;

// ---------------------------------------------------------------------------
// Process entry and start-up (win_sys.cpp)
enum { MAX_COMMAND_LINE = 1024 };

// WinMain's work: returns 0 at once for a previous instance; otherwise
// starts the engine and runs frames for ever.
int Sys_ProcessMain(HINSTANCE instance, HINSTANCE previousInstance, const char *commandLine);

// Copies the process command line into out (at most 1023 characters).  An
// argument that begins with a quoted '+' (the quotes a launcher puts around
// an argument holding blanks) is unwrapped into the raw command text it
// carries, so that the core's '+' split still sees its commands.
void Sys_CopyCommandLine(const char *commandLine, char out[MAX_COMMAND_LINE]);
// The `arch` text for an OS version record.
const char *Sys_ArchName(const OSVERSIONINFOA *version);
// Checks the OS version record and sets arch; the OS checks are fatal.
void Sys_CheckOsVersion(const OSVERSIONINFOA *version);
// The processor code from the `sys_cpustring` text (the forcing column), or
// -1 for an unknown text.
int Sys_CpuTypeForName(const char *text);
// The detection text of a processor code, or null for a code outside the table.
const char *Sys_CpuTypeText(int code);
// Total physical memory in bytes below which (inclusive) the machine is low.
int Sys_MemoryIsLowFor(unsigned long long totalBytes);
// The one-millisecond timer period, asked for once and given back once.
void Sys_BeginTimerPeriod(void);
void Sys_EndTimerPeriod(void);

enum cpuType_t {
    CPUTYPE_GENERIC = 0,
    CPUTYPE_ALPHA = 16,
    CPUTYPE_X86_OLD = 32,
    CPUTYPE_X86_NO_MMX = 33,
    CPUTYPE_X86_MMX = 34,
    CPUTYPE_X86_SSE = 35,
    CPUTYPE_AMD_3DNOW = 48,
};

// ---------------------------------------------------------------------------
// Event queue (win_events.cpp)
enum { SYS_EVENT_QUEUE = 256, SYS_PACKET_BUFFER = 16384 };
// Records the calling thread as the main thread: events queued from other
// threads (the MIDI driver's) go through a locked hand-off ring that
// Sys_PollEvent empties on the main thread.
void Sys_SetMainThread(void);
// Test seam: the number of events waiting in the ring.
int Sys_QueuedEventCount(void);

// ---------------------------------------------------------------------------
// Processor probes (win_cpu.cpp)
void Sys_ExecCpuid(unsigned function, unsigned regs[4]);
int Sys_CpuidAvailable(void);
int Sys_HasMmx(void);
int Sys_HasSse(void);
int Sys_Has3DNow(void);

// ---------------------------------------------------------------------------
// Directory listing (win_dirs.cpp)
enum { MAX_FOUND_FILES = 4096 };
// True when a sorts after b: at the first differing byte (compared as signed
// chars) over the shorter length, a's byte is the greater.
int Sys_NameSortsAfter(const char *a, const char *b);

// ---------------------------------------------------------------------------
// Services (win_services.cpp)
void Sys_StreamStartup(void);
void Sys_StreamShutdown(void);
void Sys_DebugLogOpen(const char *path);
void Sys_DebugLogPrintf(const char *fmt, ...) J_PRINTF(1, 2);
void Sys_DebugLogClose(void);
// The login name rule: the system's answer, or "player" when it failed or
// gave the empty text.
const char *Sys_LoginNameFrom(const char *systemName, int ok);

// ---------------------------------------------------------------------------
// Console window (win_console.cpp)
enum {
    CONSOLE_PENDING_INPUT = 512,
    CONSOLE_ERROR_TEXT = 80,
    CONSOLE_APPEND_INPUT = 16383,    // longest tail of one text put into the box
    CONSOLE_CONVERT_BUFFER = 32768,
    CONSOLE_OUTPUT_LIMIT = 32767,    // beyond this the box is emptied first
};
void Sys_ConsoleWindowCreate(void);
void Sys_ConsoleWindowDestroy(void);
void Sys_ConsoleAppend(const char *text);
// Puts printed text still waiting into the output box (now / when due).
void Sys_ConsoleFlush(void);
void Sys_ConsoleFlushIfDue(void);
char *Sys_ConsoleTakeLine(void);
void Sys_ConsoleErrorText(const char *message);
LRESULT CALLBACK Sys_ConsoleWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK Sys_ConsoleInputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Converts printed text for the output box: line ends to CR LF, colour codes
// dropped.  Writes at most outSize - 1 characters and a NUL; gives the length.
int Sys_ConsoleConvertText(const char *text, char *out, int outSize);
// Adds one typed line to the pending input as the Enter key does, without
// the echo (test seam and the input procedure's worker).
void Sys_ConsoleAddPendingLine(const char *line);
// Test seams: the console window's controls, or null.
HWND Sys_ConsoleWindowHandle(void);
HWND Sys_ConsoleOutputBox(void);
HWND Sys_ConsoleInputLine(void);
HWND Sys_ConsoleErrorBox(void);
int Sys_ConsoleVisLevel(void);
int Sys_ConsoleErrorBlink(void);

// ---------------------------------------------------------------------------
// Game window procedure (window code); its address is published in
// `win_wndproc` for the GL window code.
LRESULT CALLBACK VID_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Sockets (win_net.cpp)
void NET_WinsockStartup(void);
void NET_WinsockShutdown(void);
void NET_ApplyConfig(int enable);
void NET_RestartCommand(void);
int NET_GetPacket(netAddress_t *from, msg_t *msg);
void Sys_PrintLocalAddresses(void);
// Test seam: replaces the list of the machine's own IPv4 addresses that the
// LAN test compares with (at most 16 are kept).
void NET_SetLocalAddresses(int count, const byte (*addresses)[4]);

// Input (win_input.cpp)
void IN_StartInput(void);
void IN_StopInput(void);
void IN_RestartCommand(void);
void IN_PerFrame(void);

// DirectSound output (win_snd.cpp).  The device record is exposed so that
// tests can put a buffer of their own behind the mixer's output.
struct IDirectSound;
struct IDirectSoundBuffer;
struct directSoundState_t {
    IDirectSound *ds;
    IDirectSoundBuffer *buffer;     // the looping secondary buffer
    int isDirectSound8;             // the DirectSound 8 object was created
    int bufferBytes;
    int lockedBytes;                // size the last lock gave
    int sampleShift;                // bytes per sample - 1
    int running;
    int comInitialised;
    // Test seam: when set, SNDDMA_Start uses this object (as a DirectSound 8
    // one) instead of creating one through COM.
    IDirectSound *standIn;
};
extern directSoundState_t dsState;
const char *SNDDMA_DSErrorName(HRESULT error);
void IN_SetAppActive(int active);
// The button mask of a mouse message (bit 0 left, 1 right, 2 middle).
void IN_MouseButtonState(int mask);

// Game window (win_wndproc.cpp)
// The engine key number of a key message's long parameter.
int VID_TranslateScanCode(LPARAM lParam);
void VID_AppActivate(int minimized, int active);
void VID_BlockAltTab(void);
void VID_UnblockAltTab(void);
// Test seam: whether Alt-Tab is blocked now.
int VID_AltTabBlocked(void);
