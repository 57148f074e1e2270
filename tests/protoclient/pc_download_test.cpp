// Downloads block by block, the missing-pak list and the pure answer.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <zlib.h>

#include "common/checksum.h"
#include "fake_server.h"
#include "support/test_support.h"

static std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

static bool Exists(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (f)
        fclose(f);
    return f != nullptr;
}

static void WriteBlock(msg_t *m, int block, int size, const std::string &bytes)
{
    MSG_WriteUInt8(m, SVC_DOWNLOAD);
    MSG_WriteInt16(m, block);
    if (block == 0)
        MSG_WriteInt32(m, size);
    MSG_WriteInt16(m, (int)bytes.size());
    MSG_WriteByteArray(m, bytes.data(), (int)bytes.size());
}

static bool Queued(const pcClient_t *c, const std::string &text)
{
    for (int i = c->reliableAcknowledge + 1; i <= c->reliableSequence; i++)
        if (text == c->reliableCommands[i & 63])
            return true;
    return false;
}

struct DownloadFixture {
    FakeServer s;
    std::string dir;
    int wantedChecksum = 0;
    std::string pakBytes;

    explicit DownloadFixture(const char *name)
    {
        dir = Test_ScratchDir(name);
        // The pak the server references: build one to know its checksum.
        std::string srcDir = Test_ScratchDir(std::string(name) + "-src");
        Test_WriteZip(srcDir + "/extra.pk3", { { "maps/a.txt", "alpha" }, { "maps/b.txt", "beta!" } });
        pakBytes = ReadFile(srcDir + "/extra.pk3");
        int pure, hc, hu;
        PC_PakChecksums((srcDir + "/extra.pk3").c_str(), 0, &wantedChecksum, &pure, &hc, &hu);
        J_strncpyz(s.client->dataDir, dir.c_str(), sizeof(s.client->dataDir));
        s.client->allowDownload = 1;
    }
    void Gamestate(const std::string &names = "basej3/pak0 mymod/extra", const std::string &sums = "")
    {
        std::string checksums = sums.empty() ? "111 " + std::to_string(wantedChecksum) : sums;
        std::string info = "\\sv_serverid\\5\\sv_referencedPaks\\" + checksums + "\\sv_referencedPakNames\\" + names;
        s.SendMessage([&](msg_t *m) { s.WriteGamestate(m, { { 1, info } }, {}, 0); });
    }
};

TEST(PcDownload, MissingPakIsFetchedBlockByBlockThenTheGameStateAskedAgain)
{
    DownloadFixture f("pc_dl_basic");
    f.s.Connect();
    f.Gamestate();
    pcClient_t *c = f.s.client;
    EXPECT_EQ(c->state, PCS_CONNECTED);
    EXPECT_TRUE(Queued(c, "download mymod/extra.pk3"));
    EXPECT_STREQ(c->downloadTempName, "mymod/extra.pk3.tmp");

    std::string a = f.pakBytes.substr(0, 100), b = f.pakBytes.substr(100);
    f.s.SendMessage([&](msg_t *m) { WriteBlock(m, 0, (int)f.pakBytes.size(), a); });
    EXPECT_TRUE(Queued(c, "nextdl 0"));
    EXPECT_EQ(c->downloadSize, (int)f.pakBytes.size());
    // A block out of order waits for the right one.
    f.s.SendMessage([&](msg_t *m) { WriteBlock(m, 5, 0, "zzz"); });
    EXPECT_TRUE(FakeServer::Printed("Expected block 1, got 5"));
    f.s.SendMessage([&](msg_t *m) { WriteBlock(m, 1, 0, b); });
    EXPECT_TRUE(Queued(c, "nextdl 1"));
    f.s.SendMessage([&](msg_t *m) { WriteBlock(m, 2, 0, ""); });
    EXPECT_TRUE(Queued(c, "nextdl 2"));
    EXPECT_EQ(ReadFile(f.dir + "/mymod/extra.pk3"), f.pakBytes);
    EXPECT_FALSE(Exists(f.dir + "/mymod/extra.pk3.tmp"));
    EXPECT_TRUE(Queued(c, "donedl"));
    EXPECT_EQ(c->state, PCS_CONNECTED);
    EXPECT_EQ(c->stats.downloadsDone, 1);

    // The new game state finds the pak present: the game starts.
    f.Gamestate();
    EXPECT_EQ(c->state, PCS_PRIMED);
}

TEST(PcDownload, ZeroLengthFirstBlockMakesAnEmptyFile)
{
    DownloadFixture f("pc_dl_empty");
    f.s.Connect();
    f.Gamestate();
    f.s.SendMessage([&](msg_t *m) { WriteBlock(m, 0, 0, ""); });
    EXPECT_TRUE(Exists(f.dir + "/mymod/extra.pk3"));
    EXPECT_EQ(ReadFile(f.dir + "/mymod/extra.pk3"), "");
}

TEST(PcDownload, RefusalEndsTheConnectionWithTheServersText)
{
    DownloadFixture f("pc_dl_refused");
    f.s.Connect();
    f.Gamestate();
    f.s.SendMessage([&](msg_t *m) {
        MSG_WriteUInt8(m, SVC_DOWNLOAD);
        MSG_WriteInt16(m, 0);
        MSG_WriteInt32(m, -1);
        MSG_WriteString(m, "File \"x\" not found on server for autodownloading.\n");
    });
    EXPECT_EQ(f.s.client->state, PCS_DISCONNECTED);
    EXPECT_TRUE(FakeServer::Printed("error File \"x\" not found on server for autodownloading.\\n"));
}

TEST(PcDownload, OversizedChunkIsAnError)
{
    DownloadFixture f("pc_dl_big");
    f.s.Connect();
    f.Gamestate();
    f.s.SendMessage([&](msg_t *m) {
        MSG_WriteUInt8(m, SVC_DOWNLOAD);
        MSG_WriteInt16(m, 0);
        MSG_WriteInt32(m, 10);
        MSG_WriteInt16(m, 16385);
    });
    EXPECT_TRUE(FakeServer::Printed("error CL_ParseDownload: Invalid size 16385 for download chunk."));
}

TEST(PcDownload, UnrequestedBlockIsStoppedAndTheMessageStillParses)
{
    FakeServer s;
    s.ConnectActive();
    s.QueueCommand("print \"after the block\"");
    s.SendMessage([&](msg_t *m) {
        WriteBlock(m, 0, 3, "abc");
        s.WritePendingCommands(m);
    });
    EXPECT_TRUE(FakeServer::Printed("Server sending download, but no download was requested"));
    EXPECT_TRUE(Queued(s.client, "stopdl"));
    EXPECT_TRUE(FakeServer::Printed("print \"after the block\""));
    EXPECT_EQ(s.client->state, PCS_ACTIVE);
}

TEST(PcDownload, LocalFileWithAnotherChecksumGetsItsOwnName)
{
    DownloadFixture f("pc_dl_clash");
    Test_WriteZip(f.dir + "/mymod/extra.pk3", { { "other.txt", "different" } });
    f.s.Connect();
    f.Gamestate();
    char expected[64];
    snprintf(expected, sizeof(expected), "mymod/extra.%08x.pk3.tmp", (unsigned)f.wantedChecksum);
    EXPECT_STREQ(f.s.client->downloadTempName, expected);
    EXPECT_TRUE(Queued(f.s.client, "download mymod/extra.pk3"));
}

TEST(PcDownload, PresentPaksAndBasePaksAreNotFetched)
{
    DownloadFixture f("pc_dl_present");
    Test_WriteZip(f.dir + "/mymod/extra.pk3", { { "maps/a.txt", "alpha" }, { "maps/b.txt", "beta!" } });
    f.s.Connect();
    f.Gamestate();
    EXPECT_EQ(f.s.client->state, PCS_PRIMED);
    EXPECT_FALSE(f.s.client->downloadTempName[0]);
}

TEST(PcDownload, NamesThatLeaveTheDataTreeAreRefused)
{
    DownloadFixture f("pc_dl_unsafe");
    f.s.Connect();
    f.Gamestate("../evil c:/evil", "5 6");
    EXPECT_TRUE(FakeServer::Printed("Invalid download name ../evil"));
    EXPECT_TRUE(FakeServer::Printed("Invalid download name c:/evil"));
    EXPECT_EQ(f.s.client->state, PCS_PRIMED);
}

TEST(PcDownload, WithoutPermissionMissingPaksAreOnlyReported)
{
    DownloadFixture f("pc_dl_off");
    f.s.client->allowDownload = 0;
    f.s.Connect();
    f.Gamestate();
    EXPECT_TRUE(FakeServer::Printed("missing paks @mymod/extra.pk3@mymod/extra.pk3"));
    EXPECT_EQ(f.s.client->state, PCS_PRIMED);
}

// ---------------------------------------------------------------------------
// Pure answer

TEST(PcPure, ChecksumsMatchTheFileSystemsDefinition)
{
    std::string dir = Test_ScratchDir("pc_pure_sum");
    Test_WriteZip(dir + "/p.pk3", { { "a", "1234" }, { "empty", "" }, { "vm/cgame.jvm", "code" } });
    int checksum, pure, hasCgame, hasUi;
    ASSERT_TRUE(PC_PakChecksums((dir + "/p.pk3").c_str(), 0x11223344, &checksum, &pure, &hasCgame, &hasUi));
    EXPECT_TRUE(hasCgame);
    EXPECT_FALSE(hasUi);
    // The CRCs of the entries with data, as little-endian words; the pure
    // form starts with the feed.
    uint32_t words[3] = { 0x11223344, (uint32_t)crc32(0, (const Bytef *)"1234", 4),
                          (uint32_t)crc32(0, (const Bytef *)"code", 4) };
    EXPECT_EQ(checksum, Com_ChecksumBuffer(words + 1, 8));
    EXPECT_EQ(pure, Com_ChecksumBuffer(words, 12));
}

TEST(PcPure, AnswerListsGameModulePaksThenEveryPakAndTheListChecksum)
{
    FakeServer s;
    std::string dir = Test_ScratchDir("pc_pure_answer");
    Test_WriteZip(dir + "/basej3/pak0.pk3", { { "vm/cgame.jvm", "c" }, { "vm/ui.jvm", "u" } });
    Test_WriteZip(dir + "/basej3/pak1.pk3", { { "maps/x.bsp", "m" } });
    J_strncpyz(s.client->dataDir, dir.c_str(), sizeof(s.client->dataDir));
    s.client->checksumFeed = 77;
    int c0, p0, c1, p1, hc, hu;
    PC_PakChecksums((dir + "/basej3/pak0.pk3").c_str(), 77, &c0, &p0, &hc, &hu);
    PC_PakChecksums((dir + "/basej3/pak1.pk3").c_str(), 77, &c1, &p1, &hc, &hu);
    char text[1024];
    PC_BuildPureAnswer(s.client, text, sizeof(text));
    // Search order: pak1 before pak0.
    std::string expected = std::to_string(p0) + " " + std::to_string(p0) + " @ " + std::to_string(p1) + " " +
                           std::to_string(p0) + " " + std::to_string(2 ^ 77 ^ p1 ^ p0) + " ";
    EXPECT_EQ(std::string(text), expected);
}

TEST(PcPure, NoPaksGiveOnlyTheFeed)
{
    FakeServer s;
    s.client->checksumFeed = 1234;
    char text[256];
    PC_BuildPureAnswer(s.client, text, sizeof(text));
    EXPECT_STREQ(text, "@ 1234 ");
}
