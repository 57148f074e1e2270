// Stage drawing on the real GL (Wine's opengl32 over Mesa): a screen-filling
// quad drawn through the stage iterators with each GPU program, the pixels
// read back.  The programs' arithmetic is ours to choose, so these check
// what each program must do (attenuation, bumps, a highlight that moves
// with the eye, lightmaps, cube-map reflection, screen-space distortion and
// bloom); the fixed-function paths are checked to the byte.
#include "shader_test_util.h"

#include <math.h>

namespace {

class StageDrawGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RendererTest_Init();
        Cvar_SetForced("r_texturebits", "32");
        ShaderTest_AddImage("lights/squarelight1a.tga", 255, 255, 255, 255);
        ShaderTest_AddScript("gl.shader",
                             "gl/diffuse {\ncull none\ndiffuseMap $white\n}\n"
                             "gl/bump {\ncull none\ndiffuseMap $white\nbumpMap gl/tilt\n}\n"
                             "gl/flatbump {\ncull none\ndiffuseMap $white\nbumpMap $flat\n}\n"
                             "gl/shiny {\ncull none\ndiffuseMap $black\nbumpMap $flat\nspecularMap $white\n}\n"
                             "gl/direct {\ncull none\n{\nstage diffuseMap\nmap $white\nrgbGen lightingDiffuse\n}\n"
                             "bumpMap $flat\n}\n"
                             "gl/lit {\ncull none\ndiffuseMap $white\nlightMap $lightmap\n}\n"
                             "gl/const {\ncull none\n{\nmap $white\nrgbGen const ( 0.5 0.25 1 )\n}\n}\n"
                             "gl/reflect {\ncull none\n{\nstage reflectionMap\ncubeMap gl/cube\n}\n}\n"
                             "gl/sky {\ncull none\n{\nstage skyboxMap\ncubeMap gl/cube\n}\n}\n"
                             "gl/refract {\ncull none\n{\nstage refractionMap\ncubeMap gl/cube\n}\n}\n"
                             "gl/disperse {\ncull none\n{\nstage dispersionMap\ncubeMap gl/cube\n}\n}\n"
                             "gl/haze {\ncull none\n{\nstage heathazeMap\nmap gl/tilt\n}\n}\n"
                             "gl/flathaze {\ncull none\n{\nstage heathazeMap\nmap $flat\n}\n}\n"
                             "gl/bloom {\ncull none\n{\nstage bloomMap\n}\n}\n"
                             "lights/gl {\n{\nmap $white\n}\n}\n");
        for (int i = 0; i < 6; i++)
            ShaderTest_AddImage(std::string("gl/cube_") + faceSuffixes[i] + ".tga", faceColors[i][0], faceColors[i][1],
                                faceColors[i][2], 255);
        Test_StartPrintCapture();
        RendererTest_StartRenderer();
        Test_StopPrintCapture();
        ASSERT_TRUE(R_GLSLAvailable());

        // A normal map leaning towards +x: (0.5, 0, 1) normalised.
        std::vector<byte> tilt(8 * 8 * 4);
        float n[3] = {0.5f, 0.0f, 1.0f};
        Vec3_Normalize(n);
        for (int i = 0; i < 64; i++)
            R_PackNormal(n, &tilt[i * 4]);
        R_CreateImage("gl/tilt", tilt.data(), 8, 8, IMGFLAG_NOPICMIP | IMGFLAG_NORMALMAP, IMGFILTER_LINEAR,
                      IMGWRAP_REPEAT);

        jglViewport(0, 0, 640, 480);
        jglScissor(0, 0, 640, 480);
        jglMatrixMode(GL_PROJECTION);
        jglLoadIdentity();
        jglMatrixMode(GL_MODELVIEW);
        jglLoadIdentity();
        memset(&backEnd, 0, sizeof(backEnd));
        for (int i = 0; i < 3; i++) {
            backEnd.orientation.axis[i][i] = 1.0f;
            backEnd.view.eye.axis[i][i] = 1.0f;
        }
        Mat4_Identity(backEnd.orientation.transformMatrix);
        Mat4_Identity(backEnd.view.projectionMatrix);
        SetEye(0.0f, 0.0f, 2.0f);
        backEnd.currentEntity = &worldEntity;
        Clear();
    }
    void TearDown() override { RE_Shutdown(1); }

    static void SetEye(float x, float y, float z)
    {
        Vec3_Set(backEnd.orientation.localEye, x, y, z);
        Vec3_Set(backEnd.view.eye.origin, x, y, z);
    }

    static void Clear()
    {
        GL_State(GLS_DEPTHMASK_TRUE | GLS_DEPTHTEST_DISABLE);
        jglClearColor(0, 0, 0, 1);
        jglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The clip-space square -1..1 at z = 0 facing +z, one flush.
    static void DrawQuad(ShaderRecord *shader, ShaderRecord *lightShader = nullptr)
    {
        RB_BeginSurface(shader, lightShader, 0, 0, 0, nullptr);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int v = 0; v < 4; v++) {
            Vec3_Set(tess.xyz[v], corners[v][0], corners[v][1], 0.0f);
            Vec3_Set(tess.normals[v], 0, 0, 1);
            Vec3_Set(tess.tangents[v], 1, 0, 0);
            Vec3_Set(tess.binormals[v], 0, 1, 0);
            for (int k = 0; k < 2; k++)
                tess.texCoords[v][0][k] = tess.texCoords[v][1][k] = (corners[v][k] + 1.0f) * 0.5f;
            memset(tess.vertexColors[v], 255, 4);
        }
        const int indexes[6] = {0, 1, 2, 0, 2, 3};
        memcpy(tess.indexes, indexes, sizeof(indexes));
        tess.numVertexes = 4;
        tess.numIndexes = 6;
        RB_EndSurface();
    }

    // One light of half-size `radius` at `centre`, drawn over the quad.
    void DrawLit(ShaderRecord *surface, const float centre[3], float radius, ImageRecord *xyImage = nullptr,
                 float red = 1.0f, float green = 1.0f, float blue = 1.0f)
    {
        ShaderRecord *lightShader = R_GetShaderByHandle(RE_RegisterLightShader("lights/gl"));
        ASSERT_NE(lightShader->stageList[1], nullptr);
        lightShader->stageList[1]->textures[0].images[0] = xyImage ? xyImage : tr.whiteImage;
        static RenderLight light;
        memset(&light, 0, sizeof(light));
        Vec3_Set(light.l.color, red, green, blue);
        Vec3_Copy(centre, light.transformedCenter);
        Mat4_Translation(light.localAttenuationMatrix, 0.5f, 0.5f, 0.5f);
        Mat4_ScaleInPlace(light.localAttenuationMatrix, 0.5f / radius, 0.5f / radius, 0.5f / radius);
        Mat4_TranslateInPlace(light.localAttenuationMatrix, -centre[0], -centre[1], -centre[2]);
        backEnd.currentLight = &light;
        tess.iteratorKind = ITERATOR_LIGHTING;
        GL_State(GLS_DEPTHTEST_DISABLE);
        DrawQuad(surface, lightShader);
        tess.iteratorKind = ITERATOR_AMBIENT;
    }

    static std::vector<byte> Pixel(int x, int y)
    {
        std::vector<byte> px(4);
        jglReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    static std::vector<byte> Row(int y)
    {
        std::vector<byte> row(640 * 4);
        jglReadPixels(0, y, 640, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        return row;
    }

    static int BrightestColumn(int y)
    {
        const std::vector<byte> row = Row(y);
        int best = 0;
        for (int x = 1; x < 640; x++)
            if (row[x * 4] > row[best * 4])
                best = x;
        return best;
    }

    static ShaderRecord *Shader(const char *name, int lightmapIndex = LMI_NONE)
    {
        return R_FindOrBuildShader(name, lightmapIndex, 1);
    }

    static constexpr const char *faceSuffixes[6] = {"px", "nx", "py", "ny", "pz", "nz"};
    static constexpr byte faceColors[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                              {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};
};

constexpr const char *StageDrawGLTest::faceSuffixes[6];
constexpr byte StageDrawGLTest::faceColors[6][3];

::testing::AssertionResult NearColor(const std::vector<byte> &pixel, std::vector<int> expected, int tolerance)
{
    for (int k = 0; k < 3; k++)
        if (abs((int)pixel[k] - expected[k]) > tolerance)
            return ::testing::AssertionFailure() << "pixel " << (int)pixel[0] << "," << (int)pixel[1] << ","
                                                 << (int)pixel[2] << " not within " << tolerance << " of "
                                                 << expected[0] << "," << expected[1] << "," << expected[2];
    return ::testing::AssertionSuccess();
}

TEST_F(StageDrawGLTest, InteractionFallsOffWithTheAttenuationMaps)
{
    const float centre[3] = {0.0f, 0.0f, 0.25f};
    DrawLit(Shader("gl/diffuse"), centre, 1.0f, tr.attenuationXYImage);
    const std::vector<byte> middle = Pixel(320, 240), edge = Pixel(320, 10), corner = Pixel(4, 4);
    EXPECT_GT(middle[0], 200) << (int)middle[0];
    EXPECT_LT(edge[0], middle[0] / 2) << (int)edge[0];
    EXPECT_EQ(corner[0], 0);
    // Light colour: a red light lights red only.
    Clear();
    DrawLit(Shader("gl/diffuse"), centre, 1.0f, nullptr, 1.0f, 0.0f, 0.0f);
    const std::vector<byte> red = Pixel(320, 240);
    EXPECT_GT(red[0], 200);
    EXPECT_EQ(red[1], 0);
    EXPECT_EQ(red[2], 0);
}

TEST_F(StageDrawGLTest, BumpMapTurnsTheLitSide)
{
    const float right[3] = {0.8f, 0.0f, 0.5f}, left[3] = {-0.8f, 0.0f, 0.5f};
    DrawLit(Shader("gl/bump"), right, 4.0f);
    const int fromRight = Pixel(320, 240)[0];
    Clear();
    DrawLit(Shader("gl/bump"), left, 4.0f);
    const int fromLeft = Pixel(320, 240)[0];
    EXPECT_GT(fromRight, fromLeft + 60) << fromRight << " " << fromLeft;
    // A flat normal map lights both sides alike.
    Clear();
    DrawLit(Shader("gl/flatbump"), right, 4.0f);
    const int flatRight = Pixel(320, 240)[0];
    Clear();
    DrawLit(Shader("gl/flatbump"), left, 4.0f);
    EXPECT_NEAR(flatRight, Pixel(320, 240)[0], 2);
    EXPECT_GT(flatRight, 100);
}

TEST_F(StageDrawGLTest, SpecularHighlightFollowsTheEye)
{
    const float above[3] = {0.0f, 0.0f, 0.6f};
    SetEye(-0.6f, 0.0f, 0.6f);
    DrawLit(Shader("gl/shiny"), above, 4.0f);
    const int withEyeLeft = BrightestColumn(240);
    const int peakLeft = Pixel(withEyeLeft, 240)[0];
    Clear();
    SetEye(0.6f, 0.0f, 0.6f);
    DrawLit(Shader("gl/shiny"), above, 4.0f);
    const int withEyeRight = BrightestColumn(240);
    EXPECT_GT(peakLeft, 100);
    EXPECT_GT(Pixel(withEyeRight, 240)[0], 100);
    // The highlight sits between the light and the eye's mirror point.
    EXPECT_LT(withEyeLeft, 320 - 40) << withEyeLeft;
    EXPECT_GT(withEyeRight, 320 + 40) << withEyeRight;
    // A black diffuse map: away from the highlight nothing is lit.
    EXPECT_LT(Pixel(639 - withEyeRight, 240)[0], 20);
}

TEST_F(StageDrawGLTest, LightGridLightingInTheAmbientPass)
{
    FrameEntity ent{};
    memset(ent.e.entity.color, 255, 4);
    Vec3_Set(ent.ambientLight, 85.0f, 85.0f, 85.0f);        // x 1/850: 0.1
    Vec3_Set(ent.directedLight, 127.5f, 127.5f, 127.5f);    // x 1/255: 0.5
    Vec3_Set(ent.lightDirection, 0, 0, 1);
    backEnd.currentEntity = &ent;
    ShaderRecord *direct = Shader("gl/direct");
    ASSERT_EQ(direct->stageList[0]->kind, STAGE_COLLAPSED_DB_DIRECT);
    DrawQuad(direct);
    EXPECT_TRUE(NearColor(Pixel(320, 240), {153, 153, 153}, 2));
    Clear();
    Vec3_Set(ent.lightDirection, 0, 0, -1);     // lit from behind: ambient only
    DrawQuad(direct);
    EXPECT_TRUE(NearColor(Pixel(320, 240), {25, 25, 25}, 2));
    backEnd.currentEntity = &worldEntity;
}

TEST_F(StageDrawGLTest, LightmapTimesDiffuse)
{
    const std::vector<byte> lightmap = RendererTest_Solid(4, 4, 50, 100, 200, 255);
    tr.lightmapImages[0] = R_CreateImage("_lightmap0", lightmap.data(), 4, 4, IMGFLAG_NOPICMIP, IMGFILTER_LINEAR,
                                         IMGWRAP_CLAMP);
    tr.numLightmaps = 1;
    ShaderRecord *lit = Shader("gl/lit", 0);
    ASSERT_EQ(lit->stageList[0]->kind, STAGE_COLLAPSED_D_LIGHTMAP);
    DrawQuad(lit);
    EXPECT_TRUE(NearColor(Pixel(320, 240), {50, 100, 200}, 1));
    // Without GLSL the fixed function multiplies the two units alike, exactly.
    Clear();
    GL_UseProgram(0);
    glExtCaps.shadingLanguage100 = 0;
    DrawQuad(lit);
    EXPECT_TRUE(NearColor(Pixel(320, 240), {50, 100, 200}, 0));
    Clear();
    DrawQuad(Shader("gl/const"));
    EXPECT_TRUE(NearColor(Pixel(100, 100), {127, 63, 255}, 0));
    glExtCaps.shadingLanguage100 = 1;
}

TEST_F(StageDrawGLTest, CubeMapStagesLookAlongTheirRays)
{
    // Eye in front of the quad looking down -z: the sky box shows the -z
    // face, the mirror the +z face behind the eye, the refraction (index 1,
    // head-on) the -z face through the surface.
    DrawQuad(Shader("gl/sky"));
    EXPECT_TRUE(NearColor(Pixel(320, 240), {0, 255, 255}, 2));
    Clear();
    DrawQuad(Shader("gl/reflect"));
    EXPECT_TRUE(NearColor(Pixel(320, 240), {255, 0, 255}, 2));
    Clear();
    DrawQuad(Shader("gl/refract"));
    EXPECT_TRUE(NearColor(Pixel(320, 240), {0, 255, 255}, 2));
    Clear();
    DrawQuad(Shader("gl/disperse"));
    EXPECT_TRUE(NearColor(Pixel(320, 240), {0, 255, 255}, 2));
    // With the eye close, the rays at the left edge reflect towards -x.
    Clear();
    SetEye(0.0f, 0.0f, 0.5f);
    DrawQuad(Shader("gl/reflect"));
    EXPECT_TRUE(NearColor(Pixel(2, 240), {0, 255, 0}, 2));
    EXPECT_TRUE(NearColor(Pixel(320, 240), {255, 0, 255}, 2));
}

TEST_F(StageDrawGLTest, HeatHazeShiftsThePictureBehind)
{
    // Left half red, right half blue.
    auto paint = [] {
        GL_State(GLS_DEPTHMASK_TRUE | GLS_DEPTHTEST_DISABLE);
        jglEnable(GL_SCISSOR_TEST);
        jglScissor(0, 0, 320, 480);
        jglClearColor(1, 0, 0, 1);
        jglClear(GL_COLOR_BUFFER_BIT);
        jglScissor(320, 0, 320, 480);
        jglClearColor(0, 0, 1, 1);
        jglClear(GL_COLOR_BUFFER_BIT);
        jglScissor(0, 0, 640, 480);
    };
    paint();
    DrawQuad(Shader("gl/flathaze"));
    EXPECT_TRUE(NearColor(Pixel(312, 240), {255, 0, 0}, 2));
    EXPECT_TRUE(NearColor(Pixel(330, 240), {0, 0, 255}, 2));
    // A leaning normal map reads from further right: blue crosses the border.
    paint();
    DrawQuad(Shader("gl/haze"));
    EXPECT_TRUE(NearColor(Pixel(312, 240), {0, 0, 255}, 2));
    EXPECT_TRUE(NearColor(Pixel(100, 240), {255, 0, 0}, 2));
}

TEST_F(StageDrawGLTest, BloomSpreadsBrightParts)
{
    // A white square of 8 x 8 pixels on black.
    GL_State(GLS_DEPTHMASK_TRUE | GLS_DEPTHTEST_DISABLE);
    jglScissor(316, 236, 8, 8);
    jglClearColor(1, 1, 1, 1);
    jglClear(GL_COLOR_BUFFER_BIT);
    jglScissor(0, 0, 640, 480);
    ASSERT_EQ(Pixel(330, 240)[0], 0);
    DrawQuad(Shader("gl/bloom"));
    EXPECT_EQ(Pixel(320, 240)[0], 255);
    EXPECT_GT(Pixel(330, 240)[0], 5);       // a glow beside the square
    EXPECT_EQ(Pixel(100, 100)[0], 0);       // nothing far away
}

}  // namespace
