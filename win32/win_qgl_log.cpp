// The GL call log: one wrapper per OpenGL 1.1 entry point, which writes a
// line naming the call into gl.log and then calls the driver's own entry
// point with the same arguments.  JGL_InstallLogWrappers puts them into the
// live pointers and takes them out again as a whole.
#include <string.h>

#include "win32/win_glw.h"

// Every wrapper writes through this; the file is open whenever the
// wrappers are installed, the check only keeps a stray call harmless.
#define JGL_LOG(...) \
    do { \
        if (glw_state.logFile) \
            fprintf(glw_state.logFile, __VA_ARGS__); \
    } while (0)

// ---------------------------------------------------------------------------
// Names of enumerated arguments

struct glNameRow {
    GLenum value;
    const char *name;
};
#define NAME_ROW(e) {e, #e}

static const glNameRow primitiveNames[] = {
    NAME_ROW(GL_POINTS), NAME_ROW(GL_LINES), NAME_ROW(GL_LINE_LOOP), NAME_ROW(GL_LINE_STRIP),
    NAME_ROW(GL_TRIANGLES), NAME_ROW(GL_TRIANGLE_STRIP), NAME_ROW(GL_TRIANGLE_FAN),
    NAME_ROW(GL_QUADS), NAME_ROW(GL_QUAD_STRIP), NAME_ROW(GL_POLYGON),
};
static const glNameRow capabilityNames[] = {
    NAME_ROW(GL_CULL_FACE), NAME_ROW(GL_DEPTH_TEST), NAME_ROW(GL_STENCIL_TEST),
    NAME_ROW(GL_ALPHA_TEST), NAME_ROW(GL_BLEND), NAME_ROW(GL_TEXTURE_2D),
    NAME_ROW(GL_CLIP_PLANE0), NAME_ROW(GL_VERTEX_ARRAY), NAME_ROW(GL_COLOR_ARRAY),
    NAME_ROW(GL_TEXTURE_COORD_ARRAY),
};
static const glNameRow blendFactorNames[] = {
    NAME_ROW(GL_ZERO), NAME_ROW(GL_ONE), NAME_ROW(GL_SRC_ALPHA), NAME_ROW(GL_ONE_MINUS_SRC_ALPHA),
    NAME_ROW(GL_DST_ALPHA), NAME_ROW(GL_DST_COLOR), NAME_ROW(GL_ONE_MINUS_DST_COLOR),
};
static const glNameRow typeNames[] = {
    NAME_ROW(GL_BYTE), NAME_ROW(GL_UNSIGNED_BYTE), NAME_ROW(GL_SHORT), NAME_ROW(GL_UNSIGNED_SHORT),
    NAME_ROW(GL_INT), NAME_ROW(GL_UNSIGNED_INT), NAME_ROW(GL_FLOAT), NAME_ROW(GL_DOUBLE),
};
static const glNameRow compareNames[] = {
    NAME_ROW(GL_NEVER), NAME_ROW(GL_LESS), NAME_ROW(GL_EQUAL), NAME_ROW(GL_LEQUAL),
    NAME_ROW(GL_GREATER), NAME_ROW(GL_NOTEQUAL), NAME_ROW(GL_GEQUAL), NAME_ROW(GL_ALWAYS),
};
#undef NAME_ROW

// A value's name from its table, or "0x%x" of it in the caller's buffer (a
// buffer per use, so that two names in one line never share one), or
// `unknown` when that is given.
template <int N>
static const char *JGL_NameOf(const glNameRow (&rows)[N], GLenum value, char (&hex)[16],
                              const char *unknown = nullptr)
{
    for (const glNameRow &row : rows) {
        if (row.value == value)
            return row.name;
    }
    if (unknown)
        return unknown;
    snprintf(hex, sizeof(hex), "0x%x", value);
    return hex;
}

static const char *JGL_PrimitiveName(GLenum value)
{
    static char hex[16];
    return JGL_NameOf(primitiveNames, value, hex);
}

static const char *JGL_CapabilityName(GLenum value)
{
    static char hex[16];
    return JGL_NameOf(capabilityNames, value, hex);
}

static const char *JGL_TypeName(GLenum value)
{
    static char unused[16];
    return JGL_NameOf(typeNames, value, unused, "!!! UNKNOWN !!!");
}

static const char *JGL_CompareName(GLenum value)
{
    static char unused[16];
    return JGL_NameOf(compareNames, value, unused, "!!! UNKNOWN !!!");
}

static const char *JGL_BooleanName(GLboolean value)
{
    if (value == 0)
        return "GL_FALSE";
    if (value == 1)
        return "GL_TRUE";
    return "OUT OF RANGE FOR BOOLEAN";
}

// ---------------------------------------------------------------------------
// Wrappers that show only the entry point's name, generated from the list
#define JGL_PLAIN_WRAPPER_0(ret, name, params, args) \
    static ret APIENTRY jglLog##name params \
    { \
        JGL_LOG("%s", "gl" #name "\n"); \
        return jglDriver##name args; \
    }
#define JGL_PLAIN_WRAPPER_1(ret, name, params, args)
#define JGL_ENTRY(ret, name, params, args, logged) JGL_PLAIN_WRAPPER_##logged(ret, name, params, args)
#include "renderer/jgl_entries.h"
#undef JGL_ENTRY
#undef JGL_PLAIN_WRAPPER_0
#undef JGL_PLAIN_WRAPPER_1

// ---------------------------------------------------------------------------
// Wrappers with their own lines

static void APIENTRY jglLogAlphaFunc(GLenum func, GLclampf ref)
{
    JGL_LOG("glAlphaFunc( 0x%x, %f )\n", func, ref);
    jglDriverAlphaFunc(func, ref);
}

static void APIENTRY jglLogBegin(GLenum mode)
{
    JGL_LOG("glBegin( %s )\n", JGL_PrimitiveName(mode));
    jglDriverBegin(mode);
}

static void APIENTRY jglLogBindTexture(GLenum target, GLuint texture)
{
    JGL_LOG("glBindTexture( 0x%x, %u )\n", target, texture);
    jglDriverBindTexture(target, texture);
}

static void APIENTRY jglLogBlendFunc(GLenum sfactor, GLenum dfactor)
{
    static char sourceHex[16], destHex[16];
    JGL_LOG("glBlendFunc( %s, %s )\n", JGL_NameOf(blendFactorNames, sfactor, sourceHex),
            JGL_NameOf(blendFactorNames, dfactor, destHex));
    jglDriverBlendFunc(sfactor, dfactor);
}

static void APIENTRY jglLogCallList(GLuint list)
{
    JGL_LOG("glCallList( %u )\n", list);
    jglDriverCallList(list);
}

static void APIENTRY jglLogClear(GLbitfield mask)
{
    JGL_LOG("glClear( 0x%x = ", mask);
    if (mask & GL_COLOR_BUFFER_BIT)
        JGL_LOG("GL_COLOR_BUFFER_BIT ");
    if (mask & GL_DEPTH_BUFFER_BIT)
        JGL_LOG("GL_DEPTH_BUFFER_BIT ");
    if (mask & GL_STENCIL_BUFFER_BIT)
        JGL_LOG("GL_STENCIL_BUFFER_BIT ");
    if (mask & GL_ACCUM_BUFFER_BIT)
        JGL_LOG("GL_ACCUM_BUFFER_BIT ");
    JGL_LOG(")\n");
    jglDriverClear(mask);
}

static void APIENTRY jglLogClearDepth(GLclampd depth)
{
    JGL_LOG("glClearDepth( %f )\n", depth);
    jglDriverClearDepth(depth);
}

static void APIENTRY jglLogClearStencil(GLint s)
{
    JGL_LOG("glClearStencil( %d )\n", s);
    jglDriverClearStencil(s);
}

static void APIENTRY jglLogColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)
{
    JGL_LOG("glColor4f( %f,%f,%f,%f )\n", red, green, blue, alpha);
    jglDriverColor4f(red, green, blue, alpha);
}

static void APIENTRY jglLogColor4fv(const GLfloat *v)
{
    JGL_LOG("glColor4fv( %f,%f,%f,%f )\n", v[0], v[1], v[2], v[3]);
    jglDriverColor4fv(v);
}

static void APIENTRY jglLogColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid *pointer)
{
    JGL_LOG("glColorPointer( %d, %s, %d, MEM )\n", size, JGL_TypeName(type), stride);
    jglDriverColorPointer(size, type, stride, pointer);
}

static void APIENTRY jglLogCullFace(GLenum mode)
{
    JGL_LOG("glCullFace( %s )\n", mode == GL_FRONT ? "GL_FRONT" : "GL_BACK");
    jglDriverCullFace(mode);
}

static void APIENTRY jglLogDepthFunc(GLenum func)
{
    JGL_LOG("glDepthFunc( %s )\n", JGL_CompareName(func));
    jglDriverDepthFunc(func);
}

static void APIENTRY jglLogDepthMask(GLboolean flag)
{
    JGL_LOG("glDepthMask( %s )\n", JGL_BooleanName(flag));
    jglDriverDepthMask(flag);
}

static void APIENTRY jglLogDepthRange(GLclampd zNear, GLclampd zFar)
{
    JGL_LOG("glDepthRange( %f, %f )\n", zNear, zFar);
    jglDriverDepthRange(zNear, zFar);
}

static void APIENTRY jglLogDisable(GLenum cap)
{
    JGL_LOG("glDisable( %s )\n", JGL_CapabilityName(cap));
    jglDriverDisable(cap);
}

static void APIENTRY jglLogDisableClientState(GLenum array)
{
    JGL_LOG("glDisableClientState( %s )\n", JGL_CapabilityName(array));
    jglDriverDisableClientState(array);
}

static void APIENTRY jglLogDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid *indices)
{
    JGL_LOG("glDrawElements( %s, %d, %s, MEM )\n", JGL_PrimitiveName(mode), count, JGL_TypeName(type));
    jglDriverDrawElements(mode, count, type, indices);
}

static void APIENTRY jglLogEnable(GLenum cap)
{
    JGL_LOG("glEnable( %s )\n", JGL_CapabilityName(cap));
    jglDriverEnable(cap);
}

static void APIENTRY jglLogEnableClientState(GLenum array)
{
    JGL_LOG("glEnableClientState( %s )\n", JGL_CapabilityName(array));
    jglDriverEnableClientState(array);
}

static void APIENTRY jglLogHint(GLenum target, GLenum mode)
{
    JGL_LOG("glHint( 0x%x, 0x%x )\n", target, mode);
    jglDriverHint(target, mode);
}

static void APIENTRY jglLogPolygonMode(GLenum face, GLenum mode)
{
    JGL_LOG("glPolygonMode( 0x%x, 0x%x )\n", face, mode);
    jglDriverPolygonMode(face, mode);
}

// These two lines are spelled as they always were: trace readers match them.
static void APIENTRY jglLogRasterPos2d(GLdouble x, GLdouble y)
{
    JGL_LOG("glRasterPot2d\n");
    jglDriverRasterPos2d(x, y);
}

static void APIENTRY jglLogRasterPos2i(GLint x, GLint y)
{
    JGL_LOG("glRasterPos2if\n");
    jglDriverRasterPos2i(x, y);
}

static void APIENTRY jglLogScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    JGL_LOG("glScissor( %d, %d, %d, %d )\n", x, y, width, height);
    jglDriverScissor(x, y, width, height);
}

static void APIENTRY jglLogTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid *pointer)
{
    JGL_LOG("glTexCoordPointer( %d, %s, %d, MEM )\n", size, JGL_TypeName(type), stride);
    jglDriverTexCoordPointer(size, type, stride, pointer);
}

static void APIENTRY jglLogTexEnvf(GLenum target, GLenum pname, GLfloat param)
{
    JGL_LOG("glTexEnvf( 0x%x, 0x%x, %f )\n", target, pname, param);
    jglDriverTexEnvf(target, pname, param);
}

static void APIENTRY jglLogTexEnvi(GLenum target, GLenum pname, GLint param)
{
    JGL_LOG("glTexEnvi( 0x%x, 0x%x, 0x%x )\n", target, pname, param);
    jglDriverTexEnvi(target, pname, param);
}

static void APIENTRY jglLogTexParameterf(GLenum target, GLenum pname, GLfloat param)
{
    JGL_LOG("glTexParameterf( 0x%x, 0x%x, %f )\n", target, pname, param);
    jglDriverTexParameterf(target, pname, param);
}

static void APIENTRY jglLogTexParameteri(GLenum target, GLenum pname, GLint param)
{
    JGL_LOG("glTexParameteri( 0x%x, 0x%x, 0x%x )\n", target, pname, param);
    jglDriverTexParameteri(target, pname, param);
}

static void APIENTRY jglLogVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid *pointer)
{
    JGL_LOG("glVertexPointer( %d, %s, %d, MEM )\n", size, JGL_TypeName(type), stride);
    jglDriverVertexPointer(size, type, stride, pointer);
}

static void APIENTRY jglLogViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    JGL_LOG("glViewport( %d, %d, %d, %d )\n", x, y, width, height);
    jglDriverViewport(x, y, width, height);
}

// ---------------------------------------------------------------------------

void JGL_InstallLogWrappers(int install)
{
    // Wrappers call the driver's pointers: never install them unloaded.
    if (install && glw_state.driverDll) {
#define JGL_ENTRY(ret, name, params, args, logged) jgl##name = jglLog##name;
#include "renderer/jgl_entries.h"
#undef JGL_ENTRY
    } else {
#define JGL_ENTRY(ret, name, params, args, logged) jgl##name = jglDriver##name;
#include "renderer/jgl_entries.h"
#undef JGL_ENTRY
    }
}

void GLimp_LogText(const char *text)
{
    JGL_LOG("%s", text);
}
