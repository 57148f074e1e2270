// Skeletal animations: the registry, the parser and its refusals, poses
// blended between frames (every component-flag combination, the multiply
// flag, bad frames), and skeletal entities in a view: culling by the pose,
// surfaces, lighting and light interactions.
#include "model_test_util.h"

namespace {

const char *const kAnim =
    "MD5Version 10\n"
    "commandline \"test\"\n"
    "numFrames 2\n"
    "numJoints 2\n"
    "frameRate 24\n"
    "numAnimatedComponents 2\n"
    "hierarchy {\n"
    "  \"root\" -1 0 0\n"
    "  \"arm\" 0 33 0\n"
    "}\n"
    "bounds {\n"
    "  ( -1 -1 -1 ) ( 1 1 1 )\n"
    "  ( -2 0 -3 ) ( 0 2 3 )\n"
    "}\n"
    "baseframe {\n"
    "  ( 0 0 0 ) ( 0 0 0 )\n"
    "  ( 4 0 0 ) ( 0 0 0 )\n"
    "}\n"
    "frame 0 {\n"
    "  4 0\n"
    "}\n"
    "frame 1 {\n"
    "  8 0.5\n"
    "}\n";

std::string Edit(const std::string &from, const std::string &to)
{
    std::string text = kAnim;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

class ModelAnimationTest : public ModelTest {
protected:
    int Register(const std::string &text, std::string *printed = nullptr, const char *name = "anims/a.md5anim")
    {
        Serve(name, text);
        int handle = -1;
        const std::string out = Printed([&] { handle = RE_RegisterAnimation(name); });
        if (printed)
            *printed = out;
        return handle;
    }
    static void ExpectMatrix(const float *got, const float *want, const char *what)
    {
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(got[i], want[i], 1e-5) << what << " element " << i;
    }
    // The matrix of a turn about z, with a translation.
    static void TurnZ(float *m, float degrees, float x = 0, float y = 0, float z = 0)
    {
        Mat4_RotationZ(m, degrees);
        m[12] = x;
        m[13] = y;
        m[14] = z;
    }
};

TEST_F(ModelAnimationTest, ATwoBoneTurnBlendsBetweenFrames)
{
    Sample("models/jxtest/arm.md5anim");
    const int anim = RE_RegisterAnimation("models/jxtest/arm.md5anim");
    ASSERT_NE(anim, 0);
    const AnimationRecord *record = R_AnimationForHandle(anim);
    EXPECT_EQ(record->frameCount, 2);
    EXPECT_EQ(record->channelCount, 2);
    EXPECT_EQ(record->frameRate, 24);
    struct Case {
        int start, end;
        float fraction, degrees;
    } cases[] = {
        {0, 1, 0, 0}, {0, 1, 0.5f, 45}, {0, 1, 1, 90}, {0, 1, 0.25f, 22.5f}, {1, 0, 0.5f, 45}, {1, 1, 0.7f, 90},
    };
    for (const Case &c : cases) {
        SkeletonPose pose;
        memset(&pose, 0, sizeof(pose));
        pose.boneCount = 77;
        ASSERT_EQ(RE_SetAnimation(&pose, anim, c.start, c.end, c.fraction, 0), 1);
        EXPECT_EQ(pose.boneCount, 77);          // not written
        mat4f_t root, elbow;
        Mat4_Identity(root);
        TurnZ(elbow, c.degrees, 10);
        ExpectMatrix(pose.bones[0], root, "root");
        ExpectMatrix(pose.bones[1], elbow, "elbow");
        // The union of the two frames' boxes.
        EXPECT_EQ(pose.boundsMin[0], 0);
        EXPECT_EQ(pose.boundsMax[0], c.start == 1 && c.end == 1 ? 12 : 20);
        EXPECT_EQ(pose.boundsMax[1], c.start == 0 && c.end == 0 ? 2 : 10);
    }
    // Fractions 0 and 1 give the frames exactly.
    SkeletonPose a, b;
    RE_SetAnimation(&a, anim, 0, 1, 1, 0);
    RE_SetAnimation(&b, anim, 1, 1, 0, 0);
    EXPECT_EQ(memcmp(a.bones, b.bones, sizeof(a.bones[0]) * 2), 0);
}

TEST_F(ModelAnimationTest, TheMultiplyFlagComposesPoses)
{
    Sample("models/jxtest/arm.md5anim");
    const int anim = RE_RegisterAnimation("models/jxtest/arm.md5anim");
    SkeletonPose pose;
    RE_SetAnimation(&pose, anim, 1, 1, 0, 0);
    mat4f_t before;
    Mat4_Copy(pose.bones[1], before);
    ASSERT_EQ(RE_SetAnimation(&pose, anim, 1, 1, 0, 1), 1);
    // root x identity stays identity; the elbow becomes its old bone times
    // (the updated root x its local matrix): two turns of 90 degrees.
    mat4f_t local, expected;
    TurnZ(local, 90, 10);
    Mat4_Multiply(before, local, expected);
    ExpectMatrix(pose.bones[1], expected, "composed");
    EXPECT_NEAR(pose.bones[1][0], -1, 1e-5);
    EXPECT_NEAR(pose.bones[1][12], 10, 1e-5);
    EXPECT_NEAR(pose.bones[1][13], 10, 1e-5);
}

TEST_F(ModelAnimationTest, EveryComponentFlagCombinationTakesItsComponents)
{
    Sample("models/jxtest/flags.md5anim");
    const int anim = RE_RegisterAnimation("models/jxtest/flags.md5anim");
    ASSERT_NE(anim, 0);
    ASSERT_EQ(R_AnimationForHandle(anim)->channelCount, 64);
    for (int frame = 0; frame < 2; frame++) {
        SkeletonPose pose;
        ASSERT_EQ(RE_SetAnimation(&pose, anim, frame, frame, 0.5f, 0), 1);
        int first = 0;
        for (int k = 1; k < 64; k++) {
            // The generator's formulas: base values, and component c of
            // frame j is 100 (j + 1) + c for a position, ((c mod 7) - 3) / 16
            // + j / 32 for a rotation.
            float values[6] = {k / 8.0f, 2 * k / 8.0f, 3 * k / 8.0f, k / 512.0f, -k / 512.0f, 2 * k / 512.0f};
            int c = first;
            for (int bit = 0; bit < 6; bit++) {
                if (!(k & (1 << bit)))
                    continue;
                values[bit] = bit < 3 ? 100.0f * (frame + 1) + c : ((c % 7) - 3) / 16.0f + frame / 32.0f;
                c++;
            }
            first = c;
            quatf_t q = {values[3], values[4], values[5], 0};
            R_CompleteQuaternionW(q);
            mat4f_t expected;
            Mat4_FromQuatAndOrigin(expected, q, values);
            ExpectMatrix(pose.bones[k], expected, ("channel " + std::to_string(k)).c_str());
        }
        EXPECT_EQ(first, 192);
    }
}

TEST_F(ModelAnimationTest, FramesOutsideTheAnimationFallBackToFrameZero)
{
    const int anim = Register(kAnim);
    ASSERT_NE(anim, 0);
    SkeletonPose zero, pose;
    RE_SetAnimation(&zero, anim, 0, 0, 0, 0);
    for (int start : {-1, 0, 5}) {
        const int end = start == 0 ? 2 : start + 2;
        char expected[128];
        snprintf(expected, sizeof(expected), "RE_SetAnimation: no such frame %d to %d for 'anims/a.md5anim'\n", start,
                 end);
        EXPECT_EQ(Printed([&] { EXPECT_EQ(RE_SetAnimation(&pose, anim, start, end, 0.5f, 0), 1); }), expected);
        EXPECT_EQ(memcmp(pose.bones, zero.bones, sizeof(pose.bones[0]) * 2), 0);
        EXPECT_EQ(pose.boundsMax[2], 1);
    }
    // Flags 1 | 32: position x from component 0, rotation z from component 1.
    RE_SetAnimation(&pose, anim, 1, 1, 0, 0);
    EXPECT_NEAR(pose.bones[1][12], 8, 1e-6);
    // Not an animation: nothing happens.
    SkeletonPose untouched;
    memset(&untouched, 0x11, sizeof(untouched));
    pose = untouched;
    EXPECT_EQ(RE_SetAnimation(&pose, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(RE_SetAnimation(&pose, 99, 0, 0, 0, 0), 0);
    EXPECT_EQ(memcmp(&pose, &untouched, sizeof(pose)), 0);
}

TEST_F(ModelAnimationTest, RefusalsPrintTheirMessageAndStayRegistered)
{
    const std::string n = "in model 'anims/a.md5anim'\n";
    struct Case {
        std::string text;
        std::string printed;
    } cases[] = {
        {Edit("MD5Version 10", "MD5Version 9"),
         "RE_RegisterAnimation: 'anims/a.md5anim' has wrong version (9 should be 10)\n"},
        {Edit("numFrames", "frames"), "RE_RegisterAnimation: expected 'numFrames' found 'frames' " + n},
        {Edit("numJoints", "joints"), "RE_RegisterAnimation: expected 'numJoints' found 'joints' " + n},
        {Edit("frameRate", "rate"), "RE_RegisterAnimation: expected 'frameRate' found 'rate' " + n},
        {Edit("numAnimatedComponents", "components"),
         "RE_RegisterAnimation: expected 'numAnimatedComponents' found 'components' " + n},
        {Edit("hierarchy", "tree"), "RE_RegisterAnimation: expected 'hierarchy' found 'tree' " + n},
        {Edit("hierarchy {", "hierarchy ("), "RE_RegisterAnimation: expected '{' found '(' " + n},
        {Edit("33 0\n}", "33 0\n]"), "RE_RegisterAnimation: expected '}' found ']' " + n},
        {Edit("bounds", "box"), "RE_RegisterAnimation: expected 'bounds' found 'box' " + n},
        {Edit("( -2 0 -3 )", "[ -2 0 -3 )"), "RE_RegisterAnimation: expected '(' found '[' " + n},
        {Edit("( -2 0 -3 )", "( -2 0 -3 ]"), "RE_RegisterAnimation: expected ')' found ']' " + n},
        {Edit("baseframe", "base"), "RE_RegisterAnimation: expected 'baseframe' found 'base' " + n},
        {Edit("frame 1", "frames 1"), "RE_RegisterAnimation: expected 'baseframe' found 'frames' " + n},
        {Edit("frame 1", "frame 2"), "RE_RegisterAnimation: expected '1' found '2' " + n},
        {Edit("frame 1", "frame 01"), "RE_RegisterAnimation: expected '1' found '01' " + n},
        {Edit("8 0.5\n}", "8 0.5\n"), "RE_RegisterAnimation: expected '}' found '' " + n},
        // Mended refusals: no frames, components past the animated ones,
        // parents after their children, more channels than a pose has bones.
        {Edit("numFrames 2", "numFrames 0"), "RE_RegisterAnimation: 'anims/a.md5anim' has no frames\n"},
        {Edit("numAnimatedComponents 2", "numAnimatedComponents 1"),
         "RE_RegisterAnimation: 'anims/a.md5anim' has channel 'arm' taking components 0 to 1 of 1\n"},
        {Edit("\"arm\" 0 33 0", "\"arm\" 0 33 1"),
         "RE_RegisterAnimation: 'anims/a.md5anim' has channel 'arm' taking components 1 to 2 of 2\n"},
        {Edit("\"arm\" 0 33 0", "\"arm\" 0 33 -1"),
         "RE_RegisterAnimation: 'anims/a.md5anim' has channel 'arm' taking components -1 to 0 of 2\n"},
        {Edit("\"root\" -1 0 0", "\"root\" 1 0 0"),
         "RE_RegisterAnimation: 'anims/a.md5anim' has channel 'root' with parent 1, which does not come before it\n"},
        {Edit("numJoints 2", "numJoints 129"), "RE_RegisterAnimation: 'anims/a.md5anim' has more than 128 channels (129)\n"},
        {Edit("numFrames 2", "numFrames 100000"),
         "RE_RegisterAnimation: 'anims/a.md5anim' has impossible counts (100000 frames, 2 channels, 2 components)\n"},
    };
    for (const Case &c : cases) {
        R_ResetAnimationRegistry();
        RendererTest_Init();
        std::string printed;
        EXPECT_EQ(Register(c.text, &printed), 0) << c.printed;
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(R_AnimationForHandle(1)->type, 0);
        EXPECT_EQ(RE_RegisterAnimation("anims/a.md5anim"), 0);
        EXPECT_EQ(Asked("anims/a.md5anim"), 1);
    }
    // A parent at or past the channel count is a drop error.
    R_ResetAnimationRegistry();
    Serve("anims/b.md5anim", Edit("\"arm\" 0", "\"arm\" 2"));
    std::string message;
    EXPECT_EQ(Test_CatchError([] { RE_RegisterAnimation("anims/b.md5anim"); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message,
              "RE_RegisterAnimation: 'anims/b.md5anim' has channel 'arm' with bad parent index 2 while numBones is 2\n");
    EXPECT_EQ(RE_RegisterAnimation("anims/b.md5anim"), 0);
}

TEST_F(ModelAnimationTest, RegistryNamesAndAnimationlist)
{
    const int a = Register(kAnim);
    ASSERT_EQ(a, 1);
    EXPECT_EQ(RE_RegisterAnimation("ANIMS/A.MD5ANIM"), a);      // names ignore case
    EXPECT_EQ(Asked("anims/a.md5anim") + Asked("ANIMS/A.MD5ANIM"), 1);
    EXPECT_EQ(RE_RegisterAnimation("anims/missing.md5anim"), 0);
    EXPECT_EQ(RE_RegisterAnimation("anims/missing.md5anim"), 0);
    EXPECT_EQ(Asked("anims/missing.md5anim"), 1);
    EXPECT_EQ(R_AnimationForHandle(-3), R_AnimationForHandle(0));
    EXPECT_EQ(R_AnimationForHandle(3), R_AnimationForHandle(0));
    EXPECT_STREQ(R_AnimationForHandle(0)->name, "<default animation>");

    const std::string longName(64, 'b');
    EXPECT_EQ(Printed([] { RE_RegisterAnimation(""); }), "Empty name passed to RE_RegisterAnimation\n");
    EXPECT_EQ(Printed([] { RE_RegisterAnimation(nullptr); }), "Empty name passed to RE_RegisterAnimation\n");
    EXPECT_EQ(Printed([&] { RE_RegisterAnimation(longName.c_str()); }), "Animation name exceeds MAX_JPATH\n");
    EXPECT_EQ(ShaderTest_Command("animationlist"),
              "<default animation>\nanims/a.md5anim\nanims/missing.md5anim\n       3 : Total animations\n");

    while (R_AllocAnimation())
        ;
    int handle = -1;
    EXPECT_EQ(Printed([&] { handle = RE_RegisterAnimation("anims/new.md5anim"); }),
              "RE_RegisterAnimation: R_AllocAnimation() failed for 'anims/new.md5anim'\n");
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(RE_RegisterAnimation("anims/a.md5anim"), a);
}

// ---------------------------------------------------------------------------
// Skeletal entities in a view

class SkeletalEntityTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        Sample("models/jxtest/arm.md5mesh");
        Sample("models/jxtest/arm.md5anim");
        model = RE_RegisterModel("models/jxtest/arm.md5mesh");
        anim = RE_RegisterAnimation("models/jxtest/arm.md5anim");
        ASSERT_NE(model, 0);
        ASSERT_NE(anim, 0);
        OpenView();
    }
    FrameEntity *AddPosed(float x, int flags = RF_SKELETON_BOUNDS)
    {
        FrameEntity *entity = AddEntity(model, x);
        entity->e.entity.renderFlags = flags;
        RE_SetAnimation(&entity->e.pose, anim, 0, 1, 0.5f, 0);
        return entity;
    }
    RenderLight *Light(float x, float y, float z, float radius)
    {
        RenderLight *light = &frontEnd.scene.lights[frontEnd.scene.numLights++];
        memset(light, 0, sizeof(*light));
        const vec3f_t centre = {x, y, z};
        for (int k = 0; k < 3; k++) {
            light->worldBounds[0][k] = centre[k] - radius;
            light->worldBounds[1][k] = centre[k] + radius;
        }
        return light;
    }
    const SkeletalSurface *Mesh() { return &R_ModelForHandle(model)->skeletalMesh->meshes[0]; }

    int model = 0, anim = 0;
};

TEST_F(SkeletalEntityTest, PosedEntitiesAreCulledByTheirPoseAndLit)
{
    FrameEntity *inside = AddPosed(100);
    FrameEntity *behind = AddPosed(-100);
    FrameEntity *unposed = AddPosed(-100, 0);
    RunView();
    EXPECT_EQ(inside->cullResult, 0);
    EXPECT_EQ(behind->cullResult, 2);
    EXPECT_EQ(unposed->cullResult, 0);      // never culled without its pose's box
    EXPECT_EQ(frontEnd.counters.md5BoxIn, 2);
    EXPECT_EQ(frontEnd.counters.md5BoxOut, 1);
    EXPECT_EQ(inside->localBounds[1][0], 20);
    EXPECT_EQ(inside->worldBounds[0][0], 100);
    EXPECT_EQ(inside->worldBounds[1][0], 120);
    EXPECT_EQ(inside->lightingDone, 1);
    EXPECT_EQ(behind->lightingDone, 0);
    const std::vector<DrawSurface> queued = Queued();
    ASSERT_EQ(queued.size(), 2u);
    for (const DrawSurface &ds : queued) {
        EXPECT_EQ(ds.surface, &Mesh()->surfaceType);
        EXPECT_STREQ(ShaderOf(ds)->name, "models/jxtest/lit");
        EXPECT_EQ(FogOf(ds), 0);
    }
}

TEST_F(SkeletalEntityTest, CustomShadersHiddenEntitiesAndProjectedShadows)
{
    const int custom = RE_RegisterShaderMipped("models/jxtest/lod2");
    AddPosed(100)->e.entity.shaderHandle = custom;
    FrameEntity *hidden = AddPosed(100, RF_SKELETON_BOUNDS | RF_THIRD_PERSON);
    RunView();
    std::vector<DrawSurface> queued = Queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_STREQ(ShaderOf(queued[0])->name, "models/jxtest/lod2");
    EXPECT_EQ(hidden->lightingDone, 0);     // hidden, and no shadow needs its light

    // Opaque surfaces of entities that ask for one also cast a projected
    // shadow, even when hidden; the lit shader is opaque.
    Cvar_SetForced("cg_shadows", "2");
    OpenView();
    hidden = AddPosed(100, RF_SKELETON_BOUNDS | RF_THIRD_PERSON | RF_SHADOW_PLANE);
    RunView();
    queued = Queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(ShaderOf(queued[0]), shaderRegistry.projectionShadowShader);
    EXPECT_EQ(hidden->lightingDone, 1);
}

TEST_F(SkeletalEntityTest, LightsTouchingTheBoxMakeInteractions)
{
    FrameEntity *entity = AddPosed(100);
    RunView();
    frontEnd.currentEntity = entity;
    const int before = frontEnd.scene.numInteractions;
    R_AddSkeletalEntityInteractions(entity, Light(130, 0, 0, 10));    // box reaches x = 120
    EXPECT_EQ(frontEnd.scene.numInteractions, before + 1);
    const Interaction &it = frontEnd.scene.interactions[before];
    EXPECT_EQ(it.surface, &Mesh()->surfaceType);
    EXPECT_STREQ(it.surfaceShader->name, "models/jxtest/lit");
    EXPECT_EQ(it.entity, entity);
    EXPECT_EQ(it.shadowOnly, 0);
    EXPECT_EQ(it.numLightIndexes, 0);
    EXPECT_EQ(frontEnd.counters.dlightSurfaces, 1);

    R_AddSkeletalEntityInteractions(entity, Light(131, 0, 0, 10));
    EXPECT_EQ(frontEnd.scene.numInteractions, before + 1);
    EXPECT_EQ(frontEnd.counters.dlightSurfacesCulled, 1);
}

TEST_F(SkeletalEntityTest, OutsideTheViewOnlyShadowCastersWithShadowsOfThree)
{
    for (const char *shadows : {"1", "3"}) {
        Cvar_SetForced("cg_shadows", shadows);
        OpenView();
        FrameEntity *behind = AddPosed(-100);
        RunView();
        ASSERT_EQ(behind->cullResult, 2);
        // Its box is known even though it is not drawn.
        EXPECT_EQ(behind->worldBounds[0][0], -100);
        frontEnd.currentEntity = behind;
        const int before = frontEnd.scene.numInteractions;
        R_AddSkeletalEntityInteractions(behind, Light(-90, 0, 0, 5));
        if (shadows[0] == '1') {
            EXPECT_EQ(frontEnd.scene.numInteractions, before);
            continue;
        }
        ASSERT_EQ(frontEnd.scene.numInteractions, before + 1);
        EXPECT_EQ(frontEnd.scene.interactions[before].shadowOnly, 1);
    }
}

}  // namespace
