// A brute-force reference for traces: every brush and every patch of a
// model is swept on its own, without the tree, the leaf lists or the visit
// stamps, and the nearest hit wins.  The tests compare the engine's traces
// with it; the benchmark measures the engine against it.
#pragma once

#include <vector>

#include "collision/cm_local.h"

// One brush or patch the reference hit.
struct RefHit {
    float fraction;
    vec3f_t normal;
    float distance;
    int contents;
    int surfaceFlags;
};

struct RefResult {
    float fraction = 1.0f;
    int startSolid = 0;
    int allSolid = 0;
    int solidContents = 0;          // contents of a brush the whole move lies in
    std::vector<RefHit> hits;       // every hit with its own fraction
};

// The brushes and patch surfaces of a model: for the world, everything a
// world leaf lists; for an inline model, its own leaf.
struct RefModel {
    std::vector<int> brushes;
    std::vector<int> patches;
};
RefModel Ref_ModelContents(clipHandle model);

// Sweeps (or, for start == end, tests) a box or capsule against every brush
// and patch of the model, standing at the origin.
// capsuleUp, when given, replaces the capsule's upright centre-to-sphere
// offset (a capsule seen from a turned model's frame).
RefResult Ref_Trace(const RefModel &model, const vec3f_t start, const vec3f_t end, const vec3f_t mins,
                    const vec3f_t maxs, int contentMask, int capsule, int patches = 1,
                    const float *capsuleUp = nullptr);

// Point contents by testing every brush of the world.
int Ref_PointContents(const RefModel &model, const vec3f_t point);

// A point swept through world-space copies of a model's brush planes,
// the model placed at origin and turned by angles: the fraction only.
float Ref_PlacedPointTrace(const RefModel &model, const vec3f_t start, const vec3f_t end, const vec3f_t origin,
                           const vec3f_t angles, int contentMask);
