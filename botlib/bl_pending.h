// Declarations of library functions whose owners have not landed them yet;
// bl_pending.cpp holds their stubs.  An owner deletes both when the real
// function lands in its own header and file.
#pragma once

#include "botlib/bl_local.h"
