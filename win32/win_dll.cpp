// Native game modules: "%sx86.dll" from the game directory under the base
// path (or the CD path), entered through its "dllEntry" and "vmMain" exports.
#include "win32/win_local.h"

#include "common/common.h"

typedef void (*dllEntry_t)(sysCallEntry_t systemCalls);

static HMODULE Sys_LoadFromRoot(const char *root, const char *gameDir, const char *libraryName);

// Loads root/game/libraryName, unless the composed path came out cut (a
// cut path could name another library).
static HMODULE Sys_LoadFromRoot(const char *root, const char *gameDir, const char *libraryName)
{
    const char *path = FS_ComposeOsPath(root, gameDir, libraryName);
    size_t n = strlen(path), m = strlen(libraryName);
    if (n <= m || path[n - m - 1] != '\\' || strcmp(path + n - m, libraryName))
        return nullptr;
    return LoadLibraryA(path);
}

void *Sys_LoadModuleDll(const char *name, char fileName[64], dllVmMain_t *entryPoint,
                        sysCallEntry_t systemCalls)
{
    fileName[0] = 0;
    *entryPoint = nullptr;

    char libraryName[64];
    Com_sprintf(libraryName, sizeof(libraryName), "%sx86.dll", name);

    const char *basePath = Cvar_StringValue("fs_basepath");
    const char *cdPath = Cvar_StringValue("fs_cdpath");
    const char *gameDir = Cvar_StringValue("fs_game");

    HMODULE library = Sys_LoadFromRoot(basePath, gameDir, libraryName);
    if (!library && cdPath[0])
        library = Sys_LoadFromRoot(cdPath, gameDir, libraryName);
    if (!library)
        return nullptr;

    dllEntry_t dllEntry = (dllEntry_t)(void *)GetProcAddress(library, "dllEntry");
    dllVmMain_t vmMain = (dllVmMain_t)(void *)GetProcAddress(library, "vmMain");
    if (!dllEntry || !vmMain) {
        FreeLibrary(library);
        return nullptr;
    }
    *entryPoint = vmMain;
    dllEntry(systemCalls);

    J_strncpyz(fileName, libraryName, 64);
    return library;
}

void Sys_UnloadDll(void *handle)
{
    if (!handle)
        return;
    if (!FreeLibrary((HMODULE)handle))
        Com_RaiseError(ERRLVL_FATAL, "Sys_UnloadDll FreeLibrary failed");
}
