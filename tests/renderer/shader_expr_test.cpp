// Shader expressions: tokens, compilation to postfix, evaluation, the
// script tables and the "shaderexp" command.
#include "shader_test_util.h"

namespace {

class ShaderExprTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShaderTest_Init();
        shaderRegistry.messageShaderName = "test";
    }

    ShaderExpression Compile(const char *text, std::string *printed = nullptr)
    {
        ShaderExpression e{};
        const char *cursor = text;
        Test_StartPrintCapture();
        Expr_Compile(&cursor, &e);
        const std::string out = Test_StopPrintCapture();
        if (printed)
            *printed = out;
        return e;
    }

    float Eval(const char *text, float defaultValue = -99.0f)
    {
        ShaderExpression e = Compile(text);
        return Expr_Evaluate(&e, defaultValue);
    }

    std::vector<int> Types(const ShaderExpression &e)
    {
        std::vector<int> t;
        for (int i = 0; i < e.numOps; i++)
            t.push_back(e.ops[i].type);
        return t;
    }
};

TEST_F(ShaderExprTest, CompilesToPostfix)
{
    ShaderExpression e = Compile("time * 0.5");
    EXPECT_EQ(e.compiled, 1);
    EXPECT_EQ(Types(e), (std::vector<int>{OP_TIME, OP_CONSTANT, OP_MUL}));
    EXPECT_EQ(e.ops[1].value, 0.5f);

    EXPECT_EQ(Types(Compile("- time")), (std::vector<int>{OP_TIME, OP_NEG}));
    EXPECT_EQ(Types(Compile("2 - 3")), (std::vector<int>{OP_CONSTANT, OP_CONSTANT, OP_SUB}));
    EXPECT_EQ(Types(Compile("2 * - 3")), (std::vector<int>{OP_CONSTANT, OP_CONSTANT, OP_NEG, OP_MUL}));
}

TEST_F(ShaderExprTest, EvaluatesWithPrecedenceAndAssociation)
{
    struct Case {
        const char *text;
        float value;
    } cases[] = {
        {"2 + 3 * 4", 14}, {"( 2 + 3 ) * 4", 20}, {"8 - 3 - 2", 3}, {"16 / 4 / 2", 2},
        {"1 / 0", 1}, {"7 % 3", 1}, {"-7 % 3", -1}, {"5 % 0", 0}, {"7.9 % 3.2", 1},
        {"- - 2", 2}, {"- - - 2", -2}, {"3 - - 2", 5}, {"- 2 * 3", -6}, {"2 * - 3", -6},
        {"1 && 0", 0}, {"1 && 2", 1}, {"0 || 0", 0}, {"0 || 3", 1},
        {"2 >= 2", 1}, {"2 <= 1", 0}, {"2 == 2", 1}, {"2 != 2", 0}, {"1 < 2", 1}, {"1 > 2", 0},
        {"1 + 2 > 2 && 1", 1}, {"sound", 0.5f}, {"global3", 0}, {"parm7", 0}, {"parm0", 1}, {"parm3 * 2", 2},
        {"1e2 + .5", 100.5f}, {"2.5E-1", 0.25f}, {"( ( 1 ) )", 1}, {"2 // comment\n", 2},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(Eval(c.text), c.value) << c.text;
}

TEST_F(ShaderExprTest, OperandsReadTheDrawState)
{
    tess.shaderTime = 2.5f;
    EXPECT_FLOAT_EQ(Eval("time * 2"), 5.0f);

    FrameEntity ent{};
    ent.e.entity.color[0] = 51;
    ent.e.entity.color[3] = 255;
    backEnd.currentEntity = &ent;
    EXPECT_FLOAT_EQ(Eval("parm0"), 0.2f);
    EXPECT_FLOAT_EQ(Eval("parm1"), 0.0f);
    EXPECT_FLOAT_EQ(Eval("parm3"), 1.0f);
    backEnd.currentEntity = nullptr;
    EXPECT_FLOAT_EQ(Eval("parm1"), 1.0f);   // no entity current

    EXPECT_FLOAT_EQ(Eval("fragmentPrograms"), 1.0f);
    jglUseProgramObjectARB = nullptr;       // listed but an entry point missing
    EXPECT_FLOAT_EQ(Eval("fragmentPrograms"), 0.0f);
}

TEST_F(ShaderExprTest, MalformedExpressionsWarnAndFallBack)
{
    std::string printed;
    ShaderExpression e = Compile("2 + foo", &printed);
    EXPECT_EQ(printed, "WARNING: unknown token 'foo' for arithmetic expression in shader 'test'\n");
    EXPECT_EQ(e.compiled, 1);

    Test_StartPrintCapture();
    EXPECT_EQ(Expr_Evaluate(&e, 7.0f), 7.0f);
    EXPECT_EQ(Test_StopPrintCapture(), "WARNING: shader test has numOps < 2 for binary operator +\n");

    e = Compile("-");
    Test_StartPrintCapture();
    EXPECT_EQ(Expr_Evaluate(&e, 4.0f), 4.0f);
    EXPECT_EQ(Test_StopPrintCapture(), "WARNING: shader test has numOps < 1 for unary - operator\n");

    e = Compile("2 ) + 1", &printed);
    EXPECT_EQ(printed, "WARNING: invalid infix expression in shader 'test'\n");
    EXPECT_EQ(e.compiled, 0);
    EXPECT_EQ(Expr_Evaluate(&e, 3.0f), 3.0f);

    // 30 operands and operators fit (with the two parentheses); one more
    // does not, and the rest of its line is skipped.
    std::string longText;
    for (int i = 0; i < 15; i++)
        longText += i ? " + 1" : "1";
    longText += " + 1\nnext";
    const char *cursor = longText.c_str();
    e = ShaderExpression{};
    Test_StartPrintCapture();
    Expr_Compile(&cursor, &e);
    EXPECT_EQ(Test_StopPrintCapture(), "WARNING: too many arithmetic expression operations in shader 'test'\n");
    EXPECT_EQ(e.compiled, 0);
    EXPECT_STREQ(cursor, "next");

    e = Compile("1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1", &printed);
    EXPECT_EQ(printed, "");
    EXPECT_FLOAT_EQ(Expr_Evaluate(&e, 0.0f), 15.0f);

    // Nothing at all: compiled, without operations, the caller's default.
    e = Compile("");
    EXPECT_EQ(e.compiled, 1);
    EXPECT_EQ(Expr_Evaluate(&e, 0.75f), 0.75f);
    EXPECT_EQ(Expr_Evaluate(nullptr, 0.5f), 0.5f);
}

TEST_F(ShaderExprTest, ExpressionEndsAtCommaOrLineEnd)
{
    const char *text = "1 + 2, 3 * 4\nnext";
    ShaderExpression a{}, b{};
    Expr_Compile(&text, &a);
    Expr_Compile(&text, &b);
    EXPECT_FLOAT_EQ(Expr_Evaluate(&a, 0), 3);
    EXPECT_FLOAT_EQ(Expr_Evaluate(&b, 0), 12);
    EXPECT_STREQ(text, "next");

    const char *quoted = "\"abc\" 5";
    EXPECT_STREQ(ParseExpressionElement(&quoted), "abc");
    EXPECT_STREQ(ParseExpressionElement(&quoted), "5");
    const char *none = nullptr;
    EXPECT_STREQ(ParseExpressionElement(&none), "");
    std::string message;
    EXPECT_EQ(Test_CatchError([] { ParseExpressionElement(nullptr); }, &message), ERRLVL_FATAL);
    EXPECT_NE(message.find("ParseExpressionElement: NULL data_p"), std::string::npos);
}

TEST_F(ShaderExprTest, ScriptTablesAreLookedUp)
{
    ShaderTest_AddScript("tables.shader",
                         "table ramp { { 0, 1 } }\n"
                         "table steps { snap { 0, 1 } }\n"
                         "table edges { clamp { 0 1 2 3 } }\n"
                         "table single { clamp { 5 } }\n"
                         "table empty { { } }\n"
                         "table ramp { { 9, 9 } }\n");
    ShaderTest_StartShaders();
    ASSERT_NE(Expr_FindTable("RAMP"), nullptr);
    EXPECT_EQ(Expr_FindTable("ramp")->numValues, 2);   // the second definition is ignored
    EXPECT_EQ(Expr_FindTable("ramp")->index, 0);
    EXPECT_EQ(Expr_FindTable("edges")->index, 2);

    struct Case {
        const char *text;
        float value;
    } cases[] = {
        {"ramp [ 0.25 ]", 0.5f}, {"ramp[1.25]", 0.5f}, {"ramp[0.75]", 0.5f}, {"ramp[-0.25]", 0.5f},
        {"steps[0.25]", 0.0f}, {"steps[0.5]", 1.0f},
        {"edges[2.0]", 3.0f}, {"edges[-1]", 0.0f}, {"edges[0.375]", 1.5f},
        {"single[0.7]", 5.0f}, {"empty[0.5]", 0.0f},
        {"ramp[0.25] * 4", 2.0f}, {"ramp[0.25] - 1", -0.5f}, {"1 - ramp[0.25]", 0.5f},
        {"edges[ramp[0.25] / 2]", 1.0f},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(Eval(c.text), c.value) << c.text;

    tess.shaderTime = 0.25f;
    ShaderExpression e = Compile("ramp [ time ]");
    EXPECT_EQ(Types(e), (std::vector<int>{OP_TIME, OP_TABLE}));
    EXPECT_EQ(e.ops[1].value, 0.0f);
    EXPECT_FLOAT_EQ(Expr_Evaluate(&e, 0), 0.5f);
}

TEST_F(ShaderExprTest, TableValuesBeyondTheLimitAreCut)
{
    std::string text = "table big { {";
    for (int i = 0; i < 1030; i++)
        text += " " + std::to_string(i);
    text += " } }\ntable after { { 7 } }\n";
    ShaderTest_AddScript("big.shader", text);
    const std::string printed = ShaderTest_StartShaders();
    EXPECT_NE(printed.find("WARNING: FUNCTABLE_SIZE hit\n"), std::string::npos);
    ASSERT_NE(Expr_FindTable("big"), nullptr);
    EXPECT_EQ(Expr_FindTable("big")->numValues, 1024);
    EXPECT_EQ(Expr_FindTable("big")->values[1023], 1023.0f);
    ASSERT_NE(Expr_FindTable("after"), nullptr);
    EXPECT_EQ(Expr_FindTable("after")->values[0], 7.0f);
}

TEST_F(ShaderExprTest, ShaderexpPrintsOpsAndResult)
{
    ShaderTest_StartShaders();
    EXPECT_EQ(ShaderTest_Command("shaderexp 2 + 3 * 4"),
              "-----------------------\n5 total ops\n14.000000 result\n------------------\n");
    EXPECT_EQ(ShaderTest_Command("shaderexp 1 + bogus"),
              "-----------------------\n"
              "WARNING: unknown token 'bogus' for arithmetic expression in shader 'dummy'\n"
              "2 total ops\n"
              "WARNING: shader dummy has numOps < 2 for binary operator +\n"
              "0.000000 result\n------------------\n");
}

}  // namespace
