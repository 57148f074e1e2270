// The client's records, its start-up and shutdown, the client frame, the
// disconnection and the time-out check, and the preparation for a local
// map load.
//
// Three records hold everything the client knows: cls lives for the whole
// run (zeroed only by CL_Shutdown), clConn for one connection and cl for one
// game (both zeroed by CL_DisconnectAndReset; cl also when a game state
// arrives).
#include "client/cl_local.h"
#include "client/ui_api.h"
#include "common/sys.h"
#include "server/server.h"

#include <math.h>
#include <stdio.h>
#include <time.h>

clStatic_t cls;
clConnection_t clConn;
clActive_t cl;

int cl_connectedToPureServer;
// No server, no server rules: set until a game state says otherwise, so
// that cheat-protected cvars (timedemo among them) survive the module starts
// of a demo playback, which takes no rules from the recorded server.
int cl_connectedToCheatServer = 1;

cvarEntry_t *cl_timeout;
cvarEntry_t *cl_timeNudge;
cvarEntry_t *cl_shownet;
cvarEntry_t *cl_showSend;
cvarEntry_t *cl_showTimeDelta;
cvarEntry_t *cl_activeAction;
cvarEntry_t *cl_guidServerUniq;
cvarEntry_t *cl_lanForcePackets;
cvarEntry_t *cl_autoRecordDemo;
cvarEntry_t *cl_aviFrameRate;
cvarEntry_t *cl_forceavidemo;
cvarEntry_t *cl_freezeDemo;
cvarEntry_t *cl_allowDownload;

static cvarEntry_t *cl_running;
static cvarEntry_t *cl_noprint;

static int cl_shutdownInProgress;

// ---------------------------------------------------------------------------
// Cvars and commands

struct clCvarRow {
    const char *name;
    const char *value;
    int flags;
    cvarEntry_t **store;
};

static const clCvarRow clCvarTable[] = {
    {"cl_noprint", "0", 0, &cl_noprint},
    {"cl_timeout", "200", 0, &cl_timeout},
    {"cl_timeNudge", "0", CVF_TEMP, &cl_timeNudge},
    {"cl_shownet", "0", CVF_TEMP, &cl_shownet},
    {"cl_showSend", "0", CVF_TEMP, &cl_showSend},
    {"cl_showTimeDelta", "0", CVF_TEMP, &cl_showTimeDelta},
    {"activeAction", "", CVF_TEMP, &cl_activeAction},
    {"cl_conXOffset", "0", 0, nullptr},
    {"r_inGameVideo", "1", CVF_ARCHIVE, nullptr},
    {"cl_serverStatusResendTime", "750", 0, nullptr},
    {"cl_maxPing", "800", CVF_ARCHIVE, nullptr},
    {"cl_guidServerUniq", "1", CVF_ARCHIVE, &cl_guidServerUniq},
    {"cl_lanForcePackets", "1", CVF_ARCHIVE, &cl_lanForcePackets},
    {"cg_autoswitch", "1", CVF_ARCHIVE, nullptr},
    {"cg_viewsize", "100", CVF_ARCHIVE, nullptr},
    {"cg_predictItems", "1", CVF_ARCHIVE | CVF_USERINFO, nullptr},
    {"name", "UnnamedPlayer", CVF_ARCHIVE | CVF_USERINFO, nullptr},
    {"rate", "3000", CVF_ARCHIVE | CVF_USERINFO, nullptr},
    {"snaps", "20", CVF_ARCHIVE | CVF_USERINFO, nullptr},
    {"model", "brask", CVF_ARCHIVE | CVF_USERINFO, nullptr},
    {"headmodel", "brask", CVF_ARCHIVE | CVF_USERINFO, nullptr},
    {"team_model", "tolan", CVF_ARCHIVE | CVF_USERINFO, nullptr},
    {"team_headmodel", "*tolan", CVF_ARCHIVE | CVF_USERINFO, nullptr},
    {"g_redTeam", "Vandrils", CVF_ARCHIVE | CVF_SERVERINFO, nullptr},
    {"g_blueTeam", "Orlecks", CVF_ARCHIVE | CVF_SERVERINFO, nullptr},
    {"color1", "4", CVF_ARCHIVE | CVF_USERINFO, nullptr},
    {"color2", "5", CVF_ARCHIVE | CVF_USERINFO, nullptr},
    {"handicap", "100", CVF_ARCHIVE | CVF_USERINFO, nullptr},
    {"teamtask", "0", CVF_USERINFO, nullptr},
    {"sex", "male", CVF_ARCHIVE | CVF_USERINFO, nullptr},
    {"password", "", CVF_USERINFO, nullptr},
    // Demos and capture
    {"cl_autoRecordDemo", "0", CVF_ARCHIVE, &cl_autoRecordDemo},
    {"cl_freezeDemo", "0", CVF_TEMP, &cl_freezeDemo},
    {"cl_aviFrameRate", "25", CVF_ARCHIVE, &cl_aviFrameRate},
    {"cl_aviMotionJpeg", "1", CVF_ARCHIVE, nullptr},
    {"cl_forceavidemo", "0", 0, &cl_forceavidemo},
    // Downloads
    {"cl_allowDownload", "0", CVF_ARCHIVE, &cl_allowDownload},
};

struct clCommandRow {
    const char *name;
    commandHandler_t handler;
};

static const clCommandRow clCommandTable[] = {
    {"cmd", CL_SendRawCommand_f},
    {"configstrings", CL_ListConfigStrings_f},
    {"clientinfo", CL_PrintClientInfo_f},
    {"snd_restart", CL_RestartSound_f},
    {"vid_restart", CL_RestartVideo_f},
    {"disconnect", CL_LeaveServer_f},
    {"record", CL_RecordDemo_f},
    {"demo", CL_StartDemoPlayback_f},
    {"cinematic", CL_PlayCinematic_f},
    {"stoprecord", CL_StopDemoRecording_f},
    {"connect", CL_ConnectToServer_f},
    {"reconnect", CL_ReconnectToServer_f},
    {"localservers", CL_ScanLocalServers_f},
    {"globalservers", CL_QueryMasterServer_f},
    {"rcon", CL_RemoteConsole_f},
    {"setenv", CL_SetEnvVar_f},
    {"ping", CL_PingServer_f},
    {"serverstatus", CL_RequestServerStatus_f},
    {"showip", CL_ShowLocalAddresses_f},
    {"fs_openedList", CL_ListOpenedPaks_f},
    {"fs_referencedList", CL_ListReferencedPaks_f},
    {"model", CL_SetPlayerModel_f},
    {"video", CL_StartVideoCapture_f},
    {"stopvideo", CL_StopVideoCapture_f},
};

static void CL_RegisterCvars(void)
{
    for (const clCvarRow &row : clCvarTable) {
        cvarEntry_t *v = Cvar_Get(row.name, row.value, row.flags);
        if (row.store)
            *row.store = v;
    }
    CL_RegisterConnectCvars();
}

// ---------------------------------------------------------------------------
// Small shared helpers

// What the sound system reads of the client.
int CL_SoundFrameCount(void)
{
    return cls.frameCount;
}

int CL_SoundClientNum(void)
{
    return clConn.clientNum;
}

int CL_LocalServerRunning(void)
{
    return com_sv_running && com_sv_running->intValue;
}

int CL_PausedOrPauseChanged(void)
{
    return com_cl_paused && (com_cl_paused->intValue || com_cl_paused->changed);
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void CL_InitClient(void)
{
    Com_PrintToConsole("----- Client Initialization -----\n");
    Con_Setup();

    memset(&cl, 0, sizeof(cl));
    cls.state = CLS_DISCONNECTED;
    cls.realTime = 0;

    CL_RegisterInputCommands();
    CL_RegisterCvars();
    for (const clCommandRow &row : clCommandTable)
        Cmd_AddCommand(row.name, row.handler);

    CL_InitRendererLink();
    SCR_Setup();

    Cbuf_RunBuffer();
    cl_running = Cvar_Get("cl_running", "0", CVF_ROM);
    Cvar_SetForced("cl_running", "1");

    CL_LoadIdentityKey();
    Cvar_Get("cl_guid", "", CVF_USERINFO | CVF_ROM);
    CL_RefreshGuid(nullptr, 0);

    Com_PrintToConsole("----- Client Initialization Complete -----\n");
}

void CL_Shutdown(void)
{
    if (!com_cl_running || !com_cl_running->intValue)
        return;
    Com_PrintToConsole("----- CL_Shutdown -----\n");
    if (cl_shutdownInProgress) {
        // Not through the console: the print path may be what recursed.
        fputs("recursive shutdown\n", stdout);
        fflush(stdout);
        return;
    }
    cl_shutdownInProgress = 1;

    CL_DisconnectAndReset(1);
    S_StopSoundSystem();
    CL_RendererShutdown();
    // The client game module is told it ends too (a disconnection leaves it
    // loaded until the next game replaces it).
    CL_ReleaseCGame();
    CL_ReleaseUI();

    // Every command of the table goes, so that a later start (dedicated
    // switched off again) registers them afresh.
    for (const clCommandRow &row : clCommandTable)
        Cmd_DeleteCommand(row.name);
    // A command of this name was never registered here; removing it is
    // harmless and keeps a module's leftover out of the table.
    Cmd_DeleteCommand("userinfo");
    CL_RemoveInputCommands();

    Cvar_SetForced("cl_running", "0");
    cl_shutdownInProgress = 0;
    memset(&cls, 0, sizeof(cls));
    cls.state = CLS_UNINITIALISED;
    Com_PrintToConsole("-----------------------\n");
}

// ---------------------------------------------------------------------------
// The frame

// The automatic demo name: date and time, the server with its first ':'
// made a '.', and the map without path and extension.
static void CL_AutoRecordDemo(void)
{
    if (cls.state == CLS_ACTIVE) {
        if (clConn.demoRecording || clConn.demoPlaying)
            return;
        time_t now = time(nullptr);
        struct tm *t = localtime(&now);
        char stamp[32];
        if (t)
            Com_sprintf(stamp, sizeof(stamp), "%04d%02d%02d%02d%02d%02d", t->tm_year + 1900, t->tm_mon + 1,
                        t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec);
        else
            J_strncpyz(stamp, "00000000000000", sizeof(stamp));
        char server[256];
        J_strncpyz(server, cls.serverName, sizeof(server));
        char *colon = strchr(server, ':');
        if (colon)
            *colon = '.';
        char map[MAX_JPATH];
        Com_RemoveExtension(Com_PathTail(cl.mapName), map, sizeof(map));
        Cbuf_ExecuteText(EXECWHEN_NOW, Com_FormatTemp("record %s-%s-%s", stamp, server, map));
    } else if (clConn.demoRecording) {
        CL_StopDemoRecording();
    }
}

void CL_RunFrame(int msec)
{
    if (!com_cl_running || !com_cl_running->intValue)
        return;
    scrDrawing = 0;

    if (cls.state == CLS_DISCONNECTED && !(cls.keyCatchers & CATCH_UI) && !CL_LocalServerRunning()) {
        S_HaltAllSounds();
        if (uivm)
            VM_Call(uivm, UICALL_SHOW_MENU, UIMENU_MAIN);
    }

    // Capture paces frames by the rate saved when it started: a later change
    // of cl_aviFrameRate would no longer match the file's header.
    if (CL_AviIsRecording() && CL_AviFrameRate() && msec) {
        if (cls.state == CLS_ACTIVE || cl_forceavidemo->intValue) {
            CL_AviRequestVideoFrame();
            float timescale = com_timescale ? com_timescale->floatValue : 1.0f;
            double frame = 1000.0 / CL_AviFrameRate() * timescale;
            msec = (int)ceil(frame);
            if (msec < 1)
                msec = 1;
        }
    }

    if (cl_autoRecordDemo->intValue)
        CL_AutoRecordDemo();

    cls.realTime += msec;
    cls.frameMsec = cls.realFrameMsec = msec;

    if (Cvar_IntValue("timegraph"))
        SCR_AddGraphSample(msec * 0.25f, 0);

    CL_SendChangedUserinfo();
    CL_CheckConnectionTimeout();
    CL_SendUserInput();
    CL_CheckForResend();
    CL_SetCGameTime();
    SCR_UpdateScreen();
    S_RunFrame();
    CIN_RunSystemCinematic();
    Con_Slide();

    cls.frameCount++;
}

void CL_SendChangedUserinfo(void)
{
    if (cls.state < CLS_CHALLENGING)
        return;
    if (CL_PausedOrPauseChanged())
        return;
    if (!(cvarChangedFlags & CVF_USERINFO))
        return;
    cvarChangedFlags &= ~CVF_USERINFO;
    CL_QueueReliableCommand(Com_FormatTemp("userinfo \"%s\"", Cvar_BuildInfo(CVF_USERINFO)));
}

void CL_CheckConnectionTimeout(void)
{
    if (CL_PausedOrPauseChanged() && com_sv_paused && com_sv_paused->intValue) {
        cl.timeoutCount = 0;
        return;
    }
    if (cls.state >= CLS_CONNECTED && cls.state != CLS_CINEMATIC &&
        cls.realTime - clConn.lastPacketTime > cl_timeout->floatValue * 1000) {
        if (++cl.timeoutCount > 5) {
            Com_PrintToConsole("\nServer connection timed out.\n");
            CL_DisconnectAndReset(1);
            return;
        }
    } else {
        cl.timeoutCount = 0;
    }
}

// ---------------------------------------------------------------------------
// Disconnection

void CL_DisconnectAndReset(int showMainMenu)
{
    if (!com_cl_running || !com_cl_running->intValue)
        return;

    Cvar_SetForced("r_uiFullScreen", "1");

    if (clConn.demoRecording)
        CL_StopDemoRecording();
    if (clConn.downloadFile) {
        FS_CloseHandle(clConn.downloadFile);
        clConn.downloadFile = 0;
    }
    clConn.downloadName[0] = 0;
    clConn.downloadTempName[0] = 0;
    Cvar_SetForced("cl_downloadName", "");
    if (clConn.demoFile) {
        FS_CloseHandle(clConn.demoFile);
        clConn.demoFile = 0;
    }

    if (uivm && showMainMenu)
        VM_Call(uivm, UICALL_SHOW_MENU, UIMENU_NONE);

    CIN_StopSystemCinematic();
    S_FlushSoundBuffer();

    // Three packets, so that at least one gets through.
    if (cls.state >= CLS_CONNECTED) {
        // A full ring (the overflow error itself comes here) gives up its
        // oldest unacknowledged command: the queue would raise the overflow
        // again inside the error, which ends the process.
        if (clConn.reliableSequence - clConn.reliableAcknowledge >= CL_RELIABLE_COMMANDS)
            clConn.reliableAcknowledge = clConn.reliableSequence - CL_RELIABLE_COMMANDS + 1;
        CL_QueueReliableCommand("disconnect");
        CL_SendPacket();
        CL_SendPacket();
        CL_SendPacket();
    }

    memset(&cl, 0, sizeof(cl));
    memset(&clConn, 0, sizeof(clConn));
    cls.state = CLS_DISCONNECTED;

    Cvar_SetForced("sv_cheats", "1");
    cl_connectedToCheatServer = 1;
    cl_connectedToPureServer = 0;

    if (CL_AviIsRecording())
        CL_AviClose();

    CL_RefreshGuid(nullptr, 0);
}

// ---------------------------------------------------------------------------
// A local map load

void CL_PrepareMapLoad(void)
{
    if (!com_cl_running || !com_cl_running->intValue)
        return;

    Con_Hide();
    cls.keyCatchers = 0;

    // A map change on the local server keeps the connection.
    if (cls.state >= CLS_CONNECTED && !Str_CompareNoCase(cls.serverName, "localhost")) {
        cls.state = CLS_CONNECTED;
        cls.updateInfo[0] = 0;
        clConn.serverMessage[0] = 0;
        memset(&cl.gameState, 0, sizeof(cl.gameState));
        clConn.lastPacketSentTime = -9999;
        SCR_UpdateScreen();
        return;
    }

    Cvar_SetForced("nextmap", "");
    CL_DisconnectAndReset(1);
    J_strncpyz(cls.serverName, "localhost", sizeof(cls.serverName));
    cls.state = CLS_CHALLENGING;
    cls.keyCatchers = 0;
    SCR_UpdateScreen();
    clConn.connectTime = -CL_RESEND_MSEC;
    NET_ParseAddress(cls.serverName, &clConn.serverAddress);
    // No challenge exchange with the local server: the connect request goes
    // out at once.
    CL_CheckForResend();
}

// ---------------------------------------------------------------------------
// Packets

void CL_PacketReceived(netAddress_t from, msg_t *msg)
{
    CL_NotePacketArrival();
    clConn.lastPacketTime = cls.realTime;

    int firstWord = 0;
    if (msg->usedSize >= 4)
        memcpy(&firstWord, msg->buffer, 4);
    if (msg->usedSize >= 4 && firstWord == -1) {
        CL_HandleConnectionlessPacket(from, msg);
        return;
    }
    if (cls.state < CLS_CONNECTED)
        return;
    if (msg->usedSize < 4) {
        Com_PrintToConsole("%s: Runt packet\n", NET_FormatAddress(from));
        return;
    }
    if (!NET_CompareAdr(from, clConn.netchan.remote)) {
        Com_DevPrint("%s:sequenced packet without connection\n", NET_FormatAddress(from));
        return;
    }
    if (!CL_NetchanReceive(&clConn.netchan, msg))
        return;

    memcpy(&clConn.serverMessageSequence, msg->buffer, 4);
    clConn.lastPacketTime = cls.realTime;
    int headerBytes = msg->readPos;
    CL_ParseServerMessage(msg);

    if (clConn.demoRecording && !clConn.demoWaiting)
        CL_DemoWritePacket(msg, headerBytes);
}
