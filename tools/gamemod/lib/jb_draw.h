// 2D drawing for the client's modules: rectangles and text in a virtual
// 640 x 480 screen scaled to the video size, glyphs from the 16 x 16
// character set.  Each module supplies the two renderer calls under its own
// system-call numbers.
#pragma once

#include "jb_client.h"

// What the drawing needs of the module: the video size and two shaders.
struct jbScreen {
    float xscale;
    float yscale;
    int whiteShader;
    int charsetShader;
};

extern jbScreen jb_screen;

void JB_SetScreen(const jbGLConfig *config, int whiteShader, int charsetShader);
void JB_FillRect(float x, float y, float w, float h, const float *colour);
// Text at virtual x, y with square characters of size units; colour codes
// ('^' and a digit) are skipped.  Returns the width drawn.
float JB_DrawText(float x, float y, float size, const char *text, const float *colour);

// Supplied by each module.
void trap_R_SetColor(const float *rgba);
void trap_R_DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2, int shader);
