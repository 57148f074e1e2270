// Helpers of the socket tests: addresses on 127.0.0.1 for the tests' own
// sockets, and the engine's network cvars pointed at a port of the test.
#pragma once

#include <winsock2.h>

#include <stdio.h>

#include "support/test_support.h"

// 127.0.0.1 at that port (0: any free one).
static inline sockaddr_in Test_LoopbackSockaddr(int port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    a.sin_port = htons((u_short)port);
    return a;
}

// The port a socket of the test is bound to.
static inline int Test_LocalPort(SOCKET s)
{
    sockaddr_in a = {};
    int length = sizeof(a);
    getsockname(s, (sockaddr *)&a, &length);
    return ntohs(a.sin_port);
}

// Creates a latched cvar with its default, then forces the value a test
// wants (a later start-up reads it).
static inline void Test_SetLatched(const char *name, const char *def, const char *value)
{
    Cvar_Get(name, def, CVF_LATCH);
    Cvar_SetForced(name, value);
}

// The core and the channel cvars, Winsock for the test's own sockets, and
// the engine's socket to open on 127.0.0.1 at `port` once started.
static inline void Test_NetSetUp(int port)
{
    TestEngine_Init();
    Netchan_RegisterCvars(0);
    WSADATA wsa;
    WSAStartup(MAKEWORD(1, 1), &wsa);
    Test_SetLatched("net_ip", "localhost", "127.0.0.1");
    char text[16];
    snprintf(text, sizeof(text), "%d", port);
    Test_SetLatched("net_port", "27960", text);
}
