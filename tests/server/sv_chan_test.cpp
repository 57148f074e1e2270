// The channel layer: scrambling in both directions and the queue of
// messages behind a fragmented one.
#include "sv_harness.h"

namespace {

class ChannelTest : public ::testing::Test {
protected:
    ServerRig rig;
    serverClient *cl = nullptr;
    void SetUp() override
    {
        rig.Start("channel");
        cl = (serverClient *)calloc(1, sizeof(serverClient));
        netAddress_t local = {};
        local.type = ADDR_LOOPBACK;
        Netchan_Open(NETSIDE_SERVER, &cl->netchan, local, 7);
        cl->sendQueueTail = &cl->sendQueueHead;
        cl->challenge = 0x1234;
    }
    void TearDown() override
    {
        SV_FreeSendQueue(cl);
        free(cl);
        rig.Stop();
    }
    static std::vector<byte> Scrambled(serverClient *c, const std::vector<byte> &in)
    {
        static byte data[MAX_MSGLEN];
        memcpy(data, in.data(), in.size());
        msg_t m;
        MSG_InitBuffer(&m, data, sizeof(data));
        m.usedSize = (int)in.size();
        SV_ScrambleOutgoing(&m, c);
        return std::vector<byte>(data, data + in.size());
    }
    // Packets that reached the client side of the loopback.
    static std::vector<std::vector<byte>> Sent()
    {
        std::vector<std::vector<byte>> out;
        static byte data[MAX_MSGLEN + 64];
        msg_t m;
        MSG_InitBuffer(&m, data, sizeof(data));
        netAddress_t from;
        while (NET_ReadLoopback(NETSIDE_CLIENT, &from, &m)) {
            out.emplace_back(m.buffer, m.buffer + m.usedSize);
            MSG_InitBuffer(&m, data, sizeof(data));
        }
        return out;
    }
};

}  // namespace

TEST_F(ChannelTest, ShortMessagesStayReadable)
{
    std::vector<byte> three = {1, 2, 3}, four = {1, 2, 3, 4};
    strcpy(cl->clientCommandText, "some text");
    EXPECT_EQ(Scrambled(cl, three), three);
    EXPECT_EQ(Scrambled(cl, four), four);
    std::vector<byte> five = {1, 2, 3, 4, 5};
    std::vector<byte> out = Scrambled(cl, five);
    EXPECT_EQ(std::vector<byte>(out.begin(), out.begin() + 4), four);
    EXPECT_NE(out[4], 5);
}

TEST_F(ChannelTest, EmptyCommandTextXorsWithOneByte)
{
    cl->clientCommandText[0] = 0;
    cl->netchan.outSequence = 0x56;
    std::vector<byte> in(40, 0);
    std::vector<byte> out = Scrambled(cl, in);
    byte key = (byte)((0x56 ^ 0x1234) & 0xff);
    for (size_t i = 4; i < out.size(); i++)
        EXPECT_EQ(out[i], key) << i;
}

TEST_F(ChannelTest, PercentAndHighBytesCountAsDots)
{
    std::vector<byte> in(64);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = (byte)(i * 7);
    strcpy(cl->clientCommandText, "say 50.\xe9.");
    std::vector<byte> a = Scrambled(cl, in);
    strcpy(cl->clientCommandText, "say 50%.%");
    std::vector<byte> b = Scrambled(cl, in);
    strcpy(cl->clientCommandText, "say 50...");
    std::vector<byte> c = Scrambled(cl, in);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, c);
    strcpy(cl->clientCommandText, "say 50..x");
    EXPECT_NE(Scrambled(cl, in), c);
}

TEST_F(ChannelTest, MessagesWaitBehindFragmentsAndLeaveInOrder)
{
    static byte big[MAX_MSGLEN], small[2][64];
    msg_t m;
    MSG_InitBuffer(&m, big, sizeof(big));
    for (int i = 0; i < 3000; i++)
        MSG_WriteUInt8(&m, i & 0xff);
    SV_Netchan_Transmit(cl, &m);
    ASSERT_EQ(Sent().size(), 1u);   // the first fragment
    int bigSequence = cl->netchan.outSequence;
    EXPECT_EQ(cl->netchan.unsentPending, 1);

    for (int k = 0; k < 2; k++) {
        MSG_InitBuffer(&m, small[k], sizeof(small[k]));
        MSG_WriteInt32(&m, 100 + k);
        for (int i = 0; i < 20; i++)
            MSG_WriteUInt8(&m, 0x40 + k);
        SV_Netchan_Transmit(cl, &m);   // queued; the big message goes on
    }
    ASSERT_NE(cl->sendQueueHead, nullptr);
    Sent();

    // The remaining fragments, then one queued message per call.
    std::vector<std::vector<std::vector<byte>>> calls;
    while (cl->sendQueueHead && calls.size() < 20) {
        SV_Netchan_TransmitNextFragment(cl);
        calls.push_back(Sent());
    }
    ASSERT_GE(calls.size(), 2u);
    const std::vector<std::vector<byte>> &last = calls.back(), &before = calls[calls.size() - 2];
    ASSERT_EQ(last.size(), 1u);
    int32_t seq;
    memcpy(&seq, before.back().data(), 4);
    EXPECT_EQ(seq, bigSequence + 1);
    memcpy(&seq, last[0].data(), 4);
    EXPECT_EQ(seq, bigSequence + 2);
    EXPECT_EQ(cl->sendQueueHead, nullptr);
    EXPECT_EQ(cl->sendQueueTail, &cl->sendQueueHead);
    std::vector<std::vector<byte>> sent = last;
    // Each was scrambled with the sequence it carries: unscrambled, the
    // leading number and the filling come back.
    byte data[64];
    memcpy(data, sent[0].data() + 4, sent[0].size() - 4);
    int key = (seq ^ cl->challenge) & 0xff;
    for (size_t i = 4; i < sent[0].size() - 4; i++) {
        key = (key ^ 0) & 0xff;
        data[i] ^= (byte)key;
    }
    msg_t r;
    MSG_InitBuffer(&r, data, sizeof(data));
    r.usedSize = (int)sent[0].size() - 4;
    MSG_StartReading(&r);
    EXPECT_EQ(MSG_GetInt32(&r), 101);
    EXPECT_EQ(MSG_GetUInt8(&r), 0x41);
}

TEST_F(ChannelTest, ANewMessageNeverOvertakesQueuedOnes)
{
    static byte big[MAX_MSGLEN], small[64];
    msg_t m;
    MSG_InitBuffer(&m, big, sizeof(big));
    for (int i = 0; i < 3000; i++)
        MSG_WriteUInt8(&m, i & 0xff);
    SV_Netchan_Transmit(cl, &m);
    MSG_InitBuffer(&m, small, sizeof(small));
    MSG_WriteInt32(&m, 1);
    SV_Netchan_Transmit(cl, &m);   // queued
    // Send out the remaining fragments by hand, as the channel would.
    while (cl->netchan.unsentPending)
        Netchan_TransmitNextFragment(&cl->netchan);
    ASSERT_NE(cl->sendQueueHead, nullptr);
    Sent();
    int expected = cl->netchan.outSequence;
    MSG_InitBuffer(&m, small, sizeof(small));
    MSG_WriteInt32(&m, 2);
    SV_Netchan_Transmit(cl, &m);   // goes behind the queued one
    std::vector<std::vector<byte>> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    int32_t seq;
    memcpy(&seq, sent[0].data(), 4);
    EXPECT_EQ(seq, expected);
    ASSERT_NE(cl->sendQueueHead, nullptr);
    SV_Netchan_TransmitNextFragment(cl);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    memcpy(&seq, sent[0].data(), 4);
    EXPECT_EQ(seq, expected + 1);
}

TEST_F(ChannelTest, QueueWithoutSetUpIsADropError)
{
    static byte big[MAX_MSGLEN];
    msg_t m;
    MSG_InitBuffer(&m, big, sizeof(big));
    for (int i = 0; i < 3000; i++)
        MSG_WriteUInt8(&m, i & 0xff);
    SV_Netchan_Transmit(cl, &m);
    while (cl->netchan.unsentPending)
        Netchan_TransmitNextFragment(&cl->netchan);
    cl->sendQueueTail = nullptr;
    std::string message;
    cl->netchan.unsentPending = 0;
    EXPECT_EQ(rig.Catch([&] { SV_Netchan_TransmitNextFragment(cl); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "netchan queue is not properly initialized in SV_Netchan_TransmitNextFragment\n");
    cl->sendQueueTail = &cl->sendQueueHead;
}

TEST_F(ChannelTest, ClientPayloadsAreUnscrambledAfterTheirFirstTwelveBytes)
{
    // Built as a client builds it: three words, then text.
    static byte data[256];
    msg_t m;
    MSG_InitBuffer(&m, data, sizeof(data));
    MSG_WriteInt32(&m, 77);
    MSG_WriteInt32(&m, 5);
    MSG_WriteInt32(&m, 3);
    MSG_WriteString(&m, "payload text");
    int length = m.usedSize;
    std::vector<byte> plain(data, data + length);
    strcpy(cl->commandRing[3], "cs 1 \"x\"");
    // Scramble like the client: key from challenge, server id, acknowledge.
    int key = (cl->challenge ^ 77 ^ 5) & 0xff;
    const char *text = cl->commandRing[3];
    int index = 0;
    for (int i = 12; i < length; i++) {
        if (!text[index])
            index = 0;
        int c = (unsigned char)text[index];
        key = (key ^ (c << (i & 1))) & 0xff;
        data[i] ^= (byte)key;
        index++;
    }
    m.readPos = 0;
    m.bitPos = 0;
    SV_UnscrambleIncoming(cl, &m);
    EXPECT_EQ(std::vector<byte>(data, data + length), plain);
}
