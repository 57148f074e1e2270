// Compile-time proof that the module's records and numbers are the engine's:
// the module declares its own copies (game/jb_types.h and lib/jb_shared.h,
// which jbcc also reads, and the generated jb_api.h), and this file holds
// them against the engine's interface headers.  It defines nothing.
#include <stddef.h>
#include <stdint.h>

namespace jbm {
#include "jb_types.h"
#include "jb_api.h"
}

#include "server/game_api.h"

#define JB_SAME_FIELD(mine, theirs, field) \
    static_assert(offsetof(mine, field) == offsetof(theirs, field), #field)
#define JB_SAME_OFFSET(mine, mineField, theirs, theirField) \
    static_assert(offsetof(mine, mineField) == offsetof(theirs, theirField), #theirField)
#define JB_SAME_NUMBER(name) static_assert((int)jbm::name == (int)::name, #name)

// every entry, system call and flag number the generator copied
#include "jb_api_check.inc"

static_assert(sizeof(jbm::jbEntityState) == sizeof(netEntityState_t), "entity state");
static_assert(sizeof(jbm::jbPlayerState) == sizeof(netPlayerState_t), "player state");
static_assert(sizeof(jbm::jbUserCmd) == sizeof(netUserCmd_t), "user command");
static_assert(sizeof(jbm::jbTrace) == sizeof(traceResult), "trace");
static_assert(sizeof(jbm::jbCvar) == sizeof(cvarMirror_t), "cvar mirror");
static_assert(sizeof(jbm::jbLocalTime) == sizeof(localTimeRecord), "local time");
static_assert(sizeof(jbm::jbEntity) == sizeof(gentity), "gentity");

JB_SAME_FIELD(jbm::jbEntityState, netEntityState_t, pos);
JB_SAME_FIELD(jbm::jbEntityState, netEntityState_t, apos);
JB_SAME_FIELD(jbm::jbEntityState, netEntityState_t, origin);
JB_SAME_FIELD(jbm::jbEntityState, netEntityState_t, angles);
JB_SAME_FIELD(jbm::jbEntityState, netEntityState_t, groundEntityNum);
JB_SAME_FIELD(jbm::jbEntityState, netEntityState_t, modelindex);
JB_SAME_FIELD(jbm::jbEntityState, netEntityState_t, clientNum);
JB_SAME_FIELD(jbm::jbEntityState, netEntityState_t, solid);
JB_SAME_FIELD(jbm::jbEntityState, netEntityState_t, generic1);

JB_SAME_FIELD(jbm::jbPlayerState, netPlayerState_t, origin);
JB_SAME_FIELD(jbm::jbPlayerState, netPlayerState_t, velocity);
JB_SAME_FIELD(jbm::jbPlayerState, netPlayerState_t, delta_angles);
JB_SAME_FIELD(jbm::jbPlayerState, netPlayerState_t, groundEntityNum);
JB_SAME_FIELD(jbm::jbPlayerState, netPlayerState_t, clientNum);
JB_SAME_FIELD(jbm::jbPlayerState, netPlayerState_t, viewangles);
JB_SAME_FIELD(jbm::jbPlayerState, netPlayerState_t, viewheight);
JB_SAME_FIELD(jbm::jbPlayerState, netPlayerState_t, stats);
JB_SAME_FIELD(jbm::jbPlayerState, netPlayerState_t, persistant);
JB_SAME_FIELD(jbm::jbPlayerState, netPlayerState_t, jumppad_ent);
static_assert(offsetof(jbm::jbPlayerState, ping) == GAME_CLIENT_PING_OFFSET, "ping word");

JB_SAME_FIELD(jbm::jbUserCmd, netUserCmd_t, aimAngles);
JB_SAME_FIELD(jbm::jbUserCmd, netUserCmd_t, buttonBits);
JB_SAME_FIELD(jbm::jbUserCmd, netUserCmd_t, weaponNum);
JB_SAME_FIELD(jbm::jbUserCmd, netUserCmd_t, moveForward);
JB_SAME_FIELD(jbm::jbUserCmd, netUserCmd_t, moveRight);
JB_SAME_FIELD(jbm::jbUserCmd, netUserCmd_t, moveUp);

JB_SAME_FIELD(jbm::jbTrace, traceResult, moveFraction);
JB_SAME_FIELD(jbm::jbTrace, traceResult, stopPoint);
JB_SAME_FIELD(jbm::jbTrace, traceResult, hitPlane);
JB_SAME_FIELD(jbm::jbTrace, traceResult, hitContents);
JB_SAME_FIELD(jbm::jbTrace, traceResult, hitEntity);

JB_SAME_FIELD(jbm::jbCvar, cvarMirror_t, changeCount);
JB_SAME_OFFSET(jbm::jbCvar, value, cvarMirror_t, floatValue);
JB_SAME_OFFSET(jbm::jbCvar, integer, cvarMirror_t, intValue);
JB_SAME_OFFSET(jbm::jbCvar, text, cvarMirror_t, text);

JB_SAME_OFFSET(jbm::jbEntity, r.isLinked, gentity, isLinked);
JB_SAME_OFFSET(jbm::jbEntity, r.serverFlags, gentity, serverFlags);
JB_SAME_OFFSET(jbm::jbEntity, r.isBrushModel, gentity, isBrushModel);
JB_SAME_OFFSET(jbm::jbEntity, r.boxMin, gentity, boxMin);
JB_SAME_OFFSET(jbm::jbEntity, r.boxMax, gentity, boxMax);
JB_SAME_OFFSET(jbm::jbEntity, r.contentMask, gentity, contentMask);
JB_SAME_OFFSET(jbm::jbEntity, r.worldMin, gentity, worldMin);
JB_SAME_OFFSET(jbm::jbEntity, r.linkOrigin, gentity, linkOrigin);
JB_SAME_OFFSET(jbm::jbEntity, r.linkAngles, gentity, linkAngles);
JB_SAME_OFFSET(jbm::jbEntity, r.ownerEntity, gentity, ownerEntity);
