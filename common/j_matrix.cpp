// 3 x 3 and 4 x 4 matrices and quaternions.  4 x 4 matrices are column
// order: element (row r, column c) at index 4c + r.
#include "common/common.h"

#define M(m, r, c) ((m)[4 * (c) + (r)])

// ---------------------------------------------------------------------------
// 3 x 3

void Mat3_Identity(mat3f_t axis)
{
    Mat3_Copy(mat3_identity, axis);
}

void Mat3_Copy(const mat3f_t in, mat3f_t out)
{
    Vec3_Copy(in[0], out[0]);
    Vec3_Copy(in[1], out[1]);
    Vec3_Copy(in[2], out[2]);
}

void Mat3_Multiply(const mat3f_t a, const mat3f_t b, mat3f_t out)
{
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

void Mat3_RotateVector(const vec3f_t v, const mat3f_t axis, vec3f_t out)
{
    float x = Vec3_Dot(v, axis[0]);
    float y = Vec3_Dot(v, axis[1]);
    float z = Vec3_Dot(v, axis[2]);
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void Mat3_CompleteFromForward(mat3f_t axis, float roll)
{
    Vec3_Perpendicular(axis[1], axis[0]);
    if (roll) {
        vec3f_t turned;
        Vec3_RotateAroundAxis(turned, axis[0], axis[1], roll);
        Vec3_Copy(turned, axis[1]);
    }
    Vec3_Cross(axis[0], axis[1], axis[2]);
}

// ---------------------------------------------------------------------------
// 4 x 4 constructors

void Mat4_Zero(mat4f_t out)
{
    for (int i = 0; i < 16; i++)
        out[i] = 0.0f;
}

void Mat4_Identity(mat4f_t out)
{
    Mat4_Zero(out);
    out[0] = out[5] = out[10] = out[15] = 1.0f;
}

void Mat4_Copy(const mat4f_t in, mat4f_t out)
{
    memmove(out, in, sizeof(mat4f_t));
}

void Mat4_Transpose(const mat4f_t in, mat4f_t out)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            M(out, r, c) = M(in, c, r);
}

void Mat4_Translation(mat4f_t out, float x, float y, float z)
{
    Mat4_Identity(out);
    out[12] = x;
    out[13] = y;
    out[14] = z;
}

void Mat4_Scaling(mat4f_t out, float x, float y, float z)
{
    Mat4_Zero(out);
    out[0] = x;
    out[5] = y;
    out[10] = z;
    out[15] = 1.0f;
}

// A turn about one axis: rows and columns i and j hold the cosine on the
// diagonal, -sine at (i, j) and sine at (j, i); X is (1, 2), Y (2, 0), Z (0, 1).
static void Mat4_AxisRotation(mat4f_t out, float degrees, int i, int j)
{
    float a = JM_DEG2RAD(degrees);
    float c = cosf(a), s = sinf(a);
    Mat4_Identity(out);
    M(out, i, i) = c;
    M(out, j, j) = c;
    M(out, i, j) = -s;
    M(out, j, i) = s;
}

void Mat4_RotationX(mat4f_t out, float degrees)
{
    Mat4_AxisRotation(out, degrees, 1, 2);
}

void Mat4_RotationY(mat4f_t out, float degrees)
{
    Mat4_AxisRotation(out, degrees, 2, 0);
}

void Mat4_RotationZ(mat4f_t out, float degrees)
{
    Mat4_AxisRotation(out, degrees, 0, 1);
}

void Mat4_FromAngles(mat4f_t out, float pitch, float yaw, float roll)
{
    vec3f_t angles = {pitch, yaw, roll};
    vec3f_t forward, right, up;
    Angles_ToAxisVectors(angles, forward, right, up);
    Mat4_FromAxesNegatedSide(out, forward, right, up);
}

void Mat4_ToAngles(const mat4f_t m, vec3f_t angles)
{
    float s = M(m, 2, 0);
    if (s > 1.0f)
        s = 1.0f;
    else if (s < -1.0f)
        s = -1.0f;
    float pitch = -asinf(s);
    float yaw, roll;
    if (cosf(pitch) > 1.0f / 1024.0f) {
        yaw = atan2f(M(m, 1, 0), M(m, 0, 0));
        roll = atan2f(M(m, 2, 1), M(m, 2, 2));
    } else {
        yaw = -atan2f(M(m, 0, 1), M(m, 1, 1));
        roll = 0.0f;
    }
    angles[0] = JM_RAD2DEG(pitch);
    angles[1] = JM_RAD2DEG(yaw);
    angles[2] = JM_RAD2DEG(roll);
}

void Mat4_FromAxes(mat4f_t out, const vec3f_t x, const vec3f_t y, const vec3f_t z)
{
    Mat4_Identity(out);
    for (int i = 0; i < 3; i++) {
        M(out, i, 0) = x[i];
        M(out, i, 1) = y[i];
        M(out, i, 2) = z[i];
    }
}

void Mat4_FromAxesNegatedSide(mat4f_t out, const vec3f_t x, const vec3f_t y, const vec3f_t z)
{
    Mat4_Identity(out);
    for (int i = 0; i < 3; i++) {
        M(out, i, 0) = x[i];
        M(out, i, 1) = -y[i];
        M(out, i, 2) = z[i];
    }
}

void Mat4_ToAxes(const mat4f_t m, vec3f_t x, vec3f_t y, vec3f_t z)
{
    for (int i = 0; i < 3; i++) {
        x[i] = M(m, i, 0);
        y[i] = M(m, i, 1);
        z[i] = M(m, i, 2);
    }
}

void Mat4_ToAxesNegatedSide(const mat4f_t m, vec3f_t x, vec3f_t y, vec3f_t z)
{
    for (int i = 0; i < 3; i++) {
        x[i] = M(m, i, 0);
        y[i] = -M(m, i, 1);
        z[i] = M(m, i, 2);
    }
}

void Mat4_FromAxesAndOrigin(mat4f_t out, const vec3f_t x, const vec3f_t y, const vec3f_t z, const vec3f_t origin)
{
    Mat4_FromAxes(out, x, y, z);
    out[12] = origin[0];
    out[13] = origin[1];
    out[14] = origin[2];
}

void Mat4_FromRotationAndOrigin(mat4f_t out, const mat4f_t rotation, const vec3f_t origin)
{
    mat4f_t result;
    Mat4_Identity(result);
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 3; r++)
            M(result, r, c) = M(rotation, r, c);
    result[12] = origin[0];
    result[13] = origin[1];
    result[14] = origin[2];
    Mat4_Copy(result, out);
}

void Mat4_FromQuat(mat4f_t out, const quatf_t q)
{
    float x = q[0], y = q[1], z = q[2], w = q[3];
    Mat4_Identity(out);
    out[0] = 1.0f - 2.0f * (y * y + z * z);
    out[1] = 2.0f * (x * y + z * w);
    out[2] = 2.0f * (x * z - y * w);
    out[4] = 2.0f * (x * y - z * w);
    out[5] = 1.0f - 2.0f * (x * x + z * z);
    out[6] = 2.0f * (y * z + x * w);
    out[8] = 2.0f * (x * z + y * w);
    out[9] = 2.0f * (y * z - x * w);
    out[10] = 1.0f - 2.0f * (x * x + y * y);
}

void Mat4_FromQuatAndOrigin(mat4f_t out, const quatf_t q, const vec3f_t origin)
{
    Mat4_FromQuat(out, q);
    out[12] = origin[0];
    out[13] = origin[1];
    out[14] = origin[2];
}

// ---------------------------------------------------------------------------
// 4 x 4 products

void Mat4_Multiply(const mat4f_t a, const mat4f_t b, mat4f_t out)
{
    mat4f_t result;
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            M(result, r, c) = M(a, r, 0) * M(b, 0, c) + M(a, r, 1) * M(b, 1, c) +
                              M(a, r, 2) * M(b, 2, c) + M(a, r, 3) * M(b, 3, c);
    Mat4_Copy(result, out);
}

void Mat4_MultiplyInPlace(mat4f_t m, const mat4f_t b)
{
    Mat4_Multiply(m, b, m);
}

void Mat4_RotateZInPlace(mat4f_t m, float degrees)
{
    mat4f_t rotation;
    Mat4_RotationZ(rotation, degrees);
    Mat4_Multiply(m, rotation, m);
}

void Mat4_TranslateInPlace(mat4f_t m, float x, float y, float z)
{
    // Only the last column changes: m * T adds m's rotation of (x, y, z).
    for (int r = 0; r < 4; r++)
        M(m, r, 3) += M(m, r, 0) * x + M(m, r, 1) * y + M(m, r, 2) * z;
}

void Mat4_ScaleInPlace(mat4f_t m, float x, float y, float z)
{
    for (int r = 0; r < 4; r++) {
        M(m, r, 0) *= x;
        M(m, r, 1) *= y;
        M(m, r, 2) *= z;
    }
}

void Mat4_RotateByAnglesInPlace(mat4f_t m, float pitch, float yaw, float roll)
{
    mat4f_t rotation;
    Mat4_FromAngles(rotation, pitch, yaw, roll);
    Mat4_Multiply(m, rotation, m);
}

void Mat4_InvertRigid(const mat4f_t m, mat4f_t out)
{
    Mat4_Identity(out);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            M(out, r, c) = M(m, c, r);
    for (int r = 0; r < 3; r++)
        M(out, r, 3) = -(M(out, r, 0) * m[12] + M(out, r, 1) * m[13] + M(out, r, 2) * m[14]);
}

void Mat4_RotateVec3(const mat4f_t m, const vec3f_t v, vec3f_t out)
{
    float x = v[0], y = v[1], z = v[2];
    out[0] = m[0] * x + m[4] * y + m[8] * z;
    out[1] = m[1] * x + m[5] * y + m[9] * z;
    out[2] = m[2] * x + m[6] * y + m[10] * z;
}

void Mat4_TransformVec3(const mat4f_t m, const vec3f_t p, vec3f_t out)
{
    float x = p[0], y = p[1], z = p[2];
    out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
    out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
    out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

void Mat4_TransformVec4(const mat4f_t m, const vec4f_t v, vec4f_t out)
{
    float x = v[0], y = v[1], z = v[2], w = v[3];
    out[0] = m[0] * x + m[4] * y + m[8] * z + m[12] * w;
    out[1] = m[1] * x + m[5] * y + m[9] * z + m[13] * w;
    out[2] = m[2] * x + m[6] * y + m[10] * z + m[14] * w;
    out[3] = m[3] * x + m[7] * y + m[11] * z + m[15] * w;
}

// ---------------------------------------------------------------------------
// Quaternions

void Quat_SphericalLerp(const quatf_t from, const quatf_t to, float fraction, quatf_t out)
{
    float cosine = from[0] * to[0] + from[1] * to[1] + from[2] * to[2] + from[3] * to[3];
    quatf_t target = {to[0], to[1], to[2], to[3]};
    if (cosine < 0.0f) {
        cosine = -cosine;
        Vec4_Negate(target);
    }
    float weightFrom = 1.0f - fraction;
    float weightTo = fraction;
    if (1.0f - cosine > 0.0f) {
        float omega = acosf(cosine);
        float sinOmega = sinf(omega);
        weightFrom = sinf((1.0f - fraction) * omega) / sinOmega;
        weightTo = sinf(fraction * omega) / sinOmega;
    }
    float result[4];
    for (int i = 0; i < 4; i++)
        result[i] = weightFrom * from[i] + weightTo * target[i];
    for (int i = 0; i < 4; i++)
        out[i] = result[i];
}
