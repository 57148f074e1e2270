// Point and box queries on the loaded map: the leaf holding a point, the
// leafs and brushes a box touches, point contents, visibility rows and the
// connectivity of areas through open area portals.
#include "collision/cm_local.h"

int CM_LeafAtPointFromNode(const vec3f_t point, int nodeNum)
{
    // Iterative descent; a point on a plane belongs to the front child.
    while (nodeNum >= 0) {
        const clipNode *node = &cm.nodes[nodeNum];
        const planef_t *plane = node->plane;
        float d;
        if (plane->axialType < 3)
            d = point[plane->axialType] - plane->distance;
        else
            d = CM_Dot(plane->normal, point) - plane->distance;
        nodeNum = d < 0 ? node->children[1] : node->children[0];
    }
    cm_pointCount++;
    return -1 - nodeNum;
}

int CM_LeafAtPoint(const vec3f_t point)
{
    if (!cm.nodeCount)
        return 0;
    return CM_LeafAtPointFromNode(point, 0);
}

void CM_WalkBoxLeafs(leafWalk *walk, int nodeNum)
{
    // Recurse only where the box straddles a plane.
    while (nodeNum >= 0) {
        const clipNode *node = &cm.nodes[nodeNum];
        int side = Plane_BoxSide(walk->bounds[0], walk->bounds[1], node->plane);
        if (side == 1) {
            nodeNum = node->children[0];
        } else if (side == 2) {
            nodeNum = node->children[1];
        } else {
            CM_WalkBoxLeafs(walk, node->children[0]);
            nodeNum = node->children[1];
        }
    }
    walk->collect(walk, nodeNum);
}

void CM_CollectLeaf(leafWalk *walk, int nodeNum)
{
    int leafNum = -1 - nodeNum;
    if (cm.leafs[leafNum].cluster != -1)
        walk->lastLeaf = leafNum;
    if (walk->count >= walk->maxCount) {
        walk->overflowed = 1;
        return;
    }
    ((int *)walk->list)[walk->count++] = leafNum;
}

void CM_CollectLeafBrushes(leafWalk *walk, int nodeNum)
{
    const clipLeaf *leaf = &cm.leafs[-1 - nodeNum];
    for (int k = 0; k < leaf->leafBrushCount; k++) {
        clipBrush *b = &cm.brushes[cm.leafBrushes[leaf->firstLeafBrush + k]];
        if (b->checkStamp == cm.traceStamp)
            continue;
        b->checkStamp = cm.traceStamp;
        // Touching faces do not count.
        int i;
        for (i = 0; i < 3; i++) {
            if (b->bounds[0][i] >= walk->bounds[1][i] || b->bounds[1][i] <= walk->bounds[0][i])
                break;
        }
        if (i != 3)
            continue;
        if (walk->count >= walk->maxCount) {
            walk->overflowed = 1;
            return;
        }
        ((clipBrush **)walk->list)[walk->count++] = b;
    }
}

static void CM_StartWalk(leafWalk *walk, const vec3f_t mins, const vec3f_t maxs, void *list, int listSize,
                         void (*collect)(leafWalk *, int))
{
    cm.traceStamp++;
    memset(walk, 0, sizeof(*walk));
    CM_Copy(mins, walk->bounds[0]);
    CM_Copy(maxs, walk->bounds[1]);
    walk->list = list;
    walk->maxCount = listSize;
    walk->collect = collect;
}

int CM_LeafsInBox(const vec3f_t mins, const vec3f_t maxs, int *list, int listSize, int *lastLeaf)
{
    leafWalk walk;
    CM_StartWalk(&walk, mins, maxs, list, listSize, CM_CollectLeaf);
    if (cm.nodeCount)
        CM_WalkBoxLeafs(&walk, 0);
    if (lastLeaf)
        *lastLeaf = walk.lastLeaf;
    return walk.count;
}

int CM_BrushesInBox(const vec3f_t mins, const vec3f_t maxs, clipBrush **list, int listSize)
{
    leafWalk walk;
    CM_StartWalk(&walk, mins, maxs, list, listSize, CM_CollectLeafBrushes);
    if (cm.nodeCount)
        CM_WalkBoxLeafs(&walk, 0);
    return walk.count;
}

int CM_ContentsAtPoint(const vec3f_t point, clipHandle model)
{
    if (!cm.nodeCount)
        return 0;
    const clipLeaf *leaf;
    if (model) {
        leaf = &CM_ClipHandleToModel(model)->leaf;
    } else {
        int leafNum = CM_LeafAtPointFromNode(point, 0);
        leaf = &cm.leafs[leafNum];
    }

    int contents = 0;
    for (int k = 0; k < leaf->leafBrushCount; k++) {
        const clipBrush *b = &cm.brushes[cm.leafBrushes[leaf->firstLeafBrush + k]];
        // A point on a side counts as inside.
        int i;
        for (i = 0; i < b->sideCount; i++) {
            const planef_t *plane = b->sides[i].plane;
            if (CM_Dot(point, plane->normal) > plane->distance)
                break;
        }
        if (i == b->sideCount)
            contents |= b->contents;
    }
    return contents;
}

int CM_ContentsAtPointPlaced(const vec3f_t point, clipHandle model, const vec3f_t origin, const vec3f_t angles)
{
    vec3f_t local;
    CM_Sub(point, origin, local);
    if (model != TEMP_BOX_HANDLE && (angles[0] || angles[1] || angles[2])) {
        vec3f_t forward, right, up, temp;
        Angles_ToAxisVectors(angles, forward, right, up);
        CM_Copy(local, temp);
        local[0] = CM_Dot(temp, forward);
        local[1] = -CM_Dot(temp, right);
        local[2] = CM_Dot(temp, up);
    }
    return CM_ContentsAtPoint(local, model);
}

const byte *CM_ClusterVisRow(int cluster)
{
    if (cluster < 0 || cluster >= cm.clusterCount || !cm.visPresent)
        return cm.visData;
    return cm.visData + cluster * cm.clusterRowBytes;
}

void FloodArea_r(int area, int floodNum)
{
    clipArea *a = &cm.areaTable[area];
    if (a->floodStamp == cm.floodStamp) {
        if (a->floodNum == floodNum)
            return;
        CM_Error(ERRLVL_DROP, "FloodArea_r: reflooded");
    }
    a->floodNum = floodNum;
    a->floodStamp = cm.floodStamp;
    const int *row = cm.portalRefTable + area * cm.numAreas;
    for (int b = 0; b < cm.numAreas; b++) {
        if (row[b] > 0)
            FloodArea_r(b, floodNum);
    }
}

void CM_FloodAllAreas(void)
{
    cm.floodStamp++;
    int floodNum = 0;
    for (int i = 0; i < cm.numAreas; i++) {
        if (cm.areaTable[i].floodStamp == cm.floodStamp)
            continue;
        floodNum++;
        FloodArea_r(i, floodNum);
    }
}

void CM_AdjustAreaPortalState(int area1, int area2, int open)
{
    if (area1 < 0 || area2 < 0)
        return;
    if (area1 >= cm.numAreas || area2 >= cm.numAreas)
        Com_RaiseError(ERRLVL_DROP, "CM_ChangeAreaPortalState: bad area number");

    int *ab = &cm.portalRefTable[area1 * cm.numAreas + area2];
    int *ba = &cm.portalRefTable[area2 * cm.numAreas + area1];
    if (open) {
        (*ab)++;
        (*ba)++;
    } else {
        (*ab)--;
        (*ba)--;
        if (*ba < 0)
            Com_RaiseError(ERRLVL_DROP, "CM_AdjustAreaPortalState: negative reference count");
    }
    CM_FloodAllAreas();
}

int CM_AreasJoined(int area1, int area2)
{
    if (cm_noAreas && cm_noAreas->intValue)
        return 1;
    if (area1 < 0 || area2 < 0)
        return 0;
    if (area1 >= cm.numAreas || area2 >= cm.numAreas)
        Com_RaiseError(ERRLVL_DROP, "area >= cm.numAreas");
    return cm.areaTable[area1].floodNum == cm.areaTable[area2].floodNum;
}

int CM_FillAreaMask(byte *buffer, int area)
{
    int bytes = (cm.numAreas + 7) >> 3;
    if ((cm_noAreas && cm_noAreas->intValue) || area == -1) {
        memset(buffer, 0xff, (size_t)bytes);
        return bytes;
    }
    // An area the map does not have connects to nothing: reading its flood
    // number would run past the table.
    if (area < 0 || area >= cm.numAreas)
        return bytes;
    int floodNum = cm.areaTable[area].floodNum;
    for (int i = 0; i < cm.numAreas; i++) {
        if (cm.areaTable[i].floodNum == floodNum)
            buffer[i >> 3] |= 1 << (i & 7);
    }
    return bytes;
}
