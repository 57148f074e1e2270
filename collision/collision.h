// The collision model of a BSP map.
//
// One map at a time is held in memory (planes, brushes, the BSP tree, leafs,
// inline models, patch facets, visibility rows and areas).  It answers
// traces (boxes, capsules and points swept through a clip model), position
// tests, point contents, PVS rows and area connectivity for the server, the
// client game module, the renderer's debug views and the bot library.
//
// Everything runs on the main thread: traces share visit stamps and the
// temporary box model, so only one query runs at a time.
#pragma once

#include "common/common.h"

// A clip model: 0 .. CM_InlineModelCount() - 1 are the map's inline models
// (0 is the world); the two temporary handles name the box model loaded by
// the last CM_BoxClipHandle call.
typedef int clipHandle;

enum {
    TEMP_CAPSULE_HANDLE = 254,
    TEMP_BOX_HANDLE = 255,
    MAX_SUBMODELS = 256,
    // The contents the collision model itself reports for capsule hits and
    // gives the temporary box brush.
    BODY_CONTENTS = 0x2000000,
    // Snapshots and scenes carry 32 bytes of area bits: a map may not have
    // more areas than that.
    CM_MAX_AREA_BYTES = 32,
    CM_MAX_AREAS = CM_MAX_AREA_BYTES * 8,
};

// The result of a trace.  Its layout crosses into game-module memory.
struct traceResult {
    int solidThroughout;   // the whole move lies inside one solid; hitPlane is meaningless
    int startInSolid;      // the start lies inside a solid
    float moveFraction;    // 0 .. 1 of the move completed; 1 = nothing hit
    vec3f_t stopPoint;     // where the move stops (the end exactly when moveFraction is 1)
    planef_t hitPlane;     // the plane that stopped the move
    int hitSurfaceFlags;   // surface flags of the side or patch hit
    int hitContents;       // contents of what was hit, or of the solid the move lies in
    int hitEntity;         // left 0 here; the server fills it
};
static_assert(sizeof(traceResult) == 56, "module ABI");

// The renderer's debug polygon drawer: colour bits (1 red, 2 green, 4 blue),
// point count, points as consecutive x, y, z floats.
typedef void (*cmPolygonDrawer)(int color, int pointCount, float *points);

// ---------------------------------------------------------------------------
// Loading and lookups

// Loads "maps/<name>.bsp" (name is the full path).  A client load of the
// name the server side loaded reuses that data and only reports its
// checksum.  Every fault in the file is a drop error naming the map.
void CM_LoadMap(const char *name, int clientLoad, int *checksum);
// Forgets the loaded map (the tables stay on the hunk until it is cleared).
void CM_ResetMap(void);
clipHandle CM_InlineModel(int n);
int CM_InlineModelCount(void);
// Loads bounds into the temporary box model; the handle is valid until the
// next call.  With capsule set the box planes are left alone.
clipHandle CM_BoxClipHandle(const vec3f_t mins, const vec3f_t maxs, int capsule);
void CM_ClipModelBounds(clipHandle model, vec3f_t mins, vec3f_t maxs);
int CM_LeafCluster(int leaf);
int CM_LeafArea(int leaf);
int CM_ClusterCount(void);
// The entity text of the loaded map (always terminated).
const char *CM_EntityText(void);

// ---------------------------------------------------------------------------
// Leafs, contents, visibility and areas

int CM_LeafAtPoint(const vec3f_t point);
// Leafs touched by a box (at most listSize); *lastLeaf gets the last one met
// that has a cluster (0 when none).  Returns the number stored.
int CM_LeafsInBox(const vec3f_t mins, const vec3f_t maxs, int *list, int listSize, int *lastLeaf);
int CM_ContentsAtPoint(const vec3f_t point, clipHandle model);
int CM_ContentsAtPointPlaced(const vec3f_t point, clipHandle model, const vec3f_t origin, const vec3f_t angles);
// The visibility row of a cluster: bit c set when cluster c may be visible.
// Out-of-range clusters get the first row (the all-ones row without vis).
const byte *CM_ClusterVisRow(int cluster);
void CM_AdjustAreaPortalState(int area1, int area2, int open);
int CM_AreasJoined(int area1, int area2);
// ORs the areas connected to area into a zeroed buffer of at least
// (areas + 7) >> 3 bytes; returns that byte count.
int CM_FillAreaMask(byte *buffer, int area);

// ---------------------------------------------------------------------------
// Traces.  mins and maxs may be null (a point).  Start equal to end is a
// position test.

void CM_TraceBox(traceResult *result, const vec3f_t start, const vec3f_t end, const vec3f_t mins,
                 const vec3f_t maxs, clipHandle model, int contentMask, int capsule);
// Against a model placed at origin and turned by angles (pitch, yaw, roll in
// degrees); start, end and the result are in world space.
void CM_TraceBoxPlaced(traceResult *result, const vec3f_t start, const vec3f_t end, const vec3f_t mins,
                       const vec3f_t maxs, clipHandle model, int contentMask, const vec3f_t origin,
                       const vec3f_t angles, int capsule);

// The renderer's debug-surface hook: with r_debugSurface 1 draws the facets
// of the last patch a trace hit, otherwise hands over to the bot debug view.
void CM_DrawPatchDebugSurface(cmPolygonDrawer drawPoly);

// Statistics reported and zeroed by the frame loop's com_showtrace line.
extern int cm_traceCount, cm_brushTraceCount, cm_patchTraceCount, cm_pointCount;
