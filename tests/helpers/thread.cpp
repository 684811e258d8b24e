// Second-process modes of the thread tests: a spawned child reporting what
// it was given or its integrity class, sleeping, or reading a variable.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers/helper_command.h"
#include "os/platform/process.h"
#include "os/thread/thread.h"
#include "os/time/time.h"

namespace {

// spawnargs FILE ARG...: writes its working folder, then each argument as
// "<length>:<bytes>" on a line of its own.
int SpawnArgs(int argc, char** argv) {
    if (argc < 3) return 2;
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) return 3;
    std::error_code error;
    std::fprintf(out, "%s\n", reinterpret_cast<const char*>(std::filesystem::current_path(error).u8string().c_str()));
    // As UTF-8 on both systems (Windows: from the wide command line).
    std::vector<std::string> args = osplat::CommandLineArgs(argc, argv);
    for (size_t i = 3; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::fprintf(out, "%zu:%s\n", arg.size(), arg.c_str());
    }
    std::fclose(out);
    return 0;
}

// spawnsleep MS: sleeps, then exits with 0.
int SpawnSleep(int argc, char** argv) {
    if (argc < 3) return 2;
    OsSleep(std::atoi(argv[2]));
    return 0;
}

// spawnenv FILE NAME: writes the variable's value (nothing when unset).
int SpawnEnv(int argc, char** argv) {
    if (argc < 4) return 2;
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) return 3;
    const char* value = std::getenv(argv[3]);
    if (value) std::fputs(value, out);
    std::fclose(out);
    return 0;
}

// integrity: exits with the process's integrity class.
int Integrity(int, char**) { return OsIntegrityClass(); }

}  // namespace

TEST_HELPER_COMMAND(integrity, Integrity);
TEST_HELPER_COMMAND(spawnargs, SpawnArgs);
TEST_HELPER_COMMAND(spawnsleep, SpawnSleep);
TEST_HELPER_COMMAND(spawnenv, SpawnEnv);
