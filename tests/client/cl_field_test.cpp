// Edit fields: typing in insert and overstrike mode, the editing keys and
// control characters, scrolling, and drawing with the blinking cursor.
#include <gtest/gtest.h>

#include <string>

#include "client/cl_console.h"
#include "support/test_support.h"
#include "tests/client/cl_draw_recorder.h"

namespace {

class FieldTest : public ::testing::Test {
protected:
    editField_t f;

    void SetUp() override
    {
        TestEngine_Init();
        Key_ReleaseAll();
        Key_SetOverstrike(0);
        Field_Clear(&f, 10);
        cls.state = CLS_ACTIVE;
        cls.keyCatchers = CATCH_CONSOLE;   // holding keys never runs bindings here
    }
    void TearDown() override { DrawRecorder::Remove(); }

    void Type(const char *text)
    {
        for (const char *p = text; *p; p++)
            Field_HandleChar(&f, (unsigned char)*p);
    }
};

}  // namespace

TEST_F(FieldTest, TypingEditingAndControlCharacters)
{
    struct Step {
        int ch;          // a character, or a key (negative)
        const char *text;
        int cursor;
        int scroll;
    };
    const Step steps[] = {
        {'a', "a", 1, 0},
        {'b', "ab", 2, 0},
        {-K_LEFTARROW, "ab", 1, 0},
        {'X', "aXb", 2, 0},
        {'h' - 'a' + 1, "ab", 1, 0},          // ctrl-H deletes before the cursor
        {-K_DEL, "a", 1, 0},                  // DEL at the cursor
        {-K_DEL, "a", 1, 0},                  // nothing at the end
        {-K_HOME, "a", 0, 0},
        {-K_END, "a", 1, 0},
        {7, "a", 1, 0},                       // other control characters are ignored
        {'e' - 'a' + 1, "a", 1, 0},           // ctrl-E: scroll never below 0
        {'a' - 'a' + 1, "a", 0, 0},           // ctrl-A
        {'c' - 'a' + 1, "", 0, 0},            // ctrl-C clears
        {-K_RIGHTARROW, "", 0, 0},
        {-K_LEFTARROW, "", 0, 0},
    };
    for (const Step &s : steps) {
        if (s.ch < 0)
            Field_HandleKey(&f, -s.ch);
        else
            Field_HandleChar(&f, s.ch);
        EXPECT_STREQ(f.text, s.text) << s.ch;
        EXPECT_EQ(f.cursor, s.cursor) << s.ch;
        EXPECT_EQ(f.scroll, s.scroll) << s.ch;
    }
}

TEST_F(FieldTest, ScrollFollowsTheCursor)
{
    Type("0123456789abc");
    EXPECT_EQ(f.cursor, 13);
    EXPECT_EQ(f.scroll, 4);
    Field_HandleChar(&f, 'e' - 'a' + 1);
    EXPECT_EQ(f.scroll, 3);   // length - width
    for (int i = 0; i < 13; i++)
        Field_HandleKey(&f, K_LEFTARROW);
    EXPECT_EQ(f.cursor, 0);
    EXPECT_EQ(f.scroll, 0);
    for (int i = 0; i < 10; i++)
        Field_HandleKey(&f, K_RIGHTARROW);
    EXPECT_EQ(f.scroll, 1);
}

TEST_F(FieldTest, OverstrikeReplacesAndStopsAtTheLastCell)
{
    Type("abc");
    Field_HandleKey(&f, K_HOME);
    Field_HandleKey(&f, K_INS);
    EXPECT_TRUE(Key_InOverstrikeMode());
    Type("XY");
    EXPECT_STREQ(f.text, "XYc");
    Type("ZW");
    EXPECT_STREQ(f.text, "XYZW");

    // A full field: 255 characters and no more, in either mode.
    Field_Clear(&f, 10);
    std::string full(FIELD_MAX_CHARS, 'q');
    Type(full.c_str());
    EXPECT_EQ(strlen(f.text), (size_t)FIELD_MAX_CHARS);
    EXPECT_EQ(f.cursor, FIELD_MAX_CHARS);
    Type("r");   // overstrike at the last cell: ignored
    EXPECT_EQ(std::string(f.text), full);
    Field_HandleKey(&f, K_HOME);
    Type("r");
    EXPECT_EQ(std::string(f.text), "r" + full.substr(1));
    Field_HandleKey(&f, K_INS);
    Type("s");   // inserting into a full field: ignored
    EXPECT_EQ(std::string(f.text), "r" + full.substr(1));
    EXPECT_FALSE(Key_InOverstrikeMode());
}

TEST_F(FieldTest, DrawingShowsTheVisiblePartAndABlinkingCursor)
{
    DrawRecorder::Install();
    Type("0123456789abcdef");   // 16 characters, width 10
    cls.realTime = 0;           // bit 8 clear: the cursor shows
    Field_DrawSmall(&f, 16, 100, 10, 1);
    // The scroll is pulled back so the last cell (for the cursor) shows.
    EXPECT_EQ(f.scroll, 7);
    EXPECT_EQ(DrawRecorder::TextAt(100), std::string("789abcdef") + (char)10);
    std::vector<RecordedPic> glyphs = DrawRecorder::Glyphs();
    ASSERT_EQ(glyphs.size(), 10u);
    EXPECT_EQ(glyphs[0].x, 16);
    EXPECT_EQ(glyphs[0].w, 8);
    EXPECT_EQ(glyphs[0].h, 16);
    EXPECT_EQ(glyphs[9].x, 16 + 9 * 8);

    DrawRecorder::pics.clear();
    cls.realTime = 256;          // cursor off
    Field_DrawSmall(&f, 16, 100, 10, 1);
    EXPECT_EQ(DrawRecorder::TextAt(100), "789abcdef");

    // Overstrike shows character 11; colour codes take no column; the large
    // field draws 16-unit characters with a shadow first.
    DrawRecorder::pics.clear();
    Field_Clear(&f, 20);
    Type("^1red");
    Field_HandleKey(&f, K_INS);
    cls.realTime = 512;
    Field_DrawLarge(&f, 80, 40, 20, 1);
    Field_HandleKey(&f, K_INS);
    std::vector<RecordedPic> big = DrawRecorder::Glyphs();
    ASSERT_EQ(big.size(), 7u);   // shadow "red", text "red", cursor
    EXPECT_EQ(big[0].x, 82);     // the shadow, 2 units off
    EXPECT_EQ(big[3].colour[0], 1.0f);
    EXPECT_EQ(big[3].colour[1], 0.0f);
    EXPECT_EQ(big[6].ch, 11);
    EXPECT_EQ(big[6].x, 80 + 3 * 16);
    EXPECT_EQ(big[6].w, 16);

    // A width far beyond the text draws only the text.
    Field_Clear(&f, 2000);
    Type(std::string(200, 'w').c_str());
    std::string message;
    f.width = 2000;
    EXPECT_EQ(Test_CatchError([&] { Field_DrawSmall(&f, 0, 0, 2000, 0); }, &message), -1);
}
