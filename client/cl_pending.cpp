// Services of client parts that other engineers are building, with their
// real signatures: each owner removes its stubs in the commit that lands the
// real functions.  Bodies do nothing (or the least that keeps the client's
// records consistent) and return 0, empty texts or "none".
#include "client/cl_local.h"

#include <stdlib.h>

// ---------------------------------------------------------------------------
// Console
void Con_Setup(void) {}
void Con_Hide(void) { cls.keyCatchers &= ~CATCH_CONSOLE; }
void Con_Slide(void) {}
void Con_DrawAll(void) {}
void Con_ResetNotifyTimes(void) {}
void Con_SetLineWidth(int) {}
void Con_PrintText(const char *) {}

// ---------------------------------------------------------------------------
// Keys
int anyKeyDown;
void CL_KeyStateEvent(int, int, unsigned) {}
void CL_CharacterEvent(int) {}
int Key_InOverstrikeMode(void) { return 0; }
void Key_SetOverstrike(int) {}
void Key_ReleaseAll(void) { anyKeyDown = 0; }

// ---------------------------------------------------------------------------
// Demos and video capture
void CL_DemoWritePacket(msg_t *, int) {}
void CL_StopDemoRecording(void) { clConn.demoRecording = 0; }
void CL_ReadDemoMessage(void) {}
void CL_RecordDemo_f(void) {}
void CL_StartDemoPlayback_f(void) {}
void CL_StopDemoRecording_f(void) { CL_StopDemoRecording(); }
void CL_StartVideoCapture_f(void) {}
void CL_StopVideoCapture_f(void) {}
int CL_AviIsRecording(void) { return 0; }
void CL_AviWriteAudioSamples(const byte *, int) {}
void CL_AviRequestVideoFrame(void) {}
void CL_AviCloseCapture(void) {}
void CL_AviWriteVideoFrame(const byte *, int) {}
int CL_DemoBytesWritten(void) { return 0; }

// ---------------------------------------------------------------------------
// Downloads and the start of a loaded game: the path without downloads.

void CL_CheckMissingFiles(void)
{
    char missing[MAX_INFO_CHARS];
    if (FS_ListMissingPaks(missing, sizeof(missing), 0))
        Com_PrintToConsole("\nWARNING: You are missing some files referenced by the server:\n%sYou might not be able "
                           "to join the game\nGo to the setting menu to turn on autodownload, or get the file "
                           "elsewhere\n\n",
                           missing);
    CL_FinishDownloads();
}

void CL_FinishDownloads(void)
{
    cls.state = CLS_LOADING;
    Com_EventLoop();
    // A packet handled by the event loop may have changed the state.
    if (cls.state != CLS_LOADING)
        return;
    Cvar_SetForced("r_uiFullScreen", "0");
    CL_ReloadSubsystems();
    cls.cgameStarted = 1;
    CL_InitCGame();
    CL_SendPureChecksumCommand();
    CL_SendPacket();
    CL_SendPacket();
    CL_SendPacket();
}

// Reads the block so that the rest of the message stays in step, then
// tells the server no download was asked for.
void CL_ParseDownload(msg_t *msg)
{
    int block = MSG_GetInt16(msg);
    if (block == 0) {
        int size = MSG_GetInt32(msg);
        if (size < 0)
            Com_RaiseError(ERRLVL_DROP, "%s", MSG_GetString(msg));
    }
    int length = MSG_GetInt16(msg);
    if (length < 0 || length > 16384)
        Com_RaiseError(ERRLVL_DROP, "CL_ParseDownload: Invalid size %d for download chunk.", length);
    byte chunk[16384];
    MSG_GetByteArray(msg, chunk, length);
    Com_PrintToConsole("Server sending download, but no download was requested\n");
    CL_QueueReliableCommand("stopdl");
}

// ---------------------------------------------------------------------------
// Server browser
void CL_ScanLocalServers_f(void) {}
void CL_QueryMasterServer_f(void) {}
void CL_PingServer_f(void) {}
void CL_RequestServerStatus_f(void) {}
void CL_ShowLocalAddresses_f(void) {}
void CL_HandleInfoResponse(netAddress_t, msg_t *) {}
void CL_HandleStatusResponse(netAddress_t, msg_t *) {}
void CL_ServersResponsePacket(netAddress_t, msg_t *) {}
int CL_CountPendingPings(void) { return 0; }
void CL_ClearPingEntry(int) {}
void CL_PingEntryInfo(int, char *text, int size, int *ping)
{
    if (size > 0)
        text[0] = 0;
    *ping = 0;
}
void CL_PingEntryInfoString(int, char *info, int size)
{
    if (size > 0)
        info[0] = 0;
}
int CL_CountServers(int) { return 0; }
void CL_ServerAddressString(int, int, char *text, int size)
{
    if (size > 0)
        text[0] = 0;
}
void CL_ServerInfoString(int, int, char *info, int size)
{
    if (info && size > 0)
        info[0] = 0;
}
void CL_MarkServerVisible(int, int, int) {}
int CL_RefreshVisiblePings(int) { return 0; }
void CL_ResetServerPings(int) {}
void CL_LoadServerCache(void) {}
void CL_SaveServerCache(void) {}
int CL_AddServerToList(int, const char *, const char *) { return -1; }
void CL_RemoveServerFromList(int, const char *) {}
int CL_QueryServerStatus(const char *, char *text, int size)
{
    if (text && size > 0)
        text[0] = 0;
    return 0;
}
int CL_ServerPing(int, int) { return -1; }
int CL_IsServerVisible(int, int) { return 0; }
int CL_CompareServers(int, int, int, int, int) { return 0; }
