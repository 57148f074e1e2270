// Fuzzy weight files: syntax and messages, evaluation with interpolation,
// the cache, random evaluation, evolution, interbreeding, and the genetic
// selection of parents and a child.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "bl_rig.h"
#include "botlib/bl_weight.h"

namespace {

const char *kWeights =
    "#define INVENTORY_HEALTH 3\n"
    "weight \"health\"\n"
    "{\n"
    "  switch (INVENTORY_HEALTH)\n"
    "  {\n"
    "    case 10: return 100;\n"
    "    case 50: { return 200; }\n"
    "    default: return 0;\n"
    "  }\n"
    "}\n"
    "weight \"plain\" return 42;\n"
    "weight \"nested\"\n"
    "  switch (1)\n"
    "  {\n"
    "    case 5: switch (2) { case 1: return 10; default: return 20; }\n"
    "    default: return balance(30, 25, 35);\n"
    "  }\n"
    "weight \"open\" switch (3) { case 10: return 5; case 20: return 7; }\n"
    "weight \"negative\" return -5;\n";

}  // namespace

class WeightTest : public BotLibTest {
protected:
    int inventory[BOTREC_INVENTORY_INTS] = {};

    void TearDown() override
    {
        WeightShutdown();
        BotLibTest::TearDown();
    }
};

TEST_F(WeightTest, LoadsSwitchesReturnsAndWarns)
{
    WriteScript("botfiles/fw.c", kWeights);
    WeightConfig *config = WeightConfigLoad("fw.c");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(TakePrints(), "2 file fw.c, line 18: switch without default\n\n"
                            "2 file fw.c, line 19: negative value set to zero\n\n"
                            "1 loaded fw.c\n");
    EXPECT_EQ(config->weightcount, 5);
    EXPECT_EQ(WeightFind(config, "plain"), 1);
    EXPECT_EQ(WeightFind(config, "Plain"), -1);
    EXPECT_EQ(WeightFind(config, "missing"), -1);

    int health = WeightFind(config, "health");
    struct Case {
        int value;
        float weight;
    } cases[] = {{5, 100}, {10, 100}, {30, 150}, {40, 175}, {50, 0}, {70, 0}};
    for (const Case &c : cases) {
        inventory[3] = c.value;
        EXPECT_FLOAT_EQ(WeightEvaluate(inventory, config, health), c.weight) << c.value;
    }
    EXPECT_EQ(WeightEvaluate(inventory, config, WeightFind(config, "plain")), 42);
    EXPECT_EQ(WeightEvaluate(inventory, config, WeightFind(config, "negative")), 0);
    // Without a default the appended one gives 0 beyond the last case.
    int open = WeightFind(config, "open");
    inventory[3] = 15;
    EXPECT_FLOAT_EQ(WeightEvaluate(inventory, config, open), 6);
    inventory[3] = 25;
    EXPECT_EQ(WeightEvaluate(inventory, config, open), 0);
    // Nested switches: inventory[1] below 5 walks the inner switch.
    int nested = WeightFind(config, "nested");
    inventory[1] = 0;
    inventory[2] = 0;
    EXPECT_EQ(WeightEvaluate(inventory, config, nested), 10);
    inventory[2] = 3;
    EXPECT_EQ(WeightEvaluate(inventory, config, nested), 20);
    inventory[1] = 9;
    EXPECT_EQ(WeightEvaluate(inventory, config, nested), 30);
    EXPECT_EQ(WeightEvaluate(inventory, config, 99), 0);
    // A switch on an entry past the inventory reads it as 0.
    WriteScript("botfiles/far.c", "weight \"far\" switch (5000) { case 1: return 8; default: return 9; }");
    WeightConfig *distant = WeightConfigLoad("far.c");
    ASSERT_NE(distant, nullptr);
    EXPECT_EQ(WeightEvaluate(inventory, distant, 0), 8);
}

TEST_F(WeightTest, CacheSharesUnlessReloading)
{
    WriteScript("botfiles/fw.c", kWeights);
    WeightConfig *a = WeightConfigLoad("fw.c");
    ASSERT_NE(a, nullptr);
    TakePrints();
    EXPECT_EQ(WeightConfigLoad("fw.c"), a);
    EXPECT_EQ(TakePrints(), "");   // not read again
    WeightConfigRelease(a);        // cached: kept
    EXPECT_EQ(WeightFind(a, "plain"), 1);

    LibVarAssign("bot_reloadcharacters", "1");
    WeightConfig *b = WeightConfigLoad("fw.c");
    WeightConfig *c = WeightConfigLoad("fw.c");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_NE(c, b);
    int before = liveBlocks;
    WeightConfigRelease(b);
    WeightConfigRelease(c);
    EXPECT_LT(liveBlocks, before);
    TakePrints();
}

TEST_F(WeightTest, BadFilesAreRefusedWithTheirMessages)
{
    struct Case {
        const char *text;
        const char *prints;
    } cases[] = {
        {"heavy \"x\" return 1;", "3 file bad.c, line 1: invalid name heavy\n\n"},
        {"weight \"x\" jump 1;", "3 file bad.c, line 1: invalid name jump\n\n"},
        {"weight \"x\" switch (1) { case 1: return 1; default: return 2; default: return 3; }",
         "3 file bad.c, line 1: switch already has a default\n\n"},
        {"weight \"x\" switch (1) { other 1: return 1; }", "3 file bad.c, line 1: invalid name other\n\n"},
        {"weight \"x\" switch (1) { case 1: leave; }", "3 file bad.c, line 1: invalid name leave\n\n"},
        {"weight \"x\" { return 1; ", "3 file bad.c, line 1: couldn't find expected }\n"},
        {"weight \"x\" return 1", "3 file bad.c, line 1: couldn't find expected ;\n"},
    };
    for (const Case &c : cases) {
        WriteScript("botfiles/bad.c", c.text);
        EXPECT_EQ(WeightConfigLoad("bad.c"), nullptr) << c.text;
        EXPECT_EQ(TakePrints(), c.prints) << c.text;
    }
    EXPECT_EQ(WeightConfigLoad("absent.c"), nullptr);
    EXPECT_EQ(TakePrints(), "3 counldn't load absent.c\n");
}

TEST_F(WeightTest, The129thWeightIsDropped)
{
    std::string text;
    for (int i = 0; i < 130; i++)
        text += "weight \"w" + std::to_string(i) + "\" return " + std::to_string(i) + ";\n";
    WriteScript("botfiles/many.c", text);
    WeightConfig *config = WeightConfigLoad("many.c");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(TakePrints(), "2 file many.c, line 129: too many fuzzy weights\n\n1 loaded many.c\n");
    EXPECT_EQ(config->weightcount, 128);
    EXPECT_EQ(WeightEvaluate(inventory, config, WeightFind(config, "w127")), 127);
    EXPECT_EQ(WeightFind(config, "w128"), -1);
}

TEST_F(WeightTest, RandomEvaluationEvolutionAndCrossingStayInRange)
{
    WriteScript("botfiles/b.c", "weight \"w\" switch (0) { case 10: return balance(5, 0, 10); "
                                "default: return balance(50, 40, 60); }\n"
                                "weight \"f\" return 3;\n");
    LibVarAssign("bot_reloadcharacters", "1");
    WeightConfig *p1 = WeightConfigLoad("b.c");
    WeightConfig *p2 = WeightConfigLoad("b.c");
    WeightConfig *child = WeightConfigLoad("b.c");
    ASSERT_TRUE(p1 && p2 && child);
    srand(7);
    for (int i = 0; i < 200; i++) {
        inventory[0] = 0;
        float w = WeightEvaluateRandom(inventory, p1, 0);
        EXPECT_GE(w, 0);
        EXPECT_LE(w, 10);
        inventory[0] = 20;   // between the case and the default: the default's range
        w = WeightEvaluateRandom(inventory, p1, 0);
        EXPECT_GE(w, 40);
        EXPECT_LE(w, 60);
    }
    WeightCase *leaf = p1->weights[0].firstcase;
    for (int i = 0; i < 50; i++) {
        WeightConfigEvolve(p1);
        // The range always holds the weight.
        ASSERT_LE(leaf->lowweight, leaf->weight);
        ASSERT_GE(leaf->highweight, leaf->weight);
    }
    EXPECT_EQ(p1->weights[1].firstcase->weight, 3);   // fixed leaves never move

    p1->weights[0].firstcase->weight = 2;
    p2->weights[0].firstcase->weight = 9;
    WeightConfigCross(p1, p2, child);
    EXPECT_FLOAT_EQ(child->weights[0].firstcase->weight, 5.5f);

    WeightScaleBalanced(child, "w", 0.5f);
    EXPECT_FLOAT_EQ(child->weights[0].firstcase->weight, 5);    // (0 + 10) / 2
    WeightScaleBalanceRanges(child, 2);
    EXPECT_FLOAT_EQ(child->weights[0].firstcase->lowweight, -5);
    EXPECT_FLOAT_EQ(child->weights[0].firstcase->highweight, 15);
    TakePrints();

    WriteScript("botfiles/c.c", "weight \"w\" return 1;\n");
    WeightConfig *other = WeightConfigLoad("c.c");
    WriteScript("botfiles/d.c", "weight \"w\" return balance(1, 0, 2); weight \"v\" return 1;\n");
    WeightConfig *shapes = WeightConfigLoad("d.c");
    TakePrints();
    WeightConfigCross(p1, p2, other);
    EXPECT_EQ(TakePrints(), "3 cannot interbreed weight configs, unequal numweights\n");
    WeightConfigCross(p1, p2, shapes);
    EXPECT_EQ(TakePrints(), "3 cannot interbreed weight configs, unequal next\n");
    for (WeightConfig *c : {p1, p2, child, other, shapes})
        WeightConfigRelease(c);
}

TEST_F(BotLibTest, GeneticSelectionPicksDistinctParentsAndAChildAmongTheRest)
{
    int p1, p2, child;
    const float tooFew[] = {5, -1, 3};
    EXPECT_EQ(GeneticParentsAndChildSelection(3, tooFew, &p1, &p2, &child), 0);
    EXPECT_EQ(TakePrints(), "2 GeneticParentsAndChildSelection: too few valid bots\n");
    EXPECT_EQ(p1 + p2 + child, 0);
    static float many[257];
    EXPECT_EQ(GeneticParentsAndChildSelection(257, many, &p1, &p2, &child), 0);
    EXPECT_EQ(TakePrints(), "2 GeneticParentsAndChildSelection: too many bots\n");

    const float rankings[] = {4, 3, 2, 1};
    int childCount[4] = {};
    srand(1);
    for (int i = 0; i < 400; i++) {
        ASSERT_EQ(GeneticParentsAndChildSelection(4, rankings, &p1, &p2, &child), 1);
        ASSERT_NE(p1, p2);
        ASSERT_NE(child, p1);
        ASSERT_NE(child, p2);
        // Of the two left, the worse one (the higher index here).
        int worse = 3;
        while (worse == p1 || worse == p2)
            worse--;
        EXPECT_EQ(child, worse) << p1 << " " << p2;
        childCount[child]++;
    }
    // With the shares inverted the best of the rest has no share at all
    // when two are left (m - r is 0 for it): the child is the other one.
    EXPECT_EQ(childCount[0] + childCount[1] + childCount[2] + childCount[3], 400);
    const float zeros[] = {0, 0, 0};
    ASSERT_EQ(GeneticParentsAndChildSelection(3, zeros, &p1, &p2, &child), 1);
    EXPECT_TRUE(p1 != p2 && child != p1 && child != p2);
    EXPECT_EQ(TakePrints(), "");
}
