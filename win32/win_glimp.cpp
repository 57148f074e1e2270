// The GL window side: loads a GL driver, sets the display mode, opens the
// game window "Pellion J3", has its pixel format and context made, fills the
// GL configuration and ends each frame with the buffer swap.
#include <stdio.h>
#include <string.h>

#include "common/cvar.h"
#include "win32/win_glw.h"

glwDriverState_t glw_state;
DEVMODEA glw_savedFullscreenMode;
glwCvars_t glw_cvars;

static int windowClassRegistered;

static_assert(sizeof(DEVMODEA) == 156, "display mode record");

static const char WINDOW_CLASS_NAME[] = "Pellion J3";

void GLW_FetchCvars(void)
{
    glwCvars_t &c = glw_cvars;
    c.r_glDriver = ri.Cvar_Get("r_glDriver", "opengl32", CVF_ARCHIVE | CVF_LATCH);
    c.r_mode = ri.Cvar_Get("r_mode", "3", CVF_ARCHIVE | CVF_LATCH);
    c.r_fullscreen = ri.Cvar_Get("r_fullscreen", "1", CVF_ARCHIVE | CVF_LATCH);
    c.r_colorbits = ri.Cvar_Get("r_colorbits", "0", CVF_ARCHIVE | CVF_LATCH);
    c.r_depthbits = ri.Cvar_Get("r_depthbits", "0", CVF_ARCHIVE | CVF_LATCH);
    c.r_stencilbits = ri.Cvar_Get("r_stencilbits", "8", CVF_ARCHIVE | CVF_LATCH);
    c.r_stereo = ri.Cvar_Get("r_stereo", "0", CVF_ARCHIVE | CVF_LATCH);
    c.r_displayRefresh = ri.Cvar_Get("r_displayRefresh", "0", CVF_LATCH);
    c.r_drawBuffer = ri.Cvar_Get("r_drawBuffer", "GL_BACK", CVF_CHEAT);
    c.r_swapInterval = ri.Cvar_Get("r_swapInterval", "0", CVF_ARCHIVE);
    c.r_logFile = ri.Cvar_Get("r_logFile", "0", CVF_CHEAT);
    c.r_verbose = ri.Cvar_Get("r_verbose", "0", CVF_CHEAT);
    c.r_ignorehwgamma = ri.Cvar_Get("r_ignorehwgamma", "0", CVF_ARCHIVE | CVF_LATCH);
    c.r_lastValidRenderer = ri.Cvar_Get("r_lastValidRenderer", "(uninitialized)", CVF_ARCHIVE);
    c.r_allowSoftwareGL = ri.Cvar_Get("r_allowSoftwareGL", "0", CVF_LATCH);
    c.r_maskMinidriver = ri.Cvar_Get("r_maskMinidriver", "0", CVF_LATCH);
    c.vid_xpos = ri.Cvar_Get("vid_xpos", "3", CVF_ARCHIVE);
    c.vid_ypos = ri.Cvar_Get("vid_ypos", "22", CVF_ARCHIVE);
}

// ---------------------------------------------------------------------------
// Operating system

int GLW_CheckOSVersion(void)
{
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    glw_state.allowDepthChange = 0;
    if (!GetVersionExA(&version)) {
        ri.Print(PRINT_PLAIN, "GLW_CheckOSVersion() - GetVersionEx failed\n");
        return 0;
    }
    if (version.dwMajorVersion > 4)
        glw_state.allowDepthChange = 1;
    else if (version.dwMajorVersion == 4) {
        if (version.dwPlatformId == VER_PLATFORM_WIN32_NT)
            glw_state.allowDepthChange = 1;
        else if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS &&
                 LOWORD(version.dwBuildNumber) >= 1111)
            glw_state.allowDepthChange = 1;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Window

int GLW_CreateWindow(int fullscreen, const char *driverName, int width, int height, int colorBits)
{
    memset(&glw_savedFullscreenMode, 0, sizeof(glw_savedFullscreenMode));

    if (!windowClassRegistered) {
        WNDCLASSA wc{};
        wc.style = 0;
        wc.lpfnWndProc = glw_state.windowProc;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = 0;
        wc.hInstance = winState.instance;
        wc.hIcon = LoadIconA(winState.instance, MAKEINTRESOURCEA(1));
        wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(intptr_t)17;
        wc.lpszMenuName = nullptr;
        wc.lpszClassName = WINDOW_CLASS_NAME;
        if (!wc.lpfnWndProc || !RegisterClassA(&wc))
            ri.Error(ERRLVL_FATAL, "GLW_CreateWindow: could not register window class");
        ri.Print(PRINT_PLAIN, "...registered window class\n");
        windowClassRegistered = 1;
    }

    if (winState.window) {
        ri.Print(PRINT_PLAIN, "...window already present, CreateWindowEx skipped\n");
    } else {
        DWORD exStyle, style;
        int x = 0, y = 0, w = width, h = height;
        if (fullscreen || !Str_CompareNoCase(driverName, "3dfxvgl")) {
            exStyle = WS_EX_TOPMOST;
            style = WS_POPUP | WS_VISIBLE | WS_SYSMENU;
        } else {
            exStyle = 0;
            style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
            RECT r = {0, 0, width, height};
            AdjustWindowRect(&r, style, FALSE);
            w = r.right - r.left;
            h = r.bottom - r.top;

            x = glw_cvars.vid_xpos->intValue;
            y = glw_cvars.vid_ypos->intValue;
            if (x < 0)
                x = 0;
            if (y < 0)
                y = 0;
            // Keep a window that fits the desktop wholly on it.
            if (w < glw_state.desktopWidth && h < glw_state.desktopHeight) {
                if (x + w > glw_state.desktopWidth)
                    x = glw_state.desktopWidth - w;
                if (y + h > glw_state.desktopHeight)
                    y = glw_state.desktopHeight - h;
            }
        }

        winState.window = CreateWindowExA(exStyle, WINDOW_CLASS_NAME, WINDOW_CLASS_NAME, style,
                                          x, y, w, h, nullptr, nullptr, winState.instance, nullptr);
        if (!winState.window)
            ri.Error(ERRLVL_FATAL, "GLW_CreateWindow() - Couldn't create window");
        ShowWindow(winState.window, SW_SHOW);
        UpdateWindow(winState.window);
        ri.Print(PRINT_PLAIN, "...created window@%d,%d (%dx%d)\n", x, y, w, h);
    }

    if (!GLW_StartDriver(colorBits)) {
        ShowWindow(winState.window, SW_HIDE);
        DestroyWindow(winState.window);
        winState.window = nullptr;
        glw_state.pixelFormatSet = 0;
        return 0;
    }
    SetForegroundWindow(winState.window);
    SetFocus(winState.window);
    return 1;
}

// ---------------------------------------------------------------------------
// Display mode

void GLW_PrintModeChangeError(int code)
{
    switch (code) {
    case DISP_CHANGE_RESTART: ri.Print(PRINT_PLAIN, "restart required\n"); break;
    case DISP_CHANGE_FAILED: ri.Print(PRINT_PLAIN, "DISP_CHANGE_FAILED\n"); break;
    case DISP_CHANGE_BADMODE: ri.Print(PRINT_PLAIN, "bad mode\n"); break;
    case DISP_CHANGE_NOTUPDATED: ri.Print(PRINT_PLAIN, "not updated\n"); break;
    case DISP_CHANGE_BADFLAGS: ri.Print(PRINT_PLAIN, "bad flags\n"); break;
    case DISP_CHANGE_BADPARAM: ri.Print(PRINT_PLAIN, "bad param\n"); break;
    default: ri.Print(PRINT_PLAIN, "unknown error %d\n", code); break;
    }
}

static void GLW_RestoreDisplay(void)
{
    ri.Print(PRINT_PLAIN, "...restoring display settings\n");
    ChangeDisplaySettingsA(nullptr, 0);
}

static const char LOW_DEPTH_TEXT[] =
    "It is highly unlikely that a correct\n"
    "windowed display can be initialized with\n"
    "the current desktop display depth.  Select\n"
    "'OK' to try anyway.  Press 'Cancel' if you\n"
    "have a 3Dfx Voodoo, Voodoo-2, or Voodoo Rush\n"
    "3D accelerator installed, or if you otherwise\n"
    "wish to quit.";

// 0 done, 1 fullscreen unavailable (a windowed window was made), 2 failed.
int GLW_ApplyMode(int mode, const char *driverName, int colorBits, int fullscreen)
{
    ri.Print(PRINT_PLAIN, "...setting mode %d:", mode);
    if (!R_LookupVideoMode(&glConfig.videoWidth, &glConfig.videoHeight, &glConfig.displayAspect, mode)) {
        ri.Print(PRINT_PLAIN, " invalid mode\n");
        return 2;
    }
    ri.Print(PRINT_PLAIN, " %d %d %s\n", glConfig.videoWidth, glConfig.videoHeight, fullscreen ? "FS" : "W");

    HDC desktop = GetDC(GetDesktopWindow());
    glw_state.desktopBitsPerPixel = GetDeviceCaps(desktop, BITSPIXEL);
    glw_state.desktopWidth = GetDeviceCaps(desktop, HORZRES);
    glw_state.desktopHeight = GetDeviceCaps(desktop, VERTRES);
    ReleaseDC(GetDesktopWindow(), desktop);

    if (glConfig.driverType != GLDRIVER_VOODOO &&
        (glw_state.desktopBitsPerPixel < 15 || glw_state.desktopBitsPerPixel == 24)) {
        if (colorBits == 0 || (!fullscreen && colorBits >= 15)) {
            if (MessageBoxA(nullptr, LOW_DEPTH_TEXT, "Low Desktop Color Depth",
                            MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
                return 2;
        }
    }

    if (fullscreen) {
        DEVMODEA dm{};
        dm.dmSize = sizeof(dm);
        dm.dmPelsWidth = glConfig.videoWidth;
        dm.dmPelsHeight = glConfig.videoHeight;
        dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        if (glw_cvars.r_displayRefresh->intValue) {
            dm.dmDisplayFrequency = glw_cvars.r_displayRefresh->intValue;
            dm.dmFields |= DM_DISPLAYFREQUENCY;
        }
        if (colorBits) {
            if (glw_state.allowDepthChange) {
                dm.dmBitsPerPel = colorBits;
                dm.dmFields |= DM_BITSPERPEL;
                ri.Print(PRINT_PLAIN, "...using colorsbits of %d\n", colorBits);
            } else {
                ri.Print(PRINT_PLAIN, "WARNING:...changing depth not supported on Win95 < pre-OSR 2.x\n");
            }
        } else {
            ri.Print(PRINT_PLAIN, "...using desktop display depth of %d\n", glw_state.desktopBitsPerPixel);
        }

        if (glw_state.fullscreenModeSet) {
            ri.Print(PRINT_PLAIN, "...already fullscreen, avoiding redundant CDS\n");
            if (!GLW_CreateWindow(1, driverName, glConfig.videoWidth, glConfig.videoHeight, colorBits)) {
                GLW_RestoreDisplay();
                return 2;
            }
            glw_savedFullscreenMode = dm;
        } else {
            ri.Print(PRINT_PLAIN, "...calling CDS: ");
            int result = ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN);
            if (result == DISP_CHANGE_SUCCESSFUL) {
                ri.Print(PRINT_PLAIN, "ok\n");
                if (!GLW_CreateWindow(1, driverName, glConfig.videoWidth, glConfig.videoHeight, colorBits)) {
                    GLW_RestoreDisplay();
                    return 2;
                }
                glw_state.fullscreenModeSet = 1;
                glw_savedFullscreenMode = dm;
            } else {
                ri.Print(PRINT_PLAIN, "failed, ");
                GLW_PrintModeChangeError(result);
                ri.Print(PRINT_PLAIN, "...trying next higher resolution:");

                DEVMODEA candidate{};
                candidate.dmSize = sizeof(candidate);
                int found = 0;
                for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &candidate); i++) {
                    if ((int)candidate.dmPelsWidth >= glConfig.videoWidth &&
                        (int)candidate.dmPelsHeight >= glConfig.videoHeight &&
                        candidate.dmBitsPerPel >= 15) {
                        found = 1;
                        break;
                    }
                }
                if (found)
                    result = ChangeDisplaySettingsA(&candidate, CDS_FULLSCREEN);
                if (found && result == DISP_CHANGE_SUCCESSFUL) {
                    ri.Print(PRINT_PLAIN, " ok\n");
                    if (!GLW_CreateWindow(1, driverName, glConfig.videoWidth, glConfig.videoHeight, colorBits)) {
                        GLW_RestoreDisplay();
                        return 2;
                    }
                    glw_state.fullscreenModeSet = 1;
                    glw_savedFullscreenMode = dm;   // the mode asked for
                } else {
                    ri.Print(PRINT_PLAIN, " failed, ");
                    GLW_PrintModeChangeError(result);
                    GLW_RestoreDisplay();
                    glw_state.fullscreenModeSet = 0;
                    glConfig.fullscreen = 0;
                    if (!GLW_CreateWindow(0, driverName, glConfig.videoWidth, glConfig.videoHeight, colorBits))
                        return 2;
                    return 1;
                }
            }
        }
    } else {
        if (glw_state.fullscreenModeSet)
            ChangeDisplaySettingsA(nullptr, 0);
        glw_state.fullscreenModeSet = 0;
        if (!GLW_CreateWindow(0, driverName, glConfig.videoWidth, glConfig.videoHeight, colorBits))
            return 2;
    }

    DEVMODEA current{};
    current.dmSize = sizeof(current);
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current))
        glConfig.refreshRate = current.dmDisplayFrequency;
    glConfig.fullscreen = fullscreen;
    return 0;
}

int GLW_TryVideoMode(int fullscreen, const char *driverName, int colorBits, int modeForMessage)
{
    int result = GLW_ApplyMode(glw_cvars.r_mode->intValue, driverName, colorBits, fullscreen);
    if (result == 1) {
        ri.Print(PRINT_PLAIN, "...WARNING: fullscreen unavailable in this mode\n");
        return 0;
    }
    if (result == 2) {
        ri.Print(PRINT_PLAIN, "...WARNING: could not set the given mode (%d)\n", modeForMessage);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Driver

int GLW_LoadDriver(const char *driverName)
{
    char lowered[GLW_PATH];
    J_strncpyz(lowered, driverName, sizeof(lowered));
    Str_ToLower(lowered);

    if (strstr(lowered, "opengl32") || glw_cvars.r_maskMinidriver->intValue) {
        glConfig.driverType = GLDRIVER_ICD;
    } else {
        ri.Print(PRINT_PLAIN, "...assuming '%s' is a standalone driver\n", driverName);
        glConfig.driverType = strstr(lowered, "3dfxvgl") ? GLDRIVER_VOODOO : GLDRIVER_STANDALONE;
    }

    _putenv("FX_GLIDE_NO_SPLASH=0");

    if (!JGL_Load(lowered)) {
        JGL_Unload();
        return 0;
    }

    const int mode = glw_cvars.r_mode->intValue;
    if (!GLW_TryVideoMode(glw_cvars.r_fullscreen->intValue, driverName,
                          glw_cvars.r_colorbits->intValue, mode)) {
        if (glConfig.driverType != GLDRIVER_ICD) {
            JGL_Unload();
            return 0;
        }
        // The second attempt, fullscreen at 16 colour bits, uses r_mode like
        // the first, so it is skipped exactly when it would repeat the first
        // (and a windowed window made by a fullscreen-unavailable result
        // stays in use then).
        const int repeatsFirst = glw_cvars.r_colorbits->intValue == 16 &&
                                 glw_cvars.r_fullscreen->intValue == 1;
        if (!repeatsFirst && !GLW_TryVideoMode(1, driverName, 16, mode)) {
            JGL_Unload();
            return 0;
        }
    }

    if (glConfig.driverType == GLDRIVER_VOODOO)
        glConfig.fullscreen = 1;
    return 1;
}

void GLW_StartOpenGL(void)
{
    char name[GLW_PATH];
    J_strncpyz(name, glw_cvars.r_glDriver->value, sizeof(name));
    if (GLW_LoadDriver(name))
        return;

    const char *fallbacks[2] = {nullptr, nullptr};
    if (!Str_CompareNoCase(name, "opengl32"))
        fallbacks[0] = "3dfxvgl";
    else if (!Str_CompareNoCase(name, "3dfxvgl"))
        fallbacks[0] = "opengl32";
    else {
        fallbacks[0] = "3dfxvgl";
        fallbacks[1] = "opengl32";
    }
    for (const char *fallback : fallbacks) {
        if (fallback && GLW_LoadDriver(fallback)) {
            ri.Cvar_Set("r_glDriver", fallback);
            glw_cvars.r_glDriver->changed = 0;
            return;
        }
    }
    ri.Error(ERRLVL_FATAL, "GLW_StartOpenGL() - could not load OpenGL subsystem\n");
}

// ---------------------------------------------------------------------------
// The interface

static void GLW_CopyGLString(char *dest, GLenum name, int size)
{
    const GLubyte *text = jglGetString(name);
    J_strncpyz(dest, text ? (const char *)text : "", size);
}

void GLimp_Init(void)
{
    GLW_FetchCvars();
    ri.Print(PRINT_PLAIN, "Initializing OpenGL subsystem\n");

    if (!GLW_CheckOSVersion())
        ri.Error(ERRLVL_FATAL, "GLimp_Init() - incorrect operating system\n");

    int instance = 0, windowProc = 0;
    sscanf(ri.Cvar_Get("win_hinstance", "", 0)->value, "%i", &instance);
    sscanf(ri.Cvar_Get("win_wndproc", "", 0)->value, "%i", &windowProc);
    winState.instance = (HINSTANCE)(intptr_t)instance;
    glw_state.windowProc = (WNDPROC)(intptr_t)windowProc;

    GLW_StartOpenGL();

    GLW_CopyGLString(glConfig.vendorString, GL_VENDOR, sizeof(glConfig.vendorString));
    GLW_CopyGLString(glConfig.rendererString, GL_RENDERER, sizeof(glConfig.rendererString));
    GLW_CopyGLString(glConfig.versionString, GL_VERSION, sizeof(glConfig.versionString));
    GLW_CopyGLString(glConfig.extensionsString, GL_EXTENSIONS, sizeof(glConfig.extensionsString));

    char renderer[GL_CONFIG_STRING];
    J_strncpyz(renderer, glConfig.rendererString, sizeof(renderer));
    Str_ToLower(renderer);

    // A renderer seen for the first time gets the texture settings that suit
    // it once; a user's later change then survives the next start.
    if (Str_CompareNoCase(glConfig.rendererString, glw_cvars.r_lastValidRenderer->value)) {
        glConfig.hardwareType = GLHARDWARE_GENERIC;
        ri.Cvar_Set("r_textureMode", "GL_LINEAR_MIPMAP_NEAREST");
        if (strstr(renderer, "voodoo graphics/1 tmu/2 mb")) {
            ri.Cvar_Set("r_picmip", "2");
            ri.Cvar_Get("r_picmip", "1", CVF_ARCHIVE | CVF_LATCH);
        } else if (strstr(renderer, "rage 128") || strstr(renderer, "rage128")) {
            ri.Cvar_Set("r_finish", "0");
        } else if (strstr(renderer, "savage3d") || strstr(renderer, "s3 savage4")) {
            ri.Cvar_Set("r_texturemode", "GL_LINEAR_MIPMAP_LINEAR");
        }
    }

    if (strstr(renderer, "banshee") || strstr(renderer, "voodoo3"))
        glConfig.hardwareType = GLHARDWARE_VOODOO_2D3D;
    else if (strstr(renderer, "voodoo graphics/1 tmu/2 mb") || strstr(renderer, "glzicd"))
        ;
    else if (strstr(renderer, "rage pro") || strstr(renderer, "ragepro"))
        glConfig.hardwareType = GLHARDWARE_RAGEPRO;
    else if (strstr(renderer, "rage 128"))
        ;
    else if (strstr(renderer, "permedia2"))
        glConfig.hardwareType = GLHARDWARE_PERMEDIA2;
    else if (strstr(renderer, "riva 128"))
        glConfig.hardwareType = GLHARDWARE_RIVA128;

    ri.Cvar_Set("r_lastValidRenderer", glConfig.rendererString);

    GLW_ProbeExtensions();
    GLW_ReadDesktopGamma();
}

void GLimp_EndFrame(void)
{
    cvarEntry_t *swapInterval = glw_cvars.r_swapInterval;
    if (swapInterval->changed) {
        swapInterval->changed = 0;
        if (!glConfig.stereo && jwglSwapIntervalEXT)
            jwglSwapIntervalEXT(swapInterval->intValue);
    }

    if (Str_CompareNoCase(glw_cvars.r_drawBuffer->value, "GL_FRONT")) {
        if (glConfig.driverType != GLDRIVER_ICD) {
            if (!jwglSwapBuffers || !jwglSwapBuffers(glw_state.dc))
                ri.Error(ERRLVL_FATAL, "GLimp_EndFrame() - SwapBuffers() failed!\n");
        } else {
            SwapBuffers(glw_state.dc);
        }
    }

    JGL_SetLogging(glw_cvars.r_logFile->intValue);
}

void GLimp_Terminate(void)
{
    if (!jwglMakeCurrent)
        return;
    ri.Print(PRINT_PLAIN, "Shutting down OpenGL subsystem\n");

    GLW_RestoreDesktopGamma();

    ri.Print(PRINT_PLAIN, "...wglMakeCurrent( NULL, NULL ): %s\n",
             jwglMakeCurrent(nullptr, nullptr) ? "success" : "failed");
    if (glw_state.glContext) {
        ri.Print(PRINT_PLAIN, "...deleting GL context: %s\n",
                 jwglDeleteContext(glw_state.glContext) ? "success" : "failed");
        glw_state.glContext = nullptr;
    }
    if (glw_state.dc) {
        ri.Print(PRINT_PLAIN, "...releasing DC: %s\n",
                 ReleaseDC(winState.window, glw_state.dc) ? "success" : "failed");
        glw_state.dc = nullptr;
    }
    if (winState.window) {
        ri.Print(PRINT_PLAIN, "...destroying window\n");
        ShowWindow(winState.window, SW_HIDE);
        DestroyWindow(winState.window);
        winState.window = nullptr;
        glw_state.pixelFormatSet = 0;
    }
    if (glw_state.logFile) {
        fclose(glw_state.logFile);
        glw_state.logFile = nullptr;
    }
    if (glw_state.fullscreenModeSet) {
        ri.Print(PRINT_PLAIN, "...resetting display\n");
        ChangeDisplaySettingsA(nullptr, 0);
        glw_state.fullscreenModeSet = 0;
    }

    JGL_Unload();

    memset(&glConfig, 0, sizeof(glConfig));
    memset(&glExtCaps, 0, sizeof(glExtCaps));
    R_ClearGLStateCache();
}

int GLimp_RestoreFullscreen(void)
{
    if (glw_savedFullscreenMode.dmSize == 0)
        return 0;
    ChangeDisplaySettingsA(&glw_savedFullscreenMode, CDS_FULLSCREEN);
    // The rerun queries the GL strings, so the context must be current here:
    // with a render thread, wait until it is idle and take the context over
    // (its next list is posted through the normal hand-off again).
    GLimp_ReclaimContextForMainThread();
    GLimp_Init();
    return 1;
}
