// A renderer export table that records the 2D drawing of the screen, console
// and field code: every stretched picture with the colour set at the time,
// and for the character set the character its texture cell shows.
#pragma once

#include <string>
#include <vector>

#include "client/cl_local.h"

struct RecordedPic {
    float x, y, w, h;
    float s1, t1, s2, t2;
    int shader;
    float colour[4];
    int ch;     // the glyph's character for the character set, else -1
};

class DrawRecorder {
public:
    enum { CHARSET = 11, WHITE = 12, CONSOLE = 13 };
    static std::vector<RecordedPic> pics;

    // Installs the recorder as the renderer with a video size.
    static void Install(int width = 640, int height = 480)
    {
        memset(&re, 0, sizeof(re));
        re.SetDrawColor = SetColour;
        re.DrawStretchedPic = Stretch;
        cls.glConfig.videoWidth = width;
        cls.glConfig.videoHeight = height;
        cls.charSetShader = CHARSET;
        cls.whiteShader = WHITE;
        cls.consoleShader = CONSOLE;
        SetColour(nullptr);
        pics.clear();
    }

    static void Remove(void)
    {
        memset(&re, 0, sizeof(re));
        pics.clear();
    }

    // The characters drawn (in drawing order) whose glyphs lie on one row.
    static std::string TextAt(float y)
    {
        std::string s;
        for (const RecordedPic &p : pics)
            if (p.ch >= 0 && p.y == y)
                s += (char)p.ch;
        return s;
    }

    static std::vector<RecordedPic> Glyphs(void)
    {
        std::vector<RecordedPic> out;
        for (const RecordedPic &p : pics)
            if (p.ch >= 0)
                out.push_back(p);
        return out;
    }

private:
    static float current[4];

    static void SetColour(const float *rgba)
    {
        for (int i = 0; i < 4; i++)
            current[i] = rgba ? rgba[i] : 1.0f;
    }

    static void Stretch(float x, float y, float w, float h, float s1, float t1, float s2, float t2, int shader)
    {
        RecordedPic p = {x, y, w, h, s1, t1, s2, t2, shader, {current[0], current[1], current[2], current[3]}, -1};
        if (shader == CHARSET)
            p.ch = (int)(t1 * 16 + 0.5f) * 16 + (int)(s1 * 16 + 0.5f);
        pics.push_back(p);
    }
};

inline std::vector<RecordedPic> DrawRecorder::pics;
inline float DrawRecorder::current[4];
