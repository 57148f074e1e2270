// No write, rename or copy of the file system creates, replaces or moves a
// file that Windows would load or run: a game module could otherwise plant
// a native library in the path the engine loads native modules from.
#include <gtest/gtest.h>

#include <string>

#include "common/common.h"
#include "support/fs_tree.h"

class FsRunnable : public FsTreeTest {};

namespace {

// Names as a module may hand them over, and the file each would make.
struct Name {
    const char *given;
    const char *made;
};
const Name runnable[] = {
    {"jbgamex86.dll", "jbgamex86.dll"},
    {"CGAMEX86.DLL", "CGAMEX86.DLL"},
    {"sub/tool.exe", "sub/tool.exe"},
    {"trailing.dll.", "trailing.dll"},      // the system strips trailing dots
    {"spaced.dll . ", "spaced.dll"},        // and spaces
    {"run.bat", "run.bat"},
    {"run.cmd", "run.cmd"},
    {"saver.scr", "saver.scr"},
    {"old.com", "old.com"},
    {"panel.cpl", "panel.cpl"},
    {"link.lnk", "link.lnk"},
    {"script.vbs", "script.vbs"},
    {"setup.msi", "setup.msi"},
};

}  // namespace

TEST_F(FsRunnable, EveryWritePathRefusesRunnableNames)
{
    Test_WriteFile(home + "/basej3/mine.txt", "mine");
    Test_WriteFile(home + "/top.txt", "top");
    Start();
    for (const Name &n : runnable) {
        SCOPED_TRACE(n.given);
        Test_StartPrintCapture();
        for (int h : {FS_FOpenFileWrite(n.given), FS_FOpenFileAppend(n.given),
                      FS_SV_FOpenFileWrite(n.given)}) {
            EXPECT_EQ(h, 0);
            FS_CloseHandle(h);
        }
        for (int mode : {FSH_MODE_WRITE, FSH_MODE_APPEND, FSH_MODE_APPEND_FLUSH}) {
            int h = 7;
            EXPECT_EQ(FSH_FOpenFile(n.given, &h, mode), -1);
            EXPECT_EQ(h, 0);
            FS_CloseHandle(h);
        }
        FS_WriteFile(n.given, "MZ", 2);
        FS_Rename("mine.txt", n.given);
        FS_SV_Rename("top.txt", n.given);
        std::string printed = Test_StopPrintCapture();
        EXPECT_FALSE(Test_FileExists(home + "/basej3/" + n.made));
        EXPECT_FALSE(Test_FileExists(home + "/" + n.made));
        // One warning for each of the nine attempts.
        size_t warnings = 0;
        for (size_t at = printed.find("refusing to write"); at != std::string::npos;
             at = printed.find("refusing to write", at + 1))
            warnings++;
        EXPECT_EQ(warnings, 9u) << printed;
    }
    EXPECT_EQ(Test_ReadFile(home + "/basej3/mine.txt"), "mine");
    EXPECT_EQ(Test_ReadFile(home + "/top.txt"), "top");

    Test_StartPrintCapture();
    FS_FOpenFileWrite("jbgamex86.dll");
    EXPECT_NE(Test_StopPrintCapture().find(
                  "WARNING: FS_FOpenFileWrite: refusing to write \"jbgamex86.dll\", a file Windows "
                  "would load or run\n"),
              std::string::npos);
}

// With the home path on the base path (the default), a module's write
// would land beside the native libraries the engine loads first.
TEST_F(FsRunnable, ModuleCannotPlantANativeModuleInTheBasePath)
{
    Start("", false, true);
    int h = 0;
    EXPECT_EQ(FSH_FOpenFile("jbgamex86.dll", &h, FSH_MODE_WRITE), -1);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(Test_FileExists(base + "/basej3/jbgamex86.dll"));
}

TEST_F(FsRunnable, RunnableFilesAreNotRenamedAway)
{
    Test_WriteFile(home + "/basej3/jbgamex86.dll", "library");
    Test_WriteFile(home + "/loader.exe", "program");
    Start();
    Test_StartPrintCapture();
    FS_Rename("jbgamex86.dll", "moved.txt");
    FS_SV_Rename("loader.exe", "moved.txt");
    Test_StopPrintCapture();
    EXPECT_EQ(Test_ReadFile(home + "/basej3/jbgamex86.dll"), "library");
    EXPECT_EQ(Test_ReadFile(home + "/loader.exe"), "program");
    EXPECT_FALSE(Test_FileExists(home + "/basej3/moved.txt"));
    EXPECT_FALSE(Test_FileExists(home + "/moved.txt"));
}

TEST_F(FsRunnable, CopiesRefuseRunnableDestinations)
{
    Test_WriteFile(root + "/source.bin", "bytes");
    Start();
    auto os = [](std::string path) {
        for (char &c : path)
            if (c == '/')
                c = '\\';
        return path;
    };
    Test_StartPrintCapture();
    FS_Copyfiles(os(home + "/basej3/copied.dll").c_str(), os(root + "/source.bin").c_str());
    FS_Copyfiles(os(home + "/basej3/copied.bin").c_str(), os(root + "/source.bin").c_str());
    Test_StopPrintCapture();
    EXPECT_FALSE(Test_FileExists(home + "/basej3/copied.dll"));
    EXPECT_EQ(Test_ReadFile(home + "/basej3/copied.bin"), "bytes");
}

// Names that only look alike are ordinary files.
TEST_F(FsRunnable, SimilarNamesAreWritten)
{
    Start();
    const char *ordinary[] = {"notes.dll.txt", "dllfile", "a.dl", "b.exe_", "c.dlls", "maps/x.bsp",
                              "exe", ".cfg"};
    for (const char *name : ordinary) {
        int h = FS_FOpenFileWrite(name);
        EXPECT_NE(h, 0) << name;
        FS_CloseHandle(h);
        EXPECT_TRUE(Test_FileExists(home + "/basej3/" + name)) << name;
    }
}
