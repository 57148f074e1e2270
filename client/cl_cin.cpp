// Cinematic playback: 16 slots that play RoQ movies full screen (the system
// cinematic of the `cinematic` command and the start-up intro), in a
// rectangle the client game or user-interface module draws, or on shader
// stages that the renderer steps and uploads.  The handle is the slot's
// index.
//
// The cinematic clock counts 30 frames a second whatever the file's header
// says: the frame due is (clock - clockStart) x 3 / 100 in floating point.
// The clock is the real clock scaled once by timescale.
//
// Each slot decodes with its own decoder state (client/cl_cin.h), so movies
// stepped in turn all advance.  Slots are used by the main thread and, for
// shader movies, by the render thread (step and upload); a slot is only
// taken or released on the main thread.
#include "client/cl_cin.h"
#include "client/snd_local.h"
#include "client/ui_api.h"
#include "common/sys.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

cinematic_t cinematics[CIN_MAX_SLOTS];
int cinCurrentHandle = -1;
int cinSystemHandle = -1;

static cvarEntry_t *cin_inGameVideo;

static cinematic_t *CIN_Slot(int handle);
static void CIN_ResampleToWeakSize(const cinematic_t *cin, byte *out);
static int CIN_OpenAndReadHeader(cinematic_t *cin);

static cinematic_t *CIN_Slot(int handle)
{
    if (handle < 0 || handle >= CIN_MAX_SLOTS)
        return nullptr;
    return &cinematics[handle];
}

double CIN_ClockProduct(void)
{
    const double timescale = com_timescale ? com_timescale->floatValue : 1.0;
    return (double)Sys_ClockMsec() * timescale;
}

void CIN_SyncRawSamples(void)
{
    // Only the mixer keeps a raw-sample clock; OpenAL queues as it is fed.
    if (mix.started)
        mix.rawEnd = mix.soundTime;
}

int CIN_HandleForVideo(void)
{
    for (int i = 0; i < CIN_MAX_SLOTS; i++)
        if (!cinematics[i].fileName[0])
            return i;
    Com_RaiseError(ERRLVL_DROP, "CIN_HandleForVideo: none free");
    return -1;
}

void CIN_ReleaseSlot(cinematic_t *cin)
{
    if (cin->file) {
        Sys_StreamEnd(cin->file);
        FS_CloseHandle(cin->file);
    }
    cinDecoder_t *dec = &cin->dec;
    free(dec->frameBuffers);
    free(dec->blockLists[0]);
    free(dec->blockLists[1]);
    free(dec->resampleBuffer);
    // Everything but the large buffers, which the next movie overwrites.
    memset(cin, 0, offsetof(cinematic_t, dec));
    dec->frameBuffers = nullptr;
    dec->resampleBuffer = nullptr;
    dec->blockLists[0] = dec->blockLists[1] = nullptr;
    dec->frameBufferBytes = dec->blockListCapacity = dec->chunkBytes = 0;
    memset(dec->quadSetup, -1, sizeof(dec->quadSetup));
}

// Opens fileName and reads the 16 header bytes; false (file closed) when
// the file is missing, empty or no RoQ file.
static int CIN_OpenAndReadHeader(cinematic_t *cin)
{
    cin->fileSize = FS_FOpenFileRead(cin->fileName, &cin->file, 1);
    if (cin->fileSize <= 0) {
        Com_DevPrint("play(%s), ROQSize<=0\n", cin->fileName);
        if (cin->file)
            FS_CloseHandle(cin->file);
        cin->file = 0;
        return 0;
    }
    CIN_PrepareDecoder(cin);
    byte *h = cin->dec.chunkBuffer;
    if (FS_Read(h, ROQ_FILE_HEADER, cin->file) != ROQ_FILE_HEADER || (h[0] | (h[1] << 8)) != ROQ_SIGNATURE) {
        Com_DevPrint("trFMV::play(), invalid RoQ ID\n");
        FS_CloseHandle(cin->file);
        cin->file = 0;
        return 0;
    }
    CIN_ReadFileHeader(cin);
    if (cin->chunkSize + ROQ_CHUNK_HEADER > ROQ_CHUNK_BUFFER) {
        Com_DevPrint("roq_size>65536||roq_id==0x1084\n");
        FS_CloseHandle(cin->file);
        cin->file = 0;
        return 0;
    }
    Sys_StreamBegin(cin->file, CIN_READ_AHEAD);
    return 1;
}

int trFMV::play(const char *name, int x, int y, int width, int height, int flags)
{
    char path[256];
    if (strchr(name, '/') || strchr(name, '\\'))
        J_strncpyz(path, name, sizeof(path));
    else
        Com_sprintf(path, sizeof(path), "video/%s", name);

    if (!(flags & CINFLAG_SYSTEM)) {
        for (int i = 0; i < CIN_MAX_SLOTS; i++)
            if (cinematics[i].fileName[0] && !strcmp(cinematics[i].fileName, path))
                return i;
    }

    Com_DevPrint("SCR_PlayCinematic( %s )\n", name);
    const int handle = CIN_HandleForVideo();
    cinematic_t *cin = &cinematics[handle];
    // A fresh record: a slot taken again starts from nothing of the last
    // movie (its rectangle, state and flags included).
    CIN_ReleaseSlot(cin);
    cinCurrentHandle = handle;
    J_strncpyz(cin->fileName, path, sizeof(cin->fileName));

    cin->xpos = x;
    cin->ypos = y;
    cin->width = width;
    cin->height = height;
    cin->frameDirty = 1;
    cin->loop = (flags & CINFLAG_LOOP) != 0;
    cin->frameWidth = cin->frameHeight = CIN_DEFAULT_FRAME;
    cin->holdLastFrame = (flags & CINFLAG_HOLD) != 0;
    cin->isSystem = (flags & CINFLAG_SYSTEM) != 0;
    cin->silent = (flags & CINFLAG_SILENT) != 0;
    cin->toShader = (flags & CINFLAG_SHADER) != 0;
    cin->inWorldPlay = 1;
    cin->frameCount = -1;

    cin_inGameVideo = Cvar_Get("r_inGameVideo", "1", CVF_ARCHIVE);
    if (!CIN_OpenAndReadHeader(cin)) {
        CIN_ReleaseSlot(cin);
        cinCurrentHandle = -1;
        return -1;
    }
    if (cin->isSystem) {
        if (uivm)
            VM_Call(uivm, UICALL_SHOW_MENU, UIMENU_NONE);
    } else {
        cin->inWorldPlay = cin_inGameVideo->intValue;
    }

    cin->state = CINSTATE_PLAYING;
    Com_DevPrint("trFMV::play(), playing %s\n", path);
    if (cin->isSystem)
        cls.state = CLS_CINEMATIC;
    Con_Hide();
    CIN_SyncRawSamples();
    return handle;
}

void CIN_Rewind(cinematic_t *cin)
{
    if (cin->file) {
        Sys_StreamEnd(cin->file);
        FS_CloseHandle(cin->file);
        cin->file = 0;
    }
    if (!CIN_OpenAndReadHeader(cin)) {
        // The file went away or changed: the movie ends for good.
        cin->loop = 0;
        cin->state = CINSTATE_ENDED;
        return;
    }
    cin->state = CINSTATE_LOOPED;
}

void CIN_FinishCinematic(cinematic_t *cin)
{
    // A movie that ended before its first frame is released all the same:
    // keeping it would hold its slot and file for good.
    if (!cin->fileName[0] || cin->state == CINSTATE_IDLE)
        return;
    Com_DevPrint("finished cinematic\n");
    cin->state = CINSTATE_IDLE;
    if (cin->isSystem) {
        cls.state = CLS_DISCONNECTED;
        const char *next = Cvar_StringValue("nextmap");
        if (next[0]) {
            Cbuf_AddText(Com_FormatTemp("%s\n", next));
            Cvar_SetForced("nextmap", "");
        }
        cinSystemHandle = -1;
    }
    CIN_ReleaseSlot(cin);
    cinCurrentHandle = -1;
}

int CIN_StepPlayback(int handle)
{
    cinematic_t *cin = CIN_Slot(handle);
    if (!cin || cin->state == CINSTATE_ENDED)
        return CINSTATE_ENDED;
    if (cin->inWorldPlay < -1)
        return cin->state;
    cinCurrentHandle = handle;
    if (cin->isSystem && cls.state != CLS_CINEMATIC)
        return cin->state;
    if (cin->state == CINSTATE_IDLE)
        return CINSTATE_IDLE;

    const double p = CIN_ClockProduct();
    const int t = (int)p;
    // A shader movie that was not drawn for a while picks up where it was.
    if (cin->toShader && abs(t - cin->clockLast) > 100)
        cin->clockStart += t - cin->clockLast;

    cin->dueFrame = (int)floor((p - cin->clockStart) * 3.0 / 100.0);
    // Frames behind the clock are decoded; a clock that went back (a lower
    // timescale) waits for the movie instead of racing to its end.
    while (cin->dueFrame > cin->frameCount && cin->state == CINSTATE_PLAYING) {
        const int start = cin->clockStart;
        CIN_ProcessChunks(cin);
        if (cin->clockStart != start)
            cin->dueFrame = (int)floor((p - cin->clockStart) * 3.0 / 100.0);
    }

    cin->clockLast = t;
    if (cin->state == CINSTATE_LOOPED) {
        cin->state = CINSTATE_PLAYING;
    } else if (cin->state == CINSTATE_ENDED) {
        if (cin->loop) {
            CIN_Rewind(cin);
        } else {
            CIN_FinishCinematic(cin);
            return CINSTATE_ENDED;
        }
    }
    return cin->state;
}

int trFMV::stop(int handle)
{
    cinematic_t *cin = CIN_Slot(handle);
    if (!cin || !cin->fileName[0])
        return CINSTATE_ENDED;
    cinCurrentHandle = handle;
    Com_DevPrint("trFMV::stop(), closing %s\n", cin->fileName);
    if (cin->isSystem && cls.state != CLS_CINEMATIC)
        return cin->state;
    cin->state = CINSTATE_ENDED;
    CIN_FinishCinematic(cin);
    return CINSTATE_ENDED;
}

void CIN_SetLoopFlag(int handle, int flag)
{
    cinematic_t *cin = CIN_Slot(handle);
    if (cin && cin->state != CINSTATE_ENDED)
        cin->loop = flag;
}

void CIN_SetScreenRect(int handle, int x, int y, int width, int height)
{
    cinematic_t *cin = CIN_Slot(handle);
    if (!cin || cin->state == CINSTATE_ENDED)
        return;
    cin->xpos = x;
    cin->ypos = y;
    cin->width = width;
    cin->height = height;
    cin->frameDirty = 1;
}

// The frame at 256 x 256 for hardware that takes nothing larger.
static void CIN_ResampleToWeakSize(const cinematic_t *cin, byte *out)
{
    const int xstep = cin->frameWidth / CIN_WEAK_DRAW, ystep = cin->frameHeight / CIN_WEAK_DRAW;
    // The frame's own row length (a fixed 512 or 256 would misread rows of
    // other widths).
    const int rowPixels = cin->frameWidth;
    const byte *in = cin->frame;
    if (xstep == 2 && ystep == 2) {
        for (int y = 0; y < CIN_WEAK_DRAW; y++)
            for (int x = 0; x < CIN_WEAK_DRAW; x++)
                for (int c = 0; c < 4; c++) {
                    const byte *s = in + ((2 * y) * rowPixels + 2 * x) * 4 + c;
                    out[(y * CIN_WEAK_DRAW + x) * 4 + c] =
                        (byte)((s[0] + s[4] + s[rowPixels * 4] + s[rowPixels * 4 + 4]) >> 2);
                }
    } else if (xstep == 2 && ystep == 1) {
        for (int y = 0; y < CIN_WEAK_DRAW; y++)
            for (int x = 0; x < CIN_WEAK_DRAW; x++)
                for (int c = 0; c < 4; c++) {
                    const byte *s = in + (y * rowPixels + 2 * x) * 4 + c;
                    out[(y * CIN_WEAK_DRAW + x) * 4 + c] = (byte)((s[0] + s[4]) >> 1);
                }
    } else {
        for (int y = 0; y < CIN_WEAK_DRAW; y++)
            for (int x = 0; x < CIN_WEAK_DRAW; x++)
                memcpy(out + (y * CIN_WEAK_DRAW + x) * 4, in + ((y * ystep) * rowPixels + x * xstep) * 4, 4);
    }
}

void CIN_DrawFrame(int handle)
{
    cinematic_t *cin = CIN_Slot(handle);
    if (!cin || cin->state == CINSTATE_ENDED || !cin->frame || !re.DrawStretchRaw)
        return;
    float x = (float)cin->xpos, y = (float)cin->ypos, w = (float)cin->width, h = (float)cin->height;
    SCR_ScaleTo640(&x, &y, &w, &h);
    if (cin->frameDirty && (cin->frameWidth != cin->drawWidth || cin->frameHeight != cin->drawHeight)) {
        CIN_ResampleToWeakSize(cin, cin->dec.resampleBuffer);
        re.DrawStretchRaw((int)x, (int)y, (int)w, (int)h, CIN_WEAK_DRAW, CIN_WEAK_DRAW, cin->dec.resampleBuffer,
                          handle, 1);
    } else {
        re.DrawStretchRaw((int)x, (int)y, (int)w, (int)h, cin->drawWidth, cin->drawHeight, cin->frame, handle,
                          cin->frameDirty);
    }
    cin->frameDirty = 0;
}

void CIN_UploadFrame(int handle)
{
    cinematic_t *cin = CIN_Slot(handle);
    if (!cin || !cin->frame || !re.UploadCinematicFrame)
        return;
    if (cin->inWorldPlay <= 0 && cin->frameDirty) {
        if (cin->inWorldPlay == 0)
            cin->inWorldPlay = -1;
        else if (cin->inWorldPlay == -1)
            cin->inWorldPlay = -2;
        else
            cin->frameDirty = 0;
    }
    // Frames go up at their own size (a fixed 256 x 256 would misread any
    // other movie).
    if (cin->frameWidth != cin->drawWidth || cin->frameHeight != cin->drawHeight) {
        if (cin->frameDirty)
            CIN_ResampleToWeakSize(cin, cin->dec.resampleBuffer);
        re.UploadCinematicFrame(CIN_WEAK_DRAW, CIN_WEAK_DRAW, CIN_WEAK_DRAW, CIN_WEAK_DRAW,
                                cin->dec.resampleBuffer, handle, cin->frameDirty);
    } else {
        re.UploadCinematicFrame(cin->drawWidth, cin->drawHeight, cin->drawWidth, cin->drawHeight, cin->frame,
                                handle, cin->frameDirty);
    }
    if (cin_inGameVideo && !cin_inGameVideo->intValue && cin->inWorldPlay == 1)
        cin->inWorldPlay = 0;
}

void CIN_CloseAll(void)
{
    for (int i = 0; i < CIN_MAX_SLOTS; i++)
        if (cinematics[i].fileName[0])
            trFMV::stop(i);
}

// ---------------------------------------------------------------------------
// The system cinematic

void CIN_RunSystemCinematic(void)
{
    if (CIN_Slot(cinSystemHandle))
        CIN_StepPlayback(cinSystemHandle);
}

void CIN_DrawSystemCinematic(void)
{
    if (CIN_Slot(cinSystemHandle))
        CIN_DrawFrame(cinSystemHandle);
}

void CIN_StopSystemCinematic(void)
{
    if (!CIN_Slot(cinSystemHandle))
        return;
    trFMV::stop(cinSystemHandle);
    S_HaltAllSounds();
    cinSystemHandle = -1;
}

void CL_PlayCinematic_f(void)
{
    Com_DevPrint("CL_PlayCinematic_f\n");
    if (cls.state == CLS_CINEMATIC && CIN_Slot(cinSystemHandle)) {
        trFMV::stop(cinSystemHandle);
        S_HaltAllSounds();
        cinSystemHandle = -1;
    }

    const char *name = Cmd_ArgAt(1);
    const char *argument = Cmd_ArgAt(2);
    int flags = CINFLAG_SYSTEM;
    if (argument[0] == '1' || !Str_CompareNoCase(name, "demoend.roq") || !Str_CompareNoCase(name, "end.roq"))
        flags |= CINFLAG_HOLD;
    if (argument[0] == '2')
        flags |= CINFLAG_LOOP;

    S_HaltAllSounds();
    char nameCopy[MAX_STRING_CHARS];
    J_strncpyz(nameCopy, name, sizeof(nameCopy));
    cinSystemHandle = trFMV::play(nameCopy, 0, 0, 640, 480, flags);
    cinematic_t *cin = CIN_Slot(cinSystemHandle);
    if (!cin)
        return;
    // The first frame is there before the next screen refresh.  The wait is
    // bounded: with timescale 0 the cinematic clock stands still.
    const int start = Sys_ClockMsec();
    while (cin->fileName[0] && !cin->frame && cin->state == CINSTATE_PLAYING &&
           Sys_ClockMsec() - start < 1000)
        CIN_StepPlayback(cinSystemHandle);
}
