// Links planted in the middle of the paths the layer writes, truncates,
// deletes or secures: whatever the link points at stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "os/platform/dir.h"
#include "os/platform/file.h"
#include "os/platform/fileops.h"
#include "os/platform/fs.h"
#include "os/platform/logsink.h"
#include "os/platform/mapping.h"
#include "os/platform/report.h"
#include "os/platform/security.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

void Write(const std::string& a_path, const std::string& a_text) {
    std::ofstream out(fs::u8path(a_path), std::ios::binary);
    out << a_text;
}

// A shared folder every account may write to, a folder outside it holding a
// file and a subfolder, and "shared/evil" linked to the outside folder.
class PlantedLink : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(fs::u8path(m_dir.str("outside/sub")));
        Write(m_dir.str("outside/victim.txt"), "keep");
        Write(m_dir.str("outside/sub/deep.txt"), "keep");
        fs::create_directory(fs::u8path(m_dir.str("shared")));
        fs::permissions(fs::u8path(m_dir.str("shared")), fs::perms::all);
        if (!testsupport::MakeLink(m_dir.str("outside"), m_dir.str("shared/evil")))
            GTEST_SKIP() << "this system cannot make directory links";
        m_before = Outside();
    }
    void TearDown() override { testsupport::RemoveLink(m_dir.str("shared/evil")); }

    // Every name below the outside folder with its contents.
    std::string Outside() const {
        std::string out;
        for (const auto& entry : fs::recursive_directory_iterator(fs::u8path(m_dir.str("outside")))) {
            auto u8 = entry.path().u8string();
            std::string path(u8.begin(), u8.end());
            out += path + "=";
            if (entry.is_regular_file()) out += testsupport::ReadFile(path);
            out += ";";
        }
        return out;
    }
    std::string Via(const std::string& a_rest) const { return m_dir.str("shared/evil/" + a_rest); }

    TempDir m_dir;
    std::string m_before;
};

TEST_F(PlantedLink, NothingOutsideIsWrittenCutOrDeletedThroughIt) {
    const struct {
        const char* what;
        std::function<bool()> act;  // true when the call claims success
    } cases[] = {
        {"create", [&] {
             auto* f = osplat::FileOpen(Via("victim.txt").c_str(), osplat::FileCreation::CreateAlways,
                                        osplat::FileAccess::Write, osplat::FileShare::Exclusive);
             return f && osplat::FileClose(f);
         }},
        {"new file", [&] {
             auto* f = osplat::FileOpen(Via("new.txt").c_str(), osplat::FileCreation::OpenAlways,
                                        osplat::FileAccess::Write, osplat::FileShare::Exclusive);
             return f && osplat::FileClose(f);
         }},
        {"temporary", [&] {
             auto* f = osplat::FileOpen(Via("victim.txt").c_str(), osplat::FileCreation::Temporary,
                                        osplat::FileAccess::ReadWrite, osplat::FileShare::Exclusive);
             return f && osplat::FileClose(f);
         }},
        {"deeper", [&] {
             auto* f = osplat::FileOpen(Via("sub/deep.txt").c_str(), osplat::FileCreation::CreateAlways,
                                        osplat::FileAccess::Write, osplat::FileShare::Exclusive);
             return f && osplat::FileClose(f);
         }},
        {"log append", [&] {
             osplat::LogSinkFile f;
             if (!osplat::LogSinkOpen(Via("victim.txt").c_str(), &f)) return false;
             bool ok = osplat::LogSinkAppend(&f, "x", 1);
             osplat::LogSinkClose(&f);
             return ok;
         }},
        {"log truncate", [&] { return osplat::LogSinkTruncate(Via("victim.txt").c_str()); }},
        {"log folder", [&] { return osplat::LogSinkMakeDirectory(Via("log.1").c_str()); }},
        {"report", [&] {
             osplat::ReportFile f;
             if (!osplat::ReportOpen(Via("victim.txt").c_str(), &f)) return false;
             osplat::ReportWrite(&f, "x", 1);
             return osplat::ReportClose(&f);
         }},
        {"mapped", [&] {
             bool existed = false;
             auto* m = osplat::MapFileOpen(Via("victim.txt").c_str(), osplat::MapOpen::CreateAlways, false, false,
                                           &existed);
             return m && osplat::MapFileClose(m);
         }},
        {"delete", [&] { return osplat::DeleteOneFile(Via("victim.txt").c_str()); }},
        {"remove folder", [&] {
             fs::create_directory(fs::u8path(m_dir.str("outside/empty")));
             m_before = Outside();
             return osplat::RemoveEmptyDirectory(Via("empty").c_str());
         }},
        {"remove tree", [&] { return osplat::RemoveTree(Via("sub").c_str(), nullptr, nullptr, nullptr, nullptr); }},
        {"make folders", [&] { return osplat::CreateDirectories(Via("a/b").c_str(), 0, nullptr); }},
        {"make a folder in one", [&] { return osplat::CreateDirectories(Via("sub/new").c_str(), 0, nullptr); }},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.act()) << c.what;
        EXPECT_EQ(Outside(), m_before) << c.what;
    }
}

TEST_F(PlantedLink, ItsTargetIsNotGivenTheRights) {
    std::string before = osplat::SecurityDescribe(m_dir.str("outside/sub").c_str());
    void* descriptor = nullptr;
    ASSERT_TRUE(osplat::SecurityDescriptorFromText("D:(A;OICI;GA;;;WD)", &descriptor));
    EXPECT_FALSE(osplat::SecurityApplyToPath(Via("sub").c_str(), descriptor, false));
    osplat::SecurityDescriptorFree(descriptor);
    EXPECT_EQ(osplat::SecurityDescribe(m_dir.str("outside/sub").c_str()), before);
}

// The tree removal lists a folder, then the folder is swapped for a link
// before it is entered: the removal stops, the link's target keeps its files.
TEST_F(PlantedLink, AFolderSwappedDuringARemovalIsNotEntered) {
    fs::create_directories(fs::u8path(m_dir.str("shared/tree/a")));
    Write(m_dir.str("shared/tree/a/mine.txt"), "mine");
    struct Swap {
        TempDir* dir;
        bool done = false;
    } swap{&m_dir};
    auto visit = [](void* a_pv, const char* a_szPath, bool) {
        auto* s = static_cast<Swap*>(a_pv);
        std::string path = a_szPath;
        if (s->done || path != s->dir->str("shared/tree/a")) return;
        fs::rename(fs::u8path(path), fs::u8path(s->dir->str("shared/moved")));
        s->done = testsupport::MakeLink(s->dir->str("outside"), path);
    };
    std::string failed;
    osplat::TreeFailure failure = osplat::TreeFailure::None;
    bool removed = osplat::RemoveTree(m_dir.str("shared/tree").c_str(), visit, &swap, &failed, &failure);
    ASSERT_TRUE(swap.done);
    EXPECT_EQ(Outside(), m_before);
    // Where the system shows the link as itself it goes as a link; where it
    // cannot (Wine), the removal refuses it and stops there.
    if (!removed) {
        EXPECT_EQ(failed, m_dir.str("shared/tree/a"));
    }
    testsupport::RemoveLink(m_dir.str("shared/tree/a"));
}

// A second name of an outside file, planted in a folder others can write:
// writing through it is refused, reading is not.
TEST(PlantedHardLink, IsNotWrittenInASharedFolder) {
    TempDir dir;
    fs::create_directory(fs::u8path(dir.str("shared")));
    fs::permissions(fs::u8path(dir.str("shared")), fs::perms::all);
    void* descriptor = nullptr;
    ASSERT_TRUE(osplat::SecurityDescriptorFromText("D:(A;OICI;GA;;;WD)", &descriptor));
    EXPECT_TRUE(osplat::SecurityApplyToPath(dir.str("shared").c_str(), descriptor, false));
    osplat::SecurityDescriptorFree(descriptor);
    Write(dir.str("victim.txt"), "keep");
    if (!testsupport::MakeHardLink(dir.str("victim.txt"), dir.str("shared/log.txt")))
        GTEST_SKIP() << "this system cannot make hard links";
    auto* f = osplat::FileOpen(dir.str("shared/log.txt").c_str(), osplat::FileCreation::OpenAlways,
                               osplat::FileAccess::Write, osplat::FileShare::Exclusive);
    EXPECT_EQ(f, nullptr);
    if (f) osplat::FileClose(f);
    f = osplat::FileOpen(dir.str("shared/log.txt").c_str(), osplat::FileCreation::OpenExisting, osplat::FileAccess::Read,
                         osplat::FileShare::OthersBoth);
    EXPECT_NE(f, nullptr);
    if (f) osplat::FileClose(f);
    EXPECT_EQ(testsupport::ReadFile(dir.str("victim.txt")), "keep");
}

}  // namespace
