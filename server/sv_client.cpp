// Client slots: challenges and connects, drops, the messages clients send
// (reliable commands and user commands), the game state that primes a
// client, the pure check, userinfo and downloads.
#include "server/server_local.h"
#include "common/sys.h"

#include <stdlib.h>

static void SV_ClientSetUserinfo(serverClient *cl);
static void SV_ClientQuit(serverClient *cl);
static void SV_ClientCheckPaks(serverClient *cl);
static void SV_ClientResetPure(serverClient *cl);
static void SV_ClientRequestDownload(serverClient *cl);
static void SV_ClientNextDownload(serverClient *cl);
static void SV_ClientStopDownload(serverClient *cl);
static void SV_ClientDownloadDone(serverClient *cl);

struct clientCommandEntry {
    const char *name;
    void (*handler)(serverClient *cl);
};

// Compared exactly, in this order.
static const clientCommandEntry sv_clientCommands[] = {
    {"userinfo", SV_ClientSetUserinfo},
    {"disconnect", SV_ClientQuit},
    {"cp", SV_ClientCheckPaks},
    {"vdr", SV_ClientResetPure},
    {"download", SV_ClientRequestDownload},
    {"nextdl", SV_ClientNextDownload},
    {"stopdl", SV_ClientStopDownload},
    {"donedl", SV_ClientDownloadDone},
};

int SV_ClientNumber(const serverClient *cl)
{
    return (int)(cl - svs.clients);
}

static int SV_IsLoopback(netAddress_t a)
{
    return a.type == ADDR_LOOPBACK;
}

void SV_ReleaseClientResources(serverClient *cl)
{
    SV_ReleaseDownload(cl);
    SV_FreeSendQueue(cl);
}

static int SV_ConnectedCount(void)
{
    int count = 0;
    for (int i = 0; i < svs.clientCount; i++)
        if (svs.clients[i].state >= CS_CONNECTED)
            count++;
    return count;
}

// ---------------------------------------------------------------------------
// Challenges

void SVC_IssueChallenge(netAddress_t from)
{
    if (sv_gametype->floatValue == 2 || Cvar_IntValue("ui_singlePlayerActive"))
        return;

    challengeEntry *found = nullptr;
    challengeEntry *oldest = &svs.challenges[0];
    for (int i = 0; i < MAX_CHALLENGES; i++) {
        challengeEntry *ch = &svs.challenges[i];
        if (!ch->connected && NET_CompareAdr(from, ch->address)) {
            found = ch;
            break;
        }
        if (ch->time < oldest->time)
            oldest = ch;
    }
    if (!found) {
        found = oldest;
        // The number proves the requester receives at its address, so it
        // must not be predictable: it comes from the cryptographic source.
        int value = 0;
        Com_RandomBytes((byte *)&value, sizeof(value));
        value &= 0x7fffffff;
        found->address = from;
        found->challenge = value;
        found->time = svs.time;
        found->connected = 0;
    }
    found->pingTime = svs.time;
    NET_SendOutOfBandText(NETSIDE_SERVER, from, "challengeResponse %i", found->challenge);
}

// ---------------------------------------------------------------------------
// Connects

// The slot of an earlier connection from the same place: the same base
// address and the same port tag or the same port.
static serverClient *SV_FindPreviousConnection(netAddress_t from, int jport)
{
    for (int i = 0; i < svs.clientCount; i++) {
        serverClient *cl = &svs.clients[i];
        if (cl->state == CS_FREE)
            continue;
        if (NET_CompareBaseAdr(from, cl->netchan.remote) &&
            (cl->netchan.jport == jport || from.port == cl->netchan.remote.port))
            return cl;
    }
    return nullptr;
}

void SVC_DirectConnect(netAddress_t from)
{
    Com_DevPrint("SVC_DirectConnect ()\n");
    char userinfo[MAX_INFO_CHARS];
    J_strncpyz(userinfo, Cmd_ArgAt(1), sizeof(userinfo));

    int version = atoi(Info_ValueForKey(userinfo, "protocol"));
    if (version != SV_PROTOCOL_VERSION) {
        NET_SendOutOfBandText(NETSIDE_SERVER, from, "print\nServer uses protocol version %i.\n", SV_PROTOCOL_VERSION);
        Com_DevPrint("    rejected connect from version %i\n", version);
        return;
    }
    int challenge = atoi(Info_ValueForKey(userinfo, "challenge"));
    int jport = atoi(Info_ValueForKey(userinfo, "jport"));

    serverClient *previous = SV_FindPreviousConnection(from, jport);
    if (previous && svs.time - previous->lastConnectTime < (int)(sv_reconnectlimit->floatValue * 1000)) {
        Com_DevPrint("%s:reconnect rejected : too soon\n", NET_FormatAddress(from));
        return;
    }

    char ip[64];
    J_strncpyz(ip, SV_IsLoopback(from) ? "localhost" : NET_FormatAddress(from), sizeof(ip));
    if ((int)(strlen(ip) + strlen(userinfo) + 4) >= MAX_INFO_CHARS) {
        NET_SendOutOfBandText(NETSIDE_SERVER, from,
                              "print\nUserinfo string length exceeded.  Try removing setu cvars from your config.\n");
        return;
    }
    Info_SetValueForKey(userinfo, "ip", ip);

    if (!SV_IsLoopback(from)) {
        int i;
        for (i = 0; i < MAX_CHALLENGES; i++) {
            if (NET_CompareAdr(from, svs.challenges[i].address) && challenge == svs.challenges[i].challenge)
                break;
        }
        if (i == MAX_CHALLENGES) {
            NET_SendOutOfBandText(NETSIDE_SERVER, from, "print\nNo or bad challenge for address.\n");
            return;
        }
        challengeEntry *ch = &svs.challenges[i];
        int ping = svs.time - ch->pingTime;
        Com_PrintToConsole("Client %i connecting with %i challenge ping\n", i, ping);
        ch->connected = 1;
        if (!Sys_AdrIsOnLan(from)) {
            if (sv_minPing->intValue && ping < sv_minPing->intValue) {
                NET_SendOutOfBandText(NETSIDE_SERVER, from, "print\nServer is for high pings only\n");
                Com_DevPrint("Client %i rejected on a too low ping\n", i);
                ch->address.port = 0;   // the next try needs a fresh challenge
                return;
            }
            if (sv_maxPing->intValue && ping > sv_maxPing->intValue) {
                NET_SendOutOfBandText(NETSIDE_SERVER, from, "print\nServer is for low pings only\n");
                Com_DevPrint("Client %i rejected on a too high ping\n", i);
                return;
            }
        }
    }

    serverClient *cl = nullptr;
    if (previous) {
        Com_PrintToConsole("%s:reconnect\n", NET_FormatAddress(from));
        cl = previous;
    } else {
        int start = sv_privateClients->intValue;
        if (sv_privatePassword->value[0] &&
            SV_SecretMatches(Info_ValueForKey(userinfo, "password"), sv_privatePassword->value))
            start = 0;
        if (start < 0)
            start = 0;
        if (start > svs.clientCount)
            start = svs.clientCount;
        for (int i = start; i < svs.clientCount; i++) {
            if (svs.clients[i].state == CS_FREE) {
                cl = &svs.clients[i];
                break;
            }
        }
        if (!cl) {
            if (!SV_IsLoopback(from)) {
                NET_SendOutOfBandText(NETSIDE_SERVER, from, "print\nServer is full.\n");
                Com_DevPrint("Rejected a connection.\n");
                return;
            }
            // The local player gets in by taking the last bot's slot.
            int allBots = start < svs.clientCount;
            for (int i = start; i < svs.clientCount; i++)
                if (svs.clients[i].netchan.remote.type != ADDR_BOT)
                    allBots = 0;
            if (!allBots)
                Com_RaiseError(ERRLVL_FATAL, "server is full on local connect\n");
            cl = &svs.clients[svs.clientCount - 1];
            SV_DisconnectClient(cl, "only bots on server");
        }
    }

    // A reconnect into a live slot: the module lets the old player go
    // before it hears the new connect, which it may refuse, leaving the
    // slot free; it would otherwise keep listing a player nobody plays.
    // A drop from inside that call must not act on the slot being reused.
    if (cl == previous && cl->state >= CS_CONNECTED) {
        cl->dropping = 1;
        SV_GameCall(GCALL_CLIENT_DISCONNECT, SV_ClientNumber(cl));
        cl->dropping = 0;
    }

    // The slot starts over: what it held outside itself (a queue, a
    // download) goes first, so a reconnect into a live slot leaks nothing.
    SV_ReleaseClientResources(cl);
    memset(cl, 0, sizeof(*cl));
    int clientNum = SV_ClientNumber(cl);
    cl->gentity = SV_GentityAt(clientNum);
    cl->challenge = challenge;
    Netchan_Open(NETSIDE_SERVER, &cl->netchan, from, jport);
    cl->sendQueueHead = nullptr;
    cl->sendQueueTail = &cl->sendQueueHead;
    J_strncpyz(cl->userinfo, userinfo, sizeof(cl->userinfo));

    int denied = SV_GameCall(GCALL_CLIENT_CONNECT, clientNum, 1, 0);
    if (denied) {
        const char *text = SV_GameResultText(denied);
        NET_SendOutOfBandText(NETSIDE_SERVER, from, "print\n%s\n", text);
        Com_DevPrint("Game rejected a connection: %s.\n", text);
        return;
    }

    SV_ParseUserinfo(cl);
    if (cl->state == CS_ZOMBIE)
        return;
    NET_SendOutOfBandText(NETSIDE_SERVER, from, "connectResponse");
    Com_DevPrint("Going from CS_FREE to CS_CONNECTED for %s\n", cl->name);

    cl->state = CS_CONNECTED;
    cl->snapshotDueTime = svs.time;
    cl->lastPacketTime = svs.time;
    cl->lastConnectTime = svs.time;
    cl->gamestateMessage = -1;

    int count = SV_ConnectedCount();
    if (count == 1 || count == sv_maxclients->intValue)
        SV_ForceHeartbeat_f();
}

// ---------------------------------------------------------------------------
// Drops

void SV_DisconnectClient(serverClient *cl, const char *reason)
{
    if (cl->state == CS_ZOMBIE || cl->dropping)
        return;
    // The game module may drop the client again from inside its disconnect
    // call; that inner drop must do nothing.
    cl->dropping = 1;
    int clientNum = SV_ClientNumber(cl);
    int isBot = cl->netchan.remote.type == ADDR_BOT;
    char why[MAX_STRING_CHARS];
    J_strncpyz(why, reason ? reason : "", sizeof(why));

    if (!isBot) {
        for (int i = 0; i < MAX_CHALLENGES; i++) {
            if (NET_CompareAdr(cl->netchan.remote, svs.challenges[i].address)) {
                svs.challenges[i].connected = 0;
                break;
            }
        }
    }
    SV_ReleaseDownload(cl);
    SV_SendReliableText(nullptr, "print \"%s^7 %s\n\"", cl->name, why);
    SV_GameCall(GCALL_CLIENT_DISCONNECT, clientNum);
    SV_SendReliableText(cl, "disconnect \"%s\"", why);
    if (isBot)
        SV_BotFreeClient(clientNum);
    SV_SetUserinfo(clientNum, "");
    Com_DevPrint("Going to CS_ZOMBIE for %s\n", cl->name);
    cl->state = CS_ZOMBIE;
    cl->dropping = 0;

    if (!SV_ConnectedCount())
        SV_ForceHeartbeat_f();
}

// ---------------------------------------------------------------------------
// Userinfo

void SV_ParseUserinfo(serverClient *cl)
{
    J_strncpyz(cl->name, Info_ValueForKey(cl->userinfo, "name"), sizeof(cl->name));

    if (Sys_AdrIsOnLan(cl->netchan.remote) && com_dedicated->intValue != 2 && sv_lanForceRate->intValue == 1) {
        cl->rate = 99999;
    } else {
        const char *val = Info_ValueForKey(cl->userinfo, "rate");
        if (val[0]) {
            cl->rate = atoi(val);
            if (cl->rate < 1000)
                cl->rate = 1000;
            else if (cl->rate > 90000)
                cl->rate = 90000;
        } else {
            cl->rate = 3000;
        }
    }

    const char *handicap = Info_ValueForKey(cl->userinfo, "handicap");
    if (handicap[0]) {
        int h = atoi(handicap);
        if (h <= 0 || h > 100 || strlen(handicap) > 4)
            Info_SetValueForKey(cl->userinfo, "handicap", "100");
    }

    const char *snaps = Info_ValueForKey(cl->userinfo, "snaps");
    if (!snaps[0]) {
        cl->snapshotMsec = 50;
    } else {
        int s = atoi(snaps);
        if (s < 1) {
            cl->snapshotMsec = 1000;
        } else {
            int fps = sv_fps->intValue < 1 ? 1 : sv_fps->intValue;
            if (s > fps)
                s = fps;
            cl->snapshotMsec = 1000 / s;
        }
    }

    const char *ip = SV_IsLoopback(cl->netchan.remote) ? "localhost" : NET_FormatAddress(cl->netchan.remote);
    char ipText[64];
    J_strncpyz(ipText, ip, sizeof(ipText));
    const char *old = Info_ValueForKey(cl->userinfo, "ip");
    int length = (int)strlen(cl->userinfo);
    if (old[0])
        length += (int)strlen(ipText) - (int)strlen(old);
    else
        length += (int)strlen(ipText) + 4;
    if (length >= MAX_INFO_CHARS) {
        SV_DisconnectClient(cl, "userinfo string length exceeded");
        return;
    }
    Info_SetValueForKey(cl->userinfo, "ip", ipText);
}

// ---------------------------------------------------------------------------
// Client commands

static void SV_ChangeUserinfo(serverClient *cl, const char *text)
{
    J_strncpyz(cl->userinfo, text, sizeof(cl->userinfo));
    SV_ParseUserinfo(cl);
    if (cl->state == CS_ZOMBIE)
        return;
    SV_GameCall(GCALL_USERINFO_CHANGED, SV_ClientNumber(cl));
}

static void SV_ClientSetUserinfo(serverClient *cl)
{
    // The newest text wins over one still held back.
    cl->userinfoHeld = 0;
    SV_ChangeUserinfo(cl, Cmd_ArgAt(1));
}

// A userinfo change reaches every other client (the module publishes the
// player's settings to all of them), so it obeys the flood limit whatever
// the client's state: one message of many changes would otherwise fill the
// others' reliable rings and drop them.  Rather than lose the change, the
// newest text is held and applied once the client has been quiet for the
// flood time.  Returns 1 when the command was a userinfo and is held.
static int SV_HoldUserinfo(serverClient *cl, const char *text)
{
    Cmd_ParseLine(text);
    if (strcmp(Cmd_ArgAt(0), "userinfo"))
        return 0;
    J_strncpyz(cl->heldUserinfo, Cmd_ArgAt(1), sizeof(cl->heldUserinfo));
    cl->userinfoHeld = 1;
    Com_DevPrint("userinfo of %s held back by the flood limit\n", cl->name);
    return 1;
}

void SV_ApplyHeldUserinfo(void)
{
    for (int i = 0; i < svs.clientCount; i++) {
        serverClient *cl = &svs.clients[i];
        if (!cl->userinfoHeld || svs.time < cl->floodTime)
            continue;
        cl->userinfoHeld = 0;
        if (cl->state < CS_CONNECTED)
            continue;
        char text[MAX_INFO_CHARS];
        J_strncpyz(text, cl->heldUserinfo, sizeof(text));
        SV_ChangeUserinfo(cl, text);
    }
}

static void SV_ClientQuit(serverClient *cl)
{
    SV_DisconnectClient(cl, "disconnected");
}

static void SV_ClientResetPure(serverClient *cl)
{
    cl->pureVerified = 0;
    cl->gotPakList = 0;
}

// The numbers of a blank-separated list, at most max of them.
static int SV_ParseNumberList(const char *text, int *out, int max)
{
    int count = 0;
    while (*text && count < max) {
        while (*text && (unsigned char)*text <= ' ')
            text++;
        if (!*text)
            break;
        out[count++] = atoi(text);
        while (*text && (unsigned char)*text > ' ')
            text++;
    }
    return count;
}

static void SV_ClientCheckPaks(serverClient *cl)
{
    if (!sv_pure->intValue)
        return;

    int cgameSum = 0, uiSum = 0;
    int good = FS_FindInPurePak("vm/cgame.jvm", &cgameSum) == 1;
    if (good)
        good = FS_FindInPurePak("vm/ui.jvm", &uiSum) == 1;

    if (atoi(Cmd_ArgAt(1)) < svMap.checksumFeedServerId) {
        Com_DevPrint("ignoring outdated cp command from client %s\n", cl->name);
        return;
    }

    static int clientSums[MAX_STRING_TOKENS];
    static int serverSums[1024];
    int argc = Cmd_ArgCount();
    while (good) {
        if (argc < 6) {
            good = 0;
            break;
        }
        const char *a = Cmd_ArgAt(2);
        if (a[0] == '@' || atoi(a) != cgameSum) {
            good = 0;
            break;
        }
        a = Cmd_ArgAt(3);
        if (a[0] == '@' || atoi(a) != uiSum) {
            good = 0;
            break;
        }
        if (Cmd_ArgAt(4)[0] != '@') {
            good = 0;
            break;
        }
        int n = 0;
        for (int arg = 5; arg < argc && n < MAX_STRING_TOKENS; arg++)
            clientSums[n++] = atoi(Cmd_ArgAt(arg));
        int paks = n - 1;   // the last number is the list checksum
        for (int i = 0; i < paks && good; i++)
            for (int j = i + 1; j < paks; j++)
                if (clientSums[i] == clientSums[j]) {
                    good = 0;
                    break;
                }
        if (!good)
            break;
        int serverCount = SV_ParseNumberList(FS_PakPureChecksumList(), serverSums, 1024);
        for (int i = 0; i < paks && good; i++) {
            int j;
            for (j = 0; j < serverCount; j++)
                if (clientSums[i] == serverSums[j])
                    break;
            if (j == serverCount)
                good = 0;
        }
        if (!good)
            break;
        int sum = svMap.checksumFeed;
        for (int i = 0; i < paks; i++)
            sum ^= clientSums[i];
        sum ^= paks;
        if (sum != clientSums[paks])
            good = 0;
        break;
    }

    cl->gotPakList = 1;
    if (good) {
        cl->pureVerified = 1;
        return;
    }
    cl->pureVerified = 0;
    cl->snapshotDueTime = -1;
    cl->state = CS_ACTIVE;
    SV_SendSnapshot(cl);
    SV_DisconnectClient(cl, "Unpure client detected. Invalid .PK3 files referenced!");
}

void SV_RunClientCommand(serverClient *cl, const char *text, int allowed)
{
    Cmd_ParseLine(text);
    const char *name = Cmd_ArgAt(0);
    for (const clientCommandEntry &entry : sv_clientCommands) {
        if (!strcmp(name, entry.name)) {
            entry.handler(cl);
            return;
        }
    }
    if (allowed) {
        if (svMap.state == SRV_RUNNING)
            SV_GameCall(GCALL_CLIENT_COMMAND, SV_ClientNumber(cl));
    } else {
        Com_DevPrint("client text ignored for %s: %s\n", cl->name, name);
    }
}

int SV_ReadClientCommand(serverClient *cl, msg_t *msg)
{
    int number = MSG_GetInt32(msg);
    char text[MAX_STRING_CHARS];
    J_strncpyz(text, MSG_GetString(msg), sizeof(text));

    if (number <= cl->clientCommandSequence)
        return 1;
    Com_DevPrint("clientCommand: %s : %i : %s\n", cl->name, number, text);
    if (number > cl->clientCommandSequence + 1) {
        Com_PrintToConsole("Client %s lost %i clientCommands\n", cl->name, number - cl->clientCommandSequence - 1);
        SV_DisconnectClient(cl, "Lost reliable commands");
        return 0;
    }

    int early = sv_floodProtect->intValue && svs.time < cl->floodTime;
    int flooding = early && !com_cl_running->intValue && cl->state == CS_ACTIVE;
    cl->floodTime = svs.time + 1000;

    if (!early || !SV_HoldUserinfo(cl, text))
        SV_RunClientCommand(cl, text, !flooding);
    cl->clientCommandSequence = number;
    J_strncpyz(cl->clientCommandText, text, sizeof(cl->clientCommandText));
    return 1;
}

// ---------------------------------------------------------------------------
// User commands

int SV_MoveKey(const serverClient *cl, int messageAck, int reliableAck)
{
    return svMap.checksumFeed ^ messageAck ^
           Com_StringHash(cl->commandRing[reliableAck & (MAX_RELIABLE_COMMANDS - 1)], 32);
}

void SV_ApplyUsercmd(serverClient *cl, const netUserCmd_t *cmd)
{
    cl->lastUserCmd = *cmd;
    if (cl->state == CS_ACTIVE)
        SV_GameCall(GCALL_CLIENT_THINK, SV_ClientNumber(cl));
}

void SV_ReadUsercmds(serverClient *cl, msg_t *msg, int delta)
{
    cl->deltaBase = delta ? cl->lastAckedMessage : -1;
    int count = MSG_GetUInt8(msg);
    if (count < 1) {
        Com_PrintToConsole("cmdCount < 1\n");
        return;
    }
    if (count > MAX_PACKET_USERCMDS) {
        Com_PrintToConsole("cmdCount > MAX_PACKET_USERCMDS\n");
        return;
    }

    int key = SV_MoveKey(cl, cl->lastAckedMessage, cl->commandAcknowledge);
    netUserCmd_t cmds[MAX_PACKET_USERCMDS];
    netUserCmd_t none;
    memset(&none, 0, sizeof(none));
    const netUserCmd_t *from = &none;
    for (int i = 0; i < count; i++) {
        MSG_GetDeltaUserCommandKeyed(msg, key, from, &cmds[i]);
        from = &cmds[i];
    }

    cl->frames[cl->lastAckedMessage & PACKET_MASK].ackTime = svs.time;

    if (sv_pure->intValue && !cl->pureVerified && !cl->gotPakList) {
        if (cl->state == CS_ACTIVE) {
            Com_DevPrint("%s: didn't get cp command, resending gamestate\n", cl->name);
            SV_SendClientGameState(cl);
        }
        return;
    }

    if (cl->state == CS_PRIMED)
        SV_ClientBeginPlay(cl, &cmds[0]);

    if (sv_pure->intValue && !cl->pureVerified) {
        SV_DisconnectClient(cl, "Cannot validate pure client!");
        return;
    }

    if (cl->state != CS_ACTIVE) {
        cl->deltaBase = -1;
        return;
    }

    int lastTime = cmds[count - 1].cmdTime;
    for (int i = 0; i < count; i++) {
        if (cmds[i].cmdTime > lastTime)
            continue;
        if (cmds[i].cmdTime <= cl->lastUserCmd.cmdTime)
            continue;
        SV_ApplyUsercmd(cl, &cmds[i]);
        if (cl->state != CS_ACTIVE)
            break;
    }
}

// ---------------------------------------------------------------------------
// Game state and entering the world

void SV_SendClientGameState(serverClient *cl)
{
    Com_DevPrint("SV_SendClientGameState() for %s\n", cl->name);
    Com_DevPrint("Going from CS_CONNECTED to CS_PRIMED for %s\n", cl->name);
    cl->state = CS_PRIMED;
    cl->pureVerified = 0;
    cl->gotPakList = 0;
    cl->gamestateMessage = cl->netchan.outSequence;

    static byte data[MAX_MSGLEN];
    msg_t msg;
    SV_BeginClientMessage(cl, &msg, data, sizeof(data));

    MSG_WriteUInt8(&msg, svc_gamestate);
    MSG_WriteInt32(&msg, cl->commandSequence);
    for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
        const char *text = SV_ConfigstringText(i);
        if (!text[0])
            continue;
        MSG_WriteUInt8(&msg, svc_configstring);
        MSG_WriteInt16(&msg, i);
        MSG_WriteBigInfoString(&msg, text);
    }
    netEntityState_t none;
    memset(&none, 0, sizeof(none));
    for (int i = 0; i < MAX_GENTITIES; i++) {
        const netEntityState_t *base = &svMap.svEntities[i].baseline;
        if (!base->number)
            continue;
        MSG_WriteUInt8(&msg, svc_baseline);
        MSG_WriteDeltaEntity(&msg, &none, base, 1);
    }
    MSG_WriteUInt8(&msg, svc_end);
    MSG_WriteInt32(&msg, SV_ClientNumber(cl));
    MSG_WriteInt32(&msg, svMap.checksumFeed);

    // A cut gamestate would leave the client with a broken map; say so and
    // let the client go instead.
    if (msg.hasOverflowed) {
        Com_PrintToConsole("WARNING: gamestate overflowed for %s\n", cl->name);
        SV_DisconnectClient(cl, "Server gamestate overflow");
        return;
    }
    SV_TransmitToClient(&msg, cl);
}

void SV_ClientBeginPlay(serverClient *cl, const netUserCmd_t *cmd)
{
    int clientNum = SV_ClientNumber(cl);
    Com_DevPrint("Going from CS_PRIMED to CS_ACTIVE for %s\n", cl->name);
    cl->state = CS_ACTIVE;
    // The entity first, so that its flags decide what the flush sends.
    cl->gentity = SV_GentityAt(clientNum);
    if (cl->gentity)
        cl->gentity->s.number = clientNum;
    SV_FlushPendingConfigstrings(cl);
    cl->deltaBase = -1;
    cl->snapshotDueTime = svs.time;
    cl->lastUserCmd = *cmd;
    SV_GameCall(GCALL_CLIENT_BEGIN, clientNum);
}

// ---------------------------------------------------------------------------
// Reading a message

void SV_ReadClientMessage(serverClient *cl, msg_t *msg)
{
    MSG_SetHuffmanMode(msg);
    int serverId = MSG_GetInt32(msg);
    cl->lastAckedMessage = MSG_GetInt32(msg);
    if (cl->lastAckedMessage < 0)
        return;
    cl->commandAcknowledge = MSG_GetInt32(msg);
    if (cl->commandAcknowledge < cl->commandSequence - MAX_RELIABLE_COMMANDS) {
        cl->commandAcknowledge = cl->commandSequence;
        return;
    }

    if (serverId != svMap.serverId && !cl->dlName[0] && !strstr(cl->clientCommandText, "nextdl")) {
        if (serverId >= svMap.restartedServerId && serverId < svMap.serverId)
            Com_DevPrint("%s : ignoring pre map_restart / outdated client message\n", cl->name);
        else if (cl->lastAckedMessage > cl->gamestateMessage) {
            Com_DevPrint("%s : dropped gamestate, resending\n", cl->name);
            SV_SendClientGameState(cl);
        }
        return;
    }

    if (cl->serverTimeBase && serverId == svMap.serverId) {
        Com_DevPrint("%s acknowledged gamestate\n", cl->name);
        cl->serverTimeBase = 0;
    }

    int op;
    for (;;) {
        op = MSG_GetUInt8(msg);
        if (op != clc_command)
            break;
        if (!SV_ReadClientCommand(cl, msg) || cl->state == CS_ZOMBIE)
            return;
    }
    if (op == clc_move)
        SV_ReadUsercmds(cl, msg, 1);
    else if (op == clc_moveFresh)
        SV_ReadUsercmds(cl, msg, 0);
    else if (op != clc_end)
        Com_PrintToConsole("WARNING: bad command byte for client %i\n", SV_ClientNumber(cl));
}

int SV_ClientMessageReadsCleanly(const serverClient *cl, msg_t *msg)
{
    MSG_SetHuffmanMode(msg);
    MSG_GetInt32(msg);   // the server id: after a missed map change it is an old one
    int messageAck = MSG_GetInt32(msg);
    int reliableAck = MSG_GetInt32(msg);
    if (messageAck < 0 || messageAck < cl->lastAckedMessage || messageAck >= cl->netchan.outSequence)
        return 0;
    if (reliableAck < cl->commandAcknowledge || reliableAck > cl->commandSequence)
        return 0;

    int key = SV_MoveKey(cl, messageAck, reliableAck);
    int next = cl->clientCommandSequence + 1;   // the next command number due
    // The commands not yet acknowledged, consecutive, from no further back
    // than the ring the client keeps up to the next one due.
    int op = MSG_GetUInt8(msg);
    int expected = 0, first = 1;
    while (op == clc_command) {
        int number = MSG_GetInt32(msg);
        MSG_GetString(msg);
        if (first && (number > next || number <= next - 1 - MAX_RELIABLE_COMMANDS))
            return 0;
        if (!first && number != expected)
            return 0;
        expected = number + 1;
        first = 0;
        op = MSG_GetUInt8(msg);
    }
    if (op == clc_move || op == clc_moveFresh) {
        int count = MSG_GetUInt8(msg);
        if (count < 1 || count > MAX_PACKET_USERCMDS)
            return 0;
        netUserCmd_t previous, cmd;
        memset(&previous, 0, sizeof(previous));
        for (int i = 0; i < count; i++) {
            MSG_GetDeltaUserCommandKeyed(msg, key, &previous, &cmd);
            previous = cmd;
        }
        op = MSG_GetUInt8(msg);
    }
    // A client ends its message with the end op: the reading must end on
    // the last byte, neither before nor past it.
    return op == clc_end && msg->readPos == msg->usedSize;
}

// ---------------------------------------------------------------------------
// Downloads

void SV_ReleaseDownload(serverClient *cl)
{
    if (cl->dlFile)
        FS_CloseHandle(cl->dlFile);
    cl->dlFile = 0;
    cl->dlName[0] = 0;
    for (int i = 0; i < MAX_DOWNLOAD_WINDOW; i++) {
        if (cl->dlBlockData[i]) {
            Z_Free(cl->dlBlockData[i]);
            cl->dlBlockData[i] = nullptr;
        }
    }
}

static void SV_ClientRequestDownload(serverClient *cl)
{
    SV_ReleaseDownload(cl);
    J_strncpyz(cl->dlName, Cmd_ArgAt(1), sizeof(cl->dlName));
}

static void SV_ClientStopDownload(serverClient *cl)
{
    if (cl->dlName[0])
        Com_DevPrint("clientDownload: %d : file \"%s\" aborted\n", SV_ClientNumber(cl), cl->dlName);
    SV_ReleaseDownload(cl);
}

static void SV_ClientDownloadDone(serverClient *cl)
{
    Com_DevPrint("clientDownload: %s Done\n", cl->name);
    SV_SendClientGameState(cl);
}

static void SV_ClientNextDownload(serverClient *cl)
{
    int block = atoi(Cmd_ArgAt(1));
    int clientNum = SV_ClientNumber(cl);
    // Only a block that was read (and so may have been sent) can be
    // acknowledged: an early acknowledgement would find a stale length.
    if (block != cl->dlAckBlock || cl->dlAckBlock >= cl->dlReadBlock) {
        SV_DisconnectClient(cl, "broken download");
        return;
    }
    Com_DevPrint("clientDownload: %d : client acknowledge of block %d\n", clientNum, block);
    if (cl->dlBlockLength[block % MAX_DOWNLOAD_WINDOW] == 0) {
        Com_PrintToConsole("clientDownload: %d : file \"%s\" completed\n", clientNum, cl->dlName);
        SV_ReleaseDownload(cl);
        return;
    }
    cl->dlSendTime = svs.time;
    cl->dlAckBlock++;
}

// Normalises a pak name for comparison: lower case, '\' and ':' as '/'.
static void SV_NormalisePakName(const char *in, char *out, int size)
{
    int n = 0;
    for (; *in && n < size - 1; in++) {
        char c = *in;
        if (c == '\\' || c == ':')
            c = '/';
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        out[n++] = c;
    }
    out[n] = 0;
}

int SV_ReferencedPakPath(const char *name, char *canonical, int size, int *protectedBase)
{
    *protectedBase = 0;
    canonical[0] = 0;
    int length = (int)strlen(name);
    if (length < 5 || Str_CompareNoCase(name + length - 4, ".pk3"))
        return 0;
    char wanted[MAX_OSPATH];
    char stem[MAX_OSPATH];
    J_strncpyz(stem, name, length - 4 + 1 < (int)sizeof(stem) ? length - 4 + 1 : (int)sizeof(stem));
    SV_NormalisePakName(stem, wanted, sizeof(wanted));

    const char *list = FS_UsedPakNameList();
    while (*list) {
        while (*list == ' ')
            list++;
        if (!*list)
            break;
        const char *start = list;
        while (*list && *list != ' ')
            list++;
        int n = (int)(list - start);
        if (n <= 0 || n >= MAX_OSPATH)
            continue;
        char entry[MAX_OSPATH], normal[MAX_OSPATH];
        memcpy(entry, start, (size_t)n);
        entry[n] = 0;
        SV_NormalisePakName(entry, normal, sizeof(normal));
        if (strcmp(normal, wanted))
            continue;
        // The engine's own spelling of the pak, never the client's.
        Com_sprintf(canonical, size, "%s.pk3", entry);
        if (FS_IsBasePakName(entry, "brevelpack"))
            *protectedBase = 2;
        else if (FS_IsBasePakName(entry, JEXAL_BASEGAME))
            *protectedBase = 1;
        return 1;
    }
    return 0;
}

// Opens the named download or writes the refusal; true when blocks may follow.
static int SV_BeginDownload(serverClient *cl, msg_t *msg)
{
    int clientNum = SV_ClientNumber(cl);
    char canonical[MAX_OSPATH];
    int protectedBase = 0;
    int referenced = SV_ReferencedPakPath(cl->dlName, canonical, sizeof(canonical), &protectedBase);
    char text[MAX_STRING_CHARS];
    text[0] = 0;
    int allow = sv_allowDownload->intValue;

    if (!referenced) {
        Com_PrintToConsole("clientDownload: %d : \"%s\" is not referenced and cannot be downloaded.\n", clientNum,
                           cl->dlName);
        Com_sprintf(text, sizeof(text), "File \"%s\" is not referenced and cannot be downloaded.", cl->dlName);
    } else if (protectedBase) {
        Com_PrintToConsole("clientDownload: %d : \"%s\" cannot download Tavi pk3 files\n", clientNum, cl->dlName);
        if (protectedBase == 2)
            Com_sprintf(text, sizeof(text),
                        "Cannot autodownload Team Brevel file \"%s\"\nThe Team Brevel mission pack can be found in "
                        "your local game store.",
                        cl->dlName);
        else
            Com_sprintf(text, sizeof(text), "Cannot autodownload Tavi pk3 file \"%s\"", cl->dlName);
    } else if (!(allow & 1) || (allow & 4)) {
        Com_PrintToConsole("clientDownload: %d : \"%s\" download disabled", clientNum, cl->dlName);
        if (sv_pure->intValue)
            Com_sprintf(text, sizeof(text),
                        "Could not download \"%s\" because autodownloading is disabled on the server.\n\nYou will "
                        "need to get this file elsewhere before you can connect to this pure server.\n",
                        cl->dlName);
        else
            Com_sprintf(text, sizeof(text),
                        "Could not download \"%s\" because autodownloading is disabled on the server.\n\nThe server "
                        "you are connecting to is not a pure server, set autodownload to No in your settings and "
                        "you might be able to join the game anyway.\n",
                        cl->dlName);
    } else {
        cl->dlSize = FS_SV_FOpenFileRead(canonical, &cl->dlFile);
        if (cl->dlSize <= 0) {
            if (cl->dlFile)
                FS_CloseHandle(cl->dlFile);
            cl->dlFile = 0;
            Com_PrintToConsole("clientDownload: %d : \"%s\" file not found on server\n", clientNum, cl->dlName);
            Com_sprintf(text, sizeof(text), "File \"%s\" not found on server for autodownloading.\n", cl->dlName);
        }
    }

    if (text[0]) {
        MSG_WriteUInt8(msg, svc_download);
        MSG_WriteInt16(msg, 0);
        MSG_WriteInt32(msg, -1);
        MSG_WriteString(msg, text);
        cl->dlName[0] = 0;
        return 0;
    }

    Com_PrintToConsole("clientDownload: %d : beginning \"%s\"\n", clientNum, cl->dlName);
    cl->dlSendBlock = cl->dlAckBlock = cl->dlReadBlock = 0;
    cl->dlBytesRead = 0;
    cl->dlAtEnd = 0;
    return 1;
}

// A client's rate within the operator's bounds (each bound, when set, is at
// least 1000 bytes a second).
int SV_ClampedRate(int rate)
{
    if (sv_maxRate->intValue) {
        if (sv_maxRate->intValue < 1000)
            Cvar_SetForced("sv_maxRate", "1000");
        if (rate > sv_maxRate->intValue)
            rate = sv_maxRate->intValue;
    }
    if (sv_minRate->intValue) {
        if (sv_minRate->intValue < 1000)
            Cvar_SetForced("sv_minRate", "1000");
        if (rate < sv_minRate->intValue)
            rate = sv_minRate->intValue;
    }
    return rate;
}

void SV_SendDownloadBlocks(serverClient *cl, msg_t *msg)
{
    if (!cl->dlName[0])
        return;
    if (!cl->dlFile && !SV_BeginDownload(cl, msg))
        return;

    while (cl->dlReadBlock - cl->dlAckBlock < MAX_DOWNLOAD_WINDOW && cl->dlBytesRead < cl->dlSize) {
        int slot = cl->dlReadBlock % MAX_DOWNLOAD_WINDOW;
        if (!cl->dlBlockData[slot])
            cl->dlBlockData[slot] = (byte *)Z_Malloc(MAX_DOWNLOAD_BLOCK);
        int want = cl->dlSize - cl->dlBytesRead;
        if (want > MAX_DOWNLOAD_BLOCK)
            want = MAX_DOWNLOAD_BLOCK;
        int got = FS_Read(cl->dlBlockData[slot], want, cl->dlFile);
        if (got <= 0) {
            // The end block takes this one's place: the client gets the
            // file as far as it could be read.
            cl->dlBytesRead = cl->dlSize;
            break;
        }
        cl->dlBlockLength[slot] = got;
        cl->dlBytesRead += got;
        cl->dlReadBlock++;
    }

    if (cl->dlBytesRead == cl->dlSize && !cl->dlAtEnd &&
        cl->dlReadBlock - cl->dlAckBlock < MAX_DOWNLOAD_WINDOW) {
        int slot = cl->dlReadBlock % MAX_DOWNLOAD_WINDOW;
        if (!cl->dlBlockData[slot])
            cl->dlBlockData[slot] = (byte *)Z_Malloc(MAX_DOWNLOAD_BLOCK);
        cl->dlBlockLength[slot] = 0;
        cl->dlReadBlock++;
        cl->dlAtEnd = 1;
    }

    int rate = SV_ClampedRate(cl->rate);
    int blocks = rate == 0 ? 1 : (rate * cl->snapshotMsec / 1000 + MAX_DOWNLOAD_BLOCK) / MAX_DOWNLOAD_BLOCK;
    int clientNum = SV_ClientNumber(cl);
    for (int b = 0; b < blocks; b++) {
        if (cl->dlAckBlock == cl->dlReadBlock)
            return;
        if (cl->dlSendBlock == cl->dlReadBlock) {
            if (svs.time - cl->dlSendTime > 1000)
                cl->dlSendBlock = cl->dlAckBlock;
            else
                return;
        }
        int slot = cl->dlSendBlock % MAX_DOWNLOAD_WINDOW;
        int length = cl->dlBlockLength[slot];
        // A block that does not fit this message waits for the next one,
        // rather than overflowing it (an overflowed message is dropped
        // whole, and the download would never move on).
        int need = 1 + 2 + (cl->dlSendBlock == 0 ? 4 : 0) + 2 + length;
        if (msg->maxsize - msg->usedSize < need * 2 + 64)
            return;
        MSG_WriteUInt8(msg, svc_download);
        MSG_WriteInt16(msg, cl->dlSendBlock);
        if (cl->dlSendBlock == 0)
            MSG_WriteInt32(msg, cl->dlSize);
        MSG_WriteInt16(msg, length);
        if (length)
            MSG_WriteByteArray(msg, cl->dlBlockData[slot], length);
        Com_DevPrint("clientDownload: %d : writing block %d\n", clientNum, cl->dlSendBlock);
        cl->dlSendBlock++;
        cl->dlSendTime = svs.time;
    }
}
