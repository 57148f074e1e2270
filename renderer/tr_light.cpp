// Lights: placement of scene and map lights (boxes, planes, attenuation
// matrices, screen scissors), their interactions with the view's surfaces,
// and the ambient and directed light that model entities take from the
// world's light grid.
//
// LIGHT BOX
//   A light lights the box of half-extents radius along its own three axes
//   around its origin; its frustum is that box's six planes, facing in, so
//   a point is inside when it is in front of all six.
#include <math.h>

#include "renderer/tr_local.h"

void R_ComputeLightWorldCenter(RenderLight *light)
{
    vec3f_t offset;
    Mat4_RotateVec3(light->transformMatrix, light->l.center, offset);
    Vec3_Add(light->l.origin, offset, light->worldCenter);
}

void R_ComputeLightLocalBox(RenderLight *light)
{
    for (int k = 0; k < 3; k++) {
        light->localBounds[0][k] = -light->l.radius[k];
        light->localBounds[1][k] = light->l.radius[k];
    }
}

void R_ComputeLightWorldBox(RenderLight *light)
{
    Bounds_MakeEmpty(light->worldBounds[0], light->worldBounds[1]);
    for (int corner = 0; corner < 8; corner++) {
        const vec3f_t local = {light->localBounds[corner & 1][0], light->localBounds[(corner >> 1) & 1][1],
                               light->localBounds[(corner >> 2) & 1][2]};
        vec3f_t world;
        Mat4_TransformVec3(light->transformMatrix, local, world);
        Bounds_Extend(world, light->worldBounds[0], light->worldBounds[1]);
    }
}

// The six planes of the light box.  Each passes through the origin moved
// by the radius along the light's own axis, so that a turned light's
// planes are the faces of its turned box.
void R_ComputeLightPlanes(RenderLight *light)
{
    for (int i = 0; i < 3; i++) {
        vec3f_t point;
        planef_t *inner = &light->frustum[i];
        Vec3_Negate(light->l.axis[i], inner->normal);
        Vec3_MulAdd(light->l.origin, light->l.radius[i], light->l.axis[i], point);
        inner->distance = Vec3_Dot(inner->normal, point);

        planef_t *outer = &light->frustum[3 + i];
        Vec3_Copy(light->l.axis[i], outer->normal);
        Vec3_MulAdd(light->l.origin, -light->l.radius[i], light->l.axis[i], point);
        outer->distance = Vec3_Dot(outer->normal, point);
    }
    for (int i = 0; i < 6; i++) {
        planef_t *plane = &light->frustum[i];
        plane->axialType = plane->normal[0] == 1.0f && plane->normal[1] == 0 && plane->normal[2] == 0 ? PLANE_X
                           : plane->normal[0] == 0 && plane->normal[1] == 1.0f && plane->normal[2] == 0 ? PLANE_Y
                           : plane->normal[0] == 0 && plane->normal[1] == 0 && plane->normal[2] == 1.0f
                               ? PLANE_Z
                               : PLANE_NON_AXIAL;
        Plane_SetSignBits(plane);
    }
}

// Maps the light box onto 0..1 on every axis.
void R_ComputeLightAttenuation(RenderLight *light)
{
    const float *r = light->l.radius;
    Mat4_Scaling(light->attenuationScaleMatrix, 1.0f / r[0], 1.0f / r[1], 1.0f / r[2]);
    float half[16], shift[16];
    Mat4_Translation(shift, 0.5f, 0.5f, 0.5f);
    Mat4_Scaling(half, 0.5f, 0.5f, 0.5f);
    Mat4_Multiply(shift, half, light->attenuationMatrix);
    Mat4_MultiplyInPlace(light->attenuationMatrix, light->attenuationScaleMatrix);
}

// ---------------------------------------------------------------------------
// The light grid

void R_SampleLightGrid(FrameEntity *entity)
{
    const WorldRecord *world = tr.world;
    const RefEntity &e = entity->e.entity;
    vec3f_t point;
    Vec3_Sub((e.renderFlags & RF_LIGHTING_ORIGIN) ? e.lightingPoint : e.origin, world->lightGridOrigin, point);
    int cell[3];
    float frac[3];
    for (int k = 0; k < 3; k++) {
        const float v = point[k] * world->lightGridInverseSize[k];
        const float base = floorf(v);
        frac[k] = v - base;
        const float top = (float)(world->lightGridBounds[k] - 1);
        cell[k] = base < 0 ? 0 : base > top ? (int)top : (int)base;
    }
    const int step[3] = {8, 8 * world->lightGridBounds[0], 8 * world->lightGridBounds[0] * world->lightGridBounds[1]};
    const byte *base = world->lightGridData + cell[0] * step[0] + cell[1] * step[1] + cell[2] * step[2];

    Vec3_Clear(entity->ambientLight);
    Vec3_Clear(entity->directedLight);
    vec3f_t direction = {0, 0, 0};
    float total = 0;
    for (int corner = 0; corner < 8; corner++) {
        float weight = 1;
        const byte *data = base;
        for (int k = 0; k < 3; k++) {
            if (corner & (1 << k)) {
                weight *= frac[k];
                // The last point of an axis stands in for the one beyond it.
                if (cell[k] + 1 < world->lightGridBounds[k])
                    data += step[k];
            } else {
                weight *= 1 - frac[k];
            }
        }
        if (!(data[0] + data[1] + data[2]))
            continue;   // inside a wall
        total += weight;
        for (int k = 0; k < 3; k++) {
            entity->ambientLight[k] += weight * data[k];
            entity->directedLight[k] += weight * data[3 + k];
        }
        const int lat = data[7] * (FUNCTABLE_SIZE / 256), lng = data[6] * (FUNCTABLE_SIZE / 256);
        const float sinLat = tr.sinTable[lat & FUNCTABLE_MASK], cosLat = tr.sinTable[(lat + FUNCTABLE_SIZE / 4) & FUNCTABLE_MASK];
        const float sinLng = tr.sinTable[lng & FUNCTABLE_MASK], cosLng = tr.sinTable[(lng + FUNCTABLE_SIZE / 4) & FUNCTABLE_MASK];
        const vec3f_t normal = {cosLat * sinLng, sinLat * sinLng, cosLng};
        Vec3_MulAdd(direction, weight, normal, direction);
    }
    if (total > 0 && total < 0.99f) {
        Vec3_Scale(entity->ambientLight, 1.0f / total, entity->ambientLight);
        Vec3_Scale(entity->directedLight, 1.0f / total, entity->directedLight);
    }
    Vec3_Scale(entity->ambientLight, r_ambientScale->floatValue, entity->ambientLight);
    Vec3_Scale(entity->directedLight, r_directedScale->floatValue, entity->directedLight);
    Vec3_NormalizeTo(direction, entity->lightDirection);
}

void R_ComputeEntityLighting(const SceneState *scene, FrameEntity *entity)
{
    if (entity->lightingDone)
        return;
    entity->lightingDone = 1;
    const float identity = tr.identityLight;
    vec3f_t worldDirection;
    if ((scene->rdFlags & RDF_NOWORLDMODEL) || !tr.world || !tr.world->lightGridData) {
        for (int k = 0; k < 3; k++)
            entity->ambientLight[k] = entity->directedLight[k] = 150 * identity;
        Vec3_Copy(tr.sunDirection, worldDirection);
    } else {
        R_SampleLightGrid(entity);
        Vec3_Copy(entity->lightDirection, worldDirection);
    }
    for (int k = 0; k < 3; k++) {
        entity->ambientLight[k] += 32 * identity;
        if (entity->ambientLight[k] > tr.identityLightByte)
            entity->ambientLight[k] = (float)tr.identityLightByte;
    }
    const RefEntity &e = entity->e.entity;
    if (r_debuglight->intValue && (e.renderFlags & RF_FIRST_PERSON)) {
        const float *a = entity->ambientLight, *d = entity->directedLight;
        const float maxAmbient = a[0] > a[1] ? (a[0] > a[2] ? a[0] : a[2]) : (a[1] > a[2] ? a[1] : a[2]);
        const float maxDirected = d[0] > d[1] ? (d[0] > d[2] ? d[0] : d[2]) : (d[1] > d[2] ? d[1] : d[2]);
        ri.Print(PRINT_PLAIN, "amb:%i  dir:%i\n", (int)maxAmbient, (int)maxDirected);
    }
    for (int k = 0; k < 3; k++) {
        const int v = Calc_RoundToInt(entity->ambientLight[k]);
        entity->ambientLightBytes[k] = (byte)(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    entity->ambientLightBytes[3] = 255;

    vec3f_t direction;
    Vec3_Scale(worldDirection, Vec3_Length(entity->directedLight), direction);
    Vec3_Normalize(direction);
    for (int k = 0; k < 3; k++)
        entity->lightDirection[k] = Vec3_Dot(direction, e.axis[k]);
}

int RE_SampleLightGridAtPoint(const float *point, float *ambient, float *directed, float *direction)
{
    if (!tr.world || !tr.world->lightGridData)
        return 0;
    static FrameEntity probe;
    memset(&probe, 0, sizeof(probe));
    Vec3_Copy(point, probe.e.entity.origin);
    R_SampleLightGrid(&probe);
    Vec3_Copy(probe.ambientLight, ambient);
    Vec3_Copy(probe.directedLight, directed);
    Vec3_Copy(probe.lightDirection, direction);
    return 1;
}

// ---------------------------------------------------------------------------
// Lights of a view

// The start of a light's view pass: current, placed, its box culled and
// counted; 0 when the box lies outside the view.
static int R_BeginLightInView(RenderLight *light, int *in, int *clip, int *out)
{
    frontEnd.currentLight = light;
    R_SetupLightOrientation(light, &frontEnd.view, &frontEnd.currentOrientation);
    light->cullResult = R_CullBoxToView(&light->localBounds[0][0]);
    R_CountCull(light->cullResult, in, clip, out);
    return light->cullResult != 2;
}

// Its interactions: the world's (by walk or by the precached list) and the
// entities'; returns 1 when anything was queued.
static int R_QueueLightInteractions(RenderLight *light, void (*world)(RenderLight *light))
{
    R_ComputeLightScissor(light);
    light->lastInteraction = nullptr;
    const int before = frontEnd.scene.numInteractions;
    world(light);
    R_AddEntityInteractions(light);
    return frontEnd.scene.numInteractions > before;
}

void R_AddDlightInteractions(void)
{
    if (!r_dynamiclight->intValue)
        return;
    FrontEndCounters &c = frontEnd.counters;
    const ViewParameters &view = frontEnd.view;
    for (int i = 0; i < frontEnd.scene.numLights; i++) {
        RenderLight *light = &frontEnd.scene.lights[i];
        R_ComputeLightLocalBox(light);
        if (!R_BeginLightInView(light, &c.dlightBoxIn, &c.dlightBoxClip, &c.dlightBoxOut))
            continue;
        Mat4_FromAxesAndOrigin(light->transformMatrix, light->l.axis[0], light->l.axis[1], light->l.axis[2],
                               light->l.origin);
        R_ComputeLightWorldCenter(light);
        R_ComputeLightWorldBox(light);
        R_ComputeLightPlanes(light);
        if (!Bounds_Overlap(light->worldBounds[0], light->worldBounds[1], view.visibleBounds[0], view.visibleBounds[1]))
            continue;
        Mat4_InvertRigid(light->transformMatrix, light->inverseTransformMatrix);
        if (light->l.rlType != 0)
            ri.Error(ERRLVL_DROP, "R_AddDlightInteractions: Bad rlType");
        R_ComputeLightAttenuation(light);
        if (R_QueueLightInteractions(light, R_CollectWorldLightInteractions))
            c.dynamicLights++;
    }
}

void R_QueueStaticLightInteractions(void)
{
    if ((frontEnd.scene.rdFlags & RDF_NOWORLDMODEL) || r_dynamiclight->intValue != 2 || !tr.world)
        return;
    FrontEndCounters &c = frontEnd.counters;
    const ViewParameters &view = frontEnd.view;
    for (int i = 0; i < tr.world->numLights; i++) {
        RenderLight *light = &tr.world->lights[i];
        if (!R_BeginLightInView(light, &c.slightBoxIn, &c.slightBoxClip, &c.slightBoxOut))
            continue;
        if (!Bounds_Overlap(light->worldBounds[0], light->worldBounds[1], view.visibleBounds[0], view.visibleBounds[1]))
            continue;
        if (R_QueueLightInteractions(light, R_CollectPrecachedInteractions))
            c.staticLights++;
    }
}

// The screen rectangle the light box can cover: each of its twelve edges,
// cut by each frustum plane in turn, projected to window pixels.
void R_ComputeLightScissor(RenderLight *light)
{
    const ViewParameters &view = frontEnd.view;
    const int vx = view.viewportX, vy = view.viewportY;
    const int vw = view.viewportWidth, vh = view.viewportHeight;
    if (r_noLightScissors->intValue || Bounds_ContainsPoint(light->worldBounds[0], light->worldBounds[1], view.eye.origin)) {
        light->scissorMinX = vx;
        light->scissorMinY = vy;
        light->scissorMaxX = vx + vw;
        light->scissorMaxY = vy + vh;
        return;
    }
    float minX = 100000000, minY = 100000000, maxX = -100000000, maxY = -100000000;
    vec3f_t corners[8];
    for (int i = 0; i < 8; i++) {
        const vec3f_t local = {light->localBounds[i & 1][0], light->localBounds[(i >> 1) & 1][1],
                               light->localBounds[(i >> 2) & 1][2]};
        R_LocalToWorldPoint(local, corners[i]);
    }
    for (int a = 0; a < 8; a++)
        for (int bit = 1; bit < 8; bit <<= 1) {
            if (a & bit)
                continue;   // each edge once, from its lower corner
            const int b = a | bit;
            for (int p = 0; p < 5; p++) {
                const planef_t &plane = view.frustum[p];
                vec3f_t ends[2];
                Vec3_Copy(corners[a], ends[0]);
                Vec3_Copy(corners[b], ends[1]);
                const float d0 = Vec3_Dot(ends[0], plane.normal) - plane.distance;
                const float d1 = Vec3_Dot(ends[1], plane.normal) - plane.distance;
                if (d0 < 0 && d1 < 0)
                    continue;
                if (d0 < 0 || d1 < 0) {
                    const float t = d0 / (d0 - d1);
                    vec3f_t cut;
                    for (int k = 0; k < 3; k++)
                        cut[k] = ends[0][k] + t * (ends[1][k] - ends[0][k]);
                    Vec3_Copy(cut, ends[d0 < 0 ? 0 : 1]);
                }
                for (int e = 0; e < 2; e++) {
                    float eye[4], clip[4], ndc[4], window[2];
                    R_ProjectToClip(ends[e], view.world.modelViewMatrix, view.projectionMatrix, eye, clip);
                    R_ClipToWindow(clip, &view, ndc, window);
                    if (window[0] > maxX)
                        maxX = window[0];
                    if (window[0] < minX)
                        minX = window[0];
                    if (window[1] > maxY)
                        maxY = window[1];
                    if (window[1] < minY)
                        minY = window[1];
                }
            }
        }
    // Points far outside the view project to anything: the rectangle is
    // kept inside the viewport, and one that covers nothing stays empty.
    const float clampMinX = minX < vx ? (float)vx : minX, clampMaxX = maxX > vx + vw ? (float)(vx + vw) : maxX;
    const float clampMinY = minY < vy ? (float)vy : minY, clampMaxY = maxY > vy + vh ? (float)(vy + vh) : maxY;
    light->scissorMinX = (int)clampMinX;
    light->scissorMinY = (int)clampMinY;
    light->scissorMaxX = clampMaxX < clampMinX ? (int)clampMinX : (int)clampMaxX;
    light->scissorMaxY = clampMaxY < clampMinY ? (int)clampMinY : (int)clampMaxY;
}

void R_QueueInteraction(RenderLight *light, int *surface, ShaderRecord *surfaceShader, int numLightIndexes,
                        int *lightIndexes, int shadowOnly)
{
    SceneState &scene = frontEnd.scene;
    // A frame that has used the whole array drops what no longer fits.
    if (!scene.interactions || scene.numInteractions >= MAX_INTERACTIONS)
        return;
    Interaction *it = &scene.interactions[scene.numInteractions++];
    if (light->lastInteraction)
        light->lastInteraction->next = it;
    light->lastInteraction = it;
    ShaderRecord *lightShader = nullptr;
    if (light->l.attenuationShader)
        lightShader = R_GetShaderByHandle(light->l.attenuationShader);
    else
        lightShader = light->isStatic ? shaderRegistry.defaultPointLightShader
                                      : shaderRegistry.defaultDynamicLightShader;
    it->next = nullptr;
    it->light = light;
    it->lightShader = lightShader;
    it->entity = frontEnd.currentEntity;
    it->surface = surface;
    it->surfaceShader = surfaceShader;
    it->numLightIndexes = numLightIndexes;
    it->lightIndexes = lightIndexes;
    it->shadowOnly = shadowOnly;
    it->scissorX = light->scissorMinX;
    it->scissorY = light->scissorMinY;
    it->scissorWidth = light->scissorMaxX - light->scissorMinX;
    it->scissorHeight = light->scissorMaxY - light->scissorMinY;
    if (light->isStatic)
        frontEnd.counters.staticInteractions++;
    else
        frontEnd.counters.dynamicInteractions++;
}

void R_AddEntityInteractions(RenderLight *light)
{
    if (!r_drawentities->intValue)
        return;
    const ViewParameters &view = frontEnd.view;
    for (int i = 0; i < frontEnd.scene.numEntities; i++) {
        FrameEntity *entity = &frontEnd.scene.entities[i];
        frontEnd.currentEntityNum = i;
        frontEnd.currentEntity = entity;
        frontEnd.shiftedEntityNum = i << QSORT_ENTITYNUM_SHIFT;
        const RefEntity &e = entity->e.entity;
        if ((e.renderFlags & RF_FIRST_PERSON) && view.portalView)
            continue;
        if (e.reType == RT_MODEL) {
            ModelRecord *model = R_ModelForHandle(e.modelHandle);
            frontEnd.currentModel = model;
            if (!model)
                continue;
            switch (model->type) {
            case MODTYPE_NONE: break;
            case MODTYPE_BRUSH: R_QueueBrushModelInteractions(entity, light); break;
            case MODTYPE_MD3: R_AddMd3Interactions(entity, light); break;
            case MODTYPE_MD5: R_AddSkeletalEntityInteractions(entity, light); break;
            default: ri.Error(ERRLVL_DROP, "R_AddEntityInteractions: Bad modeltype");
            }
        } else if (e.reType < RT_SPRITE || e.reType > RT_PORTALSURFACE) {
            ri.Error(ERRLVL_DROP, "R_AddEntityInteractions: Bad reType");
        }
    }
}

int R_EntityShadowOnly(const FrameEntity *entity)
{
    if (entity->cullResult != 2)
        return 0;
    // Out of view an entity matters only for the shadow it casts into it.
    return cg_shadows->intValue < 3 ? -1 : 1;
}

void R_QueueBrushModelInteractions(FrameEntity *entity, RenderLight *light)
{
    const int shadowOnly = R_EntityShadowOnly(entity);
    if (shadowOnly < 0)
        return;
    const ModelRecord *model = R_ModelForHandle(entity->e.entity.modelHandle);
    const BrushModel *bmodel = model ? model->brushModel : nullptr;
    if (!bmodel)
        return;
    if (!Bounds_Overlap(entity->worldBounds[0], entity->worldBounds[1], light->worldBounds[0], light->worldBounds[1])) {
        frontEnd.counters.dlightSurfacesCulled += bmodel->numSurfaces;
        return;
    }
    for (int i = 0; i < bmodel->numSurfaces; i++) {
        WorldSurface *surface = &bmodel->firstSurface[i];
        R_QueueInteraction(light, surface->data, surface->shader, 0, nullptr, shadowOnly);
        frontEnd.counters.dlightSurfaces++;
    }
}
