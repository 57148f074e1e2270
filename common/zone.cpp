// Zone memory: two tagged first-fit heaps taken once from the system heap.
//
// Every zone is one block of memory that starts with its zoneHeader_t; the
// blocks behind it form a circular doubly linked list in address order that
// runs through the header's sentinel.  Each block starts with a zoneBlock_t
// and an allocated block ends with a guard word (ZONEID), so a write past the
// end of a block is caught when the block is freed.  Freed memory is filled
// with 0xAA so that stale pointers read obvious garbage.
//
// The main zone serves everything; the small zone serves short strings
// (ZTAG_SMALL).  Neither is ever returned to the system.
#include "common/common.h"
#include "common/sys.h"

#include <stdlib.h>

enum {
    ZONEID = 0x1d4a11,
    ZONE_MIN_FRAGMENT = 64,     // a split must leave more than this many bytes
    SMALL_ZONE_BYTES = 524288,
    MAIN_ZONE_MIN_MEGS = 24,
};

struct zoneBlock_t {
    int size;           // whole block: header, data, guard and rounding
    int tag;            // ZTAG_*; 0 = free
    zoneBlock_t *next;  // address order, circular through the sentinel
    zoneBlock_t *prev;
    int marker;         // ZONEID
};

struct zoneHeader_t {
    int size;                   // bytes of the whole zone
    int used;                   // bytes in allocated blocks
    zoneBlock_t sentinel;       // list head: size 0, tag ZTAG_GENERAL, never merged
    zoneBlock_t *searchStart;   // where the next first-fit search begins
};

// Z_StrDup hands these out for "" and the ten single digits, so that the many
// cvars holding "0" or "1" cost no zone memory.  Z_Free ignores them.
struct staticStringBlock_t {
    zoneBlock_t header;
    char text[4];
};

#define STATIC_BLOCK(text) { { (int)sizeof(staticStringBlock_t), ZTAG_STATIC, nullptr, nullptr, ZONEID }, text }
static staticStringBlock_t staticEmptyBlock = STATIC_BLOCK("");
static staticStringBlock_t staticDigitBlocks[10] = {
    STATIC_BLOCK("0"), STATIC_BLOCK("1"), STATIC_BLOCK("2"), STATIC_BLOCK("3"), STATIC_BLOCK("4"),
    STATIC_BLOCK("5"), STATIC_BLOCK("6"), STATIC_BLOCK("7"), STATIC_BLOCK("8"), STATIC_BLOCK("9"),
};
#undef STATIC_BLOCK

static zoneHeader_t *mainZone;
static zoneHeader_t *smallZone;

static zoneHeader_t *Z_CreateZone(int size);
static zoneHeader_t *Z_ZoneOfAddress(const void *address);
static int Z_IsStaticBlock(const zoneBlock_t *block);
static void Z_WriteGuard(zoneBlock_t *block);
static int Z_ReadGuard(const zoneBlock_t *block);
static void Z_MemInfo_f(void);

// ---------------------------------------------------------------------------
// Set-up

static zoneHeader_t *Z_CreateZone(int size)
{
    zoneHeader_t *zone = (zoneHeader_t *)calloc(1, (size_t)size);
    if (!zone)
        return nullptr;
    zone->size = size;
    zone->used = 0;
    zone->sentinel.size = 0;
    zone->sentinel.tag = ZTAG_GENERAL;     // in use, so nothing merges into it
    zone->sentinel.marker = ZONEID;

    zoneBlock_t *block = (zoneBlock_t *)(zone + 1);
    block->size = size - (int)sizeof(zoneHeader_t);
    block->tag = ZTAG_FREE;
    block->marker = ZONEID;
    block->next = block->prev = &zone->sentinel;
    zone->sentinel.next = zone->sentinel.prev = block;
    zone->searchStart = block;
    return zone;
}

void Z_SetupSmallZone(void)
{
    if (smallZone)
        return;
    smallZone = Z_CreateZone(SMALL_ZONE_BYTES);
    if (!smallZone)
        Com_RaiseError(ERRLVL_FATAL, "Small zone data failed to allocate %1.1f megs",
                       (float)SMALL_ZONE_BYTES / (1024 * 1024));
}

void Z_SetupMainZone(void)
{
    cvarEntry_t *cv = Cvar_Get("com_zoneMegs", "24", CVF_ARCHIVE | CVF_LATCH);
    if (mainZone)
        return;
    int megs = cv ? cv->intValue : MAIN_ZONE_MIN_MEGS;
    if (megs < MAIN_ZONE_MIN_MEGS)
        megs = MAIN_ZONE_MIN_MEGS;
    // The size is an int of bytes; a value that cannot be held is a failure
    // to allocate, not a wrapped size.
    if (megs > 2047 / 2)
        Com_RaiseError(ERRLVL_FATAL, "Zone data failed to allocate %i megs", megs);
    mainZone = Z_CreateZone(megs * 1024 * 1024);
    if (!mainZone)
        Com_RaiseError(ERRLVL_FATAL, "Zone data failed to allocate %i megs", megs);
}

// ---------------------------------------------------------------------------
// Allocation

static void Z_WriteGuard(zoneBlock_t *block)
{
    int guard = ZONEID;
    memcpy((byte *)block + block->size - 4, &guard, 4);
}

static int Z_ReadGuard(const zoneBlock_t *block)
{
    int guard;
    memcpy(&guard, (const byte *)block + block->size - 4, 4);
    return guard;
}

void *Z_TagMalloc(int size, int tag)
{
    if (tag == ZTAG_FREE)
        Com_RaiseError(ERRLVL_FATAL, "Z_TagMalloc: tried to use a 0 tag");

    zoneHeader_t *zone = tag == ZTAG_SMALL ? smallZone : mainZone;
    const char *zoneName = tag == ZTAG_SMALL ? "small" : "main";
    if (!zone)
        Com_RaiseError(ERRLVL_FATAL, "Z_Malloc: failed on allocation of %i bytes from the %s zone", size, zoneName);

    // Header, data and end guard, rounded to 4.  A negative or oversized
    // request cannot be served by any zone; it must not wrap into a small one.
    if (size < 0)
        Com_RaiseError(ERRLVL_FATAL, "Z_Malloc: failed on allocation of %i bytes from the %s zone", size, zoneName);
    long long blockSize = ((long long)size + (long long)sizeof(zoneBlock_t) + 4 + 3) & ~3LL;
    if (blockSize > zone->size)
        Com_RaiseError(ERRLVL_FATAL, "Z_Malloc: failed on allocation of %i bytes from the %s zone",
                       blockSize > 0x7fffffffLL ? size : (int)blockSize, zoneName);
    size = (int)blockSize;

    // First fit, starting where the last allocation ended.  The candidate
    // (base) jumps past every allocated block the walk meets.
    zoneBlock_t *base = zone->searchStart;
    zoneBlock_t *rover = base;
    zoneBlock_t *stop = base->prev;
    do {
        if (rover == stop)
            Com_RaiseError(ERRLVL_FATAL, "Z_Malloc: failed on allocation of %i bytes from the %s zone", size, zoneName);
        if (rover->tag)
            base = rover = rover->next;
        else
            rover = rover->next;
    } while (base->tag || base->size < size);

    int extra = base->size - size;
    if (extra > ZONE_MIN_FRAGMENT) {
        zoneBlock_t *rest = (zoneBlock_t *)((byte *)base + size);
        rest->size = extra;
        rest->tag = ZTAG_FREE;
        rest->marker = ZONEID;
        rest->prev = base;
        rest->next = base->next;
        rest->next->prev = rest;
        base->next = rest;
        base->size = size;
    }

    base->tag = tag;
    base->marker = ZONEID;
    Z_WriteGuard(base);
    zone->used += base->size;
    zone->searchStart = base->next;
    return (void *)(base + 1);
}

void *Z_Malloc(int size)
{
    void *buf = Z_TagMalloc(size, ZTAG_GENERAL);
    memset(buf, 0, (size_t)size);
    return buf;
}

void *Z_SmallMalloc(int size)
{
    return Z_TagMalloc(size, ZTAG_SMALL);
}

// ---------------------------------------------------------------------------
// Free

static int Z_IsStaticBlock(const zoneBlock_t *block)
{
    if (block == &staticEmptyBlock.header)
        return 1;
    for (const staticStringBlock_t &digit : staticDigitBlocks)
        if (block == &digit.header)
            return 1;
    return 0;
}

// The zone whose block area holds the address, or null.  Checked before any
// header is read so that a stray pointer is reported, not dereferenced.
static zoneHeader_t *Z_ZoneOfAddress(const void *address)
{
    zoneHeader_t *zones[2] = {mainZone, smallZone};
    for (zoneHeader_t *zone : zones) {
        if (!zone)
            continue;
        const byte *first = (const byte *)(zone + 1);
        const byte *end = (const byte *)zone + zone->size;
        const byte *p = (const byte *)address;
        if (p >= first + sizeof(zoneBlock_t) && p <= end - 4)
            return zone;
    }
    return nullptr;
}

void Z_Free(void *ptr)
{
    if (!ptr)
        Com_RaiseError(ERRLVL_DROP, "Z_Free: NULL pointer");

    zoneBlock_t *block = (zoneBlock_t *)ptr - 1;
    if (Z_IsStaticBlock(block))
        return;
    zoneHeader_t *zone = Z_ZoneOfAddress(ptr);
    if (!zone || block->marker != ZONEID)
        Com_RaiseError(ERRLVL_FATAL, "Z_Free: freed a pointer without ZONEID");
    if (block->tag == ZTAG_FREE)
        Com_RaiseError(ERRLVL_FATAL, "Z_Free: freed a freed pointer");
    if (block->tag == ZTAG_STATIC)
        return;
    // A size that runs outside the zone is as corrupt as a broken guard.
    if (block->size < (int)sizeof(zoneBlock_t) + 4 ||
        block->size > (int)((byte *)zone + zone->size - (byte *)block) ||
        Z_ReadGuard(block) != ZONEID)
        Com_RaiseError(ERRLVL_FATAL, "Z_Free: memory block wrote past end");

    zone->used -= block->size;
    memset(block + 1, 0xaa, (size_t)block->size - sizeof(zoneBlock_t));
    block->tag = ZTAG_FREE;

    zoneBlock_t *other = block->prev;
    if (!other->tag) {
        // merge into the free block before
        other->size += block->size;
        other->next = block->next;
        other->next->prev = other;
        if (block == zone->searchStart)
            zone->searchStart = other;
        block = other;
    }
    zone->searchStart = block;

    other = block->next;
    if (!other->tag) {
        // merge the free block after into this one
        block->size += other->size;
        block->next = other->next;
        block->next->prev = block;
    }
}

void Z_FreeAllWithTag(int tag)
{
    zoneHeader_t *zone = tag == ZTAG_SMALL ? smallZone : mainZone;
    if (!zone || tag == ZTAG_FREE)
        return;
    zoneBlock_t *block = zone->sentinel.next;
    while (block != &zone->sentinel) {
        if (block->tag != tag) {
            block = block->next;
            continue;
        }
        // After the free the block lies inside a free block that starts
        // either at itself or at its predecessor (when that was free); that
        // free block has absorbed any free follower, so its next is the
        // first block not yet visited.
        zoneBlock_t *prev = block->prev;
        int prevWasFree = prev->tag == ZTAG_FREE;
        Z_Free(block + 1);
        block = (prevWasFree ? prev : block)->next;
    }
}

// ---------------------------------------------------------------------------
// Strings

char *Z_StrDup(const char *text)
{
    if (!text || !text[0])
        return staticEmptyBlock.text;
    if (text[0] >= '0' && text[0] <= '9' && !text[1])
        return staticDigitBlocks[text[0] - '0'].text;
    size_t length = strlen(text);
    char *copy = (char *)Z_SmallMalloc((int)length + 1);
    memcpy(copy, text, length + 1);
    return copy;
}

// ---------------------------------------------------------------------------
// Reports and checks

int Z_MainZoneFreeBytes(void)
{
    return mainZone ? mainZone->size - mainZone->used : 0;
}

void Z_CheckHeap(void)
{
    if (!mainZone)
        return;
    for (zoneBlock_t *block = mainZone->sentinel.next; block->next != &mainZone->sentinel; block = block->next) {
        if ((byte *)block + block->size != (byte *)block->next)
            Com_RaiseError(ERRLVL_FATAL, "Z_CheckHeap: block size does not touch the next block\n");
        if (block->next->prev != block)
            Com_RaiseError(ERRLVL_FATAL, "Z_CheckHeap: next block doesn't have proper back link\n");
        if (!block->tag && !block->next->tag)
            Com_RaiseError(ERRLVL_FATAL, "Z_CheckHeap: two consecutive free blocks\n");
    }
}

void Com_TouchMemory(void)
{
    if (!mainZone)
        return;
    int start = Sys_ClockMsec();
    Z_CheckHeap();

    // Read one word in every 64 bytes of every block so that the pages are
    // resident before the game starts; the sum keeps the reads alive.
    volatile int sum = 0;
    for (zoneBlock_t *block = mainZone->sentinel.next; block != &mainZone->sentinel; block = block->next) {
        const byte *p = (const byte *)block;
        for (int offset = 0; offset + 4 <= block->size; offset += 64) {
            int word;
            memcpy(&word, p + offset, 4);
            sum = sum + word;
        }
    }
    Hunk_TouchMemory();

    int end = Sys_ClockMsec();
    Com_PrintToConsole("Com_TouchMemory: %i msec\n", end - start);
}

int Z_ZoneStats(int smallZoneWanted, int *blockCount)
{
    zoneHeader_t *zone = smallZoneWanted ? smallZone : mainZone;
    int bytes = 0, count = 0;
    if (zone) {
        for (zoneBlock_t *block = zone->sentinel.next; block != &zone->sentinel; block = block->next) {
            if (block->tag) {
                bytes += block->size;
                count++;
            }
        }
    }
    if (blockCount)
        *blockCount = count;
    return bytes;
}

// The main-zone half of `meminfo`; the hunk half follows in hunk.cpp.
static void Z_MemInfo_f(void)
{
    int zoneBytes = 0, zoneBlocks = 0, botlibBytes = 0, rendererBytes = 0;
    if (mainZone) {
        for (zoneBlock_t *block = mainZone->sentinel.next;; block = block->next) {
            if (Cmd_ArgCount() != 1)
                Com_PrintToConsole("block:%p    size:%7i    tag:%3i\n", (void *)block, block->size, block->tag);
            if (block->tag) {
                zoneBytes += block->size;
                zoneBlocks++;
                if (block->tag == ZTAG_BOTLIB)
                    botlibBytes += block->size;
                else if (block->tag == ZTAG_RENDERER)
                    rendererBytes += block->size;
            }
            if (block->next == &mainZone->sentinel)
                break;
            if ((byte *)block + block->size != (byte *)block->next)
                Com_PrintToConsole("ERROR: block size does not touch the next block\n");
            if (block->next->prev != block)
                Com_PrintToConsole("ERROR: next block doesn't have proper back link\n");
            if (!block->tag && !block->next->tag)
                Com_PrintToConsole("ERROR: two consecutive free blocks\n");
        }
    }
    int smallBytes = Z_ZoneStats(1, nullptr);

    Hunk_PrintMemInfo(mainZone ? mainZone->size : 0);
    Com_PrintToConsole("%8i bytes in %i zone blocks\n", zoneBytes, zoneBlocks);
    Com_PrintToConsole("        %8i bytes in dynamic botlib\n", botlibBytes);
    Com_PrintToConsole("        %8i bytes in dynamic renderer\n", rendererBytes);
    Com_PrintToConsole("        %8i bytes in dynamic other\n", zoneBytes - (botlibBytes + rendererBytes));
    Com_PrintToConsole("        %8i bytes in small Zone memory\n", smallBytes);
}

void Z_RegisterMemInfo(void)
{
    Cmd_AddCommand("meminfo", Z_MemInfo_f);
}

// ---------------------------------------------------------------------------
// zlib's allocation hooks

void *Zip_InflateAlloc(void *, unsigned items, unsigned size)
{
    // zlib treats a null result as Z_MEM_ERROR, which is the right answer
    // for a product that does not fit an int.
    unsigned long long bytes = (unsigned long long)items * size;
    if (bytes > 0x7fffffffULL - 64)
        return nullptr;
    return Z_Malloc((int)bytes);
}

void Zip_InflateFree(void *, void *address)
{
    if (address)
        Z_Free(address);
}
