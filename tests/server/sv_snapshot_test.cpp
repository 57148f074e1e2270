// Snapshots: visibility (PVS, areas, portals, client flags), delta bases,
// pacing by rate, and many clients at once.
#include "sv_harness.h"

#include <algorithm>

namespace {

class SnapshotTest : public RigTest {
protected:
    SnapshotTest() : RigTest("snapshot") {}

    static bool Sees(const TestClient &c, int number)
    {
        const ClientFrame *f = c.Latest();
        if (!f)
            return false;
        for (const netEntityState_t &e : f->entities)
            if (e.number == number)
                return true;
        return false;
    }
    // A free entity of the test module's array (it has room for all 1024),
    // linked at a point.
    gentity *Spawn(int number, float x, float y, float z)
    {
        if (number >= svMap.gentityCount)
            SV_SetGameData(svMap.gentities, MAX_GENTITIES, svMap.gentitySize, svMap.gameClients, svMap.gameClientSize);
        gentity *e = SV_GentityAt(number);
        EXPECT_NE(e, nullptr);
        memset(e, 0, sizeof(*e));
        e->s.number = number;
        e->s.eType = 3;
        e->ownerEntity = ENTITYNUM_NONE;
        e->linkOrigin[0] = e->s.origin[0] = x;
        e->linkOrigin[1] = e->s.origin[1] = y;
        e->linkOrigin[2] = e->s.origin[2] = z;
        for (int k = 0; k < 3; k++) {
            e->boxMin[k] = -4;
            e->boxMax[k] = 4;
        }
        SV_RelinkEntity(e);
        return e;
    }
};

}  // namespace

TEST_F(SnapshotTest, RateDelayCountsAtMost1500Bytes)
{
    rig.Command("map jx_rooms");
    serverClient cl = {};
    struct Case {
        int rate, bytes, msec;
    } cases[] = {
        {90000, 1000, 11}, {1000, 1000, 1048}, {90000, 2000, 17}, {1000, 2000, 1548}, {25000, 0, 1},
    };
    for (const Case &c : cases) {
        cl.rate = c.rate;
        EXPECT_EQ(SV_RateDelayMsec(&cl, c.bytes), c.msec) << c.rate << " " << c.bytes;
    }
    // The server's limits bound the client's rate (and are raised to 1000).
    Cvar_SetForced("sv_maxRate", "500");
    cl.rate = 90000;
    EXPECT_EQ(SV_RateDelayMsec(&cl, 1000), 1048);
    EXPECT_STREQ(Cvar_StringValue("sv_maxRate"), "1000");
    Cvar_SetForced("sv_maxRate", "0");
    Cvar_SetForced("sv_minRate", "45000");
    cl.rate = 1000;
    EXPECT_EQ(SV_RateDelayMsec(&cl, 1000), 23);
    Cvar_SetForced("sv_minRate", "0");
}

TEST_F(SnapshotTest, NextMessageFollowsRateAndSnapshotInterval)
{
    Cvar_SetForced("sv_lanForceRate", "0");
    rig.Command("map jx_rooms");
    serverClient *cl = &svs.clients[0];
    memset(cl, 0, sizeof(*cl));
    cl->state = CS_ACTIVE;
    cl->netchan.remote.type = ADDR_BAD;   // off the local network; sends go nowhere
    cl->netchan.outSequence = 1;
    cl->sendQueueTail = &cl->sendQueueHead;
    cl->snapshotMsec = 50;
    static byte data[2000];
    msg_t msg;
    MSG_InitBuffer(&msg, data, sizeof(data));
    // 999 bytes and the end op the channel layer adds.
    auto fill = [&](int bytes) {
        MSG_ResetBuffer(&msg);
        msg.usedSize = bytes;
        msg.bitPos = bytes * 8;
    };
    fill(999);

    cl->rate = 90000;
    SV_TransmitToClient(&msg, cl);
    EXPECT_EQ(cl->snapshotDueTime, svs.time + 50);
    EXPECT_EQ(cl->rateLimited, 0);

    fill(999);
    cl->rate = 1000;
    SV_TransmitToClient(&msg, cl);
    EXPECT_EQ(cl->snapshotDueTime, svs.time + 1048);
    EXPECT_EQ(cl->rateLimited, 1);

    // Not yet in the game and no download: at most one message a second.
    fill(100);
    cl->rate = 90000;
    cl->state = CS_PRIMED;
    SV_TransmitToClient(&msg, cl);
    EXPECT_EQ(cl->snapshotDueTime, svs.time + 1000);
    strcpy(cl->dlName, "x.pk3");
    fill(100);
    SV_TransmitToClient(&msg, cl);
    EXPECT_EQ(cl->snapshotDueTime, svs.time + 50);
    SV_FreeSendQueue(cl);
    memset(cl, 0, sizeof(*cl));
}

TEST_F(SnapshotTest, PrimedClientsGetAMessageASecond)
{
    // (On the local network every client gets a message each frame.)
    Cvar_SetForced("sv_lanForceRate", "0");
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    c.SendMessage(false);
    rig.Frame();
    c.Poll();
    ASSERT_EQ(svs.clients[0].state, CS_PRIMED);
    int before = c.messages;
    for (int i = 0; i < 40; i++) {   // two seconds
        c.SendMessage(false);
        rig.Frame();
        c.Poll();
    }
    EXPECT_GE(c.messages - before, 1);
    EXPECT_LE(c.messages - before, 3);
    const ClientFrame *f = c.Latest();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->flags & 2, 2);   // not active
}

TEST_F(SnapshotTest, DeltaBaseAtMost28MessagesBack)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.EnterGame());
    Frames({&c}, 35);
    ASSERT_GT(c.deltaSnapshots, 20);
    for (int back : {28, 29}) {
        int next = svs.clients[0].netchan.outSequence;
        int acked = c.serverMessageSequence;
        c.serverMessageSequence = next - back;
        c.SendMessage();
        c.serverMessageSequence = acked;
        rig.Frame();
        c.Poll();
        const ClientFrame *f = c.Latest();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->messageNum, next);
        EXPECT_EQ(f->deltaNum, back == 28 ? 28 : 0) << back;
        EXPECT_EQ(c.parseError, "");
    }
}

TEST_F(SnapshotTest, FutureDeltaBaseGetsAFullSnapshot)
{
    rig.Command("map jx_rooms");
    TestClient c(&rig);
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(c.EnterGame());
    Frames({&c}, 5);
    int acked = c.serverMessageSequence;
    c.serverMessageSequence = acked + 10;
    c.SendMessage();
    c.serverMessageSequence = acked;
    rig.Frame();
    c.Poll();
    EXPECT_EQ(c.Latest()->deltaNum, 0);
    EXPECT_EQ(c.parseError, "");
}

TEST_F(SnapshotTest, VisibilityFollowsPvsAreasAndFlags)
{
    Cvar_SetForced("tg_entities", "0");
    rig.Command("map jx_rooms");
    TestClient a(&rig), b(&rig);
    ASSERT_TRUE(a.Connect());
    ASSERT_TRUE(b.Connect());
    ASSERT_TRUE(a.EnterGame());
    ASSERT_TRUE(b.EnterGame());
    // Both players stand in room a; test entities in free slots.
    Spawn(200, -300, 0, 40);                 // room a
    Spawn(201, 256, -100, 40);               // room b: in the PVS, but behind the closed door
    Spawn(202, 300, 600, 40);                // room c: not in room a's PVS
    gentity *only = Spawn(203, -300, 40, 40);
    only->serverFlags = SVF_ONLYCLIENT;
    only->targetClient = 1;
    gentity *except = Spawn(204, -300, 80, 40);
    except->serverFlags = SVF_EXCEPTCLIENT;
    except->targetClient = 1;
    gentity *hidden = Spawn(205, -300, 120, 40);
    hidden->serverFlags = SVF_HIDDEN;
    gentity *all = Spawn(206, 300, 600, 40);
    all->serverFlags = SVF_TOALL;
    gentity *mask = Spawn(207, -300, 160, 40);
    mask->serverFlags = SVF_CLIENTMASK;
    mask->targetClient = 1 << 1;
    Frames({&a, &b}, 3);

    EXPECT_TRUE(Sees(a, 200));
    EXPECT_FALSE(Sees(a, 201));
    EXPECT_FALSE(Sees(a, 202));
    EXPECT_FALSE(Sees(a, 203));
    EXPECT_TRUE(Sees(b, 203));
    EXPECT_TRUE(Sees(a, 204));
    EXPECT_FALSE(Sees(b, 204));
    EXPECT_FALSE(Sees(a, 205));
    EXPECT_TRUE(Sees(a, 206));
    EXPECT_FALSE(Sees(a, 207));
    EXPECT_TRUE(Sees(b, 207));
    // Each sees the other player, never itself.
    EXPECT_TRUE(Sees(a, 1));
    EXPECT_FALSE(Sees(a, 0));

    // Opening the door joins the areas: room b shows up.
    CM_AdjustAreaPortalState(0, 1, 1);
    Frames({&a, &b}, 2);
    EXPECT_TRUE(Sees(a, 201));
    EXPECT_FALSE(Sees(a, 202));
    // The area mask tells the client which areas it may draw.
    EXPECT_EQ(a.Latest()->areaMask[0] & 3, 0);
    CM_AdjustAreaPortalState(0, 1, 0);
    Frames({&a, &b}, 2);
    EXPECT_FALSE(Sees(a, 201));
    EXPECT_EQ(a.Latest()->areaMask[0] & 2, 2);
    EXPECT_EQ(a.parseError, "");
}

TEST_F(SnapshotTest, PortalEntityShowsItsFarEnd)
{
    rig.Command("map jx_rooms");
    TestClient a(&rig);
    ASSERT_TRUE(a.Connect());
    ASSERT_TRUE(a.EnterGame());
    Spawn(202, 300, 600, 40);   // room c, out of sight
    gentity *portal = Spawn(210, -300, 0, 40);
    portal->serverFlags = SVF_PORTALVIEW;
    portal->s.origin2[0] = 300;
    portal->s.origin2[1] = 500;
    portal->s.origin2[2] = 40;
    Frames({&a}, 2);
    EXPECT_TRUE(Sees(a, 210));
    EXPECT_TRUE(Sees(a, 202));
    // With a range the far end shows only while the viewer is near.
    portal->s.generic1 = 16;
    Frames({&a}, 2);
    EXPECT_TRUE(Sees(a, 210));
    EXPECT_FALSE(Sees(a, 202));
    portal->s.generic1 = 4000;
    Frames({&a}, 2);
    EXPECT_TRUE(Sees(a, 202));
}

TEST_F(SnapshotTest, HundredsOfEntitiesAllArrive)
{
    Cvar_SetForced("tg_entities", "500");
    Cvar_SetForced("tg_spacing", "8");
    rig.Command("map jx_rooms");
    TestClient a(&rig);
    ASSERT_TRUE(a.Connect());
    ASSERT_TRUE(a.EnterGame());
    Frames({&a}, 3);
    const ClientFrame *f = a.Latest();
    ASSERT_NE(f, nullptr);
    int visible = 0;
    for (int e = 64; e < svMap.gentityCount; e++)
        if (SV_GentityAt(e)->isLinked && (svMap.svEntities[e].areaA == 0 || svMap.svEntities[e].areaB == 0))
            visible++;
    int got = (int)std::count_if(f->entities.begin(), f->entities.end(), [](const netEntityState_t &s) {
        return s.number >= 64;
    });
    EXPECT_EQ(got, visible);
    EXPECT_GT(got, 450);
    EXPECT_TRUE(std::is_sorted(f->entities.begin(), f->entities.end(),
                               [](const netEntityState_t &x, const netEntityState_t &y) { return x.number < y.number; }));
    EXPECT_EQ(a.parseError, "");
}

TEST_F(SnapshotTest, ClientMaskBeyondThirtyTwoClientsDropsNothing)
{
    Cvar_SetForced("sv_maxclients", "40");
    rig.Command("map jx_rooms");
    std::vector<TestClient *> clients;
    for (int i = 0; i < 36; i++) {
        clients.push_back(new TestClient(&rig));
        ASSERT_TRUE(clients.back()->Connect()) << i;
    }
    for (int round = 0; round < 60; round++) {
        for (TestClient *c : clients)
            c->SendMessage();
        rig.Frame();
        for (TestClient *c : clients)
            c->Poll();
    }
    for (TestClient *c : clients)
        ASSERT_NE(c->Latest(), nullptr);
    gentity *mask = Spawn(300, -300, 0, 40);
    mask->serverFlags = SVF_CLIENTMASK;
    mask->targetClient = 1 << 3;
    for (int round = 0; round < 3; round++) {
        for (TestClient *c : clients)
            c->SendMessage();
        rig.Frame();
        for (TestClient *c : clients)
            c->Poll();
    }
    EXPECT_EQ(Cvar_IntValue("sv_running"), 1);
    EXPECT_TRUE(Sees(*clients[3], 300));
    EXPECT_FALSE(Sees(*clients[35], 300));
    EXPECT_FALSE(Sees(*clients[4], 300));
    for (TestClient *c : clients)
        delete c;
}

TEST_F(SnapshotTest, SixtyFourClientsAtOnce)
{
    Cvar_SetForced("sv_maxclients", "64");
    Cvar_SetForced("tg_entities", "200");
    Cvar_SetForced("tg_movers", "50");
    rig.Command("map jx_rooms");
    std::vector<TestClient *> clients;
    for (int i = 0; i < 64; i++) {
        clients.push_back(new TestClient(&rig));
        ASSERT_TRUE(clients.back()->Connect()) << i;
    }
    TestClient extra(&rig);
    EXPECT_FALSE(extra.Connect());
    for (int round = 0; round < 80; round++) {
        for (TestClient *c : clients) {
            c->forward = (signed char)(round % 2 ? 20 : -20);
            c->SendMessage();
        }
        rig.Frame();
        for (TestClient *c : clients)
            c->Poll();
    }
    for (size_t i = 0; i < clients.size(); i++) {
        TestClient *c = clients[i];
        EXPECT_EQ(svs.clients[i].state, CS_ACTIVE) << i;
        EXPECT_GT(c->deltaSnapshots, 20) << i;
        EXPECT_EQ(c->parseError, "") << i;
        EXPECT_EQ(c->clientNum, (int)i);
    }
    for (TestClient *c : clients)
        delete c;
}
