// The per-light passes on the real GL with the GPU programs: a light's
// interaction makes its surface brighter than the same surface unlit, in
// the light's colour, and the stencil variant of the pass (no shadow
// volume falls on it) draws the same.  The interactions are made here, as
// the lighting code will queue them.
#include "frame_test_util.h"

namespace {

// A quad facing the eye (which looks along +x) at distance 100, with its
// normal, tangent space and coordinates: the polygon surfaces carry none.
struct LitQuad {
    int surfaceType;
    float left;             // y of its left edge; 20 units wide and high
};

void TessLitQuad(void *surface)
{
    const LitQuad *quad = (const LitQuad *)surface;
    RB_CheckOverflow(4, 6);
    const int base = tess.numVertexes;
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int v = 0; v < 4; v++) {
        float *xyz = tess.xyz[base + v];
        xyz[0] = 100;
        xyz[1] = quad->left - 20 * corners[v][0];
        xyz[2] = -10 + 20 * corners[v][1];
        Vec3_Set(tess.normals[base + v], -1, 0, 0);
        Vec3_Set(tess.tangents[base + v], 0, -1, 0);
        Vec3_Set(tess.binormals[base + v], 0, 0, 1);
        tess.texCoords[base + v][0][0] = corners[v][0];
        tess.texCoords[base + v][0][1] = corners[v][1];
        memset(tess.vertexColors[base + v], 255, 4);
    }
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; k++)
        tess.indexes[tess.numIndexes + k] = base + order[k];
    tess.numVertexes += 4;
    tess.numIndexes += 6;
}

class FrameLightGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RendererTest_Init();
        ShaderTest_AddImage("lights/squarelight1a.tga", 255, 255, 255, 255);
        ShaderTest_AddScript("frame.shader",
                             "frame/lit {\n  {\n    stage diffuseMap\n    map $white\n"
                             "    rgbGen const ( 0.2 0.2 0.2 )\n  }\n}\n"
                             "lights/frame {\n  lightFalloffImage $white\n  { map $white\n }\n}\n");
        Cvar_SetForced("r_ignorehwgamma", "1");
        RendererTest_StartRenderer();
        ASSERT_TRUE(R_GLSLAvailable());
        saved = rb_surfaceTable[SURF_FACE];
        rb_surfaceTable[SURF_FACE] = TessLitQuad;
    }
    void TearDown() override
    {
        rb_surfaceTable[SURF_FACE] = saved;
        RE_Shutdown(1);
    }

    // The light at (50, 0, 0), 200 units across, its matrices as the light
    // set-up makes them.
    void MakeLight(const float color[3])
    {
        light = RenderLight{};
        Vec3_Set(light.l.origin, 50, 0, 0);
        Vec3_Set(light.l.radius, 100, 100, 100);
        Vec3_Copy(color, light.l.color);
        Mat3_Identity(light.l.axis);
        Vec3_Copy(light.l.origin, light.worldCenter);
        Mat4_FromAxesAndOrigin(light.transformMatrix, light.l.axis[0], light.l.axis[1], light.l.axis[2],
                               light.l.origin);
        Mat4_InvertRigid(light.transformMatrix, light.inverseTransformMatrix);
        Mat4_Scaling(light.attenuationScaleMatrix, 0.01f, 0.01f, 0.01f);
        float half[16];
        Mat4_Translation(light.attenuationMatrix, 0.5f, 0.5f, 0.5f);
        Mat4_Scaling(half, 0.5f, 0.5f, 0.5f);
        Mat4_MultiplyInPlace(light.attenuationMatrix, half);
        Mat4_MultiplyInPlace(light.attenuationMatrix, light.attenuationScaleMatrix);
    }

    // Two quads, left and right of the middle; the light's interaction is
    // on the left one only.  Returns the two quads' centre colours.
    void Draw(byte left[4], byte right[4])
    {
        ShaderRecord *lit = R_GetShaderByHandle(RE_RegisterShaderMipped("frame/lit"));
        ShaderRecord *lightShader = R_GetShaderByHandle(RE_RegisterLightShader("lights/frame"));
        ASSERT_FALSE(lit->isDefault);
        static LitQuad quads[2] = {{SURF_FACE, 25}, {SURF_FACE, -5}};
        RE_BeginFrame(0);
        SceneDefinition fd = FrameTest_Scene(RDF_NOWORLDMODEL | RDF_NOLIGHTSCALE);
        RE_RenderScene(&fd);
        // The view's command: its surfaces and interactions put in by hand.
        RenderCommandList &list = frontEnd.frame->commands;
        DrawSurfsCommand *cmd = nullptr;
        for (int at = 0; at < list.used; at += R_RenderCommandSize(list.cmds + at)) {
            int id;
            memcpy(&id, list.cmds + at, 4);
            if (id == RCMD_DRAW_SURFACES)
                cmd = (DrawSurfsCommand *)(list.cmds + at);
        }
        ASSERT_NE(cmd, nullptr);
        static DrawSurface surfaces[2];
        for (int i = 0; i < 2; i++) {
            surfaces[i].sortKey = ((uint32_t)lit->sortPosition << 17) | (WORLD_ENTITY_NUMBER << 7);
            surfaces[i].surface = &quads[i].surfaceType;
        }
        static Interaction interaction;
        interaction = Interaction{};
        interaction.light = &light;
        interaction.lightShader = lightShader;
        interaction.entity = &worldEntity;
        interaction.surface = &quads[0].surfaceType;
        interaction.surfaceShader = lit;
        interaction.scissorWidth = 640;
        interaction.scissorHeight = 480;
        cmd->drawSurfs = surfaces;
        cmd->numDrawSurfs = 2;
        cmd->interactions = &interaction;
        cmd->numInteractions = 1;
        R_SubmitRenderCommands(0);
        jglReadPixels(320 - 48, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
        jglReadPixels(320 + 48, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    }

    RenderLight light;
    void (*saved)(void *);
};

TEST_F(FrameLightGLTest, ALitSurfaceIsBrighterInTheLightsColour)
{
    const float color[3] = {1, 0.5f, 0.25f};
    MakeLight(color);
    byte left[4], right[4];
    Draw(left, right);
    // Unlit: the ambient stage's constant colour alone.
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(right[k], 51, 1) << k;
    // Lit: brighter, most in red, least in blue.
    EXPECT_GT(left[0], right[0] + 40);
    EXPECT_GT(left[0], left[1]);
    EXPECT_GT(left[1], left[2]);
    EXPECT_GE(left[2], right[2]);
    EXPECT_GT(backEnd.counters.lightVertexCount + backEnd.counters.batchCount, 0);
}

TEST_F(FrameLightGLTest, TheStencilVariantDrawsTheSameWithoutShadows)
{
    const float color[3] = {0.5f, 1, 0.5f};
    MakeLight(color);
    byte plain[4], plainRight[4], stencil[4], stencilRight[4];
    Draw(plain, plainRight);
    Cvar_SetForced("cg_shadows", "3");
    Draw(stencil, stencilRight);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(stencil[k], plain[k], 2) << k;
        EXPECT_NEAR(stencilRight[k], plainRight[k], 2) << k;
    }
    EXPECT_GT(stencil[1], stencilRight[1] + 40);
    // The light phase counted its one batch; the GL state cache agrees with
    // GL again after the pass popped its attributes.
    EXPECT_GE(backEnd.counters.batchCount, 1);
    GLboolean blend = 2;
    jglGetBooleanv(GL_BLEND, &blend);
    EXPECT_EQ(blend != 0, (glState.stateBits & GLS_BLEND_BITS) != 0);
}

}  // namespace
