// Sockets: Winsock 1.1 start-up, one non-blocking UDP socket and one
// non-blocking IPX socket, conversion between netAddress_t and socket
// addresses, host-name resolution, one datagram per poll for the event
// queue, sends, the optional SOCKS 5 relay for UDP, and the LAN test built on
// the machine's own addresses.
//
// Every failure here is a warning: the engine keeps running with whatever
// sockets opened (a local game needs none).
#include <winsock2.h>
#include <wsipx.h>

#include "common/common.h"
#include "win32/win_local.h"

enum {
    SOCKS_HEADER = 10,
    // The relay header plus the longest packet the engine builds (a packed
    // connectionless packet of 32768 bytes).
    SOCKS_SEND_BUFFER = 32768 + SOCKS_HEADER,
    SOCKS_REPLY_BUFFER = 64,
    // The exchange blocks start-up: a proxy that never answers must not
    // hold it for ever.
    SOCKS_TIMEOUT_MSEC = 10000,
    MAX_LOCAL_ADDRESSES = 16,
    UDP_PORT_TRIES = 10,
};

// A socket address of either family, 16 bytes.
union netSockaddr_t {
    struct sockaddr generic;
    struct sockaddr_in ip;
    SOCKADDR_IPX ipx;
    byte raw[16];
};

struct socksRelayState_t {
    int active;
    struct sockaddr_in relay;
    SOCKET controlSocket;
};

struct localAddressList_t {
    int count;
    byte addresses[MAX_LOCAL_ADDRESSES][4];
};

struct netSocketState_t {
    SOCKET ipSocket;         // 0 when closed
    SOCKET ipxSocket;        // 0 when closed
    int networkingEnabled;
    int winsockStarted;
    socksRelayState_t socks;
    localAddressList_t local;
};

static netSocketState_t net;
static byte socksSendBuffer[SOCKS_SEND_BUFFER];

static cvarEntry_t *net_noudp;
static cvarEntry_t *net_noipx;
static cvarEntry_t *net_socksEnabled;
static cvarEntry_t *net_socksServer;
static cvarEntry_t *net_socksPort;
static cvarEntry_t *net_socksUsername;
static cvarEntry_t *net_socksPassword;
static cvarEntry_t *net_ip;
static cvarEntry_t *net_port;

static const char *NET_WinsockErrorName(void);
static void NET_AdrToSockaddr(const netAddress_t *adr, netSockaddr_t *s);
static void NET_SockaddrToAdr(const netSockaddr_t *s, netAddress_t *adr);
static int NET_ResolveSockaddr(const char *text, netSockaddr_t *s);
static SOCKET NET_DatagramSocket(const char *caller, int family, int protocol);
static SOCKET NET_BindOrClose(const char *caller, SOCKET s, const struct sockaddr *address, int length);
static SOCKET UDP_OpenSocket(const char *iface, int port);
static SOCKET IPX_Socket(int port);
static void NET_SetupIp(void);
static void NET_SetupIpx(void);
static int NET_SocksRoundTrip(SOCKET s, byte *request, int length, int wipe, byte *reply, int replySize);
static void NET_OpenSocks(int port);
static void NET_CollectLocalAddresses(void);
static int NET_ReadSettings(void);
static void NET_CloseSockets(void);

// ---------------------------------------------------------------------------
// Error names

static const char *NET_WinsockErrorName(void)
{
    int code = WSAGetLastError();
    switch (code) {
#define NET_ERROR_NAME(e) \
    case e:               \
        return #e;
        NET_ERROR_NAME(WSAEINTR)
        NET_ERROR_NAME(WSAEBADF)
        NET_ERROR_NAME(WSAEACCES)
        NET_ERROR_NAME(WSAEFAULT)
        NET_ERROR_NAME(WSAEINVAL)
        NET_ERROR_NAME(WSAEMFILE)
        NET_ERROR_NAME(WSAEWOULDBLOCK)
        NET_ERROR_NAME(WSAEINPROGRESS)
        NET_ERROR_NAME(WSAEALREADY)
        NET_ERROR_NAME(WSAENOTSOCK)
        NET_ERROR_NAME(WSAEDESTADDRREQ)
        NET_ERROR_NAME(WSAEMSGSIZE)
        NET_ERROR_NAME(WSAEPROTOTYPE)
        NET_ERROR_NAME(WSAENOPROTOOPT)
        NET_ERROR_NAME(WSAEPROTONOSUPPORT)
        NET_ERROR_NAME(WSAESOCKTNOSUPPORT)
        NET_ERROR_NAME(WSAEOPNOTSUPP)
        NET_ERROR_NAME(WSAEPFNOSUPPORT)
        NET_ERROR_NAME(WSAEAFNOSUPPORT)
        NET_ERROR_NAME(WSAEADDRINUSE)
        NET_ERROR_NAME(WSAEADDRNOTAVAIL)
        NET_ERROR_NAME(WSAENETDOWN)
        NET_ERROR_NAME(WSAENETUNREACH)
        NET_ERROR_NAME(WSAENETRESET)
        NET_ERROR_NAME(WSAECONNABORTED)
        NET_ERROR_NAME(WSAECONNRESET)
        NET_ERROR_NAME(WSAENOBUFS)
        NET_ERROR_NAME(WSAEISCONN)
        NET_ERROR_NAME(WSAENOTCONN)
        NET_ERROR_NAME(WSAESHUTDOWN)
        NET_ERROR_NAME(WSAETOOMANYREFS)
        NET_ERROR_NAME(WSAETIMEDOUT)
        NET_ERROR_NAME(WSAECONNREFUSED)
        NET_ERROR_NAME(WSAELOOP)
        NET_ERROR_NAME(WSAENAMETOOLONG)
        NET_ERROR_NAME(WSAEHOSTDOWN)
        NET_ERROR_NAME(WSASYSNOTREADY)
        NET_ERROR_NAME(WSAVERNOTSUPPORTED)
        NET_ERROR_NAME(WSANOTINITIALISED)
        NET_ERROR_NAME(WSAEDISCON)
        NET_ERROR_NAME(WSAHOST_NOT_FOUND)
        NET_ERROR_NAME(WSATRY_AGAIN)
        NET_ERROR_NAME(WSANO_RECOVERY)
        NET_ERROR_NAME(WSANO_DATA)
#undef NET_ERROR_NAME
    default:
        return "NO ERROR";
    }
}

// ---------------------------------------------------------------------------
// Address conversion and resolution

static void NET_AdrToSockaddr(const netAddress_t *adr, netSockaddr_t *s)
{
    memset(s, 0, sizeof(*s));
    switch (adr->type) {
    case ADDR_BROADCAST:
        s->ip.sin_family = AF_INET;
        s->ip.sin_port = adr->port;
        s->ip.sin_addr.s_addr = INADDR_BROADCAST;
        break;
    case ADDR_IP:
        s->ip.sin_family = AF_INET;
        s->ip.sin_port = adr->port;
        memcpy(&s->ip.sin_addr, adr->ip, 4);
        break;
    case ADDR_IPX:
        s->ipx.sa_family = AF_IPX;
        memcpy(s->ipx.sa_netnum, adr->ipx, 4);
        memcpy(s->ipx.sa_nodenum, adr->ipx + 4, 6);
        s->ipx.sa_socket = adr->port;
        break;
    case ADDR_IPX_BROADCAST:
        s->ipx.sa_family = AF_IPX;
        memset(s->ipx.sa_netnum, 0, 4);
        memset(s->ipx.sa_nodenum, 0xFF, 6);
        s->ipx.sa_socket = adr->port;
        break;
    default:
        break;
    }
}

static void NET_SockaddrToAdr(const netSockaddr_t *s, netAddress_t *adr)
{
    if (s->generic.sa_family == AF_INET) {
        adr->type = ADDR_IP;
        memcpy(adr->ip, &s->ip.sin_addr, 4);
        adr->port = s->ip.sin_port;
    } else if (s->generic.sa_family == AF_IPX) {
        adr->type = ADDR_IPX;
        memcpy(adr->ipx, s->ipx.sa_netnum, 4);
        memcpy(adr->ipx + 4, s->ipx.sa_nodenum, 6);
        adr->port = s->ipx.sa_socket;
    }
}

// A stray character in a typed IPX address reads as 0.
static int NET_HexDigit(char c)
{
    int value = Com_HexDigitValue(c);
    return value < 0 ? 0 : value;
}

static int NET_ResolveSockaddr(const char *text, netSockaddr_t *s)
{
    memset(s, 0, sizeof(*s));

    // IPX: 8 hex digits of network, '.', 12 hex digits of node.
    if (strlen(text) == 21 && text[8] == '.') {
        s->ipx.sa_family = AF_IPX;
        for (int i = 0; i < 4; i++)
            s->ipx.sa_netnum[i] = (char)(NET_HexDigit(text[2 * i]) << 4 | NET_HexDigit(text[2 * i + 1]));
        for (int i = 0; i < 6; i++)
            s->ipx.sa_nodenum[i] = (char)(NET_HexDigit(text[9 + 2 * i]) << 4 | NET_HexDigit(text[10 + 2 * i]));
        return 1;
    }

    s->ip.sin_family = AF_INET;
    s->ip.sin_port = 0;
    if (text[0] >= '0' && text[0] <= '9') {
        // An invalid dotted text yields 255.255.255.255, which the core's
        // parser takes for a bad address.
        s->ip.sin_addr.s_addr = inet_addr(text);
        return 1;
    }
    // The loopback name needs no lookup: a bare system without a hosts
    // file (and no name server) would not resolve it.
    if (!Str_CompareNoCase(text, "localhost")) {
        s->ip.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return 1;
    }
    struct hostent *h = gethostbyname(text);
    if (!h || h->h_addrtype != AF_INET || h->h_length != 4 || !h->h_addr_list[0])
        return 0;
    memcpy(&s->ip.sin_addr, h->h_addr_list[0], 4);
    return 1;
}

int Sys_ResolveAdr(const char *host, netAddress_t *out)
{
    netSockaddr_t s;
    if (!host || !NET_ResolveSockaddr(host, &s))
        return 0;
    NET_SockaddrToAdr(&s, out);
    return 1;
}

// ---------------------------------------------------------------------------
// Receiving and sending

int NET_GetPacket(netAddress_t *from, msg_t *msg)
{
    SOCKET sockets[2] = { net.ipSocket, net.ipxSocket };
    for (int which = 0; which < 2; which++) {
        SOCKET s = sockets[which];
        if (!s || s == INVALID_SOCKET)
            continue;

        netSockaddr_t sender;
        memset(&sender, 0, sizeof(sender));
        int senderLength = sizeof(sender);
        int length = recvfrom(s, (char *)msg->buffer, msg->maxsize, 0, &sender.generic, &senderLength);
        if (length == SOCKET_ERROR) {
            int code = WSAGetLastError();
            if (code != WSAEWOULDBLOCK && code != WSAECONNRESET)
                Com_PrintToConsole("NET_GetPacket: %s\n", NET_WinsockErrorName());
            continue;
        }

        if (which == 0)
            memset(sender.ip.sin_zero, 0, sizeof(sender.ip.sin_zero));

        if (which == 0 && net.socks.active && !memcmp(&sender.ip, &net.socks.relay, sizeof(net.socks.relay))) {
            // From the relay: the real peer is in the header.
            const byte *p = msg->buffer;
            if (length < SOCKS_HEADER || p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 1)
                continue;
            memset(from, 0, sizeof(*from));
            from->type = ADDR_IP;
            memcpy(from->ip, p + 4, 4);
            memcpy(&from->port, p + 8, 2);
            msg->readPos = SOCKS_HEADER;
        } else {
            NET_SockaddrToAdr(&sender, from);
            msg->readPos = 0;
        }

        if (length == msg->maxsize) {
            Com_PrintToConsole("Oversize packet from %s\n", NET_FormatAddress(*from));
            continue;
        }
        msg->usedSize = length;
        return 1;
    }
    return 0;
}

void Sys_SendPacket(int length, const void *data, netAddress_t to)
{
    SOCKET s;
    switch (to.type) {
    case ADDR_BROADCAST:
    case ADDR_IP:
        s = net.ipSocket;
        break;
    case ADDR_IPX:
    case ADDR_IPX_BROADCAST:
        s = net.ipxSocket;
        break;
    default:
        Com_RaiseError(ERRLVL_FATAL, "Sys_SendPacket: bad address type");
    }
    if (!s || s == INVALID_SOCKET || length < 0)
        return;

    netSockaddr_t addr;
    NET_AdrToSockaddr(&to, &addr);
    int addrLength = (to.type == ADDR_IPX || to.type == ADDR_IPX_BROADCAST) ? (int)sizeof(SOCKADDR_IPX)
                                                                              : (int)sizeof(struct sockaddr_in);

    int result;
    if (net.socks.active && to.type == ADDR_IP) {
        if (length > SOCKS_SEND_BUFFER - SOCKS_HEADER) {
            Com_PrintToConsole("NET_SendPacket: %i bytes are too many for the SOCKS relay\n", length);
            return;
        }
        byte *p = socksSendBuffer;
        p[0] = 0;
        p[1] = 0;
        p[2] = 0;
        p[3] = 1;
        memcpy(p + 4, to.ip, 4);
        memcpy(p + 8, &to.port, 2);
        memcpy(p + SOCKS_HEADER, data, length);
        result = sendto(s, (const char *)p, length + SOCKS_HEADER, 0, (const struct sockaddr *)&net.socks.relay,
                        sizeof(net.socks.relay));
    } else {
        result = sendto(s, (const char *)data, length, 0, &addr.generic, addrLength);
    }

    if (result == SOCKET_ERROR) {
        int code = WSAGetLastError();
        if (code == WSAEWOULDBLOCK)
            return;
        // A network without broadcast support refuses broadcasts; that is
        // not worth a message per packet (Winsock says "address not
        // available", Wine "network unreachable").
        int broadcast = to.type == ADDR_BROADCAST || to.type == ADDR_IPX_BROADCAST;
        if (broadcast && (code == WSAEADDRNOTAVAIL || code == WSAENETUNREACH))
            return;
        Com_PrintToConsole("NET_SendPacket: %s\n", NET_WinsockErrorName());
    }
}

// ---------------------------------------------------------------------------
// The LAN test

int Sys_AdrIsOnLan(netAddress_t adr)
{
    if (adr.type == ADDR_LOOPBACK || adr.type == ADDR_IPX)
        return 1;
    if (adr.type != ADDR_IP)
        return 0;
    const byte *a = adr.ip;
    if (a[0] == 127 && a[1] == 0 && a[2] == 0 && a[3] == 1)
        return 1;
    for (int i = 0; i < net.local.count; i++) {
        const byte *l = net.local.addresses[i];
        if (a[0] < 128) {
            if (l[0] == a[0])
                return 1;
        } else if (a[0] < 192) {
            if (l[0] == a[0] && l[1] == a[1])
                return 1;
            if (a[0] == 172 && l[0] == 172 && a[1] >= 16 && a[1] <= 31 && l[1] >= 16 && l[1] <= 31)
                return 1;
        } else {
            if (l[0] == a[0] && l[1] == a[1] && l[2] == a[2])
                return 1;
            if (a[0] == 192 && a[1] == 168 && l[0] == 192 && l[1] == 168)
                return 1;
        }
    }
    return 0;
}

void Sys_PrintLocalAddresses(void)
{
    for (int i = 0; i < net.local.count; i++) {
        const byte *l = net.local.addresses[i];
        Com_PrintToConsole("IP: %i.%i.%i.%i\n", l[0], l[1], l[2], l[3]);
    }
}

void NET_SetLocalAddresses(int count, const byte (*addresses)[4])
{
    if (count < 0)
        count = 0;
    if (count > MAX_LOCAL_ADDRESSES)
        count = MAX_LOCAL_ADDRESSES;
    net.local.count = count;
    memcpy(net.local.addresses, addresses, count * 4);
}

static void NET_CollectLocalAddresses(void)
{
    net.local.count = 0;
    char hostname[256];
    if (gethostname(hostname, sizeof(hostname)) == SOCKET_ERROR)
        return;
    hostname[sizeof(hostname) - 1] = 0;
    struct hostent *h = gethostbyname(hostname);
    if (!h)
        return;
    Com_PrintToConsole("Hostname: %s\n", h->h_name);
    for (int i = 0; h->h_aliases && h->h_aliases[i]; i++)
        Com_PrintToConsole("Alias: %s\n", h->h_aliases[i]);
    if (h->h_addrtype != AF_INET || h->h_length != 4)
        return;
    for (int i = 0; h->h_addr_list[i] && net.local.count < MAX_LOCAL_ADDRESSES; i++) {
        byte *l = net.local.addresses[net.local.count++];
        memcpy(l, h->h_addr_list[i], 4);
        Com_PrintToConsole("IP: %i.%i.%i.%i\n", l[0], l[1], l[2], l[3]);
    }
}

// ---------------------------------------------------------------------------
// Opening sockets

// A non-blocking datagram socket that may broadcast, or 0 (with a warning
// naming `caller`, unless the family is simply not supported).
static SOCKET NET_DatagramSocket(const char *caller, int family, int protocol)
{
    SOCKET s = socket(family, SOCK_DGRAM, protocol);
    if (s == INVALID_SOCKET) {
        if (WSAGetLastError() != WSAEAFNOSUPPORT)
            Com_PrintToConsole("WARNING: %s: socket: %s\n", caller, NET_WinsockErrorName());
        return 0;
    }
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) == SOCKET_ERROR) {
        Com_PrintToConsole("WARNING: %s: ioctl FIONBIO: %s\n", caller, NET_WinsockErrorName());
        closesocket(s);
        return 0;
    }
    BOOL broadcast = TRUE;
    if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, (const char *)&broadcast, sizeof(broadcast)) == SOCKET_ERROR) {
        Com_PrintToConsole("WARNING: %s: setsockopt SO_BROADCAST: %s\n", caller, NET_WinsockErrorName());
        closesocket(s);
        return 0;
    }
    return s;
}

// Binds the socket, or closes it with a warning naming `caller`; returns
// the socket or 0.
static SOCKET NET_BindOrClose(const char *caller, SOCKET s, const struct sockaddr *address, int length)
{
    if (bind(s, address, length) == SOCKET_ERROR) {
        Com_PrintToConsole("WARNING: %s: bind: %s\n", caller, NET_WinsockErrorName());
        closesocket(s);
        return 0;
    }
    return s;
}

static SOCKET UDP_OpenSocket(const char *iface, int port)
{
    if (iface && *iface)
        Com_PrintToConsole("Opening IP socket: %s:%i\n", iface, port);
    else
        Com_PrintToConsole("Opening IP socket: localhost:%i\n", port);

    SOCKET s = NET_DatagramSocket("UDP_OpenSocket", AF_INET, IPPROTO_UDP);
    if (!s)
        return 0;

    netSockaddr_t address;
    memset(&address, 0, sizeof(address));
    if (iface && *iface && Str_CompareNoCase(iface, "localhost"))
        NET_ResolveSockaddr(iface, &address);   // all zero when it does not resolve
    else
        address.ip.sin_addr.s_addr = INADDR_ANY;
    address.ip.sin_family = AF_INET;
    address.ip.sin_port = port == -1 ? 0 : htons((u_short)port);

    return NET_BindOrClose("UDP_OpenSocket", s, &address.generic, sizeof(address.ip));
}

static SOCKET IPX_Socket(int port)
{
    SOCKET s = NET_DatagramSocket("IPX_Socket", AF_IPX, NSPROTO_IPX);
    if (!s)
        return 0;
    SOCKADDR_IPX address;
    memset(&address, 0, sizeof(address));
    address.sa_family = AF_IPX;
    address.sa_socket = port == -1 ? 0 : htons((u_short)port);
    return NET_BindOrClose("IPX_Socket", s, (const struct sockaddr *)&address, sizeof(address));
}

// A blocking connect bounded by SOCKS_TIMEOUT_MSEC; the Winsock error says
// why it failed.
static int NET_ConnectBounded(SOCKET s, const struct sockaddr_in *address)
{
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    int result = connect(s, (const struct sockaddr *)address, sizeof(*address));
    if (result == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval wait = { SOCKS_TIMEOUT_MSEC / 1000, 0 };
        int ready = select(0, nullptr, &writable, &failed, &wait);
        if (ready == 0) {
            WSASetLastError(WSAETIMEDOUT);
        } else if (ready > 0 && FD_ISSET(s, &failed)) {
            int code = 0;
            int length = sizeof(code);
            getsockopt(s, SOL_SOCKET, SO_ERROR, (char *)&code, &length);
            WSASetLastError(code ? code : WSAECONNREFUSED);
        } else if (ready > 0) {
            result = 0;
        }
    }
    nonBlocking = 0;
    int code = WSAGetLastError();
    ioctlsocket(s, FIONBIO, &nonBlocking);
    WSASetLastError(code);
    return result == SOCKET_ERROR ? 0 : 1;
}

// One request and its answer on the SOCKS control connection: the answer's
// length, or -1 after a message when either call fails.  The first `wipe`
// bytes of the request are zeroed once it is sent, whatever the outcome, so
// that a password does not stay on the stack.
static int NET_SocksRoundTrip(SOCKET s, byte *request, int length, int wipe, byte *reply, int replySize)
{
    int sent = send(s, (const char *)request, length, 0);
    if (wipe)
        SecureZeroMemory(request, wipe);
    if (sent == SOCKET_ERROR) {
        Com_PrintToConsole("NET_OpenSocks: send: %s\n", NET_WinsockErrorName());
        return -1;
    }
    int received = recv(s, (char *)reply, replySize, 0);
    if (received == SOCKET_ERROR) {
        Com_PrintToConsole("NET_OpenSocks: recv: %s\n", NET_WinsockErrorName());
        return -1;
    }
    return received;
}

// The exchange with the proxy: greeting, optional user name / password,
// UDP association.  Any failure leaves the relay off, so UDP goes direct.
static void NET_OpenSocks(int port)
{
    net.socks.active = 0;
    Com_PrintToConsole("Opening connection to SOCKS server.\n");

    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        Com_PrintToConsole("WARNING: NET_OpenSocks: socket: %s\n", NET_WinsockErrorName());
        return;
    }
    net.socks.controlSocket = s;

    struct hostent *h = gethostbyname(net_socksServer->value);
    if (!h) {
        Com_PrintToConsole("WARNING: NET_OpenSocks: gethostbyname: %s\n", NET_WinsockErrorName());
        return;
    }
    if (h->h_addrtype != AF_INET || h->h_length != 4 || !h->h_addr_list[0]) {
        Com_PrintToConsole("WARNING: NET_OpenSocks: gethostbyname: address type was not AF_INET\n");
        return;
    }
    struct sockaddr_in proxy;
    memset(&proxy, 0, sizeof(proxy));
    proxy.sin_family = AF_INET;
    memcpy(&proxy.sin_addr, h->h_addr_list[0], 4);
    proxy.sin_port = htons((u_short)net_socksPort->intValue);
    if (!NET_ConnectBounded(s, &proxy)) {
        Com_PrintToConsole("NET_OpenSocks: connect: %s\n", NET_WinsockErrorName());
        return;
    }
    DWORD timeout = SOCKS_TIMEOUT_MSEC;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char *)&timeout, sizeof(timeout));
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, (const char *)&timeout, sizeof(timeout));

    const char *user = net_socksUsername->value;
    const char *password = net_socksPassword->value;
    int wantAuth = user[0] || password[0];

    byte request[3 + 255 + 255];
    byte reply[SOCKS_REPLY_BUFFER];
    int length;

    // Greeting: version 5, our methods (0 none, 2 user name / password).
    request[0] = 5;
    if (wantAuth) {
        request[1] = 2;
        request[2] = 0;
        request[3] = 2;
        length = 4;
    } else {
        request[1] = 1;
        request[2] = 0;
        length = 3;
    }
    length = NET_SocksRoundTrip(s, request, length, 0, reply, sizeof(reply));
    if (length < 0)
        return;
    if (length != 2 || reply[0] != 5) {
        Com_PrintToConsole("NET_OpenSocks: bad response\n");
        return;
    }
    if (reply[1] == 2) {
        // Each length travels in one byte.
        int userLength = (int)strlen(user);
        int passwordLength = (int)strlen(password);
        if (userLength > 255 || passwordLength > 255) {
            Com_PrintToConsole("NET_OpenSocks: user name or password longer than 255 characters\n");
            return;
        }
        length = 0;
        request[length++] = 1;
        request[length++] = (byte)userLength;
        memcpy(request + length, user, userLength);
        length += userLength;
        request[length++] = (byte)passwordLength;
        memcpy(request + length, password, passwordLength);
        length += passwordLength;
        // The request holds the password: wiped once sent.
        length = NET_SocksRoundTrip(s, request, length, sizeof(request), reply, sizeof(reply));
        if (length < 0)
            return;
        if (length != 2 || reply[0] != 1) {
            Com_PrintToConsole("NET_OpenSocks: bad response\n");
            return;
        }
        if (reply[1] != 0) {
            Com_PrintToConsole("NET_OpenSocks: authentication failed\n");
            return;
        }
    } else if (reply[1] != 0) {
        Com_PrintToConsole("NET_OpenSocks: request denied\n");
        return;
    }

    // UDP association for our game port, from any address.
    request[0] = 5;
    request[1] = 3;
    request[2] = 0;
    request[3] = 1;
    memset(request + 4, 0, 4);
    request[8] = (byte)(port >> 8);
    request[9] = (byte)port;
    length = NET_SocksRoundTrip(s, request, 10, 0, reply, sizeof(reply));
    if (length < 0)
        return;
    if (length < 2 || reply[0] != 5) {
        Com_PrintToConsole("NET_OpenSocks: bad response\n");
        return;
    }
    if (reply[1] != 0) {
        Com_PrintToConsole("NET_OpenSocks: request denied: %i\n", reply[1]);
        return;
    }
    // The relay's address and port follow in bytes 4-9: a shorter answer
    // cannot name it.
    if (length < 4) {
        Com_PrintToConsole("NET_OpenSocks: bad response\n");
        return;
    }
    if (reply[3] != 1) {
        Com_PrintToConsole("NET_OpenSocks: relay address is not IPV4: %i\n", reply[3]);
        return;
    }
    if (length < SOCKS_HEADER) {
        Com_PrintToConsole("NET_OpenSocks: bad response\n");
        return;
    }
    memset(&net.socks.relay, 0, sizeof(net.socks.relay));
    net.socks.relay.sin_family = AF_INET;
    memcpy(&net.socks.relay.sin_addr, reply + 4, 4);
    memcpy(&net.socks.relay.sin_port, reply + 8, 2);
    net.socks.active = 1;
}

static void NET_SetupIp(void)
{
    char text[16];
    Com_sprintf(text, sizeof(text), "%i", PORT_DEFAULT);
    net_ip = Cvar_Get("net_ip", "localhost", CVF_LATCH);
    net_port = Cvar_Get("net_port", text, CVF_LATCH);

    int port = net_port->intValue;
    for (int i = 0; i < UDP_PORT_TRIES; i++) {
        SOCKET s = UDP_OpenSocket(net_ip->value, port + i);
        if (!s)
            continue;
        net.ipSocket = s;
        Cvar_SetNumber("net_port", (float)(port + i));
        if (net_socksEnabled->intValue)
            NET_OpenSocks(port + i);
        NET_CollectLocalAddresses();
        return;
    }
    Com_PrintToConsole("WARNING: Couldn't allocate IP port\n");
}

static void NET_SetupIpx(void)
{
    char text[16];
    Com_sprintf(text, sizeof(text), "%i", PORT_DEFAULT);
    net_port = Cvar_Get("net_port", text, CVF_LATCH);
    net.ipxSocket = IPX_Socket(net_port->intValue);
}

// ---------------------------------------------------------------------------
// Settings and the open / close cycle

static int NET_NoteAndRegister(cvarEntry_t **slot, const char *name, const char *defaultValue, int flags)
{
    cvarEntry_t *existing = Cvar_Lookup(name);
    int modified = existing && existing->changed;
    *slot = Cvar_Get(name, defaultValue, flags);
    return modified;
}

static int NET_ReadSettings(void)
{
    const int flags = CVF_ARCHIVE | CVF_LATCH;
    int modified = 0;
    modified |= NET_NoteAndRegister(&net_noudp, "net_noudp", "0", flags);
    modified |= NET_NoteAndRegister(&net_noipx, "net_noipx", "0", flags);
    modified |= NET_NoteAndRegister(&net_socksEnabled, "net_socksEnabled", "0", flags);
    modified |= NET_NoteAndRegister(&net_socksServer, "net_socksServer", "", flags);
    modified |= NET_NoteAndRegister(&net_socksPort, "net_socksPort", "1080", flags);
    modified |= NET_NoteAndRegister(&net_socksUsername, "net_socksUsername", "", flags);
    // A secret: kept out of the configuration file.
    modified |= NET_NoteAndRegister(&net_socksPassword, "net_socksPassword", "", CVF_LATCH);
    return modified;
}

static void NET_CloseSockets(void)
{
    if (net.ipSocket && net.ipSocket != INVALID_SOCKET)
        closesocket(net.ipSocket);
    net.ipSocket = 0;
    if (net.socks.controlSocket && net.socks.controlSocket != INVALID_SOCKET)
        closesocket(net.socks.controlSocket);
    net.socks.controlSocket = 0;
    net.socks.active = 0;
    if (net.ipxSocket && net.ipxSocket != INVALID_SOCKET)
        closesocket(net.ipxSocket);
    net.ipxSocket = 0;
}

static void NET_OpenSockets(void)
{
    if (!net_noudp->intValue)
        NET_SetupIp();
    if (!net_noipx->intValue)
        NET_SetupIpx();
}

void NET_ApplyConfig(int enable)
{
    int modified = NET_ReadSettings();
    if (net_noudp->intValue && net_noipx->intValue)
        enable = 0;

    if (enable == net.networkingEnabled) {
        if (modified && enable) {
            NET_CloseSockets();
            NET_OpenSockets();
        }
        return;
    }

    net.networkingEnabled = enable;
    if (enable)
        NET_OpenSockets();
    else
        NET_CloseSockets();
}

void NET_RestartCommand(void)
{
    // Networking is wanted whenever Winsock runs; NET_ApplyConfig turns it
    // off when both socket kinds are disabled.  Passing the current flag
    // instead would leave it off for good once both had been disabled.
    NET_ApplyConfig(net.winsockStarted);
}

void NET_WinsockStartup(void)
{
    WSADATA data;
    int result = WSAStartup(MAKEWORD(1, 1), &data);
    if (result != 0) {
        Com_PrintToConsole("WARNING: Winsock initialization failed, returned %d\n", result);
        return;
    }
    net.winsockStarted = 1;
    Com_PrintToConsole("Winsock Initialized\n");
    NET_ReadSettings();
    NET_ApplyConfig(1);
}

void NET_WinsockShutdown(void)
{
    if (!net.winsockStarted)
        return;
    NET_ApplyConfig(0);
    WSACleanup();
    net.winsockStarted = 0;
}

void NET_IdleSleep(int msec)
{
    (void)msec;
}
