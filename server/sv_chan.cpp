// The server's side of each client channel: payload scrambling in both
// directions and the queue of whole messages waiting behind the fragments of
// a long one.
//
// The scramble key starts from values both ends know (the connect challenge,
// the sequence, the acknowledges) and runs over the text of the last
// reliable command each side acknowledged, so a peer that missed commands
// cannot form it.  The leading bytes stay readable: 4 of a server message
// (the command acknowledge), 12 of a client message (server id and the two
// acknowledges, which give the key).
#include "server/server_local.h"

enum {
    SV_SCRAMBLE_START = 4,      // server messages: bytes kept in the clear
    SV_UNSCRAMBLE_START = 12,   // client messages, after the channel header
};

static void SV_ScrambleWithText(msg_t *msg, serverClient *cl, const char *text)
{
    if (msg->usedSize < SV_SCRAMBLE_START)
        return;
    int key = (cl->netchan.outSequence ^ cl->challenge) & 0xff;
    Netchan_MaskBytes(msg->buffer, SV_SCRAMBLE_START, msg->usedSize, key, text);
}

void SV_ScrambleOutgoing(msg_t *msg, serverClient *cl)
{
    SV_ScrambleWithText(msg, cl, cl->clientCommandText);
}

void SV_UnscrambleIncoming(serverClient *cl, msg_t *msg)
{
    // Peek at the three leading words without moving the read position.
    msg_t peek = *msg;
    MSG_SetHuffmanMode(&peek);
    int serverId = MSG_GetInt32(&peek);
    int messageAck = MSG_GetInt32(&peek);
    int reliableAck = MSG_GetInt32(&peek);

    int key = (cl->challenge ^ serverId ^ messageAck) & 0xff;
    const char *text = cl->commandRing[reliableAck & (MAX_RELIABLE_COMMANDS - 1)];
    int start = msg->readPos + SV_UNSCRAMBLE_START;
    if (start < 0)
        return;
    int end = msg->usedSize < msg->maxsize ? msg->usedSize : msg->maxsize;
    Netchan_MaskBytes(msg->buffer, start, end, key, text);
}

// ---------------------------------------------------------------------------
// The send queue

static void SV_RequireQueue(serverClient *cl)
{
    if (!cl->sendQueueTail)
        Com_RaiseError(ERRLVL_DROP, "netchan queue is not properly initialized in SV_Netchan_TransmitNextFragment\n");
}

void SV_FreeSendQueue(serverClient *cl)
{
    queuedMessage *q = cl->sendQueueHead;
    while (q) {
        queuedMessage *next = q->next;
        Z_Free(q);
        q = next;
    }
    cl->sendQueueHead = nullptr;
    cl->sendQueueTail = &cl->sendQueueHead;
}

void SV_Netchan_TransmitNextFragment(serverClient *cl)
{
    Netchan_TransmitNextFragment(&cl->netchan);
    if (cl->netchan.unsentPending)
        return;
    SV_RequireQueue(cl);
    queuedMessage *q = cl->sendQueueHead;
    if (!q)
        return;
    Com_DevPrint("#462 Netchan_TransmitNextFragment: popping a queued message for transmit\n");
    // Scrambled now, with the sequence it will actually carry and the
    // command text of the acknowledge it was built with.
    SV_ScrambleWithText(&q->msg, cl, q->commandText);
    Netchan_Transmit(&cl->netchan, q->msg.usedSize, q->msg.buffer);
    cl->sendQueueHead = q->next;
    if (cl->sendQueueHead) {
        Com_DevPrint("#462 Netchan_TransmitNextFragment: remaining queued message\n");
    } else {
        Com_DevPrint("#462 Netchan_TransmitNextFragment: emptied queue\n");
        cl->sendQueueTail = &cl->sendQueueHead;
    }
    Z_Free(q);
}

void SV_Netchan_Transmit(serverClient *cl, msg_t *msg)
{
    MSG_WriteUInt8(msg, svc_end);
    if (msg->hasOverflowed) {
        // No room was left for the end op: send the acknowledge alone
        // rather than a message the client cannot parse.
        Com_PrintToConsole("WARNING: SV_Netchan_Transmit: message overflowed for %s\n", cl->name);
        MSG_ResetBuffer(msg);
        MSG_WriteInt32(msg, cl->clientCommandSequence);
        MSG_WriteUInt8(msg, svc_end);
    }
    // A message goes behind any that still wait, not only behind unsent
    // fragments: otherwise it could overtake queued ones once the fragments
    // are out, and the client would get snapshots out of order.
    if (cl->netchan.unsentPending || cl->sendQueueHead) {
        SV_RequireQueue(cl);
        Com_DevPrint("#462 SV_Netchan_Transmit: unsent fragments, stacked\n");
        queuedMessage *q = (queuedMessage *)Z_Malloc((int)sizeof(queuedMessage));
        MSG_Copy(&q->msg, q->data, (int)sizeof(q->data), msg);
        J_strncpyz(q->commandText, cl->clientCommandText, sizeof(q->commandText));
        q->next = nullptr;
        *cl->sendQueueTail = q;
        cl->sendQueueTail = &q->next;
        if (cl->netchan.unsentPending)
            Netchan_TransmitNextFragment(&cl->netchan);
        else
            SV_Netchan_TransmitNextFragment(cl);
        return;
    }
    SV_ScrambleOutgoing(msg, cl);
    Netchan_Transmit(&cl->netchan, msg->usedSize, msg->buffer);
}

// How far ahead of the last accepted sequence a packet from a new port may
// be: a few seconds of a client's packets at the usual packet rates.  The
// channel itself takes any larger number, and a forged one would leave the
// real client's packets "out of order" until it timed out.
enum { SV_PORT_MOVE_WINDOW = 128 };

int SV_NetchanAcceptsNewPort(serverClient *cl, const msg_t *msg)
{
    // Judged on a copy: the channel, the client and the packet stay as
    // they are whatever the verdict.
    static byte data[MAX_MSGLEN + 16];
    if (msg->usedSize < 0 || msg->usedSize > (int)sizeof(data))
        return 0;
    memcpy(data, msg->buffer, (size_t)msg->usedSize);
    msg_t copy = *msg;
    copy.buffer = data;
    copy.maxsize = (int)sizeof(data);
    MSG_StartReadingOutOfBand(&copy);
    int sequence = MSG_GetInt32(&copy);
    MSG_GetInt16(&copy);
    if (copy.readPos > copy.usedSize)
        return 0;
    // Fragments do not move a channel (a client's messages are short; its
    // next whole packet will do).  The fragment bit makes the number negative.
    if (sequence <= cl->netchan.inSequence || sequence - cl->netchan.inSequence > SV_PORT_MOVE_WINDOW)
        return 0;
    SV_UnscrambleIncoming(cl, &copy);
    return SV_ClientMessageReadsCleanly(cl, &copy);
}

int SV_NetchanReceive(serverClient *cl, msg_t *msg)
{
    if (!Netchan_Receive(&cl->netchan, msg))
        return 0;
    SV_UnscrambleIncoming(cl, msg);
    return 1;
}
