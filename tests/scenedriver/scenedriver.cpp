// The scene driver: runs the real renderer on the real GL window side from
// a scene script, in place of a client game module.
//
//   scenedriver.exe <data root> <script file>
//
// The data root holds "basej3" (shader scripts, images); screenshots are
// written there.  Everything printed (the renderer's prints and the engine
// console) goes to standard output; each script line is echoed as "> line"
// first, and a drop error raised by a line is printed as "DROP: message"
// before the next line runs.
//
// Script lines (words separated by blanks, '#' starts a comment):
//   set NAME VALUE              cvar, forced (latched ones too)
//   cmd TEXT...                 a console command, run at once
//   start                       link the renderer and start registration
//   finishregistration
//   shader NAME PATH            register a shader (mip-mapped) as NAME
//   nomipshader NAME PATH       the same without mip maps
//   lightshader NAME PATH
//   begin / end                 RE_BeginFrame(0) / RE_FinishFrame
//   color R G B A | color none  RE_SetDrawColor
//   pic X Y W H S1 T1 S2 T2 SHADER
//   reset                       RE_ResetScene
//   poly SHADER x y z s t r g b a [x y z s t r g b a ...]   one polygon
//   polys SHADER VERTEXES COUNT ...    COUNT polygons of VERTEXES corners
//   entity TYPE FLAGS X Y Z RADIUS SHADER R G B A
//   light X Y Z RADIUS R G B    RE_AddRefDlightToScene (identity axis)
//   pointlight X Y Z INTENSITY R G B
//   scene X Y W H FOVX FOVY TIME FLAGS [EX EY EZ [PITCH YAW ROLL]]
//                               the eye looks along +x, turned by the angles
//   world PATH                  RE_LoadWorldMap
//   areamask [AREA ...]         the areas hidden in the scenes that follow
//   model NAME PATH             register a model as NAME
//   refentity TYPE FLAGS X Y Z PX PY PZ RADIUS SHADER R G B A FRAME OLDFRAME SKIN
//             ROTATION [MODEL [PITCH YAW ROLL]]      every field of an entity
//   dlight X Y Z RX RY RZ R G B [LIGHTSHADER]        a light box of three radii
//   marks N X Y Z ... PX PY PZ MAXPOINTS MAXFRAGMENTS
//                               prints "fragments N" and each fragment's points
//   lightgrid X Y Z             prints the light-grid sample at the point
//   entitytokens                prints the map's entity tokens, one a line
//   skin NAME PATH              register a skin as NAME
//   anim NAME PATH              register a skeletal animation as NAME
//   modelentity MODEL X Y Z [FRAME OLDFRAME BACKLERP SKIN SKININDEX FLAGS [PITCH YAW ROLL]]
//                               a model entity (the skin by its NAME)
//   skelentity MODEL ANIM START END FRACTION X Y Z [FLAGS [PITCH YAW ROLL]]
//                               a skeletal entity posed by the animation
//   tag MODEL START END FRACTION TAGNAME    prints the interpolated tag
//   bounds MODEL                prints the model's bounds
//   bindpose MODEL              prints the bind pose's bone count and translations
//   font SIZE                   prints the registered font's name and glyph shaders
//   video W H MJPEG             RE_CaptureVideoFrame into the driver's buffers
//   hunkfree                    prints "hunk free N"
//   sleep MS
//   shutdown [0|1]              RE_Shutdown (default 1: window too)
//   restart                     shutdown keeping the window, hunk cleared, start
//   quit
// Video frames handed back by the renderer are printed as
// "video frame N: BYTES bytes, hash H".
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/cmd.h"
#include "common/common.h"
#include "common/cvar.h"
#include "common/files.h"
#include "common/memory.h"
#include "common/sys.h"
#include "client/cl_local.h"
#include "renderer/renderer.h"
#include "renderer/tr_platform.h"
#include "support/test_support.h"
#include "win32/win_local.h"

namespace {

GLConfiguration config;
GLExtensionCaps caps;
std::map<std::string, int> shaders;
byte areaMask[MAX_SCENE_AREA_BYTES];
// Each video command gets buffers of its own, kept to the end: with the
// render thread a frame's pixels wait in its encode buffer until the main
// thread writes them out after a later frame, so clearing one buffer for the
// next command could wipe a frame not yet written.  (A deque keeps each
// buffer where it is as more are added.)
std::deque<std::vector<byte>> videoBuffers;
int videoFrames;
char captureText[32768];

void Out(const char *text)
{
    fputs(text, stdout);
    fflush(stdout);
}

void FlushCapture(char *text)
{
    Out(text);
}

// Ends the program once everything is printed.  Not through the ordinary
// exit: under Wine, ending the thread that used the GL driver now and then
// blocks the process's end for good (the driver keeps state of that thread),
// which a test sees as a driver that never returns.  So no exit-time
// destructor or library detach runs, as in the unit-test programs.
[[noreturn]] void End(int code)
{
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), (UINT)code);
    ExitProcess((UINT)code);
}

void DriverWriteVideoFrame(const byte *bytes, int length)
{
    unsigned hash = 2166136261u;
    for (int i = 0; i < length; i++)
        hash = (hash ^ bytes[i]) * 16777619u;
    Com_PrintToConsole("video frame %d: %d bytes, hash %08x\n", videoFrames++, length, hash);
}

// The client's own renderer link; only the AVI frame writer is the
// driver's, so that the frames handed back can be checked.
void LinkRenderer(void)
{
    CL_InitRendererLink();
    ri.CL_WriteAviVideoFrame = DriverWriteVideoFrame;
}

void SetCvar(const char *name, const char *value)
{
    Cvar_Get(name, value, 0);
    Cvar_SetForced(name, value);
}

void Pump(void)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void BringUpEngine(const char *root)
{
    // The default hunk size of the engine: the frame buffers must fit it
    // with the render thread's second one.
    TestEngine_InitHunk(96);
    SetCvar("fs_basepath", root);
    SetCvar("fs_homepath", root);
    FS_Startup("basej3");
    Test_PublishWindowCvars();
}

float F(const std::vector<std::string> &w, size_t i)
{
    return i < w.size() ? (float)atof(w[i].c_str()) : 0.0f;
}

int I(const std::vector<std::string> &w, size_t i)
{
    return i < w.size() ? atoi(w[i].c_str()) : 0;
}

int Shader(const std::string &name)
{
    auto it = shaders.find(name);
    return it == shaders.end() ? atoi(name.c_str()) : it->second;
}

// Reads count vertexes of 9 numbers from word index at.
std::vector<PolyVertex> Vertexes(const std::vector<std::string> &w, size_t at, int count)
{
    std::vector<PolyVertex> verts((size_t)count);
    for (int v = 0; v < count; v++, at += 9) {
        PolyVertex &p = verts[(size_t)v];
        for (int k = 0; k < 3; k++)
            p.xyz[k] = F(w, at + k);
        p.st[0] = F(w, at + 3);
        p.st[1] = F(w, at + 4);
        for (int k = 0; k < 4; k++)
            p.modulate[k] = (byte)I(w, at + 5 + k);
    }
    return verts;
}

void RunLine(const std::vector<std::string> &w, const std::string &line)
{
    const std::string &op = w[0];
    if (op == "set") {
        SetCvar(w.at(1).c_str(), w.size() > 2 ? w[2].c_str() : "");
    } else if (op == "cmd") {
        Cbuf_ExecuteText(EXECWHEN_NOW, line.substr(line.find("cmd") + 4).c_str());
    } else if (op == "start") {
        LinkRenderer();
        re.StartRegistration(&config, &caps);
        Com_PrintToConsole("video %dx%d\n", config.videoWidth, config.videoHeight);
    } else if (op == "finishregistration") {
        re.FinishRegistration();
    } else if (op == "shader" || op == "nomipshader" || op == "lightshader") {
        const char *path = w.at(2).c_str();
        const int handle = op == "shader" ? re.RegisterShaderMipped(path)
                           : op == "nomipshader" ? re.RegisterShaderUnmipped(path)
                                                 : re.RegisterLightShader(path);
        shaders[w[1]] = handle;
        Com_PrintToConsole("shader %s = %d\n", w[1].c_str(), handle);
    } else if (op == "begin") {
        re.BeginFrame(0);
    } else if (op == "end") {
        int frontMsec = 0, backMsec = 0;
        re.FinishFrame(&frontMsec, &backMsec);
    } else if (op == "color") {
        if (w.size() < 5) {
            re.SetDrawColor(nullptr);
        } else {
            const float rgba[4] = {F(w, 1), F(w, 2), F(w, 3), F(w, 4)};
            re.SetDrawColor(rgba);
        }
    } else if (op == "pic") {
        re.DrawStretchedPic(F(w, 1), F(w, 2), F(w, 3), F(w, 4), F(w, 5), F(w, 6), F(w, 7), F(w, 8),
                            Shader(w.at(9)));
    } else if (op == "reset") {
        re.ResetScene();
    } else if (op == "poly") {
        const int count = (int)(w.size() - 2) / 9;
        std::vector<PolyVertex> verts = Vertexes(w, 2, count);
        re.AddPolyToScene(Shader(w.at(1)), count, verts.empty() ? nullptr : verts.data(), 1);
    } else if (op == "polys") {
        const int count = I(w, 2), polys = I(w, 3);
        std::vector<PolyVertex> verts = Vertexes(w, 4, count > 0 && polys > 0 ? count * polys : 0);
        re.AddPolyToScene(Shader(w.at(1)), count, verts.empty() ? nullptr : verts.data(), polys);
    } else if (op == "entity") {
        RefEntity e{};
        e.reType = I(w, 1);
        e.renderFlags = I(w, 2);
        e.origin[0] = F(w, 3);
        e.origin[1] = F(w, 4);
        e.origin[2] = F(w, 5);
        e.radius = F(w, 6);
        e.shaderHandle = w.size() > 7 ? Shader(w[7]) : 0;
        for (int k = 0; k < 4; k++)
            e.color[k] = (byte)(w.size() > 8 + (size_t)k ? I(w, 8 + (size_t)k) : 255);
        e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1;
        re.AddRefEntityToScene(&e);
    } else if (op == "light") {
        RefDlight l{};
        for (int k = 0; k < 3; k++) {
            l.origin[k] = F(w, 1 + (size_t)k);
            l.radius[k] = F(w, 4);
            l.color[k] = F(w, 5 + (size_t)k);
            l.axis[k][k] = 1;
        }
        re.AddRefDlightToScene(&l);
    } else if (op == "pointlight") {
        const float origin[3] = {F(w, 1), F(w, 2), F(w, 3)};
        re.AddPointLightToScene(origin, F(w, 4), F(w, 5), F(w, 6), F(w, 7));
    } else if (op == "scene") {
        SceneDefinition fd{};
        fd.x = I(w, 1);
        fd.y = I(w, 2);
        fd.width = I(w, 3);
        fd.height = I(w, 4);
        fd.fovX = F(w, 5);
        fd.fovY = F(w, 6);
        fd.time = I(w, 7);
        fd.rdFlags = I(w, 8);
        fd.viewOrigin[0] = F(w, 9);
        fd.viewOrigin[1] = F(w, 10);
        fd.viewOrigin[2] = F(w, 11);
        fd.viewAxis[0][0] = 1;
        fd.viewAxis[1][1] = 1;
        fd.viewAxis[2][2] = 1;
        if (w.size() > 14) {
            const vec3f_t angles = {F(w, 12), F(w, 13), F(w, 14)};
            Angles_ToMat3(angles, fd.viewAxis);
        }
        memcpy(fd.areaMask, areaMask, sizeof(areaMask));
        re.RenderScene(&fd);
    } else if (op == "world") {
        re.LoadWorldMap(w.at(1).c_str());
    } else if (op == "areamask") {
        memset(areaMask, 0, sizeof(areaMask));
        for (size_t i = 1; i < w.size(); i++) {
            const int area = I(w, i);
            if (area >= 0 && area < MAX_SCENE_AREA_BYTES * 8)
                areaMask[area >> 3] |= (byte)(1 << (area & 7));
        }
    } else if (op == "model") {
        shaders[w.at(1)] = re.RegisterModel(w.at(2).c_str());
        Com_PrintToConsole("model %s = %d\n", w[1].c_str(), shaders[w[1]]);
    } else if (op == "refentity") {
        RefEntity e{};
        e.reType = I(w, 1);
        e.renderFlags = I(w, 2);
        for (int k = 0; k < 3; k++) {
            e.origin[k] = F(w, 3 + (size_t)k);
            e.previousOrigin[k] = F(w, 6 + (size_t)k);
        }
        e.radius = F(w, 9);
        e.shaderHandle = w.size() > 10 ? Shader(w[10]) : 0;
        for (int k = 0; k < 4; k++)
            e.color[k] = (byte)I(w, 11 + (size_t)k);
        e.frame = I(w, 15);
        e.previousFrame = I(w, 16);
        e.skinIndex = I(w, 17);
        e.rotation = F(w, 18);
        e.modelHandle = w.size() > 19 ? Shader(w[19]) : 0;
        const vec3f_t angles = {F(w, 20), F(w, 21), F(w, 22)};
        Angles_ToMat3(angles, e.axis);
        re.AddRefEntityToScene(&e);
    } else if (op == "dlight") {
        RefDlight l{};
        for (int k = 0; k < 3; k++) {
            l.origin[k] = F(w, 1 + (size_t)k);
            l.radius[k] = F(w, 4 + (size_t)k);
            l.color[k] = F(w, 7 + (size_t)k);
            l.axis[k][k] = 1;
        }
        l.attenuationShader = w.size() > 10 ? Shader(w[10]) : 0;
        re.AddRefDlightToScene(&l);
    } else if (op == "marks") {
        const int count = I(w, 1);
        std::vector<float> points((size_t)(count > 0 ? count : 0) * 3);
        for (size_t i = 0; i < points.size(); i++)
            points[i] = F(w, 2 + i);
        const size_t at = 2 + points.size();
        const float projection[3] = {F(w, at), F(w, at + 1), F(w, at + 2)};
        const int maxPoints = I(w, at + 3), maxFragments = I(w, at + 4);
        std::vector<float> pointBuffer((size_t)(maxPoints > 0 ? maxPoints : 0) * 3 + 3);
        std::vector<MarkFragment> fragments((size_t)(maxFragments > 0 ? maxFragments : 0) + 1);
        const int n = re.ProjectMarkFragments(count, (const float(*)[3])points.data(), projection, maxPoints,
                                              (float(*)[3])pointBuffer.data(), maxFragments, fragments.data());
        Com_PrintToConsole("fragments %d\n", n);
        for (int f = 0; f < n; f++) {
            Com_PrintToConsole("fragment %d:", f);
            for (int p = 0; p < fragments[(size_t)f].numPoints; p++) {
                const float *v = &pointBuffer[(size_t)(fragments[(size_t)f].firstPoint + p) * 3];
                Com_PrintToConsole(" (%g %g %g)", v[0], v[1], v[2]);
            }
            Com_PrintToConsole("\n");
        }
    } else if (op == "lightgrid") {
        const float point[3] = {F(w, 1), F(w, 2), F(w, 3)};
        float ambient[3], directed[3], direction[3];
        if (re.SampleLightGridAtPoint(point, ambient, directed, direction))
            Com_PrintToConsole("lightgrid ambient %g %g %g directed %g %g %g direction %g %g %g\n", ambient[0],
                               ambient[1], ambient[2], directed[0], directed[1], directed[2], direction[0],
                               direction[1], direction[2]);
        else
            Com_PrintToConsole("lightgrid none\n");
    } else if (op == "entitytokens") {
        char token[1024];
        while (re.NextEntityToken(token, sizeof(token)))
            Com_PrintToConsole("token %s\n", token);
    } else if (op == "skin" || op == "anim") {
        shaders[w.at(1)] = op == "skin" ? re.RegisterSkin(w.at(2).c_str()) : re.RegisterAnimation(w.at(2).c_str());
        Com_PrintToConsole("%s %s = %d\n", op.c_str(), w[1].c_str(), shaders[w[1]]);
    } else if (op == "modelentity" || op == "skelentity") {
        const bool skeletal = op == "skelentity";
        SkeletalRefEntity s{};
        RefEntity &e = s.entity;
        e.reType = RT_MODEL;
        e.modelHandle = Shader(w.at(1));
        const size_t at = skeletal ? 6 : 2;
        for (int k = 0; k < 3; k++)
            e.origin[k] = e.lightingPoint[k] = e.previousOrigin[k] = F(w, at + (size_t)k);
        size_t next = at + 3;
        if (!skeletal) {
            e.frame = I(w, next);
            e.previousFrame = I(w, next + 1);
            e.previousFrameWeight = F(w, next + 2);
            e.skinHandle = w.size() > next + 3 ? Shader(w[next + 3]) : 0;
            e.skinIndex = I(w, next + 4);
            next += 5;
        }
        e.renderFlags = I(w, next);
        const vec3f_t angles = {F(w, next + 1), F(w, next + 2), F(w, next + 3)};
        Angles_ToMat3(angles, e.axis);
        memset(e.color, 255, sizeof(e.color));
        if (skeletal) {
            const int ok = re.SetAnimation(&s.pose, Shader(w.at(2)), I(w, 3), I(w, 4), F(w, 5), 0);
            Com_PrintToConsole("pose %d\n", ok);
            re.AddSkeletalRefEntityToScene(&s);
        } else {
            re.AddRefEntityToScene(&e);
        }
    } else if (op == "tag") {
        TagOrientation tag;
        const int ok = re.InterpolateTag(&tag, Shader(w.at(1)), I(w, 2), I(w, 3), F(w, 4), w.at(5).c_str());
        Com_PrintToConsole("tag %d origin %g %g %g axis %g %g %g / %g %g %g / %g %g %g\n", ok, tag.origin[0],
                           tag.origin[1], tag.origin[2], tag.axis[0][0], tag.axis[0][1], tag.axis[0][2],
                           tag.axis[1][0], tag.axis[1][1], tag.axis[1][2], tag.axis[2][0], tag.axis[2][1],
                           tag.axis[2][2]);
    } else if (op == "bounds") {
        float mins[3], maxs[3];
        re.GetModelBounds(Shader(w.at(1)), mins, maxs);
        Com_PrintToConsole("bounds %g %g %g to %g %g %g\n", mins[0], mins[1], mins[2], maxs[0], maxs[1], maxs[2]);
    } else if (op == "bindpose") {
        static SkeletonPose pose;
        memset(&pose, 0, sizeof(pose));
        const int ok = re.GetModelBindPose(&pose, Shader(w.at(1)));
        Com_PrintToConsole("bindpose %d bones %d", ok, pose.boneCount);
        for (int i = 0; i < pose.boneCount && i < MAX_SKELETON_BONES; i++)
            Com_PrintToConsole(" (%g %g %g)", pose.bones[i][12], pose.bones[i][13], pose.bones[i][14]);
        Com_PrintToConsole("\n");
    } else if (op == "font") {
        static FontRecord font;
        memset(&font, 0, sizeof(font));
        re.RegisterFont("driver", I(w, 1), &font);
        Com_PrintToConsole("font '%s' scale %g glyph 65 '%s' %d glyph 255 %d\n", font.name, font.glyphScale,
                           font.glyphs[65].shaderName, font.glyphs[65].shaderHandle, font.glyphs[255].shaderHandle);
    } else if (op == "video") {
        const int width = I(w, 1), height = I(w, 2);
        videoBuffers.emplace_back((size_t)width * height * 4, 0);
        byte *capture = videoBuffers.back().data();
        videoBuffers.emplace_back((size_t)width * height * 4 + 4096, 0);
        byte *encode = videoBuffers.back().data();
        re.CaptureVideoFrame(width, height, capture, encode, I(w, 3));
    } else if (op == "hunkfree") {
        Com_PrintToConsole("hunk free %d\n", Hunk_FreeBytes());
    } else if (op == "sleep") {
        Sleep((DWORD)I(w, 1));
    } else if (op == "shutdown") {
        re.Shutdown(w.size() > 1 ? I(w, 1) : 1);
    } else if (op == "restart") {
        re.Shutdown(0);
        Hunk_Clear();
        LinkRenderer();
        re.StartRegistration(&config, &caps);
    } else if (op == "quit") {
        Com_StopPrintCapture();
        End(0);
    } else {
        Com_PrintToConsole("unknown script line: %s\n", line.c_str());
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: scenedriver <data root> <script>\n");
        End(2);
    }
    Com_StartPrintCapture(captureText, sizeof(captureText), FlushCapture);
    // A fatal error ends the run with its message instead of an error box.
    static jmp_buf fatalTrap;
    if (setjmp(fatalTrap)) {
        Com_StopPrintCapture();
        printf("FATAL: %s\n", sys_fatalMessage);
        fflush(stdout);
        End(1);
    }
    sys_fatalTrap = &fatalTrap;
    BringUpEngine(argv[1]);

    std::ifstream script(argv[2], std::ios::binary);
    if (!script) {
        fprintf(stderr, "cannot open %s\n", argv[2]);
        End(2);
    }
    for (std::string line; std::getline(script, line);) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        // Echoed whole up to 200 characters (polygon lines run long).
        Com_PrintToConsole("> %.200s\n", line.c_str());
        // A drop error of a line comes back here; the script goes on.
        if (setjmp(com_recoveryPoint)) {
            Com_PrintToConsole("DROP: %s\n", errorMessage);
            Com_ResetErrorState();
            Com_StopPrintCapture();
            Com_StartPrintCapture(captureText, sizeof(captureText), FlushCapture);
            continue;
        }
        RunLine(w, line);
        Pump();
        // Out at once, line by line.
        Com_StopPrintCapture();
        Com_StartPrintCapture(captureText, sizeof(captureText), FlushCapture);
    }
    Com_StopPrintCapture();
    End(0);
}
