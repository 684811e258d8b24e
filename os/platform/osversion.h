// Version verification, the primitive the OS identification bisects against.
#pragma once
#include <cstdint>

namespace osplat {

// Laid out as the Win32 OSVERSIONINFOEXA record (156 bytes).
struct OsVersionRecord {
    uint32_t dwOSVersionInfoSize;
    uint32_t dwMajorVersion;
    uint32_t dwMinorVersion;
    uint32_t dwBuildNumber;
    uint32_t dwPlatformId;
    char szCSDVersion[128];
    uint16_t wServicePackMajor;
    uint16_t wServicePackMinor;
    uint16_t wSuiteMask;
    uint8_t wProductType;
    uint8_t wReserved;
};
static_assert(sizeof(OsVersionRecord) == 156, "must match OSVERSIONINFOEXA");

// Field bits and conditions, numbered as VerifyVersionInfo numbers them.
constexpr uint32_t VER_MINORVERSION_BIT = 0x1;
constexpr uint32_t VER_MAJORVERSION_BIT = 0x2;
constexpr uint32_t VER_BUILDNUMBER_BIT = 0x4;
constexpr uint32_t VER_PLATFORMID_BIT = 0x8;
constexpr uint32_t VER_SERVICEPACKMINOR_BIT = 0x10;
constexpr uint32_t VER_SERVICEPACKMAJOR_BIT = 0x20;
constexpr uint32_t VER_SUITENAME_BIT = 0x40;
constexpr uint32_t VER_PRODUCT_TYPE_BIT = 0x80;
constexpr uint8_t VER_COND_EQUAL = 1;
constexpr uint8_t VER_COND_GREATER = 2;

// True when the system's value of the one field a_u32TypeBit names relates
// to the record's value by the condition (greater: the system's is greater).
bool VerifyVersionField(const OsVersionRecord* a_precord, uint32_t a_u32TypeBit, uint8_t a_u8Condition);

// The highest minor version the bisection tries: 16 where the system's
// minors stay that small, the whole 32-bit range where a kernel's minor
// grows past it (6.18).
uint32_t MinorVersionCeiling();

// The system's own name when it is not Windows ("Linux"), else empty.
const char* OsFamilyName();

}  // namespace osplat
