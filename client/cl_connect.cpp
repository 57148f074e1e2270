// From `connect` to an accepted connection: the challenge exchange, the
// connect request, the packets servers and the update server send outside a
// connection, the reliable command queue, and the console commands that
// connect, reconnect, disconnect and talk to a server's remote console.
//
// Connectionless packets can come from anyone and are easy to forge, so the
// ones that steer the connection or reach the screen are taken only from the
// peer they belong to: a challenge answer from the host being connected to,
// a print or echo from the server the client talks to (or the host its last
// remote-console command went to), a disconnect from the channel's peer, a
// message of the day from the update server with the current challenge.
#include "client/cl_local.h"
#include "common/sys.h"
#include "server/server.h"

#include <stdlib.h>

const char *const cl_updateServerName = "update.jexal.invalid";

cvarEntry_t *cl_motd;
cvarEntry_t *cl_motdString;
cvarEntry_t *cl_rconPassword;
cvarEntry_t *cl_rconAddress;

// Where the last remote-console command went: its answers come back as
// "print" packets from there.
static netAddress_t cl_rconTarget;
// The time of the packet before the one being handled (CL_PacketReceived
// stamps lastPacketTime before it dispatches).
static int cl_previousPacketTime;

void CL_RegisterConnectCvars(void)
{
    cl_motd = Cvar_Get("cl_motd", "1", 0);
    cl_motdString = Cvar_Get("cl_motdString", "", CVF_ROM);
    cl_rconPassword = Cvar_Get("rconPassword", "", CVF_TEMP);
    cl_rconAddress = Cvar_Get("rconAddress", "", 0);
}

// ---------------------------------------------------------------------------
// Reliable commands

void CL_QueueReliableCommand(const char *text)
{
    if (clConn.reliableSequence - clConn.reliableAcknowledge >= CL_RELIABLE_COMMANDS)
        Com_RaiseError(ERRLVL_DROP, "Client command overflow");
    clConn.reliableSequence++;
    int index = clConn.reliableSequence & (CL_RELIABLE_COMMANDS - 1);
    J_strncpyz(clConn.reliableCommands[index], text, sizeof(clConn.reliableCommands[index]));
}

void CL_ForwardUnknownCommand(const char *line)
{
    const char *name = Cmd_ArgAt(0);
    if (name[0] == '-')
        return;
    if (clConn.demoPlaying || cls.state < CLS_CONNECTED || name[0] == '+') {
        Com_PrintToConsole("Unknown command \"%s\"\n", name);
        return;
    }
    if (Cmd_ArgCount() > 1)
        CL_QueueReliableCommand(line);
    else
        CL_QueueReliableCommand(name);
}

// The server's client-command table accepts the pure checksums as "cp".
void CL_SendPureChecksumCommand(void)
{
    char text[MAX_STRING_CHARS];
    Com_sprintf(text, sizeof(text), "cp %d %s", cl.serverId, FS_UsedPakPureChecksumList());
    CL_QueueReliableCommand(text);
}

// ---------------------------------------------------------------------------
// The connection requests

void CL_CheckForResend(void)
{
    if (clConn.demoPlaying)
        return;
    if (cls.state != CLS_CONNECTING && cls.state != CLS_CHALLENGING)
        return;
    if (cls.realTime - clConn.connectTime < CL_RESEND_MSEC)
        return;

    clConn.connectPacketCount++;
    clConn.connectTime = cls.realTime;

    if (cls.state == CLS_CONNECTING) {
        NET_SendOutOfBandText(NETSIDE_CLIENT, clConn.serverAddress, "getchallenge");
        return;
    }

    char info[MAX_INFO_CHARS];
    J_strncpyz(info, Cvar_BuildInfo(CVF_USERINFO), sizeof(info));
    Info_SetValueForKey(info, "protocol", Com_FormatTemp("%i", PROTOCOL_VERSION));
    Info_SetValueForKey(info, "jport", Com_FormatTemp("%i", Cvar_IntValue("net_jport")));
    Info_SetValueForKey(info, "challenge", Com_FormatTemp("%i", clConn.challenge));

    char data[MAX_INFO_CHARS + 16];
    int length = Com_sprintf(data, sizeof(data), "connect \"%s\"", info);
    NET_SendOutOfBandPacked(NETSIDE_CLIENT, clConn.serverAddress, (const byte *)data, length);
    // The server now has the current user info.
    cvarChangedFlags &= ~CVF_USERINFO;
}

// ---------------------------------------------------------------------------
// Connectionless packets

// True for the server the client is connecting to or connected with.
static int CL_IsCurrentServer(netAddress_t from)
{
    if (cls.state < CLS_CONNECTING)
        return 0;
    if (NET_CompareAdr(from, clConn.serverAddress))
        return 1;
    return cls.state >= CLS_CONNECTED && NET_CompareAdr(from, clConn.netchan.remote);
}

static void CL_HandleChallengeResponse(netAddress_t from)
{
    if (cls.state != CLS_CONNECTING) {
        Com_PrintToConsole("Unwanted challenge response received.  Ignored.\n");
        return;
    }
    // Another port of the same host may answer (and then carries the
    // connection there); another host may not.
    if (!NET_CompareBaseAdr(from, clConn.serverAddress)) {
        Com_DevPrint("challengeResponse from %s, not the server being connected to.  Ignored.\n",
                     NET_FormatAddress(from));
        return;
    }
    clConn.challenge = atoi(Cmd_ArgAt(1));
    cls.state = CLS_CHALLENGING;
    clConn.connectPacketCount = 0;
    clConn.connectTime = -99999;
    clConn.serverAddress = from;
    Com_DevPrint("challengeResponse: %d\n", clConn.challenge);
}

static void CL_HandleConnectResponse(netAddress_t from)
{
    if (cls.state >= CLS_CONNECTED) {
        Com_PrintToConsole("Dup connect received.  Ignored.\n");
        return;
    }
    if (cls.state != CLS_CHALLENGING) {
        Com_PrintToConsole("connectResponse packet while not connecting.  Ignored.\n");
        return;
    }
    if (!NET_CompareBaseAdr(from, clConn.serverAddress)) {
        Com_PrintToConsole("connectResponse from a different address.  Ignored.\n");
        char expected[64];
        J_strncpyz(expected, NET_FormatAddress(clConn.serverAddress), sizeof(expected));
        Com_PrintToConsole("%s should have been %s\n", NET_FormatAddress(from), expected);
        return;
    }
    Netchan_Open(NETSIDE_CLIENT, &clConn.netchan, from, Cvar_IntValue("net_jport"));
    cls.state = CLS_CONNECTED;
    clConn.lastPacketSentTime = -9999;
}

static void CL_HandleDisconnectPacket(netAddress_t from)
{
    if (cls.state < CLS_CONNECTING)
        return;
    if (!NET_CompareAdr(from, clConn.netchan.remote))
        return;
    // A forged disconnect in the middle of a live stream is ignored: only a
    // server that has been silent for a while is believed.
    if (cls.realTime - cl_previousPacketTime < 3000)
        return;
    Com_PrintToConsole("Server disconnected for unknown reason\n");
    Cvar_SetForced("com_errorMessage", "Server disconnected for unknown reason\n");
    CL_DisconnectAndReset(1);
}

static void CL_HandleMotdPacket(netAddress_t from)
{
    if (!NET_CompareAdr(from, cls.updateServerAddress))
        return;
    const char *info = Cmd_ArgAt(1);
    if (strcmp(Info_ValueForKey(info, "challenge"), cls.updateChallenge))
        return;
    J_strncpyz(cls.updateInfo, info, sizeof(cls.updateInfo));
    Cvar_SetForced("cl_motdString", Info_ValueForKey(info, "motd"));
}

static void CL_HandlePrintPacket(netAddress_t from, msg_t *msg)
{
    if (!CL_IsCurrentServer(from) && !(cl_rconTarget.type != ADDR_BAD && cl_rconTarget.type != ADDR_BOT &&
                                        NET_CompareAdr(from, cl_rconTarget))) {
        Com_DevPrint("print from %s, not the server.  Ignored.\n", NET_FormatAddress(from));
        return;
    }
    const char *text = MSG_GetString(msg);
    J_strncpyz(clConn.serverMessage, text, sizeof(clConn.serverMessage));
    Com_PrintToConsole("%s", text);
}

void CL_HandleConnectionlessPacket(netAddress_t from, msg_t *msg)
{
    MSG_StartReadingOutOfBand(msg);
    MSG_GetInt32(msg);
    const char *line = MSG_GetLine(msg);
    Cmd_ParseLine(line);
    const char *c = Cmd_ArgAt(0);
    Com_DevPrint("CL packet %s: %s\n", NET_FormatAddress(from), c);

    if (!Str_CompareNoCase(c, "challengeResponse")) {
        CL_HandleChallengeResponse(from);
    } else if (!Str_CompareNoCase(c, "connectResponse")) {
        CL_HandleConnectResponse(from);
    } else if (!Str_CompareNoCase(c, "infoResponse")) {
        CL_HandleInfoResponse(from, msg);
    } else if (!Str_CompareNoCase(c, "statusResponse")) {
        CL_HandleStatusResponse(from, msg);
    } else if (!Str_CompareNoCase(c, "disconnect")) {
        CL_HandleDisconnectPacket(from);
    } else if (!Str_CompareNoCase(c, "echo")) {
        // Only for the server: an echo to anyone who asks would make the
        // client a reflector.
        if (CL_IsCurrentServer(from))
            NET_SendOutOfBandText(NETSIDE_CLIENT, from, "%s", Cmd_ArgAt(1));
    } else if (!Str_CompareNoCase(c, "motd")) {
        CL_HandleMotdPacket(from);
    } else if (!Str_CompareNoCase(c, "print")) {
        CL_HandlePrintPacket(from, msg);
    } else if (!strncmp(c, "getserversResponse", 18)) {
        CL_ServersResponsePacket(from, msg);
    } else {
        Com_DevPrint("Unknown connectionless packet command.\n");
    }
}

// CL_PacketReceived stamps the arrival before dispatching; the disconnect
// check needs the time of the packet before.
void CL_NotePacketArrival(void)
{
    cl_previousPacketTime = clConn.lastPacketTime;
}

// ---------------------------------------------------------------------------
// Message of the day

void CL_RequestMessageOfTheDay(void)
{
    if (!cl_motd->intValue)
        return;
    Com_PrintToConsole("Resolving %s\n", cl_updateServerName);
    if (!NET_ParseAddress(cl_updateServerName, &cls.updateServerAddress)) {
        Com_PrintToConsole("Couldn't resolve address\n");
        return;
    }
    cls.updateServerAddress.port = Swap_Bytes16(CL_UPDATE_PORT);
    const byte *ip = cls.updateServerAddress.ip;
    Com_PrintToConsole("%s resolved to %i.%i.%i.%i:%i\n", cl_updateServerName, ip[0], ip[1], ip[2], ip[3],
                       CL_UPDATE_PORT);

    Com_sprintf(cls.updateChallenge, sizeof(cls.updateChallenge), "%i",
                (rand() << 16) ^ rand() ^ Com_CurrentMsec());

    char info[MAX_INFO_CHARS];
    info[0] = 0;
    Info_SetValueForKey(info, "challenge", cls.updateChallenge);
    Info_SetValueForKey(info, "renderer", cls.glConfig.rendererString);
    Info_SetValueForKey(info, "version", Cvar_StringValue("version"));
    NET_SendOutOfBandText(NETSIDE_CLIENT, cls.updateServerAddress, "getmotd \"%s\"\n", info);
}

// ---------------------------------------------------------------------------
// Console commands

void CL_ConnectToServer_f(void)
{
    if (Cmd_ArgCount() != 2) {
        Com_PrintToConsole("usage: connect [server]\n");
        return;
    }
    char server[256];
    J_strncpyz(server, Cmd_ArgAt(1), sizeof(server));

    Cvar_SetForced("ui_singlePlayerActive", "0");
    CL_RequestMessageOfTheDay();
    clConn.serverMessage[0] = 0;

    if (CL_LocalServerRunning() && !strcmp(server, "localhost"))
        SV_ShutdownServer("Server quit");
    // A local server stops in this frame, whatever the name says.
    Cvar_SetForced("sv_killserver", "1");
    SV_RunServerFrame(0);

    CL_DisconnectAndReset(1);
    Con_Hide();

    J_strncpyz(cls.serverName, server, sizeof(cls.serverName));
    if (!NET_ParseAddress(cls.serverName, &clConn.serverAddress)) {
        Com_PrintToConsole("Bad server address\n");
        cls.state = CLS_DISCONNECTED;
        return;
    }
    if (clConn.serverAddress.port == 0)
        clConn.serverAddress.port = Swap_Bytes16(PORT_DEFAULT);

    const byte *ip = clConn.serverAddress.ip;
    char addressText[64];
    Com_sprintf(addressText, sizeof(addressText), "%i.%i.%i.%i:%i", ip[0], ip[1], ip[2], ip[3],
                Swap_Bytes16(clConn.serverAddress.port));
    Com_PrintToConsole("%s resolved to %s\n", cls.serverName, addressText);

    if (cl_guidServerUniq->intValue)
        CL_RefreshGuid(addressText, (int)strlen(addressText));
    else
        CL_RefreshGuid(nullptr, 0);

    cls.state = NET_IsLoopback(clConn.serverAddress) ? CLS_CHALLENGING : CLS_CONNECTING;
    cls.keyCatchers = 0;
    clConn.connectTime = -99999;
    clConn.connectPacketCount = 0;
    Cvar_SetForced("cl_currentServerAddress", server);
}

void CL_ReconnectToServer_f(void)
{
    if (!cls.serverName[0] || !strcmp(cls.serverName, "localhost")) {
        Com_PrintToConsole("Can't reconnect to localhost.\n");
        return;
    }
    Cvar_SetForced("ui_singlePlayerActive", "0");
    Cbuf_AddText(Com_FormatTemp("connect %s\n", cls.serverName));
}

void CL_LeaveServer_f(void)
{
    CIN_StopSystemCinematic();
    Cvar_SetForced("ui_singlePlayerActive", "0");
    if (cls.state != CLS_DISCONNECTED && cls.state != CLS_CINEMATIC)
        Com_RaiseError(ERRLVL_DISCONNECT, "Disconnected from server");
}

void CL_RemoteConsole_f(void)
{
    if (!cl_rconPassword->value[0]) {
        Com_PrintToConsole("You must set 'rconpassword' before\nissuing an rcon command.\n");
        return;
    }

    // Four 0xff bytes, "rcon ", the password, a blank and the command as
    // typed after "rcon " (quotes and all), cut to fit 1024 bytes.
    char message[MAX_STRING_CHARS];
    int length = Com_sprintf(message, sizeof(message), "\xff\xff\xff\xffrcon %s ", cl_rconPassword->value);
    const char *rest = Cmd_RawText();
    while (*rest == ' ' || *rest == '\t')
        rest++;
    while (*rest && *rest != ' ' && *rest != '\t')
        rest++;
    if (*rest)
        rest++;
    int room = (int)sizeof(message) - 1 - length;
    int restLength = (int)strlen(rest);
    if (restLength > room)
        restLength = room;
    memcpy(message + length, rest, restLength);
    length += restLength;
    message[length] = 0;

    netAddress_t to;
    if (cls.state >= CLS_CONNECTED) {
        to = clConn.netchan.remote;
    } else {
        if (!cl_rconAddress->value[0]) {
            Com_PrintToConsole("You must either be connected,\nor set the 'rconAddress' cvar\nto issue rcon "
                               "commands\n");
            return;
        }
        if (!NET_ParseAddress(cl_rconAddress->value, &to))
            return;
        if (to.port == 0)
            to.port = Swap_Bytes16(PORT_DEFAULT);
    }
    cl_rconTarget = to;
    NET_SendPacket(NETSIDE_CLIENT, length + 1, message, to);
}

void CL_SendRawCommand_f(void)
{
    if (cls.state != CLS_ACTIVE || clConn.demoPlaying) {
        Com_PrintToConsole("Not connected to a server.\n");
        return;
    }
    if (Cmd_ArgCount() > 1)
        CL_QueueReliableCommand(Cmd_JoinArgs());
}

void CL_PrintClientInfo_f(void)
{
    Com_PrintToConsole("--------- Client Information ---------\n");
    Com_PrintToConsole("state: %i\n", cls.state);
    Com_PrintToConsole("Server: %s\n", cls.serverName);
    Com_PrintToConsole("User info settings:\n");
    Info_PrintKeyValues(Cvar_BuildInfo(CVF_USERINFO));
    Com_PrintToConsole("--------------------------------------\n");
}
