/*
 * Compares the running Windows version with one field of a caller's record through
 * VerifyVersionInfoA, and supplies two fixed platform values.
 */
#include "os/platform/osversion.h"

#include <windows.h>

namespace osplat {

bool VerifyVersionField(const OsVersionRecord* a_precord, uint32_t a_u32TypeBit, uint8_t a_u8Condition) {
    static_assert(sizeof(OsVersionRecord) == sizeof(OSVERSIONINFOEXA), "record layout");
    DWORDLONG mask = ::VerSetConditionMask(0, a_u32TypeBit, a_u8Condition);
    OSVERSIONINFOEXA info;
    memcpy(&info, a_precord, sizeof(info));
    // Set on the copy, so the caller's own size field does not matter.
    info.dwOSVersionInfoSize = sizeof(info);
    return ::VerifyVersionInfoA(&info, a_u32TypeBit, mask) != 0;
}

uint32_t MinorVersionCeiling() { return 16; }

const char* OsFamilyName() { return ""; }

}  // namespace osplat
