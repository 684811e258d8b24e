/*
 * Reports on the running process (its resident pages, loaded modules and executable path) and can
 * flush the drives and trim its memory. The page walk and the module list each load the
 * process-status library for the one call, look its functions up by name and free it before they
 * return. The walk sizes a buffer with a first query, fills it with a second, sorts the entries
 * and hands them to the visitor one by one. Nothing is kept between calls.
 */
#include "os/platform/workingset.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace osplat {

namespace {

using PFNQUERYWORKINGSET = BOOL(WINAPI*)(HANDLE, PVOID, DWORD);
using PFNENUMPROCESSMODULES = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, LPDWORD);
// Filled by GetModuleInformation itself, so the order and types of the fields must stay as they
// are.
struct ModuleInfo {
    LPVOID lpBaseOfDll;
    DWORD SizeOfImage;
    LPVOID EntryPoint;
};
using PFNGETMODULEINFORMATION = BOOL(WINAPI*)(HANDLE, HMODULE, ModuleInfo*, DWORD);

// The process-status library, always by its full path in the system folder.
HMODULE LoadPsapi() {
    wchar_t path[MAX_PATH + 16];
    UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length written. The 16 extra
    // characters of the buffer hold the 11 of the name, its terminator included.
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const wchar_t kName[] = L"\\psapi.dll";
    std::memcpy(path + length, kName, sizeof(kName));
    return ::LoadLibraryW(path);
}

// The low 12 bits hold flags, not address, and are masked off so that they cannot affect the
// order. Comparing instead of subtracting avoids cutting a 64-bit difference down to int.
int ComparePages(const void* a_pvLeft, const void* a_pvRight) {
    ULONG_PTR left = *static_cast<const ULONG_PTR*>(a_pvLeft) & ~ULONG_PTR{0xFFF};
    ULONG_PTR right = *static_cast<const ULONG_PTR*>(a_pvRight) & ~ULONG_PTR{0xFFF};
    return left < right ? -1 : left > right ? 1 : 0;
}

}  // namespace

bool WorkingSetWalk(WorkingSetVisit a_pfnVisit, void* a_pvContext, WorkingSetOutcome* a_poutcome) {
    WorkingSetOutcome outcome = {WorkingSetStep::None, 0, 0};
    auto finish = [&](WorkingSetStep a_step, bool a_bOk) {
        // None leaves the recorded step alone, so an Overflow noted during the walk survives the
        // final successful finish.
        if (a_step != WorkingSetStep::None) outcome.step = a_step;
        if (a_poutcome) *a_poutcome = outcome;
        return a_bOk;
    };
    HMODULE psapi = LoadPsapi();
    if (!psapi) return finish(WorkingSetStep::Library, false);
    auto query = reinterpret_cast<PFNQUERYWORKINGSET>(
        reinterpret_cast<void*>(::GetProcAddress(psapi, "QueryWorkingSet")));
    if (!query) {
        ::FreeLibrary(psapi);
        return finish(WorkingSetStep::Lookup, false);
    }
    ULONG_PTR probe[8 / sizeof(ULONG_PTR)] = {};  // 8 bytes: room for the count alone
    // This query is expected to fail with ERROR_BAD_LENGTH, having put the number of entries in
    // probe[0]. Another error ends the walk.
    if (!query(::GetCurrentProcess(), probe, sizeof(probe)) && ::GetLastError() != ERROR_BAD_LENGTH) {
        // Saved first because FreeLibrary may overwrite the last error, which the caller is to
        // read.
        DWORD error = ::GetLastError();
        ::FreeLibrary(psapi);
        ::SetLastError(error);
        return finish(WorkingSetStep::Query, false);
    }
    // Room for growth between the two queries.
    ULONG_PTR capacity = 4 * probe[0] + 4096;
    // One word more than the capacity, for the count that comes before the entries. With 1000
    // pages counted, the capacity is 8096 and the buffer 8097 words.
    auto* entries = static_cast<ULONG_PTR*>(::GlobalAlloc(GPTR, (capacity + 1) * sizeof(ULONG_PTR)));
    if (!entries) {
        ::FreeLibrary(psapi);
        return finish(WorkingSetStep::Alloc, false);
    }
    if (!query(::GetCurrentProcess(), entries, static_cast<DWORD>((capacity + 1) * sizeof(ULONG_PTR)))) {
        DWORD error = ::GetLastError();
        ::GlobalFree(entries);
        ::FreeLibrary(psapi);
        ::SetLastError(error);
        return finish(WorkingSetStep::Query, false);
    }
    ULONG_PTR count = entries[0];
    outcome.u32Count = static_cast<uint32_t>(count);
    outcome.u32Capacity = static_cast<uint32_t>(capacity);
    // The count may exceed what the buffer holds; cutting it keeps the sort and the loop inside
    // the allocation, while u32Count still reports the full number.
    if (count > capacity) {
        outcome.step = WorkingSetStep::Overflow;
        count = capacity;
    }
    ULONG_PTR* list = entries + 1;
    std::qsort(list, count, sizeof(ULONG_PTR), ComparePages);
    for (ULONG_PTR i = 0; i < count; ++i) {
        WorkingSetPage page;
        // One word carries address and flags: 0x7FF61105 gives address 0x7FF61000, protection 5
        // and, from bit 8, shared.
        page.u64Address = static_cast<uint64_t>(list[i] & ~ULONG_PTR{0xFFF});
        page.u8Protection = static_cast<uint8_t>(list[i] & 0x1F);
        page.bShared = (list[i] & 0x100) != 0;
        // A visitor that stops early is no failure; the walk still returns true.
        if (!a_pfnVisit(page, a_pvContext)) break;
    }
    ::GlobalFree(entries);
    ::FreeLibrary(psapi);
    return finish(WorkingSetStep::None, true);
}

bool ModuleList(ModuleRecord* a_precords, uint32_t a_u32Max, uint32_t* a_pu32Count, uint32_t* a_pu32Total,
                ModuleStep* a_pstep) {
    if (a_pu32Count) *a_pu32Count = 0;
    if (a_pu32Total) *a_pu32Total = 0;
    auto fail = [&](ModuleStep a_step) {
        if (a_pstep) *a_pstep = a_step;
        return false;
    };
    HMODULE psapi = LoadPsapi();
    if (!psapi) return fail(ModuleStep::Library);
    auto enumerate = reinterpret_cast<PFNENUMPROCESSMODULES>(
        reinterpret_cast<void*>(::GetProcAddress(psapi, "EnumProcessModules")));
    auto information = reinterpret_cast<PFNGETMODULEINFORMATION>(
        reinterpret_cast<void*>(::GetProcAddress(psapi, "GetModuleInformation")));
    if (!enumerate || !information) {
        ::FreeLibrary(psapi);
        return fail(!enumerate ? ModuleStep::LookupEnum : ModuleStep::LookupInfo);
    }
    HMODULE modules[256] = {};
    DWORD needed = 0;
    // At most 256 modules are listed, whatever a_u32Max allows. With 300 loaded and room for 400
    // records, the count is 256 and the total 300, so compare those two to see a cut list.
    uint32_t room = a_u32Max < 256 ? a_u32Max : 256;
    if (!enumerate(::GetCurrentProcess(), modules, room * sizeof(HMODULE), &needed)) {
        ::FreeLibrary(psapi);
        return fail(ModuleStep::Enum);
    }
    uint32_t total = needed / sizeof(HMODULE);
    uint32_t count = 0;
    for (uint32_t i = 0; i < room && i < total && modules[i]; ++i) {
        ModuleRecord& record = a_precords[count];
        ModuleInfo info = {};
        // The result is not checked: if the call fails, info stays zeroed and the module is listed
        // with size 0.
        information(::GetCurrentProcess(), modules[i], &info, sizeof(info));
        record.u64Base = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(modules[i]));
        record.u64Size = info.SizeOfImage;
        wchar_t wide[MAX_PATH];
        DWORD length = ::GetModuleFileNameW(modules[i], wide, MAX_PATH);
        // A length of MAX_PATH means the path was cut. Such a path, or one whose UTF-8 form does
        // not fit szPath, is left empty, but the module keeps its record. The length plus one
        // converts the terminator too.
        if (length == 0 || length >= MAX_PATH ||
            ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length) + 1, record.szPath,
                                  sizeof(record.szPath), nullptr, nullptr) == 0)
            record.szPath[0] = '\0';
        ++count;
    }
    // Insertion sort in place: it needs no further memory, and the list has at most 256 records.
    for (uint32_t i = 1; i < count; ++i)
        for (uint32_t j = i; j > 0 && a_precords[j].u64Base < a_precords[j - 1].u64Base; --j) {
            ModuleRecord swap = a_precords[j];
            a_precords[j] = a_precords[j - 1];
            a_precords[j - 1] = swap;
        }
    ::FreeLibrary(psapi);
    if (a_pu32Count) *a_pu32Count = count;
    if (a_pu32Total) *a_pu32Total = total;
    if (a_pstep) *a_pstep = ModuleStep::None;
    return true;
}

bool ExecutablePathInto(char* a_szPath, uint32_t a_u32Size) {
    // Must come first, since the failure path below writes a terminator to a_szPath[0].
    if (!a_szPath || a_u32Size == 0) return false;
    wchar_t wide[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, wide, MAX_PATH);
    if (length == 0 || length >= MAX_PATH ||
        ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length) + 1, a_szPath, static_cast<int>(a_u32Size),
                              nullptr, nullptr) == 0) {
        a_szPath[0] = '\0';
        return false;
    }
    return true;
}

uint64_t HighestApplicationAddress() {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(info.lpMaximumApplicationAddress));
}

void FlushVolumesAndTrim() {
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        // Builds the device name of the drive's volume, such as \\.\C: for C, not its root folder.
        // FlushFileBuffers needs the write access asked for here; letters that cannot be opened
        // are passed over.
        wchar_t volume[8] = {L'\\', L'\\', L'.', L'\\', letter, L':', 0};
        HANDLE h = ::CreateFileW(volume, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        ::FlushFileBuffers(h);
        ::CloseHandle(h);
    }
    ::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

}  // namespace osplat
