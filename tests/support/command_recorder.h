// Console commands that only record the lines they were run with, so that a
// test sees what key bindings, the console line or the window put into the
// command buffer.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "common/common.h"

class CommandRecorder {
public:
    // Registers each name (names already taken by real commands stay theirs).
    static void Register(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            Cmd_AddCommand(name, Record);
        lines().clear();
    }

    // Runs the command buffer and gives the recorded lines since last time.
    static std::vector<std::string> Run(void)
    {
        Cbuf_RunBuffer();
        std::vector<std::string> out = lines();
        lines().clear();
        return out;
    }

private:
    static std::vector<std::string> &lines(void)
    {
        static std::vector<std::string> recorded;
        return recorded;
    }
    static void Record(void) { lines().push_back(Cmd_RawText()); }
};
