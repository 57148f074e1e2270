// Test rig of the audio library (see al_test.h).
#include "al_test.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "support/test_support.h"

AlLibrary al;

bool AlLibrary::Load(const std::string &path)
{
    if (dll)
        return missing == 0;
    dll = LoadLibraryA(path.c_str());
    if (!dll)
        return false;
    missing = 0;
#define AL_TEST_BIND(ret, name, args) \
    name = (JAL_PFN(name))(void *)GetProcAddress(dll, #name); \
    if (!name) \
        missing++;
    JAL_AL_ENTRIES(AL_TEST_BIND)
    JAL_ALC_ENTRIES(AL_TEST_BIND)
#undef AL_TEST_BIND
    return missing == 0;
}

std::string AlTest_LibraryPath(void)
{
    return std::string(JEXAL_BINARY_DIR) + "/OpenAL32.dll";
}

void AlTest_SetEnv(const char *name, const char *value)
{
    SetEnvironmentVariableA(name, value);
}

std::string AlTest_Dir(void)
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("openal_") + info->test_suite_name() + "_" + info->name();
    for (char &c : name)
        if (c == '/')
            c = '_';
    return Test_ScratchDir(name);
}

void AlTest::SetUp()
{
    dir = AlTest_Dir();
    for (const char *v : {"JEXAL_AL_WAVEFILE", "JEXAL_AL_RATE", "JEXAL_AL_SOURCES", "JEXAL_AL_BUFFERMEMORY"})
        AlTest_SetEnv(v, nullptr);
    AlTest_SetEnv("JEXAL_AL_RATE", "44100");
    ASSERT_TRUE(al.Load(AlTest_LibraryPath())) << AlTest_LibraryPath() << " missing " << al.missing;
}

void AlTest::TearDown()
{
    if (al.alcMakeContextCurrent)
        al.alcMakeContextCurrent(nullptr);
}

// ---------------------------------------------------------------------------
// Sound data

std::vector<int16_t> AlTest_Tone(double freq, int rate, int frames, double amplitude, double phase)
{
    std::vector<int16_t> s((size_t)frames);
    for (int i = 0; i < frames; i++)
        s[i] = (int16_t)lrint(amplitude * 32767.0 * sin(phase + 2 * M_PI * freq * i / rate));
    return s;
}

std::vector<int16_t> AlTest_Interleave(const std::vector<int16_t> &left, const std::vector<int16_t> &right)
{
    std::vector<int16_t> s(left.size() * 2);
    for (size_t i = 0; i < left.size(); i++) {
        s[2 * i] = left[i];
        s[2 * i + 1] = right[i];
    }
    return s;
}

ALuint AlTest_Buffer(const std::vector<int16_t> &samples, int channels, int rate)
{
    ALuint b = 0;
    al.alGenBuffers(1, &b);
    al.alBufferData(b, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples.data(),
                    (ALsizei)(samples.size() * 2), rate);
    return b;
}

ALint AlTest_WaitStopped(ALuint source)
{
    ALint state = 0;
    for (int i = 0; i < 15000; i++) {
        al.alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED)
            break;
        Sleep(2);
    }
    return state;
}

// ---------------------------------------------------------------------------
// Reading and measuring

static uint32_t AlTest_Get32(const unsigned char *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

bool AlTest_ReadWave(const std::string &path, AlWave *out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    if (bytes.size() < 44 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0 ||
        memcmp(bytes.data() + 36, "data", 4) != 0)
        return false;
    uint32_t riff = AlTest_Get32(&bytes[4]), data = AlTest_Get32(&bytes[40]);
    if (riff != 36 + data || bytes.size() != 44 + (size_t)data)
        return false;
    out->channels = bytes[22];
    out->rate = (int)AlTest_Get32(&bytes[24]);
    out->bits = bytes[34];
    out->samples.resize(data / 2);
    memcpy(out->samples.data(), &bytes[44], data / 2 * 2);
    return out->channels == 2 && out->bits == 16;
}

static bool AlTest_Loud(const AlWave &w, int frame, int threshold)
{
    return abs(w.At(0, frame)) > threshold || abs(w.At(1, frame)) > threshold;
}

AlRegion AlTest_Sounding(const AlWave &w, int threshold)
{
    AlRegion r;
    int n = w.Frames();
    int first = 0;
    while (first < n && !AlTest_Loud(w, first, threshold))
        first++;
    if (first == n)
        return r;
    int last = n - 1;
    while (!AlTest_Loud(w, last, threshold))
        last--;
    r.begin = first;
    r.end = last + 1;
    return r;
}

std::vector<AlRegion> AlTest_Stretches(const AlWave &w, int gap, int threshold)
{
    std::vector<AlRegion> out;
    int n = w.Frames();
    int i = 0;
    while (i < n) {
        while (i < n && !AlTest_Loud(w, i, threshold))
            i++;
        if (i == n)
            break;
        AlRegion r;
        r.begin = i;
        int quiet = 0, lastLoud = i;
        for (; i < n && quiet < gap; i++) {
            if (AlTest_Loud(w, i, threshold)) {
                quiet = 0;
                lastLoud = i;
            } else {
                quiet++;
            }
        }
        r.end = lastLoud + 1;
        out.push_back(r);
    }
    return out;
}

double AlTest_Amplitude(const AlWave &w, int channel, int begin, int count, double freq)
{
    double re = 0, im = 0;
    for (int i = 0; i < count; i++) {
        double v = w.At(channel, begin + i) / 32768.0;
        double a = 2 * M_PI * freq * i / w.rate;
        re += v * cos(a);
        im += v * sin(a);
    }
    return 2 * sqrt(re * re + im * im) / count;
}

double AlTest_Frequency(const AlWave &w, int channel, int begin, int count)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (int i = begin + 1; i < begin + count; i++) {
        int a = w.At(channel, i - 1), b = w.At(channel, i);
        if (a < 0 && b >= 0) {
            double t = (i - 1) + (double)-a / (b - a);
            if (first < 0)
                first = t;
            last = t;
            crossings++;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) * w.rate / (last - first);
}

int AlTest_MaxJump(const AlWave &w, int channel, int begin, int count)
{
    int jump = 0;
    for (int i = begin + 1; i < begin + count; i++)
        jump = std::max(jump, abs(w.At(channel, i) - w.At(channel, i - 1)));
    return jump;
}

// ---------------------------------------------------------------------------
// Scenes

AlScene::AlScene(const std::string &file) : path(file)
{
    AlTest_SetEnv("JEXAL_AL_WAVEFILE", path.c_str());
    device = al.alcOpenDevice(JAL_DEVICE_WAVEFILE);
    if (!device)
        return;
    context = al.alcCreateContext(device, nullptr);
    if (context)
        al.alcMakeContextCurrent(context);
}

AlScene::~AlScene()
{
    Finish();
}

ALuint AlScene::Source(ALuint buffer, bool looping)
{
    ALuint s = 0;
    al.alGenSources(1, &s);
    al.alSourcei(s, AL_BUFFER, (ALint)buffer);
    al.alSourcei(s, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    return s;
}

void AlScene::Run(const std::vector<ALuint> &sources, double seconds)
{
    // Ten seconds of silence at the output rate: its offset is the time
    // the mixer has played.
    if (!clockBuffer) {
        std::vector<int16_t> silence(441000, 0);
        clockBuffer = AlTest_Buffer(silence, 1, 44100);
    }
    clock = Source(clockBuffer, false);
    std::vector<ALuint> all(sources);
    all.push_back(clock);
    al.alSourcePlayv((ALsizei)all.size(), all.data());
    for (int waited = 0; waited < 60000; waited += 2) {
        ALint state = 0;
        ALfloat offset = 0;
        al.alGetSourcei(clock, AL_SOURCE_STATE, &state);
        al.alGetSourcef(clock, AL_SEC_OFFSET, &offset);
        if (state != AL_PLAYING || offset >= seconds)
            break;
        Sleep(2);
    }
}

AlWave AlScene::Play(const std::vector<ALuint> &sources, double seconds)
{
    Run(sources, seconds);
    std::vector<ALuint> all(sources);
    all.push_back(clock);
    al.alSourceStopv((ALsizei)all.size(), all.data());
    return Finish();
}

AlWave AlScene::Finish(void)
{
    AlWave w;
    if (!device)
        return w;
    al.alcMakeContextCurrent(nullptr);
    if (context)
        al.alcDestroyContext(context);
    al.alcCloseDevice(device);
    device = nullptr;
    context = nullptr;
    EXPECT_TRUE(AlTest_ReadWave(path, &w)) << path;
    return w;
}
