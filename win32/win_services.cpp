// Small system services: clipboard text, vector rounding, cryptographic
// random bytes, the login name, and a private debug log file.
#include "win32/win_local.h"

#include <fcntl.h>
#include <io.h>
#include <math.h>
#include <stdio.h>
#include <sys/stat.h>
#include <wincrypt.h>

#include "common/common.h"

enum {
    LOGIN_NAME_BUFFER = 1024,
    DEBUG_LOG_BUFFER = 32768,
    // A paste is one line for an edit field; a huge clipboard must not
    // exhaust the zone.
    CLIPBOARD_MAX_COPY = 32768,
};

static char loginName[LOGIN_NAME_BUFFER];
static int debugLogFile = -1;

char *Sys_ClipboardText(void)
{
    char *copy = nullptr;
    if (!OpenClipboard(nullptr))
        return nullptr;
    HANDLE clip = GetClipboardData(CF_TEXT);
    if (clip) {
        const char *text = (const char *)GlobalLock(clip);
        if (text) {
            SIZE_T size = GlobalSize(clip);
            if (size > CLIPBOARD_MAX_COPY)
                size = CLIPBOARD_MAX_COPY;
            if (size > 0) {
                copy = (char *)Z_Malloc((int)size + 1);
                J_strncpyz(copy, text, (int)size);
                // Keep the first line: cut at the first line break that
                // follows a character of another kind; leading breaks stay.
                const char *delimiters = "\n\r\b";
                char *p = copy;
                while (*p && strchr(delimiters, *p))
                    p++;
                while (*p && !strchr(delimiters, *p))
                    p++;
                *p = 0;
            }
            GlobalUnlock(clip);
        }
    }
    CloseClipboard();
    return copy;
}

void Sys_RoundVector(float v[3])
{
    // The processor's rounding mode: to nearest, ties to even, by default.
    for (int i = 0; i < 3; i++)
        v[i] = rintf(v[i]);
}

int Sys_CryptoRandomBytes(byte *buffer, int length)
{
    if (length < 0 || (length && !buffer))
        return 0;
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return 0;
    BOOL ok = CryptGenRandom(provider, (DWORD)length, buffer);
    CryptReleaseContext(provider, 0);
    return ok ? 1 : 0;
}

const char *Sys_LoginNameFrom(const char *systemName, int ok)
{
    if (!ok || !systemName || !systemName[0])
        J_strncpyz(loginName, "player", sizeof(loginName));
    else if (systemName != loginName)
        J_strncpyz(loginName, systemName, sizeof(loginName));
    return loginName;
}

const char *Sys_LoginName(void)
{
    DWORD size = sizeof(loginName);
    loginName[0] = 0;
    BOOL ok = GetUserNameA(loginName, &size);
    loginName[sizeof(loginName) - 1] = 0;
    return Sys_LoginNameFrom(loginName, ok);
}

// ---------------------------------------------------------------------------
// Debug log: a file of its own for tracing the platform layer by hand;
// nothing in the engine opens it.

void Sys_DebugLogOpen(const char *path)
{
    Sys_DebugLogClose();
    debugLogFile = _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}

void Sys_DebugLogPrintf(const char *fmt, ...)
{
    static char text[DEBUG_LOG_BUFFER];
    if (debugLogFile < 0)
        return;
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;
    _write(debugLogFile, text, (unsigned)strlen(text));
    _commit(debugLogFile);
}

void Sys_DebugLogClose(void)
{
    if (debugLogFile >= 0)
        _close(debugLogFile);
    debugLogFile = -1;
}
