// The log holds its file open between lines. Whoever removes, renames or
// replaces the file meanwhile finds the lines that follow in the file the
// path names now, opened with the same refusals as the first open.
// Linux only: Windows lets nobody remove, rename or replace a file the log
// holds open, and planting as another account needs fork and setresuid.
#if !defined(_WIN32)
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "log_support.h"
#include "os/platform/logsink.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace logtest;
namespace fs = std::filesystem;

namespace {

// Past the time within which the log looks at its path again.
void PastTheLook() { std::this_thread::sleep_for(std::chrono::milliseconds(osplat::kLogSinkLookMs * 5 + 5)); }

bool EndsWith(const std::string& a_text, const std::string& a_end) {
    return a_text.size() >= a_end.size() && a_text.compare(a_text.size() - a_end.size(), a_end.size(), a_end) == 0;
}

}  // namespace

TEST_F(LogTest, LinesAfterTheFileIsRemovedRenamedOrReplacedGoWhereThePathLeadsNow) {
    const std::string path = Path();
    const std::string aside = m_dir.str("aside.log");
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> lines;  // the path's lines after the change and one line, CR LF cut
    };
    const std::vector<Case> cases = {
        {"removed", [&] { fs::remove(path); }, {}},
        {"renamed", [&] { fs::rename(path, aside); }, {}},
        {"replaced by another file moved over it",
         [&] {
             std::ofstream(m_dir.path() / "other.log", std::ios::binary) << "other\r\n";
             fs::rename(m_dir.path() / "other.log", path);
         },
         {"other"}},
        {"given a second name (a folder of ours: no refusal)",
         [&] { fs::create_hard_link(path, m_dir.path() / "second.log"); },
         {"<kept>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(aside);
        fs::remove(m_dir.path() / "second.log");
        COsLog* log = Make(path, kNoTimes | 1);
        LogPrintf(log, "unit", 1, OS_LOG_ERROR, "before");
        c.change();
        PastTheLook();
        LogPrintf(log, "unit", 1, OS_LOG_ERROR, "after");
        auto lines = AllLines(path);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(EndsWith(lines.back(), " VE after")) << lines.back();
        if (c.lines.size() == 1 && c.lines[0] == "<kept>") {
            // Still the same file: both lines in it, one after the other.
            ASSERT_GE(lines.size(), 2u);
            EXPECT_TRUE(EndsWith(lines[lines.size() - 2], " VE before")) << lines[lines.size() - 2];
            continue;
        }
        lines.pop_back();
        EXPECT_EQ(lines, c.lines);
        // The renamed file keeps what was written before, and nothing after.
        if (fs::exists(aside)) {
            EXPECT_TRUE(EndsWith(AllLines(aside).back(), " VE before"));
        }
    }
}

// Attacks by another account on a log folder everyone may write: what it
// puts in the held file's place is judged as at the first open, so the log
// never writes through a link, a second name of a file or a FIFO, and never
// hangs on one.
TEST_F(LogTest, WhatAnotherAccountPutsInTheOpenFilesPlaceIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting as another account needs root";
    ::chmod(m_dir.path().c_str(), 0755);
    const fs::path shared = m_dir.path() / "shared";
    const fs::path victim = m_dir.path() / "victim";
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 0777);
    const std::string path = (shared / "run.log").string();
    struct Case {
        const char* what;
        bool asNobody;
        std::function<bool()> plant;
    };
    const std::vector<Case> cases = {
        {"a link to another file", true,
         [&] { return ::unlink(path.c_str()) == 0 && ::symlink(victim.c_str(), path.c_str()) == 0; }},
        {"a FIFO", true, [&] { return ::unlink(path.c_str()) == 0 && ::mkfifo(path.c_str(), 0666) == 0; }},
        // Another account cannot link our file; a second name made by a
        // program of ours, say, is refused all the same.
        {"a second name of another file", false,
         [&] { return ::unlink(path.c_str()) == 0 && ::link(victim.c_str(), path.c_str()) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path);
        std::ofstream(victim, std::ios::binary) << "secret\n";
        COsLog* log = Make(path, kNoTimes | 1, nullptr, ("reopen_" + std::to_string(osplat::ProcessId())).c_str());
        LogPrintf(log, "unit", 1, OS_LOG_ERROR, "before");
        ASSERT_TRUE(c.asNobody ? testsupport::AsNobody(c.plant) : c.plant());
        PastTheLook();
        LogPrintf(log, "unit", 1, OS_LOG_ERROR, "after");
        EXPECT_EQ(testsupport::ReadFile(victim.string()), "secret\n");
        char where[OS_PATH_SIZE] = {};
        log->GetLogFilename(where, sizeof(where));
        // Written, if at all, in the emergency file.
        EXPECT_NE(std::string(where), path);
        m_log.reset();
        std::error_code ec;
        if (std::string(where) != path) fs::remove(where, ec);
        fs::remove(path, ec);
    }
}
#endif
