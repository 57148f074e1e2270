// The client's side of its net channel: the payload mask over every message
// in both directions, around the core's sequenced, fragmenting channel.
//
// The mask key mixes the connection's challenge, values carried in the clear
// at the head of the message, and the text of the last reliable command the
// other side acknowledged, so both ends must hold the same command texts.
// A client message keeps its first 12 bytes readable (server id and the two
// acknowledges, which give the key); a server message its first 4 payload
// bytes (the command acknowledge).
#include "client/cl_local.h"

enum {
    CL_MASK_OUTGOING_START = 12,
    CL_MASK_INCOMING_SKIP = 4,
};

void CL_MaskOutgoingPacket(msg_t *msg)
{
    if (msg->usedSize <= CL_MASK_OUTGOING_START)
        return;

    // Read the three leading words from a copy: the message itself keeps
    // its mode and cursors.
    msg_t peek = *msg;
    peek.outOfBand = 0;
    peek.readPos = 0;
    peek.bitPos = 0;
    int serverId = MSG_GetInt32(&peek);
    int messageAck = MSG_GetInt32(&peek);
    int commandAck = MSG_GetInt32(&peek);

    int key = (clConn.challenge ^ serverId ^ messageAck) & 0xff;
    const char *text = clConn.serverCommands[commandAck & (CL_RELIABLE_COMMANDS - 1)];
    Netchan_MaskBytes(msg->buffer, CL_MASK_OUTGOING_START, msg->usedSize, key, text);
}

void CL_UnmaskIncomingPacket(msg_t *msg)
{
    msg_t peek = *msg;
    MSG_SetHuffmanMode(&peek);
    int reliableAck = MSG_GetInt32(&peek);

    // The first byte is the low byte of the little-endian sequence number.
    int key = (msg->buffer[0] ^ clConn.challenge) & 0xff;
    const char *text = clConn.reliableCommands[reliableAck & (CL_RELIABLE_COMMANDS - 1)];
    int start = msg->readPos + CL_MASK_INCOMING_SKIP;
    int end = msg->usedSize < msg->maxsize ? msg->usedSize : msg->maxsize;
    Netchan_MaskBytes(msg->buffer, start, end, key, text);
}

void CL_NetchanSend(netChannel_t *chan, msg_t *msg)
{
    MSG_WriteUInt8(msg, clc_end);
    CL_MaskOutgoingPacket(msg);
    Netchan_Transmit(chan, msg->usedSize, msg->buffer);
}

void CL_NetchanSendFragment(netChannel_t *chan)
{
    Netchan_TransmitNextFragment(chan);
}

int CL_NetchanReceive(netChannel_t *chan, msg_t *msg)
{
    if (!Netchan_Receive(chan, msg))
        return 0;
    CL_UnmaskIncomingPacket(msg);
    return 1;
}
