// The clipboard is one per desktop: test programs running side by side
// take turns through a named mutex while they put and read text.
#pragma once

#include <windows.h>

class ClipboardLock {
public:
    ClipboardLock() : mutex(CreateMutexA(nullptr, FALSE, "jexal tests clipboard"))
    {
        if (mutex)
            WaitForSingleObject(mutex, 30000);
    }
    ~ClipboardLock()
    {
        if (mutex) {
            ReleaseMutex(mutex);
            CloseHandle(mutex);
        }
    }
    ClipboardLock(const ClipboardLock &) = delete;
    ClipboardLock &operator=(const ClipboardLock &) = delete;

private:
    HANDLE mutex;
};
