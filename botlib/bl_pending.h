// Declarations of library functions whose owners have not landed them yet;
// bl_pending.cpp holds their stubs.  An owner deletes both when the real
// function lands in its own header and file.
#pragma once

#include "botlib/bl_local.h"

// aas (navigation data, entities, sampling, movement prediction)
int AAS_Startup(void);
void AAS_ShutdownWorld(void);
int AAS_BeginFrame(float time);
int AAS_PrepareMap(const char *mapName);
int AAS_UpdateEntity(int entity, const BotEntityUpdate *update);
void AAS_EntityInfo(int entity, AASEntityInfo *out);
int AAS_IsInitialized(void);
void AAS_PresenceTypeBoundingBox(int kind, float *mins, float *maxs);
float AAS_CurrentTime(void);
int AAS_PointAreaNum(const float *point);
int AAS_ReachAreaIndex(const float *point);
int AAS_TraceAreas(const float *start, const float *end, int *areas, float (*points)[3], int max);
int AAS_AreasTouchingBox(const float *mins, const float *maxs, int *areas, int max);
int AAS_AreaInfo(int area, AASAreaInfo *out);
int AAS_ContentsAtPoint(const float *point);
int AAS_NextMapEntity(int index);
int AAS_MapEntityValue(int index, const char *key, char *buffer, int size);
int AAS_MapEntityVector(int index, const char *key, float *out);
int AAS_MapEntityFloat(int index, const char *key, float *out);
int AAS_MapEntityInt(int index, const char *key, int *out);
int AAS_IsSwimming(const float *point);
int AAS_RunMovementPrediction(AASMovePrediction *out, int entity, const float *origin, int presence, int onGround, const float *velocity, const float *cmdMove, int cmdFrames, int maxFrames, float frameTime, int stopEvents, int stopArea, int visualize);

// nav (routing and reachability)
int AAS_AreaReachability(int area);
int AAS_GoalAreaTravelTime(int area, const float *origin, int goalArea, int travelFlags);
int AAS_EnableRoutingArea(int area, int enable);
int AAS_FollowRoute(AASRoutePrediction *out, int area, const float *origin, int goalArea, int travelFlags, int maxAreas, int maxTime, int stopEvents, int stopContents, int stopTravelFlags, int stopArea);
int AAS_MidrangeRouteGoals(const float *startOrigin, int startArea, const float *goalOrigin, int goalArea, int travelFlags, AASMidrangeGoal *goals, int max, int filter);

// botai (movement, goal, weapon and elementary-action AI)
int BotActionSetup(void);
void BotActionShutdown(void);
int BotWeaponSetup(void);
void BotWeaponShutdown(void);
int BotItemSetup(void);
void BotGoalShutdown(void);
int BotMoveSetup(void);
void BotMoveShutdown(void);
void BotClassifyBrushModels(void);
void BotActionCommand(int client, const char *text);
void BotActionSay(int client, const char *text);
void BotActionSayTeam(int client, const char *text);
void BotActionAddFlags(int client, int bits);
void BotActionSetBit17(int client);
void BotActionSetBit16(int client);
void BotActionAttack(int client);
void BotActionSetBit1(int client);
void BotActionSetBit3(int client);
void BotActionMoveUp(int client);
void BotActionSetBit8(int client);
void BotActionMoveForward(int client);
void BotActionSetBit11(int client);
void BotActionSetBit12(int client);
void BotActionSetBit13(int client);
void BotActionCrouch(int client);
void BotActionSelectWeapon(int client, int weapon);
void BotActionJump(int client);
void BotActionDelayedJump(int client);
void BotActionMove(int client, const float *dir, float speed);
void BotActionView(int client, const float *angles);
void BotActionEmptyHook(int client);
void BotActionFetchInput(int client, float thinkTime, BotInputRecord *out);
void BotActionClearInput(int client);
void BotGoalStateReset(int handle);
void BotClearAvoidGoals(int handle);
void BotCancelAvoidGoal(int handle, int number);
void BotGoalStackPush(int handle, const BotGoalRecord *goal);
void BotGoalStackPop(int handle);
void BotGoalStackClear(int handle);
void BotLogAvoidGoals(int handle);
void BotLogGoalStack(int handle);
void BotLevelItemName(int number, char *buffer, int size);
int BotGoalStackTop(int handle, BotGoalRecord *out);
int BotGoalStackSecond(int handle, BotGoalRecord *out);
int BotPickLongTermItemGoal(int handle, const float *origin, const int *inventory, int travelFlags);
int BotPickNearbyItemGoal(int handle, const float *origin, const int *inventory, int travelFlags, const BotGoalRecord *longTermGoal, float maxTime);
int BotIsTouchingGoal(const float *origin, const BotGoalRecord *goal);
int BotItemGoalVisibleButMissing(int viewer, const float *eye, const float *viewAngles, const BotGoalRecord *goal);
int BotFindLevelItemGoal(int after, const char *name, BotGoalRecord *out);
int BotNextCampSpotGoal(int index, BotGoalRecord *out);
int BotFindMapLocationGoal(const char *name, BotGoalRecord *out);
float BotAvoidGoalTimeLeft(int handle, int number);
void BotMarkGoalAvoided(int handle, int number, float seconds);
void BotSetupLevelItems(void);
void BotRefreshEntityItems(void);
int BotGoalStateLoadWeights(int handle, const char *file);
void BotGoalStateFreeWeights(int handle);
void BotCrossGoalWeights(int parent1, int parent2, int child);
void BotWriteGoalWeights(int handle);
void BotMutateGoalWeights(int handle);
int BotGoalStateAlloc(int client);
void BotGoalStateFree(int handle);
void BotMoveStateReset(int handle);
void BotMoveTowardGoal(BotMoveOutcome *out, int handle, const BotGoalRecord *goal, int travelFlags);
int BotMoveAlongDirection(int handle, const float *dir, float speed, int type);
void BotClearAvoidReach(int handle);
void BotUndoLastAvoidReach(int handle);
int BotLocateReachArea(const float *origin, int client);
int BotLookAheadTarget(int handle, const BotGoalRecord *goal, int travelFlags, float distance, float *target);
int BotRouteVisiblePosition(const float *origin, int area, const BotGoalRecord *goal, int travelFlags, float *target);
int BotMoveStateAlloc(void);
void BotMoveStateFree(int handle);
void BotMoveStateInit(int handle, const BotMoveInit *init);
void BotAvoidSpotAdd(int handle, const float *origin, float radius, int type);
int BotPickFightWeapon(int handle, const int *inventory);
void BotCopyWeaponInfo(int handle, int weapon, BotWeaponInfo *out);
int BotWeaponStateLoadWeights(int handle, const char *file);
int BotWeaponStateAlloc(void);
void BotWeaponStateFree(int handle);
void BotWeaponStateReset(int handle);
