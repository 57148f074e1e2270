// Links that map entities make: teleporters (a trigger sends a body to a
// destination), elevators and bobbing platforms (the link's face and edge
// describe the mover, not geometry), and jump pads (a trigger throws a body
// toward a target; links go where it lands and where it can be steered to).
#include "botlib/bl_reach.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

enum { ENTITY_VALUE_CHARS = 128 };

static void AAS_Midpoint3(const float *a, const float *b, float *out)
{
    Vec3_Add(a, b, out);
    Vec3_Scale(out, 0.5f, out);
}

static int AAS_EntityClassIs(int ent, const char *classname)
{
    char value[ENTITY_VALUE_CHARS];
    return AAS_MapEntityValue(ent, "classname", value, sizeof(value)) && !strcmp(value, classname);
}

static int AAS_EntityModel(int ent, char *model, int size)
{
    if (!AAS_MapEntityValue(ent, "model", model, size))
        return 0;
    return model[0] ? atoi(model + 1) : 0;
}

// The first entity whose "targetname" is the target (and of the class, when
// one is given).
static int AAS_FindTargetEntity(const char *target, const char *classname)
{
    char value[ENTITY_VALUE_CHARS];
    for (int ent = AAS_NextMapEntity(0); ent; ent = AAS_NextMapEntity(ent)) {
        if (classname && !AAS_EntityClassIs(ent, classname))
            continue;
        if (AAS_MapEntityValue(ent, "targetname", value, sizeof(value)) && !strcmp(value, target))
            return ent;
    }
    return 0;
}

int AAS_TeamTravelBits(int ent)
{
    int notteam = 0;
    if (!AAS_MapEntityInt(ent, "bot_notteam", &notteam))
        return 0;
    if (notteam == 1)
        return TRAVELTYPE_NOTTEAM1;
    if (notteam == 2)
        return TRAVELTYPE_NOTTEAM2;
    return 0;
}

static int AAS_LinksHaveArea(const AASLink *links, int areanum)
{
    for (const AASLink *link = links; link; link = link->nextofentity)
        if (link->area == areanum)
            return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Teleporters

void AAS_FindTeleporterLinks(void)
{
    char classname[ENTITY_VALUE_CHARS], model[ENTITY_VALUE_CHARS], target[ENTITY_VALUE_CHARS];
    for (int ent = AAS_NextMapEntity(0); ent; ent = AAS_NextMapEntity(ent)) {
        if (!AAS_MapEntityValue(ent, "classname", classname, sizeof(classname)))
            continue;
        vec3f_t angles = {0, 0, 0}, mins, maxs, origin;
        if (!strcmp(classname, "trigger_multiple")) {
            AAS_MapEntityValue(ent, "model", model, sizeof(model));
            BotImport_Print(BOTPRINT_MESSAGE, "trigger_multiple model = \"%s\"\n", model);
            AAS_ModelBounds(model[0] ? atoi(model + 1) : 0, angles, mins, maxs, origin);
            if (!AAS_MapEntityValue(ent, "target", target, sizeof(target))) {
                BotImport_Print(BOTPRINT_ERROR, "trigger_multiple at %1.0f %1.0f %1.0f without target\n", origin[0],
                                origin[1], origin[2]);
                continue;
            }
            int teleporter = AAS_FindTargetEntity(target, "target_teleporter");
            if (!teleporter)
                continue;
            if (!AAS_MapEntityValue(teleporter, "target", target, sizeof(target))) {
                BotImport_Print(BOTPRINT_ERROR, "target_teleporter without target\n");
                continue;
            }
        } else if (!strcmp(classname, "trigger_teleport")) {
            AAS_MapEntityValue(ent, "model", model, sizeof(model));
            BotImport_Print(BOTPRINT_MESSAGE, "trigger_teleport model = \"%s\"\n", model);
            AAS_ModelBounds(model[0] ? atoi(model + 1) : 0, angles, mins, maxs, origin);
            if (!AAS_MapEntityValue(ent, "target", target, sizeof(target))) {
                BotImport_Print(BOTPRINT_ERROR, "trigger_teleport at %1.0f %1.0f %1.0f without target\n", origin[0],
                                origin[1], origin[2]);
                continue;
            }
        } else {
            continue;
        }

        int dest = AAS_FindTargetEntity(target, nullptr);
        if (!dest) {
            BotImport_Print(BOTPRINT_ERROR, "teleporter without misc_teleporter_dest (%s)\n", target);
            continue;
        }
        vec3f_t destorigin;
        if (!AAS_MapEntityVector(dest, "origin", destorigin)) {
            BotImport_Print(BOTPRINT_ERROR, "teleporter destination (%s) without origin\n", target);
            continue;
        }
        int destarea = AAS_PointAreaNum(destorigin);
        if (!destarea || (!AAS_IsTeleporterArea(destarea) && !AAS_IsJumpPadArea(destarea))) {
            vec3f_t down;
            Vec3_Copy(destorigin, down);
            down[2] -= 64;
            AASBoxTrace trace = AAS_TraceBoundingBox(destorigin, down, PRESENCEKIND_CROUCH, -1);
            if (trace.solidatstart) {
                BotImport_Print(BOTPRINT_ERROR, "teleporter destination (%s) in solid\n", target);
                continue;
            }
            float angle = 0;
            AAS_MapEntityFloat(dest, "angle", &angle);
            vec3f_t velocity = {0, 0, 0}, cmdmove = {0, 0, 0};
            if (angle) {
                vec3f_t viewangles = {0, angle, 0}, forward;
                Angles_ToAxisVectors(viewangles, forward, nullptr, nullptr);
                Vec3_Scale(forward, 400, velocity);
            }
            AASMovePrediction move;
            AAS_RunMovementPrediction(&move, -1, destorigin, PRESENCEKIND_NORMAL, 0, velocity, cmdmove, 0, 30, 0.1f,
                                      0x1BD, 0, 0);
            destarea = AAS_PointAreaNum(move.stoppoint);
            Vec3_Copy(move.stoppoint, destorigin);
            if (move.reason & (MOVESTOP_ENTER_SLIME | MOVESTOP_ENTER_LAVA))
                BotImport_Print(BOTPRINT_WARNING, "teleported into slime or lava at dest %s\n", target);
        }

        vec3f_t absmins, absmaxs, mid;
        Vec3_Add(origin, mins, absmins);
        Vec3_Add(origin, maxs, absmaxs);
        Vec3_Add(absmins, absmaxs, mid);
        Vec3_Scale(mid, 0.5f, mid);
        AASLink *links = AAS_LinkPresenceBox(absmins, absmaxs, -1, PRESENCEKIND_CROUCH);
        if (!links)
            BotImport_Print(BOTPRINT_MESSAGE, "trigger_multiple not in any area\n");
        int teambits = AAS_TeamTravelBits(ent);
        for (AASLink *link = links; link; link = link->nextofentity) {
            if (!AAS_IsTeleporterArea(link->area))
                continue;
            if (!AAS_NewAreaLink(link->area, destarea, 0, 0, mid, destorigin, TRAVEL_KIND_TELEPORT | teambits,
                                 aassettings.rs_teleport))
                break;
        }
        AAS_UnlinkAreaLinks(links);
    }
}

// ---------------------------------------------------------------------------
// Elevators

// The eight points around a box at the middle of each side and the corners.
static void AAS_BoxOffsets(const float *mins, const float *maxs, const float *mid, float offsets[8][2])
{
    const float table[8][2] = {
        {mins[0], mid[1]}, {mid[0], maxs[1]}, {maxs[0], mid[1]}, {mid[0], mins[1]},
        {mins[0], maxs[1]}, {maxs[0], maxs[1]}, {maxs[0], mins[1]}, {mins[0], mins[1]},
    };
    memcpy(offsets, table, sizeof(table));
}

static int AAS_GroundedOrLiquid(int areanum)
{
    return areanum && (AAS_AreaOnGround(areanum) || AAS_AreaInLiquid(areanum));
}

void AAS_FindElevatorLinks(void)
{
    char model[ENTITY_VALUE_CHARS];
    for (int ent = AAS_NextMapEntity(0); ent; ent = AAS_NextMapEntity(ent)) {
        if (!AAS_EntityClassIs(ent, "func_plat"))
            continue;
        if (!AAS_MapEntityValue(ent, "model", model, sizeof(model))) {
            BotImport_Print(BOTPRINT_ERROR, "func_plat without model\n");
            continue;
        }
        int modelnum = model[0] ? atoi(model + 1) : 0;
        if (modelnum <= 0) {
            BotImport_Print(BOTPRINT_ERROR, "func_plat with invalid model number\n");
            continue;
        }
        vec3f_t angles = {0, 0, 0}, mins, maxs, origin = {0, 0, 0}, modelorigin;
        AAS_ModelBounds(modelnum, angles, mins, maxs, modelorigin);
        AAS_MapEntityVector(ent, "origin", origin);
        float lip = 0, height = 0, speed = 0;
        AAS_MapEntityFloat(ent, "lip", &lip);
        if (!lip)
            lip = 8;
        AAS_MapEntityFloat(ent, "height", &height);
        if (!height)
            height = maxs[2] - mins[2] - lip;
        AAS_MapEntityFloat(ent, "speed", &speed);
        if (!speed)
            speed = 200;
        vec3f_t top, bottom;
        Vec3_Copy(origin, top);
        Vec3_Copy(origin, bottom);
        bottom[2] -= height;
        vec3f_t bottomplat = {bottom[0] + (mins[0] + maxs[0]) / 2, bottom[1] + (mins[1] + maxs[1]) / 2,
                              maxs[2] - (top[2] - bottom[2]) + 2};
        vec3f_t topplat = {bottomplat[0], bottomplat[1], maxs[2] + 2};
        for (int i = 0; i < 3; i++) {
            mins[i] -= 1;
            maxs[i] += 1;
        }
        vec3f_t mid;
        AAS_Midpoint3(mins, maxs, mid);
        float offsets[8][2];
        AAS_BoxOffsets(mins, maxs, mid, offsets);
        int teambits = AAS_TeamTravelBits(ent);
        for (int i = 0; i <= 8; i++) {
            vec3f_t lower;
            int area1 = 0;
            if (i < 8) {
                Vec3_Set(lower, origin[0] + offsets[i][0], origin[1] + offsets[i][1], bottomplat[2] + 16);
                area1 = AAS_PointAreaNum(lower);
                int tries;
                for (tries = 0; tries < 16; tries++) {
                    if (AAS_GroundedOrLiquid(area1))
                        break;
                    lower[2] += 4;
                    area1 = AAS_PointAreaNum(lower);
                }
                if (tries >= 16)
                    continue;
            } else {
                vec3f_t p;
                Vec3_Copy(topplat, p);
                p[2] += 24;
                area1 = AAS_PointAreaNum(p);
                if (!area1)
                    continue;
                Vec3_Copy(bottomplat, lower);
                lower[2] += 24;
            }
            int linked = 0;
            for (int widen = 0; widen < 3 && !linked; widen++) {
                for (int k = 0; k < 3; k++) {
                    mins[k] -= 4;
                    maxs[k] += 4;
                }
                float upper[8][2];
                AAS_BoxOffsets(mins, maxs, mid, upper);
                for (int j = 0; j < 8; j++) {
                    vec3f_t upperpt = {origin[0] + upper[j][0], origin[1] + upper[j][1], topplat[2] + 16};
                    int area2 = AAS_PointAreaNum(upperpt);
                    int tries;
                    for (tries = 0; tries < 16; tries++) {
                        if (AAS_GroundedOrLiquid(area2)) {
                            vec3f_t from, to;
                            Vec3_Copy(topplat, from);
                            from[2] += 32;
                            Vec3_Copy(upperpt, to);
                            to[2] += 1;
                            AASBoxTrace trace = AAS_TraceBoundingBox(from, to, PRESENCEKIND_CROUCH, -1);
                            if (trace.fraction >= 1)
                                break;
                        }
                        upperpt[2] += 4;
                        area2 = AAS_PointAreaNum(upperpt);
                    }
                    if (tries >= 16)
                        continue;
                    if (area2 == area1 || !AAS_AreaOnGround(area2) || AAS_ReachLinkExists(area1, area2))
                        continue;
                    vec3f_t dir, start;
                    Vec3_Sub(lower, bottomplat, dir);
                    Vec3_Normalize(dir);
                    Vec3_Set(start, lower[0] + 24 * dir[0], lower[1] + 24 * dir[1], lower[2]);
                    int inside = 1;
                    for (int k = 0; k < 3; k++)
                        if (start[k] < origin[k] + mins[k] || start[k] > origin[k] + maxs[k])
                            inside = 0;
                    if (inside)
                        continue;
                    if (AAS_NewAreaLink(area1, area2, modelnum, (int)height, start, upperpt,
                                        TRAVEL_KIND_ELEVATOR | teambits,
                                        aassettings.rs_startelevator + height * 100 / speed))
                        linked = 1;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Face links and bobbing platforms

AASReachLink *AAS_FindFaceLinks(const float (*corners)[3], int numcorners, const AASPlane *plane, int towards)
{
    AASReachLink *list = nullptr;
    float maxdist = 2 * AAS_MaxJumpDistance(aassettings.phys_jumpvel);
    for (int a = 1; a < aasworld.numareas; a++) {
        const AASArea *area = &aasworld.areas[a];
        float best = 999999;
        int bestface = 0;
        const AASPlane *bestplane = nullptr;
        vec3f_t starta = {0, 0, 0}, enda = {0, 0, 0}, startb = {0, 0, 0}, endb = {0, 0, 0};
        for (int i = 0; i < area->facecount; i++) {
            int entry = aasworld.faceindex[area->firstfaceindex + i];
            const AASFace *face = &aasworld.faces[abs(entry)];
            if (!(face->faceflags & FACEFLAG_GROUND))
                continue;
            const AASPlane *faceplane = &aasworld.planes[face->plane];
            for (int k = 0; k < face->edgecount; k++) {
                const AASEdge *edge = &aasworld.edges[abs(aasworld.edgeindex[face->firstedgeindex + k])];
                const float *p1 = aasworld.vertexes[edge->vertexes[0]], *p2 = aasworld.vertexes[edge->vertexes[1]];
                for (int l = 0; l < numcorners; l++) {
                    float d = AAS_NearestEdgePoints(p1, p2, corners[l], corners[(l + 1) % numcorners], faceplane,
                                                    plane, starta, enda, startb, endb, best);
                    if (d < best) {
                        bestface = abs(entry);
                        bestplane = faceplane;
                        best = d;
                    }
                }
            }
        }
        if (best > 192 || !bestplane)
            continue;
        vec3f_t start, end;
        AAS_Midpoint3(starta, startb, start);
        AAS_Midpoint3(enda, endb, end);
        if (!towards) {
            vec3f_t t;
            Vec3_Copy(start, t), Vec3_Copy(end, start), Vec3_Copy(t, end);
        }
        float h = sqrtf((end[0] - start[0]) * (end[0] - start[0]) + (end[1] - start[1]) * (end[1] - start[1]));
        float speed;
        if (h > maxdist || end[2] - 32 > start[2] || end[2] < start[2] - 128 ||
            (h > 32 && !AAS_HorizontalJumpSpeed(0, start, end, &speed)))
            continue;
        start[2] += 1;
        end[2] += 1;
        vec3f_t test;
        Vec3_Copy(towards ? end : start, test);
        if (bestplane->normal[2])
            test[2] = (bestplane->dist - bestplane->normal[0] * test[0] - bestplane->normal[1] * test[1]) /
                      bestplane->normal[2];
        if (!AAS_FaceContainsPoint(bestface, test, 0.1f) && start[2] < end[2] - 16)
            continue;
        AASReachLink *link = AAS_AllocReachLink();
        if (!link)
            return list;
        link->area = a;
        Vec3_Copy(start, link->start);
        Vec3_Copy(end, link->end);
        link->next = list;
        list = link;
        AAS_DrawPermanentLine(start, end, towards ? 1 : 2);
    }
    return list;
}

void AAS_FindBobbingLinks(void)
{
    char model[ENTITY_VALUE_CHARS];
    for (int ent = AAS_NextMapEntity(0); ent; ent = AAS_NextMapEntity(ent)) {
        if (!AAS_EntityClassIs(ent, "func_bobbing"))
            continue;
        float height = 0;
        AAS_MapEntityFloat(ent, "height", &height);
        if (!height)
            height = 32;
        if (!AAS_MapEntityValue(ent, "model", model, sizeof(model))) {
            BotImport_Print(BOTPRINT_ERROR, "func_bobbing without model\n");
            continue;
        }
        int modelnum = model[0] ? atoi(model + 1) : 0;
        if (modelnum <= 0) {
            BotImport_Print(BOTPRINT_ERROR, "func_bobbing with invalid model number\n");
            continue;
        }
        vec3f_t angles = {0, 0, 0}, origin = {0, 0, 0}, mins, maxs, modelorigin, mid;
        AAS_MapEntityVector(ent, "origin", origin);
        AAS_ModelBounds(modelnum, angles, mins, maxs, modelorigin);
        Vec3_Add(mins, origin, mins);
        Vec3_Add(maxs, origin, maxs);
        AAS_Midpoint3(mins, maxs, mid);
        int spawnflags = 0;
        AAS_MapEntityInt(ent, "spawnflags", &spawnflags);
        int axis = (spawnflags & 1) ? 0 : (spawnflags & 2) ? 1 : 2;
        vec3f_t movestart, moveend;
        Vec3_Copy(mid, movestart);
        Vec3_Copy(mid, moveend);
        movestart[axis] -= height;
        moveend[axis] += height;
        BotLogPrint("funcbob model %d, start = {%1.1f, %1.1f, %1.1f} end = {%1.1f, %1.1f, %1.1f}\n", modelnum,
                    movestart[0], movestart[1], movestart[2], moveend[0], moveend[1], moveend[2]);
        float lift = (maxs[2] - mid[2]) + 24;
        const float corner[4][2] = {
            {maxs[0] - mid[0], maxs[1] - mid[1]},
            {maxs[0] - mid[0], mins[1] - mid[1]},
            {mins[0] - mid[0], mins[1] - mid[1]},
            {mins[0] - mid[0], maxs[1] - mid[1]},
        };
        vec3f_t startcorners[4], endcorners[4];
        for (int i = 0; i < 4; i++) {
            Vec3_Set(startcorners[i], movestart[0] + corner[i][0], movestart[1] + corner[i][1], movestart[2] + lift);
            Vec3_Set(endcorners[i], moveend[0] + corner[i][0], moveend[1] + corner[i][1], moveend[2] + lift);
        }
        AASPlane startplane = {{0, 0, 1}, movestart[2] + lift, 0};
        AASPlane endplane = {{0, 0, 1}, moveend[2] + lift, 0};
        vec3f_t movestarttop, moveendtop;
        Vec3_Copy(movestart, movestarttop);
        movestarttop[2] += lift;
        Vec3_Copy(moveend, moveendtop);
        moveendtop[2] += lift;
        if (!AAS_PointAreaNum(movestarttop) || !AAS_PointAreaNum(moveendtop))
            continue;
        int teambits = AAS_TeamTravelBits(ent);
        int passes = (spawnflags & 3) ? 2 : 1;
        for (int pass = 0; pass < passes; pass++) {
            AASReachLink *starts =
                AAS_FindFaceLinks(pass ? endcorners : startcorners, 4, pass ? &endplane : &startplane, 1);
            AASReachLink *ends =
                AAS_FindFaceLinks(pass ? startcorners : endcorners, 4, pass ? &startplane : &endplane, 0);
            const float *org = pass ? moveendtop : movestarttop;
            int full = 0;
            for (AASReachLink *s = starts; s && !full; s = s->next) {
                for (AASReachLink *e = ends; e; e = e->next) {
                    BotLogPrint("funcbob reach from area %d to %d\n", s->area, e->area);
                    vec3f_t dir = {s->start[0] - org[0], s->start[1] - org[1], 0}, p1, p2;
                    Vec3_Normalize(dir);
                    Vec3_Add(s->start, dir, p1);
                    p1[2] += 1;
                    Vec3_MulAdd(s->start, 16, dir, p2);
                    p2[2] += 1;
                    int areas[10];
                    float points[10][3];
                    int count = AAS_TraceAreas(p1, p2, areas, points, 10);
                    if (!count)
                        continue;
                    if (count > 1)
                        Vec3_Copy(points[1], s->start);
                    else
                        Vec3_Copy(p2, s->start);
                    if (!AAS_PointAreaNum(s->start) || !AAS_PointAreaNum(e->end))
                        continue;
                    int face = (int)(((unsigned)spawnflags << 16) | (unsigned)modelnum);
                    unsigned lo = (unsigned)(int)movestart[axis], hi = (unsigned)(int)moveend[axis];
                    int edge = (int)(pass ? ((hi << 16) | (lo & 0xFFFF)) : ((lo << 16) | (hi & 0xFFFF)));
                    if (!AAS_NewAreaLink(s->area, e->area, face, edge, s->start, e->end,
                                         TRAVEL_KIND_BOBBING | teambits, aassettings.rs_funcbob)) {
                        full = 1;
                        break;
                    }
                }
            }
            while (starts) {
                AASReachLink *next = starts->next;
                AAS_FreeReachLink(starts);
                starts = next;
            }
            while (ends) {
                AASReachLink *next = ends->next;
                AAS_FreeReachLink(ends);
                ends = next;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Jump pads

void AAS_FindJumpPadLinks(void)
{
    int visualize = (int)LibVarRegisterValue("bot_visualizejumppads", "0");
    for (int ent = AAS_NextMapEntity(0); ent; ent = AAS_NextMapEntity(ent)) {
        vec3f_t launch, velocity;
        AASLink *links = AAS_LinkJumpPadTrigger(ent, launch, velocity);
        if (!links)
            continue;
        BotImport_Print(BOTPRINT_MESSAGE, "found a trigger_push with velocity %f %f %f\n", velocity[0], velocity[1],
                        velocity[2]);
        int teambits = AAS_TeamTravelBits(ent);
        vec3f_t zero = {0, 0, 0};
        if (velocity[0] || velocity[1]) {
            AASMovePrediction move;
            int predictions, landing = 0;
            for (predictions = 0; predictions < 20; predictions++) {
                AAS_RunMovementPrediction(&move, -1, launch, PRESENCEKIND_NORMAL, 0, velocity, zero, 0, 30, 0.1f,
                                          0x1BD, 0, visualize);
                landing = move.stoparea;
                int onpad = 0;
                for (AASLink *link = links; link; link = link->nextofentity)
                    if (link->area == landing && AAS_IsJumpPadArea(link->area))
                        onpad = 1;
                if (!onpad)
                    break;
                Vec3_Copy(move.stoppoint, launch);
                Vec3_Copy(move.velocity, velocity);
            }
            if (landing && predictions < 20) {
                for (AASLink *link = links; link; link = link->nextofentity) {
                    if (!AAS_IsJumpPadArea(link->area) || AAS_ReachLinkExists(link->area, landing))
                        continue;
                    if (!AAS_NewAreaLink(link->area, landing, (int)velocity[2],
                                         (int)sqrtf(velocity[0] * velocity[0] + velocity[1] * velocity[1]), launch,
                                         move.stoppoint, TRAVEL_KIND_JUMP_PAD | teambits, aassettings.rs_jumppad)) {
                        AAS_UnlinkAreaLinks(links);
                        return;
                    }
                }
            }
        }
        if (fabsf(velocity[0]) > 100 || fabsf(velocity[1]) > 100) {
            AAS_UnlinkAreaLinks(links);
            continue;
        }
        for (int a = 1; a < aasworld.numareas; a++) {
            int skip = AAS_LinksHaveArea(links, a) && AAS_IsJumpPadArea(a);
            for (AASLink *link = links; link && !skip; link = link->nextofentity)
                if (AAS_ReachLinkExists(link->area, a))
                    skip = 1;
            if (skip)
                continue;
            const AASArea *area = &aasworld.areas[a];
            for (int i = 0; i < area->facecount; i++) {
                int facenum = abs(aasworld.faceindex[area->firstfaceindex + i]);
                if (!(aasworld.faces[facenum].faceflags & FACEFLAG_GROUND))
                    continue;
                vec3f_t center;
                AAS_FaceCenter(facenum, center);
                if (center[2] < launch[2])
                    continue;
                float speed;
                if (!AAS_HorizontalJumpSpeed(velocity[2], launch, center, &speed) || speed >= 150)
                    continue;
                vec3f_t dir = {center[0] - launch[0], center[1] - launch[1], 0}, cmdmove;
                Vec3_Normalize(dir);
                Vec3_Scale(dir, speed, cmdmove);
                AASMovePrediction move;
                AAS_RunMovementPrediction(&move, -1, launch, PRESENCEKIND_NORMAL, 0, velocity, cmdmove, 30, 30, 0.1f,
                                          0x5BC, a, 0);
                if (move.frames >= 30 || (move.reason & 0x38) || !(move.reason & 0x580))
                    continue;
                if (AAS_LinksHaveArea(links, move.stoparea))
                    continue;
                for (AASLink *link = links; link; link = link->nextofentity) {
                    if (!AAS_IsJumpPadArea(link->area) || AAS_ReachLinkExists(link->area, a))
                        continue;
                    if (!AAS_NewAreaLink(link->area, move.stoparea, (int)velocity[2], (int)Vec3_Length(cmdmove),
                                         launch, center, TRAVEL_KIND_JUMP_PAD | teambits,
                                         aassettings.rs_aircontrolledjumppad)) {
                        AAS_UnlinkAreaLinks(links);
                        return;
                    }
                }
            }
        }
        AAS_UnlinkAreaLinks(links);
    }
}
