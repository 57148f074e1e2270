// Reply chats: the keys decide whether a message gets this answer; the
// highest priority among the fitting ones wins.  Variable 0 of a template
// key is usually the speaker's name.
#include "match.h"

["hello", "hi", name] = 6
{
	"hello ", 0;
	greeting, " to you too";
}

[(0, ": where is ", 1), !"help"] = 4
{
	"try ", place;
}

[name, "thanks", "thank you"] = 5
{
	"any time";
	"no problem";
}

[&female, "hello"] = 3
{
	"hi, nice to see you";
}
