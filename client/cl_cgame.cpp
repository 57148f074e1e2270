// The client game module: its start and stop, the entry calls into it, the
// accessors behind its data calls (snapshots, user commands, server
// commands, config strings), the client game time that decides which server
// time it draws, and its system-call dispatcher.
#include "client/cl_local.h"
#include "client/cgame_api.h"
#include "collision/collision.h"
#include "common/sys.h"

#include <stdlib.h>

vm_t *cgvm;

// A big config string arrives in pieces ("bcs0", "bcs1", "bcs2") and is put
// together here before it is applied as one "cs" command.
static char cl_bigConfigString[BIG_INFO_STRING];

static const char *const CG_DISPATCHER = "CL_DispatchCGameCall";

// ---------------------------------------------------------------------------
// Start and stop

void CL_InitCGame(void)
{
    int start = Sys_ClockMsec();
    Con_Hide();

    Com_sprintf(cl.mapName, sizeof(cl.mapName), "maps/%s.bsp", Info_ValueForKey(CL_ConfigString(0), "mapname"));

    int mode = cl_connectedToPureServer ? VM_MODE_COMPILE : Cvar_IntValue("vm_cgame");
    cgvm = VM_Create("cgame", CL_DispatchCGameCall, mode);
    if (!cgvm)
        Com_RaiseError(ERRLVL_DROP, "VM_Create on cgame failed");

    cls.state = CLS_LOADING;
    VM_Call(cgvm, CGCALL_INIT, clConn.serverMessageSequence, clConn.lastExecutedServerCommand, clConn.clientNum);
    if (!cl_connectedToCheatServer)
        Cvar_ResetCheats();
    cls.state = CLS_PRIMED;

    Com_PrintToConsole("CL_InitCGame: %5.2f seconds\n", (Sys_ClockMsec() - start) / 1000.0);
    if (re.FinishRegistration)
        re.FinishRegistration();
    if (!Sys_MemoryIsLow())
        Com_TouchMemory();
    Con_ResetNotifyTimes();
}

void CL_ReleaseCGame(void)
{
    cls.keyCatchers &= ~CATCH_CGAME;
    cls.cgameStarted = 0;
    if (!cgvm)
        return;
    // Cleared first: a shutdown that raises an error must not be run again
    // by the release that error triggers.
    vm_t *vm = cgvm;
    cgvm = nullptr;
    VM_Call(vm, CGCALL_SHUTDOWN);
    VM_Release(vm);
}

int CL_CGameConsoleCommand(void)
{
    if (!cgvm)
        return 0;
    return VM_Call(cgvm, CGCALL_CONSOLE_COMMAND);
}

void CL_DrawCGameFrame(int stereoView)
{
    if (!cgvm)
        return;
    VM_Call(cgvm, CGCALL_DRAW_FRAME, cl.serverTime, stereoView, clConn.demoPlaying);
    VM_SetDebugLevel(0);
}

// ---------------------------------------------------------------------------
// Client game time

static void CL_FirstSnapshot(void)
{
    if (cl.snap.snapFlags & SNAPFLAG_NOT_ACTIVE)
        return;
    cls.state = CLS_ACTIVE;
    cl.timeDelta = cl.snap.serverTime - cls.realTime;
    cl.oldServerTime = cl.snap.serverTime;
    clConn.timeDemoBaseTime = cl.snap.serverTime;
    if (cl_activeAction->value[0]) {
        Cbuf_AddText(cl_activeAction->value);
        Cvar_SetForced("activeAction", "");
    }
}

void CL_AdjustTimeDelta(void)
{
    cl.snapshotArrived = 0;
    if (clConn.demoPlaying)
        return;

    int newDelta = cl.snap.serverTime - cls.realTime;
    int deltaDelta = abs(newDelta - cl.timeDelta);
    int trace = cl_showTimeDelta->intValue;

    if (deltaDelta > 500) {
        cl.timeDelta = newDelta;
        cl.oldServerTime = cl.snap.serverTime;
        cl.serverTime = cl.snap.serverTime;
        if (trace)
            Com_PrintToConsole("<RESET> ");
    } else if (deltaDelta > 100) {
        cl.timeDelta = (cl.timeDelta + newDelta) >> 1;
        if (trace)
            Com_PrintToConsole("<FAST> ");
    } else {
        // A slow drift only at normal speed: with timescale the clock runs
        // apart from the server's on purpose.
        float timescale = com_timescale ? com_timescale->floatValue : 1.0f;
        if (timescale == 0.0f || timescale == 1.0f) {
            if (cl.extrapolated) {
                cl.extrapolated = 0;
                cl.timeDelta -= 2;
            } else {
                cl.timeDelta++;
            }
        }
    }
    if (trace)
        Com_PrintToConsole("%i ", cl.timeDelta);
}

void CL_SetCGameTime(void)
{
    if (cls.state != CLS_ACTIVE) {
        if (cls.state != CLS_PRIMED)
            return;
        if (clConn.demoPlaying) {
            if (!clConn.demoFirstFrameSkipped) {
                clConn.demoFirstFrameSkipped = 1;
                return;
            }
            CL_ReadDemoMessage();
        }
        if (cl.snapshotArrived) {
            cl.snapshotArrived = 0;
            CL_FirstSnapshot();
        }
        if (cls.state != CLS_ACTIVE)
            return;
    }

    if (!cl.snap.valid)
        Com_RaiseError(ERRLVL_DROP, "CL_SetCGameTime: !cl.snap.valid");

    if (com_sv_paused && com_sv_paused->intValue && CL_PausedOrPauseChanged() && CL_LocalServerRunning())
        return;

    if (cl.snap.serverTime < cl.oldFrameServerTime)
        Com_RaiseError(ERRLVL_DROP, "cl.snap.serverTime < cl.oldFrameServerTime");
    cl.oldFrameServerTime = cl.snap.serverTime;

    if (!(clConn.demoPlaying && cl_freezeDemo->intValue)) {
        int nudge = cl_timeNudge->intValue;
        if (nudge < -30)
            nudge = -30;
        if (nudge > 30)
            nudge = 30;
        cl.serverTime = cls.realTime + cl.timeDelta - nudge;
        if (cl.serverTime < cl.oldServerTime)
            cl.serverTime = cl.oldServerTime;
        cl.oldServerTime = cl.serverTime;
        if (cls.realTime + cl.timeDelta >= cl.snap.serverTime - 5)
            cl.extrapolated = 1;
    }

    if (cl.snapshotArrived)
        CL_AdjustTimeDelta();

    if (!clConn.demoPlaying)
        return;

    if (com_timedemo && com_timedemo->intValue) {
        if (!clConn.timeDemoStart)
            clConn.timeDemoStart = Sys_ClockMsec();
        clConn.timeDemoFrames++;
        cl.serverTime = clConn.timeDemoBaseTime + clConn.timeDemoFrames * 50;
    }
    while (cl.serverTime >= cl.snap.serverTime) {
        CL_ReadDemoMessage();
        if (cls.state != CLS_ACTIVE)
            return;
    }
}

// ---------------------------------------------------------------------------
// Data for the module

int CL_GetSnapshot(int snapshotNumber, cgSnapshot_t *out)
{
    if (snapshotNumber > cl.snap.messageNum)
        Com_RaiseError(ERRLVL_DROP, "CL_GetSnapshot: snapshotNumber > cl.snapshot.messageNum");
    if (cl.snap.messageNum - snapshotNumber >= CL_PACKET_BACKUP)
        return 0;
    const clientSnap_t *snap = &cl.snapshots[snapshotNumber & CL_PACKET_MASK];
    if (!snap->valid)
        return 0;
    if (cl.parseEntitiesNum - snap->firstParseEntity >= CL_PARSE_ENTITIES)
        return 0;

    out->snapFlags = snap->snapFlags;
    out->ping = snap->ping;
    out->serverTime = snap->serverTime;
    memcpy(out->areaMask, snap->areaMask, sizeof(out->areaMask));
    out->playerState = snap->playerState;
    out->serverCommandSequence = snap->serverCommandNum;
    int count = snap->entityCount;
    if (count > CL_MAX_CGAME_ENTITIES) {
        Com_PrintToConsole("CL_GetSnapshot: truncated %i entities to %i\n", count, CL_MAX_CGAME_ENTITIES);
        count = CL_MAX_CGAME_ENTITIES;
    }
    out->entityCount = count;
    for (int i = 0; i < count; i++)
        out->entities[i] = cl.parseEntities[(snap->firstParseEntity + i) & (CL_PARSE_ENTITIES - 1)];
    return 1;
}

int CL_GetUserCmd(int cmdNumber, netUserCmd_t *out)
{
    if (cmdNumber > cl.cmdNumber)
        Com_RaiseError(ERRLVL_DROP, "CL_GetUserCmd: %i >= %i", cmdNumber, cl.cmdNumber);
    if (cmdNumber <= cl.cmdNumber - CL_CMD_BACKUP)
        return 0;
    *out = cl.cmds[cmdNumber & CL_CMD_MASK];
    return 1;
}

void CL_ApplyConfigStringChange(void)
{
    int index = atoi(Cmd_ArgAt(1));
    if (index < 0 || index >= MAX_CONFIGSTRINGS)
        Com_RaiseError(ERRLVL_DROP, "configstring > MAX_CONFIGSTRINGS");
    const char *text = Cmd_JoinArgsFrom(2);
    if (!strcmp(CL_ConfigString(index), text))
        return;

    // Rebuild the whole block from a copy, the new text in its place.
    static clGameState_t old;
    old = cl.gameState;
    memset(&cl.gameState, 0, sizeof(cl.gameState));
    cl.gameState.dataCount = 1;
    for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
        const char *s = i == index ? text : (old.stringOffsets[i] ? old.stringData + old.stringOffsets[i] : "");
        if (s[0])
            CL_AddConfigString(i, s);
    }
    if (index == 1)
        CL_ApplySystemInfo();
}

// Appends a piece of a big config string; the limit counts the terminator.
static void CL_AppendBigConfigString(const char *piece)
{
    if (strlen(cl_bigConfigString) + strlen(piece) >= BIG_INFO_STRING)
        Com_RaiseError(ERRLVL_DROP, "bcs exceeded BIG_INFO_STRING");
    strcat(cl_bigConfigString, piece);
}

int CL_GetServerCommand(int serverCommandNumber)
{
    if (serverCommandNumber <= clConn.serverCommandSequence - CL_RELIABLE_COMMANDS) {
        if (clConn.demoPlaying)
            return 0;
        Com_RaiseError(ERRLVL_DROP, "CL_GetServerCommand: a reliable command was cycled out");
    }
    if (serverCommandNumber > clConn.serverCommandSequence)
        Com_RaiseError(ERRLVL_DROP, "CL_GetServerCommand: requested a command not received");

    clConn.lastExecutedServerCommand = serverCommandNumber;
    const char *s = clConn.serverCommands[serverCommandNumber & (CL_RELIABLE_COMMANDS - 1)];
    Com_DevPrint("serverCommand: %i : %s\n", serverCommandNumber, s);
    const char *line = s;
    Cmd_ParseLine(line);

    for (;;) {
        const char *cmd = Cmd_ArgAt(0);
        if (!strcmp(cmd, "disconnect")) {
            if (Cmd_ArgCount() >= 2)
                Com_RaiseError(ERRLVL_SERVER_DISCONNECT, "Server Disconnected - %s", Cmd_ArgAt(1));
            Com_RaiseError(ERRLVL_SERVER_DISCONNECT, "Server disconnected\n");
        }
        if (!strcmp(cmd, "bcs0")) {
            // The first piece must fit on its own.
            if (strlen(Cmd_ArgAt(1)) + strlen(Cmd_ArgAt(2)) + 6 >= BIG_INFO_STRING)
                Com_RaiseError(ERRLVL_DROP, "bcs exceeded BIG_INFO_STRING");
            Com_sprintf(cl_bigConfigString, sizeof(cl_bigConfigString), "cs %s \"%s", Cmd_ArgAt(1), Cmd_ArgAt(2));
            return 0;
        }
        if (!strcmp(cmd, "bcs1")) {
            CL_AppendBigConfigString(Cmd_ArgAt(2));
            return 0;
        }
        if (!strcmp(cmd, "bcs2")) {
            CL_AppendBigConfigString(Cmd_ArgAt(2));
            CL_AppendBigConfigString("\"");
            line = cl_bigConfigString;
            Cmd_ParseLine(line);
            continue;
        }
        if (!strcmp(cmd, "cs")) {
            CL_ApplyConfigStringChange();
            // The module reads the command's arguments next: split it again
            // (the rebuild may have split other text).
            Cmd_ParseLine(line);
            return 1;
        }
        if (!strcmp(cmd, "map_restart")) {
            Con_ResetNotifyTimes();
            memset(cl.cmds, 0, sizeof(cl.cmds));
            return 1;
        }
        if (!strcmp(cmd, "clientLevelShot")) {
            if (!CL_LocalServerRunning())
                return 0;
            Con_Hide();
            Cbuf_AddText("wait ; wait ; wait ; wait ; screenshot levelshot\n");
            return 1;
        }
        return 1;
    }
}

// ---------------------------------------------------------------------------
// The dispatcher

#define CG_ARG(i, len) CL_ArgRangeNonNull(CG_DISPATCHER, args, (i), (len))
#define CG_OPT(i, len) CL_ArgRange(CG_DISPATCHER, args, (i), (len))
#define CG_TEXT(i) CL_ArgText(CG_DISPATCHER, args, (i))
#define CG_VEC3(i) ((const float *)CG_ARG((i), 3 * sizeof(float)))
#define CG_OPTVEC3(i) ((const float *)CG_OPT((i), 3 * sizeof(float)))

// Calls both modules share, under this module's numbers.
static int CL_CGameSharedKind(int call)
{
    switch (call) {
    case CGSYS_FILE_OPEN: return CLSC_FILE_OPEN;
    case CGSYS_FILE_READ: return CLSC_FILE_READ;
    case CGSYS_FILE_WRITE: return CLSC_FILE_WRITE;
    case CGSYS_FILE_CLOSE: return CLSC_FILE_CLOSE;
    case CGSYS_FILE_SEEK: return CLSC_FILE_SEEK;
    case CGSYS_CVAR_REGISTER: return CLSC_CVAR_REGISTER;
    case CGSYS_CVAR_UPDATE: return CLSC_CVAR_UPDATE;
    case CGSYS_CVAR_SET: return CLSC_CVAR_SET;
    case CGSYS_CVAR_STRING_BUFFER: return CLSC_CVAR_STRING_BUFFER;
    case CGSYS_ARGC: return CLSC_ARGC;
    case CGSYS_ARGV: return CLSC_ARGV;
    case CGSYS_MEMSET: return CLSC_MEMSET;
    case CGSYS_MEMCPY: return CLSC_MEMCPY;
    case CGSYS_STRNCPY: return CLSC_STRNCPY;
    case CGSYS_SIN: return CLSC_SIN;
    case CGSYS_COS: return CLSC_COS;
    case CGSYS_ATAN2: return CLSC_ATAN2;
    case CGSYS_SQRT: return CLSC_SQRT;
    case CGSYS_FLOOR: return CLSC_FLOOR;
    case CGSYS_CEIL: return CLSC_CEIL;
    case CGSYS_ACOS: return CLSC_ACOS;
    case CGSYS_PC_ADD_GLOBAL_DEFINE: return CLSC_PC_ADD_GLOBAL_DEFINE;
    case CGSYS_PC_LOAD_SOURCE: return CLSC_PC_LOAD_SOURCE;
    case CGSYS_PC_FREE_SOURCE: return CLSC_PC_FREE_SOURCE;
    case CGSYS_PC_READ_TOKEN: return CLSC_PC_READ_TOKEN;
    case CGSYS_PC_SOURCE_FILE_AND_LINE: return CLSC_PC_SOURCE_FILE_AND_LINE;
    case CGSYS_GET_GLCONFIG: return CLSC_GET_GLCONFIG;
    case CGSYS_R_REGISTER_MODEL: return CLSC_R_REGISTER_MODEL;
    case CGSYS_R_REGISTER_SKIN: return CLSC_R_REGISTER_SKIN;
    case CGSYS_R_REGISTER_SHADER: return CLSC_R_REGISTER_SHADER;
    case CGSYS_R_REGISTER_SHADER_NOMIP: return CLSC_R_REGISTER_SHADER_NOMIP;
    case CGSYS_R_REGISTER_FONT: return CLSC_R_REGISTER_FONT;
    case CGSYS_R_CLEAR_SCENE: return CLSC_R_CLEAR_SCENE;
    case CGSYS_R_ADD_ENTITY: return CLSC_R_ADD_ENTITY;
    case CGSYS_R_ADD_POLY: return CLSC_R_ADD_POLY;
    case CGSYS_R_ADD_LIGHT: return CLSC_R_ADD_LIGHT;
    case CGSYS_R_RENDER_SCENE: return CLSC_R_RENDER_SCENE;
    case CGSYS_R_SET_COLOR: return CLSC_R_SET_COLOR;
    case CGSYS_R_DRAW_STRETCH_PIC: return CLSC_R_DRAW_STRETCH_PIC;
    case CGSYS_R_LERP_TAG: return CLSC_R_LERP_TAG;
    case CGSYS_R_MODEL_BOUNDS: return CLSC_R_MODEL_BOUNDS;
    case CGSYS_R_REMAP_SHADER: return CLSC_R_REMAP_SHADER;
    case CGSYS_CIN_PLAY: return CLSC_CIN_PLAY;
    case CGSYS_CIN_STOP: return CLSC_CIN_STOP;
    case CGSYS_CIN_RUN: return CLSC_CIN_RUN;
    case CGSYS_CIN_DRAW: return CLSC_CIN_DRAW;
    case CGSYS_CIN_SET_EXTENTS: return CLSC_CIN_SET_EXTENTS;
    default: return -1;
    }
}

static intptr_t CL_CGameTrace(intptr_t *args, int transformed, int capsule)
{
    traceResult *result = (traceResult *)CG_ARG(1, sizeof(traceResult));
    const float *start = CG_VEC3(2);
    const float *end = CG_VEC3(3);
    const float *mins = CG_OPTVEC3(4);
    const float *maxs = CG_OPTVEC3(5);
    if (!transformed) {
        CM_TraceBox(result, start, end, mins, maxs, (clipHandle)args[6], (int)args[7], capsule);
        return 0;
    }
    const float *origin = CG_VEC3(8);
    const float *angles = CG_VEC3(9);
    CM_TraceBoxPlaced(result, start, end, mins, maxs, (clipHandle)args[6], (int)args[7], origin, angles, capsule);
    return 0;
}

intptr_t CL_DispatchCGameCall(intptr_t *args)
{
    int call = (int)args[0];
    int shared = CL_CGameSharedKind(call);
    if (shared >= 0)
        return CL_SharedModuleCall(CG_DISPATCHER, shared, args);

    switch (call) {
    // --- core
    case CGSYS_PRINT:
        Com_PrintToConsole("%s", CG_TEXT(1));
        return 0;
    case CGSYS_ERROR:
        Com_RaiseError(ERRLVL_DROP, "%s", CG_TEXT(1));
    case CGSYS_MILLISECONDS:
        return Sys_ClockMsec();
    case CGSYS_ARGS: {
        int size = (int)args[2];
        if (size < 1)
            Com_RaiseError(ERRLVL_DROP, "%s: call %i: buffer size %i", CG_DISPATCHER, call, size);
        Cmd_CopyJoinedArgs((char *)CG_ARG(1, size), size);
        return 0;
    }
    case CGSYS_ADD_COMMAND_TEXT:
        Cbuf_AddText(CG_TEXT(1));
        return 0;
    case CGSYS_ADD_COMMAND:
        Cmd_AddCommand(CG_TEXT(1), nullptr);
        return 0;
    case CGSYS_REMOVE_COMMAND:
        Cmd_DeleteCommand(CG_TEXT(1));
        return 0;
    case CGSYS_CLIENT_COMMAND:
        CL_QueueReliableCommand(CG_TEXT(1));
        return 0;
    case CGSYS_UPDATE_SCREEN:
        SCR_UpdateScreen();
        return 0;
    case CGSYS_MEMORY_REMAINING:
        return Hunk_FreeBytes();
    case CGSYS_REAL_TIME:
        return Com_LocalTime((localTimeRecord *)CG_OPT(1, sizeof(localTimeRecord)));
    case CGSYS_SNAP_VECTOR:
        Sys_RoundVector((float *)CG_ARG(1, 3 * sizeof(float)));
        return 0;

    // --- collision
    case CGSYS_CM_LOAD_MAP: {
        int checksum;
        CM_LoadMap(CG_TEXT(1), 1, &checksum);
        return 0;
    }
    case CGSYS_CM_INLINE_MODEL_COUNT:
        return CM_InlineModelCount();
    case CGSYS_CM_INLINE_MODEL:
        return CM_InlineModel((int)args[1]);
    case CGSYS_CM_TEMP_BOX_MODEL:
        return CM_BoxClipHandle(CG_VEC3(1), CG_VEC3(2), 0);
    case CGSYS_CM_TEMP_CAPSULE_MODEL:
        return CM_BoxClipHandle(CG_VEC3(1), CG_VEC3(2), 1);
    case CGSYS_CM_POINT_CONTENTS:
        return CM_ContentsAtPoint(CG_VEC3(1), (clipHandle)args[2]);
    case CGSYS_CM_TRANSFORMED_POINT_CONTENTS:
        return CM_ContentsAtPointPlaced(CG_VEC3(1), (clipHandle)args[2], CG_VEC3(3), CG_VEC3(4));
    case CGSYS_CM_BOX_TRACE:
        return CL_CGameTrace(args, 0, 0);
    case CGSYS_CM_CAPSULE_TRACE:
        return CL_CGameTrace(args, 0, 1);
    case CGSYS_CM_TRANSFORMED_BOX_TRACE:
        return CL_CGameTrace(args, 1, 0);
    case CGSYS_CM_TRANSFORMED_CAPSULE_TRACE:
        return CL_CGameTrace(args, 1, 1);

    // --- sound
    case CGSYS_S_START_SOUND:
        S_PlaySound(CG_OPTVEC3(1), (int)args[2], (int)args[3], (int)args[4]);
        return 0;
    case CGSYS_S_START_LOCAL_SOUND:
        S_PlayLocalSound((int)args[1], (int)args[2]);
        return 0;
    case CGSYS_S_CLEAR_LOOPING_SOUNDS:
        S_ResetLoopingSounds((int)args[1]);
        return 0;
    case CGSYS_S_ADD_LOOPING_SOUND:
        S_SetLoopingSound((int)args[1], CG_VEC3(2), CG_OPTVEC3(3), (int)args[4]);
        return 0;
    case CGSYS_S_ADD_REAL_LOOPING_SOUND:
        S_SetRealLoopingSound((int)args[1], CG_VEC3(2), CG_OPTVEC3(3), (int)args[4]);
        return 0;
    case CGSYS_S_STOP_LOOPING_SOUND:
        S_EndLoopingSound((int)args[1]);
        return 0;
    case CGSYS_S_UPDATE_ENTITY_POSITION:
        S_SetEntityOrigin((int)args[1], CG_VEC3(2));
        return 0;
    case CGSYS_S_RESPATIALIZE:
        S_SetListener((int)args[1], CG_VEC3(2), (const float(*)[3])CG_ARG(3, 9 * sizeof(float)), (int)args[4]);
        return 0;
    case CGSYS_S_REGISTER_SOUND:
        return S_RegisterSfx(CG_TEXT(1), (int)args[2]);
    case CGSYS_S_START_BACKGROUND_TRACK:
        S_PlayBackgroundTrack(CG_TEXT(1), CG_TEXT(2));
        return 0;
    case CGSYS_S_STOP_BACKGROUND_TRACK:
        S_EndBackgroundTrack();
        return 0;

    // --- renderer (beyond the shared calls)
    case CGSYS_R_LOAD_WORLD_MAP: {
        const char *name = CG_TEXT(1);
        if (re.LoadWorldMap)
            re.LoadWorldMap(name);
        return 0;
    }
    case CGSYS_R_REGISTER_ANIMATION: {
        const char *name = CG_TEXT(1);
        return re.RegisterAnimation ? re.RegisterAnimation(name) : 0;
    }
    case CGSYS_R_REGISTER_LIGHT_SHADER: {
        const char *name = CG_TEXT(1);
        return re.RegisterLightShader ? re.RegisterLightShader(name) : 0;
    }
    case CGSYS_R_ADD_SKELETAL_ENTITY: {
        const SkeletalRefEntity *ent = (const SkeletalRefEntity *)CG_ARG(1, sizeof(SkeletalRefEntity));
        if (re.AddSkeletalRefEntityToScene)
            re.AddSkeletalRefEntityToScene(ent);
        return 0;
    }
    case CGSYS_R_ADD_DLIGHT: {
        const RefDlight *light = (const RefDlight *)CG_ARG(1, sizeof(RefDlight));
        if (re.AddRefDlightToScene)
            re.AddRefDlightToScene(light);
        return 0;
    }
    case CGSYS_R_ADD_POLYS: {
        int vertexCount = (int)args[2];
        int polyCount = (int)args[4];
        int64_t bytes = (int64_t)vertexCount * polyCount * (int64_t)sizeof(PolyVertex);
        if (vertexCount < 0 || polyCount < 0)
            bytes = -1;
        const PolyVertex *verts = (const PolyVertex *)CG_ARG(3, bytes);
        if (re.AddPolyToScene)
            re.AddPolyToScene((int)args[1], vertexCount, verts, polyCount);
        return 0;
    }
    case CGSYS_R_LIGHT_FOR_POINT: {
        const float *point = CG_VEC3(1);
        float *ambient = (float *)CG_ARG(2, 3 * sizeof(float));
        float *directed = (float *)CG_ARG(3, 3 * sizeof(float));
        float *direction = (float *)CG_ARG(4, 3 * sizeof(float));
        return re.SampleLightGridAtPoint ? re.SampleLightGridAtPoint(point, ambient, directed, direction) : 0;
    }
    case CGSYS_R_ADD_LIGHT_FLAGGED: {
        const float *origin = CG_VEC3(1);
        if (re.AddPointLightToScene2)
            re.AddPointLightToScene2(origin, CL_ArgFloat(args[2]), CL_ArgFloat(args[3]), CL_ArgFloat(args[4]),
                                     CL_ArgFloat(args[5]));
        return 0;
    }
    case CGSYS_R_MARK_FRAGMENTS: {
        int pointCount = (int)args[1];
        int maxPoints = (int)args[4];
        int maxFragments = (int)args[6];
        const float(*points)[3] = (const float(*)[3])CG_ARG(2, (int64_t)pointCount * 12);
        const float *projection = CG_VEC3(3);
        float(*pointBuffer)[3] = (float(*)[3])CG_ARG(5, (int64_t)maxPoints * 12);
        MarkFragment *fragments = (MarkFragment *)CG_ARG(7, (int64_t)maxFragments * (int64_t)sizeof(MarkFragment));
        if (!re.ProjectMarkFragments)
            return 0;
        return re.ProjectMarkFragments(pointCount, points, projection, maxPoints, pointBuffer, maxFragments,
                                       fragments);
    }
    case CGSYS_R_MODEL_BIND_POSE: {
        SkeletonPose *pose = (SkeletonPose *)CG_ARG(1, sizeof(SkeletonPose));
        return re.GetModelBindPose ? re.GetModelBindPose(pose, (int)args[2]) : 0;
    }
    case CGSYS_R_SET_ANIMATION: {
        SkeletonPose *pose = (SkeletonPose *)CG_ARG(1, sizeof(SkeletonPose));
        return re.SetAnimation ? re.SetAnimation(pose, (int)args[2], (int)args[3], (int)args[4],
                                                 CL_ArgFloat(args[5]), (int)args[6])
                               : 0;
    }
    case CGSYS_GET_ENTITY_TOKEN: {
        int size = (int)args[2];
        char *buffer = (char *)CG_ARG(1, size);
        return re.NextEntityToken ? re.NextEntityToken(buffer, size) : 0;
    }
    case CGSYS_R_IN_PVS: {
        const float *a = CG_VEC3(1);
        const float *b = CG_VEC3(2);
        return re.PointVisibleFromPoint ? re.PointVisibleFromPoint(a, b) : 0;
    }

    // --- client data
    case CGSYS_GET_GAMESTATE:
        memcpy(CG_ARG(1, sizeof(clGameState_t)), &cl.gameState, sizeof(clGameState_t));
        return 0;
    case CGSYS_GET_CURRENT_SNAPSHOT_NUMBER: {
        int *number = (int *)CG_ARG(1, sizeof(int));
        int *serverTime = (int *)CG_ARG(2, sizeof(int));
        *number = cl.snap.messageNum;
        *serverTime = cl.snap.serverTime;
        return 0;
    }
    case CGSYS_GET_SNAPSHOT:
        return CL_GetSnapshot((int)args[1], (cgSnapshot_t *)CG_ARG(2, sizeof(cgSnapshot_t)));
    case CGSYS_GET_SERVER_COMMAND:
        return CL_GetServerCommand((int)args[1]);
    case CGSYS_GET_CURRENT_CMD_NUMBER:
        return cl.cmdNumber;
    case CGSYS_GET_USERCMD:
        return CL_GetUserCmd((int)args[1], (netUserCmd_t *)CG_ARG(2, sizeof(netUserCmd_t)));
    case CGSYS_SET_USERCMD_VALUE:
        cl.cgameUserCmdValue = (int)args[1];
        cl.cgameSensitivity = CL_ArgFloat(args[2]);
        return 0;

    // --- keys
    case CGSYS_KEY_IS_DOWN:
        return Key_IsKeyDown((int)args[1]);
    case CGSYS_KEY_GET_CATCHER:
        return cls.keyCatchers;
    case CGSYS_KEY_SET_CATCHER:
        cls.keyCatchers = (int)args[1];
        return 0;
    case CGSYS_KEY_GET_KEY:
        return Key_FindKeyForCommand(CG_TEXT(1));

    default:
        break;
    }
    Com_RaiseError(ERRLVL_DROP, "Bad cgame system trap: %ld", (long)call);
}
