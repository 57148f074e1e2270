// The bot library glue: import services, bot slots, console messages and
// snapshot entities, debug polygons, and the routing of the module's calls
// through an export table (a table of the test's own).
#include "sv_harness.h"

#include "botlib/botlib.h"
#include "vm/vm_local.h"

namespace {

class BotGlueTest : public ModuleImageTest {
protected:
    BotGlueTest() : ModuleImageTest("botglue", false) {}

    const BotLibImportTable *Imports() { return SV_BotImports(); }
};

// What the fake library's slots saw.
struct Seen {
    std::string text;
    float number = 0;
    const void *pointers[8] = {};
    int ints[4] = {};
    int calls = 0;
} seen;

int Fake_CharacterLoad(const char *file, float skill)
{
    seen.text = file;
    seen.number = skill;
    seen.calls++;
    return 3;
}
float Fake_CurrentTime(void)
{
    return 2.5f;
}
void Fake_ComposeInitialChat(int handle, const char *type, int context, const char *v0, const char *v1,
                             const char *v2, const char *v3, const char *v4, const char *v5, const char *v6,
                             const char *v7)
{
    seen.ints[0] = handle;
    seen.ints[1] = context;
    seen.text = type;
    const char *vars[8] = {v0, v1, v2, v3, v4, v5, v6, v7};
    for (int i = 0; i < 8; i++)
        seen.pointers[i] = vars[i];
    seen.calls++;
}
void Fake_GoalStackPush(int handle, const BotGoalRecord *goal)
{
    seen.ints[0] = handle;
    seen.pointers[0] = goal;
    seen.calls++;
}
void Fake_Attack(int client)
{
    seen.ints[0] = client;
    seen.calls++;
}
void Fake_Move(int client, const float *dir, float speed)
{
    seen.ints[0] = client;
    seen.pointers[0] = dir;
    seen.number = speed;
    seen.calls++;
}
int Fake_Initialize(void)
{
    return 7;
}
int Fake_Shutdown(void)
{
    return 0;
}
int Fake_TraceAreas(const float *, const float *, int *areas, float (*)[3], int max)
{
    for (int i = 0; i < max; i++)
        areas[i] = i + 1;
    return max;
}

BotLibExportTable FakeTable(void)
{
    BotLibExportTable t{};
    t.ai.characterLoad = Fake_CharacterLoad;
    t.aas.currentTime = Fake_CurrentTime;
    t.aas.traceAreas = Fake_TraceAreas;
    t.ai.composeInitialChat = Fake_ComposeInitialChat;
    t.ai.goalStackPush = Fake_GoalStackPush;
    t.ea.attack = Fake_Attack;
    t.ea.move = Fake_Move;
    t.initialize = Fake_Initialize;
    t.shutdown = Fake_Shutdown;
    return t;
}

}  // namespace

TEST_F(BotGlueTest, CallsGoThroughTheExportTableWithTranslatedArguments)
{
    static BotLibExportTable table = FakeTable();
    sv_botlib = &table;
    sv_botEnable = 1;
    seen = Seen();
    strcpy((char *)image + 100, "bots/test_c.c");
    EXPECT_EQ(Call({GSYS_AI_LOAD_CHARACTER, 100, Bits(3.5f)}), 3);
    EXPECT_EQ(seen.text, "bots/test_c.c");
    EXPECT_FLOAT_EQ(seen.number, 3.5f);

    intptr_t t = Call({GSYS_AAS_TIME});
    float f;
    int32_t bits = (int32_t)t;
    memcpy(&f, &bits, 4);
    EXPECT_FLOAT_EQ(f, 2.5f);

    strcpy((char *)image + 200, "hello");
    strcpy((char *)image + 300, "var1");
    Call({GSYS_AI_INITIAL_CHAT, 4, 200, 9, 0, 300, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(seen.ints[0], 4);
    EXPECT_EQ(seen.ints[1], 9);
    EXPECT_EQ(seen.text, "hello");
    EXPECT_EQ(seen.pointers[0], nullptr);
    EXPECT_EQ(seen.pointers[1], image + 300);
    for (int i = 2; i < 8; i++)
        EXPECT_EQ(seen.pointers[i], nullptr);

    Call({GSYS_AI_PUSH_GOAL, 2, 400});
    EXPECT_EQ(seen.pointers[0], image + 400);
    Call({GSYS_EA_ATTACK, 5});
    EXPECT_EQ(seen.ints[0], 5);
    float dir[3] = {1, 0, 0};
    memcpy(image + 500, dir, 12);
    Call({GSYS_EA_MOVE, 6, 500, Bits(320)});
    EXPECT_EQ(seen.pointers[0], image + 500);
    EXPECT_FLOAT_EQ(seen.number, 320);
    EXPECT_EQ(Call({GSYS_BOTLIB_SETUP}), 7);
    EXPECT_EQ(Call({GSYS_BOTLIB_SHUTDOWN}), 0);
    EXPECT_EQ(Call({GSYS_AAS_TRACE_AREAS, 500, 500, 600, 0, 4}), 4);
    EXPECT_EQ(*(int *)(image + 612), 4);
}

TEST_F(BotGlueTest, RecordsAndListsMustFitTheModulesImage)
{
    static BotLibExportTable table = FakeTable();
    sv_botlib = &table;
    int level;
    std::string message;
    Call({GSYS_AI_PUSH_GOAL, 2, SIZE - 40}, &level, &message);
    EXPECT_EQ(level, ERRLVL_DROP);
    EXPECT_EQ(message, "SV_DispatchGameTrap: call 527: argument 2 is outside the module's memory");
    Call({GSYS_AAS_TRACE_AREAS, 500, 500, SIZE - 8, 0, 4}, &level, &message);
    EXPECT_EQ(level, ERRLVL_DROP);
    Call({GSYS_AI_FREE_CHARACTER, 1}, &level, &message);
    EXPECT_EQ(level, ERRLVL_DROP);
    EXPECT_EQ(message, "SV_BotLibSystemCall: the bot library has no operation for call 501");
}

TEST_F(BotGlueTest, ImportPrintTypes)
{
    struct Case {
        int type;
        const char *printed;
    } cases[] = {
        {1, "text 5\n"}, {2, "^3Warning: text 5\n"}, {3, "^1Error: text 5\n"}, {4, "^1Fatal: text 5\n"},
        {9, "unknown print type\n"},
    };
    for (const Case &c : cases) {
        Test_StartPrintCapture();
        Imports()->print(c.type, "text %d\n", 5);
        EXPECT_EQ(Test_StopPrintCapture(), c.printed);
    }
    std::string message;
    EXPECT_EQ(rig.Catch([&] { Imports()->print(5, "leaving %s\n", "now"); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "^1Exit: leaving now\n");
}

TEST_F(BotGlueTest, DebugPolygonsAndLines)
{
    // The default table has two records, and number 0 is never handed out.
    float points[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(Imports()->polycreate(1, 3, &points[0][0]), 1);
    EXPECT_EQ(Imports()->polycreate(2, 3, &points[0][0]), 0);
    Imports()->polydelete(1);
    int line = Imports()->linecreate();
    EXPECT_EQ(line, 1);
    float start[3] = {0, 0, 0}, end[3] = {0, 0, 100};
    Imports()->lineshow(line, start, end, 4);
    static std::vector<std::vector<float>> drawn;
    static int color;
    drawn.clear();
    SV_BotDebugDraw(
        [](int c, int count, float *p) {
            color = c;
            for (int i = 0; i < count; i++)
                drawn.push_back({p[3 * i], p[3 * i + 1], p[3 * i + 2]});
        },
        0);
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(color, 4);
    EXPECT_EQ(drawn[0], (std::vector<float>{2, 0, 0}));
    EXPECT_EQ(drawn[1], (std::vector<float>{-2, 0, 0}));
    EXPECT_EQ(drawn[2], (std::vector<float>{-2, 0, 100}));
    EXPECT_EQ(drawn[3], (std::vector<float>{2, 0, 100}));
    // Too many points are refused.
    static float many[200][3];
    Imports()->linedelete(line);
    EXPECT_EQ(Imports()->polycreate(1, 200, &many[0][0]), 0);
}

TEST_F(BotGlueTest, BotSlotsMessagesAndSnapshotEntities)
{
    rig.Command("map jx_rooms");
    rig.Command("tg_addbot robo");
    serverClient *bot = &svs.clients[0];
    ASSERT_EQ(bot->state, CS_ACTIVE);
    EXPECT_EQ(bot->netchan.remote.type, ADDR_BOT);
    EXPECT_EQ(bot->rate, 16384);
    EXPECT_STREQ(bot->name, "robo");
    SV_SendReliableText(bot, "print \"first\"");
    SV_SendReliableText(bot, "print \"second\"");
    char buffer[64];
    EXPECT_EQ(SV_BotNextConsoleMessage(0, buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "print \"first\"");
    EXPECT_EQ(SV_BotNextConsoleMessage(0, buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "print \"second\"");
    EXPECT_EQ(SV_BotNextConsoleMessage(0, buffer, sizeof(buffer)), 0);
    EXPECT_EQ(bot->lastPacketTime, svs.time);

    // Its snapshots are built each frame, never sent.
    rig.Frame();
    const clientFrame *frame = &bot->frames[bot->netchan.outSequence & PACKET_MASK];
    ASSERT_GT(frame->entityCount, 0);
    EXPECT_EQ(SV_BotSnapshotEntityNum(0, 0), svs.snapshotEntities[frame->firstEntity % svs.numSnapshotEntities].number);
    EXPECT_EQ(SV_BotSnapshotEntityNum(0, frame->entityCount), -1);
    EXPECT_EQ(SV_BotSnapshotEntityNum(0, -1), -1);
    EXPECT_EQ(bot->netchan.outSequence, 0);   // nothing went out

    std::string message;
    EXPECT_EQ(rig.Catch([] { SV_BotFreeClient(99); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "SV_BotFreeClient: bad clientNum: 99");
}

TEST_F(BotGlueTest, TracesAndContentsThroughTheImports)
{
    rig.Command("map jx_rooms");
    float start[3] = {-256, 0, 64}, end[3] = {-600, 0, 64};
    BotWorldTrace tr;
    memset(&tr, 0x55, sizeof(tr));
    Imports()->trace(&tr, start, nullptr, nullptr, end, ENTITYNUM_NONE, 1);
    EXPECT_EQ(tr.entity, ENTITYNUM_WORLD);
    EXPECT_NEAR(tr.endPoint[0], -512, 0.2);
    EXPECT_FLOAT_EQ(tr.planeNormal[0], 1.0f);
    EXPECT_EQ(tr.contents, 0);
    EXPECT_EQ(tr.sideIndex, 0);
    EXPECT_EQ(tr.surfaceFlags, 0x55555555);   // left as the caller had it
    float pool[3] = {200, 500, 10};
    EXPECT_EQ(Imports()->contentsat(pool) & 0x20, 0x20);
    float a[3] = {-256, 0, 64}, b[3] = {256, 0, 64}, c[3] = {256, 500, 64};
    EXPECT_EQ(Imports()->pvstest(a, b), 0);   // the door is closed
    EXPECT_EQ(Imports()->pvstest(b, c), 1);
    float mins[3], maxs[3], origin[3] = {9, 9, 9}, angles[3] = {0, 45, 0};
    Imports()->modelbounds(1, angles, mins, maxs, origin);
    EXPECT_EQ(origin[0], 0.0f);
    EXPECT_FLOAT_EQ(mins[0], -maxs[0]);
    EXPECT_NE(strstr(Imports()->entitystring(), "worldspawn"), nullptr);
    // The hunk is closed to the library once the map has settled.
    std::string message;
    EXPECT_EQ(rig.Catch([&] { Imports()->hunkalloc(64); }, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "SV_Bot_HunkAlloc: Alloc with marks already set\n");
}

TEST_F(BotGlueTest, BotSwitchIsReadWhenTheModuleIsCreated)
{
    Cvar_SetForced("bot_enable", "0");
    rig.Command("map jx_rooms");
    EXPECT_EQ(sv_botEnable, 0);
    static BotLibExportTable table = FakeTable();
    sv_botlib = &table;
    EXPECT_EQ(Call({GSYS_BOTLIB_SETUP}), 0);
    Cvar_SetForced("bot_enable", "1");
    rig.Command("map jx_rooms");
    EXPECT_EQ(sv_botEnable, 1);
}
