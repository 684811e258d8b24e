// The formatted write of report files, the same on every system.
#include "os/platform/report.h"

#include <cstdio>
#include <cstring>

namespace osplat {

bool ReportVPrintf(ReportFile* a_pfile, char* a_szBuffer, size_t a_sizetBuffer, const char* a_szFormat,
                   va_list a_args) {
    if (!a_szBuffer || a_sizetBuffer == 0) return false;
    int n = std::vsnprintf(a_szBuffer, a_sizetBuffer, a_szFormat, a_args);
    // A negative result is a formatting error; 0 is empty text, which succeeds without a write.
    if (n <= 0) return n == 0;
    // vsnprintf returns the length it wanted: 20 characters into a 16-byte buffer give 20, and the
    // 15 that fit are written, without the terminator.
    size_t length = static_cast<size_t>(n) < a_sizetBuffer ? static_cast<size_t>(n) : a_sizetBuffer - 1;
    return ReportWrite(a_pfile, a_szBuffer, length);
}

void ReportWriter::Add(const char* a_pchText, size_t a_sizetBytes) {
    // Held text goes out first, so a piece too big to hold, written directly below, still lands
    // after it.
    if (m_sizetHeld + a_sizetBytes > sizeof(m_achHeld)) Flush();
    if (a_sizetBytes > sizeof(m_achHeld)) {
        ReportWrite(m_pfile, a_pchText, a_sizetBytes);
        return;
    }
    std::memcpy(m_achHeld + m_sizetHeld, a_pchText, a_sizetBytes);
    m_sizetHeld += a_sizetBytes;
}

// The count drops to 0 even when the write fails, as ReportWrite remembers the failure for
// ReportClose.
void ReportWriter::Flush() {
    if (m_sizetHeld) ReportWrite(m_pfile, m_achHeld, m_sizetHeld);
    m_sizetHeld = 0;
}

void ReportWriter::Text(const char* a_szText) { Add(a_szText, std::strlen(a_szText)); }

void ReportWriter::Put(const char* a_szFormat, ...) {
    va_list args;
    va_start(args, a_szFormat);
    // Cut to the line as a bounded formatter would.
    int n = std::vsnprintf(m_szLine, sizeof(m_szLine), a_szFormat, args);
    va_end(args);
    // Empty text and a formatting error both add nothing.
    if (n <= 0) return;
    Add(m_szLine, static_cast<size_t>(n) < sizeof(m_szLine) ? static_cast<size_t>(n) : sizeof(m_szLine) - 1);
}

}  // namespace osplat
