// Many test clients in one process: their sockets, their frames and the
// wait between them.  The script interpreter and the server benchmark's load
// generator both drive clients through this.
#pragma once

#include "protoclient.h"

enum {
    PC_MAX_CLIENTS = 1024,
};

struct pcRunner_t {
    pcClient_t *clients[PC_MAX_CLIENTS];
    int nextFrame[PC_MAX_CLIENTS];   // clock time of each client's next frame
    int count;
    int frameMsec;                   // client frame length (the real client's 85 fps: 11 ms)
    int droppedDatagrams;            // too large for the receive buffer
};

void PC_RunnerInit(pcRunner_t *runner);
// A new client with its own socket (bound to bindAddress, "" for 127.0.0.1),
// numbered by its index; null when no socket could be opened.
pcClient_t *PC_RunnerSpawn(pcRunner_t *runner, const char *bindAddress);
// Reads every waiting datagram, runs the frames that are due, then sleeps
// until a datagram or the next frame, at most waitMsec.
void PC_RunnerPump(pcRunner_t *runner, int waitMsec);
// Pumps until msec have passed.
void PC_RunnerRunFor(pcRunner_t *runner, int msec);
void PC_RunnerShutdown(pcRunner_t *runner);
