// The protocol test client: the client side of the game protocol built on
// the engine's own core (messages, Huffman and delta coding, the net channel,
// addresses, info strings), without renderer, sound or client game module.
//
// One pcClient_t is one connection.  A program may run many of them (the
// load generator); each owns its socket, its port tag (jport) and its whole
// protocol state, so clients never share anything but the engine's scratch
// state, which is only used inside one call.
//
// MANUAL
//   pcClient_t *c = PC_CreateClient(0);
//   c->send = my_send;                      // how datagrams leave
//   PC_Connect(c, serverAddress, now);
//   loop: PC_PacketReceived(c, from, &msg, now) for each datagram,
//         PC_Frame(c, now) once per client frame.
//   PC_Disconnect(c, now); PC_FreeClient(c);
//
// Everything the client learns goes out as one text line per event through
// pc_output (default: standard output), "c<id> <event> ...", filtered by the
// client's printMask (PCO_* bits).  Protocol faults never end the program:
// they end the connection with an "error" line, as the real client would.
#pragma once

#include <stdio.h>

#include "common/common.h"

// Connection states: the same numbers as the real client's.
enum pcState_t {
    PCS_DISCONNECTED = 1,
    PCS_CONNECTING = 3,
    PCS_CHALLENGING = 4,
    PCS_CONNECTED = 5,
    PCS_LOADING = 6,
    PCS_PRIMED = 7,
    PCS_ACTIVE = 8,
};

enum {
    PC_PROTOCOL = 68,
    PC_RELIABLE_COMMANDS = 64,     // both command rings
    PC_PACKET_BACKUP = 32,         // snapshots and sent packets remembered
    PC_PARSE_ENTITIES = 2048,      // ring of parsed entity states
    PC_CMD_BACKUP = 64,            // user commands remembered
    PC_GAMESTATE_CHARS = 16000,
    PC_MAX_PACKET_USERCMDS = 32,
    PC_RESEND_MSEC = 3000,         // challenge and connect requests
    PC_DOWNLOAD_BLOCK = 16384,     // largest chunk the parser takes
};

// Client-to-server operations.
enum {
    CLC_MOVE = 2,
    CLC_MOVE_NO_DELTA = 3,
    CLC_CLIENT_COMMAND = 4,
    CLC_END = 5,
};

// Server-to-client operations.
enum {
    SVC_BAD = 0,
    SVC_NOP = 1,
    SVC_GAMESTATE = 2,
    SVC_CONFIGSTRING = 3,
    SVC_BASELINE = 4,
    SVC_SERVER_COMMAND = 5,
    SVC_DOWNLOAD = 6,
    SVC_SNAPSHOT = 7,
    SVC_END = 8,
};

// What a client prints (printMask bits).
enum {
    PCO_STATE = 1 << 0,      // state changes, connect and disconnect
    PCO_CS = 1 << 1,         // config strings of each game state and changes
    PCO_SNAP = 1 << 2,       // one line per snapshot
    PCO_ENTS = 1 << 3,       // entity numbers of each snapshot, baselines
    PCO_SCMD = 1 << 4,       // server commands
    PCO_OOB = 1 << 5,        // connectionless replies
    PCO_DL = 1 << 6,         // downloads
    PCO_PS = 1 << 7,         // player state of each snapshot
    PCO_NOTE = 1 << 8,       // protocol notes (old delta bases, ignored packets)
    PCO_ERROR = 1 << 9,      // connection-ending faults (never filtered)
    PCO_GAMESTATE = 1 << 10, // the game-state summary line
    PCO_DEFAULT = PCO_STATE | PCO_CS | PCO_SNAP | PCO_SCMD | PCO_OOB | PCO_DL | PCO_NOTE | PCO_ERROR |
                  PCO_GAMESTATE,
};

struct pcGameState_t {
    int stringOffsets[MAX_CONFIGSTRINGS];   // 0 = empty
    char stringData[PC_GAMESTATE_CHARS];
    int dataCount;                          // next free offset; starts at 1
};

struct pcSnapshot_t {
    int valid;
    int snapFlags;
    int serverTime;
    int messageNum;
    int deltaNum;            // -1: not delta-coded
    int ping;
    int areaBytes;
    byte areaMask[32];
    netPlayerState_t playerState;
    int entityCount;
    int firstParseEntity;
    int serverCommandNum;
    int messageBytes;        // length of the message that carried it
};

struct pcOutPacket_t {
    int cmdNumber;
    int serverTime;
    int realTime;
};

// What the client sends into the user commands.
struct pcInput_t {
    int forward, right, up;  // -128..127
    int buttons;
    int weapon;
    float angles[3];         // pitch, yaw, roll in degrees
};

struct pcStats_t {
    int packetsIn, bytesIn;
    int packetsOut, bytesOut;
    int snapshots;
    int deltaSnapshots, fullSnapshots, invalidSnapshots;
    int deltaBytes, fullBytes;   // message bytes of the snapshots of each kind
    int serverCommands;
    int gamestates;
    int downloadsDone;
    int connects;
};

struct pcClient_t;
// How the client's datagrams leave (the program's socket, or a test).
typedef void (*pcSendFunc_t)(pcClient_t *client, const byte *data, int length, netAddress_t to);

struct pcClient_t {
    int id;
    int state;               // pcState_t
    int realTime;            // the client's clock, ms, as handed to the last call

    // Settings (scripts change them between calls)
    char userinfo[MAX_INFO_CHARS];
    int jport;
    int maxPackets;          // 15..125
    int packetDup;           // 0..5
    int lanForcePackets;     // a packet every frame to a server on the local network
    int noDelta;             // always ask for full snapshots
    int timeoutSeconds;      // silence before the client gives up
    int allowDownload;       // fetch missing referenced paks
    int sendPure;            // answer with the pak checksums after a game state
    int printMask;
    char dataDir[256];       // host path of the client's data tree ("" none)

    pcSendFunc_t send;
    void *transport;         // the sender's own state (socket)

    // Connection
    netAddress_t serverAddress;
    int connectTime;
    int connectPacketCount;
    int challenge;
    char serverMessage[MAX_STRING_CHARS];
    netChannel_t netchan;
    int lastPacketTime;
    int lastPacketSentTime;
    int timeoutCount;
    int reliableSequence;
    int reliableAcknowledge;
    char reliableCommands[PC_RELIABLE_COMMANDS][MAX_STRING_CHARS];
    int serverMessageSequence;
    int serverCommandSequence;
    int lastExecutedServerCommand;
    char serverCommands[PC_RELIABLE_COMMANDS][MAX_STRING_CHARS];
    int checksumFeed;

    // Game
    pcGameState_t gameState;
    int clientNum;
    int serverId;
    netEntityState_t entityBaselines[MAX_GENTITIES];
    pcSnapshot_t snap;
    pcSnapshot_t snapshots[PC_PACKET_BACKUP];
    int parseEntitiesNum;
    netEntityState_t parseEntities[PC_PARSE_ENTITIES];
    int serverTime;
    int oldServerTime;
    int timeDelta;
    int snapshotArrived;
    int firstSnapshotTime;   // realTime of the snapshot that made the client active
    netUserCmd_t cmds[PC_CMD_BACKUP];
    int cmdNumber;
    pcOutPacket_t outPackets[PC_PACKET_BACKUP];
    pcInput_t input;
    char bigConfigString[BIG_INFO_STRING];
    int messageBytes;        // length of the server message being parsed

    // Downloads
    FILE *downloadFile;
    char downloadName[256];      // local name, relative to dataDir
    char downloadTempName[256];
    char downloadRemote[256];
    int downloadBlock;
    int downloadCount;
    int downloadSize;
    char downloadList[MAX_STRING_CHARS];
    int downloadRestart;
    int downloadManual;      // asked for by hand: no game start afterwards

    char lastError[MAX_STRING_CHARS];
    pcStats_t stats;
};

// Output of every client: one line, without its newline, and its PCO_* kind.
// Replaceable (tests and the script runner collect the lines); the default
// writes "c<id> <text>\n" to stdout.  Lines whose kind the client's
// printMask leaves out are not formatted at all.
extern void (*pc_output)(const pcClient_t *client, int kind, const char *line);
void PC_Emit(const pcClient_t *client, int kind, const char *fmt, ...) J_PRINTF(3, 4);
// Newlines and carriage returns as "\n" and "\r", so that a text stays on
// its line; into a static buffer valid until the next call.
const char *PC_EscapeText(const char *text);

// Brings up what the engine's core needs (zones, cvars, commands, the
// channel's cvars).  Safe to call more than once.
void PC_InitCore(void);

// Life cycle.  The record is large (about a megabyte): heap, not stack.
pcClient_t *PC_CreateClient(int id);
void PC_FreeClient(pcClient_t *client);
// The default user info of a new client (the real client's cvar defaults).
void PC_DefaultUserinfo(char userinfo[MAX_INFO_CHARS]);

// Starts the handshake: "getchallenge" (remote) or the connect request at
// once (loopback).
void PC_Connect(pcClient_t *client, netAddress_t server, int now);
// One client frame: time-out check, user command and packet, resends.
void PC_Frame(pcClient_t *client, int now);
// One datagram for this client (connectionless or sequenced).
void PC_PacketReceived(pcClient_t *client, netAddress_t from, msg_t *msg, int now);
// Leaves the server the way the real client does (three packets carrying
// "disconnect" once connected) and resets the connection.
void PC_Disconnect(pcClient_t *client, int now);
// Forgets the connection without telling the server (a crash or a lost link).
void PC_Abandon(pcClient_t *client);

// Reliable commands.  False (with an error line, the connection reset) when
// 64 are already unacknowledged, as the real client's "Client command overflow".
int PC_QueueReliableCommand(pcClient_t *client, const char *text);
// Sends a client message now (reliable commands and the owed user commands).
void PC_SendPacket(pcClient_t *client);
// Sends a connectionless text ("getinfo xyz") to an address.
void PC_SendOutOfBand(pcClient_t *client, netAddress_t to, const char *text);
// Sends raw bytes as they are (fuzzing).
void PC_SendRaw(pcClient_t *client, netAddress_t to, const byte *data, int length);
// Sends a client message body (without the end byte) through the channel,
// masked as usual: the building block of PC_SendPacket, also used by fuzzing.
void PC_NetchanSend(pcClient_t *client, msg_t *msg);

// Payload masking.  Outgoing: the whole message before the channel header is
// added.  Incoming: after Netchan_Receive accepted it (read position just
// after the channel header).
void PC_MaskOutgoing(pcClient_t *client, msg_t *msg);
void PC_UnmaskIncoming(pcClient_t *client, msg_t *msg);
// The mask step shared by both directions: bytes [start, end) of data.
void PC_MaskBytes(byte *data, int start, int end, int key, const char *keyText);

// Parsing of one server message, read position after the channel header.
// Errors end the connection (through PC_Fail).
void PC_ParseServerMessage(pcClient_t *client, msg_t *msg);
// Config string i of the current game state ("" when empty or out of range).
const char *PC_ConfigString(const pcClient_t *client, int index);
// Entity i of the current snapshot.
const netEntityState_t *PC_SnapshotEntity(const pcClient_t *client, int i);

// Pure answer: the pak checksums text ("cp" arguments after the server id)
// for the paks of the client's data tree, or "" when it has none.
int PC_PakChecksums(const char *osPath, int feed, int *checksum, int *pureChecksum, int *hasCgame,
                    int *hasUi);
void PC_BuildPureAnswer(pcClient_t *client, char *out, int size);
// Asks the server for a file by hand (whatever the game state references).
void PC_RequestDownload(pcClient_t *client, const char *remoteName, const char *localName);
// Referenced paks of the game state missing from the data tree, in the
// download form "@remote@local..." ("" when none).
void PC_ListMissingPaks(pcClient_t *client, char *out, int size);

// Ends the connection on a protocol fault: prints "error <text>", resets to
// PCS_DISCONNECTED and unwinds to the entry point that was called.
J_NORETURN void PC_Fail(pcClient_t *client, const char *fmt, ...) J_PRINTF(2, 3);

// Names of the states, for output.
const char *PC_StateName(int state);
void PC_SetState(pcClient_t *client, int state);
