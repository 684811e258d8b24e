/*
 * Reports on the processor and memory by asking the CPU itself, the Windows API and the registry.
 * The functions keep no state and can be called in any order.
 */
#include "os/platform/cpu.h"

#include <windows.h>
#include <cpuid.h>

#include <cstdio>

namespace osplat {

// The subleaf goes into ECX, which leaves such as 4 and 7 read to choose among their tables.
bool CpuId(uint32_t a_u32Leaf, uint32_t a_u32Subleaf, CpuIdRegisters* a_pregs) {
    *a_pregs = CpuIdRegisters{};
    __cpuid_count(a_u32Leaf, a_u32Subleaf, a_pregs->eax, a_pregs->ebx, a_pregs->ecx, a_pregs->edx);
    return true;
}

int32_t ProcessorCount() {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return static_cast<int32_t>(info.dwNumberOfProcessors);
}

uint32_t MachineBits() {
    // A 64-bit process can only run on a 64-bit system. A 32-bit one has to ask whether it runs
    // under WOW64, the layer that 64-bit Windows runs it in.
    if (sizeof(void*) == 8) return 64;
    using IsWow64 = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE hKernel = ::GetModuleHandleW(L"kernel32.dll");
    auto pfn = hKernel ? reinterpret_cast<IsWow64>(reinterpret_cast<void*>(::GetProcAddress(hKernel, "IsWow64Process")))
                       : nullptr;
    // A system without the function has no WOW64, so it is a 32-bit one.
    if (!pfn) return 32;
    BOOL wow64 = FALSE;
    if (!pfn(::GetCurrentProcess(), &wow64)) return 64;
    return wow64 ? 64 : 32;
}

namespace {

// Gives -1 when the processor has no key in the registry and 0 when the key is there but its speed
// cannot be read.
int32_t ProcessorMhz(int32_t a_i32Index) {
    wchar_t key[96];
    swprintf(key, 96, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\%d", a_i32Index);
    HKEY hKey = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return -1;
    DWORD mhz = 0, size = sizeof(mhz), type = 0;
    LONG rc = ::RegQueryValueExW(hKey, L"~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&mhz), &size);
    ::RegCloseKey(hKey);
    return rc == ERROR_SUCCESS ? static_cast<int32_t>(mhz) : 0;
}

}  // namespace

void ProcessorsMhz(int32_t* a_pi32Mhz, int32_t a_i32Count) {
    // The array must have room for a_i32Count entries. A processor that cannot be read gets its -1
    // or 0 and does not stop the rest.
    for (int32_t i = 0; i < a_i32Count; ++i) a_pi32Mhz[i] = ProcessorMhz(i);
}

bool GetMemoryStatus(MemoryStatus* a_pstatus) {
    *a_pstatus = MemoryStatus{};
    MEMORYSTATUSEX status;
    // The call fails unless the structure's size is set beforehand.
    status.dwLength = sizeof(status);
    if (!::GlobalMemoryStatusEx(&status)) return false;
    a_pstatus->u64TotalPhysical = status.ullTotalPhys;
    a_pstatus->u64AvailablePhysical = status.ullAvailPhys;
    // The virtual figures describe this process's address space, not the machine.
    a_pstatus->u64TotalVirtual = status.ullTotalVirtual;
    a_pstatus->u64AvailableVirtual = status.ullAvailVirtual;
    // The page file figures are the commit limit and what is left of it, so they include physical
    // memory.
    a_pstatus->u64TotalPageFile = status.ullTotalPageFile;
    a_pstatus->u64AvailablePageFile = status.ullAvailPageFile;
    a_pstatus->u32Load = status.dwMemoryLoad;
    return true;
}

}  // namespace osplat
