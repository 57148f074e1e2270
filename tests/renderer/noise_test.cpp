// The value noise: tables from the fixed seed, lattice and smooth samples,
// the random bit.
#include "shader_test_util.h"

#include <math.h>

namespace {

// The tables rebuilt from the generator's definition, independently of the
// renderer's code.
struct ReferenceNoise {
    float table[1024];
    int perm[1024];
    int bits[1024];
    ReferenceNoise()
    {
        uint32_t state = 1001;
        auto draw = [&]() {
            state = state * 214013u + 2531011u;
            return (int)((state >> 16) & 0x7fff);
        };
        for (int i = 0; i < 1024; i++) {
            table[i] = draw() / 32767.0f * 2.0f - 1.0f;
            perm[i] = (int)(draw() / 32767.0f * 255.0f) & 0xff;
            bits[i] = draw() & 1;
        }
    }
    int P(int n) const { return perm[n & 1023]; }
    float Lattice(int x, int y, int z, int t) const { return table[P(x + P(y + P(z + P(t))))]; }
};

TEST(Noise, LatticeAndBitsFollowTheSeededGenerator)
{
    Noise_Init();
    const ReferenceNoise ref;
    int seed = 5;
    for (int i = 0; i < 2000; i++) {
        const int x = Rand_NextInt(&seed) % 3000 - 1500, y = Rand_NextInt(&seed) % 3000 - 1500;
        const int z = Rand_NextInt(&seed) % 3000 - 1500, t = Rand_NextInt(&seed) % 3000 - 1500;
        ASSERT_EQ(Noise_Lattice(x, y, z, t), ref.Lattice(x, y, z, t)) << x << " " << y << " " << z << " " << t;
    }
    for (int t = -2048; t < 2048; t++)
        ASSERT_EQ(Noise_RandomBit((float)t + 0.5f), ref.bits[t & 1023]) << t;
    // The first draw of the generator is the first table entry.
    EXPECT_FLOAT_EQ(ref.table[0], (int)(((1001u * 214013u + 2531011u) >> 16) & 0x7fff) / 32767.0f * 2.0f - 1.0f);
}

TEST(Noise, TwoStartsGiveTheSameTables)
{
    Noise_Init();
    std::vector<float> first;
    for (int i = 0; i < 1024; i++)
        first.push_back(Noise_Sample4D(0.3f * i, 1.7f, -2.2f, 0.01f * i));
    Noise_Init();
    for (int i = 0; i < 1024; i++)
        ASSERT_EQ(Noise_Sample4D(0.3f * i, 1.7f, -2.2f, 0.01f * i), first[i]);
}

TEST(Noise, SamplesInterpolateTheLattice)
{
    Noise_Init();
    const ReferenceNoise ref;
    // At integer coordinates a sample is the lattice value itself.
    for (int i = -20; i < 20; i++)
        ASSERT_EQ(Noise_Sample4D((float)i, (float)(2 * i), 3.0f, (float)(-i)), ref.Lattice(i, 2 * i, 3, -i));

    // Between them it is the quadrilinear blend of the 16 corners.
    const float x = 1.25f, y = -0.5f, z = 2.75f, t = 7.4f;
    const int ix = 1, iy = -1, iz = 2, it = 7;
    const float fx = 0.25f, fy = 0.5f, fz = 0.75f, ft = t - 7.0f;
    double expected = 0;
    for (int a = 0; a < 2; a++)
        for (int b = 0; b < 2; b++)
            for (int c = 0; c < 2; c++)
                for (int d = 0; d < 2; d++)
                    expected += (a ? fx : 1 - fx) * (b ? fy : 1 - fy) * (c ? fz : 1 - fz) * (d ? ft : 1 - ft) *
                                ref.Lattice(ix + a, iy + b, iz + c, it + d);
    EXPECT_NEAR(Noise_Sample4D(x, y, z, t), expected, 1e-5);

    int seed = 9;
    for (int i = 0; i < 5000; i++) {
        const float v = Noise_Sample4D(Rand_NextSignedFloat(&seed) * 500, Rand_NextSignedFloat(&seed) * 500,
                                       Rand_NextSignedFloat(&seed) * 500, Rand_NextSignedFloat(&seed) * 500);
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
    }
}

TEST(Noise, RandomBitIsConstantPerUnitAndRepeatsEvery1024)
{
    Noise_Init();
    for (int t = -10; t < 1500; t++) {
        const int bit = Noise_RandomBit((float)t);
        ASSERT_TRUE(bit == 0 || bit == 1);
        ASSERT_EQ(Noise_RandomBit(t + 0.25f), bit);
        ASSERT_EQ(Noise_RandomBit(t + 0.999f), bit);
        ASSERT_EQ(Noise_RandomBit((float)(t + 1024)), bit);
    }
}

}  // namespace
