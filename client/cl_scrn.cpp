// The screen refresh: one whole frame (the user interface, the client game
// module or a cinematic according to the connection state, then the console
// and the debug graph), and the 2D drawing the console and edit fields use:
// a 640x480 virtual space scaled to the real video size, characters from the
// character-set shader and strings with colour codes.
#include "client/cl_local.h"
#include "client/ui_api.h"

int scrInitialised;
int scrDrawing;

static cvarEntry_t *scr_debuggraph, *scr_timegraph, *scr_graphheight, *scr_graphscale, *scr_graphshift;

enum { GRAPH_SAMPLES = 1024 };

struct graphSample {
    float value;
    int colour;
};

static graphSample graphSamples[GRAPH_SAMPLES];
static int graphCounter;

static const float whiteColour[4] = {1, 1, 1, 1};
static const float blackColour[4] = {0, 0, 0, 1};

void SCR_Setup(void)
{
    scr_timegraph = Cvar_Get("timegraph", "0", CVF_CHEAT);
    scr_debuggraph = Cvar_Get("debuggraph", "0", CVF_CHEAT);
    scr_graphheight = Cvar_Get("graphheight", "32", CVF_CHEAT);
    scr_graphscale = Cvar_Get("graphscale", "1", CVF_CHEAT);
    scr_graphshift = Cvar_Get("graphshift", "0", CVF_CHEAT);
    scrInitialised = 1;
}

// ---------------------------------------------------------------------------
// 2D drawing

static void SCR_SetColour(const float *rgba)
{
    if (re.SetDrawColor)
        re.SetDrawColor(rgba);
}

static void SCR_StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2, int shader)
{
    if (re.DrawStretchedPic)
        re.DrawStretchedPic(x, y, w, h, s1, t1, s2, t2, shader);
}

void SCR_ScaleTo640(float *x, float *y, float *w, float *h)
{
    float xscale = cls.glConfig.videoWidth / 640.0f;
    float yscale = cls.glConfig.videoHeight / 480.0f;
    if (x)
        *x *= xscale;
    if (y)
        *y *= yscale;
    if (w)
        *w *= xscale;
    if (h)
        *h *= yscale;
}

void SCR_FillRectangle(float x, float y, float width, float height, const float *colour)
{
    SCR_SetColour(colour);
    SCR_ScaleTo640(&x, &y, &width, &height);
    SCR_StretchPic(x, y, width, height, 0, 0, 0, 0, cls.whiteShader);
    SCR_SetColour(nullptr);
}

void SCR_DrawPicture(float x, float y, float width, float height, int shader)
{
    SCR_ScaleTo640(&x, &y, &width, &height);
    SCR_StretchPic(x, y, width, height, 0, 0, 1, 1, shader);
}

// The glyph cell of a character in the 16 x 16 character set.
static void SCR_StretchGlyph(float x, float y, float w, float h, int ch)
{
    ch &= 255;
    float row = (ch >> 4) * 0.0625f;
    float col = (ch & 15) * 0.0625f;
    SCR_StretchPic(x, y, w, h, col, row, col + 0.0625f, row + 0.0625f, cls.charSetShader);
}

void SCR_DrawBigCharAt(int x, int y, int size, int ch)
{
    ch &= 255;
    if (ch == ' ')
        return;
    if (y < -size)
        return;
    float ax = (float)x, ay = (float)y, aw = (float)size, ah = (float)size;
    SCR_ScaleTo640(&ax, &ay, &aw, &ah);
    SCR_StretchGlyph(ax, ay, aw, ah, ch);
}

void SCR_DrawSmallCharAt(int x, int y, int ch)
{
    ch &= 255;
    if (ch == ' ')
        return;
    if (y < -16)
        return;
    SCR_StretchGlyph((float)x, (float)y, 8, 16, ch);
}

// Draws a text one character a step from x: big characters of the given
// virtual size, or (size 0) small characters of 8 real pixels.  Colour
// codes switch to the table colour at the given alpha unless forced; with
// honourCodes clear they are skipped without a change (the drop shadow).
static void SCR_DrawCharacters(int x, int y, int size, const char *text, const float *colour, int forceColour,
                               int honourCodes)
{
    int xx = x;
    for (const char *s = text; *s;) {
        if (J_IsColorString(s)) {
            if (honourCodes && !forceColour) {
                float c[4];
                memcpy(c, colorCodeTable[s[1] & 7], sizeof(c));
                c[3] = colour[3];
                SCR_SetColour(c);
            }
            s += 2;
            continue;
        }
        if (size)
            SCR_DrawBigCharAt(xx, y, size, *s);
        else
            SCR_DrawSmallCharAt(xx, y, *s);
        xx += size ? size : 8;
        s++;
    }
}

void SCR_DrawColouredString(int x, int y, int size, const char *text, const float *colour, int forceColour)
{
    // The drop shadow: black at the colour's alpha, 2 units right and down.
    float shadow[4] = {0, 0, 0, colour[3]};
    SCR_SetColour(shadow);
    SCR_DrawCharacters(x + 2, y + 2, size, text, colour, forceColour, 0);
    SCR_SetColour(colour);
    SCR_DrawCharacters(x, y, size, text, colour, forceColour, 1);
    SCR_SetColour(nullptr);
}

void SCR_DrawBigStringWhite(int x, int y, const char *text, float alpha)
{
    float colour[4] = {1, 1, 1, alpha};
    SCR_DrawColouredString(x, y, 16, text, colour, 0);
}

void SCR_DrawSmallColouredString(int x, int y, const char *text, const float *colour, int forceColour)
{
    SCR_SetColour(colour);
    SCR_DrawCharacters(x, y, 0, text, colour, forceColour, 1);
    SCR_SetColour(nullptr);
}

void SCR_DrawRecordingLine(void)
{
    if (!clConn.demoRecording || clConn.spDemoRecording)
        return;
    char text[MAX_STRING_CHARS];
    Com_sprintf(text, sizeof(text), "RECORDING %s: %ik", clConn.demoName, CL_DemoBytesWritten() / 1024);
    SCR_DrawColouredString(320 - 4 * (int)strlen(text), 20, 8, text, whiteColour, 1);
}

// ---------------------------------------------------------------------------
// Debug graph

void SCR_AddGraphSample(float value, int colour)
{
    graphSamples[graphCounter & (GRAPH_SAMPLES - 1)].value = value;
    graphSamples[graphCounter & (GRAPH_SAMPLES - 1)].colour = colour;
    graphCounter++;
}

void SCR_DrawGraph(void)
{
    int w = cls.glConfig.videoWidth;
    int bottom = cls.glConfig.videoHeight;
    // The height divides below: a height under 1 counts as 1.
    int height = scr_graphheight->intValue;
    if (height < 1)
        height = 1;
    SCR_SetColour(blackColour);
    SCR_StretchPic(0, (float)(bottom - height), (float)w, (float)height, 0, 0, 0, 0, cls.whiteShader);
    SCR_SetColour(whiteColour);
    for (int a = 0; a < w; a++) {
        const graphSample &sample = graphSamples[(graphCounter - 1 - a) & (GRAPH_SAMPLES - 1)];
        float v = sample.value * scr_graphscale->intValue + scr_graphshift->intValue;
        if (v < 0)
            v += height * (1 - (int)(v / height));
        int h = (int)v % height;
        SCR_StretchPic((float)(w - 1 - a), (float)(bottom - h), 1, (float)h, 0, 0, 0, 0, cls.whiteShader);
    }
    SCR_SetColour(nullptr);
}

// ---------------------------------------------------------------------------
// The frame

void SCR_DrawScreenField(int stereoView)
{
    if (re.BeginFrame)
        re.BeginFrame(stereoView);

    // Wider than 4:3: the menus and the connect screen do not cover it all.
    if (cls.state != CLS_ACTIVE && cls.state != CLS_CINEMATIC &&
        cls.glConfig.videoHeight * 640 < cls.glConfig.videoWidth * 480) {
        SCR_SetColour(blackColour);
        SCR_StretchPic(0, 0, (float)cls.glConfig.videoWidth, (float)cls.glConfig.videoHeight, 0, 0, 0, 0,
                       cls.whiteShader);
        SCR_SetColour(nullptr);
    }

    if (!uivm) {
        Com_DevPrint("draw screen without UI loaded\n");
        return;
    }

    if (!VM_Call(uivm, UICALL_IS_FULLSCREEN)) {
        switch (cls.state) {
        case CLS_DISCONNECTED:
            S_HaltAllSounds();
            VM_Call(uivm, UICALL_SHOW_MENU, UIMENU_MAIN);
            break;
        case CLS_CONNECTING:
        case CLS_CHALLENGING:
        case CLS_CONNECTED:
            VM_Call(uivm, UICALL_REFRESH, cls.realTime);
            VM_Call(uivm, UICALL_DRAW_CONNECT_SCREEN, 0);
            break;
        case CLS_LOADING:
        case CLS_PRIMED:
            CL_DrawCGameFrame(stereoView);
            VM_Call(uivm, UICALL_REFRESH, cls.realTime);
            VM_Call(uivm, UICALL_DRAW_CONNECT_SCREEN, 1);
            break;
        case CLS_ACTIVE:
            CL_DrawCGameFrame(stereoView);
            SCR_DrawRecordingLine();
            break;
        case CLS_CINEMATIC:
            CIN_DrawSystemCinematic();
            break;
        default:
            Com_RaiseError(ERRLVL_FATAL, "SCR_DrawScreenField: bad cls.state");
        }
    }

    // The module may have gone (a drop error inside a call unwinds past
    // here, but a disconnect can release it).
    if ((cls.keyCatchers & CATCH_UI) && uivm)
        VM_Call(uivm, UICALL_REFRESH, cls.realTime);

    Con_DrawAll();

    if (scr_debuggraph->intValue || scr_timegraph->intValue || Cvar_IntValue("cl_debugMove"))
        SCR_DrawGraph();
}

void SCR_UpdateScreen(void)
{
    if (!scrInitialised)
        return;
    // A module asking for a redraw from inside its own drawing would recurse
    // without end: the inner request is dropped (one frame is being drawn).
    if (scrDrawing) {
        Com_DevPrint("SCR_UpdateScreen: recursive call ignored\n");
        return;
    }
    scrDrawing = 1;
    if (cls.glConfig.stereo) {
        SCR_DrawScreenField(1);
        SCR_DrawScreenField(2);
    } else {
        SCR_DrawScreenField(0);
    }
    if (re.FinishFrame) {
        if (com_speeds && com_speeds->intValue)
            re.FinishFrame(&rendererFrontMsec, &rendererBackMsec);
        else
            re.FinishFrame(nullptr, nullptr);
    }
    scrDrawing = 0;
}
