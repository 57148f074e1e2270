// Snapshot bandwidth, measured in one run: bytes per client per second of
// delta-compressed snapshots in a steady scene, against full (non-delta)
// snapshots of the same scene.
//
// Starts a dedicated server (jexal3.exe, the server tests' game module, the
// map jx_rooms with a few hundred small entities of which some move) and
// connects two groups of protocol test clients in this process: one asks for
// deltas as the real client does, the other always for full snapshots.  Half
// of each group walk back and forth, so player states change too.
//
//   bench_snapshots.exe [clients-per-group] [entities] [movers] [seconds]
#include "bench_process.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "common/sys.h"
#include "pc_runner.h"
#include "pc_socket.h"

static int infoAnswered;

static void Bench_Output(const pcClient_t *, int kind, const char *line)
{
    if (kind == PCO_OOB && !strncmp(line, "info ", 5))
        infoAnswered = 1;
    if (kind == PCO_ERROR)
        printf("  client error: %s\n", line);
}

struct groupTotals {
    double bytes;
    double snapshots;
    int active;
};

static groupTotals Totals(pcRunner_t *r, int first, int count)
{
    groupTotals t = {};
    for (int i = first; i < first + count; i++) {
        const pcStats_t &s = r->clients[i]->stats;
        t.bytes += s.deltaBytes + s.fullBytes;
        t.snapshots += s.snapshots;
        t.active += r->clients[i]->state == PCS_ACTIVE;
    }
    return t;
}

int main(int argc, char **argv)
{
    int perGroup = argc > 1 ? atoi(argv[1]) : 8;
    int entities = argc > 2 ? atoi(argv[2]) : 300;
    int movers = argc > 3 ? atoi(argv[3]) : 30;
    int seconds = argc > 4 ? atoi(argv[4]) : 10;
    if (perGroup < 1 || perGroup > 32)
        perGroup = 8;

    std::string build = Bench_BuildDir();
    std::string module = build + "\\tests\\servergame\\jbgamex86.dll";
    if (GetFileAttributesA(module.c_str()) == INVALID_FILE_ATTRIBUTES) {
        printf("bench_snapshots: skipped (no server game module at %s)\n", module.c_str());
        return 0;
    }
    std::string run = Bench_PrepareRun(build, "snapshots");
    CopyFileA(module.c_str(), (run + "\\jbgamex86.dll").c_str(), FALSE);
    CopyFileA(module.c_str(), (run + "\\basej3\\jbgamex86.dll").c_str(), FALSE);

    static pcRunner_t runner;
    PC_RunnerInit(&runner);
    pc_output = Bench_Output;
    int port = Bench_FreeUdpPort();

    char commandLine[1024];
    snprintf(commandLine, sizeof(commandLine),
             "jexal3.exe +set dedicated 1 +set net_port %d +set sv_maxclients %d +set tg_entities %d "
             "+set tg_movers %d +set sv_fps 20 +map jx_rooms",
             port, 2 * perGroup + 1, entities, movers);
    PROCESS_INFORMATION pi = {};
    if (!Bench_StartEngine(run, commandLine, &pi)) {
        printf("bench_snapshots: cannot start the server (%lu)\n", GetLastError());
        return 1;
    }

    netAddress_t server;
    PC_ResolveAddress(("127.0.0.1:" + std::to_string(port)).c_str(), &server);
    pcClient_t *probe = PC_RunnerSpawn(&runner, "");
    probe->printMask = PCO_OOB | PCO_ERROR;
    int start = Sys_ClockMsec();
    while (!infoAnswered && Sys_ClockMsec() - start < 60000) {
        PC_SendOutOfBand(probe, server, "getinfo bench");
        PC_RunnerRunFor(&runner, 250);
    }
    if (!infoAnswered) {
        printf("bench_snapshots: the server did not answer\n");
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }

    // Clients 1..perGroup ask for deltas, the next perGroup for full snapshots.
    int first = runner.count;
    for (int i = 0; i < 2 * perGroup; i++) {
        pcClient_t *c = PC_RunnerSpawn(&runner, "");
        if (!c) {
            printf("bench_snapshots: no socket\n");
            TerminateProcess(pi.hProcess, 1);
            return 1;
        }
        c->printMask = PCO_ERROR;
        c->noDelta = i >= perGroup;
        Info_SetValueForKey(c->userinfo, "name", Com_FormatTemp("bench%d", i));
        Info_SetValueForKey(c->userinfo, "rate", "90000");
        PC_Connect(c, server, Sys_ClockMsec());
    }
    start = Sys_ClockMsec();
    while (Sys_ClockMsec() - start < 60000) {
        PC_RunnerRunFor(&runner, 200);
        if (Totals(&runner, first, 2 * perGroup).active == 2 * perGroup)
            break;
    }

    // Warm up, then measure.  Walkers turn round every half second.
    int walk = 0;
    auto runWalking = [&](int msec) {
        int end = Sys_ClockMsec() + msec;
        while (Sys_ClockMsec() - end < 0) {
            walk ^= 1;
            for (int i = 0; i < 2 * perGroup; i++)
                runner.clients[first + i]->input.forward = (i % 2) ? (walk ? 100 : -100) : 0;
            PC_RunnerRunFor(&runner, 500);
        }
    };
    runWalking(2000);
    groupTotals d0 = Totals(&runner, first, perGroup);
    groupTotals f0 = Totals(&runner, first + perGroup, perGroup);
    int t0 = Sys_ClockMsec();
    runWalking(seconds * 1000);
    double elapsed = (Sys_ClockMsec() - t0) / 1000.0;
    groupTotals d1 = Totals(&runner, first, perGroup);
    groupTotals f1 = Totals(&runner, first + perGroup, perGroup);

    double deltaRate = (d1.bytes - d0.bytes) / perGroup / elapsed;
    double fullRate = (f1.bytes - f0.bytes) / perGroup / elapsed;
    double deltaSnaps = (d1.snapshots - d0.snapshots) / perGroup / elapsed;
    double fullSnaps = (f1.snapshots - f0.snapshots) / perGroup / elapsed;
    printf("scene: %d entities (%d moving), %d clients per group, %.1f s measured, server at 20 frames/s\n",
           entities, movers, perGroup, elapsed);
    printf("delta snapshots: %9.0f bytes per client per second (%5.1f snapshots/s, %7.1f bytes each), %d/%d active\n",
           deltaRate, deltaSnaps, deltaSnaps > 0 ? deltaRate / deltaSnaps : 0.0, d1.active, perGroup);
    printf("full snapshots:  %9.0f bytes per client per second (%5.1f snapshots/s, %7.1f bytes each), %d/%d active\n",
           fullRate, fullSnaps, fullSnaps > 0 ? fullRate / fullSnaps : 0.0, f1.active, perGroup);
    if (fullRate > 0)
        printf("ratio delta / full: %.4f (deltas carry %.1f%% of the bytes)\n", deltaRate / fullRate,
               100.0 * deltaRate / fullRate);

    for (int i = first; i < runner.count; i++)
        PC_Disconnect(runner.clients[i], Sys_ClockMsec());
    PC_RunnerRunFor(&runner, 200);
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
