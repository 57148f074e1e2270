// The back end on the fake GL: the state cache filters and refuses, the 2D
// colour, the light-scale quads, culling in mirrors, raw pictures, and how
// the ambient and light passes batch what they draw.
#include "frame_test_util.h"

namespace {

class FrameBackEndTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        R_ClearGLStateCache();
        glState.stateBits = GLS_DEPTHMASK_TRUE | GLS_DEPTHTEST_DISABLE;
        fakegl::Clear();
    }

    // A three-corner polygon surface.
    ScenePoly Poly(PolyVertex *verts)
    {
        for (int i = 0; i < 3; i++) {
            verts[i] = PolyVertex{};
            verts[i].xyz[0] = (float)i;
            verts[i].xyz[1] = (float)(i * i);
        }
        ScenePoly poly{};
        poly.surfaceType = SURF_POLY;
        poly.numVerts = 3;
        poly.verts = verts;
        return poly;
    }

    uint32_t Key(ShaderRecord *shader, int entity, int fog = 0)
    {
        return ((uint32_t)shader->sortPosition << 17) | ((uint32_t)entity << 7) | ((uint32_t)fog << 2);
    }

    void OpenView()
    {
        backEnd.view = ViewParameters{};
        backEnd.view.viewportWidth = 640;
        backEnd.view.viewportHeight = 480;
        for (int i = 0; i < 3; i++)
            backEnd.view.eye.axis[i][i] = 1;
        Mat4_Identity(backEnd.view.world.modelViewMatrix);
        Mat4_Identity(backEnd.view.world.transformMatrix);
        Mat3_Identity(backEnd.view.world.axis);
        backEnd.scene = SceneState{};
        backEnd.scene.entities = frontEnd.frame->entities;
        backEnd.scene.numEntities = 4;
        for (int i = 0; i < 4; i++) {
            FrameEntity &e = frontEnd.frame->entities[i];
            e = FrameEntity{};
            e.e.entity.reType = RT_MODEL;
            Mat3_Identity(e.e.entity.axis);
        }
    }
};

TEST_F(FrameBackEndTest, StateCacheMakesNoCallForTheSameWord)
{
    const unsigned bits = GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLS_DEPTHFUNC_EQUAL;
    GL_State(bits);
    const size_t first = fakegl::Calls().size();
    EXPECT_GT(first, 0u);
    EXPECT_EQ(fakegl::Count("BlendFunc(0x302,0x303)"), 1);
    EXPECT_EQ(fakegl::Count("DepthFunc(0x202)"), 1);
    GL_State(bits);
    EXPECT_EQ(fakegl::Calls().size(), first);
    EXPECT_EQ(glState.stateBits, bits);
    // Only what differs is set.
    fakegl::Clear();
    GL_State(bits | GLS_STENCILTEST_ENABLE);
    EXPECT_EQ(fakegl::Calls(), std::vector<std::string>{"Enable(0xb90)"});
}

TEST_F(FrameBackEndTest, BadBlendBitsAreRefusedBeforeAnyCall)
{
    struct Case {
        unsigned bits;
        const char *message;
    } cases[] = {
        {0x3 | GLS_DSTBLEND_ONE | GLS_DEPTHFUNC_EQUAL, "GL_State: invalid src blend state bits\n"},
        {GLS_SRCBLEND_ONE | 0x600 | GLS_DEPTHFUNC_EQUAL, "GL_State: invalid dst blend state bits\n"},
    };
    for (const Case &c : cases) {
        const unsigned before = glState.stateBits;
        fakegl::Clear();
        std::string message;
        EXPECT_EQ(Test_CatchError([&] { GL_State(c.bits); }, &message), ERRLVL_DROP);
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(fakegl::Calls().empty());   // GL and the cache still agree
        EXPECT_EQ(glState.stateBits, before);
    }
    // An alpha-test combination outside the table leaves the test as it was.
    GL_State(GLS_DEPTHMASK_TRUE | GLS_ATEST_GT_0);
    fakegl::Clear();
    GL_State(GLS_DEPTHMASK_TRUE | GLS_ATEST_GT_0 | GLS_ATEST_LT_80);
    EXPECT_EQ(fakegl::CountPrefix("AlphaFunc"), 0);
    EXPECT_EQ(glState.stateBits & GLS_ATEST_BITS, (unsigned)GLS_ATEST_GT_0);
}

TEST_F(FrameBackEndTest, TextureUnitsEnvironmentsAndBinds)
{
    EXPECT_EQ(Test_CatchError([] { GL_SelectTexture(7); }), -1);
    std::string message;
    EXPECT_EQ(Test_CatchError([] { GL_SelectTexture(8); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "GL_SelectTexture: unit = 8");
    EXPECT_EQ(glState.currentUnit, 7);
    GL_SelectTexture(0);

    EXPECT_EQ(Test_CatchError([] { GL_TexEnv(GL_ADD); }), -1);
    EXPECT_EQ(Test_CatchError([] { GL_TexEnv(GL_BLEND); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "GL_TexEnv: invalid env '3042' passed\n");
    EXPECT_EQ(glState.texEnv[0], GL_ADD);

    fakegl::Clear();
    GL_Bind(tr.whiteImage);
    GL_Bind(tr.whiteImage);
    EXPECT_EQ(fakegl::CountPrefix("BindTexture"), 1);
    EXPECT_EQ(tr.whiteImage->frameUsed, tr.frameCount);
    Test_StartPrintCapture();
    GL_Bind(nullptr);
    EXPECT_EQ(Test_StopPrintCapture(), "GL_Bind: NULL image\n");
    EXPECT_EQ(glState.currentTextures[0], tr.defaultImage->textureNumber);
    // r_nobind binds the small light image in place of any other.
    Cvar_SetForced("r_nobind", "1");
    GL_Bind(tr.whiteImage);
    EXPECT_EQ(glState.currentTextures[0], tr.dlightImage->textureNumber);
}

TEST_F(FrameBackEndTest, TwoDimensionalColourKeepsTheLowByte)
{
    struct Case {
        float in;
        int out;
    } cases[] = {{1.0f, 255}, {0.5f, 127}, {1.5f, 126}, {0, 0}, {2.0f, 254}};
    for (const Case &c : cases) {
        SetColorCommand cmd{RCMD_SET_COLOR, {c.in, c.in, c.in, 1}};
        EXPECT_EQ(RB_SetColor(&cmd), &cmd + 1);
        EXPECT_EQ(backEnd.color2D[0], c.out) << c.in;
        EXPECT_EQ(backEnd.color2D[3], 255);
    }
}

TEST_F(FrameBackEndTest, LightScaleQuads)
{
    struct Case {
        const char *scale;
        int flags;
        std::vector<std::string> colours;
    } cases[] = {
        {"2", 0, {"Color3f(1,1,1)"}},
        {"3", 0, {"Color3f(1,1,1)", "Color3f(0.75,0.75,0.75)"}},
        {"4", 0, {"Color3f(1,1,1)", "Color3f(1,1,1)"}},
        {"1.5", 0, {"Color3f(0.75,0.75,0.75)"}},
        {"1", 0, {}},
        {"0.5", 0, {}},
        {"2", RDF_NOLIGHTSCALE, {}},
    };
    for (const Case &c : cases) {
        Cvar_SetForced("r_lightScale", c.scale);
        backEnd.scene.rdFlags = c.flags;
        glState.stateBits = GLS_DEPTHMASK_TRUE;
        fakegl::Clear();
        RB_RenderLightScale();
        std::vector<std::string> colours;
        for (const std::string &call : fakegl::Calls())
            if (!call.compare(0, 8, "Color3f("))
                colours.push_back(call);
        EXPECT_EQ(colours, c.colours) << c.scale;
        if (!c.colours.empty())
            EXPECT_EQ(fakegl::Count("BlendFunc(0x306,0x300)"), 1);  // destination colour, source colour
    }
}

TEST_F(FrameBackEndTest, MirrorViewsCullTheOtherFace)
{
    struct Case {
        int mirror, type;
        const char *call;
    } cases[] = {
        {0, 0, "CullFace(0x404)"}, {0, 1, "CullFace(0x405)"}, {1, 0, "CullFace(0x405)"}, {1, 1, "CullFace(0x404)"},
    };
    for (const Case &c : cases) {
        glState.cullType = -1;
        backEnd.view.mirrorView = c.mirror;
        fakegl::Clear();
        GL_SetCullType(c.type);
        EXPECT_EQ(fakegl::Count(c.call), 1) << c.mirror << " " << c.type;
        GL_SetCullType(c.type);
        EXPECT_EQ(fakegl::CountPrefix("CullFace"), 1);
    }
    fakegl::Clear();
    GL_SetCullType(2);
    EXPECT_EQ(fakegl::Calls(), std::vector<std::string>{"Disable(0xb44)"});
}

TEST_F(FrameBackEndTest, RawPicturesMustBePowersOfTwo)
{
    static byte data[256 * 256 * 4];
    std::string message;
    EXPECT_EQ(Test_CatchError([] { Draw_StretchRaw(0, 0, 640, 480, 320, 256, data, 0, 1); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Draw_StretchRaw: size not a power of 2: 320 by 256");
    fakegl::Clear();
    EXPECT_EQ(Test_CatchError([] { Draw_StretchRaw(0, 0, 640, 480, 256, 256, data, 0, 1); }), -1);
    EXPECT_EQ(fakegl::Count("TexImage2D"), 1);
    EXPECT_EQ(fakegl::Count("Begin"), 1);
    EXPECT_EQ(tr.scratchImage[0]->width, 256);
    // The same size again: a sub-image update when dirty, nothing otherwise.
    fakegl::Clear();
    Draw_StretchRaw(0, 0, 640, 480, 256, 256, data, 0, 1);
    RE_UploadCinematicFrame(256, 256, 256, 256, data, 0, 0);
    EXPECT_EQ(fakegl::Count("TexImage2D"), 0);
    EXPECT_EQ(fakegl::Count("TexSubImage2D"), 1);
    // A scratch number outside the table is refused, not followed.
    Test_StartPrintCapture();
    RE_UploadCinematicFrame(256, 256, 256, 256, data, IMAGE_SCRATCH_COUNT, 1);
    EXPECT_EQ(Test_StopPrintCapture(), "WARNING: RE_UploadCinematicFrame: bad scratch image 32\n");
}

TEST_F(FrameBackEndTest, AmbientPassBatchesByKeyShaderAndMergableEntities)
{
    OpenView();
    ShaderRecord *a = Shader("frame/a"), *b = Shader("frame/b"), *merge = Shader("frame/merge");
    PolyVertex verts[3];
    ScenePoly poly = Poly(verts);
    struct Case {
        std::vector<uint32_t> keys;
        int batches;
    } cases[] = {
        {{Key(a, 1), Key(a, 1), Key(a, 1)}, 1},
        {{Key(a, 1), Key(b, 1)}, 2},
        {{Key(a, 1), Key(a, 2)}, 2},                            // a is not entity-mergable
        {{Key(merge, 1), Key(merge, 2), Key(merge, WORLD_ENTITY_NUMBER)}, 1},
        {{Key(a, 1, 0), Key(a, 1, 1)}, 2},                      // another fog
        {{}, 0},
    };
    for (const Case &c : cases) {
        std::vector<DrawSurface> surfaces;
        for (uint32_t key : c.keys)
            surfaces.push_back(DrawSurface{key, &poly.surfaceType});
        backEnd.counters.shaderCount = 0;
        tess.numIndexes = tess.numVertexes = 0;
        RB_RenderDrawSurfaces(0, surfaces.data(), (int)surfaces.size());
        EXPECT_EQ(backEnd.counters.shaderCount, c.batches) << c.keys.size();
    }
}

TEST_F(FrameBackEndTest, AmbientPassSetsEachEntitysTimeAndDepthRange)
{
    OpenView();
    ShaderRecord *merge = Shader("frame/merge");
    PolyVertex verts[3];
    ScenePoly poly = Poly(verts);
    frontEnd.frame->entities[1].e.entity.timeOffset = 0.25f;
    frontEnd.frame->entities[2].e.entity.renderFlags = RF_DEPTHHACK;
    DrawSurface surfaces[] = {{Key(merge, 1), &poly.surfaceType},
                              {Key(merge, 2), &poly.surfaceType},
                              {Key(merge, WORLD_ENTITY_NUMBER), &poly.surfaceType}};
    fakegl::Clear();
    RB_RenderDrawSurfaces(10, surfaces, 3);
    // Entity 2 asks for the depth hack, the world after it ends it.
    std::vector<std::string> ranges;
    for (const std::string &call : fakegl::Calls())
        if (!call.compare(0, 10, "DepthRange"))
            ranges.push_back(call);
    EXPECT_EQ(ranges.size(), 2u);
    EXPECT_EQ(backEnd.scene.floatTime, 10);      // restored after the pass
    EXPECT_EQ(backEnd.currentEntity, &worldEntity);
}

TEST_F(FrameBackEndTest, LightPassWalksEachLightsChainAndBatchesAlongIt)
{
    OpenView();
    ShaderRecord *a = Shader("frame/a"), *b = Shader("frame/b");
    ShaderRecord *lightShader = shaderRegistry.defaultDynamicLightShader;
    ASSERT_NE(lightShader, nullptr);
    PolyVertex verts[3];
    ScenePoly poly = Poly(verts);
    static RenderLight lights[2];
    for (RenderLight &l : lights) {
        l = RenderLight{};
        Mat4_Identity(l.inverseTransformMatrix);
        Mat4_Identity(l.attenuationMatrix);
    }
    lights[1].worldCenter[0] = 5;
    FrameEntity *e1 = &frontEnd.frame->entities[1];
    e1->e.entity.origin[0] = 2;
    // Light 0: world with a, world with a, entity 1 with a, world with b;
    // light 1: one record, shadow only.
    Interaction it[5] = {};
    FrameEntity *entities[5] = {&worldEntity, &worldEntity, e1, &worldEntity, &worldEntity};
    ShaderRecord *shaders[5] = {a, a, a, b, a};
    for (int i = 0; i < 5; i++) {
        it[i].light = &lights[i < 4 ? 0 : 1];
        it[i].lightShader = lightShader;
        it[i].entity = entities[i];
        it[i].surface = &poly.surfaceType;
        it[i].surfaceShader = shaders[i];
        it[i].next = i < 3 ? &it[i + 1] : nullptr;
    }
    it[4].shadowOnly = 1;
    backEnd.counters.shaderCount = 0;
    RB_RenderInteractions(0, it, 5);
    // Batches: (a, world) x2 records, (a, entity 1), (b, world); light 1's
    // shadow-only record tesselates nothing.
    EXPECT_EQ(backEnd.counters.shaderCount, 3);
    EXPECT_EQ(tess.iteratorKind, ITERATOR_AMBIENT);
    // The last light's centre in the world's space is its world centre.
    EXPECT_EQ(lights[1].transformedCenter[0], 5);
    EXPECT_EQ(lights[0].transformedCenter[0], 0);
}

}  // namespace
