// The renderer's internal header: the globals record `tr`, the GL state
// cache `glState`, the cvars, and the per-concept headers of the renderer.
// Everything here stays inside renderer/; the rest of the engine sees only
// renderer/renderer.h, and the platform's GL side renderer/tr_platform.h.
#pragma once

#include "common/common.h"
#include "renderer/renderer.h"
#include "renderer/tr_platform.h"
#include "renderer/tr_public.h"
#include "renderer/jgl.h"
#include "renderer/tr_image.h"
#include "renderer/tr_backend.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_tess.h"
#include "renderer/tr_pending.h"
#include "renderer/tr_world.h"
#include "renderer/tr_model.h"

// ---------------------------------------------------------------------------
// Cvars: name, default text, flag bits, in registration order.  Each becomes
// a `cvarEntry_t *` of the same name, valid from start-up on.
#define R_CVAR_LIST(X) \
    X(r_glDriver, "opengl32", CVF_ARCHIVE | CVF_LATCH) \
    X(r_allowExtensions, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_compressed_textures, "0", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_gamma_control, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_multitexture, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_compiled_vertex_array, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_texture_env_add, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_transpose_matrix, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_texture_cube_map, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_vertex_program, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_shader_objects, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_vertex_shader, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_fragment_shader, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_stencil_wrap, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_shading_language_100, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_stencil_two_side, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_texture_filter_anisotropic, "16", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ext_framebuffer_object, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_picmip, "0", CVF_ARCHIVE | CVF_LATCH) \
    X(r_roundImagesDown, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_detailtextures, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_texturebits, "0", CVF_ARCHIVE | CVF_LATCH) \
    X(r_colorbits, "0", CVF_ARCHIVE | CVF_LATCH) \
    X(r_stereo, "0", CVF_ARCHIVE | CVF_LATCH) \
    X(r_stencilbits, "8", CVF_ARCHIVE | CVF_LATCH) \
    X(r_depthbits, "0", CVF_ARCHIVE | CVF_LATCH) \
    X(r_overBrightBits, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_ignorehwgamma, "0", CVF_ARCHIVE | CVF_LATCH) \
    X(r_mode, "3", CVF_ARCHIVE | CVF_LATCH) \
    X(r_fullscreen, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_customwidth, "1600", CVF_ARCHIVE | CVF_LATCH) \
    X(r_customheight, "1024", CVF_ARCHIVE | CVF_LATCH) \
    X(r_customaspect, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_simpleMipMaps, "1", CVF_ARCHIVE | CVF_LATCH) \
    X(r_subdivisions, "4", CVF_ARCHIVE | CVF_LATCH) \
    X(r_smp, "0", CVF_ARCHIVE | CVF_LATCH) \
    X(r_collapseMultitexture, "1", CVF_CHEAT | CVF_LATCH) \
    X(r_fullbright, "0", CVF_CHEAT | CVF_LATCH) \
    X(r_singleShader, "0", CVF_CHEAT | CVF_LATCH) \
    X(r_colorMipLevels, "0", CVF_LATCH) \
    X(r_displayRefresh, "0", CVF_LATCH) \
    X(r_mapOverBrightBits, "1", CVF_LATCH) \
    X(r_intensity, "1", CVF_LATCH) \
    X(r_uifullscreen, "0", 0) \
    X(r_printShaders, "1", 0) \
    X(r_saveFontData, "0", 0) \
    X(cg_shadows, "1", 0) \
    X(r_maxpolys, "600", 0) \
    X(r_maxpolyverts, "3000", 0) \
    X(r_bumpMapping, "1", CVF_ARCHIVE) \
    X(r_specular, "1", CVF_ARCHIVE) \
    X(r_lodbias, "0", CVF_ARCHIVE) \
    X(r_flares, "1", CVF_ARCHIVE) \
    X(r_ignoreGLErrors, "1", CVF_ARCHIVE) \
    X(r_fastsky, "0", CVF_ARCHIVE) \
    X(r_inGameVideo, "1", CVF_ARCHIVE) \
    X(r_drawSun, "1", CVF_ARCHIVE) \
    X(r_dynamiclight, "1", CVF_ARCHIVE) \
    X(r_dlightBacks, "1", CVF_ARCHIVE) \
    X(r_finish, "0", CVF_ARCHIVE) \
    X(r_textureMode, "GL_LINEAR_MIPMAP_LINEAR", CVF_ARCHIVE) \
    X(r_swapInterval, "0", CVF_ARCHIVE) \
    X(r_gamma, "1", CVF_ARCHIVE) \
    X(r_facePlaneCull, "1", CVF_ARCHIVE) \
    X(r_railWidth, "16", CVF_ARCHIVE) \
    X(r_railCoreWidth, "6", CVF_ARCHIVE) \
    X(r_railSegmentLength, "32", CVF_ARCHIVE) \
    X(r_lodCurveError, "250", CVF_ARCHIVE | CVF_CHEAT) \
    X(r_znear, "4", CVF_CHEAT) \
    X(r_zfar, "0", CVF_CHEAT) \
    X(r_ambientScale, "0.6", CVF_CHEAT) \
    X(r_directedScale, "1", CVF_CHEAT) \
    X(r_lightScale, "2", CVF_CHEAT) \
    X(r_debugSort, "0", CVF_CHEAT) \
    X(r_nocurves, "0", CVF_CHEAT) \
    X(r_noLightScissors, "0", CVF_CHEAT) \
    X(r_drawworld, "1", CVF_CHEAT) \
    X(r_portalOnly, "0", CVF_CHEAT) \
    X(r_flareSize, "40", CVF_CHEAT) \
    X(r_flareFade, "7", CVF_CHEAT) \
    X(r_skipBackEnd, "0", CVF_CHEAT) \
    X(r_measureOverdraw, "0", CVF_CHEAT) \
    X(r_lodscale, "5", CVF_CHEAT) \
    X(r_norefresh, "0", CVF_CHEAT) \
    X(r_drawentities, "1", CVF_CHEAT) \
    X(r_ignore, "1", CVF_CHEAT) \
    X(r_nocull, "0", CVF_CHEAT) \
    X(r_novis, "0", CVF_CHEAT) \
    X(r_speeds, "0", CVF_CHEAT) \
    X(r_verbose, "0", CVF_CHEAT) \
    X(r_logFile, "0", CVF_CHEAT) \
    X(r_debugSurface, "0", CVF_CHEAT) \
    X(r_nobind, "0", CVF_CHEAT) \
    X(r_clear, "1", CVF_CHEAT) \
    X(r_offsetfactor, "-1", CVF_CHEAT) \
    X(r_offsetunits, "-2", CVF_CHEAT) \
    X(r_drawBuffer, "GL_BACK", CVF_CHEAT) \
    X(r_lockpvs, "0", CVF_CHEAT) \
    X(r_noportals, "0", CVF_CHEAT) \
    X(r_showCluster, "0", CVF_CHEAT) \
    X(r_showTris, "0", CVF_CHEAT) \
    X(r_showSky, "0", CVF_CHEAT) \
    X(r_showNormals, "0", CVF_CHEAT) \
    X(r_showTangentSpaces, "0", CVF_CHEAT) \
    X(r_showLightMaps, "0", CVF_CHEAT) \
    X(r_showDeluxeMaps, "0", CVF_CHEAT) \
    X(r_showShadowVolumes, "0", CVF_CHEAT) \
    X(r_showSkeleton, "0", CVF_CHEAT) \
    X(r_showEntityTransforms, "0", CVF_CHEAT) \
    X(r_showLightTransforms, "0", CVF_CHEAT) \
    X(r_showLightInteractions, "0", CVF_CHEAT) \
    X(r_showLightScissors, "0", CVF_CHEAT) \
    X(r_debuglight, "0", CVF_TEMP) \
    X(r_showImages, "0", CVF_TEMP)

#define R_CVAR_EXTERN(name, value, flags) extern cvarEntry_t *name;
R_CVAR_LIST(R_CVAR_EXTERN)
#undef R_CVAR_EXTERN

enum {
    FUNCTABLE_SIZE = 1024,
    FUNCTABLE_MASK = FUNCTABLE_SIZE - 1,
    NUM_VIDEO_MODES = 12,
    MAX_WORLD_LIGHTMAPS = 256,
    MAX_TEXTURE_UNITS = 8,      // texture units the state cache tracks
    FOG_TABLE_SIZE = 256,
};

// ---------------------------------------------------------------------------
// The GL state cache: what was last set, so that redundant calls never reach
// the driver.  Cleared at renderer start and whenever the context is lost.
struct GLStateCache {
    int currentUnit;                        // 0..7
    int currentTextures[MAX_TEXTURE_UNITS]; // texture number bound per unit, 0 none
    int texEnv[MAX_TEXTURE_UNITS];          // environment mode per unit
    int cullType;                           // -1 unknown
    unsigned stateBits;                     // GLS_* word of GL_State
    unsigned currentProgram;                // GPU program object, 0 none
    unsigned vertexAttribsState;            // array mask of GL_VertexAttribsState
    int finishCalled;                       // glFinish issued this frame
};
extern GLStateCache glState;


// ---------------------------------------------------------------------------
// The renderer globals: cleared whole at every renderer start.
struct TrGlobals {
    int registered;             // between RE_StartRegistration and RE_Shutdown
    int frameCount;             // advanced per frame; GL_Bind stamps images with it
    int viewCluster;            // -1 until the first view finds its cluster

    // Built-in images, in creation order.
    ImageRecord *defaultImage;
    ImageRecord *whiteImage;
    ImageRecord *blackImage;
    ImageRecord *flatImage;
    ImageRecord *identityLightImage;
    ImageRecord *scratchImage[IMAGE_SCRATCH_COUNT];
    ImageRecord *dlightImage;
    ImageRecord *fogImage;
    ImageRecord *noFalloffImage;
    ImageRecord *attenuationXYImage;
    ImageRecord *currentRenderImage;
    ImageRecord *currentRenderNearestImage;
    ImageRecord *contrastRenderImage;

    // Colour values shared by uploads, shading and screenshots.
    int overbrightBits;         // 0..2
    float identityLight;        // 1 / 2^overbrightBits
    int identityLightByte;      // trunc(identityLight x 255)
    byte gammaTable[256];
    byte intensityTable[256];
    float fogTable[FOG_TABLE_SIZE];     // entry i = (i / 255)^0.5

    // Wave function tables, 1024 entries per period.
    float sinTable[FUNCTABLE_SIZE];
    float squareTable[FUNCTABLE_SIZE];
    float sawToothTable[FUNCTABLE_SIZE];
    float inverseSawToothTable[FUNCTABLE_SIZE];
    float triangleTable[FUNCTABLE_SIZE];
    float noiseTable[FUNCTABLE_SIZE];

    // Set by the world load beside the world record.
    WorldRecord *world;
    int numLightmaps;
    ImageRecord *lightmapImages[MAX_WORLD_LIGHTMAPS];
    int deluxeMapping;          // odd lightmap entries are deluxe maps
    vec3f_t sunDirection;
    int worldMapLoaded;         // a second load needs a renderer restart
    const byte *externalVisData;        // rows for the next load, used in place
};
extern TrGlobals tr;

// ---------------------------------------------------------------------------
// Start-up, cvars, commands and shutdown (tr_init.cpp)

void R_InitRenderer(void);
void R_RegisterCvarsAndCommands(void);
// Brings a cvar into min..max (and to a whole number when whole is set),
// with a warning for each correction.
void R_CheckCvarRange(cvarEntry_t *cvar, float minimum, float maximum, int whole);
void R_BringUpOpenGL(void);
void GL_SetDefaultState(void);
void R_ModelistCommand(void);
void R_GfxinfoCommand(void);
// The pending GL error: 0 when none; fatal unless r_ignoreGLErrors is set.
int R_ReportGLError(const char *file, int line);
// Fills the six wave tables (the noise table through Noise_Sample4D).
void R_BuildFunctionTables(void);

// ---------------------------------------------------------------------------
// GL state cache entries of the back end, used by the image code.

void GL_Bind(ImageRecord *image);
// Texture units to walk when resetting them: the driver's, at most 8.
int R_TextureUnitCount(void);
void GL_SelectTexture(int unit);
void GL_TexEnv(int mode);

// ---------------------------------------------------------------------------
// Entries of other renderer parts that start-up and shutdown call.

float Noise_Sample4D(float x, float y, float z, float t);
void Noise_Init(void);
// Clears the tesselation buffer, fills its constant colours with 255 and
// warns when its position array is not 16-byte aligned.
void RB_InitTessBuffer(void);
// Clears the back end's globals record.
void RB_ClearBackEndGlobals(void);
// Allocates `count` frame buffers (1, or 2 with the render thread) with the
// polygon limits of r_maxpolys and r_maxpolyverts.
void R_AllocateFrameBuffers(int count);
void R_SwitchFrameBuffers(void);
void R_StartRenderThreadIfEnabled(void);
void R_StopRenderThread(void);
void R_WaitForRenderThread(void);
void RB_InitGPUShaders(void);
void RB_ShutdownGPUShaders(void);
void R_StartShaders(void);
void Skin_Init(void);
void R_ResetModelRegistry(void);
void R_ResetAnimationRegistry(void);
void Font_Reset(void);
void RB_ShowImages(void);
void Flare_Clear(void);
// Sets the world entity's colour to opaque white (start of registration).
void R_ResetWorldEntity(void);
// Console commands of other parts.
void R_ShaderlistCommand(void);
void R_ShaderexpCommand(void);
void R_SkinlistCommand(void);
void R_ModellistCommand(void);
void R_AnimationlistCommand(void);
void R_ScreenshotCommand(void);
void R_ScreenshotJPEGCommand(void);
