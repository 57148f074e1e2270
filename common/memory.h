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

// ---------------------------------------------------------------------------
// Zones
//
// A block is a 20-byte header, the caller's bytes and a 4-byte end guard,
// rounded up to 4 (Z_Malloc(1) takes 28 bytes).  The search for a free block
// starts after the last allocation; a free block is split only when more
// than 64 bytes would remain.  Exhaustion, a 0 tag and every sign of heap
// corruption are fatal errors; freeing null is a drop error.

// A block of at least size bytes with that tag (ZTAG_SMALL: small zone,
// every other tag: main zone); not cleared.  Never fails softly.
void *Z_TagMalloc(int size, int tag);
void *Z_Malloc(int size);          // ZTAG_GENERAL, cleared to 0
void *Z_SmallMalloc(int size);     // small zone, not cleared
// Frees a block of either zone; the static string blocks are ignored.
void Z_Free(void *ptr);
// A small-zone copy of the text; "" (and null) and each single digit return
// shared static blocks.  Free every result with Z_Free alike.
char *Z_StrDup(const char *text);
void Z_FreeAllWithTag(int tag);
int Z_MainZoneFreeBytes(void);
// Consistency walk of the main zone; a broken list is a fatal error.
void Z_CheckHeap(void);
// Checks the heap, then reads through every zone block and the used hunk.
void Com_TouchMemory(void);
void Z_SetupSmallZone(void);       // 512 KB
void Z_SetupMainZone(void);        // com_zoneMegs, at least 24 MB

// ---------------------------------------------------------------------------
// Hunk
//
// Permanent blocks are zero-filled, 32-byte granular and live until the
// hunk is cleared or rewound to its mark; exhaustion is a drop error.
// Temporary blocks (4-byte granular, 8-byte magic header) are freed in
// reverse order; one freed out of order stays taken until Hunk_ResetTemp.

// Start-up, after the configuration files ran: com_hunkMegs (at least 56,
// or 1 on a dedicated server), then Hunk_Clear and the meminfo command.
void Hunk_Setup(void);
void *Hunk_Alloc(int size, int preference);     // HUNK_PREF_*
// Before the hunk exists these two use the main zone.
void *Hunk_AllocateTempMemory(int size);
void Hunk_FreeTempMemory(void *buf);
void Hunk_ResetTemp(void);         // drops every temporary block
void Hunk_PlaceMark(void);
void Hunk_RewindToMark(void);
int Hunk_HasMark(void);
// Releases the game modules, the client's hunk users and the cinematics,
// then empties both ends and resets the module table.
void Hunk_Clear(void);
int Hunk_FreeBytes(void);
int Hunk_IsSetUp(void);

// zlib's allocation hooks (inflate only): zero-filled main-zone blocks; a
// request whose byte count does not fit an int gets null (Z_MEM_ERROR).
void *Zip_InflateAlloc(void *opaque, unsigned items, unsigned size);
void Zip_InflateFree(void *opaque, void *address);

// ---------------------------------------------------------------------------
// Reports (meminfo, tests)

// Allocated bytes of the main zone (or the small one), and the number of
// allocated blocks into *blockCount when given.
int Z_ZoneStats(int smallZone, int *blockCount);
// The levels of one end of the hunk (0 low, 1 high); any out pointer may be
// null.  Returns non-zero when that end currently takes permanent blocks.
int Hunk_LevelsOf(int highEnd, int *mark, int *permanent, int *temp, int *tempHighwater);

// Between zone.cpp and hunk.cpp only.
void Z_RegisterMemInfo(void);
void Hunk_PrintMemInfo(int mainZoneBytes);
void Hunk_TouchMemory(void);
