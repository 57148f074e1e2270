// jbgame's entity and client records, built around the records every module
// shares with the engine (lib/jb_shared.h).  Every size and offset the
// engine relies on is pinned by a static_assert that both compilers (g++ for
// the native library, jbcc for the bytecode) check, so the two builds cannot
// disagree on a layout.
#pragma once

#include "jb_shared.h"

// The part of an entity the engine links, clips and sends.
struct jbLink {
    int isLinked;                 // written by the engine
    int linkStamp;                // written by the engine
    int serverFlags;              // SVF_*
    int targetClient;
    int isBrushModel;
    float boxMin[3];              // relative to linkOrigin
    float boxMax[3];
    int contentMask;              // 0 = not solid for traces
    float worldMin[3];            // written by the engine
    float worldMax[3];
    float linkOrigin[3];
    float linkAngles[3];
    int ownerEntity;              // JB_ENTITYNUM_NONE = none
};

// What the module keeps per entity; together with the entity state it fills
// the first 416 bytes, where the engine's part begins.
enum { JB_CLASSNAME = 32 };
struct jbClient;
struct jbEntityGame {
    int inUse;
    int kind;                     // JB_KIND_*
    char classname[JB_CLASSNAME];
    jbClient *client;             // players only
    int spawnFlags;
    int freeTime;                 // level time it was freed
    // movers
    int moverState;               // JB_MOVER_*
    int moverSince;               // level time the current state began
    int moveDuration;             // ms of one move
    int waitTime;                 // ms at each end (plats) / after the last touch (doors)
    int lastTouch;                // door: level time a player was last in reach
    float pos1[3];                // the closed / lower end
    float pos2[3];                // the open / upper end
    float speed;                  // units (or degrees) per second
    float spawnAngle;             // yaw of a spawn point
    int portalOpen;               // door: the area portal's state as last set
    int unused[25];
};

enum {
    JB_KIND_FREE = 0,
    JB_KIND_PLAYER = 1,
    JB_KIND_SPAWN = 2,
    JB_KIND_DOOR = 3,
    JB_KIND_PLAT = 4,
    JB_KIND_ROTATING = 5,
    JB_KIND_WORLD = 6,
};

enum {
    JB_MOVER_POS1 = 0,            // resting at pos1
    JB_MOVER_1TO2 = 1,
    JB_MOVER_POS2 = 2,
    JB_MOVER_2TO1 = 3,
};

struct jbEntity {
    jbEntityState s;
    jbEntityGame g;
    jbLink r;
};

enum { JB_CONNECTION_FREE = 0, JB_CONNECTION_CONNECTING = 1, JB_CONNECTION_ACTIVE = 2 };

enum { JB_NAME = 36 };
struct jbClient {
    jbPlayerState ps;             // first: the engine reads it from here
    int connection;               // JB_CONNECTION_*
    int isBot;
    int flying;
    int spawnCount;               // times spawned since connecting
    int lastThinkTime;            // level time of the last command run
    int commandsRun;
    char name[JB_NAME];
};

// The engine's layout (see server/game_api.h).
static_assert(sizeof(jbLink) == 100, "link layout");
static_assert(sizeof(jbEntityGame) == 208, "the module's part of an entity");
static_assert(offsetof(jbEntity, r) == 416, "gentity layout");
static_assert(offsetof(jbEntity, r.contentMask) == 460, "gentity layout");
static_assert(offsetof(jbEntity, r.linkOrigin) == 488, "gentity layout");
static_assert(offsetof(jbEntity, r.ownerEntity) == 512, "gentity layout");
static_assert(sizeof(jbEntity) == 516, "gentity layout");
