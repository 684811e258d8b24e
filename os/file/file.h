// One open file of the layer: front and implementation.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "os/file/file_path.h"
#include "os/include/types.h"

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

    COsFileImpl* m_posfileimpl = nullptr;
};

// The pause between lock attempts; replaceable so that tests can count the
// attempts without waiting. Returns the previous function.
using OsFileLockSleep = void (*)(int32_t a_i32Milliseconds);
OsFileLockSleep OsFileSetLockSleep(OsFileLockSleep a_pfnSleep);
