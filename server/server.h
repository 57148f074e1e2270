// The server's entry points that the core calls.
#pragma once

#include "common/common.h"

void SV_OneTimeInit(void);
void SV_RunServerFrame(int msec);
void SV_PacketEvent(netAddress_t from, msg_t *msg);
int SV_GameConsoleCommand(void);
void SV_ShutdownServer(const char *reason);
void SV_StopGameModule(void);

// The bot library's debug polygons, drawn through the renderer's polygon
// drawer; the collision model's debug-surface hook hands over to it for
// r_debugSurface values other than 1.
void SV_BotDebugDraw(void (*drawPoly)(int color, int pointCount, float *points), int value);
