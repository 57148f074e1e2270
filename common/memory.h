// Zone and hunk memory.  Zones are tagged first-fit heaps with an end guard
// on every block (main zone: everything; small zone: short strings).  The
// hunk is one block allocated from both ends: permanent level data at one,
// temporary buffers at the other, released all at once by Hunk_Clear.
#pragma once

#include "common/j_shared.h"

enum zoneTag_t {
    ZTAG_FREE = 0,
    ZTAG_GENERAL = 1,
    ZTAG_BOTLIB = 2,
    ZTAG_RENDERER = 3,
    ZTAG_SMALL = 4,    // allocates from the small zone
    ZTAG_STATIC = 5,   // blocks in static data; freeing them does nothing
};

enum hunkPref_t {
    HUNK_PREF_HIGH = 0,
    HUNK_PREF_LOW = 1,
    HUNK_PREF_ANY = 2,
};

void *Z_TagMalloc(int size, int tag);
void *Z_Malloc(int size);          // cleared to 0
void *Z_SmallMalloc(int size);     // small zone, not cleared
void Z_Free(void *ptr);
char *Z_StrDup(const char *text);
void Z_FreeAllWithTag(int tag);
int Z_MainZoneFreeBytes(void);
void Z_CheckHeap(void);
void Com_TouchMemory(void);
void Z_SetupSmallZone(void);
void Z_SetupMainZone(void);

void Hunk_Setup(void);
void *Hunk_Alloc(int size, int preference);
void *Hunk_AllocateTempMemory(int size);
void Hunk_FreeTempMemory(void *buf);
void Hunk_ResetTemp(void);
void Hunk_PlaceMark(void);
void Hunk_RewindToMark(void);
int Hunk_HasMark(void);
void Hunk_Clear(void);
int Hunk_FreeBytes(void);
int Hunk_IsSetUp(void);

// zlib's allocation hooks (inflate only): zone blocks.
void *Zip_InflateAlloc(void *opaque, unsigned items, unsigned size);
void Zip_InflateFree(void *opaque, void *address);
