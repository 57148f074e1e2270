// Initial chats of the default character.  Variable 0 is the bot's own
// name, 1 the name of the player the chat is about.
chat "default"
{
	type "game_enter"
	{
		"hello all";
		greeting, " everyone";
	}
	type "game_exit"
	{
		"bye for now";
	}
	type "kill_praise"
	{
		"nice one, ", 1;
	}
}
