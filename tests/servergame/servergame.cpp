// The server tests' game module ("jbgamex86.dll"): just enough rules to
// drive the server end to end.  It declares its entity and client arrays,
// spawns the map's doors and a configurable crowd of extra entities, puts
// each client's player entity at the spawn point, moves it by its user
// commands, and answers a few client and console commands that the tests
// use to reach engine services.
//
// Cvars read at start-up:
//   tg_entities  extra entities spawned around the spawn point (default 0)
//   tg_movers    how many of them move every frame (default 0)
//   tg_spacing   distance between extra entities (default 24)
//   tg_flags     server flags given to the extra entities (default 0)
//   tg_late      1: spawn the extra entities one second into the level,
//                after the baselines (a gamestate has room for a few hundred)
//   tg_scatter   1: spread the extra entities over the three rooms of the
//                generated rooms map instead of around the spawn point
//
// Like a real game it publishes each player's name to every client as
// configstring TG_PLAYER_CS + client number whenever the userinfo changes.
#include "server/game_api.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>

typedef intptr_t (*systemCall_t)(intptr_t number, ...);

static systemCall_t engine;

struct testEntity {
    gentity g;
    int inUse;
    float base[3];
    int extra[4];   // the record is larger than the engine's view
};

struct testClient {
    netPlayerState_t ps;
    int connected;
    int spare[8];
};

static testEntity entities[MAX_GENTITIES];
static testClient clients[64];
static int entityCount;
static int maxClients;
static int levelTime;
static float spawnOrigin[3];
static int moverCount, extraFirst, extraCount;
static int lateSpawn;
static char denial[] = "Denied by the test game";
enum { TG_PLAYER_CS = 544 };

// ---------------------------------------------------------------------------
// Small helpers

static void Print(const char *fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    engine(GSYS_PRINT, text);
}

static int CvarInt(const char *name, const char *def)
{
    engine(GSYS_CVAR_REGISTER, (intptr_t)0, name, def, (intptr_t)0);
    return (int)engine(GSYS_CVAR_INT_VALUE, name);
}

static void Arg(int n, char *buffer, int size)
{
    engine(GSYS_ARGV, (intptr_t)n, buffer, (intptr_t)size);
}

// The value of a key in an info string ("" when absent).
static void InfoValue(const char *info, const char *key, char *out, int size)
{
    out[0] = 0;
    const char *p = info;
    char k[256], v[256];
    while (*p == '\\') {
        p++;
        int n = 0;
        while (*p && *p != '\\' && n < 255)
            k[n++] = *p++;
        k[n] = 0;
        if (*p != '\\')
            return;
        p++;
        n = 0;
        while (*p && *p != '\\' && n < 255)
            v[n++] = *p++;
        v[n] = 0;
        if (!strcmp(k, key)) {
            snprintf(out, (size_t)size, "%s", v);
            return;
        }
    }
}

static void DeclareData(void)
{
    engine(GSYS_SET_GAME_DATA, entities, (intptr_t)entityCount, (intptr_t)sizeof(testEntity), clients,
           (intptr_t)sizeof(testClient));
}

static testEntity *NewEntity(void)
{
    if (entityCount >= ENTITYNUM_WORLD)
        return nullptr;
    testEntity *e = &entities[entityCount];
    memset(e, 0, sizeof(*e));
    e->inUse = 1;
    e->g.s.number = entityCount;
    e->g.ownerEntity = ENTITYNUM_NONE;
    entityCount++;
    DeclareData();
    return e;
}

static void SetOrigin(testEntity *e, const float *o)
{
    for (int i = 0; i < 3; i++) {
        e->g.linkOrigin[i] = o[i];
        e->g.s.origin[i] = o[i];
        e->g.s.pos.trBase[i] = o[i];
    }
}

// ---------------------------------------------------------------------------
// Map entities

static void SpawnMapEntities(void)
{
    char token[1024];
    char classname[128], origin[128], model[64];
    while (engine(GSYS_ENTITY_TOKEN, token, (intptr_t)sizeof(token))) {
        if (strcmp(token, "{"))
            break;
        classname[0] = origin[0] = model[0] = 0;
        for (;;) {
            char key[1024];
            if (!engine(GSYS_ENTITY_TOKEN, key, (intptr_t)sizeof(key)) || !strcmp(key, "}"))
                break;
            engine(GSYS_ENTITY_TOKEN, token, (intptr_t)sizeof(token));
            if (!strcmp(key, "classname"))
                snprintf(classname, sizeof(classname), "%s", token);
            else if (!strcmp(key, "origin"))
                snprintf(origin, sizeof(origin), "%s", token);
            else if (!strcmp(key, "model"))
                snprintf(model, sizeof(model), "%s", token);
        }
        if (!strcmp(classname, "info_player_start") && origin[0])
            sscanf(origin, "%f %f %f", &spawnOrigin[0], &spawnOrigin[1], &spawnOrigin[2]);
        if (model[0] == '*') {
            testEntity *e = NewEntity();
            if (!e)
                continue;
            e->g.s.eType = 4;
            engine(GSYS_SET_BRUSH_MODEL, &e->g, model);
        }
    }
}

static void SpawnExtraEntities(void)
{
    int count = CvarInt("tg_entities", "0");
    int spacing = CvarInt("tg_spacing", "24");
    int flags = CvarInt("tg_flags", "0");
    int scatter = CvarInt("tg_scatter", "0");
    // Room a, room b, room c of the rooms map (inner bounds, floor at 0).
    static const float rooms[3][4] = {{-500, -240, -20, 240}, {30, -240, 500, 240}, {30, 290, 500, 750}};
    unsigned seed = 12345;
    moverCount = CvarInt("tg_movers", "0");
    extraFirst = entityCount;
    extraCount = 0;
    for (int i = 0; i < count; i++) {
        testEntity *e = NewEntity();
        if (!e)
            break;
        float o[3] = {spawnOrigin[0] + (float)((i % 10) - 5) * spacing,
                      spawnOrigin[1] + (float)(((i / 10) % 10) - 5) * spacing,
                      spawnOrigin[2] + (float)(i / 100) * 4};
        if (scatter) {
            const float *r = rooms[i % 3];
            seed = seed * 1103515245u + 12345u;
            o[0] = r[0] + (float)((seed >> 16) % 1000) / 1000.0f * (r[2] - r[0]);
            seed = seed * 1103515245u + 12345u;
            o[1] = r[1] + (float)((seed >> 16) % 1000) / 1000.0f * (r[3] - r[1]);
            seed = seed * 1103515245u + 12345u;
            o[2] = 16 + (float)((seed >> 16) % 200);
        }
        memcpy(e->base, o, sizeof(o));
        SetOrigin(e, o);
        e->g.s.eType = 2;
        e->g.s.modelindex = 1 + i % 7;
        e->g.serverFlags = flags;
        for (int k = 0; k < 3; k++) {
            e->g.boxMin[k] = -4;
            e->g.boxMax[k] = 4;
        }
        e->g.contentMask = 0;
        engine(GSYS_LINK_ENTITY, &e->g);
        extraCount++;
    }
}

// ---------------------------------------------------------------------------
// Clients

static void ClientBegin(int c)
{
    testEntity *e = &entities[c];
    memset(e, 0, sizeof(*e));
    e->inUse = 1;
    e->g.s.number = c;
    e->g.s.eType = 1;
    e->g.s.clientNum = c;
    e->g.ownerEntity = ENTITYNUM_NONE;
    float o[3] = {spawnOrigin[0] + (float)((c % 8) * 36 - 144), spawnOrigin[1] + (float)((c / 8) * 36 - 144),
                  spawnOrigin[2]};
    SetOrigin(e, o);
    for (int k = 0; k < 2; k++) {
        e->g.boxMin[k] = -15;
        e->g.boxMax[k] = 15;
    }
    e->g.boxMin[2] = -24;
    e->g.boxMax[2] = 32;
    e->g.contentMask = 0x2000000;
    engine(GSYS_LINK_ENTITY, &e->g);

    testClient *cl = &clients[c];
    memset(&cl->ps, 0, sizeof(cl->ps));
    cl->connected = 1;
    cl->ps.clientNum = c;
    memcpy(cl->ps.origin, o, sizeof(o));
    cl->ps.viewheight = 26;
}

static void ClientThink(int c)
{
    netUserCmd_t cmd;
    engine(GSYS_GET_USERCMD, (intptr_t)c, &cmd);
    testClient *cl = &clients[c];
    testEntity *e = &entities[c];
    cl->ps.commandTime = cmd.cmdTime;
    cl->ps.origin[0] += cmd.moveForward / 16.0f;
    cl->ps.origin[1] -= cmd.moveRight / 16.0f;
    SetOrigin(e, cl->ps.origin);
    engine(GSYS_LINK_ENTITY, &e->g);
}

static void ClientCommand(int c)
{
    char cmd[256], arg[256];
    Arg(0, cmd, sizeof(cmd));
    if (!strcmp(cmd, "say")) {
        char text[1024];
        snprintf(text, sizeof(text), "chat \"client %d: %s\"", c, (const char *)"said");
        engine(GSYS_SERVER_COMMAND, (intptr_t)-1, text);
    } else if (!strcmp(cmd, "score")) {
        Arg(1, arg, sizeof(arg));
        clients[c].ps.persistant[0] = atoi(arg);
    } else if (!strcmp(cmd, "echo")) {
        Arg(1, arg, sizeof(arg));
        char text[512];
        snprintf(text, sizeof(text), "print \"echo %s\n\"", arg);
        engine(GSYS_SERVER_COMMAND, (intptr_t)c, text);
    } else if (!strcmp(cmd, "flags")) {
        Arg(1, arg, sizeof(arg));
        entities[c].g.serverFlags = atoi(arg);
    } else {
        char text[512];
        snprintf(text, sizeof(text), "print \"unknown command %s\n\"", cmd);
        engine(GSYS_SERVER_COMMAND, (intptr_t)c, text);
    }
}

// ---------------------------------------------------------------------------
// Console commands

static int ConsoleCommand(void)
{
    char cmd[256], arg[256];
    Arg(0, cmd, sizeof(cmd));
    if (!strcmp(cmd, "tg_ping")) {
        Print("tg_pong %d\n", levelTime);
        return 1;
    }
    if (!strcmp(cmd, "tg_error")) {
        engine(GSYS_ERROR, "the test game raised an error");
        return 1;
    }
    if (!strcmp(cmd, "tg_addbot")) {
        int c = (int)engine(GSYS_BOT_ALLOC_CLIENT);
        if (c < 0) {
            Print("tg_addbot: no free slot\n");
            return 1;
        }
        char info[256];
        Arg(1, arg, sizeof(arg));
        snprintf(info, sizeof(info), "\\name\\%s", arg[0] ? arg : "bot");
        engine(GSYS_SET_USERINFO, (intptr_t)c, info);
        ClientBegin(c);
        entities[c].g.serverFlags |= SVF_BOTCLIENT;
        Print("tg_addbot: client %d\n", c);
        return 1;
    }
    if (!strcmp(cmd, "tg_configstring")) {
        Arg(1, arg, sizeof(arg));
        int index = atoi(arg);
        char text[1024];
        Arg(2, text, sizeof(text));
        engine(GSYS_SET_CONFIGSTRING, (intptr_t)index, text);
        return 1;
    }
    if (!strcmp(cmd, "tg_clients")) {
        // The players the game believes connected.
        char text[512] = "tg_clients:";
        for (int i = 0; i < maxClients; i++) {
            if (clients[i].connected) {
                size_t n = strlen(text);
                snprintf(text + n, sizeof(text) - n, " %d", i);
            }
        }
        Print("%s\n", text);
        return 1;
    }
    if (!strcmp(cmd, "tg_drop")) {
        Arg(1, arg, sizeof(arg));
        engine(GSYS_DROP_CLIENT, (intptr_t)atoi(arg), "dropped by the test game");
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Entry points

extern "C" __declspec(dllexport) void dllEntry(systemCall_t systemCalls)
{
    engine = systemCalls;
}

extern "C" __declspec(dllexport) intptr_t vmMain(int command, int a1, int a2, int a3, int a4, int a5, int a6,
                                                 int a7, int a8, int a9, int a10)
{
    (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9, (void)a10;
    switch (command) {
    case GCALL_INIT:
        levelTime = a1;
        memset(entities, 0, sizeof(entities));
        memset(clients, 0, sizeof(clients));
        maxClients = (int)engine(GSYS_CVAR_INT_VALUE, "sv_maxclients");
        if (maxClients > 64)
            maxClients = 64;
        entityCount = 64;
        DeclareData();
        SpawnMapEntities();
        lateSpawn = CvarInt("tg_late", "0");
        if (!lateSpawn)
            SpawnExtraEntities();
        engine(GSYS_SET_CONFIGSTRING, (intptr_t)20, "the test game");
        Print("test game: init at %d, restart %d, %d entities\n", a1, a3, entityCount);
        return 0;
    case GCALL_SHUTDOWN:
        Print("test game: shutdown, restart %d\n", a1);
        return 0;
    case GCALL_CLIENT_CONNECT: {
        char info[1024], value[256];
        engine(GSYS_GET_USERINFO, (intptr_t)a1, info, (intptr_t)sizeof(info));
        InfoValue(info, "deny", value, sizeof(value));
        if (value[0])
            return (intptr_t)denial;
        clients[a1].connected = 1;
        return 0;
    }
    case GCALL_CLIENT_BEGIN:
        ClientBegin(a1);
        return 0;
    case GCALL_USERINFO_CHANGED: {
        char info[1024], name[256];
        engine(GSYS_GET_USERINFO, (intptr_t)a1, info, (intptr_t)sizeof(info));
        InfoValue(info, "name", name, sizeof(name));
        engine(GSYS_SET_CONFIGSTRING, (intptr_t)(TG_PLAYER_CS + a1), name);
        return 0;
    }
    case GCALL_CLIENT_DISCONNECT:
        if (a1 >= 0 && a1 < 64 && entities[a1].g.isLinked)
            engine(GSYS_UNLINK_ENTITY, &entities[a1].g);
        clients[a1].connected = 0;
        return 0;
    case GCALL_CLIENT_COMMAND:
        ClientCommand(a1);
        return 0;
    case GCALL_CLIENT_THINK:
        ClientThink(a1);
        return 0;
    case GCALL_RUN_FRAME:
        levelTime = a1;
        if (lateSpawn && levelTime >= 1000) {
            lateSpawn = 0;
            SpawnExtraEntities();
        }
        for (int i = 0; i < moverCount && i < extraCount; i++) {
            testEntity *e = &entities[extraFirst + i];
            float o[3] = {e->base[0], e->base[1], e->base[2] + 8.0f * sinf((float)levelTime * 0.001f + (float)i)};
            SetOrigin(e, o);
            engine(GSYS_LINK_ENTITY, &e->g);
        }
        return 0;
    case GCALL_CONSOLE_COMMAND:
        return ConsoleCommand();
    case GCALL_BOT_AI_FRAME:
        return 0;
    default:
        return -1;
    }
}
