// Sources: names, parameters, playback state, offsets and buffer queues.
//
// A source plays its queue front to back: a static source has a queue of one
// (set through AL_BUFFER), a streaming one what alSourceQueueBuffers added.
// While it plays without looping, the buffers ahead of the one playing are
// processed and may be unqueued; a stopped source has all of them processed.
// The mixer (al_mix.cpp) advances `current` and `position`, and stops a
// source at the end of its queue.
#include <math.h>
#include <string.h>

#include <set>

#include "openal/al_local.h"

enum JalParamKind { JAL_PARAM_NONE, JAL_PARAM_FLOAT, JAL_PARAM_VECTOR, JAL_PARAM_INT, JAL_PARAM_READONLY };

static JalParamKind Jal_SourceParamKind(ALenum param)
{
    switch (param) {
    case AL_GAIN:
    case AL_MIN_GAIN:
    case AL_MAX_GAIN:
    case AL_PITCH:
    case AL_REFERENCE_DISTANCE:
    case AL_MAX_DISTANCE:
    case AL_ROLLOFF_FACTOR:
    case AL_CONE_INNER_ANGLE:
    case AL_CONE_OUTER_ANGLE:
    case AL_CONE_OUTER_GAIN:
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET: return JAL_PARAM_FLOAT;
    case AL_POSITION:
    case AL_VELOCITY:
    case AL_DIRECTION: return JAL_PARAM_VECTOR;
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
    case AL_BUFFER: return JAL_PARAM_INT;
    case AL_SOURCE_STATE:
    case AL_BUFFERS_QUEUED:
    case AL_BUFFERS_PROCESSED:
    case AL_SOURCE_TYPE: return JAL_PARAM_READONLY;
    default: return JAL_PARAM_NONE;
    }
}

static int Jal_SourceValueCount(ALenum param)
{
    JalParamKind kind = Jal_SourceParamKind(param);
    return kind == JAL_PARAM_FLOAT ? 1 : kind == JAL_PARAM_VECTOR ? 3 : 0;
}

static bool Jal_IsOffset(ALenum param)
{
    return param == AL_SEC_OFFSET || param == AL_SAMPLE_OFFSET || param == AL_BYTE_OFFSET;
}

static JalSource *Jal_LookupSource(JalContext *ctx, ALuint name)
{
    auto it = ctx->sources.find(name);
    return it == ctx->sources.end() ? nullptr : it->second;
}

// The current context and the named source in it; sets AL_INVALID_NAME for
// a bad name.  Null when either is missing.
static JalSource *Jal_SourceForCall(ALuint name, JalContext **ctxOut)
{
    JalContext *ctx = Jal_CurrentContext();
    *ctxOut = ctx;
    if (!ctx)
        return nullptr;
    JalSource *src = Jal_LookupSource(ctx, name);
    if (!src)
        Jal_SetError(ctx, AL_INVALID_NAME);
    return src;
}

// As Jal_SourceForCall, for a read into `out`: a null pointer is
// AL_INVALID_VALUE.
static JalSource *Jal_SourceForRead(ALuint name, const void *out, JalContext **ctxOut)
{
    JalSource *src = Jal_SourceForCall(name, ctxOut);
    if (src && !out) {
        Jal_SetError(*ctxOut, AL_INVALID_VALUE);
        return nullptr;
    }
    return src;
}

void Jal_ClearQueue(JalSource *src)
{
    for (JalBuffer *b : src->queue)
        if (b)
            b->refs--;
    src->queue.clear();
    src->current = 0;
    src->position = 0;
    src->type = AL_UNDETERMINED;
}

void Jal_FreeSource(JalSource *src)
{
    Jal_ClearQueue(src);
    delete src;
}

// ---------------------------------------------------------------------------
// Offsets

// One buffer's length in the unit of an offset type.
static double Jal_BufferLength(const JalBuffer *b, ALenum type)
{
    if (!b || b->frames == 0)
        return 0;
    switch (type) {
    case AL_SEC_OFFSET: return (double)b->frames / b->freq;
    case AL_SAMPLE_OFFSET: return b->frames;
    default: return (double)b->frames * b->channels * (b->bits / 8);
    }
}

static int Jal_Processed(const JalSource *src)
{
    switch (src->state) {
    case AL_STOPPED: return (int)src->queue.size();
    case AL_PLAYING:
    case AL_PAUSED: return src->looping ? 0 : src->current;
    default: return 0;
    }
}

// The playback offset from the start of the queue (processed buffers
// included); 0 for a source that is not playing or paused.
static double Jal_SourceOffset(const JalSource *src, ALenum type)
{
    if (src->state != AL_PLAYING && src->state != AL_PAUSED)
        return 0;
    double sum = 0;
    for (int i = 0; i < src->current && i < (int)src->queue.size(); i++)
        sum += Jal_BufferLength(src->queue[i], type);
    if (src->current < (int)src->queue.size()) {
        const JalBuffer *b = src->queue[src->current];
        if (b && b->frames > 0) {
            uint64_t frame = src->position >> 32;
            switch (type) {
            case AL_SEC_OFFSET: sum += (double)src->position / 4294967296.0 / b->freq; break;
            case AL_SAMPLE_OFFSET: sum += (double)frame; break;
            default: sum += (double)frame * b->channels * (b->bits / 8); break;
            }
        }
    }
    return sum;
}

// Moves playback to an offset within the queue; false (nothing changed)
// when the offset lies outside it.
static bool Jal_SeekSource(JalSource *src, ALenum type, double value)
{
    if (!(value >= 0))
        return false;
    double start = 0;
    for (int i = 0; i < (int)src->queue.size(); i++) {
        const JalBuffer *b = src->queue[i];
        double length = Jal_BufferLength(b, type);
        if (value < start + length) {
            double within = value - start;
            double frame;
            switch (type) {
            case AL_SEC_OFFSET: frame = within * b->freq; break;
            case AL_SAMPLE_OFFSET: frame = floor(within); break;
            default: frame = floor(within / (b->channels * (b->bits / 8))); break;
            }
            if (frame >= b->frames)
                frame = b->frames - 1;
            src->current = i;
            src->position = (uint64_t)(frame * 4294967296.0);
            return true;
        }
        start += length;
    }
    return false;
}

static double Jal_QueueLength(const JalSource *src, ALenum type)
{
    double sum = 0;
    for (const JalBuffer *b : src->queue)
        sum += Jal_BufferLength(b, type);
    return sum;
}

// ---------------------------------------------------------------------------
// Playback state

static void Jal_Play(JalSource *src)
{
    if (src->state == AL_PAUSED) {
        src->state = AL_PLAYING;
        return;
    }
    src->current = 0;
    src->position = 0;
    src->haveLastGain = false;
    if (src->pendingOffsetType)
        Jal_SeekSource(src, src->pendingOffsetType, src->pendingOffset);
    src->pendingOffsetType = 0;
    // Nothing to play ends at once, as a source that played to its end.
    src->state = Jal_QueueLength(src, AL_SAMPLE_OFFSET) > 0 ? AL_PLAYING : AL_STOPPED;
    if (src->state == AL_STOPPED)
        src->current = 0;
}

static void Jal_Stop(JalSource *src)
{
    src->state = AL_STOPPED;
    src->current = 0;
    src->position = 0;
    src->pendingOffsetType = 0;
}

static void Jal_Rewind(JalSource *src)
{
    src->state = AL_INITIAL;
    src->current = 0;
    src->position = 0;
    src->pendingOffsetType = 0;
}

static void Jal_Pause(JalSource *src)
{
    if (src->state == AL_PLAYING)
        src->state = AL_PAUSED;
}

// Applies one state change to a list of sources: all names are checked
// first, so a bad one changes none.
static void Jal_ForSources(ALsizei n, const ALuint *names, void (*change)(JalSource *))
{
    JalContext *ctx = Jal_CurrentContext();
    if (!ctx)
        return;
    if (n < 0 || (n > 0 && !names)) {
        Jal_SetError(ctx, AL_INVALID_VALUE);
        return;
    }
    std::vector<JalSource *> list;
    for (ALsizei i = 0; i < n; i++) {
        JalSource *src = Jal_LookupSource(ctx, names[i]);
        if (!src) {
            Jal_SetError(ctx, AL_INVALID_NAME);
            return;
        }
        list.push_back(src);
    }
    for (JalSource *src : list)
        change(src);
}

// ---------------------------------------------------------------------------
// Setting parameters

static void Jal_SetSourceFloat(JalContext *ctx, JalSource *src, ALenum param, const float *v, int count)
{
    if (!Jal_CheckFloats(ctx, v, count, Jal_SourceValueCount(param)))
        return;
    JalSourceParams &p = src->live;
    float x = v[0];
    // Range of each scalar: [lo, hi], with pitch above 0.
    float lo = 0, hi = 3.402823466e38f;
    float *target = nullptr;
    switch (param) {
    case AL_GAIN: target = &p.gain; break;
    case AL_MIN_GAIN: target = &p.minGain; hi = 1; break;
    case AL_MAX_GAIN: target = &p.maxGain; hi = 1; break;
    case AL_PITCH:
        if (x <= 0) {
            Jal_SetError(ctx, AL_INVALID_VALUE);
            return;
        }
        target = &p.pitch;
        break;
    case AL_REFERENCE_DISTANCE: target = &p.refDistance; break;
    case AL_MAX_DISTANCE: target = &p.maxDistance; break;
    case AL_ROLLOFF_FACTOR: target = &p.rolloff; break;
    case AL_CONE_INNER_ANGLE: target = &p.coneInner; hi = 360; break;
    case AL_CONE_OUTER_ANGLE: target = &p.coneOuter; hi = 360; break;
    case AL_CONE_OUTER_GAIN: target = &p.coneOuterGain; hi = 1; break;
    case AL_POSITION: memcpy(p.position, v, sizeof(p.position)); return;
    case AL_VELOCITY: memcpy(p.velocity, v, sizeof(p.velocity)); return;
    case AL_DIRECTION: memcpy(p.direction, v, sizeof(p.direction)); return;
    default: break;
    }
    if (Jal_IsOffset(param)) {
        if (x < 0 || x >= Jal_QueueLength(src, param)) {
            Jal_SetError(ctx, AL_INVALID_VALUE);
            return;
        }
        if (src->state == AL_PLAYING || src->state == AL_PAUSED) {
            Jal_SeekSource(src, param, x);
        } else {
            src->pendingOffsetType = param;
            src->pendingOffset = x;
        }
        return;
    }
    if (x < lo || x > hi) {
        Jal_SetError(ctx, AL_INVALID_VALUE);
        return;
    }
    *target = x;
}

static void Jal_SetSourceInt(JalContext *ctx, JalSource *src, ALenum param, ALint value)
{
    switch (param) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
        if (value != AL_FALSE && value != AL_TRUE) {
            Jal_SetError(ctx, AL_INVALID_VALUE);
            return;
        }
        if (param == AL_LOOPING)
            src->looping = value == AL_TRUE;
        else
            src->live.relative = value == AL_TRUE;
        return;
    case AL_BUFFER: {
        if (src->state == AL_PLAYING || src->state == AL_PAUSED) {
            Jal_SetError(ctx, AL_INVALID_OPERATION);
            return;
        }
        JalBuffer *b = nullptr;
        if (value != 0) {
            b = Jal_LookupBuffer(ctx->device, (ALuint)value);
            if (!b) {
                Jal_SetError(ctx, AL_INVALID_VALUE);
                return;
            }
        }
        Jal_ClearQueue(src);
        if (b) {
            b->refs++;
            src->queue.push_back(b);
            src->type = AL_STATIC;
        }
        return;
    }
    default:
        // Scalars may be given as integers too.
        if (Jal_SourceParamKind(param) == JAL_PARAM_FLOAT) {
            float f = (float)value;
            Jal_SetSourceFloat(ctx, src, param, &f, 1);
        } else {
            Jal_SetError(ctx, AL_INVALID_ENUM);
        }
        return;
    }
}

// ---------------------------------------------------------------------------
// Reading parameters

// Reads a float or vector value into out (count values wanted by the form).
static void Jal_GetSourceFloat(JalContext *ctx, const JalSource *src, ALenum param, float *out, int count)
{
    int have = Jal_SourceValueCount(param);
    if (have == 0 || have != count) {
        Jal_SetError(ctx, AL_INVALID_ENUM);
        return;
    }
    const JalSourceParams &p = src->live;
    switch (param) {
    case AL_GAIN: out[0] = p.gain; break;
    case AL_MIN_GAIN: out[0] = p.minGain; break;
    case AL_MAX_GAIN: out[0] = p.maxGain; break;
    case AL_PITCH: out[0] = p.pitch; break;
    case AL_REFERENCE_DISTANCE: out[0] = p.refDistance; break;
    case AL_MAX_DISTANCE: out[0] = p.maxDistance; break;
    case AL_ROLLOFF_FACTOR: out[0] = p.rolloff; break;
    case AL_CONE_INNER_ANGLE: out[0] = p.coneInner; break;
    case AL_CONE_OUTER_ANGLE: out[0] = p.coneOuter; break;
    case AL_CONE_OUTER_GAIN: out[0] = p.coneOuterGain; break;
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET: out[0] = (float)Jal_SourceOffset(src, param); break;
    case AL_POSITION: memcpy(out, p.position, sizeof(p.position)); break;
    case AL_VELOCITY: memcpy(out, p.velocity, sizeof(p.velocity)); break;
    case AL_DIRECTION: memcpy(out, p.direction, sizeof(p.direction)); break;
    }
}

static void Jal_GetSourceInt(JalContext *ctx, const JalSource *src, ALenum param, ALint *out)
{
    switch (param) {
    case AL_SOURCE_RELATIVE: *out = src->live.relative ? AL_TRUE : AL_FALSE; return;
    case AL_LOOPING: *out = src->looping ? AL_TRUE : AL_FALSE; return;
    case AL_BUFFER: {
        const JalBuffer *b = nullptr;
        if (src->type == AL_STATIC)
            b = src->queue[0];
        else if (src->current < (int)src->queue.size())
            b = src->queue[src->current];
        *out = b ? (ALint)b->name : 0;
        return;
    }
    case AL_SOURCE_STATE: *out = src->state; return;
    case AL_BUFFERS_QUEUED: *out = (ALint)src->queue.size(); return;
    case AL_BUFFERS_PROCESSED: *out = Jal_Processed(src); return;
    case AL_SOURCE_TYPE: *out = src->type; return;
    default:
        if (Jal_SourceParamKind(param) == JAL_PARAM_FLOAT) {
            float f = 0;
            Jal_GetSourceFloat(ctx, src, param, &f, 1);
            *out = (ALint)f;
        } else {
            Jal_SetError(ctx, AL_INVALID_ENUM);
        }
        return;
    }
}

// ---------------------------------------------------------------------------
// Entry points: names

JAL_EXPORT void AL_APIENTRY alGenSources(ALsizei n, ALuint *sources)
{
    JalLock lock;
    JalContext *ctx = Jal_CurrentContext();
    if (!ctx)
        return;
    if (n < 0 || (n > 0 && !sources)) {
        Jal_SetError(ctx, AL_INVALID_VALUE);
        return;
    }
    // More than the device allows is refused whole, as the interface asks
    // for a lack of resources other than memory.
    if ((int64_t)ctx->sources.size() + n > ctx->device->config.maxSources) {
        Jal_SetError(ctx, AL_INVALID_VALUE);
        return;
    }
    std::vector<JalSource *> made;
    for (ALsizei i = 0; i < n; i++) {
        JalSource *src = new (std::nothrow) JalSource;
        if (!src) {
            for (JalSource *m : made)
                delete m;
            Jal_SetError(ctx, AL_OUT_OF_MEMORY);
            return;
        }
        made.push_back(src);
    }
    for (ALsizei i = 0; i < n; i++) {
        JalSource *src = made[i];
        src->name = Jal_NewName();
        src->mix = src->live;
        ctx->sources[src->name] = src;
        sources[i] = src->name;
    }
}

JAL_EXPORT void AL_APIENTRY alDeleteSources(ALsizei n, const ALuint *sources)
{
    JalLock lock;
    JalContext *ctx = Jal_CurrentContext();
    if (!ctx)
        return;
    if (n < 0 || (n > 0 && !sources)) {
        Jal_SetError(ctx, AL_INVALID_VALUE);
        return;
    }
    std::set<ALuint> doomed;
    for (ALsizei i = 0; i < n; i++) {
        if (!Jal_LookupSource(ctx, sources[i])) {
            Jal_SetError(ctx, AL_INVALID_NAME);
            return;
        }
        doomed.insert(sources[i]);
    }
    for (ALuint name : doomed) {
        Jal_FreeSource(ctx->sources[name]);
        ctx->sources.erase(name);
    }
}

JAL_EXPORT ALboolean AL_APIENTRY alIsSource(ALuint source)
{
    JalLock lock;
    JalContext *ctx = Jal_CurrentContext();
    return ctx && Jal_LookupSource(ctx, source) ? AL_TRUE : AL_FALSE;
}

// ---------------------------------------------------------------------------
// Entry points: parameters

JAL_EXPORT void AL_APIENTRY alSourcef(ALuint source, ALenum param, ALfloat value)
{
    JalLock lock;
    JalContext *ctx;
    if (JalSource *src = Jal_SourceForCall(source, &ctx))
        Jal_SetSourceFloat(ctx, src, param, &value, 1);
}

JAL_EXPORT void AL_APIENTRY alSource3f(ALuint source, ALenum param, ALfloat v1, ALfloat v2, ALfloat v3)
{
    JalLock lock;
    JalContext *ctx;
    const float v[3] = {v1, v2, v3};
    if (JalSource *src = Jal_SourceForCall(source, &ctx))
        Jal_SetSourceFloat(ctx, src, param, v, 3);
}

JAL_EXPORT void AL_APIENTRY alSourcefv(ALuint source, ALenum param, const ALfloat *values)
{
    JalLock lock;
    JalContext *ctx;
    if (JalSource *src = Jal_SourceForCall(source, &ctx))
        Jal_SetSourceFloat(ctx, src, param, values, Jal_SourceValueCount(param));
}

JAL_EXPORT void AL_APIENTRY alSourcei(ALuint source, ALenum param, ALint value)
{
    JalLock lock;
    JalContext *ctx;
    if (JalSource *src = Jal_SourceForCall(source, &ctx))
        Jal_SetSourceInt(ctx, src, param, value);
}

JAL_EXPORT void AL_APIENTRY alGetSourcef(ALuint source, ALenum param, ALfloat *value)
{
    JalLock lock;
    JalContext *ctx;
    if (JalSource *src = Jal_SourceForRead(source, value, &ctx))
        Jal_GetSourceFloat(ctx, src, param, value, 1);
}

JAL_EXPORT void AL_APIENTRY alGetSource3f(ALuint source, ALenum param, ALfloat *v1, ALfloat *v2, ALfloat *v3)
{
    JalLock lock;
    JalContext *ctx;
    JalSource *src = Jal_SourceForRead(source, v1 && v2 && v3 ? v1 : nullptr, &ctx);
    if (!src)
        return;
    float v[3] = {*v1, *v2, *v3};
    Jal_GetSourceFloat(ctx, src, param, v, 3);
    *v1 = v[0];
    *v2 = v[1];
    *v3 = v[2];
}

JAL_EXPORT void AL_APIENTRY alGetSourcefv(ALuint source, ALenum param, ALfloat *values)
{
    JalLock lock;
    JalContext *ctx;
    if (JalSource *src = Jal_SourceForRead(source, values, &ctx))
        Jal_GetSourceFloat(ctx, src, param, values, Jal_SourceValueCount(param));
}

JAL_EXPORT void AL_APIENTRY alGetSourcei(ALuint source, ALenum param, ALint *value)
{
    JalLock lock;
    JalContext *ctx;
    if (JalSource *src = Jal_SourceForRead(source, value, &ctx))
        Jal_GetSourceInt(ctx, src, param, value);
}

// ---------------------------------------------------------------------------
// Entry points: playback

JAL_EXPORT void AL_APIENTRY alSourcePlayv(ALsizei n, const ALuint *sources)
{
    JalLock lock;
    Jal_ForSources(n, sources, Jal_Play);
}

JAL_EXPORT void AL_APIENTRY alSourceStopv(ALsizei n, const ALuint *sources)
{
    JalLock lock;
    Jal_ForSources(n, sources, Jal_Stop);
}

JAL_EXPORT void AL_APIENTRY alSourceRewindv(ALsizei n, const ALuint *sources)
{
    JalLock lock;
    Jal_ForSources(n, sources, Jal_Rewind);
}

JAL_EXPORT void AL_APIENTRY alSourcePausev(ALsizei n, const ALuint *sources)
{
    JalLock lock;
    Jal_ForSources(n, sources, Jal_Pause);
}

JAL_EXPORT void AL_APIENTRY alSourcePlay(ALuint source)
{
    JalLock lock;
    Jal_ForSources(1, &source, Jal_Play);
}

JAL_EXPORT void AL_APIENTRY alSourceStop(ALuint source)
{
    JalLock lock;
    Jal_ForSources(1, &source, Jal_Stop);
}

JAL_EXPORT void AL_APIENTRY alSourceRewind(ALuint source)
{
    JalLock lock;
    Jal_ForSources(1, &source, Jal_Rewind);
}

JAL_EXPORT void AL_APIENTRY alSourcePause(ALuint source)
{
    JalLock lock;
    Jal_ForSources(1, &source, Jal_Pause);
}

// ---------------------------------------------------------------------------
// Entry points: queues

JAL_EXPORT void AL_APIENTRY alSourceQueueBuffers(ALuint source, ALsizei n, const ALuint *buffers)
{
    JalLock lock;
    JalContext *ctx;
    JalSource *src = Jal_SourceForCall(source, &ctx);
    if (!src)
        return;
    if (n < 0 || (n > 0 && !buffers)) {
        Jal_SetError(ctx, AL_INVALID_VALUE);
        return;
    }
    if (src->type == AL_STATIC) {
        Jal_SetError(ctx, AL_INVALID_OPERATION);
        return;
    }
    // Every buffer of a queue holds one format (buffers without data yet
    // and null buffers fit any): checked for the whole list before any is
    // queued.
    ALenum format = 0;
    for (const JalBuffer *b : src->queue)
        if (b && b->format)
            format = b->format;
    std::vector<JalBuffer *> adding;
    for (ALsizei i = 0; i < n; i++) {
        JalBuffer *b = nullptr;
        if (buffers[i] != 0) {
            b = Jal_LookupBuffer(ctx->device, buffers[i]);
            if (!b) {
                Jal_SetError(ctx, AL_INVALID_NAME);
                return;
            }
            if (b->format) {
                if (format && b->format != format) {
                    Jal_SetError(ctx, AL_INVALID_OPERATION);
                    return;
                }
                format = b->format;
            }
        }
        adding.push_back(b);
    }
    for (JalBuffer *b : adding) {
        if (b)
            b->refs++;
        src->queue.push_back(b);
    }
    if (n > 0)
        src->type = AL_STREAMING;
}

JAL_EXPORT void AL_APIENTRY alSourceUnqueueBuffers(ALuint source, ALsizei n, ALuint *buffers)
{
    JalLock lock;
    JalContext *ctx;
    JalSource *src = Jal_SourceForCall(source, &ctx);
    if (!src)
        return;
    if (n < 0 || (n > 0 && !buffers) || src->type == AL_STATIC || n > Jal_Processed(src)) {
        Jal_SetError(ctx, AL_INVALID_VALUE);
        return;
    }
    for (ALsizei i = 0; i < n; i++) {
        JalBuffer *b = src->queue[i];
        buffers[i] = b ? b->name : 0;
        if (b)
            b->refs--;
    }
    src->queue.erase(src->queue.begin(), src->queue.begin() + n);
    // A stopped source stays at the start of what is left.
    src->current = src->state == AL_STOPPED ? 0 : src->current - n;
    if (src->queue.empty())
        src->type = AL_UNDETERMINED;
}
