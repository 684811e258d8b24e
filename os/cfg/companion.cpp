// The optional companion library "zizod" of the interface path: loaded from
// the program's folder, the system folder or the model's library folder, sent
// the interface-open task and, when the store goes, the interface-close text.
// Without it the interface answers with the ready-made success reply.
#define OS_LOG_UNIT "os_coscompanion"  // the unit name its log lines have always carried
#include <cstring>

#include "os/cfg/cfg_parts_impl.h"
#include "os/cfg/cfg.h"
#include "os/file/file.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/string/sstr.h"
#include "os/xml/xml_taskdocs.h"
#include "os/xml/xmltask.h"

namespace {

constexpr uint32_t kReplySize = 2048;
const char kCompanion[] = "zizod";
const char kCloseText[] = "<task><interfaceclose></interfaceclose></task>";

using ZizodEntryFunction = const char* (*)(const char* a_szTask);

// Only a full path: a bare name would be searched for, on Windows in the
// current folder first, and anyone who can write there would be loaded.
bool IsFullPath(const char* a_szPath) {
    char full[OS_PATH_SIZE];
    return a_szPath[0] && OsFileGetFullPath(full, sizeof(full), a_szPath) == EOSSTS_SUCCESS &&
           std::strcmp(full, a_szPath) == 0;
}

bool LoadFrom(COsFile* a_posfile, const char* a_szDirectory, const char* a_szSub) {
    if (!a_szDirectory || !*a_szDirectory) return false;
    char path[OS_PATH_SIZE];
    if (OsFilePathCopy(path, sizeof(path), a_szDirectory) != EOSSTS_SUCCESS) return false;
    if (a_szSub && OsFilePathAppend(path, sizeof(path), a_szSub) != EOSSTS_SUCCESS) return false;
    if (OsFilePathAppend(path, sizeof(path), kCompanion) != EOSSTS_SUCCESS) return false;
    if (!IsFullPath(path)) return false;
    return a_posfile->SharedLibraryLoad(path, EOSFILEOPEN_CREATE) == EOSSTS_SUCCESS;
}

bool LoadCompanion(COsCfg* a_poscfg, COsFile* a_posfile) {
    char driver[OS_PATH_SIZE];
    SStrCpy(driver, sizeof(driver), a_poscfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_DRIVERPATH));
    size_t directory = 0;
    char* file = nullptr;
    if (driver[0]) {
        OsFilePathSplit(driver, &directory, &file);
        driver[directory] = '\0';
    }
    return LoadFrom(a_posfile, driver, nullptr) ||
           LoadFrom(a_posfile, a_poscfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_SYSTEMDIRECTORY), nullptr) ||
           LoadFrom(a_posfile, a_poscfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_MODELDIRECTORY), "lib");
}

// Asks the companion, keeping at most the reply block's size of its answer.
void AskCompanion(COsCfgImpl* a_pimpl, char* a_szReply) {
    auto* library = static_cast<COsFile*>(a_pimpl->m_pvInterfaceLibrary);
    auto entry = reinterpret_cast<ZizodEntryFunction>(
        library->SharedLibraryGetProc("ZizodEntry", OS_LIBRARY_THIS, OS_LIBRARY_PROC_PLAIN));
    if (!entry) {
        OSLOG(OS_LOG_ASSERT, "SharedLibraryGetProc failed...");
        return;
    }
    a_pimpl->m_pfnInterfaceEntry = reinterpret_cast<void*>(entry);
    COsXmlTask task;
    task.BeginTask(1, 0, nullptr);
    task.ElementBegin("interfaceopen", 1);
    task.ElementEnd("interfaceopen");
    task.EndTask();
    if (task.GetError(true) || !task.GetBuffer()) return;
    const char* answer = entry(task.GetBuffer());
    if (answer) SStrNcpy(a_szReply, kReplySize, answer, kReplySize - 1);
}

}  // namespace

const char* COsCfg::CompanionInterface() {
    if (!m_poscfgimpl) {
        OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null...");
        return nullptr;
    }
    COsCfgImpl* impl = m_poscfgimpl;
    if (impl->m_pszInterfaceReply) return impl->m_pszInterfaceReply;
    auto* reply = static_cast<char*>(OSMEMALLOC(kReplySize));
    if (!reply) {
        OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
        return nullptr;
    }
    auto* library = OSMEMNEW(COsFile);
    if (!library) {
        OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
        OSMEMFREE(reply);
        return nullptr;
    }
    if (LoadCompanion(this, library)) {
        impl->m_pvInterfaceLibrary = library;
        AskCompanion(impl, reply);
    } else {
        OSMEMDELETE(library);
    }
    if (!*reply) SStrCpy(reply, kReplySize, GetSuccessDocument());
    impl->m_pszInterfaceReply = reply;
    return reply;
}

void CfgInterfaceClose(COsCfgImpl* a_poscfgimpl) {
    if (!a_poscfgimpl) return;
    if (auto* library = static_cast<COsFile*>(a_poscfgimpl->m_pvInterfaceLibrary)) {
        if (auto entry = reinterpret_cast<ZizodEntryFunction>(a_poscfgimpl->m_pfnInterfaceEntry)) entry(kCloseText);
        library->SharedLibraryFree();
        OSMEMDELETE(library);
    }
    a_poscfgimpl->m_pvInterfaceLibrary = nullptr;
    a_poscfgimpl->m_pfnInterfaceEntry = nullptr;
    if (a_poscfgimpl->m_pszInterfaceReply) OSMEMFREE(a_poscfgimpl->m_pszInterfaceReply);
    a_poscfgimpl->m_pszInterfaceReply = nullptr;
}
