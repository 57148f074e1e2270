// Temporary stand-ins for renderer functions whose owners have not landed
// them yet.  Each keeps the real signature; the owner deletes the stand-in
// in the commit that lands the real function.
#include "common/cvar.h"
#include "renderer/tr_platform.h"
#include "renderer/tr_public.h"
#include "renderer/tr_local.h"

#include <string.h>


// Models and animations.
int RE_RegisterAnimation(const char *) { return 0; }
int RE_InterpolateTag(TagOrientation *, int, int, int, float, const char *) { return 0; }
int RE_GetModelBindPose(SkeletonPose *, int) { return 0; }
int RE_SetAnimation(SkeletonPose *, int, int, int, float, int) { return 0; }
void RE_GetModelBounds(int, float *, float *) {}
// Skins, shaders, fonts.
int RE_RegisterSkin(const char *) { return 0; }
void RE_RegisterFont(const char *, int, FontRecord *) {}
// Skins, models, animations, fonts.
void Skin_Init(void) {}
void R_ResetAnimationRegistry(void) {}
void Font_Reset(void) {}
// Console commands of other parts.
void R_SkinlistCommand(void) {}
void R_ModellistCommand(void) {}
void R_AnimationlistCommand(void) {}

// Models.
void R_AddMD3Surfaces(FrameEntity *) {}
void R_AddSkeletalEntitySurfaces(FrameEntity *) {}
void R_AddMd3Interactions(FrameEntity *, RenderLight *) {}
void R_AddSkeletalEntityInteractions(FrameEntity *, RenderLight *) {}

// Model registry: a working stand-in holding the world's brush models, so
// that submodels load and "*N" names resolve; no mesh files are read.
static ModelRecord *pendingModels[MAX_MODELS];
static int pendingModelCount;
ModelRecord *R_AllocModel(void)
{
    if (pendingModelCount >= MAX_MODELS)
        return nullptr;
    ModelRecord *model = (ModelRecord *)ri.Hunk_Alloc(sizeof(ModelRecord), HUNK_PREF_LOW);
    model->handle = pendingModelCount;
    pendingModels[pendingModelCount++] = model;
    return model;
}
void R_ResetModelRegistry(void)
{
    pendingModelCount = 0;
    R_AllocModel();
}
ModelRecord *R_ModelForHandle(int handle)
{
    if (handle < 1 || handle >= pendingModelCount)
        return pendingModels[0];
    return pendingModels[handle];
}
int RE_RegisterModel(const char *name)
{
    for (int i = 1; i < pendingModelCount; i++)
        if (!strcmp(pendingModels[i]->name, name))
            return pendingModels[i]->type == MODTYPE_NONE ? 0 : i;
    return 0;
}
