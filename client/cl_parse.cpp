// Parsing of server messages: the reliable-command acknowledgement, then a
// list of operations: the game state (config strings and baselines),
// reliable server commands, download blocks and delta-compressed snapshots.
//
// Everything a server sends is outside input: every index, count and length
// is checked before it is used, and a fault is a drop error (the connection
// ends) rather than a write outside the client's records.  Delta faults the
// server may legally cause (a lost base) only make the snapshot invalid.
#include "client/cl_local.h"

#include <stdlib.h>

static const char *const svcNames[] = {
    "svc_bad", "svc_nop", "svc_gamestate", "svc_configstring", "svc_baseline",
    "svc_serverCommand", "svc_download", "svc_snapshot",
};
static_assert(sizeof(svcNames) / sizeof(svcNames[0]) == svc_end, "one name per op");

static void CL_ShowNet(msg_t *msg, const char *text)
{
    if (cl_shownet->intValue >= 2)
        Com_PrintToConsole("%3i:%s\n", msg->readPos - 1, text);
}

const char *CL_ConfigString(int index)
{
    if (index < 0 || index >= MAX_CONFIGSTRINGS)
        return "";
    int offset = cl.gameState.stringOffsets[index];
    if (offset <= 0 || offset >= CL_GAMESTATE_CHARS)
        return "";
    return cl.gameState.stringData + offset;
}

// ---------------------------------------------------------------------------
// Game state

void CL_AddConfigString(int index, const char *text)
{
    int length = (int)strlen(text);
    if (length + 1 + cl.gameState.dataCount > CL_GAMESTATE_CHARS)
        Com_RaiseError(ERRLVL_DROP, "MAX_GAMESTATE_CHARS exceeded");
    cl.gameState.stringOffsets[index] = cl.gameState.dataCount;
    memcpy(cl.gameState.stringData + cl.gameState.dataCount, text, length + 1);
    cl.gameState.dataCount += length + 1;
}

static void CL_ResetActiveRecord(void)
{
    memset(&cl, 0, sizeof(cl));
}

void CL_ParseGamestate(msg_t *msg)
{
    Con_Hide();
    clConn.connectPacketCount = 0;
    CL_ResetActiveRecord();

    clConn.serverCommandSequence = MSG_GetInt32(msg);
    cl.gameState.dataCount = 1;

    for (;;) {
        int cmd = MSG_GetUInt8(msg);
        if (cmd == svc_end)
            break;
        if (cmd == svc_configstring) {
            int index = MSG_GetInt16(msg);
            if (index < 0 || index >= MAX_CONFIGSTRINGS)
                Com_RaiseError(ERRLVL_DROP, "configstring > MAX_CONFIGSTRINGS");
            CL_AddConfigString(index, MSG_GetBigInfoString(msg));
        } else if (cmd == svc_baseline) {
            int number = MSG_GetBits(msg, GENTITYNUM_BITS);
            if (number < 0 || number >= MAX_GENTITIES)
                Com_RaiseError(ERRLVL_DROP, "Baseline number out of range: %i", number);
            static const netEntityState_t zero = {};
            MSG_GetDeltaEntity(msg, &zero, &cl.entityBaselines[number], number);
            cl.baselineReceived[number] = 1;
        } else {
            Com_RaiseError(ERRLVL_DROP, "CL_ParseGamestate: bad command byte");
        }
    }

    clConn.clientNum = MSG_GetInt32(msg);
    clConn.checksumFeed = MSG_GetInt32(msg);

    const char *serverInfo = CL_ConfigString(0);
    clConn.serverAllowDownload = atoi(Info_ValueForKey(serverInfo, "sv_allowDownload"));
    J_strncpyz(clConn.serverDownloadUrl, Info_ValueForKey(serverInfo, "sv_dlURL"),
               sizeof(clConn.serverDownloadUrl));

    CL_ApplySystemInfo();

    // The new map gets a new automatic demo.
    if (cl_autoRecordDemo->intValue && clConn.demoRecording)
        CL_StopDemoRecording();

    FS_RemountIfChanged(clConn.checksumFeed);
    CL_CheckMissingFiles();
    Cvar_SetForced("cl_paused", "0");
}

// A game directory a server or a module may not choose: it must name one
// directory below the base path.
int CL_IsUnsafeGameDir(const char *game)
{
    if (!strcmp(game, ".") || !strcmp(game, ".."))
        return 1;
    if (strchr(game, ':') || game[0] == '/' || game[0] == '\\')
        return 1;
    return FS_HasParentRef(game);
}

void CL_ApplySystemInfo(void)
{
    const char *systemInfo = CL_ConfigString(1);
    cl.serverId = atoi(Info_ValueForKey(systemInfo, "sv_serverid"));
    if (clConn.demoPlaying)
        return;

    cl_connectedToCheatServer = atoi(Info_ValueForKey(systemInfo, "sv_cheats"));
    if (!cl_connectedToCheatServer)
        Cvar_ResetCheats();

    // The four lists are read before the walk below reuses the value buffers.
    char paks[BIG_INFO_STRING], pakNames[BIG_INFO_STRING];
    J_strncpyz(paks, Info_ValueForKey(systemInfo, "sv_paks"), sizeof(paks));
    J_strncpyz(pakNames, Info_ValueForKey(systemInfo, "sv_pakNames"), sizeof(pakNames));
    FS_ApplyServerPaks(paks, pakNames);
    J_strncpyz(paks, Info_ValueForKey(systemInfo, "sv_referencedPaks"), sizeof(paks));
    J_strncpyz(pakNames, Info_ValueForKey(systemInfo, "sv_referencedPakNames"), sizeof(pakNames));
    FS_ApplyServerUsedPaks(paks, pakNames);

    int gameSet = 0;
    const char *s = systemInfo;
    char key[MAX_INFO_CHARS], value[MAX_INFO_CHARS];
    for (;;) {
        Info_NextKeyValue(&s, key, value);
        if (!key[0])
            break;
        if (!Str_CompareNoCase(key, "fs_game")) {
            if (CL_IsUnsafeGameDir(value)) {
                Com_PrintToConsole("^3WARNING: Server sent invalid fs_game value %s\n", value);
                continue;
            }
            gameSet = 1;
        }
        int flags = Cvar_FlagsOf(key);
        if (flags == -1) {
            Cvar_Get(key, value, CVF_SERVER_CREATED | CVF_ROM);
            Cvar_SetForced(key, value);
        } else if (flags & (CVF_SYSTEMINFO | CVF_SERVER_CREATED)) {
            Cvar_SetForced(key, value);
        } else {
            Com_PrintToConsole("^3WARNING: server is not allowed to set %s=%s\n", key, value);
        }
    }
    if (!gameSet && Cvar_StringValue("fs_game")[0])
        Cvar_SetForced("fs_game", "");

    cl_connectedToPureServer = Cvar_IntValue("sv_pure");
}

void CL_ListConfigStrings_f(void)
{
    if (cls.state != CLS_ACTIVE) {
        Com_PrintToConsole("Not connected to a server.\n");
        return;
    }
    for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
        if (cl.gameState.stringOffsets[i])
            Com_PrintToConsole("%4i: %s\n", i, CL_ConfigString(i));
    }
}

// ---------------------------------------------------------------------------
// Snapshots

static void CL_AddParseEntity(const netEntityState_t *state, clientSnap_t *frame)
{
    if (state->number == MAX_GENTITIES - 1)
        return;   // removed by the delta
    cl.parseEntities[cl.parseEntitiesNum & (CL_PARSE_ENTITIES - 1)] = *state;
    cl.parseEntitiesNum++;
    frame->entityCount++;
}

static void CL_DeltaEntity(msg_t *msg, clientSnap_t *frame, int number, const netEntityState_t *old)
{
    netEntityState_t state;
    MSG_GetDeltaEntity(msg, old, &state, number);
    CL_AddParseEntity(&state, frame);
}

void CL_ParsePacketEntities(msg_t *msg, const clientSnap_t *oldframe, clientSnap_t *newframe)
{
    newframe->firstParseEntity = cl.parseEntitiesNum;
    newframe->entityCount = 0;

    int oldIndex = 0;
    const netEntityState_t *oldState = nullptr;
    int oldNumber = 99999;
    auto advanceOld = [&]() {
        if (!oldframe || oldIndex >= oldframe->entityCount) {
            oldState = nullptr;
            oldNumber = 99999;
            return;
        }
        oldState = &cl.parseEntities[(oldframe->firstParseEntity + oldIndex) & (CL_PARSE_ENTITIES - 1)];
        oldNumber = oldState->number;
        oldIndex++;
    };
    advanceOld();

    int trace = cl_shownet->intValue == 3;
    for (;;) {
        int number = MSG_GetBits(msg, GENTITYNUM_BITS);
        if (number == MAX_GENTITIES - 1)
            break;
        if (msg->readPos > msg->usedSize)
            Com_RaiseError(ERRLVL_DROP, "CL_ParsePacketEntities: end of message");

        while (oldNumber < number) {
            if (trace)
                Com_PrintToConsole("%3i:  unchanged: %i\n", msg->readPos, oldNumber);
            CL_AddParseEntity(oldState, newframe);
            advanceOld();
        }
        if (oldNumber == number) {
            if (trace)
                Com_PrintToConsole("%3i:  delta: %i\n", msg->readPos, number);
            CL_DeltaEntity(msg, newframe, number, oldState);
            advanceOld();
        } else {
            if (trace)
                Com_PrintToConsole("%3i:  baseline: %i\n", msg->readPos, number);
            CL_DeltaEntity(msg, newframe, number, &cl.entityBaselines[number]);
        }
    }

    while (oldNumber != 99999) {
        if (trace)
            Com_PrintToConsole("%3i:  unchanged: %i\n", msg->readPos, oldNumber);
        CL_AddParseEntity(oldState, newframe);
        advanceOld();
    }
}

void CL_ParseSnapshot(msg_t *msg)
{
    clientSnap_t newSnap;
    memset(&newSnap, 0, sizeof(newSnap));
    newSnap.serverCommandNum = clConn.serverCommandSequence;
    newSnap.serverTime = MSG_GetInt32(msg);
    if (com_cl_paused)
        com_cl_paused->changed = 0;
    newSnap.messageNum = clConn.serverMessageSequence;

    int deltaNum = MSG_GetUInt8(msg);
    newSnap.deltaNum = deltaNum ? newSnap.messageNum - deltaNum : -1;
    newSnap.snapFlags = MSG_GetUInt8(msg);

    const clientSnap_t *old = nullptr;
    if (!deltaNum) {
        newSnap.valid = 1;
        clConn.demoWaiting = 0;   // a recording may start here
    } else {
        old = &cl.snapshots[newSnap.deltaNum & CL_PACKET_MASK];
        if (!old->valid)
            Com_PrintToConsole("Delta from invalid frame (not supposed to happen!).\n");
        else if (old->messageNum != newSnap.deltaNum)
            Com_PrintToConsole("Delta frame too old.\n");
        else if (cl.parseEntitiesNum - old->firstParseEntity > CL_PARSE_ENTITIES - 128)
            Com_PrintToConsole("Delta parseEntitiesNum too old.\n");
        else
            newSnap.valid = 1;
    }

    int areaBytes = MSG_GetUInt8(msg);
    if (areaBytes > CL_AREA_BYTES)
        Com_RaiseError(ERRLVL_DROP, "CL_ParseSnapshot: Invalid size %d for areamask.", areaBytes);
    MSG_GetByteArray(msg, newSnap.areaMask, areaBytes);

    if (cl_shownet->intValue >= 2)
        Com_PrintToConsole("%3i:%s\n", msg->readPos, "playerstate");
    MSG_GetDeltaPlayer(msg, old ? &old->playerState : nullptr, &newSnap.playerState);

    if (cl_shownet->intValue >= 2)
        Com_PrintToConsole("%3i:%s\n", msg->readPos, "packet entities");
    CL_ParsePacketEntities(msg, old, &newSnap);

    if (!newSnap.valid)
        return;

    // The frames skipped since the last snapshot are gone.
    int oldMessageNum = cl.snap.messageNum + 1;
    if (newSnap.messageNum - oldMessageNum >= CL_PACKET_BACKUP)
        oldMessageNum = newSnap.messageNum - (CL_PACKET_BACKUP - 1);
    for (; oldMessageNum < newSnap.messageNum; oldMessageNum++)
        cl.snapshots[oldMessageNum & CL_PACKET_MASK].valid = 0;

    cl.snap = newSnap;

    cl.snap.ping = 999;
    for (int i = 0; i < CL_PACKET_BACKUP; i++) {
        int packetNum = (clConn.netchan.outSequence - 1 - i) & CL_PACKET_MASK;
        if (cl.snap.playerState.commandTime >= cl.outPackets[packetNum].serverTime) {
            cl.snap.ping = cls.realTime - cl.outPackets[packetNum].realTime;
            break;
        }
    }

    cl.snapshots[cl.snap.messageNum & CL_PACKET_MASK] = cl.snap;
    if (cl_shownet->intValue == 3)
        Com_PrintToConsole("   snapshot:%i  delta:%i  ping:%i\n", cl.snap.messageNum, cl.snap.deltaNum, cl.snap.ping);
    cl.snapshotArrived = 1;
}

// ---------------------------------------------------------------------------
// The message

void CL_ParseServerMessage(msg_t *msg)
{
    if (cl_shownet->intValue == 1)
        Com_PrintToConsole("%i ", msg->usedSize);
    else if (cl_shownet->intValue >= 2)
        Com_PrintToConsole("------------------\n");

    MSG_SetHuffmanMode(msg);

    clConn.reliableAcknowledge = MSG_GetInt32(msg);
    if (clConn.reliableAcknowledge < clConn.reliableSequence - CL_RELIABLE_COMMANDS)
        clConn.reliableAcknowledge = clConn.reliableSequence;

    for (;;) {
        if (msg->readPos > msg->usedSize)
            Com_RaiseError(ERRLVL_DROP, "CL_ParseServerMessage: read past end of server message");
        int cmd = MSG_GetUInt8(msg);
        if (cmd == svc_end) {
            CL_ShowNet(msg, "END OF MESSAGE");
            break;
        }
        if (cl_shownet->intValue >= 2) {
            if (cmd < 0 || cmd >= svc_end)
                Com_PrintToConsole("%3i:BAD CMD %i\n", msg->readPos - 1, cmd);
            else
                CL_ShowNet(msg, svcNames[cmd]);
        }
        switch (cmd) {
        case svc_nop:
            break;
        case svc_gamestate:
            CL_ParseGamestate(msg);
            break;
        case svc_serverCommand: {
            int sequence = MSG_GetInt32(msg);
            const char *text = MSG_GetString(msg);
            if (clConn.serverCommandSequence >= sequence)
                break;   // an older or repeated command
            clConn.serverCommandSequence = sequence;
            int index = sequence & (CL_RELIABLE_COMMANDS - 1);
            J_strncpyz(clConn.serverCommands[index], text, sizeof(clConn.serverCommands[index]));
            break;
        }
        case svc_download:
            CL_ParseDownload(msg);
            break;
        case svc_snapshot:
            CL_ParseSnapshot(msg);
            break;
        default:
            Com_RaiseError(ERRLVL_DROP, "CL_ParseServerMessage: Illegible server message\n");
        }
    }
}
