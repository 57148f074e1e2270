// The scripted server side of the unit tests.
#include "fake_server.h"

#include <direct.h>
#include <stdio.h>
#include <zlib.h>

#include "support/test_support.h"

std::vector<std::string> FakeServer::lines;

static FakeServer *currentServer;

static void Fake_CaptureSend(pcClient_t *, const byte *data, int length, netAddress_t)
{
    currentServer->sent.emplace_back(data, data + length);
}

static void Fake_Output(const pcClient_t *, int, const char *line)
{
    FakeServer::lines.emplace_back(line);
}

bool FakeServer::Printed(const std::string &part)
{
    for (const std::string &l : lines)
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

FakeServer::FakeServer()
{
    // The protocol client's own bring-up of the core (not the test one: both
    // would set up the zones).
    PC_InitCore();
    currentServer = this;
    pc_output = Fake_Output;
    lines.clear();
    memset(commandRing, 0, sizeof(commandRing));
    memset(clientCommandText, 0, sizeof(clientCommandText));
    memset(&address, 0, sizeof(address));
    address.type = ADDR_IP;
    address.ip[0] = 127;
    address.ip[3] = 1;
    address.port = Swap_Bytes16(27960);
    client = PC_CreateClient(0);
    client->send = Fake_CaptureSend;
    client->printMask = ~0;
}

FakeServer::~FakeServer()
{
    PC_FreeClient(client);
    currentServer = nullptr;
}

std::vector<byte> FakeServer::Take()
{
    if (sent.empty())
        return {};
    std::vector<byte> p = sent.front();
    sent.erase(sent.begin());
    return p;
}

std::string FakeServer::OobText(const std::vector<byte> &packet)
{
    if (packet.size() < 4 || packet[0] != 0xff || packet[1] != 0xff || packet[2] != 0xff || packet[3] != 0xff)
        return "";
    static byte data[MAX_MSGLEN * 2];
    memcpy(data, packet.data(), packet.size());
    msg_t msg;
    MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
    msg.usedSize = (int)packet.size();
    if (packet.size() >= 11 && !memcmp(packet.data() + 4, "connect", 7))
        Huff_UnpackMessage(&msg, 12);
    return std::string((const char *)data + 4, msg.usedSize - 4);
}

void FakeServer::SendOobFrom(netAddress_t from, const std::string &text)
{
    static byte data[MAX_MSGLEN];
    data[0] = data[1] = data[2] = data[3] = 0xff;
    memcpy(data + 4, text.data(), text.size());
    msg_t msg;
    MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
    msg.usedSize = 4 + (int)text.size();
    PC_PacketReceived(client, from, &msg, now);
}

void FakeServer::SendOob(const std::string &text)
{
    SendOobFrom(address, text);
}

void FakeServer::Connect()
{
    PC_Connect(client, address, now);
    Take();   // getchallenge
    SendOob("challengeResponse " + std::to_string(challenge));
    Take();   // connect
    SendOob("connectResponse");
    Netchan_Open(NETSIDE_SERVER, &chan, address, client->jport);
}

void FakeServer::ConnectActive()
{
    Connect();
    std::string systemInfo = "\\sv_serverid\\" + std::to_string(serverId) + "\\sv_pure\\0";
    SendMessage([&](msg_t *m) {
        WriteGamestate(m, { { 0, "\\sv_hostname\\fake\\mapname\\box" }, { 1, systemInfo } }, {}, 3);
    });
    netPlayerState_t ps = {};
    SendMessage([&](msg_t *m) { WriteSnapshot(m, 1000, 0, 0, ps, nullptr, {}, nullptr, {}); });
    ReadAll();
}

// ---------------------------------------------------------------------------
// Sending

std::vector<byte> FakeServer::BuildPacket(const std::function<void(msg_t *)> &build)
{
    static byte data[MAX_MSGLEN];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    MSG_WriteInt32(&msg, clientCommandSequence);
    build(&msg);
    MSG_WriteUInt8(&msg, SVC_END);
    // The server's scramble: from byte 4, key from the sequence this
    // message will carry and the challenge, text the last client command.
    if (msg.usedSize >= 4)
        PC_MaskBytes(msg.buffer, 4, msg.usedSize, (chan.outSequence ^ challenge) & 0xff, clientCommandText);

    netAddress_t loop = {};
    loop.type = ADDR_LOOPBACK;
    netAddress_t remote = chan.remote;
    chan.remote = loop;
    Netchan_Transmit(&chan, msg.usedSize, msg.buffer);
    while (chan.unsentPending)
        Netchan_TransmitNextFragment(&chan);
    chan.remote = remote;

    // Server-side packets land in the client side's loopback queue.
    std::vector<byte> all;
    static byte packet[MAX_MSGLEN];
    msg_t in;
    MSG_InitBufferOutOfBand(&in, packet, sizeof(packet));
    netAddress_t from;
    std::vector<std::vector<byte>> parts;
    while (NET_ReadLoopback(NETSIDE_CLIENT, &from, &in))
        parts.emplace_back(packet, packet + in.usedSize);
    // Several fragments: deliver all but the last here, return the last.
    for (size_t i = 0; i + 1 < parts.size(); i++)
        Deliver(parts[i]);
    return parts.empty() ? std::vector<byte>() : parts.back();
}

void FakeServer::Deliver(const std::vector<byte> &packet)
{
    static byte data[MAX_MSGLEN];
    memcpy(data, packet.data(), packet.size());
    msg_t msg;
    MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
    msg.usedSize = (int)packet.size();
    PC_PacketReceived(client, address, &msg, now);
}

void FakeServer::SendMessage(const std::function<void(msg_t *)> &build)
{
    Deliver(BuildPacket(build));
}

void FakeServer::QueueCommand(const std::string &text)
{
    commandSequence++;
    snprintf(commandRing[commandSequence & 63], 1024, "%s", text.c_str());
}

void FakeServer::WritePendingCommands(msg_t *msg)
{
    for (int i = commandAcknowledge + 1; i <= commandSequence; i++) {
        MSG_WriteUInt8(msg, SVC_SERVER_COMMAND);
        MSG_WriteInt32(msg, i);
        MSG_WriteString(msg, commandRing[i & 63]);
    }
}

void FakeServer::WriteGamestate(msg_t *msg, const std::vector<std::pair<int, std::string>> &strings,
                                const std::vector<netEntityState_t> &baselines, int clientNum)
{
    MSG_WriteUInt8(msg, SVC_GAMESTATE);
    MSG_WriteInt32(msg, commandSequence);
    for (const auto &s : strings) {
        MSG_WriteUInt8(msg, SVC_CONFIGSTRING);
        MSG_WriteInt16(msg, s.first);
        MSG_WriteBigInfoString(msg, s.second.c_str());
    }
    static const netEntityState_t zero = {};
    for (const auto &b : baselines) {
        MSG_WriteUInt8(msg, SVC_BASELINE);
        MSG_WriteDeltaEntity(msg, &zero, &b, 1);
    }
    MSG_WriteUInt8(msg, SVC_END);
    MSG_WriteInt32(msg, clientNum);
    MSG_WriteInt32(msg, checksumFeed);
}

void FakeServer::WriteSnapshot(msg_t *msg, int serverTime, int delta, int flags, const netPlayerState_t &ps,
                               const netPlayerState_t *basePs, const std::vector<netEntityState_t> &ents,
                               const std::vector<netEntityState_t> *baseEnts,
                               const std::vector<netEntityState_t> &baselines, int areaBytes)
{
    MSG_WriteUInt8(msg, SVC_SNAPSHOT);
    MSG_WriteInt32(msg, serverTime);
    MSG_WriteUInt8(msg, delta);
    MSG_WriteUInt8(msg, flags);
    MSG_WriteUInt8(msg, areaBytes);
    for (int i = 0; i < areaBytes; i++)
        MSG_WriteUInt8(msg, 0xf0 + i);
    MSG_WriteDeltaPlayer(msg, basePs, &ps);

    // Both lists sorted by number, as the server keeps them.
    static const std::vector<netEntityState_t> none;
    const std::vector<netEntityState_t> &old = baseEnts ? *baseEnts : none;
    size_t oi = 0, ni = 0;
    for (;;) {
        int newNum = ni < ents.size() ? ents[ni].number : 9999;
        int oldNum = oi < old.size() ? old[oi].number : 9999;
        if (newNum == 9999 && oldNum == 9999)
            break;
        if (newNum == oldNum) {
            MSG_WriteDeltaEntity(msg, &old[oi], &ents[ni], 0);
            oi++;
            ni++;
        } else if (newNum < oldNum) {
            const netEntityState_t *base = nullptr;
            for (const auto &b : baselines)
                if (b.number == newNum)
                    base = &b;
            static const netEntityState_t zero = {};
            MSG_WriteDeltaEntity(msg, base ? base : &zero, &ents[ni], 1);
            ni++;
        } else {
            MSG_WriteDeltaEntity(msg, &old[oi], nullptr, 1);
            oi++;
        }
    }
    MSG_WriteBits(msg, MAX_GENTITIES - 1, GENTITYNUM_BITS);
}

// ---------------------------------------------------------------------------
// Reading

bool FakeServer::ReadClientMessage(ClientMessage *out, const char *keyTextOverride)
{
    while (!sent.empty()) {
        std::vector<byte> packet = Take();
        if (packet.size() >= 4 && packet[0] == 0xff && packet[1] == 0xff && packet[2] == 0xff && packet[3] == 0xff)
            continue;   // connectionless
        static byte data[MAX_MSGLEN];
        memcpy(data, packet.data(), packet.size());
        msg_t msg;
        MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
        msg.usedSize = (int)packet.size();
        if (!Netchan_Receive(&chan, &msg))
            return false;

        // The server's unscramble: peek the three words, key from challenge,
        // server id and message acknowledge, text the acknowledged command.
        int readPos = msg.readPos, bitPos = msg.bitPos;
        msg.outOfBand = 0;
        int sid = MSG_GetInt32(&msg);
        int mack = MSG_GetInt32(&msg);
        int rack = MSG_GetInt32(&msg);
        msg.readPos = readPos;
        msg.bitPos = bitPos;
        const char *text = keyTextOverride ? keyTextOverride : commandRing[rack & 63];
        PC_MaskBytes(msg.buffer, msg.readPos + 12, msg.usedSize, (challenge ^ sid ^ mack) & 0xff, text);

        ClientMessage m;
        m.serverId = MSG_GetInt32(&msg);
        m.messageAck = MSG_GetInt32(&msg);
        m.reliableAck = MSG_GetInt32(&msg);
        commandAcknowledge = m.reliableAck;
        for (;;) {
            int op = MSG_GetUInt8(&msg);
            if (op == CLC_CLIENT_COMMAND) {
                int n = MSG_GetInt32(&msg);
                std::string s = MSG_GetString(&msg);
                m.commands.emplace_back(n, s);
                if (n == clientCommandSequence + 1) {
                    clientCommandSequence = n;
                    snprintf(clientCommandText, sizeof(clientCommandText), "%s", s.c_str());
                }
            } else if (op == CLC_MOVE || op == CLC_MOVE_NO_DELTA) {
                m.moveOp = op;
                int count = MSG_GetUInt8(&msg);
                int key = checksumFeed ^ m.messageAck ^ Com_StringHash(text, 32);
                netUserCmd_t from = {};
                for (int i = 0; i < count; i++) {
                    netUserCmd_t to;
                    MSG_GetDeltaUserCommandKeyed(&msg, key, &from, &to);
                    m.moves.push_back(to);
                    from = to;
                }
            } else {
                m.sawEnd = op == CLC_END;
                break;
            }
        }
        if (out)
            *out = m;
        return true;
    }
    return false;
}

int FakeServer::ReadAll(ClientMessage *last)
{
    int n = 0;
    ClientMessage m;
    while (ReadClientMessage(&m)) {
        n++;
        if (last)
            *last = m;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Zip writer

static void PutLE(std::string &s, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        s += (char)((v >> (8 * i)) & 0xff);
}

void Test_WriteZip(const std::string &path, const std::vector<std::pair<std::string, std::string>> &members)
{
    std::string out, central;
    for (const auto &m : members) {
        uint32_t crc = (uint32_t)crc32(0, (const Bytef *)m.second.data(), (uInt)m.second.size());
        uint32_t offset = (uint32_t)out.size();
        PutLE(out, 0x04034b50, 4);
        PutLE(out, 20, 2);
        PutLE(out, 0, 2);
        PutLE(out, 0, 2);   // stored
        PutLE(out, 0, 4);
        PutLE(out, crc, 4);
        PutLE(out, (uint32_t)m.second.size(), 4);
        PutLE(out, (uint32_t)m.second.size(), 4);
        PutLE(out, (uint32_t)m.first.size(), 2);
        PutLE(out, 0, 2);
        out += m.first;
        out += m.second;

        PutLE(central, 0x02014b50, 4);
        PutLE(central, 20, 2);
        PutLE(central, 20, 2);
        PutLE(central, 0, 2);
        PutLE(central, 0, 2);
        PutLE(central, 0, 4);
        PutLE(central, crc, 4);
        PutLE(central, (uint32_t)m.second.size(), 4);
        PutLE(central, (uint32_t)m.second.size(), 4);
        PutLE(central, (uint32_t)m.first.size(), 2);
        PutLE(central, 0, 2);
        PutLE(central, 0, 2);
        PutLE(central, 0, 2);
        PutLE(central, 0, 2);
        PutLE(central, 0, 4);
        PutLE(central, offset, 4);
        central += m.first;
    }
    uint32_t centralOffset = (uint32_t)out.size();
    out += central;
    PutLE(out, 0x06054b50, 4);
    PutLE(out, 0, 2);
    PutLE(out, 0, 2);
    PutLE(out, (uint32_t)members.size(), 2);
    PutLE(out, (uint32_t)members.size(), 2);
    PutLE(out, (uint32_t)central.size(), 4);
    PutLE(out, centralOffset, 4);
    PutLE(out, 0, 2);
    std::string dir;
    for (size_t i = 0; i < path.size(); i++) {
        if ((path[i] == '/' || path[i] == '\\') && i > 0)
            _mkdir(dir.c_str());
        dir += path[i];
    }
    FILE *f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(out.data(), 1, out.size(), f);
        fclose(f);
    }
}
