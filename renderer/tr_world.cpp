// World traversal: which leafs of the map the view can see (the cluster
// visibility rows and the scene's area mask), the walk of the BSP tree
// against the view frustum that queues the visible surfaces, brush-model
// entities, and the walks that find the world surfaces a light touches.
//
// Leaf marks persist across frames: they are recomputed only when the
// visibility origin's cluster, the area mask or r_showCluster changes.
#include "collision/collision.h"
#include "renderer/tr_local.h"

#include <math.h>
#include <stdint.h>

WorldTraversalState worldState;

WorldNode *R_PointInLeaf(const vec3f_t point)
{
    if (!tr.world || !tr.world->numNodes)
        ri.Error(ERRLVL_DROP, "R_PointInLeaf: bad model");
    WorldNode *node = tr.world->nodes;
    while (node->contents == -1) {
        const planef_t *plane = node->plane;
        node = node->children[Vec3_Dot(point, plane->normal) - plane->distance > 0 ? 0 : 1];
    }
    return node;
}

const byte *R_ClusterVisRow(int cluster)
{
    const WorldRecord *world = tr.world;
    if (!world->vis || cluster < 0 || cluster >= world->numClusters)
        return world->novis;
    return world->vis + (size_t)cluster * world->clusterBytes;
}

int RE_PointVisibleFromPoint(const float *a, const float *b)
{
    const WorldNode *leafA = R_PointInLeaf(a);
    const WorldNode *leafB = R_PointInLeaf(b);
    // The collision model's rows cover its own clusters only.
    if (leafB->cluster < 0 || leafB->cluster >= CM_ClusterCount())
        return 0;
    const byte *row = CM_ClusterVisRow(leafA->cluster);
    if (!row)
        return 0;
    return (row[leafB->cluster >> 3] >> (leafB->cluster & 7)) & 1;
}

int RB_SurfaceDebugBounds(const int *surface, vec3f_t mins, vec3f_t maxs)
{
    const float(*bounds)[3];
    switch (*surface) {
    case SURF_FACE: bounds = ((const PlanarFace *)surface)->bounds; break;
    case SURF_GRID: bounds = ((const GridSurface *)surface)->meshBounds; break;
    case SURF_TRIANGLES: bounds = ((const TriangleSoup *)surface)->bounds; break;
    default: return 0;
    }
    Vec3_Copy(bounds[0], mins);
    Vec3_Copy(bounds[1], maxs);
    return 1;
}

// ---------------------------------------------------------------------------
// The view's world surfaces

// The world is in every view it is drawn in: its shadow volumes are
// counted by depth fail, which holds with the eye inside one.
static void R_MakeWorldCurrent(void)
{
    worldEntity.inView = 1;
    frontEnd.currentEntityNum = WORLD_ENTITY_NUMBER;
    frontEnd.shiftedEntityNum = WORLD_ENTITY_NUMBER << QSORT_ENTITYNUM_SHIFT;
    frontEnd.currentEntity = &worldEntity;
}

void R_CollectWorldSurfaces(void)
{
    ViewParameters &view = frontEnd.view;
    if (!r_drawworld->intValue || (frontEnd.scene.rdFlags & RDF_NOWORLDMODEL) || !tr.world || !tr.world->numNodes) {
        // No world bounds what the view sees: lights are not held back by
        // it, and the far distance is the fixed one.
        Vec3_Set(view.visibleBounds[0], -1e30f, -1e30f, -1e30f);
        Vec3_Set(view.visibleBounds[1], 1e30f, 1e30f, 1e30f);
        view.farDistance = 2048;
        return;
    }
    R_MakeWorldCurrent();
    R_MarkVisibleLeaves();
    Bounds_MakeEmpty(view.visibleBounds[0], view.visibleBounds[1]);
    R_WalkWorldNode(tr.world->nodes, 15);
    R_ComputeFarDistance();
}

void R_MarkVisibleLeaves(void)
{
    if (r_lockpvs->intValue)
        return;
    WorldRecord *world = tr.world;
    const WorldNode *leaf = R_PointInLeaf(frontEnd.view.visOrigin);
    const int cluster = leaf->cluster;
    if (cluster == tr.viewCluster && !frontEnd.scene.areaMaskModified && !r_showCluster->changed)
        return;
    if (r_showCluster->changed || r_showCluster->intValue) {
        r_showCluster->changed = 0;
        if (r_showCluster->intValue)
            ri.Print(PRINT_PLAIN, "cluster:%i  area:%i\n", cluster, leaf->area);
    }
    const int stamp = ++worldState.visibilityStamp;
    tr.viewCluster = cluster;

    if (r_novis->intValue || cluster == -1) {
        for (int i = 0; i < world->numNodes; i++)
            if (world->nodes[i].contents != 1)
                world->nodes[i].visStamp = stamp;
        return;
    }
    const byte *row = R_ClusterVisRow(cluster);
    // Bits beyond a row's width are never set.
    const int rowBytes = row == world->novis ? INT32_MAX : world->clusterBytes;
    const byte *areaMask = frontEnd.scene.areaMask;
    for (int i = 0; i < world->numNodes; i++) {
        WorldNode *node = &world->nodes[i];
        const int c = node->cluster;
        if (c < 0 || c >= world->numClusters || (c >> 3) >= rowBytes || !(row[c >> 3] & (1 << (c & 7))))
            continue;
        const int area = node->area;
        if (area >= 0 && area < MAX_SCENE_AREA_BYTES * 8 && (areaMask[area >> 3] & (1 << (area & 7))))
            continue;   // a set bit hides the area
        for (WorldNode *n = node; n && n->visStamp != stamp; n = n->parent)
            n->visStamp = stamp;
    }
}

// Tests a node box against the frustum side planes still in planeBits;
// returns 0 when the box lies behind one of them.
static int R_CullNodeToFrustum(const WorldNode *node, int *planeBits)
{
    if (r_nocull->intValue)
        return 1;
    for (int i = 0; i < 4; i++) {
        if (!(*planeBits & (1 << i)))
            continue;
        const int side = Plane_BoxSide(node->mins, node->maxs, &frontEnd.view.frustum[i]);
        if (side == SIDE_BACK_BIT)
            return 0;
        if (side == SIDE_FRONT_BIT)
            *planeBits &= ~(1 << i);
    }
    return 1;
}

void R_WalkWorldNode(WorldNode *node, int planeBits)
{
    while (node->visStamp == worldState.visibilityStamp) {
        if (!R_CullNodeToFrustum(node, &planeBits))
            return;
        if (node->contents != -1) {
            ViewParameters &view = frontEnd.view;
            frontEnd.counters.leafs++;
            Bounds_Extend(node->mins, view.visibleBounds[0], view.visibleBounds[1]);
            Bounds_Extend(node->maxs, view.visibleBounds[0], view.visibleBounds[1]);
            for (int i = 0; i < node->numMarkSurfaces; i++) {
                WorldSurface *surface = node->markSurfaces[i];
                if (surface->viewStamp == frontEnd.viewCount)
                    continue;
                surface->viewStamp = frontEnd.viewCount;
                if (!R_RejectWorldSurface(surface->data, surface->shader))
                    R_QueueDrawSurface(surface->data, surface->shader, surface->fogIndex);
            }
            return;
        }
        R_WalkWorldNode(node->children[0], planeBits);
        node = node->children[1];
    }
}

int R_RejectWorldSurface(const int *data, const ShaderRecord *shader)
{
    if (r_nocull->intValue)
        return 0;
    switch (*data) {
    case SURF_GRID:
        return R_RejectPatchSurface((const GridSurface *)data);
    case SURF_TRIANGLES:
        return R_CullBoxToView(&((const TriangleSoup *)data)->bounds[0][0]) == 2;
    case SURF_FACE: {
        if (shader->cullMode == 2 || !r_facePlaneCull->intValue)
            return 0;
        const PlanarFace *face = (const PlanarFace *)data;
        const float d = Vec3_Dot(frontEnd.currentOrientation.localEye, face->plane.normal);
        if (shader->cullMode == 0)
            return d < face->plane.distance - 8;
        return d > face->plane.distance + 8;
    }
    default:
        return 0;
    }
}

int R_RejectPatchSurface(const GridSurface *grid)
{
    if (r_nocurves->intValue)
        return 1;
    FrontEndCounters &c = frontEnd.counters;
    const int sphere = frontEnd.currentEntityNum == WORLD_ENTITY_NUMBER
                           ? R_CullSphereToView(grid->localOrigin, grid->meshRadius)
                           : R_CullLocalSphereToView(grid->localOrigin, grid->meshRadius);
    if (sphere == 2) {
        c.patchSphereOut++;
        return 1;
    }
    if (sphere == 0) {
        c.patchSphereIn++;
        return 0;
    }
    c.patchSphereClip++;
    switch (R_CullBoxToView(&grid->meshBounds[0][0])) {
    case 2: c.patchBoxOut++; return 1;
    case 1: c.patchBoxClip++; return 0;
    default: c.patchBoxIn++; return 0;
    }
}

void R_ComputeFarDistance(void)
{
    ViewParameters &view = frontEnd.view;
    if (frontEnd.scene.rdFlags & RDF_NOWORLDMODEL) {
        view.farDistance = 2048;
        return;
    }
    float farthest = 0;
    for (int i = 0; i < 8; i++) {
        const vec3f_t corner = {view.visibleBounds[i & 1][0], view.visibleBounds[(i >> 1) & 1][1],
                                view.visibleBounds[(i >> 2) & 1][2]};
        vec3f_t delta;
        Vec3_Sub(corner, view.eye.origin, delta);
        const float d = Vec3_LengthSquared(delta);
        if (d > farthest)
            farthest = d;
    }
    view.farDistance = sqrtf(farthest);
}

void R_CollectBrushModelSurfaces(FrameEntity *entity)
{
    const ModelRecord *model = R_ModelForHandle(entity->e.entity.modelHandle);
    const BrushModel *bmodel = model ? model->brushModel : nullptr;
    if (!bmodel)
        return;
    Vec3_Copy(bmodel->bounds[0], entity->localBounds[0]);
    Vec3_Copy(bmodel->bounds[1], entity->localBounds[1]);
    R_EntityWorldBounds(entity);
    entity->cullResult = R_CullBoxToView(&bmodel->bounds[0][0]);
    if (entity->cullResult == 2)
        return;
    for (int i = 0; i < bmodel->numSurfaces; i++) {
        WorldSurface *surface = &bmodel->firstSurface[i];
        if (surface->viewStamp == frontEnd.viewCount)
            continue;
        surface->viewStamp = frontEnd.viewCount;
        if (!R_RejectWorldSurface(surface->data, surface->shader))
            R_QueueDrawSurface(surface->data, surface->shader, surface->fogIndex);
    }
}

// ---------------------------------------------------------------------------
// The world surfaces a light touches

static void R_WalkLightNode(WorldNode *node, RenderLight *light, int planeBits)
{
    const int stamp = worldState.lightPassStamp;
    while (node->visStamp == worldState.visibilityStamp && node->lightStamp != stamp) {
        node->lightStamp = stamp;
        // With stencil shadows, surfaces outside the view still cast.
        if (cg_shadows->intValue <= 2 && !R_CullNodeToFrustum(node, &planeBits))
            return;
        if (node->contents != -1) {
            for (int i = 0; i < node->numMarkSurfaces; i++)
                R_TryWorldSurfaceInteraction(node->markSurfaces[i], light);
            return;
        }
        const int side = Plane_BoxSide(light->worldBounds[0], light->worldBounds[1], node->plane);
        if (side == SIDE_FRONT_BIT) {
            node = node->children[0];
        } else if (side == SIDE_BACK_BIT) {
            node = node->children[1];
        } else {
            R_WalkLightNode(node->children[0], light, planeBits);
            node = node->children[1];
        }
    }
}

void R_CollectWorldLightInteractions(RenderLight *light)
{
    if (!r_drawworld->intValue || (frontEnd.scene.rdFlags & RDF_NOWORLDMODEL) || !tr.world || !tr.world->numNodes)
        return;
    worldState.lightPassStamp++;
    R_MakeWorldCurrent();
    R_WalkLightNode(tr.world->nodes, light, 15);
}

// The surface's box, for the kinds that have one.
static const float *R_WorldSurfaceBounds(const int *data)
{
    switch (*data) {
    case SURF_FACE: return &((const PlanarFace *)data)->bounds[0][0];
    case SURF_GRID: return &((const GridSurface *)data)->meshBounds[0][0];
    case SURF_TRIANGLES: return &((const TriangleSoup *)data)->bounds[0][0];
    default: return nullptr;
    }
}

void R_TryWorldSurfaceInteraction(WorldSurface *surface, RenderLight *light)
{
    int shadowOnly = 0;
    if (surface->viewStamp != frontEnd.viewCount) {
        if (cg_shadows->intValue < 3)
            return;
        shadowOnly = 1;
    }
    if (surface->lightStamp == worldState.lightPassStamp)
        return;
    surface->lightStamp = worldState.lightPassStamp;
    const ShaderRecord *shader = surface->shader;
    if (shader->sortValue > SS_OPAQUE || (shader->surfaceBits & (0x4 | 0x20000)))
        return;     // not opaque, sky or nodlight
    const float *bounds = R_WorldSurfaceBounds(surface->data);
    if (!bounds || !Bounds_Overlap(bounds, bounds + 3, light->worldBounds[0], light->worldBounds[1])) {
        frontEnd.counters.dlightSurfacesCulled++;
        return;
    }
    R_QueueInteraction(light, surface->data, surface->shader, 0, nullptr, shadowOnly);
    frontEnd.counters.dlightSurfaces++;
}

void R_CollectPrecachedInteractions(RenderLight *light)
{
    if (!r_drawworld->intValue || (frontEnd.scene.rdFlags & RDF_NOWORLDMODEL) || !light->firstPrecachedInteraction)
        return;
    R_MakeWorldCurrent();
    for (PrecachedInteraction *p = (PrecachedInteraction *)light->firstPrecachedInteraction; p; p = p->next) {
        WorldSurface *surface = p->surface;
        if (surface->viewStamp == frontEnd.viewCount)
            R_QueueInteraction(light, surface->data, surface->shader, p->numLightIndexes, p->lightIndexes, 0);
        else if (cg_shadows->intValue > 2)
            R_QueueInteraction(light, surface->data, surface->shader, p->numLightIndexes, p->lightIndexes, 1);
    }
}
