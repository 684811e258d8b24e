// A profile written back while the disk fills, a write fails or the process
// runs out of memory: every failure is reported and the file on disk is
// always either the old profile or the new one, whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fault_support.h"
#include "os/cfg/cfg.h"
#include "os/cfg/cfg_parts_impl.h"
#include "os/mem/mem.h"
#include "os/platform/replace.h"
#include "test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

const std::string kOld = "[s]\r\nkey=value\r\n\r\n[t]\r\nother=keep me\r\n\r\n[u]\r\nthird=also keep\r\n";

class ProfileFaultTest : public faulttest::StoreTest {
protected:
    ProfileFaultTest() : StoreTest("profiles") {
        ProfileFreeAll();
        fs::create_directories(m_dir.path() / "p");
        m_file = m_dir.str("p/p.ini");
    }
    ~ProfileFaultTest() override {
        osplat::FaultDisarm();
        ProfileFreeAll();
    }
    void Reset() {
        ProfileFreeAll();
        std::ofstream(fs::u8path(m_file), std::ios::binary | std::ios::trunc) << kOld;
    }

    std::string m_file;
};

TEST_F(ProfileFaultTest, WriteBackFailingAtEveryStepKeepsTheOldFileWhole) {
    const std::string big(30000, 'x');
    const std::string expected = "[s]\r\nkey=value\r\nbig=" + big + "\r\n\r\n[t]\r\nother=keep me\r\n\r\n[u]\r\nthird=also keep\r\n";
    for (const auto& fault : faulttest::kFileFaults) {
        SCOPED_TRACE(fault.name);
        faulttest::EveryStep steps;
        while (steps.Next()) {
            Reset();
            ASSERT_EQ(m_cfg->ProfileSetString(m_file.c_str(), "s", "big", big.c_str()), EOSSTS_SUCCESS);
            osplat::FaultArm(osplat::kFaultFileCalls, steps.n(), fault.error, fault.sticky);
            EOSSTS status = m_cfg->ProfileWrite(m_file.c_str());
            if (!steps.Struck()) {
                EXPECT_EQ(status, EOSSTS_SUCCESS);
                EXPECT_EQ(testsupport::ReadFile(m_file), expected);
                break;
            }
            SCOPED_TRACE("failing call " + std::to_string(steps.n()));
            EXPECT_EQ(status, EOSSTS_FAILURE);
            EXPECT_EQ(testsupport::ReadFile(m_file), kOld);
            EXPECT_EQ(faulttest::Names(m_dir.path() / "p"), "p.ini");  // no temporary left
            // The change is still held, and written once the disk has room.
            EXPECT_EQ(m_cfg->ProfileWrite(m_file.c_str()), EOSSTS_SUCCESS);
            EXPECT_EQ(testsupport::ReadFile(m_file), expected);
        }
        EXPECT_GE(steps.n(), 4u);  // open, write, flush and the replacement were each failed
    }
}

TEST_F(ProfileFaultTest, WriteBackKeepsModeAndRefusesWhatItMayNotReplace) {
    Reset();
    ASSERT_EQ(m_cfg->ProfileSetString(m_file.c_str(), "s", "k2", "v2"), EOSSTS_SUCCESS);
    // A link in the profile's place is not swapped for a plain file.
    fs::create_directory(m_dir.path() / "p" / "dir.ini");
    ASSERT_EQ(m_cfg->ProfileSetString(m_dir.str("p/dir.ini").c_str(), "s", "k", "v"), EOSSTS_SUCCESS);
    EXPECT_EQ(m_cfg->ProfileWrite(m_dir.str("p/dir.ini").c_str()), EOSSTS_FAILURE);
    EXPECT_TRUE(fs::is_directory(m_dir.path() / "p" / "dir.ini"));
#ifndef _WIN32
    ASSERT_EQ(::chmod(m_file.c_str(), 0640), 0);
    ASSERT_EQ(::chown(m_file.c_str(), 65534, 65534), 0);  // tests run as root
    ASSERT_EQ(std::system(("setfacl -m u:65534:rw " + m_file).c_str()), 0);
    std::string acl = faulttest::Command("getfacl -cnp " + m_file);
    EXPECT_EQ(m_cfg->ProfileWrite(m_file.c_str()), EOSSTS_SUCCESS);
    struct stat st;
    ASSERT_EQ(::stat(m_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(faulttest::Command("getfacl -cnp " + m_file), acl);
    EXPECT_NE(acl.find("user:65534:rw-"), std::string::npos);
    ASSERT_EQ(::chmod(m_file.c_str(), 0604), 0);
    ASSERT_EQ(m_cfg->ProfileSetString(m_file.c_str(), "s", "k3", "v3"), EOSSTS_SUCCESS);
    EXPECT_EQ(m_cfg->ProfileWrite(m_file.c_str()), EOSSTS_SUCCESS);
    ASSERT_EQ(::stat(m_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    // A link in the profile's place is refused, not replaced.
    std::string link = m_dir.str("p/link.ini");
    ASSERT_EQ(::symlink(m_file.c_str(), link.c_str()), 0);
    ASSERT_EQ(m_cfg->ProfileSetString(link.c_str(), "s", "k", "v"), EOSSTS_SUCCESS);
    EXPECT_EQ(m_cfg->ProfileWrite(link.c_str()), EOSSTS_FAILURE);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(faulttest::Names(m_dir.path() / "p"), "dir.ini link.ini p.ini");
#else
    // A read-only profile stays as it is.
    fs::permissions(fs::u8path(m_file), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(m_cfg->ProfileWrite(m_file.c_str()), EOSSTS_FAILURE);
    EXPECT_EQ(testsupport::ReadFile(m_file), kOld);
    fs::permissions(fs::u8path(m_file), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(m_cfg->ProfileWrite(m_file.c_str()), EOSSTS_SUCCESS);
    EXPECT_EQ(faulttest::Names(m_dir.path() / "p"), "dir.ini p.ini");
#endif
    EXPECT_NE(testsupport::ReadFile(m_file).find("k2=v2"), std::string::npos);
}

}  // namespace
