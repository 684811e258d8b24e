#define OS_LOG_UNIT "os_coslocale"  // the unit name its log lines have always carried
#include "os/locale/locale.h"

#include "os/mem/mem.h"

COsLocale* g_poslocale = nullptr;

class COsLocaleImpl {
public:
    const char* m_szLanguage = "English";
    uint32_t m_u32CodePage = OS_LOCALE_DEFAULT_CODEPAGE;
};

COsLocale::COsLocale() {
    m_poslocaleimpl = OSMEMNEW(COsLocaleImpl);
    if (!m_poslocaleimpl) OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
    g_poslocale = this;
}

COsLocale::~COsLocale() {
    if (g_poslocale == this) g_poslocale = nullptr;
    OSMEMDELETE(m_poslocaleimpl);
    m_poslocaleimpl = nullptr;
}

const char* COsLocale::GetLanguageName() const {
    return m_poslocaleimpl ? m_poslocaleimpl->m_szLanguage : "English";
}

uint32_t COsLocale::GetCodePage() const {
    return m_poslocaleimpl ? m_poslocaleimpl->m_u32CodePage : OS_LOCALE_DEFAULT_CODEPAGE;
}
