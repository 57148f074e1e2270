// The library's memory: heap blocks from the import slot alloc and hunk
// blocks from hunkalloc, each behind a 4-byte tag that tells BotMemFree
// which kind it holds (hunk blocks are never freed by the library; they go
// when the engine clears its hunk).
#include "botlib/bl_local.h"

#include <string.h>

static void *BotMem_Tagged(void *block, int tag)
{
    if (!block)
        return nullptr;
    memcpy(block, &tag, sizeof(tag));
    return (byte *)block + sizeof(int);
}

void *BotMemAlloc(int size)
{
    if (!botimport.alloc || size < 0)
        return nullptr;
    return BotMem_Tagged(botimport.alloc(size + (int)sizeof(int)), BOTMEM_HEAP_TAG);
}

static void *BotMem_Cleared(void *block, int size)
{
    if (block)
        memset(block, 0, (size_t)size);
    return block;
}

void *BotMemAllocCleared(int size)
{
    return BotMem_Cleared(BotMemAlloc(size), size);
}

void *BotMemHunkAlloc(int size)
{
    if (!botimport.hunkalloc || size < 0)
        return nullptr;
    return BotMem_Tagged(botimport.hunkalloc(size + (int)sizeof(int)), BOTMEM_HUNK_TAG);
}

void *BotMemHunkAllocCleared(int size)
{
    return BotMem_Cleared(BotMemHunkAlloc(size), size);
}

void BotMemFree(void *block)
{
    if (!block)
        return;
    byte *start = (byte *)block - sizeof(int);
    int tag;
    memcpy(&tag, start, sizeof(tag));
    if (tag == BOTMEM_HEAP_TAG && botimport.release)
        botimport.release(start);
}

int BotMemAvailable(void)
{
    return botimport.memavailable ? botimport.memavailable() : 0;
}

// Hooks of the area-awareness frame's memory reports: nothing to report.
void BotMemPrintUsage(void) {}
void BotMemPrintLabels(void) {}
