// A scripted server side for the protocol client's unit tests: the server's
// half of the channel (scrambling as the server does it), message builders
// for game states, snapshots, commands and download blocks, and a reader of
// the client's messages.  Built from the engine's message, delta and channel
// code; it holds one connection and no game.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "protoclient.h"

struct ClientMessage {
    int serverId = 0;
    int messageAck = 0;
    int reliableAck = 0;
    std::vector<std::pair<int, std::string>> commands;
    int moveOp = 0;   // 0 none, 2 delta, 3 no delta
    std::vector<netUserCmd_t> moves;
    int sawEnd = 0;
};

struct FakeServer {
    pcClient_t *client = nullptr;
    netAddress_t address;         // the server's address as the client sees it
    netChannel_t chan;            // server side
    int challenge = 0x1234567;
    int serverId = 777;
    int checksumFeed = 0x5150;
    int now = 100000;             // the client's clock handed to its calls

    // Reliable server commands.
    int commandSequence = 0;
    int commandAcknowledge = 0;
    char commandRing[64][1024];
    // The last client command executed (the key text of outgoing messages).
    int clientCommandSequence = 0;
    char clientCommandText[1024];

    // Datagrams the client sent, oldest first, not yet taken.
    std::vector<std::vector<byte>> sent;

    FakeServer();
    ~FakeServer();

    // Takes the oldest datagram the client sent (empty when none).
    std::vector<byte> Take();
    void DropSent() { sent.clear(); }
    // The text of a connectionless packet (after the -1), unpacking a
    // connect request.
    static std::string OobText(const std::vector<byte> &packet);

    // Connectionless text to the client, from `from` (the server by default).
    void SendOob(const std::string &text);
    void SendOobFrom(netAddress_t from, const std::string &text);
    // Runs the handshake up to PCS_CONNECTED.
    void Connect();
    // Handshake plus a game state with the given config strings (index 1
    // gets sv_serverid unless given) and the first snapshot: PCS_ACTIVE.
    void ConnectActive();

    // Sends one sequenced message: the builder writes the ops after the
    // leading acknowledgement; the end op and the scramble are added here.
    void SendMessage(const std::function<void(msg_t *)> &build);
    // The same message bytes as a raw datagram (tests that resend them).
    std::vector<byte> BuildPacket(const std::function<void(msg_t *)> &build);
    void Deliver(const std::vector<byte> &packet);

    // Builders.
    void QueueCommand(const std::string &text);     // into the ring
    void WritePendingCommands(msg_t *msg);          // every unacknowledged one
    void WriteGamestate(msg_t *msg, const std::vector<std::pair<int, std::string>> &strings,
                        const std::vector<netEntityState_t> &baselines, int clientNum);
    // A snapshot; delta 0 = full, else messages back; base entities for the delta.
    void WriteSnapshot(msg_t *msg, int serverTime, int delta, int flags, const netPlayerState_t &ps,
                       const netPlayerState_t *basePs, const std::vector<netEntityState_t> &ents,
                       const std::vector<netEntityState_t> *baseEnts,
                       const std::vector<netEntityState_t> &baselines, int areaBytes = 4);

    // Reads the oldest sequenced datagram the client sent (false when none
    // or refused by the channel).  Applies the acknowledgements and runs
    // each new command (remembering the last, the next key text).
    bool ReadClientMessage(ClientMessage *out, const char *keyTextOverride = nullptr);
    // Reads every waiting one, keeping the last.
    int ReadAll(ClientMessage *last = nullptr);

    // Lines the client printed since the last clear.
    static std::vector<std::string> lines;
    static bool Printed(const std::string &part);
    static void ClearLines() { lines.clear(); }
};

// A stored (uncompressed) zip archive on disk.
void Test_WriteZip(const std::string &path, const std::vector<std::pair<std::string, std::string>> &members);
