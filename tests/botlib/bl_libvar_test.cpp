// Library variables: the number read from a text, registration with
// defaults, assignment, case-blind names, and the modified flag.
#include <gtest/gtest.h>

#include "bl_rig.h"

TEST(BotLibVarNumber, OnlyPlainDigitsAndOnePointReadAsNumbers)
{
    struct Case {
        const char *text;
        float value;
    } cases[] = {
        {"128", 128.0f}, {"0.7", 0.7f}, {"1.25", 1.25f}, {"1.", 1.0f}, {".5", 0.5f}, {"007", 7.0f},
        {"", 0}, {"-1", 0}, {"1e3", 0}, {"0.5x", 0}, {"1.2.3", 0}, {" 3", 0}, {"+3", 0},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(LibVarParseNumber(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(LibVarParseNumber(nullptr), 0);
}

TEST_F(BotLibTest, VariablesRegisterAssignAndIgnoreCase)
{
    EXPECT_STREQ(LibVarReadString("sv_gravity"), "");
    EXPECT_EQ(LibVarReadValue("sv_gravity"), 0);
    EXPECT_EQ(LibVarIsModified("sv_gravity"), 0);

    EXPECT_STREQ(LibVarRegisterString("sv_gravity", "800"), "800");
    EXPECT_EQ(LibVarIsModified("sv_gravity"), 1);
    LibVarClearModified("sv_gravity");
    EXPECT_EQ(LibVarIsModified("sv_gravity"), 0);
    // A second registration with another default changes nothing.
    EXPECT_STREQ(LibVarRegisterString("SV_Gravity", "600"), "800");
    EXPECT_EQ(LibVarRegisterValue("sv_gravity", "600"), 800);
    EXPECT_EQ(LibVarIsModified("sv_gravity"), 0);

    LibVarAssign("SV_GRAVITY", "abc");
    EXPECT_STREQ(LibVarReadString("sv_gravity"), "abc");
    EXPECT_EQ(LibVarReadValue("sv_gravity"), 0);
    EXPECT_EQ(LibVarIsModified("sv_gravity"), 1);
    LibVarAssign("sv_gravity", "0.25");
    EXPECT_FLOAT_EQ(LibVarReadValue("Sv_Gravity"), 0.25f);

    // One record per name, whatever the case it was reached with.
    int count = 0;
    for (const char *name : {"sv_gravity", "SV_GRAVITY", "sV_gRaViTy"})
        count += LibVarFind(name) == LibVarFind("sv_gravity");
    EXPECT_EQ(count, 3);
    LibVarAssign("fresh", "12");   // assignment creates
    EXPECT_EQ(LibVarReadValue("fresh"), 12);
    EXPECT_EQ(liveBlocks, 4);      // two records, two texts
    LibVarDeleteAll();
    EXPECT_EQ(liveBlocks, 0);
    EXPECT_EQ(LibVarFind("fresh"), nullptr);
}
