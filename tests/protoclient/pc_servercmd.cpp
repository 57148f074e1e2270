// Server commands as the real client and its game module take them: config
// string changes (whole or in big pieces), map restarts and disconnection;
// every command is printed.  Also the system info the client applies.
#include "protoclient.h"

#include <stdlib.h>

#include "pc_local.h"

static void PC_ApplyConfigStringChange(pcClient_t *client, int index, const char *text);

void PC_ApplySystemInfo(pcClient_t *client)
{
    const char *info = PC_ConfigString(client, 1);
    client->serverId = atoi(Info_ValueForKey(info, "sv_serverid"));
}

static void PC_ApplyConfigStringChange(pcClient_t *client, int index, const char *text)
{
    if (index < 0 || index >= MAX_CONFIGSTRINGS)
        PC_Fail(client, "configstring > MAX_CONFIGSTRINGS");
    if (!strcmp(PC_ConfigString(client, index), text))
        return;

    // Rebuild the whole string store from a copy, the new text in its place.
    static pcGameState_t old;
    old = client->gameState;
    pcGameState_t *gs = &client->gameState;
    memset(gs, 0, sizeof(*gs));
    gs->dataCount = 1;
    for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
        const char *s = (i == index) ? text : (old.stringOffsets[i] ? old.stringData + old.stringOffsets[i] : "");
        if (!s[0])
            continue;
        int length = (int)strlen(s);
        if (gs->dataCount + length + 1 > PC_GAMESTATE_CHARS)
            PC_Fail(client, "MAX_GAMESTATE_CHARS exceeded");
        gs->stringOffsets[i] = gs->dataCount;
        memcpy(gs->stringData + gs->dataCount, s, length + 1);
        gs->dataCount += length + 1;
    }
    PC_Emit(client, PCO_CS, "cs %d %s", index, PC_EscapeText(text));
    if (index == 1)
        PC_ApplySystemInfo(client);
}

void PC_ExecuteServerCommand(pcClient_t *client, int sequence)
{
    static char text[BIG_INFO_STRING + 32];
    J_strncpyz(text, client->serverCommands[sequence & (PC_RELIABLE_COMMANDS - 1)], MAX_STRING_CHARS);
    client->lastExecutedServerCommand = sequence;
    PC_Emit(client, PCO_SCMD, "scmd %d %s", sequence, PC_EscapeText(text));

    for (;;) {
        Cmd_ParseLine(text);
        const char *name = Cmd_ArgAt(0);

        if (!strcmp(name, "disconnect")) {
            char reason[MAX_STRING_CHARS];
            if (Cmd_ArgCount() > 1)
                Com_sprintf(reason, sizeof(reason), "Server Disconnected - %s", Cmd_ArgAt(1));
            else
                J_strncpyz(reason, "Server disconnected", sizeof(reason));
            PC_Emit(client, PCO_STATE, "disconnected %s", PC_EscapeText(reason));
            J_strncpyz(client->lastError, reason, sizeof(client->lastError));
            // The real client leaves through its disconnect routine, which
            // still tells the server.
            PC_SendDisconnectPackets(client);
            PC_ResetConnection(client);
            return;
        }

        if (!strcmp(name, "bcs0")) {
            Com_sprintf(client->bigConfigString, sizeof(client->bigConfigString), "cs %s \"%s", Cmd_ArgAt(1),
                        Cmd_ArgAt(2));
            return;
        }
        if (!strcmp(name, "bcs1") || !strcmp(name, "bcs2")) {
            int last = !strcmp(name, "bcs2");
            const char *piece = Cmd_ArgAt(2);
            if (strlen(client->bigConfigString) + strlen(piece) + (last ? 1 : 0) >= BIG_INFO_STRING)
                PC_Fail(client, "bcs exceeded BIG_INFO_STRING");
            J_strcat(client->bigConfigString, sizeof(client->bigConfigString), piece);
            if (!last)
                return;
            J_strcat(client->bigConfigString, sizeof(client->bigConfigString), "\"");
            J_strncpyz(text, client->bigConfigString, sizeof(text));
            continue;   // the joined text is the command now
        }

        if (!strcmp(name, "cs")) {
            PC_ApplyConfigStringChange(client, atoi(Cmd_ArgAt(1)), Cmd_JoinArgsFrom(2));
            return;
        }

        if (!strcmp(name, "map_restart")) {
            memset(client->cmds, 0, sizeof(client->cmds));
            return;
        }
        return;
    }
}
