// Renderer start-up pieces that need no GL context: the cvars and their
// range checks, the commands, the video mode table and the GL information
// print.
#include "renderer_test_util.h"

#include <algorithm>

namespace {

std::vector<std::string> commandNames;

bool CommandExists(const char *name)
{
    commandNames.clear();
    Cmd_ForEachCommandName([](const char *n) { commandNames.push_back(n); });
    return std::find(commandNames.begin(), commandNames.end(), name) != commandNames.end();
}

class RendererInitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RendererTest_Init();
        memset(&glConfig, 0, sizeof(glConfig));
        memset(&glExtCaps, 0, sizeof(glExtCaps));
    }
    void TearDown() override
    {
        memset(&glConfig, 0, sizeof(glConfig));
        memset(&glExtCaps, 0, sizeof(glExtCaps));
    }
};

TEST_F(RendererInitTest, CvarsCarryTheirDefaultsAndFlags)
{
    struct Row {
        const char *name, *value;
        int flags;
    } rows[] = {
        {"r_glDriver", "opengl32", CVF_ARCHIVE | CVF_LATCH},
        {"r_ext_texture_filter_anisotropic", "16", CVF_ARCHIVE | CVF_LATCH},
        {"r_customheight", "1024", CVF_ARCHIVE | CVF_LATCH},
        {"r_smp", "0", CVF_ARCHIVE | CVF_LATCH},
        {"r_singleShader", "0", CVF_CHEAT | CVF_LATCH},
        {"r_intensity", "1", CVF_LATCH},
        {"r_maxpolys", "600", 0},
        {"r_maxpolyverts", "3000", 0},
        {"cg_shadows", "1", 0},
        {"r_textureMode", "GL_LINEAR_MIPMAP_LINEAR", CVF_ARCHIVE},
        {"r_railSegmentLength", "32", CVF_ARCHIVE},
        {"r_lodCurveError", "250", CVF_ARCHIVE | CVF_CHEAT},
        {"r_drawBuffer", "GL_BACK", CVF_CHEAT},
        {"r_ambientScale", "0.6", CVF_CHEAT},
        {"r_showLightScissors", "0", CVF_CHEAT},
        {"r_debuglight", "0", CVF_TEMP},
        {"r_showImages", "0", CVF_TEMP},
    };
    for (const Row &row : rows) {
        cvarEntry_t *cvar = Cvar_Lookup(row.name);
        ASSERT_NE(cvar, nullptr) << row.name;
        EXPECT_STREQ(cvar->value, row.value) << row.name;
        EXPECT_EQ(cvar->flags & ~CVF_USER_CREATED, row.flags) << row.name;
    }
    int count = 0;
#define COUNT_CVAR(name, value, flags) count += name != nullptr && Cvar_Lookup(#name) == name;
    R_CVAR_LIST(COUNT_CVAR)
#undef COUNT_CVAR
    EXPECT_EQ(count, 114);
}

TEST_F(RendererInitTest, RangeChecksCorrectWithWarnings)
{
    struct Case {
        const char *name, *set, *printed, *result;
    } cases[] = {
        {"r_picmip", "2.5", "WARNING: cvar 'r_picmip' must be integral (2.500000)\n", "2"},
        {"r_picmip", "20",
         "WARNING: cvar 'r_picmip' out of range (20.000000 > 16.000000)\n", "16.000000"},
        {"r_picmip", "-3", "WARNING: cvar 'r_picmip' out of range (-3.000000 < 0.000000)\n", "0.000000"},
        {"r_picmip", "3", "", "3"},
        {"r_displayRefresh", "250.5",
         "WARNING: cvar 'r_displayRefresh' must be integral (250.500000)\n"
         "WARNING: cvar 'r_displayRefresh' out of range (250.000000 > 200.000000)\n",
         "200.000000"},
        {"r_znear", "0", "WARNING: cvar 'r_znear' out of range (0.000000 < 0.001000)\n", "0.001000"},
        {"r_znear", "4", "", "4"},
    };
    for (const Case &c : cases) {
        Cvar_SetForced(c.name, c.set);
        Test_StartPrintCapture();
        R_RegisterCvarsAndCommands();
        std::string printed = Test_StopPrintCapture();
        // Registering the commands again prints that they exist.
        std::string warnings;
        for (size_t at = 0; (at = printed.find("WARNING: cvar", at)) != std::string::npos;) {
            size_t end = printed.find('\n', at) + 1;
            warnings += printed.substr(at, end - at);
            at = end;
        }
        EXPECT_EQ(warnings, c.printed) << c.name << " " << c.set;
        EXPECT_STREQ(Cvar_Lookup(c.name)->value, c.result) << c.name << " " << c.set;
    }
}

TEST_F(RendererInitTest, CommandsAreRegisteredAndRemoved)
{
    const char *names[] = {"imagelist", "shaderlist", "shaderexp", "skinlist", "modellist",
                           "modelist", "animationlist", "screenshot", "screenshotJPEG", "gfxinfo"};
    for (const char *name : names)
        EXPECT_TRUE(CommandExists(name)) << name;
    Test_StartPrintCapture();
    RE_Shutdown(0);
    EXPECT_EQ(Test_StopPrintCapture(), "RE_Shutdown( 0 )\n");
    for (const char *name : names)
        EXPECT_FALSE(CommandExists(name)) << name;
}

TEST_F(RendererInitTest, VideoModeTable)
{
    int w = 0, h = 0;
    float aspect = 0;
    EXPECT_EQ(R_LookupVideoMode(&w, &h, &aspect, -1), 1);
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 1024);
    EXPECT_EQ(aspect, 1.0f);
    EXPECT_EQ(R_LookupVideoMode(&w, &h, &aspect, 3), 1);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_FLOAT_EQ(aspect, 640.0f / 480);
    EXPECT_EQ(R_LookupVideoMode(&w, &h, &aspect, 11), 1);
    EXPECT_EQ(w, 856);
    EXPECT_EQ(h, 480);
    EXPECT_FLOAT_EQ(aspect, 856.0f / 480);
    EXPECT_EQ(R_LookupVideoMode(&w, &h, &aspect, 12), 0);
    EXPECT_EQ(R_LookupVideoMode(&w, &h, &aspect, -2), 0);

    Test_StartPrintCapture();
    Cmd_RunCommandLine("modelist");
    std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(printed.substr(0, 18), "\nMode  0: 320x240\n");
    EXPECT_NE(printed.find("Mode  9: 1600x1200\nMode 10: 2048x1536\nMode 11: 856x480 (wide)\n\n"), std::string::npos)
        << printed;
}

TEST_F(RendererInitTest, GfxinfoPrintsTheWholeExtensionStringInPieces)
{
    // Longer than the 4096-byte print buffer, as a current driver's is.
    std::string extensions;
    for (int i = 0; extensions.size() < 7850; i++)
        extensions += "GL_TEST_extension_" + std::to_string(i) + " ";
    J_strncpyz(glConfig.extensionsString, extensions.c_str(), sizeof(glConfig.extensionsString));
    strcpy(glConfig.vendorString, "V");
    strcpy(glConfig.rendererString, "R");
    strcpy(glConfig.versionString, "4.5");
    glConfig.maxTextureSize = 16384;
    glConfig.maxTextureUnits = 8;
    glConfig.colorBits = 32;
    glConfig.depthBits = 24;
    glConfig.stencilBits = 8;
    glConfig.videoWidth = 640;
    glConfig.videoHeight = 480;
    glConfig.hardwareType = GLHARDWARE_RIVA128;
    glExtCaps.anisotropic = 1;
    glExtCaps.maxAnisotropy = 16;
    Cvar_SetForced("r_fullscreen", "2");
    Cvar_SetForced("r_finish", "1");

    Test_StartPrintCapture();
    R_GfxinfoCommand();
    std::string printed = Test_StopPrintCapture();
    std::string expect = "\nGL_VENDOR: V\nGL_RENDERER: R\nGL_VERSION: 4.5\nGL_EXTENSIONS: " + extensions +
                         "\nGL_MAX_TEXTURE_SIZE: 16384\nGL_MAX_TEXTURE_UNITS_ARB: 8\n"
                         "GL_TEXTURE_MAX_ANISOTROPY_EXT: 16.000000\n"
                         "\nPIXELFORMAT: color(32-bits) Z(24-bit) stencil(8-bits)\n"
                         "MODE: 3, 640 x 480 windowed hz:N/A\n"
                         "GAMMA: software w/ 0 overbright bits\n"
                         "texturemode: GL_LINEAR_MIPMAP_LINEAR\npicmip: 0\ntexture bits: 0\n"
                         "multitexture: disabled\ncompiled vertex arrays: disabled\n"
                         "texenv add: disabled\ncompressed textures: disabled\n"
                         "HACK: riva128 approximations\nForcing glFinish\n";
    EXPECT_EQ(printed, expect);

    Cvar_SetForced("r_fullscreen", "1");
    glConfig.refreshRate = 60;
    glConfig.hardwareGamma = 1;
    Test_StartPrintCapture();
    R_GfxinfoCommand();
    printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("MODE: 3, 640 x 480 fullscreen hz:60\nGAMMA: hardware w/ 0 overbright bits\n"),
              std::string::npos);
}

}  // namespace
