// Pixel format and GL context of the game window: the device context, the
// choice among the formats the driver offers, and the rendering context
// made current on the calling thread.
#include <string.h>

#include "common/cvar.h"
#include "win32/win_glw.h"

PIXELFORMATDESCRIPTOR glw_pfd;

static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "pixel-format record");

// The system's GDI pixel-format calls for the system GL library, the
// driver's own for any other; a driver without them offers no format.
static int GLW_DescribePixelFormat(HDC dc, int index, PIXELFORMATDESCRIPTOR *pfd)
{
    if (glConfig.driverType == GLDRIVER_ICD)
        return DescribePixelFormat(dc, index, sizeof(*pfd), pfd);
    if (!jwglDescribePixelFormat)
        return 0;
    return jwglDescribePixelFormat(dc, index, sizeof(*pfd), pfd);
}

static void GLW_ReleaseDC(void)
{
    ReleaseDC(winState.window, glw_state.dc);
    glw_state.dc = nullptr;
}

void GLW_FillPFD(PIXELFORMATDESCRIPTOR *pfd, int colorBits, int depthBits, int stencilBits, int stereo)
{
    memset(pfd, 0, sizeof(*pfd));
    pfd->nSize = sizeof(*pfd);
    pfd->nVersion = 1;
    pfd->dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd->iPixelType = PFD_TYPE_RGBA;
    pfd->cColorBits = (BYTE)colorBits;
    pfd->cDepthBits = (BYTE)depthBits;
    pfd->cStencilBits = (BYTE)stencilBits;
    pfd->iLayerType = PFD_MAIN_PLANE;
    if (stereo) {
        ri.Print(PRINT_PLAIN, "...attempting to use stereo\n");
        pfd->dwFlags |= PFD_STEREO;
        glConfig.stereo = 1;
    } else {
        glConfig.stereo = 0;
    }
}

// Index of the best format for the wanted one in *pfd (then overwritten
// with the chosen format's description), or 0 when none is acceptable.
int GLW_ChoosePFD(HDC dc, PIXELFORMATDESCRIPTOR *pfd)
{
    static PIXELFORMATDESCRIPTOR pfds[MAX_PFDS + 1];    // by format number, 0 unused
    const int verbose = glw_cvars.r_verbose->intValue;

    ri.Print(PRINT_PLAIN, "...GLW_ChoosePFD( %d, %d, %d )\n", pfd->cColorBits, pfd->cDepthBits, pfd->cStencilBits);

    int count = GLW_DescribePixelFormat(dc, 1, &pfds[0]);
    if (count > MAX_PFDS) {
        ri.Print(PRINT_WARNING, "...numPFDs > MAX_PFDS (%d > %d)\n", count, MAX_PFDS);
        count = MAX_PFDS;
    }
    ri.Print(PRINT_PLAIN, "...%d PFDs found\n", count);
    for (int i = 1; i <= count; i++)
        GLW_DescribePixelFormat(dc, i, &pfds[i]);

    int best = 0;
    for (int i = 1; i <= count; i++) {
        const PIXELFORMATDESCRIPTOR &c = pfds[i];
        if ((c.dwFlags & PFD_GENERIC_FORMAT) && !glw_cvars.r_allowSoftwareGL->intValue) {
            if (verbose)
                ri.Print(PRINT_PLAIN, "...PFD %d rejected, software acceleration\n", i);
            continue;
        }
        if (c.iPixelType != PFD_TYPE_RGBA) {
            if (verbose)
                ri.Print(PRINT_PLAIN, "...PFD %d rejected, not RGBA\n", i);
            continue;
        }
        if ((c.dwFlags & pfd->dwFlags) != pfd->dwFlags) {
            if (verbose)
                ri.Print(PRINT_PLAIN, "...PFD %d rejected, improper flags (%x instead of %x)\n",
                         i, (unsigned)c.dwFlags, (unsigned)pfd->dwFlags);
            continue;
        }
        if (c.cDepthBits < 15)
            continue;
        if (c.cStencilBits < 4 && pfd->cStencilBits > 0)
            continue;

        if (!best) {
            best = i;
            continue;
        }
        // Bit counts are bytes: compared unsigned, as the records hold them.
        const PIXELFORMATDESCRIPTOR &b = pfds[best];
        if (b.cColorBits != pfd->cColorBits) {
            if (c.cColorBits == pfd->cColorBits || c.cColorBits > b.cColorBits) {
                best = i;
                continue;
            }
        }
        if (b.cDepthBits != pfd->cDepthBits) {
            if (c.cDepthBits == pfd->cDepthBits || c.cDepthBits > b.cDepthBits) {
                best = i;
                continue;
            }
        }
        if (b.cStencilBits != pfd->cStencilBits) {
            if (c.cStencilBits == pfd->cStencilBits ||
                (c.cStencilBits > b.cStencilBits && pfd->cStencilBits > 0)) {
                best = i;
                continue;
            }
        }
    }
    if (!best)
        return 0;

    if (pfds[best].dwFlags & PFD_GENERIC_FORMAT)
        ri.Print(PRINT_PLAIN, "...using software emulation\n");
    else if (pfds[best].dwFlags & PFD_GENERIC_ACCELERATED)
        ri.Print(PRINT_PLAIN, "...MCD acceleration found\n");
    else
        ri.Print(PRINT_PLAIN, "...hardware acceleration found\n");
    *pfd = pfds[best];
    return best;
}

// 0 done, 1 no usable pixel format, 2 no context.
int GLW_SetupContext(PIXELFORMATDESCRIPTOR *pfd)
{
    if (!glw_state.pixelFormatSet) {
        int index = GLW_ChoosePFD(glw_state.dc, pfd);
        if (!index) {
            ri.Print(PRINT_PLAIN, "...GLW_ChoosePFD failed\n");
            return 1;
        }
        ri.Print(PRINT_PLAIN, "...PIXELFORMAT %d selected\n", index);
        if (glConfig.driverType != GLDRIVER_ICD) {
            GLW_DescribePixelFormat(glw_state.dc, index, pfd);
            if (!jwglSetPixelFormat || !jwglSetPixelFormat(glw_state.dc, index, pfd)) {
                ri.Print(PRINT_PLAIN, "...jwglSetPixelFormat failed\n");
                return 1;
            }
        } else {
            GLW_DescribePixelFormat(glw_state.dc, index, pfd);
            if (!SetPixelFormat(glw_state.dc, index, pfd)) {
                ri.Print(PRINT_PLAIN, "...SetPixelFormat failed\n");
                return 1;
            }
        }
        glw_state.pixelFormatSet = 1;
    }

    if (glw_state.glContext)
        return 0;

    ri.Print(PRINT_PLAIN, "...creating GL context: ");
    glw_state.glContext = jwglCreateContext(glw_state.dc);
    if (!glw_state.glContext) {
        ri.Print(PRINT_PLAIN, "failed\n");
        return 2;
    }
    ri.Print(PRINT_PLAIN, "succeeded\n");
    ri.Print(PRINT_PLAIN, "...making context current: ");
    if (!jwglMakeCurrent(glw_state.dc, glw_state.glContext)) {
        jwglDeleteContext(glw_state.glContext);
        glw_state.glContext = nullptr;
        ri.Print(PRINT_PLAIN, "failed\n");
        return 2;
    }
    ri.Print(PRINT_PLAIN, "succeeded\n");
    return 0;
}

int GLW_StartDriver(int colorBits)
{
    ri.Print(PRINT_PLAIN, "Initializing OpenGL driver\n");
    if (!glw_state.dc) {
        ri.Print(PRINT_PLAIN, "...getting DC: ");
        glw_state.dc = GetDC(winState.window);
        if (!glw_state.dc) {
            ri.Print(PRINT_PLAIN, "failed\n");
            return 0;
        }
        ri.Print(PRINT_PLAIN, "succeeded\n");
    }

    if (colorBits == 0)
        colorBits = glw_state.desktopBitsPerPixel;
    int depthBits = glw_cvars.r_depthbits->intValue;
    if (depthBits == 0)
        depthBits = colorBits > 16 ? 24 : 16;
    int stencilBits = glw_cvars.r_stencilbits->intValue;
    if (depthBits < 24)
        stencilBits = 0;

    if (!glw_state.pixelFormatSet) {
        GLW_FillPFD(&glw_pfd, colorBits, depthBits, stencilBits, glw_cvars.r_stereo->intValue);
        int result = GLW_SetupContext(&glw_pfd);
        if (result == 2) {
            ri.Print(PRINT_WARNING, "...failed hard\n");
            GLW_ReleaseDC();
            return 0;
        }
        if (result == 1) {
            if (glw_cvars.r_colorbits->intValue == glw_state.desktopBitsPerPixel && stencilBits == 0) {
                GLW_ReleaseDC();
                ri.Print(PRINT_PLAIN, "...failed to find an appropriate PIXELFORMAT\n");
                return 0;
            }
            // Second try: no deeper than the desktop, without stencil.
            if (colorBits > glw_state.desktopBitsPerPixel)
                colorBits = glw_state.desktopBitsPerPixel;
            GLW_FillPFD(&glw_pfd, colorBits, depthBits, 0, glw_cvars.r_stereo->intValue);
            if (GLW_SetupContext(&glw_pfd) != 0) {
                GLW_ReleaseDC();
                ri.Print(PRINT_PLAIN, "...failed to find an appropriate PIXELFORMAT\n");
                return 0;
            }
        }
        if (!(glw_pfd.dwFlags & PFD_STEREO) && glw_cvars.r_stereo->intValue) {
            ri.Print(PRINT_PLAIN, "...failed to select stereo pixel format\n");
            glConfig.stereo = 0;
        }
    }

    glConfig.colorBits = glw_pfd.cColorBits;
    glConfig.depthBits = glw_pfd.cDepthBits;
    glConfig.stencilBits = glw_pfd.cStencilBits;
    return 1;
}
