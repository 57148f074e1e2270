// Synonyms: in every set the first word is the main one, which the others
// become when replies are matched; random synonyms pick one by weight.
#include "match.h"

CONTEXT_NORMAL
{
	[("hello", 1), ("hi", 1), ("hey", 0.5), ("greetings", 0.25)]
	[("bye", 1), ("goodbye", 1), ("see you", 0.5)]
	[("good", 1), ("nice", 1), ("great", 0.5)]
}

CONTEXT_NEARBYITEM
{
	[("health", 1), ("medkit", 0.5)]
}
