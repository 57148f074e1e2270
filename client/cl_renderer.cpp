// The client owns the lifetime of the parts that draw and play: the renderer
// (reached only through its export table), sound, the sound registration and
// the user-interface module.  This file links the renderer, supplies the
// import services the client implements itself, starts each part once,
// releases them before the hunk is cleared, reloads them for a new map, and
// runs vid_restart and snd_restart.
//
// Each started flag is set just before its part starts, so a start that
// fails is not retried by the next CL_StartSubsystems.  A renderer whose
// start raised an error is unlinked by the error's own release: the drop
// error's recovery starts the subsystems again, and a renderer started
// from there would fail the same way inside the error being handled.  The
// client then runs without one (every drawing slot is empty) until the
// next vid_restart links it afresh.
#include "client/cl_local.h"
#include "collision/collision.h"
#include "common/sys.h"

#include <stdio.h>

RendererExportTable re;
// Set while the renderer's start runs: still set when a release comes, the
// start ended in an error.
static int rendererStarting;
RendererExportTable *(*cl_rendererEntry)(int apiVersion, const RendererImportTable *imports) = RE_ExchangeAPI;

// ---------------------------------------------------------------------------
// Import services of the client's own

void CL_RendererPrint(int level, const char *fmt, ...)
{
    char text[4096];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;

    if (level == PRINT_PLAIN)
        Com_PrintToConsole("%s", text);
    else if (level == PRINT_WARNING)
        Com_PrintToConsole("^3%s", text);
    else if (level == PRINT_DEVELOPER)
        Com_DevPrint("^1%s", text);
}

int CL_TimescaledMilliseconds(void)
{
    float timescale = com_timescale ? com_timescale->floatValue : 1.0f;
    return (int)(Sys_ClockMsec() * timescale);
}

void *CL_RendererMalloc(int size)
{
    return Z_TagMalloc(size, ZTAG_RENDERER);
}

// ---------------------------------------------------------------------------
// The link

void CL_InitRendererLink(void)
{
    RendererImportTable imports{};
    imports.Print = CL_RendererPrint;
    imports.Error = Com_RaiseError;
    imports.Milliseconds = CL_TimescaledMilliseconds;
    imports.Hunk_Alloc = Hunk_Alloc;
    imports.Hunk_AllocateTempMemory = Hunk_AllocateTempMemory;
    imports.Hunk_FreeTempMemory = Hunk_FreeTempMemory;
    imports.Malloc = CL_RendererMalloc;
    imports.Free = Z_Free;
    imports.Cvar_Get = Cvar_Get;
    imports.Cvar_Set = Cvar_SetForced;
    imports.Cmd_AddCommand = Cmd_AddCommand;
    imports.Cmd_RemoveCommand = Cmd_DeleteCommand;
    imports.Cmd_ArgCount = Cmd_ArgCount;
    imports.Cmd_ArgAt = Cmd_ArgAt;
    imports.Cbuf_ExecuteText = Cbuf_ExecuteText;
    imports.CM_DrawDebugSurface = CM_DrawPatchDebugSurface;
    imports.FS_FindInPurePak = FS_FindInPurePak;
    imports.FS_ReadFile = FS_ReadFile;
    imports.FS_FreeFile = FS_FreeFile;
    imports.FS_FindFiles = FS_FindFiles;
    imports.FS_ReleaseFileList = FS_ReleaseFileList;
    imports.FS_WriteFile = FS_WriteFile;
    imports.FS_FileExists = FS_ExistsInGameDir;
    imports.CIN_UploadFrame = CIN_UploadFrame;
    imports.CIN_Play = trFMV::play;
    imports.CIN_StepPlayback = CIN_StepPlayback;
    imports.CL_WriteAviVideoFrame = CL_AviWriteVideoFrame;

    RendererExportTable *exports = cl_rendererEntry(REF_API_VERSION, &imports);
    if (!exports)
        Com_RaiseError(ERRLVL_FATAL, "Couldn't initialize refresh");
    re = *exports;
    Cvar_SetForced("cl_paused", "0");
}

void CL_RendererBeginRegistration(void)
{
    // Unlinked after a failed start: no video width to size the console by.
    if (!re.StartRegistration)
        return;
    rendererStarting = 1;
    re.StartRegistration(&cls.glConfig, &cls.glExtCaps);
    if (re.RegisterShaderMipped) {
        cls.charSetShader = re.RegisterShaderMipped("gfx/2d/bigchars");
        cls.whiteShader = re.RegisterShaderMipped("white");
        cls.consoleShader = re.RegisterShaderMipped("console");
    }
    rendererStarting = 0;
    Con_SetLineWidth(cls.glConfig.videoWidth / 8 - 2);
}

void CL_RendererShutdown(void)
{
    rendererStarting = 0;
    if (!re.Shutdown)
        return;
    re.Shutdown(1);
    memset(&re, 0, sizeof(re));
}

// ---------------------------------------------------------------------------
// Starts and releases

void CL_StartSubsystems(void)
{
    if (!com_cl_running || !com_cl_running->intValue)
        return;
    if (!cls.rendererStarted) {
        cls.rendererStarted = 1;
        CL_RendererBeginRegistration();
    }
    if (!cls.soundStarted) {
        cls.soundStarted = 1;
        S_StartSoundSystem();
    }
    if (!cls.soundRegistered) {
        cls.soundRegistered = 1;
        S_StartRegistration();
    }
    if (!cls.uiStarted) {
        cls.uiStarted = 1;
        CL_InitUserInterface();
    }
}

// What the next CL_StartSubsystems starts again; the sound system itself
// stays started.
static void CL_ClearStartedFlags(void)
{
    cls.uiStarted = 0;
    cls.cgameStarted = 0;
    cls.rendererStarted = 0;
    cls.soundRegistered = 0;
}

// Releases the modules and the renderer's level data.
static void CL_ReleaseHunkUsers(void)
{
    S_DisableAllSounds();
    CL_ReleaseCGame();
    CL_ReleaseUI();
    if (rendererStarting) {
        // Its window goes too: nothing draws into it any more.
        CL_RendererShutdown();
        Com_PrintToConsole("The renderer failed to start; vid_restart tries again\n");
    } else if (re.Shutdown) {
        re.Shutdown(0);
    }
    CL_ClearStartedFlags();
}

void CL_ReleaseSubsystems(void)
{
    CL_ReleaseHunkUsers();
}

void CL_ReloadSubsystems(void)
{
    // Only a running client has level data of its own to drop; a dedicated
    // server's next map clears the hunk itself.
    if (!com_cl_running || !com_cl_running->intValue)
        return;
    CL_ReleaseHunkUsers();
    if (CL_LocalServerRunning()) {
        // The server's level data stays.
        Hunk_RewindToMark();
    } else {
        Hunk_Clear();
        CM_ResetMap();
    }
    CL_StartSubsystems();
}

// ---------------------------------------------------------------------------
// Restarts

void CL_RestartVideo_f(void)
{
    if (CL_AviIsRecording())
        CL_AviClose();
    if (clConn.demoRecording)
        CL_StopDemoRecording();
    S_HaltAllSounds();

    CL_ReleaseUI();
    CL_ReleaseCGame();
    CL_RendererShutdown();

    // Only a connected client has a server to tell; queued while
    // disconnected, the commands would pile up until the ring overflows.
    if (cls.state >= CLS_CONNECTED && cls.state != CLS_CINEMATIC)
        CL_QueueReliableCommand("vdr");

    FS_ResetPakUsage(PAKUSE_MARKER_C | PAKUSE_MARKER_B);
    FS_RemountIfChanged(clConn.checksumFeed);

    CL_ClearStartedFlags();
    Cvar_SetForced("cl_paused", "0");

    if (CL_LocalServerRunning()) {
        Hunk_RewindToMark();
    } else {
        // The collision map lives on the hunk too: forgotten with it, so
        // that the module's reload does not reuse freed data.
        Hunk_Clear();
        CM_ResetMap();
    }

    CL_InitRendererLink();
    CL_StartSubsystems();

    if (cls.state > CLS_CONNECTED && cls.state != CLS_CINEMATIC) {
        cls.cgameStarted = 1;
        CL_InitCGame();
        CL_SendPureChecksumCommand();
    }
}

void CL_RestartSound_f(void)
{
    S_StopSoundSystem();
    S_StartSoundSystem();
    CL_RestartVideo_f();
}
