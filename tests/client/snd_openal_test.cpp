// The OpenAL back end on the project's OpenAL32.dll (its wave-file device):
// sound records and buffer eviction, the source pool's priorities, effects
// that follow their entity, distance fading, loops, the listener, doppler,
// the raw stream and music.
#include "tests/client/snd_test_util.h"

#include "client/snd_openal.h"

namespace {

const float zero3[3] = {0, 0, 0};
const float axis3[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

class OpenALTest : public SoundTest {
protected:
    std::string wave;

    void SetUp() override
    {
        SoundTest::SetUp();
        wave = root + "/openal-out.wav";
        SetEnvironmentVariableA("JEXAL_AL_WAVEFILE", wave.c_str());
    }

    void TearDown() override
    {
        SoundTest::TearDown();
        SetEnvironmentVariableA("JEXAL_AL_WAVEFILE", nullptr);
        SetEnvironmentVariableA("JEXAL_AL_BUFFERMEMORY", nullptr);
    }

    void StartOpenAL(const char *sources = "96")
    {
        Cvar_Get("s_useOpenAL", "1", CVF_ARCHIVE);
        Cvar_SetForced("s_useOpenAL", "1");
        Cvar_Get("s_alDriver", "OpenAL32.dll", CVF_ARCHIVE);
        Cvar_SetForced("s_alDriver", (std::string(JEXAL_BINARY_DIR) + "/OpenAL32.dll").c_str());
        Cvar_Get("s_alSources", "96", CVF_ARCHIVE);
        Cvar_SetForced("s_alSources", sources);
        S_StartSoundSystem();
        ASSERT_STREQ(Cvar_StringValue("s_backend"), "OpenAL");
        S_StartRegistration();
        S_SetListener(0, zero3, axis3, 0);
    }

    static int ActiveWithPriority(int priority)
    {
        int n = 0;
        for (int i = 0; i < alState.sourceCount; i++)
            n += alState.sources[i].active && alState.sources[i].priority == priority;
        return n;
    }

    static ALint SourceInt(int index, ALenum param)
    {
        ALint v = -1;
        jalGetSourcei(alState.sources[index].alSource, param, &v);
        return v;
    }

    static float SourceFloat(int index, ALenum param)
    {
        ALfloat v = -1;
        jalGetSourcef(alState.sources[index].alSource, param, &v);
        return v;
    }
};

}  // namespace

TEST_F(OpenALTest, StartsWithTheDefaultSoundAndItsDeviceLines)
{
    Test_StartPrintCapture();
    StartOpenAL();
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("Allocated 96 sources.\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("OpenAL info:\n  Vendor:     "), std::string::npos);
    EXPECT_NE(printed.find("  Device:     Wave File Writer\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Available Devices:\n"), std::string::npos);
    EXPECT_STREQ(Cvar_StringValue("s_alDevice"), "Wave File Writer");
    EXPECT_STREQ(alState.sounds[0].name, "sound/feedback/hit.wav");
    EXPECT_TRUE(alState.sounds[0].inMemory);
    EXPECT_EQ(alState.sourceCount, 96);
}

TEST_F(OpenALTest, RegistrationKeepsHandlesOfUnloadableSounds)
{
    StartOpenAL();
    int tone = S_RegisterSfx("sound/test/tone440.wav", 0);
    EXPECT_EQ(tone, 1);
    EXPECT_EQ(S_RegisterSfx("Sound/Test/Tone440.wav", 0), tone);
    Test_StartPrintCapture();
    int missing = S_RegisterSfx("sound/test/missing.wav", 0);
    int empty = -1;
    EXPECT_EQ(Test_CatchError([&] { empty = S_RegisterSfx("", 0); }), -1);
    int tooLong = S_RegisterSfx(std::string(70, 'x').c_str(), 0);
    std::string printed = Test_StopPrintCapture();
    EXPECT_GT(missing, tone) << "the handle stays; it plays the default sound";
    EXPECT_TRUE(alState.sounds[missing].usesDefault);
    EXPECT_EQ(alState.sounds[missing].alBuffer, alState.sounds[0].alBuffer);
    EXPECT_NE(printed.find("^3WARNING: Using default sound for sound/test/missing.wav\n"),
              std::string::npos);
    EXPECT_EQ(empty, 0);
    EXPECT_NE(printed.find("^3WARNING: S_RegisterSound: empty sound name\n"), std::string::npos);
    EXPECT_EQ(tooLong, 0);
    EXPECT_NE(printed.find("Sound name exceeds MAX_JPATH\n"), std::string::npos);
}

TEST_F(OpenALTest, AMissingDefaultSoundIsFatal)
{
    DeleteFileA((root + "/base/basej3/sound/feedback/hit.wav").c_str());
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { StartOpenAL(); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Can't load default sound effect sound/feedback/hit.wav\n");
}

TEST_F(OpenALTest, EvictionSparesTheDefaultAndPlayingBuffers)
{
    // A device that holds about three one-second sounds at a time.
    SetEnvironmentVariableA("JEXAL_AL_BUFFERMEMORY", "150000");
    StartOpenAL("16");
    int a = S_RegisterSfx("sound/test/tone440.wav", 0);
    S_PlayLocalSound(a, 1);     // attached to a source from here on
    int b = S_RegisterSfx("sound/test/tone1000.wav", 0);
    int c = S_RegisterSfx("sound/test/music_mono_11k.wav", 0);
    ASSERT_TRUE(alState.sounds[b].inMemory && alState.sounds[c].inMemory);
    alState.sounds[0].lastUsed = -100;     // the oldest of all
    alState.sounds[a].lastUsed = -50;
    alState.sounds[b].lastUsed = -20;
    alState.sounds[c].lastUsed = -10;
    int d = S_RegisterSfx("sound/test/short_blip.wav", 0);
    int e = S_RegisterSfx("sound/test/stereo_tone.wav", 0);
    EXPECT_TRUE(alState.sounds[0].inMemory) << "the default sound stands in for failures";
    EXPECT_TRUE(alState.sounds[a].inMemory) << "a source plays from it";
    EXPECT_TRUE(alState.sounds[d].inMemory);
    EXPECT_TRUE(alState.sounds[e].inMemory);
    EXPECT_FALSE(alState.sounds[b].inMemory && alState.sounds[c].inMemory) << "room came from these";

    // A sound that fits nowhere: every other buffer is spared or gone.
    Test_StartPrintCapture();
    int f = S_RegisterSfx("sound/test/tone660_44k.wav", 0);
    S_RegisterSfx("sound/test/ogg_stereo.ogg", 0);
    std::string printed = Test_StopPrintCapture();
    EXPECT_TRUE(alState.sounds[0].inMemory);
    EXPECT_TRUE(alState.sounds[a].inMemory);
    EXPECT_NE(printed.find("^1ERROR: Out of memory loading sound/test/ogg_stereo.ogg\n"),
              std::string::npos)
        << printed;
    (void)f;
    // Playing a sound whose buffer went loads it again.
    int gone = alState.sounds[b].inMemory ? c : b;
    S_PlaySound(zero3, 1, 1, gone);
    EXPECT_TRUE(alState.sounds[gone].inMemory || alState.sounds[gone].usesDefault);
}

// A level registers its sounds within a few milliseconds: buffers used in
// the current millisecond still make room, the least recently used first.
TEST_F(OpenALTest, EvictionTakesBuffersUsedInTheCurrentMillisecond)
{
    // Room for the default sound and two one-second sounds, not a third.
    SetEnvironmentVariableA("JEXAL_AL_BUFFERMEMORY", "100000");
    StartOpenAL("16");
    int older = S_RegisterSfx("sound/test/tone440.wav", 0);
    int newer = S_RegisterSfx("sound/test/tone1000.wav", 0);
    ASSERT_TRUE(alState.sounds[older].inMemory && alState.sounds[newer].inMemory);
    // Stamped a little ahead, so that the clock cannot pass them during the
    // load: to the eviction they are as recent as the current millisecond.
    const int now = Com_CurrentMsec() + 60000;
    alState.sounds[0].lastUsed = now - 1;
    alState.sounds[older].lastUsed = now;
    alState.sounds[newer].lastUsed = now + 1;
    Test_StartPrintCapture();
    int third = S_RegisterSfx("sound/test/music_mono_11k.wav", 0);
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(printed.find("Out of memory"), std::string::npos) << printed;
    EXPECT_TRUE(alState.sounds[third].inMemory);
    EXPECT_FALSE(alState.sounds[third].usesDefault);
    EXPECT_TRUE(alState.sounds[0].inMemory) << "the default sound stands in for failures";
    EXPECT_FALSE(alState.sounds[older].inMemory) << "the least recently used goes first";
    EXPECT_TRUE(alState.sounds[newer].inMemory);
}

TEST_F(OpenALTest, LocalSoundsTakeTheEarliestEffectAndEffectsTakeNone)
{
    StartOpenAL("16");
    int tone = S_RegisterSfx("sound/test/tone440.wav", 0);
    const float ahead[3] = {100, 0, 0};
    for (int i = 0; i < 16; i++) {
        S_PlaySound(ahead, i + 1, 1, tone);
        alState.sources[i].lastUsed = 1000 + i;
    }
    ASSERT_EQ(ActiveWithPriority(ALPRIO_EFFECT), 16);
    int firstSource = -1;
    for (int i = 0; i < 16; i++)
        if (alState.sources[i].lastUsed == 1000)
            firstSource = i;
    S_PlaySound(ahead, 99, 1, tone);
    EXPECT_EQ(ActiveWithPriority(ALPRIO_EFFECT), 16) << "a new effect is dropped";
    for (int i = 0; i < 16; i++)
        EXPECT_NE(alState.sources[i].entity, 99);
    S_PlayLocalSound(tone, 2);
    EXPECT_EQ(ActiveWithPriority(ALPRIO_LOCAL), 1);
    EXPECT_EQ(alState.sources[firstSource].priority, ALPRIO_LOCAL) << "it took the earliest";
    EXPECT_EQ(SourceInt(firstSource, AL_SOURCE_RELATIVE), AL_TRUE);
    EXPECT_EQ(SourceFloat(firstSource, AL_ROLLOFF_FACTOR), 0.0f);
}

TEST_F(OpenALTest, EffectsFollowTheirEntityAndFadeWithDistance)
{
    StartOpenAL("16");
    int tone = S_RegisterSfx("sound/test/tone440.wav", 0);
    const float start[3] = {100, 0, 0};
    S_SetEntityOrigin(7, start);
    S_PlaySound(nullptr, 7, 1, tone);
    int index = -1;
    for (int i = 0; i < alState.sourceCount; i++)
        if (alState.sources[i].entity == 7)
            index = i;
    ASSERT_GE(index, 0);
    EXPECT_TRUE(alState.sources[index].tracking);
    float base = alState.sources[index].baseGain;
    EXPECT_FLOAT_EQ(base, 0.8f * 0.4f);

    struct {
        float x;
        float gain;
    } cases[] = {{500, 1.0f}, {1280, 0.5f}, {1536, 0.0f}, {3000, 0.0f}};
    for (const auto &c : cases) {
        const float at[3] = {c.x, 0, 0};
        S_SetEntityOrigin(7, at);
        S_RunFrame();
        ALfloat x, y, z;
        jalGetSource3f(alState.sources[index].alSource, AL_POSITION, &x, &y, &z);
        EXPECT_FLOAT_EQ(x, c.x) << "it follows the entity";
        EXPECT_NEAR(SourceFloat(index, AL_GAIN), base * c.gain, 1e-4) << c.x;
    }
}

TEST_F(OpenALTest, TheOwnEntityNearTheListenerPlaysUnpositioned)
{
    StartOpenAL("16");
    int tone = S_RegisterSfx("sound/test/tone440.wav", 0);
    const float near0[3] = {30, 0, 0}, far0[3] = {100, 0, 0};
    struct {
        const float *origin;
        int local;
    } cases[] = {{near0, 1}, {far0, 0}};
    for (const auto &c : cases) {
        S_HaltAllSounds();
        S_SetEntityOrigin(0, c.origin);    // entity 0 is the player's here
        S_PlaySound(nullptr, 0, 1, tone);
        int index = -1;
        for (int i = 0; i < alState.sourceCount; i++)
            if (alState.sources[i].active)
                index = i;
        ASSERT_GE(index, 0);
        EXPECT_EQ(alState.sources[index].local, c.local) << c.origin[0];
        EXPECT_EQ(SourceInt(index, AL_SOURCE_RELATIVE), c.local ? AL_TRUE : AL_FALSE);
    }
}

TEST_F(OpenALTest, LoopsMustBeRenewedAndRestartWithANewSound)
{
    StartOpenAL("16");
    int loopA = S_RegisterSfx("sound/test/loop1000.wav", 0);
    int loopB = S_RegisterSfx("sound/test/short_blip.wav", 0);
    const float at[3] = {200, 0, 0};
    S_SetEntityOrigin(4, at);
    S_ResetLoopingSounds(0);
    S_SetLoopingSound(4, at, zero3, loopA);
    S_RunFrame();
    int index = alState.loops[4].sourceIndex;
    ASSERT_GE(index, 0);
    EXPECT_EQ(alState.sources[index].sfx, loopA);
    EXPECT_EQ(SourceInt(index, AL_LOOPING), AL_TRUE);
    EXPECT_EQ(SourceInt(index, AL_SOURCE_STATE), AL_PLAYING);
    ALfloat x, y, z;
    jalGetSource3f(alState.sources[index].alSource, AL_POSITION, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 200) << "a starting loop is at its entity, not the origin";

    S_ResetLoopingSounds(0);
    S_SetLoopingSound(4, at, zero3, loopB);
    S_RunFrame();
    EXPECT_EQ(alState.sources[index].sfx, loopB) << "the new sound restarts the loop";
    EXPECT_EQ(SourceInt(index, AL_SOURCE_STATE), AL_PLAYING);

    S_ResetLoopingSounds(0);
    S_RunFrame();
    EXPECT_FALSE(alState.sources[index].active) << "not renewed: stopped";
    EXPECT_FALSE(alState.loops[4].hasSource);

    // A real loop beyond reach never takes a source.
    const float beyond[3] = {2000, 0, 0};
    S_SetRealLoopingSound(5, beyond, zero3, loopA);
    EXPECT_FALSE(alState.loops[5].hasSource);
    S_SetRealLoopingSound(5, at, zero3, loopA);
    EXPECT_TRUE(alState.loops[5].hasSource);
    EXPECT_EQ(alState.sources[alState.loops[5].sourceIndex].priority, ALPRIO_REAL_LOOP);
    S_EndLoopingSound(5);
    EXPECT_FALSE(alState.loops[5].hasSource);
    S_EndLoopingSound(5000);    // outside the table: nothing to end
}

TEST_F(OpenALTest, ListenerDopplerAndNaNGuards)
{
    StartOpenAL("16");
    const float origin[3] = {10, 20, 30};
    const float turned[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    S_SetListener(0, origin, turned, 0);
    ALfloat orientation[6];
    jalGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_FLOAT_EQ(orientation[1], 1.0f) << "forward";
    EXPECT_FLOAT_EQ(orientation[5], 1.0f) << "up";
    ALfloat position[3];
    jalGetListenerfv(AL_POSITION, position);
    EXPECT_FLOAT_EQ(position[2], 30.0f);

    Cvar_SetForced("s_doppler", "0");
    S_RunFrame();
    EXPECT_EQ(jalGetFloat(AL_DOPPLER_FACTOR), 0.0f);
    Cvar_SetForced("s_doppler", "1");
    S_RunFrame();
    EXPECT_EQ(jalGetFloat(AL_DOPPLER_FACTOR), 1.0f);

    const float nan3[3] = {NAN, 0, 0};
    Test_StartPrintCapture();
    S_SetListener(0, nan3, turned, 0);
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("^3WARNING: vector with one or more NaN components being passed to "
                           "OpenAL at "),
              std::string::npos);
    jalGetListenerfv(AL_POSITION, position);
    EXPECT_EQ(position[0], 0.0f);
}

TEST_F(OpenALTest, RawSamplesQueueAndRestartWhenTheyRanDry)
{
    StartOpenAL("16");
    std::vector<short> samples(2 * 441, 1000);
    S_FeedRawSamples(441, 22050, 2, 2, (const byte *)samples.data(), 1.0f);
    ASSERT_GE(alState.streamSourceIndex, 0);
    EXPECT_TRUE(alState.sources[alState.streamSourceIndex].locked);
    S_RunFrame();
    EXPECT_TRUE(alState.streamPlaying);

    // Wait until the 20 ms ran out: the source stops and is let go.
    for (int i = 0; i < 100 && alState.streamSourceIndex >= 0; i++) {
        Sleep(10);
        S_RunFrame();
    }
    EXPECT_EQ(alState.streamSourceIndex, -1) << "dry and empty: the source goes back";
    S_FeedRawSamples(441, 22050, 2, 2, (const byte *)samples.data(), 1.0f);
    S_RunFrame();
    EXPECT_TRUE(alState.streamPlaying) << "new samples start it again";
    S_HaltAllSounds();
    EXPECT_EQ(alState.streamSourceIndex, -1);
}

TEST_F(OpenALTest, MusicOfOneNameOpensNoIntroAndRestartsWhenStarved)
{
    StartOpenAL("16");
    S_PlayBackgroundTrack("sound/test/music_loop.wav", "sound/test/music_loop.wav");
    EXPECT_TRUE(alState.musicPlaying);
    EXPECT_EQ(alState.musicIntro, nullptr) << "intro and loop name the same file";
    EXPECT_NE(alState.musicLoopStream, nullptr);
    EXPECT_TRUE(alState.sources[alState.musicSourceIndex].locked);

    // A long frame drains all four buffers: refilled and restarted.
    Sleep(400);
    Test_StartPrintCapture();
    S_RunFrame();
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("^3Restarted OpenAL music\n"), std::string::npos) << printed;
    EXPECT_EQ(SourceInt(alState.musicSourceIndex, AL_SOURCE_STATE), AL_PLAYING);

    S_EndBackgroundTrack();
    EXPECT_FALSE(alState.musicPlaying);
    EXPECT_EQ(alState.musicSourceIndex, -1);
    EXPECT_EQ(alState.musicLoopStream, nullptr);

    S_PlayBackgroundTrack("sound/test/nothing.wav", nullptr);
    EXPECT_FALSE(alState.musicPlaying) << "no file: silence, no message of its own";
}
