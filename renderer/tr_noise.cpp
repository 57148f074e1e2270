// Deterministic four-dimensional value noise for the shade calculations: the
// "noise" wave, the normal wobble deform and the "random" wave's bit.  The
// tables come from a fixed-seed generator, so a scene animates the same way
// on every run and every machine.
#include "renderer/tr_local.h"

#include <math.h>

namespace {

struct NoiseState {
    float noiseTable[FUNCTABLE_SIZE];   // -1..1
    int noisePerm[FUNCTABLE_SIZE];      // 0..255
    int randomBits[FUNCTABLE_SIZE];     // 0 or 1
};

NoiseState noise;

// The linear congruential generator of the tables: 32-bit wrap-around,
// 15 bits out per draw.
struct NoiseGenerator {
    uint32_t state;
    int Draw()
    {
        state = state * 214013u + 2531011u;
        return (int)((state >> 16) & 0x7fff);
    }
};

inline int Perm(int n) { return noise.noisePerm[n & FUNCTABLE_MASK]; }

inline float Lerp(float a, float b, float w) { return a + (b - a) * w; }

}  // namespace

void Noise_Init(void)
{
    NoiseGenerator gen{1001u};
    for (int i = 0; i < FUNCTABLE_SIZE; i++) {
        noise.noiseTable[i] = (float)gen.Draw() / 32767.0f * 2.0f - 1.0f;
        noise.noisePerm[i] = (int)((float)gen.Draw() / 32767.0f * 255.0f) & 0xff;
        noise.randomBits[i] = gen.Draw() & 1;
    }
}

float Noise_Lattice(int x, int y, int z, int t)
{
    return noise.noiseTable[Perm(x + Perm(y + Perm(z + Perm(t))))];
}

float Noise_Sample4D(float x, float y, float z, float t)
{
    const float fx0 = floorf(x), fy0 = floorf(y), fz0 = floorf(z), ft0 = floorf(t);
    const int ix = (int)fx0, iy = (int)fy0, iz = (int)fz0, it = (int)ft0;
    const float fx = x - fx0, fy = y - fy0, fz = z - fz0, ft = t - ft0;

    float value[2];
    for (int i = 0; i < 2; i++) {
        float alongZ[2];
        for (int c = 0; c < 2; c++) {
            float alongY[2];
            for (int b = 0; b < 2; b++) {
                const float v0 = Noise_Lattice(ix, iy + b, iz + c, it + i);
                const float v1 = Noise_Lattice(ix + 1, iy + b, iz + c, it + i);
                alongY[b] = Lerp(v0, v1, fx);
            }
            alongZ[c] = Lerp(alongY[0], alongY[1], fy);
        }
        value[i] = Lerp(alongZ[0], alongZ[1], fz);
    }
    return (1.0f - ft) * value[0] + ft * value[1];
}

int Noise_RandomBit(float t)
{
    return noise.randomBits[(int)floorf(t) & FUNCTABLE_MASK];
}
