// System services: the clock, directories and listings, native modules,
// the clipboard, vector rounding, random bytes, processor probes, the login
// name and the debug log.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "win32/clipboard_lock.h"
#include "win32/win_local.h"

namespace {

std::string WinPath(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

void MakeFile(const std::string &path, const char *text = "x")
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::vector<std::string> ListNames(const std::string &dir, const char *extension, const char *filter,
                                   int wantDirectories)
{
    int count = -1;
    char **list = Sys_DirectoryList(WinPath(dir).c_str(), extension, filter, &count, wantDirectories);
    std::vector<std::string> names;
    if (list) {
        for (int i = 0; list[i]; i++)
            names.push_back(list[i]);
        EXPECT_EQ(count, (int)names.size());
    } else {
        EXPECT_EQ(count, 0);
    }
    Sys_FreeDirectoryList(list);
    return names;
}

void PutClipboard(const char *text)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    if (text) {
        size_t n = strlen(text) + 1;
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, n);
        memcpy(GlobalLock(mem), text, n);
        GlobalUnlock(mem);
        SetClipboardData(CF_TEXT, mem);
    }
    CloseClipboard();
}

}  // namespace

// ---------------------------------------------------------------------------
// Clock

TEST(Clock, StartsAtZeroAndCountsMilliseconds)
{
    // The upper bound comes from an independent clock read around the
    // engine's, so a loaded machine that oversleeps cannot fail the check.
    LARGE_INTEGER freq, before, after;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&before);
    EXPECT_EQ(Sys_ClockMsec(), 0);
    Sleep(250);
    int later = Sys_ClockMsec();
    QueryPerformanceCounter(&after);
    const double elapsedMs = (double)(after.QuadPart - before.QuadPart) * 1000.0 / (double)freq.QuadPart;
    EXPECT_GE(later, 245);
    EXPECT_LE(later, (int)elapsedMs + 2);
    int again = Sys_ClockMsec();
    EXPECT_GE(again, later);
}

// ---------------------------------------------------------------------------
// Directories

TEST(Directories, FixedDirectories)
{
    EXPECT_EQ(Sys_HomeDirectory(), nullptr);
    EXPECT_STREQ(Sys_CdDirectory(), "");
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof(cwd), cwd);
    EXPECT_STREQ(Sys_WorkingDirectory(), cwd);
    EXPECT_STREQ(Sys_InstallDirectory(), cwd);
    EXPECT_LE(strlen(Sys_WorkingDirectory()), 255u);
}

TEST(Directories, MakeDirectory)
{
    std::string dir = Test_ScratchDir("mkdir");
    std::string path = WinPath(dir + "/made");
    EXPECT_EQ(Sys_MakeDirectory(path.c_str()), 0);
    DWORD attributes = GetFileAttributesA(path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    // Making it again fails without harm.
    EXPECT_NE(Sys_MakeDirectory(path.c_str()), 0);
    EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(DirectoryList, SortsDescendingByBytes)
{
    TestEngine_Init();
    std::string dir = Test_ScratchDir("sorted");
    for (const char *name : {"b.cfg", "a.cfg", "c.cfg", "other.txt"})
        MakeFile(dir + "/" + name);
    CreateDirectoryA(WinPath(dir + "/d.cfg").c_str(), nullptr);
    EXPECT_EQ(ListNames(dir, ".cfg", nullptr, 0), (std::vector<std::string>{"c.cfg", "b.cfg", "a.cfg"}));
    EXPECT_EQ(ListNames(dir, nullptr, nullptr, 0),
              (std::vector<std::string>{"other.txt", "c.cfg", "b.cfg", "a.cfg"}));
    EXPECT_EQ(ListNames(dir, ".none", nullptr, 0), std::vector<std::string>{});
    EXPECT_EQ(ListNames(dir + "/missing", ".cfg", nullptr, 0), std::vector<std::string>{});
}

TEST(DirectoryList, ExtensionMustEndTheName)
{
    TestEngine_Init();
    std::string dir = Test_ScratchDir("ending");
    for (const char *name : {"a.cfg", "longname.cfgx", "b.CFG", "c.cfg.bak"})
        MakeFile(dir + "/" + name);
    EXPECT_EQ(ListNames(dir, ".cfg", nullptr, 0), (std::vector<std::string>{"b.CFG", "a.cfg"}));
}

TEST(DirectoryList, SlashListsOnlyDirectories)
{
    TestEngine_Init();
    std::string dir = Test_ScratchDir("dirs");
    MakeFile(dir + "/file.pk3");
    CreateDirectoryA(WinPath(dir + "/basej3").c_str(), nullptr);
    CreateDirectoryA(WinPath(dir + "/mymod").c_str(), nullptr);
    std::vector<std::string> names = ListNames(dir, "/", nullptr, 0);
    // "." is a prefix of "..": the two keep the order they were found in.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "mymod");
    EXPECT_EQ(names[1], "basej3");
    EXPECT_EQ(std::set<std::string>(names.begin() + 2, names.end()), (std::set<std::string>{".", ".."}));
    // The same with directories wanted and no extension.
    EXPECT_EQ(ListNames(dir, "", nullptr, 1), names);
    EXPECT_EQ(ListNames(dir, nullptr, nullptr, 0), std::vector<std::string>{"file.pk3"});
}

TEST(DirectoryList, FilteredTreeWalk)
{
    TestEngine_Init();
    std::string dir = Test_ScratchDir("tree");
    MakeFile(dir + "/x.cfg");
    CreateDirectoryA(WinPath(dir + "/sub").c_str(), nullptr);
    MakeFile(dir + "/sub/y.cfg");
    MakeFile(dir + "/sub/z.txt");
    CreateDirectoryA(WinPath(dir + "/sub/deeper").c_str(), nullptr);
    MakeFile(dir + "/sub/deeper/w.cfg");

    std::vector<std::string> names = ListNames(dir, nullptr, "*", 0);
    std::set<std::string> got(names.begin(), names.end());
    EXPECT_EQ(got.size(), names.size());
    // Files and directories alike, relative to the directory; the top level
    // names begin with a backslash; "." and ".." never appear.
    EXPECT_EQ(got, (std::set<std::string>{"\\x.cfg", "\\sub", "sub\\y.cfg", "sub\\z.txt", "sub\\deeper",
                                          "sub\\deeper\\w.cfg"}));
    // A deeper name comes before the directory that holds it.
    auto at = [&](const char *n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("sub\\y.cfg"), at("\\sub"));
    EXPECT_LT(at("sub\\deeper\\w.cfg"), at("sub\\deeper"));
}

TEST(DirectoryList, NameSortOrder)
{
    struct sortCase_t {
        const char *a, *b;
        int after;
    };
    const sortCase_t cases[] = {
        {"b", "a", 1},        {"a", "b", 0},       {"abc", "abd", 0},  {"abd", "abc", 1},
        {"ab", "abc", 0},     {"abc", "ab", 0},    // a prefix counts as equal
        {"same", "same", 0},  {"B", "a", 0},       // bytes, not letters
        {"\xe9t\xe9", "z", 0}, {"z", "\xe9t\xe9", 1},   // bytes of 128 and above are low
        {"", "a", 0},
    };
    for (const sortCase_t &c : cases)
        EXPECT_EQ(Sys_NameSortsAfter(c.a, c.b), c.after) << c.a << " / " << c.b;
}

TEST(DirectoryList, StopsAt4095Names)
{
    TestEngine_Init();
    std::string dir = Test_ScratchDir("many");
    for (int i = 0; i < 4100; i++)
        MakeFile(dir + "/f" + std::to_string(i) + ".dat", "");
    std::vector<std::string> names = ListNames(dir, ".dat", nullptr, 0);
    EXPECT_EQ(names.size(), 4095u);
    for (size_t i = 1; i < names.size(); i++)
        ASSERT_FALSE(Sys_NameSortsAfter(names[i].c_str(), names[i - 1].c_str())) << i;
    EXPECT_EQ(ListNames(dir, nullptr, "*", 0).size(), 4095u);
}

TEST(DirectoryList, OverlongPathListsNothing)
{
    TestEngine_Init();
    std::string longPath = "C:\\" + std::string(300, 'q');
    int count = -1;
    EXPECT_EQ(Sys_DirectoryList(longPath.c_str(), ".cfg", nullptr, &count, 0), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Sys_DirectoryList(longPath.c_str(), nullptr, "*", &count, 0), nullptr);
    Sys_FreeDirectoryList(nullptr);
}

// ---------------------------------------------------------------------------
// Native modules

namespace {

intptr_t TestSystemCalls(intptr_t *args)
{
    return args[0] * 100 + args[1] + args[2];
}

std::string PrepareModules(void)
{
    std::string base = Test_ScratchDir("modules");
    CreateDirectoryA(WinPath(base + "/basej3").c_str(), nullptr);
    std::string tools = std::string(JEXAL_BINARY_DIR) + "/tests/wintools/";
    for (const char *name : {"goodx86.dll", "noentryx86.dll"})
        CopyFileA(WinPath(tools + name).c_str(), WinPath(base + "/basej3/" + name).c_str(), FALSE);
    Cvar_Get("fs_basepath", "", 0);
    Cvar_Get("fs_cdpath", "", 0);
    Cvar_Get("fs_game", "", 0);
    Cvar_SetForced("fs_basepath", WinPath(base).c_str());
    Cvar_SetForced("fs_game", "basej3");
    return base;
}

}  // namespace

TEST(ModuleDll, LoadsAndEntersAModule)
{
    TestEngine_Init();
    PrepareModules();
    char fileName[64];
    memset(fileName, 'x', sizeof(fileName));
    dllVmMain_t entry = nullptr;
    void *handle = Sys_LoadModuleDll("good", fileName, &entry, TestSystemCalls);
    ASSERT_NE(handle, nullptr);
    EXPECT_STREQ(fileName, "goodx86.dll");
    ASSERT_NE(entry, nullptr);
    // vmMain asks the system-call entry that dllEntry was given.
    EXPECT_EQ(entry(3, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0), 1000 + 321);
    Sys_UnloadDll(handle);
    Sys_UnloadDll(nullptr);
}

TEST(ModuleDll, FallsBackToTheCdPath)
{
    TestEngine_Init();
    std::string base = PrepareModules();
    std::string empty = Test_ScratchDir("emptybase");
    Cvar_SetForced("fs_cdpath", WinPath(base).c_str());
    Cvar_SetForced("fs_basepath", WinPath(empty).c_str());
    char fileName[64];
    dllVmMain_t entry = nullptr;
    void *handle = Sys_LoadModuleDll("good", fileName, &entry, TestSystemCalls);
    ASSERT_NE(handle, nullptr);
    EXPECT_STREQ(fileName, "goodx86.dll");
    Sys_UnloadDll(handle);
}

TEST(ModuleDll, MissingEntryOrLibraryGivesNull)
{
    TestEngine_Init();
    std::string base = PrepareModules();
    char fileName[64] = "stale";
    dllVmMain_t entry = (dllVmMain_t)1;
    EXPECT_EQ(Sys_LoadModuleDll("noentry", fileName, &entry, TestSystemCalls), nullptr);
    EXPECT_STREQ(fileName, "");
    EXPECT_EQ(entry, nullptr);
    // The library was released again.
    EXPECT_EQ(GetModuleHandleA(WinPath(base + "/basej3/noentryx86.dll").c_str()), nullptr);

    EXPECT_EQ(Sys_LoadModuleDll("absent", fileName, &entry, TestSystemCalls), nullptr);
    EXPECT_STREQ(fileName, "");
}

TEST(ModuleDll, CutPathLoadsNothing)
{
    TestEngine_Init();
    PrepareModules();
    // A game directory name so long that the composed path is cut inside
    // it: the cut path names base\<prefix of the game name>, and the system
    // would add ".dll" and load a library of that name.  Plant one there.
    std::string base = WinPath(Test_ScratchDir("cutpath"));
    std::string game(300, 'g');
    size_t kept = 255 - base.size() - 1;
    ASSERT_LT(kept, 250u);
    std::string planted = base + "\\" + game.substr(0, kept) + ".dll";
    std::string tools = std::string(JEXAL_BINARY_DIR) + "/tests/wintools/";
    ASSERT_TRUE(CopyFileA(WinPath(tools + "goodx86.dll").c_str(), planted.c_str(), FALSE));
    Cvar_SetForced("fs_basepath", base.c_str());
    Cvar_SetForced("fs_game", game.c_str());

    char fileName[64];
    dllVmMain_t entry = nullptr;
    EXPECT_EQ(Sys_LoadModuleDll("good", fileName, &entry, TestSystemCalls), nullptr);
    EXPECT_STREQ(fileName, "");
    EXPECT_EQ(entry, nullptr);
    DeleteFileA(planted.c_str());
}

TEST(ModuleDll, FailedReleaseIsFatal)
{
    TestEngine_Init();
    std::string message;
    EXPECT_EQ(Test_CatchError([] { Sys_UnloadDll((void *)0x10); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "Sys_UnloadDll FreeLibrary failed");
}

// ---------------------------------------------------------------------------
// Clipboard

TEST(Clipboard, FirstLineOnly)
{
    TestEngine_Init();
    ClipboardLock lock;
    struct clipCase_t {
        const char *put;
        const char *got;
    };
    const clipCase_t cases[] = {
        {"first line\r\nsecond line", "first line"},
        {"one\ntwo", "one"},
        {"back\bspace", "back"},
        {"\n\nleading breaks stay\nnot this", "\n\nleading breaks stay"},
        {"single", "single"},
        {"\r\n", "\r\n"},
    };
    for (const clipCase_t &c : cases) {
        PutClipboard(c.put);
        char *text = Sys_ClipboardText();
        ASSERT_NE(text, nullptr) << c.put;
        EXPECT_STREQ(text, c.got);
        Z_Free(text);
    }
}

TEST(Clipboard, NoTextGivesNull)
{
    TestEngine_Init();
    ClipboardLock lock;
    PutClipboard(nullptr);
    EXPECT_EQ(Sys_ClipboardText(), nullptr);
}

TEST(Clipboard, HugeTextIsCutNotFatal)
{
    TestEngine_Init();
    ClipboardLock lock;
    std::string huge(2 * 1024 * 1024, 'h');
    PutClipboard(huge.c_str());
    char *text = Sys_ClipboardText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(strlen(text), 32767u);
    Z_Free(text);
}

// ---------------------------------------------------------------------------
// Small services

TEST(RoundVector, RoundsToNearestEven)
{
    float v[3] = {2.5f, -1.5f, 0.49f};
    Sys_RoundVector(v);
    EXPECT_EQ(v[0], 2.0f);
    EXPECT_EQ(v[1], -2.0f);
    EXPECT_EQ(v[2], 0.0f);
    float w[3] = {3.5f, -0.51f, 1e9f + 64};
    Sys_RoundVector(w);
    EXPECT_EQ(w[0], 4.0f);
    EXPECT_EQ(w[1], -1.0f);
    EXPECT_EQ(w[2], 1e9f + 64);
}

TEST(CryptoRandom, FillsTheBuffer)
{
    byte a[64], b[64];
    memset(a, 0, sizeof(a));
    memset(b, 0, sizeof(b));
    EXPECT_EQ(Sys_CryptoRandomBytes(a, sizeof(a)), 1);
    EXPECT_EQ(Sys_CryptoRandomBytes(b, sizeof(b)), 1);
    EXPECT_NE(memcmp(a, b, sizeof(a)), 0);
    int zeros = 0;
    for (byte x : a)
        zeros += x == 0;
    EXPECT_LT(zeros, 8);

    // Nothing is written beyond the length asked for.
    byte c[16];
    memset(c, 0xAB, sizeof(c));
    EXPECT_EQ(Sys_CryptoRandomBytes(c, 8), 1);
    for (int i = 8; i < 16; i++)
        EXPECT_EQ(c[i], 0xAB);
    EXPECT_EQ(Sys_CryptoRandomBytes(c, 0), 1);
    EXPECT_EQ(Sys_CryptoRandomBytes(c, -5), 0);
}

TEST(CpuProbes, AgreeWithTheProcessor)
{
    EXPECT_EQ(Sys_CpuidAvailable(), 1);
    unsigned regs[4];
    Sys_ExecCpuid(0, regs);
    EXPECT_GE(regs[0], 1u);    // highest standard function
    // This build runs SSE2 code, so the processor has MMX and SSE.
    EXPECT_EQ(Sys_HasMmx(), 1);
    EXPECT_EQ(Sys_HasSse(), 1);
    int type = Sys_DetectCpuType();
    EXPECT_EQ(type, Sys_Has3DNow() ? CPUTYPE_AMD_3DNOW : CPUTYPE_X86_SSE);
}

TEST(LoginName, SystemNameOrPlayer)
{
    EXPECT_STREQ(Sys_LoginNameFrom("alice", 1), "alice");
    EXPECT_STREQ(Sys_LoginNameFrom("", 1), "player");
    EXPECT_STREQ(Sys_LoginNameFrom("bob", 0), "player");
    EXPECT_STREQ(Sys_LoginNameFrom(nullptr, 1), "player");
    char name[256];
    DWORD size = sizeof(name);
    ASSERT_TRUE(GetUserNameA(name, &size));
    EXPECT_STREQ(Sys_LoginName(), name[0] ? name : "player");
}

TEST(DebugLog, WritesAndTruncates)
{
    std::string dir = Test_ScratchDir("debuglog");
    std::string path = WinPath(dir + "/debug.log");
    MakeFile(path, "old contents that must go");
    Sys_DebugLogOpen(path.c_str());
    Sys_DebugLogPrintf("value %d\n", 42);
    Sys_DebugLogPrintf("%s", "done");
    // Each write is on disk at once.
    std::ifstream early(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(early)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "value 42\ndone");
    Sys_DebugLogClose();
    Sys_DebugLogPrintf("after close");
    Sys_DebugLogClose();
}
