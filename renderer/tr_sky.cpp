// Sky: the sky surfaces of the world are not drawn as geometry; their
// polygons mark which parts of a cube around the eye can be seen.  The
// outer box images are drawn there at the far end of the depth range, then
// a curved cloud layer on the same faces takes the sky shader's stages,
// and a sun quad is added once per view.
//
// FACES
//   Each face is 8 x 8 cells (grid coordinates -4..4, a coordinate c being
//   c / 4 on the face).  Directions map to faces and back through the two
//   tables below, where k is component k of a vector (1 x, 2 y, 3 z) and -k
//   its negation.
#include <math.h>

#include "renderer/tr_local.h"

namespace {

enum {
    SKY_SUBDIVISIONS = 8,
    HALF_SKY_SUBDIVISIONS = SKY_SUBDIVISIONS / 2,
    SKY_POINTS = SKY_SUBDIVISIONS + 1,
    MAX_CLIP_VERTS = 64,
    CLIP_STAGES = 6,
};
const float SKY_CLOUD_RADIUS = 4096;
const float ON_EPSILON = 0.1f;

const float skyClip[CLIP_STAGES][3] = {{1, 1, 0}, {1, -1, 0}, {0, -1, 1}, {0, 1, 1}, {1, 0, 1}, {-1, 0, 1}};
// Direction to face: s axis, t axis, depth axis.
const int vecToSt[6][3] = {{-2, 3, 1}, {2, 3, -1}, {1, 3, 2}, {-1, 3, -2}, {-2, -1, 3}, {-2, 1, -3}};
// Face to direction, from b = (s x boxSize, t x boxSize, boxSize): the
// inverse of the table above (b with the box size first would put the faces
// where no direction maps to them).
const int stToVec[6][3] = {{3, -1, 2}, {-3, 1, 2}, {1, 3, 2}, {-1, -3, 2}, {-2, -1, 3}, {2, -1, -3}};
// Outer box image of each face: rt, bk, lf, ft, up, dn are images 0..5.
const int skyTexOrder[6] = {0, 2, 1, 3, 4, 5};

struct SkyState {
    float mins[2][6], maxs[2][6];       // per face: smallest and largest s (0) and t (1)
    float skyMin, skyMax;               // texture-coordinate limits
    float points[SKY_POINTS][SKY_POINTS][3];
    float texCoords[SKY_POINTS][SKY_POINTS][2];
    // Computed once per cloud height, for the five upper faces and the bottom.
    float cloudTexCoords[6][SKY_POINTS][SKY_POINTS][2];
    float cloudDistances[6][SKY_POINTS][SKY_POINTS];
};
SkyState sky;

float Component(const float *v, int k)
{
    return k < 0 ? -v[-k - 1] : v[k - 1];
}

void ClearSkyBounds(void)
{
    for (int i = 0; i < 6; i++) {
        sky.mins[0][i] = sky.mins[1][i] = 9999;
        sky.maxs[0][i] = sky.maxs[1][i] = -9999;
    }
}

void Sky_AddPolygon(int n, const vec3f_t *points)
{
    vec3f_t v = {0, 0, 0};
    for (int i = 0; i < n; i++)
        Vec3_Add(v, points[i], v);
    const float ax = fabsf(v[0]), ay = fabsf(v[1]), az = fabsf(v[2]);
    int face;
    if (ax > ay && ax > az)
        face = v[0] < 0 ? 1 : 0;
    else if (ay > az && ay > ax)
        face = v[1] < 0 ? 3 : 2;
    else
        face = v[2] < 0 ? 5 : 4;
    for (int i = 0; i < n; i++) {
        const float dv = Component(points[i], vecToSt[face][2]);
        if (dv < 0.001f)
            continue;   // behind the eye
        const float s = Component(points[i], vecToSt[face][0]) / dv;
        const float t = Component(points[i], vecToSt[face][1]) / dv;
        if (s < sky.mins[0][face])
            sky.mins[0][face] = s;
        if (t < sky.mins[1][face])
            sky.mins[1][face] = t;
        if (s > sky.maxs[0][face])
            sky.maxs[0][face] = s;
        if (t > sky.maxs[1][face])
            sky.maxs[1][face] = t;
    }
}

void ClipSkyPolygon(int n, const vec3f_t *points, int stage)
{
    if (n > MAX_CLIP_VERTS - 2)
        ri.Error(ERRLVL_DROP, "ClipSkyPolygon: MAX_CLIP_VERTS");
    if (stage == CLIP_STAGES) {
        Sky_AddPolygon(n, points);
        return;
    }
    enum { FRONT = 0, BACK = 1, ON = 2 };
    float dists[MAX_CLIP_VERTS];
    int sides[MAX_CLIP_VERTS];
    int front = 0, back = 0;
    for (int i = 0; i < n; i++) {
        const float d = Vec3_Dot(points[i], skyClip[stage]);
        dists[i] = d;
        sides[i] = d > ON_EPSILON ? FRONT : d < -ON_EPSILON ? BACK : ON;
        front |= sides[i] == FRONT;
        back |= sides[i] == BACK;
    }
    if (!front || !back) {
        ClipSkyPolygon(n, points, stage + 1);
        return;
    }
    vec3f_t split[2][MAX_CLIP_VERTS];
    int counts[2] = {0, 0};
    for (int i = 0; i < n; i++) {
        const int next = (i + 1) % n;
        if (sides[i] != BACK)
            Vec3_Copy(points[i], split[0][counts[0]++]);
        if (sides[i] != FRONT)
            Vec3_Copy(points[i], split[1][counts[1]++]);
        if (sides[i] == ON || sides[next] == ON || sides[next] == sides[i])
            continue;
        const float d = dists[i] / (dists[i] - dists[next]);
        vec3f_t cut;
        for (int k = 0; k < 3; k++)
            cut[k] = points[i][k] + d * (points[next][k] - points[i][k]);
        Vec3_Copy(cut, split[0][counts[0]++]);
        Vec3_Copy(cut, split[1][counts[1]++]);
    }
    ClipSkyPolygon(counts[0], split[0], stage + 1);
    ClipSkyPolygon(counts[1], split[1], stage + 1);
}

void MakeSkyVertex(int face, float s, float t, float boxSize, float *position, float *texCoord)
{
    const vec3f_t b = {s * boxSize, t * boxSize, boxSize};
    for (int j = 0; j < 3; j++)
        position[j] = Component(b, stToVec[face][j]);
    if (!texCoord)
        return;
    float u = (s + 1) * 0.5f, v = (t + 1) * 0.5f;
    u = u < sky.skyMin ? sky.skyMin : u > sky.skyMax ? sky.skyMax : u;
    v = v < sky.skyMin ? sky.skyMin : v > sky.skyMax ? sky.skyMax : v;
    texCoord[0] = u;
    texCoord[1] = 1 - v;
}

// The face's bounds snapped out to quarters; 0 when the face shows
// nothing.  The grid range follows, rounded to whole cells and clamped.
int FaceGridRange(int face, int mins[2], int maxs[2], int roundNearest)
{
    float lo[2], hi[2];
    for (int a = 0; a < 2; a++) {
        lo[a] = floorf(sky.mins[a][face] * HALF_SKY_SUBDIVISIONS) / HALF_SKY_SUBDIVISIONS;
        hi[a] = ceilf(sky.maxs[a][face] * HALF_SKY_SUBDIVISIONS) / HALF_SKY_SUBDIVISIONS;
    }
    if (lo[0] >= hi[0] || lo[1] >= hi[1])
        return 0;
    for (int a = 0; a < 2; a++) {
        float m = lo[a] * HALF_SKY_SUBDIVISIONS, x = hi[a] * HALF_SKY_SUBDIVISIONS;
        if (roundNearest) {
            m = floorf(m + 0.5f);
            x = floorf(x + 0.5f);
        }
        mins[a] = (int)(m < -HALF_SKY_SUBDIVISIONS ? -HALF_SKY_SUBDIVISIONS : m > HALF_SKY_SUBDIVISIONS ? HALF_SKY_SUBDIVISIONS : m);
        maxs[a] = (int)(x < -HALF_SKY_SUBDIVISIONS ? -HALF_SKY_SUBDIVISIONS : x > HALF_SKY_SUBDIVISIONS ? HALF_SKY_SUBDIVISIONS : x);
    }
    return 1;
}

// The grid points of a face's range, with their box coordinates or not.
void FillFacePoints(int face, const int mins[2], const int maxs[2], float boxSize, int withTexCoords)
{
    for (int t = mins[1]; t <= maxs[1]; t++)
        for (int s = mins[0]; s <= maxs[0]; s++) {
            const int row = t + HALF_SKY_SUBDIVISIONS, column = s + HALF_SKY_SUBDIVISIONS;
            MakeSkyVertex(face, (float)s / HALF_SKY_SUBDIVISIONS, (float)t / HALF_SKY_SUBDIVISIONS, boxSize,
                          sky.points[row][column], withTexCoords ? sky.texCoords[row][column] : nullptr);
        }
}

void Sky_DrawFace(ImageRecord *image, const int mins[2], const int maxs[2])
{
    GL_SelectTexture(0);
    GL_Bind(image);
    for (int t = mins[1] + HALF_SKY_SUBDIVISIONS; t < maxs[1] + HALF_SKY_SUBDIVISIONS; t++) {
        jglBegin(GL_TRIANGLE_STRIP);
        for (int s = mins[0] + HALF_SKY_SUBDIVISIONS; s <= maxs[0] + HALF_SKY_SUBDIVISIONS; s++) {
            jglTexCoord2fv(sky.texCoords[t][s]);
            jglVertex3fv(sky.points[t][s]);
            jglTexCoord2fv(sky.texCoords[t + 1][s]);
            jglVertex3fv(sky.points[t + 1][s]);
        }
        jglEnd();
    }
}

void Sky_DrawBox(const ShaderRecord *shader)
{
    sky.skyMin = 0;
    sky.skyMax = 1;
    const float boxSize = backEnd.view.farDistance / 1.75f;
    for (int face = 0; face < 6; face++) {
        int mins[2], maxs[2];
        if (!FaceGridRange(face, mins, maxs, 0))
            continue;
        FillFacePoints(face, mins, maxs, boxSize, 1);
        Sky_DrawFace(shader->skyBoxes.outerbox[skyTexOrder[face]], mins, maxs);
    }
}

void FillCloudySkySide(int face, const int mins[2], const int maxs[2], int addIndexes)
{
    const int first = tess.numVertexes;
    for (int t = mins[1] + HALF_SKY_SUBDIVISIONS; t <= maxs[1] + HALF_SKY_SUBDIVISIONS; t++)
        for (int s = mins[0] + HALF_SKY_SUBDIVISIONS; s <= maxs[0] + HALF_SKY_SUBDIVISIONS; s++) {
            const int v = tess.numVertexes;
            for (int k = 0; k < 3; k++)
                tess.xyz[v][k] = sky.points[t][s][k] + backEnd.view.eye.origin[k];
            tess.xyz[v][3] = 1;
            tess.texCoords[v][0][0] = sky.cloudTexCoords[face][t][s][0];
            tess.texCoords[v][0][1] = sky.cloudTexCoords[face][t][s][1];
            tess.numVertexes++;
            if (tess.numVertexes >= SHADER_MAX_VERTEXES - 1)
                ri.Error(ERRLVL_DROP, "SHADER_MAX_VERTEXES hit in FillCloudySkySide()\n");
        }
    if (!addIndexes)
        return;
    const int width = maxs[0] - mins[0] + 1, height = maxs[1] - mins[1] + 1;
    for (int t = 0; t < height - 1; t++)
        for (int s = 0; s < width - 1; s++) {
            const int v = first + t * width + s;
            const int tris[6] = {v, v + width, v + 1, v + width, v + width + 1, v + 1};
            for (int k = 0; k < 6; k++)
                tess.indexes[tess.numIndexes++] = tris[k];
        }
}

void Sky_BuildCloudFaces(void)
{
    const float boxSize = backEnd.view.farDistance / 1.75f;
    for (int face = 0; face < 5; face++) {     // the bottom face has no clouds
        int mins[2], maxs[2];
        if (!FaceGridRange(face, mins, maxs, 1))
            continue;
        FillFacePoints(face, mins, maxs, boxSize, 0);
        FillCloudySkySide(face, mins, maxs, 1);
    }
}

// The cloud layer: every stage draws the same vertexes (only their
// coordinate modifiers differ), so they are built once; building them once
// per stage would overrun the buffer with a few stages.
void Sky_BuildClouds(const ShaderRecord *shader)
{
    sky.skyMin = 1.0f / 256;
    sky.skyMax = 255.0f / 256;
    tess.numVertexes = 0;
    tess.numIndexes = 0;
    if (shader->skyBoxes.cloudHeight != 0 && shader->stageCount > 0 && shader->stageList[0])
        Sky_BuildCloudFaces();
}

}  // namespace

void Sky_InitTexCoords(float cloudHeight)
{
    // The box this is computed for belongs to a far distance of 1024.
    const float boxSize = 1024 / 1.75f, radius = SKY_CLOUD_RADIUS;
    for (int face = 0; face < 6; face++)
        for (int t = 0; t <= SKY_SUBDIVISIONS; t++)
            for (int s = 0; s <= SKY_SUBDIVISIONS; s++) {
                vec3f_t v;
                MakeSkyVertex(face, (float)(s - HALF_SKY_SUBDIVISIONS) / HALF_SKY_SUBDIVISIONS,
                              (float)(t - HALF_SKY_SUBDIVISIONS) / HALF_SKY_SUBDIVISIONS, boxSize, v, nullptr);
                const float lengthSquared = Vec3_LengthSquared(v);
                const float p = (sqrtf(v[2] * v[2] * radius * radius +
                                       lengthSquared * (2 * radius * cloudHeight + cloudHeight * cloudHeight)) -
                                 v[2] * radius) /
                                lengthSquared;
                sky.cloudDistances[face][t][s] = p;
                vec3f_t onSphere;
                Vec3_Scale(v, p, onSphere);
                onSphere[2] += radius;
                Vec3_Normalize(onSphere);
                sky.cloudTexCoords[face][t][s][0] = Com_SafeArcCos(onSphere[0]);
                sky.cloudTexCoords[face][t][s][1] = Com_SafeArcCos(onSphere[1]);
            }
}

void Sky_StageIterator(void)
{
    if (r_fastsky->intValue)
        return;
    const ShaderRecord *shader = tess.shader;
    ClearSkyBounds();
    for (int i = 0; i + 2 < tess.numIndexes; i += 3) {
        vec3f_t p[3];
        for (int k = 0; k < 3; k++)
            Vec3_Sub(tess.xyz[tess.indexes[i + k]], backEnd.view.eye.origin, p[k]);
        ClipSkyPolygon(3, p, 0);
    }
    jglDepthRange(r_showSky->intValue ? 0 : 1, r_showSky->intValue ? 0 : 1);

    ImageRecord *outer = shader->skyBoxes.outerbox[0];
    if (outer && outer != tr.defaultImage) {
        jglColor3f(tr.identityLight, tr.identityLight, tr.identityLight);
        jglPushMatrix();
        GL_State(0);
        GL_UseProgram(0);
        const float *eye = backEnd.view.eye.origin;
        jglTranslatef(eye[0], eye[1], eye[2]);
        Sky_DrawBox(shader);
        jglPopMatrix();
    }

    Sky_BuildClouds(shader);
    if (tess.numIndexes)
        RB_StageIteratorGeneric();

    jglDepthRange(0, 1);
    backEnd.skyDrawn = 1;
}

void Sky_DrawSun(void)
{
    if (!backEnd.skyDrawn || !r_drawSun->intValue || !shaderRegistry.sunShader)
        return;
    jglLoadMatrixf(backEnd.view.world.modelViewMatrix);
    const float *eye = backEnd.view.eye.origin;
    jglTranslatef(eye[0], eye[1], eye[2]);
    const float dist = backEnd.view.farDistance / 1.75f, size = dist * 0.4f;
    vec3f_t origin, vec1, vec2;
    Vec3_Scale(tr.sunDirection, dist, origin);
    Vec3_Perpendicular(vec1, tr.sunDirection);
    Vec3_Cross(tr.sunDirection, vec1, vec2);
    Vec3_Scale(vec1, size, vec1);
    Vec3_Scale(vec2, size, vec2);

    jglDepthRange(1, 1);
    backEnd.currentEntity = &worldEntity;
    RB_BeginSurface(shaderRegistry.sunShader, nullptr, 0, 0, 0, nullptr);
    // Corners counter-clockwise as the eye sees them, the texture once
    // across the quad.
    const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const int v = tess.numVertexes;
    for (int i = 0; i < 4; i++) {
        for (int k = 0; k < 3; k++)
            tess.xyz[v + i][k] = origin[k] + signs[i][0] * vec1[k] + signs[i][1] * vec2[k];
        tess.xyz[v + i][3] = 1;
        tess.texCoords[v + i][0][0] = st[i][0];
        tess.texCoords[v + i][0][1] = st[i][1];
        memset(tess.vertexColors[v + i], 255, 4);
    }
    const int tris[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; k++)
        tess.indexes[tess.numIndexes++] = v + tris[k];
    tess.numVertexes += 4;
    RB_EndSurface();
    jglDepthRange(0, 1);
    jglLoadMatrixf(backEnd.view.world.modelViewMatrix);
}
