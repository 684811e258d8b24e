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

TEST(ProtectedModeCopy, BehavesAsTheCopy) {
    TempDir dir;
    const std::string source = dir.str("source.bin"), kept = dir.str("kept.bin");
    const std::string data("a\0b\xff", 4);
    Put(source, data);
    Put(kept, "old");
    struct Case {
        const char* what;
        std::string from, to;
    };
    const Case cases[] = {
        {"a new file", source, dir.str("new.bin")},
        {"onto an existing file", source, kept},
        {"from a missing file", dir.str("missing.bin"), dir.str("other.bin")},
        {"into a missing folder", source, dir.str("no/such.bin")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The plain copy first, into a twin, then the protected-mode copy.
        std::string twin = c.to + ".twin";
        if (std::filesystem::exists(std::filesystem::u8path(c.to))) std::filesystem::copy_file(c.to, twin);
        EOSSTS expected = OsFileCopy(c.from.c_str(), twin.c_str());
        EXPECT_EQ(OsFileProtectedModeCopy(c.from.c_str(), c.to.c_str()), expected);
        EXPECT_EQ(ReadFile(c.to), ReadFile(twin));
    }
    EXPECT_EQ(ReadFile(dir.str("new.bin")), data);
    EXPECT_EQ(ReadFile(kept), "old");
}
