// Records and helpers shared by the collision model's own files.
#pragma once

#include "collision/collision.h"

// ---------------------------------------------------------------------------
// The map file (all integers and floats little-endian)

enum {
    BSP_VERSION = 46,
    BSP_LUMP_COUNT = 17,
    BSP_HEADER_SIZE = 8 + BSP_LUMP_COUNT * 8,
};

enum bspLumpNum {
    LUMP_ENTITIES = 0,
    LUMP_SHADERS = 1,
    LUMP_PLANES = 2,
    LUMP_NODES = 3,
    LUMP_LEAFS = 4,
    LUMP_LEAFSURFACES = 5,
    LUMP_LEAFBRUSHES = 6,
    LUMP_MODELS = 7,
    LUMP_BRUSHES = 8,
    LUMP_BRUSHSIDES = 9,
    LUMP_DRAWVERTS = 10,
    LUMP_DRAWINDEXES = 11,
    LUMP_FOGS = 12,
    LUMP_SURFACES = 13,
    LUMP_LIGHTMAPS = 14,
    LUMP_LIGHTGRID = 15,
    LUMP_VISIBILITY = 16,
};

// Record sizes in the file.
enum {
    BSP_SHADER_SIZE = 72,
    BSP_PLANE_SIZE = 16,
    BSP_NODE_SIZE = 36,
    BSP_LEAF_SIZE = 48,
    BSP_MODEL_SIZE = 40,
    BSP_BRUSH_SIZE = 12,
    BSP_BRUSHSIDE_SIZE = 8,
    BSP_VERTEX_SIZE = 44,
    BSP_SURFACE_SIZE = 104,
    SURFACE_TYPE_PATCH = 2,
    MAX_PATCH_VERTS = 1024,
    // Deepest BSP tree accepted: the walks recurse once per level.
    CM_MAX_TREE_DEPTH = 1024,
    // Most clusters a map without visibility may name (the all-ones row).
    CM_MAX_CLUSTERS_NOVIS = 65536,
};

// ---------------------------------------------------------------------------
// The loaded map

struct clipShader {
    char name[64];
    int surfaceFlags;
    int contentFlags;
};
static_assert(sizeof(clipShader) == BSP_SHADER_SIZE, "file record");

struct clipNode {
    planef_t *plane;
    int children[2];   // >= 0 node number, else leaf -1 - n
};

struct clipLeaf {
    int cluster;
    int area;
    int firstLeafBrush;
    int leafBrushCount;
    int firstLeafSurface;
    int leafSurfaceCount;
};

struct clipBrushSide {
    planef_t *plane;
    int surfaceFlags;
    int shaderNum;
};

struct clipBrush {
    int shaderNum;
    int contents;
    vec3f_t bounds[2];
    int sideCount;
    clipBrushSide *sides;
    int checkStamp;    // traceStamp of the last walk that tested it
};

struct clipModel {
    vec3f_t mins, maxs;
    clipLeaf leaf;     // the model's own brushes and patch surfaces
};

struct clipArea {
    int floodNum;
    int floodStamp;
};

struct patchCollide;

struct clipPatch {
    int checkStamp;
    int surfaceFlags;
    int contents;
    patchCollide *collide;
};

struct clipMap {
    char mapName[64];
    int shaderCount;
    clipShader *shaders;
    int sideCount;
    clipBrushSide *sides;       // + 6 for the box model
    int planeCount;
    planef_t *planes;           // + 12 for the box model
    int nodeCount;              // 0 = no map loaded
    clipNode *nodes;
    int leafCount;
    clipLeaf *leafs;
    int leafBrushCount;
    int *leafBrushes;           // + 1 for the box model
    int leafSurfaceCount;
    int *leafSurfaces;
    int modelCount;
    clipModel *models;
    int brushCount;
    clipBrush *brushes;         // + 1 for the box model
    int clusterCount;
    int clusterRowBytes;
    byte *visData;
    int visPresent;
    int entityTextLength;
    char *entityText;
    int numAreas;
    clipArea *areaTable;
    int *portalRefTable;        // numAreas x numAreas open-portal counts
    int surfaceCount;
    clipPatch **patchTable;     // one per surface, null for non-patches
    int floodStamp;
    int traceStamp;
};

extern clipMap cm;

// Raises an error from collision code; a map file still held by a load in
// progress is released first, so that a bad map cannot leak it.
J_NORETURN void CM_Error(int level, const char *fmt, ...) J_PRINTF(2, 3);
// Permanent level memory (hunk, high end, zeroed); a request the hunk cannot
// meet is a drop error through CM_Error.
void *CM_HunkAlloc(int64_t bytes);
extern unsigned lastMapChecksum;
extern cvarEntry_t *cm_noAreas;
extern cvarEntry_t *cm_noCurves;
extern cvarEntry_t *cm_playerCurveClip;

// Loads a map image already in memory (CM_LoadMap reads the file and calls
// this; tests call it directly).  The buffer is not kept.
void CMod_LoadFromBuffer(const char *name, const byte *data, int length, int clientLoad, int *checksum);

clipModel *CM_ClipHandleToModel(clipHandle handle);
void CM_SetBrushBounds(clipBrush *brush);
char *CMod_ReadEntityText(const byte *data, int length);
unsigned CMod_LumpChecksum(const byte *fileBase, int offset, int length);
unsigned CMod_MapLumpsChecksum(const byte *fileBase);

// ---------------------------------------------------------------------------
// Box walks (cm_test.cpp)

struct leafWalk {
    int count;
    int maxCount;
    int overflowed;
    void *list;                 // leaf numbers or brush references
    vec3f_t bounds[2];
    int lastLeaf;
    void (*collect)(leafWalk *walk, int nodeNum);
};

int CM_LeafAtPointFromNode(const vec3f_t point, int nodeNum);
void CM_WalkBoxLeafs(leafWalk *walk, int nodeNum);
void CM_CollectLeaf(leafWalk *walk, int nodeNum);
void CM_CollectLeafBrushes(leafWalk *walk, int nodeNum);
int CM_BrushesInBox(const vec3f_t mins, const vec3f_t maxs, clipBrush **list, int listSize);
void CM_FloodAllAreas(void);
void FloodArea_r(int area, int floodNum);

// ---------------------------------------------------------------------------
// Traces (cm_trace.cpp)

enum { POSITION_TEST_MAX_LEAFS = 1024 };
#define CLIP_EPSILON 0.125f
#define CAPSULE_EPSILON 1.0f

struct traceSphere {
    int use;            // the moving shape is a capsule
    float radius;
    float halfHeight;
    vec3f_t offset;     // centre to the upper sphere's centre
};

struct traceWork {
    vec3f_t start, end;
    vec3f_t size[2];
    vec3f_t offsets[8];  // box corner met first by a plane of each sign mask
    vec3f_t extents;
    vec3f_t bounds[2];
    vec3f_t modelOrigin;
    int contentMask;
    int isPoint;
    traceResult result;
    traceSphere sphere;
};

void CM_RunTrace(traceResult *result, const vec3f_t start, const vec3f_t end, const vec3f_t mins,
                 const vec3f_t maxs, clipHandle model, const vec3f_t origin, int contentMask, int capsule,
                 const traceSphere *sphere);
float CM_FastSqrt(float x);
void CM_AxisFromAngles(const vec3f_t angles, vec3f_t axis[3]);
void CM_RotatePointByAxis(vec3f_t point, const vec3f_t axis[3]);
void CM_TransposeAxis(const vec3f_t axis[3], vec3f_t transposed[3]);
void CM_ProjectOntoLine(const vec3f_t point, const vec3f_t linePoint, const vec3f_t dir, vec3f_t out);
float CM_PointDistanceSq(const vec3f_t a, const vec3f_t b);
float CM_LineDistanceSq(const vec3f_t p, const vec3f_t a, const vec3f_t b, const vec3f_t dir);
void CM_SweepPatch(traceWork *work, clipPatch *patch);

// ---------------------------------------------------------------------------
// Patch facets (cm_patch.cpp)

enum {
    MAX_GRID_SIZE = 129,
    MAX_PATCH_PLANES = 2048,
    MAX_FACETS = 1024,
    MAX_FACET_BORDERS = 26,   // 4 edges + 6 axial bevels + 16 edge bevels
};

struct patchPlane {
    float plane[4];     // normal x, y, z, distance
    int signBits;
};

struct patchFacet {
    int surfacePlane;
    int borderCount;
    int borderPlanes[MAX_FACET_BORDERS];
    int borderInward[MAX_FACET_BORDERS];
};

struct patchCollide {
    int planeCount;
    patchPlane *planes;
    int facetCount;
    patchFacet *facets;
};

struct patchGrid {
    int width, height;
    int wrapWidth, wrapHeight;
    vec3f_t points[MAX_GRID_SIZE][MAX_GRID_SIZE];   // [column][row]
};

patchCollide *CM_GeneratePatchFacets(int width, int height, const vec3f_t *points);
void CM_PatchTrace(traceWork *work, const patchCollide *pc);
int CM_PatchPositionTest(traceWork *work, const patchCollide *pc);
void CM_ClearPatchDebug(void);

// ---------------------------------------------------------------------------
// Windings (cm_polylib.cpp)

enum { MAX_POINTS_ON_WINDING = 64 };
enum { SIDE_FRONT = 0, SIDE_BACK = 1, SIDE_ON = 2, SIDE_CROSS = 3 };
#define WINDING_MAX_RANGE 65535.0f

struct winding {
    int pointCount;
    vec3f_t points[4];    // really pointCount entries (the block is sized to fit)
};

winding *CreateWinding(int points);
void FreeWinding(winding *w);
winding *BaseWindingForPlane(const vec3f_t normal, float dist);
winding *DuplicateWinding(const winding *w);
void BoundsOfWinding(const winding *w, vec3f_t mins, vec3f_t maxs);
void TrimWindingInPlace(winding **inout, const vec3f_t normal, float dist, float epsilon);
void ClipWinding(const winding *in, const vec3f_t normal, float dist, float epsilon, winding **front,
                 winding **back);
winding *TrimWinding(winding *in, const vec3f_t normal, float dist);
winding *FlipWinding(const winding *in);
void PlaneOfWinding(const winding *w, vec3f_t normal, float *dist);
float AreaOfWinding(const winding *w);
void CenterOfWinding(const winding *w, vec3f_t center);
void DropCollinearPoints(winding *w);
void CheckWinding(const winding *w);
int SideOfWinding(const winding *w, const vec3f_t normal, float dist);
void MergeIntoConvexHull(const winding *w, winding **hull, const vec3f_t normal);
void PrintWindingPoints(const winding *w);

// ---------------------------------------------------------------------------
// Small vector helpers used on the hot paths (inlined; vec3f_t is float[3]).

static inline float CM_Dot(const vec3f_t a, const vec3f_t b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
static inline void CM_Copy(const vec3f_t a, vec3f_t out) { out[0] = a[0]; out[1] = a[1]; out[2] = a[2]; }
static inline void CM_Add(const vec3f_t a, const vec3f_t b, vec3f_t out)
{
    out[0] = a[0] + b[0]; out[1] = a[1] + b[1]; out[2] = a[2] + b[2];
}
static inline void CM_Sub(const vec3f_t a, const vec3f_t b, vec3f_t out)
{
    out[0] = a[0] - b[0]; out[1] = a[1] - b[1]; out[2] = a[2] - b[2];
}
static inline void CM_Scale(const vec3f_t a, float s, vec3f_t out) { out[0] = a[0] * s; out[1] = a[1] * s; out[2] = a[2] * s; }
static inline void CM_MulAdd(const vec3f_t a, float s, const vec3f_t b, vec3f_t out)
{
    out[0] = a[0] + s * b[0]; out[1] = a[1] + s * b[1]; out[2] = a[2] + s * b[2];
}
static inline void CM_Clear(vec3f_t v) { v[0] = v[1] = v[2] = 0.0f; }
static inline void CM_Set(vec3f_t v, float x, float y, float z) { v[0] = x; v[1] = y; v[2] = z; }
static inline void CM_Cross(const vec3f_t a, const vec3f_t b, vec3f_t out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
float CM_Normalize(vec3f_t v);
