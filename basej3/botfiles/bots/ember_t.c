// Ember's initial chats.  Variable 0 is her own name, 1 the name of the
// player the chat is about.
chat "ember"
{
	type "game_enter"
	{
		greeting, ", ", 0, " is here~!";
		"ready when you are";
	}
	type "game_exit"
	{
		farewell, ", that was fun";
	}
	type "kill_praise"
	{
		"well played, ", 1;
		"sharp shooting, ", 1;
	}
}
