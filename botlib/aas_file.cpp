// The navigation file "maps/%s.aas": reading it into aasworld, writing it
// back, and freeing the world data.
//
// Files come from outside, so beyond the format's own checks the reader
// refuses (load code 7) lumps that lie outside the file and data whose
// numbers point outside their arrays: every later query indexes those
// arrays directly and must be able to trust them.
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "botlib/bl_aas.h"
#include "botlib/bl_libvar.h"

const int aasLumpElementSize[AAS_LUMP_COUNT] = {
    (int)sizeof(AASBoundingBox), (int)sizeof(AASVertex), (int)sizeof(AASPlane), (int)sizeof(AASEdge),
    (int)sizeof(AASEdgeIndex), (int)sizeof(AASFace), (int)sizeof(AASFaceIndex), (int)sizeof(AASArea),
    (int)sizeof(AASAreaSettings), (int)sizeof(AASReachability), (int)sizeof(AASNode), (int)sizeof(AASPortal),
    (int)sizeof(AASPortalIndex), (int)sizeof(AASCluster),
};

namespace {

// The count and array pointer of a lump inside aasworld.
struct LumpSlot {
    int *count;
    void **data;
};

LumpSlot AAS_Lump(int lump)
{
    AASWorld &w = aasworld;
    switch (lump) {
    case AASLUMP_BBOXES: return {&w.numbboxes, reinterpret_cast<void **>(&w.bboxes)};
    case AASLUMP_VERTEXES: return {&w.numvertexes, reinterpret_cast<void **>(&w.vertexes)};
    case AASLUMP_PLANES: return {&w.numplanes, reinterpret_cast<void **>(&w.planes)};
    case AASLUMP_EDGES: return {&w.numedges, reinterpret_cast<void **>(&w.edges)};
    case AASLUMP_EDGEINDEX: return {&w.edgeindexsize, reinterpret_cast<void **>(&w.edgeindex)};
    case AASLUMP_FACES: return {&w.numfaces, reinterpret_cast<void **>(&w.faces)};
    case AASLUMP_FACEINDEX: return {&w.faceindexsize, reinterpret_cast<void **>(&w.faceindex)};
    case AASLUMP_AREAS: return {&w.numareas, reinterpret_cast<void **>(&w.areas)};
    case AASLUMP_AREASETTINGS: return {&w.numareasettings, reinterpret_cast<void **>(&w.areasettings)};
    case AASLUMP_REACHABILITY: return {&w.reachabilitysize, reinterpret_cast<void **>(&w.reachability)};
    case AASLUMP_NODES: return {&w.numnodes, reinterpret_cast<void **>(&w.nodes)};
    case AASLUMP_PORTALS: return {&w.numportals, reinterpret_cast<void **>(&w.portals)};
    case AASLUMP_PORTALINDEX: return {&w.portalindexsize, reinterpret_cast<void **>(&w.portalindex)};
    default: return {&w.numclusters, reinterpret_cast<void **>(&w.clusters)};
    }
}

// The scrambler's key, kept scrambled itself so that it does not stand in
// the program as the plain byte.
const unsigned char scrambledHeaderKey = 0x37;
const unsigned char headerKeyMask = 0x5c;

bool AAS_HostIsLittleEndian(void)
{
    const unsigned int probe = 1;
    unsigned char first;
    memcpy(&first, &probe, 1);
    return first == 1;
}

void AAS_SwapWords(void *data, int words)
{
    unsigned char *p = static_cast<unsigned char *>(data);
    for (int i = 0; i < words; i++, p += 4) {
        unsigned char t = p[0];
        p[0] = p[3];
        p[3] = t;
        t = p[1];
        p[1] = p[2];
        p[2] = t;
    }
}

bool InRange(int value, int count)
{
    return value >= 0 && value < count;
}

// A signed index entry (edge or face number with its sign) names an
// existing record.
bool SignedInRange(int value, int count)
{
    return value != INT_MIN && abs(value) < count;
}

// A run [first, first + count) inside an array of size entries.
bool RunInRange(int first, int count, int size)
{
    return first >= 0 && count >= 0 && (long long)first + count <= size;
}

// The node tree from node 1 must not lead back into itself (a walk would
// never end).  Iterative depth-first search with three colours.
bool AAS_NodeTreeIsAcyclic(void)
{
    const int n = aasworld.numnodes;
    if (n < 2)
        return true;
    unsigned char *state = static_cast<unsigned char *>(BotMemAllocCleared(n));
    int *stack = static_cast<int *>(BotMemAlloc(2 * n * (int)sizeof(int)));
    bool ok = true;
    int top = 0;
    stack[top++] = 1;
    while (top > 0 && ok) {
        int node = stack[top - 1];
        if (state[node] == 0) {
            state[node] = 1;
            for (int side = 0; side < 2; side++) {
                int child = aasworld.nodes[node].children[side];
                if (child <= 0)
                    continue;
                if (state[child] == 1) {
                    ok = false;
                    break;
                }
                if (state[child] == 0 && top < 2 * n)
                    stack[top++] = child;
            }
        } else {
            if (state[node] == 1)
                state[node] = 2;
            top--;
        }
    }
    BotMemFree(stack);
    BotMemFree(state);
    return ok;
}

// Null when every stored number points inside its array, else what is
// wrong.
const char *AAS_CheckWorldData(void)
{
    const AASWorld &w = aasworld;
    if (w.numareasettings < w.numareas)
        return "area settings";
    for (int i = 0; i < w.numedges; i++)
        if (!InRange(w.edges[i].vertexes[0], w.numvertexes) || !InRange(w.edges[i].vertexes[1], w.numvertexes))
            if (i != 0 || w.edges[i].vertexes[0] || w.edges[i].vertexes[1])
                return "edge";
    for (int i = 0; i < w.edgeindexsize; i++)
        if (!SignedInRange(w.edgeindex[i], w.numedges))
            return "edge index";
    for (int i = 0; i < w.numfaces; i++) {
        const AASFace &f = w.faces[i];
        if (i == 0 && !f.plane && !f.edgecount && !f.frontarea && !f.backarea)
            continue;
        if (!InRange(f.plane, w.numplanes) || !RunInRange(f.firstedgeindex, f.edgecount, w.edgeindexsize) ||
            !InRange(f.frontarea, w.numareas ? w.numareas : 1) || !InRange(f.backarea, w.numareas ? w.numareas : 1))
            return "face";
    }
    for (int i = 0; i < w.faceindexsize; i++)
        if (!SignedInRange(w.faceindex[i], w.numfaces))
            return "face index";
    for (int i = 0; i < w.numareas; i++)
        if (!RunInRange(w.areas[i].firstfaceindex, w.areas[i].facecount, w.faceindexsize))
            return "area";
    for (int i = 0; i < w.numareasettings; i++) {
        const AASAreaSettings &s = w.areasettings[i];
        if (!RunInRange(s.firstreach, s.reachcount, w.reachabilitysize))
            return "area settings";
        if (s.cluster > 0) {
            if (s.cluster >= w.numclusters || !InRange(s.clusterindex, w.clusters[s.cluster].areacount))
                return "area settings";
        } else if (s.cluster < 0 && (s.cluster == INT_MIN || -s.cluster >= w.numportals)) {
            return "area settings";
        }
    }
    for (int i = 0; i < w.reachabilitysize; i++)
        if (!InRange(w.reachability[i].area, w.numareas ? w.numareas : 1))
            return "reachability";
    for (int i = 0; i < w.numnodes; i++) {
        const AASNode &n = w.nodes[i];
        if (i == 0)
            continue;
        if (!InRange(n.plane, w.numplanes))
            return "node";
        for (int side = 0; side < 2; side++) {
            int c = n.children[side];
            if (c > 0 ? c >= w.numnodes : (c < 0 && (c == INT_MIN || -c >= w.numareas)))
                return "node";
        }
    }
    if (!AAS_NodeTreeIsAcyclic())
        return "node";
    for (int i = 1; i < w.numportals; i++) {
        const AASPortal &p = w.portals[i];
        if (!InRange(p.area, w.numareas) || !InRange(p.frontcluster, w.numclusters) ||
            !InRange(p.backcluster, w.numclusters))
            return "portal";
        if (!InRange(p.clusterindex[0], p.frontcluster ? w.clusters[p.frontcluster].areacount : 1) ||
            !InRange(p.clusterindex[1], p.backcluster ? w.clusters[p.backcluster].areacount : 1))
            return "portal";
    }
    for (int i = 0; i < w.portalindexsize; i++)
        if (!InRange(w.portalindex[i], w.numportals))
            return "portal index";
    for (int i = 0; i < w.numclusters; i++) {
        const AASCluster &c = w.clusters[i];
        if (!RunInRange(c.firstportalindex, c.portalcount, w.portalindexsize) || c.areacount < 0 ||
            c.reachareacount < 0 || c.reachareacount > c.areacount)
            return "cluster";
    }
    return nullptr;
}

}  // namespace

void AAS_ScrambleHeader(unsigned char *bytes, int length)
{
    const unsigned char key = scrambledHeaderKey ^ headerKeyMask;
    for (int i = 0; i < length; i++)
        bytes[i] ^= (unsigned char)(i * key);
}

void AAS_SwapWorldData(void)
{
    // The data is little-endian in the file and in memory; only a
    // big-endian process would have to turn the words around.
    if (AAS_HostIsLittleEndian())
        return;
    for (int lump = 0; lump < AAS_LUMP_COUNT; lump++) {
        LumpSlot slot = AAS_Lump(lump);
        if (!*slot.data)
            continue;
        if (lump == AASLUMP_REACHABILITY) {
            for (int i = 0; i < *slot.count; i++) {
                AASReachability &r = aasworld.reachability[i];
                AAS_SwapWords(&r, 10);
                r.traveltime = (unsigned short)((r.traveltime >> 8) | (r.traveltime << 8));
            }
        } else {
            AAS_SwapWords(*slot.data, *slot.count * aasLumpElementSize[lump] / 4);
        }
    }
}

void AAS_FreeWorldData(void)
{
    for (int lump = 0; lump < AAS_LUMP_COUNT; lump++) {
        LumpSlot slot = AAS_Lump(lump);
        BotMemFree(*slot.data);
        *slot.data = nullptr;
        *slot.count = 0;
    }
    aasworld.loaded = 0;
    aasworld.initialized = 0;
    aasworld.needsave = 0;
}

void *AAS_LoadLump(int file, int offset, int length, int *runningOffset, int elementSize)
{
    if (!length)
        return BotMemHunkAllocCleared(elementSize + 1);
    if (offset != *runningOffset) {
        BotImport_Print(BOTPRINT_WARNING, "AAS file not sequentially read\n");
        if (botimport.fileseek(file, offset, FS_SEEK_START)) {
            AAS_ReportError("can't seek to aas lump\n");
            AAS_FreeWorldData();
            botimport.fileclose(file);
            return nullptr;
        }
        *runningOffset = offset;
    }
    void *block = BotMemHunkAllocCleared(length + 1);
    botimport.fileread(block, length, file);
    *runningOffset += length;
    return block;
}

int AAS_LoadWorldFile(const char *path)
{
    BotImport_Print(BOTPRINT_MESSAGE, "trying to load %s\n", path);
    AAS_FreeWorldData();

    int file = 0;
    int fileLength = botimport.fileopen(path, &file, FSH_MODE_READ);
    if (!file) {
        AAS_ReportError("can't open %s\n", path);
        return AAS_LOAD_CANT_OPEN;
    }
    AASFileHeader header;
    memset(&header, 0, sizeof(header));
    botimport.fileread(&header, (int)sizeof(header), file);
    int running = (int)sizeof(header);
    if (header.ident != AAS_FILE_IDENT) {
        AAS_ReportError("%s is not an AAS file\n", path);
        botimport.fileclose(file);
        return AAS_LOAD_NOT_AAS;
    }
    if (header.version != AAS_FILE_VERSION && header.version != AAS_FILE_VERSION_PLAIN) {
        AAS_ReportError("aas file %s is version %i, not %i\n", path, header.version, AAS_FILE_VERSION);
        botimport.fileclose(file);
        return AAS_LOAD_BAD_VERSION;
    }
    if (header.version == AAS_FILE_VERSION)
        AAS_ScrambleHeader(reinterpret_cast<unsigned char *>(&header) + 8, AAS_SCRAMBLED_HEADER_BYTES);
    aasworld.mapchecksum = atoi(LibVarReadString("sv_mapChecksum"));
    if (aasworld.mapchecksum != header.bspchecksum) {
        AAS_ReportError("aas file %s is out of date\n", path);
        botimport.fileclose(file);
        return AAS_LOAD_BAD_VERSION;
    }
    for (int lump = 0; lump < AAS_LUMP_COUNT; lump++) {
        const AASLump &l = header.lumps[lump];
        // A lump reaching outside the file cannot be read, and its length
        // would otherwise size an allocation from an untrusted number.
        if (l.offset < 0 || l.length < 0 || (long long)l.offset + l.length > (long long)fileLength) {
            AAS_ReportError("aas file %s has lump %d outside the file\n", path, lump);
            AAS_FreeWorldData();
            botimport.fileclose(file);
            return AAS_LOAD_BAD_LUMP;
        }
        LumpSlot slot = AAS_Lump(lump);
        int count = l.length / aasLumpElementSize[lump];
        void *block = AAS_LoadLump(file, l.offset, l.length, &running, aasLumpElementSize[lump]);
        if (count && !block)
            return AAS_LOAD_BAD_LUMP;
        *slot.data = block;
        *slot.count = count;
    }
    AAS_SwapWorldData();
    botimport.fileclose(file);
    if (const char *what = AAS_CheckWorldData()) {
        AAS_ReportError("aas file %s has a bad %s reference\n", path, what);
        AAS_FreeWorldData();
        return AAS_LOAD_BAD_LUMP;
    }
    aasworld.loaded = 1;
    return AAS_LOAD_OK;
}

int AAS_WriteLump(int file, AASFileHeader *header, int lumpNum, const void *data, int length)
{
    AASLump &lump = header->lumps[lumpNum];
    if (lumpNum == 0)
        lump.offset = (int)sizeof(AASFileHeader);
    else
        lump.offset = header->lumps[lumpNum - 1].offset + header->lumps[lumpNum - 1].length;
    lump.length = length;
    if (length > 0)
        botimport.filewrite(data, length, file);
    return 1;
}

int AAS_SaveWorldFile(const char *path)
{
    BotImport_Print(BOTPRINT_MESSAGE, "writing %s\n", path);
    AAS_SwapWorldData();
    AASFileHeader header;
    memset(&header, 0, sizeof(header));
    header.ident = AAS_FILE_IDENT;
    header.version = AAS_FILE_VERSION;
    header.bspchecksum = aasworld.mapchecksum;

    int file = 0;
    botimport.fileopen(path, &file, FSH_MODE_WRITE);
    if (!file) {
        BotImport_Print(BOTPRINT_ERROR, "error opening %s\n", path);
        AAS_SwapWorldData();
        return 0;
    }
    botimport.filewrite(&header, (int)sizeof(header), file);
    for (int lump = 0; lump < AAS_LUMP_COUNT; lump++) {
        LumpSlot slot = AAS_Lump(lump);
        AAS_WriteLump(file, &header, lump, *slot.data, *slot.count * aasLumpElementSize[lump]);
    }
    botimport.fileseek(file, 0, FS_SEEK_START);
    AAS_ScrambleHeader(reinterpret_cast<unsigned char *>(&header) + 8, AAS_SCRAMBLED_HEADER_BYTES);
    botimport.filewrite(&header, (int)sizeof(header), file);
    botimport.fileclose(file);
    // The arrays stay in use: back to the process's byte order.
    AAS_SwapWorldData();
    return 1;
}
