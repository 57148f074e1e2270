// Colour tables (gamma, intensity, overbright shift), the fog ramp, the
// falloff picture and the wave tables.
#include "renderer_test_util.h"

#include <cmath>

namespace {

class ColorTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RendererTest_Init();
        memset(&glConfig, 0, sizeof(glConfig));
        memset(&tr, 0, sizeof(tr));
    }
    void TearDown() override { memset(&glConfig, 0, sizeof(glConfig)); }
};

TEST_F(ColorTablesTest, GammaTableFormulaAndShift)
{
    byte table[256];
    R_ComputeGammaTable(1.0f, 0, table);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(table[i], i);
    R_ComputeGammaTable(1.0f, 1, table);
    EXPECT_EQ(table[100], 200);
    EXPECT_EQ(table[200], 255);
    R_ComputeGammaTable(2.0f, 0, table);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[64], (int)(255 * sqrt(64 / 255.0) + 0.5));
    EXPECT_EQ(table[255], 255);
    R_ComputeGammaTable(0.5f, 2, table);
    EXPECT_EQ(table[128], 255);     // (128/255)^2 x 255 = 64, shifted 2 = 256, clamped
    EXPECT_EQ(table[100], (int)(255 * pow(100 / 255.0, 2.0) + 0.5) << 2);

    R_ComputeIntensityTable(1.5f, table);
    EXPECT_EQ(table[100], 150);
    EXPECT_EQ(table[171], 255);
    EXPECT_EQ(table[170], 255);
    EXPECT_EQ(table[169], 253);
}

TEST_F(ColorTablesTest, OverbrightShiftNeedsHardwareGammaFullscreen)
{
    struct Case {
        int requested, hardware, fullscreen, bits, expect;
    } cases[] = {
        {2, 1, 0, 32, 0}, {2, 0, 1, 32, 0}, {2, 1, 1, 32, 2}, {2, 1, 1, 16, 1},
        {3, 1, 1, 32, 2}, {-1, 1, 1, 32, 0}, {1, 1, 1, 32, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(R_OverbrightShift(c.requested, c.hardware, c.fullscreen, c.bits), c.expect)
            << c.requested << " " << c.hardware << c.fullscreen << " " << c.bits;
}

TEST_F(ColorTablesTest, UpdateCorrectsTheCvarsAndSetsTheLightValues)
{
    Cvar_SetForced("r_gamma", "5");
    Cvar_SetForced("r_intensity", "0.5");
    Cvar_SetForced("r_overBrightBits", "2");
    R_UpdateGammaTables();
    EXPECT_STREQ(r_gamma->value, "3.0");
    EXPECT_STREQ(r_intensity->value, "1");
    // Windowed: no shift.
    EXPECT_EQ(tr.overbrightBits, 0);
    EXPECT_EQ(tr.identityLightByte, 255);
    EXPECT_FLOAT_EQ(tr.identityLight, 1.0f);

    Cvar_SetForced("r_gamma", "0.1");
    R_UpdateGammaTables();
    EXPECT_STREQ(r_gamma->value, "0.5");

    // (A shift needs the display's ramp, which only the GL tests have.)
    Cvar_SetForced("r_gamma", "1");
    Cvar_SetForced("r_intensity", "2");
    R_UpdateGammaTables();
    EXPECT_EQ(tr.gammaTable[100], 100);
    EXPECT_EQ(tr.intensityTable[100], 200);
    byte bytes[3] = {0, 100, 200};
    R_ApplyGammaToBuffer(bytes, 3);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 100);
    EXPECT_EQ(bytes[2], 200);
    Cvar_SetForced("r_gamma", "2");
    R_UpdateGammaTables();
    R_ApplyGammaToBuffer(bytes, 3);
    EXPECT_EQ(bytes[1], tr.gammaTable[100]);
    EXPECT_EQ(bytes[2], (int)(255 * sqrt(200 / 255.0) + 0.5));
}

TEST_F(ColorTablesTest, FogRamp)
{
    R_BuildFogTable();
    EXPECT_FLOAT_EQ(tr.fogTable[0], 0.0f);
    EXPECT_FLOAT_EQ(tr.fogTable[255], 1.0f);
    EXPECT_FLOAT_EQ(tr.fogTable[64], sqrtf(64 / 255.0f));
    for (float s : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(R_FogDensity(s, 0.01f), 0.0f);
    EXPECT_EQ(R_FogDensity(1.0f / 1024, 1.0f), 0.0f);  // s below 1/512
    EXPECT_FLOAT_EQ(R_FogDensity(1.0f, 1.0f), 1.0f);
    // Past the first rows the ramp is s x 8 (from s - 1/512), capped at 1.
    float s = 0.05f;
    EXPECT_FLOAT_EQ(R_FogDensity(s, 0.99f), tr.fogTable[(int)((s - 1.0f / 512) * 8 * 255)]);
    // Half way up the rows it is scaled by (t - 1/32) / (30/32).
    float t = 16.5f / 32;
    EXPECT_FLOAT_EQ(R_FogDensity(s, t),
                    tr.fogTable[(int)((s - 1.0f / 512) * ((t - 1.0f / 32) / (30.0f / 32)) * 8 * 255)]);
}

TEST_F(ColorTablesTest, FalloffPicture)
{
    byte picture[16 * 16 * 4];
    R_MakeFalloffPicture(picture);
    auto at = [&](int x, int y) { return &picture[(y * 16 + x) * 4]; };
    for (int x : {7, 8})
        for (int y : {7, 8})
            EXPECT_EQ(at(x, y)[0], 255);
    EXPECT_EQ(at(0, 0)[0], 0);
    EXPECT_EQ(at(0, 0)[3], 255);
    // (4, 7): d = 3.5^2 + 0.5^2 = 12.5, 4000 / 12.5 = 320 -> 255;
    // (1, 7): d = 42.5, 94; (0, 6): d = 58.5, 68 -> below 75 -> 0.
    EXPECT_EQ(at(4, 7)[1], 255);
    EXPECT_EQ(at(1, 7)[2], 94);
    EXPECT_EQ(at(0, 6)[0], 0);
}

TEST_F(ColorTablesTest, WaveTables)
{
    R_BuildFunctionTables();
    EXPECT_FLOAT_EQ(tr.sinTable[0], 0.0f);
    EXPECT_NEAR(tr.sinTable[1023], 0.0f, 1e-6f);     // 360 degrees closes the period
    EXPECT_NEAR(tr.sinTable[256], sinf(256 * 360.0f / 1023 * 3.14159265f / 180), 1e-6f);
    EXPECT_EQ(tr.squareTable[511], 1.0f);
    EXPECT_EQ(tr.squareTable[512], -1.0f);
    EXPECT_EQ(tr.sawToothTable[512], 0.5f);
    EXPECT_EQ(tr.inverseSawToothTable[256], 0.75f);
    EXPECT_EQ(tr.triangleTable[128], 0.5f);
    EXPECT_EQ(tr.triangleTable[256], 1.0f);
    EXPECT_EQ(tr.triangleTable[384], 0.5f);
    EXPECT_EQ(tr.triangleTable[512], 0.0f);
    EXPECT_EQ(tr.triangleTable[768], -1.0f);
    EXPECT_EQ(tr.triangleTable[1023], -1.0f / 256);
}

}  // namespace
