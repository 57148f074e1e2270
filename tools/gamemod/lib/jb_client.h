// The records the client's two modules (cgame and ui) share with the engine:
// the renderer's scene records and the GL configuration, laid out byte for
// byte as the engine reads them (renderer/renderer.h); the native builds
// hold them against the engine's headers (<module>/native/*_layout.cpp).
#pragma once

#include "jb_shared.h"

enum {
    JB_AREA_BYTES = 32,
    JB_MAX_CONFIGSTRINGS = 1024,
    JB_GAMESTATE_CHARS = 16000,
};

// Key catcher bits.
enum {
    JB_CATCH_CONSOLE = 1,
    JB_CATCH_UI = 2,
    JB_CATCH_CHAT = 4,
    JB_CATCH_CGAME = 8,
};

// Connection states the client reports.
enum {
    JB_CA_DISCONNECTED = 1,
    JB_CA_CONNECTING = 3,
    JB_CA_CHALLENGING = 4,
    JB_CA_CONNECTED = 5,
    JB_CA_LOADING = 6,
    JB_CA_PRIMED = 7,
    JB_CA_ACTIVE = 8,
};

// Key numbers the menus react to.
enum {
    JB_K_TAB = 9,
    JB_K_ENTER = 13,
    JB_K_ESCAPE = 27,
    JB_K_UPARROW = 132,
    JB_K_DOWNARROW = 133,
    JB_K_MOUSE1 = 178,
    JB_K_CHAR_FLAG = 1024,       // a typed character arrives as character + 1024
};

// The GL context as the renderer reports it.
struct jbGLConfig {
    char rendererString[1024];
    char vendorString[1024];
    char versionString[1024];
    char extensionsString[8192];
    int maxTextureSize;
    int maxTextureUnits;
    int colorBits;
    int depthBits;
    int stencilBits;
    int driverType;
    int hardwareType;
    int hardwareGamma;
    int compressedTextures;
    int textureEnvAdd;
    int videoWidth;
    int videoHeight;
    float displayAspect;
    int refreshRate;
    int fullscreen;
    int stereo;
    int renderThreadActive;
};

// One entity of a scene.
enum { JB_RT_MODEL = 0, JB_RT_SPRITE = 2 };
struct jbRefEntity {
    int reType;
    int renderFlags;
    int modelHandle;
    float lightingPoint[3];
    float shadowPlaneZ;
    float axis[3][3];
    int axisScaled;
    float origin[3];
    int frame;
    float previousOrigin[3];
    int previousFrame;
    float previousFrameWeight;
    int skinIndex;
    int skinHandle;
    int shaderHandle;
    unsigned char color[4];
    float texCoordOffset[2];
    float timeOffset;
    float radius;
    float rotation;
};

// One view to render.
enum { JB_RDF_NOWORLDMODEL = 0x1 };
struct jbRefDef {
    int x, y, width, height;
    float fovX, fovY;
    float viewOrigin[3];
    float viewAxis[3][3];        // forward, left, up
    int time;
    int rdFlags;
    unsigned char areaMask[JB_AREA_BYTES];
    char text[8][32];
};

// One vertex of a scene polygon.
struct jbPolyVert {
    float xyz[3];
    float st[2];
    unsigned char modulate[4];
};

// One token of a script read through the engine's precompiler.
struct jbHandleToken {
    int type;
    int subtype;
    int intvalue;
    float floatvalue;
    char text[JB_MAX_TOKEN];
};

static_assert(sizeof(jbHandleToken) == 1040, "script token layout");
static_assert(sizeof(jbGLConfig) == 11332, "GL configuration layout");
static_assert(offsetof(jbGLConfig, videoWidth) == 11304, "GL configuration layout");
static_assert(sizeof(jbRefEntity) == 140, "scene entity layout");
static_assert(offsetof(jbRefEntity, origin) == 68, "scene entity layout");
static_assert(offsetof(jbRefEntity, color) == 116, "scene entity layout");
static_assert(sizeof(jbRefDef) == 368, "scene layout");
static_assert(offsetof(jbRefDef, time) == 72, "scene layout");
static_assert(offsetof(jbRefDef, areaMask) == 80, "scene layout");
static_assert(sizeof(jbPolyVert) == 24, "polygon vertex layout");
