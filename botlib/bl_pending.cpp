// Stubs for library functions whose owners have not landed them yet (the
// owner named on each line deletes its stubs with bl_pending.h's lines when
// the real ones land).  Each gives its failure value; the sub-set-ups give 0
// so that the library's set-up runs through.
#include "botlib/bl_pending.h"

#include <stdarg.h>
#include <stdio.h>

#include "botlib/bl_aas.h"

// aas (navigation data, entities, sampling, movement prediction): each returns its failure value
int AAS_Startup(void) { return 0; }  // aas
void AAS_ShutdownWorld(void) {}  // aas
int AAS_BeginFrame(float time) { return 0; }  // aas
int AAS_PrepareMap(const char *mapName) { return 0; }  // aas
int AAS_UpdateEntity(int entity, const BotEntityUpdate *update) { return 0; }  // aas
void AAS_EntityInfo(int entity, AASEntityInfo *out) {}  // aas
int AAS_IsInitialized(void) { return 0; }  // aas
void AAS_PresenceTypeBoundingBox(int kind, float *mins, float *maxs) {}  // aas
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

// botai (movement, goal, weapon and elementary-action AI): each returns its failure value
int BotActionSetup(void) { return 0; }  // botai
void BotActionShutdown(void) {}  // botai
int BotWeaponSetup(void) { return 0; }  // botai
void BotWeaponShutdown(void) {}  // botai
int BotItemSetup(void) { return 0; }  // botai
void BotGoalShutdown(void) {}  // botai
int BotMoveSetup(void) { return 0; }  // botai
void BotMoveShutdown(void) {}  // botai
void BotClassifyBrushModels(void) {}  // botai
void BotActionCommand(int client, const char *text) {}  // botai
void BotActionSay(int client, const char *text) {}  // botai
void BotActionSayTeam(int client, const char *text) {}  // botai
void BotActionAddFlags(int client, int bits) {}  // botai
void BotActionSetBit17(int client) {}  // botai
void BotActionSetBit16(int client) {}  // botai
void BotActionAttack(int client) {}  // botai
void BotActionSetBit1(int client) {}  // botai
void BotActionSetBit3(int client) {}  // botai
void BotActionMoveUp(int client) {}  // botai
void BotActionSetBit8(int client) {}  // botai
void BotActionMoveForward(int client) {}  // botai
void BotActionSetBit11(int client) {}  // botai
void BotActionSetBit12(int client) {}  // botai
void BotActionSetBit13(int client) {}  // botai
void BotActionCrouch(int client) {}  // botai
void BotActionSelectWeapon(int client, int weapon) {}  // botai
void BotActionJump(int client) {}  // botai
void BotActionDelayedJump(int client) {}  // botai
void BotActionMove(int client, const float *dir, float speed) {}  // botai
void BotActionView(int client, const float *angles) {}  // botai
void BotActionEmptyHook(int client) {}  // botai
void BotActionFetchInput(int client, float thinkTime, BotInputRecord *out) {}  // botai
void BotActionClearInput(int client) {}  // botai
void BotGoalStateReset(int handle) {}  // botai
void BotClearAvoidGoals(int handle) {}  // botai
void BotCancelAvoidGoal(int handle, int number) {}  // botai
void BotGoalStackPush(int handle, const BotGoalRecord *goal) {}  // botai
void BotGoalStackPop(int handle) {}  // botai
void BotGoalStackClear(int handle) {}  // botai
void BotLogAvoidGoals(int handle) {}  // botai
void BotLogGoalStack(int handle) {}  // botai
void BotLevelItemName(int number, char *buffer, int size) {}  // botai
int BotGoalStackTop(int handle, BotGoalRecord *out) { return 0; }  // botai
int BotGoalStackSecond(int handle, BotGoalRecord *out) { return 0; }  // botai
int BotPickLongTermItemGoal(int handle, const float *origin, const int *inventory, int travelFlags) { return 0; }  // botai
int BotPickNearbyItemGoal(int handle, const float *origin, const int *inventory, int travelFlags, const BotGoalRecord *longTermGoal, float maxTime) { return 0; }  // botai
int BotIsTouchingGoal(const float *origin, const BotGoalRecord *goal) { return 0; }  // botai
int BotItemGoalVisibleButMissing(int viewer, const float *eye, const float *viewAngles, const BotGoalRecord *goal) { return 0; }  // botai
int BotFindLevelItemGoal(int after, const char *name, BotGoalRecord *out) { return 0; }  // botai
int BotNextCampSpotGoal(int index, BotGoalRecord *out) { return 0; }  // botai
int BotFindMapLocationGoal(const char *name, BotGoalRecord *out) { return 0; }  // botai
float BotAvoidGoalTimeLeft(int handle, int number) { return 0; }  // botai
void BotMarkGoalAvoided(int handle, int number, float seconds) {}  // botai
void BotSetupLevelItems(void) {}  // botai
void BotRefreshEntityItems(void) {}  // botai
int BotGoalStateLoadWeights(int handle, const char *file) { return 0; }  // botai
void BotGoalStateFreeWeights(int handle) {}  // botai
void BotCrossGoalWeights(int parent1, int parent2, int child) {}  // botai
void BotWriteGoalWeights(int handle) {}  // botai
void BotMutateGoalWeights(int handle) {}  // botai
int BotGoalStateAlloc(int client) { return 0; }  // botai
void BotGoalStateFree(int handle) {}  // botai
void BotMoveStateReset(int handle) {}  // botai
void BotMoveTowardGoal(BotMoveOutcome *out, int handle, const BotGoalRecord *goal, int travelFlags) {}  // botai
int BotMoveAlongDirection(int handle, const float *dir, float speed, int type) { return 0; }  // botai
void BotClearAvoidReach(int handle) {}  // botai
void BotUndoLastAvoidReach(int handle) {}  // botai
int BotLocateReachArea(const float *origin, int client) { return 0; }  // botai
int BotLookAheadTarget(int handle, const BotGoalRecord *goal, int travelFlags, float distance, float *target) { return 0; }  // botai
int BotRouteVisiblePosition(const float *origin, int area, const BotGoalRecord *goal, int travelFlags, float *target) { return 0; }  // botai
int BotMoveStateAlloc(void) { return 0; }  // botai
void BotMoveStateFree(int handle) {}  // botai
void BotMoveStateInit(int handle, const BotMoveInit *init) {}  // botai
void BotAvoidSpotAdd(int handle, const float *origin, float radius, int type) {}  // botai
int BotPickFightWeapon(int handle, const int *inventory) { return 0; }  // botai
void BotCopyWeaponInfo(int handle, int weapon, BotWeaponInfo *out) {}  // botai
int BotWeaponStateLoadWeights(int handle, const char *file) { return 0; }  // botai
int BotWeaponStateAlloc(void) { return 0; }  // botai
void BotWeaponStateFree(int handle) {}  // botai
void BotWeaponStateReset(int handle) {}  // botai
