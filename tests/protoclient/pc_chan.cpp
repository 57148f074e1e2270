// The client's half of the channel: payload masking around the engine's net
// channel, and the road out for every datagram.
//
// The engine's channel and connectionless senders address a packet through
// NET_SendPacket, which would use the engine's one socket.  Each test client
// has a socket of its own, so its packets are addressed to the loopback
// queue instead and taken out again at once, then handed to the client's own
// sender: the bytes are exactly the engine's.  Nothing else in this program
// uses the loopback queues.
#include "protoclient.h"

#include "pc_local.h"

static netAddress_t PC_LoopbackAddress(void);
static void PC_DeliverCaptured(pcClient_t *client, netAddress_t to);
static void PC_UseJport(int jport);

static netAddress_t PC_LoopbackAddress(void)
{
    netAddress_t adr;
    memset(&adr, 0, sizeof(adr));
    adr.type = ADDR_LOOPBACK;
    return adr;
}

// Packets written to the loopback address by the client side land in the
// server side's queue.
static void PC_DeliverCaptured(pcClient_t *client, netAddress_t to)
{
    static byte data[MAX_MSGLEN];
    msg_t msg;
    MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
    netAddress_t from;
    while (NET_ReadLoopback(NETSIDE_SERVER, &from, &msg))
        PC_SendRaw(client, to, data, msg.usedSize);
}

// The channel writes the value of net_jport into every client packet: each
// client's own tag is put there before its packets are built.
static void PC_UseJport(int jport)
{
    static cvarEntry_t *cvar;
    if (!cvar)
        cvar = Cvar_Lookup("net_jport");
    if (cvar && cvar->intValue == jport)
        return;
    char text[16];
    Com_sprintf(text, sizeof(text), "%i", jport);
    Cvar_SetForced("net_jport", text);
}

void PC_SendRaw(pcClient_t *client, netAddress_t to, const byte *data, int length)
{
    client->stats.packetsOut++;
    client->stats.bytesOut += length;
    if (client->send)
        client->send(client, data, length, to);
}

void PC_SendOutOfBand(pcClient_t *client, netAddress_t to, const char *text)
{
    NET_SendOutOfBandText(NETSIDE_CLIENT, PC_LoopbackAddress(), "%s", text);
    PC_DeliverCaptured(client, to);
}

void PC_SendPacked(pcClient_t *client, netAddress_t to, const byte *data, int length)
{
    NET_SendOutOfBandPacked(NETSIDE_CLIENT, PC_LoopbackAddress(), data, length);
    PC_DeliverCaptured(client, to);
}

// ---------------------------------------------------------------------------
// Masking

void PC_MaskBytes(byte *data, int start, int end, int key, const char *keyText)
{
    int j = 0;
    for (int i = start; i < end; i++) {
        // The text repeats: at its terminator the index starts over.  An
        // empty text gives the terminator every time, so the key stays.
        if (!keyText[j])
            j = 0;
        int c = (byte)keyText[j];
        if (c)
            j++;
        if (c > 127 || c == '%')
            c = '.';
        key ^= (c << (i & 1)) & 0xff;
        data[i] ^= (byte)key;
    }
}

void PC_MaskOutgoing(pcClient_t *client, msg_t *msg)
{
    if (msg->usedSize <= 12)
        return;
    // The three words the message opens with, read as the server will read
    // them: from the start, in bit-stream mode.
    int savedOob = msg->outOfBand;
    int savedRead = msg->readPos;
    int savedBit = msg->bitPos;
    msg->outOfBand = 0;
    msg->readPos = 0;
    msg->bitPos = 0;
    int serverId = MSG_GetInt32(msg);
    int messageAck = MSG_GetInt32(msg);
    int commandAck = MSG_GetInt32(msg);
    msg->outOfBand = savedOob;
    msg->readPos = savedRead;
    msg->bitPos = savedBit;

    int key = (client->challenge ^ serverId ^ messageAck) & 0xff;
    const char *text = client->serverCommands[commandAck & (PC_RELIABLE_COMMANDS - 1)];
    PC_MaskBytes(msg->buffer, 12, msg->usedSize, key, text);
}

void PC_UnmaskIncoming(pcClient_t *client, msg_t *msg)
{
    int savedOob = msg->outOfBand;
    int savedRead = msg->readPos;
    int savedBit = msg->bitPos;
    msg->outOfBand = 0;
    int reliableAck = MSG_GetInt32(msg);
    msg->outOfBand = savedOob;
    msg->readPos = savedRead;
    msg->bitPos = savedBit;

    // The low byte of the sequence number, stored little-endian.
    int key = (msg->buffer[0] ^ client->challenge) & 0xff;
    const char *text = client->reliableCommands[reliableAck & (PC_RELIABLE_COMMANDS - 1)];
    PC_MaskBytes(msg->buffer, msg->readPos + 4, msg->usedSize, key, text);
}

// ---------------------------------------------------------------------------
// Sending and receiving through the channel

void PC_NetchanSend(pcClient_t *client, msg_t *msg)
{
    MSG_WriteUInt8(msg, CLC_END);
    PC_MaskOutgoing(client, msg);

    netAddress_t remote = client->netchan.remote;
    PC_UseJport(client->jport);
    client->netchan.remote = PC_LoopbackAddress();
    Netchan_Transmit(&client->netchan, msg->usedSize, msg->buffer);
    // A long message goes out in fragments; the client sends them all at
    // once rather than leave some for later.
    while (client->netchan.unsentPending)
        Netchan_TransmitNextFragment(&client->netchan);
    client->netchan.remote = remote;
    PC_DeliverCaptured(client, remote);
}

int PC_NetchanReceive(pcClient_t *client, msg_t *msg)
{
    if (!Netchan_Receive(&client->netchan, msg))
        return 0;
    PC_UnmaskIncoming(client, msg);
    return 1;
}
