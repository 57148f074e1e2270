// The renderer's models: the model registry (brush models of the world, MD3
// meshes with up to three levels of detail, MD5 skeletal meshes), the
// skeletal animations that pose them, the skins that map surface names to
// shaders, the prebuilt fonts, and the front-end passes that put model
// entities into a view.
//
// HANDLES
//   Models, animations and skins are registries of fixed capacity with
//   record 0 permanent (the bad model, the default animation, the default
//   skin).  Every handle a module passes in is resolved once, at the public
//   entry; a handle outside the registry gives record 0.  A name that failed
//   to load stays registered with type 0, so asking again answers 0 at once
//   without reading the file again.
//
// MD3 IN PLACE
//   An MD3 file is copied whole into the hunk and drawn from there: the
//   surfaces, their triangles, texture coordinates and vertex blocks are
//   reached through the file's own offsets.  The loader therefore proves,
//   before it copies or patches a single byte, that every offset, count and
//   product lies inside the data kept (ofsEnd) and the file read, that every
//   triangle names a vertex of its surface and that every surface has the
//   file's frame count.  Nothing later checks these again.
//
// SKELETAL MESHES
//   Parsed from text into hunk records.  Vertex weight ranges, weight joints
//   and triangle indexes are proved at load to lie inside their tables, so
//   the skinning tesselator reads only what exists.
//
// LIMITS
//   A surface feeds the tesselation buffer whole, which holds fewer than
//   SHADER_MAX_VERTEXES vertexes and SHADER_MAX_INDEXES indexes; a surface
//   that reaches either would be a drop error each time it came into view,
//   so the loaders refuse it at load instead.
#pragma once

#include "common/j_math.h"
#include "renderer/renderer.h"

struct FrameEntity;
struct RenderLight;
struct ShaderRecord;
struct BrushModel;

enum {
    MAX_MODELS = 1024,
    MAX_MD3_LODS = 3,
    MAX_ANIMATIONS = 4096,
    MAX_SKINS = 1024,
    MAX_SKIN_SURFACES = 32,
    MAX_FONTS = 6,
    MD3_VERSION = 15,
    MD5_VERSION = 10,
    MAX_MD5_JOINTS = 128,
    // Largest surface the tesselation buffer takes whole (it refuses 1000
    // vertexes or 6000 indexes).
    MAX_MESH_VERTEXES = 999,
    MAX_MESH_TRIANGLES = 1999,
    FONT_FILE_SIZE = 20548,
};

enum { MODTYPE_NONE = 0, MODTYPE_BRUSH = 1, MODTYPE_MD3 = 2, MODTYPE_MD5 = 3 };

// ---------------------------------------------------------------------------
// MD3 file records (little-endian, read in place; offsets in bytes)

struct Md3Header {
    char ident[4];              // "TVP3"
    int version;                // MD3_VERSION
    char name[64];
    int flags;
    int numFrames;
    int numTags;                // per frame
    int numSurfaces;
    int numSkins;
    int ofsFrames;              // from the file start
    int ofsTags;                // numFrames x numTags, frame after frame
    int ofsSurfaces;            // surfaces follow one another
    int ofsEnd;                 // bytes kept
};

struct Md3Frame {
    vec3f_t bounds[2];
    vec3f_t localOrigin;
    float radius;
    char name[16];
};

struct Md3Tag {
    char name[64];
    vec3f_t origin;
    vec3f_t axis[3];
};

struct Md3Surface {
    int ident;                  // SURF_MD3 once loaded
    char name[64];              // lower case, "_N" suffix cut, at load
    int flags;
    int numFrames;
    int numShaders;
    int numVerts;
    int numTriangles;
    int ofsTriangles;           // from the surface start
    int ofsShaders;
    int ofsSt;
    int ofsXyzNormals;
    int ofsEnd;                 // to the next surface
};

struct Md3ShaderRef {
    char name[64];
    int shaderIndex;            // filled at load; 0 for the default shader
};

struct Md3Vertex {
    short xyz[3];               // 1/64 units
    short normal;               // encoded direction
};

static_assert(sizeof(Md3Header) == 108, "MD3 header layout");
static_assert(sizeof(Md3Frame) == 56, "MD3 frame layout");
static_assert(sizeof(Md3Tag) == 112, "MD3 tag layout");
static_assert(sizeof(Md3Surface) == 108, "MD3 surface layout");
static_assert(sizeof(Md3ShaderRef) == 68, "MD3 shader layout");
static_assert(sizeof(Md3Vertex) == 8, "MD3 vertex layout");

static inline const Md3Frame *Md3_Frames(const Md3Header *h)
{
    return (const Md3Frame *)((const byte *)h + h->ofsFrames);
}
static inline const Md3Tag *Md3_Tags(const Md3Header *h)
{
    return (const Md3Tag *)((const byte *)h + h->ofsTags);
}
static inline Md3Surface *Md3_FirstSurface(const Md3Header *h)
{
    return (Md3Surface *)((byte *)h + h->ofsSurfaces);
}
static inline Md3Surface *Md3_NextSurface(const Md3Surface *s)
{
    return (Md3Surface *)((byte *)s + s->ofsEnd);
}
static inline Md3ShaderRef *Md3_Shaders(const Md3Surface *s)
{
    return (Md3ShaderRef *)((byte *)s + s->ofsShaders);
}

// ---------------------------------------------------------------------------
// Skeletal meshes

struct SkeletalWeight {
    int joint;                  // below the mesh's jointCount
    float bias;
    float offset[3];            // in the joint's space
};

struct SkeletalVertex {
    float texCoords[2];
    int firstWeight;            // firstWeight + weightCount <= the surface's weightCount
    int weightCount;
    SkeletalWeight **weightRefs;    // weightCount pointers: entry k is weight firstWeight + k
};

struct SkeletalJoint {
    char name[64];
    int parent;                 // -1 for a root
    float baseMatrix[16];       // model-space bind pose, GL column order
};

struct SkeletalMesh;
struct SkeletalSurface {
    int surfaceType;            // SURF_MD5
    char shaderName[64];
    int shaderIndex;
    int vertexCount;            // at most MAX_MESH_VERTEXES
    SkeletalVertex *vertexes;
    int indexCount;             // three per triangle, each below vertexCount
    int *indexes;
    int weightCount;
    SkeletalWeight *weights;
    SkeletalMesh *owner;
};

struct SkeletalMesh {
    int jointCount;             // 1..MAX_MD5_JOINTS
    SkeletalJoint *joints;
    int meshCount;
    SkeletalSurface *meshes;
};

// ---------------------------------------------------------------------------
// The model record (hunk, cleared)

struct ModelRecord {
    char name[64];
    int type;                   // MODTYPE_*
    int handle;
    int dataSize;               // bytes of the model's data (modellist)
    BrushModel *brushModel;     // brush models: its first six floats are its bounds
    Md3Header *md3Lods[MAX_MD3_LODS];   // 0 the most detailed; every slot below lodCount is set
    SkeletalMesh *skeletalMesh;
    int lodCount;
};

// ---------------------------------------------------------------------------
// Skeletal animations

struct AnimationFrame {
    vec3f_t bounds[2];
    float *components;          // animatedComponentCount floats
};

// componentFlags: each set bit takes the next animated component.
enum {
    ANIMCOMP_POSITION_X = 1,
    ANIMCOMP_POSITION_Y = 2,
    ANIMCOMP_POSITION_Z = 4,
    ANIMCOMP_ROTATION_X = 8,
    ANIMCOMP_ROTATION_Y = 16,
    ANIMCOMP_ROTATION_Z = 32,
    ANIMCOMP_BITS = 6,
};

struct AnimationChannel {
    char name[64];
    int parent;                 // negative for a root, else an earlier channel
    int componentFlags;
    int firstComponent;         // with the flags' count, inside the animated components
    float basePosition[3];
    float baseRotation[4];      // x, y, z, w
};

struct AnimationRecord {
    char name[64];
    int type;                   // 0 none (handle 0 or a failed load), 1 skeletal animation
    int handle;
    int frameCount;             // at least 1 once loaded
    AnimationFrame *frames;
    int channelCount;           // at most MAX_SKELETON_BONES
    AnimationChannel *channels;
    int frameRate;              // kept, not used
    int animatedComponentCount;
};

// ---------------------------------------------------------------------------
// Skins

struct SkinSurface {
    char name[64];              // lower case; empty for the single-surface form
    ShaderRecord *shader;
};

struct SkinRecord {
    char name[64];
    int surfaceCount;
    SkinSurface *surfaces[MAX_SKIN_SURFACES];
};

// ---------------------------------------------------------------------------
// Model registry (tr_model.cpp) and loaders (tr_model_md3.cpp, tr_model_md5.cpp)

void R_ResetModelRegistry(void);
// Registers the next record (cleared, from the hunk); null when full.
ModelRecord *R_AllocModel(void);
// Handles 1..count-1 give their model, every other handle model 0.
ModelRecord *R_ModelForHandle(int handle);
int R_ModelCount(void);
int R_LoadMD3(const void *data, int length, ModelRecord *model, int level, const char *name);
int R_LoadMD5(const char *text, int length, ModelRecord *model, const char *name);
void R_ModellistCommand(void);

// ---------------------------------------------------------------------------
// MD3 entity surfaces and levels of detail (tr_mesh.cpp)

float R_ProjectSphereRadius(float radius, const vec3f_t point);
int R_ChooseMd3Lod(const FrameEntity *entity);
void R_CullMd3Entity(const Md3Header *md3, FrameEntity *entity);
int R_Md3FogNum(const Md3Header *md3, const FrameEntity *entity);
// The shader a surface of an MD3 entity draws with: custom shader, skin,
// or the surface's own.
ShaderRecord *R_Md3SurfaceShader(const FrameEntity *entity, const Md3Surface *surface);
void R_AddMD3Surfaces(FrameEntity *entity);
void R_AddMd3Interactions(FrameEntity *entity, RenderLight *light);

// ---------------------------------------------------------------------------
// Skeletal animations and skeletal entities (tr_animation.cpp)

void R_ResetAnimationRegistry(void);
AnimationRecord *R_AllocAnimation(void);
AnimationRecord *R_AnimationForHandle(int handle);
void R_CompleteQuaternionW(float q[4]);
void R_AnimationlistCommand(void);
void R_CullSkeletalEntity(FrameEntity *entity);
void R_AddSkeletalEntitySurfaces(FrameEntity *entity);
void R_AddSkeletalEntityInteractions(FrameEntity *entity, RenderLight *light);

// ---------------------------------------------------------------------------
// Skins (tr_skin.cpp) and fonts (tr_font.cpp)

void Skin_Init(void);
SkinRecord *R_GetSkinByHandle(int handle);
int R_SkinCount(void);
void R_SkinlistCommand(void);
void Font_Reset(void);
