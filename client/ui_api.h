// The user-interface module's interface: the entry calls the engine makes
// into the module (UICALL_*) and the system calls the module makes into the
// engine (UISYS_*, 0 to 108).  The calling conventions are those of the
// client game module (client/cgame_api.h).  Number 30 and 89 to 99 are
// unassigned; they and numbers outside 0..108 are the drop error
// "Bad UI system trap: %ld".
//
// SHARED RECORDS
//   uiConnState_t     3084 bytes (UISYS_GET_CLIENT_STATE): connection state,
//                     connect packet count, client number, then the server
//                     name, the message-of-the-day info and the last server
//                     print (1024 characters each).
//   GLConfiguration   11332 bytes; GLExtensionCaps 44 bytes.
#pragma once

// The interface version the module answers to UICALL_API_VERSION (4 is
// accepted too).
enum uiApiVersion_t {
    UIAPI_VERSION = 6,
};

// ---------------------------------------------------------------------------
// Entry calls into the module
enum uiCall_t {
    UICALL_API_VERSION = 0,             // -> 4 or 6
    UICALL_INIT = 1,                    // in-game flag
    UICALL_SHUTDOWN = 2,
    UICALL_KEY_EVENT = 3,               // key (a character arrives as character + 1024), down flag
    UICALL_MOUSE_EVENT = 4,             // dx, dy
    UICALL_REFRESH = 5,                 // realTime: draws the menus
    UICALL_IS_FULLSCREEN = 6,           // -> true when the menu covers the screen
    UICALL_SHOW_MENU = 7,               // 0 none, 1 main, 2 in game
    UICALL_CONSOLE_COMMAND = 8,         // realTime -> true when handled
    UICALL_DRAW_CONNECT_SCREEN = 9,     // overlay flag
};

enum uiMenu_t {
    UIMENU_NONE = 0,
    UIMENU_MAIN = 1,
    UIMENU_INGAME = 2,
};

// ---------------------------------------------------------------------------
// System calls into the engine
enum uiSystemCall_t {
    UISYS_ERROR = 0,                    // text: drop error
    UISYS_PRINT = 1,                    // text
    UISYS_MILLISECONDS = 2,
    UISYS_CVAR_SET = 3,                 // name, value
    UISYS_CVAR_VALUE = 4,               // name -> float bits
    UISYS_CVAR_STRING_BUFFER = 5,       // name, buffer, size
    UISYS_CVAR_SET_VALUE = 6,           // name, float
    UISYS_CVAR_RESET = 7,               // name
    UISYS_CVAR_CREATE = 8,              // name, default, flags
    UISYS_CVAR_INFO_STRING_BUFFER = 9,  // bits, buffer, size
    UISYS_ARGC = 10,
    UISYS_ARGV = 11,                    // n, buffer, size
    UISYS_EXECUTE_TEXT = 12,            // when, text
    UISYS_FILE_OPEN = 13,               // path, handle out or null, mode -> length
    UISYS_FILE_READ = 14,               // buffer, length, handle
    UISYS_FILE_WRITE = 15,              // buffer, length, handle
    UISYS_FILE_CLOSE = 16,              // handle
    UISYS_FILE_LIST = 17,               // directory, extension, buffer, size -> count
    UISYS_R_REGISTER_MODEL = 18,
    UISYS_R_REGISTER_SKIN = 19,
    UISYS_R_REGISTER_SHADER_NOMIP = 20,
    UISYS_R_CLEAR_SCENE = 21,
    UISYS_R_ADD_ENTITY = 22,            // RefEntity
    UISYS_R_ADD_POLY = 23,              // shader, vertex count, vertices
    UISYS_R_ADD_LIGHT = 24,             // origin, intensity, r, g, b
    UISYS_R_RENDER_SCENE = 25,          // SceneDefinition
    UISYS_R_SET_COLOR = 26,             // four floats or null
    UISYS_R_DRAW_STRETCH_PIC = 27,      // x, y, w, h, s1, t1, s2, t2, shader
    UISYS_UPDATE_SCREEN = 28,
    UISYS_R_LERP_TAG = 29,              // tag out, model, start, end, fraction, tag name
    UISYS_S_REGISTER_SOUND = 31,        // name, compressed flag
    UISYS_S_START_LOCAL_SOUND = 32,     // sound, channel
    UISYS_KEY_NAME = 33,                // key, buffer, size
    UISYS_KEY_BINDING = 34,             // key, buffer, size
    UISYS_KEY_SET_BINDING = 35,         // key, text
    UISYS_KEY_IS_DOWN = 36,             // key
    UISYS_KEY_GET_OVERSTRIKE = 37,
    UISYS_KEY_SET_OVERSTRIKE = 38,      // flag
    UISYS_KEY_CLEAR_STATES = 39,
    UISYS_KEY_GET_CATCHER = 40,
    UISYS_KEY_SET_CATCHER = 41,         // catchers
    UISYS_GET_CLIPBOARD = 42,           // buffer, size
    UISYS_GET_GLCONFIG = 43,            // GLConfiguration out
    UISYS_GET_CLIENT_STATE = 44,        // uiConnState_t out
    UISYS_GET_CONFIG_STRING = 45,       // index, buffer, size -> true when non-empty
    UISYS_PING_COUNT = 46,
    UISYS_PING_CLEAR = 47,              // n
    UISYS_PING_GET = 48,                // n, address out, size, ping out
    UISYS_PING_INFO = 49,               // n, info out, size
    UISYS_CVAR_REGISTER = 50,           // mirror or null, name, default, flags
    UISYS_CVAR_UPDATE = 51,             // mirror
    UISYS_MEMORY_REMAINING = 52,
    UISYS_R_REGISTER_FONT = 55,         // name, point size, FontRecord out
    UISYS_R_MODEL_BOUNDS = 56,          // model, mins out, maxs out
    UISYS_PC_ADD_GLOBAL_DEFINE = 57,
    UISYS_PC_LOAD_SOURCE = 58,
    UISYS_PC_FREE_SOURCE = 59,
    UISYS_PC_READ_TOKEN = 60,
    UISYS_PC_SOURCE_FILE_AND_LINE = 61,
    UISYS_S_STOP_BACKGROUND_TRACK = 62,
    UISYS_S_START_BACKGROUND_TRACK = 63,    // intro, loop
    UISYS_REAL_TIME = 64,               // localTimeRecord out or null -> seconds
    UISYS_LAN_SERVER_COUNT = 65,        // list
    UISYS_LAN_SERVER_ADDRESS = 66,      // list, i, text out, size
    UISYS_LAN_SERVER_INFO = 67,         // list, i, info out, size
    UISYS_LAN_MARK_VISIBLE = 68,        // list, i, flag
    UISYS_LAN_REFRESH_PINGS = 69,       // list
    UISYS_LAN_RESET_PINGS = 70,         // list
    UISYS_LAN_LOAD_CACHE = 71,
    UISYS_LAN_SAVE_CACHE = 72,
    UISYS_LAN_ADD_SERVER = 73,          // list, name, address
    UISYS_LAN_REMOVE_SERVER = 74,       // list, address
    UISYS_CIN_PLAY = 75,
    UISYS_CIN_STOP = 76,
    UISYS_CIN_RUN = 77,
    UISYS_CIN_DRAW = 78,
    UISYS_CIN_SET_EXTENTS = 79,
    UISYS_R_REMAP_SHADER = 80,
    UISYS_LAN_SERVER_STATUS = 82,       // address or null, text out, size
    UISYS_LAN_SERVER_PING = 83,         // list, i
    UISYS_LAN_SERVER_VISIBLE = 84,      // list, i
    UISYS_LAN_COMPARE_SERVERS = 85,     // list, key, direction, i, j
    UISYS_FILE_SEEK = 86,               // handle, offset, origin
    UISYS_RESERVED = 87,                // does nothing
    UISYS_GET_EXT_GLCONFIG = 88,        // GLExtensionCaps out
    UISYS_MEMSET = 100,
    UISYS_MEMCPY = 101,
    UISYS_STRNCPY = 102,
    UISYS_SIN = 103,
    UISYS_COS = 104,
    UISYS_ATAN2 = 105,
    UISYS_SQRT = 106,
    UISYS_FLOOR = 107,
    UISYS_CEIL = 108,
    UISYS_CALL_COUNT = 109,
};
