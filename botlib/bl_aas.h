// The bot library's navigation data: the area awareness system (AAS).
//
// The walkable space of a map is cut into convex areas held in a binary
// space partition of planes, with the faces, edges and vertexes that bound
// each area, per-area settings, the reachabilities (moves from one area into
// another) and a division of the areas into clusters joined by portal areas.
// The records below are laid out exactly as in the navigation file
// "maps/%s.aas" (little-endian) and in memory alike; their sizes are pinned.
//
// Number 0 of areas, faces, edges, nodes, portals, clusters and
// reachabilities is a placeholder: numbers in use start at 1 and 0 means
// "none" wherever a number is stored (node 0 as a child means solid).
// Face- and edge-index entries carry a sign: a negative edge entry walks the
// edge from its second vertex to its first; a negative face entry means the
// area is the face's back area.  Planes come in pairs: plane n and plane
// n ^ 1 are the same plane facing opposite ways.
//
// This header holds the data model, the library-wide world record
// `aasworld`, the records shared with the game module, and the operations of
// the file, life-cycle, entity, sampling, optimizer, debug-drawing and
// movement files (aas_*.cpp).  Routing and the reachability computation
// declare their own operations (bl_route.h, bl_reach.h); the routing records
// that `aasworld` only points at are defined there.
#pragma once

#include "botlib/bl_local.h"

// ---------------------------------------------------------------------------
// File format
enum {
    AAS_FILE_IDENT = 0x53414145,    // the bytes "EAAS"
    AAS_FILE_VERSION = 5,           // written; header scrambled
    AAS_FILE_VERSION_PLAIN = 4,     // also read; header stored plain
    AAS_LUMP_COUNT = 14,
    AAS_HEADER_BYTES = 124,
    AAS_SCRAMBLED_HEADER_BYTES = 116,   // everything behind ident and version
};

enum aasLumpNum_t {
    AASLUMP_BBOXES = 0,
    AASLUMP_VERTEXES = 1,
    AASLUMP_PLANES = 2,
    AASLUMP_EDGES = 3,
    AASLUMP_EDGEINDEX = 4,
    AASLUMP_FACES = 5,
    AASLUMP_FACEINDEX = 6,
    AASLUMP_AREAS = 7,
    AASLUMP_AREASETTINGS = 8,
    AASLUMP_REACHABILITY = 9,
    AASLUMP_NODES = 10,
    AASLUMP_PORTALS = 11,
    AASLUMP_PORTALINDEX = 12,
    AASLUMP_CLUSTERS = 13,
};

// Load error codes of AAS_LoadWorldFile (also handed back by BotLoadMap).
enum {
    AAS_LOAD_OK = 0,
    AAS_LOAD_CANT_OPEN = 4,
    AAS_LOAD_NOT_AAS = 5,
    AAS_LOAD_BAD_VERSION = 6,   // also: made for another map
    AAS_LOAD_BAD_LUMP = 7,
};

struct AASLump {
    int offset;     // bytes from the start of the file
    int length;     // bytes
};

struct AASFileHeader {
    int ident;
    int version;
    int bspchecksum;
    AASLump lumps[AAS_LUMP_COUNT];
};
static_assert(sizeof(AASFileHeader) == AAS_HEADER_BYTES, "navigation file header");

// ---------------------------------------------------------------------------
// Records (file and memory layout)

// Lump 0: carried from file to file; nothing in the library reads it.
struct AASBoundingBox {
    int presencetype;
    int flags;
    float mins[3];
    float maxs[3];
};
static_assert(sizeof(AASBoundingBox) == 32, "lump 0 element");

// Lump 1.
typedef float AASVertex[3];
static_assert(sizeof(AASVertex) == 12, "lump 1 element");

struct AASPlane {           // lump 2
    float normal[3];
    float dist;
    int type;               // kept as loaded; no query reads it
};
static_assert(sizeof(AASPlane) == 20, "lump 2 element");

struct AASEdge {            // lump 3
    int vertexes[2];
};
static_assert(sizeof(AASEdge) == 8, "lump 3 element");

typedef int AASEdgeIndex;   // lump 4: signed edge number
typedef int AASFaceIndex;   // lump 6: signed face number
typedef int AASPortalIndex; // lump 12: portal number

struct AASFace {            // lump 5
    int plane;
    int faceflags;          // FACEFLAG_*
    int edgecount;
    int firstedgeindex;
    int frontarea;          // on the side the plane's normal points to; 0 none
    int backarea;
};
static_assert(sizeof(AASFace) == 24, "lump 5 element");

struct AASArea {            // lump 7
    int number;
    int facecount;
    int firstfaceindex;
    float mins[3];
    float maxs[3];
    float center[3];
};
static_assert(sizeof(AASArea) == 48, "lump 7 element");

struct AASAreaSettings {    // lump 8, one per area
    int contents;           // AREACONTENT_*
    int areaflags;          // AREAFLAG_*
    int presencetype;       // PRESENCEKIND_* bits of the bodies that fit
    int cluster;            // > 0 cluster; -portal number for a portal area; 0 none
    int clusterindex;       // index inside the cluster
    int reachcount;         // reachabilities leaving the area (consecutive)
    int firstreach;
};
static_assert(sizeof(AASAreaSettings) == 28, "lump 8 element");

struct AASReachability {    // lump 9
    int area;               // the area the move leads into
    int face;               // face crossed, or a kind-specific value
    int edge;               // edge crossed, or a kind-specific value
    float start[3];         // in the leaving area
    float end[3];           // in `area`
    int traveltype;         // kind in the low 24 bits, TRAVELTYPE_NOTTEAM* above
    unsigned short traveltime;  // hundredths of a second
    unsigned short pad;
};
static_assert(sizeof(AASReachability) == 44, "lump 9 element");

struct AASNode {            // lump 10
    int plane;
    int children[2];        // front, back: > 0 node, < 0 minus an area, 0 solid
};
static_assert(sizeof(AASNode) == 12, "lump 10 element");

struct AASPortal {          // lump 11
    int area;
    int frontcluster;
    int backcluster;
    int clusterindex[2];    // the portal area's index in the front, then the back cluster
};
static_assert(sizeof(AASPortal) == 20, "lump 11 element");

struct AASCluster {         // lump 13
    int areacount;          // portal areas included
    int reachareacount;     // they hold cluster indexes 0 .. reachareacount - 1
    int portalcount;
    int firstportalindex;
};
static_assert(sizeof(AASCluster) == 16, "lump 13 element");

// Element sizes of the 14 lumps, in lump order.
extern const int aasLumpElementSize[AAS_LUMP_COUNT];

// ---------------------------------------------------------------------------
// Flag bits

enum {                      // AASAreaSettings::areaflags
    AREAFLAG_GROUNDED = 0x1,
    AREAFLAG_LADDER = 0x2,
    AREAFLAG_LIQUID = 0x4,
    AREAFLAG_DISABLED = 0x8,
    AREAFLAG_BRIDGE = 0x10,
    AREAFLAG_WEAPONJUMP = 0x2000,
};

enum {                      // AASFace::faceflags
    FACEFLAG_SOLID = 0x1,
    FACEFLAG_LADDER = 0x2,
    FACEFLAG_GROUND = 0x4,
};

enum {                      // AASAreaSettings::contents
    AREACONTENT_WATER = 0x1,
    AREACONTENT_LAVA = 0x2,
    AREACONTENT_SLIME = 0x4,
    AREACONTENT_CLUSTERPORTAL = 0x8,
    AREACONTENT_ROUTEPORTAL = 0x20,
    AREACONTENT_TELEPORTER = 0x40,
    AREACONTENT_JUMPPAD = 0x80,
    AREACONTENT_RESTRICTED = 0x100,
    AREACONTENT_VIEWPORTAL = 0x200,
    AREACONTENT_GATE_A = 0x800,
    AREACONTENT_GATE_B = 0x1000,
};

enum {                      // presence kinds (bits)
    PRESENCEKIND_NONE = 0x1,
    PRESENCEKIND_NORMAL = 0x2,
    PRESENCEKIND_CROUCH = 0x4,
};

enum {                      // AASReachability::traveltype, low 24 bits
    TRAVEL_KIND_INVALID = 1,
    TRAVEL_KIND_WALK = 2,
    TRAVEL_KIND_CROUCH = 3,
    TRAVEL_KIND_BARRIER_JUMP = 4,
    TRAVEL_KIND_JUMP = 5,
    TRAVEL_KIND_LADDER = 6,
    TRAVEL_KIND_LEDGE_DROP = 7,
    TRAVEL_KIND_SWIM = 8,
    TRAVEL_KIND_WATER_JUMP = 9,
    TRAVEL_KIND_TELEPORT = 10,
    TRAVEL_KIND_ELEVATOR = 11,
    TRAVEL_KIND_ROCKET_JUMP = 12,
    TRAVEL_KIND_VREK_JUMP = 13,
    TRAVEL_KIND_GRAPPLE = 14,
    TRAVEL_KIND_JUMP_PAD = 18,
    TRAVEL_KIND_BOBBING = 19,
    TRAVEL_KIND_COUNT = 32,         // types 20-31 and 0, 1 are invalid
    TRAVEL_KIND_MASK = 0xffffff,    // the kind is looked up in these bits only
    TRAVELTYPE_NOTTEAM1 = 0x1000000,
    TRAVELTYPE_NOTTEAM2 = 0x2000000,
};

enum {                      // travel flags of route queries
    TRAVELBIT_INVALID = 0x1,
    TRAVELBIT_WALK = 0x2,
    TRAVELBIT_CROUCH = 0x4,
    TRAVELBIT_BARRIER_JUMP = 0x8,
    TRAVELBIT_JUMP = 0x10,
    TRAVELBIT_LADDER = 0x20,
    TRAVELBIT_LEDGE_DROP = 0x80,
    TRAVELBIT_SWIM = 0x100,
    TRAVELBIT_WATER_JUMP = 0x200,
    TRAVELBIT_TELEPORT = 0x400,
    TRAVELBIT_ELEVATOR = 0x800,
    TRAVELBIT_ROCKET_JUMP = 0x1000,
    TRAVELBIT_VREK_JUMP = 0x2000,
    TRAVELBIT_GRAPPLE = 0x4000,
    TRAVELBIT_KIND15 = 0x8000,
    TRAVELBIT_KIND16 = 0x10000,
    TRAVELBIT_KIND17 = 0x20000,
    TRAVELBIT_JUMP_PAD = 0x40000,
    TRAVELBIT_AIR = 0x80000,
    TRAVELBIT_WATER = 0x100000,
    TRAVELBIT_SLIME = 0x200000,
    TRAVELBIT_LAVA = 0x400000,
    TRAVELBIT_RESTRICTED = 0x800000,
    TRAVELBIT_BOBBING = 0x1000000,
    TRAVELBIT_BRIDGE = 0x4000000,
    TRAVELBIT_GATE_A = 0x8000000,
    TRAVELBIT_GATE_B = 0x10000000,
};

// Engine contents bits the navigation code reads.
enum {
    AAS_ENGINE_CONTENTS_SOLID = 0x1,
    AAS_ENGINE_CONTENTS_LAVA = 0x8,
    AAS_ENGINE_CONTENTS_SLIME = 0x10,
    AAS_ENGINE_CONTENTS_WATER = 0x20,
    AAS_ENGINE_CONTENTS_PLAYERCLIP = 0x10000,
};

enum {
    AAS_ENTITY_WORLD = 1022,
    AAS_ENTITY_NONE = 1023,
    AAS_ENTITYTYPE_MOVER = 4,       // BotEntityUpdate::type of doors, lifts, ...
    AAS_SOLID_BBOX = 2,             // BotEntityUpdate::solidkind
    AAS_SOLID_BSP = 3,
};

// ---------------------------------------------------------------------------
// Entities (aas_entity.cpp)

// Handed in by the game module once per entity and frame.
struct BotEntityUpdate {
    int type;
    int flags;
    float origin[3];
    float angles[3];
    float priororigin[3];
    float mins[3];          // box, relative to the origin
    float maxs[3];
    int groundentity;
    int solidkind;          // AAS_SOLID_BBOX or AAS_SOLID_BSP
    int modelindex;
    int passthrough[8];     // stored and handed back unchanged
};
static_assert(sizeof(BotEntityUpdate) == BOTREC_ENTITY_UPDATE_BYTES, "module ABI");

// Handed out to the game module.
struct AASEntityInfo {
    int valid;              // 1 when updated since the last frame start
    int type;
    int flags;
    float lastupdate;       // library time of the last update
    float updateinterval;   // library time between the last two updates
    int number;
    float origin[3];
    float angles[3];
    float priororigin[3];
    float originbefore[3];  // the stored origin before the last update
    float mins[3];
    float maxs[3];
    int groundentity;
    int solidkind;
    int modelindex;
    int passthrough[8];
};
static_assert(sizeof(AASEntityInfo) == BOTREC_ENTITY_INFO_BYTES, "module ABI");

struct AASLink;

struct AASEntityRecord {
    AASEntityInfo i;
    AASLink *arealinks;     // first link of the entity's area list
    int leaflinks;          // always 0: the library keeps no links to map leaves
};

// What AAS_EntityBoxData hands back.
struct AASEntityBox {
    float origin[3];
    float angles[3];
    float absmins[3];
    float absmaxs[3];
    int solid;
    int modelnum;           // model index - 1
};

// One key/value pair of a map entity, newest first.
struct AASMapEpair {
    char *key;
    char *value;
    AASMapEpair *next;
};

enum {
    AAS_MAX_MAPENTITIES = 2048,     // index 0 unused
    AAS_MAX_CONFIGSTRINGS = 1024,
    AAS_MAX_MODELINDEXES = 256,
    AAS_MODELINDEX_BASE = 96,       // configuration string of model index 0
};

// ---------------------------------------------------------------------------
// Area sampling, links and box traces (aas_sample.cpp)

// One link of one entity into one area.
struct AASLink {
    int entity;             // -1 for a temporary box
    int area;
    AASLink *nextinarea;    // also the free list's forward link
    AASLink *previnarea;
    AASLink *nextofentity;
    AASLink *prevofentity;
};

struct AASBoxTrace {
    int solidatstart;       // 1 when the body could not move at all
    float fraction;         // 0..1 of the segment travelled
    float stoppoint[3];
    int entity;             // entity hit, 0 none
    int previousarea;       // the last area passed through that fits the body
    int area;               // area stopped against, 0 solid
    int planenum;           // plane hit, facing the trace
};
static_assert(sizeof(AASBoxTrace) == 36, "module ABI (inside AASMovePrediction)");

struct AASAreaInfo {
    int contents;
    int flags;
    int presencetype;
    int cluster;
    float mins[3];
    float maxs[3];
    float center[3];
};
static_assert(sizeof(AASAreaInfo) == BOTREC_AREA_INFO_BYTES, "module ABI");

enum {
    AAS_TRACE_STACK = 127,          // entries of the node-walk stacks
    AAS_DEFAULT_MAX_LINKS = 6144,   // "max_aaslinks"
};

// ---------------------------------------------------------------------------
// Movement physics and prediction (aas_move.cpp)

enum {                      // stop events and AASMovePrediction::reason
    MOVESTOP_HIT_GROUND = 0x1,
    MOVESTOP_LEAVE_GROUND = 0x2,
    MOVESTOP_ENTER_WATER = 0x4,
    MOVESTOP_ENTER_SLIME = 0x8,
    MOVESTOP_ENTER_LAVA = 0x10,
    MOVESTOP_HIT_GROUND_DAMAGE = 0x20,
    MOVESTOP_GAP = 0x40,
    MOVESTOP_TOUCH_JUMPPAD = 0x80,
    MOVESTOP_TOUCH_TELEPORTER = 0x100,
    MOVESTOP_ENTER_AREA = 0x200,
    MOVESTOP_HIT_GROUND_AREA = 0x400,
    MOVESTOP_HIT_BOX = 0x800,
    MOVESTOP_TOUCH_CLUSTERPORTAL = 0x1000,
};

struct AASMovePrediction {
    float stoppoint[3];
    int stoparea;
    float velocity[3];      // units per second (per frame for the ground-damage stop)
    AASBoxTrace trace;      // the last box trace, for the events that keep it
    int presencetype;
    int reason;             // MOVESTOP_* that ended it, 0 when the frames ran out
    int stopcontents;       // engine contents for the liquid events
    float time;             // frames x frame time
    int frames;
};
static_assert(sizeof(AASMovePrediction) == BOTREC_MOVE_PREDICTION_BYTES, "module ABI");

// The movement settings, read from library variables at map preparation.
struct AASMoveSettings {
    float phys_friction;
    float phys_stopspeed;
    float phys_gravity;
    float phys_waterfriction;
    float phys_watergravity;
    float phys_maxvelocity;
    float phys_maxwalkvelocity;
    float phys_maxcrouchvelocity;
    float phys_maxswimvelocity;
    float phys_walkaccelerate;
    float phys_airaccelerate;
    float phys_swimaccelerate;
    float phys_maxstep;
    float phys_maxsteepness;
    float phys_maxwaterjump;
    float phys_maxbarrier;
    float phys_jumpvel;
    float phys_falldelta5;
    float phys_falldelta10;
    float rs_waterjump;
    float rs_teleport;
    float rs_barrierjump;
    float rs_startcrouch;
    float rs_startgrapple;
    float rs_startwalkoffledge;
    float rs_startjump;
    float rs_rocketjump;
    float rs_vrekjump;
    float rs_jumppad;
    float rs_aircontrolledjumppad;
    float rs_funcbob;
    float rs_startelevator;
    float rs_falldamage5;
    float rs_falldamage10;
    float rs_maxfallheight;
    float rs_maxjumpfallheight;
};
extern AASMoveSettings aassettings;

// ---------------------------------------------------------------------------
// The world record.

// Routing records (defined in bl_route.h by the routing files).
struct AASRoutingCache;
struct AASRoutingUpdate;
struct AASReversedReachability;
struct AASReachabilityAreas;
struct LibVarRecord;

struct AASWorld {
    // Load part, in this order.
    int loaded;             // a navigation file has been read
    int initialized;        // reachabilities, clusters and routing are ready
    int needsave;           // the data changed: write the file back
    int mapchecksum;        // checksum the loaded file was compared with
    float time;             // library time in seconds, handed in each frame
    int framecount;         // frames started since start-up
    char filename[64];      // path of the loaded navigation file
    char mapname[64];
    // The 14 lumps, in lump order.
    int numbboxes;
    AASBoundingBox *bboxes;
    int numvertexes;
    AASVertex *vertexes;
    int numplanes;
    AASPlane *planes;
    int numedges;
    AASEdge *edges;
    int edgeindexsize;
    AASEdgeIndex *edgeindex;
    int numfaces;
    AASFace *faces;
    int faceindexsize;
    AASFaceIndex *faceindex;
    int numareas;
    AASArea *areas;
    int numareasettings;
    AASAreaSettings *areasettings;
    int reachabilitysize;
    AASReachability *reachability;
    int numnodes;
    AASNode *nodes;
    int numportals;
    AASPortal *portals;
    int portalindexsize;
    AASPortalIndex *portalindex;
    int numclusters;
    AASCluster *clusters;

    // Entities (aas_entity.cpp); record index = entity number.
    int maxclients;
    int maxentities;
    AASEntityRecord *entities;

    // Area links (aas_sample.cpp).
    AASLink *linkheap;          // "max_aaslinks" links, kept across maps
    int linkheapsize;
    AASLink *freelinks;         // head of the free list (through nextinarea)
    int numfreelinks;
    AASLink **arealinkedentities;   // one list head per area

    // The disused index table of configuration strings (aas_main.cpp).
    char *configstrings[AAS_MAX_CONFIGSTRINGS];
    int indexessetup;

    // Routing (the routing files).
    int travelflagfortype[TRAVEL_KIND_COUNT];
    int *areatravelflags;                       // per area
    AASRoutingUpdate *areaupdate;               // largest reachareacount records
    AASRoutingUpdate *portalupdate;             // portal count + 1 records
    AASReversedReachability *reversedreachability;  // per area
    unsigned short ***areatraveltimes;          // [area][reach k][reversed link]
    unsigned short *portalmaxtraveltimes;       // per portal
    AASReachabilityAreas *reachabilityareas;    // per reachability
    int *reachabilityareaindex;                 // pass areas, up to 32 per reachability
    AASRoutingCache ***clusterareacache;        // [cluster][cluster index] slot heads
    AASRoutingCache **portalcache;              // [area] slot heads
    AASRoutingCache *oldestcache;               // usage list, oldest end
    AASRoutingCache *newestcache;               // usage list, newest end
    int numareacacheupdates;
    int numportalcacheupdates;
    int routingcachesize;                       // bytes of all caches
    int maxroutingcache;                        // "max_routingcache", kilobytes (not a limit)

    // Reachability computation progress (the reachability driver).
    int reachcalcarea;

    // Library variable kept by the life cycle.
    LibVarRecord *saveroutingcache;
};
extern AASWorld aasworld;

// ---------------------------------------------------------------------------
// File reader and writer (aas_file.cpp)
int AAS_LoadWorldFile(const char *path);
int AAS_SaveWorldFile(const char *path);
void AAS_FreeWorldData(void);
void *AAS_LoadLump(int file, int offset, int length, int *runningOffset, int elementSize);
int AAS_WriteLump(int file, AASFileHeader *header, int lumpNum, const void *data, int length);
void AAS_ScrambleHeader(unsigned char *bytes, int length);
void AAS_SwapWorldData(void);

// ---------------------------------------------------------------------------
// Life cycle (aas_main.cpp)
void AAS_ReportError(const char *fmt, ...) J_PRINTF(1, 2);
int AAS_IsLoaded(void);
int AAS_IsInitialized(void);
float AAS_CurrentTime(void);
void AAS_ProjectOntoLine(const vec3f_t point, const vec3f_t lineStart, const vec3f_t lineEnd, vec3f_t result);
int AAS_Startup(void);
int AAS_PrepareMap(const char *mapName);
int AAS_BeginFrame(float time);
void AAS_ShutdownWorld(void);
void AAS_MarkInitialized(void);
void AAS_AdvanceInit(float time);
int AAS_ReadMapFiles(const char *mapName);
// The disused index table: copies the strings, then answers by index.
void AAS_InitIndexes(int count, const char *const *strings);
void AAS_FreeIndexes(void);
const char *ModelFromIndex(int index);
int IndexFromModel(const char *name);

// ---------------------------------------------------------------------------
// Entities and map entities (aas_entity.cpp)
int AAS_UpdateEntity(int entity, const BotEntityUpdate *update);
void AAS_EntityInfo(int entity, AASEntityInfo *out);
void AAS_EntityOrigin(int entity, vec3f_t origin);
int AAS_EntityModelindex(int entity);
int AAS_EntityType(int entity);
int AAS_EntityModelNum(int entity);
void AAS_EntitySize(int entity, vec3f_t mins, vec3f_t maxs);
int AAS_MoverOriginByModel(int modelIndex, vec3f_t origin);
int AAS_NextValidEntity(int entity);
void AAS_ClearEntityLinks(void);
void AAS_MarkEntitiesStale(void);
void AAS_UnlinkStaleEntities(void);
int AAS_NearestModelEntity(const vec3f_t point, int modelIndex);
void AAS_EntityBoxData(int entity, AASEntityBox *out);
int AAS_EntityFirstReachableArea(int entity);

void AAS_WorldTrace(BotWorldTrace *out, const vec3f_t start, const vec3f_t mins, const vec3f_t maxs,
                    const vec3f_t end, int passEntity, int contentMask);
int AAS_ContentsAtPoint(const float *point);
int AAS_EntityTraceCloser(int entity, const vec3f_t start, const vec3f_t mins, const vec3f_t maxs,
                          const vec3f_t end, int contentMask, BotWorldTrace *trace);
void AAS_ModelBounds(int modelIndex, const vec3f_t angles, vec3f_t mins, vec3f_t maxs, vec3f_t origin);
void AAS_LeafUnlinkStub(int leafLinks);
int AAS_LeafLinkStub(const vec3f_t mins, const vec3f_t maxs, int entity, int model);
int AAS_EntityVisible(const vec3f_t p1, const vec3f_t p2);
int AAS_AlwaysVisible(void);
int AAS_EntityStubA(void);
int AAS_EntityStubB(void);

int AAS_LoadMapEntities(void);
void AAS_ParseMapEntities(void);
void AAS_FreeMapEntities(void);
void AAS_ClearMapEntities(void);
int AAS_NextMapEntity(int index);
int AAS_MapEntityValue(int index, const char *key, char *buffer, int size);
int AAS_MapEntityVector(int index, const char *key, float *out);
int AAS_MapEntityFloat(int index, const char *key, float *out);
int AAS_MapEntityInt(int index, const char *key, int *out);

// ---------------------------------------------------------------------------
// Area sampling, links and box traces (aas_sample.cpp)
void AAS_PresenceTypeBoundingBox(int kind, float *mins, float *maxs);
int AAS_PointAreaNum(const float *point);
int AAS_ReachAreaIndex(const float *point);
int AAS_AreaCluster(int area);
int AAS_AreaPresenceType(int area);
int AAS_PresenceAtPoint(const vec3f_t point);
AASBoxTrace AAS_TraceBoundingBox(const vec3f_t start, const vec3f_t end, int presenceKind, int passEntity);
int AAS_TraceAreas(const float *start, const float *end, int *areas, float (*points)[3], int max);
AASLink *AAS_LinkEntity(const vec3f_t absMins, const vec3f_t absMaxs, int entity);
AASLink *AAS_LinkPresenceBox(const vec3f_t absMins, const vec3f_t absMaxs, int entity, int presenceKind);
void AAS_UnlinkAreaLinks(AASLink *first);
int AAS_AreasTouchingBox(const float *absMins, const float *absMaxs, int *areas, int max);
int AAS_AreaInfo(int area, AASAreaInfo *out);
AASPlane *AAS_PlaneByNumber(int plane);
int AAS_FaceContainsPoint(int face, const vec3f_t point, float epsilon);
int AAS_FaceContainsPointAlong(const AASFace *face, const vec3f_t normal, const vec3f_t point, float epsilon);
AASFace *AAS_AreaGroundFaceAt(int area, const vec3f_t point);
void AAS_FacePlaneOf(int face, vec3f_t normal, float *dist);
AASFace *AAS_TraceEndFace(const AASBoxTrace *trace);
float AAS_BoxCornerOffset(const vec3f_t normal, const vec3f_t mins, const vec3f_t maxs, int side);
void AAS_LinkHeapStartup(void);
void AAS_LinkHeapShutdown(void);
void AAS_AreaLinkListsStartup(void);
void AAS_AreaLinkListsShutdown(void);

// ---------------------------------------------------------------------------
// Optimizer (aas_optimize.cpp)
void AAS_OptimizeWorld(void);

// ---------------------------------------------------------------------------
// Debug drawing (aas_debug.cpp)
enum {
    AAS_MAX_DEBUG_LINES = 1024,
    AAS_MAX_DEBUG_POLYGONS = 8192,
};
void AAS_ClearDebugLines(void);
void AAS_ClearDebugPolygons(void);
void AAS_DrawDebugLine(const vec3f_t start, const vec3f_t end, int color);
void AAS_DrawPermanentLine(const vec3f_t start, const vec3f_t end, int color);
void AAS_ShowPolygon(int color, int count, const vec3f_t *points);
void AAS_DrawCross(const vec3f_t point, float halfSize, int color);
void AAS_DrawPlaneCross(const vec3f_t point, const vec3f_t normal, float dist, int type, int color);
void AAS_ShowBoundingBox(const vec3f_t origin, const vec3f_t mins, const vec3f_t maxs);
void AAS_ShowFace(int face);
void AAS_ShowFacePolygon(int face, int color, int reverse);
void AAS_ShowArea(int area, int groundFacesOnly);
void AAS_ShowAreaPolygons(int area, int color, int groundFacesOnly);
void AAS_DrawArrow(const vec3f_t start, const vec3f_t end, int lineColor, int arrowColor);
void AAS_ShowReachability(const AASReachability *reach);
void AAS_ShowReachableAreas(int area);
void AAS_FloodAreas(const vec3f_t origin);

// ---------------------------------------------------------------------------
// Movement physics and prediction (aas_move.cpp)
void AAS_ReadMoveSettings(void);
int PredictMovement(AASMovePrediction *move, int entity, const vec3f_t origin, int presenceKind, int onGround,
                    const vec3f_t velocity, const vec3f_t cmdMove, int cmdFrames, int maxFrames, float frameTime,
                    int stopEvents, int stopArea, const vec3f_t boxMins, const vec3f_t boxMaxs, int visualize);
int AAS_RunMovementPrediction(AASMovePrediction *move, int entity, const float *origin, int presenceKind,
                              int onGround, const float *velocity, const float *cmdMove, int cmdFrames,
                              int maxFrames, float frameTime, int stopEvents, int stopArea, int visualize);
int AAS_PredictMovementIntoBox(AASMovePrediction *move, int entity, const vec3f_t origin, int presenceKind,
                               int onGround, const vec3f_t velocity, const vec3f_t cmdMove, int cmdFrames,
                               int maxFrames, float frameTime, const vec3f_t boxMins, const vec3f_t boxMaxs,
                               int visualize);
int AAS_StandingOnGround(const vec3f_t origin, int presenceKind, int passEntity);
int AAS_IsSwimming(const float *point);
int AAS_NearLadder(const vec3f_t origin);
int AAS_SnapToFloor(vec3f_t point, const vec3f_t mins, const vec3f_t maxs);
int AAS_HorizontalJumpSpeed(float upSpeed, const vec3f_t start, const vec3f_t end, float *speed);
float AAS_SplashJumpLift(const vec3f_t origin, float radius);
float AAS_RocketJumpLift(const vec3f_t origin);
float AAS_VREKJumpLift(const vec3f_t origin);
void AAS_JumpRunUpStart(const AASReachability *reach, vec3f_t point);
void AAS_DirectionFromAngles(const vec3f_t angles, vec3f_t direction);
void AAS_TestMovementPrediction(int entity, const vec3f_t origin, const vec3f_t direction);
