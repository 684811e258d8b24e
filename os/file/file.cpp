// Turns the public file calls into platform calls and their results into status codes. The methods
// share one implementation object, which holds the open handle, the name, the format buffer and
// the table of held locks. A file must be opened before it can be read, written, moved in or
// locked. The thread's last error is cleared after the platform calls, so callers have to go by
// the returned status. Some methods build on others: Printf on VPrintf and Write, Size on Size64,
// TestLock on Lock and Unlock.
#define OS_LOG_UNIT "os_cosfile"  // the unit name its log lines have always carried
#include "os/file/file.h"
#include "os/file/file_error_impl.h"
#include "os/file/file_impl.h"

#include <cstring>

#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/error.h"
#include "os/platform/file.h"
#include "os/string/sstr.h"
#include "os/time/time.h"

namespace {

// One function for the whole process, so replacing it changes the lock waits of every COsFile. It
// is never null, because the setter puts OsSleep back when given null.
OsFileLockSleep s_pfnLockSleep = OsSleep;

// The words the Windows call is given, as the failure line has always
// shown them on every system.
uint32_t DescribeAccess(osplat::FileAccess a_access) {
    // These numbers serve the log line alone; the open itself works with the enum values.
    // ReadWrite is the read and write bits together: 0x80000000 | 0x40000000 = 0xC0000000.
    switch (a_access) {
        case osplat::FileAccess::Read: return 0x80000000u;
        case osplat::FileAccess::Write: return 0x40000000u;
        case osplat::FileAccess::ReadWrite: return 0xC0000000u;
        case osplat::FileAccess::Metadata: return 0;
    }
    return 0;
}
uint32_t DescribeShare(osplat::FileShare a_share) {
    switch (a_share) {
        case osplat::FileShare::Exclusive: return 0;
        case osplat::FileShare::OthersRead: return 1;
        case osplat::FileShare::OthersWrite: return 2;
        case osplat::FileShare::OthersBoth: return 3;
    }
    return 0;
}
// Temporary shares its number with CreateAlways, and ExistingDirectory with OpenExisting. In the
// log line it is DescribeFlags that tells them apart.
uint32_t DescribeCreation(osplat::FileCreation a_creation) {
    switch (a_creation) {
        case osplat::FileCreation::CreateAlways:
        case osplat::FileCreation::Temporary: return 2;
        case osplat::FileCreation::OpenExisting:
        case osplat::FileCreation::ExistingDirectory: return 3;
        case osplat::FileCreation::OpenAlways: return 4;
    }
    return 0;
}
uint32_t DescribeFlags(osplat::FileCreation a_creation) {
    return a_creation == osplat::FileCreation::Temporary           ? 0x04000080u
           : a_creation == osplat::FileCreation::ExistingDirectory ? 0x02000000u
                                                                   : 0x80u;
}

// The public values as the seam names them, each in one place; false for a
// value outside the public list, which the caller refuses.
bool ToSeamCreation(EOSFILEOPEN a_eosfileopen, osplat::FileCreation* a_pcreation) {
    // Without a default, a number cast to the enum from outside the list leaves the switch and
    // returns false. The output is then not set, so the caller must not use it.
    switch (a_eosfileopen) {
        case EOSFILEOPEN_CREATE: *a_pcreation = osplat::FileCreation::CreateAlways; return true;
        case EOSFILEOPEN_EXISTING: *a_pcreation = osplat::FileCreation::OpenExisting; return true;
        case EOSFILEOPEN_ALWAYS: *a_pcreation = osplat::FileCreation::OpenAlways; return true;
        case EOSFILEOPEN_TEMPORARY: *a_pcreation = osplat::FileCreation::Temporary; return true;
        case EOSFILEOPEN_DIRECTORY: *a_pcreation = osplat::FileCreation::ExistingDirectory; return true;
    }
    return false;
}

bool ToSeamAccess(EOSFILEACCESS a_eosfileaccess, osplat::FileAccess* a_paccess) {
    switch (a_eosfileaccess) {
        case EOSFILEACCESS_READ: *a_paccess = osplat::FileAccess::Read; return true;
        case EOSFILEACCESS_WRITE: *a_paccess = osplat::FileAccess::Write; return true;
        case EOSFILEACCESS_READWRITE: *a_paccess = osplat::FileAccess::ReadWrite; return true;
        case EOSFILEACCESS_NONE: *a_paccess = osplat::FileAccess::Metadata; return true;
    }
    return false;
}

// The public values cannot be cast to the numbers in the log: EOSFILESHARE_READ is 2 here, but
// DescribeShare shows it as 1.
bool ToSeamShare(EOSFILESHARE a_eosfileshare, osplat::FileShare* a_pshare) {
    switch (a_eosfileshare) {
        case EOSFILESHARE_EXCLUSIVE: *a_pshare = osplat::FileShare::Exclusive; return true;
        case EOSFILESHARE_READ: *a_pshare = osplat::FileShare::OthersRead; return true;
        case EOSFILESHARE_WRITE: *a_pshare = osplat::FileShare::OthersWrite; return true;
        case EOSFILESHARE_READWRITE: *a_pshare = osplat::FileShare::OthersBoth; return true;
    }
    return false;
}

bool ToSeamOrigin(EOSFILEPOINTER a_eosfilepointer, osplat::SeekOrigin* a_porigin) {
    switch (a_eosfilepointer) {
        case EOSFILEPOINTER_BEGIN: *a_porigin = osplat::SeekOrigin::Start; return true;
        case EOSFILEPOINTER_CURRENT: *a_porigin = osplat::SeekOrigin::Current; return true;
        case EOSFILEPOINTER_END: *a_porigin = osplat::SeekOrigin::End; return true;
    }
    return false;
}

}  // namespace


// Returning the previous function lets a caller put it back afterwards.
OsFileLockSleep OsFileSetLockSleep(OsFileLockSleep a_pfnSleep) {
    OsFileLockSleep previous = s_pfnLockSleep;
    s_pfnLockSleep = a_pfnSleep ? a_pfnSleep : OsSleep;
    return previous;
}

// A constructor has no status to return, so a failed allocation shows only as a null
// m_posfileimpl, which the methods have to check before use.
COsFile::COsFile() {
    m_posfileimpl = OSMEMNEW(COsFileImpl);
    if (!m_posfileimpl) OSLOG(OS_LOG_ASSERT, "OsMemNew failed...");
}

COsFile::~COsFile() {
    if (!m_posfileimpl) return;
    // The file and the library are let go first, while the implementation still exists; deleting
    // it earlier would leave Close without its handle.
    m_posfileimpl->Close();
    SharedLibraryFree();
    OSMEMDELETE(m_posfileimpl);
    m_posfileimpl = nullptr;
}

// All arguments are checked and translated before the old file is closed. A bad argument therefore
// leaves an open object as it was, while a failed open leaves it with no file.
EOSSTS COsFile::Open(const char* a_szFilename, EOSFILEOPEN a_eosfileopen, EOSFILEACCESS a_eosfileaccess,
                     EOSFILESHARE a_eosfileshare) {
    OSFILE_IMPL(EOSSTS_FAILURE);
    if (!a_szFilename) {
        OSLOG(OS_LOG_ERROR, "a_szFilename is null...");
        return EOSSTS_INVALIDARG;
    }
    osplat::FileCreation creation;
    osplat::FileAccess access;
    osplat::FileShare share;
    if (!ToSeamCreation(a_eosfileopen, &creation)) {
        OSLOG(OS_LOG_ERROR, "a_eosfileopen is bad...");
        return EOSSTS_INVALIDARG;
    }
    if (!ToSeamAccess(a_eosfileaccess, &access)) {
        OSLOG(OS_LOG_ERROR, "a_eosfileaccess is bad...");
        return EOSSTS_INVALIDARG;
    }
    if (!ToSeamShare(a_eosfileshare, &share)) {
        OSLOG(OS_LOG_ERROR, "a_eosfileshare is bad...");
        return EOSSTS_INVALIDARG;
    }
    // An open object gives up its old handle first rather than leaking it.
    m_posfileimpl->Close();
    // Cleared first, so that an error read after a failure does not stem from an earlier call.
    osplat::SetLastError(0);
    EOSSTS eossts = EOSSTS_SUCCESS;
    m_posfileimpl->m_pfile = osplat::FileOpen(a_szFilename, creation, access, share);
    if (!m_posfileimpl->m_pfile) {
        // The error is turned into a status before anything is logged, as logging could change it.
        eossts = osfile::StatusFromError(osplat::GetLastError());
        OSLOG_ENABLED(OS_LOG_INFO, "CreateFileW failed...%d 0x%x 0x%x 0x%x 0x%x <%s>", static_cast<int>(eossts),
              DescribeAccess(access), DescribeShare(share), DescribeCreation(creation), DescribeFlags(creation),
              a_szFilename);
        osplat::SetLastError(0);
    }
    // The name is stored even after a failed open, but GetName gives it out only while a file is
    // open. The count is the largest uint32_t, so it sets no limit of its own beside the buffer
    // size.
    SStrNcpy(m_posfileimpl->m_szName, sizeof(m_posfileimpl->m_szName), a_szFilename, static_cast<uint32_t>(-1));
    return eossts;
}

bool COsFile::IsOpen() {
    OSFILE_IMPL(false);
    return m_posfileimpl->m_pfile != nullptr;
}

// Success comes back in every case, even without an implementation, so it can be called whether or
// not a file is open.
EOSSTS COsFile::Close() {
    if (m_posfileimpl) m_posfileimpl->Close();
    return EOSSTS_SUCCESS;
}

// The status is the platform's verdict alone. A caller that needs all the bytes must compare
// a_pu32Read with what it asked for. A null buffer is refused even for zero bytes.
EOSSTS COsFile::Read(void* a_pBuffer, uint32_t a_u32Bytes, uint32_t* a_pu32Read) {
    OSFILE_IMPL(EOSSTS_FAILURE);
    if (m_posfileimpl->NotOpen()) return EOSSTS_INVALIDARG;
    if (!a_pBuffer) {
        OSLOG(OS_LOG_ERROR, "a_pBuffer is NULL...");
        return EOSSTS_INVALIDARG;
    }
    bool ok = osplat::FileRead(m_posfileimpl->m_pfile, a_pBuffer, a_u32Bytes, a_pu32Read);
    osplat::SetLastError(0);
    return ok ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}

// As with Read, a write that may fall short shows only in a_pu32Written, which VPrintf checks for
// this reason.
EOSSTS COsFile::Write(const void* a_pBuffer, uint32_t a_u32Bytes, uint32_t* a_pu32Written) {
    OSFILE_IMPL(EOSSTS_FAILURE);
    if (m_posfileimpl->NotOpen()) return EOSSTS_INVALIDARG;
    if (!a_pBuffer) {
        OSLOG(OS_LOG_ERROR, "a_pBuffer is NULL...");
        return EOSSTS_INVALIDARG;
    }
    bool ok = osplat::FileWrite(m_posfileimpl->m_pfile, a_pBuffer, a_u32Bytes, a_pu32Written);
    osplat::SetLastError(0);
    return ok ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}

int32_t COsFile::SetPrintfBufferSize(int32_t a_i32Size) {
    OSFILE_IMPL(-1);
    int32_t previous = static_cast<int32_t>(m_posfileimpl->m_u32FormatSize);
    m_posfileimpl->m_u32FormatSize = static_cast<uint32_t>(a_i32Size);
    // The old buffer is dropped, not resized; the next VPrintf allocates one of the new size.
    // Keeping it would let VPrintf format with a size that does not match the memory.
    if (m_posfileimpl->m_szFormat) OSMEMFREE(m_posfileimpl->m_szFormat);
    m_posfileimpl->m_szFormat = nullptr;
    return previous;
}

int32_t COsFile::Printf(const char* a_szFormat, ...) {
    OSFILE_IMPL(-1);
    if (!a_szFormat) {
        OSLOG(OS_LOG_ERROR, "a_szFormat is null...");
        return -1;
    }
    va_list args;
    va_start(args, a_szFormat);
    int32_t result = VPrintf(a_szFormat, args);
    va_end(args);
    return result;
}

// Formats into a buffer that is kept from call to call, then passes the text to Write. The result
// is the number of bytes written, or -1 for a failure of either step.
int32_t COsFile::VPrintf(const char* a_szFormat, va_list a_valist) {
    OSFILE_IMPL(-1);
    if (!a_szFormat) {
        OSLOG(OS_LOG_ERROR, "a_szFormat is null...");
        return -1;
    }
    // True on the first call and again after SetPrintfBufferSize.
    if (!m_posfileimpl->m_szFormat) {
        m_posfileimpl->m_szFormat = static_cast<char*>(OSMEMALLOC(m_posfileimpl->m_u32FormatSize));
        if (!m_posfileimpl->m_szFormat) {
            OSLOG(OS_LOG_ASSERT, "OsMemAlloc failed...");
            return -1;
        }
    }
    int length = SStrVprintf(m_posfileimpl->m_szFormat, m_posfileimpl->m_u32FormatSize, a_szFormat, a_valist);
    // Empty output counts as a failure too: formatting "%s" with an empty string returns -1 and
    // writes nothing.
    if (length <= 0) return -1;
    uint32_t u32Written = 0;
    if (Write(m_posfileimpl->m_szFormat, static_cast<uint32_t>(length), &u32Written) != EOSSTS_SUCCESS ||
        u32Written == 0 || u32Written > static_cast<uint32_t>(length))
        return -1;
    // The check above keeps the index inside the formatted text or on its terminator: with 5
    // characters formatted and 5 written, index 5 is set.
    m_posfileimpl->m_szFormat[u32Written] = '\0';
    return static_cast<int32_t>(u32Written);
}

EOSSTS COsFile::Size(uint32_t* a_psizetBytes) {
    OSFILE_IMPL(EOSSTS_FAILURE);
    if (!a_psizetBytes) {
        OSLOG(OS_LOG_ASSERT, "a_psizetBytes is null...");
        return EOSSTS_FAILURE;
    }
    uint64_t u64Bytes = 0;
    // Only the low 32 bits are passed on. A file of 4294967306 bytes, 10 more than 4 GiB, gives 10
    // with a success status, so large files need Size64. For a closed file the size is 0 beside
    // the error status.
    EOSSTS eossts = Size64(&u64Bytes);
    *a_psizetBytes = static_cast<uint32_t>(u64Bytes & 0xFFFFFFFFu);
    return eossts;
}

EOSSTS COsFile::Size64(uint64_t* a_pu64Bytes) {
    OSFILE_IMPL(EOSSTS_FAILURE);
    if (m_posfileimpl->NotOpen()) return EOSSTS_INVALIDARG;
    if (!a_pu64Bytes) {
        OSLOG(OS_LOG_ASSERT, "a_pu64Bytes is null...");
        return EOSSTS_FAILURE;
    }
    bool ok = osplat::FileSize(m_posfileimpl->m_pfile, a_pu64Bytes);
    osplat::SetLastError(0);
    return ok ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}

// Either pointer may be null when that time is not wanted. On failure neither record is touched.
EOSSTS COsFile::GetFileTimes(OsTimeRecord* a_ptimerecordAccessed, OsTimeRecord* a_ptimerecordModified) {
    OSFILE_IMPL(EOSSTS_FAILURE);
    if (m_posfileimpl->NotOpen()) return EOSSTS_INVALIDARG;
    uint64_t u64Accessed = 0, u64Modified = 0;
    bool ok = osplat::FileGetTimes(m_posfileimpl->m_pfile, &u64Accessed, &u64Modified);
    osplat::SetLastError(0);
    if (!ok) return EOSSTS_FAILURE;
    if (a_ptimerecordAccessed) OsFileTimeToRecord(u64Accessed, a_ptimerecordAccessed);
    if (a_ptimerecordModified) OsFileTimeToRecord(u64Modified, a_ptimerecordModified);
    return EOSSTS_SUCCESS;
}

EOSSTS COsFile::SetFileTimes(const OsTimeRecord* a_ptimerecordAccessed, const OsTimeRecord* a_ptimerecordModified) {
    OSFILE_IMPL(EOSSTS_FAILURE);
    if (m_posfileimpl->NotOpen()) return EOSSTS_INVALIDARG;
    uint64_t u64Accessed = 0, u64Modified = 0;
    // The current times are read first, so that a null argument keeps the time the file already
    // has. If they cannot be read, nothing is set.
    if (!osplat::FileGetTimes(m_posfileimpl->m_pfile, &u64Accessed, &u64Modified)) {
        osplat::SetLastError(0);
        return EOSSTS_FAILURE;
    }
    if (a_ptimerecordAccessed) u64Accessed = OsFileTimeFromRecord(a_ptimerecordAccessed);
    if (a_ptimerecordModified) u64Modified = OsFileTimeFromRecord(a_ptimerecordModified);
    // The modified time is passed for two of the three values, so both get the same time.
    bool ok = osplat::FileSetTimes(m_posfileimpl->m_pfile, &u64Accessed, &u64Modified, &u64Modified);
    osplat::SetLastError(0);
    return ok ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}

// Takes a region lock, retrying about every 100 ms until the timeout is used up, and notes it in a
// slot so that Unlock and TestLock can find it.
EOSSTS COsFile::Lock(uint32_t a_u32Offset, uint32_t a_u32Region, int32_t a_i32Timeout, const char* a_szName) {
    OSFILE_IMPL(EOSSTS_FAILURE);
    if (m_posfileimpl->NotOpen()) return EOSSTS_FAILURE;
    // A size of 0 marks a free slot, so an empty region could not be recorded as held.
    if (a_u32Region == 0) {
        OSLOG(OS_LOG_ERROR, "a_sizetRegion must be greater than zero...");
        return EOSSTS_FAILURE;
    }
    // A region already held is not locked again and not counted: after two calls to Lock, one
    // Unlock frees it.
    if (m_posfileimpl->HeldSlot(a_u32Offset, a_u32Region) >= 0) return EOSSTS_SUCCESS;
    // The slot is looked for before locking; otherwise a lock could be taken that Unlock would
    // never find.
    int free = -1;
    for (int i = 0; i < OS_FILE_LOCKSLOTS && free < 0; ++i)
        if (m_posfileimpl->m_alockslot[i].u32Size == 0) free = i;
    if (free < 0) {
        OSLOG(OS_LOG_ERROR, "lock slots are all full...");
        return EOSSTS_FAILURE;
    }
    // A timeout below 100, including 0 and negative values, gives one attempt and no pause. With
    // 250 the remainder goes 250, 150, 50: three attempts with two pauses between them.
    int32_t i32Remaining = a_i32Timeout < 100 ? 100 : a_i32Timeout;
    do {
        if (osplat::FileLockRegion(m_posfileimpl->m_pfile, a_u32Offset, a_u32Region)) {
            m_posfileimpl->m_alockslot[free] = {a_u32Offset, a_u32Region};
            osplat::SetLastError(0);
            return EOSSTS_SUCCESS;
        }
        // No pause follows the last attempt, as nothing would be tried after it.
        if (i32Remaining > 100) s_pfnLockSleep(100);
        i32Remaining -= 100;
    } while (i32Remaining > 0);
    osplat::SetLastError(0);
    OSLOG_ENABLED(OS_LOG_INFO, "File is already locked...<%s>", a_szName ? a_szName : "(not specified)");
    // Busy is the answer whatever made the attempts fail, and the last error is already cleared.
    return EOSSTS_BUSY;
}

EOSSTS COsFile::Unlock(uint32_t a_u32Offset, uint32_t a_u32Region) {
    if (!m_posfileimpl) return EOSSTS_SUCCESS;
    if (m_posfileimpl->NotOpen()) return EOSSTS_FAILURE;
    if (a_u32Region == 0) {
        OSLOG(OS_LOG_ERROR, "a_sizetRegion must be greater than zero...");
        return EOSSTS_FAILURE;
    }
    int slot = m_posfileimpl->HeldSlot(a_u32Offset, a_u32Region);
    // A region that is not held counts as unlocked, so a second Unlock does no harm; the platform
    // is not called for it.
    if (slot < 0) return EOSSTS_SUCCESS;
    osplat::FileUnlockRegion(m_posfileimpl->m_pfile, a_u32Offset, a_u32Region);
    osplat::SetLastError(0);
    // Size 0 makes the slot free for the next Lock.
    m_posfileimpl->m_alockslot[slot] = {0, 0};
    return EOSSTS_SUCCESS;
}

EOSSTS COsFile::TestLock(uint32_t a_u32Offset, uint32_t a_u32Region) {
    OSFILE_IMPL(EOSSTS_FAILURE);
    // A region this object already holds is lockable, and must stay held.
    if (m_posfileimpl->m_pfile && a_u32Region && m_posfileimpl->HeldSlot(a_u32Offset, a_u32Region) >= 0)
        return EOSSTS_SUCCESS;
    // A timeout of 0 means one attempt without waiting. The lock is really taken for a moment and
    // then released, so the answer may be out of date as soon as it is returned. With all slots in
    // use the result is a failure, even if the region is free.
    EOSSTS eossts = Lock(a_u32Offset, a_u32Region, 0, nullptr);
    if (eossts == EOSSTS_SUCCESS) Unlock(a_u32Offset, a_u32Region);
    return eossts;
}

EOSSTS COsFile::GetName(char* a_szName, uint32_t a_u32Size) {
    OSFILE_IMPL(EOSSTS_FAILURE);
    if (!m_posfileimpl->m_pfile) {
        OSLOG(OS_LOG_ERROR, "file must be open to get the name...");
        return EOSSTS_FAILURE;
    }
    if (!a_szName) {
        OSLOG(OS_LOG_ASSERT, "a_szName is null...");
        return EOSSTS_FAILURE;
    }
    // This is the name as it was given to Open, not a full path worked out from it.
    SStrCpy(a_szName, a_u32Size, m_posfileimpl->m_szName);
    return EOSSTS_SUCCESS;
}

EOSSTS COsFile::GetFilePointer(uint32_t* a_psizetBytes) {
    OSFILE_IMPL(EOSSTS_FAILURE);
    if (m_posfileimpl->NotOpen()) return EOSSTS_INVALIDARG;
    if (!a_psizetBytes) {
        OSLOG(OS_LOG_ERROR, "a_psizetBytes is NULL...");
        return EOSSTS_INVALIDARG;
    }
    uint64_t u64Position = 0;
    // Moving by 0 from the current place reports the position without changing it. As with Size,
    // only the low 32 bits reach the caller.
    bool ok = osplat::FileSeek(m_posfileimpl->m_pfile, 0, osplat::SeekOrigin::Current, &u64Position);
    osplat::SetLastError(0);
    *a_psizetBytes = static_cast<uint32_t>(u64Position & 0xFFFFFFFFu);
    return ok ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}

// The statuses differ from GetFilePointer: a null pointer or a closed file gives EOSSTS_FAILURE
// here, but EOSSTS_INVALIDARG there.
EOSSTS COsFile::GetFilePointer64(uint64_t* a_pu64Bytes) {
    OSFILE_IMPL(EOSSTS_FAILURE);
    if (!a_pu64Bytes) {
        OSLOG(OS_LOG_ASSERT, "a_pu64Bytes is NULL...");
        return EOSSTS_FAILURE;
    }
    if (m_posfileimpl->NotOpen()) return EOSSTS_FAILURE;
    bool ok = osplat::FileSeek(m_posfileimpl->m_pfile, 0, osplat::SeekOrigin::Current, a_pu64Bytes);
    osplat::SetLastError(0);
    return ok ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}

EOSSTS COsFile::SetFilePointer(EOSFILEPOINTER a_eosfilepointer, int32_t a_i32Distance) {
    // The distance is widened with its sign, so -10 still moves back by 10.
    return SetFilePointer64(a_eosfilepointer, a_i32Distance);
}

EOSSTS COsFile::SetFilePointer64(EOSFILEPOINTER a_eosfilepointer, int64_t a_i64Distance) {
    OSFILE_IMPL(EOSSTS_FAILURE);
    if (m_posfileimpl->NotOpen()) return EOSSTS_INVALIDARG;
    osplat::SeekOrigin origin;
    if (!ToSeamOrigin(a_eosfilepointer, &origin)) {
        OSLOG(OS_LOG_ERROR, "a_eosfilepointer is bad...");
        return EOSSTS_INVALIDARG;
    }
    // The new position is not asked for; a caller that needs it calls GetFilePointer64 afterwards.
    bool ok = osplat::FileSeek(m_posfileimpl->m_pfile, a_i64Distance, origin, nullptr);
    osplat::SetLastError(0);
    return ok ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}

EOSSTS COsFile::SetEndOfFile() {
    OSFILE_IMPL(EOSSTS_FAILURE);
    if (m_posfileimpl->NotOpen()) return EOSSTS_INVALIDARG;
    // No length is passed, so the new end depends on the state of the handle alone.
    bool ok = osplat::FileTruncate(m_posfileimpl->m_pfile);
    osplat::SetLastError(0);
    return ok ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}

// Unlike Close, this passes a platform failure on to the caller.
EOSSTS COsFile::FlushFileBuffers() {
    OSFILE_IMPL(EOSSTS_FAILURE);
    if (m_posfileimpl->NotOpen()) return EOSSTS_INVALIDARG;
    bool ok = osplat::FileFlush(m_posfileimpl->m_pfile);
    osplat::SetLastError(0);
    return ok ? EOSSTS_SUCCESS : EOSSTS_FAILURE;
}
