// Compile-time proof that the module's records and numbers are the engine's:
// the module declares its own copies (cgame/cg_local.h, lib/jb_client.h and
// lib/jb_shared.h, which jbcc also reads, and the generated cg_api.h), and
// this file holds them against the engine's interface headers.  It defines
// nothing.
#include <stddef.h>
#include <stdint.h>

namespace cgm {
#include "cg_local.h"
}

#include "client/cgame_api.h"
#include "client/cl_local.h"
#include "collision/collision.h"

#define CG_SAME_NUMBER(name) static_assert((int)cgm::name == (int)::name, #name)
#define JB_SAME_NUMBER(name) CG_SAME_NUMBER(name)
#define CG_SAME_FIELD(mine, theirs, field) \
    static_assert(offsetof(mine, field) == offsetof(theirs, field), #field)

// every entry and system call number the generator copied
#include "cg_api_check.inc"

static_assert(sizeof(cgm::cgSnapshot) == sizeof(cgSnapshot_t), "snapshot");
static_assert(offsetof(cgm::cgSnapshot, ps) == offsetof(cgSnapshot_t, playerState), "snapshot player state");
static_assert(offsetof(cgm::cgSnapshot, entityCount) == offsetof(cgSnapshot_t, entityCount), "snapshot count");
static_assert(offsetof(cgm::cgSnapshot, entities) == offsetof(cgSnapshot_t, entities), "snapshot entities");
static_assert(offsetof(cgm::cgSnapshot, serverCommandSequence) == offsetof(cgSnapshot_t, serverCommandSequence),
              "snapshot command sequence");
static_assert(sizeof(cgm::cgGameState) == sizeof(clGameState_t), "game state");
static_assert(offsetof(cgm::cgGameState, dataCount) == offsetof(clGameState_t, dataCount), "game state");
static_assert(sizeof(cgm::jbGLConfig) == sizeof(GLConfiguration), "GL configuration");
static_assert(offsetof(cgm::jbGLConfig, videoWidth) == offsetof(GLConfiguration, videoWidth), "video width");
static_assert(offsetof(cgm::jbGLConfig, stereo) == offsetof(GLConfiguration, stereo), "stereo");
static_assert(sizeof(cgm::jbRefEntity) == sizeof(RefEntity), "scene entity");
static_assert(offsetof(cgm::jbRefEntity, shaderHandle) == offsetof(RefEntity, shaderHandle), "scene entity");
static_assert(sizeof(cgm::jbRefDef) == sizeof(SceneDefinition), "scene");
static_assert(offsetof(cgm::jbRefDef, viewAxis) == offsetof(SceneDefinition, viewAxis), "scene axis");
static_assert(offsetof(cgm::jbRefDef, areaMask) == offsetof(SceneDefinition, areaMask), "scene areas");
static_assert(sizeof(cgm::jbPolyVert) == sizeof(PolyVertex), "polygon vertex");
static_assert(sizeof(cgm::jbUserCmd) == sizeof(netUserCmd_t), "user command");
static_assert(sizeof(cgm::jbTrace) == sizeof(traceResult), "trace");
static_assert(sizeof(cgm::jbCvar) == sizeof(cvarMirror_t), "cvar mirror");
