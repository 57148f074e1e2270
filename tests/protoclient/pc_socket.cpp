// One UDP socket per test client (Winsock), bound to an ephemeral port of
// the loopback interface unless told otherwise, and the wait for packets
// across all of them.
// More sockets than Winsock's default 64 in one wait.
#define FD_SETSIZE 1024
#include <winsock2.h>

#include "pc_socket.h"

#include "pc_local.h"
#include "common/sys.h"

static int pcSocketsUp;

int PC_SocketsInit(void)
{
    if (pcSocketsUp)
        return 1;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 0;
    pcSocketsUp = 1;
    return 1;
}

static void PC_ToSockaddr(netAddress_t a, struct sockaddr_in *s)
{
    memset(s, 0, sizeof(*s));
    s->sin_family = AF_INET;
    memcpy(&s->sin_addr, a.ip, 4);
    s->sin_port = a.port;
}

static netAddress_t PC_FromSockaddr(const struct sockaddr_in *s)
{
    netAddress_t a;
    memset(&a, 0, sizeof(a));
    a.type = ADDR_IP;
    memcpy(a.ip, &s->sin_addr, 4);
    a.port = s->sin_port;
    return a;
}

int PC_ResolveAddress(const char *text, netAddress_t *out)
{
    char host[256];
    J_strncpyz(host, text, sizeof(host));
    int port = PORT_DEFAULT;
    char *colon = strchr(host, ':');
    if (colon) {
        *colon = 0;
        port = atoi(colon + 1);
        if (port <= 0 || port > 65535)
            return 0;
    }
    // The engine's "localhost" is its loopback queue; this client only has
    // real sockets.
    if (!Str_CompareNoCase(host, "localhost"))
        J_strncpyz(host, "127.0.0.1", sizeof(host));
    memset(out, 0, sizeof(*out));
    if (!Sys_ResolveAdr(host, out) || out->type != ADDR_IP)
        return 0;
    out->port = htons((u_short)port);
    return 1;
}

static void PC_SocketSend(pcClient_t *client, const byte *data, int length, netAddress_t to)
{
    SOCKET s = (SOCKET)(intptr_t)client->transport;
    if (s == INVALID_SOCKET || to.type != ADDR_IP)
        return;
    struct sockaddr_in addr;
    PC_ToSockaddr(to, &addr);
    sendto(s, (const char *)data, length, 0, (struct sockaddr *)&addr, sizeof(addr));
}

int PC_OpenSocket(pcClient_t *client, const char *bindAddress)
{
    if (!PC_SocketsInit())
        return 0;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET)
        return 0;
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    // Snapshots of many clients may arrive in bursts.
    int buffer = 1 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, (const char *)&buffer, sizeof(buffer));
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = inet_addr(bindAddress && bindAddress[0] ? bindAddress : "127.0.0.1");
    addr.sin_port = 0;
    if (bind(s, (struct sockaddr *)&addr, sizeof(addr)) != 0) {
        closesocket(s);
        return 0;
    }
    client->transport = (void *)(intptr_t)s;
    client->send = PC_SocketSend;
    return 1;
}

void PC_CloseSocket(pcClient_t *client)
{
    SOCKET s = (SOCKET)(intptr_t)client->transport;
    if (client->send == PC_SocketSend && s != INVALID_SOCKET)
        closesocket(s);
    client->transport = (void *)(intptr_t)INVALID_SOCKET;
    client->send = nullptr;
}

int PC_SocketPort(const pcClient_t *client)
{
    SOCKET s = (SOCKET)(intptr_t)client->transport;
    struct sockaddr_in addr;
    int length = sizeof(addr);
    if (getsockname(s, (struct sockaddr *)&addr, &length) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

int PC_ReceiveOne(pcClient_t *client, netAddress_t *from, msg_t *msg)
{
    if (client->send != PC_SocketSend)
        return 0;
    SOCKET s = (SOCKET)(intptr_t)client->transport;
    struct sockaddr_in addr;
    int length = sizeof(addr);
    int got = recvfrom(s, (char *)msg->buffer, msg->maxsize, 0, (struct sockaddr *)&addr, &length);
    if (got == SOCKET_ERROR) {
        // WSAEMSGSIZE: a datagram larger than the buffer is dropped, as the
        // engine's own socket layer does; WSAECONNRESET: an ICMP report of an
        // earlier send, nothing to read.
        int err = WSAGetLastError();
        if (err == WSAEMSGSIZE || err == WSAECONNRESET)
            return -1;
        return 0;
    }
    *from = PC_FromSockaddr(&addr);
    msg->usedSize = got;
    msg->readPos = 0;
    msg->bitPos = 0;
    return 1;
}

void PC_WaitForPackets(pcClient_t **clients, int count, int msec)
{
    if (msec < 0)
        msec = 0;
    fd_set set;
    FD_ZERO(&set);
    int any = 0;
    for (int i = 0; i < count && set.fd_count < FD_SETSIZE; i++) {
        if (!clients[i] || clients[i]->send != PC_SocketSend)
            continue;
        FD_SET((SOCKET)(intptr_t)clients[i]->transport, &set);
        any = 1;
    }
    if (!any) {
        Sleep(msec);
        return;
    }
    struct timeval tv;
    tv.tv_sec = msec / 1000;
    tv.tv_usec = (msec % 1000) * 1000;
    select(0, &set, nullptr, nullptr, &tv);
}
