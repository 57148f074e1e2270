// The MD3 loader: a good file patched in place, a damaged file refused
// with a warning naming the check before anything is copied, the size
// limits of the tesselation buffer.
#include "model_test_util.h"

namespace {

class ModelMd3Test : public ModelTest {
protected:
    static int Int(const std::vector<byte> &file, size_t at)
    {
        int value;
        memcpy(&value, file.data() + at, 4);
        return value;
    }
    static void SetInt(std::vector<byte> &file, size_t at, int value) { memcpy(file.data() + at, &value, 4); }
};

// Offsets in tagged.md3 (40 frames, 2 tags, surfaces "body" then "head_1").
enum {
    H_NUMFRAMES = 76, H_NUMTAGS = 80, H_NUMSURFACES = 84, H_OFSFRAMES = 92, H_OFSTAGS = 96, H_OFSSURFACES = 100,
    H_OFSEND = 104,
    S_NUMFRAMES = 72, S_NUMSHADERS = 76, S_NUMVERTS = 80, S_NUMTRIANGLES = 84, S_OFSTRIANGLES = 88,
    S_OFSSHADERS = 92, S_OFSST = 96, S_OFSXYZ = 100, S_OFSEND = 104, S_SIZE = 108,
};

TEST_F(ModelMd3Test, ALoadedFileIsPatchedInPlace)
{
    Sample("models/jxtest/tagged.md3");
    const ModelRecord *model = R_ModelForHandle(RE_RegisterModel("models/jxtest/tagged.md3"));
    ASSERT_EQ(model->type, MODTYPE_MD3);
    const Md3Header *md3 = model->md3Lods[0];
    EXPECT_EQ(md3->numFrames, 40);
    EXPECT_EQ(md3->numSurfaces, 2);
    const Md3Surface *body = Md3_FirstSurface(md3), *head = Md3_NextSurface(body);
    EXPECT_EQ(body->ident, SURF_MD3);
    EXPECT_EQ(head->ident, SURF_MD3);
    EXPECT_STREQ(body->name, "body");
    EXPECT_STREQ(head->name, "head");
    ASSERT_EQ(body->numShaders, 2);
    EXPECT_STREQ(R_GetShaderByHandle(Md3_Shaders(body)[0].shaderIndex)->name, "models/jxtest/lod0");
    EXPECT_STREQ(R_GetShaderByHandle(Md3_Shaders(body)[1].shaderIndex)->name, "models/jxtest/lod1");
    EXPECT_EQ(head->numShaders, 0);
    EXPECT_EQ(md3->ofsEnd, 27692);
}

TEST_F(ModelMd3Test, ADamagedFileIsAWarningAndABadModel)
{
    const std::vector<byte> good = SampleBytes("models/jxtest/tagged.md3");
    const size_t s = (size_t)Int(good, H_OFSSURFACES);
    const int length = (int)good.size();
    struct Case {
        size_t at;
        int value;
        const char *message;
    } cases[] = {
        {H_OFSEND, length + 1, "ofsEnd 27693 outside the file of 27692 bytes"},
        {H_OFSEND, 100, "ofsEnd 100 outside the file"},
        {H_NUMFRAMES, -1, "a negative count"},
        {H_NUMFRAMES, 0x7fffffff, "frames outside its data"},
        {H_OFSFRAMES, length - 10, "frames outside its data"},
        {H_OFSFRAMES, -56, "frames outside its data"},
        {H_NUMTAGS, 0x40000000, "tags outside its data"},
        {H_NUMTAGS, 0x7fffffff, "tags outside its data"},
        {H_OFSTAGS, -4, "tags outside its data"},
        {H_NUMSURFACES, 1000, "surface 2 outside its data"},
        {H_OFSSURFACES, length - 20, "surface 0 outside its data"},
        {s + S_NUMVERTS, -1, "a negative count in surface 0"},
        {s + S_NUMSHADERS, -3, "a negative count in surface 0"},
        {s + S_NUMFRAMES, 39, "surface 0 with 39 frames where the model has 40"},
        {s + S_OFSEND, 0, "parts of surface 0 outside its data"},
        {s + S_OFSEND, 1 << 30, "parts of surface 0 outside its data"},
        {s + S_OFSTRIANGLES, 1 << 30, "parts of surface 0 outside its data"},
        {s + S_OFSTRIANGLES, -(int)s - 4, "parts of surface 0 outside its data"},
        {s + S_NUMTRIANGLES, 1999, "parts of surface 0 outside its data"},
        {s + S_OFSSHADERS, length, "parts of surface 0 outside its data"},
        {s + S_OFSST, length - (int)s - 8, "parts of surface 0 outside its data"},
        {s + S_OFSXYZ, length - (int)s - 100, "parts of surface 0 outside its data"},
        {s + S_SIZE, 24, "triangle 0 of surface 0 naming vertex 24 of 24"},
        {s + S_SIZE + 4, -1, "triangle 0 of surface 0 naming vertex -1 of 24"},
        // The shader references overlap the surface's own counts: patching
        // them would change what was proved.
        {s + S_OFSSHADERS, 16, "once loaded"},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::vector<byte> file = good;
        SetInt(file, c.at, c.value);
        const std::string name = "models/bad" + std::to_string(n++) + ".md3";
        RendererTest_AddFile(name, file);
        int handle = -1;
        const std::string printed = Printed([&] { handle = RE_RegisterModel(name.c_str()); });
        EXPECT_EQ(handle, 0) << c.message;
        EXPECT_NE(printed.find("R_LoadMD3: " + name + " is damaged: "), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        EXPECT_EQ(RE_RegisterModel(name.c_str()), 0);
        EXPECT_EQ(Asked(name), 1);
        EXPECT_EQ(R_ModelForHandle(R_ModelCount() - 1)->md3Lods[0], nullptr);
    }
}

TEST_F(ModelMd3Test, HeaderRefusals)
{
    std::vector<byte> file = SampleBytes("models/jxtest/lod.md3");
    std::vector<byte> shortFile(file.begin(), file.begin() + 60);
    std::vector<byte> version = file;
    SetInt(version, 4, 16);
    std::vector<byte> noFrames = file;
    SetInt(noFrames, H_NUMFRAMES, 0);
    SetInt(noFrames, (size_t)Int(file, H_OFSSURFACES) + S_NUMFRAMES, 0);
    struct Case {
        const char *name;
        const std::vector<byte> *file;
        const char *printed;
    } cases[] = {
        {"models/short.md3", &shortFile, "R_LoadMD3: models/short.md3 is damaged: its header is cut short\n"},
        {"models/version.md3", &version, "R_LoadMD3: models/version.md3 has wrong version (16 should be 15)\n"},
        {"models/empty.md3", &noFrames, "R_LoadMD3: models/empty.md3 has no frames\n"},
    };
    for (const Case &c : cases) {
        RendererTest_AddFile(c.name, *c.file);
        int handle = -1;
        EXPECT_EQ(Printed([&] { handle = RE_RegisterModel(c.name); }), c.printed);
        EXPECT_EQ(handle, 0);
        EXPECT_EQ(R_ModelForHandle(R_ModelCount() - 1)->type, MODTYPE_NONE);
    }
}

TEST_F(ModelMd3Test, SurfacesTheTesselationBufferCannotHoldAreRefusedAtLoad)
{
    struct Case {
        const char *file;
        const char *error;      // null: loads
    } cases[] = {
        {"verts999.md3", nullptr},
        {"verts1000.md3", "R_LoadMD3: models/verts1000.md3 has more than 999 verts on a surface (1000)"},
        {"tris1999.md3", nullptr},
        {"tris2000.md3", "R_LoadMD3: models/tris2000.md3 has more than 1999 triangles on a surface (2000)"},
    };
    for (const Case &c : cases) {
        const std::string name = std::string("models/") + c.file;
        RendererTest_AddFile(name, TestModel(c.file));
        int handle = 0;
        std::string message;
        const int level = Test_CatchError([&] { handle = RE_RegisterModel(name.c_str()); }, &message);
        if (!c.error) {
            EXPECT_EQ(level, -1) << message;
            EXPECT_NE(handle, 0);
            continue;
        }
        EXPECT_EQ(level, ERRLVL_DROP);
        EXPECT_EQ(message, c.error);
        // Nothing was kept: the name stays a bad model.
        EXPECT_EQ(RE_RegisterModel(name.c_str()), 0);
        EXPECT_EQ(Asked(name), 1);
    }
}

}  // namespace
