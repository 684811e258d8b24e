// Shared libraries: loading, attaching, handler lookup by short name, and the
// companion library of the interface path, with the test libraries built
// beside this program.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "os/cfg/cfg.h"
#include "os/file/file.h"
#include "os/file/file_impl.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/error.h"
#include "os/platform/path.h"
#include "os/services/services.h"
#include "os/services/services_state.h"
#include "os/xml/xmlparser.h"
#include "os/xml/xmltask.h"
#include "tests/support/log_capture.h"

using testsupport::ExpectEachLogs;
using testsupport::LogCapture;
using testsupport::MessageCase;

// The handlers library declares the same struct, and the two must keep the same layout because
// pointers to it cross the library boundary. It stays outside the unnamed namespace, as its plain
// name is part of the exported handlers' decorated names.
struct SimCallback {
    int32_t lValue;
};

namespace {

// Gives the path without an extension, as the load calls expect; a test that copies the file
// itself adds Suffix().
std::string Library(const std::string& a_name) { return testsupport::ProgramPath(std::string(TEST_LIBRARY_DIR) + "/" + a_name); }

// Collects the decorated names in the order they are offered. The callback answers false each
// time, meaning not found, so the listing runs to its end instead of stopping at a match.
std::vector<std::string> NamesOf(const char* a_szProcedure, int32_t a_i32Type) {
    std::vector<std::string> names;
    char last[600];
    bool ok = OsFileHandlerNames(
        a_szProcedure, a_i32Type,
        [](const char* a_szName, void* a_pv) {
            static_cast<std::vector<std::string>*>(a_pv)->push_back(a_szName);
            return false;
        },
        &names, last, sizeof(last));
    // The marker is added behind whatever was offered before. A list holding the marker alone
    // therefore proves that the name was refused before a single candidate was tried.
    if (!ok) names.push_back("<refused>");
    else EXPECT_EQ(names.back(), last);
    return names;
}

// The fixture's COsMem is built before a test body runs and destroyed after it, so it outlives
// each COsFile and COsXml the body declares.
class LibraryTest : public ::testing::Test {
protected:
    COsMem m_osmem{OS_MEM_METHOD_MALLOC, 1};
};

}  // namespace

// The class is taken from the part before the underscore. In the Microsoft names the letters C, K
// and S stand for private, protected and public static members, and YA for a global function. The
// other form puts a length before each name, such as 6COsXml and 14COsXml_OnStart.
TEST(LibraryHandlerNames, TriedInOrder) {
    EXPECT_EQ(NamesOf("COsXml_OnStart", OS_LIBRARY_PROC_XMLCALLBACK),
              (std::vector<std::string>{"?COsXml_OnStart@COsXml@@CA?AW4EOSSTS@@PAUOsXmlCallback@@@Z",
                                        "?COsXml_OnStart@COsXml@@KA?AW4EOSSTS@@PAUOsXmlCallback@@@Z",
                                        "?COsXml_OnStart@COsXml@@SA?AW4EOSSTS@@PAUOsXmlCallback@@@Z",
                                        "_ZN6COsXml14COsXml_OnStartEP13OsXmlCallback"}));
    // For this handler type a global function is tried after the static member, in both naming
    // schemes. The Microsoft form lists scopes from the inside out, so Sim comes before Ns.
    EXPECT_EQ(NamesOf("Ns::Sim_Step", OS_LIBRARY_PROC_SIMCALLBACK),
              (std::vector<std::string>{"?Sim_Step@Sim@Ns@@CA?AW4EOSSTS@@PAUSimCallback@@@Z",
                                        "?Sim_Step@Sim@Ns@@KA?AW4EOSSTS@@PAUSimCallback@@@Z",
                                        "?Sim_Step@Sim@Ns@@SA?AW4EOSSTS@@PAUSimCallback@@@Z",
                                        "?Ns::Sim_Step@@YA?AW4EOSSTS@Ns@@PAUSimCallback@@@Z",
                                        "_ZN2Ns3Sim8Sim_StepEP11SimCallback", "_ZN2Ns8Sim_StepEP11SimCallback"}));
    EXPECT_EQ(NamesOf("Sim_Step", OS_LIBRARY_PROC_SIMCALLBACK).back(), "_Z8Sim_StepP11SimCallback");
    // Without an underscore there is no class to derive, and a namespace in front does not make up
    // for it.
    EXPECT_EQ(NamesOf("NoUnderscore", OS_LIBRARY_PROC_XMLCALLBACK), std::vector<std::string>{"<refused>"});
    EXPECT_EQ(NamesOf("Ns::NoUnderscore", OS_LIBRARY_PROC_SIMCALLBACK), std::vector<std::string>{"<refused>"});
}

TEST_F(LibraryTest, FindsHandlersOfEveryForm) {
    COsFile file;
    ASSERT_EQ(file.SharedLibraryLoad(Library("handlers").c_str(), EOSFILEOPEN_CREATE), EOSSTS_SUCCESS);
    EXPECT_TRUE(file.SharedLibraryIsLoaded());
    // Type 1 looks the name up exactly as given, which suits an export with C linkage.
    auto plain = reinterpret_cast<int32_t (*)()>(file.SharedLibraryGetProc("HandlersPlain", OS_LIBRARY_THIS, 1));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain(), 42);
    EXPECT_NE(file.SharedLibraryGetProc("Lib_OnStart", OS_LIBRARY_THIS, OS_LIBRARY_PROC_XMLCALLBACK), nullptr);
    // Each handler adds a different amount, so the sum tells which function was reached.
    // Ns::Sim_Step must give 1 + 10 = 11 from the member in the namespace, while plain Sim_Step
    // must give 1001 from the global function of the same short name. Ns::Glob_Step is found only
    // as a function, since the library has no class Glob.
    struct Case {
        const char* name;
        int32_t added;
    } cases[] = {{"Lib_Guarded", 2}, {"Ns::Sim_Step", 10}, {"Ns::Glob_Step", 100}, {"Sim_Step", 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto step = reinterpret_cast<EOSSTS (*)(SimCallback*)>(
            file.SharedLibraryGetProc(c.name, OS_LIBRARY_THIS, OS_LIBRARY_PROC_SIMCALLBACK));
        ASSERT_NE(step, nullptr);
        SimCallback callback = {1};
        EXPECT_EQ(step(&callback), EOSSTS_SUCCESS);
        EXPECT_EQ(callback.lValue, 1 + c.added);
    }
    // An explicit module is used even when the object holds another.
    EXPECT_EQ(file.SharedLibraryGetProc("HandlersPlain", OsFileApplicationModule(), 1), nullptr);
    file.SharedLibraryFree();
    EXPECT_FALSE(file.SharedLibraryIsLoaded());
}

TEST_F(LibraryTest, AlternateAttachAndMissing) {
    COsFile file;
    // The text after the plus sign is appended to the base name, giving althandlers_x64. The
    // attach by that full name below must yield the same module handle.
    EXPECT_EQ(file.SharedLibraryLoad(Library("althandlers").c_str(), EOSFILEOPEN_CREATE, "+_x64"), EOSSTS_SUCCESS);
    EXPECT_NE(file.SharedLibraryGetProc("HandlersPlain", OS_LIBRARY_THIS, 1), nullptr);
    // Attached: no reference of its own, and freeing only forgets it.
    COsFile attached;
    EXPECT_EQ(attached.SharedLibraryLoad(Library("althandlers_x64").c_str(), EOSFILEOPEN_EXISTING), EOSSTS_SUCCESS);
    EXPECT_EQ(attached.m_posfileimpl->m_hLibrary, file.m_posfileimpl->m_hLibrary);
    EXPECT_EQ(attached.m_posfileimpl->m_u32LibraryOwned, 0u);
    attached.SharedLibraryFree();
    // The first object must still find its procedures after the attached one was freed; dropping a
    // reference there could have unloaded the library under it.
    EXPECT_NE(file.SharedLibraryGetProc("HandlersPlain", OS_LIBRARY_THIS, 1), nullptr);
    COsFile missing;
    EXPECT_EQ(missing.SharedLibraryLoad(Library("nosuch").c_str(), EOSFILEOPEN_CREATE), EOSSTS_FAILURE);
    // A failed load leaves the last error at 0, so callers have to go by the returned status.
    EXPECT_EQ(osplat::GetLastError(), 0u);
    EXPECT_EQ(missing.SharedLibraryLoad(Library("nosuch").c_str(), EOSFILEOPEN_EXISTING, "+_x64"), EOSSTS_FAILURE);
    // The handlers library is not in the process under that name.
    EXPECT_EQ(missing.SharedLibraryLoad(Library("zizod").c_str(), EOSFILEOPEN_EXISTING), EOSSTS_FAILURE);
    EXPECT_FALSE(missing.SharedLibraryIsLoaded());
}

namespace {

namespace fs = std::filesystem;

// Load calls take names without an extension, but copying needs the real file name. The path
// separator tells the systems apart at run time.
std::string Suffix() { return osplat::OsPathSeparator() == '/' ? ".so" : ".dll"; }

// The working folder is never searched: a library planted there under a bare
// name is not loaded (a name with a folder part is the caller's own choice).
struct InFolder {
    // The old folder is stored before the change and restored by the destructor, so a scope left
    // early, as by a failed ASSERT, also puts it back.
    explicit InFolder(const fs::path& a_dir) : before(fs::current_path()) { fs::current_path(a_dir); }
    ~InFolder() { fs::current_path(before); }
    fs::path before;
};

}  // namespace

TEST_F(LibraryTest, TheWorkingFolderIsNeverSearched) {
    testsupport::TempDir dir;
    // The copy gets a name of its own, so that no library elsewhere could satisfy the bare name
    // and hide a search of the working folder.
    fs::copy_file(Library("handlers") + Suffix(), dir.path() / ("zzplanted" + Suffix()));
    COsFile file;
    {
        InFolder here(dir.path());
        // Tried with and without the flag, because altering the search order must not bring the
        // working folder back in.
        EXPECT_EQ(file.SharedLibraryLoad("zzplanted", EOSFILEOPEN_CREATE), EOSSTS_FAILURE);
        EXPECT_EQ(file.SharedLibraryLoad("zzplanted", EOSFILEOPEN_CREATE, nullptr, OS_LIBRARY_ALTEREDSEARCHPATH),
                  EOSSTS_FAILURE);
    }
    EXPECT_FALSE(file.SharedLibraryIsLoaded());
    // Named with its folder, relative to the working folder, it is found.
    InFolder above(dir.path().parent_path());
    // The separator makes this a name with a folder part, which is resolved against the working
    // folder set just above.
    const std::string relative = dir.path().filename().string() + osplat::OsPathSeparator() + "zzplanted";
    EXPECT_EQ(file.SharedLibraryLoad(relative.c_str(), EOSFILEOPEN_CREATE), EOSSTS_SUCCESS);
    EXPECT_NE(file.SharedLibraryGetProc("HandlersPlain", OS_LIBRARY_THIS, 1), nullptr);
}

// Flag bit 0: what the library needs is looked for beside it first.
TEST_F(LibraryTest, OwnFolderFlagFindsDependenciesBesideTheLibrary) {
    testsupport::TempDir dir;
    // Both libraries are copied so that the dependency lies beside the one that needs it, in a
    // folder the loader does not know of by itself.
    for (const char* name : {"neighbour", "needsneighbour"})
        fs::copy_file(Library(name) + Suffix(), dir.path() / (std::string(name) + Suffix()));
    const std::string library = dir.str("needsneighbour");
    COsFile file;
    // The load without the flag comes first: once the dependency is in the process, the loader may
    // use that copy and the load could succeed for the wrong reason.
    if (osplat::OsPathSeparator() == '/') {
        // Without the flag the loader searches only the system's folders.
        EXPECT_EQ(file.SharedLibraryLoad(library.c_str(), EOSFILEOPEN_CREATE), EOSSTS_FAILURE);
    }
    ASSERT_EQ(file.SharedLibraryLoad(library.c_str(), EOSFILEOPEN_CREATE, nullptr, OS_LIBRARY_ALTEREDSEARCHPATH),
              EOSSTS_SUCCESS);
    auto needs = reinterpret_cast<int (*)()>(file.SharedLibraryGetProc("NeedsNeighbour", OS_LIBRARY_THIS, 1));
    ASSERT_NE(needs, nullptr);
    // The dependency returns 7 and the library adds 1, so 8 shows that the call went through both.
    EXPECT_EQ(needs(), 8);
}

#if !defined(_WIN32)
namespace {

using testsupport::AsNobody;

// The folder is created inside the same call as the file, so both belong to the other account. An
// error from creating the folder is not checked by itself: copy_file sets ec anew and fails if the
// folder is missing.
bool CopyAsNobody(const fs::path& a_from, const fs::path& a_to) {
    return AsNobody([&] {
        std::error_code ec;
        fs::create_directories(a_to.parent_path(), ec);
        return fs::copy_file(a_from, a_to, ec) && !ec;
    });
}

}  // namespace

// A library another account could have written, or replaced with the
// folder it lies in, is never loaded, whoever names it and however.
TEST_F(LibraryTest, LibrariesOthersCouldWriteAreNeverLoaded) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting as another account needs root";
    // Mode 0755, set next, lets another account pass through to the folders below without being
    // able to change this one.
    testsupport::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const fs::path source = Library("handlers") + ".so";
    const fs::path root = dir.path();
    // The mode is set by a separate chmod because the process's umask would cut it down at
    // creation. Everyone may write here, which lets CopyAsNobody plant its file.
    fs::create_directories(root / "work");
    ::chmod((root / "work").c_str(), 0777);
    // The plant step runs right before its own load, so cases run in table order and a later one
    // may build on files of an earlier one.
    struct Case {
        const char* name;
        std::string load;  // the name given to the load
        bool loads;
        std::function<bool()> plant;
    };
    // The control loads a copy of the same library from a folder only root can write. A refusal in
    // the other rows is thus due to owners, modes or links and not to the library itself.
    const std::vector<Case> cases = {
        {"a folder of ours (the control)", (root / "private" / "lib").string(), true,
         [&] {
             fs::create_directories(root / "private");
             return fs::copy_file(source, root / "private" / "lib.so");
         }},
        {"planted in a writable working folder", "lib/zizod", false,
         [&] {
             // The file lands where "lib/zizod" leads from the work folder once the extension is
             // added, so only the check can stop the load.
             return CopyAsNobody(source, root / "work" / "lib" / "zizod.so");
         }},
        {"a root file in the shared tree", (root / "shared" / "zizod").string(), false,
         [&] {
             fs::create_directories(root / "shared");
             ::chmod((root / "shared").c_str(), 0777);
             // The file itself is root's own, but in a folder with mode 0777 anyone could swap it
             // for another.
             return fs::copy_file(source, root / "shared" / "zizod.so");
         }},
        {"another account's file in a folder of ours", (root / "owned" / "lib").string(), false,
         [&] {
             fs::create_directories(root / "owned");
             fs::copy_file(source, root / "owned" / "lib.so");
             // Here the folder is fine and just the file changes hands: its owner could rewrite it
             // at any time.
             return ::chown((root / "owned" / "lib.so").c_str(), 65534, 65534) == 0;
         }},
        {"a file everyone may write", (root / "open" / "lib").string(), false,
         [&] {
             fs::create_directories(root / "open");
             fs::copy_file(source, root / "open" / "lib.so");
             return ::chmod((root / "open" / "lib.so").c_str(), 0666) == 0;
         }},
        {"a folder of another account's on the way", (root / "theirs" / "inner" / "lib").string(), false,
         [&] {
             fs::create_directories(root / "theirs" / "inner");
             fs::copy_file(source, root / "theirs" / "inner" / "lib.so");
             // Only the outer folder changes owner, while inner and the file stay root's. The
             // check must therefore climb the whole path, since the outer owner could rename inner
             // and put another in its place.
             return ::chown((root / "theirs").c_str(), 65534, 65534) == 0;
         }},
        {"a link of ours into the shared tree", (root / "linked" / "zizod").string(), false,
         [&] {
             fs::create_directories(root / "linked");
             // The link points at the file planted by the shared tree case, so that case must run
             // first. Looking at the link's own folder would find nothing wrong; the check has to
             // follow it to its target.
             fs::create_symlink(root / "shared" / "zizod.so", root / "linked" / "zizod.so");
             return true;
         }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.plant()) << c.name;
        // A new object for each case keeps the library loaded by the control from counting as
        // loaded in the next one.
        COsFile file;
        std::string load = c.load;
        EOSSTS status;
        {
            InFolder here(root / "work");
            status = file.SharedLibraryLoad(load.c_str(), EOSFILEOPEN_CREATE);
        }
        EXPECT_EQ(status, c.loads ? EOSSTS_SUCCESS : EOSSTS_FAILURE) << c.name;
        // A refusal must also leave the object without a module, not just return a failure.
        EXPECT_EQ(file.SharedLibraryIsLoaded(), c.loads) << c.name;
    }
}
#endif

TEST_F(LibraryTest, ExistsChecksTheSystemsExtension) {
    COsFile file;
    EXPECT_TRUE(file.SharedLibraryExists(Library("handlers").c_str()));
    EXPECT_FALSE(file.SharedLibraryExists(Library("nosuch").c_str()));
}

namespace {
// The hook below captures nothing, so its count has to live outside the test.
int s_iPublished = 0;
}

TEST_F(LibraryTest, ArgumentsArePublishedBeforeANewLoadOnly) {
    // The hook is shared by the whole process, so the earlier one is kept and put back at the end.
    OsFileLibraryPublishHook previous = OsFileSetLibraryPublishHook([] { ++s_iPublished; });
    COsFile file;
    s_iPublished = 0;
    ASSERT_EQ(file.SharedLibraryLoad(Library("handlers").c_str(), EOSFILEOPEN_CREATE), EOSSTS_SUCCESS);
    EXPECT_EQ(s_iPublished, 1);
    COsFile attached;
    ASSERT_EQ(attached.SharedLibraryLoad(Library("handlers").c_str(), EOSFILEOPEN_EXISTING), EOSSTS_SUCCESS);
    // Attaching to a library already in the process runs no new load, so the count stays at 1.
    EXPECT_EQ(s_iPublished, 1);
    OsFileSetLibraryPublishHook(previous);
}

// The dispatcher finds its handlers in a library given as the module.
TEST_F(LibraryTest, DispatchWithHandlersFromALibrary) {
    COsFile file;
    ASSERT_EQ(file.SharedLibraryLoad(Library("handlers").c_str(), EOSFILEOPEN_CREATE), EOSSTS_SUCCESS);
    COsXml xml;
    int object = 0;
    // The tag "lib" is tied to the class "Lib", so "lib.OnStart" in the template leads to the
    // handler Lib_OnStart in the library.
    ASSERT_EQ(xml.DispatchAddObject("lib", "Lib", &object), EOSSTS_SUCCESS);
    const char templ[] = "<r enter='lib.OnStart'/>";
    // The length leaves out the terminating null. The module handle makes the handlers come from
    // the library; the same template without it fails below.
    ASSERT_EQ(xml.DispatchLoad(templ, sizeof(templ) - 1, file.m_posfileimpl->m_hLibrary), EOSSTS_SUCCESS);
    EXPECT_EQ(xml.LoadAndDispatch("<r>x</r>", nullptr), EOSSTS_SUCCESS);
    EXPECT_EQ(xml.DispatchLoad(templ), EOSSTS_FAILURE);  // not in this program
}

TEST_F(LibraryTest, MessagesOfEachFailure) {
    COsFile file;
    // Each entry holds a label, the calls to make and the log lines they must produce, in the
    // order of the calls.
    const std::vector<MessageCase> cases = {
        {"alternate without +",
         [&] { EXPECT_EQ(file.SharedLibraryLoad("base", EOSFILEOPEN_CREATE, "_x64"), EOSSTS_FAILURE); },
         {"A Alternate library must started with + sign"}},
        {"no name", [&] { EXPECT_EQ(file.SharedLibraryLoad(nullptr, EOSFILEOPEN_CREATE), EOSSTS_INVALIDARG); },
         {"E a_szLibrary is NULL..."}},
        {"empty name is not the program",
         [&] { EXPECT_EQ(file.SharedLibraryLoad("", EOSFILEOPEN_EXISTING, "+"), EOSSTS_INVALIDARG); },
         {"E a_szLibrary is empty..."}},
        {"mode", [&] { EXPECT_EQ(file.SharedLibraryLoad("x", EOSFILEOPEN_ALWAYS), EOSSTS_INVALIDARG); },
         {"E Unrecognized a_eosfileopen...3"}},
        {"lookups",
         [&] {
             EXPECT_EQ(file.SharedLibraryGetProc(nullptr, OS_LIBRARY_THIS, 1), nullptr);
             EXPECT_EQ(file.SharedLibraryGetProc("x", OS_LIBRARY_THIS, 1), nullptr);
             // Passing the program's own module gets past the check for an open library, so the
             // last three lookups reach the later checks although file never loaded anything.
             void* self = OsFileApplicationModule();
             EXPECT_EQ(file.SharedLibraryGetProc("NoUnderscore", self, 2), nullptr);
             EXPECT_EQ(file.SharedLibraryGetProc("X_Y", self, 4), nullptr);
             // The name is well formed but not exported, so every candidate is tried and the
             // message shows the last one, built from class X and member X_Y.
             EXPECT_EQ(file.SharedLibraryGetProc("X_Y", self, 2), nullptr);
         },
         {"E a_szProcedure is NULL...", "E Must open a library first...",
          "A Badly constructed szProcedure...<NoUnderscore>", "A Unrecognized 4...",
          "A ::GetProcAddress failed...<_ZN1X3X_YEP13OsXmlCallback>"}},
        {"exists",
         [&] {
             EXPECT_FALSE(file.SharedLibraryExists(nullptr));
             EXPECT_FALSE(file.SharedLibraryExists(""));
             EXPECT_FALSE(file.SharedLibraryExists("mylib.dll"));
         },
         {"A a_szFilename is null...", "A a_szFilename is empty...",
          "A badly formed name (don't include the extension!)..."}},
    };
    LogCapture log;
    ExpectEachLogs(log, cases, true);
}

// The companion answers the interface-open task with the log path it
// inherited, and hears the interface-close text when the store goes.
TEST(Companion, AnswersWithWhatItInherited) {
    testsupport::TempDir dir;
    testsupport::EnvGuard env({"ZRN_APPDATADIR", "ZRN_OSSERVICESARGUMENTS", "ZRN_OSSERVICESARGUMENTSUNICODE",
                               "ZIZOD_CLOSED"});
    testsupport::SetEnvVar("ZRN_APPDATADIR", dir.str());
    // Cleared first, so that the value checked at the end can only come from this run.
    testsupport::SetEnvVar("ZIZOD_CLOSED", std::nullopt);
    const std::string document = "<arguments>\n\t<uniquename>zztest</uniquename>\n\t<entity>application</entity>\n"
                                 "</arguments>";
    // Only the pointer is stored, so document has to stay alive until the global is set back to
    // null after the stop.
    g_szOsServicesBuiltinArguments = document.c_str();
    OsServicesStart(nullptr);
    ASSERT_NE(g_poscfg, nullptr);
    const std::string logDirectory = g_poscfg->GetItem(OS_CFGSECTION_MAIN, OS_CFGTAG_LOGDIRECTORY);
    const char* reply = g_poscfg->CompanionInterface();
    ASSERT_NE(reply, nullptr);
    uint64_t replyId = 0;
    EXPECT_TRUE(XmlTaskGetReply(reply, &replyId)) << reply;
    // The library copies the request's task id into its reply, so 1 shows that the reply belongs
    // to the task numbered 1.
    EXPECT_EQ(replyId, 1u);
    EXPECT_NE(std::string(reply).find("<status>success</status>"), std::string::npos);
    // The library takes this path from the environment variable ZRN_OSSERVICESARGUMENTS, so the
    // arguments must have been published there before it was asked.
    EXPECT_NE(std::string(reply).find("<logpath>" + logDirectory + "</logpath>"), std::string::npos) << reply;
    // This compares pointers, not texts: a second call must hand back the very same reply.
    EXPECT_EQ(g_poscfg->CompanionInterface(), reply);
    OsServicesStop();
    g_szOsServicesBuiltinArguments = nullptr;
    // Checked after the stop, because the library sets the variable only when the interface-close
    // text reaches it.
    EXPECT_EQ(testsupport::GetEnvVar("ZIZOD_CLOSED"), std::optional<std::string>("1"));
}
