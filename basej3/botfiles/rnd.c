// Random strings: a chat line names a list, and one of its lines is drawn.
greeting = {
	"hello";
	"hi";
	"hey there";
}

farewell = {
	"so long";
	"take care";
}

place = {
	"the upper hall";
	"the cellar";
}
