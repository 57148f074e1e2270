// The entry of every unit-test program (linked ahead of GoogleTest's own).
//
// GoogleTest's thread-safe build on Windows starts a watcher thread for each
// thread that touches one of its thread-locals (every SCOPED_TRACE and every
// failed assertion does): it waits for the watched thread to end, for ever.
// Wine kills the threads still alive when a process ends, and a thread
// killed in the middle of a server call now and then takes a second signal
// in its teardown and dies of a segmentation fault, the whole process with
// it: about once in a thousand runs, after every test passed (seen in short
// tests, whose watcher has barely started).  So the program does not end
// with a second thread alive: the main thread ends on its own, which lets
// its watcher wake and return, and a last thread ends the process once
// every other thread is gone (or after a few seconds, should one never
// end).  No exit-time destructor or library detach runs.
#include <gtest/gtest.h>

#include <stdio.h>
#include <windows.h>
// after windows.h, whose types it uses
#include <tlhelp32.h>

#include "support/test_support.h"

namespace {

struct Ending {
    HANDLE mainThread;
    UINT result;
};
Ending ending;   // not on the main thread's stack, which goes with it

enum { MAX_THREADS = MAXIMUM_WAIT_OBJECTS };

// Handles (to wait on) of the live threads of this process but the calling
// one.  (A thread that has ended may still be listed: its handle is
// signalled already.)
DWORD OtherLiveThreads(HANDLE threads[MAX_THREADS])
{
    DWORD count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    THREADENTRY32 entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more && count < MAX_THREADS;
         more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId() ||
            entry.th32ThreadID == GetCurrentThreadId())
            continue;
        HANDLE h = OpenThread(SYNCHRONIZE, FALSE, entry.th32ThreadID);
        if (h && WaitForSingleObject(h, 0) == WAIT_TIMEOUT)
            threads[count++] = h;
        else if (h)
            CloseHandle(h);
    }
    CloseHandle(snapshot);
    return count;
}

void CloseAll(HANDLE *handles, DWORD count)
{
    for (DWORD i = 0; i < count; i++)
        CloseHandle(handles[i]);
}

// Waits (a few seconds at most) for every other thread to end.  One that a
// test left behind and that never ends is not waited for beyond that: the
// process ends as it would have.
void WaitForOtherThreads(void)
{
    enum { WAIT_MS = 3000 };
    DWORD deadline = GetTickCount() + WAIT_MS;
    for (;;) {
        HANDLE threads[MAX_THREADS];
        DWORD count = OtherLiveThreads(threads);
        if (!count)
            return;
        DWORD now = GetTickCount();
        DWORD left = (int)(deadline - now) > 0 ? deadline - now : 0;
        DWORD waited = WaitForMultipleObjects(count, threads, TRUE, left);
        CloseAll(threads, count);
        if (waited == WAIT_TIMEOUT || waited == WAIT_FAILED)
            return;
        // Threads that started meanwhile are waited for too.
    }
}

DWORD WINAPI EndProcess(LPVOID)
{
    enum { MAIN_EXIT_MS = 5000 };
    WaitForSingleObject(ending.mainThread, MAIN_EXIT_MS);
    WaitForOtherThreads();
    TerminateProcess(GetCurrentProcess(), ending.result);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    if (result == 0)
        Test_RemoveScratch();
    fflush(stdout);
    fflush(stderr);
    ending.result = (UINT)result;
    // Alone, the process can end at once.  So does one that used the GL
    // driver or the display: ending the thread that used them, in any way,
    // now and then blocks the process's end for good (the driver keeps state
    // of that thread), and its tests run long enough for a watcher to be
    // settled in its wait, where Wine ends it without the signal that can go
    // wrong.  The display driver stays loaded once it was used, where
    // opengl32.dll goes with the renderer's shutdown, so it tells both.
    HANDLE others[MAX_THREADS];
    DWORD count = OtherLiveThreads(others);
    CloseAll(others, count);
    if (!count || GetModuleHandleA("opengl32.dll") || GetModuleHandleA("winex11.drv"))
        TerminateProcess(GetCurrentProcess(), (UINT)result);
    HANDLE ender = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                        &ending.mainThread, SYNCHRONIZE, FALSE, 0))
        ender = CreateThread(nullptr, 0, EndProcess, nullptr, 0, nullptr);
    if (!ender)
        TerminateProcess(GetCurrentProcess(), (UINT)result);
    CloseHandle(ender);
    // Ended by itself, without the libraries' thread-detach code.
    TerminateThread(GetCurrentThread(), 0);
    return result;
}
