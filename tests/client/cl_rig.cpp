// The client tests' rig (see cl_rig.h).
#include "cl_rig.h"

#include <windows.h>

#include "common/sys.h"
#include "server/server.h"
#include "support/net_loopback.h"
#include "support/pk3_fixtures.h"

RendererLog rendererLog;

// ---------------------------------------------------------------------------
// The recording renderer

static void Rec_Shutdown(int destroyWindow)
{
    rendererLog.shutdowns++;
    if (destroyWindow)
        rendererLog.shutdownsWithWindow++;
}

static void Rec_StartRegistration(GLConfiguration *config, GLExtensionCaps *caps)
{
    rendererLog.registrations++;
    if (!rendererLog.startError.empty())
        Com_RaiseError(ERRLVL_DROP, "%s", rendererLog.startError.c_str());
    memset(config, 0, sizeof(*config));
    memset(caps, 0, sizeof(*caps));
    J_strncpyz(config->rendererString, "recording renderer", sizeof(config->rendererString));
    config->videoWidth = rendererLog.videoWidth;
    config->videoHeight = rendererLog.videoHeight;
}

static int Rec_RegisterShader(const char *name)
{
    rendererLog.shaders.push_back(name);
    return (int)rendererLog.shaders.size();
}

static void Rec_LoadWorldMap(const char *name)
{
    rendererLog.worlds.push_back(name);
}

static void Rec_FinishRegistration(void)
{
    rendererLog.finishRegistrations++;
}

static void Rec_AddPoly(int, int, const PolyVertex *, int count)
{
    rendererLog.polys += count;
}

static void Rec_RenderScene(const SceneDefinition *scene)
{
    rendererLog.scenes++;
    rendererLog.lastScene = *scene;
}

static void Rec_DrawStretchedPic(float, float, float, float, float, float, float, float, int)
{
    rendererLog.pictures++;
}

static void Rec_BeginFrame(int)
{
    rendererLog.beginFrames++;
}

static void Rec_FinishFrame(int *, int *)
{
    rendererLog.finishFrames++;
}

static void Rec_SetDrawColor(const float *) {}
static void Rec_ResetScene(void) {}

static RendererExportTable *Rec_ExchangeAPI(int apiVersion, const RendererImportTable *)
{
    static RendererExportTable table;
    table = Test_RecordingRenderer();
    return apiVersion == REF_API_VERSION ? &table : nullptr;
}

RendererExportTable Test_RecordingRenderer(void)
{
    RendererExportTable t{};
    t.Shutdown = Rec_Shutdown;
    t.StartRegistration = Rec_StartRegistration;
    t.RegisterShaderMipped = Rec_RegisterShader;
    t.RegisterShaderUnmipped = Rec_RegisterShader;
    t.LoadWorldMap = Rec_LoadWorldMap;
    t.FinishRegistration = Rec_FinishRegistration;
    t.ResetScene = Rec_ResetScene;
    t.AddPolyToScene = Rec_AddPoly;
    t.RenderScene = Rec_RenderScene;
    t.SetDrawColor = Rec_SetDrawColor;
    t.DrawStretchedPic = Rec_DrawStretchedPic;
    t.BeginFrame = Rec_BeginFrame;
    t.FinishFrame = Rec_FinishFrame;
    return t;
}

std::vector<ClientPacket> Test_SentClientPackets(void)
{
    std::vector<ClientPacket> out;
    for (std::vector<byte> &packet : Test_DrainLoopback(NETSIDE_SERVER)) {
        msg_t msg;
        MSG_InitBuffer(&msg, packet.data(), (int)packet.size());
        msg.usedSize = (int)packet.size();
        // The channel header (sequence, port tag) is raw; the rest is the
        // bit stream: server id and the two acknowledges first.
        msg.readPos = 6;
        msg.bitPos = 48;
        MSG_GetInt32(&msg);
        MSG_GetInt32(&msg);
        MSG_GetInt32(&msg);
        ClientPacket p;
        int op;
        while ((op = MSG_GetUInt8(&msg)) == clc_command) {
            MSG_GetInt32(&msg);
            p.commands.push_back(MSG_GetString(&msg));
        }
        if (op == clc_move || op == clc_moveFresh)
            p.moveCount = MSG_GetUInt8(&msg);
        out.push_back(p);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The rig

static void Rig_Copy(const std::string &from, const std::string &to)
{
    ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << from;
}

void ClientRig::StartClient(int vmMode, const std::vector<std::pair<std::string, std::string>> &sets)
{
    TestEngine_InitHunk(64);
    Com_RegisterCoreCvars();
    Netchan_RegisterCvars(0x1234);
    char mode[8];
    Com_sprintf(mode, sizeof(mode), "%d", vmMode);
    for (const char *name : {"vm_game", "vm_cgame", "vm_ui"}) {
        Cvar_Get(name, mode, CVF_ARCHIVE);
        Cvar_SetForced(name, mode);
    }
    // No message of the day (a host name lookup) and no sound device.
    for (const char *off : {"cl_motd", "s_initsound"}) {
        Cvar_Get(off, "0", 0);
        Cvar_SetForced(off, "0");
    }
    for (const auto &set : sets) {
        Cvar_Get(set.first.c_str(), set.second.c_str(), 0);
        Cvar_SetForced(set.first.c_str(), set.second.c_str());
    }

    const char *name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    root = Test_ScratchDir(name);
    std::string base = root + "/base/basej3";
    std::string sample = std::string(JEXAL_BINARY_DIR) + "/sample/basej3";
    Test_MakeDirs(base + "/maps");
    Test_MakeDirs(base + "/vm");
    Test_WriteFile(base + "/default.cfg", "// client test defaults\n");
    Rig_Copy(sample + "/maps/jx_rooms.bsp", base + "/maps/jx_rooms.bsp");
    for (const char *module : {"jbgame", "cgame", "ui"}) {
        Rig_Copy(sample + "/vm/" + module + ".jvm", base + "/vm/" + module + ".jvm");
        Rig_Copy(sample + "/" + module + "x86.dll", base + "/" + module + "x86.dll");
    }
    Cvar_SetForced("fs_basepath", (root + "/base").c_str());
    Cvar_SetForced("fs_homepath", (root + "/base").c_str());
    Cvar_SetForced("fs_cdpath", "");

    rendererLog = RendererLog();
    // The server takes its map's id from the frame time; a client that has
    // no game state yet holds id 0, so the clock must not read 0.
    frameEventTime = comFrameTime = 1000;
    std::string message;
    int level = Catch(
        [] {
            FS_Startup("basej3");
            VM_Startup();
            SV_OneTimeInit();
            cl_rendererEntry = Rec_ExchangeAPI;
            CL_InitClient();
            CL_StartSubsystems();
        },
        &message);
    ASSERT_EQ(level, -1) << message;
}

void ClientRig::TearDown()
{
    Catch([] {
        SV_ShutdownServer("test over");
        CL_Shutdown();
    });
    if (FS_IsStarted())
        FS_Teardown();
}

int ClientRig::Catch(const std::function<void()> &fn, std::string *message)
{
    return Test_CatchError(fn, message);
}

void ClientRig::Command(const std::string &line)
{
    std::string message;
    int level = Catch([&] { Cmd_RunCommandLine(line.c_str()); }, &message);
    EXPECT_EQ(level, -1) << line << ": " << message;
}

std::string ClientRig::CommandOutput(const std::string &line)
{
    Test_StartPrintCapture();
    Command(line);
    return Test_StopPrintCapture();
}

void ClientRig::Frame(int msec)
{
    std::string message;
    int level = Catch(
        [&] {
            Cbuf_RunBuffer();
            SV_RunServerFrame(msec);
            // The frame stamps advance by the frame, not by the clock:
            // the rig runs frames far faster than real time.
            Com_EventLoop();
            frameEventTime = comFrameTime = comFrameTime + msec;
            Cbuf_RunBuffer();
            CL_RunFrame(msec);
        },
        &message);
    if (level != -1) {
        errors++;
        lastError = message;
        lastErrorLevel = level;
    }
}

bool ClientRig::FramesUntil(const std::function<bool()> &done, int maxFrames, int msec)
{
    for (int i = 0; i < maxFrames; i++) {
        if (done())
            return true;
        Frame(msec);
    }
    return done();
}

void ClientRig::StartLocalGame(const std::string &map)
{
    Test_StartPrintCapture();
    Command("map " + map);
    bool active = FramesUntil([] { return cls.state == CLS_ACTIVE; });
    std::string printed = Test_StopPrintCapture();
    ASSERT_TRUE(active) << "state " << cls.state << ": " << lastError << "\n" << printed;
}
