#include "os/platform/spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "os/platform/cmdline.h"
#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"

extern char** environ;

namespace osplat {

struct ChildProcess {
    pid_t pid = 0;
    int pidfd = -1;
};

namespace {

int PidfdOpen(pid_t a_pid) { return static_cast<int>(::syscall(SYS_pidfd_open, a_pid, 0)); }

// Reaps without waiting; true once the child is gone.
bool Reaped(const ChildProcess& a_child) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(a_child.pid), &info, WEXITED | WNOHANG) != 0) return errno == ECHILD;
    return info.si_pid == a_child.pid;
}

// Children given up while they still ran: reaped once they have ended, at
// the next spawn or close, so none stays a zombie for long.
std::mutex s_forgottenLock;
std::vector<ChildProcess> s_forgotten;

void ReapForgotten() {
    std::lock_guard<std::mutex> guard(s_forgottenLock);
    for (size_t i = 0; i < s_forgotten.size();) {
        if (Reaped(s_forgotten[i])) {
            ::close(s_forgotten[i].pidfd);
            s_forgotten.erase(s_forgotten.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

bool PidfdEnded(int a_fd, int a_timeout) {
    pollfd p{a_fd, POLLIN, 0};
    int rc;
    while ((rc = ::poll(&p, 1, a_timeout)) < 0 && errno == EINTR) {
    }
    return rc > 0;
}

}  // namespace

ChildProcess* SpawnChild(const SpawnRequest& a_request, SpawnStep* a_pstep) {
    *a_pstep = SpawnStep::Create;
    ReapForgotten();
    // No shell and no search: the program named, with the line's arguments
    // as Windows would have read them.
    std::vector<std::string> args = SplitCommandLine(a_request.szCommandLine ? a_request.szCommandLine : "");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // A relative program is the caller's, as CreateProcess reads it: made
    // absolute against our working folder before the child changes its own.
    std::string program = a_request.szProgram ? a_request.szProgram : "";
    if (!program.empty() && program[0] != '/') {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd) {
            SetLastError(WinErrorFromErrno(errno));
            return nullptr;
        }
        program = std::string(cwd) + (std::strcmp(cwd, "/") == 0 ? "" : "/") + program;
        std::free(cwd);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (a_request.szDirectory && *a_request.szDirectory)
        posix_spawn_file_actions_addchdir_np(&actions, a_request.szDirectory);
    if (a_request.u32CreationFlags & SPAWN_CREATE_NO_WINDOW)
        for (int fd = 0; fd < 3; ++fd)
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // Handles are not inherited.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (a_request.u32CreationFlags & SPAWN_CREATE_NEW_CONSOLE) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        SetLastError(WinErrorFromErrno(rc));
        return nullptr;
    }
    auto* child = new (std::nothrow) ChildProcess;
    int pidfd = PidfdOpen(pid);  // a zombie still has its pidfd: nothing reaped it yet
    if (!child || pidfd < 0) {
        uint32_t error = child ? WinErrorFromErrno(errno) : ERR_NOT_ENOUGH_MEMORY;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        delete child;
        if (pidfd >= 0) ::close(pidfd);
        SetLastError(error);
        return nullptr;
    }
    child->pid = pid;
    child->pidfd = pidfd;
    *a_pstep = SpawnStep::None;
    SetLastError(ERR_SUCCESS);
    return child;
}

uint64_t ChildProcessId(const ChildProcess* a_pchild) { return a_pchild ? static_cast<uint64_t>(a_pchild->pid) : 0; }

uint64_t ChildThreadId(const ChildProcess* a_pchild) { return ChildProcessId(a_pchild); }

uint64_t ChildHandle(const ChildProcess* a_pchild) {
    return a_pchild ? static_cast<uint64_t>(a_pchild->pidfd) : 0;
}

uint64_t ChildThreadHandle(const ChildProcess*) { return 0; }

int ChildWait(ChildProcess* a_pchild, uint32_t a_u32Milliseconds) {
    if (!a_pchild) return 0;
    int timeout = a_u32Milliseconds == UINT32_MAX ? -1 : static_cast<int>(a_u32Milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : a_u32Milliseconds);
    pollfd p{a_pchild->pidfd, POLLIN, 0};
    int rc;
    while ((rc = ::poll(&p, 1, timeout)) < 0 && errno == EINTR) {
    }
    if (rc < 0) {
        SetLastErrorFromErrno();
        return 1;
    }
    return rc > 0 ? 0 : 5;
}

bool ChildTerminate(ChildProcess* a_pchild, uint32_t) {
    if (!a_pchild) return false;
    return Done(::syscall(SYS_pidfd_send_signal, a_pchild->pidfd, SIGKILL, nullptr, 0) == 0);
}

void ChildClose(ChildProcess* a_pchild) {
    if (!a_pchild) return;
    if (PidfdEnded(a_pchild->pidfd, 0) && Reaped(*a_pchild)) {
        ::close(a_pchild->pidfd);
    } else {
        std::lock_guard<std::mutex> guard(s_forgottenLock);
        s_forgotten.push_back(*a_pchild);
    }
    delete a_pchild;
    ReapForgotten();
}

bool HandleStillRunning(uint64_t a_u64Handle) {
    if (a_u64Handle == 0 || a_u64Handle > 0x7FFFFFFF) return false;
    int fd = static_cast<int>(a_u64Handle);
    if (::fcntl(fd, F_GETFD) < 0) return false;
    return !PidfdEnded(fd, 0);
}

bool WindowStationName(std::string& a_name) {
    a_name.clear();
    SetLastError(ERR_NOT_SUPPORTED);
    return false;
}

bool FindProcessByName(const char* a_szLowerName, uint64_t* a_pu64Pid, bool* a_pbFailed) {
    *a_pbFailed = false;
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        *a_pbFailed = true;
        SetLastErrorFromErrno();
        return false;
    }
    bool found = false;
    while (!found) {
        dirent* entry = ::readdir(proc);
        if (!entry) break;
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end) continue;
        // The executable's file name, else (a kernel thread, or one we may
        // not look into) the command name.
        char path[64], target[4096];
        std::snprintf(path, sizeof(path), "/proc/%ld/exe", pid);
        ssize_t n = ::readlink(path, target, sizeof(target) - 1);
        std::string name;
        if (n > 0) {
            target[n] = '\0';
            const char* slash = std::strrchr(target, '/');
            name = slash ? slash + 1 : target;
            const char* deleted = " (deleted)";
            if (name.size() > std::strlen(deleted) && name.compare(name.size() - std::strlen(deleted), std::string::npos, deleted) == 0)
                name.resize(name.size() - std::strlen(deleted));
        } else {
            std::snprintf(path, sizeof(path), "/proc/%ld/comm", pid);
            int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            ssize_t got = ::read(fd, target, 255);
            ::close(fd);
            if (got <= 0) continue;
            target[got] = '\0';
            target[std::strcspn(target, "\n")] = '\0';
            name = target;
        }
        if (name.size() > 127) name.resize(127);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (name.find(a_szLowerName) != std::string::npos) {
            *a_pu64Pid = static_cast<uint64_t>(pid);
            found = true;
        }
    }
    ::closedir(proc);
    SetLastError(ERR_SUCCESS);
    return found;
}

bool StillImageServiceProcess(uint64_t* a_pu64Pid, ServiceStep* a_pstep) {
    *a_pu64Pid = 0;
    *a_pstep = ServiceStep::OpenManager;
    SetLastError(ERR_NOT_SUPPORTED);
    return false;
}

bool PowerSuspend(bool, int64_t, PowerStep* a_pstep) {
    *a_pstep = PowerStep::OpenProcessToken;
    SetLastError(ERR_NOT_SUPPORTED);
    return false;
}

}  // namespace osplat
