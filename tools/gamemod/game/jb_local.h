// jbgame: the sample server game module.
//
// One set of sources builds both forms of the module: g++ compiles them into
// the native library "jbgamex86.dll" (with native/jb_native.cpp supplying the
// two exports), and tools/gamemod/jbcc.py compiles them into the bytecode
// "vm/jbgame.jvm".  The sources keep to jbcc's subset of C: no double (every
// floating constant carries 'f', so g++ computes in float as the bytecode
// does), no function pointers, no variadic functions, no library calls; the
// engine is reached only through jb_syscall (jb_syscalls.cpp).  Arguments of
// one call never have side effects that depend on each other, because g++
// and jbcc evaluate them in different orders.
//
// What the module does: it declares its entity and client arrays, spawns
// spawn points and movers (doors, platforms, rotating models) from the map's
// entity text, accepts connections (or denies them while g_denyConnect holds
// a text), places players at spawn points, walks or flies them from their
// user commands with traces, keeps configstrings of the level and the
// players, tells everyone of arrivals, departures and chat, and answers the
// console commands gm_status, gm_ents, gm_say and addbot (bots through the
// bot library, which it brings up at each level start).
#pragma once

#include "jb_types.h"
#include "jb_api.h"
#include "jb_lib.h"


// ---------------------------------------------------------------------------
// Configstrings the module owns (0, 1 and 5 are the engine's).
enum {
    JB_CS_MESSAGE = 3,            // the map's message (worldspawn "message")
    JB_CS_GAME_VERSION = 20,      // "jbgame 1"
    JB_CS_LEVEL_START = 21,       // level time of the last start or restart
    JB_CS_MOVERS = 22,            // the movers in play, "n" = count
    JB_CS_MODELS = 32,            // + model index: the inline model's name
    JB_CS_PLAYERS = 544,          // + client: "n\<name>\m\<walk|fly>"
};

#define JB_GAME_VERSION "jbgame 1"

// Player box and motion.
#define JB_PLAYER_MINS_XY -15.0f
#define JB_PLAYER_MAXS_XY 15.0f
#define JB_PLAYER_MINS_Z -24.0f
#define JB_PLAYER_MAXS_Z 32.0f
#define JB_VIEWHEIGHT 26
#define JB_JUMP_VELOCITY 270.0f
#define JB_MAX_SPAWN_POINTS 32

// ---------------------------------------------------------------------------
// The level.
struct jbLevel {
    int time;                     // level time (ms)
    int startTime;                // level time of GCALL_INIT
    int restarted;                // started by an in-place restart
    int frames;                   // GCALL_RUN_FRAME calls
    int numEntities;              // highest entity number in use + 1
    int maxClients;               // sv_maxclients at start
    int spawnPoints[JB_MAX_SPAWN_POINTS];
    int spawnPointCount;
    int nextSpawnPoint;
    int moverCount;
    int droppedTokens;            // entity-text tokens skipped as malformed
};

extern jbLevel level;
extern jbEntity g_entities[JB_MAX_ENTITIES];
extern jbClient g_clients[JB_MAX_CLIENTS];

extern jbCvar g_denyConnect;
extern jbCvar g_speed;
extern jbCvar g_logUserCmds;
extern jbCvar g_gravity;

// ---------------------------------------------------------------------------
// jb_main.cpp
intptr_t G_Main(int command, int arg0, int arg1, int arg2);
void G_DeclareGameData(void);
void G_PrintLine(const char *text);

// jb_spawn.cpp
void G_SpawnMapEntities(void);
jbEntity *G_Spawn(void);
void G_FreeEntity(jbEntity *ent);

// jb_mover.cpp
void G_SpawnDoor(jbEntity *ent);
void G_SpawnPlat(jbEntity *ent);
void G_SpawnRotating(jbEntity *ent);
void G_RunMover(jbEntity *ent);
void G_MoverPosition(jbEntity *ent, int time, float *out);
const char *G_MoverStateName(jbEntity *ent);

// jb_client.cpp
const char *G_ClientConnect(int clientNum, int firstTime, int isBot);
void G_ClientBegin(int clientNum);
void G_ClientUserinfoChanged(int clientNum);
void G_ClientDisconnect(int clientNum);
void G_ClientCommand(int clientNum);
void G_ClientThink(int clientNum);
void G_SendPrint(int clientNum, const char *text);
int G_PlayerInBox(float *mins, float *maxs);

// jb_bot.cpp
void G_BotLibStart(int restart);
void G_BotLibStop(int restart);
void G_BotAIFrame(int levelTime);
void G_AddBot(void);

// jb_move.cpp
void G_MovePlayer(jbClient *client, jbUserCmd *cmd, int msec);
void G_SetViewAngles(jbClient *client, jbUserCmd *cmd);

// jb_spawnvars.cpp: the key/value pairs of the entity being spawned
int G_ParseSpawnVars(void);
const char *G_SpawnValue(const char *key, const char *fallback);
int G_SpawnInt(const char *key, int fallback);
float G_SpawnFloat(const char *key, float fallback);
void G_SpawnVector(const char *key, const char *fallback, float *out);

// ---------------------------------------------------------------------------
// jb_syscalls.cpp: the engine's services
void trap_Print(const char *text);
void trap_Error(const char *text);
int trap_Milliseconds(void);
void trap_CvarRegister(jbCvar *cvar, const char *name, const char *value, int flags);
void trap_CvarUpdate(jbCvar *cvar);
void trap_CvarSet(const char *name, const char *value);
int trap_CvarIntValue(const char *name);
void trap_CvarString(const char *name, char *buffer, int size);
int trap_Argc(void);
void trap_Argv(int n, char *buffer, int size);
void trap_SetGameData(jbEntity *entities, int count, int entitySize, jbClient *clients, int clientSize);
void trap_DropClient(int clientNum, const char *reason);
void trap_SendServerCommand(int clientNum, const char *text);
void trap_SetConfigstring(int index, const char *text);
void trap_GetConfigstring(int index, char *buffer, int size);
void trap_GetUserinfo(int clientNum, char *buffer, int size);
void trap_GetServerinfo(char *buffer, int size);
void trap_SetBrushModel(jbEntity *ent, const char *name);
void trap_Trace(jbTrace *result, const float *start, const float *mins, const float *maxs,
                const float *end, int passEntity, int contentMask);
int trap_PointContents(const float *point, int passEntity);
void trap_AdjustAreaPortalState(jbEntity *ent, int open);
void trap_LinkEntity(jbEntity *ent);
void trap_UnlinkEntity(jbEntity *ent);
int trap_EntitiesInBox(const float *mins, const float *maxs, int *list, int maximum);
void trap_GetUsercmd(int clientNum, jbUserCmd *cmd);
int trap_GetEntityToken(char *buffer, int size);
void trap_SnapVector(float *v);
void trap_Memset(void *dst, int value, int count);
float trap_Sqrt(float x);
float trap_Floor(float x);
void trap_AngleVectors(const float *angles, float *forward, float *right, float *up);
