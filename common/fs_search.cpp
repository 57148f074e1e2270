// The search path: mounting the base game and mods under the CD, base and
// home paths, start-up and restarts with the fall-back to the last good
// pair, the pure list from a server and the texts exchanged about paks.
#include "common/fs_local.h"
#include "common/cvar.h"
#include "common/cmd.h"
#include "common/sys.h"

#include <stdlib.h>


fileSystem_t fs;
int checksumFeed;

enum { FS_LIST_TEXT = 8192 };

const char *FS_CurrentGameDir(void)
{
    return fs.currentGameDir;
}

// A game directory name from outside (fs_game is a system-info cvar that
// servers set) must name one directory below the base path.
static int FS_IsUnsafeGameDir(const char *game)
{
    return strstr(game, "..") || strchr(game, '/') || strchr(game, '\\') || strchr(game, ':');
}

// ---------------------------------------------------------------------------
// Mounting

void FS_MountGameDir(const char *game, const char *basePath)
{
    for (searchNode_t *n = fs.searchPaths; n; n = n->next)
        if (n->dir && !Str_CompareNoCase(n->dir->path, basePath) && !Str_CompareNoCase(n->dir->game, game))
            return;

    J_strncpyz(fs.currentGameDir, game, sizeof(fs.currentGameDir));

    searchNode_t *node = (searchNode_t *)Z_Malloc(sizeof(searchNode_t));
    node->dir = (mountDir_t *)Z_Malloc(sizeof(mountDir_t));
    J_strncpyz(node->dir->path, basePath, sizeof(node->dir->path));
    J_strncpyz(node->dir->game, game, sizeof(node->dir->game));
    node->next = fs.searchPaths;
    fs.searchPaths = node;

    char osDir[MAX_OSPATH];
    if (!FS_BuildOsDirectory(basePath, game, "", osDir))
        return;

    int count = 0;
    char **list = Sys_DirectoryList(osDir, ".pk3", nullptr, &count, 0);
    if (!list)
        return;
    FS_OrderFileList(list, count);
    for (int i = 0; i < count; i++) {
        const char *pakPath = FS_BuildOsPath(basePath, game, list[i]);
        if (!pakPath)
            continue;
        pakArchive_t *pak = FS_OpenPak(pakPath, list[i]);
        if (!pak)
            continue;
        J_strncpyz(pak->gameName, game, sizeof(pak->gameName));
        searchNode_t *pn = (searchNode_t *)Z_Malloc(sizeof(searchNode_t));
        pn->pak = pak;
        pn->next = fs.searchPaths;
        fs.searchPaths = pn;
    }
    Sys_FreeDirectoryList(list);
}

// Mounts a game under the CD, base and home paths, so that the home path
// ends up searched first.
static void FS_MountUnderAllPaths(const char *game)
{
    const char *cd = fs.cdpath->value, *base = fs.basepath->value, *home = fs.homepath->value;
    if (cd[0])
        FS_MountGameDir(game, cd);
    if (base[0])
        FS_MountGameDir(game, base);
    if (home[0] && Str_CompareNoCase(home, base))
        FS_MountGameDir(game, home);
}

static void FS_SortPathsPureFirst(void)
{
    if (!fs.purePakCount)
        return;
    fs.searchReordered = 0;
    searchNode_t **insertAt = &fs.searchPaths;
    for (int i = 0; i < fs.purePakCount; i++) {
        for (searchNode_t **s = insertAt; *s; s = &(*s)->next) {
            searchNode_t *n = *s;
            if (n->pak && n->pak->checksum == fs.purePakChecksums[i]) {
                fs.searchReordered = 1;
                *s = n->next;
                n->next = *insertAt;
                *insertAt = n;
                insertAt = &n->next;
                break;
            }
        }
    }
}

static void FS_PathCommand(void)
{
    FS_PrintSearchPath();
}

static void FS_TouchFileCommand(void)
{
    if (Cmd_ArgCount() != 2) {
        Com_PrintToConsole("Usage: touchFile <file>\n");
        return;
    }
    int h;
    FS_FOpenFileRead(Cmd_ArgAt(1), &h, 0);
    if (h)
        FS_CloseHandle(h);
}

void FS_Startup(const char *gameName)
{
    Com_PrintToConsole("----- FS_Startup -----\n");

    fs.debug = Cvar_Get("fs_debug", "0", 0);
    fs.copyfiles = Cvar_Get("fs_copyfiles", "0", CVF_INIT);
    const char *cd = Sys_CdDirectory();
    fs.cdpath = Cvar_Get("fs_cdpath", cd ? cd : "", CVF_INIT);
    const char *install = Sys_InstallDirectory();
    fs.basepath = Cvar_Get("fs_basepath", install ? install : "", CVF_INIT);
    fs.basegame = Cvar_Get("fs_basegame", "", CVF_INIT);
    const char *home = Sys_HomeDirectory();
    if (!home || !home[0])
        home = fs.basepath->value;
    fs.homepath = Cvar_Get("fs_homepath", home, CVF_INIT);
    fs.game = Cvar_Get("fs_game", "", CVF_INIT | CVF_SYSTEMINFO);

    if (FS_IsUnsafeGameDir(fs.game->value)) {
        Com_PrintToConsole("^3WARNING: fs_game \"%s\" is not a game directory name; ignored\n", fs.game->value);
        Cvar_SetForced("fs_game", "");
    }
    if (FS_IsUnsafeGameDir(fs.basegame->value)) {
        Com_PrintToConsole("^3WARNING: fs_basegame \"%s\" is not a game directory name; ignored\n", fs.basegame->value);
        Cvar_SetForced("fs_basegame", "");
    }

    // The base game's home directory is mounted only when it differs from
    // the base path, so one shared path holds each game directory once.
    if (fs.cdpath->value[0])
        FS_MountGameDir(gameName, fs.cdpath->value);
    if (fs.basepath->value[0]) {
        FS_MountGameDir(gameName, fs.basepath->value);
        if (Str_CompareNoCase(fs.homepath->value, fs.basepath->value))
            FS_MountGameDir(gameName, fs.homepath->value);
    }
    if (fs.basegame->value[0] && !Str_CompareNoCase(gameName, JEXAL_BASEGAME)
        && Str_CompareNoCase(fs.basegame->value, gameName))
        FS_MountUnderAllPaths(fs.basegame->value);
    if (fs.game->value[0] && !Str_CompareNoCase(gameName, JEXAL_BASEGAME)
        && Str_CompareNoCase(fs.game->value, gameName))
        FS_MountUnderAllPaths(fs.game->value);

    Cmd_AddCommand("path", FS_PathCommand);
    Cmd_AddCommand("touchFile", FS_TouchFileCommand);
    FS_RegisterListCommands();

    FS_SortPathsPureFirst();
    FS_PrintSearchPath();
    fs.game->changed = 0;
    Com_PrintToConsole("----------------------\n");
    Com_PrintToConsole("%d files in pk3 files\n", fs.pakFileCount);
}

static void FS_RememberGoodPair(void)
{
    J_strncpyz(fs.lastValidBasePath, fs.basepath->value, sizeof(fs.lastValidBasePath));
    J_strncpyz(fs.lastValidGame, fs.game->value, sizeof(fs.lastValidGame));
}

void FS_Setup(void)
{
    Com_ApplyStartupSets("fs_cdpath");
    Com_ApplyStartupSets("fs_basepath");
    Com_ApplyStartupSets("fs_homepath");
    Com_ApplyStartupSets("fs_game");
    Com_ApplyStartupSets("fs_copyfiles");
    FS_Startup(JEXAL_BASEGAME);
    if (FS_ReadFile("default.cfg", nullptr) <= 0)
        Com_RaiseError(ERRLVL_FATAL, "Couldn't load default.cfg");
    FS_RememberGoodPair();
}

void FS_Teardown(void)
{
    FS_CloseModuleHandles();
    searchNode_t *n = fs.searchPaths;
    while (n) {
        searchNode_t *next = n->next;
        if (n->pak)
            FS_ClosePak(n->pak);
        if (n->dir)
            Z_Free(n->dir);
        Z_Free(n);
        n = next;
    }
    fs.searchPaths = nullptr;
    Cmd_DeleteCommand("path");
    Cmd_DeleteCommand("touchFile");
    FS_RemoveListCommands();
}

void FS_Remount(int feed)
{
    FS_Teardown();
    checksumFeed = feed;
    FS_Startup(JEXAL_BASEGAME);

    if (FS_ReadFile("default.cfg", nullptr) <= 0) {
        if (!fs.lastValidBasePath[0])
            Com_RaiseError(ERRLVL_FATAL, "Couldn't load default.cfg");
        // Back to the last good pair, without the pure list.  The list is
        // dropped here directly: going through FS_ApplyServerPaks would
        // restart once more on the broken pair.
        fs.purePakCount = 0;
        fs.searchReordered = 0;
        char base[MAX_OSPATH], game[MAX_OSPATH];
        J_strncpyz(base, fs.lastValidBasePath, sizeof(base));
        J_strncpyz(game, fs.lastValidGame, sizeof(game));
        Cvar_SetForced("fs_basepath", base);
        Cvar_SetForced("fs_game", game);
        fs.lastValidBasePath[0] = 0;
        fs.lastValidGame[0] = 0;
        FS_Remount(feed);
        Com_RaiseError(ERRLVL_DROP, "Invalid game folder\n");
    }

    if (Str_CompareNoCase(fs.game->value, fs.lastValidGame) && !Com_IsSafeStart())
        Cbuf_AddText("exec " JEXAL_CONFIG_FILE "\n");
    FS_RememberGoodPair();
}

int FS_RemountIfChanged(int feed)
{
    if ((fs.game && fs.game->changed) || feed != checksumFeed) {
        FS_Remount(feed);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Pure and referenced lists

// Splits blank-separated words without touching the command arguments of
// the command being run.  Returns the count, at most max.
static int FS_SplitWords(const char *text, int max, void (*take)(int index, const char *word, int length))
{
    int count = 0;
    if (!text)
        return 0;
    while (*text && count < max) {
        while (*text && (unsigned char)*text <= ' ')
            text++;
        if (!*text)
            break;
        const char *start = text;
        while (*text && (unsigned char)*text > ' ')
            text++;
        take(count++, start, (int)(text - start));
    }
    return count;
}

static int FS_WordToInt(const char *word, int length)
{
    char buf[32];
    if (length >= (int)sizeof(buf))
        length = sizeof(buf) - 1;
    memcpy(buf, word, length);
    buf[length] = 0;
    return atoi(buf);
}

static void FS_TakePureChecksum(int index, const char *word, int length)
{
    fs.purePakChecksums[index] = FS_WordToInt(word, length);
}

void FS_ApplyServerPaks(const char *checksums, const char *names)
{
    (void)names;
    fs.purePakCount = FS_SplitWords(checksums, MAX_PURE_PAKS, FS_TakePureChecksum);
    if (fs.purePakCount) {
        Com_DevPrint("Connected to a pure server.\n");
    } else if (fs.searchReordered) {
        Com_DevPrint("FS search reorder is required\n");
        FS_Remount(checksumFeed);
    }
}

static void FS_TakeReferencedChecksum(int index, const char *word, int length)
{
    fs.referencedPakChecksums[index] = FS_WordToInt(word, length);
}

static void FS_TakeReferencedName(int index, const char *word, int length)
{
    char *name = (char *)Z_SmallMalloc(length + 1);
    memcpy(name, word, length);
    name[length] = 0;
    fs.referencedPakNames[index] = name;
}

void FS_ApplyServerUsedPaks(const char *checksums, const char *names)
{
    int count = FS_SplitWords(checksums, MAX_PURE_PAKS, FS_TakeReferencedChecksum);
    for (int i = 0; i < MAX_PURE_PAKS; i++) {
        if (fs.referencedPakNames[i])
            Z_Free(fs.referencedPakNames[i]);
        fs.referencedPakNames[i] = nullptr;
    }
    fs.referencedPakCount = 0;
    if (names && names[0])
        fs.referencedPakCount = FS_SplitWords(names, count, FS_TakeReferencedName);
}

int FS_IsBasePakName(const char *pakName, const char *gameDir)
{
    char text[MAX_OSPATH];
    for (int i = 0; i < 9; i++) {
        Com_sprintf(text, sizeof(text), "%s/pak%d", gameDir, i);
        if (!FS_PathDiffers(text, pakName))
            return 1;
    }
    return 0;
}

static int FS_PakLoaded(int checksum)
{
    for (searchNode_t *n = fs.searchPaths; n; n = n->next)
        if (n->pak && n->pak->checksum == checksum)
            return 1;
    return 0;
}

int FS_ListMissingPaks(char *buffer, int size, int downloadForm)
{
    if (!fs.referencedPakCount || !buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    for (int i = 0; i < fs.referencedPakCount; i++) {
        const char *name = fs.referencedPakNames[i];
        if (FS_IsBasePakName(name, JEXAL_BASEGAME) || FS_IsBasePakName(name, "brevelpack"))
            continue;
        // Names come from the server and become local file names.
        if (FS_HasParentRef(name) || FS_IsUnsafeGamePath(name)) {
            Com_PrintToConsole("WARNING: Invalid download name %s\n", name);
            continue;
        }
        if (FS_PakLoaded(fs.referencedPakChecksums[i]))
            continue;
        if (!name[0])
            continue;

        char localName[MAX_OSPATH];
        Com_sprintf(localName, sizeof(localName), "%s.pk3", name);
        int localExists = FS_ExistsInHomeRoot(localName);
        if (downloadForm) {
            int before = (int)strlen(buffer);
            J_strcat(buffer, size, "@");
            J_strcat(buffer, size, name);
            J_strcat(buffer, size, ".pk3");
            J_strcat(buffer, size, "@");
            if (localExists) {
                char renamed[MAX_OSPATH];
                Com_sprintf(renamed, sizeof(renamed), "%s.%08x.pk3", name, (unsigned)fs.referencedPakChecksums[i]);
                J_strcat(buffer, size, renamed);
            } else {
                J_strcat(buffer, size, localName);
            }
            if ((int)strlen(buffer) >= size - 1) {
                buffer[before] = 0;   // a cut item would name the wrong file
                break;
            }
        } else {
            J_strcat(buffer, size, name);
            J_strcat(buffer, size, ".pk3");
            if (localExists)
                J_strcat(buffer, size, " (local file exists with wrong checksum)");
            J_strcat(buffer, size, "\n");
        }
    }
    return buffer[0] != 0;
}

// ---------------------------------------------------------------------------
// List texts, rebuilt on every call; items are appended whole or not at all.

static void FS_AppendItem(char *text, const char *item)
{
    int used = (int)strlen(text), len = (int)strlen(item);
    if (used + len < FS_LIST_TEXT) {
        memcpy(text + used, item, len + 1);
    }
}

static void FS_AppendNumber(char *text, int value)
{
    char item[16];
    Com_sprintf(item, sizeof(item), "%i ", value);
    FS_AppendItem(text, item);
}

static int FS_PakOutsideBaseGame(const pakArchive_t *pak)
{
    return Str_CompareNoCaseN(pak->gameName, JEXAL_BASEGAME, (int)strlen(JEXAL_BASEGAME)) != 0;
}

// The checksums (pure ones when `pure`) of the paks on the search path, in
// its order, only of the used ones (or those outside the base game) when
// `usedOnly`.  Each list keeps its own text, so that callers may hold
// several at once.
static const char *FS_ListChecksums(char *text, int pure, int usedOnly)
{
    text[0] = 0;
    for (searchNode_t *n = fs.searchPaths; n; n = n->next) {
        if (!n->pak)
            continue;
        if (usedOnly && !(n->pak->usage || FS_PakOutsideBaseGame(n->pak)))
            continue;
        FS_AppendNumber(text, pure ? n->pak->pureChecksum : n->pak->checksum);
    }
    return text;
}

const char *FS_PakChecksumList(void)
{
    static char text[FS_LIST_TEXT];
    return FS_ListChecksums(text, 0, 0);
}

const char *FS_PakPureChecksumList(void)
{
    static char text[FS_LIST_TEXT];
    return FS_ListChecksums(text, 1, 0);
}

const char *FS_PakNameList(void)
{
    static char text[FS_LIST_TEXT];
    text[0] = 0;
    for (searchNode_t *n = fs.searchPaths; n; n = n->next) {
        if (!n->pak)
            continue;
        if (text[0])
            FS_AppendItem(text, " ");
        FS_AppendItem(text, n->pak->baseName);
    }
    return text;
}

const char *FS_UsedPakChecksumList(void)
{
    static char text[FS_LIST_TEXT];
    return FS_ListChecksums(text, 0, 1);
}

const char *FS_UsedPakNameList(void)
{
    static char text[FS_LIST_TEXT];
    text[0] = 0;
    for (searchNode_t *n = fs.searchPaths; n; n = n->next) {
        if (!n->pak)
            continue;
        // The blank goes in before the test, as peers expect the text.
        if (text[0])
            FS_AppendItem(text, " ");
        if (n->pak->usage || FS_PakOutsideBaseGame(n->pak)) {
            char item[MAX_OSPATH * 2];
            Com_sprintf(item, sizeof(item), "%s/%s", n->pak->gameName, n->pak->baseName);
            FS_AppendItem(text, item);
        }
    }
    return text;
}

const char *FS_UsedPakPureChecksumList(void)
{
    static char text[FS_LIST_TEXT];
    text[0] = 0;
    const int firstBits[2] = {PAKUSE_MARKER_B, PAKUSE_MARKER_C};
    for (int bit : firstBits) {
        for (searchNode_t *n = fs.searchPaths; n; n = n->next) {
            if (n->pak && (n->pak->usage & bit)) {
                FS_AppendNumber(text, n->pak->pureChecksum);
                if (fs.fakeChecksum)
                    FS_AppendNumber(text, fs.fakeChecksum);
                break;
            }
        }
    }
    FS_AppendItem(text, "@ ");
    int count = 0;
    int combined = checksumFeed;
    for (searchNode_t *n = fs.searchPaths; n; n = n->next) {
        if (n->pak && (n->pak->usage & PAKUSE_GENERAL)) {
            FS_AppendNumber(text, n->pak->pureChecksum);
            combined ^= n->pak->pureChecksum;
            count++;
        }
    }
    if (fs.fakeChecksum)
        FS_AppendNumber(text, fs.fakeChecksum);
    combined ^= count;
    FS_AppendNumber(text, combined);
    return text;
}

void FS_ResetPakUsage(int bits)
{
    if (!bits)
        bits = ~0;
    for (searchNode_t *n = fs.searchPaths; n; n = n->next)
        if (n->pak)
            n->pak->usage &= ~bits;
}

void FS_PrintSearchPath(void)
{
    Com_PrintToConsole("Current search path:\n");
    for (searchNode_t *n = fs.searchPaths; n; n = n->next) {
        if (n->pak) {
            Com_PrintToConsole("%s (%i files)\n", n->pak->fileName, n->pak->entryCount);
            if (fs.purePakCount) {
                if (FS_PakOnPureList(n->pak))
                    Com_PrintToConsole("    on the pure list\n");
                else
                    Com_PrintToConsole("    not on the pure list\n");
            }
        } else {
            Com_PrintToConsole("%s/%s\n", n->dir->path, n->dir->game);
        }
    }
    Com_PrintToConsole("\n");
    for (int i = 1; i < MAX_FILE_HANDLES; i++)
        if (fsSlots[i].file || fsSlots[i].zip)
            Com_PrintToConsole("handle %i: %s\n", i, fsSlots[i].name);
}
