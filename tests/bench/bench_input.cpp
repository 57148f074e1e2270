// Console text and input latency, in one run:
//  - 1 MB of console text printed through the console (word wrap, colour
//    codes, notify times) against a plain copy of the same characters into a
//    ring of cells of the same size;
//  - frames from a key event to the user command that carries its button,
//    through the system event queue, the core's event loop, the binding's
//    command and the command built that frame; and that latency against the
//    frame budget at com_maxfps 85.
#include <stdio.h>
#include <windows.h>

#include <string>

#include "client/cl_console.h"
#include "support/bench_timing.h"
#include "support/test_support.h"
#include "win32/win_local.h"

namespace {

// Server-like lines: words, numbers, a colour code now and then.
std::string ConsoleText(size_t bytes)
{
    std::string text;
    unsigned seed = 12345;
    while (text.size() < bytes) {
        seed = seed * 1103515245u + 12345u;
        int words = 3 + (int)((seed >> 16) % 12);
        if ((seed >> 8) % 5 == 0)
            text += "^3";
        for (int w = 0; w < words; w++) {
            seed = seed * 1103515245u + 12345u;
            int length = 1 + (int)((seed >> 16) % 9);
            for (int i = 0; i < length; i++)
                text += (char)('a' + (seed >> (i % 16)) % 26);
            text += w + 1 < words ? ' ' : '\n';
        }
    }
    text.resize(bytes);
    return text;
}

// The reference: the characters copied into a ring of cells, one line of 78
// after another, nothing measured or coloured.
short plainRing[CON_TEXT_CELLS];
int PlainCopy(const std::string &text)
{
    int row = 0, column = 0;
    for (char c : text) {
        if (c == '\n' || column == CON_LINE_WIDTH) {
            row = (row + 1) % CON_TOTAL_LINES;
            column = 0;
            if (c == '\n')
                continue;
        }
        plainRing[row * CON_LINE_WIDTH + column++] = (short)(0x0700 | (unsigned char)c);
    }
    return row;
}

void BenchConsoleText(void)
{
    const std::string text = ConsoleText(1 << 20);
    // Printed in pieces the size of one print call.
    const size_t piece = 200;
    double best = 1e9, bestPlain = 1e9;
    int sink = 0;
    for (int round = 0; round < 5; round++) {
        double t0 = Bench_Now();
        for (size_t at = 0; at < text.size(); at += piece) {
            std::string part = text.substr(at, piece);
            Con_PrintText(part.c_str());
        }
        double t1 = Bench_Now();
        sink += PlainCopy(text);
        double t2 = Bench_Now();
        best = t1 - t0 < best ? t1 - t0 : best;
        bestPlain = t2 - t1 < bestPlain ? t2 - t1 : bestPlain;
    }
    printf("console: 1 MB printed %.2f ms, plain copy into the ring %.2f ms, ratio %.2f (lines %d)\n",
           best * 1000, bestPlain * 1000, best / bestPlain, sink & 1);
}

// ---------------------------------------------------------------------------
// Input latency

void BenchKeyToCommand(void)
{
    Key_RegisterBindCommands();
    CL_RegisterInputCommands();
    Sys_SetMainThread();
    cls.state = CLS_ACTIVE;
    cls.keyCatchers = 0;
    cls.frameMsec = 12;
    cl.cgameSensitivity = 1;
    Key_Bind(K_MOUSE1, "+attack");

    const int presses = 200;
    int totalFrames = 0, worstFrames = 0;
    double totalSeconds = 0;
    for (int p = 0; p < presses; p++) {
        // One frame as the engine runs it: events, the command buffer, the
        // user command.
        auto frame = [&]() {
            comFrameTime += 12;
            Com_EventLoop();
            Cbuf_RunBuffer();
            CL_QueueUserCmd();
            return cl.cmds[cl.cmdNumber & CL_CMD_MASK].buttonBits & 1;
        };
        frame();
        double t0 = Bench_Now();
        Sys_QueEvent(comFrameTime, SYSEV_KEY, K_MOUSE1, 1, 0, nullptr);
        int frames = 0;
        while (!frame() && frames < 100)
            frames++;
        totalSeconds += Bench_Now() - t0;
        totalFrames += frames;
        worstFrames = frames > worstFrames ? frames : worstFrames;
        Sys_QueEvent(comFrameTime, SYSEV_KEY, K_MOUSE1, 0, 0, nullptr);
        while (frame())
            ;
    }
    double budget = 1.0 / 85;
    printf("key to user command: %.2f frames later on average (worst %d): the command of the frame the key "
           "arrives in carries it; %.3f ms to get there, %.4f of the frame budget at com_maxfps 85\n",
           (double)totalFrames / presses, worstFrames, totalSeconds / presses * 1000,
           totalSeconds / presses / budget);
}

}  // namespace

int main()
{
    TestEngine_Init();
    Cvar_Get("cl_noprint", "0", 0);
    BenchConsoleText();
    BenchKeyToCommand();
    return 0;
}
