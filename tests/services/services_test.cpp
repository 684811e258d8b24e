/*
 * Starts and stops the services layer with small built-in documents and checks the process-wide
 * state that results: the singletons, g_osservices, the store's items, the log's level and file
 * name, and the environment. ServicesTest hands a document to OsServicesStart through
 * g_szOsServicesBuiltinArguments and stops the layer again in its destructor; UtilityStartTest
 * builds on it for cases whose paths depend on the module's folder. The remaining cases call the
 * parsing, cleaning and argument functions directly, without a start. Since globals and
 * environment variables carry state from one case to the next, a case that changes them has to put
 * them back.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "os/cfg/cfg.h"
#include "os/cfg/cfg_impl.h"
#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/locale/locale.h"
#include "os/platform/env.h"
#include "os/platform/process.h"
#include "os/services/arguments.h"
#include "os/services/services.h"
#include "os/services/services_state.h"
#include "os/cfg/cfg_parts_impl.h"
#include "os/xml/xml.h"
#include "test_support.h"

namespace {

using testsupport::EnvGuard;
using testsupport::GetEnvVar;
using testsupport::SetEnvVar;

// Starts the layer with a given built-in document and stops it at the end.
class ServicesTest : public ::testing::Test {
protected:
    ServicesTest()
        : m_env({"ZRN_DEBUG", "ZRN_OSSERVICESARGUMENTS", "ZRN_OSSERVICESARGUMENTSUNICODE",
                 "ZRN_OSSERVICESARGUMENTSDISABLED", "ZRN_APPDATADIR", "ZRN_COMPANYNAMESHORT", "ZRN_OVERRIDEINI"}) {
        // Without this, a level set outside the test would show up in the cases that expect the
        // log to be at 0.
        SetEnvVar("ZRN_DEBUG", std::nullopt);
        // Points the machine folder at the temporary directory, so that expected paths can be
        // built from m_dir. The body may use m_dir because members are constructed before it runs.
        SetEnvVar("ZRN_APPDATADIR", m_dir.str());
    }
    // Runs before the members are destroyed, so the layer stops while its directory and document
    // still exist. A test that stopped the layer itself, or never got it started, leaves both
    // pointers null and no second stop is made.
    ~ServicesTest() override {
        if (g_poscfg || g_poslog) OsServicesStop();
        // The global points into m_document, which is about to be destroyed.
        g_szOsServicesBuiltinArguments = nullptr;
    }
    // Keeps a copy in m_document because the global holds only a pointer, and the argument may be
    // a temporary that ends with the call. The copy has to come before c_str(), as assigning can
    // move the string's buffer.
    void Start(const std::string& a_document) {
        m_document = a_document;
        g_szOsServicesBuiltinArguments = m_document.c_str();
        OsServicesStart(nullptr);
    }
    static std::string LogFile() {
        char path[260] = {};
        if (!g_poslog || g_poslog->GetLogFilename(path, sizeof(path)) != EOSSTS_SUCCESS) return "<none>";
        return path;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    testsupport::TempDir m_dir;
    EnvGuard m_env;
    std::string m_document;
};

TEST_F(ServicesTest, ApplicationBecomesEnvironmentOwnerWithAllSingletons) {
    // Leftover text that the start has to replace: further down the same buffer must hold a
    // document naming brevane.
    std::strcpy(g_osservices.szArguments, "<arguments>stale</arguments>");
    Start("<arguments>\n\t<uniquename>brevane</uniquename>\n\t<entity>application</entity>\n</arguments>");
    ASSERT_NE(g_poslog, nullptr);
    ASSERT_NE(g_posmem, nullptr);
    ASSERT_NE(g_poscfg, nullptr);
    ASSERT_NE(g_poslocale, nullptr);
    EXPECT_STREQ(g_osservices.szUniqueName, "brevane");
    EXPECT_TRUE(g_osservices.bEnvironmentOwner);
    EXPECT_EQ(g_poscfg->m_poscfgimpl->m_eoscfgentity, EOSCFGENTITY_APPLICATION);
    EXPECT_STREQ(g_poscfg->m_poscfgimpl->m_szFudge, "brevane");
    // Neither ZRN_DEBUG nor a <loglevel> element is given, which leaves the level at 0.
    EXPECT_EQ(g_poslog->IsEnabled(), 0u);
    // The defaults point the log at the program's log directory.
    std::string expectedLog =
        testsupport::NativePath(m_dir.str() + "/zrn_tamsa/brevane/brevane/log." + g_poscfg->m_poscfgimpl->m_szLogTimeStamp +
                                "/brevane.log");
    EXPECT_EQ(LogFile(), expectedLog);
    // No version information in the program: the zero version.
    const char* expected[] = {"00", "00", "00", "00", "00", "00", "0000"};
    // Items 48 to 54 are major, minor, patch, build, day, month and year, in the order
    // VersionFromTheDocument uses. The year is four digits wide, the others two.
    for (uint32_t i = 0; i < 7; ++i) EXPECT_STREQ(g_poscfg->GetItem(1, 48 + i), expected[i]) << i;
    // The composed children's document names this program.
    EXPECT_NE(std::strstr(g_osservices.szArguments, "<callersuniquename>brevane</callersuniquename>"), nullptr)
        << g_osservices.szArguments;

    // Stopped here rather than in the destructor, so that the cleared pointers and strings can be
    // checked.
    OsServicesStop();
    EXPECT_EQ(g_poslog, nullptr);
    EXPECT_EQ(g_posmem, nullptr);
    EXPECT_EQ(g_poscfg, nullptr);
    EXPECT_EQ(g_poslocale, nullptr);
    EXPECT_FALSE(g_osservices.bEnvironmentOwner);
    EXPECT_STREQ(g_osservices.szUniqueName, "");
    EXPECT_STREQ(g_osservices.szArguments, "");
}

// A program that forgot its built-in document: the start says what is
// missing, on standard error since there is no log yet, and starts nothing.
TEST_F(ServicesTest, WithoutABuiltinDocumentNothingStartsAndTheLineSaysWhatIsMissing) {
    SetEnvVar("ZRN_DEBUG", "1");
    // The cast gives both elements the type const char*; a bare nullptr beside a string literal
    // would leave the list's type undeducible.
    for (const char* document : {static_cast<const char*>(nullptr), ""}) {
        // Set directly because Start goes through a std::string, which can't pass on a null
        // pointer.
        g_szOsServicesBuiltinArguments = document;
        ::testing::internal::CaptureStderr();
        OsServicesStart(nullptr);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err,
                  "OsServicesStart: no built-in arguments document: set g_szOsServicesBuiltinArguments to one with "
                  "<uniquename> and <entity> before the start; nothing was started\n")
            << (document ? "empty" : "null");
        EXPECT_EQ(g_poslog, nullptr);
        EXPECT_EQ(g_posmem, nullptr);
        EXPECT_EQ(g_poscfg, nullptr);
        EXPECT_EQ(g_poslocale, nullptr);
        // An empty directory shows that no log folder or file was made before the start gave up.
        EXPECT_TRUE(std::filesystem::is_empty(m_dir.path()));
        // Stopping what never started is harmless.
        ::testing::internal::CaptureStderr();
        OsServicesStop();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(ServicesTest, EntityTextIsMatchedExactly) {
    // A marker that must survive: with no entity recognised, no document is composed over it.
    std::strcpy(g_osservices.szArguments, "<arguments>kept</arguments>");
    Start("<arguments><uniquename>x</uniquename><entity>Application</entity></arguments>");
    ASSERT_NE(g_poscfg, nullptr);
    // "Application" with a capital A is not "application", so the entity stays NONE and the
    // process does not become environment owner.
    EXPECT_EQ(g_poscfg->m_poscfgimpl->m_eoscfgentity, EOSCFGENTITY_NONE);
    EXPECT_FALSE(g_osservices.bEnvironmentOwner);
    EXPECT_STREQ(g_osservices.szArguments, "<arguments>kept</arguments>");
}

TEST_F(ServicesTest, DebugLevelCombinesEnvironmentAndDocument) {
    SetEnvVar("ZRN_DEBUG", "4");
    // No entity: nothing is composed afterwards that would set the log's level again.
    Start("<arguments><uniquename>x</uniquename><loglevel>1</loglevel></arguments>");
    ASSERT_NE(g_poslog, nullptr);
    // The environment's 4 and the document's 1 share no bit and combine to 5, so losing either one
    // would show.
    EXPECT_EQ(g_poslog->IsEnabled(), 5u);
}

TEST_F(ServicesTest, NonZeroLevelTurnsTheStoreDebugValueOn) {
    SetEnvVar("ZRN_DEBUG", "2");
    Start("<arguments><uniquename>x</uniquename><entity>application</entity></arguments>");
    ASSERT_NE(g_poscfg, nullptr);
    // Item 35 is on or off, not the level itself: level 2 is stored as "1".
    EXPECT_STREQ(g_poscfg->GetItem(1, 35), "1");
}

TEST_F(ServicesTest, TooLongDebugVariableCountsAsUnset) {
    // Seventy sevens would give a nonzero level even if cut short, so the 0 below shows the value
    // is dropped as a whole.
    SetEnvVar("ZRN_DEBUG", std::string(70, '7'));
    Start("<arguments><uniquename>x</uniquename><entity>application</entity></arguments>");
    ASSERT_NE(g_poslog, nullptr);
    EXPECT_EQ(g_poslog->IsEnabled(), 0u);
}

// Parses without starting the layer. The rows fix that _T("...") and CDATA wrappers are removed,
// that null in either case means empty, and that the other words must match exactly:
// OS_MEM_METHOD_MALLOC gives 1 while its lower-case form leaves the default 2, and "TRUE" does not
// count as true. The documents have no <arguments> element around them, so the reader finds the
// tags without it.
TEST(ServicesReadBuiltin, SettingsOfTheDocument) {
    struct Case {
        const char* document;
        const char* logFile;
        const char* logFilter;
        int32_t memoryMethod;
        bool forceSetAccess;
        EOSCFGENTITY entity;
    } cases[] = {
        {"<logfile>_T(\"c:\\x\\run.log\")</logfile>", "c:\\x\\run.log", "", 2, false, EOSCFGENTITY_NONE},
        {"<logfile>null</logfile><logfilter>NULL</logfilter>", "", "", 2, false, EOSCFGENTITY_NONE},
        {"<logfile><![CDATA[/var/log/a b.log]]></logfile><logfilter>coscfg ~cosmem</logfilter>", "/var/log/a b.log",
         "coscfg ~cosmem", 2, false, EOSCFGENTITY_NONE},
        {"<memorymethod>OS_MEM_METHOD_MALLOC</memorymethod><forcesetaccess>true</forcesetaccess><entity>driver</entity>",
         "", "", 1, true, EOSCFGENTITY_DRIVER},
        {"<memorymethod>os_mem_method_malloc</memorymethod><forcesetaccess>TRUE</forcesetaccess><entity>apputility</entity>",
         "", "", 2, false, EOSCFGENTITY_APPUTILITY},
        {"<entity>Application</entity>", "", "", 2, false, EOSCFGENTITY_NONE},
    };
    for (const auto& c : cases) {
        // Fresh for each row, since most rows expect defaults for the elements they leave out and
        // a value from the row before could pass for one.
        OsStartSettings settings;
        OsServicesReadBuiltin(c.document, &settings);
        EXPECT_STREQ(settings.szLogFile, c.logFile) << c.document;
        EXPECT_STREQ(settings.szLogFilter, c.logFilter) << c.document;
        EXPECT_EQ(settings.i32MemoryMethod, c.memoryMethod) << c.document;
        EXPECT_EQ(settings.bForceSetAccess, c.forceSetAccess) << c.document;
        EXPECT_EQ(settings.eoscfgentity, c.entity) << c.document;
    }
    // The parser puts the unique name into the global g_osservices, not into the settings, and no
    // fixture clears it here.
    g_osservices.szUniqueName[0] = '\0';
}

// 100 letters come back as 63 and 400 as 259, one less than 64 and 260, which leaves room for the
// terminating zero. Longer values are shortened, not refused.
TEST(ServicesReadBuiltin, LongValuesAreCutToTheirFields) {
    std::string document = "<uniquename>" + std::string(100, 'u') + "</uniquename><logfile>" + std::string(400, 'p') +
                           "</logfile>";
    OsStartSettings settings;
    OsServicesReadBuiltin(document.c_str(), &settings);
    EXPECT_EQ(std::string(g_osservices.szUniqueName), std::string(63, 'u'));
    EXPECT_EQ(std::string(settings.szLogFile), std::string(259, 'p'));
    g_osservices.szUniqueName[0] = '\0';
}

TEST_F(ServicesTest, VersionFromTheDocument) {
    Start("<arguments><entity>application</entity><version><major>1</major><minor>2</minor><patch></patch>"
          "<build>4</build><day>5</day><month>12</month><year>14</year></version></arguments>");
    ASSERT_NE(g_poscfg, nullptr);
    // Single digits are padded to two places and the year to four, so 1 becomes "01" and 14
    // becomes "0014". An element that is present but empty stays empty and does not turn into
    // "00".
    const char* expected[] = {"01", "02", "", "04", "05", "12", "0014"};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_STREQ(g_poscfg->GetItem(1, 48 + i), expected[i]) << i;
}

TEST_F(ServicesTest, StopRemovesEveryArgumentsVariableInAnyCase) {
    Start("<arguments><uniquename>x</uniquename><entity>application</entity></arguments>");
    // Stop matches by prefix and without regard to case, so names with a thread suffix or any
    // other ending have to go too.
    const char* names[] = {"ZRN_OSSERVICESARGUMENTS", "zrn_osservicesarguments_1_2", "Zrn_OsServicesArgumentsUnicode",
                           "ZRN_OSSERVICESARGUMENTSDISABLED", "ZRN_OSSERVICESARGUMENTS_FFFF"};
    for (const char* name : names) SetEnvVar(name, "<arguments></arguments>");
    // One letter short of the prefix, so it must be left alone.
    SetEnvVar("ZRN_OSSERVICESARGUMENT", "kept: one letter short");
    OsServicesStop();
    for (const char* name : names) EXPECT_FALSE(GetEnvVar(name).has_value()) << name;
    // Goes through the whole environment as well, because a lookup by name could miss a variable
    // whose spelling differs only in case. The prefix is 23 characters long; the kept name has 22,
    // so its entry can't match.
    for (const std::string& entry : osplat::EnvList()) {
        std::string upper = entry.substr(0, 23);
        // toupper is undefined for negative values, which a plain char can hold for bytes above
        // 127.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(upper, "ZRN_OSSERVICESARGUMENTS") << entry;
    }
    EXPECT_EQ(GetEnvVar("ZRN_OSSERVICESARGUMENT"), "kept: one letter short");
    // This name is not in the fixture's guard list, so the test removes it itself.
    SetEnvVar("ZRN_OSSERVICESARGUMENT", std::nullopt);
}

TEST_F(ServicesTest, SecondStartBeginsAfresh) {
    Start("<arguments><uniquename>first</uniquename><entity>application</entity></arguments>");
    OsServicesStop();
    // Has no <uniquename>, so a name surviving from the first start would show as "first". The dll
    // entity becomes environment owner here just as an application does.
    Start("<arguments><entity>dll</entity></arguments>");
    ASSERT_NE(g_poscfg, nullptr);
    EXPECT_STREQ(g_osservices.szUniqueName, "");
    EXPECT_EQ(g_poscfg->m_poscfgimpl->m_eoscfgentity, EOSCFGENTITY_DLL);
    EXPECT_TRUE(g_osservices.bEnvironmentOwner);
}

TEST_F(ServicesTest, UtilityWithoutResolvableDirectoriesStartsNothing) {
    // A machine folder too long to hold makes the directory query fail.
    SetEnvVar("ZRN_APPDATADIR", "/" + std::string(300, 'a'));
    Start("<arguments><uniquename>u</uniquename><entity>utility</entity></arguments>");
    EXPECT_EQ(g_poslog, nullptr);
    EXPECT_EQ(g_posmem, nullptr);
    EXPECT_EQ(g_poscfg, nullptr);
    EXPECT_EQ(g_poslocale, nullptr);
    // The start gives up before it publishes a document for children.
    EXPECT_FALSE(GetEnvVar("ZRN_OSSERVICESARGUMENTS").has_value());
}

// The utility entities place themselves from the arguments document: their
// own, published as owner, or the one inherited from the caller.
class UtilityStartTest : public ServicesTest {
protected:
    // The base constructor has already run, so the guard was handed these names before they are
    // cleared here.
    UtilityStartTest() {
        std::string module;
        osplat::ModulePath(module);
        auto parent = std::filesystem::u8path(module).parent_path().u8string();
        // u8string() returns std::string in C++17 and std::u8string in C++20; copying by iterators
        // compiles with both.
        std::string directory(parent.begin(), parent.end());
        // Fetches the name of the folder the test program lies in, which the layer uses as model.
        // It depends on where the build puts the program, so expected paths are built from it
        // instead of being written out.
        CfgQueryFolders(directory.c_str(), m_folder, sizeof(m_folder), nullptr, 0);
        for (const char* name : {"ZRN_OSSERVICESARGUMENTS", "ZRN_OSSERVICESARGUMENTSUNICODE",
                                 "ZRN_OSSERVICESARGUMENTSDISABLED", "ZRN_COMPANYNAMESHORT"})
            SetEnvVar(name, std::nullopt);
        // The name contains the process and thread ids, so it can't stand in the guard's fixed
        // list and is cleared by hand here and in the destructor.
        OsArgumentsThreadVariable(m_thread, sizeof(m_thread));
        SetEnvVar(m_thread, std::nullopt);
    }
    ~UtilityStartTest() override {
        // Stops the layer before the inherited root is cleared below; the base destructor then
        // finds nothing left to stop.
        if (g_poscfg || g_poslog) OsServicesStop();
        SetEnvVar(m_thread, std::nullopt);
        // The inherited root outlives a stop; the next test starts without one.
        g_osservices.szInheritedRootPath[0] = '\0';
    }
    std::string At(const std::string& a_relative) { return testsupport::NativePath(m_dir.str() + "/" + a_relative); }
    // Takes one element out of a document with the layer's own reader, so a check doesn't depend
    // on the rest of the layout.
    static std::string Tag(const std::string& a_document, const char* a_szOpen, const char* a_szClose) {
        char out[512];
        XmlGetTagText(a_document.c_str(), a_szOpen, a_szClose, out, sizeof(out));
        return out;
    }

    char m_folder[64] = {};
    char m_thread[64] = {};
};

TEST_F(UtilityStartTest, OwnerPublishesItsLogTreeUnderTheMachineFolder) {
    const std::string model = m_folder;
    Start("<arguments><uniquename>tool_x</uniquename><entity>utility</entity></arguments>");
    ASSERT_NE(g_poscfg, nullptr);
    ASSERT_NE(g_poscfg->m_poscfgimpl, nullptr);
    EXPECT_TRUE(g_osservices.bEnvironmentOwner);

    // The children's document: the query's root (no brand below it), the
    // module's folder and "dare".
    std::string published = GetEnvVar("ZRN_OSSERVICESARGUMENTS").value_or("");
    // With the program in a folder bin, this is bin/dare/log under the temporary directory.
    EXPECT_EQ(Tag(published, "<logpath>", "</logpath>"), At(model + "/dare/log")) << published;
    EXPECT_EQ(Tag(published, "<logmodel>", "</logmodel>"), model);
    EXPECT_EQ(Tag(published, "<loglevel>", "</loglevel>"), "0");
    EXPECT_EQ(Tag(published, "<rootpath>", "</rootpath>"), "");
    EXPECT_EQ(Tag(published, "<callersuniquename>", "</callersuniquename>"), "tool_x");
    // The same text is published twice, under the shared name and under the one for this thread.
    EXPECT_EQ(GetEnvVar(m_thread), published);
    // An owner has no caller and stands as its own: its unique name fills the caller's field.
    EXPECT_STREQ(g_osservices.szCallersUniqueName, "tool_x");
    EXPECT_STREQ(g_osservices.szInheritedRootPath, "");

    // The log file sits in its own folder of that tree, which is made.
    const std::string logFolder = At(model + "/dare/log/tool_x");
    // With the program in a folder bin, the file is tool_x/tool_x_bin.log below the log path.
    EXPECT_EQ(LogFile(), logFolder + testsupport::NativePath("/tool_x_" + model + ".log"));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(logFolder)));
    EXPECT_EQ(g_poslog->IsEnabled(), 0u);

    // Normal mode: the instance is the module's folder, under the brand root;
    // the utility's own files go beside its log file.
    EXPECT_STREQ(g_poscfg->GetItem(1, OS_CFGTAG_ROOTPATH), At("zrn_tamsa").c_str());
    EXPECT_STREQ(g_poscfg->GetItem(1, OS_CFGTAG_USERROOTDIRECTORY), At("zrn_tamsa/" + model).c_str());
    EXPECT_STREQ(g_poscfg->GetItem(1, OS_CFGTAG_COMMONDIRECTORY), At("zrn_tamsa/" + model + "/tool").c_str());
    EXPECT_STREQ(g_poscfg->GetItem(1, OS_CFGTAG_USERDIRECTORY), logFolder.c_str());
    EXPECT_STREQ(g_poscfg->GetItem(1, OS_CFGTAG_LOGDIRECTORY), logFolder.c_str());
    EXPECT_STREQ(g_poscfg->GetItem(1, OS_CFGTAG_MODELDIRECTORY), model.c_str());
    EXPECT_STREQ(g_poscfg->GetItem(1, OS_CFGTAG_ZRNLOG), LogFile().c_str());
    // Both ini files lie in the common directory, not beside the log; the apputility below differs
    // in where setup001.ini goes.
    EXPECT_STREQ(g_poscfg->GetItem(1, OS_CFGTAG_CONSTINI), At("zrn_tamsa/" + model + "/tool/tool_x.ini").c_str());
    EXPECT_STREQ(g_poscfg->GetItem(1, OS_CFGTAG_SETUP001INI),
                 At("zrn_tamsa/" + model + "/tool/setup001.ini").c_str());
}

TEST_F(UtilityStartTest, AppUtilityTakesTheCallersTreeAndRoot) {
    // The module's folder, the caller's model mdl, the caller host and the utility tool normally
    // all differ, so each path below shows which source it was built from.
    const std::string model = m_folder;
    const std::string inherited = At("inherited");
    const std::string document = "<arguments>\n\t<rootpath>" + inherited + "</rootpath>\n\t<logpath>" +
                                 At("owner/mdl/dare/log") +
                                 "</logpath>\n\t<logmodel>mdl</logmodel>\n\t<loglevel>9</loglevel>\n\t"
                                 "<callersuniquename>host</callersuniquename>\n</arguments>";
    // Has to be set before the start, which is when the document is inherited.
    SetEnvVar("ZRN_OSSERVICESARGUMENTS", document);
    Start("<arguments><uniquename>tool</uniquename><entity>apputility</entity></arguments>");
    ASSERT_NE(g_poscfg, nullptr);
    ASSERT_NE(g_poscfg->m_poscfgimpl, nullptr);
    EXPECT_FALSE(g_osservices.bEnvironmentOwner);
    EXPECT_EQ(GetEnvVar("ZRN_OSSERVICESARGUMENTS"), document);  // nothing published over it
    EXPECT_STREQ(g_osservices.szCallersUniqueName, "host");
    EXPECT_EQ(std::string(g_osservices.szInheritedRootPath), inherited);
    // The module's folder names the file, not the caller's model.
    EXPECT_EQ(LogFile(), At("owner/mdl/dare/log/tool/tool_" + model + ".log"));
    // ZRN_DEBUG is unset, so the caller's level of 9 applies unchanged.
    EXPECT_EQ(g_poslog->IsEnabled(), 9u);
    // The inherited root is the writeable root as it stands; the shared one
    // stays under the brand.
    EXPECT_STREQ(g_poscfg->GetItem(1, OS_CFGTAG_ROOTPATH), inherited.c_str());
    EXPECT_STREQ(g_poscfg->GetItem(1, OS_CFGTAG_ROOTPATHSHARED), At("zrn_tamsa").c_str());
    // The caller's model follows the inherited root directly, with no brand folder between them.
    EXPECT_STREQ(g_poscfg->GetItem(1, OS_CFGTAG_USERROOTDIRECTORY), (inherited + testsupport::NativePath("/mdl")).c_str());
    // The apputility keeps its setup file in its user folder.
    EXPECT_STREQ(g_poscfg->GetItem(1, OS_CFGTAG_SETUP001INI),
                 At("owner/mdl/dare/log/tool/setup001.ini").c_str());
}

TEST_F(UtilityStartTest, OwnLevelWinsOverTheInheritedOne) {
    SetEnvVar("ZRN_DEBUG", "8");
    SetEnvVar("ZRN_OSSERVICESARGUMENTS", "<arguments><logpath>" + At("o/m/dare/log") +
                                             "</logpath><loglevel>1</loglevel></arguments>");
    Start("<arguments><uniquename>tool</uniquename><entity>apputility</entity></arguments>");
    ASSERT_NE(g_poslog, nullptr);
    // An inherited level is not combined as the built-in document's is: 8 and 1 would make 9, but
    // the utility's own 8 replaces it.
    EXPECT_EQ(g_poslog->IsEnabled(), 8u);
}

struct CleanCase {
    const char* input;
    const char* expected;
};

// An opening _T(" without its end gives an empty value. "0" and null in any case also become
// empty, even inside the wrapper, but only as the whole value: "00" and "NULLX" stay as they are.
TEST(ServicesCleanValue, Table) {
    const CleanCase cases[] = {
        {"_T(\"c:\\x.log\")", "c:\\x.log"}, {"_T(\"\")", ""}, {"_T(\"", ""}, {"_T(\"a", ""},
        {"0", ""}, {"NULL", ""}, {"null", ""}, {"NuLl", ""}, {"_T(\"0\")", ""}, {"00", "00"},
        {"NULLX", "NULLX"}, {"plain", "plain"}, {"", ""},
    };
    for (const auto& c : cases) {
        // Cleaning works in place, so each input is copied into a writable buffer; a new row must
        // fit its 64 bytes with the terminating zero.
        char value[64];
        std::strcpy(value, c.input);
        OsServicesCleanValue(value);
        EXPECT_STREQ(value, c.expected) << c.input;
    }
}

// Works on the environment and g_osservices alone; the layer is never started here.
class ArgumentsTest : public ::testing::Test {
protected:
    ArgumentsTest()
        : m_env({"ZRN_OSSERVICESARGUMENTS", "ZRN_OSSERVICESARGUMENTSUNICODE", "ZRN_OSSERVICESARGUMENTSDISABLED"}) {
        OsArgumentsThreadVariable(m_thread, sizeof(m_thread));
        // The composed document carries the unique name as the caller's, so one left by an earlier
        // test would appear in the expected text.
        g_osservices.szUniqueName[0] = '\0';
        for (const char* name : {"ZRN_OSSERVICESARGUMENTS", "ZRN_OSSERVICESARGUMENTSUNICODE",
                                 "ZRN_OSSERVICESARGUMENTSDISABLED"})
            SetEnvVar(name, std::nullopt);
    }
    // Clears what the guard doesn't cover: the thread's variable, whose name is made at run time,
    // and the global buffer.
    ~ArgumentsTest() override {
        SetEnvVar(m_thread, std::nullopt);
        std::memset(g_osservices.szArguments, 0, sizeof(g_osservices.szArguments));
    }
    char m_thread[64];
    EnvGuard m_env;
};

TEST_F(ArgumentsTest, ComposeWithoutStoreWritesEmptyRootPath) {
    // The root path comes from the store, so an existing store would change the expected text.
    ASSERT_EQ(g_poscfg, nullptr);
    OsArgumentsCompose("L", nullptr, "3", nullptr, nullptr, false, true);
    EXPECT_STREQ(g_osservices.szArguments,
                 "<arguments>\n\t<rootpath></rootpath>\n\t<logpath>L</logpath>\n\t<loglevel>3</loglevel>\n\t"
                 "<callersuniquename></callersuniquename>\n\t<frominterfaceopen>false</frominterfaceopen>\n\t"
                 "<forcesetaccess>true</forcesetaccess>\n</arguments>");
}

// Each step spoils the source that won the step before, so the load has to fall back to the next
// one.
TEST_F(ArgumentsTest, LoadPrefersThreadThenSharedThenUnicode) {
    SetEnvVar("ZRN_OSSERVICESARGUMENTS", "<arguments>shared</arguments>");
    SetEnvVar(m_thread, "<arguments>thread</arguments>");
    OsArgumentsLoadInherited();
    EXPECT_STREQ(g_osservices.szArguments, "<arguments>thread</arguments>");

    // Without the closing tag the thread's text is not a document, so the shared one is taken.
    SetEnvVar(m_thread, "<arguments> without its end");
    OsArgumentsLoadInherited();
    EXPECT_STREQ(g_osservices.szArguments, "<arguments>shared</arguments>");

    // Now neither source is complete and the third is unset. The buffer must end up empty rather
    // than keep "shared" from the load before.
    SetEnvVar("ZRN_OSSERVICESARGUMENTS", "<arguments>");
    OsArgumentsLoadInherited();
    EXPECT_STREQ(g_osservices.szArguments, "");

    SetEnvVar("ZRN_OSSERVICESARGUMENTSUNICODE", "<arguments>wide</arguments>");
    OsArgumentsLoadInherited();
    EXPECT_STREQ(g_osservices.szArguments, "<arguments>wide</arguments>");
}

TEST_F(ArgumentsTest, DisabledWithdrawsEverything) {
    // Only the first character counts, whatever follows it.
    for (const std::string& value : {std::string("1"), std::string("1x"), "1" + std::string(40, 'y')}) {
        // Set again for each value, because the load removes all four variables, the disabling one
        // included.
        SetEnvVar("ZRN_OSSERVICESARGUMENTS", "<arguments>shared</arguments>");
        SetEnvVar("ZRN_OSSERVICESARGUMENTSUNICODE", "<arguments>shared</arguments>");
        SetEnvVar(m_thread, "<arguments>thread</arguments>");
        SetEnvVar("ZRN_OSSERVICESARGUMENTSDISABLED", value);
        OsArgumentsLoadInherited();
        EXPECT_STREQ(g_osservices.szArguments, "") << value;
        for (const std::string& name :
             {std::string("ZRN_OSSERVICESARGUMENTS"), std::string("ZRN_OSSERVICESARGUMENTSUNICODE"),
              std::string("ZRN_OSSERVICESARGUMENTSDISABLED"), std::string(m_thread)})
            EXPECT_FALSE(GetEnvVar(name).has_value()) << value << " " << name;
    }
    SetEnvVar("ZRN_OSSERVICESARGUMENTS", "<arguments>shared</arguments>");
    // Starts with 0, so the ones after it don't disable anything, and the variable itself is left
    // in place.
    SetEnvVar("ZRN_OSSERVICESARGUMENTSDISABLED", "0" + std::string(40, '1'));
    OsArgumentsLoadInherited();
    EXPECT_STREQ(g_osservices.szArguments, "<arguments>shared</arguments>");
    EXPECT_TRUE(GetEnvVar("ZRN_OSSERVICESARGUMENTSDISABLED").has_value());
}

TEST_F(ArgumentsTest, OversizedVariableIsNotInherited) {
    // A complete document of 3023 characters, 3000 and the two tags. It is refused as a whole, not
    // cut to the buffer's size.
    SetEnvVar("ZRN_OSSERVICESARGUMENTS", "<arguments>" + std::string(3000, 'x') + "</arguments>");
    OsArgumentsLoadInherited();
    EXPECT_EQ(std::strlen(g_osservices.szArguments), 0u);
}

TEST(ArgumentsNames, ThreadVariableUsesLowerCaseHex) {
    char name[64];
    // The ids are written without 0x or leading zeros, so 0x3c becomes "3c".
    OsArgumentsThreadVariableFor(0x1a2b, 0x3c, name, sizeof(name));
    EXPECT_STREQ(name, "ZRN_OSSERVICESARGUMENTS_1a2b_3c");
    OsArgumentsThreadVariable(name, sizeof(name));
    char expected[64];
    // The casts make the ids fit %llx whatever integer types the platform functions return.
    std::snprintf(expected, sizeof(expected), "ZRN_OSSERVICESARGUMENTS_%llx_%llx",
                  static_cast<unsigned long long>(osplat::ProcessId()), static_cast<unsigned long long>(osplat::ThreadId()));
    EXPECT_STREQ(name, expected);
}

}  // namespace
