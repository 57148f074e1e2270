// The audio library's interface: types, enum values and the entry points of
// OpenAL32.dll, the project's own implementation of the OpenAL 1.1 and ALC
// programming interface.
//
// The enum values below are the interface's published numbers: programs
// written against any implementation pass them unchanged, so none of them
// may ever change.
//
// Programs load the library at run time (LoadLibrary + GetProcAddress); no
// prototypes are declared here for them, so that a program may name its own
// function pointers after the entry points.  JAL_AL_ENTRIES and
// JAL_ALC_ENTRIES list every exported entry point, in the order a loader
// binds them, as X(return type, name, parameter list); JAL_PFN(name) is the
// pointer type of one entry point.
//
// DEVICES
//   "Generic Software"  plays through the platform's wave output (WinMM).
//   "Wave File Writer"  writes what it mixes to a 16-bit stereo PCM wave
//                       file at a fixed rate, paced by the wall clock.  It is
//                       listed only while a wave file is configured, and is
//                       then the default device.
//
// CONFIGURATION (read each time devices are listed or opened)
//   A text file "OpenAL32.cfg" beside the DLL, one "key value" pair a line
//   ('#' starts a comment), and environment variables, which win over it:
//     wavefile      JEXAL_AL_WAVEFILE      path of the wave file to write
//                                          (relative paths: the file's
//                                          folder for the config file, the
//                                          current directory for the
//                                          variable)
//     rate          JEXAL_AL_RATE          output rate in Hz, 8000..192000
//                                          (default 44100)
//     sources       JEXAL_AL_SOURCES       sources one context may hold,
//                                          1..1024 (default 256)
//     buffermemory  JEXAL_AL_BUFFERMEMORY  bytes of sample data one device's
//                                          buffers may hold; beyond it
//                                          alBufferData fails with
//                                          AL_OUT_OF_MEMORY (default 0 =
//                                          only what memory allows)
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#ifdef _WIN32
#define AL_APIENTRY __cdecl
#else
#define AL_APIENTRY
#endif

// ---------------------------------------------------------------------------
// Types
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

typedef struct ALCdevice_struct ALCdevice;
typedef struct ALCcontext_struct ALCcontext;
typedef char ALCboolean;
typedef char ALCchar;
typedef signed char ALCbyte;
typedef unsigned char ALCubyte;
typedef short ALCshort;
typedef unsigned short ALCushort;
typedef int ALCint;
typedef unsigned int ALCuint;
typedef int ALCsizei;
typedef int ALCenum;
typedef float ALCfloat;
typedef double ALCdouble;
typedef void ALCvoid;

// ---------------------------------------------------------------------------
// AL enum values
#define AL_NONE 0
#define AL_FALSE 0
#define AL_TRUE 1

#define AL_SOURCE_RELATIVE 0x202
#define AL_CONE_INNER_ANGLE 0x1001
#define AL_CONE_OUTER_ANGLE 0x1002
#define AL_PITCH 0x1003
#define AL_POSITION 0x1004
#define AL_DIRECTION 0x1005
#define AL_VELOCITY 0x1006
#define AL_LOOPING 0x1007
#define AL_BUFFER 0x1009
#define AL_GAIN 0x100A
#define AL_MIN_GAIN 0x100D
#define AL_MAX_GAIN 0x100E
#define AL_ORIENTATION 0x100F
#define AL_SOURCE_STATE 0x1010
#define AL_INITIAL 0x1011
#define AL_PLAYING 0x1012
#define AL_PAUSED 0x1013
#define AL_STOPPED 0x1014
#define AL_BUFFERS_QUEUED 0x1015
#define AL_BUFFERS_PROCESSED 0x1016
#define AL_REFERENCE_DISTANCE 0x1020
#define AL_ROLLOFF_FACTOR 0x1021
#define AL_CONE_OUTER_GAIN 0x1022
#define AL_MAX_DISTANCE 0x1023
#define AL_SEC_OFFSET 0x1024
#define AL_SAMPLE_OFFSET 0x1025
#define AL_BYTE_OFFSET 0x1026
#define AL_SOURCE_TYPE 0x1027
#define AL_STATIC 0x1028
#define AL_STREAMING 0x1029
#define AL_UNDETERMINED 0x1030

#define AL_FORMAT_MONO8 0x1100
#define AL_FORMAT_MONO16 0x1101
#define AL_FORMAT_STEREO8 0x1102
#define AL_FORMAT_STEREO16 0x1103

#define AL_FREQUENCY 0x2001
#define AL_BITS 0x2002
#define AL_CHANNELS 0x2003
#define AL_SIZE 0x2004
#define AL_UNUSED 0x2010
#define AL_PENDING 0x2011
#define AL_PROCESSED 0x2012

#define AL_NO_ERROR 0
#define AL_INVALID_NAME 0xA001
#define AL_INVALID_ENUM 0xA002
#define AL_INVALID_VALUE 0xA003
#define AL_INVALID_OPERATION 0xA004
#define AL_OUT_OF_MEMORY 0xA005

#define AL_VENDOR 0xB001
#define AL_VERSION 0xB002
#define AL_RENDERER 0xB003
#define AL_EXTENSIONS 0xB004

#define AL_DOPPLER_FACTOR 0xC000
#define AL_DOPPLER_VELOCITY 0xC001
#define AL_SPEED_OF_SOUND 0xC003

#define AL_DISTANCE_MODEL 0xD000
#define AL_INVERSE_DISTANCE 0xD001
#define AL_INVERSE_DISTANCE_CLAMPED 0xD002
#define AL_LINEAR_DISTANCE 0xD003
#define AL_LINEAR_DISTANCE_CLAMPED 0xD004
#define AL_EXPONENT_DISTANCE 0xD005
#define AL_EXPONENT_DISTANCE_CLAMPED 0xD006

// ---------------------------------------------------------------------------
// ALC enum values
#define ALC_FALSE 0
#define ALC_TRUE 1

#define ALC_FREQUENCY 0x1007
#define ALC_REFRESH 0x1008
#define ALC_SYNC 0x1009
#define ALC_MONO_SOURCES 0x1010
#define ALC_STEREO_SOURCES 0x1011

#define ALC_NO_ERROR 0
#define ALC_INVALID_DEVICE 0xA001
#define ALC_INVALID_CONTEXT 0xA002
#define ALC_INVALID_ENUM 0xA003
#define ALC_INVALID_VALUE 0xA004
#define ALC_OUT_OF_MEMORY 0xA005

#define ALC_MAJOR_VERSION 0x1000
#define ALC_MINOR_VERSION 0x1001
#define ALC_ATTRIBUTES_SIZE 0x1002
#define ALC_ALL_ATTRIBUTES 0x1003
#define ALC_DEFAULT_DEVICE_SPECIFIER 0x1004
#define ALC_DEVICE_SPECIFIER 0x1005
#define ALC_EXTENSIONS 0x1006

// ---------------------------------------------------------------------------
// Entry points, in binding order: the 54 AL functions, then the 15 ALC ones.
#define JAL_AL_ENTRIES(X) \
    X(void, alEnable, (ALenum capability)) \
    X(void, alDisable, (ALenum capability)) \
    X(ALboolean, alIsEnabled, (ALenum capability)) \
    X(const ALchar *, alGetString, (ALenum param)) \
    X(void, alGetBooleanv, (ALenum param, ALboolean *data)) \
    X(void, alGetIntegerv, (ALenum param, ALint *data)) \
    X(void, alGetFloatv, (ALenum param, ALfloat *data)) \
    X(void, alGetDoublev, (ALenum param, ALdouble *data)) \
    X(ALboolean, alGetBoolean, (ALenum param)) \
    X(ALint, alGetInteger, (ALenum param)) \
    X(ALfloat, alGetFloat, (ALenum param)) \
    X(ALdouble, alGetDouble, (ALenum param)) \
    X(ALenum, alGetError, (void)) \
    X(ALboolean, alIsExtensionPresent, (const ALchar *extname)) \
    X(void *, alGetProcAddress, (const ALchar *fname)) \
    X(ALenum, alGetEnumValue, (const ALchar *ename)) \
    X(void, alListenerf, (ALenum param, ALfloat value)) \
    X(void, alListener3f, (ALenum param, ALfloat v1, ALfloat v2, ALfloat v3)) \
    X(void, alListenerfv, (ALenum param, const ALfloat *values)) \
    X(void, alListeneri, (ALenum param, ALint value)) \
    X(void, alGetListenerf, (ALenum param, ALfloat *value)) \
    X(void, alGetListener3f, (ALenum param, ALfloat *v1, ALfloat *v2, ALfloat *v3)) \
    X(void, alGetListenerfv, (ALenum param, ALfloat *values)) \
    X(void, alGetListeneri, (ALenum param, ALint *value)) \
    X(void, alGenSources, (ALsizei n, ALuint *sources)) \
    X(void, alDeleteSources, (ALsizei n, const ALuint *sources)) \
    X(ALboolean, alIsSource, (ALuint source)) \
    X(void, alSourcef, (ALuint source, ALenum param, ALfloat value)) \
    X(void, alSource3f, (ALuint source, ALenum param, ALfloat v1, ALfloat v2, ALfloat v3)) \
    X(void, alSourcefv, (ALuint source, ALenum param, const ALfloat *values)) \
    X(void, alSourcei, (ALuint source, ALenum param, ALint value)) \
    X(void, alGetSourcef, (ALuint source, ALenum param, ALfloat *value)) \
    X(void, alGetSource3f, (ALuint source, ALenum param, ALfloat *v1, ALfloat *v2, ALfloat *v3)) \
    X(void, alGetSourcefv, (ALuint source, ALenum param, ALfloat *values)) \
    X(void, alGetSourcei, (ALuint source, ALenum param, ALint *value)) \
    X(void, alSourcePlayv, (ALsizei n, const ALuint *sources)) \
    X(void, alSourceStopv, (ALsizei n, const ALuint *sources)) \
    X(void, alSourceRewindv, (ALsizei n, const ALuint *sources)) \
    X(void, alSourcePausev, (ALsizei n, const ALuint *sources)) \
    X(void, alSourcePlay, (ALuint source)) \
    X(void, alSourceStop, (ALuint source)) \
    X(void, alSourceRewind, (ALuint source)) \
    X(void, alSourcePause, (ALuint source)) \
    X(void, alSourceQueueBuffers, (ALuint source, ALsizei n, const ALuint *buffers)) \
    X(void, alSourceUnqueueBuffers, (ALuint source, ALsizei n, ALuint *buffers)) \
    X(void, alGenBuffers, (ALsizei n, ALuint *buffers)) \
    X(void, alDeleteBuffers, (ALsizei n, const ALuint *buffers)) \
    X(ALboolean, alIsBuffer, (ALuint buffer)) \
    X(void, alBufferData, (ALuint buffer, ALenum format, const ALvoid *data, ALsizei size, ALsizei freq)) \
    X(void, alGetBufferf, (ALuint buffer, ALenum param, ALfloat *value)) \
    X(void, alGetBufferi, (ALuint buffer, ALenum param, ALint *value)) \
    X(void, alDopplerFactor, (ALfloat value)) \
    X(void, alDopplerVelocity, (ALfloat value)) \
    X(void, alDistanceModel, (ALenum model))

#define JAL_ALC_ENTRIES(X) \
    X(ALCcontext *, alcCreateContext, (ALCdevice *device, const ALCint *attrlist)) \
    X(ALCboolean, alcMakeContextCurrent, (ALCcontext *context)) \
    X(void, alcProcessContext, (ALCcontext *context)) \
    X(void, alcSuspendContext, (ALCcontext *context)) \
    X(void, alcDestroyContext, (ALCcontext *context)) \
    X(ALCcontext *, alcGetCurrentContext, (void)) \
    X(ALCdevice *, alcGetContextsDevice, (ALCcontext *context)) \
    X(ALCdevice *, alcOpenDevice, (const ALCchar *devicename)) \
    X(ALCboolean, alcCloseDevice, (ALCdevice *device)) \
    X(ALCenum, alcGetError, (ALCdevice *device)) \
    X(ALCboolean, alcIsExtensionPresent, (ALCdevice *device, const ALCchar *extname)) \
    X(void *, alcGetProcAddress, (ALCdevice *device, const ALCchar *funcname)) \
    X(ALCenum, alcGetEnumValue, (ALCdevice *device, const ALCchar *enumname)) \
    X(const ALCchar *, alcGetString, (ALCdevice *device, ALCenum param)) \
    X(void, alcGetIntegerv, (ALCdevice *device, ALCenum param, ALCsizei size, ALCint *data))

#define JAL_PFN(name) jal_pfn_##name
#define JAL_DECLARE_PFN(ret, name, args) typedef ret (AL_APIENTRY *JAL_PFN(name)) args;
JAL_AL_ENTRIES(JAL_DECLARE_PFN)
JAL_ALC_ENTRIES(JAL_DECLARE_PFN)
#undef JAL_DECLARE_PFN

// Device names (see DEVICES above).
#define JAL_DEVICE_SOFTWARE "Generic Software"
#define JAL_DEVICE_WAVEFILE "Wave File Writer"

#ifdef __cplusplus
}
#endif
