// Contexts and message types shared by the match templates, the reply
// chats and the sample game module.
#define CONTEXT_NORMAL          1
#define CONTEXT_NEARBYITEM      2
#define CONTEXT_REPLY           4

#define MSG_ENTERGAME           1
#define MSG_HELP                2
#define MSG_WHERE               3
#define ST_NONE                 0
