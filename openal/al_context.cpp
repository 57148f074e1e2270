// Devices, contexts and the ALC entry points: device enumeration, opening
// and closing, context creation and the current context, ALC errors and
// queries.
//
// Device and context handles come from the caller and are never trusted:
// every one is looked up among the live records before use, so a stale or
// made-up pointer gives ALC_INVALID_DEVICE / ALC_INVALID_CONTEXT instead of
// a crash.
#include <string.h>

#include <algorithm>

#include "openal/al_local.h"

static std::mutex jal_mutex;
static std::vector<JalDevice *> jal_devices;
static std::vector<JalContext *> jal_contexts;
static JalContext *jal_current;
static ALCenum jal_alcError = ALC_NO_ERROR;  // for calls without a valid device
static ALuint jal_nextName = 1;
// Strings handed out by alcGetString stay valid until its next call.
static std::string jal_deviceListText;
static std::string jal_defaultDeviceText;

#define JAL_ALC_ENUMS(X) \
    X(ALC_FALSE) X(ALC_TRUE) X(ALC_FREQUENCY) X(ALC_REFRESH) X(ALC_SYNC) \
    X(ALC_MONO_SOURCES) X(ALC_STEREO_SOURCES) X(ALC_NO_ERROR) X(ALC_INVALID_DEVICE) \
    X(ALC_INVALID_CONTEXT) X(ALC_INVALID_ENUM) X(ALC_INVALID_VALUE) X(ALC_OUT_OF_MEMORY) \
    X(ALC_MAJOR_VERSION) X(ALC_MINOR_VERSION) X(ALC_ATTRIBUTES_SIZE) X(ALC_ALL_ATTRIBUTES) \
    X(ALC_DEFAULT_DEVICE_SPECIFIER) X(ALC_DEVICE_SPECIFIER) X(ALC_EXTENSIONS)

static const char jal_alcExtensions[] = "ALC_ENUMERATION_EXT";

// ---------------------------------------------------------------------------
// Shared helpers

std::mutex &Jal_Mutex(void)
{
    return jal_mutex;
}

JalContext *Jal_CurrentContext(void)
{
    return jal_current;
}

void Jal_SetError(JalContext *ctx, ALenum error)
{
    if (ctx && ctx->error == AL_NO_ERROR)
        ctx->error = error;
}

void Jal_SetAlcError(JalDevice *device, ALCenum error)
{
    ALCenum *slot = device ? &device->error : &jal_alcError;
    if (*slot == ALC_NO_ERROR)
        *slot = error;
}

bool Jal_CheckFloats(JalContext *ctx, const float *v, int count, int need)
{
    if (need == 0 || need != count) {
        Jal_SetError(ctx, AL_INVALID_ENUM);
        return false;
    }
    if (!v) {
        Jal_SetError(ctx, AL_INVALID_VALUE);
        return false;
    }
    for (int i = 0; i < count; i++) {
        if (!Jal_Finite(v[i])) {
            Jal_SetError(ctx, AL_INVALID_VALUE);
            return false;
        }
    }
    return true;
}

ALuint Jal_NewName(void)
{
    ALuint name = jal_nextName++;
    if (jal_nextName == 0)
        jal_nextName = 1;  // 0 is the null name
    return name;
}

void *Jal_ProcAddress(const char *name)
{
    static const struct {
        const char *name;
        void *address;
    } table[] = {
#define JAL_PROC(ret, fn, args) {#fn, (void *)&fn},
        JAL_AL_ENTRIES(JAL_PROC) JAL_ALC_ENTRIES(JAL_PROC)
#undef JAL_PROC
    };
    for (const auto &e : table)
        if (strcmp(e.name, name) == 0)
            return e.address;
    return nullptr;
}

static JalDevice *Jal_FindDevice(ALCdevice *handle)
{
    for (JalDevice *d : jal_devices)
        if ((ALCdevice *)d == handle)
            return d;
    return nullptr;
}

static JalContext *Jal_FindContext(ALCcontext *handle)
{
    for (JalContext *c : jal_contexts)
        if ((ALCcontext *)c == handle)
            return c;
    return nullptr;
}

// Devices that exist with this configuration; the first is the default.
static std::vector<std::string> Jal_DeviceNames(const JalConfig &cfg)
{
    std::vector<std::string> names;
    if (!cfg.waveFile.empty())
        names.push_back(JAL_DEVICE_WAVEFILE);
    names.push_back(JAL_DEVICE_SOFTWARE);
    return names;
}

static void Jal_DestroyContext(JalContext *ctx)
{
    if (jal_current == ctx)
        jal_current = nullptr;
    for (auto &entry : ctx->sources)
        Jal_FreeSource(entry.second);
    ctx->sources.clear();
    JalDevice *dev = ctx->device;
    dev->contexts.erase(std::remove(dev->contexts.begin(), dev->contexts.end(), ctx), dev->contexts.end());
    jal_contexts.erase(std::remove(jal_contexts.begin(), jal_contexts.end(), ctx), jal_contexts.end());
    delete ctx;
}

// Frames per mixed block: about 43 blocks a second, a multiple of 64.
static int Jal_PeriodForRate(int rate)
{
    int period = rate / 43 / 64 * 64;
    return std::max(128, std::min(4096, period));
}

static bool Jal_SameText(const char *a, const char *b)
{
    for (; *a && *b; a++, b++) {
        char x = *a >= 'a' && *a <= 'z' ? *a - 32 : *a;
        char y = *b >= 'a' && *b <= 'z' ? *b - 32 : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

// ---------------------------------------------------------------------------
// Devices

JAL_EXPORT ALCdevice *AL_APIENTRY alcOpenDevice(const ALCchar *devicename)
{
    JalLock lock;
    JalConfig cfg = Jal_ReadConfig();
    std::vector<std::string> names = Jal_DeviceNames(cfg);
    std::string want = devicename && *devicename ? std::string(devicename) : names[0];
    if (std::find(names.begin(), names.end(), want) == names.end()) {
        Jal_SetAlcError(nullptr, ALC_INVALID_VALUE);
        return nullptr;
    }
    JalDevice *dev = new (std::nothrow) JalDevice;
    if (!dev) {
        Jal_SetAlcError(nullptr, ALC_OUT_OF_MEMORY);
        return nullptr;
    }
    dev->name = want;
    dev->config = cfg;
    dev->rate = cfg.rate;
    dev->period = Jal_PeriodForRate(cfg.rate);
    dev->mixScratch.assign((size_t)dev->period * 2, 0.0f);
    if (!Jal_OutputOpen(dev)) {
        delete dev;
        Jal_SetAlcError(nullptr, ALC_INVALID_VALUE);
        return nullptr;
    }
    jal_devices.push_back(dev);
    return (ALCdevice *)dev;
}

JAL_EXPORT ALCboolean AL_APIENTRY alcCloseDevice(ALCdevice *device)
{
    JalDevice *dev;
    {
        JalLock lock;
        dev = Jal_FindDevice(device);
        if (!dev) {
            Jal_SetAlcError(nullptr, ALC_INVALID_DEVICE);
            return ALC_FALSE;
        }
        jal_devices.erase(std::find(jal_devices.begin(), jal_devices.end(), dev));
        // Contexts and buffers left behind go with the device: their
        // handles then fail lookups like any stale one.
        while (!dev->contexts.empty())
            Jal_DestroyContext(dev->contexts.back());
        for (auto &entry : dev->buffers)
            delete entry.second;
        dev->buffers.clear();
    }
    // The mixer thread takes the lock; it is joined with the lock free.
    Jal_OutputClose(dev);
    delete dev;
    return ALC_TRUE;
}

JAL_EXPORT ALCenum AL_APIENTRY alcGetError(ALCdevice *device)
{
    JalLock lock;
    ALCenum *slot = &jal_alcError;
    if (device) {
        JalDevice *dev = Jal_FindDevice(device);
        if (!dev)
            return ALC_INVALID_DEVICE;
        slot = &dev->error;
    }
    ALCenum e = *slot;
    *slot = ALC_NO_ERROR;
    return e;
}

// A null device is allowed; any other must be live.  Sets the error when not.
static bool Jal_CheckDeviceOrNull(ALCdevice *device, JalDevice **out)
{
    *out = nullptr;
    if (!device)
        return true;
    *out = Jal_FindDevice(device);
    if (!*out) {
        Jal_SetAlcError(nullptr, ALC_INVALID_DEVICE);
        return false;
    }
    return true;
}

JAL_EXPORT ALCboolean AL_APIENTRY alcIsExtensionPresent(ALCdevice *device, const ALCchar *extname)
{
    JalLock lock;
    JalDevice *dev;
    if (!Jal_CheckDeviceOrNull(device, &dev))
        return ALC_FALSE;
    if (!extname) {
        Jal_SetAlcError(dev, ALC_INVALID_VALUE);
        return ALC_FALSE;
    }
    return Jal_SameText(extname, jal_alcExtensions) ? ALC_TRUE : ALC_FALSE;
}

JAL_EXPORT void *AL_APIENTRY alcGetProcAddress(ALCdevice *device, const ALCchar *funcname)
{
    JalLock lock;
    JalDevice *dev;
    if (!Jal_CheckDeviceOrNull(device, &dev))
        return nullptr;
    if (!funcname) {
        Jal_SetAlcError(dev, ALC_INVALID_VALUE);
        return nullptr;
    }
    return Jal_ProcAddress(funcname);
}

JAL_EXPORT ALCenum AL_APIENTRY alcGetEnumValue(ALCdevice *device, const ALCchar *enumname)
{
    JalLock lock;
    JalDevice *dev;
    if (!Jal_CheckDeviceOrNull(device, &dev))
        return 0;
    if (!enumname) {
        Jal_SetAlcError(dev, ALC_INVALID_VALUE);
        return 0;
    }
    static const struct {
        const char *name;
        ALCenum value;
    } table[] = {
#define JAL_ENUM(e) {#e, e},
        JAL_ALC_ENUMS(JAL_ENUM)
#undef JAL_ENUM
    };
    for (const auto &e : table)
        if (strcmp(e.name, enumname) == 0)
            return e.value;
    return 0;
}

JAL_EXPORT const ALCchar *AL_APIENTRY alcGetString(ALCdevice *device, ALCenum param)
{
    JalLock lock;
    switch (param) {
    case ALC_NO_ERROR: return "No Error";
    case ALC_INVALID_DEVICE: return "Invalid Device";
    case ALC_INVALID_CONTEXT: return "Invalid Context";
    case ALC_INVALID_ENUM: return "Invalid Enum";
    case ALC_INVALID_VALUE: return "Invalid Value";
    case ALC_OUT_OF_MEMORY: return "Out of Memory";
    default: break;
    }
    JalDevice *dev;
    if (!Jal_CheckDeviceOrNull(device, &dev))
        return nullptr;
    switch (param) {
    case ALC_DEFAULT_DEVICE_SPECIFIER:
        jal_defaultDeviceText = Jal_DeviceNames(Jal_ReadConfig())[0];
        return jal_defaultDeviceText.c_str();
    case ALC_DEVICE_SPECIFIER:
        if (dev)
            return dev->name.c_str();
        // Every name ends in a NUL; c_str's own NUL ends the list.
        jal_deviceListText.clear();
        for (const std::string &name : Jal_DeviceNames(Jal_ReadConfig())) {
            jal_deviceListText += name;
            jal_deviceListText += '\0';
        }
        return jal_deviceListText.c_str();
    case ALC_EXTENSIONS:
        return jal_alcExtensions;
    default:
        Jal_SetAlcError(dev, ALC_INVALID_ENUM);
        return nullptr;
    }
}

JAL_EXPORT void AL_APIENTRY alcGetIntegerv(ALCdevice *device, ALCenum param, ALCsizei size, ALCint *data)
{
    JalLock lock;
    JalDevice *dev;
    if (!Jal_CheckDeviceOrNull(device, &dev))
        return;
    if (!data || size <= 0) {
        Jal_SetAlcError(dev, ALC_INVALID_VALUE);
        return;
    }
    switch (param) {
    case ALC_MAJOR_VERSION: data[0] = 1; return;
    case ALC_MINOR_VERSION: data[0] = 1; return;
    default: break;
    }
    if (!dev) {
        // Everything else describes a device.
        Jal_SetAlcError(nullptr, ALC_INVALID_DEVICE);
        return;
    }
    const ALCint attributes[] = {
        ALC_FREQUENCY, dev->rate,
        ALC_REFRESH, dev->rate / dev->period,
        ALC_SYNC, ALC_FALSE,
        ALC_MONO_SOURCES, dev->config.maxSources,
        ALC_STEREO_SOURCES, dev->config.maxSources,
        0,
    };
    const int attributeCount = (int)(sizeof(attributes) / sizeof(attributes[0]));
    switch (param) {
    case ALC_ATTRIBUTES_SIZE: data[0] = attributeCount; return;
    case ALC_ALL_ATTRIBUTES:
        if (size < attributeCount) {
            Jal_SetAlcError(dev, ALC_INVALID_VALUE);
            return;
        }
        memcpy(data, attributes, sizeof(attributes));
        return;
    case ALC_FREQUENCY: data[0] = attributes[1]; return;
    case ALC_REFRESH: data[0] = attributes[3]; return;
    case ALC_SYNC: data[0] = attributes[5]; return;
    case ALC_MONO_SOURCES: data[0] = attributes[7]; return;
    case ALC_STEREO_SOURCES: data[0] = attributes[9]; return;
    default: Jal_SetAlcError(dev, ALC_INVALID_ENUM); return;
    }
}

// ---------------------------------------------------------------------------
// Contexts

JAL_EXPORT ALCcontext *AL_APIENTRY alcCreateContext(ALCdevice *device, const ALCint *attrlist)
{
    JalLock lock;
    JalDevice *dev = Jal_FindDevice(device);
    if (!dev) {
        Jal_SetAlcError(nullptr, ALC_INVALID_DEVICE);
        return nullptr;
    }
    // The device mixes at its fixed rate: the attributes are hints, checked
    // for sense only.  A list runs in pairs up to a 0 key; a runaway list
    // (no terminator in sight) is refused rather than read on.
    if (attrlist) {
        int pairs = 0;
        for (const ALCint *a = attrlist; a[0] != 0; a += 2) {
            bool known = a[0] == ALC_FREQUENCY || a[0] == ALC_REFRESH || a[0] == ALC_SYNC ||
                         a[0] == ALC_MONO_SOURCES || a[0] == ALC_STEREO_SOURCES;
            if (++pairs > 64 || (known && a[1] < 0)) {
                Jal_SetAlcError(dev, ALC_INVALID_VALUE);
                return nullptr;
            }
        }
    }
    JalContext *ctx = new (std::nothrow) JalContext;
    if (!ctx) {
        Jal_SetAlcError(dev, ALC_OUT_OF_MEMORY);
        return nullptr;
    }
    ctx->device = dev;
    dev->contexts.push_back(ctx);
    jal_contexts.push_back(ctx);
    return (ALCcontext *)ctx;
}

JAL_EXPORT ALCboolean AL_APIENTRY alcMakeContextCurrent(ALCcontext *context)
{
    JalLock lock;
    if (!context) {
        jal_current = nullptr;
        return ALC_TRUE;
    }
    JalContext *ctx = Jal_FindContext(context);
    if (!ctx) {
        Jal_SetAlcError(nullptr, ALC_INVALID_CONTEXT);
        return ALC_FALSE;
    }
    jal_current = ctx;
    return ALC_TRUE;
}

JAL_EXPORT void AL_APIENTRY alcProcessContext(ALCcontext *context)
{
    JalLock lock;
    JalContext *ctx = Jal_FindContext(context);
    if (!ctx) {
        Jal_SetAlcError(nullptr, ALC_INVALID_CONTEXT);
        return;
    }
    ctx->suspended = false;
}

JAL_EXPORT void AL_APIENTRY alcSuspendContext(ALCcontext *context)
{
    JalLock lock;
    JalContext *ctx = Jal_FindContext(context);
    if (!ctx) {
        Jal_SetAlcError(nullptr, ALC_INVALID_CONTEXT);
        return;
    }
    ctx->suspended = true;
}

JAL_EXPORT void AL_APIENTRY alcDestroyContext(ALCcontext *context)
{
    JalLock lock;
    JalContext *ctx = Jal_FindContext(context);
    if (!ctx) {
        Jal_SetAlcError(nullptr, ALC_INVALID_CONTEXT);
        return;
    }
    // Destroying the current context leaves none current, rather than a
    // current context that no longer exists.
    Jal_DestroyContext(ctx);
}

JAL_EXPORT ALCcontext *AL_APIENTRY alcGetCurrentContext(void)
{
    JalLock lock;
    return (ALCcontext *)jal_current;
}

JAL_EXPORT ALCdevice *AL_APIENTRY alcGetContextsDevice(ALCcontext *context)
{
    JalLock lock;
    JalContext *ctx = Jal_FindContext(context);
    if (!ctx) {
        Jal_SetAlcError(nullptr, ALC_INVALID_CONTEXT);
        return nullptr;
    }
    return (ALCdevice *)ctx->device;
}
