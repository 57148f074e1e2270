// File handles and file access: opening along the search path, reads,
// writes, seeks, whole files, refusal of paths that leave the game
// directory, handle checks, the journal's configuration records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/common.h"
#include "support/fs_tree.h"

class FsHandles : public FsTreeTest {};

static std::string ReadHandle(int h, int piece = 1000)
{
    std::string out;
    std::vector<char> buf(piece);
    for (;;) {
        int n = FS_Read(buf.data(), piece, h);
        if (n <= 0)
            break;
        out.append(buf.data(), n);
    }
    return out;
}

TEST_F(FsHandles, CallsBeforeStartAreFatal)
{
    std::string msg;
    int h;
    EXPECT_EQ(Test_CatchError([&] { FS_FOpenFileRead("x.txt", &h, 0); }, &msg), ERRLVL_FATAL);
    EXPECT_EQ(msg, "Filesystem call made without initialization\n");
    EXPECT_EQ(Test_CatchError([&] { FS_ReadFile("x.cfg", nullptr); }, &msg), ERRLVL_FATAL);
    EXPECT_EQ(Test_CatchError([&] { FS_FOpenFileWrite("x.txt"); }, &msg), ERRLVL_FATAL);
    EXPECT_FALSE(FS_IsStarted());
}

TEST_F(FsHandles, WriteAppendReadRoundTrip)
{
    Start();
    int h = FS_FOpenFileWrite("notes/deep/a.txt");
    ASSERT_GT(h, 0);
    EXPECT_EQ(FS_Write("hello ", 6, h), 6);
    FS_PrintToFile(h, "%s %d\n", "world", 42);
    FS_CloseHandle(h);
    EXPECT_EQ(Test_ReadFile(home + "/basej3/notes/deep/a.txt"), "hello world 42\n");

    h = FS_FOpenFileAppend("notes/deep/a.txt");
    ASSERT_GT(h, 0);
    FS_Write("more", 4, h);
    FS_CloseHandle(h);

    int len = FS_FOpenFileRead("notes/deep/a.txt", &h, 0);
    EXPECT_EQ(len, 19);
    ASSERT_GT(h, 0);
    EXPECT_EQ(ReadHandle(h, 5), "hello world 42\nmore");
    EXPECT_EQ(FS_Read(&len, 4, h), 0);   // at the end
    FS_CloseHandle(h);

    FS_WriteFile("whole.dat", "abc", 3);
    EXPECT_EQ(ReadWhole("whole.dat"), "abc");
}

TEST_F(FsHandles, ReadFileGivesLengthAndTerminatedBuffer)
{
    Test_WriteFile(base + "/basej3/data.txt", "0123456789");
    Start();
    EXPECT_EQ(FS_ReadFile("data.txt", nullptr), 10);
    EXPECT_EQ(FS_PendingLoads(), 0);
    void *buf = nullptr;
    EXPECT_EQ(FS_ReadFile("data.txt", &buf), 10);
    ASSERT_TRUE(buf);
    EXPECT_EQ(((char *)buf)[10], 0);
    EXPECT_EQ(FS_PendingLoads(), 1);
    void *second = nullptr;
    EXPECT_EQ(FS_ReadFile("data.txt", &second), 10);
    EXPECT_EQ(FS_PendingLoads(), 2);
    FS_FreeFile(buf);
    EXPECT_EQ(FS_PendingLoads(), 1);
    FS_FreeFile(second);
    EXPECT_EQ(FS_PendingLoads(), 0);

    buf = (void *)1;
    EXPECT_EQ(FS_ReadFile("missing.txt", &buf), -1);
    EXPECT_EQ(buf, nullptr);
    std::string msg;
    EXPECT_EQ(Test_CatchError([] { FS_ReadFile("", nullptr); }, &msg), ERRLVL_FATAL);
    EXPECT_EQ(msg, "FS_ReadFile with empty name\n");
    EXPECT_EQ(Test_CatchError([] { FS_FreeFile(nullptr); }, &msg), ERRLVL_FATAL);
    EXPECT_EQ(msg, "FS_FreeFile( NULL )");
    EXPECT_EQ(Test_CatchError([] { FS_WriteFile("x", nullptr, 1); }, &msg), ERRLVL_FATAL);
    EXPECT_EQ(msg, "FS_WriteFile: NULL parameter");
}

TEST_F(FsHandles, LeadingSeparatorIsSkippedParentRefsFindNothing)
{
    Test_WriteFile(base + "/basej3/dir/x.txt", "x");
    Test_WriteFile(base + "/secret.txt", "s");
    Start();
    int h;
    EXPECT_EQ(FS_FOpenFileRead("/dir/x.txt", &h, 0), 1);
    FS_CloseHandle(h);
    EXPECT_EQ(FS_FOpenFileRead("\\dir/x.txt", &h, 0), 1);
    FS_CloseHandle(h);

    Test_StartPrintCapture();
    const char *refused[] = {"../secret.txt", "dir/../../secret.txt", "a::b", "C:/secret.txt",
                             "//secret.txt", "\\\\host\\share\\x", "dir/x.txt:stream"};
    for (const char *p : refused) {
        h = 99;
        EXPECT_EQ(FS_FOpenFileRead(p, &h, 0), -1) << p;
        EXPECT_EQ(h, 0) << p;
        EXPECT_EQ(FS_FOpenFileRead(p, nullptr, 0), 0) << p;   // existence test too
        EXPECT_EQ(FSH_FOpenFile(p, &h, FSH_MODE_READ), -1) << p;
    }
    EXPECT_EQ(Test_StopPrintCapture(), "");
    EXPECT_EQ(FS_FOpenFileRead("dir/x.txt", nullptr, 0), 1);
    EXPECT_EQ(FS_FOpenFileRead("dir/nothing.txt", nullptr, 0), 0);
}

TEST_F(FsHandles, WritesRenamesDeletesAndTestsStayInTheHomeTree)
{
    Test_WriteFile(home + "/victim.txt", "keep");
    Test_WriteFile(home + "/basej3/mine.txt", "mine");
    Start();
    const char *refused[] = {"../victim.txt", "../../escape.txt", "x::y", "C:\\escape.txt", "/abs.txt",
                             "\\abs.txt"};
    for (const char *p : refused) {
        EXPECT_EQ(FS_FOpenFileWrite(p), 0) << p;
        EXPECT_EQ(FS_FOpenFileAppend(p), 0) << p;
        EXPECT_EQ(FS_SV_FOpenFileWrite(p), 0) << p;
        int h = 5;
        EXPECT_EQ(FSH_FOpenFile(p, &h, FSH_MODE_WRITE), -1) << p;
        EXPECT_EQ(FSH_FOpenFile(p, &h, FSH_MODE_APPEND), -1) << p;
        EXPECT_FALSE(FS_ExistsInGameDir(p)) << p;
        EXPECT_FALSE(FS_ExistsInHomeRoot(p)) << p;
        FS_DeleteHomeFile(p);
        FS_Rename("mine.txt", p);
        FS_Rename(p, "stolen.txt");
        FS_SV_Rename("victim.txt", p);
        FS_WriteFile(p, "bad", 3);
    }
    EXPECT_EQ(Test_ReadFile(home + "/victim.txt"), "keep");
    EXPECT_EQ(Test_ReadFile(home + "/basej3/mine.txt"), "mine");
    EXPECT_FALSE(Test_FileExists(home + "/basej3/stolen.txt"));
    EXPECT_FALSE(Test_FileExists(root + "/escape.txt"));
    EXPECT_TRUE(FS_ExistsInGameDir("mine.txt"));
    EXPECT_TRUE(FS_ExistsInHomeRoot("victim.txt"));
}

TEST_F(FsHandles, RenameCopyAndDelete)
{
    Test_WriteFile(home + "/basej3/a.txt", "first");
    Test_WriteFile(home + "/basej3/b.txt", "second");
    Test_WriteFile(home + "/top.txt", "top");
    Start();
    FS_Rename("a.txt", "sub/moved.txt");
    EXPECT_EQ(Test_ReadFile(home + "/basej3/sub/moved.txt"), "first");
    EXPECT_FALSE(Test_FileExists(home + "/basej3/a.txt"));
    // Onto an existing file the rename fails and copy-and-remove takes over.
    FS_Rename("b.txt", "sub/moved.txt");
    EXPECT_EQ(Test_ReadFile(home + "/basej3/sub/moved.txt"), "second");
    EXPECT_FALSE(Test_FileExists(home + "/basej3/b.txt"));
    FS_SV_Rename("top.txt", "top2.txt");
    EXPECT_EQ(Test_ReadFile(home + "/top2.txt"), "top");
    FS_DeleteHomeFile("sub/moved.txt");
    EXPECT_FALSE(Test_FileExists(home + "/basej3/sub/moved.txt"));
}

TEST_F(FsHandles, FailedCopyKeepsTheSource)
{
    Test_WriteFile(home + "/basej3/journal.dat", "events");
    Test_WriteFile(home + "/basej3/other.dat", "x");
    Start();
    Test_StartPrintCapture();
    // Journal files are never copied: the rename onto an existing file must
    // not lose the source either.
    FS_Rename("journal.dat", "other.dat");
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("Ignoring journal files\n"), std::string::npos);
    EXPECT_EQ(Test_ReadFile(home + "/basej3/journal.dat"), "events");
}

TEST_F(FsHandles, MakeDirsRefusesRelativePaths)
{
    Test_StartPrintCapture();
    EXPECT_TRUE(FS_MakeDirsForPath("C:\\a\\..\\b\\c.txt"));
    EXPECT_TRUE(FS_MakeDirsForPath("C:\\a::b\\c.txt"));
    EXPECT_EQ(Test_StopPrintCapture(), "WARNING: refusing to create relative path \"C:\\a\\..\\b\\c.txt\"\n"
                                        "WARNING: refusing to create relative path \"C:\\a::b\\c.txt\"\n");
    std::string dir = root + "/made/one/two/file.txt";
    for (char &c : dir)
        if (c == '/')
            c = '\\';
    EXPECT_FALSE(FS_MakeDirsForPath(dir.c_str()));
    EXPECT_TRUE(Test_FileExists(root + "/made/one/two"));
}

TEST_F(FsHandles, SixtyThreeHandlesThenNoneFree)
{
    Test_WriteFile(base + "/basej3/f.txt", "f");
    Start();
    for (int i = 1; i < MAX_FILE_HANDLES; i++) {
        int h;
        ASSERT_EQ(FS_FOpenFileRead("f.txt", &h, 0), 1);
        ASSERT_EQ(h, i);
    }
    std::string msg;
    int h;
    EXPECT_EQ(Test_CatchError([&] { FS_FOpenFileRead("f.txt", &h, 0); }, &msg), ERRLVL_DROP);
    EXPECT_EQ(msg, "FS_HandleForFile: none free");
    FS_CloseHandle(17);
    EXPECT_EQ(FS_HandleForFile(), 17);
    for (int i = 1; i < MAX_FILE_HANDLES; i++)
        FS_CloseHandle(i);
}

TEST_F(FsHandles, HandlesFromOutsideAreCheckedBeforeUse)
{
    Test_WriteFile(base + "/basej3/f.txt", "content");
    Start();
    char buf[16];
    std::string msg;
    for (int bad : {-1, 64, 1000, -70000}) {
        EXPECT_EQ(Test_CatchError([&] { FS_Read(buf, 4, bad); }, &msg), ERRLVL_DROP) << bad;
        EXPECT_EQ(Test_CatchError([&] { FS_ReadStreamed(buf, 4, bad); }), ERRLVL_DROP) << bad;
        EXPECT_EQ(Test_CatchError([&] { FS_Write(buf, 4, bad); }), ERRLVL_DROP) << bad;
        EXPECT_EQ(Test_CatchError([&] { FS_Seek(bad, 0, FS_SEEK_START); }), ERRLVL_DROP) << bad;
        EXPECT_EQ(Test_CatchError([&] { FS_Position(bad); }), ERRLVL_DROP) << bad;
        EXPECT_EQ(Test_CatchError([&] { FS_CloseHandle(bad); }), ERRLVL_DROP) << bad;
    }
    // In range but not open: refused, nothing happens.
    Test_StartPrintCapture();
    EXPECT_EQ(FS_Read(buf, 4, 9), 0);
    EXPECT_EQ(FS_Write(buf, 4, 9), 0);
    EXPECT_EQ(FS_Seek(9, 0, FS_SEEK_START), -1);
    FS_CloseHandle(9);
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("handle 9 is not open"), std::string::npos);
    // Handle 0 reads and writes nothing.
    EXPECT_EQ(FS_Read(buf, 4, 0), 0);
    EXPECT_EQ(FS_Write(buf, 4, 0), 0);
}

TEST_F(FsHandles, FileForHandleErrors)
{
    Test_InstallPak("basic.pk3", base + "/basej3/pak0.pk3");
    Start();
    std::string msg;
    EXPECT_EQ(Test_CatchError([] { FS_FileForHandle(64); }, &msg), ERRLVL_DROP);
    EXPECT_EQ(msg, "FS_FileForHandle: out of reange");
    EXPECT_EQ(Test_CatchError([] { FS_FileForHandle(3); }, &msg), ERRLVL_DROP);
    EXPECT_EQ(msg, "FS_FileForHandle: NULL");
    int h;
    ASSERT_GT(FS_FOpenFileRead("readme.txt", &h, 0), 0);
    EXPECT_EQ(Test_CatchError([&] { FS_FileForHandle(h); }, &msg), ERRLVL_DROP);
    EXPECT_EQ(msg, "FS_FileForHandle: can't get FILE on zip file");
    // Writing to a pk3 entry is refused the same way.
    EXPECT_EQ(Test_CatchError([&] { FS_Write("x", 1, h); }), ERRLVL_DROP);
    FS_CloseHandle(h);
}

TEST_F(FsHandles, SeekingDirectoryFiles)
{
    Test_WriteFile(base + "/basej3/s.txt", "0123456789");
    Start();
    int h;
    ASSERT_EQ(FS_FOpenFileRead("s.txt", &h, 0), 10);
    char c;
    EXPECT_EQ(FS_Seek(h, 4, FS_SEEK_START), 0);
    FS_Read(&c, 1, h);
    EXPECT_EQ(c, '4');
    EXPECT_EQ(FS_Seek(h, 2, FS_SEEK_CURRENT), 0);
    FS_Read(&c, 1, h);
    EXPECT_EQ(c, '7');
    EXPECT_EQ(FS_Seek(h, -1, FS_SEEK_END), 0);
    FS_Read(&c, 1, h);
    EXPECT_EQ(c, '9');
    EXPECT_EQ(FS_Position(h), 10);
    std::string msg;
    EXPECT_EQ(Test_CatchError([&] { FS_Seek(h, 0, 7); }, &msg), ERRLVL_FATAL);
    EXPECT_EQ(msg, "Bad origin in FS_Seek\n");
    FS_CloseHandle(h);
}

TEST_F(FsHandles, SeekingPk3Entries)
{
    Test_InstallPak("basic.pk3", base + "/basej3/pak0.pk3");
    Start();
    std::string expect = Pk3Text(2, 5000);
    for (int unique : {0, 1}) {
        int h;
        ASSERT_EQ(FS_FOpenFileRead("maps/x.bsp", &h, unique), 5000);
        char buf[600];
        ASSERT_EQ(FS_Read(buf, 500, h), 500);
        EXPECT_EQ(FS_Position(h), 500);
        EXPECT_EQ(FS_Seek(h, 100, FS_SEEK_START), 100);
        EXPECT_EQ(FS_Position(h), 100);
        ASSERT_EQ(FS_Read(buf, 50, h), 50);
        EXPECT_EQ(std::string(buf, 50), expect.substr(100, 50));
        EXPECT_EQ(FS_Seek(h, 200, FS_SEEK_CURRENT), 200);
        ASSERT_EQ(FS_Read(buf, 10, h), 10);
        EXPECT_EQ(std::string(buf, 10), expect.substr(350, 10));
        std::string msg;
        EXPECT_EQ(Test_CatchError([&] { FS_Seek(h, 0, FS_SEEK_END); }, &msg), ERRLVL_FATAL);
        EXPECT_EQ(msg, "Negative offsets and FS_SEEK_END not implemented for FS_Seek on pk3 file contents\n");
        EXPECT_EQ(Test_CatchError([&] { FS_Seek(h, -5, FS_SEEK_CURRENT); }), ERRLVL_FATAL);
        FS_CloseHandle(h);
    }
}

TEST_F(FsHandles, UniqueAndSharedReadersOfOnePak)
{
    Test_InstallPak("basic.pk3", base + "/basej3/pak0.pk3");
    Start();
    std::string x = Pk3Text(2, 5000), md3 = Pk3Text(5, 2000);
    int a, b;
    ASSERT_EQ(FS_FOpenFileRead("maps/x.bsp", &a, 1), 5000);
    ASSERT_EQ(FS_FOpenFileRead("maps/x.bsp", &b, 1), 5000);
    char p[300], q[300];
    FS_Read(p, 300, a);
    FS_Read(p, 300, a);
    FS_Read(q, 300, b);
    EXPECT_EQ(std::string(p, 300), x.substr(300, 300));
    EXPECT_EQ(std::string(q, 300), x.substr(0, 300));
    FS_CloseHandle(a);
    FS_CloseHandle(b);

    // Two shared handles on different entries, read in turns: each still
    // reads its own file.
    ASSERT_EQ(FS_FOpenFileRead("maps/x.bsp", &a, 0), 5000);
    FS_Read(p, 100, a);
    ASSERT_EQ(FS_FOpenFileRead("models/thing.md3", &b, 0), 2000);
    FS_Read(q, 100, b);
    EXPECT_EQ(std::string(q, 100), md3.substr(0, 100));
    ASSERT_EQ(FS_Read(p, 100, a), 100);
    EXPECT_EQ(std::string(p, 100), x.substr(100, 100));
    ASSERT_EQ(FS_Read(q, 100, b), 100);
    EXPECT_EQ(std::string(q, 100), md3.substr(100, 100));
    EXPECT_EQ(FS_Position(a), 200);
    FS_CloseHandle(b);
    ASSERT_EQ(FS_Read(p, 100, a), 100);
    EXPECT_EQ(std::string(p, 100), x.substr(200, 100));
    FS_CloseHandle(a);
}

TEST_F(FsHandles, CorruptOrUnopenableEntriesFail)
{
    Test_InstallPak("corrupt_deflate.pk3", base + "/basej3/pak0.pk3");
    Test_InstallPak("truncated.pk3", base + "/basej3/pak1.pk3");
    Test_InstallPak("sizes_mismatch.pk3", base + "/basej3/pak2.pk3");
    Start();
    for (const char *name : {"bad.txt", "cut.txt", "short.txt"}) {
        void *buf = (void *)1;
        EXPECT_EQ(FS_ReadFile(name, &buf), -1) << name;
        EXPECT_EQ(buf, nullptr) << name;
        EXPECT_EQ(FS_PendingLoads(), 0) << name;
    }
    EXPECT_EQ(ReadWhole("good.txt"), Pk3Text(29, 1000));
    EXPECT_EQ(ReadWhole("fine.txt"), Pk3Text(34, 100));
    int h;
    ASSERT_GT(FS_FOpenFileRead("bad.txt", &h, 0), 0);
    char buf[256];
    EXPECT_EQ(FS_Read(buf, sizeof(buf), h), -1);
    FS_CloseHandle(h);
    // The local header disagrees with the directory: the entry can't be opened.
    EXPECT_EQ(FS_FOpenFileRead("m.txt", &h, 0), -1);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(FS_HandleForFile(), 1);
}

TEST_F(FsHandles, LargeEntryStreamsWithFlatMemory)
{
    Test_InstallPak("big.pk3", base + "/basej3/pak0.pk3");
    Start();
    std::string expect = Pk3Text(50, 3000000);
    int h;
    ASSERT_EQ(FS_FOpenFileRead("big.txt", &h, 1), 3000000);
    std::vector<char> buf(65536 * 3 + 17);
    size_t at = 0;
    bool same = true;
    int steady = -1;
    for (;;) {
        int n = FS_Read(buf.data(), (int)buf.size(), h);
        if (n <= 0)
            break;
        same = same && !memcmp(buf.data(), expect.data() + at, n);
        at += n;
        if (steady < 0)
            steady = Z_MainZoneFreeBytes();
        EXPECT_EQ(Z_MainZoneFreeBytes(), steady);
    }
    EXPECT_EQ(at, expect.size());
    EXPECT_TRUE(same);
    FS_CloseHandle(h);
    EXPECT_EQ(ReadWhole("bigstored.dat"), Pk3Pattern(51, 1000000));
}

TEST_F(FsHandles, ModuleOpenModes)
{
    Test_WriteFile(base + "/basej3/r.txt", "readable");
    Start();
    int h = 0;
    EXPECT_EQ(FSH_FOpenFile("r.txt", &h, FSH_MODE_READ), 8);
    ASSERT_GT(h, 0);
    char buf[16];
    EXPECT_EQ(FS_ReadStreamed(buf, 8, h), 8);
    EXPECT_EQ(std::string(buf, 8), "readable");
    FS_CloseHandle(h);
    EXPECT_EQ(FSH_FOpenFile("absent.txt", &h, FSH_MODE_READ), -1);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(FSH_FOpenFile("r.txt", nullptr, FSH_MODE_READ), 1);      // existence test
    EXPECT_EQ(FSH_FOpenFile("w.txt", nullptr, FSH_MODE_WRITE), -1);    // needs a handle

    EXPECT_EQ(FSH_FOpenFile("w.txt", &h, FSH_MODE_WRITE), 0);
    FS_Write("one", 3, h);
    FS_CloseHandle(h);
    EXPECT_EQ(FSH_FOpenFile("w.txt", &h, FSH_MODE_APPEND), 0);
    FS_Write("two", 3, h);
    FS_CloseHandle(h);
    EXPECT_EQ(FSH_FOpenFile("w.txt", &h, FSH_MODE_APPEND_FLUSH), 0);
    FS_Write("three", 5, h);
    // Flushed at once: visible before the close.
    EXPECT_EQ(Test_ReadFile(home + "/basej3/w.txt"), "onetwothree");
    FS_CloseHandle(h);
    std::string msg;
    EXPECT_EQ(Test_CatchError([&] { FSH_FOpenFile("w.txt", &h, 4); }, &msg), ERRLVL_FATAL);
    EXPECT_EQ(msg, "FSH_FOpenFile: bad mode");
}

TEST_F(FsHandles, HomeBaseAndCdRootsForServerFiles)
{
    Test_WriteFile(cd + "/only_cd.txt", "cd");
    Test_WriteFile(base + "/both.txt", "base");
    Test_WriteFile(home + "/both.txt", "home");
    Start("", true);
    int h;
    EXPECT_EQ(FS_SV_FOpenFileRead("only_cd.txt", &h), 2);
    ASSERT_GT(h, 0);
    FS_CloseHandle(h);
    EXPECT_EQ(FS_SV_FOpenFileRead("both.txt", &h), 4);
    char buf[8];
    FS_Read(buf, 4, h);
    EXPECT_EQ(std::string(buf, 4), "home");
    FS_CloseHandle(h);
    EXPECT_EQ(FS_SV_FOpenFileRead("none.txt", &h), 0);
    EXPECT_EQ(h, 0);

    h = FS_SV_FOpenFileWrite("sv/out.txt");
    ASSERT_GT(h, 0);
    FS_Write("sv", 2, h);
    FS_CloseHandle(h);
    EXPECT_EQ(Test_ReadFile(home + "/sv/out.txt"), "sv");
}

TEST_F(FsHandles, CdFilesAreCopiedToTheBasePathWhenAsked)
{
    Test_WriteFile(cd + "/basej3/maps/cd.bsp", "from the cd");
    Cvar_SetForced("fs_copyfiles", "1");
    Start("", true);
    Test_StartPrintCapture();
    int h;
    EXPECT_EQ(FS_FOpenFileRead("maps/cd.bsp", &h, 0), 11);
    FS_CloseHandle(h);
    Test_StopPrintCapture();
    EXPECT_EQ(Test_ReadFile(base + "/basej3/maps/cd.bsp"), "from the cd");
}

TEST_F(FsHandles, PathComparison)
{
    struct { const char *a, *b; int differs; } cases[] = {
        {"maps/x.bsp", "MAPS\\X.BSP", 0}, {"a:b", "a/b", 0}, {"abc", "abd", 1},
        {"abc", "ab", 1}, {"", "", 0}, {"\xe4", "\xc4", 1},
    };
    for (auto &c : cases)
        EXPECT_EQ(FS_PathDiffers(c.a, c.b), c.differs) << c.a << " " << c.b;
    EXPECT_TRUE(FS_HasParentRef("a/../b"));
    EXPECT_TRUE(FS_HasParentRef("a\\..\\b"));
    EXPECT_FALSE(FS_HasParentRef("a..b"));
}

TEST_F(FsHandles, ComposedOsPaths)
{
    Start("");
    EXPECT_STREQ(FS_ComposeOsPath("C:\\games", "mymod", "maps/x.bsp"), "C:\\games\\mymod\\maps\\x.bsp");
    EXPECT_STREQ(FS_ComposeOsPath("C:\\games", "", "x.cfg"), "C:\\games\\basej3\\x.cfg");
    // Two alternating buffers: the previous result survives one more call.
    const char *a = FS_ComposeOsPath("a", "b", "c");
    const char *b = FS_ComposeOsPath("d", "e", "f");
    EXPECT_STREQ(a, "a\\b\\c");
    EXPECT_STREQ(b, "d\\e\\f");
}

TEST_F(FsHandles, JournalRecordsAndReplaysConfigLookups)
{
    Test_WriteFile(base + "/basej3/a.cfg", "echo recorded\n");
    Start();
    cvarEntry_t *journal = Cvar_Get("journal", "0", CVF_INIT);
    Cvar_SetForced("journal", "1");
    com_journal = journal;
    com_journalDataFile = FS_FOpenFileWrite("journaldata.dat");
    ASSERT_GT(com_journalDataFile, 0);
    EXPECT_EQ(ReadWhole("a.cfg"), "echo recorded\n");
    EXPECT_EQ(FS_ReadFile("a.cfg", nullptr), 14);
    EXPECT_EQ(ReadWhole("missing.cfg"), "<missing>");
    EXPECT_EQ(ReadWhole("default.cfg"), "// base defaults\n");
    FS_CloseHandle(com_journalDataFile);

    // The file changes on disk; the replay still sees what was recorded.
    Test_WriteFile(base + "/basej3/a.cfg", "echo changed afterwards\n");
    Test_WriteFile(base + "/basej3/missing.cfg", "now present\n");
    Cvar_SetForced("journal", "2");
    ASSERT_GT(FS_FOpenFileRead("journaldata.dat", &com_journalDataFile, 1), 0);
    EXPECT_EQ(ReadWhole("a.cfg"), "echo recorded\n");
    EXPECT_EQ(FS_ReadFile("a.cfg", nullptr), 14);
    EXPECT_EQ(ReadWhole("missing.cfg"), "<missing>");
    EXPECT_EQ(ReadWhole("default.cfg"), "// base defaults\n");
    // Other files are read as usual while replaying.
    Test_WriteFile(base + "/basej3/plain.txt", "plain");
    EXPECT_EQ(ReadWhole("plain.txt"), "plain");
    // The journal is exhausted: a further lookup reads nothing.
    EXPECT_EQ(ReadWhole("a.cfg"), "<missing>");
    FS_CloseHandle(com_journalDataFile);
    com_journalDataFile = 0;
    com_journal = nullptr;
}

TEST_F(FsHandles, FindInPurePak)
{
    Test_InstallPak("basic.pk3", base + "/basej3/pak0.pk3");
    Start();
    int sum = 0;
    EXPECT_EQ(FS_FindInPurePak("/maps/x.bsp", &sum), 1);
    EXPECT_NE(sum, 0);
    EXPECT_EQ(FS_FindInPurePak("maps/none.bsp", &sum), -1);
    EXPECT_EQ(FS_FindInPurePak("maps/../maps/x.bsp", &sum), -1);
}

TEST_F(FsHandles, OversizedEntriesFailWithoutLeakingHandles)
{
    Test_InstallPak("huge_claim.pk3", base + "/basej3/pak0.pk3");
    Start();
    for (int i = 0; i < 2 * MAX_FILE_HANDLES; i++) {
        void *buf = nullptr;
        std::string msg;
        EXPECT_EQ(Test_CatchError([&] { FS_ReadFile("huge.cfg", &buf); }, &msg), ERRLVL_DROP) << i;
        EXPECT_NE(msg.find("Hunk_AllocateTempMemory"), std::string::npos) << msg;
    }
    EXPECT_EQ(FS_PendingLoads(), 0);
    EXPECT_EQ(ReadWhole("small.cfg"), Pk3Text(72, 10));
    EXPECT_EQ(FS_HandleForFile(), 1);
    // The length alone is answered; the data behind it is not there.
    EXPECT_EQ(FS_ReadFile("huge.cfg", nullptr), 100000000);
}
