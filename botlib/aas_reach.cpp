// The reachability store and driver: the fixed heap of working links and
// the per-area lists, the measures of faces and areas, the jump and fall
// formulas, jump-pad launch data, the area tests every link kind asks, the
// slice-per-frame driver that runs the pair tests and stores the result, and
// the queries that pick the area a point or an item routes from.
#include "botlib/bl_reach.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

AASReachState aasreach;

static int AAS_ValidArea(int areanum)
{
    return areanum > 0 && areanum < aasworld.numareas;
}

// ---------------------------------------------------------------------------
// Area tests (they trust their argument)

int AAS_AreaReachability(int areanum)
{
    if (areanum < 0 || areanum >= aasworld.numareas) {
        AAS_ReportError("AAS_AreaReachability: areanum %d out of range", areanum);
        return 0;
    }
    return aasworld.areasettings[areanum].reachcount;
}

int AAS_AreaCrouchOnly(int areanum)
{
    return !(aasworld.areasettings[areanum].presencetype & PRESENCEKIND_NORMAL);
}

int AAS_AreaInLiquid(int areanum)
{
    return (aasworld.areasettings[areanum].areaflags & AREAFLAG_LIQUID) ? 1 : 0;
}

int AAS_AreaInLiquidCopy(int areanum)
{
    return (aasworld.areasettings[areanum].areaflags & AREAFLAG_LIQUID) ? 1 : 0;
}

int AAS_AreaOnGround(int areanum)
{
    return aasworld.areasettings[areanum].areaflags & AREAFLAG_GROUNDED;
}

int AAS_AreaHasLadder(int areanum)
{
    return aasworld.areasettings[areanum].areaflags & AREAFLAG_LADDER;
}

int AAS_AreaLava(int areanum)
{
    return aasworld.areasettings[areanum].contents & AREACONTENT_LAVA;
}

int AAS_AreaSlime(int areanum)
{
    return aasworld.areasettings[areanum].contents & AREACONTENT_SLIME;
}

int AAS_IsJumpPadArea(int areanum)
{
    return aasworld.areasettings[areanum].contents & AREACONTENT_JUMPPAD;
}

int AAS_IsTeleporterArea(int areanum)
{
    return aasworld.areasettings[areanum].contents & AREACONTENT_TELEPORTER;
}

int AAS_IsClusterPortalArea(int areanum)
{
    return aasworld.areasettings[areanum].contents & AREACONTENT_CLUSTERPORTAL;
}

int AAS_AreaRestricted(int areanum)
{
    return aasworld.areasettings[areanum].contents & AREACONTENT_RESTRICTED;
}

// ---------------------------------------------------------------------------
// The link heap

void AAS_InitReachLinkHeap(void)
{
    AAS_FreeReachLinkHeap();
    aasreach.heap = (AASReachLink *)BotMemAllocCleared(AAS_MAX_REACHABILITYSIZE * (int)sizeof(AASReachLink));
    if (!aasreach.heap)
        return;
    for (int i = 0; i < AAS_MAX_REACHABILITYSIZE - 1; i++)
        aasreach.heap[i].next = &aasreach.heap[i + 1];
    aasreach.heap[AAS_MAX_REACHABILITYSIZE - 1].next = nullptr;
    aasreach.freelinks = aasreach.heap;
    aasreach.numlinks = 0;
}

void AAS_FreeReachLinkHeap(void)
{
    BotMemFree(aasreach.heap);
    aasreach.heap = nullptr;
    aasreach.freelinks = nullptr;
    aasreach.numlinks = 0;
}

AASReachLink *AAS_AllocReachLink(void)
{
    AASReachLink *link = aasreach.freelinks;
    if (!link)
        return nullptr;
    if (!link->next)
        AAS_ReportError("AAS_MAX_REACHABILITYSIZE");
    aasreach.freelinks = link->next;
    aasreach.numlinks++;
    return link;
}

void AAS_FreeReachLink(AASReachLink *link)
{
    memset(link, 0, sizeof(*link));
    link->next = aasreach.freelinks;
    aasreach.freelinks = link;
    aasreach.numlinks--;
}

int AAS_ReachLinkExists(int area1, int area2)
{
    if (!aasreach.areareachlinks)
        return 0;
    for (const AASReachLink *link = aasreach.areareachlinks[area1]; link; link = link->next)
        if (link->area == area2)
            return 1;
    return 0;
}

AASReachLink *AAS_NewAreaLink(int fromarea, int toarea, int face, int edge, const float *start, const float *end,
                              int traveltype, float traveltime)
{
    AASReachLink *link = AAS_AllocReachLink();
    if (!link)
        return nullptr;
    link->area = toarea;
    link->face = face;
    link->edge = edge;
    Vec3_Copy(start, link->start);
    Vec3_Copy(end, link->end);
    link->traveltype = traveltype;
    link->traveltime = (unsigned short)(int)traveltime;
    link->next = aasreach.areareachlinks[fromarea];
    aasreach.areareachlinks[fromarea] = link;
    return link;
}

// ---------------------------------------------------------------------------
// Measures

// The vertex an edge-index entry starts from when walked in its direction.
static const float *AAS_EdgeStart(int entry)
{
    const AASEdge *edge = &aasworld.edges[abs(entry)];
    return aasworld.vertexes[edge->vertexes[entry < 0 ? 1 : 0]];
}

static const float *AAS_EdgeOther(int entry)
{
    const AASEdge *edge = &aasworld.edges[abs(entry)];
    return aasworld.vertexes[edge->vertexes[entry < 0 ? 0 : 1]];
}

float AAS_FaceArea(const AASFace *face)
{
    if (face->edgecount <= 2)
        return 0;
    const float *base = AAS_EdgeStart(aasworld.edgeindex[face->firstedgeindex]);
    float total = 0;
    for (int i = 1; i < face->edgecount - 1; i++) {
        int entry = aasworld.edgeindex[face->firstedgeindex + i];
        vec3f_t d1, d2, cross;
        Vec3_Sub(AAS_EdgeStart(entry), base, d1);
        Vec3_Sub(AAS_EdgeOther(entry), base, d2);
        Vec3_Cross(d1, d2, cross);
        total += 0.5f * Vec3_Length(cross);
    }
    return total;
}

void AAS_FaceCenter(int facenum, float *center)
{
    const AASFace *face = &aasworld.faces[facenum];
    Vec3_Clear(center);
    for (int i = 0; i < face->edgecount; i++) {
        const AASEdge *edge = &aasworld.edges[abs(aasworld.edgeindex[face->firstedgeindex + i])];
        Vec3_Add(center, aasworld.vertexes[edge->vertexes[0]], center);
        Vec3_Add(center, aasworld.vertexes[edge->vertexes[1]], center);
    }
    if (face->edgecount > 0)
        Vec3_Scale(center, 0.5f / face->edgecount, center);
}

float AAS_AreaVolume(int areanum)
{
    const AASArea *area = &aasworld.areas[areanum];
    if (area->facecount <= 0)
        return 0;
    const AASFace *first = &aasworld.faces[abs(aasworld.faceindex[area->firstfaceindex])];
    const AASEdge *edge = &aasworld.edges[abs(aasworld.edgeindex[first->firstedgeindex])];
    const float *corner = aasworld.vertexes[edge->vertexes[0]];
    float volume = 0;
    for (int i = 0; i < area->facecount; i++) {
        const AASFace *face = &aasworld.faces[abs(aasworld.faceindex[area->firstfaceindex + i])];
        int side = face->backarea != areanum;
        const AASPlane *plane = &aasworld.planes[face->plane ^ side];
        float d = -(Vec3_Dot(plane->normal, corner) - plane->dist);
        volume += d * AAS_FaceArea(face);
    }
    return volume / 3;
}

float AAS_AreaFloorSize(int areanum)
{
    const AASArea *area = &aasworld.areas[areanum];
    float size = 0;
    for (int i = 0; i < area->facecount; i++) {
        const AASFace *face = &aasworld.faces[abs(aasworld.faceindex[area->firstfaceindex + i])];
        if (face->faceflags & FACEFLAG_GROUND)
            size += AAS_FaceArea(face);
    }
    return size;
}

// ---------------------------------------------------------------------------
// Jump and fall formulas

float AAS_MaxJumpHeight(float zvel)
{
    float g = aassettings.phys_gravity;
    return 0.5f * g * (zvel / g) * (zvel / g);
}

float AAS_MaxJumpDistance(float zvel)
{
    float g = aassettings.phys_gravity;
    return (sqrtf(aassettings.rs_maxjumpfallheight / (0.5f * g)) + zvel / g) * aassettings.phys_maxvelocity;
}

float AAS_FallDelta(float height)
{
    float g = aassettings.phys_gravity;
    float t = sqrtf(fabsf(height) * 2 / g);
    float speed = t * g;
    return speed * speed * 0.0001f;
}

int AAS_FallDamageDistance(void)
{
    float g = aassettings.phys_gravity;
    float t = sqrtf(300000.0f) / g;
    return (int)(0.5f * g * t * t);
}

unsigned short AAS_BarrierJumpTime(void)
{
    return (unsigned short)(int)(aassettings.phys_jumpvel / (aassettings.phys_gravity * 0.1f));
}

// The model number of a "*n" model text, 0 for an empty text.
static int AAS_ModelNumber(const char *model)
{
    return model[0] ? atoi(model + 1) : 0;
}

int AAS_JumpPadInfo(int ent, float *start, float *absmins, float *absmaxs, float *velocity)
{
    char model[128], target[128], targetname[128];
    AAS_MapEntityValue(ent, "model", model, sizeof(model));
    int modelnum = AAS_ModelNumber(model);
    vec3f_t angles = {0, 0, 0}, origin, center;
    AAS_ModelBounds(modelnum, angles, absmins, absmaxs, origin);
    Vec3_Add(origin, absmins, absmins);
    Vec3_Add(origin, absmaxs, absmaxs);
    Vec3_Add(absmins, absmaxs, center);
    Vec3_Scale(center, 0.5f, center);

    vec3f_t top;
    Vec3_Copy(center, top);
    top[2] += 64;
    AASBoxTrace trace = AAS_TraceBoundingBox(top, center, PRESENCEKIND_CROUCH, -1);
    if (trace.solidatstart) {
        BotImport_Print(BOTPRINT_MESSAGE, "trigger_push start solid\n");
        Vec3_Copy(center, start);
    } else {
        Vec3_Copy(trace.stoppoint, start);
    }
    start[2] += 0.125f;

    AAS_MapEntityValue(ent, "target", target, sizeof(target));
    int dest;
    for (dest = AAS_NextMapEntity(0); dest; dest = AAS_NextMapEntity(dest)) {
        if (AAS_MapEntityValue(dest, "targetname", targetname, sizeof(targetname)) && !strcmp(targetname, target))
            break;
    }
    if (!dest) {
        BotImport_Print(BOTPRINT_MESSAGE, "trigger_push without target entity %s\n", target);
        return 0;
    }
    vec3f_t point;
    AAS_MapEntityVector(dest, "origin", point);
    float g = aassettings.phys_gravity;
    float height = point[2] - center[2];
    // A target at or below the trigger has no rise time: such a pad is
    // refused rather than handed a velocity made of NaNs.
    float time = height > 0 ? sqrtf(height / (0.5f * g)) : 0;
    if (!time) {
        BotImport_Print(BOTPRINT_MESSAGE, "trigger_push without time\n");
        return 0;
    }
    vec3f_t dir = {point[0] - center[0], point[1] - center[1], height};
    float dist = Vec3_Normalize(dir);
    float speed = dist / time * 1.1f;
    Vec3_Set(velocity, dir[0] * speed, dir[1] * speed, time * g);
    return 1;
}

AASLink *AAS_LinkJumpPadTrigger(int ent, float *start, float *velocity)
{
    char classname[128];
    if (!AAS_MapEntityValue(ent, "classname", classname, sizeof(classname)) || strcmp(classname, "trigger_push"))
        return nullptr;
    vec3f_t absmins, absmaxs;
    if (!AAS_JumpPadInfo(ent, start, absmins, absmaxs, velocity))
        return nullptr;
    AASLink *links = AAS_LinkPresenceBox(absmins, absmaxs, -1, PRESENCEKIND_CROUCH);
    for (AASLink *link = links; link; link = link->nextofentity)
        if (AAS_IsJumpPadArea(link->area))
            return links;
    BotImport_Print(BOTPRINT_MESSAGE, "trigger_push not in any jump pad area\n");
    AAS_UnlinkAreaLinks(links);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Areas for points and boxes

int AAS_FirstReachableLinkedArea(const AASLink *links)
{
    for (const AASLink *link = links; link; link = link->nextofentity)
        if (AAS_AreaOnGround(link->area) || AAS_AreaInLiquid(link->area))
            return link->area;
    for (const AASLink *link = links; link; link = link->nextofentity)
        if (link->area)
            return link->area;
    return 0;
}

int AAS_BestReachableArea(const float *origin, const float *mins, const float *maxs, float *goalorigin)
{
    if (!aasworld.loaded) {
        BotImport_Print(BOTPRINT_ERROR, "AAS_BestReachableArea: aas not loaded\n");
        return 0;
    }
    vec3f_t start, probe;
    Vec3_Copy(origin, start);
    Vec3_Copy(origin, probe);
    int areanum = AAS_PointAreaNum(probe);
    for (int i = 0; i < 5 && !areanum; i++)
        for (int j = 0; j < 5 && !areanum; j++)
            for (int k = -1; k <= 1 && !areanum; k++)
                for (int l = -1; l <= 1 && !areanum; l++) {
                    Vec3_Set(probe, start[0] + 4 * j * k, start[1] + 4 * j * l, start[2] + 4 * i);
                    areanum = AAS_PointAreaNum(probe);
                }
    if (areanum) {
        vec3f_t from, to;
        Vec3_Copy(probe, from);
        from[2] += 0.25f;
        Vec3_Copy(probe, to);
        to[2] -= 50;
        AASBoxTrace trace = AAS_TraceBoundingBox(from, to, PRESENCEKIND_CROUCH, -1);
        if (trace.solidatstart) {
            Vec3_Copy(from, goalorigin);
            return areanum;
        }
        Vec3_Copy(trace.stoppoint, goalorigin);
        int stoparea = AAS_PointAreaNum(trace.stoppoint);
        if (stoparea)
            return stoparea;
    }
    Vec3_Copy(start, goalorigin);
    vec3f_t absmins, absmaxs;
    Vec3_Add(start, mins, absmins);
    Vec3_Add(start, maxs, absmaxs);
    AASLink *links = AAS_LinkPresenceBox(absmins, absmaxs, -1, PRESENCEKIND_CROUCH);
    areanum = AAS_FirstReachableLinkedArea(links);
    AAS_UnlinkAreaLinks(links);
    return areanum;
}

int AAS_JumpPadLandingArea(const float *origin, const float *mins, const float *maxs)
{
    int visualize = (int)LibVarRegisterValue("bot_visualizejumppads", "0");
    vec3f_t boxmins, boxmaxs;
    Vec3_Add(origin, mins, boxmins);
    Vec3_Add(origin, maxs, boxmaxs);
    for (int ent = AAS_NextMapEntity(0); ent; ent = AAS_NextMapEntity(ent)) {
        vec3f_t start, velocity;
        AASLink *links = AAS_LinkJumpPadTrigger(ent, start, velocity);
        if (!links)
            continue;
        AASMovePrediction move;
        vec3f_t cmdmove = {0, 0, 0};
        AAS_PredictMovementIntoBox(&move, -1, start, PRESENCEKIND_NORMAL, 0, velocity, cmdmove, 0, 30, 0.1f,
                                   boxmins, boxmaxs, visualize);
        if (move.frames < 30) {
            int best = 0;
            float bestvolume = 0;
            for (AASLink *link = links; link; link = link->nextofentity) {
                if (!AAS_IsJumpPadArea(link->area))
                    continue;
                float volume = AAS_AreaVolume(link->area);
                if (volume >= bestvolume) {
                    bestvolume = volume;
                    best = link->area;
                }
            }
            AAS_UnlinkAreaLinks(links);
            return best;
        }
        AAS_UnlinkAreaLinks(links);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Weapon-jump target areas

void AAS_MarkWeaponJumpAreas(void)
{
    static const char *const classes[] = {
        "item_armor_body", "item_armor_combat", "item_health_mega", "weapon_grenadelauncher",
        "weapon_rocketlauncher", "weapon_lightning", "weapon_plasmagun", "weapon_railgun", "weapon_vrek",
        "item_vell", "item_regen", "item_invulnerability",
    };
    const vec3f_t mins = {-15, -15, -15}, maxs = {15, 15, 15};
    int count = 0;
    char classname[128];
    for (int ent = AAS_NextMapEntity(0); ent; ent = AAS_NextMapEntity(ent)) {
        if (!AAS_MapEntityValue(ent, "classname", classname, sizeof(classname)))
            continue;
        int listed = 0;
        for (const char *name : classes)
            if (!strcmp(classname, name))
                listed = 1;
        vec3f_t origin;
        if (!listed || !AAS_MapEntityVector(ent, "origin", origin))
            continue;
        int spawnflags = 0;
        AAS_MapEntityInt(ent, "spawnflags", &spawnflags);
        if (!(spawnflags & 1) && !AAS_SnapToFloor(origin, mins, maxs))
            BotImport_Print(BOTPRINT_MESSAGE, "%s in solid at (%1.1f %1.1f %1.1f)\n", classname, origin[0],
                            origin[1], origin[2]);
        int areanum = AAS_BestReachableArea(origin, mins, maxs, origin);
        aasworld.areasettings[areanum].areaflags |= AREAFLAG_WEAPONJUMP;
        count++;
    }
    for (int i = 1; i < aasworld.numareas; i++) {
        if (aasworld.areasettings[i].contents & AREACONTENT_JUMPPAD) {
            aasworld.areasettings[i].areaflags |= AREAFLAG_WEAPONJUMP;
            count++;
        }
    }
    BotImport_Print(BOTPRINT_MESSAGE, "%d weapon jump areas\n", count);
}

// ---------------------------------------------------------------------------
// The driver

void AAS_ReachabilityShutdown(void)
{
    AAS_FreeReachLinkHeap();
    BotMemFree(aasreach.areareachlinks);
    aasreach.areareachlinks = nullptr;
}

void AAS_ReachabilitySetup(void)
{
    if (!aasworld.loaded)
        return;
    AAS_ReachabilityShutdown();
    if (aasworld.reachabilitysize > 0 && !(int)LibVarReadValue("forcereachability")) {
        aasworld.reachcalcarea = aasworld.numareas + 2;
        return;
    }
    aasreach.grapplereach = (int)LibVarReadValue("grapplereach");
    aasworld.needsave = 1;
    aasworld.reachcalcarea = 1;
    AAS_InitReachLinkHeap();
    aasreach.areareachlinks =
        (AASReachLink **)BotMemAllocCleared((aasworld.numareas > 0 ? aasworld.numareas : 1) * (int)sizeof(AASReachLink *));
    AAS_MarkWeaponJumpAreas();
}

void AAS_StoreReachLinks(void)
{
    BotMemFree(aasworld.reachability);
    aasworld.reachability =
        (AASReachability *)BotMemAllocCleared((aasreach.numlinks + 10) * (int)sizeof(AASReachability));
    aasworld.reachabilitysize = 1;
    for (int i = 0; i < aasworld.numareas; i++) {
        AASAreaSettings *settings = &aasworld.areasettings[i];
        settings->firstreach = aasworld.reachabilitysize;
        settings->reachcount = 0;
        for (const AASReachLink *link = aasreach.areareachlinks[i]; link; link = link->next) {
            AASReachability *reach = &aasworld.reachability[settings->firstreach + settings->reachcount];
            reach->area = link->area;
            reach->face = link->face;
            reach->edge = link->edge;
            Vec3_Copy(link->start, reach->start);
            Vec3_Copy(link->end, reach->end);
            reach->traveltype = link->traveltype;
            reach->traveltime = link->traveltime;
            settings->reachcount++;
        }
        aasworld.reachabilitysize += settings->reachcount;
    }
}

static void AAS_ReachabilityPairs(int i)
{
    int n = aasworld.numareas;
    int special = aasworld.areasettings[i].contents & (AREACONTENT_TELEPORTER | AREACONTENT_JUMPPAD);
    for (int j = 1; j < n; j++) {
        if (j == i)
            continue;
        if (special && !(aasworld.areasettings[j].contents & (AREACONTENT_TELEPORTER | AREACONTENT_JUMPPAD)))
            continue;
        if (AAS_ReachLinkExists(i, j))
            continue;
        if (AAS_FindSwimLink(i, j) || AAS_FindEqualFloorLink(i, j) || AAS_FindStepLinks(i, j) ||
            AAS_FindLadderLinks(i, j))
            continue;
        AAS_FindJumpLink(i, j);
    }
    if (special)
        return;
    for (int j = 1; j < n; j++) {
        if (j == i || AAS_ReachLinkExists(i, j))
            continue;
        if (aasreach.grapplereach)
            AAS_FindGrappleLinks(i, j);
        AAS_FindWeaponJumpLink(i, j);
    }
}

int AAS_ReachabilityStep(void)
{
    int n = aasworld.numareas;
    if (!aasworld.loaded || aasworld.reachcalcarea >= n + 2 || !aasreach.areareachlinks)
        return 0;
    if (aasworld.reachcalcarea == 1) {
        BotImport_Print(BOTPRINT_MESSAGE, "calculating reachability...\n");
        aasreach.areabudget = 2000;
        aasreach.timebudget = 1000;
        aasreach.lastpermille = 0;
    }
    int limit = aasworld.reachcalcarea + (int)aasreach.areabudget;
    int t0 = BotLibClockMs();
    for (int i = aasworld.reachcalcarea; i < n && i < limit; i++) {
        aasworld.reachcalcarea++;
        if (aasworld.areasettings[i].contents & AREACONTENT_JUMPPAD)
            continue;
        AAS_ReachabilityPairs(i);
        if (aasworld.areasettings[i].contents & AREACONTENT_TELEPORTER)
            continue;
        if (BotLibClockMs() - t0 > (int)aasreach.timebudget)
            break;
        if (aasworld.reachcalcarea * 1000 / n > aasreach.lastpermille)
            break;
    }
    if (aasworld.reachcalcarea == n) {
        BotImport_Print(BOTPRINT_MESSAGE, "\r%6.1f%%", 100.0);
        BotImport_Print(BOTPRINT_MESSAGE, "\nplease wait while storing reachability...\n");
        aasworld.reachcalcarea++;
    } else if (aasworld.reachcalcarea == n + 1) {
        for (int i = 1; i < n; i++)
            if (!(aasworld.areasettings[i].contents & AREACONTENT_JUMPPAD))
                AAS_FindLedgeDropLinks(i);
        AAS_FindJumpPadLinks();
        AAS_FindTeleporterLinks();
        AAS_FindElevatorLinks();
        AAS_FindBobbingLinks();
        AAS_StoreReachLinks();
        AAS_ReachabilityShutdown();
        aasworld.reachcalcarea++;
        BotImport_Print(BOTPRINT_MESSAGE, "calculating clusters...\n");
    } else {
        aasreach.lastpermille = aasworld.reachcalcarea * 1000 / n;
        BotImport_Print(BOTPRINT_MESSAGE, "\r%6.1f%%", aasreach.lastpermille / 10.0);
    }
    return 1;
}
