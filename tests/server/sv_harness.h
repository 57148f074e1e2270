// The server tests' rig: a dedicated server in the test process over a
// scratch data tree (the generated maps and the test game module), its UDP
// socket on 127.0.0.1, and protocol test clients with sockets of their own.
//
// Nothing runs by itself: the test pumps the engine (received datagrams to
// SV_PacketEvent, then a server frame) and polls its clients, so every step
// is deterministic.
#pragma once

#include <winsock2.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "server/server_local.h"
#include "vm/vm_local.h"
#include "support/test_support.h"

// ---------------------------------------------------------------------------
// The server under test
class ServerRig {
public:
    std::string root;      // scratch tree; the base path is root + "/base"
    int port = 0;          // the engine's UDP port

    // Brings up the engine pieces the server needs, the data tree and the
    // socket, then SV_OneTimeInit.  `extraSets` are "name value" pairs set
    // (forced) before the one-time start-up.
    void Start(const std::string &name, const std::vector<std::pair<std::string, std::string>> &extraSets = {});
    void Stop();

    // Runs a console line; fails the test when it raises an error.
    void Command(const std::string &line);
    // Runs a console line and gives what it printed.
    std::string CommandOutput(const std::string &line);
    // Runs fn; -1 when it returned, else the error level (text in *message).
    int Catch(const std::function<void()> &fn, std::string *message = nullptr);

    // Hands every datagram waiting on the engine's socket to SV_PacketEvent.
    int Pump();
    // Pump, then one server frame of msec.
    void Frame(int msec = 50);
    // Frames until the predicate holds or the count runs out.
    bool FramesUntil(const std::function<bool()> &done, int maxFrames = 100, int msec = 50);

    netAddress_t Address() const;

    // While set, errors raised by packets and frames are recorded instead
    // of failing the test.
    bool allowErrors = false;
    int errors = 0;
    int lastErrorLevel = -1;
    std::string lastError;

private:
    void Note(int level, const std::string &message, const char *where);
};

// ---------------------------------------------------------------------------
// A protocol client
struct ClientFrame {
    bool valid = false;
    int messageNum = 0;
    int serverTime = 0;
    int deltaNum = 0;
    int flags = 0;
    int areaBytes = 0;
    byte areaMask[32] = {};
    netPlayerState_t ps = {};
    std::vector<netEntityState_t> entities;
};

class TestClient {
public:
    // A client on its own UDP socket, or (loopback) the local player, whose
    // packets go straight to SV_PacketEvent and come back through the
    // loopback queue.
    explicit TestClient(ServerRig *rig, int jport = 0, bool loopback = false);
    ~TestClient();

    // Connectionless exchange: sends the text and pumps the server until an
    // answer arrives; gives the answer (without the 0xFFFFFFFF) or "".
    std::string Request(const std::string &text, int frames = 50);
    void SendOutOfBand(const std::string &text);
    void SendRaw(const void *data, int length);
    // getchallenge, connect (packed like a real client), connectResponse.
    bool Connect(const std::string &extraUserinfo = "", const std::string &name = "tester");
    // Sends "connect" with this userinfo, packed as a client packs it, and
    // pumps the server; gives the answer (the newest connectionless text).
    std::string SendConnect(const std::string &userinfo);
    bool skipChallenge = false;      // Connect uses `challenge` as it is
    // Frames until the client is in the game (gamestate parsed, snapshots
    // arriving); the client sends a move every frame.
    bool EnterGame(int maxFrames = 60);

    // One message to the server: pending reliable commands and, with moves,
    // `count` user commands (each advancing the command time).
    void SendMessage(bool withMove = true, int count = 1, bool deltaMove = true);
    void QueueCommand(const std::string &text);
    // Reads and parses everything waiting on the socket.
    int Poll();

    // What arrived.
    std::vector<std::string> outOfBand;       // connectionless texts
    std::vector<std::string> serverCommands;  // reliable commands, in order
    std::map<int, std::string> configstrings;
    netEntityState_t baselines[MAX_GENTITIES] = {};
    bool gotGamestate = false;
    int gamestates = 0;
    int clientNum = -1;
    int checksumFeed = 0;
    int serverId = 0;
    int challenge = 0;
    int jport = 0;
    bool connected = false;
    bool disconnected = false;       // "disconnect" arrived (either way)
    std::string parseError;          // first fault in a server message
    ClientFrame frames[PACKET_BACKUP];
    int lastSnapshot = -1;           // message number of the newest snapshot
    int snapshots = 0, deltaSnapshots = 0, fullSnapshots = 0;
    long long snapshotBytes = 0;
    int messages = 0;
    int lastMessageBytes = 0;

    // Downloads
    std::string downloadData;
    int downloadSize = -2;           // -2 none yet, -1 refused
    std::string downloadError;
    bool downloadDone = false;
    std::vector<int> downloadBlocks;  // length of each new block, in order
    int nextBlock = 0;
    bool autoAckDownload = true;

    // User command state
    netUserCmd_t cmd = {};
    signed char forward = 0, right = 0;
    bool fakeDrop = false;           // build messages but do not send them

    const ClientFrame *Latest() const;
    // A new socket (a new port), as a router might give the client.
    void Rebind();
    // The address the server sees.
    netAddress_t Address() const;
    // Sends a reliable command with a given number (to make gaps).
    void SendNumberedCommand(int number, const std::string &text);
    // Scrambles a payload built from this client's current state, as it
    // would before sending it.
    void Mask(byte *payload, int length);

    SOCKET sock = INVALID_SOCKET;
    int port = 0;
    bool loopback = false;

    // Protocol state (tests may bend it).
    ServerRig *rig;
    int outSequence = 1;
    int inSequence = 0;
    int serverMessageSequence = 0;
    int reliableSequence = 0;
    int reliableAck = 0;
    char reliableCommands[MAX_RELIABLE_COMMANDS][MAX_STRING_CHARS] = {};
    int serverCommandSequence = 0;
    char serverRing[MAX_RELIABLE_COMMANDS][MAX_STRING_CHARS] = {};
    int fragmentSequence = -1;
    std::vector<byte> fragment;

    void StartMessage(msg_t *m, byte *data, int size);
    void Transmit(const byte *payload, int length);
    void ResetSession();
    void HandleOutOfBand(const std::string &text);
    void HandlePacket(byte *data, int length);
    void ParseMessage(byte *payload, int length, int sequence);
    void ParseGamestate(msg_t *m);
    void ParseSnapshot(msg_t *m, int sequence);
    void ParseDownload(msg_t *m);
};

// The number in a "challengeResponse <n>" answer; -1 for any other answer
// (none came, or something else did).
int ChallengeIn(const std::string &answer);

// The reference for traces among entities: the world, then every linked
// entity of ents[0..count), one by one (no sector tree).
traceResult Test_LinearTrace(gentity *ents, int count, const vec3f_t start, const vec3f_t mins, const vec3f_t maxs,
                             const vec3f_t end, int mask);

// A fresh test client address for rig.Address() comparisons.
netAddress_t TestIp(int port);

// ---------------------------------------------------------------------------
// Fixtures the server tests share

// A rig started under the test's scratch name, and frames in step with the
// test's clients: each sends a message, the server runs a frame, each reads
// what came back.
class RigTest : public ::testing::Test {
protected:
    explicit RigTest(const char *name) : rigName(name) {}
    void SetUp() override { rig.Start(rigName); }
    void TearDown() override { rig.Stop(); }

    void Frames(std::initializer_list<TestClient *> clients, int n, bool moves = true)
    {
        for (int i = 0; i < n; i++) {
            for (TestClient *c : clients)
                c->SendMessage(moves);
            rig.Frame();
            for (TestClient *c : clients)
                c->Poll();
        }
    }
    // How often a reliable command arrived word for word.
    static int Count(const TestClient &c, const std::string &text)
    {
        int n = 0;
        for (const std::string &s : c.serverCommands)
            n += s == text;
        return n;
    }
    static bool Has(const TestClient &c, const std::string &text) { return Count(c, text) > 0; }

    ServerRig rig;
    const char *rigName;
};

// A module as the system-call dispatcher sees it: a data image and its
// address mask, in a rig.  Module addresses are offsets into `image`.
class ModuleImageTest : public ::testing::Test {
protected:
    static const int SIZE = 1 << 16;

    ModuleImageTest(const char *name, bool bytecode) : rigName(name), bytecode(bytecode) {}
    void SetUp() override;
    void TearDown() override;

    // Places text in the image; gives its module address.
    intptr_t Text(intptr_t at, const char *text);
    // One system call with these arguments (the call number first); an
    // error fails the test unless `level` takes it.
    intptr_t Call(std::initializer_list<intptr_t> values, int *level = nullptr, std::string *message = nullptr);
    static intptr_t Bits(float f);
    static float Float(intptr_t bits);

    ServerRig rig;
    vm_t fake = {};
    byte *image = nullptr;
    const char *rigName;
    bool bytecode;
};
