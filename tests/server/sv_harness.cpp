// The server tests' rig and protocol test client (see sv_harness.h).
#include "sv_harness.h"

#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "common/sys.h"
#include "support/pk3_fixtures.h"
#include "win32/win_local.h"

static int Rig_BasePort(void)
{
    return 21000 + (int)((GetCurrentProcessId() * 131u) % 18000u);
}

netAddress_t TestIp(int port)
{
    netAddress_t adr = {};
    adr.type = ADDR_IP;
    adr.ip[0] = 127;
    adr.ip[3] = 1;
    adr.port = htons((u_short)port);
    return adr;
}

// ---------------------------------------------------------------------------
// ServerRig

void ServerRig::Start(const std::string &name, const std::vector<std::pair<std::string, std::string>> &extraSets)
{
    TestEngine_InitHunk(128);
    Cvar_Get("dedicated", "1", CVF_LATCH);
    for (const auto &set : extraSets) {
        Cvar_Get(set.first.c_str(), set.second.c_str(), 0);
        Cvar_SetForced(set.first.c_str(), set.second.c_str());
    }
    Com_RegisterCoreCvars();
    Netchan_RegisterCvars(0);

    WSADATA wsa;
    WSAStartup(MAKEWORD(1, 1), &wsa);
    char text[16];
    snprintf(text, sizeof(text), "%d", Rig_BasePort());
    Cvar_Get("net_ip", "localhost", CVF_LATCH);
    Cvar_SetForced("net_ip", "127.0.0.1");
    Cvar_Get("net_port", "27960", CVF_LATCH);
    Cvar_SetForced("net_port", text);
    NET_WinsockStartup();
    port = Cvar_IntValue("net_port");

    VM_Startup();

    root = Test_ScratchDir(name);
    std::string base = root + "/base";
    Test_MakeDirs(base + "/basej3/maps");
    Test_WriteFile(base + "/basej3/default.cfg", "// server test defaults\n");
    for (const char *map : {"jx_rooms.bsp", "jx_random.bsp", "jx_bench.bsp"}) {
        std::string from = std::string(JEXAL_BINARY_DIR) + "/testmaps/" + map;
        CopyFileA(from.c_str(), (base + "/basej3/maps/" + map).c_str(), FALSE);
    }
    std::string dll = std::string(JEXAL_BINARY_DIR) + "/tests/servergame/jbgamex86.dll";
    CopyFileA(dll.c_str(), (base + "/basej3/jbgamex86.dll").c_str(), FALSE);
    Cvar_SetForced("fs_basepath", base.c_str());
    Cvar_SetForced("fs_homepath", base.c_str());
    Cvar_SetForced("fs_cdpath", "");

    frameEventTime = 1000;
    std::string message;
    int level = Catch(
        [] {
            FS_Startup("basej3");
            SV_OneTimeInit();
        },
        &message);
    ASSERT_EQ(level, -1) << message;
}

void ServerRig::Stop()
{
    Catch([] { SV_ShutdownServer("test over"); });
    NET_WinsockShutdown();
    if (FS_IsStarted())
        FS_Teardown();
    WSACleanup();
    // The copies of the maps and the module are most of the scratch tree's
    // size (every test process makes its own); the logs stay for a look.
    if (!root.empty()) {
        std::string base = root + "/base/basej3/";
        for (const char *map : {"jx_rooms.bsp", "jx_random.bsp", "jx_bench.bsp"})
            DeleteFileA((base + "maps/" + map).c_str());
        DeleteFileA((base + "jbgamex86.dll").c_str());
    }
}

int ServerRig::Catch(const std::function<void()> &fn, std::string *message)
{
    return Test_CatchError(fn, message);
}

void ServerRig::Command(const std::string &line)
{
    std::string message;
    int level = Catch([&] { Cmd_RunCommandLine(line.c_str()); }, &message);
    EXPECT_EQ(level, -1) << line << ": " << message;
}

std::string ServerRig::CommandOutput(const std::string &line)
{
    Test_StartPrintCapture();
    Command(line);
    return Test_StopPrintCapture();
}

void ServerRig::Note(int level, const std::string &message, const char *where)
{
    if (level == -1)
        return;
    errors++;
    lastErrorLevel = level;
    lastError = message;
    if (!allowErrors)
        ADD_FAILURE() << where << ": " << message;
}

int ServerRig::Pump()
{
    static byte data[MAX_MSGLEN + 64];
    int count = 0;
    for (;;) {
        msg_t msg;
        MSG_InitBuffer(&msg, data, sizeof(data));
        netAddress_t from;
        if (!NET_GetPacket(&from, &msg))
            break;
        count++;
        std::string message;
        int level = Catch([&] { SV_PacketEvent(from, &msg); }, &message);
        Note(level, message, "SV_PacketEvent");
    }
    return count;
}

void ServerRig::Frame(int msec)
{
    Pump();
    frameEventTime += msec;
    std::string message;
    int level = Catch(
        [&] {
            Cbuf_RunBuffer();
            SV_RunServerFrame(msec);
        },
        &message);
    Note(level, message, "SV_RunServerFrame");
}

bool ServerRig::FramesUntil(const std::function<bool()> &done, int maxFrames, int msec)
{
    for (int i = 0; i < maxFrames; i++) {
        if (done())
            return true;
        Frame(msec);
    }
    return done();
}

netAddress_t ServerRig::Address() const
{
    return TestIp(port);
}

// ---------------------------------------------------------------------------
// TestClient: sockets

TestClient::TestClient(ServerRig *r, int j, bool local) : loopback(local), rig(r)
{
    jport = j ? j : 0x4242;
    if (loopback)
        return;
    Rebind();
    if (!j)
        jport = (port ^ 0x5a5a) & 0xffff;
}

void TestClient::Rebind()
{
    if (sock != INVALID_SOCKET)
        closesocket(sock);
    sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    a.sin_port = 0;
    bind(sock, (sockaddr *)&a, sizeof(a));
    int length = sizeof(a);
    getsockname(sock, (sockaddr *)&a, &length);
    port = ntohs(a.sin_port);
    u_long nonBlocking = 1;
    ioctlsocket(sock, FIONBIO, &nonBlocking);
}

netAddress_t TestClient::Address() const
{
    if (loopback) {
        netAddress_t a = {};
        a.type = ADDR_LOOPBACK;
        return a;
    }
    return TestIp(port);
}

TestClient::~TestClient()
{
    if (sock != INVALID_SOCKET)
        closesocket(sock);
}

void TestClient::SendRaw(const void *data, int length)
{
    if (loopback) {
        static byte buffer[MAX_MSGLEN + 64];
        if (length > (int)sizeof(buffer))
            return;
        memcpy(buffer, data, (size_t)length);
        msg_t msg;
        MSG_InitBuffer(&msg, buffer, sizeof(buffer));
        msg.usedSize = length;
        netAddress_t from = Address();
        std::string message;
        int level = rig->Catch([&] { SV_PacketEvent(from, &msg); }, &message);
        if (level != -1) {
            rig->errors++;
            rig->lastErrorLevel = level;
            rig->lastError = message;
            if (!rig->allowErrors)
                ADD_FAILURE() << "SV_PacketEvent (loopback): " << message;
        }
        return;
    }
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    a.sin_port = htons((u_short)rig->port);
    sendto(sock, (const char *)data, length, 0, (sockaddr *)&a, sizeof(a));
}

void TestClient::SendOutOfBand(const std::string &text)
{
    std::string packet = "\xff\xff\xff\xff" + text;
    SendRaw(packet.data(), (int)packet.size());
}

int TestClient::Poll()
{
    static byte data[65536];
    int count = 0;
    if (loopback) {
        msg_t msg;
        MSG_InitBuffer(&msg, data, sizeof(data));
        netAddress_t from;
        while (NET_ReadLoopback(NETSIDE_CLIENT, &from, &msg)) {
            count++;
            HandlePacket(msg.buffer, msg.usedSize);
            MSG_InitBuffer(&msg, data, sizeof(data));
        }
        return count;
    }
    // Datagrams to 127.0.0.1 arrive at once; a short wait covers the
    // scheduler.
    for (int idle = 0; idle < 2;) {
        int n = recvfrom(sock, (char *)data, sizeof(data), 0, nullptr, nullptr);
        if (n < 0) {
            idle++;
            if (idle < 2)
                Sleep(1);
            continue;
        }
        count++;
        HandlePacket(data, n);
    }
    return count;
}

std::string TestClient::Request(const std::string &text, int frames)
{
    size_t before = outOfBand.size();
    SendOutOfBand(text);
    // A loaded machine may hold a datagram back for a while: the wait lasts
    // `frames` rounds and at least a second before it counts as no answer.
    DWORD start = GetTickCount();
    for (int i = 0; i < frames || GetTickCount() - start < 1000; i++) {
        Sleep(2);
        rig->Pump();
        Poll();
        if (outOfBand.size() > before)
            return outOfBand.back();
    }
    return "";
}

// ---------------------------------------------------------------------------
// TestClient: connecting

std::string TestClient::SendConnect(const std::string &userinfo)
{
    std::string text = "connect \"" + userinfo + "\"";
    static byte data[MAX_MSGLEN];
    msg_t msg;
    MSG_InitBufferOutOfBand(&msg, data, sizeof(data));
    MSG_WriteInt32(&msg, -1);
    MSG_WriteByteArray(&msg, text.data(), (int)text.size());
    Huff_PackMessage(&msg, 12);
    size_t before = outOfBand.size();
    SendRaw(msg.buffer, msg.usedSize);
    // Until the answer: connectResponse or a refusal's print (other texts,
    // such as a "disconnect" for a stale packet, may come first).
    auto answered = [&] {
        for (size_t i = before; i < outOfBand.size(); i++)
            if (outOfBand[i] == "connectResponse" || outOfBand[i].compare(0, 6, "print\n") == 0)
                return true;
        return false;
    };
    for (int i = 0; i < 50 && !answered(); i++) {
        Sleep(2);
        rig->Pump();
        Poll();
    }
    return outOfBand.size() > before ? outOfBand.back() : "";
}

void TestClient::ResetSession()
{
    // A new connection starts a new channel, as a real client's does.
    outSequence = 1;
    inSequence = 0;
    serverMessageSequence = 0;
    reliableSequence = 0;
    reliableAck = 0;
    serverCommandSequence = 0;
    memset(reliableCommands, 0, sizeof(reliableCommands));
    memset(serverRing, 0, sizeof(serverRing));
    fragmentSequence = -1;
    fragment.clear();
    for (auto &f : frames)
        f.valid = false;
    lastSnapshot = -1;
    gotGamestate = false;
    serverId = 0;
    connected = false;
}

int ChallengeIn(const std::string &answer)
{
    static const char head[] = "challengeResponse ";
    if (answer.compare(0, sizeof(head) - 1, head) != 0)
        return -1;
    return atoi(answer.c_str() + sizeof(head) - 1);
}

bool TestClient::Connect(const std::string &extraUserinfo, const std::string &name)
{
    ResetSession();
    if (!loopback && !skipChallenge) {
        int number = ChallengeIn(Request("getchallenge"));
        if (number < 0)
            return false;
        challenge = number;
    }
    char info[MAX_INFO_CHARS];
    // The extra keys go first: the first of two equal keys counts.
    snprintf(info, sizeof(info), "%s\\name\\%s\\protocol\\68\\challenge\\%d\\jport\\%d\\rate\\25000\\snaps\\20",
             extraUserinfo.c_str(), name.c_str(), challenge, jport);
    SendConnect(info);
    return connected;
}

bool TestClient::EnterGame(int maxFrames)
{
    for (int i = 0; i < maxFrames; i++) {
        const ClientFrame *f = Latest();
        if (gotGamestate && f && !(f->flags & 2))
            return true;
        SendMessage(true);
        rig->Frame();
        Poll();
    }
    const ClientFrame *f = Latest();
    return gotGamestate && f && !(f->flags & 2);
}

const ClientFrame *TestClient::Latest() const
{
    if (lastSnapshot < 0)
        return nullptr;
    const ClientFrame *f = &frames[lastSnapshot & PACKET_MASK];
    return f->valid && f->messageNum == lastSnapshot ? f : nullptr;
}

// ---------------------------------------------------------------------------
// TestClient: sending

void TestClient::QueueCommand(const std::string &text)
{
    reliableSequence++;
    J_strncpyz(reliableCommands[reliableSequence & (MAX_RELIABLE_COMMANDS - 1)], text.c_str(), MAX_STRING_CHARS);
}

static void Test_Scramble(byte *data, int from, int to, int key, const char *text)
{
    int index = 0;
    for (int i = from; i < to; i++) {
        if (!text[index])
            index = 0;
        int c = (unsigned char)text[index];
        if (c > 127 || c == '%')
            c = '.';
        key = (key ^ (c << (i & 1))) & 0xff;
        data[i] ^= (byte)key;
        index++;
    }
}

// The head of every client message: the server id and the two
// acknowledges (the bytes the scrambling leaves readable).
void TestClient::StartMessage(msg_t *m, byte *data, int size)
{
    MSG_InitBuffer(m, data, size);
    MSG_WriteInt32(m, serverId);
    MSG_WriteInt32(m, serverMessageSequence);
    MSG_WriteInt32(m, serverCommandSequence);
}

void TestClient::SendMessage(bool withMove, int count, bool deltaMove)
{
    static byte data[MAX_MSGLEN];
    msg_t m;
    StartMessage(&m, data, sizeof(data));
    for (int i = reliableAck + 1; i <= reliableSequence; i++) {
        MSG_WriteUInt8(&m, clc_command);
        MSG_WriteInt32(&m, i);
        MSG_WriteString(&m, reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)]);
    }
    if (withMove && count > 0) {
        MSG_WriteUInt8(&m, deltaMove ? clc_move : clc_moveFresh);
        MSG_WriteUInt8(&m, count);
        int key = checksumFeed ^ serverMessageSequence ^
                  Com_StringHash(serverRing[serverCommandSequence & (MAX_RELIABLE_COMMANDS - 1)], 32);
        netUserCmd_t none = {};
        const netUserCmd_t *from = &none;
        netUserCmd_t cmds[64];
        const ClientFrame *latest = Latest();
        if (latest && cmd.cmdTime < latest->serverTime)
            cmd.cmdTime = latest->serverTime;
        for (int i = 0; i < count && i < 64; i++) {
            cmd.cmdTime += 10;
            cmd.moveForward = forward;
            cmd.moveRight = right;
            cmds[i] = cmd;
            MSG_WriteDeltaUserCommandKeyed(&m, key, from, &cmds[i]);
            from = &cmds[i];
        }
    }
    MSG_WriteUInt8(&m, clc_end);

    Mask(m.buffer, m.usedSize);

    Transmit(m.buffer, m.usedSize);
}

void TestClient::Transmit(const byte *payload, int length)
{
    static byte packet[MAX_MSGLEN + 16];
    int n = 0;
    int seq = outSequence++;
    memcpy(packet, &seq, 4);
    n += 4;
    uint16_t jp = (uint16_t)jport;
    memcpy(packet + n, &jp, 2);
    n += 2;
    memcpy(packet + n, payload, (size_t)length);
    n += length;
    if (!fakeDrop)
        SendRaw(packet, n);
}

void TestClient::Mask(byte *payload, int length)
{
    int key = (challenge ^ serverId ^ serverMessageSequence) & 0xff;
    Test_Scramble(payload, 12, length, key, serverRing[serverCommandSequence & (MAX_RELIABLE_COMMANDS - 1)]);
}

void TestClient::SendNumberedCommand(int number, const std::string &text)
{
    static byte data[MAX_MSGLEN];
    msg_t m;
    StartMessage(&m, data, sizeof(data));
    MSG_WriteUInt8(&m, clc_command);
    MSG_WriteInt32(&m, number);
    MSG_WriteString(&m, text.c_str());
    MSG_WriteUInt8(&m, clc_end);
    Mask(m.buffer, m.usedSize);
    Transmit(m.buffer, m.usedSize);
}

// ---------------------------------------------------------------------------
// TestClient: receiving

void TestClient::HandleOutOfBand(const std::string &text)
{
    outOfBand.push_back(text);
    if (text.compare(0, 15, "connectResponse") == 0)
        connected = true;
    else if (text.compare(0, 10, "disconnect") == 0)
        disconnected = true;
}

void TestClient::HandlePacket(byte *data, int length)
{
    if (length >= 4 && data[0] == 0xff && data[1] == 0xff && data[2] == 0xff && data[3] == 0xff) {
        HandleOutOfBand(std::string((const char *)data + 4, (size_t)(length - 4)));
        return;
    }
    if (length < 4)
        return;
    int seq;
    memcpy(&seq, data, 4);
    bool fragmented = (seq & 0x80000000) != 0;
    seq &= 0x7fffffff;
    std::vector<byte> whole;
    if (fragmented) {
        if (length < 8)
            return;
        uint16_t start, flen;
        memcpy(&start, data + 4, 2);
        memcpy(&flen, data + 6, 2);
        if (seq != fragmentSequence) {
            fragmentSequence = seq;
            fragment.clear();
        }
        if (start != fragment.size() || 8 + flen > length)
            return;
        fragment.insert(fragment.end(), data + 8, data + 8 + flen);
        if (flen == FRAGMENT_SIZE)
            return;
        whole = fragment;
        fragment.clear();
    } else {
        whole.assign(data + 4, data + length);
    }
    if (seq <= inSequence)
        return;
    inSequence = seq;
    // The engine's readers raise errors on garbage; here that is a parse
    // error of the test, not a jump into the void.
    // The error routine would also shut the server down: for the moment of
    // parsing the server does not count as running.
    std::string message;
    int running = com_sv_running->intValue;
    com_sv_running->intValue = 0;
    int level = Test_CatchError([&] { ParseMessage(whole.data(), (int)whole.size(), seq); }, &message);
    com_sv_running->intValue = running;
    if (level != -1 && parseError.empty())
        parseError = "error while parsing: " + message;
}

void TestClient::ParseMessage(byte *payload, int length, int sequence)
{
    static byte data[MAX_MSGLEN + 64];
    if (length > MAX_MSGLEN) {
        parseError = "oversize message";
        return;
    }
    memcpy(data, payload, (size_t)length);
    memset(data + length, 0, 64);
    serverMessageSequence = sequence;
    messages++;
    lastMessageBytes = length;

    msg_t m;
    MSG_InitBuffer(&m, data, MAX_MSGLEN + 64);
    m.usedSize = length;
    MSG_StartReading(&m);
    msg_t peek = m;
    int ack = MSG_GetInt32(&peek);
    int key = (sequence ^ challenge) & 0xff;
    Test_Scramble(data, 4, length, key, reliableCommands[ack & (MAX_RELIABLE_COMMANDS - 1)]);

    ack = MSG_GetInt32(&m);
    if (ack > reliableAck && ack <= reliableSequence)
        reliableAck = ack;
    for (;;) {
        int op = MSG_GetUInt8(&m);
        if (op == svc_end || op == -1)
            break;
        switch (op) {
        case svc_nop:
            break;
        case svc_serverCommand: {
            int seq = MSG_GetInt32(&m);
            const char *s = MSG_GetString(&m);
            if (seq > serverCommandSequence) {
                serverCommandSequence = seq;
                J_strncpyz(serverRing[seq & (MAX_RELIABLE_COMMANDS - 1)], s, MAX_STRING_CHARS);
                serverCommands.push_back(s);
                if (!strncmp(s, "disconnect", 10))
                    disconnected = true;
                int index = 0;
                char text[MAX_STRING_CHARS];
                if (sscanf(s, "cs %d \"%1023[^\"]\"", &index, text) >= 1) {
                    const char *q = strchr(s, '"');
                    std::string value = q ? std::string(q + 1) : "";
                    size_t end = value.rfind('"');
                    if (end != std::string::npos)
                        value.resize(end);
                    configstrings[index] = value;
                }
            }
            break;
        }
        case svc_gamestate:
            ParseGamestate(&m);
            break;
        case svc_snapshot:
            ParseSnapshot(&m, sequence);
            break;
        case svc_download:
            ParseDownload(&m);
            break;
        default:
            if (parseError.empty())
                parseError = "bad server op " + std::to_string(op);
            return;
        }
        if (!parseError.empty())
            return;
    }
}

void TestClient::ParseGamestate(msg_t *m)
{
    serverCommandSequence = MSG_GetInt32(m);
    configstrings.clear();
    memset(baselines, 0, sizeof(baselines));
    netEntityState_t none = {};
    for (;;) {
        int op = MSG_GetUInt8(m);
        if (op == svc_end)
            break;
        if (op == svc_configstring) {
            int index = MSG_GetInt16(m);
            configstrings[index] = MSG_GetBigInfoString(m);
        } else if (op == svc_baseline) {
            int number = MSG_GetBits(m, GENTITYNUM_BITS);
            if (number < 0 || number >= MAX_GENTITIES) {
                parseError = "bad baseline number";
                return;
            }
            MSG_GetDeltaEntity(m, &none, &baselines[number], number);
        } else {
            parseError = "bad gamestate op " + std::to_string(op);
            return;
        }
    }
    clientNum = MSG_GetInt32(m);
    checksumFeed = MSG_GetInt32(m);
    serverId = atoi(Info_ValueForKey(configstrings[1].c_str(), "sv_serverid"));
    gotGamestate = true;
    gamestates++;
    for (auto &f : frames)
        f.valid = false;
    lastSnapshot = -1;
}

void TestClient::ParseSnapshot(msg_t *m, int sequence)
{
    ClientFrame frame;
    frame.serverTime = MSG_GetInt32(m);
    frame.deltaNum = MSG_GetUInt8(m);
    frame.flags = MSG_GetUInt8(m);
    frame.areaBytes = MSG_GetUInt8(m);
    if (frame.areaBytes < 0 || frame.areaBytes > 32) {
        parseError = "bad area byte count";
        return;
    }
    MSG_GetByteArray(m, frame.areaMask, frame.areaBytes);
    frame.messageNum = sequence;

    const ClientFrame *old = nullptr;
    if (frame.deltaNum) {
        int oldNum = sequence - frame.deltaNum;
        const ClientFrame *f = &frames[oldNum & PACKET_MASK];
        if (!f->valid || f->messageNum != oldNum) {
            parseError = "delta from a frame the client does not have";
            return;
        }
        old = f;
        deltaSnapshots++;
    } else {
        fullSnapshots++;
    }
    MSG_GetDeltaPlayer(m, old ? &old->ps : nullptr, &frame.ps);

    size_t oldIndex = 0;
    const std::vector<netEntityState_t> empty;
    const std::vector<netEntityState_t> &oldList = old ? old->entities : empty;
    for (;;) {
        int number = MSG_GetBits(m, GENTITYNUM_BITS);
        if (number == ENTITYNUM_NONE)
            break;
        if (number < 0 || number >= MAX_GENTITIES || m->readPos > m->usedSize) {
            parseError = "bad entity number";
            return;
        }
        while (oldIndex < oldList.size() && oldList[oldIndex].number < number)
            frame.entities.push_back(oldList[oldIndex++]);
        netEntityState_t state;
        if (oldIndex < oldList.size() && oldList[oldIndex].number == number) {
            MSG_GetDeltaEntity(m, &oldList[oldIndex], &state, number);
            oldIndex++;
        } else {
            MSG_GetDeltaEntity(m, &baselines[number], &state, number);
        }
        if (state.number != ENTITYNUM_NONE)
            frame.entities.push_back(state);
    }
    while (oldIndex < oldList.size())
        frame.entities.push_back(oldList[oldIndex++]);

    frame.valid = true;
    frames[sequence & PACKET_MASK] = frame;
    lastSnapshot = sequence;
    snapshots++;
    snapshotBytes += lastMessageBytes;
}

void TestClient::ParseDownload(msg_t *m)
{
    int block = MSG_GetInt16(m) & 0xffff;
    if (block == 0) {
        int size = MSG_GetInt32(m);
        if (size == -1) {
            downloadSize = -1;
            downloadError = MSG_GetString(m);
            return;
        }
        if (nextBlock == 0)
            downloadSize = size;
    }
    int length = MSG_GetInt16(m);
    if (length < 0 || length > MAX_DOWNLOAD_BLOCK) {
        parseError = "bad download block length";
        return;
    }
    byte data[MAX_DOWNLOAD_BLOCK];
    MSG_GetByteArray(m, data, length);
    if (block != nextBlock)
        return;
    downloadData.append((const char *)data, (size_t)length);
    downloadBlocks.push_back(length);
    nextBlock++;
    if (autoAckDownload)
        QueueCommand("nextdl " + std::to_string(block));
    if (length == 0)
        downloadDone = true;
}

// ---------------------------------------------------------------------------
// Module image fixture

void ModuleImageTest::SetUp()
{
    rig.Start(rigName);
    image = (byte *)calloc(SIZE + VM_DATA_TAIL_BYTES, 1);
    strcpy(fake.moduleName, "fakegame");
    fake.dataImage = image;
    fake.dataAddrMask = SIZE - 1;
    if (bytecode) {
        fake.runningBytecode = 1;
        vm_current = &fake;
    }
}

void ModuleImageTest::TearDown()
{
    sv_botlib = nullptr;
    vm_current = nullptr;
    SV_SetGameData(nullptr, 0, 0, nullptr, 0);
    rig.Stop();
    free(image);
}

intptr_t ModuleImageTest::Text(intptr_t at, const char *text)
{
    strcpy((char *)image + at, text);
    return at;
}

intptr_t ModuleImageTest::Call(std::initializer_list<intptr_t> values, int *level, std::string *message)
{
    intptr_t args[16] = {};
    int i = 0;
    for (intptr_t v : values)
        args[i++] = v;
    vm_current = &fake;
    intptr_t result = 0;
    std::string text;
    int l = rig.Catch([&] { result = SV_DispatchGameTrap(args); }, &text);
    if (level)
        *level = l;
    else
        EXPECT_EQ(l, -1) << text;
    if (message)
        *message = text;
    // A drop error shuts the server down and clears the current module.
    vm_current = &fake;
    return result;
}

intptr_t ModuleImageTest::Bits(float f)
{
    int32_t i;
    memcpy(&i, &f, 4);
    return i;
}

float ModuleImageTest::Float(intptr_t bits)
{
    int32_t i = (int32_t)bits;
    float f;
    memcpy(&f, &i, 4);
    return f;
}

// ---------------------------------------------------------------------------
// Trace reference

// Reference: the world, then every linked entity, one by one.
traceResult Test_LinearTrace(gentity *ents, int count, const vec3f_t start, const vec3f_t mins,
                             const vec3f_t maxs, const vec3f_t end, int mask)
{
    traceResult best;
    CM_TraceBox(&best, start, end, mins, maxs, 0, mask, 0);
    best.hitEntity = best.moveFraction < 1 ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
    if (best.moveFraction == 0)
        return best;
    for (int i = 0; i < count; i++) {
        gentity *e = &ents[i];
        if (!e->isLinked || !(e->contentMask & mask))
            continue;
        traceResult tr;
        clipHandle h = CM_BoxClipHandle(e->boxMin, e->boxMax, 0);
        CM_TraceBoxPlaced(&tr, start, end, mins, maxs, h, mask, e->linkOrigin, vec3_origin, 0);
        if (tr.moveFraction < best.moveFraction) {
            best = tr;
            best.hitEntity = i;
        }
    }
    return best;
}
