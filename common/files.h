// The virtual file system: small integer handles over directory files and
// pk3 entries, whole-file reads into temporary hunk memory, the search path
// over the home, base and CD paths with the base game and the mod, pure
// server lists, and file lists.
//
// Game paths use '/' and are at most MAX_JPATH characters; OS paths use '\'
// and are at most 255.  Writes always go to the home path.  Every call that
// needs the search path is a fatal error before FS_Setup.
#pragma once

#include "common/j_shared.h"

#include <stdio.h>

enum { MAX_FILE_HANDLES = 64, MAX_OSPATH = 256, MAX_PURE_PAKS = 4096 };

// Seek origins of FS_Seek (module ABI values).
enum {
    FS_SEEK_CURRENT = 0,
    FS_SEEK_END = 1,
    FS_SEEK_START = 2,
};

// Open modes of FSH_FOpenFile (module ABI values).
enum {
    FSH_MODE_READ = 0,
    FSH_MODE_WRITE = 1,
    FSH_MODE_APPEND = 2,
    FSH_MODE_APPEND_FLUSH = 3,
};

// Pak usage bits, grown as files are opened from a pak.
enum {
    PAKUSE_GENERAL = 1,    // a file of any kind but scripts, configs, menus and levelshots
    PAKUSE_MARKER_C = 2,
    PAKUSE_MARKER_B = 4,
    PAKUSE_MARKER_A = 8,
};

// The server's checksum feed, mixed into every pak's pure checksum.
extern int checksumFeed;

// ---------------------------------------------------------------------------
// Start-up and restarts
void FS_Setup(void);                       // engine start-up: search path, then "default.cfg" required
void FS_Startup(const char *gameName);
void FS_Teardown(void);
void FS_Remount(int feed);
int FS_RemountIfChanged(int feed);         // true when it restarted
int FS_IsStarted(void);
int FS_PendingLoads(void);
void FS_MountGameDir(const char *game, const char *basePath);
const char *FS_CurrentGameDir(void);

// ---------------------------------------------------------------------------
// Handles
int FS_FOpenFileRead(const char *path, int *handle, int unique);   // length, or -1 and handle 0
int FS_FOpenFileWrite(const char *path);                            // handle or 0
int FS_FOpenFileAppend(const char *path);
int FS_SV_FOpenFileRead(const char *path, int *handle);             // under the home, base, CD roots
int FS_SV_FOpenFileWrite(const char *path);                         // under the home root
int FSH_FOpenFile(const char *path, int *handle, int mode);         // served to the game modules
void FS_CloseHandle(int handle);
// Closes every handle the game-module open call opened for `owner` (the
// module being served when it was opened), whatever its mode.
void FS_CloseHandlesOwnedBy(const void *owner);
int FS_Read(void *buffer, int length, int handle);
int FS_ReadStreamed(void *buffer, int length, int handle);
int FS_Write(const void *buffer, int length, int handle);
void FS_PrintToFile(int handle, const char *fmt, ...) J_PRINTF(2, 3);
int FS_Seek(int handle, long offset, int origin);                   // 0 on success
int FS_Position(int handle);
void FS_SetUnbuffered(int handle);
void FS_FlushHandle(int handle);
int FS_OpenFileLength(int handle);
int FS_HandleForFile(void);
// The system stream of a directory file (drop errors for a bad handle).
FILE *FS_FileForHandle(int handle);

// ---------------------------------------------------------------------------
// Whole files and other operations
int FS_ReadFile(const char *path, void **buffer);    // length or -1; buffer holds a NUL after the data
void FS_FreeFile(void *buffer);
void FS_WriteFile(const char *path, const void *buffer, int size);
const char *FS_ComposeOsPath(const char *base, const char *game, const char *path);
int FS_MakeDirsForPath(const char *osPath);          // true when refused
void FS_Copyfiles(const char *toOsPath, const char *fromOsPath);
void FS_Rename(const char *from, const char *to);
void FS_SV_Rename(const char *from, const char *to);
void FS_DeleteHomeFile(const char *path);
void FS_DeleteOsFile(const char *osPath);
int FS_ExistsInGameDir(const char *path);
int FS_ExistsInHomeRoot(const char *path);
int FS_FindInPurePak(const char *path, int *pureChecksum);   // 1 and the checksum, else -1
int FS_PathDiffers(const char *a, const char *b);
int FS_HasParentRef(const char *name);
// True for a game path that must not reach the OS: "..", "::", a drive
// letter or any ':', or a leading separator.
int FS_IsUnsafeGamePath(const char *path);

// ---------------------------------------------------------------------------
// Paks and file lists
int FS_NameHash(const char *name, int hashSize);
char **FS_CollectFiles(const char *path, const char *extension, const char *filter, int *count);
char **FS_FindFiles(const char *path, const char *extension, int *count);
void FS_ReleaseFileList(char **list);
int FS_FileListLength(char **list);
char **FS_JoinFileLists(char **a, char **b, char **c);
void FS_OrderFileList(char **list, int count);
int FS_ComparePakNames(const void *a, const void *b);
int FS_FileListToBuffer(const char *path, const char *extension, char *buffer, int size);
void FS_ForEachFileName(const char *path, const char *extension, int stripExtension,
                        void (*callback)(const char *name));
int FS_BuildModList(char *buffer, int size);
int FS_SplitDirectory(const char *path, char *directory, int size);
int FS_ListAddUnique(char **list, int count, const char *name);

// ---------------------------------------------------------------------------
// Purity and the lists exchanged with servers
void FS_ApplyServerPaks(const char *checksums, const char *names);
void FS_ApplyServerUsedPaks(const char *checksums, const char *names);
int FS_ListMissingPaks(char *buffer, int size, int downloadForm);
const char *FS_PakChecksumList(void);
const char *FS_PakPureChecksumList(void);
const char *FS_PakNameList(void);
const char *FS_UsedPakChecksumList(void);
const char *FS_UsedPakNameList(void);
const char *FS_UsedPakPureChecksumList(void);
void FS_ResetPakUsage(int bits);
int FS_IsBasePakName(const char *pakName, const char *gameDir);
void FS_PrintSearchPath(void);
