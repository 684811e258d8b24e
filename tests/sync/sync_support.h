// Shared pieces of the sync object tests: unique names, a group folder in a
// temporary folder, and a second process running beside the test.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "os/mem/mem.h"
#include "os/platform/process.h"
#include "os/sync/sync.h"
#include "tests/support/test_support.h"

namespace synctest {

// A name no other run of the tests uses.
inline std::string UniqueName(const char* a_szWhat) {
    static std::atomic<int> s_counter{0};
    return std::string("zrntest.") + a_szWhat + "." + std::to_string(osplat::ProcessId()) + "." +
           std::to_string(s_counter.fetch_add(1));
}

inline std::string& GroupFolderText() {
    static std::string s_folder;
    return s_folder;
}

inline bool GroupFolder(char* a_szFolder, size_t a_sizetFolder) {
    const std::string& folder = GroupFolderText();
    if (folder.empty() || folder.size() >= a_sizetFolder) return false;
    std::memcpy(a_szFolder, folder.c_str(), folder.size() + 1);
    return true;
}

// A memory service and a temporary group folder for one test.
class SyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        GroupFolderText() = m_dir.str();
        OsSyncSetGroupFolderHook(GroupFolder);
    }
    void TearDown() override {
        OsSyncSetGroupFolderHook(nullptr);
        GroupFolderText().clear();
    }
    COsMem m_mem{OS_MEM_METHOD_MALLOC, 1};
    testsupport::TempDir m_dir;
};

// test_helper run on its own thread, so the test can talk to it meanwhile.
class Helper {
public:
    explicit Helper(std::vector<std::string> a_args) {
        a_args.insert(a_args.begin(), testsupport::ProgramPath(TEST_HELPER_EXE));
        m_thread = std::thread([this, args = std::move(a_args)] { m_result = testsupport::Run(args); });
    }
    ~Helper() { Join(); }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    // The exit code once it has ended.
    int Join() {
        if (m_thread.joinable()) m_thread.join();
        return m_result.started ? m_result.exitCode : -1;
    }

private:
    testsupport::RunResult m_result;
    std::thread m_thread;
};

}  // namespace synctest
