// The model registry: registration with the level-of-detail search, the
// settling of the levels found, tag interpolation, the bind pose and bounds
// queries, and the modellist command.  The two loaders live in
// tr_model_md3.cpp and tr_model_md5.cpp.
#include "renderer/tr_local.h"
#include "renderer/tr_model.h"

#include <string.h>

struct ModelRegistry {
    ModelRecord *models[MAX_MODELS];
    int count;
};
static ModelRegistry modelRegistry;

static void Model_LevelFileName(const char *name, int level, char *out, int size);
static void Model_SettleMd3Levels(ModelRecord *model);
static int Model_DistinctLevels(const ModelRecord *model);
static const Md3Tag *Model_FindTag(const Md3Header *md3, int frame, const char *tagName);

void R_ResetModelRegistry(void)
{
    memset(&modelRegistry, 0, sizeof(modelRegistry));
    ModelRecord *bad = R_AllocModel();
    bad->type = MODTYPE_NONE;
}

ModelRecord *R_AllocModel(void)
{
    if (modelRegistry.count >= MAX_MODELS)
        return nullptr;
    ModelRecord *model = (ModelRecord *)ri.Hunk_Alloc(sizeof(ModelRecord), HUNK_PREF_LOW);
    model->handle = modelRegistry.count;
    modelRegistry.models[modelRegistry.count++] = model;
    return model;
}

ModelRecord *R_ModelForHandle(int handle)
{
    if (handle < 1 || handle >= modelRegistry.count)
        return modelRegistry.models[0];
    return modelRegistry.models[handle];
}

int R_ModelCount(void) { return modelRegistry.count; }

// Level 0 is the name itself; coarser levels are the name without its
// extension followed by "_N.md3".
static void Model_LevelFileName(const char *name, int level, char *out, int size)
{
    if (level == 0) {
        J_strncpyz(out, name, size);
        return;
    }
    char base[MAX_JPATH];
    J_strncpyz(base, name, sizeof(base));
    char *dot = Str_FindLastChar(base, '.');
    if (dot)
        *dot = 0;
    Com_sprintf(out, size, "%s_%d.md3", base, level);
}

int RE_RegisterModel(const char *name)
{
    if (!name || !name[0]) {
        ri.Print(PRINT_PLAIN, "RE_RegisterModel: NULL name\n");
        return 0;
    }
    if (strlen(name) >= MAX_JPATH) {
        ri.Print(PRINT_PLAIN, "Model name exceeds MAX_JPATH\n");
        return 0;
    }
    // A failed load stays registered with type 0 and is not retried.
    for (int i = 1; i < modelRegistry.count; i++) {
        const ModelRecord *known = modelRegistry.models[i];
        if (!strcmp(known->name, name))
            return known->type == MODTYPE_NONE ? 0 : i;
    }

    ModelRecord *model = R_AllocModel();
    if (!model) {
        ri.Print(PRINT_WARNING, "RE_RegisterModel: R_AllocModel() failed for '%s'\n", name);
        return 0;
    }
    J_strncpyz(model->name, name, sizeof(model->name));
    // The loaders register shaders, which the render thread may be reading.
    R_WaitForRenderThread();

    int loaded = 0;
    for (int level = MAX_MD3_LODS - 1; level >= 0; level--) {
        char fileName[MAX_JPATH + 8];
        Model_LevelFileName(name, level, fileName, sizeof(fileName));
        void *buffer = nullptr;
        const int length = ri.FS_ReadFile(fileName, &buffer);
        if (length < 0 || !buffer)
            continue;
        const char *text = (const char *)buffer;
        int ok;
        if (length >= 10 && !Str_CompareNoCaseN(text, "MD5Version", 10)) {
            ok = R_LoadMD5(text, length, model, name);
        } else if (length >= 4 && !memcmp(text, "TVP3", 4)) {
            ok = R_LoadMD3(buffer, length, model, level, name);
        } else {
            ri.Print(PRINT_WARNING, "RE_RegisterModel: unknown fileid for %s\n", name);
            ri.FS_FreeFile(buffer);
            model->type = MODTYPE_NONE;
            return 0;
        }
        ri.FS_FreeFile(buffer);
        if (!ok) {
            if (level == 0) {
                model->type = MODTYPE_NONE;
                return 0;
            }
            // A finer level is not tried once a coarser one failed.
            break;
        }
        loaded++;
    }

    if (!loaded) {
        model->type = MODTYPE_NONE;
        return 0;
    }
    if (model->type == MODTYPE_MD3)
        Model_SettleMd3Levels(model);
    else
        model->lodCount = loaded;
    return model->handle;
}

// Every slot below lodCount must hold a level, as the level choice may
// pick any of them.  Levels whose frame count differs from the finest
// level are dropped (the entity's frame, checked against level 0, would
// read past their vertex blocks); then each empty slot finer than the
// coarsest level takes the next coarser level, so a missing or failed
// finer file shows the coarser one in its place.
static void Model_SettleMd3Levels(ModelRecord *model)
{
    int finest = 0;
    while (finest < MAX_MD3_LODS && !model->md3Lods[finest])
        finest++;
    if (finest == MAX_MD3_LODS) {
        model->lodCount = 0;
        return;
    }
    const int frames = model->md3Lods[finest]->numFrames;
    for (int level = finest + 1; level < MAX_MD3_LODS; level++) {
        Md3Header *md3 = model->md3Lods[level];
        if (!md3 || md3->numFrames == frames)
            continue;
        ri.Print(PRINT_WARNING, "RE_RegisterModel: level %i of %s has %i frames where level %i has %i\n", level,
                 model->name, md3->numFrames, finest, frames);
        model->dataSize -= md3->ofsEnd;
        model->md3Lods[level] = nullptr;
    }
    int coarsest = MAX_MD3_LODS - 1;
    while (!model->md3Lods[coarsest])
        coarsest--;
    for (int level = coarsest - 1; level >= 0; level--)
        if (!model->md3Lods[level])
            model->md3Lods[level] = model->md3Lods[level + 1];
    model->lodCount = coarsest + 1;
}

// ---------------------------------------------------------------------------
// Tags

static const Md3Tag *Model_FindTag(const Md3Header *md3, int frame, const char *tagName)
{
    const Md3Tag *tag = Md3_Tags(md3) + (size_t)frame * md3->numTags;
    for (int i = 0; i < md3->numTags; i++, tag++)
        if (!strncmp(tag->name, tagName, sizeof(tag->name)))
            return tag;
    return nullptr;
}

int RE_InterpolateTag(TagOrientation *out, int handle, int startFrame, int endFrame, float fraction,
                      const char *tagName)
{
    if (!out)
        return 0;
    const Md3Header *md3 = R_ModelForHandle(handle)->md3Lods[0];
    const Md3Tag *start = nullptr, *end = nullptr;
    if (md3 && tagName && strlen(tagName) < sizeof(start->name)) {
        // Frames past the last are the last; negative ones the first.
        const int last = md3->numFrames - 1;
        startFrame = startFrame > last ? last : startFrame < 0 ? 0 : startFrame;
        endFrame = endFrame > last ? last : endFrame < 0 ? 0 : endFrame;
        start = Model_FindTag(md3, startFrame, tagName);
        end = Model_FindTag(md3, endFrame, tagName);
    }
    if (!start || !end) {
        Vec3_Clear(out->origin);
        Mat3_Identity(out->axis);
        return 0;
    }
    const float back = 1.0f - fraction;
    for (int k = 0; k < 3; k++) {
        out->origin[k] = start->origin[k] * back + end->origin[k] * fraction;
        for (int j = 0; j < 3; j++)
            out->axis[k][j] = start->axis[k][j] * back + end->axis[k][j] * fraction;
        Vec3_Normalize(out->axis[k]);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Bind pose and bounds

int RE_GetModelBindPose(SkeletonPose *pose, int handle)
{
    const SkeletalMesh *mesh = R_ModelForHandle(handle)->skeletalMesh;
    if (!pose || !mesh)
        return 0;
    pose->boneCount = mesh->jointCount;
    for (int i = 0; i < mesh->jointCount; i++)
        memcpy(pose->bones[i], mesh->joints[i].baseMatrix, sizeof(pose->bones[i]));
    return 1;
}

void RE_GetModelBounds(int handle, float mins[3], float maxs[3])
{
    if (!mins || !maxs)
        return;
    const ModelRecord *model = R_ModelForHandle(handle);
    if (model->type == MODTYPE_BRUSH && model->brushModel) {
        const float *bounds = (const float *)model->brushModel;
        Vec3_Copy(bounds, mins);
        Vec3_Copy(bounds + 3, maxs);
    } else if (model->md3Lods[0]) {
        const Md3Frame *frame = Md3_Frames(model->md3Lods[0]);
        Vec3_Copy(frame->bounds[0], mins);
        Vec3_Copy(frame->bounds[1], maxs);
    } else {
        Vec3_Clear(mins);
        Vec3_Clear(maxs);
    }
}

// ---------------------------------------------------------------------------
// modellist

static int Model_DistinctLevels(const ModelRecord *model)
{
    int levels = 1;
    if (model->md3Lods[1] && model->md3Lods[1] != model->md3Lods[0])
        levels++;
    if (model->md3Lods[2] && model->md3Lods[2] != model->md3Lods[1])
        levels++;
    return levels;
}

void R_ModellistCommand(void)
{
    int total = 0;
    for (int i = 1; i < modelRegistry.count; i++) {
        const ModelRecord *model = modelRegistry.models[i];
        ri.Print(PRINT_PLAIN, "%8i : (%i) %s\n", model->dataSize, Model_DistinctLevels(model), model->name);
        total += model->dataSize;
    }
    ri.Print(PRINT_PLAIN, "%8i : Total models\n", total);
}
