// What the Windows back end gives the system's security and loader calls,
// read back at the seam: Wine keeps no owners or access lists (it shows a
// descriptor of its own, made from the Unix mode) and ignores the library
// search flags, so the calls' arguments are what can be checked there. An
// owner that Wine cannot keep is put in place of the system's answer.
// On Linux the same rules show on the files themselves (the attack tests).
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "os/platform/dllsearch.h"
#include "os/platform/fileops.h"
#include "os/platform/logsink.h"
#include "os/platform/path.h"
#include "os/platform/process.h"
#include "os/platform/error.h"
#include "os/platform/report.h"
#include "os/platform/resource.h"
#include "os/platform/seamtrace.h"
#include "os/platform/security.h"
#include "os/platform/spawn.h"
#include "os/platform/sync.h"
#include "os/system/security.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

bool IsWindows() { return osplat::OsPathSeparator() == '\\'; }

// Another account of the machine, and the administrators.
constexpr const char* kOtherAccount = "S-1-5-21-1004336348-1177238915-682003330-1001";
constexpr const char* kAdministrators = "S-1-5-32-544";

// Recording for the life of the object; the owner answer back to the system's.
class Trace {
public:
    Trace() { osplat::SeamTraceStart(); }
    ~Trace() {
        osplat::SeamTraceStop();
        osplat::SeamTraceOwner("");
    }
    std::vector<std::string> Stop() { return osplat::SeamTraceStop(); }
};

// The lines that start with a_prefix.
std::vector<std::string> Starting(const std::vector<std::string>& a_lines, const std::string& a_prefix) {
    std::vector<std::string> out;
    for (const auto& line : a_lines)
        if (line.rfind(a_prefix, 0) == 0) out.push_back(line.substr(a_prefix.size()));
    return out;
}

// The accounts an SDDL access list names, each with its rights.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& a_sddl) {
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t open = a_sddl.find('('); open != std::string::npos; open = a_sddl.find('(', open + 1)) {
        size_t close = a_sddl.find(')', open);
        if (close == std::string::npos) break;
        std::string entry = a_sddl.substr(open + 1, close - open - 1);
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t semi; (semi = entry.find(';', start)) != std::string::npos; start = semi + 1)
            fields.push_back(entry.substr(start, semi - start));
        fields.push_back(entry.substr(start));
        if (fields.size() == 6) out.emplace_back(fields[5], fields[0] + ";" + fields[2]);
    }
    return out;
}

// Owner, SYSTEM and the administrators alone, with nothing from the folder.
void ExpectOwnerOnly(const std::vector<std::string>& a_lines, const std::string& a_name) {
    std::vector<std::string> given = Starting(a_lines, "descriptor " + a_name + " ");
    ASSERT_FALSE(given.empty()) << a_name << ": no descriptor recorded";
    for (const auto& sddl : given) {
        EXPECT_EQ(sddl.rfind("D:P", 0), 0u) << a_name << ": inherits the folder's rights: " << sddl;
        std::set<std::string> accounts;
        for (const auto& [account, rights] : Entries(sddl)) {
            accounts.insert(account);
            EXPECT_EQ(rights.substr(0, 2), "A;") << a_name << ": " << sddl;
        }
        EXPECT_EQ(accounts, (std::set<std::string>{"OW", "SY", "BA"})) << a_name << ": " << sddl;
    }
}

TEST(Seam, OwnFilesAreGivenTheirOwnersDescriptor) {
    if (!IsWindows()) GTEST_SKIP() << "the Linux modes are checked on the files (own_files)";
    TempDir dir;
    Trace trace;
    osplat::ReportFile report;
    ASSERT_TRUE(osplat::ReportOpen(dir.str("report.txt").c_str(), &report));
    osplat::ReportWrite(&report, "x", 1);
    EXPECT_TRUE(osplat::ReportClose(&report));
    std::string temporary;
    ASSERT_TRUE(osplat::MakeTempName(dir.str().c_str(), "zrn", &temporary));
    std::string emergency = osplat::LogSinkEmergencyFolder();
    std::vector<std::string> lines = trace.Stop();
    ExpectOwnerOnly(lines, "report.txt");
    auto base = fs::u8path(temporary).filename().u8string();
    ExpectOwnerOnly(lines, std::string(base.begin(), base.end()));
    EXPECT_FALSE(emergency.empty());
    ExpectOwnerOnly(lines, "zrn");
}

// A copy into a folder every account may write gets its owner's rights alone;
// one into a folder of our own keeps the folder's.
TEST(Seam, ACopyIntoASharedFolderIsTheOwnersAlone) {
    if (!IsWindows()) GTEST_SKIP() << "the Linux copy keeps its source's mode";
    TempDir dir;
    fs::create_directory(fs::u8path(dir.str("shared")));
    void* descriptor = nullptr;
    ASSERT_TRUE(osplat::SecurityDescriptorFromText("D:(A;OICI;GA;;;WD)", &descriptor));
    EXPECT_TRUE(osplat::SecurityApplyToPath(dir.str("shared").c_str(), descriptor, false));
    osplat::SecurityDescriptorFree(descriptor);
    fs::permissions(fs::u8path(dir.str("shared")), fs::perms::all);  // what Wine reads the rights from
    std::ofstream(fs::u8path(dir.str("source.txt"))) << "bytes";
    Trace trace;
    EXPECT_TRUE(osplat::CopyNoOverwrite(dir.str("source.txt").c_str(), dir.str("shared/copy.txt").c_str()));
    EXPECT_TRUE(osplat::CopyNoOverwrite(dir.str("source.txt").c_str(), dir.str("own.txt").c_str()));
    EXPECT_FALSE(osplat::CopyNoOverwrite(dir.str("source.txt").c_str(), dir.str("own.txt").c_str()));
    std::vector<std::string> lines = trace.Stop();
    EXPECT_EQ(testsupport::ReadFile(dir.str("shared/copy.txt")), "bytes");
    ExpectOwnerOnly(lines, "copy.txt");
    EXPECT_EQ(Starting(lines, "descriptor own.txt "), (std::vector<std::string>{"inherited"}));
}

// A report written again, and a service's named object opened again, only
// when its owner is us, SYSTEM or the administrators.
TEST(Seam, AnotherAccountsReportOrNamedObjectIsRefused) {
    if (!IsWindows()) GTEST_SKIP() << "the Linux owner checks have their attack tests as nobody";
    TempDir dir;
    osplat::ReportFile report;
    ASSERT_TRUE(osplat::ReportOpen(dir.str("report.txt").c_str(), &report));
    EXPECT_TRUE(osplat::ReportClose(&report));

    void* descriptor = nullptr;
    ASSERT_TRUE(osplat::SecurityDescriptorFromText(OS_SECURITY_EVENT_TEMPLATE, &descriptor));
    osplat::SecurityAttributes sa{sizeof(osplat::SecurityAttributes), descriptor, 0};
    const std::string name = "Local\\zrn-seam-" + std::to_string(osplat::ProcessId());
    bool existed = false;
    osplat::SyncObject* first = osplat::SyncCreate(osplat::SyncKind::Event, name.c_str(), &sa, &existed);
    ASSERT_NE(first, nullptr);

    Trace trace;
    const struct {
        const char* owner;
        bool accepted;
    } cases[] = {{kOtherAccount, false}, {kAdministrators, true}, {"S-1-5-18", true}};
    // (Not the system's own answer: Wine names the group "S-1-5-21-0-0-0-513"
    // the owner of an object made with a descriptor that names none.)
    for (const auto& c : cases) {
        osplat::SeamTraceOwner(c.owner);
        bool opened = osplat::ReportOpen(dir.str("report.txt").c_str(), &report);
        if (opened) osplat::ReportClose(&report);
        EXPECT_EQ(opened, c.accepted) << "report owned by '" << c.owner << "'";
        osplat::SyncObject* again = osplat::SyncCreate(osplat::SyncKind::Event, name.c_str(), &sa, &existed);
        EXPECT_EQ(again != nullptr, c.accepted) << "event owned by '" << c.owner << "'";
        if (!again) {
            EXPECT_EQ(osplat::GetLastError(), 5u) << c.owner;
        }
        EXPECT_TRUE(existed) << c.owner;
        osplat::SyncClose(again);
    }
    std::vector<std::string> lines = trace.Stop();
    osplat::SyncClose(first);
    osplat::SecurityDescriptorFree(descriptor);
    // Every account may wait on the event and set it, not change its rights or owner.
    std::vector<std::string> given = Starting(lines, "descriptor " + name + " ");
    ASSERT_FALSE(given.empty());
    for (const auto& [account, rights] : Entries(given[0])) {
        unsigned long mask = std::stoul(rights.substr(rights.find(";0x") + 3), nullptr, 16);
        if (account == "WD" || account == "BU") {
            EXPECT_EQ(mask & 0xC0000ul, 0ul) << given[0];
        }
    }
}

// A root made ahead: taken only as a plain folder reached through the walk,
// and only when another account owns it.
TEST(Seam, APlainFolderOfAnotherAccountIsTakenALinkIsNot) {
    TempDir dir;
    fs::create_directories(fs::u8path(dir.str("shared/root")));
    fs::create_directories(fs::u8path(dir.str("outside/root")));
    fs::permissions(fs::u8path(dir.str("shared")), fs::perms::all);
    std::ofstream(fs::u8path(dir.str("shared/file"))) << "x";
    bool linked = testsupport::MakeLink(dir.str("outside"), dir.str("shared/link"));
#if !defined(_WIN32)
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two accounts";
    ASSERT_EQ(::chown(dir.str("shared/root").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(dir.str("outside/root").c_str(), 65534, 65534), 0);
    auto owner = [](const std::string& a_path) {
        struct stat st;
        return ::stat(a_path.c_str(), &st) == 0 ? static_cast<long>(st.st_uid) : -1L;
    };
#endif
    Trace trace;
    osplat::SeamTraceOwner(kOtherAccount);
    EXPECT_TRUE(osplat::SecurityTakeFolder(dir.str("shared/root").c_str()));
    EXPECT_FALSE(osplat::SecurityTakeFolder(dir.str("shared/file").c_str()));
    if (linked) {
        EXPECT_FALSE(osplat::SecurityTakeFolder(dir.str("shared/link/root").c_str()));
    }
    osplat::SeamTraceOwner("");
    EXPECT_TRUE(osplat::SecurityTakeFolder(dir.str("shared/root").c_str()));
    std::vector<std::string> lines = trace.Stop();
    testsupport::RemoveLink(dir.str("shared/link"));
#if !defined(_WIN32)
    EXPECT_EQ(owner(dir.str("shared/root")), 0);
    EXPECT_EQ(owner(dir.str("outside/root")), 65534);
#else
    // Set once, to the administrators, on the plain folder alone (ours the
    // second time: left as it is).
    EXPECT_EQ(Starting(lines, "owner "),
              (std::vector<std::string>{dir.str("shared/root") + " " + kAdministrators}));
#endif
}

// The utility's search order, and the system libraries loaded at run time
// from the system folder alone.
TEST(Seam, LibrariesComeFromTheSystemFolder) {
    if (!IsWindows()) GTEST_SKIP() << "nothing to narrow on Linux";
    Trace trace;
    EXPECT_TRUE(osplat::LibrarySearchRestrict());
    uint32_t high = 0, low = 0;
    osplat::ResFileVersion(TEST_HELPER_EXE, &high, &low);
    osplat::SpawnRequest request{TEST_HELPER_EXE, TEST_HELPER_EXE " echo", nullptr, nullptr, 0, true};
    osplat::SpawnStep step = osplat::SpawnStep::None;
    if (osplat::ChildProcess* child = osplat::SpawnChild(request, &step)) {
        osplat::ChildWait(child, 10000);
        osplat::ChildClose(child);
    }
    // (netapi32's time query goes the same way; Wine 8 has no NetRemoteTOD
    // and stops the program that calls it.)
    std::vector<std::string> lines = trace.Stop();
    // LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS: neither the
    // program's folder (0x200) nor the default set (0x1000).
    EXPECT_EQ(Starting(lines, "dll-search "), (std::vector<std::string>{"0xC00"}));
    std::vector<std::string> loads = Starting(lines, "load ");
    std::set<std::string> names;
    for (const auto& load : loads) {
        EXPECT_EQ(load.substr(load.rfind(' ')), " 0x800") << load;
        names.insert(load.substr(0, load.rfind(' ')));
    }
    EXPECT_EQ(names, (std::set<std::string>{"version.dll", "Userenv.dll"}));
}

}  // namespace
