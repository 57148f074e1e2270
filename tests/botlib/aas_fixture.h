// The navigation tests' fixture: the bot library rig with the engine's world
// services replaced by small fakes the tests control (point contents from a
// list of liquid boxes, entity traces against boxes, model bounds, entity
// text, debug lines and polygons counted), and navigation files from the
// generators (tools/aasgen) copied into the scratch data tree.
#pragma once

#include <string>
#include <vector>

#include "bl_rig.h"
#include "botlib/bl_aas.h"

struct FakeBox {
    float mins[3];
    float maxs[3];
    int value;      // contents, or the entity number
};

class AASTest : public BotLibTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The generated file's bytes (<build>/testmaps/<name>).
    static std::string TestMapBytes(const std::string &name);
    // Installs testmaps/<map>.aas as maps/<map>.aas and sets
    // "sv_mapChecksum" to the checksum of testmaps/<map>.bsp.
    void InstallNavFile(const std::string &map);
    void SetMapChecksum(const std::string &map);
    // Start-up and map preparation of jx_navtest (expects success).
    void LoadNavTest();
    // Bytes of a file of the scratch tree (base game directory).
    std::string GameFile(const std::string &path);
    void WriteGameFile(const std::string &path, const std::string &bytes);

public:
    static std::vector<FakeBox> liquids;        // engine contents by box
    static std::vector<FakeBox> entityBoxes;    // absolute boxes by entity number
    static std::string entityText;
    static float modelRadius;                   // model bounds: a cube of this half-size
    static int linesCreated, linesDeleted, linesShown, polysCreated, polysDeleted;
};

// Unscrambles (or scrambles) a navigation file's header in place.
void Test_ToggleHeader(std::string &file);
// Lump offset/length of a file whose header is plain.
int Test_LumpOffset(const std::string &file, int lump);
int Test_LumpLength(const std::string &file, int lump);
void Test_PutInt(std::string &file, int offset, int value);
int Test_GetInt(const std::string &file, int offset);
