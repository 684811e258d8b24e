// What the fault tests share: the failures each operation is put through and
// a loop that fails the 1st, 2nd, ... counted call until one run succeeds.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "os/cfg/cfg.h"
#include "os/mem/mem.h"
#include "os/platform/fault.h"
#include "test_support.h"

namespace faulttest {

struct Fault {
    const char* name;
    osplat::FaultError error;
    bool sticky;  // every later call fails too, as a full disk stays full
};

inline constexpr Fault kFileFaults[] = {
    {"disk full", osplat::FaultError::DiskFull, true},
    {"one I/O error", osplat::FaultError::IoError, false},
};

// for (EveryStep s; s.Next();) { arm at s.n(); run; if (!s.Struck()) break; }
class EveryStep {
public:
    explicit EveryStep(uint32_t a_u32Limit = 200) : m_limit(a_u32Limit) {}
    ~EveryStep() { osplat::FaultDisarm(); }
    bool Next() {
        osplat::FaultDisarm();
        ++m_n;
        EXPECT_LE(m_n, m_limit) << "the operation never got through";
        return m_n <= m_limit;
    }
    uint32_t n() const { return m_n; }
    // Whether the fault struck in this run; disarms so checks run freely.
    bool Struck() {
        bool struck = osplat::FaultStruck();
        osplat::FaultDisarm();
        return struck;
    }

private:
    uint32_t m_limit;
    uint32_t m_n = 0;
};

// A memory service and a configuration store of their own, with the
// machine folder in the test's temporary folder; no fault outlives the test.
class StoreTest : public ::testing::Test {
protected:
    explicit StoreTest(const char* a_szName) : m_env({"ZRN_APPDATADIR"}) {
        testsupport::SetEnvVar("ZRN_APPDATADIR", m_dir.str("appdata"));
        m_cfg = new COsCfg(a_szName, EOSCFGENTITY_APPLICATION, nullptr, nullptr, false);
    }
    ~StoreTest() override {
        osplat::FaultDisarm();
        delete m_cfg;
        delete m_mem;
    }

    testsupport::TempDir m_dir;
    testsupport::EnvGuard m_env;
    COsMem* m_mem = new COsMem(OS_MEM_METHOD_MALLOC, 1);
    COsCfg* m_cfg = nullptr;
};

// The names in a folder, sorted, joined by spaces.
inline std::string Names(const std::filesystem::path& a_dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(a_dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
}

#ifndef _WIN32
// What a shell command prints.
inline std::string Command(const std::string& a_command) {
    std::string out;
    FILE* pipe = ::popen(a_command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, got);
    ::pclose(pipe);
    return out;
}
#endif

}  // namespace faulttest
