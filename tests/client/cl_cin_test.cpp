// Cinematic playback through the client: slots and paths, refused files,
// the 30-frame clock, ends with hold and loop, two movies at once, sound,
// the chunk kinds an encoder never writes, drawing and upload at the
// movie's own size, weak hardware, in-game video off, the `cinematic`
// command and the system cinematic's end.
//
// The cinematic clock runs at a ten-thousandth of real time here, so a test
// sets the frame due itself (through clockStart) and nothing depends on
// how fast the machine is.
#include "cl_rig.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "client/cl_cin.h"
#include "client/snd_local.h"
#include "common/sys.h"
#include "support/pk3_fixtures.h"
#include "support/roq_builder.h"

namespace {

struct RawDraw {
    int x, y, w, h, columns, rows, handle, dirty;
    std::vector<byte> pixels;
};
std::vector<RawDraw> draws, uploads;
std::vector<short> fed;
int fedCalls;

void Rec_DrawStretchRaw(int x, int y, int w, int h, int columns, int rows, const byte *data, int handle, int dirty)
{
    draws.push_back({x, y, w, h, columns, rows, handle, dirty, std::vector<byte>(data, data + columns * rows * 4)});
}

void Rec_Upload(int w, int h, int columns, int rows, const byte *data, int handle, int dirty)
{
    uploads.push_back({0, 0, w, h, columns, rows, handle, dirty, std::vector<byte>(data, data + columns * rows * 4)});
}

void Rec_FeedRaw(int samples, int rate, int width, int channels, const byte *data, float volume)
{
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(volume, 1.0f);
    const short *s = (const short *)data;
    fed.insert(fed.end(), s, s + samples * 2);
    fedCalls++;
}

// A codebook whose 2x2 cell k is flat with luma k, and 4x4 cell k made of
// four cells k.
std::vector<uint8_t> FlatCodebook()
{
    std::vector<uint8_t> cells;
    for (int k = 0; k < 256; k++)
        RoqFlatCell(cells, k, 128, 128);
    for (int k = 0; k < 256; k++)
        cells.insert(cells.end(), {(uint8_t)k, (uint8_t)k, (uint8_t)k, (uint8_t)k});
    return cells;
}

// Every 8x8 block of a w x h frame set to codebook8[k].
std::vector<uint8_t> FlatFrame(int w, int h, int k)
{
    VqWriter v;
    for (int i = 0; i < (w / 8) * (h / 8); i++) {
        v.Code(2);
        v.Byte(k);
    }
    return v.bytes;
}

std::vector<uint8_t> SkipFrame(int w, int h)
{
    VqWriter v;
    for (int i = 0; i < (w / 8) * (h / 8); i++)
        v.Code(0);
    return v.bytes;
}

// A 16 x 16 movie of `frames` flat frames with lumas 10, 20, 30 ...
RoqBuilder SmallMovie(int frames, int size = 16)
{
    RoqBuilder b;
    b.QuadInfo(size, size);
    b.Codebook(0, FlatCodebook());
    for (int i = 0; i < frames; i++)
        b.Frame(FlatFrame(size, size, 10 * (i + 1)));
    return b;
}

class Cinematics : public ClientRig {
protected:
    RendererExportTable savedRe;
    soundBackend_t savedSound;

    void SetUp() override
    {
        StartClient();
        cls.glConfig.maxTextureSize = 4096;
        cls.glConfig.videoWidth = 1280;
        cls.glConfig.videoHeight = 960;
        re.DrawStretchRaw = Rec_DrawStretchRaw;
        re.UploadCinematicFrame = Rec_Upload;
        savedSound = soundBackend;
        soundBackend.feedRawSamples = Rec_FeedRaw;
        draws.clear();
        uploads.clear();
        fed.clear();
        fedCalls = 0;
        Cvar_SetForced("timescale", "0.0001");
        Cvar_SetForced("developer", "1");
    }

    void TearDown() override
    {
        Catch([] { CIN_CloseAll(); });
        soundBackend = savedSound;
        Cvar_SetForced("timescale", "1");
        ClientRig::TearDown();
    }

    void WriteMovie(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        Test_MakeDirs(root + "/base/basej3/video");
        Test_WriteFile(root + "/base/basej3/video/" + name, std::string(bytes.begin(), bytes.end()));
    }

    int Play(const std::string &name, int flags = 0, int x = 0, int y = 0, int w = 640, int h = 480)
    {
        int handle = -2;
        std::string message;
        EXPECT_EQ(Catch([&] { handle = trFMV::play(name.c_str(), x, y, w, h, flags); }, &message), -1) << message;
        return handle;
    }

    // Makes frame `due` due (the clock is nearly still) and steps.
    int StepTo(int handle, int due)
    {
        cinematics[handle].clockStart = -(int)ceil(due * 100.0 / 3.0);
        return CIN_StepPlayback(handle);
    }

    // The first frame: quad info on the first step, frame 1 on the second.
    void FirstFrame(int handle)
    {
        CIN_StepPlayback(handle);
        StepTo(handle, 1);
    }

    static int Luma(int handle)
    {
        const byte *f = cinematics[handle].frame;
        return f ? f[0] : -1;
    }

    static int LumaColour(int luma)
    {
        byte rgba[4];
        CIN_YuvToRgb32(luma, 128, 128, rgba);
        return rgba[0];
    }

    int FreeSlots()
    {
        int n = 0;
        for (const cinematic_t &c : cinematics)
            n += !c.fileName[0];
        return n;
    }
};

TEST_F(Cinematics, NamesOpenUnderVideoUnlessTheyHoldASeparator)
{
    WriteMovie("a.roq", SmallMovie(1).bytes);
    Test_MakeDirs(root + "/base/basej3/movies");
    const std::vector<uint8_t> movie = SmallMovie(1).bytes;
    Test_WriteFile(root + "/base/basej3/movies/b.roq", std::string(movie.begin(), movie.end()));
    int a = Play("a.roq");
    ASSERT_GE(a, 0);
    EXPECT_STREQ(cinematics[a].fileName, "video/a.roq");
    int b = Play("movies/b.roq");
    ASSERT_GE(b, 0);
    EXPECT_STREQ(cinematics[b].fileName, "movies/b.roq");
    // The same movie again is the same slot; a system play takes a new one.
    EXPECT_EQ(Play("a.roq"), a);
    EXPECT_EQ(Play("video/a.roq"), a);
    int s = Play("a.roq", CINFLAG_SYSTEM);
    EXPECT_NE(s, a);
    EXPECT_GE(s, 0);
    EXPECT_EQ(cls.state, CLS_CINEMATIC);
}

TEST_F(Cinematics, RefusedFilesGiveMinusOneAndLeaveTheSlotFree)
{
    RoqBuilder big;
    big.Chunk(0x1001, 0, std::vector<uint8_t>(8), 70000);
    std::vector<uint8_t> bad = SmallMovie(1).bytes;
    bad[0] = 0x85;
    WriteMovie("empty.roq", {});
    WriteMovie("bad.roq", bad);
    WriteMovie("short.roq", {0x84, 0x10, 0, 0});
    WriteMovie("big.roq", big.bytes);
    struct Row {
        const char *name, *message;
    } rows[] = {
        {"missing.roq", "play(video/missing.roq), ROQSize<=0\n"},
        {"empty.roq", "play(video/empty.roq), ROQSize<=0\n"},
        {"bad.roq", "trFMV::play(), invalid RoQ ID\n"},
        {"short.roq", "trFMV::play(), invalid RoQ ID\n"},
        {"big.roq", "roq_size>65536||roq_id==0x1084\n"},
    };
    for (const Row &r : rows) {
        Test_StartPrintCapture();
        EXPECT_EQ(Play(r.name), -1) << r.name;
        EXPECT_NE(Test_StopPrintCapture().find(r.message), std::string::npos) << r.name;
        EXPECT_EQ(FreeSlots(), CIN_MAX_SLOTS) << r.name;
    }
}

TEST_F(Cinematics, ASeventeenthMovieIsADropError)
{
    WriteMovie("a.roq", SmallMovie(1).bytes);
    for (int i = 0; i < CIN_MAX_SLOTS; i++)
        ASSERT_EQ(Play("a.roq", CINFLAG_SYSTEM), i);
    std::string message;
    EXPECT_EQ(Catch([] { trFMV::play("a.roq", 0, 0, 1, 1, CINFLAG_SYSTEM); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "CIN_HandleForVideo: none free");
}

TEST_F(Cinematics, FramesComeAtThirtyASecondAndTheSlotIsFreedAtTheEnd)
{
    WriteMovie("three.roq", SmallMovie(3).bytes);
    int h = Play("three.roq");
    ASSERT_GE(h, 0);
    EXPECT_EQ(cinematics[h].frameCount, -1);
    EXPECT_EQ(CIN_StepPlayback(h), CINSTATE_PLAYING);
    EXPECT_EQ(cinematics[h].frameCount, 0);
    EXPECT_EQ(cinematics[h].frame, nullptr);
    EXPECT_EQ(cinematics[h].frameWidth, 16);
    // Not yet due: 33 ms is frame 0.99.
    cinematics[h].clockStart = -33;
    CIN_StepPlayback(h);
    EXPECT_EQ(cinematics[h].frame, nullptr);
    for (int due = 1; due <= 2; due++) {
        EXPECT_EQ(StepTo(h, due), CINSTATE_PLAYING);
        EXPECT_EQ(cinematics[h].frameCount, due);
        EXPECT_EQ(Luma(h), LumaColour(10 * due)) << due;
        EXPECT_EQ(cinematics[h].frameDirty, 1);
        // Frames alternate buffers: frame 1 in the first, 2 in the second.
        EXPECT_EQ(cinematics[h].frame, cinematics[h].dec.frameBuffers + (due - 1) * cinematics[h].bufferDelta);
    }
    // The step that decodes the last frame reaches the end and frees the slot.
    EXPECT_EQ(StepTo(h, 3), CINSTATE_ENDED);
    EXPECT_FALSE(cinematics[h].fileName[0]);
    EXPECT_EQ(CIN_StepPlayback(h), CINSTATE_IDLE);
    EXPECT_EQ(FreeSlots(), CIN_MAX_SLOTS);
}

TEST_F(Cinematics, HoldKeepsTheLastFrameAndLoopStartsAgain)
{
    WriteMovie("two.roq", SmallMovie(2).bytes);
    int held = Play("two.roq", CINFLAG_HOLD);
    FirstFrame(held);
    StepTo(held, 2);
    EXPECT_EQ(StepTo(held, 10), CINSTATE_IDLE);
    EXPECT_EQ(Luma(held), LumaColour(20));
    EXPECT_TRUE(cinematics[held].fileName[0]);
    CIN_DrawFrame(held);
    EXPECT_EQ(draws.size(), 1u);

    int looped = Play("video/two.roq", CINFLAG_LOOP);
    EXPECT_EQ(looped, held);    // same file name: the same slot
    trFMV::stop(held);
    looped = Play("two.roq", CINFLAG_LOOP);
    FirstFrame(looped);
    // The end rewinds within the step; the movie plays on from its start.
    EXPECT_EQ(StepTo(looped, 2), CINSTATE_PLAYING);
    EXPECT_EQ(Luma(looped), LumaColour(20));
    EXPECT_EQ(cinematics[looped].frameCount, -1);
    CIN_StepPlayback(looped);
    EXPECT_EQ(cinematics[looped].frameCount, 0);
    StepTo(looped, 1);
    EXPECT_EQ(Luma(looped), LumaColour(10));
    EXPECT_EQ(cinematics[looped].state, CINSTATE_PLAYING);
}

TEST_F(Cinematics, TwoMoviesSteppedInTurnBothAdvance)
{
    WriteMovie("one.roq", SmallMovie(5).bytes);
    RoqBuilder other;
    other.QuadInfo(32, 32);
    other.Codebook(0, FlatCodebook());
    for (int i = 0; i < 5; i++)
        other.Frame(FlatFrame(32, 32, 100 + i));
    WriteMovie("other.roq", other.bytes);
    int a = Play("one.roq"), b = Play("other.roq");
    ASSERT_NE(a, b);
    CIN_StepPlayback(a);
    CIN_StepPlayback(b);
    for (int due = 1; due <= 4; due++) {
        StepTo(a, due);
        StepTo(b, due);
        EXPECT_EQ(cinematics[a].frameCount, due);
        EXPECT_EQ(cinematics[b].frameCount, due);
        EXPECT_EQ(Luma(a), LumaColour(10 * due));
        EXPECT_EQ(Luma(b), LumaColour(99 + due));
    }
}

TEST_F(Cinematics, SoundChunksQueueStereoSamplesUnlessSilent)
{
    RoqBuilder b;
    b.QuadInfo(16, 16);
    b.MonoSound(0, std::vector<uint8_t>(735, 1));
    b.Codebook(0, FlatCodebook());
    b.Frame(FlatFrame(16, 16, 10));
    // A long chunk goes out in pieces that continue each other.
    b.MonoSound(100, std::vector<uint8_t>(20000, 2));
    b.StereoSound(0x0102, {2, 129, 3, 130});
    b.Frame(FlatFrame(16, 16, 20));
    WriteMovie("sound.roq", b.bytes);

    int h = Play("sound.roq");
    FirstFrame(h);
    ASSERT_EQ(fed.size(), 735u * 2);
    for (int i = 0; i < 735; i++)
        ASSERT_EQ(fed[2 * i], i + 1);
    fed.clear();
    StepTo(h, 2);
    ASSERT_EQ(fed.size(), (20000u + 2) * 2);
    EXPECT_GT(fedCalls, 2);
    for (int i = 0; i < 20000; i++)
        ASSERT_EQ(fed[2 * i], (short)(100 + 4 * (i + 1))) << i;
    EXPECT_EQ(fed[40000], 0x104);
    EXPECT_EQ(fed[40001], 0x1FF);
    trFMV::stop(h);

    fed.clear();
    h = Play("sound.roq", CINFLAG_SILENT);
    FirstFrame(h);
    StepTo(h, 2);
    EXPECT_TRUE(fed.empty());
}

TEST_F(Cinematics, PacketsSkippedAndEmptyChunksAndSkipFrames)
{
    RoqBuilder inner;
    inner.bytes.clear();
    inner.Codebook(0, FlatCodebook());
    inner.Frame(FlatFrame(16, 16, 10));
    RoqBuilder b;
    b.QuadInfo(16, 16);
    b.Chunk(0x1030, 2, inner.bytes);
    b.Chunk(0x1012, 0, std::vector<uint8_t>(100, 0xAB));
    b.Chunk(0x1013, 0, {});
    b.Frame(FlatFrame(16, 16, 20));
    b.Frame(SkipFrame(16, 16));     // buffer 1 keeps frame 1
    b.Frame(SkipFrame(16, 16));     // buffer 2 keeps frame 2
    b.Frame(FlatFrame(16, 16, 30));
    WriteMovie("kinds.roq", b.bytes);
    int h = Play("kinds.roq");
    FirstFrame(h);
    EXPECT_EQ(Luma(h), LumaColour(10));
    StepTo(h, 2);
    EXPECT_EQ(Luma(h), LumaColour(20));
    StepTo(h, 3);
    EXPECT_EQ(cinematics[h].frameCount, 3);
    EXPECT_EQ(Luma(h), LumaColour(10));
    StepTo(h, 4);
    EXPECT_EQ(Luma(h), LumaColour(20));
    EXPECT_EQ(StepTo(h, 5), CINSTATE_ENDED);
    EXPECT_FALSE(cinematics[h].fileName[0]);
}

TEST_F(Cinematics, BrokenStreamsEndTheMovie)
{
    struct Row {
        const char *name;
        std::function<void(RoqBuilder &)> tail;
        const char *message;
    } rows[] = {
        {"unknown", [](RoqBuilder &b) { b.Chunk(0x1099, 0, {1, 2, 3}); }, nullptr},
        {"oversized", [](RoqBuilder &b) { b.Chunk(0x1011, 0, {0, 0}, 65530); }, "roq_size>65536||roq_id==0x1084\n"},
        {"signature", [](RoqBuilder &b) { b.Chunk(0x1084, 0, {}); }, "roq_size>65536||roq_id==0x1084\n"},
        {"outgrown packet",
         [](RoqBuilder &b) {
             RoqBuilder inner;
             inner.bytes.clear();
             inner.Chunk(0x1011, 0, std::vector<uint8_t>(40), 60);
             b.Chunk(0x1030, 1, inner.bytes);
         },
         nullptr},
        {"truncated",
         [](RoqBuilder &b) {
             b.Frame(FlatFrame(16, 16, 30));
             b.bytes.resize(b.bytes.size() - 3);
         },
         nullptr},
        {"nested packet",
         [](RoqBuilder &b) {
             RoqBuilder inner;
             inner.bytes.clear();
             inner.Chunk(0x1030, 0, {});
             b.Chunk(0x1030, 1, inner.bytes);
         },
         nullptr},
    };
    for (const Row &r : rows) {
        RoqBuilder b = SmallMovie(1);
        r.tail(b);
        WriteMovie("broken.roq", b.bytes);
        int h = Play("broken.roq");
        ASSERT_GE(h, 0) << r.name;
        CIN_StepPlayback(h);
        Test_StartPrintCapture();
        int state = StepTo(h, 1);
        if (state != CINSTATE_ENDED)
            state = StepTo(h, 2);
        std::string printed = Test_StopPrintCapture();
        EXPECT_EQ(state, CINSTATE_ENDED) << r.name;
        EXPECT_FALSE(cinematics[h].fileName[0]) << r.name;
        if (r.message)
            EXPECT_NE(printed.find(r.message), std::string::npos) << r.name << ": " << printed;
    }
}

TEST_F(Cinematics, FramesAreDrawnAndUploadedAtTheirOwnSize)
{
    WriteMovie("m.roq", SmallMovie(2, 32).bytes);
    int h = Play("m.roq", 0, 10, 20, 100, 50);
    CIN_DrawFrame(h);
    EXPECT_TRUE(draws.empty());     // no frame yet
    FirstFrame(h);
    CIN_DrawFrame(h);
    CIN_DrawFrame(h);
    ASSERT_EQ(draws.size(), 2u);
    // 640 x 480 virtual coordinates on a 1280 x 960 screen.
    EXPECT_EQ(draws[0].x, 20);
    EXPECT_EQ(draws[0].y, 40);
    EXPECT_EQ(draws[0].w, 200);
    EXPECT_EQ(draws[0].h, 100);
    EXPECT_EQ(draws[0].columns, 32);
    EXPECT_EQ(draws[0].rows, 32);
    EXPECT_EQ(draws[0].handle, h);
    EXPECT_EQ(draws[0].dirty, 1);
    EXPECT_EQ(draws[1].dirty, 0);
    EXPECT_EQ(draws[0].pixels[0], LumaColour(10));
    CIN_SetScreenRect(h, 0, 0, 320, 240);
    CIN_DrawFrame(h);
    EXPECT_EQ(draws[2].dirty, 1);
    EXPECT_EQ(draws[2].w, 640);

    CIN_UploadFrame(h);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].columns, 32);
    EXPECT_EQ(uploads[0].rows, 32);
    EXPECT_EQ(uploads[0].w, 32);
    EXPECT_EQ(uploads[0].handle, h);
}

TEST_F(Cinematics, WeakHardwareGetsAveragedQuarterFrames)
{
    cls.glConfig.maxTextureSize = 256;
    std::vector<uint8_t> cells;
    for (int p = 0; p < 4; p++)
        cells.push_back((uint8_t)(40 + 40 * p));
    cells.push_back(128);
    cells.push_back(128);
    cells.insert(cells.end(), {0, 0, 0, 0});
    VqWriter v;
    for (int i = 0; i < 64 * 64; i++) {
        v.Code(3);
        for (int q = 0; q < 4; q++) {
            v.Code(2);
            v.Byte(0);
        }
    }
    RoqBuilder b;
    b.QuadInfo(512, 512);
    b.Codebook(0x0101, cells);
    b.Frame(v.bytes);
    b.Frame(SkipFrame(512, 512));
    WriteMovie("big.roq", b.bytes);
    Test_StartPrintCapture();
    int h = Play("big.roq");
    FirstFrame(h);
    EXPECT_NE(Test_StopPrintCapture().find("HACK: approxmimating cinematic for Rage Pro or Voodoo\n"),
              std::string::npos);
    EXPECT_EQ(cinematics[h].drawWidth, 256);
    CIN_DrawFrame(h);
    CIN_UploadFrame(h);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(uploads.size(), 1u);
    for (const RawDraw *d : {&draws[0], &uploads[0]}) {
        EXPECT_EQ(d->columns, 256);
        EXPECT_EQ(d->rows, 256);
        byte px[4][4];
        for (int p = 0; p < 4; p++)
            CIN_YuvToRgb32(40 + 40 * p, 128, 128, px[p]);
        for (int c = 0; c < 3; c++) {
            const int want = (px[0][c] + px[1][c] + px[2][c] + px[3][c]) >> 2;
            EXPECT_EQ(d->pixels[c], want);
            EXPECT_EQ(d->pixels[(255 * 256 + 17) * 4 + c], want);
        }
    }
}

TEST_F(Cinematics, WithInGameVideoOffAShaderMovieStopsAfterItsSecondNewFrame)
{
    Cvar_SetForced("r_inGameVideo", "0");
    WriteMovie("s.roq", SmallMovie(6).bytes);
    int h = Play("s.roq", CINFLAG_LOOP | CINFLAG_SILENT | CINFLAG_SHADER);
    EXPECT_EQ(cinematics[h].inWorldPlay, 0);
    FirstFrame(h);
    CIN_UploadFrame(h);
    EXPECT_EQ(cinematics[h].inWorldPlay, -1);
    StepTo(h, 2);
    CIN_UploadFrame(h);
    EXPECT_EQ(cinematics[h].inWorldPlay, -2);
    EXPECT_EQ(cinematics[h].frameCount, 2);
    // No longer advancing; later uploads clear the dirty flag.
    StepTo(h, 3);
    EXPECT_EQ(cinematics[h].frameCount, 2);
    CIN_UploadFrame(h);
    EXPECT_EQ(cinematics[h].frameDirty, 0);
    EXPECT_EQ(uploads.back().dirty, 0);

    // With in-game video on, a shader movie plays on.
    Cvar_SetForced("r_inGameVideo", "1");
    trFMV::stop(h);
    h = Play("s.roq", CINFLAG_LOOP | CINFLAG_SILENT | CINFLAG_SHADER);
    EXPECT_EQ(cinematics[h].inWorldPlay, 1);
    FirstFrame(h);
    for (int due = 2; due <= 4; due++) {
        CIN_UploadFrame(h);
        StepTo(h, due);
    }
    EXPECT_EQ(cinematics[h].frameCount, 4);
}

TEST_F(Cinematics, TheCinematicCommandPlaysFullScreenAndRunsNextmapAtTheEnd)
{
    Cvar_SetForced("timescale", "1");
    WriteMovie("end.roq", SmallMovie(2).bytes);
    WriteMovie("intro.roq", SmallMovie(2).bytes);
    Command("cinematic end.roq");
    ASSERT_GE(cinSystemHandle, 0);
    const cinematic_t &c = cinematics[cinSystemHandle];
    EXPECT_EQ(cls.state, CLS_CINEMATIC);
    EXPECT_NE(c.frame, nullptr);    // the first frame is there at once
    EXPECT_TRUE(c.holdLastFrame);
    EXPECT_FALSE(c.loop);
    EXPECT_TRUE(c.isSystem);
    EXPECT_EQ(c.width, 640);

    Command("cinematic intro.roq 2");
    ASSERT_GE(cinSystemHandle, 0);
    EXPECT_TRUE(cinematics[cinSystemHandle].loop);
    EXPECT_FALSE(cinematics[cinSystemHandle].holdLastFrame);
    EXPECT_EQ(FreeSlots(), CIN_MAX_SLOTS - 1);   // the first one was stopped

    Command("cinematic intro.roq 0");
    Cvar_SetForced("timescale", "0.0001");
    Cvar_SetForced("nextmap", "echo next-after-movie");
    const int h = cinSystemHandle;
    Test_StartPrintCapture();
    StepTo(h, 5);
    EXPECT_EQ(cls.state, CLS_DISCONNECTED);
    EXPECT_EQ(cinSystemHandle, -1);
    EXPECT_STREQ(Cvar_StringValue("nextmap"), "");
    Cbuf_RunBuffer();
    EXPECT_NE(Test_StopPrintCapture().find("next-after-movie"), std::string::npos);
}

TEST_F(Cinematics, StoppingFreesTheSlotButASystemMovieOnlyInItsState)
{
    WriteMovie("a.roq", SmallMovie(2).bytes);
    int h = Play("a.roq");
    FirstFrame(h);
    EXPECT_EQ(trFMV::stop(h), CINSTATE_ENDED);
    EXPECT_EQ(FreeSlots(), CIN_MAX_SLOTS);
    EXPECT_EQ(trFMV::stop(h), CINSTATE_ENDED);
    EXPECT_EQ(trFMV::stop(-1), CINSTATE_ENDED);
    EXPECT_EQ(trFMV::stop(16), CINSTATE_ENDED);
    EXPECT_EQ(CIN_StepPlayback(99), CINSTATE_ENDED);

    // A movie that never made a frame is released all the same.
    RoqBuilder noframe;
    noframe.QuadInfo(16, 16);
    noframe.Chunk(0x1099, 0, {});
    WriteMovie("noframe.roq", noframe.bytes);
    h = Play("noframe.roq");
    CIN_StepPlayback(h);
    EXPECT_EQ(StepTo(h, 1), CINSTATE_ENDED);
    EXPECT_EQ(FreeSlots(), CIN_MAX_SLOTS);

    int s = Play("a.roq", CINFLAG_SYSTEM);
    cls.state = CLS_DISCONNECTED;
    EXPECT_EQ(trFMV::stop(s), CINSTATE_PLAYING);
    EXPECT_TRUE(cinematics[s].fileName[0]);
    EXPECT_EQ(CIN_StepPlayback(s), CINSTATE_PLAYING);    // waits for its state
    cls.state = CLS_CINEMATIC;
    EXPECT_EQ(trFMV::stop(s), CINSTATE_ENDED);
    EXPECT_EQ(cls.state, CLS_DISCONNECTED);
}

TEST_F(Cinematics, TheClockAppliesTheTimeScaleOnce)
{
    for (const char *scale : {"1", "0.5", "3"}) {
        Cvar_SetForced("timescale", scale);
        const double factor = atof(scale);
        const int before = Sys_ClockMsec();
        const double p = CIN_ClockProduct();
        const int after = Sys_ClockMsec();
        EXPECT_GE(p, before * factor) << scale;
        EXPECT_LE(p, after * factor) << scale;
    }
}

}  // namespace

// Movies from an independent encoder (ffmpeg, made at build time by
// tests/roqmovies) decode frame by frame to ffmpeg's own decode of them,
// put through the decoder's colour tables, and their sound to ffmpeg's
// samples (a mono movie's on both sides).
TEST_F(Cinematics, EncoderMoviesDecodeAsTheEncodersOwnDecoderDoes)
{
    const std::string dir = std::string(JEXAL_BINARY_DIR) + "/testmovies/";
    struct {
        const char *name;
        int width, height, frames, channels;
    } movies[] = {{"moving", 256, 128, 60, 1}, {"stereo", 128, 128, 30, 2}};
    for (const auto &m : movies) {
        SCOPED_TRACE(m.name);
        const std::string movie = Test_ReadFile(dir + "ffmpeg_" + m.name + ".roq");
        const std::string yuv = Test_ReadFile(dir + "ffmpeg_" + m.name + ".yuv");
        const std::string pcm = Test_ReadFile(dir + "ffmpeg_" + m.name + ".pcm");
        const size_t plane = (size_t)m.width * m.height;
        ASSERT_FALSE(movie.empty()) << "movie not made";
        ASSERT_EQ(yuv.size(), plane * 3 * m.frames);
        WriteMovie(std::string(m.name) + ".roq", std::vector<uint8_t>(movie.begin(), movie.end()));
        fed.clear();

        int h = Play(std::string(m.name) + ".roq");
        ASSERT_GE(h, 0);
        CIN_StepPlayback(h);
        ASSERT_EQ(cinematics[h].frameWidth, m.width);
        ASSERT_EQ(cinematics[h].frameHeight, m.height);
        int mismatched = 0;
        for (int n = 1; n <= m.frames; n++) {
            const int state = StepTo(h, n);
            ASSERT_EQ(cinematics[h].frameCount, n);
            const byte *frame = cinematics[h].frame;
            ASSERT_NE(frame, nullptr);
            const byte *y = (const byte *)yuv.data() + plane * 3 * (n - 1), *u = y + plane, *v = u + plane;
            int wrong = 0;
            for (size_t p = 0; p < plane; p++) {
                byte want[4];
                CIN_YuvToRgb32(y[p], u[p], v[p], want);
                if (memcmp(frame + 4 * p, want, 3) && !wrong++)
                    ADD_FAILURE() << "frame " << n << " first differs at pixel " << p % m.width << "," << p / m.width
                                  << ": " << (int)frame[4 * p] << " " << (int)frame[4 * p + 1] << " "
                                  << (int)frame[4 * p + 2] << " against " << (int)want[0] << " " << (int)want[1]
                                  << " " << (int)want[2];
            }
            mismatched += wrong != 0;
            if (n < m.frames)
                ASSERT_EQ(state, CINSTATE_PLAYING) << "frame " << n;
            if (mismatched > 3)
                break;
        }
        EXPECT_EQ(mismatched, 0);

        // The sound: every sample ffmpeg decodes, in order.
        const short *want = (const short *)pcm.data();
        const size_t frames = pcm.size() / 2 / m.channels;
        ASSERT_GE(fed.size() / 2, frames - 735 * 2) << "sound missing";
        size_t compared = std::min(frames, fed.size() / 2), differing = 0;
        for (size_t i = 0; i < compared; i++) {
            const short left = want[i * m.channels], right = want[i * m.channels + m.channels - 1];
            differing += fed[2 * i] != left || fed[2 * i + 1] != right;
        }
        EXPECT_EQ(differing, 0u) << "of " << compared;
        Catch([] { CIN_CloseAll(); });
    }
}

// Sound queued behind what the mixer has already painted would never be
// heard: it goes on from the painted time; sound queued ahead stays put.
TEST_F(Cinematics, LateSoundGoesOnFromWhatTheMixerHasPainted)
{
    for (int rawEnd : {600, 1200}) {
        RoqBuilder b = SmallMovie(1);
        b.MonoSound(0, std::vector<uint8_t>(100, 1));
        WriteMovie("late.roq", b.bytes);
        int h = Play("late.roq");
        ASSERT_GE(h, 0);
        static mixerState_t saved;
        saved = mix;
        mix.started = 1;
        mix.soundTime = 500;
        mix.paintedTime = 900;
        mix.rawEnd = rawEnd;
        FirstFrame(h);
        StepTo(h, 2);
        const int after = mix.rawEnd;
        mix = saved;
        EXPECT_EQ(after, rawEnd < 900 ? 900 : rawEnd) << rawEnd;
        EXPECT_EQ(fed.size(), 200u);
        fed.clear();
        Catch([] { CIN_CloseAll(); });
    }
}
