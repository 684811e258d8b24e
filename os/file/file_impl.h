// The file object's state, shared by its files (the object and its shared
// library). Its includers define OS_LOG_UNIT first.
#pragma once
#include <cstdint>
#include <cstring>

#include "os/file/file.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/error.h"
#include "os/platform/file.h"

constexpr int OS_FILE_LOCKSLOTS = 64;
constexpr uint32_t OS_FILE_FORMATSIZE = 65536;

class COsFileImpl {
public:
    struct LockSlot {
        uint32_t u32Offset;
        uint32_t u32Size;
    };

    char m_szName[OS_PATH_SIZE] = {};
    LockSlot m_alockslot[OS_FILE_LOCKSLOTS] = {};
    uint32_t m_u32FormatSize = OS_FILE_FORMATSIZE;
    char* m_szFormat = nullptr;
    osplat::FileObject* m_pfile = nullptr;
    void* m_hLibrary = nullptr;
    uint32_t m_u32LibraryOwned = 0;

    bool NotOpen() {
        if (m_pfile) return false;
        OSLOG(OS_LOG_ERROR, "Need to open a file first...");
        return true;
    }

    void Close() {
        if (m_pfile) osplat::FileClose(m_pfile);
        m_pfile = nullptr;
        // The system dropped this handle's locks with it; so do the slots.
        std::memset(m_alockslot, 0, sizeof(m_alockslot));
        if (m_szFormat) OSMEMFREE(m_szFormat);
        m_szFormat = nullptr;
        osplat::SetLastError(0);
    }

    int HeldSlot(uint32_t a_u32Offset, uint32_t a_u32Size) const {
        for (int i = 0; i < OS_FILE_LOCKSLOTS; ++i)
            if (m_alockslot[i].u32Size && m_alockslot[i].u32Offset == a_u32Offset && m_alockslot[i].u32Size == a_u32Size)
                return i;
        return -1;
    }
};

#define OSFILE_IMPL(failure)                             \
    do {                                                 \
        if (!m_posfileimpl) {                            \
            OSLOG(OS_LOG_ASSERT, "m_posfileimpl is null..."); \
            return failure;                              \
        }                                                \
    } while (0)
