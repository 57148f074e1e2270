// Context-wide AL state: errors, strings, capabilities, the state queries,
// extensions and entry-point lookup, doppler and distance model, and the
// listener.
//
// Every entry point works on the current context; without one it does
// nothing and returns zero (alGetError then answers AL_INVALID_OPERATION).
#include <string.h>

#include "openal/al_local.h"

static const char jal_vendor[] = "jexal project";
static const char jal_version[] = "1.1 jexal";
static const char jal_renderer[] = "jexal software mixer";
// Extensions whose behaviour the 1.1 core includes and this library has.
static const char jal_extensions[] = "AL_EXT_EXPONENT_DISTANCE AL_EXT_LINEAR_DISTANCE AL_EXT_OFFSET";

#define JAL_AL_ENUMS(X) \
    X(AL_NONE) X(AL_FALSE) X(AL_TRUE) X(AL_SOURCE_RELATIVE) X(AL_CONE_INNER_ANGLE) \
    X(AL_CONE_OUTER_ANGLE) X(AL_PITCH) X(AL_POSITION) X(AL_DIRECTION) X(AL_VELOCITY) \
    X(AL_LOOPING) X(AL_BUFFER) X(AL_GAIN) X(AL_MIN_GAIN) X(AL_MAX_GAIN) X(AL_ORIENTATION) \
    X(AL_SOURCE_STATE) X(AL_INITIAL) X(AL_PLAYING) X(AL_PAUSED) X(AL_STOPPED) \
    X(AL_BUFFERS_QUEUED) X(AL_BUFFERS_PROCESSED) X(AL_REFERENCE_DISTANCE) \
    X(AL_ROLLOFF_FACTOR) X(AL_CONE_OUTER_GAIN) X(AL_MAX_DISTANCE) X(AL_SEC_OFFSET) \
    X(AL_SAMPLE_OFFSET) X(AL_BYTE_OFFSET) X(AL_SOURCE_TYPE) X(AL_STATIC) X(AL_STREAMING) \
    X(AL_UNDETERMINED) X(AL_FORMAT_MONO8) X(AL_FORMAT_MONO16) X(AL_FORMAT_STEREO8) \
    X(AL_FORMAT_STEREO16) X(AL_FREQUENCY) X(AL_BITS) X(AL_CHANNELS) X(AL_SIZE) X(AL_UNUSED) \
    X(AL_PENDING) X(AL_PROCESSED) X(AL_NO_ERROR) X(AL_INVALID_NAME) X(AL_INVALID_ENUM) \
    X(AL_INVALID_VALUE) X(AL_INVALID_OPERATION) X(AL_OUT_OF_MEMORY) X(AL_VENDOR) X(AL_VERSION) \
    X(AL_RENDERER) X(AL_EXTENSIONS) X(AL_DOPPLER_FACTOR) X(AL_DOPPLER_VELOCITY) \
    X(AL_SPEED_OF_SOUND) X(AL_DISTANCE_MODEL) X(AL_INVERSE_DISTANCE) \
    X(AL_INVERSE_DISTANCE_CLAMPED) X(AL_LINEAR_DISTANCE) X(AL_LINEAR_DISTANCE_CLAMPED) \
    X(AL_EXPONENT_DISTANCE) X(AL_EXPONENT_DISTANCE_CLAMPED)

// ---------------------------------------------------------------------------
// Errors, strings, capabilities

JAL_EXPORT ALenum AL_APIENTRY alGetError(void)
{
    JalLock lock;
    JalContext *ctx = Jal_CurrentContext();
    if (!ctx)
        return AL_INVALID_OPERATION;
    ALenum e = ctx->error;
    ctx->error = AL_NO_ERROR;
    return e;
}

JAL_EXPORT const ALchar *AL_APIENTRY alGetString(ALenum param)
{
    JalLock lock;
    switch (param) {
    case AL_VENDOR: return jal_vendor;
    case AL_VERSION: return jal_version;
    case AL_RENDERER: return jal_renderer;
    case AL_EXTENSIONS: return jal_extensions;
    case AL_NO_ERROR: return "No Error";
    case AL_INVALID_NAME: return "Invalid Name";
    case AL_INVALID_ENUM: return "Invalid Enum";
    case AL_INVALID_VALUE: return "Invalid Value";
    case AL_INVALID_OPERATION: return "Invalid Operation";
    case AL_OUT_OF_MEMORY: return "Out of Memory";
    default:
        Jal_SetError(Jal_CurrentContext(), AL_INVALID_ENUM);
        return nullptr;
    }
}

// The core interface defines no capabilities to switch.
JAL_EXPORT void AL_APIENTRY alEnable(ALenum capability)
{
    (void)capability;
    JalLock lock;
    Jal_SetError(Jal_CurrentContext(), AL_INVALID_ENUM);
}

JAL_EXPORT void AL_APIENTRY alDisable(ALenum capability)
{
    (void)capability;
    JalLock lock;
    Jal_SetError(Jal_CurrentContext(), AL_INVALID_ENUM);
}

JAL_EXPORT ALboolean AL_APIENTRY alIsEnabled(ALenum capability)
{
    (void)capability;
    JalLock lock;
    Jal_SetError(Jal_CurrentContext(), AL_INVALID_ENUM);
    return AL_FALSE;
}

// ---------------------------------------------------------------------------
// State queries: every form reads the same four values.

static bool Jal_GetState(ALenum param, double *out)
{
    JalContext *ctx = Jal_CurrentContext();
    if (!ctx)
        return false;
    switch (param) {
    case AL_DOPPLER_FACTOR: *out = ctx->live.dopplerFactor; return true;
    case AL_DOPPLER_VELOCITY: *out = ctx->live.dopplerVelocity; return true;
    case AL_SPEED_OF_SOUND: *out = ctx->live.speedOfSound; return true;
    case AL_DISTANCE_MODEL: *out = ctx->live.distanceModel; return true;
    default: Jal_SetError(ctx, AL_INVALID_ENUM); return false;
    }
}

// Reads one state value for a pointer form; a null pointer is an error.
static bool Jal_GetStateInto(ALenum param, const void *data, double *out)
{
    if (!data) {
        Jal_SetError(Jal_CurrentContext(), AL_INVALID_VALUE);
        return false;
    }
    return Jal_GetState(param, out);
}

JAL_EXPORT void AL_APIENTRY alGetBooleanv(ALenum param, ALboolean *data)
{
    JalLock lock;
    double v;
    if (Jal_GetStateInto(param, data, &v))
        *data = v != 0 ? AL_TRUE : AL_FALSE;
}

JAL_EXPORT void AL_APIENTRY alGetIntegerv(ALenum param, ALint *data)
{
    JalLock lock;
    double v;
    if (Jal_GetStateInto(param, data, &v))
        *data = (ALint)v;
}

JAL_EXPORT void AL_APIENTRY alGetFloatv(ALenum param, ALfloat *data)
{
    JalLock lock;
    double v;
    if (Jal_GetStateInto(param, data, &v))
        *data = (ALfloat)v;
}

JAL_EXPORT void AL_APIENTRY alGetDoublev(ALenum param, ALdouble *data)
{
    JalLock lock;
    double v;
    if (Jal_GetStateInto(param, data, &v))
        *data = v;
}

JAL_EXPORT ALboolean AL_APIENTRY alGetBoolean(ALenum param)
{
    JalLock lock;
    double v = 0;
    return Jal_GetState(param, &v) && v != 0 ? AL_TRUE : AL_FALSE;
}

JAL_EXPORT ALint AL_APIENTRY alGetInteger(ALenum param)
{
    JalLock lock;
    double v = 0;
    return Jal_GetState(param, &v) ? (ALint)v : 0;
}

JAL_EXPORT ALfloat AL_APIENTRY alGetFloat(ALenum param)
{
    JalLock lock;
    double v = 0;
    return Jal_GetState(param, &v) ? (ALfloat)v : 0.0f;
}

JAL_EXPORT ALdouble AL_APIENTRY alGetDouble(ALenum param)
{
    JalLock lock;
    double v = 0;
    return Jal_GetState(param, &v) ? v : 0.0;
}

// ---------------------------------------------------------------------------
// Extensions, entry points, enum values

JAL_EXPORT ALboolean AL_APIENTRY alIsExtensionPresent(const ALchar *extname)
{
    JalLock lock;
    if (!extname) {
        Jal_SetError(Jal_CurrentContext(), AL_INVALID_VALUE);
        return AL_FALSE;
    }
    size_t n = strlen(extname);
    for (const char *p = jal_extensions; *p;) {
        const char *end = strchr(p, ' ');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        if (len == n && _strnicmp(p, extname, n) == 0)
            return AL_TRUE;
        p += len;
        while (*p == ' ')
            p++;
    }
    return AL_FALSE;
}

JAL_EXPORT void *AL_APIENTRY alGetProcAddress(const ALchar *fname)
{
    JalLock lock;
    if (!fname) {
        Jal_SetError(Jal_CurrentContext(), AL_INVALID_VALUE);
        return nullptr;
    }
    return Jal_ProcAddress(fname);
}

JAL_EXPORT ALenum AL_APIENTRY alGetEnumValue(const ALchar *ename)
{
    JalLock lock;
    if (!ename) {
        Jal_SetError(Jal_CurrentContext(), AL_INVALID_VALUE);
        return 0;
    }
    static const struct {
        const char *name;
        ALenum value;
    } table[] = {
#define JAL_ENUM(e) {#e, e},
        JAL_AL_ENUMS(JAL_ENUM)
#undef JAL_ENUM
    };
    for (const auto &e : table)
        if (strcmp(e.name, ename) == 0)
            return e.value;
    return 0;
}

// ---------------------------------------------------------------------------
// Doppler and distance model

// Sets a doppler value of the current context: finite, at least 0 (above 0
// when `positive`).
static void Jal_SetDoppler(float JalWorld::*field, ALfloat value, bool positive)
{
    JalContext *ctx = Jal_CurrentContext();
    if (!ctx)
        return;
    if (!Jal_Finite(value) || value < 0 || (positive && value == 0)) {
        Jal_SetError(ctx, AL_INVALID_VALUE);
        return;
    }
    ctx->live.*field = value;
}

JAL_EXPORT void AL_APIENTRY alDopplerFactor(ALfloat value)
{
    JalLock lock;
    Jal_SetDoppler(&JalWorld::dopplerFactor, value, false);
}

// The speed of sound the doppler shift uses is AL_SPEED_OF_SOUND times this
// value, as the 1.1 interface defines it for older callers.
JAL_EXPORT void AL_APIENTRY alDopplerVelocity(ALfloat value)
{
    JalLock lock;
    Jal_SetDoppler(&JalWorld::dopplerVelocity, value, true);
}

JAL_EXPORT void AL_APIENTRY alDistanceModel(ALenum model)
{
    JalLock lock;
    JalContext *ctx = Jal_CurrentContext();
    if (!ctx)
        return;
    switch (model) {
    case AL_NONE:
    case AL_INVERSE_DISTANCE:
    case AL_INVERSE_DISTANCE_CLAMPED:
    case AL_LINEAR_DISTANCE:
    case AL_LINEAR_DISTANCE_CLAMPED:
    case AL_EXPONENT_DISTANCE:
    case AL_EXPONENT_DISTANCE_CLAMPED:
        ctx->live.distanceModel = model;
        return;
    default:
        Jal_SetError(ctx, AL_INVALID_VALUE);
        return;
    }
}

// ---------------------------------------------------------------------------
// Listener: gain (1 value), position and velocity (3), orientation (6: the
// "at" vector, then "up").

static int Jal_ListenerValueCount(ALenum param)
{
    switch (param) {
    case AL_GAIN: return 1;
    case AL_POSITION:
    case AL_VELOCITY: return 3;
    case AL_ORIENTATION: return 6;
    default: return 0;
    }
}

// Sets a listener value from `count` floats (count as the form provides:
// 1 for alListenerf, 3 for alListener3f, the parameter's own for fv).
static void Jal_SetListener(ALenum param, const float *v, int count)
{
    JalContext *ctx = Jal_CurrentContext();
    if (!ctx)
        return;
    if (!Jal_CheckFloats(ctx, v, count, Jal_ListenerValueCount(param)))
        return;
    JalListener &l = ctx->live.listener;
    switch (param) {
    case AL_GAIN:
        if (v[0] < 0) {
            Jal_SetError(ctx, AL_INVALID_VALUE);
            return;
        }
        l.gain = v[0];
        break;
    case AL_POSITION: memcpy(l.position, v, sizeof(l.position)); break;
    case AL_VELOCITY: memcpy(l.velocity, v, sizeof(l.velocity)); break;
    case AL_ORIENTATION:
        memcpy(l.at, v, sizeof(l.at));
        memcpy(l.up, v + 3, sizeof(l.up));
        break;
    }
}

static void Jal_GetListener(ALenum param, float *out, int count)
{
    JalContext *ctx = Jal_CurrentContext();
    if (!ctx)
        return;
    int need = Jal_ListenerValueCount(param);
    if (need == 0 || need != count) {
        Jal_SetError(ctx, AL_INVALID_ENUM);
        return;
    }
    const JalListener &l = ctx->live.listener;
    switch (param) {
    case AL_GAIN: out[0] = l.gain; break;
    case AL_POSITION: memcpy(out, l.position, sizeof(l.position)); break;
    case AL_VELOCITY: memcpy(out, l.velocity, sizeof(l.velocity)); break;
    case AL_ORIENTATION:
        memcpy(out, l.at, sizeof(l.at));
        memcpy(out + 3, l.up, sizeof(l.up));
        break;
    }
}

JAL_EXPORT void AL_APIENTRY alListenerf(ALenum param, ALfloat value)
{
    JalLock lock;
    Jal_SetListener(param, &value, 1);
}

JAL_EXPORT void AL_APIENTRY alListener3f(ALenum param, ALfloat v1, ALfloat v2, ALfloat v3)
{
    JalLock lock;
    const float v[3] = {v1, v2, v3};
    Jal_SetListener(param, v, 3);
}

JAL_EXPORT void AL_APIENTRY alListenerfv(ALenum param, const ALfloat *values)
{
    JalLock lock;
    Jal_SetListener(param, values, Jal_ListenerValueCount(param));
}

// No listener value is an integer in the core interface.
JAL_EXPORT void AL_APIENTRY alListeneri(ALenum param, ALint value)
{
    (void)param;
    (void)value;
    JalLock lock;
    Jal_SetError(Jal_CurrentContext(), AL_INVALID_ENUM);
}

JAL_EXPORT void AL_APIENTRY alGetListenerf(ALenum param, ALfloat *value)
{
    JalLock lock;
    if (!value) {
        Jal_SetError(Jal_CurrentContext(), AL_INVALID_VALUE);
        return;
    }
    Jal_GetListener(param, value, 1);
}

JAL_EXPORT void AL_APIENTRY alGetListener3f(ALenum param, ALfloat *v1, ALfloat *v2, ALfloat *v3)
{
    JalLock lock;
    if (!v1 || !v2 || !v3) {
        Jal_SetError(Jal_CurrentContext(), AL_INVALID_VALUE);
        return;
    }
    float v[3] = {*v1, *v2, *v3};
    Jal_GetListener(param, v, 3);
    *v1 = v[0];
    *v2 = v[1];
    *v3 = v[2];
}

JAL_EXPORT void AL_APIENTRY alGetListenerfv(ALenum param, ALfloat *values)
{
    JalLock lock;
    if (!values) {
        Jal_SetError(Jal_CurrentContext(), AL_INVALID_VALUE);
        return;
    }
    Jal_GetListener(param, values, Jal_ListenerValueCount(param));
}

JAL_EXPORT void AL_APIENTRY alGetListeneri(ALenum param, ALint *value)
{
    (void)param;
    JalLock lock;
    JalContext *ctx = Jal_CurrentContext();
    Jal_SetError(ctx, value ? AL_INVALID_ENUM : AL_INVALID_VALUE);
}
