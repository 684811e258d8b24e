// The layer's own files in a folder others can write (the log folder of the
// shared tree): the configuration report, the memory crash report and the
// package dump. Another account knows their names ahead (fixed, or the time
// to the millisecond) and plants its file, a link, a hard link, a FIFO or a
// folder there. Root writes nothing into any of them and says so. Linux
// only: planting as another account needs fork and setresuid.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "os/cfg/cfg.h"
#include "os/format/formats.h"
#include "os/mem/mem.h"
#include "os/platform/clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// 09:05:07.042 local: the crash report's name is known to the millisecond.
constexpr osplat::ClockOverride kPinned = {INT64_C(1614589507042), 0};

using testsupport::AsNobody;

enum class Kind { File, Link, HardLink, Fifo, Folder };

struct Writer {
    const char* name;
    std::string file;  // the name it writes, in the folder
    // Writes into the folder; false when it reported a failure.
    std::function<bool(const std::string&)> write;
    std::string message;  // the line that says so, "%s" the path
};

class ReportsPlanted : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "planting as another account needs root";
        ::chmod(m_sandbox.path().c_str(), 0755);
        m_folder = m_sandbox.path() / "log";
        fs::create_directory(m_folder);
        ::chmod(m_folder.c_str(), 0777);  // as the shared tree's folders are
        m_victim = m_sandbox.path() / "victim.txt";
        std::ofstream(m_victim) << "secret\n";
        ::chmod(m_victim.c_str(), 0600);
        osplat::SetClockOverride(&kPinned);
    }
    void TearDown() override {
        osplat::SetClockOverride(nullptr);
        OsFileSetPackageDirectory(nullptr);
    }

    bool Plant(Kind a_kind, const fs::path& a_at) {
        if (a_kind == Kind::HardLink) return ::link(m_victim.c_str(), a_at.c_str()) == 0;
        return AsNobody([&] {
            switch (a_kind) {
                case Kind::File: {
                    int fd = ::open(a_at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                    return fd >= 0 && ::close(fd) == 0;
                }
                case Kind::Link: return ::symlink(m_victim.c_str(), a_at.c_str()) == 0;
                case Kind::Fifo: return ::mkfifo(a_at.c_str(), 0666) == 0;
                case Kind::Folder: return ::mkdir(a_at.c_str(), 0777) == 0;
                case Kind::HardLink: break;
            }
            return false;
        });
    }

    // What is at the name, as planted: kind, owner, size.
    static std::string Describe(const fs::path& a_at) {
        struct stat st;
        if (::lstat(a_at.c_str(), &st) != 0) return "missing";
        return std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " + std::to_string(st.st_size) + " " +
               std::to_string(st.st_nlink);
    }

    testsupport::TempDir m_sandbox;
    fs::path m_folder, m_victim;
    COsMem m_mem{OS_MEM_METHOD_MALLOC, 1};
};

TEST_F(ReportsPlanted, NothingPlantedAheadReceivesAReport) {
    testsupport::TempDir appdata;
    testsupport::EnvGuard env({"ZRN_APPDATADIR", "ZRN_COMPANYNAMESHORT", "ZRN_OSCFGDIR", "ZRN_SECRET"});
    testsupport::SetEnvVar("ZRN_APPDATADIR", appdata.str());
    testsupport::SetEnvVar("ZRN_COMPANYNAMESHORT", "Acme");
    testsupport::SetEnvVar("ZRN_OSCFGDIR", std::nullopt);
    testsupport::SetEnvVar("ZRN_SECRET", "root's secret");
    COsCfg cfg("brevane", EOSCFGENTITY_APPLICATION, nullptr, nullptr, false);
    const Writer writers[] = {
        {"configuration report", "zrnoscfg.txt",
         [&](const std::string& a_folder) { return cfg.WriteConfigReport(a_folder.c_str()) == EOSSTS_SUCCESS; },
         "E Error creating...<%s>"},
        {"memory crash report", "ZrnMemCrash_090507042.txt",
         [&](const std::string& a_folder) {
             OsMemWriteReport(a_folder.c_str(), "ZrnMemCrash.txt");
             return false;  // no status: the message and the file tell
         },
         "E mem>>> error creating...<%s>"},
        {"package dump", "ospackagedump.txt",
         [&](const std::string& a_folder) {
             OsFileSetPackageDirectory(a_folder.c_str());
             // No package: after the dump is open the extraction fails on it.
             PackageExtract(m_sandbox.str("out").c_str(), m_sandbox.str("none.pkg").c_str(), false, nullptr, true);
             return false;
         },
         "E Open failed...<%s>"},
    };
    const struct {
        const char* name;
        Kind kind;
    } kinds[] = {{"nobody's file", Kind::File},     {"link to root's file", Kind::Link},
                 {"hard link to root's file", Kind::HardLink}, {"FIFO", Kind::Fifo},
                 {"folder", Kind::Folder}};
    for (const Writer& w : writers) {
        // Unplanted, the writer makes its file: the cases below are refusals.
        w.write(m_folder.string());
        EXPECT_TRUE(fs::is_regular_file(m_folder / w.file)) << w.name;
        fs::remove(m_folder / w.file);
        for (const auto& k : kinds) {
            const std::string label = std::string(w.name) + ", " + k.name;
            const fs::path at = m_folder / w.file;
            ASSERT_TRUE(Plant(k.kind, at)) << label;
            const std::string before = Describe(at);
            testsupport::LogCapture log;
            size_t mark = log.Mark();
            EXPECT_FALSE(w.write(m_folder.string())) << label;
            EXPECT_EQ(Describe(at), before) << label;
            EXPECT_EQ(testsupport::ReadFile(m_victim.string()), "secret\n") << label;
            if (k.kind == Kind::File) {
                EXPECT_EQ(testsupport::ReadFile(at.string()), "") << label;
            }
            std::string message = w.message;
            message.replace(message.find("%s"), 2, at.string());
            std::vector<std::string> lines = log.Since(mark, true);
            EXPECT_NE(std::find(lines.begin(), lines.end(), message), lines.end()) << label << ": " << message;
            std::error_code ec;
            fs::remove(at, ec);
        }
    }
}

}  // namespace

#endif
