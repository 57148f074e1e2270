// Flares: screen-space glows at the world's flare surfaces and at every
// scene light, drawn only where the depth buffer says the point can be
// seen, fading in and out over scene time.
//
// A flare is identified by what added it (the surface or the light record)
// together with the scene and the portal-view flag of its view; it lives
// in a pool of 128 across frames and is released when it was not added in
// the frame before.  Back end only.
#include "renderer/tr_local.h"

namespace {

struct FlareRecord {
    FlareRecord *next;
    int addedFrame;
    int portalView;
    int sceneNumber;
    const void *surface;
    int fogNumber;
    int fadeTime;       // scene milliseconds at the start of the current fade
    int visible;
    float drawIntensity;
    int windowX, windowY;
    float eyeZ;         // negative in front of the eye
    vec3f_t color;
};

struct FlareState {
    FlareRecord flares[MAX_FLARES];
    FlareRecord *active;
    FlareRecord *free;
};
FlareState fs;

int MatchesView(const FlareRecord *f)
{
    return f->sceneNumber == backEnd.view.sceneNumber && f->portalView == backEnd.view.portalView;
}

void Flare_Test(FlareRecord *f)
{
    backEnd.counters.flareTests++;
    float depth = 1;
    jglReadPixels(f->windowX, f->windowY, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    glState.finishCalled = 0;   // a read-back waits for the pipeline
    const float *p = backEnd.view.projectionMatrix;
    const float screenZ = p[14] / ((2 * depth - 1) * p[11] - p[10]);
    const int time = backEnd.scene.time;
    const int visible = screenZ - f->eyeZ < 24;
    if (visible && !f->visible) {
        f->visible = 1;
        f->fadeTime = time - 1500;
    } else if (!visible && f->visible) {
        f->visible = 0;
        f->fadeTime = time - 1;
    }
    float intensity = (float)(time - f->fadeTime) / 1000.0f * r_flareFade->floatValue;
    if (!f->visible)
        intensity = 1 - intensity;
    f->drawIntensity = intensity < 0 ? 0 : intensity > 1 ? 1 : intensity;
}

void Flare_Render(const FlareRecord *f)
{
    backEnd.counters.flareRenders++;
    const float scale = f->drawIntensity * tr.identityLight;
    byte color[4];
    for (int k = 0; k < 3; k++) {
        const float v = f->color[k] * scale * 255;
        color[k] = (byte)(v < 0 ? 0 : v > 255 ? 255 : (int)v);
    }
    color[3] = 255;
    const float distance = -f->eyeZ;
    const float size = (float)backEnd.view.viewportWidth * (r_flareSize->floatValue / 640.0f + 8 / distance);

    backEnd.currentEntity = &worldEntity;
    RB_BeginSurface(shaderRegistry.flareShader, nullptr, f->fogNumber, 0, 0, nullptr);
    tess.currentStageIterator = RB_StageIteratorGeneric;
    const int v = tess.numVertexes;
    const float corners[4][2] = {{-size, -size}, {-size, size}, {size, size}, {size, -size}};
    const float st[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; i++) {
        tess.xyz[v + i][0] = (float)f->windowX + corners[i][0];
        tess.xyz[v + i][1] = (float)f->windowY + corners[i][1];
        tess.xyz[v + i][2] = 0;
        tess.xyz[v + i][3] = 1;
        tess.texCoords[v + i][0][0] = st[i][0];
        tess.texCoords[v + i][0][1] = st[i][1];
        memcpy(tess.vertexColors[v + i], color, 4);
    }
    const int tris[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; k++)
        tess.indexes[tess.numIndexes++] = v + tris[k];
    tess.numVertexes += 4;
    RB_EndSurface();
}

void Flare_AddLights(void)
{
    if (!r_flares->intValue || backEnd.scene.numLights <= 0)
        return;
    backEnd.orientation = backEnd.view.world;
    for (int i = 0; i < backEnd.scene.numLights; i++) {
        const RenderLight *light = &backEnd.scene.lights[i];
        int fog = 0;
        for (int f = 1; tr.world && f < tr.world->numFogs; f++) {
            const FogRecord *record = &tr.world->fogs[f];
            if (Bounds_ContainsPoint(record->bounds[0], record->bounds[1], light->l.origin)) {
                fog = f;
                break;
            }
        }
        Flare_Add(light, fog, light->l.origin, light->l.color, nullptr);
    }
}

}  // namespace

void Flare_Clear(void)
{
    memset(&fs, 0, sizeof(fs));
    for (int i = 0; i < MAX_FLARES; i++)
        fs.flares[i].next = i + 1 < MAX_FLARES ? &fs.flares[i + 1] : nullptr;
    fs.free = &fs.flares[0];
}

void Flare_Add(const void *identity, int fogNumber, const vec3f_t point, const vec3f_t color, const float *normal)
{
    backEnd.counters.flareAdds++;
    const ViewParameters &view = backEnd.view;
    float eye[4], clip[4], ndc[4], window[2];
    R_ProjectToClip(point, backEnd.orientation.modelViewMatrix, view.projectionMatrix, eye, clip);
    for (int k = 0; k < 3; k++)
        if (!(clip[k] > -clip[3] && clip[k] < clip[3]))
            return;
    R_ClipToWindowUnshifted(clip, &view, ndc, window);
    if (window[0] < 0 || window[0] >= view.viewportWidth || window[1] < 0 || window[1] >= view.viewportHeight)
        return;

    FlareRecord *f = fs.active;
    for (; f; f = f->next)
        if (f->surface == identity && MatchesView(f))
            break;
    if (!f) {
        if (!fs.free)
            return;
        f = fs.free;
        fs.free = f->next;
        f->next = fs.active;
        fs.active = f;
        f->surface = identity;
        f->sceneNumber = view.sceneNumber;
        f->portalView = view.portalView;
        f->addedFrame = -1;
    }
    if (f->addedFrame != view.frameNumber - 1) {
        f->visible = 0;
        f->fadeTime = backEnd.scene.time - 2000;
    }
    f->addedFrame = view.frameNumber;
    f->fogNumber = fogNumber;
    Vec3_Copy(color, f->color);

    float distance = -eye[2], weight = 0.5f;
    if (distance > 512) {
        if (distance > 1024)
            distance = 1024;
        weight = (1 - (distance - 512) / 512) * 0.5f;
    }
    if (normal) {
        vec3f_t toEye;
        Vec3_Sub(view.eye.origin, point, toEye);
        Vec3_Normalize(toEye);
        weight = 0.5f * Vec3_Dot(normal, toEye) + weight;
    }
    Vec3_Scale(f->color, weight, f->color);
    f->windowX = view.viewportX + (int)window[0];
    f->windowY = view.viewportY + (int)window[1];
    f->eyeZ = eye[2];
}

void Flare_RenderAll(void)
{
    if (!r_flares->intValue)
        return;
    if (!(backEnd.scene.rdFlags & RDF_NOWORLDMODEL) && tr.world)
        Flare_AddLights();

    const int frame = backEnd.view.frameNumber;
    int draw = 0;
    for (FlareRecord **link = &fs.active; *link;) {
        FlareRecord *f = *link;
        int release = f->addedFrame < frame - 1;
        if (!release && MatchesView(f)) {
            f->drawIntensity = 0;
            Flare_Test(f);
            release = f->drawIntensity == 0;
            draw |= !release;
        }
        if (release) {
            *link = f->next;
            f->next = fs.free;
            fs.free = f;
            continue;
        }
        link = &f->next;
    }
    if (!draw)
        return;

    const ViewParameters &view = backEnd.view;
    if (view.portalView)
        jglDisable(GL_CLIP_PLANE0);
    jglMatrixMode(GL_PROJECTION);
    jglPushMatrix();
    jglLoadIdentity();
    jglOrtho(view.viewportX, view.viewportX + view.viewportWidth, view.viewportY, view.viewportY + view.viewportHeight,
             -99999, 99999);
    jglMatrixMode(GL_MODELVIEW);
    jglPushMatrix();
    jglLoadIdentity();
    for (const FlareRecord *f = fs.active; f; f = f->next)
        if (MatchesView(f) && f->drawIntensity > 0)
            Flare_Render(f);
    jglMatrixMode(GL_PROJECTION);
    jglPopMatrix();
    jglMatrixMode(GL_MODELVIEW);
    jglPopMatrix();
}
