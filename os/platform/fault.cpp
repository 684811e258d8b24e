#include "os/platform/fault.h"

namespace osplat {

namespace faultdetail {
std::atomic<bool> g_armed{false};
}

namespace {

std::atomic<uint32_t> s_mask{0};
std::atomic<uint32_t> s_nth{0};
std::atomic<uint32_t> s_counted{0};
std::atomic<bool> s_sticky{false};
std::atomic<bool> s_struck{false};
std::atomic<FaultError> s_error{FaultError::IoError};

}  // namespace

void FaultArm(uint32_t a_u32Mask, uint32_t a_u32Nth, FaultError a_error, bool a_bSticky) {
    faultdetail::g_armed.store(false);
    s_mask.store(a_u32Mask);
    s_nth.store(a_u32Nth);
    s_counted.store(0);
    s_sticky.store(a_bSticky);
    s_struck.store(false);
    s_error.store(a_error);
    faultdetail::g_armed.store(a_u32Nth != 0);
}

void FaultDisarm() { faultdetail::g_armed.store(false); }

uint32_t FaultCounted() { return s_counted.load(); }
bool FaultStruck() { return s_struck.load(); }
FaultError FaultErrorArmed() { return s_error.load(); }

bool FaultStrikesArmed(FaultCall a_call, bool a_bGrows) {
    if (!(s_mask.load() & FaultMask(a_call))) return false;
    uint32_t n = s_counted.fetch_add(1) + 1;
    uint32_t nth = s_nth.load();
    if (n < nth) return false;
    bool full = (a_call == FaultCall::Write && a_bGrows) || a_call == FaultCall::Flush;
    if (n > nth && !(s_sticky.load() && full)) return false;
    s_struck.store(true);
    return true;
}

}  // namespace osplat
