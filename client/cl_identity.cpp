// The identity key: a file of 2048 random bytes under the home path whose
// MD5 digest (optionally mixed with the server address) is the user-info
// cvar cl_guid.  Also four small console commands of the client.
#include "client/cl_local.h"

#include <stdlib.h>

enum { IDENTITY_KEY_BYTES = 2048 };

static const char *const IDENTITY_KEY_FILE = "jkey";

// The length of the key file (0 when there is none).
static int CL_IdentityKeyLength(void)
{
    int handle;
    int length = FS_SV_FOpenFileRead(IDENTITY_KEY_FILE, &handle);
    if (!handle)
        return 0;
    FS_CloseHandle(handle);
    return length;
}

void CL_LoadIdentityKey(void)
{
    int length = CL_IdentityKeyLength();
    if (length == IDENTITY_KEY_BYTES) {
        Com_PrintToConsole("JKEY found.\n");
        return;
    }
    if (length > 0)
        Com_PrintToConsole("JKEY file size != %d, regenerating\n", IDENTITY_KEY_BYTES);

    Com_PrintToConsole("JKEY building random string\n");
    byte key[IDENTITY_KEY_BYTES];
    Com_RandomBytes(key, sizeof(key));
    int handle = FS_SV_FOpenFileWrite(IDENTITY_KEY_FILE);
    if (!handle) {
        Com_PrintToConsole("JKEY could not open %s for write\n", IDENTITY_KEY_FILE);
        return;
    }
    FS_Write(key, sizeof(key), handle);
    FS_CloseHandle(handle);
    Com_PrintToConsole("JKEY generated\n");
}

void CL_RefreshGuid(const char *prefix, int prefixLength)
{
    const char *guid = "";
    if (CL_IdentityKeyLength() == IDENTITY_KEY_BYTES)
        guid = Com_FileMD5Hex(IDENTITY_KEY_FILE, IDENTITY_KEY_BYTES, prefix, prefix ? prefixLength : 0);
    Cvar_SetForced("cl_guid", guid);
}

// ---------------------------------------------------------------------------
// Small commands

void CL_SetEnvVar_f(void)
{
    int argc = Cmd_ArgCount();
    if (argc >= 3) {
        // The value is every further argument followed by a blank.
        char text[MAX_STRING_CHARS];
        int length = 0;
        auto append = [&](const char *piece) {
            while (*piece && length < (int)sizeof(text) - 1)
                text[length++] = *piece++;
        };
        append(Cmd_ArgAt(1));
        append("=");
        for (int i = 2; i < argc; i++) {
            append(Cmd_ArgAt(i));
            append(" ");
        }
        text[length] = 0;
        // The C library copies the text into the process environment.
        _putenv(text);
    } else if (argc == 2) {
        const char *value = getenv(Cmd_ArgAt(1));
        if (value)
            Com_PrintToConsole("%s=%s\n", Cmd_ArgAt(1), value);
        else
            Com_PrintToConsole("%s undefined\n", Cmd_ArgAt(1));
    }
}

void CL_ListOpenedPaks_f(void)
{
    Com_PrintToConsole("Opened PK3 Names: %s\n", FS_PakNameList());
}

void CL_ListReferencedPaks_f(void)
{
    Com_PrintToConsole("Referenced PK3 Names: %s\n", FS_UsedPakNameList());
}

void CL_SetPlayerModel_f(void)
{
    const char *name = Cmd_ArgAt(1);
    if (name[0]) {
        Cvar_SetChecked("model", name);
        Cvar_SetChecked("headmodel", name);
    } else {
        char text[256];
        Cvar_CopyStringValue("model", text, sizeof(text));
        Com_PrintToConsole("model is set to %s\n", text);
    }
}
