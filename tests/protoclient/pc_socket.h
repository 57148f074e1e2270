// Sockets of the test clients (Winsock UDP, one per client).
#pragma once

#include "protoclient.h"

int PC_SocketsInit(void);
// "a.b.c.d[:port]" or a host name ("localhost" is 127.0.0.1, never the
// engine's in-process loopback); the port defaults to 27960.
int PC_ResolveAddress(const char *text, netAddress_t *out);
// Binds a non-blocking socket (ephemeral port, 127.0.0.1 unless given) and
// makes it the client's sender.
int PC_OpenSocket(pcClient_t *client, const char *bindAddress);
void PC_CloseSocket(pcClient_t *client);
int PC_SocketPort(const pcClient_t *client);
// One waiting datagram: 1 read, 0 none, -1 one was dropped (too large).
int PC_ReceiveOne(pcClient_t *client, netAddress_t *from, msg_t *msg);
// Sleeps until a datagram waits for one of the clients or msec pass.
void PC_WaitForPackets(pcClient_t **clients, int count, int msec);
