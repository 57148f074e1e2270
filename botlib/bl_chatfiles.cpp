// The chat data files: synonyms, random strings, match templates, reply
// chats and initial chats, all read through the precompiler from
// "botfiles".  Synonyms, random strings and initial chats are read twice:
// the first pass only adds up the room every record and text needs, the
// second reads into one block of exactly that size.
#include "botlib/bl_chat.h"
#include "botlib/bl_log.h"
#include "botlib/bl_main.h"

#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------------------
// Two-pass blocks: in the measuring pass base is null and nothing is
// written; Take hands out null then.

struct ChatPool {
    byte *base;
    int used;
};

static void *Pool_Take(ChatPool *pool, int size)
{
    size = (size + 3) & ~3;   // keep records aligned
    void *p = pool->base ? pool->base + pool->used : nullptr;
    pool->used += size;
    return p;
}

static char *Pool_String(ChatPool *pool, const char *text)
{
    int length = (int)strlen(text);
    char *p = (char *)Pool_Take(pool, length + 1);
    if (p)
        memcpy(p, text, (size_t)length + 1);
    return p;
}

// Frees every record of a list linked through next.
template <typename T>
static void Chat_FreeChain(T *node)
{
    while (node) {
        T *next = node->next;
        BotMemFree(node);
        node = next;
    }
}

static PrecompSource *Chat_Open(const char *filename)
{
    PC_SetScriptFolder("botfiles");
    PrecompSource *source = PC_OpenSourceFile(filename);
    if (!source)
        BotImport_Print(BOTPRINT_ERROR, "counldn't load %s\n", filename);
    return source;
}

// ---------------------------------------------------------------------------
// Chat lines

int BotReadChatLine(PrecompSource *source, char *text)
{
    ScriptToken token;
    text[0] = 0;
    for (;;) {
        if (!PC_RequireToken(source, &token))
            return 0;
        int length = (int)strlen(text);
        if (token.type == TOKEN_STRING) {
            Script_StripQuotes(token.text);
            if (length + (int)strlen(token.text) > MAX_MESSAGE_SIZE - 1) {
                PC_ReportSourceError(source, "chat message too long\n");
                return 0;
            }
            strcat(text, token.text);
        } else if ((token.type == TOKEN_NUMBER && !(token.subtype & TOKEN_FLOAT)) || token.type == TOKEN_NAME) {
            char reference[MAX_TOKEN + 8];
            if (token.type == TOKEN_NUMBER)
                snprintf(reference, sizeof(reference), "%cv%ld%c", ESCAPE_CHAR, (long)token.intval, ESCAPE_CHAR);
            else
                snprintf(reference, sizeof(reference), "%cr%s%c", ESCAPE_CHAR, token.text, ESCAPE_CHAR);
            if (length > MAX_MESSAGE_SIZE - 7 || length + (int)strlen(reference) > MAX_MESSAGE_SIZE - 1) {
                PC_ReportSourceError(source, "chat message too long\n");
                return 0;
            }
            strcat(text, reference);
        } else {
            PC_ReportSourceError(source, "unknown message component %s\n", token.text);
            return 0;
        }
        if (PC_AcceptString(source, ";"))
            return 1;
        if (!PC_RequireString(source, ","))
            return 0;
    }
}

static ChatLine *Pool_ChatLine(ChatPool *pool, const char *text)
{
    ChatLine *line = (ChatLine *)Pool_Take(pool, (int)sizeof(ChatLine));
    char *copy = Pool_String(pool, text);
    if (line) {
        line->text = copy;
        line->time = -40;
    }
    return line;
}

// ---------------------------------------------------------------------------
// Synonyms

static int Synonym_Pass(PrecompSource *source, ChatPool *pool, SynonymSet **out)
{
    ScriptToken token;
    int levels[MAX_CONTEXT_LEVELS];
    int depth = 0;
    int context = 0;
    SynonymSet *last = nullptr;
    *out = nullptr;
    while (PC_NextToken(source, &token)) {
        if (token.type == TOKEN_NUMBER) {
            levels[depth++] = (int)token.intval;
            context |= (int)token.intval;
            if (depth >= MAX_CONTEXT_LEVELS) {
                PC_ReportSourceError(source, "more than 32 context levels");
                return 0;
            }
            if (!PC_RequireString(source, "{"))
                return 0;
        } else if (!strcmp(token.text, "}")) {
            if (depth <= 0) {
                PC_ReportSourceError(source, "too many }");
                return 0;
            }
            context &= ~levels[--depth];
        } else if (!strcmp(token.text, "[")) {
            SynonymSet *set = (SynonymSet *)Pool_Take(pool, (int)sizeof(SynonymSet));
            SynonymEntry *lastEntry = nullptr;
            int count = 0;
            if (set)
                set->context = context;
            for (;;) {
                if (!PC_RequireString(source, "(") || !PC_RequireType(source, TOKEN_STRING, 0, &token))
                    return 0;
                Script_StripQuotes(token.text);
                if (!token.text[0]) {
                    PC_ReportSourceError(source, "empty string");
                    return 0;
                }
                SynonymEntry *entry = (SynonymEntry *)Pool_Take(pool, (int)sizeof(SynonymEntry));
                char *text = Pool_String(pool, token.text);
                if (!PC_RequireString(source, ",") || !PC_RequireType(source, TOKEN_NUMBER, 0, &token) ||
                    !PC_RequireString(source, ")"))
                    return 0;
                if (entry) {
                    entry->text = text;
                    entry->weight = (float)token.floatval;
                    set->totalweight += entry->weight;
                    if (lastEntry)
                        lastEntry->next = entry;
                    else
                        set->entries = entry;
                    lastEntry = entry;
                }
                count++;
                if (PC_AcceptString(source, "]"))
                    break;
                if (!PC_RequireString(source, ","))
                    return 0;
            }
            if (count < 2) {
                PC_ReportSourceError(source, "synonym must have at least two entries\n");
                return 0;
            }
            if (set) {
                if (last)
                    last->next = set;
                else
                    *out = set;
                last = set;
            }
        } else if (token.type == TOKEN_PUNCTUATION) {
            PC_ReportSourceError(source, "unexpected %s", token.text);
            return 0;
        }
        // Strings, names and literals between the items are skipped.
    }
    if (depth > 0) {
        PC_ReportSourceError(source, "missing }");
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Random strings

static int Random_Pass(PrecompSource *source, ChatPool *pool, RandomStringSet **out)
{
    ScriptToken token;
    RandomStringSet *last = nullptr;
    char line[MAX_MESSAGE_SIZE];
    *out = nullptr;
    while (PC_NextToken(source, &token)) {
        if (token.type != TOKEN_NAME) {
            PC_ReportSourceError(source, "unknown random %s", token.text);
            return 0;
        }
        RandomStringSet *set = (RandomStringSet *)Pool_Take(pool, (int)sizeof(RandomStringSet));
        char *name = Pool_String(pool, token.text);
        if (set)
            set->name = name;
        if (!PC_RequireString(source, "=") || !PC_RequireString(source, "{"))
            return 0;
        while (!PC_AcceptString(source, "}")) {
            if (!BotReadChatLine(source, line))
                return 0;
            RandomStringEntry *entry = (RandomStringEntry *)Pool_Take(pool, (int)sizeof(RandomStringEntry));
            char *text = Pool_String(pool, line);
            if (entry) {
                entry->text = text;
                entry->next = set->entries;
                set->entries = entry;
                set->count++;
            }
        }
        if (set) {
            if (last)
                last->next = set;
            else
                *out = set;
            last = set;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Initial chats

struct InitialChatPass {
    const char *chatName;
    int found;
};

static int InitialChat_Pass(PrecompSource *source, ChatPool *pool, InitialChat **out, InitialChatPass *state)
{
    ScriptToken token;
    char line[MAX_MESSAGE_SIZE];
    // The head of the type list comes first in the block.
    InitialChat *chat = (InitialChat *)Pool_Take(pool, (int)sizeof(InitialChat));
    *out = chat;
    state->found = 0;
    while (PC_NextToken(source, &token)) {
        if (strcmp(token.text, "chat")) {
            PC_ReportSourceError(source, "unknown definition %s\n", token.text);
            return 0;
        }
        if (!PC_RequireType(source, TOKEN_STRING, 0, &token))
            return 0;
        Script_StripQuotes(token.text);
        if (!PC_RequireString(source, "{"))
            return 0;
        if (Str_CompareNoCase(token.text, state->chatName)) {
            for (int depth = 1; depth > 0;) {
                if (!PC_RequireToken(source, &token))
                    return 0;
                if (!strcmp(token.text, "{"))
                    depth++;
                else if (!strcmp(token.text, "}"))
                    depth--;
            }
            continue;
        }
        state->found = 1;
        for (;;) {
            if (!PC_RequireToken(source, &token))
                return 0;
            if (!strcmp(token.text, "}"))
                break;
            if (strcmp(token.text, "type")) {
                PC_ReportSourceError(source, "expected type found %s\n", token.text);
                return 0;
            }
            if (!PC_RequireType(source, TOKEN_STRING, 0, &token))
                return 0;
            Script_StripQuotes(token.text);
            if (!PC_RequireString(source, "{"))
                return 0;
            ChatType *type = (ChatType *)Pool_Take(pool, (int)sizeof(ChatType));
            if (type)
                J_strncpyz(type->name, token.text, sizeof(type->name));
            while (!PC_AcceptString(source, "}")) {
                if (!BotReadChatLine(source, line))
                    return 0;
                ChatLine *l = Pool_ChatLine(pool, line);
                if (l) {
                    l->next = type->lines;
                    type->lines = l;
                    type->count++;
                }
            }
            if (type) {
                type->next = chat->types;
                chat->types = type;
            }
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The two passes

// Reads the file twice through pass, the second time into one cleared block
// (hunk or heap) that starts with the first record: 1 with the result in
// *out (null for a file without records), or 0 after an error.
template <typename T, typename Pass>
static int Chat_ReadTwice(const char *filename, int hunk, Pass pass, T **out)
{
    *out = nullptr;
    PrecompSource *source = Chat_Open(filename);
    if (!source)
        return 0;
    ChatPool measure = {nullptr, 0};
    T *result = nullptr;
    int ok = pass(source, &measure, &result);
    PC_CloseSource(source);
    if (!ok)
        return 0;
    if (!measure.used)
        return 1;
    byte *block = (byte *)(hunk ? BotMemHunkAllocCleared(measure.used) : BotMemAllocCleared(measure.used));
    if (!block)
        return 0;
    source = Chat_Open(filename);
    ChatPool fill = {block, 0};
    if (!source || !pass(source, &fill, &result) || fill.used != measure.used) {
        // The file changed between the passes.
        if (source)
            PC_CloseSource(source);
        BotMemFree(block);
        return 0;
    }
    PC_CloseSource(source);
    *out = result;
    return 1;
}

SynonymSet *BotReadSynonymFile(const char *filename)
{
    SynonymSet *sets;
    if (!Chat_ReadTwice(filename, 1, Synonym_Pass, &sets))
        return nullptr;
    BotImport_Print(BOTPRINT_MESSAGE, "loaded %s\n", filename);
    return sets;
}

RandomStringSet *BotReadRandomFile(const char *filename)
{
    RandomStringSet *sets;
    if (!Chat_ReadTwice(filename, 1, Random_Pass, &sets))
        return nullptr;
    BotImport_Print(BOTPRINT_MESSAGE, "loaded %s\n", filename);
    return sets;
}

InitialChat *BotReadInitialChatFile(const char *filename, const char *chatName)
{
    InitialChatPass state = {chatName, 0};
    InitialChat *chat;
    auto pass = [&state, filename](PrecompSource *source, ChatPool *pool, InitialChat **out) {
        if (!InitialChat_Pass(source, pool, out, &state))
            return 0;
        if (!state.found) {
            BotImport_Print(BOTPRINT_ERROR, "couldn't find chat %s in %s\n", state.chatName, filename);
            return 0;
        }
        return 1;
    };
    if (!Chat_ReadTwice(filename, 0, pass, &chat) || !chat)
        return nullptr;
    BotImport_Print(BOTPRINT_MESSAGE, "loaded %s from %s\n", chatName, filename);
    if (botlibglobals.developer)
        BotCheckInitialChatLines(chat);
    return chat;
}

// ---------------------------------------------------------------------------
// Random-string lookup

const char *BotPickRandomString(const char *name)
{
    for (RandomStringSet *set = chatRandomStrings; set; set = set->next) {
        if (strcmp(set->name, name))
            continue;
        if (set->count <= 0)
            return nullptr;
        int index = (int)(BotRandomFraction() * (float)set->count);
        if (index >= set->count)
            index = set->count - 1;
        RandomStringEntry *entry = set->entries;
        while (index-- > 0 && entry->next)
            entry = entry->next;
        return entry->text;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Match templates

static TemplateElement *Template_NewElement(int kind)
{
    TemplateElement *e = (TemplateElement *)BotMemHunkAllocCleared((int)sizeof(TemplateElement));
    if (e)
        e->kind = kind;
    return e;
}

static TemplateAlternative *Template_NewAlternative(const char *text)
{
    int length = (int)strlen(text);
    TemplateAlternative *a = (TemplateAlternative *)BotMemHunkAllocCleared((int)sizeof(TemplateAlternative) + length + 1);
    if (a) {
        a->text = (char *)(a + 1);
        memcpy(a->text, text, (size_t)length + 1);
    }
    return a;
}

static int Template_HasEmptyAlternative(const TemplateElement *e)
{
    for (const TemplateAlternative *a = e->alternatives; a; a = a->next) {
        if (!a->text[0])
            return 1;
    }
    return 0;
}

int BotReadTemplateElements(PrecompSource *source, const char *endText, TemplateElement **out)
{
    ScriptToken token;
    TemplateElement *first = nullptr, *last = nullptr;
    int lastWasVariable = 0;
    *out = nullptr;
    for (;;) {
        if (!PC_NextToken(source, &token))
            break;   // the end of the file after a ",": the list ends
        TemplateElement *e = nullptr;
        if (token.type == TOKEN_NUMBER && !(token.subtype & TOKEN_FLOAT)) {
            if (token.intval > MAX_MATCHVARIABLES - 1) {
                PC_ReportSourceError(source, "can't have more than %d match variables\n", MAX_MATCHVARIABLES);
                goto failed;
            }
            if (lastWasVariable) {
                PC_ReportSourceError(source, "not allowed to have adjacent variables\n");
                goto failed;
            }
            e = Template_NewElement(TEMPLATE_VARIABLE);
            if (!e)
                goto failed;
            e->variable = (int)token.intval;
            lastWasVariable = 1;
        } else if (token.type == TOKEN_STRING) {
            e = Template_NewElement(TEMPLATE_STRING);
            if (!e)
                goto failed;
            TemplateAlternative *lastAlt = nullptr;
            for (;;) {
                Script_StripQuotes(token.text);
                TemplateAlternative *a = Template_NewAlternative(token.text);
                if (!a)
                    goto failed_element;
                if (lastAlt)
                    lastAlt->next = a;
                else
                    e->alternatives = a;
                lastAlt = a;
                if (!PC_AcceptString(source, "|"))
                    break;
                if (!PC_RequireType(source, TOKEN_STRING, 0, &token))
                    goto failed_element;
            }
            // An optional string does not separate two variables.
            if (!Template_HasEmptyAlternative(e))
                lastWasVariable = 0;
        } else {
            PC_ReportSourceError(source, "invalid token %s\n", token.text);
            goto failed;
        }
        if (last)
            last->next = e;
        else
            first = e;
        last = e;
        if (PC_AcceptString(source, endText))
            break;
        if (!PC_RequireString(source, ","))
            goto failed;
        continue;
    failed_element:
        BotFreeTemplateElements(e);
        goto failed;
    }
    *out = first;
    return 1;
failed:
    BotFreeTemplateElements(first);
    return 0;
}

void BotFreeTemplateElements(TemplateElement *elements)
{
    while (elements) {
        TemplateElement *next = elements->next;
        Chat_FreeChain(elements->alternatives);
        BotMemFree(elements);
        elements = next;
    }
}

void BotFreeTemplates(MatchTemplate *templates)
{
    while (templates) {
        MatchTemplate *next = templates->next;
        BotFreeTemplateElements(templates->elements);
        BotMemFree(templates);
        templates = next;
    }
}

MatchTemplate *BotReadMatchFile(const char *filename)
{
    PrecompSource *source = Chat_Open(filename);
    if (!source)
        return nullptr;
    MatchTemplate *first = nullptr, *last = nullptr;
    ScriptToken token;
    while (PC_NextToken(source, &token)) {
        if (token.type != TOKEN_NUMBER || !(token.subtype & TOKEN_INTEGER)) {
            PC_ReportSourceError(source, "expected integer, found %s\n", token.text);
            goto failed;
        }
        int context = (int)token.intval;
        if (!PC_RequireString(source, "{"))
            goto failed;
        for (;;) {
            if (!PC_NextToken(source, &token))
                goto done;   // the end of the file inside a block ends the file
            if (!strcmp(token.text, "}"))
                break;
            PC_PushBackToken(source, &token);
            MatchTemplate *t = (MatchTemplate *)BotMemHunkAllocCleared((int)sizeof(MatchTemplate));
            if (!t)
                goto failed;
            t->context = context;
            if (last)
                last->next = t;
            else
                first = t;
            last = t;
            if (!BotReadTemplateElements(source, "=", &t->elements) || !PC_RequireString(source, "(") ||
                !PC_RequireType(source, TOKEN_NUMBER, TOKEN_INTEGER, &token))
                goto failed;
            t->type = (int)token.intval;
            if (!PC_RequireString(source, ",") || !PC_RequireType(source, TOKEN_NUMBER, TOKEN_INTEGER, &token))
                goto failed;
            t->subtype = (int)token.intval;
            if (!PC_RequireString(source, ")") || !PC_RequireString(source, ";"))
                goto failed;
        }
    }
done:
    PC_CloseSource(source);
    BotImport_Print(BOTPRINT_MESSAGE, "loaded %s\n", filename);
    return first;
failed:
    PC_CloseSource(source);
    BotFreeTemplates(first);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Reply chats

static int Key_HasVariable(const ReplyChatKey *key)
{
    for (const TemplateElement *e = key->elements; e; e = e->next) {
        if (e->kind == TEMPLATE_VARIABLE)
            return 1;
    }
    return 0;
}

void BotWarnReplyKeys(PrecompSource *source, const ReplyChatKey *keys)
{
    for (const ReplyChatKey *key = keys; key; key = key->next) {
        if (!(key->flags & KEY_WORD))
            continue;
        if (key->flags & KEY_MUST_HOLD) {
            for (const ReplyChatKey *other = keys; other; other = other->next) {
                if (other == key || !(other->flags & KEY_TEMPLATE) || (other->flags & KEY_MUST_FAIL))
                    continue;
                int room = 0;
                for (const TemplateElement *e = other->elements; e && !room; e = e->next) {
                    if (e->kind == TEMPLATE_VARIABLE) {
                        room = 1;
                        break;
                    }
                    for (const TemplateAlternative *a = e->alternatives; a; a = a->next) {
                        if (BotFindSubstring(a->text, key->text, 0) >= 0) {
                            room = 1;
                            break;
                        }
                    }
                }
                if (!room)
                    PC_ReportSourceWarning(source,
                                           "one of the match templates does not leave space for the key %s with "
                                           "the & prefix",
                                           key->text);
            }
        }
        if (key->flags & KEY_MUST_FAIL) {
            for (const ReplyChatKey *other = keys; other; other = other->next) {
                if (other == key || (other->flags & KEY_MUST_FAIL))
                    continue;
                if (other->flags & KEY_WORD) {
                    if (BotFindSubstring(other->text, key->text, 0) >= 0)
                        PC_ReportSourceWarning(source, "the key %s with prefix ! is inside the key %s", key->text,
                                               other->text);
                } else if (other->flags & KEY_TEMPLATE) {
                    for (const TemplateElement *e = other->elements; e; e = e->next) {
                        for (const TemplateAlternative *a = e->alternatives; a; a = a->next) {
                            if (BotFindSubstring(a->text, key->text, 0) >= 0)
                                PC_ReportSourceWarning(source,
                                                       "the key %s with prefix ! is inside the match template "
                                                       "string %s",
                                                       key->text, a->text);
                        }
                    }
                }
            }
        }
    }
    int free = 0, templateVariables = 0, words = 0;
    for (const ReplyChatKey *key = keys; key; key = key->next) {
        if (key->flags & (KEY_MUST_HOLD | KEY_MUST_FAIL))
            continue;
        free = 1;
        if ((key->flags & KEY_TEMPLATE) && Key_HasVariable(key))
            templateVariables = 1;
        if (key->flags & KEY_WORD)
            words = 1;
    }
    if (!free)
        PC_ReportSourceWarning(source, "all keys have a & or ! prefix");
    if (templateVariables && words)
        PC_ReportSourceWarning(source,
                               "variables from the match template(s) could be invalid when outputting one of the "
                               "chat messages");
}

static char *Chat_HunkString(const char *text)
{
    int length = (int)strlen(text);
    char *copy = (char *)BotMemHunkAllocCleared(length + 1);
    if (copy)
        memcpy(copy, text, (size_t)length + 1);
    return copy;
}

static void Chat_FreeKeys(ReplyChatKey *key)
{
    while (key) {
        ReplyChatKey *next = key->next;
        if (key->text)
            BotMemFree(key->text);
        BotFreeTemplateElements(key->elements);
        BotMemFree(key);
        key = next;
    }
}

void BotFreeReplyChats(ReplyChat *chats)
{
    while (chats) {
        ReplyChat *next = chats->next;
        Chat_FreeKeys(chats->keys);
        Chat_FreeChain(chats->lines);
        BotMemFree(chats);
        chats = next;
    }
}

// One key after its optional prefix.
static int Reply_ReadKey(PrecompSource *source, ReplyChatKey *key)
{
    ScriptToken token;
    if (PC_AcceptString(source, "name")) {
        key->flags |= KEY_BOT_NAME;
    } else if (PC_AcceptString(source, "female")) {
        key->flags |= KEY_FEMALE;
    } else if (PC_AcceptString(source, "male")) {
        key->flags |= KEY_MALE;
    } else if (PC_AcceptString(source, "it")) {
        key->flags |= KEY_NEUTER;
    } else if (PC_AcceptString(source, "(")) {
        key->flags |= KEY_TEMPLATE;
        if (!BotReadTemplateElements(source, ")", &key->elements))
            return 0;
    } else if (PC_AcceptString(source, "<")) {
        key->flags |= KEY_NAME_LIST;
        char names[MAX_MESSAGE_SIZE] = "";
        for (;;) {
            if (!PC_RequireType(source, TOKEN_STRING, 0, &token))
                return 0;
            Script_StripQuotes(token.text);
            // Joined names past 255 characters are cut there.
            int length = (int)strlen(names);
            if (length && length < MAX_MESSAGE_SIZE - 1)
                names[length++] = '\\';
            names[length] = 0;
            strncat(names, token.text, (size_t)(MAX_MESSAGE_SIZE - 1 - length));
            if (PC_AcceptString(source, ">"))
                break;
            if (!PC_RequireString(source, ","))
                return 0;
        }
        key->text = Chat_HunkString(names);
    } else {
        key->flags |= KEY_WORD;
        if (!PC_RequireType(source, TOKEN_STRING, 0, &token))
            return 0;
        Script_StripQuotes(token.text);
        key->text = Chat_HunkString(token.text);
    }
    return 1;
}

ReplyChat *BotReadReplyChatFile(const char *filename)
{
    PrecompSource *source = Chat_Open(filename);
    if (!source)
        return nullptr;
    ReplyChat *chats = nullptr;
    ScriptToken token;
    char line[MAX_MESSAGE_SIZE];
    while (PC_NextToken(source, &token)) {
        if (strcmp(token.text, "[")) {
            PC_ReportSourceError(source, "expected [, found %s", token.text);
            goto failed;
        }
        ReplyChat *rchat = (ReplyChat *)BotMemHunkAllocCleared((int)sizeof(ReplyChat));
        if (!rchat)
            goto failed;
        rchat->next = chats;
        chats = rchat;
        while (!PC_AcceptString(source, "]")) {
            ReplyChatKey *key = (ReplyChatKey *)BotMemHunkAllocCleared((int)sizeof(ReplyChatKey));
            if (!key)
                goto failed;
            key->next = rchat->keys;
            rchat->keys = key;
            if (PC_AcceptString(source, "&"))
                key->flags |= KEY_MUST_HOLD;
            else if (PC_AcceptString(source, "!"))
                key->flags |= KEY_MUST_FAIL;
            if (!Reply_ReadKey(source, key))
                goto failed;
            PC_AcceptString(source, ",");
        }
        BotWarnReplyKeys(source, rchat->keys);
        if (!PC_RequireString(source, "=") || !PC_RequireType(source, TOKEN_NUMBER, 0, &token))
            goto failed;
        rchat->priority = (float)token.floatval;
        if (!PC_RequireString(source, "{"))
            goto failed;
        while (!PC_AcceptString(source, "}")) {
            if (!BotReadChatLine(source, line))
                goto failed;
            int length = (int)strlen(line);
            ChatLine *l = (ChatLine *)BotMemHunkAllocCleared((int)sizeof(ChatLine) + length + 1);
            if (!l)
                goto failed;
            l->text = (char *)(l + 1);
            memcpy(l->text, line, (size_t)length + 1);
            l->time = -40;
            l->next = rchat->lines;
            rchat->lines = l;
            rchat->numchatmessages++;
        }
    }
    PC_CloseSource(source);
    BotImport_Print(BOTPRINT_MESSAGE, "loaded %s\n", filename);
    if (botlibglobals.developer)
        BotCheckReplyChatLines(chats);
    if (!chats)
        BotImport_Print(BOTPRINT_MESSAGE, "no rchats\n");
    return chats;
failed:
    PC_CloseSource(source);
    BotFreeReplyChats(chats);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Integrity of chat lines (developer only)

struct MissingName {
    MissingName *next;
    char name[1];   // the rest of the block
};

static int BotNameInList(const MissingName *list, const char *name)
{
    for (; list; list = list->next) {
        if (!strcmp(list->name, name))
            return 1;
    }
    return 0;
}

static MissingName *BotCheckChatMessageIntegrety(const char *message, MissingName *list)
{
    for (const char *p = message; *p;) {
        if (*p != ESCAPE_CHAR) {
            p++;
            continue;
        }
        p++;
        if (*p == 'r') {
            const char *start = ++p;
            while (*p && *p != ESCAPE_CHAR)
                p++;
            char name[MAX_MESSAGE_SIZE];
            int length = (int)(p - start) < MAX_MESSAGE_SIZE - 1 ? (int)(p - start) : MAX_MESSAGE_SIZE - 1;
            memcpy(name, start, (size_t)length);
            name[length] = 0;
            if (*p)
                p++;
            if (!BotPickRandomString(name) && !BotNameInList(list, name)) {
                BotLogPrint("%s = {\"%s\"} //MISSING RANDOM\r\n", name, name);
                MissingName *entry = (MissingName *)BotMemAllocCleared((int)sizeof(MissingName) + length);
                if (entry) {
                    memcpy(entry->name, name, (size_t)length + 1);
                    entry->next = list;
                    list = entry;
                }
            }
        } else if (*p == 'v') {
            while (*p && *p != ESCAPE_CHAR)
                p++;
            if (!*p)
                break;
            p++;
        } else {
            BotImport_Print(BOTPRINT_FATAL, "BotCheckChatMessageIntegrety: message \"%s\" invalid escape char\n",
                            message);
        }
    }
    return list;
}

void BotCheckInitialChatLines(const InitialChat *chat)
{
    MissingName *list = nullptr;
    for (const ChatType *type = chat ? chat->types : nullptr; type; type = type->next) {
        for (const ChatLine *line = type->lines; line; line = line->next)
            list = BotCheckChatMessageIntegrety(line->text, list);
    }
    Chat_FreeChain(list);
}

void BotCheckReplyChatLines(const ReplyChat *chats)
{
    MissingName *list = nullptr;
    for (; chats; chats = chats->next) {
        for (const ChatLine *line = chats->lines; line; line = line->next)
            list = BotCheckChatMessageIntegrety(line->text, list);
    }
    Chat_FreeChain(list);
}
