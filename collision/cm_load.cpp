// Collision map loading: reads a version-46 map file into the cm record,
// appends the temporary box model and answers the small lookups on the
// loaded data (inline models, clip handles, bounds, leaf cluster and area,
// entity text).
//
// Maps come from servers, so nothing in the file is trusted: every lump
// must lie inside the file, every count must fit its lump, and every index
// (planes, children, sides, brushes, surfaces, vertexes, shaders, visibility
// rows) must name an entry of its table.  A fault is a drop error naming the
// map; nothing is read outside the file or written outside the tables.
#include "collision/cm_local.h"

#include <stdio.h>

clipMap cm;
unsigned lastMapChecksum;
cvarEntry_t *cm_noAreas;
cvarEntry_t *cm_noCurves;
cvarEntry_t *cm_playerCurveClip;

// The temporary box model: its brush, sides, planes and leaf entry sit in
// the map's tables right after the map's own entries.
static clipModel boxModel;
static planef_t *boxPlanes;
static clipBrush *boxBrush;

// The load in progress: the file image, its lump directory and the buffer
// to release when a load is cut short by an error.
static const char *loadName;
static const byte *loadBase;
static int loadLength;
static void *heldFile;

struct lumpView {
    const byte *data;
    int length;
};
static lumpView lumps[BSP_LUMP_COUNT];
// Entries allocated in the leaf tables (map entries plus the lists of the
// box model and the inline models).
static int64_t leafBrushRoom, leafSurfaceRoom;

// ---------------------------------------------------------------------------
// Errors

static void CMod_ReleaseHeldFile(void)
{
    if (heldFile) {
        void *file = heldFile;
        heldFile = nullptr;
        FS_FreeFile(file);
    }
}

void CM_Error(int level, const char *fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    CMod_ReleaseHeldFile();
    loadBase = nullptr;
    Com_RaiseError(level, "%s", text);
}

// A fault found by the checks that guard the tables: names the map.
static J_NORETURN void CMod_Bad(const char *fmt, ...) J_PRINTF(1, 2);
static void CMod_Bad(const char *fmt, ...)
{
    char text[900];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    CM_Error(ERRLVL_DROP, "CM_LoadMap: %s: %s", loadName ? loadName : "?", text);
}

// ---------------------------------------------------------------------------
// Reading the file image (lumps may sit at any byte offset)

static int ReadInt(const byte *p)
{
    int v;
    memcpy(&v, p, 4);
    return v;
}

static float ReadFloat(const byte *p)
{
    float v;
    memcpy(&v, p, 4);
    return v;
}

static int LumpCount(int lump, int recordSize)
{
    return lumps[lump].length / recordSize;
}

// The lump must hold whole records; otherwise the error the map format
// gives for it.
static int CheckedLumpCount(int lump, int recordSize, const char *funnyMessage)
{
    if (lumps[lump].length % recordSize)
        CM_Error(ERRLVL_DROP, "%s", funnyMessage);
    return lumps[lump].length / recordSize;
}

// first .. first + count - 1 must lie in a table of size entries.
static int RangeInside(int first, int count, int size)
{
    return first >= 0 && count >= 0 && (int64_t)first + count <= size;
}

void *CM_HunkAlloc(int64_t bytes)
{
    if (bytes <= 0)
        bytes = 1;
    // Checked here rather than left to the hunk, so that the error releases
    // the map file first.
    if (bytes > 0x7fffffff || ((bytes + 31) & ~31) > Hunk_FreeBytes())
        CMod_Bad("a table of %lld bytes does not fit the hunk", (long long)bytes);
    return Hunk_Alloc((int)bytes, HUNK_PREF_HIGH);
}

static void *CMod_Alloc(int64_t bytes)
{
    return CM_HunkAlloc(bytes);
}

// ---------------------------------------------------------------------------
// Lump readers

static void CMod_LoadShaders(void)
{
    int count = CheckedLumpCount(LUMP_SHADERS, BSP_SHADER_SIZE, "CMod_LoadShaders: funny lump size");
    if (count < 1)
        CM_Error(ERRLVL_DROP, "Map with no shaders");
    cm.shaders = (clipShader *)CMod_Alloc((int64_t)count * sizeof(clipShader));
    cm.shaderCount = count;
    memcpy(cm.shaders, lumps[LUMP_SHADERS].data, (size_t)count * sizeof(clipShader));
    // The name is text for the debug views: keep it terminated.
    for (int i = 0; i < count; i++)
        cm.shaders[i].name[sizeof(cm.shaders[i].name) - 1] = 0;
}

static void CMod_LoadLeafs(void)
{
    int count = CheckedLumpCount(LUMP_LEAFS, BSP_LEAF_SIZE, "MOD_LoadBmodel: funny lump size");
    if (count < 1)
        CM_Error(ERRLVL_DROP, "Map with no leafs");
    int leafBrushEntries = LumpCount(LUMP_LEAFBRUSHES, 4);
    int leafSurfaceEntries = LumpCount(LUMP_LEAFSURFACES, 4);

    cm.leafs = (clipLeaf *)CMod_Alloc((int64_t)count * sizeof(clipLeaf));
    cm.leafCount = count;
    const byte *in = lumps[LUMP_LEAFS].data;
    for (int i = 0; i < count; i++, in += BSP_LEAF_SIZE) {
        clipLeaf *out = &cm.leafs[i];
        out->cluster = ReadInt(in + 0);
        out->area = ReadInt(in + 4);
        out->firstLeafSurface = ReadInt(in + 32);
        out->leafSurfaceCount = ReadInt(in + 36);
        out->firstLeafBrush = ReadInt(in + 40);
        out->leafBrushCount = ReadInt(in + 44);

        if (out->cluster < -1)
            CMod_Bad("leaf %i has cluster %i", i, out->cluster);
        if (out->area < -1)
            CMod_Bad("leaf %i has area %i", i, out->area);
        if (out->area >= CM_MAX_AREAS)
            CMod_Bad("leaf %i names area %i: more areas than the area masks hold (%i)", i, out->area,
                     CM_MAX_AREAS);
        if (!RangeInside(out->firstLeafBrush, out->leafBrushCount, leafBrushEntries))
            CMod_Bad("leaf %i lists leaf brushes %i + %i of %i", i, out->firstLeafBrush, out->leafBrushCount,
                     leafBrushEntries);
        if (!RangeInside(out->firstLeafSurface, out->leafSurfaceCount, leafSurfaceEntries))
            CMod_Bad("leaf %i lists leaf surfaces %i + %i of %i", i, out->firstLeafSurface,
                     out->leafSurfaceCount, leafSurfaceEntries);

        if (out->cluster >= cm.clusterCount)
            cm.clusterCount = out->cluster + 1;
        if (out->area >= cm.numAreas)
            cm.numAreas = out->area + 1;
    }

    cm.areaTable = (clipArea *)CMod_Alloc((int64_t)cm.numAreas * sizeof(clipArea));
    cm.portalRefTable = (int *)CMod_Alloc((int64_t)cm.numAreas * cm.numAreas * sizeof(int));
}

// Room the inline models' own leafs need at the end of the leaf tables.
// Counts that do not fit their lumps reserve nothing: the model reader
// refuses them.
static int64_t CMod_ModelListRoom(int countOffset, int tableSize)
{
    int models = LumpCount(LUMP_MODELS, BSP_MODEL_SIZE);
    if (models > MAX_SUBMODELS)
        return 0;
    int64_t room = 0;
    const byte *in = lumps[LUMP_MODELS].data;
    for (int i = 1; i < models; i++) {
        int n = ReadInt(in + i * BSP_MODEL_SIZE + countOffset);
        if (n > 0 && n <= tableSize)
            room += n;
    }
    return room;
}

static void CMod_LoadLeafBrushes(void)
{
    int count = CheckedLumpCount(LUMP_LEAFBRUSHES, 4, "MOD_LoadBmodel: funny lump size");
    int brushes = LumpCount(LUMP_BRUSHES, BSP_BRUSH_SIZE);
    // One more entry for the box model, then the inline models' lists.
    int64_t room = (int64_t)count + 1 + CMod_ModelListRoom(36, brushes);
    leafBrushRoom = room;
    cm.leafBrushes = (int *)CMod_Alloc(room * sizeof(int));
    cm.leafBrushCount = count;
    const byte *in = lumps[LUMP_LEAFBRUSHES].data;
    for (int i = 0; i < count; i++) {
        int b = ReadInt(in + 4 * i);
        if (b < 0 || b >= brushes)
            CMod_Bad("leaf brush entry %i names brush %i of %i", i, b, brushes);
        cm.leafBrushes[i] = b;
    }
}

static void CMod_LoadLeafSurfaces(void)
{
    int count = CheckedLumpCount(LUMP_LEAFSURFACES, 4, "MOD_LoadBmodel: funny lump size");
    int surfaces = LumpCount(LUMP_SURFACES, BSP_SURFACE_SIZE);
    int64_t room = (int64_t)count + CMod_ModelListRoom(28, surfaces);
    leafSurfaceRoom = room;
    cm.leafSurfaces = (int *)CMod_Alloc(room * sizeof(int));
    cm.leafSurfaceCount = count;
    const byte *in = lumps[LUMP_LEAFSURFACES].data;
    for (int i = 0; i < count; i++) {
        int s = ReadInt(in + 4 * i);
        if (s < 0 || s >= surfaces)
            CMod_Bad("leaf surface entry %i names surface %i of %i", i, s, surfaces);
        cm.leafSurfaces[i] = s;
    }
}

static void CMod_SetPlaneType(planef_t *p)
{
    if (p->normal[0] == 1.0f)
        p->axialType = 0;
    else if (p->normal[1] == 1.0f)
        p->axialType = 1;
    else if (p->normal[2] == 1.0f)
        p->axialType = 2;
    else
        p->axialType = 3;
    int bits = 0;
    for (int j = 0; j < 3; j++) {
        if (p->normal[j] < 0)
            bits |= 1 << j;
    }
    p->signMask = (byte)bits;
}

static void CMod_LoadPlanes(void)
{
    int count = CheckedLumpCount(LUMP_PLANES, BSP_PLANE_SIZE, "MOD_LoadBmodel: funny lump size");
    if (count < 1)
        CM_Error(ERRLVL_DROP, "Map with no planes");
    cm.planes = (planef_t *)CMod_Alloc(((int64_t)count + 12) * sizeof(planef_t));
    cm.planeCount = count;
    const byte *in = lumps[LUMP_PLANES].data;
    for (int i = 0; i < count; i++, in += BSP_PLANE_SIZE) {
        planef_t *out = &cm.planes[i];
        for (int j = 0; j < 3; j++)
            out->normal[j] = ReadFloat(in + 4 * j);
        out->distance = ReadFloat(in + 12);
        CMod_SetPlaneType(out);
    }
}

static void CMod_LoadBrushSides(void)
{
    int count = CheckedLumpCount(LUMP_BRUSHSIDES, BSP_BRUSHSIDE_SIZE, "MOD_LoadBmodel: funny lump size");
    cm.sides = (clipBrushSide *)CMod_Alloc(((int64_t)count + 6) * sizeof(clipBrushSide));
    cm.sideCount = count;
    const byte *in = lumps[LUMP_BRUSHSIDES].data;
    for (int i = 0; i < count; i++, in += BSP_BRUSHSIDE_SIZE) {
        clipBrushSide *out = &cm.sides[i];
        int planeNum = ReadInt(in + 0);
        int shaderNum = ReadInt(in + 4);
        if (planeNum < 0 || planeNum >= cm.planeCount)
            CMod_Bad("brush side %i names plane %i of %i", i, planeNum, cm.planeCount);
        if (shaderNum < 0 || shaderNum >= cm.shaderCount)
            CM_Error(ERRLVL_DROP, "CMod_LoadBrushSides: bad shaderNum: %i", shaderNum);
        out->plane = &cm.planes[planeNum];
        out->shaderNum = shaderNum;
        out->surfaceFlags = cm.shaders[shaderNum].surfaceFlags;
    }
}

void CM_SetBrushBounds(clipBrush *brush)
{
    // The first six sides are the axial ones: -x, +x, -y, +y, -z, +z.
    for (int a = 0; a < 3; a++) {
        brush->bounds[0][a] = -brush->sides[a * 2 + 0].plane->distance;
        brush->bounds[1][a] = brush->sides[a * 2 + 1].plane->distance;
    }
}

static void CMod_LoadBrushes(void)
{
    int count = CheckedLumpCount(LUMP_BRUSHES, BSP_BRUSH_SIZE, "MOD_LoadBmodel: funny lump size");
    cm.brushes = (clipBrush *)CMod_Alloc(((int64_t)count + 1) * sizeof(clipBrush));
    cm.brushCount = count;
    const byte *in = lumps[LUMP_BRUSHES].data;
    for (int i = 0; i < count; i++, in += BSP_BRUSH_SIZE) {
        clipBrush *out = &cm.brushes[i];
        int firstSide = ReadInt(in + 0);
        int sideCount = ReadInt(in + 4);
        int shaderNum = ReadInt(in + 8);
        // The bounds and the position test read the six axial sides.
        if (sideCount < 6)
            CMod_Bad("brush %i has %i sides (at least 6 needed)", i, sideCount);
        if (!RangeInside(firstSide, sideCount, cm.sideCount))
            CMod_Bad("brush %i lists sides %i + %i of %i", i, firstSide, sideCount, cm.sideCount);
        if (shaderNum < 0 || shaderNum >= cm.shaderCount)
            CM_Error(ERRLVL_DROP, "CMod_LoadBrushes: bad shaderNum: %i", shaderNum);
        out->sides = &cm.sides[firstSide];
        out->sideCount = sideCount;
        out->shaderNum = shaderNum;
        out->contents = cm.shaders[shaderNum].contentFlags;
        CM_SetBrushBounds(out);
    }
}

static void CMod_LoadSubmodels(void)
{
    int count = CheckedLumpCount(LUMP_MODELS, BSP_MODEL_SIZE, "CMod_LoadSubmodels: funny lump size");
    if (count < 1)
        CM_Error(ERRLVL_DROP, "Map with no models");
    if (count > MAX_SUBMODELS)
        CM_Error(ERRLVL_DROP, "MAX_SUBMODELS exceeded");
    int surfaces = LumpCount(LUMP_SURFACES, BSP_SURFACE_SIZE);

    cm.models = (clipModel *)CMod_Alloc((int64_t)count * sizeof(clipModel));
    cm.modelCount = count;
    // Model lists follow the map's leaf-brush entries and the box model's.
    int64_t nextBrush = cm.leafBrushCount + 1;
    int64_t nextSurface = cm.leafSurfaceCount;
    const byte *in = lumps[LUMP_MODELS].data;
    for (int i = 0; i < count; i++, in += BSP_MODEL_SIZE) {
        clipModel *out = &cm.models[i];
        for (int j = 0; j < 3; j++) {
            // Spread by one unit: traces test the bounds with epsilons.
            out->mins[j] = ReadFloat(in + 4 * j) - 1;
            out->maxs[j] = ReadFloat(in + 12 + 4 * j) + 1;
        }
        int firstSurface = ReadInt(in + 24);
        int surfaceCount = ReadInt(in + 28);
        int firstBrush = ReadInt(in + 32);
        int brushCount = ReadInt(in + 36);
        if (!RangeInside(firstBrush, brushCount, cm.brushCount))
            CMod_Bad("model %i lists brushes %i + %i of %i", i, firstBrush, brushCount, cm.brushCount);
        if (!RangeInside(firstSurface, surfaceCount, surfaces))
            CMod_Bad("model %i lists surfaces %i + %i of %i", i, firstSurface, surfaceCount, surfaces);

        // The world is reached through the tree; its own leaf stays empty.
        if (i == 0)
            continue;

        // The model's leaf indexes the leaf tables like any other leaf.
        if (nextBrush + brushCount > leafBrushRoom || nextSurface + surfaceCount > leafSurfaceRoom)
            CMod_Bad("model %i: no room for its leaf lists", i);
        out->leaf.firstLeafBrush = (int)nextBrush;
        out->leaf.leafBrushCount = brushCount;
        for (int j = 0; j < brushCount; j++)
            cm.leafBrushes[nextBrush++] = firstBrush + j;
        out->leaf.firstLeafSurface = (int)nextSurface;
        out->leaf.leafSurfaceCount = surfaceCount;
        for (int j = 0; j < surfaceCount; j++)
            cm.leafSurfaces[nextSurface++] = firstSurface + j;
    }
}

// Children must name nodes or leafs, and the nodes must form a tree of
// bounded depth: a cycle would walk for ever, a node shared by two parents
// would be walked once per path (exponentially often down a chain of
// them), and a deep chain would exhaust the stack of the recursive walks.
static void CMod_CheckTree(void)
{
    byte *parents = (byte *)Z_Malloc(cm.nodeCount);
    for (int i = 0; i < cm.nodeCount; i++) {
        for (int k = 0; k < 2; k++) {
            int c = cm.nodes[i].children[k];
            if (c < 0)
                continue;
            if (c == 0 || parents[c]) {
                Z_Free(parents);
                CMod_Bad("node %i is a child more than once (the nodes must form a tree)", c);
            }
            parents[c] = 1;
        }
    }
    Z_Free(parents);

    short *depth = (short *)Z_Malloc(cm.nodeCount * (int)sizeof(short));   // 0 unseen, -1 open
    struct frame {
        int node;
        int child;
    };
    static frame stack[CM_MAX_TREE_DEPTH + 1];
    const char *fault = nullptr;
    int faultNode = 0;

    for (int root = 0; root < cm.nodeCount && !fault; root++) {
        if (depth[root])
            continue;
        int top = 0;
        stack[0].node = root;
        stack[0].child = 0;
        depth[root] = -1;
        while (top >= 0) {
            frame *f = &stack[top];
            if (f->child < 2) {
                int c = cm.nodes[f->node].children[f->child++];
                if (c < 0 || depth[c] > 0)
                    continue;
                if (depth[c] == -1) {
                    fault = "the nodes form a cycle";
                    faultNode = c;
                    break;
                }
                if (top == CM_MAX_TREE_DEPTH) {
                    fault = "the tree is too deep";
                    faultNode = c;
                    break;
                }
                depth[c] = -1;
                top++;
                stack[top].node = c;
                stack[top].child = 0;
                continue;
            }
            int d = 1;
            for (int k = 0; k < 2; k++) {
                int c = cm.nodes[f->node].children[k];
                if (c >= 0 && depth[c] + 1 > d)
                    d = depth[c] + 1;
            }
            if (d > CM_MAX_TREE_DEPTH) {
                fault = "the tree is too deep";
                faultNode = f->node;
                break;
            }
            depth[f->node] = (short)d;
            top--;
        }
    }
    Z_Free(depth);
    if (fault)
        CMod_Bad("%s (at node %i, at most %i levels)", fault, faultNode, CM_MAX_TREE_DEPTH);
}

static void CMod_LoadNodes(void)
{
    int count = CheckedLumpCount(LUMP_NODES, BSP_NODE_SIZE, "MOD_LoadBmodel: funny lump size");
    if (count < 1)
        CM_Error(ERRLVL_DROP, "Map has no nodes");
    cm.nodes = (clipNode *)CMod_Alloc((int64_t)count * sizeof(clipNode));
    const byte *in = lumps[LUMP_NODES].data;
    for (int i = 0; i < count; i++, in += BSP_NODE_SIZE) {
        clipNode *out = &cm.nodes[i];
        int planeNum = ReadInt(in + 0);
        if (planeNum < 0 || planeNum >= cm.planeCount)
            CMod_Bad("node %i names plane %i of %i", i, planeNum, cm.planeCount);
        out->plane = &cm.planes[planeNum];
        for (int j = 0; j < 2; j++) {
            int c = ReadInt(in + 4 + 4 * j);
            if (c >= count || (c < 0 && -1 - (int64_t)c >= cm.leafCount))
                CMod_Bad("node %i has child %i (%i nodes, %i leafs)", i, c, count, cm.leafCount);
            out->children[j] = c;
        }
    }
    // nodeCount doubles as "a map is loaded": set it only once the nodes
    // are known to be sound.
    cm.nodeCount = count;
    CMod_CheckTree();
}

char *CMod_ReadEntityText(const byte *data, int length)
{
    char *text = (char *)CMod_Alloc(length);
    memcpy(text, data, (size_t)length);
    return text;
}

static void CMod_LoadEntityText(void)
{
    const lumpView *l = &lumps[LUMP_ENTITIES];
    // The text is read as a C string by its parsers: it must carry its own
    // terminator inside the lump.
    if (l->length < 1 || !memchr(l->data, 0, (size_t)l->length))
        CMod_Bad("entity text (%i bytes) has no terminator", l->length);
    cm.entityTextLength = l->length;
    cm.entityText = CMod_ReadEntityText(l->data, l->length);
}

static void CMod_LoadVisibility(void)
{
    const lumpView *l = &lumps[LUMP_VISIBILITY];
    if (!l->length) {
        // Without visibility every cluster sees every cluster.
        if (cm.clusterCount > CM_MAX_CLUSTERS_NOVIS)
            CMod_Bad("%i clusters without visibility data (at most %i)", cm.clusterCount, CM_MAX_CLUSTERS_NOVIS);
        cm.clusterRowBytes = (cm.clusterCount + 31) & ~31;
        cm.visData = (byte *)CMod_Alloc(cm.clusterRowBytes);
        memset(cm.visData, 0xff, (size_t)cm.clusterRowBytes);
        return;
    }
    if (l->length < 8)
        CMod_Bad("visibility lump of %i bytes has no header", l->length);
    int clusters = ReadInt(l->data + 0);
    int rowBytes = ReadInt(l->data + 4);
    int64_t rowsBytes = l->length - 8;
    if (clusters < 0 || rowBytes < 0)
        CMod_Bad("visibility header gives %i clusters of %i bytes", clusters, rowBytes);
    if ((int64_t)clusters * rowBytes > rowsBytes)
        CMod_Bad("visibility rows beyond the lump (%i clusters x %i bytes, %i bytes of rows)", clusters, rowBytes,
                 (int)rowsBytes);
    if ((int64_t)rowBytes * 8 < clusters)
        CMod_Bad("visibility rows of %i bytes cannot hold %i clusters", rowBytes, clusters);
    // Every leaf's cluster must have a row, or lookups of its bits would run
    // past the rows.
    for (int i = 0; i < cm.leafCount; i++) {
        if (cm.leafs[i].cluster >= clusters)
            CMod_Bad("leaf %i has cluster %i beyond the %i of the visibility data", i, cm.leafs[i].cluster,
                     clusters);
    }
    cm.visPresent = 1;
    cm.clusterCount = clusters;
    cm.clusterRowBytes = rowBytes;
    int64_t bytes = rowsBytes > rowBytes ? rowsBytes : rowBytes;
    cm.visData = (byte *)CMod_Alloc(bytes < 4 ? 4 : bytes);
    memcpy(cm.visData, l->data + 8, (size_t)rowsBytes);
}

static void CMod_LoadPatches(void)
{
    int count = CheckedLumpCount(LUMP_SURFACES, BSP_SURFACE_SIZE, "MOD_LoadBmodel: funny lump size");
    int vertexes = CheckedLumpCount(LUMP_DRAWVERTS, BSP_VERTEX_SIZE, "MOD_LoadBmodel: funny lump size");
    cm.surfaceCount = count;
    cm.patchTable = (clipPatch **)CMod_Alloc((int64_t)count * sizeof(clipPatch *));

    static vec3f_t points[MAX_PATCH_VERTS];
    const byte *in = lumps[LUMP_SURFACES].data;
    for (int i = 0; i < count; i++, in += BSP_SURFACE_SIZE) {
        if (ReadInt(in + 8) != SURFACE_TYPE_PATCH)
            continue;
        int shaderNum = ReadInt(in + 0);
        int firstVertex = ReadInt(in + 12);
        int width = ReadInt(in + 96);
        int height = ReadInt(in + 100);
        // The product is taken in 64 bits: two large sizes must not wrap to
        // a small count.
        int64_t pointCount = (int64_t)width * height;
        if (pointCount > MAX_PATCH_VERTS)
            CM_Error(ERRLVL_DROP, "ParseMesh: MAX_PATCH_VERTS");
        if (shaderNum < 0 || shaderNum >= cm.shaderCount)
            CMod_Bad("surface %i names shader %i of %i", i, shaderNum, cm.shaderCount);
        // Sizes of 0 or below read nothing: the facet builder refuses them.
        if (width > 0 && height > 0) {
            if (!RangeInside(firstVertex, (int)pointCount, vertexes))
                CMod_Bad("patch surface %i reads vertexes %i + %i of %i", i, firstVertex, (int)pointCount,
                         vertexes);
            const byte *v = lumps[LUMP_DRAWVERTS].data + (size_t)firstVertex * BSP_VERTEX_SIZE;
            for (int j = 0; j < pointCount; j++, v += BSP_VERTEX_SIZE) {
                for (int k = 0; k < 3; k++)
                    points[j][k] = ReadFloat(v + 4 * k);
            }
        }

        clipPatch *patch = (clipPatch *)CMod_Alloc(sizeof(clipPatch));
        patch->surfaceFlags = cm.shaders[shaderNum].surfaceFlags;
        patch->contents = cm.shaders[shaderNum].contentFlags;
        patch->collide = CM_GeneratePatchFacets(width, height, points);
        cm.patchTable[i] = patch;
    }
}

// ---------------------------------------------------------------------------
// The temporary box model

static void CM_BuildBoxModel(void)
{
    boxPlanes = &cm.planes[cm.planeCount];
    boxBrush = &cm.brushes[cm.brushCount];
    boxBrush->sideCount = 6;
    boxBrush->sides = &cm.sides[cm.sideCount];
    boxBrush->contents = BODY_CONTENTS;
    boxBrush->shaderNum = 0;
    boxBrush->checkStamp = 0;

    memset(&boxModel, 0, sizeof(boxModel));
    boxModel.leaf.leafBrushCount = 1;
    boxModel.leaf.firstLeafBrush = cm.leafBrushCount;
    cm.leafBrushes[cm.leafBrushCount] = cm.brushCount;

    for (int i = 0; i < 6; i++) {
        int side = i & 1;
        clipBrushSide *s = &cm.sides[cm.sideCount + i];
        s->plane = &boxPlanes[i * 2 + side];
        s->surfaceFlags = 0;
        s->shaderNum = 0;

        // Planes 4a and 4a + 2 face along +axis, 4a + 1 and 4a + 3 along
        // -axis; side 2a uses the +axis face, side 2a + 1 the -axis one.
        planef_t *p = &boxPlanes[i * 2];
        memset(p, 0, sizeof(*p));
        p->axialType = (byte)(i >> 1);
        p->normal[i >> 1] = 1;
        p->signMask = 0;
        p = &boxPlanes[i * 2 + 1];
        memset(p, 0, sizeof(*p));
        p->axialType = (byte)(3 + (i >> 1));
        p->normal[i >> 1] = -1;
        p->signMask = (byte)(1 << (i >> 1));
    }
}

clipHandle CM_BoxClipHandle(const vec3f_t mins, const vec3f_t maxs, int capsule)
{
    CM_Copy(mins, boxModel.mins);
    CM_Copy(maxs, boxModel.maxs);
    if (capsule)
        return TEMP_CAPSULE_HANDLE;
    if (!boxPlanes)
        return TEMP_BOX_HANDLE;

    for (int a = 0; a < 3; a++) {
        boxPlanes[4 * a + 0].distance = maxs[a];
        boxPlanes[4 * a + 1].distance = -maxs[a];
        boxPlanes[4 * a + 2].distance = mins[a];
        boxPlanes[4 * a + 3].distance = -mins[a];
    }
    CM_Copy(mins, boxBrush->bounds[0]);
    CM_Copy(maxs, boxBrush->bounds[1]);
    return TEMP_BOX_HANDLE;
}

// ---------------------------------------------------------------------------
// Loading

static void CMod_RegisterCvars(void)
{
    cm_noAreas = Cvar_Get("cm_noAreas", "0", CVF_CHEAT);
    cm_noCurves = Cvar_Get("cm_noCurves", "0", CVF_CHEAT);
    cm_playerCurveClip = Cvar_Get("cm_playerCurveClip", "1", CVF_ARCHIVE | CVF_CHEAT);
}

static void CMod_ReadDirectory(void)
{
    if (loadLength < BSP_HEADER_SIZE)
        CMod_Bad("the file is truncated (%i bytes, a header takes %i)", loadLength, BSP_HEADER_SIZE);
    int version = ReadInt(loadBase + 4);
    if (version != BSP_VERSION)
        CM_Error(ERRLVL_DROP, "CM_LoadMap: %s has wrong version number (%i should be %i)", loadName, version,
                 BSP_VERSION);
    for (int i = 0; i < BSP_LUMP_COUNT; i++) {
        int offset = ReadInt(loadBase + 8 + 8 * i);
        int length = ReadInt(loadBase + 12 + 8 * i);
        if (offset < 0 || length < 0 || (int64_t)offset + length > loadLength)
            CMod_Bad("lump %i (offset %i, %i bytes) lies outside the file of %i bytes", i, offset, length,
                     loadLength);
        lumps[i].data = loadBase + offset;
        lumps[i].length = length;
    }
}

void CMod_LoadFromBuffer(const char *name, const byte *data, int length, int clientLoad, int *checksum)
{
    CMod_RegisterCvars();
    loadName = name;
    loadBase = data;
    loadLength = length;

    unsigned sum = (unsigned)Com_ChecksumBuffer(data, length);
    lastMapChecksum = sum;
    if (checksum)
        *checksum = (int)sum;

    CMod_ReadDirectory();
    CMod_LoadShaders();
    CMod_LoadLeafs();
    CMod_LoadLeafBrushes();
    CMod_LoadLeafSurfaces();
    CMod_LoadPlanes();
    CMod_LoadBrushSides();
    CMod_LoadBrushes();
    CMod_LoadSubmodels();
    CMod_LoadNodes();
    CMod_LoadEntityText();
    CMod_LoadVisibility();
    CMod_LoadPatches();

    loadBase = nullptr;
    loadName = nullptr;
    CMod_ReleaseHeldFile();
    CM_BuildBoxModel();
    CM_FloodAllAreas();
    if (!clientLoad)
        J_strncpyz(cm.mapName, name, sizeof(cm.mapName));
}

void CM_LoadMap(const char *name, int clientLoad, int *checksum)
{
    if (!name || !name[0])
        Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: NULL name");
    CMod_RegisterCvars();
    Com_DevPrint("CM_LoadMap( %s, %i )\n", name, clientLoad);

    if (!strcmp(cm.mapName, name) && clientLoad) {
        if (checksum)
            *checksum = (int)lastMapChecksum;
        return;
    }
    CM_ResetMap();

    void *buffer = nullptr;
    int length = FS_ReadFile(name, &buffer);
    if (!buffer)
        Com_RaiseError(ERRLVL_DROP, "Couldn't load %s", name);
    heldFile = buffer;
    CMod_LoadFromBuffer(name, (const byte *)buffer, length, clientLoad, checksum);
}

void CM_ResetMap(void)
{
    memset(&cm, 0, sizeof(cm));
    boxPlanes = nullptr;
    boxBrush = nullptr;
    memset(&boxModel, 0, sizeof(boxModel));
    CM_ClearPatchDebug();
}

// ---------------------------------------------------------------------------
// Lookups

clipModel *CM_ClipHandleToModel(clipHandle handle)
{
    if (handle < 0)
        Com_RaiseError(ERRLVL_DROP, "CM_ClipHandleToModel: bad handle %i", handle);
    if (handle < cm.modelCount)
        return &cm.models[handle];
    if (handle == TEMP_BOX_HANDLE || handle == TEMP_CAPSULE_HANDLE)
        return &boxModel;
    if (handle < MAX_SUBMODELS)
        Com_RaiseError(ERRLVL_DROP, "CM_ClipHandleToModel: bad handle %i < %i < %i", cm.modelCount, handle,
                       MAX_SUBMODELS);
    Com_RaiseError(ERRLVL_DROP, "CM_ClipHandleToModel: bad handle %i", handle + MAX_SUBMODELS);
}

clipHandle CM_InlineModel(int n)
{
    if (n < 0 || n >= cm.modelCount)
        Com_RaiseError(ERRLVL_DROP, "CM_InlineModel: bad number");
    return n;
}

int CM_InlineModelCount(void)
{
    return cm.modelCount;
}

int CM_ClusterCount(void)
{
    return cm.clusterCount;
}

void CM_ClipModelBounds(clipHandle model, vec3f_t mins, vec3f_t maxs)
{
    clipModel *m = CM_ClipHandleToModel(model);
    CM_Copy(m->mins, mins);
    CM_Copy(m->maxs, maxs);
}

int CM_LeafCluster(int leaf)
{
    if (leaf < 0 || leaf >= cm.leafCount)
        Com_RaiseError(ERRLVL_DROP, "CM_LeafCluster: bad number");
    return cm.leafs[leaf].cluster;
}

int CM_LeafArea(int leaf)
{
    if (leaf < 0 || leaf >= cm.leafCount)
        Com_RaiseError(ERRLVL_DROP, "CM_LeafArea: bad number");
    return cm.leafs[leaf].area;
}

const char *CM_EntityText(void)
{
    // No map: an empty text rather than a null the parsers would trip on.
    return cm.entityText ? cm.entityText : "";
}

// ---------------------------------------------------------------------------
// Checksums of the lumps (kept for tools; the load uses the whole-file sum)

unsigned CMod_LumpChecksum(const byte *fileBase, int offset, int length)
{
    return (unsigned)Com_ChecksumBuffer(fileBase + offset, length);
}

unsigned CMod_MapLumpsChecksum(const byte *fileBase)
{
    static const int order[11] = {LUMP_SHADERS, LUMP_LEAFS, LUMP_LEAFBRUSHES, LUMP_LEAFSURFACES, LUMP_PLANES,
                                  LUMP_BRUSHSIDES, LUMP_BRUSHES, LUMP_MODELS, LUMP_NODES, LUMP_SURFACES,
                                  LUMP_DRAWVERTS};
    unsigned sums[11];
    for (int i = 0; i < 11; i++) {
        int offset = ReadInt(fileBase + 8 + 8 * order[i]);
        int length = ReadInt(fileBase + 12 + 8 * order[i]);
        sums[i] = CMod_LumpChecksum(fileBase, offset, length);
    }
    return (unsigned)Com_ChecksumBuffer(sums, sizeof(sums));
}
