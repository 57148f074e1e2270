// The server browser: four lists of game servers for the user-interface
// module (LAN scan answers, two master-server lists, favourites), pings
// with "getinfo", full status with "getstatus", the master's
// "getserversResponse", and the cache "servercache.dat" in the home
// directory.
//
// Answers are taken only where they were asked for: server lists only from
// the master the last request went to, LAN answers only while a scan runs
// (cl_maxPing, at least 100 ms, after its broadcasts), pings only from the
// address pinged.  Indexes from the module are checked against the list's
// capacity, negative ones included.
#include "client/cl_local.h"
#include "common/sys.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    MAX_PINGREQUESTS = 32,
    MAX_SERVERSTATUSREQUESTS = 16,
    SERVERSTATUS_TEXT = 8192,
    MASTER_PORT = 27950,
    LAN_SCAN_PORTS = 4,
    MAX_SERVERS_PER_PACKET = 256,
    PING_STALE_MSEC = 500,
    SERVERCACHE_RECORDS = (MAX_GLOBAL_SERVERS + 2 * MAX_OTHER_SERVERS) * (int)sizeof(browserServer_t),
};
static_assert(SERVERCACHE_RECORDS == 0x000A1800, "servercache.dat record area");

struct pingEntry_t {
    netAddress_t address;   // port 0: free
    int start;              // realTime when sent
    int time;               // reply delay in ms, 0 until answered
    char info[MAX_INFO_CHARS];
};

struct statusQuery_t {
    char text[SERVERSTATUS_TEXT];
    netAddress_t address;
    int time;               // when answered
    int startTime;          // when asked
    int pending, print, retrieved;
};

static pingEntry_t pingEntries[MAX_PINGREQUESTS];
static statusQuery_t statusQueries[MAX_SERVERSTATUSREQUESTS];
static int statusQueriesReady;

static browserServer_t *CL_ServerRecordAt(int list, int i);
static int CL_ListOf(int list, browserServer_t **records, int **count, int *capacity);
static void CL_InitServerRecord(browserServer_t *record, const byte *address);
static void CL_ParseServerInfoIntoRecord(browserServer_t *record, const char *info, int ping);
static void CL_UpdateServerRecords(netAddress_t address, const char *info, int ping);
static pingEntry_t *CL_AllocPingEntry(void);
static statusQuery_t *CL_FindServerStatusSlot(netAddress_t address);
static int CL_MaxPing(void);
static void CL_SendServerStatusQuery(statusQuery_t *query, netAddress_t address);

// ---------------------------------------------------------------------------
// Records

// The records, count and capacity of a list; false for a bad list number.
static int CL_ListOf(int list, browserServer_t **records, int **count, int *capacity)
{
    switch (list) {
    case BROWSERLIST_LOCAL:
        *records = cls.localServers;
        *count = &cls.localCount;
        *capacity = MAX_OTHER_SERVERS;
        return 1;
    case BROWSERLIST_MPLAYER:
        *records = cls.mplayerServers;
        *count = &cls.mplayerCount;
        *capacity = MAX_OTHER_SERVERS;
        return 1;
    case BROWSERLIST_GLOBAL:
        *records = cls.globalServers;
        *count = &cls.globalCount;
        *capacity = MAX_GLOBAL_SERVERS;
        return 1;
    case BROWSERLIST_FAVOURITES:
        *records = cls.favouriteServers;
        *count = &cls.favouriteCount;
        *capacity = MAX_OTHER_SERVERS;
        return 1;
    default:
        return 0;
    }
}

// Index i is compared with the capacity, not the count.
static browserServer_t *CL_ServerRecordAt(int list, int i)
{
    browserServer_t *records;
    int *count, capacity;
    if (!CL_ListOf(list, &records, &count, &capacity) || i < 0 || i >= capacity)
        return nullptr;
    return &records[i];
}

// address: four IPv4 bytes and the port in network order.
static void CL_InitServerRecord(browserServer_t *record, const byte *address)
{
    memset(&record->address, 0, sizeof(record->address));
    record->address.type = ADDR_IP;
    memcpy(record->address.ip, address, 4);
    memcpy(&record->address.port, address + 4, 2);
    record->clients = record->maxClients = record->minPing = record->maxPing = 0;
    record->gameType = record->netType = 0;
    record->hostName[0] = record->mapName[0] = record->game[0] = 0;
    record->ping = -1;
}

static void CL_ParseServerInfoIntoRecord(browserServer_t *record, const char *info, int ping)
{
    if (!record)
        return;
    if (info) {
        record->clients = atoi(Info_ValueForKey(info, "clients"));
        J_strncpyz(record->hostName, Info_ValueForKey(info, "hostname"), sizeof(record->hostName));
        J_strncpyz(record->mapName, Info_ValueForKey(info, "mapname"), sizeof(record->mapName));
        record->maxClients = atoi(Info_ValueForKey(info, "sv_maxclients"));
        J_strncpyz(record->game, Info_ValueForKey(info, "game"), sizeof(record->game));
        record->gameType = atoi(Info_ValueForKey(info, "gametype"));
        record->netType = atoi(Info_ValueForKey(info, "nettype"));
        record->minPing = atoi(Info_ValueForKey(info, "minping"));
        record->maxPing = atoi(Info_ValueForKey(info, "maxping"));
    }
    record->ping = ping;
}

static void CL_UpdateServerRecords(netAddress_t address, const char *info, int ping)
{
    static const int order[] = {BROWSERLIST_LOCAL, BROWSERLIST_MPLAYER, BROWSERLIST_GLOBAL, BROWSERLIST_FAVOURITES};
    for (int list : order) {
        browserServer_t *records;
        int *count, capacity;
        CL_ListOf(list, &records, &count, &capacity);
        for (int i = 0; i < capacity; i++)
            if (NET_CompareAdr(records[i].address, address))
                CL_ParseServerInfoIntoRecord(&records[i], info, ping);
    }
}

static int CL_MaxPing(void)
{
    const int maxPing = Cvar_IntValue("cl_maxPing");
    return maxPing < 100 ? 100 : maxPing;
}

// ---------------------------------------------------------------------------
// Answers

void CL_HandleInfoResponse(netAddress_t from, msg_t *msg)
{
    char info[MAX_INFO_CHARS];
    J_strncpyz(info, MSG_GetString(msg), sizeof(info));
    if (atoi(Info_ValueForKey(info, "protocol")) != PROTOCOL_VERSION) {
        Com_DevPrint("Different protocol info packet: %s\n", info);
        return;
    }

    for (pingEntry_t &entry : pingEntries) {
        if (!entry.address.port || entry.time || !NET_CompareAdr(from, entry.address))
            continue;
        entry.time = cls.realTime - entry.start + 1;
        Com_DevPrint("ping time %dms from %s\n", entry.time, NET_FormatAddress(from));
        J_strncpyz(entry.info, info, sizeof(entry.info));
        int netType = 0;
        if (from.type == ADDR_BROADCAST || from.type == ADDR_IP)
            netType = 1;
        else if (from.type == ADDR_IPX || from.type == ADDR_IPX_BROADCAST)
            netType = 2;
        Info_SetValueForKey(entry.info, "nettype", Com_FormatTemp("%d", netType));
        CL_UpdateServerRecords(from, entry.info, entry.time);
        return;
    }

    // Other answers count only as answers to a LAN scan that is running.
    if (cls.pingSource == BROWSERLIST_LOCAL && cls.realTime - cls.lanScanEnd <= 0) {
        int i = 0;
        for (; i < MAX_OTHER_SERVERS && cls.localServers[i].address.port; i++)
            if (NET_CompareAdr(cls.localServers[i].address, from))
                return;
        if (i == MAX_OTHER_SERVERS) {
            Com_DevPrint("MAX_OTHER_SERVERS hit, dropping infoResponse\n");
            return;
        }
        byte address[6];
        memcpy(address, from.ip, 4);
        memcpy(address + 4, &from.port, 2);
        CL_InitServerRecord(&cls.localServers[i], address);
        cls.localServers[i].address = from;
        cls.localServers[i].netType = from.type;
        cls.localCount = i + 1;
    }

    char text[MAX_STRING_CHARS];
    J_strncpyz(text, MSG_GetString(msg), sizeof(text) - 1);
    if (text[0]) {
        const int length = (int)strlen(text);
        if (text[length - 1] != '\n') {
            text[length] = '\n';
            text[length + 1] = 0;
        }
        Com_PrintToConsole("%s: %s", NET_FormatAddress(from), text);
    }
}

void CL_ServersResponsePacket(netAddress_t from, msg_t *msg)
{
    if (!cls.masterAsked || !NET_CompareAdr(from, cls.masterAddress)) {
        Com_DevPrint("getserversResponse from %s ignored: not the master asked\n", NET_FormatAddress(from));
        return;
    }
    Com_PrintToConsole("CL_ServersResponsePacket\n");
    if (cls.globalCount == -1) {
        cls.globalCount = 0;
        cls.spareAddressCount = 0;
    }
    if (cls.mplayerCount == -1)
        cls.mplayerCount = 0;

    byte entries[MAX_SERVERS_PER_PACKET][6];
    int found = 0;
    const byte *p = msg->buffer, *end = msg->buffer + msg->usedSize;
    while (found < MAX_SERVERS_PER_PACKET) {
        while (p < end && *p != '\\')
            p++;
        if (p >= end)
            break;
        p++;
        if (end - p < 7)
            break;
        if (p[6] != '\\')
            break;
        memcpy(entries[found], p, 6);
        Com_DevPrint("server: %d ip: %d.%d.%d.%d:%d\n", found, p[0], p[1], p[2], p[3], (p[4] << 8) | p[5]);
        found++;
        p += 6;
        if (end - p >= 4 && p[1] == 'E' && p[2] == 'O' && p[3] == 'T')
            break;
    }

    int total;
    if (cls.masterNumber == 0) {
        int i = 0;
        for (; i < found && cls.globalCount < MAX_GLOBAL_SERVERS; i++)
            CL_InitServerRecord(&cls.globalServers[cls.globalCount++], entries[i]);
        for (; i < found && cls.spareAddressCount < MAX_GLOBAL_SERVERS; i++)
            memcpy(cls.spareAddresses[cls.spareAddressCount++], entries[i], 6);
        total = cls.globalCount + cls.spareAddressCount;
    } else {
        for (int i = 0; i < found && cls.mplayerCount < MAX_OTHER_SERVERS; i++)
            CL_InitServerRecord(&cls.mplayerServers[cls.mplayerCount++], entries[i]);
        total = cls.mplayerCount;
    }
    Com_PrintToConsole("%d servers parsed (total %d)\n", found, total);
}

void CL_HandleStatusResponse(netAddress_t from, msg_t *msg)
{
    statusQuery_t *query = nullptr;
    for (statusQuery_t &q : statusQueries)
        if (q.address.port && NET_CompareAdr(q.address, from))
            query = &q;
    if (!query)
        return;

    Com_sprintf(query->text, sizeof(query->text), "%s", MSG_GetLine(msg));
    if (query->print) {
        Com_PrintToConsole("Server settings:\n");
        // "\key\value\key\value..."
        const char *s = query->text;
        while (*s) {
            char key[MAX_STRING_CHARS], value[MAX_STRING_CHARS];
            if (*s == '\\')
                s++;
            int n = 0;
            while (*s && *s != '\\' && n < (int)sizeof(key) - 1)
                key[n++] = *s++;
            key[n] = 0;
            while (*s && *s != '\\')
                s++;
            if (*s == '\\')
                s++;
            n = 0;
            while (*s && *s != '\\' && n < (int)sizeof(value) - 1)
                value[n++] = *s++;
            value[n] = 0;
            while (*s && *s != '\\')
                s++;
            Com_PrintToConsole("%-24s", key);
            Com_PrintToConsole("%s\n", value);
        }
    }
    J_strcat(query->text, sizeof(query->text), "\\");
    if (query->print) {
        Com_PrintToConsole("\nPlayers:\n");
        Com_PrintToConsole("num: score: ping: name:\n");
    }
    for (int number = 0;; number++) {
        const char *line = MSG_GetLine(msg);
        if (!line[0])
            break;
        J_strcat(query->text, sizeof(query->text), Com_FormatTemp("\\%s", line));
        if (query->print) {
            int score = 0, ping = 0;
            sscanf(line, "%d %d", &score, &ping);
            const char *name = strchr(line, ' ');
            name = name ? strchr(name + 1, ' ') : nullptr;
            Com_PrintToConsole("%-2d   %-3d    %-3d   %s\n", number, score, ping, name ? name + 1 : "unknown");
        }
    }
    J_strcat(query->text, sizeof(query->text), "\\");
    query->time = Com_CurrentMsec();
    query->address = from;
    query->pending = 0;
    if (query->print)
        query->retrieved = 1;
}

// ---------------------------------------------------------------------------
// Requests

void CL_ScanLocalServers_f(void)
{
    Com_PrintToConsole("Scanning for servers on the local network...\n");
    cls.localCount = 0;
    cls.pingSource = BROWSERLIST_LOCAL;
    cls.lanScanEnd = cls.realTime + CL_MaxPing();
    for (browserServer_t &record : cls.localServers) {
        const int visible = record.visible;
        memset(&record, 0, sizeof(record));
        record.visible = visible;
    }
    static const char request[] = "\xff\xff\xff\xffgetinfo xxx";
    static_assert(sizeof(request) - 1 == 15, "the LAN scan's packet");
    for (int round = 0; round < 2; round++) {
        for (int k = 0; k < LAN_SCAN_PORTS; k++) {
            const int port = PORT_DEFAULT + k;
            netAddress_t to = {};
            to.port = (uint16_t)(((port & 0xFF) << 8) | (port >> 8));
            to.type = ADDR_BROADCAST;
            NET_SendPacket(NETSIDE_CLIENT, 15, request, to);
            to.type = ADDR_IPX_BROADCAST;
            NET_SendPacket(NETSIDE_CLIENT, 15, request, to);
        }
    }
}

void CL_QueryMasterServer_f(void)
{
    if (Cmd_ArgCount() < 3) {
        Com_PrintToConsole("usage: globalservers <master# 0-1> <protocol> [keywords]\n");
        return;
    }
    cls.masterNumber = atoi(Cmd_ArgAt(1));
    Com_PrintToConsole("Requesting servers from the master...\n");
    if (cls.masterNumber == 1) {
        cls.mplayerCount = -1;
        cls.pingSource = BROWSERLIST_MPLAYER;
    } else {
        cls.globalCount = -1;
        cls.pingSource = BROWSERLIST_GLOBAL;
    }

    // Both master numbers ask the same host: the server's first master
    // setting, on the master port unless it names another.
    const char *host = Cvar_StringValue("sv_master1");
    netAddress_t to;
    cls.masterAsked = 0;
    if (!host[0] || !NET_ParseAddress(host, &to)) {
        Com_PrintToConsole("Couldn't resolve address: %s\n", host);
        return;
    }
    if (!strchr(host, ':'))
        to.port = (uint16_t)(((MASTER_PORT & 0xFF) << 8) | (MASTER_PORT >> 8));
    cls.masterAddress = to;
    cls.masterAsked = 1;

    char request[MAX_STRING_CHARS];
    Com_sprintf(request, sizeof(request), "getservers %s", Cmd_ArgAt(2));
    for (int i = 3; i < Cmd_ArgCount(); i++) {
        J_strcat(request, sizeof(request), " ");
        J_strcat(request, sizeof(request), Cmd_ArgAt(i));
    }
    NET_SendOutOfBandText(NETSIDE_SERVER, to, "%s", request);
}

static pingEntry_t *CL_AllocPingEntry(void)
{
    for (pingEntry_t &entry : pingEntries) {
        const int stale = entry.time ? entry.time >= PING_STALE_MSEC : cls.realTime - entry.start >= PING_STALE_MSEC;
        if (!entry.address.port || stale) {
            memset(&entry, 0, sizeof(entry));
            return &entry;
        }
    }
    pingEntry_t *oldest = &pingEntries[0];
    for (pingEntry_t &entry : pingEntries)
        if (cls.realTime - entry.start > cls.realTime - oldest->start)
            oldest = &entry;
    return oldest;
}

void CL_PingServer_f(void)
{
    if (Cmd_ArgCount() != 2) {
        Com_PrintToConsole("usage: ping [server]\n");
        return;
    }
    netAddress_t to;
    if (!NET_ParseAddress(Cmd_ArgAt(1), &to))
        return;
    pingEntry_t *entry = CL_AllocPingEntry();
    entry->address = to;
    entry->start = cls.realTime;
    entry->time = 0;
    CL_UpdateServerRecords(to, nullptr, 0);
    NET_SendOutOfBandText(NETSIDE_CLIENT, to, "getinfo xxx");
}

void CL_ShowLocalAddresses_f(void)
{
    Sys_PrintLocalAddresses();
}

// ---------------------------------------------------------------------------
// Ping entries

int CL_CountPendingPings(void)
{
    int n = 0;
    for (const pingEntry_t &entry : pingEntries)
        n += entry.address.port != 0;
    return n;
}

void CL_ClearPingEntry(int n)
{
    if (n >= 0 && n < MAX_PINGREQUESTS)
        pingEntries[n].address.port = 0;
}

void CL_PingEntryInfo(int n, char *text, int size, int *ping)
{
    if (n < 0 || n >= MAX_PINGREQUESTS || !pingEntries[n].address.port) {
        if (size > 0)
            text[0] = 0;
        *ping = 0;
        return;
    }
    pingEntry_t &entry = pingEntries[n];
    J_strncpyz(text, NET_FormatAddress(entry.address), size);
    int time = entry.time;
    if (!time) {
        time = cls.realTime - entry.start;
        if (time < CL_MaxPing())
            time = 0;
    }
    *ping = time;
    // An unanswered server keeps what the records knew of it, at ping 0.
    CL_UpdateServerRecords(entry.address, entry.time ? entry.info : nullptr, entry.time);
}

void CL_PingEntryInfoString(int n, char *info, int size)
{
    if (size <= 0)
        return;
    if (n < 0 || n >= MAX_PINGREQUESTS || !pingEntries[n].address.port)
        info[0] = 0;
    else
        J_strncpyz(info, pingEntries[n].info, size);
}

int CL_RefreshVisiblePings(int list)
{
    browserServer_t *records;
    int *count, capacity;
    if (!CL_ListOf(list, &records, &count, &capacity))
        return 0;
    cls.pingSource = list;
    int slots = CL_CountPendingPings();
    int activity = 0;

    if (slots < MAX_PINGREQUESTS) {
        for (int i = 0; i < *count && i < capacity; i++) {
            browserServer_t &record = records[i];
            if (!record.visible)
                continue;
            if (record.ping == -1) {
                if (slots >= MAX_PINGREQUESTS)
                    break;
                int asked = 0;
                for (const pingEntry_t &entry : pingEntries)
                    asked |= entry.address.port && NET_CompareAdr(entry.address, record.address);
                if (asked)
                    continue;
                for (pingEntry_t &entry : pingEntries) {
                    if (entry.address.port)
                        continue;
                    memset(&entry, 0, sizeof(entry));
                    entry.address = record.address;
                    entry.start = cls.realTime;
                    NET_SendOutOfBandText(NETSIDE_CLIENT, entry.address, "getinfo xxx");
                    slots++;
                    activity = 1;
                    break;
                }
            } else if (record.ping == 0 && list == BROWSERLIST_GLOBAL && cls.spareAddressCount > 0) {
                // An unanswered master entry gives way to a spare address.
                cls.spareAddressCount--;
                CL_InitServerRecord(&record, cls.spareAddresses[cls.spareAddressCount]);
            }
        }
    }

    for (int n = 0; n < MAX_PINGREQUESTS; n++) {
        if (!pingEntries[n].address.port)
            continue;
        char text[64];
        int ping;
        CL_PingEntryInfo(n, text, sizeof(text), &ping);
        if (ping) {
            pingEntries[n].address.port = 0;
            activity = 1;
        }
    }
    return slots || activity;
}

// ---------------------------------------------------------------------------
// Status queries

static void CL_ReadyStatusQueries(void)
{
    // Every query starts out as retrieved, so the first request takes one.
    if (statusQueriesReady)
        return;
    statusQueriesReady = 1;
    for (statusQuery_t &q : statusQueries)
        q.retrieved = 1;
}

static statusQuery_t *CL_FindServerStatusSlot(netAddress_t address)
{
    CL_ReadyStatusQueries();
    for (statusQuery_t &q : statusQueries)
        if (NET_CompareAdr(q.address, address))
            return &q;
    for (statusQuery_t &q : statusQueries)
        if (q.retrieved)
            return &q;
    statusQuery_t *oldest = &statusQueries[0];
    for (statusQuery_t &q : statusQueries)
        if (q.startTime < oldest->startTime)
            oldest = &q;
    return oldest;
}

static void CL_SendServerStatusQuery(statusQuery_t *query, netAddress_t address)
{
    query->address = address;
    query->print = 0;
    query->pending = 1;
    query->retrieved = 0;
    query->time = 0;
    query->startTime = Com_CurrentMsec();
    NET_SendOutOfBandText(NETSIDE_CLIENT, address, "getstatus");
}

int CL_QueryServerStatus(const char *address, char *text, int size)
{
    CL_ReadyStatusQueries();
    if (!address) {
        for (statusQuery_t &q : statusQueries) {
            q.address.port = 0;
            q.retrieved = 1;
        }
        return 0;
    }
    netAddress_t to;
    if (!NET_ParseAddress(address, &to))
        return 0;
    statusQuery_t *query = CL_FindServerStatusSlot(to);
    if (!text) {
        query->retrieved = 1;
        return 0;
    }
    if (NET_CompareAdr(query->address, to)) {
        if (!query->pending) {
            J_strncpyz(text, query->text, size);
            query->retrieved = 1;
            query->startTime = 0;
            return 1;
        }
        if (query->startTime < Com_CurrentMsec() - Cvar_IntValue("cl_serverStatusResendTime"))
            CL_SendServerStatusQuery(query, to);
        return 0;
    }
    if (query->retrieved)
        CL_SendServerStatusQuery(query, to);
    return 0;
}

void CL_RequestServerStatus_f(void)
{
    const char *server;
    if (Cmd_ArgCount() == 2) {
        server = Cmd_ArgAt(1);
    } else if (cls.state == CLS_ACTIVE && !clConn.demoPlaying) {
        server = cls.serverName;
    } else {
        Com_PrintToConsole("Not connected to a server.\n");
        Com_PrintToConsole("Usage: serverstatus [server]\n");
        return;
    }
    netAddress_t to;
    if (!NET_ParseAddress(server, &to))
        return;
    NET_SendOutOfBandText(NETSIDE_CLIENT, to, "getstatus");
    statusQuery_t *query = CL_FindServerStatusSlot(to);
    query->address = to;
    query->print = 1;
    query->pending = 1;
}

// ---------------------------------------------------------------------------
// The module's accessors

int CL_CountServers(int list)
{
    browserServer_t *records;
    int *count, capacity;
    return CL_ListOf(list, &records, &count, &capacity) ? *count : 0;
}

void CL_ServerAddressString(int list, int i, char *text, int size)
{
    const browserServer_t *record = CL_ServerRecordAt(list, i);
    if (size <= 0)
        return;
    if (record)
        J_strncpyz(text, NET_FormatAddress(record->address), size);
    else
        text[0] = 0;
}

void CL_ServerInfoString(int list, int i, char *info, int size)
{
    if (!info || size <= 0)
        return;
    const browserServer_t *r = CL_ServerRecordAt(list, i);
    if (!r) {
        info[0] = 0;
        return;
    }
    char text[MAX_INFO_CHARS];
    text[0] = 0;
    Info_SetValueForKey(text, "hostname", r->hostName);
    Info_SetValueForKey(text, "mapname", r->mapName);
    Info_SetValueForKey(text, "clients", Com_FormatTemp("%i", r->clients));
    Info_SetValueForKey(text, "sv_maxclients", Com_FormatTemp("%i", r->maxClients));
    Info_SetValueForKey(text, "ping", Com_FormatTemp("%i", r->ping));
    Info_SetValueForKey(text, "minping", Com_FormatTemp("%i", r->minPing));
    Info_SetValueForKey(text, "maxping", Com_FormatTemp("%i", r->maxPing));
    Info_SetValueForKey(text, "game", r->game);
    Info_SetValueForKey(text, "gametype", Com_FormatTemp("%i", r->gameType));
    Info_SetValueForKey(text, "nettype", Com_FormatTemp("%i", r->netType));
    Info_SetValueForKey(text, "addr", NET_FormatAddress(r->address));
    J_strncpyz(info, text, size);
}

void CL_MarkServerVisible(int list, int i, int flag)
{
    browserServer_t *records;
    int *count, capacity;
    if (!CL_ListOf(list, &records, &count, &capacity))
        return;
    if (i == -1) {
        for (int k = 0; k < capacity; k++)
            records[k].visible = flag;
    } else if (browserServer_t *record = CL_ServerRecordAt(list, i)) {
        record->visible = flag;
    }
}

int CL_IsServerVisible(int list, int i)
{
    const browserServer_t *record = CL_ServerRecordAt(list, i);
    return record ? record->visible : 0;
}

int CL_ServerPing(int list, int i)
{
    const browserServer_t *record = CL_ServerRecordAt(list, i);
    return record ? record->ping : -1;
}

void CL_ResetServerPings(int list)
{
    browserServer_t *records;
    int *count, capacity;
    if (!CL_ListOf(list, &records, &count, &capacity))
        return;
    for (int k = 0; k < capacity; k++)
        records[k].ping = -1;
}

int CL_CompareServers(int list, int sortKey, int direction, int i, int j)
{
    const browserServer_t *a = CL_ServerRecordAt(list, i), *b = CL_ServerRecordAt(list, j);
    if (!a || !b)
        return 0;
    int result = 0;
    auto sign = [](int d) { return d < 0 ? -1 : d > 0 ? 1 : 0; };
    switch (sortKey) {
    case 0: result = sign(Str_CompareNoCase(a->hostName, b->hostName)); break;
    case 1: result = sign(Str_CompareNoCase(a->mapName, b->mapName)); break;
    case 2: result = sign(a->clients - b->clients); break;
    case 3: result = sign(a->gameType - b->gameType); break;
    case 4: result = sign(a->ping - b->ping); break;
    default: return 0;
    }
    return direction ? -result : result;
}

int CL_AddServerToList(int list, const char *name, const char *address)
{
    browserServer_t *records;
    int *count, capacity;
    if (!CL_ListOf(list, &records, &count, &capacity) || *count < 0 || *count >= capacity)
        return -1;
    netAddress_t parsed = {};
    NET_ParseAddress(address, &parsed);
    for (int i = 0; i < *count; i++)
        if (NET_CompareAdr(records[i].address, parsed))
            return 0;
    browserServer_t &record = records[*count];
    record.address = parsed;
    J_strncpyz(record.hostName, name, sizeof(record.hostName));
    record.visible = 1;
    (*count)++;
    return 1;
}

void CL_RemoveServerFromList(int list, const char *address)
{
    browserServer_t *records;
    int *count, capacity;
    if (!CL_ListOf(list, &records, &count, &capacity))
        return;
    netAddress_t parsed = {};
    NET_ParseAddress(address, &parsed);
    for (int i = 0; i < *count; i++) {
        if (!NET_CompareAdr(records[i].address, parsed))
            continue;
        memmove(&records[i], &records[i + 1], (*count - i - 1) * sizeof(browserServer_t));
        (*count)--;
        return;
    }
}

// ---------------------------------------------------------------------------
// The cache

void CL_LoadServerCache(void)
{
    cls.globalCount = cls.mplayerCount = cls.favouriteCount = cls.spareAddressCount = 0;
    int file = 0;
    FS_SV_FOpenFileRead("servercache.dat", &file);
    if (!file)
        return;
    int head[4] = {};
    FS_Read(head, sizeof(head), file);
    if (head[3] == SERVERCACHE_RECORDS && FS_Read(cls.globalServers, sizeof(cls.globalServers), file) ==
                                               (int)sizeof(cls.globalServers) &&
        FS_Read(cls.mplayerServers, sizeof(cls.mplayerServers), file) == (int)sizeof(cls.mplayerServers) &&
        FS_Read(cls.favouriteServers, sizeof(cls.favouriteServers), file) == (int)sizeof(cls.favouriteServers)) {
        // Counts outside the lists' capacities are cut to them.
        auto clamp = [](int v, int cap) { return v < 0 ? 0 : v > cap ? cap : v; };
        cls.globalCount = clamp(head[0], MAX_GLOBAL_SERVERS);
        cls.mplayerCount = clamp(head[1], MAX_OTHER_SERVERS);
        cls.favouriteCount = clamp(head[2], MAX_OTHER_SERVERS);
    }
    FS_CloseHandle(file);
}

void CL_SaveServerCache(void)
{
    const int file = FS_SV_FOpenFileWrite("servercache.dat");
    if (!file)
        return;
    const int head[4] = {cls.globalCount, cls.mplayerCount, cls.favouriteCount, SERVERCACHE_RECORDS};
    FS_Write(head, sizeof(head), file);
    FS_Write(cls.globalServers, sizeof(cls.globalServers), file);
    FS_Write(cls.mplayerServers, sizeof(cls.mplayerServers), file);
    FS_Write(cls.favouriteServers, sizeof(cls.favouriteServers), file);
    FS_CloseHandle(file);
}
