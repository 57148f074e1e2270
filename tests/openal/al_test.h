// Test rig of the audio library: loads OpenAL32.dll from the build tree as a
// program would (LoadLibrary + GetProcAddress), opens the wave-file device
// on a scratch file and measures what it wrote.
//
// Scenes are measured by numbers, never by timing: every source of a scene
// starts in one alSourcePlayv and stops in one alSourceStopv, so the part
// of the file that sounds is stationary from its first frame to its last;
// a silent "clock" source started with them tells through its offset how
// much the mixer has really played, whatever the machine's load.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "openal/al_api.h"

struct AlLibrary {
    HMODULE dll = nullptr;
#define AL_TEST_POINTER(ret, name, args) JAL_PFN(name) name = nullptr;
    JAL_AL_ENTRIES(AL_TEST_POINTER)
    JAL_ALC_ENTRIES(AL_TEST_POINTER)
#undef AL_TEST_POINTER
    int missing = 0;  // entry points the library lacks

    // Loads the library at `path` and binds every entry point.
    bool Load(const std::string &path);
};

extern AlLibrary al;

// Path of the library the build made (next to jexal3.exe).
std::string AlTest_LibraryPath(void);

// Sets or (value null) removes an environment variable of this process.
void AlTest_SetEnv(const char *name, const char *value);

// ---------------------------------------------------------------------------
// Sound data
std::vector<int16_t> AlTest_Tone(double freq, int rate, int frames, double amplitude, double phase = 0);
// Two channels interleaved.
std::vector<int16_t> AlTest_Interleave(const std::vector<int16_t> &left, const std::vector<int16_t> &right);
// A buffer holding 16-bit samples (mono or stereo by `channels`).
ALuint AlTest_Buffer(const std::vector<int16_t> &samples, int channels, int rate);

// Waits (up to half a minute) until the source has stopped; its last state.
ALint AlTest_WaitStopped(ALuint source);

// ---------------------------------------------------------------------------
// What a device wrote
struct AlWave {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::vector<int16_t> samples;  // interleaved stereo
    int Frames() const { return (int)(samples.size() / 2); }
    int At(int channel, int frame) const { return samples[(size_t)frame * 2 + channel]; }
};

bool AlTest_ReadWave(const std::string &path, AlWave *out);

struct AlRegion {
    int begin = 0, end = 0;  // [begin, end) frames; empty when all silent
    int Length() const { return end - begin; }
};
// From the first to the last frame with a sample above the threshold.
AlRegion AlTest_Sounding(const AlWave &w, int threshold = 0);
// The stretches of sound separated by at least `gap` silent frames.
std::vector<AlRegion> AlTest_Stretches(const AlWave &w, int gap, int threshold = 0);
// Amplitude (1 = full scale) of the component at `freq` over frames
// [begin, begin + count): count should span whole periods of every
// frequency in the sound.
double AlTest_Amplitude(const AlWave &w, int channel, int begin, int count, double freq);
// Frequency from rising zero crossings over the frames.
double AlTest_Frequency(const AlWave &w, int channel, int begin, int count);
// Largest difference of neighbouring samples over the frames.
int AlTest_MaxJump(const AlWave &w, int channel, int begin, int count);

// ---------------------------------------------------------------------------
// A scene: a wave-file device on its own file with one current context.
class AlScene {
  public:
    explicit AlScene(const std::string &path);
    ~AlScene();
    bool Ok() const { return device && context; }
    ALCdevice *device = nullptr;
    ALCcontext *context = nullptr;
    std::string path;

    // A source playing a buffer, looping unless told otherwise.
    ALuint Source(ALuint buffer, bool looping = true);
    // Starts the sources together and waits until the mixer has played
    // `seconds` of them.
    void Run(const std::vector<ALuint> &sources, double seconds);
    // Runs the sources, stops them together, closes the device and reads
    // the file.
    AlWave Play(const std::vector<ALuint> &sources, double seconds);
    // Closes the device and reads what it wrote.
    AlWave Finish(void);

  private:
    ALuint clockBuffer = 0, clock = 0;
};

// The test's own scratch folder (created empty).
std::string AlTest_Dir(void);

// Fixture: loads the library and points the wave-file device into the
// test's scratch folder.
class AlTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string dir;
    // A scene writing `name` in the scratch folder.
    std::string File(const std::string &name) const { return dir + "/" + name; }
};
