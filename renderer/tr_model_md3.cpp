// The MD3 loader: proves the file's layout, then keeps a copy of it on the
// hunk with its surface idents, names and shader indexes patched.
#include "renderer/tr_local.h"
#include "renderer/tr_model.h"

#include <string.h>

static int Md3_RangeInside(long long offset, long long count, long long size, long long limit);
static int Md3_CheckLayout(const byte *data, const char *name, char *why, int whySize);
static void Md3_PatchSurface(const byte *original, byte *copy, long long at);

// offset + count x size within 0..limit.  The arithmetic is 64-bit and a
// count is bounded before it is multiplied, so nothing the file says can
// wrap around.
static int Md3_RangeInside(long long offset, long long count, long long size, long long limit)
{
    if (offset < 0 || count < 0 || offset > limit || count > limit)
        return 0;
    return offset + count * size <= limit;
}

// Everything the renderer will ever read of the file through its offsets,
// checked once: 1 when the layout holds, else 0 and why.  Surfaces over the
// tesselation limits are drop errors.
static int Md3_CheckLayout(const byte *data, const char *name, char *why, int whySize)
{
    const Md3Header *h = (const Md3Header *)data;
    const long long end = h->ofsEnd;
    if (h->numFrames < 0 || h->numTags < 0 || h->numSurfaces < 0) {
        Com_sprintf(why, whySize, "a negative count");
        return 0;
    }
    if (!Md3_RangeInside(h->ofsFrames, h->numFrames, sizeof(Md3Frame), end)) {
        Com_sprintf(why, whySize, "frames outside its data");
        return 0;
    }
    if (h->numTags > end || !Md3_RangeInside(h->ofsTags, (long long)h->numFrames * h->numTags, sizeof(Md3Tag), end)) {
        Com_sprintf(why, whySize, "tags outside its data");
        return 0;
    }
    long long at = h->ofsSurfaces;
    for (int i = 0; i < h->numSurfaces; i++) {
        if (!Md3_RangeInside(at, 1, sizeof(Md3Surface), end)) {
            Com_sprintf(why, whySize, "surface %i outside its data", i);
            return 0;
        }
        const Md3Surface *s = (const Md3Surface *)(data + at);
        if (s->numFrames < 0 || s->numShaders < 0 || s->numVerts < 0 || s->numTriangles < 0) {
            Com_sprintf(why, whySize, "a negative count in surface %i", i);
            return 0;
        }
        if (s->numVerts > MAX_MESH_VERTEXES)
            ri.Error(ERRLVL_DROP, "R_LoadMD3: %s has more than %i verts on a surface (%i)", name, MAX_MESH_VERTEXES,
                     s->numVerts);
        if (s->numTriangles > MAX_MESH_TRIANGLES)
            ri.Error(ERRLVL_DROP, "R_LoadMD3: %s has more than %i triangles on a surface (%i)", name,
                     MAX_MESH_TRIANGLES, s->numTriangles);
        // The entity's frame is checked against the model's count and
        // indexes every surface's vertex blocks.
        if (s->numFrames != h->numFrames) {
            Com_sprintf(why, whySize, "surface %i with %i frames where the model has %i", i, s->numFrames,
                        h->numFrames);
            return 0;
        }
        if (s->ofsEnd < (int)sizeof(Md3Surface) || !Md3_RangeInside(at, 1, s->ofsEnd, end) ||
            !Md3_RangeInside(at + s->ofsTriangles, s->numTriangles, 12, end) ||
            !Md3_RangeInside(at + s->ofsShaders, s->numShaders, sizeof(Md3ShaderRef), end) ||
            !Md3_RangeInside(at + s->ofsSt, s->numVerts, 8, end) ||
            !Md3_RangeInside(at + s->ofsXyzNormals, (long long)s->numVerts * s->numFrames, sizeof(Md3Vertex), end)) {
            Com_sprintf(why, whySize, "parts of surface %i outside its data", i);
            return 0;
        }
        int indexes[3];
        for (int t = 0; t < s->numTriangles; t++) {
            memcpy(indexes, data + at + s->ofsTriangles + (long long)t * 12, sizeof(indexes));
            for (int k = 0; k < 3; k++)
                if (indexes[k] < 0 || indexes[k] >= s->numVerts) {
                    Com_sprintf(why, whySize, "triangle %i of surface %i naming vertex %i of %i", t, i, indexes[k],
                                s->numVerts);
                    return 0;
                }
        }
        at += s->ofsEnd;
    }
    return 1;
}

// The surface's type word, its name in lower case without a "_N" level
// suffix (so that skins name one surface for every level), and its shaders.
// Read from the checked original and written into the copy at the same
// places: parts of a damaged file may overlap, and a write must never move
// what a later step reads.
static void Md3_PatchSurface(const byte *original, byte *copy, long long at)
{
    const Md3Surface *from = (const Md3Surface *)(original + at);
    Md3Surface *to = (Md3Surface *)(copy + at);
    char name[sizeof(from->name)];
    J_strncpyz(name, from->name, sizeof(name));
    Str_ToLower(name);
    const int length = (int)strlen(name);
    if (length > 2 && name[length - 2] == '_')
        name[length - 2] = 0;
    to->ident = SURF_MD3;
    memcpy(to->name, name, sizeof(name));
    for (int i = 0; i < from->numShaders; i++) {
        const long long refAt = at + from->ofsShaders + (long long)i * sizeof(Md3ShaderRef);
        char shaderName[sizeof(from->name)];
        J_strncpyz(shaderName, ((const Md3ShaderRef *)(original + refAt))->name, sizeof(shaderName));
        const ShaderRecord *shader = R_FindOrBuildShader(shaderName, LMI_NONE, 1);
        ((Md3ShaderRef *)(copy + refAt))->shaderIndex = shader == shaderRegistry.defaultShader ? 0 : shader->handle;
    }
}

int R_LoadMD3(const void *data, int length, ModelRecord *model, int level, const char *name)
{
    const Md3Header *file = (const Md3Header *)data;
    if (length < (int)sizeof(Md3Header)) {
        ri.Print(PRINT_WARNING, "R_LoadMD3: %s is damaged: its header is cut short\n", name);
        return 0;
    }
    if (file->version != MD3_VERSION) {
        ri.Print(PRINT_WARNING, "R_LoadMD3: %s has wrong version (%i should be %i)\n", name, file->version,
                 MD3_VERSION);
        return 0;
    }
    char why[128];
    if (file->ofsEnd < (int)sizeof(Md3Header) || file->ofsEnd > length) {
        Com_sprintf(why, sizeof(why), "ofsEnd %i outside the file of %i bytes", file->ofsEnd, length);
        ri.Print(PRINT_WARNING, "R_LoadMD3: %s is damaged: %s\n", name, why);
        return 0;
    }
    if (!Md3_CheckLayout((const byte *)data, name, why, sizeof(why))) {
        ri.Print(PRINT_WARNING, "R_LoadMD3: %s is damaged: %s\n", name, why);
        return 0;
    }

    model->dataSize += file->ofsEnd;
    if (file->numFrames < 1) {
        ri.Print(PRINT_WARNING, "R_LoadMD3: %s has no frames\n", name);
        return 0;
    }
    Md3Header *md3 = (Md3Header *)ri.Hunk_Alloc(file->ofsEnd, HUNK_PREF_LOW);
    memcpy(md3, data, (size_t)file->ofsEnd);
    long long at = file->ofsSurfaces;
    for (int i = 0; i < file->numSurfaces; i++) {
        Md3_PatchSurface((const byte *)data, (byte *)md3, at);
        at += ((const Md3Surface *)((const byte *)data + at))->ofsEnd;
    }
    // Only a file whose parts overlap can fail here.
    if (!Md3_CheckLayout((const byte *)md3, name, why, sizeof(why))) {
        ri.Print(PRINT_WARNING, "R_LoadMD3: %s is damaged: %s once loaded\n", name, why);
        return 0;
    }
    model->type = MODTYPE_MD3;
    model->md3Lods[level] = md3;
    return 1;
}
