// The server frame, received packets and the connectionless requests, the
// reliable command ring, master heartbeats, pings, time-outs and the pause
// of a local single-player game.
#include "server/server_local.h"
#include "common/sys.h"

#include <stdio.h>

rconSender sv_rconSenders[SV_RCON_SENDERS];

static char sv_rconBuffer[SV_RCON_BUFFER];
static int sv_rconCapturing;

static netAddress_t sv_masterAddress[SV_MAX_MASTERS];
static int sv_masterResolved[SV_MAX_MASTERS];

static const char *SV_GameName = "JexalBrevel-1";

// ---------------------------------------------------------------------------
// Reliable text commands

void SV_QueueReliableCommand(serverClient *cl, const char *text)
{
    if (cl->state < CS_PRIMED)
        return;
    cl->commandSequence++;
    // Exactly 65: the texts the drop itself queues (66, 67) are stored
    // without a second drop.
    if (cl->commandSequence - cl->commandAcknowledge == MAX_RELIABLE_COMMANDS + 1) {
        Com_PrintToConsole("===== pending server commands =====\n");
        for (int i = cl->commandAcknowledge + 1; i < cl->commandSequence; i++)
            Com_PrintToConsole("cmd %5d: %s\n", i, cl->commandRing[i & (MAX_RELIABLE_COMMANDS - 1)]);
        Com_PrintToConsole("cmd %5d: %s\n", cl->commandSequence, text);
        SV_DisconnectClient(cl, "Server command overflow");
        return;
    }
    J_strncpyz(cl->commandRing[cl->commandSequence & (MAX_RELIABLE_COMMANDS - 1)], text, MAX_STRING_CHARS);
}

void SV_SendReliableText(serverClient *cl, const char *fmt, ...)
{
    char text[16384];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;
    // Texts that do not fit a ring entry (and the 1024-character message
    // string) are never sent, rather than sent cut.
    if (strlen(text) > 1022)
        return;

    if (cl) {
        SV_QueueReliableCommand(cl, text);
        return;
    }
    if (com_dedicated && com_dedicated->intValue && !strncmp(text, "print", 5))
        Com_PrintToConsole("broadcast: %s\n", SV_EscapeNewlines(text));
    if (!svs.clients)
        return;
    for (int i = 0; i < svs.clientCount; i++)
        SV_QueueReliableCommand(&svs.clients[i], text);
}

const char *SV_EscapeNewlines(const char *text)
{
    static char escaped[MAX_STRING_CHARS];
    int n = 0;
    for (; *text && n < 1021; text++) {
        if (*text == '\n') {
            escaped[n++] = '\\';
            escaped[n++] = 'n';
        } else {
            escaped[n++] = *text;
        }
    }
    escaped[n] = 0;
    return escaped;
}

int SV_ReplaceQueuedConfigstring(serverClient *cl, const char *text)
{
    if (!text[0] || !text[1])
        return 0;
    for (int i = cl->commandSent + 1; i <= cl->commandSequence; i++) {
        char *entry = cl->commandRing[i & (MAX_RELIABLE_COMMANDS - 1)];
        if (entry[0] != text[0] || entry[1] != text[1])
            continue;
        int a, b;
        if (sscanf(entry, "cs %i", &a) == 1 && sscanf(text, "cs %i", &b) == 1 && a == b) {
            J_strncpyz(entry, text, MAX_STRING_CHARS);
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Masters

void SV_HeartbeatMasters(void)
{
    if (!com_dedicated || com_dedicated->intValue != 2)
        return;
    if (svs.time < svs.nextHeartbeatTime)
        return;
    svs.nextHeartbeatTime = svs.time + SV_HEARTBEAT_MSEC;

    for (int i = 0; i < SV_MAX_MASTERS; i++) {
        cvarEntry_t *var = sv_master[i];
        if (!var || !var->value[0])
            continue;
        if (var->changed || !sv_masterResolved[i]) {
            var->changed = 0;
            sv_masterResolved[i] = 0;
            Com_PrintToConsole("Resolving %s\n", var->value);
            if (!NET_ParseAddress(var->value, &sv_masterAddress[i])) {
                Com_PrintToConsole("Couldn't resolve address: %s\n", var->value);
                Cvar_SetForced(var->name, "");
                var->changed = 0;
                continue;
            }
            if (!strchr(var->value, ':'))
                sv_masterAddress[i].port = Swap_Bytes16(SV_MASTER_PORT);
            sv_masterResolved[i] = 1;
            const byte *ip = sv_masterAddress[i].ip;
            Com_PrintToConsole("%s resolved to %i.%i.%i.%i:%i\n", var->value, ip[0], ip[1], ip[2], ip[3],
                               Swap_Bytes16(sv_masterAddress[i].port));
        }
        Com_PrintToConsole("Sending heartbeat to %s\n", var->value);
        NET_SendOutOfBandText(NETSIDE_SERVER, sv_masterAddress[i], "heartbeat %s\n", SV_GameName);
    }
}

void SV_MastersShutdownNotice(void)
{
    svs.nextHeartbeatTime = -9999;
    SV_HeartbeatMasters();
    svs.nextHeartbeatTime = -9999;
    SV_HeartbeatMasters();
}

// ---------------------------------------------------------------------------
// Frame steps

int SV_UpdatePause(void)
{
    if (!com_cl_paused || !com_cl_paused->intValue)
        return 0;
    int humans = 0;
    for (int i = 0; i < svs.clientCount; i++) {
        serverClient *cl = &svs.clients[i];
        if (cl->state >= CS_CONNECTED && cl->netchan.remote.type != ADDR_BOT)
            humans++;
    }
    if (humans > 1) {
        if (com_sv_paused->intValue)
            Cvar_SetForced("sv_paused", "0");
        return 0;
    }
    if (!com_sv_paused->intValue)
        Cvar_SetForced("sv_paused", "1");
    return 1;
}

void SV_UpdatePings(void)
{
    for (int i = 0; i < svs.clientCount; i++) {
        serverClient *cl = &svs.clients[i];
        if (cl->state != CS_ACTIVE || !cl->gentity) {
            cl->ping = SV_PING_CAP;
            continue;
        }
        if (cl->gentity->serverFlags & SVF_BOTCLIENT) {
            cl->ping = 0;
            continue;
        }
        int total = 0, count = 0;
        for (int j = 0; j < PACKET_BACKUP; j++) {
            if (cl->frames[j].ackTime <= 0)
                continue;
            total += cl->frames[j].ackTime - cl->frames[j].sentTime;
            count++;
        }
        if (!count) {
            cl->ping = SV_PING_CAP;
        } else {
            cl->ping = total / count;
            if (cl->ping > SV_PING_CAP)
                cl->ping = SV_PING_CAP;
        }
        netPlayerState_t *ps = SV_GameClientAt(i);
        if (ps)
            ps->localOnly452[0] = cl->ping;   // the ping word after jumppad_ent
    }
}

void SV_ExpireClients(void)
{
    int dropPoint = svs.time - (int)(sv_timeout->floatValue * 1000);
    int zombiePoint = svs.time - (int)(sv_zombietime->floatValue * 1000);
    for (int i = 0; i < svs.clientCount; i++) {
        serverClient *cl = &svs.clients[i];
        if (cl->lastPacketTime > svs.time)
            cl->lastPacketTime = svs.time;
        if (cl->state == CS_ZOMBIE && cl->lastPacketTime < zombiePoint) {
            Com_DevPrint("Going from CS_ZOMBIE to CS_FREE for client %d\n", i);
            cl->state = CS_FREE;
            SV_ReleaseClientResources(cl);
            continue;
        }
        if (cl->state >= CS_CONNECTED && cl->lastPacketTime < dropPoint) {
            // Several frames in a row, so that a stall of the server itself
            // (a debugger, a slow load) does not drop everyone.
            if (++cl->timeoutCount > 5) {
                SV_DisconnectClient(cl, "timed out");
                cl->state = CS_FREE;
                SV_ReleaseClientResources(cl);
            }
            continue;
        }
        cl->timeoutCount = 0;
    }
}

int SV_FrameMsec(void)
{
    if (sv_fps->intValue < 1)
        Cvar_SetForced("sv_fps", "10");
    int frameMsec = (int)((1000 / sv_fps->intValue) * com_timescale->floatValue);
    if (frameMsec < 1) {
        Cvar_SetForced("timescale", Com_FormatTemp("%f", sv_fps->intValue / 1000.0f));
        frameMsec = 1;
    }
    return frameMsec;
}

// Shuts the server down and queues the same map again, from time 0.
static void SV_RestartForWrap(const char *reason)
{
    char map[MAX_JPATH];
    J_strncpyz(map, sv_mapname->value, sizeof(map));
    SV_ShutdownServer(reason);
    Cbuf_AddText(Com_FormatTemp("map %s\n", map));
}

void SV_RunServerFrame(int msec)
{
    // Nothing to do before the one-time start-up registered the cvars.
    if (!sv_killserver)
        return;
    SV_ReleaseRconCapture();

    if (sv_killserver->intValue) {
        SV_ShutdownServer("Server was killed");
        Cvar_SetForced("sv_killserver", "0");
        return;
    }
    if (!com_sv_running->intValue) {
        if (com_dedicated->intValue)
            NET_IdleSleep(-1);
        return;
    }
    if (SV_UpdatePause())
        return;

    int frameMsec = SV_FrameMsec();
    svMap.timeResidual += msec;
    if (!com_dedicated->intValue)
        SV_BotAIFrame(svMap.time + svMap.timeResidual);

    if (com_dedicated->intValue && svMap.timeResidual < frameMsec) {
        NET_IdleSleep(frameMsec - svMap.timeResidual);
        return;
    }

    if (svs.time > SV_TIME_WRAP) {
        SV_RestartForWrap("Restarting server due to time wrapping");
        return;
    }
    if (svs.nextSnapshotEntities >= SV_SNAPSHOT_WRAP - svs.numSnapshotEntities) {
        SV_RestartForWrap("Restarting server due to numSnapshotEntities wrapping");
        return;
    }
    if (svMap.restartTime && svMap.time >= svMap.restartTime) {
        svMap.restartTime = 0;
        Cbuf_AddText("map_restart 0\n");
        return;
    }

    if (cvarChangedFlags & CVF_SERVERINFO) {
        SV_SetConfigstring(0, Cvar_BuildInfo(CVF_SERVERINFO));
        cvarChangedFlags &= ~CVF_SERVERINFO;
    }
    if (cvarChangedFlags & CVF_SYSTEMINFO) {
        SV_SetConfigstring(1, Cvar_BuildBigInfo(CVF_SYSTEMINFO));
        cvarChangedFlags &= ~CVF_SYSTEMINFO;
    }

    int start = com_speeds->intValue ? Sys_ClockMsec() : 0;

    SV_UpdatePings();
    if (com_dedicated->intValue)
        SV_BotAIFrame(svMap.time);

    while (svMap.timeResidual >= frameMsec) {
        svMap.timeResidual -= frameMsec;
        svs.time += frameMsec;
        svMap.time += frameMsec;
        SV_GameCall(GCALL_RUN_FRAME, svMap.time);
    }

    if (com_speeds->intValue)
        gameModuleMsec = Sys_ClockMsec() - start;

    SV_ApplyHeldUserinfo();
    SV_ExpireClients();
    SV_SendAllSnapshots();
    SV_HeartbeatMasters();
}

// ---------------------------------------------------------------------------
// Connectionless requests

void SVC_AnswerStatus(netAddress_t from)
{
    if (sv_gametype->floatValue == 2)
        return;
    char info[MAX_INFO_CHARS];
    J_strncpyz(info, Cvar_BuildInfo(CVF_SERVERINFO), sizeof(info));
    Info_SetValueForKey(info, "challenge", Cmd_ArgAt(1));

    static char status[SV_STATUS_TEXT];
    int length = 0;
    status[0] = 0;
    for (int i = 0; i < svs.clientCount; i++) {
        serverClient *cl = &svs.clients[i];
        if (cl->state < CS_CONNECTED)
            continue;
        netPlayerState_t *ps = SV_GameClientAt(i);
        char line[MAX_STRING_CHARS];
        int n = snprintf(line, sizeof(line), "%i %i \"%s\"\n", ps ? ps->persistant[0] : 0, cl->ping, cl->name);
        if (n < 0 || n >= (int)sizeof(line))
            n = (int)strlen(line);
        if (length + n >= SV_STATUS_TEXT)
            break;
        memcpy(status + length, line, (size_t)n + 1);
        length += n;
    }
    NET_SendOutOfBandText(NETSIDE_SERVER, from, "statusResponse\n%s\n%s", info, status);
}

void SVC_AnswerInfo(netAddress_t from)
{
    if (sv_gametype->floatValue == 2 || Cvar_IntValue("ui_singlePlayerActive"))
        return;
    if (strlen(Cmd_ArgAt(1)) > 128)
        return;

    int count = 0;
    for (int i = sv_privateClients->intValue; i < svs.clientCount; i++)
        if (i >= 0 && svs.clients[i].state >= CS_CONNECTED)
            count++;

    char info[MAX_INFO_CHARS];
    info[0] = 0;
    Info_SetValueForKey(info, "challenge", Cmd_ArgAt(1));
    Info_SetValueForKey(info, "protocol", Com_FormatTemp("%i", SV_PROTOCOL_VERSION));
    Info_SetValueForKey(info, "hostname", sv_hostname->value);
    Info_SetValueForKey(info, "mapname", sv_mapname->value);
    Info_SetValueForKey(info, "clients", Com_FormatTemp("%i", count));
    Info_SetValueForKey(info, "sv_maxclients",
                        Com_FormatTemp("%i", sv_maxclients->intValue - sv_privateClients->intValue));
    Info_SetValueForKey(info, "gametype", Com_FormatTemp("%i", sv_gametype->intValue));
    Info_SetValueForKey(info, "pure", Com_FormatTemp("%i", sv_pure->intValue));
    if (sv_minPing->intValue)
        Info_SetValueForKey(info, "minPing", Com_FormatTemp("%i", sv_minPing->intValue));
    if (sv_maxPing->intValue)
        Info_SetValueForKey(info, "maxPing", Com_FormatTemp("%i", sv_maxPing->intValue));
    const char *game = Cvar_StringValue("fs_game");
    if (game[0])
        Info_SetValueForKey(info, "game", game);
    NET_SendOutOfBandText(NETSIDE_SERVER, from, "infoResponse\n%s", info);
}

void SV_SendRedirectedOutput(char *text)
{
    NET_SendOutOfBandText(NETSIDE_SERVER, svs.redirectAddress, "print\n%s", text);
}

void SV_ReleaseRconCapture(void)
{
    if (!sv_rconCapturing)
        return;
    sv_rconCapturing = 0;
    Com_StopPrintCapture();
}

int SV_SecretMatches(const char *given, const char *secret)
{
    size_t givenLength = strlen(given);
    size_t secretLength = strlen(secret);
    unsigned diff = (unsigned)(givenLength ^ secretLength);
    for (size_t i = 0; i < secretLength; i++) {
        unsigned char g = i < givenLength ? (unsigned char)given[i] : 0;
        diff |= (unsigned)(g ^ (unsigned char)secret[i]);
    }
    return diff == 0;
}

// The command after "rcon <password>" in the raw text; the password word
// may be quoted.
static const char *SV_RconCommandText(const char *raw)
{
    const char *p = raw;
    while (*p == ' ')
        p++;
    for (int i = 0; i < 4 && *p; i++)
        p++;
    while (*p == ' ')
        p++;
    if (*p == '"') {
        p++;
        while (*p && *p != '"')
            p++;
        if (*p == '"')
            p++;
    } else {
        while (*p && *p != ' ')
            p++;
    }
    while (*p == ' ')
        p++;
    return p;
}

// The spacing is kept per sender and applies to every request, valid or
// not, before the password is looked at: one address can try about two
// passwords a second, and its flood never delays an operator elsewhere.
// A sender is its address without the port, or changing ports would reset
// its clock.  An entry older than the spacing no longer restricts anyone
// and may be taken over; while every entry is recent (more senders than the
// table holds within half a second) a new sender waits, which holds a
// flood from many addresses to the table's rate.
int SV_RconRequestAllowed(netAddress_t from, int now)
{
    rconSender *spare = nullptr;
    for (rconSender &s : sv_rconSenders) {
        int recent = s.used && (unsigned)(now - s.time) < SV_RCON_SPACING_MSEC;
        if (s.used && NET_CompareBaseAdr(from, s.address)) {
            if (recent)
                return 0;
            s.time = now;
            return 1;
        }
        if (!recent && !spare)
            spare = &s;
    }
    if (!spare)
        return 0;
    spare->address = from;
    spare->time = now;
    spare->used = 1;
    return 1;
}

void SVC_RemoteConsole(netAddress_t from, msg_t *msg)
{
    (void)msg;
    SV_ReleaseRconCapture();

    if (!SV_RconRequestAllowed(from, Com_CurrentMsec()))
        return;
    int passwordSet = sv_rconPassword->value[0] != 0;
    int valid = passwordSet && SV_SecretMatches(Cmd_ArgAt(1), sv_rconPassword->value);

    if (valid)
        Com_PrintToConsole("Rcon from %s:\n%s\n", NET_FormatAddress(from), Cmd_ArgAt(2));
    else
        Com_PrintToConsole("Bad rcon from %s:\n%s\n", NET_FormatAddress(from), Cmd_ArgAt(2));

    svs.redirectAddress = from;
    Com_StartPrintCapture(sv_rconBuffer, sizeof(sv_rconBuffer), SV_SendRedirectedOutput);
    sv_rconCapturing = 1;

    if (!passwordSet) {
        Com_PrintToConsole("No rconpassword set on the server.\n");
    } else if (!valid) {
        Com_PrintToConsole("Bad rconpassword.\n");
    } else {
        char command[MAX_STRING_CHARS];
        J_strncpyz(command, SV_RconCommandText(Cmd_RawText()), sizeof(command));
        Cmd_RunCommandLine(command);
    }

    SV_ReleaseRconCapture();
}

void SV_HandleOutOfBand(netAddress_t from, msg_t *msg)
{
    MSG_StartReadingOutOfBand(msg);
    MSG_GetInt32(msg);
    // The client packs its connect request.
    if (msg->usedSize >= 11 && !memcmp(msg->buffer + 4, "connect", 7))
        Huff_UnpackMessage(msg, 12);

    const char *line = MSG_GetLine(msg);
    Cmd_ParseLine(line);
    const char *c = Cmd_ArgAt(0);
    Com_DevPrint("SV packet %s : %s\n", NET_FormatAddress(from), c);

    if (!Str_CompareNoCase(c, "getstatus"))
        SVC_AnswerStatus(from);
    else if (!Str_CompareNoCase(c, "getinfo"))
        SVC_AnswerInfo(from);
    else if (!Str_CompareNoCase(c, "getchallenge"))
        SVC_IssueChallenge(from);
    else if (!Str_CompareNoCase(c, "connect"))
        SVC_DirectConnect(from);
    else if (!Str_CompareNoCase(c, "rcon"))
        SVC_RemoteConsole(from, msg);
    else if (!Str_CompareNoCase(c, "disconnect"))
        ;
    else
        Com_DevPrint("bad connectionless packet from %s:\n%s\n", NET_FormatAddress(from), line);
}

void SV_PacketEvent(netAddress_t from, msg_t *msg)
{
    if (!sv_fps)
        return;
    SV_ReleaseRconCapture();
    if (msg->usedSize >= 4 && msg->buffer[0] == 0xff && msg->buffer[1] == 0xff && msg->buffer[2] == 0xff &&
        msg->buffer[3] == 0xff) {
        SV_HandleOutOfBand(from, msg);
        return;
    }
    if (!svs.clients)
        return;

    MSG_StartReadingOutOfBand(msg);
    MSG_GetInt32(msg);
    int jport = MSG_GetInt16(msg) & 0xffff;

    for (int i = 0; i < svs.clientCount; i++) {
        serverClient *cl = &svs.clients[i];
        if (cl->state == CS_FREE)
            continue;
        if (!NET_CompareBaseAdr(from, cl->netchan.remote))
            continue;
        if (cl->netchan.jport != jport)
            continue;
        // A router may have given the client a new port.  A datagram from
        // another port of its address moves nothing until it is a likely
        // next packet of this channel and reads cleanly under the client's
        // key: a forged one could otherwise take the channel over, or push
        // its sequence out of the real client's reach.
        if (cl->netchan.remote.port != from.port && !SV_NetchanAcceptsNewPort(cl, msg))
            return;
        if (SV_NetchanReceive(cl, msg)) {
            if (cl->netchan.remote.port != from.port) {
                Com_PrintToConsole("SV_PacketEvent: fixing up a translated port\n");
                cl->netchan.remote.port = from.port;
            }
            if (cl->state != CS_ZOMBIE) {
                cl->lastPacketTime = svs.time;
                SV_ReadClientMessage(cl, msg);
            }
        }
        return;
    }
    NET_SendOutOfBandText(NETSIDE_SERVER, from, "disconnect");
}
