// The MD5 mesh loader: joints and their bind pose, meshes with their
// weights, every refusal with its message, the size limits, indexes
// outside their tables; and the skinning of a loaded mesh by the
// tesselator, in the bind pose and in a pose.
#include "model_test_util.h"

namespace {

// Two joints, one mesh of a triangle; each test edits one piece of it.
const char *const kMesh =
    "MD5Version 10\n"
    "commandline \"test\"\n"
    "numJoints 2\n"
    "numMeshes 1\n"
    "joints {\n"
    "  \"root\" -1 ( 0 0 0 ) ( 0 0 0 )\n"
    "  \"tip\" 0 ( 0 0 8 ) ( 0 0 -0.7071068 )\n"
    "}\n"
    "mesh {\n"
    "  shader \"models/jxtest/lod1\"\n"
    "  numverts 3\n"
    "  vert 0 ( 0 0 ) 0 1\n"
    "  vert 1 ( 1 0 ) 1 1\n"
    "  vert 2 ( 0 1 ) 2 2\n"
    "  numtris 1\n"
    "  tri 0 0 1 2\n"
    "  numweights 4\n"
    "  weight 0 0 1 ( 1 2 3 )\n"
    "  weight 1 1 1 ( 1 0 0 )\n"
    "  weight 2 0 0.5 ( 4 0 0 )\n"
    "  weight 3 1 0.5 ( 0 4 0 )\n"
    "}\n";

std::string Edit(const std::string &from, const std::string &to)
{
    std::string text = kMesh;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

class ModelMd5Test : public ModelTest {
protected:
    int Load(const std::string &text, std::string *printed = nullptr, const char *name = "models/m.md5mesh")
    {
        Serve(name, text);
        int handle = -1;
        const std::string out = Printed([&] { handle = RE_RegisterModel(name); });
        if (printed)
            *printed = out;
        return handle;
    }

    // The mesh's surface tesselated with the entity current, positions out.
    std::vector<std::array<float, 3>> Skin(const ModelRecord *model, FrameEntity *entity)
    {
        tess.numVertexes = tess.numIndexes = 0;
        tess.skipTangentSpace = 1;
        backEnd.currentEntity = entity;
        SkeletalSurface *surface = &model->skeletalMesh->meshes[0];
        rb_surfaceTable[SURF_MD5](surface);
        std::vector<std::array<float, 3>> out;
        for (int i = 0; i < tess.numVertexes; i++)
            out.push_back({tess.xyz[i][0], tess.xyz[i][1], tess.xyz[i][2]});
        return out;
    }
};

TEST_F(ModelMd5Test, JointsMeshesAndWeightsAreKept)
{
    const ModelRecord *model = R_ModelForHandle(Load(kMesh));
    ASSERT_EQ(model->type, MODTYPE_MD5);
    const SkeletalMesh *mesh = model->skeletalMesh;
    ASSERT_EQ(mesh->jointCount, 2);
    EXPECT_STREQ(mesh->joints[1].name, "tip");
    EXPECT_EQ(mesh->joints[1].parent, 0);
    // The tip turned 90 degrees about z (w completed negative), at (0, 0, 8).
    const float *m = mesh->joints[1].baseMatrix;
    EXPECT_NEAR(m[0], 0, 1e-6);
    EXPECT_NEAR(m[1], 1, 1e-6);
    EXPECT_NEAR(m[4], -1, 1e-6);
    EXPECT_EQ(m[14], 8);
    ASSERT_EQ(mesh->meshCount, 1);
    const SkeletalSurface &s = mesh->meshes[0];
    EXPECT_EQ(s.surfaceType, SURF_MD5);
    EXPECT_EQ(s.owner, mesh);
    EXPECT_STREQ(R_GetShaderByHandle(s.shaderIndex)->name, "models/jxtest/lod1");
    EXPECT_EQ(s.vertexCount, 3);
    EXPECT_EQ(s.indexCount, 3);
    EXPECT_EQ(s.weightCount, 4);
    EXPECT_EQ(s.vertexes[1].texCoords[0], 1);
    EXPECT_EQ(s.weights[2].bias, 0.5f);
    ASSERT_EQ(s.vertexes[2].weightCount, 2);
    EXPECT_EQ(s.vertexes[2].weightRefs[0], &s.weights[2]);
    EXPECT_EQ(s.vertexes[2].weightRefs[1], &s.weights[3]);

    // A shader without script or picture is one made as a default.
    const ModelRecord *other = R_ModelForHandle(Load(Edit("models/jxtest/lod1", "nowhere/at/all"), nullptr, "x.md5"));
    const ShaderRecord *made = R_GetShaderByHandle(other->skeletalMesh->meshes[0].shaderIndex);
    EXPECT_STREQ(made->name, "nowhere/at/all");
    EXPECT_TRUE(made->isDefault);
}

TEST_F(ModelMd5Test, RefusalsPrintTheirMessageAndLeaveABadModel)
{
    struct Case {
        std::string text;
        const char *printed;
    } cases[] = {
        {Edit("MD5Version 10", "MD5Version 11"), "R_LoadMD5: models/m.md5mesh has wrong version (11 should be 10)\n"},
        {Edit("numJoints 2", "numJoints 0"), "R_LoadMD5: 'models/m.md5mesh' has no bones\n"},
        {Edit("numJoints 2", "numJoints -4"), "R_LoadMD5: 'models/m.md5mesh' has no bones\n"},
        {Edit("numJoints 2", "numJoints 129"), "R_LoadMD5: 'models/m.md5mesh' has more than 128 bones (129)\n"},
        {Edit("numMeshes 1", "numMeshes 0"), "R_LoadMD5: 'models/m.md5mesh' has no surfaces\n"},
        {Edit("numJoints", "numBones"),
         "R_LoadMD5: expected 'numJoints' found 'numBones' in model 'models/m.md5mesh'\n"},
        {Edit("numMeshes", "meshes"), "R_LoadMD5: expected 'numMeshes' found 'meshes' in model 'models/m.md5mesh'\n"},
        {Edit("joints {", "bones {"), "R_LoadMD5: expected 'joints' found 'bones' in model 'models/m.md5mesh'\n"},
        {Edit("joints {", "joints ["), "R_LoadMD5: expected '{' found '[' in model 'models/m.md5mesh'\n"},
        {Edit("-1 ( 0 0 0 )", "-1 0 0 0 )"), "R_LoadMD5: expected '(' found '0' in model 'models/m.md5mesh'\n"},
        {Edit("( 0 0 8 )", "( 0 0 8 ]"), "R_LoadMD5: expected ')' found ']' in model 'models/m.md5mesh'\n"},
        {Edit("-0.7071068 )\n}", "-0.7071068 )\n]"),
         "R_LoadMD5: expected '}' found ']' in model 'models/m.md5mesh'\n"},
        {Edit("mesh {", "surface {"), "R_LoadMD5: expected 'mesh' found 'surface' in model 'models/m.md5mesh'\n"},
        {Edit("shader \"", "material \""),
         "R_LoadMD5: expected 'shader' found 'material' in model 'models/m.md5mesh'\n"},
        {Edit("numverts", "verts"), "R_LoadMD5: expected 'numVerts' found 'verts' in model 'models/m.md5mesh'\n"},
        {Edit("vert 1", "vertex 1"), "R_LoadMD5: expected 'vert' found 'vertex' in model 'models/m.md5mesh'\n"},
        {Edit("numtris", "tris"), "R_LoadMD5: expected 'numTris' found 'tris' in model 'models/m.md5mesh'\n"},
        {Edit("tri 0", "triangle 0"), "R_LoadMD5: expected 'tri' found 'triangle' in model 'models/m.md5mesh'\n"},
        {Edit("numweights", "weights"),
         "R_LoadMD5: expected 'numWeights' found 'weights' in model 'models/m.md5mesh'\n"},
        {Edit("weight 3", "wait 3"), "R_LoadMD5: expected 'weight' found 'wait' in model 'models/m.md5mesh'\n"},
        {Edit("( 0 4 0 )\n}", "( 0 4 0 )\n"), "R_LoadMD5: expected '}' found '' in model 'models/m.md5mesh'\n"},
        // Indexes outside their tables.
        {Edit("tri 0 0 1 2", "tri 0 0 1 3"), "R_LoadMD5: 'models/m.md5mesh' is damaged: triangle 0 names vertex 3 of 3\n"},
        {Edit("tri 0 0 1 2", "tri 0 -1 1 2"),
         "R_LoadMD5: 'models/m.md5mesh' is damaged: triangle 0 names vertex -1 of 3\n"},
        {Edit("( 0 1 ) 2 2", "( 0 1 ) 3 2"),
         "R_LoadMD5: 'models/m.md5mesh' is damaged: vertex 2 takes 2 weights from 3 of 4\n"},
        {Edit("( 0 1 ) 2 2", "( 0 1 ) -1 2"),
         "R_LoadMD5: 'models/m.md5mesh' is damaged: vertex 2 takes 2 weights from -1 of 4\n"},
        {Edit("( 0 1 ) 2 2", "( 0 1 ) 2 2147483647"),
         "R_LoadMD5: 'models/m.md5mesh' is damaged: vertex 2 takes 2147483647 weights from 2 of 4\n"},
        {Edit("weight 1 1 1", "weight 1 2 1"), "R_LoadMD5: 'models/m.md5mesh' is damaged: weight 1 names joint 2 of 2\n"},
        {Edit("weight 1 1 1", "weight 1 -1 1"),
         "R_LoadMD5: 'models/m.md5mesh' is damaged: weight 1 names joint -1 of 2\n"},
        {Edit("numverts 3", "numverts -3"), "R_LoadMD5: 'models/m.md5mesh' is damaged: numVerts -3\n"},
        {Edit("numweights 4", "numweights 2000000000"),
         "R_LoadMD5: 'models/m.md5mesh' is damaged: numWeights 2000000000\n"},
        {Edit("numMeshes 1", "numMeshes 1000000"),
         "R_LoadMD5: 'models/m.md5mesh' is damaged: more meshes than the text can hold\n"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string name = "models/m" + std::to_string(n++) + ".md5mesh";
        std::string printed;
        EXPECT_EQ(Load(c.text, &printed, name.c_str()), 0) << c.printed;
        std::string expected = c.printed;
        expected.replace(expected.find("models/m.md5mesh"), 16, name);
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(R_ModelForHandle(R_ModelCount() - 1)->type, MODTYPE_NONE);
        EXPECT_EQ(RE_RegisterModel(name.c_str()), 0);
    }
}

TEST_F(ModelMd5Test, DropErrorsLeaveABadModel)
{
    auto verts = [](int n) {
        std::string text = "  numverts " + std::to_string(n) + "\n";
        for (int i = 0; i < n; i++)
            text += "  vert " + std::to_string(i) + " ( 0 0 ) 0 1\n";
        return text;
    };
    auto tris = [](int n) {
        std::string text = "  numtris " + std::to_string(n) + "\n";
        for (int i = 0; i < n; i++)
            text += "  tri " + std::to_string(i) + " 0 1 2\n";
        return text;
    };
    const std::string vertexBlock = "  numverts 3\n  vert 0 ( 0 0 ) 0 1\n  vert 1 ( 1 0 ) 1 1\n  vert 2 ( 0 1 ) 2 2\n";
    const std::string triangleBlock = "  numtris 1\n  tri 0 0 1 2\n";
    struct Case {
        std::string text;
        const char *error;
    } cases[] = {
        {Edit("\"tip\" 0", "\"tip\" 2"),
         "R_LoadMD5: 'models/d.md5mesh' has bone 'tip' with bad parent index 2 while numBones is 2\n"},
        {Edit(vertexBlock, verts(1000)), "R_LoadMD5: 'models/d.md5mesh' has more than 999 verts on a surface (1000)"},
        {Edit(triangleBlock, tris(2000)),
         "R_LoadMD5: 'models/d.md5mesh' has more than 1999 triangles on a surface (2000)"},
    };
    for (const Case &c : cases) {
        R_ResetModelRegistry();
        Serve("models/d.md5mesh", c.text);
        std::string message;
        EXPECT_EQ(Test_CatchError([&] { RE_RegisterModel("models/d.md5mesh"); }, &message), ERRLVL_DROP);
        EXPECT_EQ(message, c.error);
        EXPECT_EQ(R_ModelForHandle(1)->type, MODTYPE_NONE);
        EXPECT_EQ(R_ModelForHandle(1)->skeletalMesh, nullptr);
        EXPECT_EQ(RE_RegisterModel("models/d.md5mesh"), 0);
    }
    // The largest surfaces load.
    R_ResetModelRegistry();
    EXPECT_NE(Load(Edit(vertexBlock, verts(999))), 0);
    R_ResetModelRegistry();
    EXPECT_NE(Load(Edit(triangleBlock, tris(1999))), 0);
}

TEST_F(ModelMd5Test, MeshesSkinFromTheirWeights)
{
    Sample("models/jxtest/arm.md5mesh");
    Sample("models/jxtest/arm.md5anim");
    const ModelRecord *model = R_ModelForHandle(RE_RegisterModel("models/jxtest/arm.md5mesh"));
    ASSERT_EQ(model->type, MODTYPE_MD5);
    FrameEntity entity{};
    // Without a pose the bind pose: the bar lies along x, 0 to 20.
    std::vector<std::array<float, 3>> xyz = Skin(model, &entity);
    ASSERT_EQ(xyz.size(), 20u);
    EXPECT_NEAR(xyz[16][0], 20, 1e-5);          // the tip's first corner
    EXPECT_NEAR(xyz[8][0], 10, 1e-5);           // half on each joint, same place
    EXPECT_NEAR(xyz[18][2], 2, 1e-5);

    // Posed half way: the elbow turned 45 degrees about z.
    const int anim = RE_RegisterAnimation("models/jxtest/arm.md5anim");
    ASSERT_NE(anim, 0);
    entity.e.entity.renderFlags = RF_SKELETON_BOUNDS;
    ASSERT_EQ(RE_SetAnimation(&entity.e.pose, anim, 0, 1, 0.5f, 0), 1);
    xyz = Skin(model, &entity);
    const float c = cosf(JM_PI / 4);
    EXPECT_NEAR(xyz[16][0], 10 + 10 * c, 1e-4);
    EXPECT_NEAR(xyz[16][1], 10 * c, 1e-4);
    EXPECT_NEAR(xyz[4][0], 5, 1e-5);            // the root's part stays
    EXPECT_NEAR(xyz[4][1], 0, 1e-5);
    // A vertex half on each joint lies between where each would put it.
    EXPECT_NEAR(xyz[9][0], 10 - c, 1e-4);
    EXPECT_NEAR(xyz[9][1], 1 + c, 1e-4);
    EXPECT_EQ(tess.numIndexes, 3 * 32);
}

}  // namespace
