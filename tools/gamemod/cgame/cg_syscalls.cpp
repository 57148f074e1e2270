// The engine's services, one small wrapper per system call.  Pointers pass
// as they are (the engine checks and translates module addresses); floats
// pass as bit patterns both ways.
#include "cg_local.h"

void trap_Print(const char *text)
{
    jb_syscall(CGSYS_PRINT, text);
}

void trap_Error(const char *text)
{
    jb_syscall(CGSYS_ERROR, text);
}

int trap_Milliseconds(void)
{
    return (int)jb_syscall(CGSYS_MILLISECONDS);
}

void trap_CvarRegister(jbCvar *cvar, const char *name, const char *value, int flags)
{
    jb_syscall(CGSYS_CVAR_REGISTER, cvar, name, value, flags);
}

void trap_CvarString(const char *name, char *buffer, int size)
{
    jb_syscall(CGSYS_CVAR_STRING_BUFFER, name, buffer, size);
}

void trap_CvarSet(const char *name, const char *value)
{
    jb_syscall(CGSYS_CVAR_SET, name, value);
}

int trap_Argc(void)
{
    return (int)jb_syscall(CGSYS_ARGC);
}

void trap_Argv(int n, char *buffer, int size)
{
    jb_syscall(CGSYS_ARGV, n, buffer, size);
}

void trap_Args(char *buffer, int size)
{
    jb_syscall(CGSYS_ARGS, buffer, size);
}

void trap_AddCommand(const char *name)
{
    jb_syscall(CGSYS_ADD_COMMAND, name);
}

void trap_RemoveCommand(const char *name)
{
    jb_syscall(CGSYS_REMOVE_COMMAND, name);
}

void trap_SendClientCommand(const char *text)
{
    jb_syscall(CGSYS_CLIENT_COMMAND, text);
}

void trap_CM_LoadMap(const char *name)
{
    jb_syscall(CGSYS_CM_LOAD_MAP, name);
}

int trap_CM_InlineModelCount(void)
{
    return (int)jb_syscall(CGSYS_CM_INLINE_MODEL_COUNT);
}

int trap_CM_PointContents(const float *point, int model)
{
    return (int)jb_syscall(CGSYS_CM_POINT_CONTENTS, point, model);
}

void trap_CM_BoxTrace(jbTrace *result, const float *start, const float *end, const float *mins,
                      const float *maxs, int model, int mask)
{
    jb_syscall(CGSYS_CM_BOX_TRACE, result, start, end, mins, maxs, model, mask);
}

void trap_R_LoadWorldMap(const char *name)
{
    jb_syscall(CGSYS_R_LOAD_WORLD_MAP, name);
}

int trap_R_RegisterShader(const char *name)
{
    return (int)jb_syscall(CGSYS_R_REGISTER_SHADER, name);
}

void trap_R_ClearScene(void)
{
    jb_syscall(CGSYS_R_CLEAR_SCENE);
}

void trap_R_AddPoly(int shader, int count, const jbPolyVert *verts)
{
    jb_syscall(CGSYS_R_ADD_POLY, shader, count, verts);
}

void trap_R_RenderScene(const jbRefDef *scene)
{
    jb_syscall(CGSYS_R_RENDER_SCENE, scene);
}

void trap_R_SetColor(const float *rgba)
{
    jb_syscall(CGSYS_R_SET_COLOR, rgba);
}

void trap_R_DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2, int shader)
{
    jb_syscall(CGSYS_R_DRAW_STRETCH_PIC, jb_fbits(x), jb_fbits(y), jb_fbits(w), jb_fbits(h), jb_fbits(s1),
               jb_fbits(t1), jb_fbits(s2), jb_fbits(t2), shader);
}

void trap_GetGlconfig(jbGLConfig *config)
{
    jb_syscall(CGSYS_GET_GLCONFIG, config);
}

void trap_GetGameState(cgGameState *state)
{
    jb_syscall(CGSYS_GET_GAMESTATE, state);
}

void trap_GetCurrentSnapshotNumber(int *number, int *serverTime)
{
    jb_syscall(CGSYS_GET_CURRENT_SNAPSHOT_NUMBER, number, serverTime);
}

int trap_GetSnapshot(int number, cgSnapshot *snapshot)
{
    return (int)jb_syscall(CGSYS_GET_SNAPSHOT, number, snapshot);
}

int trap_GetServerCommand(int number)
{
    return (int)jb_syscall(CGSYS_GET_SERVER_COMMAND, number);
}

int trap_GetCurrentCmdNumber(void)
{
    return (int)jb_syscall(CGSYS_GET_CURRENT_CMD_NUMBER);
}

int trap_GetUserCmd(int number, jbUserCmd *cmd)
{
    return (int)jb_syscall(CGSYS_GET_USERCMD, number, cmd);
}

void trap_SetUserCmdValue(int value, float sensitivity)
{
    jb_syscall(CGSYS_SET_USERCMD_VALUE, value, jb_fbits(sensitivity));
}

int trap_MemoryRemaining(void)
{
    return (int)jb_syscall(CGSYS_MEMORY_REMAINING);
}

int trap_KeyGetCatcher(void)
{
    return (int)jb_syscall(CGSYS_KEY_GET_CATCHER);
}

int trap_RealTime(jbLocalTime *out)
{
    return (int)jb_syscall(CGSYS_REAL_TIME, out);
}

float trap_Sin(float x)
{
    return jb_bitsf((int)jb_syscall(CGSYS_SIN, jb_fbits(x)));
}

float trap_Cos(float x)
{
    return jb_bitsf((int)jb_syscall(CGSYS_COS, jb_fbits(x)));
}

float trap_Atan2(float y, float x)
{
    return jb_bitsf((int)jb_syscall(CGSYS_ATAN2, jb_fbits(y), jb_fbits(x)));
}

float trap_Sqrt(float x)
{
    return jb_bitsf((int)jb_syscall(CGSYS_SQRT, jb_fbits(x)));
}

float trap_Floor(float x)
{
    return jb_bitsf((int)jb_syscall(CGSYS_FLOOR, jb_fbits(x)));
}

float trap_Ceil(float x)
{
    return jb_bitsf((int)jb_syscall(CGSYS_CEIL, jb_fbits(x)));
}

float trap_Acos(float x)
{
    return jb_bitsf((int)jb_syscall(CGSYS_ACOS, jb_fbits(x)));
}

void trap_Memset(void *dst, int value, int count)
{
    jb_syscall(CGSYS_MEMSET, dst, value, count);
}

int trap_GetEntityToken(char *buffer, int size)
{
    return (int)jb_syscall(CGSYS_GET_ENTITY_TOKEN, buffer, size);
}
