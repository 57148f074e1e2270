// Read-ahead hooks of the file system's streams.  This platform reads
// straight through the file system: the hooks only pass calls back.
#include "win32/win_local.h"

#include "common/common.h"

void Sys_StreamStartup(void) {}
void Sys_StreamShutdown(void) {}
void Sys_StreamBegin(int, int) {}
void Sys_StreamEnd(int) {}

int Sys_StreamFetch(void *buffer, int size, int count, int fileHandle)
{
    return FS_Read(buffer, size * count, fileHandle);
}

int Sys_StreamReposition(int fileHandle, long offset, int origin)
{
    return FS_Seek(fileHandle, offset, origin);
}
