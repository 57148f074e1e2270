// Vertex arrays fed from the tesselation buffer, switched through one cached
// mask so that consecutive draws with the same needs change no GL state, and
// the three debug overlays drawn over a flushed surface.
//
// Only the switches are cached: the pointers are set again before every
// draw, since stage preparation rewrites the arrays in place.
#include "renderer/tr_local.h"

static void RB_LogText(const char *text);
static void RB_OverlayBegin(void);
static void RB_OverlayEnd(void);

void GL_VertexAttribsState(int mask)
{
    const unsigned cached = glState.vertexAttribsState;
    if ((unsigned)mask == cached)
        return;
    const unsigned changed = cached ^ (unsigned)mask;
    for (int bit = 0; bit < 6; bit++) {
        const unsigned flag = (unsigned)ATTR_TEXCOORD0 << bit;
        if (!(changed & flag) || !jglEnableVertexAttribArrayARB)
            continue;
        if (mask & flag)
            jglEnableVertexAttribArrayARB(ATTR_FIRST_GENERIC_INDEX + bit);
        else
            jglDisableVertexAttribArrayARB(ATTR_FIRST_GENERIC_INDEX + bit);
    }
    if (changed & ATTR_NORMAL) {
        if (mask & ATTR_NORMAL)
            jglEnableClientState(GL_NORMAL_ARRAY);
        else
            jglDisableClientState(GL_NORMAL_ARRAY);
    }
    if (changed & ATTR_COLOR) {
        if (mask & ATTR_COLOR)
            jglEnableClientState(GL_COLOR_ARRAY);
        else
            jglDisableClientState(GL_COLOR_ARRAY);
    }
    glState.vertexAttribsState = (unsigned)mask;
}

void GL_VertexAttribPointers(void)
{
    const unsigned mask = glState.vertexAttribsState;
    if (jglVertexAttribPointerARB) {
        for (int t = 0; t < NUM_STAGE_TEXTURES; t++) {
            if (!(mask & ((unsigned)ATTR_TEXCOORD0 << t)))
                continue;
            // Textures 1 and 2 may share texture 0's coordinates; texture 3
            // (the lightmap) always has its own.
            const int source = (t == 1 || t == 2) && tess.stageTexCoordsShared[t] ? 0 : t;
            jglVertexAttribPointerARB(ATTR_FIRST_GENERIC_INDEX + t, 2, GL_FLOAT, GL_FALSE, 0, tess.stageTexCoords[source]);
        }
        if (mask & ATTR_TANGENT)
            jglVertexAttribPointerARB(ATTR_FIRST_GENERIC_INDEX + 4, 3, GL_FLOAT, GL_FALSE, 16, tess.tangents);
        if (mask & ATTR_BINORMAL)
            jglVertexAttribPointerARB(ATTR_FIRST_GENERIC_INDEX + 5, 3, GL_FLOAT, GL_FALSE, 16, tess.binormals);
    }
    if (mask & ATTR_NORMAL)
        jglNormalPointer(GL_FLOAT, 16, tess.normals);
    if (mask & ATTR_COLOR)
        jglColorPointer(4, GL_UNSIGNED_BYTE, 0, tess.stageColors);
}

// ---------------------------------------------------------------------------
// Debug overlays

static void RB_LogText(const char *text)
{
    if (r_logFile && r_logFile->intValue)
        GLimp_LogText(text);
}

// No program, unit 0 with the white image, lines in front of everything.
static void RB_OverlayBegin(void)
{
    GL_UseProgram(0);
    GL_SelectTexture(0);
    GL_Bind(tr.whiteImage);
    GL_State(GLS_POLYMODE_LINE | GLS_DEPTHMASK_TRUE);
    jglDepthRange(0, 0);
}

static void RB_OverlayEnd(void)
{
    jglDepthRange(0, 1);
}

void RB_DrawTris(TessBuffer *input)
{
    GL_UseProgram(0);
    GL_SelectTexture(0);
    GL_Bind(tr.whiteImage);
    if (input->iteratorKind == ITERATOR_LIGHTING || input->iteratorKind == ITERATOR_LIGHTING_STENCIL)
        jglColor3f(1, 0, 0);
    else
        jglColor3f(1, 1, 1);
    GL_State(GLS_POLYMODE_LINE | GLS_DEPTHMASK_TRUE);
    GL_VertexAttribsState(ATTR_POSITION);
    jglDepthRange(0, 0);

    jglVertexPointer(3, GL_FLOAT, 16, input->xyz);
    if (jglLockArraysEXT) {
        jglLockArraysEXT(0, input->numVertexes);
        RB_LogText("glLockArraysEXT\n");
    }
    jglDrawElements(GL_TRIANGLES, input->numIndexes, GL_UNSIGNED_INT, input->indexes);
    if (jglUnlockArraysEXT) {
        jglUnlockArraysEXT();
        RB_LogText("glUnlockArraysEXT\n");
    }
    RB_OverlayEnd();
}

void RB_DrawNormals(TessBuffer *input)
{
    RB_OverlayBegin();
    jglColor3f(1, 1, 1);
    jglBegin(GL_LINES);
    for (int i = 0; i < input->numVertexes; i++) {
        vec3f_t end;
        Vec3_MulAdd(input->xyz[i], 2.0f, input->normals[i], end);
        jglVertex3fv(input->xyz[i]);
        jglVertex3fv(end);
    }
    jglEnd();
    RB_OverlayEnd();
}

void RB_DrawTangentSpaces(TessBuffer *input)
{
    RB_OverlayBegin();
    jglBegin(GL_LINES);
    for (int i = 0; i < input->numVertexes; i++) {
        const float *axes[3] = {input->tangents[i], input->binormals[i], input->normals[i]};
        for (int a = 0; a < 3; a++) {
            vec3f_t end;
            Vec3_MulAdd(input->xyz[i], 2.0f, axes[a], end);
            jglColor3f(a == 0 ? 1.0f : 0.0f, a == 1 ? 1.0f : 0.0f, a == 2 ? 1.0f : 0.0f);
            jglVertex3fv(input->xyz[i]);
            jglVertex3fv(end);
        }
    }
    jglEnd();
    RB_OverlayEnd();
}
