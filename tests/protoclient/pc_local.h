// What the protocol client's files share among themselves.
#pragma once

#include "protoclient.h"

// Runs body under the fault guard (pc_client.cpp); nested calls run directly.
void PC_RunGuarded(pcClient_t *client, void (*body)(pcClient_t *, void *), void *arg);
// Sends what the core printed (to standard error) and empties the buffer.
void PC_FlushEngineOutput(void);

// Connection (pc_client.cpp)
int PC_QueueReliableCommandOrFail(pcClient_t *client, const char *text);
void PC_SendDisconnectPackets(pcClient_t *client);
void PC_ResetGame(pcClient_t *client);
// Back to PCS_DISCONNECTED without a word to the server.
void PC_ResetConnection(pcClient_t *client);

// Channel (pc_chan.cpp)
int PC_NetchanReceive(pcClient_t *client, msg_t *msg);
void PC_SendPacked(pcClient_t *client, netAddress_t to, const byte *data, int length);

// User commands and packets (pc_usercmd.cpp)
void PC_SendUserInput(pcClient_t *client);
void PC_WritePacket(pcClient_t *client);
// The client message of PC_WritePacket without its end byte, not yet sent
// (the sent-packet record is filled as if it were).
void PC_BuildPacketMessage(pcClient_t *client, msg_t *msg);
void PC_UpdateServerTime(pcClient_t *client);
void PC_FirstSnapshotCheck(pcClient_t *client);

// Server commands (pc_servercmd.cpp)
void PC_ExecuteServerCommand(pcClient_t *client, int sequence);
void PC_ApplySystemInfo(pcClient_t *client);

// Downloads and purity (pc_download.cpp)
void PC_CheckMissingFiles(pcClient_t *client);
void PC_ParseDownload(pcClient_t *client, msg_t *msg);
void PC_FinishDownloads(pcClient_t *client);
