// The shader registry: script files loaded, condensed and indexed at
// start-up; find-or-build by name and lightmap index (from script text or
// from a bare image); completion, the collapse of interaction stages into
// combined multitexture stages, permanent records, the sorted list that
// orders draw surfaces; handles, lookups and remaps; "shaderlist".
#include "renderer/tr_local.h"

ShaderRegistry shaderRegistry;
ShaderRecord shaderWork;
ShaderStage stageWork[MAX_SHADER_STAGES];

static TexCoordModifier texModWork[MAX_SHADER_STAGES][MAX_TEXMODS];

static void Shader_LoadScriptFiles(void);
static void Shader_SkipBlock(const char **text);
static const char *Shader_FindDefinitionText(const char *name);
static void Shader_CreateDefault(void);
static void Shader_ClearWork(const char *name, int lightmapIndex);
static void Shader_BuildImageFallback(const char *name, int lightmapIndex, int mipmapped);
static ShaderRecord *Shader_Complete(void);
static void Shader_CombineInteractionStages(void);
static ShaderRecord *GeneratePermanentShader(void);
static void Shader_InsertSorted(ShaderRecord *shader);
static void Shader_RekeyQueuedSurfaces(int position);
static void Shader_RemoveStage(int index);
static int Shader_Blends(const ShaderStage *stage);
static const char *Shader_MissingImage(int kind, ImageRecord **replacement);

// ---------------------------------------------------------------------------
// Names

unsigned R_HashName(const char *name, int size)
{
    unsigned hash = Str_PathNameSum(name);
    hash = hash ^ (hash >> 10) ^ (hash >> 20);
    return hash & (unsigned)(size - 1);
}

// ---------------------------------------------------------------------------
// Script files

// Skips the brace block that follows, as Com_SkipBraceBlock does, but by
// scanning characters instead of tokens: the text is condensed (no
// comments), and outside quoted strings every brace is a token of its own,
// so counting brace characters outside quotes (an escaped quote stays
// inside its string, as the tokenizer keeps it) finds the same end.
static void Shader_SkipBlock(const char **text)
{
    const char *p = *text;
    if (!p)
        return;
    while (*p && (unsigned char)*p <= ' ')
        p++;
    if (*p != '{') {
        Com_SkipBraceBlock(text);   // not a block: one token, as the tokenizer reads it
        return;
    }
    int depth = 0;
    for (;;) {
        const char c = *p;
        if (!c) {
            *text = nullptr;        // the end of the text, as the tokenizer leaves it
            return;
        }
        p++;
        if (c == '"') {
            while (*p && *p != '"') {
                if (p[0] == '\\' && p[1] == '"')
                    p++;
                p++;
            }
            if (*p)
                p++;
        } else if (c == '{') {
            depth++;
        } else if (c == '}' && --depth == 0) {
            *text = p;
            return;
        }
    }
}

static void Shader_LoadScriptFiles(void)
{
    int numFiles = 0;
    char **list = ri.FS_FindFiles("scripts", ".shader", &numFiles);
    if (!list || numFiles <= 0) {
        ri.Print(PRINT_WARNING, "WARNING: no shader files found\n");
        if (list)
            ri.FS_ReleaseFileList(list);
        return;
    }
    if (numFiles > MAX_SHADER_FILES)
        numFiles = MAX_SHADER_FILES;

    static char *buffers[MAX_SHADER_FILES];
    static int lengths[MAX_SHADER_FILES];
    static int starts[MAX_SHADER_FILES];
    int64_t total = 0;
    for (int i = 0; i < numFiles; i++) {
        char path[MAX_JPATH * 2];
        Com_sprintf(path, sizeof(path), "scripts/%s", list[i]);
        void *buffer = nullptr;
        const int length = ri.FS_ReadFile(path, &buffer);
        if (length < 0 || !buffer) {
            for (int j = 0; j < i; j++)
                ri.FS_FreeFile(buffers[j]);
            ri.FS_ReleaseFileList(list);
            ri.Error(ERRLVL_DROP, "Couldn't load %s", path);
        }
        buffers[i] = (char *)buffer;
        lengths[i] = length;
        total += length;
    }
    if (total + 2 * (int64_t)numFiles + 1 > 0x7fffffff)
        ri.Error(ERRLVL_DROP, "Shader_LoadScriptFiles: scripts too large");

    // The last file of the list comes first in the block, so a name that
    // two files define is found first (in the index) in the file listed
    // earlier.  Each file is preceded by a line break; its own text is
    // condensed in place, which only ever shortens it.
    char *text = (char *)ri.Hunk_Alloc((int)(total + 2 * numFiles + 1), HUNK_PREF_LOW);
    int used = 0;
    for (int i = numFiles - 1; i >= 0; i--) {
        starts[i] = used;
        text[used++] = '\n';
        memcpy(text + used, buffers[i], lengths[i]);
        text[used + lengths[i]] = 0;
        ri.FS_FreeFile(buffers[i]);
        used += Com_CondenseText(text + used);
    }
    text[used] = 0;
    ri.FS_ReleaseFileList(list);
    shaderRegistry.scriptText = text;

    // Two passes over the same tokens, first counting the names per bucket,
    // then storing where each stands.  Each file is read on its own: its end
    // (the line break before the next file's text) is cut off for the pass,
    // so a file that forgets a closing brace cannot swallow the next file.
    static int bucketCounts[SHADER_TEXT_HASH_SIZE];
    memset(bucketCounts, 0, sizeof(bucketCounts));
    const char **slots = nullptr;
    int fill[SHADER_TEXT_HASH_SIZE];
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            int totalSlots = 0;
            for (int b = 0; b < SHADER_TEXT_HASH_SIZE; b++)
                totalSlots += bucketCounts[b] + 1;
            slots = (const char **)ri.Hunk_Alloc(totalSlots * (int)sizeof(char *), HUNK_PREF_LOW);
            for (int b = 0, offset = 0; b < SHADER_TEXT_HASH_SIZE; b++) {
                shaderRegistry.textHash[b] = slots + offset;
                offset += bucketCounts[b] + 1;
                fill[b] = 0;
            }
        }
        for (int j = 0; j < numFiles; j++) {
            char *end = j > 0 ? text + starts[j - 1] : nullptr;
            const char saved = end ? *end : 0;
            if (end)
                *end = 0;
            const char *p = text + starts[j];
            for (;;) {
                const char *before = p;
                const char *token = Com_ParseExt(&p, 1);
                if (!token[0] || !p)
                    break;
                if (!Str_CompareNoCase(token, "table")) {
                    char tableName[MAX_TOKEN_CHARS];
                    J_strncpyz(tableName, Com_ParseExt(&p, 1), sizeof(tableName));
                    if (pass == 0)
                        Shader_SkipBlock(&p);
                    else
                        Expr_ParseTableBody(&p, tableName);
                } else {
                    const unsigned bucket = R_HashName(token, SHADER_TEXT_HASH_SIZE);
                    if (pass == 0)
                        bucketCounts[bucket]++;
                    else
                        shaderRegistry.textHash[bucket][fill[bucket]++] = before;
                    Shader_SkipBlock(&p);
                }
                if (!p)
                    break;
            }
            if (end)
                *end = saved;
        }
    }
}

static const char *Shader_FindDefinitionText(const char *name)
{
    if (!shaderRegistry.scriptText)
        return nullptr;
    const char **bucket = shaderRegistry.textHash[R_HashName(name, SHADER_TEXT_HASH_SIZE)];
    if (bucket) {
        for (int i = 0; bucket[i]; i++) {
            const char *p = bucket[i];
            const char *token = Com_ParseExt(&p, 1);
            if (!Str_CompareNoCase(token, name))
                return p;
        }
    }

    // Not indexed: scan the whole text, block by block.
    const char *p = shaderRegistry.scriptText;
    for (;;) {
        const char *token = Com_ParseExt(&p, 1);
        if (!token[0])
            return nullptr;
        if (!Str_CompareNoCase(token, name))
            return p;
        if (!Str_CompareNoCase(token, "table"))
            Com_ParseExt(&p, 1);
        Shader_SkipBlock(&p);
        if (!p)
            return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Start-up

static void Shader_ClearWork(const char *name, int lightmapIndex)
{
    memset(&shaderWork, 0, sizeof(shaderWork));
    memset(stageWork, 0, sizeof(stageWork));
    memset(texModWork, 0, sizeof(texModWork));
    J_strncpyz(shaderWork.name, name, sizeof(shaderWork.name));
    shaderWork.lightmapNumber = lightmapIndex;
    for (int i = 0; i < MAX_SHADER_STAGES; i++) {
        stageWork[i].textures[0].modifiers = texModWork[i];
        for (int t = 0; t < NUM_STAGE_TEXTURES; t++)
            stageWork[i].textures[t].cinematicHandle = -1;
    }
    shaderRegistry.messageShaderName = shaderWork.name;
}

static void Shader_CreateDefault(void)
{
    shaderRegistry.shaderCount = 0;
    Shader_ClearWork("<default>", LMI_NONE);
    stageWork[0].inUse = 1;
    stageWork[0].textures[0].images[0] = tr.defaultImage;
    stageWork[0].glStateBits = GLS_DEFAULT;
    shaderRegistry.defaultShader = Shader_Complete();
}

void R_StartShaders(void)
{
    ri.Print(PRINT_PLAIN, "Initializing Shaders\n");
    // Everything of a previous start went with the hunk: the records, the
    // script text, its index and the tables (their count included, so a
    // restart numbers its tables from 0 again).
    memset(&shaderRegistry, 0, sizeof(shaderRegistry));
    Expr_ClearTables();

    Shader_CreateDefault();
    Shader_LoadScriptFiles();

    shaderRegistry.projectionShadowShader = R_FindOrBuildShader("projectionShadow", LMI_NONE, 1);
    shaderRegistry.flareShader = R_FindOrBuildShader("flareShader", LMI_NONE, 1);
    shaderRegistry.sunShader = R_FindOrBuildShader("sun", LMI_NONE, 1);
    shaderRegistry.defaultPointLightShader = R_FindOrBuildShader("lights/defaultPointLight", LMI_LIGHT, 1);
    shaderRegistry.defaultDynamicLightShader = R_FindOrBuildShader("lights/defaultDynamicLight", LMI_LIGHT, 1);
}

// ---------------------------------------------------------------------------
// Find or build

static void Shader_BuildImageFallback(const char *name, int lightmapIndex, int mipmapped)
{
    char imageName[MAX_STRING_CHARS];
    J_strncpyz(imageName, name, sizeof(imageName));
    Com_AddDefaultExtension(imageName, sizeof(imageName), ".tga");

    ImageRecord *image = mipmapped ? R_FindImageFile(imageName, 0, IMGFILTER_DEFAULT, IMGWRAP_REPEAT)
                                   : R_FindImageFile(imageName, IMGFLAG_NOPICMIP, IMGFILTER_LINEAR, IMGWRAP_CLAMP);
    if (!image) {
        ri.Print(PRINT_DEVELOPER, "Couldn't find image for shader %s\n", name);
        shaderWork.isDefault = 1;
        return;
    }

    ShaderStage *s0 = &stageWork[0], *s1 = &stageWork[1];
    s0->inUse = 1;
    s0->textures[0].images[0] = image;
    s0->glStateBits = GLS_DEFAULT;
    switch (lightmapIndex) {
    case LMI_NONE:
        s0->rgbGen = CGEN_LIGHTING_DIFFUSE;
        break;
    case LMI_VERTEX:
        s0->rgbGen = CGEN_EXACT_VERTEX;
        s0->alphaGen = AGEN_SKIP;
        break;
    case LMI_2D:
        s0->rgbGen = CGEN_VERTEX;
        s0->alphaGen = AGEN_VERTEX;
        s0->glStateBits = GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLS_DEPTHTEST_DISABLE;
        break;
    case LMI_LIGHT:
        s0->kind = STAGE_ATTENUATION_Z;
        s0->textures[0].images[0] = tr.noFalloffImage;
        s0->rgbGen = CGEN_IDENTITY;
        s1->inUse = 1;
        s1->kind = STAGE_ATTENUATION_XY;
        s1->textures[0].images[0] = image;
        s1->rgbGen = CGEN_IDENTITY;
        s1->glStateBits = GLS_DEFAULT;
        break;
    default:    // a world lightmap
        s0->kind = STAGE_DIFFUSE;
        s0->rgbGen = CGEN_IDENTITY;
        s1->inUse = 1;
        s1->kind = STAGE_LIGHTMAP;
        s1->textures[0].holdsLightmap = 1;
        s1->textures[0].images[0] = tr.lightmapImages[lightmapIndex];
        if (tr.deluxeMapping && lightmapIndex + 1 < MAX_WORLD_LIGHTMAPS)
            s1->textures[0].images[1] = tr.lightmapImages[lightmapIndex + 1];
        s1->rgbGen = CGEN_IDENTITY;
        s1->glStateBits = GLS_DEFAULT;
        break;
    }
}

ShaderRecord *R_FindOrBuildShader(const char *name, int lightmapIndex, int mipmapped)
{
    if (!name || !name[0])
        return shaderRegistry.defaultShader;
    if (lightmapIndex >= 0 && lightmapIndex >= tr.numLightmaps)
        lightmapIndex = LMI_VERTEX;

    char stripped[MAX_JPATH];
    Com_RemoveExtension(name, stripped, sizeof(stripped));

    for (ShaderRecord *sh = shaderRegistry.nameHash[R_HashName(stripped, SHADER_NAME_HASH_SIZE)]; sh; sh = sh->hashNext)
        if (!Str_CompareNoCase(sh->name, stripped) && (sh->lightmapNumber == lightmapIndex || sh->isDefault))
            return sh;

    // The render thread may be drawing with the sorted list; it must be idle
    // before the list and the working area change.
    if (r_smp && r_smp->intValue)
        R_WaitForRenderThread();

    Shader_ClearWork(stripped, lightmapIndex);
    const char *definition = Shader_FindDefinitionText(stripped);
    if (definition) {
        if (r_printShaders && r_printShaders->intValue)
            ri.Print(PRINT_DEVELOPER, "...loading explicit shader '%s'\n", stripped);
        if (!Shader_ParseBody(&definition))
            shaderWork.isDefault = 1;
    } else {
        Shader_BuildImageFallback(name, lightmapIndex, mipmapped);
    }
    return Shader_Complete();
}

// The four registering export operations share their checks.
static int Shader_Register(const char *name, int lightmapIndex, int mipmapped)
{
    if (strlen(name) >= MAX_JPATH) {
        ri.Print(PRINT_PLAIN, "Shader name exceeds MAX_JPATH\n");
        return 0;
    }
    const ShaderRecord *sh = R_FindOrBuildShader(name, lightmapIndex, mipmapped);
    return sh->isDefault ? 0 : sh->handle;
}

int RE_RegisterShaderMipped(const char *name) { return Shader_Register(name, LMI_2D, 1); }
int RE_RegisterShaderUnmipped(const char *name) { return Shader_Register(name, LMI_2D, 0); }
int RE_RegisterLightShader(const char *name) { return Shader_Register(name, LMI_LIGHT, 0); }
int RE_RegisterShaderWithLightmap(const char *name, int lightmapIndex) { return Shader_Register(name, lightmapIndex, 1); }

ShaderRecord *R_GetShaderByHandle(int handle)
{
    if (handle < 0 || handle >= shaderRegistry.shaderCount) {
        ri.Print(PRINT_WARNING, "R_GetShaderByHandle: out of range hShader '%d'\n", handle);
        return shaderRegistry.defaultShader;
    }
    return shaderRegistry.shaderList[handle];
}

ShaderRecord *R_LookupShaderName(const char *name)
{
    if (!name || !name[0])
        return shaderRegistry.defaultShader;
    char stripped[MAX_JPATH];
    Com_RemoveExtension(name, stripped, sizeof(stripped));
    for (ShaderRecord *sh = shaderRegistry.nameHash[R_HashName(stripped, SHADER_NAME_HASH_SIZE)]; sh; sh = sh->hashNext)
        if (!Str_CompareNoCase(sh->name, stripped))
            return sh;
    return shaderRegistry.defaultShader;
}

// A shader of the name, registered with lightmap index 0 when none is yet;
// null (after the warning) when that gives the default shader.
static ShaderRecord *Shader_FindForRemap(const char *name, const char *warning)
{
    ShaderRecord *sh = R_LookupShaderName(name);
    if (sh == shaderRegistry.defaultShader)
        sh = R_GetShaderByHandle(RE_RegisterShaderWithLightmap(name, 0));
    if (sh != shaderRegistry.defaultShader)
        return sh;
    ri.Print(PRINT_WARNING, warning, name);
    return nullptr;
}

void R_RemapShader(const char *oldName, const char *newName, const char *timeOffset)
{
    if (!Shader_FindForRemap(oldName, "WARNING: R_RemapShader: shader %s not found\n"))
        return;
    ShaderRecord *newShader = Shader_FindForRemap(newName, "WARNING: R_RemapShader: new shader %s not found\n");
    if (!newShader)
        return;

    char stripped[MAX_JPATH];
    Com_RemoveExtension(oldName, stripped, sizeof(stripped));
    for (ShaderRecord *sh = shaderRegistry.nameHash[R_HashName(stripped, SHADER_NAME_HASH_SIZE)]; sh; sh = sh->hashNext)
        if (!Str_CompareNoCase(sh->name, stripped))
            sh->replacement = sh != newShader ? newShader : nullptr;
    if (timeOffset)
        newShader->remapTimeOffset = (float)atof(timeOffset);
}

// ---------------------------------------------------------------------------
// Completion

// How a stage without its image is named, and its stand-in image (none:
// the stage is deactivated).
static const char *Shader_MissingImage(int kind, ImageRecord **replacement)
{
    switch (kind) {
    case STAGE_DIFFUSE: *replacement = tr.defaultImage; return "diffusemap";
    case STAGE_BUMP: *replacement = tr.flatImage; return "normalmap";
    case STAGE_SPECULAR: *replacement = tr.blackImage; return "specularmap";
    case STAGE_LIGHTMAP: return "lightmap";
    case STAGE_ATTENUATION_XY: return "xy attenuationmap";
    case STAGE_ATTENUATION_Z: return "z attenuationmap";
    default: return "colormap";
    }
}

static int Shader_Blends(const ShaderStage *stage)
{
    return (stage->glStateBits & GLS_BLEND_BITS) != 0;
}

static void Shader_RemoveStage(int index)
{
    for (int i = index; i < MAX_SHADER_STAGES - 1; i++)
        stageWork[i] = stageWork[i + 1];
    memset(&stageWork[MAX_SHADER_STAGES - 1], 0, sizeof(ShaderStage));
}

static ShaderRecord *Shader_Complete(void)
{
    if (shaderWork.hasSky)
        shaderWork.sortValue = SS_ENVIRONMENT;
    if (shaderWork.forceOpaque)
        shaderWork.sortValue = SS_OPAQUE;
    if (shaderWork.polygonOffset && shaderWork.sortValue == 0.0f)
        shaderWork.sortValue = SS_DECAL;

    // A light shader's first stage is its Z attenuation.
    if (shaderWork.lightmapNumber == LMI_LIGHT) {
        if (stageWork[0].kind != STAGE_ATTENUATION_Z) {
            for (int i = MAX_SHADER_STAGES - 2; i >= 0; i--)
                stageWork[i + 1] = stageWork[i];
            ShaderStage *z = &stageWork[0];
            z->inUse = 1;
            z->kind = STAGE_ATTENUATION_Z;
            z->rgbGen = CGEN_IDENTITY;
            z->glStateBits = GLS_DEFAULT;
            z->wrapSet = 1;
            z->wrap = IMGWRAP_EDGE_CLAMP;
            LoadMap("lights/squarelight1a.tga", z);
        }
        for (int i = 1; i < MAX_SHADER_STAGES && stageWork[i].inUse; i++)
            stageWork[i].kind = STAGE_ATTENUATION_XY;
    }

    int hasLightmapStage = 0;
    int i = 0;
    while (i < MAX_SHADER_STAGES && stageWork[i].inUse) {
        ShaderStage *stage = &stageWork[i];
        StageTexture *tex = &stage->textures[0];

        // A bloom stage needs no image of its own.
        if (stage->kind != STAGE_BLOOM && (!tex->images[0] || (stage->kind == STAGE_LIGHTMAP && !tex->holdsLightmap))) {
            ImageRecord *replacement = nullptr;
            const char *what = Shader_MissingImage(stage->kind, &replacement);
            ri.Print(PRINT_WARNING, "Shader %s has a %s stage with no image\n", shaderWork.name, what);
            if (!replacement) {
                // The walk goes on past it: later stages still count.
                stage->inUse = 0;
                i++;
                continue;
            }
            tex->images[0] = replacement;
        }

        if (stage->detailOnly && r_detailtextures && !r_detailtextures->intValue) {
            Shader_RemoveStage(i);
            continue;   // the stage that moved into this slot is next
        }

        if (tex->tcGen == TCGEN_BAD) {
            switch (stage->kind) {
            case STAGE_COLOR:
                tex->tcGen = tex->holdsLightmap ? TCGEN_LIGHTMAP : TCGEN_TEXTURE;
                break;
            case STAGE_DIFFUSE: case STAGE_BUMP: case STAGE_SPECULAR: case STAGE_HEATHAZE:
            case STAGE_ATTENUATION_XY: case STAGE_ATTENUATION_Z:
                tex->tcGen = TCGEN_TEXTURE;
                break;
            case STAGE_LIGHTMAP:
                tex->tcGen = TCGEN_LIGHTMAP;
                hasLightmapStage = 1;
                break;
            default:
                break;
            }
        }

        if (shaderWork.forceOpaque)
            stage->glStateBits |= GLS_DEPTHMASK_TRUE;

        if (Shader_Blends(stage) && Shader_Blends(&stageWork[0])) {
            const unsigned src = stage->glStateBits & GLS_SRCBLEND_BITS;
            const unsigned dst = stage->glStateBits & GLS_DSTBLEND_BITS;
            if ((src == GLS_SRCBLEND_ONE && dst == GLS_DSTBLEND_ONE) ||
                (src == GLS_SRCBLEND_ZERO && dst == GLS_DSTBLEND_ONE_MINUS_SRC_COLOR))
                stage->fogAdjust = 1;
            else if (src == GLS_SRCBLEND_SRC_ALPHA && dst == GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA)
                stage->fogAdjust = 3;
            else if (src == GLS_SRCBLEND_ONE && dst == GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA)
                stage->fogAdjust = 2;
            if (shaderWork.sortValue == 0.0f)
                shaderWork.sortValue = (stage->glStateBits & GLS_DEPTHMASK_TRUE) ? SS_SEE_THROUGH : SS_BLEND;
        }
        i++;
    }
    shaderWork.stageCount = i;

    if (shaderWork.sortValue == 0.0f)
        shaderWork.sortValue = (shaderWork.translucent && !shaderWork.forceOpaque) ? SS_DECAL : SS_OPAQUE;

    Shader_CombineInteractionStages();

    if (shaderWork.lightmapNumber >= 0 && !hasLightmapStage) {
        for (int s = 0; s < shaderWork.stageCount; s++) {
            if (stageWork[s].inUse && stageWork[s].kind == STAGE_DIFFUSE) {
                ri.Print(PRINT_WARNING, "WARNING: shader '%s' has lightmap but no lightmap stage!\n", shaderWork.name);
                shaderWork.lightmapNumber = LMI_NONE;
                break;
            }
        }
    }

    if (shaderWork.stageCount == 0 && !shaderWork.hasSky)
        shaderWork.sortValue = SS_NO_STAGES;

    return GeneratePermanentShader();
}

// ---------------------------------------------------------------------------
// Collapse

static void Shader_CombineInteractionStages(void)
{
    if (!jglActiveTextureARB || !r_collapseMultitexture || !r_collapseMultitexture->intValue)
        return;

    static ShaderStage combined[MAX_SHADER_STAGES];
    memset(combined, 0, sizeof(combined));
    int out = 0;

    for (int i = 0; i < MAX_SHADER_STAGES;) {
        const ShaderStage *stage = &stageWork[i];
        if (!stage->inUse) {
            i++;
            continue;
        }
        switch (stage->kind) {
        case STAGE_COLOR: case STAGE_HEATHAZE: case STAGE_BLOOM: case STAGE_REFLECTION: case STAGE_REFRACTION:
        case STAGE_DISPERSION: case STAGE_SKYBOX: case STAGE_LIQUID: case STAGE_ATTENUATION_XY:
        case STAGE_ATTENUATION_Z:
            combined[out++] = *stage;
            i++;
            continue;
        default:
            break;
        }

        const ShaderStage *d = nullptr, *b = nullptr, *s = nullptr, *l = nullptr;
        for (int w = i; w < i + 4 && w < MAX_SHADER_STAGES; w++) {
            const ShaderStage *candidate = &stageWork[w];
            if (!candidate->inUse)
                continue;
            if (candidate->kind == STAGE_DIFFUSE && !d)
                d = candidate;
            else if (candidate->kind == STAGE_BUMP && !b)
                b = candidate;
            else if (candidate->kind == STAGE_SPECULAR && !s)
                s = candidate;
            else if (candidate->kind == STAGE_LIGHTMAP && !l)
                l = candidate;
        }
        if (!d) {
            i++;
            continue;
        }

        ShaderStage *o = &combined[out++];
        *o = *d;
        auto place = [&](const ShaderStage *from, int slot) {
            o->textures[slot] = from->textures[0];
            if (slot != 3 && !from->textures[0].modifierCount)
                o->textures[slot].tcGen = TCGEN_NONE;
        };

        int consumed = 1;
        if (l) {
            place(l, 3);
            if (b && s) {
                place(b, 1);
                place(s, 2);
                o->kind = STAGE_COLLAPSED_DBS_LIGHTMAP;
                shaderWork.collapseType = COLLAPSE_DBS_RADIOSITY;
                consumed = 4;
            } else if (b) {
                place(b, 1);
                o->kind = STAGE_COLLAPSED_DB_LIGHTMAP;
                shaderWork.collapseType = COLLAPSE_DB_RADIOSITY;
                consumed = 3;
            } else {
                o->kind = STAGE_COLLAPSED_D_LIGHTMAP;
                shaderWork.collapseType = COLLAPSE_D_RADIOSITY;
                consumed = s ? 3 : 2;   // a specular map without a bump map is dropped
            }
        } else if (b) {
            const int direct = d->rgbGen == CGEN_LIGHTING_DIFFUSE;
            place(b, 1);
            if (s) {
                place(s, 2);
                o->kind = direct ? STAGE_COLLAPSED_DBS_DIRECT : STAGE_COLLAPSED_DBS_GENERIC;
                shaderWork.collapseType = direct ? COLLAPSE_DBS_DIRECT : COLLAPSE_DBS_GENERIC;
                consumed = 3;
            } else {
                o->kind = direct ? STAGE_COLLAPSED_DB_DIRECT : STAGE_COLLAPSED_DB_GENERIC;
                shaderWork.collapseType = direct ? COLLAPSE_DB_DIRECT : COLLAPSE_DB_GENERIC;
                consumed = 2;
            }
        }
        i += consumed;
    }

    memcpy(stageWork, combined, sizeof(stageWork));
    shaderWork.stageCount = out;
}

// ---------------------------------------------------------------------------
// Permanent records and the sorted list

static ShaderRecord *GeneratePermanentShader(void)
{
    if (shaderRegistry.shaderCount == MAX_SHADERS) {
        ri.Print(PRINT_WARNING, "WARNING: GeneratePermanentShader - MAX_SHADERS hit\n");
        return shaderRegistry.defaultShader;
    }

    ShaderRecord *sh = (ShaderRecord *)ri.Hunk_Alloc(sizeof(ShaderRecord), HUNK_PREF_LOW);
    *sh = shaderWork;
    if (sh->sortValue <= SS_OPAQUE)
        sh->fogDepthTest = 1;
    else if (sh->contentBits & SHADER_CONTENTS_FOG)
        sh->fogDepthTest = 2;

    const int index = shaderRegistry.shaderCount++;
    shaderRegistry.shaderList[index] = sh;
    shaderRegistry.sortedShaderList[index] = sh;
    sh->handle = sh->sortPosition = index;

    memset(sh->stageList, 0, sizeof(sh->stageList));
    for (int i = 0; i < sh->stageCount && stageWork[i].inUse; i++) {
        ShaderStage *stage = (ShaderStage *)ri.Hunk_Alloc(sizeof(ShaderStage), HUNK_PREF_LOW);
        *stage = stageWork[i];
        for (int t = 0; t < NUM_STAGE_TEXTURES; t++) {
            StageTexture *tex = &stage->textures[t];
            const int count = tex->modifiers ? tex->modifierCount : 0;
            tex->modifierCount = count;
            if (!count) {
                tex->modifiers = nullptr;
                continue;
            }
            TexCoordModifier *mods = (TexCoordModifier *)ri.Hunk_Alloc(count * (int)sizeof(TexCoordModifier),
                                                                       HUNK_PREF_LOW);
            memcpy(mods, tex->modifiers, count * sizeof(TexCoordModifier));
            tex->modifiers = mods;
        }
        sh->stageList[i] = stage;
    }

    Shader_InsertSorted(sh);
    const unsigned bucket = R_HashName(sh->name, SHADER_NAME_HASH_SIZE);
    sh->hashNext = shaderRegistry.nameHash[bucket];
    shaderRegistry.nameHash[bucket] = sh;
    return sh;
}

static void Shader_InsertSorted(ShaderRecord *shader)
{
    ShaderRecord **sorted = shaderRegistry.sortedShaderList;
    int i = shaderRegistry.shaderCount - 2;
    for (; i >= 0; i--) {
        if (sorted[i]->sortValue <= shader->sortValue)
            break;
        sorted[i + 1] = sorted[i];
        sorted[i + 1]->sortPosition++;
    }
    const int position = i + 1;
    Shader_RekeyQueuedSurfaces(position);
    sorted[position] = shader;
    shader->sortPosition = position;
}

// Surfaces queued earlier in the frame carry sorted indexes; every index at
// or above the new shader's position moved up one.
static void Shader_RekeyQueuedSurfaces(int position)
{
    RenderCommandList *list = R_CurrentCommandList();
    if (!list)
        return;
    const byte *p = list->cmds;
    const byte *end = list->cmds + list->used;
    while (p + sizeof(int) <= end) {
        int id;
        memcpy(&id, p, sizeof(id));
        if (id == RCMD_END)
            break;
        const int size = R_RenderCommandSize(p);
        if (size <= 0)
            break;
        if (id == RCMD_DRAW_SURFACES) {
            const DrawSurfsCommand *cmd = (const DrawSurfsCommand *)p;
            for (int s = 0; s < cmd->numDrawSurfs; s++) {
                uint32_t key = cmd->drawSurfs[s].sortKey;
                const int sorted = (int)((key >> 17) & 0x3fff);
                if (sorted >= position) {
                    key = (key & ~(0x3fffu << 17)) | ((uint32_t)(sorted + 1) << 17);
                    cmd->drawSurfs[s].sortKey = key;
                }
            }
        }
        p += size;
    }
}

// ---------------------------------------------------------------------------
// Console

void R_ShaderlistCommand(void)
{
    static const char *const collapseNames[] = {
        "D_radiosity    ", "DB_radiosity   ", "DBS_radiosity  ", "DB_direct      ",
        "DBS_direct     ", "DB_generic     ", "DBS_generic    ",
    };
    const char *prefix = ri.Cmd_ArgCount() > 1 ? ri.Cmd_ArgAt(1) : nullptr;
    const int sortedOrder = ri.Cmd_ArgCount() > 2;
    const size_t prefixLength = prefix ? strlen(prefix) : 0;

    ri.Print(PRINT_PLAIN, "-----------------------\n");
    int count = 0;
    for (int i = 0; i < shaderRegistry.shaderCount; i++) {
        const ShaderRecord *sh = sortedOrder ? shaderRegistry.sortedShaderList[i] : shaderRegistry.shaderList[i];
        if (prefix && Str_CompareNoCaseN(sh->name, prefix, (int)prefixLength))
            continue;
        ri.Print(PRINT_PLAIN, "%i ", sh->stageCount);
        ri.Print(PRINT_PLAIN, sh->lightmapNumber >= 0 ? "L " : "  ");
        if (sh->collapseType >= COLLAPSE_D_RADIOSITY && sh->collapseType <= COLLAPSE_DBS_GENERIC)
            ri.Print(PRINT_PLAIN, "%s", collapseNames[sh->collapseType - COLLAPSE_D_RADIOSITY]);
        else
            ri.Print(PRINT_PLAIN, "               ");
        ri.Print(PRINT_PLAIN, sh->fromScript ? "E " : "  ");
        ri.Print(PRINT_PLAIN, "    ");
        if (sh->isDefault)
            ri.Print(PRINT_PLAIN, ": %s (DEFAULTED)\n", sh->name);
        else
            ri.Print(PRINT_PLAIN, ": %s\n", sh->name);
        count++;
    }
    ri.Print(PRINT_PLAIN, "%i total shaders\n", count);
    ri.Print(PRINT_PLAIN, "------------------\n");
}
