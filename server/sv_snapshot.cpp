// Snapshots: what each client can see, delta-compressed against the last
// frame it acknowledged, paced by its rate.
//
// The entity states of every snapshot go into one circular store shared by
// all clients; a frame names its entities by their running index in it, so
// a frame whose entities were overwritten can no longer serve as a base.
#include "server/server_local.h"
#include "common/sys.h"

#include <stdlib.h>

static void SV_GatherVisibleEntities(const vec3f_t origin, clientFrame *frame, int *list, int *count, int viewer);

static float SV_Timescale(void)
{
    return com_timescale ? com_timescale->floatValue : 1.0f;
}

// ---------------------------------------------------------------------------
// Building

static void SV_MarkEntityForSnapshot(int *list, int *count, svEntity *svEnt, int number)
{
    if (svEnt->snapStamp == svMap.snapshotCounter)
        return;
    svEnt->snapStamp = svMap.snapshotCounter;
    if (*count == MAX_SNAPSHOT_LIST)
        return;
    list[(*count)++] = number;
}

static int SV_ClusterVisible(const byte *row, int cluster)
{
    return cluster >= 0 && (row[cluster >> 3] & (1 << (cluster & 7)));
}

static void SV_GatherVisibleEntities(const vec3f_t origin, clientFrame *frame, int *list, int *count, int viewer)
{
    if (svMap.state == SRV_IDLE)
        return;
    int leaf = CM_LeafAtPoint(origin);
    int area = CM_LeafArea(leaf);
    int cluster = CM_LeafCluster(leaf);
    frame->areaByteCount = CM_FillAreaMask(frame->areaMask, area);
    const byte *row = CM_ClusterVisRow(cluster);
    if (!row)
        return;

    for (int e = 0; e < svMap.gentityCount; e++) {
        gentity *ent = SV_GentityAt(e);
        if (!ent || !ent->isLinked)
            continue;
        if (ent->s.number != e) {
            Com_DevPrint("FIXING ENT->S.NUMBER!!!\n");
            ent->s.number = e;
        }
        int flags = ent->serverFlags;
        if (flags & SVF_HIDDEN)
            continue;
        if ((flags & SVF_ONLYCLIENT) && ent->targetClient != viewer)
            continue;
        if ((flags & SVF_EXCEPTCLIENT) && ent->targetClient == viewer)
            continue;
        if (flags & SVF_CLIENTMASK) {
            // The mask names clients 0..31 only; a viewer beyond them is
            // simply not one of the clients it names.
            if (viewer < 0 || viewer >= 32 || !(ent->targetClient & (1u << viewer)))
                continue;
        }
        svEntity *svEnt = &svMap.svEntities[e];
        if (svEnt->snapStamp == svMap.snapshotCounter)
            continue;
        if (flags & SVF_TOALL) {
            SV_MarkEntityForSnapshot(list, count, svEnt, e);
            continue;
        }
        if (!CM_AreasJoined(area, svEnt->areaA) && !CM_AreasJoined(area, svEnt->areaB))
            continue;
        if (!svEnt->clusterCount)
            continue;

        int visible = 0;
        for (int i = 0; i < svEnt->clusterCount && !visible; i++)
            visible = SV_ClusterVisible(row, svEnt->clusters[i]);
        if (!visible && svEnt->lastLeafCluster) {
            for (int c = svEnt->clusters[svEnt->clusterCount - 1]; c <= svEnt->lastLeafCluster && !visible; c++)
                visible = SV_ClusterVisible(row, c);
        }
        if (!visible)
            continue;

        SV_MarkEntityForSnapshot(list, count, svEnt, e);

        if (flags & SVF_PORTALVIEW) {
            if (ent->s.generic1) {
                float d[3], range = (float)ent->s.generic1;
                for (int i = 0; i < 3; i++)
                    d[i] = origin[i] - ent->s.origin[i];
                if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > range * range)
                    continue;
            }
            vec3f_t far;
            for (int i = 0; i < 3; i++)
                far[i] = ent->s.origin2[i];
            SV_GatherVisibleEntities(far, frame, list, count, viewer);
        }
    }
}

static int SV_CompareEntityNumbers(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    return x < y ? -1 : x > y ? 1 : 0;
}

void SV_BuildSnapshot(serverClient *cl)
{
    svMap.snapshotCounter++;
    clientFrame *frame = &cl->frames[cl->netchan.outSequence & PACKET_MASK];
    memset(frame->areaMask, 0, sizeof(frame->areaMask));
    frame->entityCount = 0;
    if (!cl->gentity || cl->state == CS_ZOMBIE)
        return;
    netPlayerState_t *ps = SV_GameClientAt(SV_ClientNumber(cl));
    if (!ps)
        return;
    frame->playerState = *ps;
    int viewer = frame->playerState.clientNum;
    if (viewer < 0 || viewer >= MAX_GENTITIES)
        Com_RaiseError(ERRLVL_DROP, "SV_SvEntityForGentity: bad gEnt");
    // Its own entity never goes into its snapshot.
    svMap.svEntities[viewer].snapStamp = svMap.snapshotCounter;

    vec3f_t origin;
    for (int i = 0; i < 3; i++)
        origin[i] = frame->playerState.origin[i];
    origin[2] += (float)frame->playerState.viewheight;

    static int list[MAX_SNAPSHOT_LIST];
    int count = 0;
    SV_GatherVisibleEntities(origin, frame, list, &count, viewer);

    qsort(list, (size_t)count, sizeof(list[0]), SV_CompareEntityNumbers);
    for (int i = 1; i < count; i++)
        if (list[i] == list[i - 1])
            Com_RaiseError(ERRLVL_DROP, "SV_QsortEntityStates: duplicated entity");

    for (int i = 0; i < CM_MAX_AREA_BYTES; i++)
        frame->areaMask[i] ^= 0xff;

    frame->firstEntity = svs.nextSnapshotEntities;
    for (int i = 0; i < count; i++) {
        gentity *ent = SV_GentityAt(list[i]);
        netEntityState_t *state = &svs.snapshotEntities[svs.nextSnapshotEntities % svs.numSnapshotEntities];
        *state = ent->s;
        svs.nextSnapshotEntities++;
        if (svs.nextSnapshotEntities >= SV_SNAPSHOT_WRAP)
            Com_RaiseError(ERRLVL_FATAL, "svs.nextSnapshotEntities wrapped");
        frame->entityCount++;
    }
}

// ---------------------------------------------------------------------------
// Writing

void SV_WritePendingCommands(serverClient *cl, msg_t *msg)
{
    for (int i = cl->commandAcknowledge + 1; i <= cl->commandSequence; i++) {
        MSG_WriteUInt8(msg, svc_serverCommand);
        MSG_WriteInt32(msg, i);
        MSG_WriteString(msg, cl->commandRing[i & (MAX_RELIABLE_COMMANDS - 1)]);
    }
    cl->commandSent = cl->commandSequence;
}

static const netEntityState_t *SV_StoredEntity(const clientFrame *frame, int i)
{
    return &svs.snapshotEntities[(frame->firstEntity + i) % svs.numSnapshotEntities];
}

void SV_WriteEntityDeltas(const clientFrame *from, const clientFrame *to, msg_t *msg)
{
    int fromCount = from ? from->entityCount : 0;
    int oldIndex = 0, newIndex = 0;
    while (newIndex < to->entityCount || oldIndex < fromCount) {
        const netEntityState_t *newEnt = newIndex < to->entityCount ? SV_StoredEntity(to, newIndex) : nullptr;
        const netEntityState_t *oldEnt = oldIndex < fromCount ? SV_StoredEntity(from, oldIndex) : nullptr;
        int newNum = newEnt ? newEnt->number : 9999;
        int oldNum = oldEnt ? oldEnt->number : 9999;
        if (newNum == oldNum) {
            MSG_WriteDeltaEntity(msg, oldEnt, newEnt, 0);
            oldIndex++;
            newIndex++;
        } else if (newNum < oldNum) {
            const netEntityState_t *base =
                newNum >= 0 && newNum < MAX_GENTITIES ? &svMap.svEntities[newNum].baseline : nullptr;
            MSG_WriteDeltaEntity(msg, base, newEnt, 1);
            newIndex++;
        } else {
            MSG_WriteDeltaEntity(msg, oldEnt, nullptr, 1);
            oldIndex++;
        }
    }
    MSG_WriteBits(msg, ENTITYNUM_NONE, GENTITYNUM_BITS);
}

void SV_WriteSnapshot(serverClient *cl, msg_t *msg)
{
    int sequence = cl->netchan.outSequence;
    clientFrame *frame = &cl->frames[sequence & PACKET_MASK];
    const clientFrame *old = nullptr;
    int deltaNumber = 0;
    if (cl->deltaBase > 0 && cl->state == CS_ACTIVE) {
        int back = sequence - cl->deltaBase;
        if (back >= PACKET_BACKUP - 3) {
            Com_DevPrint("%s: Delta request from out of date packet.\n", cl->name);
        } else if (back >= 1) {
            // (A base at or after this message cannot exist; such a claim
            // gets a full snapshot.)
            old = &cl->frames[cl->deltaBase & PACKET_MASK];
            deltaNumber = back;
            if (old->firstEntity <= svs.nextSnapshotEntities - svs.numSnapshotEntities) {
                Com_DevPrint("%s: Delta request from out of date entities.\n", cl->name);
                old = nullptr;
                deltaNumber = 0;
            }
        }
    }

    MSG_WriteUInt8(msg, svc_snapshot);
    MSG_WriteInt32(msg, svMap.time + cl->serverTimeBase);
    MSG_WriteUInt8(msg, deltaNumber);
    int flags = svs.snapFlagServerBit;
    if (cl->rateLimited)
        flags |= 1;
    if (cl->state != CS_ACTIVE)
        flags |= 2;
    MSG_WriteUInt8(msg, flags);
    MSG_WriteUInt8(msg, frame->areaByteCount);
    MSG_WriteByteArray(msg, frame->areaMask, frame->areaByteCount);
    MSG_WriteDeltaPlayer(msg, old ? &old->playerState : nullptr, &frame->playerState);
    SV_WriteEntityDeltas(old, frame, msg);
    for (int i = 0; i < sv_padPackets->intValue; i++)
        MSG_WriteUInt8(msg, svc_nop);
}

// ---------------------------------------------------------------------------
// Sending and rate

int SV_RateDelayMsec(serverClient *cl, int bytes)
{
    if (bytes > 1500)
        bytes = 1500;
    int rate = SV_ClampedRate(cl->rate);
    if (rate < 1)
        rate = 1;
    return (int)(((bytes + 48) * 1000 / rate) * SV_Timescale());
}

void SV_TransmitToClient(msg_t *msg, serverClient *cl)
{
    clientFrame *frame = &cl->frames[cl->netchan.outSequence & PACKET_MASK];
    frame->sentBytes = msg->usedSize;
    frame->sentTime = svs.time;
    frame->ackTime = -1;

    SV_Netchan_Transmit(cl, msg);

    float timescale = SV_Timescale();
    int fps = sv_fps->intValue < 1 ? 1 : sv_fps->intValue;
    if (cl->netchan.remote.type == ADDR_LOOPBACK ||
        (sv_lanForceRate->intValue && Sys_AdrIsOnLan(cl->netchan.remote))) {
        cl->snapshotDueTime = svs.time + (int)(1000.0f / fps * timescale);
        return;
    }

    int rateMsec = SV_RateDelayMsec(cl, msg->usedSize);
    if (rateMsec < cl->snapshotMsec * timescale) {
        rateMsec = (int)(cl->snapshotMsec * timescale);
        cl->rateLimited = 0;
    } else {
        cl->rateLimited = 1;
    }
    cl->snapshotDueTime = svs.time + (int)(timescale * rateMsec);

    if (cl->state != CS_ACTIVE && !cl->dlName[0]) {
        int earliest = svs.time + (int)(1000 * timescale);
        if (cl->snapshotDueTime < earliest)
            cl->snapshotDueTime = earliest;
    }
}

// The head of every message to a client: the last command of its own the
// server has read, then the reliable commands it has not acknowledged.  The
// message may overflow; the caller decides what an overflow costs.
void SV_BeginClientMessage(serverClient *cl, msg_t *msg, byte *data, int size)
{
    MSG_InitBuffer(msg, data, size);
    msg->overflowAllowed = 1;
    MSG_WriteInt32(msg, cl->clientCommandSequence);
    SV_WritePendingCommands(cl, msg);
}

void SV_SendSnapshot(serverClient *cl)
{
    SV_BuildSnapshot(cl);
    if (cl->gentity && (cl->gentity->serverFlags & SVF_BOTCLIENT))
        return;

    static byte data[MAX_MSGLEN];
    msg_t msg;
    SV_BeginClientMessage(cl, &msg, data, sizeof(data));
    SV_WriteSnapshot(cl, &msg);
    SV_SendDownloadBlocks(cl, &msg);
    if (msg.hasOverflowed) {
        Com_PrintToConsole("WARNING: msg overflowed for %s\n", cl->name);
        MSG_ResetBuffer(&msg);
    }
    SV_TransmitToClient(&msg, cl);
}

// Bytes of the message that is still going out (its unsent fragments) or
// that waits first in the queue.
static int SV_PendingBytes(const serverClient *cl)
{
    if (cl->netchan.unsentPending)
        return cl->netchan.unsentSize - cl->netchan.unsentOffset;
    return cl->sendQueueHead ? cl->sendQueueHead->msg.usedSize : 0;
}

void SV_SendAllSnapshots(void)
{
    for (int i = 0; i < svs.clientCount; i++) {
        serverClient *cl = &svs.clients[i];
        if (cl->state == CS_FREE)
            continue;
        if (svs.time < cl->snapshotDueTime)
            continue;
        if (cl->netchan.unsentPending || cl->sendQueueHead) {
            cl->snapshotDueTime = svs.time + SV_RateDelayMsec(cl, SV_PendingBytes(cl));
            SV_Netchan_TransmitNextFragment(cl);
            continue;
        }
        SV_SendSnapshot(cl);
    }
}
