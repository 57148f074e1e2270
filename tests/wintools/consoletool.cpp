// Drives the engine's console window from another process, for the
// end-to-end tests.
//
//   consoletool [--image TEXT] [--timeout SECONDS] COMMAND [ARG]
//
// --image picks the console window of a process whose executable path holds
// TEXT (ignoring case), so that parallel test runs never touch each other's
// engines.  The window is waited for up to --timeout seconds (default 10).
//
//   wait          exit 0 once the window exists
//   close         post WM_CLOSE to the window
//   quit          press its "quit" button
//   type LINE     put LINE into the input line and press Enter
//   read          print the output box's text
//   error         print the error box's text (exit 1 without an error box)
//   state         print "visible=%d iconic=%d input=%d errorbox=%d"
//   gone          exit 0 once no such window exists any more
//   hold [FILE]   keep Wine's desktop in use until killed, creating FILE
//                 once the desktop is up (see below)
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

static const char *imageFilter;

struct search_t {
    HWND found;
};

static bool ImageMatches(HWND window)
{
    if (!imageFilter)
        return true;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return false;
    char path[1024];
    DWORD size = sizeof(path);
    bool ok = QueryFullProcessImageNameA(process, 0, path, &size) != 0;
    CloseHandle(process);
    if (!ok)
        return false;
    std::string p(path), f(imageFilter);
    for (char &c : p)
        c = (char)tolower((unsigned char)c);
    for (char &c : f)
        c = (char)tolower((unsigned char)c);
    return p.find(f) != std::string::npos;
}

static BOOL CALLBACK VisitWindow(HWND window, LPARAM param)
{
    char className[64];
    if (!GetClassNameA(window, className, sizeof(className)) || strcmp(className, "J3 WinConsole"))
        return TRUE;
    if (!ImageMatches(window))
        return TRUE;
    ((search_t *)param)->found = window;
    return FALSE;
}

static HWND FindConsole(void)
{
    search_t search = {nullptr};
    EnumWindows(VisitWindow, (LPARAM)&search);
    return search.found;
}

static HWND WaitForConsole(double seconds)
{
    DWORD start = GetTickCount();
    for (;;) {
        HWND w = FindConsole();
        if (w)
            return w;
        if (GetTickCount() - start > (DWORD)(seconds * 1000))
            return nullptr;
        Sleep(50);
    }
}

static std::string WindowText(HWND control)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return std::string();
    std::string text(length + 1, '\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutA(control, WM_GETTEXT, length + 1, (LPARAM)&text[0], SMTO_ABORTIFHUNG, 5000, &got);
    text.resize(got);
    return text;
}

int main(int argc, char **argv)
{
    // The box's CR LF line ends go out as they are.
    _setmode(_fileno(stdout), _O_BINARY);
    double timeout = 10;
    int i = 1;
    while (i < argc && !strncmp(argv[i], "--", 2)) {
        if (!strcmp(argv[i], "--image") && i + 1 < argc) {
            imageFilter = argv[i + 1];
            i += 2;
        } else if (!strcmp(argv[i], "--timeout") && i + 1 < argc) {
            timeout = atof(argv[i + 1]);
            i += 2;
        } else {
            fprintf(stderr, "consoletool: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (i >= argc) {
        fprintf(stderr, "usage: consoletool [--image TEXT] [--timeout S] wait|close|quit|type LINE|read|error|state|gone|hold [FILE]\n");
        return 2;
    }
    const char *command = argv[i];

    // The first program to need the desktop starts Wine's desktop process and
    // hands it its own standard error, which that process keeps until the
    // desktop closes, a second after the last program on it has ended.  A
    // test program that started it would seem to run on until then: its
    // runner waits for the end of its output.  The test scripts start this
    // holder first, with its output on /dev/null, and stop it at their end.
    // They wait for FILE before they go on: until the desktop is up, a
    // program starting beside the holder could still be the one to start it.
    if (!strcmp(command, "hold")) {
        GetDesktopWindow();
        if (i + 1 < argc) {
            HANDLE ready = CreateFileA(argv[i + 1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
            if (ready != INVALID_HANDLE_VALUE)
                CloseHandle(ready);
        }
        for (;;)
            Sleep(INFINITE);
    }

    if (!strcmp(command, "gone")) {
        DWORD start = GetTickCount();
        while (FindConsole()) {
            if (GetTickCount() - start > (DWORD)(timeout * 1000))
                return 1;
            Sleep(50);
        }
        return 0;
    }

    HWND console = WaitForConsole(timeout);
    if (!console) {
        fprintf(stderr, "consoletool: no console window\n");
        return 1;
    }

    if (!strcmp(command, "wait"))
        return 0;
    if (!strcmp(command, "close"))
        return PostMessageA(console, WM_CLOSE, 0, 0) ? 0 : 1;
    if (!strcmp(command, "quit"))
        return PostMessageA(console, WM_COMMAND, 2, 0) ? 0 : 1;
    if (!strcmp(command, "type")) {
        if (i + 1 >= argc)
            return 2;
        HWND input = GetDlgItem(console, 101);
        if (!input) {
            fprintf(stderr, "consoletool: no input line\n");
            return 1;
        }
        DWORD_PTR result;
        SendMessageTimeoutA(input, WM_SETTEXT, 0, (LPARAM)argv[i + 1], SMTO_ABORTIFHUNG, 5000, &result);
        SendMessageTimeoutA(input, WM_CHAR, 13, 0, SMTO_ABORTIFHUNG, 5000, &result);
        return 0;
    }
    if (!strcmp(command, "read")) {
        std::string text = WindowText(GetDlgItem(console, 100));
        fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (!strcmp(command, "error")) {
        HWND box = GetDlgItem(console, 10);
        if (!box)
            return 1;
        std::string text = WindowText(box);
        fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (!strcmp(command, "state")) {
        printf("visible=%d iconic=%d input=%d errorbox=%d\n", IsWindowVisible(console) ? 1 : 0,
               IsIconic(console) ? 1 : 0, GetDlgItem(console, 101) ? 1 : 0, GetDlgItem(console, 10) ? 1 : 0);
        return 0;
    }
    fprintf(stderr, "consoletool: unknown command %s\n", command);
    return 2;
}
