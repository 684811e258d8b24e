/*
 * Answers questions about the process's own memory from /proc/self: which pages are resident,
 * which files are mapped and where, and the path of the executable. The page walk and the module
 * list share one line reader, which parses each mapping and hands it to a callback together with a
 * context struct that carries the running state. A callback returns false to stop the reading, and
 * must copy the path if it wants to keep it. Separate helpers give the top usable address and
 * return free memory to the system.
 */
#include "os/platform/workingset.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"

// Present only when a sanitizer's allocator is linked in.
extern "C" void __sanitizer_purge_allocator() __attribute__((weak));

namespace osplat {

namespace {

// Both the step of the page walk and the index into pagemap derive from this, so it has to match
// the kernel's page size.
constexpr uint64_t kPage = 4096;
// Mappings larger than this are reserved space (sanitizer shadows, arenas
// set aside), not memory in use: walking them page by page costs seconds.
constexpr uint64_t kLargest = uint64_t{4} << 30;

// One line of the maps file. The end address is exclusive, and inode 0 means that no file backs
// the mapping.
struct Mapping {
    uint64_t u64Start;
    uint64_t u64End;
    char szPerms[5];
    uint64_t u64Inode;
    const char* szPath;  // into the line buffer, valid during the callback
};

// Reads /proc/self/maps through a fixed buffer, one mapping per call.
using MappingVisit = bool (*)(const Mapping& a_mapping, void* a_pvContext);

// Cuts up a terminated line such as "00400000-00452000 r-xp 00000000 08:02 1735 /bin/x", giving
// start 0x400000, end 0x452000 and inode 1735. False means the address range did not parse, and
// the caller then skips the line.
bool ParseLine(char* a_szLine, Mapping* a_pmapping) {
    char* p = a_szLine;
    char* end = nullptr;
    a_pmapping->u64Start = std::strtoull(p, &end, 16);
    if (*end != '-') return false;
    a_pmapping->u64End = std::strtoull(end + 1, &end, 16);
    if (*end != ' ') return false;
    p = end + 1;
    for (int i = 0; i < 4; ++i) a_pmapping->szPerms[i] = p[i] ? p[i] : '-';
    a_pmapping->szPerms[4] = '\0';
    // offset, device, inode, path
    for (int field = 0; field < 3; ++field) {
        while (*p && *p != ' ') ++p;
        while (*p == ' ') ++p;
    }
    // The three rounds above stepped over permissions, offset and device, so p now stands at the
    // inode.
    a_pmapping->u64Inode = std::strtoull(p, &end, 10);
    p = end;
    while (*p == ' ') ++p;
    // An anonymous mapping leaves an empty string here, not null.
    a_pmapping->szPath = p;
    return true;
}

// False means only that the file could not be opened; a visitor that stops early still yields
// true.
bool ForEachMapping(MappingVisit a_pfnVisit, void* a_pvContext) {
    int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    char buffer[8192];
    size_t used = 0;
    bool more = true, going = true;
    while (going && (more || used > 0)) {
        // One byte stays in reserve, so that a last line without a newline can be terminated at
        // buffer[used].
        if (more && used < sizeof(buffer) - 1) {
            ssize_t n = ::read(fd, buffer + used, sizeof(buffer) - 1 - used);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) more = false;
            else used += static_cast<size_t>(n);
        }
        char* newline = static_cast<char*>(std::memchr(buffer, '\n', used));
        if (!newline) {
            if (more && used < sizeof(buffer) - 1) continue;
            newline = buffer + used;  // the last line, or one too long: taken as it is
            if (used == sizeof(buffer) - 1) newline = buffer + used - 1;
        }
        *newline = '\0';
        Mapping mapping;
        if (ParseLine(buffer, &mapping)) going = a_pfnVisit(mapping, a_pvContext);
        size_t consumed = static_cast<size_t>(newline - buffer) + 1;
        // Without a newline the terminator sits at buffer + used, making consumed one more than
        // used; unclamped, the unsigned subtraction below would wrap.
        if (consumed > used) consumed = used;
        std::memmove(buffer, buffer + consumed, used - consumed);
        used -= consumed;
    }
    ::close(fd);
    return true;
}

// Execute is tested first, then write, so "r-xp" gives 2 and "rwxp" 6. A writable private mapping
// of a file gives 5, since writes go to a private copy; anonymous "rw-p" gives 4.
uint8_t ProtectionCode(const Mapping& a_mapping) {
    const char* perms = a_mapping.szPerms;
    bool read = perms[0] == 'r', write = perms[1] == 'w', exec = perms[2] == 'x', shared = perms[3] == 's';
    if (exec) return write ? 6 : 2;
    if (write) return (!shared && a_mapping.u64Inode != 0) ? 5 : 4;
    if (read) return 1;
    return 0;
}

struct WalkContext {
    int fdPagemap;
    WorkingSetVisit pfnVisit;
    void* pvContext;
    uint32_t u32Count;
    bool bFailed;
};

bool VisitMappingPages(const Mapping& a_mapping, void* a_pvContext) {
    auto* context = static_cast<WalkContext*>(a_pvContext);
    uint64_t size = a_mapping.u64End - a_mapping.u64Start;
    if (size == 0 || size > kLargest) return true;
    WorkingSetPage page;
    page.u8Protection = ProtectionCode(a_mapping);
    page.bShared = a_mapping.szPerms[3] == 's';
    // A batch of 512 entries covers 2 MiB of addresses per read.
    uint64_t entries[512];
    for (uint64_t address = a_mapping.u64Start; address < a_mapping.u64End;) {
        uint64_t pages = (a_mapping.u64End - address) / kPage;
        if (pages > 512) pages = 512;
        // Pagemap holds one 8-byte entry per virtual page: address 0x400000 is page 0x400, read at
        // offset 0x2000.
        ssize_t n = ::pread(context->fdPagemap, entries, pages * sizeof(uint64_t),
                            static_cast<off_t>(address / kPage * sizeof(uint64_t)));
        if (n <= 0) return true;  // a mapping that went away meanwhile
        uint64_t got = static_cast<uint64_t>(n) / sizeof(uint64_t);
        for (uint64_t i = 0; i < got; ++i) {
            // Bit 63 is the present flag, so swapped-out and untouched pages are passed over.
            if (!(entries[i] >> 63)) continue;  // not present
            page.u64Address = address + i * kPage;
            ++context->u32Count;
            // The page is counted before the visitor sees it, so the one it stops at is included
            // in the count.
            if (!context->pfnVisit(page, context->pvContext)) return false;
        }
        // Advancing by what was actually read lets a short read resume at the next page.
        address += got * kPage;
    }
    return true;
}

struct ModuleContext {
    ModuleRecord* precords;
    uint32_t u32Max;
    uint32_t u32Count;
    uint32_t u32Total;
};

// Folds the several mappings of one file into a single record, matched by path. Anonymous memory
// and bracketed names such as "[heap]" are left out.
bool VisitModule(const Mapping& a_mapping, void* a_pvContext) {
    auto* context = static_cast<ModuleContext*>(a_pvContext);
    if (a_mapping.u64Inode == 0 || a_mapping.szPath[0] != '/') return true;
    for (uint32_t i = 0; i < context->u32Count; ++i) {
        ModuleRecord& record = context->precords[i];
        if (std::strcmp(record.szPath, a_mapping.szPath) != 0) continue;
        // The end is worked out before the base may move, because the size is relative to it. A
        // record at 0x1000 of size 0x1000 joined by 0x3000-0x4000 becomes size 0x3000, gap
        // included.
        uint64_t end = record.u64Base + record.u64Size;
        if (a_mapping.u64Start < record.u64Base) record.u64Base = a_mapping.u64Start;
        if (a_mapping.u64End > end) end = a_mapping.u64End;
        record.u64Size = end - record.u64Base;
        return true;
    }
    // The total goes on rising once the array is full, while u32Count stops at u32Max.
    ++context->u32Total;
    if (context->u32Count == context->u32Max) return true;
    ModuleRecord& record = context->precords[context->u32Count++];
    record.u64Base = a_mapping.u64Start;
    record.u64Size = a_mapping.u64End - a_mapping.u64Start;
    size_t length = std::strlen(a_mapping.szPath);
    if (length >= sizeof(record.szPath)) length = sizeof(record.szPath) - 1;
    std::memcpy(record.szPath, a_mapping.szPath, length);
    record.szPath[length] = '\0';
    return true;
}

}  // namespace

bool WorkingSetWalk(WorkingSetVisit a_pfnVisit, void* a_pvContext, WorkingSetOutcome* a_poutcome) {
    WorkingSetOutcome outcome = {WorkingSetStep::None, 0, 0};
    WalkContext context = {-1, a_pfnVisit, a_pvContext, 0, false};
    context.fdPagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    bool ok = context.fdPagemap >= 0 && ForEachMapping(VisitMappingPages, &context);
    // Only a failed open of pagemap is recorded here; ForEachMapping sets the error for its own
    // failure.
    if (context.fdPagemap < 0) SetLastErrorFromErrno();
    if (context.fdPagemap >= 0) ::close(context.fdPagemap);
    if (!ok) outcome.step = WorkingSetStep::Query;
    outcome.u32Count = outcome.u32Capacity = context.u32Count;
    if (a_poutcome) *a_poutcome = outcome;
    return ok;
}

bool ModuleList(ModuleRecord* a_precords, uint32_t a_u32Max, uint32_t* a_pu32Count, uint32_t* a_pu32Total,
                ModuleStep* a_pstep) {
    // A null array gets capacity 0, so nothing is stored and the sort below never touches it.
    ModuleContext context = {a_precords, a_precords ? a_u32Max : 0, 0, 0};
    bool ok = ForEachMapping(VisitModule, &context);
    // Ascending by address; the list is short, so insertion is enough.
    for (uint32_t i = 1; i < context.u32Count; ++i)
        for (uint32_t j = i; j > 0 && a_precords[j].u64Base < a_precords[j - 1].u64Base; --j) {
            ModuleRecord swap = a_precords[j];
            a_precords[j] = a_precords[j - 1];
            a_precords[j - 1] = swap;
        }
    if (a_pu32Count) *a_pu32Count = context.u32Count;
    if (a_pu32Total) *a_pu32Total = context.u32Total;
    if (a_pstep) *a_pstep = ok ? ModuleStep::None : ModuleStep::Enum;
    return ok;
}

bool ExecutablePathInto(char* a_szPath, uint32_t a_u32Size) {
    if (!a_szPath || a_u32Size == 0) return false;
    ssize_t n = ::readlink("/proc/self/exe", a_szPath, a_u32Size);
    // readlink neither terminates the text nor reports truncation, so a result that fills the
    // buffer counts as failure: size 16 takes at most 15 characters.
    if (n <= 0 || static_cast<uint32_t>(n) >= a_u32Size) {
        a_szPath[0] = '\0';
        return false;
    }
    a_szPath[n] = '\0';
    return true;
}

uint64_t HighestApplicationAddress() {
    // The 64-bit result is 0x7FFFFFFFEFFF, the last byte below the final page of the 47-bit user
    // range.
    return sizeof(void*) == 8 ? (uint64_t{1} << 47) - kPage - 1 : 0xBFFFFFFFull;
}

// The purge function is a weak symbol whose address is null when no sanitizer is linked, hence the
// test before calling it.
void FlushVolumesAndTrim() {
    ::sync();
    // The C library's allocator gives back the free pages of every arena
    // (the top of each heap, and the pages inside free chunks with madvise).
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
    // Under a sanitizer malloc_trim does nothing: its allocator holds the
    // freed blocks, and only its own purge returns them.
    if (__sanitizer_purge_allocator) __sanitizer_purge_allocator();
}

}  // namespace osplat
