// File lists over the whole search path (directory listings, completion,
// the game modules' file-list call), the mod list, and the `dir` and `fdir`
// commands.
#include "common/fs_local.h"
#include "common/cmd.h"
#include "common/sys.h"

enum { FS_MAX_LIST = FS_MAX_FOUND - 1, FS_DESCRIPTION_BYTES = 48 };

static int FS_IsSeparator(int c)
{
    return c == '/' || c == '\\';
}

int FS_SplitDirectory(const char *path, char *directory, int size)
{
    int separators = 0, last = -1;
    for (int i = 0; path[i]; i++) {
        if (FS_IsSeparator(path[i])) {
            separators++;
            last = i;
        }
    }
    if (directory && size > 0) {
        int n = last < 0 ? 0 : last;
        if (n > size - 1)
            n = size - 1;
        memcpy(directory, path, n);
        directory[n] = 0;
    }
    return separators;
}

int FS_ListAddUnique(char **list, int count, const char *name)
{
    if (count >= FS_MAX_LIST)
        return count;
    for (int i = 0; i < count; i++)
        if (!Str_CompareNoCase(name, list[i]))
            return count;
    list[count] = Z_StrDup(name);
    return count + 1;
}

int FS_ComparePakNames(const void *a, const void *b)
{
    return FS_ComparePathOrder(*(const char *const *)a, *(const char *const *)b);
}

void FS_OrderFileList(char **list, int count)
{
    // Stable insertion sort: lists are short and arrive nearly sorted.
    for (int i = 1; i < count; i++) {
        char *item = list[i];
        int j = i;
        while (j > 0 && FS_ComparePathOrder(list[j - 1], item) > 0) {
            list[j] = list[j - 1];
            j--;
        }
        list[j] = item;
    }
}

int FS_FileListLength(char **list)
{
    int n = 0;
    if (list)
        while (list[n])
            n++;
    return n;
}

void FS_ReleaseFileList(char **list)
{
    if (!list)
        return;
    for (int i = 0; list[i]; i++)
        Z_Free(list[i]);
    Z_Free(list);
}

char **FS_JoinFileLists(char **a, char **b, char **c)
{
    int total = FS_FileListLength(a) + FS_FileListLength(b) + FS_FileListLength(c);
    char **out = (char **)Z_Malloc((total + 1) * (int)sizeof(char *));
    int n = 0;
    char **order[3] = {b, c, a};
    for (char **l : order) {
        if (!l)
            continue;
        for (int i = 0; l[i]; i++)
            out[n++] = l[i];
        Z_Free(l);
    }
    out[n] = nullptr;
    return out;
}

static int FS_EndsWithNoCase(const char *name, const char *ext)
{
    int nl = (int)strlen(name), el = (int)strlen(ext);
    return nl >= el && !Str_CompareNoCase(name + nl - el, ext);
}

// The names collected so far, hashed ignoring case, so that adding stays
// cheap for listings of thousands of names.
enum { FS_NAMESET_BUCKETS = 4096 };
struct fsNameSet_t {
    short head[FS_NAMESET_BUCKETS];   // index + 1 of the newest name in the bucket, 0 = none
    short next[FS_MAX_FOUND];
};

static unsigned FS_NameSetHash(const char *name)
{
    unsigned h = 2166136261u;
    for (; *name; name++) {
        int c = (unsigned char)*name;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        h = (h ^ (unsigned)c) * 16777619u;
    }
    return h & (FS_NAMESET_BUCKETS - 1);
}

// FS_ListAddUnique with the set as index; the list and the set grow together.
static int FS_AddUniqueHashed(fsNameSet_t *set, char **list, int count, const char *name)
{
    if (count >= FS_MAX_LIST)
        return count;
    unsigned b = FS_NameSetHash(name);
    for (int i = set->head[b]; i; i = set->next[i - 1])
        if (!Str_CompareNoCase(name, list[i - 1]))
            return count;
    list[count] = Z_StrDup(name);
    set->next[count] = set->head[b];
    set->head[b] = (short)(count + 1);
    return count + 1;
}

char **FS_CollectFiles(const char *path, const char *extension, const char *filter, int *count)
{
    FS_RequireStarted();
    if (count)
        *count = 0;
    if (!path)
        return nullptr;
    if (!extension)
        extension = "";
    // Listings reach the OS like reads do: stay inside the game directories.
    if (strstr(path, "..") || strchr(path, ':'))
        return nullptr;

    char base[MAX_OSPATH];
    J_strncpyz(base, path, sizeof(base));
    int pathLength = (int)strlen(base);
    if (pathLength && FS_IsSeparator(base[pathLength - 1]))
        base[--pathLength] = 0;
    int pathDepth = FS_SplitDirectory(base, nullptr, 0);

    char **list = (char **)Z_Malloc(FS_MAX_FOUND * (int)sizeof(char *));
    fsNameSet_t *set = (fsNameSet_t *)Z_Malloc(sizeof(fsNameSet_t));
    int n = 0;
    for (searchNode_t *node = fs.searchPaths; node; node = node->next) {
        if (node->pak) {
            const pakArchive_t *pak = node->pak;
            if (fs.purePakCount && !FS_PakOnPureList(pak))
                continue;
            for (int k = 0; k < pak->indexedCount; k++) {
                const char *name = pak->entries[k].name;
                if (filter) {
                    if (Com_WildcardMatchPath(filter, name, 0))
                        n = FS_AddUniqueHashed(set, list, n, name);
                    continue;
                }
                char dir[MAX_OSPATH];
                int depth = FS_SplitDirectory(name, dir, sizeof(dir));
                if (depth - pathDepth > 2 || pathLength > (int)strlen(dir)
                    || Str_CompareNoCaseN(name, base, pathLength))
                    continue;
                // "maps" must not match "mapsx/...": a separator follows the path.
                if (pathLength && !FS_IsSeparator(name[pathLength]))
                    continue;
                if (!FS_EndsWithNoCase(name, extension))
                    continue;
                if (pathLength && !name[pathLength + 1])
                    continue;   // the directory's own entry
                n = FS_AddUniqueHashed(set, list, n, name + (pathLength ? pathLength + 1 : 0));
            }
        } else if (!fs.purePakCount) {
            char osDir[MAX_OSPATH];
            if (!FS_BuildOsDirectory(node->dir->path, node->dir->game, base, osDir))
                continue;
            int sysCount = 0;
            char **sys = Sys_DirectoryList(osDir, extension, filter, &sysCount, 0);
            for (int i = 0; i < sysCount && sys; i++)
                n = FS_AddUniqueHashed(set, list, n, sys[i]);
            Sys_FreeDirectoryList(sys);
        }
    }

    Z_Free(set);
    if (!n) {
        Z_Free(list);
        return nullptr;
    }
    char **out = (char **)Z_Malloc((n + 1) * (int)sizeof(char *));
    memcpy(out, list, n * sizeof(char *));
    out[n] = nullptr;
    Z_Free(list);
    if (count)
        *count = n;
    return out;
}

char **FS_FindFiles(const char *path, const char *extension, int *count)
{
    return FS_CollectFiles(path, extension, nullptr, count);
}

int FS_FileListToBuffer(const char *path, const char *extension, char *buffer, int size)
{
    FS_RequireStarted();
    if (!buffer || size <= 0)
        return 0;
    if (path && !Str_CompareNoCase(path, "$modlist"))
        return FS_BuildModList(buffer, size);
    int n = 0;
    char **list = FS_CollectFiles(path, extension, nullptr, &n);
    int written = 0, count = 0;
    for (int i = 0; i < n; i++) {
        int len = (int)strlen(list[i]);
        if (len + written + 2 >= size)
            break;
        memcpy(buffer + written, list[i], len + 1);
        written += len + 1;
        count++;
    }
    FS_ReleaseFileList(list);
    return count;
}

static void FS_ShowSlashes(char *name)
{
    for (; *name; name++)
        if (*name == '\\' || *name == ':')
            *name = '/';
}

void FS_ForEachFileName(const char *path, const char *extension, int stripExtension,
                        void (*callback)(const char *name))
{
    int n = 0;
    char **list = FS_CollectFiles(path, extension, nullptr, &n);
    FS_OrderFileList(list, n);
    for (int i = 0; i < n; i++) {
        char name[1024];
        J_strncpyz(name, list[i], sizeof(name));
        FS_ShowSlashes(name);
        if (stripExtension) {
            char stripped[1024];
            Com_RemoveExtension(name, stripped, sizeof(stripped));
            callback(stripped);
        } else {
            callback(name);
        }
    }
    FS_ReleaseFileList(list);
}

static int FS_DirectoryHoldsPaks(const char *root, const char *game)
{
    if (!root[0])
        return 0;
    char osDir[MAX_OSPATH];
    if (!FS_BuildOsDirectory(root, game, "", osDir))
        return 0;
    int count = 0;
    char **list = Sys_DirectoryList(osDir, ".pk3", nullptr, &count, 0);
    Sys_FreeDirectoryList(list);
    return count > 0;
}

static char **FS_ListSubdirectories(const char *root)
{
    if (!root || !root[0])
        return nullptr;
    int count = 0;
    return Sys_DirectoryList(root, "/", nullptr, &count, 1);
}

int FS_BuildModList(char *buffer, int size)
{
    FS_RequireStarted();
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    char **all = FS_JoinFileLists(FS_ListSubdirectories(fs.cdpath->value), FS_ListSubdirectories(fs.homepath->value),
                                  FS_ListSubdirectories(fs.basepath->value));
    int mods = 0, total = 0;
    for (int i = 0; all[i]; i++) {
        const char *name = all[i];
        int repeat = 0;
        for (int j = 0; j < i; j++)
            if (!Str_CompareNoCase(all[j], name))
                repeat = 1;
        if (repeat || !Str_CompareNoCase(name, JEXAL_BASEGAME) || name[0] == '.')
            continue;
        if (!FS_DirectoryHoldsPaks(fs.basepath->value, name) && !FS_DirectoryHoldsPaks(fs.cdpath->value, name)
            && !FS_DirectoryHoldsPaks(fs.homepath->value, name))
            continue;

        char description[FS_DESCRIPTION_BYTES + 1];
        J_strncpyz(description, name, sizeof(description));
        char descPath[MAX_OSPATH];
        Com_sprintf(descPath, sizeof(descPath), "%s/description.txt", name);
        int h = 0;
        int len = FS_SV_FOpenFileRead(descPath, &h);
        if (h) {
            if (len > 0) {
                int want = len < FS_DESCRIPTION_BYTES ? len : FS_DESCRIPTION_BYTES;
                int got = FS_Read(description, want, h);
                description[got > 0 ? got : 0] = 0;
                if (!description[0])
                    J_strncpyz(description, name, sizeof(description));
            }
            FS_CloseHandle(h);
        }

        int nameLength = (int)strlen(name), descLength = (int)strlen(description);
        if (total + nameLength + descLength + 4 >= size)
            break;
        memcpy(buffer + total, name, nameLength + 1);
        total += nameLength + 1;
        memcpy(buffer + total, description, descLength + 1);
        total += descLength + 1;
        mods++;
    }
    FS_ReleaseFileList(all);
    return mods;
}

static void FS_DirCommand(void)
{
    int argc = Cmd_ArgCount();
    if (argc < 2 || argc > 3) {
        Com_PrintToConsole("usage: dir <directory> [extension]\n");
        return;
    }
    char path[MAX_OSPATH], extension[MAX_OSPATH];
    Cmd_CopyArg(1, path, sizeof(path));
    if (argc == 3)
        Cmd_CopyArg(2, extension, sizeof(extension));
    else
        extension[0] = 0;
    Com_PrintToConsole("Directory of %s %s\n", path, extension);
    Com_PrintToConsole("---------------\n");
    int n = 0;
    char **list = FS_CollectFiles(path, extension, nullptr, &n);
    for (int i = 0; i < n; i++)
        Com_PrintToConsole("%s\n", list[i]);
    FS_ReleaseFileList(list);
}

static void FS_FilteredDirCommand(void)
{
    if (Cmd_ArgCount() < 2) {
        Com_PrintToConsole("usage: fdir <filter>\n");
        Com_PrintToConsole("example: fdir *j3dm*.bsp\n");
        return;
    }
    char filter[MAX_OSPATH];
    Cmd_CopyArg(1, filter, sizeof(filter));
    Com_PrintToConsole("---------------\n");
    int n = 0;
    char **list = FS_CollectFiles("", "", filter, &n);
    FS_OrderFileList(list, n);
    for (int i = 0; i < n; i++) {
        char name[MAX_OSPATH];
        J_strncpyz(name, list[i], sizeof(name));
        FS_ShowSlashes(name);
        Com_PrintToConsole("%s\n", name);
    }
    Com_PrintToConsole("%d files listed\n", n);
    FS_ReleaseFileList(list);
}

void FS_RegisterListCommands(void)
{
    Cmd_AddCommand("dir", FS_DirCommand);
    Cmd_AddCommand("fdir", FS_FilteredDirCommand);
}

void FS_RemoveListCommands(void)
{
    Cmd_DeleteCommand("dir");
    Cmd_DeleteCommand("fdir");
}
