// The file service: paths, directory search, creation and deletion, file
// times, and the file object (front and implementation).
#pragma once
#include <cstdarg>
#include <cstdint>

#include "os/include/timerecord.h"
#include "os/include/types.h"
#include "os/platform/security.h"

// The kind of a directory entry, or of the entry a caller asks for.
enum EOSFILETYPE : int32_t {
    EOSFILETYPE_ANY = 0,
    EOSFILETYPE_DIRECTORY = 1,
    EOSFILETYPE_FILE = 2,
    EOSFILETYPE_SYSTEM = 3
};

// In search records 1 means read-only and 3 read and write.
enum EOSFILEACCESS : int32_t {
    EOSFILEACCESS_READ = 1,
    EOSFILEACCESS_WRITE = 2,
    EOSFILEACCESS_READWRITE = 3,
    EOSFILEACCESS_NONE = 4  // the handle may only query or change metadata
};

// The caller-owned record of one search and its current entry; zero it
// before the first use.
struct OsFileInfo {
    char szName[OS_PATH_SIZE];
    char szNameLower[OS_PATH_SIZE];
    char szPath[OS_PATH_SIZE];
    uint32_t u32Size;
    uint32_t u32OsFileType;
    uint32_t u32OsFileAccess;
    OsTimeRecord ostimerecordAccessed;
    OsTimeRecord ostimerecordModified;
    void* hFind;
};

// Single native separators; a leading pair of separators (a network path)
// is kept. Returns the path.
char* OsFilePathNormalize(char* a_szPath, char a_cSeparator);

// Joins a_szAppend to a_szPath with one native separator, bounded by a_u32Size.
EOSSTS OsFilePathAppend(char* a_szPath, uint32_t a_u32Size, const char* a_szAppend);

// Copies a path normalised to native single separators, bounded by a_u32Size;
// a source that does not fit leaves the destination empty.
EOSSTS OsFilePathCopy(char* a_szDst, uint32_t a_u32Size, const char* a_szSrc);

// Removes one trailing separator; returns the length before.
size_t OsFilePathTrim(char* a_szPath);
void OsFilePathSplit(char* a_szPath, size_t* a_psizeDirectory, char** a_pszFile);
void OsFileAddExeExtension(char* a_szPath, uint32_t a_u32Size);
void OsFileAddDllExtension(char* a_szPath, uint32_t a_u32Size);

EOSSTS OsFileGetFullPath(char* a_szAbsolute, uint32_t a_u32Size, const char* a_szName);
EOSSTS OsFileMove(const char* a_szFilename, const char* a_szNewFilename);
EOSSTS OsFileCopy(const char* a_szFilename, const char* a_szNewFilename);
EOSSTS OsFileGetCurrentDirectory(char* a_szDirectory, uint32_t a_u32Size);
EOSSTS OsFileSetCurrentDirectory(const char* a_szDirectory);
EOSSTS OsFileGetTempName(const char* a_szTempDir, char* a_szTempName, const char* a_szTempPrefix, uint32_t a_u32Size);
EOSSTS OsFileGetTempDirectory(char* a_szTempDir, uint32_t a_u32Size);
// The directory OsFileGetTempDirectory gives, set by the configuration store
// whenever its temporary directory changes. The text is used where it lies,
// so it must live until the next call; null gives an empty directory.
void OsFileSetTempDirectory(const char* a_szDirectory);

// Creates every missing directory of the path, each with the given security
// attributes (null: the system default). 261 when the directory exists. The
// service clears the thread's last error, so a caller that wants the system's
// reason for a failure passes a_pu32Error (0 when none was given).
EOSSTS OsFileCreateDirectory(const char* a_szPath, const osplat::SecurityAttributes* a_psecurityattributes = nullptr,
                             uint32_t* a_pu32Error = nullptr);
void OsFileCopyDirectory(const char* a_szSource, const char* a_szDestination, bool a_bRecursive);
EOSSTS SetFileAccess(const char* a_szFilename, int32_t a_i32Access, bool a_bRecursive, int32_t a_i32Depth = 0);
// The directory template (access kind 3) applied to an existing folder; the
// system's reason for a failure goes to a_pu32Error when given.
EOSSTS OsFileApplyAccessTemplate(const char* a_szPath, int32_t a_i32Access, uint32_t* a_pu32Error = nullptr);
EOSSTS OsFileWow64Redirection(int32_t a_i32On);

EOSSTS OsFileFindFirst(const char* a_szFilename, OsFileInfo* a_posfileinfo);
// The same search for a caller that needs only names, paths and types: the
// entries, their order and their types are those OsFileFindFirst gives, but
// u32Size, u32OsFileAccess and both times stay zero, so a system that must
// read each entry's attributes apart from the listing is spared that. An
// entry removed while the search runs may still be reported. OsFileFindNext
// and OsFileFindClose go on with it as with any search.
EOSSTS OsFileFindFirstNames(const char* a_szFilename, OsFileInfo* a_posfileinfo);
EOSSTS OsFileFindNext(OsFileInfo* a_posfileinfo);
EOSSTS OsFileFindClose(OsFileInfo* a_posfileinfo);

// True when a file or directory of that name exists.
bool OsFileExists(const char* a_szPath);

// Deletes a file or a directory; a directory with a_bRecurse also loses
// everything below it. Links are removed, never followed. An empty path
// deletes nothing.
EOSSTS OsFileDelete(const char* a_szPath, EOSFILETYPE a_eosfiletype, bool a_bRecurse);

// What the file service did to a folder, told to a caller that shows it (a
// verbose run of the utility). The service knows nothing of the caller, so
// the caller registers a hook; none is registered by default, and then the
// service does no extra work.
enum EOSFOLDEREVENT : int32_t {
    EOSFOLDEREVENT_CREATED = 1,
    EOSFOLDEREVENT_SECURED = 2,  // the directory template applied
    EOSFOLDEREVENT_REMOVED = 3
};
using OsFileFolderHook = void (*)(EOSFOLDEREVENT a_eosfolderevent, const char* a_szPath);
// Registers the hook (null: none); returns the previous one.
OsFileFolderHook OsFileSetFolderHook(OsFileFolderHook a_pfnHook);

// File times (100 ns units since 1601-01-01 UTC) and calendar records.


void OsFileTimeToRecord(uint64_t a_u64FileTime, OsTimeRecord* a_ptimerecord);
uint64_t OsFileTimeFromRecord(const OsTimeRecord* a_ptimerecord);

enum EOSFILEOPEN : int32_t {
    EOSFILEOPEN_CREATE = 1,     // create, replacing any existing file
    EOSFILEOPEN_EXISTING = 2,   // open an existing file
    EOSFILEOPEN_ALWAYS = 3,     // open, creating if missing
    EOSFILEOPEN_TEMPORARY = 4,  // removed when closed
    EOSFILEOPEN_DIRECTORY = 5   // an existing directory, for times and attributes
};

enum EOSFILESHARE : int32_t {
    EOSFILESHARE_EXCLUSIVE = 1,
    EOSFILESHARE_READ = 2,
    EOSFILESHARE_WRITE = 3,
    EOSFILESHARE_READWRITE = 4
};

enum EOSFILEPOINTER : int32_t { EOSFILEPOINTER_BEGIN = 1, EOSFILEPOINTER_CURRENT = 2, EOSFILEPOINTER_END = 3 };

class COsFileImpl;

class COsFile {
public:
    COsFile();
    ~COsFile();
    COsFile(const COsFile&) = delete;
    COsFile& operator=(const COsFile&) = delete;

    EOSSTS Open(const char* a_szFilename, EOSFILEOPEN a_eosfileopen, EOSFILEACCESS a_eosfileaccess,
                EOSFILESHARE a_eosfileshare);
    bool IsOpen();
    EOSSTS Close();
    EOSSTS Read(void* a_pBuffer, uint32_t a_u32Bytes, uint32_t* a_pu32Read = nullptr);
    EOSSTS Write(const void* a_pBuffer, uint32_t a_u32Bytes, uint32_t* a_pu32Written = nullptr);
    int32_t SetPrintfBufferSize(int32_t a_i32Size);
    int32_t Printf(const char* a_szFormat, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    int32_t VPrintf(const char* a_szFormat, va_list a_valist);
    EOSSTS Size(uint32_t* a_psizetBytes);
    EOSSTS Size64(uint64_t* a_pu64Bytes);
    EOSSTS GetFileTimes(OsTimeRecord* a_ptimerecordAccessed, OsTimeRecord* a_ptimerecordModified);
    EOSSTS SetFileTimes(const OsTimeRecord* a_ptimerecordAccessed, const OsTimeRecord* a_ptimerecordModified);
    EOSSTS Lock(uint32_t a_u32Offset, uint32_t a_u32Region, int32_t a_i32Timeout, const char* a_szName = nullptr);
    EOSSTS Unlock(uint32_t a_u32Offset, uint32_t a_u32Region);
    EOSSTS TestLock(uint32_t a_u32Offset, uint32_t a_u32Region);
    EOSSTS GetName(char* a_szName, uint32_t a_u32Size);
    EOSSTS GetFilePointer(uint32_t* a_psizetBytes);
    EOSSTS GetFilePointer64(uint64_t* a_pu64Bytes);
    EOSSTS SetFilePointer(EOSFILEPOINTER a_eosfilepointer, int32_t a_i32Distance);
    EOSSTS SetFilePointer64(EOSFILEPOINTER a_eosfilepointer, int64_t a_i64Distance);
    EOSSTS SetEndOfFile();
    EOSSTS FlushFileBuffers();

    // Devices and the desktop.
    // Writes the text to standard output; ESC and one of "[30m".."[37m",
    // "[41m".."[46m", "[1m", "[0m" change the colours where output is a
    // console or terminal and are dropped elsewhere.
    EOSSTS ConsoleWrite(const char* a_szText);
    // Shows the prompt (coloured by the prefix when one is given) and reads
    // one line of at most a_u32Size - 2 characters, without its line end;
    // null at the end of input or for a size below 2.
    char* ConsolePrompt(const char* a_szColour, const char* a_szPrompt, char* a_szAnswer, uint32_t a_u32Size);
    // 0 when the printer took every byte, else 1 (the job is cancelled).
    EOSSTS PrintRaw(const char* a_szPrinter, const void* a_pData, uint32_t a_u32Bytes);
    // Starts playing the sound file and returns; 3 for a null name, 1 when
    // it cannot be played (last error 50 when there is no sound device).
    EOSSTS PlaySoundFile(const char* a_szSoundName);
    // Shared libraries: one per object. Mode 1 loads (a new reference), mode
    // 2 attaches to a module already in the process; the alternate ("+..."),
    // appended to the name, is tried once when the name fails; flag bit 0
    // searches the library's own folder for its dependencies.
    EOSSTS SharedLibraryLoad(const char* a_szLibrary, EOSFILEOPEN a_eosfileopen, const char* a_szAlternate = nullptr,
                             uint32_t a_u32Flags = 0);
    // A_hModule OS_LIBRARY_THIS means this object's library.
    void* SharedLibraryGetProc(const char* a_szProcedure, void* a_hModule, int32_t a_i32Type);
    void SharedLibraryFree();
    bool SharedLibraryIsLoaded();
    // True when the name (given without extension) plus the system's
    // library extension is a file.
    bool SharedLibraryExists(const char* a_szFilename);

    COsFileImpl* m_posfileimpl = nullptr;
};

// Lookup types of SharedLibraryGetProc.
constexpr int32_t OS_LIBRARY_PROC_PLAIN = 1;
constexpr int32_t OS_LIBRARY_PROC_XMLCALLBACK = 2;
constexpr int32_t OS_LIBRARY_PROC_SIMCALLBACK = 3;
// The module value that means the object's own library.
inline void* const OS_LIBRARY_THIS = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));
constexpr uint32_t OS_LIBRARY_ALTEREDSEARCHPATH = 0x1;

// The running program's own module, for handlers it exports.
void* OsFileApplicationModule();

// Called before every new library is loaded, so that it finds the family's
// arguments published; registered by the service start (null: none).
using OsFileLibraryPublishHook = void (*)();
OsFileLibraryPublishHook OsFileSetLibraryPublishHook(OsFileLibraryPublishHook a_pfnHook);

// The export names a handler's short name may have, most likely first;
// a_pfnEach is called with each until it returns true. False when the name
// cannot be a handler's (no "_"); the last name tried goes to a_szLast.
bool OsFileHandlerNames(const char* a_szProcedure, int32_t a_i32Type, bool (*a_pfnEach)(const char*, void*),
                        void* a_pvContext, char* a_szLast, uint32_t a_u32Last);

// The pause between lock attempts; replaceable so that tests can count the
// attempts without waiting. Returns the previous function.
using OsFileLockSleep = void (*)(int32_t a_i32Milliseconds);
OsFileLockSleep OsFileSetLockSleep(OsFileLockSleep a_pfnSleep);

