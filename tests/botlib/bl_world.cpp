#include "bl_world.h"

#include <algorithm>
#include <map>
#include <string.h>
#include <tuple>

#include "botlib/bl_reach.h"

namespace {

struct V3 {
    float v[3];
};

struct Builder {
    std::vector<V3> vertexes{V3{{0, 0, 0}}};
    std::vector<AASPlane> planes;
    std::vector<AASEdge> edges{{{0, 0}}};
    std::vector<int> edgeindex;
    std::vector<AASFace> faces{AASFace{}};
    std::vector<std::vector<int>> areafaces;   // signed face entries per area
    std::map<std::tuple<float, float, float>, int> vertexmap;
    std::map<std::pair<int, int>, int> edgemap;
    std::map<std::tuple<int, float>, int> planemap;

    int Vertex(const float *p)
    {
        auto key = std::make_tuple(p[0], p[1], p[2]);
        auto it = vertexmap.find(key);
        if (it != vertexmap.end())
            return it->second;
        vertexes.push_back(V3{{p[0], p[1], p[2]}});
        return vertexmap[key] = (int)vertexes.size() - 1;
    }

    // The plane with the normal +axis (negative false) at dist, or its twin
    // facing the other way (odd number).
    int Plane(int axis, float dist, bool negative)
    {
        auto key = std::make_tuple(axis, dist);
        auto it = planemap.find(key);
        int base;
        if (it != planemap.end()) {
            base = it->second;
        } else {
            base = (int)planes.size();
            AASPlane p{};
            p.normal[axis] = 1;
            p.dist = dist;
            p.type = axis;
            planes.push_back(p);
            AASPlane q{};
            q.normal[axis] = -1;
            q.dist = -dist;
            q.type = axis;
            planes.push_back(q);
            planemap[key] = base;
        }
        return base + (negative ? 1 : 0);
    }

    int EdgeEntry(int v0, int v1)
    {
        auto it = edgemap.find({v0, v1});
        if (it != edgemap.end())
            return it->second;
        it = edgemap.find({v1, v0});
        if (it != edgemap.end())
            return -it->second;
        edges.push_back({{v0, v1}});
        int e = (int)edges.size() - 1;
        edgemap[{v0, v1}] = e;
        return e;
    }

    // A rectangle on plane number `plane`, corners in order clockwise seen
    // from the front (the side the plane's normal points to).
    int Face(int plane, const float corners[4][3], int flags, int front, int back)
    {
        vec3f_t a, b, n;
        Vec3_Sub(corners[1], corners[0], a);
        Vec3_Sub(corners[2], corners[1], b);
        Vec3_Cross(a, b, n);
        int order[4] = {0, 1, 2, 3};
        if (Vec3_Dot(n, planes[plane].normal) > 0) {   // counter-clockwise: walk the other way
            order[1] = 3;
            order[3] = 1;
        }
        AASFace face{};
        face.plane = plane;
        face.faceflags = flags;
        face.edgecount = 4;
        face.firstedgeindex = (int)edgeindex.size();
        face.frontarea = front;
        face.backarea = back;
        for (int i = 0; i < 4; i++)
            edgeindex.push_back(EdgeEntry(Vertex(corners[order[i]]), Vertex(corners[order[(i + 1) % 4]])));
        faces.push_back(face);
        return (int)faces.size() - 1;
    }
};

void RectCorners(int axis, float at, const float *lo, const float *hi, float out[4][3])
{
    int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const float uv[4][2] = {{lo[u], lo[v]}, {hi[u], lo[v]}, {hi[u], hi[v]}, {lo[u], hi[v]}};
    for (int i = 0; i < 4; i++) {
        out[i][axis] = at;
        out[i][u] = uv[i][0];
        out[i][v] = uv[i][1];
    }
}

template <typename T>
T *HeapCopy(const std::vector<T> &v, int *count)
{
    *count = (int)v.size();
    size_t bytes = v.size() * sizeof(T);
    T *block = (T *)BotMemAllocCleared((int)bytes + 1);
    if (bytes)
        memcpy(block, v.data(), bytes);
    return block;
}

// The child for a region: -area when one box covers it, 0 when none touches
// it, else a node that cuts it at a box side strictly inside it.
int BuildKd(Builder &b, const std::vector<TestBox> &boxes, std::vector<AASNode> &nodes, const float region[2][3])
{
    std::vector<int> touching;
    for (int i = 0; i < (int)boxes.size(); i++) {
        bool touch = true;
        for (int k = 0; k < 3; k++)
            if (boxes[i].maxs[k] <= region[0][k] || boxes[i].mins[k] >= region[1][k])
                touch = false;
        if (touch)
            touching.push_back(i);
    }
    if (touching.empty())
        return 0;
    // Cut at the middle one of the box sides inside the region, on the axis
    // that has most of them, so the tree stays shallow.
    int bestaxis = -1;
    std::vector<float> best;
    for (int axis = 0; axis < 3; axis++) {
        std::vector<float> cuts;
        for (int i : touching)
            for (float c : {boxes[i].mins[axis], boxes[i].maxs[axis]})
                if (c > region[0][axis] && c < region[1][axis])
                    cuts.push_back(c);
        if (cuts.size() > best.size()) {
            best = cuts;
            bestaxis = axis;
        }
    }
    if (bestaxis >= 0) {
        std::sort(best.begin(), best.end());
        float c = best[best.size() / 2];
        int index = (int)nodes.size();
        nodes.push_back(AASNode{});
        nodes[index].plane = b.Plane(bestaxis, c, false);
        float front[2][3], back[2][3];
        memcpy(front, region, sizeof(front));
        memcpy(back, region, sizeof(back));
        front[0][bestaxis] = c;
        back[1][bestaxis] = c;
        int f = BuildKd(b, boxes, nodes, front);
        int k = BuildKd(b, boxes, nodes, back);
        nodes[index].children[0] = f;
        nodes[index].children[1] = k;
        return index;
    }
    // No side cuts the region: the one box touching it covers it.
    return -(touching[0] + 1);
}

}  // namespace

int TestWorld::Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    TestBox box{};
    Vec3_Set(box.mins, x0, y0, z0);
    Vec3_Set(box.maxs, x1, y1, z1);
    box.presencetype = PRESENCEKIND_NORMAL | PRESENCEKIND_CROUCH;
    boxes.push_back(box);
    return (int)boxes.size();
}

void TestWorld::Reach(int from, int to, int traveltype, int traveltime)
{
    TestReach r{};
    r.from = from;
    r.to = to;
    r.traveltype = traveltype;
    r.traveltime = traveltime;
    for (int i = 0; i < 3; i++) {
        r.start[i] = (boxes[from - 1].mins[i] + boxes[from - 1].maxs[i]) / 2;
        r.end[i] = (boxes[to - 1].mins[i] + boxes[to - 1].maxs[i]) / 2;
    }
    reaches.push_back(r);
}

void TestWorld::Build(const char *mapname)
{
    TestWorld_Free();
    Builder b;
    int n = (int)boxes.size();
    b.areafaces.resize(n + 1);
    std::vector<int> grounded(n + 1, 0), ladder(n + 1, 0);

    // Every side of every box: shared rectangles where a neighbour's side
    // lies on the same plane and overlaps, else one solid face.
    for (int i = 0; i < n; i++) {
        const TestBox &bi = boxes[i];
        for (int axis = 0; axis < 3; axis++) {
            for (int high = 0; high < 2; high++) {
                float at = high ? bi.maxs[axis] : bi.mins[axis];
                bool shared = false;
                for (int j = 0; j < n; j++) {
                    if (j == i)
                        continue;
                    const TestBox &bj = boxes[j];
                    float other = high ? bj.mins[axis] : bj.maxs[axis];
                    if (other != at)
                        continue;
                    float lo[3], hi[3];
                    bool overlap = true;
                    for (int k = 0; k < 3; k++) {
                        lo[k] = bi.mins[k] > bj.mins[k] ? bi.mins[k] : bj.mins[k];
                        hi[k] = bi.maxs[k] < bj.maxs[k] ? bi.maxs[k] : bj.maxs[k];
                        if (k != axis && lo[k] >= hi[k])
                            overlap = false;
                    }
                    if (!overlap)
                        continue;
                    shared = true;
                    if (j < i)
                        continue;   // made when the lower-numbered box was handled
                    // The plane faces +axis: its front is the box on the high side.
                    int plane = b.Plane(axis, at, false);
                    float corners[4][3];
                    RectCorners(axis, at, lo, hi, corners);
                    int front = high ? j + 1 : i + 1, back = high ? i + 1 : j + 1;
                    int face = b.Face(plane, corners, 0, front, back);
                    b.areafaces[front].push_back(face);
                    b.areafaces[back].push_back(-face);
                }
                if (shared)
                    continue;
                // A solid side, on the plane facing +axis like every face:
                // the box is its front on a min side, its back on a max side.
                int plane = b.Plane(axis, at, false);
                float corners[4][3];
                RectCorners(axis, at, bi.mins, bi.maxs, corners);
                int flags = FACEFLAG_SOLID;
                if (axis == 2 && !high && !bi.noground) {
                    flags |= FACEFLAG_GROUND;
                    grounded[i + 1] = 1;
                }
                int side = axis * 2 + high;
                if (axis < 2 && (bi.laddersides & (1 << side))) {
                    flags |= FACEFLAG_LADDER;
                    ladder[i + 1] = 1;
                }
                int face = b.Face(plane, corners, flags, high ? 0 : i + 1, high ? i + 1 : 0);
                b.areafaces[i + 1].push_back(high ? -face : face);
            }
        }
    }

    std::vector<int> faceindex;
    std::vector<AASArea> areas(n + 1, AASArea{});
    std::vector<AASAreaSettings> settings(n + 1, AASAreaSettings{});
    for (int a = 1; a <= n; a++) {
        const TestBox &box = boxes[a - 1];
        AASArea &area = areas[a];
        area.number = a;
        area.firstfaceindex = (int)faceindex.size();
        area.facecount = (int)b.areafaces[a].size();
        for (int f : b.areafaces[a])
            faceindex.push_back(f);
        for (int k = 0; k < 3; k++) {
            area.mins[k] = box.mins[k];
            area.maxs[k] = box.maxs[k];
            area.center[k] = (box.mins[k] + box.maxs[k]) / 2;
        }
        AASAreaSettings &s = settings[a];
        s.contents = box.contents;
        s.presencetype = box.presencetype;
        s.areaflags = box.areaflags | (grounded[a] ? AREAFLAG_GROUNDED : 0) | (ladder[a] ? AREAFLAG_LADDER : 0);
        if (box.contents & (AREACONTENT_WATER | AREACONTENT_LAVA | AREACONTENT_SLIME))
            s.areaflags |= AREAFLAG_LIQUID;
    }

    // Reachabilities, consecutive per leaving area in the order added.
    std::vector<AASReachability> reach(1, AASReachability{});
    for (int a = 1; a <= n; a++) {
        settings[a].firstreach = (int)reach.size();
        for (const TestReach &r : reaches) {
            if (r.from != a)
                continue;
            AASReachability rec{};
            rec.area = r.to;
            rec.face = r.face;
            rec.edge = r.edge;
            Vec3_Copy(r.start, rec.start);
            Vec3_Copy(r.end, rec.end);
            rec.traveltype = r.traveltype;
            rec.traveltime = (unsigned short)r.traveltime;
            reach.push_back(rec);
            settings[a].reachcount++;
        }
    }

    // Node tree: a kd tree cut at box sides until every leaf lies inside
    // one box (an area) or inside none (solid), so that each subtree only
    // ever cuts its own half-space, as a real partition does.
    std::vector<AASNode> nodes(1, AASNode{});
    float region[2][3];
    for (int k = 0; k < 3; k++) {
        region[0][k] = 1e9f;
        region[1][k] = -1e9f;
        for (const TestBox &box : boxes) {
            region[0][k] = box.mins[k] < region[0][k] ? box.mins[k] : region[0][k];
            region[1][k] = box.maxs[k] > region[1][k] ? box.maxs[k] : region[1][k];
        }
        region[0][k] -= 64;
        region[1][k] += 64;
    }
    int root = BuildKd(b, boxes, nodes, region);
    if (root <= 0) {
        // A single box (or none) still needs node 1 at the root.
        AASNode node{};
        node.plane = b.Plane(0, region[0][0], false);
        node.children[0] = root;
        node.children[1] = 0;
        nodes.push_back(node);
    }
    std::vector<AASPortal> portals(1, AASPortal{});
    std::vector<int> portalindex;
    std::vector<AASCluster> clusters(1, AASCluster{});
    if (singlecluster) {
        AASCluster c{};
        for (int pass = 0; pass < 2; pass++)
            for (int a = 1; a <= n; a++) {
                if ((settings[a].reachcount > 0) != (pass == 0))
                    continue;
                settings[a].cluster = 1;
                settings[a].clusterindex = c.areacount++;
                if (pass == 0)
                    c.reachareacount++;
            }
        clusters.push_back(c);
    }

    aasworld.bboxes = (AASBoundingBox *)BotMemAllocCleared((int)sizeof(AASBoundingBox) + 1);
    aasworld.numbboxes = 0;
    aasworld.vertexes = (AASVertex *)BotMemAllocCleared((int)(b.vertexes.size() * sizeof(AASVertex)) + 1);
    aasworld.numvertexes = (int)b.vertexes.size();
    memcpy(aasworld.vertexes, b.vertexes.data(), b.vertexes.size() * sizeof(AASVertex));
    aasworld.planes = HeapCopy(b.planes, &aasworld.numplanes);
    aasworld.edges = HeapCopy(b.edges, &aasworld.numedges);
    aasworld.edgeindex = HeapCopy(b.edgeindex, &aasworld.edgeindexsize);
    aasworld.faces = HeapCopy(b.faces, &aasworld.numfaces);
    aasworld.faceindex = HeapCopy(faceindex, &aasworld.faceindexsize);
    aasworld.areas = HeapCopy(areas, &aasworld.numareas);
    aasworld.areasettings = HeapCopy(settings, &aasworld.numareasettings);
    aasworld.reachability = HeapCopy(reach, &aasworld.reachabilitysize);
    aasworld.nodes = HeapCopy(nodes, &aasworld.numnodes);
    aasworld.portals = HeapCopy(portals, &aasworld.numportals);
    aasworld.portalindex = HeapCopy(portalindex, &aasworld.portalindexsize);
    aasworld.clusters = HeapCopy(clusters, &aasworld.numclusters);
    J_strncpyz(aasworld.mapname, mapname, sizeof(aasworld.mapname));
    aasworld.loaded = 1;
}

void TestWorld_BuildAndReach(TestWorld &w)
{
    w.Build();
    BotMemFree(aasworld.reachability);
    aasworld.reachability = nullptr;
    aasworld.reachabilitysize = 0;
    AAS_ReadMoveSettings();
    AAS_LinkHeapStartup();
    AAS_AreaLinkListsStartup();
    AAS_LoadMapEntities();
    AAS_ReachabilitySetup();
    while (AAS_ReachabilityStep())
        ;
}

void TestWorld_Free(void)
{
    BotMemFree(aasworld.bboxes);
    BotMemFree(aasworld.vertexes);
    BotMemFree(aasworld.planes);
    BotMemFree(aasworld.edges);
    BotMemFree(aasworld.edgeindex);
    BotMemFree(aasworld.faces);
    BotMemFree(aasworld.faceindex);
    BotMemFree(aasworld.areas);
    BotMemFree(aasworld.areasettings);
    BotMemFree(aasworld.reachability);
    BotMemFree(aasworld.nodes);
    BotMemFree(aasworld.portals);
    BotMemFree(aasworld.portalindex);
    BotMemFree(aasworld.clusters);
    aasworld.bboxes = nullptr;
    aasworld.vertexes = nullptr;
    aasworld.planes = nullptr;
    aasworld.edges = nullptr;
    aasworld.edgeindex = nullptr;
    aasworld.faces = nullptr;
    aasworld.faceindex = nullptr;
    aasworld.areas = nullptr;
    aasworld.areasettings = nullptr;
    aasworld.reachability = nullptr;
    aasworld.nodes = nullptr;
    aasworld.portals = nullptr;
    aasworld.portalindex = nullptr;
    aasworld.clusters = nullptr;
    aasworld.numbboxes = aasworld.numvertexes = aasworld.numplanes = aasworld.numedges = 0;
    aasworld.edgeindexsize = aasworld.numfaces = aasworld.faceindexsize = aasworld.numareas = 0;
    aasworld.numareasettings = aasworld.reachabilitysize = aasworld.numnodes = aasworld.numportals = 0;
    aasworld.portalindexsize = aasworld.numclusters = 0;
    aasworld.loaded = aasworld.initialized = 0;
}
