// Routing over the navigation data: travel-flag tables, the per-map tables
// routing prepares (reversed reachabilities, in-area times, portal worst
// times, the areas each reachability passes), area and portal caches in
// least-recently-used order, the route cache file "maps/%s.rcd", the route
// queries, alternative route goals, and the clustering that splits the areas
// into clusters joined by portal areas.
//
// Times are unsigned 16-bit hundredths of a second; sums are formed in 16
// bits (routes longer than 655 seconds are outside the design).
#pragma once

#include <stddef.h>

#include "botlib/bl_aas.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_log.h"
#include "botlib/bl_main.h"

// ---------------------------------------------------------------------------
// Records shared with the game module.
struct AASRoutePrediction {
    float stoppoint[3];
    int stoparea;
    int reason;             // ROUTESTOP_* that ended the walk, 0 goal reached or limit hit
    int stopcontents;
    int stoptravelflags;
    int unused;             // never written
    int time;               // hundredths of a second along the route
};
static_assert(sizeof(AASRoutePrediction) == BOTREC_ROUTE_PREDICTION_BYTES, "module ABI");

enum {
    ROUTESTOP_NO_ROUTE = 1,
    ROUTESTOP_TRAVEL_FLAGS = 2,
    ROUTESTOP_CONTENTS = 4,
    ROUTESTOP_AREA = 8,
};

struct AASMidrangeGoal {
    float origin[3];
    int areanum;
    unsigned short starttime;
    unsigned short goaltime;
    unsigned short extratime;
    unsigned short pad;
};
static_assert(sizeof(AASMidrangeGoal) == BOTREC_MIDRANGE_GOAL_BYTES, "module ABI");

enum {
    MIDRANGE_ALL = 0x1,
    MIDRANGE_CLUSTER_PORTALS = 0x2,
    MIDRANGE_VIEW_PORTALS = 0x4,
};

// ---------------------------------------------------------------------------
// Routing tables and caches (aas_route.cpp).

// One reachability that leads into an area.
struct AASReversedLink {
    int reach;                  // reachability number
    int fromarea;               // the area it leaves
    AASReversedLink *nextlink;
};

struct AASReversedReachability {
    int linkcount;
    AASReversedLink *firstlink; // highest-numbered leaving area first
};

struct AASReachabilityAreas {
    int firstpass;              // into aasworld.reachabilityareaindex
    int passcount;
};

// One cache.  The layout is the route cache file's record too: on this
// 32-bit build the five link words are 4 bytes, so the record is stored as
// it lies in memory (link words zeroed in the file).
struct AASRoutingCache {
    unsigned char kind;         // 1 area cache, 0 portal cache
    unsigned char pad[3];
    float time;                 // library time of the last use
    int size;                   // bytes of the whole record: 64 + 3 n
    int cluster;
    int area;                   // the goal area
    float origin[3];
    float starttime;
    int travelflags;
    AASRoutingCache *slotprev;
    AASRoutingCache *slotnext;
    AASRoutingCache *useprev;   // next older cache
    AASRoutingCache *usenext;   // next newer cache
    unsigned char *reachbytes;  // n bytes at offset 64 + 2 n
    unsigned short traveltimes[1]; // n entries, 0 unreachable
};
static_assert(offsetof(AASRoutingCache, traveltimes) == 60, "route cache file layout");

enum {
    AREA_CACHE = 1,
    PORTAL_CACHE = 0,
    ROUTE_CACHE_HEADER_BYTES = 32,
    ROUTE_CACHE_IDENT = 0x4352454d,     // "MERC"
    ROUTE_CACHE_VERSION = 2,
    ROUTE_MAX_REVERSED_PER_AREA = 128,
    ROUTE_MAX_PASS_AREAS = 32,
    ROUTE_MIN_FREE_MEMORY = 1048576,
};

struct AASRouteCacheHeader {
    int ident;
    int version;
    int areacount;
    int clustercount;
    int areacrc;
    int clustercrc;
    int portalcachecount;
    int areacachecount;
};
static_assert(sizeof(AASRouteCacheHeader) == ROUTE_CACHE_HEADER_BYTES, "route cache file layout");

struct AASRoutingUpdate {
    int cluster;
    int area;
    float entry[3];
    unsigned short tmptime;
    const unsigned short *intimes;  // row of in-area times of the reachability that led here
    int inlist;
    AASRoutingUpdate *nextupdate;
    AASRoutingUpdate *prevupdate;
};

// What routing builds per map beyond the tables `aasworld` points at.
struct AASRouteState {
    AASReversedLink *reversedlinks;     // one block behind the per-area heads
    int maxreachareas;                  // largest reachareacount of any cluster
};
extern AASRouteState aasroute;

void AAS_RoutingStartup(void);
void AAS_RoutingShutdown(void);
int AAS_TravelTypeFlag(int traveltype);
int AAS_AreaTravelFlags(int areanum);
unsigned short AAS_InAreaTravelTime(int areanum, const float *start, const float *end);
int AAS_ClusterIndexOf(int cluster, int areanum);
AASRoutingCache *AAS_NewRoutingCache(int n);
void AAS_ReleaseRoutingCache(AASRoutingCache *cache);
int AAS_EvictOldestCache(void);
void AAS_ApplyCacheMemoryRule(void);
int AAS_EnableRoutingArea(int areanum, int enable);
void AAS_PrintRoutingStats(void);
void AAS_SaveRouteCache(void);
int AAS_LoadRouteCache(void);
// Usage list: unlink, and link as the newest.
void AAS_UnlinkCacheUsage(AASRoutingCache *cache);
void AAS_LinkCacheUsage(AASRoutingCache *cache);

// CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF, no final xor).
void CRC16_Start(unsigned short *value);
void CRC16_Byte(unsigned short *value, int byte);
unsigned short CRC16_Result(unsigned short value);
unsigned short CRC16_Block(const unsigned char *data, int length);
unsigned short CRC16_Continue(unsigned short value, const unsigned char *data, int length);

// ---------------------------------------------------------------------------
// Route queries (aas_route_query.cpp).
int AAS_AreaTravelTimeToGoalArea(int areanum, const float *origin, int goalareanum, int travelflags,
                                 int *traveltime, int *reachnum);
int AAS_GoalAreaTravelTime(int areanum, const float *origin, int goalareanum, int travelflags);
int AAS_GoalAreaReachability(int areanum, const float *origin, int goalareanum, int travelflags);
int AAS_FollowRoute(AASRoutePrediction *route, int areanum, const float *origin, int goalareanum, int travelflags,
                    int maxareas, int maxtime, int stopevent, int stopcontents, int stoptfl, int stopareanum);
AASRoutingCache *AAS_AreaCacheFor(int cluster, int goalareanum, int travelflags);
AASRoutingCache *AAS_PortalCacheFor(int cluster, int goalareanum, int travelflags);
void AAS_CopyReachability(int num, AASReachability *reach);
int AAS_NextAreaReachability(int areanum, int reachnum);
int AAS_NextMoverReachability(int reachnum, int modelnum);
void AAS_CreateAllRoutingCache(void);
int AAS_PickRandomGoalArea(int areanum, int travelflags, int *goalareanum, float *goalorigin);
float AAS_PointLineDistance(const float *start, const float *end, const float *point);
int AAS_NearestHideArea(const float *origin, int areanum, const float *enemyorigin, int enemyareanum,
                        int travelflags);
int AAS_RouteStub(void);
// Frees the hide-area search table (routing shutdown).
void AAS_RouteQueryShutdown(void);

// ---------------------------------------------------------------------------
// Alternative route goals (aas_route_alt.cpp).
int AAS_MidrangeRouteGoals(const float *startorigin, int startareanum, const float *goalorigin, int goalareanum,
                           int travelflags, AASMidrangeGoal *goals, int maxgoals, int filter);
void AAS_MidrangeStartup(void);
void AAS_MidrangeShutdown(void);

// ---------------------------------------------------------------------------
// Clusters and portals (aas_cluster.cpp).
enum {
    AAS_MAX_PORTALS = 65536,
    AAS_MAX_PORTALINDEXSIZE = 65536,
    AAS_MAX_CLUSTERS = 65536,
    MAX_PORTALAREAS = 1024,
};
void AAS_BuildClusters(void);
int AAS_FloodClusterAreas_r(int areanum, int clusternum);
void AAS_RemoveClusterAreas(int clusternum);
void AAS_ClearClusterFromPortals(int clusternum);
void AAS_ClearPortalBits(void);
