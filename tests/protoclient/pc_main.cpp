// protoclient.exe: the protocol test client and load generator.
//
//   protoclient.exe [-f FILE] COMMAND...
//
// Each argument is one script command (pc_script.h); "-f FILE" reads
// commands from a file, one per line.  The exit code is 0 when every check
// passed, 1 otherwise, 2 on bad arguments and 3 on a fatal error of the core.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/sys.h"
#include "pc_script.h"
#include "protoclient.h"

static jmp_buf pcFatalTrap;

int main(int argc, char **argv)
{
    std::vector<std::string> commands;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-f") && i + 1 < argc) {
            std::ifstream in(argv[++i]);
            if (!in) {
                fprintf(stderr, "protoclient: cannot read %s\n", argv[i]);
                return 2;
            }
            std::string line;
            while (std::getline(in, line))
                commands.push_back(line);
            continue;
        }
        commands.push_back(argv[i]);
    }

    // A fatal error of the core must end this console program, not wait for
    // a console window that it never shows.
    sys_fatalTrap = &pcFatalTrap;
    if (setjmp(pcFatalTrap)) {
        printf("fatal %s\n", sys_fatalMessage);
        fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 3);
        return 3;
    }
    PC_InitCore();
    int failures = PC_RunScript(commands);
    fflush(stdout);
    fflush(stderr);
    // No exit-time destructors with the input thread still blocked in a read.
    TerminateProcess(GetCurrentProcess(), failures ? 1 : 0);
    return failures ? 1 : 0;
}
