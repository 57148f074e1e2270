// MD3 entities in a view: projected size and the level of detail, frame
// checks, sphere and box culling, fog volumes, surface shaders from custom
// shaders, skins and skin numbers, hidden entities and projected shadows,
// light interactions.
#include <algorithm>

#include "model_test_util.h"

namespace {

class ModelMeshTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        for (const char *f : {"lod.md3", "lod_1.md3", "lod_2.md3", "tagged.md3", "lod_green.skin", "tagged.skin"})
            Sample(std::string("models/jxtest/") + f);
        lod = RE_RegisterModel("models/jxtest/lod.md3");
        tagged = RE_RegisterModel("models/jxtest/tagged.md3");
        ASSERT_NE(lod, 0);
        ASSERT_NE(tagged, 0);
        OpenView();
    }
    // The shader names the last view queued, in the sorted order.
    std::vector<std::string> Shaders()
    {
        std::vector<std::string> names;
        for (const DrawSurface &ds : Queued())
            names.push_back(ShaderOf(ds)->name);
        return names;
    }
    // The level of the cube entity drawn at distance d (by its colour).
    int LevelAt(float d)
    {
        OpenView();
        AddEntity(lod, d);
        RunView();
        const std::vector<std::string> names = Shaders();
        if (names.size() != 1)
            return -1;
        return names[0].back() - '0';
    }

    int lod = 0, tagged = 0;
};

TEST_F(ModelMeshTest, ProjectedSizeIsRadiusOverDistanceInASquareView)
{
    RunView();      // sets up the view's projection
    struct Case {
        float radius, x, y;
        float size;
    } cases[] = {
        {10, 100, 0, 0.1f}, {-10, 100, 0, 0.1f}, {10, 100, 50, 0.1f}, {30, 10, 0, 1},
        {10, 0, 0, 0}, {10, -50, 0, 0},
    };
    for (const Case &c : cases) {
        const vec3f_t point = {c.x, c.y, 0};
        EXPECT_NEAR(R_ProjectSphereRadius(c.radius, point), c.size, 1e-6) << c.radius << " " << c.x;
    }
}

TEST_F(ModelMeshTest, TheLevelFollowsDistanceAndTheBias)
{
    // The cube's radius is 16 x sqrt(3): size = 27.7 / d, f = 1 - 5 size,
    // level = round(3 f).
    const float radius = 16 * sqrtf(3);
    struct Case {
        float distance;
        int level, biased;      // with r_lodbias 0 and 1
    } cases[] = {
        {radius / 0.2f, 0, 1},  // size 0.2: level 0
        {100, 0, 1},
        {200, 1, 2},
        {300, 2, 2},
        {100000, 2, 2},         // size just above 0: the coarsest
    };
    for (const Case &c : cases) {
        Cvar_SetForced("r_lodbias", "0");
        EXPECT_EQ(LevelAt(c.distance), c.level) << c.distance;
        Cvar_SetForced("r_lodbias", "1");
        EXPECT_EQ(LevelAt(c.distance), c.biased) << c.distance;
        Cvar_SetForced("r_lodbias", "-1");
        EXPECT_EQ(LevelAt(c.distance), c.level > 0 ? c.level - 1 : 0) << c.distance;
    }
    // Behind the view plane the size is 0 and the level 0; with r_nocull
    // the entity is drawn there.
    Cvar_SetForced("r_lodbias", "0");
    Cvar_SetForced("r_nocull", "1");
    OpenView();
    AddEntity(lod, -500);
    EXPECT_EQ(R_ChooseMd3Lod(&frontEnd.scene.entities[0]), 0);
    EXPECT_EQ(LevelAt(-500), 0);
    Cvar_SetForced("r_nocull", "0");
    // r_lodscale is capped at 20: 1 - 20 x 0.0277 at d = 1000.
    Cvar_SetForced("r_lodscale", "50");
    EXPECT_EQ(LevelAt(1000), 1);
    Cvar_SetForced("r_lodscale", "5");
}

TEST_F(ModelMeshTest, FramesOutsideTheModelAreFrameZeroUnlessTheyWrap)
{
    FrameEntity *plain = AddEntity(tagged, 100);
    plain->e.entity.frame = 41;
    plain->e.entity.previousFrame = 40;
    FrameEntity *wrapped = AddEntity(tagged, 100);
    wrapped->e.entity.frame = 41;
    wrapped->e.entity.previousFrame = 40;
    wrapped->e.entity.renderFlags = RF_WRAP_FRAMES;
    EXPECT_EQ(Printed([&] { RunView(); }), "R_AddMD3Surfaces: no such frame 40 to 41 for 'models/jxtest/tagged.md3'\n");
    EXPECT_EQ(plain->e.entity.frame, 0);
    EXPECT_EQ(plain->e.entity.previousFrame, 0);
    EXPECT_EQ(wrapped->e.entity.frame, 1);
    EXPECT_EQ(wrapped->e.entity.previousFrame, 0);
    // The box of frames 0 and 1: frame f is the cube moved to x = f.
    EXPECT_EQ(wrapped->localBounds[0][0], -8);
    EXPECT_EQ(wrapped->localBounds[1][0], 9);
    EXPECT_EQ(plain->localBounds[1][0], 8);
    EXPECT_EQ(plain->worldBounds[1][0], 108);
}

TEST_F(ModelMeshTest, SpheresDecideUnlessTheAxesAreScaled)
{
    struct Case {
        float x, y;
        int frame, previousFrame, axisScaled;
        int cull;
        int sphere[3], box[3];  // in, clipped, out
    } cases[] = {
        {100, 0, 0, 0, 0, 0, {1, 0, 0}, {0, 0, 0}},
        {-100, 0, 0, 0, 0, 2, {0, 0, 1}, {0, 0, 0}},
        {100, 0, 0, 5, 0, 0, {1, 0, 0}, {0, 0, 0}},
        {-100, 0, 0, 5, 0, 2, {0, 0, 1}, {0, 0, 0}},
        {100, 0, 0, 0, 1, 0, {0, 0, 0}, {1, 0, 0}},
        {-100, 0, 0, 0, 1, 2, {0, 0, 0}, {0, 0, 1}},
        // The sphere crosses the left plane: the box decides.
        {100, 95, 0, 0, 0, 1, {0, 1, 0}, {0, 1, 0}},
        // Frames whose spheres answer differently (inside, crossing): the
        // box alone, uncounted by the spheres.
        {20, 0, 0, 39, 0, 0, {0, 0, 0}, {1, 0, 0}},
    };
    for (const Case &c : cases) {
        OpenView();
        FrameEntity *entity = AddEntity(tagged, c.x, c.y);
        entity->e.entity.frame = c.frame;
        entity->e.entity.previousFrame = c.previousFrame;
        entity->e.entity.axisScaled = c.axisScaled;
        RunView();
        const FrontEndCounters &n = frontEnd.counters;
        EXPECT_EQ(entity->cullResult, c.cull) << c.x << " " << c.y;
        EXPECT_EQ(n.md3SphereIn, c.sphere[0]);
        EXPECT_EQ(n.md3SphereClip, c.sphere[1]);
        EXPECT_EQ(n.md3SphereOut, c.sphere[2]);
        EXPECT_EQ(n.md3BoxIn, c.box[0]);
        EXPECT_EQ(n.md3BoxClip, c.box[1]);
        EXPECT_EQ(n.md3BoxOut, c.box[2]);
        EXPECT_EQ(frontEnd.scene.numDrawSurfs, c.cull == 2 ? 0 : 2);
    }
}

TEST_F(ModelMeshTest, AFogVolumeHoldingTheSphereGivesItsNumber)
{
    static FogRecord fogs[3];
    memset(fogs, 0, sizeof(fogs));
    Vec3_Set(fogs[1].bounds[0], 200, -50, -50);
    Vec3_Set(fogs[1].bounds[1], 300, 50, 50);
    Vec3_Set(fogs[2].bounds[0], 50, -50, -50);
    Vec3_Set(fogs[2].bounds[1], 150, 50, 50);
    static WorldRecord world;
    memset(&world, 0, sizeof(world));
    world.numFogs = 3;
    world.fogs = fogs;
    tr.world = &world;
    // The cube's sphere: centre the origin, radius 27.7.
    struct Case {
        float x;
        int rdFlags;
        int fog;
    } cases[] = {
        {250, 0, 1}, {100, 0, 2}, {175, 0, 1}, {172.2f, 0, 2}, {250, RDF_NOWORLDMODEL, 0}, {400, 0, 0}, {10, 0, 0},
    };
    for (const Case &c : cases) {
        OpenView();
        frontEnd.scene.rdFlags = c.rdFlags;
        FrameEntity *entity = AddEntity(lod, c.x);
        EXPECT_EQ(R_Md3FogNum(R_ModelForHandle(lod)->md3Lods[0], entity), c.fog) << c.x;
    }
    tr.world = nullptr;
}

TEST_F(ModelMeshTest, ShadersComeFromTheCustomShaderTheSkinOrTheSkinNumber)
{
    const int green = RE_RegisterSkin("models/jxtest/lod_green.skin");
    const int skin = RE_RegisterSkin("models/jxtest/tagged.skin");
    const int custom = RE_RegisterShaderMipped("models/jxtest/lod2");
    ASSERT_NE(green, 0);
    ASSERT_NE(skin, 0);
    struct Case {
        int model, skinHandle, skinIndex, shader;
        std::vector<std::string> shaders;   // of the first surface, then the second
        const char *printed;
    } cases[] = {
        {tagged, 0, 0, 0, {"models/jxtest/lod0", "<default>"}, ""},
        {tagged, 0, 1, 0, {"models/jxtest/lod1", "<default>"}, ""},
        {tagged, 0, 3, 0, {"models/jxtest/lod1", "<default>"}, ""},
        {tagged, 0, -1, 0, {"models/jxtest/lod1", "<default>"}, ""},
        {tagged, 0, 0, custom, {"models/jxtest/lod2", "models/jxtest/lod2"}, ""},
        {tagged, skin, 1, 0, {"models/jxtest/lod2", "models/jxtest/missing"},
         "WARNING: shader models/jxtest/missing in skin models/jxtest/tagged.skin not found\n"},
        {tagged, green, 0, 0, {"<default>", "<default>"},
         "WARNING: no shader for surface body in skin models/jxtest/lod_green.skin\n"
         "WARNING: no shader for surface head in skin models/jxtest/lod_green.skin\n"},
        {lod, green, 0, 0, {"models/jxtest/lod1"}, ""},
        // Not a skin: the surfaces' own shaders.
        {lod, 77, 0, 0, {"models/jxtest/lod0"}, ""},
        {lod, -1, 0, 0, {"models/jxtest/lod0"}, ""},
    };
    for (const Case &c : cases) {
        OpenView();
        FrameEntity *entity = AddEntity(c.model, 100);
        entity->e.entity.skinHandle = c.skinHandle;
        entity->e.entity.skinIndex = c.skinIndex;
        entity->e.entity.shaderHandle = c.shader;
        std::vector<std::string> got;
        const std::string printed = Printed([&] {
            const Md3Header *md3 = R_ModelForHandle(c.model)->md3Lods[0];
            const Md3Surface *surface = Md3_FirstSurface(md3);
            for (int i = 0; i < md3->numSurfaces; i++, surface = Md3_NextSurface(surface))
                got.push_back(R_Md3SurfaceShader(entity, surface)->name);
        });
        EXPECT_EQ(got, c.shaders) << c.skinHandle << " " << c.skinIndex;
        EXPECT_EQ(printed, c.printed);
    }
}

TEST_F(ModelMeshTest, HiddenEntitiesOnlyCastProjectedShadows)
{
    FrameEntity *hidden = AddEntity(lod, 100);
    hidden->e.entity.renderFlags = RF_THIRD_PERSON | RF_SHADOW_PLANE;
    RunView();
    EXPECT_EQ(frontEnd.scene.numDrawSurfs, 0);
    EXPECT_EQ(hidden->lightingDone, 0);

    Cvar_SetForced("cg_shadows", "2");
    OpenView();
    hidden = AddEntity(lod, 100);
    hidden->e.entity.renderFlags = RF_THIRD_PERSON | RF_SHADOW_PLANE;
    FrameEntity *shown = AddEntity(lod, 100);
    shown->e.entity.renderFlags = RF_SHADOW_PLANE;
    AddEntity(lod, 100);
    RunView();
    std::vector<std::string> names = Shaders();
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"models/jxtest/lod0", "models/jxtest/lod0", "projectionShadow",
                                               "projectionShadow"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(hidden->lightingDone, 1);
}

TEST_F(ModelMeshTest, LightInteractionsPerSurface)
{
    FrameEntity *entity = AddEntity(tagged, 100);
    FrameEntity *behind = AddEntity(tagged, -100);
    RunView();
    RenderLight light{};
    Vec3_Set(light.worldBounds[0], 105, -5, -5);
    Vec3_Set(light.worldBounds[1], 115, 5, 5);
    frontEnd.currentEntity = entity;
    R_AddMd3Interactions(entity, &light);
    ASSERT_EQ(frontEnd.scene.numInteractions, 2);
    const Md3Surface *body = Md3_FirstSurface(R_ModelForHandle(tagged)->md3Lods[0]);
    EXPECT_EQ(frontEnd.scene.interactions[0].surface, &body->ident);
    EXPECT_STREQ(frontEnd.scene.interactions[0].surfaceShader->name, "models/jxtest/lod0");
    EXPECT_EQ(frontEnd.scene.interactions[1].surface, &Md3_NextSurface(body)->ident);
    EXPECT_EQ(frontEnd.scene.interactions[1].shadowOnly, 0);
    EXPECT_EQ(frontEnd.counters.dlightSurfaces, 2);

    // A light past the box: both surfaces counted as culled.
    Vec3_Set(light.worldBounds[0], 109, -5, -5);
    R_AddMd3Interactions(entity, &light);
    EXPECT_EQ(frontEnd.scene.numInteractions, 2);
    EXPECT_EQ(frontEnd.counters.dlightSurfacesCulled, 2);

    // Behind the view: shadow casters with cg_shadows 3 only.
    Vec3_Set(light.worldBounds[0], -110, -5, -5);
    Vec3_Set(light.worldBounds[1], -100, 5, 5);
    frontEnd.currentEntity = behind;
    R_AddMd3Interactions(behind, &light);
    EXPECT_EQ(frontEnd.scene.numInteractions, 2);
    Cvar_SetForced("cg_shadows", "3");
    R_AddMd3Interactions(behind, &light);
    ASSERT_EQ(frontEnd.scene.numInteractions, 4);
    EXPECT_EQ(frontEnd.scene.interactions[3].shadowOnly, 1);
    // Hidden entities add none.
    behind->e.entity.renderFlags = RF_THIRD_PERSON;
    R_AddMd3Interactions(behind, &light);
    EXPECT_EQ(frontEnd.scene.numInteractions, 4);
}

}  // namespace
