// The mixer: spatialisation of mono sources (distance model, cone, panning
// by the listener's orientation, doppler), resampling with linear
// interpolation, and the walk of each source through its buffer queue.
//
// Coordinates: positions are turned into the listener's frame (x to the
// right, y up, z behind) once per source and block; a source-relative
// source already is in that frame.  Panning is equal power: a source
// straight ahead plays at 0.7071 of its gain in each channel, one to the
// right only in the right channel.  Sources of more than one channel are
// not positioned: they play at their gain, left to left and right to right.
//
// Playback position is 32.32 fixed point in frames of the buffer playing;
// the fraction carries across buffer ends, so a queue plays without a seam.
#include <math.h>
#include <string.h>

#include "openal/al_local.h"

static const float jal_pi = 3.14159265358979f;
// Pitch after doppler is kept in this range so that a source never stalls
// and a step never grows without bound.
static const float jal_minPitch = 1.0f / 1024.0f;
static const float jal_maxPitch = 64.0f;

static float Jal_Dot(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

static void Jal_Cross(const float *a, const float *b, float *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

static bool Jal_Normalise(float *v)
{
    float len = sqrtf(Jal_Dot(v, v));
    if (!(len > 1e-12f) || !Jal_Finite(len))
        return false;
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
    return true;
}

struct JalBasis {
    float right[3], up[3], at[3];
};

// An orthonormal frame from the listener's "at" and "up"; a degenerate
// orientation (zero or parallel vectors) falls back to the default one.
static JalBasis Jal_ListenerBasis(const JalListener &l)
{
    JalBasis b;
    memcpy(b.at, l.at, sizeof(b.at));
    memcpy(b.up, l.up, sizeof(b.up));
    if (Jal_Normalise(b.at) && Jal_Normalise(b.up)) {
        Jal_Cross(b.at, b.up, b.right);
        if (Jal_Normalise(b.right)) {
            Jal_Cross(b.right, b.at, b.up);
            return b;
        }
    }
    const JalBasis standard = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    return standard;
}

static void Jal_ToListenerFrame(const JalBasis &b, const float *v, float *out)
{
    out[0] = Jal_Dot(v, b.right);
    out[1] = Jal_Dot(v, b.up);
    out[2] = -Jal_Dot(v, b.at);
}

static float Jal_Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

static float Jal_DistanceGain(ALenum model, float d, float ref, float maxd, float rolloff)
{
    switch (model) {
    case AL_INVERSE_DISTANCE_CLAMPED:
    case AL_LINEAR_DISTANCE_CLAMPED:
    case AL_EXPONENT_DISTANCE_CLAMPED:
        // A maximum below the reference clamps to the reference.
        d = d > maxd ? maxd : d;
        d = d < ref ? ref : d;
        break;
    default: break;
    }
    switch (model) {
    case AL_INVERSE_DISTANCE:
    case AL_INVERSE_DISTANCE_CLAMPED: {
        float denom = ref + rolloff * (d - ref);
        return denom > 0 ? ref / denom : 1.0f;
    }
    case AL_LINEAR_DISTANCE:
    case AL_LINEAR_DISTANCE_CLAMPED:
        if (!(maxd > ref))
            return 1.0f;
        return fmaxf(0.0f, 1.0f - rolloff * (d - ref) / (maxd - ref));
    case AL_EXPONENT_DISTANCE:
    case AL_EXPONENT_DISTANCE_CLAMPED:
        if (!(d > 0) || !(ref > 0))
            return 1.0f;
        return powf(d / ref, -rolloff);
    default: return 1.0f;
    }
}

static float Jal_ConeGain(const JalSourceParams &p, const float *rel, const float *dir, float dist)
{
    float dirLen = sqrtf(Jal_Dot(dir, dir));
    if (!(dirLen > 0) || !(dist > 0))
        return 1.0f;
    // Angle between the source's direction and the way to the listener.
    float c = -Jal_Dot(dir, rel) / (dirLen * dist);
    float angle = acosf(Jal_Clamp(c, -1, 1)) * (180.0f / jal_pi);
    float inner = p.coneInner * 0.5f, outer = p.coneOuter * 0.5f;
    if (angle <= inner)
        return 1.0f;
    if (angle >= outer || !(outer > inner))
        return p.coneOuterGain;
    return 1.0f + (p.coneOuterGain - 1.0f) * (angle - inner) / (outer - inner);
}

void Jal_Spatialise(const JalWorld &world, const JalSourceParams &p, float gains[2], float *doppler)
{
    const JalListener &l = world.listener;
    JalBasis basis = Jal_ListenerBasis(l);
    float rel[3], vel[3], dir[3], lvel[3] = {0, 0, 0};
    if (p.relative) {
        memcpy(rel, p.position, sizeof(rel));
        memcpy(vel, p.velocity, sizeof(vel));
        memcpy(dir, p.direction, sizeof(dir));
    } else {
        float d[3] = {p.position[0] - l.position[0], p.position[1] - l.position[1], p.position[2] - l.position[2]};
        Jal_ToListenerFrame(basis, d, rel);
        Jal_ToListenerFrame(basis, p.velocity, vel);
        Jal_ToListenerFrame(basis, p.direction, dir);
        Jal_ToListenerFrame(basis, l.velocity, lvel);
    }
    float dist = sqrtf(Jal_Dot(rel, rel));
    if (!Jal_Finite(dist))
        dist = 3.402823466e38f;

    float gain = p.gain * Jal_DistanceGain(world.distanceModel, dist, p.refDistance, p.maxDistance, p.rolloff) *
                 Jal_ConeGain(p, rel, dir, dist);
    gain = fminf(fmaxf(gain, p.minGain), p.maxGain) * l.gain;

    float pan = dist > 1e-6f ? Jal_Clamp(rel[0] / dist, -1, 1) : 0.0f;
    float theta = (pan + 1.0f) * (jal_pi / 4.0f);
    gains[0] = gain * cosf(theta);
    gains[1] = gain * sinf(theta);

    // Doppler: velocities along the line from source to listener, each
    // limited to the speed of sound over the factor.
    *doppler = 1.0f;
    float factor = world.dopplerFactor;
    float speed = world.speedOfSound * world.dopplerVelocity;
    if (factor > 0 && dist > 1e-6f && speed > 0) {
        float toListener[3] = {-rel[0] / dist, -rel[1] / dist, -rel[2] / dist};
        float limit = speed / factor;
        float vls = fminf(Jal_Dot(lvel, toListener), limit);
        float vss = fminf(Jal_Dot(vel, toListener), limit);
        float num = speed - factor * vls;
        float den = speed - factor * vss;
        *doppler = den > 0 ? num / den : jal_maxPitch;
        if (!Jal_Finite(*doppler))
            *doppler = 1.0f;
    }
}

// ---------------------------------------------------------------------------
// Queue walk

// Moves to the next queue entry; at the end loops or stops the source
// (false when it stopped).
static bool Jal_Advance(JalSource *src)
{
    src->current++;
    if (src->current < (int)src->queue.size())
        return true;
    if (src->looping) {
        src->current = 0;
        return true;
    }
    src->state = AL_STOPPED;
    src->current = 0;
    src->position = 0;
    return false;
}

// The frame after `frame` of the buffer playing, looked for in the next
// queue entries when the buffer ends there: so interpolation runs across
// the seam between two queued buffers.  The last frame of all holds.
static const int16_t *Jal_NextFrame(const JalSource *src, const JalBuffer *b, uint64_t frame)
{
    if (frame + 1 < (uint64_t)b->frames)
        return &b->data[(size_t)(frame + 1) * b->channels];
    int n = (int)src->queue.size();
    for (int k = 1; k <= n; k++) {
        int i = src->current + k;
        if (i >= n) {
            if (!src->looping)
                break;
            i -= n;
        }
        const JalBuffer *next = src->queue[i];
        if (next && next->frames > 0 && next->channels == b->channels)
            return next->data.data();
    }
    return &b->data[(size_t)frame * b->channels];
}

static void Jal_MixSource(JalSource *src, const JalWorld &world, float *out, int frames, int rate)
{
    const JalBuffer *first = nullptr;
    for (const JalBuffer *b : src->queue) {
        if (b && b->frames > 0) {
            first = b;
            break;
        }
    }
    if (!first) {
        src->state = AL_STOPPED;
        src->current = 0;
        src->position = 0;
        return;
    }
    const JalSourceParams &p = src->mix;
    float gains[2];
    float doppler = 1.0f;
    if (first->channels == 1) {
        Jal_Spatialise(world, p, gains, &doppler);
    } else {
        gains[0] = gains[1] = fminf(fmaxf(p.gain, p.minGain), p.maxGain) * world.listener.gain;
    }
    float pitch = Jal_Clamp(p.pitch * doppler, jal_minPitch, jal_maxPitch);
    float start[2] = {gains[0], gains[1]};
    if (src->haveLastGain) {
        start[0] = src->lastGain[0];
        start[1] = src->lastGain[1];
    }
    const float scale = 1.0f / 32768.0f;
    const float inv = 1.0f / (float)frames;

    int i = 0;
    while (i < frames && src->state == AL_PLAYING) {
        const JalBuffer *b = src->current < (int)src->queue.size() ? src->queue[src->current] : nullptr;
        if (!b || b->frames == 0) {
            if (!Jal_Advance(src))
                break;
            continue;
        }
        uint64_t step = (uint64_t)((double)pitch * b->freq / rate * 4294967296.0);
        if (step == 0)
            step = 1;
        const uint64_t end = (uint64_t)b->frames << 32;
        const int ch = b->channels;
        for (; i < frames && src->position < end; i++) {
            uint64_t frame = src->position >> 32;
            float frac = (float)(uint32_t)src->position * (1.0f / 4294967296.0f);
            const int16_t *a = &b->data[(size_t)frame * ch];
            const int16_t *n = Jal_NextFrame(src, b, frame);
            float t = (float)i * inv;
            float gl = start[0] + (gains[0] - start[0]) * t;
            float gr = start[1] + (gains[1] - start[1]) * t;
            if (ch == 1) {
                float v = (a[0] + (n[0] - a[0]) * frac) * scale;
                out[2 * i] += v * gl;
                out[2 * i + 1] += v * gr;
            } else {
                out[2 * i] += (a[0] + (n[0] - a[0]) * frac) * scale * gl;
                out[2 * i + 1] += (a[1] + (n[1] - a[1]) * frac) * scale * gr;
            }
            src->position += step;
        }
        if (src->position >= end) {
            src->position -= end;
            if (!Jal_Advance(src))
                break;
        }
    }
    src->lastGain[0] = gains[0];
    src->lastGain[1] = gains[1];
    src->haveLastGain = true;
}

void Jal_MixContext(JalContext *ctx, float *out, int frames, int rate)
{
    if (!ctx->suspended) {
        ctx->mix = ctx->live;
        for (auto &entry : ctx->sources)
            entry.second->mix = entry.second->live;
    }
    for (auto &entry : ctx->sources) {
        JalSource *src = entry.second;
        if (src->state == AL_PLAYING)
            Jal_MixSource(src, ctx->mix, out, frames, rate);
    }
}
