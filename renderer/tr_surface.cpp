// Surface tesselation: the table that maps a surface's first int32 (its
// type) to the routine that appends its vertexes and triangles to `tess`,
// and those routines: world faces, grids and soups, scene polygons, MD3 and
// skeletal meshes, flares, the entity kinds drawn without a model and GL
// display lists.
//
// ROOM
//   Every tesselator makes room first (RB_CheckOverflow flushes the buffer
//   between surfaces and refuses a surface that could never fit); only the
//   grid and the rail rings flush inside a surface.  A flush keeps the last
//   vertex and index slots free: RB_EndSurface reads them as sentinels.
#include <math.h>

#include "renderer/tr_local.h"

namespace {

void TessBad(void *surface);
void TessSkip(void *surface);
void TessPlanarFace(void *surface);
void TessPatchGrid(void *surface);
void TessTriangleSoup(void *surface);
void TessPolygon(void *surface);
void TessMD3Mesh(void *surface);
void TessMD5Mesh(void *surface);
void TessFlare(void *surface);
void TessEntity(void *surface);
void TessDisplayList(void *surface);

void ReopenSurface(void)
{
    RB_EndSurface();
    RB_BeginSurface(tess.shader, tess.lightShader, tess.fogNum, tess.skipTangentSpace, tess.numLightIndexes,
                    tess.lightIndexes);
}

void CopyVec3(const float *in, float *out)
{
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

// One world vertex (a face point or a draw vertex: the same fields) into
// buffer slot v; the tangent frame only when it is wanted and known.
template <typename Vertex> void TessVertex(int v, const Vertex &in, int withTangents)
{
    CopyVec3(in.xyz, tess.xyz[v]);
    tess.texCoords[v][0][0] = in.st[0];
    tess.texCoords[v][0][1] = in.st[1];
    tess.texCoords[v][1][0] = in.lightmap[0];
    tess.texCoords[v][1][1] = in.lightmap[1];
    memcpy(tess.vertexColors[v], in.color, 4);
    if (withTangents) {
        CopyVec3(in.tangent, tess.tangents[v]);
        CopyVec3(in.binormal, tess.binormals[v]);
        CopyVec3(in.normal, tess.normals[v]);
    }
}

// Tangent space of the vertexes from first on, summed per triangle from
// the indexes from firstIndex on.  frameOf: 1 the full frame of
// R_TriangleTangentFrame (meshes), 0 the texture tangents and the plane
// normal (grids).
void BuildTangentSpace(int firstVertex, int firstIndex, int fullFrame)
{
    for (int i = firstVertex; i < tess.numVertexes; i++)
        for (int k = 0; k < 3; k++)
            tess.tangents[i][k] = tess.binormals[i][k] = tess.normals[i][k] = 0;
    for (int i = firstIndex; i + 2 < tess.numIndexes; i += 3) {
        const int v[3] = {tess.indexes[i], tess.indexes[i + 1], tess.indexes[i + 2]};
        const float *p0 = tess.xyz[v[0]], *p1 = tess.xyz[v[1]], *p2 = tess.xyz[v[2]];
        vec3f_t tangent = {0, 0, 0}, binormal = {0, 0, 0}, normal;
        R_TriangleNormal(normal, p0, p1, p2);
        if (fullFrame) {
            const vec3f_t reference = {normal[0], normal[1], normal[2]};
            R_TriangleTangentFrame(tangent, binormal, normal, p0, p1, p2, tess.texCoords[v[0]][0],
                                   tess.texCoords[v[1]][0], tess.texCoords[v[2]][0], reference);
        } else {
            R_TexCoordTangents(tangent, binormal, p0, p1, p2, tess.texCoords[v[0]][0], tess.texCoords[v[1]][0],
                               tess.texCoords[v[2]][0]);
        }
        for (int k = 0; k < 3; k++)
            for (int c = 0; c < 3; c++) {
                tess.tangents[v[k]][c] += tangent[c];
                tess.binormals[v[k]][c] += binormal[c];
                tess.normals[v[k]][c] += normal[c];
            }
    }
    for (int i = firstVertex; i < tess.numVertexes; i++) {
        float *vectors[3] = {tess.tangents[i], tess.binormals[i], tess.normals[i]};
        for (float *v : vectors) {
            const float lengthSquared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            if (lengthSquared > 0) {
                const float s = Math_InvSqrt(lengthSquared);
                v[0] *= s;
                v[1] *= s;
                v[2] *= s;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// World surfaces

void TessBad(void *)
{
    ri.Print(PRINT_PLAIN, "Bad surface tesselated.\n");
}

void TessSkip(void *) {}

void TessPlanarFace(void *surface)
{
    const PlanarFace *face = (const PlanarFace *)surface;
    const int *indexes = PlanarFace_Indexes(face);
    int numIndexes = face->numIndexes;
    // An interaction of a precached light draws only the triangles it kept.
    if (tess.numLightIndexes > 0) {
        indexes = tess.lightIndexes;
        numIndexes = tess.numLightIndexes;
    }
    RB_CheckOverflow(face->numPoints, numIndexes);
    const int base = tess.numVertexes;
    for (int i = 0; i < numIndexes; i++)
        tess.indexes[tess.numIndexes + i] = indexes[i] + base;
    tess.numIndexes += numIndexes;
    for (int i = 0; i < face->numPoints; i++)
        TessVertex(base + i, face->points[i], !tess.skipTangentSpace);
    tess.numVertexes += face->numPoints;
}

void TessTriangleSoup(void *surface)
{
    const TriangleSoup *soup = (const TriangleSoup *)surface;
    RB_CheckOverflow(soup->numVerts, soup->numIndexes);
    const int base = tess.numVertexes;
    for (int i = 0; i < soup->numIndexes; i++)
        tess.indexes[tess.numIndexes + i] = soup->indexes[i] + base;
    tess.numIndexes += soup->numIndexes;
    for (int i = 0; i < soup->numVerts; i++)
        TessVertex(base + i, soup->verts[i], !tess.skipTangentSpace);
    tess.numVertexes += soup->numVerts;
}

void TessPolygon(void *surface)
{
    const ScenePoly *poly = (const ScenePoly *)surface;
    const int n = poly->numVerts;
    if (n < 3)
        return;
    RB_CheckOverflow(n, 3 * (n - 2));
    const int base = tess.numVertexes;
    for (int i = 0; i < n - 2; i++) {
        tess.indexes[tess.numIndexes++] = base;
        tess.indexes[tess.numIndexes++] = base + i + 1;
        tess.indexes[tess.numIndexes++] = base + i + 2;
    }
    for (int i = 0; i < n; i++) {
        const PolyVertex &p = poly->verts[i];
        CopyVec3(p.xyz, tess.xyz[base + i]);
        tess.texCoords[base + i][0][0] = p.st[0];
        tess.texCoords[base + i][0][1] = p.st[1];
        memcpy(tess.vertexColors[base + i], p.modulate, 4);
    }
    tess.numVertexes += n;
}

// Rows of the grid are drawn in bands that fit the buffer; lines whose
// error the viewer could not notice at this distance are skipped.
void TessPatchGrid(void *surface)
{
    const GridSurface *grid = (const GridSurface *)surface;
    const Orientation &o = backEnd.orientation;
    vec3f_t lodOrigin;
    for (int k = 0; k < 3; k++)
        lodOrigin[k] = o.origin[k] + grid->lodOrigin[0] * o.axis[0][k] + grid->lodOrigin[1] * o.axis[1][k] +
                       grid->lodOrigin[2] * o.axis[2][k];
    vec3f_t delta;
    Vec3_Sub(lodOrigin, backEnd.view.eye.origin, delta);
    float d = fabsf(Vec3_Dot(delta, backEnd.view.eye.axis[0])) - grid->lodRadius;
    if (d < 1)
        d = 1;
    const float lodError = r_lodCurveError->floatValue < 0 ? 0 : r_lodCurveError->floatValue / d;

    int widthTable[MAX_GRID_SIZE], heightTable[MAX_GRID_SIZE];
    int lodWidth = 0, lodHeight = 0;
    widthTable[lodWidth++] = 0;
    for (int i = 1; i < grid->width - 1; i++)
        if (grid->widthLodError[i] <= lodError)
            widthTable[lodWidth++] = i;
    if (grid->width > 1)
        widthTable[lodWidth++] = grid->width - 1;
    heightTable[lodHeight++] = 0;
    for (int j = 1; j < grid->height - 1; j++)
        if (grid->heightLodError[j] <= lodError)
            heightTable[lodHeight++] = j;
    if (grid->height > 1)
        heightTable[lodHeight++] = grid->height - 1;

    // Bands stop one short of the buffers' ends, whose last slots are the
    // sentinels the flush checks.
    const int vertexRoom = SHADER_MAX_VERTEXES - 1, indexRoom = SHADER_MAX_INDEXES - 1;
    int used = 0;
    while (used < lodHeight - 1) {
        int vrows, irows;
        for (;;) {
            vrows = (vertexRoom - tess.numVertexes) / lodWidth;
            irows = (indexRoom - tess.numIndexes) / (6 * lodWidth);
            if (vrows >= 2 && irows >= 1)
                break;
            ReopenSurface();
        }
        int rows = irows;
        if (vrows < irows + 1)
            rows = vrows - 1;
        if (used + rows > lodHeight - 1)
            rows = lodHeight - 1 - used;

        const int base = tess.numVertexes, firstIndex = tess.numIndexes;
        int v = base;
        for (int i = 0; i <= rows; i++)
            for (int j = 0; j < lodWidth; j++, v++)
                TessVertex(v, grid->verts[heightTable[used + i] * grid->width + widthTable[j]], 0);
        int n = tess.numIndexes;
        for (int i = 0; i < rows; i++)
            for (int j = 0; j < lodWidth - 1; j++) {
                const int p = base + i * lodWidth + j + 1, q = p - 1, r = q + lodWidth, u = r + 1;
                tess.indexes[n++] = q;
                tess.indexes[n++] = r;
                tess.indexes[n++] = p;
                tess.indexes[n++] = p;
                tess.indexes[n++] = r;
                tess.indexes[n++] = u;
            }
        tess.numIndexes = n;
        tess.numVertexes = v;
        if (!tess.skipTangentSpace)
            BuildTangentSpace(base, firstIndex, 0);
        used += rows;
    }
}

// ---------------------------------------------------------------------------
// Meshes

void TessMD3Mesh(void *surface)
{
    const Md3Surface *s = (const Md3Surface *)surface;
    const RefEntity &e = backEnd.currentEntity->e.entity;
    const float back = e.previousFrame == e.frame ? 0.0f : e.previousFrameWeight;
    RB_CheckOverflow(s->numVerts, s->numTriangles * 3);
    // Frames outside the model were put right when the surface was queued;
    // one that still is not read past the vertex blocks.
    const int frame = e.frame >= 0 && e.frame < s->numFrames ? e.frame : 0;
    const int previousFrame = e.previousFrame >= 0 && e.previousFrame < s->numFrames ? e.previousFrame : 0;
    const byte *start = (const byte *)s;
    const Md3Vertex *now = (const Md3Vertex *)(start + s->ofsXyzNormals) + (size_t)frame * s->numVerts;
    const Md3Vertex *old = (const Md3Vertex *)(start + s->ofsXyzNormals) + (size_t)previousFrame * s->numVerts;
    const float(*st)[2] = (const float(*)[2])(start + s->ofsSt);
    const int *triangles = (const int *)(start + s->ofsTriangles);

    const int base = tess.numVertexes, firstIndex = tess.numIndexes;
    for (int i = 0; i < s->numTriangles * 3; i++)
        tess.indexes[tess.numIndexes++] = triangles[i] + base;
    const float scale = 1.0f / 64, nowScale = (1 - back) / 64, oldScale = back / 64;
    for (int i = 0; i < s->numVerts; i++) {
        float *xyz = tess.xyz[base + i];
        for (int k = 0; k < 3; k++)
            xyz[k] = back == 0.0f ? now[i].xyz[k] * scale : now[i].xyz[k] * nowScale + old[i].xyz[k] * oldScale;
        tess.texCoords[base + i][0][0] = st[i][0];
        tess.texCoords[base + i][0][1] = st[i][1];
    }
    tess.numVertexes += s->numVerts;
    if (!tess.skipTangentSpace)
        BuildTangentSpace(base, firstIndex, 1);
}

void TessMD5Mesh(void *surface)
{
    const SkeletalSurface *s = (const SkeletalSurface *)surface;
    const FrameEntity *entity = backEnd.currentEntity;
    const int posed = (entity->e.entity.renderFlags & RF_SKELETON_BOUNDS) != 0;
    const SkeletalMesh *mesh = s->owner;
    RB_CheckOverflow(s->vertexCount, s->indexCount);
    const int base = tess.numVertexes, firstIndex = tess.numIndexes;
    for (int i = 0; i < s->indexCount; i++)
        tess.indexes[tess.numIndexes++] = s->indexes[i] + base;
    for (int i = 0; i < s->vertexCount; i++) {
        const SkeletalVertex &v = s->vertexes[i];
        float *xyz = tess.xyz[base + i];
        xyz[0] = xyz[1] = xyz[2] = 0;
        for (int w = 0; w < v.weightCount; w++) {
            const SkeletalWeight &weight = s->weights[v.firstWeight + w];
            if (weight.joint < 0 || weight.joint >= mesh->jointCount || weight.joint >= MAX_SKELETON_BONES)
                continue;
            const float *m = posed ? entity->e.pose.bones[weight.joint] : mesh->joints[weight.joint].baseMatrix;
            const float *p = weight.offset;
            for (int k = 0; k < 3; k++)
                xyz[k] += weight.bias * (m[k] * p[0] + m[4 + k] * p[1] + m[8 + k] * p[2] + m[12 + k]);
        }
        tess.texCoords[base + i][0][0] = v.texCoords[0];
        tess.texCoords[base + i][0][1] = v.texCoords[1];
    }
    tess.numVertexes += s->vertexCount;
    if (!tess.skipTangentSpace)
        BuildTangentSpace(base, firstIndex, 1);
}

// ---------------------------------------------------------------------------
// Flares and entities without a model

void TessFlare(void *surface)
{
    const MapFlare *flare = (const MapFlare *)surface;
    vec3f_t point, dir;
    Vec3_MulAdd(flare->origin, 2, flare->normal, point);
    Vec3_Sub(point, backEnd.view.eye.origin, dir);
    Vec3_Normalize(dir);
    Vec3_MulAdd(point, r_ignore->floatValue, dir, point);
    if (-Vec3_Dot(dir, flare->normal) >= 0)
        Flare_Add(surface, 0, point, flare->color, flare->normal);
}

void TessSprite(void)
{
    const RefEntity &e = backEnd.currentEntity->e.entity;
    const float(*axis)[3] = backEnd.view.eye.axis;
    vec3f_t left, up;
    if (e.rotation == 0) {
        Vec3_Scale(axis[1], e.radius, left);
        Vec3_Scale(axis[2], e.radius, up);
    } else {
        const float a = e.rotation * JM_PI / 180, s = sinf(a) * e.radius, c = cosf(a) * e.radius;
        for (int k = 0; k < 3; k++) {
            left[k] = axis[1][k] * c + axis[2][k] * -s;
            up[k] = axis[2][k] * c + axis[1][k] * s;
        }
    }
    if (backEnd.view.mirrorView)
        Vec3_Negate(left, left);
    RB_StampQuad(e.origin, left, up, e.color);
}

void TessBeam(void)
{
    const RefEntity &e = backEnd.currentEntity->e.entity;
    vec3f_t direction;
    Vec3_Sub(e.previousOrigin, e.origin, direction);
    if (Vec3_Length(direction) == 0)
        return;
    vec3f_t unit, perpendicular;
    Vec3_NormalizeTo(direction, unit);
    Vec3_Perpendicular(perpendicular, unit);
    Vec3_Scale(perpendicular, 4, perpendicular);
    vec3f_t starts[6], ends[6];
    for (int i = 0; i < 6; i++) {
        vec3f_t around;
        Vec3_RotateAroundAxis(around, unit, perpendicular, i * 60.0f);
        // Around the beam's own start, so the beam lies where it was put.
        Vec3_Add(around, e.origin, starts[i]);
        Vec3_Add(starts[i], direction, ends[i]);
    }
    GL_UseProgram(0);
    GL_SelectTexture(0);
    GL_Bind(tr.whiteImage);
    GL_State(GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE);
    jglColor3f(1, 0, 0);
    jglBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i <= 6; i++) {
        jglVertex3fv(starts[i % 6]);
        jglVertex3fv(ends[i % 6]);
    }
    jglEnd();
}

// One strip of the rail core (four vertexes, two triangles) across right.
void RailCoreStrip(const vec3f_t start, const vec3f_t end, const vec3f_t right, float length, float width)
{
    RB_CheckOverflow(4, 6);
    const byte *rgb = backEnd.currentEntity->e.entity.color;
    const int v = tess.numVertexes;
    const float t = length / 256.0f;
    const float st[4][2] = {{0, 0}, {0, 1}, {t, 0}, {t, 1}};
    const float *ends[4] = {start, start, end, end};
    const float sign[4] = {1, -1, 1, -1};
    for (int i = 0; i < 4; i++) {
        Vec3_MulAdd(ends[i], sign[i] * width, right, tess.xyz[v + i]);
        tess.texCoords[v + i][0][0] = st[i][0];
        tess.texCoords[v + i][0][1] = st[i][1];
        for (int k = 0; k < 3; k++)
            tess.vertexColors[v + i][k] = i == 0 ? (byte)(rgb[k] / 4) : rgb[k];
    }
    const int tris[6] = {0, 1, 2, 2, 1, 3};
    for (int k = 0; k < 6; k++)
        tess.indexes[tess.numIndexes++] = v + tris[k];
    tess.numVertexes += 4;
}

void RailCoreFrame(vec3f_t right, float *length)
{
    const RefEntity &e = backEnd.currentEntity->e.entity;
    vec3f_t span, a, b;
    Vec3_Sub(e.origin, e.previousOrigin, span);
    *length = (float)(int)Vec3_Length(span);
    Vec3_Sub(e.previousOrigin, backEnd.view.eye.origin, a);
    Vec3_Sub(e.origin, backEnd.view.eye.origin, b);
    Vec3_Normalize(a);
    Vec3_Normalize(b);
    Vec3_Cross(a, b, right);
    Vec3_Normalize(right);
}

void TessRailCore(void)
{
    const RefEntity &e = backEnd.currentEntity->e.entity;
    vec3f_t right;
    float length;
    RailCoreFrame(right, &length);
    RailCoreStrip(e.previousOrigin, e.origin, right, length, (float)r_railCoreWidth->intValue);
}

void TessLightningBolt(void)
{
    const RefEntity &e = backEnd.currentEntity->e.entity;
    vec3f_t right, direction;
    float length;
    RailCoreFrame(right, &length);
    Vec3_Sub(e.origin, e.previousOrigin, direction);
    Vec3_Normalize(direction);
    for (int i = 0; i < 4; i++) {
        RailCoreStrip(e.previousOrigin, e.origin, right, length, 8);
        vec3f_t turned;
        Vec3_RotateAroundAxis(turned, direction, right, 45);
        Vec3_Copy(turned, right);
    }
}

void TessRailRings(void)
{
    const RefEntity &e = backEnd.currentEntity->e.entity;
    vec3f_t direction, right, up;
    Vec3_Sub(e.origin, e.previousOrigin, direction);
    const float length = (float)(int)Vec3_Normalize(direction);
    Vec3_BasisFromForward(direction, right, up);
    const float segmentLength = r_railSegmentLength->floatValue;
    int segments = segmentLength > 0 ? (int)(length / segmentLength) : 1;
    if (segments < 1)
        segments = 1;
    vec3f_t step;
    Vec3_Scale(direction, segmentLength, step);
    if (segments > 1)
        segments--;
    vec3f_t points[4];
    const float radius = 0.25f * r_railWidth->floatValue;
    for (int i = 0; i < 4; i++) {
        const float a = (45.0f + 90.0f * i) * JM_PI / 180;
        for (int k = 0; k < 3; k++)
            points[i][k] = e.previousOrigin[k] + (right[k] * cosf(a) + up[k] * sinf(a)) * radius;
        if (segments > 1)
            Vec3_Add(points[i], step, points[i]);
    }
    static const float st[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int s = 0; s < segments; s++) {
        RB_CheckOverflow(4, 6);
        const int v = tess.numVertexes;
        for (int i = 0; i < 4; i++) {
            CopyVec3(points[i], tess.xyz[v + i]);
            tess.texCoords[v + i][0][0] = st[i][0];
            tess.texCoords[v + i][0][1] = st[i][1];
            for (int k = 0; k < 3; k++)
                tess.vertexColors[v + i][k] = e.color[k];
            Vec3_Add(points[i], step, points[i]);
        }
        const int tris[6] = {0, 1, 3, 3, 1, 2};
        for (int k = 0; k < 6; k++)
            tess.indexes[tess.numIndexes++] = v + tris[k];
        tess.numVertexes += 4;
    }
}

// Drawn in the entity's own placement (the model-view already holds it):
// the entity's origin is the local origin, the axes the local ones.
void TessAxisEntity(void)
{
    static const vec3f_t origin = {0, 0, 0};
    float identity[16];
    Mat4_Identity(identity);
    R_DrawDebugAxis(origin, identity);
}

void TessEntity(void *)
{
    switch (backEnd.currentEntity->e.entity.reType) {
    case RT_SPRITE: TessSprite(); break;
    case RT_BEAM: TessBeam(); break;
    case RT_RAIL_CORE: TessRailCore(); break;
    case RT_RAIL_RINGS: TessRailRings(); break;
    case RT_LIGHTNING: TessLightningBolt(); break;
    default: TessAxisEntity(); break;
    }
}

void TessDisplayList(void *surface)
{
    jglCallList((GLuint)((const DisplayListSurface *)surface)->listNumber);
}

}  // namespace

void (*rb_surfaceTable[SURF_COUNT])(void *) = {
    TessBad, TessSkip, TessPlanarFace, TessPatchGrid, TessTriangleSoup, TessPolygon,
    TessMD3Mesh, TessMD5Mesh, TessFlare, TessEntity, TessDisplayList,
};

void RB_CheckOverflow(int vertexes, int indexes)
{
    if (tess.numVertexes + vertexes < SHADER_MAX_VERTEXES && tess.numIndexes + indexes < SHADER_MAX_INDEXES)
        return;
    RB_EndSurface();
    if (vertexes >= SHADER_MAX_VERTEXES)
        ri.Error(ERRLVL_DROP, "RB_CheckOverflow: verts > MAX (%d > %d)", vertexes, SHADER_MAX_VERTEXES);
    if (indexes >= SHADER_MAX_INDEXES)
        ri.Error(ERRLVL_DROP, "RB_CheckOverflow: indices > MAX (%d > %d)", indexes, SHADER_MAX_INDEXES);
    RB_BeginSurface(tess.shader, tess.lightShader, tess.fogNum, tess.skipTangentSpace, tess.numLightIndexes,
                    tess.lightIndexes);
}

void RB_StampQuadTexCoords(const vec3f_t origin, const vec3f_t left, const vec3f_t up, const byte *color, float s1,
                           float t1, float s2, float t2)
{
    RB_CheckOverflow(4, 6);
    const int n = tess.numVertexes;
    const int quad[6] = {n, n + 1, n + 3, n + 3, n + 1, n + 2};
    for (int k = 0; k < 6; k++)
        tess.indexes[tess.numIndexes + k] = quad[k];
    const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    const float st[4][2] = {{s1, t1}, {s2, t1}, {s2, t2}, {s1, t2}};
    for (int v = 0; v < 4; v++) {
        for (int k = 0; k < 3; k++) {
            tess.xyz[n + v][k] = origin[k] + signs[v][0] * left[k] + signs[v][1] * up[k];
            tess.normals[n + v][k] = -backEnd.view.eye.axis[0][k];
        }
        tess.texCoords[n + v][0][0] = tess.texCoords[n + v][1][0] = st[v][0];
        tess.texCoords[n + v][0][1] = tess.texCoords[n + v][1][1] = st[v][1];
        memcpy(tess.vertexColors[n + v], color, 4);
    }
    tess.numVertexes += 4;
    tess.numIndexes += 6;
}

void RB_StampQuad(const vec3f_t origin, const vec3f_t left, const vec3f_t up, const byte *color)
{
    RB_StampQuadTexCoords(origin, left, up, color, 0, 0, 1, 1);
}
