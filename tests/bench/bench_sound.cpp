// Sound benchmarks, each a ratio measured in one run:
//
//   mixer pass     painting 4096 frames with 96 channels and 96 loop
//                  channels playing, against the 0.186 s of audio it makes
//                  (below 1: faster than real time; the share of one core)
//   load 44.1 kHz  decoding a one-second 44.1 kHz WAV and resampling it into
//                  sample memory, against reading the same file whole, and
//                  against the second of audio
//   OpenAL frame   the OpenAL back end's per-frame update with 96 sources
//                  busy (64 effects following their entities, 32 loops
//                  renewed), against the frame budget at com_maxfps 85
//
// The mixer paints into the stand-in DirectSound buffer of the sound tests;
// OpenAL runs on the project's OpenAL32.dll writing a wave file.  The best
// of several rounds counts, to keep the noise of the host out of the figure.
#include <stdio.h>
#include <windows.h>

#include <string>

#include "client/snd_openal.h"
#include "support/pk3_fixtures.h"
#include "support/test_support.h"
#include "tests/client/snd_fake_dsound.h"
#include "win32/win_local.h"

namespace {

const int kRounds = 5;
const float kOrigin[3] = {0, 0, 0};
const float kAxis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const float kStill[3] = {0, 0, 0};

double Now()
{
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return (double)t.QuadPart / (double)f.QuadPart;
}

std::string testSounds = std::string(JEXAL_BINARY_DIR) + "/testsounds/";
std::string dataRoot;

void Copy(const std::string &from, const std::string &to)
{
    CopyFileA((testSounds + from).c_str(), (dataRoot + "/basej3/" + to).c_str(), FALSE);
}

void MakeData()
{
    dataRoot = Test_ScratchDir("bench_sound");
    Test_WriteFile(dataRoot + "/basej3/default.cfg", "// sound benchmark\n");
    Test_MakeDirs(dataRoot + "/basej3/sound/feedback");
    Test_MakeDirs(dataRoot + "/basej3/sound/bench");
    Copy("hit.wav", "sound/feedback/hit.wav");
    Copy("tone660_44k.wav", "sound/bench/load44k.wav");
    for (int i = 0; i < 96; i++) {
        char name[64];
        snprintf(name, sizeof(name), "sound/bench/loop%d.wav", i);
        Copy("loop1000.wav", name);
        snprintf(name, sizeof(name), "sound/bench/tone%d.wav", i);
        Copy(i & 1 ? "tone440.wav" : "tone1000.wav", name);
    }
    Cvar_SetForced("fs_basepath", dataRoot.c_str());
    Cvar_SetForced("fs_homepath", dataRoot.c_str());
    Cvar_SetForced("fs_cdpath", "");
    FS_Startup("basej3");
}

void StartBackend(bool openal)
{
    Cvar_Get("s_useOpenAL", "1", CVF_ARCHIVE);
    Cvar_SetForced("s_useOpenAL", openal ? "1" : "0");
    Cvar_Get("s_alDriver", "OpenAL32.dll", CVF_ARCHIVE);
    Cvar_SetForced("s_alDriver", (std::string(JEXAL_BINARY_DIR) + "/OpenAL32.dll").c_str());
    S_StartSoundSystem();
    S_StartRegistration();
}

// 96 positioned one-shot sounds and 96 loops of distinct sounds around the
// listener: every channel and every loop channel busy.
void FillScene(int tones[96], int loops[96])
{
    for (int i = 0; i < 96; i++) {
        char name[64];
        snprintf(name, sizeof(name), "sound/bench/tone%d.wav", i);
        tones[i] = S_RegisterSfx(name, 0);
        snprintf(name, sizeof(name), "sound/bench/loop%d.wav", i);
        loops[i] = S_RegisterSfx(name, 0);
    }
}

float Around(int i, int axis)
{
    float angle = i * 0.37f;
    return axis == 0 ? 300 * cosf(angle) : axis == 1 ? 300 * sinf(angle) : 0;
}

void BenchMixerPass()
{
    FakeDirectSound device;
    dsState.standIn = &device;
    StartBackend(false);
    int tones[96], loops[96];
    FillScene(tones, loops);
    for (int i = 0; i < 96; i++) {
        float at[3] = {Around(i, 0), Around(i, 1), 0};
        S_PlaySound(at, i + 1, 1, tones[i]);
        S_SetEntityOrigin(200 + i, at);
        S_SetLoopingSound(200 + i, at, kStill, loops[i]);
    }
    S_SetListener(0, kOrigin, kAxis, 0);
    int busy = 0;
    for (const mixChannel_t &ch : mix.channels)
        busy += ch.sfx != nullptr;
    for (mixChannel_t &ch : mix.channels)
        ch.startSample = 1000;

    const int passes = 60;
    double best = 1e9;
    for (int round = 0; round < kRounds; round++) {
        SNDDMA_BeginPainting();
        double start = Now();
        for (int p = 0; p < passes; p++) {
            mix.paintedTime = 1000;
            S_PaintChannelsUntil(1000 + PAINT_BUFFER_FRAMES);
        }
        double t = Now() - start;
        SNDDMA_EndPainting();
        if (t < best)
            best = t;
    }
    double audio = passes * PAINT_BUFFER_FRAMES / 22050.0;
    printf("mixer pass: %d channels, %d loop channels, %d frames a pass: %.3f ms a pass, "
           "ratio to the audio's own time %.4f\n",
           busy, mix.numLoopChannels, (int)PAINT_BUFFER_FRAMES, best / passes * 1000, best / audio);

    // Loading and resampling one second of 44.1 kHz sound.
    sfx_t *sfx = S_FindName("sound/bench/load44k.wav");
    const int loads = 40;
    double bestLoad = 1e9, bestRead = 1e9;
    for (int round = 0; round < kRounds; round++) {
        double start = Now();
        for (int i = 0; i < loads; i++) {
            S_LoadSoundData(sfx);
            S_FreeSoundChunks(sfx);
        }
        double t = Now() - start;
        if (t < bestLoad)
            bestLoad = t;
        start = Now();
        for (int i = 0; i < loads; i++) {
            void *buffer = nullptr;
            FS_ReadFile("sound/bench/load44k.wav", &buffer);
            FS_FreeFile(buffer);
        }
        t = Now() - start;
        if (t < bestRead)
            bestRead = t;
    }
    printf("load 44.1 kHz: one second into %d samples: %.3f ms, ratio to a plain read of the file "
           "%.2f, ratio to the second of audio %.5f\n",
           22050, bestLoad / loads * 1000, bestLoad / bestRead, bestLoad / loads);
    S_StopSoundSystem();
    dsState.standIn = nullptr;
}

void BenchOpenALFrame()
{
    std::string wave = dataRoot + "/bench-openal.wav";
    SetEnvironmentVariableA("JEXAL_AL_WAVEFILE", wave.c_str());
    StartBackend(true);
    if (strcmp(Cvar_StringValue("s_backend"), "OpenAL")) {
        printf("OpenAL frame: OpenAL32.dll did not start\n");
        S_StopSoundSystem();
        return;
    }
    int tones[96], loops[96];
    FillScene(tones, loops);
    for (int i = 0; i < 64; i++) {
        float at[3] = {Around(i, 0), Around(i, 1), 0};
        S_SetEntityOrigin(i + 1, at);
        S_PlaySound(nullptr, i + 1, 1, tones[i]);
    }

    const int frames = 200;
    double best = 1e9;
    int active = 0;
    for (int round = 0; round < kRounds; round++) {
        double start = Now();
        for (int f = 0; f < frames; f++) {
            // What a client game frame does: move the entities, renew the
            // loops, set the listener, run the sound frame.
            S_ResetLoopingSounds(0);
            for (int i = 0; i < 64; i++) {
                float at[3] = {Around(i + f, 0), Around(i + f, 1), 0};
                S_SetEntityOrigin(i + 1, at);
            }
            for (int i = 0; i < 32; i++) {
                float at[3] = {Around(i, 1), Around(i, 0), 0};
                S_SetEntityOrigin(200 + i, at);
                S_SetLoopingSound(200 + i, at, kStill, loops[i]);
            }
            S_SetListener(0, kOrigin, kAxis, 0);
            S_RunFrame();
        }
        double t = Now() - start;
        if (t < best)
            best = t;
        active = 0;
        for (int i = 0; i < alState.sourceCount; i++)
            active += alState.sources[i].active;
        // Sources of sounds that ended are started again for the next round.
        for (int i = 0; i < 64; i++)
            S_PlaySound(nullptr, i + 1, 1, tones[i]);
    }
    printf("OpenAL frame: %d sources busy: %.3f ms a frame, ratio to the frame budget at 85 fps "
           "%.4f\n",
           active, best / frames * 1000, (best / frames) / (1.0 / 85));
    S_StopSoundSystem();
    SetEnvironmentVariableA("JEXAL_AL_WAVEFILE", nullptr);
}

}  // namespace

int main()
{
    TestEngine_InitHunk(64);
    MakeData();
    Test_StartPrintCapture();
    BenchMixerPass();
    BenchOpenALFrame();
    std::string printed = Test_StopPrintCapture();
    (void)printed;
    FS_Teardown();
    Test_RemoveScratch();
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
