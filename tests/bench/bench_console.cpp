// Printing into the console window, in one run: lines printed one by one
// (as the engine prints them, with the window's messages pumped every few
// lines as the frame loop does) against the same text put in at once, and
// against lines each forced into the box on their own.  Each insertion into
// the box repaints its scroll bar, which is slow on some displays; the
// printed ratios show how much of that the line-by-line printing pays.
#include <stdio.h>
#include <windows.h>

#include <string>

#include "support/test_support.h"
#include "win32/win_local.h"

namespace {

// Few enough that all of it fits one append and the box without a restart.
const int kLines = 400;
const int kForcedLines = 100;

double Now()
{
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return (double)t.QuadPart / (double)f.QuadPart;
}

void Pump(void)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The clear button: an empty box, nothing waiting.
void ClearBox(void)
{
    SendMessageA(Sys_ConsoleWindowHandle(), WM_COMMAND, 3, 0);
    Pump();
}

// Reading the box brings in whatever still waits, so every figure includes
// the text really reaching the box.
int ReadBox(void)
{
    return (int)SendMessageA(Sys_ConsoleOutputBox(), WM_GETTEXTLENGTH, 0, 0);
}

std::string Line(int i)
{
    char text[64];
    snprintf(text, sizeof(text), "server line %d: something happened\n", i);
    return text;
}

} // namespace

int main()
{
    TestEngine_Init();
    Sys_SetMainThread();
    Sys_ConsoleWindowCreate();
    if (!Sys_ConsoleWindowHandle()) {
        printf("no console window\n");
        return 1;
    }
    Pump();

    ClearBox();
    double start = Now();
    for (int i = 0; i < kLines; i++) {
        Sys_ConsoleAppend(Line(i).c_str());
        if (i % 10 == 9)
            Pump();
    }
    int printed = ReadBox();
    double lineByLine = Now() - start;

    ClearBox();
    std::string block;
    for (int i = 0; i < kLines; i++)
        block += Line(i);
    start = Now();
    Sys_ConsoleAppend(block.c_str());
    int atOnce = ReadBox();
    double oneBlock = Now() - start;

    ClearBox();
    start = Now();
    for (int i = 0; i < kForcedLines; i++) {
        Sys_ConsoleAppend(Line(i).c_str());
        Sys_ConsoleFlush();
    }
    ReadBox();
    double forced = (Now() - start) / kForcedLines;

    printf("console window, %d lines of %d characters\n", kLines, (int)Line(0).size());
    printf("  printed line by line: %8.3f ms a line (box holds %d characters)\n", lineByLine * 1e3 / kLines,
           printed);
    printf("  put in at once:       %8.3f ms a line (box holds %d characters)\n", oneBlock * 1e3 / kLines, atOnce);
    printf("  each forced in:       %8.3f ms a line (%d lines)\n", forced * 1e3, kForcedLines);
    printf("  ratio line by line / at once: %.2f\n", lineByLine / oneBlock);
    printf("  ratio each forced in / line by line: %.1f\n", forced * kLines / lineByLine);
    Sys_ConsoleWindowDestroy();
    return 0;
}
