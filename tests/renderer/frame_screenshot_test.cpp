// Screenshots and levelshots: names and counters, refused names, the files
// written once the list ran (header, colour order, gamma), the levelshot's
// sampling, and what is said when a shot is not written.
#include "frame_test_util.h"

namespace {

class FrameScreenshotTest : public FrameTest {
protected:
    std::string Run(const char *line) { return ShaderTest_Command(line); }

    // Ends the frame: the list runs on the fake GL (whose read-back gives
    // zeros) and the shots are written.
    std::string Finish()
    {
        Test_StartPrintCapture();
        R_SubmitRenderCommands(0);
        return Test_StopPrintCapture();
    }
};

TEST_F(FrameScreenshotTest, NumberedNames)
{
    struct Case {
        int number;
        const char *tga, *jpg;
    } cases[] = {
        {0, "screenshots/shot0000.tga", "screenshots/shot0000.jpg"},
        {7, "screenshots/shot0007.tga", "screenshots/shot0007.jpg"},
        {1234, "screenshots/shot1234.tga", "screenshots/shot1234.jpg"},
        {9999, "screenshots/shot9999.tga", "screenshots/shot9999.jpg"},
        {10000, "screenshots/shot9999.tga", "screenshots/shot9999.jpg"},
        {-1, "screenshots/shot9999.tga", "screenshots/shot9999.jpg"},
    };
    for (const Case &c : cases) {
        char name[64];
        R_NextScreenshotNameTGA(c.number, name, sizeof(name));
        EXPECT_STREQ(name, c.tga);
        R_NextScreenshotNameJPEG(c.number, name, sizeof(name));
        EXPECT_STREQ(name, c.jpg);
    }
}

TEST_F(FrameScreenshotTest, NamesThatCouldLeaveTheDirectoryAreRefused)
{
    struct Case {
        const char *name;
        int safe;
    } cases[] = {
        {"mine", 1}, {"a.b", 1}, {"sub/dir", 1}, {"..", 0}, {"../up", 0}, {"a/../b", 0}, {"x..y", 0},
        {"c:x", 0}, {"back\\slash", 0}, {"/root", 0}, {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(R_ScreenshotNameIsSafe(c.name), c.safe) << c.name;
    EXPECT_EQ(Run("screenshot ../up"), "WARNING: ScreenShot: refusing file name ../up\n");
    EXPECT_TRUE(Queued().empty());
}

TEST_F(FrameScreenshotTest, CountersSkipTakenNamesAndRunOut)
{
    for (int i = 0; i < 3; i++) {
        char name[64];
        R_NextScreenshotNameTGA(i, name, sizeof(name));
        RendererTest_AddFile(name, {1});
    }
    Run("screenshot");
    EXPECT_EQ(Finish(), "Wrote screenshots/shot0003.tga\n");
    // The JPEG counter is its own.
    Run("screenshotJPEG silent");
    EXPECT_EQ(Finish(), "");
    EXPECT_NE(RendererTest_File("screenshots/shot0000.jpg"), nullptr);

    // With every name up to 9998 taken there is none left.
    for (int i = 4; i < 9999; i++) {
        char name[64];
        R_NextScreenshotNameTGA(i, name, sizeof(name));
        RendererTest_AddFile(name, {1});
    }
    EXPECT_EQ(Run("screenshot"), "ScreenShot: Couldn't create a file\n");
    EXPECT_EQ(Run("screenshot"), "ScreenShot: Couldn't create a file\n");
    EXPECT_TRUE(Queued().empty());
    // A given name still works; it does not touch the counters.
    Run("screenshot given");
    EXPECT_EQ(Finish(), "Wrote screenshots/given.tga\n");
}

TEST_F(FrameScreenshotTest, TheFileIsWrittenWhenTheListRan)
{
    glConfig.videoWidth = 4;
    glConfig.videoHeight = 2;
    Run("screenshot first");
    Run("screenshot second");
    // Queued, not yet written.
    EXPECT_EQ(RendererTest_File("screenshots/first.tga"), nullptr);
    EXPECT_EQ(Queued(), (std::vector<int>{RCMD_SCREENSHOT, RCMD_SCREENSHOT}));
    EXPECT_EQ(Finish(), "Wrote screenshots/first.tga\nWrote screenshots/second.tga\n");
    const std::vector<byte> *file = RendererTest_File("screenshots/first.tga");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->size(), 18u + 4 * 2 * 3);
    const byte header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 24, 0};
    EXPECT_EQ(memcmp(file->data(), header, 18), 0);
    EXPECT_EQ(fakegl::Count("ReadPixels"), 2);
    EXPECT_NE(RendererTest_File("screenshots/second.tga"), nullptr);
}

TEST_F(FrameScreenshotTest, ColourOrderAndGammaOfTheFiles)
{
    // Three pixels of a read-back, red, green and blue.
    std::vector<byte> block(18 + 3 * 3);
    const byte rgb[9] = {200, 10, 20, 30, 150, 40, 50, 60, 100};
    memcpy(block.data() + 18, rgb, 9);
    EXPECT_EQ(R_WriteScreenshotTGA(block.data(), 3, 1, "screenshots/order.tga"), 1);
    const std::vector<byte> &file = *RendererTest_File("screenshots/order.tga");
    const byte bgr[9] = {20, 10, 200, 40, 150, 30, 100, 60, 50};
    EXPECT_EQ(memcmp(file.data() + 18, bgr, 9), 0);

    // With an overbright shift and hardware gamma the bytes pass the table.
    tr.overbrightBits = 1;
    glConfig.hardwareGamma = 1;
    for (int i = 0; i < 256; i++)
        tr.gammaTable[i] = (byte)(255 - i);
    memcpy(block.data() + 18, rgb, 9);
    R_WriteScreenshotTGA(block.data(), 3, 1, "screenshots/gamma.tga");
    const std::vector<byte> &gamma = *RendererTest_File("screenshots/gamma.tga");
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(gamma[18 + i], 255 - bgr[i]) << i;
}

TEST_F(FrameScreenshotTest, LevelshotNeedsAWorldAndSamplesTheWindow)
{
    EXPECT_EQ(Run("screenshot levelshot"), "WARNING: R_WriteLevelshot: no world loaded\n");
    EXPECT_TRUE(Queued().empty());
    static WorldRecord world;
    strcpy(world.baseName, "room");
    tr.world = &world;
    Run("screenshot levelshot");
    EXPECT_EQ(Queued(), std::vector<int>{RCMD_SCREENSHOT});
    EXPECT_EQ(Finish(), "Wrote levelshots/room.tga\n");
    const std::vector<byte> *file = RendererTest_File("levelshots/room.tga");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), 49170u);
    EXPECT_EQ((*file)[12], 128);
    EXPECT_EQ((*file)[14], 128);
    tr.world = nullptr;

    // 640 x 480: grid row g reads window row trunc(1.25 g), column k window
    // column trunc(1.25 k); twelve samples averaged per pixel.
    std::vector<byte> rgb(640 * 480 * 3);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            byte *p = &rgb[(size_t)(y * 640 + x) * 3];
            p[0] = (byte)(x & 255);
            p[1] = (byte)(y & 255);
            p[2] = (byte)((x * 7 + y * 3) & 255);
        }
    std::vector<byte> out(128 * 128 * 3);
    R_SampleLevelshot(rgb.data(), 640, 480, out.data());
    for (int r = 0; r < 128; r += 9) {
        for (int c = 0; c < 128; c += 7) {
            int sum[3] = {0, 0, 0};
            for (int g = 3 * r; g < 3 * r + 3; g++)
                for (int k = 4 * c; k < 4 * c + 4; k++) {
                    const int row = g * 5 / 4, column = k * 5 / 4;
                    for (int ch = 0; ch < 3; ch++)
                        sum[ch] += rgb[(size_t)(row * 640 + column) * 3 + ch];
                }
            const byte *p = &out[(size_t)(r * 128 + c) * 3];
            EXPECT_EQ(p[0], sum[2] / 12) << r << " " << c;
            EXPECT_EQ(p[1], sum[1] / 12);
            EXPECT_EQ(p[2], sum[0] / 12);
        }
    }
}

TEST_F(FrameScreenshotTest, UnwrittenShotsAreReported)
{
    // The file system takes the bytes and keeps nothing.
    ri.FS_WriteFile = [](const char *, const void *, int) {};
    Run("screenshot lost");
    EXPECT_EQ(Finish(), "WARNING: ScreenShot: couldn't write screenshots/lost.tga\n");
    // A discarded list: the shot is said not to be written.
    r_skipBackEnd->intValue = 1;
    Run("screenshot skipped");
    EXPECT_EQ(Finish(), "WARNING: ScreenShot: screenshots/skipped.tga was not written (its frame was discarded)\n");
    EXPECT_EQ(fakegl::Count("ReadPixels"), 1);
    // A full list drops the command and says so.
    r_skipBackEnd->intValue = 0;
    List().used = MAX_RENDER_COMMANDS - 20;
    EXPECT_EQ(Run("screenshot full"), "WARNING: ScreenShot: no room in the command list, screenshots/full.tga dropped\n");
}

TEST_F(FrameScreenshotTest, VideoFramesAreReadEncodedAndHandedOver)
{
    static std::vector<std::vector<byte>> frames;
    frames.clear();
    ri.CL_WriteAviVideoFrame = [](const byte *bytes, int length) { frames.emplace_back(bytes, bytes + length); };
    std::vector<byte> capture(64 * 48 * 4, 0), encode(64 * 48 * 4, 0);
    RE_CaptureVideoFrame(64, 48, capture.data(), encode.data(), 0);
    // Handed over only once the list ran.
    EXPECT_TRUE(frames.empty());
    Finish();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 64u * 48 * 3);
    RE_CaptureVideoFrame(64, 48, capture.data(), encode.data(), 1);
    Finish();
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_GT(frames[1].size(), 4u);
    EXPECT_EQ(frames[1][0], 0xff);      // a JPEG stream
    EXPECT_EQ(frames[1][1], 0xd8);
}

}  // namespace
