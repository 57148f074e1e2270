// The console window: a plain system window beside the game window that
// shows everything the engine prints, takes typed command lines, and shows
// a fatal error until the user closes it.  It exists from the first moment
// of WinMain to the process exit; a dedicated server has no other interface.
#include "win32/win_local.h"

#include <stdio.h>

#include "common/common.h"

#define CONSOLE_CLASS "J3 WinConsole"
#define CONSOLE_TITLE "Pellion J3 console"

enum {
    ID_COPY = 1,
    ID_QUIT = 2,
    ID_CLEAR = 3,
    ID_ERRORBOX = 10,
    ID_OUTPUT = 100,
    ID_INPUT = 101,
    TIMER_BLINK = 1,
    // Printed text reaches the box at most this often (see Sys_ConsoleAppend).
    CONSOLE_FLUSH_MSEC = 50,
    // Client area of the window.
    CONSOLE_CLIENT_WIDTH = 540,
    CONSOLE_CLIENT_HEIGHT = 450,
    // The window is centred as if it were this wide.
    CONSOLE_CENTRE_WIDTH = 600,
    // Longest text the input line hands over on Enter.
    CONSOLE_INPUT_READ = 1024,
    // pendingInput keeps room for the newline and a margin.
    CONSOLE_PENDING_TEXT = 507,
    // The output box must hold more than CONSOLE_OUTPUT_LIMIT characters:
    // the default limit of an edit box stops appending earlier on some
    // systems, which would lose output before the box is emptied.
    CONSOLE_BOX_LIMIT = 65536,
};

static const COLORREF consoleBackground = RGB(0, 0, 176);
static const COLORREF consoleText = RGB(255, 255, 0);
static const COLORREF errorBackground = RGB(128, 128, 128);
static const COLORREF errorTextOn = RGB(255, 0, 0);
static const COLORREF errorTextOff = RGB(0, 0, 0);

struct sysConsoleWindow_t {
    HWND window;
    HWND outputBox;
    HWND inputLine;
    HWND copyButton, clearButton, quitButton;
    HWND errorBox;
    HBRUSH editBrush;
    HBRUSH errorBrush;
    HFONT font;
    char errorText[CONSOLE_ERROR_TEXT];
    char pendingInput[CONSOLE_PENDING_INPUT];
    char takenInput[CONSOLE_PENDING_INPUT];
    int visLevel;
    int quitOnClose;
    int windowWidth, windowHeight;
    WNDPROC inputLineOldProc;
    WNDPROC outputBoxOldProc;
};

static sysConsoleWindow_t console;
static int outputLength;    // characters put into the box since it was last emptied
static int errorBlink;      // toggled once a second by the timer
static char convertBuffer[CONSOLE_CONVERT_BUFFER];
// Converted text printed but not yet in the box, and when the box last took
// some.
static char pendingOutput[CONSOLE_CONVERT_BUFFER];
static int pendingOutputLength;
static int lastFlushTime;
static int flushing;

static void Sys_ConsoleQueueQuit(void);
static HINSTANCE Sys_ConsoleInstance(void);

HWND Sys_ConsoleWindowHandle(void) { return console.window; }
HWND Sys_ConsoleOutputBox(void) { return console.outputBox; }
HWND Sys_ConsoleInputLine(void) { return console.inputLine; }
HWND Sys_ConsoleErrorBox(void) { return console.errorBox; }
int Sys_ConsoleVisLevel(void) { return console.visLevel; }
int Sys_ConsoleErrorBlink(void) { return errorBlink; }

static HINSTANCE Sys_ConsoleInstance(void)
{
    return winState.instance ? winState.instance : GetModuleHandleA(nullptr);
}

// The console line "quit", as if typed: the command buffer then quits.
static void Sys_ConsoleQueueQuit(void)
{
    Sys_QueEvent(0, SYSEV_CONSOLE, 0, 0, 5, Z_StrDup("quit"));
}

// ---------------------------------------------------------------------------
// Window procedures

LRESULT CALLBACK Sys_ConsoleWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        console.editBrush = CreateSolidBrush(consoleBackground);
        console.errorBrush = CreateSolidBrush(errorBackground);
        SetTimer(window, TIMER_BLINK, 1000, nullptr);
        break;

    case WM_ACTIVATE: {
        if (LOWORD(wParam) != WA_INACTIVE && console.inputLine)
            SetFocus(console.inputLine);
        cvarEntry_t *viewlog = Cvar_Lookup("viewlog");
        cvarEntry_t *dedicated = Cvar_Lookup("dedicated");
        if (viewlog && dedicated && !dedicated->intValue) {
            // Minimising the window by hand is remembered as viewlog 2, and
            // restoring it as 1, so the core keeps the same state.
            int minimising = HIWORD(wParam) != 0;
            if (viewlog->intValue == 1 && minimising)
                Cvar_SetForced("viewlog", "2");
            else if (viewlog->intValue == 2 && !minimising)
                Cvar_SetForced("viewlog", "1");
        }
        break;
    }

    case WM_CLOSE: {
        cvarEntry_t *dedicated = Cvar_Lookup("dedicated");
        if (console.errorBox && console.quitOnClose) {
            // A fatal error is on show and no frame runs any more to take a
            // queued "quit": closing must end the wait.
            PostQuitMessage(0);
        } else if (dedicated && dedicated->intValue) {
            Sys_ConsoleQueueQuit();
        } else if (console.quitOnClose) {
            PostQuitMessage(0);
        } else {
            console.quitOnClose = 0;
            if (console.visLevel) {
                ShowWindow(window, SW_HIDE);
                console.visLevel = 0;
            }
            if (Cvar_Lookup("viewlog"))
                Cvar_SetForced("viewlog", "0");
        }
        return 0;
    }

    case WM_COMMAND:
        if (wParam == ID_COPY) {
            Sys_ConsoleFlush();
            SendMessageA(console.outputBox, EM_SETSEL, 0, -1);
            SendMessageA(console.outputBox, WM_COPY, 0, 0);
        } else if (wParam == ID_QUIT) {
            if (console.quitOnClose)
                PostQuitMessage(0);
            else
                Sys_ConsoleQueueQuit();
        } else if (wParam == ID_CLEAR) {
            pendingOutputLength = 0;
            SendMessageA(console.outputBox, EM_SETSEL, 0, -1);
            SendMessageA(console.outputBox, EM_REPLACESEL, FALSE, (LPARAM) "");
            UpdateWindow(console.outputBox);
        }
        break;

    case WM_TIMER:
        if (wParam == TIMER_BLINK) {
            errorBlink = !errorBlink;
            if (console.errorBox)
                InvalidateRect(console.errorBox, nullptr, FALSE);
        }
        break;

    case WM_CTLCOLORSTATIC:
        if ((HWND)lParam == console.outputBox && console.outputBox) {
            SetBkColor((HDC)wParam, consoleBackground);
            SetTextColor((HDC)wParam, consoleText);
            return (LRESULT)console.editBrush;
        }
        if ((HWND)lParam == console.errorBox && console.errorBox) {
            SetBkColor((HDC)wParam, errorBackground);
            SetTextColor((HDC)wParam, errorBlink ? errorTextOn : errorTextOff);
            return (LRESULT)console.errorBrush;
        }
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void Sys_ConsoleAddPendingLine(const char *line)
{
    int used = (int)strlen(console.pendingInput);
    if (used >= CONSOLE_PENDING_TEXT)
        return;     // no room left: the line is dropped until the next poll
    int room = CONSOLE_PENDING_TEXT - used;
    int length = (int)strlen(line);
    if (length > room)
        length = room;
    memcpy(console.pendingInput + used, line, length);
    console.pendingInput[used + length] = '\n';
    console.pendingInput[used + length + 1] = 0;
}

LRESULT CALLBACK Sys_ConsoleInputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KILLFOCUS:
        if ((HWND)wParam == console.window || ((HWND)wParam == console.errorBox && console.errorBox)) {
            SetFocus(window);
            return 0;
        }
        break;

    case WM_CHAR:
        if (wParam == 13) {
            char text[CONSOLE_INPUT_READ];
            text[0] = 0;
            GetWindowTextA(window, text, sizeof(text));
            Sys_ConsoleAddPendingLine(text);
            SetWindowTextA(window, "");
            char echo[CONSOLE_INPUT_READ + 4];
            Com_sprintf(echo, sizeof(echo), "]%s\n", text);
            Sys_WriteConsole(echo);
            return 0;
        }
        break;
    }
    return CallWindowProcA(console.inputLineOldProc, window, message, wParam, lParam);
}

// Whoever reads the box (a test, another program) reads
// the text printed so far, even what is still waiting to go in.
static LRESULT CALLBACK Sys_ConsoleOutputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case EM_GETLINE:
    case EM_GETLINECOUNT:
    case EM_LINEINDEX:
    case EM_LINELENGTH:
        Sys_ConsoleFlush();
        break;
    }
    return CallWindowProcA(console.outputBoxOldProc, window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Creation and destruction

void Sys_ConsoleWindowCreate(void)
{
    HINSTANCE instance = Sys_ConsoleInstance();

    WNDCLASSA wc;
    memset(&wc, 0, sizeof(wc));
    wc.lpfnWndProc = Sys_ConsoleWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_MENU + 1);
    wc.lpszClassName = CONSOLE_CLASS;
    // A class left registered by an earlier window of this process is the
    // same class.
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return;

    const DWORD style = WS_POPUP | WS_BORDER | WS_DLGFRAME | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT rect;
    rect.left = 0;
    rect.top = 0;
    rect.right = CONSOLE_CLIENT_WIDTH;
    rect.bottom = CONSOLE_CLIENT_HEIGHT;
    AdjustWindowRect(&rect, style, FALSE);
    console.windowWidth = rect.right - rect.left + 1;
    console.windowHeight = rect.bottom - rect.top + 1;

    HDC screen = GetDC(GetDesktopWindow());
    int screenWidth = GetDeviceCaps(screen, HORZRES);
    int screenHeight = GetDeviceCaps(screen, VERTRES);
    int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(GetDesktopWindow(), screen);

    console.window = CreateWindowExA(0, CONSOLE_CLASS, CONSOLE_TITLE, style,
                                     (screenWidth - CONSOLE_CENTRE_WIDTH) / 2,
                                     (screenHeight - CONSOLE_CLIENT_HEIGHT) / 2,
                                     console.windowWidth, console.windowHeight,
                                     nullptr, nullptr, instance, nullptr);
    if (!console.window)
        return;

    // Courier New, 8 points.
    console.font = CreateFontA(-8 * pixelsPerInch / 72, 0, 0, 0, FW_LIGHT, 0, 0, 0, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               FIXED_PITCH | FF_MODERN, "Courier New");

    console.inputLine = CreateWindowA("edit", nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL,
                                      6, 400, 528, 20, console.window, (HMENU)ID_INPUT, instance, nullptr);
    const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON;
    console.copyButton = CreateWindowA("button", "copy", buttonStyle, 5, 425, 72, 24, console.window,
                                       (HMENU)ID_COPY, instance, nullptr);
    console.clearButton = CreateWindowA("button", "clear", buttonStyle, 82, 425, 72, 24, console.window,
                                        (HMENU)ID_CLEAR, instance, nullptr);
    console.quitButton = CreateWindowA("button", "quit", buttonStyle, 462, 425, 72, 24, console.window,
                                       (HMENU)ID_QUIT, instance, nullptr);
    console.outputBox = CreateWindowA("edit", nullptr,
                                      WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | ES_LEFT | ES_MULTILINE |
                                          ES_AUTOVSCROLL | ES_READONLY,
                                      6, 40, 526, 354, console.window, (HMENU)ID_OUTPUT, instance, nullptr);
    SendMessageA(console.outputBox, EM_SETLIMITTEXT, CONSOLE_BOX_LIMIT, 0);
    SendMessageA(console.outputBox, WM_SETFONT, (WPARAM)console.font, 0);
    SendMessageA(console.inputLine, WM_SETFONT, (WPARAM)console.font, 0);
    outputLength = 0;

    if (console.inputLine)
        console.inputLineOldProc =
            (WNDPROC)SetWindowLongPtrA(console.inputLine, GWLP_WNDPROC, (LONG_PTR)Sys_ConsoleInputProc);
    if (console.outputBox)
        console.outputBoxOldProc =
            (WNDPROC)SetWindowLongPtrA(console.outputBox, GWLP_WNDPROC, (LONG_PTR)Sys_ConsoleOutputProc);
    pendingOutputLength = 0;

    ShowWindow(console.window, SW_SHOWDEFAULT);
    UpdateWindow(console.window);
    SetForegroundWindow(console.window);
    if (console.inputLine)
        SetFocus(console.inputLine);
    console.visLevel = 1;
}

void Sys_ConsoleWindowDestroy(void)
{
    pendingOutputLength = 0;
    if (console.window) {
        KillTimer(console.window, TIMER_BLINK);
        ShowWindow(console.window, SW_HIDE);
        CloseWindow(console.window);
        DestroyWindow(console.window);
    }
    if (console.font)
        DeleteObject(console.font);
    if (console.editBrush)
        DeleteObject(console.editBrush);
    if (console.errorBrush)
        DeleteObject(console.errorBrush);
    // Typed lines not yet taken stay; the controls are gone with the window.
    console.window = nullptr;
    console.outputBox = nullptr;
    console.inputLine = nullptr;
    console.copyButton = console.clearButton = console.quitButton = nullptr;
    console.errorBox = nullptr;
    console.font = nullptr;
    console.editBrush = console.errorBrush = nullptr;
    console.inputLineOldProc = nullptr;
    console.outputBoxOldProc = nullptr;
    console.visLevel = 0;
}

// ---------------------------------------------------------------------------
// Output

int Sys_ConsoleConvertText(const char *text, char *out, int outSize)
{
    int o = 0;
    const int limit = outSize - 1;
    const char *s = text;
    while (*s && o < limit) {
        if ((s[0] == '\n' && s[1] == '\r') || (s[0] == '\r' && s[1] == '\n')) {
            // One line break either way round.
            if (o + 2 > limit)
                break;
            out[o++] = '\r';
            out[o++] = '\n';
            s += 2;
        } else if (s[0] == '\r' || s[0] == '\n') {
            if (o + 2 > limit)
                break;
            out[o++] = '\r';
            out[o++] = '\n';
            s++;
        } else if (s[0] == J_COLOR_ESCAPE && s[1] == J_COLOR_ESCAPE) {
            // A doubled caret is text, not the start of a colour code.
            if (o + 2 > limit)
                break;
            out[o++] = *s++;
            out[o++] = *s++;
        } else if (J_IsColorString(s)) {
            s += 2;
        } else {
            out[o++] = *s++;
        }
    }
    out[o] = 0;
    return o;
}

// Puts the waiting text into the box.
void Sys_ConsoleFlush(void)
{
    if (!console.outputBox) {
        pendingOutputLength = 0;
        return;
    }
    if (!pendingOutputLength || flushing)
        return;
    flushing = 1;
    pendingOutput[pendingOutputLength] = 0;
    outputLength += pendingOutputLength;
    if (outputLength > CONSOLE_OUTPUT_LIMIT) {
        // The new text replaces everything in the box.
        SendMessageA(console.outputBox, EM_SETSEL, 0, -1);
        outputLength = pendingOutputLength;
    } else {
        // New text always goes to the end, wherever the user clicked.
        int end = GetWindowTextLengthA(console.outputBox);
        SendMessageA(console.outputBox, EM_SETSEL, end, end);
    }
    SendMessageA(console.outputBox, EM_LINESCROLL, 0, 0xffff);
    SendMessageA(console.outputBox, EM_SCROLLCARET, 0, 0);
    SendMessageA(console.outputBox, EM_REPLACESEL, 0, (LPARAM)pendingOutput);
    pendingOutputLength = 0;
    lastFlushTime = Sys_ClockMsec();
    flushing = 0;
}

void Sys_ConsoleFlushIfDue(void)
{
    if (pendingOutputLength && Sys_ClockMsec() - lastFlushTime >= CONSOLE_FLUSH_MSEC)
        Sys_ConsoleFlush();
}

// Printed text is gathered and goes into the box at most every
// CONSOLE_FLUSH_MSEC (when the window's messages are pumped), or as soon as
// anyone reads the box: every insertion repaints the box's scroll bar at
// once, which costs tens of milliseconds on some displays, so a burst of
// printing line by line would stall the frame loop for seconds.
void Sys_ConsoleAppend(const char *text)
{
    if (!text)
        return;
    int length = (int)strlen(text);
    if (length > CONSOLE_APPEND_INPUT)
        text += length - CONSOLE_APPEND_INPUT;

    int converted = Sys_ConsoleConvertText(text, convertBuffer, sizeof(convertBuffer));
    if (!console.outputBox)
        return;

    if (pendingOutputLength + converted > CONSOLE_OUTPUT_LIMIT)
        Sys_ConsoleFlush();
    memcpy(pendingOutput + pendingOutputLength, convertBuffer, converted);
    pendingOutputLength += converted;
    // The first text after a quiet spell shows at once, and a long task that
    // prints without pumping messages still shows its progress.
    Sys_ConsoleFlushIfDue();
}

// ---------------------------------------------------------------------------
// Visibility, typed lines, the error box

void Sys_ShowConsole(int visLevel, int quitOnClose)
{
    Sys_ConsoleFlush();
    console.quitOnClose = quitOnClose;
    if (visLevel == console.visLevel)
        return;
    console.visLevel = visLevel;
    if (!console.window)
        return;
    switch (visLevel) {
    case 0:
        ShowWindow(console.window, SW_HIDE);
        break;
    case 1:
        ShowWindow(console.window, SW_SHOWNORMAL);
        SendMessageA(console.outputBox, EM_LINESCROLL, 0, 0xffff);
        break;
    case 2:
        ShowWindow(console.window, SW_MINIMIZE);
        break;
    default:
        Sys_FatalError("Invalid visLevel %d sent to Sys_ShowConsole\n", visLevel);
    }
}

char *Sys_ConsoleTakeLine(void)
{
    if (!console.pendingInput[0])
        return nullptr;
    memcpy(console.takenInput, console.pendingInput, sizeof(console.takenInput));
    console.pendingInput[0] = 0;
    return console.takenInput;
}

void Sys_ConsoleErrorText(const char *message)
{
    Sys_ConsoleFlush();
    J_strncpyz(console.errorText, message, sizeof(console.errorText));
    if (console.errorBox || !console.window)
        return;
    console.errorBox = CreateWindowA("static", nullptr, WS_CHILD | WS_VISIBLE | SS_SUNKEN, 6, 5, 526, 30,
                                     console.window, (HMENU)ID_ERRORBOX, Sys_ConsoleInstance(), nullptr);
    SendMessageA(console.errorBox, WM_SETFONT, (WPARAM)console.font, 0);
    SetWindowTextA(console.errorBox, console.errorText);
    if (console.inputLine) {
        DestroyWindow(console.inputLine);
        console.inputLine = nullptr;
    }
}
