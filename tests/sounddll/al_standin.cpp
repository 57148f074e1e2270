// An OpenAL library that has every entry point the engine binds (or all but
// alcGetIntegerv) and does nothing: each answers zero, so no device opens.
#include "client/snd_al.h"

template <class T> static T Zero() { return T(); }
template <> void Zero<void>() {}

#ifdef AL_STANDIN_WITHOUT_GET_INTEGERV
// Exported under another name: the binding finds no alcGetIntegerv.
#define alcGetIntegerv alcGetIntegervLeftOut
#endif

#define AL_STANDIN(ret, name, params) \
    extern "C" __declspec(dllexport) ret __cdecl name params { return Zero<ret>(); }
AL_ENTRY_POINTS(AL_STANDIN)
