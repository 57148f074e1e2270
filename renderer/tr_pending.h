// Temporary stand-ins for records whose owners (scene building, view set-up,
// lights, command queue, back end, world loader) have not landed yet: the
// fields the shader, tesselation and drawing code read, named and ordered as
// those records will be.  The owner moves each record into its own header
// and deletes it here in the same commit.
#pragma once

#include "common/j_math.h"
#include "renderer/renderer.h"

struct ImageRecord;
struct ShaderRecord;

// Placement of the thing being drawn (view set-up).
struct Orientation {
    vec3f_t origin;
    vec3f_t axis[3];
    vec3f_t localEye;           // the eye in this local space
    float transformMatrix[16];          // local to world
    float inverseTransformMatrix[16];   // world to local
    float modelViewMatrix[16];          // local to eye
};

// One view (view set-up).
struct ViewParameters {
    Orientation eye;
    Orientation world;
    vec3f_t visOrigin;
    int portalView;
    int mirrorView;
    int sceneNumber;
    int frameNumber;
    planef_t clipPlane;
    int viewportX, viewportY, viewportWidth, viewportHeight;
    float fovX, fovY;
    float projectionMatrix[16];
    planef_t frustum[5];
    vec3f_t visibleBounds[2];
    float farDistance;
};

// The renderer's copy of the scene being drawn (scene building).
struct SceneState {
    int x, y, width, height;
    float fovX, fovY;
    vec3f_t viewOrigin;
    vec3f_t viewAxis[3];
    int time;
    int rdFlags;
    byte areaMask[MAX_SCENE_AREA_BYTES];
    int areaMaskModified;
    float floatTime;            // seconds
    char text[MAX_SCENE_TEXTS][MAX_SCENE_TEXT_LENGTH];
    int numEntities;
    struct FrameEntity *entities;
    int numLights;
    struct RenderLight *lights;
    int numPolys;
    void *polys;
    int numDrawSurfs;
    struct DrawSurface *drawSurfs;
    int numInteractions;
    struct Interaction *interactions;
};

// One scene entity in a frame buffer (scene building).
struct FrameEntity {
    SkeletalRefEntity e;
    int lightingDone;
    vec3f_t lightDirection;
    vec3f_t ambientLight;
    byte ambientLightBytes[4];
    vec3f_t directedLight;
    int inView;
    int cullResult;
    vec3f_t localBounds[2];
    vec3f_t worldBounds[2];
};

// A light of the scene or the map (lights).
struct RenderLight {
    RefDlight l;
    int isStatic;
    int flags;
    vec3f_t worldCenter;
    vec3f_t transformedCenter;
    float transformMatrix[16];
    float inverseTransformMatrix[16];
    float attenuationScaleMatrix[16];
    float attenuationMatrix[16];
    float localAttenuationMatrix[16];
    float stageAttenuationMatrix[16];
    int cullResult;
    vec3f_t localBounds[2];
    vec3f_t worldBounds[2];
    planef_t frustum[6];
    int scissorMinX, scissorMinY, scissorMaxX, scissorMaxY;
    void *firstPrecachedInteraction;
    void *lastPrecachedInteraction;
    void *lastInteraction;
};

struct DrawSurface {
    uint32_t sortKey;           // sorted shader index in bits 17..30
    int *surface;               // first int32: the surface type
};

// Back-end statistics (command queue).
struct BackEndCounters {
    int surfaceCount;
    int shaderCount;
    int vertexCount;
    int indexCount;
    int totalIndexCount;
    float overdraw;
    int lightCount;
    int interactionCount;
    int batchCount;
    int lightVertexCount;
    int lightIndexCount;
    int shadowSurfaceCount;
    int shadowVertexCount;
    int shadowIndexCount;
    int fogSurfaceCount;
    int fogBatchCount;
    int flareAdds;
    int flareTests;
    int flareRenders;
    int backEndMsec;
};

// Back-end globals (back end).
struct BackEndGlobals {
    SceneState scene;
    ViewParameters view;
    Orientation orientation;
    BackEndCounters counters;
    FrameEntity *currentEntity;
    RenderLight *currentLight;
    int skyDrawn;
    int in2D;
    byte color2D[4];
    FrameEntity entity2D;
};
extern BackEndGlobals backEnd;
// The world entity's record (scene building): surfaces of the world are
// drawn with it current.
extern FrameEntity worldEntity;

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

// What the shader code reads of the loaded world (world loader).
struct WorldRecord {
    int numFogs;
    FogRecord *fogs;            // entry 0 stands for no fog
};

// The render command list of the frame being built (command queue).
enum {
    RCMD_END = 0,
    RCMD_SET_COLOR = 1,
    RCMD_STRETCH_PIC = 2,
    RCMD_DRAW_SURFACES = 3,
    RCMD_DRAW_BUFFER = 4,
    RCMD_SWAP_BUFFERS = 5,
    RCMD_SCREENSHOT = 6,
    RCMD_VIDEO_FRAME = 7,
    MAX_RENDER_COMMANDS = 262144,
};
struct RenderCommandList {
    byte cmds[MAX_RENDER_COMMANDS];
    int used;
};
struct DrawSurfsCommand {
    int commandId;
    SceneState scene;
    ViewParameters view;
    DrawSurface *drawSurfs;
    int numDrawSurfs;
    struct Interaction *interactions;
    int numInteractions;
};
// The list of the frame being filled, null before the frame buffers exist.
RenderCommandList *R_CurrentCommandList(void);
extern RenderCommandList *pendingCommandList;
// Bytes of the command at cmd (its first int32 is the number).
int R_RenderCommandSize(const void *cmd);

// Surface tesselation.
void RB_CheckOverflow(int vertexes, int indexes);
void RB_StampQuadTexCoords(const vec3f_t origin, const vec3f_t left, const vec3f_t up, const byte *color,
                           float s1, float t1, float s2, float t2);
void RB_StampQuad(const vec3f_t origin, const vec3f_t left, const vec3f_t up, const byte *color);

// Sky, shadows and cinematics.
void Sky_InitTexCoords(float cloudHeight);
void Sky_StageIterator(void);
void RB_ProjectionShadowDeform(void);

// GL state cache of the back end.
void GL_State(unsigned long stateBits);
void GL_SetCullType(int cullType);
void GL_UseProgram(unsigned program);
