// Input buttons, mouse and joystick, user commands, packet pacing and the
// client-to-server message.
#include "cl_rig.h"

#include "support/net_loopback.h"

class Input : public ClientRig {
protected:
    void SetUp() override
    {
        StartClient();
        cls.state = CLS_ACTIVE;
        cl.cgameSensitivity = 1.0f;
        comFrameTime = 10000;
        CL_QueueUserCmd();   // sets the frame stamp
    }

    // One user command over a frame of msec.
    const netUserCmd_t &Build(int msec = 50)
    {
        comFrameTime += msec;
        cls.frameMsec = msec;
        CL_QueueUserCmd();
        return cl.cmds[cl.cmdNumber & CL_CMD_MASK];
    }
};

TEST_F(Input, TypedButtonHoldsUntilReleased)
{
    Command("+forward");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(Build().moveForward, 127);
    Command("-forward");
    // The release's half frame is consumed once.
    Build();
    EXPECT_EQ(Build().moveForward, 0);
}

TEST_F(Input, KeysShareAButtonAndAThirdIsRefused)
{
    Command("+back 10 0");
    Command("+back 11 0");
    EXPECT_EQ(CommandOutput("+back 12 0"), "Three keys down for a button!\n");
    Command("-back 10 0");
    EXPECT_EQ(Build().moveForward, -127);   // key 11 still holds it
    Command("-back 11 0");
    Build();
    EXPECT_EQ(Build().moveForward, 0);
}

TEST_F(Input, RunAndWalkFollowTheSpeedButton)
{
    struct {
        const char *run;
        bool speed;
        bool walking;
        int move;
    } cases[] = {{"1", false, false, 127}, {"1", true, true, 64}, {"0", false, true, 64}, {"0", true, false, 127}};
    for (const auto &c : cases) {
        Cvar_SetForced("cl_run", c.run);
        Command(c.speed ? "+speed" : "-speed");
        Command("+moveright");
        const netUserCmd_t &cmd = Build();
        EXPECT_EQ((cmd.buttonBits & 0x10) != 0, c.walking) << c.run << c.speed;
        EXPECT_EQ(cmd.moveRight, c.move) << c.run << c.speed;
        Command("-moveright");
        Build();
    }
}

TEST_F(Input, MouseTurnsTheViewByTheModulesSensitivity)
{
    for (float sensitivity : {1.0f, 0.0f, 2.0f}) {
        cl.cgameSensitivity = sensitivity;
        float yaw = cl.viewAngles[1];
        CL_MouseMoveEvent(10, 0, 0);
        Build();
        // m_yaw 0.022 x 10 counts x sensitivity 5 x the module's factor.
        EXPECT_NEAR(cl.viewAngles[1], yaw - 0.022f * 10 * 5 * sensitivity, 1e-4) << sensitivity;
    }
    const netUserCmd_t &cmd = cl.cmds[cl.cmdNumber & CL_CMD_MASK];
    EXPECT_EQ(cmd.aimAngles[1], (int)(cl.viewAngles[1] * 65536.0f / 360.0f) & 65535);
}

TEST_F(Input, PitchChangeOfOneFrameIsLimited)
{
    float pitch = cl.viewAngles[0];
    // 120 degrees down: 0.022 x 5 x dy.
    CL_MouseMoveEvent(0, (int)(120 / (0.022f * 5) + 1), 0);
    Build();
    EXPECT_NEAR(cl.viewAngles[0], pitch + 90, 1e-3);
    CL_MouseMoveEvent(0, (int)(-120 / (0.022f * 5) - 1), 0);
    Build();
    EXPECT_NEAR(cl.viewAngles[0], pitch, 1e-3);
}

TEST_F(Input, MouseGoesToTheModuleThatHoldsTheKeys)
{
    cls.keyCatchers = CATCH_UI;
    CL_MouseMoveEvent(33, 44, 0);
    EXPECT_EQ(cl.mouseDx[0] + cl.mouseDx[1], 0);
    cls.keyCatchers = 0;
    CL_MouseMoveEvent(33, 44, 0);
    EXPECT_EQ(cl.mouseDx[cl.mouseIndex], 33);
}

TEST_F(Input, JoystickAxesAndTheirBounds)
{
    CL_JoystickEvent(1, 100, 0);
    CL_JoystickEvent(2, -200, 0);
    const netUserCmd_t &cmd = Build();
    EXPECT_EQ(cmd.moveForward, 100);
    EXPECT_EQ(cmd.moveUp, -128);
    std::string message;
    EXPECT_EQ(Catch([] { CL_JoystickEvent(6, 1, 0); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "CL_JoystickEvent: bad axis 6");
}

TEST_F(Input, FrameGapIsCountedAtMostTwoHundredMilliseconds)
{
    // A key held for the last 100 ms of a 500 ms gap: measured against
    // 200 ms it is half the frame.
    comFrameTime += 400;
    Command(Com_FormatTemp("+forward 20 %d", comFrameTime));
    const netUserCmd_t &cmd = Build(100);
    EXPECT_EQ(cmd.moveForward, 63);
}

TEST_F(Input, PacketPacingFollowsMaxPackets)
{
    Netchan_Open(NETSIDE_CLIENT, &clConn.netchan, Test_IpAddress(198, 51, 100, 7, 27960), 1);
    Cvar_SetForced("cl_maxpackets", "10");
    cls.realTime = 1000;
    CL_ShouldSendPacket();
    EXPECT_STREQ(Cvar_StringValue("cl_maxpackets"), "15");
    Cvar_SetForced("cl_maxpackets", "30");
    cl.outPackets[(clConn.netchan.outSequence - 1) & CL_PACKET_MASK].realTime = 1000;
    cls.realTime = 1032;
    EXPECT_FALSE(CL_ShouldSendPacket());
    cls.realTime = 1033;
    EXPECT_TRUE(CL_ShouldSendPacket());
    // Not yet in the game: one a second.
    cls.state = CLS_CONNECTED;
    clConn.lastPacketSentTime = 1000;
    cls.realTime = 1999;
    EXPECT_FALSE(CL_ShouldSendPacket());
    cls.realTime = 2000;
    EXPECT_TRUE(CL_ShouldSendPacket());
}

TEST_F(Input, PacketsRepeatTheCommandsOfThePreviousOnes)
{
    Netchan_Open(NETSIDE_CLIENT, &clConn.netchan, Test_LoopbackAddress(), 1);
    auto commandsInNextPacket = []() {
        CL_SendPacket();
        std::vector<ClientPacket> sent = Test_SentClientPackets();
        return sent.empty() ? -1 : sent.back().moveCount;
    };
    for (const char *dup : {"1", "0", "9"}) {
        Cvar_SetForced("cl_packetdup", dup);
        for (int i = 0; i < 4; i++) {
            Build();
            Build();
            int expect = !strcmp(dup, "0") ? 2 : 4;
            if (!strcmp(dup, "9"))
                expect = 2 * 6;
            int got = commandsInNextPacket();
            if (i >= 3)
                EXPECT_EQ(got, expect) << "cl_packetdup " << dup;
        }
    }
    EXPECT_STREQ(Cvar_StringValue("cl_packetdup"), "5");
}
