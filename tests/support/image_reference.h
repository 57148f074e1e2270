// The image resampler's sampling rule written out texel by texel, for the
// renderer's tests and the image benchmark to hold the engine's resampler
// against: for output texel (x, y) of W x H from w x h, source columns at
// step/4 + x step and 3 step/4 + x step in 16.16 (step = w 65536 / W), rows
// at (y + 1/4) h / H and (y + 3/4) h / H; each channel the average of the
// four texels, truncated.
#pragma once

#include "common/j_shared.h"

inline void ReferenceResample(const byte *in, int w, int h, byte *out, int W, int H)
{
    const long long step = (long long)w * 65536 / W;
    for (int y = 0; y < H; y++) {
        const int r1 = (int)(((long long)4 * y + 1) * h / (4LL * H));
        const int r2 = (int)(((long long)4 * y + 3) * h / (4LL * H));
        for (int x = 0; x < W; x++) {
            const int c1 = (int)(((step >> 2) + x * step) >> 16);
            const int c2 = (int)((3 * (step >> 2) + x * step) >> 16);
            for (int k = 0; k < 4; k++) {
                int sum = in[((size_t)r1 * w + c1) * 4 + k] + in[((size_t)r1 * w + c2) * 4 + k] +
                          in[((size_t)r2 * w + c1) * 4 + k] + in[((size_t)r2 * w + c2) * 4 + k];
                out[((size_t)y * W + x) * 4 + k] = (byte)(sum / 4);
            }
        }
    }
}
