// The optional companion library of the interface path. Loading shared
// libraries is not part of the layer yet, so the interface answers as it
// does when the library cannot be found: with the ready-made success reply.
#include "os/cfg/os_cfgservices.h"
#include "os/cfg/os_coscfg.h"
#include "os/log/os_coslog.h"
#include "os/mem/os_cosmem.h"
#include "os/string/os_sstr.h"
#include "os/xml/os_xmltaskdocs.h"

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
