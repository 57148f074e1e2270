// The client, measured in one run:
//   1. parsing a delta snapshot of 1024 entities (every one changed) against
//      a plain copy of the same message bytes;
//   2. the client frame (CL_RunFrame with the sample client game and
//      user-interface modules, a renderer that draws nothing) while
//      connected to a dedicated server in another process, against the
//      frame budget at com_maxfps 85;
//   3. the bytes per second the client sends that server (at the default
//      cl_maxpackets 30 and cl_packetdup 1), with a packet every frame as a
//      LAN server gets and paced as an internet server gets.
//
//   bench_client.exe [seconds] [vm form 0..2]
#include "bench_process.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "common/sys.h"
#include "server/server.h"
#include "support/test_support.h"
#include "win32/win_local.h"

// ---------------------------------------------------------------------------
// 1. Snapshot parsing

static double Bench_Seconds(LARGE_INTEGER a, LARGE_INTEGER b)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return (double)(b.QuadPart - a.QuadPart) / (double)f.QuadPart;
}

static void Bench_SnapshotParse(void)
{
    enum { ENTITIES = 1024 - 1, BASE = 40 };
    static byte data[MAX_MSGLEN * 4];

    // The base: entities 0..1022 (1023 ends the list) in the ring.
    memset(&cl, 0, sizeof(cl));
    memset(&clConn, 0, sizeof(clConn));
    clientSnap_t &base = cl.snapshots[BASE & CL_PACKET_MASK];
    base.valid = 1;
    base.messageNum = BASE;
    base.firstParseEntity = 0;
    static netEntityState_t oldStates[ENTITIES], newStates[ENTITIES];
    for (int i = 0; i < ENTITIES; i++) {
        netEntityState_t &e = oldStates[i];
        memset(&e, 0, sizeof(e));
        e.number = i;
        e.eType = 1 + i % 4;
        e.pos.trBase[0] = (float)(i * 3);
        e.pos.trBase[1] = (float)(i % 50);
        e.modelindex = i % 7;
        cl.parseEntities[i] = e;
        newStates[i] = e;
        newStates[i].pos.trBase[0] += 1.5f;
        newStates[i].angles[1] = (float)(i % 360);
    }
    base.entityCount = ENTITIES;
    cl.parseEntitiesNum = ENTITIES;

    msg_t out;
    MSG_InitBuffer(&out, data, sizeof(data));
    MSG_WriteInt32(&out, 0);
    MSG_WriteUInt8(&out, svc_snapshot);
    MSG_WriteInt32(&out, 5000);
    MSG_WriteUInt8(&out, 1);   // against BASE
    MSG_WriteUInt8(&out, 0);
    MSG_WriteUInt8(&out, 0);
    netPlayerState_t ps = {};
    ps.origin[0] = 1.0f;
    MSG_WriteDeltaPlayer(&out, nullptr, &ps);
    for (int i = 0; i < ENTITIES; i++)
        MSG_WriteDeltaEntity(&out, &oldStates[i], &newStates[i], 0);
    MSG_WriteBits(&out, MAX_GENTITIES - 1, GENTITYNUM_BITS);
    MSG_WriteUInt8(&out, svc_end);
    int length = out.usedSize;

    static byte copy[MAX_MSGLEN * 4];
    const int rounds = 400;
    LARGE_INTEGER t0, t1, t2;
    QueryPerformanceCounter(&t0);
    for (int r = 0; r < rounds; r++) {
        clConn.serverMessageSequence = BASE + 1;
        cl.parseEntitiesNum = ENTITIES;
        cl.snap = base;
        msg_t in = out;
        MSG_StartReading(&in);
        CL_ParseServerMessage(&in);
    }
    QueryPerformanceCounter(&t1);
    volatile int sink = 0;
    for (int r = 0; r < rounds * 100; r++) {
        memcpy(copy, data, length);
        sink += copy[r % length];
    }
    QueryPerformanceCounter(&t2);
    double parse = Bench_Seconds(t0, t1) / rounds;
    double plain = Bench_Seconds(t1, t2) / (rounds * 100);
    printf("snapshot of %d changed entities, %d bytes: parse %.1f us, copy %.3f us, ratio parse / copy %.0f (%s)\n",
           cl.snap.entityCount, length, parse * 1e6, plain * 1e6, parse / plain,
           cl.snap.valid && cl.snap.entityCount == ENTITIES ? "parsed whole" : "NOT PARSED");
}

// ---------------------------------------------------------------------------
// 2 and 3. Connected to a server

static RendererExportTable *Bench_NullRenderer(int apiVersion, const RendererImportTable *)
{
    static RendererExportTable table;
    table = RendererExportTable{};
    return apiVersion == REF_API_VERSION ? &table : nullptr;
}

static long long bench_sentBytes;
static int bench_sentPackets;

// Counts the client's sends through the channel's packet trace.
static void Bench_CountSends(char *text)
{
    for (const char *p = strstr(text, "client send"); p; p = strstr(p + 1, "client send")) {
        bench_sentBytes += atoi(p + 11);
        bench_sentPackets++;
    }
}

static int Bench_Frame(int *lastFrame)
{
    // The core's frame: wait out the frame length, pump events, run the
    // client frame (with no local server there is no server frame).
    int shortest = 1000 / 85;
    int now;
    for (;;) {
        now = Com_EventLoop();
        if (now - *lastFrame >= shortest)
            break;
        Sleep(1);
    }
    int msec = now - *lastFrame;
    *lastFrame = now;
    frameEventTime = comFrameTime = now;
    Cbuf_RunBuffer();
    return msec;
}

static int Bench_Connected(const std::string &run, int port, int seconds, int vmForm)
{
    TestEngine_InitHunk(96);
    Com_RegisterCoreCvars();
    Netchan_RegisterCvars(Sys_ClockMsec() & 0xffff);
    char form[8];
    snprintf(form, sizeof(form), "%d", vmForm);
    const char *sets[][2] = {{"vm_cgame", form}, {"vm_ui", form}, {"cl_motd", "0"}, {"s_initsound", "0"},
                             {"net_ip", "127.0.0.1"}, {"net_port", "0"}, {"fs_basepath", run.c_str()},
                             {"fs_homepath", run.c_str()}, {"fs_cdpath", ""}};
    for (auto &s : sets) {
        Cvar_Get(s[0], s[1], 0);
        Cvar_SetForced(s[0], s[1]);
    }
    char clientPort[16];
    snprintf(clientPort, sizeof(clientPort), "%d", Bench_FreeUdpPort());
    Cvar_SetForced("net_port", clientPort);
    NET_WinsockStartup();
    FS_Startup("basej3");
    VM_Startup();
    SV_OneTimeInit();
    cl_rendererEntry = Bench_NullRenderer;
    CL_InitClient();
    CL_StartSubsystems();
    Cbuf_ExecuteText(EXECWHEN_NOW, Com_FormatTemp("connect 127.0.0.1:%d", port));

    int lastFrame = Com_EventLoop();
    int start = Sys_ClockMsec();
    while (cls.state != CLS_ACTIVE && Sys_ClockMsec() - start < 60000)
        CL_RunFrame(Bench_Frame(&lastFrame));
    if (cls.state != CLS_ACTIVE) {
        printf("bench_client: the client did not get into the game (state %d)\n", cls.state);
        return 1;
    }
    // Walking keeps user commands changing.
    Cbuf_ExecuteText(EXECWHEN_NOW, "+forward");

    std::vector<double> frames;
    start = Sys_ClockMsec();
    while (Sys_ClockMsec() - start < seconds * 1000) {
        int msec = Bench_Frame(&lastFrame);
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        CL_RunFrame(msec);
        QueryPerformanceCounter(&b);
        frames.push_back(Bench_Seconds(a, b) * 1000.0);
        if ((frames.size() % 170) == 0)
            Cbuf_ExecuteText(EXECWHEN_NOW, (frames.size() / 170) % 2 ? "+back" : "-back");
    }
    std::sort(frames.begin(), frames.end());
    double sum = 0;
    for (double f : frames)
        sum += f;
    double budget = 1000.0 / 85.0;
    double mean = sum / frames.size();
    double p99 = frames[(size_t)(frames.size() * 0.99)];
    printf("client frame, %s modules, %zu frames: mean %.3f ms, 99th %.3f ms, max %.3f ms; budget at 85 fps "
           "%.2f ms: ratio mean / budget %.4f, 99th / budget %.4f\n",
           vmForm == 0 ? "native" : vmForm == 1 ? "interpreted" : "compiled", frames.size(), mean, p99,
           frames.back(), budget, mean / budget, p99 / budget);

    // Upstream: the channel's packet trace counts every datagram sent.  A
    // server on 127.0.0.1 counts as on the LAN, which gets a packet every
    // frame; without that rule packets follow cl_maxpackets.
    static char capture[65536];
    for (const char *lanForce : {"1", "0"}) {
        Cvar_SetForced("cl_lanForcePackets", lanForce);
        bench_sentBytes = 0;
        bench_sentPackets = 0;
        Cvar_SetForced("showpackets", "1");
        Com_StartPrintCapture(capture, sizeof(capture), Bench_CountSends);
        start = Sys_ClockMsec();
        while (Sys_ClockMsec() - start < seconds * 1000)
            CL_RunFrame(Bench_Frame(&lastFrame));
        Com_StopPrintCapture();
        Cvar_SetForced("showpackets", "0");
        double elapsed = (Sys_ClockMsec() - start) / 1000.0;
        printf("upstream, cl_lanForcePackets %s, cl_maxpackets %d, cl_packetdup %d: %.0f bytes/s in %.1f packets/s "
               "(%.1f bytes each, without UDP/IP headers)\n",
               lanForce, Cvar_IntValue("cl_maxpackets"), Cvar_IntValue("cl_packetdup"), bench_sentBytes / elapsed,
               bench_sentPackets / elapsed, bench_sentPackets ? (double)bench_sentBytes / bench_sentPackets : 0.0);
    }
    Cbuf_ExecuteText(EXECWHEN_NOW, "-forward");
    return cls.state == CLS_ACTIVE ? 0 : 1;
}

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 10;
    int vmForm = argc > 2 ? atoi(argv[2]) : 2;
    if (seconds < 1)
        seconds = 10;

    TestEngine_Init();
    cl_shownet = Cvar_Get("cl_shownet", "0", 0);
    Bench_SnapshotParse();

    std::string build = Bench_BuildDir();
    std::string run = Bench_PrepareRun(build, "client");
    WSADATA wsa;
    WSAStartup(MAKEWORD(1, 1), &wsa);
    int port = Bench_FreeUdpPort();
    char commandLine[512];
    snprintf(commandLine, sizeof(commandLine),
             "jexal3.exe +set dedicated 1 +set net_ip 127.0.0.1 +set net_port %d +set sv_fps 20 +map jx_rooms",
             port);
    PROCESS_INFORMATION pi = {};
    if (!Bench_StartEngine(run, commandLine, &pi)) {
        printf("bench_client: cannot start the server (%lu)\n", GetLastError());
        return 1;
    }
    // The server needs a moment to load its map; connect resends anyway.
    Sleep(2000);
    int rc = Bench_Connected(run, port, seconds, vmForm);
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), rc);
    return rc;
}
