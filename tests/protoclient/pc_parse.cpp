// Parsing of server messages: the game state, server commands, snapshots
// delta-coded against the client's own frame history, download blocks.
#include "protoclient.h"

#include "pc_local.h"

static void PC_ParseGamestate(pcClient_t *client, msg_t *msg);
static void PC_ParseSnapshot(pcClient_t *client, msg_t *msg);
static void PC_ParsePacketEntities(pcClient_t *client, msg_t *msg, const pcSnapshot_t *oldFrame,
                                   pcSnapshot_t *newFrame);
static void PC_AddParseEntity(pcClient_t *client, pcSnapshot_t *frame, int number, const netEntityState_t *old,
                              msg_t *msg, int unchanged);
static void PC_ParseServerCommand(pcClient_t *client, msg_t *msg);
static void PC_PrintSnapshot(pcClient_t *client, const pcSnapshot_t *snap);

const char *PC_ConfigString(const pcClient_t *client, int index)
{
    if (index < 0 || index >= MAX_CONFIGSTRINGS)
        return "";
    int offset = client->gameState.stringOffsets[index];
    if (offset <= 0 || offset >= PC_GAMESTATE_CHARS)
        return "";
    return client->gameState.stringData + offset;
}

const netEntityState_t *PC_SnapshotEntity(const pcClient_t *client, int i)
{
    return &client->parseEntities[(client->snap.firstParseEntity + i) & (PC_PARSE_ENTITIES - 1)];
}

void PC_ParseServerMessage(pcClient_t *client, msg_t *msg)
{
    client->messageBytes = msg->usedSize;
    // The channel header was read raw; the payload is a bit stream.
    MSG_SetHuffmanMode(msg);

    client->reliableAcknowledge = MSG_GetInt32(msg);
    // An acknowledgement too far behind cannot be right: take everything as
    // acknowledged rather than resend from a ring that no longer holds it.
    if (client->reliableAcknowledge < client->reliableSequence - PC_RELIABLE_COMMANDS)
        client->reliableAcknowledge = client->reliableSequence;

    for (;;) {
        if (msg->readPos > msg->usedSize)
            PC_Fail(client, "CL_ParseServerMessage: read past end of server message");
        int op = MSG_GetUInt8(msg);
        if (op == SVC_END)
            break;
        switch (op) {
        case SVC_NOP:
            break;
        case SVC_GAMESTATE:
            PC_ParseGamestate(client, msg);
            break;
        case SVC_SERVER_COMMAND:
            PC_ParseServerCommand(client, msg);
            break;
        case SVC_DOWNLOAD:
            PC_ParseDownload(client, msg);
            break;
        case SVC_SNAPSHOT:
            PC_ParseSnapshot(client, msg);
            break;
        default:
            PC_Fail(client, "CL_ParseServerMessage: Illegible server message");
        }
        // A game state may have ended the connection (a download refused).
        if (client->state < PCS_CONNECTED)
            return;
    }
}

static void PC_ParseServerCommand(pcClient_t *client, msg_t *msg)
{
    int sequence = MSG_GetInt32(msg);
    const char *text = MSG_GetString(msg);
    // Commands already received are repeated until acknowledged.
    if (client->serverCommandSequence >= sequence)
        return;
    client->serverCommandSequence = sequence;
    J_strncpyz(client->serverCommands[sequence & (PC_RELIABLE_COMMANDS - 1)], text, MAX_STRING_CHARS);
    client->stats.serverCommands++;
    PC_ExecuteServerCommand(client, sequence);
}

// ---------------------------------------------------------------------------
// Game state

static void PC_ParseGamestate(pcClient_t *client, msg_t *msg)
{
    client->connectPacketCount = 0;
    PC_ResetGame(client);
    client->stats.gamestates++;

    client->serverCommandSequence = MSG_GetInt32(msg);
    client->gameState.dataCount = 1;
    int strings = 0;
    int baselines = 0;

    for (;;) {
        int op = MSG_GetUInt8(msg);
        if (op == SVC_END)
            break;
        if (op == SVC_CONFIGSTRING) {
            int index = MSG_GetInt16(msg);
            if (index < 0 || index >= MAX_CONFIGSTRINGS)
                PC_Fail(client, "configstring > MAX_CONFIGSTRINGS");
            const char *text = MSG_GetBigInfoString(msg);
            int length = (int)strlen(text);
            if (client->gameState.dataCount + length + 1 > PC_GAMESTATE_CHARS)
                PC_Fail(client, "MAX_GAMESTATE_CHARS exceeded");
            client->gameState.stringOffsets[index] = client->gameState.dataCount;
            memcpy(client->gameState.stringData + client->gameState.dataCount, text, length + 1);
            client->gameState.dataCount += length + 1;
            strings++;
        } else if (op == SVC_BASELINE) {
            int number = MSG_GetBits(msg, GENTITYNUM_BITS);
            if (number < 0 || number >= MAX_GENTITIES)
                PC_Fail(client, "Baseline number out of range: %i", number);
            MSG_GetDeltaEntity(msg, nullptr, &client->entityBaselines[number], number);
            PC_Emit(client, PCO_ENTS, "baseline %d", number);
            baselines++;
        } else {
            PC_Fail(client, "CL_ParseGamestate: bad command byte");
        }
        if (msg->readPos > msg->usedSize)
            PC_Fail(client, "CL_ParseServerMessage: read past end of server message");
    }

    client->clientNum = MSG_GetInt32(msg);
    client->checksumFeed = MSG_GetInt32(msg);

    PC_ApplySystemInfo(client);
    if (client->printMask & PCO_CS) {
        for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
            if (client->gameState.stringOffsets[i])
                PC_Emit(client, PCO_CS, "cs %d %s", i, PC_EscapeText(PC_ConfigString(client, i)));
        }
    }
    PC_Emit(client, PCO_GAMESTATE, "gamestate cmdseq=%d clientnum=%d feed=%d serverid=%d strings=%d baselines=%d",
            client->serverCommandSequence, client->clientNum, client->checksumFeed, client->serverId, strings,
            baselines);

    PC_CheckMissingFiles(client);
}

// ---------------------------------------------------------------------------
// Snapshots

static void PC_ParseSnapshot(pcClient_t *client, msg_t *msg)
{
    pcSnapshot_t fresh;
    memset(&fresh, 0, sizeof(fresh));
    fresh.serverCommandNum = client->serverCommandSequence;
    fresh.serverTime = MSG_GetInt32(msg);
    fresh.messageNum = client->serverMessageSequence;
    fresh.messageBytes = client->messageBytes;

    int deltaNum = MSG_GetUInt8(msg);
    fresh.deltaNum = deltaNum ? fresh.messageNum - deltaNum : -1;
    fresh.snapFlags = MSG_GetUInt8(msg);

    const pcSnapshot_t *old = nullptr;
    if (fresh.deltaNum <= 0 && !deltaNum) {
        fresh.valid = 1;
    } else {
        old = &client->snapshots[fresh.deltaNum & (PC_PACKET_BACKUP - 1)];
        if (!old->valid) {
            PC_Emit(client, PCO_NOTE, "note Delta from invalid frame (not supposed to happen!).");
        } else if (old->messageNum != fresh.deltaNum) {
            // The server may send a delta from a frame the ring has cycled out.
            PC_Emit(client, PCO_NOTE, "note Delta frame too old.");
        } else if (client->parseEntitiesNum - old->firstParseEntity > PC_PARSE_ENTITIES - 128) {
            PC_Emit(client, PCO_NOTE, "note Delta parseEntitiesNum too old.");
        } else {
            fresh.valid = 1;
        }
    }

    int areaBytes = MSG_GetUInt8(msg);
    if (areaBytes > (int)sizeof(fresh.areaMask))
        PC_Fail(client, "CL_ParseSnapshot: Invalid size %d for areamask.", areaBytes);
    if (areaBytes < 0)
        areaBytes = 0;   // past the end of the data
    fresh.areaBytes = areaBytes;
    MSG_GetByteArray(msg, fresh.areaMask, areaBytes);

    // An invalid frame is still read to the end; its states go to scratch
    // copies that nothing keeps.
    if (old && old->valid)
        MSG_GetDeltaPlayer(msg, &old->playerState, &fresh.playerState);
    else
        MSG_GetDeltaPlayer(msg, nullptr, &fresh.playerState);

    PC_ParsePacketEntities(client, msg, (old && old->valid) ? old : nullptr, &fresh);

    if (!fresh.valid) {
        client->stats.invalidSnapshots++;
        return;
    }

    // Frames between the last current one and this one were lost: their
    // ring entries must not serve as delta bases.
    int oldMessageNum = client->snap.messageNum + 1;
    if (fresh.messageNum - oldMessageNum >= PC_PACKET_BACKUP)
        oldMessageNum = fresh.messageNum - (PC_PACKET_BACKUP - 1);
    for (; oldMessageNum < fresh.messageNum; oldMessageNum++)
        client->snapshots[oldMessageNum & (PC_PACKET_BACKUP - 1)].valid = 0;

    client->snap = fresh;
    client->snap.ping = 999;
    for (int i = 0; i < PC_PACKET_BACKUP; i++) {
        int packetNum = (client->netchan.outSequence - 1 - i) & (PC_PACKET_BACKUP - 1);
        if (client->snap.playerState.commandTime >= client->outPackets[packetNum].serverTime) {
            client->snap.ping = client->realTime - client->outPackets[packetNum].realTime;
            break;
        }
    }
    client->snapshots[client->snap.messageNum & (PC_PACKET_BACKUP - 1)] = client->snap;
    client->snapshotArrived = 1;

    client->stats.snapshots++;
    if (client->snap.deltaNum < 0) {
        client->stats.fullSnapshots++;
        client->stats.fullBytes += client->messageBytes;
    } else {
        client->stats.deltaSnapshots++;
        client->stats.deltaBytes += client->messageBytes;
    }
    PC_PrintSnapshot(client, &client->snap);
    PC_FirstSnapshotCheck(client);
}

static void PC_PrintSnapshot(pcClient_t *client, const pcSnapshot_t *snap)
{
    PC_Emit(client, PCO_SNAP, "snap %d delta=%d time=%d flags=%d ents=%d bytes=%d areabytes=%d ping=%d",
            snap->messageNum, snap->deltaNum, snap->serverTime, snap->snapFlags, snap->entityCount,
            snap->messageBytes, snap->areaBytes, snap->ping);
    if (client->printMask & PCO_ENTS) {
        char line[8192];
        int n = Com_sprintf(line, sizeof(line), "ents %d", snap->messageNum);
        for (int i = 0; i < snap->entityCount && n < (int)sizeof(line) - 16; i++) {
            const netEntityState_t *ent =
                &client->parseEntities[(snap->firstParseEntity + i) & (PC_PARSE_ENTITIES - 1)];
            n += Com_sprintf(line + n, sizeof(line) - n, " %d", ent->number);
        }
        PC_Emit(client, PCO_ENTS, "%s", line);
    }
    if (client->printMask & PCO_PS) {
        const netPlayerState_t *ps = &snap->playerState;
        PC_Emit(client, PCO_PS, "ps %d cmdtime=%d clientnum=%d origin=%g,%g,%g velocity=%g,%g,%g viewangles=%g,%g,%g",
                snap->messageNum, ps->commandTime, ps->clientNum, ps->origin[0], ps->origin[1], ps->origin[2],
                ps->velocity[0], ps->velocity[1], ps->velocity[2], ps->viewangles[0], ps->viewangles[1],
                ps->viewangles[2]);
    }
}

static void PC_AddParseEntity(pcClient_t *client, pcSnapshot_t *frame, int number, const netEntityState_t *old,
                              msg_t *msg, int unchanged)
{
    netEntityState_t *state = &client->parseEntities[client->parseEntitiesNum & (PC_PARSE_ENTITIES - 1)];
    if (unchanged)
        *state = *old;
    else
        MSG_GetDeltaEntity(msg, old, state, number);
    // A removed entity is not part of the frame.
    if (state->number == MAX_GENTITIES - 1)
        return;
    client->parseEntitiesNum++;
    frame->entityCount++;
}

static void PC_ParsePacketEntities(pcClient_t *client, msg_t *msg, const pcSnapshot_t *oldFrame,
                                   pcSnapshot_t *newFrame)
{
    newFrame->firstParseEntity = client->parseEntitiesNum;
    newFrame->entityCount = 0;

    int oldIndex = 0;
    const netEntityState_t *oldState = nullptr;
    int oldNum = 99999;
    auto nextOld = [&]() {
        if (oldFrame && oldIndex < oldFrame->entityCount) {
            oldState = &client->parseEntities[(oldFrame->firstParseEntity + oldIndex) & (PC_PARSE_ENTITIES - 1)];
            oldNum = oldState->number;
        } else {
            oldState = nullptr;
            oldNum = 99999;
        }
    };
    nextOld();

    for (;;) {
        int number = MSG_GetBits(msg, GENTITYNUM_BITS);
        if (number == MAX_GENTITIES - 1)
            break;
        if (msg->readPos > msg->usedSize)
            PC_Fail(client, "CL_ParsePacketEntities: end of message");

        while (oldNum < number) {
            PC_AddParseEntity(client, newFrame, oldNum, oldState, msg, 1);
            oldIndex++;
            nextOld();
        }
        if (oldNum == number) {
            PC_AddParseEntity(client, newFrame, number, oldState, msg, 0);
            oldIndex++;
            nextOld();
        } else {
            PC_AddParseEntity(client, newFrame, number, &client->entityBaselines[number], msg, 0);
        }
    }

    // The rest of the old frame is unchanged.
    while (oldNum != 99999) {
        PC_AddParseEntity(client, newFrame, oldNum, oldState, msg, 1);
        oldIndex++;
        nextOld();
    }
}
