// What the client game module's and the user-interface module's system-call
// dispatchers share: the checks of module pointers, and the calls both
// modules make with the same arguments (files, cvars, arguments, the C
// library, parse sources, most renderer and cinematic calls).
//
// Every pointer a module hands over is checked, together with the number of
// bytes the service will read or write (a text up to its terminator), against
// the calling module's data image before it is translated; a pointer that
// leaves the image is a drop error.  Native modules pass real pointers that
// cannot be checked (the host reports their range as unlimited).
#include "client/cl_local.h"
#include "botlib/botlib.h"

#include <math.h>
#include <stdlib.h>

J_NORETURN static void CL_BadModulePointer(const char *dispatcher, intptr_t *args, int index)
{
    Com_RaiseError(ERRLVL_DROP, "%s: call %i: argument %i is outside the module's memory", dispatcher, (int)args[0],
                   index);
}

void *CL_ArgRange(const char *dispatcher, intptr_t *args, int index, int64_t length)
{
    intptr_t value = args[index];
    if (!value)
        return nullptr;
    intptr_t avail = VM_BytesAvailableAt(value);
    if (length < 0 || avail < 0 || (int64_t)avail < length)
        CL_BadModulePointer(dispatcher, args, index);
    return VM_TranslatePointer(value);
}

void *CL_ArgRangeNonNull(const char *dispatcher, intptr_t *args, int index, int64_t length)
{
    if (!args[index])
        CL_BadModulePointer(dispatcher, args, index);
    return CL_ArgRange(dispatcher, args, index, length);
}

const char *CL_ArgText(const char *dispatcher, intptr_t *args, int index)
{
    intptr_t value = args[index];
    if (!value)
        return "";
    intptr_t avail = VM_BytesAvailableAt(value);
    if (avail <= 0)
        CL_BadModulePointer(dispatcher, args, index);
    const char *text = (const char *)VM_TranslatePointer(value);
    if (avail != INTPTR_MAX && !memchr(text, 0, (size_t)avail))
        CL_BadModulePointer(dispatcher, args, index);
    return text;
}

// The name of a cvar: a null name is refused.
static const char *CL_ArgName(const char *dispatcher, intptr_t *args, int index)
{
    if (!args[index])
        Com_RaiseError(ERRLVL_DROP, "%s: call %i: NULL name", dispatcher, (int)args[0]);
    return CL_ArgText(dispatcher, args, index);
}

// A buffer of size bytes the service fills (and terminates): a size below 1
// cannot hold a terminator and is refused like a bad pointer.
static char *CL_ArgTextBuffer(const char *dispatcher, intptr_t *args, int index, int size)
{
    if (size < 1)
        Com_RaiseError(ERRLVL_DROP, "%s: call %i: buffer size %i", dispatcher, (int)args[0], size);
    return (char *)CL_ArgRangeNonNull(dispatcher, args, index, size);
}

float CL_ArgFloat(intptr_t value)
{
    int32_t bits = (int32_t)value;
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

intptr_t CL_FloatResult(float f)
{
    int32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// Sets a cvar for a module; fs_game only to a directory below the base path.
static void CL_ModuleSetsCvar(const char *name, const char *value)
{
    if (value && !Str_CompareNoCase(name, "fs_game") && CL_IsUnsafeGameDir(value)) {
        Com_PrintToConsole("^3WARNING: refused fs_game value %s\n", value);
        return;
    }
    Cvar_SetForced(name, value);
}

intptr_t CL_SharedModuleCall(const char *d, int kind, intptr_t *args)
{
    switch (kind) {
    // --- files
    case CLSC_FILE_OPEN: {
        const char *path = CL_ArgText(d, args, 1);
        int *handle = (int *)CL_ArgRange(d, args, 2, sizeof(int));
        return FSH_FOpenFile(path, handle, (int)args[3]);
    }
    case CLSC_FILE_READ: {
        int length = (int)args[2];
        void *buffer = CL_ArgRangeNonNull(d, args, 1, length);
        return FS_ReadStreamed(buffer, length, (int)args[3]);
    }
    case CLSC_FILE_WRITE: {
        int length = (int)args[2];
        const void *buffer = CL_ArgRangeNonNull(d, args, 1, length);
        return FS_Write(buffer, length, (int)args[3]);
    }
    case CLSC_FILE_CLOSE:
        FS_CloseHandle((int)args[1]);
        return 0;
    case CLSC_FILE_SEEK:
        return FS_Seek((int)args[1], (long)(int)args[2], (int)args[3]);

    // --- cvars and arguments
    case CLSC_CVAR_REGISTER: {
        cvarMirror_t *mirror = (cvarMirror_t *)CL_ArgRange(d, args, 1, sizeof(cvarMirror_t));
        const char *name = CL_ArgName(d, args, 2);
        Cvar_LinkMirror(mirror, name, CL_ArgText(d, args, 3), (int)args[4]);
        return 0;
    }
    case CLSC_CVAR_UPDATE:
        Cvar_Update((cvarMirror_t *)CL_ArgRangeNonNull(d, args, 1, sizeof(cvarMirror_t)));
        return 0;
    case CLSC_CVAR_SET:
        // A null value means the default.
        CL_ModuleSetsCvar(CL_ArgName(d, args, 1), args[2] ? CL_ArgText(d, args, 2) : nullptr);
        return 0;
    case CLSC_CVAR_STRING_BUFFER: {
        int size = (int)args[3];
        char *buffer = CL_ArgTextBuffer(d, args, 2, size);
        Cvar_CopyStringValue(CL_ArgText(d, args, 1), buffer, size);
        return 0;
    }
    case CLSC_ARGC:
        return Cmd_ArgCount();
    case CLSC_ARGV: {
        int size = (int)args[3];
        char *buffer = CL_ArgTextBuffer(d, args, 2, size);
        Cmd_CopyArg((int)args[1], buffer, size);
        return 0;
    }

    // --- the C library
    case CLSC_MEMSET: {
        int count = (int)args[3];
        void *dest = CL_ArgRangeNonNull(d, args, 1, count);
        memset(dest, (int)args[2], (size_t)count);
        return args[1];
    }
    case CLSC_MEMCPY: {
        int count = (int)args[3];
        void *dest = CL_ArgRangeNonNull(d, args, 1, count);
        const void *src = CL_ArgRangeNonNull(d, args, 2, count);
        memmove(dest, src, (size_t)count);
        return args[1];
    }
    case CLSC_STRNCPY: {
        int count = (int)args[3];
        char *dest = (char *)CL_ArgRangeNonNull(d, args, 1, count);
        // strncpy reads the source up to its terminator or count bytes.
        intptr_t avail = VM_BytesAvailableAt(args[2]);
        if (!args[2] || avail < 0)
            CL_BadModulePointer(d, args, 2);
        const char *src = (const char *)VM_TranslatePointer(args[2]);
        if (avail != INTPTR_MAX && avail < count && !memchr(src, 0, (size_t)avail))
            CL_BadModulePointer(d, args, 2);
        size_t n = strnlen(src, (size_t)count);
        memmove(dest, src, n);
        memset(dest + n, 0, (size_t)count - n);
        return args[1];
    }
    case CLSC_SIN:
        return CL_FloatResult(sinf(CL_ArgFloat(args[1])));
    case CLSC_COS:
        return CL_FloatResult(cosf(CL_ArgFloat(args[1])));
    case CLSC_ATAN2:
        return CL_FloatResult(atan2f(CL_ArgFloat(args[1]), CL_ArgFloat(args[2])));
    case CLSC_SQRT:
        return CL_FloatResult(sqrtf(CL_ArgFloat(args[1])));
    case CLSC_FLOOR:
        return CL_FloatResult(floorf(CL_ArgFloat(args[1])));
    case CLSC_CEIL:
        return CL_FloatResult(ceilf(CL_ArgFloat(args[1])));
    case CLSC_ACOS:
        return CL_FloatResult(Com_SafeArcCos(CL_ArgFloat(args[1])));

    // --- parse sources: the bot library's precompiler, whose one table of
    // source handles serves all three modules
    case CLSC_PC_ADD_GLOBAL_DEFINE:
        return PC_InsertGlobalDefine(CL_ArgText(d, args, 1));
    case CLSC_PC_LOAD_SOURCE:
        return PC_OpenSourceHandle(CL_ArgText(d, args, 1));
    case CLSC_PC_FREE_SOURCE:
        return PC_CloseSourceHandle((int)args[1]);
    case CLSC_PC_READ_TOKEN: {
        HandleToken *token = (HandleToken *)CL_ArgRangeNonNull(d, args, 2, BOTREC_HANDLE_TOKEN_BYTES);
        return PC_HandleNextToken((int)args[1], token);
    }
    case CLSC_PC_SOURCE_FILE_AND_LINE: {
        char *name = (char *)CL_ArgRangeNonNull(d, args, 2, BOTREC_SOURCE_NAME_BYTES);
        int *line = (int *)CL_ArgRangeNonNull(d, args, 3, sizeof(int));
        return PC_HandleFileAndLine((int)args[1], name, line);
    }

    // --- client data
    case CLSC_GET_GLCONFIG:
        memcpy(CL_ArgRangeNonNull(d, args, 1, sizeof(GLConfiguration)), &cls.glConfig, sizeof(GLConfiguration));
        return 0;

    // --- renderer
    case CLSC_R_REGISTER_MODEL: {
        const char *name = CL_ArgText(d, args, 1);
        return re.RegisterModel ? re.RegisterModel(name) : 0;
    }
    case CLSC_R_REGISTER_SKIN: {
        const char *name = CL_ArgText(d, args, 1);
        return re.RegisterSkin ? re.RegisterSkin(name) : 0;
    }
    case CLSC_R_REGISTER_SHADER: {
        const char *name = CL_ArgText(d, args, 1);
        return re.RegisterShaderMipped ? re.RegisterShaderMipped(name) : 0;
    }
    case CLSC_R_REGISTER_SHADER_NOMIP: {
        const char *name = CL_ArgText(d, args, 1);
        return re.RegisterShaderUnmipped ? re.RegisterShaderUnmipped(name) : 0;
    }
    case CLSC_R_REGISTER_FONT: {
        const char *name = CL_ArgText(d, args, 1);
        FontRecord *font = (FontRecord *)CL_ArgRangeNonNull(d, args, 3, sizeof(FontRecord));
        if (re.RegisterFont)
            re.RegisterFont(name, (int)args[2], font);
        return 0;
    }
    case CLSC_R_CLEAR_SCENE:
        if (re.ResetScene)
            re.ResetScene();
        return 0;
    case CLSC_R_ADD_ENTITY: {
        const RefEntity *ent = (const RefEntity *)CL_ArgRangeNonNull(d, args, 1, sizeof(RefEntity));
        if (re.AddRefEntityToScene)
            re.AddRefEntityToScene(ent);
        return 0;
    }
    case CLSC_R_ADD_POLY: {
        int vertexCount = (int)args[2];
        const PolyVertex *verts =
            (const PolyVertex *)CL_ArgRangeNonNull(d, args, 3, (int64_t)vertexCount * (int64_t)sizeof(PolyVertex));
        if (re.AddPolyToScene)
            re.AddPolyToScene((int)args[1], vertexCount, verts, 1);
        return 0;
    }
    case CLSC_R_ADD_LIGHT: {
        const float *origin = (const float *)CL_ArgRangeNonNull(d, args, 1, 3 * sizeof(float));
        if (re.AddPointLightToScene)
            re.AddPointLightToScene(origin, CL_ArgFloat(args[2]), CL_ArgFloat(args[3]), CL_ArgFloat(args[4]),
                                    CL_ArgFloat(args[5]));
        return 0;
    }
    case CLSC_R_RENDER_SCENE: {
        const SceneDefinition *scene =
            (const SceneDefinition *)CL_ArgRangeNonNull(d, args, 1, sizeof(SceneDefinition));
        if (re.RenderScene)
            re.RenderScene(scene);
        return 0;
    }
    case CLSC_R_SET_COLOR: {
        const float *rgba = (const float *)CL_ArgRange(d, args, 1, 4 * sizeof(float));
        if (re.SetDrawColor)
            re.SetDrawColor(rgba);
        return 0;
    }
    case CLSC_R_DRAW_STRETCH_PIC:
        if (re.DrawStretchedPic)
            re.DrawStretchedPic(CL_ArgFloat(args[1]), CL_ArgFloat(args[2]), CL_ArgFloat(args[3]),
                                CL_ArgFloat(args[4]), CL_ArgFloat(args[5]), CL_ArgFloat(args[6]),
                                CL_ArgFloat(args[7]), CL_ArgFloat(args[8]), (int)args[9]);
        return 0;
    case CLSC_R_LERP_TAG: {
        TagOrientation *tag = (TagOrientation *)CL_ArgRangeNonNull(d, args, 1, sizeof(TagOrientation));
        const char *tagName = CL_ArgText(d, args, 6);
        return re.InterpolateTag ? re.InterpolateTag(tag, (int)args[2], (int)args[3], (int)args[4],
                                                     CL_ArgFloat(args[5]), tagName)
                                 : 0;
    }
    case CLSC_R_MODEL_BOUNDS: {
        float *mins = (float *)CL_ArgRangeNonNull(d, args, 2, 3 * sizeof(float));
        float *maxs = (float *)CL_ArgRangeNonNull(d, args, 3, 3 * sizeof(float));
        if (re.GetModelBounds)
            re.GetModelBounds((int)args[1], mins, maxs);
        return 0;
    }
    case CLSC_R_REMAP_SHADER: {
        const char *oldName = CL_ArgText(d, args, 1);
        const char *newName = CL_ArgText(d, args, 2);
        const char *timeOffset = CL_ArgText(d, args, 3);
        if (re.RemapShader)
            re.RemapShader(oldName, newName, timeOffset);
        return 0;
    }

    // --- cinematics
    case CLSC_CIN_PLAY:
        return trFMV::play(CL_ArgText(d, args, 1), (int)args[2], (int)args[3], (int)args[4], (int)args[5],
                           (int)args[6]);
    case CLSC_CIN_STOP:
        return trFMV::stop((int)args[1]);
    case CLSC_CIN_RUN:
        return CIN_StepPlayback((int)args[1]);
    case CLSC_CIN_DRAW:
        CIN_DrawFrame((int)args[1]);
        return 0;
    case CLSC_CIN_SET_EXTENTS:
        CIN_SetScreenRect((int)args[1], (int)args[2], (int)args[3], (int)args[4], (int)args[5]);
        return 0;
    default:
        break;
    }
    Com_RaiseError(ERRLVL_FATAL, "CL_SharedModuleCall: kind %i", kind);
}
