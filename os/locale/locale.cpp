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

int32_t COsLocale::CopyStringFromUtf8(char16_t* a_wszDst, uint32_t a_u32Size, const char* a_szSrc) const {
    return ::CopyStringFromUtf8(a_wszDst, a_u32Size, a_szSrc);
}

int32_t COsLocale::CopyUtf8FromUnicode(char* a_szDst, uint32_t a_u32Size, const char16_t* a_wszSrc,
                                       int32_t a_i32Count) const {
    return ::CopyUtf8FromUnicode(a_szDst, a_u32Size, a_wszSrc, a_i32Count);
}
