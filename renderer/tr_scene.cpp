// Scene building: the per-frame buffers, and the export-table entries that
// add entities, lights and polygons to the scene and render it as a view.
//
// A frame holds any number of scenes.  Each scene begins where the last
// RE_RenderScene (or RE_ResetScene) left the counters and is closed by
// RE_RenderScene, which hands the view everything added since.  Draw
// surfaces and interactions belong to views: a view appends after the
// earlier views of the frame, and nothing resets them before the frame
// ends.
#include "renderer/tr_local.h"

#include <string.h>

FrontEndGlobals frontEnd;
FrameEntity worldEntity;

static int R_PolygonFogNumber(const PolyVertex *verts, int count);
static void R_AddPointLightCommon(const float origin[3], float intensity, float r, float g, float b, int flag);

// ---------------------------------------------------------------------------
// Frame buffers

int R_FrameBufferBytes(int maxPolys, int maxPolyVerts)
{
    return (int)sizeof(FrameBuffer) + maxPolys * (int)sizeof(ScenePoly) + maxPolyVerts * (int)sizeof(PolyVertex);
}

void R_AllocateFrameBuffers(int count)
{
    memset(&frontEnd, 0, sizeof(frontEnd));
    frontEnd.maxPolys = r_maxpolys->intValue > MIN_SCENE_POLYS ? r_maxpolys->intValue : MIN_SCENE_POLYS;
    frontEnd.maxPolyVerts =
        r_maxpolyverts->intValue > MIN_SCENE_POLYVERTS ? r_maxpolyverts->intValue : MIN_SCENE_POLYVERTS;
    frontEnd.frameBufferBytes = R_FrameBufferBytes(frontEnd.maxPolys, frontEnd.maxPolyVerts);
    frontEnd.entitySurface = SURF_ENTITY;
    for (int i = 0; i < count && i < 2; i++) {
        FrameBuffer *fb = (FrameBuffer *)ri.Hunk_Alloc(frontEnd.frameBufferBytes, HUNK_PREF_LOW);
        fb->polys = (ScenePoly *)(fb + 1);
        fb->polyVerts = (PolyVertex *)(fb->polys + frontEnd.maxPolys);
        frontEnd.frameBuffers[i] = fb;
    }
}

void R_SwitchFrameBuffers(void)
{
    if (r_smp->intValue && frontEnd.frameBuffers[1])
        frontEnd.frameBufferIndex ^= 1;
    else
        frontEnd.frameBufferIndex = 0;
    frontEnd.frame = frontEnd.frameBuffers[frontEnd.frameBufferIndex];
    if (frontEnd.frame)
        frontEnd.frame->commands.used = 0;
    frontEnd.numEntities = frontEnd.firstSceneEntity = 0;
    frontEnd.numLights = frontEnd.firstSceneLight = 0;
    frontEnd.numPolys = frontEnd.firstScenePoly = 0;
    frontEnd.numPolyVerts = 0;
    frontEnd.firstSceneDrawSurf = 0;
    frontEnd.firstSceneInteraction = 0;
}

void R_ResetWorldEntity(void)
{
    memset(&worldEntity, 0, sizeof(worldEntity));
    memset(worldEntity.e.entity.color, 255, sizeof(worldEntity.e.entity.color));
}

// ---------------------------------------------------------------------------
// Additions

void RE_ResetScene(void)
{
    frontEnd.firstSceneLight = frontEnd.numLights;
    frontEnd.firstSceneEntity = frontEnd.numEntities;
    frontEnd.firstScenePoly = frontEnd.numPolys;
}

// The next entity slot, or null when the frame is full (slot 1022 would be
// the world's number).
static FrameEntity *R_NextSceneEntity(int reType)
{
    if (!tr.registered || !frontEnd.frame || frontEnd.numEntities >= WORLD_ENTITY_NUMBER)
        return nullptr;
    if (reType < 0 || reType >= RT_MAX_REF_ENTITY_TYPE)
        ri.Error(ERRLVL_DROP, "RE_AddRefEntityToScene: bad reType %i", reType);
    FrameEntity *entity = &frontEnd.frame->entities[frontEnd.numEntities];
    // A slot keeps what an earlier frame left in it: a new entity has not
    // been lit nor seen by any view yet.
    entity->lightingDone = 0;
    entity->inView = 0;
    return entity;
}

void RE_AddRefEntityToScene(const RefEntity *ent)
{
    if (!ent)
        return;
    FrameEntity *entity = R_NextSceneEntity(ent->reType);
    if (!entity)
        return;
    entity->e.entity = *ent;
    frontEnd.numEntities++;
}

void RE_AddSkeletalRefEntityToScene(const SkeletalRefEntity *ent)
{
    if (!ent)
        return;
    FrameEntity *entity = R_NextSceneEntity(ent->entity.reType);
    if (!entity)
        return;
    entity->e = *ent;
    frontEnd.numEntities++;
}

static RenderLight *R_NextSceneLight(void)
{
    if (!tr.registered || !frontEnd.frame || frontEnd.numLights >= MAX_RENDER_LIGHTS)
        return nullptr;
    RenderLight *light = &frontEnd.frame->lights[frontEnd.numLights];
    memset(light, 0, sizeof(*light));
    return light;
}

void RE_AddRefDlightToScene(const RefDlight *dl)
{
    if (!dl || !tr.registered || !frontEnd.frame || frontEnd.numLights >= MAX_RENDER_LIGHTS)
        return;
    if (dl->radius[0] == 0.0f && dl->radius[1] == 0.0f && dl->radius[2] == 0.0f)
        return;
    if (dl->rlType < 0 || dl->rlType > 2)
        ri.Error(ERRLVL_DROP, "RE_AddRefDlightToScene: bad rlType %i", dl->rlType);
    RenderLight *light = R_NextSceneLight();
    light->l = *dl;
    light->isStatic = 0;
    light->flags = 1;
    frontEnd.numLights++;
}

static void R_AddPointLightCommon(const float origin[3], float intensity, float r, float g, float b, int flag)
{
    if (!origin || !(intensity > 0.0f))
        return;
    RenderLight *light = R_NextSceneLight();
    if (!light)
        return;
    light->l.rlType = 0;
    light->l.attenuationShader = 0;
    Vec3_Copy(origin, light->l.origin);
    Vec3_Clear(light->l.center);
    Vec3_Set(light->l.color, r, g, b);
    Vec3_Set(light->l.radius, intensity, intensity, intensity);
    Mat3_Identity(light->l.axis);
    light->l.axisScaled = 0;
    light->isStatic = 0;
    light->flags = flag;
    frontEnd.numLights++;
}

void RE_AddPointLightToScene(const float origin[3], float intensity, float r, float g, float b)
{
    R_AddPointLightCommon(origin, intensity, r, g, b, 0);
}

void RE_AddPointLightToScene2(const float origin[3], float intensity, float r, float g, float b)
{
    R_AddPointLightCommon(origin, intensity, r, g, b, 1);
}

// The first fog volume whose box overlaps the polygon's, 0 for none.
static int R_PolygonFogNumber(const PolyVertex *verts, int count)
{
    if (!tr.world || tr.world->numFogs <= 1)
        return 0;
    vec3f_t mins, maxs;
    Bounds_MakeEmpty(mins, maxs);
    for (int i = 0; i < count; i++)
        Bounds_Extend(verts[i].xyz, mins, maxs);
    for (int f = 1; f < tr.world->numFogs; f++) {
        const FogRecord *fog = &tr.world->fogs[f];
        int overlap = 1;
        for (int k = 0; k < 3; k++)
            if (maxs[k] < fog->bounds[0][k] || mins[k] > fog->bounds[1][k])
                overlap = 0;
        if (overlap)
            return f;
    }
    return 0;
}

void RE_AddPolyToScene(int shader, int vertexCount, const PolyVertex *vertexes, int polyCount)
{
    if (!tr.registered || !frontEnd.frame)
        return;
    if (!shader) {
        ri.Print(PRINT_WARNING, "WARNING: RE_AddPolyToScene: NULL poly shader\n");
        return;
    }
    // A fan needs three corners; fewer would tesselate a negative index count.
    if (vertexCount < 3) {
        ri.Print(PRINT_WARNING, "WARNING: RE_AddPolyToScene: polygon with %i vertexes refused\n", vertexCount);
        return;
    }
    if (!vertexes || polyCount <= 0)
        return;
    for (int j = 0; j < polyCount; j++) {
        if (vertexCount > frontEnd.maxPolyVerts - frontEnd.numPolyVerts || frontEnd.numPolys >= frontEnd.maxPolys) {
            ri.Print(PRINT_DEVELOPER, "WARNING: RE_AddPolyToScene: r_max_polys or r_max_polyverts reached\n");
            return;
        }
        ScenePoly *poly = &frontEnd.frame->polys[frontEnd.numPolys];
        poly->surfaceType = SURF_POLY;
        poly->shaderHandle = shader;
        poly->numVerts = vertexCount;
        poly->verts = &frontEnd.frame->polyVerts[frontEnd.numPolyVerts];
        memcpy(poly->verts, vertexes + (size_t)j * vertexCount, (size_t)vertexCount * sizeof(PolyVertex));
        if (glConfig.hardwareType == GLHARDWARE_RAGEPRO)
            memset(poly->verts[0].modulate, 255, sizeof(poly->verts[0].modulate));
        poly->fogNum = R_PolygonFogNumber(poly->verts, vertexCount);
        frontEnd.numPolys++;
        frontEnd.numPolyVerts += vertexCount;
    }
}

// ---------------------------------------------------------------------------
// Rendering a scene

void RE_RenderScene(const SceneDefinition *fd)
{
    GLimp_LogText("====== RE_RenderScene =====\n");
    if (r_norefresh->intValue || !tr.registered || !frontEnd.frame || !fd)
        return;
    const int start = ri.Milliseconds();
    if (!tr.world && !(fd->rdFlags & RDF_NOWORLDMODEL))
        ri.Error(ERRLVL_DROP, "R_RenderScene: NULL worldmodel");

    SceneState &scene = frontEnd.scene;
    memcpy(scene.text, fd->text, sizeof(scene.text));
    scene.x = fd->x;
    scene.y = fd->y;
    scene.width = fd->width;
    scene.height = fd->height;
    scene.fovX = fd->fovX;
    scene.fovY = fd->fovY;
    Vec3_Copy(fd->viewOrigin, scene.viewOrigin);
    for (int k = 0; k < 3; k++)
        Vec3_Copy(fd->viewAxis[k], scene.viewAxis[k]);
    scene.time = fd->time;
    scene.rdFlags = fd->rdFlags;
    scene.areaMaskModified = 0;
    if (!(fd->rdFlags & RDF_NOWORLDMODEL)) {
        if (memcmp(scene.areaMask, fd->areaMask, sizeof(scene.areaMask)) != 0) {
            memcpy(scene.areaMask, fd->areaMask, sizeof(scene.areaMask));
            scene.areaMaskModified = 1;
        }
    }
    scene.floatTime = scene.time * 0.001f;

    FrameBuffer *fb = frontEnd.frame;
    scene.drawSurfs = fb->drawSurfs;
    scene.numDrawSurfs = frontEnd.firstSceneDrawSurf;
    scene.interactions = fb->interactions;
    scene.numInteractions = frontEnd.firstSceneInteraction;
    scene.entities = fb->entities + frontEnd.firstSceneEntity;
    scene.numEntities = frontEnd.numEntities - frontEnd.firstSceneEntity;
    scene.lights = fb->lights + frontEnd.firstSceneLight;
    scene.numLights = frontEnd.numLights - frontEnd.firstSceneLight;
    scene.polys = fb->polys + frontEnd.firstScenePoly;
    scene.numPolys = frontEnd.numPolys - frontEnd.firstScenePoly;

    frontEnd.frameSceneNum++;

    ViewParameters parms;
    memset(&parms, 0, sizeof(parms));
    parms.viewportX = fd->x;
    parms.viewportY = glConfig.videoHeight - (fd->y + fd->height);
    parms.viewportWidth = fd->width;
    parms.viewportHeight = fd->height;
    parms.fovX = fd->fovX;
    parms.fovY = fd->fovY;
    Vec3_Copy(fd->viewOrigin, parms.eye.origin);
    for (int k = 0; k < 3; k++)
        Vec3_Copy(fd->viewAxis[k], parms.eye.axis[k]);
    Vec3_Copy(fd->viewOrigin, parms.visOrigin);
    parms.portalView = 0;

    R_ProcessView(&parms);

    frontEnd.firstSceneDrawSurf = scene.numDrawSurfs;
    frontEnd.firstSceneInteraction = scene.numInteractions;
    frontEnd.firstSceneEntity = frontEnd.numEntities;
    frontEnd.firstSceneLight = frontEnd.numLights;
    frontEnd.firstScenePoly = frontEnd.numPolys;

    frontEnd.frontEndMsec += ri.Milliseconds() - start;
}

void R_QueueScenePolygons(void)
{
    frontEnd.currentEntityNum = WORLD_ENTITY_NUMBER;
    frontEnd.shiftedEntityNum = WORLD_ENTITY_NUMBER << QSORT_ENTITYNUM_SHIFT;
    frontEnd.currentEntity = &worldEntity;
    for (int i = 0; i < frontEnd.scene.numPolys; i++) {
        ScenePoly *poly = &frontEnd.scene.polys[i];
        R_QueueDrawSurface(&poly->surfaceType, R_GetShaderByHandle(poly->shaderHandle), poly->fogNum);
    }
}
