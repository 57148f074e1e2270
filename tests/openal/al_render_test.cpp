// What the library mixes, measured in the wave file it writes: gains,
// panning by position and orientation, distance models, cones, pitch and
// doppler as frequency, formats, looping, offsets and queued streaming.
//
// Most scenes play several looping tones at once, each at its own frequency
// on a 10 Hz grid, and read each tone's amplitude per channel over whole
// tenths of a second: the tones are then orthogonal and every case of a
// table is measured from one file.
#include <math.h>

#include "al_test.h"

namespace {

const double kAmp = 0.1;           // amplitude of each test tone
const double kCentre = 0.70710678;  // equal-power gain of a source ahead
const int kRate = 44100;

// A second of a tone at the output rate: loops without a seam.
ALuint LoopTone(double freq, double amplitude = kAmp)
{
    return AlTest_Buffer(AlTest_Tone(freq, kRate, kRate, amplitude), 1, kRate);
}

// The measuring window: whole tenths of a second from the start of sound.
int Window(const AlWave &w, AlRegion *r)
{
    *r = AlTest_Sounding(w);
    return r->Length() / 4410 * 4410;
}

struct Voice {
    ALuint source;
    double freq, left, right;  // expected amplitudes (1 = full scale)
    std::string what;
};

// A voice straight ahead (or at the listener) at this overall gain.
Voice Centred(ALuint source, double freq, double gain, const std::string &what)
{
    double e = kAmp * gain * kCentre;
    return {source, freq, e, e, what};
}

// Plays the voices together and checks each one's amplitude per channel;
// setting them up must have raised no error.
void CheckVoices(AlScene &scene, const std::vector<Voice> &voices, double tolerance = 0.01, double floor = 2e-4)
{
    ASSERT_EQ(al.alGetError(), AL_NO_ERROR);
    std::vector<ALuint> sources;
    for (const Voice &v : voices)
        sources.push_back(v.source);
    AlWave w = scene.Play(sources, 0.5);
    AlRegion r;
    int n = Window(w, &r);
    ASSERT_GE(n, 4410 * 4) << "too little sound in " << scene.path;
    for (const Voice &v : voices) {
        double l = AlTest_Amplitude(w, 0, r.begin, n, v.freq);
        double rt = AlTest_Amplitude(w, 1, r.begin, n, v.freq);
        EXPECT_NEAR(l, v.left, tolerance * v.left + floor) << v.what << " (left)";
        EXPECT_NEAR(rt, v.right, tolerance * v.right + floor) << v.what << " (right)";
    }
}

void SetPosition(ALuint s, float x, float y, float z)
{
    al.alSource3f(s, AL_POSITION, x, y, z);
}

class AlRender : public AlTest {};

// ---------------------------------------------------------------------------

TEST_F(AlRender, GainsAndTheirLimits)
{
    struct Case {
        float gain, minGain, maxGain, distance;
        double expected;
        const char *what;
    } cases[] = {
        {1.0f, 0, 1, 0, 1.0, "unit gain"},
        {0.5f, 0, 1, 0, 0.5, "half gain"},
        {0.25f, 0, 1, 0, 0.25, "quarter gain"},
        {2.0f, 0, 1, 0, 1.0, "gain above the maximum gain"},
        {1.0f, 0, 0.3f, 0, 0.3, "maximum gain"},
        {0.1f, 0.4f, 1, 0, 0.4, "minimum gain"},
        {1.0f, 0, 1, 4, 0.25, "inverse distance at 4"},
        {1.0f, 0.2f, 1, 100, 0.2, "minimum gain after distance"},
    };
    AlScene scene(File("gains.wav"));
    ASSERT_TRUE(scene.Ok());
    std::vector<Voice> voices;
    double freq = 300;
    for (const Case &c : cases) {
        ALuint s = scene.Source(LoopTone(freq));
        al.alSourcef(s, AL_GAIN, c.gain);
        al.alSourcef(s, AL_MIN_GAIN, c.minGain);
        al.alSourcef(s, AL_MAX_GAIN, c.maxGain);
        SetPosition(s, 0, 0, -c.distance);
        voices.push_back(Centred(s, freq, c.expected, c.what));
        freq += 150;
    }
    CheckVoices(scene, voices);
}

TEST_F(AlRender, ListenerGainScalesEverySource)
{
    AlScene scene(File("listener_gain.wav"));
    ASSERT_TRUE(scene.Ok());
    al.alListenerf(AL_GAIN, 0.5f);
    ALuint a = scene.Source(LoopTone(400)), b = scene.Source(LoopTone(700));
    al.alSourcef(b, AL_GAIN, 0.8f);
    CheckVoices(scene, {Centred(a, 400, 0.5, "gain 1"), Centred(b, 700, 0.4, "gain 0.8")});
}

TEST_F(AlRender, PanningFollowsPositionAndListenerOrientation)
{
    struct Placed {
        float x, y, z;
        bool relative;
        double left, right;  // gain per channel
        const char *what;
    };
    struct Scene {
        float position[3], at[3], up[3];
        std::vector<Placed> sources;
        const char *what;
    } scenes[] = {
        {{0, 0, 0}, {0, 0, -1}, {0, 1, 0},
         {{10, 0, 0, false, 0, 1, "right"},
          {-10, 0, 0, false, 1, 0, "left"},
          {0, 0, -10, false, kCentre, kCentre, "ahead"},
          {0, 0, 10, false, kCentre, kCentre, "behind"},
          {0, 10, 0, false, kCentre, kCentre, "above"},
          {3, 0, -4, false, 0.30901699, 0.95105652, "ahead, to the right"},
          {-4, 0, -3, false, 0.98768834, 0.15643447, "ahead, far to the left"}},
         "default orientation"},
        {{100, 0, 0}, {1, 0, 0}, {0, 1, 0},
         {{100, 0, 10, false, 0, 1, "right of a listener facing +x"},
          {100, 0, -10, false, 1, 0, "left of a listener facing +x"},
          {110, 0, 0, false, kCentre, kCentre, "ahead of a listener facing +x"},
          {5, 0, 0, true, 0, 1, "relative, right"},
          {-5, 0, 0, true, 1, 0, "relative, left"}},
         "listener turned to +x"},
        {{0, 0, 0}, {0, 0, -1}, {0, -1, 0},
         {{10, 0, 0, false, 1, 0, "+x for an upside-down listener"},
          {-10, 0, 0, false, 0, 1, "-x for an upside-down listener"}},
         "listener upside down"},
    };
    int k = 0;
    for (const Scene &sc : scenes) {
        SCOPED_TRACE(sc.what);
        AlScene scene(File("pan" + std::to_string(k++) + ".wav"));
        ASSERT_TRUE(scene.Ok());
        al.alDistanceModel(AL_NONE);
        al.alListenerfv(AL_POSITION, sc.position);
        const float orientation[6] = {sc.at[0], sc.at[1], sc.at[2], sc.up[0], sc.up[1], sc.up[2]};
        al.alListenerfv(AL_ORIENTATION, orientation);
        std::vector<Voice> voices;
        double freq = 300;
        for (const Placed &p : sc.sources) {
            ALuint s = scene.Source(LoopTone(freq));
            SetPosition(s, p.x, p.y, p.z);
            al.alSourcei(s, AL_SOURCE_RELATIVE, p.relative ? AL_TRUE : AL_FALSE);
            voices.push_back({s, freq, kAmp * p.left, kAmp * p.right, p.what});
            freq += 200;
        }
        CheckVoices(scene, voices);
    }
}

TEST_F(AlRender, EachDistanceModelAttenuates)
{
    const float none = -1;  // leave the default maximum distance
    struct Case {
        float ref, maxd, rolloff, distance, gain;
        double expected;
    };
    struct Model {
        ALenum model;
        const char *name;
        std::vector<Case> cases;
    } models[] = {
        {AL_NONE, "none", {{1, none, 1, 10, 1, 1.0}, {1, 2, 1, 4, 0.5f, 0.5}}},
        {AL_INVERSE_DISTANCE, "inverse",
         {{1, none, 1, 4, 1, 0.25}, {2, none, 0.5f, 6, 1, 0.5}, {1, none, 1, 0.5f, 0.25f, 0.5}, {1, 2, 1, 4, 1, 0.25}}},
        {AL_INVERSE_DISTANCE_CLAMPED, "inverse clamped",
         {{1, 2, 1, 4, 1, 0.5}, {1, none, 1, 0.5f, 0.25f, 0.25}, {1, none, 1, 4, 1, 0.25}}},
        {AL_LINEAR_DISTANCE, "linear",
         {{1, 5, 1, 3, 1, 0.5}, {1, 5, 0.5f, 5, 1, 0.5}, {1, 5, 0.5f, 7, 1, 0.25}, {1, 5, 1, 0.5f, 0.25f, 0.28125},
          {1, 5, 1, 7, 1, 0.0}}},
        {AL_LINEAR_DISTANCE_CLAMPED, "linear clamped",
         {{1, 5, 0.5f, 9, 1, 0.5}, {1, 5, 1, 3, 1, 0.5}, {1, 5, 1, 0.5f, 0.25f, 0.25}}},
        {AL_EXPONENT_DISTANCE, "exponent",
         {{1, none, 2, 2, 1, 0.25}, {1, none, 1, 4, 1, 0.25}, {1, none, 1, 0.5f, 0.25f, 0.5}, {2, none, 1, 8, 1, 0.25}}},
        {AL_EXPONENT_DISTANCE_CLAMPED, "exponent clamped", {{1, 2, 1, 4, 1, 0.5}, {1, none, 1, 0.5f, 0.25f, 0.25}}},
    };
    for (const Model &m : models) {
        SCOPED_TRACE(m.name);
        AlScene scene(File(std::string("distance_") + std::to_string(m.model) + ".wav"));
        ASSERT_TRUE(scene.Ok());
        al.alDistanceModel(m.model);
        std::vector<Voice> voices;
        double freq = 300;
        for (const Case &c : m.cases) {
            ALuint s = scene.Source(LoopTone(freq));
            al.alSourcef(s, AL_REFERENCE_DISTANCE, c.ref);
            if (c.maxd != none)
                al.alSourcef(s, AL_MAX_DISTANCE, c.maxd);
            al.alSourcef(s, AL_ROLLOFF_FACTOR, c.rolloff);
            al.alSourcef(s, AL_GAIN, c.gain);
            SetPosition(s, 0, 0, -c.distance);
            char what[96];
            snprintf(what, sizeof(what), "ref %g max %g rolloff %g at %g", c.ref, c.maxd, c.rolloff, c.distance);
            voices.push_back(Centred(s, freq, c.expected, what));
            freq += 250;
        }
        CheckVoices(scene, voices);
    }
}

TEST_F(AlRender, ConesAttenuateOffAxis)
{
    struct Case {
        float dir[3], inner, outer, outerGain;
        double expected;
        const char *what;
    } cases[] = {
        {{0, 0, 1}, 90, 270, 0.2f, 1.0, "facing the listener"},
        {{0, 0, -1}, 90, 270, 0.2f, 0.2, "facing away"},
        {{1, 0, 0}, 90, 270, 0.2f, 0.6, "sideways, between the cones"},
        {{0, 0, 0}, 90, 270, 0.2f, 1.0, "no direction"},
        {{0, 0, -1}, 360, 360, 0.0f, 1.0, "the default cone"},
    };
    AlScene scene(File("cones.wav"));
    ASSERT_TRUE(scene.Ok());
    al.alDistanceModel(AL_NONE);
    std::vector<Voice> voices;
    double freq = 300;
    for (const Case &c : cases) {
        ALuint s = scene.Source(LoopTone(freq));
        SetPosition(s, 0, 0, -10);
        al.alSourcefv(s, AL_DIRECTION, c.dir);
        al.alSourcef(s, AL_CONE_INNER_ANGLE, c.inner);
        al.alSourcef(s, AL_CONE_OUTER_ANGLE, c.outer);
        al.alSourcef(s, AL_CONE_OUTER_GAIN, c.outerGain);
        voices.push_back(Centred(s, freq, c.expected, c.what));
        freq += 200;
    }
    CheckVoices(scene, voices);
}

TEST_F(AlRender, PitchAndBufferRateSetTheFrequency)
{
    AlScene scene(File("pitch.wav"));
    ASSERT_TRUE(scene.Ok());
    ALuint tone400 = LoopTone(400);
    struct Case {
        float pitch;
        double freq;
    } cases[] = {{0.5f, 200}, {1.25f, 500}, {2.0f, 800}, {2.75f, 1100}};
    std::vector<Voice> voices;
    for (const Case &c : cases) {
        ALuint s = scene.Source(tone400);
        al.alSourcef(s, AL_PITCH, c.pitch);
        voices.push_back(Centred(s, c.freq, 1, "pitch " + std::to_string(c.pitch)));
    }
    // A 22050 Hz buffer plays at its own rate on the 44100 Hz output.
    ALuint slow = AlTest_Buffer(AlTest_Tone(300, 22050, 22050, kAmp), 1, 22050);
    voices.push_back(Centred(scene.Source(slow), 300, 1, "22050 Hz buffer"));
    std::vector<ALuint> sources;
    for (const Voice &v : voices)
        sources.push_back(v.source);
    AlWave w = scene.Play(sources, 0.5);
    AlRegion r;
    int n = Window(w, &r);
    ASSERT_GE(n, 4410 * 4);
    for (const Voice &v : voices) {
        // Linear interpolation loses a little of the higher tones.
        EXPECT_NEAR(AlTest_Amplitude(w, 0, r.begin, n, v.freq), v.left, 0.02 * v.left) << v.what;
        EXPECT_NEAR(AlTest_Amplitude(w, 1, r.begin, n, v.freq), v.right, 0.02 * v.right) << v.what;
    }
    // Nothing is left at the tone's own frequency: every copy moved.
    EXPECT_LT(AlTest_Amplitude(w, 0, r.begin, n, 400), 0.001);
}

TEST_F(AlRender, PitchSetsTheLengthOfAOneShotSound)
{
    struct Case {
        float pitch;
        int frames;  // output frames of a 4410-frame 44100 Hz sound
    } cases[] = {{1.0f, 4410}, {2.0f, 2205}, {0.5f, 8820}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pitch);
        AlScene scene(File("length_" + std::to_string(c.frames) + ".wav"));
        ASSERT_TRUE(scene.Ok());
        // A cosine: the first and last samples are loud, so the sounding
        // region is exactly the played one.
        ALuint b = AlTest_Buffer(AlTest_Tone(500, kRate, 4410, 0.5, M_PI / 2), 1, kRate);
        ALuint s = scene.Source(b, false);
        al.alSourcef(s, AL_PITCH, c.pitch);
        AlWave w = scene.Play({s}, 0.4);
        EXPECT_EQ(AlTest_Sounding(w).Length(), c.frames);
    }
}

TEST_F(AlRender, DopplerShiftsTheFrequency)
{
    const float speed = 343.3f;  // the default speed of sound
    struct Case {
        float factor, velocity;    // doppler factor and velocity
        float sourceZ, listenerZ;  // velocities along z; the source is ahead at z = -10
        double freq;               // of a 400 Hz tone
        const char *what;
    } cases[] = {
        {1, 1, 0.2f * speed, 0, 500, "source approaching"},
        {1, 1, -0.2f * speed, 0, 400 * speed / (1.2 * speed), "source receding"},
        {1, 1, 0, -0.25f * speed, 500, "listener approaching"},
        {0, 1, 0.2f * speed, 0, 400, "doppler factor 0"},
        {1, 2, 0.4f * speed, 0, 500, "doppler velocity 2 doubles the speed of sound"},
        {1, 1, 0.2f * speed, 0.2f * speed, 400, "both moving alike"},
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AlScene scene(File("doppler" + std::to_string(k++) + ".wav"));
        ASSERT_TRUE(scene.Ok());
        al.alDistanceModel(AL_NONE);
        al.alDopplerFactor(c.factor);
        al.alDopplerVelocity(c.velocity);
        al.alListener3f(AL_VELOCITY, 0, 0, c.listenerZ);
        ALuint s = scene.Source(LoopTone(400, 0.5));
        SetPosition(s, 0, 0, -10);
        al.alSource3f(s, AL_VELOCITY, 0, 0, c.sourceZ);
        ASSERT_EQ(al.alGetError(), AL_NO_ERROR);
        AlWave w = scene.Play({s}, 0.5);
        AlRegion r = AlTest_Sounding(w);
        ASSERT_GT(r.Length(), 4410);
        EXPECT_NEAR(AlTest_Frequency(w, 0, r.begin, r.Length()), c.freq, c.freq * 0.002);
    }
}

TEST_F(AlRender, StereoBuffersPlayUnpositionedAndEightBitFormatsPlay)
{
    AlScene scene(File("formats.wav"));
    ASSERT_TRUE(scene.Ok());
    // Stereo 16-bit: 300 Hz left, 500 Hz right; placed far to the right
    // with distance attenuation, which a stereo source ignores.
    ALuint stereo = AlTest_Buffer(
        AlTest_Interleave(AlTest_Tone(300, kRate, kRate, kAmp), AlTest_Tone(500, kRate, kRate, kAmp)), 2, kRate);
    ALuint s1 = scene.Source(stereo);
    SetPosition(s1, 20, 0, 0);
    al.alSourcef(s1, AL_GAIN, 0.5f);
    // 8-bit mono and stereo, from unsigned samples around 128.
    auto eight = [](const std::vector<int16_t> &s) {
        std::vector<unsigned char> out;
        for (int16_t v : s)
            out.push_back((unsigned char)(128 + lrint(v / 256.0)));
        return out;
    };
    std::vector<unsigned char> mono8 = eight(AlTest_Tone(700, kRate, kRate, 0.2));
    std::vector<unsigned char> stereo8 =
        eight(AlTest_Interleave(AlTest_Tone(900, kRate, kRate, 0.2), AlTest_Tone(1100, kRate, kRate, 0.2)));
    ALuint b8[2];
    al.alGenBuffers(2, b8);
    al.alBufferData(b8[0], AL_FORMAT_MONO8, mono8.data(), (ALsizei)mono8.size(), kRate);
    al.alBufferData(b8[1], AL_FORMAT_STEREO8, stereo8.data(), (ALsizei)stereo8.size(), kRate);
    ALuint s2 = scene.Source(b8[0]), s3 = scene.Source(b8[1]);
    CheckVoices(scene,
                {{s1, 300, kAmp * 0.5, 0, "stereo left"},
                 {s1, 500, 0, kAmp * 0.5, "stereo right"},
                 {s2, 700, 0.2 * kCentre, 0.2 * kCentre, "mono 8-bit"},
                 {s3, 900, 0.2, 0, "stereo 8-bit left"},
                 {s3, 1100, 0, 0.2, "stereo 8-bit right"}},
                0.02, 1e-3);  // 8-bit rounding spreads a little noise
}

// A cosine at 441 Hz on a 22050 Hz buffer: 50 frames a period.  Played at
// 44100 Hz, neighbouring output samples of a seamless sound differ by at
// most this much (amplitude 0.5).
const int kSeamless = (int)(0.5 * 32767 * 2 * M_PI * 441 / 44100 * 1.02) + 2;

std::vector<int16_t> Cosine441(int start, int frames)
{
    std::vector<int16_t> s((size_t)frames);
    for (int i = 0; i < frames; i++)
        s[i] = (int16_t)lrint(0.5 * 32767 * cos(2 * M_PI * 441 * (start + i) / 22050.0));
    return s;
}

TEST_F(AlRender, LoopingRepeatsWithoutASeamUntilTurnedOff)
{
    AlScene scene(File("looping.wav"));
    ASSERT_TRUE(scene.Ok());
    ALuint b = AlTest_Buffer(Cosine441(0, 500), 1, 22050);  // 10 periods
    ALuint s = scene.Source(b, true);
    // Loop for at least half a second of mixing, then let the pass end.
    scene.Run({s}, 0.5);
    al.alSourcei(s, AL_LOOPING, AL_FALSE);
    EXPECT_EQ(AlTest_WaitStopped(s), AL_STOPPED);
    AlWave w = scene.Finish();
    AlRegion r = AlTest_Sounding(w);
    EXPECT_GE(r.Length(), 22050);
    // Whole passes of 1000 output frames each.
    EXPECT_EQ(r.Length() % 1000, 0) << r.Length();
    EXPECT_LE(AlTest_MaxJump(w, 0, r.begin, r.Length()), kSeamless * kCentre);
    EXPECT_NEAR(AlTest_Frequency(w, 0, r.begin, r.Length()), 441, 0.2);
}

TEST_F(AlRender, QueuedBuffersPlayInOrderWithoutAGap)
{
    AlScene scene(File("queue.wav"));
    ASSERT_TRUE(scene.Ok());
    const int sizes[] = {3001, 2999, 4410, 1, 500, 6000};
    std::vector<ALuint> buffers;
    int start = 0;
    for (int n : sizes) {
        buffers.push_back(AlTest_Buffer(Cosine441(start, n), 1, 22050));
        start += n;
    }
    ALuint s = 0;
    al.alGenSources(1, &s);
    al.alSourceQueueBuffers(s, (ALsizei)buffers.size(), buffers.data());
    ALint value = 0;
    al.alGetSourcei(s, AL_BUFFERS_QUEUED, &value);
    EXPECT_EQ(value, 6);
    al.alGetSourcei(s, AL_SOURCE_TYPE, &value);
    EXPECT_EQ(value, AL_STREAMING);
    al.alSourcePlay(s);
    int lastProcessed = 0;
    ALint state = AL_PLAYING;
    for (int i = 0; i < 30000 && state == AL_PLAYING; i++) {
        al.alGetSourcei(s, AL_SOURCE_STATE, &state);
        al.alGetSourcei(s, AL_BUFFERS_PROCESSED, &value);
        EXPECT_GE(value, lastProcessed);
        lastProcessed = value;
        Sleep(1);
    }
    EXPECT_EQ(state, AL_STOPPED);
    al.alGetSourcei(s, AL_BUFFERS_PROCESSED, &value);
    EXPECT_EQ(value, 6);
    ALuint back[6] = {};
    al.alSourceUnqueueBuffers(s, 6, back);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(back[i], buffers[i]);
    al.alGetSourcei(s, AL_BUFFERS_QUEUED, &value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(al.alGetError(), AL_NO_ERROR);

    AlWave w = scene.Finish();
    AlRegion r = AlTest_Sounding(w);
    EXPECT_EQ(r.Length(), 2 * start);
    EXPECT_LE(AlTest_MaxJump(w, 0, r.begin, r.Length()), kSeamless * kCentre);
    EXPECT_NEAR(AlTest_Frequency(w, 0, r.begin, r.Length()), 441, 0.2);
}

TEST_F(AlRender, StreamRefilledAsBuffersAreProcessedPlaysWithoutAGap)
{
    AlScene scene(File("stream.wav"));
    ASSERT_TRUE(scene.Ok());
    // Five buffers of 0.4 s in flight: a refill may come up to 1.6 s late.
    const int chunk = 8820, inFlight = 5, total = 12;
    ALuint buffers[inFlight];
    al.alGenBuffers(inFlight, buffers);
    int made = 0;
    auto fill = [&](ALuint b) {
        std::vector<int16_t> s = Cosine441(made * chunk, chunk);
        al.alBufferData(b, AL_FORMAT_MONO16, s.data(), chunk * 2, 22050);
        made++;
    };
    for (ALuint b : buffers)
        fill(b);
    ALuint s = 0;
    al.alGenSources(1, &s);
    al.alSourceQueueBuffers(s, inFlight, buffers);
    al.alSourcePlay(s);
    ALint state = AL_PLAYING, processed = 0, queued = 0;
    bool starved = false;
    for (int i = 0; i < 60000 && state != AL_STOPPED; i++) {
        al.alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint b = 0;
            al.alSourceUnqueueBuffers(s, 1, &b);
            if (made < total) {
                fill(b);
                al.alSourceQueueBuffers(s, 1, &b);
            }
        }
        al.alGetSourcei(s, AL_SOURCE_STATE, &state);
        al.alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
        if (state == AL_STOPPED && made < total)
            starved = true;
        Sleep(2);
    }
    EXPECT_FALSE(starved);
    EXPECT_EQ(made, total);
    EXPECT_EQ(al.alGetError(), AL_NO_ERROR);
    AlWave w = scene.Finish();
    AlRegion r = AlTest_Sounding(w);
    EXPECT_EQ(r.Length(), 2 * chunk * total);
    EXPECT_LE(AlTest_MaxJump(w, 0, r.begin, r.Length()), kSeamless * kCentre);
}

TEST_F(AlRender, OffsetsSeekAndFollowPlayback)
{
    AlScene scene(File("offsets.wav"));
    ASSERT_TRUE(scene.Ok());
    ALuint b = AlTest_Buffer(Cosine441(0, 22050), 1, 22050);  // one second
    ALuint s = scene.Source(b, false);
    ALint state = 0, sample = 0, byte = 0;
    ALfloat sec = 0;
    al.alGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_INITIAL);
    // Silent at first: only the last play below may reach the file.
    al.alSourcef(s, AL_GAIN, 0);
    // Set before playing: applied by the play.
    al.alSourcef(s, AL_SEC_OFFSET, 0.5f);
    al.alSourcePlay(s);
    al.alGetSourcei(s, AL_SAMPLE_OFFSET, &sample);
    EXPECT_GE(sample, 11025);
    al.alSourcePause(s);
    al.alGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PAUSED);
    // A paused source keeps its place, in every unit.
    al.alGetSourcei(s, AL_SAMPLE_OFFSET, &sample);
    Sleep(100);
    al.alGetSourcei(s, AL_BYTE_OFFSET, &byte);
    al.alGetSourcef(s, AL_SEC_OFFSET, &sec);
    EXPECT_EQ(byte, 2 * sample);
    EXPECT_NEAR(sec, sample / 22050.0, 1.0 / 22050);
    // Seek while paused.
    al.alSourcei(s, AL_SAMPLE_OFFSET, 5000);
    al.alGetSourcei(s, AL_SAMPLE_OFFSET, &sample);
    EXPECT_EQ(sample, 5000);
    al.alSourcef(s, AL_SEC_OFFSET, 1.0f);  // the end is past the sound
    EXPECT_EQ(al.alGetError(), AL_INVALID_VALUE);
    al.alSourceStop(s);
    al.alGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
    al.alGetSourcei(s, AL_SAMPLE_OFFSET, &sample);
    EXPECT_EQ(sample, 0);
    // Audible from the middle to the end.
    al.alSourcef(s, AL_GAIN, 1);
    al.alSourcei(s, AL_SAMPLE_OFFSET, 11025);
    al.alSourcePlay(s);
    EXPECT_EQ(AlTest_WaitStopped(s), AL_STOPPED);
    al.alSourceRewind(s);
    al.alGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_INITIAL);
    EXPECT_EQ(al.alGetError(), AL_NO_ERROR);
    AlWave w = scene.Finish();
    EXPECT_EQ(AlTest_Sounding(w).Length(), 22050);
}

TEST_F(AlRender, ASuspendedContextAppliesChangesWhenProcessed)
{
    AlScene scene(File("suspend.wav"));
    ASSERT_TRUE(scene.Ok());
    ALuint s = scene.Source(LoopTone(400, 0.5));
    ALuint clock = scene.Source(AlTest_Buffer(std::vector<int16_t>(441000, 0), 1, kRate), false);
    auto playedUntil = [&](float seconds) {
        for (int i = 0; i < 30000; i++) {
            ALfloat t = 0;
            al.alGetSourcef(clock, AL_SEC_OFFSET, &t);
            if (t >= seconds)
                return t;
            Sleep(1);
        }
        return 0.0f;
    };
    ALuint both[2] = {s, clock};
    al.alSourcePlayv(2, both);
    playedUntil(0.2f);
    // Silenced while suspended: still heard until the context is processed.
    al.alcSuspendContext(scene.context);
    al.alSourcef(s, AL_GAIN, 0);
    ASSERT_GT(playedUntil(0.5f), 0);
    al.alcProcessContext(scene.context);
    // Mixed time just after the process: the sound ends by then, give or
    // take the block of ramp that follows it.
    ALfloat processedAt = 0;
    al.alGetSourcef(clock, AL_SEC_OFFSET, &processedAt);
    playedUntil(processedAt + 0.2f);
    al.alSourceStopv(2, both);
    AlWave w = scene.Finish();
    AlRegion r = AlTest_Sounding(w);
    EXPECT_GE(r.Length(), (int)(0.5 * kRate));
    EXPECT_LE(r.Length(), (int)(processedAt * kRate) + 2048);
}

}  // namespace
