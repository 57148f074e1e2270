// The GL window side on the real system GL library under Wine: driver
// load, display mode, game window, pixel format, context, configuration
// strings and extension rows, frame end and shutdown.
#include <gtest/gtest.h>

#include "win32/gl_test_util.h"

using gltest::Contains;
using gltest::Printed;

namespace {

class GLWindow : public ::testing::Test {
protected:
    void SetUp() override { gltest::Setup(); }
    void TearDown() override { GLimp_Terminate(); }
};

TEST_F(GLWindow, WindowedStartFillsConfigurationFromTheDriver)
{
    GLimp_Init();
    const std::string &out = Printed();

    // The strings are the driver's own, whole.
    EXPECT_STREQ(glConfig.vendorString, (const char *)jglGetString(GL_VENDOR));
    EXPECT_STREQ(glConfig.rendererString, (const char *)jglGetString(GL_RENDERER));
    EXPECT_STREQ(glConfig.versionString, (const char *)jglGetString(GL_VERSION));
    EXPECT_GT(strlen(glConfig.vendorString), 0u);
    const char *extensions = (const char *)jglGetString(GL_EXTENSIONS);
    EXPECT_EQ(std::string(glConfig.extensionsString), std::string(extensions).substr(0, 8191));
    EXPECT_STREQ(Cvar_StringValue("r_lastValidRenderer"), glConfig.rendererString);

    GLint units = 0, maxSize = 0;
    jglGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    jglGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    EXPECT_GE(units, 2);
    EXPECT_EQ(glConfig.maxTextureUnits, units);
    EXPECT_GT(maxSize, 0);
    EXPECT_NE(jglActiveTextureARB, nullptr);
    EXPECT_EQ(glExtCaps.shaderObjects, 1);
    EXPECT_NE(jglCreateProgramObjectARB, nullptr);
    EXPECT_EQ(glExtCaps.cubeMap, 1);
    EXPECT_GT(glExtCaps.maxCubeMapSize, 0);

    // A double-buffered 24-bit depth, 8-bit stencil format, windowed at mode 3.
    EXPECT_GE(glConfig.colorBits, 24);
    EXPECT_EQ(glConfig.depthBits, 24);
    EXPECT_EQ(glConfig.stencilBits, 8);
    EXPECT_EQ(glConfig.driverType, GLDRIVER_ICD);
    EXPECT_EQ(glConfig.videoWidth, 640);
    EXPECT_EQ(glConfig.videoHeight, 480);
    EXPECT_EQ(glConfig.fullscreen, 0);
    EXPECT_TRUE(glw_pfd.dwFlags & PFD_DOUBLEBUFFER);

    // Other test processes may have windows of the same class open: look at
    // this one's own.
    HWND window = winState.window;
    ASSERT_TRUE(IsWindow(window));
    char text[64];
    GetClassNameA(window, text, sizeof(text));
    EXPECT_STREQ(text, "Pellion J3");
    GetWindowTextA(window, text, sizeof(text));
    EXPECT_STREQ(text, "Pellion J3");
    EXPECT_TRUE(IsWindowVisible(window));
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 480);
    EXPECT_EQ(jwglGetCurrentContext(), glw_state.glContext);

    for (const char *line : {"Initializing OpenGL subsystem\n", "...initializing JGL\n",
                             "...calling LoadLibrary( '", "opengl32.dll' ): succeeded\n",
                             "...setting mode 3: 640 480 W\n", "...registered window class\n",
                             "Initializing OpenGL driver\n", "...getting DC: succeeded\n",
                             "...GLW_ChoosePFD( ", " PFDs found\n", " selected\n",
                             "...creating GL context: succeeded\n",
                             "...making context current: succeeded\n",
                             "Initializing OpenGL extensions\n", "...using GL_ARB_multitexture\n",
                             "...using GL_ARB_shader_objects\n", "...using WGL_EXT_swap_control\n",
                             "...WGL_3DFX_gamma_control not found\n"})
        EXPECT_TRUE(Contains(out, line)) << line << "\nin:\n" << out;

    // The context draws and the frame swaps.
    jglClearColor(1, 0, 0, 1);
    jglClear(GL_COLOR_BUFFER_BIT);
    byte pixel[4] = {};
    jglReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    GLimp_EndFrame();
    EXPECT_EQ(jglGetError(), (GLenum)GL_NO_ERROR);
    if (getenv("JEXAL_GL_TEST_SHOW"))
        printf("%s", out.c_str());
}

TEST_F(GLWindow, ShutdownTakesEverythingDownAndASecondStartWorks)
{
    GLimp_Init();
    HWND first = winState.window;
    Printed().clear();
    GLimp_Terminate();
    const std::string out = Printed();
    EXPECT_TRUE(Contains(out, "Shutting down OpenGL subsystem\n"
                              "...wglMakeCurrent( NULL, NULL ): success\n"
                              "...deleting GL context: success\n"
                              "...releasing DC: success\n"
                              "...destroying window\n"
                              "...shutting down JGL\n"
                              "...unloading OpenGL DLL\n")) << out;
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(winState.window, nullptr);
    EXPECT_EQ(glw_state.glContext, nullptr);
    EXPECT_EQ(glw_state.dc, nullptr);
    EXPECT_EQ(glw_state.driverDll, nullptr);
    EXPECT_EQ(jglClear, nullptr);
    EXPECT_EQ(jwglMakeCurrent, nullptr);
    EXPECT_EQ(glConfig.videoWidth, 0);
    EXPECT_EQ(glConfig.rendererString[0], 0);
    EXPECT_EQ(glExtCaps.shaderObjects, 0);

    // Terminating again is harmless; the window class stays registered.
    GLimp_Terminate();
    Printed().clear();
    GLimp_Init();
    EXPECT_FALSE(Contains(Printed(), "...registered window class\n"));
    EXPECT_NE(winState.window, nullptr);
    EXPECT_EQ(glConfig.videoWidth, 640);
}

TEST_F(GLWindow, FullscreenRequestFallsBackWhenTheDisplayCannotChange)
{
    // Xvfb has one display mode: the change to 640x480 is refused, and the
    // window side either finds a larger listed mode or falls back windowed.
    gltest::SetCvar("r_fullscreen", "1");
    GLimp_Init();
    const std::string &out = Printed();
    EXPECT_TRUE(Contains(out, "...setting mode 3: 640 480 FS\n")) << out;
    EXPECT_TRUE(Contains(out, "...calling CDS: failed, bad mode\n...trying next higher resolution:")) << out;
    ASSERT_NE(winState.window, nullptr);
    EXPECT_EQ(glConfig.videoWidth, 640);
    if (Contains(out, "...trying next higher resolution: ok\n")) {
        EXPECT_EQ(glConfig.fullscreen, 1);
        EXPECT_EQ(glw_state.fullscreenModeSet, 1);
        EXPECT_EQ(glw_savedFullscreenMode.dmPelsWidth, 640u);
        EXPECT_EQ(GetWindowLongA(winState.window, GWL_STYLE) & WS_POPUP, WS_POPUP);
    } else {
        EXPECT_TRUE(Contains(out, "...restoring display settings\n")) << out;
        EXPECT_EQ(glConfig.fullscreen, 0);
    }
    GLimp_EndFrame();
    if (getenv("JEXAL_GL_TEST_SHOW"))
        printf("%s", out.c_str());
}

TEST_F(GLWindow, UnknownDriverFallsBackToTheSystemLibraryAndIsRewritten)
{
    gltest::SetCvar("r_glDriver", "nosuchgldriver");
    GLimp_Init();
    const std::string &out = Printed();
    EXPECT_TRUE(Contains(out, "...assuming 'nosuchgldriver' is a standalone driver\n")) << out;
    EXPECT_TRUE(Contains(out, "nosuchgldriver.dll' ): failed\n")) << out;
    // The second name tried needs the Glide library, which is absent.
    EXPECT_TRUE(Contains(out, "...WARNING: missing Glide installation, assuming no 3Dfx available\n")) << out;
    EXPECT_STREQ(Cvar_StringValue("r_glDriver"), "opengl32");
    EXPECT_EQ(Cvar_Lookup("r_glDriver")->changed, 0);
    EXPECT_EQ(glConfig.driverType, GLDRIVER_ICD);
    EXPECT_NE(winState.window, nullptr);
}

TEST_F(GLWindow, InvalidModeOnEveryDriverIsFatal)
{
    gltest::SetCvar("r_mode", "12");
    std::string message;
    EXPECT_EQ(Test_CatchError([] { GLimp_Init(); }, &message), ERRLVL_FATAL);
    EXPECT_EQ(message, "GLW_StartOpenGL() - could not load OpenGL subsystem\n");
    const std::string &out = Printed();
    EXPECT_TRUE(Contains(out, "...setting mode 12: invalid mode\n"
                              "...WARNING: could not set the given mode (12)\n")) << out;
    EXPECT_EQ(winState.window, nullptr);
    EXPECT_EQ(jglClear, nullptr);
}

TEST_F(GLWindow, CaptionedWindowIsKeptOnTheDesktop)
{
    gltest::SetCvar("vid_xpos", "5000");
    gltest::SetCvar("vid_ypos", "-40");
    GLimp_Init();
    RECT outer;
    GetWindowRect(winState.window, &outer);
    EXPECT_EQ(outer.right, glw_state.desktopWidth);
    EXPECT_EQ(outer.top, 0);
    char expected[64];
    snprintf(expected, sizeof(expected), "...created window@%d,0 (%dx%d)\n", (int)outer.left,
             (int)(outer.right - outer.left), (int)(outer.bottom - outer.top));
    EXPECT_TRUE(Contains(Printed(), expected)) << Printed();
}

}  // namespace
