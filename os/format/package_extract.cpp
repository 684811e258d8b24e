// Unpacks a package below a destination directory and can write a text dump of its headers and
// records on the way. PackageExtract prepares the destination and opens the package, then Header
// checks the sizes that Records uses to step from record to record. Each record goes through
// Extract, which turns its name into a path and hands it to Directory or File. They share one open
// package file, whose position is where ReadSplit begins, so Records seeks to the data before each
// record is unpacked. The first error ends the run, and what was already unpacked stays.
#define OS_LOG_UNIT "os_cosfilepackage"
// Extracting a package: every size is checked against the file before it is
// used, every name is checked to stay below the destination, and no link
// found below the destination is followed, whoever planted it.
#include <cinttypes>
#include <cstring>
#include <string>

#include "os/file/file.h"
#include "os/format/package_impl.h"
#include "os/log/log.h"
#include "os/platform/beneath.h"
#include "os/platform/dir.h"
#include "os/platform/path.h"

using osfile::PackageRecord;

namespace {

// Both forms count on every platform, since packages store backslashes.
bool IsSeparator(char a_c) { return a_c == '\\' || a_c == '/'; }

// The record's name as a native path relative to the destination ("" for
// the destination itself), or false when it is unterminated, absolute,
// names a drive, holds "..", an empty component or one the system reads
// otherwise.
bool RelativeName(const char* a_szName, std::string* a_prelative) {
    // Comes first, because building the string below reads up to the terminating zero.
    if (!std::memchr(a_szName, '\0', osfile::kPackageNameSize)) return false;
    std::string name(a_szName);
    if (name.empty() || IsSeparator(name[0])) return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    a_prelative->clear();
    size_t at = 0;
    // Running up to and including the length gives a name ending in a separator one last, empty
    // part, so "a\" is refused just like "a\\b". For ".\a.txt" the first part is dropped and
    // "a.txt" remains.
    while (at <= name.size()) {
        size_t end = at;
        while (end < name.size() && !IsSeparator(name[end])) end++;
        std::string part = name.substr(at, end - at);
        at = end + 1;
        if (part == ".") continue;
        if (part.empty() || part == ".." ||
            osplat::NameReadOtherwise(part.c_str(), static_cast<unsigned>(part.size())))
            return false;
        if (!a_prelative->empty()) *a_prelative += osplat::OsPathSeparator();
        *a_prelative += part;
    }
    return true;
}

// State for one run. m_file must be open and m_size set before Header is called, and Header must
// succeed before Records.
class Extractor {
public:
    Extractor(const char* a_szDestination, const char* a_szPackage, bool a_bKeep, OsFileProgressCallback a_pfn)
        : m_destination(a_szDestination), m_package(a_szPackage), m_keep(a_bKeep), m_pfn(a_pfn) {
        m_progress.u32Size = sizeof(OsFileProgress);
    }

    COsFile m_dump;
    bool m_dumping = false;
    COsFile m_file;
    // The package's length, against which Header and Records check each size they read.
    uint64_t m_size = 0;

    // Reads the header in two steps: 16 bytes for the tag and the two sizes, then the whole once
    // those hold up. The dump gets the first part before the tag is checked, so it also shows a
    // file that is refused.
    EOSSTS Header(uint32_t* a_pu32HeaderSize, uint32_t* a_pu32RecordSize) {
        uint8_t head[osfile::kPackageHeaderSize];
        uint32_t got = 0;
        if (m_file.Read(head, 16, &got) != EOSSTS_SUCCESS || got != 16) return Fail("Read failed");
        *a_pu32HeaderSize = osfile::GetU32(head + 8);
        *a_pu32RecordSize = osfile::GetU32(head + 12);
        if (m_dumping) {
            m_dump.Printf("Package: %s\r\n", m_package);
            m_dump.Printf("\r\n");
            m_dump.Printf("Package Common Header\r\n");
            DumpCommon(head);
        }
        if (std::memcmp(head, osfile::kPackageTag, 8) != 0) return Fail("Not a package file");
        // Larger sizes than ours are accepted up to a maximum, unlike in an append. Records reads
        // the fields it knows and steps over the rest of each record.
        if (*a_pu32HeaderSize < osfile::kPackageHeaderSize || *a_pu32HeaderSize > osfile::kPackageMaxHeaderSize ||
            *a_pu32RecordSize < osfile::kPackageRecordSize || *a_pu32RecordSize > osfile::kPackageMaxRecordSize ||
            *a_pu32HeaderSize > m_size)
            return Corrupt(*a_pu32HeaderSize);
        if (m_file.SetFilePointer64(EOSFILEPOINTER_BEGIN, 0) != EOSSTS_SUCCESS ||
            m_file.Read(head, sizeof head, &got) != EOSSTS_SUCCESS || got != sizeof head)
            return Fail("Read failed");
        // Used for progress and the dump only; no size or position is worked out from it.
        m_progress.u64GrandTotal = osfile::GetU64(head + 16);
        if (m_dumping) {
            m_dump.Printf("\r\n");
            m_dump.Printf("Package Header\r\n");
            DumpCommon(head);
            m_dump.Printf(" u64TotalOriginalBytes....%llu\r\n", static_cast<unsigned long long>(m_progress.u64GrandTotal));
        }
        return EOSSTS_SUCCESS;
    }

    // Walks the records from the header by their sizes to the file's end.
    EOSSTS Records(uint32_t a_u32HeaderSize, uint32_t a_u32RecordSize) {
        uint64_t offset = a_u32HeaderSize;
        EOSSTS last = EOSSTS_SUCCESS;
        for (int count = 1; offset < m_size; count++) {
            // Written as a subtraction, which can't wrap because the loop keeps offset below
            // m_size.
            if (m_size - offset < a_u32RecordSize) return Fail("Error reading chunk");
            uint8_t bytes[osfile::kPackageRecordSize];
            uint32_t got = 0;
            if (m_file.SetFilePointer64(EOSFILEPOINTER_BEGIN, static_cast<int64_t>(offset)) != EOSSTS_SUCCESS)
                return Fail("SetFilePointer64 failed");
            if (m_file.Read(bytes, sizeof bytes, &got) != EOSSTS_SUCCESS) return Fail("Read failed");
            if (got != sizeof bytes) return Fail("Error reading chunk");
            PackageRecord record = osfile::GetRecord(bytes);
            // Dumped before the checks that follow, so a record that is refused still shows up in
            // the dump.
            if (m_dumping) Dump(count, offset, record);
            uint64_t data = offset + a_u32RecordSize;
            // Adding the size to data could wrap round for a huge value, so it is compared with
            // what is left. With data at 900 in a file of 1000 bytes, 100 passes and 101 is
            // refused.
            if (record.u64Size > m_size - data) return Corrupt(data + record.u64Size);
            if (m_file.SetFilePointer64(EOSFILEPOINTER_BEGIN, static_cast<int64_t>(data)) != EOSSTS_SUCCESS)
                return Fail("SetFilePointer64 failed");
            last = Extract(record);
            if (last != EOSSTS_SUCCESS) return last;
            // The split stream must end where the record said.
            uint64_t at = 0;
            // Only a file with content has had a stream read. For directories and empty files the
            // position tells nothing, and the next offset comes from the record's size alone.
            if (record.u64Size != 0 && record.u32OsFileType != EOSFILETYPE_DIRECTORY &&
                (m_file.GetFilePointer64(&at) != EOSSTS_SUCCESS || at != data + record.u64Size))
                return Corrupt(at);
            // Moves on by at least one record, since Header refuses a record size that is too
            // small, so the loop always ends. A package with nothing behind its header succeeds.
            offset = data + record.u64Size;
        }
        return last;
    }

private:
    EOSSTS Fail(const char* a_szWhat) {
        OSLOG(OS_LOG_ERROR, "%s...<%s>", a_szWhat, m_package);
        return EOSSTS_FAILURE;
    }
    EOSSTS Corrupt(uint64_t a_u64At) {
        OSLOG(OS_LOG_ERROR, "Corrupt package file...%s (%llu != %llu)", m_package,
              static_cast<unsigned long long>(a_u64At), static_cast<unsigned long long>(m_size));
        return EOSSTS_FAILURE;
    }

    void DumpCommon(const uint8_t* a_pu8Head) {
        // The tag has no terminating zero, so the format stops it at 8 characters.
        m_dump.Printf(" au8Tag...................%8.8s\r\n", reinterpret_cast<const char*>(a_pu8Head));
        m_dump.Printf(" u32OsFilePackageHeader...%u\r\n", osfile::GetU32(a_pu8Head + 8));
        m_dump.Printf(" u32OsFilePackageChunk....%u\r\n", osfile::GetU32(a_pu8Head + 12));
    }

    void DumpTime(const char* a_szLabel, const OsTimeRecord& a_t) {
        m_dump.Printf(" %s%04d/%02d/%02d %02d:%02d:%02d.%03d (%d)\r\n", a_szLabel, a_t.wYear, a_t.wMonth, a_t.wDay,
                      a_t.wHour, a_t.wMinute, a_t.wSecond, a_t.wMilliseconds, a_t.wDayOfWeek);
    }

    void Dump(int a_iCount, uint64_t a_u64Offset, const PackageRecord& a_record) {
        // One byte longer than the field, because the name has not been checked yet and may fill
        // it without a zero.
        char name[osfile::kPackageNameSize + 1];
        std::memcpy(name, a_record.szFilename, osfile::kPackageNameSize);
        name[osfile::kPackageNameSize] = '\0';
        m_dump.Printf("\r\n");
        m_dump.Printf("Package Chunk (count=%d offset=%llu)\r\n", a_iCount, static_cast<unsigned long long>(a_u64Offset));
        m_dump.Printf(" u64Size..................%llu\r\n", static_cast<unsigned long long>(a_record.u64Size));
        m_dump.Printf(" szFilename...............%s\r\n", name);
        m_dump.Printf(" u32OsFileType............%u (%s)\r\n", a_record.u32OsFileType,
                      a_record.u32OsFileType == EOSFILETYPE_DIRECTORY ? "dir" : "file");
        m_dump.Printf(" u32OsFileAccess..........%u (%s)\r\n", a_record.u32OsFileAccess,
                      a_record.u32OsFileAccess == EOSFILEACCESS_READ ? "readonly" : "readwrite");
        DumpTime("ostimerecordAccessed.....", a_record.ostimerecordAccessed);
        DumpTime("ostimerecordModified.....", a_record.ostimerecordModified);
    }

    EOSSTS Extract(const PackageRecord& a_record) {
        std::string relative;
        bool directory = a_record.u32OsFileType == EOSFILETYPE_DIRECTORY;
        // An empty path stands for the destination itself, which only a directory record may name.
        // The added 1 is the separator, and reaching OS_PATH_SIZE is refused because the
        // terminating zero needs room too.
        if (!RelativeName(a_record.szFilename, &relative) || (relative.empty() && !directory) ||
            m_destination.size() + 1 + relative.size() >= OS_PATH_SIZE) {
            OSLOG(OS_LOG_ERROR, "Bad name in package...<%.*s>", static_cast<int>(osfile::kPackageNameSize),
                  a_record.szFilename);
            return EOSSTS_FAILURE;
        }
        std::string target = relative.empty() ? m_destination : m_destination + osplat::OsPathSeparator() + relative;
        // Asked again for each record, as the tree below the destination changes while earlier
        // records are unpacked.
        if (!osplat::StaysBeneath(m_destination.c_str(), relative.empty() ? "." : relative.c_str())) {
            OSLOG(OS_LOG_ERROR, "Not below the destination...<%s>", target.c_str());
            return EOSSTS_FAILURE;
        }
        return directory ? Directory(a_record, relative, target) : File(a_record, target);
    }

    EOSSTS Directory(const PackageRecord& a_record, const std::string& a_relative, const std::string& a_target) {
        // The first directory replaces what an earlier extraction left, but
        // only strictly below the destination, never the destination.
        if (!m_seenDirectory && !m_keep && !a_relative.empty()) OsFileDelete(a_target.c_str(), EOSFILETYPE_DIRECTORY, true);
        // Set even when nothing was deleted. PackageAdd writes a directory's record before and
        // after its contents, so without this flag the closing record would wipe what had just
        // been unpacked.
        m_seenDirectory = true;
        if (!OsFileExists(a_target.c_str())) {
            EOSSTS sts = OsFileCreateDirectory(a_target.c_str());
            // A directory that appeared between the test and the call is as good as one made here.
            if (sts != EOSSTS_SUCCESS && sts != EOSSTS_ALREADYEXISTS) {
                OSLOG(OS_LOG_ERROR, "OsFileCreateDirectory failed...<%s>", a_target.c_str());
                return sts;
            }
        }
        // A directory's times are set through an open handle. Files created inside it change them,
        // and the closing record sets them once more at the end.
        COsFile directory;
        EOSSTS sts = directory.Open(a_target.c_str(), EOSFILEOPEN_DIRECTORY, EOSFILEACCESS_READWRITE, EOSFILESHARE_READWRITE);
        if (sts != EOSSTS_SUCCESS) {
            OSLOG(OS_LOG_ERROR, "Open failed...<%s>", a_target.c_str());
            return sts;
        }
        directory.SetFileTimes(&a_record.ostimerecordAccessed, &a_record.ostimerecordModified);
        return EOSSTS_SUCCESS;
    }

    EOSSTS File(const PackageRecord& a_record, const std::string& a_target) {
        COsFile file;
        EOSSTS sts;
        if (a_record.u64Size != 0) {
            uint64_t size = 0;
            // Reads from the position Records has set and leaves the finished file at the target
            // path; it is then opened again just to set its times.
            sts = ReadSplit(a_target.c_str(), &size, &m_file, m_pfn, &m_progress);
            if (sts != EOSSTS_SUCCESS) {
                OSLOG(OS_LOG_ERROR, "Decompress failed...<%s>", a_target.c_str());
                return sts;
            }
            sts = file.Open(a_target.c_str(), EOSFILEOPEN_EXISTING, EOSFILEACCESS_WRITE, EOSFILESHARE_READWRITE);
        } else {
            if (m_pfn) {
                std::strncpy(m_progress.szName, a_target.c_str(), sizeof m_progress.szName - 1);
                m_progress.u64FileSize = 0;
                m_progress.u64Step = 0;
                // An empty file has no stream to report progress, so the callback runs here. A
                // nonzero answer stops the extraction before the file is created and is returned
                // as the status.
                if (int32_t answer = m_pfn(&m_progress)) {
                    OSLOG(OS_LOG_INFO, "Cancel requested...<%s>", a_target.c_str());
                    return static_cast<EOSSTS>(answer);
                }
            }
            sts = file.Open(a_target.c_str(), EOSFILEOPEN_CREATE, EOSFILEACCESS_WRITE, EOSFILESHARE_READWRITE);
        }
        if (sts != EOSSTS_SUCCESS) {
            OSLOG(OS_LOG_ERROR, "Open failed...<%s>", a_target.c_str());
            return sts;
        }
        // Done after the open, since a file already marked read-only could not be opened for
        // writing. A failure is only logged, because the content is complete by then.
        if (SetFileAccess(a_target.c_str(), static_cast<int32_t>(a_record.u32OsFileAccess), false, 1) != EOSSTS_SUCCESS)
            OSLOG(OS_LOG_ERROR, "SetAccess failed...<%s>", a_target.c_str());
        file.SetFileTimes(&a_record.ostimerecordAccessed, &a_record.ostimerecordModified);
        return EOSSTS_SUCCESS;
    }

    std::string m_destination;
    const char* m_package;
    bool m_keep;
    OsFileProgressCallback m_pfn;
    OsFileProgress m_progress{};
    // True once any directory record has been handled, which limits the clearing of old content to
    // the first one.
    bool m_seenDirectory = false;
};

}  // namespace

EOSSTS PackageExtract(const char* a_szDestination, const char* a_szPackage, bool a_bKeepExisting,
                      OsFileProgressCallback a_pfnCallback, bool a_bDump) {
    if (!a_szDestination || !a_szPackage || !*a_szDestination) {
        OSLOG(OS_LOG_ASSERT, "Programmer goofed...");
        return EOSSTS_FAILURE;
    }
    char destination[OS_PATH_SIZE];
    // Fails when the path does not fit the buffer, so a shortened destination is never used.
    if (OsFilePathCopy(destination, sizeof destination, a_szDestination) != EOSSTS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "Destination not a directory...<%s>", a_szPackage);
        return EOSSTS_FAILURE;
    }
    OsFilePathTrim(destination);
    Extractor extractor(destination, a_szPackage, a_bKeepExisting, a_pfnCallback);
    // The dump comes in addition to the extraction, not instead of it. It is opened before the
    // destination is touched, so a failure here leaves nothing behind.
    if (a_bDump) {
        std::string dump = osfile::PackageDirectory() + osplat::OsPathSeparator() + "ospackagedump.txt";
        if (extractor.m_dump.Open(dump.c_str(), EOSFILEOPEN_CREATE, EOSFILEACCESS_WRITE, EOSFILESHARE_READ) !=
            EOSSTS_SUCCESS) {
            OSLOG(OS_LOG_ERROR, "Open failed...<%s>", dump.c_str());
            return EOSSTS_FAILURE;
        }
        extractor.m_dumping = true;
    }
    osplat::DirEntry entry;
    if (osplat::DirSearch* search = osplat::DirSearchOpen(destination, &entry)) {
        osplat::DirSearchClose(search);
        // The search looks at the destination's own entry, so a link is turned down here even when
        // it points to a directory.
        if (!entry.bDirectory || entry.bLink) {
            OSLOG(OS_LOG_ERROR, "Destination not a directory...<%s>", a_szPackage);
            return EOSSTS_FAILURE;
        }
    } else {
        // Nothing has that name yet, so it is created; if it appeared in the meantime, that is
        // accepted.
        EOSSTS sts = OsFileCreateDirectory(destination);
        if (sts != EOSSTS_SUCCESS && sts != EOSSTS_ALREADYEXISTS) {
            OSLOG(OS_LOG_ERROR, "OsFileFindFirst failed...<%s>", a_szPackage);
            return sts;
        }
    }
    EOSSTS sts = extractor.m_file.Open(a_szPackage, EOSFILEOPEN_EXISTING, EOSFILEACCESS_READ, EOSFILESHARE_READ);
    if (sts != EOSSTS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "Open failed...<%s>", a_szPackage);
        return sts;
    }
    // Needed before Header, which already compares the header's size with it.
    if (extractor.m_file.Size64(&extractor.m_size) != EOSSTS_SUCCESS) {
        OSLOG(OS_LOG_ERROR, "Size64 failed...<%s>", a_szPackage);
        return EOSSTS_FAILURE;
    }
    uint32_t headerSize = 0, recordSize = 0;
    sts = extractor.Header(&headerSize, &recordSize);
    if (sts != EOSSTS_SUCCESS) return sts;
    return extractor.Records(headerSize, recordSize);
}
