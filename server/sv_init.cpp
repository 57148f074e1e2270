// Server start-up, map spawning, configstrings, userinfo and shutdown.
//
// svs lives from the first map start to the shutdown; svMap is cleared at
// every spawn.  Connected clients keep their slots across spawns: humans fall
// back to CS_CONNECTED (their next message draws the new gamestate), bots
// stay active.
#include "server/server_local.h"
#include "client/client.h"
#include "common/sys.h"

#include <stdlib.h>

serverStatic_t svs;
serverMap_t svMap;

cvarEntry_t *sv_fps, *sv_timeout, *sv_zombietime, *sv_rconPassword, *sv_privatePassword;
cvarEntry_t *sv_maxclients, *sv_privateClients, *sv_hostname, *sv_reconnectlimit;
cvarEntry_t *sv_showloss, *sv_padPackets, *sv_killserver, *sv_mapname, *sv_mapChecksum;
cvarEntry_t *sv_serverid, *sv_minRate, *sv_maxRate, *sv_minPing, *sv_maxPing, *sv_gametype;
cvarEntry_t *sv_pure, *sv_floodProtect, *sv_lanForceRate, *sv_allowDownload;
cvarEntry_t *sv_master[SV_MAX_MASTERS];

// The master server heartbeats go to by default (sv_master1).
#define SV_DEFAULT_MASTER "master.jexal.net"

// ---------------------------------------------------------------------------
// One-time start-up

void SV_OneTimeInit(void)
{
    SV_RegisterOperatorCommands();

    Cvar_Get("dmflags", "0", CVF_SERVERINFO);
    Cvar_Get("fraglimit", "20", CVF_SERVERINFO);
    Cvar_Get("timelimit", "0", CVF_SERVERINFO);
    sv_gametype = Cvar_Get("g_gametype", "0", CVF_SERVERINFO | CVF_LATCH);
    Cvar_Get("sv_keywords", "", CVF_SERVERINFO);
    Cvar_Get("protocol", "68", CVF_SERVERINFO | CVF_ROM);
    sv_mapname = Cvar_Get("mapname", "nomap", CVF_SERVERINFO | CVF_ROM);
    sv_privateClients = Cvar_Get("sv_privateClients", "0", CVF_SERVERINFO);
    sv_hostname = Cvar_Get("sv_hostname", "noname", CVF_SERVERINFO | CVF_ARCHIVE);
    sv_maxclients = Cvar_Get("sv_maxclients", "8", CVF_SERVERINFO | CVF_LATCH);
    sv_minRate = Cvar_Get("sv_minRate", "0", CVF_ARCHIVE | CVF_SERVERINFO);
    sv_maxRate = Cvar_Get("sv_maxRate", "0", CVF_ARCHIVE | CVF_SERVERINFO);
    sv_minPing = Cvar_Get("sv_minPing", "0", CVF_ARCHIVE | CVF_SERVERINFO);
    sv_maxPing = Cvar_Get("sv_maxPing", "0", CVF_ARCHIVE | CVF_SERVERINFO);
    sv_floodProtect = Cvar_Get("sv_floodProtect", "1", CVF_ARCHIVE | CVF_SERVERINFO);
    Cvar_Get("sv_cheats", "1", CVF_SYSTEMINFO | CVF_ROM);
    sv_serverid = Cvar_Get("sv_serverid", "0", CVF_SYSTEMINFO | CVF_ROM);
    sv_pure = Cvar_Get("sv_pure", "0", CVF_SYSTEMINFO);
    Cvar_Get("sv_paks", "", CVF_SYSTEMINFO | CVF_ROM);
    Cvar_Get("sv_pakNames", "", CVF_SYSTEMINFO | CVF_ROM);
    Cvar_Get("sv_referencedPaks", "", CVF_SYSTEMINFO | CVF_ROM);
    Cvar_Get("sv_referencedPakNames", "", CVF_SYSTEMINFO | CVF_ROM);
    sv_rconPassword = Cvar_Get("rconPassword", "", CVF_TEMP);
    sv_privatePassword = Cvar_Get("sv_privatePassword", "", CVF_TEMP);
    sv_fps = Cvar_Get("sv_fps", "20", CVF_TEMP);
    sv_timeout = Cvar_Get("sv_timeout", "200", CVF_TEMP);
    sv_zombietime = Cvar_Get("sv_zombietime", "2", CVF_TEMP);
    Cvar_Get("nextmap", "", CVF_TEMP);
    sv_allowDownload = Cvar_Get("sv_allowDownload", "0", CVF_SERVERINFO);
    Cvar_Get("sv_dlURL", "", CVF_ARCHIVE | CVF_SERVERINFO);
    sv_master[0] = Cvar_Get("sv_master1", SV_DEFAULT_MASTER, 0);
    for (int i = 1; i < SV_MAX_MASTERS; i++)
        sv_master[i] = Cvar_Get(Com_FormatTemp("sv_master%i", i + 1), "", CVF_ARCHIVE);
    sv_reconnectlimit = Cvar_Get("sv_reconnectlimit", "3", 0);
    sv_showloss = Cvar_Get("sv_showloss", "0", 0);
    sv_padPackets = Cvar_Get("sv_padPackets", "0", 0);
    sv_killserver = Cvar_Get("sv_killserver", "0", 0);
    sv_mapChecksum = Cvar_Get("sv_mapChecksum", "", CVF_ROM);
    sv_lanForceRate = Cvar_Get("sv_lanForceRate", "1", CVF_ARCHIVE);

    SV_BotRegisterCvars();
    SV_BotInitBotLib();
}

// ---------------------------------------------------------------------------
// Client slots

void SV_ClampMaxClients(int minimum)
{
    sv_maxclients = Cvar_Get("sv_maxclients", "8", 0);
    sv_maxclients->changed = 0;
    if (sv_maxclients->intValue < minimum)
        Cvar_SetForced("sv_maxclients", Com_FormatTemp("%i", minimum));
    else if (sv_maxclients->intValue > SV_MAX_CLIENTS)
        Cvar_SetForced("sv_maxclients", Com_FormatTemp("%i", SV_MAX_CLIENTS));
    sv_maxclients->changed = 0;
}

static int SV_SnapshotEntitiesFor(int clients)
{
    return clients * ((com_dedicated && com_dedicated->intValue) ? 2048 : 256);
}

void SV_Startup(void)
{
    if (svs.initialized)
        Com_RaiseError(ERRLVL_FATAL, "SV_Startup: svs.initialized");
    SV_ClampMaxClients(1);
    svs.clientCount = sv_maxclients->intValue;
    svs.clients = (serverClient *)Z_Malloc((int)sizeof(serverClient) * svs.clientCount);
    svs.numSnapshotEntities = SV_SnapshotEntitiesFor(svs.clientCount);
    svs.initialized = 1;
    Cvar_SetForced("sv_running", "1");
}

void SV_ResizeClientArray(void)
{
    int keep = 1;
    for (int i = 0; i < svs.clientCount; i++)
        if (svs.clients[i].state >= CS_CONNECTED)
            keep = i + 1;

    SV_ClampMaxClients(keep);

    int count = sv_maxclients->intValue;
    if (count == svs.clientCount)
        return;

    // Slots that are not kept give back what they hold first.
    for (int i = 0; i < svs.clientCount; i++)
        if (svs.clients[i].state < CS_CONNECTED || i >= keep)
            SV_ReleaseClientResources(&svs.clients[i]);

    serverClient *saved = (serverClient *)Hunk_AllocateTempMemory((int)sizeof(serverClient) * keep);
    for (int i = 0; i < keep; i++) {
        if (svs.clients[i].state >= CS_CONNECTED)
            memcpy(&saved[i], &svs.clients[i], sizeof(serverClient));
        else
            memset(&saved[i], 0, sizeof(serverClient));
    }
    Z_Free(svs.clients);
    svs.clients = (serverClient *)Z_Malloc((int)sizeof(serverClient) * count);
    svs.clientCount = count;
    for (int i = 0; i < keep; i++) {
        if (saved[i].state < CS_CONNECTED)
            continue;
        memcpy(&svs.clients[i], &saved[i], sizeof(serverClient));
        // An empty queue's tail points at the slot's own head field, which
        // has moved; a non-empty one points into the last queued block.
        serverClient *cl = &svs.clients[i];
        if (!cl->sendQueueHead)
            cl->sendQueueTail = &cl->sendQueueHead;
    }
    Hunk_FreeTempMemory(saved);
    svs.numSnapshotEntities = SV_SnapshotEntitiesFor(svs.clientCount);
}

// ---------------------------------------------------------------------------
// Configstrings

const char *SV_ConfigstringText(int index)
{
    if (index < 0 || index >= MAX_CONFIGSTRINGS || !svMap.configstrings[index])
        return "";
    return svMap.configstrings[index];
}

static int SV_SkipsServerinfo(const serverClient *cl)
{
    return cl->gentity && (cl->gentity->serverFlags & SVF_SKIPSERVERINFO);
}

void SV_SendConfigstringTo(serverClient *cl, int index)
{
    const char *text = SV_ConfigstringText(index);
    int length = (int)strlen(text);
    if (length < 1000) {
        SV_SendReliableText(cl, "cs %i \"%s\"\n", index, text);
        return;
    }
    // Long texts travel in pieces that the client joins back together.
    char piece[1000];
    int pos = 0;
    while (pos < length) {
        int remaining = length - pos;
        const char *cmd = pos == 0 ? "bcs0" : remaining < 1000 ? "bcs2" : "bcs1";
        int n = remaining < 999 ? remaining : 999;
        memcpy(piece, text + pos, (size_t)n);
        piece[n] = 0;
        SV_SendReliableText(cl, "%s %i \"%s\"\n", cmd, index, piece);
        pos += n;
    }
}

void SV_SetConfigstring(int index, const char *text)
{
    if (index < 0 || index >= MAX_CONFIGSTRINGS)
        Com_RaiseError(ERRLVL_DROP, "SV_SetConfigstring: bad index %i\n", index);
    if (!text)
        text = "";
    if (svMap.configstrings[index] && !strcmp(text, svMap.configstrings[index]))
        return;
    char *copy = Z_StrDup(text);
    if (svMap.configstrings[index])
        Z_Free(svMap.configstrings[index]);
    svMap.configstrings[index] = copy;

    if (svMap.state != SRV_RUNNING && !svMap.restarting)
        return;
    for (int i = 0; i < svs.clientCount; i++) {
        serverClient *cl = &svs.clients[i];
        if (cl->state == CS_ACTIVE) {
            if (index == 0 && SV_SkipsServerinfo(cl))
                continue;
            SV_SendConfigstringTo(cl, index);
        } else if (cl->state == CS_PRIMED) {
            cl->configstringPending[index] = 1;
        }
    }
}

void SV_FlushPendingConfigstrings(serverClient *cl)
{
    for (int index = 0; index < MAX_CONFIGSTRINGS; index++) {
        if (!cl->configstringPending[index])
            continue;
        if (index == 0 && SV_SkipsServerinfo(cl))
            continue;
        SV_SendConfigstringTo(cl, index);
        cl->configstringPending[index] = 0;
    }
}

void SV_GetConfigstring(int index, char *buffer, int size)
{
    if (size < 1)
        Com_RaiseError(ERRLVL_DROP, "SV_GetConfigstring: bufferSize == %i", size);
    if (index < 0 || index >= MAX_CONFIGSTRINGS)
        Com_RaiseError(ERRLVL_DROP, "SV_GetConfigstring: bad index %i\n", index);
    J_strncpyz(buffer, SV_ConfigstringText(index), size);
}

// ---------------------------------------------------------------------------
// Userinfo

void SV_SetUserinfo(int clientNum, const char *text)
{
    if (!svs.clients || clientNum < 0 || clientNum >= svs.clientCount)
        Com_RaiseError(ERRLVL_DROP, "SV_SetUserinfo: bad index %i\n", clientNum);
    if (!text)
        text = "";
    serverClient *cl = &svs.clients[clientNum];
    J_strncpyz(cl->userinfo, text, sizeof(cl->userinfo));
    J_strncpyz(cl->name, Info_ValueForKey(cl->userinfo, "name"), sizeof(cl->name));
}

void SV_GetUserinfo(int clientNum, char *buffer, int size)
{
    if (size < 1)
        Com_RaiseError(ERRLVL_DROP, "SV_GetUserinfo: bufferSize == %i", size);
    if (!svs.clients || clientNum < 0 || clientNum >= svs.clientCount)
        Com_RaiseError(ERRLVL_DROP, "SV_GetUserinfo: bad index %i\n", clientNum);
    J_strncpyz(buffer, svs.clients[clientNum].userinfo, size);
}

// ---------------------------------------------------------------------------
// Spawning

void SV_BuildBaselines(void)
{
    for (int number = 1; number < svMap.gentityCount; number++) {
        gentity *ent = SV_GentityAt(number);
        if (!ent || !ent->isLinked)
            continue;
        ent->s.number = number;
        svMap.svEntities[number].baseline = ent->s;
    }
}

void SV_ResetMapState(void)
{
    for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
        if (svMap.configstrings[i])
            Z_Free(svMap.configstrings[i]);
    }
    memset(&svMap, 0, sizeof(svMap));
    memset(sv_sectors, 0, sizeof(sv_sectors));
    sv_sectorCount = 0;
}

void SV_TouchCgameModule(void)
{
    int handle;
    FS_FOpenFileRead("vm/cgame.jvm", &handle, 0);
    if (handle)
        FS_CloseHandle(handle);
}

// One game frame of the spawn or restart: 100 ms of level and server time.
void SV_SettleFrame(int withBots)
{
    SV_GameCall(GCALL_RUN_FRAME, svMap.time);
    if (withBots)
        SV_BotAIFrame(svMap.time);
    svMap.time += 100;
    svs.time += 100;
}

void SV_StartMap(const char *mapName, int killBots)
{
    // The name may live in the argument store that the steps below reuse.
    char name[MAX_JPATH];
    J_strncpyz(name, mapName, sizeof(name));

    SV_StopGameModule();
    Com_PrintToConsole("------ Server Initialization ------\n");
    Com_PrintToConsole("Server: %s\n", name);

    CL_PrepareMapLoad();
    CL_ReleaseSubsystems();

    Hunk_Clear();
    CM_ResetMap();

    if (com_sv_running->floatValue == 0)
        SV_Startup();
    else if (sv_maxclients->changed)
        SV_ResizeClientArray();

    FS_ResetPakUsage(0);

    svs.snapshotEntities = (netEntityState_t *)Hunk_Alloc(
        (int)sizeof(netEntityState_t) * svs.numSnapshotEntities, HUNK_PREF_HIGH);
    svs.snapFlagServerBit ^= 4;
    svs.nextSnapshotEntities = 0;

    Cvar_SetForced("nextmap", "map_restart 0");

    for (int i = 0; i < svs.clientCount; i++)
        if (svs.clients[i].state >= CS_CONNECTED)
            svs.clients[i].serverTimeBase = svMap.time;

    SV_ResetMapState();
    for (int i = 0; i < MAX_CONFIGSTRINGS; i++)
        svMap.configstrings[i] = Z_StrDup("");

    Cvar_SetForced("cl_paused", "0");

    srand((unsigned)Com_CurrentMsec());
    int feed = (rand() << 16) ^ rand() ^ Com_CurrentMsec();
    svMap.checksumFeed = feed;
    FS_Remount(feed);

    int checksum = 0;
    CM_LoadMap(Com_FormatTemp("maps/%s.bsp", name), 0, &checksum);
    Cvar_SetForced("mapname", name);
    Cvar_SetForced("sv_mapChecksum", Com_FormatTemp("%i", checksum));

    svMap.serverId = svMap.restartedServerId = svMap.checksumFeedServerId = frameEventTime;
    Cvar_SetForced("sv_serverid", Com_FormatTemp("%i", svMap.serverId));

    SV_BuildSectorTree();

    svMap.state = SRV_LOADING;
    SV_CreateGameModule();
    sv_gametype->changed = 0;

    for (int i = 0; i < 3; i++)
        SV_SettleFrame(1);

    SV_BuildBaselines();

    for (int i = 0; i < svs.clientCount; i++) {
        serverClient *cl = &svs.clients[i];
        if (cl->state < CS_CONNECTED)
            continue;
        int isBot = cl->netchan.remote.type == ADDR_BOT;
        if (isBot && killBots) {
            SV_DisconnectClient(cl, "");
            continue;
        }
        int denied = SV_GameCall(GCALL_CLIENT_CONNECT, i, 0, isBot);
        if (denied) {
            SV_DisconnectClient(cl, SV_GameResultText(denied));
            continue;
        }
        if (!isBot) {
            cl->state = CS_CONNECTED;
            continue;
        }
        cl->state = CS_ACTIVE;
        cl->gentity = SV_GentityAt(i);
        if (cl->gentity)
            cl->gentity->s.number = i;
        cl->deltaBase = -1;
        cl->snapshotDueTime = svs.time;
        SV_GameCall(GCALL_CLIENT_BEGIN, i);
    }

    SV_SettleFrame(1);

    if (sv_pure->intValue) {
        const char *paks = FS_PakChecksumList();
        Cvar_SetForced("sv_paks", paks);
        if (!paks[0])
            Com_PrintToConsole("WARNING: sv_pure set but no PK3 files loaded\n");
        Cvar_SetForced("sv_pakNames", FS_PakNameList());
        if (com_dedicated->intValue)
            SV_TouchCgameModule();
    } else {
        Cvar_SetForced("sv_paks", "");
        Cvar_SetForced("sv_pakNames", "");
    }
    Cvar_SetForced("sv_referencedPaks", FS_UsedPakChecksumList());
    Cvar_SetForced("sv_referencedPakNames", FS_UsedPakNameList());

    // The system info can be longer than the info helpers' buffers hold
    // between calls: keep a copy while the configstring is set.
    static char systemInfo[SV_SYSTEMINFO_BUFFER];
    J_strncpyz(systemInfo, Cvar_BuildBigInfo(CVF_SYSTEMINFO), sizeof(systemInfo));
    cvarChangedFlags &= ~CVF_SYSTEMINFO;
    SV_SetConfigstring(1, systemInfo);
    SV_SetConfigstring(0, Cvar_BuildInfo(CVF_SERVERINFO));
    cvarChangedFlags &= ~CVF_SERVERINFO;

    svMap.state = SRV_RUNNING;
    SV_ForceHeartbeat_f();
    Hunk_PlaceMark();
    Com_PrintToConsole("-----------------------------------\n");
}

// ---------------------------------------------------------------------------
// Shutdown

void SV_NotifyClientsOfShutdown(const char *reason)
{
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < svs.clientCount; i++) {
            serverClient *cl = &svs.clients[i];
            if (cl->state < CS_CONNECTED)
                continue;
            if (cl->netchan.remote.type != ADDR_LOOPBACK) {
                SV_SendReliableText(cl, "print \"%s\n\"\n", reason);
                SV_SendReliableText(cl, "disconnect");
            }
            cl->snapshotDueTime = -1;
            SV_SendSnapshot(cl);
        }
    }
}

void SV_ShutdownServer(const char *reason)
{
    // An error that unwound through a remote-console command lands here.
    SV_ReleaseRconCapture();
    if (!com_sv_running || !com_sv_running->intValue)
        return;

    Com_PrintToConsole("----- Server Shutdown (%s) -----\n", reason);
    if (svs.clients && !errorInProgress)
        SV_NotifyClientsOfShutdown(reason);

    SV_UnregisterOperatorCommands();
    SV_MastersShutdownNotice();
    SV_StopGameModule();
    SV_ResetMapState();
    if (svs.clients) {
        for (int i = 0; i < svs.clientCount; i++)
            SV_ReleaseClientResources(&svs.clients[i]);
        Z_Free(svs.clients);
    }
    memset(&svs, 0, sizeof(svs));

    Cvar_SetForced("sv_running", "0");
    Cvar_SetForced("ui_singlePlayerActive", "0");
    Com_PrintToConsole("---------------------------\n");
    CL_DisconnectAndReset(0);
}
