// The command-line split, safe start, start-up sets and queued commands,
// frame time, the frame loop's recovery and pacing, and the small services.
#include <gtest/gtest.h>

#include <math.h>
#include <time.h>

#include <string>
#include <vector>

#include "collision/collision.h"
#include "common/sys.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> Lines(void)
{
    std::vector<std::string> out;
    for (int i = 0; i < com_startupLineCount; i++)
        out.push_back(com_startupLines[i]);
    return out;
}

// The split works in place and keeps pointers into the text for the life of
// the process, as the real command line does.
char *KeptCopy(const std::string &text)
{
    static std::vector<std::string *> kept;
    kept.push_back(new std::string(text));
    return &(*kept.back())[0];
}

void SetUpCore(void)
{
    TestEngine_Init();
    Com_RegisterCoreCvars();
    com_dedicated->changed = 0;
}

// Without the switch between listen and dedicated operation that a change
// of the cvar makes the frame perform.
void SetDedicated(const char *value)
{
    Cvar_SetForced("dedicated", value);
    com_dedicated->changed = 0;
}

std::vector<std::string> ran;

void Record_f(void)
{
    ran.push_back(Cmd_ArgAt(1));
}

void DropNow_f(void)
{
    Com_RaiseError(ERRLVL_DROP, "dropped in the frame");
}

}  // namespace

TEST(ComStartupLines, SplitsAtPlusOutsideQuotesAndAtLineBreaks)
{
    struct Case {
        const char *commandLine;
        std::vector<std::string> lines;
    } cases[] = {
        {"+set dedicated 1 +map m1", {"", "set dedicated 1 ", "map m1"}},
        {"", {""}},
        {"safe", {"safe"}},
        {"+say \"a+b\" +quit", {"", "say \"a+b\" ", "quit"}},
        {"+say \"open+quote", {"", "say \"open+quote"}},
        {"a\nb\rc+d", {"a", "b", "c", "d"}},
        {"++", {"", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.commandLine);
        Com_SplitStartupLines(KeptCopy(c.commandLine));
        EXPECT_EQ(Lines(), c.lines);
    }
}

TEST(ComStartupLines, FortyCommandsGiveThirtyTwoLines)
{
    std::string text;
    for (int i = 1; i <= 40; i++)
        text += "+echo " + std::to_string(i) + " ";
    Com_SplitStartupLines(KeptCopy(text));
    ASSERT_EQ(com_startupLineCount, 32);
    EXPECT_EQ(std::string(com_startupLines[1]), "echo 1 ");
    EXPECT_EQ(std::string(com_startupLines[30]), "echo 30 ");
    EXPECT_EQ(std::string(com_startupLines[31]),
              "echo 31 +echo 32 +echo 33 +echo 34 +echo 35 +echo 36 +echo 37 +echo 38 +echo 39 +echo 40 ");
}

TEST(ComStartupLines, NullCommandLineIsOneEmptyLine)
{
    Com_SplitStartupLines(nullptr);
    EXPECT_EQ(Lines(), std::vector<std::string>{""});
}

TEST(ComStartupLines, SafeStartBlanksTheFirstSafeLine)
{
    TestEngine_Init();
    struct Case {
        const char *commandLine;
        int safe;
        std::vector<std::string> after;
    } cases[] = {
        {"+safe +map x", 1, {"", "", "map x"}},
        {"+map x +CVAR_RESTART now", 1, {"", "map x ", ""}},
        {"+map x +SaFe", 1, {"", "map x ", ""}},
        {"+map x +safety", 0, {"", "map x ", "safety"}},
        {"+echo safe", 0, {"", "echo safe"}},
        {"+safe +safe", 1, {"", "", "safe"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.commandLine);
        Com_SplitStartupLines(KeptCopy(c.commandLine));
        EXPECT_EQ(Com_IsSafeStart(), c.safe);
        EXPECT_EQ(Lines(), c.after);
    }
}

TEST(ComStartupLines, StartupSetsAreForcedAndUserCreated)
{
    TestEngine_Init();
    Cvar_Get("locked_one", "old", CVF_ROM);
    Com_SplitStartupLines(KeptCopy("+set alpha 1 +set beta \"two words\" +seta gamma 3 +SET delta 4 "
                                   "+set locked_one new +map x"));
    Com_ApplyStartupSets(nullptr);
    EXPECT_STREQ(Cvar_StringValue("alpha"), "1");
    EXPECT_STREQ(Cvar_StringValue("beta"), "two words");
    EXPECT_EQ(Cvar_Lookup("gamma"), nullptr);   // only exactly "set"
    EXPECT_EQ(Cvar_Lookup("delta"), nullptr);
    EXPECT_STREQ(Cvar_StringValue("locked_one"), "new");   // forced
    EXPECT_TRUE(Cvar_FlagsOf("alpha") & CVF_USER_CREATED);

    // A later registration keeps the value and takes the code's flags.
    cvarEntry_t *alpha = Cvar_Get("alpha", "9", CVF_ARCHIVE);
    EXPECT_STREQ(alpha->value, "1");
    EXPECT_TRUE(alpha->flags & CVF_ARCHIVE);
}

TEST(ComStartupLines, NamedStartupSetTouchesOnlyThatCvar)
{
    TestEngine_Init();
    Com_SplitStartupLines(KeptCopy("+set one 1 +set two 2 +set One 3"));
    Com_ApplyStartupSets("two");
    EXPECT_EQ(Cvar_Lookup("one"), nullptr);
    EXPECT_STREQ(Cvar_StringValue("two"), "2");
}

TEST(ComStartupLines, QueuedCommandsAndTheIntroRule)
{
    TestEngine_Init();
    ran.clear();
    Cmd_AddCommand("record", Record_f);
    struct Case {
        const char *commandLine;
        int anyCommand;
        std::vector<std::string> recorded;
    } cases[] = {
        {"+set a 1 +seta b 2 +SETU c 3", 0, {}},
        {"+set a 1 +record x", 1, {"x"}},
        {"", 0, {}},
        {"+record one +record \"two+three\" +safe", 1, {"one", "two+three"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.commandLine);
        Cbuf_Setup();
        ran.clear();
        Com_SplitStartupLines(KeptCopy(c.commandLine));
        Com_IsSafeStart();   // a safe line is blanked and not queued
        EXPECT_EQ(Com_QueueStartupCommands(), c.anyCommand);
        Cbuf_RunBuffer();
        EXPECT_EQ(ran, c.recorded);
    }
    EXPECT_STREQ(Cvar_StringValue("b"), "2");   // set lines run again as commands
}

TEST(ComFrameTime, AdjustmentTable)
{
    SetUpCore();
    struct Case {
        const char *timescale, *fixedtime, *cameraMode, *dedicated, *svRunning;
        int measured, result;
        const char *printed;
    } cases[] = {
        {"1", "0", "0", "0", "0", 15, 15, ""},
        {"0.5", "0", "0", "0", "0", 15, 7, ""},
        {"0.01", "0", "0", "0", "0", 15, 1, ""},          // at least 1 while scaled
        {"0", "0", "1", "0", "0", 15, 0, ""},              // camera mode freezes time
        {"0", "0", "0", "0", "0", 15, 15, ""},
        {"0", "0", "0", "0", "0", 0, 0, ""},               // timescale 0 may stay 0
        {"1", "10", "0", "0", "0", 900, 10, ""},           // fixed whatever the clock
        {"1", "0", "0", "0", "1", 700, 200, ""},           // listen server cap
        {"1", "0", "0", "0", "0", 7000, 5000, ""},
        {"1", "0", "0", "1", "1", 700, 700, "Hitch warning: 700 msec frame time\n"},
        {"1", "0", "0", "1", "0", 700, 700, ""},
        {"1", "0", "0", "1", "1", 9000, 5000, "Hitch warning: 9000 msec frame time\n"},
        {"2", "0", "0", "1", "1", 400, 800, "Hitch warning: 800 msec frame time\n"},
        {"-1", "0", "0", "0", "0", 15, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.timescale << " " << c.fixedtime << " " << c.cameraMode << " "
                                        << c.dedicated << " " << c.svRunning << " " << c.measured);
        Cvar_SetForced("timescale", c.timescale);
        Cvar_SetForced("fixedtime", c.fixedtime);
        Cvar_SetForced("com_cameraMode", c.cameraMode);
        Cvar_SetForced("dedicated", c.dedicated);
        Cvar_SetForced("sv_running", c.svRunning);
        Test_StartPrintCapture();
        EXPECT_EQ(Com_AdjustFrameMsec(c.measured), c.result);
        EXPECT_EQ(Test_StopPrintCapture(), c.printed);
    }
}

TEST(ComFrame, DropErrorEndsTheFrameAndKeepsTheBuffer)
{
    SetUpCore();
    ran.clear();
    Cmd_AddCommand("record", Record_f);
    Cmd_AddCommand("dropnow", DropNow_f);
    SetDedicated("1");
    Cbuf_AddText("record a\ndropnow\nrecord b\n");
    int counter = frameCounter;
    Test_StartPrintCapture();
    Com_RunFrame();
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("ERROR: dropped in the frame"), std::string::npos);
    EXPECT_EQ(ran, std::vector<std::string>{"a"});
    EXPECT_EQ(frameCounter, counter);       // the failed frame is not counted
    EXPECT_EQ(com_recoveryDisarmed, 1);
    EXPECT_EQ(errorInProgress, 0);
    Com_ResetErrorState();

    Com_RunFrame();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(frameCounter, counter + 1);
}

TEST(ComFrame, MaxFpsPacesListenFrames)
{
    SetUpCore();
    SetDedicated("0");
    Cvar_SetForced("com_maxfps", "85");   // 1000 / 85 = 11 ms
    Com_RunFrame();
    int start = Sys_ClockMsec();
    int times[20];
    for (int i = 0; i < 20; i++) {
        Com_RunFrame();
        times[i] = frameEventTime;
        // The client's second event pass does not move the frame's time.
        EXPECT_EQ(lastFrameTime, frameEventTime);
    }
    for (int i = 1; i < 20; i++)
        EXPECT_GE(times[i] - times[i - 1], 11) << i;
    EXPECT_GE(Sys_ClockMsec() - start, 19 * 11);
}

TEST(ComFrame, ShortestFrameTable)
{
    SetUpCore();
    struct Case {
        const char *dedicated, *maxfps, *timedemo;
        int shortest;
    } cases[] = {
        {"0", "85", "0", 11}, {"0", "125", "0", 8}, {"0", "1000", "0", 1}, {"0", "1001", "0", 0},
        {"1", "85", "0", 1}, {"0", "0", "0", 1}, {"0", "-5", "0", 1}, {"0", "85", "1", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dedicated << " " << c.maxfps << " " << c.timedemo);
        SetDedicated(c.dedicated);
        Cvar_SetForced("com_maxfps", c.maxfps);
        Cvar_SetForced("timedemo", c.timedemo);
        EXPECT_EQ(Com_ShortestFrame(), c.shortest);
    }
}

TEST(ComFrame, SpeedsReportOnADedicatedFrame)
{
    SetUpCore();
    SetDedicated("1");
    Cvar_SetForced("com_speeds", "1");
    Test_StartPrintCapture();
    Com_RunFrame();
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out.rfind("frame:", 0), 0u) << out;
    EXPECT_NE(out.find(" all:"), std::string::npos);
    EXPECT_NE(out.find(" cl:  0"), std::string::npos) << out;
}

TEST(ComFrame, ShowtraceReportsAndZeroesTheCounters)
{
    SetUpCore();
    SetDedicated("1");
    Cvar_SetForced("com_showtrace", "1");
    cm_traceCount = 12;
    cm_brushTraceCount = 3;
    cm_patchTraceCount = 4;
    cm_pointCount = 5;
    Test_StartPrintCapture();
    Com_RunFrame();
    EXPECT_EQ(Test_StopPrintCapture(), "  12 traces  (3b 4p)    5 points\n");
    EXPECT_EQ(cm_traceCount + cm_brushTraceCount + cm_patchTraceCount + cm_pointCount, 0);
}

TEST(ComCommands, DebugCommandsOnlyForDevelopers)
{
    TestEngine_Init();
    Com_RegisterCoreCvars();
    Test_StartPrintCapture();
    Cmd_RunCommandLine("freeze 0");
    EXPECT_EQ(Test_StopPrintCapture(), "Unknown command \"freeze\"\n");
}

TEST(ComCommands, ErrorCommandRaisesBothLevels)
{
    TestEngine_Init();
    Cvar_Get("developer", "1", CVF_TEMP);
    Com_RegisterCoreCvars();
    std::string message;
    Test_StartPrintCapture();
    EXPECT_EQ(Test_CatchError([] { Cmd_RunCommandLine("error"); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Testing fatal error");
    EXPECT_EQ(Test_CatchError([] { Cmd_RunCommandLine("error drop"); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Testing drop error");
    Test_StopPrintCapture();
}

TEST(ComCommands, FreezeStallsForTheGivenTime)
{
    TestEngine_Init();
    Cvar_Get("developer", "1", CVF_TEMP);
    Com_RegisterCoreCvars();
    int start = Sys_ClockMsec();
    Cmd_RunCommandLine("freeze 0.2");
    EXPECT_GE(Sys_ClockMsec() - start, 195);
    Test_StartPrintCapture();
    Cmd_RunCommandLine("freeze");
    Cmd_RunCommandLine("freeze 1 2");
    EXPECT_EQ(Test_StopPrintCapture(), "freeze <seconds>\nfreeze <seconds>\n");
}

TEST(ComCommands, WriteconfigUsage)
{
    SetUpCore();
    Test_StartPrintCapture();
    Cmd_RunCommandLine("writeconfig");
    Cmd_RunCommandLine("writeconfig a b");
    EXPECT_EQ(Test_StopPrintCapture(), "Usage: writeconfig <filename>\nUsage: writeconfig <filename>\n");
}

TEST(ComCommands, CoreCvarsAndTheirFlags)
{
    SetUpCore();
    struct Case {
        const char *name, *value;
        int flags;
    } cases[] = {
        {"com_maxfps", "85", CVF_ARCHIVE},
        {"developer", "0", CVF_TEMP},
        {"logfile", "0", CVF_TEMP},
        {"timescale", "1", CVF_CHEAT | CVF_SYSTEMINFO},
        {"sv_running", "0", CVF_ROM},
        {"cl_running", "0", CVF_ROM},
        {"com_introplayed", "0", CVF_ARCHIVE},
        {"dedicated", "0", CVF_LATCH},
        {"viewlog", "0", CVF_CHEAT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(Cvar_StringValue(c.name), c.value);
        EXPECT_EQ(Cvar_FlagsOf(c.name) & c.flags, c.flags);
    }
    std::string version = Cvar_StringValue("version");
    EXPECT_EQ(version.rfind("Pelvo 1.0.a win_msvc-x86 ", 0), 0u) << version;
    EXPECT_EQ(version.size(), strlen("Pelvo 1.0.a win_msvc-x86 ") + 11);   // "Mmm dd yyyy"
    EXPECT_TRUE(Cvar_FlagsOf("version") & CVF_ROM);
}

TEST(ComCommands, DedicatedForcesViewlogOn)
{
    TestEngine_Init();
    Cvar_Get("dedicated", "1", CVF_LATCH);
    Com_RegisterCoreCvars();
    EXPECT_EQ(Cvar_IntValue("viewlog"), 1);
}

TEST(ComServices, SafeArcCosNeverGivesNaN)
{
    struct Case {
        float x, expected;
    } cases[] = {
        {1.0f, 0.0f}, {1.5f, 0.0f}, {1.0000001f, 0.0f}, {-1.0f, 3.1415927f}, {-7.0f, 3.1415927f},
        {0.0f, 1.5707964f}, {0.5f, 1.0471976f}, {-0.5f, 2.0943952f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        float r = Com_SafeArcCos(c.x);
        EXPECT_FALSE(isnan(r));
        EXPECT_NEAR(r, c.expected, 1e-6f);
    }
    EXPECT_FALSE(isnan(Com_SafeArcCos(NAN)));
    EXPECT_FALSE(isnan(Com_SafeArcCos(INFINITY)));
}

TEST(ComServices, LocalTimeMatchesTheCalendar)
{
    localTimeRecord r;
    memset(&r, 0x55, sizeof(r));
    time_t before = time(nullptr);
    int t = Com_LocalTime(&r);
    EXPECT_GE((time_t)(unsigned)t, before);
    EXPECT_LE((time_t)(unsigned)t, before + 2);
    time_t now = (time_t)(unsigned)t;
    struct tm *local = localtime(&now);
    EXPECT_EQ(r.yearsSince1900, local->tm_year);
    EXPECT_EQ(r.month, local->tm_mon);
    EXPECT_EQ(r.dayOfMonth, local->tm_mday);
    EXPECT_EQ(r.dayOfYear, local->tm_yday);
    EXPECT_GE(r.seconds, 0);
    EXPECT_LE(r.seconds, 60);
    EXPECT_LE(Com_LocalTime(nullptr) - t, 2);   // no record needed
}

TEST(ComServices, VectorUnitCheckSwitchesAltivecOff)
{
    SetUpCore();
    EXPECT_EQ(Cvar_IntValue("com_altivec"), 1);
    Com_CheckVectorUnit();
    EXPECT_EQ(Cvar_IntValue("com_altivec"), 0);
    Cvar_SetForced("com_altivec", "1");
    Com_CheckVectorUnit();   // answered from the cache
    EXPECT_EQ(Cvar_IntValue("com_altivec"), 0);
}
