// The math library: generator, scalars, vectors, angles, matrices,
// quaternions, planes, bounds and colours.
#include <gtest/gtest.h>

#include <cmath>

#include "common/common.h"

namespace {

void ExpectVec3Near(const vec3f_t a, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a[0], x, tolerance);
    EXPECT_NEAR(a[1], y, tolerance);
    EXPECT_NEAR(a[2], z, tolerance);
}

void ExpectMat4Near(const mat4f_t a, const mat4f_t b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

TEST(Random, SeededGeneratorSequence)
{
    int seed = 0;
    EXPECT_EQ(Rand_NextFloat(&seed), 1.0f / 65536.0f);
    EXPECT_EQ(seed, 1);
    EXPECT_EQ(Rand_NextInt(&seed), 69070);
    // The wrap modulo 2^32.
    seed = -1;
    EXPECT_EQ(Rand_NextInt(&seed), (int)(0xffffffffu * 69069u + 1u));
    seed = 7;
    float lo = 1, hi = -1;
    for (int i = 0; i < 10000; i++) {
        float f = Rand_NextFloat(&seed);
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        float s = Rand_NextSignedFloat(&seed);
        ASSERT_GE(s, -1.0f);
        ASSERT_LT(s, 1.0f);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    EXPECT_LT(lo, -0.99f);
    EXPECT_GT(hi, 0.99f);
}

TEST(Scalars, PowersLogsAndClamps)
{
    struct Pow {
        int n, expect;
    } pows[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {8, 8}, {1000, 1024}, {1 << 30, 1 << 30}, {INT32_MAX, 1 << 30}};
    for (const Pow &p : pows)
        EXPECT_EQ(Math_NextPowerOfTwo(p.n), p.expect) << p.n;
    struct Log {
        int n, expect;
    } logs[] = {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {1023, 9}, {1024, 10}, {0, 0}, {-4, 0}};
    for (const Log &l : logs)
        EXPECT_EQ(Math_Log2Int(l.n), l.expect) << l.n;
    EXPECT_EQ(Clamp_Int8(200), 127);
    EXPECT_EQ(Clamp_Int8(-300), -128);
    EXPECT_EQ(Clamp_Int8(-5), -5);
    EXPECT_EQ(Clamp_Int16(40000), 32767);
    EXPECT_EQ(Clamp_Int16(-40000), -32768);
    EXPECT_EQ(Clamp_Int16(1234), 1234);
    EXPECT_EQ(Math_ClampFloat(0.0f, 1.0f, 1.5f), 1.0f);
    EXPECT_EQ(Math_ClampFloat(0.0f, 1.0f, -1.5f), 0.0f);
    EXPECT_EQ(Math_ClampFloat(0.0f, 1.0f, 0.25f), 0.25f);
}

TEST(Scalars, FloatBitTricks)
{
    EXPECT_EQ(Math_AbsFloat(-2.5f), 2.5f);
    EXPECT_EQ(Math_AbsFloat(2.5f), 2.5f);
    EXPECT_FALSE(std::signbit(Math_AbsFloat(-0.0f)));
    EXPECT_TRUE(Math_IsNaN(std::nanf("")));
    EXPECT_FALSE(Math_IsNaN(INFINITY));
    EXPECT_FALSE(Math_IsNaN(-INFINITY));
    EXPECT_FALSE(Math_IsNaN(3.0f));
    EXPECT_EQ(Math_Reciprocal(4.0f), 0.25f);
    const float values[] = {0.01f, 0.5f, 1.0f, 2.0f, 100.0f, 12345.0f};
    for (float x : values)
        EXPECT_NEAR(Math_InvSqrt(x) * std::sqrt(x), 1.0f, 0.002f) << x;
}

TEST(Vectors, LengthsAndNormalisation)
{
    vec3f_t v = {3, 4, 12};
    EXPECT_FLOAT_EQ(Vec3_Length(v), 13.0f);
    vec3f_t u;
    EXPECT_FLOAT_EQ(Vec3_NormalizeTo(v, u), 13.0f);
    ExpectVec3Near(u, 3 / 13.0f, 4 / 13.0f, 12 / 13.0f);
    EXPECT_FLOAT_EQ(Vec3_Normalize(v), 13.0f);
    ExpectVec3Near(v, 3 / 13.0f, 4 / 13.0f, 12 / 13.0f);

    vec3f_t zero = {0, 0, 0};
    EXPECT_EQ(Vec3_Normalize(zero), 0.0f);
    ExpectVec3Near(zero, 0, 0, 0, 0);
    vec3f_t out = {5, 5, 5};
    EXPECT_EQ(Vec3_NormalizeTo(zero, out), 0.0f);
    ExpectVec3Near(out, 0, 0, 0, 0);

    vec3f_t a = {1, 2, 3}, b = {4, 5, 6}, c;
    Vec3_Cross(a, b, c);
    ExpectVec3Near(c, -3, 6, -3);
    EXPECT_EQ(Vec3_Dot(a, b), 32.0f);
    Vec3_MulAdd(a, 2.0f, b, c);
    ExpectVec3Near(c, 9, 12, 15);
    vec4f_t q = {1, -2, 3, -4}, q2;
    Vec4_Scale(q, 2.0f, q2);
    EXPECT_EQ(q2[3], -8.0f);
    Vec4_Negate(q);
    EXPECT_EQ(q[0], -1.0f);
    EXPECT_EQ(q[3], 4.0f);
}

TEST(Vectors, PerpendicularsAndRotation)
{
    const vec3f_t dirs[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6f, 0.8f, 0}, {0.48f, 0.6f, 0.64f}, {-0.36f, 0.48f, -0.8f}};
    for (const vec3f_t &d : dirs) {
        vec3f_t p;
        Vec3_Perpendicular(p, d);
        EXPECT_NEAR(Vec3_Dot(p, d), 0.0f, 1e-6f);
        EXPECT_NEAR(Vec3_Length(p), 1.0f, 1e-6f);
    }
    // For a z axis the smallest component is x (first at the limit of 1).
    vec3f_t p;
    const vec3f_t z = {0, 0, 1};
    Vec3_Perpendicular(p, z);
    ExpectVec3Near(p, 1, 0, 0);

    // Right-handed: x turned 90 degrees about z is y.
    const vec3f_t x = {1, 0, 0};
    vec3f_t r;
    Vec3_RotateAroundAxis(r, z, x, 90.0f);
    ExpectVec3Near(r, 0, 1, 0);
    const vec3f_t y = {0, 1, 0};
    Vec3_RotateAroundAxis(r, x, y, 90.0f);
    ExpectVec3Near(r, 0, 0, 1);
    const vec3f_t point = {1, 2, 3};
    Vec3_RotateAroundAxis(r, z, point, 180.0f);
    ExpectVec3Near(r, -1, -2, 3);
    // Agreement with the rotation matrix about z.
    mat4f_t m;
    Mat4_RotationZ(m, 37.0f);
    vec3f_t viaMatrix;
    Mat4_RotateVec3(m, point, viaMatrix);
    Vec3_RotateAroundAxis(r, z, point, 37.0f);
    ExpectVec3Near(r, viaMatrix[0], viaMatrix[1], viaMatrix[2]);

    vec3f_t right, up;
    const vec3f_t f = {0.48f, 0.6f, 0.64f};
    Vec3_BasisFromForward(f, right, up);
    EXPECT_NEAR(Vec3_Dot(right, f), 0.0f, 1e-6f);
    EXPECT_NEAR(Vec3_Dot(up, f), 0.0f, 1e-6f);
    EXPECT_NEAR(Vec3_Dot(up, right), 0.0f, 1e-6f);
    EXPECT_NEAR(Vec3_Length(right), 1.0f, 1e-6f);

    mat3f_t axis = {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}};
    Mat3_CompleteFromForward(axis, 0.0f);
    ExpectVec3Near(axis[1], 1, 0, 0);
    ExpectVec3Near(axis[2], 0, 1, 0);
    Mat3_CompleteFromForward(axis, 90.0f);
    ExpectVec3Near(axis[1], 0, 1, 0);
    ExpectVec3Near(axis[2], -1, 0, 0);
}

TEST(Vectors, NormalIndexTable)
{
    ExpectVec3Near(unitNormals162[0], -0.525731f, 0, 0.850651f, 0);
    ExpectVec3Near(unitNormals162[1], -0.442863f, 0.238856f, 0.864188f, 0);
    ExpectVec3Near(unitNormals162[2], -0.295242f, 0, 0.955423f, 0);
    ExpectVec3Near(unitNormals162[5], 0, 0, 1, 0);
    ExpectVec3Near(unitNormals162[161], -0.688191f, -0.587785f, -0.425325f, 0);
    for (int i = 0; i < NUM_UNIT_NORMALS; i++) {
        EXPECT_NEAR(Vec3_Length(unitNormals162[i]), 1.0f, 2e-6f) << i;
        EXPECT_EQ(Vec3_ToNormalIndex(unitNormals162[i]), i);
        for (int j = 0; j < i; j++)
            ASSERT_LT(Vec3_Dot(unitNormals162[i], unitNormals162[j]), 0.99f) << i << " " << j;
        vec3f_t back;
        Vec3_FromNormalIndex(i, back);
        EXPECT_TRUE(Vec3_Compare(back, unitNormals162[i]));
    }
    vec3f_t zero = {0, 0, 0}, out;
    EXPECT_EQ(Vec3_ToNormalIndex(zero), 0);
    EXPECT_EQ(Vec3_ToNormalIndex(nullptr), 0);
    const int badIndexes[] = {162, 255, -1, INT32_MIN};
    for (int index : badIndexes) {
        Vec3_FromNormalIndex(index, out);
        ExpectVec3Near(out, 0, 0, 0, 0);
    }
    // A direction is never further than about 12 degrees from its entry.
    int seed = 5;
    for (int i = 0; i < 2000; i++) {
        vec3f_t d = {Rand_NextSignedFloat(&seed), Rand_NextSignedFloat(&seed), Rand_NextSignedFloat(&seed)};
        if (Vec3_Normalize(d) < 0.01f)
            continue;
        EXPECT_GT(Vec3_Dot(d, unitNormals162[Vec3_ToNormalIndex(d)]), 0.97f);
    }
}

TEST(Angles, AxisVectors)
{
    vec3f_t forward, right, up;
    const vec3f_t zero = {0, 0, 0};
    Angles_ToAxisVectors(zero, forward, right, up);
    ExpectVec3Near(forward, 1, 0, 0);
    ExpectVec3Near(right, 0, -1, 0);
    ExpectVec3Near(up, 0, 0, 1);

    const vec3f_t yaw90 = {0, 90, 0};
    Angles_ToAxisVectors(yaw90, forward, nullptr, nullptr);
    ExpectVec3Near(forward, 0, 1, 0);
    const vec3f_t pitchDown = {90, 0, 0};     // positive pitch looks down
    Angles_ToAxisVectors(pitchDown, forward, nullptr, up);
    ExpectVec3Near(forward, 0, 0, -1);
    ExpectVec3Near(up, 1, 0, 0);
    const vec3f_t roll90 = {0, 0, 90};
    Angles_ToAxisVectors(roll90, nullptr, right, up);
    ExpectVec3Near(right, 0, 0, -1);
    ExpectVec3Near(up, 0, -1, 0);

    mat3f_t axis;
    const vec3f_t some = {20, 130, -40};
    Angles_ToMat3(some, axis);
    Angles_ToAxisVectors(some, forward, right, up);
    ExpectVec3Near(axis[0], forward[0], forward[1], forward[2]);
    ExpectVec3Near(axis[1], -right[0], -right[1], -right[2]);
    ExpectVec3Near(axis[2], up[0], up[1], up[2]);
    // The rows are orthonormal and right-handed: forward x left = up.
    vec3f_t cross;
    Vec3_Cross(axis[0], axis[1], cross);
    ExpectVec3Near(cross, axis[2][0], axis[2][1], axis[2][2]);
}

TEST(Angles, DirectionToAngles)
{
    struct Case {
        vec3f_t dir;
        float pitch, yaw;
    } cases[] = {
        {{0, 0, 1}, -90, 0},
        {{0, 0, -1}, -270, 0},
        {{0, 0, 0}, -270, 0},
        {{0, 1, 0}, 0, 90},
        {{0, -1, 0}, 0, 270},
        {{1, 0, -1}, -315, 0},
        {{1, 0, 1}, -45, 0},
        {{-1, -1, 0}, 0, 225},
        {{1, 1, 0}, 0, 45},
    };
    for (const Case &c : cases) {
        vec3f_t angles;
        Vec3_DirectionToAngles(c.dir, angles);
        EXPECT_NEAR(angles[0], c.pitch, 1e-4f) << c.dir[0] << " " << c.dir[1] << " " << c.dir[2];
        EXPECT_NEAR(angles[1], c.yaw, 1e-4f);
        EXPECT_EQ(angles[2], 0.0f);
    }
    // Back and forth: the forward vector of the angles is the direction.
    vec3f_t d = {0.3f, -0.5f, 0.2f}, angles, forward;
    Vec3_Normalize(d);
    Vec3_DirectionToAngles(d, angles);
    Angles_ToAxisVectors(angles, forward, nullptr, nullptr);
    ExpectVec3Near(forward, d[0], d[1], d[2]);
}

TEST(Angles, WrapsAndDifferences)
{
    EXPECT_EQ(Angle_Wrap(-90.0f), 270.0f);
    EXPECT_EQ(Angle_Wrap(370.0f), 9.99755859375f);
    EXPECT_EQ(Angle_Wrap(0.0f), 0.0f);
    EXPECT_EQ(Angle_Wrap360(720.0f), 0.0f);
    EXPECT_EQ(Angle_Wrap180(270.0f), -90.0f);
    EXPECT_EQ(Angle_Wrap180(180.0f), 180.0f);
    EXPECT_NEAR(Angle_WrappedDelta(10.0f, 350.0f), 20.0f, 0.01f);
    EXPECT_EQ(Angle_Difference(10.0f, 350.0f), 20.0f);
    EXPECT_EQ(Angle_Difference(350.0f, 10.0f), -20.0f);
    EXPECT_EQ(Angle_Difference(540.5f, 0.0f), -179.5f);
    EXPECT_EQ(Angle_Difference(-900.0f, 0.0f), -180.0f);
    // Huge and odd values finish and stay in range.
    const float odd[] = {1e30f, -1e30f, 3.4e38f, 123456789.0f};
    for (float a : odd) {
        float d = Angle_Difference(a, 0.0f);
        EXPECT_GE(d, -180.0f) << a;
        EXPECT_LE(d, 180.0f) << a;
    }
    EXPECT_TRUE(std::isnan(Angle_Difference(NAN, 0.0f)));
    EXPECT_FLOAT_EQ(Angle_Lerp(350.0f, 10.0f, 0.5f), 360.0f);
    EXPECT_FLOAT_EQ(Angle_Lerp(10.0f, 350.0f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(Angle_Lerp(10.0f, 50.0f, 0.25f), 20.0f);
}

TEST(Matrices, ColumnOrderRotationsAndProducts)
{
    mat4f_t m;
    Mat4_RotationZ(m, 90.0f);
    // column order: (row 0, column 1) at index 4
    EXPECT_NEAR(m[4], -1.0f, 1e-6f);
    EXPECT_NEAR(m[1], 1.0f, 1e-6f);
    Mat4_RotationX(m, 90.0f);
    EXPECT_NEAR(m[9], -1.0f, 1e-6f);   // (1,2) = -sin
    EXPECT_NEAR(m[6], 1.0f, 1e-6f);    // (2,1) = sin
    Mat4_RotationY(m, 90.0f);
    EXPECT_NEAR(m[8], 1.0f, 1e-6f);    // (0,2) = sin
    EXPECT_NEAR(m[2], -1.0f, 1e-6f);   // (2,0) = -sin

    mat4f_t t, r, tr;
    Mat4_Translation(t, 1, 2, 3);
    Mat4_RotationZ(r, 90.0f);
    Mat4_Multiply(t, r, tr);
    const vec3f_t p = {1, 0, 0};
    vec3f_t out;
    Mat4_TransformVec3(tr, p, out);     // rotate first, then translate
    ExpectVec3Near(out, 1, 3, 3);
    Mat4_RotateVec3(tr, p, out);
    ExpectVec3Near(out, 0, 1, 0);
    const vec4f_t h = {1, 0, 0, 0};
    vec4f_t h2;
    Mat4_TransformVec4(tr, h, h2);
    EXPECT_NEAR(h2[0], 0.0f, 1e-6f);
    EXPECT_NEAR(h2[3], 0.0f, 1e-6f);

    // The in-place forms multiply on the right.
    mat4f_t a, b, expected;
    Mat4_FromAngles(a, 10, 20, 30);
    Mat4_Copy(a, b);
    Mat4_TranslateInPlace(b, 4, 5, 6);
    Mat4_Translation(t, 4, 5, 6);
    Mat4_Multiply(a, t, expected);
    ExpectMat4Near(b, expected);
    Mat4_Copy(a, b);
    Mat4_ScaleInPlace(b, 2, 3, 4);
    mat4f_t s;
    Mat4_Scaling(s, 2, 3, 4);
    Mat4_Multiply(a, s, expected);
    ExpectMat4Near(b, expected);
    Mat4_Copy(a, b);
    Mat4_RotateZInPlace(b, 33);
    Mat4_RotationZ(r, 33);
    Mat4_Multiply(a, r, expected);
    ExpectMat4Near(b, expected);
    Mat4_Copy(a, b);
    Mat4_RotateByAnglesInPlace(b, 5, 6, 7);
    Mat4_FromAngles(r, 5, 6, 7);
    Mat4_Multiply(a, r, expected);
    ExpectMat4Near(b, expected);
    Mat4_Copy(a, b);
    Mat4_MultiplyInPlace(b, r);
    ExpectMat4Near(b, expected);

    mat4f_t tt;
    Mat4_Transpose(a, tt);
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 4; col++)
            EXPECT_EQ(tt[4 * col + row], a[4 * row + col]);
    mat4f_t id, z;
    Mat4_Identity(id);
    Mat4_Zero(z);
    EXPECT_EQ(id[15], 1.0f);
    EXPECT_EQ(z[15], 0.0f);
}

TEST(Matrices, AnglesAxesAndRigidInverse)
{
    const float triples[][3] = {{0, 0, 0}, {10, 20, 30}, {-45, 170, -60}, {80, -100, 5}, {0, 270, 0}};
    for (const auto &ang : triples) {
        mat4f_t m;
        Mat4_FromAngles(m, ang[0], ang[1], ang[2]);
        vec3f_t back;
        Mat4_ToAngles(m, back);
        mat4f_t again;
        Mat4_FromAngles(again, back[0], back[1], back[2]);
        ExpectMat4Near(m, again, 1e-4f);

        // Columns are forward, left, up.
        vec3f_t angles = {ang[0], ang[1], ang[2]}, f, rt, u;
        Angles_ToAxisVectors(angles, f, rt, u);
        vec3f_t cx, cy, cz;
        Mat4_ToAxes(m, cx, cy, cz);
        ExpectVec3Near(cx, f[0], f[1], f[2]);
        ExpectVec3Near(cy, -rt[0], -rt[1], -rt[2]);
        Mat4_ToAxesNegatedSide(m, cx, cy, cz);
        ExpectVec3Near(cy, rt[0], rt[1], rt[2]);
        Mat4_FromAxesNegatedSide(again, f, rt, u);
        ExpectMat4Near(again, m);
        vec3f_t left;
        Vec3_Negate(rt, left);
        Mat4_FromAxes(again, f, left, u);
        ExpectMat4Near(again, m);

        const vec3f_t origin = {5, -6, 7};
        mat4f_t rigid, inverse, product, identity;
        Mat4_FromRotationAndOrigin(rigid, m, origin);
        EXPECT_EQ(rigid[12], 5.0f);
        Mat4_InvertRigid(rigid, inverse);
        Mat4_Multiply(rigid, inverse, product);
        Mat4_Identity(identity);
        ExpectMat4Near(product, identity);
        mat4f_t viaAxes;
        Mat4_FromAxesAndOrigin(viaAxes, f, left, u, origin);
        ExpectMat4Near(viaAxes, rigid);
    }
    // Looking straight down: the near-vertical branch.
    mat4f_t m;
    Mat4_FromAngles(m, 90, 30, 0);
    vec3f_t back;
    Mat4_ToAngles(m, back);
    EXPECT_NEAR(back[0], 90.0f, 0.1f);
    EXPECT_EQ(back[2], 0.0f);
}

TEST(Matrices, ThreeByThree)
{
    mat3f_t a, b, c;
    Mat3_Identity(a);
    EXPECT_EQ(a[1][1], 1.0f);
    EXPECT_EQ(a[0][1], 0.0f);
    const vec3f_t angles = {10, 20, 30};
    Angles_ToMat3(angles, b);
    Mat3_Multiply(a, b, c);
    for (int i = 0; i < 3; i++)
        ExpectVec3Near(c[i], b[i][0], b[i][1], b[i][2]);
    Mat3_Copy(b, a);
    EXPECT_EQ(a[2][1], b[2][1]);
    const vec3f_t v = {1, 2, 3};
    vec3f_t out;
    Mat3_RotateVector(v, b, out);
    EXPECT_FLOAT_EQ(out[0], Vec3_Dot(v, b[0]));
    EXPECT_FLOAT_EQ(out[2], Vec3_Dot(v, b[2]));
}

TEST(Quaternions, MatrixAndSphericalInterpolation)
{
    // 90 degrees about z.
    const float h = std::sqrt(0.5f);
    const quatf_t q = {0, 0, h, h};
    mat4f_t m, expected;
    Mat4_FromQuat(m, q);
    Mat4_RotationZ(expected, 90.0f);
    ExpectMat4Near(m, expected);
    const vec3f_t origin = {1, 2, 3};
    Mat4_FromQuatAndOrigin(m, q, origin);
    EXPECT_EQ(m[14], 3.0f);
    EXPECT_EQ(m[15], 1.0f);

    const quatf_t identity = {0, 0, 0, 1};
    quatf_t out;
    Quat_SphericalLerp(identity, q, 0.0f, out);
    EXPECT_NEAR(out[3], 1.0f, 1e-6f);
    Quat_SphericalLerp(identity, q, 1.0f, out);
    EXPECT_NEAR(out[2], h, 1e-6f);
    Quat_SphericalLerp(identity, q, 0.5f, out);   // 45 degrees about z
    EXPECT_NEAR(out[2], std::sin(JM_PI / 8), 1e-5f);
    EXPECT_NEAR(out[3], std::cos(JM_PI / 8), 1e-5f);

    // With its own negation the second is flipped, the cosine reaches 1 and
    // the weights stay linear: the result is the first quaternion.
    const quatf_t a = {0.1f, 0.2f, 0.3f, std::sqrt(1.0f - 0.14f)};
    const quatf_t negated = {-a[0], -a[1], -a[2], -a[3]};
    Quat_SphericalLerp(a, negated, 0.5f, out);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(out[i], a[i], 1e-6f);
}

TEST(Planes, BoxSideMatchesTheSignVersionAndABruteForce)
{
    const vec3f_t mins = {-1, -1, -1}, maxs = {1, 1, 1};
    planef_t plane = {};
    plane.normal[2] = 1;
    Plane_SetSignBits(&plane);
    plane.distance = 0;
    EXPECT_EQ(Plane_BoxSide(mins, maxs, &plane), 3);
    plane.distance = 2;
    EXPECT_EQ(Plane_BoxSide(mins, maxs, &plane), 2);
    plane.distance = -1;
    EXPECT_EQ(Plane_BoxSide(mins, maxs, &plane), 1);    // touching counts as in front
    plane.distance = 1;
    EXPECT_EQ(Plane_BoxSide(mins, maxs, &plane), 3);

    int seed = 42;
    for (int i = 0; i < 5000; i++) {
        planef_t p = {};
        for (int k = 0; k < 3; k++)
            p.normal[k] = Rand_NextSignedFloat(&seed);
        if (i % 7 == 0)
            p.normal[i % 3] = 0.0f;
        Vec3_Normalize(p.normal);
        p.distance = Rand_NextSignedFloat(&seed) * 40.0f;
        Plane_SetSignBits(&p);
        vec3f_t lo, hi;
        for (int k = 0; k < 3; k++) {
            float a = Rand_NextSignedFloat(&seed) * 30.0f, b = Rand_NextSignedFloat(&seed) * 30.0f;
            lo[k] = std::min(a, b);
            hi[k] = std::max(a, b);
        }
        int front = 0, back = 0;
        for (int corner = 0; corner < 8; corner++) {
            vec3f_t c = {(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1], (corner & 4) ? hi[2] : lo[2]};
            float d = Vec3_Dot(p.normal, c) - p.distance;
            if (d >= 0)
                front = 1;
            if (d < 0)
                back = 2;
        }
        int expected = front | back;
        int side = Plane_BoxSide(lo, hi, &p);
        int bySigns = Plane_BoxSideBySigns(lo, hi, &p);
        // The two corner tests can differ only within rounding of a corner
        // lying on the plane; the brute force decides otherwise.
        if (side != expected || bySigns != expected) {
            float margin = 1e-3f;
            bool close = false;
            for (int corner = 0; corner < 8; corner++) {
                vec3f_t c = {(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1], (corner & 4) ? hi[2] : lo[2]};
                if (std::fabs(Vec3_Dot(p.normal, c) - p.distance) < margin)
                    close = true;
            }
            ASSERT_TRUE(close) << "case " << i << " side " << side << " signs " << bySigns << " brute " << expected;
        }
    }
}

TEST(Planes, SignBitsAndThreePoints)
{
    planef_t p = {};
    Vec3_Set(p.normal, -1, 2, -3);
    Plane_SetSignBits(&p);
    EXPECT_EQ(p.signMask, 5);
    static_assert(offsetof(planef_t, distance) == 12, "layout");
    static_assert(offsetof(planef_t, axialType) == 16, "layout");
    static_assert(offsetof(planef_t, signMask) == 17, "layout");

    const vec3f_t a = {0, 0, 5}, b = {0, 1, 5}, c = {1, 0, 5};
    ASSERT_TRUE(Plane_Through3Points(&p, a, b, c));
    ExpectVec3Near(p.normal, 0, 0, 1);
    EXPECT_FLOAT_EQ(p.distance, 5.0f);
    const vec3f_t d = {2, 2, 2}, e = {4, 4, 4};
    const vec3f_t o = {0, 0, 0};
    EXPECT_FALSE(Plane_Through3Points(&p, o, d, e));
}

TEST(Bounds, EmptyExtendOverlapContainRadius)
{
    vec3f_t mins, maxs;
    Bounds_MakeEmpty(mins, maxs);
    EXPECT_EQ(mins[0], 99999.0f);
    EXPECT_EQ(maxs[2], -99999.0f);
    const vec3f_t p1 = {1, -2, 3}, p2 = {-4, 5, 0};
    Bounds_Extend(p1, mins, maxs);
    Bounds_Extend(p2, mins, maxs);
    ExpectVec3Near(mins, -4, -2, 0, 0);
    ExpectVec3Near(maxs, 1, 5, 3, 0);
    EXPECT_TRUE(Bounds_ContainsPoint(mins, maxs, p1));
    const vec3f_t outside = {1.5f, 0, 0};
    EXPECT_FALSE(Bounds_ContainsPoint(mins, maxs, outside));

    const vec3f_t aMin = {0, 0, 0}, aMax = {1, 1, 1};
    const vec3f_t touchMin = {1, 0, 0}, touchMax = {2, 1, 1};
    const vec3f_t apartMin = {1.01f, 0, 0}, apartMax = {2, 1, 1};
    EXPECT_TRUE(Bounds_Overlap(aMin, aMax, touchMin, touchMax));
    EXPECT_FALSE(Bounds_Overlap(aMin, aMax, apartMin, apartMax));
    const vec3f_t centre = {2, 0.5f, 0.5f};
    EXPECT_TRUE(Bounds_TouchSphere(aMin, aMax, centre, 1.0f));
    EXPECT_FALSE(Bounds_TouchSphere(aMin, aMax, centre, 0.9f));

    const vec3f_t rMin = {-3, -1, -12}, rMax = {2, 4, 5};
    EXPECT_FLOAT_EQ(Bounds_Radius(rMin, rMax), 13.0f);
}

TEST(Colours, PackNormaliseClamp)
{
    EXPECT_EQ(Color_PackRGBA(1.0f, 0.5f, 0.0f, 1.0f), 0xff007f00u | 0xffu);
    EXPECT_EQ(Color_PackRGBA(0.0f, 0.0f, 1.0f, 0.0f), 0x00ff0000u);
    EXPECT_EQ(Color_PackRGB(1.0f, 1.0f, 1.0f), 0x00ffffffu);
    uint32_t packed = Color_PackRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    byte bytes[4];
    memcpy(bytes, &packed, 4);
    EXPECT_EQ(bytes[0], 25);
    EXPECT_EQ(bytes[1], 51);
    EXPECT_EQ(bytes[2], 76);
    EXPECT_EQ(bytes[3], 102);

    const vec3f_t c = {2, 4, 1};
    vec3f_t n;
    EXPECT_EQ(Color_NormalizeByMax(c, n), 4.0f);
    ExpectVec3Near(n, 0.5f, 1.0f, 0.25f, 0);
    const vec3f_t black = {0, 0, 0};
    EXPECT_EQ(Color_NormalizeByMax(black, n), 0.0f);
    ExpectVec3Near(n, 0, 0, 0, 0);

    vec4f_t rgba = {-0.5f, 0.5f, 1.5f, 2.0f};
    Color_ClampUnit(rgba);
    EXPECT_EQ(rgba[0], 0.0f);
    EXPECT_EQ(rgba[1], 0.5f);
    EXPECT_EQ(rgba[2], 1.0f);
    EXPECT_EQ(rgba[3], 1.0f);
}

} // namespace
