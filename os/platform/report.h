// Report files (the configuration report, the memory reports) written into
// the log folder, which every account can write to. The open never follows a
// link or reparse point at the file's name, takes only a regular file, and
// makes a new file readable by its owner alone (Windows: owner, SYSTEM and
// administrators), since a report may hold the whole environment. Nothing
// here allocates, so the allocator's failure path can write a report.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace osplat {

struct ReportFile {
    intptr_t handle = -1;
    bool bWriteFailed = false;
    uint32_t u32WriteError = 0;  // the last-error word of the first failed write
    // Linux: the folder and the name, so a failed report can be taken away.
    intptr_t folder = -1;
    char szName[256] = {};
};

// Opens the file for writing from its first byte, creating it when missing,
// shared with nobody. False with the last-error word set.
bool ReportOpen(const char* a_szPath, ReportFile* a_pfile);

// Writes all bytes; a failure is remembered for ReportClose.
bool ReportWrite(ReportFile* a_pfile, const void* a_pvData, size_t a_sizetBytes);

// Formats into the caller's buffer, cut to it as a bounded formatter
// would, and writes the text.
bool ReportVPrintf(ReportFile* a_pfile, char* a_szBuffer, size_t a_sizetBuffer, const char* a_szFormat,
                   va_list a_args);

// A report's text through one 1024-byte line.
class ReportWriter {
public:
    explicit ReportWriter(ReportFile* a_pfile) : m_pfile(a_pfile) {}
    void Text(const char* a_szText);
    void Put(const char* a_szFormat, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

private:
    ReportFile* m_pfile;
    char m_szLine[1024];
};

// Cuts the file where writing ended, so an older, longer report leaves no
// tail, and closes it. False when a write or the cut failed; the file is
// then removed, so no reader takes a report cut short for a whole one.
bool ReportClose(ReportFile* a_pfile);

}  // namespace osplat
