// A data tree in a scratch directory for the file-system tests: CD, base
// and home paths, each able to hold game directories with loose files and
// paks, and the calls that start the file system over it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/common.h"
#include "support/pk3_fixtures.h"
#include "support/test_support.h"

class FsTreeTest : public ::testing::Test {
protected:
    std::string root, base, home, cd;

    void SetUp() override
    {
        TestEngine_InitHunk();
        root = Test_ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        base = root + "/base";
        home = root + "/home";
        cd = root + "/cd";
        Test_MakeDirs(base + "/basej3");
        Test_MakeDirs(home + "/basej3");
        Test_MakeDirs(cd + "/basej3");
        Test_WriteFile(base + "/basej3/default.cfg", "// base defaults\n");
    }

    void TearDown() override
    {
        if (FS_IsStarted())
            FS_Teardown();
    }

    // Points the path cvars at the tree (before the first start-up they
    // are created here and keep these values when the file system
    // registers them).
    void SetPaths(const std::string &game = "", bool useCd = false, bool homeIsBase = false)
    {
        Cvar_SetForced("fs_basepath", base.c_str());
        Cvar_SetForced("fs_homepath", homeIsBase ? base.c_str() : home.c_str());
        Cvar_SetForced("fs_cdpath", useCd ? cd.c_str() : "");
        Cvar_SetForced("fs_game", game.c_str());
    }

    void Start(const std::string &game = "", bool useCd = false, bool homeIsBase = false)
    {
        SetPaths(game, useCd, homeIsBase);
        FS_Startup("basej3");
    }

    // A whole file through FS_ReadFile, or "<missing>".
    static std::string ReadWhole(const char *path)
    {
        void *buf = nullptr;
        int len = FS_ReadFile(path, &buf);
        if (len < 0 || !buf)
            return "<missing>";
        std::string out((const char *)buf, len);
        FS_FreeFile(buf);
        return out;
    }
};
