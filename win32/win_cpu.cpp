// Processor probes: whether the identification instruction exists and which
// of MMX, SSE and 3DNow! it reports.
#include "win32/win_local.h"

#include <cpuid.h>

void Sys_ExecCpuid(unsigned function, unsigned regs[4])
{
    __cpuid(function, regs[0], regs[1], regs[2], regs[3]);
}

int Sys_CpuidAvailable(void)
{
    // The instruction exists when the identification flag (bit 21) of the
    // flags register can be changed.
    unsigned before, after;
    __asm__ volatile(
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl $0x200000, %0\n\t"
        "pushl %0\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %0\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        : "=&r"(after), "=&r"(before)
        :
        : "cc");
    return ((before ^ after) & 0x200000) != 0;
}

int Sys_HasMmx(void)
{
    unsigned regs[4];
    Sys_ExecCpuid(1, regs);
    return (regs[3] >> 23) & 1;
}

int Sys_HasSse(void)
{
    unsigned regs[4];
    Sys_ExecCpuid(1, regs);
    return (regs[3] >> 25) & 1;
}

int Sys_Has3DNow(void)
{
    unsigned regs[4];
    // Function 0x80000001 exists only when the highest extended function
    // reaches it; asking beyond the highest answers with unrelated data.
    Sys_ExecCpuid(0x80000000u, regs);
    if (regs[0] < 0x80000001u)
        return 0;
    Sys_ExecCpuid(0x80000001u, regs);
    return (regs[3] >> 31) & 1;
}

int Sys_DetectCpuType(void)
{
    if (!Sys_CpuidAvailable())
        return CPUTYPE_X86_OLD;
    if (!Sys_HasMmx())
        return CPUTYPE_X86_NO_MMX;
    if (Sys_Has3DNow())
        return CPUTYPE_AMD_3DNOW;
    if (Sys_HasSse())
        return CPUTYPE_X86_SSE;
    return CPUTYPE_X86_MMX;
}
