// Ember: a quick, talkative bot.  It sets levels 1 and 4 only; level 5 and
// anything left out come from the default character.
#include "chars.h"

skill 1
{
	CHARACTERISTIC_NAME             "Ember"
	CHARACTERISTIC_GENDER           "female"
	CHARACTERISTIC_ATTACK_SKILL     0.3
	CHARACTERISTIC_AIM_ACCURACY     0.25
	CHARACTERISTIC_CHAT_FILE        "bots/ember_t.c"
	CHARACTERISTIC_CHAT_NAME        "ember"
	CHARACTERISTIC_CHAT_ENTEREXIT   1.0
	CHARACTERISTIC_CHAT_REPLY       0.9
	CHARACTERISTIC_AGGRESSION       0.6
}

skill 4
{
	CHARACTERISTIC_NAME             "Ember"
	CHARACTERISTIC_GENDER           "female"
	CHARACTERISTIC_ATTACK_SKILL     0.75
	CHARACTERISTIC_AIM_ACCURACY     0.65
	CHARACTERISTIC_CHAT_FILE        "bots/ember_t.c"
	CHARACTERISTIC_CHAT_NAME        "ember"
	CHARACTERISTIC_CHAT_ENTEREXIT   1.0
	CHARACTERISTIC_CHAT_REPLY       0.9
	CHARACTERISTIC_AGGRESSION       0.8
}
