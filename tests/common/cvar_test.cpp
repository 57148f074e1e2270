// Console variables: registration, the flag rules of a set, latching,
// mirrors, the console fallback, info strings and the cvar commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fs_tree.h"
#include "support/test_support.h"

namespace {

class CvarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEngine_Init();
        cvarChangedFlags = 0;
    }
};

std::string Console(const std::string &line)
{
    Test_StartPrintCapture();
    Cbuf_AddText((line + "\n").c_str());
    Cbuf_RunBuffer();
    return Test_StopPrintCapture();
}

std::string Applied(const char *name, const char *value, int force)
{
    Test_StartPrintCapture();
    Cvar_ApplyValue(name, value, force);
    return Test_StopPrintCapture();
}

bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// The engine bring-up may register cvars of its own (memory sizes): counts
// are taken relative to what exists before a test adds its own.
int cvarsSeen;
void CountCvar(const char *) { cvarsSeen++; }
int CvarCount()
{
    cvarsSeen = 0;
    Cvar_ForEachName(CountCvar);
    return cvarsSeen;
}

std::string Counts(int total, int indexes)
{
    return "\n" + std::to_string(total) + " total cvars\n" + std::to_string(indexes) +
           " cvar indexes\n";
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration

TEST_F(CvarTest, RegistrationCreatesAndReads)
{
    cvarEntry_t *v = Cvar_Get("test_speed", "320.5", CVF_ARCHIVE);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->name, "test_speed");
    EXPECT_STREQ(v->value, "320.5");
    EXPECT_STREQ(v->defaultText, "320.5");
    EXPECT_EQ(v->pendingText, nullptr);
    EXPECT_EQ(v->flags, CVF_ARCHIVE);
    EXPECT_EQ(v->changed, 1);
    EXPECT_EQ(v->changeCount, 1);
    EXPECT_FLOAT_EQ(v->floatValue, 320.5f);
    EXPECT_EQ(v->intValue, 320);
    EXPECT_EQ(cvarChangedFlags, 0);   // a creation marks nothing

    struct Case {
        const char *text;
        float f;
        int i;
    } numbers[] = {
        {"", 0, 0}, {"abc", 0, 0}, {"-7", -7, -7}, {"12abc", 12, 12}, {"  3.75", 3.75f, 3},
        {"1e2", 100, 1},
    };
    for (const Case &c : numbers) {
        Cvar_SetForced("test_speed", c.text);
        EXPECT_FLOAT_EQ(v->floatValue, c.f) << c.text;
        EXPECT_EQ(v->intValue, c.i) << c.text;
    }
}

TEST_F(CvarTest, LookupsIgnoreCaseAndKeepTheFirstSpelling)
{
    cvarEntry_t *cheats = Cvar_Lookup("sv_cheats");
    ASSERT_NE(cheats, nullptr);
    EXPECT_EQ(Cvar_Get("SV_CHEATS", "1", 0), cheats);
    EXPECT_STREQ(cheats->name, "sv_cheats");
    EXPECT_EQ(cheats->flags, CVF_ROM | CVF_SYSTEMINFO);
    EXPECT_EQ(Cvar_Lookup("Sv_Cheats"), cheats);

    cvarEntry_t *a = Cvar_Get("MixedCase", "x", 0);
    EXPECT_EQ(Cvar_Get("mixedcase", "x", 0), a);
    EXPECT_STREQ(a->name, "MixedCase");
}

TEST_F(CvarTest, HashOfNames)
{
    // Sum of lower-cased signed characters times (position + 119), low byte.
    EXPECT_EQ(Cvar_HashName("a"), (97 * 119) & 255);
    EXPECT_EQ(Cvar_HashName("ab"), (97 * 119 + 98 * 120) & 255);
    EXPECT_EQ(Cvar_HashName("AB"), Cvar_HashName("ab"));
    EXPECT_EQ(Cvar_HashName(""), 0);
    EXPECT_EQ(Cvar_HashName("\xe9"), (-23 * 119) & 255);
    EXPECT_EQ(Cvar_HashName("x\xc9"), (120 * 119 + -55 * 120) & 255);
}

TEST_F(CvarTest, RegistrationFaults)
{
    std::string message;
    EXPECT_EQ(Test_CatchError([] { Cvar_Get(nullptr, "1", 0); }, &message), ERRLVL_FATAL);
    EXPECT_TRUE(Contains(message, "Cvar_Get: NULL parameter"));
    EXPECT_EQ(Test_CatchError([] { Cvar_Get("x", nullptr, 0); }, &message), ERRLVL_FATAL);
    EXPECT_TRUE(Contains(message, "Cvar_Get: NULL parameter"));

    const char *bad[] = {"a\\b", "a\"b", "a;b", ""};
    for (const char *name : bad) {
        Test_StartPrintCapture();
        cvarEntry_t *v = Cvar_Get(name, "5", 0);
        std::string out = Test_StopPrintCapture();
        EXPECT_EQ(out, std::string("invalid cvar name string: ") + name + "\n");
        EXPECT_STREQ(v->name, "BADNAME");
    }
    EXPECT_EQ(Cvar_Lookup("a;b"), nullptr);

    // Sets validate the name the same way.
    std::string out = Applied("semi;colon", "1", 1);
    EXPECT_TRUE(Contains(out, "invalid cvar name string: semi;colon\n"));
    EXPECT_STREQ(Cvar_StringValue("BADNAME"), "1");
}

TEST_F(CvarTest, TableFullIsFatal)
{
    std::string message;
    int level = Test_CatchError(
        [] {
            char name[32];
            for (int i = 0; i < MAX_CVARS + 1; i++) {
                Com_sprintf(name, sizeof(name), "filler%d", i);
                Cvar_Get(name, "0", 0);
            }
        },
        &message);
    EXPECT_EQ(level, ERRLVL_FATAL);
    EXPECT_TRUE(Contains(message, "MAX_CVARS"));
}

TEST_F(CvarTest, SecondRegistrationMergesFlagsAndKeepsTheFirstDefault)
{
    cvarEntry_t *v = Cvar_Get("reg", "1", CVF_ARCHIVE);
    Cvar_SetForced("reg", "5");
    EXPECT_EQ(Cvar_Get("reg", "2", CVF_USERINFO), v);
    EXPECT_EQ(v->flags, CVF_ARCHIVE | CVF_USERINFO);
    EXPECT_STREQ(v->defaultText, "1");
    EXPECT_STREQ(v->value, "5");

    // Developers hear about the second default.
    Cvar_Get("developer", "1", CVF_TEMP);
    Test_StartPrintCapture();
    Cvar_Get("reg", "3", 0);
    Cvar_Get("reg", "1", 0);    // the same default: silent
    Cvar_Get("reg", "", 0);     // no default: silent
    std::string out = Test_StopPrintCapture();
    EXPECT_EQ(out, "Warning: cvar \"reg\" given initial values: \"1\" and \"3\"\n");
    EXPECT_STREQ(v->defaultText, "1");

    // An empty stored default takes the next one given.
    cvarEntry_t *e = Cvar_Get("emptydef", "", 0);
    Cvar_Get("emptydef", "", 0);
    EXPECT_STREQ(e->defaultText, "");
    Cvar_Get("emptydef", "9", 0);
    EXPECT_STREQ(e->defaultText, "9");
    EXPECT_STREQ(e->value, "");
}

TEST_F(CvarTest, UserCreatedCvarTakesTheCodesDefaultButKeepsItsValue)
{
    Console("set foo 1");
    cvarEntry_t *v = Cvar_Lookup("foo");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->flags, CVF_USER_CREATED);
    EXPECT_STREQ(v->defaultText, "1");
    EXPECT_EQ(cvarChangedFlags, 0);

    EXPECT_EQ(Cvar_Get("foo", "0", CVF_ARCHIVE), v);
    EXPECT_STREQ(v->value, "1");
    EXPECT_STREQ(v->defaultText, "0");
    EXPECT_EQ(v->flags, CVF_ARCHIVE);
    EXPECT_TRUE(cvarChangedFlags & CVF_ARCHIVE);   // the next frame writes the configuration

    // A registration with an empty default leaves it user-created.
    Console("set bar 2");
    cvarEntry_t *b = Cvar_Get("bar", "", CVF_TEMP);
    EXPECT_EQ(b->flags, CVF_USER_CREATED | CVF_TEMP);
    EXPECT_STREQ(b->defaultText, "2");
}

// ---------------------------------------------------------------------------
// Setting under the flag rules

TEST_F(CvarTest, ProtectedCvarsRefuseUnforcedSets)
{
    Cvar_SetForced("sv_cheats", "0");
    struct Case {
        const char *name;
        int flags;
        const char *message;
    } cases[] = {
        {"prot_rom", CVF_ROM, "prot_rom is read only.\n"},
        {"prot_init", CVF_INIT, "prot_init is write protected.\n"},
        {"prot_cheat", CVF_CHEAT, "prot_cheat is cheat protected.\n"},
        {"prot_both", CVF_ROM | CVF_CHEAT, "prot_both is read only.\n"},
    };
    for (const Case &c : cases) {
        cvarEntry_t *v = Cvar_Get(c.name, "a", c.flags | CVF_ARCHIVE);
        cvarChangedFlags = 0;
        EXPECT_EQ(Applied(c.name, "b", 0), c.message);
        EXPECT_STREQ(v->value, "a");
        EXPECT_EQ(v->changeCount, 1);
        // Refused, yet marked.
        EXPECT_EQ(cvarChangedFlags, v->flags);

        EXPECT_EQ(Applied(c.name, "b", 1), "");
        EXPECT_STREQ(v->value, "b");
        EXPECT_EQ(v->changeCount, 2);
        EXPECT_EQ(v->intValue, 0);
    }

    // Cheats allowed: a cheat cvar takes unforced sets.
    Cvar_SetForced("sv_cheats", "1");
    EXPECT_EQ(Applied("prot_cheat", "c", 0), "");
    EXPECT_STREQ(Cvar_StringValue("prot_cheat"), "c");
}

TEST_F(CvarTest, SettingTheCurrentValueChangesNothing)
{
    cvarEntry_t *v = Cvar_Get("same", "abc", CVF_ARCHIVE);
    v->changed = 0;
    Cvar_SetChecked("same", "abc");
    Cvar_SetForced("same", "abc");
    EXPECT_EQ(v->changeCount, 1);
    EXPECT_EQ(v->changed, 0);
    EXPECT_EQ(cvarChangedFlags, 0);

    // Comparison is case-sensitive.
    Cvar_SetChecked("same", "ABC");
    EXPECT_EQ(v->changeCount, 2);
    EXPECT_EQ(v->changed, 1);
    EXPECT_STREQ(v->value, "ABC");
    EXPECT_EQ(cvarChangedFlags, CVF_ARCHIVE);
}

TEST_F(CvarTest, UnknownNamesAreCreatedBySetsOnly)
{
    EXPECT_EQ(Cvar_ApplyValue("ghost", nullptr, 0), nullptr);
    EXPECT_EQ(Cvar_Lookup("ghost"), nullptr);
    EXPECT_EQ(Cvar_ApplyValue(nullptr, "1", 1), nullptr);

    cvarEntry_t *u = Cvar_ApplyValue("made_unforced", "4", 0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->flags, CVF_USER_CREATED);
    EXPECT_STREQ(u->defaultText, "4");
    cvarEntry_t *f = Cvar_ApplyValue("made_forced", "5", 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->flags, 0);
    EXPECT_EQ(f->intValue, 5);
}

TEST_F(CvarTest, LatchedChangesWaitForTheNextRegistration)
{
    cvarEntry_t *v = Cvar_Get("latched", "1", CVF_LATCH);
    EXPECT_EQ(Applied("latched", "2", 0), "latched will be changed upon restarting.\n");
    EXPECT_STREQ(v->value, "1");
    EXPECT_EQ(v->intValue, 1);
    EXPECT_FLOAT_EQ(v->floatValue, 1.0f);
    ASSERT_NE(v->pendingText, nullptr);
    EXPECT_STREQ(v->pendingText, "2");
    EXPECT_EQ(v->changeCount, 2);

    // The same pending value again is nothing new; another one replaces it.
    EXPECT_EQ(Applied("latched", "2", 0), "");
    EXPECT_EQ(v->changeCount, 2);
    EXPECT_EQ(Applied("latched", "3", 0), "latched will be changed upon restarting.\n");
    EXPECT_STREQ(v->pendingText, "3");

    // The console shows the waiting value.
    std::string out = Console("latched");
    EXPECT_EQ(out, "\"latched\" is:\"1^7\" default:\"1^7\"\nlatched: \"3\"\n");

    EXPECT_EQ(Cvar_Get("latched", "1", CVF_LATCH), v);
    EXPECT_EQ(v->pendingText, nullptr);
    EXPECT_STREQ(v->value, "3");
    EXPECT_EQ(v->intValue, 3);

    // A forced set drops the pending value.
    Cvar_SetChecked("latched", "8");
    Cvar_SetForced("latched", "9");
    EXPECT_EQ(v->pendingText, nullptr);
    EXPECT_STREQ(v->value, "9");
    Cvar_Get("latched", "1", CVF_LATCH);
    EXPECT_STREQ(v->value, "9");

    // A set to the pending value, even forced, is nothing new: it stays
    // pending until the registration.
    Cvar_SetChecked("latched", "10");
    Cvar_SetForced("latched", "10");
    EXPECT_STREQ(v->value, "9");
    ASSERT_NE(v->pendingText, nullptr);
    EXPECT_STREQ(v->pendingText, "10");
    Cvar_Get("latched", "1", CVF_LATCH);
    EXPECT_STREQ(v->value, "10");
    EXPECT_EQ(v->pendingText, nullptr);
}

TEST_F(CvarTest, NumbersDefaultsAndCheatReset)
{
    cvarEntry_t *v = Cvar_Get("num", "0", 0);
    Cvar_SetNumber("num", 3.0f);
    EXPECT_STREQ(v->value, "3");
    Cvar_SetNumber("num", -2.5f);
    EXPECT_STREQ(v->value, "-2.500000");
    Cvar_SetNumber("num", 1e10f);
    EXPECT_STREQ(v->value, "10000000000.000000");
    Cvar_SetNumber("num", -0.0f);
    EXPECT_STREQ(v->value, "0");

    Cvar_Get("prot", "d", CVF_ROM);
    Cvar_SetForced("prot", "x");
    Test_StartPrintCapture();
    Cvar_RestoreDefault("prot");
    EXPECT_EQ(Test_StopPrintCapture(), "prot is read only.\n");
    EXPECT_STREQ(Cvar_StringValue("prot"), "x");
    Cvar_RestoreDefaultForced("prot");
    EXPECT_STREQ(Cvar_StringValue("prot"), "d");
    Cvar_RestoreDefault("nosuch");
    EXPECT_EQ(Cvar_Lookup("nosuch"), nullptr);

    cvarEntry_t *c = Cvar_Get("cheaty", "1", CVF_CHEAT);
    cvarEntry_t *cl = Cvar_Get("cheaty_latched", "1", CVF_CHEAT | CVF_LATCH);
    cvarEntry_t *plain = Cvar_Get("plain", "1", 0);
    Cvar_SetForced("cheaty", "7");
    Cvar_SetChecked("cheaty_latched", "4");
    Cvar_SetForced("plain", "7");
    Cvar_ResetCheats();
    EXPECT_STREQ(c->value, "1");
    EXPECT_EQ(cl->pendingText, nullptr);
    EXPECT_STREQ(cl->value, "1");
    EXPECT_STREQ(plain->value, "7");
}

TEST_F(CvarTest, ReadersByName)
{
    EXPECT_EQ(Cvar_FloatValue("missing"), 0.0f);
    EXPECT_EQ(Cvar_IntValue("missing"), 0);
    EXPECT_STREQ(Cvar_StringValue("missing"), "");
    EXPECT_EQ(Cvar_FlagsOf("missing"), -1);
    EXPECT_EQ(Cvar_Lookup(nullptr), nullptr);
    EXPECT_EQ(Cvar_Lookup(""), nullptr);

    Cvar_Get("reader", "12.5 text", CVF_SERVERINFO);
    EXPECT_FLOAT_EQ(Cvar_FloatValue("READER"), 12.5f);
    EXPECT_EQ(Cvar_IntValue("reader"), 12);
    EXPECT_STREQ(Cvar_StringValue("reader"), "12.5 text");
    EXPECT_EQ(Cvar_FlagsOf("reader"), CVF_SERVERINFO);

    char small[5];
    Cvar_CopyStringValue("reader", small, sizeof(small));
    EXPECT_STREQ(small, "12.5");
    Cvar_CopyStringValue("missing", small, sizeof(small));
    EXPECT_STREQ(small, "");
}

// ---------------------------------------------------------------------------
// Mirrors

TEST_F(CvarTest, MirrorsRefreshOnlyWhenTheChangeCountMoved)
{
    cvarMirror_t m;
    memset(&m, 0x55, sizeof(m));
    Cvar_LinkMirror(&m, "mirrored", "42.5", 0);
    cvarEntry_t *v = Cvar_Lookup("mirrored");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Cvar_Get("mirrored", "", 0), v);
    EXPECT_EQ(m.changeCount, 1);
    EXPECT_STREQ(m.text, "42.5");
    EXPECT_EQ(m.intValue, 42);
    EXPECT_FLOAT_EQ(m.floatValue, 42.5f);

    // A module scribbling on its copy is not undone while nothing changed.
    m.text[0] = 'X';
    Cvar_Update(&m);
    EXPECT_EQ(m.text[0], 'X');
    Cvar_SetForced("mirrored", "7");
    Cvar_Update(&m);
    EXPECT_STREQ(m.text, "7");
    EXPECT_EQ(m.changeCount, 2);

    // Null mirror: registration only.
    Cvar_LinkMirror(nullptr, "unmirrored", "1", CVF_ARCHIVE);
    EXPECT_EQ(Cvar_FlagsOf("unmirrored"), CVF_ARCHIVE);

    // The longest value a mirror holds.
    std::string longest(255, 'v');
    Cvar_SetForced("mirrored", longest.c_str());
    Cvar_Update(&m);
    EXPECT_EQ(std::string(m.text), longest);
}

TEST_F(CvarTest, MirrorErrorsAreDropErrors)
{
    std::string message;
    std::string value(300, 'w');
    Cvar_Get("toolong", value.c_str(), 0);
    static cvarMirror_t m;
    int level = Test_CatchError([] { Cvar_LinkMirror(&m, "toolong", "", 0); }, &message);
    EXPECT_EQ(level, ERRLVL_DROP);
    EXPECT_TRUE(Contains(message, "Cvar_Update: src " + value +
                                      " length 300 exceeds MAX_CVAR_VALUE_STRING"))
        << message;

    std::string exact(256, 'e');
    Cvar_SetForced("toolong", exact.c_str());
    EXPECT_EQ(Test_CatchError([] { Cvar_Update(&m); }), ERRLVL_DROP);

    const int badHandles[] = {-1, -100000, MAX_CVARS, 1 << 30};
    for (int handle : badHandles) {
        m.handle = handle;
        level = Test_CatchError([] { Cvar_Update(&m); }, &message);
        EXPECT_EQ(level, ERRLVL_DROP) << handle;
        EXPECT_TRUE(Contains(message, "Cvar_Update: handle out of range"));
    }
}

// ---------------------------------------------------------------------------
// The console fallback

TEST_F(CvarTest, ConsoleShowsAndSetsCvars)
{
    Cvar_Get("shown", "dflt", 0);
    Cvar_SetForced("shown", "val");
    EXPECT_EQ(Console("shown"), "\"shown\" is:\"val^7\" default:\"dflt^7\"\n");
    EXPECT_EQ(Console("SHOWN new words"), "");
    EXPECT_STREQ(Cvar_StringValue("shown"), "new");   // argument 1 only

    // Long values are shortened for display.
    std::string longValue;
    for (int i = 0; i < 100; i++)
        longValue += (char)('a' + i % 26);
    Cvar_SetForced("shown", longValue.c_str());
    std::string expect = "\"shown\" is:\"" + longValue.substr(0, 28) + " ... " +
                         longValue.substr(100 - 29) + "^7\" default:\"dflt^7\"\n";
    EXPECT_EQ(Console("shown"), expect);

    // Refusals print their rule.
    Cvar_Get("ro", "1", CVF_ROM);
    EXPECT_EQ(Console("ro 2"), "ro is read only.\n");

    // Not a cvar: not handled.
    Cmd_ParseLine("not_a_cvar 1");
    EXPECT_EQ(Cvar_HandleCommand(), 0);
}

// ---------------------------------------------------------------------------
// Info strings

TEST_F(CvarTest, InfoStringsGatherCvarsByFlag)
{
    Cvar_Get("u_first", "1", CVF_USERINFO);
    Cvar_Get("s_only", "2", CVF_SERVERINFO);
    Cvar_Get("u_second", "3", CVF_USERINFO | CVF_SERVERINFO);
    Cvar_Get("none", "4", 0);

    EXPECT_STREQ(Cvar_BuildInfo(CVF_USERINFO), "\\u_first\\1\\u_second\\3");
    EXPECT_STREQ(Cvar_BuildBigInfo(CVF_USERINFO), "\\u_second\\3\\u_first\\1");
    EXPECT_STREQ(Cvar_BuildInfo(CVF_SERVERINFO), "\\s_only\\2\\u_second\\3");
    // sv_cheats is system info.
    EXPECT_STREQ(Cvar_BuildInfo(CVF_SYSTEMINFO), "\\sv_cheats\\1");
    EXPECT_STREQ(Cvar_BuildInfo(CVF_USERINFO | CVF_SYSTEMINFO),
                 "\\sv_cheats\\1\\u_first\\1\\u_second\\3");
    EXPECT_STREQ(Cvar_BuildInfo(CVF_NORESTART), "");

    char small[12];
    Cvar_CopyInfo(CVF_USERINFO, small, sizeof(small));
    EXPECT_STREQ(small, "\\u_first\\1\\");

    // Values the info setters refuse stay out; the rest still goes in.
    Cvar_SetForced("u_second", "a;b");
    Test_StartPrintCapture();
    std::string info = Cvar_BuildInfo(CVF_USERINFO);
    Test_StopPrintCapture();
    EXPECT_EQ(info, "\\u_first\\1");
}

TEST_F(CvarTest, InfoStringsStayWithinTheirBuffers)
{
    char name[32];
    std::string value(100, 'v');
    for (int i = 0; i < 20; i++) {
        Com_sprintf(name, sizeof(name), "big%02d", i);
        Cvar_Get(name, value.c_str(), CVF_USERINFO);
    }
    Test_StartPrintCapture();
    const char *info = Cvar_BuildInfo(CVF_USERINFO);
    Test_StopPrintCapture();
    EXPECT_LT(strlen(info), (size_t)MAX_INFO_CHARS);
    const char *big = Cvar_BuildBigInfo(CVF_USERINFO);
    EXPECT_EQ(strlen(big), 20u * (1 + 5 + 1 + 100));
}

// ---------------------------------------------------------------------------
// Commands

TEST_F(CvarTest, ToggleAndReset)
{
    Cvar_Get("tog", "0", 0);
    Console("toggle tog");
    EXPECT_STREQ(Cvar_StringValue("tog"), "1");
    Console("toggle tog");
    EXPECT_STREQ(Cvar_StringValue("tog"), "0");
    Cvar_SetForced("tog", "-5.5");
    Console("toggle tog");
    EXPECT_STREQ(Cvar_StringValue("tog"), "0");
    Cvar_SetForced("tog", "0.9");   // integer part 0
    Console("toggle tog");
    EXPECT_STREQ(Cvar_StringValue("tog"), "1");
    EXPECT_EQ(Console("toggle"), "usage: toggle <variable>\n");
    EXPECT_EQ(Console("toggle tog extra"), "usage: toggle <variable>\n");

    Cvar_Get("ro_tog", "0", CVF_ROM);
    EXPECT_EQ(Console("toggle ro_tog"), "ro_tog is read only.\n");

    Cvar_SetForced("tog", "9");
    Console("reset tog");
    EXPECT_STREQ(Cvar_StringValue("tog"), "0");
    EXPECT_EQ(Console("reset"), "usage: reset <variable>\n");
    EXPECT_EQ(Console("reset a b"), "usage: reset <variable>\n");
}

TEST_F(CvarTest, SetJoinsItsValueWords)
{
    Console("set greeting hello there  \"big world\"");
    EXPECT_STREQ(Cvar_StringValue("greeting"), "hello there big world");
    EXPECT_EQ(Cvar_FlagsOf("greeting"), CVF_USER_CREATED);
    EXPECT_EQ(Console("set"), "usage: set <variable> <value>\n");
    EXPECT_EQ(Console("set onlyname"), "usage: set <variable> <value>\n");
    EXPECT_EQ(Cvar_Lookup("onlyname"), nullptr);
    Console("set empty \"\"");
    EXPECT_STREQ(Cvar_StringValue("empty"), "");
    ASSERT_NE(Cvar_Lookup("empty"), nullptr);
}

TEST_F(CvarTest, SetLeavesOutWordsPastTheLimit)
{
    // Words of 99 characters count 100 each: ten fit (1000), the eleventh
    // would reach 1100 and is left out with all that follow.
    std::string word(99, 'w');
    std::string line = "set longset";
    for (int i = 0; i < 12; i++)
        line += " " + word;
    Cbuf_ExecuteText(EXECWHEN_NOW, line.c_str());
    std::string expect = word;
    for (int i = 1; i < 10; i++)
        expect += " " + word;
    EXPECT_EQ(std::string(Cvar_StringValue("longset")), expect);

    // 1020 characters plus its blank: 1021 stays below 1022.
    std::string w1020(1020, 'a');
    Cbuf_ExecuteText(EXECWHEN_NOW, ("set edge " + w1020).c_str());
    EXPECT_EQ(std::string(Cvar_StringValue("edge")), w1020);
    std::string w1021(1021, 'b');
    Cbuf_ExecuteText(EXECWHEN_NOW, ("set edge " + w1021).c_str());
    EXPECT_STREQ(Cvar_StringValue("edge"), "");

    // A cut never leaves a trailing blank.
    Cbuf_ExecuteText(EXECWHEN_NOW, ("set cut x " + w1021).c_str());
    EXPECT_STREQ(Cvar_StringValue("cut"), "x");
}

TEST_F(CvarTest, SetVariantsAddTheirFlag)
{
    struct Case {
        const char *command;
        int flag;
    } cases[] = {{"setu", CVF_USERINFO}, {"sets", CVF_SERVERINFO}, {"seta", CVF_ARCHIVE}};
    for (const Case &c : cases) {
        std::string name = std::string("via_") + c.command;
        cvarChangedFlags = 0;
        Console(std::string(c.command) + " " + name + " 5");
        EXPECT_EQ(Cvar_FlagsOf(name.c_str()), CVF_USER_CREATED | c.flag) << c.command;
        EXPECT_STREQ(Cvar_StringValue(name.c_str()), "5");
        // The newly added flag is marked even though creating marks nothing.
        EXPECT_EQ(cvarChangedFlags, c.flag);

        std::string usage = std::string("usage: ") + c.command + " <variable> <value>\n";
        EXPECT_EQ(Console(c.command), usage);
        EXPECT_EQ(Console(std::string(c.command) + " a"), usage);
        EXPECT_EQ(Console(std::string(c.command) + " a b c"), usage);
        EXPECT_EQ(Cvar_Lookup("a"), nullptr);
    }

    // seta on an existing cvar whose value does not change still marks the
    // archive for writing.
    Cvar_Get("keepme", "1", 0);
    cvarChangedFlags = 0;
    Console("seta keepme 1");
    EXPECT_EQ(Cvar_FlagsOf("keepme"), CVF_ARCHIVE);
    EXPECT_EQ(cvarChangedFlags, CVF_ARCHIVE);
    cvarChangedFlags = 0;
    Console("seta keepme 1");
    EXPECT_EQ(cvarChangedFlags, 0);

    // A refused set still gets the flag.
    Cvar_Get("ro_seta", "1", CVF_ROM);
    EXPECT_EQ(Console("seta ro_seta 2"), "ro_seta is read only.\n");
    EXPECT_TRUE(Cvar_FlagsOf("ro_seta") & CVF_ARCHIVE);
}

TEST_F(CvarTest, CvarListShowsFlagsAndCounts)
{
    int baseline = CvarCount();
    Cvar_Get("cl_alpha", "a", CVF_SERVERINFO | CVF_USERINFO | CVF_ROM | CVF_INIT | CVF_ARCHIVE |
                                  CVF_LATCH | CVF_CHEAT);
    Cvar_Get("cl_beta", "b", CVF_ARCHIVE);
    Cvar_Get("other", "c", 0);

    std::string all = Console("cvarlist");
    EXPECT_TRUE(Contains(all, "SURIALC cl_alpha \"a\"\n"));
    EXPECT_TRUE(Contains(all, "    A   cl_beta \"b\"\n"));
    EXPECT_TRUE(Contains(all, "        other \"c\"\n"));
    EXPECT_TRUE(Contains(all, "  R     sv_cheats \"1\"\n"));
    // Newest first.
    EXPECT_LT(all.find("other"), all.find("cl_beta"));
    std::string counts = Counts(baseline + 3, baseline + 3);
    EXPECT_TRUE(Contains(all, counts)) << all;

    std::string one = Console("cvarlist other");
    EXPECT_EQ(one, "        other \"c\"\n" + counts);

    // Wildcards, in any case; the totals still count every cvar.
    std::string some = Console("cvarlist cl_*");
    EXPECT_EQ(some, "    A   cl_beta \"b\"\nSURIALC cl_alpha \"a\"\n" + counts);
    EXPECT_EQ(Console("cvarlist CL_B*"), "    A   cl_beta \"b\"\n" + counts);
    EXPECT_EQ(Console("cvarlist nomatch*"), counts);
}

TEST_F(CvarTest, CvarRestartResetsRemovesAndKeeps)
{
    int baseline = CvarCount();
    cvarEntry_t *archived = Cvar_Get("arch", "def", CVF_ARCHIVE);
    cvarEntry_t *norestart = Cvar_Get("keep", "k", CVF_NORESTART);
    cvarEntry_t *init = Cvar_Get("initvar", "i", CVF_INIT);
    cvarEntry_t *latched = Cvar_Get("lat", "l", CVF_LATCH);
    Cvar_SetForced("arch", "changed");
    Cvar_SetForced("keep", "changed");
    Cvar_SetForced("initvar", "changed");
    Cvar_SetForced("sv_cheats", "0");
    Cvar_SetChecked("lat", "pending");
    Console("set madeup 5");
    cvarEntry_t *madeup = Cvar_Lookup("madeup");
    ASSERT_NE(madeup, nullptr);

    Console("cvar_restart");

    EXPECT_STREQ(archived->value, "def");
    EXPECT_STREQ(norestart->value, "changed");
    EXPECT_STREQ(init->value, "changed");
    EXPECT_STREQ(Cvar_StringValue("sv_cheats"), "0");
    EXPECT_STREQ(latched->value, "l");
    EXPECT_EQ(latched->pendingText, nullptr);
    EXPECT_EQ(Cvar_Lookup("madeup"), nullptr);

    // The removed record stays readable for whoever kept it, as empty.
    EXPECT_STREQ(madeup->value, "");
    EXPECT_EQ(madeup->intValue, 0);

    // Lists and counts: the slot is not reused.
    std::string list = Console("cvarlist");
    EXPECT_FALSE(Contains(list, "madeup"));
    EXPECT_TRUE(Contains(list, Counts(baseline + 4, baseline + 5))) << list;

    // The name can be created anew, in a new slot.
    Console("set madeup 6");
    cvarEntry_t *again = Cvar_Lookup("madeup");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, madeup);
    EXPECT_STREQ(again->value, "6");
}

TEST_F(CvarTest, MirrorOfARemovedCvarIsLeftAlone)
{
    Console("set gone 12");
    static cvarMirror_t m;
    Cvar_LinkMirror(&m, "gone", "", 0);
    EXPECT_STREQ(m.text, "12");
    Console("cvar_restart");
    m.changeCount = -1;
    EXPECT_EQ(Test_CatchError([] { Cvar_Update(&m); }), -1);
    EXPECT_STREQ(m.text, "12");
}

namespace {
std::vector<std::string> cvarNames;
void CollectCvarName(const char *name) { cvarNames.push_back(name); }
}  // namespace

TEST_F(CvarTest, ForEachNameWalksNewestFirst)
{
    Cvar_Get("older", "1", 0);
    Cvar_Get("newer", "1", 0);
    cvarNames.clear();
    Cvar_ForEachName(CollectCvarName);
    ASSERT_EQ((int)cvarNames.size(), CvarCount());
    EXPECT_EQ(cvarNames[0], "newer");
    EXPECT_EQ(cvarNames[1], "older");
    EXPECT_EQ(cvarNames.back(), "sv_cheats");   // the first registered
}

// ---------------------------------------------------------------------------
// Archive writing over a real data tree

namespace {

class CvarArchiveTest : public FsTreeTest {
protected:
    void SetUp() override
    {
        FsTreeTest::SetUp();
        Start();
        cvarChangedFlags = 0;
    }

    // Cvar_WriteArchived into a file of the home game directory; returns
    // the file's text and leaves what was printed in *printed.
    std::string WriteArchive(std::string *printed = nullptr)
    {
        int f = FS_FOpenFileWrite("archive.cfg");
        EXPECT_NE(f, 0);
        Test_StartPrintCapture();
        Cvar_WriteArchived(f);
        std::string out = Test_StopPrintCapture();
        if (printed)
            *printed = out;
        FS_CloseHandle(f);
        return Test_ReadFile(home + "/basej3/archive.cfg");
    }

    // Only the lines of the cvars a test made, in file order.
    static std::vector<std::string> LinesFor(const std::string &text, const std::string &prefix)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? end : end - start);
            if (line.compare(0, 5 + prefix.size(), "seta " + prefix) == 0)
                lines.push_back(line);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return lines;
    }
};

int boomRuns;
void Boom_f(void) { boomRuns++; }

}  // namespace

TEST_F(CvarArchiveTest, ArchivedCvarsAreWrittenNewestFirst)
{
    Cvar_Get("t_old", "1", CVF_ARCHIVE);
    Cvar_Get("t_plain", "2", 0);
    Cvar_Get("t_latched", "3", CVF_ARCHIVE | CVF_LATCH);
    Cvar_SetChecked("t_latched", "30");
    Cvar_Get("t_new", "with blanks; and a semicolon // not a comment", CVF_ARCHIVE);
    Cvar_Get("t_empty", "", CVF_ARCHIVE);

    std::string printed;
    std::string text = WriteArchive(&printed);
    EXPECT_EQ(printed, "");
    std::vector<std::string> expect = {
        "seta t_empty \"\"",
        "seta t_new \"with blanks; and a semicolon // not a comment\"",
        "seta t_latched \"30\"",   // the waiting value
        "seta t_old \"1\"",
    };
    EXPECT_EQ(LinesFor(text, "t_"), expect);

    // Read back, the file restores every value.
    Cvar_SetForced("t_old", "x");
    Cvar_SetForced("t_new", "x");
    Cvar_SetForced("t_empty", "x");
    Cbuf_AddText("exec archive\n");
    Cbuf_RunBuffer();
    EXPECT_STREQ(Cvar_StringValue("t_old"), "1");
    EXPECT_STREQ(Cvar_StringValue("t_new"), "with blanks; and a semicolon // not a comment");
    EXPECT_STREQ(Cvar_StringValue("t_empty"), "");
}

TEST_F(CvarArchiveTest, OverlongLinesAreLeftOutWithAWarning)
{
    // Name and value together: 1014 characters are written, 1015 are not.
    std::string name = "t_long";
    std::string fits(1014 - name.size(), 'f');
    std::string tooLong(1015 - name.size(), 'g');
    Cvar_Get("t_long", fits.c_str(), CVF_ARCHIVE);
    Cvar_Get("t_toolong", "", CVF_ARCHIVE);
    Cvar_SetForced("t_toolong", (tooLong + "g").c_str());  // "t_toolong" is 3 longer: 1018
    Cvar_Get("t_edge", std::string(1015 - 6, 'e').c_str(), CVF_ARCHIVE);  // exactly 1015

    std::string printed;
    std::string text = WriteArchive(&printed);
    std::vector<std::string> lines = LinesFor(text, "t_");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "seta t_long \"" + fits + "\"");
    EXPECT_EQ(lines[0].size() + 1, 1023u);   // still one buffered line
    EXPECT_TRUE(Contains(printed,
                         "^3WARNING: value of variable \"t_toolong\" too long to write to file\n"));
    EXPECT_TRUE(Contains(printed,
                         "^3WARNING: value of variable \"t_edge\" too long to write to file\n"));

    // The written line comes back whole through the buffer.
    Cvar_SetForced("t_long", "x");
    Cbuf_AddText("exec archive\n");
    Cbuf_RunBuffer();
    EXPECT_EQ(std::string(Cvar_StringValue("t_long")), fits);
}

TEST_F(CvarArchiveTest, QuotesAndLineBreaksCannotInjectCommands)
{
    Cmd_AddCommand("boom", Boom_f);
    // Values that code or a module may set, each trying to break out of its
    // seta line.
    struct Case {
        const char *name;
        const char *value;
        const char *written;
    } cases[] = {
        {"t_quote", "x\";boom;\"", "x;boom;"},
        {"t_lf", "a\nboom", "aboom"},
        {"t_cr", "a\rboom\r", "aboom"},
        {"t_mixed", "\"\r\n\"", ""},
    };
    for (const Case &c : cases) {
        Cvar_Get(c.name, "", CVF_ARCHIVE);
        Cvar_SetForced(c.name, c.value);
    }
    std::string printed;
    std::string text = WriteArchive(&printed);
    for (const Case &c : cases) {
        EXPECT_TRUE(Contains(text, std::string("seta ") + c.name + " \"" + c.written + "\"\n"))
            << c.name;
        EXPECT_TRUE(Contains(printed, std::string("^3WARNING: value of variable \"") + c.name +
                                          "\" written without its quotes and line breaks\n"))
            << c.name;
    }
    // Every line of the file is a seta line with exactly two quotes (the
    // header and bindings aside, none were written here).
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string line = text.substr(start, end - start);
        EXPECT_EQ(line.compare(0, 5, "seta "), 0) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '"'), 2) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos);
        start = end + 1;
    }

    Cbuf_AddText("exec archive\n");
    Cbuf_RunBuffer();
    EXPECT_EQ(boomRuns, 0);
    EXPECT_STREQ(Cvar_StringValue("t_quote"), "x;boom;");
    EXPECT_STREQ(Cvar_StringValue("t_lf"), "aboom");
}

TEST_F(CvarArchiveTest, NamesThatCannotComeBackAsOneWordAreLeftOut)
{
    Cmd_AddCommand("boom", Boom_f);
    // Sets run at once (as a module's or a remote console's line would) can
    // create names holding blanks, line breaks or comment marks.
    const char *names[] = {"t bad", "t\nboom", "t//c", "t/*c", "t\tb"};
    for (const char *name : names) {
        Cvar_Get(name, "1", CVF_ARCHIVE);
    }
    Cvar_Get("t_good", "1", CVF_ARCHIVE);
    std::string printed;
    std::string text = WriteArchive(&printed);
    EXPECT_EQ(LinesFor(text, "t"), (std::vector<std::string>{"seta t_good \"1\""}));
    for (const char *name : names) {
        EXPECT_TRUE(Contains(printed, std::string("^3WARNING: name of variable \"") + name +
                                          "\" cannot be written to file\n"))
            << name;
    }
    Cbuf_AddText("exec archive\n");
    Cbuf_RunBuffer();
    EXPECT_EQ(boomRuns, 0);
}
