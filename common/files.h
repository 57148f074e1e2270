// The virtual file system: handles, paths and file access over the home,
// base and CD paths, pk3 archives, search paths and purity.
// (Extended by the file-system work; the calls below are the ones the rest of
// the core relies on from the start.)
#pragma once

#include "common/j_shared.h"

enum { MAX_FILE_HANDLES = 64 };

void FS_Setup(void);
void FS_Teardown(void);
int FS_IsStarted(void);
int FS_PendingLoads(void);

int FS_FOpenFileRead(const char *path, int *handle, int unique);
int FS_FOpenFileWrite(const char *path);
int FS_FOpenFileAppend(const char *path);
void FS_CloseHandle(int handle);
int FS_Read(void *buffer, int length, int handle);
int FS_Write(const void *buffer, int length, int handle);
void FS_PrintToFile(int handle, const char *fmt, ...) J_PRINTF(2, 3);
void FS_SetUnbuffered(int handle);
void FS_FlushHandle(int handle);
int FS_ReadFile(const char *path, void **buffer);
void FS_FreeFile(void *buffer);
void FS_WriteFile(const char *path, const void *buffer, int size);
const char *FS_ComposeOsPath(const char *base, const char *game, const char *path);

void FS_ApplyServerPaks(const char *checksums, const char *names);
