// The chat AI: chat states with their console-message queues, the chat data
// files (synonyms, random strings, match templates, reply chats, initial
// chats), template matching and the composition of a bot's messages.
//
// Chat line texts hold literal characters and two kinds of reference, each
// framed by the byte 0x01: "\x01v<number>\x01" (a match variable) and
// "\x01r<name>\x01" (a random string).  '~' characters in literal text are
// removed when a message leaves the library.
#pragma once

#include <stdint.h>

#include "botlib/bl_local.h"

enum {
    MAX_MESSAGE_SIZE = 256,          // every chat text, terminator included
    MAX_CHATSTATES = 64,             // handles 1..64
    MAX_ICHATDATA = 64,
    MAX_MATCHVARIABLES = 8,
    MAX_CHATTYPE_NAME = 32,
    MAX_MESSAGE_HANDLE = 8192,
    ESCAPE_CHAR = 0x01,
    MAX_CONTEXT_LEVELS = 32,

    TEMPLATE_VARIABLE = 1,
    TEMPLATE_STRING = 2,

    KEY_MUST_HOLD = 1,      // "&"
    KEY_MUST_FAIL = 2,      // "!"
    KEY_BOT_NAME = 4,
    KEY_WORD = 8,
    KEY_TEMPLATE = 0x10,
    KEY_NAME_LIST = 0x20,
    KEY_FEMALE = 0x40,
    KEY_MALE = 0x80,
    KEY_NEUTER = 0x100,

    CHAT_GENDER_NEUTER = 0,
    CHAT_GENDER_FEMALE = 1,
    CHAT_GENDER_MALE = 2,

    CHAT_SEND_ALL = 0,
    CHAT_SEND_TEAM = 1,
    CHAT_SEND_TELL = 2,
};

// A console message; the game module receives copies (module ABI).
struct BotQueuedMessage {
    int handle;             // 1..8192
    float time;             // library time when queued
    int type;               // the module's, returned unchanged
    char text[MAX_MESSAGE_SIZE];
    BotQueuedMessage *prev; // toward the older message; zero in copies
    BotQueuedMessage *next; // toward the newer message; zero in copies
};
static_assert(sizeof(BotQueuedMessage) == BOTREC_QUEUED_MESSAGE_BYTES, "module ABI");

// The result of a match (module ABI).  A variable's offset is a signed byte:
// one starting at 128 or beyond cannot be recorded and stays unset (-1).
struct BotMatchVariableRecord {
    signed char offset;
    int length;
};
struct BotMatchRecord {
    char text[MAX_MESSAGE_SIZE];
    int type;
    int subtype;
    BotMatchVariableRecord variables[MAX_MATCHVARIABLES];
};
static_assert(sizeof(BotMatchRecord) == BOTREC_MATCH_BYTES, "module ABI");

struct ChatLine {
    char *text;             // right behind the record
    float time;             // available again when not above the library time
    ChatLine *next;
};

struct SynonymEntry {
    char *text;
    float weight;
    SynonymEntry *next;
};

struct SynonymSet {
    int context;            // bits; applies when it shares one with the caller's
    float totalweight;
    SynonymEntry *entries;  // file order; the first is the main word
    SynonymSet *next;
};

struct RandomStringEntry {
    char *text;
    RandomStringEntry *next;
};

struct RandomStringSet {
    char *name;
    int count;
    RandomStringEntry *entries;   // reverse file order
    RandomStringSet *next;
};

struct TemplateAlternative {
    char *text;             // "" makes the element optional
    TemplateAlternative *next;
};

struct TemplateElement {
    int kind;               // TEMPLATE_*
    TemplateAlternative *alternatives;
    int variable;
    TemplateElement *next;
};

struct MatchTemplate {
    int context;
    int type;
    int subtype;
    TemplateElement *elements;
    MatchTemplate *next;
};

struct ReplyChatKey {
    int flags;              // one prefix flag at most, one kind flag
    char *text;             // a word, or a name list joined by '\'
    TemplateElement *elements;
    ReplyChatKey *next;
};

struct ReplyChat {
    ReplyChatKey *keys;     // reverse file order
    float priority;
    int numchatmessages;
    ChatLine *lines;        // reverse file order
    ReplyChat *next;
};

struct ChatType {
    char name[MAX_CHATTYPE_NAME];
    int count;
    ChatLine *lines;        // reverse file order
    ChatType *next;
};

// One heap block: the type list's head, then every type, line and text.
struct InitialChat {
    ChatType *types;        // reverse file order
};

struct BotChatState {
    int gender;
    int client;
    char name[32];
    char pending[MAX_MESSAGE_SIZE];
    int lasthandle;
    BotQueuedMessage *oldest, *newest;
    int queuedcount;
    InitialChat *chat;
};

// The library-wide chat data (bl_chat.cpp), loaded at set-up.
extern SynonymSet *chatSynonyms;
extern RandomStringSet *chatRandomStrings;
extern MatchTemplate *chatMatchTemplates;
extern ReplyChat *chatReplyChats;

// ---------------------------------------------------------------------------
// States and console messages (bl_chat.cpp)
int BotChatSetup(void);
void BotChatShutdown(void);
int BotChatStateAlloc(void);
void BotChatStateFree(int handle);
BotChatState *BotChatStateLookup(int handle);
void BotChatStateDropChat(int handle);
void BotAddConsoleMessage(int handle, int type, const char *text);
void BotDeleteConsoleMessage(int handle, int message);
int BotPeekConsoleMessage(int handle, BotQueuedMessage *out);
int BotConsoleMessageCount(int handle);
int BotChatMessageLength(int handle);
void BotSendChat(int handle, int client, int sendType);
void BotTakeChatMessage(int handle, char *buffer, int size);
int BotChatStateLoadFile(int handle, const char *file, const char *chatName);
void BotChatStateSetGender(int handle, int gender);
void BotChatStateSetName(int handle, const char *name, int client);
void BotMessageHeapCreate(void);
BotQueuedMessage *BotMessageHeapTake(void);
void BotMessageHeapGive(BotQueuedMessage *message);
// Removes '~' in place: a run of n keeps n/2 of them.
void BotStripTildes(char *text);

// ---------------------------------------------------------------------------
// Data files (bl_chatfiles.cpp), read from "botfiles"
SynonymSet *BotReadSynonymFile(const char *filename);
RandomStringSet *BotReadRandomFile(const char *filename);
MatchTemplate *BotReadMatchFile(const char *filename);
ReplyChat *BotReadReplyChatFile(const char *filename);
InitialChat *BotReadInitialChatFile(const char *filename, const char *chatName);
// One chat line into text (MAX_MESSAGE_SIZE): 1, or 0 after an error.
int BotReadChatLine(PrecompSource *source, char *text);
// The elements up to the end text ("=" or ")"): 1 with the list (maybe
// empty) in *out, or 0 after an error.
int BotReadTemplateElements(PrecompSource *source, const char *endText, TemplateElement **out);
void BotWarnReplyKeys(PrecompSource *source, const ReplyChatKey *keys);
void BotCheckInitialChatLines(const InitialChat *chat);
void BotCheckReplyChatLines(const ReplyChat *chats);
// A random line of the list of that name, or null.
const char *BotPickRandomString(const char *name);
void BotFreeTemplateElements(TemplateElement *elements);
void BotFreeTemplates(MatchTemplate *templates);
void BotFreeReplyChats(ReplyChat *chats);

// ---------------------------------------------------------------------------
// Matching and composition (bl_chatmatch.cpp)
int BotIsGapChar(int c);
void BotSqueezeWhiteSpace(char *text);
int BotFindSubstring(const char *text, const char *part, int caseSensitive);
char *BotFindWholeWord(char *text, const char *word, int caseSensitive);
// Within a MAX_MESSAGE_SIZE buffer: a replacement that would not fit is
// left out.
void BotReplaceWholeWord(char *text, const char *word, const char *replacement);
void BotApplySynonyms(char *text, int context);
void BotApplyReplySynonyms(char *text, int context);
void BotPickRandomSynonyms(char *text, int context);
int BotFindTemplateMatch(const char *text, BotMatchRecord *match, int context);
int BotTemplateMatches(const TemplateElement *elements, BotMatchRecord *match);
void BotMatchVariable(const BotMatchRecord *match, int variable, char *buffer, int size);
int BotInitialChatCount(int handle, const char *type);
ChatLine *BotPickInitialLine(BotChatState *state, const char *type);
void BotComposeInitialChat(int handle, const char *type, int matchContext, const char *v0, const char *v1,
                           const char *v2, const char *v3, const char *v4, const char *v5, const char *v6,
                           const char *v7);
int BotComposeReplyChat(int handle, const char *message, int matchContext, int variableContext, const char *v0,
                        const char *v1, const char *v2, const char *v3, const char *v4, const char *v5,
                        const char *v6, const char *v7);
int BotConstructChat(char *output, const char *line, int matchContext, const BotMatchRecord *match,
                     int variableContext, int reply);
void BotExpandChatText(BotChatState *state, const char *line, int matchContext, const BotMatchRecord *match,
                       int variableContext, int reply);
