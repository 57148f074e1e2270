// Temporary stand-ins for records and entries whose owners (surface
// tesselation, world loader and traversal, lights, models, portals, sky,
// flares, shadow volumes) have not landed yet: the fields and entries the
// shader, tesselation, frame and drawing code use, named as those owners'
// records will be.  The owner moves each into its own header and deletes it
// here in the same commit.
#pragma once

#include "common/j_math.h"
#include "renderer/renderer.h"
#include "renderer/tr_backend.h"

struct ImageRecord;
struct ShaderRecord;

// A fog volume of the world (world loader).
struct FogRecord {
    int brushNumber;
    vec3f_t bounds[2];
    byte colorInt[4];
    float tcScale;              // depth scale of the fog coordinate
    float fogColor[3];
    float depthForOpaque;
    int hasSurface;
    vec3f_t surfaceNormal;
    float surfaceDistance;
};

// What the shader and frame code read of the loaded world (world loader).
struct WorldRecord {
    char name[64];
    char baseName[64];          // file name without directories and extension
    int numFogs;
    FogRecord *fogs;            // entry 0 stands for no fog
    int numLights;
    RenderLight *lights;        // the static map lights
};

// Surface types: the first int32 of every drawable surface (surface
// tesselation).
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
// The tesselator of each surface type.
extern void (*rb_surfaceTable[SURF_COUNT])(void *surface);
// The box of a world surface for the interaction overlay; 0 when the type
// has none.
int RB_SurfaceDebugBounds(const int *surface, vec3f_t mins, vec3f_t maxs);

// Surface tesselation.
void RB_CheckOverflow(int vertexes, int indexes);
void RB_StampQuadTexCoords(const vec3f_t origin, const vec3f_t left, const vec3f_t up, const byte *color,
                           float s1, float t1, float s2, float t2);
void RB_StampQuad(const vec3f_t origin, const vec3f_t left, const vec3f_t up, const byte *color);

// Models (model registry).
enum { MODTYPE_NONE = 0, MODTYPE_BRUSH = 1, MODTYPE_MD3 = 2, MODTYPE_MD5 = 3 };
struct ModelRecord {
    char name[64];
    int type;                   // MODTYPE_*
    int index;
};
ModelRecord *R_ModelForHandle(int handle);
void R_AddMD3Surfaces(FrameEntity *entity);
void R_AddSkeletalEntitySurfaces(FrameEntity *entity);

// World traversal, lights, portals.
void R_CollectWorldSurfaces(void);
void R_CollectBrushModelSurfaces(FrameEntity *entity);
void R_AddDlightInteractions(void);
void R_QueueStaticLightInteractions(void);
int R_RenderPortalView(DrawSurface *drawSurf, int entityNum);

// Sky, flares, shadows.
void Sky_InitTexCoords(float cloudHeight);
void Sky_StageIterator(void);
void Sky_DrawSun(void);
void Flare_RenderAll(void);
void RB_ShadowVolume(void);
void RB_ProjectionShadowDeform(void);
