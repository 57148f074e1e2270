// Network addresses and the one road out: NET_SendPacket, with the loopback
// queues that carry a local game's traffic, the delayed-send list that
// simulates latency, and the two forms of connectionless packet.
#include "common/net.h"

#include <stdio.h>

#include "common/common.h"
#include "common/net_local.h"
#include "common/sys.h"

const char *netSideNames[2] = { "client", "server" };

cvarEntry_t *net_showpackets;
cvarEntry_t *net_showdrop;
cvarEntry_t *net_jportCvar;

static uint16_t NET_PortToHost(uint16_t port);
static cvarEntry_t *NET_DelayCvar(int side);
static int NET_CompareAddresses(const netAddress_t *a, const netAddress_t *b, int withPort, const char *caller);

// ---------------------------------------------------------------------------
// Addresses

static uint16_t NET_PortToHost(uint16_t port)
{
    return (uint16_t)((port >> 8) | (port << 8));
}

// Equal types and hosts, and ports too when `withPort`; `caller` names the
// routine in the complaint about a type that has no comparison.
static int NET_CompareAddresses(const netAddress_t *a, const netAddress_t *b, int withPort, const char *caller)
{
    if (a->type != b->type)
        return 0;
    switch (a->type) {
    case ADDR_LOOPBACK:
        return 1;
    case ADDR_IP:
        return memcmp(a->ip, b->ip, 4) == 0 && (!withPort || a->port == b->port);
    case ADDR_IPX:
        return memcmp(a->ipx, b->ipx, 10) == 0 && (!withPort || a->port == b->port);
    default:
        Com_PrintToConsole("%s: bad address type\n", caller);
        return 0;
    }
}

int NET_CompareBaseAdr(netAddress_t a, netAddress_t b)
{
    return NET_CompareAddresses(&a, &b, 0, "NET_CompareBaseAdr");
}

int NET_CompareAdr(netAddress_t a, netAddress_t b)
{
    return NET_CompareAddresses(&a, &b, 1, "NET_CompareAdr");
}

int NET_IsLoopback(netAddress_t a)
{
    return a.type == ADDR_LOOPBACK;
}

const char *NET_FormatAddress(netAddress_t a)
{
    static char text[64];
    switch (a.type) {
    case ADDR_BOT:
        J_strncpyz(text, "bot", sizeof(text));
        break;
    case ADDR_LOOPBACK:
        J_strncpyz(text, "loopback", sizeof(text));
        break;
    case ADDR_IP:
        snprintf(text, sizeof(text), "%i.%i.%i.%i:%hu", a.ip[0], a.ip[1], a.ip[2], a.ip[3],
                 NET_PortToHost(a.port));
        break;
    default:
        // Bad and broadcast records print in the IPX form too.
        snprintf(text, sizeof(text), "%02x%02x%02x%02x.%02x%02x%02x%02x%02x%02x:%hu", a.ipx[0], a.ipx[1],
                 a.ipx[2], a.ipx[3], a.ipx[4], a.ipx[5], a.ipx[6], a.ipx[7], a.ipx[8], a.ipx[9],
                 NET_PortToHost(a.port));
        break;
    }
    text[sizeof(text) - 1] = 0;
    return text;
}

// The decimal number at the start of text, as the C library's atoi reads it
// but wrapping instead of overflowing; only its low 16 bits are used.
static unsigned NET_ParseDecimal(const char *text)
{
    while (*text == ' ' || *text == '\t')
        text++;
    int negative = 0;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    unsigned value = 0;
    while (*text >= '0' && *text <= '9')
        value = value * 10 + (unsigned)(*text++ - '0');
    return negative ? 0u - value : value;
}

int NET_ParseAddress(const char *text, netAddress_t *out)
{
    memset(out, 0, sizeof(*out));
    if (!text) {
        out->type = ADDR_BAD;
        return 0;
    }
    if (!strcmp(text, "localhost")) {
        out->type = ADDR_LOOPBACK;
        return 1;
    }

    char base[1024];
    J_strncpyz(base, text, sizeof(base));
    unsigned port = PORT_DEFAULT;
    char *colon = strchr(base, ':');
    if (colon) {
        *colon = 0;
        port = NET_ParseDecimal(colon + 1);
    }

    if (!Sys_ResolveAdr(base, out) ||
        (out->ip[0] == 255 && out->ip[1] == 255 && out->ip[2] == 255 && out->ip[3] == 255)) {
        out->type = ADDR_BAD;
        return 0;
    }
    port &= 0xFFFF;
    out->port = NET_PortToHost((uint16_t)port);
    return 1;
}

// ---------------------------------------------------------------------------
// Loopback queues

// Slots are as wide as the longest message, so that a connectionless answer
// longer than a channel packet (a status reply, say) still crosses whole.
struct loopbackSlot_t {
    byte data[MAX_MSGLEN];
    int length;
};

struct loopbackQueue_t {
    loopbackSlot_t slots[LOOPBACK_SLOTS];
    int get;
    int send;
};

static loopbackQueue_t loopbackQueues[2];

void NET_WriteLoopback(int side, int length, const void *data)
{
    if (side != NETSIDE_CLIENT && side != NETSIDE_SERVER)
        return;
    if (length < 0 || length > MAX_MSGLEN) {
        Com_DevPrint("NET_WriteLoopback: dropped a packet of %i bytes\n", length);
        return;
    }
    loopbackQueue_t *queue = &loopbackQueues[side ^ 1];
    loopbackSlot_t *slot = &queue->slots[queue->send & (LOOPBACK_SLOTS - 1)];
    memcpy(slot->data, data, length);
    slot->length = length;
    queue->send++;
}

int NET_ReadLoopback(int side, netAddress_t *from, msg_t *msg)
{
    if (side != NETSIDE_CLIENT && side != NETSIDE_SERVER)
        return 0;
    loopbackQueue_t *queue = &loopbackQueues[side];
    if (queue->send - queue->get > LOOPBACK_SLOTS)
        queue->get = queue->send - LOOPBACK_SLOTS;   // the oldest are lost

    while (queue->get < queue->send) {
        loopbackSlot_t *slot = &queue->slots[queue->get & (LOOPBACK_SLOTS - 1)];
        queue->get++;
        if (slot->length > msg->maxsize) {
            // As a socket read would: a packet larger than the reader's
            // buffer is not delivered.
            Com_PrintToConsole("Oversize packet from loopback\n");
            continue;
        }
        memcpy(msg->buffer, slot->data, slot->length);
        msg->usedSize = slot->length;
        memset(from, 0, sizeof(*from));
        from->type = ADDR_LOOPBACK;
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Delayed sends

struct delayedPacket_t {
    delayedPacket_t *next;
    int length;
    byte *data;
    netAddress_t to;
    int dueMsec;
};

static delayedPacket_t *delayedHead;
static delayedPacket_t *delayedTail;

void NET_QueueDelayedPacket(int length, const void *data, netAddress_t to, int delayMsec)
{
    if (length < 0)
        return;
    if (delayMsec > MAX_PACKET_DELAY_MS)
        delayMsec = MAX_PACKET_DELAY_MS;
    delayedPacket_t *node = (delayedPacket_t *)Z_Malloc(sizeof(delayedPacket_t));
    node->data = (byte *)Z_Malloc(length > 0 ? length : 1);
    memcpy(node->data, data, length);
    node->length = length;
    node->to = to;
    node->dueMsec = Sys_ClockMsec() + delayMsec;
    node->next = nullptr;
    // Appended at the end: packets leave in the order they were sent.
    if (delayedTail)
        delayedTail->next = node;
    else
        delayedHead = node;
    delayedTail = node;
}

void NET_FlushDelayedPackets(void)
{
    if (!delayedHead)
        return;
    int now = Sys_ClockMsec();
    while (delayedHead && delayedHead->dueMsec < now) {
        delayedPacket_t *node = delayedHead;
        delayedHead = node->next;
        if (!delayedHead)
            delayedTail = nullptr;
        Sys_SendPacket(node->length, node->data, node->to);
        Z_Free(node->data);
        Z_Free(node);
    }
}

// ---------------------------------------------------------------------------
// Sending

static cvarEntry_t *NET_DelayCvar(int side)
{
    // Registered by the start-up; looked up until it exists.
    static cvarEntry_t *delays[2];
    static const char *names[2] = { "cl_packetdelay", "sv_packetdelay" };
    if (side != NETSIDE_CLIENT && side != NETSIDE_SERVER)
        return nullptr;
    if (!delays[side])
        delays[side] = Cvar_Lookup(names[side]);
    return delays[side];
}

void NET_SendPacket(int side, int length, const void *data, netAddress_t to)
{
    const byte *bytes = (const byte *)data;
    if (NET_CvarInt(net_showpackets) && length >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFF &&
        bytes[2] == 0xFF && bytes[3] == 0xFF)
        Com_PrintToConsole("send packet %4i\n", length);

    switch (to.type) {
    case ADDR_BOT:
    case ADDR_BAD:
        return;
    case ADDR_LOOPBACK:
        NET_WriteLoopback(side, length, data);
        return;
    default:
        break;
    }

    cvarEntry_t *delay = NET_DelayCvar(side);
    if (delay && delay->intValue > 0)
        NET_QueueDelayedPacket(length, data, to, delay->intValue);
    else
        Sys_SendPacket(length, data, to);
}

// ---------------------------------------------------------------------------
// Connectionless packets

enum {
    OOB_TEXT_PACKET = 16384,
    OOB_PACKED_PACKET = 32768,
    OOB_PACK_OFFSET = 12,    // header and the first 8 data bytes ("connect ") stay plain
};

void NET_SendOutOfBandText(int side, netAddress_t to, const char *fmt, ...)
{
    static char packet[OOB_TEXT_PACKET];
    packet[0] = packet[1] = packet[2] = packet[3] = (char)0xFF;
    va_list args;
    va_start(args, fmt);
    vsnprintf(packet + 4, OOB_TEXT_PACKET - 4, fmt, args);
    va_end(args);
    // Whatever the C library does on a cut, the text ends inside its 16380 bytes.
    packet[OOB_TEXT_PACKET - 1] = 0;
    int length = 4 + (int)strlen(packet + 4);
    NET_SendPacket(side, length, packet, to);
}

void NET_SendOutOfBandPacked(int side, netAddress_t to, const byte *data, int length)
{
    static byte packet[OOB_PACKED_PACKET];
    if (length < 0 || length > OOB_PACKED_PACKET - 4) {
        Com_PrintToConsole("WARNING: NET_SendOutOfBandPacked: %i bytes do not fit a packet\n", length);
        return;
    }
    packet[0] = packet[1] = packet[2] = packet[3] = 0xFF;
    memcpy(packet + 4, data, length);

    msg_t msg;
    memset(&msg, 0, sizeof(msg));
    msg.buffer = packet;
    msg.maxsize = OOB_PACKED_PACKET;
    msg.usedSize = length + 4;
    if (!Huff_PackMessage(&msg, OOB_PACK_OFFSET)) {
        Com_PrintToConsole("WARNING: NET_SendOutOfBandPacked: %i bytes do not fit a packet\n", length);
        return;
    }
    NET_SendPacket(side, msg.usedSize, packet, to);
}
