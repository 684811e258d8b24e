// Second-process modes of the language, encryption and bits area.
#include <cstdio>

#include "helpers/helper_command.h"
#include "os/include/entity.h"
#include "os/mem/mem.h"
#include "os/string/strcrypt.h"

namespace {

// "test_helper crypthex <text> <pass phrase>": the enciphered block in hex,
// to regenerate the known answers on another system (such as under Wine).
int CryptHex(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: test_helper crypthex <text> <pass phrase>\n");
        return 2;
    }
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    uint8_t* block = nullptr;
    uint32_t length = 0;
    if (StrEncrypt(&block, &length, argv[2], argv[3]) != EOSSTS_SUCCESS) return 1;
    for (uint32_t i = 0; i < length; ++i) std::printf("%02x", block[i]);
    std::printf("\n");
    OsMemFree(block, __FILE__, __LINE__);
    return 0;
}

}  // namespace

TEST_HELPER_COMMAND(crypthex, CryptHex);
