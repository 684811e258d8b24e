// Builds or extends a package in two passes over the same source. PackageAdd opens the output,
// runs Adder::Walk with m_writing false to add up sizes, writes the header with that total, then
// sets m_writing and runs the same walk again to write records and streams. Walk, Directory and
// File choose what goes in, while Record, Put and Store write it at the package's current
// position. The passes share their state through one Adder, so the order check, count, header,
// write is fixed. The package directory and the sleep function are process-wide settings.
#define OS_LOG_UNIT "os_cosfilepackage"
// Adding to a package: a counting pass, then the records and split streams
// of a file, a pattern or a tree. Links in the source are skipped, never
// followed; a failed append gives the package back as it was, and a
// replaced package is written beside the old one and renamed at the end.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "os/file/file.h"
#include "os/format/package_impl.h"
#include "os/log/log.h"
#include "os/platform/dir.h"
#include "os/platform/path.h"
#include "os/time/time.h"

using osfile::PackageRecord;

namespace {

const char* s_szPackageDirectory = nullptr;
OsFilePackageSleep s_pfnSleep = OsSleep;
// Walk starts the root's contents at depth 1, so a directory thirty levels below the root, at
// depth 31, is still read; one level more fails the whole run.
constexpr int kMaxDepth = 31;
constexpr int kAttempts = 5;

// Lowers byte by byte. The cast to unsigned char matters because tolower is undefined for negative
// values, which a signed char holding a non-ASCII byte would give.
std::string Lower(std::string a_text) {
    for (char& c : a_text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a_text;
}
bool Has(const std::string& a_text, const char* a_szPart) { return a_text.find(a_szPart) != std::string::npos; }

// An empty directory gives the bare name, so a source such as "*.txt" yields "a.txt" and not a
// path that starts at the root.
std::string Join(const std::string& a_dir, const std::string& a_name) {
    return a_dir.empty() ? a_name : a_dir + osplat::OsPathSeparator() + a_name;
}

// One run of PackageAdd. The caller fills in m_package, m_packagePath, m_ours and, for the
// prefixed modes, m_prefix before the first Walk, since the walk reads them to filter entries and
// build names.
class Adder {
public:
    Adder(const char* a_szSource, bool a_bImages, bool a_bRecurse, int32_t a_i32Compression,
          OsFileProgressCallback a_pfn)
        : m_source(a_szSource), m_images(a_bImages), m_recurse(a_bRecurse), m_compression(a_i32Compression),
          m_pfn(a_pfn) {
        m_progress.u32Size = sizeof(OsFileProgress);
    }

    COsFile m_package;
    std::string m_packagePath;
    std::string m_prefix;  // the root prefix of modes 3 to 5
    std::set<std::string> m_ours;  // our temporaries (lower case), never stored
    // Bytes found by the counting pass of this call alone; what an appended package already held
    // is added by the caller.
    uint64_t m_counted = 0;
    // False while counting, true while writing. Record, Directory, File and OpenSource all change
    // what they do on it.
    bool m_writing = false;

    // Logs the source, not the package, and returns the failure code so that a caller can report
    // and return in one statement.
    EOSSTS Fail(const char* a_szWhat) {
        OSLOG(OS_LOG_ERROR, "%s...<%s>", a_szWhat, m_source);
        return EOSSTS_FAILURE;
    }

    // The walk both passes take: a pattern, a file, or a directory's tree.
    EOSSTS Walk() {
        // A pattern can't be looked up as a single entry, so top is only filled in, and only read,
        // for a plain path.
        bool pattern = std::strpbrk(m_source, "?*") != nullptr;
        osplat::DirEntry top;
        if (!pattern) {
            // The search is opened on the path itself just to get that one entry's attributes; a
            // source that does not exist ends the run here, in the counting pass.
            osplat::DirSearch* search = osplat::DirSearchOpen(m_source, &top);
            if (!search) {
                OSLOG(OS_LOG_ERROR, "FindFirst failed...");
                return EOSSTS_NOTFOUND;
            }
            osplat::DirSearchClose(search);
            if (top.bLink) {
                OSLOG(OS_LOG_INFO, "Skipping link...<%s>", m_source);
                return EOSSTS_SUCCESS;
            }
        }
        // A single file goes through Directory as a pattern that matches one name, so the same
        // filters apply to it: a lone .jpg with images turned off is skipped and the call still
        // succeeds. The "." gives stored names like ".\a.txt", which extraction reads as lying
        // directly in the destination.
        if (pattern || !top.bDirectory) {
            std::string directory(m_source);
            size_t cut = directory.find_last_of("\\/");
            directory = cut == std::string::npos ? std::string() : directory.substr(0, cut);
            return Directory(m_source, directory, ".", 0, false);
        }
        // Without this, "data/" would have nothing after its last separator and the root would get
        // an empty name.
        std::string name(m_source);
        while (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.pop_back();
        size_t cut = name.find_last_of("\\/");
        // Only the last component of the source is kept. With the prefix "game\extra" and the
        // source "/home/save", the root is stored as "game\extra\save" once Record has turned the
        // separators round.
        std::string relative = Join(m_prefix, cut == std::string::npos ? name : name.substr(cut + 1));
        PackageRecord record;
        EOSSTS sts = Record(top, relative, &record);
        // The root's own files are taken even without recursion; m_recurse only decides about
        // directories below it.
        if (sts == EOSSTS_SUCCESS) sts = Directory((name + osplat::OsPathSeparator() + "*").c_str(), name, relative, 1, true);
        // The directory's record is written a second time after its contents. Extraction sets a
        // directory's times at each record, and creating files inside changes them again, so the
        // closing record is what makes them last.
        if (sts == EOSSTS_SUCCESS && m_writing) sts = Put(record);
        return sts;
    }

    // Runs between the two walks: the total must be known, and no record of this call may have
    // been written yet.
    EOSSTS WriteHeader(uint64_t a_u64Total) {
        uint8_t head[osfile::kPackageHeaderSize];
        std::memcpy(head, osfile::kPackageTag, 8);
        osfile::PutU32(head + 8, osfile::kPackageHeaderSize);
        osfile::PutU32(head + 12, osfile::kPackageRecordSize);
        osfile::PutU64(head + 16, a_u64Total);
        uint32_t written = 0;
        // The header overwrites the first bytes of the file, then the position moves to the end.
        // In a new package that is just behind the header, in an appended one behind the last old
        // record.
        if (m_package.SetFilePointer64(EOSFILEPOINTER_BEGIN, 0) != EOSSTS_SUCCESS ||
            m_package.Write(head, sizeof head, &written) != EOSSTS_SUCCESS || written != sizeof head ||
            m_package.SetFilePointer64(EOSFILEPOINTER_END, 0) != EOSSTS_SUCCESS)
            return Fail("Write failed");
        // Progress is measured against this call's bytes only, while the header holds the total
        // for the whole package.
        m_progress.u64GrandTotal = m_counted;
        return EOSSTS_SUCCESS;
    }

private:
    // A record for an entry; names of 256 characters or more are refused
    // rather than cut to nothing.
    EOSSTS Record(const osplat::DirEntry& a_entry, const std::string& a_relative, PackageRecord* a_precord) {
        // A name of exactly kPackageNameSize characters is refused too, because the field must
        // also hold the terminating zero.
        if (a_relative.size() >= osfile::kPackageNameSize) {
            OSLOG(OS_LOG_ERROR, "Name too long...<%s>", a_relative.c_str());
            return EOSSTS_FAILURE;
        }
        // Names are stored with backslashes on every platform; extraction turns them into native
        // separators.
        std::string stored(a_relative);
        std::replace(stored.begin(), stored.end(), '/', '\\');
        std::memcpy(a_precord->szFilename, stored.c_str(), stored.size() + 1);
        a_precord->u32OsFileType = a_entry.bDirectory ? EOSFILETYPE_DIRECTORY : EOSFILETYPE_FILE;
        a_precord->u32OsFileAccess = a_entry.bReadOnly ? EOSFILEACCESS_READ : EOSFILEACCESS_READWRITE;
        OsFileTimeToRecord(a_entry.u64AccessTime, &a_precord->ostimerecordAccessed);
        OsFileTimeToRecord(a_entry.u64WriteTime, &a_precord->ostimerecordModified);
        // During counting the record is only filled in, so name errors come up before anything is
        // written to the package.
        return m_writing ? Put(*a_precord) : EOSSTS_SUCCESS;
    }

    // Writes at the current position, so the caller must have left the package at its end. A short
    // write counts as a failure even when the call reports success.
    EOSSTS Put(const PackageRecord& a_record) {
        uint8_t bytes[osfile::kPackageRecordSize];
        osfile::PutRecord(bytes, a_record);
        uint32_t written = 0;
        if (m_package.Write(bytes, sizeof bytes, &written) != EOSSTS_SUCCESS || written != sizeof bytes)
            return Fail("Write failed");
        return EOSSTS_SUCCESS;
    }

    // Applies to files only; directories are never filtered by name. Both strings are lowered
    // first, so the match ignores case.
    bool Selected(const osplat::DirEntry& a_entry, const std::string& a_path) {
        std::string name = Lower(a_entry.name), path = Lower(a_path);
        // The text may stand anywhere in the name, so ".tif" also covers "scan.tiff", and
        // "photo.jpg.bak" is left out as well.
        if (!m_images && (Has(name, ".jpg") || Has(name, ".tif"))) return false;
        if (name == "thumbs.db" || Has(name, ".nolog") || Has(path, "nemra/tmp") || Has(path, "nemra\\tmp"))
            return false;
        // Never the package itself or our own temporaries.
        return path != Lower(m_packagePath) && m_ours.count(path) == 0;
    }

    // Handles one level and calls itself for the next. a_directory is the path on disk and
    // a_relative the name in the package; the two grow side by side. With a_bTree false, matching
    // directories are passed over without a record.
    EOSSTS Directory(const char* a_szPattern, const std::string& a_directory, const std::string& a_relative, int a_iDepth,
                     bool a_bTree) {
        osplat::DirEntry entry;
        // A search that finds nothing is no error: the loop does not run and the level counts as
        // empty.
        osplat::DirSearch* search = osplat::DirSearchOpen(a_szPattern, &entry);
        EOSSTS sts = EOSSTS_SUCCESS;
        for (bool more = search != nullptr; more && sts == EOSSTS_SUCCESS; more = osplat::DirSearchNext(search, &entry)) {
            if (entry.name == "." || entry.name == "..") continue;
            std::string path = Join(a_directory, entry.name);
            // Checked before the directory test, since a link to a directory could otherwise lead
            // the walk out of the tree or round in a circle.
            if (entry.bLink) {
                OSLOG(OS_LOG_INFO, "Skipping link...<%s>", path.c_str());
                continue;
            }
            if (entry.bDirectory) {
                if (!a_bTree || !m_recurse) continue;
                // Fails instead of leaving the deeper part out. The counting pass meets the same
                // limit first, so the run stops before the header is written.
                if (a_iDepth + 1 > kMaxDepth) {
                    OSLOG(OS_LOG_ERROR, "Directory depth overflow...<%s> %d", m_source, a_iDepth + 1);
                    sts = EOSSTS_FAILURE;
                    break;
                }
                std::string relative = a_relative + "\\" + entry.name;
                PackageRecord record;
                sts = Record(entry, relative, &record);
                if (sts == EOSSTS_SUCCESS)
                    sts = Directory((path + osplat::OsPathSeparator() + "*").c_str(), path, relative, a_iDepth + 1, true);
                // The closing record for this directory, as for the root in Walk.
                if (sts == EOSSTS_SUCCESS && m_writing) sts = Put(record);
            } else if (!entry.bSystem && Selected(entry, path)) {
                sts = File(entry, path, a_relative + "\\" + entry.name);
            }
        }
        // Reached after a failure too, because the loop above ends with break or its condition and
        // never returns.
        if (search) osplat::DirSearchClose(search);
        return sts;
    }

    // Opens a file as the packer reads it: waits out a sharing violation
    // (five attempts, one second apart) unless the file is one that is
    // always held open.
    EOSSTS OpenSource(const std::string& a_path) {
        std::string lower = Lower(a_path);
        bool wait = !Has(lower, ".nolog") && !Has(lower, ".lock") && !Has(lower, ".socket") && !Has(lower, ".xml") &&
                    !Has(lower, "ui.log") && !Has(lower, "online");
        EOSSTS sts = EOSSTS_FAILURE;
        // The counting pass tries once: only the writing pass waits.
        int attempts = m_writing ? kAttempts : 1;
        for (int attempt = 1; attempt <= attempts; attempt++) {
            COsFile file;
            // Only the status is wanted here. The file is opened again by its path when it is
            // stored.
            sts = file.Open(a_path.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ);
            // Errors other than a sharing violation are not retried, and there is no pause after
            // the last try: five attempts sleep four times.
            if (sts != EOSSTS_SHARINGVIOLATION || !wait || attempt == attempts) break;
            s_pfnSleep(1000);
        }
        return sts;
    }

    EOSSTS File(const osplat::DirEntry& a_entry, const std::string& a_path, const std::string& a_relative) {
        PackageRecord unused;
        // Record refuses the name and logs it. Calling it here brings the refusal into the
        // counting pass, where Store, its usual caller for files, is not reached.
        if (a_relative.size() >= osfile::kPackageNameSize) return Record(a_entry, a_relative, &unused);
        EOSSTS opened = OpenSource(a_path);
        char proxy[64];
        // The text has 24 characters, then "eossts=0x" with 9, at most 8 hex digits and a line end
        // of 2: 43 and the zero, well within 64.
        std::snprintf(proxy, sizeof proxy, "Unable to package file: eossts=0x%x\r\n", static_cast<unsigned>(opened));
        if (!m_writing) {
            // The size comes from the directory entry, so nothing is read while counting. A file
            // that can't be opened counts with the length of its proxy text.
            m_counted += opened == EOSSTS_SUCCESS ? a_entry.u64Size : std::strlen(proxy);
            return EOSSTS_SUCCESS;
        }
        std::string stored = a_path, temporary;
        if (opened != EOSSTS_SUCCESS) {
            EOSSTS sts = Stand_in(a_path, proxy, &temporary);
            if (sts != EOSSTS_SUCCESS) return sts;
            stored = temporary;
        }
        EOSSTS sts = Store(a_entry, stored, a_relative);
        // Deleted whether or not Store succeeded. The name is empty when the original itself was
        // stored, so the source file is never deleted here.
        if (!temporary.empty()) OsFileDelete(temporary.c_str(), EOSFILETYPE_FILE, false);
        return sts;
    }

    // A copy of a locked file, else the proxy text, under a fresh unique name.
    EOSSTS Stand_in(const std::string& a_path, const char* a_szProxy, std::string* a_ptemporary) {
        std::string directory = osfile::PackageDirectory();
        char name[OS_PATH_SIZE];
        // This call leaves an empty file behind under the name it returns, which is why the copy
        // below needs it deleted and the proxy text further down can open it as existing.
        if (OsFileGetTempName(directory.c_str(), name, "zrn", sizeof name) == EOSSTS_SUCCESS) {
            m_ours.insert(Lower(name));
            // The unique name is ours; the copy may not overwrite, so it goes
            // to the name freed a moment before and fails if someone took it.
            OsFileDelete(name, EOSFILETYPE_FILE, false);
            COsFile probe;
            // A copy only counts if it can be opened for reading the way Store will open it;
            // otherwise the proxy text is used.
            if (OsFileCopy(a_path.c_str(), name) == EOSSTS_SUCCESS &&
                probe.Open(name, EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ) == EOSSTS_SUCCESS) {
                *a_ptemporary = name;
                return EOSSTS_SUCCESS;
            }
            // Closed before the delete, since Windows may refuse to delete a file that is still
            // open.
            probe.Close();
            OsFileDelete(name, EOSFILETYPE_FILE, false);
        }
        // Takes a second name instead of reusing the first, which was given up when its file was
        // deleted.
        if (OsFileGetTempName(directory.c_str(), name, "zrn", sizeof name) != EOSSTS_SUCCESS) {
            OSLOG(OS_LOG_ERROR, "Open failed...<%s>", directory.c_str());
            return EOSSTS_FAILURE;
        }
        COsFile text;
        uint32_t length = static_cast<uint32_t>(std::strlen(a_szProxy)), written = 0;
        if (text.Open(name, EOSFILEOPEN_EXISTING, EOSFILEACCESS_WRITE, EOSFILESHARE_READ) != EOSSTS_SUCCESS) {
            OSLOG(OS_LOG_ERROR, "Open failed...<%s>", name);
            OsFileDelete(name, EOSFILETYPE_FILE, false);
            return EOSSTS_FAILURE;
        }
        if (text.Write(a_szProxy, length, &written) != EOSSTS_SUCCESS || written != length) {
            OSLOG(OS_LOG_ERROR, "Write failed...<%s>", name);
            text.Close();
            OsFileDelete(name, EOSFILETYPE_FILE, false);
            return EOSSTS_FAILURE;
        }
        *a_ptemporary = name;
        return EOSSTS_SUCCESS;
    }

    EOSSTS Store(const osplat::DirEntry& a_entry, const std::string& a_stored, const std::string& a_relative) {
        COsFile file;
        uint64_t size = 0;
        if (file.Open(a_stored.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ) != EOSSTS_SUCCESS ||
            file.Size64(&size) != EOSSTS_SUCCESS)
            return Fail("Size64 failed");
        file.Close();
        // Where the record will start, kept so that its size can be filled in later.
        uint64_t at = 0;
        if (m_package.GetFilePointer64(&at) != EOSSTS_SUCCESS) return Fail("Write failed");
        PackageRecord record;
        // Provisional, and final only when it is zero: an empty file is a record with no stream
        // behind it.
        record.u64Size = size;
        EOSSTS sts = Record(a_entry, a_relative, &record);
        if (sts != EOSSTS_SUCCESS) return sts;
        if (size == 0) {
            // WriteSplit is not called for an empty file, so the callback is made here; the caller
            // still sees the file and can still cancel.
            if (!m_pfn) return EOSSTS_SUCCESS;
            std::strncpy(m_progress.szName, a_stored.c_str(), sizeof m_progress.szName - 1);
            m_progress.u64FileSize = m_progress.u64Step = 0;
            // Any answer but zero cancels, and that answer becomes the status PackageAdd returns.
            if (int32_t answer = m_pfn(&m_progress)) {
                OSLOG(OS_LOG_INFO, "Cancel requested...<%s>", a_stored.c_str());
                return static_cast<EOSSTS>(answer);
            }
            return EOSSTS_SUCCESS;
        }
        uint64_t written = 0;
        sts = WriteSplit(&m_package, &written, a_stored.c_str(), m_compression, m_pfn, &m_progress);
        if (sts != EOSSTS_SUCCESS) {
            // Only the general failure is logged here; other codes, such as a caller's cancel
            // answer, are passed up unchanged.
            if (sts == EOSSTS_FAILURE) Fail("Compress failed");
            return sts;
        }
        record.u64Size = written;
        // The size is the record's first field on disk, so its 8 bytes go exactly at the record's
        // start. Then the position returns to the end for the next record.
        uint8_t bytes[8];
        osfile::PutU64(bytes, written);
        uint32_t done = 0;
        if (m_package.SetFilePointer64(EOSFILEPOINTER_BEGIN, static_cast<int64_t>(at)) != EOSSTS_SUCCESS ||
            m_package.Write(bytes, 8, &done) != EOSSTS_SUCCESS || done != 8 ||
            m_package.SetFilePointer64(EOSFILEPOINTER_END, 0) != EOSSTS_SUCCESS)
            return Fail("Write failed");
        return EOSSTS_SUCCESS;
    }

    const char* m_source;
    bool m_images;
    bool m_recurse;
    int32_t m_compression;
    OsFileProgressCallback m_pfn;
    OsFileProgress m_progress{};
};

}  // namespace

namespace osfile {

// Looks the setting up at each call, so a change takes effect at once. The buffer starts zeroed,
// which keeps the result a valid string even if nothing is written to it.
std::string PackageDirectory() {
    if (s_szPackageDirectory && *s_szPackageDirectory) return s_szPackageDirectory;
    char directory[OS_PATH_SIZE] = {};
    OsFileGetTempDirectory(directory, sizeof directory);
    OsFilePathTrim(directory);
    return directory;
}

}  // namespace osfile

// Keeps the pointer, not a copy, so the string must outlive its use here. Null or an empty string
// brings back the system's temporary directory.
void OsFileSetPackageDirectory(const char* a_szDirectory) { s_szPackageDirectory = a_szDirectory; }

// Null restores OsSleep, so the pointer is never null when OpenSource calls it. The previous
// function is returned so that a caller can put it back.
OsFilePackageSleep OsFileSetPackageSleep(OsFilePackageSleep a_pfnSleep) {
    OsFilePackageSleep previous = s_pfnSleep;
    s_pfnSleep = a_pfnSleep ? a_pfnSleep : OsSleep;
    return previous;
}

namespace {

// Checks an existing package before appending: our own header and record
// sizes (others would mix with ours), records that walk to the end exactly.
// Keeps its total and, in modes 3 to 5, the root prefix.
EOSSTS CheckForAppend(Adder* a_padder, const char* a_szSource, int32_t a_i32Mode, uint64_t a_u64Size,
                      uint8_t* a_pu8Header, uint64_t* a_pu64Total) {
    COsFile& package = a_padder->m_package;
    uint32_t got = 0;
    // Expects the package just opened, at position zero. The bytes stay in the caller's buffer,
    // which PackageAdd writes back if the append fails later.
    if (package.Read(a_pu8Header, osfile::kPackageHeaderSize, &got) != EOSSTS_SUCCESS ||
        got != osfile::kPackageHeaderSize)
        return a_padder->Fail("Read failed");
    if (std::memcmp(a_pu8Header, osfile::kPackageTag, 8) != 0 ||
        osfile::GetU32(a_pu8Header + 8) != osfile::kPackageHeaderSize ||
        osfile::GetU32(a_pu8Header + 12) != osfile::kPackageRecordSize)
        return a_padder->Fail("Not a package file");
    *a_pu64Total = osfile::GetU64(a_pu8Header + 16);
    uint64_t offset = osfile::kPackageHeaderSize;
    bool first = true;
    while (offset < a_u64Size) {
        uint8_t bytes[osfile::kPackageRecordSize];
        if (package.SetFilePointer64(EOSFILEPOINTER_BEGIN, static_cast<int64_t>(offset)) != EOSSTS_SUCCESS)
            return a_padder->Fail("SetFilePointer64 failed");
        if (package.Read(bytes, sizeof bytes, &got) != EOSSTS_SUCCESS) return a_padder->Fail("Read failed");
        if (got != sizeof bytes) return a_padder->Fail("Error reading chunk");
        PackageRecord record = osfile::GetRecord(bytes);
        // The prefix comes from the first directory record, which need not be the first record:
        // first stays true while files go by. The memchr makes sure the name ends within its field
        // before it is read as a string.
        if (first && record.u32OsFileType == EOSFILETYPE_DIRECTORY && a_i32Mode >= EOSPACKAGEMODE_EXTRA &&
            a_i32Mode <= EOSPACKAGEMODE_NORMAL && std::memchr(record.szFilename, 0, osfile::kPackageNameSize)) {
            first = false;
            const char* suffix = a_i32Mode == EOSPACKAGEMODE_EXTRA      ? "\\extra"
                                 : a_i32Mode == EOSPACKAGEMODE_LOCALLOW ? "_locallow"
                                                                        : "_normal";
            a_padder->m_prefix = std::string(record.szFilename) + suffix;
        }
        // Can't go below zero, as a full record was just read at this offset.
        uint64_t rest = a_u64Size - offset - sizeof bytes;
        if (record.u64Size > rest) {
            // Puts the offset past the end so that the check below fails and logs it. In a file of
            // 1000 bytes with 100 left, a record claiming 150 gives 1050. The excess is never
            // zero, so even a sum that wraps can't equal the file's size.
            offset = a_u64Size + (record.u64Size - rest);
            break;
        }
        offset += sizeof bytes + record.u64Size;
    }
    if (offset != a_u64Size) {
        OSLOG(OS_LOG_ERROR, "Corrupt package file...%s (%llu != %llu)", a_szSource,
              static_cast<unsigned long long>(offset), static_cast<unsigned long long>(a_u64Size));
        return EOSSTS_FAILURE;
    }
    return EOSSTS_SUCCESS;
}

}  // namespace

EOSSTS PackageAdd(const char* a_szPackage, const char* a_szSource, bool a_bIncludeImages, int32_t a_i32Mode,
                  bool a_bRecurse, int32_t a_i32Compression, OsFileProgressCallback a_pfnCallback) {
    if (!a_szPackage || !a_szSource || !*a_szPackage || !*a_szSource) {
        OSLOG(OS_LOG_ASSERT, "Programmer goofed...");
        return EOSSTS_FAILURE;
    }
    Adder adder(a_szSource, a_bIncludeImages, a_bRecurse, a_i32Compression, a_pfnCallback);
    // Any mode outside this range replaces the package.
    bool append = a_i32Mode >= EOSPACKAGEMODE_APPEND && a_i32Mode <= EOSPACKAGEMODE_NORMAL;
    char full[OS_PATH_SIZE];
    if (OsFileGetFullPath(full, sizeof full, a_szPackage) != EOSSTS_SUCCESS) OsFilePathCopy(full, sizeof full, a_szPackage);
    adder.m_packagePath = full;
    // A replaced package is written beside the old one under a unique name.
    std::string written = a_szPackage;
    if (!append) {
        // The temporary file goes into the package's own directory, so the final move stays on one
        // volume and is a plain rename.
        std::string directory(full);
        size_t cut = directory.find_last_of(osplat::OsPathSeparator());
        directory = cut == std::string::npos ? "." : directory.substr(0, cut);
        char temporary[OS_PATH_SIZE];
        if (OsFileGetTempName(directory.c_str(), temporary, "zrn", sizeof temporary) != EOSSTS_SUCCESS)
            return adder.Fail("Open failed");
        written = temporary;
        // Both spellings are noted because the walk compares path text, and the source may lead to
        // the file by either.
        char fullTemporary[OS_PATH_SIZE];
        if (OsFileGetFullPath(fullTemporary, sizeof fullTemporary, temporary) == EOSSTS_SUCCESS)
            adder.m_ours.insert(Lower(fullTemporary));
        adder.m_ours.insert(Lower(temporary));
    }
    // Must be asked before the open below, which creates a missing file. The clean-up uses it to
    // choose between restoring and deleting.
    bool existed = append && OsFileExists(a_szPackage);
    EOSSTS sts = append ? adder.m_package.Open(a_szPackage, EOSFILEOPEN_ALWAYS, EOSFILEACCESS_READWRITE,
                                               EOSFILESHARE_READWRITE)
                        : adder.m_package.Open(written.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_READWRITE,
                                               EOSFILESHARE_WRITE);
    if (sts != EOSSTS_SUCCESS) {
        adder.Fail("Open failed");
        if (!append) OsFileDelete(written.c_str(), EOSFILETYPE_FILE, false);
        return sts;
    }
    uint64_t size = 0, total = 0;
    uint8_t header[osfile::kPackageHeaderSize] = {};
    sts = adder.m_package.Size64(&size) == EOSSTS_SUCCESS ? EOSSTS_SUCCESS : adder.Fail("Size64 failed");
    // An existing but empty file is treated like a new one: it has no header to check and no
    // prefix to take over.
    if (sts == EOSSTS_SUCCESS && append && size != 0)
        sts = CheckForAppend(&adder, a_szSource, a_i32Mode, size, header, &total);
    if (sts != EOSSTS_SUCCESS) {
        adder.m_package.Close();
        if (!append || !existed) OsFileDelete(written.c_str(), EOSFILETYPE_FILE, false);
        return sts;
    }
    sts = adder.Walk();  // counting
    // For an append, the old package's total is carried on: 700 already there and 300 counted give
    // 1000.
    if (sts == EOSSTS_SUCCESS) sts = adder.WriteHeader(adder.m_counted + total);
    if (sts == EOSSTS_SUCCESS) {
        adder.m_writing = true;
        sts = adder.Walk();
    }
    if (sts == EOSSTS_SUCCESS) {
        // Closed before the move, because Windows won't rename a file held open without delete
        // sharing.
        adder.m_package.Close();
        if (append) return EOSSTS_SUCCESS;
        OsFileDelete(a_szPackage, EOSFILETYPE_FILE, false);
        sts = OsFileMove(written.c_str(), a_szPackage);
        if (sts == EOSSTS_SUCCESS) return sts;
        adder.Fail("Write failed");
    }
    // Give an appended package back as it was; drop one made by this call.
    if (append && existed) {
        // Cutting the file at its old size drops whatever was added, and the saved header puts
        // back the old total. A package of 5000 bytes that had grown to 9000 ends at 5000 again.
        // The results are not looked at, so the caller gets the error that stopped the run.
        uint32_t done = 0;
        adder.m_package.SetFilePointer64(EOSFILEPOINTER_BEGIN, static_cast<int64_t>(size));
        adder.m_package.SetEndOfFile();
        adder.m_package.SetFilePointer64(EOSFILEPOINTER_BEGIN, 0);
        if (size != 0) adder.m_package.Write(header, sizeof header, &done);
        adder.m_package.Close();
    } else {
        adder.m_package.Close();
        OsFileDelete(written.c_str(), EOSFILETYPE_FILE, false);
    }
    return sts;
}
