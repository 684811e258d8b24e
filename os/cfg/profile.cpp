// Profile files: INI-style settings cached whole in a process-wide table of
// eight, changed in memory and written back on request.
#define OS_LOG_UNIT "os_cosprofile"  // the unit name its log lines have always carried
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/include/strcase.h"
#include "os/cfg/cfg_parts_impl.h"
#include "os/cfg/cfg.h"
#include "os/cfg/fileread_impl.h"
#include "os/file/file.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/error.h"
#include "os/platform/folders.h"
#include "os/platform/file.h"
#include "os/platform/fs.h"
#include "os/platform/replace.h"
#include "os/string/sstr.h"

namespace {

constexpr size_t kLinesSize = 131072;
constexpr int kProfiles = 8;

struct OsCfgProfile {
    uint8_t u8Dirty;
    uint8_t au8Reserved[7];
    uint64_t u64LastWrite;
    char szFile[OS_PATH_SIZE];
    char szLines[kLinesSize];
    char szSpare[4];  // keeps a full lines area terminated
};
static_assert(sizeof(OsCfgProfile) == 131352, "profile block layout");

OsCfgProfile* s_aoscfgprofile[kProfiles];
OsSpinLockWord s_lockProfile{0};

bool SameFile(const char* a_szA, const char* a_szB) {
    return osplat::PathsIgnoreCase() ? StrEqualNoCase(a_szA, a_szB) : std::strcmp(a_szA, a_szB) == 0;
}

// "key=" at the start of the line, the key compared ignoring case.
const char* ValueOfKey(const char* a_szLine, const char* a_szKey) {
    size_t length = std::strlen(a_szKey);
    for (size_t i = 0; i < length; ++i)
        if (!a_szLine[i] || StrLowerAscii(a_szLine[i]) != StrLowerAscii(a_szKey[i])) return nullptr;
    return a_szLine[length] == '=' ? a_szLine + length + 1 : nullptr;
}

bool IsSectionLine(const char* a_szLine) { return a_szLine[0] == '['; }
bool IsKeyLine(const char* a_szLine) { return a_szLine[0] != ';' && std::strchr(a_szLine, '='); }

bool IsSection(const char* a_szLine, const char* a_szSection) {
    if (a_szLine[0] != '[') return false;
    size_t length = std::strlen(a_szSection);
    for (size_t i = 0; i < length; ++i)
        if (!a_szLine[1 + i] || StrLowerAscii(a_szLine[1 + i]) != StrLowerAscii(a_szSection[i])) return false;
    return a_szLine[1 + length] == ']' && a_szLine[2 + length] == '\0';
}

char* NextLine(char* a_szLine) { return a_szLine + std::strlen(a_szLine) + 1; }

// Bytes in use: every line with its terminator, and the closing empty string.
size_t UsedBytes(const char* a_szLines) {
    const char* p = a_szLines;
    while (*p) p += std::strlen(p) + 1;
    return static_cast<size_t>(p - a_szLines) + 1;
}

// Where each profile's section lines start, so a lookup does not walk every
// line. Kept beside the table (the profile block's layout is fixed) and
// dropped whenever a profile's lines change.
constexpr uint32_t kIndexedSections = 256;
struct SectionIndex {
    const OsCfgProfile* powner;  // null: not built
    bool bOverflow;              // more sections than fit: walk the lines
    uint32_t u32Count;
    uint32_t au32Offset[kIndexedSections];
};
SectionIndex s_asectionindex[kProfiles];

SectionIndex* IndexOf(const OsCfgProfile* a_pprofile) {
    for (int i = 0; i < kProfiles; ++i)
        if (s_aoscfgprofile[i] == a_pprofile) return &s_asectionindex[i];
    return nullptr;
}

void LinesChanged(const OsCfgProfile* a_pprofile) {
    if (SectionIndex* index = IndexOf(a_pprofile)) index->powner = nullptr;
}

char* FindSectionByWalking(OsCfgProfile* a_pprofile, const char* a_szSection) {
    for (char* line = a_pprofile->szLines; *line; line = NextLine(line))
        if (IsSection(line, a_szSection)) return line;
    return nullptr;
}

char* FindSection(OsCfgProfile* a_pprofile, const char* a_szSection) {
    SectionIndex* index = IndexOf(a_pprofile);
    if (!index) return FindSectionByWalking(a_pprofile, a_szSection);
    if (index->powner != a_pprofile) {
        index->u32Count = 0;
        index->bOverflow = false;
        for (char* line = a_pprofile->szLines; *line; line = NextLine(line)) {
            if (!IsSectionLine(line)) continue;
            if (index->u32Count == kIndexedSections) {
                index->bOverflow = true;
                break;
            }
            index->au32Offset[index->u32Count++] = static_cast<uint32_t>(line - a_pprofile->szLines);
        }
        index->powner = a_pprofile;
    }
    if (index->bOverflow) return FindSectionByWalking(a_pprofile, a_szSection);
    for (uint32_t i = 0; i < index->u32Count; ++i) {
        char* line = a_pprofile->szLines + index->au32Offset[i];
        if (IsSection(line, a_szSection)) return line;
    }
    return nullptr;
}

// Replaces the text of the line at a_szAt (or inserts a new line there when
// a_bInsert); false when the result would not fit the lines area.
bool PutLine(OsCfgProfile* a_pprofile, char* a_szAt, const std::string& a_line, bool a_bInsert) {
    char* lines = a_pprofile->szLines;
    size_t used = UsedBytes(lines);
    size_t oldLength = a_bInsert ? 0 : std::strlen(a_szAt) + 1;
    size_t newLength = a_line.size() + 1;
    if (newLength > oldLength && used + (newLength - oldLength) > kLinesSize) return false;
    char* tail = a_szAt + oldLength;
    size_t tailBytes = static_cast<size_t>(lines + used - tail);
    std::memmove(a_szAt + newLength, tail, tailBytes);
    std::memcpy(a_szAt, a_line.c_str(), newLength);
    if (newLength < oldLength) std::memset(a_szAt + newLength + tailBytes, 0, oldLength - newLength);
    LinesChanged(a_pprofile);
    return true;
}

void RemoveLine(OsCfgProfile* a_pprofile, char* a_szAt) {
    char* lines = a_pprofile->szLines;
    size_t used = UsedBytes(lines);
    size_t length = std::strlen(a_szAt) + 1;
    char* tail = a_szAt + length;
    size_t tailBytes = static_cast<size_t>(lines + used - tail);
    std::memmove(a_szAt, tail, tailBytes);
    std::memset(a_szAt + tailBytes, 0, length);
    LinesChanged(a_pprofile);
}

char* EndOfLines(OsCfgProfile* a_pprofile) {
    char* line = a_pprofile->szLines;
    while (*line) line = NextLine(line);
    return line;
}

// Turns the raw file text in the lines area into lines: no byte-order mark,
// no CR, no empty lines, each line NUL-terminated, ended by an empty string.
void ConvertLines(OsCfgProfile* a_pprofile, size_t a_sizeRead) {
    char* text = a_pprofile->szLines;
    size_t r = 0, w = 0;
    if (a_sizeRead >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        r = 3;
    size_t lineStart = 0;
    for (; r < a_sizeRead && text[r] != '\0'; ++r) {
        char c = text[r];
        if (c == '\r') continue;
        if (c == '\n') {
            if (w == lineStart) continue;  // empty line
            text[w++] = '\0';
            lineStart = w;
            continue;
        }
        text[w++] = c;
    }
    if (w != lineStart) text[w++] = '\0';
    // The closing empty string and a clean tail; the spare bytes absorb a
    // file that filled the whole area. Past what was read the block is
    // still zero (fresh from the memory service or cleared before a reload),
    // so only the read bytes the lines left behind are cleared.
    if (w < a_sizeRead) std::memset(text + w, 0, a_sizeRead - w);
    text[w] = '\0';
    LinesChanged(a_pprofile);
}

OsCfgProfile* FindLocked(const char* a_szFile, int* a_piFree) {
    *a_piFree = -1;
    for (int i = 0; i < kProfiles; ++i) {
        if (!s_aoscfgprofile[i]) {
            *a_piFree = i;
            return nullptr;
        }
        if (SameFile(s_aoscfgprofile[i]->szFile, a_szFile)) return s_aoscfgprofile[i];
    }
    return nullptr;
}

void FreeProfile(int a_i) {
    s_asectionindex[a_i].powner = nullptr;
    OSMEMFREE(s_aoscfgprofile[a_i]);
    s_aoscfgprofile[a_i] = nullptr;
}

EOSSTS WriteLocked(const char* a_szFile) {
    int freeSlot = -1;
    OsCfgProfile* profile = FindLocked(a_szFile, &freeSlot);
    if (!profile) {
        OSLOG(OS_LOG_ERROR, "s_aoscfgprofile is full...sorry...<%s>", a_szFile);
        return EOSSTS_FAILURE;
    }
    if (!profile->u8Dirty) return EOSSTS_SUCCESS;

    std::string out;
    out.reserve(UsedBytes(profile->szLines) + 1024);
    int sections = 0;
    bool keys = false;
    for (char* line = profile->szLines; *line; line = NextLine(line)) {
        bool section = IsSectionLine(line);
        bool key = IsKeyLine(line);
        if (section) ++sections;
        if (sections > 1 || (!key && keys)) {
            out += "\r\n";
            sections = section ? 1 : 0;
            keys = false;
        }
        out += line;
        out += "\r\n";
        if (key) keys = true;
    }
    // The new text goes to a file beside the old one and takes its name only
    // once it is whole: a full disk or a crash never leaves the profile cut.
    std::string temp;
    osplat::FileObject* pfile = osplat::ReplaceBegin(profile->szFile, &temp);
    if (!pfile) {
        if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "Could not truncate the file, it might be readonly...<%s>", a_szFile);
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    // A write that fails leaves the profile dirty, to be written again.
    uint32_t written = 0;
    bool ok = osplat::FileWrite(pfile, out.data(), static_cast<uint32_t>(out.size()), &written) &&
              written == out.size() && osplat::FileFlush(pfile);
    ok = osplat::FileClose(pfile) && ok;
    ok = ok && osplat::ReplaceCommit(temp.c_str(), profile->szFile);
    if (!ok) {
        osplat::ReplaceAbandon(temp.c_str());
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    osplat::FileLastWriteTime(profile->szFile, &profile->u64LastWrite);
    profile->u8Dirty = 0;
    if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "profile successfully written...<%s>", a_szFile);
    osplat::SetLastError(0);
    return EOSSTS_SUCCESS;
}

// Fills a fresh block from its file; false when the file cannot be read (the
// block then stays, empty, and marks the profile as known).
bool LoadInto(OsCfgProfile* a_pprofile) {
    COsFile file;
    bool opened = file.Open(a_pprofile->szFile, EOSFILEOPEN_EXISTING, EOSFILEACCESS_READWRITE,
                            EOSFILESHARE_READWRITE) == EOSSTS_SUCCESS;
    if (!opened) {
        opened = file.Open(a_pprofile->szFile, EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ) ==
                 EOSSTS_SUCCESS;
        if (opened && OsLogEnabled()) OSLOG(OS_LOG_INFO, "profile opened readonly...<%s>", a_pprofile->szFile);
    }
    size_t read = 0;
    if (!opened || CfgReadOpenFile(file, a_pprofile->szLines, kLinesSize, &read) != EOSSTS_SUCCESS) {
        std::memset(a_pprofile->szLines, 0, kLinesSize);
        LinesChanged(a_pprofile);
        osplat::SetLastError(0);
        return false;
    }
    file.Close();
    osplat::FileLastWriteTime(a_pprofile->szFile, &a_pprofile->u64LastWrite);
    ConvertLines(a_pprofile, read);
    osplat::SetLastError(0);
    return true;
}

// Takes the lock and returns the loaded profile; null (and still locked)
// when it could not be made or read.
OsCfgProfile* LoadLocked(const char* a_szFile, bool* a_pbReadable) {
    *a_pbReadable = true;
    int freeSlot = -1;
    OsCfgProfile* profile = FindLocked(a_szFile, &freeSlot);
    if (profile) {
        uint64_t lastWrite = 0;
        if (!osplat::FileLastWriteTime(a_szFile, &lastWrite) || lastWrite == profile->u64LastWrite) return profile;
        if (profile->u8Dirty) OSLOG(OS_LOG_ASSERT, "we're reloading over a dirty profile...");
        std::memset(profile->szLines, 0, kLinesSize + sizeof(profile->szSpare));
        profile->u8Dirty = 0;
        *a_pbReadable = LoadInto(profile);
        return profile;
    }
    if (freeSlot < 0) {
        for (int i = 0; i < kProfiles; ++i)
            if (s_aoscfgprofile[i]->u8Dirty) WriteLocked(s_aoscfgprofile[i]->szFile);
        for (int i = 0; i < kProfiles; ++i) FreeProfile(i);
        freeSlot = 0;
    }
    profile = static_cast<OsCfgProfile*>(OSMEMALLOC(sizeof(OsCfgProfile)));
    if (!profile) {
        OSLOG(OS_LOG_ASSERT, "calloc failed...<%s>", a_szFile);
        *a_pbReadable = false;
        return nullptr;
    }
    SStrCpy(profile->szFile, sizeof(profile->szFile), a_szFile);
    s_aoscfgprofile[freeSlot] = profile;
    *a_pbReadable = LoadInto(profile);
    return profile;
}

bool NormalisedName(const char* a_szFile, char* a_szOut) {
    a_szOut[0] = '\0';
    if (!a_szFile || !*a_szFile) return false;
    OsFilePathCopy(a_szOut, OS_PATH_SIZE, a_szFile);
    return *a_szOut != '\0';
}

EOSSTS GetString(const char* a_szFile, const char* a_szSection, const char* a_szKey, char* a_szOut, uint32_t a_u32Size) {
    if (a_szOut && a_u32Size) a_szOut[0] = '\0';
    char file[OS_PATH_SIZE];
    if (!a_szOut || !a_u32Size || !a_szSection || !a_szKey || !NormalisedName(a_szFile, file)) return EOSSTS_FAILURE;
    OsSpinLockAcquire(&s_lockProfile);
    bool readable = true;
    OsCfgProfile* profile = LoadLocked(file, &readable);
    EOSSTS status = EOSSTS_FAILURE;
    if (profile && readable && *a_szKey) {
        char* section = FindSection(profile, a_szSection);
        if (section) {
            const char* value = nullptr;
            if (a_szKey[0] == '@' && a_szKey[1] >= '0' && a_szKey[1] <= '9') {
                long n = std::strtol(a_szKey + 1, nullptr, 10);
                char* line = NextLine(section);
                for (long i = 0; i < n && *line && !IsSectionLine(line); ++i) line = NextLine(line);
                if (*line && !IsSectionLine(line)) {
                    const char* equals = std::strchr(line, '=');
                    if (equals) value = equals + 1;
                }
            } else {
                for (char* line = NextLine(section); *line && !IsSectionLine(line); line = NextLine(line))
                    if ((value = ValueOfKey(line, a_szKey))) break;
            }
            if (value) {
                SStrCpy(a_szOut, a_u32Size, value);
                status = EOSSTS_SUCCESS;
            }
        }
    }
    OsSpinLockRelease(&s_lockProfile);
    osplat::SetLastError(0);
    return status;
}

// Loads the profile if needed and returns it with the lock held; null with
// the lock released on failure.
OsCfgProfile* AcquireForChange(const char* a_szFile) {
    OsSpinLockAcquire(&s_lockProfile);
    int freeSlot = -1;
    OsCfgProfile* profile = FindLocked(a_szFile, &freeSlot);
    if (profile) return profile;
    OsSpinLockRelease(&s_lockProfile);
    char ignored[4];
    GetString(a_szFile, "???", "???", ignored, sizeof(ignored));
    OsSpinLockAcquire(&s_lockProfile);
    profile = FindLocked(a_szFile, &freeSlot);
    if (!profile) {
        OSLOG(OS_LOG_ERROR, "failed to create profile...<%s>", a_szFile);
        OsSpinLockRelease(&s_lockProfile);
    }
    return profile;
}

EOSSTS SetString(const char* a_szFile, const char* a_szSection, const char* a_szKey, const char* a_szValue) {
    char file[OS_PATH_SIZE];
    if (!a_szSection || !a_szKey || !a_szValue || !NormalisedName(a_szFile, file)) return EOSSTS_FAILURE;
    OsCfgProfile* profile = AcquireForChange(file);
    if (!profile) return EOSSTS_FAILURE;
    std::string keyLine = std::string(a_szKey) + "=" + a_szValue;
    bool fits = true;
    char* section = FindSection(profile, a_szSection);
    if (!section) {
        // Both lines or neither.
        std::string sectionLine = std::string("[") + a_szSection + "]";
        if (UsedBytes(profile->szLines) + sectionLine.size() + keyLine.size() + 2 > kLinesSize) {
            fits = false;
        } else {
            PutLine(profile, EndOfLines(profile), sectionLine, true);
            PutLine(profile, EndOfLines(profile), keyLine, true);
        }
    } else {
        if (!*a_szKey) {
            OSLOG(OS_LOG_ERROR, "bad key...<%s>", file);
            OsSpinLockRelease(&s_lockProfile);
            return EOSSTS_FAILURE;
        }
        char* insertAt = NextLine(section);  // after the last key line of the section
        char* line = NextLine(section);
        for (; *line && !IsSectionLine(line); line = NextLine(line)) {
            if (ValueOfKey(line, a_szKey)) break;
            if (IsKeyLine(line)) insertAt = NextLine(line);
        }
        if (*line && !IsSectionLine(line))
            fits = PutLine(profile, line, keyLine, false);
        else if (*line)
            fits = PutLine(profile, insertAt, keyLine, true);
        else
            fits = PutLine(profile, line, keyLine, true);
    }
    if (!fits) {
        OSLOG(OS_LOG_ERROR, "profile is full...<%s>", file);
        OsSpinLockRelease(&s_lockProfile);
        return EOSSTS_FAILURE;
    }
    profile->u8Dirty = 1;
    OsSpinLockRelease(&s_lockProfile);
    return EOSSTS_SUCCESS;
}

EOSSTS DeleteKey(const char* a_szFile, const char* a_szSection, const char* a_szKey) {
    char file[OS_PATH_SIZE];
    if (!a_szSection || !a_szKey || !NormalisedName(a_szFile, file)) return EOSSTS_FAILURE;
    OsCfgProfile* profile = AcquireForChange(file);
    if (!profile) return EOSSTS_FAILURE;
    char* section = FindSection(profile, a_szSection);
    if (section) {
        if (!*a_szKey) {
            OSLOG(OS_LOG_ERROR, "bad key...<%s>", file);
            OsSpinLockRelease(&s_lockProfile);
            return EOSSTS_FAILURE;
        }
        for (char* line = NextLine(section); *line && !IsSectionLine(line); line = NextLine(line)) {
            if (ValueOfKey(line, a_szKey)) {
                RemoveLine(profile, line);
                profile->u8Dirty = 1;
                break;
            }
        }
    }
    OsSpinLockRelease(&s_lockProfile);
    return EOSSTS_SUCCESS;
}

EOSSTS Write(const char* a_szFile) {
    char file[OS_PATH_SIZE];
    if (!NormalisedName(a_szFile, file)) return EOSSTS_FAILURE;
    if (OsLogEnabled()) OSLOG(OS_LOG_INFO, "trying to write profile...<%s>", file);
    OsSpinLockAcquire(&s_lockProfile);
    EOSSTS status = WriteLocked(file);
    OsSpinLockRelease(&s_lockProfile);
    return status;
}

}  // namespace

void ProfileFreeAll() {
    OsSpinLockAcquire(&s_lockProfile);
    for (int i = 0; i < kProfiles; ++i)
        if (s_aoscfgprofile[i]) FreeProfile(i);
    OsSpinLockRelease(&s_lockProfile);
}

#define CFG_FRONT_CHECK()                                \
    do {                                                 \
        if (!m_poscfgimpl) {                             \
            OSLOG(OS_LOG_ASSERT, "m_poscfgimpl is null..."); \
            return EOSSTS_FAILURE;                       \
        }                                                \
    } while (0)

EOSSTS COsCfg::ProfileGetString(const char* a_szFile, const char* a_szSection, const char* a_szKey, char* a_szOut,
                                uint32_t a_u32Size) {
    CFG_FRONT_CHECK();
    return GetString(a_szFile, a_szSection, a_szKey, a_szOut, a_u32Size);
}

EOSSTS COsCfg::ProfileSetString(const char* a_szFile, const char* a_szSection, const char* a_szKey,
                                const char* a_szValue) {
    CFG_FRONT_CHECK();
    return SetString(a_szFile, a_szSection, a_szKey, a_szValue);
}

EOSSTS COsCfg::ProfileDeleteKey(const char* a_szFile, const char* a_szSection, const char* a_szKey) {
    CFG_FRONT_CHECK();
    return DeleteKey(a_szFile, a_szSection, a_szKey);
}

EOSSTS COsCfg::ProfileWrite(const char* a_szFile) {
    CFG_FRONT_CHECK();
    return Write(a_szFile);
}

EOSSTS COsCfg::ConstProfileGetString(const char* a_szSection, const char* a_szKey, char* a_szOut, uint32_t a_u32Size) {
    CFG_FRONT_CHECK();
    const char* own = m_poscfgimpl->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_CONSTINI);
    const char* shared = m_poscfgimpl->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_CONSTINISHARED);
    return GetString(OsFileExists(own) ? own : shared, a_szSection, a_szKey, a_szOut, a_u32Size);
}

EOSSTS COsCfg::ConstProfileSetString(const char* a_szSection, const char* a_szKey, const char* a_szValue) {
    CFG_FRONT_CHECK();
    const char* own = m_poscfgimpl->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_CONSTINI);
    const char* shared = m_poscfgimpl->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_CONSTINISHARED);
    if (std::strcmp(own, shared) != 0 && !OsFileExists(own) && OsFileExists(shared)) OsFileCopy(shared, own);
    return SetString(own, a_szSection, a_szKey, a_szValue);
}

EOSSTS COsCfg::ConstProfileWrite() {
    CFG_FRONT_CHECK();
    const char* own = m_poscfgimpl->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_CONSTINI);
    const char* shared = m_poscfgimpl->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_CONSTINISHARED);
    if (std::strcmp(own, shared) != 0 && !OsFileExists(own)) return EOSSTS_SUCCESS;
    return Write(own);
}
