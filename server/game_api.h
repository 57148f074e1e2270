// The server game module's interface: the entry calls the engine makes into
// the module (GCALL_*), the system calls the module makes into the engine
// (GSYS_*), and the records both sides share in module memory.
//
// CALLING CONVENTIONS
//   Entry calls: vmMain(command, arg0 .. arg9) with a GCALL_* number and
//   integer arguments; the result is an int (GCALL_CLIENT_CONNECT returns 0
//   or a module pointer to a denial text).
//
//   System calls: the module passes an array of 32-bit values, element 0 the
//   GSYS_* number, elements 1.. the arguments.  A native module calls
//   syscall(number, ...) through the pointer dllEntry received; a bytecode
//   module traps with a negative call address that the host turns into the
//   same array.  Per argument:
//     - pointers are addresses in the module's data image (0 = null); the
//       engine checks each pointer together with the length it will read or
//       write against the image, and a pointer that leaves the image is a
//       drop error;
//     - floats travel as their 32-bit pattern, both ways (the GSYS_SIN
//       family returns the result's bit pattern in the int result);
//     - everything else passes unchanged.
//   A call without a result returns 0.  An unknown number is the drop error
//   "Bad game system trap: %ld".
//
// SHARED RECORDS
//   gentity       the engine's view of one game entity (below).  The module
//                 declares its array with GSYS_SET_GAME_DATA: base address,
//                 count (at most MAX_GENTITIES) and record size (at least
//                 sizeof(gentity); the module may append its own fields).
//                 Entity n is at base + n * size.
//   game client   one record per client slot, also declared with
//                 GSYS_SET_GAME_DATA; every record starts with the client's
//                 netPlayerState_t (common/msg.h) and may be larger.
//   traceResult   collision/collision.h (56 bytes); GSYS_TRACE fills it and
//                 sets hitEntity to the entity hit, ENTITYNUM_WORLD (1022)
//                 for the world, ENTITYNUM_NONE (1023) for nothing.
//   cvarMirror_t  common/cvar.h (272 bytes), for GSYS_CVAR_REGISTER/UPDATE.
//   netUserCmd_t  common/msg.h (24 bytes), for GSYS_GET_USERCMD and
//                 GSYS_BOT_USER_COMMAND.
//   localTimeRecord common/console.h (36 bytes), for GSYS_REAL_TIME.
#pragma once

#include "common/j_shared.h"
#include "common/msg.h"
#include "common/cvar.h"
#include "common/console.h"
#include "collision/collision.h"

#include <stddef.h>

// ---------------------------------------------------------------------------
// Entry calls into the module
enum gameCall_t {
    GCALL_INIT = 0,               // level time, real time (ms), restart flag
    GCALL_SHUTDOWN = 1,           // restart flag
    GCALL_CLIENT_CONNECT = 2,     // client, first-time flag, bot flag -> 0 or denial text pointer
    GCALL_CLIENT_BEGIN = 3,       // client
    GCALL_USERINFO_CHANGED = 4,   // client
    GCALL_CLIENT_DISCONNECT = 5,  // client
    GCALL_CLIENT_COMMAND = 6,     // client; the command is the engine's current split line (GSYS_ARGC/ARGV)
    GCALL_CLIENT_THINK = 7,       // client; the command comes through GSYS_GET_USERCMD
    GCALL_RUN_FRAME = 8,          // level time (ms)
    GCALL_CONSOLE_COMMAND = 9,    // none; non-zero when the module handled the current line
    GCALL_BOT_AI_FRAME = 10,      // time (ms)
};

// ---------------------------------------------------------------------------
// System calls.  "p" marks a pointer into module memory.
enum gameSystemCall_t {
    // Engine and server services
    GSYS_PRINT = 0,                   // text p
    GSYS_ERROR = 1,                   // text p; drop error
    GSYS_MILLISECONDS = 2,            // -> platform clock (ms)
    GSYS_CVAR_REGISTER = 3,           // cvarMirror_t p (or 0), name p, default p, flags
    GSYS_CVAR_UPDATE = 4,             // cvarMirror_t p
    GSYS_CVAR_SET = 5,                // name p, value p
    GSYS_CVAR_INT_VALUE = 6,          // name p -> integer value
    GSYS_CVAR_STRING_BUFFER = 7,      // name p, buffer p, size
    GSYS_ARGC = 8,                    // -> argument count of the current line
    GSYS_ARGV = 9,                    // n, buffer p, size
    GSYS_FS_OPEN = 10,                // path p, handle p (out, int), mode -> length
    GSYS_FS_READ = 11,                // buffer p, length, handle
    GSYS_FS_WRITE = 12,               // buffer p, length, handle
    GSYS_FS_CLOSE = 13,               // handle
    GSYS_EXEC_TEXT = 14,              // when (0 now, 1 insert, 2 append), text p
    GSYS_SET_GAME_DATA = 15,          // gentities p, count, gentity size, game clients p, client size
    GSYS_DROP_CLIENT = 16,            // client, reason p
    GSYS_SERVER_COMMAND = 17,         // client or -1 for all, text p
    GSYS_SET_CONFIGSTRING = 18,       // index, text p
    GSYS_GET_CONFIGSTRING = 19,       // index, buffer p, size
    GSYS_GET_USERINFO = 20,           // client, buffer p, size
    GSYS_SET_USERINFO = 21,           // client, text p
    GSYS_GET_SERVERINFO = 22,         // buffer p, size
    GSYS_SET_BRUSH_MODEL = 23,        // gentity p, model name p ("*n")
    GSYS_TRACE = 24,                  // traceResult p (out), start p, mins p, maxs p, end p, pass entity, content mask
    GSYS_POINT_CONTENTS = 25,         // point p, pass entity -> contents
    GSYS_IN_PVS = 26,                 // point p, point p -> 1 / 0
    GSYS_IN_PVS_NO_PORTALS = 27,      // point p, point p -> 1 / 0
    GSYS_AREA_PORTAL_STATE = 28,      // gentity p, open flag
    GSYS_AREAS_CONNECTED = 29,        // area, area -> 1 / 0
    GSYS_LINK_ENTITY = 30,            // gentity p
    GSYS_UNLINK_ENTITY = 31,          // gentity p
    GSYS_ENTITIES_IN_BOX = 32,        // mins p, maxs p, int list p (out), maximum -> count
    GSYS_ENTITY_CONTACT = 33,         // mins p, maxs p, gentity p -> 1 / 0
    GSYS_BOT_ALLOC_CLIENT = 34,       // -> client number or -1
    GSYS_BOT_FREE_CLIENT = 35,        // client
    GSYS_GET_USERCMD = 36,            // client, netUserCmd_t p (out)
    GSYS_ENTITY_TOKEN = 37,           // buffer p, size -> 1, or 0 at the end of the entity text
    GSYS_FS_FILE_LIST = 38,           // path p, extension p, buffer p, size -> count
    GSYS_DEBUG_POLY_CREATE = 39,      // colour, point count, points p -> polygon number
    GSYS_DEBUG_POLY_DELETE = 40,      // polygon number
    GSYS_REAL_TIME = 41,              // localTimeRecord p (out) -> calendar time (s)
    GSYS_SNAP_VECTOR = 42,            // vector p (3 floats, rounded in place)
    GSYS_TRACE_CAPSULE = 43,          // as GSYS_TRACE, the box as a capsule
    GSYS_ENTITY_CONTACT_CAPSULE = 44, // as GSYS_ENTITY_CONTACT, as a capsule
    GSYS_FS_SEEK = 45,                // handle, offset, origin -> 0 on success

    // Standard library and math helpers
    GSYS_MEMSET = 100,                // destination p, byte, count
    GSYS_MEMCPY = 101,                // destination p, source p, count
    GSYS_STRNCPY = 102,               // destination p, source p, count -> destination as passed
    GSYS_SIN = 103,                   // float -> float
    GSYS_COS = 104,                   // float -> float
    GSYS_ATAN2 = 105,                 // float y, float x -> float
    GSYS_SQRT = 106,                  // float -> float
    GSYS_MATRIX_MULTIPLY = 107,       // a p, b p, out p (4 x 4 floats each): out = a * b
    GSYS_ANGLE_VECTORS = 108,         // angles p, forward p, right p, up p (outputs may be 0)
    GSYS_PERPENDICULAR_VECTOR = 109,  // out p, in p
    GSYS_FLOOR = 110,                 // float -> float
    GSYS_CEIL = 111,                  // float -> float

    // Bot library: library calls and the server's bot glue
    GSYS_BOTLIB_SETUP = 200,
    GSYS_BOTLIB_SHUTDOWN = 201,
    GSYS_BOTLIB_LIBVAR_SET = 202,
    GSYS_BOTLIB_LIBVAR_GET = 203,
    GSYS_BOTLIB_ADD_GLOBAL_DEFINE = 204,
    GSYS_BOTLIB_START_FRAME = 205,
    GSYS_BOTLIB_LOAD_MAP = 206,
    GSYS_BOTLIB_UPDATE_ENTITY = 207,
    GSYS_BOTLIB_TEST = 208,
    GSYS_BOT_SNAPSHOT_ENTITY = 209,   // client, n -> entity number or -1
    GSYS_BOT_CONSOLE_MESSAGE = 210,   // client, buffer p, size -> 1 / 0
    GSYS_BOT_USER_COMMAND = 211,      // client, netUserCmd_t p

    // Area awareness
    GSYS_AAS_ENABLE_ROUTING_AREA = 300,
    GSYS_AAS_BOX_AREAS = 301,
    GSYS_AAS_AREA_INFO = 302,
    GSYS_AAS_ENTITY_INFO = 303,
    GSYS_AAS_INITIALIZED = 304,
    GSYS_AAS_PRESENCE_BOX = 305,
    GSYS_AAS_TIME = 306,
    GSYS_AAS_POINT_AREA = 307,
    GSYS_AAS_TRACE_AREAS = 308,
    GSYS_AAS_POINT_CONTENTS = 309,
    GSYS_AAS_NEXT_BSP_ENTITY = 310,
    GSYS_AAS_ENTITY_VALUE_STRING = 311,
    GSYS_AAS_ENTITY_VALUE_VECTOR = 312,
    GSYS_AAS_ENTITY_VALUE_FLOAT = 313,
    GSYS_AAS_ENTITY_VALUE_INT = 314,
    GSYS_AAS_AREA_REACHABILITY = 315,
    GSYS_AAS_TRAVEL_TIME = 316,
    GSYS_AAS_SWIMMING = 317,
    GSYS_AAS_PREDICT_MOVEMENT = 318,

    // Elementary actions
    GSYS_EA_SAY = 400,
    GSYS_EA_SAY_TEAM = 401,
    GSYS_EA_COMMAND = 402,
    GSYS_EA_ACTION = 403,
    GSYS_EA_ACTION_BIT17 = 404,
    GSYS_EA_ACTION_BIT16 = 405,
    GSYS_EA_ATTACK = 406,
    GSYS_EA_ACTION_BIT1 = 407,
    GSYS_EA_ACTION_BIT3 = 408,
    GSYS_EA_CROUCH = 409,
    GSYS_EA_MOVE_UP = 410,
    GSYS_EA_ACTION_BIT8 = 411,
    GSYS_EA_MOVE_FORWARD = 412,
    GSYS_EA_ACTION_BIT11 = 413,
    GSYS_EA_ACTION_BIT12 = 414,
    GSYS_EA_ACTION_BIT13 = 415,
    GSYS_EA_SELECT_WEAPON = 416,
    GSYS_EA_JUMP = 417,
    GSYS_EA_DELAYED_JUMP = 418,
    GSYS_EA_MOVE = 419,
    GSYS_EA_VIEW = 420,
    GSYS_EA_END_REGULAR = 421,
    GSYS_EA_GET_INPUT = 422,
    GSYS_EA_RESET_INPUT = 423,

    // Bot AI: characters, chat, goals, movement, weapons, genetic selection
    GSYS_AI_LOAD_CHARACTER = 500,
    GSYS_AI_FREE_CHARACTER = 501,
    GSYS_AI_CHAR_FLOAT = 502,
    GSYS_AI_CHAR_FLOAT_BOUNDED = 503,
    GSYS_AI_CHAR_INT = 504,
    GSYS_AI_CHAR_INT_BOUNDED = 505,
    GSYS_AI_CHAR_STRING = 506,
    GSYS_AI_ALLOC_CHAT_STATE = 507,
    GSYS_AI_FREE_CHAT_STATE = 508,
    GSYS_AI_QUEUE_CONSOLE_MESSAGE = 509,
    GSYS_AI_REMOVE_CONSOLE_MESSAGE = 510,
    GSYS_AI_NEXT_CONSOLE_MESSAGE = 511,
    GSYS_AI_CONSOLE_MESSAGE_COUNT = 512,
    GSYS_AI_INITIAL_CHAT = 513,
    GSYS_AI_REPLY_CHAT = 514,
    GSYS_AI_CHAT_LENGTH = 515,
    GSYS_AI_ENTER_CHAT = 516,
    GSYS_AI_STRING_CONTAINS = 517,
    GSYS_AI_FIND_MATCH = 518,
    GSYS_AI_MATCH_VARIABLE = 519,
    GSYS_AI_UNIFY_WHITESPACE = 520,
    GSYS_AI_REPLACE_SYNONYMS = 521,
    GSYS_AI_LOAD_CHAT_FILE = 522,
    GSYS_AI_SET_CHAT_GENDER = 523,
    GSYS_AI_SET_CHAT_NAME = 524,
    GSYS_AI_RESET_GOAL_STATE = 525,
    GSYS_AI_RESET_AVOID_GOALS = 526,
    GSYS_AI_PUSH_GOAL = 527,
    GSYS_AI_POP_GOAL = 528,
    GSYS_AI_EMPTY_GOAL_STACK = 529,
    GSYS_AI_DUMP_AVOID_GOALS = 530,
    GSYS_AI_DUMP_GOAL_STACK = 531,
    GSYS_AI_GOAL_NAME = 532,
    GSYS_AI_TOP_GOAL = 533,
    GSYS_AI_SECOND_GOAL = 534,
    GSYS_AI_CHOOSE_LONG_TERM_GOAL = 535,
    GSYS_AI_CHOOSE_NEARBY_GOAL = 536,
    GSYS_AI_TOUCHING_GOAL = 537,
    GSYS_AI_GOAL_HIDDEN_IN_VIEW = 538,
    GSYS_AI_LEVEL_ITEM_GOAL = 539,
    GSYS_AI_AVOID_GOAL_TIME = 540,
    GSYS_AI_INIT_LEVEL_ITEMS = 541,
    GSYS_AI_UPDATE_ENTITY_ITEMS = 542,
    GSYS_AI_LOAD_ITEM_WEIGHTS = 543,
    GSYS_AI_FREE_ITEM_WEIGHTS = 544,
    GSYS_AI_SAVE_GOAL_FUZZY_LOGIC = 545,
    GSYS_AI_ALLOC_GOAL_STATE = 546,
    GSYS_AI_FREE_GOAL_STATE = 547,
    GSYS_AI_RESET_MOVE_STATE = 548,
    GSYS_AI_MOVE_TO_GOAL = 549,
    GSYS_AI_MOVE_IN_DIRECTION = 550,
    GSYS_AI_RESET_AVOID_REACH = 551,
    GSYS_AI_RESET_LAST_AVOID_REACH = 552,
    GSYS_AI_REACHABILITY_AREA = 553,
    GSYS_AI_MOVEMENT_VIEW_TARGET = 554,
    GSYS_AI_ALLOC_MOVE_STATE = 555,
    GSYS_AI_FREE_MOVE_STATE = 556,
    GSYS_AI_INIT_MOVE_STATE = 557,
    GSYS_AI_BEST_FIGHT_WEAPON = 558,
    GSYS_AI_WEAPON_INFO = 559,
    GSYS_AI_LOAD_WEAPON_WEIGHTS = 560,
    GSYS_AI_ALLOC_WEAPON_STATE = 561,
    GSYS_AI_FREE_WEAPON_STATE = 562,
    GSYS_AI_RESET_WEAPON_STATE = 563,
    GSYS_AI_GENETIC_SELECTION = 564,
    GSYS_AI_INTERBREED_GOAL_FUZZY_LOGIC = 565,
    GSYS_AI_MUTATE_GOAL_FUZZY_LOGIC = 566,
    GSYS_AI_NEXT_CAMP_SPOT_GOAL = 567,
    GSYS_AI_MAP_LOCATION_GOAL = 568,
    GSYS_AI_INITIAL_CHAT_COUNT = 569,
    GSYS_AI_GET_CHAT_MESSAGE = 570,
    GSYS_AI_REMOVE_AVOID_GOAL = 571,
    GSYS_AI_PREDICT_VISIBLE_POSITION = 572,
    GSYS_AI_SET_AVOID_GOAL_TIME = 573,
    GSYS_AI_ADD_AVOID_SPOT = 574,
    GSYS_AAS_ALTERNATIVE_GOALS = 575,
    GSYS_AAS_PREDICT_ROUTE = 576,
    GSYS_AAS_POINT_REACH_AREA_INDEX = 577,

    // Script precompiler (shared with the client's modules)
    GSYS_PC_LOAD_SOURCE = 578,
    GSYS_PC_FREE_SOURCE = 579,
    GSYS_PC_READ_TOKEN = 580,
    GSYS_PC_SOURCE_FILE_AND_LINE = 581,
};

// ---------------------------------------------------------------------------
// Server flags: the bits of gentity::serverFlags the engine reads.
enum {
    SVF_HIDDEN = 0x1,             // never sent to clients
    SVF_CLIENTMASK = 0x2,         // sent only to clients 0..31 whose bit is set in targetClient
    SVF_BOTCLIENT = 0x8,          // the entity's client is a bot: snapshots built, never sent; ping 0
    SVF_TOALL = 0x20,             // sent to every client whatever it can see
    SVF_PORTALVIEW = 0x40,        // also sends what is visible from s.origin2 (s.generic1: range, 0 = any)
    SVF_ONLYCLIENT = 0x100,       // sent only to client targetClient
    SVF_SKIPSERVERINFO = 0x200,   // its client is not sent configstring 0
    SVF_CAPSULEBOX = 0x400,       // its bounds collide as a capsule
    SVF_EXCEPTCLIENT = 0x800,     // sent to every client but targetClient
};

// ---------------------------------------------------------------------------
// One game entity as the engine sees it.  The module lays out at least these
// 516 bytes exactly so; the engine reads and writes only the named fields.
struct gentity {
    netEntityState_t s;           // networked state; s.number must equal the entity number
    byte moduleOwn[208];          // the module's; never read by the engine
    int isLinked;                 // 1 while linked (written by the engine)
    int linkStamp;                // incremented at every link (written by the engine)
    int serverFlags;              // SVF_*
    int targetClient;             // a client number, or client bits with SVF_CLIENTMASK
    int isBrushModel;             // an inline model of the map (GSYS_SET_BRUSH_MODEL sets it)
    float boxMin[3];              // bounds relative to linkOrigin
    float boxMax[3];
    int contentMask;              // the entity's own contents (0 = not solid for traces)
    float worldMin[3];            // absolute bounds (written at link time)
    float worldMax[3];
    float linkOrigin[3];          // position used for linking and clipping
    float linkAngles[3];          // orientation used for clipping brush models
    int ownerEntity;              // owner's entity number; ENTITYNUM_NONE (1023) = none
};

static_assert(offsetof(gentity, s) == 0, "module ABI");
static_assert(offsetof(gentity, isLinked) == 416, "module ABI");
static_assert(offsetof(gentity, linkStamp) == 420, "module ABI");
static_assert(offsetof(gentity, serverFlags) == 424, "module ABI");
static_assert(offsetof(gentity, targetClient) == 428, "module ABI");
static_assert(offsetof(gentity, isBrushModel) == 432, "module ABI");
static_assert(offsetof(gentity, boxMin) == 436, "module ABI");
static_assert(offsetof(gentity, boxMax) == 448, "module ABI");
static_assert(offsetof(gentity, contentMask) == 460, "module ABI");
static_assert(offsetof(gentity, worldMin) == 464, "module ABI");
static_assert(offsetof(gentity, worldMax) == 476, "module ABI");
static_assert(offsetof(gentity, linkOrigin) == 488, "module ABI");
static_assert(offsetof(gentity, linkAngles) == 500, "module ABI");
static_assert(offsetof(gentity, ownerEntity) == 512, "module ABI");
static_assert(sizeof(gentity) == 516, "module ABI");

// The game client rule: the record of client n lies at
// gameClients + n * gameClientSize, starts with the client's netPlayerState_t
// and is at least that large.  The engine reads the player state for
// snapshots, the score (persistant[0]) for status answers, and writes only the
// ping word that follows jumppad_ent.
enum {
    GAME_CLIENT_MIN_SIZE = (int)sizeof(netPlayerState_t),
    GAME_CLIENT_PING_OFFSET = (int)offsetof(netPlayerState_t, jumppad_ent) + 4,
    GAME_ENTITY_MIN_SIZE = (int)sizeof(gentity),
};
static_assert(GAME_CLIENT_PING_OFFSET == 452, "module ABI");

// The name the engine loads the module under: "vm/jbgame.jvm" or
// "jbgamex86.dll".
#define GAME_MODULE_NAME "jbgame"
