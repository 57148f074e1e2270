// Configuration of the library: "OpenAL32.cfg" beside the DLL, then the
// JEXAL_AL_* environment variables over it (see al_api.h).  Read afresh each
// time devices are listed or opened, so a test can change it between opens.
//
// The environment is read through the platform (GetEnvironmentVariableA), not
// the C runtime: this DLL links its own runtime, whose copy of the
// environment would miss what the host program set after start-up.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "openal/al_local.h"

static HMODULE jal_module;

static bool Jal_IsAbsolute(const std::string &path)
{
    if (path.size() >= 2 && path[1] == ':')
        return true;
    return !path.empty() && (path[0] == '\\' || path[0] == '/');
}

static std::string Jal_ModuleFolder(void)
{
    char path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(jal_module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return std::string();
    path[n] = 0;
    std::string s(path);
    size_t cut = s.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : s.substr(0, cut + 1);
}

// Parses a whole decimal number in [lo, hi]; false leaves *out alone.
static bool Jal_ParseInt(const std::string &text, int64_t lo, int64_t hi, int64_t *out)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    long long v = strtoll(text.c_str(), &end, 10);
    if (*end != 0 || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

static void Jal_ApplySetting(JalConfig *cfg, const std::string &key, const std::string &value,
                             const std::string &relativeBase)
{
    int64_t v;
    if (key == "wavefile") {
        cfg->waveFile = value.empty() || Jal_IsAbsolute(value) ? value : relativeBase + value;
    } else if (key == "rate") {
        if (Jal_ParseInt(value, 8000, 192000, &v))
            cfg->rate = (int)v;
    } else if (key == "sources") {
        if (Jal_ParseInt(value, 1, 1024, &v))
            cfg->maxSources = (int)v;
    } else if (key == "buffermemory") {
        if (Jal_ParseInt(value, 0, INT64_C(1) << 40, &v))
            cfg->bufferMemory = v;
    }
}

static std::string Jal_Trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

static void Jal_ReadConfigFile(JalConfig *cfg)
{
    std::string folder = Jal_ModuleFolder();
    std::string path = folder + "OpenAL32.cfg";
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return;
    char line[1024];
    while (fgets(line, sizeof(line), f)) {
        std::string s(line);
        size_t hash = s.find('#');
        if (hash != std::string::npos)
            s.resize(hash);
        s = Jal_Trim(s);
        size_t gap = s.find_first_of(" \t");
        if (gap == std::string::npos)
            continue;
        Jal_ApplySetting(cfg, s.substr(0, gap), Jal_Trim(s.substr(gap)), folder);
    }
    fclose(f);
}

static void Jal_ReadEnvironment(JalConfig *cfg)
{
    static const struct {
        const char *variable, *key;
    } vars[] = {
        {"JEXAL_AL_WAVEFILE", "wavefile"},
        {"JEXAL_AL_RATE", "rate"},
        {"JEXAL_AL_SOURCES", "sources"},
        {"JEXAL_AL_BUFFERMEMORY", "buffermemory"},
    };
    for (const auto &var : vars) {
        char value[1024];
        DWORD n = GetEnvironmentVariableA(var.variable, value, sizeof(value));
        if (n == 0 || n >= sizeof(value))
            continue;  // unset, empty, or too long to be a sane setting
        Jal_ApplySetting(cfg, var.key, Jal_Trim(value), std::string());
    }
}

JalConfig Jal_ReadConfig(void)
{
    JalConfig cfg;
    Jal_ReadConfigFile(&cfg);
    Jal_ReadEnvironment(&cfg);
    return cfg;
}

void Jal_SetModule(void *module)
{
    jal_module = (HMODULE)module;
}

void *Jal_Module(void)
{
    return jal_module;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        Jal_SetModule(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
