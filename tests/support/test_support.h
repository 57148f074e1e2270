// Shared helpers for the unit tests: bring up the part of the engine a test
// needs, and catch errors raised by the code under test.
#pragma once

#include <functional>
#include <string>

#include "common/common.h"

// Small zone, cvars, command buffer, main zone and the built-in commands:
// what most core code needs before it can run.  Safe to call more than once.
void TestEngine_Init(void);

// Also sets up the hunk (com_hunkMegs as given) after TestEngine_Init.
void TestEngine_InitHunk(int megs = 64);

// What the platform's start-up publishes for the GL window side (the
// instance and the game window procedure as cvars) and an active
// application, for programs that open the game window without WinMain.
void Test_PublishWindowCvars(void);

// Runs fn.  Returns -1 when it returned normally, else the level of the error
// it raised (ERRLVL_FATAL for a fatal one); the error's text goes to *message.
// The error state is reset afterwards, so tests may raise errors in a row.
int Test_CatchError(const std::function<void()> &fn, std::string *message = nullptr);

// Everything printed through Com_PrintToConsole while capture is on.
void Test_StartPrintCapture(void);
std::string Test_StopPrintCapture(void);

// Bytes as lower-case hex, two digits each ("" for none).
std::string Test_Hex(const byte *data, int length);

// A fresh, empty directory under the test build tree (a host path with '/'
// separators); created on first use, emptied if it exists.
std::string Test_ScratchDir(const std::string &name);

// Removes this process's scratch directories (the test program calls it
// after every test passed; a failed run keeps them for a look).
void Test_RemoveScratch(void);
