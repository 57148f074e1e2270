// Temporary stand-ins for renderer functions whose owners have not landed
// them yet.  Each keeps the real signature; the owner deletes the stand-in
// in the commit that lands the real function.
#include "common/cvar.h"
#include "renderer/tr_platform.h"
#include "renderer/tr_public.h"

// Start-up, shutdown and the video mode table (start-up code).
void RE_Shutdown(int) {}
void RE_StartRegistration(GLConfiguration *, GLExtensionCaps *) {}
void RE_FinishRegistration(void) {}
// The mode table itself is needed by the GL window code's tests before the
// start-up code lands.
int R_LookupVideoMode(int *width, int *height, float *windowAspect, int mode)
{
    static const int modes[12][2] = {
        {320, 240}, {400, 300}, {512, 384}, {640, 480}, {800, 600}, {960, 720},
        {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}, {2048, 1536}, {856, 480},
    };
    if (mode < -1 || mode > 11)
        return 0;
    if (mode == -1) {
        *width = ri.Cvar_Get("r_customwidth", "1600", CVF_ARCHIVE | CVF_LATCH)->intValue;
        *height = ri.Cvar_Get("r_customheight", "1024", CVF_ARCHIVE | CVF_LATCH)->intValue;
        *windowAspect = ri.Cvar_Get("r_customaspect", "1", CVF_ARCHIVE | CVF_LATCH)->floatValue;
        return 1;
    }
    *width = modes[mode][0];
    *height = modes[mode][1];
    *windowAspect = (float)*width / (float)*height;
    return 1;
}
// Gamma tables (images).
void R_UpdateGammaTables(void) {}
// GL state cache (back end).
void R_ClearGLStateCache(void) {}
// Models and animations.
int RE_RegisterModel(const char *) { return 0; }
int RE_RegisterAnimation(const char *) { return 0; }
int RE_InterpolateTag(TagOrientation *, int, int, int, float, const char *) { return 0; }
int RE_GetModelBindPose(SkeletonPose *, int) { return 0; }
int RE_SetAnimation(SkeletonPose *, int, int, int, float, int) { return 0; }
void RE_GetModelBounds(int, float *, float *) {}
// Skins, shaders, fonts.
int RE_RegisterSkin(const char *) { return 0; }
int RE_RegisterShaderMipped(const char *) { return 0; }
int RE_RegisterShaderUnmipped(const char *) { return 0; }
int RE_RegisterLightShader(const char *) { return 0; }
void R_RemapShader(const char *, const char *, const char *) {}
void RE_RegisterFont(const char *, int, FontRecord *) {}
// World.
void RE_LoadWorldMap(const char *) {}
void RE_SetExternalVisData(const byte *) {}
int RE_NextEntityToken(char *, int) { return 0; }
int RE_PointVisibleFromPoint(const float *, const float *) { return 0; }
int RE_SampleLightGridAtPoint(const float *, float *, float *, float *) { return 0; }
int RE_ProjectMarkFragments(int, const float (*)[3], const float *, int, float (*)[3], int, MarkFragment *) { return 0; }
// Scenes and frames.
void RE_ResetScene(void) {}
void RE_AddRefEntityToScene(const RefEntity *) {}
void RE_AddSkeletalRefEntityToScene(const SkeletalRefEntity *) {}
void RE_AddRefDlightToScene(const RefDlight *) {}
void RE_AddPolyToScene(int, int, const PolyVertex *, int) {}
void RE_AddPointLightToScene(const float *, float, float, float, float) {}
void RE_AddPointLightToScene2(const float *, float, float, float, float) {}
void RE_RenderScene(const SceneDefinition *) {}
void RE_SetDrawColor(const float *) {}
void RE_DrawStretchedPic(float, float, float, float, float, float, float, float, int) {}
void Draw_StretchRaw(int, int, int, int, int, int, const byte *, int, int) {}
void RE_UploadCinematicFrame(int, int, int, int, const byte *, int, int) {}
void RE_BeginFrame(int) {}
void RE_FinishFrame(int *, int *) {}
void RE_CaptureVideoFrame(int, int, byte *, byte *, int) {}
