// Match templates: console text is split into variables by the first
// template of a context that fits it.  Variable 0 is usually a name.
#include "match.h"

CONTEXT_NORMAL
{
	0, " entered the game" = (MSG_ENTERGAME, ST_NONE);
	0, ": help ", 1 = (MSG_HELP, ST_NONE);
	0, ": where is ", 1, "?" | "" = (MSG_WHERE, ST_NONE);
}
