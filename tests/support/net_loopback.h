// The loopback side of the network layer for the unit tests: the address
// that names it, the packets waiting in one side's queue, and IPv4
// addresses of peers that are not there.
#pragma once

#include <vector>

#include "common/common.h"

static inline netAddress_t Test_LoopbackAddress(void)
{
    netAddress_t adr = {};
    adr.type = ADDR_LOOPBACK;
    return adr;
}

// a.b.c.d:port (the port in host order).
static inline netAddress_t Test_IpAddress(int a, int b, int c, int d, int port)
{
    netAddress_t adr = {};
    adr.type = ADDR_IP;
    adr.ip[0] = (byte)a;
    adr.ip[1] = (byte)b;
    adr.ip[2] = (byte)c;
    adr.ip[3] = (byte)d;
    adr.port = Swap_Bytes16((uint16_t)port);
    return adr;
}

// Takes every packet waiting in that side's loopback queue, oldest first.
static inline std::vector<std::vector<byte>> Test_DrainLoopback(int side)
{
    std::vector<std::vector<byte>> packets;
    static byte data[MAX_MSGLEN];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    netAddress_t from;
    while (NET_ReadLoopback(side, &from, &msg))
        packets.emplace_back(data, data + msg.usedSize);
    return packets;
}
