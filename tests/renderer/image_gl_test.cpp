// The renderer started on the real GL (Wine's opengl32 over Mesa under the
// virtual display): the start-up print and order, the built-in images and
// their listing, and uploads read back from GL byte for byte against the
// CPU steps they are made of.
#include "renderer_test_util.h"
#include "win32/win_glw.h"

#include <cmath>

namespace {

class RendererGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Exact texels: 8-bit internal formats, software gamma identity.
        RendererTest_Init();
        Cvar_SetForced("r_texturebits", "32");
        Test_StartPrintCapture();
        RendererTest_StartRenderer();
        startPrint = Test_StopPrintCapture();
    }
    void TearDown() override { RE_Shutdown(1); }

    // Levels 0.. of an image as GL holds them.
    std::vector<std::vector<byte>> Levels(ImageRecord *image, int target = 0)
    {
        std::vector<std::vector<byte>> levels;
        int w = image->uploadWidth, h = image->uploadHeight;
        for (int level = 0;; level++) {
            levels.push_back(RendererTest_ReadTexture(image, level, target));
            if (w == 1 && h == 1)
                break;
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
        return levels;
    }

    // The chain the upload should make from a level-0 picture.
    static std::vector<std::vector<byte>> Chain(std::vector<byte> level, int w, int h, int normal, int filtered,
                                                int tint)
    {
        std::vector<std::vector<byte>> chain{level};
        for (int n = 1; w > 1 || h > 1; n++) {
            if (normal) {
                R_MipMapNormal(level.data(), w, h);
            } else if (filtered && w > 1 && h > 1) {
                std::vector<byte> out((size_t)w / 2 * (h / 2) * 4);
                R_MipMapFiltered(level.data(), w, h, out.data());
                memcpy(level.data(), out.data(), out.size());
            } else {
                R_MipMapSimple(level.data(), w, h);
            }
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
            level.resize((size_t)w * h * 4);
            if (tint && !normal)
                R_TintMipLevel(level.data(), w * h, n);
            chain.push_back(level);
        }
        return chain;
    }

    std::string startPrint;
};

TEST_F(RendererGLTest, StartUpPrintsInOrderAndMakesTheBuiltInImages)
{
    ASSERT_EQ(startPrint.rfind("----- Initializing Renderer -----\n", 0), 0u) << startPrint.substr(0, 200);
    size_t window = startPrint.find("...created window@");
    size_t info = startPrint.find("\nGL_VENDOR: ");
    size_t end = startPrint.rfind("---------------------------------\n");
    ASSERT_NE(window, std::string::npos);
    ASSERT_NE(info, std::string::npos);
    EXPECT_LT(window, info);
    EXPECT_EQ(end + 34, startPrint.size());
    // The driver's extension string (some 7.8 KB) is printed whole.
    ASSERT_GT(strlen(glConfig.extensionsString), 4096u);
    EXPECT_NE(startPrint.find(std::string("GL_EXTENSIONS: ") + glConfig.extensionsString + "\n"), std::string::npos);
    EXPECT_NE(startPrint.find("MODE: 3, 640 x 480 windowed hz:"), std::string::npos);
    EXPECT_GT(glConfig.maxTextureSize, 0);
    EXPECT_NE(startPrint.find("GL_MAX_TEXTURE_SIZE: " + std::to_string(glConfig.maxTextureSize) + "\n"),
              std::string::npos);
    EXPECT_EQ(startPrint.find("glGetError() ="), std::string::npos);
    EXPECT_TRUE(tr.registered);

    const char *order[] = {"_default", "_white", "_black", "_flat", "_identityLight"};
    ASSERT_EQ(R_ImageCount(), 5 + 32 + 4 + 3);
    for (int i = 0; i < 5; i++)
        EXPECT_STREQ(R_ImageAt(i)->name, order[i]);
    for (int i = 5; i < 37; i++)
        EXPECT_EQ(R_ImageAt(i), tr.scratchImage[i - 5]);
    EXPECT_EQ(R_ImageAt(37), tr.dlightImage);
    EXPECT_EQ(R_ImageAt(38), tr.fogImage);
    EXPECT_EQ(R_ImageAt(39), tr.noFalloffImage);
    EXPECT_EQ(R_ImageAt(40), tr.attenuationXYImage);
    EXPECT_EQ(R_ImageAt(41), tr.currentRenderImage);
    EXPECT_EQ(R_ImageAt(43), tr.contrastRenderImage);
    for (int i = 0; i < R_ImageCount(); i++) {
        EXPECT_EQ(R_ImageAt(i)->textureNumber, 1024 + i);
        EXPECT_TRUE(jglIsTexture(1024 + i)) << i;
    }
    // Screen copies: the powers of two above the window.
    EXPECT_EQ(tr.currentRenderImage->uploadWidth, 1024);
    EXPECT_EQ(tr.currentRenderImage->uploadHeight, 512);

    // Contents as GL holds them.
    std::vector<byte> def = RendererTest_ReadTexture(tr.defaultImage, 0);
    EXPECT_EQ(def[0], 255);
    EXPECT_EQ(def[(1 * 16 + 1) * 4], 32);
    EXPECT_EQ(def[(1 * 16 + 1) * 4 + 3], 32);
    EXPECT_EQ(def[(15 * 16 + 7) * 4 + 3], 255);
    std::vector<byte> flat = RendererTest_ReadTexture(tr.flatImage, 0);
    EXPECT_EQ(Test_Hex(flat.data(), 4), "80808000");
    std::vector<byte> dlight = RendererTest_ReadTexture(tr.dlightImage, 0);
    byte falloff[16 * 16 * 4];
    R_MakeFalloffPicture(falloff);
    EXPECT_EQ(dlight, std::vector<byte>(falloff, falloff + sizeof(falloff)));
    std::vector<byte> fog = RendererTest_ReadTexture(tr.fogImage, 0);
    EXPECT_EQ(fog[3], 0);
    EXPECT_EQ(fog[(31 * 256 + 255) * 4 + 3], 255);
    EXPECT_EQ(RendererTest_TexParameter(tr.fogImage, GL_TEXTURE_WRAP_S), GL_CLAMP);
    GLfloat border[4] = {0, 0, 0, 0};
    GL_Bind(tr.fogImage);
    jglGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_EQ(border[0] + border[1] + border[2] + border[3], 4.0f);
}

TEST_F(RendererGLTest, ImagelistOfTheBuiltInSet)
{
    struct Row {
        const char *name;
        int w, h;
        const char *mm, *type, *format, *wrap;
    };
    std::vector<Row> rows = {
        {"_default", 16, 16, "yes", "2D   ", "RGBA8", "rept  "},
        {"_white", 8, 8, "no ", "2D   ", "RGB8", "rept  "},
        {"_black", 8, 8, "no ", "2D   ", "RGBA8", "rept  "},
        {"_flat", 8, 8, "no ", "2D   ", "RGBA8", "rept  "},
        {"_identityLight", 8, 8, "no ", "2D   ", "RGB8", "rept  "},
    };
    for (int i = 0; i < 32; i++)
        rows.push_back({"_scratch", 16, 16, "no ", "2D   ", "RGBA8", "clmp  "});
    rows.push_back({"_dlight", 16, 16, "no ", "2D   ", "RGB8", "clmp  "});
    rows.push_back({"_fog", 256, 32, "no ", "2D   ", "RGBA8", "clmp  "});
    rows.push_back({"_noFalloff", 8, 8, "no ", "2D   ", "RGB8", "eclmp "});
    rows.push_back({"_attenuationXY", 16, 16, "no ", "2D   ", "RGB8", "clmp  "});
    rows.push_back({"_currentRender", 1024, 512, "yes", "2D   ", "RGBA8", "rept  "});
    rows.push_back({"_currentRenderNearest", 1024, 512, "no ", "2D   ", "RGBA8", "rept  "});
    rows.push_back({"_contrastRender", 1024, 512, "no ", "2D   ", "RGBA8", "rept  "});

    std::string expect = "\n      -w-- -h-- -mm- -type- -if-- wrap --name-------\n";
    int texels = 0;
    for (size_t i = 0; i < rows.size(); i++) {
        char line[256];
        snprintf(line, sizeof(line), "%4i: %4i %4i  %s   %s%s%s %s\n", (int)i, rows[i].w, rows[i].h, rows[i].mm,
                 rows[i].type, rows[i].format, rows[i].wrap, rows[i].name);
        expect += line;
        texels += rows[i].w * rows[i].h;
    }
    expect += " ---------\n " + std::to_string(texels) + " total texels (not including mipmaps)\n " +
              std::to_string(rows.size()) + " total images\n\n";
    Test_StartPrintCapture();
    Cmd_RunCommandLine("imagelist");
    EXPECT_EQ(Test_StopPrintCapture(), expect);
}

TEST_F(RendererGLTest, UploadsResampleAndReduceByteForByte)
{
    std::vector<byte> picture = RendererTest_Picture(300, 200, 21);
    struct Case {
        const char *name;
        int flags, roundDown, simple, tint, expectW, expectH;
    } cases[] = {
        {"round down, simple mips", 0, 1, 1, 0, 256, 128},
        {"round up, simple mips", 0, 0, 1, 0, 512, 256},
        {"filtered mips", 0, 1, 0, 0, 256, 128},
        {"tinted mips", 0, 1, 1, 1, 256, 128},
        {"normal map", IMGFLAG_NORMALMAP, 1, 1, 1, 256, 128},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Cvar_SetForced("r_roundImagesDown", c.roundDown ? "1" : "0");
        Cvar_SetForced("r_simpleMipMaps", c.simple ? "1" : "0");
        Cvar_SetForced("r_colorMipLevels", c.tint ? "1" : "0");
        ImageRecord *image =
            R_CreateImage(c.name, picture.data(), 300, 200, c.flags, IMGFILTER_DEFAULT, IMGWRAP_REPEAT);
        ASSERT_EQ(image->uploadWidth, c.expectW);
        ASSERT_EQ(image->uploadHeight, c.expectH);
        std::vector<byte> level0((size_t)c.expectW * c.expectH * 4);
        R_ResampleTexture(picture.data(), 300, 200, level0.data(), c.expectW, c.expectH,
                          c.flags & IMGFLAG_NORMALMAP);
        std::vector<std::vector<byte>> expect =
            Chain(level0, c.expectW, c.expectH, c.flags & IMGFLAG_NORMALMAP, !c.simple, c.tint);
        std::vector<std::vector<byte>> got = Levels(image);
        ASSERT_EQ(got.size(), expect.size());
        for (size_t level = 0; level < got.size(); level++)
            EXPECT_TRUE(got[level] == expect[level]) << "level " << level;
    }

    // A 1 x 1 picture uploads one level; a 256 x 1 one halves to 1 x 1.
    byte one[4] = {1, 2, 3, 4};
    ImageRecord *dot = R_CreateImage("dot", one, 1, 1, 0, IMGFILTER_DEFAULT, IMGWRAP_REPEAT);
    EXPECT_EQ(Levels(dot).size(), 1u);
    std::vector<byte> line = RendererTest_Picture(256, 1, 3);
    Cvar_SetForced("r_colorMipLevels", "0");
    ImageRecord *strip = R_CreateImage("strip", line.data(), 256, 1, 0, IMGFILTER_DEFAULT, IMGWRAP_REPEAT);
    std::vector<std::vector<byte>> got = Levels(strip);
    std::vector<std::vector<byte>> expect = Chain(line, 256, 1, 0, 0, 0);
    ASSERT_EQ(got.size(), 9u);
    EXPECT_TRUE(got == expect);
    // Images without the default filter get no mip levels.
    ImageRecord *linear = R_CreateImage("linear", line.data(), 256, 1, 0, IMGFILTER_LINEAR, IMGWRAP_REPEAT);
    EXPECT_EQ(RendererTest_TexParameter(linear, GL_TEXTURE_WIDTH, 1), 0);
}

TEST_F(RendererGLTest, ColourTablesByFilterType)
{
    Cvar_SetForced("r_gamma", "2");
    Cvar_SetForced("r_intensity", "1.5");
    R_UpdateGammaTables();
    ASSERT_FALSE(glConfig.hardwareGamma);
    std::vector<byte> picture = RendererTest_Picture(16, 16, 8);
    auto mapped = [&](bool intensity) {
        std::vector<byte> out = picture;
        for (size_t i = 0; i < out.size(); i++)
            if (i % 4 != 3)
                out[i] = tr.gammaTable[intensity ? tr.intensityTable[out[i]] : out[i]];
        return out;
    };
    ImageRecord *def = R_CreateImage("def", picture.data(), 16, 16, 0, IMGFILTER_DEFAULT, IMGWRAP_REPEAT);
    ImageRecord *lin = R_CreateImage("lin", picture.data(), 16, 16, 0, IMGFILTER_LINEAR, IMGWRAP_REPEAT);
    ImageRecord *nrm =
        R_CreateImage("nrm", picture.data(), 16, 16, IMGFLAG_NORMALMAP, IMGFILTER_LINEAR, IMGWRAP_REPEAT);
    EXPECT_TRUE(RendererTest_ReadTexture(def, 0) == mapped(false));
    EXPECT_TRUE(RendererTest_ReadTexture(lin, 0) == mapped(true));
    EXPECT_TRUE(RendererTest_ReadTexture(nrm, 0) == picture);
}

TEST_F(RendererGLTest, InternalFormats)
{
    std::vector<byte> opaque = RendererTest_Solid(8, 8, 10, 20, 30, 255);
    std::vector<byte> oneBelow = opaque;
    oneBelow[5 * 4 + 3] = 254;
    struct Case {
        const char *name;
        const std::vector<byte> *picture;
        const char *bits;
        int flags, expect, expectGL;
    } cases[] = {
        {"opaque32", &opaque, "32", 0, GL_RGB8, GL_RGB8},
        {"alpha32", &oneBelow, "32", 0, GL_RGBA8, GL_RGBA8},
        {"opaque16", &opaque, "16", 0, GL_RGB5, 0},
        {"alpha16", &oneBelow, "16", 0, GL_RGBA4, 0},
        {"opaque0", &opaque, "0", 0, 3, 0},
        {"alpha0", &oneBelow, "0", 0, 4, 0},
        {"intensity", &oneBelow, "32", IMGFLAG_INTENSITY | IMGFLAG_ALPHA, GL_INTENSITY8, GL_INTENSITY8},
        {"alphaonly", &oneBelow, "32", IMGFLAG_ALPHA, GL_ALPHA8, GL_ALPHA8},
        {"intensity without alpha", &opaque, "32", IMGFLAG_INTENSITY, GL_RGB8, GL_RGB8},
        {"noalpha", &oneBelow, "32", IMGFLAG_NOALPHA, 3, 0},
        {"_lightmap0", &oneBelow, "32", 0, 3, 0},
    };
    for (const Case &c : cases) {
        Cvar_SetForced("r_texturebits", c.bits);
        ImageRecord *image = R_CreateImage(c.name, c.picture->data(), 8, 8, c.flags, IMGFILTER_LINEAR,
                                           IMGWRAP_REPEAT);
        EXPECT_EQ(image->internalFormat, c.expect) << c.name;
        if (c.expectGL)
            EXPECT_EQ(RendererTest_TexParameter(image, GL_TEXTURE_INTERNAL_FORMAT, 0), c.expectGL) << c.name;
    }
    EXPECT_TRUE(R_LookupImage("_lightmap0")->flags & IMGFLAG_NOALPHA);
}

TEST_F(RendererGLTest, FiltersWrapsAndTextureModes)
{
    std::vector<byte> picture = RendererTest_Solid(4, 4, 1, 2, 3, 4);
    struct Case {
        int filter, wrap, minFilter, magFilter, glWrap;
        float border[4];
        const char *warning;
    } cases[] = {
        {IMGFILTER_DEFAULT, IMGWRAP_REPEAT, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, {0, 0, 0, 0}, ""},
        {IMGFILTER_NEAREST, IMGWRAP_CLAMP, GL_NEAREST, GL_NEAREST, GL_CLAMP, {0, 0, 0, 0}, ""},
        {IMGFILTER_LINEAR, IMGWRAP_EDGE_CLAMP, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, {0, 0, 0, 0}, ""},
        {IMGFILTER_LINEAR, IMGWRAP_ZERO_CLAMP, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_BORDER, {0, 0, 0, 1}, ""},
        {IMGFILTER_LINEAR, IMGWRAP_ALPHA_ZERO_CLAMP, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_BORDER, {0, 0, 0, 0}, ""},
        {7, IMGWRAP_REPEAT, GL_LINEAR, GL_LINEAR, GL_REPEAT, {0, 0, 0, 0},
         "WARNING: unknown filter type for image 'odd'\n"},
        {IMGFILTER_LINEAR, 9, GL_LINEAR, GL_LINEAR, GL_REPEAT, {0, 0, 0, 0},
         "WARNING: unknown wrap type for image 'odd'\n"},
    };
    // (A renderer seen for the first time starts in another mode.)
    R_ApplyTextureMode("GL_LINEAR_MIPMAP_LINEAR");
    for (const Case &c : cases) {
        Test_StartPrintCapture();
        ImageRecord *image = R_CreateImage("odd", picture.data(), 4, 4, 0, c.filter, c.wrap);
        EXPECT_EQ(Test_StopPrintCapture(), c.warning);
        EXPECT_EQ(RendererTest_TexParameter(image, GL_TEXTURE_MIN_FILTER), c.minFilter) << c.filter;
        EXPECT_EQ(RendererTest_TexParameter(image, GL_TEXTURE_MAG_FILTER), c.magFilter) << c.filter;
        EXPECT_EQ(RendererTest_TexParameter(image, GL_TEXTURE_WRAP_S), c.glWrap) << c.wrap;
        EXPECT_EQ(RendererTest_TexParameter(image, GL_TEXTURE_WRAP_T), c.glWrap) << c.wrap;
        if (c.glWrap == GL_CLAMP_TO_BORDER) {
            float border[4];
            jglGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(border[i], c.border[i]) << c.wrap;
        }
    }
    if (glExtCaps.anisotropic) {
        ImageRecord *def = R_LookupImage("_default");
        GLfloat aniso = 0;
        GL_Bind(def);
        jglGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &aniso);
        EXPECT_EQ(aniso, r_ext_texture_filter_anisotropic->floatValue);
    }

    // A mode applies to every mip-mapped image and to none of the others.
    ImageRecord *def = tr.defaultImage;
    Test_StartPrintCapture();
    R_ApplyTextureMode("gl_nearest_mipmap_linear");
    R_ApplyTextureMode("GL_BOGUS");
    EXPECT_EQ(Test_StopPrintCapture(), "bad filter name\n");
    EXPECT_EQ(RendererTest_TexParameter(def, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(RendererTest_TexParameter(def, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(RendererTest_TexParameter(tr.whiteImage, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    ImageRecord *later = R_CreateImage("later", picture.data(), 4, 4, 0, IMGFILTER_DEFAULT, IMGWRAP_REPEAT);
    EXPECT_EQ(RendererTest_TexParameter(later, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);

    // Anisotropy beyond the driver's is brought back into range.
    if (glExtCaps.anisotropic) {
        Cvar_SetForced("r_ext_texture_filter_anisotropic", "1000");
        R_ApplyTextureMode("GL_LINEAR");
        char text[32];
        snprintf(text, sizeof(text), "%f", glExtCaps.maxAnisotropy);
        EXPECT_STREQ(r_ext_texture_filter_anisotropic->value, text);
        Cvar_SetForced("r_ext_texture_filter_anisotropic", "0.25");
        R_ApplyTextureMode("GL_LINEAR");
        EXPECT_STREQ(r_ext_texture_filter_anisotropic->value, "1.0");
    }
}

TEST_F(RendererGLTest, PicmipAndSizeLimits)
{
    std::vector<byte> picture = RendererTest_Picture(256, 256, 6);
    Cvar_SetForced("r_picmip", "2");
    ImageRecord *world = R_CreateImage("world", picture.data(), 256, 256, 0, IMGFILTER_DEFAULT, IMGWRAP_REPEAT);
    ImageRecord *hud = R_CreateImage("hud", picture.data(), 256, 256, IMGFLAG_NOPICMIP, IMGFILTER_DEFAULT,
                                     IMGWRAP_REPEAT);
    EXPECT_EQ(world->uploadWidth, 64);
    EXPECT_EQ(RendererTest_TexParameter(world, GL_TEXTURE_WIDTH, 0), 64);
    EXPECT_EQ(hud->uploadWidth, 256);
    Cvar_SetForced("r_picmip", "0");

    // The cube-size flag takes the cube limit instead of the 2D one.
    int savedCube = glExtCaps.maxCubeMapSize, savedMax = glConfig.maxTextureSize;
    glExtCaps.maxCubeMapSize = 64;
    glConfig.maxTextureSize = 128;
    ImageRecord *cubeSized = R_CreateImage("cubesized", picture.data(), 256, 256, IMGFLAG_CUBESIZE,
                                           IMGFILTER_LINEAR, IMGWRAP_REPEAT);
    ImageRecord *plain = R_CreateImage("plain", picture.data(), 256, 256, 0, IMGFILTER_LINEAR, IMGWRAP_REPEAT);
    glExtCaps.maxCubeMapSize = savedCube;
    glConfig.maxTextureSize = savedMax;
    EXPECT_EQ(cubeSized->uploadWidth, 64);
    EXPECT_EQ(plain->uploadWidth, 128);
    std::vector<byte> expect(128 * 128 * 4);
    R_ResampleTexture(picture.data(), 256, 256, expect.data(), 128, 128, 0);
    EXPECT_TRUE(RendererTest_ReadTexture(plain, 0) == expect);
}

TEST_F(RendererGLTest, CubeMapsFromSixFaces)
{
    const char *suffixes[] = {"px", "nx", "py", "ny", "pz", "nz"};
    std::vector<std::vector<byte>> faces;
    for (int i = 0; i < 6; i++) {
        faces.push_back(RendererTest_Picture(8, 8, 100 + i));
        RendererTest_AddFile(std::string("env/sky_") + suffixes[i] + ".tga",
                             RendererTest_MakeTGA(faces[i], 8, 8, 2, 32, false));
    }
    ImageRecord *cube = R_FindCubeImage("env/sky", 0, IMGFILTER_LINEAR, IMGWRAP_EDGE_CLAMP);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->target, GL_TEXTURE_CUBE_MAP);
    for (int i = 0; i < 6; i++)
        EXPECT_TRUE(RendererTest_ReadTexture(cube, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + i) == faces[i]) << i;
    EXPECT_EQ(R_FindCubeImage("ENV/SKY", 0, IMGFILTER_LINEAR, IMGWRAP_EDGE_CLAMP), cube);
    Test_StartPrintCapture();
    Cmd_RunCommandLine("imagelist");
    EXPECT_NE(Test_StopPrintCapture().find("   8    8  no    CUBE RGBA8eclmp  env/sky\n"), std::string::npos);

    // A missing face, a face that is not square, a face of another size.
    for (int i = 0; i < 5; i++)
        RendererTest_AddFile(std::string("env/b_") + suffixes[i] + ".tga",
                             RendererTest_MakeTGA(faces[i], 8, 8, 2, 32, false));
    EXPECT_EQ(R_FindCubeImage("env/b", 0, IMGFILTER_LINEAR, IMGWRAP_EDGE_CLAMP), nullptr);
    RendererTest_AddFile("env/b_nz.tga", RendererTest_MakeTGA(RendererTest_Picture(8, 4, 1), 8, 4, 2, 32, false));
    EXPECT_EQ(R_FindCubeImage("env/b", 0, IMGFILTER_LINEAR, IMGWRAP_EDGE_CLAMP), nullptr);
    RendererTest_AddFile("env/b_nz.tga", RendererTest_MakeTGA(RendererTest_Picture(4, 4, 1), 4, 4, 2, 32, false));
    Test_StartPrintCapture();
    EXPECT_EQ(R_FindCubeImage("env/b", 0, IMGFILTER_LINEAR, IMGWRAP_EDGE_CLAMP), nullptr);
    EXPECT_EQ(Test_StopPrintCapture(), "WARNING: cube map face 'env/b_nz.tga' is 4 x 4, not 8 x 8\n");
    EXPECT_EQ(R_FindCubeImage(nullptr, 0, 0, 0), nullptr);
}

TEST_F(RendererGLTest, FindingImagesReusesThemWithWarnings)
{
    std::vector<byte> picture = RendererTest_Solid(4, 4, 9, 9, 9, 255);
    RendererTest_AddFile("textures/a.tga", RendererTest_MakeTGA(picture, 4, 4, 2, 32, false));
    Cvar_Get("developer", "0", 0);
    Cvar_SetForced("developer", "1");
    ImageRecord *a = R_FindImageFile("textures/a", 0, IMGFILTER_DEFAULT, IMGWRAP_REPEAT);
    ASSERT_NE(a, nullptr);
    Test_StartPrintCapture();
    EXPECT_EQ(R_FindImageFile("TEXTURES/A", IMGFLAG_NOPICMIP, IMGFILTER_DEFAULT, IMGWRAP_CLAMP), a);
    EXPECT_EQ(R_FindImageFile("_white", IMGFLAG_NOPICMIP, IMGFILTER_DEFAULT, IMGWRAP_CLAMP), tr.whiteImage);
    EXPECT_EQ(R_FindImageFile("_white", 0, IMGFILTER_DEFAULT, IMGWRAP_REPEAT), tr.whiteImage);
    EXPECT_EQ(Test_StopPrintCapture(), "WARNING: reused image TEXTURES/A with mixed allowPicmip parm\n"
                                       "WARNING: reused image TEXTURES/A with mixed glWrapType parm\n");
    EXPECT_EQ(R_FindImageFile("textures/none", 0, IMGFILTER_DEFAULT, IMGWRAP_REPEAT), nullptr);
    EXPECT_EQ(R_FindImageFile(nullptr, 0, IMGFILTER_DEFAULT, IMGWRAP_REPEAT), nullptr);

    // A name longer than the record holds is kept cut, and found again
    // under its full length.
    std::string longName = "lightmaps/" + std::string(100, 'x');
    int before = R_ImageCount();
    ImageRecord *first = R_CreateImage(longName.c_str(), picture.data(), 4, 4, 0, IMGFILTER_DEFAULT,
                                       IMGWRAP_REPEAT);
    EXPECT_EQ(std::string(first->name), longName.substr(0, 63));
    EXPECT_EQ(R_FindImageFile(longName.c_str(), 0, IMGFILTER_DEFAULT, IMGWRAP_REPEAT), first);
    EXPECT_EQ(R_LookupImage(longName.c_str()), first);
    EXPECT_EQ(R_ImageCount(), before + 1);
}

TEST_F(RendererGLTest, RegistryLimitsAreDropErrors)
{
    byte texel[4] = {0, 0, 0, 255};
    std::string tooLong(1024, 'x');
    int before = R_ImageCount();
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { R_CreateImage(tooLong.c_str(), texel, 1, 1, 0, 1, 0); }, &message),
              ERRLVL_DROP);
    EXPECT_EQ(message, "R_CreateImage: \"" + tooLong + "\" is too long\n");
    EXPECT_EQ(R_ImageCount(), before);
    std::string fits(1023, 'y');
    EXPECT_NE(R_CreateImage(fits.c_str(), texel, 1, 1, 0, IMGFILTER_NEAREST, 0), nullptr);

    while (R_ImageCount() < MAX_DRAWIMAGES)
        R_CreateImage("filler", texel, 1, 1, 0, IMGFILTER_NEAREST, IMGWRAP_REPEAT);
    EXPECT_EQ(Test_CatchError([&] { R_CreateImage("one more", texel, 1, 1, 0, 1, 0); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "R_CreateImage: MAX_DRAWIMAGES hit\n");
    const byte *faces[6] = {texel, texel, texel, texel, texel, texel};
    EXPECT_EQ(Test_CatchError([&] { R_CreateCubeImage("cube", faces, 1, 1, 0, 1, 0); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "R_CreateCubeImage: MAX_DRAWIMAGES hit\n");
    EXPECT_EQ(R_ImageCount(), MAX_DRAWIMAGES);
}

TEST_F(RendererGLTest, GLErrorsAreFatalUnlessIgnored)
{
    EXPECT_EQ(R_ReportGLError("here", 1), 0);
    jglEnable(0x1234);
    EXPECT_EQ(R_ReportGLError("here", 2), GL_INVALID_ENUM);     // r_ignoreGLErrors "1"
    Cvar_SetForced("r_ignoreGLErrors", "0");
    jglEnable(0x1234);
    std::string message;
    EXPECT_EQ(Test_CatchError([] { R_ReportGLError("tr_image", 1184); }, &message), ERRLVL_FATAL);
    EXPECT_NE(message.find("caught OpenGL error: GL_INVALID_ENUM in file tr_image line 1184"), std::string::npos)
        << message;
}

TEST_F(RendererGLTest, ShutdownKeepsTheWindowUnlessAskedToDestroyIt)
{
    std::vector<int> numbers;
    for (int i = 0; i < R_ImageCount(); i++)
        numbers.push_back(R_ImageAt(i)->textureNumber);
    Test_StartPrintCapture();
    RE_Shutdown(0);
    EXPECT_EQ(Test_StopPrintCapture(), "RE_Shutdown( 0 )\n------- RB_ShutdownGPUShaders -------\n");
    EXPECT_FALSE(tr.registered);
    EXPECT_EQ(R_ImageCount(), 0);
    for (int number : numbers)
        EXPECT_FALSE(jglIsTexture(number)) << number;
    EXPECT_EQ(glConfig.videoWidth, 640);

    // The next start keeps the window: no window is created again.
    Test_StartPrintCapture();
    GLConfiguration config;
    GLExtensionCaps caps;
    RE_StartRegistration(&config, &caps);
    std::string again = Test_StopPrintCapture();
    EXPECT_EQ(again.find("...created window@"), std::string::npos);
    EXPECT_NE(again.find("----- Initializing Renderer -----\n"), std::string::npos);
    EXPECT_EQ(config.videoWidth, 640);
    EXPECT_EQ(memcmp(&caps, &glExtCaps, sizeof(caps)), 0);
    EXPECT_EQ(R_ImageCount(), 44);
    EXPECT_TRUE(tr.registered);

    RE_Shutdown(1);
    EXPECT_EQ(glConfig.videoWidth, 0);
    RendererTest_StartRenderer();   // for TearDown, and a new window works
    EXPECT_EQ(glConfig.videoWidth, 640);
}

}  // namespace

namespace {

// The display under test has no gamma ramp; the platform's seam gives it
// a linear one and records what is loaded.
WORD loadedRamp[3][256];
int rampLoads;

BOOL WINAPI LinearDesktopRamp(HDC, LPVOID ramp)
{
    WORD(*r)[256] = (WORD(*)[256])ramp;
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < 256; i++)
            r[c][i] = (WORD)(i * 257);
    return TRUE;
}

BOOL WINAPI RecordRamp(HDC, LPVOID ramp)
{
    memcpy(loadedRamp, ramp, sizeof(loadedRamp));
    rampLoads++;
    return TRUE;
}

TEST(RendererHardwareGamma, TablesGoToTheRampAndUploadsSkipGamma)
{
    RendererTest_Init();
    Cvar_SetForced("r_texturebits", "32");
    Cvar_SetForced("r_gamma", "2");
    GLW_SetGammaSeam(LinearDesktopRamp, RecordRamp);
    Test_StartPrintCapture();
    RendererTest_StartRenderer();
    std::string printed = Test_StopPrintCapture();
    ASSERT_TRUE(glConfig.hardwareGamma);
    EXPECT_NE(printed.find("GAMMA: hardware w/ 0 overbright bits\n"), std::string::npos);
    ASSERT_GT(rampLoads, 0);
    for (int i : {0, 128, 200, 255})
        EXPECT_EQ(loadedRamp[1][i] >> 8, tr.gammaTable[i]) << i;
    EXPECT_EQ(tr.gammaTable[64], (int)(255 * sqrt(64 / 255.0) + 0.5));

    // The ramp does the gamma: uploads keep their colours (the intensity
    // table still applies to images without the default filter).
    Cvar_SetForced("r_intensity", "2");
    R_UpdateGammaTables();
    std::vector<byte> picture = RendererTest_Picture(8, 8, 31);
    ImageRecord *def = R_CreateImage("def", picture.data(), 8, 8, 0, IMGFILTER_DEFAULT, IMGWRAP_REPEAT);
    ImageRecord *lin = R_CreateImage("lin", picture.data(), 8, 8, 0, IMGFILTER_LINEAR, IMGWRAP_REPEAT);
    EXPECT_TRUE(RendererTest_ReadTexture(def, 0) == picture);
    std::vector<byte> brighter = picture;
    for (size_t i = 0; i < brighter.size(); i++)
        if (i % 4 != 3)
            brighter[i] = tr.intensityTable[brighter[i]];
    EXPECT_TRUE(RendererTest_ReadTexture(lin, 0) == brighter);

    // Overbright light needs the ramp and fullscreen; 16-bit colour allows
    // one bit.
    glConfig.fullscreen = 1;
    glConfig.colorBits = 16;
    Cvar_SetForced("r_overBrightBits", "2");
    Cvar_SetForced("r_gamma", "1");
    R_UpdateGammaTables();
    EXPECT_EQ(tr.overbrightBits, 1);
    EXPECT_EQ(tr.identityLightByte, 127);
    EXPECT_EQ(loadedRamp[0][100] >> 8, 200);
    glConfig.fullscreen = 0;

    RE_Shutdown(1);
    GLW_SetGammaSeam(nullptr, nullptr);
}

}  // namespace
