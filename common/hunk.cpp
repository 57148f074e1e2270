// The hunk: one large block used from both ends.
//
// One end takes permanent allocations (level data, module images), the
// other temporary blocks (files read whole).  Each end keeps only levels,
// measured in bytes from that end: permanent (top of the permanent data),
// temp (top of the temporary blocks, never below permanent), tempHighwater
// (the highest temp reached) and mark (the level saved by Hunk_PlaceMark).
// There is no per-allocation record: a permanent block lives until the end
// is rewound or the whole hunk is cleared.  The roles of the two ends swap
// only when that costs nothing (see Hunk_ExchangeEnds).
#include "common/common.h"
#include "common/sys.h"
#include "client/client.h"
#include "server/server.h"
#include "vm/vm.h"

#include <stdlib.h>

enum {
    HUNK_TEMP_MAGIC = (int)0x89537892,
    HUNK_TEMP_FREED_MAGIC = (int)0x89537893,
    HUNK_MIN_MEGS = 56,
    HUNK_MIN_MEGS_DEDICATED = 1,
};

struct hunkEnd_t {
    int mark;
    int permanent;
    int temp;
    int tempHighwater;
};

struct hunkTempHeader_t {
    int magic;
    int size;   // whole block with this header
};

static struct {
    byte *raw;              // what the system heap gave
    byte *data;             // raw rounded up to 32
    int total;
    hunkEnd_t low, high;
    hunkEnd_t *permanentEnd;
    hunkEnd_t *tempEnd;
} hunk;

static void Hunk_ExchangeEnds(void);

// ---------------------------------------------------------------------------
// Set-up and clear

int Hunk_IsSetUp(void)
{
    return hunk.data != nullptr;
}

void Hunk_Setup(void)
{
    if (FS_PendingLoads())
        Com_RaiseError(ERRLVL_FATAL, "Hunk initialization failed. File system load stack not zero");

    cvarEntry_t *cv = Cvar_Get("com_hunkMegs", "96", CVF_ARCHIVE | CVF_LATCH);
    int dedicated = Cvar_IntValue("dedicated") != 0;
    int minimum = dedicated ? HUNK_MIN_MEGS_DEDICATED : HUNK_MIN_MEGS;
    int megs = cv ? cv->intValue : 96;
    if (megs < minimum) {
        if (dedicated)
            Com_PrintToConsole("Minimum com_hunkMegs for a dedicated server is %i, allocating %i megs.\n", minimum, minimum);
        else
            Com_PrintToConsole("Minimum com_hunkMegs is %i, allocating %i megs.\n", minimum, minimum);
        megs = minimum;
    }
    // The levels are ints of bytes: a size beyond that is a failure to
    // allocate, never a wrapped size.
    if (megs > 2047)
        Com_RaiseError(ERRLVL_FATAL, "Hunk data failed to allocate %i megs", megs);
    int total = megs * 1024 * 1024;

    if (hunk.raw) {
        // A second set-up replaces the hunk; nothing may point into it now.
        free(hunk.raw);
        memset(&hunk, 0, sizeof(hunk));
    }
    byte *raw = (byte *)calloc(1, (size_t)total + 31);
    if (!raw)
        Com_RaiseError(ERRLVL_FATAL, "Hunk data failed to allocate %i megs", megs);
    hunk.raw = raw;
    hunk.data = (byte *)(((uintptr_t)raw + 31) & ~(uintptr_t)31);
    hunk.total = total;

    Hunk_Clear();
    Z_RegisterMemInfo();
}

void Hunk_Clear(void)
{
    // Everything that may hold pointers into the hunk goes first.
    CL_ReleaseCGame();
    CL_ReleaseUI();
    CL_ReleaseSubsystems();
    SV_StopGameModule();
    CIN_CloseAll();

    memset(&hunk.low, 0, sizeof(hunk.low));
    memset(&hunk.high, 0, sizeof(hunk.high));
    hunk.permanentEnd = &hunk.low;
    hunk.tempEnd = &hunk.high;

    Com_PrintToConsole("Hunk_Clear: reset the hunk ok\n");
    VM_ResetAll();
}

// ---------------------------------------------------------------------------
// Marks

void Hunk_PlaceMark(void)
{
    hunk.low.mark = hunk.low.permanent;
    hunk.high.mark = hunk.high.permanent;
}

void Hunk_RewindToMark(void)
{
    hunk.low.permanent = hunk.low.temp = hunk.low.mark;
    hunk.high.permanent = hunk.high.temp = hunk.high.mark;
}

int Hunk_HasMark(void)
{
    return hunk.low.mark || hunk.high.mark;
}

// ---------------------------------------------------------------------------
// Permanent blocks

// Swaps the roles of the ends when the temporary end holds no temporary
// block and has seen more temporary use than the permanent end: the end that
// needs room for big temporary files keeps it.
static void Hunk_ExchangeEnds(void)
{
    if (hunk.tempEnd->temp != hunk.tempEnd->permanent)
        return;
    if (hunk.tempEnd->tempHighwater - hunk.tempEnd->permanent >
        hunk.permanentEnd->tempHighwater - hunk.permanentEnd->permanent) {
        hunkEnd_t *swap = hunk.tempEnd;
        hunk.tempEnd = hunk.permanentEnd;
        hunk.permanentEnd = swap;
    }
}

void *Hunk_Alloc(int size, int preference)
{
    if (!hunk.data)
        Com_RaiseError(ERRLVL_FATAL, "Hunk_Alloc: Hunk memory system not initialized");

    if (preference == HUNK_PREF_ANY ||
        (preference == HUNK_PREF_LOW && hunk.permanentEnd != &hunk.low) ||
        (preference == HUNK_PREF_HIGH && hunk.permanentEnd != &hunk.high))
        Hunk_ExchangeEnds();

    // Sizes come from file headers and module calls: refuse what cannot fit
    // before rounding can wrap.
    if (size < 0 || size > hunk.total)
        Com_RaiseError(ERRLVL_DROP, "Hunk_Alloc failed on %i", size);
    size = (size + 31) & ~31;
    if ((long long)hunk.low.temp + hunk.high.temp + size > hunk.total)
        Com_RaiseError(ERRLVL_DROP, "Hunk_Alloc failed on %i", size);

    hunkEnd_t *end = hunk.permanentEnd;
    byte *buf;
    if (end == &hunk.low)
        buf = hunk.data + end->permanent;
    else
        buf = hunk.data + hunk.total - (end->permanent + size);
    end->permanent += size;
    end->temp = end->permanent;
    memset(buf, 0, (size_t)size);
    return buf;
}

int Hunk_FreeBytes(void)
{
    if (!hunk.data)
        return 0;
    int lowUsed = hunk.low.permanent > hunk.low.temp ? hunk.low.permanent : hunk.low.temp;
    int highUsed = hunk.high.permanent > hunk.high.temp ? hunk.high.permanent : hunk.high.temp;
    return hunk.total - (lowUsed + highUsed);
}

// ---------------------------------------------------------------------------
// Temporary blocks

void *Hunk_AllocateTempMemory(int size)
{
    // Before the hunk exists (configuration files read at start-up) the
    // zone serves; Hunk_Setup refuses to run while such blocks are held.
    if (!hunk.data)
        return Z_Malloc(size);

    Hunk_ExchangeEnds();

    if (size < 0 || size > hunk.total)
        Com_RaiseError(ERRLVL_DROP, "Hunk_AllocateTempMemory: failed on %i", size);
    int blockSize = ((size + 3) & ~3) + (int)sizeof(hunkTempHeader_t);
    if ((long long)hunk.permanentEnd->permanent + hunk.tempEnd->temp + blockSize > hunk.total)
        Com_RaiseError(ERRLVL_DROP, "Hunk_AllocateTempMemory: failed on %i", blockSize);

    hunkEnd_t *end = hunk.tempEnd;
    hunkTempHeader_t *header;
    if (end == &hunk.low) {
        header = (hunkTempHeader_t *)(hunk.data + end->temp);
        end->temp += blockSize;
    } else {
        end->temp += blockSize;
        header = (hunkTempHeader_t *)(hunk.data + hunk.total - end->temp);
    }
    if (end->temp > end->tempHighwater)
        end->tempHighwater = end->temp;
    header->magic = HUNK_TEMP_MAGIC;
    header->size = blockSize;
    return header + 1;
}

void Hunk_FreeTempMemory(void *buf)
{
    if (!hunk.data) {
        Z_Free(buf);
        return;
    }

    // Only an address inside the hunk can carry a header worth reading.
    byte *p = (byte *)buf;
    if (!p || p < hunk.data + sizeof(hunkTempHeader_t) || p > hunk.data + hunk.total)
        Com_RaiseError(ERRLVL_FATAL, "Hunk_FreeTempMemory: bad magic");
    hunkTempHeader_t *header = (hunkTempHeader_t *)buf - 1;
    if (header->magic != HUNK_TEMP_MAGIC)
        Com_RaiseError(ERRLVL_FATAL, "Hunk_FreeTempMemory: bad magic");
    header->magic = HUNK_TEMP_FREED_MAGIC;

    hunkEnd_t *end = hunk.tempEnd;
    byte *lastBlock;
    if (end == &hunk.low)
        lastBlock = hunk.data + end->temp - header->size;
    else
        lastBlock = hunk.data + hunk.total - end->temp;
    if ((byte *)header == lastBlock && end->temp - header->size >= end->permanent)
        end->temp -= header->size;
    else
        Com_PrintToConsole("Hunk_FreeTempMemory: not the final block\n");
}

void Hunk_ResetTemp(void)
{
    if (!hunk.data)
        return;
    hunk.tempEnd->temp = hunk.tempEnd->permanent;
}

// ---------------------------------------------------------------------------
// Reports

int Hunk_LevelsOf(int highEnd, int *mark, int *permanent, int *temp, int *tempHighwater)
{
    const hunkEnd_t *end = highEnd ? &hunk.high : &hunk.low;
    if (mark)
        *mark = end->mark;
    if (permanent)
        *permanent = end->permanent;
    if (temp)
        *temp = end->temp;
    if (tempHighwater)
        *tempHighwater = end->tempHighwater;
    return hunk.permanentEnd == end;
}

void Hunk_TouchMemory(void)
{
    if (!hunk.data)
        return;
    volatile int sum = 0;
    const hunkEnd_t *ends[2] = {&hunk.low, &hunk.high};
    for (int e = 0; e < 2; e++) {
        int used = ends[e]->temp > ends[e]->permanent ? ends[e]->temp : ends[e]->permanent;
        const byte *base = e == 0 ? hunk.data : hunk.data + hunk.total - used;
        for (int offset = 0; offset + 4 <= used; offset += 64) {
            int word;
            memcpy(&word, base + offset, 4);
            sum = sum + word;
        }
    }
}

// One end's lines of the memory report, then a blank line.
static void Hunk_PrintEnd(const hunkEnd_t *end, const char *name)
{
    Com_PrintToConsole("%8i %s mark\n", end->mark, name);
    Com_PrintToConsole("%8i %s permanent\n", end->permanent, name);
    if (end->temp != end->permanent)
        Com_PrintToConsole("%8i %s temp\n", end->temp, name);
    Com_PrintToConsole("%8i %s tempHighwater\n", end->tempHighwater, name);
    Com_PrintToConsole("\n");
}

// Temporary memory once used above the permanent mark of one end.
static int Hunk_UnusedHighwater(const hunkEnd_t *end)
{
    return end->tempHighwater > end->permanent ? end->tempHighwater - end->permanent : 0;
}

void Hunk_PrintMemInfo(int mainZoneBytes)
{
    Com_PrintToConsole("%8i bytes total hunk\n", hunk.total);
    Com_PrintToConsole("%8i bytes total zone\n", mainZoneBytes);
    Com_PrintToConsole("\n");
    Hunk_PrintEnd(&hunk.low, "low");
    Hunk_PrintEnd(&hunk.high, "high");
    Com_PrintToConsole("%8i total hunk in use\n", hunk.low.permanent + hunk.high.permanent);
    int unused = Hunk_UnusedHighwater(&hunk.low) + Hunk_UnusedHighwater(&hunk.high);
    Com_PrintToConsole("%8i unused highwater\n", unused);
    Com_PrintToConsole("\n");
}
