// The library's calls without listening: exports, device enumeration and
// configuration, contexts, queries, and the error every bad call sets
// (bad names, null pointers, bad enums, bad handles) without crashing.
#include <stdio.h>
#include <string.h>

#include <functional>
#include <limits>
#include <memory>

#include "al_test.h"

namespace {

class AlCalls : public AlTest {
  protected:
    // A device on a scratch wave file with a current context.
    void OpenScene()
    {
        scene.reset(new AlScene(File("calls.wav")));
        ASSERT_TRUE(scene->Ok());
    }
    std::unique_ptr<AlScene> scene;
};

// The names in a device list: NUL-separated, ended by an empty name.
std::vector<std::string> ListNames(const char *list)
{
    std::vector<std::string> names;
    for (const char *p = list; p && *p; p += strlen(p) + 1)
        names.push_back(p);
    return names;
}

TEST_F(AlCalls, EveryEntryPointIsExportedAndFoundThroughTheLibrary)
{
    EXPECT_EQ(al.missing, 0);
    OpenScene();
#define AL_TEST_CHECK(ret, name, args) \
    EXPECT_EQ(al.alGetProcAddress(#name), (void *)GetProcAddress(al.dll, #name)) << #name; \
    EXPECT_EQ(al.alcGetProcAddress(nullptr, #name), (void *)GetProcAddress(al.dll, #name)) << #name;
    JAL_AL_ENTRIES(AL_TEST_CHECK)
    JAL_ALC_ENTRIES(AL_TEST_CHECK)
#undef AL_TEST_CHECK
    EXPECT_EQ(al.alGetProcAddress("alNoSuchFunction"), nullptr);
    EXPECT_EQ(al.alGetError(), AL_NO_ERROR);
}

TEST_F(AlCalls, DeviceListAndDefaultFollowTheConfiguration)
{
    ASSERT_TRUE(al.alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT"));
    EXPECT_TRUE(al.alcIsExtensionPresent(nullptr, "alc_enumeration_ext"));
    EXPECT_FALSE(al.alcIsExtensionPresent(nullptr, "ALC_NO_SUCH_EXT"));

    // Without a wave file: the platform output only.
    std::vector<std::string> names = ListNames(al.alcGetString(nullptr, ALC_DEVICE_SPECIFIER));
    EXPECT_EQ(names, std::vector<std::string>({JAL_DEVICE_SOFTWARE}));
    EXPECT_STREQ(al.alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER), JAL_DEVICE_SOFTWARE);
    EXPECT_EQ(al.alcOpenDevice(JAL_DEVICE_WAVEFILE), nullptr);
    EXPECT_EQ(al.alcGetError(nullptr), ALC_INVALID_VALUE);

    // With one: the writer comes first and is the default.
    std::string path = File("listed.wav");
    AlTest_SetEnv("JEXAL_AL_WAVEFILE", path.c_str());
    names = ListNames(al.alcGetString(nullptr, ALC_DEVICE_SPECIFIER));
    EXPECT_EQ(names, std::vector<std::string>({JAL_DEVICE_WAVEFILE, JAL_DEVICE_SOFTWARE}));
    EXPECT_STREQ(al.alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER), JAL_DEVICE_WAVEFILE);

    // The default device (no name) is the writer; it names itself.
    ALCdevice *dev = al.alcOpenDevice(nullptr);
    ASSERT_NE(dev, nullptr);
    EXPECT_STREQ(al.alcGetString(dev, ALC_DEVICE_SPECIFIER), JAL_DEVICE_WAVEFILE);
    EXPECT_STREQ(al.alcGetString(dev, ALC_EXTENSIONS), "ALC_ENUMERATION_EXT");
    EXPECT_TRUE(al.alcCloseDevice(dev));
    AlWave w;
    EXPECT_TRUE(AlTest_ReadWave(path, &w));
    EXPECT_EQ(w.rate, 44100);

    EXPECT_EQ(al.alcOpenDevice("No Such Device"), nullptr);
    EXPECT_EQ(al.alcGetError(nullptr), ALC_INVALID_VALUE);
    EXPECT_EQ(al.alcGetError(nullptr), ALC_NO_ERROR);
}

TEST_F(AlCalls, ConfigFileBesideTheLibraryIsReadAndTheEnvironmentWins)
{
    AlTest_SetEnv("JEXAL_AL_RATE", nullptr);
    // A copy of the library in the scratch folder, with its own file.
    std::string copy = dir + "/OpenAL32.dll";
    ASSERT_TRUE(CopyFileA(AlTest_LibraryPath().c_str(), copy.c_str(), FALSE));
    FILE *f = fopen((dir + "/OpenAL32.cfg").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("# test settings\nwavefile from_config.wav\nrate 22050   # a comment\nsources 3\n"
          "buffermemory 1000\nnonsense line\n",
          f);
    fclose(f);
    // The copy loads beside the already loaded library under its own path.
    HMODULE other = LoadLibraryA(copy.c_str());
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, al.dll);
    auto open = (JAL_PFN(alcOpenDevice))(void *)GetProcAddress(other, "alcOpenDevice");
    auto close = (JAL_PFN(alcCloseDevice))(void *)GetProcAddress(other, "alcCloseDevice");
    auto getInt = (JAL_PFN(alcGetIntegerv))(void *)GetProcAddress(other, "alcGetIntegerv");
    ASSERT_TRUE(open && close && getInt);

    // What a device opened now reports: rate and sources.
    auto opened = [&](ALCint *rate, ALCint *sources) {
        ALCdevice *dev = open(nullptr);
        if (!dev)
            return false;
        getInt(dev, ALC_FREQUENCY, 1, rate);
        getInt(dev, ALC_MONO_SOURCES, 1, sources);
        return close(dev) == ALC_TRUE;
    };
    ALCint rate = 0, sources = 0;
    ASSERT_TRUE(opened(&rate, &sources));
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(sources, 3);
    AlWave w;
    ASSERT_TRUE(AlTest_ReadWave(dir + "/from_config.wav", &w));  // relative to the file's folder
    EXPECT_EQ(w.rate, 22050);

    AlTest_SetEnv("JEXAL_AL_RATE", "48000");
    ASSERT_TRUE(opened(&rate, &sources));
    EXPECT_EQ(rate, 48000);
    // A value out of range is ignored: the file's setting stays.
    AlTest_SetEnv("JEXAL_AL_RATE", "5");
    ASSERT_TRUE(opened(&rate, &sources));
    EXPECT_EQ(rate, 22050);
    FreeLibrary(other);
}

TEST_F(AlCalls, DeviceAndContextQueries)
{
    OpenScene();
    ALCint v[16] = {};
    al.alcGetIntegerv(nullptr, ALC_MAJOR_VERSION, 1, &v[0]);
    al.alcGetIntegerv(nullptr, ALC_MINOR_VERSION, 1, &v[1]);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 1);
    ALCint size = 0;
    al.alcGetIntegerv(scene->device, ALC_ATTRIBUTES_SIZE, 1, &size);
    ASSERT_GT(size, 0);
    ASSERT_LE(size, 16);
    al.alcGetIntegerv(scene->device, ALC_ALL_ATTRIBUTES, size, v);
    EXPECT_EQ(v[size - 1], 0);
    bool sawRate = false;
    for (int i = 0; i + 1 < size; i += 2)
        if (v[i] == ALC_FREQUENCY)
            sawRate = v[i + 1] == 44100;
    EXPECT_TRUE(sawRate);
    EXPECT_EQ(al.alcGetError(scene->device), ALC_NO_ERROR);

    EXPECT_EQ(al.alcGetCurrentContext(), scene->context);
    EXPECT_EQ(al.alcGetContextsDevice(scene->context), scene->device);
    al.alcSuspendContext(scene->context);
    al.alcProcessContext(scene->context);
    EXPECT_EQ(al.alcGetError(scene->device), ALC_NO_ERROR);

    EXPECT_STREQ(al.alGetString(AL_VERSION), "1.1 jexal");
    EXPECT_NE(al.alGetString(AL_VENDOR), nullptr);
    EXPECT_NE(al.alGetString(AL_RENDERER), nullptr);
    EXPECT_TRUE(al.alIsExtensionPresent("AL_EXT_OFFSET"));
    EXPECT_FALSE(al.alIsExtensionPresent("AL_EXT_OFF"));
    EXPECT_STREQ(al.alGetString(AL_INVALID_NAME), "Invalid Name");
    EXPECT_STREQ(al.alcGetString(nullptr, ALC_INVALID_CONTEXT), "Invalid Context");

    EXPECT_EQ(al.alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
    EXPECT_EQ(al.alGetFloat(AL_DOPPLER_FACTOR), 1.0f);
    EXPECT_EQ(al.alGetFloat(AL_DOPPLER_VELOCITY), 1.0f);
    EXPECT_NEAR(al.alGetDouble(AL_SPEED_OF_SOUND), 343.3, 1e-4);
    al.alDistanceModel(AL_LINEAR_DISTANCE);
    al.alDopplerFactor(0.5f);
    al.alDopplerVelocity(2200.0f);
    ALint model = 0;
    ALfloat factor = 0;
    ALdouble velocity = 0;
    ALboolean on = AL_FALSE;
    al.alGetIntegerv(AL_DISTANCE_MODEL, &model);
    al.alGetFloatv(AL_DOPPLER_FACTOR, &factor);
    al.alGetDoublev(AL_DOPPLER_VELOCITY, &velocity);
    al.alGetBooleanv(AL_DOPPLER_FACTOR, &on);
    EXPECT_EQ(model, AL_LINEAR_DISTANCE);
    EXPECT_EQ(factor, 0.5f);
    EXPECT_EQ(velocity, 2200.0);
    EXPECT_EQ(on, AL_TRUE);
    EXPECT_EQ(al.alGetBoolean(AL_DOPPLER_FACTOR), AL_TRUE);

    struct Named {
        const char *name;
        int value;
    } alNames[] = {{"AL_PITCH", 0x1003},        {"AL_FORMAT_STEREO16", 0x1103},
                   {"AL_INVALID_VALUE", 0xA003}, {"AL_EXPONENT_DISTANCE_CLAMPED", 0xD006},
                   {"AL_SOURCE_RELATIVE", 0x202}, {"AL_NO_SUCH_NAME", 0}},
      alcNames[] = {{"ALC_DEVICE_SPECIFIER", 0x1005}, {"ALC_INVALID_CONTEXT", 0xA002}, {"AL_PITCH", 0}};
    for (const Named &n : alNames)
        EXPECT_EQ(al.alGetEnumValue(n.name), n.value) << n.name;
    for (const Named &n : alcNames)
        EXPECT_EQ(al.alcGetEnumValue(scene->device, n.name), n.value) << n.name;
    EXPECT_EQ(al.alGetError(), AL_NO_ERROR);
}

TEST_F(AlCalls, SourceAndListenerValuesReadBack)
{
    OpenScene();
    ALuint s = 0;
    al.alGenSources(1, &s);
    ASSERT_TRUE(al.alIsSource(s));
    struct Scalar {
        ALenum param;
        float value;
    } scalars[] = {{AL_GAIN, 0.75f},          {AL_MIN_GAIN, 0.1f},           {AL_MAX_GAIN, 0.9f},
                   {AL_PITCH, 1.5f},          {AL_REFERENCE_DISTANCE, 120},  {AL_MAX_DISTANCE, 1024},
                   {AL_ROLLOFF_FACTOR, 2},    {AL_CONE_INNER_ANGLE, 30},     {AL_CONE_OUTER_ANGLE, 90},
                   {AL_CONE_OUTER_GAIN, 0.5f}};
    for (const Scalar &c : scalars) {
        al.alSourcef(s, c.param, c.value);
        ALfloat back = -1, viaVector = -1;
        al.alGetSourcef(s, c.param, &back);
        al.alGetSourcefv(s, c.param, &viaVector);
        EXPECT_EQ(back, c.value) << std::hex << c.param;
        EXPECT_EQ(viaVector, c.value) << std::hex << c.param;
    }
    // Integer forms of scalars.
    al.alSourcei(s, AL_REFERENCE_DISTANCE, 3);
    ALint ref = 0;
    al.alGetSourcei(s, AL_REFERENCE_DISTANCE, &ref);
    EXPECT_EQ(ref, 3);
    for (ALenum vec : {AL_POSITION, AL_VELOCITY, AL_DIRECTION}) {
        al.alSource3f(s, vec, 1, -2, 3.5f);
        ALfloat x, y, z, v[3];
        al.alGetSource3f(s, vec, &x, &y, &z);
        al.alGetSourcefv(s, vec, v);
        EXPECT_TRUE(x == 1 && y == -2 && z == 3.5f && v[0] == 1 && v[1] == -2 && v[2] == 3.5f) << std::hex << vec;
    }
    ALint value = -1;
    al.alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    al.alGetSourcei(s, AL_SOURCE_RELATIVE, &value);
    EXPECT_EQ(value, AL_TRUE);
    al.alSourcei(s, AL_LOOPING, AL_TRUE);
    al.alGetSourcei(s, AL_LOOPING, &value);
    EXPECT_EQ(value, AL_TRUE);
    al.alGetSourcei(s, AL_SOURCE_TYPE, &value);
    EXPECT_EQ(value, AL_UNDETERMINED);
    ALuint b = AlTest_Buffer(std::vector<int16_t>(100, 0), 1, 22050);
    al.alSourcei(s, AL_BUFFER, (ALint)b);
    al.alGetSourcei(s, AL_BUFFER, &value);
    EXPECT_EQ(value, (ALint)b);
    al.alGetSourcei(s, AL_SOURCE_TYPE, &value);
    EXPECT_EQ(value, AL_STATIC);

    ALint info[4];
    for (ALenum p : {AL_FREQUENCY, AL_BITS, AL_CHANNELS, AL_SIZE})
        al.alGetBufferi(b, p, &info[p - AL_FREQUENCY]);
    EXPECT_EQ(info[0], 22050);
    EXPECT_EQ(info[1], 16);
    EXPECT_EQ(info[2], 1);
    EXPECT_EQ(info[3], 200);

    const float orientation[6] = {1, 0, 0, 0, 0, 1};
    al.alListenerfv(AL_ORIENTATION, orientation);
    al.alListener3f(AL_POSITION, 4, 5, 6);
    al.alListenerfv(AL_VELOCITY, orientation);
    al.alListenerf(AL_GAIN, 0.25f);
    ALfloat o[6], x, y, z, g, vel[3];
    al.alGetListenerfv(AL_ORIENTATION, o);
    al.alGetListener3f(AL_POSITION, &x, &y, &z);
    al.alGetListenerfv(AL_VELOCITY, vel);
    al.alGetListenerf(AL_GAIN, &g);
    EXPECT_EQ(memcmp(o, orientation, sizeof(o)), 0);
    EXPECT_TRUE(x == 4 && y == 5 && z == 6);
    EXPECT_TRUE(vel[0] == 1 && vel[1] == 0 && vel[2] == 0);
    EXPECT_EQ(g, 0.25f);
    EXPECT_EQ(al.alGetError(), AL_NO_ERROR);
}

// Each bad call sets exactly its error; the state it would have changed
// stays as it was.
TEST_F(AlCalls, BadCallsSetTheirErrors)
{
    OpenScene();
    ALuint s = 0, playing = 0, streaming = 0;
    al.alGenSources(1, &s);
    al.alGenSources(1, &playing);
    al.alGenSources(1, &streaming);
    ALuint mono = AlTest_Buffer(AlTest_Tone(300, 22050, 22050, 0.1), 1, 22050);
    ALuint stereo = AlTest_Buffer(std::vector<int16_t>(200, 0), 2, 22050);
    ALuint other = AlTest_Buffer(std::vector<int16_t>(200, 0), 1, 22050);
    ALuint empty = 0;
    al.alGenBuffers(1, &empty);
    al.alSourcei(playing, AL_BUFFER, (ALint)mono);
    al.alSourcei(playing, AL_LOOPING, AL_TRUE);
    al.alSourcePlay(playing);
    al.alSourceQueueBuffers(streaming, 1, &other);
    ASSERT_EQ(al.alGetError(), AL_NO_ERROR);
    const ALuint bogus = 987654;
    float f = 0;
    ALint i = 0;
    ALuint names[4] = {};
    unsigned char bytes[8] = {};
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case {
        const char *what;
        std::function<void()> call;
        ALenum error;
    } cases[] = {
        // Bad names
        {"source value of a bad source", [&] { al.alSourcef(bogus, AL_GAIN, 1); }, AL_INVALID_NAME},
        {"read of a bad source", [&] { al.alGetSourcei(bogus, AL_SOURCE_STATE, &i); }, AL_INVALID_NAME},
        {"play of a bad source", [&] { al.alSourcePlay(bogus); }, AL_INVALID_NAME},
        {"play list with a bad source", [&] { ALuint l[2] = {s, bogus}; al.alSourcePlayv(2, l); }, AL_INVALID_NAME},
        {"delete of a bad source", [&] { al.alDeleteSources(1, &bogus); }, AL_INVALID_NAME},
        {"delete of a bad buffer", [&] { al.alDeleteBuffers(1, &bogus); }, AL_INVALID_NAME},
        {"data for a bad buffer", [&] { al.alBufferData(bogus, AL_FORMAT_MONO16, bytes, 2, 22050); }, AL_INVALID_NAME},
        {"read of a bad buffer", [&] { al.alGetBufferi(bogus, AL_SIZE, &i); }, AL_INVALID_NAME},
        {"queue of a bad buffer", [&] { al.alSourceQueueBuffers(s, 1, &bogus); }, AL_INVALID_NAME},
        {"attach a bad buffer", [&] { al.alSourcei(s, AL_BUFFER, (ALint)bogus); }, AL_INVALID_VALUE},
        // Bad enums
        {"unknown source value", [&] { al.alSourcef(s, 0x1234, 1); }, AL_INVALID_ENUM},
        {"vector value as a scalar", [&] { al.alSourcef(s, AL_POSITION, 1); }, AL_INVALID_ENUM},
        {"scalar value as a vector", [&] { al.alSource3f(s, AL_GAIN, 1, 1, 1); }, AL_INVALID_ENUM},
        {"state as a float", [&] { al.alGetSourcef(s, AL_SOURCE_STATE, &f); }, AL_INVALID_ENUM},
        {"setting the state", [&] { al.alSourcei(s, AL_SOURCE_STATE, AL_PLAYING); }, AL_INVALID_ENUM},
        {"unknown listener value", [&] { al.alListenerf(AL_PITCH, 1); }, AL_INVALID_ENUM},
        {"listener integer", [&] { al.alListeneri(AL_GAIN, 1); }, AL_INVALID_ENUM},
        {"unknown buffer value", [&] { al.alGetBufferi(mono, AL_GAIN, &i); }, AL_INVALID_ENUM},
        {"buffer float", [&] { al.alGetBufferf(mono, AL_FREQUENCY, &f); }, AL_INVALID_ENUM},
        {"bad format", [&] { al.alBufferData(empty, 0x1234, bytes, 2, 22050); }, AL_INVALID_ENUM},
        {"unknown state", [&] { al.alGetInteger(AL_GAIN); }, AL_INVALID_ENUM},
        {"unknown string", [&] { al.alGetString(0x1234); }, AL_INVALID_ENUM},
        {"enable", [&] { al.alEnable(AL_SOURCE_RELATIVE); }, AL_INVALID_ENUM},
        {"is enabled", [&] { al.alIsEnabled(AL_SOURCE_RELATIVE); }, AL_INVALID_ENUM},
        // Bad values
        {"negative gain", [&] { al.alSourcef(s, AL_GAIN, -1); }, AL_INVALID_VALUE},
        {"NaN gain", [&] { al.alSourcef(s, AL_GAIN, nan); }, AL_INVALID_VALUE},
        {"NaN position", [&] { al.alSource3f(s, AL_POSITION, 0, nan, 0); }, AL_INVALID_VALUE},
        {"zero pitch", [&] { al.alSourcef(s, AL_PITCH, 0); }, AL_INVALID_VALUE},
        {"maximum gain above 1", [&] { al.alSourcef(s, AL_MAX_GAIN, 1.5f); }, AL_INVALID_VALUE},
        {"cone angle above 360", [&] { al.alSourcef(s, AL_CONE_INNER_ANGLE, 400); }, AL_INVALID_VALUE},
        {"looping 2", [&] { al.alSourcei(s, AL_LOOPING, 2); }, AL_INVALID_VALUE},
        {"negative listener gain", [&] { al.alListenerf(AL_GAIN, -0.5f); }, AL_INVALID_VALUE},
        {"NaN orientation", [&] { float o[6] = {0, 0, -1, 0, nan, 0}; al.alListenerfv(AL_ORIENTATION, o); }, AL_INVALID_VALUE},
        {"negative doppler factor", [&] { al.alDopplerFactor(-1); }, AL_INVALID_VALUE},
        {"zero doppler velocity", [&] { al.alDopplerVelocity(0); }, AL_INVALID_VALUE},
        {"unknown distance model", [&] { al.alDistanceModel(AL_GAIN); }, AL_INVALID_VALUE},
        {"odd size of 16-bit data", [&] { al.alBufferData(empty, AL_FORMAT_MONO16, bytes, 3, 22050); }, AL_INVALID_VALUE},
        {"odd size of stereo data", [&] { al.alBufferData(empty, AL_FORMAT_STEREO16, bytes, 6, 22050); }, AL_INVALID_VALUE},
        {"zero rate", [&] { al.alBufferData(empty, AL_FORMAT_MONO8, bytes, 2, 0); }, AL_INVALID_VALUE},
        {"negative size", [&] { al.alBufferData(empty, AL_FORMAT_MONO8, bytes, -2, 22050); }, AL_INVALID_VALUE},
        {"null data", [&] { al.alBufferData(empty, AL_FORMAT_MONO8, nullptr, 2, 22050); }, AL_INVALID_VALUE},
        {"offset past the end", [&] { al.alSourcef(playing, AL_SEC_OFFSET, 2); }, AL_INVALID_VALUE},
        {"negative offset", [&] { al.alSourcei(playing, AL_SAMPLE_OFFSET, -1); }, AL_INVALID_VALUE},
        {"unqueue more than processed", [&] { al.alSourceUnqueueBuffers(streaming, 1, names); }, AL_INVALID_VALUE},
        {"unqueue from a static source", [&] { al.alSourceUnqueueBuffers(playing, 1, names); }, AL_INVALID_VALUE},
        {"negative count", [&] { al.alGenSources(-1, names); }, AL_INVALID_VALUE},
        {"negative buffer count", [&] { al.alGenBuffers(-1, names); }, AL_INVALID_VALUE},
        {"negative play count", [&] { al.alSourcePlayv(-1, names); }, AL_INVALID_VALUE},
        // Null pointers
        {"null names for new sources", [&] { al.alGenSources(2, nullptr); }, AL_INVALID_VALUE},
        {"null names to delete", [&] { al.alDeleteBuffers(2, nullptr); }, AL_INVALID_VALUE},
        {"null list to play", [&] { al.alSourcePlayv(2, nullptr); }, AL_INVALID_VALUE},
        {"null list to queue", [&] { al.alSourceQueueBuffers(s, 2, nullptr); }, AL_INVALID_VALUE},
        {"null list to unqueue", [&] { al.alSourceUnqueueBuffers(streaming, 1, nullptr); }, AL_INVALID_VALUE},
        {"null source value", [&] { al.alGetSourcei(s, AL_SOURCE_STATE, nullptr); }, AL_INVALID_VALUE},
        {"null source float", [&] { al.alGetSourcef(s, AL_GAIN, nullptr); }, AL_INVALID_VALUE},
        {"null source vector", [&] { al.alSourcefv(s, AL_POSITION, nullptr); }, AL_INVALID_VALUE},
        {"null source vector read", [&] { al.alGetSource3f(s, AL_POSITION, &f, nullptr, &f); }, AL_INVALID_VALUE},
        {"null listener vector", [&] { al.alListenerfv(AL_ORIENTATION, nullptr); }, AL_INVALID_VALUE},
        {"null listener read", [&] { al.alGetListenerfv(AL_POSITION, nullptr); }, AL_INVALID_VALUE},
        {"null buffer read", [&] { al.alGetBufferi(mono, AL_SIZE, nullptr); }, AL_INVALID_VALUE},
        {"null state read", [&] { al.alGetIntegerv(AL_DISTANCE_MODEL, nullptr); }, AL_INVALID_VALUE},
        {"null extension name", [&] { al.alIsExtensionPresent(nullptr); }, AL_INVALID_VALUE},
        {"null function name", [&] { al.alGetProcAddress(nullptr); }, AL_INVALID_VALUE},
        {"null enum name", [&] { al.alGetEnumValue(nullptr); }, AL_INVALID_VALUE},
        // Operations the state forbids
        {"attach to a playing source", [&] { al.alSourcei(playing, AL_BUFFER, (ALint)other); }, AL_INVALID_OPERATION},
        {"queue on a static source", [&] { al.alSourceQueueBuffers(playing, 1, &other); }, AL_INVALID_OPERATION},
        {"queue of another format", [&] { al.alSourceQueueBuffers(streaming, 1, &stereo); }, AL_INVALID_OPERATION},
        {"delete a playing buffer", [&] { al.alDeleteBuffers(1, &mono); }, AL_INVALID_OPERATION},
        {"delete a queued buffer", [&] { al.alDeleteBuffers(1, &other); }, AL_INVALID_OPERATION},
        {"data for a buffer in use", [&] { al.alBufferData(mono, AL_FORMAT_MONO8, bytes, 2, 22050); }, AL_INVALID_OPERATION},
    };
    for (const Case &c : cases) {
        c.call();
        EXPECT_EQ(al.alGetError(), c.error) << c.what;
        EXPECT_EQ(al.alGetError(), AL_NO_ERROR) << c.what << ": error not cleared";
    }
    // Nothing a bad call touched has changed.
    ALint state = 0, queued = 0;
    al.alGetSourcei(playing, AL_SOURCE_STATE, &state);
    al.alGetSourcei(streaming, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(state, AL_PLAYING);
    EXPECT_EQ(queued, 1);
    EXPECT_TRUE(al.alIsBuffer(mono));
    EXPECT_TRUE(al.alIsBuffer(other));
    ALfloat gain = 0;
    al.alGetSourcef(s, AL_GAIN, &gain);
    EXPECT_EQ(gain, 1.0f);
    EXPECT_EQ(al.alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
}

TEST_F(AlCalls, TheFirstErrorStaysUntilRead)
{
    OpenScene();
    al.alSourcef(12345, AL_GAIN, 1);  // invalid name
    al.alEnable(0);                   // invalid enum
    EXPECT_EQ(al.alGetError(), AL_INVALID_NAME);
    EXPECT_EQ(al.alGetError(), AL_NO_ERROR);
    // Errors belong to their context.
    ALCcontext *second = al.alcCreateContext(scene->device, nullptr);
    ASSERT_NE(second, nullptr);
    al.alcMakeContextCurrent(second);
    al.alEnable(0);
    al.alcMakeContextCurrent(scene->context);
    EXPECT_EQ(al.alGetError(), AL_NO_ERROR);
    al.alcMakeContextCurrent(second);
    EXPECT_EQ(al.alGetError(), AL_INVALID_ENUM);
    // Sources too: a source of one context is no name in another.
    ALuint s = 0;
    al.alGenSources(1, &s);
    al.alcMakeContextCurrent(scene->context);
    EXPECT_FALSE(al.alIsSource(s));
    al.alcDestroyContext(second);
}

TEST_F(AlCalls, BadDeviceAndContextHandlesAndCallsWithoutAContext)
{
    ALCdevice *fakeDevice = (ALCdevice *)(uintptr_t)0x1234;
    ALCcontext *fakeContext = (ALCcontext *)(uintptr_t)0x5678;
    struct Case {
        const char *what;
        std::function<void()> call;
        ALCenum error;
    } cases[] = {
        {"close a bad device", [&] { EXPECT_FALSE(al.alcCloseDevice(fakeDevice)); }, ALC_INVALID_DEVICE},
        {"close no device", [&] { EXPECT_FALSE(al.alcCloseDevice(nullptr)); }, ALC_INVALID_DEVICE},
        {"context on a bad device", [&] { EXPECT_EQ(al.alcCreateContext(fakeDevice, nullptr), nullptr); }, ALC_INVALID_DEVICE},
        {"string of a bad device", [&] { EXPECT_EQ(al.alcGetString(fakeDevice, ALC_DEVICE_SPECIFIER), nullptr); }, ALC_INVALID_DEVICE},
        {"integer of a bad device", [&] { ALCint v; al.alcGetIntegerv(fakeDevice, ALC_FREQUENCY, 1, &v); }, ALC_INVALID_DEVICE},
        {"device integer without a device", [&] { ALCint v; al.alcGetIntegerv(nullptr, ALC_FREQUENCY, 1, &v); }, ALC_INVALID_DEVICE},
        {"integer into null", [&] { al.alcGetIntegerv(nullptr, ALC_MAJOR_VERSION, 1, nullptr); }, ALC_INVALID_VALUE},
        {"integer of size 0", [&] { ALCint v; al.alcGetIntegerv(nullptr, ALC_MAJOR_VERSION, 0, &v); }, ALC_INVALID_VALUE},
        {"unknown string", [&] { EXPECT_EQ(al.alcGetString(nullptr, 0x7777), nullptr); }, ALC_INVALID_ENUM},
        {"null extension", [&] { EXPECT_FALSE(al.alcIsExtensionPresent(nullptr, nullptr)); }, ALC_INVALID_VALUE},
        {"null function", [&] { EXPECT_EQ(al.alcGetProcAddress(nullptr, nullptr), nullptr); }, ALC_INVALID_VALUE},
        {"null enum", [&] { EXPECT_EQ(al.alcGetEnumValue(nullptr, nullptr), 0); }, ALC_INVALID_VALUE},
        {"make a bad context current", [&] { EXPECT_FALSE(al.alcMakeContextCurrent(fakeContext)); }, ALC_INVALID_CONTEXT},
        {"destroy a bad context", [&] { al.alcDestroyContext(fakeContext); }, ALC_INVALID_CONTEXT},
        {"suspend a bad context", [&] { al.alcSuspendContext(fakeContext); }, ALC_INVALID_CONTEXT},
        {"process a bad context", [&] { al.alcProcessContext(fakeContext); }, ALC_INVALID_CONTEXT},
        {"device of a bad context", [&] { EXPECT_EQ(al.alcGetContextsDevice(fakeContext), nullptr); }, ALC_INVALID_CONTEXT},
    };
    for (const Case &c : cases) {
        c.call();
        EXPECT_EQ(al.alcGetError(nullptr), c.error) << c.what;
        EXPECT_EQ(al.alcGetError(nullptr), ALC_NO_ERROR) << c.what;
    }
    EXPECT_EQ(al.alcGetError(fakeDevice), ALC_INVALID_DEVICE);

    // With no context current, AL calls do nothing and report so.
    ASSERT_EQ(al.alcGetCurrentContext(), nullptr);
    ALuint names[2] = {7, 7};
    ALint v = 42;
    al.alGenSources(2, names);
    al.alSourcePlay(1);
    al.alGetSourcei(1, AL_SOURCE_STATE, &v);
    al.alBufferData(1, AL_FORMAT_MONO16, nullptr, 0, 0);
    al.alListenerf(AL_GAIN, 1);
    al.alDistanceModel(AL_NONE);
    EXPECT_EQ(names[0], 7u);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(al.alGetInteger(AL_DISTANCE_MODEL), 0);
    EXPECT_EQ(al.alGetError(), AL_INVALID_OPERATION);

    // A context and device closed are handles like any bad one.
    AlScene gone(File("gone.wav"));
    ASSERT_TRUE(gone.Ok());
    ALCdevice *dev = gone.device;
    ALCcontext *ctx = gone.context;
    ALuint b = AlTest_Buffer(std::vector<int16_t>(10, 0), 1, 22050);
    ALuint s = gone.Source(b);
    al.alSourcePlay(s);
    // Closing with the context and buffer still there frees them.
    EXPECT_TRUE(al.alcCloseDevice(dev));
    gone.device = nullptr;
    EXPECT_EQ(al.alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(al.alcMakeContextCurrent(ctx));
    EXPECT_EQ(al.alcGetError(nullptr), ALC_INVALID_CONTEXT);
    EXPECT_FALSE(al.alcCloseDevice(dev));
    EXPECT_EQ(al.alcGetError(nullptr), ALC_INVALID_DEVICE);
}

TEST_F(AlCalls, DestroyingTheCurrentContextLeavesNoneCurrent)
{
    OpenScene();
    al.alcDestroyContext(scene->context);
    scene->context = nullptr;
    EXPECT_EQ(al.alcGetCurrentContext(), nullptr);
    EXPECT_EQ(al.alcGetError(scene->device), ALC_NO_ERROR);
}

TEST_F(AlCalls, ConfiguredLimitsOfSourcesAndBufferMemory)
{
    AlTest_SetEnv("JEXAL_AL_SOURCES", "16");
    AlTest_SetEnv("JEXAL_AL_BUFFERMEMORY", "1000");
    OpenScene();
    // Sources one by one until refused, as a program sizes its pool.
    std::vector<ALuint> pool;
    for (int i = 0; i < 20; i++) {
        ALuint s = 0;
        al.alGenSources(1, &s);
        if (al.alGetError() != AL_NO_ERROR)
            break;
        pool.push_back(s);
    }
    EXPECT_EQ(pool.size(), 16u);
    ALuint more[2];
    al.alDeleteSources(1, &pool.back());
    al.alGenSources(2, more);  // refused whole
    EXPECT_EQ(al.alGetError(), AL_INVALID_VALUE);
    al.alGenSources(1, more);
    EXPECT_EQ(al.alGetError(), AL_NO_ERROR);

    std::vector<unsigned char> data(800, 128);
    ALuint b[2];
    al.alGenBuffers(2, b);
    al.alBufferData(b[0], AL_FORMAT_MONO8, data.data(), 800, 22050);
    EXPECT_EQ(al.alGetError(), AL_NO_ERROR);
    al.alBufferData(b[1], AL_FORMAT_MONO8, data.data(), 400, 22050);
    EXPECT_EQ(al.alGetError(), AL_OUT_OF_MEMORY);
    ALint size = -1;
    al.alGetBufferi(b[1], AL_SIZE, &size);
    EXPECT_EQ(size, 0);
    // Replacing data counts only the difference; deleting frees it.
    al.alBufferData(b[0], AL_FORMAT_MONO8, data.data(), 600, 22050);
    al.alBufferData(b[1], AL_FORMAT_MONO8, data.data(), 400, 22050);
    EXPECT_EQ(al.alGetError(), AL_NO_ERROR);
    al.alDeleteBuffers(1, &b[0]);
    ALuint c = 0;
    al.alGenBuffers(1, &c);
    al.alBufferData(c, AL_FORMAT_MONO8, data.data(), 600, 22050);
    EXPECT_EQ(al.alGetError(), AL_NO_ERROR);
}

TEST_F(AlCalls, QueueCountsAcrossStopsAndRestarts)
{
    OpenScene();
    // Short buffers: the stream runs dry almost at once.
    ALuint b[3];
    for (ALuint &x : b)
        x = AlTest_Buffer(AlTest_Tone(441, 22050, 441, 0.2), 1, 22050);
    ALuint s = 0;
    al.alGenSources(1, &s);
    al.alSourceQueueBuffers(s, 2, b);
    ALint v = -1;
    al.alGetSourcei(s, AL_BUFFERS_PROCESSED, &v);
    EXPECT_EQ(v, 0);
    al.alSourcePlay(s);
    ASSERT_EQ(AlTest_WaitStopped(s), AL_STOPPED);
    ALint state = 0;
    al.alGetSourcei(s, AL_BUFFERS_PROCESSED, &v);
    EXPECT_EQ(v, 2);
    ALuint back[2];
    al.alSourceUnqueueBuffers(s, 2, back);
    EXPECT_EQ(back[0], b[0]);
    EXPECT_EQ(back[1], b[1]);
    // More samples after the stream ran dry: a play starts them.
    al.alSourceQueueBuffers(s, 1, &b[2]);
    al.alGetSourcei(s, AL_BUFFERS_QUEUED, &v);
    EXPECT_EQ(v, 1);
    al.alSourcePlay(s);
    al.alGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_TRUE(state == AL_PLAYING || state == AL_STOPPED);
    al.alGetSourcei(s, AL_BUFFER, &v);
    EXPECT_TRUE(v == (ALint)b[2] || state == AL_STOPPED);
    // A stop marks everything processed; a rewind nothing.
    al.alSourceStop(s);
    al.alGetSourcei(s, AL_BUFFERS_PROCESSED, &v);
    EXPECT_EQ(v, 1);
    al.alSourceRewind(s);
    al.alGetSourcei(s, AL_BUFFERS_PROCESSED, &v);
    EXPECT_EQ(v, 0);
    // Detaching everything leaves the source undetermined again.
    al.alSourcei(s, AL_BUFFER, 0);
    al.alGetSourcei(s, AL_SOURCE_TYPE, &v);
    EXPECT_EQ(v, AL_UNDETERMINED);
    al.alGetSourcei(s, AL_BUFFERS_QUEUED, &v);
    EXPECT_EQ(v, 0);
    al.alDeleteBuffers(3, b);
    EXPECT_EQ(al.alGetError(), AL_NO_ERROR);
    // Playing with nothing queued ends at once.
    al.alSourcePlay(s);
    al.alGetSourcei(s, AL_SOURCE_STATE, &v);
    EXPECT_EQ(v, AL_STOPPED);
}

TEST_F(AlCalls, UnloadingWithADeviceOpenKeepsTheMixerAlive)
{
    // A second handle, so that the unload below drops the last reference
    // the program holds.
    HMODULE extra = LoadLibraryA(AlTest_LibraryPath().c_str());
    ASSERT_EQ(extra, al.dll);
    OpenScene();
    ALuint s = scene->Source(AlTest_Buffer(AlTest_Tone(300, 44100, 44100, 0.1), 1, 44100));
    al.alSourcePlay(s);
    ALCdevice *dev = scene->device;
    scene->device = nullptr;  // left open on purpose
    FreeLibrary(extra);
    FreeLibrary(al.dll);
    Sleep(200);
    // The mixer thread's own reference keeps the code mapped and running.
    EXPECT_NE(GetModuleHandleA("OpenAL32.dll"), nullptr);
    // Closing takes a reference again, as a program must to call in.
    HMODULE again = LoadLibraryA(AlTest_LibraryPath().c_str());
    ASSERT_NE(again, nullptr);
    auto close = (JAL_PFN(alcCloseDevice))(void *)GetProcAddress(again, "alcCloseDevice");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close(dev));
    FreeLibrary(again);
    al = AlLibrary();
}

}  // namespace
