// Per-surface shader arithmetic on the tesselation buffer: wave evaluation,
// vertex deformations, colour and alpha generators, environment and fog
// texture coordinates, texture-coordinate modifiers and fog modulation.
//
// Inner loops are table-driven: the 1024-entry wave tables serve waves,
// turbulence, bulges and rotations, indexes wrap by masking with 1023, and
// expressions are evaluated once per surface, never per vertex.  Times are
// seconds of tess.shaderTime.
#include "renderer/tr_local.h"

static float Calc_WaveValue(int function, float cycles);
static const FrameEntity *Calc_Entity(void);
static int Calc_EntityIsWorld(void);
static void Calc_SpriteAxes(vec3f_t left, vec3f_t up);
static void Calc_TransformBy(float (*st)[2], float m00, float m01, float m10, float m11, float t0, float t1);
static inline uint8_t Calc_ClampByte(int value) { return (uint8_t)(value < 0 ? 0 : value > 255 ? 255 : value); }
static inline float Calc_Fraction(float a) { return a - floorf(a); }

// ---------------------------------------------------------------------------
// Small routines

int Calc_RoundToInt(float value)
{
    return (int)floorf(value + 0.5f);
}

void Calc_ToEntityFrame(const vec3f_t in, vec3f_t out)
{
    const Orientation *o = &backEnd.orientation;
    out[0] = Vec3_Dot(in, o->axis[0]);
    out[1] = Vec3_Dot(in, o->axis[1]);
    out[2] = Vec3_Dot(in, o->axis[2]);
}

// The current entity is always set while surfaces are drawn; a missing one
// reads as the all-zero 2D entity.
static const FrameEntity *Calc_Entity(void)
{
    return backEnd.currentEntity ? backEnd.currentEntity : &backEnd.entity2D;
}

static int Calc_EntityIsWorld(void)
{
    return backEnd.currentEntity == &worldEntity;
}

// ---------------------------------------------------------------------------
// Waves

float *TableForFunc(int function)
{
    switch (function) {
    case GF_SIN: return tr.sinTable;
    case GF_SQUARE: return tr.squareTable;
    case GF_TRIANGLE: return tr.triangleTable;
    case GF_SAWTOOTH: return tr.sawToothTable;
    case GF_INVERSE_SAWTOOTH: return tr.inverseSawToothTable;
    case GF_NOISE: return tr.noiseTable;
    default:
        ri.Error(ERRLVL_DROP, "TableForFunc called with invalid function '%d' in shader '%s'\n", function,
                 tess.shader ? tess.shader->name : "");
    }
}

// The unscaled value of a wave function `cycles` periods along.  "random"
// has no table: it is the noise random bit of the cycle, 0 or 1, so it may
// stand wherever a wave is evaluated.
static float Calc_WaveValue(int function, float cycles)
{
    if (function == GF_RANDOM)
        return (float)Noise_RandomBit(cycles);
    const float *table = TableForFunc(function);
    return table[Calc_RoundToInt(cycles * FUNCTABLE_SIZE) & FUNCTABLE_MASK];
}

float Calc_EvalWave(const WaveParams *wave)
{
    return Calc_WaveValue(wave->function, wave->phase + tess.shaderTime * wave->frequency) * wave->amplitude +
           wave->base;
}

float Calc_EvalWaveClamped(const WaveParams *wave)
{
    const float v = Calc_EvalWave(wave);
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// ---------------------------------------------------------------------------
// Vertex deformations

void Calc_DeformWave(const VertexDeform *ds)
{
    const WaveParams *wave = &ds->waveform;
    if (wave->frequency == 0.0f) {
        const float v = Calc_EvalWave(wave);
        for (int i = 0; i < tess.numVertexes; i++)
            Vec3_MulAdd(tess.xyz[i], v, tess.normals[i], tess.xyz[i]);
        return;
    }
    for (int i = 0; i < tess.numVertexes; i++) {
        const float *p = tess.xyz[i];
        const float off = (p[0] + p[1] + p[2]) * ds->spread;
        const float v = Calc_WaveValue(wave->function, off + wave->phase + tess.shaderTime * wave->frequency) *
                            wave->amplitude + wave->base;
        Vec3_MulAdd(tess.xyz[i], v, tess.normals[i], tess.xyz[i]);
    }
}

void Calc_DeformNormals(const VertexDeform *ds)
{
    const float t = ds->waveform.frequency * tess.shaderTime;
    const float amplitude = ds->waveform.amplitude;
    for (int i = 0; i < tess.numVertexes; i++) {
        const float x = tess.xyz[i][0] * 0.98f, y = tess.xyz[i][1] * 0.98f, z = tess.xyz[i][2] * 0.98f;
        float *n = tess.normals[i];
        n[0] += amplitude * Noise_Sample4D(x, y, z, t);
        n[1] += amplitude * Noise_Sample4D(x + 100.0f, y, z, t);
        n[2] += amplitude * Noise_Sample4D(x + 200.0f, y, z, t);
        Vec3_Normalize(n);
    }
}

void Calc_DeformBulge(const VertexDeform *ds)
{
    const float now = ds->speed * (float)backEnd.scene.time * 0.001f;
    for (int i = 0; i < tess.numVertexes; i++) {
        const float off = tess.texCoords[i][0][0] * ds->width + now;
        const float scale = ds->height * tr.sinTable[(int)(off * 162.97466f) & FUNCTABLE_MASK];
        Vec3_MulAdd(tess.xyz[i], scale, tess.normals[i], tess.xyz[i]);
    }
}

void Calc_DeformMove(const VertexDeform *ds)
{
    const float v = Calc_EvalWave(&ds->waveform);
    for (int i = 0; i < tess.numVertexes; i++)
        Vec3_MulAdd(tess.xyz[i], v, ds->direction, tess.xyz[i]);
}

// The view's left and up axes for sprites, in the entity's frame unless the
// entity is the world; scaled entities divide by their first axis' length.
static void Calc_SpriteAxes(vec3f_t left, vec3f_t up)
{
    const ViewParameters *view = &backEnd.view;
    if (Calc_EntityIsWorld()) {
        Vec3_Copy(view->eye.axis[1], left);
        Vec3_Copy(view->eye.axis[2], up);
    } else {
        Calc_ToEntityFrame(view->eye.axis[1], left);
        Calc_ToEntityFrame(view->eye.axis[2], up);
    }
    if (view->mirrorView)
        Vec3_Negate(left, left);
    const FrameEntity *ent = Calc_Entity();
    if (!Calc_EntityIsWorld() && ent->e.entity.axisScaled) {
        const float length = Vec3_Length(ent->e.entity.axis[0]);
        const float inverse = length != 0.0f ? 1.0f / length : 0.0f;
        Vec3_Scale(left, inverse, left);
        Vec3_Scale(up, inverse, up);
    }
}

namespace {
// One quad of the buffer, copied out before the buffer is refilled in place.
struct QuadCopy {
    vec3f_t xyz[4];
    byte color[4];
    int32_t indexes[6];
};

void CopyQuad(int quad, QuadCopy *out)
{
    for (int v = 0; v < 4; v++)
        Vec3_Copy(tess.xyz[quad * 4 + v], out->xyz[v]);
    memcpy(out->color, tess.vertexColors[quad * 4], 4);
    for (int k = 0; k < 6; k++)
        out->indexes[k] = tess.indexes[quad * 6 + k];
}

// The quad checks of both autosprite forms; returns the number of whole
// quads (an incomplete last group is left out).
int CheckQuads(const char *vertexMessage, const char *indexMessage)
{
    const char *name = tess.shader ? tess.shader->name : "";
    if (tess.numVertexes & 3)
        ri.Print(PRINT_WARNING, vertexMessage, name);
    if (tess.numIndexes != (tess.numVertexes >> 2) * 6)
        ri.Print(PRINT_WARNING, indexMessage, name);
    int quads = tess.numVertexes >> 2;
    if (quads * 6 > tess.numIndexes)
        quads = tess.numIndexes / 6;
    return quads;
}
}  // namespace

void Calc_Autosprite(void)
{
    const int quads = CheckQuads("Autosprite shader %s had odd vertex count", "Autosprite shader %s had odd index count");
    vec3f_t leftDir, upDir;
    Calc_SpriteAxes(leftDir, upDir);

    tess.numVertexes = 0;
    tess.numIndexes = 0;
    for (int q = 0; q < quads; q++) {
        QuadCopy quad;
        CopyQuad(q, &quad);
        vec3f_t centre;
        for (int k = 0; k < 3; k++)
            centre[k] = (quad.xyz[0][k] + quad.xyz[1][k] + quad.xyz[2][k] + quad.xyz[3][k]) * 0.25f;
        vec3f_t delta;
        Vec3_Sub(quad.xyz[0], centre, delta);
        const float radius = Vec3_Length(delta) * 0.707f;
        vec3f_t left, up;
        Vec3_Scale(leftDir, radius, left);
        Vec3_Scale(upDir, radius, up);
        RB_StampQuad(centre, left, up, quad.color);
    }
}

void Calc_Autosprite2(void)
{
    static const int edgeVerts[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    const int quads =
        CheckQuads("Autosprite2 shader %s had odd vertex count", "Autosprite2 shader %s had odd index count");
    vec3f_t forward;
    if (Calc_EntityIsWorld())
        Vec3_Copy(backEnd.view.eye.axis[0], forward);
    else
        Calc_ToEntityFrame(backEnd.view.eye.axis[0], forward);

    for (int q = 0; q < quads; q++) {
        float *xyz[4];
        for (int v = 0; v < 4; v++)
            xyz[v] = tess.xyz[q * 4 + v];

        // The two shortest of the six vertex pairs are the quad's short edges.
        float lengths[2] = {999999.0f, 999999.0f};
        int nums[2] = {0, 0};
        for (int e = 0; e < 6; e++) {
            vec3f_t d;
            Vec3_Sub(xyz[edgeVerts[e][0]], xyz[edgeVerts[e][1]], d);
            const float l = Vec3_LengthSquared(d);
            if (l < lengths[0]) {
                nums[1] = nums[0];
                lengths[1] = lengths[0];
                nums[0] = e;
                lengths[0] = l;
            } else if (l < lengths[1]) {
                nums[1] = e;
                lengths[1] = l;
            }
        }

        vec3f_t mid[2];
        for (int j = 0; j < 2; j++) {
            const float *v1 = xyz[edgeVerts[nums[j]][0]], *v2 = xyz[edgeVerts[nums[j]][1]];
            for (int k = 0; k < 3; k++)
                mid[j][k] = 0.5f * (v1[k] + v2[k]);
        }
        vec3f_t major, minor;
        Vec3_Sub(mid[1], mid[0], major);
        Vec3_Cross(major, forward, minor);
        Vec3_Normalize(minor);

        for (int j = 0; j < 2; j++) {
            const int i0 = edgeVerts[nums[j]][0], i1 = edgeVerts[nums[j]][1];
            float *v1 = xyz[i0], *v2 = xyz[i1];
            const float half = 0.5f * sqrtf(lengths[j]);

            // Which of the pair takes the minus side follows the winding of
            // the quad's triangles: the pair's first vertex directly before
            // its second in the index list.
            int minusFirst = 0;
            const int32_t *idx = &tess.indexes[q * 6];
            for (int k = 0; k < 5; k++) {
                if (idx[k] == q * 4 + i0 && idx[k + 1] == q * 4 + i1) {
                    minusFirst = 1;
                    break;
                }
            }
            float *first = minusFirst ? v1 : v2;
            float *second = minusFirst ? v2 : v1;
            for (int k = 0; k < 3; k++) {
                first[k] = mid[j][k] - half * minor[k];
                second[k] = mid[j][k] + half * minor[k];
            }
        }
    }
}

void Calc_DeformText(const char *text)
{
    if (tess.numVertexes < 4 || tess.numIndexes < 6)
        return;     // the surface must be a quad

    static const vec3f_t down = {0.0f, 0.0f, -1.0f};
    vec3f_t width, height, origin, centre;
    Vec3_Cross(tess.normals[0], down, width);

    float bottom = 999999.0f, top = -999999.0f;
    Vec3_Clear(centre);
    for (int v = 0; v < 4; v++) {
        Vec3_Add(centre, tess.xyz[v], centre);
        if (tess.xyz[v][2] < bottom)
            bottom = tess.xyz[v][2];
        if (tess.xyz[v][2] > top)
            top = tess.xyz[v][2];
    }
    Vec3_Scale(centre, 0.25f, centre);
    Vec3_Set(height, 0.0f, 0.0f, (top - bottom) * 0.5f);
    Vec3_Scale(width, height[2] * -0.75f, width);

    const int length = (int)strlen(text);
    Vec3_MulAdd(centre, (float)(length - 1), width, origin);

    tess.numVertexes = 0;
    tess.numIndexes = 0;
    static const byte white[4] = {255, 255, 255, 255};
    for (int i = 0; i < length; i++) {
        const int c = (unsigned char)text[i];
        if (c != ' ') {
            const float s = (c & 15) * 0.0625f, t = (c >> 4) * 0.0625f;
            RB_StampQuadTexCoords(origin, width, height, white, s, t, s + 0.0625f, t + 0.0625f);
        }
        Vec3_MulAdd(origin, -2.0f, width, origin);
    }
}

void Calc_DeformVertexes(void)
{
    const ShaderRecord *shader = tess.shader;
    for (int i = 0; i < shader->deformCount; i++) {
        const VertexDeform *ds = &shader->vertexDeforms[i];
        switch (ds->kind) {
        case DEFORM_NONE:
        case DEFORM_SPRITE:     // parsed; moves nothing
            break;
        case DEFORM_WAVE: Calc_DeformWave(ds); break;
        case DEFORM_NORMALS: Calc_DeformNormals(ds); break;
        case DEFORM_BULGE: Calc_DeformBulge(ds); break;
        case DEFORM_MOVE: Calc_DeformMove(ds); break;
        case DEFORM_PROJECTION_SHADOW: RB_ProjectionShadowDeform(); break;
        case DEFORM_AUTOSPRITE: Calc_Autosprite(); break;
        case DEFORM_AUTOSPRITE2: Calc_Autosprite2(); break;
        default:
            if (ds->kind >= DEFORM_TEXT0 && ds->kind < DEFORM_TEXT0 + MAX_SCENE_TEXTS) {
                // The scene's strings come from a module: never trust their
                // terminator, read at most 31 characters.
                char text[MAX_SCENE_TEXT_LENGTH];
                memcpy(text, backEnd.scene.text[ds->kind - DEFORM_TEXT0], MAX_SCENE_TEXT_LENGTH - 1);
                text[MAX_SCENE_TEXT_LENGTH - 1] = 0;
                Calc_DeformText(text);
            }
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Colour and alpha generators

void Calc_ColorFromEntity(void)
{
    const byte *color = Calc_Entity()->e.entity.color;
    for (int i = 0; i < tess.numVertexes; i++)
        memcpy(tess.stageColors[i], color, 4);
}

void Calc_ColorFromOneMinusEntity(void)
{
    const byte *color = Calc_Entity()->e.entity.color;
    const byte inverse[4] = {(byte)(255 - color[0]), (byte)(255 - color[1]), (byte)(255 - color[2]),
                             (byte)(255 - color[3])};
    for (int i = 0; i < tess.numVertexes; i++)
        memcpy(tess.stageColors[i], inverse, 4);
}

void Calc_AlphaFromEntity(void)
{
    const byte alpha = Calc_Entity()->e.entity.color[3];
    for (int i = 0; i < tess.numVertexes; i++)
        tess.stageColors[i][3] = alpha;
}

void Calc_AlphaFromOneMinusEntity(void)
{
    const byte alpha = (byte)(255 - Calc_Entity()->e.entity.color[3]);
    for (int i = 0; i < tess.numVertexes; i++)
        tess.stageColors[i][3] = alpha;
}

void Calc_WaveColor(const WaveParams *wave)
{
    float v;
    if (wave->function == GF_NOISE)
        v = Noise_Sample4D(0.0f, 0.0f, 0.0f, (wave->phase + tess.shaderTime) * wave->frequency) * wave->amplitude +
            wave->base;
    else if (wave->function == GF_RANDOM)
        v = (float)Noise_RandomBit((wave->phase + tess.shaderTime) * wave->frequency) * wave->amplitude + wave->base;
    else
        v = Calc_EvalWave(wave) * tr.identityLight;
    v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    const byte c = (byte)Calc_RoundToInt(v * 255.0f);
    for (int i = 0; i < tess.numVertexes; i++) {
        tess.stageColors[i][0] = tess.stageColors[i][1] = tess.stageColors[i][2] = c;
        tess.stageColors[i][3] = 255;
    }
}

void Calc_WaveAlpha(const WaveParams *wave)
{
    const byte alpha = (byte)(int)(Calc_EvalWaveClamped(wave) * 255.0f);
    for (int i = 0; i < tess.numVertexes; i++)
        tess.stageColors[i][3] = alpha;
}

// An expression's value as a colour byte: clamped to 0..1 first, so a value
// above 1 saturates instead of wrapping.
static byte Calc_UnitToByte(float x)
{
    x = x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
    return (byte)(int)(x * 255.0f);
}

void Calc_ColorFromExpression(const ShaderStage *stage)
{
    const byte c = Calc_UnitToByte(Expr_Evaluate(&stage->rgbExpression, 1.0f));
    for (int i = 0; i < tess.numVertexes; i++)
        tess.stageColors[i][0] = tess.stageColors[i][1] = tess.stageColors[i][2] = c;
}

void Calc_ColorFromChannelExpressions(const ShaderStage *stage)
{
    const byte *color = Calc_Entity()->e.entity.color;
    const byte r = Calc_UnitToByte(Expr_Evaluate(&stage->redExpression, color[0] / 255.0f));
    const byte g = Calc_UnitToByte(Expr_Evaluate(&stage->greenExpression, color[1] / 255.0f));
    const byte b = Calc_UnitToByte(Expr_Evaluate(&stage->blueExpression, color[2] / 255.0f));
    for (int i = 0; i < tess.numVertexes; i++) {
        tess.stageColors[i][0] = r;
        tess.stageColors[i][1] = g;
        tess.stageColors[i][2] = b;
    }
}

void Calc_AlphaFromExpression(const ShaderStage *stage)
{
    const byte a = Calc_UnitToByte(Expr_Evaluate(&stage->alphaExpression, Calc_Entity()->e.entity.color[3] / 255.0f));
    for (int i = 0; i < tess.numVertexes; i++)
        tess.stageColors[i][3] = a;
}

void Calc_DiffuseLighting(void)
{
    const FrameEntity *ent = Calc_Entity();
    for (int i = 0; i < tess.numVertexes; i++) {
        const float incoming = Vec3_Dot(tess.normals[i], ent->lightDirection);
        if (incoming <= 0.0f) {
            memcpy(tess.stageColors[i], ent->ambientLightBytes, 4);
            continue;
        }
        for (int k = 0; k < 3; k++)
            tess.stageColors[i][k] = Calc_ClampByte(Calc_RoundToInt(ent->ambientLight[k] + incoming * ent->directedLight[k]));
        tess.stageColors[i][3] = 255;
    }
}

void Calc_SpecularAlpha(void)
{
    vec3f_t lightDir;
    Vec3_NormalizeTo(Calc_Entity()->lightDirection, lightDir);
    const float *eye = backEnd.orientation.localEye;
    for (int i = 0; i < tess.numVertexes; i++) {
        const float *n = tess.normals[i];
        vec3f_t viewer, reflected;
        Vec3_Sub(eye, tess.xyz[i], viewer);
        const float d = Vec3_Dot(n, lightDir);
        for (int k = 0; k < 3; k++)
            reflected[k] = 2.0f * d * n[k] - lightDir[k];
        const float length = Vec3_Length(viewer);
        const float t = length != 0.0f ? Vec3_Dot(viewer, reflected) / length : 0.0f;
        if (t < 0.0f) {
            tess.stageColors[i][3] = 0;
        } else {
            const int a = (int)(t * t * t * t * 255.0f);
            tess.stageColors[i][3] = (byte)(a > 255 ? 255 : a);
        }
    }
}

// ---------------------------------------------------------------------------
// Texture-coordinate generators

void Calc_EnvironmentTexCoords(float (*st)[2])
{
    const float *eye = backEnd.orientation.localEye;
    for (int i = 0; i < tess.numVertexes; i++) {
        const float *n = tess.normals[i];
        vec3f_t viewer, reflected;
        Vec3_Sub(eye, tess.xyz[i], viewer);
        Vec3_Normalize(viewer);
        const float d = Vec3_Dot(n, viewer);
        for (int k = 0; k < 3; k++)
            reflected[k] = 2.0f * d * n[k] - viewer[k];
        st[i][0] = 0.5f + reflected[1] * 0.5f;
        st[i][1] = 0.5f - reflected[2] * 0.5f;
    }
}

void Calc_FogTexCoords(float (*st)[2])
{
    const FogRecord *fog = nullptr;
    if (tr.world && tess.fogNum > 0 && tess.fogNum < tr.world->numFogs)
        fog = &tr.world->fogs[tess.fogNum];
    if (!fog) {
        for (int i = 0; i < tess.numVertexes; i++)
            st[i][0] = st[i][1] = 0.0f;
        return;
    }

    // Distance in front of the eye: the eye-space depth through the current
    // model-view matrix (GL's eye looks down -z).
    const float *mv = backEnd.orientation.modelViewMatrix;
    const Orientation *o = &backEnd.orientation;

    // The fog's surface plane in the current local space.
    vec3f_t planeNormal = {0.0f, 0.0f, 0.0f};
    float planeDistance = 0.0f, eyeDepth = 1.0f;
    if (fog->hasSurface) {
        Calc_ToEntityFrame(fog->surfaceNormal, planeNormal);
        planeDistance = fog->surfaceDistance - Vec3_Dot(fog->surfaceNormal, o->origin);
        eyeDepth = fog->surfaceDistance - Vec3_Dot(backEnd.view.eye.origin, fog->surfaceNormal);
    }

    for (int i = 0; i < tess.numVertexes; i++) {
        const float *p = tess.xyz[i];
        const float ahead = -(mv[2] * p[0] + mv[6] * p[1] + mv[10] * p[2] + mv[14]);
        const float d = fog->hasSurface ? planeDistance - Vec3_Dot(p, planeNormal) : 0.0f;
        float t;
        if (eyeDepth < 0.0f)
            t = d < 1.0f ? 1.0f / 32.0f : d * 0.9375f / (d - eyeDepth) + 1.0f / 32.0f;
        else
            t = d < 0.0f ? 1.0f / 32.0f : 31.0f / 32.0f;
        st[i][0] = ahead * fog->tcScale + 1.0f / 512.0f;
        st[i][1] = t;
    }
}

// ---------------------------------------------------------------------------
// Texture-coordinate modifiers

static void Calc_TransformBy(float (*st)[2], float m00, float m01, float m10, float m11, float t0, float t1)
{
    for (int i = 0; i < tess.numVertexes; i++) {
        const float s = st[i][0], t = st[i][1];
        st[i][0] = s * m00 + t * m10 + t0;
        st[i][1] = s * m01 + t * m11 + t1;
    }
}

void Calc_TransformTexCoords(const TexCoordModifier *tm, float (*st)[2])
{
    Calc_TransformBy(st, tm->matrix[0][0], tm->matrix[0][1], tm->matrix[1][0], tm->matrix[1][1], tm->translate[0],
                     tm->translate[1]);
}

void Calc_TurbTexCoords(const WaveParams *wave, float (*st)[2])
{
    const float now = wave->phase + tess.shaderTime * wave->frequency;
    for (int i = 0; i < tess.numVertexes; i++) {
        const float *p = tess.xyz[i];
        const int sIndex = (int)(((p[0] + p[2]) * (1.0f / 128.0f) * 0.125f + now) * FUNCTABLE_SIZE);
        const int tIndex = (int)((p[1] * (1.0f / 128.0f) * 0.125f + now) * FUNCTABLE_SIZE);
        st[i][0] += wave->amplitude * tr.sinTable[sIndex & FUNCTABLE_MASK];
        st[i][1] += wave->amplitude * tr.sinTable[tIndex & FUNCTABLE_MASK];
    }
}

void Calc_ScrollTexCoords(const float scroll[2], float (*st)[2])
{
    const float s = Calc_Fraction(tess.shaderTime * scroll[0]);
    const float t = Calc_Fraction(tess.shaderTime * scroll[1]);
    for (int i = 0; i < tess.numVertexes; i++) {
        st[i][0] += s;
        st[i][1] += t;
    }
}

void Calc_ScaleTexCoords(const float scale[2], float (*st)[2])
{
    for (int i = 0; i < tess.numVertexes; i++) {
        st[i][0] *= scale[0];
        st[i][1] *= scale[1];
    }
}

void Calc_StretchTexCoords(const WaveParams *wave, float (*st)[2])
{
    const float p = 1.0f / Calc_EvalWave(wave);
    Calc_TransformBy(st, p, 0.0f, 0.0f, p, 0.5f - 0.5f * p, 0.5f - 0.5f * p);
}

void Calc_RotateTexCoords(float degreesPerSecond, float (*st)[2])
{
    const int a = (int)(-degreesPerSecond * tess.shaderTime * (1024.0f / 360.0f));
    const float sn = tr.sinTable[a & FUNCTABLE_MASK];
    const float cs = tr.sinTable[(a + FUNCTABLE_SIZE / 4) & FUNCTABLE_MASK];
    Calc_TransformBy(st, cs, sn, -sn, cs, 0.5f + 0.5f * sn - 0.5f * cs, 0.5f - 0.5f * sn - 0.5f * cs);
}

void Calc_ExprTranslateTexCoords(const TexCoordModifier *tm, float (*st)[2])
{
    const float s = Calc_Fraction(Expr_Evaluate(&tm->sExpression, 0.0f));
    const float t = Calc_Fraction(Expr_Evaluate(&tm->tExpression, 0.0f));
    for (int i = 0; i < tess.numVertexes; i++) {
        st[i][0] += s;
        st[i][1] += t;
    }
}

void Calc_ExprScaleTexCoords(const TexCoordModifier *tm, float (*st)[2])
{
    const float scale[2] = {Expr_Evaluate(&tm->sExpression, 0.0f), Expr_Evaluate(&tm->tExpression, 0.0f)};
    Calc_ScaleTexCoords(scale, st);
}

void Calc_ExprCenterScaleTexCoords(const TexCoordModifier *tm, float (*st)[2])
{
    mat4f_t m;
    Mat4_Translation(m, 0.5f, 0.5f, 0.0f);
    Mat4_ScaleInPlace(m, Expr_Evaluate(&tm->sExpression, 0.0f), Expr_Evaluate(&tm->tExpression, 0.0f), 1.0f);
    Mat4_TranslateInPlace(m, -0.5f, -0.5f, 0.0f);
    // Column order: (s, t, 0, 1) maps through columns 0, 1 and 3.
    Calc_TransformBy(st, m[0], m[1], m[4], m[5], m[12], m[13]);
}

void Calc_ExprRotateMatrix(const ShaderExpression *rotate, float out[16])
{
    Mat4_Translation(out, 0.5f, 0.5f, 0.0f);
    Mat4_RotateZInPlace(out, Expr_Evaluate(rotate, 0.0f) * (180.0f / 3.1415927f) * 5.0f);
    Mat4_TranslateInPlace(out, -0.5f, -0.5f, 0.0f);
}

void Calc_ExprRotateTexCoords(const TexCoordModifier *tm, float (*st)[2])
{
    mat4f_t m;
    Calc_ExprRotateMatrix(&tm->rotateExpression, m);
    Calc_TransformBy(st, m[0], m[1], m[4], m[5], m[12], m[13]);
}

// ---------------------------------------------------------------------------
// Fog modulation

namespace {
float fogScratch[SHADER_MAX_VERTEXES][2];

template <typename Apply>
void FogModulate(Apply apply)
{
    Calc_FogTexCoords(fogScratch);
    for (int i = 0; i < tess.numVertexes; i++) {
        const float f = 1.0f - R_FogDensity(fogScratch[i][0], fogScratch[i][1]);
        apply(tess.stageColors[i], f);
    }
}
}  // namespace

void Calc_FogModulateRGB(void)
{
    FogModulate([](uint8_t *c, float f) {
        for (int k = 0; k < 3; k++)
            c[k] = (uint8_t)(int)(c[k] * f);
    });
}

void Calc_FogModulateRGBA(void)
{
    FogModulate([](uint8_t *c, float f) {
        for (int k = 0; k < 4; k++)
            c[k] = (uint8_t)(int)(c[k] * f);
    });
}

void Calc_FogModulateAlpha(void)
{
    FogModulate([](uint8_t *c, float f) { c[3] = (uint8_t)(int)(c[3] * f); });
}
