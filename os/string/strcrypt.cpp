// Pass-phrase encryption of short texts; the cipher itself is at the seam.
#define OS_LOG_UNIT "os_strcrypt"
#include "os/string/strcrypt.h"

#include <cstring>

#include "os/mem/mem.h"
#include "os/platform/crypt.h"

namespace {

// Tracked, locked blocks of the ordinary memory level.
constexpr uint32_t kBlockFlag = 0x100;

// The message of the step that failed.
void LogStep(osplat::CryptStep a_step) {
    switch (a_step) {
        case osplat::CryptStep::Context: OSLOG(OS_LOG_ERROR, "CryptAcquireContext failed..."); break;
        case osplat::CryptStep::Hash: OSLOG(OS_LOG_ERROR, "CryptCreateHash failed..."); break;
        case osplat::CryptStep::HashData: OSLOG(OS_LOG_ERROR, "CryptHashData failed..."); break;
        case osplat::CryptStep::DeriveKey: OSLOG(OS_LOG_ERROR, "CryptDeriveKey failed..."); break;
        case osplat::CryptStep::Encrypt: OSLOG(OS_LOG_ERROR, "CryptEncrypt failed..."); break;
        case osplat::CryptStep::Decrypt: OSLOG(OS_LOG_ERROR, "CryptDecrypt failed..."); break;
        case osplat::CryptStep::None: break;
    }
}

// Holds the key for one call and always gives it back.
class KeyScope {
public:
    explicit KeyScope(const char* a_szPassPhrase) {
        m_step = osplat::CryptOpenKey(a_szPassPhrase, std::strlen(a_szPassPhrase), &m_pkey);
        if (m_step != osplat::CryptStep::None) LogStep(m_step);
    }
    ~KeyScope() { osplat::CryptCloseKey(m_pkey); }
    KeyScope(const KeyScope&) = delete;
    KeyScope& operator=(const KeyScope&) = delete;
    bool Ok() const { return m_pkey != nullptr; }
    osplat::CryptKey* Key() const { return m_pkey; }

private:
    osplat::CryptKey* m_pkey = nullptr;
    osplat::CryptStep m_step = osplat::CryptStep::None;
};

// A failed result never leaves its bytes behind (the caller's slots were
// emptied on entry and are filled only on success).
void Discard(uint8_t* a_pu8Block, uint64_t a_u64Bytes) {
    osplat::WipeMemory(a_pu8Block, a_u64Bytes);
    OsMemFree(a_pu8Block, OS_LOG_UNIT, __LINE__, kBlockFlag, true);
}

}  // namespace

uint64_t StrEncryptedLength(uint64_t a_u64TextLength) {
    if (a_u64TextLength == UINT64_MAX) return 0;
    uint64_t whole = (a_u64TextLength + 1) / 8 * 8;
    return whole > UINT64_MAX - 8 ? 0 : whole + 8;
}

EOSSTS StrEncrypt(uint8_t** a_ppu8Block, uint32_t* a_pu32Length, const char* a_szText, const char* a_szPassPhrase) {
    if (!a_ppu8Block || !a_pu32Length || !a_szText || !a_szPassPhrase || !*a_szText || !*a_szPassPhrase) {
        OSLOG(OS_LOG_ERROR, "Bad argument...");
        return EOSSTS_FAILURE;
    }
    *a_ppu8Block = nullptr;
    *a_pu32Length = 0;
    KeyScope key(a_szPassPhrase);
    if (!key.Ok()) return EOSSTS_FAILURE;

    uint64_t text = std::strlen(a_szText);
    uint64_t length = StrEncryptedLength(text);
    uint64_t needed = 0;
    // Computed in 64 bits: a huge text must be refused, not wrap to a small
    // block that the copy would overrun. The allocator refuses anything that
    // does not fit in 32 bits, and so does the cipher's size query.
    if (length == 0 || length > UINT32_MAX) {
        OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
        return EOSSTS_FAILURE;
    }
    if (!osplat::CryptEncryptedSize(key.Key(), length, &needed) || needed < length || needed > UINT32_MAX) {
        LogStep(osplat::CryptStep::Encrypt);
        return EOSSTS_FAILURE;
    }
    auto* block = static_cast<uint8_t*>(OsMemAlloc(static_cast<size_t>(needed), OS_LOG_UNIT, __LINE__, kBlockFlag, true));
    if (!block) {
        OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
        return EOSSTS_FAILURE;
    }
    std::memcpy(block, a_szText, text + 1);
    if (!osplat::CryptEncryptBlock(key.Key(), block, text + 1, length)) {
        LogStep(osplat::CryptStep::Encrypt);
        Discard(block, needed);
        return EOSSTS_FAILURE;
    }
    *a_ppu8Block = block;
    *a_pu32Length = static_cast<uint32_t>(needed);
    return EOSSTS_SUCCESS;
}

EOSSTS StrDecrypt(char** a_ppszText, uint32_t* a_pu32Length, const uint8_t* a_pu8Block, uint32_t a_u32Length,
                  const char* a_szPassPhrase) {
    if (!a_ppszText || !a_pu32Length || !a_pu8Block || a_u32Length == 0 || !a_szPassPhrase || !*a_szPassPhrase) {
        OSLOG(OS_LOG_ERROR, "Bad argument...");
        return EOSSTS_FAILURE;
    }
    *a_ppszText = nullptr;
    *a_pu32Length = 0;
    KeyScope key(a_szPassPhrase);
    if (!key.Ok()) return EOSSTS_FAILURE;

    // Room for the whole block and a terminator of its own: the bytes past
    // the rounded-down length are not left to the allocator's slack, which a
    // service working through external callbacks does not add.
    uint64_t bytes = uint64_t{a_u32Length} + 1;
    auto* text = static_cast<uint8_t*>(OsMemAlloc(static_cast<size_t>(bytes), OS_LOG_UNIT, __LINE__, kBlockFlag, true));
    if (!text) {
        OSLOG(OS_LOG_ERROR, "OsMemAlloc failed...");
        return EOSSTS_FAILURE;
    }
    std::memcpy(text, a_pu8Block, a_u32Length);
    if (!osplat::CryptDecryptBlock(key.Key(), text, a_u32Length)) {
        LogStep(osplat::CryptStep::Decrypt);
        Discard(text, bytes);
        return EOSSTS_FAILURE;
    }
    *a_ppszText = reinterpret_cast<char*>(text);
    *a_pu32Length = a_u32Length / 8 * 8;
    return EOSSTS_SUCCESS;
}
