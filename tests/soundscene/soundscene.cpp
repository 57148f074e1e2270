// Plays one sound scene through the sound system the way the client game
// module drives it each frame: start positioned sounds, renew loops, feed raw
// samples, set the listener, run the sound frame, about every 10 ms.
//
//     soundscene.exe <data dir> <scene> <mixer | OpenAL library path>
//
// The data directory holds basej3 with the test sounds in sound/test.  The
// engine's prints go to standard output, followed by what the scene reports
// (the "channels:" line of the steal scene) and the longest frame it took.  Scenes (the listener stands at
// the origin looking along +x, left is +y, entity 0 is the listener):
//   pan    a 440 Hz tone 300 units to the right, then a 1000 Hz tone to the
//          left, each about a second
//   loop   a 441 Hz loop on an entity ahead, renewed each frame for 1 s,
//          left out for 0.5 s, renewed again for 1 s; a 3 kHz carrier plays
//          locally all along
//   steal  120 five-second tones on entities 1..120, ten a frame
//   raw    2 s of a 600 Hz stereo tone fed as raw samples as time passes,
//          beside the carrier
//   music  music of a 330 Hz intro and a 550 Hz loop, beside the carrier
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include <algorithm>

#include "client/snd_openal.h"
#include "support/test_support.h"

namespace {

char printBuffer[65536];

void FlushPrints(char *text)
{
    fputs(text, stdout);
    fflush(stdout);
}

const float kOrigin[3] = {0, 0, 0};
const float kAxis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const float kStill[3] = {0, 0, 0};

double Seconds(void)
{
    static LARGE_INTEGER start, freq;
    LARGE_INTEGER now;
    if (!start.QuadPart) {
        QueryPerformanceFrequency(&freq);
        QueryPerformanceCounter(&start);
    }
    QueryPerformanceCounter(&now);
    return (double)(now.QuadPart - start.QuadPart) / (double)freq.QuadPart;
}

struct Scene {
    const char *name;
    double length;          // seconds of wall-clock time at least
    int frames;             // and this many frames at least
    void (*start)(void);
    void (*frame)(double t, int frame);
    void (*report)(void);
};

int tone440, tone1000, loop441, carrier;

void StartPan(void)
{
    tone440 = S_RegisterSfx("sound/test/tone440.wav", 0);
    tone1000 = S_RegisterSfx("sound/test/tone1000.wav", 0);
}

void FramePan(double t, int)
{
    static int played;
    const float right[3] = {0, -300, 0}, left[3] = {0, 300, 0};
    if (t >= 0.2 && played == 0) {
        S_PlaySound(right, 5, 1, tone440);
        played = 1;
    }
    if (t >= 1.6 && played == 1) {
        S_PlaySound(left, 6, 1, tone1000);
        played = 2;
    }
}

void StartLoop(void)
{
    loop441 = S_RegisterSfx("sound/test/loop1000.wav", 0);
    carrier = S_RegisterSfx("sound/test/carrier3000.wav", 0);
    S_PlayLocalSound(carrier, 1);
}

void FrameLoop(double t, int)
{
    const float ahead[3] = {60, 0, 0};
    S_ResetLoopingSounds(0);
    S_SetEntityOrigin(3, ahead);
    bool on = (t >= 0.2 && t < 1.2) || (t >= 1.7 && t < 2.7);
    if (on)
        S_SetLoopingSound(3, ahead, kStill, loop441);
}

void StartSteal(void)
{
    // Five seconds long: none ends while the scene runs, however slowly.
    tone440 = S_RegisterSfx("sound/test/carrier3000.wav", 0);
}

void FrameSteal(double, int frame)
{
    const float near1[3] = {40, 0, 0};
    for (int i = 0; i < 10; i++) {
        int entity = frame * 10 + i + 1;
        if (entity <= 120)
            S_PlaySound(near1, entity, 1, tone440);
    }
}

void ReportSteal(void)
{
    // Which entities still own a channel (mixer) or a source (OpenAL).
    std::vector<int> owners;
    if (!strcmp(Cvar_StringValue("s_backend"), "base")) {
        for (const mixChannel_t &ch : mix.channels)
            if (ch.sfx)
                owners.push_back(ch.entityNum);
    } else {
        for (int i = 0; i < alState.sourceCount; i++)
            if (alState.sources[i].active && alState.sources[i].entity > 0)
                owners.push_back(alState.sources[i].entity);
    }
    std::sort(owners.begin(), owners.end());
    printf("channels:");
    for (int e : owners)
        printf(" %d", e);
    printf("\n");
}

std::vector<short> rawTone;
int rawFed;

void StartRaw(void)
{
    carrier = S_RegisterSfx("sound/test/carrier3000.wav", 0);
    S_PlayLocalSound(carrier, 1);
    rawTone.resize(2 * 22050 * 2);
    for (int i = 0; i < 22050 * 2; i++) {
        short v = (short)lrint(12000 * sin(2 * M_PI * 600 * i / 22050.0));
        rawTone[2 * i] = rawTone[2 * i + 1] = v;
    }
}

void FrameRaw(double t, int)
{
    // Keep 0.4 s fed ahead of the clock, from 0.2 s on: well ahead of what
    // the mixer paints, and within its ring of 0.74 s.
    if (t < 0.2)
        return;
    int want = (int)((t - 0.2 + 0.4) * 22050);
    if (want > 22050 * 2)
        want = 22050 * 2;
    if (want > rawFed) {
        S_FeedRawSamples(want - rawFed, 22050, 2, 2, (const byte *)&rawTone[2 * rawFed], 1.0f);
        rawFed = want;
    }
}

void StartMusic(void)
{
    carrier = S_RegisterSfx("sound/test/carrier3000.wav", 0);
    S_PlayLocalSound(carrier, 1);
    S_PlayBackgroundTrack("sound/test/music_intro.wav", "sound/test/music_loop.wav");
}

void FrameNothing(double, int) {}

const Scene kScenes[] = {
    {"pan", 3.2, 0, StartPan, FramePan, nullptr},
    {"loop", 3.2, 0, StartLoop, FrameLoop, nullptr},
    {"steal", 0.3, 13, StartSteal, FrameSteal, ReportSteal},
    {"raw", 2.8, 0, StartRaw, FrameRaw, nullptr},
    {"music", 3.8, 0, StartMusic, FrameNothing, nullptr},
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: soundscene <data dir> <scene> <mixer | OpenAL library>\n");
        return 2;
    }
    const Scene *scene = nullptr;
    for (const Scene &s : kScenes)
        if (!strcmp(s.name, argv[2]))
            scene = &s;
    if (!scene) {
        fprintf(stderr, "unknown scene %s\n", argv[2]);
        return 2;
    }

    TestEngine_InitHunk(64);
    Com_StartPrintCapture(printBuffer, sizeof(printBuffer), FlushPrints);
    Cvar_SetForced("fs_basepath", argv[1]);
    Cvar_SetForced("fs_homepath", argv[1]);
    Cvar_SetForced("fs_cdpath", "");
    FS_Startup("basej3");
    bool openal = strcmp(argv[3], "mixer") != 0;
    Cvar_Get("s_useOpenAL", "1", CVF_ARCHIVE);
    Cvar_SetForced("s_useOpenAL", openal ? "1" : "0");
    Cvar_Get("s_alDriver", "OpenAL32.dll", CVF_ARCHIVE);
    if (openal)
        Cvar_SetForced("s_alDriver", argv[3]);

    S_StartSoundSystem();
    S_StartRegistration();
    printf("backend: %s\n", Cvar_StringValue("s_backend"));
    scene->start();

    double begin = Seconds();
    double last = 0, longest = 0;
    for (int frame = 0;; frame++) {
        double t = Seconds() - begin;
        if (t - last > longest)
            longest = t - last;
        last = t;
        if (t >= scene->length && frame >= scene->frames)
            break;
        // The client game's order: loops and sounds first, then the
        // listener, whose update turns the loops into loop channels.
        scene->frame(t, frame);
        S_SetListener(0, kOrigin, kAxis, 0);
        S_RunFrame();
        Sleep(10);
    }
    if (scene->report)
        scene->report();
    // A busy machine can hold a frame back: the tests then leave out what
    // depends on the mixer keeping ahead of the device.
    printf("longest frame: %d ms\n", (int)(longest * 1000));
    S_StopSoundSystem();
    Com_StopPrintCapture();
    fflush(stdout);
    // As the unit-test programs do: no exit-time teardown under Wine.
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
