// Skins (files, the single-surface form, the registry, skinlist) and fonts
// (the file, its glyph shaders, the cache and its limit, refusals).
#include "model_test_util.h"

namespace {

class SkinTest : public ModelTest {};

TEST_F(SkinTest, AFileMapsSurfacesToShadersAndSkipsTags)
{
    Sample("models/jxtest/tagged.skin");
    const int handle = RE_RegisterSkin("models/jxtest/tagged.skin");
    ASSERT_EQ(handle, 1);
    const SkinRecord *skin = R_GetSkinByHandle(handle);
    ASSERT_EQ(skin->surfaceCount, 2);
    EXPECT_STREQ(skin->surfaces[0]->name, "body");
    EXPECT_STREQ(skin->surfaces[0]->shader->name, "models/jxtest/lod2");
    EXPECT_STREQ(skin->surfaces[1]->name, "head");
    EXPECT_STREQ(skin->surfaces[1]->shader->name, "models/jxtest/missing");
    EXPECT_TRUE(skin->surfaces[1]->shader->isDefault);
    // The same name again, in any case, without reading the file again.
    EXPECT_EQ(RE_RegisterSkin("models/jxtest/tagged.skin"), handle);
    EXPECT_EQ(RE_RegisterSkin("MODELS/JXTEST/TAGGED.skin"), handle);
    EXPECT_EQ(Asked("models/jxtest/tagged.skin"), 1);
}

TEST_F(SkinTest, EntriesAndTheirTokens)
{
    struct Case {
        const char *text;
        std::vector<std::string> surfaces;      // "name=shader"
    } cases[] = {
        {"head,models/jxtest/lod0\ntag_head,\n", {"head=models/jxtest/lod0"}},
        {"HEAD,  models/jxtest/lod1\n", {"head=models/jxtest/lod1"}},
        {"// a comment\n\"upper body\",\"models/jxtest/lod2\"\n/* more */ legs,models/jxtest/lod0",
         {"upper body=models/jxtest/lod2", "legs=models/jxtest/lod0"}},
        {"TAG_WEAPON,\nlegs,models/jxtest/lod0\n", {"legs=models/jxtest/lod0"}},
        {"\n\n", {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string name = "skins/s" + std::to_string(n++) + ".skin";
        Serve(name, c.text);
        const int handle = RE_RegisterSkin(name.c_str());
        const SkinRecord *skin = R_GetSkinByHandle(R_SkinCount() - 1);
        std::vector<std::string> got;
        for (int i = 0; i < skin->surfaceCount; i++)
            got.push_back(std::string(skin->surfaces[i]->name) + "=" + skin->surfaces[i]->shader->name);
        EXPECT_EQ(got, c.surfaces) << c.text;
        EXPECT_EQ(handle, c.surfaces.empty() ? 0 : R_SkinCount() - 1);
    }
    // At most 32 surfaces are kept.
    std::string many;
    for (int i = 0; i < 40; i++)
        many += "s" + std::to_string(i) + ",models/jxtest/lod0\n";
    Serve("skins/many.skin", many);
    EXPECT_EQ(R_GetSkinByHandle(RE_RegisterSkin("skins/many.skin"))->surfaceCount, MAX_SKIN_SURFACES);
}

TEST_F(SkinTest, OtherNamesAreOneSurfaceOfThatShader)
{
    const int handle = RE_RegisterSkin("models/jxtest/lod1");
    ASSERT_NE(handle, 0);
    const SkinRecord *skin = R_GetSkinByHandle(handle);
    ASSERT_EQ(skin->surfaceCount, 1);
    EXPECT_STREQ(skin->surfaces[0]->name, "");
    EXPECT_EQ(skin->surfaces[0]->shader, R_FindOrBuildShader("models/jxtest/lod1", LMI_NONE, 1));
    // ".SKIN" is not the file ending (case counts): no file is read.
    EXPECT_NE(RE_RegisterSkin("models/jxtest/x.SKIN"), 0);
    EXPECT_EQ(Asked("models/jxtest/x.SKIN"), 0);
}

TEST_F(SkinTest, FailuresAreZeroAndStayZero)
{
    EXPECT_EQ(RE_RegisterSkin("skins/missing.skin"), 0);
    EXPECT_EQ(RE_RegisterSkin("skins/missing.skin"), 0);
    EXPECT_EQ(Asked("skins/missing.skin"), 1);
    const std::string longName(64, 'c');
    struct Case {
        const char *name;
        const char *printed;
    } cases[] = {
        {nullptr, "Empty name passed to RE_RegisterSkin\n"},
        {"", "Empty name passed to RE_RegisterSkin\n"},
        {longName.c_str(), "Skin name exceeds MAX_JPATH\n"},
    };
    for (const Case &c : cases) {
        int handle = -1;
        EXPECT_EQ(Printed([&] { handle = RE_RegisterSkin(c.name); }), c.printed);
        EXPECT_EQ(handle, 0);
    }
    for (int h : {-1, 0, 2, 1000})
        EXPECT_EQ(R_GetSkinByHandle(h), R_GetSkinByHandle(0)) << h;
    EXPECT_STREQ(R_GetSkinByHandle(0)->name, "<default skin>");
    EXPECT_EQ(R_GetSkinByHandle(0)->surfaces[0]->shader, shaderRegistry.defaultShader);

    while (R_SkinCount() < MAX_SKINS)
        RE_RegisterSkin(("s" + std::to_string(R_SkinCount())).c_str());
    int handle = -1;
    EXPECT_EQ(Printed([&] { handle = RE_RegisterSkin("one/more"); }), "WARNING: RE_RegisterSkin( 'one/more' ) MAX_SKINS hit\n");
    EXPECT_EQ(handle, 0);
}

TEST_F(SkinTest, SkinlistShowsEverySkinAndSurface)
{
    Sample("models/jxtest/lod_green.skin");
    RE_RegisterSkin("models/jxtest/lod_green.skin");
    RE_RegisterSkin("models/jxtest/lod0");
    EXPECT_EQ(ShaderTest_Command("skinlist"),
              "------------------\n"
              "  0:<default skin>\n"
              "        = <default>\n"
              "  1:models/jxtest/lod_green.skin\n"
              "       box = models/jxtest/lod1\n"
              "  2:models/jxtest/lod0\n"
              "        = models/jxtest/lod0\n"
              "------------------\n");
}

// ---------------------------------------------------------------------------
// Fonts

class FontTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        Sample("fonts/fontImage_12.dat");
        Sample("fonts/fontImage_16.dat");
        Sample("fonts/jxfont.tga");
    }
    std::string Register(int size, FontRecord *font)
    {
        return Printed([&] { RE_RegisterFont("ignored", size, font); });
    }
    static int SampleInt(const std::vector<byte> &file, size_t at)
    {
        int v;
        memcpy(&v, file.data() + at, 4);
        return v;
    }
};

TEST_F(FontTest, AFontComesWithItsGlyphShaders)
{
    FontRecord font;
    memset(&font, 0x5c, sizeof(font));
    EXPECT_EQ(Register(16, &font), "");
    EXPECT_STREQ(font.name, "fonts/fontImage_16.dat");
    EXPECT_FLOAT_EQ(font.glyphScale, 16 / 48.0f);
    const int shader = RE_RegisterShaderUnmipped("fonts/jxfont");
    ASSERT_NE(shader, 0);
    for (int c = 0; c < 255; c++) {
        const GlyphRecord &g = font.glyphs[c];
        EXPECT_EQ(g.metrics[0], 16);
        EXPECT_EQ(g.metrics[3], 8 + c % 3);
        EXPECT_EQ(g.metrics[6], c);
        EXPECT_FLOAT_EQ(g.texCoords[0], (c % 16) / 16.0f);
        EXPECT_FLOAT_EQ(g.texCoords[3], (c / 16) / 16.0f + 1 / 16.0f);
        EXPECT_STREQ(g.shaderName, "fonts/jxfont");
        EXPECT_EQ(g.shaderHandle, shader) << c;
    }
    EXPECT_EQ(font.glyphs[255].shaderHandle, 0x5a5a);      // kept from the file
}

TEST_F(FontTest, PointSizesCacheAndTheLimit)
{
    FontRecord a, b;
    Register(0, &a);                    // 0 is 12
    EXPECT_STREQ(a.name, "fonts/fontImage_12.dat");
    Register(12, &b);
    EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0);
    EXPECT_EQ(Asked("fonts/fontImage_12.dat"), 2);   // the length, then the file, once

    // Six fonts fill the cache; a seventh is refused, a cached one is not.
    const std::vector<byte> file = SampleBytes("fonts/fontImage_16.dat");
    for (int size : {20, 24, 28, 32, 36})
        RendererTest_AddFile("fonts/fontImage_" + std::to_string(size) + ".dat", file);
    for (int size : {16, 20, 24, 28, 32})
        EXPECT_EQ(Register(size, &b), "");
    memset(&b, 0x77, sizeof(b));
    EXPECT_EQ(Register(36, &b), "RE_RegisterFont: Too many fonts registered already.\n");
    const FontRecord zero{};
    EXPECT_EQ(memcmp(&b, &zero, sizeof(b)), 0);
    EXPECT_EQ(Register(-3, &b), "");
    EXPECT_STREQ(b.name, "fonts/fontImage_12.dat");
    EXPECT_EQ(Register(24, &b), "");
    EXPECT_STREQ(b.name, "fonts/fontImage_24.dat");

    // A restart empties the cache.
    Font_Reset();
    EXPECT_EQ(Register(36, &b), "");
    EXPECT_STREQ(b.name, "fonts/fontImage_36.dat");
}

TEST_F(FontTest, FilesOfAnotherSizeAreRefusedAndLeaveACleanRecord)
{
    std::vector<byte> file = SampleBytes("fonts/fontImage_12.dat");
    file.pop_back();
    RendererTest_AddFile("fonts/fontImage_30.dat", file);
    file.push_back(0);
    file.push_back(0);
    RendererTest_AddFile("fonts/fontImage_31.dat", file);
    const FontRecord zero{};
    for (int size : {30, 31, 99}) {
        FontRecord font;
        memset(&font, 0x66, sizeof(font));
        EXPECT_EQ(Register(size, &font), "RE_RegisterFont: FreeType code not available\n");
        EXPECT_EQ(memcmp(&font, &zero, sizeof(font)), 0);
    }
}

TEST_F(FontTest, GlyphNamesEndWithinTheirField)
{
    std::vector<byte> file = SampleBytes("fonts/fontImage_12.dat");
    // Glyph 65's name fills its 32 bytes without an end.
    memset(file.data() + 65 * 80 + 48, 'x', 32);
    RendererTest_AddFile("fonts/fontImage_40.dat", file);
    FontRecord font;
    Register(40, &font);
    EXPECT_EQ(std::string(font.glyphs[65].shaderName), std::string(31, 'x'));
    EXPECT_EQ(font.glyphs[65].shaderName[31], 0);
    EXPECT_EQ(font.glyphs[65].metrics[6], 65);
    EXPECT_EQ(font.glyphs[66].shaderHandle, RE_RegisterShaderUnmipped("fonts/jxfont"));
    EXPECT_EQ(SampleInt(file, 255 * 80 + 44), 0x5a5a);
}

}  // namespace
