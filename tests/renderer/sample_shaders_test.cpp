// The sample data tree's shader scripts and their pictures: every shader
// parses without a warning and takes the form its script asks for.
#include "shader_test_util.h"

namespace {

TEST(SampleShaders, ScriptsLoadCleanly)
{
    ShaderTest_Init();
    for (const char *file : {"scripts/lights.shader", "scripts/jx.shader", "scripts/effects.shader",
                             "lights/squarelight1a.tga", "lights/round.tga", "lights/square.tga",
                             "textures/jx/wall.tga", "textures/jx/wall_n.tga", "textures/jx/wall_s.tga",
                             "textures/jx/floor.tga", "textures/jx/water.tga", "textures/jx/door.tga",
                             "textures/jx/curve.tga", "textures/jx/ice.tga", "effects/flare.tga",
                             "effects/ripple_n.tga"})
        RendererTest_AddSampleFile(file);
    EXPECT_EQ(ShaderTest_StartShaders(), "Initializing Shaders\n");
    EXPECT_NE(Expr_FindTable("jxpulse"), nullptr);

    // The renderer's own shaders come from the scripts.
    for (ShaderRecord *sh : {shaderRegistry.projectionShadowShader, shaderRegistry.flareShader, shaderRegistry.sunShader,
                             shaderRegistry.defaultPointLightShader, shaderRegistry.defaultDynamicLightShader}) {
        EXPECT_TRUE(sh->fromScript) << sh->name;
        EXPECT_FALSE(sh->isDefault) << sh->name;
    }
    const ShaderRecord *point = shaderRegistry.defaultPointLightShader;
    ASSERT_EQ(point->stageCount, 2);
    EXPECT_STREQ(point->stageList[0]->textures[0].images[0]->name, "lights/squarelight1a.tga");
    EXPECT_STREQ(point->stageList[1]->textures[0].images[0]->name, "lights/round.tga");

    // The sample map's surfaces, lightmapped.
    tr.numLightmaps = 1;
    tr.lightmapImages[0] = tr.whiteImage;
    struct Case {
        const char *name;
        int lightmap;
        int stages;
        int firstKind;
        int collapse;
    } cases[] = {
        {"textures/jx/wall", 0, 1, STAGE_COLLAPSED_DBS_LIGHTMAP, COLLAPSE_DBS_RADIOSITY},
        {"textures/jx/floor", 0, 1, STAGE_COLLAPSED_D_LIGHTMAP, COLLAPSE_D_RADIOSITY},
        {"textures/jx/door", 0, 1, STAGE_COLLAPSED_DB_LIGHTMAP, COLLAPSE_DB_RADIOSITY},
        {"textures/jx/curve", 0, 1, STAGE_COLLAPSED_D_LIGHTMAP, COLLAPSE_D_RADIOSITY},
        {"textures/jx/ice", 0, 3, STAGE_COLOR, COLLAPSE_NONE},
        {"textures/jx/water", 0, 1, STAGE_COLOR, COLLAPSE_NONE},
        {"textures/jx/fog", 0, 0, -1, COLLAPSE_NONE},
        {"textures/common/clip", 0, 0, -1, COLLAPSE_NONE},
        {"lights/square", LMI_LIGHT, 2, STAGE_ATTENUATION_Z, COLLAPSE_NONE},
        {"effects/pulse", LMI_NONE, 1, STAGE_COLOR, COLLAPSE_NONE},
        {"effects/heat", LMI_NONE, 1, STAGE_HEATHAZE, COLLAPSE_NONE},
        {"effects/glow", LMI_NONE, 1, STAGE_BLOOM, COLLAPSE_NONE},
    };
    for (const Case &c : cases) {
        std::string printed;
        ShaderRecord *sh = ShaderTest_Find(c.name, c.lightmap, &printed);
        EXPECT_EQ(printed, "") << c.name;
        EXPECT_FALSE(sh->isDefault) << c.name;
        EXPECT_EQ(sh->stageCount, c.stages) << c.name;
        if (c.firstKind >= 0 && sh->stageList[0]) {
            EXPECT_EQ(sh->stageList[0]->kind, c.firstKind) << c.name;
        }
        EXPECT_EQ(sh->collapseType, c.collapse) << c.name;
    }
    const ShaderRecord *water = R_FindOrBuildShader("textures/jx/water", 0, 1);
    EXPECT_EQ(water->sortValue, SS_BLEND);
    EXPECT_EQ(water->deformCount, 1);
    EXPECT_EQ(water->contentBits & 0x20, 0x20);
    const ShaderRecord *fog = R_FindOrBuildShader("textures/jx/fog", 0, 1);
    EXPECT_EQ(fog->fogDepthTest, 2);
    EXPECT_FLOAT_EQ(fog->fogVolume.depthForOpaque, 512.0f);
    EXPECT_EQ(R_FindOrBuildShader("effects/heat", LMI_NONE, 1)->sortValue, SS_POST_PROCESS);
}

}  // namespace
