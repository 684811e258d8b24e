// Touching memory another account can cut short. A record or group file in a
// folder everyone can write may be truncated under our mapping at any time;
// the next access would then raise SIGBUS. Such accesses run inside
// GuardedAccess: a fault there ends the access with false instead of the
// process. Everything else that faults goes on to the handler that was there
// before, or to the default action.
#pragma once
#include <csetjmp>

namespace osplat {

struct AccessGuard {
    sigjmp_buf jump;
};

// The current thread's guard, or null; set only around guarded accesses.
AccessGuard*& CurrentAccessGuard();
void InstallAccessGuard();

// Runs a_f (no allocation, no locks: it may be left half-way) and returns
// true, or false when it touched a page that is gone.
template <class F>
bool GuardedAccess(F&& a_f) {
    AccessGuard guard;
    AccessGuard*& current = CurrentAccessGuard();
    AccessGuard* outer = current;
    if (sigsetjmp(guard.jump, 0) != 0) {
        CurrentAccessGuard() = outer;
        return false;
    }
    current = &guard;
    a_f();
    CurrentAccessGuard() = outer;
    return true;
}

}  // namespace osplat
