// The OpenAL 1.1 interface as the engine uses it: the library's types, enum
// values and entry-point list (openal/al_api.h, the published API), and one
// function pointer per entry point, bound at run time from the library named
// by s_alDriver (snd_openal_bind.cpp).
// Nothing links against an OpenAL library; every call goes through the
// j-prefixed pointers below, which are all null while no library is loaded.
#pragma once

#include "common/common.h"
#include "openal/al_api.h"

// The 69 entry points in binding order: 54 core, then 15 context functions.
#define AL_ENTRY_POINTS(X) JAL_AL_ENTRIES(X) JAL_ALC_ENTRIES(X)

enum { AL_ENTRY_POINT_COUNT = 69 };

#define AL_DECLARE_POINTER(ret, name, params) extern JAL_PFN(name) j##name;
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
