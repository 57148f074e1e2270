// The back end: the GL state cache and the execution of command lists: the
// 2D path, a view's ambient pass over its sorted draw surfaces, the light
// passes over its interactions (plain, or with stencil shadow volumes and
// light scissors), the light-scale pass, debug overlays, buffer selection
// and the swap.  Also the two front-end entries that draw at once
// (Draw_StretchRaw, RE_UploadCinematicFrame).
//
// CACHE
//   glState mirrors what was last handed to GL; a setter that finds the
//   value already there makes no call.  Every setter validates its argument
//   before touching GL, so a refused value (a drop error) leaves GL and the
//   cache in agreement.  Passes that push and pop GL attributes or set GL
//   directly bring the cache back in line when they end.
#include "renderer/tr_local.h"

#include <string.h>

static void GL_ApplyState(unsigned bits, unsigned diff);
static void RB_TesselateSurface(int *surface);
static void RB_SetupEntity(FrameEntity *entity, float sceneTime, int *depthHack);
static void RB_SetupLightForEntity(RenderLight *light);
static void RB_SetDepthHack(int wanted, int *current);
static void RB_DrawQuad2D(float x0, float y0, float x1, float y1);
static void RB_ShowLightInteraction(const Interaction *interaction);
static void RB_ForceStateCache(void);

BackEndGlobals backEnd;

static void LogBanner(const char *text)
{
    GLimp_LogText(text);
}

// ---------------------------------------------------------------------------
// GL state cache

void R_ClearGLStateCache(void)
{
    memset(&glState, 0, sizeof(glState));
    glState.cullType = -1;
}

void RB_ClearBackEndGlobals(void)
{
    memset(&backEnd, 0, sizeof(backEnd));
}

void GL_Bind(ImageRecord *image)
{
    if (!image) {
        ri.Print(PRINT_WARNING, "GL_Bind: NULL image\n");
        image = tr.defaultImage;
    }
    if (r_nobind && r_nobind->intValue && tr.dlightImage)
        image = tr.dlightImage;
    if (glState.currentTextures[glState.currentUnit] == image->textureNumber)
        return;
    image->frameUsed = tr.frameCount;
    glState.currentTextures[glState.currentUnit] = image->textureNumber;
    jglBindTexture((GLenum)image->target, (GLuint)image->textureNumber);
}

void GL_SelectTexture(int unit)
{
    if (glState.currentUnit == unit)
        return;
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS)
        ri.Error(ERRLVL_DROP, "GL_SelectTexture: unit = %i", unit);
    jglActiveTextureARB(GL_TEXTURE0_ARB + unit);
    jglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    if (r_logFile && r_logFile->intValue) {
        char line[96];
        Com_sprintf(line, sizeof(line), "glActiveTextureARB( GL_TEXTURE%i_ARB )\n", unit);
        GLimp_LogText(line);
        Com_sprintf(line, sizeof(line), "glClientActiveTextureARB( GL_TEXTURE%i_ARB )\n", unit);
        GLimp_LogText(line);
    }
    glState.currentUnit = unit;
}

void GL_TexEnv(int mode)
{
    if (glState.texEnv[glState.currentUnit] == mode)
        return;
    switch (mode) {
    case GL_ADD:
    case GL_REPLACE:
    case GL_MODULATE:
    case GL_DECAL:
        break;
    default:
        ri.Error(ERRLVL_DROP, "GL_TexEnv: invalid env '%d' passed\n", mode);
    }
    jglTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (float)mode);
    glState.texEnv[glState.currentUnit] = mode;
}

// Factor of a one-bit blend field, or -1.
static int BlendFactorIndex(unsigned field, unsigned firstBit, int count)
{
    for (int i = 0; i < count; i++)
        if (field == firstBit << i)
            return i;
    return -1;
}

static void GL_ApplyState(unsigned bits, unsigned diff)
{
    static const GLenum srcFactors[9] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                         GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                         GL_SRC_ALPHA_SATURATE};
    static const GLenum dstFactors[8] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                         GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
    const unsigned src = bits & GLS_SRCBLEND_BITS, dst = bits & GLS_DSTBLEND_BITS;
    int s = -1, d = -1;
    if ((diff & GLS_BLEND_BITS) && (src || dst)) {
        // Checked before any call: a refused word changes nothing.
        s = BlendFactorIndex(src, GLS_SRCBLEND_ZERO, 9);
        d = BlendFactorIndex(dst, GLS_DSTBLEND_ZERO, 8);
        if (s < 0)
            ri.Error(ERRLVL_DROP, "GL_State: invalid src blend state bits\n");
        if (d < 0)
            ri.Error(ERRLVL_DROP, "GL_State: invalid dst blend state bits\n");
    }
    if (diff & GLS_DEPTHFUNC_EQUAL)
        jglDepthFunc(bits & GLS_DEPTHFUNC_EQUAL ? GL_EQUAL : GL_LEQUAL);
    if (diff & GLS_BLEND_BITS) {
        if (src || dst) {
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
    unsigned stored = bits;
    if (diff & GLS_ATEST_BITS) {
        switch (bits & GLS_ATEST_BITS) {
        case 0: jglDisable(GL_ALPHA_TEST); break;
        case GLS_ATEST_GT_0: jglEnable(GL_ALPHA_TEST); jglAlphaFunc(GL_GREATER, 0.0f); break;
        case GLS_ATEST_LT_80: jglEnable(GL_ALPHA_TEST); jglAlphaFunc(GL_LESS, 0.5f); break;
        case GLS_ATEST_GE_80: jglEnable(GL_ALPHA_TEST); jglAlphaFunc(GL_GEQUAL, 0.5f); break;
        case GLS_ATEST_GT_HALF: jglEnable(GL_ALPHA_TEST); jglAlphaFunc(GL_GREATER, 0.5f); break;
        default:
            // Not a combination of the table: the alpha test stays as it
            // was, and so does the cache's record of it.
            stored = (bits & ~GLS_ATEST_BITS) | (glState.stateBits & GLS_ATEST_BITS);
            break;
        }
    }
    if (diff & GLS_STENCILTEST_ENABLE) {
        if (bits & GLS_STENCILTEST_ENABLE)
            jglEnable(GL_STENCIL_TEST);
        else
            jglDisable(GL_STENCIL_TEST);
    }
    glState.stateBits = stored;
}

void GL_State(unsigned long stateBits)
{
    const unsigned bits = (unsigned)stateBits;
    const unsigned diff = bits ^ glState.stateBits;
    if (!diff)
        return;
    GL_ApplyState(bits, diff);
}

// After GL was set behind the cache's back: hands GL every cached state
// bit again and forgets the cull type.
static void RB_ForceStateCache(void)
{
    GL_ApplyState(glState.stateBits, ~0u);
    glState.cullType = -1;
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
    // A mirror view flips the winding, so the other face is culled.
    const int cullBack = cullType == 1;
    jglCullFace(cullBack != (backEnd.view.mirrorView != 0) ? GL_BACK : GL_FRONT);
}

void GL_UseProgram(unsigned program)
{
    if (!glExtCaps.shadingLanguage100 || !R_GLSLAvailable() || glState.currentProgram == program)
        return;
    jglUseProgramObjectARB(program);
    glState.currentProgram = program;
}

// ---------------------------------------------------------------------------
// Command execution

void RB_ExecuteRenderCommands(const void *list)
{
    LogBanner("--- RB_ExecuteRenderCommands ---\n");
    const int start = ri.Milliseconds();
    const byte *data = (const byte *)list;
    for (;;) {
        int id;
        memcpy(&id, data, sizeof(id));
        switch (id) {
        case RCMD_SET_COLOR: data = (const byte *)RB_SetColor(data); continue;
        case RCMD_STRETCH_PIC: data = (const byte *)RB_StretchPic(data); continue;
        case RCMD_DRAW_SURFACES: data = (const byte *)RB_DrawSurfs(data); continue;
        case RCMD_DRAW_BUFFER: data = (const byte *)RB_DrawBuffer(data); continue;
        case RCMD_SWAP_BUFFERS: data = (const byte *)RB_SwapBuffers(data); continue;
        case RCMD_SCREENSHOT: data = (const byte *)RB_ExecuteScreenshotCommand(data); continue;
        case RCMD_VIDEO_FRAME: data = (const byte *)RB_ExecuteVideoFrameCommand(data); continue;
        default: break;
        }
        break;
    }
    backEnd.counters.backEndMsec = ri.Milliseconds() - start;
}

const void *RB_SetColor(const void *data)
{
    const SetColorCommand *cmd = (const SetColorCommand *)data;
    LogBanner("--- RB_SetColor ---\n");
    for (int i = 0; i < 4; i++)
        backEnd.color2D[i] = (byte)(int)(cmd->color[i] * 255.0f);
    return cmd + 1;
}

void RB_SetGL2D(void)
{
    LogBanner("--- RB_SetGL2D ---\n");
    backEnd.in2D = 1;
    const int width = glConfig.videoWidth, height = glConfig.videoHeight;
    jglViewport(0, 0, width, height);
    jglScissor(0, 0, width, height);
    jglMatrixMode(GL_PROJECTION);
    jglLoadIdentity();
    jglOrtho(0, width, height, 0, 0, 1);
    jglMatrixMode(GL_MODELVIEW);
    jglLoadIdentity();
    GL_State(GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLS_DEPTHTEST_DISABLE);
    GL_SetCullType(2);
    jglDisable(GL_CLIP_PLANE0);
    backEnd.scene.time = ri.Milliseconds();
    backEnd.scene.floatTime = backEnd.scene.time * 0.001f;
}

const void *RB_StretchPic(const void *data)
{
    const StretchPicCommand *cmd = (const StretchPicCommand *)data;
    LogBanner("--- RB_StretchPic ---\n");
    if (!backEnd.in2D)
        RB_SetGL2D();
    if (cmd->shader != tess.shader) {
        if (tess.numIndexes)
            RB_EndSurface();
        backEnd.currentEntity = &backEnd.entity2D;
        RB_BeginSurface(cmd->shader, nullptr, 0, 0, 0, nullptr);
    }
    RB_CheckOverflow(4, 6);
    const int v = tess.numVertexes;
    const int n = tess.numIndexes;
    const int quad[6] = {v + 3, v, v + 2, v + 2, v, v + 1};
    for (int k = 0; k < 6; k++)
        tess.indexes[n + k] = quad[k];
    const float corners[4][4] = {
        {cmd->x, cmd->y, cmd->s1, cmd->t1},
        {cmd->x + cmd->w, cmd->y, cmd->s2, cmd->t1},
        {cmd->x + cmd->w, cmd->y + cmd->h, cmd->s2, cmd->t2},
        {cmd->x, cmd->y + cmd->h, cmd->s1, cmd->t2},
    };
    for (int i = 0; i < 4; i++) {
        tess.xyz[v + i][0] = corners[i][0];
        tess.xyz[v + i][1] = corners[i][1];
        tess.xyz[v + i][2] = 0.0f;
        tess.texCoords[v + i][0][0] = corners[i][2];
        tess.texCoords[v + i][0][1] = corners[i][3];
        memcpy(tess.vertexColors[v + i], backEnd.color2D, 4);
    }
    tess.numVertexes += 4;
    tess.numIndexes += 6;
    return cmd + 1;
}

const void *RB_DrawSurfs(const void *data)
{
    const DrawSurfsCommand *cmd = (const DrawSurfsCommand *)data;
    LogBanner("--- RB_DrawSurfs ---\n");
    if (tess.numIndexes)
        RB_EndSurface();
    backEnd.scene = cmd->scene;
    backEnd.view = cmd->view;
    RB_RenderDrawSurfList(cmd->drawSurfs, cmd->numDrawSurfs, cmd->interactions, cmd->numInteractions);
    return cmd + 1;
}

const void *RB_DrawBuffer(const void *data)
{
    const DrawBufferCommand *cmd = (const DrawBufferCommand *)data;
    LogBanner("--- RB_DrawBuffer ---\n");
    jglDrawBuffer((GLenum)cmd->buffer);
    if (r_clear->intValue) {
        jglClearColor(0, 0, 1, 1);
        jglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    return cmd + 1;
}

// Sums the stencil counts of the whole window a row at a time, so the back
// end needs no memory of the engine's (it may run on the render thread).
static void RB_AddOverdraw(void)
{
    static byte row[16384];
    const int width = glConfig.videoWidth < (int)sizeof(row) ? glConfig.videoWidth : (int)sizeof(row);
    double sum = 0;
    jglPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int y = 0; y < glConfig.videoHeight; y++) {
        jglReadPixels(0, y, width, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, row);
        for (int x = 0; x < width; x++)
            sum += row[x];
    }
    jglPixelStorei(GL_PACK_ALIGNMENT, 4);
    backEnd.counters.overdraw += (float)sum;
}

const void *RB_SwapBuffers(const void *data)
{
    const SwapBuffersCommand *cmd = (const SwapBuffersCommand *)data;
    if (tess.numIndexes)
        RB_EndSurface();
    if (r_showImages->intValue)
        RB_ShowImages();
    if (r_measureOverdraw->intValue)
        RB_AddOverdraw();
    if (!glState.finishCalled)
        jglFinish();
    LogBanner("***************** RB_SwapBuffers *****************\n\n\n");
    GLimp_EndFrame();
    backEnd.in2D = 0;
    return cmd + 1;
}

// ---------------------------------------------------------------------------
// A view

void RB_RenderDrawSurfList(DrawSurface *drawSurfs, int numDrawSurfs, Interaction *interactions,
                           int numInteractions)
{
    if (r_logFile->intValue) {
        char line[96];
        Com_sprintf(line, sizeof(line), "--- RB_RenderDrawSurfList( %i, %i ) ---\n", numDrawSurfs,
                    numInteractions);
        GLimp_LogText(line);
    }
    const float sceneTime = backEnd.scene.floatTime;
    RB_BeginDrawingView();
    backEnd.counters.surfaceCount += numDrawSurfs;
    RB_RenderDrawSurfaces(sceneTime, drawSurfs, numDrawSurfs);
    if (cg_shadows->intValue == 3)
        RB_RenderInteractions2(sceneTime, interactions, numInteractions);
    else
        RB_RenderInteractions(sceneTime, interactions, numInteractions);
    RB_RenderLightScale();
    Sky_DrawSun();
    Flare_RenderAll();
    RB_DrawDebugOverlays(interactions, numInteractions);
    // The view's batches are all drawn: the next 2D picture opens a new one
    // with its own entity, whatever shader this view ended with.
    tess.shader = nullptr;
}

void RB_BeginDrawingView(void)
{
    LogBanner("--- RB_BeginDrawingView ---\n");
    if (r_finish->intValue == 1 && !glState.finishCalled) {
        jglFinish();
        glState.finishCalled = 1;
    }
    if (r_finish->intValue == 0)
        glState.finishCalled = 1;

    backEnd.in2D = 0;
    const ViewParameters &view = backEnd.view;
    jglMatrixMode(GL_PROJECTION);
    jglLoadMatrixf(view.projectionMatrix);
    jglMatrixMode(GL_MODELVIEW);
    jglViewport(view.viewportX, view.viewportY, view.viewportWidth, view.viewportHeight);
    jglScissor(view.viewportX, view.viewportY, view.viewportWidth, view.viewportHeight);

    GL_State(GLS_DEPTHMASK_TRUE);

    GLbitfield clearBits = GL_DEPTH_BUFFER_BIT;
    if (r_measureOverdraw->intValue || cg_shadows->intValue == 3)
        clearBits |= GL_STENCIL_BUFFER_BIT;
    if (r_fastsky->intValue && !(backEnd.scene.rdFlags & RDF_NOWORLDMODEL)) {
        clearBits |= GL_COLOR_BUFFER_BIT;
        jglClearColor(0, 0, 1, 1);
    }
    jglClear(clearBits);

    if (backEnd.scene.rdFlags & RDF_HYPERSPACE) {
        const float grey = (float)(backEnd.scene.time & 255) / 255.0f;
        jglClearColor(grey, grey, grey, 1);
        jglClear(GL_COLOR_BUFFER_BIT);
        return;
    }

    glState.cullType = -1;
    backEnd.skyDrawn = 0;

    if (!view.portalView) {
        jglDisable(GL_CLIP_PLANE0);
        return;
    }
    const planef_t &plane = view.clipPlane;
    const double eyePlane[4] = {
        Vec3_Dot(view.eye.axis[0], plane.normal),
        Vec3_Dot(view.eye.axis[1], plane.normal),
        Vec3_Dot(view.eye.axis[2], plane.normal),
        Vec3_Dot(plane.normal, view.eye.origin) - plane.distance,
    };
    jglLoadMatrixf(flipMatrix);
    jglClipPlane(GL_CLIP_PLANE0, eyePlane);
    jglEnable(GL_CLIP_PLANE0);
}

static void RB_TesselateSurface(int *surface)
{
    int type = *surface;
    if (type < 0 || type >= SURF_COUNT)
        type = SURF_BAD;
    rb_surfaceTable[type](surface);
}

static void RB_SetDepthHack(int wanted, int *current)
{
    if (wanted == *current)
        return;
    jglDepthRange(0, wanted ? 0.3 : 1);
    *current = wanted;
}

// Makes the entity current with its time, orientation and model-view.
static void RB_SetupEntity(FrameEntity *entity, float sceneTime, int *depthHack)
{
    int hack = 0;
    backEnd.currentEntity = entity;
    if (entity == &worldEntity) {
        backEnd.scene.floatTime = sceneTime;
        backEnd.orientation = backEnd.view.world;
    } else {
        backEnd.scene.floatTime = sceneTime - entity->e.entity.timeOffset;
        R_SetupEntityOrientation(entity, &backEnd.view, &backEnd.orientation);
        hack = (entity->e.entity.renderFlags & RF_DEPTHHACK) != 0;
    }
    if (tess.shader) {
        tess.shaderTime = backEnd.scene.floatTime - tess.shader->remapTimeOffset;
        if (tess.shader->clampTime != 0.0f && tess.shaderTime >= tess.shader->clampTime)
            tess.shaderTime = tess.shader->clampTime;
    }
    jglLoadMatrixf(backEnd.orientation.modelViewMatrix);
    RB_SetDepthHack(hack, depthHack);
}

void RB_RenderDrawSurfaces(float sceneTime, DrawSurface *drawSurfs, int numDrawSurfs)
{
    LogBanner("--- RB_RenderDrawSurfaces ---\n");
    ShaderRecord *oldShader = nullptr;
    int oldFog = -1, oldEntity = -1, depthHack = 0, begun = 0;
    uint32_t oldKey = 0;
    backEnd.currentEntity = &worldEntity;

    for (int i = 0; i < numDrawSurfs; i++) {
        const DrawSurface *ds = &drawSurfs[i];
        if (begun && ds->sortKey == oldKey) {
            RB_TesselateSurface(ds->surface);
            continue;
        }
        oldKey = ds->sortKey;
        int entityNum, fogNum;
        ShaderRecord *shader;
        R_UnpackSortKey(ds->sortKey, &entityNum, &shader, &fogNum);
        if (shader != oldShader || fogNum != oldFog || (entityNum != oldEntity && !shader->entityMergable)) {
            if (begun)
                RB_EndSurface();
            RB_BeginSurface(shader, nullptr, fogNum, 0, 0, nullptr);
            begun = 1;
            oldShader = shader;
            oldFog = fogNum;
        }
        if (entityNum != oldEntity) {
            FrameEntity *entity = entityNum == WORLD_ENTITY_NUMBER || entityNum >= backEnd.scene.numEntities
                                      ? &worldEntity
                                      : &backEnd.scene.entities[entityNum];
            RB_SetupEntity(entity, sceneTime, &depthHack);
            oldEntity = entityNum;
        }
        RB_TesselateSurface(ds->surface);
    }
    backEnd.scene.floatTime = sceneTime;
    if (begun)
        RB_EndSurface();
    jglLoadMatrixf(backEnd.view.world.modelViewMatrix);
    RB_SetDepthHack(0, &depthHack);
}

// The light's centre and attenuation in the space of the current entity.
static void RB_SetupLightForEntity(RenderLight *light)
{
    const Orientation &o = backEnd.orientation;
    vec3f_t delta;
    Vec3_Sub(light->worldCenter, o.origin, delta);
    for (int k = 0; k < 3; k++)
        light->transformedCenter[k] = Vec3_Dot(delta, o.axis[k]);
    float lightToEntity[16];
    Mat4_Multiply(light->inverseTransformMatrix, o.transformMatrix, lightToEntity);
    Mat4_Multiply(light->attenuationMatrix, lightToEntity, light->localAttenuationMatrix);
}

// The next record of the walk: along the light's chain, else the array
// record after the chain's last one (null at the end).
static Interaction *NextInteraction(Interaction *it, Interaction *interactions, int numInteractions,
                                    int *chainEnded)
{
    *chainEnded = it->next == nullptr;
    if (it->next)
        return it->next;
    const int index = (int)(it - interactions) + 1;
    return index < numInteractions ? &interactions[index] : nullptr;
}

void RB_RenderInteractions(float sceneTime, Interaction *interactions, int numInteractions)
{
    LogBanner("--- RB_RenderInteractions ---\n");
    if (numInteractions <= 0 || !interactions)
        return;
    tess.iteratorKind = ITERATOR_LIGHTING;
    RenderLight *oldLight = nullptr;
    FrameEntity *oldEntity = nullptr;
    ShaderRecord *oldShader = nullptr;
    int depthHack = 0, begun = 0;

    for (Interaction *it = interactions; it;) {
        backEnd.currentLight = it->light;
        if (it->light != oldLight)
            GL_State(GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE | GLS_DEPTHFUNC_EQUAL);
        if (it->light != oldLight || it->entity != oldEntity || it->surfaceShader != oldShader) {
            if (begun)
                RB_EndSurface();
            RB_BeginSurface(it->surfaceShader, it->lightShader, 0, 0, it->numLightIndexes, it->lightIndexes);
            begun = 1;
            if (it->entity != oldEntity)
                RB_SetupEntity(it->entity, sceneTime, &depthHack);
            RB_SetupLightForEntity(it->light);
            oldLight = it->light;
            oldEntity = it->entity;
            oldShader = it->surfaceShader;
        }
        backEnd.currentEntity = it->entity;
        if (!it->shadowOnly)
            RB_TesselateSurface(it->surface);
        if (r_showLightInteractions->intValue)
            RB_ShowLightInteraction(it);
        int chainEnded;
        it = NextInteraction(it, interactions, numInteractions, &chainEnded);
        if (chainEnded && begun) {
            RB_EndSurface();
            begun = 0;
            oldShader = nullptr;    // the next record opens a batch of its own
        }
    }
    backEnd.scene.floatTime = sceneTime;
    jglLoadMatrixf(backEnd.view.world.modelViewMatrix);
    RB_SetDepthHack(0, &depthHack);
    tess.iteratorKind = ITERATOR_AMBIENT;
}

void RB_RenderInteractions2(float sceneTime, Interaction *interactions, int numInteractions)
{
    LogBanner("--- RB_RenderInteractions2 ---\n");
    if (numInteractions <= 0 || !interactions)
        return;
    jglPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    jglDisable(GL_ALPHA_TEST);
    jglEnable(GL_CULL_FACE);
    jglEnable(GL_DEPTH_TEST);
    jglEnable(GL_STENCIL_TEST);
    jglEnable(GL_BLEND);
    tess.iteratorKind = ITERATOR_LIGHTING_STENCIL;
    int depthHack = 0;

    for (int index = 0; index < numInteractions;) {
        Interaction *first = &interactions[index];
        Interaction *last = first;
        backEnd.currentLight = first->light;

        // Shadow phase: volumes into the stencil buffer, nothing visible.
        jglClear(GL_STENCIL_BUFFER_BIT);
        jglDepthFunc(GL_LEQUAL);
        jglColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        jglDepthMask(GL_FALSE);
        jglStencilFunc(GL_ALWAYS, 0, ~0U);
        jglStencilMask(~0U);
        jglScissor(first->scissorX, first->scissorY, first->scissorWidth, first->scissorHeight);
        FrameEntity *oldEntity = nullptr;
        for (Interaction *it = first; it; it = it->next) {
            RB_BeginSurface(it->surfaceShader, it->lightShader, 0, 1, 0, nullptr);
            if (it->entity != oldEntity) {
                RB_SetupEntity(it->entity, sceneTime, &depthHack);
                oldEntity = it->entity;
            }
            RB_SetupLightForEntity(it->light);
            RB_TesselateSurface(it->surface);
            const int flags = it->entity->e.entity.renderFlags;
            if (!(flags & (RF_DEPTHHACK | RF_NOSHADOW)) && it->surfaceShader->sortValue == SS_OPAQUE &&
                !it->surfaceShader->noShadows) {
                RB_ShadowVolume();
                backEnd.counters.shadowSurfaceCount++;
            }
            // The surface itself is not drawn in this phase.
            tess.numIndexes = 0;
            tess.numVertexes = 0;
            last = it;
        }

        // Light phase: additive where the stencil count stayed 0.
        jglBlendFunc(GL_ONE, GL_ONE);
        jglDepthFunc(GL_EQUAL);
        jglStencilFunc(GL_EQUAL, 0, ~0U);
        jglStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        jglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        oldEntity = nullptr;
        for (Interaction *it = first; it; it = it->next) {
            RB_BeginSurface(it->surfaceShader, it->lightShader, 0, 0, it->numLightIndexes, it->lightIndexes);
            if (it->entity != oldEntity) {
                RB_SetupEntity(it->entity, sceneTime, &depthHack);
                oldEntity = it->entity;
            }
            RB_SetupLightForEntity(it->light);
            RB_TesselateSurface(it->surface);
            if (it->shadowOnly) {
                tess.numIndexes = 0;
                tess.numVertexes = 0;
            } else {
                RB_EndSurface();
                backEnd.counters.batchCount++;
            }
        }
        index = (int)(last - interactions) + 1;
    }

    backEnd.scene.floatTime = sceneTime;
    jglLoadMatrixf(backEnd.view.world.modelViewMatrix);
    RB_SetDepthHack(0, &depthHack);
    const ViewParameters &view = backEnd.view;
    jglScissor(view.viewportX, view.viewportY, view.viewportWidth, view.viewportHeight);
    jglDisable(GL_CULL_FACE);
    jglDisable(GL_DEPTH_TEST);
    jglDisable(GL_STENCIL_TEST);
    jglDisable(GL_BLEND);
    jglPopAttrib();
    tess.iteratorKind = ITERATOR_AMBIENT;
    // The stage drawing changed state through the cache while the pushed
    // attributes were in force; the pop undid it behind the cache's back.
    RB_ForceStateCache();
}

// Full-window quad in the identity projection.
static void RB_DrawFullScreenQuad(float r, float g, float b)
{
    jglColor3f(r, g, b);
    jglBegin(GL_QUADS);
    jglTexCoord2f(0, 0);
    jglVertex3f(-1, -1, 0);
    jglTexCoord2f(1, 0);
    jglVertex3f(1, -1, 0);
    jglTexCoord2f(1, 1);
    jglVertex3f(1, 1, 0);
    jglTexCoord2f(0, 1);
    jglVertex3f(-1, 1, 0);
    jglEnd();
}

void RB_RenderLightScale(void)
{
    LogBanner("--- RB_RenderLightScale ---\n");
    float v = r_lightScale->floatValue;
    if (v < 1.0f || (backEnd.scene.rdFlags & RDF_NOLIGHTSCALE))
        return;
    jglDisable(GL_CLIP_PLANE0);
    GL_SetCullType(2);
    GL_UseProgram(0);
    // Source times destination plus destination times source: each quad
    // multiplies the frame by twice its colour.
    GL_State(GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_SRC_COLOR | GLS_DEPTHTEST_DISABLE);
    GL_SelectTexture(0);
    GL_Bind(tr.whiteImage);
    jglMatrixMode(GL_PROJECTION);
    jglPushMatrix();
    jglLoadIdentity();
    jglMatrixMode(GL_MODELVIEW);
    jglLoadIdentity();
    while (v >= 2.0f) {
        RB_DrawFullScreenQuad(1, 1, 1);
        v *= 0.5f;
    }
    if (v > 1.0f) {
        const float c = v * 0.5f;
        RB_DrawFullScreenQuad(c, c, c);
    }
    jglMatrixMode(GL_PROJECTION);
    jglPopMatrix();
    jglMatrixMode(GL_MODELVIEW);
    jglColor4f(1, 1, 1, 1);
}

// ---------------------------------------------------------------------------
// Debug overlays

static void RB_ShowLightInteraction(const Interaction *interaction)
{
    static const vec4f_t yellow = {1, 1, 0, 1}, magenta = {1, 0, 1, 1}, cyan = {0, 1, 1, 1},
                         grey = {0.5f, 0.5f, 0.5f, 1};
    const int type = *interaction->surface;
    const float *color = nullptr;
    vec3f_t mins, maxs;
    if (type == SURF_MD3) {
        Vec3_Copy(interaction->entity->localBounds[0], mins);
        Vec3_Copy(interaction->entity->localBounds[1], maxs);
        color = grey;
    } else if (RB_SurfaceDebugBounds(interaction->surface, mins, maxs)) {
        color = type == SURF_FACE ? yellow : type == SURF_GRID ? magenta : type == SURF_TRIANGLES ? cyan : nullptr;
    }
    if (!color)
        return;
    static const vec3f_t zero = {0, 0, 0};
    R_DrawDebugBox(zero, mins, maxs, color);
}

// Axes and local box in a placement, then the world box.
static void RB_ShowPlacement(const Orientation &o, const vec3f_t localBounds[2], const vec3f_t worldBounds[2],
                             const vec4f_t localColor, const vec4f_t worldColor)
{
    static const vec3f_t zero = {0, 0, 0};
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    jglLoadMatrixf(o.modelViewMatrix);
    R_DrawDebugAxis(zero, identity);
    R_DrawDebugBox(zero, localBounds[0], localBounds[1], localColor);
    jglLoadMatrixf(backEnd.view.world.modelViewMatrix);
    R_DrawDebugBox(zero, worldBounds[0], worldBounds[1], worldColor);
}

static void RB_ShowLightTransforms(const RenderLight *lights, int count, const vec4f_t localColor,
                                   const vec4f_t worldColor)
{
    for (int i = 0; i < count; i++) {
        Orientation o;
        R_SetupLightOrientation(&lights[i], &backEnd.view, &o);
        RB_ShowPlacement(o, lights[i].localBounds, lights[i].worldBounds, localColor, worldColor);
    }
}

void RB_DrawDebugOverlays(Interaction *interactions, int numInteractions)
{
    if (r_showLightTransforms->intValue) {
        static const vec4f_t red = {1, 0, 0, 1}, green = {0, 1, 0, 1}, blue = {0, 0, 1, 1}, yellow = {1, 1, 0, 1};
        if (r_dynamiclight->intValue)
            RB_ShowLightTransforms(backEnd.scene.lights, backEnd.scene.numLights, red, green);
        if (!(backEnd.scene.rdFlags & RDF_NOWORLDMODEL) && tr.world)
            RB_ShowLightTransforms(tr.world->lights, tr.world->numLights, blue, yellow);
    }
    if (r_showEntityTransforms->intValue) {
        static const vec4f_t magenta = {1, 0, 1, 1}, cyan = {0, 1, 1, 1};
        for (int i = 0; i < backEnd.scene.numEntities; i++) {
            FrameEntity *entity = &backEnd.scene.entities[i];
            if ((entity->e.entity.renderFlags & RF_THIRD_PERSON) && !backEnd.view.portalView)
                continue;
            Orientation o;
            R_SetupEntityOrientation(entity, &backEnd.view, &o);
            RB_ShowPlacement(o, entity->localBounds, entity->worldBounds, magenta, cyan);
        }
    }
    if (r_showLightScissors->intValue && numInteractions > 0) {
        const ViewParameters &view = backEnd.view;
        jglMatrixMode(GL_PROJECTION);
        jglPushMatrix();
        jglLoadIdentity();
        jglOrtho(view.viewportX, view.viewportX + view.viewportWidth, view.viewportY,
                 view.viewportY + view.viewportHeight, -1, 1);
        jglMatrixMode(GL_MODELVIEW);
        jglLoadIdentity();
        GL_UseProgram(0);
        GL_SelectTexture(0);
        GL_Bind(tr.whiteImage);
        GL_State(GLS_POLYMODE_LINE | GLS_DEPTHTEST_DISABLE);
        for (int i = 0; i < numInteractions; i++) {
            const Interaction *it = &interactions[i];
            const float x0 = (float)it->scissorX, y0 = (float)it->scissorY;
            const float x1 = (float)(it->scissorX + it->scissorWidth - 1);
            const float y1 = (float)(it->scissorY + it->scissorHeight - 1);
            jglBegin(GL_QUADS);
            jglColor3f(1, 0, 0);
            jglVertex2f(x0, y0);
            jglColor3f(0, 1, 0);
            jglVertex2f(x1, y0);
            jglColor3f(0, 0, 1);
            jglVertex2f(x1, y1);
            jglColor3f(1, 1, 1);
            jglVertex2f(x0, y1);
            jglEnd();
        }
        jglMatrixMode(GL_PROJECTION);
        jglPopMatrix();
        jglMatrixMode(GL_MODELVIEW);
        jglLoadMatrixf(view.world.modelViewMatrix);
        jglColor4f(1, 1, 1, 1);
    }
}

void RB_ShowImages(void)
{
    LogBanner("--- RB_ShowImages ---\n");
    if (!backEnd.in2D)
        RB_SetGL2D();
    jglClear(GL_COLOR_BUFFER_BIT);
    GL_SelectTexture(0);
    jglFinish();
    const int start = ri.Milliseconds();
    const float cellW = glConfig.videoWidth / 20.0f, cellH = glConfig.videoHeight / 15.0f;
    const int count = R_ImageCount();
    for (int i = 0; i < count; i++) {
        ImageRecord *image = R_ImageAt(i);
        if (!image)
            continue;
        float w = cellW, h = cellH;
        if (r_showImages->intValue == 2) {
            w *= image->uploadWidth / 512.0f;
            h *= image->uploadHeight / 512.0f;
        }
        const float x = (float)(i % 20) * cellW, y = (float)(i / 20) * cellH;
        GL_Bind(image);
        RB_DrawQuad2D(x, y, x + w, y + h);
    }
    jglFinish();
    ri.Print(PRINT_PLAIN, "%i msec to draw all images\n", ri.Milliseconds() - start);
}

// A textured quad in the 2D projection, texture coordinates 0..1.
static void RB_DrawQuad2D(float x0, float y0, float x1, float y1)
{
    jglBegin(GL_QUADS);
    jglTexCoord2f(0, 0);
    jglVertex2f(x0, y0);
    jglTexCoord2f(1, 0);
    jglVertex2f(x1, y0);
    jglTexCoord2f(1, 1);
    jglVertex2f(x1, y1);
    jglTexCoord2f(0, 1);
    jglVertex2f(x0, y1);
    jglEnd();
}

// ---------------------------------------------------------------------------
// Raw pictures and cinematic frames

// The scratch image of a module-given number, or null (with a warning).
static ImageRecord *ScratchImage(const char *caller, int number)
{
    if (number < 0 || number >= IMAGE_SCRATCH_COUNT || !tr.scratchImage[number]) {
        ri.Print(PRINT_WARNING, "WARNING: %s: bad scratch image %i\n", caller, number);
        return nullptr;
    }
    return tr.scratchImage[number];
}

static void UploadScratch(ImageRecord *image, int columns, int rows, const byte *data, int dirty)
{
    GL_Bind(image);
    if (image->width != columns || image->height != rows) {
        image->width = image->uploadWidth = columns;
        image->height = image->uploadHeight = rows;
        jglTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, columns, rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        jglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        jglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        jglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        jglTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    } else if (dirty) {
        jglTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, columns, rows, GL_RGBA, GL_UNSIGNED_BYTE, data);
    }
}

static int IsPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

void Draw_StretchRaw(int x, int y, int w, int h, int columns, int rows, const byte *data, int scratchImage,
                     int dirty)
{
    if (!tr.registered)
        return;
    R_WaitForRenderThread();
    jglFinish();
    const int start = r_speeds->intValue ? ri.Milliseconds() : 0;
    if (!IsPowerOfTwo(columns) || !IsPowerOfTwo(rows))
        ri.Error(ERRLVL_DROP, "Draw_StretchRaw: size not a power of 2: %i by %i", columns, rows);
    ImageRecord *image = ScratchImage("Draw_StretchRaw", scratchImage);
    if (!image)
        return;
    GL_SelectTexture(0);
    UploadScratch(image, columns, rows, data, dirty);
    if (r_speeds->intValue)
        ri.Print(PRINT_PLAIN, "jglTexSubImage2D %i, %i: %i msec\n", columns, rows, ri.Milliseconds() - start);
    RB_SetGL2D();
    jglColor3f(tr.identityLight, tr.identityLight, tr.identityLight);
    const float s0 = 0.5f / columns, s1 = (columns - 0.5f) / columns;
    const float t0 = 0.5f / rows, t1 = (rows - 0.5f) / rows;
    jglBegin(GL_QUADS);
    jglTexCoord2f(s0, t0);
    jglVertex2f((float)x, (float)y);
    jglTexCoord2f(s1, t0);
    jglVertex2f((float)(x + w), (float)y);
    jglTexCoord2f(s1, t1);
    jglVertex2f((float)(x + w), (float)(y + h));
    jglTexCoord2f(s0, t1);
    jglVertex2f((float)x, (float)(y + h));
    jglEnd();
}

void RE_UploadCinematicFrame(int w, int h, int columns, int rows, const byte *data, int scratchImage, int dirty)
{
    (void)w;
    (void)h;
    ImageRecord *image = ScratchImage("RE_UploadCinematicFrame", scratchImage);
    if (!image)
        return;
    UploadScratch(image, columns, rows, data, dirty);
}
