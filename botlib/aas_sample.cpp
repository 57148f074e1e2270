// Geometric questions asked of the navigation data: the area of a point,
// the areas a segment crosses, how far a body can move along a segment
// before it leaves the areas that fit it or hits an entity, the areas a box
// touches; and the links that put entities into the areas their boxes
// touch, so that box traces can stop at them.
#include <math.h>
#include <string.h>

#include "botlib/bl_aas.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_main.h"

namespace {

const float presenceNormalMins[3] = {-15, -15, -24};
const float presenceNormalMaxs[3] = {15, 15, 32};
const float presenceCrouchMins[3] = {-15, -15, -24};
const float presenceCrouchMaxs[3] = {15, 15, 8};

// Distance in front of a node's plane that a split point of a box trace is
// kept, and how far the stop point is moved back along the trace: a body
// never ends exactly on a plane it could then be found behind.
const float TRACE_PLANE_OFFSET = 0.125f;

// The engine contents an entity blocks a body with: solid and player clip.
const int ENTITY_TRACE_CONTENTS = 0x10001;

struct TraceEntry {
    vec3f_t start;
    vec3f_t end;
    int planenum;
    int nodenum;
};

const AASPlane &PlaneOf(int planenum)
{
    return aasworld.planes[planenum];
}

float PlaneDistance(int planenum, const vec3f_t point)
{
    const AASPlane &p = PlaneOf(planenum);
    return Vec3_Dot(p.normal, point) - p.dist;
}

bool AAS_AreaNumberValid(int area)
{
    return area > 0 && area < aasworld.numareas;
}

AASLink *AAS_AllocLink(void)
{
    AASLink *link = aasworld.freelinks;
    if (!link)
        return nullptr;
    aasworld.freelinks = link->nextinarea;
    if (aasworld.freelinks)
        aasworld.freelinks->previnarea = nullptr;
    aasworld.numfreelinks--;
    return link;
}

void AAS_DeAllocLink(AASLink *link)
{
    link->nextofentity = nullptr;
    link->prevofentity = nullptr;
    link->previnarea = nullptr;
    link->nextinarea = aasworld.freelinks;
    if (aasworld.freelinks)
        aasworld.freelinks->previnarea = link;
    aasworld.freelinks = link;
    aasworld.numfreelinks++;
}

// Trace stop at an entry: an area that does not fit the body, or solid.
void AAS_StopTrace(AASBoxTrace &trace, TraceEntry &entry, const vec3f_t start, const vec3f_t end, int area)
{
    vec3f_t dir;
    Vec3_Sub(end, start, dir);
    float length = Vec3_Normalize(dir);
    if (Vec3_Compare(entry.start, start)) {
        trace.solidatstart = 1;
        trace.fraction = 0;
    } else {
        trace.solidatstart = 0;
        vec3f_t travelled;
        Vec3_Sub(entry.start, start, travelled);
        trace.fraction = length > 0 ? Vec3_Length(travelled) / length : 0;
        Vec3_MulAdd(entry.start, -TRACE_PLANE_OFFSET, dir, entry.start);
    }
    Vec3_Copy(entry.start, trace.stoppoint);
    trace.entity = 0;
    trace.area = area;
    trace.planenum = entry.planenum;
    if (Vec3_Dot(PlaneOf(entry.planenum).normal, dir) > 0)
        trace.planenum ^= 1;
}

// Entities linked in the area against the whole trace; true when one was
// hit (the trace then holds the result).
bool AAS_TraceEntitiesInArea(AASBoxTrace &trace, int area, const vec3f_t start, const vec3f_t end, int presence,
                             int passEntity)
{
    if (!aasworld.arealinkedentities)
        return false;
    vec3f_t mins, maxs;
    AAS_PresenceTypeBoundingBox(presence, mins, maxs);
    BotWorldTrace best;
    memset(&best, 0, sizeof(best));
    best.fraction = 1;
    bool hit = false;
    for (AASLink *link = aasworld.arealinkedentities[area]; link; link = link->nextinarea) {
        if (link->entity == passEntity)
            continue;
        if (AAS_EntityTraceCloser(link->entity, start, mins, maxs, end, ENTITY_TRACE_CONTENTS, &best))
            hit = true;
    }
    if (!hit)
        return false;
    trace.solidatstart = best.startSolid;
    Vec3_Copy(best.endPoint, trace.stoppoint);
    trace.entity = best.entity;
    trace.area = 0;
    trace.planenum = 0;
    if (!trace.solidatstart) {
        vec3f_t d, t;
        Vec3_Sub(end, start, d);
        Vec3_Sub(trace.stoppoint, start, t);
        float length = Vec3_Length(d);
        trace.fraction = length > 0 ? Vec3_Length(t) / length : 0;
    }
    return true;
}

// Splits the top entry of a node walk at a fraction of its segment: the
// entry becomes the far part (behind the node's plane, seen from the
// entry's start) and the near part is pushed on top of it.  False when the
// stack is full (the message printed).
bool AAS_SplitTraceEntry(TraceEntry *stack, int &top, const AASNode &node, bool startInFront, float fraction,
                         const char *overflow)
{
    if (top >= AAS_TRACE_STACK - 1) {
        BotImport_Print(BOTPRINT_ERROR, "%s", overflow);
        return false;
    }
    TraceEntry &e = stack[top - 1];
    vec3f_t mid, delta;
    Vec3_Sub(e.end, e.start, delta);
    Vec3_MulAdd(e.start, fraction, delta, mid);
    TraceEntry &nearEntry = stack[top];
    Vec3_Copy(e.start, nearEntry.start);
    Vec3_Copy(mid, nearEntry.end);
    nearEntry.planenum = e.planenum;
    nearEntry.nodenum = startInFront ? node.children[0] : node.children[1];
    Vec3_Copy(mid, e.start);
    e.planenum = node.plane;
    e.nodenum = startInFront ? node.children[1] : node.children[0];
    top++;
    return true;
}

}  // namespace

void AAS_PresenceTypeBoundingBox(int kind, float *mins, float *maxs)
{
    if (kind == PRESENCEKIND_NORMAL) {
        Vec3_Copy(presenceNormalMins, mins);
        Vec3_Copy(presenceNormalMaxs, maxs);
        return;
    }
    if (kind != PRESENCEKIND_CROUCH)
        BotImport_Print(BOTPRINT_FATAL, "AAS_PresenceTypeBoundingBox: unknown presence type\n");
    Vec3_Copy(presenceCrouchMins, mins);
    Vec3_Copy(presenceCrouchMaxs, maxs);
}

int AAS_PointAreaNum(const float *point)
{
    if (!aasworld.loaded) {
        BotImport_Print(BOTPRINT_ERROR, "AAS_PointAreaNum: aas not loaded\n");
        return 0;
    }
    if (aasworld.numnodes < 2)
        return 0;
    int node = 1;
    while (node > 0) {
        const AASNode &n = aasworld.nodes[node];
        node = PlaneDistance(n.plane, point) > 0 ? n.children[0] : n.children[1];
    }
    return node < 0 ? -node : 0;
}

int AAS_ReachAreaIndex(const float *point)
{
    if (!aasworld.initialized)
        return 0;
    if (!point) {
        int total = 0;
        for (int i = 0; i < aasworld.numclusters; i++)
            total += aasworld.clusters[i].reachareacount;
        return total;
    }
    int area = AAS_PointAreaNum(point);
    if (!area || !aasworld.areasettings[area].reachcount)
        return 0;
    int cluster = aasworld.areasettings[area].cluster;
    int index = aasworld.areasettings[area].clusterindex;
    if (cluster < 0) {
        const AASPortal &portal = aasworld.portals[-cluster];
        cluster = portal.frontcluster;
        index = portal.clusterindex[0];
    }
    int sum = 0;
    for (int i = 0; i < cluster && i < aasworld.numclusters; i++)
        sum += aasworld.clusters[i].reachareacount;
    return sum + index;
}

int AAS_AreaCluster(int area)
{
    if (!AAS_AreaNumberValid(area)) {
        BotImport_Print(BOTPRINT_ERROR, "AAS_AreaCluster: invalid area number\n");
        return 0;
    }
    return aasworld.areasettings[area].cluster;
}

int AAS_AreaPresenceType(int area)
{
    if (!aasworld.loaded)
        return 0;
    if (!AAS_AreaNumberValid(area)) {
        BotImport_Print(BOTPRINT_ERROR, "AAS_AreaPresenceType: invalid area number\n");
        return 0;
    }
    return aasworld.areasettings[area].presencetype;
}

int AAS_PresenceAtPoint(const vec3f_t point)
{
    if (!aasworld.loaded)
        return 0;
    int area = AAS_PointAreaNum(point);
    if (!area)
        return PRESENCEKIND_NONE;
    return aasworld.areasettings[area].presencetype;
}

AASBoxTrace AAS_TraceBoundingBox(const vec3f_t start, const vec3f_t end, int presenceKind, int passEntity)
{
    AASBoxTrace trace;
    memset(&trace, 0, sizeof(trace));
    if (!aasworld.loaded || aasworld.numnodes < 2)
        return trace;
    TraceEntry stack[AAS_TRACE_STACK];
    int top = 0;
    Vec3_Copy(start, stack[0].start);
    Vec3_Copy(end, stack[0].end);
    stack[0].planenum = 0;
    stack[0].nodenum = 1;
    top = 1;
    while (top > 0) {
        TraceEntry &e = stack[top - 1];
        if (e.nodenum < 0) {
            int area = -e.nodenum;
            if (!(aasworld.areasettings[area].presencetype & presenceKind)) {
                AAS_StopTrace(trace, e, start, end, area);
                return trace;
            }
            if (passEntity >= 0 && AAS_TraceEntitiesInArea(trace, area, start, end, presenceKind, passEntity))
                return trace;
            trace.previousarea = area;
            top--;
            continue;
        }
        if (e.nodenum == 0) {
            AAS_StopTrace(trace, e, start, end, 0);
            return trace;
        }
        const AASNode &node = aasworld.nodes[e.nodenum];
        float front = PlaneDistance(node.plane, e.start);
        float back = PlaneDistance(node.plane, e.end);
        if (front >= 0 && back >= 0) {
            e.nodenum = node.children[0];
            continue;
        }
        if (front < 0 && back < 0) {
            e.nodenum = node.children[1];
            continue;
        }
        if (front == back)
            front -= 0.001f;
        float fraction = (front >= 0 ? front - TRACE_PLANE_OFFSET : front + TRACE_PLANE_OFFSET) / (front - back);
        if (fraction < 0)
            fraction = 0.001f;
        else if (fraction > 1)
            fraction = 0.999f;
        if (!AAS_SplitTraceEntry(stack, top, node, front >= 0, fraction, "AAS_TraceBoundingBox: stack overflow\n"))
            return trace;
    }
    trace.solidatstart = 0;
    trace.fraction = 1;
    Vec3_Copy(end, trace.stoppoint);
    trace.entity = 0;
    trace.area = 0;
    trace.planenum = 0;
    return trace;
}

int AAS_TraceAreas(const float *start, const float *end, int *areas, float (*points)[3], int max)
{
    if (max > 0)
        areas[0] = 0;
    if (!aasworld.loaded || max <= 0 || aasworld.numnodes < 2)
        return 0;
    TraceEntry stack[AAS_TRACE_STACK];
    Vec3_Copy(start, stack[0].start);
    Vec3_Copy(end, stack[0].end);
    stack[0].planenum = 0;
    stack[0].nodenum = 1;
    int top = 1;
    int count = 0;
    while (top > 0) {
        TraceEntry &e = stack[top - 1];
        if (e.nodenum < 0) {
            areas[count] = -e.nodenum;
            if (points)
                Vec3_Copy(e.start, points[count]);
            if (++count >= max)
                return count;
            top--;
            continue;
        }
        if (e.nodenum == 0) {
            top--;
            continue;
        }
        const AASNode &node = aasworld.nodes[e.nodenum];
        float front = PlaneDistance(node.plane, e.start);
        float back = PlaneDistance(node.plane, e.end);
        if (front > 0 && back > 0) {
            e.nodenum = node.children[0];
            continue;
        }
        if (front <= 0 && back <= 0) {
            e.nodenum = node.children[1];
            continue;
        }
        float fraction = front / (front - back);
        if (fraction < 0)
            fraction = 0;
        else if (fraction > 1)
            fraction = 1;
        if (!AAS_SplitTraceEntry(stack, top, node, front >= 0, fraction, "AAS_TraceAreas: stack overflow\n"))
            return count;
    }
    return count;
}

AASLink *AAS_LinkEntity(const vec3f_t absMins, const vec3f_t absMaxs, int entity)
{
    if (!aasworld.loaded) {
        BotImport_Print(BOTPRINT_ERROR, "AAS_LinkEntity: aas not loaded\n");
        return nullptr;
    }
    if (!aasworld.arealinkedentities || aasworld.numnodes < 2)
        return nullptr;
    AASLink *first = nullptr;
    int stack[AAS_TRACE_STACK];
    int top = 0;
    stack[top++] = 1;
    while (top > 0) {
        int nodenum = stack[--top];
        if (nodenum < 0) {
            int area = -nodenum;
            bool linked = false;
            for (AASLink *l = first; l; l = l->nextofentity)
                if (l->area == area) {
                    linked = true;
                    break;
                }
            if (linked)
                continue;
            AASLink *link = AAS_AllocLink();
            if (!link) {
                if (botlibglobals.developer)
                    BotImport_Print(BOTPRINT_FATAL, "empty aas link heap\n");
                return first;
            }
            link->entity = entity;
            link->area = area;
            link->previnarea = nullptr;
            link->nextinarea = aasworld.arealinkedentities[area];
            if (link->nextinarea)
                link->nextinarea->previnarea = link;
            aasworld.arealinkedentities[area] = link;
            link->prevofentity = nullptr;
            link->nextofentity = first;
            if (first)
                first->prevofentity = link;
            first = link;
            continue;
        }
        if (nodenum == 0)
            continue;
        const AASNode &node = aasworld.nodes[nodenum];
        const AASPlane &plane = PlaneOf(node.plane);
        vec3f_t along, against;
        for (int i = 0; i < 3; i++) {
            along[i] = plane.normal[i] >= 0 ? absMaxs[i] : absMins[i];
            against[i] = plane.normal[i] >= 0 ? absMins[i] : absMaxs[i];
        }
        bool front = Vec3_Dot(plane.normal, along) - plane.dist >= 0;
        bool back = Vec3_Dot(plane.normal, against) - plane.dist < 0;
        if (top + (front ? 1 : 0) + (back ? 1 : 0) >= AAS_TRACE_STACK) {
            BotImport_Print(BOTPRINT_ERROR, "AAS_LinkEntity: stack overflow\n");
            return first;
        }
        if (front)
            stack[top++] = node.children[0];
        if (back)
            stack[top++] = node.children[1];
    }
    return first;
}

AASLink *AAS_LinkPresenceBox(const vec3f_t absMins, const vec3f_t absMaxs, int entity, int presenceKind)
{
    vec3f_t pmins, pmaxs, mins, maxs;
    AAS_PresenceTypeBoundingBox(presenceKind, pmins, pmaxs);
    Vec3_Sub(absMins, pmaxs, mins);
    Vec3_Sub(absMaxs, pmins, maxs);
    return AAS_LinkEntity(mins, maxs, entity);
}

void AAS_UnlinkAreaLinks(AASLink *first)
{
    for (AASLink *link = first, *next; link; link = next) {
        next = link->nextofentity;
        if (link->previnarea)
            link->previnarea->nextinarea = link->nextinarea;
        else if (aasworld.arealinkedentities)
            aasworld.arealinkedentities[link->area] = link->nextinarea;
        if (link->nextinarea)
            link->nextinarea->previnarea = link->previnarea;
        AAS_DeAllocLink(link);
    }
}

int AAS_AreasTouchingBox(const float *absMins, const float *absMaxs, int *areas, int max)
{
    AASLink *links = AAS_LinkEntity(absMins, absMaxs, -1);
    int count = 0;
    for (AASLink *l = links; l && count < max; l = l->nextofentity)
        areas[count++] = l->area;
    AAS_UnlinkAreaLinks(links);
    return count;
}

int AAS_AreaInfo(int area, AASAreaInfo *out)
{
    if (!out)
        return 0;
    if (!AAS_AreaNumberValid(area)) {
        BotImport_Print(BOTPRINT_ERROR, "AAS_AreaInfo: areanum %d out of range\n", area);
        return 0;
    }
    const AASAreaSettings &s = aasworld.areasettings[area];
    const AASArea &a = aasworld.areas[area];
    out->contents = s.contents;
    out->flags = s.areaflags;
    out->presencetype = s.presencetype;
    out->cluster = s.cluster;
    Vec3_Copy(a.mins, out->mins);
    Vec3_Copy(a.maxs, out->maxs);
    Vec3_Copy(a.center, out->center);
    return (int)sizeof(AASAreaInfo);
}

AASPlane *AAS_PlaneByNumber(int plane)
{
    if (!aasworld.loaded || plane < 0 || plane >= aasworld.numplanes)
        return nullptr;
    return &aasworld.planes[plane];
}

int AAS_FaceContainsPointAlong(const AASFace *face, const vec3f_t normal, const vec3f_t point, float epsilon)
{
    if (!aasworld.loaded || !face)
        return 0;
    for (int i = 0; i < face->edgecount; i++) {
        int edgenum = aasworld.edgeindex[face->firstedgeindex + i];
        const AASEdge &edge = aasworld.edges[edgenum < 0 ? -edgenum : edgenum];
        int side = edgenum < 0;
        const float *a = aasworld.vertexes[edge.vertexes[side]];
        const float *b = aasworld.vertexes[edge.vertexes[!side]];
        vec3f_t dir, sep, rel;
        Vec3_Sub(b, a, dir);
        Vec3_Cross(dir, normal, sep);
        Vec3_Sub(point, a, rel);
        if (Vec3_Dot(rel, sep) < -epsilon)
            return 0;
    }
    return 1;
}

int AAS_FaceContainsPoint(int face, const vec3f_t point, float epsilon)
{
    if (!aasworld.loaded || face <= 0 || face >= aasworld.numfaces)
        return 0;
    const AASFace &f = aasworld.faces[face];
    return AAS_FaceContainsPointAlong(&f, PlaneOf(f.plane).normal, point, epsilon);
}

AASFace *AAS_AreaGroundFaceAt(int area, const vec3f_t point)
{
    if (!aasworld.loaded || !AAS_AreaNumberValid(area))
        return nullptr;
    const AASArea &a = aasworld.areas[area];
    for (int i = 0; i < a.facecount; i++) {
        int facenum = aasworld.faceindex[a.firstfaceindex + i];
        AASFace *face = &aasworld.faces[facenum < 0 ? -facenum : facenum];
        if (!(face->faceflags & FACEFLAG_GROUND))
            continue;
        const vec3f_t up = {0, 0, 1}, down = {0, 0, -1};
        const float *along = PlaneOf(face->plane).normal[2] < 0 ? down : up;
        if (AAS_FaceContainsPointAlong(face, along, point, 0.01f))
            return face;
    }
    return nullptr;
}

void AAS_FacePlaneOf(int face, vec3f_t normal, float *dist)
{
    const AASPlane &p = PlaneOf(aasworld.faces[face].plane);
    Vec3_Copy(p.normal, normal);
    *dist = p.dist;
}

AASFace *AAS_TraceEndFace(const AASBoxTrace *trace)
{
    if (trace->solidatstart || !AAS_AreaNumberValid(trace->previousarea))
        return nullptr;
    const AASArea &a = aasworld.areas[trace->previousarea];
    for (int i = 0; i < a.facecount; i++) {
        int facenum = aasworld.faceindex[a.firstfaceindex + i];
        if (facenum < 0)
            facenum = -facenum;
        AASFace *face = &aasworld.faces[facenum];
        if ((face->plane & ~1) == (trace->planenum & ~1) && AAS_FaceContainsPoint(facenum, trace->stoppoint, 0.01f))
            return face;
    }
    return nullptr;
}

float AAS_BoxCornerOffset(const vec3f_t normal, const vec3f_t mins, const vec3f_t maxs, int side)
{
    vec3f_t corner;
    for (int i = 0; i < 3; i++) {
        if (normal[i] > 0.001f)
            corner[i] = side ? maxs[i] : mins[i];
        else if (normal[i] < -0.001f)
            corner[i] = side ? mins[i] : maxs[i];
        else
            corner[i] = 0;
    }
    return -Vec3_Dot(normal, corner);
}

void AAS_LinkHeapStartup(void)
{
    if (!aasworld.linkheap) {
        int size = (int)LibVarRegisterValue("max_aaslinks", "6144");
        if (size < 0)
            size = 0;
        aasworld.linkheapsize = size;
        aasworld.linkheap = static_cast<AASLink *>(BotMemHunkAlloc((size ? size : 1) * (int)sizeof(AASLink)));
    }
    const int size = aasworld.linkheapsize;
    for (int i = 0; i < size; i++) {
        AASLink &l = aasworld.linkheap[i];
        l.entity = 0;
        l.area = 0;
        l.nextofentity = nullptr;
        l.prevofentity = nullptr;
        l.previnarea = i > 0 ? &aasworld.linkheap[i - 1] : nullptr;
        l.nextinarea = i + 1 < size ? &aasworld.linkheap[i + 1] : nullptr;
    }
    aasworld.freelinks = size ? &aasworld.linkheap[0] : nullptr;
    aasworld.numfreelinks = size;
}

void AAS_LinkHeapShutdown(void)
{
    BotMemFree(aasworld.linkheap);
    aasworld.linkheap = nullptr;
    aasworld.linkheapsize = 0;
    aasworld.freelinks = nullptr;
    aasworld.numfreelinks = 0;
}

void AAS_AreaLinkListsStartup(void)
{
    BotMemFree(aasworld.arealinkedentities);
    int count = aasworld.numareas > 0 ? aasworld.numareas : 1;
    aasworld.arealinkedentities = static_cast<AASLink **>(BotMemHunkAllocCleared(count * (int)sizeof(AASLink *)));
}

void AAS_AreaLinkListsShutdown(void)
{
    BotMemFree(aasworld.arealinkedentities);
    aasworld.arealinkedentities = nullptr;
}
