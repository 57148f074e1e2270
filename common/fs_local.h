// Records shared by the file-system sources (fs_*.cpp): handle slots, paks,
// the search path and the file-system state.  Nothing outside common/fs_*
// and its tests includes this.
#pragma once

#include "common/common.h"
#include "common/unzip.h"

#include <stdio.h>

// File lists hold at most FS_MAX_FOUND - 1 names and their terminating null.
enum { FS_MAX_FOUND = 4096 };

struct cvarEntry_t;

// One entry of a pak's index.
struct pakEntry_t {
    char *name;            // lower-cased game path inside the pk3
    zipEntryPos_t pos;     // its central-directory position
    pakEntry_t *next;      // hash chain
};

struct pakArchive_t {
    char fileName[MAX_OSPATH];   // OS path of the pk3
    char baseName[MAX_OSPATH];   // its name without ".pk3"
    char gameName[MAX_OSPATH];   // the game directory it was mounted from
    zipArchive_t *archive;       // shared by the pak's non-unique handles
    int checksum;
    int pureChecksum;
    int entryCount;
    int usage;                   // PAKUSE_* bits
    int hashSize;                // a power of two
    pakEntry_t **hashTable;
    pakEntry_t *entries;         // one block: the records (directory order), then their names
    int indexedCount;            // records in entries
    int sharedOwner;             // handle whose entry is open on the shared reader, 0 = none
};

struct mountDir_t {
    char path[MAX_OSPATH];   // base path
    char game[MAX_OSPATH];   // game directory name
};

struct searchNode_t {
    searchNode_t *next;
    pakArchive_t *pak;
    mountDir_t *dir;
};

// A handle slot; free while both streams are null.
struct fileSlot_t {
    FILE *file;               // a directory file
    zipArchive_t *zip;        // or the zip reader of a pk3 entry
    pakArchive_t *pak;        // the pak of a pk3 entry
    int ownsArchive;          // the zip reader is this handle's own, closed with it
    int syncWrites;           // flush after every write
    int openOffset;           // position when the module open call opened it
    int openLength;           // length that call reported
    zipEntryPos_t entryPos;   // the entry, for rewinding
    int entryDelivered;       // bytes of the entry delivered to this handle
    int inPak;
    int readAhead;
    const void *owner;        // the module whose open call opened it, or null
    char name[MAX_OSPATH];    // the game path as requested
};

struct fileSystem_t {
    searchNode_t *searchPaths;
    char currentGameDir[MAX_OSPATH];
    cvarEntry_t *debug;
    cvarEntry_t *copyfiles;
    cvarEntry_t *cdpath;
    cvarEntry_t *basepath;
    cvarEntry_t *basegame;
    cvarEntry_t *homepath;
    cvarEntry_t *game;
    int pendingLoads;
    int fakeChecksum;
    int pakFileCount;          // entries of every pak opened since start
    int purePakCount;          // 0 = no pure server
    int purePakChecksums[MAX_PURE_PAKS];
    int searchReordered;
    int referencedPakCount;
    int referencedPakChecksums[MAX_PURE_PAKS];
    char *referencedPakNames[MAX_PURE_PAKS];
    char lastValidBasePath[MAX_OSPATH];
    char lastValidGame[MAX_OSPATH];
};

extern fileSystem_t fs;
extern fileSlot_t fsSlots[MAX_FILE_HANDLES];

// Fatal before the search path exists.
void FS_RequireStarted(void);
// Composes base\game\path (game "" = current); null when it does not fit.
const char *FS_BuildOsPath(const char *base, const char *game, const char *path);
// The same as a directory name for the directory lister, in `out`, without
// a trailing separator; 0 when it does not fit.
int FS_BuildOsDirectory(const char *base, const char *game, const char *path, char out[MAX_OSPATH]);
// base\path under a root with no game directory; null when it does not fit.
const char *FS_BuildRootPath(const char *base, const char *path);
int FS_DebugOn(void);
// Orders game paths as the lists sort them: case-blind, with '\' and ':'
// taken as '/'; FS_PathDiffers is its "not equal".
int FS_ComparePathOrder(const char *a, const char *b);
void FS_CloseModuleHandles(void);

// Paks (fs_pak.cpp)
pakArchive_t *FS_OpenPak(const char *osPath, const char *baseName);
void FS_ClosePak(pakArchive_t *pak);
pakEntry_t *FS_FindPakEntry(const pakArchive_t *pak, const char *path);
void FS_MarkPakUsage(pakArchive_t *pak, const char *path);
int FS_PakOnPureList(const pakArchive_t *pak);

// Lists (fs_lists.cpp)
void FS_RegisterListCommands(void);
void FS_RemoveListCommands(void);
