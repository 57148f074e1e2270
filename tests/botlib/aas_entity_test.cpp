// Entity records, their area links, and the map's entity list.
#include <gtest/gtest.h>

#include "aas_fixture.h"

namespace {

class AASEntityTest : public AASTest {
protected:
    static BotEntityUpdate Box(float x, float y, float z)
    {
        BotEntityUpdate up{};
        up.type = 1;
        up.solidkind = AAS_SOLID_BBOX;
        Vec3_Set(up.origin, x, y, z);
        Vec3_Set(up.mins, -16, -16, -24);
        Vec3_Set(up.maxs, 16, 16, 32);
        up.passthrough[3] = 99;
        return up;
    }
};

TEST_F(AASEntityTest, UpdatesNeedLoadedData)
{
    ASSERT_EQ(AAS_Startup(), 0);
    BotEntityUpdate up = Box(100, 64, 24);
    EXPECT_EQ(AAS_UpdateEntity(3, &up), 3);
    EXPECT_EQ(TakePrints(), "1 AAS_UpdateEntity: not loaded\n");
    EXPECT_EQ(aasworld.maxentities, 1024);
    EXPECT_EQ(aasworld.maxclients, 128);
    EXPECT_EQ(aasworld.entities[5].i.number, 5);
}

TEST_F(AASEntityTest, RecordsAreStoredAndRelinkedOnlyWhenTheBoxMoves)
{
    LoadNavTest();
    aasworld.time = 2.0f;
    aasworld.framecount = 2;
    BotEntityUpdate up = Box(100, 64, 24);
    ASSERT_EQ(AAS_UpdateEntity(3, &up), 0);
    AASEntityRecord &ent = aasworld.entities[3];
    ASSERT_NE(ent.arealinks, nullptr);
    EXPECT_EQ(ent.i.valid, 1);
    EXPECT_EQ(ent.i.number, 3);
    EXPECT_EQ(ent.i.lastupdate, 2.0f);
    EXPECT_EQ(ent.i.passthrough[3], 99);
    AASLink *links = ent.arealinks;

    // Only the flags change: nothing is relinked.
    aasworld.time = 2.5f;
    up.flags = 8;
    ASSERT_EQ(AAS_UpdateEntity(3, &up), 0);
    EXPECT_EQ(ent.arealinks, links);
    EXPECT_EQ(ent.i.flags, 8);
    EXPECT_FLOAT_EQ(ent.i.updateinterval, 0.5f);

    // The origin moves: new links, the old origin kept.
    up.origin[0] = 300;
    const int freeBefore = aasworld.numfreelinks;
    ASSERT_EQ(AAS_UpdateEntity(3, &up), 0);
    EXPECT_EQ(ent.i.originbefore[0], 100);
    EXPECT_EQ(ent.i.origin[0], 300);
    ASSERT_NE(ent.arealinks, nullptr);
    int linked = 0;
    for (AASLink *l = ent.arealinks; l; l = l->nextofentity) {
        EXPECT_EQ(l->entity, 3);
        linked++;
    }
    EXPECT_EQ(aasworld.numfreelinks, aasworld.linkheapsize - linked);
    (void)freeBefore;

    AASEntityInfo info;
    aasworld.initialized = 1;
    AAS_EntityInfo(3, &info);
    EXPECT_EQ(info.origin[0], 300);
    EXPECT_EQ(info.flags, 8);
    EXPECT_EQ(AAS_EntityType(3), 1);
    EXPECT_EQ(AAS_NextValidEntity(-1), 3);
    EXPECT_EQ(AAS_NextValidEntity(3), 0);
    float mins[3], maxs[3];
    AAS_EntitySize(3, mins, maxs);
    EXPECT_EQ(maxs[2], 32);
}

TEST_F(AASEntityTest, FirstFrameLinksUnchangedEntitiesAndTheWorldIsNeverLinked)
{
    LoadNavTest();
    ASSERT_EQ(AAS_BeginFrame(0.1f), 0);
    EXPECT_EQ(aasworld.framecount, 1);
    // An update equal to the stored record still links in the first frame.
    BotEntityUpdate still{};
    Vec3_Set(still.origin, 100, 64, 24);
    Vec3_Copy(still.origin, aasworld.entities[4].i.origin);
    Vec3_Copy(still.origin, aasworld.entities[5].i.origin);
    ASSERT_EQ(AAS_UpdateEntity(4, &still), 0);
    EXPECT_NE(aasworld.entities[4].arealinks, nullptr);
    // Later it does not.
    aasworld.framecount = 2;
    ASSERT_EQ(AAS_UpdateEntity(5, &still), 0);
    EXPECT_EQ(aasworld.entities[5].arealinks, nullptr);
    aasworld.framecount = 1;

    BotEntityUpdate world = Box(100, 64, 24);
    ASSERT_EQ(AAS_UpdateEntity(AAS_ENTITY_WORLD, &world), 0);
    EXPECT_EQ(aasworld.entities[AAS_ENTITY_WORLD].i.valid, 1);
    EXPECT_EQ(aasworld.entities[AAS_ENTITY_WORLD].arealinks, nullptr);
}

TEST_F(AASEntityTest, StaleEntitiesLeaveTheAreasAtTheNextFrameStart)
{
    LoadNavTest();
    AAS_BeginFrame(0.1f);
    AAS_BeginFrame(0.2f);
    BotEntityUpdate up = Box(100, 64, 24);
    ASSERT_EQ(AAS_UpdateEntity(9, &up), 0);
    ASSERT_NE(aasworld.entities[9].arealinks, nullptr);
    AAS_BeginFrame(0.3f);   // updated in the frame before: kept, marked stale
    EXPECT_NE(aasworld.entities[9].arealinks, nullptr);
    EXPECT_EQ(aasworld.entities[9].i.valid, 0);
    AAS_BeginFrame(0.4f);   // not updated since: unlinked
    EXPECT_EQ(aasworld.entities[9].arealinks, nullptr);
    EXPECT_EQ(aasworld.numfreelinks, aasworld.linkheapsize);
}

TEST_F(AASEntityTest, BrushModelsRelinkWithTheEngineBoundsWhenTheyTurn)
{
    LoadNavTest();
    aasworld.framecount = 5;
    BotEntityUpdate mover{};
    mover.type = AAS_ENTITYTYPE_MOVER;
    mover.solidkind = AAS_SOLID_BSP;
    mover.modelindex = 2;
    Vec3_Set(mover.origin, 400, 64, 40);
    ASSERT_EQ(AAS_UpdateEntity(20, &mover), 0);
    AASEntityRecord &ent = aasworld.entities[20];
    EXPECT_EQ(ent.i.maxs[0], 16);
    AASLink *links = ent.arealinks;
    ASSERT_NE(links, nullptr);

    modelRadius = 40;
    mover.angles[1] = 90;
    ASSERT_EQ(AAS_UpdateEntity(20, &mover), 0);
    EXPECT_EQ(ent.i.maxs[0], 40);
    EXPECT_EQ(ent.i.angles[1], 90);
    EXPECT_NE(ent.arealinks, nullptr);

    float origin[3];
    EXPECT_EQ(AAS_MoverOriginByModel(2, origin), 1);
    EXPECT_EQ(origin[0], 400);
    EXPECT_EQ(AAS_MoverOriginByModel(3, origin), 0);
    EXPECT_EQ(AAS_NearestModelEntity(origin, 2), 20);

    // A box entity's turn is stored without relinking.
    BotEntityUpdate box = Box(100, 64, 24);
    ASSERT_EQ(AAS_UpdateEntity(21, &box), 0);
    AASLink *boxLinks = aasworld.entities[21].arealinks;
    box.angles[1] = 45;
    ASSERT_EQ(AAS_UpdateEntity(21, &box), 0);
    EXPECT_EQ(aasworld.entities[21].arealinks, boxLinks);
    EXPECT_EQ(aasworld.entities[21].i.angles[1], 45);
}

TEST_F(AASEntityTest, EntityQueriesCheckStateAndRange)
{
    LoadNavTest();
    AASEntityInfo info;
    memset(&info, 0xff, sizeof(info));
    AAS_EntityInfo(1, &info);
    EXPECT_EQ(info.valid, 0);
    EXPECT_EQ(info.number, 0);
    EXPECT_EQ(AAS_EntityType(1), 0);
    EXPECT_EQ(TakePrints(), "4 AAS_EntityInfo: aasworld not initialized\n");
    aasworld.initialized = 1;
    memset(&info, 0xff, sizeof(info));
    AAS_EntityInfo(1024, &info);
    EXPECT_EQ(info.valid, 0);
    EXPECT_EQ(AAS_EntityType(-1), 0);
    EXPECT_EQ(AAS_EntityModelNum(5000), 0);
    EXPECT_EQ(AAS_EntityModelindex(-2), 0);
    float v[3] = {1, 2, 3};
    AAS_EntityOrigin(1024, v);
    EXPECT_EQ(v[0], 0);
    float mins[3] = {7, 7, 7}, maxs[3];
    AAS_EntitySize(-5, mins, maxs);
    EXPECT_EQ(mins[0], 7);
    EXPECT_EQ(TakePrints(),
              "4 AAS_EntityInfo: entnum 1024 out of range\n4 AAS_EntityType: entnum -1 out of range\n"
              "4 AAS_EntityModelNum: entnum 5000 out of range\n4 AAS_EntityModelindex: entnum -2 out of range\n"
              "4 AAS_EntityOrigin: entnum 1024 out of range\n4 AAS_EntitySize: entnum -5 out of range\n");
}

TEST_F(AASEntityTest, MapEntitiesAreParsedFromTheEntityText)
{
    entityText =
        "{\n\"classname\" \"worldspawn\"\n\"message\" \"first\"\n\"message\" \"second\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"10 -20.5 30\"\n\"angle\" \"90\"\n"
        "\"speed\" \"1.5\"\n\"half\" \"4\"\n}\n";
    ASSERT_EQ(AAS_LoadMapEntities(), 0);
    EXPECT_EQ(AAS_NextMapEntity(0), 1);
    EXPECT_EQ(AAS_NextMapEntity(1), 2);
    EXPECT_EQ(AAS_NextMapEntity(2), 0);
    char buffer[64];
    EXPECT_EQ(AAS_MapEntityValue(1, "message", buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "second");
    EXPECT_EQ(AAS_MapEntityValue(1, "Message", buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(AAS_MapEntityValue(1, "classname", buffer, 1), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(AAS_MapEntityValue(1, "classname", buffer, 6), 1);
    EXPECT_STREQ(buffer, "world");
    float v[3];
    EXPECT_EQ(AAS_MapEntityVector(2, "origin", v), 1);
    EXPECT_FLOAT_EQ(v[1], -20.5f);
    EXPECT_EQ(AAS_MapEntityVector(2, "angle", v), 1);
    EXPECT_EQ(v[0], 90);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(AAS_MapEntityVector(2, "nothing", v), 0);
    EXPECT_EQ(v[0], 0);
    float f;
    EXPECT_EQ(AAS_MapEntityFloat(2, "speed", &f), 1);
    EXPECT_FLOAT_EQ(f, 1.5f);
    int n;
    EXPECT_EQ(AAS_MapEntityInt(2, "half", &n), 1);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(AAS_MapEntityInt(2, "none", &n), 0);
    EXPECT_EQ(n, 0);
    TakePrints();
    EXPECT_EQ(AAS_MapEntityValue(0, "classname", buffer, sizeof(buffer)), 0);
    EXPECT_EQ(AAS_MapEntityValue(3, "classname", buffer, sizeof(buffer)), 0);
    EXPECT_EQ(TakePrints(), "1 bsp entity out of range\n1 bsp entity out of range\n");
}

TEST_F(AASEntityTest, BrokenEntityTextLeavesNoEntities)
{
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"{ \"a\" \"b\" } x", "invalid x"},
        {"{ \"a\" \"b\" } { key \"b\" }", "invalid key"},
        {"{ \"a\" \"b\" } { \"a\" \"c\" ", "missing }"},
        {"{ \"a\" \"b\" } { \"a\" ", "couldn't read expected token"},
        {"{ \"a\" \"b\" } { \"a\" 5 }", ""},
    };
    for (const Case &c : cases) {
        entityText = c.text;
        ASSERT_EQ(AAS_LoadMapEntities(), 0);
        EXPECT_EQ(AAS_NextMapEntity(0), 0) << c.text;
        std::string prints = TakePrints();
        EXPECT_NE(prints.find(c.message), std::string::npos) << c.text << ": " << prints;
    }
}

TEST_F(AASEntityTest, AtMost2047EntitiesAreKept)
{
    entityText.clear();
    for (int i = 0; i < 3000; i++)
        entityText += "{ \"classname\" \"e" + std::to_string(i) + "\" }\n";
    ASSERT_EQ(AAS_LoadMapEntities(), 0);
    EXPECT_EQ(TakePrints(), "1 too many entities in BSP file\n");
    int count = 0;
    for (int e = AAS_NextMapEntity(0); e; e = AAS_NextMapEntity(e))
        count++;
    EXPECT_EQ(count, 2047);
    char buffer[16];
    EXPECT_EQ(AAS_MapEntityValue(2047, "classname", buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "e2046");
}

}  // namespace
