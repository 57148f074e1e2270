// Temporary stand-ins for records and entries whose owners (models) have
// not landed yet: the fields and entries the
// shader, tesselation, frame and drawing code use, named as those owners'
// records will be.  The owner moves each into its own header and deletes it
// here in the same commit.
#pragma once

#include "common/j_math.h"
#include "renderer/renderer.h"
#include "renderer/tr_backend.h"

struct ImageRecord;
struct ShaderRecord;

// Models (model registry).
enum { MODTYPE_NONE = 0, MODTYPE_BRUSH = 1, MODTYPE_MD3 = 2, MODTYPE_MD5 = 3 };
enum { MAX_MODELS = 1024 };
struct ModelRecord {
    char name[64];
    int type;                   // MODTYPE_*
    int handle;
    int dataSize;
    struct BrushModel *brushModel;
    void *md3Lods[3];
    void *skeletalMesh;
    int lodCount;
};
// MD3 surfaces and skeletal meshes as the model loaders will keep them
// (the MD3 surface in place in its file image).
struct Md3Surface {
    int ident;                  // SURF_MD3 once loaded
    char name[64];
    int flags;
    int numFrames;
    int numShaders;
    int numVerts;
    int numTriangles;
    int ofsTriangles;
    int ofsShaders;
    int ofsSt;
    int ofsXyzNormals;
    int ofsEnd;
};
struct Md3Vertex {
    short xyz[3];               // 1/64 units
    short normal;
};
struct SkeletalWeight {
    int joint;
    float bias;
    float offset[3];
};
struct SkeletalVertex {
    float texCoords[2];
    int firstWeight;
    int weightCount;
    SkeletalWeight **weightRefs;
};
struct SkeletalJoint {
    char name[64];
    int parent;
    float baseMatrix[16];
};
struct SkeletalMesh;
struct SkeletalSurface {
    int surfaceType;            // SURF_MD5
    char shaderName[64];
    int shaderIndex;
    int vertexCount;
    SkeletalVertex *vertexes;
    int indexCount;
    int *indexes;
    int weightCount;
    SkeletalWeight *weights;
    SkeletalMesh *owner;
};
struct SkeletalMesh {
    int jointCount;
    SkeletalJoint *joints;
    int meshCount;
    SkeletalSurface *meshes;
};

// Null when the table is full.
ModelRecord *R_AllocModel(void);
ModelRecord *R_ModelForHandle(int handle);
void R_AddMD3Surfaces(FrameEntity *entity);
void R_AddSkeletalEntitySurfaces(FrameEntity *entity);
void R_AddMd3Interactions(FrameEntity *entity, RenderLight *light);
void R_AddSkeletalEntityInteractions(FrameEntity *entity, RenderLight *light);
