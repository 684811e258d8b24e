// Outside the browser's protected mode the protected-mode copy is the plain
// copy, on every system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "os/device/device.h"
#include "os/file/file.h"
#include "tests/support/test_support.h"

using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

void Put(const std::string& a_path, const std::string& a_text) {
    std::ofstream(std::filesystem::u8path(a_path), std::ios::binary) << a_text;
}

}  // namespace

// The copy's own rules, stated here rather than taken from the plain copy:
// bytes as they are, an existing file kept, nothing made on a failure.
TEST(ProtectedModeCopy, CopiesAsThePlainCopyDoes) {
    TempDir dir;
    const std::string source = dir.str("source.bin"), kept = dir.str("kept.bin");
    const std::string data("a\0b\xff\r\n", 6);
    Put(source, data);
    Put(kept, "old");
    struct Case {
        const char* what;
        std::string from, to;
        EOSSTS status;
        const char* after;  // what the destination holds then; null for no file at all
    };
    const Case cases[] = {
        {"a new file", source, dir.str("new.bin"), EOSSTS_SUCCESS, nullptr},
        {"onto an existing file", source, kept, EOSSTS_FAILURE, "old"},
        {"from a missing file", dir.str("missing.bin"), dir.str("other.bin"), EOSSTS_FAILURE, nullptr},
        {"into a missing folder", source, dir.str("no/such.bin"), EOSSTS_FAILURE, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OsFileProtectedModeCopy(c.from.c_str(), c.to.c_str()), c.status);
        if (c.status == EOSSTS_SUCCESS) {
            EXPECT_EQ(ReadFile(c.to), data);
        } else if (c.after) {
            EXPECT_EQ(ReadFile(c.to), c.after);
        } else {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(c.to)));
        }
    }
    EXPECT_EQ(ReadFile(source), data);
}
