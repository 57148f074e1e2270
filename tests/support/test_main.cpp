// The entry of every unit-test program (linked ahead of GoogleTest's own).
//
// GoogleTest's thread-safe build on Windows starts a watcher thread for each
// thread that touches one of its thread-locals (every SCOPED_TRACE does).
// Under Wine, the ordinary process exit with that thread alive now and then
// crashes after every test passed.  So the program ends here, at once, with
// the result, once everything is printed: no exit-time destructor or library
// detach runs.
#include <gtest/gtest.h>

#include <stdio.h>
#include <windows.h>

#include "support/test_support.h"

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    if (result == 0)
        Test_RemoveScratch();
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), (UINT)result);
    return result;
}
