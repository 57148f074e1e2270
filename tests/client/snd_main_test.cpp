// The sound front end: the back-end table, the commands, the choice of back
// end and the OpenAL binding's fall-backs to the mixer.
#include "tests/client/snd_test_util.h"

#include "client/snd_al.h"

namespace {

bool CommandExists(const char *name)
{
    static const char *wanted;
    static bool found;
    wanted = name;
    found = false;
    Cmd_ForEachCommandName([](const char *n) {
        if (!strcmp(n, wanted))
            found = true;
    });
    return found;
}

const char *const soundCommands[] = {"play", "music", "s_list", "s_stop", "s_info"};

std::string StandInLibrary(const char *name)
{
    return std::string(JEXAL_BINARY_DIR) + "/tests/sounddll/" + name;
}

}  // namespace

TEST_F(SoundTest, InitSoundZeroLeavesSoundOff)
{
    Cvar_Get("s_initsound", "1", 0);
    Cvar_SetForced("s_initsound", "0");
    Test_StartPrintCapture();
    S_StartSoundSystem();
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(printed, "------ Initializing Sound ------\nSound disabled.\n"
                       "--------------------------------\n");
    for (const char *name : soundCommands)
        EXPECT_FALSE(CommandExists(name)) << name;
    EXPECT_EQ(S_RegisterSfx("sound/test/tone440.wav", 0), 0);
    // Every other operation does nothing.
    const float origin[3] = {0, 0, 0};
    const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    S_PlaySound(origin, 1, 1, 0);
    S_SetListener(0, origin, axis, 0);
    S_RunFrame();
    S_HaltAllSounds();
    S_StopSoundSystem();
}

TEST_F(SoundTest, TheTableIsCompleteOnlyWithAllTwentySlots)
{
    soundBackend_t table{};
    EXPECT_FALSE(S_InterfaceComplete(&table));
    StartMixer();
    table = soundBackend;
    EXPECT_TRUE(S_InterfaceComplete(&table));
    table.printSoundList = nullptr;
    EXPECT_FALSE(S_InterfaceComplete(&table));
    for (const char *name : soundCommands)
        EXPECT_TRUE(CommandExists(name)) << name;

    S_StopSoundSystem();
    for (const char *name : soundCommands)
        EXPECT_FALSE(CommandExists(name)) << name << " is removed";
    const void *const *slot = (const void *const *)&soundBackend;
    for (int i = 0; i < SOUND_BACKEND_SLOTS; i++)
        EXPECT_EQ(slot[i], nullptr) << "slot " << i;
    EXPECT_EQ(S_FindCodec("sound/test/tone440"), nullptr) << "the codec list is emptied";
}

TEST_F(SoundTest, PlayRegistersEachArgumentAndStartsItLocally)
{
    StartMixer();
    int before = sfxTable.numSfx;
    Cmd_RunCommandLine("play sound/test/tone440 sound/test/tone1000.wav sound/test/short_blip");
    ASSERT_EQ(sfxTable.numSfx, before + 3);
    EXPECT_STREQ(sfxTable.sfx[before].name, "sound/test/tone440.wav");
    EXPECT_STREQ(sfxTable.sfx[before + 1].name, "sound/test/tone1000.wav");
    EXPECT_STREQ(sfxTable.sfx[before + 2].name, "sound/test/short_blip.wav");
    int started = 0;
    for (const mixChannel_t &ch : mix.channels) {
        if (!ch.sfx)
            continue;
        started++;
        EXPECT_EQ(ch.entityChannel, 6);
        EXPECT_EQ(ch.entityNum, mix.listenerEntity);
        EXPECT_EQ(ch.fixedOrigin, 0);
    }
    EXPECT_EQ(started, 3);

    Test_StartPrintCapture();
    Cmd_RunCommandLine("play sound/test/missing");
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("could not find sound/test/missing.wav"), std::string::npos);
}

TEST_F(SoundTest, MusicTakesOneOrTwoNames)
{
    StartMixer();
    for (const char *line : {"music", "music a b c"}) {
        Test_StartPrintCapture();
        Cmd_RunCommandLine(line);
        EXPECT_EQ(Test_StopPrintCapture(), "music <musicfile> [loopfile]\n") << line;
        EXPECT_EQ(mix.musicStream, nullptr) << line;
    }
    Cmd_RunCommandLine("music sound/test/music_intro.wav sound/test/music_loop.wav");
    ASSERT_NE(mix.musicStream, nullptr);
    EXPECT_STREQ(mix.musicLoop, "sound/test/music_loop.wav");
    Cmd_RunCommandLine("music sound/test/music_loop.wav");
    EXPECT_STREQ(mix.musicLoop, "sound/test/music_loop.wav") << "one name loops itself";
    Cmd_RunCommandLine("s_stop");
    EXPECT_EQ(mix.musicStream, nullptr);
}

TEST_F(SoundTest, OpenALFallsBackToTheMixer)
{
    struct {
        std::string driver;
        std::vector<std::string> lines;
    } cases[] = {
        {"no_such_library.dll",
         {"Loading \"no_such_library.dll\"...\n", "Failed to load library: \"no_such_library.dll\".\n"}},
        {StandInLibrary("al_partial.dll"),
         {" Can't load symbol alcGetIntegerv\n", " One or more symbols not found\n",
          "Failed to load library: "}},
        {StandInLibrary("al_nodevice.dll"), {"Failed to open OpenAL device.\n"}},
    };
    for (const auto &c : cases) {
        Cvar_SetForced("s_useOpenAL", "1");
        Cvar_Get("s_alDriver", "OpenAL32.dll", CVF_ARCHIVE);
        Cvar_SetForced("s_alDriver", c.driver.c_str());
        Test_StartPrintCapture();
        S_StartSoundSystem();
        std::string printed = Test_StopPrintCapture();
        size_t at = 0;
        for (const std::string &line : c.lines) {
            at = printed.find(line, at);
            ASSERT_NE(at, std::string::npos) << c.driver << ": " << line << "\n" << printed;
        }
        EXPECT_STREQ(Cvar_StringValue("s_backend"), "base") << c.driver;
        EXPECT_NE(printed.find("Sound initialization successful.\n"), std::string::npos);
        EXPECT_EQ(S_AL_BoundEntryPoints(), 0) << c.driver << ": nothing stays bound";
        S_StopSoundSystem();
    }
}

TEST_F(SoundTest, BindingLoadsOnceAndUnloadsEveryPointer)
{
    std::string library = StandInLibrary("al_nodevice.dll");
    Test_StartPrintCapture();
    EXPECT_TRUE(S_AL_LoadDriver(library.c_str()));
    EXPECT_EQ(S_AL_BoundEntryPoints(), AL_ENTRY_POINT_COUNT);
    EXPECT_TRUE(S_AL_LoadDriver("anything else.dll")) << "already loaded";
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(printed.find("Loading \"" + library + "\"...\n Loaded symbol alEnable ("), 0u)
        << "developers see each symbol";
    EXPECT_EQ(printed.find("Loading", 1), std::string::npos) << "the second load prints nothing";
    EXPECT_NE(printed.find(" Loaded symbol alcGetIntegerv ("), std::string::npos);
    EXPECT_NE(jalcGetIntegerv, nullptr);
    S_AL_UnloadDriver();
    EXPECT_EQ(S_AL_BoundEntryPoints(), 0);
    EXPECT_EQ(jalGenSources, nullptr);
}
