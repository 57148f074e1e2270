// Client records, output, the fault guard, the connection handshake,
// connectionless packets, reliable commands and the client frame.
#include "protoclient.h"

#include <setjmp.h>
#include <stdlib.h>

#include "common/sys.h"
#include "pc_local.h"

static void PC_DefaultOutput(const pcClient_t *client, int kind, const char *line);
static void PC_HandleConnectionless(pcClient_t *client, netAddress_t from, msg_t *msg, int previousPacketTime);
static void PC_CheckForResend(pcClient_t *client);
static void PC_CheckTimeout(pcClient_t *client);

void (*pc_output)(const pcClient_t *client, int kind, const char *line) = PC_DefaultOutput;

// ---------------------------------------------------------------------------
// Output

static void PC_DefaultOutput(const pcClient_t *client, int, const char *line)
{
    if (client)
        printf("c%d %s\n", client->id, line);
    else
        printf("%s\n", line);
    fflush(stdout);
}

void PC_Emit(const pcClient_t *client, int kind, const char *fmt, ...)
{
    if (client && !(client->printMask & kind) && kind != PCO_ERROR)
        return;
    char line[16384];
    va_list args;
    va_start(args, fmt);
    vsnprintf(line, sizeof(line), fmt, args);
    va_end(args);
    line[sizeof(line) - 1] = 0;
    pc_output(client, kind, line);
}

const char *PC_EscapeText(const char *text)
{
    static char out[2 * BIG_INFO_STRING + 2];
    int n = 0;
    for (const char *p = text; *p && n < (int)sizeof(out) - 3; p++) {
        if (*p == '\n') {
            out[n++] = '\\';
            out[n++] = 'n';
        } else if (*p == '\r') {
            out[n++] = '\\';
            out[n++] = 'r';
        } else {
            out[n++] = *p;
        }
    }
    out[n] = 0;
    return out;
}

const char *PC_StateName(int state)
{
    switch (state) {
    case PCS_DISCONNECTED: return "disconnected";
    case PCS_CONNECTING: return "connecting";
    case PCS_CHALLENGING: return "challenging";
    case PCS_CONNECTED: return "connected";
    case PCS_LOADING: return "loading";
    case PCS_PRIMED: return "primed";
    case PCS_ACTIVE: return "active";
    default: return "?";
    }
}

void PC_SetState(pcClient_t *client, int state)
{
    if (client->state == state)
        return;
    client->state = state;
    PC_Emit(client, PCO_STATE, "state %s", PC_StateName(state));
}

// ---------------------------------------------------------------------------
// Core bring-up

static char pcEngineText[8192];

// Whatever the engine's core prints (warnings of the message layer, traces)
// goes to standard error, so that standard output holds only event lines.
static void PC_FlushEngineText(char *text)
{
    if (text[0]) {
        fputs(text, stderr);
        fflush(stderr);
    }
}

void PC_InitCore(void)
{
    static int up;
    if (up)
        return;
    up = 1;
    Z_SetupSmallZone();
    Cvar_Setup();
    com_cvarsReady = 1;
    Cbuf_Setup();
    Z_SetupMainZone();
    Cmd_RegisterBuiltins();
    Cvar_Get("dedicated", "1", CVF_LATCH);
    Com_RegisterCoreCvars();
    Netchan_RegisterCvars(Sys_ClockMsec());
    Com_StartPrintCapture(pcEngineText, sizeof(pcEngineText), PC_FlushEngineText);
}

void PC_FlushEngineOutput(void)
{
    // Stopping the capture flushes it; start again at once.
    Com_StopPrintCapture();
    Com_StartPrintCapture(pcEngineText, sizeof(pcEngineText), PC_FlushEngineText);
}

// ---------------------------------------------------------------------------
// The fault guard
//
// Every public entry point runs its body under a guard.  A fault found by
// this code (PC_Fail) or a drop error of the engine's core (a corrupt delta,
// a message too long) unwinds to the outermost guard, which prints the error
// and resets the connection.  Nothing on the way may rely on destructors.

static jmp_buf pcFailJump;
static int pcGuardDepth;
static char pcFailText[MAX_STRING_CHARS];

void PC_Fail(pcClient_t *client, const char *fmt, ...)
{
    (void)client;
    va_list args;
    va_start(args, fmt);
    vsnprintf(pcFailText, sizeof(pcFailText), fmt, args);
    va_end(args);
    pcFailText[sizeof(pcFailText) - 1] = 0;
    if (pcGuardDepth > 0)
        longjmp(pcFailJump, 1);
    // Every entry point runs under a guard: reaching this is a bug here.
    fprintf(stderr, "PC_Fail outside a guard: %s\n", pcFailText);
    abort();
}

static void PC_AfterFault(pcClient_t *client, const char *text)
{
    J_strncpyz(client->lastError, text, sizeof(client->lastError));
    PC_Emit(client, PCO_ERROR, "error %s", PC_EscapeText(text));
    // The real client leaves through its disconnect routine here, telling a
    // connected server it is gone.  That send must not fault again.
    if (client->state >= PCS_CONNECTED) {
        jmp_buf saved;
        memcpy(saved, pcFailJump, sizeof(saved));
        pcGuardDepth++;
        if (!setjmp(pcFailJump))
            PC_SendDisconnectPackets(client);
        pcGuardDepth--;
        memcpy(pcFailJump, saved, sizeof(saved));
    }
    PC_ResetConnection(client);
}

void PC_RunGuarded(pcClient_t *client, void (*body)(pcClient_t *, void *), void *arg)
{
    if (pcGuardDepth > 0) {
        body(client, arg);
        return;
    }
    jmp_buf savedRecovery;
    memcpy(savedRecovery, com_recoveryPoint, sizeof(savedRecovery));
    pcGuardDepth = 1;
    if (setjmp(com_recoveryPoint)) {
        // A drop error of the core: its text is the last error message.
        char text[MAX_STRING_CHARS];
        J_strncpyz(text, errorMessage, sizeof(text));
        Com_ResetErrorState();
        memcpy(com_recoveryPoint, savedRecovery, sizeof(savedRecovery));
        pcGuardDepth = 0;
        PC_AfterFault(client, text);
    } else if (setjmp(pcFailJump)) {
        memcpy(com_recoveryPoint, savedRecovery, sizeof(savedRecovery));
        pcGuardDepth = 0;
        PC_AfterFault(client, pcFailText);
    } else {
        body(client, arg);
        memcpy(com_recoveryPoint, savedRecovery, sizeof(savedRecovery));
        pcGuardDepth = 0;
    }
    PC_FlushEngineOutput();
}

// ---------------------------------------------------------------------------
// Records

void PC_DefaultUserinfo(char userinfo[MAX_INFO_CHARS])
{
    // The real client's user-info cvars and their defaults.
    static const char *const pairs[][2] = {
        { "sex", "male" },        { "teamtask", "0" },      { "handicap", "100" },
        { "color2", "5" },        { "color1", "4" },        { "team_headmodel", "*tolan" },
        { "team_model", "tolan" }, { "headmodel", "brask" }, { "model", "brask" },
        { "snaps", "20" },        { "rate", "3000" },       { "name", "UnnamedPlayer" },
        { "cg_predictItems", "1" },
    };
    userinfo[0] = 0;
    // Info_SetValueForKey puts each pair in front: the last set comes first.
    for (const auto &pair : pairs)
        Info_SetValueForKey(userinfo, pair[0], pair[1]);
}

pcClient_t *PC_CreateClient(int id)
{
    PC_InitCore();
    pcClient_t *client = (pcClient_t *)calloc(1, sizeof(pcClient_t));
    if (!client)
        return nullptr;
    client->id = id;
    client->state = PCS_DISCONNECTED;
    PC_DefaultUserinfo(client->userinfo);
    // Distinct per client: the server tells clients behind one address apart
    // by this tag alone (not by port), so clients of two test processes on
    // one machine must not share it either: the base is random per process.
    static int jportBase = -1;
    if (jportBase < 0) {
        byte random[2];
        Com_RandomBytes(random, sizeof(random));
        jportBase = random[0] | (random[1] << 8);
    }
    client->jport = (jportBase + id * 7919) & 0xffff;
    if (!client->jport)
        client->jport = 1;
    client->maxPackets = 30;
    client->packetDup = 1;
    client->lanForcePackets = 1;
    client->timeoutSeconds = 200;
    client->allowDownload = 0;
    client->sendPure = 1;
    client->printMask = PCO_DEFAULT;
    return client;
}

void PC_FreeClient(pcClient_t *client)
{
    if (!client)
        return;
    if (client->downloadFile)
        fclose(client->downloadFile);
    free(client);
}

// ---------------------------------------------------------------------------
// Handshake

struct pcConnectArgs {
    netAddress_t server;
};

static void PC_ConnectBody(pcClient_t *client, void *arg)
{
    netAddress_t server = ((pcConnectArgs *)arg)->server;
    if (client->state >= PCS_CONNECTED)
        PC_SendDisconnectPackets(client);
    PC_ResetConnection(client);
    if (!server.port)
        server.port = Swap_Bytes16(PORT_DEFAULT);
    client->serverAddress = server;
    client->serverMessage[0] = 0;
    client->connectTime = -99999;   // the first request goes out at once
    client->connectPacketCount = 0;
    client->stats.connects++;
    PC_Emit(client, PCO_STATE, "connect %s", NET_FormatAddress(server));
    PC_SetState(client, NET_IsLoopback(server) ? PCS_CHALLENGING : PCS_CONNECTING);
    PC_CheckForResend(client);
}

void PC_Connect(pcClient_t *client, netAddress_t server, int now)
{
    client->realTime = now;
    pcConnectArgs args = { server };
    PC_RunGuarded(client, PC_ConnectBody, &args);
}

static void PC_CheckForResend(pcClient_t *client)
{
    if (client->state != PCS_CONNECTING && client->state != PCS_CHALLENGING)
        return;
    if (client->realTime - client->connectTime < PC_RESEND_MSEC)
        return;
    client->connectPacketCount++;
    client->connectTime = client->realTime;

    if (client->state == PCS_CONNECTING) {
        PC_SendOutOfBand(client, client->serverAddress, "getchallenge");
        return;
    }

    char info[MAX_INFO_CHARS];
    J_strncpyz(info, client->userinfo, sizeof(info));
    Info_SetValueForKey(info, "protocol", Com_FormatTemp("%i", PC_PROTOCOL));
    Info_SetValueForKey(info, "jport", Com_FormatTemp("%i", client->jport));
    Info_SetValueForKey(info, "challenge", Com_FormatTemp("%i", client->challenge));

    char request[MAX_INFO_CHARS + 16];
    Com_sprintf(request, sizeof(request), "connect \"%s\"", info);
    // The length counts the text, not its terminator; the bytes after
    // "connect " travel Huffman-packed.
    PC_SendPacked(client, client->serverAddress, (const byte *)request, (int)strlen(request));
}

static void PC_HandleDisconnectPacket(pcClient_t *client, netAddress_t from, int previousPacketTime)
{
    if (client->state < PCS_CONNECTING)
        return;
    if (!NET_CompareAdr(from, client->netchan.remote))
        return;
    // Honoured only after 3 s of silence: a late "disconnect" meant for an
    // earlier connection from this port must not end the new one.
    if (client->realTime - previousPacketTime < PC_RESEND_MSEC) {
        PC_Emit(client, PCO_NOTE, "note disconnect packet ignored");
        return;
    }
    PC_Emit(client, PCO_STATE, "disconnected Server disconnected for unknown reason");
    PC_ResetConnection(client);
}

static void PC_HandleConnectionless(pcClient_t *client, netAddress_t from, msg_t *msg, int previousPacketTime)
{
    MSG_StartReadingOutOfBand(msg);
    MSG_GetInt32(msg);   // the -1
    char line[MAX_STRING_CHARS];
    J_strncpyz(line, MSG_GetLine(msg), sizeof(line));
    Cmd_ParseLine(line);
    const char *command = Cmd_ArgAt(0);

    if (!Str_CompareNoCase(command, "challengeResponse")) {
        if (client->state != PCS_CONNECTING) {
            PC_Emit(client, PCO_NOTE, "note Unwanted challenge response received.  Ignored.");
            return;
        }
        client->challenge = atoi(Cmd_ArgAt(1));
        PC_SetState(client, PCS_CHALLENGING);
        client->connectPacketCount = 0;
        client->connectTime = -99999;
        // A reply from another port of the same server moves the connection there.
        client->serverAddress = from;
        PC_Emit(client, PCO_OOB, "challenge %d", client->challenge);
        PC_CheckForResend(client);
        return;
    }

    if (!Str_CompareNoCase(command, "connectResponse")) {
        if (client->state >= PCS_CONNECTED) {
            PC_Emit(client, PCO_NOTE, "note Dup connect received.  Ignored.");
            return;
        }
        if (client->state != PCS_CHALLENGING) {
            PC_Emit(client, PCO_NOTE, "note connectResponse packet while not connecting.  Ignored.");
            return;
        }
        // The port is not compared.
        if (!NET_CompareBaseAdr(from, client->serverAddress)) {
            PC_Emit(client, PCO_NOTE, "note connectResponse from a different address.  Ignored.");
            return;
        }
        Netchan_Open(NETSIDE_CLIENT, &client->netchan, from, client->jport);
        PC_SetState(client, PCS_CONNECTED);
        client->lastPacketSentTime = -9999;
        return;
    }

    if (!Str_CompareNoCase(command, "infoResponse")) {
        PC_Emit(client, PCO_OOB, "info %s %s", NET_FormatAddress(from), PC_EscapeText(MSG_GetLine(msg)));
        return;
    }

    if (!Str_CompareNoCase(command, "statusResponse")) {
        char info[BIG_INFO_STRING];
        J_strncpyz(info, MSG_GetLine(msg), sizeof(info));
        PC_Emit(client, PCO_OOB, "status %s %s", NET_FormatAddress(from), PC_EscapeText(info));
        for (;;) {
            const char *player = MSG_GetLine(msg);
            if (!player[0])
                break;
            PC_Emit(client, PCO_OOB, "player %s", PC_EscapeText(player));
        }
        PC_Emit(client, PCO_OOB, "statusend");
        return;
    }

    if (!Str_CompareNoCase(command, "disconnect")) {
        PC_HandleDisconnectPacket(client, from, previousPacketTime);
        return;
    }

    if (!Str_CompareNoCase(command, "echo")) {
        PC_SendOutOfBand(client, from, Com_FormatTemp("%s", Cmd_ArgAt(1)));
        return;
    }

    if (!Str_CompareNoCase(command, "print")) {
        J_strncpyz(client->serverMessage, MSG_GetString(msg), sizeof(client->serverMessage));
        PC_Emit(client, PCO_OOB, "print %s", PC_EscapeText(client->serverMessage));
        return;
    }

    if (!Str_CompareN(command, "getserversResponse", 18)) {
        PC_Emit(client, PCO_OOB, "servers %s %d bytes", NET_FormatAddress(from), msg->usedSize);
        return;
    }

    PC_Emit(client, PCO_NOTE, "note unknown connectionless packet %s", PC_EscapeText(line));
}

struct pcPacketArgs {
    netAddress_t from;
    msg_t *msg;
};

static void PC_PacketBody(pcClient_t *client, void *arg)
{
    pcPacketArgs *a = (pcPacketArgs *)arg;
    msg_t *msg = a->msg;
    int previousPacketTime = client->lastPacketTime;
    client->lastPacketTime = client->realTime;
    client->stats.packetsIn++;
    client->stats.bytesIn += msg->usedSize;

    if (msg->usedSize >= 4 && *(const int *)msg->buffer == -1) {
        PC_HandleConnectionless(client, a->from, msg, previousPacketTime);
        return;
    }
    if (client->state < PCS_CONNECTED)
        return;
    if (msg->usedSize < 4) {
        PC_Emit(client, PCO_NOTE, "note %s: Runt packet", NET_FormatAddress(a->from));
        return;
    }
    if (!NET_CompareAdr(a->from, client->netchan.remote)) {
        PC_Emit(client, PCO_NOTE, "note %s:sequenced packet without connection", NET_FormatAddress(a->from));
        return;
    }
    if (!PC_NetchanReceive(client, msg))
        return;
    client->serverMessageSequence = *(const int *)msg->buffer;
    client->lastPacketTime = client->realTime;
    PC_ParseServerMessage(client, msg);
}

void PC_PacketReceived(pcClient_t *client, netAddress_t from, msg_t *msg, int now)
{
    client->realTime = now;
    pcPacketArgs args = { from, msg };
    PC_RunGuarded(client, PC_PacketBody, &args);
}

// ---------------------------------------------------------------------------
// Reliable commands

int PC_QueueReliableCommandOrFail(pcClient_t *client, const char *text)
{
    if (client->reliableSequence - client->reliableAcknowledge >= PC_RELIABLE_COMMANDS)
        PC_Fail(client, "Client command overflow");
    client->reliableSequence++;
    J_strncpyz(client->reliableCommands[client->reliableSequence & (PC_RELIABLE_COMMANDS - 1)], text,
               MAX_STRING_CHARS);
    return 1;
}

struct pcTextArgs {
    const char *text;
    int result;
};

static void PC_QueueBody(pcClient_t *client, void *arg)
{
    pcTextArgs *a = (pcTextArgs *)arg;
    a->result = PC_QueueReliableCommandOrFail(client, a->text);
}

int PC_QueueReliableCommand(pcClient_t *client, const char *text)
{
    pcTextArgs args = { text, 0 };
    PC_RunGuarded(client, PC_QueueBody, &args);
    return args.result;
}

// ---------------------------------------------------------------------------
// Leaving

void PC_SendDisconnectPackets(pcClient_t *client)
{
    // Three packets, so that at least one reaches the server.
    if (client->reliableSequence - client->reliableAcknowledge < PC_RELIABLE_COMMANDS) {
        client->reliableSequence++;
        J_strncpyz(client->reliableCommands[client->reliableSequence & (PC_RELIABLE_COMMANDS - 1)], "disconnect",
                   MAX_STRING_CHARS);
    }
    for (int i = 0; i < 3; i++)
        PC_WritePacket(client);
}

void PC_ResetConnection(pcClient_t *client)
{
    if (client->downloadFile) {
        fclose(client->downloadFile);
        client->downloadFile = nullptr;
    }
    // Everything of the connection and the game goes; settings and
    // statistics stay.
    client->connectTime = 0;
    client->connectPacketCount = 0;
    client->challenge = 0;
    memset(&client->netchan, 0, sizeof(client->netchan));
    client->lastPacketTime = 0;
    client->lastPacketSentTime = 0;
    client->timeoutCount = 0;
    client->reliableSequence = 0;
    client->reliableAcknowledge = 0;
    memset(client->reliableCommands, 0, sizeof(client->reliableCommands));
    client->serverMessageSequence = 0;
    client->serverCommandSequence = 0;
    client->lastExecutedServerCommand = 0;
    memset(client->serverCommands, 0, sizeof(client->serverCommands));
    client->checksumFeed = 0;
    PC_ResetGame(client);
    client->downloadName[0] = 0;
    client->downloadTempName[0] = 0;
    client->downloadRemote[0] = 0;
    client->downloadList[0] = 0;
    client->downloadRestart = 0;
    client->downloadManual = 0;
    PC_SetState(client, PCS_DISCONNECTED);
}

void PC_ResetGame(pcClient_t *client)
{
    memset(&client->gameState, 0, sizeof(client->gameState));
    client->gameState.dataCount = 1;
    client->clientNum = 0;
    client->serverId = 0;
    memset(client->entityBaselines, 0, sizeof(client->entityBaselines));
    memset(&client->snap, 0, sizeof(client->snap));
    memset(client->snapshots, 0, sizeof(client->snapshots));
    client->parseEntitiesNum = 0;
    client->serverTime = 0;
    client->oldServerTime = 0;
    client->timeDelta = 0;
    client->snapshotArrived = 0;
    memset(client->cmds, 0, sizeof(client->cmds));
    client->cmdNumber = 0;
    memset(client->outPackets, 0, sizeof(client->outPackets));
    client->bigConfigString[0] = 0;
}

static void PC_DisconnectBody(pcClient_t *client, void *)
{
    if (client->state >= PCS_CONNECTED)
        PC_SendDisconnectPackets(client);
    if (client->state != PCS_DISCONNECTED)
        PC_Emit(client, PCO_STATE, "disconnected by client");
    PC_ResetConnection(client);
}

void PC_Disconnect(pcClient_t *client, int now)
{
    client->realTime = now;
    PC_RunGuarded(client, PC_DisconnectBody, nullptr);
}

void PC_Abandon(pcClient_t *client)
{
    if (client->state != PCS_DISCONNECTED)
        PC_Emit(client, PCO_STATE, "disconnected abandoned");
    PC_ResetConnection(client);
}

// ---------------------------------------------------------------------------
// The frame

static void PC_CheckTimeout(pcClient_t *client)
{
    if (client->state < PCS_CONNECTED) {
        client->timeoutCount = 0;
        return;
    }
    if (client->realTime - client->lastPacketTime > client->timeoutSeconds * 1000) {
        // Six late frames in a row, as the real client counts.
        if (++client->timeoutCount > 5) {
            PC_Emit(client, PCO_STATE, "disconnected Server connection timed out.");
            PC_ResetConnection(client);
        }
        return;
    }
    client->timeoutCount = 0;
}

static void PC_FrameBody(pcClient_t *client, void *)
{
    PC_CheckTimeout(client);
    PC_SendUserInput(client);
    PC_CheckForResend(client);
    PC_UpdateServerTime(client);
}

void PC_Frame(pcClient_t *client, int now)
{
    client->realTime = now;
    PC_RunGuarded(client, PC_FrameBody, nullptr);
}
