// The client game module's interface: the entry calls the engine makes into
// the module (CGCALL_*) and the system calls the module makes into the
// engine (CGSYS_*, 0 to 111).
//
// CALLING CONVENTIONS (the same for the user-interface module, ui_api.h)
//   Entry calls: vmMain(command, arg0 .. arg9) with a CGCALL_* number and
//   integer arguments; the result is an int.
//
//   System calls: the module passes an array of 32-bit values, element 0 the
//   CGSYS_* number, elements 1.. the arguments.  Pointers are addresses in
//   the module's data image (0 = null): the engine checks each one together
//   with the number of bytes it will read or write (a text up to its
//   terminator) against the image, and a pointer that leaves it is a drop
//   error.  Floats travel as their 32-bit pattern both ways.  A call
//   without a result returns 0.  The numbers 21, 96 to 99, 109 and 110 are
//   unassigned; they and numbers outside 0..111 are the drop error
//   "Bad cgame system trap: %ld".
//
// SHARED RECORDS (layouts fixed; see client/cl_local.h and renderer.h)
//   cgSnapshot_t      53772 bytes (CGSYS_GET_SNAPSHOT)
//   clGameState_t     20100 bytes (CGSYS_GET_GAMESTATE)
//   GLConfiguration   11332 bytes (CGSYS_GET_GLCONFIG)
//   netUserCmd_t      24 bytes (CGSYS_GET_USERCMD)
//   cvarMirror_t      272 bytes; traceResult 56 bytes; RefEntity 140 bytes;
//   SkeletalRefEntity 8360 bytes; RefDlight 96; PolyVertex 24; FontRecord
//   20548; TagOrientation 48; SkeletonPose 8220; MarkFragment 8;
//   localTimeRecord 36; HandleToken 1040.
#pragma once

// ---------------------------------------------------------------------------
// Entry calls into the module
enum cgameCall_t {
    CGCALL_INIT = 0,                // serverMessageSequence, lastExecutedServerCommand, clientNum
    CGCALL_SHUTDOWN = 1,
    CGCALL_CONSOLE_COMMAND = 2,     // -> true when handled (the line is the current split)
    CGCALL_DRAW_FRAME = 3,          // serverTime, stereo view, demo-playback flag
    CGCALL_CROSSHAIR_CLIENT = 4,    // -> client number
    CGCALL_LAST_ATTACKER_CLIENT = 5,    // -> client number
    CGCALL_KEY_EVENT = 6,           // key, down flag
    CGCALL_MOUSE_EVENT = 7,         // dx, dy
    CGCALL_SET_EVENT_MODE = 8,      // mode
};

// ---------------------------------------------------------------------------
// System calls into the engine
enum cgameSystemCall_t {
    CGSYS_PRINT = 0,                        // text
    CGSYS_ERROR = 1,                        // text: drop error
    CGSYS_MILLISECONDS = 2,
    CGSYS_CVAR_REGISTER = 3,                // mirror or null, name, default, flags
    CGSYS_CVAR_UPDATE = 4,                  // mirror
    CGSYS_CVAR_SET = 5,                     // name, value
    CGSYS_CVAR_STRING_BUFFER = 6,           // name, buffer, size
    CGSYS_ARGC = 7,
    CGSYS_ARGV = 8,                         // n, buffer, size
    CGSYS_ARGS = 9,                         // buffer, size
    CGSYS_FILE_OPEN = 10,                   // path, handle out or null, mode -> length
    CGSYS_FILE_READ = 11,                   // buffer, length, handle
    CGSYS_FILE_WRITE = 12,                  // buffer, length, handle
    CGSYS_FILE_CLOSE = 13,                  // handle
    CGSYS_ADD_COMMAND_TEXT = 14,            // text
    CGSYS_ADD_COMMAND = 15,                 // name
    CGSYS_CLIENT_COMMAND = 16,              // text: a reliable command to the server
    CGSYS_UPDATE_SCREEN = 17,
    CGSYS_CM_LOAD_MAP = 18,                 // map path
    CGSYS_CM_INLINE_MODEL_COUNT = 19,
    CGSYS_CM_INLINE_MODEL = 20,             // n -> clip handle
    CGSYS_CM_TEMP_BOX_MODEL = 22,           // mins, maxs -> clip handle
    CGSYS_CM_POINT_CONTENTS = 23,           // point, model
    CGSYS_CM_TRANSFORMED_POINT_CONTENTS = 24,   // point, model, origin, angles
    CGSYS_CM_BOX_TRACE = 25,                // result, start, end, mins, maxs, model, mask
    CGSYS_CM_TRANSFORMED_BOX_TRACE = 26,    // ... model, mask, origin, angles
    CGSYS_R_MARK_FRAGMENTS = 27,            // count, points, projection, max points, point buffer, max fragments, fragments
    CGSYS_S_START_SOUND = 28,               // origin or null, entity, channel, sound
    CGSYS_S_START_LOCAL_SOUND = 29,         // sound, channel
    CGSYS_S_CLEAR_LOOPING_SOUNDS = 30,      // kill-all flag
    CGSYS_S_ADD_LOOPING_SOUND = 31,         // entity, origin, velocity, sound
    CGSYS_S_UPDATE_ENTITY_POSITION = 32,    // entity, origin
    CGSYS_S_RESPATIALIZE = 33,              // entity, origin, axis[3][3], in-water flag
    CGSYS_S_REGISTER_SOUND = 34,            // name, compressed flag -> sound
    CGSYS_S_START_BACKGROUND_TRACK = 35,    // intro, loop
    CGSYS_R_LOAD_WORLD_MAP = 36,            // map path
    CGSYS_R_REGISTER_MODEL = 37,            // name -> model
    CGSYS_R_REGISTER_SKIN = 38,             // name -> skin
    CGSYS_R_REGISTER_SHADER = 39,           // name -> shader
    CGSYS_R_CLEAR_SCENE = 40,
    CGSYS_R_ADD_ENTITY = 41,                // RefEntity
    CGSYS_R_ADD_POLY = 42,                  // shader, vertex count, vertices
    CGSYS_R_ADD_LIGHT = 43,                 // origin, intensity, r, g, b (floats)
    CGSYS_R_RENDER_SCENE = 44,              // SceneDefinition
    CGSYS_R_SET_COLOR = 45,                 // four floats or null
    CGSYS_R_DRAW_STRETCH_PIC = 46,          // x, y, w, h, s1, t1, s2, t2 (floats), shader
    CGSYS_R_MODEL_BOUNDS = 47,              // model, mins out, maxs out
    CGSYS_R_LERP_TAG = 48,                  // tag out, model, start frame, end frame, fraction, tag name -> 1 or 0
    CGSYS_GET_GLCONFIG = 49,                // GLConfiguration out
    CGSYS_GET_GAMESTATE = 50,               // clGameState_t out
    CGSYS_GET_CURRENT_SNAPSHOT_NUMBER = 51, // message number out, server time out
    CGSYS_GET_SNAPSHOT = 52,                // number, cgSnapshot_t out -> true when there
    CGSYS_GET_SERVER_COMMAND = 53,          // number -> true when the module should act on it
    CGSYS_GET_CURRENT_CMD_NUMBER = 54,
    CGSYS_GET_USERCMD = 55,                 // number, netUserCmd_t out -> true when there
    CGSYS_SET_USERCMD_VALUE = 56,           // value, sensitivity (float)
    CGSYS_R_REGISTER_SHADER_NOMIP = 57,     // name -> shader
    CGSYS_MEMORY_REMAINING = 58,
    CGSYS_R_REGISTER_FONT = 59,             // name, point size, FontRecord out
    CGSYS_KEY_IS_DOWN = 60,                 // key
    CGSYS_KEY_GET_CATCHER = 61,
    CGSYS_KEY_SET_CATCHER = 62,             // catchers
    CGSYS_KEY_GET_KEY = 63,                 // binding text -> key or -1
    CGSYS_PC_ADD_GLOBAL_DEFINE = 64,        // define text
    CGSYS_PC_LOAD_SOURCE = 65,              // file name -> source handle
    CGSYS_PC_FREE_SOURCE = 66,              // handle
    CGSYS_PC_READ_TOKEN = 67,               // handle, HandleToken out
    CGSYS_PC_SOURCE_FILE_AND_LINE = 68,     // handle, name out (64), line out
    CGSYS_S_STOP_BACKGROUND_TRACK = 69,
    CGSYS_REAL_TIME = 70,                   // localTimeRecord out or null -> seconds
    CGSYS_SNAP_VECTOR = 71,                 // float[3] in place
    CGSYS_REMOVE_COMMAND = 72,              // name
    CGSYS_R_LIGHT_FOR_POINT = 73,           // point, ambient out, directed out, direction out
    CGSYS_CIN_PLAY = 74,                    // name, x, y, w, h, flags -> handle
    CGSYS_CIN_STOP = 75,                    // handle
    CGSYS_CIN_RUN = 76,                     // handle -> status
    CGSYS_CIN_DRAW = 77,                    // handle
    CGSYS_CIN_SET_EXTENTS = 78,             // handle, x, y, w, h
    CGSYS_R_REMAP_SHADER = 79,              // old name, new name, time offset text
    CGSYS_S_ADD_REAL_LOOPING_SOUND = 80,    // entity, origin, velocity, sound
    CGSYS_S_STOP_LOOPING_SOUND = 81,        // entity
    CGSYS_CM_TEMP_CAPSULE_MODEL = 82,       // mins, maxs
    CGSYS_CM_CAPSULE_TRACE = 83,
    CGSYS_CM_TRANSFORMED_CAPSULE_TRACE = 84,
    CGSYS_R_ADD_LIGHT_FLAGGED = 85,         // as CGSYS_R_ADD_LIGHT
    CGSYS_GET_ENTITY_TOKEN = 86,            // buffer, size -> 1 or 0
    CGSYS_R_ADD_POLYS = 87,                 // shader, vertex count, vertices, polygon count
    CGSYS_R_IN_PVS = 88,                    // point a, point b
    CGSYS_FILE_SEEK = 89,                   // handle, offset, origin
    CGSYS_R_REGISTER_ANIMATION = 90,        // name -> animation
    CGSYS_R_REGISTER_LIGHT_SHADER = 91,     // name -> shader
    CGSYS_R_ADD_SKELETAL_ENTITY = 92,       // SkeletalRefEntity
    CGSYS_R_ADD_DLIGHT = 93,                // RefDlight
    CGSYS_R_MODEL_BIND_POSE = 94,           // SkeletonPose out, model
    CGSYS_R_SET_ANIMATION = 95,             // pose, animation, start, end, fraction, multiply flag
    CGSYS_MEMSET = 100,                     // dest, value, count -> dest
    CGSYS_MEMCPY = 101,                     // dest, source, count -> dest
    CGSYS_STRNCPY = 102,                    // dest, source, count -> dest
    CGSYS_SIN = 103,
    CGSYS_COS = 104,
    CGSYS_ATAN2 = 105,
    CGSYS_SQRT = 106,
    CGSYS_FLOOR = 107,
    CGSYS_CEIL = 108,
    CGSYS_ACOS = 111,
    CGSYS_CALL_COUNT = 112,
};
