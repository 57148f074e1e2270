// Clients: connecting, entering the world, names, leaving, their commands
// and their moves.
#include "jb_local.h"

static char g_denialText[JB_MAX_STRING];

static int G_ValidClient(int clientNum)
{
    return clientNum >= 0 && clientNum < level.maxClients;
}

// "print" to one client, or to everyone with -1.  The text is cleaned of
// what would end the quotes; the line break is the command's own.
void G_SendPrint(int clientNum, const char *text)
{
    char command[JB_MAX_STRING];
    char clean[JB_MAX_STRING];
    JB_CleanText(clean, text, JB_MAX_STRING - 16);
    command[0] = 0;
    JB_Strcat(command, JB_MAX_STRING, "print \"");
    JB_Strcat(command, JB_MAX_STRING, clean);
    JB_Strcat(command, JB_MAX_STRING, "\n\"");
    trap_SendServerCommand(clientNum, command);
}

static void G_AnnounceClient(jbClient *client, const char *what)
{
    char text[JB_MAX_STRING];
    text[0] = 0;
    JB_Strcat(text, JB_MAX_STRING, client->name);
    JB_Strcat(text, JB_MAX_STRING, what);
    G_SendPrint(-1, text);
    G_PrintLine(text);
}

static void G_ReadName(int clientNum, char *name)
{
    char info[JB_MAX_STRING];
    char raw[JB_MAX_STRING];
    trap_GetUserinfo(clientNum, info, JB_MAX_STRING);
    JB_InfoValue(info, "name", raw, JB_MAX_STRING);
    JB_CleanText(name, raw, JB_NAME);
    if (!name[0])
        JB_Strcpy(name, "player", JB_NAME);
}

static void G_SetPlayerConfigstring(int clientNum)
{
    jbClient *client = &g_clients[clientNum];
    char text[JB_MAX_STRING];
    text[0] = 0;
    JB_Strcat(text, JB_MAX_STRING, "n\\");
    JB_Strcat(text, JB_MAX_STRING, client->name);
    JB_Strcat(text, JB_MAX_STRING, "\\m\\");
    JB_Strcat(text, JB_MAX_STRING, client->flying ? "fly" : "walk");
    trap_SetConfigstring(JB_CS_PLAYERS + clientNum, text);
}

// 0 accepts; a denial is a text in module memory the engine shows the client.
const char *G_ClientConnect(int clientNum, int firstTime, int isBot)
{
    jbClient *client;
    char text[JB_MAX_STRING];
    if (!G_ValidClient(clientNum))
        return "jbgame: no such client slot";
    trap_CvarUpdate(&g_denyConnect);
    if (g_denyConnect.text[0]) {
        JB_Strcpy(g_denialText, g_denyConnect.text, JB_MAX_STRING);
        return g_denialText;
    }
    client = &g_clients[clientNum];
    trap_Memset(client, 0, sizeof(jbClient));
    client->connection = JB_CONNECTION_CONNECTING;
    client->isBot = isBot;
    G_ReadName(clientNum, client->name);
    G_SetPlayerConfigstring(clientNum);
    text[0] = 0;
    JB_Strcat(text, JB_MAX_STRING, "ClientConnect: ");
    JB_CatInt(text, JB_MAX_STRING, clientNum);
    JB_Strcat(text, JB_MAX_STRING, " ");
    JB_Strcat(text, JB_MAX_STRING, client->name);
    G_PrintLine(text);
    if (firstTime)
        G_AnnounceClient(client, " connected");
    return 0;
}

// Whether a player's entity touches the box.
int G_PlayerInBox(float *mins, float *maxs)
{
    int list[JB_MAX_CLIENTS];
    int count;
    int i;
    count = trap_EntitiesInBox(mins, maxs, list, JB_MAX_CLIENTS);
    for (i = 0; i < count; i++) {
        int n = list[i];
        if (n >= 0 && n < JB_MAX_CLIENTS && g_entities[n].g.kind == JB_KIND_PLAYER)
            return 1;
    }
    return 0;
}

static int G_SpotOccupied(jbEntity *spot)
{
    float mins[3];
    float maxs[3];
    VecSet(mins, JB_PLAYER_MINS_XY, JB_PLAYER_MINS_XY, JB_PLAYER_MINS_Z);
    VecSet(maxs, JB_PLAYER_MAXS_XY, JB_PLAYER_MAXS_XY, JB_PLAYER_MAXS_Z);
    VecAdd(spot->s.origin, mins, mins);
    VecAdd(spot->s.origin, maxs, maxs);
    return G_PlayerInBox(mins, maxs);
}

// The spawn points are taken in turn, skipping those a player stands on;
// when all are taken the next in turn is used anyway.
static jbEntity *G_SelectSpawnPoint(void)
{
    int count = level.spawnPointCount;
    int k;
    jbEntity *spot;
    if (count == 0)
        return 0;
    for (k = 0; k < count; k++) {
        int idx = (level.nextSpawnPoint + k) % count;
        spot = &g_entities[level.spawnPoints[idx]];
        if (!G_SpotOccupied(spot)) {
            level.nextSpawnPoint = (idx + 1) % count;
            return spot;
        }
    }
    spot = &g_entities[level.spawnPoints[level.nextSpawnPoint]];
    level.nextSpawnPoint = (level.nextSpawnPoint + 1) % count;
    return spot;
}

static void G_PlayerToEntity(jbClient *client, jbEntity *ent)
{
    ent->s.eType = ET_PLAYER;
    ent->s.clientNum = client->ps.clientNum;
    ent->s.pos.trType = TR_INTERPOLATE;
    ent->s.pos.trTime = level.time;
    VecCopy(client->ps.origin, ent->s.pos.trBase);
    VecCopy(client->ps.velocity, ent->s.pos.trDelta);
    ent->s.apos.trType = TR_INTERPOLATE;
    VecCopy(client->ps.viewangles, ent->s.apos.trBase);
    VecCopy(client->ps.origin, ent->s.origin);
    ent->s.groundEntityNum = client->ps.groundEntityNum;
    VecCopy(client->ps.origin, ent->r.linkOrigin);
    trap_LinkEntity(ent);
}

static void G_SpawnPlayer(int clientNum)
{
    jbClient *client = &g_clients[clientNum];
    jbEntity *ent = &g_entities[clientNum];
    jbEntity *spot = G_SelectSpawnPoint();
    jbUserCmd cmd;
    float origin[3];
    float yaw = 0.0f;
    int ping = client->ps.ping;
    int i;

    VecSet(origin, 0.0f, 0.0f, 0.0f);
    if (spot) {
        VecCopy(spot->s.origin, origin);
        yaw = spot->g.spawnAngle;
    } else {
        G_PrintLine("jbgame: the map has no spawn points");
    }
    origin[2] = origin[2] + 1.0f;   // clear of the floor the point stands on

    trap_GetUsercmd(clientNum, &cmd);
    trap_Memset(&client->ps, 0, sizeof(jbPlayerState));
    client->ps.ping = ping;
    client->ps.clientNum = clientNum;
    client->ps.commandTime = cmd.cmdTime;
    VecCopy(origin, client->ps.origin);
    // the view starts where the spawn point faces, whatever the client aims at
    client->ps.viewangles[1] = yaw;
    for (i = 0; i < 3; i++)
        client->ps.delta_angles[i] = (JB_AngleToShort(client->ps.viewangles[i]) - cmd.aimAngles[i]) & 65535;
    client->ps.groundEntityNum = JB_ENTITYNUM_NONE;
    client->ps.viewheight = JB_VIEWHEIGHT;
    client->ps.gravity = g_gravity.integer;
    client->ps.speed = g_speed.integer;
    client->ps.pm_type = client->flying ? 1 : 0;
    client->ps.stats[0] = 100;
    client->ps.persistant[0] = 0;
    client->spawnCount++;

    trap_Memset(ent, 0, sizeof(jbEntity));
    ent->s.number = clientNum;
    ent->g.inUse = 1;
    ent->g.kind = JB_KIND_PLAYER;
    ent->g.client = client;
    JB_Strcpy(ent->g.classname, "player", JB_CLASSNAME);
    VecSet(ent->r.boxMin, JB_PLAYER_MINS_XY, JB_PLAYER_MINS_XY, JB_PLAYER_MINS_Z);
    VecSet(ent->r.boxMax, JB_PLAYER_MAXS_XY, JB_PLAYER_MAXS_XY, JB_PLAYER_MAXS_Z);
    ent->r.contentMask = JB_CONTENTS_BODY;
    ent->r.ownerEntity = JB_ENTITYNUM_NONE;
    ent->r.serverFlags = client->isBot ? SVF_BOTCLIENT : 0;
    G_PlayerToEntity(client, ent);
}

void G_ClientBegin(int clientNum)
{
    jbClient *client;
    char text[JB_MAX_STRING];
    if (!G_ValidClient(clientNum))
        return;
    client = &g_clients[clientNum];
    if (client->connection == JB_CONNECTION_FREE) {
        // begun without a connect: take the userinfo as it stands
        trap_Memset(client, 0, sizeof(jbClient));
        G_ReadName(clientNum, client->name);
    }
    if (g_entities[clientNum].g.inUse)
        trap_UnlinkEntity(&g_entities[clientNum]);
    client->connection = JB_CONNECTION_ACTIVE;
    G_SetPlayerConfigstring(clientNum);
    G_SpawnPlayer(clientNum);
    text[0] = 0;
    JB_Strcat(text, JB_MAX_STRING, "ClientBegin: ");
    JB_CatInt(text, JB_MAX_STRING, clientNum);
    JB_Strcat(text, JB_MAX_STRING, " at ");
    JB_CatVector(text, JB_MAX_STRING, client->ps.origin);
    G_PrintLine(text);
    G_AnnounceClient(client, " entered the game");
}

void G_ClientUserinfoChanged(int clientNum)
{
    jbClient *client;
    char name[JB_NAME];
    if (!G_ValidClient(clientNum))
        return;
    client = &g_clients[clientNum];
    if (client->connection == JB_CONNECTION_FREE)
        return;
    G_ReadName(clientNum, name);
    if (JB_Strcmp(name, client->name)) {
        char text[JB_MAX_STRING];
        text[0] = 0;
        JB_Strcat(text, JB_MAX_STRING, client->name);
        JB_Strcat(text, JB_MAX_STRING, " renamed to ");
        JB_Strcat(text, JB_MAX_STRING, name);
        JB_Strcpy(client->name, name, JB_NAME);
        if (client->connection == JB_CONNECTION_ACTIVE) {
            G_SendPrint(-1, text);
            G_PrintLine(text);
        }
    }
    G_SetPlayerConfigstring(clientNum);
}

void G_ClientDisconnect(int clientNum)
{
    jbClient *client;
    jbEntity *ent;
    if (!G_ValidClient(clientNum))
        return;
    client = &g_clients[clientNum];
    ent = &g_entities[clientNum];
    if (client->connection == JB_CONNECTION_FREE)
        return;
    if (client->connection == JB_CONNECTION_ACTIVE)
        G_AnnounceClient(client, " disconnected");
    if (ent->g.inUse)
        G_FreeEntity(ent);
    trap_SetConfigstring(JB_CS_PLAYERS + clientNum, "");
    trap_Memset(client, 0, sizeof(jbClient));
}

static void G_JoinClientArgs(char *out, int size)
{
    char arg[JB_MAX_STRING];
    int count = trap_Argc();
    int i;
    out[0] = 0;
    for (i = 1; i < count; i++) {
        trap_Argv(i, arg, JB_MAX_STRING);
        if (i > 1)
            JB_Strcat(out, size, " ");
        JB_Strcat(out, size, arg);
    }
}

void G_ClientCommand(int clientNum)
{
    jbClient *client;
    char cmd[JB_MAX_STRING];
    char text[JB_MAX_STRING];
    if (!G_ValidClient(clientNum))
        return;
    client = &g_clients[clientNum];
    if (client->connection != JB_CONNECTION_ACTIVE)
        return;
    trap_Argv(0, cmd, JB_MAX_STRING);
    text[0] = 0;
    if (!JB_Stricmp(cmd, "say")) {
        char said[JB_MAX_STRING];
        G_JoinClientArgs(said, JB_MAX_STRING);
        JB_Strcat(text, JB_MAX_STRING, client->name);
        JB_Strcat(text, JB_MAX_STRING, ": ");
        JB_Strcat(text, JB_MAX_STRING, said);
        G_SendPrint(-1, text);
        G_PrintLine(text);
        return;
    }
    if (!JB_Stricmp(cmd, "fly")) {
        client->flying = !client->flying;
        client->ps.pm_type = client->flying ? 1 : 0;
        G_SetPlayerConfigstring(clientNum);
        G_SendPrint(clientNum, client->flying ? "fly on" : "fly off");
        return;
    }
    if (!JB_Stricmp(cmd, "where")) {
        JB_CatVector(text, JB_MAX_STRING, client->ps.origin);
        G_SendPrint(clientNum, text);
        return;
    }
    JB_Strcat(text, JB_MAX_STRING, "unknown command ");
    JB_Strcat(text, JB_MAX_STRING, cmd);
    G_SendPrint(clientNum, text);
}

// One line per command run, for tests that check what the client sent:
// "usercmd <client> <time> <pitch> <yaw> <roll> <buttons> <weapon> <forward> <right> <up>".
static void G_LogUserCmd(int clientNum, jbUserCmd *cmd)
{
    char text[JB_MAX_STRING];
    int i;
    text[0] = 0;
    JB_Strcat(text, JB_MAX_STRING, "usercmd ");
    JB_CatInt(text, JB_MAX_STRING, clientNum);
    JB_Strcat(text, JB_MAX_STRING, " ");
    JB_CatInt(text, JB_MAX_STRING, cmd->cmdTime);
    for (i = 0; i < 3; i++) {
        JB_Strcat(text, JB_MAX_STRING, " ");
        JB_CatInt(text, JB_MAX_STRING, cmd->aimAngles[i]);
    }
    JB_Strcat(text, JB_MAX_STRING, " ");
    JB_CatInt(text, JB_MAX_STRING, cmd->buttonBits);
    JB_Strcat(text, JB_MAX_STRING, " ");
    JB_CatInt(text, JB_MAX_STRING, cmd->weaponNum);
    JB_Strcat(text, JB_MAX_STRING, " ");
    JB_CatInt(text, JB_MAX_STRING, cmd->moveForward);
    JB_Strcat(text, JB_MAX_STRING, " ");
    JB_CatInt(text, JB_MAX_STRING, cmd->moveRight);
    JB_Strcat(text, JB_MAX_STRING, " ");
    JB_CatInt(text, JB_MAX_STRING, cmd->moveUp);
    G_PrintLine(text);
}

void G_ClientThink(int clientNum)
{
    jbClient *client;
    jbUserCmd cmd;
    int msec;
    if (!G_ValidClient(clientNum))
        return;
    client = &g_clients[clientNum];
    if (client->connection != JB_CONNECTION_ACTIVE || g_entities[clientNum].g.kind != JB_KIND_PLAYER)
        return;
    trap_GetUsercmd(clientNum, &cmd);
    msec = cmd.cmdTime - client->ps.commandTime;
    if (msec <= 0)
        return;   // an old or repeated command
    if (msec > 200)
        msec = 200;   // a long stall moves the player no further than 200 ms would
    if (g_logUserCmds.integer)
        G_LogUserCmd(clientNum, &cmd);
    G_SetViewAngles(client, &cmd);
    G_MovePlayer(client, &cmd, msec);
    client->ps.commandTime = cmd.cmdTime;
    client->lastThinkTime = level.time;
    client->commandsRun++;
    G_PlayerToEntity(client, &g_entities[clientNum]);
}
