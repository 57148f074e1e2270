// The renderer's frame: the per-frame buffers the front end fills (scene
// entities, lights, polygons, draw surfaces, light interactions and the
// render command list), the view records, the command records the back end
// executes, the back end's globals and GL state cache, and the statistics
// printed with r_speeds.
//
// FRAME BUFFERS
//   One block per buffer, taken from the hunk at renderer start.  Without
//   the render thread there is one; with it two, and RE_FinishFrame swaps
//   them after the hand-off, so the front end never writes the buffer whose
//   list the back end is reading.  Everything a command points at (draw
//   surfaces, interactions, lights, entities, polygons) lives in the same
//   buffer as the command.
//
// CAPACITY
//   Every array has a fixed size; an addition that does not fit is dropped
//   (entities and lights silently, polygons with a developer warning, draw
//   surfaces and interactions once a frame has used the whole array).  The
//   command list keeps the room of one swap command and the end marker in
//   reserve, so a frame can always be ended.
//
// THREADS
//   The front end (main thread) writes frontEnd and the current frame
//   buffer; the back end (render thread while r_smp runs it) writes backEnd,
//   glState and the GL context.  They meet only in R_SubmitRenderCommands
//   and R_WaitForRenderThread.  While the render thread runs, what the back
//   end prints and the errors it raises are kept and handed to the main
//   thread at the next hand-off (R_DeliverBackEndReports).
#pragma once

#include "common/j_math.h"
#include "renderer/renderer.h"

struct ImageRecord;
struct ShaderRecord;

enum {
    MAX_DRAWSURFS = 65536,
    // The interaction array holds 131072 records (about 6.5 MiB); a million
    // made each buffer some 62 MiB, and two of them (the render thread's)
    // did not fit the default hunk.  Like the draw surfaces, interactions
    // are appended from index 0 of the frame and refused once the array is
    // full, never written over the start.
    MAX_INTERACTIONS = 131072,
    MAX_RENDER_LIGHTS = 1024,
    MAX_FRAME_ENTITIES = 1023,
    WORLD_ENTITY_NUMBER = 1022,         // entity number of the world in sort keys
    MIN_SCENE_POLYS = 600,
    MIN_SCENE_POLYVERTS = 3000,
    MAX_RENDER_COMMANDS = 262144,       // bytes of one command list
    MAX_SCREENSHOT_NAME = 256,
    LEVELSHOT_SIZE = 128,
};

// Sort key fields (bit 0 least significant).
enum {
    QSORT_SHADERNUM_SHIFT = 17,         // 14 bits: the shader's sortPosition
    QSORT_ENTITYNUM_SHIFT = 7,          // 10 bits
    QSORT_FOGNUM_SHIFT = 2,             // 5 bits
};

// ---------------------------------------------------------------------------
// View records

// Placement of the thing being drawn: the world, an entity or a light.
// Matrices are 4x4 in GL's column order.
struct Orientation {
    vec3f_t origin;
    vec3f_t axis[3];
    vec3f_t localEye;                   // the eye in this local space
    float transformMatrix[16];          // local to world
    float inverseTransformMatrix[16];   // world to local (world to eye for the view's world)
    float modelViewMatrix[16];          // local to eye
};

// One view.
struct ViewParameters {
    Orientation eye;                    // origin and axis (forward, left, up)
    Orientation world;                  // identity transform, world-to-eye matrices
    vec3f_t visOrigin;                  // whose cluster decides visibility
    int portalView;
    int mirrorView;                     // front faces become back faces
    int sceneNumber;
    int frameNumber;
    planef_t clipPlane;                 // of a portal view
    int viewportX, viewportY, viewportWidth, viewportHeight;   // origin bottom left
    float fovX, fovY;                   // degrees
    float projectionMatrix[16];
    planef_t frustum[5];                // left, right, bottom, top, near
    vec3f_t visibleBounds[2];
    float farDistance;
};

// The renderer's copy of the scene being drawn; command 3 carries a copy.
struct SceneState {
    int x, y, width, height;
    float fovX, fovY;
    vec3f_t viewOrigin;
    vec3f_t viewAxis[3];
    int time;
    int rdFlags;
    byte areaMask[MAX_SCENE_AREA_BYTES];
    int areaMaskModified;
    float floatTime;                    // seconds
    char text[MAX_SCENE_TEXTS][MAX_SCENE_TEXT_LENGTH];
    int numEntities;
    struct FrameEntity *entities;
    int numLights;
    struct RenderLight *lights;
    int numPolys;
    struct ScenePoly *polys;
    int numDrawSurfs;
    struct DrawSurface *drawSurfs;
    int numInteractions;
    struct Interaction *interactions;
};

// One scene entity in a frame buffer.
struct FrameEntity {
    SkeletalRefEntity e;                // slot 12 writes only e.entity
    int lightingDone;
    vec3f_t lightDirection;
    vec3f_t ambientLight;
    byte ambientLightBytes[4];
    vec3f_t directedLight;
    int inView;                         // a view added its surfaces
    int cullResult;                     // 0 inside, 1 clipped, 2 outside
    vec3f_t localBounds[2];
    vec3f_t worldBounds[2];
};

// A light of the scene or of the map.
struct RenderLight {
    RefDlight l;
    int isStatic;
    int flags;                          // written by the scene slots, read by nothing
    vec3f_t worldCenter;
    vec3f_t transformedCenter;          // in the lit entity's space (back end)
    float transformMatrix[16];
    float inverseTransformMatrix[16];
    float attenuationScaleMatrix[16];
    float attenuationMatrix[16];
    float localAttenuationMatrix[16];   // for the lit entity (back end)
    float stageAttenuationMatrix[16];
    int cullResult;
    vec3f_t localBounds[2];
    vec3f_t worldBounds[2];
    planef_t frustum[6];
    int scissorMinX, scissorMinY, scissorMaxX, scissorMaxY;
    void *firstPrecachedInteraction;
    void *lastPrecachedInteraction;
    struct Interaction *lastInteraction;
};

// One light on one surface.  Records of a light are chained by next.
struct Interaction {
    Interaction *next;
    RenderLight *light;
    ShaderRecord *lightShader;
    FrameEntity *entity;                // or &worldEntity
    int *surface;                       // first int32: the surface type
    ShaderRecord *surfaceShader;
    int numLightIndexes;                // 0: the whole surface
    int *lightIndexes;
    int shadowOnly;
    int scissorX, scissorY, scissorWidth, scissorHeight;
};

struct DrawSurface {
    uint32_t sortKey;
    int *surface;                       // first int32: the surface type
};

// A polygon of the scene (surface type 5).
struct ScenePoly {
    int surfaceType;
    int shaderHandle;
    int fogNum;
    int numVerts;
    PolyVertex *verts;
};

// ---------------------------------------------------------------------------
// Command list and commands.  Every field is 32 bits; each record starts
// with its number.

enum RenderCommandId {
    RCMD_END = 0,
    RCMD_SET_COLOR = 1,
    RCMD_STRETCH_PIC = 2,
    RCMD_DRAW_SURFACES = 3,
    RCMD_DRAW_BUFFER = 4,
    RCMD_SWAP_BUFFERS = 5,
    RCMD_SCREENSHOT = 6,
    RCMD_VIDEO_FRAME = 7,
};

struct RenderCommandList {
    byte cmds[MAX_RENDER_COMMANDS];
    int used;
};

struct SetColorCommand {
    int commandId;
    float color[4];
};
struct StretchPicCommand {
    int commandId;
    ShaderRecord *shader;
    float x, y, w, h;
    float s1, t1, s2, t2;
};
struct DrawSurfsCommand {
    int commandId;
    SceneState scene;
    ViewParameters view;
    DrawSurface *drawSurfs;
    int numDrawSurfs;
    Interaction *interactions;
    int numInteractions;
};
struct DrawBufferCommand {
    int commandId;
    int buffer;                         // GL draw buffer enum
};
struct SwapBuffersCommand {
    int commandId;
};
// A screenshot command names its own pending shot: the name, and a block
// the back end reads the pixels into.  The file is encoded and written on
// the main thread once the list is finished (R_CompletePendingShots), so
// the back end never touches the file system or the hunk from the render
// thread.  The levelshot is queued the same way.
enum { SHOT_TGA = 0, SHOT_JPEG = 1, SHOT_LEVELSHOT = 2 };
struct ScreenshotCommand {
    int commandId;
    int x, y, width, height;
    char *fileName;                     // the pending shot's name
    int kind;                           // SHOT_*
    int slot;                           // the pending shot
};
struct VideoFrameCommand {
    int commandId;
    int width, height;
    byte *captureBuffer;                // RGBA, width x height x 4
    byte *encodeBuffer;
    int motionJpeg;
};

static_assert(sizeof(void *) != 4 || sizeof(SetColorCommand) == 20, "command layout");
static_assert(sizeof(void *) != 4 || sizeof(StretchPicCommand) == 40, "command layout");
static_assert(sizeof(void *) != 4 || sizeof(DrawBufferCommand) == 8, "command layout");
static_assert(sizeof(void *) != 4 || sizeof(VideoFrameCommand) == 24, "command layout");

// The whole per-frame storage; the polygons and their vertexes follow the
// record in the same hunk block.
struct FrameBuffer {
    DrawSurface drawSurfs[MAX_DRAWSURFS];
    Interaction interactions[MAX_INTERACTIONS];
    RenderLight lights[MAX_RENDER_LIGHTS];
    FrameEntity entities[MAX_FRAME_ENTITIES];
    ScenePoly *polys;
    PolyVertex *polyVerts;
    RenderCommandList commands;
};

// ---------------------------------------------------------------------------
// Statistics (r_speeds)

struct FrontEndCounters {
    int patchSphereIn, patchSphereClip, patchSphereOut;
    int patchBoxIn, patchBoxClip, patchBoxOut;
    int md3SphereIn, md3SphereClip, md3SphereOut;
    int md3BoxIn, md3BoxClip, md3BoxOut;
    int md4SphereIn, md4SphereClip, md4SphereOut;   // nothing counts these
    int md4BoxIn, md4BoxClip, md4BoxOut;
    int md5BoxIn, md5BoxClip, md5BoxOut;
    int dlightBoxIn, dlightBoxClip, dlightBoxOut;
    int slightBoxIn, slightBoxClip, slightBoxOut;
    int leafs;
    int staticLights, staticInteractions;
    int dynamicLights, dlightSurfaces, dlightSurfacesCulled, dynamicInteractions;
};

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

// ---------------------------------------------------------------------------
// Front end

struct FrontEndGlobals {
    FrameBuffer *frameBuffers[2];       // the second only with the render thread
    int frameBufferIndex;               // the buffer being filled
    FrameBuffer *frame;                 // frameBuffers[frameBufferIndex]
    int maxPolys, maxPolyVerts;
    int frameBufferBytes;               // of one buffer, polygons included

    // Scene counters: what the frame has used, and where the current scene
    // begins in each array.
    int numEntities, firstSceneEntity;
    int numLights, firstSceneLight;
    int numPolys, firstScenePoly;
    int numPolyVerts;
    int firstSceneDrawSurf;
    int firstSceneInteraction;

    SceneState scene;
    ViewParameters view;                // the view being built
    Orientation currentOrientation;
    int viewCount;                      // stamp, advanced per view
    int frameSceneNum;                  // scenes of this frame

    int currentEntityNum;
    int shiftedEntityNum;               // currentEntityNum << QSORT_ENTITYNUM_SHIFT
    FrameEntity *currentEntity;
    void *currentModel;                 // the model record of the entity pass
    RenderLight *currentLight;
    int entitySurface;                  // the surface every model-less entity draws

    FrontEndCounters counters;
    int frontEndMsec;                   // RE_RenderScene time since the last finish
    int backEndMsec;                    // time of the last list the back end finished
    int listCounter;                    // lists submitted so far; the one being built is next
};
extern FrontEndGlobals frontEnd;
// Surfaces of the world are drawn with this entity current; its colour is
// opaque white from the start of registration.
extern FrameEntity worldEntity;

// Scene building (tr_scene.cpp)
void R_AllocateFrameBuffers(int count);
void R_SwitchFrameBuffers(void);
void R_QueueScenePolygons(void);
void R_ResetWorldEntity(void);
// Bytes of one frame buffer with these polygon limits.
int R_FrameBufferBytes(int maxPolys, int maxPolyVerts);

// View setup and sort (tr_main.cpp)
void R_ProcessView(const ViewParameters *parms);
void R_QueueDrawSurface(int *surface, ShaderRecord *shader, int fogNum);
void R_UnpackSortKey(uint32_t sortKey, int *entityNum, ShaderRecord **shader, int *fogNum);
void R_AddEntitySurfaces(void);
void R_SetupEntityOrientation(const FrameEntity *entity, const ViewParameters *view, Orientation *out);
void R_SetupLightOrientation(const RenderLight *light, const ViewParameters *view, Orientation *out);
int R_CullSphereToView(const vec3f_t point, float radius);
int R_CullLocalSphereToView(const vec3f_t point, float radius);
int R_CullBoxToView(const float bounds[6]);
// Adds a cull answer (0 in, 1 clipped, 2 out) to the matching r_speeds counter.
static inline void R_CountCull(int result, int *in, int *clip, int *out)
{
    if (result == 0)
        (*in)++;
    else if (result == 1)
        (*clip)++;
    else
        (*out)++;
}
void R_LocalToWorldPoint(const vec3f_t local, vec3f_t world);
void R_ProjectToClip(const vec3f_t point, const float *modelView, const float *projection,
                     float eye[4], float clip[4]);
void R_ClipToWindow(const float clip[4], const ViewParameters *view, float normalized[4], float window[2]);
void R_ClipToWindowUnshifted(const float clip[4], const ViewParameters *view, float normalized[4],
                             float window[2]);
void R_NormalizeInPlace(vec3f_t v);
void R_TriangleNormal(vec3f_t out, const vec3f_t a, const vec3f_t b, const vec3f_t c);
void R_TexCoordTangents(vec3f_t tangent, vec3f_t binormal, const vec3f_t p0, const vec3f_t p1,
                        const vec3f_t p2, const float st0[2], const float st1[2], const float st2[2]);
void R_TriangleTangentFrame(vec3f_t tangent, vec3f_t binormal, vec3f_t normal, const vec3f_t p0,
                            const vec3f_t p1, const vec3f_t p2, const float st0[2], const float st1[2],
                            const float st2[2], const vec3f_t referenceNormal);
void R_EntityWorldBounds(FrameEntity *entity);
int R_EntityFogNumber(const FrameEntity *entity);
// Sorts count keys (at most MAX_DRAWSURFS) ascending, stable, by four
// counting passes over the key bytes with one fixed scratch array.
void R_RadixSortDrawSurfaces(DrawSurface *surfaces, int count);
void R_SortAndSubmitView(DrawSurface *drawSurfs, int numDrawSurfs, Interaction *interactions,
                         int numInteractions);
void R_DrawCollisionDebug(void);
void R_DrawDebugPolygon(int colorBits, int pointCount, float *points);
void R_DrawDebugAxis(const vec3f_t origin, const float *matrix);
void R_DrawDebugBox(const vec3f_t origin, const vec3f_t mins, const vec3f_t maxs, const vec4f_t color);
// The fixed matrix from engine axes (x forward, y left, z up) to GL's eye
// axes (x right, y up, z backward).
extern const float flipMatrix[16];

// Command queue (tr_cmds.cpp)
void *R_GetCommandBuffer(int bytes);
void R_SubmitRenderCommands(int printCounters);
void R_WaitForRenderThread(void);
void R_StartRenderThreadIfEnabled(void);
void R_StopRenderThread(void);
void R_QueueDrawSurfacesCommand(DrawSurface *drawSurfs, int numDrawSurfs, Interaction *interactions,
                                int numInteractions);
void R_PrintFrameCounters(void);
void RB_BackEndThreadLoop(void);
// The list of the frame being filled, null before the frame buffers exist.
RenderCommandList *R_CurrentCommandList(void);
// Bytes of the command at cmd (its first int32 is the number); 0 for an
// unknown number.
int R_RenderCommandSize(const void *cmd);
// Prints what the back end reported while it ran on the render thread and
// raises the error it recorded there, on the main thread.
// finishedList is the number of the last list the back end has finished
// (or that was discarded).
void R_DeliverBackEndReports(int finishedList);

// ---------------------------------------------------------------------------
// Back end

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
    FrameEntity entity2D;               // all zero
};
extern BackEndGlobals backEnd;

// GL state cache (tr_backend.cpp)
void GL_Bind(ImageRecord *image);
void GL_SelectTexture(int unit);
void GL_TexEnv(int mode);
void GL_State(unsigned long stateBits);
void GL_SetCullType(int cullType);
void GL_UseProgram(unsigned program);
void R_ClearGLStateCache(void);
void RB_ClearBackEndGlobals(void);

// Back-end entries (tr_backend.cpp)
void RB_ExecuteRenderCommands(const void *list);
void RB_SetGL2D(void);
void RB_BeginDrawingView(void);
void RB_RenderDrawSurfList(DrawSurface *drawSurfs, int numDrawSurfs, Interaction *interactions,
                           int numInteractions);
void RB_RenderDrawSurfaces(float sceneTime, DrawSurface *drawSurfs, int numDrawSurfs);
void RB_RenderInteractions(float sceneTime, Interaction *interactions, int numInteractions);
void RB_RenderInteractions2(float sceneTime, Interaction *interactions, int numInteractions);
void RB_RenderLightScale(void);
void RB_DrawDebugOverlays(Interaction *interactions, int numInteractions);
void RB_ShowImages(void);
const void *RB_SetColor(const void *data);
const void *RB_StretchPic(const void *data);
const void *RB_DrawSurfs(const void *data);
const void *RB_DrawBuffer(const void *data);
const void *RB_SwapBuffers(const void *data);

// Screenshots, levelshots and video frames (tr_screenshot.cpp)
void R_ScreenshotCommand(void);
void R_ScreenshotJPEGCommand(void);
void R_NextScreenshotNameTGA(int number, char *name, int size);
void R_NextScreenshotNameJPEG(int number, char *name, int size);
// 1 when a screenshot name given on the console may be used as a path.
int R_ScreenshotNameIsSafe(const char *name);
void R_WriteLevelshot(void);
const void *RB_ExecuteScreenshotCommand(const void *data);
const void *RB_ExecuteVideoFrameCommand(const void *data);
// Main thread, after a hand-off: writes the shots of every list up to
// finishedList (or says why one was not written) and hands the finished
// video frames to the client's writer.
void R_CompletePendingShots(int finishedList);
// Each writes the file from pixels read back bottom row first and returns 1
// when it was written whole.
int R_WriteScreenshotTGA(byte *header18AndRGB, int width, int height, const char *fileName);
int R_WriteScreenshotJPEG(const byte *rgba, int width, int height, const char *fileName);
int R_WriteLevelshotFile(const byte *rgb, int width, int height, const char *fileName);
// The 128 x 128 thumbnail of an RGB picture (rows bottom first) as blue,
// green, red bytes: 12 samples averaged per pixel.
void R_SampleLevelshot(const byte *rgb, int width, int height, byte *out);
