// The shader registry: script loading and indexing, find-or-build with the
// image fallbacks, completion, the collapse into combined stages, the sorted
// list with the re-keying of queued surfaces, handles, remaps, shaderlist.
#include "shader_test_util.h"

namespace {

class ShaderRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ShaderTest_Init(); }

    static int Kinds(const ShaderRecord *sh, std::vector<int> *kinds)
    {
        kinds->clear();
        for (int i = 0; i < MAX_SHADER_STAGES && sh->stageList[i]; i++)
            kinds->push_back(sh->stageList[i]->kind);
        return (int)kinds->size();
    }
};

TEST_F(ShaderRegistryTest, StartRegistersTheRenderersOwnShaders)
{
    const std::string printed = ShaderTest_StartShaders();
    EXPECT_EQ(printed.find("Initializing Shaders\n"), 0u);
    EXPECT_NE(printed.find("WARNING: no shader files found\n"), std::string::npos);
    ASSERT_NE(shaderRegistry.defaultShader, nullptr);
    EXPECT_STREQ(shaderRegistry.defaultShader->name, "<default>");
    EXPECT_EQ(shaderRegistry.defaultShader->handle, 0);
    EXPECT_EQ(shaderRegistry.defaultShader->stageList[0]->textures[0].images[0], tr.defaultImage);
    EXPECT_EQ(shaderRegistry.defaultShader->stageList[0]->glStateBits, 0x20000u);
    EXPECT_EQ(shaderRegistry.shaderCount, 6);
    EXPECT_STREQ(shaderRegistry.shaderList[1]->name, "projectionShadow");
    EXPECT_STREQ(shaderRegistry.shaderList[3]->name, "sun");
    EXPECT_EQ(shaderRegistry.defaultPointLightShader->lightmapNumber, LMI_LIGHT);
    EXPECT_STREQ(shaderRegistry.defaultDynamicLightShader->name, "lights/defaultDynamicLight");
    EXPECT_EQ(R_GetShaderByHandle(2), shaderRegistry.flareShader);
}

TEST_F(ShaderRegistryTest, EarlierListedFileWinsAndExtensionsAreIgnored)
{
    ShaderTest_AddScript("a.shader", "// first file\ntextures/dup\n{\n  surfaceparm fog\n}\n");
    ShaderTest_AddScript("b.shader", "textures/dup\n{\n  forceOpaque\n}\ntextures/other { forceOpaque }\n");
    ShaderTest_StartShaders();
    ShaderRecord *dup = R_FindOrBuildShader("textures/dup.tga", LMI_NONE, 1);
    EXPECT_TRUE(dup->fromScript);
    EXPECT_FALSE(dup->isDefault);
    EXPECT_EQ(dup->contentBits, SHADER_CONTENTS_FOG);   // a.shader's definition
    EXPECT_FALSE(dup->forceOpaque);
    EXPECT_EQ(R_FindOrBuildShader("TEXTURES/DUP", LMI_NONE, 1), dup);
    EXPECT_EQ(R_FindOrBuildShader("textures/other", LMI_NONE, 1)->forceOpaque, 1);
    EXPECT_EQ(R_LookupShaderName("textures/dup.jpg"), dup);
    EXPECT_EQ(R_LookupShaderName("textures/none"), shaderRegistry.defaultShader);
    EXPECT_EQ(R_LookupShaderName(""), shaderRegistry.defaultShader);
}

TEST_F(ShaderRegistryTest, TextIndexHoldsEveryName)
{
    // Names that share buckets, tables between them and comments: every
    // one is found through its bucket.
    std::string text;
    for (int i = 0; i < 300; i++) {
        text += "shaders/n" + std::to_string(i) + " { forceOpaque }\n";
        if (i % 50 == 0)
            text += "table t" + std::to_string(i) + " { { 1 2 } } /* block\n comment */\n";
    }
    ShaderTest_AddScript("many.shader", text);
    ShaderTest_StartShaders();
    int buckets = 0, entries = 0;
    for (int b = 0; b < SHADER_TEXT_HASH_SIZE; b++) {
        if (!shaderRegistry.textHash[b])
            continue;
        buckets++;
        for (int i = 0; shaderRegistry.textHash[b][i]; i++)
            entries++;
    }
    EXPECT_EQ(entries, 300);
    EXPECT_GT(buckets, 0);
    for (int i = 0; i < 300; i++) {
        const std::string name = "shaders/n" + std::to_string(i);
        ShaderRecord *sh = R_FindOrBuildShader(name.c_str(), LMI_NONE, 1);
        ASSERT_TRUE(sh->fromScript && !sh->isDefault) << name;
    }
    EXPECT_NE(Expr_FindTable("t250"), nullptr);
}

TEST_F(ShaderRegistryTest, UnreadableScriptIsADropError)
{
    ShaderTest_AddScript("gone.shader", "x { forceOpaque }");
    ri.FS_ReadFile = [](const char *, void **buffer) {
        if (buffer)
            *buffer = nullptr;
        return -1;
    };
    std::string message;
    EXPECT_EQ(Test_CatchError([] { R_StartShaders(); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Couldn't load scripts/gone.shader");
}

TEST_F(ShaderRegistryTest, ImageFallbacksByLightmapIndex)
{
    ShaderTest_AddImage("textures/pic.tga");
    ShaderTest_StartShaders();
    tr.numLightmaps = 4;
    ImageRecord lightmaps[4] = {};
    for (int i = 0; i < 4; i++)
        tr.lightmapImages[i] = &lightmaps[i];
    tr.deluxeMapping = 1;

    ShaderRecord *none = R_FindOrBuildShader("textures/pic", LMI_NONE, 1);
    ASSERT_FALSE(none->isDefault);
    EXPECT_FALSE(none->fromScript);
    ASSERT_EQ(none->stageCount, 1);
    const ImageRecord *picture = none->stageList[0]->textures[0].images[0];
    ASSERT_NE(picture, nullptr);
    EXPECT_STREQ(picture->name, "textures/pic.tga");
    EXPECT_EQ(none->stageList[0]->rgbGen, CGEN_LIGHTING_DIFFUSE);
    EXPECT_EQ(none->stageList[0]->glStateBits, 0x20000u);
    EXPECT_EQ(none->sortValue, SS_OPAQUE);

    ShaderRecord *vertex = R_FindOrBuildShader("textures/pic", LMI_VERTEX, 1);
    EXPECT_NE(vertex, none);
    EXPECT_EQ(vertex->stageList[0]->rgbGen, CGEN_EXACT_VERTEX);
    EXPECT_EQ(vertex->stageList[0]->alphaGen, AGEN_SKIP);

    ShaderRecord *pic2d = R_FindOrBuildShader("textures/pic", LMI_2D, 0);
    EXPECT_EQ(pic2d->stageList[0]->rgbGen, CGEN_VERTEX);
    EXPECT_EQ(pic2d->stageList[0]->alphaGen, AGEN_VERTEX);
    EXPECT_EQ(pic2d->stageList[0]->glStateBits, 0x84010u);
    EXPECT_EQ(pic2d->sortValue, SS_BLEND);

    ShaderRecord *light = R_FindOrBuildShader("textures/pic", LMI_LIGHT, 0);
    ASSERT_EQ(light->stageCount, 2);
    EXPECT_EQ(light->stageList[0]->kind, STAGE_ATTENUATION_Z);
    EXPECT_EQ(light->stageList[0]->textures[0].images[0], tr.noFalloffImage);
    EXPECT_EQ(light->stageList[1]->kind, STAGE_ATTENUATION_XY);

    // A world lightmap: diffuse and lightmap collapse into one stage.
    ShaderRecord *lit = R_FindOrBuildShader("textures/pic", 2, 1);
    EXPECT_EQ(lit->lightmapNumber, 2);
    EXPECT_EQ(lit->collapseType, COLLAPSE_D_RADIOSITY);
    ASSERT_EQ(lit->stageCount, 1);
    const ShaderStage *s = lit->stageList[0];
    EXPECT_EQ(s->kind, STAGE_COLLAPSED_D_LIGHTMAP);
    EXPECT_EQ(s->textures[3].images[0], &lightmaps[2]);
    EXPECT_EQ(s->textures[3].images[1], &lightmaps[3]);
    EXPECT_EQ(s->textures[3].tcGen, TCGEN_LIGHTMAP);
    EXPECT_EQ(s->textures[0].tcGen, TCGEN_TEXTURE);

    // An index past the world's lightmaps becomes vertex lighting.
    EXPECT_EQ(R_FindOrBuildShader("textures/pic", 9, 1), vertex);

    // A missing image gives a defaulted shader, returned for any index.
    ShaderRecord *missing = R_FindOrBuildShader("textures/none", LMI_NONE, 1);
    EXPECT_TRUE(missing->isDefault);
    EXPECT_EQ(R_FindOrBuildShader("textures/none", LMI_2D, 1), missing);
    EXPECT_EQ(RE_RegisterShaderMipped("textures/none"), 0);
    EXPECT_EQ(RE_RegisterShaderMipped("textures/pic"), pic2d->handle);
}

TEST_F(ShaderRegistryTest, RegistrationChecksNameAndHandles)
{
    ShaderTest_StartShaders();
    const std::string longName(64, 'a');
    Test_StartPrintCapture();
    EXPECT_EQ(RE_RegisterShaderMipped(longName.c_str()), 0);
    EXPECT_EQ(RE_RegisterLightShader(longName.c_str()), 0);
    EXPECT_EQ(Test_StopPrintCapture(), "Shader name exceeds MAX_JPATH\nShader name exceeds MAX_JPATH\n");

    Test_StartPrintCapture();
    EXPECT_EQ(R_GetShaderByHandle(-1), shaderRegistry.defaultShader);
    EXPECT_EQ(R_GetShaderByHandle(shaderRegistry.shaderCount), shaderRegistry.defaultShader);
    EXPECT_EQ(Test_StopPrintCapture(), "R_GetShaderByHandle: out of range hShader '-1'\n"
                                       "R_GetShaderByHandle: out of range hShader '6'\n");
    EXPECT_EQ(R_FindOrBuildShader("", LMI_NONE, 1), shaderRegistry.defaultShader);
}

TEST_F(ShaderRegistryTest, FullTableGivesTheDefaultShader)
{
    ShaderTest_StartShaders();
    for (int i = shaderRegistry.shaderCount; i < MAX_SHADERS; i++) {
        const std::string name = "fill/" + std::to_string(i);
        R_FindOrBuildShader(name.c_str(), LMI_NONE, 1);
    }
    EXPECT_EQ(shaderRegistry.shaderCount, MAX_SHADERS);
    std::string printed;
    EXPECT_EQ(ShaderTest_Find("fill/one-more", LMI_NONE, &printed), shaderRegistry.defaultShader);
    EXPECT_EQ(printed, "WARNING: GeneratePermanentShader - MAX_SHADERS hit\n");
    // The sorted list stays a permutation with consistent positions.
    for (int i = 0; i < MAX_SHADERS; i++) {
        ASSERT_EQ(shaderRegistry.sortedShaderList[i]->sortPosition, i);
        if (i) {
            ASSERT_LE(shaderRegistry.sortedShaderList[i - 1]->sortValue, shaderRegistry.sortedShaderList[i]->sortValue);
        }
    }
}

TEST_F(ShaderRegistryTest, SortedInsertRekeysQueuedSurfaces)
{
    ShaderTest_AddScript("s.shader", "late/opaque { { map $white\n } }\n"
                                     "late/add { { map $white\n blendfunc add\n } }\n"
                                     "late/sky { skyparms - 0 - }\n");
    ShaderTest_StartShaders();
    ShaderRecord *add = R_FindOrBuildShader("late/add", LMI_NONE, 1);
    EXPECT_EQ(add->sortValue, SS_BLEND);

    // A frame with surfaces queued for "add" (entity 5, fog 3) and for the
    // default shader.
    static FrameBuffer *frame = new FrameBuffer();
    RenderCommandList &list = frame->commands;
    static DrawSurface surfaces[2];
    surfaces[0].sortKey = ((uint32_t)add->sortPosition << 17) | (5u << 7) | (3u << 2);
    surfaces[1].sortKey = ((uint32_t)shaderRegistry.defaultShader->sortPosition << 17) | (1022u << 7);
    DrawSurfsCommand cmd{};
    cmd.commandId = RCMD_DRAW_SURFACES;
    cmd.drawSurfs = surfaces;
    cmd.numDrawSurfs = 2;
    const int color = RCMD_SET_COLOR;
    memcpy(list.cmds, &color, 4);
    memcpy(list.cmds + 20, &cmd, sizeof(cmd));
    list.used = 20 + (int)sizeof(cmd) + 4;
    frontEnd.frame = frame;

    // Two registrations that sort below "add" move it up twice; the queued
    // key follows, entity and fog untouched.
    ShaderRecord *opaque = R_FindOrBuildShader("late/opaque", LMI_NONE, 1);
    ShaderRecord *sky = R_FindOrBuildShader("late/sky", LMI_NONE, 1);
    EXPECT_EQ(opaque->sortValue, SS_OPAQUE);
    EXPECT_EQ(sky->sortValue, SS_ENVIRONMENT);
    EXPECT_LT(sky->sortPosition, opaque->sortPosition);
    EXPECT_LT(opaque->sortPosition, add->sortPosition);
    EXPECT_EQ(shaderRegistry.sortedShaderList[(surfaces[0].sortKey >> 17) & 0x3fff], add);
    EXPECT_EQ((surfaces[0].sortKey >> 7) & 0x3ff, 5u);
    EXPECT_EQ((surfaces[0].sortKey >> 2) & 0x1f, 3u);
    EXPECT_EQ(shaderRegistry.sortedShaderList[(surfaces[1].sortKey >> 17) & 0x3fff], shaderRegistry.defaultShader);
    frontEnd.frame = nullptr;
}

TEST_F(ShaderRegistryTest, CompletionRepairsAndDropsStages)
{
    ShaderTest_AddScript("c.shader",
                         "c/images {\n"
                         "  { stage diffuseMap }\n  { stage bumpMap }\n  { stage specularMap }\n"
                         "  { stage colorMap }\n  { stage attenuationMapXY }\n  { map $white\n }\n}\n"
                         "c/detail {\n  { map $white\n detail }\n  { map $black\n }\n}\n"
                         "c/blend {\n  { map $white\n blendfunc blend }\n  { map $white\n blendfunc add }\n"
                         "  { map $white\n blendfunc filter }\n  { map $white\n blendfunc GL_ONE GL_ONE_MINUS_SRC_ALPHA }\n}\n"
                         "c/seethrough {\n  { map $white\n blendfunc blend\n depthwrite }\n}\n"
                         "c/translucent {\n  translucent\n  { map $white\n }\n}\n"
                         "c/lm {\n  diffuseMap $white\n}\n"
                         "c/fogvolume {\n  surfaceparm fog\n  sort 6\n}\n");
    ShaderTest_StartShaders();

    std::string printed;
    ShaderRecord *images = ShaderTest_Find("c/images", LMI_NONE, &printed);
    EXPECT_EQ(printed, "Shader c/images has a diffusemap stage with no image\n"
                       "Shader c/images has a normalmap stage with no image\n"
                       "Shader c/images has a specularmap stage with no image\n"
                       "Shader c/images has a colormap stage with no image\n"
                       "Shader c/images has a xy attenuationmap stage with no image\n");
    // The repaired diffuse, bump and specular stages combine; the two
    // deactivated ones are skipped by the collapse.
    std::vector<int> kinds;
    EXPECT_EQ(Kinds(images, &kinds), 2);
    EXPECT_EQ(kinds, (std::vector<int>{STAGE_COLLAPSED_DBS_GENERIC, STAGE_COLOR}));
    EXPECT_EQ(images->stageList[0]->textures[0].images[0], tr.defaultImage);
    EXPECT_EQ(images->stageList[0]->textures[1].images[0], tr.flatImage);
    EXPECT_EQ(images->stageList[0]->textures[2].images[0], tr.blackImage);
    EXPECT_EQ(images->stageList[0]->textures[1].tcGen, TCGEN_NONE);

    Cvar_SetForced("r_detailtextures", "0");
    ShaderRecord *detail = R_FindOrBuildShader("c/detail", LMI_NONE, 1);
    ASSERT_EQ(detail->stageCount, 1);
    EXPECT_EQ(detail->stageList[0]->textures[0].images[0], tr.blackImage);

    ShaderRecord *blend = R_FindOrBuildShader("c/blend", LMI_NONE, 1);
    ASSERT_EQ(blend->stageCount, 4);
    EXPECT_EQ(blend->sortValue, SS_BLEND);
    const int fogAdjust[4] = {3, 1, 0, 2};
    const int rgbGen[4] = {CGEN_IDENTITY_LIGHTING, CGEN_IDENTITY_LIGHTING, CGEN_IDENTITY, CGEN_IDENTITY_LIGHTING};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(blend->stageList[i]->fogAdjust, fogAdjust[i]) << i;
        EXPECT_EQ(blend->stageList[i]->rgbGen, rgbGen[i]) << i;
        EXPECT_EQ(blend->stageList[i]->textures[0].tcGen, TCGEN_TEXTURE);
    }
    EXPECT_EQ(blend->fogDepthTest, 0);
    EXPECT_EQ(R_FindOrBuildShader("c/seethrough", LMI_NONE, 1)->sortValue, SS_SEE_THROUGH);
    EXPECT_EQ(R_FindOrBuildShader("c/translucent", LMI_NONE, 1)->sortValue, SS_DECAL);
    EXPECT_EQ(R_FindOrBuildShader("c/translucent", LMI_NONE, 1)->fogDepthTest, 0);
    EXPECT_EQ(R_FindOrBuildShader("c/detail", LMI_NONE, 1)->fogDepthTest, 1);
    ShaderRecord *fogVolume = R_FindOrBuildShader("c/fogvolume", LMI_NONE, 1);
    EXPECT_EQ(fogVolume->stageCount, 0);
    EXPECT_EQ(fogVolume->sortValue, SS_NO_STAGES);
    EXPECT_EQ(fogVolume->fogDepthTest, 2);

    // A diffuse stage, a lightmap index and no lightmap stage.
    tr.numLightmaps = 1;
    ShaderRecord *lm = ShaderTest_Find("c/lm", 0, &printed);
    EXPECT_EQ(printed, "WARNING: shader 'c/lm' has lightmap but no lightmap stage!\n");
    EXPECT_EQ(lm->lightmapNumber, LMI_NONE);
}

TEST_F(ShaderRegistryTest, LightShadersGainTheirZAttenuation)
{
    ShaderTest_AddImage("lights/squarelight1a.tga");
    ShaderTest_AddScript("l.shader", "lights/round {\n  { map $white\n }\n  { map $black\n }\n}\n"
                                     "lights/own {\n  lightFalloffImage $flat\n  { map $white\n }\n}\n");
    ShaderTest_StartShaders();
    ShaderRecord *round = R_GetShaderByHandle(RE_RegisterLightShader("lights/round"));
    std::vector<int> kinds;
    ASSERT_EQ(Kinds(round, &kinds), 3);
    EXPECT_EQ(kinds, (std::vector<int>{STAGE_ATTENUATION_Z, STAGE_ATTENUATION_XY, STAGE_ATTENUATION_XY}));
    const ShaderStage *z = round->stageList[0];
    ASSERT_NE(z->textures[0].images[0], nullptr);
    EXPECT_STREQ(z->textures[0].images[0]->name, "lights/squarelight1a.tga");
    EXPECT_EQ(z->textures[0].images[0]->wrapType, IMGWRAP_EDGE_CLAMP);
    EXPECT_EQ(z->rgbGen, CGEN_IDENTITY);
    EXPECT_EQ(round->stageList[1]->textures[0].images[0], tr.whiteImage);
    EXPECT_EQ(round->stageList[2]->textures[0].images[0], tr.blackImage);

    ShaderRecord *own = R_GetShaderByHandle(RE_RegisterLightShader("lights/own"));
    ASSERT_EQ(Kinds(own, &kinds), 2);
    EXPECT_EQ(own->stageList[0]->textures[0].images[0], tr.flatImage);
    EXPECT_EQ(own->stageList[1]->kind, STAGE_ATTENUATION_XY);
}

TEST_F(ShaderRegistryTest, CollapseCombinesInteractionStages)
{
    ShaderTest_AddScript("k.shader",
                         "k/dbsl { diffuseMap $white\n bumpMap $flat\n specularMap $black\n lightMap $lightmap\n}\n"
                         "k/dbl { diffuseMap $white\n bumpMap $flat\n lightMap $lightmap\n}\n"
                         "k/dl { diffuseMap $white\n lightMap $lightmap\n}\n"
                         "k/dsl { diffuseMap $white\n specularMap $black\n lightMap $lightmap\n}\n"
                         "k/dbs_direct { { stage diffuseMap\n map $white\n rgbGen lightingDiffuse }\n bumpMap $flat\n"
                         "  specularMap $black\n}\n"
                         "k/db_direct { { stage diffuseMap\n map $white\n rgbGen lightingDiffuse }\n bumpMap $flat\n}\n"
                         "k/dbs { diffuseMap $white\n bumpMap $flat\n specularMap $black\n}\n"
                         "k/db { diffuseMap $white\n { stage bumpMap\n map $flat\n tcMod scale 2 2\n } }\n"
                         "k/d { diffuseMap $white\n { map $black\n } }\n");
    ShaderTest_StartShaders();
    struct Case {
        const char *name;
        int kind;
        int collapse;
        int stages;
    } cases[] = {
        {"k/dbsl", STAGE_COLLAPSED_DBS_LIGHTMAP, COLLAPSE_DBS_RADIOSITY, 1},
        {"k/dbl", STAGE_COLLAPSED_DB_LIGHTMAP, COLLAPSE_DB_RADIOSITY, 1},
        {"k/dl", STAGE_COLLAPSED_D_LIGHTMAP, COLLAPSE_D_RADIOSITY, 1},
        {"k/dsl", STAGE_COLLAPSED_D_LIGHTMAP, COLLAPSE_D_RADIOSITY, 1},
        {"k/dbs_direct", STAGE_COLLAPSED_DBS_DIRECT, COLLAPSE_DBS_DIRECT, 1},
        {"k/db_direct", STAGE_COLLAPSED_DB_DIRECT, COLLAPSE_DB_DIRECT, 1},
        {"k/dbs", STAGE_COLLAPSED_DBS_GENERIC, COLLAPSE_DBS_GENERIC, 1},
        {"k/db", STAGE_COLLAPSED_DB_GENERIC, COLLAPSE_DB_GENERIC, 1},
        {"k/d", STAGE_DIFFUSE, COLLAPSE_NONE, 2},
    };
    for (const Case &c : cases) {
        ShaderRecord *sh = R_FindOrBuildShader(c.name, LMI_NONE, 1);
        ASSERT_EQ(sh->stageCount, c.stages) << c.name;
        EXPECT_EQ(sh->stageList[0]->kind, c.kind) << c.name;
        EXPECT_EQ(sh->collapseType, c.collapse) << c.name;
    }
    const ShaderStage *dbsl = R_FindOrBuildShader("k/dbsl", LMI_NONE, 1)->stageList[0];
    EXPECT_EQ(dbsl->textures[1].images[0], tr.flatImage);
    EXPECT_EQ(dbsl->textures[2].images[0], tr.blackImage);
    EXPECT_EQ(dbsl->textures[3].images[0], tr.whiteImage);  // no world lightmap
    EXPECT_TRUE(dbsl->textures[3].holdsLightmap);
    EXPECT_EQ(dbsl->textures[1].tcGen, TCGEN_NONE);
    EXPECT_EQ(dbsl->textures[2].tcGen, TCGEN_NONE);
    // A bump map with its own texmods keeps its generator and texmods.
    const ShaderStage *db = R_FindOrBuildShader("k/db", LMI_NONE, 1)->stageList[0];
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->textures[1].tcGen, TCGEN_TEXTURE);
    ASSERT_EQ(db->textures[1].modifierCount, 1);
    EXPECT_EQ(db->textures[1].modifiers[0].type, TMOD_SCALE);
    EXPECT_NE(db->textures[1].modifiers, db->textures[0].modifiers);

    EXPECT_EQ(ShaderTest_Command("shaderlist k/d"),
              "-----------------------\n"
              "1   DBS_radiosity  E     : k/dbsl\n"
              "1   DB_radiosity   E     : k/dbl\n"
              "1   D_radiosity    E     : k/dl\n"
              "1   D_radiosity    E     : k/dsl\n"
              "1   DBS_direct     E     : k/dbs_direct\n"
              "1   DB_direct      E     : k/db_direct\n"
              "1   DBS_generic    E     : k/dbs\n"
              "1   DB_generic     E     : k/db\n"
              "2                  E     : k/d\n"
              "9 total shaders\n------------------\n");
}

TEST_F(ShaderRegistryTest, CollapseNeedsMultitextureAndTheCvar)
{
    ShaderTest_AddScript("k.shader", "k/dl { diffuseMap $white\n lightMap $lightmap\n}\n");
    ShaderTest_StartShaders();
    Cvar_SetForced("r_collapseMultitexture", "0");
    EXPECT_EQ(R_FindOrBuildShader("k/dl", LMI_NONE, 1)->stageCount, 2);
    Cvar_SetForced("r_collapseMultitexture", "1");
    jglActiveTextureARB = nullptr;
    EXPECT_EQ(R_FindOrBuildShader("k/dl", LMI_VERTEX, 1)->stageCount, 2);
}

TEST_F(ShaderRegistryTest, ShaderlistFormat)
{
    ShaderTest_AddImage("pics/a.tga");
    ShaderTest_AddScript("f.shader", "pics/broken {\n  { map $white\n bogusKeyword }\n}\n");
    ShaderTest_StartShaders();
    tr.numLightmaps = 1;
    tr.lightmapImages[0] = tr.whiteImage;
    RE_RegisterShaderWithLightmap("pics/a", 0);
    RE_RegisterShaderMipped("pics/broken");
    const std::string blanks15(15, ' ');
    EXPECT_EQ(ShaderTest_Command("shaderlist"),
              "-----------------------\n"
              "1   " + blanks15 + "      : <default>\n"
              "0   " + blanks15 + "      : projectionShadow (DEFAULTED)\n"
              "0   " + blanks15 + "      : flareShader (DEFAULTED)\n"
              "0   " + blanks15 + "      : sun (DEFAULTED)\n"
              "0   " + blanks15 + "      : lights/defaultPointLight (DEFAULTED)\n"
              "0   " + blanks15 + "      : lights/defaultDynamicLight (DEFAULTED)\n"
              "1 L D_radiosity          : pics/a\n"
              "0   " + blanks15 + "E     : pics/broken (DEFAULTED)\n"
              "8 total shaders\n------------------\n");
    // Sorted order with a third argument: the opaque shader before the
    // one without stages.
    const std::string sorted = ShaderTest_Command("shaderlist pics x");
    EXPECT_EQ(sorted, "-----------------------\n"
                      "1 L D_radiosity          : pics/a\n"
                      "0   " + blanks15 + "E     : pics/broken (DEFAULTED)\n"
                      "2 total shaders\n------------------\n");
}

TEST_F(ShaderRegistryTest, RemapPointsEveryLightmapVariantAtTheNewShader)
{
    ShaderTest_AddScript("r.shader", "r/old { forceOpaque }\nr/new { forceOpaque }\n");
    ShaderTest_StartShaders();
    tr.numLightmaps = 2;
    ShaderRecord *oldA = R_FindOrBuildShader("r/old", LMI_NONE, 1);
    ShaderRecord *oldB = R_FindOrBuildShader("r/old", 1, 1);
    ShaderRecord *fresh = R_FindOrBuildShader("r/new", LMI_NONE, 1);
    R_RemapShader("r/old", "r/new", "1.5");
    EXPECT_EQ(oldA->replacement, fresh);
    EXPECT_EQ(oldB->replacement, fresh);
    EXPECT_FLOAT_EQ(fresh->remapTimeOffset, 1.5f);
    EXPECT_EQ(fresh->replacement, nullptr);

    Test_StartPrintCapture();
    R_RemapShader("r/absent1", "r/new", nullptr);
    R_RemapShader("r/old", "r/absent2", nullptr);
    EXPECT_EQ(Test_StopPrintCapture(), "WARNING: R_RemapShader: shader r/absent1 not found\n"
                                       "WARNING: R_RemapShader: new shader r/absent2 not found\n");

    // The buffer draws the replacement, with its time offset.
    backEnd.scene.floatTime = 4.0f;
    RB_BeginSurface(oldA, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(tess.shader, fresh);
    EXPECT_FLOAT_EQ(tess.shaderTime, 2.5f);
}

}  // namespace
