// The OpenAL back end: one OpenAL buffer per registered sound, a fixed pool
// of sources shared by effects, local sounds, entity loops, the raw stream
// and music (chosen by priority), and the listener; positioning, distance
// attenuation and doppler are OpenAL's.  Streams and music are
// snd_openal_stream.cpp, the library binding snd_openal_bind.cpp.
#include "client/snd_openal.h"

alBackendState_t alState;

cvarEntry_t *s_alGain;
static cvarEntry_t *s_alPrecache;
static cvarEntry_t *s_alSources;
static cvarEntry_t *s_alDopplerFactor;
static cvarEntry_t *s_alDopplerSpeed;
static cvarEntry_t *s_alMinDistance;
static cvarEntry_t *s_alMaxDistance;
static cvarEntry_t *s_alRolloff;
static cvarEntry_t *s_alGraceDistance;
static cvarEntry_t *s_alDriver;
static cvarEntry_t *s_alDevice;
static cvarEntry_t *s_alAvailableDevices;

static const char *const defaultSoundName = "sound/feedback/hit.wav";

// Drivers that report this vendor must not have their context released
// before it is destroyed.
static const char *const contextBoundVendor = "Bound Context Audio";

#define S_AL_ZeroNaNVector(v) S_AL_ZeroNaN(v, __FILE__, __LINE__)

// ---------------------------------------------------------------------------
// Helpers

ALenum S_AL_PickBufferFormat(int width, int channels)
{
    if (width == 1 && channels == 1)
        return AL_FORMAT_MONO8;
    if (width == 1 && channels == 2)
        return AL_FORMAT_STEREO8;
    if (width == 2 && channels == 2)
        return AL_FORMAT_STEREO16;
    return AL_FORMAT_MONO16;
}

const char *S_AL_ErrorText(ALenum error)
{
    switch (error) {
    case AL_NO_ERROR: return "No error";
    case AL_INVALID_NAME: return "Invalid name";
    case AL_INVALID_ENUM: return "Invalid enumerator";
    case AL_INVALID_VALUE: return "Invalid value";
    case AL_INVALID_OPERATION: return "Invalid operation";
    case AL_OUT_OF_MEMORY: return "Out of memory";
    default: return "Unknown error";
    }
}

// A vector from a caller with a NaN in it would poison OpenAL's mixing.
static void S_AL_ZeroNaN(float v[3], const char *file, int line)
{
    if (v[0] == v[0] && v[1] == v[1] && v[2] == v[2])
        return;
    Com_DevPrint("^3WARNING: vector with one or more NaN components being passed to OpenAL at "
                 "%s:%d -- zeroing\n", Com_PathTail(file), line);
    Vec3_Clear(v);
}

static void S_AL_CopyVector(const float *in, float out[3])
{
    if (in)
        Vec3_Copy(in, out);
    else
        Vec3_Clear(out);
}

// ---------------------------------------------------------------------------
// Sound records and their buffers

static int S_AL_BufferFindOrAdd(const char *name)
{
    for (int i = 0; i < alState.numSfx; i++)
        if (alState.sounds[i].name[0] && !Str_CompareNoCase(alState.sounds[i].name, name))
            return i;
    for (int i = 0; i < AL_MAX_SFX; i++) {
        alSound_t *s = &alState.sounds[i];
        if (s->name[0])
            continue;
        memset(s, 0, sizeof(*s));
        J_strncpyz(s->name, name, sizeof(s->name));
        if (i >= alState.numSfx)
            alState.numSfx = i + 1;
        return i;
    }
    Com_RaiseError(ERRLVL_FATAL, "S_AL_BufferFindFree: No free sound handles");
}

static void S_AL_BufferUseDefaultSound(int handle)
{
    alSound_t *s = &alState.sounds[handle];
    if (handle == 0)
        Com_RaiseError(ERRLVL_FATAL, "Can't load default sound effect %s\n", s->name);
    Com_PrintToConsole("^3WARNING: Using default sound for %s\n", s->name);
    s->usesDefault = 1;
    s->alBuffer = alState.sounds[0].alBuffer;
}

// A buffer OpenAL may still play from: a source holds its sound's buffer
// from set-up until it is reset, even after OpenAL has stopped it.
static int S_AL_BufferAttached(int handle)
{
    for (int i = 0; i < alState.sourceCount; i++)
        if (alState.sources[i].sfx == handle)
            return 1;
    return 0;
}

// Frees the least recently used buffer for room.  The default sound's buffer
// stands in for every sound that failed to load, and a buffer attached to a
// source cannot be deleted: neither is taken.  A buffer used in the current
// millisecond may go too: a level registers its sounds within a few
// milliseconds, and sparing those would fail a load while room can be made.
static int S_AL_BufferEvictOldest(void)
{
    int oldest = -1;
    int oldestTime = 0;
    for (int i = 1; i < alState.numSfx; i++) {
        alSound_t *s = &alState.sounds[i];
        if (!s->name[0] || !s->inMemory || (oldest >= 0 && s->lastUsed >= oldestTime) ||
            S_AL_BufferAttached(i))
            continue;
        oldest = i;
        oldestTime = s->lastUsed;
    }
    if (oldest < 0)
        return 0;
    alSound_t *s = &alState.sounds[oldest];
    jalGetError();
    jalDeleteBuffers(1, &s->alBuffer);
    if (jalGetError() != AL_NO_ERROR)
        Com_PrintToConsole("^1ERROR: Can't delete sound buffer for %s\n", s->name);
    s->inMemory = 0;
    return 1;
}

static void S_AL_BufferLoadSound(int handle)
{
    alSound_t *s = &alState.sounds[handle];
    if (!s->name[0] || s->name[0] == '*' || s->inMemory || s->usesDefault)
        return;

    sfxFormat_t info;
    byte *data = (byte *)S_CodecLoadFile(s->name, &info);
    if (!data) {
        S_AL_BufferUseDefaultSound(handle);
        return;
    }

    ALenum format = S_AL_PickBufferFormat(info.width, info.channels);
    jalGetError();
    jalGenBuffers(1, &s->alBuffer);
    ALenum error = jalGetError();
    if (error != AL_NO_ERROR) {
        Com_PrintToConsole("^1ERROR: Can't create a sound buffer for %s - %s\n", s->name,
                           S_AL_ErrorText(error));
        Z_Free(data);
        S_AL_BufferUseDefaultSound(handle);
        return;
    }

    static const short silence = 0;
    const void *samples = data;
    int size = info.size;
    int rate = info.rate;
    if (size == 0) {
        samples = &silence;
        size = 2;
        format = AL_FORMAT_MONO16;
        rate = 22050;
    }
    for (;;) {
        jalBufferData(s->alBuffer, format, samples, size, rate);
        error = jalGetError();
        if (error != AL_OUT_OF_MEMORY)
            break;
        if (!S_AL_BufferEvictOldest()) {
            Com_PrintToConsole("^1ERROR: Out of memory loading %s\n", s->name);
            jalDeleteBuffers(1, &s->alBuffer);
            jalGetError();
            Z_Free(data);
            S_AL_BufferUseDefaultSound(handle);
            return;
        }
    }
    Z_Free(data);
    if (error != AL_NO_ERROR) {
        Com_PrintToConsole("^1ERROR: Can't fill sound buffer for %s - %s\n", s->name,
                           S_AL_ErrorText(error));
        jalDeleteBuffers(1, &s->alBuffer);
        jalGetError();
        S_AL_BufferUseDefaultSound(handle);
        return;
    }
    s->inMemory = 1;
}

static void S_AL_BufferTouch(int handle)
{
    alSound_t *s = &alState.sounds[handle];
    if (!s->name[0])
        return;
    if (!s->inMemory && !s->usesDefault)
        S_AL_BufferLoadSound(handle);
    s->lastUsed = Com_CurrentMsec();
}

static int S_AL_RegisterSfx(const char *name, int)
{
    if (!name || !name[0]) {
        Com_PrintToConsole("^3WARNING: S_RegisterSound: empty sound name\n");
        return 0;
    }
    if (strlen(name) >= MAX_SFX_NAME) {
        Com_PrintToConsole("Sound name exceeds MAX_JPATH\n");
        return 0;
    }
    int handle = S_AL_BufferFindOrAdd(name);
    alSound_t *s = &alState.sounds[handle];
    if (s_alPrecache->intValue && !s->usesDefault && !s->inMemory)
        S_AL_BufferLoadSound(handle);
    s->lastUsed = Com_CurrentMsec();
    return handle;
}

static void S_AL_SoundsSetup(void)
{
    memset(alState.sounds, 0, sizeof(alState.sounds));
    alState.numSfx = 0;
    int handle = S_AL_BufferFindOrAdd(defaultSoundName);
    S_AL_BufferLoadSound(handle);
}

static void S_AL_SoundsShutdown(void)
{
    for (int i = 0; i < alState.numSfx; i++) {
        alSound_t *s = &alState.sounds[i];
        if (!s->inMemory)
            continue;
        jalGetError();
        jalDeleteBuffers(1, &s->alBuffer);
        if (jalGetError() != AL_NO_ERROR)
            Com_PrintToConsole("^1ERROR: Can't delete sound buffer for %s\n", s->name);
    }
    memset(alState.sounds, 0, sizeof(alState.sounds));
    alState.numSfx = 0;
}

// ---------------------------------------------------------------------------
// The source pool

static void S_AL_SourcesCreate(void)
{
    memset(alState.sources, 0, sizeof(alState.sources));
    int wanted = s_alSources->intValue;
    if (wanted < AL_MIN_SOURCES)
        wanted = AL_MIN_SOURCES;
    if (wanted > AL_MAX_SOURCES)
        wanted = AL_MAX_SOURCES;
    jalGetError();
    alState.sourceCount = 0;
    for (int i = 0; i < wanted; i++) {
        ALuint source = 0;
        jalGenSources(1, &source);
        if (jalGetError() != AL_NO_ERROR)
            break;
        alState.sources[i].alSource = source;
        alState.sources[i].entity = -1;
        alState.sources[i].channel = -1;
        alState.sourceCount++;
    }
    Com_PrintToConsole("Allocated %d sources.\n", alState.sourceCount);
}

static void S_AL_SourcesShutdown(void)
{
    for (int i = 0; i < alState.sourceCount; i++) {
        alSource_t *src = &alState.sources[i];
        if (src->locked)
            Com_DevPrint("^3WARNING: Source %d is locked\n", i);
        jalSourceStop(src->alSource);
        jalDeleteSources(1, &src->alSource);
    }
    memset(alState.sources, 0, sizeof(alState.sources));
    alState.sourceCount = 0;
}

void S_AL_SourceStop(int index)
{
    alSource_t *src = &alState.sources[index];
    if (src->locked)
        return;
    if (src->active)
        jalSourceStop(src->alSource);
    if (src->looping && src->entity >= 0 && src->entity < MAX_LOOP_ENTITIES) {
        alLoopEntity_t *le = &alState.loops[src->entity];
        le->hasSource = 0;
        le->addedThisFrame = 0;
        le->startPending = 0;
        le->sourceIndex = -1;
    }
    jalSourcei(src->alSource, AL_BUFFER, 0);
    src->sfx = 0;
    src->lastUsed = 0;
    src->priority = 0;
    src->entity = -1;
    src->channel = -1;
    src->active = 0;
    src->locked = 0;
    src->looping = 0;
    src->tracking = 0;
    src->local = 0;
}

int S_AL_SourceAllocate(int priority)
{
    int now = Com_CurrentMsec();
    int freeIndex = -1;
    int weakIndex = -1;
    int weakPriority = 999;
    int weakTime = now;
    for (int i = 0; i < alState.sourceCount; i++) {
        const alSource_t *src = &alState.sources[i];
        if (src->locked)
            continue;
        if (!src->active && freeIndex < 0) {
            freeIndex = i;
            continue;
        }
        if (src->priority < priority &&
            (src->priority < weakPriority || src->lastUsed < weakTime)) {
            weakIndex = i;
            weakPriority = src->priority;
            weakTime = src->lastUsed;
        }
    }
    int chosen = freeIndex >= 0 ? freeIndex : weakIndex;
    if (chosen >= 0)
        S_AL_SourceStop(chosen);
    return chosen;
}

static void S_AL_SourceSetup(int sfx, int index, int priority, int entity, int channel, int local)
{
    alSource_t *src = &alState.sources[index];
    S_AL_BufferTouch(sfx);
    src->lastUsed = Com_CurrentMsec();
    src->sfx = sfx;
    src->priority = priority;
    src->entity = entity;
    src->channel = channel;
    src->active = 1;
    src->locked = 0;
    src->looping = 0;
    src->tracking = 0;
    src->baseGain = src->gain = s_volume->floatValue * s_alGain->floatValue;
    src->local = local;

    ALuint s = src->alSource;
    jalSourcei(s, AL_BUFFER, (ALint)alState.sounds[sfx].alBuffer);
    jalSourcef(s, AL_PITCH, 1.0f);
    jalSourcef(s, AL_GAIN, src->gain);
    jalSource3f(s, AL_POSITION, 0, 0, 0);
    jalSource3f(s, AL_VELOCITY, 0, 0, 0);
    jalSourcei(s, AL_LOOPING, AL_FALSE);
    jalSourcef(s, AL_REFERENCE_DISTANCE, s_alMinDistance->floatValue);
    if (local) {
        jalSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        jalSourcef(s, AL_ROLLOFF_FACTOR, 0);
    } else {
        jalSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
        jalSourcef(s, AL_ROLLOFF_FACTOR, s_alRolloff->floatValue);
    }
}

// Beyond s_alMaxDistance a sound fades out over s_alGraceDistance.
static void S_AL_ScaleGainByDistance(alSource_t *src, const float *position)
{
    float d = src->local ? 0 : Vec3_Distance(position, alState.listenerOrigin) -
                                   s_alMaxDistance->floatValue;
    if (!src->local && d > 0) {
        float grace = s_alGraceDistance->floatValue;
        float factor = d >= grace ? 0.0f : 1.0f - d / grace;
        src->gain = src->baseGain * factor;
        jalSourcef(src->alSource, AL_GAIN, src->gain);
    } else if (src->gain != src->baseGain) {
        src->gain = src->baseGain;
        jalSourcef(src->alSource, AL_GAIN, src->gain);
    }
}

// The player's own entity near the listener is heard from inside its head.
static int S_AL_IsHeardByListener(int entity)
{
    if (entity != CL_SoundClientNum())
        return 0;
    float d[3];
    Vec3_Sub(alState.loops[entity].origin, alState.listenerOrigin, d);
    return Vec3_LengthSquared(d) <= 48.0f * 48.0f;
}

static int S_AL_CheckHandle(int handle)
{
    if (handle < 0 || handle >= alState.numSfx) {
        Com_PrintToConsole("^1ERROR: S_AL_CheckInput: handle %i out of range\n", handle);
        return 0;
    }
    return 1;
}

static void S_AL_CheckEntity(int entity)
{
    if (entity < 0 || entity >= MAX_LOOP_ENTITIES)
        Com_RaiseError(ERRLVL_DROP, "S_StartSound: bad entitynum %i", entity);
}

// ---------------------------------------------------------------------------
// Effects

static void S_AL_PlaySound(const float *origin, int entity, int channel, int handle)
{
    if (!origin)
        S_AL_CheckEntity(entity);
    if (!S_AL_CheckHandle(handle))
        return;
    int index = S_AL_SourceAllocate(ALPRIO_EFFECT);
    if (index < 0)
        return;
    alSource_t *src = &alState.sources[index];
    float position[3];
    if (origin) {
        S_AL_SourceSetup(handle, index, ALPRIO_EFFECT, entity, channel, 0);
        Vec3_Copy(origin, position);
    } else {
        if (S_AL_IsHeardByListener(entity)) {
            S_AL_SourceSetup(handle, index, ALPRIO_EFFECT, entity, channel, 1);
            Vec3_Clear(position);
        } else {
            S_AL_SourceSetup(handle, index, ALPRIO_EFFECT, entity, channel, 0);
            Vec3_Copy(alState.loops[entity].origin, position);
        }
        src->tracking = 1;
    }
    S_AL_ZeroNaNVector(position);
    jalSourcefv(src->alSource, AL_POSITION, position);
    S_AL_ScaleGainByDistance(src, position);
    jalSourcePlay(src->alSource);
}

static void S_AL_PlayLocalSound(int handle, int channel)
{
    if (!S_AL_CheckHandle(handle))
        return;
    int index = S_AL_SourceAllocate(ALPRIO_LOCAL);
    if (index < 0)
        return;
    S_AL_SourceSetup(handle, index, ALPRIO_LOCAL, -1, channel, 1);
    jalSourcePlay(alState.sources[index].alSource);
}

// ---------------------------------------------------------------------------
// Loops

static void S_AL_SourceForLoop(int priority, int entity, int handle, const float *velocity)
{
    alLoopEntity_t *le = &alState.loops[entity];
    int index;
    if (!le->hasSource) {
        index = S_AL_SourceAllocate(priority);
        if (index < 0) {
            Com_DevPrint("^3WARNING: Failed to allocate source for loop sfx %d on entity %d\n",
                         handle, entity);
            return;
        }
        le->startPending = 1;
    } else {
        index = le->sourceIndex;
    }
    le->sourceIndex = index;
    le->hasSource = 1;
    le->loopPriority = priority;
    le->loopSfx = handle;
    le->addedThisFrame = 1;

    alSource_t *src = &alState.sources[index];
    src->entity = entity;
    src->looping = 1;
    src->active = 1;
    if (S_AL_IsHeardByListener(entity)) {
        src->local = 1;
        jalSource3f(src->alSource, AL_POSITION, 0, 0, 0);
        jalSource3f(src->alSource, AL_VELOCITY, 0, 0, 0);
    } else {
        src->local = 0;
        jalSourcefv(src->alSource, AL_POSITION, le->origin);
        jalSourcefv(src->alSource, AL_VELOCITY, velocity);
    }
    S_AL_ScaleGainByDistance(src, le->origin);
}

// The checks of the loop operations; the caller's vectors come back guarded
// in o and v.  False for a bad handle.
static int S_AL_LoopInput(int entity, const float *origin, const float *velocity, int handle,
                          float o[3], float v[3])
{
    S_AL_CheckEntity(entity);
    if (!S_AL_CheckHandle(handle))
        return 0;
    S_AL_CopyVector(origin, o);
    S_AL_CopyVector(velocity, v);
    S_AL_ZeroNaNVector(o);
    S_AL_ZeroNaNVector(v);
    return 1;
}

static void S_AL_SetLoopingSound(int entity, const float *origin, const float *velocity, int handle)
{
    float o[3], v[3];
    if (S_AL_LoopInput(entity, origin, velocity, handle, o, v))
        S_AL_SourceForLoop(ALPRIO_LOOP, entity, handle, v);
}

// Real loops play only within reach of the listener.
static void S_AL_SetRealLoopingSound(int entity, const float *origin, const float *velocity,
                                     int handle)
{
    float o[3], v[3];
    if (!S_AL_LoopInput(entity, origin, velocity, handle, o, v))
        return;
    float reach = s_alMaxDistance->floatValue + s_alGraceDistance->floatValue;
    float d[3];
    Vec3_Sub(alState.listenerOrigin, o, d);
    if (Vec3_LengthSquared(d) <= reach * reach)
        S_AL_SourceForLoop(ALPRIO_REAL_LOOP, entity, handle, v);
}

static void S_AL_ResetLoops(int)
{
    for (int i = 0; i < alState.sourceCount; i++) {
        const alSource_t *src = &alState.sources[i];
        if (src->looping && src->entity >= 0 && src->entity < MAX_LOOP_ENTITIES)
            alState.loops[src->entity].addedThisFrame = 0;
    }
}

static void S_AL_EndLoopingSound(int entity)
{
    if (entity < 0 || entity >= MAX_LOOP_ENTITIES)
        return;     // no loop can belong to it
    if (alState.loops[entity].hasSource)
        S_AL_SourceStop(alState.loops[entity].sourceIndex);
}

static void S_AL_UpdateEntityOrigin(int entity, const float *origin)
{
    float o[3];
    S_AL_CopyVector(origin, o);
    S_AL_ZeroNaNVector(o);
    if (entity < 0 || entity >= MAX_LOOP_ENTITIES)
        Com_RaiseError(ERRLVL_DROP, "S_UpdateEntityPosition: bad entitynum %i", entity);
    Vec3_Copy(o, alState.loops[entity].origin);
}

// ---------------------------------------------------------------------------
// Per frame

static void S_AL_UpdateSources(void)
{
    for (int i = 0; i < alState.sourceCount; i++) {
        alSource_t *src = &alState.sources[i];
        if (src->locked || !src->active)
            continue;
        ALuint s = src->alSource;

        if (s_alGain->changed || s_volume->changed)
            src->baseGain = s_volume->floatValue * s_alGain->floatValue;
        if (s_alRolloff->changed && !src->local)
            jalSourcef(s, AL_ROLLOFF_FACTOR, s_alRolloff->floatValue);
        if (s_alMinDistance->changed)
            jalSourcef(s, AL_REFERENCE_DISTANCE, s_alMinDistance->floatValue);

        if (src->looping) {
            alLoopEntity_t *le = &alState.loops[src->entity];
            if (!le->addedThisFrame) {
                S_AL_SourceStop(i);
                continue;
            }
            if (src->active && !le->startPending && src->sfx != le->loopSfx) {
                jalSourceStop(s);
                jalSourcei(s, AL_BUFFER, 0);
                le->startPending = 1;
            }
            if (le->startPending) {
                S_AL_SourceSetup(le->loopSfx, i, le->loopPriority, src->entity, -1, src->local);
                src->looping = 1;
                // The set-up put the source at the origin: back to its entity.
                if (!src->local)
                    jalSourcefv(s, AL_POSITION, le->origin);
                jalSourcei(s, AL_LOOPING, AL_TRUE);
                jalSourcePlay(s);
                le->startPending = 0;
            }
            if (src->local) {
                jalSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
                jalSourcef(s, AL_ROLLOFF_FACTOR, 0);
            } else {
                jalSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
                jalSourcef(s, AL_ROLLOFF_FACTOR, s_alRolloff->floatValue);
            }
            continue;
        }

        ALint state = AL_STOPPED;
        jalGetSourcei(s, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) {
            S_AL_SourceStop(i);
            continue;
        }
        ALint relative = AL_FALSE;
        jalGetSourcei(s, AL_SOURCE_RELATIVE, &relative);
        if (src->tracking && !relative && src->entity >= 0 && src->entity < MAX_LOOP_ENTITIES) {
            const float *position = alState.loops[src->entity].origin;
            jalSourcefv(s, AL_POSITION, position);
            S_AL_ScaleGainByDistance(src, position);
        }
    }
}

static void S_AL_RunFrame(void)
{
    S_AL_UpdateSources();
    S_AL_ServiceRawStream();
    S_AL_ServiceMusic();

    if (s_doppler->changed) {
        s_alDopplerFactor->changed = 1;
        s_doppler->changed = 0;
    }
    if (s_alDopplerFactor->changed) {
        jalDopplerFactor(s_doppler->floatValue != 0 ? s_alDopplerFactor->floatValue : 0.0f);
        s_alDopplerFactor->changed = 0;
    }
    if (s_alDopplerSpeed->changed) {
        jalDopplerVelocity(s_alDopplerSpeed->floatValue);
        s_alDopplerSpeed->changed = 0;
    }
    s_alGain->changed = 0;
    s_volume->changed = 0;
    s_musicVolume->changed = 0;
    s_alMinDistance->changed = 0;
    s_alRolloff->changed = 0;
}

static void S_AL_SetListener(int, const float *origin, const float axis[3][3], int)
{
    float o[3], forward[3], left[3], up[3];
    S_AL_CopyVector(origin, o);
    Vec3_Copy(axis[0], forward);
    Vec3_Copy(axis[1], left);
    Vec3_Copy(axis[2], up);
    S_AL_ZeroNaNVector(o);
    S_AL_ZeroNaNVector(forward);
    S_AL_ZeroNaNVector(left);
    S_AL_ZeroNaNVector(up);

    float orientation[6] = {forward[0], forward[1], forward[2], up[0], up[1], up[2]};
    Vec3_Copy(o, alState.listenerOrigin);
    static const float zero[3] = {0, 0, 0};
    jalListenerfv(AL_POSITION, o);
    jalListenerfv(AL_VELOCITY, zero);
    jalListenerfv(AL_ORIENTATION, orientation);
}

static void S_AL_HaltAll(void)
{
    for (int i = 0; i < alState.sourceCount; i++)
        S_AL_SourceStop(i);
    S_AL_EndBackgroundTrack();
    S_AL_StopRawStream();
}

static void S_AL_StartRegistration(void) {}

static void S_AL_FlushSoundBuffer(void) {}

static void S_AL_PrintSoundList(void) {}

static const char *S_AL_Text(const char *text)
{
    return text ? text : "";
}

static void S_AL_PrintInfo(void)
{
    Com_PrintToConsole("OpenAL info:\n");
    Com_PrintToConsole("  Vendor:     %s\n", S_AL_Text(jalGetString(AL_VENDOR)));
    Com_PrintToConsole("  Version:    %s\n", S_AL_Text(jalGetString(AL_VERSION)));
    Com_PrintToConsole("  Renderer:   %s\n", S_AL_Text(jalGetString(AL_RENDERER)));
    Com_PrintToConsole("  Extensions: %s\n", S_AL_Text(jalGetString(AL_EXTENSIONS)));
    if (jalcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT")) {
        Com_PrintToConsole("  Device:     %s\n",
                           S_AL_Text(jalcGetString(alState.device, ALC_DEVICE_SPECIFIER)));
        Com_PrintToConsole("Available Devices:\n%s", s_alAvailableDevices->value);
    }
}

// ---------------------------------------------------------------------------
// Start and stop

static void S_AL_Teardown(void)
{
    S_AL_StopRawStream();
    S_AL_EndBackgroundTrack();
    S_AL_SourcesShutdown();
    S_AL_SoundsShutdown();

    if (Str_CompareNoCase(S_AL_Text(jalGetString(AL_VENDOR)), contextBoundVendor))
        jalcMakeContextCurrent(nullptr);
    jalcDestroyContext(alState.context);
    jalcCloseDevice(alState.device);
    alState.context = nullptr;
    alState.device = nullptr;
    S_AL_UnloadDriver();
}

// Opens the device chosen through the device list, or the default one
// without the enumeration extension.
static ALCdevice *S_AL_OpenDevice(int *enumerated)
{
    *enumerated = jalcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT");
    if (!*enumerated)
        return jalcOpenDevice(nullptr);

    const char *devices = jalcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    const char *defaultDevice = S_AL_Text(jalcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER));
    if (!strcmp(defaultDevice, "Generic Hardware"))
        defaultDevice = "Generic Software";
    s_alDevice = Cvar_Get("s_alDevice", defaultDevice, CVF_ARCHIVE | CVF_LATCH);

    char list[1024] = "";
    int matched = 0;
    for (const char *name = devices; name && name[0]; name += strlen(name) + 1) {
        if (!strcmp(name, s_alDevice->value))
            matched = 1;
        if (strlen(list) + strlen(name) + 1 < sizeof(list)) {
            J_strcat(list, sizeof(list), name);
            J_strcat(list, sizeof(list), "\n");
        }
    }
    s_alAvailableDevices = Cvar_Get("s_alAvailableDevices", list, CVF_ROM | CVF_NORESTART);
    Cvar_SetForced("s_alAvailableDevices", list);
    if (!matched)
        Cvar_RestoreDefaultForced("s_alDevice");
    return jalcOpenDevice(s_alDevice->value);
}

int S_AL_InitBackend(soundBackend_t *table)
{
    if (!table)
        return 0;

    s_alPrecache = Cvar_Get("s_alPrecache", "1", CVF_ARCHIVE);
    s_alGain = Cvar_Get("s_alGain", "0.4", CVF_ARCHIVE);
    s_alSources = Cvar_Get("s_alSources", "96", CVF_ARCHIVE);
    s_alDopplerFactor = Cvar_Get("s_alDopplerFactor", "1.0", CVF_ARCHIVE);
    s_alDopplerSpeed = Cvar_Get("s_alDopplerSpeed", "2200", CVF_ARCHIVE);
    s_alMinDistance = Cvar_Get("s_alMinDistance", "120", CVF_CHEAT);
    s_alMaxDistance = Cvar_Get("s_alMaxDistance", "1024", CVF_CHEAT);
    s_alRolloff = Cvar_Get("s_alRolloff", "2", CVF_CHEAT);
    s_alGraceDistance = Cvar_Get("s_alGraceDistance", "512", CVF_CHEAT);
    s_alDriver = Cvar_Get("s_alDriver", "OpenAL32.dll", CVF_ARCHIVE);

    if (!S_AL_LoadDriver(s_alDriver->value)) {
        Com_PrintToConsole("Failed to load library: \"%s\".\n", s_alDriver->value);
        return 0;
    }

    int enumerated;
    alState.device = S_AL_OpenDevice(&enumerated);
    if (!alState.device) {
        S_AL_UnloadDriver();
        Com_PrintToConsole("Failed to open OpenAL device.\n");
        return 0;
    }
    if (enumerated)
        Cvar_SetForced("s_alDevice", S_AL_Text(jalcGetString(alState.device, ALC_DEVICE_SPECIFIER)));

    alState.context = jalcCreateContext(alState.device, nullptr);
    if (!alState.context) {
        jalcCloseDevice(alState.device);
        alState.device = nullptr;
        S_AL_UnloadDriver();
        Com_PrintToConsole("Failed to create OpenAL context.\n");
        return 0;
    }

    jalcMakeContextCurrent(alState.context);
    memset(alState.loops, 0, sizeof(alState.loops));
    for (int i = 0; i < MAX_LOOP_ENTITIES; i++)
        alState.loops[i].sourceIndex = -1;
    Vec3_Clear(alState.listenerOrigin);
    alState.streamSourceIndex = -1;
    alState.streamPlaying = 0;
    alState.musicSourceIndex = -1;
    alState.musicPlaying = 0;
    S_AL_SoundsSetup();
    S_AL_SourcesCreate();
    jalDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    jalDopplerFactor(s_alDopplerFactor->floatValue);
    jalDopplerVelocity(s_alDopplerSpeed->floatValue);

    table->shutdown = S_AL_Teardown;
    table->playSound = S_AL_PlaySound;
    table->playLocalSound = S_AL_PlayLocalSound;
    table->playBackgroundTrack = S_AL_PlayBackgroundTrack;
    table->endBackgroundTrack = S_AL_EndBackgroundTrack;
    table->feedRawSamples = S_AL_QueueRawSamples;
    table->haltAllSounds = S_AL_HaltAll;
    table->resetLoopingSounds = S_AL_ResetLoops;
    table->setLoopingSound = S_AL_SetLoopingSound;
    table->setRealLoopingSound = S_AL_SetRealLoopingSound;
    table->endLoopingSound = S_AL_EndLoopingSound;
    table->setListener = S_AL_SetListener;
    table->setEntityOrigin = S_AL_UpdateEntityOrigin;
    table->runFrame = S_AL_RunFrame;
    table->disableAllSounds = S_AL_HaltAll;
    table->startRegistration = S_AL_StartRegistration;
    table->registerSfx = S_AL_RegisterSfx;
    table->flushSoundBuffer = S_AL_FlushSoundBuffer;
    table->printSoundInfo = S_AL_PrintInfo;
    table->printSoundList = S_AL_PrintSoundList;
    return 1;
}
