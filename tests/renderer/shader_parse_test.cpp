// Shader-level and stage keywords: their effects, their warnings and which
// of them fail the shader.
#include "shader_test_util.h"

#include <math.h>

namespace {

class ShaderParseTest : public ::testing::Test {
protected:
    void SetUp() override { ShaderTest_Init(); }

    // Parses one block body as shader "t/x" (the registry's working area),
    // returning success and the warnings.
    int Parse(const std::string &body, std::string *printed = nullptr, int lightmapIndex = LMI_NONE)
    {
        memset(&shaderWork, 0, sizeof(shaderWork));
        memset(stageWork, 0, sizeof(stageWork));
        static TexCoordModifier mods[MAX_SHADER_STAGES][MAX_TEXMODS];
        memset(mods, 0, sizeof(mods));
        for (int i = 0; i < MAX_SHADER_STAGES; i++)
            stageWork[i].textures[0].modifiers = mods[i];
        strcpy(shaderWork.name, "t/x");
        shaderWork.lightmapNumber = lightmapIndex;
        shaderRegistry.messageShaderName = shaderWork.name;
        const char *text = body.c_str();
        Test_StartPrintCapture();
        const int ok = Shader_ParseBody(&text);
        const std::string out = Test_StopPrintCapture();
        if (printed)
            *printed = out;
        return ok;
    }

    // One stage block (the braces added) parsed into stage 0.
    int Stage(const std::string &lines, std::string *printed = nullptr, int lightmapIndex = LMI_NONE)
    {
        return Parse("{\n{\n" + lines + "\n}\n}\n", printed, lightmapIndex);
    }
};

TEST_F(ShaderParseTest, BlockStructure)
{
    std::string printed;
    EXPECT_EQ(Parse("forceOpaque\n}", &printed), 0);
    EXPECT_EQ(printed, "WARNING: expecting '{', found 'forceOpaque' instead in shader 't/x'\n");
    EXPECT_EQ(Parse("{\nforceOpaque\n", &printed), 0);
    EXPECT_EQ(printed, "WARNING: no concluding '}' in shader t/x\n");
    EXPECT_EQ(Parse("{\n{\nmap $white\n", &printed), 0);
    EXPECT_EQ(printed, "WARNING: no matching '}' found\n");
    EXPECT_EQ(shaderWork.fromScript, 1);

    // Without stages only opaque-forced, sky and fog blocks succeed.
    EXPECT_EQ(Parse("{\nsurfaceParm fog\n}", &printed), 1);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(Parse("{\nsurfaceParm nodraw\n}", &printed), 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(Parse("{\n}"), 0);
    EXPECT_EQ(Parse("{\nforceOpaque\n}"), 1);
    EXPECT_EQ(Parse("{\nskyparms - 0 -\n}"), 1);

    EXPECT_EQ(Parse("{\nbogus 1 2\n}", &printed), 0);
    EXPECT_EQ(printed, "WARNING: unknown general shader parameter 'bogus' in 't/x'\n");
}

TEST_F(ShaderParseTest, SurfaceParametersAndFlags)
{
    EXPECT_EQ(Parse("{\nsurfaceParm NODRAW\nforceOpaque\n}"), 1);
    const int bits = shaderWork.surfaceBits;
    EXPECT_EQ(bits, 0x80);
    EXPECT_EQ(Parse("{\nnodraw\nforceOpaque\n}"), 1);
    EXPECT_EQ(shaderWork.surfaceBits, bits);

    EXPECT_EQ(Parse("{\nsurfaceparm water\nsurfaceparm trans\nsurfaceparm slick\nsurfaceparm nosuch\n"
                    "forceOpaque\n}"), 1);
    EXPECT_EQ(shaderWork.contentBits, 0x20 | 0x20000000);
    EXPECT_EQ(shaderWork.surfaceBits, 0x2);
    EXPECT_EQ(Parse("{\nsurfaceparm nodrop\nsurfaceparm dust\nsurfaceparm forceshadows\nforceOpaque\n}"), 1);
    EXPECT_EQ((unsigned)shaderWork.contentBits, 0x80000000u);
    EXPECT_EQ(shaderWork.surfaceBits, 0x40000);

    EXPECT_EQ(Parse("{\nnoShadows\ntranslucent\nentityMergable\nnopicmip\nforceOpaque\n}"), 1);
    EXPECT_TRUE(shaderWork.noShadows && shaderWork.translucent && shaderWork.entityMergable && shaderWork.noPicMip);
    EXPECT_EQ(Parse("{\nnomipmaps\nforceOpaque\n}"), 1);
    EXPECT_EQ(shaderWork.defaultFilter, IMGFILTER_LINEAR);
    EXPECT_EQ(shaderWork.noPicMip, 1);
    EXPECT_EQ(Parse("{\npolygonOffset\nforceOpaque\n}"), 1);
    EXPECT_EQ(shaderWork.polygonOffset, 1);
    EXPECT_EQ(shaderWork.polygonOffsetValue, 0.0f);
    EXPECT_EQ(Parse("{\npolygonOffset 3.5\nclampTime 2\nforceOpaque\n}"), 1);
    EXPECT_EQ(shaderWork.polygonOffsetValue, 3.5f);
    EXPECT_EQ(shaderWork.clampTime, 2.0f);
    EXPECT_EQ(Parse("{\nDECAL_MACRO\nforceOpaque\n}"), 1);
    EXPECT_EQ(shaderWork.sortValue, SS_DECAL);
    EXPECT_EQ(shaderWork.polygonOffsetValue, 1.0f);
    EXPECT_EQ(Parse("{\nportal\nforceOpaque\n}"), 1);
    EXPECT_EQ(shaderWork.sortValue, SS_PORTAL);

    struct Wrap {
        const char *word;
        int wrap;
    } wraps[] = {{"clamp", 1}, {"edgeClamp", 2}, {"zeroclamp", 3}, {"alphaZeroClamp", 4}};
    for (const Wrap &w : wraps) {
        EXPECT_EQ(Parse(std::string("{\n") + w.word + "\nforceOpaque\n}"), 1);
        EXPECT_EQ(shaderWork.defaultWrap, w.wrap) << w.word;
    }
}

TEST_F(ShaderParseTest, SkippedAndIgnoredKeywords)
{
    std::string printed;
    EXPECT_EQ(Parse("{\njirStuff anything at all 1 2 3\nJIRwhatever\ndescription \"a b\" c\nrenderbump -size 1\n"
                    "guiSurf x\ndecalInfo 1 2\nunsmoothedTangents\ncollision\nforceSolid\nsolid\ntesssize 64\n"
                    "noFragment\nj3map_something 1 2\nnoFog\nlight 300\nforceOpaque\n}",
                    &printed),
              1);
    EXPECT_EQ(printed, "");
}

TEST_F(ShaderParseTest, SortValues)
{
    struct Case {
        const char *word;
        float value;
    } cases[] = {
        {"portal", 1}, {"subview", 1}, {"sky", 2}, {"environment", 2}, {"opaque", 3}, {"decal", 4},
        {"seeThrough", 5}, {"banner", 6}, {"underwater", 8}, {"far", 10}, {"medium", 11}, {"close", 12},
        {"additive", 14}, {"almostNearest", 18}, {"NEAREST", 19}, {"postProcess", 20}, {"16", 16}, {"2.5", 2.5f},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Parse(std::string("{\nsort ") + c.word + "\nforceOpaque\n}"), 1);
        EXPECT_EQ(shaderWork.sortValue, c.value) << c.word;
    }
    std::string printed;
    Parse("{\nsort\nforceOpaque\n}", &printed);
    EXPECT_EQ(printed, "WARNING: missing sort parameter in shader 't/x'\n");
}

TEST_F(ShaderParseTest, VertexDeforms)
{
    std::string printed;
    ASSERT_EQ(Parse("{\ndeformVertexes text3\ndeform text9\ndeformVertexes autosprite2\n"
                    "deformVertexes wave 4 sin 1 2 3 4\nforceOpaque\n}",
                    &printed),
              1);
    EXPECT_EQ(printed, "WARNING: MAX_SHADER_DEFORMS in 't/x'\n");
    ASSERT_EQ(shaderWork.deformCount, 3);
    EXPECT_EQ(shaderWork.vertexDeforms[0].kind, 12);
    EXPECT_EQ(shaderWork.vertexDeforms[1].kind, 9);
    EXPECT_EQ(shaderWork.vertexDeforms[2].kind, DEFORM_AUTOSPRITE2);

    ASSERT_EQ(Parse("{\ndeformVertexes wave 4 triangle 1 2 3 4\ndeformVertexes move 1 2 3 sawtooth 0 1 0 0.5\n"
                    "deformVertexes bulge 1 2 3\nforceOpaque\n}"), 1);
    const VertexDeform &wave = shaderWork.vertexDeforms[0];
    EXPECT_EQ(wave.kind, DEFORM_WAVE);
    EXPECT_EQ(wave.spread, 0.25f);
    EXPECT_EQ(wave.waveform.function, GF_TRIANGLE);
    EXPECT_EQ(wave.waveform.base, 1.0f);
    EXPECT_EQ(wave.waveform.amplitude, 2.0f);
    EXPECT_EQ(wave.waveform.phase, 3.0f);
    EXPECT_EQ(wave.waveform.frequency, 4.0f);
    const VertexDeform &move = shaderWork.vertexDeforms[1];
    EXPECT_EQ(move.kind, DEFORM_MOVE);
    EXPECT_EQ(move.direction[2], 3.0f);
    EXPECT_EQ(move.waveform.function, GF_SAWTOOTH);
    EXPECT_EQ(move.waveform.frequency, 0.5f);
    const VertexDeform &bulge = shaderWork.vertexDeforms[2];
    EXPECT_EQ(bulge.kind, DEFORM_BULGE);
    EXPECT_EQ(bulge.width, 1.0f);
    EXPECT_EQ(bulge.speed, 3.0f);

    ASSERT_EQ(Parse("{\ndeformVertexes normal 0.5 2\ndeformVertexes projectionShadow\ndeformVertexes sprite\n"
                    "forceOpaque\n}"), 1);
    EXPECT_EQ(shaderWork.vertexDeforms[0].kind, DEFORM_NORMALS);
    EXPECT_EQ(shaderWork.vertexDeforms[0].waveform.amplitude, 0.5f);
    EXPECT_EQ(shaderWork.vertexDeforms[0].waveform.frequency, 2.0f);
    EXPECT_EQ(shaderWork.vertexDeforms[1].kind, DEFORM_PROJECTION_SHADOW);
    EXPECT_EQ(shaderWork.vertexDeforms[2].kind, DEFORM_SPRITE);

    struct Bad {
        const char *line;
        const char *message;
        int kind;
    } bad[] = {
        {"deformVertexes", "WARNING: missing deform parm in shader 't/x'\n", -1},
        {"deformVertexes bulge 1 2", "WARNING: missing deformVertexes bulge parm in shader 't/x'\n", 0},
        {"deformVertexes wave", "WARNING: missing deformVertexes parm in shader 't/x'\n", 0},
        {"deformVertexes wave 0 sin 1 2 3 4",
         "WARNING: illegal div value of 0 in deformVertexes command for shader 't/x'\n", DEFORM_WAVE},
        {"deformVertexes wave 2 sin 1", "WARNING: missing waveform parm in shader 't/x'\n", DEFORM_WAVE},
        {"deformVertexes wave 2 bogus 1 1 1 1", "WARNING: invalid genfunc name 'bogus' in shader 't/x'\n", DEFORM_WAVE},
        {"deformVertexes normal 1", "WARNING: missing deformVertexes parm in shader 't/x'\n", 0},
        {"deformVertexes move 1 2", "WARNING: missing deformVertexes parm in shader 't/x'\n", 0},
        {"deformVertexes twist", "WARNING: unknown deformVertexes subtype 'twist' found in shader 't/x'\n", 0},
    };
    for (const Bad &b : bad) {
        std::string out;
        EXPECT_EQ(Parse(std::string("{\n") + b.line + "\nforceOpaque\n}", &out), 1) << b.line;
        EXPECT_EQ(out, b.message) << b.line;
        if (b.kind < 0) {
            EXPECT_EQ(shaderWork.deformCount, 0);
        } else {
            EXPECT_EQ(shaderWork.deformCount, 1) << b.line;
            EXPECT_EQ(shaderWork.vertexDeforms[0].kind, b.kind) << b.line;
        }
    }
    Parse("{\ndeformVertexes wave 0 sin 1 2 3 4\nforceOpaque\n}");
    EXPECT_EQ(shaderWork.vertexDeforms[0].spread, 100.0f);
    Parse("{\ndeformVertexes wave 2 bogus 1 1 1 1\nforceOpaque\n}");
    EXPECT_EQ(shaderWork.vertexDeforms[0].waveform.function, GF_SIN);
}

TEST_F(ShaderParseTest, SkyFogCullSpectrumAndSun)
{
    ShaderTest_AddImage("env/box_rt.tga");
    ShaderTest_AddImage("env/box_up.tga");
    ASSERT_EQ(Parse("{\nskyparms - 0 -\n}"), 1);
    EXPECT_EQ(shaderWork.hasSky, 1);
    EXPECT_EQ(shaderWork.skyBoxes.cloudHeight, 512.0f);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(shaderWork.skyBoxes.outerbox[i], nullptr);

    ASSERT_EQ(Parse("{\nskyparms env/box 128 env/box\n}"), 1);
    EXPECT_EQ(shaderWork.skyBoxes.cloudHeight, 128.0f);
    ASSERT_NE(shaderWork.skyBoxes.outerbox[0], nullptr);
    EXPECT_STREQ(shaderWork.skyBoxes.outerbox[0]->name, "env/box_rt");
    EXPECT_EQ(shaderWork.skyBoxes.outerbox[0]->wrapType, IMGWRAP_EDGE_CLAMP);
    EXPECT_EQ(shaderWork.skyBoxes.outerbox[1], tr.defaultImage);
    EXPECT_EQ(shaderWork.skyBoxes.innerbox[4]->name, std::string("env/box_up"));

    std::string printed;
    EXPECT_EQ(Parse("{\nskyparms env/box\nforceOpaque\n}", &printed), 1);
    EXPECT_EQ(printed, "WARNING: 'skyParms' missing parameter in shader 't/x'\n");
    EXPECT_EQ(shaderWork.hasSky, 0);

    ASSERT_EQ(Parse("{\nfogParms ( 0.5 0.25 1 ) 300 extra words\nforceOpaque\n}", &printed), 1);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(shaderWork.fogVolume.color[1], 0.25f);
    EXPECT_EQ(shaderWork.fogVolume.depthForOpaque, 300.0f);
    EXPECT_EQ(Parse("{\nfogParms ( 0.5 0.25 1 )\nforceOpaque\n}", &printed), 1);
    EXPECT_EQ(printed, "WARNING: missing parm for 'fogParms' keyword in shader 't/x'\n");
    EXPECT_EQ(Parse("{\nfogParms 0.5 0.25 1 ) 300\nforceOpaque\n}", &printed), 0);
    EXPECT_EQ(printed, "WARNING: missing parenthesis in shader 't/x'\n");
    EXPECT_EQ(Parse("{\nfogParms ( 0.5 0.25\nforceOpaque\n}", &printed), 0);
    EXPECT_EQ(printed, "WARNING: missing vector element in shader 't/x'\n");

    struct Cull {
        const char *line;
        int mode;
        const char *message;
    } culls[] = {
        {"cull none", 2, ""}, {"cull twoSided", 2, ""}, {"cull disable", 2, ""}, {"cull back", 1, ""},
        {"cull backside", 1, ""}, {"cull backsided", 1, ""}, {"twoSided", 2, ""}, {"backSided", 1, ""},
        {"cull", 0, "WARNING: missing cull parms in shader 't/x'\n"},
        {"cull front", 0, "WARNING: invalid cull parm 'front' in shader 't/x'\n"},
    };
    for (const Cull &c : culls) {
        EXPECT_EQ(Parse(std::string("{\n") + c.line + "\nforceOpaque\n}", &printed), 1);
        EXPECT_EQ(shaderWork.cullMode, c.mode) << c.line;
        EXPECT_EQ(printed, c.message) << c.line;
    }

    EXPECT_EQ(Parse("{\nspectrum 7\nforceOpaque\n}"), 1);
    EXPECT_EQ(shaderWork.spectrum, 1);
    EXPECT_EQ(shaderWork.spectrumValue, 7);
    EXPECT_EQ(Parse("{\nspectrum\nforceOpaque\n}", &printed), 1);
    EXPECT_EQ(printed, "WARNING: missing parm for 'spectrum' keyword in shader 't/x'\n");

    ASSERT_EQ(Parse("{\nj3map_sun 1 1 1 100 90 30\nforceOpaque\n}"), 1);
    EXPECT_NEAR(tr.sunDirection[0], 0.0f, 1e-6);
    EXPECT_NEAR(tr.sunDirection[1], cosf(30.0f * 3.1415927f / 180.0f), 1e-6);
    EXPECT_NEAR(tr.sunDirection[2], 0.5f, 1e-6);
    ASSERT_EQ(Parse("{\nj3map_sunExt 1 1 1 100 0 0 5 6\nforceOpaque\n}"), 1);
    EXPECT_NEAR(tr.sunDirection[0], 1.0f, 1e-6);
    EXPECT_EQ(Parse("{\nj3map_sun 1 1 1 100 45\nforceOpaque\n}", &printed), 1);
    EXPECT_EQ(printed, "WARNING: missing parm for 'j3map_sun' keyword in shader 't/x'\n");
    EXPECT_NEAR(tr.sunDirection[0], 1.0f, 1e-6);    // unchanged
    EXPECT_EQ(Parse("{\nj3map_sunExt 1 1 1 100 0 90 5\nforceOpaque\n}", &printed), 1);
    EXPECT_EQ(printed, "WARNING: missing parm for 'j3map_sunExt' keyword in shader 't/x'\n");
}

TEST_F(ShaderParseTest, ShortcutStages)
{
    ShaderTest_AddImage("tex/d.tga");
    std::string printed;
    ASSERT_EQ(Parse("{\ndiffuseMap tex/d\nnormalMap $flat\nbumpMap $flat\nspecularMap $black\nlightMap $lightmap\n"
                    "lightFalloffImage $white\n}",
                    &printed),
              1);
    EXPECT_EQ(printed, "");
    const int kinds[6] = {STAGE_DIFFUSE, STAGE_BUMP, STAGE_BUMP, STAGE_SPECULAR, STAGE_LIGHTMAP, STAGE_ATTENUATION_Z};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(stageWork[i].inUse, 1);
        EXPECT_EQ(stageWork[i].kind, kinds[i]);
        EXPECT_EQ(stageWork[i].rgbGen, CGEN_IDENTITY);
        EXPECT_EQ(stageWork[i].glStateBits, 0x20000u);
    }
    ASSERT_NE(stageWork[0].textures[0].images[0], nullptr);
    EXPECT_STREQ(stageWork[0].textures[0].images[0]->name, "tex/d");
    EXPECT_TRUE(stageWork[4].textures[0].holdsLightmap);
    EXPECT_EQ(stageWork[5].wrapSet, 1);
    EXPECT_EQ(stageWork[5].wrap, IMGWRAP_EDGE_CLAMP);

    // A stage whose image is missing still counts; a bare keyword warns.
    EXPECT_EQ(Parse("{\ndiffuseMap tex/none\n}", &printed), 1);
    EXPECT_EQ(printed, "WARNING: R_FindImageFile could not find image 'tex/none' in shader 't/x'\n");
    EXPECT_EQ(stageWork[0].inUse, 1);
    EXPECT_EQ(Parse("{\ndiffuseMap\n}", &printed), 1);
    EXPECT_EQ(printed, "WARNING: missing parameter in shader 't/x'\n");
}

TEST_F(ShaderParseTest, SeventeenthStageIsNeverStored)
{
    std::string body = "{\n";
    for (int i = 0; i < 17; i++)
        body += "{\nmap $white\n}\n";
    body += "diffuseMap $white\n}\n";
    std::string printed;
    EXPECT_EQ(Parse(body, &printed), 1);
    EXPECT_EQ(printed, "WARNING: more than 16 stages in shader 't/x', stage ignored\n"
                       "WARNING: more than 16 stages in shader 't/x', stage ignored\n");
    for (int i = 0; i < MAX_SHADER_STAGES; i++)
        EXPECT_EQ(stageWork[i].kind, STAGE_COLOR);
}

// ---------------------------------------------------------------------------
// Stage keywords

TEST_F(ShaderParseTest, BlendFactorsAndDepthWrites)
{
    struct Case {
        const char *lines;
        unsigned bits;
        int rgbGen;
    } cases[] = {
        {"map $white\nblendfunc GL_ONE GL_ZERO", 0x20000, CGEN_IDENTITY_LIGHTING},
        {"map $white\nblendfunc add", 0x402, CGEN_IDENTITY_LIGHTING},
        {"map $white\nblendfunc filter", 0x204, CGEN_IDENTITY},
        {"map $white\nblendfunc blend", 0x4010, CGEN_IDENTITY_LIGHTING},
        {"map $white\nblendfunc GL_DST_COLOR GL_SRC_ALPHA", 0x2004, CGEN_IDENTITY},
        {"map $white\nblendfunc GL_SRC_ALPHA_SATURATE GL_ONE_MINUS_DST_ALPHA", 0x10100, CGEN_IDENTITY},
        {"map $white\nblendfunc add\ndepthwrite", 0x20402, CGEN_IDENTITY_LIGHTING},
        {"map $white\ndepthwrite\nblendfunc add", 0x20402, CGEN_IDENTITY_LIGHTING},
        {"map $white\nblendfunc add\ndepthwrite\nmaskDepth", 0x402, CGEN_IDENTITY_LIGHTING},
        {"map $white\ndepthwrite\nmaskDepth", 0, CGEN_IDENTITY_LIGHTING},
        {"map $white\nblend add", 0x402, CGEN_IDENTITY_LIGHTING},
        {"map $white\nblend modulate", 0x204, CGEN_IDENTITY},
        {"map $white\nblend none", 0x401, CGEN_IDENTITY},
        {"map $white\nblend GL_SRC_ALPHA , GL_ONE", 0x410, CGEN_IDENTITY_LIGHTING},
        {"map $white\nblend diffusemap", 0x20000, CGEN_IDENTITY_LIGHTING},
        {"stage diffuseMap\nmap $white\nblend add", 0x20402, CGEN_IDENTITY_LIGHTING},
        {"map $white\nmaskRed\nmaskAlpha", 0x12020000, CGEN_IDENTITY_LIGHTING},
        {"map $white\nmaskColor", 0x0e020000, CGEN_IDENTITY_LIGHTING},
        {"map $white\nalphaFunc GT0", 0x220000, CGEN_IDENTITY_LIGHTING},
        {"map $white\nalphaFunc LT128", 0x420000, CGEN_IDENTITY_LIGHTING},
        {"map $white\nalphaFunc GE128", 0x820000, CGEN_IDENTITY_LIGHTING},
        {"map $white\nalphaTest 0.5", 0x1020000, CGEN_IDENTITY_LIGHTING},
        {"map $white\ndepthfunc equal", 0x120000, CGEN_IDENTITY_LIGHTING},
        {"map $white\ndepthfunc equal\nignoreAlphaTest", 0x20000, CGEN_IDENTITY_LIGHTING},
    };
    for (const Case &c : cases) {
        std::string printed;
        ASSERT_EQ(Stage(c.lines, &printed), 1) << c.lines;
        EXPECT_EQ(printed, "") << c.lines;
        EXPECT_EQ(stageWork[0].glStateBits, c.bits) << c.lines;
        EXPECT_EQ(stageWork[0].rgbGen, c.rgbGen) << c.lines;
    }
    Stage("map $white\nblend diffusemap");
    EXPECT_EQ(stageWork[0].kind, STAGE_DIFFUSE);
}

TEST_F(ShaderParseTest, BlendWarnings)
{
    struct Case {
        const char *lines;
        const char *message;
        unsigned bits;
    } cases[] = {
        {"blendfunc", "WARNING: missing parm for blendFunc in shader 't/x'\n", 0x20000},
        {"blendfunc GL_ONE", "WARNING: missing parm for blendFunc in shader 't/x'\n", 0x20002},
        {"blendfunc GL_SRC_COLOR GL_ONE",
         "WARNING: unknown blend mode 'GL_SRC_COLOR' in shader 't/x', substituting GL_ONE\n", 0x402},
        {"blendfunc GL_ONE GL_DST_COLOR",
         "WARNING: unknown blend mode 'GL_DST_COLOR' in shader 't/x', substituting GL_ONE\n", 0x402},
        {"blend", "WARNING: missing parm for blend in shader 't/x'\n", 0x20000},
        {"blend GL_ONE GL_ONE", "WARNING: expecting ',', found 'GL_ONE' instead for blend in shader 't/x'\n", 0x20002},
        {"blend GL_ONE ,", "WARNING: missing parm for blend in shader 't/x'\n", 0x20002},
        {"alphaFunc GT1", "WARNING: invalid alphaFunc name 'GT1' in shader 't/x'\n", 0x20000},
        {"alphaFunc GT0\nalphaFunc nope", "WARNING: invalid alphaFunc name 'nope' in shader 't/x'\n", 0x20000},
        {"depthfunc always", "WARNING: unknown depthfunc 'always' in shader 't/x'\n", 0x20000},
    };
    for (const Case &c : cases) {
        std::string printed;
        ASSERT_EQ(Stage(std::string("map $white\n") + c.lines, &printed), 1) << c.lines;
        EXPECT_EQ(printed, c.message) << c.lines;
        EXPECT_EQ(stageWork[0].glStateBits, c.bits) << c.lines;
    }
}

TEST_F(ShaderParseTest, FailingStageKeywords)
{
    struct Case {
        const char *lines;
        const char *message;
    } cases[] = {
        {"map", "WARNING: missing parameter in shader 't/x'\n"},
        {"map tex/none", "WARNING: R_FindImageFile could not find image 'tex/none' in shader 't/x'\n"},
        {"clampmap", "WARNING: missing parameter for 'clampmap' keyword in shader 't/x'\n"},
        {"clampmap tex/none", "WARNING: R_FindImageFile could not find 'tex/none' in shader 't/x'\n"},
        {"animMap", "WARNING: missing parameter for 'animMmap' keyword in shader 't/x'\n"},
        {"animMap 5 tex/none", "WARNING: R_FindImageFile could not find 'tex/none' in shader 't/x'\n"},
        {"videoMap", "WARNING: missing parameter for 'videoMap' keyword in shader 't/x'\n"},
        {"cubeMap", "WARNING: missing parameter for 'cubeMap' keyword in shader 't/x'\n"},
        {"cubeMap env/none", "WARNING: R_FindCubeImage could not find 'env/none' in shader 't/x'\n"},
        {"alphaFunc", "WARNING: missing parameter for 'alphaFunc' keyword in shader 't/x'\n"},
        {"depthfunc", "WARNING: missing parameter for 'depthfunc' keyword in shader 't/x'\n"},
        {"privatePolygonOffset", "WARNING: missing parameter for 'privatePolygonOffset' keyword in shader 't/x'\n"},
        {"tcMod scroll 1", "WARNING: missing scale scroll parms in shader 't/x'\n"},
        {"tcMod turb", "WARNING: missing tcMod turb parms in shader 't/x'\n"},
        {"tcMod turb 1 2", "WARNING: missing tcMod turb in shader 't/x'\n"},
        {"tcMod scale 1", "WARNING: missing scale parms in shader 't/x'\n"},
        {"tcMod stretch", "WARNING: missing stretch parms in shader 't/x'\n"},
        {"tcMod stretch sin 1 2", "WARNING: missing stretch parms in shader 't/x'\n"},
        {"tcMod transform 1 2 3 4 5", "WARNING: missing transform parms in shader 't/x'\n"},
        {"tcMod rotate", "WARNING: missing tcMod rotate parms in shader 't/x'\n"},
        {"tcMod wobble", "WARNING: unknown tcMod 'wobble' in shader 't/x'\n"},
        {"frobnicate", "WARNING: unknown parameter 'frobnicate' in shader 't/x'\n"},
    };
    for (const Case &c : cases) {
        std::string printed;
        EXPECT_EQ(Stage(c.lines, &printed), 0) << c.lines;
        EXPECT_EQ(printed, c.message) << c.lines;
    }
    // A failed stage fails the registered shader, which is listed defaulted.
    ShaderTest_AddScript("f.shader", "f/bad {\n{\nmap $white\ntcMod scroll 1\n}\n}\n");
    ShaderTest_StartShaders();
    EXPECT_TRUE(R_FindOrBuildShader("f/bad", LMI_NONE, 1)->isDefault);
}

TEST_F(ShaderParseTest, NonFailingStageWarnings)
{
    struct Case {
        const char *lines;
        const char *message;
    } cases[] = {
        {"stage", "WARNING: missing parameters for stage in shader 't/x'\n"},
        {"stage glowMap", "WARNING: unknown stage parameter 'glowMap' in shader 't/x'\n"},
        {"rgbGen", "WARNING: missing parameters for rgbGen in shader 't/x'\n"},
        {"rgbGen shiny", "WARNING: unknown rgbGen parameter 'shiny' in shader 't/x'\n"},
        {"alphaGen", "WARNING: missing parameters for alphaGen in shader 't/x'\n"},
        {"alphaGen shiny", "WARNING: unknown alphaGen parameter 'shiny' in shader 't/x'\n"},
        {"alphaGen portal",
         "WARNING: missing range parameter for alphaGen portal in shader 't/x', defaulting to 256\n"},
        {"tcGen", "WARNING: missing texgen parm in shader 't/x'\n"},
        {"tcGen sphere", "WARNING: unknown texgen parm in shader 't/x'\n"},
        {"tcMod scale 1 2 3 4", "WARNING: obselete tcMod parameter '3' in shader 't/x'\n"
                                "WARNING: obselete tcMod parameter '4' in shader 't/x'\n"},
        {"rgbGen const 1 1 1 )", "WARNING: missing parenthesis in shader 't/x'\n"},
    };
    for (const Case &c : cases) {
        std::string printed;
        EXPECT_EQ(Stage(std::string("map $white\n") + c.lines, &printed), 1) << c.lines;
        EXPECT_EQ(printed, c.message) << c.lines;
    }
    Stage("map $white\nalphaGen portal");
    EXPECT_EQ(shaderWork.portalFadeRange, 256.0f);
    Stage("map $white\nalphaGen portal 1024");
    EXPECT_EQ(shaderWork.portalFadeRange, 1024.0f);
}

TEST_F(ShaderParseTest, TooManyTexModsIsADropError)
{
    std::string message;
    EXPECT_EQ(Test_CatchError([&] { Stage("map $white\ntcMod scale 1 1\ntcMod scale 1 1\nscroll 1, 2\n"
                                          "rotate time\ntcMod rotate 5"); }, &message),
              ERRLVL_DROP);
    EXPECT_EQ(message, "ERROR: too many tcMod stages in shader 't/x'\n");
    EXPECT_EQ(Test_CatchError([&] { Stage("map $white\nscale 1, 1\nshear 1, 1\ncenterScale 1, 1\n"
                                          "translate 1, 1\nrotate 1"); }, &message),
              ERRLVL_DROP);
}

TEST_F(ShaderParseTest, ColourAndAlphaGenerators)
{
    struct Case {
        const char *lines;
        int rgbGen;
        int alphaGen;
    } cases[] = {
        {"rgbGen identity", CGEN_IDENTITY, AGEN_IDENTITY},
        {"rgbGen identityLighting", CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
        {"rgbGen entity", CGEN_ENTITY, AGEN_IDENTITY},
        {"rgbGen oneMinusEntity", CGEN_ONE_MINUS_ENTITY, AGEN_IDENTITY},
        {"rgbGen vertex", CGEN_VERTEX, AGEN_VERTEX},
        {"alphaGen oneMinusVertex\nrgbGen vertex", CGEN_VERTEX, AGEN_ONE_MINUS_VERTEX},
        {"rgbGen vertex\nalphaGen identity", CGEN_VERTEX, AGEN_IDENTITY},
        {"rgbGen exactVertex", CGEN_EXACT_VERTEX, AGEN_IDENTITY},
        {"rgbGen lightingDiffuse\nalphaGen entity", CGEN_LIGHTING_DIFFUSE, AGEN_SKIP},
        {"rgbGen identity\nalphaGen entity", CGEN_IDENTITY, AGEN_SKIP},
        {"colored", CGEN_ENTITY, AGEN_ENTITY},
        {"rgbGen oneMinusVertex", CGEN_ONE_MINUS_VERTEX, AGEN_IDENTITY},
        {"vertexColor", CGEN_VERTEX, AGEN_IDENTITY},
        {"inverseVertexColor", CGEN_ONE_MINUS_VERTEX, AGEN_IDENTITY},
        {"rgbGen wave sin 0 1 0 1", CGEN_WAVEFORM, AGEN_IDENTITY},
        {"rgbGen const ( 0.5 1 0.25 )", CGEN_CONST, AGEN_IDENTITY},
        {"rgb time", CGEN_EXPRESSION, AGEN_IDENTITY},
        {"green 0.5", CGEN_CHANNEL_EXPRESSIONS, AGEN_IDENTITY},
        {"alpha 0.5", CGEN_IDENTITY_LIGHTING, AGEN_EXPRESSION},
        {"color 1, 0.5, 0.25, 0.125", CGEN_CHANNEL_EXPRESSIONS, AGEN_EXPRESSION},
        {"alphaGen wave square 0 1 0 1", CGEN_IDENTITY_LIGHTING, AGEN_WAVEFORM},
        {"alphaGen const 0.5", CGEN_IDENTITY_LIGHTING, AGEN_CONST},
        {"alphaGen lightingSpecular", CGEN_IDENTITY_LIGHTING, AGEN_LIGHTING_SPECULAR},
        {"alphaGen oneMinusEntity", CGEN_IDENTITY_LIGHTING, AGEN_ONE_MINUS_ENTITY},
        {"alphaGen vertex", CGEN_IDENTITY_LIGHTING, AGEN_VERTEX},
    };
    for (const Case &c : cases) {
        std::string printed;
        ASSERT_EQ(Stage(std::string("map $white\n") + c.lines, &printed), 1) << c.lines;
        EXPECT_EQ(printed, "") << c.lines;
        EXPECT_EQ(stageWork[0].rgbGen, c.rgbGen) << c.lines;
        EXPECT_EQ(stageWork[0].alphaGen, c.alphaGen) << c.lines;
    }
    Stage("map $white\nrgbGen const ( 0.5 1 0.25 )\nalphaGen const 0.5");
    EXPECT_EQ(stageWork[0].constColor[0], 127);
    EXPECT_EQ(stageWork[0].constColor[1], 255);
    EXPECT_EQ(stageWork[0].constColor[2], 63);
    EXPECT_EQ(stageWork[0].constColor[3], 127);
    Stage("map $white\ncolor 1, 0.5, 0.25, 0.125");
    EXPECT_FLOAT_EQ(Expr_Evaluate(&stageWork[0].blueExpression, 0), 0.25f);
    EXPECT_FLOAT_EQ(Expr_Evaluate(&stageWork[0].alphaExpression, 0), 0.125f);
    Stage("map $white\nrgbGen wave inverseSawtooth 0.1 0.2 0.3 0.4");
    EXPECT_EQ(stageWork[0].colorWaveform.function, GF_INVERSE_SAWTOOTH);
    EXPECT_EQ(stageWork[0].colorWaveform.frequency, 0.4f);
}

TEST_F(ShaderParseTest, TextureCoordinatesAndKinds)
{
    struct Case {
        const char *lines;
        int tcGen;
        int kind;
    } cases[] = {
        {"tcGen environment", TCGEN_ENVIRONMENT_MAPPED, STAGE_COLOR},
        {"texGen lightmap", TCGEN_LIGHTMAP, STAGE_COLOR},
        {"tcGen texture", TCGEN_TEXTURE, STAGE_COLOR},
        {"tcGen base", TCGEN_TEXTURE, STAGE_COLOR},
        {"tcGen vector ( 1 0 0 ) ( 0 0.5 0 )", TCGEN_VECTOR, STAGE_COLOR},
        {"texGen reflect", TCGEN_BAD, STAGE_REFLECTION},
        {"texGen skybox", TCGEN_BAD, STAGE_SKYBOX},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(Stage(std::string("map $white\n") + c.lines), 1) << c.lines;
        EXPECT_EQ(stageWork[0].textures[0].tcGen, c.tcGen) << c.lines;
        EXPECT_EQ(stageWork[0].kind, c.kind) << c.lines;
    }
    Stage("map $white\ntcGen vector ( 1 0 0 ) ( 0 0.5 0 )");
    EXPECT_EQ(stageWork[0].textures[0].projectionVectors[1][1], 0.5f);

    const char *kindWords[] = {"colorMap", "diffuseMap", "normalMap", "bumpMap", "specularMap", "heathazeMap",
                               "bloomMap", "lightMap", "reflectionMap", "refractionMap", "dispersionMap",
                               "skyboxMap", "liquidMap", "attenuationMapXY", "attenuationMapZ"};
    const int kindValues[] = {0, 1, 2, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 21, 22};
    for (int i = 0; i < 15; i++) {
        ASSERT_EQ(Stage(std::string("stage ") + kindWords[i] + "\nmap $white"), 1);
        EXPECT_EQ(stageWork[0].kind, kindValues[i]) << kindWords[i];
    }

    ASSERT_EQ(Stage("map $white\ntcMod turb 1 2 3 4\ntcMod scale 2 3\ntcMod scroll 0.5 -1\n"
                    "tcMod entityTranslate"), 1);
    const StageTexture &t = stageWork[0].textures[0];
    ASSERT_EQ(t.modifierCount, 4);
    EXPECT_EQ(t.modifiers[0].type, TMOD_TURBULENT);
    EXPECT_EQ(t.modifiers[0].waveform.frequency, 4.0f);
    EXPECT_EQ(t.modifiers[1].scale[1], 3.0f);
    EXPECT_EQ(t.modifiers[2].scroll[1], -1.0f);
    EXPECT_EQ(t.modifiers[3].type, TMOD_ENTITY_TRANSLATE);
    ASSERT_EQ(Stage("map $white\ntcMod transform 1 2 3 4 5 6\ntcMod rotate 90\ntcMod stretch triangle 1 2 3 4\n"
                    "centerScale 2, time"), 1);
    EXPECT_EQ(t.modifiers[0].matrix[1][0], 3.0f);
    EXPECT_EQ(t.modifiers[0].translate[1], 6.0f);
    EXPECT_EQ(t.modifiers[1].degreesPerSecond, 90.0f);
    EXPECT_EQ(t.modifiers[2].waveform.function, GF_TRIANGLE);
    EXPECT_EQ(t.modifiers[3].type, TMOD_EXPR_CENTERSCALE);
    tess.shaderTime = 3.0f;
    EXPECT_FLOAT_EQ(Expr_Evaluate(&t.modifiers[3].tExpression, 0), 3.0f);
    ASSERT_EQ(Stage("map $white\nscroll time, 2\ntranslate 1, 1\nscale 2, 2\nshear 1, 0"), 1);
    EXPECT_EQ(t.modifiers[0].type, TMOD_EXPR_TRANSLATE);
    EXPECT_EQ(t.modifiers[1].type, TMOD_EXPR_TRANSLATE);
    EXPECT_EQ(t.modifiers[2].type, TMOD_EXPR_SCALE);
    EXPECT_EQ(t.modifiers[3].type, TMOD_EXPR_SHEAR);
}

TEST_F(ShaderParseTest, ImagesOfAStage)
{
    tr.numLightmaps = 4;
    ImageRecord lightmaps[4] = {};
    for (int i = 0; i < 4; i++)
        tr.lightmapImages[i] = &lightmaps[i];
    ASSERT_EQ(Stage("map $lightmap", nullptr, 3), 1);
    EXPECT_EQ(stageWork[0].textures[0].images[0], &lightmaps[3]);
    EXPECT_EQ(stageWork[0].textures[0].images[1], nullptr);
    EXPECT_TRUE(stageWork[0].textures[0].holdsLightmap);
    ASSERT_EQ(Stage("map *lightmap", nullptr, LMI_VERTEX), 1);
    EXPECT_EQ(stageWork[0].textures[0].images[0], tr.whiteImage);
    tr.deluxeMapping = 1;
    ASSERT_EQ(Stage("map _lightmap", nullptr, 2), 1);
    EXPECT_EQ(stageWork[0].textures[0].images[1], &lightmaps[3]);
    ASSERT_EQ(Stage("map $lightmap", nullptr, LMI_VERTEX), 1);
    EXPECT_EQ(stageWork[0].textures[0].images[1], tr.flatImage);

    const char *builtins[][2] = {{"$whiteimage", "_white"}, {"*white", "_white"}, {"$black", "_black"},
                                 {"_black", "_black"}, {"$flatimage", "_flat"}, {"*flat", "_flat"}};
    for (auto &b : builtins) {
        ASSERT_EQ(Stage(std::string("map ") + b[0]), 1);
        ASSERT_NE(stageWork[0].textures[0].images[0], nullptr);
        EXPECT_STREQ(stageWork[0].textures[0].images[0]->name, b[1]) << b[0];
    }

    for (int i = 0; i < 9; i++)
        ShaderTest_AddImage("anim/f" + std::to_string(i) + ".tga", (byte)(i * 20));
    ASSERT_EQ(Stage("animMap 2.5 anim/f0 anim/f1 anim/f2 anim/f3 anim/f4 anim/f5 anim/f6 anim/f7 anim/f8"), 1);
    const StageTexture &t = stageWork[0].textures[0];
    EXPECT_EQ(t.frameCount, 8);
    EXPECT_EQ(t.framesPerSecond, 2.5f);
    EXPECT_STREQ(t.images[7]->name, "anim/f7");

    // Image flags, filter and wrap from the stage and shader settings.
    ShaderTest_AddImage("tex/a.tga");
    ShaderTest_AddImage("tex/b.tga");
    ShaderTest_AddImage("tex/c.tga");
    ASSERT_EQ(Parse("{\nnopicmip\nclamp\n{\nmap tex/a\nnearest\n}\n{\nclampmap tex/b\nlinear\n}\n"
                    "{\nstage bumpMap\nmap tex/c\nalphaZeroClamp\n}\n}\n"), 1);
    const ImageRecord *a = stageWork[0].textures[0].images[0];
    const ImageRecord *b = stageWork[1].textures[0].images[0];
    const ImageRecord *c = stageWork[2].textures[0].images[0];
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->flags & IMGFLAG_NOPICMIP, IMGFLAG_NOPICMIP);
    EXPECT_EQ(a->wrapType, IMGWRAP_CLAMP);
    EXPECT_EQ(a->filterType, IMGFILTER_NEAREST);
    EXPECT_EQ(b->wrapType, IMGWRAP_CLAMP);
    EXPECT_EQ(c->wrapType, IMGWRAP_ALPHA_ZERO_CLAMP);
    EXPECT_EQ(c->flags & IMGFLAG_NORMALMAP, IMGFLAG_NORMALMAP);
    EXPECT_EQ(stageWork[1].noPicMip, 1);

    ASSERT_EQ(Stage("map $white\nuncompressed\nhighQuality\nforceHighQuality\ndetail\nnoPicMip\n"
                    "privatePolygonOffset -2\nnoClamp\nif parm0\ndeformMagnitude 2\nblurMagnitude 3"), 1);
    const ShaderStage &s = stageWork[0];
    EXPECT_TRUE(s.uncompressed && s.highQuality && s.forceHighQuality && s.detailOnly && s.noPicMip);
    EXPECT_EQ(s.privatePolygonOffsetValue, -2.0f);
    EXPECT_EQ(s.wrapSet, 1);
    EXPECT_EQ(s.wrap, IMGWRAP_REPEAT);
    EXPECT_FLOAT_EQ(Expr_Evaluate(&s.condition, 0), 1.0f);
    EXPECT_FLOAT_EQ(Expr_Evaluate(&s.deformMagnitudeExpression, 0), 2.0f);
    EXPECT_FLOAT_EQ(Expr_Evaluate(&s.blurMagnitudeExpression, 0), 3.0f);
}

TEST_F(ShaderParseTest, VideoMapOpensACinematic)
{
    static std::string playedName;
    static int playedFlags, playedSize;
    ri.CIN_Play = [](const char *name, int, int, int width, int, int flags) {
        playedName = name;
        playedFlags = flags;
        playedSize = width;
        return 3;
    };
    ASSERT_EQ(Stage("videoMap intro.roq"), 1);
    EXPECT_EQ(playedName, "intro.roq");
    EXPECT_EQ(playedFlags, 26);
    EXPECT_EQ(playedSize, 256);
    EXPECT_EQ(stageWork[0].textures[0].cinematicHandle, 3);
    EXPECT_EQ(stageWork[0].textures[0].holdsCinematic, 1);
    EXPECT_EQ(stageWork[0].textures[0].images[0], tr.scratchImage[3]);

    ri.CIN_Play = [](const char *, int, int, int, int, int) { return -1; };
    ASSERT_EQ(Stage("videoMap missing.roq"), 1);
    EXPECT_EQ(stageWork[0].textures[0].holdsCinematic, 0);
}

}  // namespace
