// Downloads and the start of a loaded game.  After a game state the client
// compares the server's referenced paks with its own; missing ones come
// over the game connection block by block, each into "<name>.tmp" under the
// home path, renamed into place when complete.  After any download the
// file system restarts and the server is asked for a new game state; when
// nothing is (or remains) missing the client game module loads.
//
// The pending list holds "@remote@local" entries one after another.
#include "client/cl_local.h"

#include <string.h>

enum { DOWNLOAD_CHUNK_MAX = 16384 };

void CL_BeginDownload(const char *localName, const char *remoteName)
{
    Com_DevPrint("***** CL_BeginDownload *****\nLocalname: %s\nRemotename: %s\n****************************\n",
                 localName, remoteName);
    J_strncpyz(clConn.downloadName, localName, sizeof(clConn.downloadName));
    Com_sprintf(clConn.downloadTempName, sizeof(clConn.downloadTempName), "%s.tmp", localName);
    Cvar_SetForced("cl_downloadName", remoteName);
    Cvar_SetForced("cl_downloadSize", "0");
    Cvar_SetForced("cl_downloadCount", "0");
    Cvar_SetForced("cl_downloadTime", Com_FormatTemp("%d", cls.realTime));
    clConn.downloadBlock = 0;
    clConn.downloadCount = 0;
    CL_QueueReliableCommand(Com_FormatTemp("download %s", remoteName));
}

void CL_StartNextDownload(void)
{
    char *list = clConn.downloadList;
    if (list[0]) {
        char *remote = list[0] == '@' ? list + 1 : list;
        char *at = strchr(remote, '@');
        if (at) {
            *at = 0;
            char *local = at + 1;
            char *end = strchr(local, '@');
            if (end)
                *end = 0;
            if (cl_allowDownload->intValue & 4)
                Com_RaiseError(ERRLVL_DROP, "UDP Downloads are disabled on your client. (cl_allowDownload is %d)",
                               cl_allowDownload->intValue);
            char remoteName[MAX_OSPATH], localName[MAX_OSPATH];
            J_strncpyz(remoteName, remote, sizeof(remoteName));
            J_strncpyz(localName, local, sizeof(localName));
            // The rest of the list, from the next entry's '@' on.
            if (end) {
                *end = '@';
                memmove(list, end, strlen(end) + 1);
            } else {
                list[0] = 0;
            }
            CL_BeginDownload(localName, remoteName);
            clConn.downloadRestart = 1;
            return;
        }
    }
    CL_FinishDownloads();
}

void CL_CheckMissingFiles(void)
{
    if (cl_allowDownload->intValue & 1) {
        if (FS_ListMissingPaks(clConn.downloadList, sizeof(clConn.downloadList), 1))
            Com_PrintToConsole("Need paks: %s\n", clConn.downloadList);
        if (clConn.downloadList[0]) {
            cls.state = CLS_CONNECTED;
            CL_StartNextDownload();
            return;
        }
    } else {
        char missing[MAX_INFO_CHARS];
        if (FS_ListMissingPaks(missing, sizeof(missing), 0))
            Com_PrintToConsole("\nWARNING: You are missing some files referenced by the server:\n%sYou might not be "
                               "able to join the game\nGo to the setting menu to turn on autodownload, or get the "
                               "file elsewhere\n\n",
                               missing);
    }
    CL_FinishDownloads();
}

void CL_FinishDownloads(void)
{
    if (clConn.downloadRestart) {
        clConn.downloadRestart = 0;
        FS_Remount(clConn.checksumFeed);
        // The server answers with a new game state.
        CL_QueueReliableCommand("donedl");
        return;
    }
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

void CL_ParseDownload(msg_t *msg)
{
    if (!clConn.downloadTempName[0]) {
        Com_PrintToConsole("Server sending download, but no download was requested\n");
        CL_QueueReliableCommand("stopdl");
        return;
    }
    const int block = MSG_GetInt16(msg);
    if (block == 0) {
        clConn.downloadSize = MSG_GetInt32(msg);
        Cvar_SetForced("cl_downloadSize", Com_FormatTemp("%d", clConn.downloadSize));
        if (clConn.downloadSize < 0)
            Com_RaiseError(ERRLVL_DROP, "%s", MSG_GetString(msg));
    }
    const int length = MSG_GetInt16(msg);
    if (length < 0 || length > DOWNLOAD_CHUNK_MAX)
        Com_RaiseError(ERRLVL_DROP, "CL_ParseDownload: Invalid size %d for download chunk.", length);
    static byte chunk[DOWNLOAD_CHUNK_MAX];
    MSG_GetByteArray(msg, chunk, length);

    if (block != clConn.downloadBlock) {
        // The server sends it again.
        Com_DevPrint("CL_ParseDownload: Expected block %d, got %d\n", clConn.downloadBlock, block);
        return;
    }
    if (!clConn.downloadFile) {
        clConn.downloadFile = FS_SV_FOpenFileWrite(clConn.downloadTempName);
        if (!clConn.downloadFile) {
            Com_PrintToConsole("Could not create %s\n", clConn.downloadTempName);
            CL_QueueReliableCommand("stopdl");
            clConn.downloadTempName[0] = 0;
            clConn.downloadName[0] = 0;
            CL_StartNextDownload();
            return;
        }
    }
    if (length > 0)
        FS_Write(chunk, length, clConn.downloadFile);
    CL_QueueReliableCommand(Com_FormatTemp("nextdl %d", clConn.downloadBlock));
    clConn.downloadCount += length;
    clConn.downloadBlock++;
    Cvar_SetForced("cl_downloadCount", Com_FormatTemp("%d", clConn.downloadCount));

    if (!length) {
        FS_CloseHandle(clConn.downloadFile);
        clConn.downloadFile = 0;
        FS_SV_Rename(clConn.downloadTempName, clConn.downloadName);
        clConn.downloadTempName[0] = 0;
        clConn.downloadName[0] = 0;
        Cvar_SetForced("cl_downloadName", "");
        CL_SendPacket();
        CL_SendPacket();
        CL_StartNextDownload();
    }
}
