#include "os/platform/crypt.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>
#include <string.h>

#include <new>

#include "os/platform/error.h"

namespace osplat {

struct CryptKey {
    arcfour_ctx rc4;
};

// nettle needs no provider, hash object or key container: the only steps
// that can fail here are the ones that need memory or a size.
CryptStep CryptOpenKey(const char* a_pPassPhrase, size_t a_sizetPassPhrase, CryptKey** a_ppkey) {
    if (!a_ppkey) return CryptStep::Context;
    *a_ppkey = nullptr;
    auto* key = new (std::nothrow) CryptKey;
    if (!key) {
        SetLastError(ERR_NOT_ENOUGH_MEMORY);
        return CryptStep::Context;
    }
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, a_sizetPassPhrase, reinterpret_cast<const uint8_t*>(a_pPassPhrase));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&md5, sizeof(digest), digest);
    // A 128-bit key derived from an MD5 hash is the digest itself.
    arcfour_set_key(&key->rc4, sizeof(digest), digest);
    WipeMemory(digest, sizeof(digest));
    WipeMemory(&md5, sizeof(md5));
    *a_ppkey = key;
    return CryptStep::None;
}

bool CryptEncryptedSize(CryptKey* a_pkey, uint64_t a_u64Length, uint64_t* a_pu64Needed) {
    // A stream cipher needs no more room than the data; the bound is the
    // Windows one, so both systems refuse the same lengths.
    if (!a_pkey || !a_pu64Needed || a_u64Length > UINT32_MAX) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    *a_pu64Needed = a_u64Length;
    return true;
}

bool CryptEncryptBlock(CryptKey* a_pkey, uint8_t* a_pu8Data, uint64_t a_u64Data, uint64_t a_u64Buffer) {
    if (!a_pkey || !a_pu8Data || a_u64Data > a_u64Buffer || a_u64Buffer > UINT32_MAX) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    arcfour_crypt(&a_pkey->rc4, a_u64Data, a_pu8Data, a_pu8Data);
    return true;
}

bool CryptDecryptBlock(CryptKey* a_pkey, uint8_t* a_pu8Data, uint64_t a_u64Data) {
    return CryptEncryptBlock(a_pkey, a_pu8Data, a_u64Data, a_u64Data);
}

void CryptCloseKey(CryptKey* a_pkey) {
    if (!a_pkey) return;
    WipeMemory(a_pkey, sizeof(*a_pkey));
    delete a_pkey;
}

void WipeMemory(void* a_pv, size_t a_sizet) {
    if (a_pv) explicit_bzero(a_pv, a_sizet);
}

}  // namespace osplat
