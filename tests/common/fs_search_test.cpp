// The search path: order over the home, base and CD paths with the base
// game and a mod, pure lists and reordering, restarts and the fall-back,
// and the texts exchanged with servers about paks.
#include <gtest/gtest.h>

#include <string>

#include "common/common.h"
#include "common/fs_local.h"
#include "support/fs_tree.h"

class FsSearch : public FsTreeTest {
protected:
    // The search path as "pak:<base name>" and "dir:<game>@<root tag>".
    std::string Describe()
    {
        std::string out;
        for (searchNode_t *n = fs.searchPaths; n; n = n->next) {
            if (!out.empty())
                out += " ";
            if (n->pak) {
                out += std::string("pak:") + n->pak->gameName + "/" + n->pak->baseName;
            } else {
                std::string path = n->dir->path;
                const char *tag = path == home ? "home" : path == base ? "base" : path == cd ? "cd" : "?";
                out += std::string("dir:") + n->dir->game + "@" + tag;
            }
        }
        return out;
    }

    pakArchive_t *FindPak(const char *baseName)
    {
        for (searchNode_t *n = fs.searchPaths; n; n = n->next)
            if (n->pak && !strcmp(n->pak->baseName, baseName))
                return n->pak;
        return nullptr;
    }
};

TEST_F(FsSearch, OrderOverPathsGamesAndPaks)
{
    Test_InstallPak("search_pak0.pk3", base + "/basej3/pak0.pk3");
    Test_InstallPak("search_pak1.pk3", base + "/basej3/pak1.pk3");
    Test_InstallPak("search_mod.pk3", base + "/mymod/zmod.pk3");
    Test_MakeDirs(home + "/mymod");
    Start("mymod", true);
    EXPECT_EQ(Describe(), "dir:mymod@home pak:mymod/zmod dir:mymod@base dir:mymod@cd "
                          "dir:basej3@home pak:basej3/pak1 pak:basej3/pak0 dir:basej3@base dir:basej3@cd");
    EXPECT_STREQ(FS_CurrentGameDir(), "mymod");
}

TEST_F(FsSearch, ModHomeWinsBaseGameStillServes)
{
    Test_InstallPak("search_pak0.pk3", base + "/basej3/pak0.pk3");
    Test_InstallPak("search_pak1.pk3", base + "/basej3/pak1.pk3");
    Test_WriteFile(home + "/mymod/shared.txt", "mod home");
    Test_WriteFile(base + "/basej3/loose.txt", "loose base");
    Test_WriteFile(cd + "/basej3/loose.txt", "loose cd");
    Test_WriteFile(cd + "/basej3/cdonly.txt", "cd only");
    Start("mymod", true);
    EXPECT_EQ(ReadWhole("shared.txt"), "mod home");
    EXPECT_EQ(ReadWhole("only0.txt"), "zero");
    EXPECT_EQ(ReadWhole("loose.txt"), "loose base");
    EXPECT_EQ(ReadWhole("cdonly.txt"), "cd only");
    FS_Teardown();
    // Without the mod the later pak wins over the earlier one and over loose files.
    Test_WriteFile(base + "/basej3/shared.txt", "loose");
    Start("", true);
    EXPECT_EQ(ReadWhole("shared.txt"), "pak1");
    // Writes go to the home path of the current game.
    FS_WriteFile("written.txt", "w", 1);
    EXPECT_TRUE(Test_FileExists(home + "/basej3/written.txt"));
}

TEST_F(FsSearch, OneSharedPathMountsEachGameOnce)
{
    Test_MakeDirs(base + "/mymod");
    SetPaths("mymod", false, true);
    // Different letter case, same path.
    std::string upper = base;
    for (char &c : upper)
        c = (char)toupper((unsigned char)c);
    Cvar_SetForced("fs_homepath", upper.c_str());
    FS_Startup("basej3");
    EXPECT_EQ(Describe(), "dir:mymod@base dir:basej3@base");
}

TEST_F(FsSearch, BaseModSitsBetweenTheBaseGameAndTheMod)
{
    Cvar_SetForced("fs_basegame", "basemod");
    Start("mymod");
    EXPECT_EQ(Describe(), "dir:mymod@home dir:mymod@base dir:basemod@home dir:basemod@base "
                          "dir:basej3@home dir:basej3@base");
}

TEST_F(FsSearch, GameDirectoryNamesFromOutsideStayBelowTheBasePath)
{
    Test_StartPrintCapture();
    Start("../../outside");
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("not a game directory name"), std::string::npos);
    EXPECT_STREQ(Cvar_StringValue("fs_game"), "");
    EXPECT_EQ(Describe(), "dir:basej3@home dir:basej3@base");
}

TEST_F(FsSearch, SetupRequiresDefaultCfg)
{
    SetPaths();
    FS_Setup();
    EXPECT_TRUE(FS_IsStarted());
    FS_Teardown();
    DeleteFileA((base + "/basej3/default.cfg").c_str());
    std::string msg;
    EXPECT_EQ(Test_CatchError([] { FS_Setup(); }, &msg), ERRLVL_FATAL);
    EXPECT_EQ(msg, "Couldn't load default.cfg");
}

TEST_F(FsSearch, DefaultCfgFromAPakIsEnough)
{
    DeleteFileA((base + "/basej3/default.cfg").c_str());
    Test_InstallPak("default_cfg.pk3", base + "/basej3/pak0.pk3");
    SetPaths();
    FS_Setup();
    EXPECT_EQ(ReadWhole("default.cfg"), "// from a pak\n");
}

TEST_F(FsSearch, RemountFallsBackToTheLastGoodPair)
{
    SetPaths("mymod");
    FS_Setup();
    std::string empty = root + "/nowhere";
    Test_MakeDirs(empty);
    Cvar_SetForced("fs_basepath", empty.c_str());
    Cvar_SetForced("fs_homepath", empty.c_str());
    std::string msg;
    EXPECT_EQ(Test_CatchError([] { FS_Remount(5); }, &msg), ERRLVL_DROP);
    EXPECT_EQ(msg, "Invalid game folder\n");
    EXPECT_STREQ(Cvar_StringValue("fs_basepath"), base.c_str());
    EXPECT_STREQ(Cvar_StringValue("fs_game"), "mymod");
    EXPECT_TRUE(FS_IsStarted());
    EXPECT_EQ(ReadWhole("default.cfg"), "// base defaults\n");
}

TEST_F(FsSearch, RemountIfChangedWatchesTheModAndTheFeed)
{
    SetPaths();
    FS_Setup();
    EXPECT_FALSE(FS_RemountIfChanged(0));
    EXPECT_TRUE(FS_RemountIfChanged(77));
    EXPECT_EQ(checksumFeed, 77);
    EXPECT_FALSE(FS_RemountIfChanged(77));
    Test_MakeDirs(base + "/mymod");
    Cvar_SetForced("fs_game", "mymod");
    EXPECT_TRUE(FS_RemountIfChanged(77));
    EXPECT_STREQ(FS_CurrentGameDir(), "mymod");
    EXPECT_EQ(Describe().find("dir:mymod@home"), 0u);
}

TEST_F(FsSearch, PureListMovesItsPaksFirstInItsOrder)
{
    Test_InstallPak("search_pak0.pk3", base + "/basej3/pak0.pk3");
    Test_InstallPak("search_pak1.pk3", base + "/basej3/pak1.pk3");
    Test_InstallPak("five.pk3", base + "/basej3/pak2.pk3");
    SetPaths();
    FS_Setup();
    pakArchive_t *p0 = FindPak("pak0"), *p1 = FindPak("pak1");
    ASSERT_TRUE(p0 && p1);
    char list[64];
    Com_sprintf(list, sizeof(list), "%d %d", p0->checksum, p1->checksum);
    FS_ApplyServerPaks(list, "basej3/pak0 basej3/pak1");
    FS_Remount(checksumFeed);
    EXPECT_EQ(Describe(), "pak:basej3/pak0 pak:basej3/pak1 dir:basej3@home pak:basej3/pak2 dir:basej3@base");
    // pak0 now comes first: its copy of the shared name wins.
    EXPECT_EQ(ReadWhole("shared.txt"), "pak0");
    // pak2 is not on the list: its files can't be found.
    EXPECT_EQ(ReadWhole("f1.txt"), "<missing>");
    Test_StartPrintCapture();
    FS_PrintSearchPath();
    std::string out = Test_StopPrintCapture();
    EXPECT_NE(out.find("pak2.pk3 (5 files)\n    not on the pure list\n"), std::string::npos) << out;
    EXPECT_NE(out.find("pak0.pk3 (3 files)\n    on the pure list\n"), std::string::npos) << out;

    // Leaving the pure server restarts into the plain order.
    FS_ApplyServerPaks("", "");
    EXPECT_EQ(Describe(), "dir:basej3@home pak:basej3/pak2 pak:basej3/pak1 pak:basej3/pak0 dir:basej3@base");
    EXPECT_EQ(ReadWhole("f1.txt"), "1");
}

TEST_F(FsSearch, PureServerAllowsOnlyHarmlessLooseFiles)
{
    Test_InstallPak("search_pak0.pk3", base + "/basej3/pak0.pk3");
    Test_WriteFile(base + "/basej3/maps/loose.bsp", "map");
    Test_WriteFile(base + "/basej3/autoexec.cfg", "echo hi\n");
    Test_WriteFile(base + "/basej3/demos/one.dm_68", "demo");
    Test_WriteFile(base + "/basej3/ui/x.menu", "menu");
    Start();
    EXPECT_EQ(ReadWhole("maps/loose.bsp"), "map");
    char list[32];
    Com_sprintf(list, sizeof(list), "%d ", FindPak("pak0")->checksum);
    FS_ApplyServerPaks(list, "");
    EXPECT_EQ(ReadWhole("maps/loose.bsp"), "<missing>");
    EXPECT_EQ(ReadWhole("autoexec.cfg"), "echo hi\n");
    EXPECT_EQ(ReadWhole("demos/one.dm_68"), "demo");
    EXPECT_EQ(ReadWhole("ui/x.menu"), "menu");
    EXPECT_EQ(ReadWhole("maps/m0.bsp"), Pk3Pattern(60, 64));
    FS_ApplyServerPaks("", "");
    EXPECT_EQ(ReadWhole("maps/loose.bsp"), "map");
}

TEST_F(FsSearch, ApplyingAPureListLeavesCommandArgumentsAlone)
{
    Start();
    Cmd_ParseLine("somecommand first second");
    FS_ApplyServerPaks("1 2 3", "a b c");
    EXPECT_EQ(fs.purePakCount, 3);
    EXPECT_EQ(fs.purePakChecksums[2], 3);
    EXPECT_EQ(Cmd_ArgCount(), 3);
    EXPECT_STREQ(Cmd_ArgAt(1), "first");
    FS_ApplyServerPaks("", "");
}

TEST_F(FsSearch, MissingPaksForDownload)
{
    Test_InstallPak("search_pak0.pk3", base + "/basej3/pak0.pk3");
    Test_InstallPak("five.pk3", home + "/mymod/stale.pk3");
    Start();
    int present = FindPak("pak0")->checksum;
    char checksums[256], names[256];
    Com_sprintf(checksums, sizeof(checksums), "%d 305419896 16 17 %d -1", present, present);
    Com_sprintf(names, sizeof(names), "basej3/pak3 mymod/stale mymod/../../x mymod/new basej3/extra C:/evil");
    FS_ApplyServerUsedPaks(checksums, names);
    char buf[1024];
    Test_StartPrintCapture();
    EXPECT_TRUE(FS_ListMissingPaks(buf, sizeof(buf), 1));
    std::string out = Test_StopPrintCapture();
    // The base game's pakN names are never downloaded, a present checksum
    // is skipped, a name that would leave the home path is reported.
    EXPECT_STREQ(buf, "@mymod/stale.pk3@mymod/stale.12345678.pk3@mymod/new.pk3@mymod/new.pk3");
    EXPECT_NE(out.find("WARNING: Invalid download name mymod/../../x\n"), std::string::npos);
    EXPECT_NE(out.find("WARNING: Invalid download name C:/evil\n"), std::string::npos);

    EXPECT_TRUE(FS_ListMissingPaks(buf, sizeof(buf), 0));
    EXPECT_STREQ(buf, "mymod/stale.pk3 (local file exists with wrong checksum)\nmymod/new.pk3\n");

    // A buffer too small for the second item keeps only whole items.
    char small[50];
    EXPECT_TRUE(FS_ListMissingPaks(small, sizeof(small), 1));
    EXPECT_STREQ(small, "@mymod/stale.pk3@mymod/stale.12345678.pk3");

    FS_ApplyServerUsedPaks("", "");
    EXPECT_FALSE(FS_ListMissingPaks(buf, sizeof(buf), 1));
}

TEST_F(FsSearch, BasePakNames)
{
    EXPECT_TRUE(FS_IsBasePakName("basej3/pak0", "basej3"));
    EXPECT_TRUE(FS_IsBasePakName("BASEJ3\\PAK8", "basej3"));
    EXPECT_FALSE(FS_IsBasePakName("basej3/pak9", "basej3"));
    EXPECT_FALSE(FS_IsBasePakName("basej3/pak0x", "basej3"));
    EXPECT_TRUE(FS_IsBasePakName("brevelpack/pak3", "brevelpack"));
}

TEST_F(FsSearch, PakListsAndThePureValidationText)
{
    Test_InstallPak("basic.pk3", base + "/basej3/pak0.pk3");
    Test_InstallPak("search_pak0.pk3", base + "/basej3/pak1.pk3");
    Test_InstallPak("five.pk3", base + "/mymod/modpak.pk3");
    checksumFeed = 4242;
    Start("mymod");
    pakArchive_t *q = FindPak("pak0"), *p = FindPak("pak1"), *m = FindPak("modpak");
    ASSERT_TRUE(p && q && m);
    char expect[256];
    Com_sprintf(expect, sizeof(expect), "%i %i %i ", m->checksum, p->checksum, q->checksum);
    EXPECT_STREQ(FS_PakChecksumList(), expect);
    Com_sprintf(expect, sizeof(expect), "%i %i %i ", m->pureChecksum, p->pureChecksum, q->pureChecksum);
    EXPECT_STREQ(FS_PakPureChecksumList(), expect);
    EXPECT_STREQ(FS_PakNameList(), "modpak pak1 pak0");

    FS_ResetPakUsage(0);
    // Nothing used: only the pak outside the base game counts.
    Com_sprintf(expect, sizeof(expect), "%i ", m->checksum);
    EXPECT_STREQ(FS_UsedPakChecksumList(), expect);
    EXPECT_STREQ(FS_UsedPakNameList(), "mymod/modpak  ");

    // A general file from P and the client module from Q.
    int h;
    FS_FOpenFileRead("maps/m0.bsp", &h, 0);
    FS_CloseHandle(h);
    ASSERT_GT(FS_FOpenFileRead("vm/cgame.jvm", &h, 0), 0);
    FS_CloseHandle(h);
    q->usage = PAKUSE_MARKER_B;   // only the marker, to match the worked example
    Com_sprintf(expect, sizeof(expect), "%i @ %i %i ", q->pureChecksum, p->pureChecksum,
                1 ^ 4242 ^ p->pureChecksum);
    EXPECT_STREQ(FS_UsedPakPureChecksumList(), expect);
    Com_sprintf(expect, sizeof(expect), "%i %i %i ", m->checksum, p->checksum, q->checksum);
    EXPECT_STREQ(FS_UsedPakChecksumList(), expect);
    EXPECT_STREQ(FS_UsedPakNameList(), "mymod/modpak basej3/pak1 basej3/pak0");
    checksumFeed = 0;
}

TEST_F(FsSearch, PathAndTouchFileCommands)
{
    Test_InstallPak("basic.pk3", base + "/basej3/pak0.pk3");
    Start();
    int h = FS_FOpenFileWrite("open.txt");
    Test_StartPrintCapture();
    Cmd_RunCommandLine("path");
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out.find("Current search path:\n"), 0u);
    EXPECT_NE(out.find("pak0.pk3 (15 files)\n"), std::string::npos);
    EXPECT_NE(out.find(base + "/basej3\n"), std::string::npos);
    char line[64];
    Com_sprintf(line, sizeof(line), "\nhandle %i: open.txt\n", h);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    FS_CloseHandle(h);

    FS_ResetPakUsage(0);
    Test_StartPrintCapture();
    Cmd_RunCommandLine("touchFile");
    EXPECT_EQ(Test_StopPrintCapture(), "Usage: touchFile <file>\n");
    Cmd_RunCommandLine("touchFile maps/x.bsp");
    EXPECT_EQ(FindPak("pak0")->usage, PAKUSE_GENERAL);
    EXPECT_EQ(FS_HandleForFile(), 1);
    FS_Teardown();
    // The commands go with the file system.
    Test_StartPrintCapture();
    Cmd_RunCommandLine("path");
    EXPECT_EQ(Test_StopPrintCapture().find("Current search path"), std::string::npos);
}

TEST_F(FsSearch, TeardownClosesModuleReadsKeepsOtherHandles)
{
    Test_InstallPak("basic.pk3", base + "/basej3/pak0.pk3");
    Test_WriteFile(base + "/basej3/r.txt", "module file");
    Start();
    int log = FS_FOpenFileWrite("log.txt");
    int moduleRead = 0, moduleWrite = 0, shared = 0, unique = 0;
    FSH_FOpenFile("r.txt", &moduleRead, FSH_MODE_READ);
    FSH_FOpenFile("w.txt", &moduleWrite, FSH_MODE_WRITE);
    FS_FOpenFileRead("maps/x.bsp", &shared, 0);
    FS_FOpenFileRead("maps/x.bsp", &unique, 1);
    ASSERT_TRUE(log && moduleRead && moduleWrite && shared && unique);
    FS_Remount(0);
    EXPECT_TRUE(fsSlots[log].file);
    EXPECT_TRUE(fsSlots[moduleWrite].file);
    EXPECT_FALSE(fsSlots[moduleRead].file);
    // A shared pak reader can't outlive its pak; a reader of its own can.
    EXPECT_FALSE(fsSlots[shared].zip);
    ASSERT_TRUE(fsSlots[unique].zip);
    char buf[10];
    EXPECT_EQ(FS_Read(buf, 10, unique), 10);
    EXPECT_EQ(std::string(buf, 10), Pk3Text(2, 5000).substr(0, 10));
    EXPECT_EQ(FS_Write("x", 1, log), 1);
    FS_CloseHandle(unique);
    FS_CloseHandle(log);
    FS_CloseHandle(moduleWrite);
}
