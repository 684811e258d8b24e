#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/cfg/cfg_parts_impl.h"
#include "os/cfg/cfg.h"
#include "os/mem/mem.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

class ProfileTest : public ::testing::Test {
protected:
    ProfileTest() : m_env({"ZRN_APPDATADIR"}) {
        testsupport::SetEnvVar("ZRN_APPDATADIR", m_dir.str("appdata"));
        m_cfg = new COsCfg("profiles", EOSCFGENTITY_APPLICATION, nullptr, nullptr, false);
        ProfileFreeAll();
    }
    ~ProfileTest() override {
        ProfileFreeAll();
        delete m_cfg;
        delete m_mem;
    }
    std::string File(const std::string& a_name, const std::string& a_content) {
        std::string path = m_dir.str(a_name);
        std::ofstream(fs::u8path(path), std::ios::binary) << a_content;
        return path;
    }
    std::string Get(const std::string& a_file, const char* a_section, const char* a_key, EOSSTS* a_pstatus = nullptr) {
        char out[256] = "junk";
        EOSSTS status = m_cfg->ProfileGetString(a_file.c_str(), a_section, a_key, out, sizeof(out));
        if (a_pstatus) *a_pstatus = status;
        return out;
    }

    testsupport::TempDir m_dir;
    testsupport::EnvGuard m_env;
    COsMem* m_mem = new COsMem(OS_MEM_METHOD_MALLOC, 1);
    COsCfg* m_cfg = nullptr;
};

TEST_F(ProfileTest, KeysSectionsAndPositions) {
    std::string file = File("a.ini", "[main]\r\nroot=D:\\t\r\n\r\n; comment\r\n[other]\r\nroot=no\r\n");
    EOSSTS status;
    EXPECT_EQ(Get(file, "MAIN", "ROOT", &status), "D:\\t");
    EXPECT_EQ(status, EOSSTS_SUCCESS);
    EXPECT_EQ(Get(file, "main", "@0"), "D:\\t");
    EXPECT_EQ(Get(file, "main", "@1", &status), "");  // the comment line holds no '='
    EXPECT_EQ(status, EOSSTS_FAILURE);
    EXPECT_EQ(Get(file, "main", "@2", &status), "");  // past the section
    EXPECT_EQ(Get(file, "other", "root"), "no");
    EXPECT_EQ(Get(file, "nosuch", "root", &status), "");
    EXPECT_EQ(status, EOSSTS_FAILURE);
    EXPECT_EQ(Get(file, "main", "", &status), "");
    EXPECT_EQ(Get(m_dir.str("missing.ini"), "main", "root", &status), "");
    EXPECT_EQ(status, EOSSTS_FAILURE);
}

TEST_F(ProfileTest, ByteOrderMarkIsSkipped) {
    std::string file = File("bom.ini", "\xEF\xBB\xBF[main]\nkey=v\n");
    EXPECT_EQ(Get(file, "main", "key"), "v");
}

TEST_F(ProfileTest, InsertionFollowsTheBlankLineRule) {
    std::string file = File("s.ini", "[s]\na=1\n[t]\nc=3\n");
    EXPECT_EQ(m_cfg->ProfileSetString(file.c_str(), "s", "b", "2"), EOSSTS_SUCCESS);
    EXPECT_EQ(m_cfg->ProfileWrite(file.c_str()), EOSSTS_SUCCESS);
    EXPECT_EQ(testsupport::ReadFile(file), "[s]\r\na=1\r\nb=2\r\n\r\n[t]\r\nc=3\r\n");
    // A new section and key go at the end.
    EXPECT_EQ(m_cfg->ProfileSetString(file.c_str(), "u", "d", "4"), EOSSTS_SUCCESS);
    EXPECT_EQ(m_cfg->ProfileDeleteKey(file.c_str(), "s", "A"), EOSSTS_SUCCESS);
    EXPECT_EQ(m_cfg->ProfileWrite(file.c_str()), EOSSTS_SUCCESS);
    EXPECT_EQ(testsupport::ReadFile(file), "[s]\r\nb=2\r\n\r\n[t]\r\nc=3\r\n\r\n[u]\r\nd=4\r\n");
}

TEST_F(ProfileTest, LongerValueKeepsLaterLines) {
    std::string file = File("l.ini", "[s]\na=1\nb=2\n[t]\nc=3\n");
    EXPECT_EQ(m_cfg->ProfileSetString(file.c_str(), "S", "A", std::string(500, 'x').c_str()), EOSSTS_SUCCESS);
    EXPECT_EQ(Get(file, "s", "a"), "");  // 500 characters do not fit the 256-byte output: emptied
    EXPECT_EQ(Get(file, "s", "b"), "2");
    EXPECT_EQ(Get(file, "t", "c"), "3");
    EXPECT_EQ(m_cfg->ProfileSetString(file.c_str(), "s", "a", "short"), EOSSTS_SUCCESS);
    EXPECT_EQ(Get(file, "s", "a"), "short");
    EXPECT_EQ(Get(file, "t", "c"), "3");
}

TEST_F(ProfileTest, NinthProfileWritesBackTheDirtyOnes) {
    std::string first = File("p0.ini", "[s]\nk=0\n");
    EXPECT_EQ(m_cfg->ProfileSetString(first.c_str(), "s", "k", "changed"), EOSSTS_SUCCESS);
    for (int i = 1; i < 9; ++i) {
        std::string number = std::to_string(i);
        std::string name = std::string("p").append(number).append(".ini");
        std::string file = File(name, std::string("[s]\nk=").append(number).append("\n"));
        EXPECT_EQ(Get(file, "s", "k"), std::to_string(i));
    }
    EXPECT_EQ(testsupport::ReadFile(first), "[s]\r\nk=changed\r\n");
    EXPECT_EQ(Get(first, "s", "k"), "changed");
}

TEST_F(ProfileTest, FileChangedOnDiskIsReloaded) {
    std::string file = File("c.ini", "[s]\nk=old\n");
    EXPECT_EQ(Get(file, "s", "k"), "old");
    EXPECT_EQ(m_cfg->ProfileSetString(file.c_str(), "s", "local", "lost"), EOSSTS_SUCCESS);
    File("c.ini", "[s]\nk=new\n");
    fs::last_write_time(fs::u8path(file), fs::last_write_time(fs::u8path(file)) + std::chrono::seconds(5));
    EXPECT_EQ(Get(file, "s", "k"), "new");
    EXPECT_EQ(Get(file, "s", "local"), "");
}

TEST_F(ProfileTest, WritingAnUnknownProfileFails) {
    EXPECT_EQ(m_cfg->ProfileWrite(m_dir.str("never.ini").c_str()), EOSSTS_FAILURE);
}

TEST_F(ProfileTest, NewFileIsCreatedOnWrite) {
    std::string file = m_dir.str("new.ini");
    EXPECT_EQ(m_cfg->ProfileSetString(file.c_str(), "main", "root", "r"), EOSSTS_SUCCESS);
    EXPECT_EQ(m_cfg->ProfileWrite(file.c_str()), EOSSTS_SUCCESS);
    EXPECT_EQ(testsupport::ReadFile(file), "[main]\r\nroot=r\r\n");
}

TEST_F(ProfileTest, AChangeThatDoesNotFitIsRefusedWithoutLosingLines) {
    std::string content = "[s]\n";
    while (content.size() < 131072 - 200)
        content.append("k").append(std::to_string(content.size())).append("=").append(50, 'v').append("\n");
    content += "last=kept\n";
    std::string file = File("full.ini", content);
    EXPECT_EQ(Get(file, "s", "last"), "kept");
    EXPECT_EQ(m_cfg->ProfileSetString(file.c_str(), "s", "big", std::string(400, 'x').c_str()), EOSSTS_FAILURE);
    EXPECT_EQ(m_cfg->ProfileSetString(file.c_str(), "s", "last", std::string(400, 'x').c_str()), EOSSTS_FAILURE);
    EXPECT_EQ(Get(file, "s", "last"), "kept");
    EXPECT_EQ(m_cfg->ProfileSetString(file.c_str(), "s", "small", "1"), EOSSTS_SUCCESS);
    EXPECT_EQ(Get(file, "s", "small"), "1");
    EXPECT_EQ(Get(file, "s", "last"), "kept");
}

TEST_F(ProfileTest, FileLongerThanTheAreaIsCut) {
    std::string content = std::string("[s]\nfirst=1\n").append(140000, 'x').append("\nafter=2\n");
    std::string file = File("long.ini", content);
    EXPECT_EQ(Get(file, "s", "first"), "1");
    EXPECT_EQ(Get(file, "s", "after"), "");
}

}  // namespace
