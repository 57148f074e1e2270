// The tesselation buffer: the one vertex and index buffer the back end draws
// everything through, the stage iterators that flush it, the shade
// calculations that prepare each stage's colours and coordinates in it, the
// stage drawing routines, the GPU programs and the vertex-array state.
//
// BUFFER
//   RB_BeginSurface opens `tess` for one shader; tesselators append
//   vertexes and triangles (room made by RB_CheckOverflow); RB_EndSurface
//   runs the iterator chosen at begin and empties the buffer.  The per-vertex
//   arrays are parallel and 16-byte strided where GL reads them directly.
//   The last index slot and the last vertex's x stay 0 unless something
//   wrote past the limits: RB_EndSurface checks them as sentinels.
//
// TIME
//   shaderTime is seconds: the scene's float time minus the shader's remap
//   offset, held at clampTime once that is reached.
#pragma once

#include "renderer/tr_shader.h"
#include "renderer/tr_glsl.h"

enum {
    SHADER_MAX_VERTEXES = 1000,
    SHADER_MAX_INDEXES = 6000,
};

// Which pass the back end is drawing; fixed when the buffer opens.
enum {
    ITERATOR_AMBIENT = 0,
    ITERATOR_LIGHTING = 1,
    ITERATOR_LIGHTING_STENCIL = 2,
};

struct TessBuffer {
    int32_t indexes[SHADER_MAX_INDEXES];
    alignas(16) float xyz[SHADER_MAX_VERTEXES][4];
    alignas(16) float tangents[SHADER_MAX_VERTEXES][4];
    alignas(16) float binormals[SHADER_MAX_VERTEXES][4];
    alignas(16) float normals[SHADER_MAX_VERTEXES][4];
    float texCoords[SHADER_MAX_VERTEXES][2][2];     // [0] surface s,t; [1] lightmap s,t
    uint8_t vertexColors[SHADER_MAX_VERTEXES][4];
    uint8_t stageColors[SHADER_MAX_VERTEXES][4];
    int32_t stageTexCoordsShared[NUM_STAGE_TEXTURES];
    float stageTexCoords[NUM_STAGE_TEXTURES][SHADER_MAX_VERTEXES][2];
    float stageTexMatrices[NUM_STAGE_TEXTURES][16];
    uint8_t constantColor255[SHADER_MAX_VERTEXES][4];
    ShaderRecord *shader;
    ShaderRecord *lightShader;
    float shaderTime;
    int32_t fogNum;
    int32_t skipTangentSpace;
    int32_t numLightIndexes;
    int32_t *lightIndexes;
    int32_t numIndexes;
    int32_t numVertexes;
    int32_t numPasses;
    int32_t iteratorKind;       // ITERATOR_*
    void (*currentStageIterator)(void);
    ShaderStage **stages;       // the shader's stage list, ended by a null
};
extern TessBuffer tess;

struct RenderLight;

// ---------------------------------------------------------------------------
// Buffer and iterators (tr_shade.cpp)
void RB_InitTessBuffer(void);
void RB_BeginSurface(ShaderRecord *shader, ShaderRecord *lightShader, int fogNum, int skipTangentSpace,
                     int numLightIndexes, int32_t *lightIndexes);
void RB_EndSurface(void);
void RB_StageIteratorGeneric(void);
void RB_StageIteratorLighting(void);
void RB_StageIteratorLighting2(void);

// Stage preparation and drawing (tr_shade.cpp)
void RB_ComputeStageColors(const ShaderStage *stage);
void RB_ComputeStageTexCoords(const ShaderStage *stage);
void RB_ComputeLightStageMatrix(RenderLight *light, const ShaderStage *xyStage);
void RB_BindStageTexture(const StageTexture *texture);
void RB_FogPass(void);

// Drawing routines: the index of the stage in tess.stages, or for the
// per-light interactions the light, the surface stage and the light
// shader's XY and Z attenuation stages.
void RB_DrawColorStage(int index);
void RB_DrawStageBlack(int index);
void RB_DrawLightmapStage(int index);
void RB_DrawDeluxemapStage(int index);
void RB_DrawLightmappedFixed(int index);
void RB_DrawDirectD(int index);
void RB_DrawDirectDB(int index);
void RB_DrawDirectDBS(int index);
void RB_DrawInteractionD(RenderLight *light, const ShaderStage *stage, const ShaderStage *xyStage,
                         const ShaderStage *zStage);
void RB_DrawInteractionDB(RenderLight *light, const ShaderStage *stage, const ShaderStage *xyStage,
                          const ShaderStage *zStage);
void RB_DrawInteractionDBS(RenderLight *light, const ShaderStage *stage, const ShaderStage *xyStage,
                           const ShaderStage *zStage);
void RB_DrawRadiosityD(int index);
void RB_DrawRadiosityDB(int index);
void RB_DrawRadiosityDBS(int index);
void RB_DrawReflectionStage(int index);
void RB_DrawRefractionStage(int index);
void RB_DrawDispersionStage(int index);
void RB_DrawSkyboxStage(int index);
void RB_DrawHeatHazeStage(int index);
void RB_DrawBloomStage(int index);

// ---------------------------------------------------------------------------
// GPU programs (tr_glsl.cpp)

// 1 when GLSL may be used: the shading-language flag is set and every
// extension row whose entry points the programs call is on, with no null
// pointer among them.
int R_GLSLAvailable(void);

// ---------------------------------------------------------------------------
// Shade calculations (tr_shade_calc.cpp)
float *TableForFunc(int function);
float Calc_EvalWave(const WaveParams *wave);
float Calc_EvalWaveClamped(const WaveParams *wave);
int Calc_RoundToInt(float value);
void Calc_ToEntityFrame(const vec3f_t in, vec3f_t out);

void Calc_DeformVertexes(void);
void Calc_DeformWave(const VertexDeform *ds);
void Calc_DeformNormals(const VertexDeform *ds);
void Calc_DeformBulge(const VertexDeform *ds);
void Calc_DeformMove(const VertexDeform *ds);
void Calc_Autosprite(void);
void Calc_Autosprite2(void);
void Calc_DeformText(const char *text);

void Calc_ColorFromEntity(void);
void Calc_ColorFromOneMinusEntity(void);
void Calc_WaveColor(const WaveParams *wave);
void Calc_DiffuseLighting(void);
void Calc_ColorFromExpression(const ShaderStage *stage);
void Calc_ColorFromChannelExpressions(const ShaderStage *stage);
void Calc_AlphaFromEntity(void);
void Calc_AlphaFromOneMinusEntity(void);
void Calc_SpecularAlpha(void);
void Calc_WaveAlpha(const WaveParams *wave);
void Calc_AlphaFromExpression(const ShaderStage *stage);

void Calc_EnvironmentTexCoords(float (*st)[2]);
void Calc_FogTexCoords(float (*st)[2]);
void Calc_TransformTexCoords(const TexCoordModifier *tm, float (*st)[2]);
void Calc_TurbTexCoords(const WaveParams *wave, float (*st)[2]);
void Calc_ScrollTexCoords(const float scroll[2], float (*st)[2]);
void Calc_ScaleTexCoords(const float scale[2], float (*st)[2]);
void Calc_StretchTexCoords(const WaveParams *wave, float (*st)[2]);
void Calc_RotateTexCoords(float degreesPerSecond, float (*st)[2]);
void Calc_ExprTranslateTexCoords(const TexCoordModifier *tm, float (*st)[2]);
void Calc_ExprScaleTexCoords(const TexCoordModifier *tm, float (*st)[2]);
void Calc_ExprCenterScaleTexCoords(const TexCoordModifier *tm, float (*st)[2]);
void Calc_ExprRotateTexCoords(const TexCoordModifier *tm, float (*st)[2]);
// The 4x4 rotation about the texture centre that an expression rotate
// stands for (also turns a light's attenuation).
void Calc_ExprRotateMatrix(const ShaderExpression *rotate, float out[16]);

void Calc_FogModulateRGB(void);
void Calc_FogModulateRGBA(void);
void Calc_FogModulateAlpha(void);
