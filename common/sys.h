// Services of the platform layer that the core, the module host and the
// server call.  Implemented under win32/.
#pragma once

#include "common/j_shared.h"
#include "common/console.h"
#include "common/net.h"

void Sys_Startup(void);
int Sys_HasVectorUnit(void);
int Sys_MemoryIsLow(void);
void Sys_ShowConsole(int visLevel, int quitOnClose);
int Sys_ClockMsec(void);
// Test seam: when set, Sys_FatalError stores its message in sys_fatalMessage
// and jumps here instead of waiting for the console window to close.
extern jmp_buf *sys_fatalTrap;
extern char sys_fatalMessage[4096];
J_NORETURN void Sys_FatalError(const char *fmt, ...) J_PRINTF(1, 2);
J_NORETURN void Sys_Terminate(void);
void Sys_WriteConsole(const char *text);
int Sys_CryptoRandomBytes(byte *buffer, int length);
void Sys_QueEvent(int time, int type, int value, int value2, int dataLength, void *data);
eventRecord_t Sys_PollEvent(void);

void Sys_StreamBegin(int fileHandle, int readAhead);
void Sys_StreamEnd(int fileHandle);
int Sys_StreamFetch(void *buffer, int size, int count, int fileHandle);
int Sys_StreamReposition(int fileHandle, long offset, int origin);

int Sys_MakeDirectory(const char *path);
char **Sys_DirectoryList(const char *directory, const char *extension, const char *filter,
                         int *numFiles, int wantDirectories);
void Sys_FreeDirectoryList(char **list);
const char *Sys_CdDirectory(void);
const char *Sys_InstallDirectory(void);
const char *Sys_HomeDirectory(void);
const char *Sys_WorkingDirectory(void);

void Sys_SendPacket(int length, const void *data, netAddress_t to);
int Sys_ResolveAdr(const char *host, netAddress_t *out);
int Sys_AdrIsOnLan(netAddress_t adr);
void NET_IdleSleep(int msec);
void Sys_RoundVector(float v[3]);

// Native game modules: "%sx86.dll" exporting "dllEntry" and "vmMain".
typedef intptr_t (*sysCallEntry_t)(intptr_t *args);
typedef intptr_t (*dllVmMain_t)(int command, int arg0, int arg1, int arg2, int arg3, int arg4,
                                int arg5, int arg6, int arg7, int arg8, int arg9);
void *Sys_LoadModuleDll(const char *name, char fileName[64], dllVmMain_t *entryPoint,
                        sysCallEntry_t systemCalls);
void Sys_UnloadDll(void *handle);

char *Sys_ClipboardText(void);
const char *Sys_LoginName(void);
int Sys_DetectCpuType(void);
