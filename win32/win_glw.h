// The platform's GL side, shared between win32/win_gl*.cpp, win_qgl*.cpp
// and win_gamma.cpp: the driver state record, the binding's saved driver
// pointers and the internal steps of the window, pixel-format, extension and
// gamma code.  The renderer sees only renderer/tr_platform.h.
#pragma once

#include <stdio.h>

#include "renderer/jgl.h"
#include "renderer/tr_platform.h"
#include "win32/win_local.h"

// ---------------------------------------------------------------------------
// The driver state (one global, glw_state)
struct glwDriverState_t {
    WNDPROC windowProc;         // the engine's window procedure, from win_wndproc
    HDC dc;                     // the game window's device context
    HGLRC glContext;
    HINSTANCE driverDll;        // the loaded GL driver library
    int allowDepthChange;       // a mode change may also set the colour depth
    int pixelFormatSet;         // the current game window has its pixel format
    int desktopBitsPerPixel, desktopWidth, desktopHeight;
    int fullscreenModeSet;      // a fullscreen display mode set here is in force
    FILE *logFile;              // gl.log while open
};
extern glwDriverState_t glw_state;

// The fullscreen display mode last set (size field 0 when none).
extern DEVMODEA glw_savedFullscreenMode;
// The wanted, then the chosen, pixel format.
extern PIXELFORMATDESCRIPTOR glw_pfd;

enum { GLW_PATH = 1024, MAX_PFDS = 256 };

// The cvars the GL side reads.  The renderer's start-up registers most of
// them first (same defaults and flags); GLW_FetchCvars looks them up, or
// creates them when the GL side runs on its own (tests).
struct glwCvars_t {
    cvarEntry_t *r_glDriver, *r_mode, *r_fullscreen, *r_colorbits, *r_depthbits,
        *r_stencilbits, *r_stereo, *r_displayRefresh, *r_drawBuffer, *r_swapInterval,
        *r_logFile, *r_verbose, *r_ignorehwgamma, *r_allowSoftwareGL, *r_maskMinidriver,
        *r_lastValidRenderer, *vid_xpos, *vid_ypos;
};
extern glwCvars_t glw_cvars;
void GLW_FetchCvars(void);

// ---------------------------------------------------------------------------
// Binding (win_qgl.cpp) and call log (win_qgl_log.cpp)

// The driver's own addresses, kept while the live pointers point at the
// call-log wrappers.
#define JGL_ENTRY(ret, name, params, args, logged) extern ret (APIENTRY *jglDriver##name) params;
#include "renderer/jgl_entries.h"
#undef JGL_ENTRY

// Loads the driver library (lower-case name) and fills every pointer; 0
// when the library or any OpenGL 1.1 entry point is missing.
int JGL_Load(const char *driverName);
void JGL_Unload(void);
// The gl.log switch, driven once per frame with r_logFile.
void JGL_SetLogging(int enable);
// Test seam: non-zero while the wrappers are installed.
int JGL_IsLogging(void);
// Points every live GL pointer at its wrapper (1) or at the driver (0).
void JGL_InstallLogWrappers(int install);

// ---------------------------------------------------------------------------
// Window and display mode (win_glimp.cpp)
int GLW_CheckOSVersion(void);
void GLW_StartOpenGL(void);
int GLW_LoadDriver(const char *driverName);
int GLW_TryVideoMode(int fullscreen, const char *driverName, int colorBits, int modeForMessage);
int GLW_ApplyMode(int mode, const char *driverName, int colorBits, int fullscreen);
void GLW_PrintModeChangeError(int code);
int GLW_CreateWindow(int fullscreen, const char *driverName, int width, int height, int colorBits);

// ---------------------------------------------------------------------------
// Pixel format and context (win_glpfd.cpp)
int GLW_StartDriver(int colorBits);
void GLW_FillPFD(PIXELFORMATDESCRIPTOR *pfd, int colorBits, int depthBits, int stencilBits, int stereo);
int GLW_SetupContext(PIXELFORMATDESCRIPTOR *pfd);
int GLW_ChoosePFD(HDC dc, PIXELFORMATDESCRIPTOR *pfd);

// ---------------------------------------------------------------------------
// Extensions (win_glext.cpp)
void GLW_ProbeExtensions(void);

// ---------------------------------------------------------------------------
// Render thread (win_glsmp.cpp)
// With a render thread running, waits until it is idle and makes the context
// current on the main thread; without one, does nothing.
void GLimp_ReclaimContextForMainThread(void);

// ---------------------------------------------------------------------------
// Hardware gamma (win_gamma.cpp)
void GLW_ReadDesktopGamma(void);
void GLW_RestoreDesktopGamma(void);
// The ramp the renderer's tables give: each byte in both halves of its
// entry, the lower half capped when `clamp` is set (later NT systems), then
// made non-decreasing.
void GLW_BuildGammaRamp(const byte *red, const byte *green, const byte *blue, int clamp,
                        WORD ramp[3][256]);
// Test seam: the GDI ramp calls (null puts the system's back), since the
// display under test may have no ramp at all.
typedef BOOL (WINAPI *glwGammaRampCall)(HDC dc, LPVOID ramp);
void GLW_SetGammaSeam(glwGammaRampCall get, glwGammaRampCall set);
// The desktop ramp saved by GLW_ReadDesktopGamma.
const WORD (*GLW_SavedDesktopRamp(void))[256];
