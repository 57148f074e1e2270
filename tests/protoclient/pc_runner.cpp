// The multi-client loop.
#include "pc_runner.h"

#include "common/sys.h"
#include "pc_socket.h"

void PC_RunnerInit(pcRunner_t *runner)
{
    memset(runner, 0, sizeof(*runner));
    runner->frameMsec = 1000 / 85;
    PC_InitCore();
    PC_SocketsInit();
}

pcClient_t *PC_RunnerSpawn(pcRunner_t *runner, const char *bindAddress)
{
    if (runner->count >= PC_MAX_CLIENTS)
        return nullptr;
    pcClient_t *client = PC_CreateClient(runner->count);
    if (!client)
        return nullptr;
    if (!PC_OpenSocket(client, bindAddress)) {
        PC_FreeClient(client);
        return nullptr;
    }
    // Frames of different clients are spread over the frame length, as
    // independent players' would be.
    runner->nextFrame[runner->count] = Sys_ClockMsec() + (runner->count * 7) % (runner->frameMsec ? runner->frameMsec : 1);
    runner->clients[runner->count++] = client;
    return client;
}

void PC_RunnerPump(pcRunner_t *runner, int waitMsec)
{
    static byte data[MAX_MSGLEN];
    int now = Sys_ClockMsec();

    for (int i = 0; i < runner->count; i++) {
        pcClient_t *client = runner->clients[i];
        // Bounded, so that a flood to one client cannot starve the others.
        for (int n = 0; n < 256; n++) {
            msg_t msg;
            MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
            netAddress_t from;
            int got = PC_ReceiveOne(client, &from, &msg);
            if (got == 0)
                break;
            if (got < 0) {
                runner->droppedDatagrams++;
                continue;
            }
            PC_PacketReceived(client, from, &msg, now);
        }
    }

    int frame = runner->frameMsec > 0 ? runner->frameMsec : 1;
    int soonest = now + waitMsec;
    now = Sys_ClockMsec();
    for (int i = 0; i < runner->count; i++) {
        if (now - runner->nextFrame[i] >= 0) {
            PC_Frame(runner->clients[i], now);
            runner->nextFrame[i] += frame;
            // A client far behind (a long stall) skips the frames it missed.
            if (now - runner->nextFrame[i] >= frame)
                runner->nextFrame[i] = now + frame;
        }
        if (runner->nextFrame[i] - soonest < 0)
            soonest = runner->nextFrame[i];
    }
    int sleep = soonest - Sys_ClockMsec();
    if (sleep > waitMsec)
        sleep = waitMsec;
    if (sleep > 0)
        PC_WaitForPackets(runner->clients, runner->count, sleep);
}

void PC_RunnerRunFor(pcRunner_t *runner, int msec)
{
    int end = Sys_ClockMsec() + msec;
    for (;;) {
        int left = end - Sys_ClockMsec();
        if (left <= 0)
            break;
        PC_RunnerPump(runner, left);
    }
    PC_RunnerPump(runner, 0);
}

void PC_RunnerShutdown(pcRunner_t *runner)
{
    for (int i = 0; i < runner->count; i++) {
        PC_CloseSocket(runner->clients[i]);
        PC_FreeClient(runner->clients[i]);
        runner->clients[i] = nullptr;
    }
    runner->count = 0;
}
