// The mixer's sample memory under pressure (com_soundMegs 1), and painting
// from every storage kind.
#include "tests/client/snd_test_util.h"

#include <math.h>

#include <algorithm>

namespace {

class SmallMemoryTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        Cvar_Get("com_soundMegs", "8", CVF_ARCHIVE | CVF_LATCH);
        Cvar_SetForced("com_soundMegs", "1");
        // 80 one-second sounds: 22 chunks each, 1536 in the pool.
        for (int i = 0; i < 80; i++)
            CopyFileA((root + "/base/basej3/sound/test/tone440.wav").c_str(),
                      (root + "/base/basej3/sound/test/copy" + std::to_string(i) + ".wav").c_str(),
                      FALSE);
        StartMixer();
    }

    static int Copy(int i)
    {
        return S_RegisterSfx(("sound/test/copy" + std::to_string(i) + ".wav").c_str(), 0);
    }
};

}  // namespace

TEST_F(SmallMemoryTest, TheLeastRecentlyUsedSoundGoesFirstAndComesBack)
{
    ASSERT_EQ(sndMemory.poolChunks, 1536);
    // 69 sounds fill the pool but for 15 chunks; their last uses are set
    // in the past, copy1's the longest ago.
    int handles[70];
    for (int i = 0; i < 69; i++) {
        handles[i] = Copy(i);
        sfxTable.sfx[handles[i]].lastUsedMsec = -1000 + i;
    }
    sfxTable.sfx[handles[0]].lastUsedMsec = -1;
    Test_StartPrintCapture();
    handles[69] = Copy(69);
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("S_FreeOldestSound: freeing sound sound/test/copy1.wav\n"),
              std::string::npos)
        << printed;
    sfx_t *copy1 = &sfxTable.sfx[handles[1]];
    EXPECT_FALSE(copy1->isLoaded);
    EXPECT_EQ(copy1->firstChunk, nullptr);
    EXPECT_TRUE(sfxTable.sfx[handles[0]].isLoaded);
    EXPECT_TRUE(sfxTable.sfx[handles[69]].firstChunk != nullptr);

    Test_StartPrintCapture();
    S_PrintSoundList();
    printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find(" : sound/test/copy1.wav[paged out]\n"), std::string::npos);

    // Registered (or started) again, it loads again.
    EXPECT_EQ(Copy(1), handles[1]);
    EXPECT_TRUE(copy1->isLoaded);
    EXPECT_NE(copy1->firstChunk, nullptr);
    EXPECT_GT(sndMemory.bytesTaken, sndMemory.poolChunks * (int)sizeof(sndChunk_t))
        << "bytes taken counts every allocation";
}

TEST_F(SmallMemoryTest, AFreedSoundStillPlayingPaintsSilence)
{
    int h = Copy(0);
    S_PlayLocalSound(h, 1);
    PaintSpan(1000, 1200);
    EXPECT_NE(device.buffer.Left(1100), 0);
    // Pressure frees it while its channel plays.
    sfxTable.sfx[h].lastUsedMsec = -5000;
    for (int i = 1; i < 75; i++)
        Copy(i);
    ASSERT_EQ(sfxTable.sfx[h].firstChunk, nullptr);
    PaintSpan(1200, 1400);
    EXPECT_EQ(device.buffer.Left(1300), 0) << "nothing read from chunks it gave back";
    // Started again, it loads again.
    for (mixChannel_t &ch : mix.channels)
        ch.allocTime -= 1000;
    S_PlayLocalSound(h, 2);
    EXPECT_NE(sfxTable.sfx[h].firstChunk, nullptr);
}

TEST_F(SmallMemoryTest, ASoundLargerThanThePoolIsRefusedWithoutFreeingOthers)
{
    // 80 seconds at 22050 Hz need 1723 chunks.
    std::string big;
    {
        std::vector<short> samples(22050 * 80, 100);
        std::string data((const char *)samples.data(), samples.size() * 2);
        std::string fmt("\1\0\1\0\x22\x56\0\0\x44\xac\0\0\2\0\x10\0", 16);
        auto le = [](unsigned v) { return std::string((const char *)&v, 4); };
        big = "RIFF" + le(4 + 24 + 8 + (unsigned)data.size()) + "WAVEfmt " + le(16) + fmt + "data" +
              le((unsigned)data.size()) + data;
    }
    Test_WriteFile(root + "/base/basej3/sound/test/big.wav", big);
    int kept = Copy(0);
    Test_StartPrintCapture();
    int h = S_RegisterSfx("sound/test/big.wav", 0);
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(h, 0);
    EXPECT_NE(printed.find("^3WARNING: sound/test/big.wav does not fit in the sound memory\n"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(sfxTable.sfx[kept].isLoaded && sfxTable.sfx[kept].firstChunk);
}

// ---------------------------------------------------------------------------
// Storage kinds: each painter gives back (close to) what PCM16 paints.

namespace {
class MixerPaintKindsTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        StartMixer();
    }
};
}  // namespace

TEST_F(MixerPaintKindsTest, EveryStorageKindPaintsItsSound)
{
    int pcm = S_RegisterSfx("sound/test/tone440.wav", 0);
    sfx_t *plain = &sfxTable.sfx[pcm];

    // ADPCM through the loader's own path.
    sfx_t *adpcm = S_FindName("sound/test/tone440_adpcm.wav");
    CopyFileA((root + "/base/basej3/sound/test/tone440.wav").c_str(),
              (root + "/base/basej3/sound/test/tone440_adpcm.wav").c_str(), FALSE);
    adpcm->wantCompression = 1;
    S_LoadSfxOnDemand(adpcm);
    ASSERT_EQ(adpcm->storedAs, SFX_ADPCM);
    ASSERT_EQ(adpcm->sampleCount, 22050);

    // Wavelet and mu-law coded from the PCM samples.
    std::vector<short> samples;
    for (sndChunk_t *c = plain->firstChunk; c; c = c->next)
        samples.insert(samples.end(), c->samples, c->samples + SND_CHUNK_SAMPLES);
    sfx_t *wavelet = S_FindName("sound/test/coded_wavelet");
    sfx_t *mulaw = S_FindName("sound/test/coded_mulaw");
    for (sfx_t *s : {wavelet, mulaw}) {
        s->sampleCount = plain->sampleCount;
        s->isLoaded = 1;
        s->lastUsedMsec = 1 << 30;
    }
    wavelet->storedAs = SFX_WAVELET;
    ASSERT_TRUE(S_WaveletEncodeSound(wavelet, samples.data()));
    mulaw->storedAs = SFX_MULAW;
    ASSERT_TRUE(S_MuLawEncodeSound(mulaw, samples.data()));

    // What each kind decodes to, chunk by chunk, as the painters must play it.
    auto decoded = [&](sfx_t *sfx) {
        std::vector<short> out;
        short block[ADPCM_BLOCK_SAMPLES];
        const short *table = S_MuLawTable();
        for (sndChunk_t *c = sfx->firstChunk; c; c = c->next) {
            switch (sfx->storedAs) {
            case SFX_ADPCM:
                S_AdpcmDecodeChunk(c, block);
                out.insert(out.end(), block, block + ADPCM_BLOCK_SAMPLES);
                break;
            case SFX_WAVELET:
                S_WaveletDecodeChunk(c, block);
                out.insert(out.end(), block, block + c->size);
                break;
            case SFX_MULAW:
                for (int i = 0; i < c->size; i++)
                    out.push_back(table[c->codes[i]]);
                break;
            default:
                out.insert(out.end(), c->samples, c->samples + SND_CHUNK_SAMPLES);
            }
        }
        return out;
    };

    // Each painted sample is exactly the decoded one at the channel's volume;
    // and every kind still sounds like the tone (its error against the PCM
    // samples as RMS over the signal's: ADPCM starts from its smallest step,
    // the wavelet kind clips coefficients beyond 16 bits, mu-law keeps within
    // its segment steps).
    struct {
        sfx_t *sfx;
        double maxError;
    } kinds[] = {{plain, 0}, {adpcm, 0.15}, {wavelet, 0.3}, {mulaw, 0.06}};
    for (const auto &k : kinds) {
        S_HaltAllSounds();
        S_PlayLocalSound((int)(k.sfx - sfxTable.sfx), 1);
        // Across chunk and block boundaries: 4096 + 2048 + 1024 all fall in.
        PaintSpan(100, 100 + 9000);
        std::vector<short> expect = decoded(k.sfx);
        double error = 0, signal = 0;
        for (int i = 0; i < 9000; i++) {
            int want = ((expect[i] * (127 * mix.mixVolume)) >> 8) >> 8;
            ASSERT_EQ(device.buffer.Left(100 + i), want) << k.sfx->name << " frame " << i;
            int pcmWant = ((samples[i] * (127 * mix.mixVolume)) >> 8) >> 8;
            error += (double)(want - pcmWant) * (want - pcmWant);
            signal += (double)pcmWant * pcmWant;
        }
        EXPECT_LE(sqrt(error / signal), k.maxError) << k.sfx->name;
    }
}
