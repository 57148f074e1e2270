// The library log "botlib.log": an optional text file for diagnostics and
// dumps, opened at set-up only while the library variable "log" is non-zero.
// It is a system file stream in the process's working directory, outside
// the engine's file system.  Every writer does nothing while it is closed.
#pragma once

#include <stdio.h>

#include "botlib/bl_local.h"

void BotLogOpen(const char *filename);
void BotLogClose(void);
void BotLogShutdown(void);
void BotLogPrint(const char *fmt, ...) J_PRINTF(1, 2);
// A numbered line stamped with the library time, ended by "\r\n".
void BotLogPrintStamped(const char *fmt, ...) J_PRINTF(1, 2);
FILE *BotLogFile(void);
void BotLogFlush(void);
