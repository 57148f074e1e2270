// Map loading through the real file system: the map file is read from the
// search path, its checksum reported, and released again whether the load
// succeeds or a bad map is refused part way.
#include <gtest/gtest.h>

#include <sstream>

#include "cm_testmaps.h"
#include "support/fs_tree.h"

namespace {

class MapFiles : public FsTreeTest {
protected:
    void PutMap(const std::string &name, const Bytes &data)
    {
        Test_WriteFile(base + "/basej3/maps/" + name, std::string(data.begin(), data.end()));
    }
    static int Load(const char *name, int clientLoad, int *checksum, std::string *message)
    {
        return Test_CatchError([&] { CM_LoadMap(name, clientLoad, checksum); }, message);
    }
};

} // namespace

TEST_F(MapFiles, LoadsFromTheSearchPath)
{
    Bytes rooms = ReadTestMap("jx_rooms.bsp");
    ASSERT_FALSE(rooms.empty());
    PutMap("jx_rooms.bsp", rooms);
    Start();
    Hunk_Clear();
    CM_ResetMap();

    int checksum = 0;
    std::string message;
    ASSERT_EQ(Load("maps/jx_rooms.bsp", 0, &checksum, &message), -1) << message;
    EXPECT_EQ(checksum, Com_ChecksumBuffer(rooms.data(), (int)rooms.size()));
    EXPECT_EQ(CM_InlineModelCount(), 3);
    EXPECT_EQ(FS_PendingLoads(), 0) << "the file was released";

    // The client's load of the same map reuses it; its checksum is the same.
    int clientSum = 0;
    ASSERT_EQ(Load("maps/jx_rooms.bsp", 1, &clientSum, &message), -1) << message;
    EXPECT_EQ(clientSum, checksum);
    EXPECT_EQ(Load("maps/missing.bsp", 1, &clientSum, &message), ERRLVL_DROP);
    EXPECT_EQ(message, "Couldn't load maps/missing.bsp");
}

TEST_F(MapFiles, RefusedMapsReleaseTheirFile)
{
    // Every malformed variant is refused, and the file read for it is
    // released each time: afterwards the good map still loads.
    Bytes manifest = ReadFileBytes(TestMapPath("bad/manifest.txt"));
    ASSERT_FALSE(manifest.empty());
    Start();
    std::istringstream lines(std::string(manifest.begin(), manifest.end()));
    std::string line;
    while (std::getline(lines, line)) {
        std::string name = line.substr(0, line.find('\t'));
        PutMap("bad.bsp", ReadTestMap("bad/" + name));
        Hunk_Clear();
        CM_ResetMap();
        std::string message;
        int checksum;
        EXPECT_EQ(Load("maps/bad.bsp", 0, &checksum, &message), ERRLVL_DROP) << name;
        EXPECT_EQ(FS_PendingLoads(), 0) << name << ": " << message;
        EXPECT_STREQ(cm.mapName, "") << name << ": a refused map is not the server's map";
    }
    PutMap("jx_rooms.bsp", ReadTestMap("jx_rooms.bsp"));
    Hunk_Clear();
    CM_ResetMap();
    std::string message;
    int checksum;
    EXPECT_EQ(Load("maps/jx_rooms.bsp", 0, &checksum, &message), -1) << message;
}
