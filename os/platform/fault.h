// Failures on demand, for tests: the seam's open, write, flush, rename and
// truncate, and the memory service's allocation, can be told to fail at the
// Nth call with a full disk, an I/O error or no memory. Built only where
// OS_FAULT_SEAM is set (debug builds); elsewhere every check is a constant
// false and costs nothing.
#pragma once
#include <cstdint>

namespace osplat {

enum class FaultCall : uint8_t { Open, Write, Flush, Rename, Truncate, Alloc };

constexpr uint32_t FaultMask(FaultCall a_call) { return 1u << static_cast<uint32_t>(a_call); }
constexpr uint32_t kFaultFileCalls = FaultMask(FaultCall::Open) | FaultMask(FaultCall::Write) |
                                     FaultMask(FaultCall::Flush) | FaultMask(FaultCall::Rename) |
                                     FaultMask(FaultCall::Truncate);
constexpr uint32_t kFaultAllCalls = kFaultFileCalls | FaultMask(FaultCall::Alloc);

enum class FaultError : uint8_t {
    DiskFull,    // ENOSPC / ERROR_DISK_FULL
    IoError,     // EIO / ERROR_WRITE_FAULT
    OutOfMemory  // ENOMEM / ERROR_NOT_ENOUGH_MEMORY
};

#if defined(OS_FAULT_SEAM) && OS_FAULT_SEAM
constexpr bool kFaultSeam = true;
// Counts the calls named in a_u32Mask from now on and fails the a_u32Nth
// (1: the first). a_bSticky fails every later write that would grow a file,
// and every flush, too, as a full disk refuses them while still letting files
// be opened, overwritten in place, renamed and cut.
void FaultArm(uint32_t a_u32Mask, uint32_t a_u32Nth, FaultError a_error, bool a_bSticky);
void FaultDisarm();
// Calls counted since armed, and whether the fault has struck.
uint32_t FaultCounted();
bool FaultStruck();
// Asked by each call that can be made to fail: true when this one fails now;
// the back end then sets the armed error (FaultErrorArmed) as its own.
// a_bGrows: a write that would make its file longer.
bool FaultStrikes(FaultCall a_call, bool a_bGrows = true);
bool FaultArmed();
FaultError FaultErrorArmed();
#else
constexpr bool kFaultSeam = false;
inline void FaultArm(uint32_t, uint32_t, FaultError, bool) {}
inline void FaultDisarm() {}
inline uint32_t FaultCounted() { return 0; }
inline bool FaultStruck() { return false; }
constexpr bool FaultStrikes(FaultCall, bool = true) { return false; }
constexpr bool FaultArmed() { return false; }
constexpr FaultError FaultErrorArmed() { return FaultError::IoError; }
#endif

}  // namespace osplat
