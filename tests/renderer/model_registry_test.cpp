// The model registry: registration with the level-of-detail search and
// the settling of the levels found, name rules, the tag, bind-pose and
// bounds queries, modellist.
#include "model_test_util.h"

namespace {

class ModelRegistryTest : public ModelTest {
protected:
    static void ServeLods(bool one, bool two)
    {
        Sample("models/jxtest/lod.md3");
        if (one)
            Sample("models/jxtest/lod_1.md3");
        if (two)
            Sample("models/jxtest/lod_2.md3");
    }
    static std::string SurfaceShader(const Md3Header *md3)
    {
        return R_GetShaderByHandle(Md3_Shaders(Md3_FirstSurface(md3))[0].shaderIndex)->name;
    }
};

TEST_F(ModelRegistryTest, LevelsOfDetailAreProbedCoarsestFirst)
{
    ServeLods(true, true);
    const int handle = RE_RegisterModel("models/jxtest/lod.md3");
    ASSERT_EQ(handle, 1);
    const ModelRecord *model = R_ModelForHandle(handle);
    EXPECT_EQ(model->type, MODTYPE_MD3);
    EXPECT_EQ(model->lodCount, 3);
    const std::vector<std::string> expected = {"models/jxtest/lod_2.md3", "models/jxtest/lod_1.md3",
                                               "models/jxtest/lod.md3"};
    const std::vector<std::string> &asked = RendererTest_FilesAsked();
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(asked.end() - 3, asked.end()), expected);
    // Each level keeps its own file; surface names lose case and suffix.
    const char *shaders[3] = {"models/jxtest/lod0", "models/jxtest/lod1", "models/jxtest/lod2"};
    for (int level = 0; level < 3; level++) {
        ASSERT_NE(model->md3Lods[level], nullptr);
        EXPECT_STREQ(Md3_FirstSurface(model->md3Lods[level])->name, "box") << level;
        EXPECT_EQ(Md3_FirstSurface(model->md3Lods[level])->ident, SURF_MD3);
        EXPECT_EQ(SurfaceShader(model->md3Lods[level]), shaders[level]);
    }
    EXPECT_EQ(model->dataSize, 3 * 1116);
}

TEST_F(ModelRegistryTest, EverySlotBelowTheLevelCountHoldsALevel)
{
    struct Case {
        bool one, two;
        int lodCount;
        int slot[3];            // which file each slot holds: 0, 1, 2, or -1 for none
    } cases[] = {
        {false, false, 1, {0, -1, -1}},
        {true, false, 2, {0, 1, -1}},
        {false, true, 3, {0, 2, 2}},     // the gap shows the coarser level
        {true, true, 3, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        RendererTest_Init();
        R_ResetModelRegistry();
        ServeLods(c.one, c.two);
        const ModelRecord *model = R_ModelForHandle(RE_RegisterModel("models/jxtest/lod.md3"));
        EXPECT_EQ(model->lodCount, c.lodCount) << c.one << c.two;
        for (int slot = 0; slot < 3; slot++) {
            if (c.slot[slot] < 0) {
                EXPECT_EQ(model->md3Lods[slot], nullptr);
                continue;
            }
            ASSERT_NE(model->md3Lods[slot], nullptr) << slot;
            EXPECT_EQ(SurfaceShader(model->md3Lods[slot]), "models/jxtest/lod" + std::to_string(c.slot[slot]));
        }
    }
}

TEST_F(ModelRegistryTest, AFailedFinerLevelStopsTheSearchAndTheCoarserStandsIn)
{
    ServeLods(false, true);
    std::vector<byte> bad = SampleBytes("models/jxtest/lod_1.md3");
    bad[4] = 14;                                    // version
    RendererTest_AddFile("models/jxtest/lod_1.md3", bad);
    int handle = 0;
    const std::string printed = Printed([&] { handle = RE_RegisterModel("models/jxtest/lod.md3"); });
    EXPECT_EQ(printed, "R_LoadMD3: models/jxtest/lod.md3 has wrong version (14 should be 15)\n");
    ASSERT_NE(handle, 0);
    EXPECT_EQ(Asked("models/jxtest/lod.md3"), 0);
    const ModelRecord *model = R_ModelForHandle(handle);
    EXPECT_EQ(model->lodCount, 3);
    EXPECT_EQ(model->md3Lods[0], model->md3Lods[2]);
    EXPECT_EQ(model->md3Lods[1], model->md3Lods[2]);
}

TEST_F(ModelRegistryTest, ALevelWithAnotherFrameCountIsNotUsed)
{
    // The cube's levels have two frames; a level of 40 is refused.
    Sample("models/jxtest/lod.md3");
    RendererTest_AddFile("models/jxtest/lod_1.md3", SampleBytes("models/jxtest/tagged.md3"));
    Sample("models/jxtest/lod_2.md3");
    int handle = 0;
    const std::string printed = Printed([&] { handle = RE_RegisterModel("models/jxtest/lod.md3"); });
    EXPECT_EQ(printed, "RE_RegisterModel: level 1 of models/jxtest/lod.md3 has 40 frames where level 0 has 2\n");
    const ModelRecord *model = R_ModelForHandle(handle);
    EXPECT_EQ(model->lodCount, 3);
    EXPECT_EQ(model->md3Lods[1], model->md3Lods[2]);
    EXPECT_EQ(model->dataSize, 2 * 1116);
}

TEST_F(ModelRegistryTest, NamesAreFoundAgainAndFailuresAreNotRetried)
{
    ServeLods(false, false);
    const int handle = RE_RegisterModel("models/jxtest/lod.md3");
    EXPECT_EQ(RE_RegisterModel("models/jxtest/lod.md3"), handle);
    EXPECT_EQ(Asked("models/jxtest/lod.md3"), 1);
    // Case counts: another name, another (missing) file.
    EXPECT_EQ(RE_RegisterModel("models/jxtest/LOD.md3"), 0);
    EXPECT_EQ(RE_RegisterModel("models/jxtest/LOD.md3"), 0);
    EXPECT_EQ(Asked("models/jxtest/LOD.md3"), 1);
    EXPECT_EQ(R_ModelCount(), 3);
    EXPECT_EQ(R_ModelForHandle(2)->type, MODTYPE_NONE);
    // Out of range is the bad model.
    for (int h : {-1, 0, 3, 1024, 1 << 30})
        EXPECT_EQ(R_ModelForHandle(h), R_ModelForHandle(0)) << h;
}

TEST_F(ModelRegistryTest, NameRulesAndTheFullRegistry)
{
    Serve("models/junk.md3", "JUNK and more");
    const std::string longName(64, 'a');
    struct Case {
        const char *name;
        const char *printed;
    } cases[] = {
        {nullptr, "RE_RegisterModel: NULL name\n"},
        {"", "RE_RegisterModel: NULL name\n"},
        {longName.c_str(), "Model name exceeds MAX_JPATH\n"},
        {"models/junk.md3", "RE_RegisterModel: unknown fileid for models/junk.md3\n"},
    };
    for (const Case &c : cases) {
        int handle = -1;
        EXPECT_EQ(Printed([&] { handle = RE_RegisterModel(c.name); }), c.printed);
        EXPECT_EQ(handle, 0);
    }
    EXPECT_EQ(R_ModelCount(), 2);       // only the unknown file was registered

    ServeLods(false, false);
    while (R_ModelCount() < MAX_MODELS)
        R_AllocModel();
    EXPECT_EQ(R_AllocModel(), nullptr);
    int handle = -1;
    EXPECT_EQ(Printed([&] { handle = RE_RegisterModel("models/jxtest/lod.md3"); }),
              "RE_RegisterModel: R_AllocModel() failed for 'models/jxtest/lod.md3'\n");
    EXPECT_EQ(handle, 0);
}

TEST_F(ModelRegistryTest, SkeletalMeshesGoByTheirFirstWordWhateverTheirName)
{
    Sample("models/jxtest/arm.md5mesh");
    RendererTest_AddFile("models/arm.md3", SampleBytes("models/jxtest/arm.md5mesh"));
    for (const char *name : {"models/jxtest/arm.md5mesh", "models/arm.md3"}) {
        const ModelRecord *model = R_ModelForHandle(RE_RegisterModel(name));
        EXPECT_EQ(model->type, MODTYPE_MD5) << name;
        EXPECT_EQ(model->lodCount, 1);
        EXPECT_EQ(model->dataSize, (int)sizeof(SkeletalMesh));
        ASSERT_NE(model->skeletalMesh, nullptr);
        EXPECT_EQ(model->skeletalMesh->jointCount, 2);
    }
}

TEST_F(ModelRegistryTest, ModellistShowsSizesAndDistinctLevels)
{
    ServeLods(true, true);
    Sample("models/jxtest/tagged.md3");
    Sample("models/jxtest/arm.md5mesh");
    RE_RegisterModel("models/jxtest/lod.md3");
    RE_RegisterModel("models/jxtest/tagged.md3");
    RE_RegisterModel("models/jxtest/arm.md5mesh");
    RE_RegisterModel("models/missing.md3");
    char expected[512];
    snprintf(expected, sizeof(expected),
             "%8i : (3) models/jxtest/lod.md3\n%8i : (1) models/jxtest/tagged.md3\n"
             "%8i : (1) models/jxtest/arm.md5mesh\n%8i : (1) models/missing.md3\n%8i : Total models\n",
             3 * 1116, 27692, (int)sizeof(SkeletalMesh), 0, 3 * 1116 + 27692 + (int)sizeof(SkeletalMesh));
    EXPECT_EQ(ShaderTest_Command("modellist"), expected);
}

TEST_F(ModelRegistryTest, TagsInterpolateBetweenFramesAndClampTheirFrames)
{
    Sample("models/jxtest/tagged.md3");
    const int handle = RE_RegisterModel("models/jxtest/tagged.md3");
    TagOrientation tag;
    // tag_head of frame f sits at (f, 0, 10 + f), turned f x 9 degrees.
    ASSERT_EQ(RE_InterpolateTag(&tag, handle, 2, 4, 0.5f, "tag_head"), 1);
    EXPECT_NEAR(tag.origin[0], 3, 1e-5);
    EXPECT_NEAR(tag.origin[2], 13, 1e-5);
    const float turn = 27 * JM_PI / 180;
    EXPECT_NEAR(tag.axis[0][0], cosf(turn), 1e-5);
    EXPECT_NEAR(tag.axis[0][1], sinf(turn), 1e-5);
    EXPECT_NEAR(tag.axis[1][0], -sinf(turn), 1e-5);
    EXPECT_NEAR(tag.axis[2][2], 1, 1e-6);

    struct Case {
        int start, end;
        float fraction;
        float x;
    } cases[] = {
        {39, 39, 0, 39}, {40, 41, 0.5f, 39}, {1000, 0, 0, 39}, {-5, 1, 0, 0}, {0, 1, 1, 1},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(RE_InterpolateTag(&tag, handle, c.start, c.end, c.fraction, "tag_head"), 1);
        EXPECT_NEAR(tag.origin[0], c.x, 1e-5) << c.start << " " << c.end;
    }
    ASSERT_EQ(RE_InterpolateTag(&tag, handle, 5, 5, 0, "tag_weapon"), 1);
    EXPECT_NEAR(tag.origin[1], 4, 1e-6);

    // Unknown tags, case-sensitive names, models without an MD3 level.
    Sample("models/jxtest/arm.md5mesh");
    const int arm = RE_RegisterModel("models/jxtest/arm.md5mesh");
    struct Miss {
        int model;
        const char *name;
    } misses[] = {{handle, "tag_none"}, {handle, "TAG_HEAD"}, {handle, nullptr}, {arm, "tag_head"}, {0, "tag_head"}};
    for (const Miss &m : misses) {
        memset(&tag, 0x7f, sizeof(tag));
        EXPECT_EQ(RE_InterpolateTag(&tag, m.model, 0, 1, 0.5f, m.name), 0);
        const TagOrientation identity = {{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        EXPECT_EQ(memcmp(&tag, &identity, sizeof(tag)), 0);
    }
}

TEST_F(ModelRegistryTest, BindPoseAndBounds)
{
    Sample("models/jxtest/arm.md5mesh");
    Sample("models/jxtest/lod.md3");
    const int arm = RE_RegisterModel("models/jxtest/arm.md5mesh");
    const int lod = RE_RegisterModel("models/jxtest/lod.md3");

    SkeletonPose pose;
    memset(&pose, 0x55, sizeof(pose));
    ASSERT_EQ(RE_GetModelBindPose(&pose, arm), 1);
    EXPECT_EQ(pose.boneCount, 2);
    mat4f_t identity, elbow;
    Mat4_Identity(identity);
    Mat4_Translation(elbow, 10, 0, 0);
    EXPECT_EQ(memcmp(pose.bones[0], identity, sizeof(identity)), 0);
    EXPECT_EQ(memcmp(pose.bones[1], elbow, sizeof(elbow)), 0);
    EXPECT_EQ(pose.bones[2][0], pose.bones[127][15]);       // untouched past the joints

    SkeletonPose untouched;
    memset(&untouched, 0x33, sizeof(untouched));
    pose = untouched;
    EXPECT_EQ(RE_GetModelBindPose(&pose, lod), 0);
    EXPECT_EQ(RE_GetModelBindPose(&pose, 77), 0);
    EXPECT_EQ(memcmp(&pose, &untouched, sizeof(pose)), 0);

    float mins[3], maxs[3];
    RE_GetModelBounds(lod, mins, maxs);
    EXPECT_EQ(mins[0], -16);
    EXPECT_EQ(maxs[2], 16);
    RE_GetModelBounds(arm, mins, maxs);
    EXPECT_EQ(mins[0], 0);
    EXPECT_EQ(maxs[0], 0);
    ModelRecord *brush = R_AllocModel();
    static const float box[6] = {-1, -2, -3, 4, 5, 6};
    brush->type = MODTYPE_BRUSH;
    brush->brushModel = (BrushModel *)box;
    RE_GetModelBounds(brush->handle, mins, maxs);
    EXPECT_EQ(mins[1], -2);
    EXPECT_EQ(maxs[2], 6);
}

}  // namespace
