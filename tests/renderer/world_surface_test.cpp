// Surface tesselation, shadow volumes, the sky iterator and the flare pool
// on the fake GL: what each tesselator writes into the buffer, where the
// limits are, and the GL calls of the immediate-mode drawers.
#include "world_test_util.h"

#include <math.h>

namespace {

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WorldTest_Init();
        memset(&entity, 0, sizeof(entity));
        Mat3_Identity(entity.e.entity.axis);
        memset(entity.e.entity.color, 255, 4);
        backEnd.currentEntity = &entity;
        Mat3_Identity(backEnd.orientation.axis);
        Mat3_Identity(backEnd.view.eye.axis);
        RB_BeginSurface(shaderRegistry.defaultShader, nullptr, 0, 0, 0, nullptr);
        fakegl::Clear();
    }
    void Tesselate(void *surface) { rb_surfaceTable[*(int *)surface](surface); }
    FrameEntity entity;
};

TEST_F(SurfaceTest, PolygonsFanAndRefuseWhatCannotFit)
{
    std::vector<PolyVertex> verts(1000);
    for (int i = 0; i < 1000; i++)
        Vec3_Set(verts[(size_t)i].xyz, (float)i, 0, 0);
    ScenePoly poly{SURF_POLY, 0, 0, 3, verts.data()};
    Tesselate(&poly);
    EXPECT_EQ(tess.numVertexes, 3);
    ASSERT_EQ(tess.numIndexes, 3);
    EXPECT_EQ(tess.indexes[2], 2);
    poly.numVerts = 5;
    Tesselate(&poly);
    EXPECT_EQ(tess.numIndexes, 3 + 9);
    EXPECT_EQ(tess.indexes[3], 3);      // fans from its first vertex
    EXPECT_EQ(tess.indexes[11], 7);
    poly.numVerts = 1000;
    std::string error;
    Test_CatchError([&] { Tesselate(&poly); }, &error);
    EXPECT_EQ(error, "RB_CheckOverflow: verts > MAX (1000 > 1000)");
}

TEST_F(SurfaceTest, BadSkipAndDisplayListSurfaces)
{
    int bad = SURF_BAD, skip = SURF_SKIP;
    Test_StartPrintCapture();
    Tesselate(&bad);
    Tesselate(&skip);
    EXPECT_EQ(Test_StopPrintCapture(), "Bad surface tesselated.\n");
    DisplayListSurface list{SURF_DISPLAY_LIST, 7};
    Tesselate(&list);
    EXPECT_EQ(fakegl::Count("CallList"), 1);
    EXPECT_EQ(tess.numVertexes, 0);
}

// A precached light's triangles replace the face's own; the shadow pass
// writes no tangent space.
TEST_F(SurfaceTest, FacesTakeTheLightIndexesAndSkipTangentsInShadowPasses)
{
    std::vector<byte> block(offsetof(PlanarFace, points) + 4 * sizeof(FacePoint) + 6 * sizeof(int));
    PlanarFace *face = (PlanarFace *)block.data();
    face->surfaceType = SURF_FACE;
    face->numPoints = 4;
    face->numIndexes = 6;
    face->ofsIndexes = (int)(offsetof(PlanarFace, points) + 4 * sizeof(FacePoint));
    int *own = (int *)(block.data() + face->ofsIndexes);
    const int ownIndexes[6] = {0, 1, 2, 0, 2, 3};
    memcpy(own, ownIndexes, sizeof(ownIndexes));
    for (int i = 0; i < 4; i++) {
        face->points[i].xyz[0] = (float)i;
        face->points[i].normal[2] = 1;
        face->points[i].color[0] = (byte)(10 * i);
    }
    int lightIndexes[3] = {0, 2, 3};
    RB_BeginSurface(shaderRegistry.defaultShader, nullptr, 0, 0, 3, lightIndexes);
    tess.numVertexes = 2;       // something already in the buffer
    tess.numIndexes = 0;
    Tesselate(face);
    ASSERT_EQ(tess.numIndexes, 3);
    EXPECT_EQ(tess.indexes[1], 2 + 2);
    EXPECT_EQ(tess.numVertexes, 6);
    EXPECT_EQ(tess.vertexColors[5][0], 30);
    EXPECT_EQ(tess.normals[3][2], 1);

    RB_BeginSurface(shaderRegistry.defaultShader, nullptr, 0, 1, 0, nullptr);
    tess.normals[0][2] = 42;
    Tesselate(face);
    EXPECT_EQ(tess.numIndexes, 6);
    EXPECT_EQ(tess.normals[0][2], 42);     // left alone
}

// An MD3 surface in memory: header, triangles, coordinates, two frames.
struct Md3Block {
    std::vector<byte> bytes;
    Md3Surface *surface() { return (Md3Surface *)bytes.data(); }
};
Md3Block MakeMd3(int verts, int triangles)
{
    Md3Block b;
    const int ofsTriangles = (int)sizeof(Md3Surface), ofsSt = ofsTriangles + triangles * 12;
    const int ofsXyz = ofsSt + verts * 8, end = ofsXyz + verts * 8 * 2;
    b.bytes.assign((size_t)end, 0);
    Md3Surface *s = b.surface();
    s->ident = SURF_MD3;
    s->numFrames = 2;
    s->numVerts = verts;
    s->numTriangles = triangles;
    s->ofsTriangles = ofsTriangles;
    s->ofsSt = ofsSt;
    s->ofsXyzNormals = ofsXyz;
    s->ofsEnd = end;
    int *tris = (int *)(b.bytes.data() + ofsTriangles);
    for (int t = 0; t < triangles; t++) {
        tris[t * 3] = 0;
        tris[t * 3 + 1] = (t + 1) % verts;
        tris[t * 3 + 2] = (t + 2) % verts;
    }
    Md3Vertex *xyz = (Md3Vertex *)(b.bytes.data() + ofsXyz);
    for (int i = 0; i < verts; i++) {
        xyz[i].xyz[0] = (short)(64 * i);            // frame 0
        xyz[i].xyz[1] = (short)(64 * ((i * i) % 5));
        xyz[verts + i].xyz[0] = (short)(64 * i + 640);  // frame 1, 10 units on
        xyz[verts + i].xyz[1] = xyz[i].xyz[1];
    }
    return b;
}

TEST_F(SurfaceTest, Md3FramesAndLimits)
{
    Md3Block b = MakeMd3(4, 2);
    RefEntity &e = entity.e.entity;
    e.frame = e.previousFrame = 1;
    e.previousFrameWeight = 0.75f;      // ignored: the frames are equal
    Tesselate(b.surface());
    EXPECT_FLOAT_EQ(tess.xyz[3][0], 3 + 10);
    EXPECT_EQ(tess.numIndexes, 6);
    e.frame = 0;
    e.previousFrame = 1;
    e.previousFrameWeight = 0.25f;
    Tesselate(b.surface());
    EXPECT_FLOAT_EQ(tess.xyz[4 + 3][0], 3 + 2.5f);
    // Tangent space from the triangles: all in the z = 0 plane.
    EXPECT_NEAR(fabsf(tess.normals[5][2]), 1, 0.01f);

    Md3Block big = MakeMd3(999, 1999);
    RB_BeginSurface(shaderRegistry.defaultShader, nullptr, 0, 0, 0, nullptr);
    Tesselate(big.surface());
    EXPECT_EQ(tess.numVertexes, 999);
    std::string error;
    Md3Block over = MakeMd3(1000, 10);
    Test_CatchError([&] { Tesselate(over.surface()); }, &error);
    EXPECT_EQ(error, "RB_CheckOverflow: verts > MAX (1000 > 1000)");
    Md3Block tris = MakeMd3(10, 2000);
    Test_CatchError([&] { Tesselate(tris.surface()); }, &error);
    EXPECT_EQ(error, "RB_CheckOverflow: indices > MAX (6000 > 6000)");
}

TEST_F(SurfaceTest, SkeletalMeshesPoseOnlyWithTheirFlag)
{
    SkeletalJoint joint{};
    Mat4_Identity(joint.baseMatrix);
    joint.baseMatrix[12] = 100;         // the bind pose: 100 along x
    SkeletalMesh mesh{1, &joint, 0, nullptr};
    SkeletalWeight weights[1] = {{0, 1.0f, {1, 2, 3}}};
    SkeletalVertex verts[3] = {{{0, 0}, 0, 1, nullptr}, {{1, 0}, 0, 1, nullptr}, {{0, 1}, 0, 1, nullptr}};
    int indexes[3] = {0, 1, 2};
    SkeletalSurface s{SURF_MD5, "", 0, 3, verts, 3, indexes, 1, weights, &mesh};
    Mat4_Identity(entity.e.pose.bones[0]);
    entity.e.pose.bones[0][13] = 50;    // the pose: 50 along y
    Tesselate(&s);
    EXPECT_FLOAT_EQ(tess.xyz[0][0], 101);
    EXPECT_FLOAT_EQ(tess.xyz[0][1], 2);
    entity.e.entity.renderFlags = RF_SKELETON_BOUNDS;
    Tesselate(&s);
    EXPECT_FLOAT_EQ(tess.xyz[3][0], 1);
    EXPECT_FLOAT_EQ(tess.xyz[3][1], 52);
}

TEST_F(SurfaceTest, SpritesBeamsRailsAndBolts)
{
    int surface = SURF_ENTITY;
    RefEntity &e = entity.e.entity;
    e.reType = RT_SPRITE;
    e.radius = 8;
    Vec3_Set(e.origin, 100, 0, 0);
    Tesselate(&surface);
    ASSERT_EQ(tess.numVertexes, 4);
    // Corner 0 is origin + left + up: the view's y and z axes.
    EXPECT_FLOAT_EQ(tess.xyz[0][1], 8);
    EXPECT_FLOAT_EQ(tess.xyz[0][2], 8);
    e.rotation = 90;    // left and up swap roles: left is -up, up is left
    Tesselate(&surface);
    EXPECT_NEAR(tess.xyz[4][1], 8, 1e-4f);
    EXPECT_NEAR(tess.xyz[4][2], -8, 1e-4f);

    // A beam draws at once, a strip around its own start, in red.
    e.reType = RT_BEAM;
    Vec3_Copy(e.origin, e.previousOrigin);
    fakegl::Clear();
    Tesselate(&surface);
    EXPECT_EQ(fakegl::Count("Begin"), 0);       // no length, nothing
    e.previousOrigin[0] = 200;
    Tesselate(&surface);
    EXPECT_EQ(fakegl::Count("Begin"), 1);
    EXPECT_EQ(fakegl::Count("Vertex3fv"), 14);

    const int before = tess.numVertexes;
    e.reType = RT_RAIL_CORE;
    memset(e.color, 200, 3);
    Tesselate(&surface);
    EXPECT_EQ(tess.numVertexes, before + 4);
    EXPECT_EQ(tess.vertexColors[before][0], 50);        // the first takes a quarter
    EXPECT_EQ(tess.vertexColors[before + 1][0], 200);
    e.reType = RT_LIGHTNING;
    Tesselate(&surface);
    EXPECT_EQ(tess.numVertexes, before + 4 + 16);
    EXPECT_EQ(tess.numIndexes, 6 * 2 + 6 + 24);

    // Rings: shorter than a segment, one; ten segments long, nine, the
    // first a step from the start.
    e.reType = RT_RAIL_RINGS;
    RB_BeginSurface(shaderRegistry.defaultShader, nullptr, 0, 0, 0, nullptr);
    Vec3_Set(e.previousOrigin, 0, 0, 0);
    Vec3_Set(e.origin, 20, 0, 0);
    Tesselate(&surface);
    EXPECT_EQ(tess.numVertexes, 4);
    EXPECT_NEAR(tess.xyz[0][0], 0, 1e-4f);
    Vec3_Set(e.origin, 320, 0, 0);
    Tesselate(&surface);
    EXPECT_EQ(tess.numVertexes, 4 + 36);
    EXPECT_NEAR(tess.xyz[4][0], 32, 1e-4f);
    EXPECT_NEAR(tess.xyz[4 + 32][0], 32 * 9, 1e-4f);

    // Any other kind without a model: its axes, from the local origin.
    e.reType = RT_MODEL;
    fakegl::Clear();
    Tesselate(&surface);
    EXPECT_EQ(fakegl::Count("Begin"), 1);
    EXPECT_EQ(fakegl::Count("Vertex3fv"), 3);
}

// Grid rows come in bands that fit the buffer, never reaching its last
// (sentinel) slots; far away only the corner lines are used.
TEST_F(SurfaceTest, GridBandsAndLevelOfDetail)
{
    std::vector<DrawVertex> c(9 * 65);
    for (int j = 0; j < 65; j++)
        for (int i = 0; i < 9; i++) {
            DrawVertex &v = c[(size_t)(j * 9 + i)];
            memset(&v, 0, sizeof(v));
            v.xyz[0] = i * 16.0f;
            v.xyz[1] = j * 16.0f;
            v.xyz[2] = (i % 2) * 6.0f + (j % 2) * 6.0f;
        }
    GridSurface *g = R_SubdividePatch(9, 65, c.data());
    ASSERT_EQ(g->height, 9);
    ASSERT_EQ(g->width, 65);
    Vec3_Set(backEnd.view.eye.origin, 0, 0, 100);
    Tesselate(g);
    EXPECT_EQ(tess.numVertexes, 65 * 9);
    EXPECT_EQ(tess.numIndexes, 64 * 8 * 6);
    // A second one does not fit whole: flushed in bands, sentinels clear.
    Tesselate(g);
    EXPECT_EQ(tess.xyz[SHADER_MAX_VERTEXES - 1][0], 0);
    EXPECT_EQ(tess.indexes[SHADER_MAX_INDEXES - 1], 0);
    EXPECT_LT(tess.numVertexes, SHADER_MAX_VERTEXES);

    R_FreeGridSurface(g);

    // A patch bending too little to be split, from far away: only its
    // corner lines.
    std::vector<DrawVertex> one(9);
    for (int i = 0; i < 9; i++) {
        memset(&one[(size_t)i], 0, sizeof(DrawVertex));
        Vec3_Set(one[(size_t)i].xyz, (i % 3) * 64.0f, (i / 3) * 64.0f, i == 4 ? 6.0f : 0.0f);
    }
    g = R_SubdividePatch(3, 3, one.data());
    RB_BeginSurface(shaderRegistry.defaultShader, nullptr, 0, 0, 0, nullptr);
    Vec3_Set(backEnd.view.eye.origin, 64, 64, 100);
    Tesselate(g);
    EXPECT_EQ(tess.numVertexes, g->width * g->height);
    RB_BeginSurface(shaderRegistry.defaultShader, nullptr, 0, 0, 0, nullptr);
    Vec3_Set(backEnd.view.eye.origin, -100000, 0, 0);
    Tesselate(g);
    EXPECT_EQ(tess.numVertexes, 4);
    EXPECT_EQ(tess.numIndexes, 6);
    R_FreeGridSurface(g);
}

TEST_F(SurfaceTest, FlaresFacingTheViewerAreAdded)
{
    Flare_Clear();
    backEnd.view.viewportWidth = 640;
    backEnd.view.viewportHeight = 480;
    // An eye at the origin looking down +x through a plain projection.
    float m[16] = {};
    m[0] = 1;
    m[5] = 1;
    m[10] = -1;
    m[11] = -1;
    m[14] = -8;
    memcpy(backEnd.view.projectionMatrix, m, sizeof(m));
    Mat4_Copy(flipMatrix, backEnd.orientation.modelViewMatrix);
    MapFlare flare{SURF_FLARE, {100, 0, 0}, {-1, 0, 0}, {1, 1, 1}};
    const int adds = backEnd.counters.flareAdds;
    Tesselate(&flare);
    EXPECT_EQ(backEnd.counters.flareAdds, adds + 1);
    flare.normal[0] = 1;        // facing away
    Tesselate(&flare);
    EXPECT_EQ(backEnd.counters.flareAdds, adds + 1);
}

// ---------------------------------------------------------------------------
// Shadow volumes

class ShadowTest : public SurfaceTest {
protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        glConfig.stencilBits = 8;
        memset(&light, 0, sizeof(light));
        Vec3_Set(light.transformedCenter, 0, 0, 100);
        backEnd.currentLight = &light;
        entity.inView = 1;
    }
    void Vertex(float x, float y, float z)
    {
        Vec3_Set(tess.xyz[tess.numVertexes], x, y, z);
        tess.numVertexes++;
    }
    void Triangle(int a, int b, int c)
    {
        tess.indexes[tess.numIndexes++] = a;
        tess.indexes[tess.numIndexes++] = b;
        tess.indexes[tess.numIndexes++] = c;
    }
    RenderLight light;
};

TEST_F(ShadowTest, ASingleLitTriangleHasThreeSilhouetteEdges)
{
    Vertex(0, 0, 0);
    Vertex(10, 0, 0);
    Vertex(0, 10, 0);
    Triangle(0, 1, 2);      // (b - a) x (c - a) points up, to the light
    const int before = backEnd.counters.shadowVertexCount;
    RB_ShadowVolume();
    // Three strips of four and two caps of three, twice without two-sided
    // stencil (one pass per face direction).
    const int perPass = 3 * 4 + 3 + 3;
    const int passes = (glExtCaps.stencilWrap && jglActiveStencilFaceEXT) ? 1 : 2;
    EXPECT_EQ(backEnd.counters.shadowVertexCount - before, passes * perPass);
    EXPECT_FLOAT_EQ(tess.xyz[3][2], -100);      // copies point away from the light
    EXPECT_FLOAT_EQ(tess.xyz[3][3], 0);
}

TEST_F(ShadowTest, AClosedMeshCastsOnlyAlongItsBorder)
{
    // A tetrahedron under the light, wound outwards.
    Vertex(0, 0, 10);       // apex, towards the light
    Vertex(-10, -10, 0);
    Vertex(10, -10, 0);
    Vertex(0, 10, 0);
    Triangle(1, 3, 2);      // base, facing down: unlit
    Triangle(0, 1, 2);      // the sides face out and up: lit
    Triangle(0, 2, 3);
    Triangle(0, 3, 1);
    Vec3_Set(light.transformedCenter, 0, 0, 100);
    glExtCaps.stencilWrap = 1;
    jglActiveStencilFaceEXT = nullptr;      // one-sided: two passes
    const int before = backEnd.counters.shadowVertexCount;
    RB_ShadowVolume();
    // The three upper faces are lit; the border is the base's three edges:
    // three strips, three front and three back cap triangles per pass.
    EXPECT_EQ(backEnd.counters.shadowVertexCount - before, 2 * (3 * 4 + 3 * 3 + 3 * 3));
    EXPECT_EQ(fakegl::CountPrefix("CullFace"), 2);
}

TEST_F(ShadowTest, LimitsAndTheDebugView)
{
    for (int i = 0; i < 500; i++)
        Vertex((float)i, 0, 0);
    Triangle(0, 1, 2);
    RB_ShadowVolume();
    EXPECT_EQ(fakegl::Count("Begin"), 0);       // 500 vertexes cast nothing
    tess.numVertexes = 3;
    Vec3_Set(tess.xyz[2], 0, 10, 0);
    glConfig.stencilBits = 3;
    RB_ShadowVolume();
    EXPECT_EQ(fakegl::Count("Begin"), 0);
    glConfig.stencilBits = 8;
    Cvar_SetForced("r_showShadowVolumes", "1");
    RB_ShadowVolume();
    EXPECT_GT(fakegl::Count("Begin"), 0);
    EXPECT_EQ(fakegl::Count("StencilOp"), 0);   // the stencil buffer is untouched
}

TEST_F(ShadowTest, ProjectedShadowLiesOnThePlane)
{
    entity.e.entity.shadowPlaneZ = -20;
    Vec3_Set(entity.lightDirection, 0, 0, 1);   // straight above
    Vertex(5, 6, 30);
    RB_ProjectionShadowDeform();
    EXPECT_FLOAT_EQ(tess.xyz[0][0], 5);
    EXPECT_FLOAT_EQ(tess.xyz[0][1], 6);
    EXPECT_FLOAT_EQ(tess.xyz[0][2], -20);
    // A light 80 degrees off the plane normal is steepened to light . up 0.5.
    Vec3_Set(entity.lightDirection, sinf(JM_DEG2RAD(80)), 0, cosf(JM_DEG2RAD(80)));
    tess.numVertexes = 1;
    Vec3_Set(tess.xyz[0], 0, 0, 0);
    RB_ProjectionShadowDeform();
    const float lx = sinf(JM_DEG2RAD(80)), lz = 0.5f;
    EXPECT_NEAR(tess.xyz[0][2], -20, 1e-4f);
    EXPECT_NEAR(tess.xyz[0][0], -lx / lz * 20, 1e-3f);
}

// ---------------------------------------------------------------------------
// Sky

class SkyTest : public SurfaceTest {
protected:
    ShaderRecord *Sky(const char *stages)
    {
        ShaderTest_AddScript("sky.shader", std::string("sky/test\n{\n surfaceparm sky\n skyparms - 128 -\n") + stages +
                                               "}\n");
        ShaderTest_StartShaders();
        ShaderRecord *sky = R_FindOrBuildShader("sky/test", LMI_VERTEX, 1);
        EXPECT_TRUE(sky->hasSky);
        backEnd.view.farDistance = 1024;
        Vec3_Set(backEnd.view.eye.origin, 0, 0, 0);
        RB_BeginSurface(sky, nullptr, 0, 0, 0, nullptr);
        fakegl::Clear();
        return sky;
    }
    // A sky polygon all around the eye (a box of two triangles a side,
    // without the bottom), so that every upper face shows.
    void Around(void)
    {
        const float s = 100;
        const float quads[5][4][3] = {
            {{s, -s, -s}, {s, s, -s}, {s, s, s}, {s, -s, s}}, {{-s, s, -s}, {-s, -s, -s}, {-s, -s, s}, {-s, s, s}},
            {{s, s, -s}, {-s, s, -s}, {-s, s, s}, {s, s, s}}, {{-s, -s, -s}, {s, -s, -s}, {s, -s, s}, {-s, -s, s}},
            {{-s, -s, s}, {s, -s, s}, {s, s, s}, {-s, s, s}}};
        for (const auto &q : quads) {
            const int v = tess.numVertexes;
            for (int k = 0; k < 4; k++)
                Vec3_Copy(q[k], tess.xyz[v + k]);
            tess.numVertexes += 4;
            const int tris[6] = {0, 1, 2, 0, 2, 3};
            for (int k = 0; k < 6; k++)
                tess.indexes[tess.numIndexes++] = v + tris[k];
        }
    }
};

// Many cloud stages still build the cloud vertexes once.
TEST_F(SkyTest, CloudsOfManyStagesFitTheBuffer)
{
    std::string stages;
    for (int i = 0; i < 8; i++)
        stages += " {\n  map $white\n  blendfunc add\n }\n";
    Sky(stages.c_str());
    Around();
    std::string error;
    EXPECT_LT(Test_CatchError([] { Sky_StageIterator(); }, &error), 0) << error;
    // Five faces of 9 x 9 points.
    EXPECT_EQ(tess.numVertexes, 5 * 81);
    EXPECT_EQ(tess.numIndexes, 5 * 64 * 6);
    EXPECT_EQ(backEnd.skyDrawn, 1);
}

TEST_F(SkyTest, DepthRangeAndFastSky)
{
    Sky(" {\n  map $white\n }\n");
    Around();
    Sky_StageIterator();
    EXPECT_EQ(fakegl::Count("DepthRange"), 2);     // (1, 1), then (0, 1) again
    // No outer box: nothing is bound for it.
    Sky(" {\n  map $white\n }\n");
    Cvar_SetForced("r_fastsky", "1");
    backEnd.skyDrawn = 0;
    Around();
    Sky_StageIterator();
    EXPECT_EQ(fakegl::Count("DepthRange"), 0);
    EXPECT_EQ(backEnd.skyDrawn, 0);
}

TEST_F(SkyTest, AShaderWithoutStagesDrawsNoClouds)
{
    Sky("");
    Around();
    Sky_StageIterator();
    EXPECT_EQ(tess.numVertexes, 0);
    EXPECT_EQ(fakegl::CountPrefix("DrawElements"), 0);
}

// ---------------------------------------------------------------------------
// Flares

TEST_F(SurfaceTest, FlarePoolAndViewportEdges)
{
    Flare_Clear();
    ViewParameters &view = backEnd.view;
    view.viewportWidth = 640;
    view.viewportHeight = 480;
    view.frameNumber = 10;
    Mat4_Identity(view.projectionMatrix);
    Mat4_Identity(backEnd.orientation.modelViewMatrix);
    const vec3f_t white = {1, 1, 1};
    // Clip space is the point itself here: x, y in -1..1, z in -1..1.
    static int identities[130];
    for (int i = 0; i < 130; i++) {
        const vec3f_t p = {-0.9f + 0.01f * i, 0, 0.5f};
        Flare_Add(&identities[i], 0, p, white, nullptr);
    }
    // The right edge maps to x = 640: outside the viewport.
    const vec3f_t edge = {1.0f - 1e-7f, 0, 0.5f};
    static int edgeIdentity;
    Flare_Add(&edgeIdentity, 0, edge, white, nullptr);
    Cvar_SetForced("r_flares", "1");
    backEnd.scene.rdFlags = RDF_NOWORLDMODEL;
    backEnd.counters.flareTests = 0;
    Flare_RenderAll();
    // 128 records: the 129th and 130th found none free.
    EXPECT_EQ(backEnd.counters.flareTests, 128);
}

}  // namespace
