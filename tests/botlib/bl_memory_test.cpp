// The library's memory layer: tagged heap and hunk blocks, and frees that
// touch heap blocks only.
#include <gtest/gtest.h>

#include <string.h>

#include "bl_rig.h"

TEST_F(BotLibTest, HeapBlocksAreTaggedAndFreedHunkBlocksStay)
{
    byte *heap = (byte *)BotMemAllocCleared(100);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(liveBlocks, 1);
    int tag;
    memcpy(&tag, heap - 4, 4);
    EXPECT_EQ(tag, BOTMEM_HEAP_TAG);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(heap[i], 0);

    byte *hunk = (byte *)BotMemHunkAllocCleared(64);
    ASSERT_NE(hunk, nullptr);
    memcpy(&tag, hunk - 4, 4);
    EXPECT_EQ(tag, BOTMEM_HUNK_TAG);
    BotMemFree(hunk);   // left for the engine's hunk clear
    memcpy(&tag, hunk - 4, 4);
    EXPECT_EQ(tag, BOTMEM_HUNK_TAG);

    BotMemFree(heap);
    EXPECT_EQ(liveBlocks, 0);
    BotMemFree(nullptr);
    EXPECT_GT(BotMemAvailable(), 0);
}

TEST(BotLibMemory, WithoutEngineServicesNothingIsHandedOut)
{
    EXPECT_EQ(BotMemAlloc(16), nullptr);
    EXPECT_EQ(BotMemHunkAlloc(16), nullptr);
    EXPECT_EQ(BotMemAvailable(), 0);
    // Nor can a script be read.
    EXPECT_EQ(PC_OpenSourceHandle("anything.c"), 0);
}
