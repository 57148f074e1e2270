// Platform-layer internals shared between the win32/ files.
#pragma once

#include "common/sys.h"
#include "common/msg.h"

// Sockets (win_net.cpp)
void NET_WinsockStartup(void);
void NET_WinsockShutdown(void);
void NET_ApplyConfig(int enable);
void NET_RestartCommand(void);
int NET_GetPacket(netAddress_t *from, msg_t *msg);
void Sys_PrintLocalAddresses(void);

// Input (win_input.cpp)
void IN_StartInput(void);
void IN_StopInput(void);
void IN_RestartCommand(void);
void IN_PerFrame(void);
