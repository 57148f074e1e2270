// Hardware gamma: the desktop's ramp is saved when the window side starts,
// the renderer's table is loaded into the game window's ramp, and the saved
// ramp goes back at shutdown and when a fullscreen game loses the
// foreground.  Ramps go through the driver's two-call gamma extension when
// it was bound, else through the system's GDI gamma-ramp calls.
#include <string.h>

#include "common/console.h"
#include "common/cvar.h"
#include "win32/win_glw.h"

// The desktop ramp as the system lays it out: red, green, blue.
static WORD savedDesktopRamp[3][256];

static glwGammaRampCall gdiGetRamp = GetDeviceGammaRamp;
static glwGammaRampCall gdiSetRamp = SetDeviceGammaRamp;

void GLW_SetGammaSeam(glwGammaRampCall get, glwGammaRampCall set)
{
    gdiGetRamp = get ? get : GetDeviceGammaRamp;
    gdiSetRamp = set ? set : SetDeviceGammaRamp;
}

const WORD (*GLW_SavedDesktopRamp(void))[256]
{
    return savedDesktopRamp;
}

void GLW_ReadDesktopGamma(void)
{
    glConfig.hardwareGamma = 0;

    if (jwglGetDeviceGammaRamp3DFX) {
        HDC desktop = GetDC(GetDesktopWindow());
        glConfig.hardwareGamma = jwglGetDeviceGammaRamp3DFX(desktop, savedDesktopRamp) ? 1 : 0;
        ReleaseDC(GetDesktopWindow(), desktop);
        return;
    }
    if (glConfig.driverType == GLDRIVER_STANDALONE || glw_cvars.r_ignorehwgamma->intValue)
        return;

    HDC desktop = GetDC(GetDesktopWindow());
    glConfig.hardwareGamma = gdiGetRamp(desktop, savedDesktopRamp) ? 1 : 0;
    ReleaseDC(GetDesktopWindow(), desktop);
    if (!glConfig.hardwareGamma)
        return;

    // A curve whose top is not above its bottom cannot be brightened.
    for (int channel = 0; channel < 3; channel++) {
        if (HIBYTE(savedDesktopRamp[channel][255]) <= HIBYTE(savedDesktopRamp[channel][0])) {
            ri.Print(PRINT_WARNING, "WARNING: device has broken gamma support, generated gamma.dat\n");
            glConfig.hardwareGamma = 0;
            break;
        }
    }

    // A copy already brightened (by a run that never restored it) would be
    // put back as the desktop's curve: restore a linear one instead.
    if (HIBYTE(savedDesktopRamp[0][181]) == 0xFF) {
        ri.Print(PRINT_WARNING, "WARNING: suspicious gamma tables, using linear ramp for restoration\n");
        for (int i = 0; i < 255; i++) {
            for (int channel = 0; channel < 3; channel++)
                savedDesktopRamp[channel][i] = (WORD)(i << 8);
        }
    }
}

void GLW_BuildGammaRamp(const byte *red, const byte *green, const byte *blue, int clamp,
                        WORD ramp[3][256])
{
    const byte *tables[3] = {red, green, blue};
    for (int channel = 0; channel < 3; channel++) {
        for (int i = 0; i < 256; i++)
            ramp[channel][i] = (WORD)(tables[channel][i] * 257);
    }

    // Later systems refuse ramps that stray too far above the identity in
    // the lower half.
    if (clamp) {
        for (int channel = 0; channel < 3; channel++) {
            for (int i = 0; i < 128; i++) {
                if (ramp[channel][i] > 0x8000 + 256 * i)
                    ramp[channel][i] = (WORD)(0x8000 + 256 * i);
            }
            if (ramp[channel][127] > 0xFE00)
                ramp[channel][127] = 0xFE00;
        }
    }

    for (int channel = 0; channel < 3; channel++) {
        for (int i = 1; i < 256; i++) {
            if (ramp[channel][i] < ramp[channel][i - 1])
                ramp[channel][i] = ramp[channel][i - 1];
        }
    }
}

void GLimp_ApplyGamma(const byte *red, const byte *green, const byte *blue)
{
    if (!glConfig.hardwareGamma || glw_cvars.r_ignorehwgamma->intValue || !glw_state.dc ||
        !winState.appActive)
        return;

    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    int clamp = 0;
    if (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
        version.dwMajorVersion >= 5)
        clamp = 1;
    Com_DevPrint(clamp ? "performing gamma clamp.\n" : "skipping gamma clamp.\n");

    WORD ramp[3][256];
    GLW_BuildGammaRamp(red, green, blue, clamp, ramp);

    if (jwglSetDeviceGammaRamp3DFX) {
        jwglSetDeviceGammaRamp3DFX(glw_state.dc, ramp);
    } else if (!gdiSetRamp(glw_state.dc, ramp)) {
        Com_PrintToConsole("SetDeviceGammaRamp failed.\n");
    }
}

void GLW_RestoreDesktopGamma(void)
{
    if (!glConfig.hardwareGamma)
        return;
    if (jwglSetDeviceGammaRamp3DFX) {
        jwglSetDeviceGammaRamp3DFX(glw_state.dc, savedDesktopRamp);
    } else {
        HDC desktop = GetDC(GetDesktopWindow());
        gdiSetRamp(desktop, savedDesktopRamp);
        ReleaseDC(GetDesktopWindow(), desktop);
    }
}
