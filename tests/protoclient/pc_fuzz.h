// Mutated sequenced packets (robustness tests of the server).
#pragma once

#include "protoclient.h"

// One mutated packet on the client's connection; rng is the seeded state.
void PC_FuzzPacket(pcClient_t *client, unsigned *rng);
// count of them, while the client stays connected.
void PC_Fuzz(pcClient_t *client, int count, unsigned *rng);
