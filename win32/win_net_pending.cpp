// Placeholder sockets until the socket layer lands (delete this file then):
// no socket is ever open, so nothing is sent or received.
#include "win32/win_local.h"

void NET_WinsockStartup(void) {}
void NET_WinsockShutdown(void) {}
void NET_ApplyConfig(int) {}
void NET_RestartCommand(void) {}
int NET_GetPacket(netAddress_t *, msg_t *) { return 0; }
void Sys_PrintLocalAddresses(void) {}
void Sys_SendPacket(int, const void *, netAddress_t) {}
int Sys_ResolveAdr(const char *, netAddress_t *) { return 0; }
int Sys_AdrIsOnLan(netAddress_t adr) { return adr.type == ADDR_LOOPBACK; }
void NET_IdleSleep(int) {}
