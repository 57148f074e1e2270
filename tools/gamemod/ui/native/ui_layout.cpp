// Compile-time proof that the module's records and numbers are the engine's:
// the module declares its own copies (ui/ui_local.h, lib/jb_client.h, which
// jbcc also reads, and the generated ui_api.h), and this file holds them
// against the engine's interface headers.  It defines nothing.
#include <stddef.h>
#include <stdint.h>

namespace uim {
#include "ui_local.h"
}

#include "client/ui_api.h"
#include "client/cl_local.h"

#define JB_SAME_NUMBER(name) static_assert((int)uim::name == (int)::name, #name)

// every entry and system call number the generator copied
#include "ui_api_check.inc"

static_assert(sizeof(uim::uiClientState) == sizeof(uiConnState_t), "client state");
static_assert(offsetof(uim::uiClientState, serverName) == offsetof(uiConnState_t, serverName), "server name");
static_assert(offsetof(uim::uiClientState, serverMessage) == offsetof(uiConnState_t, serverMessage),
              "server message");
static_assert(sizeof(uim::jbGLConfig) == sizeof(GLConfiguration), "GL configuration");
static_assert(offsetof(uim::jbGLConfig, videoHeight) == offsetof(GLConfiguration, videoHeight), "video height");
static_assert((int)uim::JB_CATCH_UI == (int)CATCH_UI, "key catcher");
static_assert((int)uim::JB_CA_ACTIVE == (int)CLS_ACTIVE, "connection state");
static_assert((int)uim::JB_CA_CONNECTING == (int)CLS_CONNECTING, "connection state");
