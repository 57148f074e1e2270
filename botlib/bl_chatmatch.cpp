// The chat AI's text work: white-space squeezing, substring and whole-word
// search, synonym replacement, template matching, and the composition of
// initial and reply chats into a chat state's pending message.  All texts
// live in fixed MAX_MESSAGE_SIZE buffers; nothing here allocates.
#include "botlib/bl_chat.h"
#include "botlib/bl_libvar.h"
#include "botlib/bl_main.h"
#include "botlib/bl_local.h"
#include "botlib/bl_aas.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------------------
// Word helpers

int BotIsGapChar(int c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return 0;
    return !(c && strchr("'()+,-./:=?[]_", c));
}

static int Chat_IsWordSeparator(int c)
{
    return c == ' ' || c == '.' || c == ',' || c == '!';
}

static int Chat_CharsEqual(int a, int b, int caseSensitive)
{
    if (caseSensitive)
        return a == b;
    return toupper((unsigned char)a) == toupper((unsigned char)b);
}

void BotSqueezeWhiteSpace(char *text)
{
    char *src = text, *dst = text;
    while (*src && BotIsGapChar((unsigned char)*src))
        src++;
    while (*src) {
        if (!BotIsGapChar((unsigned char)*src)) {
            *dst++ = *src++;
            continue;
        }
        while (*src && BotIsGapChar((unsigned char)*src))
            src++;
        if (*src)
            *dst++ = ' ';
    }
    *dst = 0;
}

int BotFindSubstring(const char *text, const char *part, int caseSensitive)
{
    if (!text || !part)
        return -1;
    int lt = (int)strlen(text), lp = (int)strlen(part);
    for (int i = 0; i <= lt - lp; i++) {
        int j = 0;
        while (j < lp && Chat_CharsEqual(text[i + j], part[j], caseSensitive))
            j++;
        if (j == lp)
            return i;
    }
    return -1;
}

// The word's characters at p, followed by the end or a separator.
static int Chat_WholeWordAt(const char *p, const char *word, int caseSensitive)
{
    int i = 0;
    for (; word[i]; i++) {
        if (!p[i] || !Chat_CharsEqual(p[i], word[i], caseSensitive))
            return 0;
    }
    return !p[i] || Chat_IsWordSeparator((unsigned char)p[i]);
}

char *BotFindWholeWord(char *text, const char *word, int caseSensitive)
{
    int lt = (int)strlen(text), lw = (int)strlen(word);
    if (lt < lw)
        return nullptr;
    char *p = text;
    for (int tries = 0; tries <= lt - lw; tries++) {
        if (Chat_WholeWordAt(p, word, caseSensitive))
            return p;
        // The next try is right after the next separator behind p.
        char *q = p + 1;
        while (*q && !Chat_IsWordSeparator((unsigned char)*q))
            q++;
        if (!*q)
            return nullptr;
        p = q + 1;
    }
    return nullptr;
}

// Replaces length characters at p by the replacement within the text's
// MAX_MESSAGE_SIZE buffer: 0 (and nothing changed) when it would not fit.
static int Chat_ReplaceAt(char *text, char *p, int length, const char *replacement)
{
    int lr = (int)strlen(replacement);
    int total = (int)strlen(text);
    if (total - length + lr > MAX_MESSAGE_SIZE - 1)
        return 0;
    memmove(p + lr, p + length, strlen(p + length) + 1);
    memcpy(p, replacement, (size_t)lr);
    return 1;
}

void BotReplaceWholeWord(char *text, const char *word, const char *replacement)
{
    int lw = (int)strlen(word), lr = (int)strlen(replacement);
    if (!lw)
        return;
    char *str = BotFindWholeWord(text, word, 0);
    while (str) {
        // Inside an occurrence of the replacement: left alone.
        int inside = 0;
        for (char *rep = BotFindWholeWord(text, replacement, 0); rep && rep <= str;
             rep = *rep ? BotFindWholeWord(rep + 1, replacement, 0) : nullptr) {
            if (rep + lr > str) {
                inside = 1;
                break;
            }
        }
        char *resume;
        if (inside || !Chat_ReplaceAt(text, str, lw, replacement))
            resume = str + (inside ? lr : lw);
        else
            resume = str + lr;
        if (resume > text + strlen(text))
            break;
        str = BotFindWholeWord(resume, word, 0);
    }
}

void BotApplySynonyms(char *text, int context)
{
    if (!text)
        return;
    for (SynonymSet *set = chatSynonyms; set; set = set->next) {
        if (!(set->context & context) || !set->entries)
            continue;
        for (SynonymEntry *e = set->entries->next; e; e = e->next)
            BotReplaceWholeWord(text, e->text, set->entries->text);
    }
}

void BotApplyReplySynonyms(char *text, int context)
{
    char *p = text;
    while (*p) {
        if ((signed char)*p <= 32) {
            p++;
            continue;
        }
        int replaced = 0;
        for (SynonymSet *set = chatSynonyms; set && !replaced; set = set->next) {
            if (!(set->context & context) || !set->entries)
                continue;
            if (Chat_WholeWordAt(p, set->entries->text, 0))
                continue;
            for (SynonymEntry *e = set->entries->next; e; e = e->next) {
                if (Chat_WholeWordAt(p, e->text, 0)) {
                    Chat_ReplaceAt(text, p, (int)strlen(e->text), set->entries->text);
                    replaced = 1;
                    break;
                }
            }
        }
        while (*p && (signed char)*p > 32)
            p++;
    }
}

void BotPickRandomSynonyms(char *text, int context)
{
    for (SynonymSet *set = chatSynonyms; set; set = set->next) {
        if (!(set->context & context))
            continue;
        float w = BotRandomFraction() * set->totalweight;
        if (w == 0)
            continue;
        float sum = 0;
        SynonymEntry *chosen = nullptr;
        for (SynonymEntry *e = set->entries; e; e = e->next) {
            sum += e->weight;
            if (sum > w) {
                chosen = e;
                break;
            }
        }
        if (!chosen)
            continue;
        for (SynonymEntry *e = set->entries; e; e = e->next) {
            if (e != chosen)
                BotReplaceWholeWord(text, e->text, chosen->text);
        }
    }
}

// ---------------------------------------------------------------------------
// Template matching

// An offset of 128 or beyond cannot be stored in the record's byte.
static void Match_SetOffset(BotMatchRecord *match, int variable, int offset)
{
    match->variables[variable].offset = offset < 128 ? (signed char)offset : (signed char)-1;
}

int BotTemplateMatches(const TemplateElement *elements, BotMatchRecord *match)
{
    const char *text = match->text;
    int pos = 0;
    int open = -1;       // the open variable
    int openStart = 0;   // where it started
    for (const TemplateElement *e = elements; e; e = e->next) {
        if (e->kind == TEMPLATE_VARIABLE) {
            Match_SetOffset(match, e->variable, pos);
            open = e->variable;
            openStart = pos;
            continue;
        }
        const TemplateAlternative *accepted = nullptr;
        for (const TemplateAlternative *a = e->alternatives; a; a = a->next) {
            if (!a->text[0]) {
                accepted = a;   // optional: accepted without moving
                break;
            }
            int found = BotFindSubstring(text + pos, a->text, 0);
            if (found < 0)
                continue;
            if (open >= 0) {
                if (match->variables[open].offset >= 0)
                    match->variables[open].length = pos + found - openStart;
                pos += found;
                open = -1;
                accepted = a;
                break;
            }
            if (found == 0) {
                accepted = a;
                break;
            }
        }
        if (!accepted)
            return 0;
        pos += (int)strlen(accepted->text);
    }
    if (open >= 0) {
        if (match->variables[open].offset >= 0)
            match->variables[open].length = (int)strlen(text + openStart);
        return 1;
    }
    return text[pos] == 0;
}

int BotFindTemplateMatch(const char *text, BotMatchRecord *match, int context)
{
    if (!text || !match)
        return 0;
    J_strncpyz(match->text, text, MAX_MESSAGE_SIZE);
    int length = (int)strlen(match->text);
    while (length > 0 && match->text[length - 1] == '\n')
        match->text[--length] = 0;
    for (MatchTemplate *t = chatMatchTemplates; t; t = t->next) {
        if (!(t->context & context))
            continue;
        for (int i = 0; i < MAX_MATCHVARIABLES; i++)
            match->variables[i].offset = -1;
        if (BotTemplateMatches(t->elements, match)) {
            match->type = t->type;
            match->subtype = t->subtype;
            return 1;
        }
    }
    return 0;
}

// The variable's text, kept inside the record's text whatever the record
// holds (it may come from the game module).
static void Match_VariableText(const BotMatchRecord *match, int variable, char *buffer, int size)
{
    buffer[0] = 0;
    int offset = match->variables[variable].offset;
    if (offset < 0)
        return;
    int length = match->variables[variable].length;
    int room = (int)strnlen(match->text + offset, (size_t)(MAX_MESSAGE_SIZE - offset));
    if (length > room)
        length = room;
    if (length > size - 1)
        length = size - 1;
    if (length < 0)
        length = 0;
    memcpy(buffer, match->text + offset, (size_t)length);
    buffer[length] = 0;
}

void BotMatchVariable(const BotMatchRecord *match, int variable, char *buffer, int size)
{
    if (!buffer || size < 1)
        return;
    if (variable < 0 || variable >= MAX_MATCHVARIABLES) {
        BotImport_Print(BOTPRINT_FATAL, "BotMatchVariable: variable out of range\n");
        buffer[0] = 0;
        return;
    }
    Match_VariableText(match, variable, buffer, size);
}

// ---------------------------------------------------------------------------
// Composition

static ChatType *Chat_FindType(const BotChatState *cs, const char *type)
{
    if (!cs->chat || !type)
        return nullptr;
    for (ChatType *t = cs->chat->types; t; t = t->next) {
        if (!Str_CompareNoCase(t->name, type))
            return t;
    }
    return nullptr;
}

static int Chat_PickIndex(int n)
{
    int index = (int)(BotRandomFraction() * (float)n);
    return index >= n ? n - 1 : index;
}

// One of the lines available now, drawn uniformly; null when none is.
static ChatLine *Chat_PickAvailable(ChatLine *lines, float now)
{
    int available = 0;
    for (ChatLine *l = lines; l; l = l->next) {
        if (l->time <= now)
            available++;
    }
    if (!available)
        return nullptr;
    int index = Chat_PickIndex(available);
    for (ChatLine *l = lines; l; l = l->next) {
        if (l->time > now)
            continue;
        if (index-- == 0)
            return l;
    }
    return nullptr;
}

int BotInitialChatCount(int handle, const char *type)
{
    BotChatState *cs = BotChatStateLookup(handle);
    if (!cs)
        return 0;
    ChatType *t = Chat_FindType(cs, type);
    if (!t)
        return 0;
    if (LibVarReadValue("bot_testichat")) {
        BotImport_Print(BOTPRINT_MESSAGE, "%s has %d chat lines\n", type, t->count);
        BotImport_Print(BOTPRINT_MESSAGE, "-------------------\n");
    }
    return t->count;
}

ChatLine *BotPickInitialLine(BotChatState *cs, const char *type)
{
    ChatType *t = Chat_FindType(cs, type);
    if (!t || !t->lines)
        return nullptr;
    float now = AAS_CurrentTime();
    ChatLine *line = Chat_PickAvailable(t->lines, now);
    if (line) {
        line->time = now + 20;
        return line;
    }
    // None available: the one used longest ago, its time left alone.
    ChatLine *oldest = t->lines;
    for (ChatLine *l = t->lines; l; l = l->next) {
        if (l->time < oldest->time)
            oldest = l;
    }
    return oldest;
}

// Appends the caller's variable texts to the record's text in order 0 to 7,
// each variable set to where its text went (cut at the record's end).
static void Chat_AppendVariables(BotMatchRecord *match, const char *const vars[MAX_MATCHVARIABLES])
{
    for (int i = 0; i < MAX_MATCHVARIABLES; i++) {
        if (!vars[i])
            continue;
        int offset = (int)strlen(match->text);
        int length = (int)strlen(vars[i]);
        if (offset + length > MAX_MESSAGE_SIZE - 1)
            length = MAX_MESSAGE_SIZE - 1 - offset;
        memcpy(match->text + offset, vars[i], (size_t)length);
        match->text[offset + length] = 0;
        Match_SetOffset(match, i, offset);
        match->variables[i].length = length;
    }
}

void BotComposeInitialChat(int handle, const char *type, int matchContext, const char *v0, const char *v1,
                           const char *v2, const char *v3, const char *v4, const char *v5, const char *v6,
                           const char *v7)
{
    BotChatState *cs = BotChatStateLookup(handle);
    if (!cs || !cs->chat)
        return;
    ChatLine *line = BotPickInitialLine(cs, type);
    if (!line)
        return;
    BotMatchRecord match;
    memset(&match, 0, sizeof(match));
    const char *vars[MAX_MATCHVARIABLES] = {v0, v1, v2, v3, v4, v5, v6, v7};
    Chat_AppendVariables(&match, vars);
    BotExpandChatText(cs, line->text, matchContext, &match, 0, 0);
}

static int Chat_KeyHolds(const ReplyChatKey *key, const BotChatState *cs, BotMatchRecord *work)
{
    if (key->flags & KEY_BOT_NAME)
        return BotFindSubstring(work->text, cs->name, 0) >= 0;
    if (key->flags & KEY_NAME_LIST)
        return BotFindSubstring(key->text, cs->name, 0) >= 0;
    if (key->flags & KEY_FEMALE)
        return cs->gender == CHAT_GENDER_FEMALE;
    if (key->flags & KEY_MALE)
        return cs->gender == CHAT_GENDER_MALE;
    if (key->flags & KEY_NEUTER)
        return cs->gender == CHAT_GENDER_NEUTER;
    if (key->flags & KEY_TEMPLATE)
        return BotTemplateMatches(key->elements, work);
    if (key->flags & KEY_WORD)
        return BotFindWholeWord(work->text, key->text, 0) != nullptr;
    return 0;
}

int BotComposeReplyChat(int handle, const char *message, int matchContext, int variableContext, const char *v0,
                        const char *v1, const char *v2, const char *v3, const char *v4, const char *v5,
                        const char *v6, const char *v7)
{
    BotChatState *cs = BotChatStateLookup(handle);
    if (!cs)
        return 0;
    BotMatchRecord work, best;
    memset(&work, 0, sizeof(work));
    memset(&best, 0, sizeof(best));
    J_strncpyz(work.text, message ? message : "", MAX_MESSAGE_SIZE);
    // One working record serves every template key of every reply chat.
    ReplyChat *bestChat = nullptr;
    ChatLine *bestLine = nullptr;
    int bestPriority = -1;
    float now = AAS_CurrentTime();
    for (ReplyChat *rchat = chatReplyChats; rchat; rchat = rchat->next) {
        int rejected = 0, anyTrue = 0;
        for (const ReplyChatKey *key = rchat->keys; key; key = key->next) {
            int holds = Chat_KeyHolds(key, cs, &work);
            if (key->flags & KEY_MUST_HOLD) {
                if (!holds) {
                    rejected = 1;
                    break;
                }
            } else if (key->flags & KEY_MUST_FAIL) {
                if (holds) {
                    rejected = 1;
                    break;
                }
            } else if (holds) {
                anyTrue = 1;
            }
        }
        if (rejected || !anyTrue)
            continue;
        if (!(rchat->priority > (float)bestPriority) || !rchat->numchatmessages)
            continue;
        // A candidate whose lines were all used lately is passed over.
        ChatLine *line = Chat_PickAvailable(rchat->lines, now);
        if (!line)
            continue;
        bestChat = rchat;
        bestLine = line;
        best = work;
        bestPriority = (int)rchat->priority;
    }
    if (!bestChat)
        return 0;
    const char *vars[MAX_MATCHVARIABLES] = {v0, v1, v2, v3, v4, v5, v6, v7};
    Chat_AppendVariables(&best, vars);
    if (!LibVarReadValue("bot_testrchat")) {
        bestLine->time = now + 20;
        BotExpandChatText(cs, bestLine->text, matchContext, &best, variableContext, 1);
    } else {
        for (ChatLine *l = bestChat->lines; l; l = l->next) {
            BotExpandChatText(cs, l->text, matchContext, &best, variableContext, 1);
            BotStripTildes(cs->pending);
            BotImport_Print(BOTPRINT_MESSAGE, "%s\n", cs->pending);
        }
    }
    return 1;
}

int BotConstructChat(char *output, const char *line, int matchContext, const BotMatchRecord *match,
                     int variableContext, int reply)
{
    int len = 0;
    int again = 0;
    const char *p = line;
    output[0] = 0;
    while (*p) {
        if (*p != ESCAPE_CHAR) {
            if (len >= MAX_MESSAGE_SIZE - 1) {
                BotImport_Print(BOTPRINT_ERROR, "BotConstructChat: message \"%s\" too long\n", line);
                break;
            }
            output[len++] = *p++;
            continue;
        }
        char kind = p[1];
        if (kind != 'r' && kind != 'v') {
            BotImport_Print(BOTPRINT_FATAL, "BotConstructChat: message \"%s\" invalid escape char\n", line);
            p++;   // the character behind is ordinary text
            continue;
        }
        // The reference's name or number, up to its closing 0x01.
        const char *start = p + 2;
        const char *end = start;
        while (*end && *end != ESCAPE_CHAR)
            end++;
        char name[MAX_MESSAGE_SIZE];
        int nameLength = (int)(end - start) < MAX_MESSAGE_SIZE - 1 ? (int)(end - start) : MAX_MESSAGE_SIZE - 1;
        memcpy(name, start, (size_t)nameLength);
        name[nameLength] = 0;
        p = *end ? end + 1 : end;
        if (kind == 'r') {
            const char *text = BotPickRandomString(name);
            if (!text) {
                BotImport_Print(BOTPRINT_ERROR, "BotConstructChat: unknown random string %s\n", name);
                output[len] = 0;
                return 0;
            }
            int lt = (int)strlen(text);
            if (len + lt > MAX_MESSAGE_SIZE - 1) {
                BotImport_Print(BOTPRINT_ERROR, "BotConstructChat: message \"%s\" too long\n", line);
                output[len] = 0;
                return 0;
            }
            memcpy(output + len, text, (size_t)lt);
            len += lt;
            again = 1;   // the inserted text may hold references of its own
        } else {
            int number = atoi(name);
            if (number < 0 || number >= MAX_MATCHVARIABLES) {
                BotImport_Print(BOTPRINT_ERROR, "BotConstructChat: message %s variable %d out of range\n", line,
                                number);
                output[len] = 0;
                return 0;
            }
            if (match->variables[number].offset < 0)
                continue;
            char value[MAX_MESSAGE_SIZE];
            Match_VariableText(match, number, value, sizeof(value));
            if (reply)
                BotApplyReplySynonyms(value, variableContext);
            else
                BotApplySynonyms(value, variableContext);
            int lv = (int)strlen(value);
            if (len + lv > MAX_MESSAGE_SIZE - 1) {
                BotImport_Print(BOTPRINT_ERROR, "BotConstructChat: message %s too long\n", line);
                output[len] = 0;
                return 0;
            }
            memcpy(output + len, value, (size_t)lv);
            len += lv;
        }
    }
    output[len] = 0;
    BotPickRandomSynonyms(output, matchContext);
    return again;
}

void BotExpandChatText(BotChatState *cs, const char *line, int matchContext, const BotMatchRecord *match,
                       int variableContext, int reply)
{
    char work[MAX_MESSAGE_SIZE];
    J_strncpyz(work, line, sizeof(work));
    for (int pass = 0; pass < 10; pass++) {
        if (!BotConstructChat(cs->pending, work, matchContext, match, variableContext, reply))
            return;
        J_strncpyz(work, cs->pending, sizeof(work));
    }
    BotImport_Print(BOTPRINT_WARNING, "too many expansions in chat message\n");
    BotImport_Print(BOTPRINT_WARNING, "%s\n", cs->pending);
}
