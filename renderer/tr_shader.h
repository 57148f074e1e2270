// Shaders: the records the script parser fills, the stage kinds and state
// bits the drawing code switches on, the registry that hands out shader
// handles, the compiled arithmetic expressions and lookup tables, the wave
// tables and noise the shade calculations animate with.
//
// SCRIPTS
//   Every "scripts/*.shader" file is read at start-up, condensed (comments
//   and blank runs dropped) into one hunk block with the last listed file
//   first, and indexed by name in 2048 buckets.  A shader is parsed only
//   when something registers its name; a name no script defines becomes an
//   image fallback shader.  A failed parse gives a shader marked isDefault,
//   which draws as the default shader and is never parsed again.
//
// RECORDS
//   One static working shader and its 16 stages are filled by the parser,
//   validated and collapsed by Shader_Complete, then copied to the hunk by
//   GeneratePermanentShader.  Permanent records never move or die before
//   the hunk is cleared; the stage pointer list ends at the first null.
//
// SORT
//   sortedShaderList orders every shader by sortValue (ties keep
//   registration order); sortPosition is what draw-surface keys carry in
//   bits 17..30.  A registration in the middle of a frame moves later
//   shaders up one place and re-keys the surfaces already queued, so keys
//   built earlier still name the same shader.
#pragma once

#include "common/j_math.h"

struct ImageRecord;     // tr_image.h
struct ShaderRecord;

// ---------------------------------------------------------------------------
// Limits
enum {
    MAX_SHADERS = 16384,
    MAX_SHADER_STAGES = 16,
    MAX_SHADER_DEFORMS = 3,
    MAX_IMAGE_ANIMATIONS = 8,
    NUM_STAGE_TEXTURES = 4,
    MAX_TEXMODS = 4,
    MAX_SHADER_FILES = 4096,
    SHADER_NAME_HASH_SIZE = 1024,
    SHADER_TEXT_HASH_SIZE = 2048,
    MAX_EXPRESSION_OPS = 32,
    MAX_SHADER_TABLES = 16384,
    SHADER_TABLE_HASH_SIZE = 2048,
    MAX_TABLE_VALUES = 1024,    // "FUNCTABLE_SIZE" in the table warning
};

// Lightmap numbers below 0 name the kind of shader instead of a lightmap.
enum {
    LMI_NONE = -1,      // models, entities: lit by the light grid
    LMI_VERTEX = -2,    // world surfaces without a lightmap
    LMI_2D = -3,        // pictures drawn in 2D
    LMI_LIGHT = -4,     // light shaders (attenuation stages)
};

// ---------------------------------------------------------------------------
// Stage kinds
enum StageKind {
    STAGE_COLOR = 0,
    STAGE_DIFFUSE = 1,
    STAGE_BUMP = 2,
    STAGE_SPECULAR = 3,
    STAGE_HEATHAZE = 4,
    STAGE_BLOOM = 5,
    STAGE_LIGHTMAP = 6,
    STAGE_REFLECTION = 8,
    STAGE_REFRACTION = 9,
    STAGE_DISPERSION = 10,
    STAGE_SKYBOX = 11,
    STAGE_LIQUID = 12,
    STAGE_COLLAPSED_D_LIGHTMAP = 14,
    STAGE_COLLAPSED_DB_LIGHTMAP = 15,
    STAGE_COLLAPSED_DBS_LIGHTMAP = 16,
    STAGE_COLLAPSED_DB_DIRECT = 17,
    STAGE_COLLAPSED_DBS_DIRECT = 18,
    STAGE_COLLAPSED_DB_GENERIC = 19,
    STAGE_COLLAPSED_DBS_GENERIC = 20,
    STAGE_ATTENUATION_XY = 21,
    STAGE_ATTENUATION_Z = 22,
};

// What the collapse made of a shader's interaction stages (shaderlist's
// column); 0 when nothing was combined.
enum {
    COLLAPSE_NONE = 0,
    COLLAPSE_D_RADIOSITY = 2,
    COLLAPSE_DB_RADIOSITY = 3,
    COLLAPSE_DBS_RADIOSITY = 4,
    COLLAPSE_DB_DIRECT = 5,
    COLLAPSE_DBS_DIRECT = 6,
    COLLAPSE_DB_GENERIC = 7,
    COLLAPSE_DBS_GENERIC = 8,
};

// ---------------------------------------------------------------------------
// Stage GL state bits (glStateBits); GL_State applies them.
enum : uint32_t {
    GLS_SRCBLEND_ZERO = 0x1,
    GLS_SRCBLEND_ONE = 0x2,
    GLS_SRCBLEND_DST_COLOR = 0x4,
    GLS_SRCBLEND_ONE_MINUS_DST_COLOR = 0x8,
    GLS_SRCBLEND_SRC_ALPHA = 0x10,
    GLS_SRCBLEND_ONE_MINUS_SRC_ALPHA = 0x20,
    GLS_SRCBLEND_DST_ALPHA = 0x40,
    GLS_SRCBLEND_ONE_MINUS_DST_ALPHA = 0x80,
    GLS_SRCBLEND_ALPHA_SATURATE = 0x100,
    GLS_SRCBLEND_BITS = 0x1ff,

    GLS_DSTBLEND_ZERO = 0x200,
    GLS_DSTBLEND_ONE = 0x400,
    GLS_DSTBLEND_SRC_COLOR = 0x800,
    GLS_DSTBLEND_ONE_MINUS_SRC_COLOR = 0x1000,
    GLS_DSTBLEND_SRC_ALPHA = 0x2000,
    GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA = 0x4000,
    GLS_DSTBLEND_DST_ALPHA = 0x8000,
    GLS_DSTBLEND_ONE_MINUS_DST_ALPHA = 0x10000,
    GLS_DSTBLEND_BITS = 0x1fe00,
    GLS_BLEND_BITS = GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS,

    GLS_DEPTHMASK_TRUE = 0x20000,
    GLS_POLYMODE_LINE = 0x40000,
    GLS_DEPTHTEST_DISABLE = 0x80000,
    GLS_DEPTHFUNC_EQUAL = 0x100000,

    GLS_ATEST_GT_0 = 0x200000,
    GLS_ATEST_LT_80 = 0x400000,
    GLS_ATEST_GE_80 = 0x800000,
    GLS_ATEST_GT_HALF = 0x1000000,      // "alphaTest" with an expression
    GLS_ATEST_BITS = 0x1e00000,

    GLS_REDMASK_FALSE = 0x2000000,
    GLS_GREENMASK_FALSE = 0x4000000,
    GLS_BLUEMASK_FALSE = 0x8000000,
    GLS_ALPHAMASK_FALSE = 0x10000000,
    GLS_COLORMASK_BITS = 0x1e000000,

    GLS_STENCILTEST_ENABLE = 0x20000000,

    GLS_DEFAULT = GLS_DEPTHMASK_TRUE,
};

// ---------------------------------------------------------------------------
// Generators and modifiers

enum {  // rgbGen
    CGEN_BAD = 0,
    CGEN_IDENTITY_LIGHTING = 1,
    CGEN_IDENTITY = 2,
    CGEN_ENTITY = 3,
    CGEN_ONE_MINUS_ENTITY = 4,
    CGEN_EXACT_VERTEX = 5,
    CGEN_VERTEX = 6,
    CGEN_ONE_MINUS_VERTEX = 7,
    CGEN_WAVEFORM = 8,
    CGEN_LIGHTING_DIFFUSE = 9,
    CGEN_CONST = 11,
    CGEN_EXPRESSION = 12,
    CGEN_CHANNEL_EXPRESSIONS = 13,
};

enum {  // alphaGen
    AGEN_IDENTITY = 0,
    AGEN_SKIP = 1,
    AGEN_ENTITY = 2,
    AGEN_ONE_MINUS_ENTITY = 3,
    AGEN_VERTEX = 4,
    AGEN_ONE_MINUS_VERTEX = 5,
    AGEN_LIGHTING_SPECULAR = 6,
    AGEN_WAVEFORM = 7,
    AGEN_PORTAL = 8,
    AGEN_CONST = 9,
    AGEN_EXPRESSION = 10,
};

enum {  // tcGen
    TCGEN_BAD = 0,
    TCGEN_NONE = 1,         // shares texture 0's coordinates
    TCGEN_ZERO = 2,
    TCGEN_LIGHTMAP = 3,
    TCGEN_TEXTURE = 4,
    TCGEN_ENVIRONMENT_MAPPED = 5,
    TCGEN_FOG = 6,
    TCGEN_VECTOR = 7,
};

enum {  // TexCoordModifier.type
    TMOD_NONE = 0,
    TMOD_TRANSFORM = 1,
    TMOD_TURBULENT = 2,
    TMOD_SCROLL = 3,
    TMOD_SCALE = 4,
    TMOD_STRETCH = 5,
    TMOD_ROTATE = 6,
    TMOD_ENTITY_TRANSLATE = 7,
    TMOD_EXPR_TRANSLATE = 8,
    TMOD_EXPR_SCALE = 9,
    TMOD_EXPR_CENTERSCALE = 10,
    TMOD_EXPR_SHEAR = 11,
    TMOD_EXPR_ROTATE = 12,
};

enum {  // WaveParams.function
    GF_NONE = 0,
    GF_SIN = 1,
    GF_SQUARE = 2,
    GF_TRIANGLE = 3,
    GF_SAWTOOTH = 4,
    GF_INVERSE_SAWTOOTH = 5,
    GF_NOISE = 6,
    GF_RANDOM = 7,
};

enum {  // VertexDeform.kind
    DEFORM_NONE = 0,
    DEFORM_WAVE = 1,
    DEFORM_NORMALS = 2,
    DEFORM_BULGE = 3,
    DEFORM_MOVE = 4,
    DEFORM_PROJECTION_SHADOW = 5,
    DEFORM_AUTOSPRITE = 6,
    DEFORM_AUTOSPRITE2 = 7,
    DEFORM_SPRITE = 8,
    DEFORM_TEXT0 = 9,       // .. DEFORM_TEXT0 + 7
};

// Shader sort values named by "sort" (any other word is read as a number).
enum {
    SS_BAD = 0,
    SS_PORTAL = 1,
    SS_ENVIRONMENT = 2,
    SS_OPAQUE = 3,
    SS_DECAL = 4,
    SS_SEE_THROUGH = 5,
    SS_BANNER = 6,
    SS_NO_STAGES = 7,
    SS_UNDERWATER = 8,
    SS_FAR = 10,
    SS_MEDIUM = 11,
    SS_CLOSE = 12,
    SS_BLEND = 13,
    SS_ADDITIVE = 14,
    SS_ALMOST_NEAREST = 18,
    SS_NEAREST = 19,
    SS_POST_PROCESS = 20,
};

// Content bit of a fog volume ("surfaceParm fog").
enum { SHADER_CONTENTS_FOG = 0x40 };

// ---------------------------------------------------------------------------
// Expressions

// Operation types: the row numbers of the expression token table.
enum {
    OP_BAD = 0,
    OP_LAND = 1, OP_LOR = 2, OP_GE = 3, OP_LE = 4, OP_EQ = 5, OP_NE = 6,
    OP_ADD = 7, OP_SUB = 8, OP_DIV = 9, OP_MOD = 10, OP_MUL = 11, OP_NEG = 12,
    OP_LT = 13, OP_GT = 14,
    OP_LPAREN = 15, OP_RPAREN = 16, OP_LBRACKET = 17, OP_RBRACKET = 18,
    OP_CONSTANT = 19, OP_TIME = 20,
    OP_PARM0 = 21,          // .. OP_PARM0 + 11
    OP_GLOBAL0 = 33,        // .. OP_GLOBAL0 + 7
    OP_FRAGMENTPROGRAMS = 41,
    OP_SOUND = 42,
    OP_TABLE = 43,
    OP_NUM_TYPES = 44,
};

struct ExpressionOp {
    int32_t type;
    float value;        // a constant's number, a table's index, else 0
};

// Compiled once from infix text into postfix; evaluated per stage draw.
struct ShaderExpression {
    ExpressionOp ops[MAX_EXPRESSION_OPS];
    int32_t numOps;
    int32_t compiled;   // 1 once a compilation finished
};

struct ShaderTable {
    char name[64];
    int32_t index;      // number in the table list
    int32_t clamp;
    int32_t snap;
    float *values;
    int32_t numValues;
    ShaderTable *hashNext;
};

// ---------------------------------------------------------------------------
// Records

struct WaveParams {
    int32_t function;   // GF_*
    float base;
    float amplitude;
    float phase;
    float frequency;
};

struct VertexDeform {
    int32_t kind;       // DEFORM_*
    vec3f_t direction;
    WaveParams waveform;
    float spread;
    float width;
    float height;
    float speed;
};

struct TexCoordModifier {
    int32_t type;       // TMOD_*
    WaveParams waveform;
    float matrix[2][2];
    float translate[2];
    float scale[2];
    float scroll[2];
    float degreesPerSecond;
    ShaderExpression sExpression;
    ShaderExpression tExpression;
    ShaderExpression rotateExpression;
};

struct StageTexture {
    ImageRecord *images[MAX_IMAGE_ANIMATIONS];  // slot 1 of a lightmap texture: its deluxe map
    int32_t frameCount;
    float framesPerSecond;
    int32_t tcGen;      // TCGEN_*
    float projectionVectors[2][3];
    int32_t modifierCount;
    TexCoordModifier *modifiers;    // MAX_TEXMODS of them
    int32_t cinematicHandle;        // -1 for none
    int32_t holdsLightmap;
    int32_t holdsCinematic;
};

struct ShaderStage {
    int32_t kind;       // StageKind
    int32_t inUse;
    StageTexture textures[NUM_STAGE_TEXTURES];  // diffuse, bump, specular, lightmap after a collapse
    ShaderExpression condition;
    WaveParams colorWaveform;
    int32_t rgbGen;     // CGEN_*
    ShaderExpression rgbExpression;
    ShaderExpression redExpression;
    ShaderExpression greenExpression;
    ShaderExpression blueExpression;
    WaveParams alphaWaveform;
    int32_t alphaGen;   // AGEN_*
    ShaderExpression alphaExpression;
    ShaderExpression alphaTestExpression;
    uint8_t constColor[4];
    uint32_t glStateBits;   // GLS_*
    int32_t fogAdjust;      // 0 none, 1 modulate RGB, 2 RGBA, 3 alpha
    int32_t detailOnly;
    int32_t noPicMip;
    int32_t filterSet, filter;
    int32_t wrapSet, wrap;
    int32_t uncompressed, highQuality, forceHighQuality;
    int32_t privatePolygonOffset;
    float privatePolygonOffsetValue;
    ShaderExpression refractionIndexExpression;
    ShaderExpression fresnelPowerExpression;
    ShaderExpression fresnelScaleExpression;
    ShaderExpression fresnelBiasExpression;
    ShaderExpression etaRatioExpression;
    ShaderExpression etaDeltaExpression;
    ShaderExpression deformMagnitudeExpression;
    ShaderExpression blurMagnitudeExpression;
};

struct SkyBoxes {
    float cloudHeight;
    ImageRecord *outerbox[6];   // rt, bk, lf, ft, up, dn
    ImageRecord *innerbox[6];
};

struct FogVolumeParams {
    float color[3];
    float depthForOpaque;
};

struct ShaderRecord {
    char name[64];              // without extension
    int32_t lightmapNumber;     // 0.. or LMI_*
    int32_t handle;
    int32_t sortPosition;
    float sortValue;            // SS_*; 0 = not yet decided
    int32_t isDefault;
    int32_t fromScript;
    int32_t surfaceBits;
    int32_t contentBits;
    int32_t entityMergable;
    int32_t noShadows;
    int32_t translucent;
    int32_t forceOpaque;
    int32_t hasSky;
    SkyBoxes skyBoxes;
    FogVolumeParams fogVolume;
    float portalFadeRange;
    int32_t collapseType;       // COLLAPSE_*
    int32_t cullMode;           // 0 front faces drawn, 1 back, 2 both
    int32_t polygonOffset;
    float polygonOffsetValue;
    int32_t noPicMip;
    int32_t defaultFilter;      // 0 mipmapped, 1 nearest, 2 linear
    int32_t defaultWrap;        // 0 repeat, 1 clamp, 2 edge, 3 zero, 4 alpha-zero clamp
    int32_t fogDepthTest;       // 0 none, 1 equal, 2 less-or-equal
    int32_t spectrum;
    int32_t spectrumValue;
    int32_t deformCount;
    VertexDeform vertexDeforms[MAX_SHADER_DEFORMS];
    int32_t stageCount;
    ShaderStage *stageList[MAX_SHADER_STAGES];
    float clampTime;            // seconds; 0 = none
    float remapTimeOffset;      // seconds
    ShaderRecord *replacement;
    ShaderRecord *hashNext;
};

// ---------------------------------------------------------------------------
// Registry state (one record, cleared by R_StartShaders)
struct ShaderRegistry {
    ShaderRecord *shaderList[MAX_SHADERS];          // by handle
    ShaderRecord *sortedShaderList[MAX_SHADERS];    // by sortPosition
    int shaderCount;
    ShaderRecord *nameHash[SHADER_NAME_HASH_SIZE];

    // The joined script text and its name index.
    char *scriptText;
    const char **textHash[SHADER_TEXT_HASH_SIZE];

    // Tables of the scripts.
    ShaderTable *tables[MAX_SHADER_TABLES];
    int tableCount;
    ShaderTable *tableHash[SHADER_TABLE_HASH_SIZE];

    // Shaders the renderer itself uses.
    ShaderRecord *defaultShader;
    ShaderRecord *projectionShadowShader;
    ShaderRecord *flareShader;
    ShaderRecord *sunShader;
    ShaderRecord *defaultPointLightShader;
    ShaderRecord *defaultDynamicLightShader;

    // Name used in expression messages: the shader being parsed, drawn,
    // or "dummy" for shaderexp.
    const char *messageShaderName;
};

extern ShaderRegistry shaderRegistry;

// ---------------------------------------------------------------------------
// Registry
unsigned R_HashName(const char *name, int size);
void R_StartShaders(void);
ShaderRecord *R_FindOrBuildShader(const char *name, int lightmapIndex, int mipmapped);
int RE_RegisterShaderMipped(const char *name);
int RE_RegisterShaderUnmipped(const char *name);
int RE_RegisterLightShader(const char *name);
int RE_RegisterShaderWithLightmap(const char *name, int lightmapIndex);
ShaderRecord *R_GetShaderByHandle(int handle);
ShaderRecord *R_LookupShaderName(const char *name);
void R_RemapShader(const char *oldName, const char *newName, const char *timeOffset);
void R_ShaderlistCommand(void);

// Parser (the working shader is filled; the registry prepares and completes it)
int Shader_ParseBody(const char **text);
int Shader_ParseStageBlock(const char **text, ShaderStage *stage);
int Shader_ReadVector(const char **text, int count, float *out);
void Shader_ReadWave(const char **text, WaveParams *wave);
int Shader_WaveFunctionByName(const char *word);
int Shader_ApplySurfaceParameter(const char *name);
int LoadMap(const char *description, ShaderStage *stage);
int Shader_JoinRestOfLine(const char **text, char *buffer, int size);
// The shader and stages being parsed (tr_shader.cpp owns them).
extern ShaderRecord shaderWork;
extern ShaderStage stageWork[MAX_SHADER_STAGES];

// Expressions and tables
const char *ParseExpressionElement(const char **text);
void Expr_Compile(const char **text, ShaderExpression *expr);
float Expr_Evaluate(const ShaderExpression *expr, float defaultValue);
void Expr_ParseTableBody(const char **text, const char *tableName);
void GeneratePermanentShaderTables(const ShaderTable *table, const float *values, int count);
ShaderTable *Expr_FindTable(const char *name);
void R_ShaderexpCommand(void);
void Expr_ClearTables(void);

// ---------------------------------------------------------------------------
// Noise (tables filled once by renderer start-up)
void Noise_Init(void);
float Noise_Sample4D(float x, float y, float z, float t);
float Noise_Lattice(int x, int y, int z, int t);
int Noise_RandomBit(float t);
