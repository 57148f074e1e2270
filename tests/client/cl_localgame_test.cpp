// A local game in the test process: the real server with the sample game
// module and the real client with the sample client game and user-interface
// modules, joined over the loopback queues.
#include "cl_rig.h"

#include "common/sys.h"
#include "server/server.h"

class LocalGame : public ClientRig {};

// Every form of the modules: native, interpreted and compiled bytecode.
class LocalGameForms : public ClientRig, public ::testing::WithParamInterface<int> {};

TEST_P(LocalGameForms, JoinsDrawsMovesAndTalks)
{
    StartClient(GetParam());
    StartLocalGame();

    EXPECT_STREQ(cls.serverName, "localhost");
    EXPECT_EQ(clConn.netchan.remote.type, ADDR_LOOPBACK);
    ASSERT_FALSE(rendererLog.worlds.empty());
    EXPECT_EQ(rendererLog.worlds.back(), "maps/jx_rooms.bsp");
    EXPECT_EQ(rendererLog.finishRegistrations, 1);

    // The module draws the world from the player's eye, boxes for the other
    // entities (the map's movers) and a line of text.
    int scenes = rendererLog.scenes, pictures = rendererLog.pictures;
    for (int i = 0; i < 5; i++)
        Frame();
    EXPECT_GE(rendererLog.scenes - scenes, 5);
    EXPECT_GT(rendererLog.polys, 0);
    EXPECT_GT(rendererLog.pictures, pictures);
    const netPlayerState_t &ps = cl.snap.playerState;
    EXPECT_FLOAT_EQ(rendererLog.lastScene.viewOrigin[0], ps.origin[0]);
    EXPECT_FLOAT_EQ(rendererLog.lastScene.viewOrigin[2], ps.origin[2] + ps.viewheight);
    EXPECT_EQ(rendererLog.lastScene.width, 640);

    // User commands reach the server module: holding forward walks (the
    // room's wall stops the player within a few steps).
    float start[3] = {ps.origin[0], ps.origin[1], ps.origin[2]};
    Command("+forward");
    for (int i = 0; i < 20; i++)
        Frame();
    Command("-forward");
    float dx = cl.snap.playerState.origin[0] - start[0], dy = cl.snap.playerState.origin[1] - start[1];
    EXPECT_GT(dx * dx + dy * dy, 40.0f * 40.0f) << "the player did not move";

    // The module's user-command value lets the mouse turn the view: the
    // server module takes the new aim into the player's state.
    EXPECT_FLOAT_EQ(cl.cgameSensitivity, 1.0f);
    float yaw = cl.snap.playerState.viewangles[1];
    CL_MouseMoveEvent(100, 0, 0);
    for (int i = 0; i < 6; i++)
        Frame();
    // m_yaw 0.022 x 100 counts x sensitivity 5, to the left for a move right.
    float turned = yaw - cl.snap.playerState.viewangles[1];
    if (turned < 0)
        turned += 360;
    EXPECT_NEAR(turned, 11.0f, 0.1f);

    // Reliable commands both ways: a chat line goes up, the server's print
    // of it comes back down to the module, which prints it.
    Test_StartPrintCapture();
    Command("say hello from the client");
    for (int i = 0; i < 10; i++)
        Frame();
    std::string printed = Test_StopPrintCapture();
    EXPECT_NE(printed.find("hello from the client"), std::string::npos) << printed;
    EXPECT_EQ(errors, 0) << lastError;
}

INSTANTIATE_TEST_SUITE_P(Forms, LocalGameForms, ::testing::Values(0, 1, 2));

TEST_F(LocalGame, MapChangeOnTheLocalServerKeepsTheConnection)
{
    StartClient();
    StartLocalGame();
    int challenge = clConn.challenge;
    Command("map jx_rooms");
    EXPECT_EQ(cls.state, CLS_CONNECTED);
    ASSERT_TRUE(FramesUntil([] { return cls.state == CLS_ACTIVE; })) << lastError;
    EXPECT_EQ(clConn.challenge, challenge);
    EXPECT_EQ(errors, 0) << lastError;
}

TEST_F(LocalGame, DisconnectCommandReturnsToTheMainMenu)
{
    StartClient();
    StartLocalGame();
    std::string message;
    EXPECT_EQ(Catch([] { Cmd_RunCommandLine("disconnect"); }, &message), ERRLVL_DISCONNECT);
    EXPECT_EQ(message, "Disconnected from server");
    EXPECT_EQ(cls.state, CLS_DISCONNECTED);
    EXPECT_EQ(cgvm, nullptr);
    ASSERT_NE(uivm, nullptr);
    // While disconnected without a local server the interface shows its
    // main menu and holds the keys.
    SV_ShutdownServer("test");
    Frame();
    EXPECT_TRUE(cls.keyCatchers & CATCH_UI);
}
