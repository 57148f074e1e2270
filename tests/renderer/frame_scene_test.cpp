// Scene building: the limits of the frame buffer, the checks of the add
// operations, polygons copied per polygon, and which additions a view sees.
#include "frame_test_util.h"

namespace {

class FrameSceneTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        r_skipBackEnd->intValue = 1;
    }

    RefEntity Sprite(float x)
    {
        RefEntity e{};
        e.reType = RT_SPRITE;
        e.origin[0] = x;
        e.radius = 4;
        e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1;
        return e;
    }

    SceneDefinition Scene(int rdFlags = RDF_NOWORLDMODEL) { return FrameTest_Scene(rdFlags); }

    // The frame's command 3 records, in order.
    std::vector<const DrawSurfsCommand *> Views()
    {
        std::vector<const DrawSurfsCommand *> views;
        for (int at = 0; at < List().used;) {
            int id;
            memcpy(&id, List().cmds + at, 4);
            if (id == RCMD_DRAW_SURFACES)
                views.push_back((const DrawSurfsCommand *)(List().cmds + at));
            at += R_RenderCommandSize(List().cmds + at);
        }
        return views;
    }
};

TEST_F(FrameSceneTest, EntityLimitCountsTheWholeFrame)
{
    RefEntity e = Sprite(10);
    for (int i = 0; i < 1000; i++)
        RE_AddRefEntityToScene(&e);
    RE_ResetScene();            // gives no room back
    for (int i = 0; i < 30; i++)
        RE_AddRefEntityToScene(&e);
    EXPECT_EQ(frontEnd.numEntities, 1022);
    EXPECT_EQ(frontEnd.firstSceneEntity, 1000);

    // A bad type is a drop error however full the frame is not.
    R_SwitchFrameBuffers();
    for (int reType : {-1, 8, 99}) {
        RefEntity bad = Sprite(0);
        bad.reType = reType;
        std::string message;
        EXPECT_EQ(Test_CatchError([&] { RE_AddRefEntityToScene(&bad); }, &message), ERRLVL_DROP);
        EXPECT_EQ(message, "RE_AddRefEntityToScene: bad reType " + std::to_string(reType));
    }
    EXPECT_EQ(frontEnd.numEntities, 0);
}

TEST_F(FrameSceneTest, EntitiesStartUnlitAndUnseen)
{
    SkeletalRefEntity s{};
    s.entity = Sprite(3);
    s.pose.boneCount = 7;
    frontEnd.frame->entities[0].lightingDone = 1;
    frontEnd.frame->entities[0].inView = 1;
    RE_AddSkeletalRefEntityToScene(&s);
    const FrameEntity &fe = frontEnd.frame->entities[0];
    EXPECT_EQ(fe.lightingDone, 0);
    EXPECT_EQ(fe.inView, 0);
    EXPECT_EQ(fe.e.pose.boneCount, 7);
    EXPECT_EQ(fe.e.entity.origin[0], 3);
    // Slot 12 writes only the entity part: the pose stays what it was.
    RefEntity e = Sprite(5);
    frontEnd.frame->entities[1].e.pose.boneCount = 9;
    RE_AddRefEntityToScene(&e);
    EXPECT_EQ(frontEnd.frame->entities[1].e.pose.boneCount, 9);
}

TEST_F(FrameSceneTest, LightsNeedARadiusAndAKnownType)
{
    RefDlight l{};
    RE_AddRefDlightToScene(&l);                 // radius 0, 0, 0
    EXPECT_EQ(frontEnd.numLights, 0);
    l.radius[0] = -1;                           // not zero: added
    RE_AddRefDlightToScene(&l);
    EXPECT_EQ(frontEnd.numLights, 1);
    EXPECT_EQ(frontEnd.frame->lights[0].flags, 1);
    EXPECT_EQ(frontEnd.frame->lights[0].isStatic, 0);
    l.rlType = 3;
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { RE_AddRefDlightToScene(&l); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "RE_AddRefDlightToScene: bad rlType 3");

    const float origin[3] = {1, 2, 3};
    RE_AddPointLightToScene(origin, 0, 1, 1, 1);
    RE_AddPointLightToScene(origin, -5, 1, 1, 1);
    EXPECT_EQ(frontEnd.numLights, 1);
    RE_AddPointLightToScene(origin, 50, 0.5f, 0.25f, 1);
    RE_AddPointLightToScene2(origin, 60, 1, 1, 1);
    ASSERT_EQ(frontEnd.numLights, 3);
    const RenderLight &p = frontEnd.frame->lights[1];
    EXPECT_EQ(p.l.rlType, 0);
    EXPECT_EQ(p.l.radius[2], 50);
    EXPECT_EQ(p.l.color[1], 0.25f);
    EXPECT_EQ(p.l.axis[1][1], 1);
    EXPECT_EQ(p.l.origin[2], 3);
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(frontEnd.frame->lights[2].flags, 1);

    for (int i = 0; i < 1100; i++)
        RE_AddPointLightToScene(origin, 10, 1, 1, 1);
    EXPECT_EQ(frontEnd.numLights, 1024);
}

TEST_F(FrameSceneTest, PolygonsAreCopiedOnePolygonAtATime)
{
    PolyVertex verts[12];
    for (int i = 0; i < 12; i++) {
        verts[i] = PolyVertex{};
        verts[i].xyz[0] = (float)i;
        verts[i].modulate[0] = (byte)i;
    }
    const int shader = Shader("frame/vertex")->handle;
    RE_AddPolyToScene(shader, 4, verts, 3);
    ASSERT_EQ(frontEnd.numPolys, 3);
    EXPECT_EQ(frontEnd.numPolyVerts, 12);
    for (int p = 0; p < 3; p++) {
        const ScenePoly &poly = frontEnd.frame->polys[p];
        EXPECT_EQ(poly.surfaceType, SURF_POLY);
        EXPECT_EQ(poly.shaderHandle, shader);
        EXPECT_EQ(poly.numVerts, 4);
        EXPECT_EQ(poly.fogNum, 0);
        for (int v = 0; v < 4; v++)
            EXPECT_EQ(poly.verts[v].xyz[0], (float)(p * 4 + v));
    }
    // The hardware kind that needs it gets an opaque white first corner.
    glConfig.hardwareType = GLHARDWARE_RAGEPRO;
    RE_AddPolyToScene(shader, 3, verts + 5, 1);
    EXPECT_EQ(frontEnd.frame->polys[3].verts[0].modulate[0], 255);
    EXPECT_EQ(frontEnd.frame->polys[3].verts[1].modulate[0], 6);
}

TEST_F(FrameSceneTest, PolygonRefusals)
{
    PolyVertex verts[4] = {};
    const int shader = Shader("frame/vertex")->handle;
    struct Case {
        int shader, vertexes;
        const char *printed;
    } cases[] = {
        {0, 4, "WARNING: RE_AddPolyToScene: NULL poly shader\n"},
        {shader, 2, "WARNING: RE_AddPolyToScene: polygon with 2 vertexes refused\n"},
        {shader, 0, "WARNING: RE_AddPolyToScene: polygon with 0 vertexes refused\n"},
        {shader, -3, "WARNING: RE_AddPolyToScene: polygon with -3 vertexes refused\n"},
    };
    for (const Case &c : cases) {
        Test_StartPrintCapture();
        RE_AddPolyToScene(c.shader, c.vertexes, verts, 1);
        EXPECT_EQ(Test_StopPrintCapture(), c.printed);
    }
    EXPECT_EQ(frontEnd.numPolys, 0);
}

TEST_F(FrameSceneTest, PolygonLimitDropsTheRestWithOneWarningPerCall)
{
    Cvar_SetForced("developer", "1");
    std::vector<PolyVertex> verts(3 * 700);
    const int shader = Shader("frame/vertex")->handle;
    RE_AddPolyToScene(shader, 3, verts.data(), 590);
    Test_StartPrintCapture();
    RE_AddPolyToScene(shader, 3, verts.data(), 20);
    RE_AddPolyToScene(shader, 3, verts.data(), 1);
    const std::string printed = Test_StopPrintCapture();
    EXPECT_EQ(frontEnd.numPolys, 600);      // the first ten of the second call stayed
    const std::string warning = "WARNING: RE_AddPolyToScene: r_max_polys or r_max_polyverts reached\n";
    EXPECT_EQ(printed, warning + warning);

    // The vertex limit (3000) counts too: 3 + 2997 fit, then 3 more do not.
    R_SwitchFrameBuffers();
    std::vector<PolyVertex> big(2997);
    RE_AddPolyToScene(shader, 2997, big.data(), 1);
    RE_AddPolyToScene(shader, 3, verts.data(), 1);
    EXPECT_EQ(frontEnd.numPolyVerts, 3000);
    RE_AddPolyToScene(shader, 3, verts.data(), 1);
    EXPECT_EQ(frontEnd.numPolyVerts, 3000);
}

TEST_F(FrameSceneTest, EachViewSeesWhatWasAddedSinceTheLastOne)
{
    RefEntity e = Sprite(50);
    e.shaderHandle = Shader("frame/a")->handle;
    RE_AddRefEntityToScene(&e);
    RE_AddRefEntityToScene(&e);
    SceneDefinition fd = Scene();
    RE_RenderScene(&fd);
    RE_AddRefEntityToScene(&e);
    RE_RenderScene(&fd);
    RE_RenderScene(&fd);        // nothing new: nothing but the (absent) world
    RE_AddRefEntityToScene(&e);
    RE_ResetScene();            // dropped from the next view
    RE_AddRefEntityToScene(&e);
    RE_RenderScene(&fd);

    const std::vector<const DrawSurfsCommand *> views = Views();
    ASSERT_EQ(views.size(), 4u);
    const int entities[4] = {2, 1, 0, 1};
    int surfaces = 0;
    for (int v = 0; v < 4; v++) {
        EXPECT_EQ(views[v]->scene.numEntities, entities[v]) << v;
        EXPECT_EQ(views[v]->numDrawSurfs, entities[v]) << v;
        // Each view's surfaces follow the earlier views' in the frame.
        EXPECT_EQ(views[v]->drawSurfs, frontEnd.frame->drawSurfs + surfaces) << v;
        surfaces += entities[v];
        EXPECT_EQ(views[v]->view.sceneNumber, v + 1);
    }
    EXPECT_EQ(views[3]->scene.entities, frontEnd.frame->entities + 4);
    EXPECT_EQ(frontEnd.firstSceneDrawSurf, 4);
}

TEST_F(FrameSceneTest, SceneNeedsAWorldUnlessItSaysSo)
{
    SceneDefinition fd = Scene(0);
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { RE_RenderScene(&fd); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "R_RenderScene: NULL worldmodel");
    fd.rdFlags = RDF_NOWORLDMODEL;
    EXPECT_EQ(Test_CatchError([&] { RE_RenderScene(&fd); }), -1);
    EXPECT_EQ(Views().size(), 1u);
    // r_norefresh and an unregistered renderer draw nothing.
    Cvar_SetForced("r_norefresh", "1");
    RE_RenderScene(&fd);
    Cvar_SetForced("r_norefresh", "0");
    tr.registered = 0;
    RE_RenderScene(&fd);
    EXPECT_EQ(Views().size(), 1u);
}

TEST_F(FrameSceneTest, SceneCopiesTheDefinitionAndTracksTheAreaMask)
{
    static WorldRecord world;
    tr.world = &world;
    SceneDefinition fd = Scene(0);
    fd.x = 10;
    fd.y = 20;
    fd.width = 300;
    fd.height = 200;
    fd.time = 2500;
    strcpy(fd.text[3], "hello");
    fd.areaMask[5] = 0x10;
    RE_RenderScene(&fd);
    RE_RenderScene(&fd);
    fd.areaMask[5] = 0;
    RE_RenderScene(&fd);
    const std::vector<const DrawSurfsCommand *> views = Views();
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0]->scene.areaMaskModified, 1);
    EXPECT_EQ(views[1]->scene.areaMaskModified, 0);
    EXPECT_EQ(views[2]->scene.areaMaskModified, 1);
    EXPECT_FLOAT_EQ(views[0]->scene.floatTime, 2.5f);
    EXPECT_STREQ(views[0]->scene.text[3], "hello");
    // The window's origin is at the bottom: y 20 and height 200 of 480.
    EXPECT_EQ(views[0]->view.viewportX, 10);
    EXPECT_EQ(views[0]->view.viewportY, 480 - 220);
    EXPECT_EQ(views[0]->view.viewportWidth, 300);
    tr.world = nullptr;
}

TEST_F(FrameSceneTest, TwoBuffersWithTheRenderThreadAndTheirSize)
{
    // Each buffer: draw surfaces, interactions, lights, entities, the list
    // and the polygons; two of them leave most of the default hunk (96 MiB)
    // to level data.
    const int bytes = R_FrameBufferBytes(600, 3000);
    EXPECT_EQ(bytes, frontEnd.frameBufferBytes);
    EXPECT_LT(2 * bytes, 40 * 1024 * 1024) << bytes;
    printf("frame buffer: %d bytes (%.1f MiB); two with the render thread: %.1f MiB\n", bytes,
           bytes / 1048576.0, 2 * bytes / 1048576.0);

    Cvar_SetForced("r_smp", "1");
    R_AllocateFrameBuffers(2);
    ASSERT_NE(frontEnd.frameBuffers[1], nullptr);
    R_SwitchFrameBuffers();
    EXPECT_EQ(frontEnd.frame, frontEnd.frameBuffers[1]);
    R_SwitchFrameBuffers();
    EXPECT_EQ(frontEnd.frame, frontEnd.frameBuffers[0]);
    // Polygons sit behind the record in the same block.
    EXPECT_EQ((byte *)frontEnd.frame->polys, (byte *)frontEnd.frame + sizeof(FrameBuffer));
    Cvar_SetForced("r_smp", "0");
    R_SwitchFrameBuffers();
    EXPECT_EQ(frontEnd.frame, frontEnd.frameBuffers[0]);
}

TEST_F(FrameSceneTest, PolygonLimitsComeFromTheCvarsAtAllocation)
{
    // Larger limits take effect at the next allocation; smaller ones stop
    // at the minimum.
    Cvar_SetForced("r_maxpolys", "100");
    Cvar_SetForced("r_maxpolyverts", "9000");
    R_AllocateFrameBuffers(1);
    EXPECT_EQ(frontEnd.maxPolys, 600);
    EXPECT_EQ(frontEnd.maxPolyVerts, 9000);
}

}  // namespace
