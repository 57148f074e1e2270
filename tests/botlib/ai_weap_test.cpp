// The weapon AI: the weapon configuration (blocks in any order, projectile
// copies, limits and every error), weapon states and their handles, the
// weapon records copied out, and the fight weapon chosen by weights.
#include <gtest/gtest.h>

#include <string.h>

#include "ai_rig.h"

namespace {

class WeaponTest : public AiTest {
protected:
    // Weight files are cached by name: each test file gets its own.
    int NewStateWithWeights(const std::string &file, const std::string &weights)
    {
        WriteScript("botfiles/" + file, weights);
        int ws = lib->ai.weaponStateAlloc();
        EXPECT_GT(ws, 0);
        EXPECT_EQ(lib->ai.weaponStateLoadWeights(ws, file.c_str()), 0) << TakePrints();
        TakePrints();
        return ws;
    }
};

}  // namespace

TEST_F(WeaponTest, ProjectilesAreCopiedWhereverTheyAreDefined)
{
    const std::string model70(70, 'm');
    StartLibrary("weaponinfo { number 3 name \"Lobber\" projectile \"grenade\" level 2 weaponindex 4\n"
                 "  recoil {1, 2, 3} offset {4, 5, 6} reload 0.5 ammoindex 17 }\n"
                 "projectileinfo { name \"grenade\" model \"" + model70 + "\" flags 9 gravity 0.75 damage 100\n"
                 "  radius 150 bounce 0.5 }\n"
                 "weaponinfo { number 1 name \"Early\" projectile \"grenade\" }\n"
                 "weaponinfo { number 1 name \"Late\" projectile \"grenade\" }\n");
    int ws = lib->ai.weaponStateAlloc();
    ASSERT_GT(ws, 0);
    BotWeaponInfo wi;
    memset(&wi, 0, sizeof(wi));
    lib->ai.copyWeaponInfo(ws, 3, &wi);
    EXPECT_EQ(wi.valid, 1);
    EXPECT_EQ(wi.number, 3);
    EXPECT_STREQ(wi.name, "Lobber");
    EXPECT_EQ(wi.level, 2);
    EXPECT_EQ(wi.weaponindex, 4);
    EXPECT_EQ(wi.recoil[2], 3);
    EXPECT_EQ(wi.offset[0], 4);
    EXPECT_FLOAT_EQ(wi.reload, 0.5f);
    EXPECT_EQ(wi.ammoindex, 17);
    EXPECT_STREQ(wi.proj.name, "grenade");
    EXPECT_EQ(std::string(wi.proj.model), model70);
    EXPECT_EQ(wi.proj.flags, 9);
    EXPECT_FLOAT_EQ(wi.proj.gravity, 0.75f);
    EXPECT_EQ(wi.proj.damage, 100);
    EXPECT_FLOAT_EQ(wi.proj.bounce, 0.5f);

    // A later block of the same number replaces the earlier one.
    lib->ai.copyWeaponInfo(ws, 1, &wi);
    EXPECT_STREQ(wi.name, "Late");
    // An undefined slot copies out cleared.
    lib->ai.copyWeaponInfo(ws, 2, &wi);
    EXPECT_EQ(wi.valid, 0);
    EXPECT_STREQ(wi.name, "");
    EXPECT_EQ(TakePrints(), "");

    // Weapon numbers 1..31 are valid.
    for (int bad : {0, 32, -1}) {
        memset(&wi, 0x5a, sizeof(wi));
        lib->ai.copyWeaponInfo(ws, bad, &wi);
        EXPECT_EQ(wi.valid, 0x5a5a5a5a) << "nothing copied for " << bad;
        EXPECT_EQ(TakePrints(), "3 weapon number out of range\n");
    }
    lib->ai.weaponStateFree(ws);
}

TEST_F(WeaponTest, ConfigurationErrorsFailTheSetUp)
{
    const struct {
        const char *text, *message;
    } cases[] = {
        {"weaponinfo { number 32 name \"x\" projectile \"p\" }", "3 weapon info number 32 out of range in weapons.c\n"},
        {"weaponinfo { number -1 name \"x\" projectile \"p\" }", "3 weapon info number -1 out of range in weapons.c\n"},
        {"armorinfo { }", "3 unknown definition armorinfo in weapons.c\n"},
        {"projectileinfo { name \"p\" }\nweaponinfo { number 4 projectile \"p\" }", "3 weapon 4 has no name in weapons.c\n"},
        {"weaponinfo { number 4 name \"Bare\" }", "3 weapon Bare has no projectile in weapons.c\n"},
        {"projectileinfo { name \"p\" }\nweaponinfo { number 4 name \"Odd\" projectile \"P\" }",
         "3 weapon Odd uses undefined projectile in weapons.c\n"},
    };
    for (const auto &c : cases) {
        WriteScript("botfiles/weapons.c", c.text);
        WriteScript("botfiles/items.c", defaultItems);
        EXPECT_EQ(lib->initialize(), 12) << c.text;
        EXPECT_EQ(botlibglobals.setup, 0);
        std::string prints = TakePrints();
        EXPECT_NE(prints.find(c.message), std::string::npos) << prints;
        EXPECT_NE(prints.find("4 couldn't load the weapon config\n"), std::string::npos) << prints;
        EXPECT_EQ(prints.find("loaded weapons.c"), std::string::npos) << prints;
        EXPECT_EQ(lib->startFrame(1), 1);
        TakePrints();
        LibVarDeleteAll();
    }
}

TEST_F(WeaponTest, LimitsAndMissingFile)
{
    // One projectile slot: the second block is one too many.
    lib->assignVar("max_projectileinfo", "1");
    WriteScript("botfiles/items.c", defaultItems);
    WriteScript("botfiles/weapons.c", "projectileinfo { name \"a\" }\nprojectileinfo { name \"b\" }\n");
    EXPECT_EQ(lib->initialize(), 12);
    EXPECT_NE(TakePrints().find("3 more than 1 projectiles defined in weapons.c\n"), std::string::npos);

    // A structure error inside a block fails the file with the reader's message.
    LibVarDeleteAll();
    WriteScript("botfiles/weapons.c", "weaponinfo { number 1 colour 3 }\n");
    EXPECT_EQ(lib->initialize(), 12);
    EXPECT_NE(TakePrints().find("unknown structure field colour"), std::string::npos);

    // The file is named by "weaponconfig".
    LibVarDeleteAll();
    lib->assignVar("weaponconfig", "nothere.c");
    EXPECT_EQ(lib->initialize(), 12);
    std::string prints = TakePrints();
    EXPECT_NE(prints.find("3 counldn't load nothere.c\n"), std::string::npos) << prints;

    // No weapon slots at all: a warning, and the set-up goes on.
    LibVarDeleteAll();
    lib->assignVar("max_weaponinfo", "0");
    WriteScript("botfiles/weapons.c", "");
    EXPECT_EQ(lib->initialize(), 0);
    prints = TakePrints();
    EXPECT_NE(prints.find("2 no weapon info loaded\n1 loaded weapons.c\n"), std::string::npos) << prints;
}

TEST_F(WeaponTest, FightWeaponByWeights)
{
    StartLibrary("projectileinfo { name \"p\" }\n"
                 "weaponinfo { number 1 name \"Low\" projectile \"p\" }\n"
                 "weaponinfo { number 2 name \"Mid\" projectile \"p\" }\n"
                 "weaponinfo { number 3 name \"High\" projectile \"p\" }\n"
                 "weaponinfo { number 5 name \"Unweighted\" projectile \"p\" }\n");
    // Inventory entry 2 says whether "High" has ammunition.
    int ws = NewStateWithWeights("bots/pick_w.c", "weight \"Low\" { return 10; }\n"
                                 "weight \"Mid\" { return 40; }\n"
                                 "weight \"High\" { switch (2) { case 1: return 0; default: return 90; } }\n");
    int inventory[BOTREC_INVENTORY_INTS] = {};
    EXPECT_EQ(lib->ai.pickFightWeapon(ws, inventory), 2);
    inventory[2] = 5;
    EXPECT_EQ(lib->ai.pickFightWeapon(ws, inventory), 3);

    // Equal positive weights go to the lower number; no positive weight: 0.
    int tie = NewStateWithWeights("bots/tie_w.c", "weight \"Mid\" { return 40; }\nweight \"High\" { return 40; }\n");
    EXPECT_EQ(lib->ai.pickFightWeapon(tie, inventory), 2);
    lib->assignVar("bot_reloadcharacters", "1");
    int none = NewStateWithWeights("bots/none_w.c", "weight \"Low\" { return 0; }\nweight \"High\" { return 0; }\n");
    EXPECT_EQ(lib->ai.pickFightWeapon(none, inventory), 0);

    // Without weights there is no choice.
    int bare = lib->ai.weaponStateAlloc();
    EXPECT_EQ(lib->ai.pickFightWeapon(bare, inventory), 0);
    EXPECT_EQ(TakePrints(), "");

    // A failed reload drops the old weights.
    EXPECT_EQ(lib->ai.weaponStateLoadWeights(none, "bots/missing_w.c"), 11);
    EXPECT_NE(TakePrints().find("4 couldn't load weapon config bots/missing_w.c\n"), std::string::npos);
    EXPECT_EQ(lib->ai.pickFightWeapon(none, inventory), 0);
    for (int h : {ws, tie, none, bare})
        lib->ai.weaponStateFree(h);
}

TEST_F(WeaponTest, StateHandles)
{
    StartLibrary();
    int handles[64];
    for (int i = 0; i < 64; i++) {
        handles[i] = lib->ai.weaponStateAlloc();
        EXPECT_EQ(handles[i], i + 1);
    }
    EXPECT_EQ(lib->ai.weaponStateAlloc(), 0) << "all 64 in use";
    lib->ai.weaponStateFree(10);
    EXPECT_EQ(lib->ai.weaponStateAlloc(), 10) << "a freed handle is handed out again";
    for (int h : handles)
        lib->ai.weaponStateFree(h);
    EXPECT_EQ(TakePrints(), "");

    int inventory[BOTREC_INVENTORY_INTS] = {};
    BotWeaponInfo wi;
    const struct {
        int handle;
        const char *message;
    } cases[] = {{0, "4 weapon state handle 0 out of range\n"},
                 {65, "4 weapon state handle 65 out of range\n"},
                 {3, "4 invalid weapon state 3\n"}};
    for (const auto &c : cases) {
        EXPECT_EQ(lib->ai.pickFightWeapon(c.handle, inventory), 0);
        EXPECT_EQ(TakePrints(), c.message);
        EXPECT_EQ(lib->ai.weaponStateLoadWeights(c.handle, "x.c"), 11);
        EXPECT_EQ(TakePrints(), c.message);
        lib->ai.copyWeaponInfo(c.handle, 1, &wi);
        lib->ai.weaponStateReset(c.handle);
        lib->ai.weaponStateFree(c.handle);
        EXPECT_EQ(TakePrints(), std::string(c.message) + c.message + c.message);
    }
}

// The sample game's data: its weapon and item configurations load, and the
// default weights pick the weapon the inventory allows.
TEST_F(WeaponTest, SampleConfigurationsAndWeightsLoad)
{
    const std::string sample = std::string(JEXAL_TEST_DATA) + "/../../basej3/botfiles/";
    for (const char *file : {"weapons.c", "items.c", "bots/default_w.c", "bots/default_i.c"})
        WriteScript(std::string("botfiles/") + file, Test_ReadFile(sample + file));
    ASSERT_EQ(lib->initialize(), 0) << TakePrints();
    std::string prints = TakePrints();
    EXPECT_NE(prints.find("1 loaded weapons.c\n"), std::string::npos) << prints;
    EXPECT_NE(prints.find("1 loaded items.c\n"), std::string::npos) << prints;
    EXPECT_EQ(("\n" + prints).find("\n2 "), std::string::npos) << "no warnings: " << prints;

    int ws = lib->ai.weaponStateAlloc();
    ASSERT_EQ(lib->ai.weaponStateLoadWeights(ws, "bots/default_w.c"), 0) << TakePrints();
    int inventory[BOTREC_INVENTORY_INTS] = {};
    EXPECT_EQ(lib->ai.pickFightWeapon(ws, inventory), 1) << "only the prod without ammunition";
    inventory[2] = 1;    // the scatter and shards for it
    inventory[12] = 30;
    EXPECT_EQ(lib->ai.pickFightWeapon(ws, inventory), 2);
    inventory[3] = 1;    // the lobber and orbs
    inventory[13] = 10;
    EXPECT_EQ(lib->ai.pickFightWeapon(ws, inventory), 3);
    BotWeaponInfo wi;
    lib->ai.copyWeaponInfo(ws, 3, &wi);
    EXPECT_STREQ(wi.proj.name, "orb");
    EXPECT_EQ(wi.proj.damage, 90);

    int gs = lib->ai.goalStateAlloc(0);
    EXPECT_EQ(lib->ai.goalStateLoadWeights(gs, "bots/default_i.c"), 0) << TakePrints();
    lib->ai.goalStateFree(gs);
    lib->ai.weaponStateFree(ws);
}
