// Shade calculations on a small synthetic tesselation buffer at fixed
// times: waves, deforms, colour and alpha generators, texture-coordinate
// generators and modifiers, fog.
#include "shader_test_util.h"

#include <math.h>

namespace {

class ShadeCalcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShaderTest_Init();
        memset(&shader, 0, sizeof(shader));
        strcpy(shader.name, "calc/test");
        tess.shader = &shader;
        ShaderTest_FillQuads(2);
    }

    static WaveParams Wave(int function, float base, float amplitude, float phase, float frequency)
    {
        WaveParams w{function, base, amplitude, phase, frequency};
        return w;
    }

    static ShaderExpression Expr(const char *text)
    {
        ShaderExpression e{};
        Expr_Compile(&text, &e);
        return e;
    }

    ShaderRecord shader;
};

TEST_F(ShadeCalcTest, WaveTablesAndEvaluation)
{
    // sin(i x 360 / 1023 degrees) with pi = 3.1415927, to the bit.
    for (int i = 0; i < 1024; i++)
        ASSERT_EQ(tr.sinTable[i], (float)sin(i * 360.0 / 1023.0 * (3.1415927 / 180.0))) << i;
    EXPECT_FLOAT_EQ(tr.squareTable[511], 1.0f);
    EXPECT_FLOAT_EQ(tr.squareTable[512], -1.0f);
    EXPECT_FLOAT_EQ(tr.triangleTable[128], 0.5f);
    EXPECT_FLOAT_EQ(tr.triangleTable[384], 0.5f);
    EXPECT_FLOAT_EQ(tr.triangleTable[640], -0.5f);
    EXPECT_FLOAT_EQ(tr.sawToothTable[256], 0.25f);
    EXPECT_FLOAT_EQ(tr.inverseSawToothTable[256], 0.75f);
    EXPECT_EQ(tr.noiseTable[5], Noise_Sample4D(0, 0, 0, 5));

    tess.shaderTime = 10.0f;
    // Frequency 0, phase 0.25: base + amplitude x sine[256].
    WaveParams w = Wave(GF_SIN, 1.0f, 2.0f, 0.25f, 0.0f);
    EXPECT_FLOAT_EQ(Calc_EvalWave(&w), 1.0f + 2.0f * tr.sinTable[256]);

    tess.shaderTime = 0.3f;
    w = Wave(GF_SAWTOOTH, 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(Calc_EvalWave(&w), tr.sawToothTable[307]);     // round(0.3 x 1024) = 307
    w = Wave(GF_SQUARE, 0.5f, 1.0f, 0.0f, 2.0f);                  // 0.6 periods: the negative half
    EXPECT_FLOAT_EQ(Calc_EvalWave(&w), -0.5f);
    EXPECT_FLOAT_EQ(Calc_EvalWaveClamped(&w), 0.0f);
    w = Wave(GF_INVERSE_SAWTOOTH, 1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(Calc_EvalWaveClamped(&w), 1.0f);
    w = Wave(GF_NOISE, 0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(Calc_EvalWave(&w), tr.noiseTable[0]);

    // "random" is the noise bit of the cycle: base or base + amplitude.
    for (int i = 0; i < 64; i++) {
        tess.shaderTime = i * 0.37f;
        w = Wave(GF_RANDOM, 0.25f, 0.5f, 0.0f, 1.0f);
        const float v = Calc_EvalWave(&w);
        ASSERT_EQ(v, 0.25f + 0.5f * Noise_RandomBit(tess.shaderTime)) << i;
    }

    std::string message;
    w = Wave(9, 0, 1, 0, 1);
    EXPECT_EQ(Test_CatchError([&] { Calc_EvalWave(&w); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "TableForFunc called with invalid function '9' in shader 'calc/test'\n");
}

TEST_F(ShadeCalcTest, DeformWaveAndMove)
{
    VertexDeform ds{};
    ds.kind = DEFORM_WAVE;
    ds.spread = 1.0f / 64.0f;
    ds.waveform = Wave(GF_SAWTOOTH, 1.0f, 2.0f, 0.0f, 0.0f);
    // Frequency 0: every vertex moves by the same amount along its normal.
    Calc_DeformWave(&ds);
    for (int i = 0; i < 8; i++)
        ASSERT_FLOAT_EQ(tess.xyz[i][2], 1.0f) << i;

    ShaderTest_FillQuads(2);
    tess.shaderTime = 0.25f;
    ds.waveform = Wave(GF_SAWTOOTH, 0.0f, 1.0f, 0.0f, 1.0f);
    Calc_DeformWave(&ds);
    // Vertex 5 is at (24, 0, 0): its own phase 24/64 = 0.375, plus 0.25.
    EXPECT_FLOAT_EQ(tess.xyz[0][2], 0.25f);
    EXPECT_FLOAT_EQ(tess.xyz[5][2], tr.sawToothTable[640]);
    EXPECT_FLOAT_EQ(tess.xyz[5][0], 24.0f);

    // Random waves deform too (they used to stop the frame).
    ShaderTest_FillQuads(1);
    ds.waveform = Wave(GF_RANDOM, 0.0f, 3.0f, 0.0f, 1.0f);
    Calc_DeformWave(&ds);
    for (int i = 0; i < 4; i++) {
        const float off = (tess.xyz[i][0] + tess.xyz[i][1]) / 64.0f;
        ASSERT_EQ(tess.xyz[i][2], 3.0f * Noise_RandomBit(off + 0.25f)) << i;
    }

    ShaderTest_FillQuads(1);
    VertexDeform move{};
    move.kind = DEFORM_MOVE;
    Vec3_Set(move.direction, 1.0f, 0.0f, 2.0f);
    move.waveform = Wave(GF_SIN, 0.5f, 0.0f, 0.0f, 0.0f);
    Calc_DeformMove(&move);
    EXPECT_FLOAT_EQ(tess.xyz[2][0], 8.5f);
    EXPECT_FLOAT_EQ(tess.xyz[2][2], 1.0f);
}

TEST_F(ShadeCalcTest, DeformNormalsAndBulge)
{
    VertexDeform ds{};
    ds.waveform.amplitude = 0.5f;
    ds.waveform.frequency = 2.0f;
    tess.shaderTime = 1.5f;
    Calc_DeformNormals(&ds);
    const float x = 8 * 0.98f, y = 8 * 0.98f;
    vec3f_t expected = {0.5f * Noise_Sample4D(x, y, 0, 3.0f), 0.5f * Noise_Sample4D(x + 100, y, 0, 3.0f),
                        1.0f + 0.5f * Noise_Sample4D(x + 200, y, 0, 3.0f)};
    Vec3_Normalize(expected);
    for (int k = 0; k < 3; k++)
        EXPECT_FLOAT_EQ(tess.normals[2][k], expected[k]);
    EXPECT_NEAR(Vec3_Length(tess.normals[5]), 1.0f, 1e-6);

    ShaderTest_FillQuads(1);
    VertexDeform bulge{};
    bulge.width = 1.0f;
    bulge.height = 4.0f;
    bulge.speed = 0.5f;
    backEnd.scene.time = 1000;
    Calc_DeformBulge(&bulge);
    // Vertex 1: s = 1, off = 1 + 0.5 = 1.5, index trunc(1.5 x 162.97466) = 244.
    EXPECT_FLOAT_EQ(tess.xyz[1][2], 4.0f * tr.sinTable[244]);
    EXPECT_FLOAT_EQ(tess.xyz[0][2], 4.0f * tr.sinTable[81]);
}

TEST_F(ShadeCalcTest, AutospriteStampsViewFacingQuads)
{
    std::string printed;
    Test_StartPrintCapture();
    Calc_Autosprite();
    printed = Test_StopPrintCapture();
    EXPECT_EQ(printed, "");
    ASSERT_EQ(tess.numVertexes, 8);
    ASSERT_EQ(tess.numIndexes, 12);
    // Quad 0 (0..8 square in z = 0): centre (4, 4, 0), radius sqrt(32) x 0.707,
    // left = +y and up = +z of the view.
    const float r = sqrtf(32.0f) * 0.707f;
    EXPECT_FLOAT_EQ(tess.xyz[0][0], 4.0f);
    EXPECT_FLOAT_EQ(tess.xyz[0][1], 4.0f + r);
    EXPECT_FLOAT_EQ(tess.xyz[0][2], r);
    EXPECT_FLOAT_EQ(tess.xyz[2][1], 4.0f - r);
    EXPECT_FLOAT_EQ(tess.xyz[2][2], -r);
    EXPECT_FLOAT_EQ(tess.xyz[4][0], 20.0f);
    EXPECT_EQ(tess.indexes[6], 4);
    EXPECT_EQ(tess.indexes[8], 7);
    EXPECT_FLOAT_EQ(tess.texCoords[2][0][0], 1.0f);
    EXPECT_EQ(tess.vertexColors[3][0], 0);     // the quad keeps its first vertex's colour
    EXPECT_EQ(tess.vertexColors[7][0], 40);
    EXPECT_FLOAT_EQ(tess.normals[0][0], -1.0f);

    // A mirror view flips left.
    ShaderTest_FillQuads(1);
    backEnd.view.mirrorView = 1;
    Calc_Autosprite();
    EXPECT_FLOAT_EQ(tess.xyz[0][1], 4.0f - r);
    backEnd.view.mirrorView = 0;

    // Six vertexes: the odd count warns, the extra vertexes are left out.
    ShaderTest_FillQuads(2);
    tess.numVertexes = 6;
    tess.numIndexes = 6;
    Test_StartPrintCapture();
    Calc_Autosprite();
    EXPECT_EQ(Test_StopPrintCapture(), "Autosprite shader calc/test had odd vertex count");
    EXPECT_EQ(tess.numVertexes, 4);
    ShaderTest_FillQuads(2);
    tess.numVertexes = 6;
    Test_StartPrintCapture();
    Calc_Autosprite2();
    EXPECT_EQ(Test_StopPrintCapture(),
              "Autosprite2 shader calc/test had odd vertex countAutosprite2 shader calc/test had odd index count");
}

TEST_F(ShadeCalcTest, Autosprite2TurnsAboutTheLongAxis)
{
    ShaderTest_FillQuads(1);
    const float quad[4][3] = {{0, 0, 0}, {0, 8, 0}, {0, 8, 64}, {0, 0, 64}};
    for (int v = 0; v < 4; v++)
        Vec3_Copy(quad[v], tess.xyz[v]);
    // The view looks along +y: the quad turns to face it.
    Vec3_Set(backEnd.view.eye.axis[0], 0, 1, 0);
    Calc_Autosprite2();
    const float expected[4][3] = {{4, 4, 0}, {-4, 4, 0}, {-4, 4, 64}, {4, 4, 64}};
    for (int v = 0; v < 4; v++)
        for (int k = 0; k < 3; k++)
            EXPECT_FLOAT_EQ(tess.xyz[v][k], expected[v][k]) << v << " " << k;
}

TEST_F(ShadeCalcTest, TextDeformStampsOneQuadPerCharacter)
{
    // A wall quad facing -y, 16 high.
    ShaderTest_FillQuads(1);
    const float quad[4][3] = {{0, 0, 0}, {16, 0, 0}, {16, 0, 16}, {0, 0, 16}};
    for (int v = 0; v < 4; v++) {
        Vec3_Copy(quad[v], tess.xyz[v]);
        Vec3_Set(tess.normals[v], 0, -1, 0);
    }
    Calc_DeformText("ab");
    ASSERT_EQ(tess.numVertexes, 8);
    ASSERT_EQ(tess.numIndexes, 12);
    // width = (1, 0, 0) x -6, height 8: origins at centre -/+ 6 in x.
    EXPECT_FLOAT_EQ(tess.xyz[0][0], 8.0f - 6.0f - 6.0f);
    EXPECT_FLOAT_EQ(tess.xyz[0][2], 16.0f);
    EXPECT_FLOAT_EQ(tess.xyz[4][0] - tess.xyz[0][0], 12.0f);
    EXPECT_FLOAT_EQ(tess.texCoords[0][0][0], 1 * 0.0625f);     // 'a' = 0x61
    EXPECT_FLOAT_EQ(tess.texCoords[0][0][1], 6 * 0.0625f);
    EXPECT_FLOAT_EQ(tess.texCoords[6][0][0], 3 * 0.0625f);     // 'b' = 0x62, far corner
    EXPECT_EQ(tess.vertexColors[5][2], 255);

    // Blanks advance without a quad; the scene's string is read to at most
    // 31 characters even when the module did not terminate it.
    ShaderTest_FillQuads(1);
    for (int v = 0; v < 4; v++) {
        Vec3_Copy(quad[v], tess.xyz[v]);
        Vec3_Set(tess.normals[v], 0, -1, 0);
    }
    memset(backEnd.scene.text[2], 'x', sizeof(backEnd.scene.text[2]));
    memcpy(backEnd.scene.text[2], "a b", 3);
    memcpy(backEnd.scene.text[3], "zzzz", 5);
    shader.deformCount = 1;
    shader.vertexDeforms[0].kind = DEFORM_TEXT0 + 2;
    Calc_DeformVertexes();
    EXPECT_EQ(tess.numVertexes, 30 * 4);
}

TEST_F(ShadeCalcTest, EntityAndWaveColours)
{
    FrameEntity ent{};
    const byte color[4] = {10, 20, 30, 40};
    memcpy(ent.e.entity.color, color, 4);
    backEnd.currentEntity = &ent;
    Calc_ColorFromEntity();
    EXPECT_EQ(memcmp(tess.stageColors[7], color, 4), 0);
    Calc_ColorFromOneMinusEntity();
    EXPECT_EQ(tess.stageColors[0][0], 245);
    EXPECT_EQ(tess.stageColors[0][3], 215);
    Calc_AlphaFromEntity();
    EXPECT_EQ(tess.stageColors[3][3], 40);
    Calc_AlphaFromOneMinusEntity();
    EXPECT_EQ(tess.stageColors[3][3], 215);

    tess.shaderTime = 0.0f;
    tr.identityLight = 0.5f;
    WaveParams w = Wave(GF_SIN, 1.0f, 0.0f, 0.0f, 0.0f);
    Calc_WaveColor(&w);
    EXPECT_EQ(tess.stageColors[2][0], 128);    // 0.5 x 255 rounded
    EXPECT_EQ(tess.stageColors[2][3], 255);
    w = Wave(GF_NOISE, 0.5f, 0.25f, 0.5f, 2.0f);
    Calc_WaveColor(&w);
    const float noise = Noise_Sample4D(0, 0, 0, 1.0f) * 0.25f + 0.5f;
    EXPECT_EQ(tess.stageColors[1][1], Calc_RoundToInt(noise * 255.0f));
    for (int i = 0; i < 40; i++) {
        tess.shaderTime = i * 0.5f;
        w = Wave(GF_RANDOM, 0.2f, 0.6f, 0.0f, 1.0f);
        Calc_WaveColor(&w);
        const int c = tess.stageColors[0][0];
        ASSERT_TRUE(c == 51 || c == 204) << c;      // base or base + amplitude
    }
    w = Wave(GF_SQUARE, 0.0f, 2.0f, 0.0f, 0.0f);
    Calc_WaveAlpha(&w);
    EXPECT_EQ(tess.stageColors[0][3], 255);
    w = Wave(GF_SAWTOOTH, 0.0f, 1.0f, 0.25f, 0.0f);
    Calc_WaveAlpha(&w);
    EXPECT_EQ(tess.stageColors[0][3], 63);
}

TEST_F(ShadeCalcTest, ExpressionColours)
{
    ShaderStage stage{};
    stage.rgbExpression = Expr("2");
    Calc_ColorFromExpression(&stage);
    EXPECT_EQ(tess.stageColors[0][0], 255);
    EXPECT_EQ(tess.stageColors[0][2], 255);
    stage.rgbExpression = Expr("-1");
    Calc_ColorFromExpression(&stage);
    EXPECT_EQ(tess.stageColors[0][1], 0);
    stage.rgbExpression = Expr("1.5");     // clamps, never wraps
    Calc_ColorFromExpression(&stage);
    EXPECT_EQ(tess.stageColors[0][1], 255);
    stage.rgbExpression = Expr("0.5");
    Calc_ColorFromExpression(&stage);
    EXPECT_EQ(tess.stageColors[4][1], 127);

    // An uncompiled channel falls back to the entity's byte (255 on world
    // surfaces).
    memset(tess.stageColors, 9, sizeof(tess.stageColors));
    stage.redExpression = ShaderExpression{};
    stage.greenExpression = Expr("0.25");
    stage.blueExpression = Expr("3");
    Calc_ColorFromChannelExpressions(&stage);
    EXPECT_EQ(tess.stageColors[0][0], 255);
    EXPECT_EQ(tess.stageColors[0][1], 63);
    EXPECT_EQ(tess.stageColors[0][2], 255);
    EXPECT_EQ(tess.stageColors[0][3], 9);
    stage.alphaExpression = Expr("0.5");
    Calc_AlphaFromExpression(&stage);
    EXPECT_EQ(tess.stageColors[6][3], 127);
}

TEST_F(ShadeCalcTest, DiffuseAndSpecularLighting)
{
    FrameEntity ent{};
    Vec3_Set(ent.lightDirection, 0.0f, 0.6f, 0.8f);
    Vec3_Set(ent.ambientLight, 10.0f, 20.0f, 200.0f);
    Vec3_Set(ent.directedLight, 100.0f, 0.5f, 100.0f);
    const byte ambientBytes[4] = {1, 2, 3, 4};
    memcpy(ent.ambientLightBytes, ambientBytes, 4);
    backEnd.currentEntity = &ent;
    Vec3_Set(tess.normals[1], 0.0f, 0.0f, -1.0f);
    Calc_DiffuseLighting();
    // 0.8 incoming: 10 + 80 = 90, 20 + 0.4 rounds to 20, 200 + 80 caps at 255.
    EXPECT_EQ(tess.stageColors[0][0], 90);
    EXPECT_EQ(tess.stageColors[0][1], 20);
    EXPECT_EQ(tess.stageColors[0][2], 255);
    EXPECT_EQ(tess.stageColors[0][3], 255);
    EXPECT_EQ(memcmp(tess.stageColors[1], ambientBytes, 4), 0);    // facing away

    // Specular: light straight down the normal, eye above the vertex.
    Vec3_Set(ent.lightDirection, 0.0f, 0.0f, 2.0f);
    Vec3_Set(backEnd.orientation.localEye, 0.0f, 0.0f, 100.0f);
    ShaderTest_FillQuads(1);
    Calc_SpecularAlpha();
    EXPECT_EQ(tess.stageColors[0][3], 255);
    // Vertex 2 at (8, 8, 0): t = 100 / |(-8, -8, 100)|, t^4 x 255 truncated.
    const float t = 100.0f / sqrtf(8 * 8 + 8 * 8 + 100 * 100);
    EXPECT_EQ(tess.stageColors[2][3], (int)(t * t * t * t * 255.0f));
    Vec3_Set(backEnd.orientation.localEye, 0.0f, 0.0f, -100.0f);
    Calc_SpecularAlpha();
    EXPECT_EQ(tess.stageColors[2][3], 0);
}

TEST_F(ShadeCalcTest, EnvironmentAndFogCoordinates)
{
    float st[SHADER_MAX_VERTEXES][2];
    Vec3_Set(backEnd.orientation.localEye, 0.0f, 0.0f, 100.0f);
    Calc_EnvironmentTexCoords(st);
    EXPECT_FLOAT_EQ(st[0][0], 0.5f);
    EXPECT_FLOAT_EQ(st[0][1], 0.0f);
    // Vertex 2 at (8, 8, 0): viewer normalised (-8, -8, 100), reflected.
    vec3f_t viewer = {-8, -8, 100};
    Vec3_Normalize(viewer);
    EXPECT_FLOAT_EQ(st[2][0], 0.5f - viewer[1] * 0.5f);
    EXPECT_FLOAT_EQ(st[2][1], 0.5f - viewer[2] * 0.5f);

    static FogRecord fogs[2];
    static WorldRecord world;
    world.numFogs = 2;
    world.fogs = fogs;
    tr.world = &world;
    fogs[1].tcScale = 1.0f / 64.0f;
    tess.fogNum = 1;
    Mat4_Identity(backEnd.orientation.modelViewMatrix);
    for (int i = 0; i < 4; i++)
        tess.xyz[i][2] = -32.0f * i;     // 0, 32, 64, 96 in front of the eye
    Calc_FogTexCoords(st);
    EXPECT_FLOAT_EQ(st[0][0], 1.0f / 512.0f);
    EXPECT_FLOAT_EQ(st[2][0], 1.0f + 1.0f / 512.0f);
    EXPECT_FLOAT_EQ(st[1][1], 31.0f / 32.0f);      // no surface plane: all inside

    // A surface plane at z = 64, the eye outside above it at z = 100.
    fogs[1].hasSurface = 1;
    Vec3_Set(fogs[1].surfaceNormal, 0, 0, 1);
    fogs[1].surfaceDistance = 64.0f;
    Vec3_Set(backEnd.view.eye.origin, 0, 0, 100);
    ShaderTest_FillQuads(1);
    tess.xyz[1][2] = 63.5f;
    Calc_FogTexCoords(st);
    EXPECT_FLOAT_EQ(st[0][1], 64.0f * 0.9375f / (64.0f + 36.0f) + 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(st[1][1], 1.0f / 32.0f);       // less than a unit deep
    // The eye inside: below the surface everything is fogged, above not.
    Vec3_Set(backEnd.view.eye.origin, 0, 0, 10);
    tess.xyz[1][2] = 70.0f;
    Calc_FogTexCoords(st);
    EXPECT_FLOAT_EQ(st[0][1], 31.0f / 32.0f);
    EXPECT_FLOAT_EQ(st[1][1], 1.0f / 32.0f);

    // Fog modulation by 1 - density of those coordinates.
    Vec3_Set(backEnd.view.eye.origin, 0, 0, 100);
    ShaderTest_FillQuads(1);
    for (int i = 0; i < 4; i++)
        tess.xyz[i][2] = -100.0f * i;
    memset(tess.stageColors, 200, sizeof(tess.stageColors));
    Calc_FogTexCoords(st);
    Calc_FogModulateRGB();
    for (int i = 0; i < 4; i++) {
        const float f = 1.0f - R_FogDensity(st[i][0], st[i][1]);
        ASSERT_EQ(tess.stageColors[i][0], (int)(200 * f)) << i;
        ASSERT_EQ(tess.stageColors[i][3], 200);
    }
    memset(tess.stageColors, 200, sizeof(tess.stageColors));
    Calc_FogModulateAlpha();
    EXPECT_EQ(tess.stageColors[3][0], 200);
    EXPECT_EQ(tess.stageColors[3][3], (int)(200 * (1.0f - R_FogDensity(st[3][0], st[3][1]))));
    memset(tess.stageColors, 200, sizeof(tess.stageColors));
    Calc_FogModulateRGBA();
    EXPECT_EQ(tess.stageColors[3][3], tess.stageColors[3][1]);
}

TEST_F(ShadeCalcTest, TextureCoordinateModifiers)
{
    float st[4][2];
    auto reset = [&] {
        const float base[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0.25f, 0.75f}};
        memcpy(st, base, sizeof(st));
        tess.numVertexes = 4;
    };

    reset();
    const float scroll[2] = {0.5f, -0.25f};
    tess.shaderTime = 3.0f;
    Calc_ScrollTexCoords(scroll, st);
    EXPECT_FLOAT_EQ(st[0][0], 0.5f);
    EXPECT_FLOAT_EQ(st[0][1], 0.25f);
    reset();
    tess.shaderTime = 4.0f;
    Calc_ScrollTexCoords(scroll, st);
    EXPECT_FLOAT_EQ(st[1][0], 1.0f);
    EXPECT_FLOAT_EQ(st[1][1], 0.0f);

    reset();
    const float scale[2] = {2.0f, 3.0f};
    Calc_ScaleTexCoords(scale, st);
    EXPECT_FLOAT_EQ(st[3][0], 0.5f);
    EXPECT_FLOAT_EQ(st[3][1], 2.25f);

    reset();
    TexCoordModifier tm{};
    tm.matrix[0][0] = 1; tm.matrix[0][1] = 2; tm.matrix[1][0] = 3; tm.matrix[1][1] = 4;
    tm.translate[0] = 0.5f; tm.translate[1] = -1;
    Calc_TransformTexCoords(&tm, st);
    EXPECT_FLOAT_EQ(st[3][0], 0.25f + 0.75f * 3 + 0.5f);
    EXPECT_FLOAT_EQ(st[3][1], 0.25f * 2 + 0.75f * 4 - 1);

    // Rotation by table: 90 degrees a second for one second.
    reset();
    tess.shaderTime = 1.0f;
    Calc_RotateTexCoords(90.0f, st);
    const int a = (int)(-90.0f * 1.0f * (1024.0f / 360.0f));
    const float sn = tr.sinTable[a & 1023], cs = tr.sinTable[(a + 256) & 1023];
    EXPECT_FLOAT_EQ(st[1][0], cs + 0.5f + 0.5f * sn - 0.5f * cs);
    EXPECT_FLOAT_EQ(st[1][1], sn + 0.5f - 0.5f * sn - 0.5f * cs);
    EXPECT_NEAR(st[1][0], 0.0f, 2e-3);     // a quarter turn back: (1, 0) to about (0, 0)
    EXPECT_NEAR(st[1][1], 0.0f, 2e-3);

    // Stretch by a wave of value 2: halves about the centre.
    reset();
    WaveParams w = Wave(GF_SIN, 2.0f, 0.0f, 0.0f, 0.0f);
    Calc_StretchTexCoords(&w, st);
    EXPECT_FLOAT_EQ(st[1][0], 0.75f);
    EXPECT_FLOAT_EQ(st[3][1], 0.625f);

    // Turbulence from the positions.
    reset();
    ShaderTest_FillQuads(1);
    w = Wave(GF_SIN, 9.0f, 0.25f, 0.0f, 1.0f);
    tess.shaderTime = 0.5f;
    Calc_TurbTexCoords(&w, st);
    EXPECT_FLOAT_EQ(st[2][0], 1.0f + 0.25f * tr.sinTable[(int)((8.0f / 128.0f * 0.125f + 0.5f) * 1024) & 1023]);
    EXPECT_FLOAT_EQ(st[0][1], 0.25f * tr.sinTable[512]);

    // Expression forms.
    reset();
    tess.shaderTime = 2.75f;
    tm = TexCoordModifier{};
    tm.sExpression = Expr("time");
    tm.tExpression = Expr("-0.25");
    Calc_ExprTranslateTexCoords(&tm, st);
    EXPECT_FLOAT_EQ(st[0][0], 0.75f);
    EXPECT_FLOAT_EQ(st[0][1], 0.75f);
    reset();
    tm.sExpression = Expr("2");
    tm.tExpression = Expr("0.5");
    Calc_ExprScaleTexCoords(&tm, st);
    EXPECT_FLOAT_EQ(st[3][0], 0.5f);
    EXPECT_FLOAT_EQ(st[3][1], 0.375f);
    reset();
    Calc_ExprCenterScaleTexCoords(&tm, st);
    EXPECT_FLOAT_EQ(st[0][0], -0.5f);
    EXPECT_FLOAT_EQ(st[0][1], 0.25f);
    EXPECT_FLOAT_EQ(st[3][0], 0.0f);

    // An expression rotate of pi/180 radians turns 5 degrees about the centre.
    reset();
    tm.rotateExpression = Expr("3.1415927 / 180");
    Calc_ExprRotateTexCoords(&tm, st);
    const float c5 = cosf(5.0f * 3.1415927f / 180.0f), s5 = sinf(5.0f * 3.1415927f / 180.0f);
    EXPECT_NEAR(st[1][0], 0.5f + 0.5f * c5 + 0.5f * s5, 1e-5);
    EXPECT_NEAR(st[1][1], 0.5f + 0.5f * s5 - 0.5f * c5, 1e-5);
}

}  // namespace
