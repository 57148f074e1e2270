// The codec layer: extensions and codec choice, every WAV chunk form and
// broken header, WAV and Ogg Vorbis streams (also from inside a pak), and
// chained Ogg files.
#include "tests/client/snd_test_util.h"

#include <math.h>

namespace {

class SoundCodecTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        S_SetupCodecs();
    }

    // Samples of a whole decoded file as 16-bit values (or "" when null).
    static std::vector<short> Load(const char *name, sfxFormat_t *format)
    {
        std::vector<short> out;
        byte *data = (byte *)S_CodecLoadFile(name, format);
        if (!data)
            return out;
        out.assign((short *)data, (short *)data + format->size / 2);
        Z_Free(data);
        return out;
    }

    // Rising zero crossings per second of one channel of interleaved samples.
    static double Frequency(const std::vector<short> &s, int channels, int channel, int rate)
    {
        int crossings = 0, first = -1, last = -1;
        int frames = (int)s.size() / channels;
        for (int i = 1; i < frames; i++) {
            if (s[(i - 1) * channels + channel] < 0 && s[i * channels + channel] >= 0) {
                if (first < 0)
                    first = i;
                last = i;
                crossings++;
            }
        }
        return crossings > 1 ? (crossings - 1) * (double)rate / (last - first) : 0;
    }
};

}  // namespace

TEST(SoundExtension, FirstDotOfTheLastComponent)
{
    struct {
        const char *name;
        const char *ext;
    } cases[] = {
        {"sound/a.b.wav", ".b.wav"}, {"sound/x.ogg", ".ogg"}, {"sound/x", nullptr},
        {".wav", nullptr},  // the first character is never examined
        {"a/.wav", ".wav"}, {"dir.d/name", nullptr}, {"", nullptr},
    };
    for (const auto &c : cases) {
        const char *ext = S_FileExtension(c.name);
        if (!c.ext)
            EXPECT_EQ(ext, nullptr) << c.name;
        else
            EXPECT_STREQ(ext ? ext : "<none>", c.ext) << c.name;
    }
}

TEST_F(SoundCodecTest, ChoosesOggBeforeWavAndRefusesUnknownExtensions)
{
    EXPECT_EQ(S_FindCodec("sound/test/tone440"), &sfxWavCodec) << "only the WAV file exists";
    EXPECT_EQ(S_FindCodec("sound/test/ogg_tone440"), &sfxOggCodec);
    EXPECT_EQ(S_FindCodec("sound/test/tone440.WAV"), &sfxWavCodec) << "extensions ignore case";
    EXPECT_EQ(S_FindCodec("sound/test/nothing"), nullptr);

    // Both files of one name: the Ogg one wins.
    CopyFileA((root + "/base/basej3/sound/test/ogg_tone440.ogg").c_str(),
              (root + "/base/basej3/sound/test/tone440.ogg").c_str(), FALSE);
    EXPECT_EQ(S_FindCodec("sound/test/tone440"), &sfxOggCodec);
    sfxFormat_t format;
    std::vector<short> s = Load("sound/test/tone440", &format);
    EXPECT_EQ(format.rate, 22050);
    EXPECT_NEAR(Frequency(s, 1, 0, 22050), 440, 5);

    Test_StartPrintCapture();
    EXPECT_EQ(S_CodecLoadFile("sound/test/x.mp3", &format), nullptr);
    EXPECT_EQ(S_CodecOpenStreamFile("sound/test/x.mp3"), nullptr);
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("Unknown extension for sound/test/x.mp3\n"), std::string::npos) << printed;
}

TEST_F(SoundCodecTest, EveryChunkFormDecodesTheSameSamples)
{
    const char *forms[] = {"form_plain", "form_fmt18", "form_fmt20", "form_odd_chunk",
                           "form_chunk_between", "form_fact_list", "form_bad_riff_tags"};
    for (const char *form : forms) {
        std::string name = std::string("sound/test/") + form + ".wav";
        sfxFormat_t format = {};
        std::vector<short> s = Load(name.c_str(), &format);
        ASSERT_EQ(s.size(), 100u) << form;
        EXPECT_EQ(format.rate, 22050) << form;
        EXPECT_EQ(format.width, 2) << form;
        EXPECT_EQ(format.channels, 1) << form;
        EXPECT_EQ(format.samples, 100) << form;
        for (int i = 0; i < 100; i++)
            ASSERT_EQ(s[i], i * 100 - 5000) << form << " sample " << i;
    }
}

TEST_F(SoundCodecTest, BrokenHeadersFailWithTheirMessage)
{
    struct {
        const char *file;
        const char *message;
    } cases[] = {
        {"bad_no_fmt", "^1ERROR: Couldn't find \"fmt\" chunk\n"},
        {"bad_no_data", "^1ERROR: Couldn't find \"data\" chunk\n"},
        {"bad_4bit", "^1ERROR: Less than 8 bit sound is not supported\n"},
        {"bad_24bit", "24 bits"},
        {"bad_0channels", "0 channels"},
        {"bad_3channels", "3 channels"},
        {"bad_zero_rate", "at 0 Hz"},
        {"bad_data_past_end", "runs past the end of the file"},
        {"bad_negative_chunk", "^3WARNING: Negative chunk length\n"},
        {"bad_short_fmt", "\"fmt\" chunk too short"},
        {"bad_truncated", "Incorrect/unsupported format"},
    };
    for (const auto &c : cases) {
        std::string name = std::string("sound/test/") + c.file + ".wav";
        Test_StartPrintCapture();
        sfxFormat_t format;
        void *data = S_CodecLoadFile(name.c_str(), &format);
        sfxStream_t *stream = S_CodecOpenStreamFile(name.c_str());
        std::string printed = Test_StopPrintCapture();
        EXPECT_EQ(data, nullptr) << c.file;
        EXPECT_EQ(stream, nullptr) << c.file;
        EXPECT_NE(printed.find(c.message), std::string::npos) << c.file << ": " << printed;
        EXPECT_NE(printed.find("^1ERROR: Incorrect/unsupported format in \"" + name + "\"\n"),
                  std::string::npos)
            << c.file;
    }
    Test_StartPrintCapture();
    sfxFormat_t format;
    EXPECT_EQ(S_CodecLoadFile("sound/test/absent.wav", &format), nullptr);
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("^1ERROR: Could not open \"sound/test/absent.wav\"\n"), std::string::npos);
}

TEST_F(SoundCodecTest, WavStreamStopsAtTheEndOfItsData)
{
    sfxStream_t *stream = S_CodecOpenStreamFile("sound/test/form_chunk_between.wav");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->format.size, 200);
    byte buffer[256];
    EXPECT_EQ(S_CodecReadStreamFile(stream, 150, buffer), 150);
    EXPECT_EQ(S_CodecReadStreamFile(stream, 150, buffer), 50) << "the chunk after the data is not sound";
    EXPECT_EQ(S_CodecReadStreamFile(stream, 150, buffer), 0);
    EXPECT_EQ(S_CodecReadStreamFile(stream, 150, buffer), 0);
    S_CodecCloseStreamFile(stream);
}

TEST_F(SoundCodecTest, OggDecodesMonoAndStereo)
{
    sfxFormat_t format = {};
    std::vector<short> mono = Load("sound/test/ogg_tone440.ogg", &format);
    EXPECT_EQ(format.rate, 22050);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.width, 2);
    EXPECT_EQ(format.samples, 22050);
    EXPECT_EQ(format.size, 44100);
    ASSERT_EQ(mono.size(), 22050u);
    EXPECT_NEAR(Frequency(mono, 1, 0, 22050), 440, 3);

    std::vector<short> stereo = Load("sound/test/ogg_stereo", &format);
    EXPECT_EQ(format.rate, 44100);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.samples, 44100);
    ASSERT_EQ(stereo.size(), 88200u);
    EXPECT_NEAR(Frequency(stereo, 2, 0, 44100), 440, 3);
    EXPECT_NEAR(Frequency(stereo, 2, 1, 44100), 880, 5);
}

TEST_F(SoundCodecTest, OggStreamInPiecesEqualsTheWholeFile)
{
    sfxFormat_t format;
    std::vector<short> whole = Load("sound/test/ogg_tone440.ogg", &format);
    sfxStream_t *stream = S_CodecOpenStreamFile("sound/test/ogg_tone440.ogg");
    ASSERT_NE(stream, nullptr);
    std::vector<short> pieces;
    byte buffer[1001];
    int got;
    while ((got = S_CodecReadStreamFile(stream, 1000, buffer)) > 0)
        pieces.insert(pieces.end(), (short *)buffer, (short *)(buffer + got));
    S_CodecCloseStreamFile(stream);
    EXPECT_EQ(pieces, whole);
}

TEST_F(SoundCodecTest, ChainedOggIsRefused)
{
    // Two logical streams one after the other: the loaders need one rate
    // and one sample count, so the file is not used.
    sfxFormat_t format;
    EXPECT_EQ(S_CodecLoadFile("sound/test/ogg_chained.ogg", &format), nullptr);
    EXPECT_EQ(S_CodecOpenStreamFile("sound/test/ogg_chained.ogg"), nullptr);
    EXPECT_NE(S_CodecOpenStreamFile("sound/test/chain_b.ogg"), nullptr) << "each link alone plays";
}

TEST_F(SoundCodecTest, StreamsReadFromInsideAPak)
{
    FS_Teardown();
    CopyFileA((std::string(JEXAL_BINARY_DIR) + "/testsounds/sounds.pk3").c_str(),
              (root + "/base/basej3/sounds.pk3").c_str(), FALSE);
    FS_Startup("basej3");

    sfxFormat_t format;
    std::vector<short> wavSamples = Load("sound/pak/form_plain.wav", &format);
    ASSERT_EQ(wavSamples.size(), 100u);
    EXPECT_EQ(wavSamples[99], 99 * 100 - 5000);

    // libvorbisfile seeks to the end and back while it opens a file: inside
    // a pak that must neither fail nor reach the file system's fatal paths.
    std::vector<short> fromPak = Load("sound/pak/ogg_tone440.ogg", &format);
    std::vector<short> loose = Load("sound/test/ogg_tone440.ogg", &format);
    ASSERT_EQ(fromPak.size(), 22050u);
    EXPECT_EQ(fromPak, loose);
}
