// The module compiler's conformance program: each command exercises one
// part of the C subset and returns an int (floats as bit patterns).  g++
// builds it into "jbselftestx86.dll" and jbcc into "jbselftest.jvm"; the
// tests run both on the same inputs, so g++ is the reference for every
// result the bytecode gives.  Nothing here may depend on behaviour C leaves
// undefined (signed overflow, shifts of 32 or more, division by zero),
// because there the two are allowed to differ.
#ifdef JB_BYTECODE
typedef int intptr_t;
#else
#include <stdint.h>
#include <string.h>
extern intptr_t (*jb_syscall)(intptr_t number, ...);
int jb_fbits(float f);
float jb_bitsf(int bits);
#endif

intptr_t ST_Main(int command, int a0, int a1, int a2);

enum { ST_WORDS = 8, ST_TEXT = 32 };

struct stInner {
    short s;
    char c;
    int values[3];
};

struct stRecord {
    int id;
    const char *name;
    float weight;
    stInner inner;
    unsigned char flags[5];
};

static stRecord records[4] = {
    {1, "alpha", 1.5f, {-2, 'x', {10, 20, 30}}, {1, 2, 3, 4, 255}},
    {2, "beta", -0.25f, {300, -5, {7}}, {9}},
    {3, "gamma\tdelta", 1000.0f},
};
static const char *const words[] = {"zero", "one", "two", "three", "four", "five", "six", "seven"};
static int squares[ST_WORDS] = {0, 1, 4, 9, 16, 25, 36, 49};
static char greeting[] = "hello, \"world\"\n";
static int *squarePointer = &squares[3];
static int counter = 100;
static unsigned int uzero;
static float fzero;
static int sideEffects;

static int Touch(int value)
{
    sideEffects = sideEffects * 10 + value;
    return value;
}

static int Fib(int n)
{
    return n < 2 ? n : Fib(n - 1) + Fib(n - 2);
}

static int Ackermann(int m, int n)
{
    if (m == 0)
        return n + 1;
    if (n == 0)
        return Ackermann(m - 1, 1);
    return Ackermann(m - 1, Ackermann(m, n - 1));
}

static int Length(const char *s)
{
    int n = 0;
    while (*s++)
        n++;
    return n;
}

static int Compare(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return (unsigned char)*a - (unsigned char)*b;
}

static void Copy(char *dst, const char *src, int size)
{
    int i;
    for (i = 0; i < size - 1 && src[i]; i++)
        dst[i] = src[i];
    dst[i] = 0;
}

static unsigned int Hash(const char *s)
{
    unsigned int h = 2166136261u;
    while (*s) {
        h = h ^ (unsigned char)*s++;
        h = h * 16777619u;
    }
    return h;
}

static int Integers(int a, int b, int c)
{
    int r = (a + b) * 3 - c;
    if (c != 0)
        r = r + a / c * 7 + a % c;
    if (b != 0)
        r = r ^ (a / b) ^ (a % b * 16);
    r = r + ((a & 0xff) | (b * 4 & 0x3f00)) - (~c & 0x7f);
    r = r + (a >> 3) + (-b >> 2);
    return r;
}

static int Unsigned(int a, int b, int c)
{
    unsigned int x = (unsigned int)a;
    unsigned int y = (unsigned int)b;
    unsigned int r = x * 2654435761u + y;
    if (y != 0)
        r = r + x / y + x % y;
    r = r + (x >> (c & 31)) + (y << (c & 15));
    if (x < y)
        r = r + 1;
    if (x >= y + 3)
        r = r + 2;
    if ((int)x < (int)y)
        r = r + 4;
    return (int)(r ^ uzero);
}

static int Narrowing(int a, int b, int c)
{
    char ch = (char)a;
    unsigned char uc = (unsigned char)a;
    short sh = (short)b;
    unsigned short us = (unsigned short)b;
    signed char sc;
    char buffer[8];
    short shorts[3];
    buffer[0] = (char)c;
    buffer[1] = (char)(c >> 8);
    shorts[1] = (short)(a + b);
    sc = (signed char)buffer[1];
    ch += 100;
    uc = (unsigned char)(uc + 200);
    return ch * 3 + uc * 5 + sh * 7 + us * 11 + sc * 13 + buffer[0] + shorts[1];
}

static int Floats(int a, int b, int c)
{
    float x = jb_bitsf(a);
    float y = jb_bitsf(b);
    float z = jb_bitsf(c);
    float r = (x * y + z) / (y - 0.5f) - x * 0.25f;
    r = r + -z;
    r = r * (float)(a & 7) + (float)c;
    r += 1.0f;
    r -= y / 3.0f;
    r *= 0.5f;
    return jb_fbits(r + fzero);
}

static int FloatCompare(int a, int b)
{
    float x = jb_bitsf(a);
    float y = jb_bitsf(b);
    int r = 0;
    if (x < y) r |= 1;
    if (x <= y) r |= 2;
    if (x > y) r |= 4;
    if (x >= y) r |= 8;
    if (x == y) r |= 16;
    if (x != y) r |= 32;
    if (!(x < y)) r |= 64;
    if (!(x >= y)) r |= 128;
    if (x) r |= 256;
    if (!y) r |= 512;
    r |= (x < y && y < 10.0f) << 10;
    r |= (x > y || x == 0.0f) << 11;
    r |= (x <= y ? 1 : 0) << 12;
    return r;
}

static int Conversions(int a, int b)
{
    float f = jb_bitsf(a);
    int i = (int)f;
    float g = (float)b;
    float h = (float)(char)b;
    unsigned char uc = (unsigned char)b;
    float k = uc;
    int m = (int)(f * 10.0f) / 3;
    return i * 31 + jb_fbits(g) + jb_fbits(h) + jb_fbits(k) + m;
}

static int Pointers(int a, int b)
{
    int values[ST_WORDS];
    int *p = values;
    int *end = values + ST_WORDS;
    int sum = 0;
    int i;
    for (i = 0; i < ST_WORDS; i++)
        values[i] = a * i + b;
    while (p < end) {
        sum += *p;
        p += 2;
    }
    p = &values[5];
    sum += *(p - 2) + p[-1] + (int)(end - p) * 100;
    sum += (int)(&values[7] - &values[1]);
    p = values;
    *p++ = 17;
    *++p = 19;
    sum += values[0] + values[1] + values[2] + *squarePointer + squarePointer[1];
    return sum;
}

static int Structs(int a, int b)
{
    stRecord local;
    stRecord *r = &records[a & 3];
    stInner *in;
    int sum = 0;
    int i;
    local = *r;
    local.id += b;
    local.inner.values[2] = b * 3;
    in = &local.inner;
    in->c = (char)(in->c + 1);
    records[3] = local;
    sum += records[3].id * 1000 + records[3].inner.values[2] + records[3].inner.c;
    sum += records[a & 3].inner.values[2];
    for (i = 0; i < 5; i++)
        sum += local.flags[i] * (i + 1);
    sum += local.inner.s;
    sum += (int)(local.weight * 4.0f);
    if (local.name)
        sum += Length(local.name);
    sum += (int)sizeof(stRecord) * 10000 + (int)sizeof(stInner) * 100;
    return sum;
}

static int Control(int a, int b)
{
    int r = 0;
    int i;
    int j;
    switch (a) {
    case 0:
        r += 1;
    case 1:
        r += 10;
        break;
    case 5:
    case 6:
        r += 100;
        break;
    case -3:
        r = -3;
        break;
    default:
        r += 1000;
    }
    for (i = 0; i < 10; i++) {
        if (i == b)
            continue;
        if (i * i > 40)
            break;
        r += i;
    }
    i = 0;
    do {
        r += 3;
        i++;
    } while (i < (b & 3));
    j = 0;
    while (1) {
        j++;
        if (j > 4)
            break;
    }
    r += j * 1000;
    r += a > 0 ? (b > 0 ? 7 : 8) : (b > 0 ? 9 : a == 0 ? 10 : 11);
    sideEffects = 0;
    if (Touch(1) && Touch(0) && Touch(2))
        r += 5;
    if (Touch(3) || Touch(4))
        r += 6;
    if (Touch(0) || Touch(5))
        r += 7;
    return r * 1000 + sideEffects % 1000;
}

static int Increments(int a, int b)
{
    int x = a;
    int y;
    int values[4];
    int *p = values;
    char c = (char)120;
    float f = 1.5f;
    unsigned char u = 250;
    values[0] = values[1] = values[2] = values[3] = b;
    y = x++;
    y += ++x;
    y += x--;
    y -= --x;
    *p++ += 5;
    (*p)++;
    p[1]--;
    ++*p;
    c += 10;
    c++;
    u += 10;
    f++;
    f += 0.25f;
    counter++;
    y = y + counter++;
    y = y + ++counter;
    y += (x = a * 2) + 1;
    y += x;
    return y * 7 + values[0] + values[1] * 3 + values[2] * 5 + values[3] * 9 + c + u + (int)(f * 4.0f);
}

static int Strings(int a, int b)
{
    char text[ST_TEXT];
    int r;
    Copy(text, words[a & 7], ST_TEXT);
    r = Length(text) * 100 + Compare(text, words[b & 7]);
    r += text[0] + Length(greeting) + greeting[7] + greeting[Length(greeting) - 1];
    r += '\t' + '\\' + '\'' + '\x41' + '\101' + '\0';
    r += Length("adjacent" " strings");
    r += Compare(records[2].name, "gamma\tdelta") == 0 ? 1000 : 0;
    return r + (int)(Hash(text) & 0xffff);
}

static int Globals(int a)
{
    int sum = 0;
    int i;
    for (i = 0; i < ST_WORDS; i++)
        sum += squares[i] * (i + a);
    sum += records[0].inner.values[1] + records[1].inner.values[0] + records[1].inner.values[1];
    sum += records[0].flags[4] + records[1].flags[0] + records[2].flags[0];
    sum += records[1].inner.s + records[1].inner.c + records[0].inner.c;
    sum += (int)(records[1].weight * 100.0f) + (int)records[2].weight;
    sum += records[2].inner.values[0] + (records[3].name == 0 ? 77 : 0);
    return sum;
}

static int Comma(int a, int b)
{
    int x;
    int y;
    int z;
    x = y = z = a;
    x += (y = b, z = y + 1, z * 2);
    for (y = 0, z = 10; y < z; y++, z--)
        x++;
    return x * 100 + y * 10 + z;
}

static int SystemCall(int a, int b)
{
    char text[ST_TEXT];
    Copy(text, "from the module", ST_TEXT);
    return (int)jb_syscall(1, a, b, text) + (int)jb_syscall(2, jb_fbits((float)a * 0.5f));
}

static int Locals(int a, int b)
{
    int values[4] = {a, b};
    float vec[3] = {1.0f, -2.0f};
    stInner inner = {(short)a, 'q', {b, b + 1}};
    char name[8] = "abc";
    return values[0] + values[1] * 3 + values[2] * 5 + values[3] * 7 + (int)(vec[0] * 10.0f) +
           (int)(vec[1] * 100.0f) + (int)vec[2] + inner.s + inner.c + inner.values[0] +
           inner.values[1] * 2 + inner.values[2] + name[0] + name[2] + name[3] + name[7];
}

intptr_t ST_Main(int command, int a0, int a1, int a2)
{
    switch (command) {
    case 0: return Integers(a0, a1, a2);
    case 1: return Unsigned(a0, a1, a2);
    case 2: return Narrowing(a0, a1, a2);
    case 3: return Floats(a0, a1, a2);
    case 4: return FloatCompare(a0, a1);
    case 5: return Conversions(a0, a1);
    case 6: return Pointers(a0, a1);
    case 7: return Structs(a0, a1);
    case 8: return Control(a0, a1);
    case 9: return Fib(a0 & 15) * 1000 + Ackermann(2, a1 & 7);
    case 10: return Increments(a0, a1);
    case 11: return Strings(a0, a1);
    case 12: return Globals(a0);
    case 13: return Comma(a0, a1);
    case 14: return SystemCall(a0, a1);
    case 15: return Locals(a0, a1);
    default: break;
    }
    return -1;
}

// The native form's two exports are the shared ones (lib/jb_native.cpp).
