// The common core's chief header: what every other folder may call.
#pragma once

#include "common/j_shared.h"
#include "common/j_math.h"
#include "common/memory.h"
#include "common/console.h"
#include "common/cmd.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/completion.h"
#include "common/checksum.h"
#include "common/msg.h"
#include "common/net.h"

// The version text and its parts.
#define JEXAL_BUILD_NAME "Pelvo 1.0.a"
#define JEXAL_PLATFORM "win_msvc-x86"
#define JEXAL_BASEGAME "basej3"
#define JEXAL_CONFIG_FILE "j3config.cfg"
