// The library log.
#include "botlib/bl_log.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_main.h"

#include <stdarg.h>
#include <string.h>

static struct {
    FILE *stream;
    char filename[1024];
    int lines;
} botLog;

void BotLogOpen(const char *filename)
{
    if (!LibVarRegisterValue("log", "0"))
        return;
    if (!filename || !filename[0]) {
        BotImport_Print(BOTPRINT_MESSAGE, "openlog <filename>\n");
        return;
    }
    if (botLog.stream) {
        BotImport_Print(BOTPRINT_ERROR, "log file %s is already opened\n", botLog.filename);
        return;
    }
    // Binary: the stamped lines carry their own "\r\n".
    botLog.stream = fopen(filename, "wb");
    if (!botLog.stream) {
        BotImport_Print(BOTPRINT_ERROR, "can't open the log file %s\n", filename);
        return;
    }
    J_strncpyz(botLog.filename, filename, sizeof(botLog.filename));
    botLog.lines = 0;
    BotImport_Print(BOTPRINT_MESSAGE, "Opened log %s\n", botLog.filename);
}

void BotLogClose(void)
{
    if (!botLog.stream)
        return;
    if (fclose(botLog.stream)) {
        // The stream is kept: a later close may still flush it.
        BotImport_Print(BOTPRINT_ERROR, "can't close log file %s\n", botLog.filename);
        return;
    }
    botLog.stream = nullptr;
    BotImport_Print(BOTPRINT_MESSAGE, "Closed log %s\n", botLog.filename);
}

void BotLogShutdown(void)
{
    if (botLog.stream)
        BotLogClose();
}

void BotLogPrint(const char *fmt, ...)
{
    if (!botLog.stream)
        return;
    va_list args;
    va_start(args, fmt);
    vfprintf(botLog.stream, fmt, args);
    va_end(args);
    fflush(botLog.stream);
}

void BotLogPrintStamped(const char *fmt, ...)
{
    if (!botLog.stream)
        return;
    // The fields are not reduced modulo 60: hours, minutes and seconds each
    // count the whole time.
    float t = botlibglobals.time;
    fprintf(botLog.stream, "%d   %02d:%02d:%02d:%02d   ", botLog.lines, (int)(t / 3600), (int)(t / 60), (int)t,
            (int)(t * 100) - (int)t * 100);
    va_list args;
    va_start(args, fmt);
    vfprintf(botLog.stream, fmt, args);
    va_end(args);
    fprintf(botLog.stream, "\r\n");
    botLog.lines++;
    fflush(botLog.stream);
}

FILE *BotLogFile(void)
{
    return botLog.stream;
}

void BotLogFlush(void)
{
    if (botLog.stream)
        fflush(botLog.stream);
}
