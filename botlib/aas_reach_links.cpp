// The link kinds found between two areas from their geometry: swimming
// through a shared face, walking over a shared ground edge, stepping, barrier
// and water jumps and ledge drops where floors meet at different heights,
// jumps across gaps, ladder climbs, grapple pulls and weapon jumps.  Every
// link goes at the head of the list of the area it leaves.
#include "botlib/bl_reach.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

static const vec3f_t up = {0, 0, 1};

static const AASArea *AAS_Area(int areanum)
{
    return &aasworld.areas[areanum];
}

static int AAS_FaceEntry(const AASArea *area, int i)
{
    return aasworld.faceindex[area->firstfaceindex + i];
}

static const AASFace *AAS_FaceOf(int entry)
{
    return &aasworld.faces[abs(entry)];
}

static int AAS_EdgeEntry(const AASFace *face, int i)
{
    return aasworld.edgeindex[face->firstedgeindex + i];
}

static const float *AAS_Vertex(int edgenum, int which)
{
    return aasworld.vertexes[aasworld.edges[abs(edgenum)].vertexes[which]];
}

// The boxes are within the margin of each other on x and y.
static int AAS_BoxesNearXY(const AASArea *a1, const AASArea *a2, float margin)
{
    for (int i = 0; i < 2; i++)
        if (a2->maxs[i] + margin < a1->mins[i] || a2->mins[i] - margin > a1->maxs[i])
            return 0;
    return 1;
}

static void AAS_Midpoint(const float *a, const float *b, float *out)
{
    Vec3_Add(a, b, out);
    Vec3_Scale(out, 0.5f, out);
}

static float AAS_HorizontalDistance(const float *a, const float *b)
{
    float dx = b[0] - a[0], dy = b[1] - a[1];
    return sqrtf(dx * dx + dy * dy);
}

// Adds the fall-damage extras to a time: both for a step-family drop,
// at most one for the other kinds.
static float AAS_FallDamageExtra(float height, int both)
{
    float delta = AAS_FallDelta(height);
    float extra = 0;
    if (delta > aassettings.phys_falldelta5)
        extra += aassettings.rs_falldamage5;
    if ((both || delta <= aassettings.phys_falldelta5) && delta > aassettings.phys_falldelta10)
        extra += aassettings.rs_falldamage10;
    return extra;
}

// Calls fn(f1, e1, f2, e2) for every edge entry e1 of every ground face f1
// of area 1 and every edge entry e2 of every ground face f2 of area 2.
template <typename Fn>
static void AAS_ForGroundEdgePairs(const AASArea *a1, const AASArea *a2, Fn fn)
{
    for (int i = 0; i < a1->facecount; i++) {
        const AASFace *f1 = AAS_FaceOf(AAS_FaceEntry(a1, i));
        if (!(f1->faceflags & FACEFLAG_GROUND))
            continue;
        for (int j = 0; j < a2->facecount; j++) {
            const AASFace *f2 = AAS_FaceOf(AAS_FaceEntry(a2, j));
            if (!(f2->faceflags & FACEFLAG_GROUND))
                continue;
            for (int k = 0; k < f1->edgecount; k++)
                for (int l = 0; l < f2->edgecount; l++)
                    fn(f1, AAS_EdgeEntry(f1, k), f2, AAS_EdgeEntry(f2, l));
        }
    }
}

// ---------------------------------------------------------------------------
// Swim and equal-floor walk

int AAS_FindSwimLink(int area1, int area2)
{
    if (!AAS_AreaInLiquid(area1) || !AAS_AreaInLiquid(area2))
        return 0;
    if (!(aasworld.areasettings[area2].presencetype & PRESENCEKIND_NORMAL))
        return 0;
    const AASArea *a1 = AAS_Area(area1), *a2 = AAS_Area(area2);
    for (int i = 0; i < 3; i++)
        if (a2->maxs[i] + 10 < a1->mins[i] || a2->mins[i] - 10 > a1->maxs[i])
            return 0;
    for (int i = 0; i < a1->facecount; i++) {
        int entry1 = AAS_FaceEntry(a1, i);
        for (int j = 0; j < a2->facecount; j++) {
            if (abs(entry1) != abs(AAS_FaceEntry(a2, j)))
                continue;
            vec3f_t center, end;
            AAS_FaceCenter(abs(entry1), center);
            if (!(AAS_ContentsAtPoint(center) & 0x38))
                continue;
            int s = entry1 < 0 ? 1 : 0;
            const AASPlane *plane = &aasworld.planes[AAS_FaceOf(entry1)->plane ^ s];
            Vec3_MulAdd(center, -2, plane->normal, end);
            float time = AAS_AreaVolume(area2) < 800 ? 201 : 1;
            return AAS_NewAreaLink(area1, area2, abs(entry1), 0, center, end, TRAVEL_KIND_SWIM, time) != nullptr;
        }
    }
    return 0;
}

int AAS_FindEqualFloorLink(int area1, int area2)
{
    if (!AAS_AreaOnGround(area1) || !AAS_AreaOnGround(area2))
        return 0;
    const AASArea *a1 = AAS_Area(area1), *a2 = AAS_Area(area2);
    if (!AAS_BoxesNearXY(a1, a2, 10) || a2->mins[2] > a1->maxs[2])
        return 0;
    float bestheight = 99999, bestlength = 0;
    int found = 0, bestedge = 0;
    vec3f_t beststart, bestend;
    AAS_ForGroundEdgePairs(a1, a2, [&](const AASFace *, int e1, const AASFace *f2, int e2) {
        if (abs(e1) != abs(e2))
            return;
        const float *a = AAS_Vertex(e1, 0), *b = AAS_Vertex(e1, 1);
        vec3f_t d, mid, dir, normal, start, end;
        Vec3_Sub(b, a, d);
        float length = Vec3_Length(d);
        AAS_Midpoint(a, b, mid);
        if (e1 < 0)
            Vec3_Sub(b, a, dir);
        else
            Vec3_Sub(a, b, dir);
        Vec3_Cross(dir, aasworld.planes[f2->plane].normal, normal);
        Vec3_Normalize(normal);
        Vec3_MulAdd(mid, 0.1f, normal, start);
        Vec3_MulAdd(mid, 5, normal, end);
        end[2] += 0.125f;
        float height = start[2];
        if (height < bestheight || (height < bestheight + 1 && length > bestlength)) {
            found = 1;
            bestedge = e1;
            Vec3_Copy(start, beststart);
            Vec3_Copy(end, bestend);
            bestheight = height;
            bestlength = length;
        }
    });
    if (!found)
        return 0;
    float time = 1;
    if (!AAS_AreaCrouchOnly(area1) && AAS_AreaCrouchOnly(area2))
        time += aassettings.rs_startcrouch;
    return AAS_NewAreaLink(area1, area2, 0, bestedge, beststart, bestend, TRAVEL_KIND_WALK, time) != nullptr;
}

int AAS_GapAhead(const float *start, const float *end)
{
    vec3f_t dir = {end[0] - start[0], end[1] - start[1], 0}, probe;
    Vec3_Normalize(dir);
    Vec3_MulAdd(end, 48, dir, probe);
    if (!AAS_PointAreaNum(probe)) {
        probe[2] += 16;
        if (!AAS_PointAreaNum(probe))
            return 1;
    }
    Vec3_MulAdd(end, 64, dir, probe);
    int areanum = AAS_PointAreaNum(probe);
    if (areanum && !AAS_AreaInLiquid(areanum) && !AAS_AreaOnGround(areanum))
        return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Step, barrier, water jump and ledge drop

struct StepCandidate {
    int found;
    float height;
    float length;
    int edge;
    vec3f_t start, end, normal;
};

int AAS_FindStepLinks(int area1, int area2)
{
    int liquid1 = AAS_AreaInLiquid(area1);
    if (!(AAS_AreaOnGround(area1) || liquid1) || !(AAS_AreaOnGround(area2) || AAS_AreaInLiquid(area2)))
        return 0;
    const AASArea *a1 = AAS_Area(area1), *a2 = AAS_Area(area2);
    if (!AAS_BoxesNearXY(a1, a2, 10))
        return 0;
    StepCandidate ground{}, water{};
    ground.height = water.height = 99999;

    for (int i = 0; i < a1->facecount; i++) {
        int entry1 = AAS_FaceEntry(a1, i);
        int faceside = entry1 < 0;
        const AASFace *f1 = AAS_FaceOf(entry1);
        int isground = f1->faceflags & FACEFLAG_GROUND;
        if (!isground) {
            if (!liquid1 || aasworld.planes[f1->plane ^ (1 - faceside)].normal[2] < 0.7f)
                continue;
        }
        StepCandidate *cand = isground ? &ground : &water;
        for (int k = 0; k < f1->edgecount; k++) {
            int e = AAS_EdgeEntry(f1, k);
            int side = e < 0;
            if (!isground)
                side = side == faceside ? 1 : 0;
            vec3f_t p1, p2, d, normal;
            Vec3_Copy(AAS_Vertex(e, 1 - side), p1);
            Vec3_Copy(AAS_Vertex(e, side), p2);
            Vec3_Sub(p2, p1, d);
            Vec3_Cross(d, up, normal);
            Vec3_Normalize(normal);
            float dist = Vec3_Dot(normal, p1);
            for (int j = 0; j < a2->facecount; j++) {
                const AASFace *f2 = AAS_FaceOf(AAS_FaceEntry(a2, j));
                if (!(f2->faceflags & FACEFLAG_GROUND))
                    continue;
                for (int l = 0; l < f2->edgecount; l++) {
                    int e2 = abs(AAS_EdgeEntry(f2, l));
                    vec3f_t q1, q2, ort;
                    Vec3_Copy(AAS_Vertex(e2, 0), q1);
                    Vec3_Copy(AAS_Vertex(e2, 1), q2);
                    float dq1 = Vec3_Dot(normal, q1) - dist, dq2 = Vec3_Dot(normal, q2) - dist;
                    if (dq1 < -0.1f || dq1 > 0.1f || dq2 < -0.1f || dq2 > 0.1f)
                        continue;
                    Vec3_Cross(up, normal, ort);
                    float oo = Vec3_Dot(ort, ort);
                    vec3f_t P1, P2, Q1, Q2;
                    Vec3_Copy(p1, P1);
                    Vec3_Copy(p2, P2);
                    Vec3_Copy(q1, Q1);
                    Vec3_Copy(q2, Q2);
                    float x1 = Vec3_Dot(P1, ort) / oo, y1 = P1[2];
                    float x2 = Vec3_Dot(P2, ort) / oo, y2 = P2[2];
                    float x3 = Vec3_Dot(Q1, ort) / oo, y3 = Q1[2];
                    float x4 = Vec3_Dot(Q2, ort) / oo, y4 = Q2[2];
                    if (x1 > x2) {
                        float t;
                        t = x1, x1 = x2, x2 = t;
                        t = y1, y1 = y2, y2 = t;
                        vec3f_t v;
                        Vec3_Copy(P1, v), Vec3_Copy(P2, P1), Vec3_Copy(v, P2);
                    }
                    if (x3 > x4) {
                        float t;
                        t = x3, x3 = x4, x4 = t;
                        t = y3, y3 = y4, y4 = t;
                        vec3f_t v;
                        Vec3_Copy(Q1, v), Vec3_Copy(Q2, Q1), Vec3_Copy(v, Q2);
                    }
                    if (x2 <= x3 || x4 <= x1)
                        continue;
                    // The two end pairs: a point on area 1's edge and one on
                    // area 2's at each end of the overlap.
                    vec3f_t s1, t1, s2, t2;
                    float h1, h2;
                    if (x1 - 0.5f < x3 && x4 < x2 + 0.5f && x3 - 0.5f < x1 && x2 < x4 + 0.5f) {
                        h1 = y3 - y1;
                        h2 = y4 - y2;
                        Vec3_Copy(P1, s1), Vec3_Copy(Q1, t1);
                        Vec3_Copy(P2, s2), Vec3_Copy(Q2, t2);
                    } else {
                        if (x3 - 0.1f < x1 && x1 < x3 + 0.1f) {
                            h1 = y3 - y1;
                            Vec3_Copy(P1, s1), Vec3_Copy(Q1, t1);
                        } else if (x1 < x3) {
                            float y = y1 + (x3 - x1) * (y2 - y1) / (x2 - x1);
                            h1 = y3 - y;
                            Vec3_Copy(Q1, s1), s1[2] = y;
                            Vec3_Copy(Q1, t1);
                        } else {
                            float y = y3 + (x1 - x3) * (y4 - y3) / (x4 - x3);
                            h1 = y - y1;
                            Vec3_Copy(P1, s1);
                            Vec3_Copy(P1, t1), t1[2] = y;
                        }
                        if (x4 - 0.1f < x2 && x2 < x4 + 0.1f) {
                            h2 = y4 - y2;
                            Vec3_Copy(P2, s2), Vec3_Copy(Q2, t2);
                        } else if (x2 < x4) {
                            float y = y3 + (x2 - x3) * (y4 - y3) / (x4 - x3);
                            h2 = y - y2;
                            Vec3_Copy(P2, s2);
                            Vec3_Copy(P2, t2), t2[2] = y;
                        } else {
                            float y = y1 + (x4 - x1) * (y2 - y1) / (x2 - x1);
                            h2 = y4 - y;
                            Vec3_Copy(Q2, s2), s2[2] = y;
                            Vec3_Copy(Q2, t2);
                        }
                    }
                    float h;
                    vec3f_t start, end;
                    if (h2 - 1 < h1 && h1 < h2 + 1) {
                        h = h1;
                        AAS_Midpoint(s1, s2, start);
                        AAS_Midpoint(t1, t2, end);
                    } else if (h1 < h2) {
                        h = h1;
                        Vec3_Copy(s1, start), Vec3_Copy(t1, end);
                    } else {
                        h = h2;
                        Vec3_Copy(s2, start), Vec3_Copy(t2, end);
                    }
                    float length = Vec3_Distance(t1, t2);
                    if (h < cand->height || (h < cand->height + 1 && length > cand->length)) {
                        cand->found = 1;
                        cand->height = h;
                        cand->length = length;
                        cand->edge = abs(e);
                        Vec3_Copy(start, cand->start);
                        Vec3_Copy(end, cand->end);
                        Vec3_Copy(normal, cand->normal);
                    }
                }
            }
        }
    }

    vec3f_t start, end;
    if (ground.found && ground.height >= 0 && ground.height < aassettings.phys_maxstep) {
        Vec3_MulAdd(ground.start, 0.1f, ground.normal, start);
        Vec3_MulAdd(ground.end, 5, ground.normal, end);
        float time = 0;
        if (!AAS_AreaCrouchOnly(area1) && AAS_AreaCrouchOnly(area2))
            time += aassettings.rs_startcrouch;
        return AAS_NewAreaLink(area1, area2, 0, ground.edge, start, end, TRAVEL_KIND_WALK, time) != nullptr;
    }
    if (water.found) {
        vec3f_t test;
        Vec3_MulAdd(water.end, -2, water.normal, test);
        test[2] -= aassettings.phys_maxwaterjump;
        int testarea = AAS_PointAreaNum(test);
        if (testarea && AAS_AreaInLiquid(testarea) && water.height < aassettings.phys_maxwaterjump + 24 &&
            (aasworld.areasettings[area1].presencetype & PRESENCEKIND_NORMAL) &&
            (aasworld.areasettings[area2].presencetype & PRESENCEKIND_NORMAL)) {
            Vec3_MulAdd(water.end, 15, water.normal, end);
            return AAS_NewAreaLink(area1, area2, 0, water.edge, water.start, end, TRAVEL_KIND_WATER_JUMP,
                                   aassettings.rs_waterjump) != nullptr;
        }
    }
    if (ground.found && ground.height > 0 && ground.height < aassettings.phys_maxbarrier &&
        (!water.found || ground.height - water.height < 16) && !AAS_AreaCrouchOnly(area1) &&
        !AAS_AreaCrouchOnly(area2)) {
        Vec3_MulAdd(ground.start, 0.1f, ground.normal, start);
        Vec3_MulAdd(ground.end, 5, ground.normal, end);
        return AAS_NewAreaLink(area1, area2, 0, ground.edge, start, end, TRAVEL_KIND_BARRIER_JUMP,
                               aassettings.rs_barrierjump) != nullptr;
    }
    if (!ground.found || ground.height >= 0)
        return 0;
    float h = ground.height;
    if (h > -aassettings.phys_maxstep) {
        Vec3_MulAdd(ground.start, 0.1f, ground.normal, start);
        Vec3_MulAdd(ground.end, 5, ground.normal, end);
        return AAS_NewAreaLink(area1, area2, 0, ground.edge, start, end, TRAVEL_KIND_WALK, 1) != nullptr;
    }
    if (aassettings.rs_maxfallheight && fabsf(h) >= aassettings.rs_maxfallheight)
        return 0;
    Vec3_MulAdd(ground.end, 2, ground.normal, end);
    vec3f_t from = {end[0], end[1], ground.start[2]}, to;
    Vec3_Copy(end, to);
    to[2] += 4;
    AASBoxTrace trace = AAS_TraceBoundingBox(from, to, PRESENCEKIND_NORMAL, -1);
    if (trace.solidatstart || trace.fraction < 1)
        return 0;
    vec3f_t above;
    Vec3_Copy(trace.stoppoint, above);
    above[2] += 1;
    if (AAS_PointAreaNum(above) != area2)
        return 0;
    int areas[10];
    int count = AAS_TraceAreas(from, to, areas, nullptr, 10);
    for (int i = 0; i < count; i++)
        if (AAS_IsClusterPortalArea(areas[i]))
            return 0;
    float time = aassettings.rs_startwalkoffledge + fabsf(h) * 50 / aassettings.phys_gravity;
    if (!AAS_AreaInLiquid(area2) && !AAS_IsJumpPadArea(area2))
        time += AAS_FallDamageExtra(h, 1);
    return AAS_NewAreaLink(area1, area2, 0, ground.edge, ground.start, end, TRAVEL_KIND_LEDGE_DROP, time) != nullptr;
}

// The face of other (not skip) that has the edge: it decides whether the
// edge is a ledge.  1 gap, 0 no gap.
static int AAS_EdgeHasGap(int other, int skipface, int edgenum)
{
    const AASArea *area = AAS_Area(other);
    for (int i = 0; i < area->facecount; i++) {
        int facenum = abs(AAS_FaceEntry(area, i));
        if (facenum == skipface)
            continue;
        const AASFace *face = &aasworld.faces[facenum];
        for (int k = 0; k < face->edgecount; k++) {
            if (abs(AAS_EdgeEntry(face, k)) != edgenum)
                continue;
            if (!(face->faceflags & FACEFLAG_SOLID))
                return 1;
            return (face->faceflags & FACEFLAG_GROUND) ? 0 : 1;
        }
    }
    return 0;
}

int AAS_FindLedgeDropLinks(int areanum)
{
    if (!AAS_AreaOnGround(areanum) || AAS_AreaInLiquid(areanum))
        return 0;
    const AASArea *area = AAS_Area(areanum);
    for (int i = 0; i < area->facecount; i++) {
        const AASFace *f1 = AAS_FaceOf(AAS_FaceEntry(area, i));
        if (!(f1->faceflags & FACEFLAG_GROUND))
            continue;
        for (int k = 0; k < f1->edgecount; k++) {
            int e1 = AAS_EdgeEntry(f1, k);
            for (int j = 0; j < area->facecount; j++) {
                int f2num = abs(AAS_FaceEntry(area, j));
                const AASFace *f2 = &aasworld.faces[f2num];
                if (f2->faceflags & FACEFLAG_GROUND)
                    continue;
                for (int l = 0; l < f2->edgecount; l++) {
                    int e2 = AAS_EdgeEntry(f2, l);
                    if (abs(e2) != abs(e1))
                        continue;
                    int other = f2->frontarea == areanum ? f2->backarea : f2->frontarea;
                    if (other > 0 && (aasworld.areasettings[other].areaflags & AREAFLAG_GROUNDED) &&
                        !AAS_EdgeHasGap(other, f2num, abs(e1)))
                        goto nextface;
                    {
                        int side = e1 < 0;
                        const float *p1 = AAS_Vertex(e1, side), *p2 = AAS_Vertex(e1, 1 - side);
                        vec3f_t d, dir, mid, down;
                        Vec3_Sub(p2, p1, d);
                        Vec3_Cross(aasworld.planes[f1->plane].normal, d, dir);
                        Vec3_Normalize(dir);
                        AAS_Midpoint(p1, p2, mid);
                        Vec3_MulAdd(mid, 8, dir, mid);
                        Vec3_Copy(mid, down);
                        down[2] -= 1000;
                        AASBoxTrace trace = AAS_TraceBoundingBox(mid, down, PRESENCEKIND_CROUCH, -1);
                        if (trace.solidatstart)
                            goto nextface;
                        int reach = AAS_PointAreaNum(trace.stoppoint);
                        if (reach == areanum || AAS_ReachLinkExists(areanum, reach) ||
                            !(AAS_AreaOnGround(reach) || AAS_AreaInLiquid(reach)) ||
                            (aasworld.areasettings[reach].contents & (AREACONTENT_SLIME | AREACONTENT_LAVA)))
                            goto nextface;
                        int areas[10];
                        int count = AAS_TraceAreas(mid, down, areas, nullptr, 10);
                        for (int a = 0; a < count; a++)
                            if (AAS_IsClusterPortalArea(areas[a]))
                                goto nextface;
                        float drop = mid[2] - trace.stoppoint[2];
                        if (aassettings.rs_maxfallheight && fabsf(drop) > aassettings.rs_maxfallheight)
                            goto nextface;
                        float time = aassettings.rs_startwalkoffledge + fabsf(drop) * 50 / aassettings.phys_gravity;
                        if (!AAS_AreaInLiquid(reach) && !AAS_IsJumpPadArea(reach))
                            time += AAS_FallDamageExtra(drop, 0);
                        if (!AAS_NewAreaLink(areanum, reach, 0, e1, mid, trace.stoppoint, TRAVEL_KIND_LEDGE_DROP,
                                             time))
                            goto nextface;
                    }
                }
            nextface:;
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Jumps

int AAS_PointBetween(const float *p, const float *a, const float *b)
{
    vec3f_t pa, pb;
    Vec3_Sub(p, a, pa);
    Vec3_Sub(p, b, pb);
    return Vec3_Dot(pa, pb) <= 0;
}

// The height of a plane at (x, y); a vertical plane keeps the fallback.
static float AAS_PlaneHeight(const AASPlane *plane, float x, float y, float fallback)
{
    if (plane->normal[2] == 0)
        return fallback;
    return (plane->dist - (plane->normal[0] * x + plane->normal[1] * y)) / plane->normal[2];
}

static void AAS_ProjectOnEdgeLine(const float *q1, const float *d, const float *p, const AASPlane *plane,
                                  float *out)
{
    if (d[0] == 0) {
        out[0] = q1[0];
        out[1] = p[1];
    } else {
        float a = d[1] / d[0];
        float b = q1[1] - a * q1[0];
        float c = d[0] * a + d[1] * b;
        out[0] = (d[0] * p[0] + d[1] * p[1] - c) / d[0];
        out[1] = a * out[0] + b;
    }
    out[2] = AAS_PlaneHeight(plane, out[0], out[1], q1[2]);
}

// Widens one range with a point as good as the best so far.
static void AAS_WidenRange(float *a, float *b, const float *point)
{
    float da = Vec3_Distance(point, a), db = Vec3_Distance(point, b);
    float span = Vec3_Distance(a, b);
    if (da <= db) {
        if (db > span)
            Vec3_Copy(point, a);
    } else {
        if (da > span)
            Vec3_Copy(point, b);
    }
}

float AAS_NearestEdgePoints(const float *p1, const float *p2, const float *q1, const float *q2,
                            const AASPlane *plane1, const AASPlane *plane2, float *starta, float *enda,
                            float *startb, float *endb, float bestdist)
{
    vec3f_t d1 = {p2[0] - p1[0], p2[1] - p1[1], 0}, d2 = {q2[0] - q1[0], q2[1] - q1[1], 0};
    vec3f_t r1, r2, s1, s2;
    AAS_ProjectOnEdgeLine(q1, d2, p1, plane2, r1);
    AAS_ProjectOnEdgeLine(q1, d2, p2, plane2, r2);
    AAS_ProjectOnEdgeLine(p1, d1, q1, plane1, s1);
    AAS_ProjectOnEdgeLine(p1, d1, q2, plane1, s2);
    const float *cands[4][2] = {{p1, r1}, {p2, r2}, {s1, q1}, {s2, q2}};
    int present[4] = {AAS_PointBetween(r1, q1, q2), AAS_PointBetween(r2, q1, q2), AAS_PointBetween(s1, p1, p2),
                      AAS_PointBetween(s2, p1, p2)};
    int any = 0;
    for (int i = 0; i < 4; i++) {
        if (!present[i])
            continue;
        any = 1;
        float dist = Vec3_Distance(cands[i][0], cands[i][1]);
        if (bestdist - 0.5f < dist && dist < bestdist + 0.5f) {
            AAS_WidenRange(starta, startb, cands[i][0]);
            AAS_WidenRange(enda, endb, cands[i][1]);
        } else if (dist < bestdist) {
            Vec3_Copy(cands[i][0], starta);
            Vec3_Copy(cands[i][0], startb);
            Vec3_Copy(cands[i][1], enda);
            Vec3_Copy(cands[i][1], endb);
            bestdist = dist;
        }
    }
    if (!any) {
        const float *pairs[4][2] = {{p1, q1}, {p1, q2}, {p2, q1}, {p2, q2}};
        for (int i = 0; i < 4; i++) {
            float dist = Vec3_Distance(pairs[i][0], pairs[i][1]);
            if (dist < bestdist) {
                Vec3_Copy(pairs[i][0], starta);
                Vec3_Copy(pairs[i][0], startb);
                Vec3_Copy(pairs[i][1], enda);
                Vec3_Copy(pairs[i][1], endb);
                bestdist = dist;
            }
        }
    }
    return bestdist;
}

// Ground to walk on just beside a take-off or landing point.
static int AAS_GroundBeside(const float *test)
{
    vec3f_t down;
    Vec3_Copy(test, down);
    down[2] -= 100;
    AASBoxTrace trace = AAS_TraceBoundingBox(test, down, PRESENCEKIND_NORMAL, -1);
    if (trace.solidatstart)
        return 1;
    if (trace.fraction < 1 && trace.planenum > 0 && trace.planenum < aasworld.numplanes &&
        aasworld.planes[trace.planenum].normal[2] >= 0.7f && !(AAS_ContentsAtPoint(trace.stoppoint) & (0x8 | 0x10)) &&
        test[2] - trace.stoppoint[2] <= aassettings.phys_maxbarrier)
        return 1;
    return 0;
}

int AAS_FindJumpLink(int area1, int area2)
{
    if (!AAS_AreaOnGround(area1) || !AAS_AreaOnGround(area2) || AAS_AreaCrouchOnly(area1) ||
        AAS_AreaCrouchOnly(area2))
        return 0;
    float maxdist = 2 * AAS_MaxJumpDistance(aassettings.phys_jumpvel);
    float maxheight = AAS_MaxJumpHeight(aassettings.phys_jumpvel);
    const AASArea *a1 = AAS_Area(area1), *a2 = AAS_Area(area2);
    if (!AAS_BoxesNearXY(a1, a2, maxdist) || a2->mins[2] > a1->maxs[2] + maxheight)
        return 0;
    float best = 999999;
    vec3f_t starta = {0, 0, 0}, startb = {0, 0, 0}, enda = {0, 0, 0}, endb = {0, 0, 0};
    AAS_ForGroundEdgePairs(a1, a2, [&](const AASFace *f1, int e1, const AASFace *f2, int e2) {
        best = AAS_NearestEdgePoints(AAS_Vertex(e1, 0), AAS_Vertex(e1, 1), AAS_Vertex(e2, 0), AAS_Vertex(e2, 1),
                                     &aasworld.planes[f1->plane], &aasworld.planes[f2->plane], starta, enda,
                                     startb, endb, best);
    });
    vec3f_t start, end;
    AAS_Midpoint(starta, startb, start);
    AAS_Midpoint(enda, endb, end);
    if (!(best > 4 && best < maxdist))
        return 0;

    float speed;
    int kind;
    if (best <= 48 && fabsf(start[2] - end[2]) < 8) {
        speed = 400;
        kind = TRAVEL_KIND_LEDGE_DROP;
    } else if (AAS_HorizontalJumpSpeed(0, start, end, &speed)) {
        speed *= 1.2f;
        kind = TRAVEL_KIND_LEDGE_DROP;
    } else {
        if (!AAS_HorizontalJumpSpeed(aassettings.phys_jumpvel, start, end, &speed))
            return 0;
        speed *= 1.05f;
        kind = TRAVEL_KIND_JUMP;
        if (AAS_HorizontalDistance(start, end) < 10)
            return 0;
    }

    vec3f_t dir, test;
    Vec3_Sub(end, start, dir);
    Vec3_Normalize(dir);
    Vec3_Add(start, dir, test);
    if (AAS_GroundBeside(test))
        return 0;
    Vec3_Sub(end, dir, test);
    if (AAS_GroundBeside(test))
        return 0;

    vec3f_t cmdmove = {0, 0, kind == TRAVEL_KIND_JUMP ? aassettings.phys_jumpvel : 0.0f};
    vec3f_t h = {end[0] - start[0], end[1] - start[1], 0}, sideward;
    Vec3_Normalize(h);
    Vec3_Cross(h, up, sideward);
    int stopevent = MOVESTOP_HIT_GROUND | MOVESTOP_ENTER_WATER | MOVESTOP_ENTER_SLIME | MOVESTOP_ENTER_LAVA |
                    MOVESTOP_HIT_GROUND_DAMAGE;
    if (!AAS_IsClusterPortalArea(area1) && !AAS_IsClusterPortalArea(area2))
        stopevent |= MOVESTOP_TOUCH_CLUSTERPORTAL;
    int landed = 0;
    for (int t = 0; t < 3 && !landed; t++) {
        vec3f_t target;
        Vec3_Copy(end, target);
        if (t == 1)
            Vec3_Add(target, sideward, target);
        else if (t == 2)
            Vec3_Sub(target, sideward, target);
        vec3f_t hdir = {target[0] - start[0], target[1] - start[1], 0}, velocity;
        Vec3_Normalize(hdir);
        Vec3_Scale(hdir, speed, velocity);
        AASMovePrediction move;
        AAS_RunMovementPrediction(&move, -1, start, PRESENCEKIND_NORMAL, 1, velocity, cmdmove, 3, 30, 0.1f,
                                  stopevent, 0, 0);
        if (move.frames >= 30 || (move.reason & (MOVESTOP_ENTER_SLIME | MOVESTOP_ENTER_LAVA)) ||
            (move.reason & MOVESTOP_TOUCH_CLUSTERPORTAL))
            return 0;
        vec3f_t back;
        Vec3_MulAdd(move.stoppoint, -64, hdir, back);
        back[2] += 1;
        int areas[10];
        int count = AAS_TraceAreas(move.stoppoint, back, areas, nullptr, 10);
        for (int a = 0; a < count; a++)
            if (areas[a] == area2)
                landed = 1;
    }
    if (!landed)
        return 0;

    float rise = end[2] - start[2];
    float time;
    if (kind == TRAVEL_KIND_LEDGE_DROP && rise > AAS_HorizontalDistance(start, end))
        time = aassettings.rs_startwalkoffledge + rise * 50 / aassettings.phys_gravity;
    else
        time = aassettings.rs_startjump + Vec3_Distance(start, end) * 240 / aassettings.phys_maxwalkvelocity;
    if (!AAS_IsJumpPadArea(area2))
        time += AAS_FallDamageExtra(start[2] - end[2], 0);
    AAS_NewAreaLink(area1, area2, 0, 0, start, end, kind, time);
    return 0;
}

// ---------------------------------------------------------------------------
// Ladders

static int AAS_VerticalPlane(const AASPlane *plane)
{
    return fabsf(Vec3_Dot(plane->normal, up)) < 0.1f;
}

int AAS_FindLadderLinks(int area1, int area2)
{
    if (!AAS_AreaHasLadder(area1) || !AAS_AreaHasLadder(area2))
        return 0;
    float maxheight = AAS_MaxJumpHeight(aassettings.phys_jumpvel);
    const AASArea *a1 = AAS_Area(area1), *a2 = AAS_Area(area2);
    float bestarea1 = -9999, bestarea2 = -9999;
    int ladderface1 = 0, ladderface2 = 0, sharededge = 0, chosen = 0;
    for (int i = 0; i < a1->facecount; i++) {
        int entry1 = AAS_FaceEntry(a1, i);
        const AASFace *f1 = AAS_FaceOf(entry1);
        if (!(f1->faceflags & FACEFLAG_LADDER))
            continue;
        for (int j = 0; j < a2->facecount; j++) {
            int entry2 = AAS_FaceEntry(a2, j);
            const AASFace *f2 = AAS_FaceOf(entry2);
            if (!(f2->faceflags & FACEFLAG_LADDER))
                continue;
            int shared = 0;
            for (int k = 0; k < f1->edgecount && !shared; k++) {
                int e1 = AAS_EdgeEntry(f1, k);
                for (int l = 0; l < f2->edgecount; l++)
                    if (abs(e1) == abs(AAS_EdgeEntry(f2, l))) {
                        shared = e1;
                        break;
                    }
            }
            if (!shared)
                continue;
            float s1 = AAS_FaceArea(f1), s2 = AAS_FaceArea(f2);
            if (s1 > bestarea1 && s2 > bestarea2) {
                bestarea1 = s1;
                bestarea2 = s2;
                ladderface1 = entry1;
                ladderface2 = entry2;
                sharededge = shared;
                chosen = 1;
            }
        }
    }
    if (!chosen)
        return 0;
    const AASFace *lf1 = AAS_FaceOf(ladderface1), *lf2 = AAS_FaceOf(ladderface2);
    int side = sharededge < 0;
    const float *a = AAS_Vertex(sharededge, side), *b = AAS_Vertex(sharededge, 1 - side);
    vec3f_t mid, ab, dir, point1, point2;
    AAS_Midpoint(a, b, mid);
    const AASPlane *plane1 = &aasworld.planes[lf1->plane ^ (ladderface1 < 0 ? 1 : 0)];
    const AASPlane *plane2 = &aasworld.planes[lf2->plane ^ (ladderface2 < 0 ? 1 : 0)];
    Vec3_Sub(b, a, ab);
    Vec3_Cross(plane1->normal, ab, dir);
    Vec3_Normalize(dir);
    Vec3_MulAdd(mid, -32, dir, point1);
    Vec3_MulAdd(mid, 32, dir, point2);
    if (!AAS_VerticalPlane(plane1))
        return 0;

    vec3f_t end;
    if (AAS_VerticalPlane(plane2) && Vec3_Dot(plane1->normal, plane2->normal) > 0.7f &&
        fabsf(Vec3_Dot(ab, up)) < 0.7f) {
        Vec3_MulAdd(point2, -3, plane1->normal, end);
        if (!AAS_NewAreaLink(area1, area2, ladderface1, abs(sharededge), point1, end, TRAVEL_KIND_LADDER, 10))
            return 0;
        Vec3_MulAdd(point1, -3, plane1->normal, end);
        if (!AAS_NewAreaLink(area2, area1, ladderface2, abs(sharededge), point2, end, TRAVEL_KIND_LADDER, 10))
            return 0;
        return 1;
    }
    if (lf2->faceflags & FACEFLAG_GROUND) {
        Vec3_Copy(point2, end);
        end[2] += 16;
        Vec3_MulAdd(end, -15, plane1->normal, end);
        if (!AAS_NewAreaLink(area1, area2, ladderface1, abs(sharededge), point1, end, TRAVEL_KIND_LADDER, 10))
            return 0;
        if (!AAS_NewAreaLink(area2, area1, ladderface2, abs(sharededge), point2, point1, TRAVEL_KIND_LEDGE_DROP, 10))
            return 0;
        return 1;
    }

    // The foot of the ladder: whatever area lies under its lowest edge.
    float lowest = 99999;
    int lowestedge = 0;
    vec3f_t lowpoint = {0, 0, 0};
    for (int k = 0; k < lf1->edgecount; k++) {
        int e = abs(AAS_EdgeEntry(lf1, k));
        vec3f_t m;
        AAS_Midpoint(AAS_Vertex(e, 0), AAS_Vertex(e, 1), m);
        if (m[2] < lowest) {
            lowest = m[2];
            lowestedge = e;
            Vec3_Copy(m, lowpoint);
        }
    }
    const AASPlane *stored1 = &aasworld.planes[lf1->plane];
    vec3f_t start, down;
    Vec3_MulAdd(lowpoint, 5, stored1->normal, start);
    Vec3_Copy(start, down);
    down[2] -= 100;
    start[2] += 5;
    AASBoxTrace trace = AAS_TraceBoundingBox(start, down, PRESENCEKIND_NORMAL, -1);
    vec3f_t stop;
    Vec3_Copy(trace.stoppoint, stop);
    stop[2] += 1;
    int foot = AAS_PointAreaNum(stop);
    if (!foot || foot == area1)
        return 0;
    const AASArea *footarea = AAS_Area(foot);
    for (int i = 0; i < footarea->facecount; i++) {
        const AASFace *face = AAS_FaceOf(AAS_FaceEntry(footarea, i));
        if ((face->faceflags & FACEFLAG_LADDER) && AAS_VerticalPlane(&aasworld.planes[face->plane]))
            return 0;
    }
    if (AAS_ReachLinkExists(area1, foot) || AAS_ReachLinkExists(foot, area1) || start[2] - stop[2] >= maxheight)
        return 0;
    if (!AAS_NewAreaLink(area1, foot, ladderface1, lowestedge, lowpoint, stop, TRAVEL_KIND_LADDER, 10))
        return 0;
    Vec3_MulAdd(lowpoint, -5, stored1->normal, end);
    end[2] += 10;
    if (!AAS_NewAreaLink(foot, area1, ladderface1, lowestedge, stop, end, TRAVEL_KIND_JUMP, 10))
        return 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Grapple and weapon jump

// A point on area 1's floor below its centre, where grapple pulls and
// weapon jumps toward area 2 start; 0 when area 2 lies wholly below area 1
// or the drop from the centre starts solid.
static int AAS_MoveStartPoint(int area1, int area2, float *start)
{
    if (aasworld.areas[area2].maxs[2] < aasworld.areas[area1].mins[2])
        return 0;
    const float *center = aasworld.areas[area1].center;
    if (!AAS_PointAreaNum(center))
        BotLogPrint("area %d center %f %f %f in solid?\r\n", area1, center[0], center[1], center[2]);
    vec3f_t down;
    Vec3_Copy(center, down);
    down[2] -= 1000;
    AASBoxTrace trace = AAS_TraceBoundingBox(center, down, PRESENCEKIND_CROUCH, -1);
    if (trace.solidatstart)
        return 0;
    Vec3_Copy(trace.stoppoint, start);
    return 1;
}

int AAS_FindGrappleLinks(int area1, int area2)
{
    if (!AAS_AreaOnGround(area1) || !(aasworld.areasettings[area1].presencetype & PRESENCEKIND_NORMAL) ||
        AAS_AreaInLiquid(area1))
        return 0;
    const AASArea *a2 = AAS_Area(area2);
    vec3f_t start;
    if (!AAS_MoveStartPoint(area1, area2, start))
        return 0;
    const float tan15 = tanf(0.2617994f);
    for (int i = 0; i < a2->facecount; i++) {
        int entry = AAS_FaceEntry(a2, i);
        const AASFace *face = AAS_FaceOf(entry);
        if (!(face->faceflags & FACEFLAG_SOLID))
            continue;
        const AASPlane *plane = &aasworld.planes[face->plane];
        vec3f_t v, center, d;
        Vec3_Sub(AAS_Vertex(AAS_EdgeEntry(face, 0), 0), start, v);
        if (Vec3_Dot(plane->normal, v) > 0)
            continue;
        AAS_FaceCenter(abs(entry), center);
        if (center[2] < start[2] + 64)
            continue;
        if (-plane->normal[2] < 0)
            continue;
        Vec3_Sub(center, start, d);
        float rise = d[2];
        float h = sqrtf(d[0] * d[0] + d[1] * d[1]);
        if (h == 0 || h > 2000 || rise / h < tan15)
            continue;
        vec3f_t behind;
        Vec3_MulAdd(center, -500, plane->normal, behind);
        BotWorldTrace wall;
        AAS_WorldTrace(&wall, center, nullptr, nullptr, behind, 0, 1);
        if ((wall.surfaceFlags & 0x4) || wall.fraction * 500 > 32)
            continue;
        vec3f_t from, dn;
        Vec3_Copy(d, dn);
        Vec3_Normalize(dn);
        Vec3_MulAdd(start, 4, dn, from);
        AASBoxTrace reach = AAS_TraceBoundingBox(from, wall.endPoint, PRESENCEKIND_NORMAL, -1);
        if (Vec3_Distance(reach.stoppoint, center) > 24)
            continue;
        vec3f_t fallend;
        Vec3_Copy(reach.stoppoint, fallend);
        fallend[2] -= AAS_FallDamageDistance();
        AASBoxTrace fall = AAS_TraceBoundingBox(reach.stoppoint, fallend, PRESENCEKIND_NORMAL, -1);
        if (fall.fraction >= 1)
            continue;
        int landing = AAS_PointAreaNum(fall.stoppoint);
        if ((aasworld.areasettings[landing].contents & (AREACONTENT_SLIME | AREACONTENT_LAVA)) || landing == area1 ||
            AAS_ReachLinkExists(area1, landing) || !AAS_AreaOnGround(landing))
            continue;
        int areas[20];
        int count = AAS_TraceAreas(start, wall.endPoint, areas, nullptr, 20);
        if (count >= 20)
            continue;
        int portal = 0;
        for (int a = 0; a < count; a++)
            if (AAS_IsClusterPortalArea(areas[a]))
                portal = 1;
        if (portal)
            continue;
        float time = aassettings.rs_startgrapple + Vec3_Distance(wall.endPoint, start) * 0.25f;
        if (!AAS_NewAreaLink(area1, landing, entry, 0, start, wall.endPoint, TRAVEL_KIND_GRAPPLE, time))
            return 0;
    }
    return 0;
}

int AAS_FindWeaponJumpLink(int area1, int area2)
{
    if (!AAS_AreaOnGround(area1) || AAS_AreaInLiquid(area1) || !AAS_AreaOnGround(area2) ||
        !(aasworld.areasettings[area2].areaflags & AREAFLAG_WEAPONJUMP))
        return 0;
    const AASArea *a2 = AAS_Area(area2);
    vec3f_t start;
    if (!AAS_MoveStartPoint(area1, area2, start))
        return 0;
    for (int i = 0; i < a2->facecount; i++) {
        int entry = AAS_FaceEntry(a2, i);
        const AASFace *face = AAS_FaceOf(entry);
        if (!(face->faceflags & FACEFLAG_GROUND))
            continue;
        vec3f_t center;
        AAS_FaceCenter(abs(entry), center);
        if (center[2] < start[2] + 64)
            continue;
        float zvel = AAS_RocketJumpLift(start), speed;
        if (!AAS_HorizontalJumpSpeed(zvel, start, center, &speed) || speed >= 300)
            continue;
        vec3f_t dir = {center[0] - start[0], center[1] - start[1], 0}, cmdmove, velocity = {0, 0, zvel};
        Vec3_Normalize(dir);
        Vec3_Scale(dir, speed, cmdmove);
        AASMovePrediction move;
        AAS_RunMovementPrediction(&move, -1, start, PRESENCEKIND_NORMAL, 1, velocity, cmdmove, 30, 30, 0.1f,
                                  0x4BD, area2, 0);
        if (move.frames < 30 && !(move.reason & 0x38) && (move.reason & 0x480))
            return AAS_NewAreaLink(area1, area2, 0, 0, start, center, TRAVEL_KIND_ROCKET_JUMP,
                                   aassettings.rs_rocketjump) != nullptr;
    }
    return 0;
}
