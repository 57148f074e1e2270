// The keywords of a stage block: images (map, clampmap, animMap, videoMap,
// cubeMap), blending, depth and alpha state, colour and alpha generators,
// texture-coordinate generators and modifiers, and the expression keywords.
//
// Blend factors, depth writes, the depth function, the alpha test and the
// colour mask are collected separately while the block is read and folded
// into glStateBits at its closing brace, because later keywords change how
// earlier ones combine (a blendfunc clears depth writes unless "depthwrite"
// was given, before or after it).
#include "renderer/tr_local.h"

static int Shader_SourceBlendByName(const char *word);
static int Shader_DestBlendByName(const char *word);
static int Shader_AlphaTestByName(const char *word, int *bits);
static int Shader_ReadTexCoordModifier(ShaderStage *stage, const char **text);
static TexCoordModifier *Shader_NextExpressionTexMod(ShaderStage *stage, int type);
static int Shader_ReadTexGen(const char **text, ShaderStage *stage);
static void Shader_ReadRgbGen(const char **text, ShaderStage *stage);
static void Shader_ReadAlphaGen(const char **text, ShaderStage *stage);
static int Shader_ImageFlags(const ShaderStage *stage);
static int Shader_ImageFilter(const ShaderStage *stage);
static int Shader_ImageWrap(const ShaderStage *stage);
static void Shader_LightmapImages(ShaderStage *stage);
static int Shader_KeywordParameter(const char **text, const char *keywordName, char *out, int size);

namespace {

// Working values of the stage being read, combined at its end.
struct StageBits {
    int srcBlend;
    int dstBlend;
    int depthWrite;
    int depthWriteExplicit;
    int depthFunc;
    int alphaTest;
    int colorMask;
};

struct BlendName {
    const char *word;
    int asSource;       // 0 when not valid as a source factor
    int asDest;         // 0 when not valid as a destination factor
};

constexpr BlendName blendNames[] = {
    {"GL_ZERO", GLS_SRCBLEND_ZERO, GLS_DSTBLEND_ZERO},
    {"GL_ONE", GLS_SRCBLEND_ONE, GLS_DSTBLEND_ONE},
    {"GL_DST_COLOR", GLS_SRCBLEND_DST_COLOR, 0},
    {"GL_ONE_MINUS_DST_COLOR", GLS_SRCBLEND_ONE_MINUS_DST_COLOR, 0},
    {"GL_SRC_COLOR", 0, GLS_DSTBLEND_SRC_COLOR},
    {"GL_ONE_MINUS_SRC_COLOR", 0, GLS_DSTBLEND_ONE_MINUS_SRC_COLOR},
    {"GL_SRC_ALPHA", GLS_SRCBLEND_SRC_ALPHA, GLS_DSTBLEND_SRC_ALPHA},
    {"GL_ONE_MINUS_SRC_ALPHA", GLS_SRCBLEND_ONE_MINUS_SRC_ALPHA, GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA},
    {"GL_DST_ALPHA", GLS_SRCBLEND_DST_ALPHA, GLS_DSTBLEND_DST_ALPHA},
    {"GL_ONE_MINUS_DST_ALPHA", GLS_SRCBLEND_ONE_MINUS_DST_ALPHA, GLS_DSTBLEND_ONE_MINUS_DST_ALPHA},
    {"GL_SRC_ALPHA_SATURATE", GLS_SRCBLEND_ALPHA_SATURATE, 0},
};

struct StageKindName {
    const char *word;
    int kind;
};

constexpr StageKindName stageKindNames[] = {
    {"colorMap", STAGE_COLOR},
    {"diffuseMap", STAGE_DIFFUSE},
    {"normalMap", STAGE_BUMP},
    {"bumpMap", STAGE_BUMP},
    {"specularMap", STAGE_SPECULAR},
    {"heathazeMap", STAGE_HEATHAZE},
    {"bloomMap", STAGE_BLOOM},
    {"lightMap", STAGE_LIGHTMAP},
    {"reflectionMap", STAGE_REFLECTION},
    {"refractionMap", STAGE_REFRACTION},
    {"dispersionMap", STAGE_DISPERSION},
    {"skyboxMap", STAGE_SKYBOX},
    {"liquidMap", STAGE_LIQUID},
    {"attenuationMapXY", STAGE_ATTENUATION_XY},
    {"attenuationMapZ", STAGE_ATTENUATION_Z},
};

inline int IsWord(const char *token, const char *word) { return !Str_CompareNoCase(token, word); }

}  // namespace

// ---------------------------------------------------------------------------
// Names

static int Shader_SourceBlendByName(const char *word)
{
    for (const BlendName &b : blendNames)
        if (b.asSource && IsWord(word, b.word))
            return b.asSource;
    ri.Print(PRINT_WARNING, "WARNING: unknown blend mode '%s' in shader '%s', substituting GL_ONE\n", word,
              shaderWork.name);
    return GLS_SRCBLEND_ONE;
}

static int Shader_DestBlendByName(const char *word)
{
    for (const BlendName &b : blendNames)
        if (b.asDest && IsWord(word, b.word))
            return b.asDest;
    ri.Print(PRINT_WARNING, "WARNING: unknown blend mode '%s' in shader '%s', substituting GL_ONE\n", word,
              shaderWork.name);
    return GLS_DSTBLEND_ONE;
}

// 1 with the bits for a known name, 0 otherwise.
static int Shader_AlphaTestByName(const char *word, int *bits)
{
    if (IsWord(word, "GT0"))
        *bits = GLS_ATEST_GT_0;
    else if (IsWord(word, "LT128"))
        *bits = GLS_ATEST_LT_80;
    else if (IsWord(word, "GE128"))
        *bits = GLS_ATEST_GE_80;
    else
        return 0;
    return 1;
}

int Shader_JoinRestOfLine(const char **text, char *buffer, int size)
{
    int used = 0;
    buffer[0] = 0;
    for (;;) {
        const char *token = Com_ParseExt(text, 0);
        if (!token[0])
            break;
        const int length = (int)strlen(token);
        if (used && used < size - 1)
            buffer[used++] = ' ';
        const int room = size - 1 - used;
        const int n = length < room ? length : room;
        memcpy(buffer + used, token, n);
        used += n;
        buffer[used] = 0;
    }
    if (!used) {
        ri.Print(PRINT_WARNING, "WARNING: missing parameter in shader '%s'\n", shaderWork.name);
        return 0;
    }
    return 1;
}

// The one parameter of a keyword, or 0 with the missing-parameter warning
// (keywordName spelt as the message has it).
static int Shader_KeywordParameter(const char **text, const char *keywordName, char *out, int size)
{
    const char *token = Com_ParseExt(text, 0);
    if (!token[0]) {
        ri.Print(PRINT_WARNING, "WARNING: missing parameter for '%s' keyword in shader '%s'\n", keywordName,
                 shaderWork.name);
        return 0;
    }
    J_strncpyz(out, token, size);
    return 1;
}

// ---------------------------------------------------------------------------
// Images

static int Shader_ImageFlags(const ShaderStage *stage)
{
    return (stage->noPicMip || shaderWork.noPicMip) ? IMGFLAG_NOPICMIP : 0;
}

static int Shader_ImageFilter(const ShaderStage *stage)
{
    return stage->filterSet ? stage->filter : shaderWork.defaultFilter;
}

static int Shader_ImageWrap(const ShaderStage *stage)
{
    return stage->wrapSet ? stage->wrap : shaderWork.defaultWrap;
}

// The lightmap of the shader being built (and its deluxe map while deluxe
// mapping is on); shaders without a world lightmap get white and flat.
static void Shader_LightmapImages(ShaderStage *stage)
{
    StageTexture *tex = &stage->textures[0];
    tex->holdsLightmap = 1;
    const int deluxe = tr.deluxeMapping;
    if (shaderWork.lightmapNumber >= 0) {
        tex->images[0] = tr.lightmapImages[shaderWork.lightmapNumber];
        if (deluxe)
            tex->images[1] = shaderWork.lightmapNumber + 1 < MAX_WORLD_LIGHTMAPS ? tr.lightmapImages[shaderWork.lightmapNumber + 1] : nullptr;
    } else {
        tex->images[0] = tr.whiteImage;
        if (deluxe)
            tex->images[1] = tr.flatImage;
    }
}

int LoadMap(const char *description, ShaderStage *stage)
{
    if (!description || !description[0]) {
        ri.Print(PRINT_WARNING, "WARNING: NULL parameter for LoadMap in shader '%s'\n", shaderWork.name);
        return 0;
    }
    char first[MAX_TOKEN_CHARS];
    {
        const char *cursor = description;
        J_strncpyz(first, Com_ParseExt(&cursor, 0), sizeof(first));
    }
    StageTexture *tex = &stage->textures[0];

    if (IsWord(first, "$whiteimage") || IsWord(first, "$white") || IsWord(first, "_white") || IsWord(first, "*white")) {
        tex->images[0] = tr.whiteImage;
        return 1;
    }
    if (IsWord(first, "$blackimage") || IsWord(first, "$black") || IsWord(first, "_black") || IsWord(first, "*black")) {
        tex->images[0] = tr.blackImage;
        return 1;
    }
    if (IsWord(first, "$flatimage") || IsWord(first, "$flat") || IsWord(first, "_flat") || IsWord(first, "*flat")) {
        tex->images[0] = tr.flatImage;
        return 1;
    }
    if (IsWord(first, "$lightmap") || IsWord(first, "_lightmap") || IsWord(first, "*lightmap")) {
        Shader_LightmapImages(stage);
        return 1;
    }

    int flags = Shader_ImageFlags(stage);
    if (stage->kind == STAGE_BUMP || stage->kind == STAGE_HEATHAZE)
        flags |= IMGFLAG_NORMALMAP;
    tex->images[0] = R_FindImageFile(description, flags, Shader_ImageFilter(stage), Shader_ImageWrap(stage));
    if (!tex->images[0]) {
        ri.Print(PRINT_WARNING, "WARNING: R_FindImageFile could not find image '%s' in shader '%s'\n", description,
                  shaderWork.name);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Texture coordinates

static int Shader_ReadTexCoordModifier(ShaderStage *stage, const char **text)
{
    StageTexture *tex = &stage->textures[0];
    if (tex->modifierCount == MAX_TEXMODS)
        ri.Error(ERRLVL_DROP, "ERROR: too many tcMod stages in shader '%s'\n", shaderWork.name);
    TexCoordModifier *tm = &tex->modifiers[tex->modifierCount++];

    const char *token = Com_ParseExt(text, 0);
    auto readFloats = [&](float *const *fields, int count, const char *first, const char *later) -> int {
        for (int i = 0; i < count; i++) {
            token = Com_ParseExt(text, 0);
            if (!token[0]) {
                ri.Print(PRINT_WARNING, i == 0 || !later ? first : later, shaderWork.name);
                return 0;
            }
            *fields[i] = (float)atof(token);
        }
        return 1;
    };

    if (IsWord(token, "turb")) {
        float *const f[4] = {&tm->waveform.base, &tm->waveform.amplitude, &tm->waveform.phase, &tm->waveform.frequency};
        if (!readFloats(f, 4, "WARNING: missing tcMod turb parms in shader '%s'\n",
                        "WARNING: missing tcMod turb in shader '%s'\n"))
            return 0;
        tm->type = TMOD_TURBULENT;
    } else if (IsWord(token, "scale")) {
        float *const f[2] = {&tm->scale[0], &tm->scale[1]};
        if (!readFloats(f, 2, "WARNING: missing scale parms in shader '%s'\n", nullptr))
            return 0;
        tm->type = TMOD_SCALE;
    } else if (IsWord(token, "scroll")) {
        float *const f[2] = {&tm->scroll[0], &tm->scroll[1]};
        if (!readFloats(f, 2, "WARNING: missing scale scroll parms in shader '%s'\n", nullptr))
            return 0;
        tm->type = TMOD_SCROLL;
    } else if (IsWord(token, "stretch")) {
        token = Com_ParseExt(text, 0);
        if (!token[0]) {
            ri.Print(PRINT_WARNING, "WARNING: missing stretch parms in shader '%s'\n", shaderWork.name);
            return 0;
        }
        tm->waveform.function = Shader_WaveFunctionByName(token);
        float *const f[4] = {&tm->waveform.base, &tm->waveform.amplitude, &tm->waveform.phase, &tm->waveform.frequency};
        if (!readFloats(f, 4, "WARNING: missing stretch parms in shader '%s'\n", nullptr))
            return 0;
        tm->type = TMOD_STRETCH;
    } else if (IsWord(token, "transform")) {
        float *const f[6] = {&tm->matrix[0][0], &tm->matrix[0][1], &tm->matrix[1][0], &tm->matrix[1][1],
                             &tm->translate[0], &tm->translate[1]};
        if (!readFloats(f, 6, "WARNING: missing transform parms in shader '%s'\n", nullptr))
            return 0;
        tm->type = TMOD_TRANSFORM;
    } else if (IsWord(token, "rotate")) {
        float *const f[1] = {&tm->degreesPerSecond};
        if (!readFloats(f, 1, "WARNING: missing tcMod rotate parms in shader '%s'\n", nullptr))
            return 0;
        tm->type = TMOD_ROTATE;
    } else if (IsWord(token, "entityTranslate")) {
        tm->type = TMOD_ENTITY_TRANSLATE;
    } else {
        ri.Print(PRINT_WARNING, "WARNING: unknown tcMod '%s' in shader '%s'\n", token, shaderWork.name);
        return 0;
    }

    for (;;) {
        token = Com_ParseExt(text, 0);
        if (!token[0])
            break;
        ri.Print(PRINT_WARNING, "WARNING: obselete tcMod parameter '%s' in shader '%s'\n", token, shaderWork.name);
    }
    return 1;
}

static TexCoordModifier *Shader_NextExpressionTexMod(ShaderStage *stage, int type)
{
    StageTexture *tex = &stage->textures[0];
    if (tex->modifierCount == MAX_TEXMODS)
        ri.Error(ERRLVL_DROP, "ERROR: too many tcMod stages in shader '%s'\n", shaderWork.name);
    TexCoordModifier *tm = &tex->modifiers[tex->modifierCount++];
    tm->type = type;
    return tm;
}

static int Shader_ReadTexGen(const char **text, ShaderStage *stage)
{
    StageTexture *tex = &stage->textures[0];
    const char *token = Com_ParseExt(text, 0);
    if (!token[0]) {
        ri.Print(PRINT_WARNING, "WARNING: missing texgen parm in shader '%s'\n", shaderWork.name);
    } else if (IsWord(token, "environment")) {
        tex->tcGen = TCGEN_ENVIRONMENT_MAPPED;
    } else if (IsWord(token, "lightmap")) {
        tex->tcGen = TCGEN_LIGHTMAP;
    } else if (IsWord(token, "texture") || IsWord(token, "base")) {
        tex->tcGen = TCGEN_TEXTURE;
    } else if (IsWord(token, "vector")) {
        Shader_ReadVector(text, 3, tex->projectionVectors[0]);
        Shader_ReadVector(text, 3, tex->projectionVectors[1]);
        tex->tcGen = TCGEN_VECTOR;
    } else if (IsWord(token, "reflect")) {
        stage->kind = STAGE_REFLECTION;
    } else if (IsWord(token, "skybox")) {
        stage->kind = STAGE_SKYBOX;
    } else {
        ri.Print(PRINT_WARNING, "WARNING: unknown texgen parm in shader '%s'\n", shaderWork.name);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Colour and alpha

static void Shader_ReadRgbGen(const char **text, ShaderStage *stage)
{
    const char *token = Com_ParseExt(text, 0);
    if (!token[0]) {
        ri.Print(PRINT_WARNING, "WARNING: missing parameters for rgbGen in shader '%s'\n", shaderWork.name);
    } else if (IsWord(token, "wave")) {
        Shader_ReadWave(text, &stage->colorWaveform);
        stage->rgbGen = CGEN_WAVEFORM;
    } else if (IsWord(token, "const")) {
        // A malformed vector leaves black rather than stale bytes.
        float color[3] = {0.0f, 0.0f, 0.0f};
        Shader_ReadVector(text, 3, color);
        for (int i = 0; i < 3; i++)
            stage->constColor[i] = (uint8_t)(int)(color[i] * 255.0f);
        stage->rgbGen = CGEN_CONST;
    } else if (IsWord(token, "identity")) {
        stage->rgbGen = CGEN_IDENTITY;
    } else if (IsWord(token, "identityLighting")) {
        stage->rgbGen = CGEN_IDENTITY_LIGHTING;
    } else if (IsWord(token, "entity")) {
        stage->rgbGen = CGEN_ENTITY;
    } else if (IsWord(token, "oneMinusEntity")) {
        stage->rgbGen = CGEN_ONE_MINUS_ENTITY;
    } else if (IsWord(token, "vertex")) {
        stage->rgbGen = CGEN_VERTEX;
        if (stage->alphaGen == AGEN_IDENTITY)
            stage->alphaGen = AGEN_VERTEX;
    } else if (IsWord(token, "exactVertex")) {
        stage->rgbGen = CGEN_EXACT_VERTEX;
    } else if (IsWord(token, "lightingDiffuse")) {
        stage->rgbGen = CGEN_LIGHTING_DIFFUSE;
    } else if (IsWord(token, "oneMinusVertex")) {
        stage->rgbGen = CGEN_ONE_MINUS_VERTEX;
    } else {
        ri.Print(PRINT_WARNING, "WARNING: unknown rgbGen parameter '%s' in shader '%s'\n", token, shaderWork.name);
    }
}

static void Shader_ReadAlphaGen(const char **text, ShaderStage *stage)
{
    const char *token = Com_ParseExt(text, 0);
    if (!token[0]) {
        ri.Print(PRINT_WARNING, "WARNING: missing parameters for alphaGen in shader '%s'\n", shaderWork.name);
    } else if (IsWord(token, "wave")) {
        Shader_ReadWave(text, &stage->alphaWaveform);
        stage->alphaGen = AGEN_WAVEFORM;
    } else if (IsWord(token, "const")) {
        token = Com_ParseExt(text, 0);
        stage->constColor[3] = (uint8_t)(int)((float)atof(token) * 255.0f);
        stage->alphaGen = AGEN_CONST;
    } else if (IsWord(token, "identity")) {
        stage->alphaGen = AGEN_IDENTITY;
    } else if (IsWord(token, "entity")) {
        stage->alphaGen = AGEN_ENTITY;
    } else if (IsWord(token, "oneMinusEntity")) {
        stage->alphaGen = AGEN_ONE_MINUS_ENTITY;
    } else if (IsWord(token, "vertex")) {
        stage->alphaGen = AGEN_VERTEX;
    } else if (IsWord(token, "lightingSpecular")) {
        stage->alphaGen = AGEN_LIGHTING_SPECULAR;
    } else if (IsWord(token, "oneMinusVertex")) {
        stage->alphaGen = AGEN_ONE_MINUS_VERTEX;
    } else if (IsWord(token, "portal")) {
        stage->alphaGen = AGEN_PORTAL;
        token = Com_ParseExt(text, 0);
        if (!token[0]) {
            shaderWork.portalFadeRange = 256.0f;
            ri.Print(PRINT_WARNING,
                      "WARNING: missing range parameter for alphaGen portal in shader '%s', defaulting to 256\n",
                      shaderWork.name);
        } else {
            shaderWork.portalFadeRange = (float)atof(token);
        }
    } else {
        ri.Print(PRINT_WARNING, "WARNING: unknown alphaGen parameter '%s' in shader '%s'\n", token, shaderWork.name);
    }
}

// ---------------------------------------------------------------------------

int Shader_ParseStageBlock(const char **text, ShaderStage *stage)
{
    StageBits bits{};
    bits.depthWrite = GLS_DEPTHMASK_TRUE;
    char mapDescription[MAX_STRING_CHARS];
    int mapGiven = 0;
    mapDescription[0] = 0;

    for (;;) {
        const char *token = Com_ParseExt(text, 1);
        if (!token[0]) {
            ri.Print(PRINT_WARNING, "WARNING: no matching '}' found\n");
            return 0;
        }
        if (!strcmp(token, "}"))
            break;

        if (IsWord(token, "if")) {
            Expr_Compile(text, &stage->condition);
        } else if (IsWord(token, "map")) {
            if (!Shader_JoinRestOfLine(text, mapDescription, sizeof(mapDescription)))
                return 0;
            mapGiven = 1;
        } else if (IsWord(token, "clampmap")) {
            char name[MAX_TOKEN_CHARS];
            if (!Shader_KeywordParameter(text, "clampmap", name, sizeof(name)))
                return 0;
            stage->textures[0].images[0] =
                R_FindImageFile(name, Shader_ImageFlags(stage), Shader_ImageFilter(stage), IMGWRAP_CLAMP);
            if (!stage->textures[0].images[0]) {
                ri.Print(PRINT_WARNING, "WARNING: R_FindImageFile could not find '%s' in shader '%s'\n", name,
                         shaderWork.name);
                return 0;
            }
        } else if (IsWord(token, "animMap")) {
            char frequency[MAX_TOKEN_CHARS];
            if (!Shader_KeywordParameter(text, "animMmap", frequency, sizeof(frequency)))
                return 0;
            StageTexture *tex = &stage->textures[0];
            tex->framesPerSecond = (float)atof(frequency);
            for (;;) {
                token = Com_ParseExt(text, 0);
                if (!token[0])
                    break;
                if (tex->frameCount >= MAX_IMAGE_ANIMATIONS)
                    continue;   // names past the eighth are ignored
                char name[MAX_TOKEN_CHARS];
                J_strncpyz(name, token, sizeof(name));
                ImageRecord *image =
                    R_FindImageFile(name, Shader_ImageFlags(stage), Shader_ImageFilter(stage), IMGWRAP_REPEAT);
                if (!image) {
                    ri.Print(PRINT_WARNING, "WARNING: R_FindImageFile could not find '%s' in shader '%s'\n", name,
                              shaderWork.name);
                    return 0;
                }
                tex->images[tex->frameCount++] = image;
            }
        } else if (IsWord(token, "videoMap")) {
            char name[MAX_TOKEN_CHARS];
            if (!Shader_KeywordParameter(text, "videoMap", name, sizeof(name)))
                return 0;
            StageTexture *tex = &stage->textures[0];
            // loop, silent and shader flags
            const int handle = ri.CIN_Play(name, 0, 0, 256, 256, 26);
            if (handle != -1) {
                tex->cinematicHandle = handle;
                tex->holdsCinematic = 1;
                tex->images[0] = handle >= 0 && handle < IMAGE_SCRATCH_COUNT ? tr.scratchImage[handle] : nullptr;
            }
        } else if (IsWord(token, "cubeMap")) {
            char name[MAX_TOKEN_CHARS];
            if (!Shader_KeywordParameter(text, "cubeMap", name, sizeof(name)))
                return 0;
            stage->textures[0].images[0] =
                R_FindCubeImage(name, Shader_ImageFlags(stage), Shader_ImageFilter(stage), IMGWRAP_CLAMP);
            if (!stage->textures[0].images[0]) {
                ri.Print(PRINT_WARNING, "WARNING: R_FindCubeImage could not find '%s' in shader '%s'\n", name,
                          shaderWork.name);
                return 0;
            }
        } else if (IsWord(token, "alphaFunc")) {
            char name[MAX_TOKEN_CHARS];
            if (!Shader_KeywordParameter(text, "alphaFunc", name, sizeof(name)))
                return 0;
            if (!Shader_AlphaTestByName(name, &bits.alphaTest)) {
                ri.Print(PRINT_WARNING, "WARNING: invalid alphaFunc name '%s' in shader '%s'\n", name, shaderWork.name);
                bits.alphaTest = 0;
            }
        } else if (IsWord(token, "alphaTest")) {
            bits.alphaTest = GLS_ATEST_GT_HALF;
            Expr_Compile(text, &stage->alphaTestExpression);
        } else if (IsWord(token, "depthfunc")) {
            char name[MAX_TOKEN_CHARS];
            if (!Shader_KeywordParameter(text, "depthfunc", name, sizeof(name)))
                return 0;
            if (IsWord(name, "lequal"))
                bits.depthFunc = 0;
            else if (IsWord(name, "equal"))
                bits.depthFunc = GLS_DEPTHFUNC_EQUAL;
            else
                ri.Print(PRINT_WARNING, "WARNING: unknown depthfunc '%s' in shader '%s'\n", name, shaderWork.name);
        } else if (IsWord(token, "ignoreAlphaTest")) {
            bits.depthFunc = 0;
        } else if (IsWord(token, "nearest")) {
            stage->filterSet = 1;
            stage->filter = IMGFILTER_NEAREST;
        } else if (IsWord(token, "linear")) {
            stage->filterSet = 1;
            stage->filter = IMGFILTER_LINEAR;
            stage->noPicMip = 1;
        } else if (IsWord(token, "noPicMip")) {
            stage->noPicMip = 1;
        } else if (IsWord(token, "clamp") || IsWord(token, "edgeClamp") || IsWord(token, "zeroClamp") ||
                   IsWord(token, "alphaZeroClamp") || IsWord(token, "noClamp")) {
            stage->wrapSet = 1;
            stage->wrap = IsWord(token, "clamp")       ? IMGWRAP_CLAMP
                          : IsWord(token, "edgeClamp") ? IMGWRAP_EDGE_CLAMP
                          : IsWord(token, "zeroClamp") ? IMGWRAP_ZERO_CLAMP
                          : IsWord(token, "alphaZeroClamp") ? IMGWRAP_ALPHA_ZERO_CLAMP
                                                            : IMGWRAP_REPEAT;
        } else if (IsWord(token, "uncompressed")) {
            stage->uncompressed = 1;
        } else if (IsWord(token, "highQuality")) {
            stage->highQuality = 1;
        } else if (IsWord(token, "forceHighQuality")) {
            stage->forceHighQuality = 1;
        } else if (IsWord(token, "detail")) {
            stage->detailOnly = 1;
        } else if (IsWord(token, "blendfunc")) {
            token = Com_ParseExt(text, 0);
            if (!token[0]) {
                ri.Print(PRINT_WARNING, "WARNING: missing parm for blendFunc in shader '%s'\n", shaderWork.name);
                continue;
            }
            if (IsWord(token, "add")) {
                bits.srcBlend = GLS_SRCBLEND_ONE;
                bits.dstBlend = GLS_DSTBLEND_ONE;
            } else if (IsWord(token, "filter")) {
                bits.srcBlend = GLS_SRCBLEND_DST_COLOR;
                bits.dstBlend = GLS_DSTBLEND_ZERO;
            } else if (IsWord(token, "blend")) {
                bits.srcBlend = GLS_SRCBLEND_SRC_ALPHA;
                bits.dstBlend = GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
            } else {
                bits.srcBlend = Shader_SourceBlendByName(token);
                token = Com_ParseExt(text, 0);
                if (!token[0]) {
                    ri.Print(PRINT_WARNING, "WARNING: missing parm for blendFunc in shader '%s'\n", shaderWork.name);
                    continue;
                }
                bits.dstBlend = Shader_DestBlendByName(token);
            }
            if (!bits.depthWriteExplicit)
                bits.depthWrite = 0;
        } else if (IsWord(token, "blend")) {
            token = Com_ParseExt(text, 0);
            if (!token[0]) {
                ri.Print(PRINT_WARNING, "WARNING: missing parm for blend in shader '%s'\n", shaderWork.name);
                continue;
            }
            if (IsWord(token, "add")) {
                bits.srcBlend = GLS_SRCBLEND_ONE;
                bits.dstBlend = GLS_DSTBLEND_ONE;
            } else if (IsWord(token, "filter") || IsWord(token, "modulate")) {
                bits.srcBlend = GLS_SRCBLEND_DST_COLOR;
                bits.dstBlend = GLS_DSTBLEND_ZERO;
            } else if (IsWord(token, "blend")) {
                bits.srcBlend = GLS_SRCBLEND_SRC_ALPHA;
                bits.dstBlend = GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
            } else if (IsWord(token, "none")) {
                bits.srcBlend = GLS_SRCBLEND_ZERO;
                bits.dstBlend = GLS_DSTBLEND_ONE;
            } else if (IsWord(token, "diffusemap")) {
                stage->kind = STAGE_DIFFUSE;
                continue;
            } else if (IsWord(token, "bumpmap")) {
                stage->kind = STAGE_BUMP;
                continue;
            } else if (IsWord(token, "specularmap")) {
                stage->kind = STAGE_SPECULAR;
                continue;
            } else if (IsWord(token, "lightmap")) {
                stage->kind = STAGE_LIGHTMAP;
                continue;
            } else {
                bits.srcBlend = Shader_SourceBlendByName(token);
                token = Com_ParseExt(text, 0);
                if (strcmp(token, ",")) {
                    ri.Print(PRINT_WARNING, "WARNING: expecting ',', found '%s' instead for blend in shader '%s'\n",
                              token, shaderWork.name);
                    continue;
                }
                token = Com_ParseExt(text, 0);
                if (!token[0]) {
                    ri.Print(PRINT_WARNING, "WARNING: missing parm for blend in shader '%s'\n", shaderWork.name);
                    continue;
                }
                bits.dstBlend = Shader_DestBlendByName(token);
            }
            if (!bits.depthWriteExplicit && stage->kind == STAGE_COLOR)
                bits.depthWrite = 0;
        } else if (IsWord(token, "stage")) {
            token = Com_ParseExt(text, 0);
            if (!token[0]) {
                ri.Print(PRINT_WARNING, "WARNING: missing parameters for stage in shader '%s'\n", shaderWork.name);
                continue;
            }
            int found = 0;
            for (const StageKindName &k : stageKindNames) {
                if (IsWord(token, k.word)) {
                    stage->kind = k.kind;
                    found = 1;
                    break;
                }
            }
            if (!found)
                ri.Print(PRINT_WARNING, "WARNING: unknown stage parameter '%s' in shader '%s'\n", token, shaderWork.name);
        } else if (IsWord(token, "rgbGen")) {
            Shader_ReadRgbGen(text, stage);
        } else if (IsWord(token, "rgb")) {
            stage->rgbGen = CGEN_EXPRESSION;
            Expr_Compile(text, &stage->rgbExpression);
        } else if (IsWord(token, "red")) {
            stage->rgbGen = CGEN_CHANNEL_EXPRESSIONS;
            Expr_Compile(text, &stage->redExpression);
        } else if (IsWord(token, "green")) {
            stage->rgbGen = CGEN_CHANNEL_EXPRESSIONS;
            Expr_Compile(text, &stage->greenExpression);
        } else if (IsWord(token, "blue")) {
            stage->rgbGen = CGEN_CHANNEL_EXPRESSIONS;
            Expr_Compile(text, &stage->blueExpression);
        } else if (IsWord(token, "colored")) {
            stage->rgbGen = CGEN_ENTITY;
            stage->alphaGen = AGEN_ENTITY;
        } else if (IsWord(token, "vertexColor")) {
            stage->rgbGen = CGEN_VERTEX;
        } else if (IsWord(token, "inverseVertexColor")) {
            stage->rgbGen = CGEN_ONE_MINUS_VERTEX;
        } else if (IsWord(token, "alphaGen")) {
            Shader_ReadAlphaGen(text, stage);
        } else if (IsWord(token, "alpha")) {
            stage->alphaGen = AGEN_EXPRESSION;
            Expr_Compile(text, &stage->alphaExpression);
        } else if (IsWord(token, "color")) {
            stage->rgbGen = CGEN_CHANNEL_EXPRESSIONS;
            stage->alphaGen = AGEN_EXPRESSION;
            Expr_Compile(text, &stage->redExpression);
            Expr_Compile(text, &stage->greenExpression);
            Expr_Compile(text, &stage->blueExpression);
            Expr_Compile(text, &stage->alphaExpression);
        } else if (IsWord(token, "privatePolygonOffset")) {
            char amount[MAX_TOKEN_CHARS];
            if (!Shader_KeywordParameter(text, "privatePolygonOffset", amount, sizeof(amount)))
                return 0;
            stage->privatePolygonOffset = 1;
            stage->privatePolygonOffsetValue = (float)atof(amount);
        } else if (IsWord(token, "texGen") || IsWord(token, "tcGen")) {
            Shader_ReadTexGen(text, stage);
        } else if (IsWord(token, "tcMod")) {
            if (!Shader_ReadTexCoordModifier(stage, text))
                return 0;
        } else if (IsWord(token, "scroll") || IsWord(token, "translate")) {
            TexCoordModifier *tm = Shader_NextExpressionTexMod(stage, TMOD_EXPR_TRANSLATE);
            Expr_Compile(text, &tm->sExpression);
            Expr_Compile(text, &tm->tExpression);
        } else if (IsWord(token, "scale")) {
            TexCoordModifier *tm = Shader_NextExpressionTexMod(stage, TMOD_EXPR_SCALE);
            Expr_Compile(text, &tm->sExpression);
            Expr_Compile(text, &tm->tExpression);
        } else if (IsWord(token, "centerScale")) {
            TexCoordModifier *tm = Shader_NextExpressionTexMod(stage, TMOD_EXPR_CENTERSCALE);
            Expr_Compile(text, &tm->sExpression);
            Expr_Compile(text, &tm->tExpression);
        } else if (IsWord(token, "shear")) {
            TexCoordModifier *tm = Shader_NextExpressionTexMod(stage, TMOD_EXPR_SHEAR);
            Expr_Compile(text, &tm->sExpression);
            Expr_Compile(text, &tm->tExpression);
        } else if (IsWord(token, "rotate")) {
            TexCoordModifier *tm = Shader_NextExpressionTexMod(stage, TMOD_EXPR_ROTATE);
            Expr_Compile(text, &tm->rotateExpression);
        } else if (IsWord(token, "depthwrite")) {
            bits.depthWrite = GLS_DEPTHMASK_TRUE;
            bits.depthWriteExplicit = 1;
        } else if (IsWord(token, "maskRed")) {
            bits.colorMask |= GLS_REDMASK_FALSE;
        } else if (IsWord(token, "maskGreen")) {
            bits.colorMask |= GLS_GREENMASK_FALSE;
        } else if (IsWord(token, "maskBlue")) {
            bits.colorMask |= GLS_BLUEMASK_FALSE;
        } else if (IsWord(token, "maskAlpha")) {
            bits.colorMask |= GLS_ALPHAMASK_FALSE;
        } else if (IsWord(token, "maskColor")) {
            bits.colorMask |= GLS_REDMASK_FALSE | GLS_GREENMASK_FALSE | GLS_BLUEMASK_FALSE;
        } else if (IsWord(token, "maskDepth")) {
            bits.depthWrite = 0;
            bits.depthWriteExplicit = 0;
        } else if (IsWord(token, "deformMagnitude")) {
            Expr_Compile(text, &stage->deformMagnitudeExpression);
        } else if (IsWord(token, "blurMagnitude")) {
            Expr_Compile(text, &stage->blurMagnitudeExpression);
        } else {
            ri.Print(PRINT_WARNING, "WARNING: unknown parameter '%s' in shader '%s'\n", token, shaderWork.name);
            return 0;
        }
    }

    // End of the stage.
    stage->inUse = 1;
    if (mapGiven && !LoadMap(mapDescription, stage))
        return 0;
    if (stage->rgbGen == CGEN_BAD) {
        if (!bits.srcBlend || bits.srcBlend == GLS_SRCBLEND_ONE || bits.srcBlend == GLS_SRCBLEND_SRC_ALPHA)
            stage->rgbGen = CGEN_IDENTITY_LIGHTING;
        else
            stage->rgbGen = CGEN_IDENTITY;
    }
    if (bits.srcBlend == GLS_SRCBLEND_ONE && bits.dstBlend == GLS_DSTBLEND_ZERO) {
        bits.srcBlend = bits.dstBlend = 0;
        bits.depthWrite = GLS_DEPTHMASK_TRUE;
    }
    if (stage->alphaGen == AGEN_ENTITY && (stage->rgbGen == CGEN_IDENTITY || stage->rgbGen == CGEN_LIGHTING_DIFFUSE))
        stage->alphaGen = AGEN_SKIP;
    stage->glStateBits = bits.depthFunc | bits.alphaTest | bits.dstBlend | bits.srcBlend | bits.depthWrite | bits.colorMask;
    return 1;
}
