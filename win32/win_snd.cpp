// DirectSound output for the software mixer: one looping buffer of 16-bit
// stereo samples at 22050 Hz that the mixer fills ahead of the play cursor.
// The whole buffer is locked for each paint; dmaState_t describes it.
#include "win32/win_local.h"
#include "client/sound.h"

#include <dsound.h>

dmaState_t dma;
directSoundState_t dsState;

enum { DS_BUFFER_BYTES = 0x10000, DS_LOCK_ATTEMPTS = 3 };

const char *SNDDMA_DSErrorName(HRESULT error)
{
    switch (error) {
    case DSERR_INVALIDPARAM: return "DSERR_INVALIDPARAM";
    case DSERR_INVALIDCALL: return "DSERR_INVALIDCALLS";
    case DSERR_PRIOLEVELNEEDED: return "DSERR_PRIOLEVELNEEDED";
    case DSERR_BUFFERLOST: return "DSERR_BUFFERLOST";
    default: return "unknown";
    }
}

static int SNDDMA_CreateDirectSound(void)
{
    Com_PrintToConsole("Initializing DirectSound\n");

    IDirectSound8 *ds8 = nullptr;
    IDirectSound *ds = nullptr;
    if (dsState.standIn) {
        ds = dsState.standIn;
        ds->AddRef();
        dsState.isDirectSound8 = 1;
    } else if (SUCCEEDED(CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IDirectSound8, (void **)&ds8)) && ds8) {
        // The DirectSound 8 interface begins with the older one's methods,
        // which are all this file calls.
        ds = reinterpret_cast<IDirectSound *>(ds8);
        dsState.isDirectSound8 = 1;
    } else if (SUCCEEDED(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IDirectSound, (void **)&ds)) && ds) {
        dsState.isDirectSound8 = 0;
    } else {
        Com_PrintToConsole("failed\n");
        SNDDMA_Stop();
        return 0;
    }
    dsState.ds = ds;

    // No audio server gives a failing Initialize here; the cooperative level
    // that follows then fails on the uninitialised object and reports it.
    ds->Initialize(nullptr);
    Com_DevPrint("ok\n");

    Com_DevPrint("...setting DSSCL_PRIORITY coop level: ");
    if (FAILED(ds->SetCooperativeLevel(winState.window, DSSCL_PRIORITY))) {
        Com_PrintToConsole("failed\n");
        SNDDMA_Stop();
        return 0;
    }
    Com_DevPrint("ok\n");

    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.wBitsPerSample = 16;
    format.nSamplesPerSec = 22050;
    format.nBlockAlign = format.nChannels * format.wBitsPerSample / 8;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 0;

    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwBufferBytes = DS_BUFFER_BYTES;
    desc.lpwfxFormat = &format;
    DWORD extra = dsState.isDirectSound8 ? DSBCAPS_GETCURRENTPOSITION2 : 0;

    Com_DevPrint("...creating secondary buffer: ");
    IDirectSoundBuffer *buffer = nullptr;
    desc.dwFlags = DSBCAPS_LOCHARDWARE | extra;
    if (SUCCEEDED(ds->CreateSoundBuffer(&desc, &buffer, nullptr)) && buffer) {
        Com_PrintToConsole("locked hardware.  ok\n");
    } else {
        buffer = nullptr;
        desc.dwFlags = DSBCAPS_LOCSOFTWARE | extra;
        if (SUCCEEDED(ds->CreateSoundBuffer(&desc, &buffer, nullptr)) && buffer) {
            Com_DevPrint("forced to software.  ok\n");
        } else {
            Com_PrintToConsole("failed\n");
            SNDDMA_Stop();
            return 0;
        }
    }
    dsState.buffer = buffer;

    if (FAILED(buffer->Play(0, 0, DSBPLAY_LOOPING))) {
        Com_PrintToConsole("*** Looped sound play failed ***\n");
        SNDDMA_Stop();
        return 0;
    }

    DSBCAPS caps = {};
    caps.dwSize = sizeof(caps);
    if (FAILED(buffer->GetCaps(&caps))) {
        Com_PrintToConsole("*** GetCaps failed ***\n");
        SNDDMA_Stop();
        return 0;
    }

    dma.channels = format.nChannels;
    dma.sampleBits = format.wBitsPerSample;
    dma.speed = (int)format.nSamplesPerSec;
    dma.submissionChunk = 1;
    dma.buffer = nullptr;
    dsState.bufferBytes = (int)caps.dwBufferBytes;
    dsState.sampleShift = dma.sampleBits / 8 - 1;
    dma.samples = dsState.bufferBytes / (dma.sampleBits / 8);

    SNDDMA_BeginPainting();
    if (dma.buffer)
        memset(dma.buffer, 0, dma.samples * dma.sampleBits / 8);
    SNDDMA_EndPainting();
    return 1;
}

int SNDDMA_Start(void)
{
    memset(&dma, 0, sizeof(dma));
    dsState.running = 0;
    if (SUCCEEDED(CoInitialize(nullptr)))
        dsState.comInitialised = 1;
    if (!SNDDMA_CreateDirectSound())
        return 0;
    dsState.running = 1;
    Com_DevPrint("Completed successfully\n");
    return 1;
}

void SNDDMA_Stop(void)
{
    Com_DevPrint("Shutting down sound system\n");
    if (dsState.ds) {
        Com_DevPrint("Destroying DS buffers\n");
        Com_DevPrint("...setting NORMAL coop level\n");
        dsState.ds->SetCooperativeLevel(winState.window, DSSCL_NORMAL);
        if (dsState.buffer) {
            Com_DevPrint("...stopping and releasing sound buffer\n");
            dsState.buffer->Stop();
            dsState.buffer->Release();
        }
        dma.buffer = nullptr;
        Com_DevPrint("...releasing DS object\n");
        dsState.ds->Release();
    }
    dsState.ds = nullptr;
    dsState.buffer = nullptr;
    dsState.running = 0;
    dsState.lockedBytes = 0;
    memset(&dma, 0, sizeof(dma));
    if (dsState.comInitialised) {
        CoUninitialize();
        dsState.comInitialised = 0;
    }
}

int SNDDMA_PlayPosition(void)
{
    if (!dsState.running || !dsState.buffer || dma.samples <= 0)
        return 0;
    DWORD play = 0, write = 0;
    dsState.buffer->GetCurrentPosition(&play, &write);
    return (int)(play >> dsState.sampleShift) & (dma.samples - 1);
}

void SNDDMA_BeginPainting(void)
{
    IDirectSoundBuffer *buffer = dsState.buffer;
    if (!buffer)
        return;

    DWORD status = 0;
    if (FAILED(buffer->GetStatus(&status))) {
        // Nothing is known of the buffer: the lock below finds out.
        Com_PrintToConsole("Couldn't get sound buffer status\n");
    } else {
        if (status & DSBSTATUS_BUFFERLOST)
            buffer->Restore();
        if (!(status & DSBSTATUS_PLAYING))
            buffer->Play(0, 0, DSBPLAY_LOOPING);
    }

    dma.buffer = nullptr;
    for (int attempt = 1;; attempt++) {
        void *first = nullptr, *second = nullptr;
        DWORD firstBytes = 0, secondBytes = 0;
        HRESULT hr = buffer->Lock(0, (DWORD)dsState.bufferBytes, &first, &firstBytes, &second,
                                  &secondBytes, 0);
        if (SUCCEEDED(hr)) {
            dma.buffer = (byte *)first;
            dsState.lockedBytes = (int)firstBytes;
            return;
        }
        if (hr != DSERR_BUFFERLOST) {
            Com_PrintToConsole("SNDDMA_BeginPainting: Lock failed with error '%s'\n",
                               SNDDMA_DSErrorName(hr));
            S_StopSoundSystem();
            return;
        }
        if (attempt == DS_LOCK_ATTEMPTS)
            return;
        buffer->Restore();
    }
}

void SNDDMA_EndPainting(void)
{
    if (!dsState.buffer || !dma.buffer)
        return;
    dsState.buffer->Unlock(dma.buffer, (DWORD)dsState.lockedBytes, nullptr, 0);
    dma.buffer = nullptr;
}

void SNDDMA_SetFocusWindow(void)
{
    if (!dsState.ds)
        return;
    if (FAILED(dsState.ds->SetCooperativeLevel(winState.window, DSSCL_PRIORITY))) {
        Com_PrintToConsole("sound SetCooperativeLevel failed\n");
        SNDDMA_Stop();
    }
}
