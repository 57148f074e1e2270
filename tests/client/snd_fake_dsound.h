// A stand-in DirectSound object whose looping buffer is plain memory with a
// play cursor the caller moves, so that the mixer's output can be read back
// sample by sample (the sound tests and the sound benchmark).  Put it behind
// the mixer through dsState.standIn before the sound system starts.
#pragma once

#include <dsound.h>

#include <vector>

#include "common/common.h"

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

