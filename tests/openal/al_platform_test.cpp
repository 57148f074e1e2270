// The platform output device ("Generic Software", the wave output of WinMM).
//
// Whether it opens depends on the machine having an audio server, so on
// its own this case only asks for a clean outcome either way.
// test_platform_output.py runs it against an audio server of its own
// (JEXAL_AL_TEST_PLATFORM set) and checks what reached the server's sink: a
// 400 Hz tone in the right channel only.
#include <stdlib.h>

#include "al_test.h"

namespace {

class AlPlatform : public AlTest {};

TEST_F(AlPlatform, PlaysAToneToTheRightThroughTheWaveOutput)
{
    char flag[8];
    bool required = GetEnvironmentVariableA("JEXAL_AL_TEST_PLATFORM", flag, sizeof(flag)) > 0;
    ALCdevice *dev = al.alcOpenDevice(JAL_DEVICE_SOFTWARE);
    if (!dev) {
        EXPECT_FALSE(required) << "the platform output did not open";
        EXPECT_EQ(al.alcGetError(nullptr), ALC_INVALID_VALUE);
        return;
    }
    EXPECT_STREQ(al.alcGetString(dev, ALC_DEVICE_SPECIFIER), JAL_DEVICE_SOFTWARE);
    ALCcontext *ctx = al.alcCreateContext(dev, nullptr);
    ASSERT_NE(ctx, nullptr);
    al.alcMakeContextCurrent(ctx);
    al.alDistanceModel(AL_NONE);
    ALuint b = AlTest_Buffer(AlTest_Tone(400, 44100, 44100, 0.5), 1, 44100);
    // A silent clock beside the tone: its offset is the time played.
    ALuint clockBuffer = AlTest_Buffer(std::vector<int16_t>(441000, 0), 1, 44100);
    ALuint s[2];
    al.alGenSources(2, s);
    al.alSourcei(s[0], AL_BUFFER, (ALint)b);
    al.alSourcei(s[0], AL_LOOPING, AL_TRUE);
    al.alSource3f(s[0], AL_POSITION, 10, 0, 0);
    al.alSourcei(s[1], AL_BUFFER, (ALint)clockBuffer);
    al.alSourcePlayv(2, s);
    for (int i = 0; i < 30000; i++) {
        ALfloat played = 0;
        al.alGetSourcef(s[1], AL_SEC_OFFSET, &played);
        if (played >= 1.5f)
            break;
        Sleep(2);
    }
    // The output holds what was mixed ahead; let it drain before closing.
    Sleep(300);
    al.alSourceStopv(2, s);
    EXPECT_EQ(al.alGetError(), AL_NO_ERROR);
    al.alcMakeContextCurrent(nullptr);
    al.alcDestroyContext(ctx);
    EXPECT_TRUE(al.alcCloseDevice(dev));
}

}  // namespace
