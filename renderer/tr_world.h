// The renderer's world: the records the map loader builds from a compiled
// map (planes, the BSP tree, surfaces, fog volumes, the light grid, the
// visibility rows, the static map lights), the surface records the
// tesselators draw, the patch grids, and the entries of the world
// traversal, the lights, the interaction precache, marks, portals, sky,
// flares and shadow volumes.
//
// MEMORY
//   Everything a loaded world points at lives on the hunk and goes with it.
//   Patch grids are built on the renderer's heap (import Malloc) while the
//   surfaces load, stitched there, then copied to the hunk and freed before
//   the load ends.
//
// STAMPS
//   Nodes and surfaces carry int32 stamps (visibility, view, light pass,
//   precache) that are only ever compared for equality with a counter that
//   advances, so nothing needs clearing between views.
//
// BOUNDS OF THE FILE
//   Every number the file gives (lump ranges, record counts, indexes into
//   other lumps) is checked against what it points into before it is used;
//   a map that would make the loader read or write outside its lumps or its
//   records is refused with a drop error naming the map.
#pragma once

#include <stddef.h>

#include "common/j_math.h"
#include "renderer/renderer.h"

struct ShaderRecord;
struct ImageRecord;
struct RenderLight;
struct FrameEntity;
struct DrawSurface;
struct SceneState;

enum {
    BSP_VERSION = 46,
    BSP_LUMP_COUNT = 17,
    LIGHTMAP_SIZE = 128,
    LIGHTMAP_BYTES = LIGHTMAP_SIZE * LIGHTMAP_SIZE * 3,
    MAX_FACE_POINTS = 64,
    MAX_PATCH_POINTS = 1024,            // control points of one patch
    MAX_GRID_SIZE = 65,                 // vertexes per side of a patch grid
    PRECACHE_POOL_PER_SURFACE = 16,
    MAX_MARK_POINTS = 64,
    MAX_MARK_SURFACES = 64,
    MAX_FLARES = 128,
};

// Surface types: the first int32 of every drawable surface.
enum SurfaceType {
    SURF_BAD = 0,
    SURF_SKIP = 1,
    SURF_FACE = 2,
    SURF_GRID = 3,
    SURF_TRIANGLES = 4,
    SURF_POLY = 5,
    SURF_MD3 = 6,
    SURF_MD5 = 7,
    SURF_FLARE = 8,
    SURF_ENTITY = 9,
    SURF_DISPLAY_LIST = 10,
    SURF_COUNT
};

// ---------------------------------------------------------------------------
// Vertexes: the same members, the colour at a different place.

struct FacePoint {
    float xyz[3];
    float st[2];
    float lightmap[2];
    byte color[4];
    float tangent[3];
    float binormal[3];
    float normal[3];
};

struct DrawVertex {
    float xyz[3];
    float st[2];
    float lightmap[2];
    float tangent[3];
    float binormal[3];
    float normal[3];
    byte color[4];
};
static_assert(sizeof(FacePoint) == 68 && sizeof(DrawVertex) == 68, "world vertex layouts");

// ---------------------------------------------------------------------------
// Surface records (what the tesselators draw)

// A planar face: the record, its points, then its int32 index list at
// ofsIndexes bytes from the record's start.
struct PlanarFace {
    int surfaceType;                    // SURF_FACE
    planef_t plane;
    vec3f_t bounds[2];
    int numPoints;
    int numIndexes;
    int ofsIndexes;
    FacePoint points[1];                // numPoints of them
};
static inline const int *PlanarFace_Indexes(const PlanarFace *face)
{
    return (const int *)((const byte *)face + face->ofsIndexes);
}

// A patch grid: vertexes row after row, vertex (column i, row j) at
// j x width + i.  Error tables hold 0 (always drawn) or 1 / the largest
// distance of the line's curve from its chord.
struct GridSurface {
    int surfaceType;                    // SURF_GRID
    vec3f_t meshBounds[2];
    vec3f_t localOrigin;
    float meshRadius;
    vec3f_t lodOrigin;
    float lodRadius;
    int lodFixed;                       // LoD errors shared with neighbours: 2 done, 1 changed
    int lodStitched;
    int width;
    int height;
    float *widthLodError;
    float *heightLodError;
    DrawVertex verts[1];                // width x height of them
};
static_assert(sizeof(void *) != 4 || offsetof(GridSurface, verts) == 84, "grid record layout");
// Bytes of a grid record of that size.
static inline int GridSurface_Bytes(int width, int height)
{
    return (int)offsetof(GridSurface, verts) + width * height * (int)sizeof(DrawVertex);
}

struct TriangleSoup {
    int surfaceType;                    // SURF_TRIANGLES
    vec3f_t bounds[2];
    int unused[3];
    int numIndexes;
    int *indexes;
    int numVerts;
    DrawVertex *verts;
};

struct MapFlare {
    int surfaceType;                    // SURF_FLARE
    vec3f_t origin;
    vec3f_t normal;
    vec3f_t color;
};

// A surface of type SURF_DISPLAY_LIST: a GL display list number.
struct DisplayListSurface {
    int surfaceType;
    int listNumber;
};

// ---------------------------------------------------------------------------
// The world record

struct FogRecord {
    int brushNumber;
    vec3f_t bounds[2];
    byte colorInt[4];
    float tcScale;                      // depth scale of the fog coordinate
    float fogColor[3];
    float depthForOpaque;
    int hasSurface;
    vec3f_t surfaceNormal;
    float surfaceDistance;
};

struct WorldSurface {
    int viewStamp;
    int lightStamp;
    ShaderRecord *shader;
    int fogIndex;                       // the file's fog number + 1; 0 none
    int *data;                          // first int32: the surface type
};

// Decision nodes and leafs in one record; contents -1 marks a node.
struct WorldNode {
    int contents;
    int visStamp;
    int lightStamp;
    vec3f_t mins, maxs;
    WorldNode *parent;
    planef_t *plane;                    // node only
    WorldNode *children[2];             // node only
    int cluster, area;                  // leaf only (0 in nodes)
    WorldSurface **markSurfaces;        // leaf only
    int numMarkSurfaces;
};

struct BrushModel {
    vec3f_t bounds[2];
    WorldSurface *firstSurface;
    int numSurfaces;
};

// A world surface a static light reaches, found once at load.
struct PrecachedInteraction {
    PrecachedInteraction *next;
    WorldSurface *surface;
    int numLightIndexes;                // 0: the whole surface
    int *lightIndexes;                  // three per kept triangle
};

// A shader record of the map's shader lump, as the file holds it.
struct MapShader {
    char name[64];
    int surfaceFlags;
    int contentFlags;
};

struct WorldRecord {
    char name[64];
    char baseName[64];                  // file name without directories and extension
    int dataSize;                       // hunk bytes of the load
    int numShaders;
    MapShader *shaders;
    BrushModel *bmodels;
    int numBModels;
    int numPlanes;
    planef_t *planes;
    int numNodes;
    int numDecisionNodes;
    WorldNode *nodes;                   // decision nodes first, the leafs after them
    int numSurfaces;
    WorldSurface *surfaces;
    int numMarkSurfaces;
    WorldSurface **markSurfaces;
    int numFogs;
    FogRecord *fogs;                    // entry 0 stands for no fog
    vec3f_t lightGridOrigin;
    vec3f_t lightGridSize;
    vec3f_t lightGridInverseSize;
    int lightGridBounds[3];
    byte *lightGridData;                // 8 bytes per point, or null
    int numLights;
    RenderLight *lights;                // the static map lights
    int interactionPoolSize;
    PrecachedInteraction *interactionPool;
    int numClusters;
    int clusterBytes;
    const byte *vis;                    // rows, or null without visibility
    byte *novis;                        // one all-ones row
    char *entityString;
    const char *entityParsePoint;
};

// What the world load leaves for the statistics and the tests.
struct WorldLoadCounts {
    int faces, meshes, trisurfs, flares;
    int stitchedCracks;
    int precachedInteractions;
    int planarTrianglesCulled;
    int otherTrianglesCulled;
};

// The one world record (zeroed at every load) and the counts of the last
// load.
extern WorldRecord s_worldData;
extern WorldLoadCounts worldLoadCounts;

// The traversal's stamps (the cluster of the last visibility origin is
// tr.viewCluster, -1 from the start of registration).
struct WorldTraversalState {
    int visibilityStamp;
    int lightPassStamp;
    int lastShowCluster;                // r_showCluster's change count seen
};
extern WorldTraversalState worldState;

// ---------------------------------------------------------------------------
// Patch grids (tr_curve.cpp)

GridSurface *R_SubdividePatch(int width, int height, const DrawVertex *points);
GridSurface *R_GridAddColumn(GridSurface *grid, int column, int row, const vec3f_t point, float lodError);
GridSurface *R_GridAddRow(GridSurface *grid, int row, int column, const vec3f_t point, float lodError);
void R_FreeGridSurface(GridSurface *grid);

// ---------------------------------------------------------------------------
// Map loader (tr_bsp.cpp): the lumps of a file image into s_worldData, in
// their order.  fileData holds fileLength bytes.
void R_LoadWorldLumps(const byte *fileData, int fileLength);
// The colour shift of vertex colours, lightmaps and the light grid.
void R_ColorShiftLightingBytes(const byte in[4], byte out[4]);
// Patch seams: crack stitching (returns the insertions), then LoD sharing.
int R_StitchAllPatches(void);
void R_FixSharedVertexLodErrors(void);

// ---------------------------------------------------------------------------
// World load and precache (tr_precache.cpp)
void RE_LoadWorldMap(const char *name);
void RE_SetExternalVisData(const byte *vis);
int RE_NextEntityToken(char *buffer, int size);
void R_PrecacheInteractions(void);

// ---------------------------------------------------------------------------
// World traversal (tr_world.cpp)
void R_CollectWorldSurfaces(void);
void R_MarkVisibleLeaves(void);
void R_WalkWorldNode(WorldNode *node, int planeBits);
void R_ComputeFarDistance(void);
WorldNode *R_PointInLeaf(const vec3f_t point);
const byte *R_ClusterVisRow(int cluster);
int R_RejectWorldSurface(const int *data, const ShaderRecord *shader);
int R_RejectPatchSurface(const GridSurface *grid);
void R_CollectBrushModelSurfaces(FrameEntity *entity);
void R_CollectWorldLightInteractions(RenderLight *light);
void R_TryWorldSurfaceInteraction(WorldSurface *surface, RenderLight *light);
void R_CollectPrecachedInteractions(RenderLight *light);
int RE_PointVisibleFromPoint(const float *a, const float *b);
// The box of a world surface (face, grid, soup); 0 for another type.
int RB_SurfaceDebugBounds(const int *surface, vec3f_t mins, vec3f_t maxs);

// ---------------------------------------------------------------------------
// Lights (tr_light.cpp)
void R_AddDlightInteractions(void);
void R_QueueStaticLightInteractions(void);
void R_AddEntityInteractions(RenderLight *light);
void R_QueueBrushModelInteractions(FrameEntity *entity, RenderLight *light);
// How an entity takes a light's interactions: 0 lit and shadowing, 1 only
// its shadow (outside the view with stencil shadows on), -1 none.
int R_EntityShadowOnly(const FrameEntity *entity);
void R_QueueInteraction(RenderLight *light, int *surface, ShaderRecord *surfaceShader, int numLightIndexes,
                        int *lightIndexes, int shadowOnly);
void R_ComputeLightWorldCenter(RenderLight *light);
void R_ComputeLightLocalBox(RenderLight *light);
void R_ComputeLightWorldBox(RenderLight *light);
void R_ComputeLightPlanes(RenderLight *light);
void R_ComputeLightScissor(RenderLight *light);
void R_ComputeLightAttenuation(RenderLight *light);
void R_ComputeEntityLighting(const SceneState *scene, FrameEntity *entity);
void R_SampleLightGrid(FrameEntity *entity);
int RE_SampleLightGridAtPoint(const float *point, float *ambient, float *directed, float *direction);

// ---------------------------------------------------------------------------
// Surface tesselation (tr_surface.cpp)
extern void (*rb_surfaceTable[SURF_COUNT])(void *surface);
void RB_CheckOverflow(int vertexes, int indexes);
void RB_StampQuadTexCoords(const vec3f_t origin, const vec3f_t left, const vec3f_t up, const byte *color,
                           float s1, float t1, float s2, float t2);
void RB_StampQuad(const vec3f_t origin, const vec3f_t left, const vec3f_t up, const byte *color);

// ---------------------------------------------------------------------------
// Marks (tr_marks.cpp)
int RE_ProjectMarkFragments(int pointCount, const float (*points)[3], const float *projection, int maxPoints,
                            float (*pointBuffer)[3], int maxFragments, MarkFragment *fragmentBuffer);
int R_ChopPolygonBehindPlane(int count, const vec3f_t *points, int *outCount, vec3f_t *outPoints,
                             const vec3f_t normal, float distance, float epsilon);

// ---------------------------------------------------------------------------
// Portals and mirrors (tr_portal.cpp)
int R_RenderPortalView(DrawSurface *drawSurf, int entityNum);
planef_t R_SurfacePlane(const int *surface);

// ---------------------------------------------------------------------------
// Sky (tr_sky.cpp)
void Sky_StageIterator(void);
void Sky_InitTexCoords(float cloudHeight);
void Sky_DrawSun(void);

// ---------------------------------------------------------------------------
// Flares (tr_flares.cpp)
void Flare_Clear(void);
void Flare_Add(const void *identity, int fogNumber, const vec3f_t point, const vec3f_t color,
               const float *normal);
void Flare_RenderAll(void);

// ---------------------------------------------------------------------------
// Shadow volumes (tr_shadows.cpp)
void RB_ShadowVolume(void);
void RB_ProjectionShadowDeform(void);
