// Skeletal animations: the registry and the text parser, the pose builder
// that blends two frames into bone matrices, and the front-end passes of
// skeletal entities (culling by the pose's box, mesh surfaces, light
// interactions).
//
// A pose is built channel by channel in file order, each bone from its
// parent's, so a channel's parent must come before it; the parser refuses
// a file that breaks this, a channel whose components reach past the
// frame's animated components, and more channels than a pose has bones.
#include "renderer/tr_local.h"
#include "renderer/tr_model.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

struct AnimationRegistry {
    AnimationRecord *animations[MAX_ANIMATIONS];
    int count;
};
static AnimationRegistry animationRegistry;

namespace {

struct AnimReader {
    const char *text;
    const char *name;
    int length;
};

}   // namespace

static const char *Anim_Next(AnimReader *r);
static int Anim_Expect(AnimReader *r, const char *keyword);
static int Anim_Vector(AnimReader *r, float *v);
static int Anim_Damaged(AnimReader *r, const char *what);
static int Anim_CountBits(int flags);
static int Anim_Parse(AnimReader *r, AnimationRecord *anim);
static int Anim_ParseHierarchy(AnimReader *r, AnimationRecord *anim);
static int Anim_ParseFrames(AnimReader *r, AnimationRecord *anim);
static void Anim_ChannelValues(const AnimationChannel *channel, const float *components, float position[3],
                               float rotation[4]);
static int Skeletal_Hidden(const FrameEntity *entity);
static ShaderRecord *Skeletal_SurfaceShader(const FrameEntity *entity, const SkeletalSurface *surface);

void R_CompleteQuaternionW(float q[4])
{
    const float t = 1.0f - q[0] * q[0] - q[1] * q[1] - q[2] * q[2];
    q[3] = t < 0.0f ? 0.0f : -sqrtf(t);
}

// ---------------------------------------------------------------------------
// Registry

void R_ResetAnimationRegistry(void)
{
    memset(&animationRegistry, 0, sizeof(animationRegistry));
    AnimationRecord *none = R_AllocAnimation();
    J_strncpyz(none->name, "<default animation>", sizeof(none->name));
}

AnimationRecord *R_AllocAnimation(void)
{
    if (animationRegistry.count >= MAX_ANIMATIONS)
        return nullptr;
    AnimationRecord *anim = (AnimationRecord *)ri.Hunk_Alloc(sizeof(AnimationRecord), HUNK_PREF_LOW);
    anim->handle = animationRegistry.count;
    animationRegistry.animations[animationRegistry.count++] = anim;
    return anim;
}

AnimationRecord *R_AnimationForHandle(int handle)
{
    if (handle < 1 || handle >= animationRegistry.count)
        return animationRegistry.animations[0];
    return animationRegistry.animations[handle];
}

int RE_RegisterAnimation(const char *name)
{
    if (!name || !name[0]) {
        ri.Print(PRINT_PLAIN, "Empty name passed to RE_RegisterAnimation\n");
        return 0;
    }
    if (strlen(name) >= MAX_JPATH) {
        ri.Print(PRINT_PLAIN, "Animation name exceeds MAX_JPATH\n");
        return 0;
    }
    for (int i = 1; i < animationRegistry.count; i++) {
        const AnimationRecord *known = animationRegistry.animations[i];
        if (!Str_CompareNoCase(known->name, name))
            return known->type ? i : 0;
    }
    AnimationRecord *anim = R_AllocAnimation();
    if (!anim) {
        ri.Print(PRINT_WARNING, "RE_RegisterAnimation: R_AllocAnimation() failed for '%s'\n", name);
        return 0;
    }
    J_strncpyz(anim->name, name, sizeof(anim->name));
    R_WaitForRenderThread();

    void *buffer = nullptr;
    const int length = ri.FS_ReadFile(name, &buffer);
    if (length < 0 || !buffer)
        return 0;
    AnimReader reader{};
    reader.text = (const char *)buffer;
    reader.name = anim->name;
    reader.length = length;
    const int ok = Anim_Parse(&reader, anim);
    ri.FS_FreeFile(buffer);
    if (!ok)
        return 0;
    anim->type = 1;
    return anim->handle;
}

// ---------------------------------------------------------------------------
// Parser

static const char *Anim_Next(AnimReader *r) { return Com_ParseExt(&r->text, 1); }

static int Anim_Expect(AnimReader *r, const char *keyword)
{
    const char *token = Anim_Next(r);
    if (Str_CompareNoCase(token, keyword)) {
        ri.Print(PRINT_WARNING, "RE_RegisterAnimation: expected '%s' found '%s' in model '%s'\n", keyword, token,
                 r->name);
        return 0;
    }
    return 1;
}

// "(" x y z ")"
static int Anim_Vector(AnimReader *r, float *v)
{
    if (!Anim_Expect(r, "("))
        return 0;
    for (int k = 0; k < 3; k++)
        v[k] = (float)atof(Anim_Next(r));
    return Anim_Expect(r, ")");
}

static int Anim_Damaged(AnimReader *r, const char *what)
{
    ri.Print(PRINT_WARNING, "RE_RegisterAnimation: '%s' %s\n", r->name, what);
    return 0;
}

static int Anim_CountBits(int flags)
{
    int count = 0;
    for (int bit = 0; bit < ANIMCOMP_BITS; bit++)
        count += (flags >> bit) & 1;
    return count;
}

static int Anim_Parse(AnimReader *r, AnimationRecord *anim)
{
    if (!Anim_Expect(r, "MD5Version"))
        return 0;
    const int version = atoi(Anim_Next(r));
    if (version != MD5_VERSION) {
        ri.Print(PRINT_WARNING, "RE_RegisterAnimation: '%s' has wrong version (%i should be %i)\n", r->name, version,
                 MD5_VERSION);
        return 0;
    }
    // The command line the file was made with.
    Anim_Next(r);
    Anim_Next(r);

    if (!Anim_Expect(r, "numFrames"))
        return 0;
    anim->frameCount = atoi(Anim_Next(r));
    if (!Anim_Expect(r, "numJoints"))
        return 0;
    anim->channelCount = atoi(Anim_Next(r));
    if (!Anim_Expect(r, "frameRate"))
        return 0;
    anim->frameRate = atoi(Anim_Next(r));
    if (!Anim_Expect(r, "numAnimatedComponents"))
        return 0;
    anim->animatedComponentCount = atoi(Anim_Next(r));

    // A pose needs a frame to fall back on, and has 128 bones.  Counts are
    // bounded by the text too: each item takes more than one character.
    char what[128];
    if (anim->frameCount < 1)
        return Anim_Damaged(r, "has no frames");
    if (anim->channelCount > MAX_SKELETON_BONES) {
        Com_sprintf(what, sizeof(what), "has more than %i channels (%i)", MAX_SKELETON_BONES, anim->channelCount);
        return Anim_Damaged(r, what);
    }
    if (anim->channelCount < 0 || anim->frameCount > r->length || anim->animatedComponentCount < 0 ||
        (long long)anim->frameCount * anim->animatedComponentCount > r->length) {
        Com_sprintf(what, sizeof(what), "has impossible counts (%i frames, %i channels, %i components)",
                    anim->frameCount, anim->channelCount, anim->animatedComponentCount);
        return Anim_Damaged(r, what);
    }
    anim->channels =
        (AnimationChannel *)ri.Hunk_Alloc((int)sizeof(AnimationChannel) * (anim->channelCount + 1), HUNK_PREF_LOW);
    anim->frames = (AnimationFrame *)ri.Hunk_Alloc((int)sizeof(AnimationFrame) * anim->frameCount, HUNK_PREF_LOW);

    if (!Anim_ParseHierarchy(r, anim))
        return 0;

    if (!Anim_Expect(r, "bounds") || !Anim_Expect(r, "{"))
        return 0;
    for (int j = 0; j < anim->frameCount; j++)
        if (!Anim_Vector(r, anim->frames[j].bounds[0]) || !Anim_Vector(r, anim->frames[j].bounds[1]))
            return 0;
    if (!Anim_Expect(r, "}"))
        return 0;

    if (!Anim_Expect(r, "baseframe") || !Anim_Expect(r, "{"))
        return 0;
    for (int i = 0; i < anim->channelCount; i++) {
        AnimationChannel *channel = &anim->channels[i];
        if (!Anim_Vector(r, channel->basePosition) || !Anim_Vector(r, channel->baseRotation))
            return 0;
        R_CompleteQuaternionW(channel->baseRotation);
    }
    if (!Anim_Expect(r, "}"))
        return 0;
    return Anim_ParseFrames(r, anim);
}

static int Anim_ParseHierarchy(AnimReader *r, AnimationRecord *anim)
{
    if (!Anim_Expect(r, "hierarchy") || !Anim_Expect(r, "{"))
        return 0;
    char what[192];
    for (int i = 0; i < anim->channelCount; i++) {
        AnimationChannel *channel = &anim->channels[i];
        J_strncpyz(channel->name, Anim_Next(r), sizeof(channel->name));
        channel->parent = atoi(Anim_Next(r));
        channel->componentFlags = atoi(Anim_Next(r));
        channel->firstComponent = atoi(Anim_Next(r));
        if (channel->parent >= anim->channelCount)
            ri.Error(ERRLVL_DROP,
                     "RE_RegisterAnimation: '%s' has channel '%s' with bad parent index %i while numBones is %i\n",
                     r->name, channel->name, channel->parent, anim->channelCount);
        if (channel->parent >= i) {
            Com_sprintf(what, sizeof(what), "has channel '%s' with parent %i, which does not come before it",
                        channel->name, channel->parent);
            return Anim_Damaged(r, what);
        }
        const int used = Anim_CountBits(channel->componentFlags);
        if (used && (channel->firstComponent < 0 ||
                     (long long)channel->firstComponent + used > anim->animatedComponentCount)) {
            Com_sprintf(what, sizeof(what), "has channel '%s' taking components %i to %i of %i", channel->name,
                        channel->firstComponent, channel->firstComponent + used - 1, anim->animatedComponentCount);
            return Anim_Damaged(r, what);
        }
    }
    return Anim_Expect(r, "}");
}

static int Anim_ParseFrames(AnimReader *r, AnimationRecord *anim)
{
    for (int j = 0; j < anim->frameCount; j++) {
        AnimationFrame *frame = &anim->frames[j];
        const char *token = Anim_Next(r);
        if (Str_CompareNoCase(token, "frame")) {
            ri.Print(PRINT_WARNING, "RE_RegisterAnimation: expected '%s' found '%s' in model '%s'\n", "baseframe",
                     token, r->name);
            return 0;
        }
        char number[16];
        Com_sprintf(number, sizeof(number), "%i", j);
        token = Anim_Next(r);
        if (strcmp(token, number)) {
            ri.Print(PRINT_WARNING, "RE_RegisterAnimation: expected '%i' found '%s' in model '%s'\n", j, token,
                     r->name);
            return 0;
        }
        if (!Anim_Expect(r, "{"))
            return 0;
        frame->components =
            (float *)ri.Hunk_Alloc((int)sizeof(float) * (anim->animatedComponentCount + 1), HUNK_PREF_LOW);
        for (int k = 0; k < anim->animatedComponentCount; k++)
            frame->components[k] = (float)atof(Anim_Next(r));
        if (!Anim_Expect(r, "}"))
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Poses

// The channel's position and rotation in one frame: the base values with
// the frame's animated components in place of those the flags name, the
// rotation's w completed.
static void Anim_ChannelValues(const AnimationChannel *channel, const float *components, float position[3],
                               float rotation[4])
{
    float values[ANIMCOMP_BITS];
    Vec3_Copy(channel->basePosition, values);
    Vec3_Copy(channel->baseRotation, values + 3);
    int next = channel->firstComponent;
    for (int bit = 0; bit < ANIMCOMP_BITS; bit++)
        if (channel->componentFlags & (1 << bit))
            values[bit] = components[next++];
    Vec3_Copy(values, position);
    Vec3_Copy(values + 3, rotation);
    R_CompleteQuaternionW(rotation);
}

int RE_SetAnimation(SkeletonPose *pose, int handle, int startFrame, int endFrame, float fraction, int multiply)
{
    const AnimationRecord *anim = R_AnimationForHandle(handle);
    if (!pose || anim->type != 1)
        return 0;
    if (startFrame < 0 || startFrame >= anim->frameCount || endFrame < 0 || endFrame >= anim->frameCount) {
        ri.Print(PRINT_DEVELOPER, "RE_SetAnimation: no such frame %d to %d for '%s'\n", startFrame, endFrame,
                 anim->name);
        startFrame = endFrame = 0;
    }
    const AnimationFrame *start = &anim->frames[startFrame], *end = &anim->frames[endFrame];
    for (int k = 0; k < 3; k++) {
        pose->boundsMin[k] = start->bounds[0][k] < end->bounds[0][k] ? start->bounds[0][k] : end->bounds[0][k];
        pose->boundsMax[k] = start->bounds[1][k] > end->bounds[1][k] ? start->bounds[1][k] : end->bounds[1][k];
    }
    for (int i = 0; i < anim->channelCount; i++) {
        const AnimationChannel *channel = &anim->channels[i];
        float startPosition[3], endPosition[3], position[3];
        quatf_t startRotation, endRotation, rotation;
        Anim_ChannelValues(channel, start->components, startPosition, startRotation);
        Anim_ChannelValues(channel, end->components, endPosition, endRotation);
        for (int k = 0; k < 3; k++)
            position[k] = startPosition[k] + fraction * (endPosition[k] - startPosition[k]);
        Quat_SphericalLerp(startRotation, endRotation, fraction, rotation);

        // A root bone takes its rotation alone; its position is not applied.
        mat4f_t matrix;
        if (channel->parent < 0) {
            Mat4_FromQuat(matrix, rotation);
        } else {
            mat4f_t local;
            Mat4_FromQuatAndOrigin(local, rotation, position);
            Mat4_Multiply(pose->bones[channel->parent], local, matrix);
        }
        if (multiply)
            Mat4_MultiplyInPlace(pose->bones[i], matrix);
        else
            Mat4_Copy(matrix, pose->bones[i]);
    }
    return 1;
}

void R_AnimationlistCommand(void)
{
    for (int i = 0; i < animationRegistry.count; i++)
        ri.Print(PRINT_PLAIN, "%s\n", animationRegistry.animations[i]->name);
    ri.Print(PRINT_PLAIN, "%8i : Total animations\n", animationRegistry.count);
}

// ---------------------------------------------------------------------------
// Skeletal entities in a view

static int Skeletal_Hidden(const FrameEntity *entity)
{
    return (entity->e.entity.renderFlags & RF_THIRD_PERSON) && !frontEnd.view.portalView;
}

static ShaderRecord *Skeletal_SurfaceShader(const FrameEntity *entity, const SkeletalSurface *surface)
{
    const int custom = entity->e.entity.shaderHandle;
    return R_GetShaderByHandle(custom ? custom : surface->shaderIndex);
}

void R_CullSkeletalEntity(FrameEntity *entity)
{
    FrontEndCounters &counters = frontEnd.counters;
    if (!(entity->e.entity.renderFlags & RF_SKELETON_BOUNDS)) {
        Bounds_MakeEmpty(entity->localBounds[0], entity->localBounds[1]);
        entity->cullResult = 0;
        counters.md5BoxIn++;
        return;
    }
    const SkeletonPose &pose = entity->e.pose;
    Vec3_Copy(pose.boundsMin, entity->localBounds[0]);
    Vec3_Copy(pose.boundsMax, entity->localBounds[1]);
    const float box[6] = {pose.boundsMin[0], pose.boundsMin[1], pose.boundsMin[2],
                          pose.boundsMax[0], pose.boundsMax[1], pose.boundsMax[2]};
    entity->cullResult = R_CullBoxToView(box);
    switch (entity->cullResult) {
    case 0: counters.md5BoxIn++; break;
    case 1: counters.md5BoxClip++; break;
    default: counters.md5BoxOut++; break;
    }
}

void R_AddSkeletalEntitySurfaces(FrameEntity *entity)
{
    const ModelRecord *model = (const ModelRecord *)frontEnd.currentModel;
    SkeletalMesh *mesh = model->skeletalMesh;
    const int hidden = Skeletal_Hidden(entity);
    R_CullSkeletalEntity(entity);
    // The world box also serves the light passes, which take an entity
    // outside the view as a shadow caster: it is wanted in every case.
    R_EntityWorldBounds(entity);
    if (entity->cullResult == 2 || !mesh)
        return;
    if (!hidden || cg_shadows->intValue > 1)
        R_ComputeEntityLighting(&frontEnd.scene, entity);
    const RefEntity &e = entity->e.entity;
    for (int i = 0; i < mesh->meshCount; i++) {
        SkeletalSurface *surface = &mesh->meshes[i];
        ShaderRecord *shader = Skeletal_SurfaceShader(entity, surface);
        if (cg_shadows->intValue == 2 && (e.renderFlags & RF_SHADOW_PLANE) && shader->sortValue == SS_OPAQUE)
            R_QueueDrawSurface(&surface->surfaceType, shaderRegistry.projectionShadowShader, 0);
        if (!hidden)
            R_QueueDrawSurface(&surface->surfaceType, shader, 0);
    }
}

void R_AddSkeletalEntityInteractions(FrameEntity *entity, RenderLight *light)
{
    const int shadowOnly = R_EntityShadowOnly(entity);
    if (shadowOnly < 0)
        return;
    SkeletalMesh *mesh = R_ModelForHandle(entity->e.entity.modelHandle)->skeletalMesh;
    if (!mesh)
        return;
    if (!Bounds_Overlap(entity->worldBounds[0], entity->worldBounds[1], light->worldBounds[0],
                        light->worldBounds[1])) {
        frontEnd.counters.dlightSurfacesCulled += mesh->meshCount;
        return;
    }
    if (Skeletal_Hidden(entity))
        return;
    for (int i = 0; i < mesh->meshCount; i++) {
        SkeletalSurface *surface = &mesh->meshes[i];
        R_QueueInteraction(light, &surface->surfaceType, Skeletal_SurfaceShader(entity, surface), 0, nullptr,
                           shadowOnly);
        frontEnd.counters.dlightSurfaces++;
    }
}
