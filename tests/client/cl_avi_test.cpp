// AVI capture through its public entries and the file it leaves: the
// header and index layout, odd chunks padded, sound chunks of one video
// frame's worth and a full buffer written out rather than cut, the frame
// rate kept from the start, and the split into a new file near 2 GiB.
#include "cl_rig.h"

#include <string.h>

#include "client/cl_avi.h"
#include "client/sound.h"
#include "support/pk3_fixtures.h"

namespace {

int Long(const std::string &f, size_t at)
{
    int v;
    memcpy(&v, f.data() + at, 4);
    return v;
}

class Avi : public ClientRig {
protected:
    void SetUp() override
    {
        StartClient();
        cls.glConfig.videoWidth = 64;
        cls.glConfig.videoHeight = 48;
        Cvar_SetForced("cl_aviFrameRate", "25");
        Cvar_SetForced("cl_aviMotionJpeg", "1");
    }
    void TearDown() override
    {
        Catch([] { CL_AviClose(); });
        ClientRig::TearDown();
    }

    void WithSound(int speed)
    {
        Cvar_SetForced("s_initsound", "1");
        Cvar_SetForced("s_backend", "dsound");
        dma.speed = speed;
        dma.channels = 2;
        dma.sampleBits = 16;
    }
    std::string File(const std::string &name) { return Test_ReadFile(root + "/base/basej3/" + name); }
};

}  // namespace

TEST_F(Avi, ThreeFramesWithoutSoundMakeTheDocumentedFile)
{
    Cvar_SetForced("s_initsound", "0");
    ASSERT_TRUE(CL_AviOpen("videos/three.avi"));
    EXPECT_FALSE(CL_AviOpen("videos/other.avi")) << "one capture at a time";
    const std::string a(100, 'a'), b(101, 'b'), c(50, 'c');
    CL_AviWriteVideoFrame((const byte *)a.data(), 100);
    CL_AviWriteVideoFrame((const byte *)b.data(), 101);     // padded to 102
    CL_AviWriteVideoFrame((const byte *)c.data(), 50);
    Test_StartPrintCapture();
    EXPECT_TRUE(CL_AviClose());
    EXPECT_EQ(Test_StopPrintCapture(), "Wrote 3:0 frames to videos/three.avi\n");
    EXPECT_FALSE(CL_AviClose());

    const std::string f = File("videos/three.avi");
    const size_t movi = 224 + 8 + 100 + 8 + 102 + 8 + 50;
    ASSERT_EQ(f.size(), movi + 8 + 48);
    EXPECT_EQ(f.substr(0, 4), "RIFF");
    EXPECT_EQ(Long(f, 4), (int)f.size() - 8);
    EXPECT_EQ(Long(f, 16), 192);                    // header list
    EXPECT_EQ(Long(f, 32), 40000);                  // microseconds a frame
    EXPECT_EQ(Long(f, 36), 101 * 25);
    EXPECT_EQ(Long(f, 44), 0x110);
    EXPECT_EQ(Long(f, 48), 3);
    EXPECT_EQ(Long(f, 56), 1);
    EXPECT_EQ(Long(f, 64), 64);
    EXPECT_EQ(Long(f, 68), 48);
    EXPECT_EQ(f.substr(108, 8), "vidsMJPG");
    EXPECT_EQ(Long(f, 140), 3);
    EXPECT_EQ(f.substr(188, 4), "MJPG");
    EXPECT_EQ(f.substr(212, 4), "LIST");
    EXPECT_EQ(Long(f, 216), (int)(movi - 212 - 8));
    EXPECT_EQ(f.substr(220, 8), "movi00dc");
    EXPECT_EQ(f[224 + 8 + 100 + 8 + 101], 0) << "the pad byte";
    // The index: three video entries, offsets from the movi tag.
    EXPECT_EQ(f.substr(movi, 4), "idx1");
    EXPECT_EQ(Long(f, movi + 4), 48);
    const int offsets[] = {4, 4 + 108, 4 + 108 + 110}, sizes[] = {100, 101, 50};
    for (int i = 0; i < 3; i++) {
        const size_t e = movi + 8 + 16 * i;
        EXPECT_EQ(f.substr(e, 4), "00dc");
        EXPECT_EQ(Long(f, e + 4), 0x10);
        EXPECT_EQ(Long(f, e + 8), offsets[i]);
        EXPECT_EQ(Long(f, e + 12), sizes[i]);
    }
    EXPECT_EQ(Test_ReadFile(root + "/base/basej3/videos/three.avi.index.dat"), "<missing>") << "the side file went";
}

TEST_F(Avi, SoundGoesOutAFrameAtATimeAndAFullBufferIsWrittenWhole)
{
    WithSound(22050);
    ASSERT_TRUE(CL_AviOpen("videos/sound.avi"));
    // 882 sample frames (3528 bytes) a video frame at 25 a second.
    std::vector<byte> block(3000, 1);
    CL_AviWriteAudioSamples(block.data(), 3000);
    EXPECT_EQ(aviCapture.audioChunks, 0);
    CL_AviWriteAudioSamples(block.data(), 600);
    EXPECT_EQ(aviCapture.audioChunks, 1);
    EXPECT_EQ(aviCapture.audioBytes, 3600);
    // A block larger than the buffer: nothing is dropped.
    std::vector<byte> big(50000, 2);
    Test_StartPrintCapture();
    CL_AviWriteAudioSamples(big.data(), (int)big.size());
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(printed.find("overflow"), std::string::npos) << printed;
    EXPECT_EQ(aviCapture.audioBytes + aviCapture.audioFill, 3600 + 50000);
    // The frame rate is the one capture started with.
    Cvar_SetForced("cl_aviFrameRate", "7");
    EXPECT_EQ(CL_AviFrameRate(), 25);
    CL_AviWriteVideoFrame(block.data(), 10);
    EXPECT_TRUE(CL_AviClose());
    EXPECT_EQ(CL_AviFrameRate(), 0);

    const std::string f = File("videos/sound.avi");
    EXPECT_EQ(Long(f, 16), 294);
    EXPECT_EQ(Long(f, 56), 2);
    EXPECT_EQ(f.substr(232, 4), "auds");
    EXPECT_EQ(Long(f, 252), 4);                     // scale: bytes a sample frame
    EXPECT_EQ(Long(f, 256), 4 * 22050);
    EXPECT_EQ(Long(f, 264), (3600 + 50000) / 4);    // every sample, the tail too
    EXPECT_EQ(Long(f, 300), 22050);
    EXPECT_EQ(f.substr(314, 4), "LIST");
    EXPECT_EQ(f.substr(322, 8), "movi01wb");
}

TEST_F(Avi, OpenRefusesABadRateAndWarnsOfAnOddOne)
{
    Cvar_SetForced("cl_aviFrameRate", "0");
    Test_StartPrintCapture();
    EXPECT_FALSE(CL_AviOpen("videos/none.avi"));
    EXPECT_EQ(Test_StopPrintCapture(), "^1cl_aviFrameRate must be >= 1\n");
    EXPECT_FALSE(CL_AviIsRecording());

    WithSound(22050);
    Cvar_SetForced("cl_aviFrameRate", "40");
    Test_StartPrintCapture();
    EXPECT_TRUE(CL_AviOpen("videos/odd.avi"));
    EXPECT_NE(Test_StopPrintCapture().find(
                  "^3WARNING: cl_aviFrameRate is not a divisor of the audio rate, suggest 35\n"),
              std::string::npos);
    CL_AviClose();

    Cvar_SetForced("cl_aviFrameRate", "25");
    Cvar_SetForced("s_backend", "OpenAL");
    Test_StartPrintCapture();
    EXPECT_TRUE(CL_AviOpen("videos/al.avi"));
    EXPECT_NE(Test_StopPrintCapture().find("^3WARNING: Audio capture is not supported with OpenAL."),
              std::string::npos);
    EXPECT_FALSE(aviCapture.hasAudio);
    CL_AviClose();
}

TEST_F(Avi, AFullFileGoesOnInANewOneAndNeverReopensItself)
{
    Cvar_SetForced("s_initsound", "0");
    ASSERT_TRUE(CL_AviOpen("videos/long.avi"));
    const std::string frame(20, 'f');
    CL_AviWriteVideoFrame((const byte *)frame.data(), 20);
    // As if the file had grown to just below the limit.
    aviCapture.fileSize = AVI_FILE_LIMIT - 30;
    Test_StartPrintCapture();
    CL_AviWriteVideoFrame((const byte *)frame.data(), 20);
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("Wrote 1:0 frames to videos/long.avi\n"), std::string::npos) << printed;
    EXPECT_TRUE(CL_AviIsRecording());
    EXPECT_STREQ(aviCapture.fileName, "videos/long.avi_");
    EXPECT_EQ(aviCapture.videoFrames, 0) << "the frame that did not fit is not written";
    CL_AviWriteVideoFrame((const byte *)frame.data(), 20);
    EXPECT_TRUE(CL_AviClose());
    EXPECT_EQ(Long(File("videos/long.avi_"), 48), 1);

    // A name with no room to grow still moves on to another file.
    std::string name = "videos/" + std::string(63 - 7 - 4, 'n') + ".avi";
    ASSERT_EQ(name.size(), 63u);
    ASSERT_TRUE(CL_AviOpen(name.c_str()));
    aviCapture.fileSize = AVI_FILE_LIMIT - 30;
    CL_AviWriteVideoFrame((const byte *)frame.data(), 20);
    EXPECT_TRUE(CL_AviIsRecording());
    EXPECT_NE(std::string(aviCapture.fileName), name);
    EXPECT_EQ(std::string(aviCapture.fileName).size(), 63u);
    CL_AviClose();
}
