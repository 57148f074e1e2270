// Renderer start-up and shutdown: the cvars and console commands, the GL
// start (window, render thread, default state), the video mode table the
// platform consults, the GL information command, and the start and end of
// registration.
//
// ORDER
//   Registration starts the renderer: globals cleared, tables filled, cvars
//   and commands registered, frame buffers allocated, GL brought up (the
//   window only when there is none yet: a shutdown that keeps the window
//   keeps its configuration too), then the parts that need a GL context:
//   GPU programs, images, shaders, skins, models, animations, fonts.
//   Shutdown stops the render thread before any GL object is deleted.
#include "renderer/tr_local.h"
#include "common/sys.h"

#include <math.h>
#include <string.h>

TrGlobals tr;
GLStateCache glState;

#define R_CVAR_DEFINE(name, value, flags) cvarEntry_t *name;
R_CVAR_LIST(R_CVAR_DEFINE)
#undef R_CVAR_DEFINE

struct VideoMode {
    const char *description;
    int width, height;
    float pixelAspect;
};

static const VideoMode videoModes[NUM_VIDEO_MODES] = {
    {"Mode  0: 320x240", 320, 240, 1},
    {"Mode  1: 400x300", 400, 300, 1},
    {"Mode  2: 512x384", 512, 384, 1},
    {"Mode  3: 640x480", 640, 480, 1},
    {"Mode  4: 800x600", 800, 600, 1},
    {"Mode  5: 960x720", 960, 720, 1},
    {"Mode  6: 1024x768", 1024, 768, 1},
    {"Mode  7: 1152x864", 1152, 864, 1},
    {"Mode  8: 1280x1024", 1280, 1024, 1},
    {"Mode  9: 1600x1200", 1600, 1200, 1},
    {"Mode 10: 2048x1536", 2048, 1536, 1},
    {"Mode 11: 856x480 (wide)", 856, 480, 1},
};

struct RendererCommand {
    const char *name;
    void (*handler)(void);
};

// Registration order; shutdown removes them in its own order below.
static const RendererCommand rendererCommands[] = {
    {"imagelist", R_ImagelistCommand},
    {"shaderlist", R_ShaderlistCommand},
    {"shaderexp", R_ShaderexpCommand},
    {"skinlist", R_SkinlistCommand},
    {"modellist", R_ModellistCommand},
    {"modelist", R_ModelistCommand},
    {"animationlist", R_AnimationlistCommand},
    {"screenshot", R_ScreenshotCommand},
    {"screenshotJPEG", R_ScreenshotJPEGCommand},
    {"gfxinfo", R_GfxinfoCommand},
};

static const char *const shutdownCommandOrder[] = {
    "modellist", "screenshotJPEG", "screenshot", "imagelist", "shaderlist",
    "shaderexp", "skinlist", "gfxinfo", "modelist", "animationlist",
};
static_assert(sizeof(rendererCommands) / sizeof(rendererCommands[0]) ==
                  sizeof(shutdownCommandOrder) / sizeof(shutdownCommandOrder[0]),
              "every command registered is removed");

enum {
    // The print service formats into 4096 bytes; long texts go in pieces
    // well below that.
    PRINT_PIECE = 1024,
};

static void PrintLongText(const char *text);
static const char *EnabledText(int on);

// ---------------------------------------------------------------------------
// Cvars and commands

void R_CheckCvarRange(cvarEntry_t *cvar, float minimum, float maximum, int whole)
{
    char text[64];
    if (whole && cvar->floatValue != (float)(int)cvar->floatValue) {
        ri.Print(PRINT_WARNING, "WARNING: cvar '%s' must be integral (%f)\n", cvar->name, cvar->floatValue);
        Com_sprintf(text, sizeof(text), "%d", (int)cvar->floatValue);
        ri.Cvar_Set(cvar->name, text);
    }
    if (cvar->floatValue < minimum) {
        ri.Print(PRINT_WARNING, "WARNING: cvar '%s' out of range (%f < %f)\n", cvar->name, cvar->floatValue,
                 minimum);
        Com_sprintf(text, sizeof(text), "%f", minimum);
        ri.Cvar_Set(cvar->name, text);
    } else if (cvar->floatValue > maximum) {
        ri.Print(PRINT_WARNING, "WARNING: cvar '%s' out of range (%f > %f)\n", cvar->name, cvar->floatValue,
                 maximum);
        Com_sprintf(text, sizeof(text), "%f", maximum);
        ri.Cvar_Set(cvar->name, text);
    }
}

void R_RegisterCvarsAndCommands(void)
{
#define R_CVAR_REGISTER(name, value, flags) name = ri.Cvar_Get(#name, value, flags);
    R_CVAR_LIST(R_CVAR_REGISTER)
#undef R_CVAR_REGISTER

    R_CheckCvarRange(r_picmip, 0, 16, 1);
    R_CheckCvarRange(r_displayRefresh, 0, 200, 1);
    R_CheckCvarRange(r_znear, 0.001f, 200, 1);

    for (const RendererCommand &command : rendererCommands)
        ri.Cmd_AddCommand(command.name, command.handler);
}

// ---------------------------------------------------------------------------
// Tables

void R_BuildFunctionTables(void)
{
    for (int i = 0; i < FUNCTABLE_SIZE; i++) {
        // One period over the table: the last entry closes it at 360 degrees.
        // Degrees become radians through pi = 3.1415927 (not the double pi):
        // waves and rotations are pinned to these exact table values.
        tr.sinTable[i] = (float)sin(i * 360.0 / (FUNCTABLE_SIZE - 1) * (3.1415927 / 180.0));
        tr.squareTable[i] = i < FUNCTABLE_SIZE / 2 ? 1.0f : -1.0f;
        tr.sawToothTable[i] = (float)i / FUNCTABLE_SIZE;
        tr.inverseSawToothTable[i] = 1.0f - (float)i / FUNCTABLE_SIZE;
        if (i < FUNCTABLE_SIZE / 4)
            tr.triangleTable[i] = (float)i / (FUNCTABLE_SIZE / 4);
        else if (i < FUNCTABLE_SIZE / 2)
            tr.triangleTable[i] = 1.0f - tr.triangleTable[i - FUNCTABLE_SIZE / 4];
        else
            tr.triangleTable[i] = -tr.triangleTable[i - FUNCTABLE_SIZE / 2];
        tr.noiseTable[i] = Noise_Sample4D(0.0f, 0.0f, 0.0f, (float)i);
    }
}

// ---------------------------------------------------------------------------
// Video modes

int R_LookupVideoMode(int *width, int *height, float *windowAspect, int mode)
{
    if (mode < -1 || mode >= NUM_VIDEO_MODES)
        return 0;
    if (mode == -1) {
        *width = r_customwidth->intValue;
        *height = r_customheight->intValue;
        *windowAspect = r_customaspect->floatValue;
        return 1;
    }
    const VideoMode &row = videoModes[mode];
    *width = row.width;
    *height = row.height;
    *windowAspect = (float)row.width / (row.pixelAspect * (float)row.height);
    return 1;
}

void R_ModelistCommand(void)
{
    ri.Print(PRINT_PLAIN, "\n");
    for (const VideoMode &row : videoModes)
        ri.Print(PRINT_PLAIN, "%s\n", row.description);
    ri.Print(PRINT_PLAIN, "\n");
}

// ---------------------------------------------------------------------------
// GL information

// Prints a text of any length through the print service in pieces, so that
// no single print exceeds its buffer (the extension string alone is some
// 7.8 KB on current drivers).
static void PrintLongText(const char *text)
{
    char piece[PRINT_PIECE];
    size_t length = strlen(text);
    for (size_t done = 0; done < length; done += sizeof(piece) - 1) {
        J_strncpyz(piece, text + done, sizeof(piece));
        ri.Print(PRINT_PLAIN, "%s", piece);
    }
}

static const char *EnabledText(int on)
{
    return on ? "enabled" : "disabled";
}

void R_GfxinfoCommand(void)
{
    ri.Print(PRINT_PLAIN, "\nGL_VENDOR: %s\n", glConfig.vendorString);
    ri.Print(PRINT_PLAIN, "GL_RENDERER: %s\n", glConfig.rendererString);
    ri.Print(PRINT_PLAIN, "GL_VERSION: %s\n", glConfig.versionString);
    ri.Print(PRINT_PLAIN, "GL_EXTENSIONS: ");
    PrintLongText(glConfig.extensionsString);
    ri.Print(PRINT_PLAIN, "\n");
    ri.Print(PRINT_PLAIN, "GL_MAX_TEXTURE_SIZE: %d\n", glConfig.maxTextureSize);
    ri.Print(PRINT_PLAIN, "GL_MAX_TEXTURE_UNITS_ARB: %d\n", glConfig.maxTextureUnits);
    if (glExtCaps.anisotropic)
        ri.Print(PRINT_PLAIN, "GL_TEXTURE_MAX_ANISOTROPY_EXT: %f\n", glExtCaps.maxAnisotropy);
    ri.Print(PRINT_PLAIN, "\nPIXELFORMAT: color(%d-bits) Z(%d-bit) stencil(%d-bits)\n", glConfig.colorBits,
             glConfig.depthBits, glConfig.stencilBits);
    ri.Print(PRINT_PLAIN, "MODE: %d, %d x %d %s hz:", r_mode->intValue, glConfig.videoWidth, glConfig.videoHeight,
             r_fullscreen->intValue == 1 ? "fullscreen" : "windowed");
    if (glConfig.refreshRate)
        ri.Print(PRINT_PLAIN, "%d\n", glConfig.refreshRate);
    else
        ri.Print(PRINT_PLAIN, "N/A\n");
    if (glConfig.hardwareGamma)
        ri.Print(PRINT_PLAIN, "GAMMA: hardware w/ %d overbright bits\n", tr.overbrightBits);
    else
        ri.Print(PRINT_PLAIN, "GAMMA: software w/ %d overbright bits\n", tr.overbrightBits);
    ri.Print(PRINT_PLAIN, "texturemode: %s\n", r_textureMode->value);
    ri.Print(PRINT_PLAIN, "picmip: %d\n", r_picmip->intValue);
    ri.Print(PRINT_PLAIN, "texture bits: %d\n", r_texturebits->intValue);
    ri.Print(PRINT_PLAIN, "multitexture: %s\n", EnabledText(jglActiveTextureARB != nullptr));
    ri.Print(PRINT_PLAIN, "compiled vertex arrays: %s\n", EnabledText(jglLockArraysEXT != nullptr));
    ri.Print(PRINT_PLAIN, "texenv add: %s\n", EnabledText(glConfig.textureEnvAdd));
    ri.Print(PRINT_PLAIN, "compressed textures: %s\n", EnabledText(glConfig.compressedTextures));
    if (glConfig.hardwareType == GLHARDWARE_RAGEPRO)
        ri.Print(PRINT_PLAIN, "HACK: ragePro approximations\n");
    if (glConfig.hardwareType == GLHARDWARE_RIVA128)
        ri.Print(PRINT_PLAIN, "HACK: riva128 approximations\n");
    if (glConfig.renderThreadActive)
        ri.Print(PRINT_PLAIN, "Using dual processor acceleration\n");
    if (r_finish->intValue)
        ri.Print(PRINT_PLAIN, "Forcing glFinish\n");
}

int R_ReportGLError(const char *file, int line)
{
    int error = (int)jglGetError();
    if (error == GL_NO_ERROR)
        return 0;
    if (r_ignoreGLErrors->intValue)
        return error;
    char number[16];
    const char *name;
    switch (error) {
    case GL_INVALID_ENUM: name = "GL_INVALID_ENUM"; break;
    case GL_INVALID_VALUE: name = "GL_INVALID_VALUE"; break;
    case GL_INVALID_OPERATION: name = "GL_INVALID_OPERATION"; break;
    case GL_STACK_OVERFLOW: name = "GL_STACK_OVERFLOW"; break;
    case GL_STACK_UNDERFLOW: name = "GL_STACK_UNDERFLOW"; break;
    case GL_OUT_OF_MEMORY: name = "GL_OUT_OF_MEMORY"; break;
    case GL_TABLE_TOO_LARGE: name = "GL_TABLE_TOO_LARGE"; break;
    default:
        Com_sprintf(number, sizeof(number), "%i", error);
        name = number;
        break;
    }
    ri.Error(ERRLVL_FATAL, "caught OpenGL error: %s in file %s line %i", name, file, line);
}

// ---------------------------------------------------------------------------
// GL start

int R_TextureUnitCount(void)
{
    // Only the units the driver has: selecting one beyond them is a GL error.
    int units = glConfig.maxTextureUnits;
    return units > MAX_TEXTURE_UNITS ? MAX_TEXTURE_UNITS : units < 1 ? 1 : units;
}

void GL_SetDefaultState(void)
{
    GLimp_LogText("--- GL_SetDefaultState ---\n");
    jglClearDepth(1.0);
    jglFrontFace(GL_CCW);
    jglCullFace(GL_FRONT);
    jglColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    if (jglActiveTextureARB) {
        for (int unit = R_TextureUnitCount() - 1; unit >= 0; unit--) {
            GL_SelectTexture(unit);
            R_ApplyTextureMode(r_textureMode->value);
            GL_TexEnv(GL_MODULATE);
            if (unit > 0)
                jglDisable(GL_TEXTURE_2D);
            else
                jglEnable(GL_TEXTURE_2D);
        }
    } else {
        // One unit only: it gets what unit 0 gets above.
        R_ApplyTextureMode(r_textureMode->value);
        GL_TexEnv(GL_MODULATE);
        jglEnable(GL_TEXTURE_2D);
    }

    jglShadeModel(GL_SMOOTH);
    jglDepthFunc(GL_LEQUAL);
    jglEnableClientState(GL_VERTEX_ARRAY);
    glState.stateBits = GLS_DEPTHTEST_DISABLE | GLS_DEPTHMASK_TRUE;
    glState.vertexAttribsState = 1;     // positions only
    glState.currentProgram = 0;

    jglPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    jglDepthMask(GL_TRUE);
    jglDisable(GL_DEPTH_TEST);
    jglEnable(GL_SCISSOR_TEST);
    jglDisable(GL_CULL_FACE);
    jglDisable(GL_BLEND);
}

void R_BringUpOpenGL(void)
{
    if (glConfig.videoWidth == 0) {
        GLimp_Init();
        GLint size = 0;
        jglGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        glConfig.maxTextureSize = size > 0 ? size : 0;
    }
    R_StartRenderThreadIfEnabled();
    R_GfxinfoCommand();
    GL_SetDefaultState();
}

// ---------------------------------------------------------------------------
// Start, registration, shutdown

void R_InitRenderer(void)
{
    ri.Print(PRINT_PLAIN, "----- Initializing Renderer -----\n");

    memset(&tr, 0, sizeof(tr));
    memset(&glState, 0, sizeof(glState));
    glState.cullType = -1;
    RB_ClearBackEndGlobals();
    RB_InitTessBuffer();

    Noise_Init();
    R_BuildFunctionTables();
    R_BuildFogTable();

    R_RegisterCvarsAndCommands();

    R_AllocateFrameBuffers(r_smp->intValue ? 2 : 1);
    R_SwitchFrameBuffers();

    R_BringUpOpenGL();

    RB_InitGPUShaders();
    R_StartImages();
    R_StartShaders();
    Skin_Init();
    R_ResetModelRegistry();
    R_ResetAnimationRegistry();
    Font_Reset();

    int error = (int)jglGetError();
    if (error != GL_NO_ERROR)
        ri.Print(PRINT_PLAIN, "glGetError() = 0x%x\n", error);

    ri.Print(PRINT_PLAIN, "---------------------------------\n");
}

void RE_StartRegistration(GLConfiguration *config, GLExtensionCaps *caps)
{
    R_InitRenderer();
    *config = glConfig;
    *caps = glExtCaps;
    R_WaitForRenderThread();
    tr.viewCluster = -1;
    Flare_Clear();
    RE_ResetScene();
    R_ResetWorldEntity();
    tr.registered = 1;
    // One empty picture starts the first command list.
    RE_DrawStretchedPic(0, 0, 0, 0, 0, 0, 1, 1, 0);
}

void RE_FinishRegistration(void)
{
    R_WaitForRenderThread();
    // Drawing every image once makes the driver upload them now, not in the
    // middle of the first frames; skipped where memory is too short for it.
    if (!Sys_MemoryIsLow())
        RB_ShowImages();
}

void RE_Shutdown(int destroyWindow)
{
    ri.Print(PRINT_PLAIN, "RE_Shutdown( %i )\n", destroyWindow);
    for (const char *name : shutdownCommandOrder)
        ri.Cmd_RemoveCommand(name);

    if (tr.registered) {
        R_WaitForRenderThread();
        R_StopRenderThread();
        R_DeleteAllTextures();
        RB_ShutdownGPUShaders();
    } else if (glConfig.renderThreadActive) {
        // A start that failed after the render thread came up: the thread
        // would be left waiting, and the next start adds another.
        R_StopRenderThread();
    }
    Font_Reset();
    if (destroyWindow)
        GLimp_Terminate();
    tr.registered = 0;
}
