// The MD5 mesh loader: the joints' bind pose and the meshes with their
// vertexes, triangles and weights, parsed from text into hunk records.
//
// The model record is only marked skeletal once the whole text has parsed
// and every index in it has been proved to lie inside its table, so a load
// abandoned by a drop error leaves a bad model behind, never half a mesh.
#include "renderer/tr_local.h"
#include "renderer/tr_model.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct Md5Reader {
    const char *text;           // the next token's position; null at the end
    const char *name;           // the model's name, for messages
    int length;                 // of the whole text: a bound on every count
};

}   // namespace

static const char *Md5_Next(Md5Reader *r);
static int Md5_Expect(Md5Reader *r, const char *keyword);
static int Md5_Int(Md5Reader *r);
static float Md5_Float(Md5Reader *r);
static int Md5_Vector(Md5Reader *r, float *v, int count);
static int Md5_Count(Md5Reader *r, const char *keyword, int *count);
static void *Md5_Alloc(Md5Reader *r, int count, int size);
static int Md5_Damaged(Md5Reader *r, const char *what);
static int Md5_ParseJoints(Md5Reader *r, SkeletalMesh *mesh);
static int Md5_ParseMesh(Md5Reader *r, SkeletalMesh *mesh, SkeletalSurface *surface);
static int Md5_CheckSurface(Md5Reader *r, const SkeletalMesh *mesh, SkeletalSurface *surface);

static const char *Md5_Next(Md5Reader *r) { return Com_ParseExt(&r->text, 1); }

static int Md5_Expect(Md5Reader *r, const char *keyword)
{
    const char *token = Md5_Next(r);
    if (Str_CompareNoCase(token, keyword)) {
        ri.Print(PRINT_WARNING, "R_LoadMD5: expected '%s' found '%s' in model '%s'\n", keyword, token, r->name);
        return 0;
    }
    return 1;
}

static int Md5_Int(Md5Reader *r) { return atoi(Md5_Next(r)); }
static float Md5_Float(Md5Reader *r) { return (float)atof(Md5_Next(r)); }

// "(" count numbers ")"
static int Md5_Vector(Md5Reader *r, float *v, int count)
{
    if (!Md5_Expect(r, "("))
        return 0;
    for (int i = 0; i < count; i++)
        v[i] = Md5_Float(r);
    return Md5_Expect(r, ")");
}

// keyword and a count the text can hold: every item takes more than one
// character, so a count beyond the text's length cannot be true and would
// only make the allocation huge.
static int Md5_Count(Md5Reader *r, const char *keyword, int *count)
{
    if (!Md5_Expect(r, keyword))
        return 0;
    *count = Md5_Int(r);
    if (*count < 0 || *count > r->length) {
        char what[96];
        Com_sprintf(what, sizeof(what), "%s %i", keyword, *count);
        return Md5_Damaged(r, what);
    }
    return 1;
}

static void *Md5_Alloc(Md5Reader *r, int count, int size)
{
    const long long bytes = (long long)count * size;
    if (bytes > INT_MAX / 2) {
        Md5_Damaged(r, "a table too large for memory");
        return nullptr;
    }
    return ri.Hunk_Alloc(bytes ? (int)bytes : 1, HUNK_PREF_LOW);
}

static int Md5_Damaged(Md5Reader *r, const char *what)
{
    ri.Print(PRINT_WARNING, "R_LoadMD5: '%s' is damaged: %s\n", r->name, what);
    return 0;
}

static int Md5_ParseJoints(Md5Reader *r, SkeletalMesh *mesh)
{
    if (!Md5_Expect(r, "joints") || !Md5_Expect(r, "{"))
        return 0;
    for (int i = 0; i < mesh->jointCount; i++) {
        SkeletalJoint *joint = &mesh->joints[i];
        J_strncpyz(joint->name, Md5_Next(r), sizeof(joint->name));
        joint->parent = Md5_Int(r);
        if (joint->parent >= mesh->jointCount)
            ri.Error(ERRLVL_DROP, "R_LoadMD5: '%s' has bone '%s' with bad parent index %i while numBones is %i\n",
                     r->name, joint->name, joint->parent, mesh->jointCount);
        float position[3], rotation[4];
        if (!Md5_Vector(r, position, 3) || !Md5_Vector(r, rotation, 3))
            return 0;
        R_CompleteQuaternionW(rotation);
        Mat4_FromQuatAndOrigin(joint->baseMatrix, rotation, position);
    }
    return Md5_Expect(r, "}");
}

static int Md5_ParseMesh(Md5Reader *r, SkeletalMesh *mesh, SkeletalSurface *surface)
{
    surface->surfaceType = SURF_MD5;
    surface->owner = mesh;
    if (!Md5_Expect(r, "mesh") || !Md5_Expect(r, "{") || !Md5_Expect(r, "shader"))
        return 0;
    J_strncpyz(surface->shaderName, Md5_Next(r), sizeof(surface->shaderName));
    const ShaderRecord *shader = R_FindOrBuildShader(surface->shaderName, LMI_NONE, 1);
    surface->shaderIndex = shader == shaderRegistry.defaultShader ? 0 : shader->handle;

    if (!Md5_Count(r, "numVerts", &surface->vertexCount))
        return 0;
    if (surface->vertexCount > MAX_MESH_VERTEXES)
        ri.Error(ERRLVL_DROP, "R_LoadMD5: '%s' has more than %i verts on a surface (%i)", r->name, MAX_MESH_VERTEXES,
                 surface->vertexCount);
    surface->vertexes = (SkeletalVertex *)Md5_Alloc(r, surface->vertexCount, sizeof(SkeletalVertex));
    if (!surface->vertexes)
        return 0;
    for (int i = 0; i < surface->vertexCount; i++) {
        SkeletalVertex *v = &surface->vertexes[i];
        if (!Md5_Expect(r, "vert"))
            return 0;
        Md5_Next(r);            // its index: vertexes are kept in file order
        if (!Md5_Vector(r, v->texCoords, 2))
            return 0;
        v->firstWeight = Md5_Int(r);
        v->weightCount = Md5_Int(r);
    }

    int triangles;
    if (!Md5_Count(r, "numTris", &triangles))
        return 0;
    if (triangles > MAX_MESH_TRIANGLES)
        ri.Error(ERRLVL_DROP, "R_LoadMD5: '%s' has more than %i triangles on a surface (%i)", r->name,
                 MAX_MESH_TRIANGLES, triangles);
    surface->indexCount = triangles * 3;
    surface->indexes = (int *)Md5_Alloc(r, surface->indexCount, sizeof(int));
    if (!surface->indexes)
        return 0;
    for (int i = 0; i < triangles; i++) {
        if (!Md5_Expect(r, "tri"))
            return 0;
        Md5_Next(r);
        for (int k = 0; k < 3; k++)
            surface->indexes[i * 3 + k] = Md5_Int(r);
    }

    if (!Md5_Count(r, "numWeights", &surface->weightCount))
        return 0;
    surface->weights = (SkeletalWeight *)Md5_Alloc(r, surface->weightCount, sizeof(SkeletalWeight));
    if (!surface->weights)
        return 0;
    for (int i = 0; i < surface->weightCount; i++) {
        SkeletalWeight *w = &surface->weights[i];
        if (!Md5_Expect(r, "weight"))
            return 0;
        Md5_Next(r);
        w->joint = Md5_Int(r);
        w->bias = Md5_Float(r);
        if (!Md5_Vector(r, w->offset, 3))
            return 0;
    }
    if (!Md5_Expect(r, "}"))
        return 0;
    if (!Md5_CheckSurface(r, mesh, surface))
        return 0;

    for (int i = 0; i < surface->vertexCount; i++) {
        SkeletalVertex *v = &surface->vertexes[i];
        v->weightRefs = (SkeletalWeight **)Md5_Alloc(r, v->weightCount, sizeof(SkeletalWeight *));
        if (!v->weightRefs)
            return 0;
        for (int k = 0; k < v->weightCount; k++)
            v->weightRefs[k] = &surface->weights[v->firstWeight + k];
    }
    return 1;
}

// Every index the skinning reads, proved to lie inside its table.
static int Md5_CheckSurface(Md5Reader *r, const SkeletalMesh *mesh, SkeletalSurface *surface)
{
    char what[128];
    for (int i = 0; i < surface->indexCount; i++) {
        const int index = surface->indexes[i];
        if (index < 0 || index >= surface->vertexCount) {
            Com_sprintf(what, sizeof(what), "triangle %i names vertex %i of %i", i / 3, index, surface->vertexCount);
            return Md5_Damaged(r, what);
        }
    }
    for (int i = 0; i < surface->vertexCount; i++) {
        const SkeletalVertex *v = &surface->vertexes[i];
        if (v->firstWeight < 0 || v->weightCount < 0 ||
            (long long)v->firstWeight + v->weightCount > surface->weightCount) {
            Com_sprintf(what, sizeof(what), "vertex %i takes %i weights from %i of %i", i, v->weightCount,
                        v->firstWeight, surface->weightCount);
            return Md5_Damaged(r, what);
        }
    }
    for (int i = 0; i < surface->weightCount; i++) {
        const int joint = surface->weights[i].joint;
        if (joint < 0 || joint >= mesh->jointCount) {
            Com_sprintf(what, sizeof(what), "weight %i names joint %i of %i", i, joint, mesh->jointCount);
            return Md5_Damaged(r, what);
        }
    }
    return 1;
}

int R_LoadMD5(const char *text, int length, ModelRecord *model, const char *name)
{
    Md5Reader reader{};
    Md5Reader *r = &reader;
    r->text = text;
    r->name = name;
    r->length = length;

    Md5_Next(r);                // "MD5Version", as the registry found it
    const int version = Md5_Int(r);
    if (version != MD5_VERSION) {
        ri.Print(PRINT_WARNING, "R_LoadMD5: %s has wrong version (%i should be %i)\n", name, version, MD5_VERSION);
        return 0;
    }
    model->dataSize += (int)sizeof(SkeletalMesh);
    SkeletalMesh *mesh = (SkeletalMesh *)ri.Hunk_Alloc(sizeof(SkeletalMesh), HUNK_PREF_LOW);

    // The command line the file was made with.
    Md5_Next(r);
    Md5_Next(r);

    if (!Md5_Expect(r, "numJoints"))
        return 0;
    mesh->jointCount = Md5_Int(r);
    if (!Md5_Expect(r, "numMeshes"))
        return 0;
    mesh->meshCount = Md5_Int(r);
    if (mesh->jointCount < 1) {
        ri.Print(PRINT_WARNING, "R_LoadMD5: '%s' has no bones\n", name);
        return 0;
    }
    if (mesh->jointCount > MAX_MD5_JOINTS) {
        ri.Print(PRINT_WARNING, "R_LoadMD5: '%s' has more than %i bones (%i)\n", name, MAX_MD5_JOINTS,
                 mesh->jointCount);
        return 0;
    }
    mesh->joints = (SkeletalJoint *)Md5_Alloc(r, mesh->jointCount, sizeof(SkeletalJoint));
    if (!mesh->joints || !Md5_ParseJoints(r, mesh))
        return 0;

    if (mesh->meshCount < 1) {
        ri.Print(PRINT_WARNING, "R_LoadMD5: '%s' has no surfaces\n", name);
        return 0;
    }
    if (mesh->meshCount > length)
        return Md5_Damaged(r, "more meshes than the text can hold");
    mesh->meshes = (SkeletalSurface *)Md5_Alloc(r, mesh->meshCount, sizeof(SkeletalSurface));
    if (!mesh->meshes)
        return 0;
    for (int i = 0; i < mesh->meshCount; i++)
        if (!Md5_ParseMesh(r, mesh, &mesh->meshes[i]))
            return 0;

    model->type = MODTYPE_MD5;
    model->skeletalMesh = mesh;
    return 1;
}
