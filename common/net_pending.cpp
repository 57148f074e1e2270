// Placeholder message and network layer until the real one lands (delete
// this file then).
#include "common/common.h"

void MSG_InitBuffer(msg_t *msg, byte *data, int length) { memset(msg, 0, sizeof(*msg)); msg->buffer = data; msg->maxsize = length; }
void MSG_InitBufferOutOfBand(msg_t *msg, byte *data, int length) { MSG_InitBuffer(msg, data, length); msg->outOfBand = 1; }
void NET_FlushDelayedPackets(void) {}
int NET_ReadLoopback(int, netAddress_t *, msg_t *) { return 0; }
void NET_WriteLoopback(int, int, const void *) {}
void NET_SendPacket(int, int, const void *, netAddress_t) {}
int NET_CompareAdr(netAddress_t, netAddress_t) { return 0; }
int NET_CompareBaseAdr(netAddress_t, netAddress_t) { return 0; }
int NET_IsLoopback(netAddress_t a) { return a.type == ADDR_LOOPBACK; }
const char *NET_FormatAddress(netAddress_t) { return "bad"; }
int NET_ParseAddress(const char *, netAddress_t *) { return 0; }
void NET_SendOutOfBandText(int, netAddress_t, const char *, ...) {}
void NET_SendOutOfBandPacked(int, netAddress_t, const byte *, int) {}
void Netchan_RegisterCvars(int) {}
void MSG_ChangeVectors_f(void) {}
