// The software mixer: registration, channels and stealing, spatialisation,
// loops, painting into the (stand-in) DirectSound ring, and sample memory.
#include "tests/client/snd_test_util.h"

#include <math.h>

#include <algorithm>

namespace {

class MixerTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        StartMixer();
    }

    static int CountPlaying(int handle, int entity)
    {
        int n = 0;
        for (const mixChannel_t &ch : mix.channels)
            if (ch.sfx == &sfxTable.sfx[handle] && ch.entityNum == entity)
                n++;
        return n;
    }

    // Makes every playing channel look long started (the 50 ms rule).
    static void AgeChannels(int by = 1000)
    {
        for (mixChannel_t &ch : mix.channels)
            ch.allocTime -= by;
    }

    // What the painters add for one sample at volume v (both shifts).
    static int Painted(int sample, int volume)
    {
        return ((sample * (volume * mix.mixVolume)) >> 8) >> 8;
    }
};

const float zero3[3] = {0, 0, 0};

}  // namespace

// ---------------------------------------------------------------------------
// Output device

TEST_F(MixerTest, DeviceStartsAsASilentSoftwareBuffer)
{
    EXPECT_EQ(dma.channels, 2);
    EXPECT_EQ(dma.samples, 32768);
    EXPECT_EQ(dma.sampleBits, 16);
    EXPECT_EQ(dma.speed, 22050);
    EXPECT_EQ(dma.submissionChunk, 1);
    EXPECT_EQ(dma.buffer, nullptr);
    ASSERT_EQ(device.createdFlags.size(), 2u) << "hardware refused, then software";
    EXPECT_EQ(device.createdFlags[0], (DWORD)(DSBCAPS_LOCHARDWARE | DSBCAPS_GETCURRENTPOSITION2));
    EXPECT_EQ(device.createdFlags[1], (DWORD)(DSBCAPS_LOCSOFTWARE | DSBCAPS_GETCURRENTPOSITION2));
    EXPECT_EQ(device.coopLevels.at(0), (DWORD)DSSCL_PRIORITY);
    for (size_t i = 0; i < device.buffer.memory.size(); i++)
        ASSERT_EQ(device.buffer.memory[i], 0) << "byte " << i;

    struct {
        DWORD cursor;
        int position;
    } cases[] = {{0, 0}, {40000, 20000}, {65534, 32767}, {2, 1}};
    for (const auto &c : cases) {
        device.buffer.playCursor = c.cursor;
        EXPECT_EQ(SNDDMA_PlayPosition(), c.position) << c.cursor;
    }
}

TEST_F(MixerTest, LockFaultsAreRestoredOrStopTheSoundSystem)
{
    // Lost three times in a row: no buffer this frame, and no message.
    device.buffer.lockResult = DSERR_BUFFERLOST;
    device.buffer.lockFailures = 3;
    int restores = device.buffer.restores;
    Test_StartPrintCapture();
    SNDDMA_BeginPainting();
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(dma.buffer, nullptr);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(device.buffer.restores - restores, 2);
    SNDDMA_EndPainting();

    // Lost twice, then fine.
    device.buffer.lockFailures = 2;
    SNDDMA_BeginPainting();
    EXPECT_NE(dma.buffer, nullptr);
    SNDDMA_EndPainting();

    // A stopped buffer is started again before the lock.
    device.buffer.status = DSBSTATUS_BUFFERLOST;
    int plays = device.buffer.plays;
    SNDDMA_BeginPainting();
    SNDDMA_EndPainting();
    EXPECT_EQ(device.buffer.plays - plays, 1);

    // Any other lock error ends the whole sound system.
    device.buffer.lockResult = DSERR_INVALIDPARAM;
    device.buffer.lockFailures = 1;
    Test_StartPrintCapture();
    SNDDMA_BeginPainting();
    printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("SNDDMA_BeginPainting: Lock failed with error 'DSERR_INVALIDPARAM'\n"),
              std::string::npos);
    EXPECT_EQ(soundBackend.runFrame, nullptr);
    EXPECT_EQ(dma.samples, 0);
    EXPECT_EQ(SNDDMA_PlayPosition(), 0);
    EXPECT_STREQ(SNDDMA_DSErrorName(E_FAIL), "unknown");
}

TEST_F(SoundTest, DeviceFailuresLeaveTheMixerOff)
{
    struct {
        const char *what;
        int failSoftware;
        HRESULT coop;
    } cases[] = {{"no buffer", 1, DS_OK}, {"no cooperative level", 0, DSERR_INVALIDPARAM}};
    Cvar_SetForced("developer", "0");
    for (const auto &c : cases) {
        device.failSoftware = c.failSoftware;
        device.coopResult = c.coop;
        Cvar_SetForced("s_useOpenAL", "0");
        Test_StartPrintCapture();
        S_StartSoundSystem();
        std::string printed = Test_StopPrintCapture();
        EXPECT_NE(printed.find("Initializing DirectSound\nfailed\n"), std::string::npos)
            << c.what << ": " << printed;
        EXPECT_NE(printed.find("Sound initialization failed.\n"), std::string::npos) << c.what;
        EXPECT_EQ(soundBackend.runFrame, nullptr) << c.what;
        EXPECT_EQ(S_RegisterSfx("sound/test/tone440.wav", 0), 0) << c.what;
        EXPECT_EQ(device.refs, 1) << c.what << ": the object is released";
        S_StopSoundSystem();
    }
}

TEST_F(MixerTest, PaintingIsSkippedWhileTheDeviceStandsStill)
{
    device.buffer.playCursor = 4000;
    S_RunFrame();
    int locks = device.buffer.locks;
    S_RunFrame();
    EXPECT_EQ(device.buffer.locks, locks);
    device.buffer.playCursor = 4400;
    S_RunFrame();
    EXPECT_EQ(device.buffer.locks, locks + 1);
    EXPECT_EQ(mix.soundTime, 1100);
}

// ---------------------------------------------------------------------------
// Sound table and registration

TEST(SoundNames, HashFoldsCaseAndSlashesAndStopsAtTheDot)
{
    // s=115, n=110 at positions 0 and 1: 115 x 119 + 110 x 120 = 26885.
    EXPECT_EQ(S_HashSoundName("sn"), 26885 & 127);
    EXPECT_EQ(S_HashSoundName("Sound/Foo.wav"), S_HashSoundName("sound\\foo"));
    EXPECT_EQ(S_HashSoundName("a.wav"), S_HashSoundName("a.ogg"));
}

TEST_F(MixerTest, FindNameRefusesWhatCannotBeAName)
{
    std::string message;
    EXPECT_EQ(Test_CatchError([] { S_FindName(nullptr); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "S_FindName: NULL\n");
    EXPECT_EQ(Test_CatchError([] { S_FindName(""); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "S_FindName: empty name\n");
    std::string longName(64, 'x');
    EXPECT_EQ(Test_CatchError([&] { S_FindName(longName.c_str()); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Sound name too long: " + longName);
}

TEST_F(MixerTest, RegistrationGivesHandlesAndTheDefaultForFailures)
{
    EXPECT_STREQ(sfxTable.sfx[0].name, "sound/feedback/hit.wav");
    EXPECT_GT(sfxTable.sfx[0].sampleCount, 0);
    int tone = S_RegisterSfx("sound/test/tone440.wav", 1);
    EXPECT_EQ(tone, 1);
    EXPECT_EQ(S_RegisterSfx("SOUND/TEST/TONE440.WAV", 0), tone) << "names match in any case";
    EXPECT_EQ(sfxTable.sfx[tone].storedAs, SFX_PCM16) << "the compression request is not used";
    EXPECT_EQ(sfxTable.sfx[tone].sampleCount, 22050);

    struct {
        const char *name;
        const char *message;
    } refused[] = {
        {"sound/test/missing.wav", "^3WARNING: could not find sound/test/missing.wav - using default\n"},
        {"sound/test/bad_3channels.wav", "^3WARNING: could not find sound/test/bad_3channels.wav"},
        {"", "^3WARNING: S_RegisterSound: empty sound name\n"},
        {"sound/test/0123456789012345678901234567890123456789012345678901.wav",
         "Sound name exceeds MAX_JPATH\n"},
    };
    for (const auto &r : refused) {
        Test_StartPrintCapture();
        int handle = -1;
        int level = Test_CatchError([&] { handle = S_RegisterSfx(r.name, 0); });
        std::string printed = Test_StopPrintCapture();
        EXPECT_EQ(level, -1) << r.name << ": never an error";
        EXPECT_EQ(handle, 0) << r.name;
        EXPECT_NE(printed.find(r.message), std::string::npos) << r.name << ": " << printed;
    }
}

TEST_F(MixerTest, ARestartFindsTheSoundsItKept)
{
    int tone = S_RegisterSfx("sound/test/tone440.wav", 0);
    int before = sfxTable.numSfx;
    for (int i = 0; i < 5; i++) {
        S_StopSoundSystem();
        StartMixer();
        ASSERT_EQ(S_RegisterSfx("sound/test/tone440.wav", 0), tone);
    }
    EXPECT_EQ(sfxTable.numSfx, before);
}

// ---------------------------------------------------------------------------
// Channels

TEST_F(MixerTest, RepeatsWithin50MsAndTooManyCopiesAreRefused)
{
    int tone = S_RegisterSfx("sound/test/tone440.wav", 0);
    S_PlaySound(nullptr, 3, 1, tone);
    S_PlaySound(nullptr, 3, 1, tone);
    EXPECT_EQ(CountPlaying(tone, 3), 1) << "the same sound twice within 50 ms plays once";

    for (int i = 0; i < 10; i++) {
        AgeChannels();
        S_PlaySound(nullptr, 3, 1, tone);
    }
    EXPECT_EQ(CountPlaying(tone, 3), 5) << "a new copy starts while four or fewer play";

    for (int i = 0; i < 12; i++) {
        AgeChannels();
        S_PlayLocalSound(tone, 2);
    }
    EXPECT_EQ(CountPlaying(tone, 0), 9) << "the listener's limit";
}

TEST_F(MixerTest, AFullTableStealsOwnOldestThenAnyOldest)
{
    int tone = S_RegisterSfx("sound/test/tone440.wav", 0);
    int blip = S_RegisterSfx("sound/test/short_blip.wav", 0);
    for (int e = 1; e <= MAX_CHANNELS; e++)
        S_PlaySound(nullptr, e, 1, tone);
    ASSERT_EQ(mix.freeChannels, nullptr);
    for (mixChannel_t &ch : mix.channels)
        ch.allocTime = ch.entityNum;     // entity 1 holds the oldest

    S_PlaySound(nullptr, 50, 1, blip);
    EXPECT_EQ(CountPlaying(blip, 50), 1);
    EXPECT_EQ(CountPlaying(tone, 50), 0) << "its own entity's channel goes first";
    EXPECT_EQ(CountPlaying(tone, 1), 1);

    S_PlaySound(nullptr, 500, 1, blip);
    EXPECT_EQ(CountPlaying(blip, 500), 1);
    EXPECT_EQ(CountPlaying(tone, 1), 0) << "then the oldest of any other entity";

    // The listener's channels and channel 7 are never taken.
    for (mixChannel_t &ch : mix.channels) {
        ch.entityNum = ch.entityNum & 1 ? 0 : ch.entityNum;
        if (ch.entityNum)
            ch.entityChannel = 7;
    }
    Test_StartPrintCapture();
    S_PlaySound(nullptr, 600, 1, blip);
    EXPECT_EQ(Test_StopPrintCapture(), "dropping sound\n");
    EXPECT_EQ(CountPlaying(blip, 600), 0);
}

TEST_F(MixerTest, BadHandlesAndEntitiesAreRefused)
{
    Test_StartPrintCapture();
    S_PlaySound(nullptr, 1, 1, 999);
    S_PlayLocalSound(-1, 0);
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("^3S_StartSound: handle 999 out of range\n"), std::string::npos);
    EXPECT_NE(printed.find("^3S_StartLocalSound: handle -1 out of range\n"), std::string::npos);

    std::string message;
    EXPECT_EQ(Test_CatchError([] { S_PlaySound(nullptr, 1024, 0, 0); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "S_StartSound: bad entitynum 1024");
    EXPECT_EQ(Test_CatchError([] { S_SetEntityOrigin(-1, zero3); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "S_UpdateEntityPosition: bad entitynum -1");
    EXPECT_EQ(Test_CatchError([] { S_SetLoopingSound(4000, zero3, zero3, 0); }, &message),
              ERRLVL_DROP);
    EXPECT_EQ(Test_CatchError([] { S_EndLoopingSound(-5); }, &message), ERRLVL_DROP);
    const float distant[3] = {5000, 0, 0};
    EXPECT_EQ(Test_CatchError([&] { S_PlaySound(distant, 5000, 0, 0); }), -1) << "with an origin it is only kept";
}

// ---------------------------------------------------------------------------
// Spatialisation

TEST_F(MixerTest, SpatialisationPansAndFades)
{
    ListenAtOrigin();
    struct {
        float x, y;
        int left, right;
    } cases[] = {
        {50, 0, 63, 63},        // ahead within 80 units: half on each side
        {0, -200, 0, 114},      // to the right: 127 x (1 - 120 x 0.0008)
        {0, 200, 114, 0},       // to the left
        {-50, 0, 63, 63},       // behind
        {1500, 0, 0, 0},        // beyond 1330 units
    };
    for (const auto &c : cases) {
        const float p[3] = {c.x, c.y, 0};
        int left, right;
        S_SpatializePoint(p, 127, &left, &right);
        EXPECT_EQ(left, c.left) << c.x << "," << c.y;
        EXPECT_EQ(right, c.right) << c.x << "," << c.y;
    }
    dma.channels = 1;
    const float ahead[3] = {50, 0, 0};
    int left, right;
    S_SpatializePoint(ahead, 127, &left, &right);
    EXPECT_EQ(left, 127);
    EXPECT_EQ(right, 127);
    dma.channels = 2;

    // A sound of the listener's own entity plays at master volume.
    int tone = S_RegisterSfx("sound/test/tone440.wav", 0);
    const float right3[3] = {0, -200, 0};
    S_PlaySound(right3, 0, 1, tone);
    S_PlaySound(right3, 9, 1, tone);
    ListenAtOrigin();
    for (const mixChannel_t &ch : mix.channels) {
        if (ch.sfx && ch.entityNum == 0)
            EXPECT_TRUE(ch.leftVolume == 127 && ch.rightVolume == 127);
        if (ch.sfx && ch.entityNum == 9)
            EXPECT_TRUE(ch.leftVolume == 0 && ch.rightVolume == 114);
    }
}

// ---------------------------------------------------------------------------
// Loops

TEST_F(MixerTest, LoopsOfOneSoundMergeAndDopplerOnesDoNot)
{
    int loop = S_RegisterSfx("sound/test/loop1000.wav", 0);
    const float near1[3] = {10, 0, 0}, near2[3] = {0, 10, 0};
    S_SetEntityOrigin(0, zero3);
    for (int e = 1; e <= 5; e++)
        S_SetLoopingSound(e, e & 1 ? near1 : near2, zero3, loop);
    ListenAtOrigin();
    ASSERT_EQ(mix.numLoopChannels, 1);
    // Three ahead (63 each side) and two on the left (127 left, 0 right).
    EXPECT_EQ(mix.loopChannels[0].leftVolume, 255) << "3 x 63 + 2 x 127 clamped";
    EXPECT_EQ(mix.loopChannels[0].rightVolume, 189);

    // Moving fast right past the listener: doppler, never merged.
    S_ResetLoopingSounds(0);
    const float fast[3] = {200, 0, 0};
    S_SetLoopingSound(1, near1, fast, loop);
    S_SetLoopingSound(2, near1, fast, loop);
    EXPECT_EQ(mix.loops[1].doppler, 1);
    EXPECT_FLOAT_EQ(mix.loops[1].dopplerScale, 44100.0f / 10000.0f);
    ListenAtOrigin();
    EXPECT_EQ(mix.numLoopChannels, 2);
}

TEST_F(MixerTest, PerFrameLoopsEndAtTheClearRealLoopsStay)
{
    int loop = S_RegisterSfx("sound/test/loop1000.wav", 0);
    const float close[3] = {10, 0, 0};
    S_SetLoopingSound(1, close, zero3, loop);
    S_SetRealLoopingSound(2, close, zero3, loop);
    S_ResetLoopingSounds(0);
    EXPECT_EQ(mix.loops[1].active, 0);
    EXPECT_EQ(mix.loops[2].active, 1);
    ListenAtOrigin();
    ASSERT_EQ(mix.numLoopChannels, 1);
    EXPECT_EQ(mix.loopChannels[0].leftVolume, 45) << "a real loop's master volume is 90";
    S_ResetLoopingSounds(1);
    EXPECT_EQ(mix.loops[2].active, 0);

    S_SetRealLoopingSound(3, close, zero3, loop);
    S_EndLoopingSound(3);
    EXPECT_EQ(mix.loops[3].active, 0);
}

TEST_F(MixerTest, LoopingASoundWithoutSamplesDrops)
{
    int empty = S_RegisterSfx("sound/test/empty_data.wav", 0);
    ASSERT_GT(empty, 0);
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { S_SetLoopingSound(1, zero3, zero3, empty); }, &message),
              ERRLVL_DROP);
    EXPECT_EQ(message, "sound/test/empty_data.wav has length 0");
}

// ---------------------------------------------------------------------------
// Painting

TEST_F(MixerTest, ChannelStartsAtTheNextMixAndPaintsToItsLastSample)
{
    int flat = S_RegisterSfx("sound/test/len1024.wav", 0);   // 1024 samples of 1000
    S_PlayLocalSound(flat, 1);
    PaintSpan(1000, 1500);
    mixChannel_t *ch = nullptr;
    for (mixChannel_t &c : mix.channels)
        if (c.sfx)
            ch = &c;
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->startSample, 1000);
    int expected = Painted(1000, 127);
    EXPECT_EQ(device.buffer.Left(999), 0);
    EXPECT_EQ(device.buffer.Left(1000), expected);
    EXPECT_EQ(device.buffer.Right(1499), expected);

    PaintSpan(1500, 2100);
    EXPECT_EQ(device.buffer.Left(2023), expected) << "its last sample";
    EXPECT_EQ(device.buffer.Left(2024), 0);
    EXPECT_NE(ch->sfx, nullptr) << "freed by the next scan, not before";
    PaintSpan(2100, 2200);
    EXPECT_EQ(ch->sfx, nullptr);
}

TEST_F(MixerTest, LoopChannelsFollowAbsoluteTime)
{
    int loop = S_RegisterSfx("sound/test/loop1000.wav", 0);
    ASSERT_EQ(sfxTable.sfx[loop].sampleCount, 1000);
    S_SetEntityOrigin(1, zero3);
    S_SetLoopingSound(1, zero3, zero3, loop);
    ListenAtOrigin();
    PaintSpan(4000, 4000 + 4096);

    // Read the sound's samples back from its chunks.
    std::vector<short> samples;
    for (sndChunk_t *c = sfxTable.sfx[loop].firstChunk; c; c = c->next)
        samples.insert(samples.end(), c->samples, c->samples + SND_CHUNK_SAMPLES);
    for (int t = 4000; t < 4000 + 4096; t++)
        ASSERT_EQ(device.buffer.Left(t), Painted(samples[t % 1000], 63)) << t;

    // Painting a later span gives the same phase as one long span would.
    PaintSpan(9123, 9500);
    for (int t = 9123; t < 9500; t++)
        ASSERT_EQ(device.buffer.Right(t), Painted(samples[t % 1000], 63)) << t;
}

TEST_F(MixerTest, ASlowFrameLeavesNoStretchUnpainted)
{
    int loop = S_RegisterSfx("sound/test/loop1000.wav", 0);
    S_SetEntityOrigin(1, zero3);
    S_SetLoopingSound(1, zero3, zero3, loop);
    ListenAtOrigin();
    device.buffer.playCursor = 4000;   // frame 1000
    S_RunFrame();
    int end1 = mix.paintedTime;
    ASSERT_GT(end1, 1000 + 1102);

    // The device runs on to within a pre-step of where that mix stopped:
    // the next mix starts there, not a pre-step ahead of the device.
    short *ring = (short *)device.buffer.memory.data();
    for (int i = 0; i < 32768; i++)
        ring[i] = 12345;
    device.buffer.playCursor = (end1 - 500) * 4;
    ListenAtOrigin();
    S_RunFrame();
    EXPECT_EQ(mix.soundTime, end1 - 500);
    for (int t = end1; t < end1 + 700; t++)
        ASSERT_NE(device.buffer.Left(t), 12345) << "left over from the ring's last turn at " << t;
}

TEST_F(MixerTest, ALateFramePlaysSilenceNotTheRingsLastTurn)
{
    int tone = S_RegisterSfx("sound/test/tone440.wav", 0);     // a second long
    short *ring = (short *)device.buffer.memory.data();
    for (int i = 0; i < 32768; i++)
        ring[i] = 12345;    // what the ring held from its last turn
    S_PlayLocalSound(tone, 1);
    // Frames 20 ms apart, the fourth 0.3 s late: the device runs far past
    // the end of the third's mix, through what that mix left silent.
    const int steps[] = {441, 441, 441, 6615, 441, 441};
    int cursor = 1000, furthest = 0;
    for (int step : steps) {
        device.buffer.playCursor = (DWORD)(cursor % 16384) * 4;
        ListenAtOrigin();
        S_RunFrame();
        ASSERT_EQ(mix.soundTime, cursor);
        // A mix may stop short of an earlier one's end: what that painted
        // stays, as good as new.
        furthest = std::max(furthest, mix.paintedTime);
        for (int t = mix.soundTime; t < furthest; t++)
            ASSERT_NE(device.buffer.Left(t), 12345) << "unpainted ahead of the device at " << t;
        for (int t = furthest; t < mix.soundTime + 16384; t++) {
            ASSERT_EQ(device.buffer.Left(t), 0) << "not silent past the painted end at " << t;
            ASSERT_EQ(device.buffer.Right(t), 0) << t;
        }
        cursor += step;
    }
}

TEST_F(MixerTest, TransferClipsAndFormats)
{
    // Raw samples loud enough to overflow 16 bits.
    short loud[4] = {32767, -32768, 100, 0};
    mix.soundTime = 0;
    mix.rawEnd = 0;
    S_FeedRawSamples(4, 22050, 2, 1, (const byte *)loud, 4.0f);
    PaintSpan(0, 8);
    EXPECT_EQ(device.buffer.Left(0), 32767);
    EXPECT_EQ(device.buffer.Left(1), -32768);
    EXPECT_EQ(device.buffer.Left(2), 400);
    EXPECT_EQ(device.buffer.Left(4), 0) << "past the raw end: silence";

    // An 8-bit mono device gets 128 for silence.
    dma.sampleBits = 8;
    dma.channels = 1;
    PaintSpan(100, 200);
    for (int i = 100; i < 200; i++)
        ASSERT_EQ(device.buffer.memory[i], 0x80) << i;
    dma.sampleBits = 16;
    dma.channels = 2;

    Cvar_SetForced("s_testsound", "1");
    PaintSpan(300, 400);
    for (int i = 300; i < 400; i++)
        ASSERT_EQ(device.buffer.Left(i), (int)(sin(i * 0.1) * 20000 * 256) >> 8) << i;
}

TEST_F(MixerTest, RawSamplesAtHalfRateAreRepeated)
{
    short in[3] = {100, 200, 300};
    mix.soundTime = 50;
    mix.rawEnd = 0;
    Cvar_SetForced("developer", "1");
    Test_StartPrintCapture();
    S_FeedRawSamples(3, 11025, 2, 1, (const byte *)in, 1.0f);
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("S_RawSamples: resetting minimum: 0 < 50\n"), std::string::npos);
    EXPECT_EQ(mix.rawEnd, 56);
    int expected[6] = {100, 100, 200, 200, 300, 300};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(mix.rawRing[50 + i].left, expected[i] * 256) << i;
        EXPECT_EQ(mix.rawRing[50 + i].right, expected[i] * 256) << i;
    }
    byte stereo8[4] = {0x10, 0xf0, 0x20, 0xe0};
    S_FeedRawSamples(2, 22050, 1, 2, stereo8, 0.5f);
    EXPECT_EQ(mix.rawRing[56].left, 16 * 128 * 256);
    EXPECT_EQ(mix.rawRing[56].right, -16 * 128 * 256);
}

TEST_F(MixerTest, MusicRunsFromItsIntroIntoTheLoopWithoutAGap)
{
    S_PlayBackgroundTrack("sound/test/music_intro.wav", "sound/test/music_loop.wav");
    ASSERT_NE(mix.musicStream, nullptr);
    mix.soundTime = 0;
    S_FeedBackgroundTrack();
    EXPECT_EQ(mix.rawEnd, RAW_RING_FRAMES) << "fed a whole ring ahead";
    mix.soundTime = 10000;
    S_FeedBackgroundTrack();
    EXPECT_EQ(mix.rawEnd, 10000 + RAW_RING_FRAMES);
    int volume = (int)(mix.musicVolume * 256);

    // The intro is 22050 frames: the loop's sample 0 comes at frame 22050
    // and its sample 1 right after (a 550 Hz sine).
    sfxFormat_t format;
    short *loop = (short *)S_CodecLoadFile("sound/test/music_loop.wav", &format);
    ASSERT_NE(loop, nullptr);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(mix.rawRing[(22050 + i) & (RAW_RING_FRAMES - 1)].left, loop[2 * i] * volume) << i;
    EXPECT_NE(mix.rawRing[22049 & (RAW_RING_FRAMES - 1)].left, 0) << "the intro's last frame";
    Z_Free(loop);

    // Each time the loop ends it starts again from its beginning (fed on
    // while the ring keeps up with the sound time).
    mix.soundTime = 26000;
    S_FeedBackgroundTrack();
    mix.soundTime = 40000;
    S_FeedBackgroundTrack();
    EXPECT_EQ(mix.rawRing[44100 & (RAW_RING_FRAMES - 1)].left, 0);
    EXPECT_NE(mix.rawRing[44101 & (RAW_RING_FRAMES - 1)].left, 0);
    S_EndBackgroundTrack();
    EXPECT_EQ(mix.musicStream, nullptr);
    EXPECT_EQ(mix.rawEnd, 0);
}

TEST_F(MixerTest, MusicStartsAtTheDevicesTimeNotAStaleOne)
{
    // The device has played on (a level load) since the mixer last looked.
    device.buffer.playCursor = 40000;      // 20000 samples: frame 10000
    Cvar_SetForced("s_musicvolume", "1");
    S_PlayBackgroundTrack("sound/test/music_intro.wav", nullptr);
    S_RunFrame();
    EXPECT_EQ(mix.soundTime, 10000);
    EXPECT_EQ(mix.rawEnd, 10000 + RAW_RING_FRAMES) << "fed from the device's time on";
    sfxFormat_t format;
    short *intro = (short *)S_CodecLoadFile("sound/test/music_intro.wav", &format);
    ASSERT_NE(intro, nullptr);
    int volume = (int)(((0.5f + 2.0f) / 4) * 256);
    EXPECT_EQ(mix.rawRing[(10000 + 5) & (RAW_RING_FRAMES - 1)].left, intro[2 * 5] * volume);
    Z_Free(intro);
}

TEST_F(MixerTest, MusicLoopsRepeatSampleForSample)
{
    // Fed in uneven steps, as frames come, across three ends of the loop.
    Cvar_SetForced("s_musicvolume", "1");
    S_PlayBackgroundTrack("sound/test/music_loop.wav", nullptr);
    sfxFormat_t format;
    short *loop = (short *)S_CodecLoadFile("sound/test/music_loop.wav", &format);
    ASSERT_NE(loop, nullptr);
    mix.soundTime = 0;
    int checked = 0;
    for (int step = 0; mix.soundTime < 80000; step++) {
        int volumeBefore = (int)(((mix.musicVolume + 2.0f) / 4) * 256);
        int from = mix.rawEnd > mix.soundTime ? mix.rawEnd : mix.soundTime;
        S_FeedBackgroundTrack();
        ASSERT_EQ((int)(mix.musicVolume * 256), volumeBefore);
        for (int t = from; t < mix.rawEnd; t++, checked++)
            ASSERT_EQ(mix.rawRing[t & (RAW_RING_FRAMES - 1)].left, loop[2 * (t % 22050)] * volumeBefore)
                << "frame " << t << " in step " << step;
        mix.soundTime += 300 + (step * 7919) % 2500;
    }
    EXPECT_GT(checked, 80000);
    Z_Free(loop);
}

TEST_F(MixerTest, SilentMusicVolumeStopsFeeding)
{
    Cvar_SetForced("s_musicvolume", "0");
    S_PlayBackgroundTrack("sound/test/music_loop.wav", nullptr);
    int fed = 0;
    for (int i = 0; i < 200; i++) {
        mix.soundTime = i * 10;
        int before = mix.rawEnd;
        S_FeedBackgroundTrack();
        if (mix.rawEnd != before)
            fed = i;
    }
    EXPECT_EQ(mix.musicVolume, 0.0f);
    EXPECT_LT(fed, 199) << "nothing fed once the volume reached 0";
    EXPECT_NE(mix.musicStream, nullptr) << "the music still plays (silently)";

    Test_StartPrintCapture();
    S_PlayBackgroundTrack("sound/test/nothing.wav", nullptr);
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("^3WARNING: couldn't open music file sound/test/nothing.wav\n"),
              std::string::npos);
    S_PlayBackgroundTrack("sound/test/music_mono_11k.wav", nullptr);
    EXPECT_NE(mix.musicStream, nullptr);
}

// ---------------------------------------------------------------------------
// Sample memory

TEST_F(MixerTest, ResamplingKeepsTheNearestEarlierSample)
{
    struct {
        const char *file;
        int count;
        std::vector<int> first;
    } cases[] = {
        {"sound/test/ramp_44k.wav", 2000, {0, 2, 4, 6}},        // twice the rate: halved
        {"sound/test/ramp_11k.wav", 4000, {0, 0, 2, 2, 4, 4}},  // half the rate: doubled
        {"sound/test/bytes_8bit.wav", 4, {0, -32768, 32512, 0}},
        {"sound/test/len1024.wav", 1024, {1000}},
    };
    for (const auto &c : cases) {
        int handle = S_RegisterSfx(c.file, 0);
        ASSERT_GT(handle, 0) << c.file;
        sfx_t *sfx = &sfxTable.sfx[handle];
        EXPECT_EQ(sfx->sampleCount, c.count) << c.file;
        for (size_t i = 0; i < c.first.size(); i++)
            EXPECT_EQ(sfx->firstChunk->samples[i], c.first[i]) << c.file << " sample " << i;
    }
    EXPECT_EQ(sfxTable.sfx[S_RegisterSfx("sound/test/len1024.wav", 0)].firstChunk->next, nullptr);
    EXPECT_NE(sfxTable.sfx[S_RegisterSfx("sound/test/len1025.wav", 0)].firstChunk->next, nullptr);
}

TEST_F(MixerTest, StereoFilesAreMixedDownAtFullLength)
{
    int handle = S_RegisterSfx("sound/test/stereo_tone.wav", 0);
    sfx_t *sfx = &sfxTable.sfx[handle];
    EXPECT_EQ(sfx->sampleCount, 22050) << "one mono sample per frame, not per value";
    sfxFormat_t format;
    short *raw = (short *)S_CodecLoadFile("sound/test/stereo_tone.wav", &format);
    ASSERT_NE(raw, nullptr);
    sndChunk_t *chunk = sfx->firstChunk;
    for (int i = 0; i < 3000; i++) {
        if (i && i % SND_CHUNK_SAMPLES == 0)
            chunk = chunk->next;
        ASSERT_EQ(chunk->samples[i % SND_CHUNK_SAMPLES], (raw[2 * i] + raw[2 * i + 1]) / 2) << i;
    }
    Z_Free(raw);
    int eight = S_RegisterSfx("sound/test/stereo_8bit.wav", 0);
    EXPECT_EQ(sfxTable.sfx[eight].sampleCount, 2205);
}

TEST_F(MixerTest, ListAndInfoDescribeTheSounds)
{
    S_RegisterSfx("sound/test/len1024.wav", 0);
    Test_StartPrintCapture();
    S_PrintSoundList();
    S_PrintSoundInfo();
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("  1024[16bit] : sound/test/len1024.wav[resident ]\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Total resident: "), std::string::npos);
    EXPECT_NE(printed.find(" bytes free sound buffer memory, "), std::string::npos);
    EXPECT_NE(printed.find("----- Sound Info -----\n    1 stereo\n32768 samples\n   16 samplebits\n"
                           "    1 submission_chunk\n22050 speed\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("No background file.\n"), std::string::npos);
    S_PlayBackgroundTrack("sound/test/music_intro.wav", "sound/test/music_loop.wav");
    Test_StartPrintCapture();
    S_PrintSoundInfo();
    printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("Background file: sound/test/music_loop.wav\n"), std::string::npos);
}
