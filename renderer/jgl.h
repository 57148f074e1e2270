// The GL binding: every OpenGL 1.1 and WGL entry point and every extension
// entry point the system uses, as pointers filled at run time from the GL
// driver library (win32/win_qgl.cpp) and the extension probe
// (win32/win_glext.cpp).  All GL traffic of the system goes through these
// pointers, so that the driver library can be chosen at run time and the
// call log can put its wrappers in between.
//
// A pointer is null while the binding is not loaded, or when the driver
// lacks the entry point; the binding refuses a driver that lacks any
// OpenGL 1.1 entry point, and an extension is reported usable (its flag in
// GLExtensionCaps, or its pointers for the rows without a flag) only when
// all of its entry points were found.  Check the flag or pointer before
// calling an extension entry point.
//
// GL types and enums come from the system's <GL/gl.h> and <GL/glext.h>.
#pragma once

#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>

// ---------------------------------------------------------------------------
// OpenGL 1.1: jgl<Name> for gl<Name>
#define JGL_ENTRY(ret, name, params, args, logged) extern ret (APIENTRY *jgl##name) params;
#include "renderer/jgl_entries.h"
#undef JGL_ENTRY

// ---------------------------------------------------------------------------
// WGL: jwgl<Name> for wgl<Name>, in lookup order.  Never logged.
#define JWGL_ENTRIES \
    JWGL_ENTRY(BOOL, CopyContext, (HGLRC, HGLRC, UINT)) \
    JWGL_ENTRY(HGLRC, CreateContext, (HDC)) \
    JWGL_ENTRY(HGLRC, CreateLayerContext, (HDC, int)) \
    JWGL_ENTRY(BOOL, DeleteContext, (HGLRC)) \
    JWGL_ENTRY(BOOL, DescribeLayerPlane, (HDC, int, int, UINT, LPLAYERPLANEDESCRIPTOR)) \
    JWGL_ENTRY(HGLRC, GetCurrentContext, (void)) \
    JWGL_ENTRY(HDC, GetCurrentDC, (void)) \
    JWGL_ENTRY(int, GetLayerPaletteEntries, (HDC, int, int, int, COLORREF *)) \
    JWGL_ENTRY(PROC, GetProcAddress, (LPCSTR)) \
    JWGL_ENTRY(BOOL, MakeCurrent, (HDC, HGLRC)) \
    JWGL_ENTRY(BOOL, RealizeLayerPalette, (HDC, int, BOOL)) \
    JWGL_ENTRY(int, SetLayerPaletteEntries, (HDC, int, int, int, const COLORREF *)) \
    JWGL_ENTRY(BOOL, ShareLists, (HGLRC, HGLRC)) \
    JWGL_ENTRY(BOOL, SwapLayerBuffers, (HDC, UINT)) \
    JWGL_ENTRY(BOOL, UseFontBitmapsA, (HDC, DWORD, DWORD, DWORD)) \
    JWGL_ENTRY(BOOL, UseFontOutlinesA, (HDC, DWORD, DWORD, DWORD, FLOAT, FLOAT, int, LPGLYPHMETRICSFLOAT)) \
    JWGL_ENTRY(int, ChoosePixelFormat, (HDC, const PIXELFORMATDESCRIPTOR *)) \
    JWGL_ENTRY(int, DescribePixelFormat, (HDC, int, UINT, LPPIXELFORMATDESCRIPTOR)) \
    JWGL_ENTRY(int, GetPixelFormat, (HDC)) \
    JWGL_ENTRY(BOOL, SetPixelFormat, (HDC, int, const PIXELFORMATDESCRIPTOR *)) \
    JWGL_ENTRY(BOOL, SwapBuffers, (HDC))

#define JWGL_ENTRY(ret, name, params) extern ret (WINAPI *jwgl##name) params;
JWGL_ENTRIES
#undef JWGL_ENTRY

// ---------------------------------------------------------------------------
// Extension entry points, grouped by the extension that brings them.
// jgl<Name>, typed by the system header's PFN<NAME>PROC.
#define JGL_MULTITEXTURE_ENTRIES \
    JGL_EXT(PFNGLMULTITEXCOORD2FARBPROC, MultiTexCoord2fARB) \
    JGL_EXT(PFNGLACTIVETEXTUREARBPROC, ActiveTextureARB) \
    JGL_EXT(PFNGLCLIENTACTIVETEXTUREARBPROC, ClientActiveTextureARB)

#define JGL_TRANSPOSE_MATRIX_ENTRIES \
    JGL_EXT(PFNGLLOADTRANSPOSEMATRIXFARBPROC, LoadTransposeMatrixfARB)

#define JGL_VERTEX_PROGRAM_ENTRIES \
    JGL_EXT(PFNGLVERTEXATTRIBPOINTERARBPROC, VertexAttribPointerARB) \
    JGL_EXT(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, EnableVertexAttribArrayARB) \
    JGL_EXT(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, DisableVertexAttribArrayARB)

#define JGL_SHADER_OBJECT_ENTRIES \
    JGL_EXT(PFNGLDELETEOBJECTARBPROC, DeleteObjectARB) \
    JGL_EXT(PFNGLGETHANDLEARBPROC, GetHandleARB) \
    JGL_EXT(PFNGLDETACHOBJECTARBPROC, DetachObjectARB) \
    JGL_EXT(PFNGLCREATESHADEROBJECTARBPROC, CreateShaderObjectARB) \
    JGL_EXT(PFNGLSHADERSOURCEARBPROC, ShaderSourceARB) \
    JGL_EXT(PFNGLCOMPILESHADERARBPROC, CompileShaderARB) \
    JGL_EXT(PFNGLCREATEPROGRAMOBJECTARBPROC, CreateProgramObjectARB) \
    JGL_EXT(PFNGLATTACHOBJECTARBPROC, AttachObjectARB) \
    JGL_EXT(PFNGLLINKPROGRAMARBPROC, LinkProgramARB) \
    JGL_EXT(PFNGLUSEPROGRAMOBJECTARBPROC, UseProgramObjectARB) \
    JGL_EXT(PFNGLVALIDATEPROGRAMARBPROC, ValidateProgramARB) \
    JGL_EXT(PFNGLUNIFORM1FARBPROC, Uniform1fARB) \
    JGL_EXT(PFNGLUNIFORM2FARBPROC, Uniform2fARB) \
    JGL_EXT(PFNGLUNIFORM3FARBPROC, Uniform3fARB) \
    JGL_EXT(PFNGLUNIFORM4FARBPROC, Uniform4fARB) \
    JGL_EXT(PFNGLUNIFORM1IARBPROC, Uniform1iARB) \
    JGL_EXT(PFNGLUNIFORM2IARBPROC, Uniform2iARB) \
    JGL_EXT(PFNGLUNIFORM3IARBPROC, Uniform3iARB) \
    JGL_EXT(PFNGLUNIFORM4IARBPROC, Uniform4iARB) \
    JGL_EXT(PFNGLUNIFORM2FVARBPROC, Uniform2fvARB) \
    JGL_EXT(PFNGLUNIFORM3FVARBPROC, Uniform3fvARB) \
    JGL_EXT(PFNGLUNIFORM4FVARBPROC, Uniform4fvARB) \
    JGL_EXT(PFNGLUNIFORM2IVARBPROC, Uniform2ivARB) \
    JGL_EXT(PFNGLUNIFORM3IVARBPROC, Uniform3ivARB) \
    JGL_EXT(PFNGLUNIFORM4IVARBPROC, Uniform4ivARB) \
    JGL_EXT(PFNGLUNIFORMMATRIX2FVARBPROC, UniformMatrix2fvARB) \
    JGL_EXT(PFNGLUNIFORMMATRIX3FVARBPROC, UniformMatrix3fvARB) \
    JGL_EXT(PFNGLUNIFORMMATRIX4FVARBPROC, UniformMatrix4fvARB) \
    JGL_EXT(PFNGLGETOBJECTPARAMETERFVARBPROC, GetObjectParameterfvARB) \
    JGL_EXT(PFNGLGETOBJECTPARAMETERIVARBPROC, GetObjectParameterivARB) \
    JGL_EXT(PFNGLGETINFOLOGARBPROC, GetInfoLogARB) \
    JGL_EXT(PFNGLGETATTACHEDOBJECTSARBPROC, GetAttachedObjectsARB) \
    JGL_EXT(PFNGLGETUNIFORMLOCATIONARBPROC, GetUniformLocationARB) \
    JGL_EXT(PFNGLGETACTIVEUNIFORMARBPROC, GetActiveUniformARB) \
    JGL_EXT(PFNGLGETUNIFORMFVARBPROC, GetUniformfvARB) \
    JGL_EXT(PFNGLGETUNIFORMIVARBPROC, GetUniformivARB) \
    JGL_EXT(PFNGLGETSHADERSOURCEARBPROC, GetShaderSourceARB)

#define JGL_VERTEX_SHADER_ENTRIES \
    JGL_EXT(PFNGLBINDATTRIBLOCATIONARBPROC, BindAttribLocationARB) \
    JGL_EXT(PFNGLGETACTIVEATTRIBARBPROC, GetActiveAttribARB) \
    JGL_EXT(PFNGLGETATTRIBLOCATIONARBPROC, GetAttribLocationARB)

#define JGL_COMPILED_VERTEX_ARRAY_ENTRIES \
    JGL_EXT(PFNGLLOCKARRAYSEXTPROC, LockArraysEXT) \
    JGL_EXT(PFNGLUNLOCKARRAYSEXTPROC, UnlockArraysEXT)

#define JGL_STENCIL_TWO_SIDE_ENTRIES \
    JGL_EXT(PFNGLACTIVESTENCILFACEEXTPROC, ActiveStencilFaceEXT)

#define JGL_FRAMEBUFFER_OBJECT_ENTRIES \
    JGL_EXT(PFNGLISRENDERBUFFEREXTPROC, IsRenderbufferEXT) \
    JGL_EXT(PFNGLBINDRENDERBUFFEREXTPROC, BindRenderbufferEXT) \
    JGL_EXT(PFNGLDELETERENDERBUFFERSEXTPROC, DeleteRenderbuffersEXT) \
    JGL_EXT(PFNGLGENRENDERBUFFERSEXTPROC, GenRenderbuffersEXT) \
    JGL_EXT(PFNGLRENDERBUFFERSTORAGEEXTPROC, RenderbufferStorageEXT) \
    JGL_EXT(PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC, GetRenderbufferParameterivEXT) \
    JGL_EXT(PFNGLISFRAMEBUFFEREXTPROC, IsFramebufferEXT) \
    JGL_EXT(PFNGLBINDFRAMEBUFFEREXTPROC, BindFramebufferEXT) \
    JGL_EXT(PFNGLDELETEFRAMEBUFFERSEXTPROC, DeleteFramebuffersEXT) \
    JGL_EXT(PFNGLGENFRAMEBUFFERSEXTPROC, GenFramebuffersEXT) \
    JGL_EXT(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, CheckFramebufferStatusEXT) \
    JGL_EXT(PFNGLFRAMEBUFFERTEXTURE1DEXTPROC, FramebufferTexture1DEXT) \
    JGL_EXT(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, FramebufferTexture2DEXT) \
    JGL_EXT(PFNGLFRAMEBUFFERTEXTURE3DEXTPROC, FramebufferTexture3DEXT) \
    JGL_EXT(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, FramebufferRenderbufferEXT) \
    JGL_EXT(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC, GetFramebufferAttachmentParameterivEXT) \
    JGL_EXT(PFNGLGENERATEMIPMAPEXTPROC, GenerateMipmapEXT)

#define JGL_EXTENSION_ENTRIES \
    JGL_MULTITEXTURE_ENTRIES \
    JGL_TRANSPOSE_MATRIX_ENTRIES \
    JGL_VERTEX_PROGRAM_ENTRIES \
    JGL_SHADER_OBJECT_ENTRIES \
    JGL_VERTEX_SHADER_ENTRIES \
    JGL_COMPILED_VERTEX_ARRAY_ENTRIES \
    JGL_STENCIL_TWO_SIDE_ENTRIES \
    JGL_FRAMEBUFFER_OBJECT_ENTRIES

#define JGL_EXT(type, name) extern type jgl##name;
JGL_EXTENSION_ENTRIES
#undef JGL_EXT

// Swap control and the two-call gamma extension (WGL side).
typedef BOOL (WINAPI *jwglSwapIntervalProc)(int interval);
typedef BOOL (WINAPI *jwglDeviceGammaRampProc)(HDC dc, LPVOID ramp);
extern jwglSwapIntervalProc jwglSwapIntervalEXT;
extern jwglDeviceGammaRampProc jwglGetDeviceGammaRamp3DFX;
extern jwglDeviceGammaRampProc jwglSetDeviceGammaRamp3DFX;
