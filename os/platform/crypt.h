// The pass-phrase cipher: RC4 under a 128-bit key that is the MD5 digest of
// the pass phrase, as the Windows CryptoAPI derives it (Windows: the
// Enhanced provider; Linux: nettle's md5 and arcfour, byte for byte the same).
//
// This is weak and kept only so that values already stored stay readable and
// writable: the key is the unsalted digest, so every text under one pass
// phrase shares one keystream (two stored values XOR to the XOR of their
// texts, and one known text reveals others); RC4's keystream is biased; pass
// phrases are cheap to guess; nothing detects a wrong pass phrase or an
// altered block. Use it for nothing new.
#pragma once
#include <cstddef>
#include <cstdint>

namespace osplat {

// The step that failed, so that the caller can say which.
enum class CryptStep { None, Context, Hash, HashData, DeriveKey, Encrypt, Decrypt };

struct CryptKey;

// Context, MD5 of the pass phrase's bytes, RC4 key. On failure nothing is
// left acquired and *a_ppkey is null.
CryptStep CryptOpenKey(const char* a_pPassPhrase, size_t a_sizetPassPhrase, CryptKey** a_ppkey);
// The buffer the cipher needs for a_u64Length bytes; false beyond 32 bits.
bool CryptEncryptedSize(CryptKey* a_pkey, uint64_t a_u64Length, uint64_t* a_pu64Needed);
// Enciphers the first a_u64Data bytes in place, as one final block in a
// buffer of a_u64Buffer bytes.
bool CryptEncryptBlock(CryptKey* a_pkey, uint8_t* a_pu8Data, uint64_t a_u64Data, uint64_t a_u64Buffer);
// Deciphers a_u64Data bytes in place, as one final block.
bool CryptDecryptBlock(CryptKey* a_pkey, uint8_t* a_pu8Data, uint64_t a_u64Data);
// Wipes the key and digest and releases everything; null does nothing.
void CryptCloseKey(CryptKey* a_pkey);

// Zeroes memory in a way the compiler cannot leave out.
void WipeMemory(void* a_pv, size_t a_sizet);

}  // namespace osplat
