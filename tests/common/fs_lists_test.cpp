// File lists over the search path, the mod list, `dir` and `fdir`.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/common.h"
#include "common/fs_local.h"
#include "support/fs_tree.h"

class FsLists : public FsTreeTest {
protected:
    static std::vector<std::string> Names(char **list)
    {
        std::vector<std::string> out;
        for (int i = 0; list && list[i]; i++)
            out.push_back(list[i]);
        FS_ReleaseFileList(list);
        return out;
    }
    static std::set<std::string> Set(const std::vector<std::string> &v) { return {v.begin(), v.end()}; }
};

TEST_F(FsLists, ListsADirectoryTwoLevelsDownAcrossPaksAndDirectories)
{
    Test_InstallPak("basic.pk3", base + "/basej3/pak0.pk3");
    Test_InstallPak("search_pak0.pk3", base + "/basej3/pak1.pk3");
    Test_WriteFile(home + "/basej3/maps/loose.bsp", "x");
    Test_WriteFile(base + "/basej3/maps/x.bsp", "duplicate of a pak name");
    Test_WriteFile(base + "/basej3/maps/notes.txt", "other extension");
    Start();
    int count = 0;
    std::vector<std::string> names = Names(FS_CollectFiles("maps", ".bsp", nullptr, &count));
    EXPECT_EQ((int)names.size(), count);
    EXPECT_EQ(Set(names), (std::set<std::string>{"x.bsp", "sub/y.bsp", "m0.bsp", "loose.bsp"}));
    // A trailing separator is the same directory; "map" is not "maps".
    EXPECT_EQ(Set(Names(FS_FindFiles("maps/", ".bsp", &count))), Set(names));
    EXPECT_EQ(Names(FS_FindFiles("map", ".bsp", &count)).size(), 0u);
    EXPECT_EQ(count, 0);
    // Extension match ignores case.
    EXPECT_EQ(Names(FS_FindFiles("sounds", ".wav", &count)), std::vector<std::string>{"loud.wav"});
    EXPECT_EQ(FS_CollectFiles(nullptr, ".bsp", nullptr, &count), nullptr);
    // Listings stay inside the game directories too.
    EXPECT_EQ(FS_CollectFiles("..", "", nullptr, &count), nullptr);
    EXPECT_EQ(FS_CollectFiles("C:/", "", nullptr, &count), nullptr);
}

TEST_F(FsLists, ListsStopAt4095UniqueNames)
{
    Test_InstallPak("many.pk3", base + "/basej3/pak0.pk3");
    Test_InstallPak("many.pk3", base + "/basej3/pak1.pk3");
    Start();
    int count = 0;
    std::vector<std::string> names = Names(FS_CollectFiles("", ".txt", nullptr, &count));
    EXPECT_EQ(count, 4095);
    EXPECT_EQ(Set(names).size(), 4095u);
    names = Names(FS_CollectFiles("dir07", ".txt", nullptr, &count));
    EXPECT_EQ(count, 100);
    EXPECT_EQ(names[0], "file0007.txt");
    names = Names(FS_CollectFiles("", "", "DIR1?/FILE*0.txt", &count));
    EXPECT_EQ(count, 100);
}

TEST_F(FsLists, FilteredListingOverEverything)
{
    Test_InstallPak("basic.pk3", base + "/basej3/pak0.pk3");
    Test_WriteFile(base + "/basej3/deep/a/b/c/x.bsp", "x");
    Start();
    int count = 0;
    std::set<std::string> names = Set(Names(FS_CollectFiles("", "", "*.bsp", &count)));
    EXPECT_TRUE(names.count("maps/x.bsp"));
    EXPECT_TRUE(names.count("maps/a/b/z.bsp"));
    EXPECT_TRUE(names.count("maps/sub/y.bsp"));
    bool deep = false;
    for (auto &n : names)
        deep = deep || (n.find("x.bsp") != std::string::npos && n.find("deep") != std::string::npos);
    EXPECT_TRUE(deep);
    EXPECT_EQ(names.size(), 4u);
}

TEST_F(FsLists, PureListHidesOtherPaksAndDirectories)
{
    Test_InstallPak("basic.pk3", base + "/basej3/pak0.pk3");
    Test_InstallPak("search_pak0.pk3", base + "/basej3/pak1.pk3");
    Test_WriteFile(base + "/basej3/maps/loose.bsp", "x");
    Start();
    pakArchive_t *p1 = nullptr;
    for (searchNode_t *n = fs.searchPaths; n; n = n->next)
        if (n->pak && !strcmp(n->pak->baseName, "pak1"))
            p1 = n->pak;
    char list[32];
    Com_sprintf(list, sizeof(list), "%d", p1->checksum);
    FS_ApplyServerPaks(list, "");
    int count;
    EXPECT_EQ(Names(FS_FindFiles("maps", ".bsp", &count)), std::vector<std::string>{"m0.bsp"});
    FS_ApplyServerPaks("", "");
}

TEST_F(FsLists, BufferOfNamesIsCutToItsSize)
{
    Test_InstallPak("five.pk3", base + "/basej3/pak0.pk3");
    Start();
    char buf[64];
    memset(buf, '#', sizeof(buf));
    EXPECT_EQ(FS_FileListToBuffer("", ".txt", buf, sizeof(buf)), 5);
    std::string first(buf);
    EXPECT_EQ(first, "f0.txt");
    // Each name needs its length plus the written bytes plus 2 below the size.
    memset(buf, '#', sizeof(buf));
    EXPECT_EQ(FS_FileListToBuffer("", ".txt", buf, 16), 2);
    EXPECT_EQ(buf[16], '#');
    memset(buf, '#', sizeof(buf));
    EXPECT_EQ(FS_FileListToBuffer("", ".txt", buf, 8), 0);
    EXPECT_EQ(buf[8], '#');
}

TEST_F(FsLists, ModList)
{
    Test_InstallPak("five.pk3", base + "/alpha/pak0.pk3");
    Test_WriteFile(base + "/alpha/description.txt", std::string(60, 'D'));
    Test_InstallPak("five.pk3", home + "/beta/pak0.pk3");
    Test_MakeDirs(base + "/nopaks");
    Test_InstallPak("five.pk3", base + "/.hidden/pak0.pk3");
    Test_InstallPak("five.pk3", base + "/basej3/pak0.pk3");
    Test_InstallPak("five.pk3", base + "/Alpha2/pak0.pk3");
    Test_WriteFile(base + "/Alpha2/description.txt", "");
    Start();
    char buf[1024];
    int mods = FS_FileListToBuffer("$MODLIST", "", buf, sizeof(buf));
    std::vector<std::pair<std::string, std::string>> got;
    const char *p = buf;
    for (int i = 0; i < mods; i++) {
        std::string name = p;
        p += name.size() + 1;
        std::string desc = p;
        p += desc.size() + 1;
        got.push_back({name, desc});
    }
    std::set<std::pair<std::string, std::string>> expect = {
        {"alpha", std::string(48, 'D')}, {"beta", "beta"}, {"Alpha2", "Alpha2"}};
    std::set<std::pair<std::string, std::string>> gotSet(got.begin(), got.end());
    EXPECT_EQ(gotSet, expect);
    // Stops whole when the buffer is full.
    EXPECT_LT(FS_BuildModList(buf, 60), 3);
}

TEST_F(FsLists, ListHelpers)
{
    char *a[] = {Z_StrDup("a1"), nullptr};
    char **la = (char **)Z_Malloc(2 * sizeof(char *));
    la[0] = a[0];
    la[1] = nullptr;
    char **lb = (char **)Z_Malloc(3 * sizeof(char *));
    lb[0] = Z_StrDup("b1");
    lb[1] = Z_StrDup("b2");
    lb[2] = nullptr;
    char **lc = (char **)Z_Malloc(2 * sizeof(char *));
    lc[0] = Z_StrDup("c1");
    lc[1] = nullptr;
    char **joined = FS_JoinFileLists(la, lb, lc);
    EXPECT_EQ(FS_FileListLength(joined), 4);
    EXPECT_EQ(Names(joined), (std::vector<std::string>{"b1", "b2", "c1", "a1"}));

    const char *items[] = {"b", "A", "a/x", "a\\w", "B", "c"};
    char *order[6];
    for (int i = 0; i < 6; i++)
        order[i] = (char *)items[i];
    FS_OrderFileList(order, 6);
    // Case and separators ignored, equal names keep their order.
    std::vector<std::string> sorted(order, order + 6);
    EXPECT_EQ(sorted, (std::vector<std::string>{"A", "a\\w", "a/x", "b", "B", "c"}));

    char dir[64];
    EXPECT_EQ(FS_SplitDirectory("maps/sub\\y.bsp", dir, sizeof(dir)), 2);
    EXPECT_STREQ(dir, "maps/sub");
    EXPECT_EQ(FS_SplitDirectory("plain", dir, sizeof(dir)), 0);
    EXPECT_STREQ(dir, "");

    char **list = (char **)Z_Malloc(FS_MAX_FOUND * sizeof(char *));
    int n = 0;
    n = FS_ListAddUnique(list, n, "One");
    n = FS_ListAddUnique(list, n, "one");
    EXPECT_EQ(n, 1);
    char name[16];
    for (int i = 0; i < 5000; i++) {
        Com_sprintf(name, sizeof(name), "n%d", i);
        n = FS_ListAddUnique(list, n, name);
    }
    EXPECT_EQ(n, 4095);
    list[n] = nullptr;
    FS_ReleaseFileList(list);
}

static std::vector<std::string> seen;
static void Collect(const char *name)
{
    seen.push_back(name);
}

TEST_F(FsLists, ForEachFileNameSortsAndStrips)
{
    Test_InstallPak("basic.pk3", base + "/basej3/pak0.pk3");
    Test_WriteFile(base + "/basej3/maps/a.bsp", "x");
    Start();
    seen.clear();
    FS_ForEachFileName("maps", "bsp", 1, Collect);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "sub/y", "x"}));
    seen.clear();
    FS_ForEachFileName("maps", "bsp", 0, Collect);
    EXPECT_EQ(seen, (std::vector<std::string>{"a.bsp", "sub/y.bsp", "x.bsp"}));
}

TEST_F(FsLists, DirAndFdirCommands)
{
    Test_InstallPak("basic.pk3", base + "/basej3/pak0.pk3");
    Start();
    Test_StartPrintCapture();
    Cmd_RunCommandLine("dir");
    Cmd_RunCommandLine("dir a b c");
    EXPECT_EQ(Test_StopPrintCapture(),
              "usage: dir <directory> [extension]\nusage: dir <directory> [extension]\n");
    Test_StartPrintCapture();
    Cmd_RunCommandLine("dir models");
    EXPECT_EQ(Test_StopPrintCapture(), "Directory of models \n---------------\nthing.md3\nthing.skin\n");
    Test_StartPrintCapture();
    Cmd_RunCommandLine("dir models .skin");
    EXPECT_EQ(Test_StopPrintCapture(), "Directory of models .skin\n---------------\nthing.skin\n");
    Test_StartPrintCapture();
    Cmd_RunCommandLine("fdir");
    EXPECT_EQ(Test_StopPrintCapture(), "usage: fdir <filter>\nexample: fdir *j3dm*.bsp\n");
    Test_StartPrintCapture();
    Cmd_RunCommandLine("fdir *thing*");
    EXPECT_EQ(Test_StopPrintCapture(), "---------------\nmodels/thing.md3\nmodels/thing.skin\n2 files listed\n");
    // A long filter from outside cannot overrun anything.
    std::string longFilter = "fdir " + std::string(5000, '*') + std::string(3000, 'a');
    Test_StartPrintCapture();
    Cmd_RunCommandLine(longFilter.c_str());
    EXPECT_NE(Test_StopPrintCapture().find("files listed"), std::string::npos);
}
