// Zone memory: block layout, first fit and splitting, merging on free, the
// guard word, the static string blocks, the error paths and a long random
// run checked against a simple model.
#include <gtest/gtest.h>

#include <map>
#include <vector>
#include <zlib.h>

#include "support/test_support.h"

namespace {

// The block header as laid out in front of every zone allocation.
struct PeekBlock {
    int size;
    int tag;
    PeekBlock *next;
    PeekBlock *prev;
    int marker;
};
static_assert(sizeof(PeekBlock) == 20, "zone block header");
const int kZoneId = 0x1d4a11;

PeekBlock *HeaderOf(void *p)
{
    return (PeekBlock *)p - 1;
}

class Zone : public ::testing::Test {
protected:
    void SetUp() override { TestEngine_Init(); }
};

TEST_F(Zone, BlockTakesHeaderDataGuardAndRounding)
{
    struct Case {
        int request;
        int blockSize;
    } cases[] = {
        {0, 24}, {1, 28}, {2, 28}, {3, 28}, {4, 28}, {5, 32}, {100, 124}, {1000, 1024},
    };
    for (const Case &c : cases) {
        int before = Z_ZoneStats(0, nullptr);
        void *p = Z_Malloc(c.request);
        EXPECT_EQ(Z_ZoneStats(0, nullptr) - before, c.blockSize) << "request " << c.request;
        EXPECT_EQ(HeaderOf(p)->size, c.blockSize);
        EXPECT_EQ(HeaderOf(p)->tag, ZTAG_GENERAL);
        EXPECT_EQ(HeaderOf(p)->marker, kZoneId);
        int guard;
        memcpy(&guard, (byte *)HeaderOf(p) + c.blockSize - 4, 4);
        EXPECT_EQ(guard, kZoneId);
        Z_Free(p);
        EXPECT_EQ(Z_ZoneStats(0, nullptr), before);
    }
}

TEST_F(Zone, MallocClearsAndNextAllocationFollows)
{
    void *a = Z_TagMalloc(40, ZTAG_GENERAL);
    memset(a, 0x5c, 40);
    Z_Free(a);
    // The freed block is where the search starts: the same memory comes back
    // and Z_Malloc clears it.
    byte *b = (byte *)Z_Malloc(40);
    EXPECT_EQ((void *)b, a);
    for (int i = 0; i < 40; i++)
        ASSERT_EQ(b[i], 0) << i;
    byte *c = (byte *)Z_Malloc(40);
    EXPECT_EQ(c, b + HeaderOf(b)->size);
    Z_Free(c);
    Z_Free(b);
}

TEST_F(Zone, FreeFillsWithAAAndClearsTag)
{
    void *barrier0 = Z_Malloc(8);
    byte *p = (byte *)Z_Malloc(64);
    void *barrier1 = Z_Malloc(8);
    memset(p, 0x11, 64);
    PeekBlock *h = HeaderOf(p);
    int size = h->size;
    Z_Free(p);
    EXPECT_EQ(h->tag, ZTAG_FREE);
    for (int i = 0; i < size - (int)sizeof(PeekBlock); i++)
        ASSERT_EQ(p[i], 0xaa) << i;
    Z_Free(barrier1);
    Z_Free(barrier0);
}

// A free hole of exactly the block size plus 64 is taken whole; plus 68 is
// split, leaving a free block of 68 bytes behind the allocation.
TEST_F(Zone, SplitOnlyWhenMoreThan64BytesRemain)
{
    struct Case {
        int surplus;
        bool split;
    } cases[] = {{0, false}, {4, false}, {60, false}, {64, false}, {68, true}, {200, true}};
    for (const Case &c : cases) {
        void *before = Z_Malloc(8);
        void *hole = Z_Malloc(100 + c.surplus);      // block 124 + surplus
        void *after = Z_Malloc(8);
        Z_Free(hole);
        byte *p = (byte *)Z_Malloc(100);             // block 124
        EXPECT_EQ((void *)p, hole) << "surplus " << c.surplus;
        PeekBlock *h = HeaderOf(p);
        if (c.split) {
            EXPECT_EQ(h->size, 124) << "surplus " << c.surplus;
            EXPECT_EQ(h->next->tag, ZTAG_FREE);
            EXPECT_EQ(h->next->size, c.surplus);
            EXPECT_EQ(h->next->marker, kZoneId);
            EXPECT_EQ((void *)h->next->next, (void *)HeaderOf(after));
        } else {
            EXPECT_EQ(h->size, 124 + c.surplus) << "surplus " << c.surplus;
            EXPECT_EQ((void *)h->next, (void *)HeaderOf(after));
        }
        Z_CheckHeap();
        Z_Free(p);
        Z_Free(after);
        Z_Free(before);
    }
}

TEST_F(Zone, FreeingMiddleOfThreeMergesIntoOneFreeBlock)
{
    // Orders of freeing the three neighbours; the last free always joins
    // everything into one block spanning all three.
    int orders[][3] = {{0, 2, 1}, {1, 0, 2}, {2, 1, 0}, {0, 1, 2}};
    for (auto &order : orders) {
        void *barrier0 = Z_Malloc(8);
        void *blocks[3] = {Z_Malloc(50), Z_Malloc(70), Z_Malloc(90)};
        void *barrier1 = Z_Malloc(8);
        int total = HeaderOf(blocks[0])->size + HeaderOf(blocks[1])->size + HeaderOf(blocks[2])->size;
        for (int i : order)
            Z_Free(blocks[i]);
        PeekBlock *merged = HeaderOf(blocks[0]);
        EXPECT_EQ(merged->tag, ZTAG_FREE);
        EXPECT_EQ(merged->size, total);
        EXPECT_EQ((void *)merged->next, (void *)HeaderOf(barrier1));
        EXPECT_EQ((void *)HeaderOf(barrier1)->prev, (void *)merged);
        Z_CheckHeap();
        Z_Free(barrier1);
        Z_Free(barrier0);
    }
}

TEST_F(Zone, WritingPastTheEndIsCaughtOnFree)
{
    byte *p = (byte *)Z_Malloc(16);
    p[16] = 0;     // the first byte of the guard
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { Z_Free(p); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Z_Free: memory block wrote past end");
}

TEST_F(Zone, BadFreesAreReported)
{
    std::string message;
    EXPECT_EQ(Test_CatchError([] { Z_Free(nullptr); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Z_Free: NULL pointer");

    byte *p = (byte *)Z_Malloc(64);
    EXPECT_EQ(Test_CatchError([&] { Z_Free(p + 32); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Z_Free: freed a pointer without ZONEID");

    // Not zone memory at all: refused without reading a header out there.
    static int notZone[64];
    EXPECT_EQ(Test_CatchError([&] { Z_Free(&notZone[32]); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Z_Free: freed a pointer without ZONEID");

    void *barrier0 = Z_Malloc(8);
    void *q = Z_Malloc(64);
    void *barrier1 = Z_Malloc(8);
    Z_Free(q);
    EXPECT_EQ(Test_CatchError([&] { Z_Free(q); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Z_Free: freed a freed pointer");
    Z_Free(barrier0);
    Z_Free(barrier1);
}

TEST_F(Zone, ZeroTagIsFatal)
{
    std::string message;
    EXPECT_EQ(Test_CatchError([] { Z_TagMalloc(10, ZTAG_FREE); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Z_TagMalloc: tried to use a 0 tag");
}

TEST_F(Zone, ExhaustionNamesTheRoundedSizeAndTheZone)
{
    std::string message;
    EXPECT_EQ(Test_CatchError([] { Z_SmallMalloc(300000); Z_SmallMalloc(300000); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Z_Malloc: failed on allocation of 300024 bytes from the small zone");
    EXPECT_EQ(Test_CatchError([] { Z_Malloc(30 * 1024 * 1024); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Z_Malloc: failed on allocation of 31457304 bytes from the main zone");
}

TEST_F(Zone, NegativeOrHugeSizesNeverWrap)
{
    const int sizes[] = {-1, -24, INT32_MIN, INT32_MAX, INT32_MAX - 20};
    for (int size : sizes) {
        std::string message;
        EXPECT_EQ(Test_CatchError([&] { Z_Malloc(size); }, &message), ERRLVL_FATAL) << size;
        EXPECT_NE(message.find("Z_Malloc: failed on allocation of"), std::string::npos) << message;
    }
    Z_CheckHeap();
}

TEST_F(Zone, SmallTagUsesTheSmallZone)
{
    int mainBefore = Z_ZoneStats(0, nullptr);
    int smallBefore = Z_ZoneStats(1, nullptr);
    void *p = Z_TagMalloc(100, ZTAG_SMALL);
    EXPECT_EQ(Z_ZoneStats(0, nullptr), mainBefore);
    EXPECT_EQ(Z_ZoneStats(1, nullptr) - smallBefore, 124);
    Z_Free(p);
    EXPECT_EQ(Z_ZoneStats(1, nullptr), smallBefore);
}

TEST_F(Zone, StrDupSharesStaticBlocksForEmptyAndDigits)
{
    int smallBefore = Z_ZoneStats(1, nullptr);
    char *seven = Z_StrDup("7");
    EXPECT_STREQ(seven, "7");
    EXPECT_EQ(Z_StrDup("7"), seven);
    EXPECT_EQ(HeaderOf(seven)->tag, ZTAG_STATIC);
    Z_Free(seven);
    Z_Free(seven);      // harmless, any number of times
    EXPECT_STREQ(Z_StrDup("7"), "7");

    char *empty = Z_StrDup("");
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(Z_StrDup(""), empty);
    Z_Free(empty);
    for (char d = '0'; d <= '9'; d++) {
        char text[2] = {d, 0};
        char *copy = Z_StrDup(text);
        EXPECT_STREQ(copy, text);
        EXPECT_EQ(HeaderOf(copy)->tag, ZTAG_STATIC);
    }
    EXPECT_EQ(Z_ZoneStats(1, nullptr), smallBefore);

    char *ten = Z_StrDup("10");
    EXPECT_STREQ(ten, "10");
    EXPECT_EQ(HeaderOf(ten)->tag, ZTAG_SMALL);
    EXPECT_NE(Z_StrDup("10"), ten);
    EXPECT_GT(Z_ZoneStats(1, nullptr), smallBefore);
}

TEST_F(Zone, FreeAllWithTagLeavesOtherTags)
{
    int before = Z_ZoneStats(0, nullptr);
    std::vector<void *> general;
    for (int i = 0; i < 50; i++) {
        Z_TagMalloc(16 + i * 3, ZTAG_RENDERER);
        general.push_back(Z_Malloc(10 + i));
        Z_TagMalloc(200, ZTAG_RENDERER);
        Z_TagMalloc(30, ZTAG_BOTLIB);
    }
    Z_FreeAllWithTag(ZTAG_RENDERER);
    Z_CheckHeap();
    int generalBytes = 0;
    for (void *p : general) {
        EXPECT_EQ(HeaderOf(p)->tag, ZTAG_GENERAL);
        generalBytes += HeaderOf(p)->size;
    }
    // What is left: the general blocks and 50 botlib blocks of 56 bytes.
    EXPECT_EQ(Z_ZoneStats(0, nullptr) - before, generalBytes + 50 * 56);
    Z_FreeAllWithTag(ZTAG_BOTLIB);
    for (void *p : general)
        Z_Free(p);
    EXPECT_EQ(Z_ZoneStats(0, nullptr), before);
    Z_CheckHeap();
}

TEST_F(Zone, FreeBytesFollowAllocations)
{
    int freeBefore = Z_MainZoneFreeBytes();
    EXPECT_GT(freeBefore, 23 * 1024 * 1024);
    void *p = Z_Malloc(1000);
    EXPECT_EQ(freeBefore - Z_MainZoneFreeBytes(), 1024);
    Z_Free(p);
    EXPECT_EQ(Z_MainZoneFreeBytes(), freeBefore);
}

TEST_F(Zone, HeapCheckFindsEachInconsistency)
{
    struct Case {
        int kind;
        const char *message;
    } cases[] = {
        {0, "Z_CheckHeap: block size does not touch the next block\n"},
        {1, "Z_CheckHeap: next block doesn't have proper back link\n"},
        {2, "Z_CheckHeap: two consecutive free blocks\n"},
    };
    for (const Case &c : cases) {
        void *a = Z_Malloc(40);
        void *b = Z_Malloc(40);
        void *barrier = Z_Malloc(40);
        PeekBlock saved[2] = {*HeaderOf(a), *HeaderOf(b)};
        if (c.kind == 0)
            HeaderOf(a)->size += 4;
        else if (c.kind == 1)
            HeaderOf(b)->prev = HeaderOf(barrier);
        else
            HeaderOf(a)->tag = HeaderOf(b)->tag = ZTAG_FREE;
        std::string message;
        EXPECT_EQ(Test_CatchError([] { Z_CheckHeap(); }, &message), ERRLVL_FATAL);
        EXPECT_EQ(message, c.message);
        *HeaderOf(a) = saved[0];
        *HeaderOf(b) = saved[1];
        Z_CheckHeap();
        Z_Free(barrier);
        Z_Free(b);
        Z_Free(a);
    }
}

TEST_F(Zone, TouchMemoryReportsItsTime)
{
    Test_StartPrintCapture();
    Com_TouchMemory();
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out.rfind("Com_TouchMemory: ", 0), 0u) << out;
    EXPECT_NE(out.find(" msec\n"), std::string::npos) << out;
}

// A long random run: every live block keeps its contents, the heap stays
// consistent, and freeing everything returns the zone to where it started.
TEST_F(Zone, RandomRunKeepsContentsAndReturnsAllMemory)
{
    int usedBefore = Z_ZoneStats(0, nullptr);
    int freeBefore = Z_MainZoneFreeBytes();
    std::map<byte *, std::pair<int, byte>> live;
    int seed = 12345;
    for (int step = 0; step < 20000; step++) {
        int r = Rand_NextInt(&seed);
        bool allocate = live.empty() || ((r >> 8) & 3) != 0 || live.size() < 50;
        if (live.size() > 400)
            allocate = false;
        if (allocate) {
            int mix = (r >> 12) & 7;
            int size = mix < 5 ? ((r >> 16) & 63) : mix < 7 ? ((r >> 16) & 1023) : ((r >> 14) & 32767);
            int tag = ((r >> 4) & 3) == 0 ? ZTAG_RENDERER : ZTAG_GENERAL;
            byte *p = (byte *)Z_TagMalloc(size, tag);
            byte fill = (byte)(step * 7 + 1);
            memset(p, fill, (size_t)size);
            live[p] = {size, fill};
        } else {
            auto it = live.begin();
            std::advance(it, (unsigned)(r >> 8) % live.size());
            for (int i = 0; i < it->second.first; i++)
                ASSERT_EQ(it->first[i], it->second.second) << "step " << step;
            Z_Free(it->first);
            live.erase(it);
        }
        if (step % 1000 == 0)
            Z_CheckHeap();
    }
    Z_CheckHeap();
    for (auto &entry : live) {
        for (int i = 0; i < entry.second.first; i++)
            ASSERT_EQ(entry.first[i], entry.second.second);
        Z_Free(entry.first);
    }
    Z_CheckHeap();
    EXPECT_EQ(Z_ZoneStats(0, nullptr), usedBefore);
    EXPECT_EQ(Z_MainZoneFreeBytes(), freeBefore);
}

TEST_F(Zone, InflateHooksServeZlib)
{
    EXPECT_EQ(Zip_InflateAlloc(nullptr, 0x10000u, 0x10000u), nullptr);
    byte *p = (byte *)Zip_InflateAlloc(nullptr, 10, 12);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 120; i++)
        ASSERT_EQ(p[i], 0);
    Zip_InflateFree(nullptr, p);

    // A real deflate stream inflated with the engine's hooks.
    std::vector<byte> plain(20000);
    for (size_t i = 0; i < plain.size(); i++)
        plain[i] = (byte)((i * 31) ^ (i >> 5));
    uLongf packedLength = compressBound((uLong)plain.size());
    std::vector<byte> packed(packedLength);
    ASSERT_EQ(compress2(packed.data(), &packedLength, plain.data(), (uLong)plain.size(), 9), Z_OK);

    int usedBefore = Z_ZoneStats(0, nullptr);
    z_stream stream = {};
    stream.zalloc = Zip_InflateAlloc;
    stream.zfree = Zip_InflateFree;
    ASSERT_EQ(inflateInit(&stream), Z_OK);
    EXPECT_GT(Z_ZoneStats(0, nullptr), usedBefore);
    std::vector<byte> out(plain.size());
    stream.next_in = packed.data();
    stream.avail_in = (uInt)packedLength;
    stream.next_out = out.data();
    stream.avail_out = (uInt)out.size();
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    inflateEnd(&stream);
    EXPECT_EQ(out, plain);
    EXPECT_EQ(Z_ZoneStats(0, nullptr), usedBefore);
}

} // namespace
