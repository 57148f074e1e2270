// MD3 entities in a view: frame checks, the level of detail from the
// projected size, sphere and box culling, the fog volume, each surface's
// shader (custom shader, skin or the surface's own) and the light
// interactions.  The vertexes are made later by the MD3 tesselator.
#include "renderer/tr_local.h"
#include "renderer/tr_model.h"

#include <math.h>
#include <string.h>

static int Md3_Hidden(const FrameEntity *entity);
static void Md3_KeepFramesInside(FrameEntity *entity, const ModelRecord *model);

static int Md3_Hidden(const FrameEntity *entity)
{
    return (entity->e.entity.renderFlags & RF_THIRD_PERSON) && !frontEnd.view.portalView;
}

// The light pass may meet an entity whose frames the surface pass has not
// put right (or a later view's), and every level's vertex blocks have
// level 0's count: frames outside it become 0 here without a message.
static void Md3_KeepFramesInside(FrameEntity *entity, const ModelRecord *model)
{
    RefEntity &e = entity->e.entity;
    const int frames = model->md3Lods[0]->numFrames;
    if (e.frame < 0 || e.frame >= frames || e.previousFrame < 0 || e.previousFrame >= frames)
        e.frame = e.previousFrame = 0;
}

float R_ProjectSphereRadius(float radius, const vec3f_t point)
{
    const ViewParameters &view = frontEnd.view;
    const float d = Vec3_Dot(view.eye.axis[0], point) - Vec3_Dot(view.eye.axis[0], view.eye.origin);
    if (d <= 0)
        return 0;
    // The point (0, |radius|, -d) through the y and w rows of the projection.
    const float *m = view.projectionMatrix;
    const float r = fabsf(radius);
    const float y = m[5] * r + m[9] * -d + m[13];
    const float w = m[7] * r + m[11] * -d + m[15];
    const float size = y / w;
    return size > 1 ? 1 : size;
}

int R_ChooseMd3Lod(const FrameEntity *entity)
{
    const ModelRecord *model = (const ModelRecord *)frontEnd.currentModel;
    const RefEntity &e = entity->e.entity;
    int level = 0;
    if (model->lodCount >= 2) {
        const Md3Frame *frame = Md3_Frames(model->md3Lods[0]) + e.frame;
        const float radius = Bounds_Radius(frame->bounds[0], frame->bounds[1]);
        const float size = R_ProjectSphereRadius(radius, e.origin);
        float f = 0;
        if (size != 0) {
            const float scale = r_lodscale->floatValue > 20 ? 20 : r_lodscale->floatValue;
            f = 1.0f - size * scale;
        }
        level = (int)lroundf(f * model->lodCount);
        level = level < 0 ? 0 : level >= model->lodCount ? model->lodCount - 1 : level;
    }
    level += r_lodbias->intValue;
    return level < 0 ? 0 : level >= model->lodCount ? model->lodCount - 1 : level;
}

void R_CullMd3Entity(const Md3Header *md3, FrameEntity *entity)
{
    const RefEntity &e = entity->e.entity;
    const Md3Frame *now = Md3_Frames(md3) + e.frame;
    const Md3Frame *old = Md3_Frames(md3) + e.previousFrame;
    for (int k = 0; k < 3; k++) {
        entity->localBounds[0][k] = now->bounds[0][k] < old->bounds[0][k] ? now->bounds[0][k] : old->bounds[0][k];
        entity->localBounds[1][k] = now->bounds[1][k] > old->bounds[1][k] ? now->bounds[1][k] : old->bounds[1][k];
    }
    Bounds_MakeEmpty(entity->worldBounds[0], entity->worldBounds[1]);
    for (int i = 0; i < 8; i++) {
        const vec3f_t corner = {entity->localBounds[i & 1][0], entity->localBounds[(i >> 1) & 1][1],
                                entity->localBounds[(i >> 2) & 1][2]};
        vec3f_t world;
        R_LocalToWorldPoint(corner, world);
        Bounds_Extend(world, entity->worldBounds[0], entity->worldBounds[1]);
    }

    FrontEndCounters &c = frontEnd.counters;
    if (!e.axisScaled) {
        if (now == old) {
            const int result = R_CullLocalSphereToView(now->localOrigin, now->radius);
            R_CountCull(result, &c.md3SphereIn, &c.md3SphereClip, &c.md3SphereOut);
            if (result != 1) {
                entity->cullResult = result;
                return;
            }
        } else {
            const int a = R_CullLocalSphereToView(now->localOrigin, now->radius);
            const int b = R_CullLocalSphereToView(old->localOrigin, old->radius);
            if (a == b) {
                R_CountCull(a, &c.md3SphereIn, &c.md3SphereClip, &c.md3SphereOut);
                if (a != 1) {
                    entity->cullResult = a;
                    return;
                }
            }
        }
    }
    const float box[6] = {entity->localBounds[0][0], entity->localBounds[0][1], entity->localBounds[0][2],
                          entity->localBounds[1][0], entity->localBounds[1][1], entity->localBounds[1][2]};
    entity->cullResult = R_CullBoxToView(box);
    R_CountCull(entity->cullResult, &c.md3BoxIn, &c.md3BoxClip, &c.md3BoxOut);
}

int R_Md3FogNum(const Md3Header *md3, const FrameEntity *entity)
{
    if ((frontEnd.scene.rdFlags & RDF_NOWORLDMODEL) || !tr.world)
        return 0;
    const RefEntity &e = entity->e.entity;
    const Md3Frame *frame = Md3_Frames(md3) + e.frame;
    vec3f_t centre;
    Vec3_Add(e.origin, frame->localOrigin, centre);
    for (int f = 1; f < tr.world->numFogs; f++) {
        const FogRecord *fog = &tr.world->fogs[f];
        int k = 0;
        while (k < 3 && centre[k] - frame->radius < fog->bounds[1][k] && centre[k] + frame->radius > fog->bounds[0][k])
            k++;
        if (k == 3)
            return f;
    }
    return 0;
}

ShaderRecord *R_Md3SurfaceShader(const FrameEntity *entity, const Md3Surface *surface)
{
    const RefEntity &e = entity->e.entity;
    if (e.shaderHandle)
        return R_GetShaderByHandle(e.shaderHandle);
    if (e.skinHandle > 0 && e.skinHandle < R_SkinCount()) {
        const SkinRecord *skin = R_GetSkinByHandle(e.skinHandle);
        for (int i = 0; i < skin->surfaceCount; i++) {
            const SkinSurface *named = skin->surfaces[i];
            if (strcmp(named->name, surface->name))
                continue;
            if (named->shader == shaderRegistry.defaultShader)
                break;
            if (named->shader->isDefault)
                ri.Print(PRINT_DEVELOPER, "WARNING: shader %s in skin %s not found\n", named->shader->name,
                         skin->name);
            return named->shader;
        }
        ri.Print(PRINT_DEVELOPER, "WARNING: no shader for surface %s in skin %s\n", surface->name, skin->name);
        return shaderRegistry.defaultShader;
    }
    if (surface->numShaders > 0) {
        // A module's skin number may be negative; the remainder must not be.
        int which = e.skinIndex % surface->numShaders;
        if (which < 0)
            which += surface->numShaders;
        return R_GetShaderByHandle(Md3_Shaders(surface)[which].shaderIndex);
    }
    return shaderRegistry.defaultShader;
}

void R_AddMD3Surfaces(FrameEntity *entity)
{
    const ModelRecord *model = (const ModelRecord *)frontEnd.currentModel;
    RefEntity &e = entity->e.entity;
    const int hidden = Md3_Hidden(entity);
    const int frames = model->md3Lods[0]->numFrames;
    if (e.renderFlags & RF_WRAP_FRAMES) {
        e.frame %= frames;
        e.previousFrame %= frames;
    }
    if (e.frame < 0 || e.frame >= frames || e.previousFrame < 0 || e.previousFrame >= frames) {
        ri.Print(PRINT_DEVELOPER, "R_AddMD3Surfaces: no such frame %d to %d for '%s'\n", e.previousFrame, e.frame,
                 model->name);
        e.frame = e.previousFrame = 0;
    }

    const Md3Header *md3 = model->md3Lods[R_ChooseMd3Lod(entity)];
    R_CullMd3Entity(md3, entity);
    if (entity->cullResult == 2)
        return;
    if (!hidden || cg_shadows->intValue > 1)
        R_ComputeEntityLighting(&frontEnd.scene, entity);

    const int fogNum = R_Md3FogNum(md3, entity);
    Md3Surface *surface = Md3_FirstSurface(md3);
    for (int i = 0; i < md3->numSurfaces; i++, surface = Md3_NextSurface(surface)) {
        ShaderRecord *shader = R_Md3SurfaceShader(entity, surface);
        if (cg_shadows->intValue == 2 && fogNum == 0 && (e.renderFlags & RF_SHADOW_PLANE) &&
            shader->sortValue == SS_OPAQUE)
            R_QueueDrawSurface(&surface->ident, shaderRegistry.projectionShadowShader, 0);
        if (!hidden)
            R_QueueDrawSurface(&surface->ident, shader, fogNum);
    }
}

void R_AddMd3Interactions(FrameEntity *entity, RenderLight *light)
{
    const int shadowOnly = R_EntityShadowOnly(entity);
    if (shadowOnly < 0)
        return;
    const ModelRecord *model = R_ModelForHandle(entity->e.entity.modelHandle);
    if (!model->md3Lods[0])
        return;
    frontEnd.currentModel = (void *)model;
    Md3_KeepFramesInside(entity, model);
    const Md3Header *md3 = model->md3Lods[R_ChooseMd3Lod(entity)];
    if (!Bounds_Overlap(entity->worldBounds[0], entity->worldBounds[1], light->worldBounds[0],
                        light->worldBounds[1])) {
        frontEnd.counters.dlightSurfacesCulled += md3->numSurfaces;
        return;
    }
    if (Md3_Hidden(entity))
        return;
    Md3Surface *surface = Md3_FirstSurface(md3);
    for (int i = 0; i < md3->numSurfaces; i++, surface = Md3_NextSurface(surface)) {
        R_QueueInteraction(light, &surface->ident, R_Md3SurfaceShader(entity, surface), 0, nullptr, shadowOnly);
        frontEnd.counters.dlightSurfaces++;
    }
}
