// The gl.log switch and the call-log wrappers, on the real system GL
// library: the r_logFile countdown, the header and closing lines, every
// line format with arguments, and a log that cannot be created.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "win32/gl_test_util.h"

using gltest::Contains;
using gltest::Printed;

namespace {

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class GLLog : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        gltest::Setup();
        dir = Test_ScratchDir("gllog");
        gltest::SetCvar("fs_basepath", dir.c_str());
        gltest::SetCvar("r_logFile", "0");
        GLimp_Init();
    }
    void TearDown() override { GLimp_Terminate(); }
    // The file is written in text mode: CR LF line ends on this system.
    std::string Log()
    {
        std::string raw = ReadFile(dir + "/gl.log"), text;
        for (size_t i = 0; i < raw.size(); i++) {
            if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
                continue;
            text += raw[i];
        }
        return text;
    }
};

TEST_F(GLLog, CountdownLogsExactlyTheRequestedFrames)
{
    gltest::SetCvar("r_logFile", "2");
    jglFinish();                    // this frame is not logged: the switch turns on at its end
    GLimp_EndFrame();
    EXPECT_TRUE(JGL_IsLogging());
    EXPECT_NE(jglFinish, jglDriverFinish);

    jglFlush();                     // frame 1
    GLimp_LogText("-- frame one --\n");
    GLimp_EndFrame();
    EXPECT_EQ(Cvar_IntValue("r_logFile"), 1);
    jglFlush();                     // frame 2
    GLimp_EndFrame();
    EXPECT_EQ(Cvar_IntValue("r_logFile"), 0);
    EXPECT_FALSE(JGL_IsLogging());
    EXPECT_EQ(jglFlush, jglDriverFlush);
    jglFlush();                     // not logged
    GLimp_EndFrame();
    GLimp_LogText("not written\n");

    const std::string log = Log();
    // "Www Mmm dd hh:mm:ss yyyy" and an empty line.
    ASSERT_GT(log.size(), 26u);
    EXPECT_EQ(log.substr(24, 2), "\n\n") << log;
    EXPECT_EQ(log.substr(26), "glFlush\n-- frame one --\nglFlush\n*** CLOSING LOG ***\n") << log;
}

TEST_F(GLLog, SettingZeroWhileLoggingClosesAtTheEndOfTheFrame)
{
    gltest::SetCvar("r_logFile", "-1");     // logs until set to 0
    GLimp_EndFrame();
    for (int i = 0; i < 3; i++) {
        jglFinish();
        GLimp_EndFrame();
    }
    EXPECT_TRUE(JGL_IsLogging());
    gltest::SetCvar("r_logFile", "0");
    jglFlush();
    GLimp_EndFrame();
    EXPECT_FALSE(JGL_IsLogging());
    EXPECT_EQ(jglFinish, jglDriverFinish);
    EXPECT_EQ(Log().substr(26), "glFinish\nglFinish\nglFinish\nglFlush\n*** CLOSING LOG ***\n");
}

TEST_F(GLLog, LinesShowArgumentsInTheirFormats)
{
    gltest::SetCvar("r_logFile", "1");
    GLimp_EndFrame();

    static const GLuint indexes[6] = {0, 1, 2, 2, 1, 3};
    static const GLfloat corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    static const GLfloat white[4] = {1, 1, 1, 1};
    struct Call {
        std::function<void()> call;
        const char *line;
    };
    const Call calls[] = {
        {[] { jglEnable(GL_LIGHTING); }, "glEnable( 0xb50 )"},
        {[] { jglDisable(GL_LIGHTING); }, "glDisable( 0xb50 )"},
        {[] { jglEnable(GL_TEXTURE_2D); }, "glEnable( GL_TEXTURE_2D )"},
        {[] { jglDisable(GL_CLIP_PLANE0); }, "glDisable( GL_CLIP_PLANE0 )"},
        {[] { jglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); },
         "glClear( 0x4100 = GL_COLOR_BUFFER_BIT GL_DEPTH_BUFFER_BIT )"},
        {[] { jglClear(GL_STENCIL_BUFFER_BIT); }, "glClear( 0x400 = GL_STENCIL_BUFFER_BIT )"},
        {[] { jglCullFace(GL_FRONT_AND_BACK); }, "glCullFace( GL_BACK )"},
        {[] { jglCullFace(GL_FRONT); }, "glCullFace( GL_FRONT )"},
        {[] { jglDepthMask(2); }, "glDepthMask( OUT OF RANGE FOR BOOLEAN )"},
        {[] { jglDepthMask(GL_TRUE); }, "glDepthMask( GL_TRUE )"},
        {[] { jglBlendFunc(GL_SRC_COLOR, GL_ONE); }, "glBlendFunc( 0x300, GL_ONE )"},
        {[] { jglBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR); },
         "glBlendFunc( GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR )"},
        {[] { jglAlphaFunc(GL_GREATER, 0.5f); }, "glAlphaFunc( 0x204, 0.500000 )"},
        {[] { jglBindTexture(GL_TEXTURE_2D, 7); }, "glBindTexture( 0xde1, 7 )"},
        {[] { jglCallList(3); }, "glCallList( 3 )"},
        {[] { jglClearDepth(1.0); }, "glClearDepth( 1.000000 )"},
        {[] { jglClearStencil(-2); }, "glClearStencil( -2 )"},
        {[] { jglColor4f(0.25f, 0.5f, 0.75f, 1); }, "glColor4f( 0.250000,0.500000,0.750000,1.000000 )"},
        {[] { jglColor4fv(white); }, "glColor4fv( 1.000000,1.000000,1.000000,1.000000 )"},
        {[] { jglDepthFunc(GL_LEQUAL); }, "glDepthFunc( GL_LEQUAL )"},
        {[] { jglDepthFunc(0x1234); }, "glDepthFunc( !!! UNKNOWN !!! )"},
        {[] { jglDepthRange(0, 0.3); }, "glDepthRange( 0.000000, 0.300000 )"},
        {[] { jglEnableClientState(GL_VERTEX_ARRAY); }, "glEnableClientState( GL_VERTEX_ARRAY )"},
        {[] { jglVertexPointer(2, GL_FLOAT, 8, corners); }, "glVertexPointer( 2, GL_FLOAT, 8, MEM )"},
        {[] { jglDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, indexes); },
         "glDrawElements( GL_TRIANGLES, 6, GL_UNSIGNED_INT, MEM )"},
        {[] { jglDisableClientState(GL_VERTEX_ARRAY); }, "glDisableClientState( GL_VERTEX_ARRAY )"},
        {[] { jglColorPointer(4, GL_UNSIGNED_BYTE, 0, white); },
         "glColorPointer( 4, GL_UNSIGNED_BYTE, 0, MEM )"},
        {[] { jglTexCoordPointer(2, 0x1400 + 0x20, 0, corners); },
         "glTexCoordPointer( 2, !!! UNKNOWN !!!, 0, MEM )"},
        {[] { jglBegin(GL_QUADS); jglEnd(); }, "glBegin( GL_QUADS )\nglEnd"},
        {[] { jglBegin(0x77); jglEnd(); }, "glBegin( 0x77 )\nglEnd"},
        {[] { jglHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST); }, "glHint( 0xc50, 0x1102 )"},
        {[] { jglPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }, "glPolygonMode( 0x408, 0x1b01 )"},
        {[] { jglScissor(1, 2, 30, 40); }, "glScissor( 1, 2, 30, 40 )"},
        {[] { jglViewport(0, 0, 640, 480); }, "glViewport( 0, 0, 640, 480 )"},
        {[] { jglTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 8448.0f); },
         "glTexEnvf( 0x2300, 0x2200, 8448.000000 )"},
        {[] { jglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE); },
         "glTexEnvi( 0x2300, 0x2200, 0x2100 )"},
        {[] { jglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 2.0f); },
         "glTexParameterf( 0xde1, 0x84fe, 2.000000 )"},
        {[] { jglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); },
         "glTexParameteri( 0xde1, 0x2801, 0x2601 )"},
        {[] { jglRasterPos2d(0, 0); }, "glRasterPot2d"},
        {[] { jglRasterPos2i(0, 0); }, "glRasterPos2if"},
        {[] { jglRasterPos2f(0, 0); }, "glRasterPos2f"},
        {[] { jglLoadIdentity(); }, "glLoadIdentity"},
    };
    std::string expected;
    for (const Call &c : calls) {
        c.call();
        expected += c.line;
        expected += "\n";
    }
    // Calls with results give the driver's result unchanged.
    EXPECT_EQ(jglIsEnabled(GL_BLEND), GL_FALSE);
    EXPECT_EQ(jglIsTexture(0), GL_FALSE);
    EXPECT_STREQ((const char *)jglGetString(GL_VENDOR), glConfig.vendorString);
    GLuint list = jglGenLists(1);
    EXPECT_NE(list, 0u);
    EXPECT_EQ(jglIsList(list), GL_TRUE);
    EXPECT_EQ(jglRenderMode(GL_RENDER), 0);
    GLboolean resident = 0;
    GLuint texture = 0;
    EXPECT_EQ(jglAreTexturesResident(1, &texture, &resident), GL_FALSE);
    jglGetError();      // the bad enums above were refused by the driver
    EXPECT_EQ(jglGetError(), (GLenum)GL_NO_ERROR);
    expected += "glIsEnabled\nglIsTexture\nglGetString\nglGenLists\nglIsList\nglRenderMode\n"
                "glAreTexturesResident\nglGetError\nglGetError\n";
    GLimp_EndFrame();
    EXPECT_EQ(Log().substr(26), expected + "*** CLOSING LOG ***\n");
}

TEST_F(GLLog, LogThatCannotBeCreatedLeavesLoggingOffWithAWarning)
{
    gltest::SetCvar("fs_basepath", (dir + "/no/such/dir").c_str());
    gltest::SetCvar("r_logFile", "3");
    Printed().clear();
    GLimp_EndFrame();
    EXPECT_TRUE(Contains(Printed(), "[W]WARNING: could not create ")) << Printed();
    EXPECT_FALSE(JGL_IsLogging());
    EXPECT_EQ(glw_state.logFile, nullptr);
    EXPECT_EQ(jglClear, jglDriverClear);
    EXPECT_EQ(Cvar_IntValue("r_logFile"), 0);
    jglClear(GL_COLOR_BUFFER_BIT);      // goes straight to the driver
    Printed().clear();
    GLimp_EndFrame();
    EXPECT_EQ(Printed(), "");           // one warning, not one a frame
}

TEST_F(GLLog, LoggingAtLoadAndAfterARestartOfTheWindowSide)
{
    GLimp_Terminate();
    gltest::SetCvar("r_logFile", "2");
    GLimp_Init();                       // the load turns logging on at once
    EXPECT_TRUE(JGL_IsLogging());
    ASSERT_NE(glw_state.logFile, nullptr);
    jglFlush();
    GLimp_EndFrame();                   // 2 -> 1
    // The window side goes down with the countdown unfinished: the file is
    // closed, the flag survives and no wrapper is left behind.
    GLimp_Terminate();
    EXPECT_EQ(glw_state.logFile, nullptr);
    GLimp_Init();
    EXPECT_EQ(jglFlush, jglDriverFlush);
    EXPECT_EQ(glw_state.logFile, nullptr);
    GLimp_EndFrame();                   // the countdown ends without a file
    EXPECT_EQ(Cvar_IntValue("r_logFile"), 0);
    EXPECT_FALSE(JGL_IsLogging());
    // The load's own calls (strings and limits) come first.
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "\n\nglGetString\nglGetString\n")) << log;
    EXPECT_EQ(log.substr(log.size() - 8), "glFlush\n") << log;
}

}  // namespace
