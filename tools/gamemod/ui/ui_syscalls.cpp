// The engine's services, one small wrapper per system call.  Pointers pass
// as they are (the engine checks and translates module addresses); floats
// pass as bit patterns both ways.
#include "ui_local.h"

void trap_Print(const char *text)
{
    jb_syscall(UISYS_PRINT, text);
}

void trap_Error(const char *text)
{
    jb_syscall(UISYS_ERROR, text);
}

int trap_Milliseconds(void)
{
    return (int)jb_syscall(UISYS_MILLISECONDS);
}

void trap_CvarSet(const char *name, const char *value)
{
    jb_syscall(UISYS_CVAR_SET, name, value);
}

float trap_CvarValue(const char *name)
{
    return jb_bitsf((int)jb_syscall(UISYS_CVAR_VALUE, name));
}

void trap_CvarString(const char *name, char *buffer, int size)
{
    jb_syscall(UISYS_CVAR_STRING_BUFFER, name, buffer, size);
}

void trap_CvarCreate(const char *name, const char *value, int flags)
{
    jb_syscall(UISYS_CVAR_CREATE, name, value, flags);
}

int trap_Argc(void)
{
    return (int)jb_syscall(UISYS_ARGC);
}

void trap_Argv(int n, char *buffer, int size)
{
    jb_syscall(UISYS_ARGV, n, buffer, size);
}

void trap_ExecuteText(int when, const char *text)
{
    jb_syscall(UISYS_EXECUTE_TEXT, when, text);
}

int trap_R_RegisterShaderNoMip(const char *name)
{
    return (int)jb_syscall(UISYS_R_REGISTER_SHADER_NOMIP, name);
}

void trap_R_SetColor(const float *rgba)
{
    jb_syscall(UISYS_R_SET_COLOR, rgba);
}

void trap_R_DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2, int shader)
{
    jb_syscall(UISYS_R_DRAW_STRETCH_PIC, jb_fbits(x), jb_fbits(y), jb_fbits(w), jb_fbits(h), jb_fbits(s1),
               jb_fbits(t1), jb_fbits(s2), jb_fbits(t2), shader);
}

void trap_UpdateScreen(void)
{
    jb_syscall(UISYS_UPDATE_SCREEN);
}

void trap_KeyName(int key, char *buffer, int size)
{
    jb_syscall(UISYS_KEY_NAME, key, buffer, size);
}

void trap_KeyBinding(int key, char *buffer, int size)
{
    jb_syscall(UISYS_KEY_BINDING, key, buffer, size);
}

void trap_KeySetBinding(int key, const char *text)
{
    jb_syscall(UISYS_KEY_SET_BINDING, key, text);
}

int trap_KeyGetCatcher(void)
{
    return (int)jb_syscall(UISYS_KEY_GET_CATCHER);
}

void trap_KeySetCatcher(int catchers)
{
    jb_syscall(UISYS_KEY_SET_CATCHER, catchers);
}

void trap_GetClipboard(char *buffer, int size)
{
    jb_syscall(UISYS_GET_CLIPBOARD, buffer, size);
}

void trap_GetGlconfig(jbGLConfig *config)
{
    jb_syscall(UISYS_GET_GLCONFIG, config);
}

void trap_GetClientState(uiClientState *state)
{
    jb_syscall(UISYS_GET_CLIENT_STATE, state);
}

int trap_GetConfigString(int index, char *buffer, int size)
{
    return (int)jb_syscall(UISYS_GET_CONFIG_STRING, index, buffer, size);
}

int trap_MemoryRemaining(void)
{
    return (int)jb_syscall(UISYS_MEMORY_REMAINING);
}

int trap_FileList(const char *path, const char *extension, char *buffer, int size)
{
    return (int)jb_syscall(UISYS_FILE_LIST, path, extension, buffer, size);
}

void trap_Memset(void *dst, int value, int count)
{
    jb_syscall(UISYS_MEMSET, dst, value, count);
}

float trap_Sqrt(float x)
{
    return jb_bitsf((int)jb_syscall(UISYS_SQRT, jb_fbits(x)));
}
