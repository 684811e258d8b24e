#include "os/platform/crypt.h"

#include <windows.h>
#include <wincrypt.h>

#include <new>

namespace osplat {

struct CryptKey {
    HCRYPTPROV hProv = 0;
    HCRYPTHASH hHash = 0;
    HCRYPTKEY hKey = 0;
};

namespace {

// 128 bits in the upper half of the flags, no salt flag: what stored values
// were made with.
constexpr DWORD kRc4Key128 = 0x00800000;

void Release(CryptKey* a_pkey) {
    DWORD error = ::GetLastError();
    if (a_pkey->hKey) ::CryptDestroyKey(a_pkey->hKey);
    if (a_pkey->hHash) ::CryptDestroyHash(a_pkey->hHash);
    if (a_pkey->hProv) ::CryptReleaseContext(a_pkey->hProv, 0);
    delete a_pkey;
    ::SetLastError(error);
}

}  // namespace

CryptStep CryptOpenKey(const char* a_pPassPhrase, size_t a_sizetPassPhrase, CryptKey** a_ppkey) {
    if (!a_ppkey) return CryptStep::Context;
    *a_ppkey = nullptr;
    auto* key = new (std::nothrow) CryptKey;
    if (!key) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return CryptStep::Context;
    }
    // No key container: an account without a default one (a fresh or a
    // service account) would fail with NTE_BAD_KEYSET, and a derived session
    // key needs none. The bytes are the same.
    if (!::CryptAcquireContextW(&key->hProv, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        key->hProv = 0;
        Release(key);
        return CryptStep::Context;
    }
    if (!::CryptCreateHash(key->hProv, CALG_MD5, 0, 0, &key->hHash)) {
        key->hHash = 0;
        Release(key);
        return CryptStep::Hash;
    }
    if (a_sizetPassPhrase > MAXDWORD ||
        !::CryptHashData(key->hHash, reinterpret_cast<const BYTE*>(a_pPassPhrase),
                         static_cast<DWORD>(a_sizetPassPhrase), 0)) {
        Release(key);
        return CryptStep::HashData;
    }
    if (!::CryptDeriveKey(key->hProv, CALG_RC4, key->hHash, kRc4Key128, &key->hKey)) {
        key->hKey = 0;
        Release(key);
        return CryptStep::DeriveKey;
    }
    *a_ppkey = key;
    return CryptStep::None;
}

bool CryptEncryptedSize(CryptKey* a_pkey, uint64_t a_u64Length, uint64_t* a_pu64Needed) {
    if (!a_pkey || !a_pu64Needed || a_u64Length > MAXDWORD) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The buffer length is the data's too: Wine answers a stream cipher's
    // query with the buffer length given.
    DWORD length = static_cast<DWORD>(a_u64Length);
    if (!::CryptEncrypt(a_pkey->hKey, 0, TRUE, 0, nullptr, &length, length)) return false;
    *a_pu64Needed = length;
    return true;
}

bool CryptEncryptBlock(CryptKey* a_pkey, uint8_t* a_pu8Data, uint64_t a_u64Data, uint64_t a_u64Buffer) {
    if (!a_pkey || !a_pu8Data || a_u64Data > a_u64Buffer || a_u64Buffer > MAXDWORD) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    DWORD length = static_cast<DWORD>(a_u64Data);
    return ::CryptEncrypt(a_pkey->hKey, 0, TRUE, 0, a_pu8Data, &length, static_cast<DWORD>(a_u64Buffer)) != FALSE;
}

bool CryptDecryptBlock(CryptKey* a_pkey, uint8_t* a_pu8Data, uint64_t a_u64Data) {
    if (!a_pkey || !a_pu8Data || a_u64Data > MAXDWORD) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    DWORD length = static_cast<DWORD>(a_u64Data);
    return ::CryptDecrypt(a_pkey->hKey, 0, TRUE, 0, a_pu8Data, &length) != FALSE;
}

void CryptCloseKey(CryptKey* a_pkey) {
    if (a_pkey) Release(a_pkey);
}

void WipeMemory(void* a_pv, size_t a_sizet) {
    if (a_pv) ::SecureZeroMemory(a_pv, a_sizet);
}

}  // namespace osplat
