// Downloads of missing paks over the game connection, block by block, and
// the pure-server answer built from the paks of the client's data tree.
//
// The client's data tree is a host directory (dataDir) laid out like the
// engine's: <dataDir>/<game>/<pak>.pk3.  Downloads land there, in a
// temporary file first.  Names from the server never leave that tree.
#include "protoclient.h"

#include <direct.h>
#include <stdlib.h>

#include "common/checksum.h"
#include "common/files.h"
#include "common/sys.h"
#include "common/unzip.h"
#include "pc_local.h"

static void PC_StartNextDownload(pcClient_t *client);
static void PC_BeginDownload(pcClient_t *client, const char *localName, const char *remoteName);
static int PC_SafeName(const char *name);
static void PC_DataPath(const pcClient_t *client, const char *name, char *out, int size);
static void PC_MakeDirsFor(const char *path);
static int PC_NextWord(const char **text, char *word, int size);

// Blank-separated words of the server's pak lists.
static int PC_NextWord(const char **text, char *word, int size)
{
    const char *p = *text;
    while (*p == ' ')
        p++;
    int n = 0;
    while (*p && *p != ' ') {
        if (n < size - 1)
            word[n++] = *p;
        p++;
    }
    word[n] = 0;
    *text = p;
    return n > 0;
}

static int PC_SafeName(const char *name)
{
    return name[0] && !FS_HasParentRef(name) && !FS_IsUnsafeGamePath(name) && !strchr(name, '\\');
}

static void PC_DataPath(const pcClient_t *client, const char *name, char *out, int size)
{
    Com_sprintf(out, size, "%s/%s", client->dataDir, name);
}

static void PC_MakeDirsFor(const char *path)
{
    char dir[512];
    J_strncpyz(dir, path, sizeof(dir));
    for (char *p = dir + 1; *p; p++) {
        if (*p == '/' || *p == '\\') {
            char c = *p;
            *p = 0;
            _mkdir(dir);
            *p = c;
        }
    }
}

// ---------------------------------------------------------------------------
// Pak checksums

int PC_PakChecksums(const char *osPath, int feed, int *checksum, int *pureChecksum, int *hasCgame, int *hasUi)
{
    zipArchive_t *zip = Zip_OpenArchive(osPath);
    if (!zip)
        return 0;
    int count = 0;
    int comment = 0;
    Zip_GetArchiveInfo(zip, &count, &comment);
    // One word for the feed, then the CRC of every entry that has data.
    uint32_t *words = (uint32_t *)malloc(sizeof(uint32_t) * (count + 1));
    int crcs = 0;
    *hasCgame = *hasUi = 0;
    int err = Zip_FirstEntry(zip);
    while (err == ZIP_OK && crcs < count) {
        zipEntryInfo_t info;
        char name[256];
        if (Zip_GetEntryInfo(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != ZIP_OK)
            break;
        if (info.uncompressedSize)
            words[1 + crcs++] = info.crc;   // this machine is little-endian, as the format
        if (!Str_CompareNoCase(name, "vm/cgame.jvm"))
            *hasCgame = 1;
        if (!Str_CompareNoCase(name, "vm/ui.jvm"))
            *hasUi = 1;
        err = Zip_NextEntry(zip);
    }
    Zip_CloseArchive(zip);
    words[0] = (uint32_t)feed;
    *checksum = Com_ChecksumBuffer(words + 1, 4 * crcs);
    *pureChecksum = Com_ChecksumBuffer(words, 4 * (crcs + 1));
    free(words);
    return 1;
}

struct pcPak_t {
    char name[MAX_JPATH * 2];   // game/base
    int checksum;
    int pure;
    int hasCgame;
    int hasUi;
};

// The paks of the client's data tree in search order: the mod's first, each
// directory's in reverse name order (pak8 before pak0), as the engine mounts.
static int PC_CollectPaks(const pcClient_t *client, pcPak_t *paks, int max)
{
    if (!client->dataDir[0])
        return 0;
    const char *games[2] = { Info_ValueForKey(PC_ConfigString(client, 1), "fs_game"), "basej3" };
    char mod[MAX_JPATH];
    J_strncpyz(mod, games[0], sizeof(mod));
    games[0] = mod;
    int total = 0;
    for (int g = 0; g < 2; g++) {
        if (!games[g][0] || !PC_SafeName(games[g]) || (g == 0 && !Str_CompareNoCase(games[0], "basej3")))
            continue;
        char dir[512];
        PC_DataPath(client, games[g], dir, sizeof(dir));
        int n = 0;
        char **list = Sys_DirectoryList(dir, ".pk3", nullptr, &n, 0);
        if (!list)
            continue;
        qsort(list, n, sizeof(char *), FS_ComparePakNames);
        for (int i = n - 1; i >= 0 && total < max; i--) {
            char path[1024];
            Com_sprintf(path, sizeof(path), "%s/%s", dir, list[i]);
            pcPak_t *p = &paks[total];
            if (!PC_PakChecksums(path, client->checksumFeed, &p->checksum, &p->pure, &p->hasCgame, &p->hasUi))
                continue;
            char base[MAX_JPATH];
            Com_RemoveExtension(list[i], base, sizeof(base));
            Com_sprintf(p->name, sizeof(p->name), "%s/%s", games[g], base);
            total++;
        }
        Sys_FreeDirectoryList(list);
    }
    return total;
}

void PC_BuildPureAnswer(pcClient_t *client, char *out, int size)
{
    static pcPak_t paks[256];
    int count = PC_CollectPaks(client, paks, 256);
    out[0] = 0;
    int n = 0;
    for (int i = 0; i < count; i++)
        if (paks[i].hasCgame) {
            n += Com_sprintf(out + n, size - n, "%i ", paks[i].pure);
            break;
        }
    for (int i = 0; i < count; i++)
        if (paks[i].hasUi) {
            n += Com_sprintf(out + n, size - n, "%i ", paks[i].pure);
            break;
        }
    n += Com_sprintf(out + n, size - n, "@ ");
    // Every pak counts as used: the client claims its whole data tree.
    int sum = count ^ client->checksumFeed;
    for (int i = 0; i < count && n < size - 16; i++) {
        n += Com_sprintf(out + n, size - n, "%i ", paks[i].pure);
        sum ^= paks[i].pure;
    }
    Com_sprintf(out + n, size - n, "%i ", sum);
}

void PC_ListMissingPaks(pcClient_t *client, char *out, int size)
{
    out[0] = 0;
    if (!client->dataDir[0])
        return;
    const char *info = PC_ConfigString(client, 1);
    static char sums[BIG_INFO_STRING];
    static char names[BIG_INFO_STRING];
    J_strncpyz(sums, Info_ValueForKey(info, "sv_referencedPaks"), sizeof(sums));
    J_strncpyz(names, Info_ValueForKey(info, "sv_referencedPakNames"), sizeof(names));

    const char *sp = sums;
    const char *np = names;
    int n = 0;
    for (;;) {
        char sumText[64];
        char name[MAX_JPATH * 2];
        if (!PC_NextWord(&sp, sumText, sizeof(sumText)) || !PC_NextWord(&np, name, sizeof(name)))
            break;
        if (FS_IsBasePakName(name, "basej3") || FS_IsBasePakName(name, "brevelpack"))
            continue;
        if (!PC_SafeName(name)) {
            PC_Emit(client, PCO_NOTE, "note WARNING: Invalid download name %s", name);
            continue;
        }
        int wanted = atoi(sumText);
        char local[MAX_JPATH * 2 + 16];
        Com_sprintf(local, sizeof(local), "%s.pk3", name);
        char path[1024];
        PC_DataPath(client, local, path, sizeof(path));
        int checksum, pure, hasCgame, hasUi;
        FILE *f = fopen(path, "rb");
        if (f) {
            fclose(f);
            if (PC_PakChecksums(path, 0, &checksum, &pure, &hasCgame, &hasUi) && checksum == wanted)
                continue;
            // A different file of that name stays; the download gets its own.
            Com_sprintf(local, sizeof(local), "%s.%08x.pk3", name, (unsigned)wanted);
        }
        char item[512];
        int length = Com_sprintf(item, sizeof(item), "@%s.pk3@%s", name, local);
        if (n + length >= size - 1)
            break;
        J_strcat(out, size, item);
        n += length;
    }
}

// ---------------------------------------------------------------------------
// After a game state

void PC_CheckMissingFiles(pcClient_t *client)
{
    if (client->allowDownload && client->dataDir[0]) {
        PC_ListMissingPaks(client, client->downloadList, sizeof(client->downloadList));
        if (client->downloadList[0]) {
            PC_Emit(client, PCO_DL, "dl need %s", client->downloadList);
            PC_SetState(client, PCS_CONNECTED);
            PC_StartNextDownload(client);
            return;
        }
    } else if (client->dataDir[0]) {
        char missing[MAX_STRING_CHARS];
        PC_ListMissingPaks(client, missing, sizeof(missing));
        if (missing[0])
            PC_Emit(client, PCO_NOTE, "note missing paks %s", missing);
    }
    PC_FinishDownloads(client);
}

void PC_FinishDownloads(pcClient_t *client)
{
    if (client->downloadRestart) {
        // Files came in: the server answers "donedl" with a new game state.
        client->downloadRestart = 0;
        PC_QueueReliableCommandOrFail(client, "donedl");
        PC_Emit(client, PCO_DL, "dl finished");
        return;
    }
    PC_SetState(client, PCS_LOADING);
    // Where the real client starts its game module and answers a pure server.
    if (client->sendPure) {
        char text[MAX_STRING_CHARS];
        PC_BuildPureAnswer(client, text, sizeof(text) - 32);
        char command[MAX_STRING_CHARS];
        Com_sprintf(command, sizeof(command), "cp %d %s", client->serverId, text);
        PC_QueueReliableCommandOrFail(client, command);
    }
    PC_SetState(client, PCS_PRIMED);
    for (int i = 0; i < 3; i++)
        PC_WritePacket(client);
}

static void PC_StartNextDownload(pcClient_t *client)
{
    char *list = client->downloadList;
    if (list[0]) {
        char *s = list;
        if (*s == '@')
            s++;
        char *remote = s;
        char *at = strchr(s, '@');
        if (at) {
            *at = 0;
            char *local = at + 1;
            char *next = strchr(local, '@');
            if (next)
                *next = 0;
            char remoteName[256], localName[256];
            J_strncpyz(remoteName, remote, sizeof(remoteName));
            J_strncpyz(localName, local, sizeof(localName));
            // What is left of the list, from the next entry's '@' on.
            char rest[MAX_STRING_CHARS] = "";
            if (next) {
                rest[0] = '@';
                J_strncpyz(rest + 1, next + 1, sizeof(rest) - 1);
            }
            J_strncpyz(client->downloadList, rest, sizeof(client->downloadList));
            PC_BeginDownload(client, localName, remoteName);
            client->downloadRestart = 1;
            return;
        }
        // An entry without its local name ends the list.
        client->downloadList[0] = 0;
    }
    PC_FinishDownloads(client);
}

static void PC_BeginDownload(pcClient_t *client, const char *localName, const char *remoteName)
{
    if (!PC_SafeName(localName)) {
        PC_Emit(client, PCO_NOTE, "note WARNING: Invalid download name %s", localName);
        PC_StartNextDownload(client);
        return;
    }
    J_strncpyz(client->downloadName, localName, sizeof(client->downloadName));
    Com_sprintf(client->downloadTempName, sizeof(client->downloadTempName), "%s.tmp", localName);
    J_strncpyz(client->downloadRemote, remoteName, sizeof(client->downloadRemote));
    client->downloadBlock = 0;
    client->downloadCount = 0;
    client->downloadSize = 0;
    PC_Emit(client, PCO_DL, "dl begin %s %s", remoteName, localName);
    char command[MAX_STRING_CHARS];
    Com_sprintf(command, sizeof(command), "download %s", remoteName);
    PC_QueueReliableCommandOrFail(client, command);
}

// Starts a download by hand (the script's "download" command): the real
// client only downloads what a game state asks for, but a test may ask for
// any name, including ones the server must refuse.
struct pcDownloadArgs {
    const char *remote;
    const char *local;
};

static void PC_RequestDownloadBody(pcClient_t *client, void *arg)
{
    pcDownloadArgs *a = (pcDownloadArgs *)arg;
    if (client->state < PCS_CONNECTED)
        return;
    client->downloadManual = 1;
    PC_BeginDownload(client, a->local, a->remote);
}

void PC_RequestDownload(pcClient_t *client, const char *remoteName, const char *localName)
{
    pcDownloadArgs args = { remoteName, localName };
    PC_RunGuarded(client, PC_RequestDownloadBody, &args);
}

void PC_ParseDownload(pcClient_t *client, msg_t *msg)
{
    static byte data[PC_DOWNLOAD_BLOCK];
    int block = MSG_GetInt16(msg);
    int size = 0;
    if (block == 0) {
        size = MSG_GetInt32(msg);
        if (size < 0)
            PC_Fail(client, "%s", MSG_GetString(msg));
        if (client->downloadTempName[0]) {
            client->downloadSize = size;
            PC_Emit(client, PCO_DL, "dl size %d", size);
        }
    }
    int length = MSG_GetInt16(msg);
    if (length < 0 || length > PC_DOWNLOAD_BLOCK)
        PC_Fail(client, "CL_ParseDownload: Invalid size %d for download chunk.", length);
    MSG_GetByteArray(msg, data, length);

    if (!client->downloadTempName[0]) {
        // The block is read all the same, so that the rest of the message
        // still parses.
        PC_Emit(client, PCO_NOTE, "note Server sending download, but no download was requested");
        PC_QueueReliableCommandOrFail(client, "stopdl");
        return;
    }
    if (block != client->downloadBlock) {
        PC_Emit(client, PCO_NOTE, "note CL_ParseDownload: Expected block %d, got %d", client->downloadBlock, block);
        return;
    }

    char tempPath[1024];
    PC_DataPath(client, client->downloadTempName, tempPath, sizeof(tempPath));
    if (!client->downloadFile) {
        PC_MakeDirsFor(tempPath);
        client->downloadFile = fopen(tempPath, "wb");
        if (!client->downloadFile) {
            PC_Emit(client, PCO_DL, "dl Could not create %s", client->downloadTempName);
            PC_QueueReliableCommandOrFail(client, "stopdl");
            client->downloadName[0] = client->downloadTempName[0] = 0;
            if (client->downloadManual) {
                client->downloadManual = 0;
                return;
            }
            PC_StartNextDownload(client);
            return;
        }
    }
    if (length > 0)
        fwrite(data, 1, length, client->downloadFile);
    char ack[32];
    Com_sprintf(ack, sizeof(ack), "nextdl %d", block);
    PC_QueueReliableCommandOrFail(client, ack);
    client->downloadCount += length;
    client->downloadBlock++;
    PC_Emit(client, PCO_DL, "dl block %d %d", block, length);

    if (length == 0) {
        fclose(client->downloadFile);
        client->downloadFile = nullptr;
        char finalPath[1024];
        PC_DataPath(client, client->downloadName, finalPath, sizeof(finalPath));
        remove(finalPath);
        rename(tempPath, finalPath);
        client->stats.downloadsDone++;
        PC_Emit(client, PCO_DL, "dl done %s %d", client->downloadName, client->downloadCount);
        client->downloadName[0] = 0;
        client->downloadTempName[0] = 0;
        client->downloadRemote[0] = 0;
        // Acknowledge at once.
        PC_WritePacket(client);
        PC_WritePacket(client);
        if (client->downloadManual) {
            client->downloadManual = 0;
            return;
        }
        PC_StartNextDownload(client);
    }
}
