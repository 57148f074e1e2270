// Placeholder file system until the real one lands (delete this file then).
// Nothing can be read or written; the file system never reports started.
#include "common/common.h"

void FS_Setup(void) {}
void FS_Teardown(void) {}
int FS_IsStarted(void) { return 0; }
int FS_PendingLoads(void) { return 0; }
int FS_FOpenFileRead(const char *, int *handle, int) { if (handle) *handle = 0; return -1; }
int FS_FOpenFileWrite(const char *) { return 0; }
int FS_FOpenFileAppend(const char *) { return 0; }
void FS_CloseHandle(int) {}
int FS_Read(void *, int, int) { return 0; }
int FS_Write(const void *, int, int) { return 0; }
void FS_PrintToFile(int, const char *, ...) {}
void FS_SetUnbuffered(int) {}
void FS_FlushHandle(int) {}
int FS_ReadFile(const char *, void **buffer) { if (buffer) *buffer = nullptr; return -1; }
void FS_FreeFile(void *) {}
void FS_WriteFile(const char *, const void *, int) {}
const char *FS_ComposeOsPath(const char *, const char *, const char *path) { return path; }
void FS_ApplyServerPaks(const char *, const char *) {}
// The block checksum comes with the file system's digests.
int Com_ChecksumBuffer(const void *, int) { return 0; }
