// The structure reader and writer.
#include "botlib/bl_struct.h"

#include <string.h>

const FieldDescriptor *StructLookupField(const FieldDescriptor *fields, const char *name)
{
    for (const FieldDescriptor *fd = fields; fd && fd->name; fd++) {
        if (!strcmp(fd->name, name))
            return fd;
    }
    return nullptr;
}

int StructParseNumber(PrecompSource *source, const FieldDescriptor *fd, void *out)
{
    ScriptToken token;
    int kind = fd->type & FIELD_KIND_MASK;
    int negative = 0;
    if (!PC_RequireToken(source, &token))
        return 0;
    if (token.type == TOKEN_PUNCTUATION) {
        if (fd->type & FIELD_IS_UNSIGNED) {
            PC_ReportSourceError(source, "expected unsigned value, found %s", token.text);
            return 0;
        }
        if (strcmp(token.text, "-")) {
            PC_ReportSourceError(source, "unexpected punctuation %s", token.text);
            return 0;
        }
        negative = 1;
        if (!PC_RequireToken(source, &token))
            return 0;
    }
    if (token.type != TOKEN_NUMBER) {
        PC_ReportSourceError(source, "expected number, found %s", token.text);
        return 0;
    }
    if (token.subtype & TOKEN_FLOAT) {
        if (kind != FIELD_FLOAT) {
            PC_ReportSourceError(source, "unexpected float");
            return 0;
        }
        float value = (float)token.floatval;
        if (negative)
            value = -value;
        if ((fd->type & FIELD_IS_BOUNDED) && (value < fd->floatmin || value > fd->floatmax)) {
            PC_ReportSourceError(source, "float out of range [%f, %f]", fd->floatmin, fd->floatmax);
            return 0;
        }
        memcpy(out, &value, sizeof(value));
        return 1;
    }
    // Integers: the unsigned token value read as a whole number.
    long long value = (long long)token.intval;
    if (negative)
        value = -value;
    if (kind == FIELD_FLOAT) {
        if ((fd->type & FIELD_IS_BOUNDED) && ((float)value < fd->floatmin || (float)value > fd->floatmax)) {
            PC_ReportSourceError(source, "value %d out of range [%f, %f]", (int)value, fd->floatmin, fd->floatmax);
            return 0;
        }
        float f = (float)value;
        memcpy(out, &f, sizeof(f));
        return 1;
    }
    int unsignedField = fd->type & FIELD_IS_UNSIGNED;
    int low, high;
    if (kind == FIELD_CHAR) {
        low = unsignedField ? 0 : -128;
        high = unsignedField ? 255 : 127;
    } else {
        low = unsignedField ? 0 : -32768;
        high = unsignedField ? 65535 : 32767;
    }
    if (fd->type & FIELD_IS_BOUNDED) {
        if ((int)fd->floatmin > low)
            low = (int)fd->floatmin;
        if ((int)fd->floatmax < high)
            high = (int)fd->floatmax;
    }
    if (value < low || value > high) {
        PC_ReportSourceError(source, "value %d out of range [%d, %d]", (int)value, low, high);
        return 0;
    }
    if (kind == FIELD_CHAR) {
        char c = (char)value;
        memcpy(out, &c, 1);
    } else {
        int i = (int)value;
        memcpy(out, &i, sizeof(i));
    }
    return 1;
}

int StructParseChar(PrecompSource *source, const FieldDescriptor *fd, void *out)
{
    ScriptToken token;
    if (!PC_RequireToken(source, &token))
        return 0;
    if (token.type == TOKEN_LITERAL) {
        Script_StripSingleQuotes(&token);
        *(char *)out = token.text[0];
        return 1;
    }
    PC_PushBackToken(source, &token);
    return StructParseNumber(source, fd, out);
}

int StructParseString(PrecompSource *source, const FieldDescriptor *, void *out)
{
    ScriptToken token;
    if (!PC_RequireType(source, TOKEN_STRING, 0, &token))
        return 0;
    Script_StripQuotes(token.text);
    J_strncpyz((char *)out, token.text, MAX_STRINGFIELD);
    return 1;
}

static int Struct_ElementSize(const FieldDescriptor *fd)
{
    switch (fd->type & FIELD_KIND_MASK) {
    case FIELD_CHAR:
        return 1;
    case FIELD_INT:
    case FIELD_FLOAT:
        return 4;
    case FIELD_STRING:
        return MAX_STRINGFIELD;
    case FIELD_STRUCT:
        return fd->substruct ? fd->substruct->size : 0;
    default:
        return 0;
    }
}

static int Struct_ReadValue(PrecompSource *source, const FieldDescriptor *fd, byte *out)
{
    switch (fd->type & FIELD_KIND_MASK) {
    case FIELD_CHAR:
        return StructParseChar(source, fd, out);
    case FIELD_INT:
    case FIELD_FLOAT:
        return StructParseNumber(source, fd, out);
    case FIELD_STRING:
        return StructParseString(source, fd, out);
    case FIELD_STRUCT:
        if (!fd->substruct) {
            PC_ReportSourceError(source, "BUG: no sub structure defined");
            return 0;
        }
        return StructReadFields(source, fd->substruct, out);
    default:
        return 1;
    }
}

int StructReadFields(PrecompSource *source, const StructDescriptor *def, void *record)
{
    ScriptToken token;
    if (!PC_RequireString(source, "{"))
        return 0;
    for (;;) {
        if (!PC_RequireToken(source, &token))
            return 0;
        if (!strcmp(token.text, "}"))
            return 1;
        const FieldDescriptor *fd = StructLookupField(def->fields, token.text);
        if (!fd) {
            PC_ReportSourceError(source, "unknown structure field %s", token.text);
            return 0;
        }
        byte *out = (byte *)record + fd->offset;
        if (!(fd->type & FIELD_IS_ARRAY)) {
            if (!Struct_ReadValue(source, fd, out))
                return 0;
            continue;
        }
        if (!PC_RequireString(source, "{"))
            return 0;
        int size = Struct_ElementSize(fd);
        for (int num = 0;; num++) {
            // A comma after the last element the array holds must close it:
            // the record has no room for more.
            if (num >= fd->maxarray) {
                if (!PC_RequireString(source, "}"))
                    return 0;
                break;
            }
            if (PC_AcceptString(source, "}"))
                break;
            if (!Struct_ReadValue(source, fd, out + num * size))
                return 0;
            if (!PC_RequireToken(source, &token))
                return 0;
            if (!strcmp(token.text, "}"))
                break;
            if (strcmp(token.text, ",")) {
                PC_ReportSourceError(source, "expected a comma, found %s", token.text);
                return 0;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Writing

int StructPutTabs(FILE *fp, int count)
{
    for (int i = 0; i < count; i++) {
        if (fprintf(fp, "\t") < 0)
            return 0;
    }
    return 1;
}

int StructPutFloat(FILE *fp, float value)
{
    char text[128];
    snprintf(text, sizeof(text), "%f", value);
    int l = (int)strlen(text);
    // Trailing zeros go, and the point when it is reached; never below one
    // character.
    while (l > 1 && text[l - 1] == '0')
        text[--l] = 0;
    if (l > 1 && text[l - 1] == '.')
        text[--l] = 0;
    return fprintf(fp, "%s", text) >= 0;
}

static int Struct_WriteValue(FILE *fp, const FieldDescriptor *fd, const byte *p, int depth)
{
    switch (fd->type & FIELD_KIND_MASK) {
    case FIELD_CHAR:
        return fprintf(fp, "%d", (int)*(const char *)p) >= 0;
    case FIELD_INT: {
        int i;
        memcpy(&i, p, sizeof(i));
        return fprintf(fp, "%d", i) >= 0;
    }
    case FIELD_FLOAT: {
        float f;
        memcpy(&f, p, sizeof(f));
        return StructPutFloat(fp, f);
    }
    case FIELD_STRING:
        return fprintf(fp, "\"%.*s\"", MAX_STRINGFIELD - 1, (const char *)p) >= 0;
    case FIELD_STRUCT:
        if (!fd->substruct)
            return 1;
        return StructWriteFields(fp, fd->substruct, p, depth + 1);
    default:
        return 1;
    }
}

int StructWriteFields(FILE *fp, const StructDescriptor *def, const void *record, int depth)
{
    if (!StructPutTabs(fp, depth) || fprintf(fp, "{\r\n") < 0)
        return 0;
    for (const FieldDescriptor *fd = def->fields; fd && fd->name; fd++) {
        if (!StructPutTabs(fp, depth + 1) || fprintf(fp, "%s\t", fd->name) < 0)
            return 0;
        const byte *p = (const byte *)record + fd->offset;
        if (fd->type & FIELD_IS_ARRAY) {
            int size = Struct_ElementSize(fd);
            if (fprintf(fp, "{") < 0)
                return 0;
            for (int i = 0; i < fd->maxarray; i++) {
                if (i > 0 && fprintf(fp, ",") < 0)
                    return 0;
                if (!Struct_WriteValue(fp, fd, p + i * size, depth))
                    return 0;
            }
            if (fprintf(fp, "}") < 0)
                return 0;
        } else if (!Struct_WriteValue(fp, fd, p, depth)) {
            return 0;
        }
        if (fprintf(fp, "\r\n") < 0)
            return 0;
    }
    return StructPutTabs(fp, depth) && fprintf(fp, "}\r\n") >= 0;
}

int StructWriteRecord(FILE *fp, const StructDescriptor *def, const void *record)
{
    return StructWriteFields(fp, def, record, 0);
}
