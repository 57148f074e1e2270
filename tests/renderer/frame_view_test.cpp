// View setup and the draw-surface sort: keys, the radix sort against a
// comparison sort, the portal walk's checks, the projection, the frustum
// culling and the entity passes.
#include <algorithm>
#include <random>

#include "frame_test_util.h"

namespace {

class FrameViewTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        r_skipBackEnd->intValue = 1;
    }

    ViewParameters View(float fovX = 90, float fovY = 90)
    {
        ViewParameters parms{};
        parms.viewportWidth = 640;
        parms.viewportHeight = 480;
        parms.fovX = fovX;
        parms.fovY = fovY;
        parms.eye.axis[0][0] = parms.eye.axis[1][1] = parms.eye.axis[2][2] = 1;
        return parms;
    }

    // A scene whose arrays are the frame buffer's, as RE_RenderScene sets them.
    void OpenScene()
    {
        frontEnd.scene = SceneState{};
        frontEnd.scene.drawSurfs = frontEnd.frame->drawSurfs;
        frontEnd.scene.interactions = frontEnd.frame->interactions;
        frontEnd.scene.entities = frontEnd.frame->entities;
    }
};

TEST_F(FrameViewTest, SortKeysPackShaderEntityAndFog)
{
    OpenScene();
    ShaderRecord *a = Shader("frame/a");
    frontEnd.shiftedEntityNum = 37 << QSORT_ENTITYNUM_SHIFT;
    int surface = SURF_SKIP;
    R_QueueDrawSurface(&surface, a, 21);
    const DrawSurface &ds = frontEnd.scene.drawSurfs[0];
    EXPECT_EQ(ds.sortKey, ((uint32_t)a->sortPosition << 17) | (37u << 7) | (21u << 2));
    EXPECT_EQ(ds.surface, &surface);
    int entity, fog;
    ShaderRecord *shader;
    R_UnpackSortKey(ds.sortKey, &entity, &shader, &fog);
    EXPECT_EQ(entity, 37);
    EXPECT_EQ(shader, a);
    EXPECT_EQ(fog, 21);
}

TEST_F(FrameViewTest, RadixSortMatchesAStableComparisonSort)
{
    std::mt19937 random(7);
    for (int count : {1, 2, 255, 4096, (int)MAX_DRAWSURFS}) {
        for (uint32_t mask : {0xffffffffu, 0x00000f0cu, 0x7ffe0000u}) {
            std::vector<DrawSurface> surfaces((size_t)count);
            for (int i = 0; i < count; i++) {
                surfaces[(size_t)i].sortKey = random() & mask;
                surfaces[(size_t)i].surface = (int *)(intptr_t)(i + 1);     // queue order
            }
            std::vector<DrawSurface> expected = surfaces;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const DrawSurface &x, const DrawSurface &y) { return x.sortKey < y.sortKey; });
            R_RadixSortDrawSurfaces(surfaces.data(), count);
            for (int i = 0; i < count; i++) {
                ASSERT_EQ(surfaces[(size_t)i].sortKey, expected[(size_t)i].sortKey) << count << " " << i;
                ASSERT_EQ(surfaces[(size_t)i].surface, expected[(size_t)i].surface) << count << " " << i;
            }
        }
    }
}

TEST_F(FrameViewTest, AViewWithoutAreaQueuesNothing)
{
    OpenScene();
    for (int size : {0, -1}) {
        ViewParameters parms = View();
        parms.viewportWidth = size;
        const int views = frontEnd.viewCount;
        R_ProcessView(&parms);
        parms = View();
        parms.viewportHeight = size;
        R_ProcessView(&parms);
        EXPECT_EQ(frontEnd.viewCount, views);
    }
    EXPECT_EQ(List().used, 0);
}

TEST_F(FrameViewTest, ASurfaceOfSortZeroIsADropErrorNamingItsShader)
{
    OpenScene();
    ShaderRecord *a = Shader("frame/a");
    const float sort = a->sortValue;
    a->sortValue = SS_BAD;
    frontEnd.shiftedEntityNum = WORLD_ENTITY_NUMBER << QSORT_ENTITYNUM_SHIFT;
    int surface = SURF_SKIP;
    R_QueueDrawSurface(&surface, a, 0);
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { R_SortAndSubmitView(frontEnd.scene.drawSurfs, 1, nullptr, 0); }, &message),
              ERRLVL_DROP);
    EXPECT_EQ(message, "Shader 'frame/a'with sort == SS_BAD");
    a->sortValue = sort;
}

TEST_F(FrameViewTest, ProjectionHasAFarPlaneOnlyBeyondTheNearOne)
{
    struct Case {
        const char *znear, *zfar;
        float m10, m14;
    } cases[] = {
        {"4", "0", -1.0f, -8.0f},
        {"4", "8000", -(8000.0f + 4) / (8000 - 4), -2 * 8000.0f * 4 / (8000 - 4)},
        {"4", "2", -1.0f, -8.0f},
        {"1", "100", -101.0f / 99, -200.0f / 99},
    };
    for (const Case &c : cases) {
        Cvar_SetForced("r_znear", c.znear);
        Cvar_SetForced("r_zfar", c.zfar);
        OpenScene();
        ViewParameters parms = View(90, 60);
        R_ProcessView(&parms);
        const float *m = frontEnd.view.projectionMatrix;
        EXPECT_FLOAT_EQ(m[0], 1.0f);                    // 90 degrees: tan 45 = 1
        EXPECT_FLOAT_EQ(m[5], 1.0f / tanf(JM_DEG2RAD(30.0f)));
        EXPECT_FLOAT_EQ(m[10], c.m10) << c.zfar;
        EXPECT_FLOAT_EQ(m[11], -1.0f);
        EXPECT_FLOAT_EQ(m[14], c.m14) << c.zfar;
        EXPECT_EQ(m[15], 0.0f);
    }
}

TEST_F(FrameViewTest, TheWorldToEyeMatrixFlipsTheAxes)
{
    OpenScene();
    ViewParameters parms = View();
    parms.eye.origin[0] = 10;
    parms.eye.origin[1] = 20;
    parms.eye.origin[2] = 30;
    R_ProcessView(&parms);
    // A point 5 ahead, 2 to the left and 1 up lands at x -2, y 1, z -5.
    const vec4f_t point = {15, 22, 31, 1};
    vec4f_t eye;
    Mat4_TransformVec4(frontEnd.view.world.modelViewMatrix, point, eye);
    EXPECT_NEAR(eye[0], -2, 1e-5);
    EXPECT_NEAR(eye[1], 1, 1e-5);
    EXPECT_NEAR(eye[2], -5, 1e-5);
    EXPECT_EQ(frontEnd.view.world.transformMatrix[0], 1.0f);
    EXPECT_EQ(frontEnd.view.world.localEye[2], 30.0f);
    // The near plane faces forward r_znear ahead of the eye.
    EXPECT_FLOAT_EQ(frontEnd.view.frustum[4].distance, 10 + r_znear->floatValue);
}

TEST_F(FrameViewTest, FrustumCullingOfSpheresAndBoxes)
{
    OpenScene();
    ViewParameters parms = View();
    R_ProcessView(&parms);
    Mat3_Identity(frontEnd.currentOrientation.axis);
    Vec3_Clear(frontEnd.currentOrientation.origin);
    struct Case {
        float x, y, z, radius;
        int result;
    } spheres[] = {
        {100, 0, 0, 10, 0},         // ahead
        {100, 100, 0, 10, 1},       // on the left plane
        {100, 200, 0, 10, 2},       // left of it
        {-50, 0, 0, 10, 2},         // behind the eye
        {0, 0, 0, 1, 1},            // at the eye
    };
    for (const Case &c : spheres) {
        const vec3f_t p = {c.x, c.y, c.z};
        EXPECT_EQ(R_CullSphereToView(p, c.radius), c.result) << c.x << " " << c.y;
        EXPECT_EQ(R_CullLocalSphereToView(p, c.radius), c.result);
        const float box[6] = {c.x - c.radius, c.y - c.radius, c.z - c.radius,
                              c.x + c.radius, c.y + c.radius, c.z + c.radius};
        EXPECT_EQ(R_CullBoxToView(box), c.result) << c.x << " " << c.y;
    }
    // In a placement moved 300 to the left, the box ahead is outside.
    frontEnd.currentOrientation.origin[1] = 300;
    const float box[6] = {90, -10, -10, 110, 10, 10};
    EXPECT_EQ(R_CullBoxToView(box), 2);
    Cvar_SetForced("r_nocull", "1");
    EXPECT_EQ(R_CullBoxToView(box), 1);
    const vec3f_t behind = {-50, 0, 0};
    EXPECT_EQ(R_CullSphereToView(behind, 1), 1);
}

TEST_F(FrameViewTest, FirstAndThirdPersonEntitiesByViewKind)
{
    OpenScene();
    ShaderRecord *a = Shader("frame/a");
    RefEntity e{};
    e.reType = RT_SPRITE;
    e.shaderHandle = a->handle;
    e.radius = 4;
    e.renderFlags = RF_FIRST_PERSON;
    RE_AddRefEntityToScene(&e);
    e.renderFlags = RF_THIRD_PERSON;
    RE_AddRefEntityToScene(&e);
    e.renderFlags = 0;
    e.reType = RT_PORTALSURFACE;
    RE_AddRefEntityToScene(&e);
    frontEnd.scene.numEntities = 3;

    // A normal view: the first-person entity only; a portal view: the
    // third-person one only.  The portal entity draws in neither.
    for (int portal : {0, 1}) {
        frontEnd.scene.numDrawSurfs = 0;
        for (int i = 0; i < 3; i++)
            frontEnd.frame->entities[i].inView = 0;
        frontEnd.view.portalView = portal;
        R_AddEntitySurfaces();
        ASSERT_EQ(frontEnd.scene.numDrawSurfs, 1) << portal;
        int entity, fog;
        ShaderRecord *shader;
        R_UnpackSortKey(frontEnd.scene.drawSurfs[0].sortKey, &entity, &shader, &fog);
        EXPECT_EQ(entity, portal ? 1 : 0);
        EXPECT_EQ(shader, a);
        EXPECT_EQ(*frontEnd.scene.drawSurfs[0].surface, SURF_ENTITY);
        EXPECT_EQ(frontEnd.frame->entities[0].inView, portal ? 0 : 1);
    }
    Cvar_SetForced("r_drawentities", "0");
    frontEnd.scene.numDrawSurfs = 0;
    R_AddEntitySurfaces();
    EXPECT_EQ(frontEnd.scene.numDrawSurfs, 0);
}

TEST_F(FrameViewTest, ModelEntitiesWithoutAModelDrawTheDefaultShader)
{
    OpenScene();
    RefEntity e{};
    e.reType = RT_MODEL;
    e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1;
    RE_AddRefEntityToScene(&e);
    e.reType = RT_POLY;
    RE_AddRefEntityToScene(&e);
    frontEnd.scene.numEntities = 1;
    R_AddEntitySurfaces();
    ASSERT_EQ(frontEnd.scene.numDrawSurfs, 1);
    int entity, fog;
    ShaderRecord *shader;
    R_UnpackSortKey(frontEnd.scene.drawSurfs[0].sortKey, &entity, &shader, &fog);
    EXPECT_EQ(shader, shaderRegistry.defaultShader);
    // A polygon entity is not drawable.
    frontEnd.scene.numEntities = 2;
    std::string message;
    EXPECT_EQ(Test_CatchError([] { R_AddEntitySurfaces(); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "R_AddEntitySurfaces: Bad reType");
}

TEST_F(FrameViewTest, AViewStopsQueuingAtTheEndOfTheArray)
{
    OpenScene();
    ShaderRecord *a = Shader("frame/a");
    int surface = SURF_SKIP;
    frontEnd.scene.numDrawSurfs = MAX_DRAWSURFS - 2;
    for (int i = 0; i < 5; i++)
        R_QueueDrawSurface(&surface, a, 0);
    EXPECT_EQ(frontEnd.scene.numDrawSurfs, MAX_DRAWSURFS);
    // Nothing was written past the array: the interactions behind it are
    // untouched.
    EXPECT_EQ(frontEnd.frame->interactions[0].light, nullptr);
}

TEST_F(FrameViewTest, EntityPlacementAndItsLocalEye)
{
    OpenScene();
    ViewParameters parms = View();
    parms.eye.origin[0] = 100;
    R_ProcessView(&parms);
    FrameEntity entity{};
    RefEntity &e = entity.e.entity;
    e.reType = RT_MODEL;
    e.origin[0] = 10;
    // Turned 90 degrees about z and scaled by 2.
    e.axis[0][1] = 2;
    e.axis[1][0] = -2;
    e.axis[2][2] = 2;
    e.axisScaled = 1;
    Orientation o;
    R_SetupEntityOrientation(&entity, &frontEnd.view, &o);
    // The eye is 90 ahead of the entity along world x: along its local -y,
    // 90 x 2 (the axis) x 1/2 (the scale) = 90.
    EXPECT_NEAR(o.localEye[0], 0, 1e-4);
    EXPECT_NEAR(o.localEye[1], -90, 1e-4);
    // Local to world and back.
    const vec4f_t local = {1, 2, 3, 1};
    vec4f_t world, back;
    Mat4_TransformVec4(o.transformMatrix, local, world);
    Mat4_TransformVec4(o.inverseTransformMatrix, world, back);
    EXPECT_NEAR(world[0], 10 - 4, 1e-5);
    EXPECT_NEAR(world[1], 2, 1e-5);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(back[k], local[k], 1e-5);
    // Other kinds take the view's world placement.
    e.reType = RT_SPRITE;
    R_SetupEntityOrientation(&entity, &frontEnd.view, &o);
    EXPECT_EQ(memcmp(o.modelViewMatrix, frontEnd.view.world.modelViewMatrix, sizeof(o.modelViewMatrix)), 0);
}

TEST_F(FrameViewTest, TangentFramesAreOrthonormalAndFaceTheReference)
{
    const vec3f_t p0 = {0, 0, 0}, p1 = {4, 0, 0}, p2 = {0, 2, 0};
    const float st0[2] = {0, 0}, st1[2] = {1, 0}, st2[2] = {0, 1};
    for (float facing : {1.0f, -1.0f}) {
        const vec3f_t reference = {0, 0, facing};
        vec3f_t t{}, b{}, n{};
        R_TriangleTangentFrame(t, b, n, p0, p1, p2, st0, st1, st2, reference);
        EXPECT_NEAR(Vec3_Dot(t, b), 0, 1e-4);
        EXPECT_NEAR(Vec3_Dot(t, n), 0, 1e-4);
        EXPECT_NEAR(Vec3_Length(n), 1, 5e-3);
        EXPECT_GT(Vec3_Dot(n, reference), 0);
        EXPECT_NEAR(t[0], 1, 5e-3);
    }
    // Degenerate coordinates still give a usable frame.
    const float same[2] = {0.5f, 0.5f};
    const vec3f_t up = {0, 0, 1};
    vec3f_t t{}, b{}, n{};
    R_TriangleTangentFrame(t, b, n, p0, p1, p2, same, same, same, up);
    EXPECT_NEAR(Vec3_Length(t), 1, 5e-3);
    EXPECT_NEAR(Vec3_Dot(n, up), 1, 5e-3);
    R_TexCoordTangents(t, b, p0, p1, p2, same, same, same);
    EXPECT_NEAR(Vec3_Length(t), 1, 5e-3);
    vec3f_t normal;
    R_TriangleNormal(normal, p0, p1, p2);
    EXPECT_NEAR(normal[2], -1, 5e-3);       // (c - a) x (b - a)
}

}  // namespace
