// Pass-phrase encryption: the bytes stored values were made with, the block
// lengths, round trips, and the failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "os/mem/mem.h"
#include "os/string/strcrypt.h"
#include "tests/support/log_capture.h"

using testsupport::ExpectEachLogs;
using testsupport::LogCapture;
using testsupport::MessageCase;

namespace {

std::string Hex(const uint8_t* a_pu8, size_t a_sizet) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < a_sizet; ++i) {
        hex += digits[a_pu8[i] >> 4];
        hex += digits[a_pu8[i] & 15];
    }
    return hex;
}

// A memory service for the blocks, made and dropped with each test.
class StrCrypt : public testing::Test {
protected:
    COsMem m_mem{OS_MEM_METHOD_MALLOC, 1};
};

}  // namespace

// Known answers, the same from the Windows provider and from nettle:
// enciphering gives these bytes and deciphering them gives the text back.
TEST_F(StrCrypt, KnownAnswers) {
    struct Case {
        const char* text;
        const char* passPhrase;
        const char* hex;
    };
    const Case cases[] = {
        {"abc", "secret", "f77e9bdf00000000"},
        {"abcdefgh", "pass phrase", "cfb4c68fef04d3d3f700000000000000"},
    };
    for (const Case& c : cases) {
        uint8_t* block = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(StrEncrypt(&block, &length, c.text, c.passPhrase), EOSSTS_SUCCESS) << c.text;
        EXPECT_EQ(Hex(block, length), c.hex);
        char* text = nullptr;
        uint32_t textLength = 0;
        ASSERT_EQ(StrDecrypt(&text, &textLength, block, length, c.passPhrase), EOSSTS_SUCCESS);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(textLength, length);
        OSMEMFREE(block);
        OSMEMFREE(text);
    }
}

TEST_F(StrCrypt, BlockLengthsAndRoundTrips) {
    struct Case {
        size_t textLength;
        uint32_t blockLength;
    };
    const Case cases[] = {{1, 8}, {3, 8}, {6, 8}, {7, 16}, {8, 16}, {15, 24}, {300, 304}};
    for (const Case& c : cases) {
        std::string plain(c.textLength, 'x');
        for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>('a' + i % 26);
        uint8_t* block = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(StrEncrypt(&block, &length, plain.c_str(), "pw"), EOSSTS_SUCCESS);
        EXPECT_EQ(length, c.blockLength) << c.textLength;
        // The tail after the terminator is zero and not enciphered.
        for (uint32_t i = static_cast<uint32_t>(c.textLength) + 1; i < length; ++i) EXPECT_EQ(block[i], 0) << i;
        char* text = nullptr;
        uint32_t textLength = 0;
        ASSERT_EQ(StrDecrypt(&text, &textLength, block, length, "pw"), EOSSTS_SUCCESS);
        EXPECT_EQ(std::string(text), plain);
        OSMEMFREE(block);
        OSMEMFREE(text);
    }
    EXPECT_EQ(StrEncryptedLength(3), 8u);
    EXPECT_EQ(StrEncryptedLength(UINT32_MAX), 0x100000008u);  // no wrap in 32 bits
    EXPECT_EQ(StrEncryptedLength(UINT64_MAX - 9), UINT64_MAX - 7);
    EXPECT_EQ(StrEncryptedLength(UINT64_MAX - 8), 0u);
    EXPECT_EQ(StrEncryptedLength(UINT64_MAX), 0u);
}

// Nothing tells a wrong pass phrase: the status is 0 and the bytes differ.
TEST_F(StrCrypt, AnotherPassPhraseGivesOtherBytes) {
    uint8_t* block = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(StrEncrypt(&block, &length, "abc", "secret"), EOSSTS_SUCCESS);
    char* text = nullptr;
    uint32_t textLength = 0;
    ASSERT_EQ(StrDecrypt(&text, &textLength, block, length, "Secret"), EOSSTS_SUCCESS);
    EXPECT_NE(std::memcmp(text, "abc", 4), 0);
    EXPECT_EQ(text[length], '\0') << "the copy ends in a terminator of its own";
    OSMEMFREE(block);
    OSMEMFREE(text);
    // A block shorter than 8 bytes deciphers into a terminated copy too.
    const uint8_t shortBlock[3] = {0xf7, 0x7e, 0x9b};
    ASSERT_EQ(StrDecrypt(&text, &textLength, shortBlock, 3, "secret"), EOSSTS_SUCCESS);
    EXPECT_EQ(textLength, 0u);
    EXPECT_EQ(std::string(text), "abc");
    OSMEMFREE(text);
}

TEST(StrCryptMessages, EachFailureLogsItsOwnText) {
    uint8_t* block = reinterpret_cast<uint8_t*>(1);
    uint32_t length = 7;
    char* text = nullptr;
    const uint8_t cipher[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<MessageCase> cases = {
        {"encrypt nothing", [&] { EXPECT_EQ(StrEncrypt(&block, &length, "", "pw"), EOSSTS_FAILURE); },
         {"E Bad argument..."}},
        {"encrypt without a pass phrase", [&] { EXPECT_EQ(StrEncrypt(&block, &length, "abc", ""), EOSSTS_FAILURE); },
         {"E Bad argument..."}},
        {"encrypt a null text", [&] { EXPECT_EQ(StrEncrypt(&block, &length, nullptr, "pw"), EOSSTS_FAILURE); },
         {"E Bad argument..."}},
        {"encrypt into nothing", [&] { EXPECT_EQ(StrEncrypt(nullptr, &length, "abc", "pw"), EOSSTS_FAILURE); },
         {"E Bad argument..."}},
        {"decrypt an empty block", [&] { EXPECT_EQ(StrDecrypt(&text, &length, cipher, 0, "pw"), EOSSTS_FAILURE); },
         {"E Bad argument..."}},
        {"decrypt without a pass phrase",
         [&] { EXPECT_EQ(StrDecrypt(&text, &length, cipher, 8, nullptr), EOSSTS_FAILURE); }, {"E Bad argument..."}},
        {"decrypt a null block", [&] { EXPECT_EQ(StrDecrypt(&text, &length, nullptr, 8, "pw"), EOSSTS_FAILURE); },
         {"E Bad argument..."}},
        // Without a memory service: nothing is handed out.
        {"encrypt without memory",
         [&] {
             EXPECT_EQ(StrEncrypt(&block, &length, "abc", "pw"), EOSSTS_FAILURE);
             EXPECT_EQ(block, nullptr);
             EXPECT_EQ(length, 0u);
         },
         {"E mem>>> m_posmemimpl is null...", "E OsMemAlloc failed..."}},
        {"decrypt without memory",
         [&] {
             EXPECT_EQ(StrDecrypt(&text, &length, cipher, 8, "pw"), EOSSTS_FAILURE);
             EXPECT_EQ(text, nullptr);
         },
         {"E mem>>> m_posmemimpl is null...", "E OsMemAlloc failed..."}},
    };
    LogCapture log;
    ExpectEachLogs(log, cases);
}
