// Operator commands: starting and restarting maps, kicks, the client table,
// the info strings, heartbeats, shutdown and console chat.
#include "server/server_local.h"

#include <stdlib.h>

static void SV_LoadMap_f(void);
static void SV_MapRestart_f(void);
static void SV_KickPlayer_f(void);
static void SV_KickSlot_f(void);
static void SV_PrintStatus_f(void);
static void SV_PrintServerinfo_f(void);
static void SV_PrintSysteminfo_f(void);
static void SV_PrintUserinfo_f(void);
static void SV_StopServer_f(void);
static void SV_ConsoleChat_f(void);

static int sv_commandsRegistered;

void SV_RegisterOperatorCommands(void)
{
    if (sv_commandsRegistered)
        return;
    sv_commandsRegistered = 1;
    Cmd_AddCommand("heartbeat", SV_ForceHeartbeat_f);
    Cmd_AddCommand("kick", SV_KickPlayer_f);
    Cmd_AddCommand("clientkick", SV_KickSlot_f);
    Cmd_AddCommand("status", SV_PrintStatus_f);
    Cmd_AddCommand("serverinfo", SV_PrintServerinfo_f);
    Cmd_AddCommand("systeminfo", SV_PrintSysteminfo_f);
    Cmd_AddCommand("dumpuser", SV_PrintUserinfo_f);
    Cmd_AddCommand("map_restart", SV_MapRestart_f);
    Cmd_AddCommand("sectorlist", SV_PrintSectors_f);
    Cmd_AddCommand("map", SV_LoadMap_f);
    Cmd_AddCommand("devmap", SV_LoadMap_f);
    Cmd_AddCommand("spmap", SV_LoadMap_f);
    Cmd_AddCommand("spdevmap", SV_LoadMap_f);
    Cmd_AddCommand("killserver", SV_StopServer_f);
    if (com_dedicated && com_dedicated->intValue)
        Cmd_AddCommand("say", SV_ConsoleChat_f);
}

// The commands stay for the life of the process.
void SV_UnregisterOperatorCommands(void)
{
}

static int SV_Running(void)
{
    return com_sv_running && com_sv_running->intValue && svs.clients;
}

// The guard of the commands that need a map: says why it refuses.
static int SV_RequireRunning(void)
{
    if (SV_Running())
        return 1;
    Com_PrintToConsole("Server is not running.\n");
    return 0;
}

// ---------------------------------------------------------------------------
// Finding clients

// The player a command names, or null (silently while no map runs).
static const char *SV_PlayerArgument(void)
{
    if (!SV_Running())
        return nullptr;
    if (Cmd_ArgCount() < 2) {
        Com_PrintToConsole("No player specified.\n");
        return nullptr;
    }
    return Cmd_ArgAt(1);
}

static int SV_AllDigits(const char *s)
{
    if (!*s)
        return 0;
    for (; *s; s++)
        if (*s < '0' || *s > '9')
            return 0;
    return 1;
}

serverClient *SV_FindClientByName(void)
{
    const char *s = SV_PlayerArgument();
    if (!s)
        return nullptr;
    if (SV_AllDigits(s) && strlen(s) < 9) {
        int slot = atoi(s);
        if (slot >= 0 && slot < svs.clientCount && svs.clients[slot].state != CS_FREE)
            return &svs.clients[slot];
    }
    for (int i = 0; i < svs.clientCount; i++) {
        serverClient *cl = &svs.clients[i];
        if (cl->state == CS_FREE)
            continue;
        if (!Str_CompareNoCase(cl->name, s))
            return cl;
        char clean[sizeof(cl->name)];
        J_strncpyz(clean, cl->name, sizeof(clean));
        Str_StripColorCodes(clean);
        if (!Str_CompareNoCase(clean, s))
            return cl;
    }
    Com_PrintToConsole("Player %s is not on the server\n", s);
    return nullptr;
}

serverClient *SV_FindClientBySlot(void)
{
    const char *s = SV_PlayerArgument();
    if (!s)
        return nullptr;
    for (const char *p = s; *p; p++) {
        if (*p < '0' || *p > '9') {
            Com_PrintToConsole("Bad slot number: %s\n", s);
            return nullptr;
        }
    }
    int slot = strlen(s) < 9 ? atoi(s) : -1;
    if (slot < 0 || slot >= svs.clientCount) {
        Com_PrintToConsole("Bad client slot: %i\n", slot);
        return nullptr;
    }
    if (svs.clients[slot].state == CS_FREE) {
        Com_PrintToConsole("Client %i is not active\n", slot);
        return nullptr;
    }
    return &svs.clients[slot];
}

// ---------------------------------------------------------------------------
// Maps

static void SV_LoadMap_f(void)
{
    char map[MAX_JPATH];
    J_strncpyz(map, Cmd_ArgAt(1), sizeof(map));
    char command[32];
    J_strncpyz(command, Cmd_ArgAt(0), sizeof(command));

    char path[MAX_JPATH];
    Com_sprintf(path, sizeof(path), "maps/%s.bsp", map);
    if (FS_ReadFile(path, nullptr) == -1) {
        Com_PrintToConsole("Can't find map %s\n", path);
        return;
    }

    sv_gametype = Cvar_Get("g_gametype", "0", CVF_USERINFO | CVF_SERVERINFO | CVF_LATCH);

    int cheats, killBots;
    if (!Str_CompareNoCaseN(command, "sp", 2)) {
        Cvar_SetForced("g_gametype", "2");
        Cvar_SetForced("g_doWarmup", "0");
        Cvar_SetChecked("sv_maxclients", "8");
        killBots = 1;
        cheats = !Str_CompareNoCase(command, "spdevmap");
    } else {
        if (!Str_CompareNoCase(command, "devmap")) {
            cheats = 1;
            killBots = 1;
        } else {
            cheats = 0;
            killBots = 0;
        }
        if (sv_gametype->intValue == 2)
            Cvar_SetForced("g_gametype", "0");
    }

    SV_StartMap(map, killBots);
    Cvar_SetForced("sv_cheats", cheats ? "1" : "0");
}

static void SV_MapRestart_f(void)
{
    if (svMap.serverId == frameEventTime && svMap.state != SRV_IDLE)
        return;
    if (!SV_RequireRunning())
        return;
    if (svMap.restartTime)
        return;

    int delay = Cmd_ArgCount() > 1 ? atoi(Cmd_ArgAt(1)) : 5;
    if (delay && !Cvar_FloatValue("g_doWarmup")) {
        svMap.restartTime = svMap.time + delay * 1000;
        SV_SetConfigstring(5, Com_FormatTemp("%i", svMap.restartTime));
        return;
    }

    if (sv_maxclients->changed || sv_gametype->changed) {
        Com_PrintToConsole("variable change -- restarting.\n");
        char map[MAX_JPATH];
        J_strncpyz(map, sv_mapname->value, sizeof(map));
        SV_StartMap(map, 0);
        return;
    }

    svs.snapFlagServerBit ^= 4;
    svMap.restartedServerId = svMap.serverId;
    svMap.serverId = frameEventTime;
    Cvar_SetForced("sv_serverid", Com_FormatTemp("%i", svMap.serverId));

    svMap.state = SRV_LOADING;
    svMap.restarting = 1;
    SV_RestartGameModule();
    for (int i = 0; i < 3; i++)
        SV_SettleFrame(0);
    svMap.state = SRV_RUNNING;
    svMap.restarting = 0;

    for (int i = 0; i < svs.clientCount; i++) {
        serverClient *cl = &svs.clients[i];
        if (cl->state < CS_CONNECTED)
            continue;
        int isBot = cl->netchan.remote.type == ADDR_BOT;
        SV_QueueReliableCommand(cl, "map_restart\n");
        int denied = SV_GameCall(GCALL_CLIENT_CONNECT, i, 0, isBot);
        if (denied) {
            SV_DisconnectClient(cl, SV_GameResultText(denied));
            Com_PrintToConsole("SV_MapRestart_f(%d): dropped client %i - denied!\n", delay, i);
            continue;
        }
        cl->state = CS_ACTIVE;
        netUserCmd_t last = cl->lastUserCmd;
        SV_ClientBeginPlay(cl, &last);
    }

    SV_GameCall(GCALL_RUN_FRAME, svMap.time);
    svMap.time += 100;
    svs.time += 100;
}

// ---------------------------------------------------------------------------
// Kicks

static void SV_Kick(serverClient *cl)
{
    if (cl->netchan.remote.type == ADDR_LOOPBACK) {
        SV_SendReliableText(nullptr, "print \"%s\"", "Cannot kick host player\n");
        return;
    }
    SV_DisconnectClient(cl, "was kicked");
    cl->lastPacketTime = svs.time;   // its zombie period starts now
}

static void SV_KickPlayer_f(void)
{
    if (!SV_RequireRunning())
        return;
    if (Cmd_ArgCount() != 2) {
        Com_PrintToConsole("Usage: kick <player name>\nkick all = kick everyone\nkick allbots = kick all bots\n");
        return;
    }
    serverClient *cl = SV_FindClientByName();
    if (cl) {
        SV_Kick(cl);
        return;
    }
    const char *arg = Cmd_ArgAt(1);
    int all = !Str_CompareNoCase(arg, "all");
    int bots = !Str_CompareNoCase(arg, "allbots");
    if (!all && !bots)
        return;
    for (int i = 0; i < svs.clientCount; i++) {
        serverClient *c = &svs.clients[i];
        if (c->state == CS_FREE)
            continue;
        int type = c->netchan.remote.type;
        if (all && type == ADDR_LOOPBACK)
            continue;
        if (bots && type != ADDR_BOT)
            continue;
        SV_Kick(c);   // the host player was passed over above
    }
}

static void SV_KickSlot_f(void)
{
    if (!SV_RequireRunning())
        return;
    if (Cmd_ArgCount() != 2) {
        Com_PrintToConsole("Usage: kicknum <client number>\n");
        return;
    }
    serverClient *cl = SV_FindClientBySlot();
    if (cl)
        SV_Kick(cl);
}

// ---------------------------------------------------------------------------
// Reports

static void SV_PrintStatus_f(void)
{
    if (!SV_RequireRunning())
        return;
    Com_PrintToConsole("map: %s\n", sv_mapname->value);
    Com_PrintToConsole("num score ping name            lastmsg address               jport rate\n");
    Com_PrintToConsole("--- ----- ---- --------------- ------- --------------------- ----- -----\n");
    for (int i = 0; i < svs.clientCount; i++) {
        serverClient *cl = &svs.clients[i];
        if (cl->state == CS_FREE)
            continue;
        char line[512];
        int n = 0;
        netPlayerState_t *ps = SV_GameClientAt(i);
        n += snprintf(line + n, sizeof(line) - n, "%3i %5i ", i, ps ? ps->persistant[0] : 0);
        if (cl->state == CS_CONNECTED)
            n += snprintf(line + n, sizeof(line) - n, "CNCT ");
        else if (cl->state == CS_ZOMBIE)
            n += snprintf(line + n, sizeof(line) - n, "ZMBI ");
        else
            n += snprintf(line + n, sizeof(line) - n, "%4i ", cl->ping < 9999 ? cl->ping : 9999);
        n += snprintf(line + n, sizeof(line) - n, "%s^7", cl->name);
        for (int j = (int)strlen(cl->name); j < 16; j++)
            line[n++] = ' ';
        n += snprintf(line + n, sizeof(line) - n, "%7i ", svs.time - cl->lastPacketTime);
        const char *address = NET_FormatAddress(cl->netchan.remote);
        n += snprintf(line + n, sizeof(line) - n, "%s", address);
        for (int j = (int)strlen(address); j < 22; j++)
            line[n++] = ' ';
        n += snprintf(line + n, sizeof(line) - n, "%5i %5i\n", cl->netchan.jport, cl->rate);
        Com_PrintToConsole("%s", line);
    }
    Com_PrintToConsole("\n");
}

static void SV_PrintServerinfo_f(void)
{
    Com_PrintToConsole("Server info settings:\n");
    Info_PrintKeyValues(Cvar_BuildInfo(CVF_SERVERINFO));
}

static void SV_PrintSysteminfo_f(void)
{
    Com_PrintToConsole("System info settings:\n");
    Info_PrintKeyValues(Cvar_BuildInfo(CVF_SYSTEMINFO));
}

static void SV_PrintUserinfo_f(void)
{
    if (!SV_RequireRunning())
        return;
    if (Cmd_ArgCount() != 2) {
        Com_PrintToConsole("Usage: info <userid>\n");
        return;
    }
    serverClient *cl = SV_FindClientByName();
    if (!cl)
        return;
    Com_PrintToConsole("userinfo\n");
    Com_PrintToConsole("--------\n");
    Info_PrintKeyValues(cl->userinfo);
}

void SV_ForceHeartbeat_f(void)
{
    svs.nextHeartbeatTime = -9999999;
}

static void SV_StopServer_f(void)
{
    SV_ShutdownServer("killserver");
}

static void SV_ConsoleChat_f(void)
{
    if (!SV_RequireRunning())
        return;
    if (Cmd_ArgCount() < 2)
        return;
    char text[MAX_STRING_CHARS];
    J_strncpyz(text, Cmd_JoinArgs(), sizeof(text));
    char *p = text;
    if (*p == '"') {
        p++;
        size_t n = strlen(p);
        if (n)
            p[n - 1] = 0;
    }
    char line[MAX_STRING_CHARS];
    Com_sprintf(line, sizeof(line), "console: %.1014s", p);
    SV_SendReliableText(nullptr, "chat \"%s\n\"", line);
}
