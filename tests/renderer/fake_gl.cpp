// The in-process fake GL of the renderer's unit tests.
#include "fake_gl.h"

#include <stdio.h>

#include <map>

#include "renderer/tr_local.h"

namespace fakegl {
namespace {

std::vector<std::string> calls;
std::vector<std::string> sources;
std::vector<unsigned> deleted;
Script script;

struct ObjectState {
    bool isProgram = false;
    bool compiled = false;
    bool linked = false;
    bool validated = false;
    std::string source;
    std::string log;
    std::vector<std::string> uniforms;     // names asked for, in order
};
std::map<unsigned, ObjectState> objects;
unsigned nextObject = 1;

void Record(const std::string &call) { calls.push_back(call); }

std::string Hex(unsigned v)
{
    char text[16];
    snprintf(text, sizeof(text), "0x%x", v);
    return text;
}

template <typename T> T Zero() { return T(); }
template <> void Zero<void>() {}

// Generic fakes: the name is recorded, zeros answered.
#define JGL_ENTRY(ret, name, params, args, logged) \
    ret APIENTRY Fake_##name params { Record(#name); return Zero<ret>(); }
#include "renderer/jgl_entries.h"
#undef JGL_ENTRY

// Fakes with arguments worth checking.
void APIENTRY Fake2_Enable(GLenum cap) { Record("Enable(" + Hex(cap) + ")"); }
void APIENTRY Fake2_Disable(GLenum cap) { Record("Disable(" + Hex(cap) + ")"); }
void APIENTRY Fake2_EnableClientState(GLenum cap) { Record("EnableClientState(" + Hex(cap) + ")"); }
void APIENTRY Fake2_DisableClientState(GLenum cap) { Record("DisableClientState(" + Hex(cap) + ")"); }
void APIENTRY Fake2_BindTexture(GLenum target, GLuint texture)
{
    Record("BindTexture(" + Hex(target) + "," + std::to_string(texture) + ")");
}
void APIENTRY Fake2_DrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid *)
{
    Record("DrawElements(" + Hex(mode) + "," + std::to_string(count) + "," + Hex(type) + ")");
}
void APIENTRY Fake2_BlendFunc(GLenum s, GLenum d) { Record("BlendFunc(" + Hex(s) + "," + Hex(d) + ")"); }
void APIENTRY Fake2_DepthMask(GLboolean f) { Record("DepthMask(" + std::to_string(f) + ")"); }
void APIENTRY Fake2_CullFace(GLenum m) { Record("CullFace(" + Hex(m) + ")"); }
void APIENTRY Fake2_DepthFunc(GLenum f) { Record("DepthFunc(" + Hex(f) + ")"); }
void APIENTRY Fake2_GetIntegerv(GLenum, GLint *v)
{
    Record("GetIntegerv");
    v[0] = 0;
}
void APIENTRY Fake2_GetFloatv(GLenum, GLfloat *v)
{
    Record("GetFloatv");
    v[0] = 0;
}
void APIENTRY Fake2_Color3f(GLfloat r, GLfloat g, GLfloat b)
{
    char text[64];
    snprintf(text, sizeof(text), "Color3f(%g,%g,%g)", r, g, b);
    Record(text);
}
void APIENTRY Fake2_CopyTexSubImage2D(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei w, GLsizei h)
{
    Record("CopyTexSubImage2D(" + std::to_string(w) + "," + std::to_string(h) + ")");
}
const GLubyte *APIENTRY Fake2_GetString(GLenum)
{
    Record("GetString");
    return (const GLubyte *)"";
}

// Multitexture, compiled vertex arrays, generic attributes.
void APIENTRY Fake_ActiveTextureARB(GLenum unit) { Record("ActiveTextureARB(" + std::to_string(unit - GL_TEXTURE0_ARB) + ")"); }
void APIENTRY Fake_ClientActiveTextureARB(GLenum unit)
{
    Record("ClientActiveTextureARB(" + std::to_string(unit - GL_TEXTURE0_ARB) + ")");
}
void APIENTRY Fake_MultiTexCoord2fARB(GLenum, GLfloat, GLfloat) { Record("MultiTexCoord2fARB"); }
void APIENTRY Fake_LockArraysEXT(GLint first, GLsizei count)
{
    Record("LockArraysEXT(" + std::to_string(first) + "," + std::to_string(count) + ")");
}
void APIENTRY Fake_UnlockArraysEXT(void) { Record("UnlockArraysEXT"); }
// The array a generic attribute is pointed at, by its tess name.
std::string TessArrayName(const void *p)
{
    for (int t = 0; t < NUM_STAGE_TEXTURES; t++)
        if (p == tess.stageTexCoords[t])
            return "tc" + std::to_string(t);
    if (p == tess.tangents)
        return "tangents";
    if (p == tess.binormals)
        return "binormals";
    return "?";
}
void APIENTRY Fake_VertexAttribPointerARB(GLuint index, GLint size, GLenum, GLboolean, GLsizei stride, const GLvoid *p)
{
    Record("VertexAttribPointerARB(" + std::to_string(index) + "," + std::to_string(size) + "," + std::to_string(stride) +
           "," + TessArrayName(p) + ")");
}
void APIENTRY Fake_EnableVertexAttribArrayARB(GLuint index) { Record("EnableVertexAttribArrayARB(" + std::to_string(index) + ")"); }
void APIENTRY Fake_DisableVertexAttribArrayARB(GLuint index)
{
    Record("DisableVertexAttribArrayARB(" + std::to_string(index) + ")");
}

// Shader objects.
GLhandleARB APIENTRY Fake_CreateProgramObjectARB(void)
{
    Record("CreateProgramObjectARB");
    const unsigned handle = nextObject++;
    objects[handle].isProgram = true;
    return handle;
}
GLhandleARB APIENTRY Fake_CreateShaderObjectARB(GLenum type)
{
    Record("CreateShaderObjectARB(" + Hex(type) + ")");
    const unsigned handle = nextObject++;
    objects[handle] = ObjectState{};
    return handle;
}
void APIENTRY Fake_ShaderSourceARB(GLhandleARB shader, GLsizei count, const GLcharARB **strings, const GLint *lengths)
{
    Record("ShaderSourceARB");
    std::string text;
    for (GLsizei i = 0; i < count; i++)
        text += lengths ? std::string(strings[i], lengths[i]) : std::string(strings[i]);
    objects[shader].source = text;
    sources.push_back(text);
}
void APIENTRY Fake_CompileShaderARB(GLhandleARB shader)
{
    Record("CompileShaderARB");
    ObjectState &o = objects[shader];
    o.compiled = o.source.find(script.failCompileWhen) == std::string::npos;
    o.log = o.compiled ? "" : script.compileLog;
}
void APIENTRY Fake_AttachObjectARB(GLhandleARB, GLhandleARB) { Record("AttachObjectARB"); }
void APIENTRY Fake_DeleteObjectARB(GLhandleARB object)
{
    Record("DeleteObjectARB(" + std::to_string(object) + ")");
    if (objects.count(object) && objects[object].isProgram)
        deleted.push_back(object);
}
void APIENTRY Fake_BindAttribLocationARB(GLhandleARB, GLuint index, const GLcharARB *name)
{
    Record("BindAttribLocationARB(" + std::to_string(index) + "," + name + ")");
}
void APIENTRY Fake_LinkProgramARB(GLhandleARB program)
{
    Record("LinkProgramARB");
    ObjectState &o = objects[program];
    o.linked = !script.failLink;
    o.log = o.linked ? "" : script.programLog;
}
void APIENTRY Fake_ValidateProgramARB(GLhandleARB program)
{
    Record("ValidateProgramARB");
    ObjectState &o = objects[program];
    o.validated = !script.failValidate;
    o.log = o.validated ? "" : script.programLog;
}
void APIENTRY Fake_UseProgramObjectARB(GLhandleARB program) { Record("UseProgramObjectARB(" + std::to_string(program) + ")"); }
void APIENTRY Fake_GetObjectParameterivARB(GLhandleARB object, GLenum pname, GLint *value)
{
    ObjectState &o = objects[object];
    switch (pname) {
    case GL_OBJECT_COMPILE_STATUS_ARB: *value = o.compiled; break;
    case GL_OBJECT_LINK_STATUS_ARB: *value = o.linked; break;
    case GL_OBJECT_VALIDATE_STATUS_ARB: *value = o.validated; break;
    case GL_OBJECT_INFO_LOG_LENGTH_ARB:
        *value = script.infoLogLength >= 0 ? script.infoLogLength : (o.log.empty() ? 0 : (GLint)o.log.size() + 1);
        break;
    case GL_OBJECT_SHADER_SOURCE_LENGTH_ARB: *value = o.source.empty() ? 0 : (GLint)o.source.size() + 1; break;
    case GL_OBJECT_ACTIVE_UNIFORMS_ARB: *value = (GLint)o.uniforms.size(); break;
    default: *value = 0; break;
    }
}
void APIENTRY Fake_GetInfoLogARB(GLhandleARB object, GLsizei size, GLsizei *length, GLcharARB *log)
{
    std::string text = objects[object].log;
    if (script.infoLogLength > 0)
        text = std::string(script.infoLogLength - 1, 'x');
    const size_t n = text.size() < (size_t)size ? text.size() : (size_t)size - 1;
    memcpy(log, text.data(), n);
    log[n] = 0;
    if (length)
        *length = (GLsizei)n;
}
void APIENTRY Fake_GetShaderSourceARB(GLhandleARB object, GLsizei size, GLsizei *length, GLcharARB *out)
{
    const std::string &text = objects[object].source;
    const size_t n = text.size() < (size_t)size ? text.size() : (size_t)size - 1;
    memcpy(out, text.data(), n);
    out[n] = 0;
    if (length)
        *length = (GLsizei)n;
}
GLint APIENTRY Fake_GetUniformLocationARB(GLhandleARB program, const GLcharARB *name)
{
    Record(std::string("GetUniformLocationARB(") + name + ")");
    std::vector<std::string> &u = objects[program].uniforms;
    u.push_back(name);
    return (GLint)u.size() - 1;
}
void APIENTRY Fake_GetActiveUniformARB(GLhandleARB program, GLuint index, GLsizei size, GLsizei *length, GLint *count,
                                       GLenum *type, GLcharARB *name)
{
    const std::vector<std::string> &u = objects[program].uniforms;
    const std::string text = index < u.size() ? u[index] : "";
    snprintf(name, size, "%s", text.c_str());
    if (length)
        *length = (GLsizei)strlen(name);
    *count = 1;
    *type = GL_FLOAT;
}
void APIENTRY Fake_Uniform1iARB(GLint location, GLint v)
{
    Record("Uniform1iARB(" + std::to_string(location) + "," + std::to_string(v) + ")");
}
void APIENTRY Fake_Uniform1fARB(GLint location, GLfloat x)
{
    char text[128];
    snprintf(text, sizeof(text), "Uniform1fARB(%d,%g)", location, x);
    Record(text);
}
void APIENTRY Fake_Uniform2fARB(GLint location, GLfloat x, GLfloat y)
{
    char text[128];
    snprintf(text, sizeof(text), "Uniform2fARB(%d,%g,%g)", location, x, y);
    Record(text);
}
void APIENTRY Fake_Uniform3fARB(GLint location, GLfloat x, GLfloat y, GLfloat z)
{
    char text[128];
    snprintf(text, sizeof(text), "Uniform3fARB(%d,%g,%g,%g)", location, x, y, z);
    Record(text);
}
void APIENTRY Fake_UniformMatrix4fvARB(GLint location, GLsizei, GLboolean, const GLfloat *)
{
    Record("UniformMatrix4fvARB(" + std::to_string(location) + ")");
}

}  // namespace

void Install(bool glsl)
{
#define JGL_ENTRY(ret, name, params, args, logged) jgl##name = Fake_##name;
#include "renderer/jgl_entries.h"
#undef JGL_ENTRY
    jglEnable = Fake2_Enable;
    jglDisable = Fake2_Disable;
    jglEnableClientState = Fake2_EnableClientState;
    jglDisableClientState = Fake2_DisableClientState;
    jglBindTexture = Fake2_BindTexture;
    jglDrawElements = Fake2_DrawElements;
    jglBlendFunc = Fake2_BlendFunc;
    jglDepthMask = Fake2_DepthMask;
    jglCullFace = Fake2_CullFace;
    jglDepthFunc = Fake2_DepthFunc;
    jglGetIntegerv = Fake2_GetIntegerv;
    jglGetFloatv = Fake2_GetFloatv;
    jglGetString = Fake2_GetString;
    jglColor3f = Fake2_Color3f;
    jglCopyTexSubImage2D = Fake2_CopyTexSubImage2D;

    jglActiveTextureARB = Fake_ActiveTextureARB;
    jglClientActiveTextureARB = Fake_ClientActiveTextureARB;
    jglMultiTexCoord2fARB = Fake_MultiTexCoord2fARB;
    jglLockArraysEXT = Fake_LockArraysEXT;
    jglUnlockArraysEXT = Fake_UnlockArraysEXT;
    jglVertexAttribPointerARB = Fake_VertexAttribPointerARB;
    jglEnableVertexAttribArrayARB = Fake_EnableVertexAttribArrayARB;
    jglDisableVertexAttribArrayARB = Fake_DisableVertexAttribArrayARB;
    jglCreateProgramObjectARB = Fake_CreateProgramObjectARB;
    jglCreateShaderObjectARB = Fake_CreateShaderObjectARB;
    jglShaderSourceARB = Fake_ShaderSourceARB;
    jglCompileShaderARB = Fake_CompileShaderARB;
    jglAttachObjectARB = Fake_AttachObjectARB;
    jglDeleteObjectARB = Fake_DeleteObjectARB;
    jglBindAttribLocationARB = Fake_BindAttribLocationARB;
    jglLinkProgramARB = Fake_LinkProgramARB;
    jglValidateProgramARB = Fake_ValidateProgramARB;
    jglUseProgramObjectARB = Fake_UseProgramObjectARB;
    jglGetObjectParameterivARB = Fake_GetObjectParameterivARB;
    jglGetInfoLogARB = Fake_GetInfoLogARB;
    jglGetShaderSourceARB = Fake_GetShaderSourceARB;
    jglGetUniformLocationARB = Fake_GetUniformLocationARB;
    jglGetActiveUniformARB = Fake_GetActiveUniformARB;
    jglUniform1iARB = Fake_Uniform1iARB;
    jglUniform1fARB = Fake_Uniform1fARB;
    jglUniform2fARB = Fake_Uniform2fARB;
    jglUniform3fARB = Fake_Uniform3fARB;
    jglUniformMatrix4fvARB = Fake_UniformMatrix4fvARB;

    glExtCaps.shadingLanguage100 = glExtCaps.shaderObjects = glExtCaps.vertexShader = glExtCaps.fragmentShader =
        glExtCaps.vertexProgram = glsl ? 1 : 0;
    script = Script{};
    objects.clear();
    nextObject = 1;
    Clear();
}

Script &Config(void) { return script; }

const std::vector<std::string> &Calls(void) { return calls; }

void Clear(void)
{
    calls.clear();
    sources.clear();
    deleted.clear();
}

int Count(const std::string &call)
{
    int n = 0;
    for (const std::string &c : calls)
        n += c == call;
    return n;
}

int CountPrefix(const std::string &prefix)
{
    int n = 0;
    for (const std::string &c : calls)
        n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
}

const std::vector<std::string> &Sources(void) { return sources; }

const std::vector<unsigned> &DeletedObjects(void) { return deleted; }

}  // namespace fakegl
