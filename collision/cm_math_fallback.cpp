// Stand-in for the core math routines until they land (delete this file then).
#include "collision/collision.h"
#if !__has_include("common/j_math.h")
#include <math.h>
int Plane_BoxSide(const vec3f_t mins, const vec3f_t maxs, const planef_t *p)
{
    vec3f_t far, near;
    for (int i = 0; i < 3; i++) {
        if (p->normal[i] < 0) { far[i] = mins[i]; near[i] = maxs[i]; }
        else { far[i] = maxs[i]; near[i] = mins[i]; }
    }
    float d1 = p->normal[0] * far[0] + p->normal[1] * far[1] + p->normal[2] * far[2];
    float d2 = p->normal[0] * near[0] + p->normal[1] * near[1] + p->normal[2] * near[2];
    int sides = 0;
    if (d1 >= p->distance) sides = 1;
    if (d2 < p->distance) sides |= 2;
    return sides;
}
void Angles_ToAxisVectors(const vec3f_t angles, vec3f_t forward, vec3f_t right, vec3f_t up)
{
    const float toRad = 3.14159274f / 180.0f;
    float sy = sinf(angles[1] * toRad), cy = cosf(angles[1] * toRad);
    float sp = sinf(angles[0] * toRad), cp = cosf(angles[0] * toRad);
    float sr = sinf(angles[2] * toRad), cr = cosf(angles[2] * toRad);
    if (forward) { forward[0] = cp * cy; forward[1] = cp * sy; forward[2] = -sp; }
    if (right) {
        right[0] = -sr * sp * cy + cr * sy; right[1] = -sr * sp * sy - cr * cy; right[2] = -sr * cp;
    }
    if (up) { up[0] = cr * sp * cy + sr * sy; up[1] = cr * sp * sy - sr * cy; up[2] = cr * cp; }
}
void Plane_SetSignBits(planef_t *p)
{
    int bits = 0;
    for (int i = 0; i < 3; i++) if (p->normal[i] < 0) bits |= 1 << i;
    p->signMask = (byte)bits;
}
#endif
