// The GPU programs: one record per GLSL program, built at renderer start-up
// from "glsl/<name>_vp.glsl" and "glsl/<name>_fp.glsl" and read by the stage
// drawing routines (program object, consumed arrays, uniform locations).
#pragma once

#include <stdint.h>

// Arrays a program consumes (also the vertex-array state word's bits).
enum : int {
    ATTR_POSITION = 0x1,        // fixed-function vertex array, always on
    ATTR_TEXCOORD0 = 0x2,       // generic attribute 8 "attr_TexCoord0"
    ATTR_TEXCOORD1 = 0x4,       // 9
    ATTR_TEXCOORD2 = 0x8,       // 10
    ATTR_TEXCOORD3 = 0x10,      // 11
    ATTR_TANGENT = 0x20,        // 12 "attr_Tangent"
    ATTR_BINORMAL = 0x40,       // 13 "attr_Binormal"
    ATTR_NORMAL = 0x80,         // fixed-function normal array
    ATTR_COLOR = 0x100,         // fixed-function colour array
    ATTR_FIRST_GENERIC_INDEX = 8,
};

// The uniforms any program may declare, in record order.
#define GPU_UNIFORM_LIST(X) \
    X(u_ColorMap) X(u_ContrastMap) X(u_DiffuseMap) X(u_NormalMap) X(u_SpecularMap) X(u_LightMap) \
    X(u_DeluxeMap) X(u_AttenuationMapXY) X(u_AttenuationMapZ) X(u_ViewOrigin) X(u_AmbientColor) \
    X(u_LightDir) X(u_LightOrigin) X(u_LightColor) X(u_SpecularExponent) X(u_RefractionIndex) \
    X(u_FresnelPower) X(u_FresnelScale) X(u_FresnelBias) X(u_EtaRatio) X(u_DeformMagnitude) \
    X(u_BlurMagnitude) X(u_FBufScale) X(u_NPotScale) X(u_ProjectionMatrixTranspose)

struct GPUProgram {
    uint32_t program;           // 0 = not built
    int32_t attribs;            // ATTR_* mask
#define GPU_UNIFORM_FIELD(name) int32_t name;
    GPU_UNIFORM_LIST(GPU_UNIFORM_FIELD)
#undef GPU_UNIFORM_FIELD
};

// The programs, in build (and shutdown) order.
enum {
    GPU_GENERIC_SINGLE,
    GPU_LIGHTING_D_DIRECT,
    GPU_LIGHTING_DB_DIRECT,
    GPU_LIGHTING_DBS_DIRECT,
    GPU_LIGHTING_D_OMNI,
    GPU_LIGHTING_DB_OMNI,
    GPU_LIGHTING_DBS_OMNI,
    GPU_LIGHTING_D_RADIOSITY,
    GPU_LIGHTING_DB_RADIOSITY,
    GPU_LIGHTING_DBS_RADIOSITY,
    GPU_REFLECTION_C,
    GPU_REFRACTION_C,
    GPU_DISPERSION_C,
    GPU_SKYBOX,
    GPU_HEATHAZE,
    GPU_BLUR,
    GPU_CONTRAST,
    GPU_PROGRAM_COUNT
};

extern GPUProgram gpuPrograms[GPU_PROGRAM_COUNT];

void RB_InitGPUShaders(void);
void RB_ShutdownGPUShaders(void);
void RB_CreateGPUProgram(GPUProgram *record, const char *name, int attribs, int fragmentFollows);
void RB_LoadGPUShader(unsigned shaderType, uint32_t program, const char *name);
void RB_LinkGPUProgram(uint32_t program);
void RB_ValidateGPUProgram(uint32_t program);
void RB_ShowActiveUniforms(uint32_t program);
// Both return a fixed 4096-byte buffer of their own, overwritten by the
// next call; a text that would not fit is a drop error.
const char *RB_PrintInfoLog(uint32_t object);
const char *RB_PrintShaderSource(uint32_t object);
// The name of a program of the table ("generic_single", ...).
const char *RB_GPUProgramName(int index);

// Vertex arrays (tr_arrays.cpp)
void GL_VertexAttribsState(int mask);
void GL_VertexAttribPointers(void);
struct TessBuffer;
void RB_DrawTris(TessBuffer *input);
void RB_DrawNormals(TessBuffer *input);
void RB_DrawTangentSpaces(TessBuffer *input);
