// The world load (export slots 8, 9 and 33) and the static interaction
// precache: for every map light, the world surfaces it can reach, each with
// the triangles that face it where the surface kind allows that test, so
// that the per-frame static-light pass only walks each light's chain.
//
// The precache stamps nodes and surfaces with the traversal's light-pass
// counter (zeroed here for the new world), so a later scene-light pass
// never mistakes a precache stamp for its own.
#include "renderer/tr_local.h"

namespace {

// Working state of one precache run.
struct PrecacheState {
    int scratch[SHADER_MAX_INDEXES];
    int numScratch;
    int numEntries;
    int planarCulled;
    int otherCulled;
};
PrecacheState pc;

WorldRecord &w = s_worldData;

void AppendTriangle(const int *tri, const char *who)
{
    if (pc.numScratch >= SHADER_MAX_INDEXES)
        ri.Error(ERRLVL_DROP, "%s: indices > MAX (%d > %d)", who, pc.numScratch, SHADER_MAX_INDEXES);
    // Room for the whole triangle: a list never ends inside one.
    if (pc.numScratch + 3 > SHADER_MAX_INDEXES)
        ri.Error(ERRLVL_DROP, "%s: indices > MAX (%d > %d)", who, pc.numScratch + 3, SHADER_MAX_INDEXES);
    pc.scratch[pc.numScratch++] = tri[0];
    pc.scratch[pc.numScratch++] = tri[1];
    pc.scratch[pc.numScratch++] = tri[2];
}

// 1 when the face can be lit: its box meets the light box, and the light
// centre lies on the drawn side (or within 8 units behind it).
int PrecacheFace(const PlanarFace *face, const ShaderRecord *shader, const RenderLight *light)
{
    if (!Bounds_Overlap(face->bounds[0], face->bounds[1], light->worldBounds[0], light->worldBounds[1]))
        return 0;
    const float d = Vec3_Dot(light->worldCenter, face->plane.normal) - face->plane.distance;
    // A face drawn on both sides is lit from both: never culled by side.
    const int culled = (shader->cullMode == 0 && d < -8) || (shader->cullMode == 1 && d > 8);
    if (culled) {
        pc.planarCulled += face->numIndexes / 3;
        return 0;
    }
    const int *indexes = PlanarFace_Indexes(face);
    for (int i = 0; i + 2 < face->numIndexes; i += 3)
        AppendTriangle(&indexes[i], "R_PrecacheFaceInteraction");
    return pc.numScratch > 0;
}

int PrecacheTriangleSoup(const TriangleSoup *soup, const RenderLight *light)
{
    if (!Bounds_Overlap(soup->bounds[0], soup->bounds[1], light->worldBounds[0], light->worldBounds[1]))
        return 0;
    for (int i = 0; i + 2 < soup->numIndexes; i += 3) {
        const int *tri = &soup->indexes[i];
        const float *a = soup->verts[tri[0]].xyz, *b = soup->verts[tri[1]].xyz, *c = soup->verts[tri[2]].xyz;
        planef_t plane;
        if (Plane_Through3Points(&plane, a, b, c)) {
            Plane_SetSignBits(&plane);
            const float d = Vec3_Dot(light->worldCenter, plane.normal) - plane.distance;
            if (d <= 0 || Plane_BoxSide(light->worldBounds[0], light->worldBounds[1], &plane) != SIDE_CROSS_BITS) {
                pc.otherCulled++;
                continue;
            }
        }
        vec3f_t mins, maxs;
        Bounds_MakeEmpty(mins, maxs);
        Bounds_Extend(a, mins, maxs);
        Bounds_Extend(b, mins, maxs);
        Bounds_Extend(c, mins, maxs);
        if (!Bounds_Overlap(mins, maxs, light->worldBounds[0], light->worldBounds[1])) {
            pc.otherCulled++;
            continue;
        }
        AppendTriangle(tri, "R_PrecacheTrisurfInteraction");
    }
    return pc.numScratch > 0;
}

void PrecacheSurface(WorldSurface *surface, RenderLight *light, int stamp)
{
    if (surface->lightStamp == stamp)
        return;
    surface->lightStamp = stamp;
    const ShaderRecord *shader = surface->shader;
    if (shader->sortValue > SS_OPAQUE || (shader->surfaceBits & (0x4 | 0x20000)))
        return;     // not opaque, sky or nodlight

    pc.numScratch = 0;
    int keep = 0;
    switch (*surface->data) {
    case SURF_FACE:
        keep = PrecacheFace((const PlanarFace *)surface->data, shader, light);
        break;
    case SURF_GRID: {
        const GridSurface *grid = (const GridSurface *)surface->data;
        keep = Bounds_Overlap(grid->meshBounds[0], grid->meshBounds[1], light->worldBounds[0],
                              light->worldBounds[1]);
        break;
    }
    case SURF_TRIANGLES:
        keep = PrecacheTriangleSoup((const TriangleSoup *)surface->data, light);
        break;
    default:
        break;
    }
    if (!keep)
        return;
    if (pc.numEntries >= w.interactionPoolSize) {
        ri.Print(PRINT_WARNING, "R_PrecacheInteraction: overflow, not enough interactions in pool\n");
        return;
    }
    PrecachedInteraction *entry = &w.interactionPool[pc.numEntries++];
    entry->next = nullptr;
    entry->surface = surface;
    entry->numLightIndexes = pc.numScratch;
    if (pc.numScratch) {
        entry->lightIndexes = (int *)ri.Hunk_Alloc(pc.numScratch * (int)sizeof(int), HUNK_PREF_LOW);
        memcpy(entry->lightIndexes, pc.scratch, (size_t)pc.numScratch * sizeof(int));
    }
    PrecachedInteraction *last = (PrecachedInteraction *)light->lastPrecachedInteraction;
    if (last)
        last->next = entry;
    else
        light->firstPrecachedInteraction = entry;
    light->lastPrecachedInteraction = entry;
}

void PrecacheNode(WorldNode *node, RenderLight *light, int stamp)
{
    while (node->lightStamp != stamp) {
        node->lightStamp = stamp;
        if (node->contents == -1) {
            const int side = Plane_BoxSide(light->worldBounds[0], light->worldBounds[1], node->plane);
            if (side == SIDE_FRONT_BIT) {
                node = node->children[0];
            } else if (side == SIDE_BACK_BIT) {
                node = node->children[1];
            } else {
                PrecacheNode(node->children[0], light, stamp);
                node = node->children[1];
            }
            continue;
        }
        for (int i = 0; i < node->numMarkSurfaces; i++)
            PrecacheSurface(node->markSurfaces[i], light, stamp);
        return;
    }
}

}  // namespace

void R_PrecacheInteractions(void)
{
    w.interactionPoolSize = PRECACHE_POOL_PER_SURFACE * w.numSurfaces;
    w.interactionPool = (PrecachedInteraction *)ri.Hunk_Alloc(
        w.interactionPoolSize * (int)sizeof(PrecachedInteraction), HUNK_PREF_LOW);
    worldState.lightPassStamp = 0;
    pc.numEntries = 0;
    pc.planarCulled = 0;
    pc.otherCulled = 0;
    ri.Print(PRINT_PLAIN, "...precaching %i lights\n", w.numLights);

    for (int i = 0; i < w.numLights; i++) {
        RenderLight *light = &w.lights[i];
        Mat4_FromAxesAndOrigin(light->transformMatrix, light->l.axis[0], light->l.axis[1], light->l.axis[2],
                               light->l.origin);
        R_ComputeLightWorldCenter(light);
        R_ComputeLightLocalBox(light);
        R_ComputeLightWorldBox(light);
        R_ComputeLightPlanes(light);
        Mat4_InvertRigid(light->transformMatrix, light->inverseTransformMatrix);
        R_ComputeLightAttenuation(light);
        const int stamp = ++worldState.lightPassStamp;
        light->lastInteraction = nullptr;
        PrecacheNode(&w.nodes[0], light, stamp);
    }
    worldLoadCounts.precachedInteractions = pc.numEntries;
    worldLoadCounts.planarTrianglesCulled = pc.planarCulled;
    worldLoadCounts.otherTrianglesCulled = pc.otherCulled;
    ri.Print(PRINT_PLAIN, "%i interactions precached\n", pc.numEntries);
    ri.Print(PRINT_PLAIN, "%i planar surface triangles culled\n", pc.planarCulled);
    ri.Print(PRINT_PLAIN, "%i abitrary surface triangles culled\n", pc.otherCulled);
}

void RE_LoadWorldMap(const char *name)
{
    if (tr.worldMapLoaded)
        ri.Error(ERRLVL_DROP, "ERROR: attempted to redundantly load world map\n");
    Vec3_Set(tr.sunDirection, 0.45f, 0.3f, 0.9f);
    Vec3_Normalize(tr.sunDirection);
    tr.worldMapLoaded = 1;

    void *buffer = nullptr;
    const int length = ri.FS_ReadFile(name, &buffer);
    if (length < 0 || !buffer)
        ri.Error(ERRLVL_DROP, "RE_LoadWorldMap: %s not found", name);

    tr.world = nullptr;
    memset(&w, 0, sizeof(w));
    J_strncpyz(w.name, name, sizeof(w.name));
    const char *slash = strrchr(w.name, '/');
    Com_RemoveExtension(slash ? slash + 1 : w.name, w.baseName, sizeof(w.baseName));

    const byte *start = (const byte *)ri.Hunk_Alloc(0, HUNK_PREF_LOW);
    const byte *data = (const byte *)buffer;
    int version = 0;
    if (length >= 8)
        memcpy(&version, data + 4, sizeof(version));
    if (length < 8 || version != BSP_VERSION)
        ri.Error(ERRLVL_DROP, "RE_LoadWorldMap: %s has wrong version number (%i should be %i)", name, version,
                 BSP_VERSION);

    R_LoadWorldLumps(data, length);
    R_PrecacheInteractions();

    w.dataSize = (int)((const byte *)ri.Hunk_Alloc(0, HUNK_PREF_LOW) - start);
    tr.world = &w;
    ri.FS_FreeFile(buffer);
}

void RE_SetExternalVisData(const byte *vis)
{
    tr.externalVisData = vis;
}

int RE_NextEntityToken(char *buffer, int size)
{
    if (!w.entityString || !buffer || size <= 0)
        return 0;
    const char *token = Com_ParseAcrossLines(&w.entityParsePoint);
    J_strncpyz(buffer, token, size);
    if (!token[0]) {
        w.entityParsePoint = w.entityString;
        return 0;
    }
    return 1;
}
