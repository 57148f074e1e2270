// The print routine's capture, the developer print, the error levels, the
// burst and recursion rules, the info-string table and random bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "common/sys.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> flushed;

void RecordFlush(char *text)
{
    flushed.push_back(text);
}

// Raises through fn without resetting the error state afterwards (unlike
// Test_CatchError), so that the burst rule sees consecutive errors.
// A flush that prints, as a remote-console reply that reports its own
// sending would.
void PrintingFlush(char *text)
{
    flushed.push_back(text);
    Com_PrintToConsole("sent %d bytes\n", (int)strlen(text));
}

int RaiseKeepingState(void (*fn)(void))
{
    static jmp_buf fatalTrap;
    static volatile int level;
    level = -1;
    sys_fatalTrap = &fatalTrap;
    if (setjmp(fatalTrap)) {
        level = ERRLVL_FATAL;
    } else if (setjmp(com_recoveryPoint)) {
        level = com_lastErrorLevel;
    } else {
        fn();
    }
    sys_fatalTrap = nullptr;
    return level;
}

void RaiseDrop(void)
{
    Com_RaiseError(ERRLVL_DROP, "burst");
}

}  // namespace

TEST(ComPrint, CaptureTakesEverythingAndFlushesBeforeOverflow)
{
    TestEngine_Init();
    flushed.clear();
    char buffer[16];
    Com_StartPrintCapture(buffer, sizeof(buffer), RecordFlush);
    Com_PrintToConsole("0123456789");   // 10 of 15 usable characters
    EXPECT_TRUE(flushed.empty());
    Com_PrintToConsole("abcdef");       // 16 > 15: the captured text goes first
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0], "0123456789");
    EXPECT_STREQ(buffer, "abcdef");
    Com_StopPrintCapture();
    ASSERT_EQ(flushed.size(), 2u);
    EXPECT_EQ(flushed[1], "abcdef");
}

TEST(ComPrint, StoppingAnEmptyCaptureFlushesOnce)
{
    TestEngine_Init();
    flushed.clear();
    char buffer[64];
    Com_StartPrintCapture(buffer, sizeof(buffer), RecordFlush);
    Com_StopPrintCapture();
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0], "");
    // Capture is off again: a second stop calls nothing.
    Com_StopPrintCapture();
    EXPECT_EQ(flushed.size(), 1u);
}

TEST(ComPrint, WhatTheFlushPrintsStaysOutOfTheCapture)
{
    TestEngine_Init();
    flushed.clear();
    char buffer[16];
    Com_StartPrintCapture(buffer, sizeof(buffer), PrintingFlush);
    Com_PrintToConsole("0123456789");
    Com_PrintToConsole("abcdefgh");    // overflows: flushes the first text
    Com_StopPrintCapture();
    EXPECT_EQ(flushed, (std::vector<std::string>{"0123456789", "abcdefgh"}));
}

TEST(ComPrint, CaptureNeedsBufferSizeAndCallback)
{
    TestEngine_Init();
    flushed.clear();
    char buffer[64] = "untouched";
    Com_StartPrintCapture(buffer, 0, RecordFlush);
    Com_StartPrintCapture(nullptr, 64, RecordFlush);
    Com_StartPrintCapture(buffer, 64, nullptr);
    Com_PrintToConsole("not captured\n");
    Com_StopPrintCapture();
    EXPECT_TRUE(flushed.empty());
    EXPECT_STREQ(buffer, "untouched");
}

TEST(ComPrint, OverlongMessagesAreCut)
{
    TestEngine_Init();
    std::string big(6000, 'x');
    Test_StartPrintCapture();
    Com_PrintToConsole("%s", big.c_str());
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out.size(), 4095u);
}

TEST(ComPrint, DeveloperPrintFollowsTheCvar)
{
    TestEngine_Init();
    Test_StartPrintCapture();
    Com_DevPrint("hidden %d\n", 1);
    EXPECT_EQ(Test_StopPrintCapture(), "");

    Cvar_Get("developer", "0", CVF_TEMP);
    Test_StartPrintCapture();
    Com_DevPrint("hidden %d\n", 2);
    EXPECT_EQ(Test_StopPrintCapture(), "");

    Cvar_SetForced("developer", "1");
    Test_StartPrintCapture();
    Com_DevPrint("shown %d\n", 3);
    EXPECT_EQ(Test_StopPrintCapture(), "shown 3\n");
}

TEST(ComError, DropPrintsBannerSetsMessageAndUnwinds)
{
    TestEngine_Init();
    std::string message;
    Test_StartPrintCapture();
    int level = Test_CatchError([] { Com_RaiseError(ERRLVL_DROP, "bad thing %d", 7); }, &message);
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(level, ERRLVL_DROP);
    EXPECT_EQ(message, "bad thing 7");
    EXPECT_NE(out.find("********************\nERROR: bad thing 7\n********************\n"), std::string::npos);
    EXPECT_STREQ(Cvar_StringValue("com_errorMessage"), "bad thing 7");
    EXPECT_EQ(errorInProgress, 0);
}

TEST(ComError, LevelsAndTheirEffects)
{
    TestEngine_Init();
    struct Case {
        int raised;
        int caught;
        bool setsMessage;
        bool banner;
    } cases[] = {
        {ERRLVL_SERVER_DISCONNECT, ERRLVL_SERVER_DISCONNECT, true, false},
        {ERRLVL_DISCONNECT, ERRLVL_DISCONNECT, false, false},
        {ERRLVL_FATAL, ERRLVL_FATAL, true, false},
        {7, ERRLVL_FATAL, true, false},     // unknown levels are fatal
        {-2, ERRLVL_FATAL, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raised);
        Cvar_SetForced("com_errorMessage", "before");
        std::string message;
        static int raised;
        raised = c.raised;
        Test_StartPrintCapture();
        int level = Test_CatchError([] { Com_RaiseError(raised, "level test"); }, &message);
        std::string out = Test_StopPrintCapture();
        EXPECT_EQ(level, c.caught);
        EXPECT_EQ(message, "level test");
        EXPECT_STREQ(Cvar_StringValue("com_errorMessage"), c.setsMessage ? "level test" : "before");
        EXPECT_EQ(out.find("ERROR:") != std::string::npos, c.banner);
    }
}

TEST(ComError, FifthErrorOfABurstIsFatal)
{
    TestEngine_Init();
    Com_ResetErrorState();
    Test_StartPrintCapture();
    std::vector<int> levels;
    for (int i = 0; i < 5; i++) {
        levels.push_back(RaiseKeepingState(RaiseDrop));
        errorInProgress = 0;   // a fatal error leaves it set
    }
    Test_StopPrintCapture();
    EXPECT_EQ(levels, (std::vector<int>{ERRLVL_DROP, ERRLVL_DROP, ERRLVL_DROP, ERRLVL_DROP, ERRLVL_FATAL}));
}

TEST(ComError, ErrorsFarApartNeverBurst)
{
    TestEngine_Init();
    Com_ResetErrorState();
    Test_StartPrintCapture();
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(RaiseKeepingState(RaiseDrop), ERRLVL_DROP) << i;
        Sleep(110);
    }
    Test_StopPrintCapture();
}

TEST(ComError, ErrorWhileHandlingOneIsRecursive)
{
    TestEngine_Init();
    Test_StartPrintCapture();
    Test_CatchError([] { Com_RaiseError(ERRLVL_DROP, "first failure"); });
    // An error raised while that one is still being handled.
    errorInProgress = 1;
    std::string message;
    int level = Test_CatchError([] { Com_RaiseError(ERRLVL_DROP, "second failure"); }, &message);
    Test_StopPrintCapture();
    EXPECT_EQ(level, ERRLVL_FATAL);
    EXPECT_EQ(message, "recursive error after: first failure");
}

TEST(ComError, BuildScriptMakesEveryErrorFatal)
{
    TestEngine_Init();
    Cvar_Get("com_buildScript", "1", 0);
    Test_StartPrintCapture();
    std::string message;
    int level = Test_CatchError([] { Com_RaiseError(ERRLVL_DROP, "scripted"); }, &message);
    Test_StopPrintCapture();
    EXPECT_EQ(level, ERRLVL_FATAL);
    EXPECT_EQ(message, "scripted");
}

TEST(ComError, NoLiveRecoveryPointTurnsDropFatal)
{
    TestEngine_Init();
    com_recoveryDisarmed = 1;
    Test_StartPrintCapture();
    int level = Test_CatchError([] { Com_RaiseError(ERRLVL_DROP, "between frames"); });
    Test_StopPrintCapture();
    com_recoveryDisarmed = 0;
    EXPECT_EQ(level, ERRLVL_FATAL);
}

TEST(ComError, LongMessagesAreCut)
{
    TestEngine_Init();
    static std::string big(5000, 'e');
    std::string message;
    Test_StartPrintCapture();
    Test_CatchError([] { Com_RaiseError(ERRLVL_DISCONNECT, "%s", big.c_str()); }, &message);
    Test_StopPrintCapture();
    EXPECT_EQ(message.size(), 4095u);
}

TEST(InfoPrint, PadsKeysAndReportsMissingValue)
{
    TestEngine_Init();
    Test_StartPrintCapture();
    Info_PrintKeyValues("\\name\\x\\age");
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out, "name                x\n"
                   "age                 MISSING VALUE\n");
}

TEST(InfoPrint, TableCases)
{
    TestEngine_Init();
    struct Case {
        const char *info;
        const char *printed;
    } cases[] = {
        {"", ""},
        {"\\", ""},
        {"a\\1", "a                   1\n"},
        {"\\a\\1\\b\\2", "a                   1\nb                   2\n"},
        {"\\a\\", "a                   \n"},
        {"\\exactlytwentychars__\\v", "exactlytwentychars__v\n"},
        {"\\longer_than_twenty_chars\\v", "longer_than_twenty_charsv\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.info);
        Test_StartPrintCapture();
        Info_PrintKeyValues(c.info);
        EXPECT_EQ(Test_StopPrintCapture(), c.printed);
    }
}

TEST(InfoPrint, OverlongFieldsAreCutAndTheNextKeyStaysAligned)
{
    TestEngine_Init();
    std::string info = "\\" + std::string(600, 'k') + "\\" + std::string(700, 'v') + "\\next\\1";
    Test_StartPrintCapture();
    Info_PrintKeyValues(info.c_str());
    std::string out = Test_StopPrintCapture();
    std::string expected = std::string(511, 'k') + std::string(511, 'v') + "\n" + "next                1\n";
    EXPECT_EQ(out, expected);
}

TEST(RandomBytes, FillsTheWholeBuffer)
{
    TestEngine_Init();
    byte a[64] = {}, b[64] = {};
    Test_StartPrintCapture();
    Com_RandomBytes(a, sizeof(a));
    Com_RandomBytes(b, sizeof(b));
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out, "");   // the system source works here: no weak fallback
    EXPECT_NE(memcmp(a, b, sizeof(a)), 0);
    int zeros = 0;
    for (byte v : a)
        zeros += v == 0;
    EXPECT_LT(zeros, 8);
}
