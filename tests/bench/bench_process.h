// What the benchmarks that run a dedicated server of their own share: the
// build tree as a Windows path, a copy of the sample data tree, a free UDP
// port of 127.0.0.1, and the server process.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <stdio.h>

#include <string>

// The build tree as a Windows path (the build passes it in host form).
static inline std::string Bench_BuildDir(void)
{
    char full[MAX_PATH];
    if (!GetFullPathNameA(JEXAL_BINARY_DIR, sizeof(full), full, nullptr))
        return JEXAL_BINARY_DIR;
    for (char *p = full; *p; p++)
        if (*p == '/')
            *p = '\\';
    return full;
}

static inline bool Bench_CopyTree(const std::string &from, const std::string &to)
{
    CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((from + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    do {
        std::string name = fd.cFileName;
        if (name == "." || name == "..")
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            Bench_CopyTree(from + "\\" + name, to + "\\" + name);
        else
            CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return true;
}

// A port of 127.0.0.1 that is free now (Winsock must be started).
static inline int Bench_FreeUdpPort(void)
{
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = inet_addr("127.0.0.1");
    bind(s, (struct sockaddr *)&addr, sizeof(addr));
    int length = sizeof(addr);
    getsockname(s, (struct sockaddr *)&addr, &length);
    closesocket(s);
    return ntohs(addr.sin_port);
}

// A fresh run directory under <build>\bench-runs with a copy of the sample
// data and of the engine; gives its path.
static inline std::string Bench_PrepareRun(const std::string &build, const char *name)
{
    std::string run = build + "\\bench-runs";
    CreateDirectoryA(run.c_str(), nullptr);
    run += std::string("\\") + name;
    CreateDirectoryA(run.c_str(), nullptr);
    Bench_CopyTree(build + "\\sample\\basej3", run + "\\basej3");
    CopyFileA((build + "\\jexal3.exe").c_str(), (run + "\\jexal3.exe").c_str(), FALSE);
    return run;
}

// Starts the run directory's engine with a command line; false on failure.
static inline bool Bench_StartEngine(const std::string &run, const char *commandLine, PROCESS_INFORMATION *pi)
{
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    char line[1024];
    snprintf(line, sizeof(line), "%s", commandLine);
    return CreateProcessA((run + "\\jexal3.exe").c_str(), line, nullptr, nullptr, FALSE, 0, nullptr, run.c_str(),
                          &si, pi) != 0;
}
