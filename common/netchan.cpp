// The net channel: turns datagrams into a sequenced stream of messages.
//
// Packet header, raw little-endian: sequence (32 bits; bit 31 marks a
// fragment), the client's port tag (16 bits, client-to-server only), and for
// fragments their start and length (16 bits each).  All fragments of a
// message carry its sequence; a fragment shorter than 1300 bytes ends the
// message, so a message whose length is a multiple of 1300 ends with an
// empty one.
#include "common/net.h"

#include "common/common.h"
#include "common/net_local.h"

enum {
    FRAGMENT_BIT = (int)0x80000000u,
};

static const char *Netchan_SideName(const netChannel_t *chan);
static int Netchan_TraceDrops(void);

void Netchan_RegisterCvars(int startupMsec)
{
    net_showpackets = Cvar_Get("showpackets", "0", CVF_TEMP);
    net_showdrop = Cvar_Get("showdrop", "0", CVF_TEMP);
    char text[16];
    Com_sprintf(text, sizeof(text), "%i", startupMsec & 0xFFFF);
    net_jportCvar = Cvar_Get("net_jport", text, CVF_INIT);
}

static const char *Netchan_SideName(const netChannel_t *chan)
{
    return (chan->side == NETSIDE_CLIENT || chan->side == NETSIDE_SERVER) ? netSideNames[chan->side] : "?";
}

static int Netchan_TraceDrops(void)
{
    return NET_CvarInt(net_showdrop) || NET_CvarInt(net_showpackets);
}

void Netchan_Open(int side, netChannel_t *chan, netAddress_t remote, int jport)
{
    memset(chan, 0, sizeof(*chan));
    chan->side = side;
    chan->remote = remote;
    chan->jport = jport;
    chan->inSequence = 0;
    chan->outSequence = 1;
}

void Netchan_TransmitNextFragment(netChannel_t *chan)
{
    if (!chan->unsentPending)
        return;
    byte buffer[MAX_PACKETLEN];
    msg_t send;
    MSG_InitBufferOutOfBand(&send, buffer, sizeof(buffer));
    MSG_WriteInt32(&send, chan->outSequence | FRAGMENT_BIT);
    if (chan->side == NETSIDE_CLIENT)
        MSG_WriteInt16(&send, NET_CvarInt(net_jportCvar));

    int length = chan->unsentSize - chan->unsentOffset;
    if (length > FRAGMENT_SIZE)
        length = FRAGMENT_SIZE;
    if (length < 0)
        length = 0;
    MSG_WriteInt16(&send, chan->unsentOffset);
    MSG_WriteInt16(&send, length);
    // Header at most 10 bytes plus 1300: always fits the 1400-byte packet.
    memcpy(send.buffer + send.usedSize, chan->unsentData + chan->unsentOffset, length);
    send.usedSize += length;

    NET_SendPacket(chan->side, send.usedSize, send.buffer, chan->remote);

    if (NET_CvarInt(net_showpackets))
        Com_PrintToConsole("%s send %4i : s=%i fragment=%i,%i\n", Netchan_SideName(chan), send.usedSize,
                           chan->outSequence, chan->unsentOffset, length);

    chan->unsentOffset += length;
    if (chan->unsentOffset == chan->unsentSize && length != FRAGMENT_SIZE) {
        chan->outSequence++;
        chan->unsentPending = 0;
    }
}

void Netchan_Transmit(netChannel_t *chan, int length, const byte *data)
{
    if (length < 0 || length > MAX_MSGLEN)
        Com_RaiseError(ERRLVL_DROP, "Netchan_Transmit: length = %i", length);
    chan->unsentOffset = 0;

    if (length >= FRAGMENT_SIZE) {
        chan->unsentPending = 1;
        chan->unsentSize = length;
        memcpy(chan->unsentData, data, length);
        Netchan_TransmitNextFragment(chan);
        return;
    }

    byte buffer[MAX_PACKETLEN];
    msg_t send;
    MSG_InitBufferOutOfBand(&send, buffer, sizeof(buffer));
    MSG_WriteInt32(&send, chan->outSequence);
    chan->outSequence++;
    if (chan->side == NETSIDE_CLIENT)
        MSG_WriteInt16(&send, NET_CvarInt(net_jportCvar));
    memcpy(send.buffer + send.usedSize, data, length);
    send.usedSize += length;

    NET_SendPacket(chan->side, send.usedSize, send.buffer, chan->remote);

    if (NET_CvarInt(net_showpackets))
        Com_PrintToConsole("%s send %4i : s=%i ack=%i\n", Netchan_SideName(chan), send.usedSize,
                           chan->outSequence - 1, chan->inSequence);
}

int Netchan_Receive(netChannel_t *chan, msg_t *msg)
{
    MSG_StartReadingOutOfBand(msg);
    int sequence = MSG_GetInt32(msg);
    if (chan->side == NETSIDE_SERVER)
        MSG_GetInt16(msg);   // the client's port tag, already matched by the caller

    int fragmented = (sequence & FRAGMENT_BIT) != 0;
    int fragmentStart = 0;
    int fragmentLength = 0;
    if (fragmented) {
        sequence &= ~FRAGMENT_BIT;
        fragmentStart = MSG_GetInt16(msg);
        fragmentLength = MSG_GetInt16(msg);
    }

    // A datagram shorter than its own header has nothing trustworthy in it.
    if (msg->readPos > msg->usedSize) {
        if (Netchan_TraceDrops())
            Com_PrintToConsole("%s:Truncated packet header\n", NET_FormatAddress(chan->remote));
        return 0;
    }

    if (NET_CvarInt(net_showpackets)) {
        if (fragmented)
            Com_PrintToConsole("%s recv %4i : s=%i fragment=%i,%i\n", Netchan_SideName(chan), msg->usedSize,
                               sequence, fragmentStart, fragmentLength);
        else
            Com_PrintToConsole("%s recv %4i : s=%i\n", Netchan_SideName(chan), msg->usedSize, sequence);
    }

    if (sequence <= chan->inSequence) {
        if (Netchan_TraceDrops())
            Com_PrintToConsole("%s:Out of order packet %i at %i\n", NET_FormatAddress(chan->remote), sequence,
                               chan->inSequence);
        return 0;
    }

    chan->droppedCount = sequence - chan->inSequence - 1;
    if (chan->droppedCount > 0 && Netchan_TraceDrops())
        Com_PrintToConsole("%s:Dropped %i packets at %i\n", NET_FormatAddress(chan->remote), chan->droppedCount,
                           sequence);

    if (!fragmented) {
        chan->inSequence = sequence;
        return 1;
    }

    if (sequence != chan->fragSequence) {
        chan->fragSequence = sequence;
        chan->fragmentLength = 0;
    }

    // Lost or repeated fragments break the chain; wait for a new message.
    if (fragmentStart != chan->fragmentLength) {
        if (Netchan_TraceDrops())
            Com_PrintToConsole("%s:Dropped a message fragment\n", NET_FormatAddress(chan->remote));
        return 0;
    }

    // A fragment longer than the fragment size is not from a sound peer (and
    // would be taken for the last one).
    if (fragmentLength < 0 || fragmentLength > FRAGMENT_SIZE ||
        msg->readPos + fragmentLength > msg->usedSize ||
        chan->fragmentLength + fragmentLength > MAX_MSGLEN) {
        if (Netchan_TraceDrops())
            Com_PrintToConsole("%s:illegal fragment length\n", NET_FormatAddress(chan->remote));
        return 0;
    }

    memcpy(chan->fragmentData + chan->fragmentLength, msg->buffer + msg->readPos, fragmentLength);
    chan->fragmentLength += fragmentLength;

    if (fragmentLength == FRAGMENT_SIZE)
        return 0;   // more to come

    if (4 + chan->fragmentLength > msg->maxsize) {
        Com_PrintToConsole("%s:fragmentLength %i > msg->maxsize\n", NET_FormatAddress(chan->remote),
                           chan->fragmentLength);
        return 0;
    }

    // Hand over the whole message as if it had come in one packet.
    msg->buffer[0] = (byte)sequence;
    msg->buffer[1] = (byte)(sequence >> 8);
    msg->buffer[2] = (byte)(sequence >> 16);
    msg->buffer[3] = (byte)(sequence >> 24);
    memcpy(msg->buffer + 4, chan->fragmentData, chan->fragmentLength);
    msg->usedSize = chan->fragmentLength + 4;
    msg->readPos = 4;
    msg->bitPos = 32;
    chan->fragmentLength = 0;
    chan->inSequence = sequence;
    return 1;
}

// ---------------------------------------------------------------------------
// Payload masking

void Netchan_MaskBytes(byte *data, int from, int to, int key, const char *text)
{
    int index = 0;
    for (int i = from; i < to; i++) {
        if (!text[index])
            index = 0;
        int c = (unsigned char)text[index];
        if (c > 127 || c == '%')
            c = '.';
        key = (key ^ (c << (i & 1))) & 0xff;
        data[i] ^= (byte)key;
        // An empty text stays on its terminator: stepping past it would
        // read beyond the text.
        if (text[index])
            index++;
    }
}
