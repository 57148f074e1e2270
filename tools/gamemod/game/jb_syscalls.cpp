// The engine's services, one small wrapper per system call.  Pointers pass
// as they are (the engine translates module addresses); floats pass as bit
// patterns both ways.
#include "jb_local.h"

void trap_Print(const char *text)
{
    jb_syscall(GSYS_PRINT, text);
}

void trap_Error(const char *text)
{
    jb_syscall(GSYS_ERROR, text);
}

int trap_Milliseconds(void)
{
    return (int)jb_syscall(GSYS_MILLISECONDS);
}

void trap_CvarRegister(jbCvar *cvar, const char *name, const char *value, int flags)
{
    jb_syscall(GSYS_CVAR_REGISTER, cvar, name, value, flags);
}

void trap_CvarUpdate(jbCvar *cvar)
{
    jb_syscall(GSYS_CVAR_UPDATE, cvar);
}

void trap_CvarSet(const char *name, const char *value)
{
    jb_syscall(GSYS_CVAR_SET, name, value);
}

int trap_CvarIntValue(const char *name)
{
    return (int)jb_syscall(GSYS_CVAR_INT_VALUE, name);
}

void trap_CvarString(const char *name, char *buffer, int size)
{
    jb_syscall(GSYS_CVAR_STRING_BUFFER, name, buffer, size);
}

int trap_Argc(void)
{
    return (int)jb_syscall(GSYS_ARGC);
}

void trap_Argv(int n, char *buffer, int size)
{
    jb_syscall(GSYS_ARGV, n, buffer, size);
}

void trap_SetGameData(jbEntity *entities, int count, int entitySize, jbClient *clients, int clientSize)
{
    jb_syscall(GSYS_SET_GAME_DATA, entities, count, entitySize, clients, clientSize);
}

void trap_DropClient(int clientNum, const char *reason)
{
    jb_syscall(GSYS_DROP_CLIENT, clientNum, reason);
}

void trap_SendServerCommand(int clientNum, const char *text)
{
    jb_syscall(GSYS_SERVER_COMMAND, clientNum, text);
}

void trap_SetConfigstring(int index, const char *text)
{
    jb_syscall(GSYS_SET_CONFIGSTRING, index, text);
}

void trap_GetConfigstring(int index, char *buffer, int size)
{
    jb_syscall(GSYS_GET_CONFIGSTRING, index, buffer, size);
}

void trap_GetUserinfo(int clientNum, char *buffer, int size)
{
    jb_syscall(GSYS_GET_USERINFO, clientNum, buffer, size);
}

void trap_GetServerinfo(char *buffer, int size)
{
    jb_syscall(GSYS_GET_SERVERINFO, buffer, size);
}

void trap_SetBrushModel(jbEntity *ent, const char *name)
{
    jb_syscall(GSYS_SET_BRUSH_MODEL, ent, name);
}

void trap_Trace(jbTrace *result, const float *start, const float *mins, const float *maxs,
                const float *end, int passEntity, int contentMask)
{
    jb_syscall(GSYS_TRACE, result, start, mins, maxs, end, passEntity, contentMask);
}

int trap_PointContents(const float *point, int passEntity)
{
    return (int)jb_syscall(GSYS_POINT_CONTENTS, point, passEntity);
}

void trap_AdjustAreaPortalState(jbEntity *ent, int open)
{
    jb_syscall(GSYS_AREA_PORTAL_STATE, ent, open);
}

void trap_LinkEntity(jbEntity *ent)
{
    jb_syscall(GSYS_LINK_ENTITY, ent);
}

void trap_UnlinkEntity(jbEntity *ent)
{
    jb_syscall(GSYS_UNLINK_ENTITY, ent);
}

int trap_EntitiesInBox(const float *mins, const float *maxs, int *list, int maximum)
{
    return (int)jb_syscall(GSYS_ENTITIES_IN_BOX, mins, maxs, list, maximum);
}

void trap_GetUsercmd(int clientNum, jbUserCmd *cmd)
{
    jb_syscall(GSYS_GET_USERCMD, clientNum, cmd);
}

int trap_GetEntityToken(char *buffer, int size)
{
    return (int)jb_syscall(GSYS_ENTITY_TOKEN, buffer, size);
}

void trap_SnapVector(float *v)
{
    jb_syscall(GSYS_SNAP_VECTOR, v);
}

void trap_Memset(void *dst, int value, int count)
{
    jb_syscall(GSYS_MEMSET, dst, value, count);
}

float trap_Sqrt(float x)
{
    return jb_bitsf((int)jb_syscall(GSYS_SQRT, jb_fbits(x)));
}

float trap_Floor(float x)
{
    return jb_bitsf((int)jb_syscall(GSYS_FLOOR, jb_fbits(x)));
}

void trap_AngleVectors(const float *angles, float *forward, float *right, float *up)
{
    jb_syscall(GSYS_ANGLE_VECTORS, angles, forward, right, up);
}
