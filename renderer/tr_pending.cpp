// Temporary stand-ins for renderer functions whose owners have not landed
// them yet.  Each keeps the real signature; the owner deletes the stand-in
// in the commit that lands the real function.
#include "common/cvar.h"
#include "renderer/tr_platform.h"
#include "renderer/tr_public.h"
#include "renderer/tr_local.h"

#include <string.h>


// Models and animations.
int RE_RegisterModel(const char *) { return 0; }
int RE_RegisterAnimation(const char *) { return 0; }
int RE_InterpolateTag(TagOrientation *, int, int, int, float, const char *) { return 0; }
int RE_GetModelBindPose(SkeletonPose *, int) { return 0; }
int RE_SetAnimation(SkeletonPose *, int, int, int, float, int) { return 0; }
void RE_GetModelBounds(int, float *, float *) {}
// Skins, shaders, fonts.
int RE_RegisterSkin(const char *) { return 0; }
void RE_RegisterFont(const char *, int, FontRecord *) {}
// World.
// A named, empty world until the world loader lands: scenes that need a
// world draw (nothing of it), and levelshots have a name.
void RE_LoadWorldMap(const char *name)
{
    static WorldRecord placeholder;
    memset(&placeholder, 0, sizeof(placeholder));
    J_strncpyz(placeholder.name, name, sizeof(placeholder.name));
    Com_RemoveExtension(Com_PathTail(name), placeholder.baseName, sizeof(placeholder.baseName));
    tr.world = &placeholder;
}
void RE_SetExternalVisData(const byte *) {}
int RE_NextEntityToken(char *, int) { return 0; }
int RE_PointVisibleFromPoint(const float *, const float *) { return 0; }
int RE_SampleLightGridAtPoint(const float *, float *, float *, float *) { return 0; }
int RE_ProjectMarkFragments(int, const float (*)[3], const float *, int, float (*)[3], int, MarkFragment *) { return 0; }
// Skins, models, animations, fonts, flares.
void Skin_Init(void) {}
void R_ResetModelRegistry(void) {}
void R_ResetAnimationRegistry(void) {}
void Font_Reset(void) {}
void R_ClearFlares(void) {}
// Console commands of other parts.
void R_SkinlistCommand(void) {}
void R_ModellistCommand(void) {}
void R_AnimationlistCommand(void) {}

// Surface tesselation: the overflow check and the quad stamp, which the
// autosprite and text deforms need (working stand-ins).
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
void RB_StampQuadTexCoords(const vec3f_t origin, const vec3f_t left, const vec3f_t up, const byte *color,
                           float s1, float t1, float s2, float t2)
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
// Surface tesselation: the table with the scene polygon's tesselator
// (working, so that scene polygons draw) and the rest doing nothing.
static void TessNothing(void *) {}
static void TessBad(void *) { ri.Print(PRINT_PLAIN, "Bad surface tesselated.\n"); }
static void TessPolygon(void *surface)
{
    const ScenePoly *poly = (const ScenePoly *)surface;
    const int n = poly->numVerts;
    RB_CheckOverflow(n, 3 * (n - 2));
    const int base = tess.numVertexes;
    for (int i = 0; i < n - 2; i++) {
        tess.indexes[tess.numIndexes++] = base;
        tess.indexes[tess.numIndexes++] = base + i + 1;
        tess.indexes[tess.numIndexes++] = base + i + 2;
    }
    for (int i = 0; i < n; i++) {
        const PolyVertex *v = &poly->verts[i];
        Vec3_Copy(v->xyz, tess.xyz[base + i]);
        tess.texCoords[base + i][0][0] = v->st[0];
        tess.texCoords[base + i][0][1] = v->st[1];
        memcpy(tess.vertexColors[base + i], v->modulate, 4);
    }
    tess.numVertexes += n;
}
void (*rb_surfaceTable[SURF_COUNT])(void *) = {
    TessBad, TessNothing, TessNothing, TessNothing, TessNothing, TessPolygon,
    TessNothing, TessNothing, TessNothing, TessNothing, TessNothing,
};
int RB_SurfaceDebugBounds(const int *, vec3f_t, vec3f_t) { return 0; }
// Models: no model registry yet, every handle is the bad model.
ModelRecord *R_ModelForHandle(int) { return nullptr; }
void R_AddMD3Surfaces(FrameEntity *) {}
void R_AddSkeletalEntitySurfaces(FrameEntity *) {}
// World traversal, lights, portals.
void R_CollectWorldSurfaces(void) {}
void R_CollectBrushModelSurfaces(FrameEntity *) {}
void R_AddDlightInteractions(void) {}
void R_QueueStaticLightInteractions(void) {}
int R_RenderPortalView(DrawSurface *, int) { return 0; }
// Sky, flares, shadows.
void Sky_InitTexCoords(float) {}
void Sky_StageIterator(void) {}
void Sky_DrawSun(void) {}
void Flare_RenderAll(void) {}
void RB_ShadowVolume(void) {}
void RB_ProjectionShadowDeform(void) {}
