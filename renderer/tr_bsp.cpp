// The world map loader: the lumps of a compiled map (version 46, 17 lumps)
// into the world record, in the order that matters (surfaces need shaders,
// lightmaps and fogs; leafs need surfaces; submodels need surfaces; the
// light grid needs the world model's bounds).
//
// Every index the file gives is checked against the lump or record it
// points into before use; records are read with memcpy, since lumps need
// not be aligned in the file image.
#include <math.h>
#include <stdio.h>

#include "renderer/tr_local.h"

WorldRecord s_worldData;
WorldLoadCounts worldLoadCounts;

namespace {

// File records, as the lumps hold them.
enum {
    LUMP_ENTITIES = 0, LUMP_SHADERS = 1, LUMP_PLANES = 2, LUMP_NODES = 3, LUMP_LEAFS = 4,
    LUMP_LEAFSURFACES = 5, LUMP_LEAFBRUSHES = 6, LUMP_MODELS = 7, LUMP_BRUSHES = 8, LUMP_BRUSHSIDES = 9,
    LUMP_DRAWVERTS = 10, LUMP_DRAWINDEXES = 11, LUMP_FOGS = 12, LUMP_SURFACES = 13, LUMP_LIGHTMAPS = 14,
    LUMP_LIGHTGRID = 15, LUMP_VISIBILITY = 16,
};
enum { MST_PLANAR = 1, MST_PATCH = 2, MST_TRIANGLE_SOUP = 3, MST_FLARE = 4 };
enum { SURFACE_FLAG_NODRAW = 0x80 };

struct FilePlane { float normal[3]; float dist; };
struct FileNode { int planeNum; int children[2]; int mins[3]; int maxs[3]; };
struct FileLeaf {
    int cluster, area;
    int mins[3], maxs[3];
    int firstLeafSurface, numLeafSurfaces;
    int firstLeafBrush, numLeafBrushes;
};
struct FileModel { float mins[3], maxs[3]; int firstSurface, numSurfaces, firstBrush, numBrushes; };
struct FileBrush { int firstSide, numSides, shaderNum; };
struct FileBrushSide { int planeNum, shaderNum; };
struct FileVertex { float xyz[3]; float st[2]; float lightmap[2]; float normal[3]; byte color[4]; };
struct FileFog { char shader[64]; int brushNum; int visibleSide; };
struct FileSurface {
    int shaderNum, fogNum, surfaceType;
    int firstVert, numVerts;
    int firstIndex, numIndexes;
    int lightmapNum, lightmapX, lightmapY, lightmapWidth, lightmapHeight;
    float lightmapOrigin[3];
    float lightmapVecs[3][3];
    int patchWidth, patchHeight;
};
static_assert(sizeof(FilePlane) == 16 && sizeof(FileNode) == 36 && sizeof(FileLeaf) == 48 &&
                  sizeof(FileModel) == 40 && sizeof(FileBrush) == 12 && sizeof(FileBrushSide) == 8 &&
                  sizeof(FileVertex) == 44 && sizeof(FileFog) == 72 && sizeof(FileSurface) == 104 &&
                  sizeof(MapShader) == 72,
              "map file record sizes");

struct Lump {
    const byte *data;
    int length;
};

// The file being loaded.
struct LoadState {
    Lump lumps[BSP_LUMP_COUNT];
    int numVerts;
    int numIndexes;
    int numBrushes;
    int numSides;
};
LoadState load;

// The surface of every patch whose shader does not draw.
int skipSurfaceData = SURF_SKIP;

WorldRecord &w = s_worldData;

[[noreturn]] void RangeError(const char *what)
{
    ri.Error(ERRLVL_DROP, "LoadMap: %s out of range in %s", what, w.name);
}

template <typename T>
T ReadRecord(int lump, int index)
{
    T out;
    memcpy(&out, load.lumps[lump].data + (size_t)index * sizeof(T), sizeof(T));
    return out;
}

int ReadInt(int lump, int index)
{
    return ReadRecord<int>(lump, index);
}

// Number of records; a length that is not a whole number of them is refused.
int RecordCount(int lump, int recordSize)
{
    if (load.lumps[lump].length % recordSize)
        ri.Error(ERRLVL_DROP, "LoadMap: funny lump size in %s", w.name);
    return load.lumps[lump].length / recordSize;
}

// A range [first, first + count) must lie inside [0, total).
bool RangeInside(int first, int count, int total)
{
    return first >= 0 && count >= 0 && first <= total && count <= total - first;
}

void *HunkAlloc(size_t bytes)
{
    if (bytes > 0x40000000u)
        ri.Error(ERRLVL_DROP, "LoadMap: %s needs too much memory", w.name);
    return ri.Hunk_Alloc((int)bytes, HUNK_PREF_LOW);
}

void SetPlaneType(planef_t *plane)
{
    plane->axialType = plane->normal[0] == 1.0f ? PLANE_X
                       : plane->normal[1] == 1.0f ? PLANE_Y
                       : plane->normal[2] == 1.0f ? PLANE_Z
                                                  : PLANE_NON_AXIAL;
    Plane_SetSignBits(plane);
}

// ---------------------------------------------------------------------------
// Entities

// Three floats of a value into out; fewer leave the rest unchanged.
void ParseVector(const char *value, int count, float *out)
{
    float v[9];
    const int got = sscanf(value, "%f %f %f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                           &v[6], &v[7], &v[8]);
    for (int i = 0; i < count && i < got; i++)
        out[i] = v[i];
}

// The worldspawn key "gridsize": a component of zero or less (or one that
// is not a number) would divide by zero or wrap the point counts, so it
// keeps its default.
void ParseGridSize(const char *value)
{
    float v[3];
    const int got = sscanf(value, "%f %f %f", &v[0], &v[1], &v[2]);
    for (int i = 0; i < 3 && i < got; i++) {
        if (v[i] > 0) {
            w.lightGridSize[i] = v[i];
            continue;
        }
        ri.Print(PRINT_WARNING, "WARNING: gridsize component %i of '%s' is not above 0, kept at %g\n", i, value,
                 w.lightGridSize[i]);
    }
}

void ParseWorldspawnPair(const char *key, const char *value)
{
    if (!Str_CompareNoCaseN(key, "vertexremapshader", 17)) {
        if (!strchr(value, ';'))
            ri.Print(PRINT_WARNING, "WARNING: no semi colon in vertexshaderremap '%s'\n", value);
        return;
    }
    if (!Str_CompareNoCaseN(key, "remapshader", 11)) {
        const char *semicolon = strchr(value, ';');
        if (!semicolon) {
            ri.Print(PRINT_WARNING, "WARNING: no semi colon in shaderremap '%s'\n", value);
            return;
        }
        char oldName[MAX_TOKEN_CHARS];
        J_strncpyz(oldName, value, (int)(semicolon - value) + 1 < (int)sizeof(oldName)
                                       ? (int)(semicolon - value) + 1
                                       : (int)sizeof(oldName));
        R_RemapShader(oldName, semicolon + 1, "0");
        return;
    }
    if (!Str_CompareNoCase(key, "gridsize")) {
        ParseGridSize(value);
        return;
    }
    if ((!Str_CompareNoCase(key, "deluxeMapping") && !Str_CompareNoCase(value, "1")) ||
        (!Str_CompareNoCase(key, "message") && !Str_CompareNoCase(value, "camo-retro")))
        tr.deluxeMapping = 1;
}

// Reads one entity's key/value pairs after its "{"; calls visit for each.
// Returns 0 at a malformed end (no closing brace).  Values are read on
// the key's line.
template <typename Visit>
int ReadEntityPairs(const char **text, Visit visit)
{
    for (;;) {
        char key[MAX_TOKEN_CHARS];
        J_strncpyz(key, Com_ParseExt(text, 1), sizeof(key));
        if (!key[0])
            return 0;
        if (!strcmp(key, "}"))
            return 1;
        char value[MAX_TOKEN_CHARS];
        J_strncpyz(value, Com_ParseExt(text, 0), sizeof(value));
        visit(key, value);
    }
}

int EntityIsLight(const char *start)
{
    const char *p = start;
    int light = 0;
    ReadEntityPairs(&p, [&](const char *key, const char *value) {
        if (!Str_CompareNoCase(key, "classname") && !Str_CompareNoCase(value, "light"))
            light = 1;
    });
    return light;
}

void ApplyLightPair(RenderLight *light, const char *key, const char *value)
{
    RefDlight &l = light->l;
    if (!Str_CompareNoCase(key, "origin")) {
        ParseVector(value, 3, l.origin);
    } else if (!Str_CompareNoCase(key, "light_center")) {
        ParseVector(value, 3, l.center);
    } else if (!Str_CompareNoCase(key, "_color")) {
        ParseVector(value, 3, l.color);
    } else if (!Str_CompareNoCase(key, "light_radius")) {
        ParseVector(value, 3, l.radius);
    } else if (!Str_CompareNoCase(key, "light") || !Str_CompareNoCase(key, "_light")) {
        float radius = l.radius[0];
        ParseVector(value, 1, &radius);
        l.radius[0] = l.radius[1] = l.radius[2] = radius;
    } else if (!Str_CompareNoCase(key, "texture")) {
        l.attenuationShader = RE_RegisterLightShader(value);
    } else if (!Str_CompareNoCase(key, "rotation")) {
        float m[9] = {l.axis[0][0], l.axis[0][1], l.axis[0][2], l.axis[1][0], l.axis[1][1],
                      l.axis[1][2], l.axis[2][0], l.axis[2][1], l.axis[2][2]};
        ParseVector(value, 9, m);
        for (int i = 0; i < 9; i++)
            l.axis[i / 3][i % 3] = m[i];
    }
}

void LoadEntities(void)
{
    Vec3_Set(w.lightGridSize, 64, 64, 128);
    const Lump &lump = load.lumps[LUMP_ENTITIES];
    w.entityString = (char *)HunkAlloc((size_t)lump.length + 1);
    memcpy(w.entityString, lump.data, (size_t)lump.length);
    w.entityString[lump.length] = 0;
    w.entityParsePoint = w.entityString;

    const char *p = w.entityString;
    if (strcmp(Com_ParseExt(&p, 1), "{"))
        return;
    if (!ReadEntityPairs(&p, ParseWorldspawnPair))
        return;

    // The lights: counted first, filled in a second pass in text order.
    const char *lightsStart = p;
    int count = 0;
    for (const char *q = lightsStart;;) {
        if (strcmp(Com_ParseExt(&q, 1), "{"))
            break;
        const char *body = q;
        count += EntityIsLight(body);
        if (!ReadEntityPairs(&q, [](const char *, const char *) {}))
            break;
    }
    w.numLights = count;
    w.lights = (RenderLight *)HunkAlloc((size_t)count * sizeof(RenderLight));
    for (int i = 0; i < count; i++) {
        RenderLight *light = &w.lights[i];
        Vec3_Set(light->l.radius, 300, 300, 300);
        Mat3_Identity(light->l.axis);
        light->isStatic = 1;
        light->flags = 1;
    }
    int filled = 0;
    for (const char *q = lightsStart; filled < count;) {
        if (strcmp(Com_ParseExt(&q, 1), "{"))
            break;
        const char *body = q;
        if (EntityIsLight(body)) {
            RenderLight *light = &w.lights[filled++];
            ReadEntityPairs(&q, [light](const char *key, const char *value) { ApplyLightPair(light, key, value); });
        } else if (!ReadEntityPairs(&q, [](const char *, const char *) {})) {
            break;
        }
    }
    ri.Print(PRINT_PLAIN, "%i lights parsed\n", w.numLights);
}

// ---------------------------------------------------------------------------
// Shaders, lightmaps, planes, fogs

void LoadShaders(void)
{
    w.numShaders = RecordCount(LUMP_SHADERS, (int)sizeof(MapShader));
    w.shaders = (MapShader *)HunkAlloc((size_t)w.numShaders * sizeof(MapShader));
    memcpy(w.shaders, load.lumps[LUMP_SHADERS].data, (size_t)w.numShaders * sizeof(MapShader));
    // A name filling its 64 bytes would be read past its record.
    for (int i = 0; i < w.numShaders; i++)
        w.shaders[i].name[sizeof(w.shaders[i].name) - 1] = 0;
}

// Debug colouring of r_showLightMaps 2: the intensity as a hue (sector and
// fraction from hue x 5), saturation 1, value 0.5.
void IntensityToHue(const byte *in, byte *out, float *brightest)
{
    const float intensity = 0.33f * in[0] + 0.685f * in[1] + 0.063f * in[2];
    float v = intensity / 255.0f;
    if (v > 1.0f)
        v = 1.0f;
    if (v > *brightest)
        *brightest = v;
    const float value = 0.5f, saturation = 1.0f;
    const float h = v * 5.0f;
    const int sector = (int)floorf(h);
    const float f = h - (float)sector;
    const float p = value * (1 - saturation), q = value * (1 - saturation * f),
                t = value * (1 - saturation * (1 - f));
    float rgb[3];
    switch (sector) {
    case 0: rgb[0] = value; rgb[1] = t; rgb[2] = p; break;
    case 1: rgb[0] = q; rgb[1] = value; rgb[2] = p; break;
    case 2: rgb[0] = p; rgb[1] = value; rgb[2] = t; break;
    case 3: rgb[0] = p; rgb[1] = q; rgb[2] = value; break;
    case 4: rgb[0] = t; rgb[1] = p; rgb[2] = value; break;
    default: rgb[0] = value; rgb[1] = p; rgb[2] = q; break;
    }
    for (int k = 0; k < 3; k++)
        out[k] = (byte)(int)(rgb[k] * 255.0f);
}

void LoadLightmaps(void)
{
    const Lump &lump = load.lumps[LUMP_LIGHTMAPS];
    const int count = lump.length / LIGHTMAP_BYTES;
    if (count <= 0)
        return;
    if (count > MAX_WORLD_LIGHTMAPS)
        ri.Error(ERRLVL_DROP, "LoadMap: %i lightmaps in %s, at most %i", count, w.name, MAX_WORLD_LIGHTMAPS);
    R_WaitForRenderThread();
    static byte image[LIGHTMAP_SIZE * LIGHTMAP_SIZE * 4];
    float brightest = 0;
    const int showHues = r_showLightMaps->intValue == 2;
    for (int i = 0; i < count; i++) {
        const byte *src = lump.data + (size_t)i * LIGHTMAP_BYTES;
        const int deluxe = tr.deluxeMapping && (i & 1);
        for (int j = 0; j < LIGHTMAP_SIZE * LIGHTMAP_SIZE; j++) {
            byte *out = &image[j * 4];
            const byte *in = &src[j * 3];
            if (deluxe) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            } else if (showHues) {
                IntensityToHue(in, out, &brightest);
            } else {
                const byte rgba[4] = {in[0], in[1], in[2], 255};
                R_ColorShiftLightingBytes(rgba, out);
            }
            out[3] = 255;
        }
        char name[32];
        Com_sprintf(name, sizeof(name), "_lightmap%d", i);
        tr.lightmapImages[i] = R_CreateImage(name, image, LIGHTMAP_SIZE, LIGHTMAP_SIZE,
                                             deluxe ? IMGFLAG_NORMALMAP : 0, IMGFILTER_DEFAULT, IMGWRAP_CLAMP);
    }
    if (showHues)
        ri.Print(PRINT_PLAIN, "Brightest lightmap value: %d\n", (int)(brightest * 255));
    tr.numLightmaps = count;
}

void LoadPlanes(void)
{
    w.numPlanes = RecordCount(LUMP_PLANES, (int)sizeof(FilePlane));
    w.planes = (planef_t *)HunkAlloc((size_t)w.numPlanes * sizeof(planef_t));
    for (int i = 0; i < w.numPlanes; i++) {
        const FilePlane in = ReadRecord<FilePlane>(LUMP_PLANES, i);
        planef_t *out = &w.planes[i];
        Vec3_Copy(in.normal, out->normal);
        out->distance = in.dist;
        SetPlaneType(out);
    }
}

const planef_t *SidePlane(int side)
{
    const FileBrushSide s = ReadRecord<FileBrushSide>(LUMP_BRUSHSIDES, side);
    if (s.planeNum < 0 || s.planeNum >= w.numPlanes)
        RangeError("brush side plane");
    return &w.planes[s.planeNum];
}

void LoadFogs(void)
{
    const int count = RecordCount(LUMP_FOGS, (int)sizeof(FileFog));
    load.numBrushes = RecordCount(LUMP_BRUSHES, (int)sizeof(FileBrush));
    load.numSides = RecordCount(LUMP_BRUSHSIDES, (int)sizeof(FileBrushSide));
    w.numFogs = count + 1;
    w.fogs = (FogRecord *)HunkAlloc((size_t)w.numFogs * sizeof(FogRecord));
    for (int i = 0; i < count; i++) {
        FileFog in = ReadRecord<FileFog>(LUMP_FOGS, i);
        in.shader[sizeof(in.shader) - 1] = 0;
        FogRecord *out = &w.fogs[i + 1];
        out->brushNumber = in.brushNum;
        if (in.brushNum < 0 || in.brushNum >= load.numBrushes)
            ri.Error(ERRLVL_DROP, "fog brushNumber out of range");
        const FileBrush brush = ReadRecord<FileBrush>(LUMP_BRUSHES, in.brushNum);
        const int first = brush.firstSide;
        if (first < 0 || first > load.numSides - 6)
            ri.Error(ERRLVL_DROP, "fog brush sideNumber out of range");
        for (int a = 0; a < 3; a++) {
            out->bounds[0][a] = -SidePlane(first + a * 2)->distance;
            out->bounds[1][a] = SidePlane(first + a * 2 + 1)->distance;
        }

        ShaderRecord *shader = R_FindOrBuildShader(in.shader, LMI_NONE, 1);
        out->fogColor[0] = shader->fogVolume.color[0];
        out->fogColor[1] = shader->fogVolume.color[1];
        out->fogColor[2] = shader->fogVolume.color[2];
        out->depthForOpaque = shader->fogVolume.depthForOpaque;
        vec4f_t packed = {shader->fogVolume.color[0] * tr.identityLight, shader->fogVolume.color[1] * tr.identityLight,
                          shader->fogVolume.color[2] * tr.identityLight, 1.0f};
        Color_ClampUnit(packed);
        const uint32_t bytes = Color_PackRGBA(packed[0], packed[1], packed[2], packed[3]);
        memcpy(out->colorInt, &bytes, 4);
        const float depth = out->depthForOpaque < 1 ? 1 : out->depthForOpaque;
        out->tcScale = 1.0f / (depth * 8);

        if (in.visibleSide == -1) {
            out->hasSurface = 0;
            continue;
        }
        if (in.visibleSide < 0 || in.visibleSide >= brush.numSides || first + in.visibleSide >= load.numSides)
            RangeError("fog visible side");
        const planef_t *plane = SidePlane(first + in.visibleSide);
        out->hasSurface = 1;
        Vec3_Negate(plane->normal, out->surfaceNormal);
        out->surfaceDistance = -plane->distance;
    }
}

// ---------------------------------------------------------------------------
// Surfaces

ShaderRecord *ShaderForShaderNum(int shaderNum, int lightmapNum)
{
    if (shaderNum < 0 || shaderNum >= w.numShaders)
        ri.Error(ERRLVL_DROP, "ShaderForShaderNum: bad num %i", shaderNum);
    if (lightmapNum < 0)
        lightmapNum = LMI_VERTEX;
    ShaderRecord *shader = R_FindOrBuildShader(w.shaders[shaderNum].name, lightmapNum, 1);
    if (shader->isDefault)
        shader = shaderRegistry.defaultShader;
    if (r_singleShader->intValue && !shader->hasSky)
        shader = shaderRegistry.defaultShader;
    return shader;
}

// The checks every surface kind needs before anything is built, so that a
// refused map never leaves patch grids on the heap.
void ValidateSurface(const FileSurface &in)
{
    if (in.fogNum < -1 || in.fogNum + 1 >= w.numFogs)
        RangeError("surface fog number");
    switch (in.surfaceType) {
    case MST_PLANAR:
    case MST_TRIANGLE_SOUP:
        if (!RangeInside(in.firstVert, in.numVerts, load.numVerts))
            RangeError("surface vertexes");
        if (!RangeInside(in.firstIndex, in.numIndexes, load.numIndexes))
            RangeError("surface indexes");
        break;
    case MST_PATCH:
        if (in.patchWidth < 1 || in.patchHeight < 1 || in.patchWidth > MAX_GRID_SIZE ||
            in.patchHeight > MAX_GRID_SIZE || in.patchWidth * in.patchHeight > MAX_PATCH_POINTS)
            ri.Error(ERRLVL_DROP, "LoadMap: patch of %i x %i control points in %s", in.patchWidth,
                     in.patchHeight, w.name);
        if (!RangeInside(in.firstVert, in.patchWidth * in.patchHeight, load.numVerts))
            RangeError("patch vertexes");
        break;
    case MST_FLARE:
        break;
    default:
        ri.Error(ERRLVL_DROP, "Bad surfaceType");
    }
    if (in.shaderNum < 0 || in.shaderNum >= w.numShaders)
        ri.Error(ERRLVL_DROP, "ShaderForShaderNum: bad num %i", in.shaderNum);
}

void CopyVertex(const FileVertex &in, DrawVertex *out)
{
    Vec3_Copy(in.xyz, out->xyz);
    out->st[0] = in.st[0];
    out->st[1] = in.st[1];
    out->lightmap[0] = in.lightmap[0];
    out->lightmap[1] = in.lightmap[1];
    Vec3_Copy(in.normal, out->normal);
    R_ColorShiftLightingBytes(in.color, out->color);
}

// Per-triangle tangent frames summed into the points, then normalised.
template <typename Point>
void BuildTangentSpace(Point *points, int numPoints, const int *indexes, int numIndexes, const float *planeNormal)
{
    for (int i = 0; i < numPoints; i++) {
        Vec3_Clear(points[i].tangent);
        Vec3_Clear(points[i].binormal);
        Vec3_Clear(points[i].normal);
    }
    for (int i = 0; i + 2 < numIndexes; i += 3) {
        Point *p[3] = {&points[indexes[i]], &points[indexes[i + 1]], &points[indexes[i + 2]]};
        vec3f_t reference, tangent = {0, 0, 0}, binormal = {0, 0, 0}, normal;
        if (planeNormal)
            Vec3_Copy(planeNormal, reference);
        else
            R_TriangleNormal(reference, p[0]->xyz, p[1]->xyz, p[2]->xyz);
        R_TriangleTangentFrame(tangent, binormal, normal, p[0]->xyz, p[1]->xyz, p[2]->xyz, p[0]->st, p[1]->st,
                               p[2]->st, reference);
        for (int k = 0; k < 3; k++) {
            Vec3_Add(p[k]->tangent, tangent, p[k]->tangent);
            Vec3_Add(p[k]->binormal, binormal, p[k]->binormal);
            Vec3_Add(p[k]->normal, normal, p[k]->normal);
        }
    }
    for (int i = 0; i < numPoints; i++) {
        Vec3_Normalize(points[i].tangent);
        Vec3_Normalize(points[i].binormal);
        Vec3_Normalize(points[i].normal);
    }
}

// The face's triangles into out (or only counted, out null): whole
// triangles only, and only those whose points the face kept, since a face
// cut to 64 points may still list the dropped ones.  Returns the indexes.
int CopyFaceTriangles(const FileSurface &in, int numPoints, int *out)
{
    int n = 0;
    for (int i = 0; i + 2 < in.numIndexes; i += 3) {
        int tri[3], ok = 1;
        for (int k = 0; k < 3; k++) {
            tri[k] = ReadInt(LUMP_DRAWINDEXES, in.firstIndex + i + k);
            if (tri[k] < 0 || tri[k] >= numPoints)
                ok = 0;
        }
        if (!ok)
            continue;
        for (int k = 0; k < 3; k++) {
            if (out)
                out[n] = tri[k];
            n++;
        }
    }
    return n;
}

void ParseFace(const FileSurface &in, WorldSurface *out)
{
    out->shader = ShaderForShaderNum(in.shaderNum, in.lightmapNum);
    int numPoints = in.numVerts;
    if (numPoints > MAX_FACE_POINTS) {
        ri.Print(PRINT_WARNING, "WARNING: MAX_FACE_POINTS exceeded: %i\n", numPoints);
        numPoints = MAX_FACE_POINTS;
        out->shader = shaderRegistry.defaultShader;
    }
    const int numIndexes = CopyFaceTriangles(in, numPoints, nullptr);

    const size_t ofsIndexes = offsetof(PlanarFace, points) + (size_t)numPoints * sizeof(FacePoint);
    PlanarFace *face = (PlanarFace *)HunkAlloc(ofsIndexes + (size_t)numIndexes * sizeof(int));
    face->surfaceType = SURF_FACE;
    face->numPoints = numPoints;
    face->numIndexes = numIndexes;
    face->ofsIndexes = (int)ofsIndexes;
    out->data = &face->surfaceType;

    Bounds_MakeEmpty(face->bounds[0], face->bounds[1]);
    for (int i = 0; i < numPoints; i++) {
        const FileVertex v = ReadRecord<FileVertex>(LUMP_DRAWVERTS, in.firstVert + i);
        FacePoint *p = &face->points[i];
        Vec3_Copy(v.xyz, p->xyz);
        p->st[0] = v.st[0];
        p->st[1] = v.st[1];
        p->lightmap[0] = v.lightmap[0];
        p->lightmap[1] = v.lightmap[1];
        R_ColorShiftLightingBytes(v.color, p->color);
        Bounds_Extend(p->xyz, face->bounds[0], face->bounds[1]);
    }
    int *indexes = (int *)((byte *)face + ofsIndexes);
    CopyFaceTriangles(in, numPoints, indexes);

    Vec3_Copy(in.lightmapVecs[2], face->plane.normal);
    face->plane.distance = numPoints ? Vec3_Dot(face->points[0].xyz, face->plane.normal) : 0.0f;
    SetPlaneType(&face->plane);
    BuildTangentSpace(face->points, numPoints, indexes, numIndexes, face->plane.normal);
    worldLoadCounts.faces++;
}

void ParseMesh(const FileSurface &in, WorldSurface *out)
{
    out->shader = ShaderForShaderNum(in.shaderNum, in.lightmapNum);
    if (w.shaders[in.shaderNum].surfaceFlags & SURFACE_FLAG_NODRAW) {
        out->data = &skipSurfaceData;
        return;
    }
    const int width = in.patchWidth, height = in.patchHeight;
    static DrawVertex points[MAX_PATCH_POINTS];
    for (int i = 0; i < width * height; i++) {
        memset(&points[i], 0, sizeof(points[i]));
        CopyVertex(ReadRecord<FileVertex>(LUMP_DRAWVERTS, in.firstVert + i), &points[i]);
    }
    GridSurface *grid = R_SubdividePatch(width, height, points);
    for (int k = 0; k < 3; k++)
        grid->lodOrigin[k] = (in.lightmapVecs[0][k] + in.lightmapVecs[1][k]) * 0.5f;
    vec3f_t reach;
    Vec3_Sub(in.lightmapVecs[0], grid->lodOrigin, reach);
    grid->lodRadius = Vec3_Length(reach);
    out->data = &grid->surfaceType;
    worldLoadCounts.meshes++;
}

void ParseTriSurf(const FileSurface &in, WorldSurface *out)
{
    out->shader = ShaderForShaderNum(in.shaderNum, LMI_VERTEX);
    const int numVerts = in.numVerts;
    const int numIndexes = in.numIndexes - in.numIndexes % 3;   // whole triangles
    const size_t bytes = sizeof(TriangleSoup) + (size_t)numVerts * sizeof(DrawVertex) + (size_t)numIndexes * sizeof(int);
    TriangleSoup *soup = (TriangleSoup *)HunkAlloc(bytes);
    soup->surfaceType = SURF_TRIANGLES;
    soup->numVerts = numVerts;
    soup->numIndexes = numIndexes;
    soup->verts = (DrawVertex *)(soup + 1);
    soup->indexes = (int *)(soup->verts + numVerts);
    out->data = &soup->surfaceType;

    Bounds_MakeEmpty(soup->bounds[0], soup->bounds[1]);
    for (int i = 0; i < numVerts; i++) {
        CopyVertex(ReadRecord<FileVertex>(LUMP_DRAWVERTS, in.firstVert + i), &soup->verts[i]);
        Bounds_Extend(soup->verts[i].xyz, soup->bounds[0], soup->bounds[1]);
    }
    for (int i = 0; i < numIndexes; i++) {
        const int index = ReadInt(LUMP_DRAWINDEXES, in.firstIndex + i);
        if (index < 0 || index >= numVerts)
            ri.Error(ERRLVL_DROP, "Bad index in triangle surface");
        soup->indexes[i] = index;
    }
    BuildTangentSpace(soup->verts, numVerts, soup->indexes, numIndexes, nullptr);
    worldLoadCounts.trisurfs++;
}

void ParseFlare(const FileSurface &in, WorldSurface *out)
{
    out->shader = ShaderForShaderNum(in.shaderNum, LMI_VERTEX);
    MapFlare *flare = (MapFlare *)HunkAlloc(sizeof(MapFlare));
    flare->surfaceType = SURF_FLARE;
    Vec3_Copy(in.lightmapOrigin, flare->origin);
    Vec3_Copy(in.lightmapVecs[2], flare->normal);
    Vec3_Copy(in.lightmapVecs[0], flare->color);
    out->data = &flare->surfaceType;
    worldLoadCounts.flares++;
}

// Each heap grid becomes a hunk copy, its error tables too.
void MoveGridsToHunk(void)
{
    for (int i = 0; i < w.numSurfaces; i++) {
        WorldSurface *surface = &w.surfaces[i];
        if (!surface->data || *surface->data != SURF_GRID)
            continue;
        GridSurface *grid = (GridSurface *)surface->data;
        const int bytes = GridSurface_Bytes(grid->width, grid->height);
        GridSurface *copy = (GridSurface *)HunkAlloc((size_t)bytes);
        memcpy(copy, grid, (size_t)bytes);
        copy->widthLodError = (float *)HunkAlloc((size_t)grid->width * sizeof(float));
        memcpy(copy->widthLodError, grid->widthLodError, (size_t)grid->width * sizeof(float));
        copy->heightLodError = (float *)HunkAlloc((size_t)grid->height * sizeof(float));
        memcpy(copy->heightLodError, grid->heightLodError, (size_t)grid->height * sizeof(float));
        R_FreeGridSurface(grid);
        surface->data = &copy->surfaceType;
    }
}

void LoadSurfaces(void)
{
    const int count = RecordCount(LUMP_SURFACES, (int)sizeof(FileSurface));
    load.numVerts = RecordCount(LUMP_DRAWVERTS, (int)sizeof(FileVertex));
    load.numIndexes = RecordCount(LUMP_DRAWINDEXES, 4);
    for (int i = 0; i < count; i++)
        ValidateSurface(ReadRecord<FileSurface>(LUMP_SURFACES, i));

    w.numSurfaces = count;
    w.surfaces = (WorldSurface *)HunkAlloc((size_t)count * sizeof(WorldSurface));
    for (int i = 0; i < count; i++) {
        const FileSurface in = ReadRecord<FileSurface>(LUMP_SURFACES, i);
        WorldSurface *out = &w.surfaces[i];
        out->fogIndex = in.fogNum + 1;
        switch (in.surfaceType) {
        case MST_PLANAR: ParseFace(in, out); break;
        case MST_PATCH: ParseMesh(in, out); break;
        case MST_TRIANGLE_SOUP: ParseTriSurf(in, out); break;
        default: ParseFlare(in, out); break;
        }
    }
    worldLoadCounts.stitchedCracks = R_StitchAllPatches();
    R_FixSharedVertexLodErrors();
    MoveGridsToHunk();
    ri.Print(PRINT_PLAIN, "...loaded %d faces, %i meshes, %i trisurfs, %i flares\n", worldLoadCounts.faces,
             worldLoadCounts.meshes, worldLoadCounts.trisurfs, worldLoadCounts.flares);
}

// ---------------------------------------------------------------------------
// Tree, submodels, visibility, light grid

void LoadMarkSurfaces(void)
{
    w.numMarkSurfaces = RecordCount(LUMP_LEAFSURFACES, 4);
    w.markSurfaces = (WorldSurface **)HunkAlloc((size_t)w.numMarkSurfaces * sizeof(WorldSurface *));
    for (int i = 0; i < w.numMarkSurfaces; i++) {
        const int surface = ReadInt(LUMP_LEAFSURFACES, i);
        if (surface < 0 || surface >= w.numSurfaces)
            RangeError("leaf surface");
        w.markSurfaces[i] = &w.surfaces[surface];
    }
}

// Parents from the root down, without recursion (a degenerate tree may be
// as deep as it has nodes); a node reached twice (a cycle or a node with two
// parents) refuses the map.
void SetParents(void)
{
    const int total = w.numNodes;
    WorldNode **stack = (WorldNode **)ri.Hunk_AllocateTempMemory(total * (int)sizeof(WorldNode *));
    byte *seen = (byte *)ri.Hunk_AllocateTempMemory(total);
    memset(seen, 0, (size_t)total);
    int depth = 0;
    stack[depth++] = &w.nodes[0];
    seen[0] = 1;
    w.nodes[0].parent = nullptr;
    while (depth) {
        WorldNode *node = stack[--depth];
        if (node->contents != -1)
            continue;
        for (int c = 0; c < 2; c++) {
            WorldNode *child = node->children[c];
            const int index = (int)(child - w.nodes);
            if (seen[index]) {
                ri.Hunk_FreeTempMemory(seen);
                ri.Hunk_FreeTempMemory(stack);
                ri.Error(ERRLVL_DROP, "LoadMap: node %i reached twice in %s", index, w.name);
            }
            seen[index] = 1;
            child->parent = node;
            stack[depth++] = child;
        }
    }
    ri.Hunk_FreeTempMemory(seen);
    ri.Hunk_FreeTempMemory(stack);
}

void LoadNodesAndLeafs(void)
{
    const int numNodes = RecordCount(LUMP_NODES, (int)sizeof(FileNode));
    const int numLeafs = RecordCount(LUMP_LEAFS, (int)sizeof(FileLeaf));
    if (numLeafs < 1)
        ri.Error(ERRLVL_DROP, "LoadMap: no leafs in %s", w.name);
    w.numNodes = numNodes + numLeafs;
    w.numDecisionNodes = numNodes;
    w.nodes = (WorldNode *)HunkAlloc((size_t)w.numNodes * sizeof(WorldNode));

    for (int i = 0; i < numNodes; i++) {
        const FileNode in = ReadRecord<FileNode>(LUMP_NODES, i);
        WorldNode *out = &w.nodes[i];
        out->contents = -1;
        for (int k = 0; k < 3; k++) {
            out->mins[k] = (float)in.mins[k];
            out->maxs[k] = (float)in.maxs[k];
        }
        if (in.planeNum < 0 || in.planeNum >= w.numPlanes)
            RangeError("node plane");
        out->plane = &w.planes[in.planeNum];
        for (int c = 0; c < 2; c++) {
            const int child = in.children[c];
            if (child >= 0) {
                if (child >= numNodes)
                    RangeError("node child");
                out->children[c] = &w.nodes[child];
            } else {
                const int leaf = -1 - child;
                if (leaf >= numLeafs)
                    RangeError("node child");
                out->children[c] = &w.nodes[numNodes + leaf];
            }
        }
    }
    w.numClusters = 0;
    for (int i = 0; i < numLeafs; i++) {
        const FileLeaf in = ReadRecord<FileLeaf>(LUMP_LEAFS, i);
        WorldNode *out = &w.nodes[numNodes + i];
        out->contents = 0;
        for (int k = 0; k < 3; k++) {
            out->mins[k] = (float)in.mins[k];
            out->maxs[k] = (float)in.maxs[k];
        }
        out->cluster = in.cluster;
        out->area = in.area;
        if (in.cluster >= w.numClusters)
            w.numClusters = in.cluster + 1;
        if (!RangeInside(in.firstLeafSurface, in.numLeafSurfaces, w.numMarkSurfaces))
            RangeError("leaf surfaces");
        out->markSurfaces = w.markSurfaces + in.firstLeafSurface;
        out->numMarkSurfaces = in.numLeafSurfaces;
    }
    SetParents();
}

void LoadSubmodels(void)
{
    const int count = RecordCount(LUMP_MODELS, (int)sizeof(FileModel));
    if (count < 1)
        ri.Error(ERRLVL_DROP, "LoadMap: no models in %s", w.name);
    w.numBModels = count;
    w.bmodels = (BrushModel *)HunkAlloc((size_t)count * sizeof(BrushModel));
    for (int i = 0; i < count; i++) {
        const FileModel in = ReadRecord<FileModel>(LUMP_MODELS, i);
        BrushModel *out = &w.bmodels[i];
        Vec3_Copy(in.mins, out->bounds[0]);
        Vec3_Copy(in.maxs, out->bounds[1]);
        if (!RangeInside(in.firstSurface, in.numSurfaces, w.numSurfaces))
            RangeError("model surfaces");
        out->firstSurface = w.surfaces + in.firstSurface;
        out->numSurfaces = in.numSurfaces;

        ModelRecord *model = R_AllocModel();
        if (!model)
            ri.Error(ERRLVL_DROP, "LoadMap: no room for model %i of %s", i, w.name);
        model->type = MODTYPE_BRUSH;
        Com_sprintf(model->name, sizeof(model->name), "*%d", i);
        model->brushModel = out;
    }
}

void LoadVisibility(void)
{
    const Lump &lump = load.lumps[LUMP_VISIBILITY];
    int numClusters = w.numClusters, clusterBytes = 0;
    if (lump.length > 0) {
        if (lump.length < 8)
            RangeError("visibility header");
        numClusters = ReadInt(LUMP_VISIBILITY, 0);
        clusterBytes = ReadInt(LUMP_VISIBILITY, 1);
        if (numClusters < 0 || clusterBytes < 0 ||
            (clusterBytes && numClusters > (lump.length - 8) / clusterBytes))
            RangeError("visibility rows");
    }
    // The all-visible row covers every cluster bit any lookup may test: the
    // leafs' clusters and the rows' own width.
    int rowBytes = (w.numClusters + 63) & ~63;
    const int headerBytes = (numClusters + 63) & ~63;
    if (headerBytes > rowBytes)
        rowBytes = headerBytes;
    if (clusterBytes > rowBytes)
        rowBytes = clusterBytes;
    if (rowBytes < 64)
        rowBytes = 64;
    w.novis = (byte *)HunkAlloc((size_t)rowBytes);
    memset(w.novis, 0xff, (size_t)rowBytes);
    if (lump.length <= 0)
        return;
    w.numClusters = numClusters;
    w.clusterBytes = clusterBytes;
    if (tr.externalVisData) {
        w.vis = tr.externalVisData;
    } else {
        byte *rows = (byte *)HunkAlloc((size_t)(lump.length - 8));
        memcpy(rows, lump.data + 8, (size_t)(lump.length - 8));
        w.vis = rows;
    }
}

void LoadLightGrid(void)
{
    for (int a = 0; a < 3; a++)
        w.lightGridInverseSize[a] = 1.0f / w.lightGridSize[a];
    double points = 1;
    for (int a = 0; a < 3; a++) {
        const float size = w.lightGridSize[a];
        w.lightGridOrigin[a] = size * ceilf(w.bmodels[0].bounds[0][a] / size);
        const float top = size * floorf(w.bmodels[0].bounds[1][a] / size);
        const double count = (top - w.lightGridOrigin[a]) / size + 1;
        // Counts beyond what a lump could hold are mismatches as well.
        w.lightGridBounds[a] = count > 0x7fffffff ? 0x7fffffff : count < 0 ? 0 : (int)count;
        points *= w.lightGridBounds[a];
    }
    const Lump &lump = load.lumps[LUMP_LIGHTGRID];
    if ((double)lump.length != points * 8) {
        ri.Print(PRINT_WARNING, "WARNING: light grid mismatch\n");
        w.lightGridData = nullptr;
        return;
    }
    if (lump.length == 0)
        return;     // no points: no grid to sample
    w.lightGridData = (byte *)HunkAlloc((size_t)lump.length);
    memcpy(w.lightGridData, lump.data, (size_t)lump.length);
    for (int i = 0; i < lump.length / 8; i++) {
        byte *point = w.lightGridData + i * 8;
        for (int t = 0; t < 2; t++) {
            const byte in[4] = {point[t * 3], point[t * 3 + 1], point[t * 3 + 2], 255};
            byte out[4];
            R_ColorShiftLightingBytes(in, out);
            memcpy(point + t * 3, out, 3);
        }
    }
}

// ---------------------------------------------------------------------------
// Patch seams

GridSurface *GridOf(int surface)
{
    int *data = w.surfaces[surface].data;
    return data && *data == SURF_GRID ? (GridSurface *)data : nullptr;
}

bool SameGroup(const GridSurface *a, const GridSurface *b)
{
    return a->lodRadius == b->lodRadius && Vec3_Compare(a->lodOrigin, b->lodOrigin);
}

bool PointsMeet(const float *a, const float *b, float epsilon)
{
    return fabsf(a[0] - b[0]) <= epsilon && fabsf(a[1] - b[1]) <= epsilon && fabsf(a[2] - b[2]) <= epsilon;
}

// The grid's border lines: row 0 and the last row (step 1 along the
// width), column 0 and the last column (step width along the height).
struct GridLine {
    int start, step, count;
};
GridLine BorderRow(const GridSurface *g, int last)
{
    return {last ? (g->height - 1) * g->width : 0, 1, g->width};
}
GridLine BorderColumn(const GridSurface *g, int last)
{
    return {last ? g->width - 1 : 0, g->width, g->height};
}
const float *LinePoint(const GridSurface *g, const GridLine &line, int k)
{
    return g->verts[line.start + k * line.step].xyz;
}

// A border line is degenerate when two of its inner points meet.
bool LineDegenerate(const GridSurface *g, const GridLine &line)
{
    for (int i = 1; i < line.count - 1; i++)
        for (int j = i + 1; j < line.count - 1; j++)
            if (PointsMeet(LinePoint(g, line, i), LinePoint(g, line, j), 0.1f))
                return true;
    return false;
}

// One insertion into grid b (surface bNum) where a curve segment of a's
// line (points k, k + 1, k + 2) spans a segment of one of b's border lines
// that has no point in the middle; returns 1 when a line was added.
int StitchSegment(const GridSurface *a, const GridLine &aLine, int k, float error, int bNum)
{
    GridSurface *b = GridOf(bNum);
    const float *p0 = LinePoint(a, aLine, k), *p2 = LinePoint(a, aLine, k + 2);
    for (int columns = 0; columns < 2; columns++) {
        for (int last = 0; last < 2; last++) {
            if (columns ? b->height >= MAX_GRID_SIZE : b->width >= MAX_GRID_SIZE)
                break;
            const GridLine bLine = columns ? BorderColumn(b, last) : BorderRow(b, last);
            for (int l = 0; l < bLine.count - 1; l++) {
                const float *q0 = LinePoint(b, bLine, l), *q1 = LinePoint(b, bLine, l + 1);
                if (!((PointsMeet(p0, q0, 0.1f) && PointsMeet(p2, q1, 0.1f)) ||
                      (PointsMeet(p2, q0, 0.1f) && PointsMeet(p0, q1, 0.1f))))
                    continue;
                if (PointsMeet(q0, q1, 0.01f))
                    continue;   // a degenerate segment of b
                const float *mid = LinePoint(a, aLine, k + 1);
                GridSurface *grown = columns ? R_GridAddRow(b, l + 1, last ? b->width - 1 : 0, mid, error)
                                             : R_GridAddColumn(b, l + 1, last ? b->height - 1 : 0, mid, error);
                if (!grown)
                    continue;
                grown->lodStitched = 0;
                w.surfaces[bNum].data = &grown->surfaceType;
                return 1;
            }
        }
    }
    return 0;
}

int StitchPatches(int aNum, int bNum)
{
    const GridSurface *a = GridOf(aNum);
    for (int columns = 0; columns < 2; columns++)
        for (int last = 0; last < 2; last++) {
            const GridLine line = columns ? BorderColumn(a, last) : BorderRow(a, last);
            if (LineDegenerate(a, line))
                continue;
            const float *errors = columns ? a->heightLodError : a->widthLodError;
            for (int k = 0; k + 2 < line.count; k += 2)
                if (StitchSegment(a, line, k, errors[k + 1], bNum))
                    return 1;
        }
    return 0;
}

int TryStitchingPatch(int aNum)
{
    int stitches = 0;
    for (int j = 0; j < w.numSurfaces; j++) {
        if (j == aNum || !GridOf(j) || !SameGroup(GridOf(aNum), GridOf(j)))
            continue;
        while (StitchPatches(aNum, j))
            stitches++;
    }
    return stitches;
}

// The LoD errors of b's border points that meet a's border points take
// a's; returns 1 when one of b's errors changed.
int ShareLodErrors(const GridSurface *a, GridSurface *b)
{
    int changed = 0;
    for (int aColumns = 0; aColumns < 2; aColumns++)
        for (int aLast = 0; aLast < 2; aLast++) {
            const GridLine aLine = aColumns ? BorderColumn(a, aLast) : BorderRow(a, aLast);
            if (LineDegenerate(a, aLine))
                continue;
            const float *aErrors = aColumns ? a->heightLodError : a->widthLodError;
            for (int k = 1; k < aLine.count - 1; k++)
                for (int bColumns = 0; bColumns < 2; bColumns++)
                    for (int bLast = 0; bLast < 2; bLast++) {
                        const GridLine bLine = bColumns ? BorderColumn(b, bLast) : BorderRow(b, bLast);
                        if (LineDegenerate(b, bLine))
                            continue;
                        float *bErrors = bColumns ? b->heightLodError : b->widthLodError;
                        for (int m = 1; m < bLine.count - 1; m++) {
                            if (!PointsMeet(LinePoint(a, aLine, k), LinePoint(b, bLine, m), 0.1f))
                                continue;
                            if (bErrors[m] != aErrors[k])
                                changed = 1;
                            bErrors[m] = aErrors[k];
                        }
                    }
        }
    return changed;
}

// A grid whose errors changed passes them on; it is compared again only
// while its errors keep changing, so the sharing always ends.
void FixSharedLodErrors_r(int start, const GridSurface *a, int depth)
{
    for (int j = start; j < w.numSurfaces; j++) {
        GridSurface *b = GridOf(j);
        if (!b || b == a || b->lodFixed == 2 || !SameGroup(a, b))
            continue;
        if (!ShareLodErrors(a, b))
            continue;
        b->lodFixed = 1;
        if (depth < 64)
            FixSharedLodErrors_r(start, b, depth + 1);
    }
}

}  // namespace

int R_StitchAllPatches(void)
{
    int stitches = 0, handled;
    do {
        handled = 0;
        for (int i = 0; i < w.numSurfaces; i++) {
            GridSurface *grid = GridOf(i);
            if (!grid || grid->lodStitched)
                continue;
            grid->lodStitched = 1;
            handled = 1;
            stitches += TryStitchingPatch(i);
        }
    } while (handled);
    ri.Print(PRINT_PLAIN, "stitched %d LoD cracks\n", stitches);
    return stitches;
}

void R_FixSharedVertexLodErrors(void)
{
    for (int i = 0; i < w.numSurfaces; i++) {
        GridSurface *grid = GridOf(i);
        if (!grid || grid->lodFixed)
            continue;
        grid->lodFixed = 2;
        FixSharedLodErrors_r(i + 1, grid, 0);
    }
}

void R_ColorShiftLightingBytes(const byte in[4], byte out[4])
{
    // A map darker than the display's overbright range is left as it is.
    int shift = r_mapOverBrightBits->intValue - tr.overbrightBits;
    if (shift < 0)
        shift = 0;
    int r = in[0] << shift, g = in[1] << shift, b = in[2] << shift;
    if ((r | g | b) > 255) {
        int top = r > g ? r : g;
        top = top > b ? top : b;
        r = r * 255 / top;
        g = g * 255 / top;
        b = b * 255 / top;
    }
    out[0] = (byte)r;
    out[1] = (byte)g;
    out[2] = (byte)b;
    out[3] = in[3];
}

void R_LoadWorldLumps(const byte *fileData, int fileLength)
{
    memset(&load, 0, sizeof(load));
    memset(&worldLoadCounts, 0, sizeof(worldLoadCounts));
    const int headerBytes = 8 + BSP_LUMP_COUNT * 8;
    if (fileLength < headerBytes)
        ri.Error(ERRLVL_DROP, "LoadMap: %s is too short", w.name);
    for (int i = 0; i < BSP_LUMP_COUNT; i++) {
        int entry[2];
        memcpy(entry, fileData + 8 + i * 8, sizeof(entry));
        if (!RangeInside(entry[0], entry[1], fileLength))
            ri.Error(ERRLVL_DROP, "LoadMap: lump %i out of range in %s", i, w.name);
        load.lumps[i].data = fileData + entry[0];
        load.lumps[i].length = entry[1];
    }

    LoadEntities();
    LoadShaders();
    LoadLightmaps();
    LoadPlanes();
    LoadFogs();
    LoadSurfaces();
    LoadMarkSurfaces();
    LoadNodesAndLeafs();
    LoadSubmodels();
    LoadVisibility();
    LoadLightGrid();
}
