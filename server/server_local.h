// Server internals shared by the files of server/: the persistent record
// (svs), the per-map record (svMap), client slots, challenges, snapshot
// frames, the world sector tree, and the routines the files call of each
// other.  Nothing outside server/ (and its tests) includes this header.
#pragma once

#include "server/server.h"
#include "server/game_api.h"
#include "collision/collision.h"
#include "vm/vm.h"

// ---------------------------------------------------------------------------
// Limits
enum {
    SV_MAX_CLIENTS = 64,
    SV_PROTOCOL_VERSION = PROTOCOL_VERSION,
    SV_MASTER_PORT = 27950,
    SV_HEARTBEAT_MSEC = 300000,
    SV_RCON_SPACING_MSEC = 500,
    SV_RCON_SENDERS = 64,                  // remote-console senders remembered for the spacing
    MAX_RELIABLE_COMMANDS = 64,            // ring of reliable server commands per client
    MAX_PACKET_USERCMDS = 32,
    PACKET_BACKUP = 32,                    // remembered snapshot frames per client
    PACKET_MASK = PACKET_BACKUP - 1,
    MAX_DELTA_BACK = PACKET_BACKUP - 4,    // a delta base more messages back is too old
    MAX_SNAPSHOT_LIST = 1024,              // entities in one snapshot
    MAX_CHALLENGES = 1024,
    MAX_ENT_CLUSTERS = 16,
    MAX_LINK_LEAFS = 128,
    SECTOR_DEPTH = 4,
    SECTOR_NODES = 64,
    MAX_DOWNLOAD_WINDOW = 8,
    MAX_DOWNLOAD_BLOCK = 2048,
    SV_TIME_WRAP = 0x70000000,
    SV_SNAPSHOT_WRAP = 0x7ffffffe,
    SV_STATUS_TEXT = 16384,                // player lines of a status answer
    SV_RCON_BUFFER = 1008,
    SV_SYSTEMINFO_BUFFER = 16384,
    SV_PING_CAP = 999,
    SV_MAX_MASTERS = 5,
};

// Map states.
enum serverState_t {
    SRV_IDLE = 0,
    SRV_LOADING = 1,
    SRV_RUNNING = 2,
};

// Client slot states.
enum clientState_t {
    CS_FREE = 0,
    CS_ZOMBIE = 1,
    CS_CONNECTED = 2,
    CS_PRIMED = 3,
    CS_ACTIVE = 4,
};

// ---------------------------------------------------------------------------
// World sectors and the server's own entity records
struct svEntity;

struct worldSector {
    int axis;                     // -1 leaf node, 0 split along x, 1 along y
    float splitDist;
    worldSector *children[2];     // [0] above splitDist, [1] below
    svEntity *entityList;
};

struct svEntity {
    worldSector *sector;          // null while unlinked
    svEntity *nextInSector;
    netEntityState_t baseline;
    int clusterCount;
    int clusters[MAX_ENT_CLUSTERS];
    int lastLeafCluster;          // set when more clusters were touched than stored
    int areaA, areaB;             // first and last areas touched; -1 = none
    int snapStamp;
};

// ---------------------------------------------------------------------------
// Snapshot frames
struct clientFrame {
    int areaByteCount;
    byte areaMask[CM_MAX_AREA_BYTES];   // bit a set = area a NOT visible
    netPlayerState_t playerState;
    int entityCount;
    int firstEntity;                    // index into the circular store (running counter)
    int sentTime;
    int ackTime;                        // -1 until acknowledged
    int sentBytes;
};

// A message waiting behind the fragments of an earlier one.  It keeps the
// command text its leading acknowledge refers to: the client's next command
// may have run by the time it leaves, and the scramble key must match what
// the message says.
struct queuedMessage {
    msg_t msg;
    queuedMessage *next;
    char commandText[MAX_STRING_CHARS];
    byte data[MAX_MSGLEN];
};

// ---------------------------------------------------------------------------
// Challenges and client slots
struct challengeEntry {
    netAddress_t address;
    int challenge;
    int time;
    int pingTime;
    int connected;
};

struct serverClient {
    int state;                                        // CS_*
    char userinfo[MAX_INFO_CHARS];
    char commandRing[MAX_RELIABLE_COMMANDS][MAX_STRING_CHARS];
    int commandSequence;
    int commandAcknowledge;
    int commandSent;
    int lastAckedMessage;
    int gamestateMessage;
    int challenge;
    netUserCmd_t lastUserCmd;
    int clientCommandSequence;
    char clientCommandText[MAX_STRING_CHARS];
    gentity *gentity;
    char name[32];

    // Download
    char dlName[MAX_JPATH];
    int dlFile;
    int dlSize;
    int dlBytesRead;
    int dlAckBlock;
    int dlReadBlock;
    int dlSendBlock;
    byte *dlBlockData[MAX_DOWNLOAD_WINDOW];
    int dlBlockLength[MAX_DOWNLOAD_WINDOW];
    int dlAtEnd;
    int dlSendTime;

    int deltaBase;
    int floodTime;
    // The newest userinfo that came in too soon after another command; it
    // takes effect once the client has been quiet for the flood time.
    char heldUserinfo[MAX_INFO_CHARS];
    int userinfoHeld;
    int lastPacketTime;
    int lastConnectTime;
    int snapshotDueTime;
    int rateLimited;
    int timeoutCount;
    clientFrame frames[PACKET_BACKUP];
    int ping;
    int rate;
    int snapshotMsec;
    int pureVerified;
    int gotPakList;
    netChannel_t netchan;
    queuedMessage *sendQueueHead;
    queuedMessage **sendQueueTail;                    // link to fill next; null = never set up
    int serverTimeBase;
    int configstringPending[MAX_CONFIGSTRINGS];
    int dropping;                                     // inside SV_DisconnectClient
};

// ---------------------------------------------------------------------------
// The two global records
struct serverStatic_t {
    int initialized;
    int time;
    int snapFlagServerBit;
    serverClient *clients;
    // Slots in the array.  Loops use this, never the cvar: a forced set of
    // sv_maxclients takes effect at once, the array only at a spawn.
    int clientCount;
    int numSnapshotEntities;
    int nextSnapshotEntities;
    netEntityState_t *snapshotEntities;
    int nextHeartbeatTime;
    challengeEntry challenges[MAX_CHALLENGES];
    netAddress_t redirectAddress;
};

struct serverMap_t {
    int state;                    // SRV_*
    int restarting;
    int serverId;
    int restartedServerId;
    int checksumFeed;
    int checksumFeedServerId;
    int snapshotCounter;
    int timeResidual;
    char *configstrings[MAX_CONFIGSTRINGS];
    svEntity svEntities[MAX_GENTITIES];
    const char *entityParsePoint;
    byte *gentities;              // engine address of the module's entity array
    int gentitySize;
    int gentityCount;
    byte *gameClients;
    int gameClientSize;
    int gameClientCount;          // records the declared array covers (sv_maxclients then)
    int restartTime;
    int time;
};

extern serverStatic_t svs;
extern serverMap_t svMap;
extern vm_t *gvm;                 // the server game module, null while none

// The sector tree lives beside svMap (it points into itself).
extern worldSector sv_sectors[SECTOR_NODES];
extern int sv_sectorCount;

// Cvars
extern cvarEntry_t *sv_fps, *sv_timeout, *sv_zombietime, *sv_rconPassword, *sv_privatePassword;
extern cvarEntry_t *sv_maxclients, *sv_privateClients, *sv_hostname, *sv_reconnectlimit;
extern cvarEntry_t *sv_showloss, *sv_padPackets, *sv_killserver, *sv_mapname, *sv_mapChecksum;
extern cvarEntry_t *sv_serverid, *sv_minRate, *sv_maxRate, *sv_minPing, *sv_maxPing, *sv_gametype;
extern cvarEntry_t *sv_pure, *sv_floodProtect, *sv_lanForceRate, *sv_allowDownload;
extern cvarEntry_t *sv_master[SV_MAX_MASTERS];

// ---------------------------------------------------------------------------
// sv_init.cpp: start-up, spawning, configstrings, userinfo, shutdown
void SV_StartMap(const char *mapName, int killBots);
void SV_SettleFrame(int withBots);   // one 100 ms game frame of a spawn or restart
void SV_Startup(void);
void SV_ClampMaxClients(int minimum);
void SV_ResizeClientArray(void);
void SV_BuildBaselines(void);
void SV_ResetMapState(void);
void SV_NotifyClientsOfShutdown(const char *reason);
void SV_SetConfigstring(int index, const char *text);
// The stored text ("" when none).
const char *SV_ConfigstringText(int index);
void SV_GetConfigstring(int index, char *buffer, int size);
void SV_SendConfigstringTo(serverClient *cl, int index);
void SV_FlushPendingConfigstrings(serverClient *cl);
void SV_SetUserinfo(int clientNum, const char *text);
void SV_GetUserinfo(int clientNum, char *buffer, int size);
void SV_TouchCgameModule(void);
// Releases a remote-console capture left behind by an error that unwound
// through the command it ran (sv_main.cpp).
void SV_ReleaseRconCapture(void);

// sv_main.cpp: frame, packets, reliable commands, heartbeats
void SV_SendReliableText(serverClient *cl, const char *fmt, ...) J_PRINTF(2, 3);
void SV_QueueReliableCommand(serverClient *cl, const char *text);
void SV_HeartbeatMasters(void);
void SV_MastersShutdownNotice(void);
void SV_HandleOutOfBand(netAddress_t from, msg_t *msg);
void SVC_AnswerStatus(netAddress_t from);
void SVC_AnswerInfo(netAddress_t from);
void SVC_RemoteConsole(netAddress_t from, msg_t *msg);
void SV_SendRedirectedOutput(char *text);
void SV_UpdatePings(void);
void SV_ExpireClients(void);
int SV_UpdatePause(void);
const char *SV_EscapeNewlines(const char *text);
int SV_ReplaceQueuedConfigstring(serverClient *cl, const char *text);
// The frame length in ms after the sv_fps and timescale rules.
int SV_FrameMsec(void);
// The remote-console spacing: when each recent sender (address without
// the port) last had a request looked at.  Tests clear it.
struct rconSender {
    netAddress_t address;
    int time;         // Com_CurrentMsec of its last request looked at
    int used;
};
extern rconSender sv_rconSenders[SV_RCON_SENDERS];
// 1 when a remote-console request from this address may be looked at now
// (and notes the time), 0 when it must be dropped unread.
int SV_RconRequestAllowed(netAddress_t from, int now);
// Equal texts, compared in a time that depends only on the secret's length.
int SV_SecretMatches(const char *given, const char *secret);

// sv_client.cpp: challenges, connects, drops, client messages, downloads
void SVC_IssueChallenge(netAddress_t from);
void SVC_DirectConnect(netAddress_t from);
void SV_DisconnectClient(serverClient *cl, const char *reason);
void SV_ReadClientMessage(serverClient *cl, msg_t *msg);
void SV_SendClientGameState(serverClient *cl);
void SV_ClientBeginPlay(serverClient *cl, const netUserCmd_t *cmd);
int SV_ReadClientCommand(serverClient *cl, msg_t *msg);
void SV_RunClientCommand(serverClient *cl, const char *text, int allowed);
void SV_ReadUsercmds(serverClient *cl, msg_t *msg, int delta);
void SV_ApplyUsercmd(serverClient *cl, const netUserCmd_t *cmd);
void SV_ParseUserinfo(serverClient *cl);
// Applies each client's held userinfo once its flood time has passed.
void SV_ApplyHeldUserinfo(void);
void SV_SendDownloadBlocks(serverClient *cl, msg_t *msg);
void SV_ReleaseDownload(serverClient *cl);
// True when the name is a referenced pak that may be offered for download;
// the canonical game path of that pak ("dir/name.pk3") goes to canonical.
int SV_ReferencedPakPath(const char *name, char *canonical, int size, int *protectedBase);
int SV_ClientNumber(const serverClient *cl);
// Frees what a slot holds outside itself (queued messages, download buffers
// and file); called whenever a slot is reused, emptied or discarded.
void SV_ReleaseClientResources(serverClient *cl);
// The move key of a client message (checksum feed, acknowledge and the
// hash of the acknowledged server command).
int SV_MoveKey(const serverClient *cl, int messageAck, int reliableAck);
// 1 when an unscrambled client message (read position after the channel
// header) holds what this client could have sent next: acknowledges of
// what was sent, no gap in command numbers, known ops and sound move
// counts, read to its end op without running past the data.  Reads a
// message the caller may throw away; changes nothing else.
int SV_ClientMessageReadsCleanly(const serverClient *cl, msg_t *msg);

// sv_chan.cpp: scrambling and the per-client send queue
void SV_Netchan_Transmit(serverClient *cl, msg_t *msg);
void SV_Netchan_TransmitNextFragment(serverClient *cl);
int SV_NetchanReceive(serverClient *cl, msg_t *msg);
// 1 when a packet that came from another port of the client's address may
// move the channel there: a whole packet whose sequence is a little ahead
// of the last accepted one and whose payload reads cleanly under the
// client's key.  Changes nothing.
int SV_NetchanAcceptsNewPort(serverClient *cl, const msg_t *msg);
void SV_ScrambleOutgoing(msg_t *msg, serverClient *cl);
void SV_UnscrambleIncoming(serverClient *cl, msg_t *msg);
void SV_FreeSendQueue(serverClient *cl);

// sv_snapshot.cpp
void SV_SendAllSnapshots(void);
void SV_SendSnapshot(serverClient *cl);
void SV_BuildSnapshot(serverClient *cl);
void SV_WriteSnapshot(serverClient *cl, msg_t *msg);
void SV_WritePendingCommands(serverClient *cl, msg_t *msg);
void SV_BeginClientMessage(serverClient *cl, msg_t *msg, byte *data, int size);
void SV_WriteEntityDeltas(const clientFrame *from, const clientFrame *to, msg_t *msg);
void SV_TransmitToClient(msg_t *msg, serverClient *cl);
int SV_ClampedRate(int rate);
int SV_RateDelayMsec(serverClient *cl, int bytes);

// sv_world.cpp
void SV_BuildSectorTree(void);
void SV_RelinkEntity(gentity *ent);
void SV_UnlinkEntity(gentity *ent);
int SV_AreaEntities(const vec3f_t mins, const vec3f_t maxs, int *list, int maximum);
void SV_TraceMove(traceResult *result, const vec3f_t start, const vec3f_t mins, const vec3f_t maxs,
                  const vec3f_t end, int passEntityNum, int contentMask, int capsule);
void SV_TraceEntity(traceResult *result, const vec3f_t start, const vec3f_t mins, const vec3f_t maxs,
                    const vec3f_t end, int entityNum, int contentMask, int capsule);
int SV_ContentsAtPoint(const vec3f_t point, int passEntityNum);
clipHandle SV_EntityClipHandle(gentity *ent);
void SV_PrintSectors_f(void);
// Packs the box for clients' prediction into s.solid.
int SV_PackSolid(const gentity *ent);

// sv_game.cpp: module life cycle, entity helpers, the system-call dispatcher
void SV_CreateGameModule(void);
void SV_StartGameModule(int restart);
void SV_RestartGameModule(void);
intptr_t SV_DispatchGameTrap(intptr_t *args);
// Module arguments of a system call (args[0] is the call number): the engine
// address of `length` bytes at module address args[index], null for 0; a
// range outside the module's image is a drop error.
void *SV_ArgRange(intptr_t *args, int index, int64_t length);
void *SV_ArgRangeNonNull(intptr_t *args, int index, int64_t length);
const char *SV_ArgText(intptr_t *args, int index);          // terminated inside the image; null for 0
const char *SV_ArgTextOrEmpty(intptr_t *args, int index);
char *SV_ArgBuffer(intptr_t *args, int index, int size, const char *callName);   // size >= 1
const float *SV_ArgVec3(intptr_t *args, int index);
J_NORETURN void SV_BadModulePointer(int call, int argIndex);
// A text the module returned from an entry call (a denial); "" for 0.
const char *SV_GameResultText(intptr_t value);
// An entry call of the game module; 0 while none is loaded.
int SV_GameCall(int command, int a1 = 0, int a2 = 0, int a3 = 0);
gentity *SV_GentityAt(int number);
int SV_GentityIndex(const gentity *ent);
netPlayerState_t *SV_GameClientAt(int clientNum);
svEntity *SV_SvEntityForGentity(const gentity *ent);
gentity *SV_GentityOfSvEntity(const svEntity *svEnt);
void SV_SetGameData(byte *gentities, int count, int entitySize, byte *clients, int clientSize);
void SV_SetBrushModel(gentity *ent, const char *name);
int SV_PointsShareVis(const vec3f_t p1, const vec3f_t p2);
int SV_PointsShareVisNoPortals(const vec3f_t p1, const vec3f_t p2);
void SV_SetEntityPortalState(gentity *ent, int open);
int SV_BoxTouchesEntity(const vec3f_t mins, const vec3f_t maxs, gentity *ent, int capsule);
void SV_GetServerinfo(char *buffer, int size);
void SV_GetUsercmd(int clientNum, netUserCmd_t *out);
void SV_GameServerCommand(int clientNum, const char *text);
void SV_GameDisconnectClient(int clientNum, const char *reason);
int SV_GameEntityToken(char *buffer, int size);
static inline float SV_IntBitsAsFloat(intptr_t bits)
{
    int32_t i = (int32_t)bits;
    float f;
    memcpy(&f, &i, 4);
    return f;
}
static inline intptr_t SV_FloatBitsAsInt(float f)
{
    int32_t i;
    memcpy(&i, &f, 4);
    return i;
}

// sv_ccmds.cpp
void SV_RegisterOperatorCommands(void);
void SV_UnregisterOperatorCommands(void);
void SV_ForceHeartbeat_f(void);
serverClient *SV_FindClientByName(void);
serverClient *SV_FindClientBySlot(void);

// sv_bot.cpp: the bot library glue
void SV_BotRegisterCvars(void);
void SV_BotInitBotLib(void);
int SV_BotLibSetup(void);
int SV_BotLibTeardown(void);
void SV_BotAIFrame(int time);
int SV_BotTakeClientSlot(void);
void SV_BotFreeClient(int clientNum);
int SV_BotNextConsoleMessage(int clientNum, char *buffer, int size);
int SV_BotSnapshotEntityNum(int clientNum, int n);
int SV_BotLibAddDebugPoly(int color, int count, const float *points);
void SV_BotLibRemoveDebugPoly(int number);
// The bot library's system calls (200-581 but 200, 201, 209-211): routed
// through its export table; -1 while no library is there.
intptr_t SV_BotLibSystemCall(intptr_t *args);
extern int sv_botEnable;          // bot_enable when the module was created
// The library's export table (null without a library; tests may install a
// table of their own) and the import table handed to it.
struct BotLibExportTable;
struct BotLibImportTable;
extern BotLibExportTable *sv_botlib;
const BotLibImportTable *SV_BotImports(void);
