// Portal and mirror views: a surface whose shader sorts as a portal, with a
// portal entity (reType 7) within 64 units of its plane, is rendered as a
// whole extra view before the view that holds it: a mirror reflects the
// scene about the surface, a portal shows it from the entity's camera
// position, turning with scene time when asked to.  One level deep only.
#include <math.h>

#include "renderer/tr_local.h"

namespace {

// A placement: origin and three axes.
struct Placement {
    vec3f_t origin;
    vec3f_t axis[3];
};

void R_ReflectVector(const vec3f_t vector, const Placement &surface, const Placement &camera, vec3f_t out)
{
    const float d[3] = {Vec3_Dot(vector, surface.axis[0]), Vec3_Dot(vector, surface.axis[1]),
                        Vec3_Dot(vector, surface.axis[2])};
    Vec3_Clear(out);
    for (int i = 0; i < 3; i++)
        Vec3_MulAdd(out, d[i], camera.axis[i], out);
}

void R_ReflectPoint(const vec3f_t point, const Placement &surface, const Placement &camera, vec3f_t out)
{
    vec3f_t local, turned;
    Vec3_Sub(point, surface.origin, local);
    R_ReflectVector(local, surface, camera, turned);
    Vec3_Add(camera.origin, turned, out);
}

// The surface's plane in world space.
planef_t WorldPlaneOf(const DrawSurface *drawSurf, int entityNum)
{
    planef_t plane = R_SurfacePlane(drawSurf->surface);
    if (entityNum == WORLD_ENTITY_NUMBER || entityNum < 0 || entityNum >= frontEnd.scene.numEntities)
        return plane;
    const RefEntity &e = frontEnd.scene.entities[entityNum].e.entity;
    vec3f_t normal;
    for (int k = 0; k < 3; k++)
        normal[k] = plane.normal[0] * e.axis[0][k] + plane.normal[1] * e.axis[1][k] + plane.normal[2] * e.axis[2][k];
    Vec3_Copy(normal, plane.normal);
    plane.distance += Vec3_Dot(normal, e.origin);
    return plane;
}

// The first portal entity of the view within 64 units of the plane.
const RefEntity *PortalEntityNear(const planef_t &plane)
{
    for (int i = 0; i < frontEnd.scene.numEntities; i++) {
        const RefEntity &e = frontEnd.scene.entities[i].e.entity;
        if (e.reType != RT_PORTALSURFACE)
            continue;
        const float d = Vec3_Dot(e.origin, plane.normal) - plane.distance;
        if (d >= -64 && d <= 64)
            return &e;
    }
    return nullptr;
}

int R_SurfaceIsMirror(int entityNum, const DrawSurface *drawSurf)
{
    const RefEntity *e = PortalEntityNear(WorldPlaneOf(drawSurf, entityNum));
    return e && Vec3_Compare(e->origin, e->previousOrigin);
}

int R_PortalCameraForSurface(const DrawSurface *drawSurf, int entityNum, Placement *surface, Placement *camera,
                             vec3f_t visOrigin, int *mirror)
{
    const planef_t plane = WorldPlaneOf(drawSurf, entityNum);
    Vec3_Copy(plane.normal, surface->axis[0]);
    Vec3_Perpendicular(surface->axis[1], surface->axis[0]);
    Vec3_Cross(surface->axis[0], surface->axis[1], surface->axis[2]);

    const RefEntity *e = PortalEntityNear(plane);
    if (!e)
        return 0;
    Vec3_Copy(e->previousOrigin, visOrigin);
    if (Vec3_Compare(e->origin, e->previousOrigin)) {
        Vec3_Scale(plane.normal, plane.distance, surface->origin);
        Vec3_Copy(surface->origin, camera->origin);
        Vec3_Negate(surface->axis[0], camera->axis[0]);
        Vec3_Copy(surface->axis[1], camera->axis[1]);
        Vec3_Copy(surface->axis[2], camera->axis[2]);
        *mirror = 1;
        return 1;
    }

    const float d = Vec3_Dot(e->origin, plane.normal) - plane.distance;
    Vec3_MulAdd(e->origin, -d, plane.normal, surface->origin);
    Vec3_Copy(e->previousOrigin, camera->origin);
    Vec3_Negate(e->axis[0], camera->axis[0]);
    Vec3_Negate(e->axis[1], camera->axis[1]);
    Vec3_Copy(e->axis[2], camera->axis[2]);
    float degrees;
    const float time = (float)frontEnd.scene.time;
    if (e->previousFrame)
        degrees = e->frame ? time / 1000.0f * (float)e->frame : (float)e->skinIndex + 4 * sinf(time * 0.003f);
    else
        degrees = (float)e->skinIndex;
    if (degrees != 0) {
        vec3f_t turned;
        Vec3_RotateAroundAxis(turned, camera->axis[0], camera->axis[1], degrees);
        Vec3_Copy(turned, camera->axis[1]);
        Vec3_Cross(camera->axis[0], camera->axis[1], camera->axis[2]);
    }
    *mirror = 0;
    return 1;
}

// 1 when the portal surface cannot be seen: off the screen, facing away,
// or farther than its shader's fade range (mirrors are always drawn).
int R_PortalSurfaceOffscreen(const DrawSurface *drawSurf, int entityNum)
{
    // The tesselation buffer belongs to the render thread while it runs.
    if (glConfig.renderThreadActive)
        return 0;
    int unpackedEntity, fogNum;
    ShaderRecord *shader;
    R_UnpackSortKey(drawSurf->sortKey, &unpackedEntity, &shader, &fogNum);
    const ViewParameters &view = frontEnd.view;
    frontEnd.currentOrientation = view.world;
    RB_BeginSurface(shader, nullptr, fogNum, 0, 0, nullptr);
    int type = *drawSurf->surface;
    if (type < 0 || type >= SURF_COUNT)
        type = SURF_BAD;
    rb_surfaceTable[type](drawSurf->surface);
    const int numVertexes = tess.numVertexes, numIndexes = tess.numIndexes;
    // Nothing of this is drawn.
    tess.numVertexes = 0;
    tess.numIndexes = 0;
    if (!numVertexes)
        return 1;

    unsigned shared = ~0u;
    for (int i = 0; i < numVertexes; i++) {
        float eye[4], clip[4];
        R_ProjectToClip(tess.xyz[i], view.world.modelViewMatrix, view.projectionMatrix, eye, clip);
        unsigned flags = 0;
        for (int k = 0; k < 3; k++) {
            if (clip[k] >= clip[3])
                flags |= 1u << (2 * k);
            if (clip[k] <= -clip[3])
                flags |= 2u << (2 * k);
        }
        shared &= flags;
    }
    if (shared)
        return 1;

    float shortest = 100000000;
    int facing = 0;
    for (int i = 0; i + 2 < numIndexes; i += 3) {
        const int v = tess.indexes[i];
        vec3f_t delta;
        Vec3_Sub(tess.xyz[v], view.eye.origin, delta);
        const float d = Vec3_LengthSquared(delta);
        if (d < shortest)
            shortest = d;
        if (Vec3_Dot(delta, tess.normals[v]) < 0)
            facing = 1;
    }
    if (!facing)
        return 1;
    if (R_SurfaceIsMirror(entityNum, drawSurf))
        return 0;
    return shortest > shader->portalFadeRange * shader->portalFadeRange;
}

}  // namespace

planef_t R_SurfacePlane(const int *surface)
{
    planef_t plane{};
    switch (*surface) {
    case SURF_FACE:
        return ((const PlanarFace *)surface)->plane;
    case SURF_TRIANGLES: {
        const TriangleSoup *soup = (const TriangleSoup *)surface;
        if (soup->numVerts >= 3) {
            Plane_Through3Points(&plane, soup->verts[0].xyz, soup->verts[1].xyz, soup->verts[2].xyz);
            return plane;
        }
        break;
    }
    case SURF_POLY: {
        const ScenePoly *poly = (const ScenePoly *)surface;
        if (poly->numVerts >= 3) {
            Plane_Through3Points(&plane, poly->verts[0].xyz, poly->verts[1].xyz, poly->verts[2].xyz);
            return plane;
        }
        break;
    }
    default:
        break;
    }
    Vec3_Set(plane.normal, 1, 0, 0);
    plane.distance = 0;
    return plane;
}

int R_RenderPortalView(DrawSurface *drawSurf, int entityNum)
{
    if (frontEnd.view.portalView) {
        ri.Print(PRINT_DEVELOPER, "WARNING: recursive mirror/portal found\n");
        return 0;
    }
    if (r_noportals->intValue || r_fastsky->intValue == 1 || R_PortalSurfaceOffscreen(drawSurf, entityNum))
        return 0;
    const ViewParameters saved = frontEnd.view;
    ViewParameters view = frontEnd.view;
    view.portalView = 1;
    Placement surface, camera;
    if (!R_PortalCameraForSurface(drawSurf, entityNum, &surface, &camera, view.visOrigin, &view.mirrorView))
        return 0;
    R_ReflectPoint(saved.eye.origin, surface, camera, view.eye.origin);
    for (int i = 0; i < 3; i++)
        R_ReflectVector(saved.eye.axis[i], surface, camera, view.eye.axis[i]);
    Vec3_Negate(camera.axis[0], view.clipPlane.normal);
    view.clipPlane.distance = Vec3_Dot(camera.origin, view.clipPlane.normal);
    R_ProcessView(&view);
    frontEnd.view = saved;
    return 1;
}
