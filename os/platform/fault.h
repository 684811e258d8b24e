// Failures on demand, for tests: the seam's open, write, flush, rename and
// truncate, and the memory service's allocation, can be told to fail at the
// Nth call with a full disk, an I/O error or no memory. Nothing arms it but a
// test; until then each check costs one load and a branch taken the same way.
#pragma once
#include <atomic>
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

// Counts the calls named in a_u32Mask from now on and fails the a_u32Nth
// (1: the first). a_bSticky fails every later write that would grow a file,
// and every flush, too, as a full disk refuses them while still letting files
// be opened, overwritten in place, renamed and cut.
void FaultArm(uint32_t a_u32Mask, uint32_t a_u32Nth, FaultError a_error, bool a_bSticky);
void FaultDisarm();
// Calls counted since armed, and whether the fault has struck.
uint32_t FaultCounted();
bool FaultStruck();
FaultError FaultErrorArmed();
// Asked by each call that can be made to fail: true when this one fails now;
// the back end then sets the armed error (FaultErrorArmed) as its own.
// a_bGrows: a write that would make its file longer.
bool FaultStrikesArmed(FaultCall a_call, bool a_bGrows);

namespace faultdetail {
extern std::atomic<bool> g_armed;
}

// Unarmed, as always outside the fault tests, a check is one relaxed load.
inline bool FaultArmed() { return faultdetail::g_armed.load(std::memory_order_relaxed); }
inline bool FaultStrikes(FaultCall a_call, bool a_bGrows = true) {
    return FaultArmed() && FaultStrikesArmed(a_call, a_bGrows);
}

}  // namespace osplat
