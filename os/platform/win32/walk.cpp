// The component walk on Windows (see walk.h). The NT calls come from ntdll at
// run time: the cross headers declare few of them and link none.
#include "os/platform/win32/walk.h"

#include <windows.h>
#include <aclapi.h>
#include <winternl.h>

#include <cwctype>
#include <string>
#include <vector>

#include "os/platform/folders.h"
#include "os/platform/win32/seam.h"
#include "os/platform/win32/wide.h"

namespace osplat {

namespace {

using NtCreateFileFn = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG,
                                    ULONG, ULONG, ULONG, PVOID, ULONG);
using NtQueryDirectoryFileFn = LONG(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG,
                                            BOOLEAN, PUNICODE_STRING, BOOLEAN);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(LONG);

// An entry stays null when ntdll does not export it, so each use tests its pointer first and
// reports an error instead of calling through null.
struct NtEntries {
    NtCreateFileFn create = nullptr;
    NtQueryDirectoryFileFn query = nullptr;
    RtlNtStatusToDosErrorFn error = nullptr;
};

// Looks the entries up on the first call and keeps them for the life of the process. The static's
// initialisation is thread-safe, and ntdll is mapped into every process, so the module handle
// needs no reference of its own.
const NtEntries& Nt() {
    static const NtEntries entries = [] {
        NtEntries e;
        if (HMODULE h = ::GetModuleHandleW(L"ntdll.dll")) {
            e.create = reinterpret_cast<NtCreateFileFn>(reinterpret_cast<void*>(::GetProcAddress(h, "NtCreateFile")));
            e.query = reinterpret_cast<NtQueryDirectoryFileFn>(
                reinterpret_cast<void*>(::GetProcAddress(h, "NtQueryDirectoryFile")));
            e.error = reinterpret_cast<RtlNtStatusToDosErrorFn>(
                reinterpret_cast<void*>(::GetProcAddress(h, "RtlNtStatusToDosError")));
        }
        return e;
    }();
    return entries;
}

// Values of the NT interface the cross headers may lack.
constexpr ULONG kFileOpen = 1, kFileCreate = 2, kFileOpenIf = 3;
constexpr ULONG kFileDirectoryFile = 0x1, kFileSequentialOnly = 0x4, kFileSynchronousIoNonalert = 0x20,
                kFileNonDirectoryFile = 0x40, kFileDeleteOnClose = 0x1000, kFileOpenReparsePoint = 0x200000;
// What NtCreateFile leaves in the status block's Information when it made the entry. With
// kFileOpenIf this is the only sign that tells a new entry from one that was already there.
constexpr ULONG_PTR kFileCreated = 2;
constexpr ULONG kFileIdBothDirectoryInformation = 37;
constexpr LONG kStatusObjectNameCollision = static_cast<LONG>(0xC0000035);
constexpr FILE_INFO_BY_HANDLE_CLASS kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1, kDispositionPosix = 0x2, kDispositionIgnoreReadOnly = 0x10;

constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// As the entry is seen through one open handle.
struct HandleView {
    DWORD attributes = 0;
    DWORD links = 0;
    LONGLONG id = 0;
};

// Fills the view from the handle alone, so a rename of the entry cannot change whose facts these
// are. Anything that is not a disk file, such as a pipe or a device, is turned down with
// ERROR_ACCESS_DENIED.
bool ViewOf(HANDLE a_h, HandleView* a_pview) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(a_h, &info)) return false;
    if (::GetFileType(a_h) != FILE_TYPE_DISK) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    a_pview->attributes = info.dwFileAttributes;
    a_pview->links = info.nNumberOfLinks;
    // Joins the two halves into the form the folder listing uses for its file id, so WalkOpenAt
    // can compare them: high 0x2 and low 0x10 give 0x200000010. The widening comes before the
    // shift, as a 32-bit value cannot be shifted by 32.
    a_pview->id = static_cast<LONGLONG>((static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
    return true;
}

// Ends a failed open in one expression. The error is set after the close because CloseHandle may
// change it; a caller passing GetLastError() has it read before the close, as arguments are
// evaluated first.
HANDLE Refuse(HANDLE a_h, DWORD a_dwError) {
    if (a_h != INVALID_HANDLE_VALUE && a_h) ::CloseHandle(a_h);
    ::SetLastError(a_dwError);
    return INVALID_HANDLE_VALUE;
}

// A component the walk can pass to NtCreateFile as one name: no separator, no
// wildcard (the folder's listing would read it as a pattern), not "." or "..".
bool PlainName(const std::wstring& a_name) {
    if (a_name.empty() || a_name == L"." || a_name == L"..") return false;
    // The colon would select a stream of a file, and the angle brackets and the quote act as
    // wildcards in NT name matching.
    return a_name.find_first_of(L"\\/*?<>\":") == std::wstring::npos;
}

// Opens or makes one name relative to a_hRoot and returns the NT status. It leaves the last error
// to its callers, and *a_ph and *a_pinformation are written only on success.
LONG NtOpen(HANDLE a_hRoot, const std::wstring& a_name, DWORD a_dwAccess, DWORD a_dwShare, ULONG a_disposition,
            ULONG a_options, DWORD a_dwAttributes, void* a_psd, HANDLE* a_ph, ULONG_PTR* a_pinformation) {
    if (!Nt().create) return static_cast<LONG>(0xC0000002);  // not implemented
    UNICODE_STRING name;
    name.Buffer = const_cast<PWSTR>(a_name.c_str());
    // Counted strings give their length in bytes without a terminator: "abc" has length 6.
    name.Length = static_cast<USHORT>(a_name.size() * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, a_hRoot, a_psd);
    IO_STATUS_BLOCK io = {};
    HANDLE h = nullptr;
    // The synchronous option requires SYNCHRONIZE access, so both are added together. The reparse
    // option makes a link open as itself, which lets the callers see the link's own attributes
    // instead of those of its target.
    LONG status = Nt().create(&h, a_dwAccess | SYNCHRONIZE, &attributes, &io, nullptr, a_dwAttributes, a_dwShare,
                              a_disposition, a_options | kFileSynchronousIoNonalert | kFileOpenReparsePoint, nullptr, 0);
    if (status >= 0) {
        *a_ph = h;
        if (a_pinformation) *a_pinformation = io.Information;
    }
    return status;
}

// The same object again, through its handle rather than its name.
HANDLE Reopen(HANDLE a_h, DWORD a_dwAccess, DWORD a_dwShare, ULONG a_options) {
    // An empty name relative to a handle means the object behind that handle. The new handle has
    // its own access rights and its own listing position, and the old one stays open for the
    // caller to close.
    HANDLE h = nullptr;
    LONG status = NtOpen(a_h, L"", a_dwAccess, a_dwShare, kFileOpen, a_options, 0, nullptr, &h, nullptr);
    if (status < 0) return Refuse(INVALID_HANDLE_VALUE, ErrorFromStatus(status));
    return h;
}

// Tells whether the access asked for can change a file's content. WalkOpenAt uses it to decide
// whether a file with several names needs the closer check; DELETE or attribute access alone does
// not count.
bool WritesData(DWORD a_dwAccess) {
    return (a_dwAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}

// Where the walk starts: the machine folder or the account's temporary
// folder (both the system's own, not a name another account chose) when the
// path lies below one, else the path's root (drive or share). Returns the
// length of that start.
std::wstring Trimmed(std::wstring a_folder) {
    while (!a_folder.empty() && a_folder.back() == L'\\') a_folder.pop_back();
    return a_folder;
}

// The length includes the separator after the start, so the first component begins at that index;
// 0 means the path has no usable start. Both system folders are looked up once, so a later change
// of the temporary folder is not seen.
size_t StartLength(const std::wstring& a_full) {
    static const std::wstring s_machine = [] {
        std::string folder;
        return CommonAppDataFolder(folder) ? Trimmed(Wide(folder.c_str())) : std::wstring();
    }();
    static const std::wstring s_temporary = [] {
        wchar_t buffer[MAX_PATH + 1] = {};
        DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
        if (n == 0 || n > MAX_PATH) return std::wstring();
        wchar_t full[MAX_PATH + 1] = {};
        // The temporary folder may be given in short 8.3 form, which would not match a path
        // written with long names. If the expansion fails, the form as given is used.
        n = ::GetLongPathNameW(buffer, full, MAX_PATH + 1);
        return Trimmed(n == 0 || n > MAX_PATH ? std::wstring(buffer) : std::wstring(full));
    }();
    // The longer match wins if one folder lies inside the other. With "C:\ProgramData" (14
    // characters), "C:\ProgramData\App" gives 15, while "C:\ProgramDataX\App" fails the separator
    // test at index 14. The folder itself is not below itself and falls through to the drive root.
    size_t best = 0;
    for (const std::wstring* start : {&s_machine, &s_temporary}) {
        const std::wstring& folder = *start;
        if (!folder.empty() && folder.size() > best && a_full.size() > folder.size() + 1 &&
            a_full[folder.size()] == L'\\' &&
            ::CompareStringOrdinal(a_full.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                                   static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL)
            best = folder.size() + 1;
    }
    if (best) return best;
    // Drive paths: "C:\a" gives 3, and "\\?\C:\a" gives 7 because the prefix takes the first four
    // characters.
    size_t at = 0;
    if (a_full.compare(0, 4, L"\\\\?\\") == 0) at = 4;
    if (a_full.size() >= at + 3 && a_full[at + 1] == L':' && a_full[at + 2] == L'\\') return at + 3;
    // Share paths start after the share's name: in "\\server\share\dir" the server ends at index 8
    // and the share at 14, giving 15. With the "\\?\UNC\" prefix the server begins at index 8
    // instead of 2. A share with no separator after it gives 0.
    size_t share = std::wstring::npos;
    if (at == 4 && a_full.compare(4, 4, L"UNC\\") == 0) share = 8;
    if (at == 0 && a_full.compare(0, 2, L"\\\\") == 0) share = 2;
    if (share == std::wstring::npos) return 0;
    size_t server = a_full.find(L'\\', share);
    if (server == std::wstring::npos) return 0;
    size_t end = a_full.find(L'\\', server + 1);
    return end == std::wstring::npos ? 0 : end + 1;
}

}  // namespace

// Translates an NT status into a Win32 error code; without the ntdll entry every status becomes
// ERROR_GEN_FAILURE.
DWORD ErrorFromStatus(LONG a_status) {
    return Nt().error ? static_cast<DWORD>(Nt().error(a_status)) : ERROR_GEN_FAILURE;
}

// Reads one entry's attributes and id from its folder's listing without opening the entry itself,
// so a link is described and not followed. The outputs are written only on success.
bool WalkLook(HANDLE a_hFolder, const std::wstring& a_name, DWORD* a_pdwAttributes, LONGLONG* a_pllId) {
    if (!Nt().query) {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    // A search's pattern holds for the life of its handle: a fresh one each time.
    HANDLE hList = Reopen(a_hFolder, FILE_LIST_DIRECTORY, kShareAll, kFileDirectoryFile);
    if (hList == INVALID_HANDLE_VALUE) return false;
    UNICODE_STRING pattern;
    pattern.Buffer = const_cast<PWSTR>(a_name.c_str());
    pattern.Length = static_cast<USHORT>(a_name.size() * sizeof(wchar_t));
    pattern.MaximumLength = pattern.Length;
    // The record ends in a name of variable length, hence the extra room, and it holds 64-bit
    // fields, hence the alignment.
    alignas(8) unsigned char buffer[sizeof(FILE_ID_BOTH_DIR_INFORMATION) + 520 * sizeof(wchar_t)];
    IO_STATUS_BLOCK io = {};
    LONG status = Nt().query(hList, nullptr, nullptr, nullptr, &io, buffer, sizeof(buffer),
                             kFileIdBothDirectoryInformation, TRUE, &pattern, TRUE);
    ::CloseHandle(hList);
    // A failed query is reported as file not found whatever its status was; a failed reopen above
    // keeps its own error.
    if (status < 0) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    auto* entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFORMATION*>(buffer);
    *a_pdwAttributes = entry->FileAttributes;
    *a_pllId = entry->FileId.QuadPart;
    return true;
}

namespace {

// For tests: the descriptor given for an entry the open may make, or a new
// entry left with the folder's rights (null).
void NoteMade(const std::wstring& a_name, void* a_psd) {
    seam::Note("descriptor " + Narrow(a_name.c_str()) + " " + (a_psd ? seam::Sddl(a_psd) : std::string("inherited")));
}

}  // namespace

// Opens or makes one entry below a held folder, in CreateFileW's terms. It looks the name up in
// the listing, opens it, then checks through the new handle that this is the listed entry and of
// the wanted kind. Truncation and delete-on-close on an existing file wait until those checks
// pass, so a refused file keeps its content. The parent handle stays the caller's; on failure the
// result is INVALID_HANDLE_VALUE with the last error set.
HANDLE WalkOpenAt(HANDLE a_hParent, const std::wstring& a_name, DWORD a_dwAccess, DWORD a_dwShare, DWORD a_dwCreation,
                  DWORD a_dwFlags, WalkKind a_kind, void* a_psd, bool* a_pbCreated) {
    if (a_pbCreated) *a_pbCreated = false;
    if (!PlainName(a_name)) return Refuse(INVALID_HANDLE_VALUE, ERROR_INVALID_NAME);
    bool truncate = a_dwCreation == CREATE_ALWAYS || a_dwCreation == TRUNCATE_EXISTING;
    // CREATE_ALWAYS is passed on as open-or-create, not as an overwrite, which would empty the
    // file before it could be checked; the truncate flag does that work at the end.
    ULONG disposition = a_dwCreation == CREATE_NEW                                  ? kFileCreate
                        : a_dwCreation == OPEN_EXISTING || a_dwCreation == TRUNCATE_EXISTING ? kFileOpen
                                                                                             : kFileOpenIf;
    bool deleteOnClose = (a_dwFlags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    ULONG options = a_kind == WalkKind::Directory ? kFileDirectoryFile
                    : a_kind == WalkKind::File    ? kFileNonDirectoryFile
                                                  : 0;
    if (a_dwFlags & FILE_FLAG_SEQUENTIAL_SCAN) options |= kFileSequentialOnly;
    // The low 16 bits are the attributes for a new file. Of the flags above them, only sequential
    // scan and delete-on-close are carried over.
    DWORD attributes = a_dwFlags & 0xFFFF;
    // ViewOf needs to read attributes whatever the caller asked for, and the delete-on-close
    // option requires DELETE access.
    DWORD access = a_dwAccess | FILE_READ_ATTRIBUTES | (deleteOnClose ? DELETE : 0);
    if (a_psd && disposition != kFileOpen && seam::On()) NoteMade(a_name, a_psd);

    // What the folder lists under the name before the open: a reparse point
    // is refused without ever being opened.
    DWORD lookAttributes = 0;
    LONGLONG lookId = 0;
    // A failed look is no error here, since the name may be about to be made; the result is kept
    // for the comparison after the open.
    bool listed = WalkLook(a_hParent, a_name, &lookAttributes, &lookId);
    if (listed && (lookAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return Refuse(INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED);

    HANDLE h = nullptr;
    ULONG_PTR information = 0;
    LONG status;
    if (deleteOnClose && disposition != kFileOpen) {
        // Delete-on-close only on a file this open makes; an existing one is
        // checked first and then reopened through its handle.
        status = NtOpen(a_hParent, a_name, access, a_dwShare | FILE_SHARE_DELETE, kFileCreate,
                        options | kFileDeleteOnClose, attributes, a_psd, &h, &information);
        if (status >= 0) {
            // An exclusive create cannot have opened an existing entry, so the checks below are
            // not needed for it.
            if (a_pbCreated) *a_pbCreated = true;
            if (seam::On() && !a_psd) NoteMade(a_name, nullptr);
            ::SetLastError(0);
            return h;
        }
        // Only a taken name leads on to the existing file, and with CREATE_NEW a taken name is
        // itself the failure to report.
        if (status != kStatusObjectNameCollision || disposition == kFileCreate)
            return Refuse(INVALID_HANDLE_VALUE, ErrorFromStatus(status));
        // The next open may not create: if the file vanishes in between, the call fails instead of
        // leaving a new file without delete-on-close.
        disposition = kFileOpen;
    }
    // Sharing deletion lets the later Reopen ask for DELETE while this handle is still open;
    // without it that reopen would be a sharing violation.
    status = NtOpen(a_hParent, a_name, access, a_dwShare | (deleteOnClose ? FILE_SHARE_DELETE : 0),
                    disposition, options, attributes, a_psd, &h, &information);
    if (status < 0) return Refuse(INVALID_HANDLE_VALUE, ErrorFromStatus(status));
    bool created = information == kFileCreated;
    if (created && seam::On() && !a_psd) NoteMade(a_name, nullptr);
    HandleView view;
    if (!ViewOf(h, &view)) return Refuse(h, ::GetLastError());
    bool isDirectory = (view.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((a_kind == WalkKind::Directory && !isDirectory) || (a_kind == WalkKind::File && isDirectory))
        return Refuse(h, ERROR_ACCESS_DENIED);
    if (!created) {
        // A link put in place after the look was opened as itself, so it shows here.
        if (view.attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Refuse(h, ERROR_ACCESS_DENIED);
        // Missing at the look and there at the open: look again.
        if (!listed && !WalkLook(a_hParent, a_name, &lookAttributes, &lookId)) return Refuse(h, ERROR_ACCESS_DENIED);
        // Not the entry the folder lists: swapped, or reached through a link
        // the system followed.
        if ((lookAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || (lookId != 0 && lookId != view.id))
            return Refuse(h, ERROR_ACCESS_DENIED);
        // A second name of a file in a folder others can write may be
        // someone's file planted to be overwritten.
        if (!isDirectory && view.links > 1 && (WritesData(a_dwAccess) || truncate || deleteOnClose) &&
            FolderOpenToOthers(a_hParent))
            return Refuse(h, ERROR_ACCESS_DENIED);
        // The file has passed the checks, so delete-on-close may now be attached. Going through
        // the handle keeps it the same file, and the first handle is closed only once the second
        // is held.
        if (deleteOnClose) {
            HANDLE again = Reopen(h, access, a_dwShare | FILE_SHARE_DELETE, options | kFileDeleteOnClose);
            if (again == INVALID_HANDLE_VALUE) return Refuse(h, ::GetLastError());
            ::CloseHandle(h);
            h = again;
        }
        if (truncate) {
            // The zeroed structure sets the length to 0. The handle needs write access for this;
            // without it the call fails and the open is refused.
            FILE_END_OF_FILE_INFO end = {};
            if (!::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof(end))) return Refuse(h, ::GetLastError());
        }
    }
    // Success sets the last error as CreateFileW does: ERROR_ALREADY_EXISTS when CREATE_ALWAYS or
    // OPEN_ALWAYS found an entry, otherwise 0.
    if (a_pbCreated) *a_pbCreated = created;
    ::SetLastError(!created && (a_dwCreation == CREATE_ALWAYS || a_dwCreation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS : 0);
    return h;
}

namespace {

// Folders this process reached by the full walk, by path and identity. A
// path seen again is opened by name and taken only when it is still the very
// folder the walk reached (same volume and file id, not a reparse point): a
// junction put anywhere on the way since then leads elsewhere and sends the
// open back to the full walk. The log opens its file for every line.
struct KnownFolder {
    // Compared exactly, including case, so another spelling of the same folder gets an entry of
    // its own.
    std::wstring path;
    DWORD volume;
    DWORD high;
    DWORD low;
};

// Guards g_known and g_knownNext. It is held only while entries are copied, not during file calls,
// so a slow disk does not hold up other threads.
SRWLOCK g_knownLock = SRWLOCK_INIT;
std::vector<KnownFolder> g_known;  // a few, replaced in turn
size_t g_knownNext = 0;
constexpr size_t kKnownMax = 16;

// Tries the short way to a folder walked before. INVALID_HANDLE_VALUE means only that the full
// walk is needed, so the last error carries no meaning for the caller.
HANDLE OpenKnown(const std::wstring& a_path) {
    KnownFolder known;
    bool found = false;
    ::AcquireSRWLockShared(&g_knownLock);
    for (const KnownFolder& k : g_known)
        if (k.path == a_path) {
            known = k;
            found = true;
            break;
        }
    ::ReleaseSRWLockShared(&g_knownLock);
    if (!found) return INVALID_HANDLE_VALUE;
    // Backup semantics are needed to open a folder at all. The reparse flag covers only the last
    // component; links earlier in the path are followed, and the identity test below notices when
    // they lead to another folder.
    HANDLE h = ::CreateFileW(a_path.c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.dwVolumeSerialNumber != known.volume ||
        info.nFileIndexHigh != known.high || info.nFileIndexLow != known.low) {
        ::CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

void RememberKnown(const std::wstring& a_path, HANDLE a_h) {
    BY_HANDLE_FILE_INFORMATION info;
    // An id of 0 is what a file system without file ids would give; it could not tell one folder
    // from another, so such a folder is not remembered.
    if (!::GetFileInformationByHandle(a_h, &info) || (info.nFileIndexHigh == 0 && info.nFileIndexLow == 0)) return;
    KnownFolder known{a_path, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    ::AcquireSRWLockExclusive(&g_knownLock);
    bool replaced = false;
    // Two threads may both miss the same path and both walk it; the second one updates the entry
    // instead of adding a duplicate.
    for (KnownFolder& k : g_known)
        if (k.path == a_path) {
            k = known;
            replaced = true;
        }
    if (!replaced) {
        if (g_known.size() < kKnownMax) {
            g_known.push_back(known);
        } else {
            // When all 16 slots are in use the oldest position is overwritten: the 17th path goes
            // to slot 0 and the next to slot 1, and after slot 15 the index wraps to 0.
            g_known[g_knownNext] = known;
            g_knownNext = (g_knownNext + 1) % kKnownMax;
        }
    }
    ::ReleaseSRWLockExclusive(&g_knownLock);
}

}  // namespace

// Returns a handle to the folder that holds the path's last component, and that component's name
// in *a_plast: "C:\a\b\c.txt" gives the folder C:\a\b and "c.txt". The last component need not
// exist. The caller closes the handle, and *a_plast is set only on success.
HANDLE WalkToParent(const std::wstring& a_path, std::wstring* a_plast) {
    if (a_path.empty()) return Refuse(INVALID_HANDLE_VALUE, ERROR_PATH_NOT_FOUND);
    // The first call returns the size needed, terminator included. The current folder may change
    // before the second call and make a relative path longer, so the length is checked again.
    DWORD size = ::GetFullPathNameW(a_path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return INVALID_HANDLE_VALUE;
    std::vector<wchar_t> buffer(size + 1);
    DWORD length = ::GetFullPathNameW(a_path.c_str(), size + 1, buffer.data(), nullptr);
    if (length == 0 || length > size) return Refuse(INVALID_HANDLE_VALUE, ERROR_FILENAME_EXCED_RANGE);
    std::wstring full(buffer.data(), length);
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    size_t start = StartLength(full);
    // A bare root such as "C:\" has start 3 and size 3, so no component is left. CreateDirectories
    // relies on ERROR_INVALID_NAME to recognise this case.
    if (start == 0 || start >= full.size()) return Refuse(INVALID_HANDLE_VALUE, ERROR_INVALID_NAME);
    std::vector<std::wstring> parts;
    // Splits the rest at the separators and skips empty pieces, so a doubled separator yields no
    // empty component.
    for (size_t at = start; at <= full.size();) {
        size_t end = full.find(L'\\', at);
        if (end == std::wstring::npos) end = full.size();
        if (end > at) parts.emplace_back(full, at, end - at);
        at = end + 1;
    }
    if (parts.empty()) return Refuse(INVALID_HANDLE_VALUE, ERROR_INVALID_NAME);
    // Drops the separator before the last component but does not cut into the start: "C:\a\b.txt"
    // leaves "C:\a", while "C:\b.txt" leaves "C:\".
    std::wstring parentPath = full.substr(0, full.size() - parts.back().size());
    while (parentPath.size() > start && parentPath.back() == L'\\') parentPath.pop_back();
    // With a single component the parent is the start itself, which one open reaches anyway, so
    // the list of known folders is not used.
    if (parts.size() > 1) {
        HANDLE known = OpenKnown(parentPath);
        if (known != INVALID_HANDLE_VALUE) {
            *a_plast = parts.back();
            return known;
        }
    }
    // The start is opened by name without the reparse flag, so links up to this point are
    // followed; the checks on each component begin below it.
    HANDLE folder = ::CreateFileW(full.substr(0, start).c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    // Goes down one folder at a time and leaves out the last component. Each folder is opened
    // relative to the one before, which is closed as soon as the next open returns, so one handle
    // remains at the end.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        HANDLE next = WalkOpenAt(folder, parts[i], kFolderAccess, kShareAll, OPEN_EXISTING, 0, WalkKind::Directory);
        DWORD error = ::GetLastError();
        ::CloseHandle(folder);
        // A missing folder on the way, or a file in its place, is reported as path not found, as
        // for a whole path. CreateDirectories waits for that code to strip a component and try
        // again.
        if (next == INVALID_HANDLE_VALUE) {
            ::SetLastError(error == ERROR_FILE_NOT_FOUND || error == ERROR_DIRECTORY ? ERROR_PATH_NOT_FOUND : error);
            return INVALID_HANDLE_VALUE;
        }
        folder = next;
    }
    if (parts.size() > 1) RememberKnown(parentPath, folder);
    *a_plast = parts.back();
    return folder;
}

// Opens a whole path: the walk finds the parent, then WalkOpenAt does the open and its checks on
// the last component.
HANDLE WalkOpen(const std::wstring& a_path, DWORD a_dwAccess, DWORD a_dwShare, DWORD a_dwCreation, DWORD a_dwFlags,
                WalkKind a_kind, void* a_psd, bool* a_pbCreated) {
    if (a_pbCreated) *a_pbCreated = false;
    std::wstring last;
    HANDLE parent = WalkToParent(a_path, &last);
    if (parent == INVALID_HANDLE_VALUE) return parent;
    HANDLE h = WalkOpenAt(parent, last, a_dwAccess, a_dwShare, a_dwCreation, a_dwFlags, a_kind, a_psd, a_pbCreated);
    // Kept across the close, for failures and also for the ERROR_ALREADY_EXISTS that can accompany
    // success.
    DWORD error = ::GetLastError();
    ::CloseHandle(parent);
    ::SetLastError(error);
    return h;
}

// Collects all the names before returning, so a caller can delete entries while going through them
// without disturbing the listing. On failure the vector may hold part of the names.
bool WalkList(HANDLE a_hFolder, std::vector<std::wstring>* a_pnames) {
    a_pnames->clear();
    if (!Nt().query) {
        ::SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    HANDLE hList = Reopen(a_hFolder, FILE_LIST_DIRECTORY, kShareAll, kFileDirectoryFile);
    if (hList == INVALID_HANDLE_VALUE) return false;
    std::vector<unsigned char> buffer(64 * 1024);
    // Only the first query restarts the search; later ones continue from the position kept in
    // hList.
    bool first = true;
    for (;;) {
        IO_STATUS_BLOCK io = {};
        LONG status = Nt().query(hList, nullptr, nullptr, nullptr, &io, buffer.data(), static_cast<ULONG>(buffer.size()),
                                 kFileIdBothDirectoryInformation, FALSE, nullptr, first ? TRUE : FALSE);
        first = false;
        // This status is negative too, so it must be tested before the general failure below.
        if (status == static_cast<LONG>(0x80000006)) break;  // no more files
        if (status < 0) {
            ::CloseHandle(hList);
            ::SetLastError(ErrorFromStatus(status));
            return false;
        }
        size_t at = 0;
        for (;;) {
            // Records are chained by offsets from the current one, and 0 marks the last. The name
            // has no terminator and its length is in bytes: 10 bytes are 5 characters.
            auto* entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFORMATION*>(buffer.data() + at);
            std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") a_pnames->push_back(std::move(name));
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
    ::CloseHandle(hList);
    return true;
}

// Opens a link itself, with just the rights needed to delete it. The caller closes the handle.
HANDLE WalkOpenLink(HANDLE a_hParent, const std::wstring& a_name) {
    if (!PlainName(a_name)) return Refuse(INVALID_HANDLE_VALUE, ERROR_INVALID_NAME);
    HANDLE h = nullptr;
    LONG status = NtOpen(a_hParent, a_name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, kFileOpen,
                         0, 0, nullptr, &h, nullptr);
    if (status < 0) return Refuse(INVALID_HANDLE_VALUE, ErrorFromStatus(status));
    HandleView view;
    if (!ViewOf(h, &view)) return Refuse(h, ::GetLastError());
    // Opened as itself only when the handle says so; otherwise the system
    // went through it and a deletion would reach its target.
    if (!(view.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return Refuse(h, ERROR_ACCESS_DENIED);
    return h;
}

// Marks the entry behind the handle for deletion; the handle must have DELETE access and still has
// to be closed. With the POSIX form the name goes when this handle closes, even while others hold
// the file open, so the folder above can be removed next.
bool DeleteByHandle(HANDLE a_h) {
    DWORD flags = kDispositionDelete | kDispositionPosix | kDispositionIgnoreReadOnly;
    if (::SetFileInformationByHandle(a_h, kFileDispositionInfoEx, &flags, sizeof(flags))) return true;
    DWORD error = ::GetLastError();
    // Only these codes mean that the extended form is not supported. Others, such as a folder that
    // is not empty, are final, and the last error still holds them.
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION)
        return false;
    // Systems before the extended form: clear read-only, then mark.
    FILE_BASIC_INFO basic = {};
    if (::GetFileInformationByHandleEx(a_h, FileBasicInfo, &basic, sizeof(basic)) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        // Zero attributes mean "leave unchanged" in this call, so a file that was only read-only
        // would stay so; FILE_ATTRIBUTE_NORMAL clears it.
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        ::SetFileInformationByHandle(a_h, FileBasicInfo, &basic, sizeof(basic));
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return ::SetFileInformationByHandle(a_h, FileDispositionInfo, &disposition, sizeof(disposition)) != 0;
}

namespace {

// Our own account's identifier, from the process token, in the caller's buffer.
PSID SelfSid(unsigned char (&a_buffer)[256]) {
    HANDLE token = nullptr;
    DWORD needed = 0;
    PSID self = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        if (::GetTokenInformation(token, TokenUser, a_buffer, sizeof(a_buffer), &needed))
            self = reinterpret_cast<TOKEN_USER*>(a_buffer)->User.Sid;
        ::CloseHandle(token);
    }
    // Points into the caller's buffer and is valid only as long as that is; null when the token
    // could not be read.
    return self;
}

// Accepts the local system, the administrators group and, when a_self is not null, the process's
// own account.
bool TrustedSid(PSID a_sid, PSID a_self) {
    return ::IsWellKnownSid(a_sid, WinLocalSystemSid) || ::IsWellKnownSid(a_sid, WinBuiltinAdministratorsSid) ||
           (a_self && ::EqualSid(a_sid, a_self));
}

}  // namespace

bool OwnedByTrusted(HANDLE a_h) {
    unsigned char ownerBuffer[SECURITY_MAX_SID_SIZE];
    PSID owner = seam::QueryOwner(a_h, SE_FILE_OBJECT, ownerBuffer);
    unsigned char buffer[256];
    return owner && TrustedSid(owner, SelfSid(buffer));
}

// Tells whether an account other than those TrustedSid accepts may change the folder's entries or
// its rights. When the rights cannot be read the answer is true, so WalkOpenAt refuses the file in
// question.
bool FolderOpenToOthers(HANDLE a_hFolder) {
    // The walk's folder handles lack READ_CONTROL, which reading the owner and the access list
    // requires.
    HANDLE h = Reopen(a_hFolder, READ_CONTROL, kShareAll, kFileDirectoryFile);
    if (h == INVALID_HANDLE_VALUE) return true;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR psd = nullptr;
    DWORD rc = ::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                 nullptr, &dacl, nullptr, &psd);
    ::CloseHandle(h);
    if (rc != ERROR_SUCCESS) return true;
    // A null access list grants everyone full access. It also ends the loop before the list is
    // touched.
    bool open = dacl == nullptr;
    unsigned char userBuffer[256];
    PSID self = SelfSid(userBuffer);
    const DWORD kChanges = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | GENERIC_WRITE | GENERIC_ALL |
                           WRITE_DAC | WRITE_OWNER | DELETE;
    for (DWORD i = 0; !open && i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
        // Only allowing entries that apply to the folder itself count; inherit-only ones act on
        // what is made below it. Denying entries are not subtracted, so a right that is both
        // granted and denied still counts as open.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        if (!(ace->Mask & kChanges)) continue;
        PSID sid = &ace->SidStart;
        // CREATOR OWNER stands for whoever makes an entry and is replaced by that account on
        // inheritance, so it names no other account here.
        if (!TrustedSid(sid, self) && !::IsWellKnownSid(sid, WinCreatorOwnerSid)) open = true;
    }
    ::LocalFree(psd);
    return open;
}

}  // namespace osplat
