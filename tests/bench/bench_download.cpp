// Download throughput, measured in one run: a client in this process joins
// a dedicated server in another process that references a 10 MB mod pak
// the client lacks, and fetches it over the game connection.  The figure
// is the bytes per second from the download's start to the rename, against
// the bound the server's block policy sets: the blocks it may put into one
// message (the client's rate over one snapshot period, plus one block, in
// 2048-byte blocks) times the messages a second at the snapshot rate.
//
//   bench_download.exe [megabytes]
#include "bench_process.h"

#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "client/cl_local.h"
#include "common/sys.h"
#include "server/server.h"
#include "support/bench_timing.h"
#include "support/test_support.h"
#include "win32/win_local.h"

namespace {

RendererExportTable *NullRenderer(int, const RendererImportTable *)
{
    static RendererExportTable table;
    return &table;
}

void Put16(std::string &out, int v)
{
    out += (char)(v & 0xFF);
    out += (char)((v >> 8) & 0xFF);
}

void Put32(std::string &out, unsigned v)
{
    Put16(out, (int)(v & 0xFFFF));
    Put16(out, (int)(v >> 16));
}

// A zip archive with one stored member of `size` pseudo-random bytes (they
// do not compress, as a pak's textures and sounds mostly do not).
bool WritePak(const std::string &path, size_t size)
{
    std::string data(size, 0);
    unsigned seed = 12345;
    for (char &c : data) {
        seed = seed * 1103515245u + 12345u;
        c = (char)(seed >> 23);
    }
    const unsigned crc = (unsigned)crc32(0, (const Bytef *)data.data(), (uInt)data.size());
    const std::string name = "maps/bench.dat";
    std::string zip;
    auto header = [&](bool central) {
        Put32(zip, central ? 0x02014b50 : 0x04034b50);
        if (central)
            Put16(zip, 20);
        Put16(zip, 20);
        Put16(zip, 0);
        Put16(zip, 0);              // stored
        Put16(zip, 0);
        Put16(zip, 0x21);           // 1980-01-01
        Put32(zip, crc);
        Put32(zip, (unsigned)size);
        Put32(zip, (unsigned)size);
        Put16(zip, (int)name.size());
        Put16(zip, 0);
        if (central) {
            Put16(zip, 0);
            Put16(zip, 0);
            Put16(zip, 0);
            Put32(zip, 0);
            Put32(zip, 0);          // the local header's offset
        }
        zip += name;
    };
    header(false);
    zip += data;
    const size_t directory = zip.size();
    header(true);
    const size_t directorySize = zip.size() - directory;
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, 1);
    Put16(zip, 1);
    Put32(zip, (unsigned)directorySize);
    Put32(zip, (unsigned)directory);
    Put16(zip, 0);
    CreateDirectoryA(path.substr(0, path.find_last_of('\\')).c_str(), nullptr);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(zip.data(), 1, zip.size(), f) == zip.size();
    fclose(f);
    return ok;
}

int Frame(int *lastFrame)
{
    int now;
    for (;;) {
        now = Com_EventLoop();
        if (now - *lastFrame >= 1000 / 85)
            break;
        Sleep(1);
    }
    const int msec = now - *lastFrame;
    *lastFrame = now;
    frameEventTime = comFrameTime = now;
    Cbuf_RunBuffer();
    return msec;
}

}  // namespace

int main(int argc, char **argv)
{
    const int megabytes = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 10;
    TestEngine_InitHunk(96);
    cl_shownet = Cvar_Get("cl_shownet", "0", 0);

    const std::string build = Bench_BuildDir();
    const std::string serverRun = Bench_PrepareRun(build, "download-server");
    const std::string clientRun = Bench_PrepareRun(build, "download-client");
    const size_t pakBytes = (size_t)megabytes * 1000 * 1000;
    if (!WritePak(serverRun + "\\mymod\\big.pk3", pakBytes)) {
        printf("bench_download: could not write the pak\n");
        return 1;
    }

    NET_WinsockStartup();
    const int port = Bench_FreeUdpPort();
    char commandLine[512];
    snprintf(commandLine, sizeof(commandLine),
             "jexal3.exe +set dedicated 1 +set net_ip 127.0.0.1 +set net_port %d +set fs_game mymod "
             "+set sv_allowDownload 1 +set vm_game 2 +set sv_fps 20 +map jx_rooms",
             port);
    PROCESS_INFORMATION pi;
    if (!Bench_StartEngine(serverRun, commandLine, &pi)) {
        printf("bench_download: could not start the server\n");
        return 1;
    }
    Sleep(3000);

    Com_RegisterCoreCvars();
    Netchan_RegisterCvars(Sys_ClockMsec() & 0xffff);
    char clientPort[16];
    snprintf(clientPort, sizeof(clientPort), "%d", Bench_FreeUdpPort());
    const char *sets[][2] = {{"cl_motd", "0"}, {"s_initsound", "0"}, {"net_ip", "127.0.0.1"},
                             {"net_port", clientPort}, {"fs_basepath", clientRun.c_str()},
                             {"fs_homepath", clientRun.c_str()}, {"fs_cdpath", ""}, {"fs_game", "mymod"},
                             {"cl_allowDownload", "1"}, {"rate", "90000"}, {"snaps", "20"}};
    for (auto &s : sets) {
        Cvar_Get(s[0], s[1], 0);
        Cvar_SetForced(s[0], s[1]);
    }
    FS_Startup("basej3");
    VM_Startup();
    SV_OneTimeInit();
    cl_rendererEntry = NullRenderer;
    CL_InitClient();
    CL_StartSubsystems();
    Cbuf_ExecuteText(EXECWHEN_NOW, Com_FormatTemp("connect 127.0.0.1:%d", port));

    int lastFrame = Com_EventLoop();
    const int start = Sys_ClockMsec();
    double begun = 0, done = 0;
    // Within the benchmark script's ten minutes a program: a download still
    // running then is measured as far as it came.
    while (cls.state != CLS_ACTIVE && Sys_ClockMsec() - start < 540000) {
        CL_RunFrame(Frame(&lastFrame));
        if (!begun && clConn.downloadTempName[0])
            begun = Bench_Now();
        if (begun && !done && !clConn.downloadTempName[0])
            done = Bench_Now();
    }
    TerminateProcess(pi.hProcess, 0);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (!begun) {
        printf("bench_download: no download started (state %d)\n", cls.state);
        return 1;
    }
    const bool complete = done != 0;
    if (!complete)
        done = Bench_Now();

    // A server on 127.0.0.1 counts as on the LAN, whose clients get the
    // rate 99999; one message a snapshot period at sv_fps 20.
    const int rate = 99999, snapshotMsec = 50, block = 2048;
    const int blocks = (rate * snapshotMsec / 1000 + block) / block;
    const double bound = (double)blocks * block * (1000.0 / snapshotMsec);
    const double seconds = done - begun;
    const double throughput = (double)clConn.downloadCount / seconds;
    printf("download of a %d MB pak%s: %d bytes in %.1f s, %.0f bytes/s; block policy's bound %d blocks of %d "
           "bytes a %d ms message = %.0f bytes/s: ratio %.3f\n",
           megabytes, complete ? "" : " (not complete)", clConn.downloadCount, seconds, throughput, blocks, block,
           snapshotMsec, bound, throughput / bound);
    return 0;
}
