// The GL window side on the project's fake GL driver (tests/fakegl), for
// what the system's driver cannot show: a driver lacking an OpenGL 1.1
// name, extensions without their entry points, one texture unit, old
// renderer strings, odd pixel-format tables, the two-call gamma extension,
// and the standalone driver's swaps.
#include <gtest/gtest.h>

#include "win32/gl_test_util.h"

using gltest::Contains;
using gltest::Printed;

namespace {

typedef void (*ConfigureProc)(const char *script);
typedef int (*CountProc)(void);
typedef void (*GammaProc)(WORD ramp[3][256]);

class FakeDriver : public ::testing::Test {
protected:
    HMODULE dll = nullptr;

    void SetUp() override { gltest::Setup(); }
    void TearDown() override
    {
        GLimp_Terminate();
        if (dll)
            FreeLibrary(dll);
    }

    // Holds the driver loaded and configured, so that the window side's
    // own load of the same name finds this instance.
    void Use(const char *script, const char *name = "fakegl")
    {
        dll = LoadLibraryA(name);
        ASSERT_NE(dll, nullptr) << name;
        ((ConfigureProc)(void *)GetProcAddress(dll, "FakeGL_Configure"))(script);
        gltest::SetCvar("r_glDriver", name);
    }
    int Count(const char *proc) { return ((CountProc)(void *)GetProcAddress(dll, proc))(); }
};

const char ALL_ROWS[] =
    "extensions GL_S3_s3tc GL_ARB_texture_env_add GL_ARB_multitexture GL_ARB_transpose_matrix "
    "GL_ARB_texture_cube_map GL_ARB_vertex_program GL_ARB_shader_objects GL_ARB_vertex_shader "
    "GL_ARB_fragment_shader GL_ARB_shading_language_100 GL_EXT_compiled_vertex_array "
    "GL_EXT_stencil_wrap GL_EXT_texture_filter_anisotropic GL_EXT_stencil_two_side "
    "GL_EXT_framebuffer_object WGL_3DFX_gamma_control\n";

TEST_F(FakeDriver, StandaloneDriverStartsAndSwapsThroughItsOwnEntryPoints)
{
    Use(ALL_ROWS);
    gltest::SetCvar("r_swapInterval", "1");
    GLimp_Init();
    const std::string &out = Printed();
    EXPECT_TRUE(Contains(out, "...assuming 'fakegl' is a standalone driver\n")) << out;
    EXPECT_EQ(glConfig.driverType, GLDRIVER_STANDALONE);
    EXPECT_STREQ(glConfig.vendorString, "Fake GL vendor");
    EXPECT_EQ(glw_state.driverDll, dll);
    EXPECT_TRUE(Contains(out, "...PIXELFORMAT 1 selected\n")) << out;

    GLimp_EndFrame();
    EXPECT_EQ(Count("FakeGL_SwapCount"), 1);
    EXPECT_EQ(Count("FakeGL_SwapInterval"), 1);     // the probe marked it changed
    // "GL_FRONT" in any letter case suppresses the swap.
    gltest::SetCvar("r_drawBuffer", "gl_Front");
    GLimp_EndFrame();
    EXPECT_EQ(Count("FakeGL_SwapCount"), 1);
    // The first start records the renderer and sets the texture mode once.
    EXPECT_STREQ(Cvar_StringValue("r_lastValidRenderer"), "fake renderer");
    EXPECT_STREQ(Cvar_StringValue("r_textureMode"), "GL_LINEAR_MIPMAP_NEAREST");
}

TEST_F(FakeDriver, DriverLackingAnOpenGLNameIsRefusedWithTheName)
{
    Use("", "fakegl_noviewport");
    GLimp_Init();
    const std::string &out = Printed();
    EXPECT_TRUE(Contains(out, "fakegl_noviewport.dll' ): succeeded\n"
                              "[W]...WARNING: the GL driver lacks glViewport\n"
                              "[W]...WARNING: 'fakegl_noviewport' is not a complete GL driver\n"
                              "...shutting down JGL\n...unloading OpenGL DLL\n")) << out;
    // The fall-backs then find the system library.
    EXPECT_EQ(glConfig.driverType, GLDRIVER_ICD);
    EXPECT_STREQ(Cvar_StringValue("r_glDriver"), "opengl32");
    EXPECT_NE(jglViewport, nullptr);
}

TEST_F(FakeDriver, ExtensionRowsFollowTheListCvarsAndEntryPoints)
{
    Use(std::string(ALL_ROWS).append("missing glGetUniformivARB\nmissing glGenerateMipmapEXT\n"
                                     "missing wglSetDeviceGammaRamp3DFX\nanisotropy 8\n").c_str());
    gltest::SetCvar("r_ext_compressed_textures", "2");     // integer test: only 1 takes it up
    gltest::SetCvar("r_ext_vertex_shader", "0.5");         // number test: taken up
    gltest::SetCvar("r_ext_texture_cube_map", "0");
    gltest::SetCvar("r_ext_texture_filter_anisotropic", "0");
    GLimp_Init();
    const std::string &out = Printed();
    for (const char *line : {"...ignoring GL_S3_s3tc\n", "...using GL_ARB_texture_env_add\n",
                             "...using GL_ARB_multitexture\n", "...ignoring GL_ARB_texture_cube_map\n",
                             "[W]...WARNING: GL_ARB_shader_objects lacks glGetUniformivARB, not used\n",
                             "...using GL_ARB_vertex_shader\n",
                             "...using GL_EXT_compiled_vertex_array\n",
                             "...ignoring GL_EXT_texture_filter_anisotropic\n",
                             "[W]...WARNING: GL_EXT_framebuffer_object lacks glGenerateMipmapEXT, not used\n",
                             "...using WGL_EXT_swap_control\n"})
        EXPECT_TRUE(Contains(out, line)) << line << "in:\n" << out;
    // A row without all of its entry points is not taken up at all.
    EXPECT_EQ(glExtCaps.shaderObjects, 0);
    EXPECT_EQ(jglCreateProgramObjectARB, nullptr);
    EXPECT_EQ(jglUniform1fARB, nullptr);
    EXPECT_EQ(glExtCaps.framebufferObject, 0);
    EXPECT_EQ(jglBindFramebufferEXT, nullptr);
    EXPECT_EQ(glExtCaps.vertexShader, 1);
    EXPECT_EQ(glConfig.compressedTextures, 0);
    EXPECT_EQ(glExtCaps.cubeMap, 0);
    // The anisotropy limit is read whenever the extension is listed.
    EXPECT_EQ(glExtCaps.anisotropic, 0);
    EXPECT_EQ(glExtCaps.maxAnisotropy, 8.0f);
    // Half of the gamma pair: neither is kept, and nothing is said.
    EXPECT_EQ(jwglGetDeviceGammaRamp3DFX, nullptr);
    EXPECT_FALSE(Contains(out, "3DFX_gamma_control\n")) << out;
    EXPECT_NE(jglLockArraysEXT, nullptr);
}

TEST_F(FakeDriver, OneTextureUnitAndExtensionsOffAndSubstringListing)
{
    Use("units 1\nextensions GL_ARB_multitextureX GL_ARB_texture_env_addition\n");
    gltest::SetCvar("r_ext_multitexture", "1");
    GLimp_Init();
    const std::string out = Printed();
    EXPECT_TRUE(Contains(out, "...not using GL_ARB_multitexture, < 2 texture units\n")) << out;
    EXPECT_EQ(glConfig.maxTextureUnits, 1);
    EXPECT_EQ(jglActiveTextureARB, nullptr);
    EXPECT_EQ(jglMultiTexCoord2fARB, nullptr);
    EXPECT_EQ(glConfig.textureEnvAdd, 1);       // a longer listed name lists the shorter
    EXPECT_TRUE(Contains(out, "...GL_S3_s3tc not found\n...using GL_ARB_texture_env_add\n")) << out;
    EXPECT_TRUE(Contains(out, "...GL_ARB_texture_cube_map\n")) << out;

    GLimp_Terminate();
    gltest::SetCvar("r_allowExtensions", "0");
    Printed().clear();
    GLimp_Init();
    EXPECT_TRUE(Contains(Printed(), "*** IGNORING OPENGL EXTENSIONS ***\n"));
    EXPECT_FALSE(Contains(Printed(), "Initializing OpenGL extensions"));
    EXPECT_EQ(jwglSwapIntervalEXT, nullptr);
}

TEST_F(FakeDriver, OldRendererStringsSetTheirKindAndCvarsOnce)
{
    struct Case {
        const char *renderer;
        int hardwareType;
        const char *cvar, *value;
    };
    const Case cases[] = {
        {"RIVA 128 old", GLHARDWARE_RIVA128, "r_textureMode", "GL_LINEAR_MIPMAP_NEAREST"},
        {"3D Rage Pro", GLHARDWARE_RAGEPRO, "r_textureMode", "GL_LINEAR_MIPMAP_NEAREST"},
        {"Rage 128 GL", GLHARDWARE_GENERIC, "r_finish", "0"},
        {"Voodoo Graphics/1 TMU/2 MB", GLHARDWARE_GENERIC, "r_picmip", "2"},
        {"Voodoo3 (tm)", GLHARDWARE_VOODOO_2D3D, "r_textureMode", "GL_LINEAR_MIPMAP_NEAREST"},
        {"Permedia2 board", GLHARDWARE_PERMEDIA2, "r_textureMode", "GL_LINEAR_MIPMAP_NEAREST"},
        {"Savage3D", GLHARDWARE_GENERIC, "r_textureMode", "GL_LINEAR_MIPMAP_LINEAR"},
    };
    for (const Case &c : cases) {
        std::string script = std::string("renderer ") + c.renderer + "\n" +
                             "extensions GL_EXT_compiled_vertex_array\n";
        ((ConfigureProc)(void *)GetProcAddress(dll ? dll : (dll = LoadLibraryA("fakegl")),
                                               "FakeGL_Configure"))(script.c_str());
        gltest::SetCvar("r_glDriver", "fakegl");
        gltest::SetCvar("r_finish", "1");
        gltest::SetCvar("r_picmip", "0");
        gltest::SetCvar("r_textureMode", "GL_NEAREST");
        Printed().clear();
        GLimp_Init();
        EXPECT_EQ(glConfig.hardwareType, c.hardwareType) << c.renderer;
        EXPECT_STREQ(Cvar_StringValue(c.cvar), c.value) << c.renderer;
        EXPECT_EQ(Contains(Printed(), "...GL_EXT_compiled_vertex_array not found\n"),
                  c.hardwareType == GLHARDWARE_RIVA128) << c.renderer;

        // The same renderer again (any letter case): the user's settings stay.
        GLimp_Terminate();
        gltest::SetCvar("r_lastValidRenderer", Str_ToLower(&std::string(c.renderer)[0]));
        gltest::SetCvar("r_textureMode", "GL_NEAREST");
        GLimp_Init();
        EXPECT_STREQ(Cvar_StringValue("r_textureMode"), "GL_NEAREST") << c.renderer;
        EXPECT_EQ(glConfig.hardwareType, c.hardwareType) << c.renderer;
        GLimp_Terminate();
    }
}

// The chooser on pixel-format tables of the script.
struct ChooserCase {
    const char *what;
    const char *formats;
    const char *cvars[2][2];
    int chosen;             // format number, 0 when the fake driver gives none
    const char *line;       // a line that must be printed
};

const ChooserCase chooserCases[] = {
    {"depth 24 wins whatever its index",
     "format 1 32 16 8 window opengl double\nformat 1 32 32 8 window opengl double\n"
     "format 1 32 24 8 window opengl double\nformat 1 32 16 8 window opengl double\n",
     {{"r_depthbits", "24"}}, 3, "...hardware acceleration found\n"},
    {"without 24 the deepest wins",
     "format 1 32 16 8 window opengl double\nformat 1 32 32 8 window opengl double\n",
     {{"r_depthbits", "24"}}, 2, nullptr},
    {"no stencil wanted: the format without wins",
     "format 1 32 24 8 window opengl double\nformat 1 32 24 0 window opengl double\n"
     "format 1 32 24 8 window opengl double\n",
     {{"r_stencilbits", "0"}}, 2, nullptr},
    {"no double buffer is never chosen",
     "format 1 32 24 8 window opengl\nformat 1 16 16 0 window opengl double\n",
     {}, 2, "...PFD 1 rejected, improper flags (24 instead of 25)\n"},
    {"more than 256 formats: the first 256 only",
     "format 256 16 16 0 window opengl double\nformat 44 32 24 8 window opengl double\n",
     {}, 1, "[W]...numPFDs > MAX_PFDS (300 > 256)\n...256 PFDs found\n"},
    {"software only is refused", "format 3 32 24 8 window opengl double generic\n",
     {}, 0, "...PFD 1 rejected, software acceleration\n"},
    {"software allowed", "format 3 32 24 8 window opengl double generic\n",
     {{"r_allowSoftwareGL", "1"}}, 1, "...using software emulation\n"},
    {"generic wins over accelerated in the report",
     "format 1 32 24 8 window opengl double generic accelerated\n",
     {{"r_allowSoftwareGL", "1"}}, 1, "...using software emulation\n"},
    {"MCD", "format 1 32 24 8 window opengl double accelerated\n", {}, 1, "...MCD acceleration found\n"},
    {"colour index is refused", "format 1 32 24 8 window opengl double colorindex\n",
     {}, 0, "...PFD 1 rejected, not RGBA\n"},
    {"16 colour bits ask for depth 16 and no stencil",
     "format 1 16 16 8 window opengl double\nformat 1 16 24 8 window opengl double\n",
     {{"r_colorbits", "16"}}, 1, "...GLW_ChoosePFD( 16, 16, 0 )\n"},
};

class FakeChooser : public FakeDriver, public ::testing::WithParamInterface<ChooserCase> {};

TEST_P(FakeChooser, PicksAsTheRulesSay)
{
    const ChooserCase &c = GetParam();
    Use((std::string("clearformats\n") + c.formats).c_str());
    gltest::SetCvar("r_verbose", "1");
    for (const auto &cvar : c.cvars)
        if (cvar[0])
            gltest::SetCvar(cvar[0], cvar[1]);
    GLimp_Init();
    const std::string &out = Printed();
    if (c.line)
        EXPECT_TRUE(Contains(out, c.line)) << c.what << "\n" << out;
    if (c.chosen) {
        EXPECT_EQ(glConfig.driverType, GLDRIVER_STANDALONE) << out;
        char line[64];
        snprintf(line, sizeof(line), "...PIXELFORMAT %d selected\n", c.chosen);
        EXPECT_TRUE(Contains(out, line)) << c.what << "\n" << out;
    } else {
        // The driver start failed twice; the system library took over.
        EXPECT_TRUE(Contains(out, "...failed to find an appropriate PIXELFORMAT\n")) << out;
        EXPECT_EQ(glConfig.driverType, GLDRIVER_ICD);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, FakeChooser, ::testing::ValuesIn(chooserCases));

TEST_F(FakeDriver, TwoCallGammaExtensionSavesLoadsAndRestores)
{
    Use(ALL_ROWS);
    GLimp_Init();
    EXPECT_TRUE(Contains(Printed(), "...using WGL_3DFX_gamma_control\n")) << Printed();
    ASSERT_NE(jwglSetDeviceGammaRamp3DFX, nullptr);
    EXPECT_EQ(glConfig.hardwareGamma, 1);       // read through the extension, not GDI

    byte table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (byte)(255 - i);             // falling
    GLimp_ApplyGamma(table, table, table);
    WORD ramp[3][256];
    ((GammaProc)(void *)GetProcAddress(dll, "FakeGL_LastGamma"))(ramp);
    EXPECT_EQ(Count("FakeGL_GammaSets"), 1);
    // The lower half is capped (this system is NT 6.1), the falling table
    // meets the cap at entry 64, and from there on the ramp is held.
    EXPECT_EQ(ramp[2][0], 0x8000);
    EXPECT_EQ(ramp[0][63], 0x8000 + 256 * 63);
    EXPECT_EQ(ramp[0][64], 191 * 257);
    EXPECT_EQ(ramp[0][255], 191 * 257);

    GLimp_Terminate();                          // restores the saved desktop ramp
    EXPECT_EQ(Count("FakeGL_GammaSets"), 2);
    ((GammaProc)(void *)GetProcAddress(dll, "FakeGL_LastGamma"))(ramp);
    EXPECT_EQ(ramp[1][100], 100 * 257);
}

TEST_F(FakeDriver, ContextThatCannotBeMadeFailsHard)
{
    Use("context fail\n");
    GLimp_Init();
    const std::string &out = Printed();
    EXPECT_TRUE(Contains(out, "...creating GL context: failed\n[W]...failed hard\n")) << out;
    EXPECT_EQ(glConfig.driverType, GLDRIVER_ICD);
}

}  // namespace
