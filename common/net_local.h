// Folder-internal state shared by the address and channel code.
#pragma once

#include "common/cvar.h"

// Registered by Netchan_RegisterCvars; null before that (read as 0).
extern cvarEntry_t *net_showpackets;
extern cvarEntry_t *net_showdrop;
extern cvarEntry_t *net_jportCvar;

static inline int NET_CvarInt(const cvarEntry_t *cvar)
{
    return cvar ? cvar->intValue : 0;
}
