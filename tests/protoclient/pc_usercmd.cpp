// User commands, the client-to-server message and its pacing, and the
// client's idea of the server's clock.
#include "protoclient.h"

#include "common/sys.h"
#include "pc_local.h"

static int PC_ShouldSendPacket(pcClient_t *client);
static void PC_QueueUserCmd(pcClient_t *client);

static void PC_SendPacketBody(pcClient_t *client, void *)
{
    PC_WritePacket(client);
}

void PC_SendPacket(pcClient_t *client)
{
    PC_RunGuarded(client, PC_SendPacketBody, nullptr);
}

static void PC_QueueUserCmd(pcClient_t *client)
{
    client->cmdNumber++;
    netUserCmd_t *cmd = &client->cmds[client->cmdNumber & (PC_CMD_BACKUP - 1)];
    memset(cmd, 0, sizeof(*cmd));
    const pcInput_t *in = &client->input;
    cmd->cmdTime = client->serverTime;
    for (int i = 0; i < 3; i++)
        cmd->aimAngles[i] = (int)(in->angles[i] * 65536.0f / 360.0f) & 65535;
    cmd->buttonBits = in->buttons;
    cmd->weaponNum = (unsigned char)in->weapon;
    auto clamp = [](int v) { return v < -128 ? -128 : (v > 127 ? 127 : v); };
    cmd->moveForward = (signed char)clamp(in->forward);
    cmd->moveRight = (signed char)clamp(in->right);
    cmd->moveUp = (signed char)clamp(in->up);
}

static int PC_ShouldSendPacket(pcClient_t *client)
{
    if (client->downloadTempName[0]) {
        if (client->realTime - client->lastPacketSentTime < 50)
            return 0;
    } else if (client->state != PCS_ACTIVE && client->state != PCS_PRIMED) {
        // Waiting for a game state: once a second.
        if (client->realTime - client->lastPacketSentTime < 1000)
            return 0;
    }
    if (client->serverAddress.type == ADDR_LOOPBACK)
        return 1;
    if (client->lanForcePackets && Sys_AdrIsOnLan(client->serverAddress))
        return 1;
    if (client->maxPackets < 15)
        client->maxPackets = 15;
    if (client->maxPackets > 125)
        client->maxPackets = 125;
    int previous = (client->netchan.outSequence - 1) & (PC_PACKET_BACKUP - 1);
    return client->realTime - client->outPackets[previous].realTime >= 1000 / client->maxPackets;
}

void PC_SendUserInput(pcClient_t *client)
{
    if (client->state < PCS_CONNECTED)
        return;
    if (client->state >= PCS_PRIMED)
        PC_QueueUserCmd(client);
    if (PC_ShouldSendPacket(client))
        PC_WritePacket(client);
}

void PC_WritePacket(pcClient_t *client)
{
    if (client->state < PCS_CONNECTED)
        return;
    static byte data[MAX_MSGLEN];
    msg_t buf;
    MSG_InitBuffer(&buf, data, sizeof(data));
    PC_BuildPacketMessage(client, &buf);
    PC_NetchanSend(client, &buf);
}

void PC_BuildPacketMessage(pcClient_t *client, msg_t *msg)
{
    msg_t &buf = *msg;
    MSG_WriteInt32(&buf, client->serverId);
    MSG_WriteInt32(&buf, client->serverMessageSequence);
    MSG_WriteInt32(&buf, client->serverCommandSequence);

    // Every unacknowledged reliable command, in every packet, until the
    // server confirms it.
    for (int i = client->reliableAcknowledge + 1; i <= client->reliableSequence; i++) {
        MSG_WriteUInt8(&buf, CLC_CLIENT_COMMAND);
        MSG_WriteInt32(&buf, i);
        MSG_WriteString(&buf, client->reliableCommands[i & (PC_RELIABLE_COMMANDS - 1)]);
    }

    if (client->packetDup < 0)
        client->packetDup = 0;
    if (client->packetDup > 5)
        client->packetDup = 5;
    int oldPacket = (client->netchan.outSequence - 1 - client->packetDup) & (PC_PACKET_BACKUP - 1);
    int count = client->cmdNumber - client->outPackets[oldPacket].cmdNumber;
    if (count > PC_MAX_PACKET_USERCMDS)
        count = PC_MAX_PACKET_USERCMDS;

    netUserCmd_t last;
    memset(&last, 0, sizeof(last));
    if (count >= 1) {
        int deltaOk = !client->noDelta && client->snap.valid &&
                      client->serverMessageSequence == client->snap.messageNum;
        MSG_WriteUInt8(&buf, deltaOk ? CLC_MOVE : CLC_MOVE_NO_DELTA);
        MSG_WriteUInt8(&buf, count);
        // Without the server's last command text the moves cannot be read.
        int key = client->checksumFeed ^ client->serverMessageSequence ^
                  Com_StringHash(client->serverCommands[client->serverCommandSequence & (PC_RELIABLE_COMMANDS - 1)],
                                 32);
        for (int i = 0; i < count; i++) {
            const netUserCmd_t *cmd = &client->cmds[(client->cmdNumber - count + i + 1) & (PC_CMD_BACKUP - 1)];
            MSG_WriteDeltaUserCommandKeyed(&buf, key, &last, cmd);
            last = *cmd;
        }
    }

    pcOutPacket_t *out = &client->outPackets[client->netchan.outSequence & (PC_PACKET_BACKUP - 1)];
    out->realTime = client->realTime;
    out->serverTime = last.cmdTime;
    out->cmdNumber = client->cmdNumber;
    client->lastPacketSentTime = client->realTime;
}

// ---------------------------------------------------------------------------
// Server clock

void PC_FirstSnapshotCheck(pcClient_t *client)
{
    if (client->state != PCS_PRIMED)
        return;
    // The server marks snapshots sent before the client is in the world.
    if (client->snap.snapFlags & 2)
        return;
    client->timeDelta = client->snap.serverTime - client->realTime;
    client->oldServerTime = client->snap.serverTime;
    client->serverTime = client->snap.serverTime;
    client->firstSnapshotTime = client->realTime;
    client->snapshotArrived = 0;
    PC_SetState(client, PCS_ACTIVE);
}

void PC_UpdateServerTime(pcClient_t *client)
{
    if (client->state != PCS_ACTIVE)
        return;
    client->serverTime = client->realTime + client->timeDelta;
    if (client->serverTime < client->oldServerTime)
        client->serverTime = client->oldServerTime;
    client->oldServerTime = client->serverTime;

    if (!client->snapshotArrived)
        return;
    client->snapshotArrived = 0;
    int newDelta = client->snap.serverTime - client->realTime;
    int d = newDelta - client->timeDelta;
    if (d < 0)
        d = -d;
    if (d > 500) {
        client->timeDelta = newDelta;
        client->oldServerTime = client->serverTime = client->snap.serverTime;
    } else if (d > 100) {
        client->timeDelta = (client->timeDelta + newDelta) >> 1;
    } else if (client->realTime + client->timeDelta >= client->snap.serverTime - 5) {
        // Running ahead of the snapshots: slow down a little.
        client->timeDelta -= 2;
    } else {
        client->timeDelta++;
    }
}
