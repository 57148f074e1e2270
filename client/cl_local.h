// Client internals shared by the files of client/: the three global records
// (cls for the whole run, clConn for one connection, cl for one game), the
// records handed to the client game module, and the routines the files call
// of each other.  Nothing outside client/ (and its tests) includes this.
#pragma once

#include "client/client.h"
#include "client/sound.h"
#include "renderer/renderer.h"
#include "vm/vm.h"

// ---------------------------------------------------------------------------
// Limits
enum {
    CL_RELIABLE_COMMANDS = 64,          // both command rings
    CL_PACKET_BACKUP = 32,              // snapshots and sent packets remembered
    CL_PACKET_MASK = CL_PACKET_BACKUP - 1,
    CL_PARSE_ENTITIES = 2048,           // ring of parsed entity states
    CL_CMD_BACKUP = 64,                 // user commands remembered
    CL_CMD_MASK = CL_CMD_BACKUP - 1,
    CL_MAX_PACKET_USERCMDS = 32,
    CL_GAMESTATE_CHARS = 16000,
    CL_RESEND_MSEC = 3000,              // challenge and connect requests
    CL_MAX_CGAME_ENTITIES = 256,        // entities one snapshot hands the module
    CL_AREA_BYTES = 32,
    CL_UPDATE_PORT = 27951,
};

enum clConnectionState_t {
    CLS_UNINITIALISED = 0,
    CLS_DISCONNECTED = 1,
    CLS_RESERVED = 2,          // never entered; the UI counts it as in game
    CLS_CONNECTING = 3,
    CLS_CHALLENGING = 4,
    CLS_CONNECTED = 5,
    CLS_LOADING = 6,
    CLS_PRIMED = 7,
    CLS_ACTIVE = 8,
    CLS_CINEMATIC = 9,
};

// Snapshot flag: while set the client does not become active on the snapshot.
enum { SNAPFLAG_NOT_ACTIVE = 2 };

// ---------------------------------------------------------------------------
// Records

struct clientSnap_t {
    int valid;              // read completely, and its delta base was usable
    int snapFlags;
    int serverTime;         // ms
    int messageNum;         // the server message sequence that carried it
    int deltaNum;           // message it was delta-coded against, -1 for none
    int ping;               // ms
    byte areaMask[CL_AREA_BYTES];
    int cmdNum;             // not filled by the parser
    netPlayerState_t playerState;
    int entityCount;
    int firstParseEntity;   // running number of its first entity in parseEntities
    int serverCommandNum;   // serverCommandSequence when it was parsed
};

// All config strings of a game: offsets into one text block (0 = empty).
struct clGameState_t {
    int stringOffsets[MAX_CONFIGSTRINGS];
    char stringData[CL_GAMESTATE_CHARS];
    int dataCount;          // next free offset; starts at 1
};

struct clOutPacket_t {
    int cmdNumber;          // cmdNumber when the packet went out
    int serverTime;         // command time of its last user command
    int realTime;           // cls.realTime when it went out
};

// One +/- button: up to two keys may hold it.
struct keyButton_t {
    int downKeys[2];        // 0 free, -1 a command typed without a key
    int downTime;           // ms
    int heldMsec;           // held and not yet consumed
    int active;
    int wasPressed;
};

// One game server of the browser's lists; the layout is also the record of
// "servercache.dat" (152 bytes, little-endian).
struct browserServer_t {
    netAddress_t address;   // port 0 marks a free record of the LAN list
    char hostName[32];
    char mapName[32];
    char game[32];
    int netType, gameType, clients, maxClients, minPing, maxPing;
    int ping;               // -1 not pinged yet, 0 no answer within the limit, else ms
    int visible;            // set by the user-interface module's filters
    int reserved;
};
static_assert(sizeof(browserServer_t) == 152, "servercache.dat record");
static_assert(offsetof(browserServer_t, netType) == 116, "servercache.dat record");

enum browserList_t {
    BROWSERLIST_LOCAL = 0,
    BROWSERLIST_MPLAYER = 1,
    BROWSERLIST_GLOBAL = 2,
    BROWSERLIST_FAVOURITES = 3,
};

enum {
    MAX_OTHER_SERVERS = 128,
    MAX_GLOBAL_SERVERS = 4096,
};

struct clStatic_t {
    int state;              // clConnectionState_t
    int keyCatchers;        // CATCH_* bits
    char serverName[256];
    int rendererStarted, soundStarted, soundRegistered, uiStarted, cgameStarted;
    int frameCount;
    int frameMsec, realFrameMsec;
    int realTime;           // sum of all frame lengths, ms
    netAddress_t updateServerAddress;
    char updateChallenge[MAX_STRING_CHARS];
    char updateInfo[MAX_INFO_CHARS];
    GLConfiguration glConfig;
    GLExtensionCaps glExtCaps;
    int charSetShader, whiteShader, consoleShader;
    // The server browser (cl_browser.cpp).  A count of -1: a master request
    // is under way and the first answer empties the list.
    int localCount;
    browserServer_t localServers[MAX_OTHER_SERVERS];
    int globalCount;
    browserServer_t globalServers[MAX_GLOBAL_SERVERS];
    int spareAddressCount;
    byte spareAddresses[MAX_GLOBAL_SERVERS][6];     // IPv4 bytes and the port in network order
    int favouriteCount;
    browserServer_t favouriteServers[MAX_OTHER_SERVERS];
    int mplayerCount;
    browserServer_t mplayerServers[MAX_OTHER_SERVERS];
    int pingSource;         // the list the last refresh or scan served
    int masterNumber;       // the master server asked last
    netAddress_t masterAddress;     // where that request went (answers come only from there)
    int masterAsked;
    int lanScanEnd;         // realTime until which LAN answers are taken
};

struct clConnection_t {
    int clientNum;
    int lastPacketSentTime, lastPacketTime;
    netAddress_t serverAddress;
    int connectTime;
    int connectPacketCount;
    char serverMessage[MAX_STRING_CHARS];
    int challenge;
    int checksumFeed;
    int reliableSequence, reliableAcknowledge;
    char reliableCommands[CL_RELIABLE_COMMANDS][MAX_STRING_CHARS];
    int serverMessageSequence;
    int serverCommandSequence;
    int lastExecutedServerCommand;
    char serverCommands[CL_RELIABLE_COMMANDS][MAX_STRING_CHARS];
    // Downloads
    int downloadFile;
    char downloadTempName[256];
    char downloadName[256];
    int serverAllowDownload;
    char serverDownloadUrl[256];
    int downloadBlock, downloadCount, downloadSize;
    char downloadList[MAX_INFO_CHARS];
    int downloadRestart;
    // Demos
    char demoName[MAX_JPATH];
    int spDemoRecording, demoRecording, demoPlaying, demoWaiting, demoFirstFrameSkipped;
    int demoFile;
    int timeDemoFrames, timeDemoStart, timeDemoBaseTime;
    netChannel_t netchan;
};

struct clActive_t {
    int timeoutCount;
    clientSnap_t snap;
    clientSnap_t snapshots[CL_PACKET_BACKUP];
    int serverTime, oldServerTime, oldFrameServerTime, timeDelta;
    int extrapolated, snapshotArrived;
    clGameState_t gameState;
    char mapName[MAX_JPATH];
    int parseEntitiesNum;
    netEntityState_t parseEntities[CL_PARSE_ENTITIES];
    netEntityState_t entityBaselines[MAX_GENTITIES];
    byte baselineReceived[MAX_GENTITIES];    // the game state carried this baseline
    // Input
    int mouseDx[2], mouseDy[2];
    int mouseIndex;
    int joystickAxis[6];
    float viewAngles[3];
    int cgameUserCmdValue;
    float cgameSensitivity;
    netUserCmd_t cmds[CL_CMD_BACKUP];
    int cmdNumber;
    clOutPacket_t outPackets[CL_PACKET_BACKUP];
    int serverId;
};

// The snapshot record copied into the client game module's memory.
struct cgSnapshot_t {
    int snapFlags;
    int ping;
    int serverTime;
    byte areaMask[CL_AREA_BYTES];
    netPlayerState_t playerState;
    int entityCount;
    netEntityState_t entities[CL_MAX_CGAME_ENTITIES];
    int unusedWord;         // the engine never writes it
    int serverCommandSequence;
};
static_assert(sizeof(cgSnapshot_t) == 53772, "module ABI");
static_assert(offsetof(cgSnapshot_t, playerState) == 44, "module ABI");
static_assert(offsetof(cgSnapshot_t, entities) == 516, "module ABI");
static_assert(offsetof(cgSnapshot_t, serverCommandSequence) == 53768, "module ABI");

// The connection record copied into the user-interface module's memory.
struct uiConnState_t {
    int connState;
    int connectPacketCount;
    int clientNum;
    char serverName[MAX_STRING_CHARS];
    char updateInfo[MAX_STRING_CHARS];
    char serverMessage[MAX_STRING_CHARS];
};
static_assert(sizeof(uiConnState_t) == 3084, "module ABI");

extern clStatic_t cls;
extern clConnection_t clConn;
extern clActive_t cl;

// The renderer's export table as the client linked it; all zero while no
// renderer is linked.
extern RendererExportTable re;
// The renderer's entry the link calls (RE_ExchangeAPI); tests put a
// recording renderer of their own here to run without a window.
extern RendererExportTable *(*cl_rendererEntry)(int apiVersion, const RendererImportTable *imports);

extern vm_t *cgvm;
extern vm_t *uivm;

// Flags taken from the server's system info.
extern int cl_connectedToPureServer;
extern int cl_connectedToCheatServer;

// Client cvars read in several files.
extern cvarEntry_t *cl_timeout;
extern cvarEntry_t *cl_timeNudge;
extern cvarEntry_t *cl_shownet;
extern cvarEntry_t *cl_showSend;
extern cvarEntry_t *cl_showTimeDelta;
extern cvarEntry_t *cl_activeAction;
extern cvarEntry_t *cl_guidServerUniq;
extern cvarEntry_t *cl_lanForcePackets;
extern cvarEntry_t *cl_motd;
extern cvarEntry_t *cl_motdString;
extern cvarEntry_t *cl_rconPassword;
extern cvarEntry_t *cl_rconAddress;
extern cvarEntry_t *cl_maxpackets;
extern cvarEntry_t *cl_packetdup;
extern cvarEntry_t *cl_nodelta;
extern cvarEntry_t *cl_autoRecordDemo;
extern cvarEntry_t *cl_aviFrameRate;
extern cvarEntry_t *cl_forceavidemo;
extern cvarEntry_t *cl_freezeDemo;
extern cvarEntry_t *cl_allowDownload;

// ---------------------------------------------------------------------------
// cl_main.cpp
void CL_CheckConnectionTimeout(void);
void CL_SendChangedUserinfo(void);
int CL_PausedOrPauseChanged(void);
// True while the local server runs (sv_running).
int CL_LocalServerRunning(void);

// cl_connect.cpp
void CL_CheckForResend(void);
void CL_HandleConnectionlessPacket(netAddress_t from, msg_t *msg);
void CL_NotePacketArrival(void);
void CL_QueueReliableCommand(const char *text);
void CL_SendPureChecksumCommand(void);
void CL_RequestMessageOfTheDay(void);
void CL_RegisterConnectCvars(void);
void CL_SendRawCommand_f(void);
void CL_PrintClientInfo_f(void);
void CL_LeaveServer_f(void);
void CL_ConnectToServer_f(void);
void CL_ReconnectToServer_f(void);
void CL_RemoteConsole_f(void);
// The update server's host name (message of the day).
extern const char *const cl_updateServerName;

// cl_chan.cpp
void CL_MaskBytes(byte *data, int from, int to, int key, const char *text);
void CL_MaskOutgoingPacket(msg_t *msg);
void CL_UnmaskIncomingPacket(msg_t *msg);
void CL_NetchanSend(netChannel_t *chan, msg_t *msg);
void CL_NetchanSendFragment(netChannel_t *chan);
int CL_NetchanReceive(netChannel_t *chan, msg_t *msg);

// cl_parse.cpp
void CL_ParseServerMessage(msg_t *msg);
void CL_ParseGamestate(msg_t *msg);
void CL_ParseSnapshot(msg_t *msg);
void CL_ParsePacketEntities(msg_t *msg, const clientSnap_t *oldframe, clientSnap_t *newframe);
void CL_ApplySystemInfo(void);
void CL_ListConfigStrings_f(void);
// Appends a config string to the game state's text block (the index is the
// caller's to check); a full block is the drop error
// "MAX_GAMESTATE_CHARS exceeded".
void CL_AddConfigString(int index, const char *text);
// The config string of an index ("" when empty).
const char *CL_ConfigString(int index);
// A game directory a server or a module may not choose for fs_game.
int CL_IsUnsafeGameDir(const char *game);

// cl_cgame.cpp
void CL_InitCGame(void);
void CL_DrawCGameFrame(int stereoView);
void CL_SetCGameTime(void);
int CL_GetSnapshot(int snapshotNumber, cgSnapshot_t *out);
int CL_GetUserCmd(int cmdNumber, netUserCmd_t *out);
int CL_GetServerCommand(int serverCommandNumber);
void CL_ApplyConfigStringChange(void);
void CL_AdjustTimeDelta(void);
intptr_t CL_DispatchCGameCall(intptr_t *args);

// cl_ui.cpp
void CL_InitUserInterface(void);
void CL_GetStateForUI(uiConnState_t *state);
int CL_ConfigStringIntoBuffer(int index, char *buffer, int size);
intptr_t CL_DispatchUICall(intptr_t *args);

// cl_syscalls.cpp: what both module dispatchers share.
// The engine address of `length` bytes at the module address args[index]
// (null stays null); a range outside the calling module's image is a drop
// error naming the dispatcher, the call and the argument.
void *CL_ArgRange(const char *dispatcher, intptr_t *args, int index, int64_t length);
void *CL_ArgRangeNonNull(const char *dispatcher, intptr_t *args, int index, int64_t length);
// A terminated text at args[index]; null reads as "".
const char *CL_ArgText(const char *dispatcher, intptr_t *args, int index);
float CL_ArgFloat(intptr_t value);
intptr_t CL_FloatResult(float f);
// The calls both modules make with the same meaning (files, cvars, memory,
// C library, parse sources); *handled is cleared for any other number.
intptr_t CL_SharedModuleCall(const char *dispatcher, int callKind, intptr_t *args);
// Kinds of shared calls, so each dispatcher maps its own numbers onto them.
enum clSharedCall_t {
    CLSC_FILE_OPEN,
    CLSC_FILE_READ,
    CLSC_FILE_WRITE,
    CLSC_FILE_CLOSE,
    CLSC_FILE_SEEK,
    CLSC_CVAR_REGISTER,
    CLSC_CVAR_UPDATE,
    CLSC_CVAR_SET,
    CLSC_CVAR_STRING_BUFFER,
    CLSC_ARGC,
    CLSC_ARGV,
    CLSC_MEMSET,
    CLSC_MEMCPY,
    CLSC_STRNCPY,
    CLSC_SIN,
    CLSC_COS,
    CLSC_ATAN2,
    CLSC_SQRT,
    CLSC_FLOOR,
    CLSC_CEIL,
    CLSC_ACOS,
    CLSC_PC_ADD_GLOBAL_DEFINE,
    CLSC_PC_LOAD_SOURCE,
    CLSC_PC_FREE_SOURCE,
    CLSC_PC_READ_TOKEN,
    CLSC_PC_SOURCE_FILE_AND_LINE,
    CLSC_GET_GLCONFIG,
    CLSC_R_REGISTER_MODEL,
    CLSC_R_REGISTER_SKIN,
    CLSC_R_REGISTER_SHADER,
    CLSC_R_REGISTER_SHADER_NOMIP,
    CLSC_R_REGISTER_FONT,
    CLSC_R_CLEAR_SCENE,
    CLSC_R_ADD_ENTITY,
    CLSC_R_ADD_POLY,
    CLSC_R_ADD_LIGHT,
    CLSC_R_RENDER_SCENE,
    CLSC_R_SET_COLOR,
    CLSC_R_DRAW_STRETCH_PIC,
    CLSC_R_LERP_TAG,
    CLSC_R_MODEL_BOUNDS,
    CLSC_R_REMAP_SHADER,
    CLSC_CIN_PLAY,
    CLSC_CIN_STOP,
    CLSC_CIN_RUN,
    CLSC_CIN_DRAW,
    CLSC_CIN_SET_EXTENTS,
};

// cl_input.cpp
void CL_RegisterInputCommands(void);
void CL_RemoveInputCommands(void);
void CL_SendUserInput(void);
void CL_SendPacket(void);
void CL_QueueUserCmd(void);
int CL_ShouldSendPacket(void);

// cl_scrn.cpp
void SCR_Setup(void);
void SCR_UpdateScreen(void);
void SCR_DrawScreenField(int stereoView);
void SCR_AddGraphSample(float value, int colour);
void SCR_DrawRecordingLine(void);
void SCR_ScaleTo640(float *x, float *y, float *w, float *h);
void SCR_FillRectangle(float x, float y, float width, float height, const float *colour);
void SCR_DrawPicture(float x, float y, float width, float height, int shader);
void SCR_DrawBigCharAt(int x, int y, int size, int ch);
void SCR_DrawSmallCharAt(int x, int y, int ch);
void SCR_DrawColouredString(int x, int y, int size, const char *text, const float *colour, int forceColour);
void SCR_DrawBigStringWhite(int x, int y, const char *text, float alpha);
void SCR_DrawSmallColouredString(int x, int y, const char *text, const float *colour, int forceColour);
void SCR_DrawGraph(void);
extern int scrInitialised;
// Set while a frame is being drawn; an error that unwinds out of drawing
// leaves it set, so the client frame clears it (no drawing spans frames).
extern int scrDrawing;

// cl_renderer.cpp
void CL_InitRendererLink(void);
// Import slots 0, 2 and 6: print by level (0 plain, 1 developer, 2 warning,
// others nothing), the clock times timescale, a block tagged as the
// renderer's.
void CL_RendererPrint(int level, const char *fmt, ...) J_PRINTF(2, 3);
int CL_TimescaledMilliseconds(void);
void *CL_RendererMalloc(int size);
void CL_RendererBeginRegistration(void);
void CL_RendererShutdown(void);
void CL_RestartVideo_f(void);
void CL_RestartSound_f(void);

// cl_identity.cpp
void CL_LoadIdentityKey(void);
void CL_RefreshGuid(const char *prefix, int prefixLength);
void CL_SetEnvVar_f(void);
void CL_ListOpenedPaks_f(void);
void CL_ListReferencedPaks_f(void);
void CL_SetPlayerModel_f(void);

// cl_demo.cpp: recording appends every accepted server message after a game
// state built from the client's records; playback feeds the file back
// through the parser as the demo clock advances.
void CL_DemoWritePacket(msg_t *msg, int headerBytes);
void CL_StopDemoRecording(void);
void CL_ReadDemoMessage(void);
void CL_EndDemoPlayback(void);
void CL_NextDemo(void);
void CL_StartDemoCycle(void);
void CL_RecordDemo_f(void);
void CL_StartDemoPlayback_f(void);
void CL_StopDemoRecording_f(void);
void CL_StartVideoCapture_f(void);
void CL_StopVideoCapture_f(void);
int CL_DemoBytesWritten(void);

// cl_avi.cpp: capture of demo playback into "videos/<name>.avi".
int CL_AviOpen(const char *fileName);
int CL_AviClose(void);
void CL_AviRequestVideoFrame(void);
void CL_AviWriteVideoFrame(const byte *bytes, int length);

// cl_download.cpp: missing paks over the game connection, then the start of
// the loaded game.
void CL_CheckMissingFiles(void);
void CL_BeginDownload(const char *localName, const char *remoteName);
void CL_StartNextDownload(void);
void CL_FinishDownloads(void);
void CL_ParseDownload(msg_t *msg);

// cl_browser.cpp: the LAN, master and favourite lists, pings and status
// queries, "servercache.dat", and the user-interface module's accessors
// (lists 0 to 3, browserList_t; a bad list or index gives the empty answer).
void CL_ScanLocalServers_f(void);
void CL_QueryMasterServer_f(void);
void CL_PingServer_f(void);
void CL_RequestServerStatus_f(void);
void CL_ShowLocalAddresses_f(void);
void CL_HandleInfoResponse(netAddress_t from, msg_t *msg);
void CL_HandleStatusResponse(netAddress_t from, msg_t *msg);
void CL_ServersResponsePacket(netAddress_t from, msg_t *msg);
int CL_CountPendingPings(void);
void CL_ClearPingEntry(int n);
void CL_PingEntryInfo(int n, char *text, int size, int *ping);
void CL_PingEntryInfoString(int n, char *info, int size);
int CL_CountServers(int list);
void CL_ServerAddressString(int list, int i, char *text, int size);
void CL_ServerInfoString(int list, int i, char *info, int size);
void CL_MarkServerVisible(int list, int i, int flag);
int CL_RefreshVisiblePings(int list);
void CL_ResetServerPings(int list);
void CL_LoadServerCache(void);
void CL_SaveServerCache(void);
int CL_AddServerToList(int list, const char *name, const char *address);
void CL_RemoveServerFromList(int list, const char *address);
int CL_QueryServerStatus(const char *address, char *text, int size);
int CL_ServerPing(int list, int i);
int CL_IsServerVisible(int list, int i);
int CL_CompareServers(int list, int sortKey, int direction, int i, int j);

// cl_cin.cpp: cinematic slots (handles 0..15).  play gives the handle or
// -1; stop, step and the others give the slot's state (client/cl_cin.h).
namespace trFMV {
int play(const char *name, int x, int y, int width, int height, int flags);
int stop(int handle);
}
int CIN_StepPlayback(int handle);
void CIN_DrawFrame(int handle);
void CIN_SetScreenRect(int handle, int x, int y, int width, int height);
void CIN_UploadFrame(int handle);
void CIN_StopSystemCinematic(void);
void CIN_RunSystemCinematic(void);
void CIN_DrawSystemCinematic(void);
void CL_PlayCinematic_f(void);

// ---------------------------------------------------------------------------
// Services of other client parts, until they land: client/cl_pending.cpp.

// Console
void Con_Setup(void);
void Con_Hide(void);
void Con_Slide(void);
void Con_DrawAll(void);
void Con_ResetNotifyTimes(void);
// The width in characters of the console's input line and of the shared
// edit-field width, from the video width.
void Con_SetLineWidth(int widthInChars);

// Keys
extern int anyKeyDown;
int Key_InOverstrikeMode(void);
void Key_SetOverstrike(int on);
void Key_ReleaseAll(void);



