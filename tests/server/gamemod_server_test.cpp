// The sample game module (tools/gamemod) behind the real server, in the test
// process: a protocol test client joins, walks through the door, talks and
// flies, and everything it receives (configstrings, server commands, its
// player state, the entities of every snapshot) is written to a transcript.
// The native library, the interpreted and the compiled bytecode must give
// the client the same transcript.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "sv_harness.h"

namespace {

const char *const kForms[] = {"native", "interpreted", "compiled"};

std::string Bits(float f)
{
    unsigned int u;
    memcpy(&u, &f, 4);
    char text[48];
    snprintf(text, sizeof(text), "%.2f/%08x", f, u);
    return text;
}

std::string Vec(const float *v)
{
    return Bits(v[0]) + " " + Bits(v[1]) + " " + Bits(v[2]);
}

// Puts the sample module where the server looks for it: the library in the
// game directory, the bytecode under vm/.
void InstallModule(const ServerRig &rig)
{
    std::string sample = std::string(JEXAL_BINARY_DIR) + "/sample/basej3/";
    std::string game = rig.root + "/base/basej3/";
    CreateDirectoryA((game + "vm").c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((sample + "jbgamex86.dll").c_str(), (game + "jbgamex86.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((sample + "vm/jbgame.jvm").c_str(), (game + "vm/jbgame.jvm").c_str(), FALSE));
}

class GameModuleServer : public ::testing::Test {
protected:
    ServerRig rig;

    void SetUp() override
    {
        rig.Start("gamemod", {{"sv_floodProtect", "0"}, {"bot_enable", "0"}});
        InstallModule(rig);
    }
    void TearDown() override { rig.Stop(); }

    void Record(std::string &log, TestClient &c, const char *what)
    {
        c.Poll();
        const ClientFrame *f = c.Latest();
        log += std::string("-- ") + what + "\n";
        if (!f)
            return;
        log += "ps " + Vec(f->ps.origin) + " v " + Vec(f->ps.velocity) + " a " + Vec(f->ps.viewangles) +
               " g " + std::to_string(f->ps.groundEntityNum) + " t " + std::to_string(f->ps.pm_type) + "\n";
        for (const netEntityState_t &e : f->entities) {
            log += "ent " + std::to_string(e.number) + " " + std::to_string(e.eType) + " m" +
                   std::to_string(e.modelindex) + " s" + std::to_string(e.solid) + " pos " +
                   std::to_string(e.pos.trType) + " " + std::to_string(e.pos.trTime) + " " +
                   std::to_string(e.pos.trDuration) + " " + Vec(e.pos.trBase) + " / " + Vec(e.pos.trDelta) +
                   " apos " + Vec(e.apos.trBase) + "\n";
        }
    }

    void Step(std::string &log, TestClient &c, int frames, int forward, int yawShort, const char *what)
    {
        c.forward = (signed char)forward;
        c.cmd.aimAngles[1] = yawShort;
        for (int i = 0; i < frames; i++) {
            c.SendMessage();
            rig.Frame(50);
            Record(log, c, what);
        }
    }

    // One session of one form; gives the client's transcript.
    std::string Session(int form)
    {
        std::string log;
        rig.Command("set vm_game " + std::to_string(form));
        rig.Command("map jx_rooms");
        EXPECT_EQ(svMap.state, SRV_RUNNING);
        TestClient c(&rig);
        EXPECT_TRUE(c.Connect("", "walker"));
        EXPECT_TRUE(c.EnterGame()) << c.parseError;
        Step(log, c, 60, 127, 0, "east");
        c.QueueCommand("say hello \"world\"");
        c.QueueCommand("fly");
        Step(log, c, 10, 0, 0, "chat");
        c.cmd.moveUp = 127;
        Step(log, c, 10, 60, 16384, "climb");
        c.cmd.moveUp = 0;
        c.QueueCommand("fly");
        c.QueueCommand("where");
        Step(log, c, 30, 0, 16384, "fall");
        std::string status = rig.CommandOutput("gm_status");
        log += "status\n" + status;
        for (const std::string &cmd : c.serverCommands) {
            // the engine's own configstrings (0, 1) change with the session
            if (cmd.compare(0, 5, "cs 0 ") && cmd.compare(0, 5, "cs 1 "))
                log += "scmd " + cmd + "\n";
        }
        for (const auto &cs : c.configstrings) {
            if (cs.first >= 2)   // 0 and 1 carry the engine's ids and version
                log += "cs " + std::to_string(cs.first) + " " + cs.second + "\n";
        }
        EXPECT_EQ(c.parseError, "");
        rig.Command("killserver");
        return log;
    }
};

}  // namespace

TEST_F(GameModuleServer, EveryFormGivesTheClientTheSameGame)
{
    std::string logs[3];
    for (int form = 0; form < 3; form++) {
        logs[form] = Session(form);
        if (HasFailure())
            FAIL() << kForms[form] << ":\n" << logs[form].substr(0, 4000);
    }
    const std::string &native = logs[0];
    EXPECT_NE(native.find("scmd print \"walker entered the game\n\""), std::string::npos) << native;
    EXPECT_NE(native.find("scmd print \"walker: hello world\n\""), std::string::npos) << native;
    EXPECT_NE(native.find("scmd print \"fly on\n\""), std::string::npos) << native;
    EXPECT_NE(native.find("cs 544 n\\walker\\m\\walk"), std::string::npos) << native;
    EXPECT_NE(native.find("cs 33 *1"), std::string::npos) << native;
    // the door (entity 66, model 1) was seen moving along y
    EXPECT_NE(native.find("ent 66 4 m1 s16777215 pos 3 "), std::string::npos) << native;
    EXPECT_NE(native.find("client 0 walker at "), std::string::npos) << native;
    for (int form = 1; form < 3; form++) {
        if (logs[form] == native)
            continue;
        size_t i = 0;
        while (i < native.size() && i < logs[form].size() && native[i] == logs[form][i])
            i++;
        size_t from = native.rfind("--", i);
        from = from == std::string::npos ? 0 : from;
        ADD_FAILURE() << kForms[form] << " differs from native at byte " << i << ":\nnative:\n"
                      << native.substr(from, i - from + 400) << "\n" << kForms[form] << ":\n"
                      << logs[form].substr(from, i - from + 400);
    }
}
