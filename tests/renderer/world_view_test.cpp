// The world in views: visibility of leafs by cluster and area, the frustum
// walk, surface culling, brush models, the far distance, lights and their
// interactions and scissors, entity lighting from the light grid, mirrors
// and portals, and mark fragments.
#include "world_test_util.h"

#include <math.h>

#include <array>

namespace {

const float up[3] = {0, 0, 1};

std::vector<std::vector<float>> Square(float z, float size = 64)
{
    return {{-size, -size, z}, {size, -size, z}, {size, size, z}, {-size, size, z}};
}

TEST_F(WorldViewTest, AreaMaskRemarksInTheSameCluster)
{
    LoadReferenceRooms();
    Cvar_SetForced("r_nocull", "1");
    SceneDefinition fd = Scene(-256, 0, 100);
    Render(fd);
    const int all = frontEnd.counters.leafs;
    const int stamp = worldState.visibilityStamp;
    Render(fd);
    EXPECT_EQ(worldState.visibilityStamp, stamp);       // marks kept
    fd.areaMask[0] = 1 << 1;        // hide area 1 (rooms b and c)
    Render(fd);
    EXPECT_EQ(worldState.visibilityStamp, stamp + 1);
    EXPECT_LT(frontEnd.counters.leafs, all);
    EXPECT_GT(frontEnd.counters.leafs, 0);
}

TEST_F(WorldViewTest, NoWorldFlagAndFarDistance)
{
    LoadReferenceRooms();
    SceneDefinition fd = Scene(-256, 0, 100);
    Render(fd);
    // The farthest corner of what room a sees.
    EXPECT_GT(frontEnd.view.farDistance, 500);
    EXPECT_LT(frontEnd.view.farDistance, 2500);
    fd.rdFlags = RDF_NOWORLDMODEL;
    Render(fd);
    EXPECT_FLOAT_EQ(frontEnd.view.farDistance, 2048);
    EXPECT_EQ(frontEnd.scene.numDrawSurfs, 0);
}

TEST_F(WorldViewTest, PointsVisibleAndLeafsWithoutAWorld)
{
    const vec3f_t a = {-256, 0, 100}, wall = {-520, 0, 100};
    std::string error;
    Test_CatchError([&] { RE_PointVisibleFromPoint(a, a); }, &error);
    EXPECT_EQ(error, "R_PointInLeaf: bad model");
    LoadReferenceRooms();
    EXPECT_EQ(RE_PointVisibleFromPoint(a, wall), 0);    // inside a wall: no cluster
    EXPECT_EQ(R_PointInLeaf(a)->cluster, 0);
}

// A front-sided face is drawn from up to 8 units behind its plane.
TEST_F(WorldViewTest, FacePlaneCulling)
{
    MapBuilder map;
    map.AddFace(Square(0, 200), up);
    WorldTest_Load(map.Build());
    struct Case {
        float z;
        int drawn;
    } cases[] = {{50, 1}, {-7, 1}, {-9, 0}};
    for (const Case &c : cases) {
        Render(Scene(0, 0, c.z, c.z > 0 ? 90 : -90));
        EXPECT_EQ(frontEnd.scene.numDrawSurfs, c.drawn) << c.z;
    }
    Cvar_SetForced("r_facePlaneCull", "0");
    Render(Scene(0, 0, -9, -90));
    EXPECT_EQ(frontEnd.scene.numDrawSurfs, 1);
}

TEST_F(WorldViewTest, BrushModelEntities)
{
    LoadReferenceRooms();
    RefEntity door{};
    door.reType = RT_MODEL;
    door.modelHandle = RE_RegisterModel("*1");
    ASSERT_GT(door.modelHandle, 0);
    Mat3_Identity(door.axis);
    RE_AddRefEntityToScene(&door);
    Render(Scene(-256, 0, 64));
    int doorSurfaces = 0;
    for (int i = 0; i < frontEnd.scene.numDrawSurfs; i++) {
        int entity, fog;
        ShaderRecord *shader;
        R_UnpackSortKey(frontEnd.scene.drawSurfs[i].sortKey, &entity, &shader, &fog);
        doorSurfaces += entity == 0;
    }
    EXPECT_GT(doorSurfaces, 0);
    EXPECT_EQ(frontEnd.scene.entities[0].cullResult != 2, 1);
    EXPECT_FLOAT_EQ(frontEnd.scene.entities[0].worldBounds[1][2], 128);
    // Moved far behind the eye it is culled whole.
    door.origin[0] = -2000;
    RE_ResetScene();
    RE_AddRefEntityToScene(&door);
    Render(Scene(-256, 0, 64));
    EXPECT_EQ(frontEnd.scene.entities[0].cullResult, 2);
}

TEST_F(WorldViewTest, SceneLights)
{
    LoadReferenceRooms();
    RefDlight l{};
    Mat3_Identity(l.axis);
    Vec3_Set(l.radius, 100, 100, 100);
    Vec3_Set(l.color, 1, 1, 1);
    // Behind the eye (which looks along +x): counted out, nothing queued.
    Vec3_Set(l.origin, -480, 0, 100);
    RE_AddRefDlightToScene(&l);
    Render(Scene(-256, 0, 100));
    EXPECT_EQ(frontEnd.counters.dlightBoxOut, 1);
    EXPECT_EQ(frontEnd.scene.numInteractions, 0);
    // In front: the floor and walls it reaches, chained in order.
    RE_ResetScene();
    Vec3_Set(l.origin, -150, 0, 60);
    RE_AddRefDlightToScene(&l);
    Render(Scene(-500, 0, 100));
    ASSERT_GT(frontEnd.scene.numInteractions, 0);
    EXPECT_EQ(frontEnd.counters.dynamicLights, 1);
    const Interaction *first = &frontEnd.scene.interactions[0];
    int chained = 0;
    for (const Interaction *it = first; it; it = it->next)
        chained++;
    EXPECT_EQ(chained, frontEnd.scene.numInteractions);
    EXPECT_EQ(first->lightShader, shaderRegistry.defaultDynamicLightShader);
    EXPECT_EQ(first->entity, &worldEntity);
    EXPECT_LT(first->scissorWidth, 640);
    // With the eye inside the light box the scissor is the whole view.
    RE_ResetScene();
    RE_AddRefDlightToScene(&l);
    Render(Scene(-150, 0, 100));
    ASSERT_GT(frontEnd.scene.numInteractions, 0);
    EXPECT_EQ(frontEnd.scene.interactions[0].scissorWidth, 640);
    EXPECT_EQ(frontEnd.scene.interactions[0].scissorHeight, 480);
    // A light of another kind is accepted by the scene and refused here.
    RE_ResetScene();
    l.rlType = 1;
    RE_AddRefDlightToScene(&l);
    std::string error;
    const SceneDefinition fd = Scene(-256, 0, 100);
    Test_CatchError([&] { RE_RenderScene(&fd); }, &error);
    EXPECT_EQ(error, "R_AddDlightInteractions: Bad rlType");
}

// The box planes of a turned light are its box's faces.
TEST(Lights, PlanesFollowTheLightsAxes)
{
    RenderLight light{};
    Vec3_Set(light.l.origin, 100, 0, 0);
    Vec3_Set(light.l.radius, 10, 20, 30);
    // Turned 90 degrees about z: its x axis is the world's y.
    Vec3_Set(light.l.axis[0], 0, 1, 0);
    Vec3_Set(light.l.axis[1], -1, 0, 0);
    Vec3_Set(light.l.axis[2], 0, 0, 1);
    R_ComputeLightPlanes(&light);
    const vec3f_t inside = {100 - 19, 9, 29}, outside = {100, 11, 0};
    for (int i = 0; i < 6; i++)
        EXPECT_GT(Vec3_Dot(inside, light.frustum[i].normal) - light.frustum[i].distance, 0) << i;
    int behind = 0;
    for (int i = 0; i < 6; i++)
        behind += Vec3_Dot(outside, light.frustum[i].normal) - light.frustum[i].distance < 0;
    EXPECT_EQ(behind, 1);
    EXPECT_EQ(light.frustum[2].axialType, PLANE_NON_AXIAL);
}

TEST(Lights, EntityLightingFromTheGrid)
{
    WorldTest_Init();
    SceneState scene{};
    FrameEntity entity{};
    Mat3_Identity(entity.e.entity.axis);
    // No world: 150 of light from the sun's direction, plus 32 of ambient,
    // held to the identity light.
    R_ComputeEntityLighting(&scene, &entity);
    EXPECT_FLOAT_EQ(entity.ambientLight[0], (150 + 32) * tr.identityLight);
    EXPECT_FLOAT_EQ(entity.directedLight[0], 150 * tr.identityLight);
    EXPECT_EQ(entity.ambientLightBytes[3], 255);
    R_ComputeEntityLighting(&scene, &entity);       // once a frame
    EXPECT_EQ(entity.lightingDone, 1);

    // A grid of 2 x 2 x 2 points, four of them inside walls.
    MapBuilder map;
    map.AddFace(Square(0), up);
    map.modelMins[0] = map.modelMins[1] = map.modelMins[2] = 0;
    map.modelMaxs[0] = map.modelMaxs[1] = 64;
    map.modelMaxs[2] = 128;
    map.autoLightGrid = false;
    for (int i = 0; i < 8; i++) {
        const byte lit[8] = {20, 20, 20, 50, 50, 50, 0, 0}, wall[8] = {};
        const byte *p = (i & 1) ? lit : wall;      // the points at x = 64 are lit
        map.lightGrid.insert(map.lightGrid.end(), p, p + 8);
    }
    WorldTest_Load(map.Build());
    float ambient[3], directed[3], direction[3];
    const vec3f_t point = {16, 32, 64};
    ASSERT_EQ(RE_SampleLightGridAtPoint(point, ambient, directed, direction), 1);
    // Only the lit points count, their weight (0.25) scaled up to 1.
    EXPECT_NEAR(ambient[0], 40 * 0.6f, 1e-3f);
    EXPECT_NEAR(directed[0], 100, 1e-3f);
    EXPECT_NEAR(direction[2], 1, 1e-4f);
    Cvar_SetForced("r_ambientScale", "0");
    entity = FrameEntity{};
    Mat3_Identity(entity.e.entity.axis);
    Vec3_Copy(point, entity.e.entity.origin);
    R_ComputeEntityLighting(&scene, &entity);
    EXPECT_FLOAT_EQ(entity.ambientLight[0], 32 * tr.identityLight);
}

TEST_F(WorldViewTest, MirrorsAndPortalsAreFoundNearTheirPlane)
{
    LoadReferenceRooms();
    RefEntity portal{};
    portal.reType = RT_PORTALSURFACE;
    Mat3_Identity(portal.axis);
    // 65 units off the mirror's plane (y = 760): not found.
    Vec3_Set(portal.origin, -256, 760 - 65, 100);
    Vec3_Copy(portal.origin, portal.previousOrigin);
    RE_AddRefEntityToScene(&portal);
    Render(Scene(-256, 300, 100, 0, 90));
    EXPECT_EQ(Views().size(), 1u);
    // 64 units: a mirror view first, then the view itself.
    RE_ResetScene();
    portal.origin[1] = portal.previousOrigin[1] = 760 - 64;
    RE_AddRefEntityToScene(&portal);
    Cvar_SetForced("developer", "1");
    const std::string printed = Render(Scene(-256, 300, 100, 0, 90));
    const auto views = Views();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0]->view.mirrorView, 1);
    EXPECT_EQ(views[0]->view.portalView, 1);
    EXPECT_EQ(views[1]->view.portalView, 0);
    // Reflected: the eye 460 units in front of the mirror lands 460 behind.
    EXPECT_NEAR(views[0]->view.eye.origin[1], 760 + 460, 1e-3f);
    EXPECT_NEAR(views[0]->view.eye.axis[0][1], -1, 1e-5f);
    EXPECT_NE(printed.find("WARNING: recursive mirror/portal found"), std::string::npos) << printed;
    // No portal view with r_noportals or fast sky.
    for (const char *cvar : {"r_noportals", "r_fastsky"}) {
        Cvar_SetForced(cvar, "1");
        Render(Scene(-256, 300, 100, 0, 90));
        EXPECT_EQ(Views().size(), 1u) << cvar;
        Cvar_SetForced(cvar, "0");
    }
}

TEST_F(WorldViewTest, PortalCameraRotation)
{
    LoadReferenceRooms();
    RefEntity portal{};
    portal.reType = RT_PORTALSURFACE;
    Vec3_Set(portal.origin, -12, 520, 100);
    Vec3_Set(portal.previousOrigin, 400, 0, 64);
    const vec3f_t angles = {0, 180, 180};
    Angles_ToMat3(angles, portal.axis);
    struct Case {
        int frame, oldFrame, skin, time;
        float degrees;
    } cases[] = {{0, 0, 0, 1000, 0}, {90, 1, 0, 1000, 90}, {90, 1, 0, 500, 45}, {0, 0, 30, 1000, 30}};
    float baseUp[3] = {0, 0, 0};
    for (const Case &c : cases) {
        RE_ResetScene();
        portal.frame = c.frame;
        portal.previousFrame = c.oldFrame;
        portal.skinIndex = c.skin;
        RE_AddRefEntityToScene(&portal);
        Render(Scene(-256, 520, 100, 0, 0, c.time));
        const auto views = Views();
        ASSERT_EQ(views.size(), 2u);
        EXPECT_EQ(views[0]->view.mirrorView, 0);
        EXPECT_FLOAT_EQ(views[0]->view.visOrigin[0], 400);
        const float *eyeUp = views[0]->view.eye.axis[2];
        if (c.degrees == 0) {
            Vec3_Copy(eyeUp, baseUp);
            EXPECT_NEAR(eyeUp[2], 1, 1e-4f);    // upright
        } else {
            EXPECT_NEAR(Vec3_Dot(eyeUp, baseUp), cosf(JM_DEG2RAD(c.degrees)), 1e-3f) << c.degrees;
        }
    }
}

TEST_F(WorldViewTest, MarkFragments)
{
    LoadReferenceRooms();
    const float square[4][3] = {{-300, -660, 8}, {-200, -660, 8}, {-200, -740, 8}, {-300, -740, 8}};
    const float down[3] = {0, 0, -24}, upwards[3] = {0, 0, 24};
    float points[256][3];
    MarkFragment fragments[32];
    const int n = RE_ProjectMarkFragments(4, square, down, 256, points, 32, fragments);
    ASSERT_GT(n, 0);
    for (int f = 0; f < n; f++)
        for (int p = 0; p < fragments[f].numPoints; p++)
            EXPECT_NEAR(points[fragments[f].firstPoint + p][2], 0, 1e-3f);
    // Projected up, the floor faces the wrong way: nothing.
    const float above[4][3] = {{-300, -660, -8}, {-300, -740, -8}, {-200, -740, -8}, {-200, -660, -8}};
    EXPECT_EQ(RE_ProjectMarkFragments(4, above, upwards, 256, points, 32, fragments), 0);
    // The caller's limits: one fragment; too few points for any but a
    // small one.
    EXPECT_EQ(RE_ProjectMarkFragments(4, square, down, 256, points, 1, fragments), 1);
    const int few = RE_ProjectMarkFragments(4, square, down, 3, points, 32, fragments);
    for (int f = 0; f < few; f++)
        EXPECT_LE(fragments[f].firstPoint + fragments[f].numPoints, 3);
}

TEST(Marks, ChopPolygonBehindPlane)
{
    const vec3f_t square[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    vec3f_t out[64];
    int n;
    const vec3f_t x = {1, 0, 0};
    R_ChopPolygonBehindPlane(4, square, &n, out, x, 5, 0.5f);
    ASSERT_EQ(n, 4);    // the front half: two points and two crossings
    for (int i = 0; i < n; i++)
        EXPECT_GE(out[i][0], 5 - 1e-4f);
    R_ChopPolygonBehindPlane(4, square, &n, out, x, -1, 0.5f);
    EXPECT_EQ(n, 4);    // all in front: unchanged
    R_ChopPolygonBehindPlane(4, square, &n, out, x, 20, 0.5f);
    EXPECT_EQ(n, 0);
    std::vector<std::array<float, 3>> many(62);
    R_ChopPolygonBehindPlane(62, (const vec3f_t *)many.data(), &n, out, x, -1, 0.5f);
    EXPECT_EQ(n, 0);    // 62 points are refused
}

}  // namespace
