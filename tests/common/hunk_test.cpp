// The hunk: set-up sizes, permanent blocks at either end, temporary blocks
// and their free order, end exchange, marks, clear and the meminfo report.
#include <gtest/gtest.h>

#include "support/pk3_fixtures.h"
#include "support/test_support.h"

namespace {

const int kMeg = 1024 * 1024;

struct Levels {
    int mark, permanent, temp, tempHighwater;
    bool takesPermanent;
};

Levels LevelsOf(int highEnd)
{
    Levels l;
    l.takesPermanent = Hunk_LevelsOf(highEnd, &l.mark, &l.permanent, &l.temp, &l.tempHighwater) != 0;
    return l;
}

void SetUpHunk(const char *megs, const char *dedicated)
{
    TestEngine_Init();
    if (dedicated)
        Cvar_Get("dedicated", dedicated, 0);
    Cvar_Get("com_hunkMegs", megs, CVF_ARCHIVE | CVF_LATCH);
    Cvar_SetForced("com_hunkMegs", megs);
    Hunk_Setup();
}

TEST(HunkSetup, BeforeSetUpPermanentIsFatalAndTemporaryUsesTheZone)
{
    TestEngine_Init();
    EXPECT_FALSE(Hunk_IsSetUp());
    std::string message;
    EXPECT_EQ(Test_CatchError([] { Hunk_Alloc(10, HUNK_PREF_ANY); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Hunk_Alloc: Hunk memory system not initialized");

    int before = Z_ZoneStats(0, nullptr);
    byte *p = (byte *)Hunk_AllocateTempMemory(100);
    EXPECT_EQ(Z_ZoneStats(0, nullptr) - before, 124);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(p[i], 0);
    Hunk_FreeTempMemory(p);
    EXPECT_EQ(Z_ZoneStats(0, nullptr), before);
    EXPECT_EQ(Hunk_FreeBytes(), 0);
    Hunk_ResetTemp();   // harmless without a hunk
}

TEST(HunkSetup, SizesAndMinimums)
{
    struct Case {
        const char *megs;
        const char *dedicated;
        int expectMegs;
        const char *notice;
    } cases[] = {
        {"40", nullptr, 56, "Minimum com_hunkMegs is 56, allocating 56 megs.\n"},
        {"40", "0", 56, "Minimum com_hunkMegs is 56, allocating 56 megs.\n"},
        {"40", "1", 40, nullptr},
        {"0", "1", 1, "Minimum com_hunkMegs for a dedicated server is 1, allocating 1 megs.\n"},
        {"64", nullptr, 64, nullptr},
    };
    // Each case replaces the hunk of the one before.
    for (const Case &c : cases) {
        if (c.dedicated)
            Cvar_SetForced("dedicated", c.dedicated);
        else if (Cvar_FlagsOf("dedicated") >= 0)
            Cvar_SetForced("dedicated", "0");
        Test_StartPrintCapture();
        SetUpHunk(c.megs, c.dedicated);
        std::string out = Test_StopPrintCapture();
        EXPECT_TRUE(Hunk_IsSetUp());
        EXPECT_EQ(Hunk_FreeBytes(), c.expectMegs * kMeg) << c.megs;
        if (c.notice)
            EXPECT_NE(out.find(c.notice), std::string::npos) << out;
        else
            EXPECT_EQ(out.find("Minimum"), std::string::npos) << out;
        EXPECT_NE(out.find("Hunk_Clear: reset the hunk ok\n"), std::string::npos) << out;
    }
}

TEST(HunkSetup, AbsurdSizeIsAFailureNotAWrap)
{
    TestEngine_Init();
    std::string message;
    EXPECT_EQ(Test_CatchError([] { SetUpHunk("4096", nullptr); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Hunk data failed to allocate 4096 megs");
}

// Files read whole before the hunk exists live in the zone; the hunk cannot
// be set up while one is held.
TEST(HunkSetup, RefusedWhileAFileReadWholeIsHeld)
{
    TestEngine_Init();
    std::string root = Test_ScratchDir("HunkPendingLoads");
    Test_MakeDirs(root + "/home/basej3");
    Test_WriteFile(root + "/base/basej3/default.cfg", "// defaults\n");
    Cvar_SetForced("fs_basepath", (root + "/base").c_str());
    Cvar_SetForced("fs_homepath", (root + "/home").c_str());
    Cvar_SetForced("fs_cdpath", "");
    Cvar_SetForced("fs_game", "");
    FS_Startup("basej3");

    void *file = nullptr;
    int before = Z_ZoneStats(0, nullptr);
    ASSERT_EQ(FS_ReadFile("default.cfg", &file), 12);
    ASSERT_NE(file, nullptr);
    EXPECT_GT(Z_ZoneStats(0, nullptr), before);
    EXPECT_STREQ((const char *)file, "// defaults\n");
    std::string message;
    EXPECT_EQ(Test_CatchError([] { SetUpHunk("64", nullptr); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Hunk initialization failed. File system load stack not zero");
    EXPECT_FALSE(Hunk_IsSetUp());

    FS_FreeFile(file);
    EXPECT_EQ(Z_ZoneStats(0, nullptr), before);
    SetUpHunk("64", nullptr);
    EXPECT_TRUE(Hunk_IsSetUp());
    FS_Teardown();
}

class Hunk : public ::testing::Test {
protected:
    void SetUp() override { TestEngine_InitHunk(64); }
};

TEST_F(Hunk, PermanentBlocksAreZeroFilledAndRoundedTo32)
{
    byte *a = (byte *)Hunk_Alloc(1, HUNK_PREF_LOW);
    byte *b = (byte *)Hunk_Alloc(33, HUNK_PREF_LOW);
    byte *c = (byte *)Hunk_Alloc(64, HUNK_PREF_LOW);
    EXPECT_EQ(((uintptr_t)a) & 31, 0u);
    EXPECT_EQ(b - a, 32);
    EXPECT_EQ(c - b, 64);
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(c[i], 0);
    Levels low = LevelsOf(0);
    EXPECT_TRUE(low.takesPermanent);
    EXPECT_EQ(low.permanent, 32 + 64 + 64);
    EXPECT_EQ(low.temp, low.permanent);
    EXPECT_EQ(Hunk_FreeBytes(), 64 * kMeg - 160);
}

TEST_F(Hunk, PermanentExhaustionIsADropWithTheRoundedSize)
{
    Hunk_Alloc(60 * kMeg, HUNK_PREF_ANY);
    std::string message;
    EXPECT_EQ(Test_CatchError([] { Hunk_Alloc(5 * kMeg - 7, HUNK_PREF_ANY); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Hunk_Alloc failed on 5242880");
    const int bad[] = {-1, INT32_MIN, INT32_MAX};
    for (int size : bad) {
        EXPECT_EQ(Test_CatchError([&] { Hunk_Alloc(size, HUNK_PREF_ANY); }, &message), ERRLVL_DROP) << size;
        EXPECT_EQ(message.rfind("Hunk_Alloc failed on ", 0), 0u) << message;
    }
    // The failed calls changed nothing.
    EXPECT_EQ(LevelsOf(0).permanent, 60 * kMeg);
}

TEST_F(Hunk, TemporaryBlocksComeFromTheHighEnd)
{
    byte *a = (byte *)Hunk_AllocateTempMemory(10);     // block 12 + 8
    byte *b = (byte *)Hunk_AllocateTempMemory(100);    // block 100 + 8
    Levels high = LevelsOf(1);
    EXPECT_FALSE(high.takesPermanent);
    EXPECT_EQ(high.temp, 20 + 108);
    EXPECT_EQ(high.tempHighwater, 128);
    EXPECT_EQ(a - b, 108);
    memset(a, 1, 10);
    memset(b, 2, 100);
    Hunk_FreeTempMemory(b);
    EXPECT_EQ(LevelsOf(1).temp, 20);
    Hunk_FreeTempMemory(a);
    EXPECT_EQ(LevelsOf(1).temp, 0);
    EXPECT_EQ(LevelsOf(1).tempHighwater, 128);
}

TEST_F(Hunk, OutOfOrderFreeOnlyPrintsAndKeepsTheSpace)
{
    void *first = Hunk_AllocateTempMemory(40);     // 48
    void *second = Hunk_AllocateTempMemory(80);    // 88
    Test_StartPrintCapture();
    Hunk_FreeTempMemory(first);
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out, "Hunk_FreeTempMemory: not the final block\n");
    EXPECT_EQ(LevelsOf(1).temp, 136);
    Hunk_FreeTempMemory(second);
    EXPECT_EQ(LevelsOf(1).temp, 48);
    Hunk_ResetTemp();
    EXPECT_EQ(LevelsOf(1).temp, 0);
}

TEST_F(Hunk, DoubleAndStrayTemporaryFreesAreFatal)
{
    void *p = Hunk_AllocateTempMemory(16);
    Hunk_FreeTempMemory(p);
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { Hunk_FreeTempMemory(p); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Hunk_FreeTempMemory: bad magic");

    static int outside[16];
    EXPECT_EQ(Test_CatchError([&] { Hunk_FreeTempMemory(&outside[8]); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Hunk_FreeTempMemory: bad magic");
    EXPECT_EQ(Test_CatchError([&] { Hunk_FreeTempMemory(nullptr); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Hunk_FreeTempMemory: bad magic");

    byte *permanent = (byte *)Hunk_Alloc(64, HUNK_PREF_ANY);
    EXPECT_EQ(Test_CatchError([&] { Hunk_FreeTempMemory(permanent + 32); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Hunk_FreeTempMemory: bad magic");
}

TEST_F(Hunk, TemporaryExhaustionIsADropWithTheBlockSize)
{
    Hunk_Alloc(32 * kMeg, HUNK_PREF_ANY);
    Hunk_AllocateTempMemory(16 * kMeg);
    std::string message;
    EXPECT_EQ(Test_CatchError([] { Hunk_AllocateTempMemory(16 * kMeg - 1); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Hunk_AllocateTempMemory: failed on 16777224");
    EXPECT_EQ(Test_CatchError([] { Hunk_AllocateTempMemory(-5); }, &message), ERRLVL_DROP);
    EXPECT_EQ(Test_CatchError([] { Hunk_AllocateTempMemory(INT32_MAX); }, &message), ERRLVL_DROP);
    // Permanent blocks meet the temporary ones too.
    EXPECT_EQ(Test_CatchError([] { Hunk_Alloc(16 * kMeg, HUNK_PREF_ANY); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Hunk_Alloc failed on 16777216");
}

TEST_F(Hunk, PreferenceIsHonouredOnlyWhenItCostsNothing)
{
    // The high end holds a temporary file: a high preference keeps the low end.
    void *file = Hunk_AllocateTempMemory(1000);
    byte *p = (byte *)Hunk_Alloc(100, HUNK_PREF_HIGH);
    EXPECT_TRUE(LevelsOf(0).takesPermanent);
    EXPECT_EQ(LevelsOf(0).permanent, 128);
    Hunk_FreeTempMemory(file);

    // Now the high end is empty but has seen temporary use: the ends swap and
    // the permanent block lands at the top of the hunk; later temporary
    // blocks go to the low end, above its permanent data.
    byte *q = (byte *)Hunk_Alloc(64, HUNK_PREF_ANY);
    EXPECT_TRUE(LevelsOf(1).takesPermanent);
    EXPECT_EQ(LevelsOf(1).permanent, 64);
    EXPECT_GT(q, p);
    byte *t = (byte *)Hunk_AllocateTempMemory(8);
    EXPECT_EQ(t, p + 128 + 8);
    EXPECT_EQ(LevelsOf(0).temp, 128 + 16);
    Hunk_FreeTempMemory(t);
    EXPECT_EQ(LevelsOf(0).temp, 128);

    // Free bytes count the larger level of each end.
    EXPECT_EQ(Hunk_FreeBytes(), 64 * kMeg - 128 - 64);
}

TEST_F(Hunk, TemporaryBlockFollowsPermanentDataWhenTheEndsExchange)
{
    // An empty temporary end that has seen no more use than the permanent
    // end gives up its role: the temporary block goes right above the
    // permanent data, and the next permanent block to the top.
    byte *p = (byte *)Hunk_Alloc(1000, HUNK_PREF_LOW);
    byte *t = (byte *)Hunk_AllocateTempMemory(92);
    EXPECT_EQ(t, p + 1024 + 8);
    EXPECT_EQ(LevelsOf(0).temp, 1124);
    EXPECT_TRUE(LevelsOf(1).takesPermanent);
    byte *q = (byte *)Hunk_Alloc(32, HUNK_PREF_LOW);   // no swap while the block is held
    EXPECT_EQ(LevelsOf(1).permanent, 32);
    EXPECT_GT(q, t);
    Hunk_FreeTempMemory(t);
    EXPECT_EQ(LevelsOf(0).temp, 1024);
}

TEST_F(Hunk, MarksRewindBothEnds)
{
    EXPECT_FALSE(Hunk_HasMark());
    Hunk_Alloc(1000, HUNK_PREF_LOW);
    Hunk_PlaceMark();
    EXPECT_TRUE(Hunk_HasMark());
    EXPECT_EQ(LevelsOf(0).mark, 1024);
    Hunk_Alloc(5000, HUNK_PREF_LOW);
    void *temp = Hunk_AllocateTempMemory(300);
    (void)temp;
    Hunk_RewindToMark();
    Levels low = LevelsOf(0), high = LevelsOf(1);
    EXPECT_EQ(low.permanent, 1024);
    EXPECT_EQ(low.temp, 1024);
    EXPECT_EQ(high.permanent, 0);
    EXPECT_EQ(high.temp, 0);
    // A block allocated after the rewind reuses the space.
    byte *again = (byte *)Hunk_Alloc(32, HUNK_PREF_LOW);
    EXPECT_EQ(LevelsOf(0).permanent, 1056);
    EXPECT_EQ(again[0], 0);
}

TEST_F(Hunk, ClearResetsEverything)
{
    Hunk_Alloc(4096, HUNK_PREF_ANY);
    Hunk_PlaceMark();
    Hunk_AllocateTempMemory(100);
    Test_StartPrintCapture();
    Hunk_Clear();
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out, "Hunk_Clear: reset the hunk ok\n");
    for (int end = 0; end < 2; end++) {
        Levels l = LevelsOf(end);
        EXPECT_EQ(l.mark, 0);
        EXPECT_EQ(l.permanent, 0);
        EXPECT_EQ(l.temp, 0);
        EXPECT_EQ(l.tempHighwater, 0);
    }
    EXPECT_TRUE(LevelsOf(0).takesPermanent);
    EXPECT_FALSE(Hunk_HasMark());
    EXPECT_EQ(Hunk_FreeBytes(), 64 * kMeg);
}

TEST_F(Hunk, MemInfoReportsBothEndsAndTheZone)
{
    // The temporary block first: with the high end empty, an exchange of
    // ends would move it to the low end.
    void *t1 = Hunk_AllocateTempMemory(92);    // 100
    Hunk_Alloc(1000, HUNK_PREF_LOW);
    void *r = Z_TagMalloc(1000, ZTAG_RENDERER);
    void *b = Z_TagMalloc(476, ZTAG_BOTLIB);
    Test_StartPrintCapture();
    Cmd_RunCommandLine("meminfo");
    std::string out = Test_StopPrintCapture();
    const char *expected[] = {
        "67108864 bytes total hunk\n",
        "25165824 bytes total zone\n",
        "       0 low mark\n",
        "    1024 low permanent\n",
        "       0 low tempHighwater\n",
        "       0 high mark\n",
        "       0 high permanent\n",
        "     100 high temp\n",
        "     100 high tempHighwater\n",
        "    1024 total hunk in use\n",
        "     100 unused highwater\n",
        "        1024 bytes in dynamic renderer\n",
        "         500 bytes in dynamic botlib\n",
        "bytes in small Zone memory\n",
    };
    for (const char *line : expected)
        EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
    EXPECT_EQ(out.find("low temp\n"), std::string::npos);   // equal to the low permanent
    EXPECT_EQ(out.find("block:"), std::string::npos);
    EXPECT_EQ(out.find("ERROR"), std::string::npos);
    // Order: hunk lines, then the zone lines.
    EXPECT_LT(out.find("total hunk\n"), out.find("zone blocks\n"));

    Test_StartPrintCapture();
    Cmd_RunCommandLine("meminfo all");
    out = Test_StopPrintCapture();
    EXPECT_NE(out.find("block:"), std::string::npos);
    EXPECT_NE(out.find("tag:  3\n"), std::string::npos) << out.substr(0, 400);
    Z_Free(r);
    Z_Free(b);
    Hunk_FreeTempMemory(t1);
}

TEST_F(Hunk, TouchMemoryWalksTheUsedHunk)
{
    Hunk_Alloc(8 * kMeg, HUNK_PREF_LOW);
    Hunk_AllocateTempMemory(kMeg);
    Test_StartPrintCapture();
    Com_TouchMemory();
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out.rfind("Com_TouchMemory: ", 0), 0u) << out;
}

} // namespace
