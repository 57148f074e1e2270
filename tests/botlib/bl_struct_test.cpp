// The structure reader and writer over a record with every field kind:
// values, ranges, arrays, nested records, the messages of bad input, and the
// written form.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include "bl_rig.h"
#include "botlib/bl_struct.h"

namespace {

struct Inner {
    int a;
    float b;
};

struct Record {
    char c;
    char uc;
    int i;
    int ui;
    int bi;
    float f;
    float bf;
    char s[MAX_STRINGFIELD];
    int arr[3];
    float farr[2];
    Inner inner;
    int loose;
};

const FieldDescriptor innerFields[] = {
    {"a", offsetof(Inner, a), FIELD_INT, 0, 0, 0, nullptr},
    {"b", offsetof(Inner, b), FIELD_FLOAT, 0, 0, 0, nullptr},
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};
const StructDescriptor innerDef = {sizeof(Inner), innerFields};

const FieldDescriptor recordFields[] = {
    {"c", offsetof(Record, c), FIELD_CHAR, 0, 0, 0, nullptr},
    {"uc", offsetof(Record, uc), FIELD_CHAR | FIELD_IS_UNSIGNED, 0, 0, 0, nullptr},
    {"i", offsetof(Record, i), FIELD_INT, 0, 0, 0, nullptr},
    {"ui", offsetof(Record, ui), FIELD_INT | FIELD_IS_UNSIGNED, 0, 0, 0, nullptr},
    {"bi", offsetof(Record, bi), FIELD_INT | FIELD_IS_BOUNDED, 0, -10.7f, 20.9f, nullptr},
    {"f", offsetof(Record, f), FIELD_FLOAT, 0, 0, 0, nullptr},
    {"bf", offsetof(Record, bf), FIELD_FLOAT | FIELD_IS_BOUNDED, 0, 0, 1, nullptr},
    {"s", offsetof(Record, s), FIELD_STRING, 0, 0, 0, nullptr},
    {"arr", offsetof(Record, arr), FIELD_INT | FIELD_IS_ARRAY, 3, 0, 0, nullptr},
    {"farr", offsetof(Record, farr), FIELD_FLOAT | FIELD_IS_ARRAY, 2, 0, 0, nullptr},
    {"inner", offsetof(Record, inner), FIELD_STRUCT, 0, 0, 0, &innerDef},
    {"broken", offsetof(Record, inner), FIELD_STRUCT, 0, 0, 0, nullptr},
    {"nothing", 0, FIELD_NONE, 0, 0, 0, nullptr},
    {nullptr, 0, 0, 0, 0, 0, nullptr},
};
const StructDescriptor recordDef = {sizeof(Record), recordFields};

}  // namespace

class StructReaderTest : public BotLibTest {
protected:
    Record rec;

    // Reads the text into rec (filled with 0x55 first): the reader's result.
    int Read(const std::string &text)
    {
        memset(&rec, 0x55, sizeof(rec));
        PrecompSource *source = PC_OpenSourceMemory(text.c_str(), (int)text.size(), "s.c");
        EXPECT_NE(source, nullptr);
        int ok = StructReadFields(source, &recordDef, &rec);
        PC_CloseSource(source);
        return ok;
    }
};

TEST_F(StructReaderTest, ValuesOfEveryKindAreStored)
{
    ASSERT_EQ(Read("{ c 'x' uc 200 i -32768 ui 65535 bi 20 f 3 bf 0.5 s \"name here\" "
                   "inner { b -1.5 a 7 } nothing i 12 }"),
              1);
    EXPECT_EQ(TakePrints(), "");
    EXPECT_EQ(rec.c, 'x');
    EXPECT_EQ((unsigned char)rec.uc, 200);
    EXPECT_EQ(rec.i, 12);          // a field given twice keeps the last value
    EXPECT_EQ(rec.ui, 65535);
    EXPECT_EQ(rec.bi, 20);
    EXPECT_EQ(rec.f, 3.0f);        // an integer in a float field
    EXPECT_EQ(rec.bf, 0.5f);
    EXPECT_STREQ(rec.s, "name here");
    EXPECT_EQ(rec.inner.a, 7);
    EXPECT_EQ(rec.inner.b, -1.5f);
    EXPECT_EQ(rec.loose, 0x55555555);   // not a field: untouched

    ASSERT_EQ(Read("{ c 65 }"), 1);
    EXPECT_EQ(rec.c, 'A');
    ASSERT_EQ(Read("{}"), 1);           // empty: nothing changed
    EXPECT_EQ(rec.i, 0x55555555);
    std::string longText(100, 'q');
    ASSERT_EQ(Read("{ s \"" + longText + "\" }"), 1);
    EXPECT_EQ(std::string(rec.s), longText.substr(0, 79));
}

TEST_F(StructReaderTest, ArraysFillWhatTheyAreGiven)
{
    ASSERT_EQ(Read("{ arr { 1, 2 } farr { 0.25, -4 } }"), 1);
    EXPECT_EQ(rec.arr[0], 1);
    EXPECT_EQ(rec.arr[1], 2);
    EXPECT_EQ(rec.arr[2], 0x55555555);
    EXPECT_EQ(rec.farr[0], 0.25f);
    EXPECT_EQ(rec.farr[1], -4.0f);
    ASSERT_EQ(Read("{ arr { } }"), 1);
    EXPECT_EQ(rec.arr[0], 0x55555555);
    ASSERT_EQ(Read("{ arr { 1, 2, 3 } }"), 1);
    EXPECT_EQ(rec.arr[2], 3);
    ASSERT_EQ(Read("{ arr { 1, } }"), 1);   // "}" where a value would start
    EXPECT_EQ(rec.arr[0], 1);
    EXPECT_EQ(TakePrints(), "");
}

TEST_F(StructReaderTest, BadInputIsReportedAndFails)
{
    struct Case {
        const char *text;
        const char *prints;
    } cases[] = {
        {"i 1 }", "3 file s.c, line 1: expected {, found i\n"},
        {"{ nope 1 }", "3 file s.c, line 1: unknown structure field nope\n"},
        {"{ i 40000 }", "3 file s.c, line 1: value 40000 out of range [-32768, 32767]\n"},
        {"{ i -40000 }", "3 file s.c, line 1: value -40000 out of range [-32768, 32767]\n"},
        {"{ ui -5 }", "3 file s.c, line 1: expected unsigned value, found -\n"},
        {"{ ui 70000 }", "3 file s.c, line 1: value 70000 out of range [0, 65535]\n"},
        {"{ c 128 }", "3 file s.c, line 1: value 128 out of range [-128, 127]\n"},
        {"{ uc 256 }", "3 file s.c, line 1: value 256 out of range [0, 255]\n"},
        {"{ bi 21 }", "3 file s.c, line 1: value 21 out of range [-10, 20]\n"},
        {"{ bi -11 }", "3 file s.c, line 1: value -11 out of range [-10, 20]\n"},
        {"{ i 2.5 }", "3 file s.c, line 1: unexpected float\n"},
        {"{ i + 2 }", "3 file s.c, line 1: unexpected punctuation +\n"},
        {"{ i \"two\" }", "3 file s.c, line 1: expected number, found \"two\"\n"},
        {"{ bf 1.5 }", "3 file s.c, line 1: float out of range [0.000000, 1.000000]\n"},
        {"{ bf -0.5 }", "3 file s.c, line 1: float out of range [0.000000, 1.000000]\n"},
        {"{ bf 2 }", "3 file s.c, line 1: value 2 out of range [0.000000, 1.000000]\n"},
        {"{ s 12 }", "3 file s.c, line 1: expected a string, found 12\n"},
        {"{ arr { 1 2 } }", "3 file s.c, line 1: expected a comma, found 2\n"},
        {"{ arr { 1, 2, 3, 4 } }", "3 file s.c, line 1: expected }, found 4\n"},
        {"{ broken { } }", "3 file s.c, line 1: BUG: no sub structure defined\n"},
        {"{ inner { zz 1 } }", "3 file s.c, line 1: unknown structure field zz\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Read(c.text), 0) << c.text;
        EXPECT_EQ(TakePrints(), c.prints) << c.text;
    }
    // What was stored before the failure stays.
    EXPECT_EQ(Read("{ i 9 ui -1 }"), 0);
    EXPECT_EQ(rec.i, 9);
    TakePrints();
}

TEST_F(StructReaderTest, WriterPrintsTheSameSyntax)
{
    ASSERT_EQ(Read("{ c 1 uc 2 i -3 ui 4 bi 5 f 1.5 bf 1 s \"txt\" arr { 7, 8, 9 } farr { 2, 0.125 } "
                   "inner { a 6 b 0 } }"),
              1);
    std::string path = root + "/written.txt";
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(StructWriteRecord(fp, &recordDef, &rec), 1);
    fclose(fp);
    EXPECT_EQ(Test_ReadFile(path), "{\r\n"
                                   "\tc\t1\r\n"
                                   "\tuc\t2\r\n"
                                   "\ti\t-3\r\n"
                                   "\tui\t4\r\n"
                                   "\tbi\t5\r\n"
                                   "\tf\t1.5\r\n"
                                   "\tbf\t1\r\n"
                                   "\ts\t\"txt\"\r\n"
                                   "\tarr\t{7,8,9}\r\n"
                                   "\tfarr\t{2,0.125}\r\n"
                                   "\tinner\t\t{\r\n"
                                   "\t\ta\t6\r\n"
                                   "\t\tb\t0\r\n"
                                   "\t}\r\n"
                                   "\r\n"   // the nested record's line end, then the field's
                                   "\tbroken\t\r\n"
                                   "\tnothing\t\r\n"
                                   "}\r\n");
}
