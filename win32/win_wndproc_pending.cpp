// Placeholder game window procedure until the window code lands (delete
// this file then): the game window handles nothing of its own yet.
#include "win32/win_local.h"

LRESULT CALLBACK VID_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}
