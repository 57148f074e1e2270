// Placeholder server entry points until the server lands (delete this file
// when server/ provides them).
#include "server/server.h"

void SV_OneTimeInit(void) {}
void SV_RunServerFrame(int) {}
void SV_PacketEvent(netAddress_t, msg_t *) {}
int SV_GameConsoleCommand(void) { return 0; }
void SV_ShutdownServer(const char *) {}
void SV_StopGameModule(void) {}
void SV_BotDebugDraw(void (*)(int, int, float *), int) {}
