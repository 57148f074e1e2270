// The OpenAL 1.1 interface as the engine uses it: the types and enum values
// of the published API, and one function pointer per entry point, bound at
// run time from the library named by s_alDriver (snd_openal_bind.cpp).
// Nothing links against an OpenAL library; every call goes through the
// j-prefixed pointers below, which are all null while no library is loaded.
#pragma once

#include "common/common.h"

typedef char ALboolean;
typedef char ALchar;
typedef signed char ALbyte;
typedef unsigned char ALubyte;
typedef short ALshort;
typedef unsigned short ALushort;
typedef int ALint;
typedef unsigned int ALuint;
typedef int ALsizei;
typedef int ALenum;
typedef float ALfloat;
typedef double ALdouble;
typedef void ALvoid;

struct ALCdevice;
struct ALCcontext;
typedef char ALCboolean;
typedef char ALCchar;
typedef int ALCint;
typedef int ALCsizei;
typedef int ALCenum;

enum : ALenum {
    AL_NONE = 0,
    AL_FALSE = 0,
    AL_TRUE = 1,
    AL_SOURCE_RELATIVE = 0x202,
    AL_PITCH = 0x1003,
    AL_POSITION = 0x1004,
    AL_DIRECTION = 0x1005,
    AL_VELOCITY = 0x1006,
    AL_LOOPING = 0x1007,
    AL_BUFFER = 0x1009,
    AL_GAIN = 0x100A,
    AL_ORIENTATION = 0x100F,
    AL_SOURCE_STATE = 0x1010,
    AL_INITIAL = 0x1011,
    AL_PLAYING = 0x1012,
    AL_PAUSED = 0x1013,
    AL_STOPPED = 0x1014,
    AL_BUFFERS_QUEUED = 0x1015,
    AL_BUFFERS_PROCESSED = 0x1016,
    AL_REFERENCE_DISTANCE = 0x1020,
    AL_ROLLOFF_FACTOR = 0x1021,
    AL_MAX_DISTANCE = 0x1023,
    AL_FORMAT_MONO8 = 0x1100,
    AL_FORMAT_MONO16 = 0x1101,
    AL_FORMAT_STEREO8 = 0x1102,
    AL_FORMAT_STEREO16 = 0x1103,
    AL_NO_ERROR = 0,
    AL_INVALID_NAME = 0xA001,
    AL_INVALID_ENUM = 0xA002,
    AL_INVALID_VALUE = 0xA003,
    AL_INVALID_OPERATION = 0xA004,
    AL_OUT_OF_MEMORY = 0xA005,
    AL_VENDOR = 0xB001,
    AL_VERSION = 0xB002,
    AL_RENDERER = 0xB003,
    AL_EXTENSIONS = 0xB004,
    AL_INVERSE_DISTANCE_CLAMPED = 0xD002,
};

enum : ALCenum {
    ALC_DEFAULT_DEVICE_SPECIFIER = 0x1004,
    ALC_DEVICE_SPECIFIER = 0x1005,
};

// The 69 entry points in binding order: 54 core, then 15 context functions.
#define AL_ENTRY_POINTS(X)                                                          \
    X(void, alEnable, (ALenum capability))                                          \
    X(void, alDisable, (ALenum capability))                                         \
    X(ALboolean, alIsEnabled, (ALenum capability))                                  \
    X(const ALchar *, alGetString, (ALenum param))                                  \
    X(void, alGetBooleanv, (ALenum param, ALboolean * data))                        \
    X(void, alGetIntegerv, (ALenum param, ALint * data))                            \
    X(void, alGetFloatv, (ALenum param, ALfloat * data))                            \
    X(void, alGetDoublev, (ALenum param, ALdouble * data))                          \
    X(ALboolean, alGetBoolean, (ALenum param))                                      \
    X(ALint, alGetInteger, (ALenum param))                                          \
    X(ALfloat, alGetFloat, (ALenum param))                                          \
    X(ALdouble, alGetDouble, (ALenum param))                                        \
    X(ALenum, alGetError, (void))                                                   \
    X(ALboolean, alIsExtensionPresent, (const ALchar *name))                        \
    X(void *, alGetProcAddress, (const ALchar *name))                               \
    X(ALenum, alGetEnumValue, (const ALchar *name))                                 \
    X(void, alListenerf, (ALenum param, ALfloat value))                             \
    X(void, alListener3f, (ALenum param, ALfloat v1, ALfloat v2, ALfloat v3))       \
    X(void, alListenerfv, (ALenum param, const ALfloat *values))                    \
    X(void, alListeneri, (ALenum param, ALint value))                               \
    X(void, alGetListenerf, (ALenum param, ALfloat * value))                        \
    X(void, alGetListener3f, (ALenum param, ALfloat * v1, ALfloat * v2, ALfloat * v3)) \
    X(void, alGetListenerfv, (ALenum param, ALfloat * values))                      \
    X(void, alGetListeneri, (ALenum param, ALint * value))                          \
    X(void, alGenSources, (ALsizei n, ALuint * sources))                            \
    X(void, alDeleteSources, (ALsizei n, const ALuint *sources))                    \
    X(ALboolean, alIsSource, (ALuint source))                                       \
    X(void, alSourcef, (ALuint source, ALenum param, ALfloat value))                \
    X(void, alSource3f, (ALuint source, ALenum param, ALfloat v1, ALfloat v2, ALfloat v3)) \
    X(void, alSourcefv, (ALuint source, ALenum param, const ALfloat *values))       \
    X(void, alSourcei, (ALuint source, ALenum param, ALint value))                  \
    X(void, alGetSourcef, (ALuint source, ALenum param, ALfloat * value))           \
    X(void, alGetSource3f, (ALuint source, ALenum param, ALfloat * v1, ALfloat * v2, \
                            ALfloat * v3))                                          \
    X(void, alGetSourcefv, (ALuint source, ALenum param, ALfloat * values))         \
    X(void, alGetSourcei, (ALuint source, ALenum param, ALint * value))             \
    X(void, alSourcePlayv, (ALsizei n, const ALuint *sources))                      \
    X(void, alSourceStopv, (ALsizei n, const ALuint *sources))                      \
    X(void, alSourceRewindv, (ALsizei n, const ALuint *sources))                    \
    X(void, alSourcePausev, (ALsizei n, const ALuint *sources))                     \
    X(void, alSourcePlay, (ALuint source))                                          \
    X(void, alSourceStop, (ALuint source))                                          \
    X(void, alSourceRewind, (ALuint source))                                        \
    X(void, alSourcePause, (ALuint source))                                         \
    X(void, alSourceQueueBuffers, (ALuint source, ALsizei n, const ALuint *buffers)) \
    X(void, alSourceUnqueueBuffers, (ALuint source, ALsizei n, ALuint * buffers))   \
    X(void, alGenBuffers, (ALsizei n, ALuint * buffers))                            \
    X(void, alDeleteBuffers, (ALsizei n, const ALuint *buffers))                    \
    X(ALboolean, alIsBuffer, (ALuint buffer))                                       \
    X(void, alBufferData, (ALuint buffer, ALenum format, const ALvoid *data, ALsizei size, \
                           ALsizei frequency))                                      \
    X(void, alGetBufferf, (ALuint buffer, ALenum param, ALfloat * value))           \
    X(void, alGetBufferi, (ALuint buffer, ALenum param, ALint * value))             \
    X(void, alDopplerFactor, (ALfloat value))                                       \
    X(void, alDopplerVelocity, (ALfloat value))                                     \
    X(void, alDistanceModel, (ALenum model))                                        \
    X(ALCcontext *, alcCreateContext, (ALCdevice * device, const ALCint *attributes)) \
    X(ALCboolean, alcMakeContextCurrent, (ALCcontext * context))                    \
    X(void, alcProcessContext, (ALCcontext * context))                              \
    X(void, alcSuspendContext, (ALCcontext * context))                              \
    X(void, alcDestroyContext, (ALCcontext * context))                              \
    X(ALCcontext *, alcGetCurrentContext, (void))                                   \
    X(ALCdevice *, alcGetContextsDevice, (ALCcontext * context))                    \
    X(ALCdevice *, alcOpenDevice, (const ALCchar *name))                            \
    X(ALCboolean, alcCloseDevice, (ALCdevice * device))                             \
    X(ALCenum, alcGetError, (ALCdevice * device))                                   \
    X(ALCboolean, alcIsExtensionPresent, (ALCdevice * device, const ALCchar *name)) \
    X(void *, alcGetProcAddress, (ALCdevice * device, const ALCchar *name))         \
    X(ALCenum, alcGetEnumValue, (ALCdevice * device, const ALCchar *name))          \
    X(const ALCchar *, alcGetString, (ALCdevice * device, ALCenum param))           \
    X(void, alcGetIntegerv, (ALCdevice * device, ALCenum param, ALCsizei size, ALCint *values))

enum { AL_ENTRY_POINT_COUNT = 69 };

// The library's calling convention is the C one (its exports are plain
// undecorated names).
#define AL_DECLARE_POINTER(ret, name, params) extern ret (__cdecl *j##name) params;
AL_ENTRY_POINTS(AL_DECLARE_POINTER)
#undef AL_DECLARE_POINTER

// True when the library is loaded and all 69 entry points are bound; a
// second call while loaded returns true at once.
int S_AL_LoadDriver(const char *libraryName);
// Clears every pointer and releases the library.
void S_AL_UnloadDriver(void);
// One lookup in the loaded library; a miss prints and marks the load failed.
void *S_AL_ResolveSymbol(const char *name);
// Test seam: the number of entry points that are bound (0..69).
int S_AL_BoundEntryPoints(void);
