// Hardware gamma rules through the GDI seam (the test display has no ramp):
// the saved desktop ramp and its sanity checks, the ramp built from the
// renderer's tables, and when a ramp is loaded or restored.
#include <gtest/gtest.h>

#include <string.h>

#include "win32/gl_test_util.h"

using gltest::Contains;
using gltest::Printed;

namespace {

WORD desktopRamp[3][256];
BOOL desktopReadable;
WORD loadedRamp[3][256];
int loads;

BOOL WINAPI FakeGet(HDC, LPVOID ramp)
{
    memcpy(ramp, desktopRamp, sizeof(desktopRamp));
    return desktopReadable;
}

BOOL WINAPI FakeSet(HDC, LPVOID ramp)
{
    memcpy(loadedRamp, ramp, sizeof(loadedRamp));
    loads++;
    return TRUE;
}

void LinearDesktop(void)
{
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < 256; i++)
            desktopRamp[c][i] = (WORD)(i * 257);
}

class GLGamma : public ::testing::Test {
protected:
    void SetUp() override
    {
        gltest::Setup();
        GLW_FetchCvars();
        GLW_SetGammaSeam(FakeGet, FakeSet);
        LinearDesktop();
        desktopReadable = TRUE;
        loads = 0;
        glConfig = GLConfiguration{};
        jwglGetDeviceGammaRamp3DFX = nullptr;
        jwglSetDeviceGammaRamp3DFX = nullptr;
    }
    void TearDown() override { GLW_SetGammaSeam(nullptr, nullptr); }
};

TEST_F(GLGamma, DesktopRampIsSavedAndCheckedForSanity)
{
    struct Case {
        const char *what;
        void (*spoil)(void);
        BOOL readable;
        int driverType;
        const char *ignore;
        int hardwareGamma;
        const char *warnings;
    };
    const Case cases[] = {
        {"linear", [] {}, TRUE, GLDRIVER_ICD, "0", 1, ""},
        {"unreadable", [] {}, FALSE, GLDRIVER_ICD, "0", 0, ""},
        {"standalone driver", [] {}, TRUE, GLDRIVER_STANDALONE, "0", 0, ""},
        {"r_ignorehwgamma", [] {}, TRUE, GLDRIVER_ICD, "1", 0, ""},
        // Flat green and blue: one warning, at the first flat channel.
        {"flat", [] {
             for (int i = 0; i < 256; i++)
                 desktopRamp[1][i] = desktopRamp[2][i] = 0x4000;
         }, TRUE, GLDRIVER_ICD, "0", 0,
         "[W]WARNING: device has broken gamma support, generated gamma.dat\n"},
        {"already brightened", [] { desktopRamp[0][181] = 0xFF10; }, TRUE, GLDRIVER_ICD, "0", 1,
         "[W]WARNING: suspicious gamma tables, using linear ramp for restoration\n"},
    };
    for (const Case &c : cases) {
        LinearDesktop();
        c.spoil();
        desktopReadable = c.readable;
        glConfig.driverType = c.driverType;
        gltest::SetCvar("r_ignorehwgamma", c.ignore);
        Printed().clear();
        GLW_ReadDesktopGamma();
        EXPECT_EQ(glConfig.hardwareGamma, c.hardwareGamma) << c.what;
        EXPECT_EQ(Printed(), c.warnings) << c.what;
    }
    // The suspicious copy became linear below 255, entry 255 kept.
    const WORD (*saved)[256] = GLW_SavedDesktopRamp();
    for (int c = 0; c < 3; c++) {
        EXPECT_EQ(saved[c][0], 0);
        EXPECT_EQ(saved[c][181], 181 * 256);
        EXPECT_EQ(saved[c][254], 254 * 256);
        EXPECT_EQ(saved[c][255], 0xFFFF);
    }
}

TEST_F(GLGamma, RampFromTablesIsClampedOnLaterSystemsAndMadeMonotone)
{
    byte bright[256], falling[256];
    memset(bright, 255, sizeof(bright));
    for (int i = 0; i < 256; i++)
        falling[i] = (byte)i;
    falling[10] = 3;        // below entry 9

    WORD ramp[3][256];
    GLW_BuildGammaRamp(bright, bright, bright, 1, ramp);
    for (int c = 0; c < 3; c++) {
        for (int i = 0; i < 127; i++)
            EXPECT_EQ(ramp[c][i], 0x8000 + 256 * i) << i;
        EXPECT_EQ(ramp[c][127], 0xFE00);
        for (int i = 128; i < 256; i++)
            EXPECT_EQ(ramp[c][i], 0xFFFF) << i;
    }
    GLW_BuildGammaRamp(bright, bright, bright, 0, ramp);
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(ramp[1][i], 0xFFFF);

    GLW_BuildGammaRamp(falling, bright, falling, 0, ramp);
    EXPECT_EQ(ramp[0][9], 9 * 257);
    EXPECT_EQ(ramp[0][10], 9 * 257);
    EXPECT_EQ(ramp[0][11], 11 * 257);
    EXPECT_EQ(ramp[2][10], 9 * 257);
}

TEST_F(GLGamma, TablesAreLoadedOnlyWhileActiveAndTheDesktopRampComesBack)
{
    byte table[256];
    for (int i = 0; i < 256; i++)
        table[i] = (byte)(i / 2);
    glw_state.dc = GetDC(nullptr);
    GLW_ReadDesktopGamma();
    ASSERT_EQ(glConfig.hardwareGamma, 1);

    winState.appActive = 0;
    GLimp_ApplyGamma(table, table, table);
    EXPECT_EQ(loads, 0);
    winState.appActive = 1;
    GLimp_ApplyGamma(table, table, table);
    ASSERT_EQ(loads, 1);
    EXPECT_EQ(loadedRamp[0][200], 100 * 257);
    // This system (NT 6.1) clamps, so the lower half stays under its cap.
    EXPECT_EQ(loadedRamp[2][0], 0);

    GLW_RestoreDesktopGamma();
    ASSERT_EQ(loads, 2);
    EXPECT_EQ(loadedRamp[0][200], 200 * 257);

    gltest::SetCvar("r_ignorehwgamma", "1");
    GLimp_ApplyGamma(table, table, table);
    EXPECT_EQ(loads, 2);
    ReleaseDC(nullptr, glw_state.dc);
    glw_state.dc = nullptr;
}

}  // namespace
