// File handles: the 64-slot table, opening along the search path, reading,
// writing and seeking directory files and pk3 entries, whole-file reads into
// temporary hunk memory (recorded and replayed through the journal for
// configuration files), renames, copies and deletes.
#include "common/fs_local.h"
#include "common/cvar.h"
#include "client/client.h"
#include "common/sys.h"
#include "vm/vm.h"

#include <stdlib.h>

fileSlot_t fsSlots[MAX_FILE_HANDLES];

enum { FS_SEEK_SCRATCH = 65536 };

// The handle of a whole-file read whose buffer allocation raised an error.
static int unwoundReadHandle;

// Loose files of these kinds may come from directories on a pure server;
// the demo extension carries the protocol number 68.
static const char *const fsPureLooseExtensions[] = {".cfg", ".menu", ".game", ".dat", ".dm_68"};

static int FS_HasExtensionNoCase(const char *path, const char *ext)
{
    int pl = (int)strlen(path), el = (int)strlen(ext);
    return pl >= el && !Str_CompareNoCase(path + pl - el, ext);
}

// Kinds of file that Windows loads or runs: images the loader maps (a
// native game module is one) and files the shell runs by their extension.
// No write or rename may create or replace one: a game module could plant
// a library that the engine would later load outside its sandbox.
static const char *const fsRunnableExtensions[] = {
    "dll", "exe", "com", "scr", "pif", "cpl", "ocx", "sys", "drv", "ax", "acm", "efi", "mui",
    "bat", "cmd", "vbs", "vbe", "js", "jse", "wsf", "wsh", "ps1", "msi", "msp", "hta", "lnk",
    "reg", "inf",
};

static int FS_IsPureLooseKind(const char *path)
{
    for (const char *ext : fsPureLooseExtensions)
        if (FS_HasExtensionNoCase(path, ext))
            return 1;
    return 0;
}

// The extension is read as Windows opens the name: a stream suffix
// (":...") goes, and so do trailing dots and spaces, which the system
// strips from the last component ("x.dll. " opens "x.dll").
static int FS_IsRunnableName(const char *path)
{
    if (!path)
        return 0;
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    char last[MAX_OSPATH];
    J_strncpyz(last, name, sizeof(last));
    char *stream = strchr(last, ':');
    if (stream)
        *stream = 0;
    int n = (int)strlen(last);
    while (n > 0 && (last[n - 1] == '.' || last[n - 1] == ' '))
        last[--n] = 0;
    const char *dot = strrchr(last, '.');
    if (!dot)
        return 0;
    for (const char *ext : fsRunnableExtensions)
        if (!Str_CompareNoCase(dot + 1, ext))
            return 1;
    return 0;
}

// True (after a warning) when a write or rename must not touch `path`.
static int FS_RefuseRunnable(const char *routine, const char *path)
{
    if (!FS_IsRunnableName(path))
        return 0;
    Com_PrintToConsole("^3WARNING: %s: refusing to write \"%s\", a file Windows would load or run\n",
                       routine, path);
    return 1;
}

int FS_DebugOn(void)
{
    return fs.debug && fs.debug->intValue;
}

void FS_RequireStarted(void)
{
    if (!fs.searchPaths)
        Com_RaiseError(ERRLVL_FATAL, "Filesystem call made without initialization\n");
}

int FS_IsStarted(void)
{
    return fs.searchPaths != nullptr;
}

int FS_PendingLoads(void)
{
    return fs.pendingLoads;
}

int FS_HasParentRef(const char *name)
{
    return name && (strstr(name, "../") || strstr(name, "..\\"));
}

int FS_IsUnsafeGamePath(const char *path)
{
    if (!path)
        return 1;
    if (strstr(path, "..") || strchr(path, ':'))
        return 1;   // parent references, drive letters, "::" and stream names
    return path[0] == '/' || path[0] == '\\';
}

// Game paths that arrive from outside may start with one separator; the
// rest must stay inside the game directory.
static const char *FS_SkipLeadingSeparator(const char *path)
{
    if (path[0] == '/' || path[0] == '\\')
        path++;
    return path;
}

int FS_ComparePathOrder(const char *a, const char *b)
{
    for (;;) {
        int c1 = (unsigned char)*a++, c2 = (unsigned char)*b++;
        if (c1 >= 'a' && c1 <= 'z')
            c1 -= 'a' - 'A';
        if (c2 >= 'a' && c2 <= 'z')
            c2 -= 'a' - 'A';
        if (c1 == '\\' || c1 == ':')
            c1 = '/';
        if (c2 == '\\' || c2 == ':')
            c2 = '/';
        if (c1 < c2)
            return -1;
        if (c1 > c2)
            return 1;
        if (!c1)
            return 0;
    }
}

int FS_PathDiffers(const char *a, const char *b)
{
    return FS_ComparePathOrder(a, b) != 0;
}

// ---------------------------------------------------------------------------
// OS paths

static char *FS_NextOsPathBuffer(void)
{
    static char buffers[2][MAX_OSPATH];
    static int toggle;
    toggle ^= 1;
    return buffers[toggle];
}

static void FS_ToOsSeparators(char *p)
{
    for (; *p; p++)
        if (*p == '/')
            *p = '\\';
}

const char *FS_ComposeOsPath(const char *base, const char *game, const char *path)
{
    if (!game || !game[0])
        game = fs.currentGameDir;
    char *out = FS_NextOsPathBuffer();
    Com_sprintf(out, MAX_OSPATH, "%s\\%s\\%s", base ? base : "", game, path ? path : "");
    FS_ToOsSeparators(out);
    return out;
}

const char *FS_BuildOsPath(const char *base, const char *game, const char *path)
{
    if (!game || !game[0])
        game = fs.currentGameDir;
    if (strlen(base) + strlen(game) + strlen(path) + 2 >= MAX_OSPATH)
        return nullptr;   // a cut path would name another file
    return FS_ComposeOsPath(base, game, path);
}

int FS_BuildOsDirectory(const char *base, const char *game, const char *path, char out[MAX_OSPATH])
{
    const char *os = FS_BuildOsPath(base, game, path);
    if (!os)
        return 0;
    J_strncpyz(out, os, MAX_OSPATH);
    int len = (int)strlen(out);
    if (len && out[len - 1] == '\\')
        out[len - 1] = 0;
    return 1;
}

const char *FS_BuildRootPath(const char *base, const char *path)
{
    if (strlen(base) + strlen(path) + 1 >= MAX_OSPATH)
        return nullptr;
    char *out = FS_NextOsPathBuffer();
    Com_sprintf(out, MAX_OSPATH, "%s\\%s", base, path);
    FS_ToOsSeparators(out);
    return out;
}

static const char *FS_HomePath(void)
{
    return fs.homepath ? fs.homepath->value : "";
}

int FS_MakeDirsForPath(const char *osPath)
{
    if (strstr(osPath, "..") || strstr(osPath, "::")) {
        Com_PrintToConsole("WARNING: refusing to create relative path \"%s\"\n", osPath);
        return 1;
    }
    char path[MAX_OSPATH];
    J_strncpyz(path, osPath, sizeof(path));
    for (char *p = path + 1; *p; p++) {
        if (*p == '\\') {
            *p = 0;
            Sys_MakeDirectory(path);
            *p = '\\';
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Slots

int FS_HandleForFile(void)
{
    for (int i = 1; i < MAX_FILE_HANDLES; i++)
        if (!fsSlots[i].file && !fsSlots[i].zip)
            return i;
    Com_RaiseError(ERRLVL_DROP, "FS_HandleForFile: none free");
}

FILE *FS_FileForHandle(int handle)
{
    if (handle < 0 || handle >= MAX_FILE_HANDLES)
        Com_RaiseError(ERRLVL_DROP, "FS_FileForHandle: out of reange");
    if (fsSlots[handle].inPak)
        Com_RaiseError(ERRLVL_DROP, "FS_FileForHandle: can't get FILE on zip file");
    if (!fsSlots[handle].file)
        Com_RaiseError(ERRLVL_DROP, "FS_FileForHandle: NULL");
    return fsSlots[handle].file;
}

// The slot of an open handle.  Handles reach here from game modules, so
// a number outside the table is a drop error and one that is not open is
// refused (null) instead of being used.
static fileSlot_t *FS_OpenSlot(int handle, const char *routine)
{
    if (handle < 0 || handle >= MAX_FILE_HANDLES)
        Com_RaiseError(ERRLVL_DROP, "%s: handle %d out of range", routine, handle);
    if (handle == 0)
        return nullptr;
    fileSlot_t *s = &fsSlots[handle];
    if (!s->file && !s->zip) {
        Com_PrintToConsole("^3WARNING: %s: handle %d is not open\n", routine, handle);
        return nullptr;
    }
    return s;
}

// Reads forward on a pk3 entry, discarding; false when the data failed.
static int FS_SkipEntryBytes(zipArchive_t *zip, int count)
{
    static byte scratch[FS_SEEK_SCRATCH];
    while (count > 0) {
        int n = count > FS_SEEK_SCRATCH ? FS_SEEK_SCRATCH : count;
        int got = Zip_ReadEntryData(zip, scratch, n);
        if (got < 0)
            return 0;
        if (got == 0)
            break;
        count -= got;
    }
    return 1;
}

// A pak's shared reader holds one open entry at a time.  When another
// handle opened an entry on it since, this one's entry is opened again and
// read forward to where this handle was, so it never reads another file's
// bytes.
static int FS_ClaimSharedReader(int handle, fileSlot_t *s)
{
    if (s->ownsArchive || !s->pak)
        return 1;
    if (s->pak->sharedOwner == handle && Zip_EntryIsOpen(s->zip))
        return 1;
    s->pak->sharedOwner = 0;
    if (Zip_SetEntryPos(s->zip, &s->entryPos) != ZIP_OK || Zip_OpenEntry(s->zip) != ZIP_OK)
        return 0;
    s->pak->sharedOwner = handle;
    return FS_SkipEntryBytes(s->zip, s->entryDelivered);
}

void FS_CloseHandle(int handle)
{
    if (handle < 0 || handle >= MAX_FILE_HANDLES)
        Com_RaiseError(ERRLVL_DROP, "FS_CloseHandle: handle %d out of range", handle);
    fileSlot_t *s = &fsSlots[handle];
    if (!s->file && !s->zip)
        return;
    if (handle == unwoundReadHandle)
        unwoundReadHandle = 0;
    if (s->readAhead)
        Sys_StreamEnd(handle);
    if (s->zip) {
        if (s->ownsArchive) {
            Zip_CloseArchive(s->zip);
        } else if (s->pak && s->pak->sharedOwner == handle) {
            Zip_CloseEntry(s->zip);
            s->pak->sharedOwner = 0;
        }
    } else {
        fclose(s->file);
    }
    memset(s, 0, sizeof(*s));
}

void FS_CloseHandlesOwnedBy(const void *owner)
{
    if (!owner)
        return;
    for (int i = 1; i < MAX_FILE_HANDLES; i++) {
        if (fsSlots[i].owner == owner && (fsSlots[i].file || fsSlots[i].zip))
            FS_CloseHandle(i);
    }
}

void FS_SetUnbuffered(int handle)
{
    FILE *f = FS_FileForHandle(handle);
    setvbuf(f, nullptr, _IONBF, 0);
}

void FS_FlushHandle(int handle)
{
    fflush(FS_FileForHandle(handle));
}

int FS_OpenFileLength(int handle)
{
    FILE *f = FS_FileForHandle(handle);
    long pos = ftell(f);
    fseek(f, 0, SEEK_END);
    long end = ftell(f);
    fseek(f, pos, SEEK_SET);
    return (int)end;
}

int FS_Position(int handle)
{
    fileSlot_t *s = FS_OpenSlot(handle, "FS_Position");
    if (!s)
        return -1;
    if (s->inPak)
        return s->entryDelivered;
    return (int)ftell(s->file);
}

// Closes the handles that the game modules opened for reading (their files
// may vanish with the search path), and every handle that reads through a
// pak's shared reader, which the teardown frees.  Logs, journals and
// unique readers stay open across a restart.
void FS_CloseModuleHandles(void)
{
    for (int i = 1; i < MAX_FILE_HANDLES; i++) {
        fileSlot_t *s = &fsSlots[i];
        if (!s->file && !s->zip)
            continue;
        if (s->openLength || (s->inPak && !s->ownsArchive))
            FS_CloseHandle(i);
        else if (s->inPak)
            s->pak = nullptr;   // its own reader survives; the pak record does not
    }
}

// ---------------------------------------------------------------------------
// Opening

// A file at that OS path (null: none) opens for reading.
static int FS_OsFileOpens(const char *os)
{
    if (!os)
        return 0;
    FILE *f = fopen(os, "rb");
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

static int FS_ExistsOnSearchPath(const char *path)
{
    for (searchNode_t *n = fs.searchPaths; n; n = n->next) {
        if (n->pak) {
            if (FS_FindPakEntry(n->pak, path))
                return 1;
        } else if (FS_OsFileOpens(FS_BuildOsPath(n->dir->path, n->dir->game, path))) {
            return 1;
        }
    }
    return 0;
}

int FS_FOpenFileRead(const char *path, int *handle, int unique)
{
    FS_RequireStarted();
    if (!path)
        Com_RaiseError(ERRLVL_FATAL, "FS_FOpenFileRead: NULL 'filename' parameter passed\n");
    path = FS_SkipLeadingSeparator(path);
    if (!handle) {
        // Existence test: no purity or kind rule, but the same refusal of
        // paths that would leave the game directory.
        if (FS_IsUnsafeGamePath(path))
            return 0;
        return FS_ExistsOnSearchPath(path);
    }
    *handle = 0;
    if (FS_IsUnsafeGamePath(path))
        return -1;

    int h = FS_HandleForFile();
    fileSlot_t *s = &fsSlots[h];

    for (searchNode_t *n = fs.searchPaths; n; n = n->next) {
        if (n->pak) {
            pakArchive_t *pak = n->pak;
            if (!FS_PakOnPureList(pak))
                continue;
            pakEntry_t *e = FS_FindPakEntry(pak, path);
            if (!e)
                continue;
            FS_MarkPakUsage(pak, path);
            zipArchive_t *zip;
            if (unique) {
                zip = Zip_ReopenArchive(pak->fileName, pak->archive);
                if (!zip)
                    Com_RaiseError(ERRLVL_FATAL, "Couldn't reopen %s", pak->fileName);
            } else {
                zip = pak->archive;
                if (pak->sharedOwner && pak->sharedOwner != h)
                    pak->sharedOwner = 0;   // the other handle reclaims it when it reads
            }
            zipEntryInfo_t info;
            if (Zip_SetEntryPos(zip, &e->pos) != ZIP_OK || Zip_GetEntryInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != ZIP_OK
                || Zip_OpenEntry(zip) != ZIP_OK) {
                Com_PrintToConsole("^3WARNING: FS_FOpenFileRead: %s in %s can't be opened\n", path, pak->fileName);
                if (unique)
                    Zip_CloseArchive(zip);
                return -1;
            }
            if (info.uncompressedSize > 0x7ffffffeu) {
                // A length the int results cannot carry: never a real game file.
                Com_PrintToConsole("^3WARNING: FS_FOpenFileRead: %s in %s is too large\n", path, pak->fileName);
                if (unique)
                    Zip_CloseArchive(zip);
                else
                    Zip_CloseEntry(zip);
                return -1;
            }
            s->zip = zip;
            s->pak = pak;
            s->ownsArchive = unique ? 1 : 0;
            s->inPak = 1;
            s->entryPos = e->pos;
            s->entryDelivered = 0;
            J_strncpyz(s->name, path, sizeof(s->name));
            if (!unique)
                pak->sharedOwner = h;
            if (FS_DebugOn())
                Com_PrintToConsole("FS_FOpenFileRead: %s (found in '%s')\n", path, pak->fileName);
            *handle = h;
            return (int)info.uncompressedSize;
        }

        mountDir_t *dir = n->dir;
        int pureKind = FS_IsPureLooseKind(path);
        if (fs.purePakCount && !pureKind)
            continue;
        const char *os = FS_BuildOsPath(dir->path, dir->game, path);
        if (!os)
            continue;
        FILE *f = fopen(os, "rb");
        if (!f)
            continue;
        if (!pureKind)
            fs.fakeChecksum = (rand() & 0x7fff) / 32767;
        s->file = f;
        s->inPak = 0;
        J_strncpyz(s->name, path, sizeof(s->name));
        if (FS_DebugOn())
            Com_PrintToConsole("FS_FOpenFileRead: %s (found in '%s/%s')\n", path, dir->path, dir->game);
        if (fs.copyfiles && fs.copyfiles->intValue && fs.cdpath && !Str_CompareNoCase(dir->path, fs.cdpath->value)) {
            char from[MAX_OSPATH];
            J_strncpyz(from, os, sizeof(from));
            const char *to = FS_BuildOsPath(fs.basepath->value, dir->game, path);
            if (to)
                FS_Copyfiles(to, from);
        }
        *handle = h;
        return FS_OpenFileLength(h);
    }

    Com_DevPrint("Can't find %s\n", path);
    return -1;
}

// A slot takes a directory file opened for the game path `path`.
static void FS_HoldDirectoryFile(fileSlot_t *s, FILE *f, const char *path)
{
    memset(s, 0, sizeof(*s));
    s->file = f;
    J_strncpyz(s->name, path, sizeof(s->name));
}

static int FS_OpenForWriting(const char *path, const char *mode, const char *routine)
{
    FS_RequireStarted();
    if (FS_IsUnsafeGamePath(path)) {
        Com_PrintToConsole("^3WARNING: %s: refusing unsafe path \"%s\"\n", routine, path ? path : "");
        return 0;
    }
    if (FS_RefuseRunnable(routine, path))
        return 0;
    int h = FS_HandleForFile();
    fileSlot_t *s = &fsSlots[h];
    const char *os = FS_BuildOsPath(FS_HomePath(), fs.currentGameDir, path);
    if (!os)
        return 0;
    if (FS_DebugOn())
        Com_PrintToConsole("%s: %s\n", routine, os);
    if (FS_MakeDirsForPath(os))
        return 0;
    FILE *f = fopen(os, mode);
    if (!f)
        return 0;
    FS_HoldDirectoryFile(s, f, path);
    return h;
}

int FS_FOpenFileWrite(const char *path)
{
    return FS_OpenForWriting(path, "wb", "FS_FOpenFileWrite");
}

int FS_FOpenFileAppend(const char *path)
{
    S_FlushSoundBuffer();
    return FS_OpenForWriting(path, "ab", "FS_FOpenFileAppend");
}

int FS_SV_FOpenFileWrite(const char *path)
{
    FS_RequireStarted();
    if (FS_IsUnsafeGamePath(path)) {
        Com_PrintToConsole("^3WARNING: FS_SV_FOpenFileWrite: refusing unsafe path \"%s\"\n", path ? path : "");
        return 0;
    }
    if (FS_RefuseRunnable("FS_SV_FOpenFileWrite", path))
        return 0;
    const char *os = FS_BuildRootPath(FS_HomePath(), path);
    if (!os)
        return 0;
    if (FS_DebugOn())
        Com_PrintToConsole("FS_SV_FOpenFileWrite: %s\n", os);
    if (FS_MakeDirsForPath(os))
        return 0;
    int h = FS_HandleForFile();
    Com_DevPrint("writing to: %s\n", os);
    FILE *f = fopen(os, "wb");
    if (!f)
        return 0;
    FS_HoldDirectoryFile(&fsSlots[h], f, path);
    return h;
}

// root\path opened for reading, or null; `label` names the root in the
// debug line.
static FILE *FS_OpenUnderRoot(const char *root, const char *path, const char *label)
{
    const char *os = FS_BuildRootPath(root, path);
    if (!os)
        return nullptr;
    if (FS_DebugOn())
        Com_PrintToConsole("FS_SV_FOpenFileRead %s: %s\n", label, os);
    return fopen(os, "rb");
}

int FS_SV_FOpenFileRead(const char *path, int *handle)
{
    FS_RequireStarted();
    if (!handle)
        return 0;
    *handle = 0;
    if (!path || FS_IsUnsafeGamePath(path))
        return 0;
    S_FlushSoundBuffer();

    int h = FS_HandleForFile();
    FILE *f = FS_OpenUnderRoot(FS_HomePath(), path, "(fs_homepath)");
    if (!f && fs.basepath && Str_CompareNoCase(fs.basepath->value, FS_HomePath()))
        f = FS_OpenUnderRoot(fs.basepath->value, path, "(fs_basepath)");
    if (!f && fs.cdpath && fs.cdpath->value[0])
        f = FS_OpenUnderRoot(fs.cdpath->value, path, "(fs_cdpath) ");
    if (!f)
        return 0;
    FS_HoldDirectoryFile(&fsSlots[h], f, path);
    *handle = h;
    return FS_OpenFileLength(h);
}

int FSH_FOpenFile(const char *path, int *handle, int mode)
{
    int result;
    switch (mode) {
    case FSH_MODE_READ:
        result = FS_FOpenFileRead(path, handle, 1);
        break;
    case FSH_MODE_WRITE:
        if (!handle)
            return -1;
        *handle = FS_FOpenFileWrite(path);
        result = *handle ? 0 : -1;
        break;
    case FSH_MODE_APPEND:
    case FSH_MODE_APPEND_FLUSH:
        if (!handle)
            return -1;
        *handle = FS_FOpenFileAppend(path);
        result = *handle ? 0 : -1;
        if (*handle && mode == FSH_MODE_APPEND_FLUSH)
            fsSlots[*handle].syncWrites = 1;
        break;
    default:
        Com_RaiseError(ERRLVL_FATAL, "FSH_FOpenFile: bad mode");
    }
    if (!handle || !*handle)
        return result;
    fileSlot_t *s = &fsSlots[*handle];
    // The module being served owns the handle: releasing it closes the
    // handle even when the module never did (a drop error, a restart).
    s->owner = VM_ModuleInCall();
    s->openOffset = s->inPak ? s->entryDelivered : (int)ftell(s->file);
    s->openLength = result > 0 ? result : 0;
    if (mode == FSH_MODE_READ) {
        Sys_StreamBegin(*handle, 16384);
        s->readAhead = 1;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Reading and writing

// The open slot a read or write of `length` bytes goes through; null when
// there is nothing to move.  A missing buffer is the caller's fault.
static fileSlot_t *FS_TransferSlot(int handle, const void *buffer, int length, const char *caller)
{
    FS_RequireStarted();
    fileSlot_t *s = FS_OpenSlot(handle, caller);
    if (!s || length <= 0)
        return nullptr;
    if (!buffer)
        Com_RaiseError(ERRLVL_DROP, "%s: NULL buffer", caller);
    return s;
}

int FS_Read(void *buffer, int length, int handle)
{
    fileSlot_t *s = FS_TransferSlot(handle, buffer, length, "FS_Read");
    if (!s)
        return 0;
    if (s->inPak) {
        if (!FS_ClaimSharedReader(handle, s)) {
            Com_PrintToConsole("^3WARNING: FS_Read: %s can't be read from its pk3\n", s->name);
            return -1;
        }
        int got = Zip_ReadEntryData(s->zip, buffer, length);
        if (got < 0) {
            Com_PrintToConsole("^3WARNING: FS_Read: %s is corrupt in its pk3\n", s->name);
            return -1;
        }
        s->entryDelivered += got;
        return got;
    }
    byte *p = (byte *)buffer;
    int remaining = length;
    int tried = 0;
    while (remaining) {
        size_t got = fread(p, 1, (size_t)remaining, s->file);
        if (got == 0) {
            if (ferror(s->file))
                Com_RaiseError(ERRLVL_FATAL, "FS_Read: -1 bytes read");
            if (tried)
                return length - remaining;
            tried = 1;
            continue;
        }
        p += got;
        remaining -= (int)got;
    }
    return length;
}

int FS_ReadStreamed(void *buffer, int length, int handle)
{
    fileSlot_t *s = FS_OpenSlot(handle, "FS_ReadStreamed");
    if (!s)
        return 0;
    if (s->readAhead) {
        s->readAhead = 0;
        int got = Sys_StreamFetch(buffer, length, 1, handle);
        s->readAhead = 1;
        return got;
    }
    return FS_Read(buffer, length, handle);
}

int FS_Write(const void *buffer, int length, int handle)
{
    fileSlot_t *s = FS_TransferSlot(handle, buffer, length, "FS_Write");
    if (!s)
        return 0;
    FILE *f = FS_FileForHandle(handle);
    const byte *p = (const byte *)buffer;
    int remaining = length;
    int tried = 0;
    while (remaining) {
        size_t put = fwrite(p, 1, (size_t)remaining, f);
        if (put == 0) {
            if (ferror(f)) {
                clearerr(f);
                Com_PrintToConsole("FS_Write: -1 bytes written\n");
                return 0;
            }
            if (tried) {
                Com_PrintToConsole("FS_Write: 0 bytes written\n");
                return 0;
            }
            tried = 1;
            continue;
        }
        p += put;
        remaining -= (int)put;
    }
    if (s->syncWrites)
        fflush(f);
    return length;
}

void FS_PrintToFile(int handle, const char *fmt, ...)
{
    char text[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    text[sizeof(text) - 1] = 0;
    FS_Write(text, (int)strlen(text), handle);
}

int FS_Seek(int handle, long offset, int origin)
{
    FS_RequireStarted();
    fileSlot_t *s = FS_OpenSlot(handle, "FS_Seek");
    if (!s)
        return -1;
    if (s->readAhead) {
        s->readAhead = 0;
        int r = Sys_StreamReposition(handle, offset, origin);
        s->readAhead = 1;
        return r;
    }
    if (!s->inPak) {
        int whence;
        switch (origin) {
        case FS_SEEK_CURRENT: whence = SEEK_CUR; break;
        case FS_SEEK_END: whence = SEEK_END; break;
        case FS_SEEK_START: whence = SEEK_SET; break;
        default: Com_RaiseError(ERRLVL_FATAL, "Bad origin in FS_Seek\n");
        }
        return fseek(s->file, offset, whence);
    }

    if (offset < 0 || origin == FS_SEEK_END)
        Com_RaiseError(ERRLVL_FATAL, "Negative offsets and FS_SEEK_END not implemented for FS_Seek on pk3 file contents\n");
    if (origin == FS_SEEK_START) {
        if (!s->ownsArchive && s->pak)
            s->pak->sharedOwner = 0;
        if (Zip_SetEntryPos(s->zip, &s->entryPos) != ZIP_OK || Zip_OpenEntry(s->zip) != ZIP_OK)
            return -1;
        if (!s->ownsArchive && s->pak)
            s->pak->sharedOwner = handle;
        s->entryDelivered = 0;
    } else if (origin == FS_SEEK_CURRENT) {
        if (!FS_ClaimSharedReader(handle, s))
            return -1;
    } else {
        Com_RaiseError(ERRLVL_FATAL, "Bad origin in FS_Seek\n");
    }
    int before = Zip_EntryTell(s->zip);
    int ok = FS_SkipEntryBytes(s->zip, (int)offset);
    s->entryDelivered += Zip_EntryTell(s->zip) - before;
    return ok ? (int)offset : -1;
}

// ---------------------------------------------------------------------------
// Whole files

static int FS_JournalMode(void)
{
    return com_journal ? com_journal->intValue : 0;
}

int FS_ReadFile(const char *path, void **buffer)
{
    FS_RequireStarted();
    if (unwoundReadHandle) {
        FS_CloseHandle(unwoundReadHandle);
        unwoundReadHandle = 0;
    }
    if (!path || !path[0])
        Com_RaiseError(ERRLVL_FATAL, "FS_ReadFile with empty name\n");
    int isConfig = strstr(path, ".cfg") != nullptr;

    if (isConfig && FS_JournalMode() == 2 && com_journalDataFile) {
        Com_DevPrint("Loading %s from journal file.\n", path);
        byte lenBytes[4];
        if (FS_Read(lenBytes, 4, com_journalDataFile) != 4) {
            if (buffer)
                *buffer = nullptr;
            return -1;
        }
        int len = (int)((uint32_t)lenBytes[0] | ((uint32_t)lenBytes[1] << 8) | ((uint32_t)lenBytes[2] << 16)
                        | ((uint32_t)lenBytes[3] << 24));
        // A recorded 0 means the file was missing then: answer as the
        // recording run did, whichever kind of lookup this is.
        if (len <= 0) {
            if (buffer)
                *buffer = nullptr;
            return -1;
        }
        if (!buffer)
            return len;
        byte *buf = (byte *)Hunk_AllocateTempMemory(len + 1);
        *buffer = buf;
        if (FS_Read(buf, len, com_journalDataFile) != len)
            Com_RaiseError(ERRLVL_FATAL, "Read from journalDataFile failed");
        fs.pendingLoads++;
        buf[len] = 0;
        return len;
    }

    int recording = isConfig && FS_JournalMode() == 1 && com_journalDataFile;
    int h;
    int len = FS_FOpenFileRead(path, &h, 0);
    if (!h) {
        if (buffer)
            *buffer = nullptr;
        if (recording) {
            Com_DevPrint("Writing zero for %s to journal file.\n", path);
            int zero = 0;
            FS_Write(&zero, 4, com_journalDataFile);
            FS_FlushHandle(com_journalDataFile);
        }
        return -1;
    }

    if (!buffer) {
        if (recording) {
            Com_DevPrint("Writing len for %s to journal file.\n", path);
            FS_Write(&len, 4, com_journalDataFile);
            FS_FlushHandle(com_journalDataFile);
        }
        FS_CloseHandle(h);
        return len;
    }

    // A block too large for the hunk is a drop error that unwinds past
    // here: the handle is remembered so the next whole-file read closes it,
    // and the load is counted only once the block exists.
    unwoundReadHandle = h;
    byte *buf = (byte *)Hunk_AllocateTempMemory(len + 1);
    unwoundReadHandle = 0;
    fs.pendingLoads++;
    int got = FS_Read(buf, len, h);
    FS_CloseHandle(h);
    if (got != len) {
        // A short or failed read never passes for the whole file.
        Com_PrintToConsole("^3WARNING: FS_ReadFile: %s: read %d of %d bytes\n", path, got, len);
        Hunk_FreeTempMemory(buf);
        fs.pendingLoads--;
        if (fs.pendingLoads == 0)
            Hunk_ResetTemp();
        *buffer = nullptr;
        if (recording) {
            int zero = 0;
            FS_Write(&zero, 4, com_journalDataFile);
            FS_FlushHandle(com_journalDataFile);
        }
        return -1;
    }
    buf[len] = 0;
    *buffer = buf;
    if (recording) {
        Com_DevPrint("Writing %s to journal file.\n", path);
        FS_Write(&len, 4, com_journalDataFile);
        FS_Write(buf, len, com_journalDataFile);
        FS_FlushHandle(com_journalDataFile);
    }
    return len;
}

void FS_FreeFile(void *buffer)
{
    FS_RequireStarted();
    if (!buffer)
        Com_RaiseError(ERRLVL_FATAL, "FS_FreeFile( NULL )");
    fs.pendingLoads--;
    Hunk_FreeTempMemory(buffer);
    if (fs.pendingLoads == 0)
        Hunk_ResetTemp();
}

void FS_WriteFile(const char *path, const void *buffer, int size)
{
    FS_RequireStarted();
    if (!path || !buffer)
        Com_RaiseError(ERRLVL_FATAL, "FS_WriteFile: NULL parameter");
    int h = FS_FOpenFileWrite(path);
    if (!h) {
        Com_PrintToConsole("Failed to open %s\n", path);
        return;
    }
    FS_Write(buffer, size, h);
    FS_CloseHandle(h);
}

// ---------------------------------------------------------------------------
// Copies, renames, deletes, existence

// True when the destination was written whole.
static int FS_CopyOsFile(const char *to, const char *from)
{
    Com_PrintToConsole("copy %s to %s\n", from, to);
    if (strstr(from, "journal.dat") || strstr(from, "journaldata.dat")) {
        Com_PrintToConsole("Ignoring journal files\n");
        return 0;
    }
    if (FS_RefuseRunnable("FS_Copyfiles", to))
        return 0;
    FILE *in = fopen(from, "rb");
    if (!in)
        return 0;
    fseek(in, 0, SEEK_END);
    long len = ftell(in);
    fseek(in, 0, SEEK_SET);
    if (len < 0) {
        fclose(in);
        return 0;
    }
    byte *buf = (byte *)malloc(len > 0 ? (size_t)len : 1);
    if (!buf) {
        fclose(in);
        return 0;
    }
    size_t got = fread(buf, 1, (size_t)len, in);
    fclose(in);
    if (got != (size_t)len) {
        free(buf);
        Com_RaiseError(ERRLVL_FATAL, "Short read in FS_Copyfiles()\n");
    }
    if (FS_MakeDirsForPath(to)) {
        free(buf);
        return 0;
    }
    FILE *out = fopen(to, "wb");
    if (!out) {
        free(buf);
        return 0;
    }
    size_t put = fwrite(buf, 1, (size_t)len, out);
    int closed = fclose(out);
    free(buf);
    if (put != (size_t)len || closed != 0)
        Com_RaiseError(ERRLVL_FATAL, "Short write in FS_Copyfiles()\n");
    return 1;
}

void FS_Copyfiles(const char *toOsPath, const char *fromOsPath)
{
    FS_CopyOsFile(toOsPath, fromOsPath);
}

// Renames, or copies and removes the old file when the rename fails; the
// old file is removed only once its copy is complete.
static void FS_RenameOsFile(const char *from, const char *to)
{
    if (rename(from, to) == 0)
        return;
    if (FS_CopyOsFile(to, from))
        remove(from);
}

// The two renames differ only in the root the names are under: the current
// game directory of the home path, or the home path itself (game null).
static void FS_RenameUnderHome(const char *caller, const char *game, const char *from, const char *to)
{
    FS_RequireStarted();
    if (FS_IsUnsafeGamePath(from) || FS_IsUnsafeGamePath(to)) {
        Com_PrintToConsole("^3WARNING: %s: refusing unsafe path\n", caller);
        return;
    }
    // Neither name may be one Windows loads or runs: a rename would make
    // one, or move one the engine loads out of the way.
    if (FS_RefuseRunnable(caller, from) || FS_RefuseRunnable(caller, to))
        return;
    S_FlushSoundBuffer();
    // The path builders answer in short-lived buffers: each result is copied.
    char fromOs[MAX_OSPATH], toOs[MAX_OSPATH];
    const char *a = game ? FS_BuildOsPath(FS_HomePath(), game, from) : FS_BuildRootPath(FS_HomePath(), from);
    if (!a)
        return;
    J_strncpyz(fromOs, a, sizeof(fromOs));
    const char *b = game ? FS_BuildOsPath(FS_HomePath(), game, to) : FS_BuildRootPath(FS_HomePath(), to);
    if (!b)
        return;
    J_strncpyz(toOs, b, sizeof(toOs));
    if (FS_DebugOn())
        Com_PrintToConsole("%s: %s --> %s\n", caller, fromOs, toOs);
    FS_RenameOsFile(fromOs, toOs);
}

void FS_Rename(const char *from, const char *to)
{
    FS_RenameUnderHome("FS_Rename", fs.currentGameDir, from, to);
}

void FS_SV_Rename(const char *from, const char *to)
{
    FS_RenameUnderHome("FS_SV_Rename", nullptr, from, to);
}

void FS_DeleteOsFile(const char *osPath)
{
    remove(osPath);
}

void FS_DeleteHomeFile(const char *path)
{
    FS_RequireStarted();
    if (FS_IsUnsafeGamePath(path)) {
        Com_PrintToConsole("^3WARNING: FS_DeleteHomeFile: refusing unsafe path \"%s\"\n", path ? path : "");
        return;
    }
    const char *os = FS_BuildOsPath(FS_HomePath(), fs.currentGameDir, path);
    if (os)
        remove(os);
}

int FS_ExistsInGameDir(const char *path)
{
    FS_RequireStarted();
    if (FS_IsUnsafeGamePath(path))
        return 0;
    return FS_OsFileOpens(FS_BuildOsPath(FS_HomePath(), fs.currentGameDir, path));
}

int FS_ExistsInHomeRoot(const char *path)
{
    FS_RequireStarted();
    if (FS_IsUnsafeGamePath(path))
        return 0;
    return FS_OsFileOpens(FS_BuildRootPath(FS_HomePath(), path));
}

int FS_FindInPurePak(const char *path, int *pureChecksum)
{
    FS_RequireStarted();
    if (!path)
        return -1;
    path = FS_SkipLeadingSeparator(path);
    if (strstr(path, "..") || strstr(path, "::"))
        return -1;
    for (searchNode_t *n = fs.searchPaths; n; n = n->next) {
        if (!n->pak || !FS_PakOnPureList(n->pak))
            continue;
        if (FS_FindPakEntry(n->pak, path)) {
            if (pureChecksum)
                *pureChecksum = n->pak->pureChecksum;
            return 1;
        }
    }
    return -1;
}
