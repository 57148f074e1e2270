// The screen's 2D routines in 640x480 virtual units, characters from the
// character set, coloured strings, the debug graph and the frame by state.
#include <gtest/gtest.h>

#include <string>

#include "client/cl_console.h"
#include "support/test_support.h"
#include "tests/client/cl_draw_recorder.h"

namespace {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEngine_Init();
        SCR_Setup();
        DrawRecorder::Install(1280, 960);
    }
    void TearDown() override { DrawRecorder::Remove(); }

    // The graph's columns (pictures 1 pixel wide), right to left.
    static std::vector<float> GraphColumns(void)
    {
        std::vector<float> heights;
        for (const RecordedPic &p : DrawRecorder::pics)
            if (p.w == 1)
                heights.push_back(p.h);
        return heights;
    }
};

}  // namespace

TEST_F(ScreenTest, VirtualCoordinatesAndCharacters)
{
    float x = 320, y = 240, w = 10, h = 20;
    SCR_ScaleTo640(&x, &y, &w, &h);
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 480);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 40);
    SCR_ScaleTo640(nullptr, &y, nullptr, nullptr);
    EXPECT_EQ(y, 960);

    // Big characters scale; small ones are 8 x 16 real pixels.  Spaces and
    // characters wholly above the screen are skipped.
    SCR_DrawBigCharAt(10, 20, 16, 'A');
    SCR_DrawBigCharAt(10, -17, 16, 'B');
    SCR_DrawBigCharAt(10, -16, 16, 'C');
    SCR_DrawBigCharAt(10, 20, 16, ' ');
    SCR_DrawSmallCharAt(5, 6, 0x9f);
    SCR_DrawSmallCharAt(5, -17, 'D');
    std::vector<RecordedPic> g = DrawRecorder::Glyphs();
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].ch, 'A');
    EXPECT_EQ(g[0].x, 20);
    EXPECT_EQ(g[0].y, 40);
    EXPECT_EQ(g[0].w, 32);
    EXPECT_EQ(g[0].h, 32);
    EXPECT_FLOAT_EQ(g[0].s1, 1 * 0.0625f);   // 'A' = 0x41: column 1, row 4
    EXPECT_FLOAT_EQ(g[0].t1, 4 * 0.0625f);
    EXPECT_FLOAT_EQ(g[0].s2 - g[0].s1, 0.0625f);
    EXPECT_EQ(g[1].ch, 'C');
    EXPECT_EQ(g[2].ch, 0x9f);
    EXPECT_EQ(g[2].w, 8);
    EXPECT_EQ(g[2].h, 16);
}

TEST_F(ScreenTest, ColouredStringsShadowsAndForcedColour)
{
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.25f};
    SCR_DrawColouredString(100, 50, 8, "a^2b", half, 0);
    std::vector<RecordedPic> g = DrawRecorder::Glyphs();
    ASSERT_EQ(g.size(), 4u);
    // The shadow: black with the colour's alpha, 2 units right and down.
    EXPECT_EQ(g[0].x, (100 + 2) * 2);
    EXPECT_EQ(g[0].y, (50 + 2) * 2);
    EXPECT_EQ(g[0].colour[0], 0.0f);
    EXPECT_EQ(g[0].colour[3], 0.25f);
    EXPECT_EQ(g[1].x, (108 + 2) * 2);
    // The text: the colour, then the code's table colour at the same alpha.
    EXPECT_EQ(g[2].colour[0], 0.5f);
    EXPECT_EQ(g[3].ch, 'b');
    EXPECT_EQ(g[3].x, 108 * 2);
    EXPECT_EQ(g[3].colour[0], 0.0f);
    EXPECT_EQ(g[3].colour[1], 1.0f);
    EXPECT_EQ(g[3].colour[3], 0.25f);

    DrawRecorder::pics.clear();
    const float red[4] = {1, 0, 0, 1};
    SCR_DrawSmallColouredString(3, 4, "x^3y", red, 1);
    g = DrawRecorder::Glyphs();
    ASSERT_EQ(g.size(), 2u);   // no shadow for small strings
    EXPECT_EQ(g[1].x, 11);
    EXPECT_EQ(g[1].colour[1], 0.0f);   // forced: the code is skipped, not applied
}

TEST_F(ScreenTest, GraphWrapsNegativeSamplesIntoItsHeight)
{
    Cvar_SetForced("graphheight", "32");
    SCR_AddGraphSample(-5, 0);
    SCR_AddGraphSample(40, 0);
    SCR_AddGraphSample(7, 0);
    SCR_DrawGraph();
    // The black strip first, over the bottom of the whole width.
    const RecordedPic &strip = DrawRecorder::pics[0];
    EXPECT_EQ(strip.w, 1280);
    EXPECT_EQ(strip.h, 32);
    EXPECT_EQ(strip.y, 960 - 32);
    std::vector<float> cols = GraphColumns();
    ASSERT_EQ(cols.size(), 1280u);
    EXPECT_EQ(cols[0], 7);    // newest at the right edge
    EXPECT_EQ(cols[1], 8);    // 40 wraps to 8
    EXPECT_EQ(cols[2], 27);   // -5 counts up from the top: 27
    EXPECT_EQ(DrawRecorder::pics[3].x, 1280 - 3);

    // Scale and shift are read as integers.
    DrawRecorder::pics.clear();
    Cvar_SetForced("graphscale", "2.9");
    Cvar_SetForced("graphshift", "1");
    SCR_DrawGraph();
    EXPECT_EQ(GraphColumns()[0], 15);
    Cvar_SetForced("graphscale", "1");
    Cvar_SetForced("graphshift", "0");

    // Beyond 1024 samples the oldest are overwritten.
    for (int i = 0; i < 1024; i++)
        SCR_AddGraphSample((float)(i % 30), 0);
    DrawRecorder::pics.clear();
    SCR_DrawGraph();
    cols = GraphColumns();
    EXPECT_EQ(cols[0], 1023 % 30);
    EXPECT_EQ(cols[1023], 0);
    EXPECT_EQ(cols[1024], cols[0]);   // the ring comes round again

    // A height below 1 is taken as 1: every column is 0 high, no division
    // by zero.
    for (const char *height : {"0", "-7"}) {
        Cvar_SetForced("graphheight", height);
        DrawRecorder::pics.clear();
        SCR_DrawGraph();
        EXPECT_EQ(DrawRecorder::pics[0].h, 1) << height;
        for (float c : GraphColumns())
            ASSERT_EQ(c, 0) << height;
    }
}

TEST_F(ScreenTest, FrameWithoutUserInterfaceAndWideScreens)
{
    // Connecting on a screen wider than 4:3: black over everything first.
    DrawRecorder::Install(1280, 720);
    cls.state = CLS_CONNECTING;
    Cvar_Get("developer", "0", 0);
    Cvar_SetForced("developer", "1");
    Test_StartPrintCapture();
    SCR_UpdateScreen();
    EXPECT_EQ(Test_StopPrintCapture(), "draw screen without UI loaded\n");
    ASSERT_GE(DrawRecorder::pics.size(), 1u);
    const RecordedPic &black = DrawRecorder::pics[0];
    EXPECT_EQ(black.w, 1280);
    EXPECT_EQ(black.h, 720);
    EXPECT_EQ(black.colour[0], 0.0f);
    EXPECT_EQ(black.colour[3], 1.0f);

    // In a game, and on a 4:3 screen, nothing is blacked out.
    for (int state : {(int)CLS_ACTIVE, (int)CLS_CINEMATIC}) {
        cls.state = state;
        DrawRecorder::pics.clear();
        SCR_UpdateScreen();
        EXPECT_TRUE(DrawRecorder::pics.empty()) << state;
    }
    DrawRecorder::Install(1024, 768);
    cls.state = CLS_CONNECTING;
    SCR_UpdateScreen();
    EXPECT_TRUE(DrawRecorder::pics.empty());
}
