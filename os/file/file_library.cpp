#define OS_LOG_UNIT "os_cosfile"  // the unit name its log lines have always carried
#include <atomic>
#include <cstring>

#include "os/file/file_impl.h"
#include "os/platform/library.h"
#include "os/string/sstr.h"

namespace {

std::atomic<OsFileLibraryPublishHook> s_pfnPublish{nullptr};

// The compiler's export names of a handler, in the order they are tried:
// the 32-bit Windows compiler's (private, protected, public static member;
// for type 3 then the global function), then the Itanium names g++, clang
// and mingw export (one form whatever the access).
const char* const kMsvcXml[] = {"?%s@%.*s@%s@CA?AW4EOSSTS@@PAUOsXmlCallback@@@Z",
                                "?%s@%.*s@%s@KA?AW4EOSSTS@@PAUOsXmlCallback@@@Z",
                                "?%s@%.*s@%s@SA?AW4EOSSTS@@PAUOsXmlCallback@@@Z"};
const char* const kMsvcSim[] = {"?%s@%.*s@%s@CA?AW4EOSSTS@@PAUSimCallback@@@Z",
                                "?%s@%.*s@%s@KA?AW4EOSSTS@@PAUSimCallback@@@Z",
                                "?%s@%.*s@%s@SA?AW4EOSSTS@@PAUSimCallback@@@Z"};
const char kMsvcSimGlobal[] = "?%s@@YA?AW4EOSSTS@%s@PAUSimCallback@@@Z";

// "<length><name>" for each non-empty part.
void AppendItanium(char* a_szOut, uint32_t a_u32Size, const char* a_szPart, size_t a_sizePart) {
    if (a_sizePart) SStrCatf(a_szOut, a_u32Size, "%u%.*s", static_cast<unsigned>(a_sizePart), static_cast<int>(a_sizePart), a_szPart);
}

}  // namespace

OsFileLibraryPublishHook OsFileSetLibraryPublishHook(OsFileLibraryPublishHook a_pfnHook) {
    return s_pfnPublish.exchange(a_pfnHook);
}

void* OsFileApplicationModule() { return osplat::LibraryApplication(); }

bool OsFileHandlerNames(const char* a_szProcedure, int32_t a_i32Type, bool (*a_pfnEach)(const char*, void*),
                        void* a_pvContext, char* a_szLast, uint32_t a_u32Last) {
    if (a_szLast && a_u32Last) a_szLast[0] = '\0';
    if (!a_szProcedure || (a_i32Type != OS_LIBRARY_PROC_XMLCALLBACK && a_i32Type != OS_LIBRARY_PROC_SIMCALLBACK))
        return false;
    char given[OS_PATH_SIZE];
    SStrCpy(given, sizeof(given), a_szProcedure);
    // "Ns::Class_Handler": the namespace part is "Ns@" for the Windows names.
    char nsPart[OS_PATH_SIZE] = "";
    const char* ns = "";
    size_t nsLength = 0;
    const char* shortName = given;
    if (const char* colons = std::strstr(given, "::")) {
        ns = given;
        nsLength = static_cast<size_t>(colons - given);
        SStrPrintf(nsPart, sizeof(nsPart), "%.*s@", static_cast<int>(nsLength), given);
        shortName = colons + 2;
    }
    const char* underscore = std::strchr(shortName, '_');
    if (!underscore) return false;
    int classLength = static_cast<int>(underscore - shortName);
    bool xml = a_i32Type == OS_LIBRARY_PROC_XMLCALLBACK;
    const char* parameter = xml ? "P13OsXmlCallback" : "P11SimCallback";

    char names[6][2 * OS_PATH_SIZE];
    int count = 0;
    for (const char* format : xml ? kMsvcXml : kMsvcSim)
        SStrPrintf(names[count++], sizeof(names[0]), format, shortName, classLength, shortName, nsPart);
    if (!xml) SStrPrintf(names[count++], sizeof(names[0]), kMsvcSimGlobal, given, nsPart);
    // _ZN [<n>Ns] <n>Class <n>Class_Handler E <parameter>
    char* member = names[count++];
    SStrCpy(member, sizeof(names[0]), "_ZN");
    AppendItanium(member, sizeof(names[0]), ns, nsLength);
    AppendItanium(member, sizeof(names[0]), shortName, static_cast<size_t>(classLength));
    AppendItanium(member, sizeof(names[0]), shortName, std::strlen(shortName));
    SStrCatf(member, sizeof(names[0]), "E%s", parameter);
    if (!xml) {
        // _Z <n>Sim_Step <parameter>, or _ZN <n>Ns <n>Sim_Step E <parameter>
        char* global = names[count++];
        SStrCpy(global, sizeof(names[0]), nsLength ? "_ZN" : "_Z");
        AppendItanium(global, sizeof(names[0]), ns, nsLength);
        AppendItanium(global, sizeof(names[0]), shortName, std::strlen(shortName));
        SStrCatf(global, sizeof(names[0]), "%s%s", nsLength ? "E" : "", parameter);
    }
    for (int i = 0; i < count; ++i) {
        if (a_szLast) SStrCpy(a_szLast, a_u32Last, names[i]);
        if (a_pfnEach(names[i], a_pvContext)) break;
    }
    return true;
}

EOSSTS COsFile::SharedLibraryLoad(const char* a_szLibrary, EOSFILEOPEN a_eosfileopen, const char* a_szAlternate,
                                  uint32_t a_u32Flags) {
    OSFILE_IMPL(EOSSTS_FAILURE);
    OSLOG_ENABLED(OS_LOG_INFO, "SharedLibraryLoad(%s,%d,%s,0x%x)", a_szLibrary ? a_szLibrary : "",
          static_cast<int>(a_eosfileopen), a_szAlternate ? a_szAlternate : "", a_u32Flags);
    if (a_szAlternate && a_szAlternate[0] != '+') {
        OSLOG(OS_LOG_ASSERT, "Alternate library must started with + sign");
        return EOSSTS_FAILURE;
    }
    if (!a_szLibrary) {
        OSLOG(OS_LOG_ERROR, "a_szLibrary is NULL...");
        return EOSSTS_INVALIDARG;
    }
    // The system would hand back the program itself for an empty name.
    if (!*a_szLibrary) {
        OSLOG(OS_LOG_ERROR, "a_szLibrary is empty...");
        return EOSSTS_INVALIDARG;
    }
    if (a_eosfileopen != EOSFILEOPEN_CREATE && a_eosfileopen != EOSFILEOPEN_EXISTING) {
        OSLOG(OS_LOG_ERROR, "Unrecognized a_eosfileopen...%d", static_cast<int>(a_eosfileopen));
        return EOSSTS_INVALIDARG;
    }
    // A library still held would lose its reference for good.
    SharedLibraryFree();
    COsFileImpl* impl = m_posfileimpl;
    void* handle = nullptr;
    if (a_eosfileopen == EOSFILEOPEN_CREATE) {
        if (OsFileLibraryPublishHook publish = s_pfnPublish.load()) publish();
        OSLOG_ENABLED(OS_LOG_INFO, "LoadLibrary(%s) - new", a_szLibrary);
        // The system's name is at most a path long.
        bool threw = false;
        if (std::strlen(a_szLibrary) < OS_PATH_SIZE)
            handle = osplat::LibraryLoad(a_szLibrary, (a_u32Flags & OS_LIBRARY_ALTEREDSEARCHPATH) != 0, &threw);
        if (threw) OSLOG(OS_LOG_ERROR, "LoadLibrary threw an exception...%s", a_szLibrary);
        if (handle) {
            OSLOG_ENABLED(OS_LOG_INFO, "LoadLibrary succeeded...<%s>", a_szLibrary);
            OSLOG_ENABLED(OS_LOG_INFO, "SharedLibrary: load %p <%s>", handle, a_szLibrary);
            impl->m_hLibrary = handle;
            impl->m_u32LibraryOwned = 1;
            return EOSSTS_SUCCESS;
        }
    } else {
        OSLOG_ENABLED(OS_LOG_INFO, "LoadLibrary(%s) - existing", a_szLibrary);
        impl->m_u32LibraryOwned = 0;
        handle = osplat::LibraryAttach(a_szLibrary);
        if (handle) {
            OSLOG_ENABLED(OS_LOG_INFO, "SharedLibrary: load %p <%s>", handle, a_szLibrary);
            impl->m_hLibrary = handle;
            return EOSSTS_SUCCESS;
        }
    }
    if (a_szAlternate) {
        char alternate[OS_PATH_SIZE];
        SStrCpy(alternate, sizeof(alternate), a_szLibrary);
        // A join that does not fit leaves an empty name, which the retry refuses.
        if (std::strlen(a_szLibrary) + std::strlen(a_szAlternate + 1) >= sizeof(alternate)) alternate[0] = '\0';
        else SStrCat(alternate, sizeof(alternate), a_szAlternate + 1);
        if (!alternate[0]) {
            osplat::SetLastError(0);
            return EOSSTS_FAILURE;
        }
        EOSSTS status = SharedLibraryLoad(alternate, a_eosfileopen, nullptr, 0);
        return status == EOSSTS_SUCCESS ? status : EOSSTS_FAILURE;
    }
    if (a_eosfileopen == EOSFILEOPEN_CREATE) {
        OSLOG_ENABLED(OS_LOG_INFO, "LoadLibrary failed...<%s>", a_szLibrary);
        impl->m_u32LibraryOwned = 0;
    }
    osplat::SetLastError(0);
    return EOSSTS_FAILURE;
}

namespace {

struct ProcSearch {
    void* hModule;
    void* pvFound;
};

bool TryExport(const char* a_szName, void* a_pvContext) {
    auto* search = static_cast<ProcSearch*>(a_pvContext);
    search->pvFound = osplat::LibraryProc(search->hModule, a_szName);
    return search->pvFound != nullptr;
}

}  // namespace

void* COsFile::SharedLibraryGetProc(const char* a_szProcedure, void* a_hModule, int32_t a_i32Type) {
    OSFILE_IMPL(nullptr);
    if (!a_szProcedure) {
        OSLOG(OS_LOG_ERROR, "a_szProcedure is NULL...");
        return nullptr;
    }
    void* module = a_hModule;
    if (module == OS_LIBRARY_THIS) {
        if (!m_posfileimpl->m_hLibrary) {
            OSLOG(OS_LOG_ERROR, "Must open a library first...");
            return nullptr;
        }
        module = m_posfileimpl->m_hLibrary;
    }
    char procedure[OS_PATH_SIZE];
    SStrCpy(procedure, sizeof(procedure), a_szProcedure);
    if (a_i32Type == OS_LIBRARY_PROC_PLAIN) return osplat::LibraryProc(module, procedure);
    if (a_i32Type != OS_LIBRARY_PROC_XMLCALLBACK && a_i32Type != OS_LIBRARY_PROC_SIMCALLBACK) {
        OSLOG(OS_LOG_ASSERT, "Unrecognized %d...", static_cast<int>(a_i32Type));
        return nullptr;
    }
    ProcSearch search = {module, nullptr};
    char last[2 * OS_PATH_SIZE];
    if (!OsFileHandlerNames(procedure, a_i32Type, TryExport, &search, last, sizeof(last))) {
        OSLOG(OS_LOG_ASSERT, "Badly constructed szProcedure...<%s>", a_szProcedure);
        return nullptr;
    }
    if (!search.pvFound) OSLOG(OS_LOG_ASSERT, "::GetProcAddress failed...<%s>", last);
    return search.pvFound;
}

void COsFile::SharedLibraryFree() {
    OSFILE_IMPL();
    COsFileImpl* impl = m_posfileimpl;
    if (!impl->m_hLibrary) return;
    OSLOG_ENABLED(OS_LOG_INFO, "SharedLibrary: free %p", impl->m_hLibrary);
    // An attached module was never ours to free.
    if (impl->m_u32LibraryOwned) osplat::LibraryFree(impl->m_hLibrary);
    impl->m_hLibrary = nullptr;
    impl->m_u32LibraryOwned = 0;
}

bool COsFile::SharedLibraryIsLoaded() {
    OSFILE_IMPL(false);
    return m_posfileimpl->m_hLibrary != nullptr;
}

bool COsFile::SharedLibraryExists(const char* a_szFilename) {
    OSFILE_IMPL(false);
    if (!a_szFilename) {
        OSLOG(OS_LOG_ASSERT, "a_szFilename is null...");
        return false;
    }
    if (!*a_szFilename) {
        OSLOG(OS_LOG_ASSERT, "a_szFilename is empty...");
        return false;
    }
    const char* extension = osplat::LibraryExtension();
    if (std::strstr(a_szFilename, ".dll") || std::strstr(a_szFilename, ".DLL") || std::strstr(a_szFilename, extension))
        OSLOG(OS_LOG_ASSERT, "badly formed name (don't include the extension!)...");
    char path[OS_PATH_SIZE];
    if (OsFilePathCopy(path, sizeof(path), a_szFilename) != EOSSTS_SUCCESS) return false;
    if (std::strlen(path) + std::strlen(extension) >= sizeof(path)) return false;
    SStrCat(path, sizeof(path), extension);
    return OsFileExists(path);
}
