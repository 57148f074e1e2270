// The front end's view driver: the eye, frustum and projection of a view,
// the draw surfaces of the world, the scene's polygons and its entities
// with their sort keys, the light interactions, the sort, at most one
// portal view, and the draw-surfaces command for the back end.  Also the
// small geometry helpers the front end, the models and the world loader
// share, and the immediate debug drawing.
//
// SORT KEYS
//   (sortPosition << 17) | (entity number << 7) | (fog number << 2): the
//   shader's place in the sorted shader list decides the order first, then
//   the entity, then the fog.  The radix sort is stable, so surfaces with
//   equal keys stay in the order they were queued.
#include "renderer/tr_local.h"

#include <math.h>
#include <string.h>

const float flipMatrix[16] = {
    0, 0, -1, 0,
    -1, 0, 0, 0,
    0, 1, 0, 0,
    0, 0, 0, 1,
};

static void R_ViewerOrientation(void);
static void R_BuildViewFrustum(void);
static void R_BuildProjection(void);
static void R_InvertAffine(const float *m, float *out);

// ---------------------------------------------------------------------------
// The view driver

void R_ProcessView(const ViewParameters *parms)
{
    if (parms->viewportWidth <= 0 || parms->viewportHeight <= 0)
        return;
    frontEnd.viewCount++;
    frontEnd.view = *parms;
    frontEnd.view.sceneNumber = frontEnd.frameSceneNum;
    frontEnd.view.frameNumber = tr.frameCount;
    const int firstDrawSurf = frontEnd.scene.numDrawSurfs;
    const int firstInteraction = frontEnd.scene.numInteractions;

    R_ViewerOrientation();
    R_BuildViewFrustum();
    R_BuildProjection();

    R_CollectWorldSurfaces();
    R_QueueScenePolygons();
    R_AddEntitySurfaces();
    if (r_dynamiclight->intValue == 2)
        R_QueueStaticLightInteractions();
    R_AddDlightInteractions();

    R_SortAndSubmitView(frontEnd.scene.drawSurfs + firstDrawSurf, frontEnd.scene.numDrawSurfs - firstDrawSurf,
                        frontEnd.scene.interactions + firstInteraction,
                        frontEnd.scene.numInteractions - firstInteraction);
    R_DrawCollisionDebug();
}

static void R_ViewerOrientation(void)
{
    ViewParameters &view = frontEnd.view;
    Orientation &o = frontEnd.currentOrientation;
    memset(&o, 0, sizeof(o));
    Mat3_Identity(o.axis);
    Vec3_Copy(view.eye.origin, o.localEye);
    float eyeTransform[16], inverse[16];
    Mat4_FromAxesAndOrigin(eyeTransform, view.eye.axis[0], view.eye.axis[1], view.eye.axis[2], view.eye.origin);
    Mat4_InvertRigid(eyeTransform, inverse);
    Mat4_Multiply(flipMatrix, inverse, o.inverseTransformMatrix);
    Mat4_Copy(o.inverseTransformMatrix, o.modelViewMatrix);
    Mat4_Identity(o.transformMatrix);
    view.world = o;
}

static void R_BuildViewFrustum(void)
{
    ViewParameters &view = frontEnd.view;
    const float *forward = view.eye.axis[0], *left = view.eye.axis[1], *up = view.eye.axis[2];
    const float ax = view.fovX / 180.0f * JM_PI * 0.5f;
    const float ay = view.fovY / 180.0f * JM_PI * 0.5f;
    const float xs = sinf(ax), xc = cosf(ax), ys = sinf(ay), yc = cosf(ay);
    for (int k = 0; k < 3; k++) {
        view.frustum[0].normal[k] = forward[k] * xs + left[k] * xc;
        view.frustum[1].normal[k] = forward[k] * xs - left[k] * xc;
        view.frustum[2].normal[k] = forward[k] * ys + up[k] * yc;
        view.frustum[3].normal[k] = forward[k] * ys - up[k] * yc;
    }
    for (int i = 0; i < 4; i++) {
        view.frustum[i].axialType = 3;
        view.frustum[i].distance = Vec3_Dot(view.eye.origin, view.frustum[i].normal);
        Plane_SetSignBits(&view.frustum[i]);
    }
    Vec3_Copy(forward, view.frustum[4].normal);
    view.frustum[4].axialType = 3;
    view.frustum[4].distance = Vec3_Dot(forward, view.eye.origin) + r_znear->floatValue;
    Plane_SetSignBits(&view.frustum[4]);
}

static void R_BuildProjection(void)
{
    ViewParameters &view = frontEnd.view;
    const float zNear = r_znear->floatValue, zFar = r_zfar->floatValue;
    const float ymax = zNear * tanf(view.fovY * JM_PI / 360.0f), ymin = -ymax;
    const float xmax = zNear * tanf(view.fovX * JM_PI / 360.0f), xmin = -xmax;
    float *m = view.projectionMatrix;
    memset(m, 0, sizeof(view.projectionMatrix));
    m[0] = 2 * zNear / (xmax - xmin);
    m[8] = (xmax + xmin) / (xmax - xmin);
    m[5] = 2 * zNear / (ymax - ymin);
    m[9] = (ymax + ymin) / (ymax - ymin);
    // An infinitely far far plane unless r_zfar lies beyond the near one.
    m[10] = -1;
    m[11] = -1;
    m[14] = -2 * zNear;
    if (zFar > zNear) {
        m[10] = -(zFar + zNear) / (zFar - zNear);
        m[14] = -2 * zFar * zNear / (zFar - zNear);
    }
}

// ---------------------------------------------------------------------------
// Draw surfaces

void R_QueueDrawSurface(int *surface, ShaderRecord *shader, int fogNum)
{
    SceneState &scene = frontEnd.scene;
    // The frame's views share one array; what no longer fits is dropped
    // rather than written over the start of the frame.
    if (scene.numDrawSurfs >= MAX_DRAWSURFS || !scene.drawSurfs)
        return;
    DrawSurface *ds = &scene.drawSurfs[scene.numDrawSurfs];
    ds->sortKey = ((uint32_t)shader->sortPosition << QSORT_SHADERNUM_SHIFT) | (uint32_t)frontEnd.shiftedEntityNum |
                  ((uint32_t)(fogNum & 31) << QSORT_FOGNUM_SHIFT);
    ds->surface = surface;
    scene.numDrawSurfs++;
}

void R_UnpackSortKey(uint32_t sortKey, int *entityNum, ShaderRecord **shader, int *fogNum)
{
    *shader = shaderRegistry.sortedShaderList[(sortKey >> QSORT_SHADERNUM_SHIFT) & 0x3fff];
    *entityNum = (int)((sortKey >> QSORT_ENTITYNUM_SHIFT) & 0x3ff);
    *fogNum = (int)((sortKey >> QSORT_FOGNUM_SHIFT) & 0x1f);
}

void R_AddEntitySurfaces(void)
{
    if (!r_drawentities->intValue)
        return;
    const ViewParameters &view = frontEnd.view;
    for (int i = 0; i < frontEnd.scene.numEntities; i++) {
        FrameEntity *ent = &frontEnd.scene.entities[i];
        frontEnd.currentEntityNum = i;
        frontEnd.currentEntity = ent;
        frontEnd.shiftedEntityNum = i << QSORT_ENTITYNUM_SHIFT;
        const RefEntity &e = ent->e.entity;
        if ((e.renderFlags & RF_FIRST_PERSON) && view.portalView)
            continue;
        ent->inView = 1;
        const int thirdPersonHidden = (e.renderFlags & RF_THIRD_PERSON) && !view.portalView;
        switch (e.reType) {
        case RT_MODEL: {
            R_SetupEntityOrientation(ent, &view, &frontEnd.currentOrientation);
            ModelRecord *model = R_ModelForHandle(e.modelHandle);
            frontEnd.currentModel = model;
            if (!model) {
                R_QueueDrawSurface(&frontEnd.entitySurface, shaderRegistry.defaultShader, 0);
                break;
            }
            switch (model->type) {
            case MODTYPE_NONE:
                if (!thirdPersonHidden)
                    R_QueueDrawSurface(&frontEnd.entitySurface, shaderRegistry.defaultShader, 0);
                break;
            case MODTYPE_BRUSH: R_CollectBrushModelSurfaces(ent); break;
            case MODTYPE_MD3: R_AddMD3Surfaces(ent); break;
            case MODTYPE_MD5: R_AddSkeletalEntitySurfaces(ent); break;
            default: ri.Error(ERRLVL_DROP, "R_AddEntitySurfaces: Bad modeltype");
            }
            break;
        }
        case RT_SPRITE:
        case RT_BEAM:
        case RT_RAIL_CORE:
        case RT_RAIL_RINGS:
        case RT_LIGHTNING:
            if (!thirdPersonHidden)
                R_QueueDrawSurface(&frontEnd.entitySurface, R_GetShaderByHandle(e.shaderHandle),
                                   R_EntityFogNumber(ent));
            break;
        case RT_PORTALSURFACE:
            break;
        default:
            ri.Error(ERRLVL_DROP, "R_AddEntitySurfaces: Bad reType");
        }
    }
}

// ---------------------------------------------------------------------------
// Sort and submit

void R_RadixSortDrawSurfaces(DrawSurface *surfaces, int count)
{
    static DrawSurface scratch[MAX_DRAWSURFS];
    if (count > MAX_DRAWSURFS)
        count = MAX_DRAWSURFS;
    DrawSurface *from = surfaces, *to = scratch;
    for (int shift = 0; shift < 32; shift += 8) {
        int offsets[256] = {};
        for (int i = 0; i < count; i++)
            offsets[(from[i].sortKey >> shift) & 255]++;
        int total = 0;
        for (int b = 0; b < 256; b++) {
            const int n = offsets[b];
            offsets[b] = total;
            total += n;
        }
        for (int i = 0; i < count; i++)
            to[offsets[(from[i].sortKey >> shift) & 255]++] = from[i];
        DrawSurface *swap = from;
        from = to;
        to = swap;
    }
    // Four passes: the result is back in the caller's array.
}

void R_SortAndSubmitView(DrawSurface *drawSurfs, int numDrawSurfs, Interaction *interactions, int numInteractions)
{
    if (numDrawSurfs > 0) {
        if (numDrawSurfs > MAX_DRAWSURFS)
            numDrawSurfs = MAX_DRAWSURFS;
        R_RadixSortDrawSurfaces(drawSurfs, numDrawSurfs);
    }
    for (int i = 0; i < numDrawSurfs; i++) {
        int entityNum, fogNum;
        ShaderRecord *shader;
        R_UnpackSortKey(drawSurfs[i].sortKey, &entityNum, &shader, &fogNum);
        if (shader->sortValue > SS_PORTAL)
            break;
        if (shader->sortValue == SS_BAD)
            ri.Error(ERRLVL_DROP, "Shader '%s'with sort == SS_BAD", shader->name);
        if (R_RenderPortalView(&drawSurfs[i], entityNum)) {
            if (r_portalOnly->intValue)
                return;
            break;
        }
    }
    R_QueueDrawSurfacesCommand(drawSurfs, numDrawSurfs, interactions, numInteractions);
}

// ---------------------------------------------------------------------------
// Placements and culling

// Inverse of a rotation-scale plus translation (axes need not be unit).
static void R_InvertAffine(const float *m, float *out)
{
    const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (det == 0.0f) {
        Mat4_Identity(out);
        return;
    }
    const float s = 1.0f / det;
    float r[9] = {
        (e * i - f * h) * s, (c * h - b * i) * s, (b * f - c * e) * s,
        (f * g - d * i) * s, (a * i - c * g) * s, (c * d - a * f) * s,
        (d * h - e * g) * s, (b * g - a * h) * s, (a * e - b * d) * s,
    };
    Mat4_Identity(out);
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            out[col * 4 + row] = r[row * 3 + col];
    for (int row = 0; row < 3; row++)
        out[12 + row] = -(out[row] * m[12] + out[4 + row] * m[13] + out[8 + row] * m[14]);
}

static void R_SetupPlacement(const float origin[3], const float axis[3][3], int axisScaled, const ViewParameters *view,
                             Orientation *out)
{
    Vec3_Copy(origin, out->origin);
    for (int k = 0; k < 3; k++)
        Vec3_Copy(axis[k], out->axis[k]);
    Mat4_FromAxesAndOrigin(out->transformMatrix, out->axis[0], out->axis[1], out->axis[2], out->origin);
    if (axisScaled)
        R_InvertAffine(out->transformMatrix, out->inverseTransformMatrix);
    else
        Mat4_InvertRigid(out->transformMatrix, out->inverseTransformMatrix);
    Mat4_Multiply(view->world.modelViewMatrix, out->transformMatrix, out->modelViewMatrix);
    vec3f_t delta;
    Vec3_Sub(view->eye.origin, out->origin, delta);
    float scale = 1.0f;
    if (axisScaled) {
        const float length = Vec3_Length(out->axis[0]);
        scale = length != 0.0f ? 1.0f / length : 0.0f;
    }
    for (int k = 0; k < 3; k++)
        out->localEye[k] = Vec3_Dot(delta, out->axis[k]) * scale;
}

void R_SetupEntityOrientation(const FrameEntity *entity, const ViewParameters *view, Orientation *out)
{
    const RefEntity &e = entity->e.entity;
    if (e.reType != RT_MODEL) {
        *out = view->world;
        return;
    }
    R_SetupPlacement(e.origin, e.axis, e.axisScaled, view, out);
}

void R_SetupLightOrientation(const RenderLight *light, const ViewParameters *view, Orientation *out)
{
    R_SetupPlacement(light->l.origin, light->l.axis, light->l.axisScaled, view, out);
}

int R_CullSphereToView(const vec3f_t point, float radius)
{
    if (r_nocull->intValue)
        return 1;
    int clipped = 0;
    for (int i = 0; i < 4; i++) {
        const planef_t &plane = frontEnd.view.frustum[i];
        const float d = Vec3_Dot(point, plane.normal) - plane.distance;
        if (d < -radius)
            return 2;
        if (d <= radius)
            clipped = 1;
    }
    return clipped;
}

int R_CullLocalSphereToView(const vec3f_t point, float radius)
{
    vec3f_t world;
    R_LocalToWorldPoint(point, world);
    return R_CullSphereToView(world, radius);
}

int R_CullBoxToView(const float bounds[6])
{
    if (r_nocull->intValue)
        return 1;
    vec3f_t corners[8];
    for (int i = 0; i < 8; i++) {
        const vec3f_t local = {bounds[(i & 1) ? 3 : 0], bounds[(i & 2) ? 4 : 1], bounds[(i & 4) ? 5 : 2]};
        R_LocalToWorldPoint(local, corners[i]);
    }
    int clipped = 0;
    for (int p = 0; p < 4; p++) {
        const planef_t &plane = frontEnd.view.frustum[p];
        int front = 0, back = 0;
        for (int i = 0; i < 8; i++) {
            if (Vec3_Dot(corners[i], plane.normal) > plane.distance)
                front = 1;
            else
                back = 1;
        }
        if (!front)
            return 2;
        if (back)
            clipped = 1;
    }
    return clipped;
}

void R_LocalToWorldPoint(const vec3f_t local, vec3f_t world)
{
    const Orientation &o = frontEnd.currentOrientation;
    for (int k = 0; k < 3; k++)
        world[k] = o.origin[k] + local[0] * o.axis[0][k] + local[1] * o.axis[1][k] + local[2] * o.axis[2][k];
}

void R_ProjectToClip(const vec3f_t point, const float *modelView, const float *projection, float eye[4],
                     float clip[4])
{
    const vec4f_t p = {point[0], point[1], point[2], 1.0f};
    Mat4_TransformVec4(modelView, p, eye);
    Mat4_TransformVec4(projection, eye, clip);
}

void R_ClipToWindowUnshifted(const float clip[4], const ViewParameters *view, float normalized[4], float window[2])
{
    const float w = clip[3] != 0.0f ? clip[3] : 1.0f;
    normalized[0] = clip[0] / w;
    normalized[1] = clip[1] / w;
    normalized[2] = (clip[2] + clip[3]) / (2.0f * w);
    normalized[3] = clip[3];
    window[0] = floorf(0.5f * (1.0f + normalized[0]) * (float)view->viewportWidth + 0.5f);
    window[1] = floorf(0.5f * (1.0f + normalized[1]) * (float)view->viewportHeight + 0.5f);
}

void R_ClipToWindow(const float clip[4], const ViewParameters *view, float normalized[4], float window[2])
{
    R_ClipToWindowUnshifted(clip, view, normalized, window);
    window[0] += (float)view->viewportX;
    window[1] += (float)view->viewportY;
}

// ---------------------------------------------------------------------------
// Geometry helpers

void R_NormalizeInPlace(vec3f_t v)
{
    const float s = Math_InvSqrt(Vec3_Dot(v, v));
    Vec3_Scale(v, s, v);
}

void R_TriangleNormal(vec3f_t out, const vec3f_t a, const vec3f_t b, const vec3f_t c)
{
    vec3f_t ca, ba;
    Vec3_Sub(c, a, ca);
    Vec3_Sub(b, a, ba);
    Vec3_Cross(ca, ba, out);
    R_NormalizeInPlace(out);
}

void R_TexCoordTangents(vec3f_t tangent, vec3f_t binormal, const vec3f_t p0, const vec3f_t p1, const vec3f_t p2,
                        const float st0[2], const float st1[2], const float st2[2])
{
    vec3f_t e1, e2;
    Vec3_Sub(p1, p0, e1);
    Vec3_Sub(p2, p0, e2);
    const float du1 = st1[0] - st0[0], dv1 = st1[1] - st0[1];
    const float du2 = st2[0] - st0[0], dv2 = st2[1] - st0[1];
    const float det = du1 * dv2 - dv1 * du2;
    // A degenerate mapping has no tangent frame: a fixed one stands in.
    if (det == 0.0f) {
        Vec3_Set(tangent, 1, 0, 0);
        Vec3_Set(binormal, 0, 1, 0);
        return;
    }
    for (int k = 0; k < 3; k++) {
        tangent[k] = (e1[k] * dv2 - e2[k] * dv1) / det;
        binormal[k] = (e2[k] * du1 - e1[k] * du2) / det;
    }
    R_NormalizeInPlace(tangent);
    R_NormalizeInPlace(binormal);
}

void R_TriangleTangentFrame(vec3f_t tangent, vec3f_t binormal, vec3f_t normal, const vec3f_t p0, const vec3f_t p1,
                            const vec3f_t p2, const float st0[2], const float st1[2], const float st2[2],
                            const vec3f_t referenceNormal)
{
    vec3f_t e1, e2;
    Vec3_Sub(p1, p0, e1);
    Vec3_Sub(p2, p0, e2);
    const float du1 = st1[0] - st0[0], dv1 = st1[1] - st0[1];
    const float du2 = st2[0] - st0[0], dv2 = st2[1] - st0[1];
    const float det = du1 * dv2 - dv1 * du2;
    if (fabsf(det) > 0.00001f) {
        for (int k = 0; k < 3; k++) {
            tangent[k] = (e1[k] * dv2 - e2[k] * dv1) / det;
            binormal[k] = (e2[k] * du1 - e1[k] * du2) / det;
        }
    } else if (Vec3_LengthSquared(tangent) == 0.0f || Vec3_LengthSquared(binormal) == 0.0f) {
        // Degenerate and nothing usable passed in: a frame around the
        // reference normal.
        vec3f_t n;
        Vec3_NormalizeTo(referenceNormal, n);
        Vec3_Perpendicular(tangent, n);
        Vec3_Cross(n, tangent, binormal);
    }
    R_NormalizeInPlace(tangent);
    R_NormalizeInPlace(binormal);
    Vec3_Cross(tangent, binormal, normal);
    R_NormalizeInPlace(normal);
    Vec3_Cross(normal, tangent, binormal);
    if (Vec3_Dot(normal, referenceNormal) < 0.0f)
        Vec3_Negate(normal, normal);
}

void R_EntityWorldBounds(FrameEntity *entity)
{
    const RefEntity &e = entity->e.entity;
    Bounds_MakeEmpty(entity->worldBounds[0], entity->worldBounds[1]);
    for (int i = 0; i < 8; i++) {
        const vec3f_t local = {entity->localBounds[(i & 1)][0], entity->localBounds[(i >> 1) & 1][1],
                               entity->localBounds[(i >> 2) & 1][2]};
        vec3f_t world;
        for (int k = 0; k < 3; k++)
            world[k] = e.origin[k] + local[0] * e.axis[0][k] + local[1] * e.axis[1][k] + local[2] * e.axis[2][k];
        Bounds_Extend(world, entity->worldBounds[0], entity->worldBounds[1]);
    }
}

int R_EntityFogNumber(const FrameEntity *entity)
{
    if ((frontEnd.scene.rdFlags & RDF_NOWORLDMODEL) || !tr.world || tr.world->numFogs <= 1)
        return 0;
    const RefEntity &e = entity->e.entity;
    for (int f = 1; f < tr.world->numFogs; f++) {
        const FogRecord *fog = &tr.world->fogs[f];
        int k;
        for (k = 0; k < 3; k++) {
            if (fog->bounds[1][k] <= e.origin[k] - e.radius || fog->bounds[0][k] >= e.origin[k] + e.radius)
                break;
        }
        if (k == 3)
            return f;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Immediate debug drawing

void R_DrawDebugPolygon(int colorBits, int pointCount, float *points)
{
    GL_UseProgram(0);
    GL_VertexAttribsState(ATTR_POSITION);
    GL_State(GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE | GLS_DEPTHMASK_TRUE);
    jglColor3f((float)(colorBits & 1), (float)((colorBits >> 1) & 1), (float)((colorBits >> 2) & 1));
    jglVertexPointer(3, GL_FLOAT, 0, points);
    jglDrawArrays(GL_POLYGON, 0, pointCount);
    GL_State(GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE | GLS_DEPTHMASK_TRUE | GLS_POLYMODE_LINE);
    jglDepthRange(0, 0);
    jglColor3f(1, 1, 1);
    jglDrawArrays(GL_POLYGON, 0, pointCount);
    jglDepthRange(0, 1);
}

void R_DrawCollisionDebug(void)
{
    if (!r_debugSurface->intValue || !ri.CM_DrawDebugSurface)
        return;
    R_WaitForRenderThread();
    GL_UseProgram(0);
    GL_SelectTexture(0);
    GL_Bind(tr.whiteImage);
    GL_SetCullType(0);
    // Drawn in this view's world placement, whatever the back end loaded last.
    const ViewParameters &view = frontEnd.view;
    jglViewport(view.viewportX, view.viewportY, view.viewportWidth, view.viewportHeight);
    jglMatrixMode(GL_PROJECTION);
    jglLoadMatrixf(view.projectionMatrix);
    jglMatrixMode(GL_MODELVIEW);
    jglLoadMatrixf(view.world.modelViewMatrix);
    ri.CM_DrawDebugSurface(R_DrawDebugPolygon);
}

void R_DrawDebugAxis(const vec3f_t origin, const float *matrix)
{
    GL_UseProgram(0);
    GL_State(GLS_DEPTHTEST_DISABLE);
    GL_SelectTexture(0);
    GL_Bind(tr.whiteImage);
    jglLineWidth(3);
    jglBegin(GL_LINES);
    for (int a = 0; a < 3; a++) {
        jglColor3f(a == 0 ? 1.0f : 0.0f, a == 1 ? 1.0f : 0.0f, a == 2 ? 1.0f : 0.0f);
        jglVertex3fv(origin);
        jglVertex3f(origin[0] + 16 * matrix[a * 4], origin[1] + 16 * matrix[a * 4 + 1],
                    origin[2] + 16 * matrix[a * 4 + 2]);
    }
    jglEnd();
    jglLineWidth(1);
}

void R_DrawDebugBox(const vec3f_t origin, const vec3f_t mins, const vec3f_t maxs, const vec4f_t color)
{
    GL_UseProgram(0);
    GL_State(GLS_DEPTHTEST_DISABLE);
    GL_SelectTexture(0);
    GL_Bind(tr.whiteImage);
    jglColor4fv(color);
    vec3f_t lo, hi;
    Vec3_Add(origin, mins, lo);
    Vec3_Add(origin, maxs, hi);
    const float xs[4] = {lo[0], hi[0], hi[0], lo[0]};
    const float ys[4] = {lo[1], lo[1], hi[1], hi[1]};
    jglBegin(GL_LINES);
    for (int c = 0; c < 4; c++) {
        const int n = (c + 1) & 3;
        jglVertex3f(xs[c], ys[c], lo[2]);   // bottom edge
        jglVertex3f(xs[n], ys[n], lo[2]);
        jglVertex3f(xs[c], ys[c], hi[2]);   // top edge
        jglVertex3f(xs[n], ys[n], hi[2]);
        jglVertex3f(xs[c], ys[c], lo[2]);   // vertical edge
        jglVertex3f(xs[c], ys[c], hi[2]);
    }
    jglEnd();
    jglColor4f(1, 1, 1, 1);
}
