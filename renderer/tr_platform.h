// Where the renderer meets the platform's GL side (win32/win_gl*.cpp,
// win_qgl*.cpp, win_gamma.cpp): the window and context, the end of a frame,
// the call log, hardware gamma and the render thread, and the few renderer
// services the platform calls back.
//
// The GL side prints, raises errors and reads cvars only through the
// renderer's copy of the import table (`ri`), and calls GL only through the
// binding (renderer/jgl.h).
#pragma once

#include "renderer/renderer.h"

// The renderer's private copy of the client's import table (RE_ExchangeAPI).
extern RendererImportTable ri;

// The two records handed out by registration; filled by the GL side and
// the extension probe, zeroed by GLimp_Terminate.
extern GLConfiguration glConfig;
extern GLExtensionCaps glExtCaps;

// ---------------------------------------------------------------------------
// Window, context, frame end

// Loads the driver named by r_glDriver (with its fall-backs), sets the mode
// of r_mode / r_fullscreen, opens the game window "Pellion J3", sets its
// pixel format, makes the context current on the calling thread, fills
// glConfig and glExtCaps and saves the desktop gamma.  What it cannot
// survive is a fatal error.
void GLimp_Init(void);
// Applies a changed r_swapInterval, swaps (unless r_drawBuffer is
// "GL_FRONT") and drives the gl.log switch with r_logFile.  Runs on the
// render thread while one is active.
void GLimp_EndFrame(void);
// Takes everything GLimp_Init built down again and zeroes the records.
void GLimp_Terminate(void);
// Re-enters the saved fullscreen mode and reruns GLimp_Init: 1, or 0 when
// no fullscreen mode was saved (the caller then asks for a video restart).
int GLimp_RestoreFullscreen(void);

// ---------------------------------------------------------------------------
// Call log (gl.log)

// Puts a comment into gl.log, unchanged, while it is open.
void GLimp_LogText(const char *text);

// ---------------------------------------------------------------------------
// Hardware gamma

// Loads 256-entry tables (one byte each) into the game window's gamma ramp;
// does nothing unless glConfig.hardwareGamma is set and the application is
// active.
void GLimp_ApplyGamma(const byte *red, const byte *green, const byte *blue);

// ---------------------------------------------------------------------------
// Render thread: one command list at a time crosses from the front end
// (main thread) to the back end (render thread), and the GL context moves
// with it, so it is current on exactly one thread whenever GL is called.

// Starts the render thread running `function`; 1 when it runs, 0 when not.
int GLimp_StartRenderThread(void (*function)(void));
// Render thread only: releases the context, waits for the next posted list
// and takes the context again.  Null means the thread is to end.
void *GLimp_AwaitRenderWork(void);
// Main thread: waits until the render thread has finished its last list
// (or, after null was posted, has ended) and makes the context current on
// the main thread.
void GLimp_AwaitRenderIdle(void);
// Main thread: hands `work` (a command list, or null to end the thread)
// and the context over, and returns once the render thread has taken it.
void GLimp_PostRenderWork(void *work);

// ---------------------------------------------------------------------------
// Renderer services the platform calls

// Video mode table lookup: 1 and the size and aspect, or 0 for an unknown mode.
int R_LookupVideoMode(int *width, int *height, float *windowAspect, int mode);
// Recomputes the gamma and intensity tables and loads hardware gamma.
void R_UpdateGammaTables(void);
// Forgets every cached GL state (GLimp_Terminate, after the context is gone).
void R_ClearGLStateCache(void);
