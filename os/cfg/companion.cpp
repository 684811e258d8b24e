// The optional companion library of the interface path. None is loaded: the
// interface answers as it does when the library is not found, with the
// ready-made success reply.
#define OS_LOG_UNIT "os_coscompanion"  // the unit name its log lines have always carried
#include "os/cfg/cfg_parts_impl.h"
#include "os/cfg/cfg.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/string/sstr.h"
#include "os/xml/xml_taskdocs.h"

namespace {
constexpr uint32_t kReplySize = 2048;
}

const char* COsCfg::CompanionInterface() {
    if (!m_poscfgimpl) {
        OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null...");
        return nullptr;
    }
    if (m_poscfgimpl->m_pszInterfaceReply) return m_poscfgimpl->m_pszInterfaceReply;
    auto* reply = static_cast<char*>(OSMEMALLOC(kReplySize));
    if (!reply) {
        OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
        return nullptr;
    }
    if (!*reply) SStrCpy(reply, kReplySize, GetSuccessDocument());
    m_poscfgimpl->m_pszInterfaceReply = reply;
    return reply;
}

void CfgInterfaceClose(COsCfgImpl* a_poscfgimpl) {
    if (!a_poscfgimpl) return;
    if (a_poscfgimpl->m_pszInterfaceReply) OSMEMFREE(a_poscfgimpl->m_pszInterfaceReply);
    a_poscfgimpl->m_pszInterfaceReply = nullptr;
}
