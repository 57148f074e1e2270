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

// Back-end globals (back end).
void RB_ClearBackEndGlobals(void) {}
// Frame buffers and the render thread (command queue).
void R_AllocateFrameBuffers(int) {}
void R_SwitchFrameBuffers(void) {}
void R_StartRenderThreadIfEnabled(void) { glConfig.renderThreadActive = 0; }
void R_StopRenderThread(void) {}
void R_WaitForRenderThread(void) {}
// Skins, models, animations, fonts, flares.
void Skin_Init(void) {}
void R_ResetModelRegistry(void) {}
void R_ResetAnimationRegistry(void) {}
void Font_Reset(void) {}
void R_ClearFlares(void) {}
void R_ResetWorldEntity(void) {}
void RB_ShowImages(void) {}
// Console commands of other parts.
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

// Scene building, back end and world records read by the shader code.
BackEndGlobals backEnd;
FrameEntity worldEntity;
// Command queue: the list of the frame being built, set by whoever fills one.
RenderCommandList *pendingCommandList;
RenderCommandList *R_CurrentCommandList(void) { return pendingCommandList; }
int R_RenderCommandSize(const void *cmd)
{
    int id;
    memcpy(&id, cmd, sizeof(id));
    switch (id) {
    case RCMD_END: return 4;
    case RCMD_SET_COLOR: return 20;
    case RCMD_STRETCH_PIC: return 40;
    case RCMD_DRAW_SURFACES: return (int)sizeof(DrawSurfsCommand);
    case RCMD_DRAW_BUFFER: return 8;
    case RCMD_SWAP_BUFFERS: return 4;
    case RCMD_SCREENSHOT: return 28;
    case RCMD_VIDEO_FRAME: return 24;
    default: return 0;
    }
}

// Surface tesselation: the overflow check and the quad stamp, which the
// autosprite and text deforms need (working stand-ins).
void RB_CheckOverflow(int vertexes, int indexes)
{
    if (tess.numVertexes + vertexes < SHADER_MAX_VERTEXES && tess.numIndexes + indexes < SHADER_MAX_INDEXES)
        return;
    RB_EndSurface();
    if (vertexes >= SHADER_MAX_VERTEXES)
        ri.Error(ERRLVL_DROP, "RB_CheckOverflow: verts > MAX (%d > %d)", vertexes, SHADER_MAX_VERTEXES);
    if (indexes >= SHADER_MAX_INDEXES)
        ri.Error(ERRLVL_DROP, "RB_CheckOverflow: indices > MAX (%d > %d)", indexes, SHADER_MAX_INDEXES);
    RB_BeginSurface(tess.shader, tess.lightShader, tess.fogNum, tess.skipTangentSpace, tess.numLightIndexes,
                    tess.lightIndexes);
}
void RB_StampQuadTexCoords(const vec3f_t origin, const vec3f_t left, const vec3f_t up, const byte *color,
                           float s1, float t1, float s2, float t2)
{
    RB_CheckOverflow(4, 6);
    const int n = tess.numVertexes;
    const int quad[6] = {n, n + 1, n + 3, n + 3, n + 1, n + 2};
    for (int k = 0; k < 6; k++)
        tess.indexes[tess.numIndexes + k] = quad[k];
    const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    const float st[4][2] = {{s1, t1}, {s2, t1}, {s2, t2}, {s1, t2}};
    for (int v = 0; v < 4; v++) {
        for (int k = 0; k < 3; k++) {
            tess.xyz[n + v][k] = origin[k] + signs[v][0] * left[k] + signs[v][1] * up[k];
            tess.normals[n + v][k] = -backEnd.view.eye.axis[0][k];
        }
        tess.texCoords[n + v][0][0] = tess.texCoords[n + v][1][0] = st[v][0];
        tess.texCoords[n + v][0][1] = tess.texCoords[n + v][1][1] = st[v][1];
        memcpy(tess.vertexColors[n + v], color, 4);
    }
    tess.numVertexes += 4;
    tess.numIndexes += 6;
}
void RB_StampQuad(const vec3f_t origin, const vec3f_t left, const vec3f_t up, const byte *color)
{
    RB_StampQuadTexCoords(origin, left, up, color, 0, 0, 1, 1);
}
// Sky and shadows.
void Sky_InitTexCoords(float) {}
void Sky_StageIterator(void) {}
void RB_ProjectionShadowDeform(void) {}
// GL state cache (back end): working stand-ins, so that stage drawing
// reaches GL with redundant changes filtered.
void GL_State(unsigned long stateBits)
{
    static const GLenum srcFactors[9] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                         GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                         GL_SRC_ALPHA_SATURATE};
    static const GLenum dstFactors[8] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                         GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
    const unsigned bits = (unsigned)stateBits;
    const unsigned diff = bits ^ glState.stateBits;
    if (!diff)
        return;
    if (diff & GLS_DEPTHFUNC_EQUAL)
        jglDepthFunc(bits & GLS_DEPTHFUNC_EQUAL ? GL_EQUAL : GL_LEQUAL);
    if (diff & GLS_BLEND_BITS) {
        const unsigned src = bits & GLS_SRCBLEND_BITS, dst = bits & GLS_DSTBLEND_BITS;
        if (src || dst) {
            int s = -1, d = -1;
            for (int i = 0; i < 9; i++)
                if (src == (1u << i))
                    s = i;
            for (int i = 0; i < 8; i++)
                if (dst == (0x200u << i))
                    d = i;
            if (s < 0)
                ri.Error(ERRLVL_DROP, "GL_State: invalid src blend state bits\n");
            if (d < 0)
                ri.Error(ERRLVL_DROP, "GL_State: invalid dst blend state bits\n");
            jglEnable(GL_BLEND);
            jglBlendFunc(srcFactors[s], dstFactors[d]);
        } else {
            jglDisable(GL_BLEND);
        }
    }
    if (diff & GLS_COLORMASK_BITS)
        jglColorMask(!(bits & GLS_REDMASK_FALSE), !(bits & GLS_GREENMASK_FALSE), !(bits & GLS_BLUEMASK_FALSE),
                     !(bits & GLS_ALPHAMASK_FALSE));
    if (diff & GLS_DEPTHMASK_TRUE)
        jglDepthMask(bits & GLS_DEPTHMASK_TRUE ? GL_TRUE : GL_FALSE);
    if (diff & GLS_POLYMODE_LINE)
        jglPolygonMode(GL_FRONT_AND_BACK, bits & GLS_POLYMODE_LINE ? GL_LINE : GL_FILL);
    if (diff & GLS_DEPTHTEST_DISABLE) {
        if (bits & GLS_DEPTHTEST_DISABLE)
            jglDisable(GL_DEPTH_TEST);
        else
            jglEnable(GL_DEPTH_TEST);
    }
    if (diff & GLS_ATEST_BITS) {
        switch (bits & GLS_ATEST_BITS) {
        case 0: jglDisable(GL_ALPHA_TEST); break;
        case GLS_ATEST_GT_0: jglEnable(GL_ALPHA_TEST); jglAlphaFunc(GL_GREATER, 0.0f); break;
        case GLS_ATEST_LT_80: jglEnable(GL_ALPHA_TEST); jglAlphaFunc(GL_LESS, 0.5f); break;
        case GLS_ATEST_GE_80: jglEnable(GL_ALPHA_TEST); jglAlphaFunc(GL_GEQUAL, 0.5f); break;
        case GLS_ATEST_GT_HALF: jglEnable(GL_ALPHA_TEST); jglAlphaFunc(GL_GREATER, 0.5f); break;
        default: break;
        }
    }
    if (diff & GLS_STENCILTEST_ENABLE) {
        if (bits & GLS_STENCILTEST_ENABLE)
            jglEnable(GL_STENCIL_TEST);
        else
            jglDisable(GL_STENCIL_TEST);
    }
    glState.stateBits = bits;
}
void GL_SetCullType(int cullType)
{
    if (glState.cullType == cullType)
        return;
    glState.cullType = cullType;
    if (cullType == 2) {
        jglDisable(GL_CULL_FACE);
        return;
    }
    jglEnable(GL_CULL_FACE);
    const int back = cullType == 1;
    jglCullFace((back != (backEnd.view.mirrorView != 0)) ? GL_BACK : GL_FRONT);
}
void GL_UseProgram(unsigned program)
{
    if (!R_GLSLAvailable() || glState.currentProgram == program)
        return;
    jglUseProgramObjectARB(program);
    glState.currentProgram = program;
}
