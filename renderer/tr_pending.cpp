// Temporary stand-ins for renderer functions whose owners have not landed
// them yet.  Each keeps the real signature; the owner deletes the stand-in
// in the commit that lands the real function.
#include "common/cvar.h"
#include "renderer/tr_platform.h"
#include "renderer/tr_public.h"
#include "renderer/tr_local.h"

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

// Noise (shader calculations).
void Noise_Init(void) {}
float Noise_Sample4D(float, float, float, float) { return 0.0f; }
// Tesselation buffer and back-end globals (back end).
void RB_InitTessBuffer(void) {}
void RB_ClearBackEndGlobals(void) {}
// Frame buffers and the render thread (command queue).
void R_AllocateFrameBuffers(int) {}
void R_SwitchFrameBuffers(void) {}
void R_StartRenderThreadIfEnabled(void) { glConfig.renderThreadActive = 0; }
void R_StopRenderThread(void) {}
void R_WaitForRenderThread(void) {}
// GPU programs, shaders, skins, models, animations, fonts, flares.
void RB_InitGPUShaders(void) {}
void RB_ShutdownGPUShaders(void) {}
void R_StartShaders(void) {}
void Skin_Init(void) {}
void R_ResetModelRegistry(void) {}
void R_ResetAnimationRegistry(void) {}
void Font_Reset(void) {}
void R_ClearFlares(void) {}
void R_ResetWorldEntity(void) {}
void RB_ShowImages(void) {}
// Console commands of other parts.
void R_ShaderlistCommand(void) {}
void R_ShaderexpCommand(void) {}
void R_SkinlistCommand(void) {}
void R_ModellistCommand(void) {}
void R_AnimationlistCommand(void) {}
void R_ScreenshotCommand(void) {}
void R_ScreenshotJPEGCommand(void) {}

// GL state cache entries (back end).  Working stand-ins, since image
// uploads bind: the texture bind per unit, unit selection and the
// environment mode, each cached in glState.
void GL_Bind(ImageRecord *image)
{
    if (!image) {
        ri.Print(PRINT_WARNING, "GL_Bind: NULL image\n");
        image = tr.defaultImage;
    }
    if (glState.currentTextures[glState.currentUnit] == image->textureNumber)
        return;
    image->frameUsed = tr.frameCount;
    glState.currentTextures[glState.currentUnit] = image->textureNumber;
    jglBindTexture(image->target, (GLuint)image->textureNumber);
}
void GL_SelectTexture(int unit)
{
    if (glState.currentUnit == unit)
        return;
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS)
        ri.Error(ERRLVL_DROP, "GL_SelectTexture: unit = %i", unit);
    jglActiveTextureARB(GL_TEXTURE0_ARB + unit);
    jglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glState.currentUnit = unit;
}
void GL_TexEnv(int mode)
{
    if (glState.texEnv[glState.currentUnit] == mode)
        return;
    glState.texEnv[glState.currentUnit] = mode;
    jglTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (float)mode);
}
