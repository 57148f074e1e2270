// Network addresses, the loopback queues, delayed sends, connectionless
// packets and the net channel.  Every outgoing datagram leaves through
// NET_SendPacket; sockets themselves are the platform layer's (Sys_SendPacket,
// Sys_ResolveAdr in common/sys.h).
#pragma once

#include "common/j_shared.h"
#include "common/msg.h"

enum netAddressType_t {
    ADDR_BOT = 0,              // a bot client with no socket; sends are dropped
    ADDR_BAD = 1,              // unresolved or invalid; sends are dropped
    ADDR_LOOPBACK = 2,         // the other side of this process
    ADDR_BROADCAST = 3,        // IPv4 broadcast to the record's port
    ADDR_IP = 4,
    ADDR_IPX = 5,
    ADDR_IPX_BROADCAST = 6,
};

// Passed by value as five 32-bit words; also the first 20 bytes of a packet
// event's data block.
struct netAddress_t {
    int type;         // netAddressType_t
    byte ip[4];       // dotted order
    byte ipx[10];     // network (4) then node (6)
    uint16_t port;    // network byte order
};
static_assert(sizeof(netAddress_t) == 20, "packet event layout");

enum { PROTOCOL_VERSION = 68 };

// Server-to-client message ops.
enum svcOp_t {
    svc_bad = 0,
    svc_nop = 1,
    svc_gamestate = 2,
    svc_configstring = 3,    // only inside a game state
    svc_baseline = 4,        // only inside a game state
    svc_serverCommand = 5,
    svc_download = 6,
    svc_snapshot = 7,
    svc_end = 8,             // ends the op list and the game state's records
};

// Client-to-server message ops.
enum clcOp_t {
    clc_bad = 0,
    clc_nop = 1,
    clc_move = 2,            // delta against the snapshot the client holds
    clc_moveFresh = 3,       // without delta
    clc_command = 4,
    clc_end = 5,
};

// Selects the loopback queue, the packet-delay cvar and whether the channel
// header carries the port tag.
enum netSide_t {
    NETSIDE_CLIENT = 0,
    NETSIDE_SERVER = 1,
};

extern const char *netSideNames[2];   // "client", "server"

enum {
    PORT_DEFAULT = 27960,
    MAX_PACKET_DELAY_MS = 999,
    LOOPBACK_SLOTS = 16,
    MAX_PACKETLEN = 1400,          // packet buffer of the channel
    FRAGMENT_SIZE = 1300,          // payload of one fragment; messages this long or longer are cut
};

// Addresses.  NET_FormatAddress returns a static buffer reused by every call.
int NET_CompareAdr(netAddress_t a, netAddress_t b);
int NET_CompareBaseAdr(netAddress_t a, netAddress_t b);
int NET_IsLoopback(netAddress_t a);
const char *NET_FormatAddress(netAddress_t a);
// "localhost" exactly is the loopback address; otherwise host[:port], the
// host resolved by the platform, the port 27960 when none is given.
int NET_ParseAddress(const char *text, netAddress_t *out);

// Loopback queues: the queue of a side holds the packets addressed to it.
// NET_WriteLoopback puts a packet into the queue of the other side.
int NET_ReadLoopback(int side, netAddress_t *from, msg_t *msg);
void NET_WriteLoopback(int side, int length, const void *data);

// Delayed sends (cl_packetdelay / sv_packetdelay, at most 999 ms).
void NET_QueueDelayedPacket(int length, const void *data, netAddress_t to, int delayMsec);
void NET_FlushDelayedPackets(void);

void NET_SendPacket(int side, int length, const void *data, netAddress_t to);
// Connectionless packets: four 0xFF bytes, then the text (at most 16379
// characters, the terminator not sent), or the data Huffman-packed from byte
// 12 of the packet on.
void NET_SendOutOfBandText(int side, netAddress_t to, const char *fmt, ...) J_PRINTF(3, 4);
void NET_SendOutOfBandPacked(int side, netAddress_t to, const byte *data, int length);

// Registers showpackets, showdrop and net_jport (its default the start-up
// clock & 65535).
void Netchan_RegisterCvars(int startupMsec);

// ---------------------------------------------------------------------------
// The net channel: sequence numbers, drop counts, fragments of 1300 bytes.
// No retransmission and no compression: the layers above own those.
struct netChannel_t {
    int side;                 // netSide_t
    int droppedCount;         // sequences skipped before the last accepted packet
    netAddress_t remote;
    int jport;                // port tag given at opening
    int inSequence;           // last accepted incoming sequence
    int outSequence;          // next outgoing sequence; starts at 1
    int fragSequence;         // sequence of the message being reassembled
    int fragmentLength;       // bytes reassembled so far
    byte fragmentData[MAX_MSGLEN];
    int unsentPending;        // a message is still going out in fragments
    int unsentOffset;
    int unsentSize;
    byte unsentData[MAX_MSGLEN];
};

void Netchan_Open(int side, netChannel_t *chan, netAddress_t remote, int jport);
// A length above 16384 is the drop error "Netchan_Transmit: length = %i".
// Messages of 1300 bytes or more go out as fragments: the first at once, the
// rest through Netchan_TransmitNextFragment while unsentPending is set.
void Netchan_Transmit(netChannel_t *chan, int length, const byte *data);
void Netchan_TransmitNextFragment(netChannel_t *chan);
// True when the packet held in msg completes a message; the read position is
// then just after the channel header (raw mode; the caller switches to
// bit-stream mode).  Stale, duplicate, out-of-order, truncated and oversize
// packets and fragments are refused and leave the channel usable.
int Netchan_Receive(netChannel_t *chan, msg_t *msg);

// The payload mask both ends put over sequenced messages: bytes from..to-1
// are XORed with a running key that each step mixes with the next
// character of the key text (from its start again after its terminator;
// bytes above 127 and '%' count as '.') shifted by the position's low bit.
// Applying it twice with the same key and text restores the bytes.
void Netchan_MaskBytes(byte *data, int from, int to, int key, const char *text);
