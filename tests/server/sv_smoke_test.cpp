// First contact: a map starts, a client connects, is primed and enters the
// game, and snapshots of the world arrive delta-compressed.
#include "sv_harness.h"

namespace {

class ServerSmoke : public RigTest {
protected:
    ServerSmoke() : RigTest("smoke") {}
};

}  // namespace

TEST_F(ServerSmoke, ClientEntersAndGetsDeltaSnapshots)
{
    rig.Command("map jx_rooms");
    ASSERT_EQ(svMap.state, SRV_RUNNING);
    TestClient client(&rig);
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.EnterGame()) << client.parseError;
    for (int i = 0; i < 10; i++) {
        client.SendMessage();
        rig.Frame();
        client.Poll();
    }
    EXPECT_EQ(client.parseError, "");
    EXPECT_GT(client.deltaSnapshots, 5);
    EXPECT_EQ(svs.clients[0].state, CS_ACTIVE);
    EXPECT_EQ(client.clientNum, 0);
}
