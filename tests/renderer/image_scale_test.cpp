// CPU side of the image upload: upload sizes, the 16.16 resampler, the mip
// reductions, the mip tint and the image-program steps on normals.
#include "renderer_test_util.h"
#include "support/image_reference.h"

#include <cmath>

namespace {

std::vector<byte> ReferenceResample(const std::vector<byte> &in, int w, int h, int W, int H)
{
    std::vector<byte> out((size_t)W * H * 4);
    ::ReferenceResample(in.data(), w, h, out.data(), W, H);
    return out;
}

void ExpectTexel(const byte *t, int r, int g, int b, int a, const char *what)
{
    EXPECT_EQ(t[0], r) << what;
    EXPECT_EQ(t[1], g) << what;
    EXPECT_EQ(t[2], b) << what;
    EXPECT_EQ(t[3], a) << what;
}

TEST(ImageUploadSize, RoundingPicmipAndLimit)
{
    struct Case {
        int w, h, roundDown, picmip, limit, expectW, expectH;
    } cases[] = {
        {300, 200, 1, 0, 2048, 256, 128},
        {300, 200, 0, 0, 2048, 512, 256},
        {256, 256, 1, 2, 2048, 64, 64},
        {256, 256, 1, 0, 2048, 256, 256},
        {1, 1, 1, 0, 2048, 1, 1},
        {0, 0, 1, 0, 2048, 1, 1},
        {16, 16, 1, 16, 2048, 1, 1},          // picmip never below 1
        {4096, 1024, 1, 0, 1024, 1024, 256},  // halved together
        {4096, 1, 1, 0, 2048, 2048, 1},       // the short side stays 1
        {5000, 3, 0, 0, 16384, 8192, 4},
        {640, 480, 1, 1, 2048, 256, 128},
    };
    for (const Case &c : cases) {
        int w, h;
        R_UploadSize(c.w, c.h, c.roundDown, c.picmip, c.limit, &w, &h);
        EXPECT_EQ(w, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.expectH) << c.w << "x" << c.h;
    }
}

TEST(ImageResample, FourByOneHalvesIntoPairAverages)
{
    const byte in[16] = {10, 20, 30, 40, 13, 23, 33, 43, 100, 0, 255, 255, 101, 1, 254, 250};
    byte out[8];
    R_ResampleTexture(in, 4, 1, out, 2, 1, 0);
    // Columns 0 and 1 give the first texel, 2 and 3 the second; each sum of
    // four (both rows are row 0) divided by 4 and truncated.
    ExpectTexel(out, 11, 21, 31, 41, "first");
    ExpectTexel(out + 4, 100, 0, 254, 252, "second");
}

TEST(ImageResample, MatchesTheSamplingRuleForOddSizes)
{
    struct Size {
        int w, h, W, H;
    } sizes[] = {{300, 200, 256, 128}, {300, 200, 512, 256}, {7, 5, 8, 8}, {1, 1, 4, 2}, {640, 480, 1024, 512},
                 {33, 1, 16, 1}};
    int seed = 5;
    for (const Size &s : sizes) {
        std::vector<byte> in = RendererTest_Picture(s.w, s.h, seed++);
        std::vector<byte> out((size_t)s.W * s.H * 4);
        R_ResampleTexture(in.data(), s.w, s.h, out.data(), s.W, s.H, 0);
        EXPECT_EQ(out, ReferenceResample(in, s.w, s.h, s.W, s.H)) << s.w << "x" << s.h << " to " << s.W << "x" << s.H;
    }
}

TEST(ImageResample, OutputsWiderThanTheColumnTablesStayExact)
{
    // 4096 and 8192 columns: the tables hold 2048, so the resampler must
    // refill them block by block rather than run past them.
    for (int W : {4096, 8192}) {
        std::vector<byte> in = RendererTest_Picture(3000, 3, W);
        std::vector<byte> out((size_t)W * 2 * 4 + 16, 0xcd);
        R_ResampleTexture(in.data(), 3000, 3, out.data(), W, 2, 0);
        std::vector<byte> expect = ReferenceResample(in, 3000, 3, W, 2);
        EXPECT_TRUE(std::equal(expect.begin(), expect.end(), out.begin())) << W;
        for (size_t i = expect.size(); i < out.size(); i++)
            ASSERT_EQ(out[i], 0xcd) << "written past the output at " << i;
    }
}

TEST(ImageResample, NormalMapsRenormaliseTheFourVectors)
{
    // Values decode as v / 127 - 1, so 254 and 127 are exactly 1 and 0: a
    // uniform +X stays +X (packed as trunc(1 x 127 + 128) = 255 and 128).
    std::vector<byte> plusX = RendererTest_Solid(4, 4, 254, 127, 127, 7);
    std::vector<byte> out(2 * 2 * 4);
    R_ResampleTexture(plusX.data(), 4, 4, out.data(), 2, 2, 1);
    for (int i = 0; i < 4; i++)
        ExpectTexel(&out[i * 4], 255, 128, 128, 255, "uniform +X");

    std::vector<byte> one(4);
    // Value 127 decodes to exactly 0: four zero vectors sum to zero.
    std::vector<byte> zero = RendererTest_Solid(2, 2, 127, 127, 127, 255);
    R_ResampleTexture(zero.data(), 2, 2, one.data(), 1, 1, 1);
    ExpectTexel(one.data(), 128, 128, 255, 255, "zero sum");
}

TEST(ImageMipMap, SimpleAveragesBlocksAndPairs)
{
    byte square[16] = {0, 0, 0, 0, 4, 8, 12, 255, 1, 1, 1, 1, 2, 3, 4, 5};
    R_MipMapSimple(square, 2, 2);
    ExpectTexel(square, 7 / 4, 12 / 4, 17 / 4, 261 / 4, "2x2");

    // 256 x 1 reduces in pairs down to 1 x 1.
    std::vector<byte> line = RendererTest_Picture(256, 1, 3);
    std::vector<byte> expect = line;
    for (int w = 256; w > 1; w /= 2) {
        std::vector<byte> next((size_t)w / 2 * 4);
        for (int i = 0; i < w / 2; i++)
            for (int k = 0; k < 4; k++)
                next[i * 4 + k] = (byte)((expect[i * 8 + k] + expect[i * 8 + 4 + k]) / 2);
        R_MipMapSimple(line.data(), w, 1);
        expect = next;
        ASSERT_TRUE(std::equal(expect.begin(), expect.end(), line.begin())) << "level of width " << w / 2;
    }

    // 1 x 4 (a column) reduces in pairs as well.
    byte column[16] = {10, 10, 10, 10, 20, 20, 20, 20, 0, 0, 0, 0, 255, 255, 255, 255};
    R_MipMapSimple(column, 1, 4);
    ExpectTexel(column, 15, 15, 15, 15, "column 0");
    ExpectTexel(column + 4, 127, 127, 127, 127, "column 1");
}

TEST(ImageMipMap, FilteredWeighsTheWrappedNeighbourhood)
{
    // A uniform picture stays itself (the weights sum to 36).
    std::vector<byte> uniform = RendererTest_Solid(8, 8, 90, 180, 45, 200);
    std::vector<byte> out(4 * 4 * 4);
    R_MipMapFiltered(uniform.data(), 8, 8, out.data());
    for (int i = 0; i < 16; i++)
        ExpectTexel(&out[i * 4], 90, 180, 45, 200, "uniform");

    // One white texel at (0, 0) in black: it lies in the neighbourhoods of
    // outputs (0, 0) with weight 4 (inner), and, through the wrap, of the
    // last output row and column with weight 2 (row 2i+2 = 8 wraps to 0),
    // and of the far corner with weight 1.
    std::vector<byte> dot = RendererTest_Solid(8, 8, 0, 0, 0, 0);
    dot[0] = dot[1] = dot[2] = dot[3] = 252;
    R_MipMapFiltered(dot.data(), 8, 8, out.data());
    auto at = [&](int row, int col) { return out[(row * 4 + col) * 4]; };
    EXPECT_EQ(at(0, 0), 252 * 4 / 36);
    EXPECT_EQ(at(0, 3), 252 * 2 / 36);
    EXPECT_EQ(at(3, 0), 252 * 2 / 36);
    EXPECT_EQ(at(3, 3), 252 * 1 / 36);
    EXPECT_EQ(at(1, 1), 0);
    EXPECT_EQ(at(0, 1), 0);

    // With one side 1 it reduces like the simple form.
    byte line[16] = {0, 0, 0, 0, 100, 100, 100, 100, 7, 8, 9, 10, 9, 10, 11, 12};
    byte lineOut[8];
    R_MipMapFiltered(line, 4, 1, lineOut);
    ExpectTexel(lineOut, 50, 50, 50, 50, "pair 0");
    ExpectTexel(lineOut + 4, 8, 9, 10, 11, "pair 1");
}

TEST(ImageMipMap, NormalReductionRenormalisesAndAveragesAlpha)
{
    // +X and +Y side by side in a 2 x 1 line: their sum is the diagonal.
    byte pair[8] = {255, 128, 128, 100, 128, 255, 128, 201};
    R_MipMapNormal(pair, 2, 1);
    float x = 255 / 127.0f - 1 + 128 / 127.0f - 1;
    float z = 2 * (128 / 127.0f - 1);
    float len = sqrtf(2 * x * x + z * z);
    int c = (int)(x / len * 127 + 128);
    int cz = (int)(z / len * 127 + 128);
    ExpectTexel(pair, c, c, cz, 150, "pair");

    // 2 x 2 of straight-out normals stays straight out.
    std::vector<byte> flat = RendererTest_Solid(2, 2, 127, 127, 254, 255);
    R_MipMapNormal(flat.data(), 2, 2);
    EXPECT_EQ(flat[0], 128);
    EXPECT_EQ(flat[2], 255);
}

TEST(ImageMipMap, TintBlendsTheLevelColourAtHalfStrength)
{
    byte texel[4] = {200, 100, 0, 77};
    R_TintMipLevel(texel, 1, 1);    // red, a = 128
    EXPECT_EQ(texel[0], (200 * 127 + 255 * 128) >> 9);
    EXPECT_EQ(texel[1], (100 * 127) >> 9);
    EXPECT_EQ(texel[2], 0);
    EXPECT_EQ(texel[3], 77);
    byte other[4] = {200, 100, 0, 77};
    R_TintMipLevel(other, 1, 5);    // 5 cycles to green
    EXPECT_EQ(other[1], (100 * 127 + 255 * 128) >> 9);
    EXPECT_EQ(mipColorTable[0][3], 0);
    EXPECT_EQ(mipColorTable[3][2], 255);
    EXPECT_EQ(mipColorTable[15][2], 255);
}

TEST(ImagePrograms, HeightMapFromTheOriginalHeights)
{
    // A flat height map is straight out everywhere.
    std::vector<byte> flat = RendererTest_Solid(4, 4, 50, 60, 70, 9);
    R_HeightMapToNormalMap(flat.data(), 4, 4, 4.0f);
    for (int i = 0; i < 16; i++)
        ExpectTexel(&flat[i * 4], 128, 128, 255, 255, "flat");

    // One column of height 3 (white: (255 + 255 + 255) / 255) in a 3 x 2 picture of 0: each texel's
    // slope uses its right and lower neighbours as they were, wrapping.
    std::vector<byte> ridge = RendererTest_Solid(3, 2, 0, 0, 0, 255);
    for (int row = 0; row < 2; row++)
        memset(&ridge[(row * 3 + 1) * 4], 255, 3);
    R_HeightMapToNormalMap(ridge.data(), 3, 2, 2.0f);
    auto expectNormal = [&](int col, float a) {
        float n[3] = {a, 0.0f, 1.0f};
        float inv = 1.0f / sqrtf(1 + a * a);
        for (int row = 0; row < 2; row++) {
            const byte *t = &ridge[(row * 3 + col) * 4];
            EXPECT_EQ(t[0], (int)(n[0] * inv * 127 + 128)) << col;
            EXPECT_EQ(t[1], 128) << col;
            EXPECT_EQ(t[2], (int)(inv * 127 + 128)) << col;
        }
    };
    expectNormal(0, 2.0f * (0 - 3));    // right neighbour is the ridge
    expectNormal(1, 2.0f * (3 - 0));
    expectNormal(2, 0.0f);              // wraps to column 0, also 0
}

TEST(ImagePrograms, AddingNormalMaps)
{
    std::vector<byte> a = RendererTest_Solid(2, 1, 255, 128, 128, 3);
    std::vector<byte> b = RendererTest_Solid(2, 1, 128, 128, 255, 4);
    R_AddNormalMaps(a.data(), b.data(), 2, 1);
    float x = 255 / 127.0f - 1, z = 255 / 127.0f - 1, o = 128 / 127.0f - 1;
    float sx = x + o, sy = 2 * o, sz = o + z;
    float len = sqrtf(sx * sx + sy * sy + sz * sz);
    ExpectTexel(a.data(), (int)(sx / len * 127 + 128), (int)(sy / len * 127 + 128), (int)(sz / len * 127 + 128),
                255, "sum");
    // A zero sum points straight out.
    std::vector<byte> z1 = RendererTest_Solid(1, 1, 127, 127, 127, 0);
    std::vector<byte> z2 = RendererTest_Solid(1, 1, 127, 127, 127, 0);
    R_AddNormalMaps(z1.data(), z2.data(), 1, 1);
    ExpectTexel(z1.data(), 128, 128, 255, 255, "zero");
}

}  // namespace
