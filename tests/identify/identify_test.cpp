/*
 * Tests the version search, the version comparison and the item getters of os/system/identify.h.
 * For the first two, a test describes an invented system in the shared s_system and passes
 * FakeVerify, which answers one yes-or-no question about one field at a time, so the code under
 * test has to work out whole versions from single answers. Since s_system outlives each test, it
 * is cleared before a new system is described. The getter test uses no fake: it reads the running
 * machine and resets the identified state before and after.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "os/system/identify.h"
#include "os/platform/path.h"

#ifdef __linux__
#include <sys/utsname.h>
#endif

namespace {

// The system a fake verifier answers for.
osplat::OsVersionRecord s_system;
int s_calls = 0;

// The system's value stands on the left: for a system at 6, asking 5 with a condition other than
// equal gives true, while asking 6 gives false because the comparison is strict.
template <typename T>
bool Holds(T a_system, T a_asked, uint8_t a_u8Condition) {
    return a_u8Condition == osplat::VER_COND_EQUAL ? a_system == a_asked : a_system > a_asked;
}

// Each case is a single bit, so a mask with several bits joined falls to the default and gets
// false. The search and the comparison must therefore ask field by field.
bool FakeVerify(const osplat::OsVersionRecord* a_p, uint32_t a_u32Bit, uint8_t a_u8Condition) {
    ++s_calls;
    switch (a_u32Bit) {
        case osplat::VER_PLATFORMID_BIT: return Holds(s_system.dwPlatformId, a_p->dwPlatformId, a_u8Condition);
        case osplat::VER_MAJORVERSION_BIT: return Holds(s_system.dwMajorVersion, a_p->dwMajorVersion, a_u8Condition);
        case osplat::VER_MINORVERSION_BIT: return Holds(s_system.dwMinorVersion, a_p->dwMinorVersion, a_u8Condition);
        case osplat::VER_BUILDNUMBER_BIT: return Holds(s_system.dwBuildNumber, a_p->dwBuildNumber, a_u8Condition);
        case osplat::VER_SERVICEPACKMAJOR_BIT:
            return Holds(s_system.wServicePackMajor, a_p->wServicePackMajor, a_u8Condition);
        case osplat::VER_SERVICEPACKMINOR_BIT:
            return Holds(s_system.wServicePackMinor, a_p->wServicePackMinor, a_u8Condition);
        // The suite mask is compared as a whole number, not bit by bit, so a search by greater and
        // equal can recover it like the other fields.
        case osplat::VER_SUITENAME_BIT: return Holds(s_system.wSuiteMask, a_p->wSuiteMask, a_u8Condition);
        case osplat::VER_PRODUCT_TYPE_BIT: return Holds(s_system.wProductType, a_p->wProductType, a_u8Condition);
        default: return false;
    }
}

// The first seven fields describe the system and the rest is what must come back: name and ordinal
// from OsNameFromVersion, found as the search's result, servicePack as the text in szCSDVersion.
struct VersionCase {
    uint32_t platform, major, minor, build;
    uint16_t spMajor, suite;
    uint8_t product;
    const char* name;
    int32_t ordinal;
    int32_t found;
    const char* servicePack;
};

TEST(Identify, BisectionAndNameTable) {
    // The product type splits equal versions: 6.0 is WinVista with product 1 and Win2008 with
    // product 3. Versions without a name of their own get ordinal 1 and a name built from two
    // digits each for major and minor: 10.0 gives WinNT1000, and 4.10 on platform 1 gives
    // WinXX0410. Minor 5 under major 6 is named like minor 3. The last row drives the search to
    // very large values.
    const VersionCase cases[] = {
        {2, 4, 0, 1381, 6, 0, 1, "WinNT", 6, 1, "Service Pack 6"},
        {2, 5, 0, 2195, 4, 0, 1, "Win2K", 7, 1, "Service Pack 4"},
        {2, 5, 1, 2600, 3, 0x100, 1, "WinXP", 8, 1, "Service Pack 3"},
        {2, 6, 0, 6002, 2, 0, 1, "WinVista", 10, 1, "Service Pack 2"},
        {2, 6, 0, 6002, 0, 0x10, 3, "Win2008", 11, 1, ""},
        {2, 6, 1, 7601, 1, 0, 1, "Win7", 12, 1, "Service Pack 1"},
        {2, 6, 1, 7601, 0, 0, 2, "Win2008R2", 13, 1, ""},
        {2, 6, 2, 9200, 0, 0, 1, "Win8", 14, 1, ""},
        {2, 6, 2, 9200, 0, 0, 3, "Win2012", 15, 1, ""},
        {2, 6, 3, 9600, 0, 0, 1, "Win8.1", 16, 1, ""},
        {2, 6, 3, 9600, 0, 0, 3, "Win2012R2", 17, 1, ""},
        {2, 6, 5, 9600, 0, 0, 3, "Win2012R2", 17, 1, ""},
        {2, 10, 0, 19045, 0, 0, 1, "WinNT1000", 1, 1, ""},
        {1, 4, 10, 2222, 0, 0, 0, "WinXX0410", 1, 1, ""},
        {2, 0xF0000000u, 0, 0xFFFFFFFEu, 0xFFFF, 0xFFFF, 0xFF, "WinNT-2680", 1, 1, "Service Pack 65535"},
    };
    for (const auto& c : cases) {
        s_system = osplat::OsVersionRecord{};
        s_system.dwPlatformId = c.platform;
        s_system.dwMajorVersion = c.major;
        s_system.dwMinorVersion = c.minor;
        s_system.dwBuildNumber = c.build;
        s_system.wServicePackMajor = c.spMajor;
        s_system.wSuiteMask = c.suite;
        s_system.wProductType = c.product;
        osplat::OsVersionRecord record;
        // A field that the search forgets to write then shows up as 0x55 bytes instead of passing
        // by chance as zero.
        std::memset(&record, 0x55, sizeof(record));
        EXPECT_EQ(GetVersionByBisection(&record, FakeVerify), c.found) << c.name;
        EXPECT_EQ(record.dwOSVersionInfoSize, 156u);
        EXPECT_EQ(record.dwPlatformId, c.platform);
        EXPECT_EQ(record.dwMajorVersion, c.major);
        EXPECT_EQ(record.dwMinorVersion, c.found ? c.minor : 0u);
        EXPECT_EQ(record.dwBuildNumber, c.build);
        EXPECT_EQ(record.wServicePackMajor, c.spMajor);
        EXPECT_EQ(record.wSuiteMask, c.suite);
        EXPECT_EQ(record.wProductType, c.product);
        // The text follows the major service pack number: 6 gives "Service Pack 6", and 0 gives an
        // empty string.
        EXPECT_STREQ(record.szCSDVersion, c.servicePack);
        // Names are compared for majors below 100 only, so the name in the last row serves just as
        // a label for failures.
        if (c.major < 100) {
            char name[260];
            EXPECT_EQ(OsNameFromVersion(&record, name, sizeof(name)), c.ordinal) << c.name;
            EXPECT_STREQ(name, c.name);
        }
    }
}

// Where the system's minors stop at 16, 6.17 is not found (minor 0, result 0);
// where a kernel's minor grows past it (6.18), every minor is found.
TEST(Identify, MinorVersionsUpToTheSystemsCeiling) {
    const uint32_t ceiling = osplat::MinorVersionCeiling();
    // With a ceiling of 16, the first value sits on the edge and is found, while 17, 18 and 255
    // lie beyond it. With the full 32-bit ceiling all four are found.
    for (uint32_t minor : {16u, 17u, 18u, 255u}) {
        s_system = osplat::OsVersionRecord{};
        s_system.dwPlatformId = 2;
        s_system.dwMajorVersion = 6;
        s_system.dwMinorVersion = minor;
        s_system.dwBuildNumber = 1;
        s_system.wProductType = 1;
        osplat::OsVersionRecord record;
        const int32_t found = minor <= ceiling ? 1 : 0;
        EXPECT_EQ(GetVersionByBisection(&record, FakeVerify), found) << minor;
        EXPECT_EQ(record.dwMinorVersion, found ? minor : 0u) << minor;
        // The build must be right even when the minor was not found, so the search has to go on to
        // the later fields after a miss.
        EXPECT_EQ(record.dwBuildNumber, 1u) << minor;
    }
    if (OsPathSeparator() == '/') EXPECT_EQ(ceiling, 0xFFFFFFFFu);
    else EXPECT_EQ(ceiling, 16u);
}

// The result is 0 when the first set of conditions holds, 1 when only the second does, and -1 when
// neither does.
TEST(Identify, ThreeWayComparison) {
    s_system = osplat::OsVersionRecord{};
    s_system.dwPlatformId = 2;
    s_system.dwMajorVersion = 6;
    s_system.dwMinorVersion = 1;
    osplat::OsVersionRecord asked{};
    asked.dwMajorVersion = 6;
    // Conditions are packed three bits to a field, and the major version's group starts at bit 3.
    // Within a group 1 means equal, 3 greater or equal, and 4 less.
    const uint64_t equal = 1ULL << 3, greaterEqual = 3ULL << 3, less = 4ULL << 3;
    EXPECT_EQ(OsVersionCompare(&asked, osplat::VER_MAJORVERSION_BIT, equal, less, FakeVerify), 0);
    asked.dwMajorVersion = 5;
    // The system is 6 and 5 is asked: equal fails, but greater or equal holds, which gives 1.
    // Asking 7 below fails both.
    EXPECT_EQ(OsVersionCompare(&asked, osplat::VER_MAJORVERSION_BIT, equal, greaterEqual, FakeVerify), 1);
    asked.dwMajorVersion = 7;
    EXPECT_EQ(OsVersionCompare(&asked, osplat::VER_MAJORVERSION_BIT, equal, greaterEqual, FakeVerify), -1);
}

// Major, minor and service pack compare as one version; other fields alone.
TEST(Identify, VersionFieldsCompareTogether) {
    using osplat::VER_MAJORVERSION_BIT;
    using osplat::VER_MINORVERSION_BIT;
    using osplat::VER_SERVICEPACKMAJOR_BIT;
    using osplat::VER_PLATFORMID_BIT;
    // Each group starts at three times the index of its field's bit: minor at 0, major at 3,
    // platform at 9, major service pack at 15.
    const uint64_t geMajor = 3ULL << 3, geMinor = 3ULL << 0, geSp = 3ULL << 15, ltMajor = 4ULL << 3,
                   ltMinor = 4ULL << 0, eqPlatform = 1ULL << 9;
    const uint32_t version = VER_MAJORVERSION_BIT | VER_MINORVERSION_BIT;
    // The rows are chosen so that comparing field by field would go wrong. For ">= 6.1" on 10.0
    // the minor alone, 0 against 1, would fail, yet the larger major settles it. Likewise 6.2
    // without a service pack passes ">= 6.1 sp1", since the minor decides first.
    struct {
        uint32_t sysMajor, sysMinor, sysSp, askMajor, askMinor, askSp;
        uint32_t mask;
        uint64_t conditions;
        int32_t expected;
    } cases[] = {
        {10, 0, 0, 6, 1, 0, version, geMajor | geMinor, 0},   // ">= 6.1" on 10.0
        {6, 1, 0, 6, 1, 0, version, geMajor | geMinor, 0},    // equal
        {6, 0, 2, 6, 1, 0, version, geMajor | geMinor, -1},   // 6.0 is below 6.1
        {6, 1, 0, 6, 1, 1, version | VER_SERVICEPACKMAJOR_BIT, geMajor | geMinor | geSp, -1},
        {6, 2, 0, 6, 1, 1, version | VER_SERVICEPACKMAJOR_BIT, geMajor | geMinor | geSp, 0},
        {5, 2, 0, 6, 1, 0, version, ltMajor | ltMinor, 0},    // "< 6.1" on 5.2
        {6, 2, 0, 6, 1, 0, version, ltMajor | ltMinor, -1},
        {10, 0, 0, 6, 1, 0, version | VER_PLATFORMID_BIT, geMajor | geMinor | eqPlatform, 0},
    };
    for (const auto& c : cases) {
        s_system = osplat::OsVersionRecord{};
        s_system.dwPlatformId = 2;
        s_system.dwMajorVersion = c.sysMajor;
        s_system.dwMinorVersion = c.sysMinor;
        s_system.wServicePackMajor = static_cast<uint16_t>(c.sysSp);
        osplat::OsVersionRecord asked{};
        asked.dwPlatformId = 2;
        asked.dwMajorVersion = c.askMajor;
        asked.dwMinorVersion = c.askMinor;
        asked.wServicePackMajor = static_cast<uint16_t>(c.askSp);
        // The second set of conditions is 0, so a version that fails the first comes back as -1
        // and not as 1.
        EXPECT_EQ(OsVersionCompare(&asked, c.mask, c.conditions, 0, FakeVerify), c.expected)
            << c.sysMajor << "." << c.sysMinor << " sp" << c.sysSp << " asked " << c.askMajor << "." << c.askMinor
            << " sp" << c.askSp;
    }
    // The platform differs: the version alone does not make it hold.
    s_system.dwPlatformId = 1;
    // s_system still holds 10.0 from the last row, so ">= 6.1" is met and only the platform, 1
    // against 2, can cause the -1.
    osplat::OsVersionRecord asked{};
    asked.dwPlatformId = 2;
    asked.dwMajorVersion = 6;
    asked.dwMinorVersion = 1;
    EXPECT_EQ(OsVersionCompare(&asked, version | VER_PLATFORMID_BIT, geMajor | geMinor | eqPlatform, 0, FakeVerify), -1);
}

TEST(Identify, GettersServeTheirItemsOnly) {
    // No identify call follows the reset, yet the item read below must say that the system is
    // identified.
    OsIdentifyReset();
    int32_t count = GetInfoInt(OS_CFGINFO_CPU_TOTAL, 0);
    ASSERT_GT(count, 0);
    EXPECT_EQ(GetInfoInt(OS_CFGINFO_OS_IDENTIFIED, 0), 1);
    EXPECT_EQ(GetInfoInt64(OS_CFGINFO_CPU_TOTAL, 0), count);
    EXPECT_EQ(GetInfoInt(OS_CFGINFO_CPU_MHZ, count), 0);                       // index not below the count
    EXPECT_EQ(GetInfoString(OS_CFGINFO_OS_NAMESTRING, count), nullptr);
    EXPECT_EQ(GetInfoInt(OS_CFGINFO_CPU_IS_SSSE3, 0), 0);                      // not an integer item
    EXPECT_EQ(GetInfoFlag(OS_CFGINFO_OS_ORDINAL, 0), 0);                       // not a flag item
    EXPECT_EQ(GetInfoString(OS_CFGINFO_CPU_TOTAL, 0), nullptr);                // not a string item
    // The 64-bit getter serves flags as well as integers, unlike the 32-bit one, which gave 0 for
    // this same item above.
    EXPECT_EQ(GetInfoInt64(OS_CFGINFO_CPU_IS_SSSE3, 0), GetInfoFlag(OS_CFGINFO_CPU_IS_SSSE3, 0));
    EXPECT_GT(GetInfoInt64(OS_CFGINFO_MEM_TOTALPHYSICAL, 0), 0);
    EXPECT_EQ(GetInfoInt(OS_CFGINFO_CPU_PROCESSBITS, 0), static_cast<int32_t>(sizeof(void*) * 8));
    EXPECT_EQ(GetInfoInt(OS_CFGINFO_CPU_MACHINEBITS, 0), 64);
    EXPECT_GE(OsCoreCount(), 1);
    std::string version = GetInfoString(OS_CFGINFO_OS_VERSIONSTRING, 0);
    EXPECT_GE(version.size(), 4u);
    // The integer form is the version text read as a decimal number, so "0608" becomes 608; the
    // leading zero does not make it octal.
    EXPECT_EQ(GetInfoInt(OS_CFGINFO_OS_KERNELVERSIONSTRING, 0), std::stoi(version));
    if (count > 1) {
        EXPECT_STREQ(GetInfoString(OS_CFGINFO_CPU_VENDORSTRING, count - 1), GetInfoString(OS_CFGINFO_CPU_VENDORSTRING, 0));
    }
#ifdef __linux__
    // The real values, not a fake source: the kernel's own release.
    struct utsname uts;
    ASSERT_EQ(uname(&uts), 0);
    unsigned major = 0, minor = 0, patch = 0;
    // Two numbers are enough: a release without a third one leaves patch at 0.
    ASSERT_GE(std::sscanf(uts.release, "%u.%u.%u", &major, &minor, &patch), 2) << uts.release;
    char expected[32];
    std::snprintf(expected, sizeof(expected), "%02u%02u", major, minor);
    EXPECT_EQ(version, expected) << uts.release;
    osplat::OsVersionRecord real;
    // With no verifier passed, the search asks the real system, and the kernel's patch number must
    // come back as the build.
    EXPECT_EQ(GetVersionByBisection(&real), 1);
    EXPECT_EQ(real.dwMajorVersion, major);
    EXPECT_EQ(real.dwMinorVersion, minor);
    EXPECT_EQ(real.dwBuildNumber, patch);
    // The record is compared with the system it was just read from, asking for equal major and
    // equal minor, so the first conditions hold and give 0.
    EXPECT_EQ(OsVersionCompare(&real, osplat::VER_MAJORVERSION_BIT | osplat::VER_MINORVERSION_BIT,
                               (1ULL << 3) | (1ULL << 0), 0),
              0);
#endif
    if (OsPathSeparator() == '/') {
        EXPECT_STREQ(GetInfoString(OS_CFGINFO_OS_NAMESTRING, 0), "Linux");
        EXPECT_EQ(GetInfoInt(OS_CFGINFO_OS_ORDINAL, 0), 1);
    }
    OsIdentifyReset();
}

}  // namespace
