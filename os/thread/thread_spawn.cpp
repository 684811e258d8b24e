// Starts one child program per thread object and answers questions about it until it is forgotten.
// Spawn builds a quoted command line in a buffer the object keeps, fills a request with folder,
// desktop and flags, and stores the resulting child in m_pchild, which the other Spawn methods
// wait on, end or close. A wait result of 5 means the child still runs, 0 that it has ended. These
// methods take no lock, so calls on one object must not overlap. The hooks are shared by the whole
// process and should be set before the first spawn.
#define OS_LOG_UNIT "os_thread"  // the unit name its log lines have always carried
// Starting other programs from the thread object, and asking about them.
#include <string>

#include "os/log/log.h"
#include "os/mem/mem.h"
#include "os/platform/cmdline.h"
#include "os/platform/process.h"
#include "os/platform/spawn.h"
#include "os/string/sstr.h"
#include "os/thread/thread.h"
#include "os/thread/thread_impl.h"

namespace {

// Bytes, terminator included: the longest accepted command line has 8191 characters.
constexpr uint32_t kCommandLineSize = 8192;
// Must match the number of optional arguments of Spawn, a_szArg1 to a_szArg8.
constexpr int kMaxArguments = 8;

OsSpawnHooks s_hooks{};

// The program's folder, its last separator included; empty when it has none.
std::string DirectoryOf(const char* a_szProgram) {
    std::string program = a_szProgram;
    // Either kind of slash counts, whichever comes last: /opt/a/run gives /opt/a/, while a bare
    // run gives an empty string.
    size_t last = program.find_last_of("\\/");
    return last == std::string::npos ? std::string() : program.substr(0, last + 1);
}

// The hook's desktop wins when it is given and not empty; otherwise the name is built from the
// current window station.
std::string Desktop() {
    const char* forced = s_hooks.pfnForcedDesktop ? s_hooks.pfnForcedDesktop() : nullptr;
    if (forced && *forced) return forced;
    std::string station;
    // A station name that is missing or longer than 63 characters is replaced by the interactive
    // desktop.
    if (!osplat::WindowStationName(station) || station.empty() || station.size() > 63) return "WinSta0\\Default";
    // A bare station name needs a desktop after it: WinSta0 becomes WinSta0\Default. A name that
    // already holds a backslash is kept.
    if (station.find('\\') == std::string::npos) station += "\\Default";
    return station;
}

// Names the preparation step that failed. A failure of the creation itself is not handled here,
// because Spawn logs that one together with the program's path.
void LogSpawnFailureStep(osplat::SpawnStep a_step) {
    switch (a_step) {
        case osplat::SpawnStep::LoadUserEnv: OSLOG(OS_LOG_ASSERT, "LoadLibraryW failed..."); break;
        case osplat::SpawnStep::GetProcAddress: OSLOG(OS_LOG_ASSERT, "GetProcAddress failed..."); break;
        case osplat::SpawnStep::DuplicateToken: OSLOG(OS_LOG_ASSERT, "DuplicateTokenEx failed..."); break;
        case osplat::SpawnStep::CreateEnvironmentBlock:
            OSLOG(OS_LOG_ASSERT, "CreateEnvironmentBlock failed...");
            break;
        default: break;
    }
}

// Ten short waits after the start: a child that ended at once is logged.
EOSSTS Watch(osplat::ChildProcess* a_pchild, const char* a_szProgram) {
    for (uint32_t count = 0; count < 10; ++count) {
        int wait = osplat::ChildWait(a_pchild, 10);
        // A time-out shows the child outlived this 10 ms wait, which ends the watch early.
        if (wait == 5) return EOSSTS_SUCCESS;
        if (wait != 0) {
            OSLOG(OS_LOG_ERROR, "WAIT_FAILED...<%s>", a_szProgram);
            return EOSSTS_FAILURE;
        }
        OSLOG(OS_LOG_ERROR, "WAIT_OBJECT_0...%u <%s>", count, a_szProgram);
    }
    // A child that has already ended still counts as a successful start; only a failing wait makes
    // the watch fail.
    return EOSSTS_SUCCESS;
}

}  // namespace

// The structure is copied, so the caller's may go away, but the functions it points to must stay
// callable. Null removes both hooks.
void OsThreadSetSpawnHooks(const OsSpawnHooks* a_phooks) { s_hooks = a_phooks ? *a_phooks : OsSpawnHooks{}; }

void OsThreadReleaseSpawn(COsThreadImpl* a_pimpl) {
    // A forgotten child is closed (Linux: reaped), never left to leak.
    osplat::ChildClose(a_pimpl->m_pchild);
    // Both pointers are cleared after release, so a second call cannot close or free the same
    // thing again, and a later Spawn allocates a new buffer.
    a_pimpl->m_pchild = nullptr;
    if (a_pimpl->m_szCommandLine) OSMEMFREE(a_pimpl->m_szCommandLine);
    a_pimpl->m_szCommandLine = nullptr;
}

EOSSTS COsThread::Spawn(int32_t a_lSpawnFlags, const char* a_szProgram, const char* a_szArg0, const char* a_szArg1,
                        const char* a_szArg2, const char* a_szArg3, const char* a_szArg4, const char* a_szArg5,
                        const char* a_szArg6, const char* a_szArg7, const char* a_szArg8) {
    if (!m_posthreadimpl) {
        OSLOG(OS_LOG_ASSERT, "Spawn: m_posthreadimpl is NULL...");
        return EOSSTS_FAILURE;
    }
    COsThreadImpl& impl = *m_posthreadimpl;
    if (!a_szProgram) {
        OSLOG(OS_LOG_ERROR, "Spawn: a_szProgram is NULL...");
        return EOSSTS_FAILURE;
    }
    if (!a_szArg0) {
        OSLOG(OS_LOG_ERROR, "Spawn: a_szArg0 is NULL...");
        return EOSSTS_FAILURE;
    }
    // One object holds one child. A running one refuses the new start; an ended one is closed
    // here, since overwriting the pointer would leak it.
    if (impl.m_pchild) {
        if (osplat::ChildWait(impl.m_pchild, 0) == 5) {
            OSLOG(OS_LOG_ERROR, "Spawn: This object already has something spawned...");
            return EOSSTS_FAILURE;
        }
        osplat::ChildClose(impl.m_pchild);
        impl.m_pchild = nullptr;
    }
    // Allocated by the first spawn and reused by later ones until OsThreadReleaseSpawn frees it.
    if (!impl.m_szCommandLine) {
        impl.m_szCommandLine = static_cast<char*>(OSMEMALLOC(kCommandLineSize));
        if (!impl.m_szCommandLine) {
            OSLOG(OS_LOG_ERROR, "Spawn: OsMemAlloc failed...<%s>", a_szProgram);
            return EOSSTS_FAILURE;
        }
    }

    // Each argument quoted so that the child reads it back exactly as given,
    // whatever quotes or backslashes it holds; the program's path cannot hold
    // a quote, so it is quoted as it stands.
    const char* args[kMaxArguments] = {a_szArg1, a_szArg2, a_szArg3, a_szArg4, a_szArg5, a_szArg6, a_szArg7, a_szArg8};
    // Every part is followed by a space. With raw arguments, /opt/a/run and -v give "/opt/a/run"
    // -v and a trailing space, 16 characters in all.
    std::string line = "\"";
    line += a_szProgram;
    line += "\" ";
    // A quote inside the path would close the quoting early and turn the rest of the path into
    // arguments. The result is checked below, together with the length.
    bool lineOk = std::string(a_szProgram).find('"') == std::string::npos;
    for (const char* arg : args) {
        // An empty argument ends the list just as null does: with -v, an empty string and x, the
        // child gets only -v.
        if (!arg || !*arg) break;
        // Raw text lets one argument carry several, as spaces and quotes in it reach the child's
        // parser unchanged.
        if (a_lSpawnFlags & OS_SPAWN_NOQUOTES)
            line += arg;
        else
            osplat::AppendQuoted(line, arg, true);
        line += ' ';
    }
    // A line cut to fit would run another command: refuse it.
    if (!lineOk || line.size() >= kCommandLineSize) {
        OSLOG(OS_LOG_ERROR, "Spawn: Failed to spawn...<%s>", a_szProgram);
        return EOSSTS_FAILURE;
    }
    SStrCpy(impl.m_szCommandLine, kCommandLineSize, line.c_str());

    // This string and the desktop must live until SpawnChild returns, because the request holds
    // only pointers into them.
    std::string directory = DirectoryOf(a_szProgram);
    std::string desktop = Desktop();
    uint32_t creation = osplat::SPAWN_NORMAL_PRIORITY;
    if (a_lSpawnFlags & OS_SPAWN_NOWINDOW) creation |= osplat::SPAWN_CREATE_NO_WINDOW;
    if (a_lSpawnFlags & OS_SPAWN_NEWCONSOLE) creation |= osplat::SPAWN_CREATE_NEW_CONSOLE;
    if (OsLogEnabled()) {
        OSLOG(OS_LOG_INFO, "Spawn: a_lSpawnFlags...0x%08x", static_cast<unsigned>(a_lSpawnFlags));
        OSLOG(OS_LOG_INFO, "Spawn: command.........%s", impl.m_szCommandLine);
        OSLOG(OS_LOG_INFO, "Spawn: directory.......%s", directory.empty() ? "(none)" : directory.c_str());
        OSLOG(OS_LOG_INFO, "Spawn: desktop.........%s", desktop.c_str());
        OSLOG(OS_LOG_INFO, "Spawn: attributes......0x%08x", creation);
    }

    // The child inherits the family's arguments through the environment.
    if (s_hooks.pfnPublishArguments) s_hooks.pfnPublishArguments();
    osplat::SpawnRequest request{};
    request.szProgram = a_szProgram;
    request.szCommandLine = impl.m_szCommandLine;
    // Null rather than an empty string when the program was named without a folder.
    request.szDirectory = directory.empty() ? nullptr : directory.c_str();
    // The flag only keeps the name out of the request; the log lines above still show the desktop
    // that was worked out.
    request.szDesktop = (a_lSpawnFlags & OS_SPAWN_NODESKTOP) ? nullptr : desktop.c_str();
    request.u32CreationFlags = creation;
    request.bDuplicatedToken = osplat::IntegrityClass() == 1;
    osplat::SpawnStep step = osplat::SpawnStep::None;
    // A failed start leaves m_pchild null, so the object is free for another attempt.
    impl.m_pchild = osplat::SpawnChild(request, &step);
    if (!impl.m_pchild) {
        if (step != osplat::SpawnStep::Create) {
            LogSpawnFailureStep(step);
            return EOSSTS_FAILURE;
        }
        OSLOG(OS_LOG_ERROR, "Spawn: Failed to spawn...<%s>", a_szProgram);
        return EOSSTS_FAILURE;
    }
    if (OsLogEnabled()) {
        OSLOG(OS_LOG_INFO, "Spawn: dwProcessId.....%u", static_cast<unsigned>(osplat::ChildProcessId(impl.m_pchild)));
        OSLOG(OS_LOG_INFO, "Spawn: dwThreadId......%u", static_cast<unsigned>(osplat::ChildThreadId(impl.m_pchild)));
        OSLOG(OS_LOG_INFO, "Spawn: hProcess........%p",
              reinterpret_cast<void*>(static_cast<uintptr_t>(osplat::ChildHandle(impl.m_pchild))));
        OSLOG(OS_LOG_INFO, "Spawn: hThread.........%p",
              reinterpret_cast<void*>(static_cast<uintptr_t>(osplat::ChildThreadHandle(impl.m_pchild))));
    }
    // The child stays with the object whatever the watch returns, so even after a failure here it
    // still has to be waited for, killed or released.
    if (a_lSpawnFlags & OS_SPAWN_WATCH) return Watch(impl.m_pchild, a_szProgram);
    return EOSSTS_SUCCESS;
}

// Asking has a side effect: once the child is no longer running it is closed, and SpawnWait and
// SpawnKill then find nothing. The returned handle still belongs to this object, so the caller
// must not close it.
uint64_t COsThread::SpawnRunning() {
    if (!m_posthreadimpl || !m_posthreadimpl->m_pchild) return 0;
    if (osplat::ChildWait(m_posthreadimpl->m_pchild, 0) == 5) return osplat::ChildHandle(m_posthreadimpl->m_pchild);
    osplat::ChildClose(m_posthreadimpl->m_pchild);
    m_posthreadimpl->m_pchild = nullptr;
    return 0;
}

EOSSTS COsThread::SpawnWait(int32_t a_i32Timeout) {
    if (!m_posthreadimpl || !m_posthreadimpl->m_pchild) return EOSSTS_SUCCESS;
    // The largest unsigned value stands for an endless wait; a plain cast would turn -2 into a
    // very long but finite one.
    uint32_t wait = a_i32Timeout < 0 ? UINT32_MAX : static_cast<uint32_t>(a_i32Timeout);
    return osplat::ChildWait(m_posthreadimpl->m_pchild, wait) == 5 ? EOSSTS_TIMEOUT : EOSSTS_SUCCESS;
}

// The same test as SpawnRunning without closing anything, so an ended child stays available to the
// other methods.
bool COsThread::SpawnAlive() {
    return m_posthreadimpl && m_posthreadimpl->m_pchild && osplat::ChildWait(m_posthreadimpl->m_pchild, 0) == 5;
}

EOSSTS COsThread::SpawnKill() {
    if (!m_posthreadimpl || !m_posthreadimpl->m_pchild) return EOSSTS_SUCCESS;
    osplat::ChildTerminate(m_posthreadimpl->m_pchild, 0);
    // Ending a process is not immediate, so the wait confirms it. The child is forgotten even when
    // the 5 seconds run out, and EOSSTS_TIMEOUT is then the only sign of it.
    EOSSTS status = osplat::ChildWait(m_posthreadimpl->m_pchild, 5000) == 0 ? EOSSTS_SUCCESS : EOSSTS_TIMEOUT;
    osplat::ChildClose(m_posthreadimpl->m_pchild);
    m_posthreadimpl->m_pchild = nullptr;
    return status;
}

// Does not test whether the child still runs: one that has ended is still asked for its identifier
// until something forgets it.
uint64_t COsThread::SpawnProcessId() {
    return m_posthreadimpl ? osplat::ChildProcessId(m_posthreadimpl->m_pchild) : 0;
}

// Works on the bare handle without the thread object, so code that was only given SpawnRunning's
// result can use it, as long as the object has not closed the child.
bool OsThreadHandleRunning(uint64_t a_u64Handle) { return osplat::HandleStillRunning(a_u64Handle); }
