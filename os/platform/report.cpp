// The formatted write of report files, the same on every system.
#include "os/platform/report.h"

#include <cstdio>
#include <cstring>

namespace osplat {

bool ReportVPrintf(ReportFile* a_pfile, char* a_szBuffer, size_t a_sizetBuffer, const char* a_szFormat,
                   va_list a_args) {
    if (!a_szBuffer || a_sizetBuffer == 0) return false;
    int n = std::vsnprintf(a_szBuffer, a_sizetBuffer, a_szFormat, a_args);
    if (n <= 0) return n == 0;
    size_t length = static_cast<size_t>(n) < a_sizetBuffer ? static_cast<size_t>(n) : a_sizetBuffer - 1;
    return ReportWrite(a_pfile, a_szBuffer, length);
}

void ReportWriter::Text(const char* a_szText) { ReportWrite(m_pfile, a_szText, std::strlen(a_szText)); }

void ReportWriter::Put(const char* a_szFormat, ...) {
    va_list args;
    va_start(args, a_szFormat);
    ReportVPrintf(m_pfile, m_szLine, sizeof(m_szLine), a_szFormat, args);
    va_end(args);
}

}  // namespace osplat
