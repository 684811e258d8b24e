// The folder a harness that goes through files works in. It lies in a
// memory file system where the machine has one (tmpfs at /dev/shm), so the
// layer's real file code runs on every input without waiting on a disk: each
// flush and rename of a package, a split stream or a resource table costs
// microseconds there instead of milliseconds. ZRN_FUZZ_WORKDIR overrides.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzwork {

inline std::filesystem::path Root() {
    if (const char* moved = std::getenv("ZRN_FUZZ_WORKDIR"); moved && *moved) return moved;
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// A new folder of our own (mkdtemp: 0700, a fresh name), removed when the
// run ends.
inline const std::string& Folder(const char* a_szName) {
    static const std::string folder = [a_szName] {
        std::string pattern = (Root() / (std::string("zrnfuzz_") + a_szName + "_XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    static const bool removeAtExit = [] {
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        });
        return true;
    }();
    (void)removeAtExit;
    return folder;
}

}  // namespace fuzzwork
