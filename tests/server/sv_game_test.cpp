// The game module's system calls: argument conventions, pointer and extent
// checks against a bytecode module's data image, the small services, and the
// drop errors for bad arguments.
#include "sv_harness.h"

#include <math.h>

#include "vm/vm_local.h"

namespace {

// A bytecode module's calls.
class GameTrapTest : public ModuleImageTest {
protected:
    GameTrapTest() : ModuleImageTest("gametrap", true) {}

    std::string Error(std::initializer_list<intptr_t> values)
    {
        int level;
        std::string message;
        Call(values, &level, &message);
        EXPECT_EQ(level, ERRLVL_DROP) << message;
        return message;
    }
};

}  // namespace

TEST_F(GameTrapTest, PointersOutsideTheImageAreDropErrors)
{
    EXPECT_EQ(Error({GSYS_PRINT, SIZE + 16}), "SV_DispatchGameTrap: call 0: argument 1 is outside the module's memory");
    // A text that runs to the end of the image without a terminator.
    memset(image + SIZE - 8, 'x', 8);
    Error({GSYS_PRINT, SIZE - 8});
    // The bytes a call writes count, not only the address.
    Error({GSYS_ARGV, 0, SIZE - 10, 64});
    Error({GSYS_TRACE, SIZE - 20, 100, 0, 0, 200, ENTITYNUM_NONE, 1});
    Error({GSYS_MEMSET, SIZE - 4, 0, 8});
    Error({GSYS_MEMCPY, 0, SIZE - 4, 8});
    Error({GSYS_FS_READ, 0, -1, 1});                       // negative length
    Error({GSYS_GET_USERCMD, 0, SIZE - 4});
    Error({GSYS_MATRIX_MULTIPLY, 0, 64, SIZE - 32});
    Error({GSYS_ENTITIES_IN_BOX, 0, 16, SIZE - 8, 4});
    // Inside the image the same calls are fine.
    Call({GSYS_MEMSET, SIZE - 8, 'a', 8});
    EXPECT_EQ(image[SIZE - 1], 'a');
    Call({GSYS_ARGV, 0, SIZE - 64, 64});
}

TEST_F(GameTrapTest, BufferSizesBelowOneAreDropErrors)
{
    EXPECT_EQ(Error({GSYS_ARGV, 0, 100, 0}), "GSYS_ARGV: bufferSize == 0");
    EXPECT_EQ(Error({GSYS_CVAR_STRING_BUFFER, Text(10, "sv_fps"), 100, -5}),
              "GSYS_CVAR_STRING_BUFFER: bufferSize == -5");
    EXPECT_EQ(Error({GSYS_GET_CONFIGSTRING, 1, 100, 0}), "SV_GetConfigstring: bufferSize == 0");
    EXPECT_EQ(Error({GSYS_GET_SERVERINFO, 100, 0}), "SV_GetServerinfo: bufferSize == 0");
}

TEST_F(GameTrapTest, GameDataExtentsAndRecordSizesAreChecked)
{
    EXPECT_EQ(Error({GSYS_SET_GAME_DATA, 0x100, 1025, 516, 0, 0}), "SV_SetGameData: bad entity count 1025");
    EXPECT_EQ(Error({GSYS_SET_GAME_DATA, 0x100, 10, 500, 0, 0}), "SV_SetGameData: entity size 500 is below 516");
    EXPECT_EQ(Error({GSYS_SET_GAME_DATA, 0x100, 10, 516, 4096, 100}), "SV_SetGameData: client size 100 is below 468");
    EXPECT_EQ(Error({GSYS_SET_GAME_DATA, 0, 10, 516, 0, 0}), "SV_SetGameData: NULL entities");
    // 200 records of 516 bytes do not fit after 0x8000 in a 64 KB image.
    Error({GSYS_SET_GAME_DATA, 0x8000, 200, 516, 0, 0});
    Call({GSYS_SET_GAME_DATA, 0, 0, 516, 0, 0});   // no entities at all
    Call({GSYS_SET_GAME_DATA, 0x100, 10, 600, 0x4000, 500});
    EXPECT_EQ(svMap.gentities, image + 0x100);
    EXPECT_EQ(svMap.gentityCount, 10);
    EXPECT_EQ(svMap.gentitySize, 600);
    EXPECT_EQ(svMap.gameClients, image + 0x4000);
    EXPECT_EQ((byte *)SV_GentityAt(3), image + 0x100 + 1800);
    EXPECT_EQ(SV_GentityAt(10), nullptr);
    EXPECT_EQ(SV_GentityIndex(SV_GentityAt(7)), 7);
}

TEST_F(GameTrapTest, ServerCommandToAClientOutOfRangeDoesNothing)
{
    EXPECT_EQ(Call({GSYS_SERVER_COMMAND, 64, Text(16, "print \"x\"")}), 0);
    EXPECT_EQ(Call({GSYS_DROP_CLIENT, 99, Text(16, "bye")}), 0);
}

TEST_F(GameTrapTest, StrncpyGivesTheModulesOwnPointer)
{
    Text(200, "copied text");
    memset(image + 300, 'z', 32);
    EXPECT_EQ(Call({GSYS_STRNCPY, 300, 200, 20}), 300);
    EXPECT_STREQ((char *)image + 300, "copied text");
    for (int i = 11; i < 20; i++)
        EXPECT_EQ(image[300 + i], 0) << i;   // padded like strncpy
    EXPECT_EQ(image[320], 'z');
    // A source that stops at its count needs no terminator inside it.
    memset(image + SIZE - 4, 'q', 4);
    Call({GSYS_STRNCPY, 400, SIZE - 4, 4});
    EXPECT_EQ(memcmp(image + 400, "qqqq", 4), 0);
    Error({GSYS_STRNCPY, 400, SIZE - 4, 8});
}

TEST_F(GameTrapTest, MathHelpersTravelAsBitPatterns)
{
    EXPECT_FLOAT_EQ(Float(Call({GSYS_SIN, Bits(1.5707964f)})), 1.0f);
    EXPECT_FLOAT_EQ(Float(Call({GSYS_COS, Bits(0.0f)})), 1.0f);
    EXPECT_FLOAT_EQ(Float(Call({GSYS_ATAN2, Bits(1.0f), Bits(1.0f)})), 0.78539819f);
    EXPECT_FLOAT_EQ(Float(Call({GSYS_SQRT, Bits(16.0f)})), 4.0f);
    EXPECT_FLOAT_EQ(Float(Call({GSYS_FLOOR, Bits(-1.5f)})), -2.0f);
    EXPECT_FLOAT_EQ(Float(Call({GSYS_CEIL, Bits(1.25f)})), 2.0f);

    float angles[3] = {0, 90, 0};
    memcpy(image + 100, angles, 12);
    Call({GSYS_ANGLE_VECTORS, 100, 200, 0, 0});
    float forward[3];
    memcpy(forward, image + 200, 12);
    EXPECT_NEAR(forward[0], 0, 1e-6);
    EXPECT_NEAR(forward[1], 1, 1e-6);

    float v[3] = {1.4f, -2.6f, 2.5f};
    memcpy(image + 300, v, 12);
    Call({GSYS_SNAP_VECTOR, 300});
    memcpy(v, image + 300, 12);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], -3.0f);
    EXPECT_EQ(v[2], 2.0f);
}

TEST_F(GameTrapTest, UnknownCallNumbersAreDropErrors)
{
    for (intptr_t n : {46, 99, 112, 199, 212, 299, 319, 399, 424, 499, 582, 1000, -1}) {
        std::string message = Error({n});
        EXPECT_EQ(message, "Bad game system trap: " + std::to_string((long)n)) << n;
    }
}

TEST_F(GameTrapTest, BadExecModeIsADropErrorNotAFatalOne)
{
    EXPECT_EQ(Error({GSYS_EXEC_TEXT, 7, Text(16, "echo hi\n")}), "GSYS_EXEC_TEXT: bad exec_when 7");
    Call({GSYS_EXEC_TEXT, 2, Text(16, "echo hi\n")});
}

TEST_F(GameTrapTest, ConfigstringAndUserinfoArgumentsAreChecked)
{
    EXPECT_EQ(Error({GSYS_SET_CONFIGSTRING, 1024, Text(16, "x")}), "SV_SetConfigstring: bad index 1024\n");
    EXPECT_EQ(Error({GSYS_GET_CONFIGSTRING, -1, 100, 10}), "SV_GetConfigstring: bad index -1\n");
    // Without a client array every client number is bad.
    EXPECT_EQ(Error({GSYS_GET_USERINFO, 0, 100, 10}), "SV_GetUserinfo: bad index 0\n");
    EXPECT_EQ(Error({GSYS_SET_USERINFO, 0, 0}), "SV_SetUserinfo: bad index 0\n");
    EXPECT_EQ(Error({GSYS_GET_USERCMD, 9, 100}), "SV_GetUsercmd: bad clientNum:9");
}

TEST_F(GameTrapTest, CvarCallsReachTheCvarSystem)
{
    Call({GSYS_CVAR_REGISTER, 1000, Text(16, "tg_trap"), Text(100, "17"), 0});
    cvarMirror_t mirror;
    memcpy(&mirror, image + 1000, sizeof(mirror));
    EXPECT_EQ(mirror.intValue, 17);
    EXPECT_STREQ(mirror.text, "17");
    Call({GSYS_CVAR_SET, Text(16, "tg_trap"), Text(100, "23")});
    EXPECT_EQ(Call({GSYS_CVAR_INT_VALUE, Text(16, "tg_trap")}), 23);
    Call({GSYS_CVAR_UPDATE, 1000});
    memcpy(&mirror, image + 1000, sizeof(mirror));
    EXPECT_EQ(mirror.intValue, 23);
    Call({GSYS_CVAR_STRING_BUFFER, Text(16, "tg_trap"), 2000, 2});
    EXPECT_STREQ((char *)image + 2000, "2");
    Error({GSYS_CVAR_REGISTER, SIZE - 100, Text(16, "tg_trap"), Text(100, "1"), 0});
}

TEST_F(GameTrapTest, BotLibraryCallsWithoutTheLibrary)
{
    sv_botlib = nullptr;   // as when the library refused the interface version
    sv_botEnable = 1;
    Test_StartPrintCapture();
    EXPECT_EQ(Call({GSYS_BOTLIB_SETUP}), -1);
    EXPECT_EQ(Test_StopPrintCapture(), "^1Error: SV_BotLibSetup without SV_BotInitBotLib\n");
    EXPECT_EQ(Call({GSYS_BOTLIB_SHUTDOWN}), -1);
    for (intptr_t n : {202, 208, 300, 318, 400, 423, 500, 574, 575, 577, 578, 581})
        EXPECT_EQ(Call({n, 0, 0, 0}), -1) << n;
    sv_botEnable = 0;
    EXPECT_EQ(Call({GSYS_BOTLIB_SETUP}), 0);
}

namespace {

class GameTrapMapTest : public GameTrapTest {
protected:
    void SetUp() override
    {
        GameTrapTest::SetUp();
        rig.Command("map jx_rooms");
        vm_current = &fake;
    }
};

}  // namespace

TEST_F(GameTrapMapTest, EntityTokensWalkTheEntityText)
{
    svMap.entityParsePoint = CM_EntityText();
    std::vector<std::string> tokens;
    for (int i = 0; i < 1000; i++) {
        intptr_t more = Call({GSYS_ENTITY_TOKEN, 500, 256});
        if (!more) {
            EXPECT_STREQ((char *)image + 500, "");
            break;
        }
        tokens.push_back((char *)image + 500);
    }
    ASSERT_GT(tokens.size(), 10u);
    EXPECT_EQ(tokens[0], "{");
    EXPECT_EQ(tokens[1], "classname");
    EXPECT_EQ(tokens[2], "worldspawn");
    EXPECT_EQ(tokens.back(), "}");
    EXPECT_EQ(Call({GSYS_ENTITY_TOKEN, 500, 256}), 0);
}

TEST_F(GameTrapMapTest, BrushModelsAndPortals)
{
    Call({GSYS_SET_GAME_DATA, 516, 64, 516, 0, 0});
    gentity *door = (gentity *)(image + 516 * 41);
    door->s.number = 40;   // entity 40 sits at 516 + 40 * 516
    Call({GSYS_SET_BRUSH_MODEL, 516 * 41, Text(0x8000, "*1")});
    EXPECT_EQ(door->s.modelindex, 1);
    EXPECT_EQ(door->isBrushModel, 1);
    EXPECT_EQ(door->contentMask, -1);
    EXPECT_EQ(door->isLinked, 1);
    EXPECT_EQ(door->s.solid, 0xffffff);
    // The door spans both areas; opening it joins them.
    EXPECT_EQ(Call({GSYS_AREAS_CONNECTED, 0, 1}), 0);
    Call({GSYS_AREA_PORTAL_STATE, 516 * 41, 1});
    EXPECT_EQ(Call({GSYS_AREAS_CONNECTED, 0, 1}), 1);
    Call({GSYS_AREA_PORTAL_STATE, 516 * 41, 0});
    EXPECT_EQ(Call({GSYS_AREAS_CONNECTED, 0, 1}), 0);

    // An entity in one area changes nothing.
    gentity *box = (gentity *)(image + 516 * 42);
    box->s.number = 41;
    box->linkOrigin[0] = -256;
    box->linkOrigin[2] = 64;
    box->boxMax[0] = box->boxMax[1] = box->boxMax[2] = 8;
    Call({GSYS_LINK_ENTITY, 516 * 42});
    Call({GSYS_AREA_PORTAL_STATE, 516 * 42, 1});
    EXPECT_EQ(Call({GSYS_AREAS_CONNECTED, 0, 1}), 0);

    // PVS: room a sees b, not c.
    float a[3] = {-256, 0, 64}, b[3] = {256, 0, 64}, c[3] = {256, 500, 64};
    memcpy(image + 0x9000, a, 12);
    memcpy(image + 0x9010, b, 12);
    memcpy(image + 0x9020, c, 12);
    EXPECT_EQ(Call({GSYS_IN_PVS_NO_PORTALS, 0x9000, 0x9010}), 1);
    EXPECT_EQ(Call({GSYS_IN_PVS, 0x9000, 0x9010}), 0);   // the door is shut
    EXPECT_EQ(Call({GSYS_IN_PVS_NO_PORTALS, 0x9000, 0x9020}), 0);

    int list[8];
    float lo[3] = {-300, -50, 0}, hi[3] = {-200, 50, 100};
    memcpy(image + 0x9100, lo, 12);
    memcpy(image + 0x9110, hi, 12);
    EXPECT_EQ(Call({GSYS_ENTITIES_IN_BOX, 0x9100, 0x9110, 0x9200, 8}), 1);
    memcpy(list, image + 0x9200, 4);
    EXPECT_EQ(list[0], 41);
    EXPECT_EQ(Call({GSYS_ENTITY_CONTACT, 0x9100, 0x9110, 516 * 42}), 1);

    EXPECT_EQ(Error({GSYS_SET_BRUSH_MODEL, 516 * 43, 0}), "SV_SetBrushModel: NULL");
}

TEST_F(GameTrapMapTest, ClientArrayMustHoldEverySlot)
{
    // Eight slots of 468 bytes: 3744 bytes from the declared address.
    Call({GSYS_SET_GAME_DATA, 0x100, 10, 516, SIZE - 3744, 468});
    EXPECT_NE(SV_GameClientAt(7), nullptr);
    EXPECT_EQ(SV_GameClientAt(8), nullptr);
    Error({GSYS_SET_GAME_DATA, 0x100, 10, 516, SIZE - 3000, 468});
}

TEST_F(GameTrapMapTest, TraceWithoutABoxIsAPointTrace)
{
    float start[3] = {-256, 0, 64}, end[3] = {-600, 0, 64};
    memcpy(image + 100, start, 12);
    memcpy(image + 200, end, 12);
    Call({GSYS_TRACE, 300, 100, 0, 0, 200, ENTITYNUM_NONE, 1});
    traceResult tr;
    memcpy(&tr, image + 300, sizeof(tr));
    EXPECT_EQ(tr.hitEntity, ENTITYNUM_WORLD);
    EXPECT_NEAR(tr.stopPoint[0], -512, 0.2);
    EXPECT_EQ(Call({GSYS_POINT_CONTENTS, 100, ENTITYNUM_NONE}), 0);
}
