// Stubs for library functions whose owners have not landed them yet (the
// owner named on each line deletes its stubs with bl_pending.h's lines when
// the real ones land).  Each gives its failure value; the sub-set-ups give 0
// so that the library's set-up runs through.
#include "botlib/bl_pending.h"

#include <stdarg.h>
#include <stdio.h>

#include "botlib/bl_aas.h"
#include "botlib/bl_ai.h"

#include <string.h>

// aas (navigation data, entities, sampling, movement prediction): each returns its failure value
int AAS_Startup(void) { return 0; }  // aas
void AAS_ShutdownWorld(void) {}  // aas
int AAS_BeginFrame(float time) { return 0; }  // aas
int AAS_PrepareMap(const char *mapName) { return 0; }  // aas
int AAS_UpdateEntity(int entity, const BotEntityUpdate *update) { return 0; }  // aas
int AAS_IsInitialized(void) { return 0; }  // aas
float AAS_CurrentTime(void) { return 0; }  // aas
int AAS_PointAreaNum(const float *point) { return 0; }  // aas
int AAS_ReachAreaIndex(const float *point) { return 0; }  // aas
int AAS_TraceAreas(const float *start, const float *end, int *areas, float (*points)[3], int max) { return 0; }  // aas
int AAS_AreasTouchingBox(const float *mins, const float *maxs, int *areas, int max) { return 0; }  // aas
int AAS_AreaInfo(int area, AASAreaInfo *out) { return 0; }  // aas
int AAS_ContentsAtPoint(const float *point) { return 0; }  // aas
int AAS_NextMapEntity(int index) { return 0; }  // aas
int AAS_MapEntityValue(int index, const char *key, char *buffer, int size) { if (size > 0) buffer[0] = 0; return 0; }  // aas
int AAS_MapEntityVector(int index, const char *key, float *out) { out[0] = out[1] = out[2] = 0; return 0; }  // aas
int AAS_MapEntityFloat(int index, const char *key, float *out) { *out = 0; return 0; }  // aas
int AAS_MapEntityInt(int index, const char *key, int *out) { *out = 0; return 0; }  // aas
int AAS_IsSwimming(const float *point) { return 0; }  // aas
int AAS_RunMovementPrediction(AASMovePrediction *out, int entity, const float *origin, int presence, int onGround, const float *velocity, const float *cmdMove, int cmdFrames, int maxFrames, float frameTime, int stopEvents, int stopArea, int visualize) { *out = AASMovePrediction{}; out->frames = maxFrames; return 0; }  // aas

// aas: what routing and reachability call besides the above
AASWorld aasworld;  // aas
AASMoveSettings aassettings;  // aas
void AAS_ReportError(const char *fmt, ...) { char text[1024]; va_list args; va_start(args, fmt); vsnprintf(text, sizeof(text), fmt, args); va_end(args); BotImport_Print(BOTPRINT_FATAL, "%s", text); }  // aas
void AAS_ProjectOntoLine(const vec3f_t, const vec3f_t lineStart, const vec3f_t, vec3f_t result) { Vec3_Copy(lineStart, result); }  // aas
AASBoxTrace AAS_TraceBoundingBox(const vec3f_t, const vec3f_t, int, int) { AASBoxTrace t{}; t.solidatstart = 1; return t; }  // aas
AASLink *AAS_LinkPresenceBox(const vec3f_t, const vec3f_t, int, int) { return nullptr; }  // aas
void AAS_UnlinkAreaLinks(AASLink *) {}  // aas
int AAS_FaceContainsPoint(int, const vec3f_t, float) { return 0; }  // aas
void AAS_WorldTrace(BotWorldTrace *out, const vec3f_t, const vec3f_t, const vec3f_t, const vec3f_t, int, int) { *out = BotWorldTrace{}; out->startSolid = 1; }  // aas
void AAS_ModelBounds(int, const vec3f_t, vec3f_t mins, vec3f_t maxs, vec3f_t origin) { Vec3_Clear(mins); Vec3_Clear(maxs); if (origin) Vec3_Clear(origin); }  // aas
int AAS_PredictMovementIntoBox(AASMovePrediction *out, int, const vec3f_t, int, int, const vec3f_t, const vec3f_t, int, int maxFrames, float, const vec3f_t, const vec3f_t, int) { *out = AASMovePrediction{}; out->frames = maxFrames; return 0; }  // aas
int AAS_HorizontalJumpSpeed(float, const vec3f_t, const vec3f_t, float *speed) { *speed = 0; return 0; }  // aas
float AAS_RocketJumpLift(const vec3f_t) { return 0; }  // aas
int AAS_SnapToFloor(vec3f_t, const vec3f_t, const vec3f_t) { return 0; }  // aas
void AAS_DrawPermanentLine(const vec3f_t, const vec3f_t, int) {}  // aas

// aas: what the AI layer calls besides the above
int AAS_IsLoaded(void) { return 0; }  // aas
void AAS_EntityInfo(int, AASEntityInfo *out) { memset(out, 0, sizeof(*out)); }  // aas
int AAS_EntityModelindex(int) { return 0; }  // aas
int AAS_EntityModelNum(int) { return 0; }  // aas
int AAS_MoverOriginByModel(int, vec3f_t) { return 0; }  // aas
int AAS_NextValidEntity(int) { return 0; }  // aas
void AAS_PresenceTypeBoundingBox(int kind, float *mins, float *maxs)  // aas
{
    Vec3_Set(mins, -15, -15, -24);
    Vec3_Set(maxs, 15, 15, kind == PRESENCEKIND_NORMAL ? 32 : 8);
}
int AAS_AreaPresenceType(int) { return 0; }  // aas
int AAS_StandingOnGround(const vec3f_t, int, int) { return 0; }  // aas
int AAS_NearLadder(const vec3f_t) { return 0; }  // aas
void AAS_JumpRunUpStart(const AASReachability *reach, vec3f_t point) { Vec3_Copy(reach->start, point); }  // aas
