// The test rig itself: the build really is 32-bit SSE2 code running under
// the Windows API.
#include <gtest/gtest.h>
#include <windows.h>

TEST(Rig, ThirtyTwoBitWindowsProgram)
{
    EXPECT_EQ(sizeof(void *), 4u);
    OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof(v);
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_GE(v.dwMajorVersion, 4u);
#if !defined(__SSE2_MATH__)
    FAIL() << "engine code must be compiled with -mfpmath=sse";
#endif
}
