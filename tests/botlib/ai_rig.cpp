#include "ai_rig.h"

#include <gtest/gtest.h>

#include <string.h>

std::string AiTest::commands;
std::string AiTest::entities;
int AiTest::traces;

const std::string AiTest::defaultWeapons =
    "projectileinfo { name \"pellet\" damage 10 }\n"
    "weaponinfo { number 1 name \"Nailer\" projectile \"pellet\" speed 900 }\n"
    "weaponinfo { number 2 name \"Thumper\" projectile \"pellet\" }\n";

const std::string AiTest::defaultItems =
    "iteminfo \"item_cell\" { name \"Cell\" modelindex 3 respawntime 20 mins {-15,-15,-15} maxs {15,15,15} }\n"
    "iteminfo \"item_plate\" { name \"Plate\" modelindex 4 mins {-16,-16,-16} maxs {16,16,16} }\n";

namespace {

void RecordCommand(int client, const char *text)
{
    AiTest::commands += std::to_string(client) + ":" + text + "|";
}

// Boxes stop on the floor's top (height 0) and nowhere else.
void FloorTrace(BotWorldTrace *out, const float *start, const float *mins, const float *maxs, const float *end, int,
                int)
{
    AiTest::traces++;
    memset(out, 0, sizeof(*out));
    out->fraction = 1;
    out->entity = 1023;
    float bottom = mins ? mins[2] : 0;
    (void)maxs;
    float startz = start[2] + bottom, endz = end[2] + bottom;
    if (startz < 0) {
        out->startSolid = out->allSolid = 1;
        out->fraction = 0;
    } else if (endz < 0) {
        out->fraction = startz / (startz - endz);
        out->entity = 1022;
        out->planeNormal[2] = 1;
    }
    for (int i = 0; i < 3; i++)
        out->endPoint[i] = start[i] + out->fraction * (end[i] - start[i]);
}

int NoContents(const float *) { return 0; }

const char *EntityText(void) { return AiTest::entities.c_str(); }

}  // namespace

void AiTest::SetUp()
{
    BotLibTest::SetUp();
    commands.clear();
    entities = "{ \"classname\" \"worldspawn\" }\n";
    traces = 0;
    botimport.clientcommand = RecordCommand;
    botimport.trace = FloorTrace;
    botimport.contentsat = NoContents;
    botimport.entitystring = EntityText;
}

void AiTest::StartLibrary(const std::string &weapons, const std::string &items)
{
    WriteScript("botfiles/weapons.c", weapons);
    WriteScript("botfiles/items.c", items);
    ASSERT_EQ(lib->initialize(), 0) << TakePrints();
    TakePrints();
}

std::string AiTest::TakeCommands()
{
    std::string all = commands;
    commands.clear();
    return all;
}
