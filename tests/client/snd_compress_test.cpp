// The sample coders: IMA ADPCM, the Daubechies-4 wavelet with mu-law
// coefficients, and mu-law with error feedback.
#include <math.h>

#include "client/snd_local.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<short> Tone(int count, double freq, double rate, double amplitude)
{
    std::vector<short> out(count);
    for (int i = 0; i < count; i++)
        out[i] = (short)lrint(amplitude * sin(2 * M_PI * freq * i / rate));
    return out;
}

double SignalToNoiseDb(const std::vector<short> &a, const short *b, int count)
{
    double signal = 0, noise = 0;
    for (int i = 0; i < count; i++) {
        signal += (double)a[i] * a[i];
        noise += ((double)a[i] - b[i]) * ((double)a[i] - b[i]);
    }
    return 10 * log10(signal / (noise > 0 ? noise : 1e-9));
}

// A pool big enough for the sounds below; the tests run without a mixer.
class SampleCoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEngine_Init();
        Cvar_Get("com_soundMegs", "1", CVF_ARCHIVE | CVF_LATCH);
        Cvar_SetForced("com_soundMegs", "1");
        S_SampleMemorySetup();
        memset(&sfx, 0, sizeof(sfx));
        J_strncpyz(sfx.name, "sound/coded", sizeof(sfx.name));
    }
    void TearDown() override { S_FreeSoundChunks(&sfx); }
    sfx_t sfx;
};

}  // namespace

// ---------------------------------------------------------------------------
// ADPCM

TEST(SoundAdpcm, EncodesTheFirstCodesAsWorkedOutByHand)
{
    // From (0, index 0): 0 gives code 0 (index stays 0); 1000 against step 7
    // sets all three magnitude bits, code 7, and the prediction moves by
    // 7/8 + 7 + 3 + 1 = 11 (index 8).  An odd count leaves the last code in
    // the high nibble of its byte.
    const short in[3] = {0, 1000, 0};
    byte codes[2] = {0xaa, 0xaa};
    adpcmState_t state = {0, 0};
    S_AdpcmEncodeBlock(in, codes, 3, &state);
    EXPECT_EQ(codes[0], 0x07);
    EXPECT_EQ(codes[1] & 0x0f, 0) << "odd final code goes in the high nibble";
    // 0 after a prediction of 11 (step 16): negative; 11 < 16; 11 >= 8 sets
    // the middle bit and leaves 3 < 4: code 8 | 2.
    EXPECT_EQ(codes[1] >> 4, 0x0a);

    adpcmState_t decodeState = {0, 0};
    short out[3];
    S_AdpcmDecodeBlock(codes, out, 3, &decodeState);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 11);
    EXPECT_EQ(decodeState.sample, state.sample) << "decoder tracks the encoder's prediction";
    EXPECT_EQ(decodeState.index, state.index);
}

TEST(SoundAdpcm, RoundTripKeepsATone)
{
    std::vector<short> tone = Tone(8192, 440, 22050, 12000);
    std::vector<byte> codes(4096);
    adpcmState_t enc = {tone[0], 0};
    S_AdpcmEncodeBlock(tone.data(), codes.data(), 8192, &enc);
    std::vector<short> out(8192);
    adpcmState_t dec = {tone[0], 0};
    S_AdpcmDecodeBlock(codes.data(), out.data(), 8192, &dec);
    EXPECT_GT(SignalToNoiseDb(tone, out.data(), 8192), 20.0);
}

TEST(SoundAdpcm, ExtremesClampInsteadOfWrapping)
{
    std::vector<short> in(64);
    for (int i = 0; i < 64; i++)
        in[i] = i & 8 ? 32767 : -32768;
    std::vector<byte> codes(32);
    adpcmState_t enc = {0, 0};
    S_AdpcmEncodeBlock(in.data(), codes.data(), 64, &enc);
    std::vector<short> out(64);
    adpcmState_t dec = {0, 0};
    S_AdpcmDecodeBlock(codes.data(), out.data(), 64, &dec);
    for (int i = 1; i < 64; i++)
        if (in[i] == in[i - 1] && in[i] > 0)
            EXPECT_GE(out[i], out[i - 1] - 1) << "a rising run never wraps negative at " << i;
    EXPECT_GE(enc.index, 0);
    EXPECT_LE(enc.index, 88);
}

TEST_F(SampleCoderTest, AdpcmChunkDecodesAloneLikeTheWholeChain)
{
    std::vector<short> tone = Tone(3 * ADPCM_BLOCK_SAMPLES + 100, 300, 22050, 9000);
    sfx.sampleCount = (int)tone.size();
    ASSERT_TRUE(S_AdpcmCompressSound(&sfx, tone.data()));

    // The chain decoded in one run from the first chunk's state...
    std::vector<byte> allCodes;
    for (sndChunk_t *c = sfx.firstChunk; c; c = c->next)
        allCodes.insert(allCodes.end(), c->codes, c->codes + CODED_BLOCK_BYTES);
    std::vector<short> whole(allCodes.size() * 2);
    adpcmState_t state = {sfx.firstChunk->adpcmSample, sfx.firstChunk->adpcmIndex};
    S_AdpcmDecodeBlock(allCodes.data(), whole.data(), (int)whole.size(), &state);

    // ...equals each chunk decoded on its own from its stored state.
    int chunkIndex = 0;
    short block[ADPCM_BLOCK_SAMPLES];
    for (sndChunk_t *c = sfx.firstChunk; c; c = c->next, chunkIndex++) {
        S_AdpcmDecodeChunk(c, block);
        int run = c->next ? ADPCM_BLOCK_SAMPLES : 100;
        for (int i = 0; i < run; i++)
            ASSERT_EQ(block[i], whole[chunkIndex * ADPCM_BLOCK_SAMPLES + i])
                << "chunk " << chunkIndex << " sample " << i;
    }
    EXPECT_EQ(chunkIndex, 4);
    EXPECT_GT(SignalToNoiseDb(tone, whole.data(), (int)tone.size()), 20.0);
}

// ---------------------------------------------------------------------------
// Mu-law

TEST(SoundMuLaw, EdgeValues)
{
    struct {
        short value;
        byte code;
        short decoded;
    } cases[] = {
        {0, 0x7f, -4},
        {32767, 0x00, 31612},
        {-32768, 0x80, -31612},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(S_MuLawEncodeSample(c.value), c.code) << c.value;
        EXPECT_EQ(S_MuLawDecodeSample(c.code), c.decoded) << c.value;
    }
}

TEST(SoundMuLaw, TableMatchesTheRuleAndCodingIsMonotonic)
{
    const short *table = S_MuLawTable();
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(table[i], S_MuLawDecodeSample((byte)i)) << i;
    // Every value decodes close to itself (within its segment's step).
    short last = -32768;
    for (int v = -32768; v <= 32767; v += 37) {
        short back = S_MuLawDecodeSample(S_MuLawEncodeSample((short)v));
        int err = back - v;
        int allowed = 140 + (v < 0 ? -v : v) / 16;
        ASSERT_LE(err < 0 ? -err : err, allowed) << v;
        ASSERT_GE(back, last) << "decoding keeps the order at " << v;
        last = back;
    }
}

TEST_F(SampleCoderTest, MuLawSoundCarriesTheErrorForward)
{
    // A quiet signal below the first mu-law step: plain coding loses it,
    // error feedback keeps its average level.
    std::vector<short> quiet(3000, 3);
    sfx.sampleCount = 3000;
    ASSERT_TRUE(S_MuLawEncodeSound(&sfx, quiet.data()));
    int chunks = 0;
    long long sum = 0;
    short block[CODED_BLOCK_BYTES];
    for (sndChunk_t *c = sfx.firstChunk; c; c = c->next, chunks++) {
        EXPECT_EQ(c->size, c->next ? 2048 : 3000 - 2048);
        S_MuLawDecodeChunk(c, block);
        for (int i = 0; i < c->size; i++)
            sum += block[i];
    }
    EXPECT_EQ(chunks, 2);
    EXPECT_NEAR((double)sum / 3000, 3.0, 0.5);
}

// ---------------------------------------------------------------------------
// Wavelet

TEST(SoundWavelet, ForwardThenInverseReproduces2048Values)
{
    std::vector<float> a(2048), original(2048);
    for (int i = 0; i < 2048; i++)
        original[i] = a[i] = (float)(10000 * sin(i * 0.05) + 3000 * cos(i * 0.71) + (i % 7) * 100);
    S_WaveletTransform(a.data(), 2048, 1);
    EXPECT_NE(a[1500], original[1500]);
    S_WaveletTransform(a.data(), 2048, -1);
    for (int i = 0; i < 2048; i++)
        ASSERT_NEAR(a[i], original[i], 0.05f) << i;
}

TEST(SoundWavelet, StepOfAConstantPutsItAllInTheSmoothHalf)
{
    // The filter's taps sum to sqrt 2 and its detail taps to 0.
    float a[8];
    for (float &v : a)
        v = 100;
    S_WaveletStep(a, 8, 1);
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(a[i], 100 * sqrt(2.0), 1e-3);
        EXPECT_NEAR(a[4 + i], 0, 1e-3);
    }
    float shortArray[3] = {1, 2, 3};
    S_WaveletStep(shortArray, 3, 1);
    EXPECT_EQ(shortArray[2], 3) << "fewer than 4 values are left alone";
}

TEST_F(SampleCoderTest, WaveletSoundRoundTripsWithFinalShortBlock)
{
    std::vector<short> tone = Tone(2048 + 1001, 200, 22050, 8000);
    sfx.sampleCount = (int)tone.size();
    ASSERT_TRUE(S_WaveletEncodeSound(&sfx, tone.data()));
    ASSERT_TRUE(sfx.firstChunk && sfx.firstChunk->next);
    EXPECT_EQ(sfx.firstChunk->size, 2048);
    EXPECT_EQ(sfx.firstChunk->next->size, 1008) << "1001 padded to a multiple of 8";

    std::vector<short> out;
    short block[CODED_BLOCK_BYTES];
    for (sndChunk_t *c = sfx.firstChunk; c; c = c->next) {
        S_WaveletDecodeChunk(c, block);
        out.insert(out.end(), block, block + c->size);
    }
    EXPECT_GT(SignalToNoiseDb(tone, out.data(), (int)tone.size()), 15.0);
}
