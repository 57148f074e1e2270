// The fake GL driver.  Every OpenGL 1.1 entry point exists and does
// nothing (the strings and limits excepted); the WGL side hands out one
// fake context, swaps by counting, offers the pixel formats of the script
// and looks extension entry points up by name unless the script says they
// are missing.
//
// Script lines (FakeGL_Configure; each call starts from the defaults):
//   vendor|renderer|version|extensions <text to the end of the line>
//   units <n>            texture units          maxtexture <n>
//   anisotropy <f>       missing <entry point>  context fail
//   clearformats
//   format <count> <colour> <depth> <stencil> <flag words: window opengl
//          double stereo generic accelerated colorindex>
//   gamma linear|flatgreen|unreadable
#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "renderer/jgl.h"

namespace {

struct FakeFormat {
    BYTE color, depth, stencil, pixelType;
    DWORD flags;
};

enum { MAX_FORMATS = 1024, MAX_MISSING = 64 };

struct FakeDriver {
    char vendor[256], renderer[256], version[256], extensions[8192];
    GLint textureUnits, maxTextureSize;
    GLfloat maxAnisotropy;
    char missing[MAX_MISSING][64];
    int missingCount;
    FakeFormat formats[MAX_FORMATS];
    int formatCount;
    int setFormat;
    int contextFails;
    WORD gamma[3][256];
    BOOL gammaReadable;
    WORD lastGamma[3][256];
    int gammaSets;
    int swaps;
    int swapInterval;
};
FakeDriver fake;
__thread HGLRC currentContext;

void Defaults(void)
{
    memset(&fake, 0, sizeof(fake));
    strcpy(fake.vendor, "Fake GL vendor");
    strcpy(fake.renderer, "fake renderer");
    strcpy(fake.version, "1.1");
    fake.textureUnits = 2;
    fake.maxTextureSize = 256;
    fake.maxAnisotropy = 4;
    fake.formats[0] = {32, 24, 8, PFD_TYPE_RGBA, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER};
    fake.formatCount = 1;
    fake.swapInterval = -1;
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < 256; i++)
            fake.gamma[c][i] = (WORD)(i * 257);
    fake.gammaReadable = TRUE;
}

struct StartDefaults {
    StartDefaults() { Defaults(); }
} startDefaults;

int Missing(const char *name)
{
    for (int i = 0; i < fake.missingCount; i++)
        if (!strcmp(fake.missing[i], name))
            return 1;
    return 0;
}

void AddFormats(char *rest)
{
    int count = 0, color = 0, depth = 0, stencil = 0, used = 0;
    if (sscanf(rest, "%d %d %d %d%n", &count, &color, &depth, &stencil, &used) < 4)
        return;
    FakeFormat f = {(BYTE)color, (BYTE)depth, (BYTE)stencil, PFD_TYPE_RGBA, 0};
    for (char *word = strtok(rest + used, " \t"); word; word = strtok(nullptr, " \t")) {
        if (!strcmp(word, "window")) f.flags |= PFD_DRAW_TO_WINDOW;
        else if (!strcmp(word, "opengl")) f.flags |= PFD_SUPPORT_OPENGL;
        else if (!strcmp(word, "double")) f.flags |= PFD_DOUBLEBUFFER;
        else if (!strcmp(word, "stereo")) f.flags |= PFD_STEREO;
        else if (!strcmp(word, "generic")) f.flags |= PFD_GENERIC_FORMAT;
        else if (!strcmp(word, "accelerated")) f.flags |= PFD_GENERIC_ACCELERATED;
        else if (!strcmp(word, "colorindex")) f.pixelType = PFD_TYPE_COLORINDEX;
    }
    for (int i = 0; i < count && fake.formatCount < MAX_FORMATS; i++)
        fake.formats[fake.formatCount++] = f;
}

void ConfigureLine(char *line)
{
    char *rest = strchr(line, ' ');
    if (rest)
        *rest++ = 0;
    else
        rest = line + strlen(line);
    if (!strcmp(line, "vendor")) snprintf(fake.vendor, sizeof(fake.vendor), "%s", rest);
    else if (!strcmp(line, "renderer")) snprintf(fake.renderer, sizeof(fake.renderer), "%s", rest);
    else if (!strcmp(line, "version")) snprintf(fake.version, sizeof(fake.version), "%s", rest);
    else if (!strcmp(line, "extensions")) snprintf(fake.extensions, sizeof(fake.extensions), "%s", rest);
    else if (!strcmp(line, "units")) fake.textureUnits = atoi(rest);
    else if (!strcmp(line, "maxtexture")) fake.maxTextureSize = atoi(rest);
    else if (!strcmp(line, "anisotropy")) fake.maxAnisotropy = (GLfloat)atof(rest);
    else if (!strcmp(line, "missing") && fake.missingCount < MAX_MISSING)
        snprintf(fake.missing[fake.missingCount++], 64, "%s", rest);
    else if (!strcmp(line, "context")) fake.contextFails = !strcmp(rest, "fail");
    else if (!strcmp(line, "clearformats")) fake.formatCount = 0;
    else if (!strcmp(line, "format")) AddFormats(rest);
    else if (!strcmp(line, "gamma")) {
        if (!strcmp(rest, "unreadable"))
            fake.gammaReadable = FALSE;
        else if (!strcmp(rest, "flatgreen"))
            for (int i = 0; i < 256; i++)
                fake.gamma[1][i] = 0x8000;
    }
}

template <class T>
T Zero(void)
{
    return T();
}

// An extension entry point handed out but never meant to be called by the
// code under test: calling it is a test failure, not a stack corruption.
void Unexpected(void)
{
    fprintf(stderr, "fakegl: an extension entry point was called\n");
    ExitProcess(3);
}

BOOL WINAPI SwapIntervalEXT(int interval)
{
    fake.swapInterval = interval;
    return TRUE;
}

BOOL WINAPI GetDeviceGammaRamp3DFX(HDC, LPVOID ramp)
{
    memcpy(ramp, fake.gamma, sizeof(fake.gamma));
    return fake.gammaReadable;
}

BOOL WINAPI SetDeviceGammaRamp3DFX(HDC, LPVOID ramp)
{
    memcpy(fake.lastGamma, ramp, sizeof(fake.lastGamma));
    fake.gammaSets++;
    return TRUE;
}

}  // namespace

// ---------------------------------------------------------------------------
// OpenGL 1.1.  The entry points with answers of their own are written below;
// their generated do-nothing bodies take other names.
#define GetString GetString_generated
#define GetIntegerv GetIntegerv_generated
#define GetFloatv GetFloatv_generated
#define FAKE_CAT(a, b) a##b
#define FAKE_GL_NAME(name) FAKE_CAT(gl, name)
#define JGL_ENTRY(ret, name, params, args, logged) \
    extern "C" ret APIENTRY FAKE_GL_NAME(name) params { return Zero<ret>(); }
#include "renderer/jgl_entries.h"
#undef JGL_ENTRY
#undef GetString
#undef GetIntegerv
#undef GetFloatv

extern "C" const GLubyte *APIENTRY glGetString(GLenum name)
{
    switch (name) {
    case GL_VENDOR: return (const GLubyte *)fake.vendor;
    case GL_RENDERER: return (const GLubyte *)fake.renderer;
    case GL_VERSION: return (const GLubyte *)fake.version;
    case GL_EXTENSIONS: return (const GLubyte *)fake.extensions;
    }
    return nullptr;
}

extern "C" void APIENTRY glGetIntegerv(GLenum name, GLint *value)
{
    switch (name) {
    case GL_MAX_TEXTURE_UNITS_ARB: *value = fake.textureUnits; break;
    case GL_MAX_TEXTURE_SIZE: *value = fake.maxTextureSize; break;
    case GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB: *value = fake.maxTextureSize; break;
    default: *value = 0; break;
    }
}

extern "C" void APIENTRY glGetFloatv(GLenum name, GLfloat *value)
{
    *value = name == GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT ? fake.maxAnisotropy : 0;
}

// ---------------------------------------------------------------------------
// WGL
extern "C" {

HGLRC WINAPI wglCreateContext(HDC) { return fake.contextFails ? nullptr : (HGLRC)(intptr_t)0x6a1; }
BOOL WINAPI wglDeleteContext(HGLRC) { return TRUE; }
BOOL WINAPI wglMakeCurrent(HDC, HGLRC context)
{
    currentContext = context;
    return TRUE;
}
HGLRC WINAPI wglGetCurrentContext(void) { return currentContext; }
HDC WINAPI wglGetCurrentDC(void) { return nullptr; }
BOOL WINAPI wglCopyContext(HGLRC, HGLRC, UINT) { return FALSE; }
HGLRC WINAPI wglCreateLayerContext(HDC, int) { return nullptr; }
BOOL WINAPI wglDescribeLayerPlane(HDC, int, int, UINT, LPLAYERPLANEDESCRIPTOR) { return FALSE; }
int WINAPI wglGetLayerPaletteEntries(HDC, int, int, int, COLORREF *) { return 0; }
BOOL WINAPI wglRealizeLayerPalette(HDC, int, BOOL) { return FALSE; }
int WINAPI wglSetLayerPaletteEntries(HDC, int, int, int, const COLORREF *) { return 0; }
BOOL WINAPI wglShareLists(HGLRC, HGLRC) { return FALSE; }
BOOL WINAPI wglSwapLayerBuffers(HDC, UINT) { return FALSE; }
BOOL WINAPI wglUseFontBitmapsA(HDC, DWORD, DWORD, DWORD) { return FALSE; }
BOOL WINAPI wglUseFontOutlinesA(HDC, DWORD, DWORD, DWORD, FLOAT, FLOAT, int, LPGLYPHMETRICSFLOAT) { return FALSE; }
int WINAPI wglChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR *) { return 1; }

int WINAPI wglDescribePixelFormat(HDC, int index, UINT size, LPPIXELFORMATDESCRIPTOR pfd)
{
    if (index < 1 || index > fake.formatCount)
        return 0;
    if (pfd && size >= sizeof(*pfd)) {
        const FakeFormat &f = fake.formats[index - 1];
        memset(pfd, 0, sizeof(*pfd));
        pfd->nSize = sizeof(*pfd);
        pfd->nVersion = 1;
        pfd->dwFlags = f.flags;
        pfd->iPixelType = f.pixelType;
        pfd->cColorBits = f.color;
        pfd->cDepthBits = f.depth;
        pfd->cStencilBits = f.stencil;
    }
    return fake.formatCount;
}

int WINAPI wglGetPixelFormat(HDC) { return fake.setFormat; }
BOOL WINAPI wglSetPixelFormat(HDC, int index, const PIXELFORMATDESCRIPTOR *)
{
    fake.setFormat = index;
    return TRUE;
}
BOOL WINAPI wglSwapBuffers(HDC)
{
    fake.swaps++;
    return TRUE;
}

PROC WINAPI wglGetProcAddress(LPCSTR name)
{
    if (Missing(name))
        return nullptr;
    if (!strcmp(name, "wglSwapIntervalEXT"))
        return (PROC)(void *)SwapIntervalEXT;
    if (!strcmp(name, "wglGetDeviceGammaRamp3DFX"))
        return (PROC)(void *)GetDeviceGammaRamp3DFX;
    if (!strcmp(name, "wglSetDeviceGammaRamp3DFX"))
        return (PROC)(void *)SetDeviceGammaRamp3DFX;
#define JGL_EXT(type, entry) \
    if (!strcmp(name, "gl" #entry)) \
        return (PROC)(void *)Unexpected;
    JGL_EXTENSION_ENTRIES
#undef JGL_EXT
    return nullptr;
}

// ---------------------------------------------------------------------------
// The tests' side

void FakeGL_Configure(const char *script)
{
    Defaults();
    char line[8192];
    while (*script) {
        size_t n = strcspn(script, "\n");
        snprintf(line, sizeof(line), "%.*s", (int)n, script);
        ConfigureLine(line);
        script += n;
        if (*script)
            script++;
    }
}

int FakeGL_SwapCount(void) { return fake.swaps; }
int FakeGL_SwapInterval(void) { return fake.swapInterval; }
int FakeGL_GammaSets(void) { return fake.gammaSets; }
void FakeGL_LastGamma(WORD ramp[3][256]) { memcpy(ramp, fake.lastGamma, sizeof(fake.lastGamma)); }

}  // extern "C"
