// The structure reader and writer: fills a fixed-layout record from a
// brace-enclosed list of "field value" pairs in a precompiler source, by a
// table of field descriptors, and prints a record in the same syntax.  The
// item and weapon configurations are read through it.
#pragma once

#include <stdio.h>

#include "botlib/bl_local.h"

// Field kinds (the low byte of FieldDescriptor::type).
enum {
    FIELD_CHAR = 1,       // one byte
    FIELD_INT = 2,        // 4 bytes, 16-bit values
    FIELD_FLOAT = 3,      // 4 bytes
    FIELD_STRING = 4,     // MAX_STRINGFIELD characters
    FIELD_NONE = 5,       // reads nothing
    FIELD_STRUCT = 6,     // a nested record of the sub-structure's size
    FIELD_KIND_MASK = 0xff,
    FIELD_IS_ARRAY = 0x100,
    FIELD_IS_BOUNDED = 0x200,
    FIELD_IS_UNSIGNED = 0x400,
    MAX_STRINGFIELD = 80,
};

struct StructDescriptor;

struct FieldDescriptor {
    const char *name;     // null ends a table; compared case-sensitively
    int offset;           // in bytes
    int type;             // FIELD_* kind and flags
    int maxarray;         // with FIELD_IS_ARRAY
    float floatmin, floatmax;                // with FIELD_IS_BOUNDED
    const StructDescriptor *substruct;       // with FIELD_STRUCT
};

struct StructDescriptor {
    int size;
    const FieldDescriptor *fields;
};

// 1, or 0 after a source error (what was stored before it stays).  Fields
// that do not appear keep what the record held.
int StructReadFields(PrecompSource *source, const StructDescriptor *def, void *record);
// 1, or 0 when a write fails.
int StructWriteFields(FILE *fp, const StructDescriptor *def, const void *record, int depth);
int StructWriteRecord(FILE *fp, const StructDescriptor *def, const void *record);

const FieldDescriptor *StructLookupField(const FieldDescriptor *fields, const char *name);
int StructParseNumber(PrecompSource *source, const FieldDescriptor *fd, void *out);
int StructParseChar(PrecompSource *source, const FieldDescriptor *fd, void *out);
int StructParseString(PrecompSource *source, const FieldDescriptor *fd, void *out);
int StructPutTabs(FILE *fp, int count);
int StructPutFloat(FILE *fp, float value);
