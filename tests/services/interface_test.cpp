#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "os/cfg/cfg_parts_impl.h"
#include "os/platform/process.h"
#include "os/services/arguments.h"
#include "os/services/services_state.h"
#include "os/xml/xml.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EnvGuard;
using testsupport::GetEnvVar;
using testsupport::NativePath;
using testsupport::SetEnvVar;

// A host opens a library of the family: the program's folder and the one
// above it name the log tree right under the machine folder; the brand plays
// no part in it.
class InterfaceOpenTest : public ::testing::Test {
protected:
    InterfaceOpenTest()
        : m_env({"ZRN_APPDATADIR", "ZRN_COMPANYNAMESHORT", "ZRN_OSSERVICESARGUMENTS", "ZRN_OSSERVICESARGUMENTSUNICODE"}) {
        SetEnvVar("ZRN_APPDATADIR", m_appdata.str());
        SetEnvVar("ZRN_COMPANYNAMESHORT", std::nullopt);
        SetEnvVar("ZRN_OSSERVICESARGUMENTS", std::nullopt);
        SetEnvVar("ZRN_OSSERVICESARGUMENTSUNICODE", std::nullopt);
        std::string module;
        osplat::ModulePath(module);
        auto parent = fs::u8path(module).parent_path().u8string();
        std::string directory(parent.begin(), parent.end());
        CfgQueryFolders(directory.c_str(), m_folder, sizeof(m_folder), m_parent, sizeof(m_parent));
        Reset();
    }
    ~InterfaceOpenTest() override {
        OsArgumentsWithdraw();
        Reset();
    }
    static void Reset() {
        std::memset(g_osservices.szArguments, 0, sizeof(g_osservices.szArguments));
        g_osservices.bEnvironmentOwner = false;
        g_osservices.szUniqueName[0] = '\0';
    }
    static std::string Tag(const char* a_szOpen, const char* a_szClose) {
        std::string value = GetEnvVar("ZRN_OSSERVICESARGUMENTS").value_or("");
        char out[512];
        XmlGetTagText(value.c_str(), a_szOpen, a_szClose, out, sizeof(out));
        return out;
    }
    std::string CallerFolder(const std::string& a_caller) {
        return NativePath(m_appdata.str() + "/" + m_parent + "/" + m_folder + "/" + a_caller);
    }

    testsupport::TempDir m_appdata;
    EnvGuard m_env;
    char m_folder[64] = {};
    char m_parent[64] = {};
};

TEST_F(InterfaceOpenTest, PublishesTheLogTreeOfTheCaller) {
    for (const char* brand : {"", "Acme"}) {
        OsArgumentsWithdraw();
        Reset();
        SetEnvVar("ZRN_OSSERVICESARGUMENTS", std::nullopt);
        SetEnvVar("ZRN_COMPANYNAMESHORT", *brand ? std::optional<std::string>(brand) : std::nullopt);
        OsArgumentsInterfaceOpen("<interfaceopen></interfaceopen><callername>host</callername><logging>on</logging>");
        EXPECT_TRUE(g_osservices.bEnvironmentOwner) << brand;
        EXPECT_EQ(Tag("<loglevel>", "</loglevel>"), "1") << brand;
        EXPECT_EQ(Tag("<logmodel>", "</logmodel>"), m_folder) << brand;
        EXPECT_EQ(Tag("<frominterfaceopen>", "</frominterfaceopen>"), "true") << brand;
        EXPECT_EQ(Tag("<rootpath>", "</rootpath>"), NativePath(m_appdata.str() + "/zrn_tamsa")) << brand;
        std::string logPath = Tag("<logpath>", "</logpath>");
        EXPECT_EQ(logPath.rfind(CallerFolder("host") + NativePath("/log."), 0), 0u) << brand << " " << logPath;
    }
}

TEST_F(InterfaceOpenTest, LoggingLevels) {
    struct {
        const char* request;
        const char* level;
    } cases[] = {
        {"<interfaceopen></interfaceopen><logging>on</logging>", "1"},
        {"<interfaceopen></interfaceopen><logging>on</logging><logginglevel>6</logginglevel>", "6"},
        {"<interfaceopen></interfaceopen><logging>off</logging><logginglevel>7</logginglevel>", "0"},
        {"<interfaceopen></interfaceopen><logginglevel>3</logginglevel>", "3"},
        {"<interfaceopen></interfaceopen>", "0"},
    };
    for (const auto& c : cases) {
        OsArgumentsWithdraw();
        Reset();
        SetEnvVar("ZRN_OSSERVICESARGUMENTS", std::nullopt);
        OsArgumentsInterfaceOpen(c.request);
        EXPECT_EQ(Tag("<loglevel>", "</loglevel>"), c.level) << c.request;
    }
}

TEST_F(InterfaceOpenTest, ConstantFileDebugValueWins) {
    fs::create_directories(fs::u8path(CallerFolder("dare")));
    std::ofstream(fs::u8path(CallerFolder("dare") + NativePath("/const.ini"))) << "[dsIdentity]\r\nDEBUG=4\r\n";
    for (const char* request : {"<interfaceopen></interfaceopen><logging>on</logging>",
                                "<interfaceopen></interfaceopen><logging>off</logging><logginglevel>7</logginglevel>"}) {
        OsArgumentsWithdraw();
        Reset();
        SetEnvVar("ZRN_OSSERVICESARGUMENTS", std::nullopt);
        OsArgumentsInterfaceOpen(request);
        EXPECT_EQ(Tag("<loglevel>", "</loglevel>"), "4") << request;
    }
}

TEST_F(InterfaceOpenTest, KeepsInheritingUnlessAskedNotTo) {
    const std::string inherited = "<arguments><loglevel>9</loglevel></arguments>";
    SetEnvVar("ZRN_OSSERVICESARGUMENTS", inherited);
    OsArgumentsInterfaceOpen("<interfaceopen></interfaceopen><logging>on</logging>");
    EXPECT_FALSE(g_osservices.bEnvironmentOwner);
    EXPECT_EQ(GetEnvVar("ZRN_OSSERVICESARGUMENTS"), inherited);

    OsArgumentsInterfaceOpen("<interfaceopen></interfaceopen><inherit>FALSE</inherit><logging>on</logging>");
    EXPECT_TRUE(g_osservices.bEnvironmentOwner);
    EXPECT_EQ(Tag("<loglevel>", "</loglevel>"), "1");

    Reset();
    OsArgumentsInterfaceOpen("<logging>on</logging>");  // not an interface-open request
    EXPECT_FALSE(g_osservices.bEnvironmentOwner);
}

}  // namespace
