// The server game module: its life cycle, the engine's view of its entity and
// client arrays, the small services that exist only for it, and the system
// call dispatcher.
//
// Every pointer a module hands over is checked, together with the number of
// bytes the service will read or write, against the module's data image
// before it is translated; a pointer that leaves the image is a drop error.
// The entity and client arrays are checked the same way when the module
// declares them, so the engine's later reads and writes through them stay
// inside the image.
#include "server/server_local.h"
#include "common/sys.h"

#include <math.h>

vm_t *gvm;


// ---------------------------------------------------------------------------
// Module pointers

J_NORETURN void SV_BadModulePointer(int call, int argIndex)
{
    Com_RaiseError(ERRLVL_DROP, "SV_DispatchGameTrap: call %i: argument %i is outside the module's memory", call,
                   argIndex);
}

// The engine address of `length` bytes at module address args[index]; null
// stays null.  A negative length or a range outside the image is a drop error.
void *SV_ArgRange(intptr_t *args, int index, int64_t length)
{
    intptr_t value = args[index];
    if (!value)
        return nullptr;
    intptr_t avail = VM_BytesAvailableAt(value);
    if (length < 0 || avail < 0 || (int64_t)avail < length)
        SV_BadModulePointer((int)args[0], index);
    return VM_TranslatePointer(value);
}

// As SV_ArgRange, but null is refused too.
void *SV_ArgRangeNonNull(intptr_t *args, int index, int64_t length)
{
    if (!args[index])
        SV_BadModulePointer((int)args[0], index);
    return SV_ArgRange(args, index, length);
}

// A terminated text at module address args[index]; null stays null.
const char *SV_ArgText(intptr_t *args, int index)
{
    intptr_t value = args[index];
    if (!value)
        return nullptr;
    intptr_t avail = VM_BytesAvailableAt(value);
    if (avail <= 0)
        SV_BadModulePointer((int)args[0], index);
    const char *text = (const char *)VM_TranslatePointer(value);
    if (avail != INTPTR_MAX && memchr(text, 0, (size_t)avail) == nullptr)
        SV_BadModulePointer((int)args[0], index);
    return text;
}

// A text that a service needs; null reads as empty.
const char *SV_ArgTextOrEmpty(intptr_t *args, int index)
{
    const char *text = SV_ArgText(args, index);
    return text ? text : "";
}

// A buffer of `size` bytes the service fills; a size below 1 is the drop
// error the calls share (J_strncpyz would treat it as fatal).
char *SV_ArgBuffer(intptr_t *args, int index, int size, const char *callName)
{
    if (size < 1)
        Com_RaiseError(ERRLVL_DROP, "%s: bufferSize == %i", callName, size);
    return (char *)SV_ArgRangeNonNull(args, index, size);
}

// A buffer a service fills, of `size` bytes: a size below 1 is left to the
// service to refuse, but a real size needs a real buffer.
static char *SV_ArgFillBuffer(intptr_t *args, int index, int size)
{
    char *buffer = (char *)SV_ArgRange(args, index, size < 0 ? 0 : size);
    if (size >= 1 && !buffer)
        SV_BadModulePointer((int)args[0], index);
    return buffer;
}

const float *SV_ArgVec3(intptr_t *args, int index)
{
    return (const float *)SV_ArgRange(args, index, 12);
}

static gentity *SV_ArgGentity(intptr_t *args, int index)
{
    return (gentity *)SV_ArgRange(args, index, sizeof(gentity));
}

const char *SV_GameResultText(intptr_t value)
{
    if (!value || !gvm)
        return "";
    intptr_t avail = VM_BytesAvailableFor(gvm, value);
    const char *text = (const char *)VM_TranslatePointerFor(gvm, value);
    if (avail <= 0 || !text || (avail != INTPTR_MAX && !memchr(text, 0, (size_t)avail)))
        Com_RaiseError(ERRLVL_DROP, "SV_GameResultText: the game module returned a bad text pointer");
    return text;
}

// ---------------------------------------------------------------------------
// Entity helpers

gentity *SV_GentityAt(int number)
{
    if (!svMap.gentities || number < 0 || number >= svMap.gentityCount)
        return nullptr;
    return (gentity *)(svMap.gentities + (size_t)number * (size_t)svMap.gentitySize);
}

int SV_GentityIndex(const gentity *ent)
{
    if (!svMap.gentities || !svMap.gentitySize)
        return -1;
    return (int)(((const byte *)ent - svMap.gentities) / svMap.gentitySize);
}

netPlayerState_t *SV_GameClientAt(int clientNum)
{
    if (!svMap.gameClients || clientNum < 0 || clientNum >= svs.clientCount ||
        clientNum >= svMap.gameClientCount)
        return nullptr;
    return (netPlayerState_t *)(svMap.gameClients + (size_t)clientNum * (size_t)svMap.gameClientSize);
}

svEntity *SV_SvEntityForGentity(const gentity *ent)
{
    if (!ent || ent->s.number < 0 || ent->s.number >= MAX_GENTITIES)
        Com_RaiseError(ERRLVL_DROP, "SV_SvEntityForGentity: bad gEnt");
    return &svMap.svEntities[ent->s.number];
}

gentity *SV_GentityOfSvEntity(const svEntity *svEnt)
{
    return SV_GentityAt((int)(svEnt - svMap.svEntities));
}

void SV_SetGameData(byte *gentities, int count, int entitySize, byte *clients, int clientSize)
{
    svMap.gentities = gentities;
    svMap.gentityCount = count;
    svMap.gentitySize = entitySize;
    svMap.gameClients = clients;
    svMap.gameClientSize = clientSize;
    svMap.gameClientCount = clients ? svs.clientCount : 0;
}

// GSYS_SET_GAME_DATA: the extents and record sizes are checked here once, so
// that every later access through SV_GentityAt and SV_GameClientAt stays
// inside what the module declared.
static void SV_DeclareGameData(intptr_t *args)
{
    int count = (int)args[2];
    int entitySize = (int)args[3];
    int clientSize = (int)args[5];
    if (count < 0 || count > MAX_GENTITIES)
        Com_RaiseError(ERRLVL_DROP, "SV_SetGameData: bad entity count %i", count);
    if (entitySize < (int)sizeof(gentity))
        Com_RaiseError(ERRLVL_DROP, "SV_SetGameData: entity size %i is below %i", entitySize, (int)sizeof(gentity));
    if (args[4] && clientSize < (int)sizeof(netPlayerState_t))
        Com_RaiseError(ERRLVL_DROP, "SV_SetGameData: client size %i is below %i", clientSize,
                       (int)sizeof(netPlayerState_t));
    if (count && !args[1])
        Com_RaiseError(ERRLVL_DROP, "SV_SetGameData: NULL entities");
    byte *ents = (byte *)SV_ArgRange(args, 1, (int64_t)count * entitySize);
    int clientCount = svs.clientCount;
    byte *clients = (byte *)SV_ArgRange(args, 4, (int64_t)clientCount * (args[4] ? clientSize : 0));
    SV_SetGameData(ents, count, entitySize, clients, clientSize);
}

// ---------------------------------------------------------------------------
// Life cycle

int SV_GameCall(int command, int a1, int a2, int a3)
{
    if (!gvm)
        return 0;
    return VM_Call(gvm, command, a1, a2, a3);
}

void SV_CreateGameModule(void)
{
    cvarEntry_t *botEnable = Cvar_Get("bot_enable", "1", CVF_LATCH);
    sv_botEnable = botEnable->intValue;
    gvm = VM_Create(GAME_MODULE_NAME, SV_DispatchGameTrap, (int)Cvar_FloatValue("vm_game"));
    if (!gvm)
        Com_RaiseError(ERRLVL_FATAL, "VM_Create on game failed");
    SV_StartGameModule(0);
}

void SV_StartGameModule(int restart)
{
    svMap.entityParsePoint = CM_EntityText();
    if (svs.clients) {
        for (int i = 0; i < svs.clientCount; i++)
            svs.clients[i].gentity = nullptr;
    }
    SV_GameCall(GCALL_INIT, svMap.time, Com_CurrentMsec(), restart);
}

void SV_RestartGameModule(void)
{
    if (!gvm)
        return;
    SV_GameCall(GCALL_SHUTDOWN, 1);
    gvm = VM_Restart(gvm);
    if (!gvm)
        Com_RaiseError(ERRLVL_FATAL, "VM_Restart on game failed");
    // The module starts over (a native one may even load elsewhere): its
    // arrays are declared again, and no entity stays filed in the sector
    // tree that the new instance has not linked itself.
    svMap.gentities = nullptr;
    svMap.gentityCount = 0;
    svMap.gameClients = nullptr;
    svMap.gameClientCount = 0;
    for (int i = 0; i < MAX_GENTITIES; i++) {
        svMap.svEntities[i].sector = nullptr;
        svMap.svEntities[i].nextInSector = nullptr;
    }
    for (int i = 0; i < SECTOR_NODES; i++)
        sv_sectors[i].entityList = nullptr;
    SV_StartGameModule(1);
}

void SV_StopGameModule(void)
{
    if (!gvm)
        return;
    // Forget the module before its shutdown runs: an error raised from
    // inside the shutdown unwinds into SV_ShutdownServer, which must not
    // call it again.  A module left unreleased that way is forgotten by the
    // next hunk clear.
    vm_t *vm = gvm;
    gvm = nullptr;
    VM_Call(vm, GCALL_SHUTDOWN, 0);
    VM_Release(vm);
    // Its arrays went with it.
    svMap.gentities = nullptr;
    svMap.gentityCount = 0;
    svMap.gameClients = nullptr;
    svMap.gameClientCount = 0;
    if (svs.clients) {
        for (int i = 0; i < svs.clientCount; i++)
            svs.clients[i].gentity = nullptr;
    }
}

int SV_GameConsoleCommand(void)
{
    if (svMap.state != SRV_RUNNING || !gvm)
        return 0;
    return VM_Call(gvm, GCALL_CONSOLE_COMMAND);
}

// ---------------------------------------------------------------------------
// Services

void SV_GameServerCommand(int clientNum, const char *text)
{
    if (clientNum == -1) {
        SV_SendReliableText(nullptr, "%s", text);
        return;
    }
    if (clientNum < 0 || !svs.clients || clientNum >= svs.clientCount)
        return;
    SV_SendReliableText(&svs.clients[clientNum], "%s", text);
}

void SV_GameDisconnectClient(int clientNum, const char *reason)
{
    if (clientNum < 0 || !svs.clients || clientNum >= svs.clientCount)
        return;
    SV_DisconnectClient(&svs.clients[clientNum], reason);
}

void SV_SetBrushModel(gentity *ent, const char *name)
{
    if (!name)
        Com_RaiseError(ERRLVL_DROP, "SV_SetBrushModel: NULL");
    if (name[0] != '*')
        Com_RaiseError(ERRLVL_DROP, "SV_SetBrushModel: %s isn't a brush model", name);
    if (!ent)
        Com_RaiseError(ERRLVL_DROP, "SV_SetBrushModel: NULL entity");
    ent->s.modelindex = atoi(name + 1);
    clipHandle model = CM_InlineModel(ent->s.modelindex);
    CM_ClipModelBounds(model, ent->boxMin, ent->boxMax);
    ent->isBrushModel = 1;
    ent->contentMask = -1;
    SV_RelinkEntity(ent);
}

// Leaf, cluster and area of a point.
static void SV_PointPlace(const vec3f_t p, int *cluster, int *area)
{
    int leaf = CM_LeafAtPoint(p);
    *cluster = CM_LeafCluster(leaf);
    *area = CM_LeafArea(leaf);
}

// Whether the second point's cluster is in the first one's visibility row;
// the two points' areas are left in *a1 and *a2.
static int SV_ClustersShareVis(const vec3f_t p1, const vec3f_t p2, int *a1, int *a2)
{
    int c1, c2;
    SV_PointPlace(p1, &c1, a1);
    SV_PointPlace(p2, &c2, a2);
    const byte *row = CM_ClusterVisRow(c1);
    if (!row || c2 < 0)
        return 0;
    return (row[c2 >> 3] & (1 << (c2 & 7))) != 0;
}

int SV_PointsShareVisNoPortals(const vec3f_t p1, const vec3f_t p2)
{
    int a1, a2;
    return SV_ClustersShareVis(p1, p2, &a1, &a2);
}

int SV_PointsShareVis(const vec3f_t p1, const vec3f_t p2)
{
    int a1, a2;
    if (!SV_ClustersShareVis(p1, p2, &a1, &a2))
        return 0;
    return CM_AreasJoined(a1, a2);
}

void SV_SetEntityPortalState(gentity *ent, int open)
{
    svEntity *svEnt = SV_SvEntityForGentity(ent);
    if (svEnt->areaB == -1)
        return;
    CM_AdjustAreaPortalState(svEnt->areaA, svEnt->areaB, open);
}

int SV_BoxTouchesEntity(const vec3f_t mins, const vec3f_t maxs, gentity *ent, int capsule)
{
    clipHandle model = SV_EntityClipHandle(ent);
    traceResult tr;
    CM_TraceBoxPlaced(&tr, vec3_origin, vec3_origin, mins, maxs, model, -1, ent->linkOrigin, ent->linkAngles,
                      capsule);
    return tr.startInSolid;
}

void SV_GetServerinfo(char *buffer, int size)
{
    if (size < 1)
        Com_RaiseError(ERRLVL_DROP, "SV_GetServerinfo: bufferSize == %i", size);
    J_strncpyz(buffer, Cvar_BuildInfo(CVF_SERVERINFO), size);
}

void SV_GetUsercmd(int clientNum, netUserCmd_t *out)
{
    if (!svs.clients || clientNum < 0 || clientNum >= svs.clientCount)
        Com_RaiseError(ERRLVL_DROP, "SV_GetUsercmd: bad clientNum:%i", clientNum);
    *out = svs.clients[clientNum].lastUserCmd;
}

int SV_GameEntityToken(char *buffer, int size)
{
    if (!svMap.entityParsePoint) {
        buffer[0] = 0;
        return 0;
    }
    const char *token = Com_ParseAcrossLines(&svMap.entityParsePoint);
    J_strncpyz(buffer, token, size);
    if (!svMap.entityParsePoint && !token[0])
        return 0;
    return 1;
}

// ---------------------------------------------------------------------------
// The dispatcher

static intptr_t SV_GameTrace(intptr_t *args, int capsule)
{
    traceResult *result = (traceResult *)SV_ArgRangeNonNull(args, 1, sizeof(traceResult));
    const float *start = (const float *)SV_ArgRangeNonNull(args, 2, 12);
    const float *mins = SV_ArgVec3(args, 3);
    const float *maxs = SV_ArgVec3(args, 4);
    const float *end = (const float *)SV_ArgRangeNonNull(args, 5, 12);
    traceResult tr;
    SV_TraceMove(&tr, start, mins, maxs, end, (int)args[6], (int)args[7], capsule);
    *result = tr;
    return 0;
}

static intptr_t SV_GameEntityContact(intptr_t *args, int capsule)
{
    const float *mins = (const float *)SV_ArgRangeNonNull(args, 1, 12);
    const float *maxs = (const float *)SV_ArgRangeNonNull(args, 2, 12);
    gentity *ent = (gentity *)SV_ArgRangeNonNull(args, 3, sizeof(gentity));
    return SV_BoxTouchesEntity(mins, maxs, ent, capsule);
}

static intptr_t SV_FloatResult(double value)
{
    return SV_FloatBitsAsInt((float)value);
}

intptr_t SV_DispatchGameTrap(intptr_t *args)
{
    int call = (int)args[0];
    switch (call) {
    case GSYS_PRINT:
        Com_PrintToConsole("%s", SV_ArgTextOrEmpty(args, 1));
        return 0;
    case GSYS_ERROR:
        Com_RaiseError(ERRLVL_DROP, "%s", SV_ArgTextOrEmpty(args, 1));
    case GSYS_MILLISECONDS:
        return Sys_ClockMsec();
    case GSYS_CVAR_REGISTER: {
        cvarMirror_t *mirror = (cvarMirror_t *)SV_ArgRange(args, 1, sizeof(cvarMirror_t));
        const char *name = SV_ArgText(args, 2);
        if (!name)
            Com_RaiseError(ERRLVL_DROP, "GSYS_CVAR_REGISTER: NULL name");
        Cvar_LinkMirror(mirror, name, SV_ArgTextOrEmpty(args, 3), (int)args[4]);
        return 0;
    }
    case GSYS_CVAR_UPDATE:
        Cvar_Update((cvarMirror_t *)SV_ArgRange(args, 1, sizeof(cvarMirror_t)));
        return 0;
    case GSYS_CVAR_SET: {
        const char *name = SV_ArgText(args, 1);
        if (!name)
            Com_RaiseError(ERRLVL_DROP, "GSYS_CVAR_SET: NULL name");
        Cvar_SetForced(name, SV_ArgText(args, 2));
        return 0;
    }
    case GSYS_CVAR_INT_VALUE:
        return Cvar_IntValue(SV_ArgTextOrEmpty(args, 1));
    case GSYS_CVAR_STRING_BUFFER: {
        int size = (int)args[3];
        char *buffer = SV_ArgBuffer(args, 2, size, "GSYS_CVAR_STRING_BUFFER");
        Cvar_CopyStringValue(SV_ArgTextOrEmpty(args, 1), buffer, size);
        return 0;
    }
    case GSYS_ARGC:
        return Cmd_ArgCount();
    case GSYS_ARGV: {
        int size = (int)args[3];
        char *buffer = SV_ArgBuffer(args, 2, size, "GSYS_ARGV");
        Cmd_CopyArg((int)args[1], buffer, size);
        return 0;
    }
    case GSYS_FS_OPEN: {
        const char *path = SV_ArgText(args, 1);
        if (!path)
            Com_RaiseError(ERRLVL_DROP, "GSYS_FS_OPEN: NULL path");
        int *handle = (int *)SV_ArgRange(args, 2, sizeof(int));
        return FSH_FOpenFile(path, handle, (int)args[3]);
    }
    case GSYS_FS_READ: {
        int length = (int)args[2];
        void *buffer = SV_ArgRangeNonNull(args, 1, length);
        return FS_ReadStreamed(buffer, length, (int)args[3]);
    }
    case GSYS_FS_WRITE: {
        int length = (int)args[2];
        const void *buffer = SV_ArgRangeNonNull(args, 1, length);
        return FS_Write(buffer, length, (int)args[3]);
    }
    case GSYS_FS_CLOSE:
        FS_CloseHandle((int)args[1]);
        return 0;
    case GSYS_EXEC_TEXT: {
        int when = (int)args[1];
        // The command buffer treats an unknown mode as fatal; from a module
        // it is a bad argument like any other.
        if (when < EXECWHEN_NOW || when > EXECWHEN_APPEND)
            Com_RaiseError(ERRLVL_DROP, "GSYS_EXEC_TEXT: bad exec_when %i", when);
        Cbuf_ExecuteText(when, SV_ArgText(args, 2));
        return 0;
    }
    case GSYS_SET_GAME_DATA:
        SV_DeclareGameData(args);
        return 0;
    case GSYS_DROP_CLIENT:
        SV_GameDisconnectClient((int)args[1], SV_ArgTextOrEmpty(args, 2));
        return 0;
    case GSYS_SERVER_COMMAND:
        SV_GameServerCommand((int)args[1], SV_ArgTextOrEmpty(args, 2));
        return 0;
    case GSYS_SET_CONFIGSTRING:
        SV_SetConfigstring((int)args[1], SV_ArgText(args, 2));
        return 0;
    case GSYS_GET_CONFIGSTRING: {
        int size = (int)args[3];
        char *buffer = SV_ArgFillBuffer(args, 2, size);
        SV_GetConfigstring((int)args[1], buffer, size);
        return 0;
    }
    case GSYS_GET_USERINFO: {
        int size = (int)args[3];
        char *buffer = SV_ArgFillBuffer(args, 2, size);
        SV_GetUserinfo((int)args[1], buffer, size);
        return 0;
    }
    case GSYS_SET_USERINFO:
        SV_SetUserinfo((int)args[1], SV_ArgText(args, 2));
        return 0;
    case GSYS_GET_SERVERINFO: {
        int size = (int)args[2];
        char *buffer = SV_ArgFillBuffer(args, 1, size);
        SV_GetServerinfo(buffer, size);
        return 0;
    }
    case GSYS_SET_BRUSH_MODEL:
        SV_SetBrushModel(SV_ArgGentity(args, 1), SV_ArgText(args, 2));
        return 0;
    case GSYS_TRACE:
        return SV_GameTrace(args, 0);
    case GSYS_TRACE_CAPSULE:
        return SV_GameTrace(args, 1);
    case GSYS_POINT_CONTENTS:
        return SV_ContentsAtPoint((const float *)SV_ArgRangeNonNull(args, 1, 12), (int)args[2]);
    case GSYS_IN_PVS:
        return SV_PointsShareVis((const float *)SV_ArgRangeNonNull(args, 1, 12),
                                 (const float *)SV_ArgRangeNonNull(args, 2, 12));
    case GSYS_IN_PVS_NO_PORTALS:
        return SV_PointsShareVisNoPortals((const float *)SV_ArgRangeNonNull(args, 1, 12),
                                          (const float *)SV_ArgRangeNonNull(args, 2, 12));
    case GSYS_AREA_PORTAL_STATE:
        SV_SetEntityPortalState(SV_ArgGentity(args, 1), (int)args[2]);
        return 0;
    case GSYS_AREAS_CONNECTED:
        return CM_AreasJoined((int)args[1], (int)args[2]);
    case GSYS_LINK_ENTITY:
        SV_RelinkEntity(SV_ArgGentity(args, 1));
        return 0;
    case GSYS_UNLINK_ENTITY:
        SV_UnlinkEntity(SV_ArgGentity(args, 1));
        return 0;
    case GSYS_ENTITIES_IN_BOX: {
        const float *mins = (const float *)SV_ArgRangeNonNull(args, 1, 12);
        const float *maxs = (const float *)SV_ArgRangeNonNull(args, 2, 12);
        int maximum = (int)args[4];
        if (maximum <= 0)
            return 0;
        int *list = (int *)SV_ArgRangeNonNull(args, 3, (int64_t)maximum * 4);
        return SV_AreaEntities(mins, maxs, list, maximum);
    }
    case GSYS_ENTITY_CONTACT:
        return SV_GameEntityContact(args, 0);
    case GSYS_ENTITY_CONTACT_CAPSULE:
        return SV_GameEntityContact(args, 1);
    case GSYS_BOT_ALLOC_CLIENT:
        return SV_BotTakeClientSlot();
    case GSYS_BOT_FREE_CLIENT:
        SV_BotFreeClient((int)args[1]);
        return 0;
    case GSYS_GET_USERCMD: {
        netUserCmd_t *out = (netUserCmd_t *)SV_ArgRangeNonNull(args, 2, sizeof(netUserCmd_t));
        SV_GetUsercmd((int)args[1], out);
        return 0;
    }
    case GSYS_ENTITY_TOKEN: {
        int size = (int)args[2];
        char *buffer = SV_ArgBuffer(args, 1, size, "GSYS_ENTITY_TOKEN");
        return SV_GameEntityToken(buffer, size);
    }
    case GSYS_FS_FILE_LIST: {
        int size = (int)args[4];
        char *buffer = SV_ArgBuffer(args, 3, size, "GSYS_FS_FILE_LIST");
        return FS_FileListToBuffer(SV_ArgTextOrEmpty(args, 1), SV_ArgTextOrEmpty(args, 2), buffer, size);
    }
    case GSYS_DEBUG_POLY_CREATE: {
        int count = (int)args[2];
        if (count < 0)
            return 0;
        const float *points = (const float *)SV_ArgRange(args, 3, (int64_t)count * 12);
        return SV_BotLibAddDebugPoly((int)args[1], count, points);
    }
    case GSYS_DEBUG_POLY_DELETE:
        SV_BotLibRemoveDebugPoly((int)args[1]);
        return 0;
    case GSYS_REAL_TIME:
        return Com_LocalTime((localTimeRecord *)SV_ArgRange(args, 1, sizeof(localTimeRecord)));
    case GSYS_SNAP_VECTOR:
        Sys_RoundVector((float *)SV_ArgRangeNonNull(args, 1, 12));
        return 0;
    case GSYS_FS_SEEK:
        return FS_Seek((int)args[1], (long)(int)args[2], (int)args[3]);

    case GSYS_MEMSET: {
        int count = (int)args[3];
        void *dest = SV_ArgRangeNonNull(args, 1, count);
        memset(dest, (int)args[2], (size_t)count);
        return 0;
    }
    case GSYS_MEMCPY: {
        int count = (int)args[3];
        void *dest = SV_ArgRangeNonNull(args, 1, count);
        const void *src = SV_ArgRangeNonNull(args, 2, count);
        memmove(dest, src, (size_t)count);
        return 0;
    }
    case GSYS_STRNCPY: {
        int count = (int)args[3];
        char *dest = (char *)SV_ArgRangeNonNull(args, 1, count);
        // strncpy reads the source up to its terminator or count bytes.
        intptr_t avail = VM_BytesAvailableAt(args[2]);
        if (!args[2] || avail < 0)
            SV_BadModulePointer(call, 2);
        const char *src = (const char *)VM_TranslatePointer(args[2]);
        if (avail != INTPTR_MAX && avail < count && !memchr(src, 0, (size_t)avail))
            SV_BadModulePointer(call, 2);
        size_t n = strnlen(src, (size_t)count);
        memmove(dest, src, n);
        memset(dest + n, 0, (size_t)count - n);
        return args[1];
    }
    case GSYS_SIN:
        return SV_FloatResult(sinf(SV_IntBitsAsFloat(args[1])));
    case GSYS_COS:
        return SV_FloatResult(cosf(SV_IntBitsAsFloat(args[1])));
    case GSYS_ATAN2:
        return SV_FloatResult(atan2f(SV_IntBitsAsFloat(args[1]), SV_IntBitsAsFloat(args[2])));
    case GSYS_SQRT:
        return SV_FloatResult(sqrtf(SV_IntBitsAsFloat(args[1])));
    case GSYS_FLOOR:
        return SV_FloatResult(floor((double)SV_IntBitsAsFloat(args[1])));
    case GSYS_CEIL:
        return SV_FloatResult(ceil((double)SV_IntBitsAsFloat(args[1])));
    case GSYS_MATRIX_MULTIPLY: {
        const float *a = (const float *)SV_ArgRangeNonNull(args, 1, 64);
        const float *b = (const float *)SV_ArgRangeNonNull(args, 2, 64);
        float *out = (float *)SV_ArgRangeNonNull(args, 3, 64);
        mat4f_t ca, cb, r;
        memcpy(ca, a, 64);
        memcpy(cb, b, 64);
        Mat4_Multiply(ca, cb, r);
        memcpy(out, r, 64);
        return 0;
    }
    case GSYS_ANGLE_VECTORS: {
        const float *angles = (const float *)SV_ArgRangeNonNull(args, 1, 12);
        float *forward = (float *)SV_ArgRange(args, 2, 12);
        float *right = (float *)SV_ArgRange(args, 3, 12);
        float *up = (float *)SV_ArgRange(args, 4, 12);
        vec3f_t a, f, r, u;
        memcpy(a, angles, 12);
        Angles_ToAxisVectors(a, f, r, u);
        if (forward)
            memcpy(forward, f, 12);
        if (right)
            memcpy(right, r, 12);
        if (up)
            memcpy(up, u, 12);
        return 0;
    }
    case GSYS_PERPENDICULAR_VECTOR: {
        float *out = (float *)SV_ArgRangeNonNull(args, 1, 12);
        const float *in = (const float *)SV_ArgRangeNonNull(args, 2, 12);
        vec3f_t n, o;
        memcpy(n, in, 12);
        Vec3_Perpendicular(o, n);
        memcpy(out, o, 12);
        return 0;
    }

    case GSYS_BOTLIB_SETUP:
        return SV_BotLibSetup();
    case GSYS_BOTLIB_SHUTDOWN:
        return SV_BotLibTeardown();
    case GSYS_BOT_SNAPSHOT_ENTITY:
        return SV_BotSnapshotEntityNum((int)args[1], (int)args[2]);
    case GSYS_BOT_CONSOLE_MESSAGE: {
        int size = (int)args[3];
        char *buffer = SV_ArgBuffer(args, 2, size, "GSYS_BOT_CONSOLE_MESSAGE");
        return SV_BotNextConsoleMessage((int)args[1], buffer, size);
    }
    case GSYS_BOT_USER_COMMAND: {
        int clientNum = (int)args[1];
        const netUserCmd_t *cmd = (const netUserCmd_t *)SV_ArgRangeNonNull(args, 2, sizeof(netUserCmd_t));
        if (!svs.clients || clientNum < 0 || clientNum >= svs.clientCount)
            Com_RaiseError(ERRLVL_DROP, "GSYS_BOT_USER_COMMAND: bad clientNum:%i", clientNum);
        netUserCmd_t copy = *cmd;
        SV_ApplyUsercmd(&svs.clients[clientNum], &copy);
        return 0;
    }
    default:
        break;
    }
    if ((call >= 202 && call <= 208) || (call >= 300 && call <= 318) || (call >= 400 && call <= 423) ||
        (call >= 500 && call <= 581))
        return SV_BotLibSystemCall(args);
    Com_RaiseError(ERRLVL_DROP, "Bad game system trap: %ld", (long)call);
}
