// The shader-level keywords of a script block: the body parser that reads
// keywords and hands stage blocks to the stage parser, vertex deformations,
// sky boxes, sort values, fog parameters and the surface-parameter table.
//
// The block being parsed lands in the working shader (shaderWork) and its
// stages (stageWork); the registry clears them before and completes them
// after.  Every parameter is read without crossing its line, so a missing
// value shows up as an empty token, never as the next line's keyword.
#include "renderer/tr_local.h"

static void Shader_ReadVertexDeform(const char **text);
static void Shader_LoadSkyBox(const char *base, int wrap, ImageRecord *box[6]);
static void Shader_ReadSkyBoxes(const char **text);
static void Shader_ReadSortValue(const char **text);
static void Shader_ReadSun(const char **text, const char *keyword, int extraValues);
static int Shader_ReadFogParms(const char **text);
static void Shader_ShortcutStage(const char **text, int kind, int *stageCount);
static void Shader_ReadCull(const char **text);

namespace {

struct SurfaceParameter {
    const char *name;
    int clearSolid;     // kept for the map compiler's view of the table
    int surfaceBits;
    int contentBits;
};

constexpr SurfaceParameter surfaceParameters[] = {
    {"water", 1, 0, 0x20},
    {"slime", 1, 0, 0x10},
    {"lava", 1, 0, 0x8},
    {"playerclip", 1, 0, 0x10000},
    {"monsterclip", 1, 0, 0x20000},
    {"nodrop", 1, 0, (int)0x80000000u},
    {"nonsolid", 1, 0x4000, 0},
    {"blood", 1, 0, 0x20},
    {"origin", 1, 0, 0x1000000},
    {"trans", 0, 0, 0x20000000},
    {"translucent", 0, 0, 0x20000000},
    {"detail", 0, 0, 0x8000000},
    {"structural", 0, 0, 0x10000000},
    {"areaportal", 1, 0, 0x8000},
    {"clusterportal", 1, 0, 0x100000},
    {"donotenter", 1, 0, 0x200000},
    {"fog", 1, 0, SHADER_CONTENTS_FOG},
    {"sky", 0, 0x4, 0},
    {"lightfilter", 0, 0x8000, 0},
    {"alphashadow", 0, 0x10000, 0},
    {"hint", 0, 0x100, 0},
    {"discrete", 0, 0, 0},
    {"slick", 0, 0x2, 0},
    {"noimpact", 0, 0x10, 0},
    {"nomarks", 0, 0x20, 0},
    {"ladder", 0, 0x8, 0},
    {"nodamage", 0, 0x1, 0},
    {"metalsteps", 0, 0x1000, 0},
    {"flesh", 0, 0x40, 0},
    {"nosteps", 0, 0x2000, 0},
    {"metal", 0, 0, 0},
    {"stone", 0, 0, 0},
    {"wood", 0, 0, 0},
    {"cardboard", 0, 0, 0},
    {"liquid", 0, 0, 0},
    {"glass", 0, 0, 0},
    {"plastic", 0, 0, 0},
    {"ricochet", 0, 0, 0},
    {"nodraw", 0, 0x80, 0},
    {"pointlight", 0, 0x800, 0},
    {"nolightmap", 0, 0x400, 0},
    {"nodlight", 0, 0x20000, 0},
    {"dust", 0, 0x40000, 0},
    {"noshadows", 0, 0, 0},
    {"noselfshadow", 0, 0, 0},
    {"forceshadows", 0, 0, 0},
    {"nooverlays", 0, 0, 0},
    {"forceoverlays", 0, 0, 0},
};
static_assert(sizeof(surfaceParameters) / sizeof(surfaceParameters[0]) == 48, "48 surface parameters");

struct SortName {
    const char *word;
    float value;
};

constexpr SortName sortNames[] = {
    {"portal", SS_PORTAL}, {"subview", SS_PORTAL},
    {"sky", SS_ENVIRONMENT}, {"environment", SS_ENVIRONMENT},
    {"opaque", SS_OPAQUE},
    {"decal", SS_DECAL},
    {"seeThrough", SS_SEE_THROUGH},
    {"banner", SS_BANNER},
    {"underwater", SS_UNDERWATER},
    {"far", SS_FAR},
    {"medium", SS_MEDIUM},
    {"close", SS_CLOSE},
    {"additive", SS_ADDITIVE},
    {"almostNearest", SS_ALMOST_NEAREST},
    {"nearest", SS_NEAREST},
    {"postProcess", SS_POST_PROCESS},
};

inline int IsWord(const char *token, const char *word) { return !Str_CompareNoCase(token, word); }
inline int HasPrefix(const char *token, const char *prefix) { return !Str_CompareNoCaseN(token, prefix, (int)strlen(prefix)); }

// The sky box image suffixes, in SkyBoxes order.
constexpr const char *skySuffixes[6] = {"rt", "bk", "lf", "ft", "up", "dn"};

}  // namespace

// ---------------------------------------------------------------------------

int Shader_ApplySurfaceParameter(const char *name)
{
    for (const SurfaceParameter &p : surfaceParameters) {
        if (!Str_CompareNoCase(name, p.name)) {
            shaderWork.surfaceBits |= p.surfaceBits;
            shaderWork.contentBits |= p.contentBits;
            return 1;
        }
    }
    return 0;
}

// A malformed vector leaves no stray numbers behind to be read as the next
// keywords: after a wrong parenthesis the rest of its line is skipped (an
// empty token has already moved the cursor to the next line).
static int Shader_VectorParenthesisMissing(const char **text, const char *token)
{
    ri.Print(PRINT_WARNING, "WARNING: missing parenthesis in shader '%s'\n", shaderWork.name);
    if (token[0])
        Com_SkipToNextLine(text);
    return 0;
}

int Shader_ReadVector(const char **text, int count, float *out)
{
    const char *token = Com_ParseExt(text, 0);
    if (strcmp(token, "("))
        return Shader_VectorParenthesisMissing(text, token);
    for (int i = 0; i < count; i++) {
        token = Com_ParseExt(text, 0);
        if (!token[0]) {
            ri.Print(PRINT_WARNING, "WARNING: missing vector element in shader '%s'\n", shaderWork.name);
            return 0;
        }
        out[i] = (float)atof(token);
    }
    token = Com_ParseExt(text, 0);
    if (strcmp(token, ")"))
        return Shader_VectorParenthesisMissing(text, token);
    return 1;
}

int Shader_WaveFunctionByName(const char *word)
{
    static const char *const names[] = {"sin", "square", "triangle", "sawtooth", "inversesawtooth", "noise", "random"};
    for (int i = 0; i < 7; i++)
        if (!Str_CompareNoCase(word, names[i]))
            return GF_SIN + i;
    ri.Print(PRINT_WARNING, "WARNING: invalid genfunc name '%s' in shader '%s'\n", word, shaderWork.name);
    return GF_SIN;
}

void Shader_ReadWave(const char **text, WaveParams *wave)
{
    const char *token = Com_ParseExt(text, 0);
    if (!token[0]) {
        ri.Print(PRINT_WARNING, "WARNING: missing waveform parm in shader '%s'\n", shaderWork.name);
        return;
    }
    wave->function = Shader_WaveFunctionByName(token);
    float *const fields[4] = {&wave->base, &wave->amplitude, &wave->phase, &wave->frequency};
    for (float *field : fields) {
        token = Com_ParseExt(text, 0);
        if (!token[0]) {
            ri.Print(PRINT_WARNING, "WARNING: missing waveform parm in shader '%s'\n", shaderWork.name);
            return;
        }
        *field = (float)atof(token);
    }
}

// ---------------------------------------------------------------------------

static void Shader_ReadVertexDeform(const char **text)
{
    const char *token = Com_ParseExt(text, 0);
    if (!token[0]) {
        ri.Print(PRINT_WARNING, "WARNING: missing deform parm in shader '%s'\n", shaderWork.name);
        return;
    }
    if (shaderWork.deformCount == MAX_SHADER_DEFORMS) {
        ri.Print(PRINT_WARNING, "WARNING: MAX_SHADER_DEFORMS in '%s'\n", shaderWork.name);
        Com_SkipToNextLine(text);   // the whole keyword, parameters included
        return;
    }
    // The slot stays counted even when the rest of the line fails (kind 0).
    VertexDeform *ds = &shaderWork.vertexDeforms[shaderWork.deformCount++];

    if (IsWord(token, "projectionShadow")) {
        ds->kind = DEFORM_PROJECTION_SHADOW;
    } else if (IsWord(token, "autosprite")) {
        ds->kind = DEFORM_AUTOSPRITE;
    } else if (IsWord(token, "autosprite2")) {
        ds->kind = DEFORM_AUTOSPRITE2;
    } else if (IsWord(token, "sprite")) {
        ds->kind = DEFORM_SPRITE;
    } else if (HasPrefix(token, "text")) {
        const char digit = token[4];
        ds->kind = (digit >= '0' && digit <= '7') ? DEFORM_TEXT0 + (digit - '0') : DEFORM_TEXT0;
    } else if (IsWord(token, "bulge")) {
        float *const fields[3] = {&ds->width, &ds->height, &ds->speed};
        for (float *field : fields) {
            token = Com_ParseExt(text, 0);
            if (!token[0]) {
                ri.Print(PRINT_WARNING, "WARNING: missing deformVertexes bulge parm in shader '%s'\n", shaderWork.name);
                return;
            }
            *field = (float)atof(token);
        }
        ds->kind = DEFORM_BULGE;
    } else if (IsWord(token, "wave")) {
        token = Com_ParseExt(text, 0);
        if (!token[0]) {
            ri.Print(PRINT_WARNING, "WARNING: missing deformVertexes parm in shader '%s'\n", shaderWork.name);
            return;
        }
        const float divisor = (float)atof(token);
        if (divisor != 0.0f) {
            ds->spread = 1.0f / divisor;
        } else {
            ds->spread = 100.0f;
            ri.Print(PRINT_WARNING, "WARNING: illegal div value of 0 in deformVertexes command for shader '%s'\n",
                      shaderWork.name);
        }
        Shader_ReadWave(text, &ds->waveform);
        ds->kind = DEFORM_WAVE;
    } else if (IsWord(token, "normal")) {
        float *const fields[2] = {&ds->waveform.amplitude, &ds->waveform.frequency};
        for (float *field : fields) {
            token = Com_ParseExt(text, 0);
            if (!token[0]) {
                ri.Print(PRINT_WARNING, "WARNING: missing deformVertexes parm in shader '%s'\n", shaderWork.name);
                return;
            }
            *field = (float)atof(token);
        }
        ds->kind = DEFORM_NORMALS;
    } else if (IsWord(token, "move")) {
        for (int i = 0; i < 3; i++) {
            token = Com_ParseExt(text, 0);
            if (!token[0]) {
                ri.Print(PRINT_WARNING, "WARNING: missing deformVertexes parm in shader '%s'\n", shaderWork.name);
                return;
            }
            ds->direction[i] = (float)atof(token);
        }
        Shader_ReadWave(text, &ds->waveform);
        ds->kind = DEFORM_MOVE;
    } else {
        ri.Print(PRINT_WARNING, "WARNING: unknown deformVertexes subtype '%s' found in shader '%s'\n", token,
                  shaderWork.name);
    }
}

// One box of "skyparms": "-" for none, else the six "%s_%s" images (a
// missing one replaced by the default image).
static void Shader_LoadSkyBox(const char *base, int wrap, ImageRecord *box[6])
{
    if (!strcmp(base, "-"))
        return;
    for (int i = 0; i < 6; i++) {
        char pathname[MAX_JPATH];
        Com_sprintf(pathname, sizeof(pathname), "%s_%s", base, skySuffixes[i]);
        ImageRecord *image = R_FindImageFile(pathname, 0, IMGFILTER_DEFAULT, wrap);
        box[i] = image ? image : tr.defaultImage;
    }
}

static void Shader_ReadSkyBoxes(const char **text)
{
    char words[3][MAX_TOKEN_CHARS];
    for (int i = 0; i < 3; i++) {
        const char *token = Com_ParseExt(text, 0);
        if (!token[0]) {
            ri.Print(PRINT_WARNING, "WARNING: 'skyParms' missing parameter in shader '%s'\n", shaderWork.name);
            return;
        }
        J_strncpyz(words[i], token, sizeof(words[i]));
        if (i == 0) {
            Shader_LoadSkyBox(words[0], IMGWRAP_EDGE_CLAMP, shaderWork.skyBoxes.outerbox);
        } else if (i == 1) {
            shaderWork.skyBoxes.cloudHeight = (float)atof(words[1]);
            if (shaderWork.skyBoxes.cloudHeight == 0.0f)
                shaderWork.skyBoxes.cloudHeight = 512.0f;
            Sky_InitTexCoords(shaderWork.skyBoxes.cloudHeight);
        } else {
            Shader_LoadSkyBox(words[2], IMGWRAP_REPEAT, shaderWork.skyBoxes.innerbox);
        }
    }
    shaderWork.hasSky = 1;
}

static void Shader_ReadSortValue(const char **text)
{
    const char *token = Com_ParseExt(text, 0);
    if (!token[0]) {
        ri.Print(PRINT_WARNING, "WARNING: missing sort parameter in shader '%s'\n", shaderWork.name);
        return;
    }
    for (const SortName &s : sortNames) {
        if (IsWord(token, s.word)) {
            shaderWork.sortValue = s.value;
            return;
        }
    }
    shaderWork.sortValue = (float)atof(token);
}

// Sun keywords: a colour and its intensity (read, no effect) and two angles
// in degrees that give the sun's direction.
static void Shader_ReadSun(const char **text, const char *keyword, int extraValues)
{
    float values[6];
    for (int i = 0; i < 6 + extraValues; i++) {
        const char *token = Com_ParseExt(text, 0);
        if (!token[0]) {
            ri.Print(PRINT_WARNING, "WARNING: missing parm for '%s' keyword in shader '%s'\n", keyword, shaderWork.name);
            return;
        }
        if (i < 6)
            values[i] = (float)atof(token);
        if (i == 5) {
            const float a = values[4] / 180.0f * 3.1415927f;
            const float b = values[5] / 180.0f * 3.1415927f;
            tr.sunDirection[0] = cosf(a) * cosf(b);
            tr.sunDirection[1] = sinf(a) * cosf(b);
            tr.sunDirection[2] = sinf(b);
        }
    }
}

static int Shader_ReadFogParms(const char **text)
{
    if (!Shader_ReadVector(text, 3, shaderWork.fogVolume.color))
        return 0;
    const char *token = Com_ParseExt(text, 0);
    if (!token[0]) {
        ri.Print(PRINT_WARNING, "WARNING: missing parm for 'fogParms' keyword in shader '%s'\n", shaderWork.name);
        return 1;
    }
    shaderWork.fogVolume.depthForOpaque = (float)atof(token);
    Com_SkipToNextLine(text);
    return 1;
}

static void Shader_ReadCull(const char **text)
{
    const char *token = Com_ParseExt(text, 0);
    if (!token[0]) {
        ri.Print(PRINT_WARNING, "WARNING: missing cull parms in shader '%s'\n", shaderWork.name);
    } else if (IsWord(token, "none") || IsWord(token, "twoSided") || IsWord(token, "disable")) {
        shaderWork.cullMode = 2;
    } else if (IsWord(token, "back") || IsWord(token, "backside") || IsWord(token, "backsided")) {
        shaderWork.cullMode = 1;
    } else {
        ri.Print(PRINT_WARNING, "WARNING: invalid cull parm '%s' in shader '%s'\n", token, shaderWork.name);
    }
}

// "diffuseMap <image description>" and the like: a whole stage on one line.
// It is counted whether or not its image was found; completion repairs or
// drops stages without images.
static void Shader_ShortcutStage(const char **text, int kind, int *stageCount)
{
    char description[MAX_STRING_CHARS];
    if (*stageCount >= MAX_SHADER_STAGES) {
        ri.Print(PRINT_WARNING, "WARNING: more than %d stages in shader '%s', stage ignored\n", MAX_SHADER_STAGES,
                  shaderWork.name);
        Com_SkipToNextLine(text);
        return;
    }
    ShaderStage *stage = &stageWork[*stageCount];
    stage->inUse = 1;
    stage->kind = kind;
    stage->rgbGen = CGEN_IDENTITY;
    stage->glStateBits = GLS_DEFAULT;
    if (kind == STAGE_ATTENUATION_Z) {
        stage->wrapSet = 1;
        stage->wrap = IMGWRAP_EDGE_CLAMP;
    }
    if (Shader_JoinRestOfLine(text, description, sizeof(description)))
        LoadMap(description, stage);
    (*stageCount)++;
}

int Shader_ParseBody(const char **text)
{
    int stageCount = 0;
    shaderWork.fromScript = 1;

    const char *token = Com_ParseExt(text, 1);
    if (strcmp(token, "{")) {
        ri.Print(PRINT_WARNING, "WARNING: expecting '{', found '%s' instead in shader '%s'\n", token, shaderWork.name);
        return 0;
    }

    for (;;) {
        token = Com_ParseExt(text, 1);
        if (!token[0]) {
            ri.Print(PRINT_WARNING, "WARNING: no concluding '}' in shader %s\n", shaderWork.name);
            return 0;
        }
        if (!strcmp(token, "}"))
            return stageCount > 0 || shaderWork.forceOpaque || shaderWork.hasSky ||
                   (shaderWork.contentBits & SHADER_CONTENTS_FOG);

        if (!strcmp(token, "{")) {
            if (stageCount >= MAX_SHADER_STAGES) {
                // Parsed (so that its errors still count) into scratch, never
                // stored past the last slot.
                static ShaderStage spare;
                memset(&spare, 0, sizeof(spare));
                ri.Print(PRINT_WARNING, "WARNING: more than %d stages in shader '%s', stage ignored\n",
                          MAX_SHADER_STAGES, shaderWork.name);
                if (!Shader_ParseStageBlock(text, &spare))
                    return 0;
                continue;
            }
            if (!Shader_ParseStageBlock(text, &stageWork[stageCount]))
                return 0;
            stageWork[stageCount].inUse = 1;
            stageCount++;
            continue;
        }

        if (HasPrefix(token, "jir") || IsWord(token, "description") || IsWord(token, "renderbump") ||
            IsWord(token, "guiSurf") || IsWord(token, "decalInfo")) {
            Com_SkipToNextLine(text);
        } else if (IsWord(token, "unsmoothedTangents") || IsWord(token, "collision")) {
            // no effect
        } else if (IsWord(token, "j3map_sun")) {
            Shader_ReadSun(text, "j3map_sun", 0);
        } else if (IsWord(token, "j3map_sunExt")) {
            Shader_ReadSun(text, "j3map_sunExt", 2);
        } else if (IsWord(token, "noShadows")) {
            shaderWork.noShadows = 1;
            Shader_ApplySurfaceParameter("noShadows");
        } else if (IsWord(token, "translucent")) {
            shaderWork.translucent = 1;
        } else if (IsWord(token, "forceOpaque")) {
            shaderWork.forceOpaque = 1;
        } else if (IsWord(token, "forceSolid") || IsWord(token, "solid")) {
            // no effect
        } else if (IsWord(token, "deformVertexes") || IsWord(token, "deform")) {
            Shader_ReadVertexDeform(text);
        } else if (IsWord(token, "tesssize")) {
            Com_SkipToNextLine(text);
        } else if (IsWord(token, "noFragment")) {
            // no effect
        } else if (IsWord(token, "clampTime")) {
            token = Com_ParseExt(text, 0);
            if (token[0])
                shaderWork.clampTime = (float)atof(token);
        } else if (HasPrefix(token, "j3map")) {
            Com_SkipToNextLine(text);
        } else if (IsWord(token, "surfaceParm")) {
            token = Com_ParseExt(text, 0);
            Shader_ApplySurfaceParameter(token);
        } else if (IsWord(token, "nomipmaps")) {
            shaderWork.defaultFilter = IMGFILTER_LINEAR;
            shaderWork.noPicMip = 1;
        } else if (IsWord(token, "nopicmip")) {
            shaderWork.noPicMip = 1;
        } else if (IsWord(token, "polygonOffset")) {
            shaderWork.polygonOffset = 1;
            token = Com_ParseExt(text, 0);
            if (token[0])
                shaderWork.polygonOffsetValue = (float)atof(token);
        } else if (IsWord(token, "entityMergable")) {
            shaderWork.entityMergable = 1;
        } else if (IsWord(token, "fogParms")) {
            if (!Shader_ReadFogParms(text))
                return 0;
        } else if (IsWord(token, "noFog")) {
            // no effect
        } else if (IsWord(token, "portal") || IsWord(token, "mirror")) {
            shaderWork.sortValue = SS_PORTAL;
        } else if (IsWord(token, "skyparms")) {
            Shader_ReadSkyBoxes(text);
        } else if (IsWord(token, "light")) {
            Com_ParseExt(text, 0);
        } else if (IsWord(token, "cull")) {
            Shader_ReadCull(text);
        } else if (IsWord(token, "twoSided")) {
            shaderWork.cullMode = 2;
        } else if (IsWord(token, "backSided")) {
            shaderWork.cullMode = 1;
        } else if (IsWord(token, "clamp")) {
            shaderWork.defaultWrap = IMGWRAP_CLAMP;
        } else if (IsWord(token, "edgeClamp")) {
            shaderWork.defaultWrap = IMGWRAP_EDGE_CLAMP;
        } else if (IsWord(token, "zeroclamp")) {
            shaderWork.defaultWrap = IMGWRAP_ZERO_CLAMP;
        } else if (IsWord(token, "alphaZeroClamp")) {
            shaderWork.defaultWrap = IMGWRAP_ALPHA_ZERO_CLAMP;
        } else if (IsWord(token, "sort")) {
            Shader_ReadSortValue(text);
        } else if (IsWord(token, "spectrum")) {
            token = Com_ParseExt(text, 0);
            if (!token[0]) {
                ri.Print(PRINT_WARNING, "WARNING: missing parm for 'spectrum' keyword in shader '%s'\n", shaderWork.name);
            } else {
                shaderWork.spectrum = 1;
                shaderWork.spectrumValue = atoi(token);
            }
        } else if (IsWord(token, "diffuseMap")) {
            Shader_ShortcutStage(text, STAGE_DIFFUSE, &stageCount);
        } else if (IsWord(token, "normalMap") || IsWord(token, "bumpMap")) {
            Shader_ShortcutStage(text, STAGE_BUMP, &stageCount);
        } else if (IsWord(token, "specularMap")) {
            Shader_ShortcutStage(text, STAGE_SPECULAR, &stageCount);
        } else if (IsWord(token, "lightMap")) {
            Shader_ShortcutStage(text, STAGE_LIGHTMAP, &stageCount);
        } else if (IsWord(token, "lightFalloffImage")) {
            Shader_ShortcutStage(text, STAGE_ATTENUATION_Z, &stageCount);
        } else if (IsWord(token, "DECAL_MACRO")) {
            shaderWork.polygonOffset = 1;
            shaderWork.polygonOffsetValue = 1.0f;
            shaderWork.sortValue = SS_DECAL;
            Shader_ApplySurfaceParameter("discrete");
            Shader_ApplySurfaceParameter("noShadows");
        } else if (!Shader_ApplySurfaceParameter(token)) {
            ri.Print(PRINT_WARNING, "WARNING: unknown general shader parameter '%s' in '%s'\n", token, shaderWork.name);
            return 0;
        }
    }
}
