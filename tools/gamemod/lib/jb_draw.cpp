// 2D drawing in the virtual 640 x 480 screen (see jb_draw.h).
#include "jb_draw.h"
#include "jb_lib.h"

jbScreen jb_screen;

void JB_SetScreen(const jbGLConfig *config, int whiteShader, int charsetShader)
{
    jb_screen.xscale = config->videoWidth / 640.0f;
    jb_screen.yscale = config->videoHeight / 480.0f;
    jb_screen.whiteShader = whiteShader;
    jb_screen.charsetShader = charsetShader;
}

void JB_FillRect(float x, float y, float w, float h, const float *colour)
{
    trap_R_SetColor(colour);
    trap_R_DrawStretchPic(x * jb_screen.xscale, y * jb_screen.yscale, w * jb_screen.xscale, h * jb_screen.yscale,
                          0.0f, 0.0f, 0.0f, 0.0f, jb_screen.whiteShader);
    trap_R_SetColor(0);
}

float JB_DrawText(float x, float y, float size, const char *text, const float *colour)
{
    float start = x;
    int i = 0;
    trap_R_SetColor(colour);
    while (text[i]) {
        int c = (unsigned char)text[i];
        if (c == '^' && text[i + 1] && text[i + 1] != '^') {
            i += 2;
            continue;
        }
        if (c != ' ') {
            float row = (c >> 4) * 0.0625f;
            float col = (c & 15) * 0.0625f;
            trap_R_DrawStretchPic(x * jb_screen.xscale, y * jb_screen.yscale, size * jb_screen.xscale,
                                  size * jb_screen.yscale, col, row, col + 0.0625f, row + 0.0625f,
                                  jb_screen.charsetShader);
        }
        x += size;
        i++;
    }
    trap_R_SetColor(0);
    return x - start;
}
