// Temporary bodies of the GL window side while it is being written; each
// moves to its own file (win_glimp.cpp, win_glpfd.cpp, win_glext.cpp,
// win_gamma.cpp, win_glsmp.cpp) and leaves this one.
#include "win32/win_glw.h"

glwDriverState_t glw_state;
DEVMODEA glw_savedFullscreenMode;
PIXELFORMATDESCRIPTOR glw_pfd;

void GLimp_Init(void) { ri.Error(0, "GLimp_Init: the GL window side is not built yet"); }
void GLimp_EndFrame(void) {}
void GLimp_Terminate(void) {}
int GLimp_RestoreFullscreen(void) { return 0; }
void GLimp_ApplyGamma(const byte *, const byte *, const byte *) {}
int GLimp_StartRenderThread(void (*)(void)) { return 0; }
void *GLimp_AwaitRenderWork(void) { return nullptr; }
void GLimp_AwaitRenderIdle(void) {}
void GLimp_PostRenderWork(void *) {}
