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
