// Scalars, the seeded random generator, vectors, angles, planes, bounds and
// colours.  The matrix and quaternion routines live in j_matrix.cpp.
#include "common/common.h"

const vec3f_t vec3_origin = {0.0f, 0.0f, 0.0f};
const mat3f_t mat3_identity = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

// ---------------------------------------------------------------------------
// Random numbers

int Rand_NextInt(int *seed)
{
    // unsigned arithmetic: the wrap modulo 2^32 is the point
    uint32_t next = (uint32_t)*seed * 69069u + 1u;
    *seed = (int)next;
    return (int)next;
}

float Rand_NextFloat(int *seed)
{
    return (float)(Rand_NextInt(seed) & 0xffff) / 65536.0f;
}

float Rand_NextSignedFloat(int *seed)
{
    return 2.0f * (Rand_NextFloat(seed) - 0.5f);
}

// ---------------------------------------------------------------------------
// Scalars

float Math_InvSqrt(float x)
{
    uint32_t bits;
    memcpy(&bits, &x, 4);
    bits = 0x5f3759df - (bits >> 1);
    float y;
    memcpy(&y, &bits, 4);
    return y * (1.5f - 0.5f * x * y * y);
}

float Math_AbsFloat(float x)
{
    uint32_t bits;
    memcpy(&bits, &x, 4);
    bits &= 0x7fffffffu;
    memcpy(&x, &bits, 4);
    return x;
}

float Math_Reciprocal(float x)
{
    return 1.0f / x;
}

int Math_IsNaN(float x)
{
    uint32_t bits;
    memcpy(&bits, &x, 4);
    return (bits & 0x7fffffffu) > 0x7f800000u;
}

int Math_NextPowerOfTwo(int n)
{
    if (n > (1 << 30))
        return 1 << 30;
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

int Math_Log2Int(int n)
{
    int log = 0;
    while (n > 1) {
        n >>= 1;
        log++;
    }
    return log;
}

float Math_ClampFloat(float min, float max, float value)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

signed char Clamp_Int8(int value)
{
    if (value < -128)
        return -128;
    if (value > 127)
        return 127;
    return (signed char)value;
}

short Clamp_Int16(int value)
{
    if (value < -32768)
        return -32768;
    if (value > 32767)
        return 32767;
    return (short)value;
}

// ---------------------------------------------------------------------------
// Vectors

void Vec3_Cross(const vec3f_t a, const vec3f_t b, vec3f_t out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

vec_t Vec3_Length(const vec3f_t v)
{
    return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

vec_t Vec3_LengthSquared(const vec3f_t v)
{
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

vec_t Vec3_Distance(const vec3f_t a, const vec3f_t b)
{
    vec3f_t d;
    Vec3_Sub(a, b, d);
    return Vec3_Length(d);
}

vec_t Vec3_Normalize(vec3f_t v)
{
    float length = Vec3_Length(v);
    if (length) {
        float inverse = 1.0f / length;
        v[0] *= inverse;
        v[1] *= inverse;
        v[2] *= inverse;
    }
    return length;
}

vec_t Vec3_NormalizeTo(const vec3f_t v, vec3f_t out)
{
    float length = Vec3_Length(v);
    if (length) {
        float inverse = 1.0f / length;
        out[0] = v[0] * inverse;
        out[1] = v[1] * inverse;
        out[2] = v[2] * inverse;
    } else {
        Vec3_Clear(out);
    }
    return length;
}

void Vec4_Scale(const vec4f_t v, vec_t s, vec4f_t out)
{
    out[0] = v[0] * s;
    out[1] = v[1] * s;
    out[2] = v[2] * s;
    out[3] = v[3] * s;
}

void Vec4_Negate(vec4f_t v)
{
    v[0] = -v[0];
    v[1] = -v[1];
    v[2] = -v[2];
    v[3] = -v[3];
}

void Vec3_ProjectOntoPlane(vec3f_t out, const vec3f_t point, const vec3f_t normal)
{
    float d = Vec3_Dot(point, normal);
    out[0] = point[0] - d * normal[0];
    out[1] = point[1] - d * normal[1];
    out[2] = point[2] - d * normal[2];
}

void Vec3_Perpendicular(vec3f_t out, const vec3f_t n)
{
    // The axis least aligned with n projects best onto its plane.
    int axis = 0;
    float smallest = 1.0f;
    for (int i = 0; i < 3; i++) {
        if (fabsf(n[i]) < smallest) {
            axis = i;
            smallest = fabsf(n[i]);
        }
    }
    vec3f_t unitAxis = {0.0f, 0.0f, 0.0f};
    unitAxis[axis] = 1.0f;
    Vec3_ProjectOntoPlane(out, unitAxis, n);
    Vec3_Normalize(out);
}

void Vec3_RotateAroundAxis(vec3f_t out, const vec3f_t direction, const vec3f_t point, float degrees)
{
    // In the basis r, u = r x d, d the point has coordinates (a, b, c).
    // Since d x u = r and d x r = -u, the right-handed turn by t about d
    // maps r to r cos t - u sin t and u to u cos t + r sin t.
    vec3f_t r, u;
    Vec3_Perpendicular(r, direction);
    Vec3_Cross(r, direction, u);
    float a = Vec3_Dot(point, r);
    float b = Vec3_Dot(point, u);
    float c = Vec3_Dot(point, direction);
    float radians = JM_DEG2RAD(degrees);
    float cs = cosf(radians), sn = sinf(radians);
    float ra = a * cs + b * sn;
    float ub = b * cs - a * sn;
    for (int i = 0; i < 3; i++)
        out[i] = ra * r[i] + ub * u[i] + c * direction[i];
}

void Vec3_BasisFromForward(const vec3f_t forward, vec3f_t right, vec3f_t up)
{
    // A vector that is never parallel to forward: the components rotated,
    // one of them negated.
    right[0] = forward[2];
    right[1] = -forward[0];
    right[2] = forward[1];
    float d = Vec3_Dot(right, forward);
    Vec3_MulAdd(right, -d, forward, right);
    Vec3_Normalize(right);
    Vec3_Cross(right, forward, up);
}

int Vec3_ToNormalIndex(const vec3f_t dir)
{
    if (!dir)
        return 0;
    int best = 0;
    float bestDot = 0.0f;
    for (int i = 0; i < NUM_UNIT_NORMALS; i++) {
        float d = Vec3_Dot(dir, unitNormals162[i]);
        if (d > bestDot) {
            bestDot = d;
            best = i;
        }
    }
    return best;
}

void Vec3_FromNormalIndex(int index, vec3f_t out)
{
    // The index comes off the wire or out of a module: anything outside the
    // table is the zero vector.
    if (index < 0 || index >= NUM_UNIT_NORMALS) {
        Vec3_Clear(out);
        return;
    }
    Vec3_Copy(unitNormals162[index], out);
}

// ---------------------------------------------------------------------------
// Angles

void Angles_ToAxisVectors(const vec3f_t angles, vec3f_t forward, vec3f_t right, vec3f_t up)
{
    float angle = JM_DEG2RAD(angles[1]);
    float sy = sinf(angle), cy = cosf(angle);
    angle = JM_DEG2RAD(angles[0]);
    float sp = sinf(angle), cp = cosf(angle);
    angle = JM_DEG2RAD(angles[2]);
    float sr = sinf(angle), cr = cosf(angle);

    if (forward) {
        forward[0] = cp * cy;
        forward[1] = cp * sy;
        forward[2] = -sp;
    }
    if (right) {
        right[0] = -sr * sp * cy + cr * sy;
        right[1] = -sr * sp * sy - cr * cy;
        right[2] = -sr * cp;
    }
    if (up) {
        up[0] = cr * sp * cy + sr * sy;
        up[1] = cr * sp * sy - sr * cy;
        up[2] = cr * cp;
    }
}

void Angles_ToMat3(const vec3f_t angles, mat3f_t axis)
{
    vec3f_t right;
    Angles_ToAxisVectors(angles, axis[0], right, axis[2]);
    Vec3_Negate(right, axis[1]);
}

void Vec3_DirectionToAngles(const vec3f_t direction, vec3f_t angles)
{
    float yaw, pitch;
    if (direction[0] == 0.0f && direction[1] == 0.0f) {
        yaw = 0.0f;
        pitch = direction[2] > 0.0f ? 90.0f : 270.0f;
    } else {
        if (direction[0] == 0.0f)
            yaw = direction[1] > 0.0f ? 90.0f : 270.0f;
        else {
            yaw = JM_RAD2DEG(atan2f(direction[1], direction[0]));
            if (yaw < 0.0f)
                yaw += 360.0f;
        }
        float forward = sqrtf(direction[0] * direction[0] + direction[1] * direction[1]);
        pitch = JM_RAD2DEG(atan2f(direction[2], forward));
        if (pitch < 0.0f)
            pitch += 360.0f;
    }
    angles[0] = -pitch;
    angles[1] = yaw;
    angles[2] = 0.0f;
}

float Angle_Difference(float a, float b)
{
    float d = a - b;
    // Angles come from modules and the wire: a huge value must not turn
    // the whole-turn loops below into endless ones (d - 360 == d there).
    if (d > 3600.0f || d < -3600.0f)
        d = fmodf(d, 360.0f);
    while (d > 180.0f)
        d -= 360.0f;
    while (d < -180.0f)
        d += 360.0f;
    return d;
}

float Angle_Lerp(float from, float to, float fraction)
{
    if (to - from > 180.0f)
        to -= 360.0f;
    if (to - from < -180.0f)
        to += 360.0f;
    return from + fraction * (to - from);
}

float Angle_Wrap(float a)
{
    return (float)((int)(a * (65536.0f / 360.0f)) & 65535) * (360.0f / 65536.0f);
}

float Angle_Wrap360(float a)
{
    return Angle_Wrap(a);
}

float Angle_Wrap180(float a)
{
    a = Angle_Wrap(a);
    if (a > 180.0f)
        a -= 360.0f;
    return a;
}

float Angle_WrappedDelta(float a, float b)
{
    return Angle_Wrap180(a - b);
}

// ---------------------------------------------------------------------------
// Planes

void Plane_SetSignBits(planef_t *plane)
{
    int bits = 0;
    for (int i = 0; i < 3; i++)
        if (plane->normal[i] < 0.0f)
            bits |= 1 << i;
    plane->signMask = (byte)bits;
}

// One routine per sign mask: far corner first, near corner second.  Bit i
// of the mask selects mins for the far corner on axis i.
#define BOX_SIDE_CASE(name, fx, fy, fz, nx, ny, nz)                                         \
    static int name(const vec3f_t mins, const vec3f_t maxs, const planef_t *p)              \
    {                                                                                         \
        const float *n = p->normal;                                                           \
        float d1 = n[0] * fx[0] + n[1] * fy[1] + n[2] * fz[2];                                \
        float d2 = n[0] * nx[0] + n[1] * ny[1] + n[2] * nz[2];                                \
        int sides = 0;                                                                        \
        if (d1 >= p->distance)                                                                \
            sides = SIDE_FRONT_BIT;                                                           \
        if (d2 < p->distance)                                                                 \
            sides |= SIDE_BACK_BIT;                                                           \
        return sides;                                                                         \
    }
BOX_SIDE_CASE(Plane_BoxSide0, maxs, maxs, maxs, mins, mins, mins)
BOX_SIDE_CASE(Plane_BoxSide1, mins, maxs, maxs, maxs, mins, mins)
BOX_SIDE_CASE(Plane_BoxSide2, maxs, mins, maxs, mins, maxs, mins)
BOX_SIDE_CASE(Plane_BoxSide3, mins, mins, maxs, maxs, maxs, mins)
BOX_SIDE_CASE(Plane_BoxSide4, maxs, maxs, mins, mins, mins, maxs)
BOX_SIDE_CASE(Plane_BoxSide5, mins, maxs, mins, maxs, mins, maxs)
BOX_SIDE_CASE(Plane_BoxSide6, maxs, mins, mins, mins, maxs, maxs)
BOX_SIDE_CASE(Plane_BoxSide7, mins, mins, mins, maxs, maxs, maxs)
#undef BOX_SIDE_CASE

typedef int (*boxSideCase_t)(const vec3f_t mins, const vec3f_t maxs, const planef_t *p);
static constexpr boxSideCase_t boxSideCases[8] = {
    Plane_BoxSide0, Plane_BoxSide1, Plane_BoxSide2, Plane_BoxSide3,
    Plane_BoxSide4, Plane_BoxSide5, Plane_BoxSide6, Plane_BoxSide7,
};

int Plane_BoxSide(const vec3f_t mins, const vec3f_t maxs, const planef_t *plane)
{
    return boxSideCases[plane->signMask & 7](mins, maxs, plane);
}

int Plane_BoxSideBySigns(const vec3f_t mins, const vec3f_t maxs, const planef_t *plane)
{
    vec3f_t far, near;
    for (int i = 0; i < 3; i++) {
        if (plane->normal[i] < 0.0f) {
            far[i] = mins[i];
            near[i] = maxs[i];
        } else {
            far[i] = maxs[i];
            near[i] = mins[i];
        }
    }
    float farDistance = Vec3_Dot(plane->normal, far) - plane->distance;
    float nearDistance = Vec3_Dot(plane->normal, near) - plane->distance;
    int sides = 0;
    if (farDistance >= 0.0f)
        sides = SIDE_FRONT_BIT;
    if (nearDistance < 0.0f)
        sides |= SIDE_BACK_BIT;
    return sides;
}

int Plane_Through3Points(planef_t *plane, const vec3f_t a, const vec3f_t b, const vec3f_t c)
{
    vec3f_t ca, ba;
    Vec3_Sub(c, a, ca);
    Vec3_Sub(b, a, ba);
    Vec3_Cross(ca, ba, plane->normal);
    if (Vec3_Normalize(plane->normal) == 0.0f)
        return 0;
    plane->distance = Vec3_Dot(plane->normal, a);
    return 1;
}

// ---------------------------------------------------------------------------
// Bounds

void Bounds_MakeEmpty(vec3f_t mins, vec3f_t maxs)
{
    mins[0] = mins[1] = mins[2] = 99999.0f;
    maxs[0] = maxs[1] = maxs[2] = -99999.0f;
}

void Bounds_Extend(const vec3f_t point, vec3f_t mins, vec3f_t maxs)
{
    for (int i = 0; i < 3; i++) {
        if (point[i] < mins[i])
            mins[i] = point[i];
        if (point[i] > maxs[i])
            maxs[i] = point[i];
    }
}

int Bounds_Overlap(const vec3f_t minsA, const vec3f_t maxsA, const vec3f_t minsB, const vec3f_t maxsB)
{
    for (int i = 0; i < 3; i++)
        if (maxsA[i] < minsB[i] || minsA[i] > maxsB[i])
            return 0;
    return 1;
}

int Bounds_TouchSphere(const vec3f_t mins, const vec3f_t maxs, const vec3f_t centre, float radius)
{
    for (int i = 0; i < 3; i++)
        if (mins[i] > centre[i] + radius || maxs[i] < centre[i] - radius)
            return 0;
    return 1;
}

int Bounds_ContainsPoint(const vec3f_t mins, const vec3f_t maxs, const vec3f_t point)
{
    for (int i = 0; i < 3; i++)
        if (point[i] < mins[i] || point[i] > maxs[i])
            return 0;
    return 1;
}

float Bounds_Radius(const vec3f_t mins, const vec3f_t maxs)
{
    vec3f_t corner;
    for (int i = 0; i < 3; i++) {
        float a = fabsf(mins[i]), b = fabsf(maxs[i]);
        corner[i] = a > b ? a : b;
    }
    return Vec3_Length(corner);
}

// ---------------------------------------------------------------------------
// Colours

uint32_t Color_PackRGB(float r, float g, float b)
{
    return ((uint32_t)((int)(r * 255.0f) & 0xff)) |
           ((uint32_t)((int)(g * 255.0f) & 0xff) << 8) |
           ((uint32_t)((int)(b * 255.0f) & 0xff) << 16);
}

uint32_t Color_PackRGBA(float r, float g, float b, float a)
{
    return Color_PackRGB(r, g, b) | ((uint32_t)((int)(a * 255.0f) & 0xff) << 24);
}

float Color_NormalizeByMax(const vec3f_t in, vec3f_t out)
{
    float max = in[0];
    if (in[1] > max)
        max = in[1];
    if (in[2] > max)
        max = in[2];
    if (!max) {
        Vec3_Clear(out);
        return max;
    }
    float scale = 1.0f / max;
    Vec3_Scale(in, scale, out);
    return max;
}

void Color_ClampUnit(vec4f_t color)
{
    for (int i = 0; i < 4; i++)
        color[i] = Math_ClampFloat(0.0f, 1.0f, color[i]);
}
