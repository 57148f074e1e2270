// The OpenAL binding: the library is opened at run time and its 69 entry
// points are bound by name.  Any miss leaves OpenAL unavailable (every
// pointer null), so the front end falls back to the mixer.
#include "client/snd_al.h"

#include <windows.h>

#define AL_DEFINE_POINTER(ret, name, params) JAL_PFN(name) j##name;
AL_ENTRY_POINTS(AL_DEFINE_POINTER)
#undef AL_DEFINE_POINTER

static HMODULE alLibrary;
static int alSymbolMissing;

void *S_AL_ResolveSymbol(const char *name)
{
    void *address = (void *)GetProcAddress(alLibrary, name);
    if (!address) {
        Com_PrintToConsole(" Can't load symbol %s\n", name);
        alSymbolMissing = 1;
        return nullptr;
    }
    Com_DevPrint(" Loaded symbol %s (%p)\n", name, address);
    return address;
}

void S_AL_UnloadDriver(void)
{
    if (alLibrary) {
        FreeLibrary(alLibrary);
        alLibrary = nullptr;
    }
#define AL_CLEAR_POINTER(ret, name, params) j##name = nullptr;
    AL_ENTRY_POINTS(AL_CLEAR_POINTER)
#undef AL_CLEAR_POINTER
}

int S_AL_LoadDriver(const char *libraryName)
{
    if (alLibrary)
        return 1;
    Com_PrintToConsole("Loading \"%s\"...\n", libraryName);
    alLibrary = LoadLibraryA(libraryName);
    if (!alLibrary)
        return 0;

    alSymbolMissing = 0;
#define AL_BIND_POINTER(ret, name, params) j##name = (JAL_PFN(name))S_AL_ResolveSymbol(#name);
    AL_ENTRY_POINTS(AL_BIND_POINTER)
#undef AL_BIND_POINTER

    if (alSymbolMissing) {
        S_AL_UnloadDriver();
        Com_PrintToConsole(" One or more symbols not found\n");
        return 0;
    }
    return 1;
}

int S_AL_BoundEntryPoints(void)
{
    int count = 0;
#define AL_COUNT_POINTER(ret, name, params) count += j##name != nullptr;
    AL_ENTRY_POINTS(AL_COUNT_POINTER)
#undef AL_COUNT_POINTER
    return count;
}
