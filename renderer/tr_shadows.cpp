// Stencil shadow volumes: a surface tesselated into `tess` is extruded away
// from the current light to infinity (its copies have w = 0) and the volume
// is counted into the stencil buffer, by depth fail when the caster is in
// view (a closed volume: sides and both caps) and by depth pass otherwise
// (sides only); the light's pass then draws where the count stayed 0.
// Also the projected shadow that squashes a model onto its shadow plane.
//
// The edge lists and facing flags are scratch, rebuilt for every surface;
// a vertex keeps at most 32 edges (more leave the volume open).  Back end
// only; geometry goes in immediate mode.
#include "renderer/tr_local.h"

namespace {

enum {
    MAX_SHADOW_VERTEXES = SHADER_MAX_VERTEXES / 2,     // a caster and its copies fit tess
    MAX_EDGES_PER_VERTEX = 32,
    MAX_SHADOW_TRIANGLES = SHADER_MAX_INDEXES / 3,
};

struct ShadowEdge {
    int other;
    int facing;
};

struct ShadowState {
    ShadowEdge edges[SHADER_MAX_VERTEXES][MAX_EDGES_PER_VERTEX];
    int edgeCounts[SHADER_MAX_VERTEXES];
    int triangleFacing[MAX_SHADOW_TRIANGLES];
};
ShadowState ss;

void AddEdge(int from, int to, int facing)
{
    const int c = ss.edgeCounts[from];
    if (c >= MAX_EDGES_PER_VERTEX)
        return;
    ss.edges[from][c].other = to;
    ss.edges[from][c].facing = facing;
    ss.edgeCounts[from] = c + 1;
}

void CountShadowGeometry(int vertexes)
{
    backEnd.counters.shadowVertexCount += vertexes;
    backEnd.counters.shadowIndexCount += vertexes;
    backEnd.counters.totalIndexCount += vertexes;
}

void ExtrudedVertex(int i)
{
    const float *p = tess.xyz[i + tess.numVertexes];
    jglVertex4f(p[0], p[1], p[2], 0);
}

void RB_DrawShadowSides(void)
{
    const int n = tess.numVertexes;
    for (int i = 0; i < n; i++)
        for (int e = 0; e < ss.edgeCounts[i]; e++) {
            if (!ss.edges[i][e].facing)
                continue;
            const int j = ss.edges[i][e].other;
            int backFacing = 0;
            for (int k = 0; k < ss.edgeCounts[j]; k++)
                if (ss.edges[j][k].other == i && ss.edges[j][k].facing)
                    backFacing++;
            if (backFacing)
                continue;   // the edge lies between two lit triangles
            jglBegin(GL_TRIANGLE_STRIP);
            jglVertex3fv(tess.xyz[i]);
            ExtrudedVertex(i);
            jglVertex3fv(tess.xyz[j]);
            ExtrudedVertex(j);
            jglEnd();
            CountShadowGeometry(4);
        }
}

void RB_DrawShadowCaps(int back)
{
    for (int t = 0; t * 3 + 2 < tess.numIndexes; t++) {
        if (!ss.triangleFacing[t])
            continue;
        const int *tri = &tess.indexes[t * 3];
        jglBegin(GL_TRIANGLES);
        if (back) {
            ExtrudedVertex(tri[2]);
            ExtrudedVertex(tri[1]);
            ExtrudedVertex(tri[0]);
        } else {
            jglVertex3fv(tess.xyz[tri[0]]);
            jglVertex3fv(tess.xyz[tri[1]]);
            jglVertex3fv(tess.xyz[tri[2]]);
        }
        jglEnd();
        CountShadowGeometry(3);
    }
}

void DrawClosedVolume(void)
{
    RB_DrawShadowSides();
    RB_DrawShadowCaps(1);
    RB_DrawShadowCaps(0);
}

// Stencil operations on (stencil fail, depth fail, depth pass).
void StencilOps(GLenum depthFail, GLenum depthPass)
{
    jglStencilOp(GL_KEEP, depthFail, depthPass);
}

// Both faces in one pass: culling off, each face its own operations.
void TwoSidedPass(GLenum backFail, GLenum backPass, GLenum frontFail, GLenum frontPass, void (*draw)(void))
{
    jglDisable(GL_CULL_FACE);
    jglEnable(GL_STENCIL_TEST_TWO_SIDE_EXT);
    const GLenum faces[2] = {GL_BACK, GL_FRONT};
    const GLenum fails[2] = {backFail, frontFail}, passes[2] = {backPass, frontPass};
    for (int f = 0; f < 2; f++) {
        jglActiveStencilFaceEXT(faces[f]);
        jglStencilMask(~0u);
        jglStencilFunc(GL_ALWAYS, 0, ~0u);
        StencilOps(fails[f], passes[f]);
    }
    draw();
    jglDisable(GL_STENCIL_TEST_TWO_SIDE_EXT);
    jglEnable(GL_CULL_FACE);
}

}  // namespace

void RB_ShadowVolume(void)
{
    const int n = tess.numVertexes;
    if (n >= MAX_SHADOW_VERTEXES || glConfig.stencilBits < 4 || !backEnd.currentLight)
        return;
    const float *light = backEnd.currentLight->transformedCenter;
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++)
            tess.xyz[i + n][k] = tess.xyz[i][k] - light[k];
        tess.xyz[i + n][3] = 0;
    }

    for (int i = 0; i < n; i++)
        ss.edgeCounts[i] = 0;
    for (int t = 0; t * 3 + 2 < tess.numIndexes && t < MAX_SHADOW_TRIANGLES; t++) {
        const int a = tess.indexes[t * 3], b = tess.indexes[t * 3 + 1], c = tess.indexes[t * 3 + 2];
        vec3f_t ba, ca, normal;
        Vec3_Sub(tess.xyz[b], tess.xyz[a], ba);
        Vec3_Sub(tess.xyz[c], tess.xyz[a], ca);
        Vec3_Cross(ba, ca, normal);
        const int facing = Vec3_Dot(normal, light) - Vec3_Dot(normal, tess.xyz[a]) > 0;
        ss.triangleFacing[t] = facing;
        AddEdge(a, b, facing);
        AddEdge(b, c, facing);
        AddEdge(c, a, facing);
    }

    GL_UseProgram(0);
    GL_SelectTexture(0);
    GL_Bind(tr.whiteImage);

    if (r_showShadowVolumes->intValue) {
        jglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        jglDisable(GL_CULL_FACE);
        jglDisable(GL_STENCIL_TEST);
        jglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        jglColor4f(1, 1, 1, 0.07f);
        RB_DrawShadowCaps(1);
        RB_DrawShadowCaps(0);
        jglColor4f(1, 1, 0.7f, 0.15f);
        RB_DrawShadowSides();
        jglColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        jglEnable(GL_CULL_FACE);
        jglEnable(GL_STENCIL_TEST);
        glState.cullType = -1;
        return;
    }

    const int mirrored = backEnd.view.mirrorView;
    if (mirrored)
        jglFrontFace(GL_CW);
    const int wrap = glExtCaps.stencilWrap;
    const int twoSided = wrap && jglActiveStencilFaceEXT != nullptr;
    const GLenum incr = wrap ? GL_INCR_WRAP_EXT : GL_INCR, decr = wrap ? GL_DECR_WRAP_EXT : GL_DECR;
    if (backEnd.currentEntity && backEnd.currentEntity->inView) {
        // Depth fail: the eye may be inside the volume.
        if (twoSided) {
            TwoSidedPass(GL_DECR_WRAP_EXT, GL_KEEP, GL_INCR_WRAP_EXT, GL_KEEP, DrawClosedVolume);
        } else {
            jglCullFace(GL_FRONT);
            StencilOps(incr, GL_KEEP);
            DrawClosedVolume();
            jglCullFace(GL_BACK);
            StencilOps(decr, GL_KEEP);
            DrawClosedVolume();
        }
    } else {
        // Depth pass: the sides alone.
        if (twoSided) {
            TwoSidedPass(GL_KEEP, GL_INCR_WRAP_EXT, GL_KEEP, GL_DECR_WRAP_EXT, RB_DrawShadowSides);
        } else {
            jglCullFace(GL_BACK);
            StencilOps(GL_KEEP, incr);
            RB_DrawShadowSides();
            jglCullFace(GL_FRONT);
            StencilOps(GL_KEEP, decr);
            RB_DrawShadowSides();
        }
    }
    if (mirrored)
        jglFrontFace(GL_CCW);
    // Culling was set here behind the state cache's back.
    glState.cullType = -1;
}

void RB_ProjectionShadowDeform(void)
{
    const Orientation &o = backEnd.orientation;
    const vec3f_t ground = {o.axis[0][2], o.axis[1][2], o.axis[2][2]};
    const float groundDistance = o.origin[2] - backEnd.currentEntity->e.entity.shadowPlaneZ;
    vec3f_t light;
    Vec3_Copy(backEnd.currentEntity->lightDirection, light);
    float d = Vec3_Dot(light, ground);
    // A light flatter than 60 degrees from the plane normal is steepened.
    if (d < 0.5f) {
        Vec3_MulAdd(light, 0.5f - d, ground, light);
        d = Vec3_Dot(light, ground);
    }
    Vec3_Scale(light, 1.0f / d, light);
    for (int i = 0; i < tess.numVertexes; i++) {
        float *p = tess.xyz[i];
        const float h = Vec3_Dot(p, ground) + groundDistance;
        p[0] -= light[0] * h;
        p[1] -= light[1] * h;
        p[2] -= light[2] * h;
    }
}
