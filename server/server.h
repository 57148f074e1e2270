// The server's entry points that the core calls.
#pragma once

#include "common/common.h"

void SV_OneTimeInit(void);
void SV_RunServerFrame(int msec);
void SV_PacketEvent(netAddress_t from, msg_t *msg);
int SV_GameConsoleCommand(void);
void SV_ShutdownServer(const char *reason);
void SV_StopGameModule(void);
