// The extension probe: which optional GL features the renderer may use,
// from the driver's extension string, the r_ext_* cvars and the entry
// points the driver gives for them.
#include <string.h>

#include "common/cvar.h"
#include "win32/win_glw.h"

static int GLW_Listed(const char *name)
{
    return strstr(glConfig.extensionsString, name) != nullptr;
}

static int GLW_CvarInteger(const char *name, const char *defaultValue)
{
    return ri.Cvar_Get(name, defaultValue, CVF_ARCHIVE | CVF_LATCH)->intValue;
}

static float GLW_CvarNumber(const char *name, const char *defaultValue)
{
    return ri.Cvar_Get(name, defaultValue, CVF_ARCHIVE | CVF_LATCH)->floatValue;
}

static PROC GLW_Lookup(const char *name)
{
    return jwglGetProcAddress ? jwglGetProcAddress(name) : nullptr;
}

// Looks up each entry point of a row into its pointer; gives the name of
// the first one the driver lacks, or null when all were found.
struct glwEntryRow {
    void **pointer;
    const char *name;
};

template <int N>
static const char *GLW_LookupRow(const glwEntryRow (&rows)[N])
{
    const char *missing = nullptr;
    for (const glwEntryRow &row : rows) {
        *row.pointer = (void *)GLW_Lookup(row.name);
        if (!*row.pointer && !missing)
            missing = row.name;
    }
    return missing;
}

template <int N>
static void GLW_ClearRow(const glwEntryRow (&rows)[N])
{
    for (const glwEntryRow &row : rows)
        *row.pointer = nullptr;
}

// A row whose entry points are not all there is not taken up: its pointers
// are cleared again, so nothing calls through a null pointer believing the
// feature is present.
template <int N>
static int GLW_TakeUpRow(const char *extension, const glwEntryRow (&rows)[N])
{
    const char *missing = GLW_LookupRow(rows);
    if (missing) {
        GLW_ClearRow(rows);
        ri.Print(PRINT_WARNING, "...WARNING: %s lacks %s, not used\n", extension, missing);
        return 0;
    }
    ri.Print(PRINT_PLAIN, "...using %s\n", extension);
    return 1;
}

#define JGL_EXT(type, name) {(void **)&jgl##name, "gl" #name},
static const glwEntryRow multitextureRow[] = {JGL_MULTITEXTURE_ENTRIES};
static const glwEntryRow transposeMatrixRow[] = {JGL_TRANSPOSE_MATRIX_ENTRIES};
static const glwEntryRow vertexProgramRow[] = {JGL_VERTEX_PROGRAM_ENTRIES};
static const glwEntryRow shaderObjectsRow[] = {JGL_SHADER_OBJECT_ENTRIES};
static const glwEntryRow vertexShaderRow[] = {JGL_VERTEX_SHADER_ENTRIES};
static const glwEntryRow compiledVertexArrayRow[] = {JGL_COMPILED_VERTEX_ARRAY_ENTRIES};
static const glwEntryRow stencilTwoSideRow[] = {JGL_STENCIL_TWO_SIDE_ENTRIES};
static const glwEntryRow framebufferObjectRow[] = {JGL_FRAMEBUFFER_OBJECT_ENTRIES};
#undef JGL_EXT
static const glwEntryRow gammaControlRow[] = {
    {(void **)&jwglGetDeviceGammaRamp3DFX, "wglGetDeviceGammaRamp3DFX"},
    {(void **)&jwglSetDeviceGammaRamp3DFX, "wglSetDeviceGammaRamp3DFX"},
};

static_assert(sizeof(shaderObjectsRow) / sizeof(shaderObjectsRow[0]) == 37, "shader object entry points");
static_assert(sizeof(framebufferObjectRow) / sizeof(framebufferObjectRow[0]) == 17, "framebuffer entry points");

static void GLW_NotFound(const char *extension)
{
    ri.Print(PRINT_PLAIN, "...%s not found\n", extension);
}

static void GLW_Ignoring(const char *extension)
{
    ri.Print(PRINT_PLAIN, "...ignoring %s\n", extension);
}

// A row with a flag, entry points (possibly none) and a cvar test: the
// common shape of most rows.
template <int N>
static void GLW_FlagRow(const char *extension, int allowed, int *flag, const glwEntryRow (&rows)[N])
{
    *flag = 0;
    GLW_ClearRow(rows);
    if (!GLW_Listed(extension))
        GLW_NotFound(extension);
    else if (!allowed)
        GLW_Ignoring(extension);
    else
        *flag = GLW_TakeUpRow(extension, rows);
}

static void GLW_PlainFlagRow(const char *extension, int allowed, int *flag)
{
    *flag = 0;
    if (!GLW_Listed(extension))
        GLW_NotFound(extension);
    else if (!allowed)
        GLW_Ignoring(extension);
    else {
        *flag = 1;
        ri.Print(PRINT_PLAIN, "...using %s\n", extension);
    }
}

void GLW_ProbeExtensions(void)
{
    if (!GLW_CvarInteger("r_allowExtensions", "1")) {
        ri.Print(PRINT_PLAIN, "*** IGNORING OPENGL EXTENSIONS ***\n");
        return;
    }
    ri.Print(PRINT_PLAIN, "Initializing OpenGL extensions\n");

    // 1: texture compression
    glConfig.compressedTextures = 0;
    if (!GLW_Listed("GL_S3_s3tc"))
        GLW_NotFound("GL_S3_s3tc");
    else if (GLW_CvarInteger("r_ext_compressed_textures", "0") != 1)
        GLW_Ignoring("GL_S3_s3tc");
    else {
        glConfig.compressedTextures = 1;
        ri.Print(PRINT_PLAIN, "...using GL_S3_s3tc\n");
    }

    // 2: the add environment; once found it stays (a second probe skips it)
    if (!glConfig.textureEnvAdd) {
        if (!GLW_Listed("GL_ARB_texture_env_add"))
            GLW_NotFound("GL_ARB_texture_env_add");
        else if (!GLW_CvarInteger("r_ext_texture_env_add", "1"))
            GLW_Ignoring("GL_ARB_texture_env_add");
        else {
            glConfig.textureEnvAdd = 1;
            ri.Print(PRINT_PLAIN, "...using GL_ARB_texture_env_add\n");
        }
    }

    // 3: multitexture, wanted with at least two units
    GLW_ClearRow(multitextureRow);
    if (!GLW_Listed("GL_ARB_multitexture"))
        GLW_NotFound("GL_ARB_multitexture");
    else if (!GLW_CvarInteger("r_ext_multitexture", "1"))
        GLW_Ignoring("GL_ARB_multitexture");
    else {
        const char *missing = GLW_LookupRow(multitextureRow);
        if (missing) {
            GLW_ClearRow(multitextureRow);
            ri.Print(PRINT_WARNING, "...WARNING: GL_ARB_multitexture lacks %s, not used\n", missing);
        } else {
            jglGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &glConfig.maxTextureUnits);
            if (glConfig.maxTextureUnits < 2) {
                GLW_ClearRow(multitextureRow);
                ri.Print(PRINT_PLAIN, "...not using GL_ARB_multitexture, < 2 texture units\n");
            } else {
                ri.Print(PRINT_PLAIN, "...using GL_ARB_multitexture\n");
            }
        }
    }

    // 4: transpose matrices (no flag: the pointer is the sign)
    int transposeMatrix;
    GLW_FlagRow("GL_ARB_transpose_matrix", GLW_CvarNumber("r_ext_transpose_matrix", "1") != 0,
                &transposeMatrix, transposeMatrixRow);

    // 5: cube maps
    glExtCaps.cubeMap = 0;
    if (!GLW_Listed("GL_ARB_texture_cube_map"))
        ri.Print(PRINT_PLAIN, "...GL_ARB_texture_cube_map\n");
    else if (!GLW_CvarInteger("r_ext_texture_cube_map", "1"))
        GLW_Ignoring("GL_ARB_texture_cube_map");
    else {
        jglGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB, &glExtCaps.maxCubeMapSize);
        glExtCaps.cubeMap = 1;
        ri.Print(PRINT_PLAIN, "...using GL_ARB_texture_cube_map\n");
    }

    // 6-10: the programmable pipeline
    GLW_FlagRow("GL_ARB_vertex_program", GLW_CvarNumber("r_ext_vertex_program", "1") != 0,
                &glExtCaps.vertexProgram, vertexProgramRow);
    GLW_FlagRow("GL_ARB_shader_objects", GLW_CvarNumber("r_ext_shader_objects", "1") != 0,
                &glExtCaps.shaderObjects, shaderObjectsRow);
    GLW_FlagRow("GL_ARB_vertex_shader", GLW_CvarNumber("r_ext_vertex_shader", "1") != 0,
                &glExtCaps.vertexShader, vertexShaderRow);
    GLW_PlainFlagRow("GL_ARB_fragment_shader", GLW_CvarNumber("r_ext_fragment_shader", "1") != 0,
                     &glExtCaps.fragmentShader);
    GLW_PlainFlagRow("GL_ARB_shading_language_100",
                     GLW_CvarNumber("r_ext_shading_language_100", "1") != 0,
                     &glExtCaps.shadingLanguage100);

    // 11: compiled vertex arrays, never on the RIVA 128 class
    GLW_ClearRow(compiledVertexArrayRow);
    if (!GLW_Listed("GL_EXT_compiled_vertex_array") || glConfig.hardwareType == GLHARDWARE_RIVA128)
        GLW_NotFound("GL_EXT_compiled_vertex_array");
    else if (!GLW_CvarInteger("r_ext_compiled_vertex_array", "1"))
        GLW_Ignoring("GL_EXT_compiled_vertex_array");
    else {
        ri.Print(PRINT_PLAIN, "...using GL_EXT_compiled_vertex_array\n");
        if (GLW_LookupRow(compiledVertexArrayRow))
            ri.Error(ERRLVL_FATAL, "bad getprocaddress\n");
    }

    // 12: stencil wrap
    GLW_PlainFlagRow("GL_EXT_stencil_wrap", GLW_CvarNumber("r_ext_stencil_wrap", "1") != 0,
                     &glExtCaps.stencilWrap);

    // 13: anisotropic filtering; the limit is read whenever it is listed
    glExtCaps.anisotropic = 0;
    if (!GLW_Listed("GL_EXT_texture_filter_anisotropic"))
        GLW_NotFound("GL_EXT_texture_filter_anisotropic");
    else {
        jglGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &glExtCaps.maxAnisotropy);
        if (GLW_CvarNumber("r_ext_texture_filter_anisotropic", "16") == 0)
            GLW_Ignoring("GL_EXT_texture_filter_anisotropic");
        else {
            glExtCaps.anisotropic = 1;
            ri.Print(PRINT_PLAIN, "...using GL_EXT_texture_filter_anisotropic\n");
        }
    }

    // 14: two-sided stencil (no flag: the pointer is the sign)
    int stencilTwoSide;
    GLW_FlagRow("GL_EXT_stencil_two_side", GLW_CvarNumber("r_ext_stencil_two_side", "1") != 0,
                &stencilTwoSide, stencilTwoSideRow);

    // 15: framebuffer objects
    GLW_FlagRow("GL_EXT_framebuffer_object", GLW_CvarNumber("r_ext_framebuffer_object", "1") != 0,
                &glExtCaps.framebufferObject, framebufferObjectRow);

    // 16: swap control, looked up whatever the extension string says
    jwglSwapIntervalEXT = (jwglSwapIntervalProc)(void *)GLW_Lookup("wglSwapIntervalEXT");
    if (jwglSwapIntervalEXT) {
        ri.Print(PRINT_PLAIN, "...using WGL_EXT_swap_control\n");
        glw_cvars.r_swapInterval->changed = 1;
    } else {
        ri.Print(PRINT_PLAIN, "...WGL_EXT_swap_control not found\n");
    }

    // 17: the two-call gamma extension: both calls or neither
    GLW_ClearRow(gammaControlRow);
    if (!GLW_Listed("WGL_3DFX_gamma_control"))
        GLW_NotFound("WGL_3DFX_gamma_control");
    else if (glw_cvars.r_ignorehwgamma->intValue != 0 || !GLW_CvarInteger("r_ext_gamma_control", "1"))
        GLW_Ignoring("WGL_3DFX_gamma_control");
    else if (!GLW_LookupRow(gammaControlRow))
        ri.Print(PRINT_PLAIN, "...using WGL_3DFX_gamma_control\n");
    else
        GLW_ClearRow(gammaControlRow);
}
