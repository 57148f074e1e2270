// The CPU side of an image upload against plain references, in one run.
//
// 1. A 1024 x 1024 RGBA picture from a TGA file to its full mip chain:
//    decode, copy into the upload block, gamma, then every level reduced
//    (simple and 1-2-2-1 filtered), against a plain memcpy of the same
//    4 MiB.  A second pipeline starts from a 1000 x 1000 file, so the
//    picture is resampled up to 1024 x 1024 instead of copied.
// 2. The resampler (1000 x 1000 to 1024 x 1024, and 1024 x 1024 to 512 x 512)
//    against a straightforward loop that computes each texel's source
//    columns and rows from the sampling rule.
// 3. The mip reductions against straightforward per-texel, per-channel
//    loops over the same neighbourhoods.
// Ratios are the engine's time over the reference's (below 1: faster); the
// best of several rounds counts, to keep the host's noise out.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <cmath>
#include <functional>
#include <vector>

#include "renderer/tr_local.h"
#include "support/image_reference.h"
#include "support/test_support.h"

namespace {

const int kRounds = 7;
volatile int sink;

double Now()
{
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return (double)t.QuadPart / (double)f.QuadPart;
}

double Best(const std::function<void()> &work)
{
    double best = 1e30;
    for (int i = 0; i < kRounds; i++) {
        double start = Now();
        work();
        double t = Now() - start;
        best = t < best ? t : best;
    }
    return best;
}

void *BenchMalloc(int size)
{
    return Z_TagMalloc(size, 3);
}

std::vector<byte> Noise(int w, int h)
{
    std::vector<byte> p((size_t)w * h * 4);
    int seed = 42;
    for (byte &b : p)
        b = (byte)(Rand_NextInt(&seed) >> 16);
    return p;
}

std::vector<byte> MakeTga(const std::vector<byte> &rgba, int w, int h)
{
    std::vector<byte> file(18, 0);
    file[2] = 2;
    file[12] = (byte)w;
    file[13] = (byte)(w >> 8);
    file[14] = (byte)h;
    file[15] = (byte)(h >> 8);
    file[16] = 32;
    file[17] = 0x20;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        file.push_back(rgba[i + 2]);
        file.push_back(rgba[i + 1]);
        file.push_back(rgba[i]);
        file.push_back(rgba[i + 3]);
    }
    return file;
}

// --- references (the resampler's is shared with its tests) -----------------

void ReferenceMipSimple(const byte *in, int w, int h, byte *out)
{
    for (int y = 0; y < h / 2; y++)
        for (int x = 0; x < w / 2; x++)
            for (int k = 0; k < 4; k++) {
                int sum = 0;
                for (int dy = 0; dy < 2; dy++)
                    for (int dx = 0; dx < 2; dx++)
                        sum += in[((size_t)(2 * y + dy) * w + 2 * x + dx) * 4 + k];
                out[((size_t)y * (w / 2) + x) * 4 + k] = (byte)(sum / 4);
            }
}

void ReferenceMipFiltered(const byte *in, int w, int h, byte *out)
{
    static const int weights[4] = {1, 2, 2, 1};
    for (int y = 0; y < h / 2; y++)
        for (int x = 0; x < w / 2; x++)
            for (int k = 0; k < 4; k++) {
                int sum = 0;
                for (int dy = 0; dy < 4; dy++)
                    for (int dx = 0; dx < 4; dx++) {
                        int row = (2 * y - 1 + dy + h) % h;
                        int col = (2 * x - 1 + dx + w) % w;
                        sum += in[((size_t)row * w + col) * 4 + k] * weights[dy] * weights[dx];
                    }
                out[((size_t)y * (w / 2) + x) * 4 + k] = (byte)(sum / 36);
            }
}

// --- the upload's CPU work ----------------------------------------------------

// What an upload does on the CPU for a picture file: decode, size (copy or
// resample), colour table, every mip level.
void UploadPipeline(const std::vector<byte> &file, byte *block, byte *scratch, int filtered, const byte *gamma)
{
    byte *pixels;
    int w, h;
    char message[128];
    if (!R_DecodeTGA(file.data(), (int)file.size(), "bench.tga", &pixels, &w, &h, message, sizeof(message)))
        return;
    const int size = 1024;
    if (w == size && h == size)
        memcpy(block, pixels, (size_t)size * size * 4);
    else
        R_ResampleTexture(pixels, w, h, block, size, size, 0);
    Z_Free(pixels);
    R_MapColors(block, size * size, gamma);
    for (int s = size; s > 1; s >>= 1) {
        if (filtered) {
            R_MipMapFiltered(block, s, s, scratch);
            memcpy(block, scratch, (size_t)(s / 2) * (s / 2) * 4);
        } else {
            R_MipMapSimple(block, s, s);
        }
    }
    sink = block[0];
}

} // namespace

int main()
{
    TestEngine_InitHunk(128);
    RendererImportTable t{};
    t.Malloc = BenchMalloc;
    t.Free = Z_Free;
    ri = t;

    const int size = 1024;
    std::vector<byte> picture = Noise(size, size);
    std::vector<byte> small = Noise(1000, 1000);
    std::vector<byte> file = MakeTga(picture, size, size);
    std::vector<byte> smallFile = MakeTga(small, 1000, 1000);
    std::vector<byte> block((size_t)size * size * 4), scratch((size_t)size * size), copy((size_t)size * size * 4);
    byte gamma[256];
    R_ComputeGammaTable(1.3f, 0, gamma);

    printf("image upload CPU work, best of %d rounds; ratio = engine / reference\n", kRounds);

    double memcpyTime = Best([&] {
        memcpy(copy.data(), picture.data(), copy.size());
        sink = copy[12345];
    });
    printf("%-58s %9.3f ms\n", "memcpy of 1024x1024 RGBA (4 MiB)", memcpyTime * 1e3);
    struct Pipeline {
        const char *name;
        const std::vector<byte> *file;
        int filtered;
    } pipelines[] = {
        {"TGA 1024x1024: decode, gamma, simple mips", &file, 0},
        {"TGA 1024x1024: decode, gamma, filtered mips", &file, 1},
        {"TGA 1000x1000: decode, resample, gamma, simple mips", &smallFile, 0},
    };
    for (const Pipeline &p : pipelines) {
        double time = Best([&] { UploadPipeline(*p.file, block.data(), scratch.data(), p.filtered, gamma); });
        printf("%-58s %9.3f ms  x memcpy %7.2f\n", p.name, time * 1e3, time / memcpyTime);
    }

    // The stages one by one, each against the same memcpy.
    struct Stage {
        const char *name;
        std::function<void()> work;
    } stages[] = {
        {"  stage: TGA decode 1024x1024",
         [&] {
             byte *pixels;
             int w, h;
             char message[128];
             R_DecodeTGA(file.data(), (int)file.size(), "bench.tga", &pixels, &w, &h, message, sizeof(message));
             Z_Free(pixels);
         }},
        {"  stage: gamma table over 1024x1024", [&] { R_MapColors(block.data(), size * size, gamma); }},
        {"  stage: simple mip chain from 1024x1024",
         [&] {
             for (int s = size; s > 1; s >>= 1)
                 R_MipMapSimple(block.data(), s, s);
         }},
        {"  stage: filtered mip chain from 1024x1024",
         [&] {
             for (int s = size; s > 1; s >>= 1) {
                 R_MipMapFiltered(block.data(), s, s, scratch.data());
                 memcpy(block.data(), scratch.data(), (size_t)(s / 2) * (s / 2) * 4);
             }
         }},
    };
    for (const Stage &stage : stages) {
        double time = Best(stage.work);
        printf("%-58s %9.3f ms  x memcpy %7.2f\n", stage.name, time * 1e3, time / memcpyTime);
    }

    printf("\n%-58s %9s %9s %7s\n", "kernel", "engine ms", "ref ms", "ratio");
    std::vector<byte> refOut(block.size());
    struct Kernel {
        const char *name;
        std::function<void()> engine, reference;
    } kernels[] = {
        {"resample 1000x1000 -> 1024x1024",
         [&] { R_ResampleTexture(small.data(), 1000, 1000, block.data(), 1024, 1024, 0); },
         [&] { ReferenceResample(small.data(), 1000, 1000, refOut.data(), 1024, 1024); }},
        {"resample 1024x1024 -> 512x512",
         [&] { R_ResampleTexture(picture.data(), 1024, 1024, block.data(), 512, 512, 0); },
         [&] { ReferenceResample(picture.data(), 1024, 1024, refOut.data(), 512, 512); }},
        {"simple mip 1024x1024 -> 512x512",
         [&] {
             memcpy(block.data(), picture.data(), block.size());
             R_MipMapSimple(block.data(), 1024, 1024);
         },
         [&] {
             memcpy(block.data(), picture.data(), block.size());
             ReferenceMipSimple(block.data(), 1024, 1024, refOut.data());
         }},
        {"filtered mip 1024x1024 -> 512x512",
         [&] { R_MipMapFiltered(picture.data(), 1024, 1024, block.data()); },
         [&] { ReferenceMipFiltered(picture.data(), 1024, 1024, refOut.data()); }},
    };
    for (const Kernel &k : kernels) {
        double engine = Best(k.engine);
        double reference = Best(k.reference);
        // Both must agree, or the figure means nothing.
        k.engine();
        std::vector<byte> engineOut = block;
        k.reference();
        const char *same = memcmp(engineOut.data(), refOut.data(), 512 * 512 * 4) ? "  (OUTPUTS DIFFER)" : "";
        printf("%-58s %9.3f %9.3f %7.2f%s\n", k.name, engine * 1e3, reference * 1e3, engine / reference, same);
    }
    return 0;
}
