// The tesselation buffer and the stage iterators on the fake GL: begin and
// end, the sentinels and filters, the stage dispatch of the ambient and
// light passes, stage preparation, the drawing routines' GL traffic, the
// vertex-array cache and the debug overlays.
#include "shader_test_util.h"

#include <math.h>

namespace {

class StageIteratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShaderTest_Init();
        RendererTest_AddSampleGLSL();
        ShaderTest_AddImage("lights/squarelight1a.tga");
        ShaderTest_AddScript(
            "draw.shader",
            "d/add {\n{\nmap $white\nblendfunc add\n}\n}\n"
            "d/two {\n{\nmap $white\n}\n{\nmap $black\nblendfunc filter\n}\n}\n"
            "d/cond {\n{\nmap $white\n}\n{\nif 0\nmap $black\n}\n{\nmap $flat\nblendfunc add\n}\n}\n"
            "d/sort5 {\nsort 5\n{\nmap $white\n}\n}\nd/sort6 {\nsort 6\n{\nmap $white\n}\n}\n"
            "d/clamp {\nclampTime 2\n{\nmap $white\n}\n}\n"
            "d/lm {\ndiffuseMap $white\nlightMap $lightmap\n{\nmap $black\nblendfunc filter\n}\n}\n"
            "d/mixed {\n{\nmap $white\n}\n{\nstage diffuseMap\nmap $black\n}\n}\n"
            "d/diffuse {\ndiffuseMap $white\n}\n"
            "d/env {\n{\nstage reflectionMap\nmap $white\n}\n{\nmap $black\n}\n}\n"
            "d/disperse {\n{\nstage dispersionMap\nmap $white\n}\n}\n"
            "d/haze {\n{\nstage heathazeMap\nmap $flat\n}\n}\n"
            "d/bloom {\n{\nstage bloomMap\n}\n}\n"
            "d/twosided {\ncull none\npolygonOffset\n{\nmap $white\n}\n}\n"
            "d/sky {\nskyparms - 0 -\n}\n"
            "lights/test {\n{\nmap $white\n}\n{\nmap $black\n}\n}\n");
        ShaderTest_StartShaders();
        Test_StartPrintCapture();
        RB_InitGPUShaders();
        Test_StopPrintCapture();
        fakegl::Clear();
    }

    // One flush of `quads` quads with the shader.
    void Draw(ShaderRecord *shader, int quads = 1, ShaderRecord *lightShader = nullptr, int fogNum = 0)
    {
        RB_BeginSurface(shader, lightShader, fogNum, 0, 0, nullptr);
        ShaderTest_FillQuads(quads);
        RB_EndSurface();
    }

    ShaderRecord *Shader(const char *name, int lightmapIndex = LMI_NONE)
    {
        return R_FindOrBuildShader(name, lightmapIndex, 1);
    }

    static std::string Bind(const ImageRecord *image)
    {
        return "BindTexture(0xde1," + std::to_string(image->textureNumber) + ")";
    }
};

TEST_F(StageIteratorTest, BeginChoosesIteratorAndTime)
{
    ShaderRecord *clamp = Shader("d/clamp");
    backEnd.scene.floatTime = 10.0f;
    RB_BeginSurface(clamp, nullptr, 3, 1, 0, nullptr);
    EXPECT_EQ(tess.shaderTime, 2.0f);       // held at the clamp time
    EXPECT_EQ(tess.currentStageIterator, RB_StageIteratorGeneric);
    EXPECT_EQ(tess.fogNum, 3);
    EXPECT_EQ(tess.skipTangentSpace, 1);
    EXPECT_EQ(tess.numPasses, 1);
    backEnd.scene.floatTime = 1.5f;
    RB_BeginSurface(clamp, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(tess.shaderTime, 1.5f);
    tess.iteratorKind = ITERATOR_LIGHTING;
    RB_BeginSurface(clamp, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(tess.currentStageIterator, RB_StageIteratorLighting);
    tess.iteratorKind = ITERATOR_LIGHTING_STENCIL;
    RB_BeginSurface(clamp, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(tess.currentStageIterator, RB_StageIteratorLighting2);
    tess.iteratorKind = ITERATOR_AMBIENT;
    RB_BeginSurface(Shader("d/sky"), nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(tess.currentStageIterator, Sky_StageIterator);
}

TEST_F(StageIteratorTest, EmptyEndsAndSentinels)
{
    ShaderRecord *add = Shader("d/add");
    RB_BeginSurface(add, nullptr, 0, 0, 0, nullptr);
    RB_EndSurface();
    EXPECT_TRUE(fakegl::Calls().empty());
    EXPECT_EQ(backEnd.counters.shaderCount, 0);

    std::string message;
    tess.indexes[SHADER_MAX_INDEXES - 1] = 7;
    EXPECT_EQ(Test_CatchError([&] { Draw(add); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "RB_EndSurface() - SHADER_MAX_INDEXES hit");
    tess.indexes[SHADER_MAX_INDEXES - 1] = 0;
    tess.xyz[SHADER_MAX_VERTEXES - 1][0] = 1.0f;
    EXPECT_EQ(Test_CatchError([&] { Draw(add); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "RB_EndSurface() - SHADER_MAX_VERTEXES hit");
    tess.xyz[SHADER_MAX_VERTEXES - 1][0] = 0.0f;

    // The overflow check flushes before a request that would not fit and
    // refuses one larger than the buffer.
    RB_BeginSurface(add, nullptr, 0, 0, 0, nullptr);
    tess.numVertexes = 996;
    tess.numIndexes = 12;
    fakegl::Clear();
    RB_CheckOverflow(4, 6);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 1);
    EXPECT_EQ(tess.numVertexes, 0);
    EXPECT_EQ(tess.shader, add);
    EXPECT_EQ(Test_CatchError([] { RB_CheckOverflow(1000, 6); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "RB_CheckOverflow: verts > MAX (1000 > 1000)");
}

TEST_F(StageIteratorTest, OneFlushPerBatchAndRedundantStateFiltered)
{
    ShaderRecord *add = Shader("d/add");
    Draw(add, 6);       // six faces of a room, one batch
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 1);
    EXPECT_EQ(fakegl::Count("DrawElements(0x4,36,0x1405)"), 1);
    EXPECT_EQ(fakegl::Count("BlendFunc(0x1,0x1)"), 1);
    EXPECT_EQ(fakegl::Count("LockArraysEXT(0,24)"), 1);
    EXPECT_EQ(fakegl::Count("UnlockArraysEXT"), 1);
    EXPECT_EQ(backEnd.counters.shaderCount, 1);
    EXPECT_EQ(backEnd.counters.vertexCount, 24);
    EXPECT_EQ(backEnd.counters.indexCount, 36);
    EXPECT_EQ(backEnd.counters.totalIndexCount, 36);

    // The same shader again: only the draw itself and the per-draw pointers.
    fakegl::Clear();
    Draw(add, 6);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 1);
    EXPECT_EQ(fakegl::CountPrefix("BlendFunc"), 0);
    EXPECT_EQ(fakegl::CountPrefix("Enable(0xbe2)"), 0);
    EXPECT_EQ(fakegl::CountPrefix("DepthMask"), 0);
    EXPECT_EQ(fakegl::CountPrefix("BindTexture"), 0);
    EXPECT_EQ(fakegl::Count("EnableClientState(0x8076)"), 0);      // colour array stays on
    EXPECT_EQ(fakegl::CountPrefix("ColorPointer"), 1);

    // Two stages: one draw per stage of the batch.
    fakegl::Clear();
    Draw(Shader("d/two"), 6);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 2);
    EXPECT_EQ(backEnd.counters.totalIndexCount, 36 + 36 + 72);
}

TEST_F(StageIteratorTest, DebugSortAndConditions)
{
    Cvar_SetForced("r_debugSort", "5");
    Draw(Shader("d/sort6"));
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 0);
    EXPECT_EQ(tess.numIndexes, 6);      // left for the next begin to reset
    Draw(Shader("d/sort5"));
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 1);
    Cvar_SetForced("r_debugSort", "0");

    // The middle stage's condition is 0: skipped, the third still drawn.
    fakegl::Clear();
    ShaderRecord *cond = Shader("d/cond");
    Draw(cond);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 2);
    EXPECT_EQ(fakegl::Count(Bind(tr.blackImage)), 0);
    EXPECT_EQ(fakegl::Count(Bind(tr.flatImage)), 1);
    // A null stage pointer ends the list even with later slots set.
    fakegl::Clear();
    cond->stageList[1] = nullptr;
    Draw(cond);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 1);
}

TEST_F(StageIteratorTest, LightmapAndDynamicLightDebugModes)
{
    tr.numLightmaps = 1;
    static ImageRecord lightmap;
    lightmap = *tr.blackImage;
    lightmap.textureNumber = 4000;
    tr.lightmapImages[0] = &lightmap;
    ShaderRecord *lm = Shader("d/lm", 0);
    ASSERT_EQ(lm->stageList[0]->kind, STAGE_COLLAPSED_D_LIGHTMAP);

    // GLSL: the radiosity program; the filter stage after it.
    Draw(lm);
    EXPECT_EQ(fakegl::Count("UseProgramObjectARB(" + std::to_string(gpuPrograms[GPU_LIGHTING_D_RADIOSITY].program) + ")"), 1);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 2);

    // r_showLightMaps: the lightmap alone, nothing after it.
    fakegl::Clear();
    Cvar_SetForced("r_showLightMaps", "1");
    Draw(lm);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 1);
    EXPECT_EQ(fakegl::Count(Bind(&lightmap)), 1);
    EXPECT_EQ(fakegl::CountPrefix("UseProgramObjectARB"), 0);   // the filter stage left no program current
    Cvar_SetForced("r_showLightMaps", "0");

    // r_dynamiclight 2: diffuse stages black, colour stages in colour.
    fakegl::Clear();
    Cvar_SetForced("r_dynamiclight", "2");
    Draw(Shader("d/mixed"));
    EXPECT_EQ(fakegl::Count("Color3f(0,0,0)"), 1);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 2);
    EXPECT_EQ(fakegl::Count(Bind(tr.blackImage)), 0);       // drawn with white, shaded black
    Cvar_SetForced("r_dynamiclight", "1");
}

TEST_F(StageIteratorTest, WithoutGLSLTheFixedFunctionStandsIn)
{
    tr.numLightmaps = 1;
    tr.lightmapImages[0] = tr.blackImage;
    ShaderRecord *lm = Shader("d/lm", 0);
    ShaderRecord *env = Shader("d/env");
    // As with r_ext_shader_objects 0 on a GLSL driver: the shading-language
    // flag is on but the shader-object row is off and its entries null.
    glExtCaps.shaderObjects = 0;
    jglUseProgramObjectARB = nullptr;
    jglUniform1fARB = nullptr;
    jglEnableVertexAttribArrayARB = nullptr;
    jglVertexAttribPointerARB = nullptr;
    Draw(lm);
    // The lightmap on unit 1 with the fixed function, then the filter stage.
    EXPECT_EQ(fakegl::Count("ActiveTextureARB(1)"), 1);
    EXPECT_EQ(fakegl::Count("Enable(0xde1)"), 1);
    EXPECT_EQ(fakegl::Count("Disable(0xde1)"), 1);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 2);
    // A reflection stage needs GLSL: skipped; the colour stage after it drawn.
    fakegl::Clear();
    Draw(env);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 1);
    // The light pass draws nothing at all.
    fakegl::Clear();
    ShaderRecord *light = R_GetShaderByHandle(RE_RegisterLightShader("lights/test"));
    RenderLight l{};
    backEnd.currentLight = &l;
    tess.iteratorKind = ITERATOR_LIGHTING;
    Draw(Shader("d/diffuse"), 1, light);
    tess.iteratorKind = ITERATOR_AMBIENT;
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 0);
}

TEST_F(StageIteratorTest, LightPassDrawsEachXYStageWithTheSurface)
{
    ShaderRecord *light = R_GetShaderByHandle(RE_RegisterLightShader("lights/test"));
    ASSERT_EQ(light->stageList[0]->kind, STAGE_ATTENUATION_Z);
    ASSERT_EQ(light->stageList[1]->kind, STAGE_ATTENUATION_XY);
    ASSERT_EQ(light->stageList[2]->kind, STAGE_ATTENUATION_XY);
    RenderLight l{};
    Vec3_Set(l.l.color, 2.0f, 0.5f, 0.25f);
    Vec3_Set(l.transformedCenter, 1, 2, 3);
    Mat4_Identity(l.localAttenuationMatrix);
    backEnd.currentLight = &l;
    tess.iteratorKind = ITERATOR_LIGHTING;
    const GPUProgram &omni = gpuPrograms[GPU_LIGHTING_D_OMNI];

    Draw(Shader("d/diffuse"), 2, light);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 2);     // one per XY stage
    EXPECT_EQ(fakegl::Count("UseProgramObjectARB(" + std::to_string(omni.program) + ")"), 1);
    EXPECT_EQ(fakegl::Count("Uniform3fARB(" + std::to_string(omni.u_LightColor) + ",1,0.5,0.25)"), 2);
    EXPECT_EQ(fakegl::Count("Uniform3fARB(" + std::to_string(omni.u_LightOrigin) + ",1,2,3)"), 2);
    EXPECT_EQ(fakegl::Count(Bind(tr.whiteImage)), 2);       // the diffuse map on unit 0, stage 1's XY on unit 1
    EXPECT_EQ(fakegl::CountPrefix("BlendFunc"), 0);         // the light pass owns the state
    EXPECT_EQ(backEnd.counters.lightIndexCount, 24);
    EXPECT_EQ(backEnd.counters.lightVertexCount, 16);

    // A light stage 1 that is not an XY attenuation stage draws nothing; the
    // XY stage after it still lights.
    fakegl::Clear();
    light->stageList[1]->kind = STAGE_COLOR;
    Draw(Shader("d/diffuse"), 1, light);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 1);

    // Non-interaction stages of the surface are not drawn in this pass.
    fakegl::Clear();
    Draw(Shader("d/add"), 1, light);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 0);

    // The stencil variant sets the face culling itself and counts its work.
    fakegl::Clear();
    tess.iteratorKind = ITERATOR_LIGHTING_STENCIL;
    backEnd.counters = BackEndCounters{};
    Draw(Shader("d/twosided"), 1, light);
    EXPECT_EQ(fakegl::Count("Disable(0xb44)"), 1);
    EXPECT_EQ(fakegl::Count("Enable(0xb44)"), 1);
    EXPECT_EQ(fakegl::Count("Enable(0x8037)"), 1);      // polygon offset fill
    EXPECT_EQ(fakegl::Count("Disable(0x8037)"), 1);
    EXPECT_EQ(backEnd.counters.lightIndexCount, 6);
    fakegl::Clear();
    Draw(Shader("d/diffuse"), 1, light);
    EXPECT_EQ(fakegl::Count("CullFace(0x404)"), 1);     // cull mode 0 culls the front faces
    backEnd.view.mirrorView = 1;
    Draw(Shader("d/diffuse"), 1, light);
    EXPECT_EQ(fakegl::Count("CullFace(0x405)"), 1);
    tess.iteratorKind = ITERATOR_AMBIENT;
}

TEST_F(StageIteratorTest, StageColours)
{
    ShaderTest_FillQuads(1);
    ShaderStage stage{};
    for (int i = 0; i < 4; i++) {
        memset(tess.vertexColors[i], 255, 3);
        tess.vertexColors[i][3] = 77;
    }
    tr.identityLight = 0.5f;
    stage.rgbGen = CGEN_VERTEX;
    stage.alphaGen = AGEN_VERTEX;
    RB_ComputeStageColors(&stage);
    EXPECT_EQ(tess.stageColors[0][0], 127);
    EXPECT_EQ(tess.stageColors[0][3], 77);

    stage.rgbGen = CGEN_ONE_MINUS_VERTEX;
    stage.alphaGen = AGEN_IDENTITY;
    tess.vertexColors[1][0] = 55;
    RB_ComputeStageColors(&stage);
    EXPECT_EQ(tess.stageColors[1][0], 100);
    EXPECT_EQ(tess.stageColors[1][3], 255);

    tr.identityLight = 1.0f;
    tr.identityLightByte = 255;
    stage.rgbGen = CGEN_IDENTITY_LIGHTING;
    stage.alphaGen = AGEN_ONE_MINUS_VERTEX;
    RB_ComputeStageColors(&stage);
    EXPECT_EQ(tess.stageColors[2][1], 255);
    EXPECT_EQ(tess.stageColors[2][3], 178);

    stage.rgbGen = CGEN_CONST;
    const byte constColor[4] = {1, 2, 3, 4};
    memcpy(stage.constColor, constColor, 4);
    stage.alphaGen = AGEN_CONST;
    RB_ComputeStageColors(&stage);
    EXPECT_EQ(memcmp(tess.stageColors[3], constColor, 4), 0);
    stage.rgbGen = CGEN_EXACT_VERTEX;
    RB_ComputeStageColors(&stage);
    EXPECT_EQ(tess.stageColors[1][0], 55);
    EXPECT_EQ(tess.stageColors[1][3], 4);

    // Portal alpha: 0 at the eye, 255 at or beyond the range.
    ShaderRecord sh{};
    sh.portalFadeRange = 16.0f;
    tess.shader = &sh;
    stage.rgbGen = CGEN_IDENTITY;
    stage.alphaGen = AGEN_PORTAL;
    Vec3_Set(backEnd.orientation.localEye, 0, 0, 0);
    tess.xyz[1][0] = 4.0f;
    tess.xyz[2][0] = 16.0f;
    tess.xyz[2][1] = 0.0f;
    tess.xyz[3][0] = 30.0f;
    tess.xyz[3][1] = 0.0f;
    RB_ComputeStageColors(&stage);
    EXPECT_EQ(tess.stageColors[0][3], 0);
    EXPECT_EQ(tess.stageColors[1][3], 63);
    EXPECT_EQ(tess.stageColors[2][3], 255);
    EXPECT_EQ(tess.stageColors[3][3], 255);
}

TEST_F(StageIteratorTest, StageTextureCoordinates)
{
    ShaderRecord sh{};
    strcpy(sh.name, "t/coords");
    tess.shader = &sh;
    ShaderTest_FillQuads(1);
    static TexCoordModifier mods[4];
    ShaderStage stage{};
    stage.textures[0].tcGen = TCGEN_LIGHTMAP;
    stage.textures[0].modifiers = mods;
    stage.textures[0].modifierCount = 3;
    mods[0].type = TMOD_EXPR_SHEAR;
    mods[1].type = TMOD_ENTITY_TRANSLATE;
    mods[2].type = TMOD_NONE;
    mods[3].type = 99;
    stage.textures[1].tcGen = TCGEN_NONE;
    stage.textures[1].modifiers = mods + 3;     // never applied: shares texture 0's
    stage.textures[1].modifierCount = 1;
    stage.textures[2].tcGen = TCGEN_VECTOR;
    Vec3_Set(stage.textures[2].projectionVectors[0], 0.5f, 0, 0);
    Vec3_Set(stage.textures[2].projectionVectors[1], 0, 0, 1);
    stage.textures[3].tcGen = TCGEN_ZERO;

    FrameEntity ent{};
    ent.e.entity.texCoordOffset[0] = 0.25f;
    ent.e.entity.texCoordOffset[1] = 1.5f;
    backEnd.currentEntity = &ent;
    tess.shaderTime = 1.0f;
    memset(tess.stageTexMatrices, 0, sizeof(tess.stageTexMatrices));
    RB_ComputeStageTexCoords(&stage);
    EXPECT_FLOAT_EQ(tess.stageTexCoords[0][2][0], 0.5f + 0.25f);    // lightmap s of vertex 2
    EXPECT_FLOAT_EQ(tess.stageTexCoords[0][2][1], 0.5f + 0.5f);
    EXPECT_EQ(tess.stageTexCoordsShared[0], 0);
    EXPECT_EQ(tess.stageTexCoordsShared[1], 1);
    EXPECT_FLOAT_EQ(tess.stageTexCoords[2][2][0], 4.0f);
    EXPECT_FLOAT_EQ(tess.stageTexCoords[3][1][0], 0.0f);
    for (int b = 0; b < 4; b++)
        EXPECT_EQ(tess.stageTexMatrices[b][0] + tess.stageTexMatrices[b][15], 2.0f);

    stage.textures[0].modifierCount = 4;
    mods[2].type = 99;
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { RB_ComputeStageTexCoords(&stage); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "ERROR: unknown texmod '99' in shader 't/coords'\n");
}

TEST_F(StageIteratorTest, AnimatedAndCinematicTextures)
{
    ImageRecord frames[4];
    StageTexture tex{};
    for (int i = 0; i < 4; i++) {
        frames[i] = *tr.whiteImage;
        frames[i].textureNumber = 3000 + i;
        tex.images[i] = &frames[i];
    }
    tex.frameCount = 4;
    tex.framesPerSecond = 2.0f;
    struct Case {
        float time;
        int image;
    } cases[] = {{0.6f, 1}, {2.1f, 0}, {-0.7f, 0}, {1.0f, 2}, {1.9f, 3}};
    for (const Case &c : cases) {
        glState.currentTextures[glState.currentUnit] = 0;
        tess.shaderTime = c.time;
        RB_BindStageTexture(&tex);
        EXPECT_EQ(glState.currentTextures[glState.currentUnit], 3000 + c.image) << c.time;
    }

    static int stepped, uploaded;
    ri.CIN_StepPlayback = [](int handle) { return stepped = handle + 100; };
    ri.CIN_UploadFrame = [](int handle) { uploaded = handle; };
    StageTexture video{};
    video.holdsCinematic = 1;
    video.cinematicHandle = 5;
    RB_BindStageTexture(&video);
    EXPECT_EQ(stepped, 105);
    EXPECT_EQ(uploaded, 5);
}

TEST_F(StageIteratorTest, LightStageMatrixTurnsTheAttenuation)
{
    static TexCoordModifier mods[2];
    const char *text = "3.1415927 / 180";
    Expr_Compile(&text, &mods[0].rotateExpression);
    mods[0].type = TMOD_EXPR_ROTATE;
    mods[1].type = TMOD_SCALE;      // ignored here
    ShaderStage xy{};
    xy.textures[0].modifiers = mods;
    xy.textures[0].modifierCount = 2;
    RenderLight light{};
    Mat4_Scaling(light.localAttenuationMatrix, 2, 2, 2);
    RB_ComputeLightStageMatrix(&light, &xy);
    const float c = cosf(5.0f * 3.1415927f / 180.0f), s = sinf(5.0f * 3.1415927f / 180.0f);
    EXPECT_NEAR(light.stageAttenuationMatrix[0], 2 * c, 1e-5);
    EXPECT_NEAR(light.stageAttenuationMatrix[1], 2 * s, 1e-5);
    EXPECT_NEAR(light.stageAttenuationMatrix[4], -2 * s, 1e-5);
    EXPECT_NEAR(light.stageAttenuationMatrix[10], 2.0f, 1e-6);
    // The centre (0.5, 0.5) stays where it is.
    EXPECT_NEAR(light.stageAttenuationMatrix[12], 0.5f - 0.5f * c + 0.5f * s, 1e-5);
    EXPECT_NEAR(light.stageAttenuationMatrix[13], 0.5f - 0.5f * s - 0.5f * c, 1e-5);
}

TEST_F(StageIteratorTest, SpecialStagesAndTheirUniforms)
{
    const GPUProgram &disp = gpuPrograms[GPU_DISPERSION_C];
    Draw(Shader("d/disperse"));
    EXPECT_EQ(fakegl::Count("Uniform3fARB(" + std::to_string(disp.u_EtaRatio) + ",1.1,1.08,1.06)"), 1);
    EXPECT_EQ(fakegl::Count("Uniform1fARB(" + std::to_string(disp.u_FresnelPower) + ",2)"), 1);
    EXPECT_EQ(fakegl::Count("Uniform1fARB(" + std::to_string(disp.u_FresnelBias) + ",1)"), 1);

    // Heat haze: the screen copied into "_contrastRender", the stage's
    // normal map on unit 1.
    fakegl::Clear();
    Draw(Shader("d/haze"));
    const ImageRecord *contrast = tr.contrastRenderImage;
    EXPECT_EQ(fakegl::Count("CopyTexSubImage2D(" + std::to_string(contrast->uploadWidth) + "," +
                            std::to_string(contrast->uploadHeight) + ")"), 1);
    EXPECT_EQ(fakegl::Count(Bind(contrast)), 1);
    const GPUProgram &haze = gpuPrograms[GPU_HEATHAZE];
    EXPECT_EQ(fakegl::Count("Uniform2fARB(" + std::to_string(haze.u_NPotScale) + ",0.625,0.9375)"), 1);
    EXPECT_EQ(fakegl::Count("UniformMatrix4fvARB(" + std::to_string(haze.u_ProjectionMatrixTranspose) + ")"), 1);

    // Bloom: contrast then blur, two copies, two draws.
    fakegl::Clear();
    Draw(Shader("d/bloom"));
    EXPECT_EQ(fakegl::CountPrefix("CopyTexSubImage2D"), 2);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 2);
    EXPECT_EQ(fakegl::Count("UseProgramObjectARB(" + std::to_string(gpuPrograms[GPU_CONTRAST].program) + ")"), 1);
    EXPECT_EQ(fakegl::Count("UseProgramObjectARB(" + std::to_string(gpuPrograms[GPU_BLUR].program) + ")"), 1);
    EXPECT_EQ(fakegl::Count("Uniform1fARB(" + std::to_string(gpuPrograms[GPU_BLUR].u_BlurMagnitude) + ",0.125)"), 1);
}

TEST_F(StageIteratorTest, FogPassAfterTheStages)
{
    static FogRecord fogs[2];
    static WorldRecord world;
    world.numFogs = 2;
    world.fogs = fogs;
    fogs[1].tcScale = 1.0f / 256.0f;
    tr.world = &world;
    ShaderRecord *sh = Shader("d/two");
    ASSERT_EQ(sh->fogDepthTest, 1);
    Draw(sh, 1, nullptr, 1);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 3);
    EXPECT_EQ(fakegl::Count(Bind(tr.fogImage)), 1);
    EXPECT_EQ(fakegl::Count("DepthFunc(0x202)"), 1);       // equal
    EXPECT_EQ(fakegl::Count("BlendFunc(0x302,0x303)"), 1);
}

TEST_F(StageIteratorTest, VertexArrayStateIsCached)
{
    fakegl::Clear();
    GL_VertexAttribsState(0xe7);
    const size_t first = fakegl::Calls().size();
    EXPECT_EQ(fakegl::Count("EnableVertexAttribArrayARB(8)"), 1);
    EXPECT_EQ(fakegl::Count("EnableVertexAttribArrayARB(13)"), 1);
    EXPECT_EQ(fakegl::Count("EnableClientState(0x8075)"), 1);      // normals
    GL_VertexAttribsState(0xe7);
    EXPECT_EQ(fakegl::Calls().size(), first);
    GL_VertexAttribsState(0x101);
    EXPECT_EQ(fakegl::Count("DisableVertexAttribArrayARB(9)"), 1);
    EXPECT_EQ(fakegl::Count("DisableClientState(0x8075)"), 1);
    EXPECT_EQ(fakegl::Count("EnableClientState(0x8076)"), 1);

    // Texture 1 sharing texture 0's coordinates: attribute 9 reads array 0.
    GL_VertexAttribsState(0x1f);
    tess.stageTexCoordsShared[1] = 1;
    fakegl::Clear();
    GL_VertexAttribPointers();
    EXPECT_EQ(fakegl::Count("VertexAttribPointerARB(9,2,0,tc0)"), 1);
    EXPECT_EQ(fakegl::Count("VertexAttribPointerARB(11,2,0,tc3)"), 1);
    tess.stageTexCoordsShared[1] = 0;
    fakegl::Clear();
    GL_VertexAttribPointers();
    EXPECT_EQ(fakegl::Count("VertexAttribPointerARB(9,2,0,tc1)"), 1);
}

TEST_F(StageIteratorTest, DebugOverlays)
{
    Cvar_SetForced("r_showTris", "1");
    Draw(Shader("d/add"));
    EXPECT_EQ(fakegl::Count("Color3f(1,1,1)"), 1);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 2);
    fakegl::Clear();
    tess.iteratorKind = ITERATOR_LIGHTING;
    TessBuffer *t = &tess;
    RB_DrawTris(t);
    EXPECT_EQ(fakegl::Count("Color3f(1,0,0)"), 1);
    EXPECT_EQ(fakegl::CountPrefix("DepthRange"), 2);
    tess.iteratorKind = ITERATOR_AMBIENT;
    Cvar_SetForced("r_showTris", "0");

    Cvar_SetForced("r_showNormals", "1");
    Cvar_SetForced("r_showTangentSpaces", "1");
    fakegl::Clear();
    Draw(Shader("d/add"));
    EXPECT_EQ(fakegl::Count("Begin"), 2);
    EXPECT_EQ(fakegl::CountPrefix("Vertex3fv"), 4 * 2 + 4 * 6);
}

}  // namespace
