// The render command queue: room in the list, the kept room for the swap,
// the frame bracket, the 2D entries and the r_speeds report.
#include "frame_test_util.h"

namespace {

class FrameQueueTest : public FrameTest {};

TEST_F(FrameQueueTest, CommandsFitOnlyWithRoomForTheSwapAndTheEnd)
{
    // A colour command is 20 bytes; 4 stay free for the end marker and 4
    // more for a swap.
    struct Case {
        int used;
        bool fits;
    } cases[] = {
        {0, true}, {MAX_RENDER_COMMANDS - 28, true}, {MAX_RENDER_COMMANDS - 27, false},
        {MAX_RENDER_COMMANDS - 8, false}, {MAX_RENDER_COMMANDS - 4, false},
    };
    for (const Case &c : cases) {
        List().used = c.used;
        const float red[4] = {1, 0, 0, 1};
        RE_SetDrawColor(red);
        EXPECT_EQ(List().used, c.fits ? c.used + 20 : c.used) << c.used;
    }
}

TEST_F(FrameQueueTest, AFullListStillEndsItsFrameWithTheSwap)
{
    r_skipBackEnd->intValue = 1;    // built and discarded: only the list matters here
    const float white[4] = {1, 1, 1, 1};
    int colors = 0;
    for (;;) {
        const int before = List().used;
        RE_SetDrawColor(white);
        if (List().used == before)
            break;
        colors++;
    }
    const int filled = List().used;
    EXPECT_EQ(filled, colors * 20);
    EXPECT_GE(filled, MAX_RENDER_COMMANDS - 28 - 19);
    RenderCommandList *list = &List();
    RE_FinishFrame(nullptr, nullptr);
    int swap, end;
    memcpy(&swap, list->cmds + filled, 4);
    memcpy(&end, list->cmds + filled + 4, 4);
    EXPECT_EQ(swap, RCMD_SWAP_BUFFERS);
    EXPECT_EQ(end, RCMD_END);
    EXPECT_EQ(list->used, 0);
}

TEST_F(FrameQueueTest, AnImpossibleRequestIsFatal)
{
    std::string message;
    EXPECT_EQ(Test_CatchError([] { R_GetCommandBuffer(MAX_RENDER_COMMANDS - 3); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "R_GetCommandBuffer: bad size 262141");
    // The largest request is no error, it only does not fit.
    EXPECT_EQ(Test_CatchError([] { EXPECT_EQ(R_GetCommandBuffer(MAX_RENDER_COMMANDS - 4), nullptr); }), -1);
}

TEST_F(FrameQueueTest, DrawColorAndPicturesQueueTheirRecords)
{
    RE_SetDrawColor(nullptr);
    const SetColorCommand *color = LastCommand<SetColorCommand>();
    EXPECT_EQ(color->commandId, RCMD_SET_COLOR);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(color->color[i], 1.0f);

    ShaderRecord *a = Shader("frame/a");
    RE_DrawStretchedPic(1, 2, 3, 4, 0.25f, 0.5f, 0.75f, 1, a->handle);
    const StretchPicCommand *pic = LastCommand<StretchPicCommand>();
    EXPECT_EQ(pic->commandId, RCMD_STRETCH_PIC);
    EXPECT_EQ(pic->shader, a);
    EXPECT_EQ(pic->x, 1);
    EXPECT_EQ(pic->h, 4);
    EXPECT_EQ(pic->s1, 0.25f);
    EXPECT_EQ(pic->t2, 1);

    byte capture[16], encode[16];
    RE_CaptureVideoFrame(2, 2, capture, encode, 1);
    const VideoFrameCommand *video = LastCommand<VideoFrameCommand>();
    EXPECT_EQ(video->commandId, RCMD_VIDEO_FRAME);
    EXPECT_EQ(video->captureBuffer, capture);
    EXPECT_EQ(video->motionJpeg, 1);
    EXPECT_EQ(Queued(), (std::vector<int>{RCMD_SET_COLOR, RCMD_STRETCH_PIC, RCMD_VIDEO_FRAME}));

    // Nothing is queued while the renderer is not registered.
    tr.registered = 0;
    const int used = List().used;
    RE_SetDrawColor(nullptr);
    RE_DrawStretchedPic(0, 0, 1, 1, 0, 0, 1, 1, 0);
    RE_CaptureVideoFrame(2, 2, capture, encode, 0);
    RE_BeginFrame(0);
    RE_FinishFrame(nullptr, nullptr);
    EXPECT_EQ(List().used, used);
}

TEST_F(FrameQueueTest, BeginFrameSelectsTheBufferOrRefusesTheStereoFrame)
{
    struct Case {
        int stereo;
        int frame;
        const char *drawBuffer;
        int buffer;             // 0: fatal
        const char *message;
    } cases[] = {
        {0, 0, "GL_BACK", GL_BACK, ""},
        {0, 0, "gl_front", GL_FRONT, ""},
        {0, 0, "GL_FRONT", GL_FRONT, ""},
        {1, 1, "GL_BACK", GL_BACK_LEFT, ""},
        {1, 2, "GL_BACK", GL_BACK_RIGHT, ""},
        {0, 1, "GL_BACK", 0, "RE_BeginFrame: Stereo is disabled, but stereoFrame was 1"},
        {1, 0, "GL_BACK", 0, "RE_BeginFrame: Stereo is enabled, but stereoFrame was 0"},
        {1, 3, "GL_BACK", 0, "RE_BeginFrame: Stereo is enabled, but stereoFrame was 3"},
    };
    for (const Case &c : cases) {
        List().used = 0;
        glConfig.stereo = c.stereo;
        Cvar_SetForced("r_drawBuffer", c.drawBuffer);
        std::string message;
        const int frame = tr.frameCount;
        const int level = Test_CatchError([&] { RE_BeginFrame(c.frame); }, &message);
        EXPECT_EQ(tr.frameCount, frame + 1);
        if (!c.buffer) {
            EXPECT_EQ(level, ERRLVL_FATAL);
            EXPECT_EQ(message, c.message);
            continue;
        }
        EXPECT_EQ(level, -1) << message;
        ASSERT_EQ(Queued(), std::vector<int>{RCMD_DRAW_BUFFER});
        EXPECT_EQ(LastCommand<DrawBufferCommand>()->buffer, c.buffer) << c.drawBuffer;
    }
}

TEST_F(FrameQueueTest, GLErrorsAtFrameStartAreFatalOnlyWhenNotIgnored)
{
    // The fake driver answers every glGetError with 0; a start-up with the
    // errors checked reads it and goes on.
    Cvar_SetForced("r_ignoreGLErrors", "0");
    fakegl::Clear();
    EXPECT_EQ(Test_CatchError([] { RE_BeginFrame(0); }), -1);
    EXPECT_EQ(fakegl::Count("GetError"), 1);
    Cvar_SetForced("r_ignoreGLErrors", "1");
    fakegl::Clear();
    RE_BeginFrame(0);
    EXPECT_EQ(fakegl::Count("GetError"), 0);
}

TEST_F(FrameQueueTest, OverdrawMeasurementNeedsStencilBitsAndNoStencilShadows)
{
    struct Case {
        int stencilBits;
        const char *shadows;
        const char *printed;
        const char *after;
    } cases[] = {
        {3, "1", "Warning: not enough stencil bits to measure overdraw: 3\n", "0"},
        {8, "3", "Warning: stencil shadows and overdraw measurement are mutually exclusive\n", "0"},
        {8, "1", "", "1"},
    };
    for (const Case &c : cases) {
        glConfig.stencilBits = c.stencilBits;
        Cvar_SetForced("cg_shadows", c.shadows);
        Cvar_SetForced("r_measureOverdraw", "1");
        fakegl::Clear();
        Test_StartPrintCapture();
        RE_BeginFrame(0);
        EXPECT_EQ(Test_StopPrintCapture(), c.printed);
        EXPECT_STREQ(r_measureOverdraw->value, c.after);
        EXPECT_EQ(fakegl::Count("Enable(0xb90)"), c.after[0] == '1' ? 1 : 0);     // GL_STENCIL_TEST
    }
    // Switched off again: the stencil test goes off once.
    Cvar_SetForced("r_measureOverdraw", "0");
    fakegl::Clear();
    RE_BeginFrame(0);
    EXPECT_EQ(fakegl::Count("Disable(0xb90)"), 1);
    fakegl::Clear();
    RE_BeginFrame(0);
    EXPECT_EQ(fakegl::Count("Disable(0xb90)"), 0);
}

TEST_F(FrameQueueTest, SkippedBackEndDrawsNothing)
{
    r_skipBackEnd->intValue = 1;
    RE_BeginFrame(0);
    RE_DrawStretchedPic(0, 0, 10, 10, 0, 0, 1, 1, Shader("frame/a")->handle);
    RE_FinishFrame(nullptr, nullptr);
    EXPECT_TRUE(fakegl::Calls().empty()) << fakegl::Calls().front();
    EXPECT_EQ(List().used, 0);
}

TEST_F(FrameQueueTest, FrameCountersArePrintedByLevelAndCleared)
{
    struct Case {
        int level;
        const char *printed;
    } cases[] = {
        {2, "(patch) 1 sin 2 sclip  3 sout 4 bin 5 bclip 6 bout\n"
            "(md3) 0 sin 0 sclip  0 sout 0 bin 0 bclip 0 bout\n"
            "(md4) 0 sin 0 sclip  0 sout 0 bin 0 bclip 0 bout\n"
            "(md5) 7 bin 8 bclip 9 bout\n"},
        {3, "viewcluster: 12\n"},
        {4, "dlight srf:5  culled:1  verts:30  tris:4 batches:2\n"
            "dlights:3 interactions:11 bin:1 bclip:2 bout:3\n"
            "slights:0 interactions:0 bin:0 bclip:0 bout:0\n"},
        {5, "shadow srf:2 verts:40 tris:5\n"},
        {6, "fog srf:0 batches:0\n"},
        {7, "flare adds:1 tests:2 renders:3\n"},
    };
    for (const Case &c : cases) {
        FrontEndCounters &f = frontEnd.counters;
        BackEndCounters &b = backEnd.counters;
        f.patchSphereIn = 1, f.patchSphereClip = 2, f.patchSphereOut = 3;
        f.patchBoxIn = 4, f.patchBoxClip = 5, f.patchBoxOut = 6;
        f.md5BoxIn = 7, f.md5BoxClip = 8, f.md5BoxOut = 9;
        f.dlightSurfaces = 5, f.dlightSurfacesCulled = 1, f.dynamicLights = 3, f.dynamicInteractions = 11;
        f.dlightBoxIn = 1, f.dlightBoxClip = 2, f.dlightBoxOut = 3;
        b.lightVertexCount = 30, b.lightIndexCount = 12, b.batchCount = 2;
        b.shadowSurfaceCount = 2, b.shadowVertexCount = 40, b.shadowIndexCount = 15;
        b.flareAdds = 1, b.flareTests = 2, b.flareRenders = 3;
        tr.viewCluster = 12;
        frontEnd.frontEndMsec = 17;
        r_speeds->intValue = c.level;
        Test_StartPrintCapture();
        R_PrintFrameCounters();
        EXPECT_EQ(Test_StopPrintCapture(), c.printed) << c.level;
        EXPECT_EQ(frontEnd.counters.patchSphereIn, 0);
        EXPECT_EQ(backEnd.counters.flareRenders, 0);
        EXPECT_EQ(frontEnd.frontEndMsec, 17);   // the front end's time is kept
    }
    // Level 1: the counters line of shaders, surfaces, leafs and triangles.
    backEnd.counters.shaderCount = 3, backEnd.counters.surfaceCount = 9, backEnd.counters.vertexCount = 12;
    backEnd.counters.indexCount = 18, backEnd.counters.totalIndexCount = 36;
    frontEnd.counters.leafs = 4;
    r_speeds->intValue = 1;
    Test_StartPrintCapture();
    R_PrintFrameCounters();
    const std::string line = Test_StopPrintCapture();
    EXPECT_EQ(line.substr(0, line.find(" tris") + 5), "3/9 shaders/surfs 4 leafs 12 verts 6/12 tris");
}

TEST_F(FrameQueueTest, FinishFrameHandsOutTheTimesOnceAndSwitchesBuffers)
{
    r_skipBackEnd->intValue = 1;
    frontEnd.frontEndMsec = 5;
    frontEnd.backEndMsec = 7;
    frontEnd.numEntities = 3;
    int front = -1, back = -1;
    RE_FinishFrame(&front, &back);
    EXPECT_EQ(front, 5);
    EXPECT_EQ(back, 7);
    EXPECT_EQ(frontEnd.numEntities, 0);
    RE_FinishFrame(&front, &back);
    EXPECT_EQ(front, 0);
    EXPECT_EQ(back, 0);
}

TEST_F(FrameQueueTest, CommandSizesMatchTheRecords)
{
    struct Case {
        int id;
        int size;
    } cases[] = {
        {RCMD_END, 4}, {RCMD_SET_COLOR, 20}, {RCMD_STRETCH_PIC, 40}, {RCMD_DRAW_BUFFER, 8},
        {RCMD_SWAP_BUFFERS, 4}, {RCMD_SCREENSHOT, (int)sizeof(ScreenshotCommand)}, {RCMD_VIDEO_FRAME, 24},
        {RCMD_DRAW_SURFACES, (int)sizeof(DrawSurfsCommand)}, {8, 0}, {-1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(R_RenderCommandSize(&c.id), c.size) << c.id;
}

}  // namespace
