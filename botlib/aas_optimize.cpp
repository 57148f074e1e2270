// Shrinks the stored geometry before the navigation file is written: only
// the ladder faces (the one kind of face the running system reads after
// preparation) stay in the areas' face lists, with the edges and vertexes
// they use, renumbered densely.  Planes, nodes, area settings, portals and
// clusters are untouched, so point queries, traces and routing work as
// before.
#include <string.h>

#include "botlib/bl_aas.h"

namespace {

struct Optimized {
    int numvertexes;
    AASVertex *vertexes;
    int numedges;
    AASEdge *edges;
    int edgeindexsize;
    AASEdgeIndex *edgeindex;
    int numfaces;
    AASFace *faces;
    int faceindexsize;
    AASFaceIndex *faceindex;
    AASArea *areas;
    int *vertexmap;     // old -> new + 1 (0 not copied yet)
    int *edgemap;       // old -> new (0 not copied yet)
    int *facemap;
};

template <typename T>
T *AllocArray(int count)
{
    return static_cast<T *>(BotMemAllocCleared((count > 0 ? count : 1) * (int)sizeof(T)));
}

int AAS_OptimizeVertex(Optimized &o, int vertex)
{
    if (!o.vertexmap[vertex]) {
        Vec3_Copy(aasworld.vertexes[vertex], o.vertexes[o.numvertexes]);
        o.vertexmap[vertex] = ++o.numvertexes;
    }
    return o.vertexmap[vertex] - 1;
}

int AAS_OptimizeEdge(Optimized &o, int signedEdge)
{
    const int edge = signedEdge < 0 ? -signedEdge : signedEdge;
    if (!o.edgemap[edge]) {
        const AASEdge &old = aasworld.edges[edge];
        AASEdge &copy = o.edges[o.numedges];
        copy.vertexes[0] = AAS_OptimizeVertex(o, old.vertexes[0]);
        copy.vertexes[1] = AAS_OptimizeVertex(o, old.vertexes[1]);
        o.edgemap[edge] = o.numedges++;
    }
    return signedEdge < 0 ? -o.edgemap[edge] : o.edgemap[edge];
}

int AAS_OptimizeFace(Optimized &o, int signedFace)
{
    const int face = signedFace < 0 ? -signedFace : signedFace;
    const AASFace &old = aasworld.faces[face];
    if (!(old.faceflags & FACEFLAG_LADDER))
        return 0;
    if (!o.facemap[face]) {
        const int number = o.numfaces++;
        AASFace &copy = o.faces[number];
        copy = old;
        copy.firstedgeindex = o.edgeindexsize;
        copy.edgecount = 0;
        for (int i = 0; i < old.edgecount; i++) {
            o.edgeindex[o.edgeindexsize++] = AAS_OptimizeEdge(o, aasworld.edgeindex[old.firstedgeindex + i]);
            copy.edgecount++;
        }
        o.facemap[face] = number;
    }
    return signedFace < 0 ? -o.facemap[face] : o.facemap[face];
}

// A reachability's face or edge number in the old numbering, mapped; 0 for
// a number that was not kept (or that no array holds).
int AAS_MapNumber(const int *map, int count, int number)
{
    const int n = number < 0 ? -number : number;
    if (n <= 0 || n >= count)
        return 0;
    return number < 0 ? -map[n] : map[n];
}

}  // namespace

void AAS_OptimizeWorld(void)
{
    AASWorld &w = aasworld;
    Optimized o;
    memset(&o, 0, sizeof(o));
    o.vertexes = AllocArray<AASVertex>(w.numvertexes);
    o.edges = AllocArray<AASEdge>(w.numedges);
    o.edgeindex = AllocArray<AASEdgeIndex>(w.edgeindexsize);
    o.faces = AllocArray<AASFace>(w.numfaces);
    o.faceindex = AllocArray<AASFaceIndex>(w.faceindexsize);
    o.areas = AllocArray<AASArea>(w.numareas);
    o.vertexmap = AllocArray<int>(w.numvertexes);
    o.edgemap = AllocArray<int>(w.numedges);
    o.facemap = AllocArray<int>(w.numfaces);
    o.numedges = 1;     // edge 0 and face 0 are placeholders
    o.numfaces = 1;

    for (int i = 1; i < w.numareas; i++) {
        const AASArea &old = w.areas[i];
        AASArea &area = o.areas[i];
        area = old;
        area.firstfaceindex = o.faceindexsize;
        area.facecount = 0;
        for (int j = 0; j < old.facecount; j++) {
            int face = AAS_OptimizeFace(o, w.faceindex[old.firstfaceindex + j]);
            if (face) {
                o.faceindex[o.faceindexsize++] = face;
                area.facecount++;
            }
        }
    }
    for (int i = 0; i < w.reachabilitysize; i++) {
        AASReachability &r = w.reachability[i];
        const int kind = r.traveltype & TRAVEL_KIND_MASK;
        if (kind == TRAVEL_KIND_ELEVATOR || kind == TRAVEL_KIND_JUMP_PAD || kind == TRAVEL_KIND_BOBBING)
            continue;
        r.face = AAS_MapNumber(o.facemap, w.numfaces, r.face);
        r.edge = AAS_MapNumber(o.edgemap, w.numedges, r.edge);
    }

    BotMemFree(w.vertexes);
    BotMemFree(w.edges);
    BotMemFree(w.edgeindex);
    BotMemFree(w.faces);
    BotMemFree(w.faceindex);
    BotMemFree(w.areas);
    w.vertexes = o.vertexes;
    w.numvertexes = o.numvertexes;
    w.edges = o.edges;
    w.numedges = o.numedges;
    w.edgeindex = o.edgeindex;
    w.edgeindexsize = o.edgeindexsize;
    w.faces = o.faces;
    w.numfaces = o.numfaces;
    w.faceindex = o.faceindex;
    w.faceindexsize = o.faceindexsize;
    w.areas = o.areas;
    BotMemFree(o.vertexmap);
    BotMemFree(o.edgemap);
    BotMemFree(o.facemap);
    BotImport_Print(BOTPRINT_MESSAGE, "AAS data optimized.\n");
}
