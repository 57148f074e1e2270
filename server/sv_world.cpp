// World sectors, entity links and traces.
//
// A fixed tree of 31 sector nodes (depth 4, 16 leaf sectors) splits the map
// along x and y.  A linked entity is filed in the deepest node its world
// bounds do not straddle, so a query visits only the nodes its box reaches.
// Linking also records the PVS clusters and the areas the entity touches,
// which the snapshot builder reads.
#include "server/server_local.h"

worldSector sv_sectors[SECTOR_NODES];
int sv_sectorCount;

static worldSector *SV_BuildSectorNode(int depth, const vec3f_t mins, const vec3f_t maxs);
static void SV_AreaEntitiesInNode(worldSector *node, const vec3f_t mins, const vec3f_t maxs, int *list,
                                  int *count, int maximum);

// ---------------------------------------------------------------------------
// The sector tree

static worldSector *SV_BuildSectorNode(int depth, const vec3f_t mins, const vec3f_t maxs)
{
    worldSector *node = &sv_sectors[sv_sectorCount++];
    if (depth == SECTOR_DEPTH) {
        node->axis = -1;
        node->children[0] = node->children[1] = nullptr;
        return node;
    }
    vec3f_t size;
    for (int i = 0; i < 3; i++)
        size[i] = maxs[i] - mins[i];
    node->axis = size[0] > size[1] ? 0 : 1;
    node->splitDist = 0.5f * (maxs[node->axis] + mins[node->axis]);

    vec3f_t mins1, maxs1, mins2, maxs2;
    for (int i = 0; i < 3; i++) {
        mins1[i] = mins2[i] = mins[i];
        maxs1[i] = maxs2[i] = maxs[i];
    }
    mins1[node->axis] = maxs2[node->axis] = node->splitDist;
    node->children[0] = SV_BuildSectorNode(depth + 1, mins1, maxs1);
    node->children[1] = SV_BuildSectorNode(depth + 1, mins2, maxs2);
    return node;
}

void SV_BuildSectorTree(void)
{
    memset(sv_sectors, 0, sizeof(sv_sectors));
    sv_sectorCount = 0;
    vec3f_t mins, maxs;
    CM_ClipModelBounds(CM_InlineModel(0), mins, maxs);
    SV_BuildSectorNode(0, mins, maxs);
}

void SV_PrintSectors_f(void)
{
    for (int i = 0; i < SECTOR_NODES; i++) {
        int count = 0;
        for (svEntity *e = sv_sectors[i].entityList; e; e = e->nextInSector)
            count++;
        Com_PrintToConsole("sector %i: %i entities\n", i, count);
    }
}

// ---------------------------------------------------------------------------
// Linking

int SV_PackSolid(const gentity *ent)
{
    if (ent->isBrushModel)
        return 0xffffff;
    if (!(ent->contentMask & (1 | BODY_CONTENTS)))
        return 0;
    int x = (int)ent->boxMax[0];
    int zd = (int)-ent->boxMin[2];
    int zu = (int)(ent->boxMax[2] + 32);
    x = x < 1 ? 1 : x > 255 ? 255 : x;
    zd = zd < 1 ? 1 : zd > 255 ? 255 : zd;
    zu = zu < 1 ? 1 : zu > 255 ? 255 : zu;
    return x | (zd << 8) | (zu << 16);
}

void SV_UnlinkEntity(gentity *ent)
{
    svEntity *svEnt = SV_SvEntityForGentity(ent);
    ent->isLinked = 0;
    worldSector *ws = svEnt->sector;
    if (!ws)
        return;
    svEnt->sector = nullptr;
    if (ws->entityList == svEnt) {
        ws->entityList = svEnt->nextInSector;
        svEnt->nextInSector = nullptr;
        return;
    }
    for (svEntity *scan = ws->entityList; scan; scan = scan->nextInSector) {
        if (scan->nextInSector == svEnt) {
            scan->nextInSector = svEnt->nextInSector;
            svEnt->nextInSector = nullptr;
            return;
        }
    }
    Com_PrintToConsole("WARNING: SV_UnlinkEntity: not found in worldSector\n");
}

void SV_RelinkEntity(gentity *ent)
{
    svEntity *svEnt = SV_SvEntityForGentity(ent);
    if (svEnt->sector)
        SV_UnlinkEntity(ent);

    ent->s.solid = SV_PackSolid(ent);

    int angled = ent->linkAngles[0] || ent->linkAngles[1] || ent->linkAngles[2];
    if (ent->isBrushModel && angled) {
        float r = Bounds_Radius(ent->boxMin, ent->boxMax);
        for (int i = 0; i < 3; i++) {
            ent->worldMin[i] = ent->linkOrigin[i] - r;
            ent->worldMax[i] = ent->linkOrigin[i] + r;
        }
    } else {
        for (int i = 0; i < 3; i++) {
            ent->worldMin[i] = ent->linkOrigin[i] + ent->boxMin[i];
            ent->worldMax[i] = ent->linkOrigin[i] + ent->boxMax[i];
        }
    }
    // A little wider, so that an entity resting on a plane is found by a
    // query box that only touches that plane.
    for (int i = 0; i < 3; i++) {
        ent->worldMin[i] -= 1;
        ent->worldMax[i] += 1;
    }

    svEnt->areaA = svEnt->areaB = -1;
    svEnt->clusterCount = 0;
    svEnt->lastLeafCluster = 0;

    int leafs[MAX_LINK_LEAFS];
    int lastLeaf = 0;
    int leafCount = CM_LeafsInBox(ent->worldMin, ent->worldMax, leafs, MAX_LINK_LEAFS, &lastLeaf);
    if (!leafCount)
        return;

    for (int i = 0; i < leafCount; i++) {
        int area = CM_LeafArea(leafs[i]);
        if (area == -1)
            continue;
        if (svEnt->areaA == -1) {
            svEnt->areaA = area;
        } else if (area != svEnt->areaA) {
            if (svEnt->areaB != -1 && svEnt->areaB != area && svMap.state == SRV_LOADING)
                Com_DevPrint("Object %i touching 3 areas at %f %f %f\n", ent->s.number, ent->worldMin[0],
                             ent->worldMin[1], ent->worldMin[2]);
            svEnt->areaB = area;
        }
    }

    int stopped = 0;
    for (int i = 0; i < leafCount; i++) {
        int cluster = CM_LeafCluster(leafs[i]);
        if (cluster == -1)
            continue;
        svEnt->clusters[svEnt->clusterCount++] = cluster;
        if (svEnt->clusterCount == MAX_ENT_CLUSTERS) {
            stopped = 1;
            break;
        }
    }
    if (stopped)
        svEnt->lastLeafCluster = CM_LeafCluster(lastLeaf);

    ent->linkStamp++;

    worldSector *node = &sv_sectors[0];
    if (!sv_sectorCount)
        return;     // no map: nothing to file in
    for (;;) {
        if (node->axis == -1)
            break;
        if (ent->worldMin[node->axis] > node->splitDist)
            node = node->children[0];
        else if (ent->worldMax[node->axis] < node->splitDist)
            node = node->children[1];
        else
            break;
    }
    svEnt->sector = node;
    svEnt->nextInSector = node->entityList;
    node->entityList = svEnt;
    ent->isLinked = 1;
}

// ---------------------------------------------------------------------------
// Box queries

static void SV_AreaEntitiesInNode(worldSector *node, const vec3f_t mins, const vec3f_t maxs, int *list,
                                  int *count, int maximum)
{
    for (svEntity *svEnt = node->entityList; svEnt; svEnt = svEnt->nextInSector) {
        gentity *ent = SV_GentityOfSvEntity(svEnt);
        if (!ent)
            continue;
        if (ent->worldMin[0] > maxs[0] || ent->worldMin[1] > maxs[1] || ent->worldMin[2] > maxs[2] ||
            ent->worldMax[0] < mins[0] || ent->worldMax[1] < mins[1] || ent->worldMax[2] < mins[2])
            continue;
        if (*count == maximum) {
            Com_PrintToConsole("SV_AreaEntities: MAXCOUNT\n");
            return;
        }
        list[(*count)++] = (int)(svEnt - svMap.svEntities);
    }
    if (node->axis == -1)
        return;
    if (maxs[node->axis] > node->splitDist)
        SV_AreaEntitiesInNode(node->children[0], mins, maxs, list, count, maximum);
    if (mins[node->axis] < node->splitDist)
        SV_AreaEntitiesInNode(node->children[1], mins, maxs, list, count, maximum);
}

int SV_AreaEntities(const vec3f_t mins, const vec3f_t maxs, int *list, int maximum)
{
    int count = 0;
    if (!sv_sectorCount || maximum <= 0)
        return 0;
    SV_AreaEntitiesInNode(&sv_sectors[0], mins, maxs, list, &count, maximum);
    return count;
}

// ---------------------------------------------------------------------------
// Clipping

clipHandle SV_EntityClipHandle(gentity *ent)
{
    if (ent->isBrushModel)
        return CM_InlineModel(ent->s.modelindex);
    return CM_BoxClipHandle(ent->boxMin, ent->boxMax, (ent->serverFlags & SVF_CAPSULEBOX) ? 1 : 0);
}

// Traces against one entity whose content test has passed.
static void SV_ClipToEntity(traceResult *result, const vec3f_t start, const vec3f_t mins, const vec3f_t maxs,
                            const vec3f_t end, gentity *ent, int contentMask, int capsule)
{
    clipHandle model = SV_EntityClipHandle(ent);
    const float *angles = ent->isBrushModel ? ent->linkAngles : vec3_origin;
    CM_TraceBoxPlaced(result, start, end, mins, maxs, model, contentMask, ent->linkOrigin, angles, capsule);
    if (result->moveFraction < 1)
        result->hitEntity = ent->s.number;
}

void SV_TraceEntity(traceResult *result, const vec3f_t start, const vec3f_t mins, const vec3f_t maxs,
                    const vec3f_t end, int entityNum, int contentMask, int capsule)
{
    memset(result, 0, sizeof(*result));
    result->moveFraction = 1;
    result->hitEntity = ENTITYNUM_NONE;
    for (int i = 0; i < 3; i++)
        result->stopPoint[i] = end[i];
    gentity *ent = SV_GentityAt(entityNum);
    if (!ent || !(ent->contentMask & contentMask))
        return;
    if (!mins)
        mins = vec3_origin;
    if (!maxs)
        maxs = vec3_origin;
    SV_ClipToEntity(result, start, mins, maxs, end, ent, contentMask, capsule);
}

void SV_TraceMove(traceResult *result, const vec3f_t start, const vec3f_t mins, const vec3f_t maxs,
                  const vec3f_t end, int passEntityNum, int contentMask, int capsule)
{
    if (!mins)
        mins = vec3_origin;
    if (!maxs)
        maxs = vec3_origin;

    traceResult tr;
    CM_TraceBox(&tr, start, end, mins, maxs, 0, contentMask, capsule);
    tr.hitEntity = tr.moveFraction != 1 ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
    if (tr.moveFraction == 0) {
        *result = tr;
        return;
    }

    vec3f_t boxMin, boxMax;
    for (int i = 0; i < 3; i++) {
        float lo = start[i] < end[i] ? start[i] : end[i];
        float hi = start[i] < end[i] ? end[i] : start[i];
        boxMin[i] = lo + mins[i] - 1;
        boxMax[i] = hi + maxs[i] + 1;
    }

    static int touchList[MAX_GENTITIES];
    int count = SV_AreaEntities(boxMin, boxMax, touchList, MAX_GENTITIES);

    int passOwner = ENTITYNUM_NONE;
    if (passEntityNum != ENTITYNUM_NONE) {
        gentity *pass = SV_GentityAt(passEntityNum);
        if (pass)
            passOwner = pass->ownerEntity;
    }

    for (int i = 0; i < count; i++) {
        if (tr.solidThroughout)
            break;
        int num = touchList[i];
        gentity *touch = SV_GentityAt(num);
        if (!touch)
            continue;
        if (passEntityNum != ENTITYNUM_NONE) {
            // Neither the pass entity, nor what it owns, nor its owner and
            // the owner's other belongings: a missile and its shooter never
            // block each other, nor do two missiles of one shooter.
            if (num == passEntityNum)
                continue;
            if (touch->ownerEntity == passEntityNum)
                continue;
            if (passOwner != ENTITYNUM_NONE && (touch->ownerEntity == passOwner || num == passOwner))
                continue;
        }
        if (!(touch->contentMask & contentMask))
            continue;

        traceResult et;
        memset(&et, 0, sizeof(et));
        SV_ClipToEntity(&et, start, mins, maxs, end, touch, contentMask, capsule);
        if (et.solidThroughout) {
            tr.solidThroughout = 1;
            et.hitEntity = touch->s.number;
        } else if (et.startInSolid) {
            tr.startInSolid = 1;
            et.hitEntity = touch->s.number;
        }
        if (et.moveFraction < tr.moveFraction) {
            int oldStart = tr.startInSolid;
            et.hitEntity = touch->s.number;
            tr = et;
            tr.startInSolid |= oldStart;
        }
    }
    *result = tr;
}

int SV_ContentsAtPoint(const vec3f_t point, int passEntityNum)
{
    int contents = CM_ContentsAtPoint(point, 0);
    static int touchList[MAX_GENTITIES];
    int count = SV_AreaEntities(point, point, touchList, MAX_GENTITIES);
    for (int i = 0; i < count; i++) {
        if (touchList[i] == passEntityNum)
            continue;
        gentity *hit = SV_GentityAt(touchList[i]);
        if (!hit)
            continue;
        clipHandle model = SV_EntityClipHandle(hit);
        contents |= CM_ContentsAtPointPlaced(point, model, hit->s.origin, hit->s.angles);
    }
    return contents;
}
