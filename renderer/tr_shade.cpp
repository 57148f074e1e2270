// The tesselation buffer's life (begin, end, the overflow sentinels), the
// three stage iterators and the dispatch of each stage to its drawing
// routine, the per-stage preparation of colours, texture coordinates and the
// light-stage matrix, and the drawing routines themselves: fixed-function,
// GLSL and the fog pass.
//
// Every routine draws the whole index list once as indexed triangles of
// 32-bit indexes; the vertex array was set (and locked) by the iterator.
#include "renderer/tr_local.h"

TessBuffer tess;

namespace {

// Constants of the GLSL drawing.
constexpr float AMBIENT_SCALE = 1.0f / 850.0f;
constexpr float DIRECTED_SCALE = 1.0f / 255.0f;
constexpr float SPECULAR_EXPONENT = 32.0f;

constexpr float DEFAULT_REFRACTION_INDEX = 1.0f;
constexpr float DEFAULT_FRESNEL_POWER = 2.0f;
constexpr float DEFAULT_FRESNEL_SCALE = 2.0f;
constexpr float DEFAULT_FRESNEL_BIAS = 1.0f;
constexpr float DEFAULT_ETA = 1.1f;
constexpr float DEFAULT_ETA_DELTA = -0.02f;
constexpr float DEFAULT_DEFORM_MAGNITUDE = 1.0f;
constexpr float DEFAULT_BLUR_MAGNITUDE = 0.125f;

const float identityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

void LogText(const char *text)
{
    if (r_logFile && r_logFile->intValue)
        GLimp_LogText(text);
}

void LoadTextureMatrix(const float *m)
{
    jglMatrixMode(GL_TEXTURE);
    jglLoadMatrixf(m);
    jglMatrixMode(GL_MODELVIEW);
}

void DrawIndexes(void)
{
    jglDrawElements(GL_TRIANGLES, tess.numIndexes, GL_UNSIGNED_INT, tess.indexes);
}

const ShaderStage *StageAt(int index) { return tess.stages[index]; }

// Selects a unit, binds the image and loads the texture matrix when given.
void BindUnit(int unit, ImageRecord *image, const float *matrix)
{
    GL_SelectTexture(unit);
    GL_Bind(image);
    if (matrix)
        LoadTextureMatrix(matrix);
}

void BindUnitStage(int unit, const StageTexture *texture, const float *matrix)
{
    GL_SelectTexture(unit);
    RB_BindStageTexture(texture);
    if (matrix)
        LoadTextureMatrix(matrix);
}

// Opening of a fixed-function draw: no program, the arrays, unit 0's
// coordinate array on.
void FixedFunctionBegin(int mask, const float (*coords)[2])
{
    GL_UseProgram(0);
    GL_VertexAttribsState(mask);
    GL_VertexAttribPointers();
    GL_SelectTexture(0);
    jglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    jglTexCoordPointer(2, GL_FLOAT, 0, coords);
}

void FixedFunctionEnd(void)
{
    GL_SelectTexture(0);
    jglDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Opening of a GLSL draw: the program and its arrays.
const GPUProgram *ProgramBegin(int index)
{
    const GPUProgram *p = &gpuPrograms[index];
    GL_UseProgram(p->program);
    GL_VertexAttribsState(p->attribs);
    GL_VertexAttribPointers();
    return p;
}

void AddLightCounts(void)
{
    backEnd.counters.lightVertexCount += tess.numVertexes;
    backEnd.counters.lightIndexCount += tess.numIndexes;
    backEnd.counters.totalIndexCount += tess.numIndexes;
}

void Uniform3Clamped(int location, const float *v, float scale)
{
    jglUniform3fARB(location, Clamp01(v[0] * scale), Clamp01(v[1] * scale), Clamp01(v[2] * scale));
}

// The screen-copy scales of the post-processing programs.
void ScreenScales(const GPUProgram *p)
{
    const int w = glConfig.videoWidth, h = glConfig.videoHeight;
    if (w <= 0 || h <= 0)
        return;
    jglUniform2fARB(p->u_FBufScale, 1.0f / w, 1.0f / h);
    jglUniform2fARB(p->u_NPotScale, (float)w / Math_NextPowerOfTwo(w), (float)h / Math_NextPowerOfTwo(h));
}

void CopyScreenInto(ImageRecord *image)
{
    jglCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, image->uploadWidth, image->uploadHeight);
}

}  // namespace

// ---------------------------------------------------------------------------
// Buffer

void RB_InitTessBuffer(void)
{
    memset(&tess, 0, sizeof(tess));
    memset(tess.constantColor255, 255, sizeof(tess.constantColor255));
    if ((uintptr_t)tess.xyz & 15)
        Com_PrintToConsole("WARNING: tess.xyz not 16 byte aligned\n");
}

void RB_BeginSurface(ShaderRecord *shader, ShaderRecord *lightShader, int fogNum, int skipTangentSpace,
                     int numLightIndexes, int32_t *lightIndexes)
{
    if (shader->replacement)
        shader = shader->replacement;
    tess.stages = shader->stageList;
    tess.numIndexes = 0;
    tess.numVertexes = 0;
    tess.shader = shader;
    tess.numPasses = shader->stageCount;
    tess.lightShader = lightShader;

    if (tess.iteratorKind == ITERATOR_LIGHTING)
        tess.currentStageIterator = RB_StageIteratorLighting;
    else if (tess.iteratorKind == ITERATOR_LIGHTING_STENCIL)
        tess.currentStageIterator = RB_StageIteratorLighting2;
    else if (shader->hasSky)
        tess.currentStageIterator = Sky_StageIterator;
    else
        tess.currentStageIterator = RB_StageIteratorGeneric;

    tess.shaderTime = backEnd.scene.floatTime - shader->remapTimeOffset;
    if (shader->clampTime != 0.0f && tess.shaderTime >= shader->clampTime)
        tess.shaderTime = shader->clampTime;

    tess.fogNum = fogNum;
    tess.skipTangentSpace = skipTangentSpace;
    tess.numLightIndexes = numLightIndexes;
    tess.lightIndexes = lightIndexes;
}

void RB_EndSurface(void)
{
    if (tess.numIndexes == 0)
        return;
    if (tess.indexes[SHADER_MAX_INDEXES - 1] != 0)
        ri.Error(ERRLVL_DROP, "RB_EndSurface() - SHADER_MAX_INDEXES hit");
    if (tess.xyz[SHADER_MAX_VERTEXES - 1][0] != 0.0f)
        ri.Error(ERRLVL_DROP, "RB_EndSurface() - SHADER_MAX_VERTEXES hit");
    if (r_debugSort && r_debugSort->intValue && tess.shader->sortValue > r_debugSort->floatValue)
        return;

    BackEndCounters *c = &backEnd.counters;
    c->shaderCount++;
    c->vertexCount += tess.numVertexes;
    c->indexCount += tess.numIndexes;
    c->totalIndexCount += tess.numIndexes * tess.numPasses;

    // The messages of expressions evaluated while drawing name this shader.
    shaderRegistry.messageShaderName = tess.shader->name;
    tess.currentStageIterator();

    if (r_showTris && r_showTris->intValue)
        RB_DrawTris(&tess);
    if (r_showNormals && r_showNormals->intValue)
        RB_DrawNormals(&tess);
    if (r_showTangentSpaces && r_showTangentSpaces->intValue)
        RB_DrawTangentSpaces(&tess);

    tess.numIndexes = 0;
    LogText("----------\n");
}

// ---------------------------------------------------------------------------
// Iterators

namespace {

int polygonOffsetOn;
int stencilCullDisabled;

void IteratorOpen(const char *banner, int stencilVariant)
{
    Calc_DeformVertexes();

    if (r_logFile && r_logFile->intValue) {
        char line[MAX_STRING_CHARS];
        Com_sprintf(line, sizeof(line), banner, tess.shader->name);
        GLimp_LogText(line);
    }

    stencilCullDisabled = 0;
    if (!stencilVariant) {
        GL_SetCullType(tess.shader->cullMode);
    } else if (tess.shader->cullMode == 2) {
        jglDisable(GL_CULL_FACE);
        stencilCullDisabled = 1;
    } else {
        const int mirror = backEnd.view.mirrorView;
        if (tess.shader->cullMode == 1)
            jglCullFace(mirror ? GL_FRONT : GL_BACK);
        else
            jglCullFace(mirror ? GL_BACK : GL_FRONT);
    }

    polygonOffsetOn = tess.shader->polygonOffset;
    if (polygonOffsetOn) {
        jglEnable(GL_POLYGON_OFFSET_FILL);
        jglPolygonOffset(r_offsetfactor->floatValue, r_offsetunits->floatValue);
    }

    jglVertexPointer(3, GL_FLOAT, 16, tess.xyz);
    if (jglLockArraysEXT) {
        jglLockArraysEXT(0, tess.numVertexes);
        LogText("glLockArraysEXT\n");
    }
}

void IteratorClose(void)
{
    if (jglUnlockArraysEXT) {
        jglUnlockArraysEXT();
        LogText("glUnlockArraysEXT\n");
    }
    if (polygonOffsetOn)
        jglDisable(GL_POLYGON_OFFSET_FILL);
    if (stencilCullDisabled)
        jglEnable(GL_CULL_FACE);
}

int StageCondition(const ShaderStage *stage)
{
    return Expr_Evaluate(&stage->condition, 1.0f) != 0.0f;
}

// The drawing routine of one stage of the ambient pass.
void DrawAmbientStage(int index)
{
    const ShaderStage *stage = StageAt(index);
    const int noGLSL = !R_GLSLAvailable();
    const int dl2 = r_dynamiclight->intValue == 2;
    const int lm = r_showLightMaps->intValue != 0;
    const int dlx = tr.deluxeMapping && r_showDeluxeMaps->intValue;
    const int bump = r_bumpMapping->intValue != 0;
    const int spec = r_specular->intValue != 0;
    const int deluxe = tr.deluxeMapping != 0;

    switch (stage->kind) {
    case STAGE_COLOR: case STAGE_LIQUID: case STAGE_ATTENUATION_XY: case STAGE_ATTENUATION_Z:
        RB_DrawColorStage(index);
        break;
    case STAGE_DIFFUSE: case STAGE_COLLAPSED_DB_GENERIC: case STAGE_COLLAPSED_DBS_GENERIC:
        if (dl2)
            RB_DrawStageBlack(index);
        else
            RB_DrawColorStage(index);
        break;
    case STAGE_BUMP: case STAGE_SPECULAR: case STAGE_LIGHTMAP:
        break;
    case STAGE_HEATHAZE:
        if (!noGLSL)
            RB_DrawHeatHazeStage(index);
        break;
    case STAGE_BLOOM:
        if (!noGLSL)
            RB_DrawBloomStage(index);
        break;
    case STAGE_REFLECTION:
        if (!noGLSL)
            RB_DrawReflectionStage(index);
        break;
    case STAGE_REFRACTION:
        if (!noGLSL)
            RB_DrawRefractionStage(index);
        break;
    case STAGE_DISPERSION:
        if (!noGLSL)
            RB_DrawDispersionStage(index);
        break;
    case STAGE_SKYBOX:
        if (!noGLSL)
            RB_DrawSkyboxStage(index);
        break;
    case STAGE_COLLAPSED_D_LIGHTMAP: case STAGE_COLLAPSED_DB_LIGHTMAP: case STAGE_COLLAPSED_DBS_LIGHTMAP:
        if (lm)
            RB_DrawLightmapStage(index);
        else if (dlx)
            RB_DrawDeluxemapStage(index);
        else if (dl2)
            RB_DrawStageBlack(index);
        else if (noGLSL)
            RB_DrawLightmappedFixed(index);
        else if (stage->kind == STAGE_COLLAPSED_DBS_LIGHTMAP && deluxe && bump && spec)
            RB_DrawRadiosityDBS(index);
        else if (stage->kind != STAGE_COLLAPSED_D_LIGHTMAP && deluxe && bump)
            RB_DrawRadiosityDB(index);
        else
            RB_DrawRadiosityD(index);
        break;
    case STAGE_COLLAPSED_DB_DIRECT: case STAGE_COLLAPSED_DBS_DIRECT:
        if (dl2)
            RB_DrawStageBlack(index);
        else if (noGLSL)
            RB_DrawColorStage(index);
        else if (stage->kind == STAGE_COLLAPSED_DBS_DIRECT && bump && spec)
            RB_DrawDirectDBS(index);
        else if (bump)
            RB_DrawDirectDB(index);
        else
            RB_DrawDirectD(index);
        break;
    default:
        break;
    }
}

void DrawLightStage(RenderLight *light, const ShaderStage *stage, const ShaderStage *xyStage,
                    const ShaderStage *zStage)
{
    if (!R_GLSLAvailable())
        return;
    const int bump = r_bumpMapping->intValue != 0;
    const int spec = r_specular->intValue != 0;
    switch (stage->kind) {
    case STAGE_DIFFUSE: case STAGE_COLLAPSED_D_LIGHTMAP:
        RB_DrawInteractionD(light, stage, xyStage, zStage);
        break;
    case STAGE_COLLAPSED_DB_LIGHTMAP: case STAGE_COLLAPSED_DB_DIRECT: case STAGE_COLLAPSED_DB_GENERIC:
        if (bump)
            RB_DrawInteractionDB(light, stage, xyStage, zStage);
        else
            RB_DrawInteractionD(light, stage, xyStage, zStage);
        break;
    case STAGE_COLLAPSED_DBS_LIGHTMAP: case STAGE_COLLAPSED_DBS_DIRECT: case STAGE_COLLAPSED_DBS_GENERIC:
        if (bump && spec)
            RB_DrawInteractionDBS(light, stage, xyStage, zStage);
        else if (bump)
            RB_DrawInteractionDB(light, stage, xyStage, zStage);
        else
            RB_DrawInteractionD(light, stage, xyStage, zStage);
        break;
    default:
        break;
    }
}

void LightingStageLoop(void)
{
    RenderLight *light = backEnd.currentLight;
    if (!light || !tess.lightShader)
        return;
    ShaderStage **lightStages = tess.lightShader->stageList;
    const ShaderStage *zStage = lightStages[0];
    if (!zStage)
        return;
    for (int l = 1; l < MAX_SHADER_STAGES && lightStages[l]; l++) {
        const ShaderStage *xyStage = lightStages[l];
        if (xyStage->kind != STAGE_ATTENUATION_XY || !StageCondition(xyStage))
            continue;
        RB_ComputeLightStageMatrix(light, xyStage);
        for (int s = 0; s < MAX_SHADER_STAGES && tess.stages[s]; s++) {
            const ShaderStage *stage = tess.stages[s];
            if (!StageCondition(stage))
                continue;
            RB_ComputeStageTexCoords(stage);
            DrawLightStage(light, stage, xyStage, zStage);
        }
    }
}

}  // namespace

void RB_StageIteratorGeneric(void)
{
    IteratorOpen("--- RB_StageIteratorGeneric( %s ) ---\n", 0);
    for (int i = 0; i < MAX_SHADER_STAGES && tess.stages[i]; i++) {
        const ShaderStage *stage = tess.stages[i];
        if (!StageCondition(stage))
            continue;
        RB_ComputeStageColors(stage);
        RB_ComputeStageTexCoords(stage);
        DrawAmbientStage(i);
        // A collapsed stage carries its lightmap as texture 3.
        if (r_showLightMaps->intValue && (stage->textures[0].holdsLightmap || stage->textures[1].holdsLightmap ||
                                          stage->textures[3].holdsLightmap))
            break;
    }
    if (tess.fogNum && tess.shader->fogDepthTest)
        RB_FogPass();
    IteratorClose();
}

void RB_StageIteratorLighting(void)
{
    IteratorOpen("--- RB_StageIteratorLighting( %s ) ---\n", 0);
    LightingStageLoop();
    IteratorClose();
}

void RB_StageIteratorLighting2(void)
{
    IteratorOpen("--- RB_StageIteratorLighting2( %s ) ---\n", 1);
    LightingStageLoop();
    backEnd.counters.lightVertexCount += tess.numVertexes;
    backEnd.counters.lightIndexCount += tess.numIndexes;
    backEnd.counters.totalIndexCount += tess.numIndexes;
    IteratorClose();
}

// ---------------------------------------------------------------------------
// Stage preparation

void RB_BindStageTexture(const StageTexture *texture)
{
    if (texture->holdsCinematic) {
        ri.CIN_StepPlayback(texture->cinematicHandle);
        ri.CIN_UploadFrame(texture->cinematicHandle);
        return;
    }
    if (texture->frameCount <= 1) {
        GL_Bind(texture->images[0]);
        return;
    }
    int frame = Calc_RoundToInt(texture->framesPerSecond * tess.shaderTime * 1024.0f) >> 10;
    if (frame < 0)
        frame = 0;
    GL_Bind(texture->images[frame % texture->frameCount]);
}

void RB_ComputeStageColors(const ShaderStage *stage)
{
    const int n = tess.numVertexes;
    const float identityLight = tr.identityLight;

    switch (stage->rgbGen) {
    case CGEN_IDENTITY:
        memcpy(tess.stageColors, tess.constantColor255, n * 4);
        break;
    case CGEN_EXACT_VERTEX:
        memcpy(tess.stageColors, tess.vertexColors, n * 4);
        break;
    case CGEN_VERTEX:
        if (identityLight == 1.0f) {
            memcpy(tess.stageColors, tess.vertexColors, n * 4);
        } else {
            for (int i = 0; i < n; i++) {
                for (int k = 0; k < 3; k++)
                    tess.stageColors[i][k] = (uint8_t)(int)(tess.vertexColors[i][k] * identityLight);
                tess.stageColors[i][3] = tess.vertexColors[i][3];
            }
        }
        break;
    case CGEN_ONE_MINUS_VERTEX:
        for (int i = 0; i < n; i++) {
            for (int k = 0; k < 3; k++) {
                const int v = 255 - tess.vertexColors[i][k];
                tess.stageColors[i][k] = (uint8_t)(identityLight == 1.0f ? v : (int)(v * identityLight));
            }
        }
        break;
    case CGEN_CONST:
        for (int i = 0; i < n; i++)
            memcpy(tess.stageColors[i], stage->constColor, 4);
        break;
    case CGEN_ENTITY: Calc_ColorFromEntity(); break;
    case CGEN_ONE_MINUS_ENTITY: Calc_ColorFromOneMinusEntity(); break;
    case CGEN_WAVEFORM: Calc_WaveColor(&stage->colorWaveform); break;
    case CGEN_LIGHTING_DIFFUSE: Calc_DiffuseLighting(); break;
    case CGEN_EXPRESSION: Calc_ColorFromExpression(stage); break;
    case CGEN_CHANNEL_EXPRESSIONS: Calc_ColorFromChannelExpressions(stage); break;
    case CGEN_IDENTITY_LIGHTING:
    default:
        memset(tess.stageColors, tr.identityLightByte, n * 4);
        break;
    }

    switch (stage->alphaGen) {
    case AGEN_IDENTITY:
        if (stage->rgbGen != CGEN_IDENTITY && !(stage->rgbGen == CGEN_VERTEX && identityLight == 1.0f))
            for (int i = 0; i < n; i++)
                tess.stageColors[i][3] = 255;
        break;
    case AGEN_SKIP:
        break;
    case AGEN_VERTEX:
        if (stage->rgbGen != CGEN_VERTEX)
            for (int i = 0; i < n; i++)
                tess.stageColors[i][3] = tess.vertexColors[i][3];
        break;
    case AGEN_ONE_MINUS_VERTEX:
        for (int i = 0; i < n; i++)
            tess.stageColors[i][3] = (uint8_t)(255 - tess.vertexColors[i][3]);
        break;
    case AGEN_CONST:
        if (stage->rgbGen != CGEN_CONST)
            for (int i = 0; i < n; i++)
                tess.stageColors[i][3] = stage->constColor[3];
        break;
    case AGEN_PORTAL: {
        const float range = tess.shader->portalFadeRange;
        for (int i = 0; i < n; i++) {
            const float d = range != 0.0f ? Vec3_Distance(tess.xyz[i], backEnd.orientation.localEye) / range : 1.0f;
            tess.stageColors[i][3] = d <= 0.0f ? 0 : d >= 1.0f ? 255 : (uint8_t)(int)(255.0f * d);
        }
        break;
    }
    case AGEN_ENTITY: Calc_AlphaFromEntity(); break;
    case AGEN_ONE_MINUS_ENTITY: Calc_AlphaFromOneMinusEntity(); break;
    case AGEN_LIGHTING_SPECULAR: Calc_SpecularAlpha(); break;
    case AGEN_WAVEFORM: Calc_WaveAlpha(&stage->alphaWaveform); break;
    case AGEN_EXPRESSION: Calc_AlphaFromExpression(stage); break;
    default:
        break;
    }

    if (tess.fogNum) {
        switch (stage->fogAdjust) {
        case 1: Calc_FogModulateRGB(); break;
        case 2: Calc_FogModulateRGBA(); break;
        case 3: Calc_FogModulateAlpha(); break;
        default: break;
        }
    }
}

void RB_ComputeStageTexCoords(const ShaderStage *stage)
{
    const int n = tess.numVertexes;
    for (int b = 0; b < NUM_STAGE_TEXTURES; b++) {
        const StageTexture *tex = &stage->textures[b];
        float (*st)[2] = tess.stageTexCoords[b];
        memcpy(tess.stageTexMatrices[b], identityMatrix, sizeof(identityMatrix));
        tess.stageTexCoordsShared[b] = 0;

        switch (tex->tcGen) {
        case TCGEN_BAD:
        case TCGEN_NONE:
            tess.stageTexCoordsShared[b] = 1;
            continue;
        case TCGEN_ZERO:
            memset(st, 0, n * sizeof(st[0]));
            break;
        case TCGEN_LIGHTMAP:
            for (int i = 0; i < n; i++) {
                st[i][0] = tess.texCoords[i][1][0];
                st[i][1] = tess.texCoords[i][1][1];
            }
            break;
        case TCGEN_TEXTURE:
            for (int i = 0; i < n; i++) {
                st[i][0] = tess.texCoords[i][0][0];
                st[i][1] = tess.texCoords[i][0][1];
            }
            break;
        case TCGEN_ENVIRONMENT_MAPPED:
            Calc_EnvironmentTexCoords(st);
            break;
        case TCGEN_FOG:
            Calc_FogTexCoords(st);
            break;
        case TCGEN_VECTOR:
            for (int i = 0; i < n; i++) {
                st[i][0] = Vec3_Dot(tess.xyz[i], tex->projectionVectors[0]);
                st[i][1] = Vec3_Dot(tess.xyz[i], tex->projectionVectors[1]);
            }
            break;
        default:
            break;
        }

        for (int m = 0; m < tex->modifierCount; m++) {
            const TexCoordModifier *tm = &tex->modifiers[m];
            switch (tm->type) {
            case TMOD_NONE:
                m = tex->modifierCount;     // ends the list
                break;
            case TMOD_TRANSFORM: Calc_TransformTexCoords(tm, st); break;
            case TMOD_TURBULENT: Calc_TurbTexCoords(&tm->waveform, st); break;
            case TMOD_SCROLL: Calc_ScrollTexCoords(tm->scroll, st); break;
            case TMOD_SCALE: Calc_ScaleTexCoords(tm->scale, st); break;
            case TMOD_STRETCH: Calc_StretchTexCoords(&tm->waveform, st); break;
            case TMOD_ROTATE: Calc_RotateTexCoords(tm->degreesPerSecond, st); break;
            case TMOD_ENTITY_TRANSLATE: {
                const FrameEntity *ent = backEnd.currentEntity ? backEnd.currentEntity : &backEnd.entity2D;
                Calc_ScrollTexCoords(ent->e.entity.texCoordOffset, st);
                break;
            }
            case TMOD_EXPR_TRANSLATE: Calc_ExprTranslateTexCoords(tm, st); break;
            case TMOD_EXPR_SCALE: Calc_ExprScaleTexCoords(tm, st); break;
            case TMOD_EXPR_CENTERSCALE: Calc_ExprCenterScaleTexCoords(tm, st); break;
            case TMOD_EXPR_SHEAR: break;    // parsed; changes nothing
            case TMOD_EXPR_ROTATE: Calc_ExprRotateTexCoords(tm, st); break;
            default:
                ri.Error(ERRLVL_DROP, "ERROR: unknown texmod '%d' in shader '%s'\n", tm->type, tess.shader->name);
            }
        }
    }
}

void RB_ComputeLightStageMatrix(RenderLight *light, const ShaderStage *xyStage)
{
    mat4f_t m;
    Mat4_Identity(m);
    const StageTexture *tex = &xyStage->textures[0];
    for (int i = 0; i < tex->modifierCount; i++) {
        const TexCoordModifier *tm = &tex->modifiers[i];
        if (tm->type == TMOD_NONE)
            break;
        if (tm->type == TMOD_EXPR_ROTATE) {
            mat4f_t rotation;
            Calc_ExprRotateMatrix(&tm->rotateExpression, rotation);
            Mat4_MultiplyInPlace(m, rotation);
        }
    }
    Mat4_Multiply(m, light->localAttenuationMatrix, light->stageAttenuationMatrix);
}

// ---------------------------------------------------------------------------
// Fixed-function drawing

void RB_DrawColorStage(int index)
{
    const ShaderStage *stage = StageAt(index);
    GL_State(stage->glStateBits);
    FixedFunctionBegin(ATTR_POSITION | ATTR_COLOR, tess.stageTexCoords[0]);
    LoadTextureMatrix(tess.stageTexMatrices[0]);
    RB_BindStageTexture(&stage->textures[0]);
    DrawIndexes();
    FixedFunctionEnd();
}

void RB_DrawStageBlack(int index)
{
    const ShaderStage *stage = StageAt(index);
    jglColor3f(0, 0, 0);
    GL_State(stage->glStateBits);
    FixedFunctionBegin(ATTR_POSITION, tess.stageTexCoords[0]);
    LoadTextureMatrix(tess.stageTexMatrices[0]);
    GL_Bind((stage->glStateBits & GLS_ATEST_BITS) ? stage->textures[0].images[0] : tr.whiteImage);
    DrawIndexes();
    FixedFunctionEnd();
}

void RB_DrawLightmapStage(int index)
{
    const ShaderStage *stage = StageAt(index);
    GL_State(stage->glStateBits);
    FixedFunctionBegin(ATTR_POSITION, tess.stageTexCoords[3]);
    jglColor3f(1, 1, 1);
    GL_Bind(stage->textures[3].images[0]);
    DrawIndexes();
    FixedFunctionEnd();
}

void RB_DrawDeluxemapStage(int index)
{
    const ShaderStage *stage = StageAt(index);
    if (!stage->textures[3].images[1])
        return;
    GL_State(stage->glStateBits);
    FixedFunctionBegin(ATTR_POSITION, tess.stageTexCoords[3]);
    jglColor3f(1, 1, 1);
    GL_Bind(stage->textures[3].images[1]);
    DrawIndexes();
    FixedFunctionEnd();
}

void RB_DrawLightmappedFixed(int index)
{
    const ShaderStage *stage = StageAt(index);
    FixedFunctionBegin(ATTR_POSITION | ATTR_COLOR, tess.stageTexCoords[0]);
    GL_State(stage->glStateBits);
    LoadTextureMatrix(tess.stageTexMatrices[0]);
    RB_BindStageTexture(&stage->textures[0]);

    GL_SelectTexture(1);
    jglEnable(GL_TEXTURE_2D);
    jglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    jglTexCoordPointer(2, GL_FLOAT, 0, tess.stageTexCoords[3]);
    LoadTextureMatrix(tess.stageTexMatrices[3]);
    RB_BindStageTexture(&stage->textures[3]);

    DrawIndexes();

    jglDisable(GL_TEXTURE_2D);
    jglDisableClientState(GL_TEXTURE_COORD_ARRAY);
    FixedFunctionEnd();
}

// ---------------------------------------------------------------------------
// GLSL drawing: direct (light grid) lighting

namespace {
void DirectUniforms(const GPUProgram *p)
{
    const FrameEntity *ent = backEnd.currentEntity ? backEnd.currentEntity : &backEnd.entity2D;
    Uniform3Clamped(p->u_AmbientColor, ent->ambientLight, AMBIENT_SCALE);
    jglUniform3fARB(p->u_LightDir, ent->lightDirection[0], ent->lightDirection[1], ent->lightDirection[2]);
    Uniform3Clamped(p->u_LightColor, ent->directedLight, DIRECTED_SCALE);
}

void ViewOriginLocal(const GPUProgram *p)
{
    const float *eye = backEnd.orientation.localEye;
    jglUniform3fARB(p->u_ViewOrigin, eye[0], eye[1], eye[2]);
}
}  // namespace

void RB_DrawDirectD(int index)
{
    const ShaderStage *stage = StageAt(index);
    GL_State(stage->glStateBits);
    const GPUProgram *p = ProgramBegin(GPU_LIGHTING_D_DIRECT);
    DirectUniforms(p);
    BindUnit(0, stage->textures[0].images[0], tess.stageTexMatrices[0]);
    DrawIndexes();
}

void RB_DrawDirectDB(int index)
{
    const ShaderStage *stage = StageAt(index);
    GL_State(stage->glStateBits);
    const GPUProgram *p = ProgramBegin(GPU_LIGHTING_DB_DIRECT);
    DirectUniforms(p);
    BindUnit(0, stage->textures[0].images[0], tess.stageTexMatrices[0]);
    BindUnit(1, stage->textures[1].images[0], tess.stageTexMatrices[1]);
    DrawIndexes();
}

void RB_DrawDirectDBS(int index)
{
    const ShaderStage *stage = StageAt(index);
    GL_State(stage->glStateBits);
    const GPUProgram *p = ProgramBegin(GPU_LIGHTING_DBS_DIRECT);
    DirectUniforms(p);
    ViewOriginLocal(p);
    jglUniform1fARB(p->u_SpecularExponent, SPECULAR_EXPONENT);
    BindUnit(0, stage->textures[0].images[0], tess.stageTexMatrices[0]);
    BindUnit(1, stage->textures[1].images[0], tess.stageTexMatrices[1]);
    BindUnit(2, stage->textures[2].images[0], tess.stageTexMatrices[2]);
    DrawIndexes();
}

// ---------------------------------------------------------------------------
// GLSL drawing: per-light interactions (state owned by the light pass)

namespace {
void LightUniforms(const GPUProgram *p, const RenderLight *light)
{
    jglUniform3fARB(p->u_LightOrigin, light->transformedCenter[0], light->transformedCenter[1],
                    light->transformedCenter[2]);
    Uniform3Clamped(p->u_LightColor, light->l.color, 1.0f);
}
}  // namespace

void RB_DrawInteractionD(RenderLight *light, const ShaderStage *stage, const ShaderStage *xyStage,
                         const ShaderStage *zStage)
{
    const GPUProgram *p = ProgramBegin(GPU_LIGHTING_D_OMNI);
    LightUniforms(p, light);
    BindUnit(0, stage->textures[0].images[0], tess.stageTexMatrices[0]);
    BindUnitStage(1, &xyStage->textures[0], light->stageAttenuationMatrix);
    BindUnitStage(2, &zStage->textures[0], nullptr);
    DrawIndexes();
    AddLightCounts();
}

void RB_DrawInteractionDB(RenderLight *light, const ShaderStage *stage, const ShaderStage *xyStage,
                          const ShaderStage *zStage)
{
    const GPUProgram *p = ProgramBegin(GPU_LIGHTING_DB_OMNI);
    LightUniforms(p, light);
    BindUnit(0, stage->textures[0].images[0], tess.stageTexMatrices[0]);
    BindUnit(1, stage->textures[1].images[0], tess.stageTexMatrices[1]);
    BindUnitStage(2, &xyStage->textures[0], light->stageAttenuationMatrix);
    BindUnitStage(3, &zStage->textures[0], nullptr);
    DrawIndexes();
    AddLightCounts();
}

void RB_DrawInteractionDBS(RenderLight *light, const ShaderStage *stage, const ShaderStage *xyStage,
                           const ShaderStage *zStage)
{
    const GPUProgram *p = ProgramBegin(GPU_LIGHTING_DBS_OMNI);
    LightUniforms(p, light);
    ViewOriginLocal(p);
    jglUniform1fARB(p->u_SpecularExponent, SPECULAR_EXPONENT);
    BindUnit(0, stage->textures[0].images[0], tess.stageTexMatrices[0]);
    BindUnit(1, stage->textures[1].images[0], tess.stageTexMatrices[1]);
    BindUnit(2, stage->textures[2].images[0], tess.stageTexMatrices[2]);
    BindUnitStage(3, &xyStage->textures[0], light->stageAttenuationMatrix);
    BindUnitStage(4, &zStage->textures[0], nullptr);
    DrawIndexes();
    GL_SelectTexture(0);
    LoadTextureMatrix(identityMatrix);
    AddLightCounts();
}

// ---------------------------------------------------------------------------
// GLSL drawing: lightmaps and deluxe maps

void RB_DrawRadiosityD(int index)
{
    const ShaderStage *stage = StageAt(index);
    GL_State(stage->glStateBits);
    ProgramBegin(GPU_LIGHTING_D_RADIOSITY);
    BindUnit(0, stage->textures[0].images[0], tess.stageTexMatrices[0]);
    BindUnit(1, stage->textures[3].images[0], tess.stageTexMatrices[3]);
    DrawIndexes();
}

void RB_DrawRadiosityDB(int index)
{
    const ShaderStage *stage = StageAt(index);
    GL_State(stage->glStateBits);
    ProgramBegin(GPU_LIGHTING_DB_RADIOSITY);
    BindUnit(0, stage->textures[0].images[0], tess.stageTexMatrices[0]);
    BindUnit(1, stage->textures[1].images[0], tess.stageTexMatrices[1]);
    BindUnit(2, stage->textures[3].images[0], tess.stageTexMatrices[3]);
    BindUnit(3, stage->textures[3].images[1], nullptr);
    DrawIndexes();
}

void RB_DrawRadiosityDBS(int index)
{
    const ShaderStage *stage = StageAt(index);
    GL_State(stage->glStateBits);
    const GPUProgram *p = ProgramBegin(GPU_LIGHTING_DBS_RADIOSITY);
    ViewOriginLocal(p);
    jglUniform1fARB(p->u_SpecularExponent, SPECULAR_EXPONENT);
    BindUnit(0, stage->textures[0].images[0], tess.stageTexMatrices[0]);
    BindUnit(1, stage->textures[1].images[0], tess.stageTexMatrices[1]);
    BindUnit(2, stage->textures[2].images[0], tess.stageTexMatrices[2]);
    BindUnit(3, stage->textures[3].images[0], tess.stageTexMatrices[3]);
    BindUnit(4, stage->textures[3].images[1], nullptr);
    DrawIndexes();
}

// ---------------------------------------------------------------------------
// GLSL drawing: environment stages

namespace {
void ViewOriginWorld(const GPUProgram *p)
{
    const float *eye = backEnd.view.eye.origin;
    jglUniform3fARB(p->u_ViewOrigin, eye[0], eye[1], eye[2]);
}

void FresnelUniforms(const GPUProgram *p, const ShaderStage *stage)
{
    jglUniform1fARB(p->u_FresnelPower, Expr_Evaluate(&stage->fresnelPowerExpression, DEFAULT_FRESNEL_POWER));
    jglUniform1fARB(p->u_FresnelScale, Expr_Evaluate(&stage->fresnelScaleExpression, DEFAULT_FRESNEL_SCALE));
    jglUniform1fARB(p->u_FresnelBias, Expr_Evaluate(&stage->fresnelBiasExpression, DEFAULT_FRESNEL_BIAS));
}

// The environment programs map unit 0 through the entity's model matrix.
void EnvironmentDraw(const ShaderStage *stage)
{
    BindUnit(0, stage->textures[0].images[0], backEnd.orientation.transformMatrix);
    DrawIndexes();
}
}  // namespace

void RB_DrawReflectionStage(int index)
{
    const ShaderStage *stage = StageAt(index);
    GL_State(stage->glStateBits);
    ViewOriginWorld(ProgramBegin(GPU_REFLECTION_C));
    EnvironmentDraw(stage);
}

void RB_DrawSkyboxStage(int index)
{
    const ShaderStage *stage = StageAt(index);
    GL_State(stage->glStateBits);
    ViewOriginWorld(ProgramBegin(GPU_SKYBOX));
    EnvironmentDraw(stage);
}

void RB_DrawRefractionStage(int index)
{
    const ShaderStage *stage = StageAt(index);
    GL_State(stage->glStateBits);
    const GPUProgram *p = ProgramBegin(GPU_REFRACTION_C);
    ViewOriginWorld(p);
    jglUniform1fARB(p->u_RefractionIndex, Expr_Evaluate(&stage->refractionIndexExpression, DEFAULT_REFRACTION_INDEX));
    FresnelUniforms(p, stage);
    EnvironmentDraw(stage);
}

void RB_DrawDispersionStage(int index)
{
    const ShaderStage *stage = StageAt(index);
    GL_State(stage->glStateBits);
    const GPUProgram *p = ProgramBegin(GPU_DISPERSION_C);
    ViewOriginWorld(p);
    const float eta = Expr_Evaluate(&stage->etaRatioExpression, DEFAULT_ETA);
    const float step = Expr_Evaluate(&stage->etaDeltaExpression, DEFAULT_ETA_DELTA);
    jglUniform3fARB(p->u_EtaRatio, eta, eta + step, eta + 2.0f * step);
    FresnelUniforms(p, stage);
    EnvironmentDraw(stage);
}

// ---------------------------------------------------------------------------
// GLSL drawing: screen-space stages

void RB_DrawHeatHazeStage(int index)
{
    const ShaderStage *stage = StageAt(index);
    GL_State(stage->glStateBits);
    const GPUProgram *p = ProgramBegin(GPU_HEATHAZE);
    jglUniform1fARB(p->u_DeformMagnitude, Expr_Evaluate(&stage->deformMagnitudeExpression, DEFAULT_DEFORM_MAGNITUDE));
    ScreenScales(p);
    mat4f_t transposed;
    Mat4_Transpose(backEnd.view.projectionMatrix, transposed);
    jglUniformMatrix4fvARB(p->u_ProjectionMatrixTranspose, 1, GL_FALSE, transposed);

    BindUnit(0, tr.contrastRenderImage, nullptr);
    CopyScreenInto(tr.contrastRenderImage);
    BindUnit(1, stage->textures[0].images[0], tess.stageTexMatrices[0]);
    DrawIndexes();
}

void RB_DrawBloomStage(int index)
{
    const ShaderStage *stage = StageAt(index);
    GL_State(stage->glStateBits);
    const float blur = Expr_Evaluate(&stage->blurMagnitudeExpression, DEFAULT_BLUR_MAGNITUDE);

    // Pass 1: the bright parts of the screen.
    const GPUProgram *contrast = ProgramBegin(GPU_CONTRAST);
    ScreenScales(contrast);
    BindUnit(0, tr.currentRenderNearestImage, nullptr);
    CopyScreenInto(tr.currentRenderNearestImage);
    DrawIndexes();

    // Pass 2: the contrast result (now on screen) blurred over the original.
    const GPUProgram *blurProgram = ProgramBegin(GPU_BLUR);
    jglUniform1fARB(blurProgram->u_BlurMagnitude, blur);
    ScreenScales(blurProgram);
    BindUnit(1, tr.contrastRenderImage, nullptr);
    CopyScreenInto(tr.contrastRenderImage);
    LoadTextureMatrix(tess.stageTexMatrices[0]);
    DrawIndexes();
}

// ---------------------------------------------------------------------------
// Fog

void RB_FogPass(void)
{
    if (!tr.world || tess.fogNum <= 0 || tess.fogNum >= tr.world->numFogs)
        return;
    const FogRecord *fog = &tr.world->fogs[tess.fogNum];
    for (int i = 0; i < tess.numVertexes; i++)
        memcpy(tess.stageColors[i], fog->colorInt, 4);
    Calc_FogTexCoords(tess.stageTexCoords[0]);

    FixedFunctionBegin(ATTR_POSITION | ATTR_COLOR, tess.stageTexCoords[0]);
    LoadTextureMatrix(identityMatrix);
    GL_Bind(tr.fogImage);
    GL_State(GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA |
             (tess.shader->fogDepthTest == 1 ? GLS_DEPTHFUNC_EQUAL : 0));
    DrawIndexes();
    FixedFunctionEnd();
}
