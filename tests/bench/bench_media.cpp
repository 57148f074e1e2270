// Cinematics and capture, each a ratio measured in one run:
//
//   RoQ frame     decoding one 512 x 512 frame (every kind of block code:
//                 codebook cells at each size, motion copies, skips)
//                 against a memcpy of the frame's 1 MiB of pixels
//   AVI frame     one 640 x 480 motion-JPEG capture frame (the renderer's
//                 encoder at its capture quality, then the chunk and index
//                 writes) against the frame period at the default capture
//                 rate of 25 a second (below 1: capture keeps up), with the
//                 frames per second it could sustain
//
// The best of several rounds counts, to keep the host's noise out.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "client/cl_avi.h"
#include "client/cl_cin.h"
#include "renderer/tr_image.h"
#include "support/bench_timing.h"
#include "support/pk3_fixtures.h"
#include "support/roq_builder.h"
#include "support/test_support.h"

namespace {

volatile int sink;

// A frame that uses every code: per 8x8 block in turn a codebook8 cell, a
// motion copy, four 4x4 blocks (a codebook4 cell, a motion copy, four 2x2
// cells, a skip), and a skip.
std::vector<uint8_t> MixedFrame(int w, int h)
{
    VqWriter v;
    for (int i = 0; i < (w / 8) * (h / 8); i++) {
        switch (i % 4) {
        case 0: v.Code(2); v.Byte(i & 0xFF); break;
        case 1: v.Code(1); v.Byte((i * 7) & 0xFF); break;
        case 2:
            v.Code(3);
            v.Code(2); v.Byte(i & 0xFF);
            v.Code(1); v.Byte((i * 3) & 0xFF);
            v.Code(3); for (int k = 0; k < 4; k++) v.Byte((i + k) & 0xFF);
            v.Code(0);
            break;
        default: v.Code(0); break;
        }
    }
    return v.bytes;
}

void BenchRoq(void)
{
    enum { SIZE = 512 };
    cinematic_t *cin = new cinematic_t();
    cls.glConfig.maxTextureSize = 4096;
    CIN_PrepareDecoder(cin);
    const byte quad[8] = {SIZE & 0xFF, SIZE >> 8, SIZE & 0xFF, SIZE >> 8, 8, 0, 4, 0};
    if (!CIN_ReadQuadHeader(cin, quad)) {
        printf("roq: the quad info was refused\n");
        return;
    }
    CIN_SetupQuadPointers(cin, 0, 0);
    std::vector<uint8_t> cells;
    for (int k = 0; k < 256; k++)
        RoqFlatCell(cells, k, (k * 5) & 0xFF, (k * 11) & 0xFF);
    for (int k = 0; k < 256; k++)
        for (int q = 0; q < 4; q++)
            cells.push_back((uint8_t)(k + q * 64));
    CIN_DecodeCodebook(cin, 0, cells.data(), (int)cells.size());
    CIN_SetMotionVectors(cin, 0, 0);
    const std::vector<uint8_t> codes = MixedFrame(SIZE, SIZE);

    int list = 0;
    const double decode = Bench_Best([&] {
        for (int i = 0; i < 20; i++) {
            CIN_BlitVQFrame(cin, cin->dec.blockLists[list], codes.data(), (int)codes.size());
            list ^= 1;
        }
    });
    const size_t bytes = (size_t)SIZE * SIZE * 4;
    std::vector<byte> from(bytes, 7), to(bytes);
    const double copy = Bench_Best([&] {
        for (int i = 0; i < 20; i++) {
            memcpy(to.data(), from.data(), bytes);
            sink += to[i];
        }
    });
    printf("roq 512x512 frame: %.3f ms decode, %.3f ms memcpy of its pixels, ratio %.2f\n", decode / 20 * 1000,
           copy / 20 * 1000, decode / copy);
    CIN_ReleaseSlot(cin);
}

void BenchAvi(void)
{
    enum { W = 640, H = 480, FRAMES = 40 };
    const std::string root = Test_ScratchDir("bench_media");
    Test_MakeDirs(root + "/basej3");
    Test_WriteFile(root + "/basej3/default.cfg", "// media benchmark\n");
    Cvar_SetForced("fs_basepath", root.c_str());
    Cvar_SetForced("fs_homepath", root.c_str());
    FS_Setup();
    Cvar_SetForced("cl_aviFrameRate", "25");
    Cvar_SetForced("cl_aviMotionJpeg", "1");
    Cvar_SetForced("s_initsound", "0");
    cls.glConfig.videoWidth = W;
    cls.glConfig.videoHeight = H;

    // A picture with edges and gradients, as a game frame has.
    std::vector<byte> picture((size_t)W * H * 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            byte *p = &picture[((size_t)y * W + x) * 4];
            p[0] = (byte)(x * 255 / W);
            p[1] = (byte)(((x / 32 + y / 32) & 1) ? 200 : 40);
            p[2] = (byte)(y * 255 / H);
            p[3] = 255;
        }
    std::vector<byte> encoded((size_t)W * H * 4);

    int round = 0;
    long long written = 0;
    const double capture = Bench_Best(
        [&] {
            char name[64];
            snprintf(name, sizeof(name), "videos/bench%d.avi", round++);
            if (!CL_AviOpen(name))
                return;
            for (int i = 0; i < FRAMES; i++) {
                picture[i * 4] ^= 1;    // not the same frame twice
                const int length = R_SaveJpegToBuffer(encoded.data(), 90, W, H, picture.data());
                CL_AviWriteVideoFrame(encoded.data(), length);
                written += length;
            }
            CL_AviClose();
        },
        5);
    const double perFrame = capture / FRAMES;
    printf("avi 640x480 motion-JPEG frame: %.2f ms (%.0f frames a second, %lld bytes a frame), against the %.0f ms "
           "frame period at 25 a second: ratio %.3f\n",
           perFrame * 1000, 1.0 / perFrame, written / (round * (long long)FRAMES), 1000.0 / 25,
           perFrame / (1.0 / 25));
}

}  // namespace

int main()
{
    TestEngine_InitHunk(32);
    BenchRoq();
    BenchAvi();
    return 0;
}
