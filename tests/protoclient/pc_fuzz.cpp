// Mutated sequenced packets for robustness tests of the server: each one
// passes the channel (right sequence and port tag) so that it reaches the
// server's message parser, with a payload that is anything from subtly to
// wildly wrong.  Deterministic for a seed.
#include "pc_fuzz.h"

#include "pc_local.h"

static unsigned PC_Random(unsigned *state)
{
    // xorshift32: small, seeded, the same on every machine.
    unsigned x = *state ? *state : 0x9e3779b9u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return x;
}

static void PC_RandomText(unsigned *rng, char *out, int size)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789 \"\\;%/.:@-_\n\t\x7f\x80\xff";
    int length = (int)(PC_Random(rng) % (unsigned)size);
    // Some texts at the limits of the string readers.
    if (PC_Random(rng) % 8 == 0)
        length = size - 1;
    for (int i = 0; i < length; i++)
        out[i] = alphabet[PC_Random(rng) % (sizeof(alphabet) - 1)];
    out[length] = 0;
}

// Words the server's client-command table and game module know, with junk
// arguments: the handlers' argument checks are what is under test.
static const char *const pcFuzzCommands[] = {
    "userinfo", "cp", "vdr", "download", "nextdl", "stopdl", "donedl", "say", "team", "follow",
    "callvote", "vote", "kill", "give", "noclip", "where", "tell", "score", "levelshot", "god",
};

static void PC_FuzzHeader(pcClient_t *client, msg_t *msg, unsigned *rng)
{
    int r = (int)(PC_Random(rng) % 16);
    // Mostly the right header, so the parser gets past it.
    MSG_WriteInt32(msg, r == 0 ? (int)PC_Random(rng) : client->serverId);
    MSG_WriteInt32(msg, r == 1 ? (int)PC_Random(rng) : (r == 2 ? -1 : client->serverMessageSequence));
    MSG_WriteInt32(msg, r == 3 ? (int)PC_Random(rng) : client->serverCommandSequence);
}

static void PC_FuzzOps(pcClient_t *client, msg_t *msg, unsigned *rng)
{
    int ops = 1 + (int)(PC_Random(rng) % 6);
    for (int k = 0; k < ops && msg->usedSize < MAX_MSGLEN - 2048; k++) {
        int kind = (int)(PC_Random(rng) % 8);
        char text[MAX_STRING_CHARS];
        switch (kind) {
        case 0: {
            // A client command, numbered right (so it runs) or wrong.
            MSG_WriteUInt8(msg, CLC_CLIENT_COMMAND);
            int sequence = client->reliableSequence + 1;
            if (PC_Random(rng) % 4 == 0)
                sequence += (int)(PC_Random(rng) % 5) - 2;
            MSG_WriteInt32(msg, sequence);
            char args[600];
            PC_RandomText(rng, args, sizeof(args));
            Com_sprintf(text, sizeof(text), "%s %s",
                        pcFuzzCommands[PC_Random(rng) % (sizeof(pcFuzzCommands) / sizeof(pcFuzzCommands[0]))], args);
            MSG_WriteString(msg, text);
            break;
        }
        case 1:
        case 2: {
            // Moves with any count and random bits for the commands.
            MSG_WriteUInt8(msg, kind == 1 ? CLC_MOVE : CLC_MOVE_NO_DELTA);
            MSG_WriteUInt8(msg, (int)(PC_Random(rng) % 40));
            int bits = (int)(PC_Random(rng) % 600);
            for (int b = 0; b < bits; b++)
                MSG_WriteBits(msg, (int)(PC_Random(rng) & 1), 1);
            break;
        }
        case 3: {
            // A well-formed move block under a wrong key.
            MSG_WriteUInt8(msg, CLC_MOVE);
            int count = 1 + (int)(PC_Random(rng) % 32);
            MSG_WriteUInt8(msg, count);
            netUserCmd_t from, to;
            memset(&from, 0, sizeof(from));
            for (int i = 0; i < count; i++) {
                to.cmdTime = (int)PC_Random(rng);
                for (int a = 0; a < 3; a++)
                    to.aimAngles[a] = (int)PC_Random(rng);
                to.buttonBits = (int)PC_Random(rng);
                to.weaponNum = (unsigned char)PC_Random(rng);
                to.moveForward = (signed char)PC_Random(rng);
                to.moveRight = (signed char)PC_Random(rng);
                to.moveUp = (signed char)PC_Random(rng);
                MSG_WriteDeltaUserCommandKeyed(msg, (int)PC_Random(rng), &from, &to);
                from = to;
            }
            break;
        }
        case 4:
            // An unknown or out-of-place operation.
            MSG_WriteUInt8(msg, (int)(PC_Random(rng) % 256));
            break;
        case 5: {
            int n = (int)(PC_Random(rng) % 64);
            for (int i = 0; i < n; i++)
                MSG_WriteUInt8(msg, (int)(PC_Random(rng) & 255));
            break;
        }
        case 6:
            MSG_WriteUInt8(msg, CLC_END);
            break;
        default: {
            // A string with no terminator before the end of the message.
            MSG_WriteUInt8(msg, CLC_CLIENT_COMMAND);
            MSG_WriteInt32(msg, client->reliableSequence + 1);
            int n = 1 + (int)(PC_Random(rng) % 2000);
            for (int i = 0; i < n; i++)
                MSG_WriteUInt8(msg, 'a' + (int)(PC_Random(rng) % 26));
            return;
        }
        }
    }
}

void PC_FuzzPacket(pcClient_t *client, unsigned *rng)
{
    static byte data[MAX_MSGLEN];
    msg_t msg;
    int shape = (int)(PC_Random(rng) % 10);

    if (shape <= 5) {
        // A structured payload, masked and sent like any client message.
        MSG_InitBuffer(&msg, data, sizeof(data));
        PC_FuzzHeader(client, &msg, rng);
        PC_FuzzOps(client, &msg, rng);
        PC_NetchanSend(client, &msg);
        return;
    }

    if (shape <= 7) {
        // A real client message with bytes flipped or cut after masking.
        MSG_InitBuffer(&msg, data, sizeof(data));
        PC_BuildPacketMessage(client, &msg);
        MSG_WriteUInt8(&msg, CLC_END);
        PC_MaskOutgoing(client, &msg);
        int flips = 1 + (int)(PC_Random(rng) % 8);
        for (int i = 0; i < flips && msg.usedSize > 0; i++)
            msg.buffer[PC_Random(rng) % (unsigned)msg.usedSize] ^= (byte)(1u << (PC_Random(rng) % 8));
        if (PC_Random(rng) % 3 == 0)
            msg.usedSize = (int)(PC_Random(rng) % (unsigned)(msg.usedSize + 1));
        static byte packet[MAX_PACKETLEN];
        int n = 0;
        int sequence = client->netchan.outSequence++;
        memcpy(packet, &sequence, 4);
        n = 4;
        packet[n++] = (byte)client->jport;
        packet[n++] = (byte)(client->jport >> 8);
        int length = msg.usedSize < MAX_PACKETLEN - n ? msg.usedSize : MAX_PACKETLEN - n;
        memcpy(packet + n, msg.buffer, length);
        PC_SendRaw(client, client->netchan.remote, packet, n + length);
        return;
    }

    // Channel-level: fragments with wild offsets and lengths, or a sequence
    // from the past.
    static byte packet[MAX_PACKETLEN];
    int sequence = client->netchan.outSequence;
    if (shape == 8) {
        sequence |= (int)0x80000000u;
        client->netchan.outSequence++;
    } else {
        sequence = (int)(PC_Random(rng) % (unsigned)(sequence + 1));
    }
    memcpy(packet, &sequence, 4);
    int n = 4;
    packet[n++] = (byte)client->jport;
    packet[n++] = (byte)(client->jport >> 8);
    if (shape == 8) {
        int start = (int)(PC_Random(rng) % 20000) - 1000;
        int length = (int)(PC_Random(rng) % 3000) - 500;
        packet[n++] = (byte)start;
        packet[n++] = (byte)(start >> 8);
        packet[n++] = (byte)length;
        packet[n++] = (byte)(length >> 8);
    }
    int junk = (int)(PC_Random(rng) % (unsigned)(MAX_PACKETLEN - n));
    for (int i = 0; i < junk; i++)
        packet[n++] = (byte)PC_Random(rng);
    PC_SendRaw(client, client->netchan.remote, packet, n);
}

struct pcFuzzArgs {
    int count;
    unsigned *rng;
};

static void PC_FuzzBody(pcClient_t *client, void *arg)
{
    pcFuzzArgs *a = (pcFuzzArgs *)arg;
    for (int i = 0; i < a->count && client->state >= PCS_CONNECTED; i++)
        PC_FuzzPacket(client, a->rng);
}

void PC_Fuzz(pcClient_t *client, int count, unsigned *rng)
{
    pcFuzzArgs args = { count, rng };
    PC_RunGuarded(client, PC_FuzzBody, &args);
}
