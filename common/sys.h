// Services of the platform layer that the core, the module host and the
// server call.  Implemented under win32/.
#pragma once

#include "common/j_shared.h"
#include "common/console.h"
#include "common/net.h"

// ---------------------------------------------------------------------------
// Start-up, exits, console window

// Platform start-up, called once by Com_Startup: 1 ms timer period, the
// commands in_restart and net_restart, the OS check (fatal below Windows 4
// or on Win32s), the cvars arch, win_hinstance, win_wndproc, sys_cpustring,
// sys_cpuid and username, then the input devices.
void Sys_Startup(void);
// Always 0 on this platform.
int Sys_HasVectorUnit(void);
// 1 when the machine's total physical memory is at most 96 MiB.
int Sys_MemoryIsLow(void);
// Console window visibility: 0 hidden, 1 shown (scrolled to the end), 2
// minimised; any other level is fatal.  The quit flag is stored always: with
// it, closing the window or its quit button ends the process.
void Sys_ShowConsole(int visLevel, int quitOnClose);
// Milliseconds since the first call (which gives 0).
int Sys_ClockMsec(void);
// Test seam: when set, Sys_FatalError stores its message in sys_fatalMessage
// and jumps here instead of waiting for the console window to close.
extern jmp_buf *sys_fatalTrap;
extern char sys_fatalMessage[4096];
// Shows the message (at most 4095 characters) in the console window's error
// box, waits until the window is closed, then quits through Com_QuitEngine.
J_NORETURN void Sys_FatalError(const char *fmt, ...) J_PRINTF(1, 2);
// Ends the process with exit code 0 (the last step of Com_QuitEngine).
J_NORETURN void Sys_Terminate(void);
// Appends printed text to the console window (colour codes dropped, line
// ends as CR LF).
void Sys_WriteConsole(const char *text);
// Fills the buffer from the system's cryptographic random source: 1, or 0
// when the source cannot be used (the caller falls back).
int Sys_CryptoRandomBytes(byte *buffer, int length);

// ---------------------------------------------------------------------------
// System events: a ring of 256 events.  Sys_QueEvent takes over the data
// block (a main-zone block or null; time 0 means now); when the ring is full
// the oldest event is lost.  Sys_PollEvent gives the oldest event after
// pumping window messages, the console window's typed line and one datagram;
// a SYSEV_NONE event with the raw system time when nothing waits.  The data
// blocks it hands out are the caller's to free.
void Sys_QueEvent(int time, int type, int value, int value2, int dataLength, void *data);
eventRecord_t Sys_PollEvent(void);

// ---------------------------------------------------------------------------
// File streams: read-ahead hooks (no read-ahead on this platform).
void Sys_StreamBegin(int fileHandle, int readAhead);
void Sys_StreamEnd(int fileHandle);
int Sys_StreamFetch(void *buffer, int size, int count, int fileHandle);
int Sys_StreamReposition(int fileHandle, long offset, int origin);

// ---------------------------------------------------------------------------
// Directories
int Sys_MakeDirectory(const char *path);    // 0 on success; creates one directory
// Without a filter: the entries of the directory that end in the extension
// (null or "" for all; "/" for directories only), directories only when
// wanted, else files only, in descending byte order.  With a filter: every
// name below the directory, recursively, relative to it, that the wildcard
// filter accepts, unsorted; top-level names begin with a backslash.  At most
// 4095 names; a null-terminated main-zone array, or null (count 0).
char **Sys_DirectoryList(const char *directory, const char *extension, const char *filter,
                         int *numFiles, int wantDirectories);
void Sys_FreeDirectoryList(char **list);
const char *Sys_CdDirectory(void);          // "" : no CD path
const char *Sys_InstallDirectory(void);     // the working directory
const char *Sys_HomeDirectory(void);        // null: no separate home path
const char *Sys_WorkingDirectory(void);     // at most 255 characters

// ---------------------------------------------------------------------------
// Sockets (win_net.cpp)
void Sys_SendPacket(int length, const void *data, netAddress_t to);
int Sys_ResolveAdr(const char *host, netAddress_t *out);
// Prints the addresses the sockets are bound to (command showip).
void Sys_PrintLocalAddresses(void);
int Sys_AdrIsOnLan(netAddress_t adr);
void NET_IdleSleep(int msec);

// Rounds each component to the nearest whole number (ties to even).
void Sys_RoundVector(float v[3]);

// Native game modules: "%sx86.dll" exporting "dllEntry" and "vmMain", from
// fs_basepath/fs_game, else fs_cdpath/fs_game.  Gives the library handle
// (the file name in fileName, vmMain in *entryPoint) or null; a missing
// export frees the library.  Unloading a handle that fails is fatal.
typedef intptr_t (*sysCallEntry_t)(intptr_t *args);
typedef intptr_t (*dllVmMain_t)(int command, int arg0, int arg1, int arg2, int arg3, int arg4,
                                int arg5, int arg6, int arg7, int arg8, int arg9);
void *Sys_LoadModuleDll(const char *name, char fileName[64], dllVmMain_t *entryPoint,
                        sysCallEntry_t systemCalls);
void Sys_UnloadDll(void *handle);

// The clipboard's first line of text as a main-zone copy (the caller frees
// it), or null when the clipboard holds no text.
char *Sys_ClipboardText(void);
// The user's login name, or "player".
const char *Sys_LoginName(void);
// The cpuType_t code of this processor (win32/win_local.h).
int Sys_DetectCpuType(void);
