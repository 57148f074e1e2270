// The renderer's entry: the import table is copied before the version is
// looked at, and the export table is either null or full.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <string>

#include "renderer/tr_platform.h"

namespace {

std::string printed;

void RecordPrint(int level, const char *fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    printed += std::to_string(level) + ":" + text;
}

int FixedMilliseconds(void) { return 1234; }

RendererImportTable RecordingImports(void)
{
    RendererImportTable imports{};
    imports.Print = RecordPrint;
    imports.Milliseconds = FixedMilliseconds;
    return imports;
}

}  // namespace

TEST(RendererExchange, WrongVersionGivesNullAfterCopyingImports)
{
    for (int version : {9, 11, 0, -10}) {
        printed.clear();
        ri = RendererImportTable{};
        RendererImportTable imports = RecordingImports();
        EXPECT_EQ(RE_ExchangeAPI(version, &imports), nullptr);
        EXPECT_EQ(printed, "0:Mismatched REF_API_VERSION: expected 10, got " + std::to_string(version) + "\n");
        EXPECT_EQ(ri.Milliseconds, FixedMilliseconds) << "import table copied before the check";
    }
}

TEST(RendererExchange, RightVersionFillsEverySlotAndRefillsOnSecondCall)
{
    RendererImportTable imports = RecordingImports();
    RendererExportTable *table = RE_ExchangeAPI(REF_API_VERSION, &imports);
    ASSERT_NE(table, nullptr);
    void *const *slots = reinterpret_cast<void *const *>(table);
    for (int i = 0; i < 36; i++)
        EXPECT_NE(slots[i], nullptr) << "export slot " << i;

    // A mismatch afterwards clears the same static table.
    EXPECT_EQ(RE_ExchangeAPI(REF_API_VERSION + 1, &imports), nullptr);
    for (int i = 0; i < 36; i++)
        EXPECT_EQ(slots[i], nullptr) << "export slot " << i;
    EXPECT_EQ(RE_ExchangeAPI(REF_API_VERSION, &imports), table);
    EXPECT_NE(table->CaptureVideoFrame, nullptr);
}
