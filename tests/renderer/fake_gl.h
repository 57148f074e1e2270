// An in-process stand-in for the GL driver, for the shader and drawing unit
// tests: every OpenGL 1.1 pointer of the binding and the extension entry
// points the stage drawing and the GPU programs call are pointed at fakes
// that record each call ("Name" or "Name(arguments)") and answer zeros, with
// a few scripted answers for the shader-object queries.
#pragma once

#include <string>
#include <vector>

namespace fakegl {

struct Script {
    // Compiling a source that contains this text fails with compileLog.
    std::string failCompileWhen = "#error";
    std::string compileLog = "0:1(1): error: syntax error";
    // Linking / validating fails when set, with this log.
    bool failLink = false;
    bool failValidate = false;
    std::string programLog = "link failure";
    // When >= 0, the info-log length every object reports (the terminator
    // included), with a log of that many characters less one.
    int infoLogLength = -1;
};

// Points the binding at the fakes (GL 1.1 and the extensions listed above),
// clears the call record and the script.  With glsl set, the extension
// caps report the shading language, shader objects and both shader kinds.
void Install(bool glsl = true);
Script &Config(void);

// Calls since Install or Clear.
const std::vector<std::string> &Calls(void);
void Clear(void);
int Count(const std::string &call);            // exact matches
int CountPrefix(const std::string &prefix);     // calls starting with prefix
// Sources handed to ShaderSource, in order.
const std::vector<std::string> &Sources(void);
// Program handles deleted through DeleteObject.
const std::vector<unsigned> &DeletedObjects(void);

}  // namespace fakegl
