// Second-process modes of the format tests.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "helper_command.h"
#include "os/file/file.h"

namespace {

// hold PATH READY STOP: opens PATH with no sharing at all, makes READY, and
// keeps the file until STOP appears (a minute at most).
int HoldMain(int argc, char** argv) {
    if (argc < 5) return 2;
    COsFile file;
    if (file.Open(argv[2], EOSFILEOPEN_EXISTING, EOSFILEACCESS_READWRITE, EOSFILESHARE_EXCLUSIVE) != EOSSTS_SUCCESS)
        return 3;
    if (FILE* ready = std::fopen(argv[3], "wb")) std::fclose(ready);
    for (int i = 0; i < 600 && !std::filesystem::exists(std::filesystem::u8path(argv[4])); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}

}  // namespace

TEST_HELPER_COMMAND(hold, HoldMain);
