// Reads raw data and version text out of modules, lists the names of their resources and writes
// resources into files. COsResource is a thin front that owns one COsResourceImpl and forwards to
// it once it has checked that it exists. Loading and name listing keep separate state in that
// object: Load holds a module open until Unload, while FindFirst copies the names into a list,
// closes the module and leaves FindNext to step through the copy. Many paths set the last error to
// 0, so callers should go by the returned status.
#define OS_LOG_UNIT "os_cosresource"  // the unit name its log lines have always carried
#include "os/resource/resource.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/error.h"
#include "os/platform/resource.h"
#include "os/resource/resource_impl.h"
#include "os/string/sstr.h"

namespace {

// Null and the text of OS_RESOURCE_LOCAL both stand for the running program; anything else is
// taken as a file path.
bool IsModulePath(const char* a_szModule) { return a_szModule && std::strcmp(a_szModule, OS_RESOURCE_LOCAL) != 0; }

// The caller owns the returned module and must pass it to ResClose, also when it is the program's
// own.
osplat::ResModule* OpenModule(const char* a_szModule) {
    return IsModulePath(a_szModule) ? osplat::ResOpenFile(a_szModule) : osplat::ResOpenSelf();
}

struct NameListContext {
    char* pszList;
    // Bytes taken so far, terminators included, and so the offset at which the next name goes.
    uint32_t u32Used;
};

// Copies one name behind the previous ones. A name longer than a list entry
// is skipped rather than cut (a cut name would find nothing); the list stops
// when full and always keeps a zero byte after its last name.
bool AddName(const char* a_szName, void* a_pvContext) {
    auto* context = static_cast<NameListContext*>(a_pvContext);
    size_t length = std::strlen(a_szName);
    // An empty name is skipped as well, because FindNext would take its zero byte for the end of
    // the list.
    if (length == 0 || length >= OS_RESOURCE_NAME_SIZE) return true;
    // The comparison keeps one byte spare for the closing zero. In a list of 10 bytes with 4 used,
    // a name of 4 letters fits (4 + 4 + 1 = 9), but one of 5 is refused.
    if (context->u32Used + length + 1 >= OS_RESOURCE_NAMELIST_SIZE) return false;
    std::memcpy(context->pszList + context->u32Used, a_szName, length + 1);
    context->u32Used += static_cast<uint32_t>(length + 1);
    return true;
}

}  // namespace

COsResourceImpl::~COsResourceImpl() {
    Unload();
    FindClose();
}

EOSSTS COsResourceImpl::Load(const char* a_szModule, const char* a_szResourceName, int32_t a_i32Type) {
    // A set m_pvData marks the object as in use, so Unload must come before the next Load.
    if (m_pvData) {
        OSLOG(OS_LOG_ASSERT, "this osresource is already in use...");
        return EOSSTS_FAILURE;
    }
    if (!a_szResourceName) {
        OSLOG(OS_LOG_ASSERT, "a_szResourceName is NULL...");
        return EOSSTS_INVALIDARG;
    }

    // Answered before the type check and without opening m_presmodule. Only a module given by path
    // gets here; for the program itself "VERSION" is looked up like any other name.
    if (IsModulePath(a_szModule) && std::strcmp(a_szResourceName, "VERSION") == 0) {
        m_szVersion[0] = '\0';
        // The data is the object's own text field and the size stays 0, so read it as a
        // zero-terminated string. Success is returned even when no version was found; the text is
        // then empty.
        m_pvData = m_szVersion;
        m_u32Size = 0;
        uint32_t high = 0, low = 0;
        if (osplat::ResFileVersion(a_szModule, &high, &low)) {
            // Four 16-bit numbers may need 23 characters; a text that does not
            // fit the 16-byte field stays empty rather than cut.
            char text[32];
            int length = std::snprintf(text, sizeof(text), "%u.%u.%u.%u", high >> 16, high & 0xFFFF, low >> 16,
                                       low & 0xFFFF);
            // 10.0.19041.1234 has 15 characters and just fits with its terminator;
            // 10.0.19041.12345 has 16 and leaves the field empty.
            if (length > 0 && static_cast<size_t>(length) < sizeof(m_szVersion))
                std::memcpy(m_szVersion, text, static_cast<size_t>(length) + 1);
        }
        osplat::SetLastError(0);
        return EOSSTS_SUCCESS;
    }

    if (a_i32Type != OS_RESOURCE_RAWDATA) {
        OSLOG(OS_LOG_ASSERT, "Unrecognized resource type: %d", a_i32Type);
        return EOSSTS_FAILURE;
    }

    m_presmodule = OpenModule(a_szModule);
    if (!m_presmodule) {
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    m_u32ModuleOwned = IsModulePath(a_szModule) ? 1 : 0;

    const void* data = nullptr;
    uint32_t size = 0;
    osplat::ResStep step = osplat::ResStep::None;
    if (!osplat::ResFind(m_presmodule, a_szResourceName, &data, &size, &step) || !data) {
        if (step == osplat::ResStep::Find)
            OSLOG_ENABLED(OS_LOG_INFO, "FindResource failed...<%s>", a_szResourceName);
        else if (step == osplat::ResStep::Load)
            OSLOG_ENABLED(OS_LOG_INFO, "LoadResource failed...<%s>", a_szResourceName);
        else
            OSLOG_ENABLED(OS_LOG_INFO, "LockResource failed...<%s>", a_szResourceName);
        // Closes the module opened above and clears the fields, so the object can be used for
        // another Load.
        Unload();
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    m_pvResource = data;
    m_pvLoaded = data;
    // No bytes are copied: the pointer is the one ResFind gave for this module, which therefore
    // stays open until Unload.
    m_pvData = data;
    m_u32Size = size;
    return EOSSTS_SUCCESS;
}

// Drops the data pointers before closing the module they came from. It may be called repeatedly or
// with nothing loaded, and it leaves the name list of a search alone.
void COsResourceImpl::Unload() {
    m_pvData = nullptr;
    m_u32Size = 0;
    m_pvResource = nullptr;
    m_pvLoaded = nullptr;
    if (m_presmodule) osplat::ResClose(m_presmodule);
    m_presmodule = nullptr;
    m_u32ModuleOwned = 0;
}

EOSSTS COsResourceImpl::FindFirst(const char* a_szModule, char* a_szName, uint32_t a_u32Size) {
    if (m_pszNameList) {
        // The list is reused by a new search and cleared, so that longer results of the previous
        // one cannot show up behind the new names.
        std::memset(m_pszNameList, 0, OS_RESOURCE_NAMELIST_SIZE);
    } else {
        m_pszNameList = static_cast<char*>(OSMEMALLOC(OS_RESOURCE_NAMELIST_SIZE));
        if (!m_pszNameList) {
            OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
            return EOSSTS_FAILURE;
        }
    }
    m_pszCursor = m_pszNameList;

    osplat::ResModule* module = OpenModule(a_szModule);
    if (!module) {
        if (IsModulePath(a_szModule)) OSLOG(OS_LOG_ERROR, "LoadLibraryEx failed...<%s>", a_szModule);
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    NameListContext context{m_pszNameList, 0};
    bool listed = osplat::ResEnumNames(module, AddName, &context);
    // The names are copied by now, so the module need not stay open for the FindNext calls.
    osplat::ResClose(module);
    osplat::SetLastError(0);
    if (!listed || context.u32Used == 0) return EOSSTS_NOMORENAMES;

    m_pszCursor = m_pszNameList;
    return FindNext(a_szName, a_u32Size);
}

EOSSTS COsResourceImpl::FindNext(char* a_szName, uint32_t a_u32Size) {
    if (!m_pszNameList) {
        OSLOG(OS_LOG_ERROR, "must call FindFirst first...");
        return EOSSTS_FAILURE;
    }
    // A zero byte where a name should start is the end of the list.
    if (!m_pszCursor || !*m_pszCursor) return EOSSTS_NOMORENAMES;
    SStrCpy(a_szName, a_u32Size, m_pszCursor);
    // Steps by the length of the stored name, whatever the size of a_szName. With "A" and "BC"
    // listed, the cursor goes from 0 to 2 to 5, where the closing zero ends the search.
    m_pszCursor += std::strlen(m_pszCursor) + 1;
    return EOSSTS_SUCCESS;
}

// After this FindNext fails until FindFirst builds a new list.
void COsResourceImpl::FindClose() {
    if (m_pszNameList) OSMEMFREE(m_pszNameList);
    m_pszNameList = nullptr;
    m_pszCursor = nullptr;
}

EOSSTS COsResourceImpl::UpdateSystem(const char* a_szFilename, const char* a_szResourceName, uint32_t a_u32Size,
                                     const void* a_pvData) {
    osplat::ResUpdateStep step = osplat::ResUpdateStep::None;
    if (osplat::ResSystemUpdate(a_szFilename, a_szResourceName, a_pvData, a_u32Size, &step)) return EOSSTS_SUCCESS;
    // The step reached only selects the log line; the caller gets the same failure for each.
    if (step == osplat::ResUpdateStep::Begin)
        OSLOG_ENABLED(OS_LOG_INFO, "BeginUpdateResource failed...<%s>", a_szFilename);
    else if (step == osplat::ResUpdateStep::Update)
        OSLOG_ENABLED(OS_LOG_INFO, "UpdateResource failed...<%s>", a_szResourceName);
    else
        OSLOG(OS_LOG_ERROR, "::EndUpdateResource failed...%s", a_szResourceName);
    return EOSSTS_FAILURE;
}

// The front.

COsResource::COsResource() {
    // The methods below test this pointer before use, so a failed allocation shows up as a failure
    // result there.
    m_posresourceimpl = OSMEMNEW(COsResourceImpl);
    osplat::SetLastError(0);
}

COsResource::~COsResource() {
    if (m_posresourceimpl) OSMEMDELETE(m_posresourceimpl);
    m_posresourceimpl = nullptr;
}

// Returns from the method that uses it. Void methods leave the argument empty, which makes it a
// plain return.
#define OS_RESOURCE_IMPL_OR(result)                            \
    if (!m_posresourceimpl) {                                  \
        OSLOG(OS_LOG_ASSERT, "m_posresourceimpl is null...");  \
        return result;                                         \
    }

EOSSTS COsResource::Load(const char* a_szModule, const char* a_szResourceName, int32_t a_i32Type) {
    OS_RESOURCE_IMPL_OR(EOSSTS_FAILURE);
    return m_posresourceimpl->Load(a_szModule, a_szResourceName, a_i32Type);
}

// Null until a Load succeeds. The pointer belongs to the object and must not be used after Unload
// or destruction.
const void* COsResource::GetData() {
    OS_RESOURCE_IMPL_OR(nullptr);
    return m_posresourceimpl->m_pvData;
}

uint32_t COsResource::GetSize() {
    OS_RESOURCE_IMPL_OR(0);
    return m_posresourceimpl->m_u32Size;
}

void COsResource::Unload() {
    OS_RESOURCE_IMPL_OR();
    m_posresourceimpl->Unload();
}

EOSSTS COsResource::FindFirst(const char* a_szModule, char* a_szName, uint32_t a_u32Size) {
    OS_RESOURCE_IMPL_OR(EOSSTS_FAILURE);
    return m_posresourceimpl->FindFirst(a_szModule, a_szName, a_u32Size);
}

EOSSTS COsResource::FindNext(char* a_szName, uint32_t a_u32Size) {
    OS_RESOURCE_IMPL_OR(EOSSTS_FAILURE);
    return m_posresourceimpl->FindNext(a_szName, a_u32Size);
}

void COsResource::FindClose() {
    OS_RESOURCE_IMPL_OR();
    m_posresourceimpl->FindClose();
}

EOSSTS COsResource::Update(const char* a_szFilename, const char* a_szResourceName, int32_t a_i32Type,
                           uint32_t a_u32Size, const void* a_pvData, bool a_bAppend) {
    OS_RESOURCE_IMPL_OR(EOSSTS_FAILURE);
    if (a_i32Type != OS_RESOURCE_RAWDATA) {
        OSLOG(OS_LOG_ERROR, "Unrecognized resource type: %d", a_i32Type);
        return EOSSTS_FAILURE;
    }
    if (!a_szFilename) {
        OSLOG(OS_LOG_ERROR, "a_szFilename is NULL...");
        return EOSSTS_INVALIDARG;
    }
    if (!a_szResourceName) {
        OSLOG(OS_LOG_ERROR, "a_szResourceName is NULL...");
        return EOSSTS_INVALIDARG;
    }
    // Data and size go together: a size without data would be read from
    // nowhere.
    if (!a_pvData) a_u32Size = 0;
    // The system's update is used only when it is available and appending was not asked for;
    // otherwise UpdateAppend does the work.
    if (!a_bAppend && osplat::ResSystemUpdateAvailable())
        return m_posresourceimpl->UpdateSystem(a_szFilename, a_szResourceName, a_u32Size, a_pvData);
    return m_posresourceimpl->UpdateAppend(a_szFilename, a_szResourceName, a_u32Size, a_pvData);
}
