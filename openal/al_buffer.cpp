// Buffers: names, sample data and queries.  Buffers belong to the device of
// the current context and are shared by all its contexts.
//
// A buffer in a source's queue (static or streaming) is in use: its data
// can't be replaced and it can't be deleted, so the mixer never reads freed
// or changing samples.  8-bit data is stored widened to 16 bits (the mixer
// reads one sample form); its queries still report what was given.
#include <string.h>

#include <set>

#include "openal/al_local.h"

// Validates the name list of a gen/delete call: a negative count or a
// missing array for a positive count is AL_INVALID_VALUE.
static bool Jal_CheckNameList(JalContext *ctx, ALsizei n, const void *names)
{
    if (n < 0 || (n > 0 && !names)) {
        Jal_SetError(ctx, AL_INVALID_VALUE);
        return false;
    }
    return true;
}

JAL_EXPORT void AL_APIENTRY alGenBuffers(ALsizei n, ALuint *buffers)
{
    JalLock lock;
    JalContext *ctx = Jal_CurrentContext();
    if (!ctx || !Jal_CheckNameList(ctx, n, buffers))
        return;
    JalDevice *dev = ctx->device;
    std::vector<JalBuffer *> made;
    for (ALsizei i = 0; i < n; i++) {
        JalBuffer *b = new (std::nothrow) JalBuffer;
        if (!b) {
            for (JalBuffer *m : made)
                delete m;
            Jal_SetError(ctx, AL_OUT_OF_MEMORY);
            return;
        }
        made.push_back(b);
    }
    for (ALsizei i = 0; i < n; i++) {
        made[i]->name = Jal_NewName();
        dev->buffers[made[i]->name] = made[i];
        buffers[i] = made[i]->name;
    }
}

JAL_EXPORT void AL_APIENTRY alDeleteBuffers(ALsizei n, const ALuint *buffers)
{
    JalLock lock;
    JalContext *ctx = Jal_CurrentContext();
    if (!ctx || !Jal_CheckNameList(ctx, n, buffers))
        return;
    JalDevice *dev = ctx->device;
    // All or nothing: every name is checked before any is deleted.  The
    // null name is allowed and ignored; a name given twice is deleted once.
    std::set<ALuint> doomed;
    for (ALsizei i = 0; i < n; i++) {
        if (buffers[i] == 0)
            continue;
        JalBuffer *b = Jal_LookupBuffer(dev, buffers[i]);
        if (!b) {
            Jal_SetError(ctx, AL_INVALID_NAME);
            return;
        }
        if (b->refs > 0) {
            Jal_SetError(ctx, AL_INVALID_OPERATION);
            return;
        }
        doomed.insert(buffers[i]);
    }
    for (ALuint name : doomed) {
        JalBuffer *b = dev->buffers[name];
        dev->bufferBytes -= b->sizeBytes;
        dev->buffers.erase(name);
        delete b;
    }
}

JAL_EXPORT ALboolean AL_APIENTRY alIsBuffer(ALuint buffer)
{
    JalLock lock;
    JalContext *ctx = Jal_CurrentContext();
    if (!ctx)
        return AL_FALSE;
    // The null buffer is a valid name: it may be attached and queued.
    return buffer == 0 || Jal_LookupBuffer(ctx->device, buffer) ? AL_TRUE : AL_FALSE;
}

JAL_EXPORT void AL_APIENTRY alBufferData(ALuint buffer, ALenum format, const ALvoid *data, ALsizei size, ALsizei freq)
{
    JalLock lock;
    JalContext *ctx = Jal_CurrentContext();
    if (!ctx)
        return;
    JalDevice *dev = ctx->device;
    JalBuffer *b = Jal_LookupBuffer(dev, buffer);
    if (!b) {
        Jal_SetError(ctx, AL_INVALID_NAME);
        return;
    }
    int channels, bits;
    switch (format) {
    case AL_FORMAT_MONO8: channels = 1; bits = 8; break;
    case AL_FORMAT_MONO16: channels = 1; bits = 16; break;
    case AL_FORMAT_STEREO8: channels = 2; bits = 8; break;
    case AL_FORMAT_STEREO16: channels = 2; bits = 16; break;
    default: Jal_SetError(ctx, AL_INVALID_ENUM); return;
    }
    int frameBytes = channels * bits / 8;
    if (size < 0 || freq <= 0 || size % frameBytes != 0 || (size > 0 && !data)) {
        Jal_SetError(ctx, AL_INVALID_VALUE);
        return;
    }
    if (b->refs > 0) {
        Jal_SetError(ctx, AL_INVALID_OPERATION);
        return;
    }
    int64_t limit = dev->config.bufferMemory;
    if (limit > 0 && dev->bufferBytes - b->sizeBytes + size > limit) {
        Jal_SetError(ctx, AL_OUT_OF_MEMORY);
        return;
    }
    int samples = size / (bits / 8);
    std::vector<int16_t> converted;
    try {
        converted.resize((size_t)samples);
    } catch (...) {
        // Nothing may unwind out of the library into its caller.
        Jal_SetError(ctx, AL_OUT_OF_MEMORY);
        return;
    }
    if (bits == 8) {
        const unsigned char *in = (const unsigned char *)data;
        for (int i = 0; i < samples; i++)
            converted[i] = (int16_t)((in[i] - 128) * 256);
    } else if (samples > 0) {
        memcpy(converted.data(), data, (size_t)size);
    }
    dev->bufferBytes += size - b->sizeBytes;
    b->data.swap(converted);
    b->format = format;
    b->channels = channels;
    b->bits = bits;
    b->freq = freq;
    b->frames = samples / channels;
    b->sizeBytes = size;
}

JAL_EXPORT void AL_APIENTRY alGetBufferi(ALuint buffer, ALenum param, ALint *value)
{
    JalLock lock;
    JalContext *ctx = Jal_CurrentContext();
    if (!ctx)
        return;
    JalBuffer *b = Jal_LookupBuffer(ctx->device, buffer);
    if (!b) {
        Jal_SetError(ctx, AL_INVALID_NAME);
        return;
    }
    if (!value) {
        Jal_SetError(ctx, AL_INVALID_VALUE);
        return;
    }
    switch (param) {
    case AL_FREQUENCY: *value = b->freq; break;
    case AL_BITS: *value = b->bits; break;
    case AL_CHANNELS: *value = b->channels; break;
    case AL_SIZE: *value = b->sizeBytes; break;
    default: Jal_SetError(ctx, AL_INVALID_ENUM); break;
    }
}

// The core interface defines no float buffer values.
JAL_EXPORT void AL_APIENTRY alGetBufferf(ALuint buffer, ALenum param, ALfloat *value)
{
    (void)param;
    JalLock lock;
    JalContext *ctx = Jal_CurrentContext();
    if (!ctx)
        return;
    if (!Jal_LookupBuffer(ctx->device, buffer))
        Jal_SetError(ctx, AL_INVALID_NAME);
    else if (!value)
        Jal_SetError(ctx, AL_INVALID_VALUE);
    else
        Jal_SetError(ctx, AL_INVALID_ENUM);
}
