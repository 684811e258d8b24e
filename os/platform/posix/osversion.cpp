/*
 * Answers version questions by comparing one field of a caller's record with the same field of a
 * record built from uname. The system record is built on the first check and reused for the life
 * of the process, so later checks cost no system call. Each check covers a single field and gives
 * a plain yes or no.
 */
#include "os/platform/osversion.h"

#include <sys/utsname.h>

#include <cstdio>

namespace osplat {

namespace {

// The kernel's version as the record a Windows system would verify against.
OsVersionRecord KernelRecord() {
    // Zeroed first: the service pack and suite fields stay zero, and so do the version numbers
    // when uname fails.
    OsVersionRecord record{};
    record.dwPlatformId = 2;
    record.wProductType = 1;
    struct utsname name;
    if (::uname(&name) == 0) {
        unsigned major = 0, minor = 0, patch = 0;
        // Reading stops at the first text that does not fit: "6.8.0-45-generic" gives 6, 8 and 0,
        // while "6.8" leaves the patch at its preset 0.
        std::sscanf(name.release, "%u.%u.%u", &major, &minor, &patch);
        record.dwMajorVersion = major;
        record.dwMinorVersion = minor;
        record.dwBuildNumber = patch;
    }
    return record;
}

template <typename T>
bool Compare(T a_system, T a_asked, uint8_t a_u8Condition) {
    return a_u8Condition == VER_COND_EQUAL ? a_system == a_asked : a_system > a_asked;
}

}  // namespace

// The type must be exactly one bit, since a combination matches no case and yields false. The
// record is read without a null check.
bool VerifyVersionField(const OsVersionRecord* a_precord, uint32_t a_u32TypeBit, uint8_t a_u8Condition) {
    static const OsVersionRecord system = KernelRecord();
    switch (a_u32TypeBit) {
        case VER_MINORVERSION_BIT: return Compare(system.dwMinorVersion, a_precord->dwMinorVersion, a_u8Condition);
        case VER_MAJORVERSION_BIT: return Compare(system.dwMajorVersion, a_precord->dwMajorVersion, a_u8Condition);
        case VER_BUILDNUMBER_BIT: return Compare(system.dwBuildNumber, a_precord->dwBuildNumber, a_u8Condition);
        case VER_PLATFORMID_BIT: return Compare(system.dwPlatformId, a_precord->dwPlatformId, a_u8Condition);
        case VER_SERVICEPACKMINOR_BIT: return Compare(system.wServicePackMinor, a_precord->wServicePackMinor, a_u8Condition);
        case VER_SERVICEPACKMAJOR_BIT: return Compare(system.wServicePackMajor, a_precord->wServicePackMajor, a_u8Condition);
        case VER_SUITENAME_BIT: return Compare(system.wSuiteMask, a_precord->wSuiteMask, a_u8Condition);
        case VER_PRODUCT_TYPE_BIT: return Compare(system.wProductType, a_precord->wProductType, a_u8Condition);
        default: return false;
    }
}

uint32_t MinorVersionCeiling() { return 0xFFFFFFFFu; }

const char* OsFamilyName() { return "Linux"; }

}  // namespace osplat
