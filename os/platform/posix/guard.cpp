#include "os/platform/posix/guard.h"

#include <signal.h>

#include <mutex>

namespace osplat {

namespace {

thread_local AccessGuard* t_pguard __attribute__((tls_model("initial-exec"))) = nullptr;
struct sigaction s_previous;

void OnBusError(int a_iSignal, siginfo_t* a_pinfo, void* a_pvContext) {
    if (AccessGuard* guard = t_pguard) {
        t_pguard = nullptr;
        siglongjmp(guard->jump, 1);
    }
    if (s_previous.sa_flags & SA_SIGINFO) {
        if (s_previous.sa_sigaction) {
            s_previous.sa_sigaction(a_iSignal, a_pinfo, a_pvContext);
            return;
        }
    } else if (s_previous.sa_handler != SIG_DFL && s_previous.sa_handler != SIG_IGN) {
        s_previous.sa_handler(a_iSignal);
        return;
    }
    // Returning runs the faulting access again, now with the default action.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGBUS, &fallback, nullptr);
}

}  // namespace

AccessGuard*& CurrentAccessGuard() { return t_pguard; }

void InstallAccessGuard() {
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        struct sigaction action = {};
        action.sa_sigaction = OnBusError;
        // Not blocked while it runs: the jump out leaves no mask to restore.
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &s_previous);
    });
}

}  // namespace osplat
