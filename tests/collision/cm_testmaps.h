// Shared helpers of the collision tests: the generated test maps, an editor
// for map images (replace a lump, patch a record) and loading from memory.
#pragma once

#include <string>
#include <vector>

#include "collision/cm_local.h"

typedef std::vector<unsigned char> Bytes;

// Path of a map written by the map generator into the build tree
// ("<build>/testmaps/<name>").
std::string TestMapPath(const std::string &name);
// The whole file; an empty vector when it is missing.
Bytes ReadFileBytes(const std::string &path);
Bytes ReadTestMap(const std::string &name);

// A map image split into its lumps, editable and written back with the
// lumps laid out in order.
struct BspImage {
    int version = 46;
    Bytes lumps[BSP_LUMP_COUNT];

    bool Parse(const Bytes &file);
    Bytes Build() const;
    int Count(int lump, int recordSize) const { return (int)lumps[lump].size() / recordSize; }
    int GetInt(int lump, int offset) const;
    void SetInt(int lump, int offset, int value);
    float GetFloat(int lump, int offset) const;
    void SetFloat(int lump, int offset, float value);
};

// Brings up zones, cvars and the hunk once per process.
void CMTest_Setup(void);
// Clears the hunk and loads the image (a drop error propagates).
void CMTest_Load(const Bytes &file, const char *name = "maps/test.bsp", int clientLoad = 0);
// Loads under an error trap: -1 when the load succeeded, else the level.
// The image is copied between two inaccessible pages first, so that a read
// outside the file faults at once.
int CMTest_TryLoad(const Bytes &file, std::string *message, const char *name = "maps/test.bsp");
// Loads a generated map by name ("jx_rooms.bsp"); fails the test when it
// is missing.
void CMTest_LoadNamed(const std::string &name);

// Forced cvar set that tests use to flip cm_noCurves and friends.
void CMTest_SetCvar(const char *name, const char *value);
