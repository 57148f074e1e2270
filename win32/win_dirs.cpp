// Directories for the file system: the working, install, home and CD
// directories, directory creation, and directory listings (one directory by
// extension, sorted, or a whole tree through a wildcard filter).
#include "win32/win_local.h"

#include <direct.h>
#include <stdio.h>

#include "common/common.h"

enum {
    SYS_PATH_TEXT = 256,        // search patterns and the working directory
    SYS_RELATIVE_PATH = 1024,   // relative names collected from a tree
};

static char workingDirectory[SYS_PATH_TEXT];

static int Sys_EndsWithNoCase(const char *name, const char *ending);
static void Sys_CollectFilteredFiles(const char *base, const char *subDirectory, const char *filter,
                                     char **list, int *count);
static char **Sys_FinishList(char **found, int count, int *numFiles);

int Sys_MakeDirectory(const char *path)
{
    return _mkdir(path);
}

const char *Sys_WorkingDirectory(void)
{
    if (!_getcwd(workingDirectory, sizeof(workingDirectory)))
        workingDirectory[0] = 0;
    workingDirectory[sizeof(workingDirectory) - 1] = 0;
    return workingDirectory;
}

const char *Sys_InstallDirectory(void)
{
    return Sys_WorkingDirectory();
}

const char *Sys_HomeDirectory(void)
{
    return nullptr;
}

const char *Sys_CdDirectory(void)
{
    return "";
}

// ---------------------------------------------------------------------------
// Listings

int Sys_NameSortsAfter(const char *a, const char *b)
{
    // Bytes compare as signed chars: names with bytes of 128 and above sort
    // lower than plain characters.  A prefix counts as equal.
    while (*a && *b) {
        signed char ca = (signed char)*a, cb = (signed char)*b;
        if (ca != cb)
            return ca > cb;
        a++;
        b++;
    }
    return 0;
}

static int Sys_EndsWithNoCase(const char *name, const char *ending)
{
    int n = (int)strlen(name), e = (int)strlen(ending);
    return n >= e && !Str_CompareNoCase(name + n - e, ending);
}

static char **Sys_FinishList(char **found, int count, int *numFiles)
{
    *numFiles = count;
    if (!count)
        return nullptr;
    char **list = (char **)Z_Malloc((count + 1) * (int)sizeof(char *));
    memcpy(list, found, count * sizeof(char *));
    list[count] = nullptr;
    return list;
}

static void Sys_CollectFilteredFiles(const char *base, const char *subDirectory, const char *filter,
                                     char **list, int *count)
{
    if (*count >= MAX_FOUND_FILES - 1)
        return;

    char search[SYS_RELATIVE_PATH];
    int n;
    if (subDirectory[0])
        n = snprintf(search, sizeof(search), "%s\\%s\\*", base, subDirectory);
    else
        n = snprintf(search, sizeof(search), "%s\\*", base);
    if (n < 0 || n >= (int)sizeof(search))
        return;     // a cut pattern would search somewhere else

    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(search, &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const char *name = found.cFileName;
        int dotEntry = !Str_CompareNoCase(name, ".") || !Str_CompareNoCase(name, "..");
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !dotEntry) {
            char deeper[SYS_RELATIVE_PATH];
            if (subDirectory[0])
                n = snprintf(deeper, sizeof(deeper), "%s\\%s", subDirectory, name);
            else
                n = snprintf(deeper, sizeof(deeper), "%s", name);
            if (n >= 0 && n < (int)sizeof(deeper))
                Sys_CollectFilteredFiles(base, deeper, filter, list, count);
        }
        if (*count >= MAX_FOUND_FILES - 1)
            break;
        if (dotEntry)
            continue;   // "." and ".." are not names below the directory
        // The relative name; at the top it begins with a backslash.
        char relative[SYS_RELATIVE_PATH];
        n = snprintf(relative, sizeof(relative), "%s\\%s", subDirectory, name);
        if (n < 0 || n >= (int)sizeof(relative))
            continue;
        if (!Com_WildcardMatchPath(filter, relative, 0))
            continue;
        list[(*count)++] = Z_StrDup(relative);
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

char **Sys_DirectoryList(const char *directory, const char *extension, const char *filter,
                         int *numFiles, int wantDirectories)
{
    char *found[MAX_FOUND_FILES];
    int count = 0;
    int dummy;
    if (!numFiles)
        numFiles = &dummy;
    *numFiles = 0;
    if (!directory)
        return nullptr;

    if (filter) {
        Sys_CollectFilteredFiles(directory, "", filter, found, &count);
        return Sys_FinishList(found, count, numFiles);
    }

    int directoriesOnly = 0;
    if (!extension)
        extension = "";
    if (extension[0] == '/' && extension[1] == 0) {
        extension = "";
        directoriesOnly = 1;
    }

    char search[SYS_PATH_TEXT];
    int n = snprintf(search, sizeof(search), "%s\\*%s", directory, extension);
    if (n < 0 || n >= (int)sizeof(search))
        return nullptr;     // a cut pattern would list another directory

    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(search, &entry);
    if (find == INVALID_HANDLE_VALUE)
        return nullptr;
    do {
        int isDirectory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (wantDirectories || directoriesOnly) {
            if (!isDirectory)
                continue;
        } else if (isDirectory) {
            continue;
        }
        // The system's pattern also matches through short 8.3 names
        // ("*.cfg" finds "a.cfgx"): keep only names that really end so.
        if (!Sys_EndsWithNoCase(entry.cFileName, extension))
            continue;
        if (count >= MAX_FOUND_FILES - 1)
            break;
        found[count++] = Z_StrDup(entry.cFileName);
    } while (FindNextFileA(find, &entry));
    FindClose(find);

    char **list = Sys_FinishList(found, count, numFiles);
    if (!list)
        return nullptr;

    // Bubble sort into descending byte order; names equal over the shorter
    // length keep the order they were found in.
    int swapped;
    do {
        swapped = 0;
        for (int i = 1; i < count; i++) {
            if (Sys_NameSortsAfter(list[i], list[i - 1])) {
                char *t = list[i];
                list[i] = list[i - 1];
                list[i - 1] = t;
                swapped = 1;
            }
        }
    } while (swapped);
    return list;
}

// The list is built like the file system's own (zone names in a zone
// array), so it goes back the same way.
void Sys_FreeDirectoryList(char **list)
{
    FS_ReleaseFileList(list);
}
