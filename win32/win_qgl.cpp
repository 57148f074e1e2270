// The GL binding: opens the GL driver library and fills the jgl / jwgl
// pointer tables name by name, and switches the live GL pointers between
// the driver and the call-log wrappers (gl.log).
#include <string.h>
#include <time.h>

#include "common/cvar.h"
#include "win32/win_glw.h"

// ---------------------------------------------------------------------------
// The tables
#define JGL_ENTRY(ret, name, params, args, logged) \
    ret (APIENTRY *jgl##name) params; \
    ret (APIENTRY *jglDriver##name) params;
#include "renderer/jgl_entries.h"
#undef JGL_ENTRY

#define JWGL_ENTRY(ret, name, params) ret (WINAPI *jwgl##name) params;
JWGL_ENTRIES
#undef JWGL_ENTRY

#define JGL_EXT(type, name) type jgl##name;
JGL_EXTENSION_ENTRIES
#undef JGL_EXT

jwglSwapIntervalProc jwglSwapIntervalEXT;
jwglDeviceGammaRampProc jwglGetDeviceGammaRamp3DFX;
jwglDeviceGammaRampProc jwglSetDeviceGammaRamp3DFX;

// The logging flag survives JGL_Unload on purpose: the r_logFile countdown
// goes on across a restart of the window side.
static int jglLogging;

// Entry points whose absence makes a driver unusable: the context calls
// every driver start makes and the extension lookup.
static const char *const requiredWglNames[] = {
    "wglCreateContext", "wglDeleteContext", "wglGetProcAddress", "wglMakeCurrent",
};

static int JGL_LookupEntryPoints(HINSTANCE dll)
{
    int missing = 0;
#define JGL_ENTRY(ret, name, params, args, logged) \
    jgl##name = jglDriver##name = (ret (APIENTRY *) params)(void *)GetProcAddress(dll, "gl" #name); \
    if (!jgl##name) { \
        ri.Print(PRINT_WARNING, "...WARNING: the GL driver lacks %s\n", "gl" #name); \
        missing++; \
    }
#include "renderer/jgl_entries.h"
#undef JGL_ENTRY

#define JWGL_ENTRY(ret, name, params) \
    jwgl##name = (ret (WINAPI *) params)(void *)GetProcAddress(dll, "wgl" #name);
    JWGL_ENTRIES
#undef JWGL_ENTRY
    for (const char *name : requiredWglNames) {
        if (!GetProcAddress(dll, name)) {
            ri.Print(PRINT_WARNING, "...WARNING: the GL driver lacks %s\n", name);
            missing++;
        }
    }
    return missing;
}

static void JGL_ClearEntryPoints(void)
{
    // The saved driver pointers go too: they point into the freed library.
#define JGL_ENTRY(ret, name, params, args, logged) jgl##name = jglDriver##name = nullptr;
#include "renderer/jgl_entries.h"
#undef JGL_ENTRY
#define JWGL_ENTRY(ret, name, params) jwgl##name = nullptr;
    JWGL_ENTRIES
#undef JWGL_ENTRY
}

int JGL_Load(const char *driverName)
{
    char systemDir[GLW_PATH];
    char displayPath[GLW_PATH];

    if (!GetSystemDirectoryA(systemDir, sizeof(systemDir)))
        systemDir[0] = 0;
    ri.Print(PRINT_PLAIN, "...initializing JGL\n");

    if (strstr(driverName, "3dfxvgl") && !LoadLibraryA("Glide3X")) {
        ri.Print(PRINT_PLAIN, "...WARNING: missing Glide installation, assuming no 3Dfx available\n");
        return 0;
    }

    if (driverName[0] == '!')
        J_strncpyz(displayPath, driverName, sizeof(displayPath));
    else
        Com_sprintf(displayPath, sizeof(displayPath), "%s\\%s", systemDir, driverName);
    ri.Print(PRINT_PLAIN, "...calling LoadLibrary( '%s.dll' ): ", displayPath);

    // A rerun of the window side loads the binding again over a loaded
    // one: drop the earlier reference once the new one is held.
    HINSTANCE previous = glw_state.driverDll;
    glw_state.driverDll = LoadLibraryA(driverName);
    if (previous)
        FreeLibrary(previous);
    if (!glw_state.driverDll) {
        ri.Print(PRINT_PLAIN, "failed\n");
        return 0;
    }
    ri.Print(PRINT_PLAIN, "succeeded\n");

    // A driver without one of its entry points would later be called through
    // a null pointer: it counts as not loaded.
    if (JGL_LookupEntryPoints(glw_state.driverDll)) {
        ri.Print(PRINT_WARNING, "...WARNING: '%s' is not a complete GL driver\n", driverName);
        return 0;
    }

    jglMultiTexCoord2fARB = nullptr;
    jglActiveTextureARB = nullptr;
    jglClientActiveTextureARB = nullptr;
    jglLockArraysEXT = nullptr;
    jglUnlockArraysEXT = nullptr;
    jwglSwapIntervalEXT = nullptr;
    jwglGetDeviceGammaRamp3DFX = nullptr;
    jwglSetDeviceGammaRamp3DFX = nullptr;

    JGL_SetLogging(ri.Cvar_Get("r_logFile", "0", CVF_CHEAT)->intValue);
    return 1;
}

void JGL_Unload(void)
{
    ri.Print(PRINT_PLAIN, "...shutting down JGL\n");
    if (glw_state.driverDll) {
        ri.Print(PRINT_PLAIN, "...unloading OpenGL DLL\n");
        FreeLibrary(glw_state.driverDll);
    }
    glw_state.driverDll = nullptr;
    JGL_ClearEntryPoints();
}

// ---------------------------------------------------------------------------
// The gl.log switch

static void JGL_LoggingOff(void)
{
    jglLogging = 0;
    if (glw_state.logFile) {
        fprintf(glw_state.logFile, "*** CLOSING LOG ***\n");
        fclose(glw_state.logFile);
        glw_state.logFile = nullptr;
    }
    JGL_InstallLogWrappers(0);
}

static void JGL_LoggingOn(int enable)
{
    if (!glw_state.logFile) {
        char path[GLW_PATH];
        Com_sprintf(path, sizeof(path), "%s/gl.log",
                    ri.Cvar_Get("fs_basepath", "", 0)->value);
        glw_state.logFile = fopen(path, "wt");
        if (!glw_state.logFile) {
            // Wrappers without a file would have nowhere to write: stay off,
            // and end the request so that the warning comes once.
            ri.Print(PRINT_WARNING, "WARNING: could not create %s, GL calls are not logged\n", path);
            ri.Cvar_Set("r_logFile", "0");
            return;
        }
        time_t now = time(nullptr);
        const char *stamp = asctime(localtime(&now));   // 24 characters and '\n'
        fprintf(glw_state.logFile, "%s\n", stamp);
    }
    jglLogging = enable;
    JGL_InstallLogWrappers(1);
}

void JGL_SetLogging(int enable)
{
    if (!jglLogging) {
        if (enable)
            JGL_LoggingOn(enable);
        return;
    }
    if (!enable) {
        JGL_LoggingOff();
        return;
    }
    // Counting down: r_logFile n logs exactly n frames.
    char text[16];
    Com_sprintf(text, sizeof(text), "%d", enable - 1);
    ri.Cvar_Set("r_logFile", text);
    if (enable - 1 == 0)
        JGL_LoggingOff();
}

int JGL_IsLogging(void)
{
    return jglLogging;
}
