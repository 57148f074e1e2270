// Pixel work of the image upload done on the CPU: the upload size, the 16.16
// resampler, the mip-level reductions (simple, 1-2-2-1 filtered, normal
// maps), the mip tint and the colour-table mapping.  Pure functions on
// caller buffers: no GL, no engine state, so the tests and the benchmark
// call them directly.
//
// Normal maps store each component c of a unit vector as trunc(c x 127 + 128)
// and decode it as value / 127 - 1; every routine here that touches normals
// goes through the same two conversions.
#include "renderer/tr_image.h"
#include "common/j_math.h"

#include <math.h>
#include <string.h>

static inline float DecodeNormalComponent(int value);
static void AccumulateNormal(const byte *texel, float sum[3]);
static void StoreNormalSum(float sum[3], byte *texel);

// Entry 0 is no tint (level 0 is never tinted); 1..15 cycle red, green, blue
// at half strength.
const byte mipColorTable[IMAGE_MIP_COLORS][4] = {
    {0, 0, 0, 0},
    {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
    {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
    {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
    {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
    {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
};

static inline float DecodeNormalComponent(int value)
{
    return (float)value / 127.0f - 1.0f;
}

static void AccumulateNormal(const byte *texel, float sum[3])
{
    sum[0] += DecodeNormalComponent(texel[0]);
    sum[1] += DecodeNormalComponent(texel[1]);
    sum[2] += DecodeNormalComponent(texel[2]);
}

// Normalises the sum (a zero sum points straight out, 0 0 1) and packs it;
// the caller sets alpha.
static void StoreNormalSum(float sum[3], byte *texel)
{
    if (Vec3_Normalize(sum) == 0.0f)
        Vec3_Set(sum, 0.0f, 0.0f, 1.0f);
    byte alpha = texel[3];
    R_PackNormal(sum, texel);
    texel[3] = alpha;
}

void R_PackNormal(const float n[3], byte *texel)
{
    for (int i = 0; i < 3; i++) {
        int v = (int)(n[i] * 127.0f + 128.0f);
        // A component a rounding step beyond 1 must not wrap to 0.
        texel[i] = (byte)(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    texel[3] = 255;
}

// ---------------------------------------------------------------------------

void R_UploadSize(int width, int height, int roundDown, int picmip, int limit,
                  int *uploadWidth, int *uploadHeight)
{
    int w = Math_NextPowerOfTwo(width);
    int h = Math_NextPowerOfTwo(height);
    if (roundDown && w > width)
        w >>= 1;
    if (roundDown && h > height)
        h >>= 1;
    if (picmip > 0) {
        w >>= picmip > 30 ? 30 : picmip;
        h >>= picmip > 30 ? 30 : picmip;
    }
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    // Halved together so the aspect survives; a side already at 1 stays 1
    // (a zero side would be no texture at all).
    if (limit >= 1) {
        while (w > limit || h > limit) {
            if (w > 1)
                w >>= 1;
            if (h > 1)
                h >>= 1;
        }
    }
    *uploadWidth = w;
    *uploadHeight = h;
}

// ---------------------------------------------------------------------------

void R_ResampleTexture(const byte *in, int inWidth, int inHeight, byte *out,
                       int outWidth, int outHeight, int normalMap)
{
    unsigned columnsA[IMAGE_RESAMPLE_COLUMNS];
    unsigned columnsB[IMAGE_RESAMPLE_COLUMNS];
    // 16.16 column step; 64-bit so that no width overflows it.
    const long long step = (long long)inWidth * 65536 / outWidth;
    const size_t inPitch = (size_t)inWidth * 4;

    // The column tables bound a block of output columns, not the width: wide
    // outputs run block by block with the tables refilled.
    for (int first = 0; first < outWidth; first += IMAGE_RESAMPLE_COLUMNS) {
        int count = outWidth - first;
        if (count > IMAGE_RESAMPLE_COLUMNS)
            count = IMAGE_RESAMPLE_COLUMNS;
        long long fracA = (step >> 2) + step * first;
        long long fracB = 3 * (step >> 2) + step * first;
        for (int i = 0; i < count; i++) {
            columnsA[i] = (unsigned)(fracA >> 16) * 4;
            columnsB[i] = (unsigned)(fracB >> 16) * 4;
            fracA += step;
            fracB += step;
        }

        for (int row = 0; row < outHeight; row++) {
            // trunc((row + 0.25) h / H) and trunc((row + 0.75) h / H), exactly.
            int row1 = (int)(((long long)4 * row + 1) * inHeight / ((long long)4 * outHeight));
            int row2 = (int)(((long long)4 * row + 3) * inHeight / ((long long)4 * outHeight));
            const byte *in1 = in + inPitch * row1;
            const byte *in2 = in + inPitch * row2;
            byte *dest = out + ((size_t)row * outWidth + first) * 4;

            if (!normalMap) {
                for (int i = 0; i < count; i++, dest += 4) {
                    const byte *p1 = in1 + columnsA[i];
                    const byte *p2 = in1 + columnsB[i];
                    const byte *p3 = in2 + columnsA[i];
                    const byte *p4 = in2 + columnsB[i];
                    dest[0] = (byte)((p1[0] + p2[0] + p3[0] + p4[0]) >> 2);
                    dest[1] = (byte)((p1[1] + p2[1] + p3[1] + p4[1]) >> 2);
                    dest[2] = (byte)((p1[2] + p2[2] + p3[2] + p4[2]) >> 2);
                    dest[3] = (byte)((p1[3] + p2[3] + p3[3] + p4[3]) >> 2);
                }
            } else {
                for (int i = 0; i < count; i++, dest += 4) {
                    float sum[3] = {0.0f, 0.0f, 0.0f};
                    AccumulateNormal(in1 + columnsA[i], sum);
                    AccumulateNormal(in1 + columnsB[i], sum);
                    AccumulateNormal(in2 + columnsA[i], sum);
                    AccumulateNormal(in2 + columnsB[i], sum);
                    StoreNormalSum(sum, dest);
                    dest[3] = 255;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------

// The walk shared by the in-place reductions: `pair` makes an output texel
// from two neighbours (when one side is already 1), `block` from a 2 x 2
// block (its top-left texel and the row pitch).  Output texel k lies at or
// before every texel it reads, so the walk runs in place front to back.
template <typename Pair, typename Block>
static inline void ReduceInPlace(byte *data, int width, int height, Pair pair, Block block)
{
    if (width == 1 && height == 1)
        return;
    byte *out = data;
    if (width == 1 || height == 1) {
        const int count = (width * height) >> 1;
        const byte *in = data;
        for (int i = 0; i < count; i++, out += 4, in += 8)
            pair(in, out);
        return;
    }
    const int pitch = width * 4;
    const int outWidth = width >> 1, outHeight = height >> 1;
    for (int row = 0; row < outHeight; row++) {
        const byte *in = data + (size_t)row * 2 * pitch;
        for (int col = 0; col < outWidth; col++, out += 4, in += 8)
            block(in, pitch, out);
    }
}

void R_MipMapSimple(byte *data, int width, int height)
{
    ReduceInPlace(
        data, width, height,
        [](const byte *in, byte *out) {
            out[0] = (byte)((in[0] + in[4]) >> 1);
            out[1] = (byte)((in[1] + in[5]) >> 1);
            out[2] = (byte)((in[2] + in[6]) >> 1);
            out[3] = (byte)((in[3] + in[7]) >> 1);
        },
        [](const byte *in, int pitch, byte *out) {
            out[0] = (byte)((in[0] + in[4] + in[pitch + 0] + in[pitch + 4]) >> 2);
            out[1] = (byte)((in[1] + in[5] + in[pitch + 1] + in[pitch + 5]) >> 2);
            out[2] = (byte)((in[2] + in[6] + in[pitch + 2] + in[pitch + 6]) >> 2);
            out[3] = (byte)((in[3] + in[7] + in[pitch + 3] + in[pitch + 7]) >> 2);
        });
}

void R_MipMapFiltered(const byte *in, int width, int height, byte *out)
{
    if (width == 1 || height == 1) {
        int texels = width * height;
        memcpy(out, in, (size_t)texels * 4);
        R_MipMapSimple(out, width, height);
        return;
    }
    const int rowMask = height - 1, colMask = width - 1;    // sizes are powers of two
    const int outWidth = width >> 1, outHeight = height >> 1;
    for (int i = 0; i < outHeight; i++) {
        const byte *rows[4];
        for (int k = 0; k < 4; k++)
            rows[k] = in + (size_t)((2 * i - 1 + k) & rowMask) * width * 4;
        for (int j = 0; j < outWidth; j++, out += 4) {
            const int c0 = ((2 * j - 1) & colMask) * 4, c1 = (2 * j) * 4;
            const int c2 = (2 * j + 1) * 4, c3 = ((2 * j + 2) & colMask) * 4;
            for (int channel = 0; channel < 4; channel++) {
                // Weights 1 2 2 1 along each row, then 1 2 2 1 down the rows:
                // the 4 x 4 table 1 2 2 1 / 2 4 4 2 / 2 4 4 2 / 1 2 2 1, sum 36.
                int r[4];
                for (int k = 0; k < 4; k++) {
                    const byte *row = rows[k] + channel;
                    r[k] = row[c0] + row[c3] + 2 * (row[c1] + row[c2]);
                }
                out[channel] = (byte)((r[0] + r[3] + 2 * (r[1] + r[2])) / 36);
            }
        }
    }
}

void R_MipMapNormal(byte *data, int width, int height)
{
    ReduceInPlace(
        data, width, height,
        [](const byte *in, byte *out) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            AccumulateNormal(in, sum);
            AccumulateNormal(in + 4, sum);
            const int alpha = (in[3] + in[7]) >> 1;
            StoreNormalSum(sum, out);
            out[3] = (byte)alpha;
        },
        [](const byte *in, int pitch, byte *out) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            AccumulateNormal(in, sum);
            AccumulateNormal(in + 4, sum);
            AccumulateNormal(in + pitch, sum);
            AccumulateNormal(in + pitch + 4, sum);
            const int alpha = (in[3] + in[7] + in[pitch + 3] + in[pitch + 7]) >> 2;
            StoreNormalSum(sum, out);
            out[3] = (byte)alpha;
        });
}

// ---------------------------------------------------------------------------

void R_TintMipLevel(byte *data, int texelCount, int level)
{
    const byte *color = mipColorTable[level & (IMAGE_MIP_COLORS - 1)];
    const int a = color[3];
    // Divided by 512, not 256: the tinted level is also darkened by half,
    // which makes the level boundaries easy to see.
    for (int i = 0; i < texelCount; i++, data += 4) {
        data[0] = (byte)((data[0] * (255 - a) + color[0] * a) >> 9);
        data[1] = (byte)((data[1] * (255 - a) + color[1] * a) >> 9);
        data[2] = (byte)((data[2] * (255 - a) + color[2] * a) >> 9);
    }
}

void R_MapColors(byte *data, int texelCount, const byte table[256])
{
    for (int i = 0; i < texelCount; i++, data += 4) {
        data[0] = table[data[0]];
        data[1] = table[data[1]];
        data[2] = table[data[2]];
    }
}

int R_PictureHasAlpha(const byte *data, int texelCount)
{
    for (int i = 0; i < texelCount; i++)
        if (data[i * 4 + 3] != 255)
            return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Image-program steps

static inline float TexelHeight(const byte *p)
{
    return (float)(p[0] + p[1] + p[2]) / 255.0f;
}

void R_HeightMapToNormalMap(byte *data, int width, int height, float scale)
{
    // Heights come from the picture as it was.  Rows are converted top to
    // bottom and each row left to right, so what a texel needs is still
    // unconverted except two things kept aside: the first row (read by the
    // last row as its wrapped lower neighbour) and each row's first texel
    // (read by the row's last texel as its wrapped right neighbour).
    static float firstRow[IMAGE_MAX_SIDE];
    if (width < 1 || height < 1 || width > IMAGE_MAX_SIDE)
        return;
    const size_t pitch = (size_t)width * 4;
    for (int x = 0; x < width; x++)
        firstRow[x] = TexelHeight(data + x * 4);
    for (int y = 0; y < height; y++) {
        byte *row = data + y * pitch;
        const byte *below = y + 1 < height ? row + pitch : nullptr;
        const float rowStart = TexelHeight(row);
        // The current texel is read before it is overwritten.
        for (int x = 0; x < width; x++) {
            float h = TexelHeight(row + x * 4);
            float right = x + 1 < width ? TexelHeight(row + (x + 1) * 4) : rowStart;
            float low = below ? TexelHeight(below + x * 4) : firstRow[x];
            float a = scale * (h - right);
            float b = scale * (h - low);
            float n[3] = {a, -b, 1.0f};
            Vec3_Scale(n, 1.0f / sqrtf(1.0f + a * a + b * b), n);
            R_PackNormal(n, row + x * 4);
        }
    }
}

void R_AddNormalMaps(byte *data, const byte *other, int width, int height)
{
    const size_t texels = (size_t)width * height;
    for (size_t i = 0; i < texels; i++) {
        float sum[3] = {0.0f, 0.0f, 0.0f};
        AccumulateNormal(data + i * 4, sum);
        AccumulateNormal(other + i * 4, sum);
        StoreNormalSum(sum, data + i * 4);
        data[i * 4 + 3] = 255;
    }
}
