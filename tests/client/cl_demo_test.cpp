// Demos through the client in the test process: what a recording holds (its
// game state with every baseline that came in, entity 0's among them), the
// playback of a local game's recording, and the file faults playback meets
// (a cut end, an oversized or negative length, a truncated message).
#include "cl_rig.h"

#include <fstream>
#include <iterator>

namespace {

std::vector<byte> ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<byte>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string &path, const std::vector<byte> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

void PutInt(std::vector<byte> &out, int value)
{
    for (int i = 0; i < 4; i++)
        out.push_back((byte)(value >> (8 * i)));
}

int GetInt(const std::vector<byte> &in, size_t at)
{
    return (int)(in[at] | in[at + 1] << 8 | in[at + 2] << 16 | (unsigned)in[at + 3] << 24);
}

class Demo : public ClientRig {
protected:
    std::string DemoPath(const std::string &name) { return root + "/base/basej3/demos/" + name; }

    // A recording of a few frames of a local game; entity 0 is given a
    // baseline of its own first (the sample map has none there).
    void RecordLocalGame(const std::string &name)
    {
        StartClient();
        StartLocalGame();
        cl.entityBaselines[0] = {};
        cl.entityBaselines[0].origin[0] = 96;
        cl.entityBaselines[0].modelindex = 3;
        cl.baselineReceived[0] = 1;
        for (int i = 0; i < MAX_GENTITIES; i++)
            if (cl.baselineReceived[i])
                recordedBaselines.push_back(i);
        Command("record " + name);
        ASSERT_TRUE(clConn.demoRecording);
        for (int i = 0; i < 20; i++)
            Frame();
        Command("stoprecord");
        ASSERT_FALSE(clConn.demoRecording);
    }

    // Plays a demo and runs frames until playback ends; the error text of
    // the drop error that ended it, or "" for a clean end.
    std::string PlayToEnd(const std::string &name, int maxFrames = 400)
    {
        errors = 0;
        lastError.clear();
        int level = Catch([&] { Cmd_RunCommandLine(("demo " + name).c_str()); }, &lastError);
        if (level == -1)
            FramesUntil([this] { return cls.state == CLS_DISCONNECTED || errors; }, maxFrames);
        // What the core does after a drop error.
        if (!lastError.empty())
            CL_DisconnectAndReset(0);
        return lastError;
    }

    std::vector<int> recordedBaselines;
};

}  // namespace

TEST_F(Demo, RecordingHoldsEveryBaselineAndPlaysBack)
{
    RecordLocalGame("walk");
    std::vector<byte> file = ReadBytes(DemoPath("walk.dm_68"));
    ASSERT_GT(file.size(), 16u);
    // Two end words; the game state's sequence is one before the first
    // message appended after it.
    EXPECT_EQ(GetInt(file, file.size() - 8), -1);
    EXPECT_EQ(GetInt(file, file.size() - 4), -1);
    const int stateLength = GetInt(file, 4);
    ASSERT_GT(stateLength, 0);
    ASSERT_LT(8u + stateLength + 8, file.size());
    EXPECT_LT(GetInt(file, 0), GetInt(file, 8 + stateLength));

    // Playback goes through the parser: the client game module runs on the
    // recorded game state, and every baseline is back, entity 0's too.  The
    // local server stops at once and does not end the playback later.
    Test_StartPrintCapture();
    Command("demo walk");
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("Not found: demos/walk.dm_66\nNot found: demos/walk.dm_67\nDemo file: demos/walk.dm_68\n"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(clConn.demoPlaying);
    EXPECT_GE(cls.state, CLS_PRIMED);
    std::vector<int> played;
    for (int i = 0; i < MAX_GENTITIES; i++)
        if (cl.baselineReceived[i])
            played.push_back(i);
    EXPECT_EQ(played, recordedBaselines);
    EXPECT_EQ(cl.entityBaselines[0].origin[0], 96.0f);
    EXPECT_EQ(cl.entityBaselines[0].modelindex, 3);

    // The recorded snapshots come back as the demo clock advances, then the
    // end word disconnects cleanly.
    int scenes = rendererLog.scenes;
    errors = 0;
    EXPECT_TRUE(FramesUntil([] { return cls.state == CLS_DISCONNECTED; }, 400));
    EXPECT_GT(rendererLog.scenes - scenes, 5);
    EXPECT_EQ(errors, 0) << lastError;
    EXPECT_FALSE(clConn.demoPlaying);
}

TEST_F(Demo, DamagedFilesEndOrDropAsSaid)
{
    RecordLocalGame("whole");
    std::vector<byte> file = ReadBytes(DemoPath("whole.dm_68"));
    const int stateLength = GetInt(file, 4);
    const std::vector<byte> state(file.begin(), file.begin() + 8 + stateLength);
    const std::vector<byte> next(file.begin() + 8 + stateLength, file.begin() + 8 + stateLength + 8 + GetInt(file, 12 + stateLength));

    struct {
        const char *what;
        std::function<void(std::vector<byte> &)> tail;
        const char *error;      // "" for a clean end
        const char *printed;    // a line playback prints, or null
    } cases[] = {
        {"cut after one end word", [](std::vector<byte> &f) { PutInt(f, 77); PutInt(f, -1); }, "", nullptr},
        {"cut inside a sequence word", [](std::vector<byte> &f) { f.push_back(1); f.push_back(2); }, "", nullptr},
        {"length past the message buffer", [](std::vector<byte> &f) { PutInt(f, 77); PutInt(f, MAX_MSGLEN + 1); },
         "CL_ReadDemoMessage: demoMsglen > MAX_MSGLEN", nullptr},
        {"negative length", [](std::vector<byte> &f) { PutInt(f, 77); PutInt(f, -2); },
         "CL_ReadDemoMessage: demoMsglen > MAX_MSGLEN", nullptr},
        {"truncated message", [&](std::vector<byte> &f) {
             f.insert(f.end(), next.begin(), next.end() - 3);
         }, "", "Demo file was truncated.\n"},
    };
    int n = 0;
    for (const auto &c : cases) {
        std::vector<byte> damaged = state;
        c.tail(damaged);
        const std::string name = "damaged" + std::to_string(n++);
        WriteBytes(DemoPath(name + ".dm_67"), damaged);
        Test_StartPrintCapture();
        std::string error = PlayToEnd(name + ".dm_67");
        std::string printed = Test_StopPrintCapture();
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(cls.state, CLS_DISCONNECTED) << c.what;
        EXPECT_FALSE(clConn.demoPlaying) << c.what;
        EXPECT_EQ(clConn.demoFile, 0) << c.what;
        if (c.printed)
            EXPECT_NE(printed.find(c.printed), std::string::npos) << c.what << "\n" << printed;
        // The client is ready for the next demo or game.
        cls.state = CLS_DISCONNECTED;
    }
}

TEST_F(Demo, CommandsRefuseWhatTheyCannotDo)
{
    StartClient();
    struct {
        const char *line, *printed;
    } cases[] = {
        {"record", "You must be in a level to record.\n"},
        {"record a b", "record <demoname>\n"},
        {"stoprecord", "Not recording a demo.\n"},
        {"demo", "playdemo <demoname>\n"},
        {"demo a b", "playdemo <demoname>\n"},
        {"video", "The video command can only be used when playing back demos\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommandOutput(c.line), c.printed) << c.line;

    // A protocol the client does not play: the bare name is looked up.
    std::string message;
    Test_StartPrintCapture();
    EXPECT_EQ(Catch([] { Cmd_RunCommandLine("demo gone.DM_99"); }, &message), ERRLVL_DROP);
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(message, "couldn't open gone.DM_99");
    EXPECT_NE(printed.find("Protocol 99 not supported for demos\nNot found: demos/gone.dm_66\n"), std::string::npos)
        << printed;
}

TEST_F(Demo, LocalRecordingWarnsAboutAsynchronousClients)
{
    StartClient();
    StartLocalGame();
    std::string out = CommandOutput("record");
    EXPECT_NE(out.find("^3WARNING: You should set 'g_synchronousClients 1' for smoother demo recording\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("recording to demos/demo0000.dm_68.\n"), std::string::npos) << out;
    Command("stoprecord");
    EXPECT_NE(CommandOutput("record").find("recording to demos/demo0001.dm_68.\n"), std::string::npos);
    Command("stoprecord");
}
