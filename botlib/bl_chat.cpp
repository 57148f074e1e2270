// Chat states, the console-message queue over one shared record heap, the
// initial chats a state is given (shared through the ichatdata table),
// sending and taking the pending message, and the chat set-up and shutdown.
#include "botlib/bl_chat.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_local.h"
#include "botlib/bl_aas.h"
#include "botlib/bl_ai.h"

#include <string.h>

SynonymSet *chatSynonyms;
RandomStringSet *chatRandomStrings;
MatchTemplate *chatMatchTemplates;
ReplyChat *chatReplyChats;

struct ChatCacheEntry {
    InitialChat *chat;
    char filename[64];
    char chatname[64];
};

static BotChatState *botchatstates[MAX_CHATSTATES + 1];   // entry 0 unused
static ChatCacheEntry *ichatdata[MAX_ICHATDATA];
static BotQueuedMessage *messageHeap;       // the hunk block
static BotQueuedMessage *freeMessages;      // free list through prev/next

// ---------------------------------------------------------------------------
// States

BotChatState *BotChatStateLookup(int handle)
{
    if (handle <= 0 || handle > MAX_CHATSTATES) {
        BotImport_Print(BOTPRINT_FATAL, "chat state handle %d out of range\n", handle);
        return nullptr;
    }
    if (!botchatstates[handle]) {
        BotImport_Print(BOTPRINT_FATAL, "invalid chat state %d\n", handle);
        return nullptr;
    }
    return botchatstates[handle];
}

int BotChatStateAlloc(void)
{
    for (int h = 1; h <= MAX_CHATSTATES; h++) {
        if (botchatstates[h])
            continue;
        botchatstates[h] = (BotChatState *)BotMemAllocCleared((int)sizeof(BotChatState));
        return botchatstates[h] ? h : 0;
    }
    return 0;
}

static int Chat_InCache(const InitialChat *chat)
{
    for (int i = 0; i < MAX_ICHATDATA; i++) {
        if (ichatdata[i] && ichatdata[i]->chat == chat)
            return 1;
    }
    return 0;
}

void BotChatStateDropChat(int handle)
{
    BotChatState *cs = BotChatStateLookup(handle);
    if (!cs)
        return;
    if (cs->chat && !Chat_InCache(cs->chat))
        BotMemFree(cs->chat);
    cs->chat = nullptr;
}

void BotChatStateFree(int handle)
{
    BotChatState *cs = BotChatStateLookup(handle);
    if (!cs)
        return;
    // A chat of its own (loaded while reloading) goes with the state; a
    // shared one stays in the ichatdata table for the others.
    BotChatStateDropChat(handle);
    BotQueuedMessage message;
    while (BotPeekConsoleMessage(handle, &message))
        BotDeleteConsoleMessage(handle, message.handle);
    BotMemFree(cs);
    botchatstates[handle] = nullptr;
}

void BotChatStateSetGender(int handle, int gender)
{
    BotChatState *cs = BotChatStateLookup(handle);
    if (!cs)
        return;
    cs->gender = gender == CHAT_GENDER_FEMALE || gender == CHAT_GENDER_MALE ? gender : CHAT_GENDER_NEUTER;
}

void BotChatStateSetName(int handle, const char *name, int client)
{
    BotChatState *cs = BotChatStateLookup(handle);
    if (!cs)
        return;
    cs->client = client;
    memset(cs->name, 0, sizeof(cs->name));
    if (name)
        strncpy(cs->name, name, sizeof(cs->name) - 1);
}

// ---------------------------------------------------------------------------
// Console messages

void BotMessageHeapCreate(void)
{
    if (messageHeap)
        BotMemFree(messageHeap);   // a hunk block: stays until the hunk clears
    messageHeap = nullptr;
    freeMessages = nullptr;
    int n = (int)LibVarRegisterValue("max_messages", "1024");
    // Fewer than one record: every message is refused as the heap's end.
    if (n < 1)
        return;
    messageHeap = (BotQueuedMessage *)BotMemHunkAllocCleared(n * (int)sizeof(BotQueuedMessage));
    if (!messageHeap)
        return;
    for (int i = 0; i < n; i++) {
        messageHeap[i].prev = i > 0 ? &messageHeap[i - 1] : nullptr;
        messageHeap[i].next = i < n - 1 ? &messageHeap[i + 1] : nullptr;
    }
    freeMessages = messageHeap;
}

BotQueuedMessage *BotMessageHeapTake(void)
{
    BotQueuedMessage *m = freeMessages;
    if (!m)
        return nullptr;
    freeMessages = m->next;
    if (freeMessages)
        freeMessages->prev = nullptr;
    m->prev = m->next = nullptr;
    return m;
}

void BotMessageHeapGive(BotQueuedMessage *m)
{
    m->prev = nullptr;
    m->next = freeMessages;
    if (freeMessages)
        freeMessages->prev = m;
    freeMessages = m;
}

void BotAddConsoleMessage(int handle, int type, const char *text)
{
    BotChatState *cs = BotChatStateLookup(handle);
    if (!cs)
        return;
    BotQueuedMessage *m = BotMessageHeapTake();
    if (!m) {
        BotImport_Print(BOTPRINT_ERROR, "empty console message heap\n");
        return;
    }
    cs->lasthandle++;
    if (cs->lasthandle <= 0 || cs->lasthandle > MAX_MESSAGE_HANDLE)
        cs->lasthandle = 1;
    m->handle = cs->lasthandle;
    m->time = AAS_CurrentTime();
    m->type = type;
    memset(m->text, 0, sizeof(m->text));
    if (text)
        strncpy(m->text, text, sizeof(m->text) - 1);
    m->next = nullptr;
    m->prev = cs->newest;
    if (cs->newest)
        cs->newest->next = m;
    else
        cs->oldest = m;
    cs->newest = m;
    cs->queuedcount++;
}

void BotDeleteConsoleMessage(int handle, int message)
{
    BotChatState *cs = BotChatStateLookup(handle);
    if (!cs)
        return;
    for (BotQueuedMessage *m = cs->oldest; m; m = m->next) {
        if (m->handle != message)
            continue;
        if (m->prev)
            m->prev->next = m->next;
        else
            cs->oldest = m->next;
        if (m->next)
            m->next->prev = m->prev;
        else
            cs->newest = m->prev;
        BotMessageHeapGive(m);
        cs->queuedcount--;
        return;
    }
}

int BotPeekConsoleMessage(int handle, BotQueuedMessage *out)
{
    BotChatState *cs = BotChatStateLookup(handle);
    if (!cs || !cs->oldest)
        return 0;
    *out = *cs->oldest;
    out->prev = out->next = nullptr;
    return out->handle;
}

int BotConsoleMessageCount(int handle)
{
    BotChatState *cs = BotChatStateLookup(handle);
    return cs ? cs->queuedcount : 0;
}

// ---------------------------------------------------------------------------
// Initial chats of a state

int BotChatStateLoadFile(int handle, const char *file, const char *chatName)
{
    BotChatState *cs = BotChatStateLookup(handle);
    if (!cs)
        return 8;
    BotChatStateDropChat(handle);
    int shared = LibVarReadValue("bot_reloadcharacters") == 0;
    int avail = -1;
    if (shared) {
        for (int i = 0; i < MAX_ICHATDATA; i++) {
            if (!ichatdata[i]) {
                if (avail < 0)
                    avail = i;
                continue;
            }
            if (!strcmp(ichatdata[i]->filename, file) && !strcmp(ichatdata[i]->chatname, chatName)) {
                cs->chat = ichatdata[i]->chat;
                return 0;
            }
        }
        if (avail < 0) {
            BotImport_Print(BOTPRINT_FATAL, "ichatdata table full; couldn't load chat %s from %s\n", chatName, file);
            return 8;
        }
    }
    cs->chat = BotReadInitialChatFile(file, chatName);
    if (!cs->chat) {
        BotImport_Print(BOTPRINT_FATAL, "couldn't load chat %s from %s\n", chatName, file);
        return 8;
    }
    if (shared) {
        ChatCacheEntry *entry = (ChatCacheEntry *)BotMemAllocCleared((int)sizeof(ChatCacheEntry));
        if (entry) {
            entry->chat = cs->chat;
            J_strncpyz(entry->filename, file, sizeof(entry->filename));
            J_strncpyz(entry->chatname, chatName, sizeof(entry->chatname));
            ichatdata[avail] = entry;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Sending and taking

void BotStripTildes(char *text)
{
    for (char *p = text; *p;) {
        if (*p == '~') {
            memmove(p, p + 1, strlen(p + 1) + 1);
            if (*p)
                p++;   // the character that moved in stays, even a tilde
        } else {
            p++;
        }
    }
}

int BotChatMessageLength(int handle)
{
    BotChatState *cs = BotChatStateLookup(handle);
    return cs ? (int)strlen(cs->pending) : 0;
}

void BotSendChat(int handle, int client, int sendType)
{
    BotChatState *cs = BotChatStateLookup(handle);
    if (!cs || !cs->pending[0])
        return;
    BotStripTildes(cs->pending);
    if (LibVarReadValue("bot_testichat")) {
        BotImport_Print(BOTPRINT_MESSAGE, "%s\n", cs->pending);
        cs->pending[0] = 0;
        return;
    }
    char command[MAX_MESSAGE_SIZE + 64];
    switch (sendType) {
    case CHAT_SEND_TEAM:
        snprintf(command, sizeof(command), "say_team %s", cs->pending);
        break;
    case CHAT_SEND_TELL:
        snprintf(command, sizeof(command), "tell %d %s", client, cs->pending);
        break;
    default:
        snprintf(command, sizeof(command), "say %s", cs->pending);
        break;
    }
    BotActionCommand(cs->client, command);
    cs->pending[0] = 0;
}

void BotTakeChatMessage(int handle, char *buffer, int size)
{
    BotChatState *cs = BotChatStateLookup(handle);
    if (!cs)
        return;
    BotStripTildes(cs->pending);
    if (buffer && size > 0) {
        strncpy(buffer, cs->pending, (size_t)size - 1);
        buffer[size - 1] = 0;
    }
    cs->pending[0] = 0;
}

// ---------------------------------------------------------------------------
// Set-up and shutdown

int BotChatSetup(void)
{
    chatSynonyms = BotReadSynonymFile(LibVarRegisterString("synfile", "syn.c"));
    chatRandomStrings = BotReadRandomFile(LibVarRegisterString("rndfile", "rnd.c"));
    chatMatchTemplates = BotReadMatchFile(LibVarRegisterString("matchfile", "match.c"));
    if (!LibVarRegisterValue("nochat", "0"))
        chatReplyChats = BotReadReplyChatFile(LibVarRegisterString("rchatfile", "rchat.c"));
    BotMessageHeapCreate();
    return 0;
}

void BotChatShutdown(void)
{
    for (int h = 1; h <= MAX_CHATSTATES; h++) {
        if (botchatstates[h])
            BotChatStateFree(h);
    }
    for (int i = 0; i < MAX_ICHATDATA; i++) {
        if (!ichatdata[i])
            continue;
        BotMemFree(ichatdata[i]->chat);
        BotMemFree(ichatdata[i]);
        ichatdata[i] = nullptr;
    }
    // All of these are hunk blocks: released here, gone with the hunk.
    if (messageHeap)
        BotMemFree(messageHeap);
    messageHeap = nullptr;
    freeMessages = nullptr;
    BotFreeTemplates(chatMatchTemplates);
    chatMatchTemplates = nullptr;
    if (chatRandomStrings)
        BotMemFree(chatRandomStrings);
    chatRandomStrings = nullptr;
    if (chatSynonyms)
        BotMemFree(chatSynonyms);
    chatSynonyms = nullptr;
    BotFreeReplyChats(chatReplyChats);
    chatReplyChats = nullptr;
}
