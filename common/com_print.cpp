// The console print routine (capture, client console, console window, the
// log file), the developer print, the error routine with its burst rule, the
// info-string table print and random bytes.
#include "common/common.h"
#include "common/sys.h"
#include "client/client.h"
#include "server/server.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { PRINT_BUFFER_SIZE = 4096 };

int errorInProgress;
char errorMessage[4096];
int com_lastErrorLevel = -1;
jmp_buf com_recoveryPoint;
int com_recoveryDisarmed;
int com_cvarsReady;

// The remote console's capture: buffer, size and flush callback.
static char *captureBuffer;
static int captureSize;
static void (*captureFlush)(char *text);

// "jconsole.log": 0 while closed.  logOpening stops the open, which prints
// its own first line, from recursing into itself.
static int logFile;
static int logOpening;
// Set while text goes to the log: a failing write prints a warning, which
// must not try the log again.
static int logWriting;

// Burst rule: more than three errors each within 100 ms of the previous one.
static int lastErrorTime;
static int errorBurstCount;
static int anyErrorYet;

static int Com_CvarReading(cvarEntry_t *registered, const char *name, int *value);
static void Com_WriteToLog(const char *text);

// A cvar's integer value through the pointer kept at registration, or, before
// that, by name once the cvar system is up (a start-up "set" or a
// configuration file may create it before the core registers it).  Returns 0
// when the cvar does not exist.
static int Com_CvarReading(cvarEntry_t *registered, const char *name, int *value)
{
    cvarEntry_t *v = registered;
    if (!v) {
        if (!com_cvarsReady)
            return 0;
        v = Cvar_Lookup(name);
        if (!v)
            return 0;
    }
    *value = v->intValue;
    return 1;
}

// Opens the log on first use (file system started, logfile non-zero) and
// appends the text.
static void Com_WriteToLog(const char *text)
{
    int logLevel = 0;
    if (!Com_CvarReading(com_logfile, "logfile", &logLevel) || !logLevel)
        return;
    if (!logFile && FS_IsStarted() && !logOpening) {
        logOpening = 1;
        time_t now = time(nullptr);
        struct tm *local = localtime(&now);
        logFile = FS_FOpenFileWrite("jconsole.log");
        if (logFile) {
            // The first line of the log, printed through the normal route so
            // that the console shows it too.
            Com_PrintToConsole("logfile opened on %s\n", local ? asctime(local) : "?\n");
            if (logLevel > 1)
                FS_SetUnbuffered(logFile);
        } else {
            Com_PrintToConsole("Opening jconsole.log failed!\n");
            if (com_cvarsReady)
                Cvar_SetForced("logfile", "0");
        }
        logOpening = 0;
    }
    if (logFile && FS_IsStarted() && !logWriting) {
        logWriting = 1;
        FS_Write(text, (int)strlen(text), logFile);
        logWriting = 0;
    }
}

void Com_PrintToConsole(const char *fmt, ...)
{
    char text[PRINT_BUFFER_SIZE];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;

    if (captureBuffer) {
        int length = (int)strlen(text);
        if (length + (int)strlen(captureBuffer) > captureSize - 1) {
            // The capture is off while its callback runs: what the callback
            // prints must not land in the buffer it is sending.
            char *buffer = captureBuffer;
            captureBuffer = nullptr;
            captureFlush(buffer);
            buffer[0] = 0;
            captureBuffer = buffer;
        }
        J_strcat(captureBuffer, captureSize, text);
        return;
    }

    int dedicated = 0;
    if (Com_CvarReading(com_dedicated, "dedicated", &dedicated) && !dedicated)
        Con_PrintText(text);
    Sys_WriteConsole(text);
    Com_WriteToLog(text);
}

void Com_DevPrint(const char *fmt, ...)
{
    int developer = 0;
    if (!Com_CvarReading(com_developer, "developer", &developer) || !developer)
        return;
    char text[PRINT_BUFFER_SIZE];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;
    Com_PrintToConsole("%s", text);
}

void Com_StartPrintCapture(char *buffer, int size, void (*flush)(char *text))
{
    if (!buffer || size <= 0 || !flush)
        return;
    captureBuffer = buffer;
    captureSize = size;
    captureFlush = flush;
    captureBuffer[0] = 0;
}

void Com_StopPrintCapture(void)
{
    // Clear the state before flushing: the callback may print (it sends the
    // text to a remote console), and that print must not land in the buffer
    // being flushed.
    char *buffer = captureBuffer;
    void (*flush)(char *) = captureFlush;
    captureBuffer = nullptr;
    captureSize = 0;
    captureFlush = nullptr;
    if (flush && buffer)
        flush(buffer);
}

void Com_CloseLogAndJournal(void)
{
    if (logFile) {
        FS_CloseHandle(logFile);
        logFile = 0;
    }
    if (com_journalFile) {
        FS_CloseHandle(com_journalFile);
        com_journalFile = 0;
    }
    if (com_journalDataFile) {
        FS_CloseHandle(com_journalDataFile);
        com_journalDataFile = 0;
    }
}

void Com_ResetErrorState(void)
{
    errorInProgress = 0;
    errorBurstCount = 0;
    lastErrorTime = 0;
    anyErrorYet = 0;
}

void Com_RaiseError(int level, const char *fmt, ...)
{
    int buildScript = 0;
    if (Com_CvarReading(com_buildScript, "com_buildScript", &buildScript) && buildScript)
        level = ERRLVL_FATAL;
    if (level < ERRLVL_FATAL || level > ERRLVL_DISCONNECT)
        level = ERRLVL_FATAL;

    int now = Sys_ClockMsec();
    if (anyErrorYet && now - lastErrorTime < 100) {
        if (++errorBurstCount > 3)
            level = ERRLVL_FATAL;
    } else {
        errorBurstCount = 0;
    }
    lastErrorTime = now;
    anyErrorYet = 1;

    if (errorInProgress)
        Sys_FatalError("recursive error after: %s", errorMessage);
    errorInProgress = 1;

    va_list args;
    va_start(args, fmt);
    vsnprintf(errorMessage, sizeof(errorMessage), fmt, args);
    va_end(args);
    errorMessage[sizeof(errorMessage) - 1] = 0;

    // No frame owns the recovery point (between frames, after start-up):
    // jumping there would resume a dead context.
    if (com_recoveryDisarmed)
        level = ERRLVL_FATAL;
    com_lastErrorLevel = level;

    if (level != ERRLVL_DISCONNECT && com_cvarsReady)
        Cvar_SetForced("com_errorMessage", errorMessage);

    if (level == ERRLVL_DROP) {
        Com_PrintToConsole("********************\nERROR: %s\n********************\n", errorMessage);
        SV_ShutdownServer(Com_FormatTemp("Server crashed: %s", errorMessage));
        CL_DisconnectAndReset(1);
        CL_ReloadSubsystems();
        FS_ApplyServerPaks("", "");
        errorInProgress = 0;
        logWriting = logOpening = 0;   // the jump may leave a log write
        longjmp(com_recoveryPoint, 1);
    }
    if (level == ERRLVL_SERVER_DISCONNECT || level == ERRLVL_DISCONNECT) {
        CL_DisconnectAndReset(1);
        CL_ReloadSubsystems();
        FS_ApplyServerPaks("", "");
        errorInProgress = 0;
        logWriting = logOpening = 0;   // the jump may leave a log write
        longjmp(com_recoveryPoint, 1);
    }

    CL_Shutdown();
    SV_ShutdownServer(Com_FormatTemp("Server fatal crashed: %s", errorMessage));
    // The console window gets the text from the fatal exit; the log would
    // otherwise close without saying why the engine stopped.
    Com_WriteToLog(Com_FormatTemp("FATAL ERROR: %s\n", errorMessage));
    Com_CloseLogAndJournal();
    Sys_FatalError("%s", errorMessage);
}

void Com_RandomBytes(byte *buffer, int length)
{
    if (!buffer || length <= 0)
        return;
    if (Sys_CryptoRandomBytes(buffer, length))
        return;
    Com_PrintToConsole("Com_RandomBytes: using weak randomization\n");
    srand((unsigned)time(nullptr));
    for (int i = 0; i < length; i++)
        buffer[i] = (byte)(rand() % 255);
}
