// The input events a test drove into the system event queue, drained in
// order: keys, characters and mouse motion (with their times, which the
// comparison leaves out).
#pragma once

#include <ostream>
#include <vector>

#include "win32/win_local.h"

struct InputEvent {
    int type, value, value2, time;
    bool operator==(const InputEvent &o) const
    {
        return type == o.type && value == o.value && value2 == o.value2;
    }
};

inline std::ostream &operator<<(std::ostream &os, const InputEvent &e)
{
    return os << "{" << e.type << "," << e.value << "," << e.value2 << "}";
}

inline InputEvent KeyEvent(int key, int down)
{
    return {SYSEV_KEY, key, down, 0};
}

inline std::vector<InputEvent> DrainInputEvents(void)
{
    std::vector<InputEvent> out;
    for (;;) {
        eventRecord_t ev = Sys_PollEvent();
        if (ev.type == SYSEV_NONE)
            break;
        if (ev.type == SYSEV_KEY || ev.type == SYSEV_CHAR || ev.type == SYSEV_MOUSE)
            out.push_back({ev.type, ev.value, ev.value2, ev.time});
        if (ev.data)
            Z_Free(ev.data);
    }
    return out;
}
