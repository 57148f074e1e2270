// The RoQ decoder on its own: colour and square tables, codebooks, the
// block lists, the VQ blit with its motion sources, DPCM sound, and the
// quad info's limits.  Code streams are placed right before an
// inaccessible page, so a read past the chunk faults the test.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "client/cl_cin.h"
#include "support/roq_builder.h"
#include "support/test_support.h"

namespace {

// Bytes copied to the end of a page followed by one that cannot be read.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::vector<uint8_t> &data)
    {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        const size_t page = si.dwPageSize;
        span = (data.size() + page - 1) / page * page + page;
        base = (byte *)VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old;
        VirtualProtect(base + span, page, PAGE_NOACCESS, &old);
        at = base + span - data.size();
        memcpy(at, data.data(), data.size());
    }
    ~GuardedBytes() { VirtualFree(base, 0, MEM_RELEASE); }
    const byte *data() const { return at; }

private:
    byte *base, *at;
    size_t span;
};

class RoqDecoder : public ::testing::Test {
protected:
    std::unique_ptr<cinematic_t> cin{new cinematic_t()};

    void SetUp() override
    {
        TestEngine_Init();
        cls.glConfig.maxTextureSize = 4096;
        cls.glConfig.hardwareType = 0;
        CIN_PrepareDecoder(cin.get());
    }
    void TearDown() override { CIN_ReleaseSlot(cin.get()); }

    int Quad(int w, int h)
    {
        byte data[8] = {(byte)w, (byte)(w >> 8), (byte)h, (byte)(h >> 8), 8, 0, 4, 0};
        if (!CIN_ReadQuadHeader(cin.get(), data))
            return 0;
        CIN_SetupQuadPointers(cin.get(), 0, 0);
        return 1;
    }

    byte *Pixel(int buffer, int x, int y)
    {
        return cin->dec.frameBuffers + buffer * cin->bufferDelta + y * cin->bytesPerLine + x * 4;
    }

    // Codebook cell k of each kind holds a colour of its own.
    void DistinctCodebook()
    {
        std::vector<uint8_t> cells;
        for (int k = 0; k < 256; k++)
            RoqFlatCell(cells, k, 128, 128);
        for (int k = 0; k < 256; k++)
            for (int q = 0; q < 4; q++)
                cells.push_back((uint8_t)k);
        CIN_DecodeCodebook(cin.get(), 0, cells.data(), (int)cells.size());
    }

    void Blit(int list, const std::vector<uint8_t> &codes)
    {
        GuardedBytes guarded(codes);
        CIN_BlitVQFrame(cin.get(), cin->dec.blockLists[list], guarded.data(), (int)codes.size());
    }
};

TEST_F(RoqDecoder, ColourTablesGiveTheDocumentedGreyAndClamp)
{
    const cinYuvTables_t *t = CIN_BuildYuvTables();
    EXPECT_EQ(t->L[128], 8224);
    EXPECT_EQ(t->A[128], 89);
    EXPECT_EQ(t->B[128], 77);
    EXPECT_EQ(t->C[128], -11);
    EXPECT_EQ(t->D[128], 8);
    // The far ends of x = 2i - 255, cut toward zero.
    EXPECT_EQ(t->A[0], (int)(32.0f + 57.204f * -255.0f));
    EXPECT_EQ(t->C[255], (int)(-11.51248f * 255.0f));

    // Each channel from its formula, clamped to 0..255.
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    const int samples[][3] = {{128, 128, 128}, {255, 255, 255}, {0, 0, 0}, {0, 255, 0}, {200, 30, 240}};
    for (const auto &c : samples) {
        byte out[4];
        CIN_YuvToRgb32(c[0], c[1], c[2], out);
        EXPECT_EQ(out[0], clamp((t->L[c[0]] + t->B[c[2]]) >> 6)) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_EQ(out[1], clamp((t->L[c[0]] + t->C[c[1]] + t->D[c[2]]) >> 6));
        EXPECT_EQ(out[2], clamp((t->L[c[0]] + t->A[c[1]]) >> 6));
        EXPECT_EQ(out[3], 255);
    }
    byte grey[4];
    CIN_YuvToRgb32(128, 128, 128, grey);
    EXPECT_EQ(grey[0], 129);
    EXPECT_EQ(grey[1], 128);
    EXPECT_EQ(grey[2], 129);
    EXPECT_EQ(CIN_YuvToRgb565(128, 128, 128), (129 >> 3) << 11 | (128 >> 2) << 5 | (129 >> 3));
}

TEST_F(RoqDecoder, SquareTableHoldsSignedSquares)
{
    const short *sq = CIN_BuildSquareTable();
    EXPECT_EQ(sq[0], 0);
    EXPECT_EQ(sq[1], 1);
    EXPECT_EQ(sq[127], 16129);
    EXPECT_EQ(sq[128], 0);
    EXPECT_EQ(sq[129], -1);
    EXPECT_EQ(sq[255], -16129);
}

TEST_F(RoqDecoder, CodebookArgumentGivesTheCellCounts)
{
    struct Row {
        int argument, twos, fours;
    } rows[] = {{0, 256, 256}, {0x0500, 5, 0}, {0x0005, 256, 5}, {0x0304, 3, 4}};
    for (const Row &r : rows) {
        memset(cin->dec.codebook2, 0xEE, sizeof(cin->dec.codebook2));
        memset(cin->dec.codebook4, 0xEE, sizeof(cin->dec.codebook4));
        std::vector<uint8_t> cells;
        for (int k = 0; k < r.twos; k++)
            RoqFlatCell(cells, 128, 128, 128);
        for (int k = 0; k < r.fours; k++)
            cells.insert(cells.end(), {0, 0, 0, 0});
        GuardedBytes guarded(cells);
        CIN_DecodeCodebook(cin.get(), r.argument, guarded.data(), (int)cells.size());
        int twos = 0, fours = 0;
        for (int k = 0; k < 256; k++) {
            twos += cin->dec.codebook2[k][0] == 129;
            fours += cin->dec.codebook4[k][0] == 129;
        }
        EXPECT_EQ(twos, r.twos) << std::hex << r.argument;
        EXPECT_EQ(fours, r.fours) << std::hex << r.argument;
    }
}

TEST_F(RoqDecoder, CodebookStopsAtTheEndOfItsChunk)
{
    memset(cin->dec.codebook2, 0xEE, sizeof(cin->dec.codebook2));
    std::vector<uint8_t> cells;
    for (int k = 0; k < 3; k++)
        RoqFlatCell(cells, 128, 128, 128);
    cells.push_back(128);     // a partial fourth cell
    GuardedBytes guarded(cells);
    CIN_DecodeCodebook(cin.get(), 0, guarded.data(), (int)cells.size());
    EXPECT_EQ(cin->dec.codebook2[2][0], 129);
    EXPECT_EQ(cin->dec.codebook2[3][0], 0xEE);
}

TEST_F(RoqDecoder, FourByFourCellsJoinTheirQuartersAndDoubleIntoEightByEight)
{
    std::vector<uint8_t> cells;
    // 2x2 cell k: pixels of luma 10k+0..3 (top-left, top-right, bottom-left, bottom-right).
    for (int k = 0; k < 4; k++) {
        for (int p = 0; p < 4; p++)
            cells.push_back((uint8_t)(40 + 40 * k + 4 * p));
        cells.push_back(128);
        cells.push_back(128);
    }
    cells.insert(cells.end(), {0, 1, 2, 3});
    CIN_DecodeCodebook(cin.get(), 0x0401, cells.data(), (int)cells.size());
    // Expected 4x4 as (cell, pixel) pairs, row by row.
    const int layout[4][4][2] = {
        {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
        {{0, 2}, {0, 3}, {1, 2}, {1, 3}},
        {{2, 0}, {2, 1}, {3, 0}, {3, 1}},
        {{2, 2}, {2, 3}, {3, 2}, {3, 3}},
    };
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            const byte *got = cin->dec.codebook4[0] + (y * 4 + x) * 4;
            const byte *want = cin->dec.codebook2[layout[y][x][0]] + layout[y][x][1] * 4;
            EXPECT_EQ(memcmp(got, want, 4), 0) << x << "," << y;
        }
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(memcmp(cin->dec.codebook8[0] + (y * 8 + x) * 4, cin->dec.codebook4[0] + ((y / 2) * 4 + x / 2) * 4,
                             4),
                      0);
}

TEST_F(RoqDecoder, BlockListsWalkEachAreaEightThenFourAndEndAfterTheLast)
{
    ASSERT_TRUE(Quad(256, 256));
    EXPECT_EQ(cin->blockCount, 5120);
    for (int i = 5120; i < 5120 + 64; i++) {
        EXPECT_EQ(cin->dec.blockLists[0][i], nullptr);
        EXPECT_EQ(cin->dec.blockLists[1][i], nullptr);
    }
    byte *base = cin->dec.frameBuffers;
    const int bpl = 256 * 4;
    byte *expect[] = {base, base, base + 16, base + 4 * bpl, base + 4 * bpl + 16, base + 32, base + 32};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(cin->dec.blockLists[0][i], expect[i]) << i;
    // The third 8x8 of the first area is the bottom-left one; the second
    // area starts 16 pixels across.
    EXPECT_EQ(cin->dec.blockLists[0][10], base + 8 * bpl);
    EXPECT_EQ(cin->dec.blockLists[0][20], base + 64);
    EXPECT_EQ(cin->dec.blockLists[1][20], base + cin->bufferDelta + 64);
}

TEST_F(RoqDecoder, QuadInfoAcceptsWholeBlocksUpToFiveHundredTwelve)
{
    struct Row {
        int w, h, ok;
    } rows[] = {{8, 8, 1}, {512, 512, 1}, {320, 240, 1}, {0, 16, 0}, {520, 16, 0}, {16, 1024, 0}, {12, 16, 0}};
    for (const Row &r : rows)
        EXPECT_EQ(Quad(r.w, r.h), r.ok) << r.w << "x" << r.h;
}

TEST_F(RoqDecoder, BlitWritesCodebookCellsAndKeepsSkippedBlocks)
{
    ASSERT_TRUE(Quad(16, 16));
    DistinctCodebook();
    memset(cin->dec.frameBuffers, 7, cin->dec.frameBufferBytes);
    VqWriter w;
    w.Code(2);      // top-left 8x8: codebook8[9]
    w.Byte(9);
    w.Code(0);      // top-right: kept
    w.Code(3);      // bottom-left: four 4x4s
    w.Code(2);
    w.Byte(20);
    w.Code(3);
    w.Byte(1);
    w.Byte(2);
    w.Byte(3);
    w.Byte(4);
    w.Code(0);
    w.Code(0);
    w.Code(0);      // bottom-right: kept
    Blit(0, w.bytes);
    byte luma9[4], luma20[4];
    CIN_YuvToRgb32(9, 128, 128, luma9);
    CIN_YuvToRgb32(20, 128, 128, luma20);
    EXPECT_EQ(memcmp(Pixel(0, 0, 0), luma9, 4), 0);
    EXPECT_EQ(memcmp(Pixel(0, 7, 7), luma9, 4), 0);
    EXPECT_EQ(Pixel(0, 8, 0)[0], 7);
    EXPECT_EQ(memcmp(Pixel(0, 0, 8), luma20, 4), 0);
    EXPECT_EQ(memcmp(Pixel(0, 3, 11), luma20, 4), 0);
    // The 2x2 quarters of the second 4x4: cells 1, 2, 3, 4.
    const int quarter[4][3] = {{4, 8, 1}, {6, 8, 2}, {4, 10, 3}, {6, 10, 4}};
    for (const auto &q : quarter) {
        byte want[4];
        CIN_YuvToRgb32(q[2], 128, 128, want);
        EXPECT_EQ(memcmp(Pixel(0, q[0], q[1]), want, 4), 0);
        EXPECT_EQ(memcmp(Pixel(0, q[0] + 1, q[1] + 1), want, 4), 0);
    }
    EXPECT_EQ(Pixel(0, 0, 12)[0], 7);
    EXPECT_EQ(Pixel(0, 15, 15)[0], 7);
    // The other buffer was not touched.
    EXPECT_EQ(Pixel(1, 0, 0)[0], 7);
}

TEST_F(RoqDecoder, MotionCopiesFromTheOtherBufferAndClampsAtTheFrame)
{
    ASSERT_TRUE(Quad(32, 32));
    // The other buffer: each pixel's red is its x, green its y.
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            byte *p = Pixel(1, x, y);
            p[0] = (byte)x;
            p[1] = (byte)y;
            p[2] = 0;
            p[3] = 255;
        }
    // Decoding into buffer 0: motion from buffer 1 (bufferDelta ahead).
    cin->motionBase = cin->bufferOffset[0];
    CIN_SetMotionVectors(cin.get(), 0, 0);
    struct Row {
        int motion;      // high nibble across, low nibble down, both biased by 8
        int meanX, meanY;
        int expectX, expectY;   // source of the block at (8, 8)
    } rows[] = {
        {0x88, 0, 0, 8, 8},     // no displacement
        {0x98, 0, 0, 7, 8},     // one right: source one to the left
        {0x79, 0, 0, 9, 7},
        {0x88, 2, -3, 6, 11},   // the chunk's mean motion adds to both
        {0xF8, 8, 0, 0, 8},     // 15 to the left of 8: clamped to 0
        {0x0F, -8, 0, 24, 1},   // 16 to the right: exactly at the frame's edge
        {0x0F, -9, 0, 24, 1},   // one further: clamped to it
        {0x8F, 0, 9, 8, 0},     // 16 up: clamped to the top
    };
    for (const Row &r : rows) {
        CIN_SetMotionVectors(cin.get(), r.meanX, r.meanY);
        memset(cin->dec.frameBuffers, 0, cin->bufferDelta);
        // The 16x16 area at (0,0) holds the 8x8 blocks (0,0), (8,0), (0,8)
        // and (8,8) in list order; code 1 on the fourth.
        VqWriter v;
        v.Code(0);
        v.Code(0);
        v.Code(0);
        v.Code(1);
        v.Byte(r.motion);
        Blit(0, v.bytes);
        EXPECT_EQ(Pixel(0, 8, 8)[0], r.expectX) << std::hex << r.motion << std::dec << " mean " << r.meanX << ","
                                                << r.meanY;
        EXPECT_EQ(Pixel(0, 8, 8)[1], r.expectY) << std::hex << r.motion;
        EXPECT_EQ(Pixel(0, 15, 15)[0], r.expectX + 7);
    }
}

TEST_F(RoqDecoder, ACodeStreamThatRunsOutLeavesTheRestOfTheFrame)
{
    ASSERT_TRUE(Quad(16, 16));
    DistinctCodebook();
    memset(cin->dec.frameBuffers, 7, cin->dec.frameBufferBytes);
    VqWriter full;
    full.Code(2);
    full.Byte(9);
    full.Code(2);
    std::vector<uint8_t> cut = full.bytes;     // the second block's byte is missing
    Blit(0, cut);
    byte luma9[4];
    CIN_YuvToRgb32(9, 128, 128, luma9);
    EXPECT_EQ(memcmp(Pixel(0, 0, 0), luma9, 4), 0);
    EXPECT_EQ(Pixel(0, 8, 0)[0], 7);
    // Half a code word, and nothing at all.
    Blit(0, {0x00});
    Blit(0, {});
    EXPECT_EQ(Pixel(0, 8, 0)[0], 7);
}

TEST_F(RoqDecoder, DpcmSoundRisesBySquaresAndWraps)
{
    std::vector<uint8_t> ones(735, 1);
    std::vector<short> out(735 * 2);
    ASSERT_EQ(CIN_DecodeMonoToStereo(ones.data(), out.data(), 735, 0, 0), 735);
    for (int i = 0; i < 735; i++) {
        ASSERT_EQ(out[2 * i], i + 1);
        ASSERT_EQ(out[2 * i + 1], i + 1);
    }
    // Stereo: the argument's high byte starts the left, its low byte the right.
    const uint8_t pairs[] = {2, 129, 3, 130};
    short st[4];
    ASSERT_EQ(CIN_DecodeStereoToStereo(pairs, st, 4, 0, 0x0102), 2);
    EXPECT_EQ(st[0], 0x100 + 4);
    EXPECT_EQ(st[1], 0x200 - 1);
    EXPECT_EQ(st[2], 0x100 + 4 + 9);
    EXPECT_EQ(st[3], 0x200 - 1 - 4);
    // 16-bit wrap: 32767 + 1 is -32768.
    const uint8_t one = 1;
    short wrap[2];
    CIN_DecodeMonoToStereo(&one, wrap, 1, 0, 32767);
    EXPECT_EQ(wrap[0], -32768);
    // The signed flag starts 0x8000 lower.
    CIN_DecodeMonoToStereo(&one, wrap, 1, 1, 0);
    EXPECT_EQ(wrap[0], -32767);
    // The mono outputs.
    short mono[2];
    ASSERT_EQ(CIN_DecodeMonoToMono(pairs, mono, 2, 0, 10), 2);
    EXPECT_EQ(mono[0], 14);
    EXPECT_EQ(mono[1], 14 - 1);
    ASSERT_EQ(CIN_DecodeStereoToMono(pairs, mono, 4, 0, 0x0102), 2);
    EXPECT_EQ(mono[0], (0x104 + 0x1FF) / 2);
}

}  // namespace
