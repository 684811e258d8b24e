// Pass-phrase encryption of short texts into opaque blocks and back.
//
// The cipher is RC4 keyed with the unsalted MD5 digest of the pass phrase.
// It is weak: every text under one pass phrase shares one keystream (two
// stored values XOR to the XOR of their texts; one known text reveals
// others), RC4's keystream is biased, pass phrases are cheap to guess, and a
// wrong pass phrase or an altered block is not detected (status 0 either
// way). The format is kept only so that values already stored stay readable
// and writable; store nothing new with it that needs to stay secret.
#pragma once
#include <cstdint>

#include "os/include/types.h"

// The block length for a text of a_u64TextLength bytes: 8 more than the
// largest multiple of 8 not above the length plus its terminator (3 -> 8,
// 7 -> 16, 8 -> 16); 0 when that does not fit in 64 bits.
uint64_t StrEncryptedLength(uint64_t a_u64TextLength);

// Enciphers the text and its terminator into a tracked block (zero after the
// terminator) that the caller releases with OsMemFree. 0, or 1 with the
// block null and the length 0.
EOSSTS StrEncrypt(uint8_t** a_ppu8Block, uint32_t* a_pu32Length, const char* a_szText, const char* a_szPassPhrase);
// Deciphers a block into a tracked, zero-terminated copy that the caller
// releases with OsMemFree; the length is the block's rounded down to a
// multiple of 8. 0, or 1 with the text null and the length 0.
EOSSTS StrDecrypt(char** a_ppszText, uint32_t* a_pu32Length, const uint8_t* a_pu8Block, uint32_t a_u32Length,
                  const char* a_szPassPhrase);
