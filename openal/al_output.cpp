// Output of a device: a mixer thread per device that mixes blocks of
// `period` frames (16-bit stereo at the device rate) and hands them to the
// platform's wave output, or writes them to the configured wave file.
//
// The wave file is paced by the wall clock: after t seconds it holds t
// seconds of sound, whatever the thread's scheduling, because a late thread
// mixes the blocks it owes at once.  Its header is brought up to date after
// every block, so the file is complete even when the process is killed.
//
// The thread holds a reference on this DLL, dropped as it exits
// (FreeLibraryAndExitThread): a host that unloads the library with a device
// still open does not pull the code from under the thread.
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <mmsystem.h>

#include "openal/al_local.h"

// Blocks in flight to the wave output: about 140 ms at 44100 Hz, enough to
// ride out a busy moment of the machine.
enum { JAL_WAVEOUT_BLOCKS = 6 };
// A RIFF size field is 32 bits: the file stops growing before it overflows.
static const uint32_t jal_maxDataBytes = 0xFFFFFFFFu - 64u * 1024u * 1024u;

struct JalOutput {
    JalDevice *device = nullptr;
    HANDLE thread = nullptr;
    volatile LONG quit = 0;
    std::vector<int16_t> block;

    // Wave file
    FILE *file = nullptr;
    uint32_t dataBytes = 0;

    // Platform wave output
    HWAVEOUT waveOut = nullptr;
    HANDLE event = nullptr;
    WAVEHDR headers[JAL_WAVEOUT_BLOCKS];
    std::vector<int16_t> memory[JAL_WAVEOUT_BLOCKS];
    bool inFlight[JAL_WAVEOUT_BLOCKS] = {};
};

// Mixes one block of every context of the device into `out`.
static void Jal_MixBlock(JalDevice *dev, int16_t *out)
{
    JalLock lock;
    float *acc = dev->mixScratch.data();
    int samples = dev->period * 2;
    memset(acc, 0, sizeof(float) * samples);
    for (JalContext *ctx : dev->contexts)
        Jal_MixContext(ctx, acc, dev->period, dev->rate);
    for (int i = 0; i < samples; i++) {
        float v = acc[i] * 32767.0f;
        v = v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
        out[i] = (int16_t)(v < 0 ? v - 0.5f : v + 0.5f);
    }
}

// ---------------------------------------------------------------------------
// Wave file

static void Jal_Put32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

static bool Jal_WriteWaveHeader(JalOutput *o)
{
    unsigned char h[44];
    memcpy(h, "RIFF", 4);
    Jal_Put32(h + 4, 36 + o->dataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    Jal_Put32(h + 16, 16);
    h[20] = 1;  // PCM
    h[21] = 0;
    h[22] = 2;  // channels
    h[23] = 0;
    Jal_Put32(h + 24, (uint32_t)o->device->rate);
    Jal_Put32(h + 28, (uint32_t)o->device->rate * 4);
    h[32] = 4;  // bytes per frame
    h[33] = 0;
    h[34] = 16;  // bits
    h[35] = 0;
    memcpy(h + 36, "data", 4);
    Jal_Put32(h + 40, o->dataBytes);
    if (fseek(o->file, 0, SEEK_SET) != 0 || fwrite(h, 1, sizeof(h), o->file) != sizeof(h))
        return false;
    return fseek(o->file, 0, SEEK_END) == 0;
}

static void Jal_RunFileOutput(JalOutput *o)
{
    JalDevice *dev = o->device;
    LARGE_INTEGER freq, start, now;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&start);
    uint64_t written = 0;
    const size_t blockBytes = (size_t)dev->period * 4;
    while (!o->quit) {
        QueryPerformanceCounter(&now);
        uint64_t due = (uint64_t)((double)(now.QuadPart - start.QuadPart) / (double)freq.QuadPart * dev->rate);
        while (written + (uint64_t)dev->period <= due && !o->quit) {
            Jal_MixBlock(dev, o->block.data());
            written += (uint64_t)dev->period;
            // A full file, or one that can't be written, keeps the mixing
            // (sources advance in time) without writing further.
            if (o->file && o->dataBytes + blockBytes <= jal_maxDataBytes) {
                if (fwrite(o->block.data(), 1, blockBytes, o->file) == blockBytes) {
                    o->dataBytes += (uint32_t)blockBytes;
                    Jal_WriteWaveHeader(o);
                    fflush(o->file);
                }
            }
        }
        Sleep(2);
    }
}

static bool Jal_OpenFileOutput(JalOutput *o)
{
    o->file = fopen(o->device->config.waveFile.c_str(), "wb");
    if (!o->file)
        return false;
    if (!Jal_WriteWaveHeader(o) || fflush(o->file) != 0) {
        fclose(o->file);
        o->file = nullptr;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Platform wave output

static void Jal_RunWaveOut(JalOutput *o)
{
    // Late blocks are heard as dropouts: the mixer comes before the game.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    while (!o->quit) {
        for (int i = 0; i < JAL_WAVEOUT_BLOCKS && !o->quit; i++) {
            WAVEHDR *h = &o->headers[i];
            if (o->inFlight[i] && !(h->dwFlags & WHDR_DONE))
                continue;
            Jal_MixBlock(o->device, o->memory[i].data());
            h->dwFlags &= ~WHDR_DONE;
            o->inFlight[i] = waveOutWrite(o->waveOut, h, sizeof(*h)) == MMSYSERR_NOERROR;
        }
        WaitForSingleObject(o->event, 100);
    }
}

static bool Jal_OpenWaveOut(JalOutput *o)
{
    JalDevice *dev = o->device;
    WAVEFORMATEX wf;
    memset(&wf, 0, sizeof(wf));
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = 2;
    wf.nSamplesPerSec = (DWORD)dev->rate;
    wf.wBitsPerSample = 16;
    wf.nBlockAlign = 4;
    wf.nAvgBytesPerSec = (DWORD)dev->rate * 4;
    o->event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!o->event)
        return false;
    if (waveOutOpen(&o->waveOut, WAVE_MAPPER, &wf, (DWORD_PTR)o->event, 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        o->waveOut = nullptr;
        CloseHandle(o->event);
        o->event = nullptr;
        return false;
    }
    for (int i = 0; i < JAL_WAVEOUT_BLOCKS; i++) {
        o->memory[i].assign((size_t)dev->period * 2, 0);
        WAVEHDR *h = &o->headers[i];
        memset(h, 0, sizeof(*h));
        h->lpData = (LPSTR)o->memory[i].data();
        h->dwBufferLength = (DWORD)dev->period * 4;
        waveOutPrepareHeader(o->waveOut, h, sizeof(*h));
    }
    return true;
}

static void Jal_CloseWaveOut(JalOutput *o)
{
    if (!o->waveOut)
        return;
    waveOutReset(o->waveOut);
    for (int i = 0; i < JAL_WAVEOUT_BLOCKS; i++)
        waveOutUnprepareHeader(o->waveOut, &o->headers[i], sizeof(o->headers[i]));
    waveOutClose(o->waveOut);
    o->waveOut = nullptr;
    CloseHandle(o->event);
    o->event = nullptr;
}

// ---------------------------------------------------------------------------
// Thread and device hooks

static DWORD WINAPI Jal_MixThread(LPVOID arg)
{
    JalOutput *o = (JalOutput *)arg;
    if (o->waveOut)
        Jal_RunWaveOut(o);
    else
        Jal_RunFileOutput(o);
    FreeLibraryAndExitThread((HMODULE)Jal_Module(), 0);
    return 0;
}

static void Jal_FreeOutput(JalOutput *o)
{
    Jal_CloseWaveOut(o);
    if (o->file)
        fclose(o->file);
    delete o;
}

bool Jal_OutputOpen(JalDevice *dev)
{
    JalOutput *o = new (std::nothrow) JalOutput;
    if (!o)
        return false;
    o->device = dev;
    o->block.assign((size_t)dev->period * 2, 0);
    bool opened = dev->name == JAL_DEVICE_WAVEFILE ? Jal_OpenFileOutput(o) : Jal_OpenWaveOut(o);
    if (!opened) {
        Jal_FreeOutput(o);
        return false;
    }
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, (LPCSTR)&Jal_MixThread, &self)) {
        Jal_FreeOutput(o);
        return false;
    }
    o->thread = CreateThread(nullptr, 0, Jal_MixThread, o, 0, nullptr);
    if (!o->thread) {
        FreeLibrary(self);
        Jal_FreeOutput(o);
        return false;
    }
    dev->output = o;
    return true;
}

void Jal_OutputClose(JalDevice *dev)
{
    JalOutput *o = dev->output;
    if (!o)
        return;
    InterlockedExchange(&o->quit, 1);
    if (o->event)
        SetEvent(o->event);
    WaitForSingleObject(o->thread, INFINITE);
    CloseHandle(o->thread);
    Jal_FreeOutput(o);
    dev->output = nullptr;
}
