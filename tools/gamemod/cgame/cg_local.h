// cgame: the sample client game module.
//
// Built twice from these sources, as jbgame is (see tools/gamemod/README.md):
// the native library "cgamex86.dll" and the bytecode "vm/cgame.jvm".  The
// sources keep to jbcc's subset of C and reach the engine only through
// jb_syscall (cg_syscalls.cpp).
//
// What it does, the least a client game must: at start it loads the world
// (collision and renderer) named by the server info, registers its shaders
// and tells the engine its user-command value and mouse sensitivity (so the
// mouse turns the view).  Each frame it fetches every new server command
// (printing "print" texts, re-reading config strings on "cs"), reads the
// newest snapshot, and draws the world from the player's eye with a box for
// every other entity and a line of text.  Console commands: cg_where (the
// view), cg_probe (one system call and its result, for testing the
// engine's dispatcher from outside).
#pragma once

#include "jb_client.h"
#include "jb_lib.h"
#include "jb_draw.h"
#include "cg_api.h"

enum { CG_MAX_ENTITIES = 256 };

// The snapshot record the engine copies (CGSYS_GET_SNAPSHOT).
struct cgSnapshot {
    int snapFlags;
    int ping;
    int serverTime;
    unsigned char areaMask[JB_AREA_BYTES];
    jbPlayerState ps;
    int entityCount;
    jbEntityState entities[CG_MAX_ENTITIES];
    int unusedWord;
    int serverCommandSequence;
};

// All config strings (CGSYS_GET_GAMESTATE).
struct cgGameState {
    int stringOffsets[JB_MAX_CONFIGSTRINGS];
    char stringData[JB_GAMESTATE_CHARS];
    int dataCount;
};

static_assert(sizeof(cgSnapshot) == 53772, "snapshot layout");
static_assert(offsetof(cgSnapshot, entities) == 516, "snapshot layout");
static_assert(offsetof(cgSnapshot, serverCommandSequence) == 53768, "snapshot layout");
static_assert(sizeof(cgGameState) == 20100, "game state layout");

struct cgState {
    int clientNum;
    int serverCommandSequence;      // the last server command fetched
    int serverCommandsSeen;
    int snapshotNum;                // the last snapshot read
    int haveSnapshot;
    int serverTime;                 // of the frame being drawn
    int frames;
    int worldLoaded;                // the renderer holds the map (its entity text is there)
    int whiteShader;
    int charsetShader;
    int boxShader;
    char mapName[JB_MAX_TOKEN];
    jbGLConfig glconfig;
    cgGameState gameState;
    cgSnapshot snap;
};

extern cgState cg;

// cg_main.cpp
const char *CG_ConfigString(int index);
void CG_Printf2(const char *a, const char *b);

// cg_view.cpp
void CG_DrawActiveFrame(int serverTime, int stereoView, int demoPlayback);
void CG_FetchServerCommands(int latest);
void CG_AngleVectors(const float *angles, float *forward, float *right, float *up);

// cg_syscalls.cpp: the engine's services
void trap_Print(const char *text);
void trap_Error(const char *text);
int trap_Milliseconds(void);
void trap_CvarRegister(jbCvar *cvar, const char *name, const char *value, int flags);
void trap_CvarString(const char *name, char *buffer, int size);
void trap_CvarSet(const char *name, const char *value);
int trap_Argc(void);
void trap_Argv(int n, char *buffer, int size);
void trap_Args(char *buffer, int size);
void trap_AddCommand(const char *name);
void trap_RemoveCommand(const char *name);
void trap_SendClientCommand(const char *text);
void trap_CM_LoadMap(const char *name);
int trap_CM_InlineModelCount(void);
int trap_CM_PointContents(const float *point, int model);
void trap_CM_BoxTrace(jbTrace *result, const float *start, const float *end, const float *mins,
                      const float *maxs, int model, int mask);
void trap_R_LoadWorldMap(const char *name);
int trap_R_RegisterShader(const char *name);
void trap_R_ClearScene(void);
void trap_R_AddPoly(int shader, int count, const jbPolyVert *verts);
void trap_R_RenderScene(const jbRefDef *scene);
void trap_GetGlconfig(jbGLConfig *config);
void trap_GetGameState(cgGameState *state);
void trap_GetCurrentSnapshotNumber(int *number, int *serverTime);
int trap_GetSnapshot(int number, cgSnapshot *snapshot);
int trap_GetServerCommand(int number);
int trap_GetCurrentCmdNumber(void);
int trap_GetUserCmd(int number, jbUserCmd *cmd);
void trap_SetUserCmdValue(int value, float sensitivity);
int trap_MemoryRemaining(void);
int trap_KeyGetCatcher(void);
int trap_RealTime(jbLocalTime *out);
void trap_Memset(void *dst, int value, int count);
int trap_GetEntityToken(char *buffer, int size);
float trap_Sin(float x);
float trap_Cos(float x);
float trap_Atan2(float y, float x);
float trap_Floor(float x);
float trap_Ceil(float x);
float trap_Acos(float x);
