// Image expressions (file names and the image programs) and the skin-file
// tokenizer.
#include "renderer_test_util.h"

namespace {

struct Loaded {
    std::vector<byte> pixels;
    int width = 0, height = 0, flags = 0;
    std::string printed;
    std::string rest;   // the text left after the expression
};

class ImageProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RendererTest_Init();
        white = RendererTest_Solid(4, 2, 255, 255, 255, 255);
        RendererTest_AddFile("textures/w.tga", RendererTest_MakeTGA(white, 4, 2, 2, 32, false));
        flat = RendererTest_Solid(4, 2, 40, 40, 40, 255);
        RendererTest_AddFile("textures/h.tga", RendererTest_MakeTGA(flat, 4, 2, 2, 24, false));
        noise = RendererTest_Picture(4, 2, 77);
        RendererTest_AddFile("textures/n.tga", RendererTest_MakeTGA(noise, 4, 2, 2, 32, true));
        RendererTest_AddFile("textures/small.tga",
                             RendererTest_MakeTGA(RendererTest_Solid(2, 2, 1, 2, 3, 255), 2, 2, 2, 32, false));
    }

    Loaded Load(const char *text, int flags = 0)
    {
        Loaded l;
        l.flags = flags;
        const char *cursor = text;
        byte *pixels;
        Test_StartPrintCapture();
        R_LoadImage(&cursor, &pixels, &l.width, &l.height, &l.flags);
        l.printed = Test_StopPrintCapture();
        if (pixels) {
            l.pixels.assign(pixels, pixels + l.width * l.height * 4);
            ri.Free(pixels);
        }
        l.rest = cursor ? cursor : "";
        return l;
    }

    std::vector<byte> white, flat, noise;
};

TEST_F(ImageProgramTest, FileNamesTryTgaThenJpeg)
{
    Loaded l = Load("textures/w");
    EXPECT_EQ(l.pixels, white);
    EXPECT_EQ(RendererTest_FilesAsked(), (std::vector<std::string>{"textures/w.tga"}));

    RendererTest_Init();
    Load("textures/a");
    EXPECT_EQ(RendererTest_FilesAsked(), (std::vector<std::string>{"textures/a.tga", "textures/a.jpg"}));

    RendererTest_Init();
    Load("textures/a.jpg");
    EXPECT_EQ(RendererTest_FilesAsked(), (std::vector<std::string>{"textures/a.jpg"}));

    RendererTest_Init();
    Loaded other = Load("textures/a.png");
    EXPECT_TRUE(other.pixels.empty());
    EXPECT_TRUE(RendererTest_FilesAsked().empty());
}

TEST_F(ImageProgramTest, ProgramsChangePicturesAndFlags)
{
    Loaded h = Load("heightMap( textures/h.tga, 4 )", IMGFLAG_INTENSITY | IMGFLAG_ALPHA | IMGFLAG_NOPICMIP);
    ASSERT_EQ(h.pixels.size(), 4u * 2 * 4);
    for (size_t i = 0; i < h.pixels.size(); i += 4) {
        EXPECT_EQ(h.pixels[i], 128);
        EXPECT_EQ(h.pixels[i + 1], 128);
        EXPECT_EQ(h.pixels[i + 2], 255);
        EXPECT_EQ(h.pixels[i + 3], 255);
    }
    EXPECT_EQ(h.flags, IMGFLAG_NORMALMAP | IMGFLAG_NOPICMIP);
    EXPECT_EQ(h.printed, "");

    Loaded a = Load("makeAlpha( textures/w.tga )", IMGFLAG_NORMALMAP | IMGFLAG_NOPICMIP | IMGFLAG_INTENSITY);
    EXPECT_EQ(a.pixels, white);
    EXPECT_EQ(a.flags, IMGFLAG_NORMALMAP);

    Loaded ia = Load("invertAlpha(textures/n.tga)");
    Loaded ic = Load("invertColor(textures/n.tga)");
    Loaded mi = Load("makeIntensity(textures/n.tga)", IMGFLAG_ALPHA | IMGFLAG_NORMALMAP);
    Loaded ma = Load("MAKEALPHA(textures/n.tga)");
    for (size_t i = 0; i < noise.size(); i += 4) {
        EXPECT_EQ(ia.pixels[i + 3], 255 - noise[i + 3]);
        EXPECT_EQ(ia.pixels[i], noise[i]);
        EXPECT_EQ(ic.pixels[i], 255 - noise[i]);
        EXPECT_EQ(ic.pixels[i + 2], 255 - noise[i + 2]);
        EXPECT_EQ(ic.pixels[i + 3], noise[i + 3]);
        EXPECT_EQ(mi.pixels[i + 1], noise[i]);
        EXPECT_EQ(mi.pixels[i + 3], noise[i]);
        EXPECT_EQ(ma.pixels[i + 3], (noise[i] + noise[i + 1] + noise[i + 2]) / 3);
        EXPECT_EQ(ma.pixels[i], 255);
    }
    EXPECT_EQ(mi.flags, IMGFLAG_INTENSITY);

    // Nested: the sum of a normal map and the flat one made from a height map.
    Loaded sum = Load("addNormals( heightMap( textures/h.tga, 1 ), textures/n.tga ) rest", IMGFLAG_ALPHA);
    ASSERT_EQ(sum.pixels.size(), noise.size());
    std::vector<byte> expect = RendererTest_Solid(4, 2, 128, 128, 255, 255);
    R_AddNormalMaps(expect.data(), noise.data(), 4, 2);
    EXPECT_EQ(sum.pixels, expect);
    EXPECT_EQ(sum.flags, IMGFLAG_NORMALMAP);
    EXPECT_EQ(sum.rest, " rest");
}

TEST_F(ImageProgramTest, SyntaxErrorsWarnAndKeepWhatLoaded)
{
    struct Case {
        const char *text;
        const char *warning;
        bool picture;       // a picture results
        bool unchanged;     // ... and it is the inner picture as loaded
    } cases[] = {
        {"", "WARNING: NULL parameter for R_LoadImage\n", false, false},
        {"heightMap textures/h.tga", "WARNING: expecting '(', found 'textures/h.tga' for heightMap\n", false, false},
        {"heightMap( textures/none.tga, 4 )", "WARNING: failed loading of image for heightMap\n", false, false},
        {"heightMap( textures/n.tga 4 )", "WARNING: no matching ',' found\n", true, true},
        {"heightMap( textures/n.tga, 4 ", "WARNING: expecting ')', found '' for heightMap\n", true, true},
        {"invertColor( textures/n.tga ]", "WARNING: expecting ')', found ']' for invertColor\n", true, true},
        {"makeIntensity[", "WARNING: expecting '(', found '[' for makeIntensity\n", false, false},
        {"addNormals( textures/none.tga, textures/n.tga )",
         "WARNING: failed loading of first image for addNormals\n", false, false},
        {"addNormals( textures/n.tga textures/n.tga )", "WARNING: no matching ',' found\n", true, true},
        {"addNormals( textures/n.tga, textures/none.tga )",
         "WARNING: failed loading of second image for addNormals\n", true, true},
        {"addNormals( textures/n.tga, textures/small.tga )",
         "WARNING: images for addNormals have different dimensions\n", true, true},
        {"smoothNormals( textures/n.tga )", "", false, false},
    };
    for (const Case &c : cases) {
        Loaded l = Load(c.text, IMGFLAG_ALPHA);
        EXPECT_EQ(l.printed, c.warning) << c.text;
        EXPECT_EQ(!l.pixels.empty(), c.picture) << c.text;
        if (c.unchanged) {
            EXPECT_EQ(l.pixels, noise) << c.text;
            EXPECT_EQ(l.flags, IMGFLAG_ALPHA) << c.text;
        }
    }
    // addNormals without its ')' only warns: the sum is made.
    Loaded sum = Load("addNormals( textures/n.tga, textures/n.tga ");
    EXPECT_EQ(sum.printed, "WARNING: expecting ')', found '' for addNormals\n");
    EXPECT_EQ(sum.flags, IMGFLAG_NORMALMAP);
    EXPECT_NE(sum.pixels, noise);
}

TEST(SkinTokens, WordsCommasQuotesAndComments)
{
    const char *text = "  head,models/h.skin // the head\n/* upper\n body */ \"torso part\",x\n";
    const char *cursor = text;
    EXPECT_STREQ(R_ParseSkinToken(&cursor), "head");
    EXPECT_EQ(*cursor, ',');
    cursor++;
    EXPECT_STREQ(R_ParseSkinToken(&cursor), "models/h.skin");
    EXPECT_STREQ(R_ParseSkinToken(&cursor), "torso part");
    EXPECT_EQ(*cursor, ',');
    cursor++;
    EXPECT_STREQ(R_ParseSkinToken(&cursor), "x");
    const char *end = cursor;
    EXPECT_STREQ(R_ParseSkinToken(&cursor), "");
    EXPECT_EQ(cursor, end + 1);     // past the last blank, at the end
    EXPECT_STREQ(R_ParseSkinToken(&cursor), "");

    const char *none = nullptr;
    EXPECT_STREQ(R_ParseSkinToken(&none), "");
    EXPECT_EQ(none, nullptr);

    // 1023 characters fit; a word of 1024 fills the buffer and is empty; a
    // long quoted token keeps what fits and the cursor passes all of it.
    std::string fits(1023, 'a'), full(1024, 'b'), quoted = "\"" + std::string(3000, 'q') + "\" next";
    cursor = fits.c_str();
    EXPECT_EQ(std::string(R_ParseSkinToken(&cursor)), fits);
    cursor = full.c_str();
    EXPECT_STREQ(R_ParseSkinToken(&cursor), "");
    EXPECT_EQ(*cursor, 0);
    cursor = quoted.c_str();
    EXPECT_EQ(std::string(R_ParseSkinToken(&cursor)), std::string(1023, 'q'));
    EXPECT_STREQ(R_ParseSkinToken(&cursor), "next");
}

}  // namespace
