// The records every sample module shares with the engine, laid out byte for
// byte as the engine reads them: limits, flag values, the entity and player
// states, user commands, traces, cvar mirrors and the local time.  Every size
// and offset the engine relies on is pinned by a static_assert that both
// compilers (g++ for the native libraries, jbcc for the bytecode) check.
#pragma once

#ifdef JB_BYTECODE
typedef int intptr_t;
#else
#include <stddef.h>
#include <stdint.h>
#endif

enum {
    JB_MAX_CLIENTS = 64,          // client slots; entities 0..63 are the players
    JB_MAX_ENTITIES = 1024,       // entity numbers travel in 10 bits
    JB_ENTITYNUM_WORLD = 1022,
    JB_ENTITYNUM_NONE = 1023,
    JB_STAT_COUNT = 16,
    JB_MAX_STRING = 1024,         // commands, configstrings, userinfo
    JB_CVAR_TEXT = 256,
    JB_MAX_TOKEN = 1024,
};

// Contents bits of the map's shaders that the module tests.
enum {
    JB_CONTENTS_SOLID = 0x1,
    JB_CONTENTS_WATER = 0x20,
    JB_CONTENTS_PLAYERCLIP = 0x10000,
    JB_CONTENTS_BODY = 0x2000000,
    JB_MASK_PLAYERSOLID = JB_CONTENTS_SOLID | JB_CONTENTS_PLAYERCLIP | JB_CONTENTS_BODY,
};

// Cvar flag bits.
enum {
    JB_CVAR_ARCHIVE = 1,
    JB_CVAR_SERVERINFO = 4,
    JB_CVAR_INIT = 16,
    JB_CVAR_LATCH = 32,
    JB_CVAR_ROM = 64,
};

// Where the command text of GSYS_EXEC_TEXT goes.
enum { JB_EXEC_NOW = 0, JB_EXEC_INSERT = 1, JB_EXEC_APPEND = 2 };

// Trajectory kinds of jbTrajectory::trType, as the client evaluates them.
enum {
    TR_STATIONARY = 0,
    TR_INTERPOLATE = 1,           // the position is sampled each snapshot
    TR_LINEAR = 2,                // base + delta * seconds, for ever
    TR_LINEAR_STOP = 3,           // the same, for trDuration milliseconds
};

// Entity kinds of jbEntityState::eType.
enum {
    ET_GENERAL = 0,
    ET_PLAYER = 1,
    ET_MOVER = 4,
};

struct jbTrajectory {
    int trType;
    int trTime;                   // ms
    int trDuration;               // ms
    float trBase[3];
    float trDelta[3];             // per second
};

// The networked state of one entity (the engine's delta-coded record).
struct jbEntityState {
    int number;
    int eType;
    int eFlags;
    jbTrajectory pos;
    jbTrajectory apos;
    int time;
    int time2;
    float origin[3];
    float origin2[3];
    float angles[3];
    float angles2[3];
    int otherEntityNum;
    int otherEntityNum2;
    int groundEntityNum;
    int constantLight;
    int loopSound;
    int modelindex;
    int modelindex2;
    int clientNum;
    int frame;
    int solid;                    // packed by the engine when it links the entity
    int event;
    int eventParm;
    int powerups;
    int weapon;
    int legsAnim;
    int torsoAnim;
    int generic1;
};

// One player's state, sent to that player in every snapshot.
struct jbPlayerState {
    int commandTime;
    int pm_type;
    int bobCycle;
    int pm_flags;
    int pm_time;
    float origin[3];
    float velocity[3];
    int weaponTime;
    int gravity;
    int speed;
    int delta_angles[3];          // 16-bit angle units added to the command's angles
    int groundEntityNum;
    int legsTimer;
    int legsAnim;
    int torsoTimer;
    int torsoAnim;
    int movementDir;
    float grapplePoint[3];
    int eFlags;
    int eventSequence;
    int events[2];
    int eventParms[2];
    int externalEvent;
    int externalEventParm;
    int localOnly136;
    int clientNum;
    int weapon;
    int weaponstate;
    float viewangles[3];
    int viewheight;
    int damageEvent;
    int damageYaw;
    int damagePitch;
    int damageCount;
    int stats[JB_STAT_COUNT];
    int persistant[JB_STAT_COUNT];    // [0] is the score the engine reports
    int powerups[JB_STAT_COUNT];
    int ammo[JB_STAT_COUNT];
    int generic1;
    int loopSound;
    int jumppad_ent;
    int ping;                     // written by the engine
    int localOnly456[3];
};

// One user command as the engine hands it over.
struct jbUserCmd {
    int cmdTime;
    int aimAngles[3];             // 16-bit angle units, 65536 to the turn
    int buttonBits;
    unsigned char weaponNum;
    signed char moveForward;      // -127..127
    signed char moveRight;
    signed char moveUp;
};

struct jbPlane {
    float normal[3];
    float dist;
    unsigned char axialType;
    unsigned char signMask;
    unsigned char pad[2];
};

// The result of GSYS_TRACE.
struct jbTrace {
    int solidThroughout;
    int startInSolid;
    float moveFraction;           // 1 = nothing was hit
    float stopPoint[3];
    jbPlane hitPlane;
    int hitSurfaceFlags;
    int hitContents;
    int hitEntity;                // JB_ENTITYNUM_WORLD, JB_ENTITYNUM_NONE or an entity
};

// The module's copy of a cvar, refreshed by GSYS_CVAR_UPDATE.
struct jbCvar {
    int handle;
    int changeCount;
    float value;
    int integer;
    char text[JB_CVAR_TEXT];
};

// The calendar time of GSYS_REAL_TIME.
struct jbLocalTime {
    int seconds, minutes, hours, dayOfMonth, month, yearsSince1900, weekday, dayOfYear, daylight;
};

// The engine's layout (see common/msg.h, collision/collision.h, common/cvar.h).
static_assert(sizeof(jbTrajectory) == 36, "trajectory layout");
static_assert(sizeof(jbEntityState) == 208, "entity state layout");
static_assert(offsetof(jbEntityState, origin) == 92, "entity state layout");
static_assert(offsetof(jbEntityState, solid) == 176, "entity state layout");
static_assert(offsetof(jbEntityState, generic1) == 204, "entity state layout");
static_assert(sizeof(jbPlayerState) == 468, "player state layout");
static_assert(offsetof(jbPlayerState, clientNum) == 140, "player state layout");
static_assert(offsetof(jbPlayerState, viewangles) == 152, "player state layout");
static_assert(offsetof(jbPlayerState, persistant) == 248, "player state layout");
static_assert(offsetof(jbPlayerState, jumppad_ent) == 448, "player state layout");
static_assert(offsetof(jbPlayerState, ping) == 452, "player state layout");
static_assert(sizeof(jbUserCmd) == 24, "user command layout");
static_assert(offsetof(jbUserCmd, moveForward) == 21, "user command layout");
static_assert(sizeof(jbTrace) == 56, "trace layout");
static_assert(offsetof(jbTrace, hitEntity) == 52, "trace layout");
static_assert(sizeof(jbCvar) == 272, "cvar mirror layout");
static_assert(sizeof(jbLocalTime) == 36, "local time layout");
