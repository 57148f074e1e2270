// The user-interface module: its start and stop, the entry calls the client
// makes into it, and its system-call dispatcher (connection state, config
// strings, key bindings, the GL configuration and the server browser's
// lists).
#include "client/cl_local.h"
#include "client/ui_api.h"
#include "common/sys.h"

vm_t *uivm;

static const char *const UI_DISPATCHER = "CL_DispatchUICall";

// ---------------------------------------------------------------------------
// Start and stop

void CL_InitUserInterface(void)
{
    int mode = cl_connectedToPureServer ? VM_MODE_COMPILE : Cvar_IntValue("vm_ui");
    uivm = VM_Create("ui", CL_DispatchUICall, mode);
    if (!uivm)
        Com_RaiseError(ERRLVL_FATAL, "VM_Create on UI failed");

    int version = VM_Call(uivm, UICALL_API_VERSION);
    if (version != 4 && version != UIAPI_VERSION)
        Com_RaiseError(ERRLVL_DROP, "User Interface is version %d, expected %d", version, UIAPI_VERSION);

    int inGame = cls.state >= CLS_RESERVED && cls.state <= CLS_PRIMED;
    VM_Call(uivm, UICALL_INIT, inGame);
    if (!cl_connectedToCheatServer)
        Cvar_ResetCheats();
}

void CL_ReleaseUI(void)
{
    cls.keyCatchers &= ~CATCH_UI;
    cls.uiStarted = 0;
    if (!uivm)
        return;
    vm_t *vm = uivm;
    uivm = nullptr;
    VM_Call(vm, UICALL_SHUTDOWN);
    VM_Release(vm);
}

int CL_UIConsoleCommand(void)
{
    if (!uivm)
        return 0;
    return VM_Call(uivm, UICALL_CONSOLE_COMMAND, cls.realTime);
}

// ---------------------------------------------------------------------------
// Data for the module

void CL_GetStateForUI(uiConnState_t *state)
{
    memset(state, 0, sizeof(*state));
    state->connState = cls.state;
    state->connectPacketCount = clConn.connectPacketCount;
    state->clientNum = cl.snap.playerState.clientNum;
    J_strncpyz(state->serverName, cls.serverName, sizeof(state->serverName));
    J_strncpyz(state->updateInfo, cls.updateInfo, sizeof(state->updateInfo));
    J_strncpyz(state->serverMessage, clConn.serverMessage, sizeof(state->serverMessage));
}

int CL_ConfigStringIntoBuffer(int index, char *buffer, int size)
{
    if ((unsigned)index >= MAX_CONFIGSTRINGS)
        return 0;
    const char *s = CL_ConfigString(index);
    if (!s[0]) {
        if (size > 0)
            buffer[0] = 0;
        return 0;
    }
    if (size > 0)
        J_strncpyz(buffer, s, size);
    return 1;
}

// ---------------------------------------------------------------------------
// The dispatcher

#define UI_ARG(i, len) CL_ArgRangeNonNull(UI_DISPATCHER, args, (i), (len))
#define UI_OPT(i, len) CL_ArgRange(UI_DISPATCHER, args, (i), (len))
#define UI_TEXT(i) CL_ArgText(UI_DISPATCHER, args, (i))

static int CL_UISharedKind(int call)
{
    switch (call) {
    case UISYS_FILE_OPEN: return CLSC_FILE_OPEN;
    case UISYS_FILE_READ: return CLSC_FILE_READ;
    case UISYS_FILE_WRITE: return CLSC_FILE_WRITE;
    case UISYS_FILE_CLOSE: return CLSC_FILE_CLOSE;
    case UISYS_FILE_SEEK: return CLSC_FILE_SEEK;
    case UISYS_CVAR_REGISTER: return CLSC_CVAR_REGISTER;
    case UISYS_CVAR_UPDATE: return CLSC_CVAR_UPDATE;
    case UISYS_CVAR_SET: return CLSC_CVAR_SET;
    case UISYS_CVAR_STRING_BUFFER: return CLSC_CVAR_STRING_BUFFER;
    case UISYS_ARGC: return CLSC_ARGC;
    case UISYS_ARGV: return CLSC_ARGV;
    case UISYS_MEMSET: return CLSC_MEMSET;
    case UISYS_MEMCPY: return CLSC_MEMCPY;
    case UISYS_STRNCPY: return CLSC_STRNCPY;
    case UISYS_SIN: return CLSC_SIN;
    case UISYS_COS: return CLSC_COS;
    case UISYS_ATAN2: return CLSC_ATAN2;
    case UISYS_SQRT: return CLSC_SQRT;
    case UISYS_FLOOR: return CLSC_FLOOR;
    case UISYS_CEIL: return CLSC_CEIL;
    case UISYS_PC_ADD_GLOBAL_DEFINE: return CLSC_PC_ADD_GLOBAL_DEFINE;
    case UISYS_PC_LOAD_SOURCE: return CLSC_PC_LOAD_SOURCE;
    case UISYS_PC_FREE_SOURCE: return CLSC_PC_FREE_SOURCE;
    case UISYS_PC_READ_TOKEN: return CLSC_PC_READ_TOKEN;
    case UISYS_PC_SOURCE_FILE_AND_LINE: return CLSC_PC_SOURCE_FILE_AND_LINE;
    case UISYS_GET_GLCONFIG: return CLSC_GET_GLCONFIG;
    case UISYS_R_REGISTER_MODEL: return CLSC_R_REGISTER_MODEL;
    case UISYS_R_REGISTER_SKIN: return CLSC_R_REGISTER_SKIN;
    case UISYS_R_REGISTER_SHADER_NOMIP: return CLSC_R_REGISTER_SHADER_NOMIP;
    case UISYS_R_REGISTER_FONT: return CLSC_R_REGISTER_FONT;
    case UISYS_R_CLEAR_SCENE: return CLSC_R_CLEAR_SCENE;
    case UISYS_R_ADD_ENTITY: return CLSC_R_ADD_ENTITY;
    case UISYS_R_ADD_POLY: return CLSC_R_ADD_POLY;
    case UISYS_R_ADD_LIGHT: return CLSC_R_ADD_LIGHT;
    case UISYS_R_RENDER_SCENE: return CLSC_R_RENDER_SCENE;
    case UISYS_R_SET_COLOR: return CLSC_R_SET_COLOR;
    case UISYS_R_DRAW_STRETCH_PIC: return CLSC_R_DRAW_STRETCH_PIC;
    case UISYS_R_LERP_TAG: return CLSC_R_LERP_TAG;
    case UISYS_R_MODEL_BOUNDS: return CLSC_R_MODEL_BOUNDS;
    case UISYS_R_REMAP_SHADER: return CLSC_R_REMAP_SHADER;
    case UISYS_CIN_STOP: return CLSC_CIN_STOP;
    case UISYS_CIN_RUN: return CLSC_CIN_RUN;
    case UISYS_CIN_DRAW: return CLSC_CIN_DRAW;
    case UISYS_CIN_SET_EXTENTS: return CLSC_CIN_SET_EXTENTS;
    default: return -1;
    }
}

// A text buffer of size bytes the call fills: a size below 1 cannot hold a
// terminator.
static char *CL_UITextBuffer(intptr_t *args, int index, int size)
{
    if (size < 1)
        Com_RaiseError(ERRLVL_DROP, "%s: call %i: buffer size %i", UI_DISPATCHER, (int)args[0], size);
    return (char *)UI_ARG(index, size);
}

intptr_t CL_DispatchUICall(intptr_t *args)
{
    int call = (int)args[0];
    int shared = CL_UISharedKind(call);
    if (shared >= 0)
        return CL_SharedModuleCall(UI_DISPATCHER, shared, args);

    switch (call) {
    // --- core
    case UISYS_ERROR:
        Com_RaiseError(ERRLVL_DROP, "%s", UI_TEXT(1));
    case UISYS_PRINT:
        Com_PrintToConsole("%s", UI_TEXT(1));
        return 0;
    case UISYS_MILLISECONDS:
        return Sys_ClockMsec();
    case UISYS_CVAR_VALUE:
        return CL_FloatResult(Cvar_FloatValue(UI_TEXT(1)));
    case UISYS_CVAR_SET_VALUE:
        Cvar_SetNumber(UI_TEXT(1), CL_ArgFloat(args[2]));
        return 0;
    case UISYS_CVAR_RESET:
        Cvar_RestoreDefault(UI_TEXT(1));
        return 0;
    case UISYS_CVAR_CREATE:
        Cvar_Get(UI_TEXT(1), UI_TEXT(2), (int)args[3]);
        return 0;
    case UISYS_CVAR_INFO_STRING_BUFFER: {
        int size = (int)args[3];
        Cvar_CopyInfo((int)args[1], CL_UITextBuffer(args, 2, size), size);
        return 0;
    }
    case UISYS_EXECUTE_TEXT: {
        int when = (int)args[1];
        // The command buffer treats an unknown mode as fatal; from a module
        // it is a bad argument like any other.
        if (when < EXECWHEN_NOW || when > EXECWHEN_APPEND)
            Com_RaiseError(ERRLVL_DROP, "%s: call %i: bad exec mode %i", UI_DISPATCHER, call, when);
        Cbuf_ExecuteText(when, UI_TEXT(2));
        return 0;
    }
    case UISYS_FILE_LIST: {
        int size = (int)args[4];
        char *buffer = CL_UITextBuffer(args, 3, size);
        return FS_FileListToBuffer(UI_TEXT(1), UI_TEXT(2), buffer, size);
    }
    case UISYS_UPDATE_SCREEN:
        SCR_UpdateScreen();
        return 0;
    case UISYS_MEMORY_REMAINING:
        return Hunk_FreeBytes();
    case UISYS_REAL_TIME:
        return Com_LocalTime((localTimeRecord *)UI_OPT(1, sizeof(localTimeRecord)));
    case UISYS_RESERVED:
    case 53:
    case 54:
    case 81:
        // Entries of the table without a service.
        return 0;

    // --- sound
    case UISYS_S_REGISTER_SOUND:
        return S_RegisterSfx(UI_TEXT(1), (int)args[2]);
    case UISYS_S_START_LOCAL_SOUND:
        S_PlayLocalSound((int)args[1], (int)args[2]);
        return 0;
    case UISYS_S_STOP_BACKGROUND_TRACK:
        S_EndBackgroundTrack();
        return 0;
    case UISYS_S_START_BACKGROUND_TRACK:
        S_PlayBackgroundTrack(UI_TEXT(1), UI_TEXT(2));
        return 0;

    // --- keys
    case UISYS_KEY_NAME: {
        int size = (int)args[3];
        J_strncpyz(CL_UITextBuffer(args, 2, size), Key_NumberToName((int)args[1]), size);
        return 0;
    }
    case UISYS_KEY_BINDING: {
        int size = (int)args[3];
        char *buffer = CL_UITextBuffer(args, 2, size);
        const char *binding = Key_BindingOf((int)args[1]);
        J_strncpyz(buffer, binding ? binding : "", size);
        return 0;
    }
    case UISYS_KEY_SET_BINDING:
        Key_Bind((int)args[1], UI_TEXT(2));
        return 0;
    case UISYS_KEY_IS_DOWN:
        return Key_IsKeyDown((int)args[1]);
    case UISYS_KEY_GET_OVERSTRIKE:
        return Key_InOverstrikeMode();
    case UISYS_KEY_SET_OVERSTRIKE:
        Key_SetOverstrike((int)args[1]);
        return 0;
    case UISYS_KEY_CLEAR_STATES:
        Key_ReleaseAll();
        return 0;
    case UISYS_KEY_GET_CATCHER:
        return cls.keyCatchers;
    case UISYS_KEY_SET_CATCHER:
        cls.keyCatchers = (int)args[1];
        return 0;
    case UISYS_GET_CLIPBOARD: {
        int size = (int)args[2];
        char *buffer = CL_UITextBuffer(args, 1, size);
        char *text = Sys_ClipboardText();
        J_strncpyz(buffer, text ? text : "", size);
        if (text)
            Z_Free(text);
        return 0;
    }

    // --- client data
    case UISYS_GET_EXT_GLCONFIG:
        memcpy(UI_ARG(1, sizeof(GLExtensionCaps)), &cls.glExtCaps, sizeof(GLExtensionCaps));
        return 0;
    case UISYS_GET_CLIENT_STATE:
        CL_GetStateForUI((uiConnState_t *)UI_ARG(1, sizeof(uiConnState_t)));
        return 0;
    case UISYS_GET_CONFIG_STRING: {
        int size = (int)args[3];
        char *buffer = (char *)UI_OPT(2, size);
        if (size > 0 && !buffer)
            Com_RaiseError(ERRLVL_DROP, "%s: call %i: NULL buffer", UI_DISPATCHER, call);
        return CL_ConfigStringIntoBuffer((int)args[1], buffer, size);
    }

    // --- cinematics
    case UISYS_CIN_PLAY:
        Com_DevPrint("UI_CIN_PlayCinematic\n");
        return CL_SharedModuleCall(UI_DISPATCHER, CLSC_CIN_PLAY, args);

    // --- server browser
    case UISYS_PING_COUNT:
        return CL_CountPendingPings();
    case UISYS_PING_CLEAR:
        CL_ClearPingEntry((int)args[1]);
        return 0;
    case UISYS_PING_GET: {
        int size = (int)args[3];
        char *text = CL_UITextBuffer(args, 2, size);
        int *ping = (int *)UI_ARG(4, sizeof(int));
        CL_PingEntryInfo((int)args[1], text, size, ping);
        return 0;
    }
    case UISYS_PING_INFO: {
        int size = (int)args[3];
        CL_PingEntryInfoString((int)args[1], CL_UITextBuffer(args, 2, size), size);
        return 0;
    }
    case UISYS_LAN_SERVER_COUNT:
        return CL_CountServers((int)args[1]);
    case UISYS_LAN_SERVER_ADDRESS: {
        int size = (int)args[4];
        CL_ServerAddressString((int)args[1], (int)args[2], CL_UITextBuffer(args, 3, size), size);
        return 0;
    }
    case UISYS_LAN_SERVER_INFO: {
        int size = (int)args[4];
        CL_ServerInfoString((int)args[1], (int)args[2], CL_UITextBuffer(args, 3, size), size);
        return 0;
    }
    case UISYS_LAN_MARK_VISIBLE:
        CL_MarkServerVisible((int)args[1], (int)args[2], (int)args[3]);
        return 0;
    case UISYS_LAN_REFRESH_PINGS:
        return CL_RefreshVisiblePings((int)args[1]);
    case UISYS_LAN_RESET_PINGS:
        CL_ResetServerPings((int)args[1]);
        return 0;
    case UISYS_LAN_LOAD_CACHE:
        CL_LoadServerCache();
        return 0;
    case UISYS_LAN_SAVE_CACHE:
        CL_SaveServerCache();
        return 0;
    case UISYS_LAN_ADD_SERVER:
        return CL_AddServerToList((int)args[1], UI_TEXT(2), UI_TEXT(3));
    case UISYS_LAN_REMOVE_SERVER:
        CL_RemoveServerFromList((int)args[1], UI_TEXT(2));
        return 0;
    case UISYS_LAN_SERVER_STATUS: {
        // A null output only marks the status as taken.
        int size = (int)args[3];
        char *text = args[2] ? CL_UITextBuffer(args, 2, size) : nullptr;
        return CL_QueryServerStatus(args[1] ? UI_TEXT(1) : nullptr, text, size);
    }
    case UISYS_LAN_SERVER_PING:
        return CL_ServerPing((int)args[1], (int)args[2]);
    case UISYS_LAN_SERVER_VISIBLE:
        return CL_IsServerVisible((int)args[1], (int)args[2]);
    case UISYS_LAN_COMPARE_SERVERS:
        return CL_CompareServers((int)args[1], (int)args[2], (int)args[3], (int)args[4], (int)args[5]);

    default:
        break;
    }
    Com_RaiseError(ERRLVL_DROP, "Bad UI system trap: %ld", (long)call);
}
