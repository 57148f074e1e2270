// Random and mutated datagrams, connectionless and sequenced, against a
// running server with clients in the game: nothing may raise an error (a
// client's packet must never take the server down) or crash.
#include "sv_harness.h"

#include <random>
#include <stdlib.h>

namespace {

class PacketFuzz : public RigTest {
protected:
    PacketFuzz() : RigTest("fuzz") {}

    void Feed(const std::vector<byte> &packet, netAddress_t from)
    {
        static byte data[MAX_MSGLEN + 64];
        if (packet.size() > MAX_MSGLEN)
            return;
        memcpy(data, packet.data(), packet.size());
        msg_t msg;
        MSG_InitBuffer(&msg, data, sizeof(data));
        msg.usedSize = (int)packet.size();
        std::string message;
        int level = rig.Catch([&] { SV_PacketEvent(from, &msg); }, &message);
        ASSERT_EQ(level, -1) << message;
    }
};

// A valid client message of this client, as bytes after the channel header.
std::vector<byte> ClientPayload(TestClient &c, std::mt19937 &rng)
{
    static byte data[2048];
    msg_t m;
    MSG_InitBuffer(&m, data, sizeof(data));
    MSG_WriteInt32(&m, c.serverId);
    MSG_WriteInt32(&m, c.serverMessageSequence);
    MSG_WriteInt32(&m, c.serverCommandSequence);
    if (rng() % 2) {
        MSG_WriteUInt8(&m, clc_command);
        MSG_WriteInt32(&m, (int)(rng() % 4) + 1);
        const char *cmds[] = {"userinfo \"\\name\\x\\rate\\0\"", "download a.pk3", "nextdl 0", "cp 1 2 3 @ 4 5",
                              "say hi", "vdr", "stopdl", "donedl", "score 9"};
        MSG_WriteString(&m, cmds[rng() % 9]);
    }
    MSG_WriteUInt8(&m, rng() % 2 ? clc_move : clc_moveFresh);
    int count = (int)(rng() % 40);
    MSG_WriteUInt8(&m, count);
    netUserCmd_t none = {}, cmd = {};
    const netUserCmd_t *from = &none;
    for (int i = 0; i < count && i < 32; i++) {
        cmd.cmdTime = (int)rng();
        cmd.buttonBits = (int)rng();
        cmd.moveForward = (signed char)rng();
        MSG_WriteDeltaUserCommandKeyed(&m, (int)rng(), from, &cmd);
        from = &cmd;
    }
    MSG_WriteUInt8(&m, clc_end);
    c.Mask(data, m.usedSize);
    return std::vector<byte>(data, data + m.usedSize);
}

void Mutate(std::vector<byte> &p, std::mt19937 &rng)
{
    int edits = 1 + (int)(rng() % 8);
    for (int e = 0; e < edits && !p.empty(); e++) {
        switch (rng() % 5) {
        case 0:
            p[rng() % p.size()] ^= (byte)(1 << (rng() % 8));
            break;
        case 1:
            p[rng() % p.size()] = (byte)rng();
            break;
        case 2:
            p.resize(rng() % (p.size() + 1));
            break;
        case 3:
            p.insert(p.begin() + (long)(rng() % (p.size() + 1)), (byte)rng());
            break;
        default:
            for (int i = 0; i < 16; i++)
                p.push_back((byte)rng());
            break;
        }
    }
}

}  // namespace

TEST_F(PacketFuzz, RandomAndMutatedPacketsNeverHurtTheServer)
{
    Cvar_SetForced("rconPassword", "fuzzpass");
    Cvar_SetForced("sv_allowDownload", "1");
    rig.Command("map jx_rooms");
    TestClient a(&rig), b(&rig);
    ASSERT_TRUE(a.Connect());
    ASSERT_TRUE(b.Connect());
    ASSERT_TRUE(a.EnterGame());
    // A fixed seed; JEXAL_FUZZ_SEED picks another for a longer hunt.
    const char *seedText = getenv("JEXAL_FUZZ_SEED");
    std::mt19937 rng(seedText ? (unsigned)atoi(seedText) : 20261221u);
    const char *texts[] = {
        "getinfo x", "getstatus y", "getchallenge", "rcon fuzzpass status", "rcon bad x", "disconnect",
        "connect \"\\protocol\\68\\challenge\\1\\jport\\5\"", "CONNECT \"\\protocol\\68\"", "getinfo", "rcon",
    };
    netAddress_t addresses[3] = {a.Address(), b.Address(), TestIp(40999)};
    int sequence[2] = {100000, 100000};
    for (int i = 0; i < 20000; i++) {
        std::vector<byte> p;
        int kind = (int)(rng() % 4);
        netAddress_t from = addresses[rng() % 3];
        if (kind == 0) {
            // Connectionless: a known request, mutated, or noise.
            p = {0xff, 0xff, 0xff, 0xff};
            const char *t = texts[rng() % 10];
            p.insert(p.end(), t, t + strlen(t));
            if (rng() % 2) {
                std::vector<byte> tail(p.begin() + 4, p.end());
                Mutate(tail, rng);
                p.resize(4);
                p.insert(p.end(), tail.begin(), tail.end());
            }
        } else if (kind == 1) {
            // Sequenced for a connected client, accepted by its channel.
            int which = (int)(rng() % 2);
            TestClient &c = which ? b : a;
            int seq = ++sequence[which];
            p.resize(6);
            memcpy(p.data(), &seq, 4);
            uint16_t jp = (uint16_t)c.jport;
            memcpy(p.data() + 4, &jp, 2);
            std::vector<byte> payload = ClientPayload(c, rng);
            if (rng() % 3)
                Mutate(payload, rng);
            p.insert(p.end(), payload.begin(), payload.end());
            from = c.Address();
        } else if (kind == 2) {
            // Fragments with hostile offsets and lengths.
            int seq = ++sequence[0] | (int)0x80000000;
            p.resize(10);
            memcpy(p.data(), &seq, 4);
            uint16_t jp = (uint16_t)a.jport;
            memcpy(p.data() + 4, &jp, 2);
            uint16_t start = (uint16_t)(rng() % 3 ? 0 : rng()), length = (uint16_t)(rng() % 1400);
            memcpy(p.data() + 6, &start, 2);
            memcpy(p.data() + 8, &length, 2);
            for (int k = 0; k < (int)(rng() % 1400); k++)
                p.push_back((byte)rng());
            from = a.Address();
        } else {
            p.resize(rng() % 64);
            for (byte &x : p)
                x = (byte)rng();
        }
        Feed(p, from);
        if (HasFatalFailure())
            return;
        if (i % 200 == 0) {
            rig.Frame();
            // Keep a listening so that the server goes on sending to it.
            a.Poll();
            b.Poll();
        }
    }
    EXPECT_EQ(rig.errors, 0) << rig.lastError;
    EXPECT_EQ(Cvar_IntValue("sv_running"), 1);
    // The server still works: a fresh client gets in.
    TestClient fresh(&rig);
    ASSERT_TRUE(fresh.Connect());
    ASSERT_TRUE(fresh.EnterGame());
}
