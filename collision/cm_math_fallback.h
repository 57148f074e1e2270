// Stand-in for the core math header until it lands (delete this file then).
#pragma once
#if __has_include("common/j_math.h")
#include "common/j_math.h"
#else
typedef float vec3f_t[3];
struct planef_t {
    vec3f_t normal;
    float distance;
    byte axialType;
    byte signMask;
    byte pad[2];
};
int Plane_BoxSide(const vec3f_t mins, const vec3f_t maxs, const planef_t *plane);
void Angles_ToAxisVectors(const vec3f_t angles, vec3f_t forward, vec3f_t right, vec3f_t up);
void Plane_SetSignBits(planef_t *plane);
#endif
#if __has_include("common/checksum.h")
#include "common/checksum.h"
#else
int Com_ChecksumBuffer(const void *data, int length);
#endif
