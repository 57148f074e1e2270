// The sound tests' rig: a data tree holding the generated test sounds, and
// the stand-in DirectSound object of snd_fake_dsound.h behind the mixer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/snd_local.h"
#include "tests/client/snd_fake_dsound.h"
#include "support/pk3_fixtures.h"
#include "support/test_support.h"
#include "win32/win_local.h"

// ---------------------------------------------------------------------------
// The rig

class SoundTest : public ::testing::Test {
protected:
    std::string root;
    FakeDirectSound device;

    void SetUp() override
    {
        TestEngine_InitHunk();
        root = Test_ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::string base = root + "/base/basej3";
        Test_WriteFile(base + "/default.cfg", "// sound test\n");
        CopyTestSounds(base + "/sound/test");
        Test_MakeDirs(base + "/sound/feedback");
        CopyFileA((std::string(JEXAL_BINARY_DIR) + "/testsounds/hit.wav").c_str(),
                  (base + "/sound/feedback/hit.wav").c_str(), FALSE);
        Cvar_SetForced("fs_basepath", (root + "/base").c_str());
        Cvar_SetForced("fs_homepath", (root + "/base").c_str());
        Cvar_SetForced("fs_cdpath", "");
        Cvar_SetForced("fs_game", "");
        FS_Startup("basej3");
        dsState.standIn = &device;
        Cvar_SetForced("developer", "1");
    }

    void TearDown() override
    {
        S_StopSoundSystem();
        dsState.standIn = nullptr;
        if (FS_IsStarted())
            FS_Teardown();
    }

    static void CopyTestSounds(const std::string &to)
    {
        Test_MakeDirs(to);
        std::string from = std::string(JEXAL_BINARY_DIR) + "/testsounds/";
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((from + "*").c_str(), &found);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << "no generated test sounds in " << from;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                CopyFileA((from + found.cFileName).c_str(), (to + "/" + found.cFileName).c_str(), FALSE);
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }

    // The mixer as the back end, registration open, no sound playing yet.
    void StartMixer()
    {
        Cvar_SetForced("s_useOpenAL", "0");
        Cvar_SetForced("s_initsound", "1");
        S_StartSoundSystem();
        ASSERT_STREQ(Cvar_StringValue("s_backend"), "base");
        S_StartRegistration();
    }

    // Puts the listener at the origin looking along +x (left +y, up +z).
    static void ListenAtOrigin(int entity = 0)
    {
        const float origin[3] = {0, 0, 0};
        const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        S_SetListener(entity, origin, axis, 0);
    }

    // Paints frames [from, to) of sample time straight into the ring.
    static void PaintSpan(int from, int to)
    {
        mix.paintedTime = from;
        S_ScanChannelsForEnd();
        SNDDMA_BeginPainting();
        S_PaintChannelsUntil(to);
        SNDDMA_EndPainting();
    }
};
