// The sound tests' rig: a data tree holding the generated test sounds, and a
// stand-in DirectSound object whose looping buffer is plain memory with a
// play cursor the test moves, so that the mixer's output can be read back
// sample by sample.
#pragma once

#include <gtest/gtest.h>

#include <dsound.h>

#include <string>
#include <vector>

#include "client/snd_local.h"
#include "support/pk3_fixtures.h"
#include "support/test_support.h"
#include "win32/win_local.h"

// ---------------------------------------------------------------------------
// Stand-in DirectSound

struct FakeSoundBuffer : public IDirectSoundBuffer {
    std::vector<byte> memory = std::vector<byte>(65536);
    DWORD playCursor = 0;
    DWORD status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
    int refs = 1;
    int locks = 0, unlocks = 0, restores = 0, plays = 0;
    HRESULT lockResult = DS_OK;     // what Lock answers
    int lockFailures = 0;           // how many Lock calls give lockResult first
    HRESULT statusResult = DS_OK;

    STDMETHOD_(HRESULT, QueryInterface)(REFIID, void **out) override { *out = nullptr; return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetCaps)(LPDSBCAPS caps) override
    {
        caps->dwBufferBytes = (DWORD)memory.size();
        return DS_OK;
    }
    STDMETHOD(GetCurrentPosition)(LPDWORD play, LPDWORD write) override
    {
        *play = playCursor;
        if (write)
            *write = (playCursor + 880) % memory.size();
        return DS_OK;
    }
    STDMETHOD(GetFormat)(LPWAVEFORMATEX, DWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetVolume)(LPLONG) override { return E_NOTIMPL; }
    STDMETHOD(GetPan)(LPLONG) override { return E_NOTIMPL; }
    STDMETHOD(GetFrequency)(LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetStatus)(LPDWORD out) override
    {
        *out = status;
        return statusResult;
    }
    STDMETHOD(Initialize)(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return DS_OK; }
    STDMETHOD(Lock)(DWORD offset, DWORD bytes, LPVOID *first, LPDWORD firstBytes, LPVOID *second,
                    LPDWORD secondBytes, DWORD) override
    {
        locks++;
        if (lockFailures > 0) {
            lockFailures--;
            return lockResult;
        }
        *first = memory.data() + offset;
        *firstBytes = bytes;
        if (second)
            *second = nullptr;
        if (secondBytes)
            *secondBytes = 0;
        return DS_OK;
    }
    STDMETHOD(Play)(DWORD, DWORD, DWORD) override
    {
        plays++;
        status |= DSBSTATUS_PLAYING;
        return DS_OK;
    }
    STDMETHOD(SetCurrentPosition)(DWORD) override { return DS_OK; }
    STDMETHOD(SetFormat)(LPCWAVEFORMATEX) override { return DS_OK; }
    STDMETHOD(SetVolume)(LONG) override { return DS_OK; }
    STDMETHOD(SetPan)(LONG) override { return DS_OK; }
    STDMETHOD(SetFrequency)(DWORD) override { return DS_OK; }
    STDMETHOD(Stop)() override
    {
        status &= ~DSBSTATUS_PLAYING;
        return DS_OK;
    }
    STDMETHOD(Unlock)(LPVOID, DWORD, LPVOID, DWORD) override
    {
        unlocks++;
        return DS_OK;
    }
    STDMETHOD(Restore)() override
    {
        restores++;
        status &= ~DSBSTATUS_BUFFERLOST;
        return DS_OK;
    }

    // The stereo frame at `frame` of the ring.
    short Left(int frame) const { return ((const short *)memory.data())[(frame % 16384) * 2]; }
    short Right(int frame) const { return ((const short *)memory.data())[(frame % 16384) * 2 + 1]; }
};

struct FakeDirectSound : public IDirectSound {
    FakeSoundBuffer buffer;
    int refs = 1;
    HRESULT coopResult = DS_OK;
    int failHardware = 1;           // hardware buffers are refused, as under Wine
    int failSoftware = 0;
    std::vector<DWORD> createdFlags;
    std::vector<DWORD> coopLevels;

    STDMETHOD_(HRESULT, QueryInterface)(REFIID, void **out) override { *out = nullptr; return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(CreateSoundBuffer)(LPCDSBUFFERDESC desc, LPLPDIRECTSOUNDBUFFER out, IUnknown *) override
    {
        createdFlags.push_back(desc->dwFlags);
        if ((desc->dwFlags & DSBCAPS_LOCHARDWARE) ? failHardware : failSoftware)
            return E_NOTIMPL;
        buffer.memory.assign(desc->dwBufferBytes, 0x55);    // not silence: start-up must clear it
        *out = &buffer;
        buffer.AddRef();
        return DS_OK;
    }
    STDMETHOD(GetCaps)(LPDSCAPS) override { return DS_OK; }
    STDMETHOD(DuplicateSoundBuffer)(LPDIRECTSOUNDBUFFER, LPLPDIRECTSOUNDBUFFER) override { return E_NOTIMPL; }
    STDMETHOD(SetCooperativeLevel)(HWND, DWORD level) override
    {
        coopLevels.push_back(level);
        return coopResult;
    }
    STDMETHOD(Compact)() override { return DS_OK; }
    STDMETHOD(GetSpeakerConfig)(LPDWORD) override { return DS_OK; }
    STDMETHOD(SetSpeakerConfig)(DWORD) override { return DS_OK; }
    STDMETHOD(Initialize)(LPCGUID) override { return DS_OK; }
};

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
