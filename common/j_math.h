// Vector, matrix, quaternion, plane, bounds and colour helpers shared by every
// subsystem.
//
// CONVENTIONS
//   Angles are degrees, index 0 pitch, 1 yaw, 2 roll.  X is forward, Y left,
//   Z up.  Degrees become radians through the single-precision pi
//   (3.14159274).
//   mat3f_t holds three row vectors; an orientation is the rows forward,
//   left, up.
//   mat4f_t is 16 floats in column order: element (row r, column c) sits at
//   index 4c + r, the translation at 12, 13, 14; a point is transformed as
//   M * p (column vectors), and the in-place products multiply on the right.
//   Output arguments may alias inputs only where a routine says so.
//
// Everything works on its arguments only and is safe to call from any
// thread; the random generator keeps its state in the caller's seed.
#pragma once

#include "common/j_shared.h"

#include <math.h>

typedef float vec_t;
typedef vec_t vec2f_t[2];
typedef vec_t vec3f_t[3];
typedef vec_t vec4f_t[4];
typedef vec3f_t mat3f_t[3];
typedef vec_t mat4f_t[16];
typedef vec_t quatf_t[4];      // x, y, z, w

#define JM_PI 3.14159274f
#define JM_DEG2RAD(a) ((a) * (JM_PI / 180.0f))
#define JM_RAD2DEG(a) ((a) * (180.0f / JM_PI))

// A plane; it reaches game modules inside trace results, so the layout is
// part of the module ABI.
struct planef_t {
    vec3f_t normal;
    float distance;     // normal . p for every point p on the plane
    byte axialType;     // 0, 1, 2: the normal is that unit axis; 3: any other
    byte signMask;      // bit i set when normal[i] < 0 (Plane_SetSignBits)
    byte pad[2];
};
static_assert(sizeof(planef_t) == 20, "planef_t is part of the module ABI");

enum {
    PLANE_X = 0,
    PLANE_Y = 1,
    PLANE_Z = 2,
    PLANE_NON_AXIAL = 3,
    NUM_UNIT_NORMALS = 162,
};

// Sides of a box against a plane, as bits: in front 1, behind 2, both 3.
enum {
    SIDE_FRONT_BIT = 1,
    SIDE_BACK_BIT = 2,
    SIDE_CROSS_BITS = 3,
};

// The direction bytes exchanged with game modules and saved data: index
// 0..161 into this fixed table of unit vectors.
extern const vec3f_t unitNormals162[NUM_UNIT_NORMALS];

extern const vec3f_t vec3_origin;
extern const mat3f_t mat3_identity;

// ---------------------------------------------------------------------------
// Random numbers on a caller's seed: seed = seed * 69069 + 1 (mod 2^32).
int Rand_NextInt(int *seed);              // the new seed
float Rand_NextFloat(int *seed);          // (seed & 0xffff) / 65536, in [0, 1)
float Rand_NextSignedFloat(int *seed);    // in [-1, 1)

// ---------------------------------------------------------------------------
// Scalars
float Math_InvSqrt(float x);              // fast 1/sqrt(x), one Newton step
float Math_AbsFloat(float x);             // clears the sign bit
float Math_Reciprocal(float x);
int Math_IsNaN(float x);
// Smallest power of two not below n; 1 for n <= 1; 1 << 30 caps the result.
int Math_NextPowerOfTwo(int n);
int Math_Log2Int(int n);                  // floor(log2 n); 0 for n <= 1
float Math_ClampFloat(float min, float max, float value);
signed char Clamp_Int8(int value);
short Clamp_Int16(int value);

// ---------------------------------------------------------------------------
// Vectors (outputs may alias inputs)
static inline vec_t Vec3_Dot(const vec3f_t a, const vec3f_t b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
static inline void Vec3_Copy(const vec3f_t in, vec3f_t out) { out[0] = in[0]; out[1] = in[1]; out[2] = in[2]; }
static inline void Vec3_Set(vec3f_t v, vec_t x, vec_t y, vec_t z) { v[0] = x; v[1] = y; v[2] = z; }
static inline void Vec3_Clear(vec3f_t v) { v[0] = v[1] = v[2] = 0.0f; }
static inline void Vec3_Add(const vec3f_t a, const vec3f_t b, vec3f_t out) { out[0] = a[0] + b[0]; out[1] = a[1] + b[1]; out[2] = a[2] + b[2]; }
static inline void Vec3_Sub(const vec3f_t a, const vec3f_t b, vec3f_t out) { out[0] = a[0] - b[0]; out[1] = a[1] - b[1]; out[2] = a[2] - b[2]; }
static inline void Vec3_Scale(const vec3f_t v, vec_t s, vec3f_t out) { out[0] = v[0] * s; out[1] = v[1] * s; out[2] = v[2] * s; }
// out = a + s * b
static inline void Vec3_MulAdd(const vec3f_t a, vec_t s, const vec3f_t b, vec3f_t out) { out[0] = a[0] + s * b[0]; out[1] = a[1] + s * b[1]; out[2] = a[2] + s * b[2]; }
static inline void Vec3_Negate(const vec3f_t in, vec3f_t out) { out[0] = -in[0]; out[1] = -in[1]; out[2] = -in[2]; }
static inline int Vec3_Compare(const vec3f_t a, const vec3f_t b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
static inline void Vec4_Copy(const vec4f_t in, vec4f_t out) { out[0] = in[0]; out[1] = in[1]; out[2] = in[2]; out[3] = in[3]; }

// out = a x b; out must not alias a or b.
void Vec3_Cross(const vec3f_t a, const vec3f_t b, vec3f_t out);
vec_t Vec3_Length(const vec3f_t v);
vec_t Vec3_LengthSquared(const vec3f_t v);
vec_t Vec3_Distance(const vec3f_t a, const vec3f_t b);
// Scales v to unit length and returns the former length; a zero vector
// stays zero and 0 is returned.
vec_t Vec3_Normalize(vec3f_t v);
// The unit vector of v into out (zero for zero); returns the length.
vec_t Vec3_NormalizeTo(const vec3f_t v, vec3f_t out);
void Vec4_Scale(const vec4f_t v, vec_t s, vec4f_t out);
void Vec4_Negate(vec4f_t v);

// p - n (p . n) for a unit normal n.
void Vec3_ProjectOntoPlane(vec3f_t out, const vec3f_t point, const vec3f_t normal);
// A unit vector perpendicular to the unit vector n.
void Vec3_Perpendicular(vec3f_t out, const vec3f_t n);
// Right-handed rotation of point about the unit direction (through the
// origin) by degrees; out must not alias point.
void Vec3_RotateAroundAxis(vec3f_t out, const vec3f_t direction, const vec3f_t point, float degrees);
// right from (f.z, -f.x, f.y) made perpendicular to forward, up = right x forward.
void Vec3_BasisFromForward(const vec3f_t forward, vec3f_t right, vec3f_t up);

// Direction bytes: the index of the table entry closest to dir (0 for a null
// or zero direction), and the entry for an index (zero outside 0..161).
int Vec3_ToNormalIndex(const vec3f_t dir);
void Vec3_FromNormalIndex(int index, vec3f_t out);

// ---------------------------------------------------------------------------
// Angles
// forward, right and up of an angle triple; each output may be null.
// Zero angles give (1,0,0), (0,-1,0), (0,0,1).
void Angles_ToAxisVectors(const vec3f_t angles, vec3f_t forward, vec3f_t right, vec3f_t up);
// The rows forward, left (= -right), up.
void Angles_ToMat3(const vec3f_t angles, mat3f_t axis);
// Pitch in (-360, 0], yaw in [0, 360), roll 0.
void Vec3_DirectionToAngles(const vec3f_t direction, vec3f_t angles);
float Angle_Difference(float a, float b);         // a - b in [-180, 180]
float Angle_Lerp(float from, float to, float fraction);
float Angle_Wrap(float a);                        // [0, 360) in 1/65536 turns
float Angle_Wrap360(float a);
float Angle_Wrap180(float a);                     // (-180, 180]
float Angle_WrappedDelta(float a, float b);       // Angle_Wrap180(a - b)

// ---------------------------------------------------------------------------
// 3 x 3 matrices (rows)
void Mat3_Identity(mat3f_t axis);
void Mat3_Copy(const mat3f_t in, mat3f_t out);
void Mat3_Multiply(const mat3f_t a, const mat3f_t b, mat3f_t out);     // out = a * b; no aliasing
void Mat3_RotateVector(const vec3f_t v, const mat3f_t axis, vec3f_t out); // out[i] = v . axis[i]
// axis[1] = a perpendicular of axis[0] turned about it by roll degrees,
// axis[2] = axis[0] x axis[1].
void Mat3_CompleteFromForward(mat3f_t axis, float roll);

// ---------------------------------------------------------------------------
// 4 x 4 matrices (column order, see the top of this file)
void Mat4_Identity(mat4f_t out);
void Mat4_Zero(mat4f_t out);
void Mat4_Copy(const mat4f_t in, mat4f_t out);
void Mat4_Transpose(const mat4f_t in, mat4f_t out);     // no aliasing
void Mat4_Translation(mat4f_t out, float x, float y, float z);
void Mat4_Scaling(mat4f_t out, float x, float y, float z);
void Mat4_RotationX(mat4f_t out, float degrees);
void Mat4_RotationY(mat4f_t out, float degrees);
void Mat4_RotationZ(mat4f_t out, float degrees);
// Columns forward, left, up of the angles (pitch, yaw, roll).
void Mat4_FromAngles(mat4f_t out, float pitch, float yaw, float roll);
void Mat4_ToAngles(const mat4f_t m, vec3f_t angles);
// Three vectors as the first three columns (the second negated).
void Mat4_FromAxes(mat4f_t out, const vec3f_t x, const vec3f_t y, const vec3f_t z);
void Mat4_FromAxesNegatedSide(mat4f_t out, const vec3f_t x, const vec3f_t y, const vec3f_t z);
void Mat4_ToAxes(const mat4f_t m, vec3f_t x, vec3f_t y, vec3f_t z);
void Mat4_ToAxesNegatedSide(const mat4f_t m, vec3f_t x, vec3f_t y, vec3f_t z);
void Mat4_FromAxesAndOrigin(mat4f_t out, const vec3f_t x, const vec3f_t y, const vec3f_t z, const vec3f_t origin);
// The rotation part of a matrix with a new translation.
void Mat4_FromRotationAndOrigin(mat4f_t out, const mat4f_t rotation, const vec3f_t origin);
void Mat4_FromQuat(mat4f_t out, const quatf_t q);
void Mat4_FromQuatAndOrigin(mat4f_t out, const quatf_t q, const vec3f_t origin);
void Mat4_Multiply(const mat4f_t a, const mat4f_t b, mat4f_t out);    // out = a * b; out may alias
void Mat4_MultiplyInPlace(mat4f_t m, const mat4f_t b);                // m = m * b
void Mat4_RotateZInPlace(mat4f_t m, float degrees);
void Mat4_TranslateInPlace(mat4f_t m, float x, float y, float z);
void Mat4_ScaleInPlace(mat4f_t m, float x, float y, float z);
void Mat4_RotateByAnglesInPlace(mat4f_t m, float pitch, float yaw, float roll);
// Inverse of a rotation plus translation: R^T and -R^T t; no aliasing.
void Mat4_InvertRigid(const mat4f_t m, mat4f_t out);
void Mat4_RotateVec3(const mat4f_t m, const vec3f_t v, vec3f_t out);       // rotation only
void Mat4_TransformVec3(const mat4f_t m, const vec3f_t p, vec3f_t out);    // with translation
void Mat4_TransformVec4(const mat4f_t m, const vec4f_t v, vec4f_t out);    // full product

// ---------------------------------------------------------------------------
// Quaternions
// Spherical interpolation along the shorter arc (to is negated when the
// dot product is negative); linear weights when the arc is zero.  Not
// normalised; fraction 0 gives from.
void Quat_SphericalLerp(const quatf_t from, const quatf_t to, float fraction, quatf_t out);

// ---------------------------------------------------------------------------
// Planes
void Plane_SetSignBits(planef_t *plane);

// 1 in front (touching counts as in front), 2 behind, 3 crossing; corners
// chosen by signMask.
int Plane_BoxSide(const vec3f_t mins, const vec3f_t maxs, const planef_t *plane);
// The same answer from the normal's signs (signMask not needed).
int Plane_BoxSideBySigns(const vec3f_t mins, const vec3f_t maxs, const planef_t *plane);
// normal = unit (c - a) x (b - a), distance = normal . a; 0 for collinear
// points (the plane is then left with a zero normal).
int Plane_Through3Points(planef_t *plane, const vec3f_t a, const vec3f_t b, const vec3f_t c);

// ---------------------------------------------------------------------------
// Bounds
void Bounds_MakeEmpty(vec3f_t mins, vec3f_t maxs);          // 99999 / -99999
void Bounds_Extend(const vec3f_t point, vec3f_t mins, vec3f_t maxs);
int Bounds_Overlap(const vec3f_t minsA, const vec3f_t maxsA, const vec3f_t minsB, const vec3f_t maxsB);
// The box overlaps the cube of half-size radius around centre.
int Bounds_TouchSphere(const vec3f_t mins, const vec3f_t maxs, const vec3f_t centre, float radius);
int Bounds_ContainsPoint(const vec3f_t mins, const vec3f_t maxs, const vec3f_t point);
float Bounds_Radius(const vec3f_t mins, const vec3f_t maxs);

// ---------------------------------------------------------------------------
// Colours
// Floats 0..1 times 255, truncated, low 8 bits kept; red in the least
// significant byte (memory order r, g, b, a).  The caller clamps first.
uint32_t Color_PackRGB(float r, float g, float b);
uint32_t Color_PackRGBA(float r, float g, float b, float a);
// Divides r, g, b by the largest and returns it (all zero when it is 0).
float Color_NormalizeByMax(const vec3f_t in, vec3f_t out);
void Color_ClampUnit(vec4f_t color);
