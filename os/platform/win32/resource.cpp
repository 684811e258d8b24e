/*
 * Reads raw-data resources and version numbers from Windows modules, and writes such resources
 * into a file. A ResModule comes from ResOpenSelf or ResOpenFile, is passed to ResFind and
 * ResEnumNames, and ends in ResClose. The data pointer that ResFind hands out lies inside the
 * loaded module, so for an opened file it is dead after ResClose. ResFileVersion and
 * ResSystemUpdate work from paths and need no ResModule. Where a call takes a step out-parameter,
 * the step is set before each stage, so after a failure it shows the stage that was reached.
 */
#include "os/platform/resource.h"

#include "os/platform/replace.h"

#include <windows.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "os/platform/win32/syslib.h"
#include "os/platform/win32/wide.h"

namespace osplat {

struct ResModule {
    HMODULE hmodule;
    // True only for a handle from LoadLibraryExW, whose reference must be given back.
    // GetModuleHandleW takes no reference, so freeing that handle would upset the loader's count.
    bool bOwned;
};

namespace {

// "#n" stays a string: FindResourceW reads it as the number n.
std::wstring ResourceName(const char* a_szName) { return Wide(a_szName); }

}  // namespace

ResModule* ResOpenSelf() {
    // A null name means the program's own executable, even when this code is linked into a DLL.
    auto* module = new (std::nothrow) ResModule{::GetModuleHandleW(nullptr), false};
    if (!module) ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return module;
}

ResModule* ResOpenFile(const char* a_szPath) {
    if (!a_szPath || !*a_szPath) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Loaded as data only: the file's code is never mapped for execution.
    std::wstring path = Wide(a_szPath);
    HMODULE hmodule =
        ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    // A file that cannot be mapped as an image gets a second try as a flat data file. If both
    // fail, the last error is the one from this second try.
    if (!hmodule) hmodule = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!hmodule) return nullptr;
    auto* module = new (std::nothrow) ResModule{hmodule, true};
    if (!module) {
        ::FreeLibrary(hmodule);
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return module;
}

void ResClose(ResModule* a_presmodule) {
    if (!a_presmodule) return;
    // The module is unloaded before the record that holds its handle is deleted.
    if (a_presmodule->bOwned && a_presmodule->hmodule) ::FreeLibrary(a_presmodule->hmodule);
    delete a_presmodule;
}

bool ResFind(ResModule* a_presmodule, const char* a_szName, const void** a_ppvData, uint32_t* a_pu32Size,
             ResStep* a_presstep) {
    if (a_presstep) *a_presstep = ResStep::Find;
    if (!a_presmodule || !a_szName || !a_ppvData || !a_pu32Size) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::wstring name = ResourceName(a_szName);
    HRSRC hrsrc = ::FindResourceW(a_presmodule->hmodule, name.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!hrsrc) return false;
    if (a_presstep) *a_presstep = ResStep::Load;
    // Despite its type, the result is not a global memory block: it belongs to the module and
    // there is nothing to free.
    HGLOBAL hglobal = ::LoadResource(a_presmodule->hmodule, hrsrc);
    if (!hglobal) return false;
    if (a_presstep) *a_presstep = ResStep::Lock;
    const void* data = ::LockResource(hglobal);
    // The outputs are written only past this point, so a failed call leaves the caller's pointer
    // and size as they were.
    if (!data) return false;
    *a_ppvData = data;
    *a_pu32Size = ::SizeofResource(a_presmodule->hmodule, hrsrc);
    if (a_presstep) *a_presstep = ResStep::None;
    return true;
}

namespace {

struct EnumContext {
    ResNameCallback pfnName;
    void* pvContext;
    // EnumResourceNamesW returns FALSE both when it fails and when the callback stops it; this
    // flag tells the two apart.
    bool bStopped;
};

BOOL CALLBACK EnumName(HMODULE, LPCWSTR, LPWSTR a_wszName, LONG_PTR a_lParam) {
    auto* context = reinterpret_cast<EnumContext*>(a_lParam);
    std::string name;
    // A numeric name arrives as a small number in place of a pointer and must not be read as text.
    // Number 101 becomes "#101", a form that ResFind takes back.
    if (IS_INTRESOURCE(a_wszName)) {
        char number[16];
        std::snprintf(number, sizeof(number), "#%u", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(a_wszName)));
        name = number;
    } else {
        name = Narrow(a_wszName);
    }
    // The text lives in a local string, so the callback must copy a name it wants to keep.
    if (context->pfnName(name.c_str(), context->pvContext)) return TRUE;
    context->bStopped = true;
    return FALSE;
}

}  // namespace

bool ResEnumNames(ResModule* a_presmodule, ResNameCallback a_pfnName, void* a_pvContext) {
    if (!a_presmodule || !a_pfnName) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The context can live on the stack because the enumeration finishes before EnumResourceNamesW
    // returns.
    EnumContext context{a_pfnName, a_pvContext, false};
    if (::EnumResourceNamesW(a_presmodule->hmodule, MAKEINTRESOURCEW(10), EnumName,
                             reinterpret_cast<LONG_PTR>(&context)))
        return true;
    // Stopped by the callback (not every system sets the user-stop error):
    // the names seen so far count.
    if (!context.bStopped) return false;
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

bool ResFileVersion(const char* a_szPath, uint32_t* a_pu32High, uint32_t* a_pu32Low) {
    std::wstring path;
    if (a_szPath) {
        path = Wide(a_szPath);
    } else {
        std::vector<wchar_t> buffer(32768);
        DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A path that does not fit is cut and the buffer size is returned, so a length equal to
        // the size is a failure too.
        if (length == 0 || length >= buffer.size()) return false;
        path.assign(buffer.data(), length);
    }
    // version.dll is loaded here, from the system folder, rather than
    // imported: an imported one is looked for beside the program first.
    using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    // Loaded on the first call and kept for the life of the process, so the functions looked up
    // below stay valid.
    static HMODULE s_version = LoadSystemLibrary(L"version.dll");
    if (!s_version) return false;
    auto sizeOf = reinterpret_cast<SizeFn>(reinterpret_cast<void*>(::GetProcAddress(s_version, "GetFileVersionInfoSizeW")));
    auto infoOf = reinterpret_cast<InfoFn>(reinterpret_cast<void*>(::GetProcAddress(s_version, "GetFileVersionInfoW")));
    auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void*>(::GetProcAddress(s_version, "VerQueryValueW")));
    if (!sizeOf || !infoOf || !query) {
        ::SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    DWORD handle = 0;
    DWORD size = sizeOf(path.c_str(), &handle);
    if (size == 0) return false;
    std::vector<uint8_t> block;
    // The size comes from the file being read, so a failed allocation is turned into an ordinary
    // error return.
    try {
        block.resize(size);
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (!infoOf(path.c_str(), 0, size, block.data())) return false;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // The backslash asks for the root block with the fixed numbers. The pointer returned lies
    // inside block, so the values are copied out before block goes away.
    if (!query(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    if (a_pu32High) *a_pu32High = info->dwFileVersionMS;
    if (a_pu32Low) *a_pu32Low = info->dwFileVersionLS;
    return true;
}

bool ResSystemUpdateAvailable() { return true; }

bool ResSystemUpdate(const char* a_szFile, const char* a_szName, const void* a_pvData, uint32_t a_u32Size,
                     ResUpdateStep* a_presupdatestep) {
    if (a_presupdatestep) *a_presupdatestep = ResUpdateStep::Begin;
    // FALSE keeps the resources already in the file; TRUE would drop them all.
    HANDLE hupdate = ::BeginUpdateResourceW(Wide(a_szFile).c_str(), FALSE);
    if (!hupdate) return false;
    if (a_presupdatestep) *a_presupdatestep = ResUpdateStep::Update;
    std::wstring name = ResourceName(a_szName);
    // The language is part of a resource's identity: an entry of the same name under another
    // language is not replaced but stays beside this one.
    if (!::UpdateResourceW(hupdate, MAKEINTRESOURCEW(10), name.c_str(), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                           const_cast<void*>(a_pvData), a_u32Size)) {
        DWORD error = ::GetLastError();
        ::EndUpdateResourceW(hupdate, TRUE);  // discard, so the handle is not leaked
        ::SetLastError(error);
        return false;
    }
    if (a_presupdatestep) *a_presupdatestep = ResUpdateStep::End;
    // The change is only queued until here; FALSE writes it to the file, where TRUE would throw it
    // away.
    if (!::EndUpdateResourceW(hupdate, FALSE)) return false;
    if (a_presupdatestep) *a_presupdatestep = ResUpdateStep::None;
    return true;
}

bool ResReplaceFile(const char* a_szTemp, const char* a_szTarget) {
    // The old file's mode, owner and access list go to the new one.
    return ReplaceCommit(a_szTemp, a_szTarget);
}

}  // namespace osplat
