// Network addresses, the loopback queues, delayed sends and the net channel.
// (Extended by the message-layer work; the types below are shared with the
// platform sockets and the event queue.)
#pragma once

#include "common/j_shared.h"

struct msg_t;

enum netAddressType_t {
    ADDR_BOT = 0,
    ADDR_BAD = 1,
    ADDR_LOOPBACK = 2,
    ADDR_BROADCAST = 3,
    ADDR_IP = 4,
    ADDR_IPX = 5,
    ADDR_IPX_BROADCAST = 6,
};

// Passed by value as five 32-bit words; also the first 20 bytes of a packet
// event's data block.
struct netAddress_t {
    int type;         // netAddressType_t
    byte ip[4];
    byte ipx[10];     // network (4) then node (6)
    uint16_t port;    // network byte order
};
static_assert(sizeof(netAddress_t) == 20, "packet event layout");

enum netSide_t {
    NETSIDE_CLIENT = 0,
    NETSIDE_SERVER = 1,
};

void NET_FlushDelayedPackets(void);
int NET_ReadLoopback(int side, netAddress_t *from, msg_t *msg);
void NET_WriteLoopback(int side, int length, const void *data);
void NET_SendPacket(int side, int length, const void *data, netAddress_t to);
int NET_CompareAdr(netAddress_t a, netAddress_t b);
int NET_CompareBaseAdr(netAddress_t a, netAddress_t b);
int NET_IsLoopback(netAddress_t a);
const char *NET_FormatAddress(netAddress_t a);
int NET_ParseAddress(const char *text, netAddress_t *out);
void NET_SendOutOfBandText(int side, netAddress_t to, const char *fmt, ...) J_PRINTF(3, 4);
void NET_SendOutOfBandPacked(int side, netAddress_t to, const byte *data, int length);
void Netchan_RegisterCvars(int startupMsec);
