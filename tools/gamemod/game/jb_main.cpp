// The module's entry, its life cycle, the level frame and the console
// commands.
#include "jb_local.h"

jbLevel level;
jbEntity g_entities[JB_MAX_ENTITIES];
jbClient g_clients[JB_MAX_CLIENTS];

jbCvar g_gamename;
jbCvar g_denyConnect;
jbCvar g_speed;
jbCvar g_logUserCmds;
jbCvar g_gravity;

static void G_Init(int levelTime, int realTime, int restart);
static void G_Shutdown(int restart);
static void G_RunFrame(int levelTime);
static int G_ConsoleCommand(void);

// The entry: the engine's command and its arguments.  Bytecode receives this
// function's parameters from the host's entry frame; the native library's
// vmMain forwards to it.
intptr_t G_Main(int command, int arg0, int arg1, int arg2)
{
    switch (command) {
    case GCALL_INIT:
        G_Init(arg0, arg1, arg2);
        return 0;
    case GCALL_SHUTDOWN:
        G_Shutdown(arg0);
        return 0;
    case GCALL_CLIENT_CONNECT:
        return (intptr_t)G_ClientConnect(arg0, arg1, arg2);
    case GCALL_CLIENT_BEGIN:
        G_ClientBegin(arg0);
        return 0;
    case GCALL_USERINFO_CHANGED:
        G_ClientUserinfoChanged(arg0);
        return 0;
    case GCALL_CLIENT_DISCONNECT:
        G_ClientDisconnect(arg0);
        return 0;
    case GCALL_CLIENT_COMMAND:
        G_ClientCommand(arg0);
        return 0;
    case GCALL_CLIENT_THINK:
        G_ClientThink(arg0);
        return 0;
    case GCALL_RUN_FRAME:
        G_RunFrame(arg0);
        return 0;
    case GCALL_CONSOLE_COMMAND:
        return G_ConsoleCommand();
    case GCALL_BOT_AI_FRAME:
        G_BotAIFrame(arg0);
        return 0;
    default:
        break;
    }
    return -1;
}

void G_PrintLine(const char *text)
{
    char line[JB_MAX_STRING];
    line[0] = 0;
    JB_Strcat(line, JB_MAX_STRING - 1, text);
    JB_Strcat(line, JB_MAX_STRING, "\n");
    trap_Print(line);
}

// Tells the engine where the entities and clients are and how many entity
// numbers are in use (it walks that many for baselines and snapshots).
void G_DeclareGameData(void)
{
    trap_SetGameData(g_entities, level.numEntities, sizeof(jbEntity), g_clients, sizeof(jbClient));
}

static void G_Init(int levelTime, int realTime, int restart)
{
    char text[JB_MAX_STRING];
    int i;
    (void)realTime;   // nothing here is random: every run of a map is the same
    trap_Memset(&level, 0, sizeof(jbLevel));
    trap_Memset(g_entities, 0, sizeof(g_entities));
    trap_Memset(g_clients, 0, sizeof(g_clients));
    level.time = levelTime;
    level.startTime = levelTime;
    level.restarted = restart;

    G_PrintLine("------- Game Initialization -------");
    G_PrintLine("gamename: jbgame");
    trap_CvarRegister(&g_gamename, "gamename", "jbgame", JB_CVAR_SERVERINFO | JB_CVAR_ROM);
    trap_CvarRegister(&g_denyConnect, "g_denyConnect", "", 0);
    trap_CvarRegister(&g_speed, "g_speed", "320", 0);
    trap_CvarRegister(&g_logUserCmds, "g_logUserCmds", "0", 0);
    trap_CvarRegister(&g_gravity, "g_gravity", "800", 0);

    level.maxClients = trap_CvarIntValue("sv_maxclients");
    if (level.maxClients < 1)
        level.maxClients = 1;
    if (level.maxClients > JB_MAX_CLIENTS)
        level.maxClients = JB_MAX_CLIENTS;

    // every slot carries its own number, in use or not
    for (i = 0; i < JB_MAX_ENTITIES; i++) {
        g_entities[i].s.number = i;
        g_entities[i].r.ownerEntity = JB_ENTITYNUM_NONE;
    }
    level.numEntities = JB_MAX_CLIENTS;
    G_DeclareGameData();

    trap_SetConfigstring(JB_CS_GAME_VERSION, JB_GAME_VERSION);
    text[0] = 0;
    JB_CatInt(text, JB_MAX_STRING, levelTime);
    trap_SetConfigstring(JB_CS_LEVEL_START, text);

    G_SpawnMapEntities();
    G_BotLibStart(restart);

    text[0] = 0;
    JB_Strcat(text, JB_MAX_STRING, restart ? "jbgame: level restarted at " : "jbgame: level started at ");
    JB_CatInt(text, JB_MAX_STRING, levelTime);
    G_PrintLine(text);
}

static void G_Shutdown(int restart)
{
    G_BotLibStop(restart);
    G_PrintLine(restart ? "==== ShutdownGame (restart) ====" : "==== ShutdownGame ====");
}

static void G_RunFrame(int levelTime)
{
    int i;
    level.time = levelTime;
    level.frames++;
    trap_CvarUpdate(&g_denyConnect);
    trap_CvarUpdate(&g_speed);
    trap_CvarUpdate(&g_logUserCmds);
    trap_CvarUpdate(&g_gravity);
    for (i = JB_MAX_CLIENTS; i < level.numEntities; i++) {
        jbEntity *ent = &g_entities[i];
        if (!ent->g.inUse)
            continue;
        if (ent->g.kind == JB_KIND_DOOR || ent->g.kind == JB_KIND_PLAT || ent->g.kind == JB_KIND_ROTATING)
            G_RunMover(ent);
    }
}

// ---------------------------------------------------------------------------
// Console commands

static void G_JoinArgs(int first, char *out, int size)
{
    char arg[JB_MAX_STRING];
    int i;
    int count = trap_Argc();
    out[0] = 0;
    for (i = first; i < count; i++) {
        trap_Argv(i, arg, JB_MAX_STRING);
        if (i > first)
            JB_Strcat(out, size, " ");
        JB_Strcat(out, size, arg);
    }
}

static void G_Status(void)
{
    char line[JB_MAX_STRING];
    int players = 0;
    int i;
    for (i = 0; i < level.maxClients; i++) {
        if (g_clients[i].connection != JB_CONNECTION_FREE)
            players++;
    }
    line[0] = 0;
    JB_Strcat(line, JB_MAX_STRING, "gm_status: time ");
    JB_CatInt(line, JB_MAX_STRING, level.time);
    JB_Strcat(line, JB_MAX_STRING, " frames ");
    JB_CatInt(line, JB_MAX_STRING, level.frames);
    JB_Strcat(line, JB_MAX_STRING, " entities ");
    JB_CatInt(line, JB_MAX_STRING, level.numEntities);
    JB_Strcat(line, JB_MAX_STRING, " players ");
    JB_CatInt(line, JB_MAX_STRING, players);
    JB_Strcat(line, JB_MAX_STRING, " movers ");
    JB_CatInt(line, JB_MAX_STRING, level.moverCount);
    G_PrintLine(line);
    for (i = 0; i < level.maxClients; i++) {
        jbClient *c = &g_clients[i];
        if (c->connection == JB_CONNECTION_FREE)
            continue;
        line[0] = 0;
        JB_Strcat(line, JB_MAX_STRING, "  client ");
        JB_CatInt(line, JB_MAX_STRING, i);
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_Strcat(line, JB_MAX_STRING, c->name);
        if (c->connection == JB_CONNECTION_ACTIVE) {
            JB_Strcat(line, JB_MAX_STRING, " at ");
            JB_CatVector(line, JB_MAX_STRING, c->ps.origin);
            JB_Strcat(line, JB_MAX_STRING, c->flying ? " flying" : " walking");
            JB_Strcat(line, JB_MAX_STRING, " commands ");
            JB_CatInt(line, JB_MAX_STRING, c->commandsRun);
        } else {
            JB_Strcat(line, JB_MAX_STRING, " connecting");
        }
        G_PrintLine(line);
    }
    for (i = JB_MAX_CLIENTS; i < level.numEntities; i++) {
        jbEntity *e = &g_entities[i];
        if (!e->g.inUse || (e->g.kind != JB_KIND_DOOR && e->g.kind != JB_KIND_PLAT && e->g.kind != JB_KIND_ROTATING))
            continue;
        line[0] = 0;
        JB_Strcat(line, JB_MAX_STRING, "  mover ");
        JB_CatInt(line, JB_MAX_STRING, i);
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_Strcat(line, JB_MAX_STRING, e->g.classname);
        JB_Strcat(line, JB_MAX_STRING, " at ");
        JB_CatVector(line, JB_MAX_STRING, e->r.linkOrigin);
        if (e->g.kind == JB_KIND_ROTATING) {
            JB_Strcat(line, JB_MAX_STRING, " yaw ");
            JB_CatFloat(line, JB_MAX_STRING, e->r.linkAngles[1], 1);
        }
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_Strcat(line, JB_MAX_STRING, G_MoverStateName(e));
        G_PrintLine(line);
    }
}

static void G_ListEntities(void)
{
    char line[JB_MAX_STRING];
    int i;
    for (i = 0; i < JB_MAX_ENTITIES; i++) {
        jbEntity *e = &g_entities[i];
        if (!e->g.inUse)
            continue;
        if (i >= level.numEntities && i != JB_ENTITYNUM_WORLD)
            continue;
        line[0] = 0;
        JB_CatInt(line, JB_MAX_STRING, i);
        JB_Strcat(line, JB_MAX_STRING, " ");
        JB_Strcat(line, JB_MAX_STRING, e->g.classname);
        JB_Strcat(line, JB_MAX_STRING, e->r.isLinked ? " linked" : " unlinked");
        JB_Strcat(line, JB_MAX_STRING, " at ");
        JB_CatVector(line, JB_MAX_STRING, e->r.linkOrigin);
        G_PrintLine(line);
    }
}

static int G_ConsoleCommand(void)
{
    char cmd[JB_MAX_STRING];
    trap_Argv(0, cmd, JB_MAX_STRING);
    if (!JB_Stricmp(cmd, "gm_status")) {
        G_Status();
        return 1;
    }
    if (!JB_Stricmp(cmd, "gm_ents")) {
        G_ListEntities();
        return 1;
    }
    if (!JB_Stricmp(cmd, "addbot")) {
        G_AddBot();
        return 1;
    }
    if (!JB_Stricmp(cmd, "gm_say")) {
        char text[JB_MAX_STRING];
        char message[JB_MAX_STRING];
        G_JoinArgs(1, text, JB_MAX_STRING);
        if (!text[0]) {
            G_PrintLine("usage: gm_say <text>");
            return 1;
        }
        message[0] = 0;
        JB_Strcat(message, JB_MAX_STRING, "server: ");
        JB_Strcat(message, JB_MAX_STRING, text);
        G_SendPrint(-1, message);
        G_PrintLine(message);
        return 1;
    }
    return 0;
}
