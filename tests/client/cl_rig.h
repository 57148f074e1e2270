// The client tests' rig: the core, the file system over a scratch tree with
// the sample content (map, modules), the module host, the server and the
// client in the test process, with a recording stand-in for the renderer's
// export table (no window, no GL).
//
// Nothing runs by itself: a test runs console lines and frames (server
// frame, the loopback traffic, client frame) and looks at the client's
// records, so every step is deterministic.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "support/test_support.h"

// What the client handed the renderer.
struct RendererLog {
    int beginFrames = 0;
    int finishFrames = 0;
    int scenes = 0;
    int polys = 0;
    int pictures = 0;
    int shutdowns = 0;
    int shutdownsWithWindow = 0;
    int registrations = 0;
    int finishRegistrations = 0;
    std::vector<std::string> shaders;
    std::vector<std::string> worlds;
    SceneDefinition lastScene = {};
    int videoWidth = 640;
    int videoHeight = 480;
    // While set, each start raises this drop error (a GPU program that
    // does not compile, say).
    std::string startError;
};

extern RendererLog rendererLog;

// A client-to-server message as the server reads it: its reliable commands
// and the user commands of its move (-1 without a move).  A fresh
// connection's mask key is 0 over an empty text, so its payload reads in
// the clear.
struct ClientPacket {
    std::vector<std::string> commands;
    int moveCount = -1;
};

// Every packet the client sent the local server side, oldest first.
std::vector<ClientPacket> Test_SentClientPackets(void);

// A renderer export table that records into rendererLog.
RendererExportTable Test_RecordingRenderer(void);

class ClientRig : public ::testing::Test {
protected:
    std::string root;

    // Brings up everything with the module forms given (vm_game, vm_cgame,
    // vm_ui), then starts the client's subsystems (the user interface).
    void StartClient(int vmMode = 1, const std::vector<std::pair<std::string, std::string>> &sets = {});
    void TearDown() override;

    // Runs fn; -1 when it returned, else the error level (text in *message).
    int Catch(const std::function<void()> &fn, std::string *message = nullptr);
    // Runs a console line; fails the test when it raises an error.
    void Command(const std::string &line);
    std::string CommandOutput(const std::string &line);
    // One engine frame as the core runs it: server frame, loopback traffic,
    // client frame; errors are recorded (lastError) rather than failing.
    void Frame(int msec = 50);
    bool FramesUntil(const std::function<bool()> &done, int maxFrames = 200, int msec = 50);
    // A local game on the sample map, run until the client is active.
    void StartLocalGame(const std::string &map = "jx_rooms");

    int errors = 0;
    std::string lastError;
    int lastErrorLevel = -1;
};
