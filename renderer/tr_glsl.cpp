// The GLSL programs of the lit and special stages: built once at renderer
// start-up through the ARB shader-object entry points, their samplers fixed
// to texture units at build time, deleted at shutdown.  Any build failure
// (missing source, compile, link or validation error, an oversized log) is
// a drop error carrying the compiler's or linker's own text.
#include "renderer/tr_local.h"

GPUProgram gpuPrograms[GPU_PROGRAM_COUNT];

namespace {

enum {
#define GPU_UNIFORM_INDEX(name) UNIFORM_##name,
    GPU_UNIFORM_LIST(GPU_UNIFORM_INDEX)
#undef GPU_UNIFORM_INDEX
    UNIFORM_COUNT
};

constexpr const char *uniformNames[UNIFORM_COUNT] = {
#define GPU_UNIFORM_NAME(name) #name,
    GPU_UNIFORM_LIST(GPU_UNIFORM_NAME)
#undef GPU_UNIFORM_NAME
};

// Location field of a record by uniform index (the fields follow the
// table's order right after `attribs`).
int32_t *UniformField(GPUProgram *record, int uniform)
{
    static_assert(sizeof(GPUProgram) == (2 + UNIFORM_COUNT) * sizeof(int32_t), "record layout");
    return &record->u_ColorMap + uniform;
}

struct Sampler {
    int uniform;
    int unit;
};

struct ProgramDesc {
    const char *name;
    int attribs;
    Sampler samplers[5];
    int samplerCount;
    int perDraw[6];     // uniforms the drawing routine writes
    int perDrawCount;
};

constexpr ProgramDesc programTable[GPU_PROGRAM_COUNT] = {
    {"generic_single", 0x103, {{UNIFORM_u_ColorMap, 0}}, 1, {}, 0},
    {"lighting_D_direct", 0x83, {{UNIFORM_u_DiffuseMap, 0}}, 1,
     {UNIFORM_u_AmbientColor, UNIFORM_u_LightDir, UNIFORM_u_LightColor}, 3},
    {"lighting_DB_direct", 0xe7, {{UNIFORM_u_DiffuseMap, 0}, {UNIFORM_u_NormalMap, 1}}, 2,
     {UNIFORM_u_AmbientColor, UNIFORM_u_LightDir, UNIFORM_u_LightColor}, 3},
    {"lighting_DBS_direct", 0xef, {{UNIFORM_u_DiffuseMap, 0}, {UNIFORM_u_NormalMap, 1}, {UNIFORM_u_SpecularMap, 2}}, 3,
     {UNIFORM_u_ViewOrigin, UNIFORM_u_AmbientColor, UNIFORM_u_LightDir, UNIFORM_u_LightColor,
      UNIFORM_u_SpecularExponent}, 5},
    {"lighting_D_omni", 0x83,
     {{UNIFORM_u_DiffuseMap, 0}, {UNIFORM_u_AttenuationMapXY, 1}, {UNIFORM_u_AttenuationMapZ, 2}}, 3,
     {UNIFORM_u_LightOrigin, UNIFORM_u_LightColor}, 2},
    {"lighting_DB_omni", 0xe7,
     {{UNIFORM_u_DiffuseMap, 0}, {UNIFORM_u_NormalMap, 1}, {UNIFORM_u_AttenuationMapXY, 2},
      {UNIFORM_u_AttenuationMapZ, 3}}, 4,
     {UNIFORM_u_LightOrigin, UNIFORM_u_LightColor}, 2},
    {"lighting_DBS_omni", 0xef,
     {{UNIFORM_u_DiffuseMap, 0}, {UNIFORM_u_NormalMap, 1}, {UNIFORM_u_SpecularMap, 2},
      {UNIFORM_u_AttenuationMapXY, 3}, {UNIFORM_u_AttenuationMapZ, 4}}, 5,
     {UNIFORM_u_ViewOrigin, UNIFORM_u_LightOrigin, UNIFORM_u_LightColor, UNIFORM_u_SpecularExponent}, 4},
    {"lighting_D_radiosity", 0x93, {{UNIFORM_u_DiffuseMap, 0}, {UNIFORM_u_LightMap, 1}}, 2, {}, 0},
    {"lighting_DB_radiosity", 0xf7,
     {{UNIFORM_u_DiffuseMap, 0}, {UNIFORM_u_NormalMap, 1}, {UNIFORM_u_LightMap, 2}, {UNIFORM_u_DeluxeMap, 3}}, 4,
     {}, 0},
    {"lighting_DBS_radiosity", 0xff,
     {{UNIFORM_u_DiffuseMap, 0}, {UNIFORM_u_NormalMap, 1}, {UNIFORM_u_SpecularMap, 2}, {UNIFORM_u_LightMap, 3},
      {UNIFORM_u_DeluxeMap, 4}}, 5,
     {UNIFORM_u_ViewOrigin, UNIFORM_u_SpecularExponent}, 2},
    {"reflection_C", 0x81, {{UNIFORM_u_ColorMap, 0}}, 1, {UNIFORM_u_ViewOrigin}, 1},
    {"refraction_C", 0x81, {{UNIFORM_u_ColorMap, 0}}, 1,
     {UNIFORM_u_ViewOrigin, UNIFORM_u_RefractionIndex, UNIFORM_u_FresnelPower, UNIFORM_u_FresnelScale,
      UNIFORM_u_FresnelBias}, 5},
    {"dispersion_C", 0x81, {{UNIFORM_u_ColorMap, 0}}, 1,
     {UNIFORM_u_ViewOrigin, UNIFORM_u_EtaRatio, UNIFORM_u_FresnelPower, UNIFORM_u_FresnelScale,
      UNIFORM_u_FresnelBias}, 5},
    {"skybox", 0x81, {{UNIFORM_u_ColorMap, 0}}, 1, {UNIFORM_u_ViewOrigin}, 1},
    {"heatHaze", 0x3, {{UNIFORM_u_ColorMap, 0}, {UNIFORM_u_NormalMap, 1}}, 2,
     {UNIFORM_u_DeformMagnitude, UNIFORM_u_FBufScale, UNIFORM_u_NPotScale, UNIFORM_u_ProjectionMatrixTranspose}, 4},
    {"blur", 0x1, {{UNIFORM_u_ColorMap, 0}, {UNIFORM_u_ContrastMap, 1}}, 2,
     {UNIFORM_u_BlurMagnitude, UNIFORM_u_FBufScale, UNIFORM_u_NPotScale}, 3},
    {"contrast", 0x1, {{UNIFORM_u_ColorMap, 0}}, 1, {UNIFORM_u_FBufScale, UNIFORM_u_NPotScale}, 2},
};

// The generic attribute names, for mask bits 0x2 .. 0x40 in order.
constexpr const char *attributeNames[6] = {
    "attr_TexCoord0", "attr_TexCoord1", "attr_TexCoord2", "attr_TexCoord3", "attr_Tangent", "attr_Binormal",
};

enum { INFO_BUFFER_SIZE = 4096, PATH_BUFFER_SIZE = 64, ACTIVE_NAME_SIZE = 1000 };
char infoBuffer[INFO_BUFFER_SIZE];

}  // namespace

// ---------------------------------------------------------------------------

int R_GLSLAvailable(void)
{
    if (!glExtCaps.shadingLanguage100 || !glExtCaps.shaderObjects || !glExtCaps.vertexShader ||
        !glExtCaps.fragmentShader || !glExtCaps.vertexProgram)
        return 0;
    // Every entry point the programs and their drawing call; a driver that
    // lists the extensions but lacks one of them must not be called through.
    const void *const needed[] = {
        (const void *)jglCreateProgramObjectARB, (const void *)jglCreateShaderObjectARB,
        (const void *)jglShaderSourceARB, (const void *)jglCompileShaderARB, (const void *)jglAttachObjectARB,
        (const void *)jglDeleteObjectARB, (const void *)jglLinkProgramARB, (const void *)jglValidateProgramARB,
        (const void *)jglUseProgramObjectARB, (const void *)jglGetObjectParameterivARB,
        (const void *)jglGetInfoLogARB, (const void *)jglGetShaderSourceARB, (const void *)jglGetUniformLocationARB,
        (const void *)jglGetActiveUniformARB, (const void *)jglUniform1iARB, (const void *)jglUniform1fARB,
        (const void *)jglUniform2fARB, (const void *)jglUniform3fARB, (const void *)jglUniformMatrix4fvARB,
        (const void *)jglBindAttribLocationARB, (const void *)jglVertexAttribPointerARB,
        (const void *)jglEnableVertexAttribArrayARB, (const void *)jglDisableVertexAttribArrayARB,
        (const void *)jglActiveTextureARB, (const void *)jglClientActiveTextureARB,
    };
    for (const void *p : needed)
        if (!p)
            return 0;
    return 1;
}

const char *RB_GPUProgramName(int index)
{
    return index >= 0 && index < GPU_PROGRAM_COUNT ? programTable[index].name : "";
}

// The info log or source text of an object into the shared buffer.  GL
// counts the terminator in the length it reports: a text of 4095
// characters needs all 4096 bytes, one of 4096 does not fit.
static const char *RB_ObjectText(uint32_t object, GLenum lengthName,
                                 void(APIENTRY *get)(GLhandleARB, GLsizei, GLsizei *, GLcharARB *),
                                 const char *tooLong)
{
    GLint length = 0;
    jglGetObjectParameterivARB(object, lengthName, &length);
    if (length > INFO_BUFFER_SIZE)
        ri.Error(ERRLVL_DROP, "%s", tooLong);
    infoBuffer[0] = 0;
    GLsizei written = 0;
    if (length > 0)
        get(object, INFO_BUFFER_SIZE, &written, infoBuffer);
    infoBuffer[written >= 0 && written < INFO_BUFFER_SIZE ? written : INFO_BUFFER_SIZE - 1] = 0;
    return infoBuffer;
}

const char *RB_PrintInfoLog(uint32_t object)
{
    return RB_ObjectText(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, jglGetInfoLogARB,
                         "RB_PrintInfoLog: max length >= sizeof(msg)");
}

const char *RB_PrintShaderSource(uint32_t object)
{
    return RB_ObjectText(object, GL_OBJECT_SHADER_SOURCE_LENGTH_ARB, jglGetShaderSourceARB,
                         "RB_PrintShaderSource: max length >= sizeof(msg)");
}

void RB_LoadGPUShader(unsigned shaderType, uint32_t program, const char *name)
{
    char path[PATH_BUFFER_SIZE];
    Com_sprintf(path, sizeof(path), shaderType == GL_VERTEX_SHADER_ARB ? "glsl/%s_vp.glsl" : "glsl/%s_fp.glsl", name);
    ri.Print(PRINT_PLAIN, "...loading '%s'\n", path);

    void *buffer = nullptr;
    const int length = ri.FS_ReadFile(path, &buffer);
    if (length < 0 || !buffer)
        ri.Error(ERRLVL_DROP, "Couldn't load %s", path);

    const GLhandleARB shader = jglCreateShaderObjectARB(shaderType);
    const GLcharARB *source = (const GLcharARB *)buffer;
    const GLint sourceLength = length;
    jglShaderSourceARB(shader, 1, &source, &sourceLength);
    jglCompileShaderARB(shader);
    ri.FS_FreeFile(buffer);

    GLint compiled = 0;
    jglGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    if (!compiled) {
        const char *log = RB_PrintInfoLog(shader);
        jglDeleteObjectARB(shader);
        ri.Error(ERRLVL_DROP, "Couldn't compile %s", log);
    }
    jglAttachObjectARB(program, shader);
    jglDeleteObjectARB(shader);     // kept by GL while attached
}

// One checked step of a program's build: the status after it, else a drop
// error with the program's log.
static void RB_ProgramStep(uint32_t program, void(APIENTRY *step)(GLhandleARB), GLenum status, const char *failure)
{
    step(program);
    GLint ok = 0;
    jglGetObjectParameterivARB(program, status, &ok);
    if (!ok)
        ri.Error(ERRLVL_DROP, "%s\nshaders failed to %s", RB_PrintInfoLog(program), failure);
}

void RB_LinkGPUProgram(uint32_t program)
{
    RB_ProgramStep(program, jglLinkProgramARB, GL_OBJECT_LINK_STATUS_ARB, "link");
}

void RB_ValidateGPUProgram(uint32_t program)
{
    RB_ProgramStep(program, jglValidateProgramARB, GL_OBJECT_VALIDATE_STATUS_ARB, "validate");
}

void RB_ShowActiveUniforms(uint32_t program)
{
    jglUseProgramObjectARB(program);
    GLint count = 0;
    jglGetObjectParameterivARB(program, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &count);
    for (GLint i = 0; i < count; i++) {
        GLcharARB name[ACTIVE_NAME_SIZE];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = 0;
        jglGetActiveUniformARB(program, (GLuint)i, ACTIVE_NAME_SIZE, &length, &size, &type, name);
        name[ACTIVE_NAME_SIZE - 1] = 0;
        ri.Print(PRINT_DEVELOPER, "active uniform: '%s'\n", name);
    }
    jglUseProgramObjectARB(0);
}

void RB_CreateGPUProgram(GPUProgram *record, const char *name, int attribs, int fragmentFollows)
{
    const GLhandleARB program = jglCreateProgramObjectARB();
    record->program = program;
    record->attribs = attribs;
    RB_LoadGPUShader(GL_VERTEX_SHADER_ARB, program, name);
    if (fragmentFollows)
        RB_LoadGPUShader(GL_FRAGMENT_SHADER_ARB, program, name);
    for (int bit = 0; bit < 6; bit++)
        if (attribs & (ATTR_TEXCOORD0 << bit))
            jglBindAttribLocationARB(program, ATTR_FIRST_GENERIC_INDEX + bit, attributeNames[bit]);
    RB_LinkGPUProgram(program);
}

void RB_InitGPUShaders(void)
{
    ri.Print(PRINT_PLAIN, "------- RB_InitGPUShaders -------\n");
    if (!R_GLSLAvailable())
        return;
    const int start = ri.Milliseconds();

    for (int p = 0; p < GPU_PROGRAM_COUNT; p++) {
        const ProgramDesc &desc = programTable[p];
        GPUProgram *record = &gpuPrograms[p];
        ri.Print(PRINT_DEVELOPER, "------- GPU shader -------\n");
        RB_CreateGPUProgram(record, desc.name, desc.attribs, 1);

        for (int u = 0; u < UNIFORM_COUNT; u++)
            *UniformField(record, u) = -1;
        for (int s = 0; s < desc.samplerCount; s++)
            *UniformField(record, desc.samplers[s].uniform) =
                jglGetUniformLocationARB(record->program, uniformNames[desc.samplers[s].uniform]);
        for (int u = 0; u < desc.perDrawCount; u++)
            *UniformField(record, desc.perDraw[u]) = jglGetUniformLocationARB(record->program, uniformNames[desc.perDraw[u]]);

        jglUseProgramObjectARB(record->program);
        for (int s = 0; s < desc.samplerCount; s++)
            jglUniform1iARB(*UniformField(record, desc.samplers[s].uniform), desc.samplers[s].unit);
        jglUseProgramObjectARB(0);

        RB_ValidateGPUProgram(record->program);
        RB_ShowActiveUniforms(record->program);
    }

    ri.Print(PRINT_PLAIN, "GPU Shaders load time = %5.2f seconds\n", (ri.Milliseconds() - start) / 1000.0);
}

void RB_ShutdownGPUShaders(void)
{
    ri.Print(PRINT_PLAIN, "------- RB_ShutdownGPUShaders -------\n");
    if (!R_GLSLAvailable())
        return;
    GL_UseProgram(0);
    for (GPUProgram &record : gpuPrograms) {
        if (record.program) {
            jglDeleteObjectARB(record.program);
            record.program = 0;
        }
    }
}
