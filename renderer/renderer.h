// The renderer's boundary: the import table of engine services it is handed,
// the export table of operations it gives back, and the records that cross
// between them.
//
// The client fills a RendererImportTable, hands it with REF_API_VERSION to
// RE_ExchangeAPI and keeps the RendererExportTable that comes back.  From
// then on the client and its modules reach the renderer only through that
// table, and the renderer reaches the engine only through its own copy of
// the import table.
//
// Every record below is also read or written by compiled game modules in
// their own memory, so each field keeps its order and width (little-endian,
// 32-bit integers and floats); the static_asserts at the bottom pin the
// layouts to the byte.  Handles are small integers, 0 meaning none or the
// default.
#pragma once

#include <stddef.h>

#include "common/j_shared.h"

struct cvarEntry_t;

enum { REF_API_VERSION = 10 };

// Levels of the import table's print service.
enum rendererPrintLevel_t {
    PRINT_PLAIN = 0,
    PRINT_DEVELOPER = 1,
    PRINT_WARNING = 2,
};

// ---------------------------------------------------------------------------
// Records handed in by the client and its modules

enum refEntityType_t {
    RT_MODEL = 0,
    RT_POLY = 1,            // not drawable as an entity
    RT_SPRITE = 2,
    RT_BEAM = 3,
    RT_RAIL_CORE = 4,
    RT_RAIL_RINGS = 5,
    RT_LIGHTNING = 6,
    RT_PORTALSURFACE = 7,   // only found by the portal code; draws nothing
    RT_MAX_REF_ENTITY_TYPE
};

enum refEntityFlags_t {
    RF_THIRD_PERSON = 0x2,      // only in mirror and portal views
    RF_FIRST_PERSON = 0x4,      // not in mirror and portal views
    RF_DEPTHHACK = 0x8,         // depth range 0..0.3, casts no stencil shadow
    RF_NOSHADOW = 0x40,
    RF_LIGHTING_ORIGIN = 0x80,  // light grid sampled at lightingPoint
    RF_SHADOW_PLANE = 0x100,    // projected shadow when cg_shadows is 2
    RF_WRAP_FRAMES = 0x200,     // MD3 frames wrap around the model's count
    RF_SKELETON_BOUNDS = 0x400, // culled by its SkeletonPose's bounds
};

// One entity of a scene (140 bytes).
struct RefEntity {
    int reType;                 // refEntityType_t
    int renderFlags;            // refEntityFlags_t bits
    int modelHandle;
    float lightingPoint[3];
    float shadowPlaneZ;
    float axis[3][3];           // rotation, possibly scaled
    int axisScaled;             // non-zero when the axis vectors are not unit length
    float origin[3];
    int frame;
    float previousOrigin[3];    // also the end point of beams, rails and bolts
    int previousFrame;
    float previousFrameWeight;  // 0..1
    int skinIndex;
    int skinHandle;
    int shaderHandle;           // replaces the model's own shaders when set
    byte color[4];              // RGBA for the entity colour generators
    float texCoordOffset[2];
    float timeOffset;           // seconds subtracted from the scene time
    float radius;
    float rotation;             // degrees, for sprites
};

enum { MAX_SKELETON_BONES = 128 };

// A skeleton in model space (8220 bytes).  Bone matrices are 4x4 in GL
// column order: x' = m0 x + m4 y + m8 z + m12; translation in 12..14.
struct SkeletonPose {
    int boneCount;
    float bones[MAX_SKELETON_BONES][16];
    float boundsMin[3];
    float boundsMax[3];
};

// An entity with its own skeleton (8360 bytes).
struct SkeletalRefEntity {
    RefEntity entity;
    SkeletonPose pose;
};

// One light of a scene (96 bytes); also the head of the renderer's own light
// record.
struct RefDlight {
    int rlType;                 // 0..2 accepted, only 0 (omni, radius box) drawn
    int attenuationShader;      // from RE_RegisterLightShader, 0 = default
    float origin[3];
    float center[3];            // centre offset in the light's axes
    float color[3];
    float radius[3];            // half-extents along the axes; all zero = no light
    float axis[3][3];
    int axisScaled;
};

enum sceneFlags_t {
    RDF_NOWORLDMODEL = 0x1,     // models only, no world or light grid
    RDF_NOLIGHTSCALE = 0x2,
    RDF_HYPERSPACE = 0x4,       // view cleared to a grey that follows the time
};

enum { MAX_SCENE_AREA_BYTES = 32, MAX_SCENE_TEXTS = 8, MAX_SCENE_TEXT_LENGTH = 32 };

// One view to render (368 bytes).
struct SceneDefinition {
    int x, y, width, height;    // pixels, y from the top of the window
    float fovX, fovY;           // degrees
    float viewOrigin[3];
    float viewAxis[3][3];       // forward, left, up
    int time;                   // milliseconds; shader clock = time * 0.001 s
    int rdFlags;                // sceneFlags_t bits
    byte areaMask[MAX_SCENE_AREA_BYTES];    // a set bit hides the area
    char text[MAX_SCENE_TEXTS][MAX_SCENE_TEXT_LENGTH];  // for the "text" deforms
};

// One vertex of a scene polygon (24 bytes).
struct PolyVertex {
    float xyz[3];
    float st[2];
    byte modulate[4];           // RGBA
};

// A piece of a projected mark: a run of points in the caller's point buffer.
struct MarkFragment {
    int firstPoint;
    int numPoints;
};

// A model tag's placement: origin, then three axis vectors.
struct TagOrientation {
    float origin[3];
    float axis[3][3];
};

// One glyph of a prebuilt font (80 bytes): the metrics and texture
// coordinates that the modules' text drawers interpret, and its shader.
enum { GLYPHS_PER_FONT = 256, MAX_GLYPH_SHADER_NAME = 32, MAX_FONT_NAME = 64 };
struct GlyphRecord {
    int metrics[7];
    float texCoords[4];
    int shaderHandle;
    char shaderName[MAX_GLYPH_SHADER_NAME];
};

// A font as its file holds it, with its path in name (20548 bytes).
struct FontRecord {
    GlyphRecord glyphs[GLYPHS_PER_FONT];
    float glyphScale;
    char name[MAX_FONT_NAME];
};

// ---------------------------------------------------------------------------
// The GL context as the renderer sees it: filled by the platform's GL
// window code and the extension probe, copied out at the start of
// registration to the client, which hands copies to its modules.

enum glDriverKind_t {
    GLDRIVER_ICD = 0,           // the system GL library; GDI pixel formats and swaps
    GLDRIVER_STANDALONE = 1,    // a driver library with its own WGL entry points
    GLDRIVER_VOODOO = 2,        // a standalone "3dfxvgl" driver: always fullscreen
};

enum glHardwareKind_t {
    GLHARDWARE_GENERIC = 0,
    GLHARDWARE_VOODOO_2D3D = 1,
    GLHARDWARE_RIVA128 = 2,
    GLHARDWARE_RAGEPRO = 3,
    GLHARDWARE_PERMEDIA2 = 4,
};

enum {
    GL_CONFIG_STRING = 1024,
    GL_CONFIG_EXTENSIONS = 8192,
};

// 11332 bytes, no padding.
struct GLConfiguration {
    char rendererString[GL_CONFIG_STRING];
    char vendorString[GL_CONFIG_STRING];
    char versionString[GL_CONFIG_STRING];
    char extensionsString[GL_CONFIG_EXTENSIONS];   // cut to 8191 characters
    int maxTextureSize;         // 0 when the driver gave nothing positive
    int maxTextureUnits;        // read when multitexture is taken up
    int colorBits;              // of the chosen pixel format
    int depthBits;
    int stencilBits;
    int driverType;             // glDriverKind_t
    int hardwareType;           // glHardwareKind_t
    int hardwareGamma;          // the display's gamma ramp is in use
    int compressedTextures;     // S3TC in use
    int textureEnvAdd;
    int videoWidth;             // 0 until the window side has started
    int videoHeight;
    float displayAspect;
    int refreshRate;            // Hz in force after the mode set
    int fullscreen;
    int stereo;
    int renderThreadActive;
};

// 44 bytes.  Each flag is 1 when the feature was found and allowed.
struct GLExtensionCaps {
    int maxCubeMapSize;
    int cubeMap;
    int vertexProgram;
    int shaderObjects;
    int vertexShader;
    int fragmentShader;
    int shadingLanguage100;
    int stencilWrap;
    float maxAnisotropy;        // read whenever the extension is listed
    int anisotropic;
    int framebufferObject;
};

// ---------------------------------------------------------------------------
// The tables

// 27 engine services, in slot order.  Print levels: rendererPrintLevel_t;
// error levels: 0 fatal, 1 drop (neither returns).
struct RendererImportTable {
    void (*Print)(int level, const char *fmt, ...) J_PRINTF(2, 3);
    void (*Error)(int level, const char *fmt, ...) J_PRINTF(2, 3) __attribute__((noreturn));
    int (*Milliseconds)(void);                          // differences only
    void *(*Hunk_Alloc)(int size, int preference);      // zero-filled, lives until level unload
    void *(*Hunk_AllocateTempMemory)(int size);
    void (*Hunk_FreeTempMemory)(void *block);           // the last temporary block
    void *(*Malloc)(int size);                          // long-lived, tagged as the renderer's
    void (*Free)(void *block);
    cvarEntry_t *(*Cvar_Get)(const char *name, const char *defaultValue, int flags);
    void (*Cvar_Set)(const char *name, const char *value);     // whatever its flags
    void (*Cmd_AddCommand)(const char *name, void (*handler)(void));
    void (*Cmd_RemoveCommand)(const char *name);
    int (*Cmd_ArgCount)(void);
    const char *(*Cmd_ArgAt)(int index);                // "" past the end
    void (*Cbuf_ExecuteText)(int when, const char *text);
    void (*CM_DrawDebugSurface)(void (*drawPoly)(int color, int pointCount, float *points));
    int (*FS_FindInPurePak)(const char *path, int *checksum);  // pak index or -1
    int (*FS_ReadFile)(const char *path, void **buffer);       // length or -1; null buffer: length only
    void (*FS_FreeFile)(void *buffer);
    char **(*FS_FindFiles)(const char *directory, const char *extension, int *count);
    void (*FS_ReleaseFileList)(char **list);
    void (*FS_WriteFile)(const char *path, const void *buffer, int length);
    int (*FS_FileExists)(const char *path);             // in the game directory
    void (*CIN_UploadFrame)(int handle);
    int (*CIN_Play)(const char *name, int x, int y, int width, int height, int flags);
    int (*CIN_StepPlayback)(int handle);                // status
    void (*CL_WriteAviVideoFrame)(const byte *bytes, int length);
};

// 36 operations, in slot order.
struct RendererExportTable {
    void (*Shutdown)(int destroyWindow);
    void (*StartRegistration)(GLConfiguration *config, GLExtensionCaps *caps);
    int (*RegisterModel)(const char *name);
    int (*RegisterAnimation)(const char *name);
    int (*RegisterSkin)(const char *name);
    int (*RegisterShaderMipped)(const char *name);
    int (*RegisterShaderUnmipped)(const char *name);
    int (*RegisterLightShader)(const char *name);
    void (*LoadWorldMap)(const char *mapName);
    void (*SetExternalVisData)(const byte *vis);
    void (*FinishRegistration)(void);
    void (*ResetScene)(void);
    void (*AddRefEntityToScene)(const RefEntity *entity);
    void (*AddSkeletalRefEntityToScene)(const SkeletalRefEntity *entity);
    void (*AddRefDlightToScene)(const RefDlight *light);
    void (*AddPolyToScene)(int shader, int vertexCount, const PolyVertex *vertexes, int polyCount);
    int (*SampleLightGridAtPoint)(const float point[3], float ambient[3], float directed[3], float direction[3]);
    void (*AddPointLightToScene)(const float origin[3], float intensity, float r, float g, float b);
    void (*AddPointLightToScene2)(const float origin[3], float intensity, float r, float g, float b);
    void (*RenderScene)(const SceneDefinition *scene);
    void (*SetDrawColor)(const float *rgba);            // null = white
    void (*DrawStretchedPic)(float x, float y, float w, float h,
                             float s1, float t1, float s2, float t2, int shader);
    void (*DrawStretchRaw)(int x, int y, int w, int h, int columns, int rows,
                           const byte *data, int scratchImage, int dirty);
    void (*UploadCinematicFrame)(int w, int h, int columns, int rows,
                                 const byte *data, int scratchImage, int dirty);
    void (*BeginFrame)(int stereoFrame);
    void (*FinishFrame)(int *frontEndMsec, int *backEndMsec);   // either may be null
    int (*ProjectMarkFragments)(int pointCount, const float (*points)[3], const float projection[3],
                                int maxPoints, float (*pointBuffer)[3],
                                int maxFragments, MarkFragment *fragmentBuffer);
    int (*InterpolateTag)(TagOrientation *tag, int model, int startFrame, int endFrame,
                          float fraction, const char *tagName);
    int (*GetModelBindPose)(SkeletonPose *pose, int model);
    int (*SetAnimation)(SkeletonPose *pose, int animation, int startFrame, int endFrame,
                        float fraction, int multiply);
    void (*GetModelBounds)(int model, float mins[3], float maxs[3]);
    void (*RegisterFont)(const char *name, int pointSize, FontRecord *font);
    void (*RemapShader)(const char *oldShader, const char *newShader, const char *timeOffset);
    int (*NextEntityToken)(char *buffer, int size);
    int (*PointVisibleFromPoint)(const float a[3], const float b[3]);
    void (*CaptureVideoFrame)(int width, int height, byte *captureBuffer, byte *encodeBuffer,
                              int motionJpeg);
};

// The renderer's single entry: copies the whole import table, then gives
// the export table, or null (after a message) for a version other than
// REF_API_VERSION.  The table is one static object; a second call refills it.
RendererExportTable *RE_ExchangeAPI(int apiVersion, const RendererImportTable *imports);

// ---------------------------------------------------------------------------
// Layouts that compiled modules depend on
static_assert(sizeof(RefEntity) == 140, "RefEntity layout");
static_assert(offsetof(RefEntity, lightingPoint) == 12, "RefEntity layout");
static_assert(offsetof(RefEntity, axis) == 28, "RefEntity layout");
static_assert(offsetof(RefEntity, origin) == 68, "RefEntity layout");
static_assert(offsetof(RefEntity, previousOrigin) == 84, "RefEntity layout");
static_assert(offsetof(RefEntity, skinIndex) == 104, "RefEntity layout");
static_assert(offsetof(RefEntity, color) == 116, "RefEntity layout");
static_assert(offsetof(RefEntity, texCoordOffset) == 120, "RefEntity layout");
static_assert(offsetof(RefEntity, rotation) == 136, "RefEntity layout");
static_assert(sizeof(SkeletonPose) == 8220, "SkeletonPose layout");
static_assert(offsetof(SkeletonPose, boundsMin) == 8196, "SkeletonPose layout");
static_assert(sizeof(SkeletalRefEntity) == 8360, "SkeletalRefEntity layout");
static_assert(offsetof(SkeletalRefEntity, pose) == 140, "SkeletalRefEntity layout");
static_assert(sizeof(RefDlight) == 96, "RefDlight layout");
static_assert(offsetof(RefDlight, radius) == 44, "RefDlight layout");
static_assert(offsetof(RefDlight, axisScaled) == 92, "RefDlight layout");
static_assert(sizeof(SceneDefinition) == 368, "SceneDefinition layout");
static_assert(offsetof(SceneDefinition, viewOrigin) == 24, "SceneDefinition layout");
static_assert(offsetof(SceneDefinition, time) == 72, "SceneDefinition layout");
static_assert(offsetof(SceneDefinition, areaMask) == 80, "SceneDefinition layout");
static_assert(offsetof(SceneDefinition, text) == 112, "SceneDefinition layout");
static_assert(sizeof(PolyVertex) == 24, "PolyVertex layout");
static_assert(offsetof(PolyVertex, modulate) == 20, "PolyVertex layout");
static_assert(sizeof(MarkFragment) == 8, "MarkFragment layout");
static_assert(sizeof(TagOrientation) == 48, "TagOrientation layout");
static_assert(sizeof(GlyphRecord) == 80, "GlyphRecord layout");
static_assert(offsetof(GlyphRecord, shaderHandle) == 44, "GlyphRecord layout");
static_assert(sizeof(FontRecord) == 20548, "FontRecord layout");
static_assert(offsetof(FontRecord, name) == 20484, "FontRecord layout");

static_assert(sizeof(GLConfiguration) == 11332, "GLConfiguration layout");
static_assert(offsetof(GLConfiguration, vendorString) == 1024, "GLConfiguration layout");
static_assert(offsetof(GLConfiguration, versionString) == 2048, "GLConfiguration layout");
static_assert(offsetof(GLConfiguration, extensionsString) == 3072, "GLConfiguration layout");
static_assert(offsetof(GLConfiguration, maxTextureSize) == 11264, "GLConfiguration layout");
static_assert(offsetof(GLConfiguration, maxTextureUnits) == 11268, "GLConfiguration layout");
static_assert(offsetof(GLConfiguration, colorBits) == 11272, "GLConfiguration layout");
static_assert(offsetof(GLConfiguration, driverType) == 11284, "GLConfiguration layout");
static_assert(offsetof(GLConfiguration, hardwareGamma) == 11292, "GLConfiguration layout");
static_assert(offsetof(GLConfiguration, videoWidth) == 11304, "GLConfiguration layout");
static_assert(offsetof(GLConfiguration, displayAspect) == 11312, "GLConfiguration layout");
static_assert(offsetof(GLConfiguration, refreshRate) == 11316, "GLConfiguration layout");
static_assert(offsetof(GLConfiguration, fullscreen) == 11320, "GLConfiguration layout");
static_assert(offsetof(GLConfiguration, stereo) == 11324, "GLConfiguration layout");
static_assert(offsetof(GLConfiguration, renderThreadActive) == 11328, "GLConfiguration layout");
static_assert(sizeof(GLExtensionCaps) == 44, "GLExtensionCaps layout");
static_assert(offsetof(GLExtensionCaps, stencilWrap) == 28, "GLExtensionCaps layout");
static_assert(offsetof(GLExtensionCaps, maxAnisotropy) == 32, "GLExtensionCaps layout");
static_assert(offsetof(GLExtensionCaps, framebufferObject) == 40, "GLExtensionCaps layout");

static_assert(sizeof(RendererImportTable) == 27 * sizeof(void *), "27 import slots");
static_assert(sizeof(RendererExportTable) == 36 * sizeof(void *), "36 export slots");
