// Records shared by the files of the audio library.
//
// Locking: one process-wide mutex guards every record below.  Each entry
// point takes it for its whole run, and the mixer thread of a device takes it
// while it mixes one block; so a source or buffer the mixer reads can never
// be changed or freed under it.  Output (file writes, wave-out submissions)
// happens outside the lock.
//
// Names: buffers and sources get names from one counter that only grows, so
// a deleted name is never handed out again and a stale name fails cleanly.
#pragma once

#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "openal/al_api.h"

#define JAL_EXPORT extern "C" __declspec(dllexport)

// Prototypes of the exported entry points, for the library's own files.
#define JAL_DECLARE_EXPORT(ret, name, args) JAL_EXPORT ret AL_APIENTRY name args;
JAL_AL_ENTRIES(JAL_DECLARE_EXPORT)
JAL_ALC_ENTRIES(JAL_DECLARE_EXPORT)
#undef JAL_DECLARE_EXPORT

struct JalDevice;
struct JalContext;

// ---------------------------------------------------------------------------
// Buffers (shared by every context of one device)
struct JalBuffer {
    ALuint name = 0;
    ALenum format = 0;   // 0 while no data was ever given
    int channels = 1;
    int bits = 16;
    int freq = 0;
    int frames = 0;
    int sizeBytes = 0;           // as given to alBufferData
    std::vector<int16_t> data;   // interleaved, 8-bit input widened
    int refs = 0;                // queue entries of sources holding it
};

// ---------------------------------------------------------------------------
// Sources
// What the mixer spatialises with.  The entry points write `live`; the mixer
// copies it to `mix` at the start of each block unless the context is
// suspended, so a suspended context's changes apply together on process.
struct JalSourceParams {
    float gain = 1.0f, minGain = 0.0f, maxGain = 1.0f, pitch = 1.0f;
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float direction[3] = {0, 0, 0};
    float refDistance = 1.0f, maxDistance = 3.402823466e38f, rolloff = 1.0f;
    float coneInner = 360.0f, coneOuter = 360.0f, coneOuterGain = 0.0f;
    bool relative = false;
};

struct JalSource {
    ALuint name = 0;
    JalSourceParams live, mix;
    bool looping = false;
    ALenum state = AL_INITIAL;
    ALenum type = AL_UNDETERMINED;
    std::vector<JalBuffer *> queue;  // null entries are queued null buffers
    int current = 0;                 // queue index being played
    uint64_t position = 0;           // 32.32 fixed point frame within queue[current]
    // An offset set while not playing, applied by the next play.
    ALenum pendingOffsetType = 0;
    double pendingOffset = 0;
    // Gains of the previous block, ramped from to avoid clicks.
    float lastGain[2] = {0, 0};
    bool haveLastGain = false;
};

// ---------------------------------------------------------------------------
// Contexts
struct JalListener {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float at[3] = {0, 0, -1};
    float up[3] = {0, 1, 0};
    float gain = 1.0f;
};

struct JalWorld {
    JalListener listener;
    ALenum distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
};

struct JalContext {
    JalDevice *device = nullptr;
    std::map<ALuint, JalSource *> sources;
    JalWorld live, mix;  // as with sources: `mix` is what the mixer uses
    ALenum error = AL_NO_ERROR;
    bool suspended = false;
};

// ---------------------------------------------------------------------------
// Devices
struct JalConfig {
    std::string waveFile;  // empty: none configured
    int rate = 44100;
    int maxSources = 256;
    int64_t bufferMemory = 0;  // 0: no limit of our own
};

struct JalOutput;  // the output back end of one device (al_output.cpp)

struct JalDevice {
    std::string name;
    JalConfig config;
    int rate = 44100;
    int period = 1024;  // frames mixed per block
    std::map<ALuint, JalBuffer *> buffers;
    int64_t bufferBytes = 0;
    std::vector<JalContext *> contexts;
    ALCenum error = ALC_NO_ERROR;
    JalOutput *output = nullptr;
    std::vector<float> mixScratch;  // stereo float accumulator, period frames
};

// ---------------------------------------------------------------------------
// al_context.cpp
std::mutex &Jal_Mutex(void);
// The current context, or null (callers hold the lock).
JalContext *Jal_CurrentContext(void);
// Records the first error since the last alGetError of the context.
void Jal_SetError(JalContext *ctx, ALenum error);
void Jal_SetAlcError(JalDevice *device, ALCenum error);
// Checks the values of a float setter: `count` values given where the
// parameter takes `need` (0: no such parameter) is AL_INVALID_ENUM; a null
// array or a value that is not finite is AL_INVALID_VALUE.
bool Jal_CheckFloats(JalContext *ctx, const float *v, int count, int need);
ALuint Jal_NewName(void);
// Resolves an exported entry point by name (either family), or null.
void *Jal_ProcAddress(const char *name);

// al_config.cpp
JalConfig Jal_ReadConfig(void);
void Jal_SetModule(void *module);
void *Jal_Module(void);

// al_source.cpp
// Sets the queue of a source to nothing, releasing buffer references.
void Jal_ClearQueue(JalSource *src);
// Frees a source, releasing its buffers (callers hold the lock).
void Jal_FreeSource(JalSource *src);

// al_mix.cpp
// Adds every playing source of the context into `out` (stereo float,
// `frames` frames at `rate` Hz) and advances the sources' playback.
void Jal_MixContext(JalContext *ctx, float *out, int frames, int rate);
// Left/right gain of a mono source and its pitch shift from doppler, for the
// given parameters (exposed for the mixer only; tests measure output).
void Jal_Spatialise(const JalWorld &world, const JalSourceParams &p, float gains[2], float *doppler);

// al_output.cpp
// Opens the output of a device by name (the device's config already read);
// false when the name is no device or its output can't be opened.
bool Jal_OutputOpen(JalDevice *device);
// Stops the mixer thread and closes the output.  Called without the lock.
void Jal_OutputClose(JalDevice *device);

// Small helpers
inline bool Jal_Finite(float v)
{
    return v == v && v <= 3.402823466e38f && v >= -3.402823466e38f;
}

inline JalBuffer *Jal_LookupBuffer(JalDevice *dev, ALuint name)
{
    auto it = dev->buffers.find(name);
    return it == dev->buffers.end() ? nullptr : it->second;
}

// RAII holder of the library lock.
struct JalLock {
    std::lock_guard<std::mutex> guard;
    JalLock() : guard(Jal_Mutex()) {}
};
