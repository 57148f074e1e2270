// Reachability: the moves that lead from one area into another, computed
// when a navigation file carries none (or the library variable
// "forcereachability" asks for it).  Every pair of areas is tested for each
// travel kind; a move found becomes a link at the head of the leaving area's
// working list, and the finished lists are stored as the reachability array
// of the navigation data, newest link first.  The computation runs a slice
// per library frame (AAS_ReachabilityStep) so that a server stays responsive.
#pragma once

#include "botlib/bl_aas.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_log.h"
#include "botlib/bl_main.h"

// One move found by the computation (the stored record plus a list link).
struct AASReachLink {
    int area;
    int face;
    int edge;
    float start[3];
    float end[3];
    int traveltype;
    unsigned short traveltime;
    AASReachLink *next;
};

enum {
    AAS_MAX_REACHABILITYSIZE = 65536,
};

// Working state of one computation (aas_reach.cpp).
struct AASReachState {
    AASReachLink *heap;         // AAS_MAX_REACHABILITYSIZE links
    AASReachLink *freelinks;    // free list through next, in array order
    int numlinks;               // links in use
    AASReachLink **areareachlinks;  // per-area lists, newest first
    float areabudget;           // areas a step may handle
    float timebudget;           // milliseconds a step may take
    int lastpermille;
    int grapplereach;           // "grapplereach" read at set-up
};
extern AASReachState aasreach;

// ---------------------------------------------------------------------------
// Store and area properties (aas_reach.cpp)
int AAS_AreaReachability(int areanum);
void AAS_InitReachLinkHeap(void);
void AAS_FreeReachLinkHeap(void);
AASReachLink *AAS_AllocReachLink(void);
void AAS_FreeReachLink(AASReachLink *link);
int AAS_ReachLinkExists(int area1, int area2);
// Puts a new link at the head of the leaving area's list; null when the
// heap is empty.
AASReachLink *AAS_NewAreaLink(int fromarea, int toarea, int face, int edge, const float *start, const float *end,
                              int traveltype, float traveltime);
float AAS_FaceArea(const AASFace *face);
void AAS_FaceCenter(int facenum, float *center);
float AAS_AreaVolume(int areanum);
float AAS_AreaFloorSize(int areanum);
float AAS_MaxJumpHeight(float zvel);
float AAS_MaxJumpDistance(float zvel);
float AAS_FallDelta(float height);
int AAS_FallDamageDistance(void);
unsigned short AAS_BarrierJumpTime(void);
int AAS_JumpPadInfo(int ent, float *start, float *absmins, float *absmaxs, float *velocity);
// For a "trigger_push" with launch data whose box touches a jump-pad area:
// the box's links (crouch presence, entity -1) and the launch data; null
// otherwise ("trigger_push not in any jump pad area\n" when it touches none).
AASLink *AAS_LinkJumpPadTrigger(int ent, float *start, float *velocity);

int AAS_AreaCrouchOnly(int areanum);
int AAS_AreaInLiquid(int areanum);
int AAS_AreaInLiquidCopy(int areanum);
int AAS_AreaOnGround(int areanum);
int AAS_AreaHasLadder(int areanum);
int AAS_AreaLava(int areanum);
int AAS_AreaSlime(int areanum);
int AAS_IsJumpPadArea(int areanum);
int AAS_IsTeleporterArea(int areanum);
int AAS_IsClusterPortalArea(int areanum);
int AAS_AreaRestricted(int areanum);

// ---------------------------------------------------------------------------
// Link kinds between two areas (aas_reach_links.cpp)
int AAS_FindSwimLink(int area1, int area2);
int AAS_FindEqualFloorLink(int area1, int area2);
int AAS_GapAhead(const float *start, const float *end);
int AAS_FindStepLinks(int area1, int area2);
int AAS_FindLedgeDropLinks(int areanum);
int AAS_FindJumpLink(int area1, int area2);
float AAS_NearestEdgePoints(const float *p1, const float *p2, const float *q1, const float *q2,
                            const AASPlane *plane1, const AASPlane *plane2, float *starta, float *enda,
                            float *startb, float *endb, float bestdist);
int AAS_PointBetween(const float *p, const float *a, const float *b);
int AAS_FindLadderLinks(int area1, int area2);
int AAS_FindGrappleLinks(int area1, int area2);
int AAS_FindWeaponJumpLink(int area1, int area2);

// ---------------------------------------------------------------------------
// Links from map entities (aas_reach_ents.cpp)
void AAS_FindTeleporterLinks(void);
int AAS_TeamTravelBits(int ent);
void AAS_FindElevatorLinks(void);
AASReachLink *AAS_FindFaceLinks(const float (*corners)[3], int numcorners, const AASPlane *plane, int towards);
void AAS_FindBobbingLinks(void);
void AAS_FindJumpPadLinks(void);

// ---------------------------------------------------------------------------
// The driver (aas_reach.cpp)
void AAS_ReachabilitySetup(void);
int AAS_ReachabilityStep(void);
void AAS_StoreReachLinks(void);
void AAS_MarkWeaponJumpAreas(void);
int AAS_BestReachableArea(const float *origin, const float *mins, const float *maxs, float *goalorigin);
int AAS_FirstReachableLinkedArea(const AASLink *links);
int AAS_JumpPadLandingArea(const float *origin, const float *mins, const float *maxs);
// Frees the heap and per-area lists of an unfinished computation (map
// change, shutdown).
void AAS_ReachabilityShutdown(void);
