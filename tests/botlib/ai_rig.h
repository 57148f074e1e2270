// The AI tests' rig on top of the bot library rig: small weapon and item
// configurations written into the scratch tree, the library set up through
// its export table, the client commands the library sends recorded, and a
// plain engine world for the traces: a solid floor whose top is at height 0,
// nothing else, no liquids, and the map entity text a test gives.
#pragma once

#include <string>

#include "bl_rig.h"
#include "botlib/bl_aas.h"
#include "botlib/bl_ai.h"

class AiTest : public BotLibTest {
protected:
    void SetUp() override;

    // Writes botfiles/weapons.c and botfiles/items.c and sets the library
    // up; the set-up prints are dropped.
    void StartLibrary(const std::string &weapons = defaultWeapons, const std::string &items = defaultItems);
    // The client commands sent so far as "client:text|" and forgets them.
    static std::string TakeCommands();

public:
    static std::string entities;     // what the engine's entity text gives
    static int traces;               // engine traces asked for
    static const std::string defaultWeapons;
    static const std::string defaultItems;
    static std::string commands;
};
