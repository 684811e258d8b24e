/*
 * Answers questions about the running process through system calls and the /proc folder, and runs
 * another program to its end. What comes from /proc is read anew on each call; only the thread id
 * is kept between calls. ModulePath and SpawnAndWait leave the reason for a failure in the last
 * error, while IsDebuggerAttached and IsModuleLoaded just answer false when their /proc file
 * cannot be opened.
 */
#include "os/platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "os/platform/error.h"
#include "os/platform/posix/errno_map.h"

extern char** environ;

namespace osplat {

uint64_t ProcessId() { return static_cast<uint64_t>(::getpid()); }

namespace {
// The C library asks the kernel for the thread's id on every call; a named
// mutex asks several times per take. Kept per thread, dropped in a forked
// child (its only thread has a new id).
thread_local uint64_t t_u64ThreadId = 0;
void ForgetThreadId() { t_u64ThreadId = 0; }
}  // namespace

uint64_t ThreadId() {
    if (t_u64ThreadId == 0) {
        // The handler goes in before the first id is stored, or a fork in between would hand the
        // parent's id to the child. Zero marks an empty cache, as no thread has that id.
        static const bool registered = ::pthread_atfork(nullptr, nullptr, ForgetThreadId) == 0;
        (void)registered;
        t_u64ThreadId = static_cast<uint64_t>(::syscall(SYS_gettid));
    }
    return t_u64ThreadId;
}

bool ModulePath(std::string& a_path) {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) {
        SetLastErrorFromErrno();
        a_path.clear();
        return false;
    }
    // readlink writes no terminator, so the returned length marks the end.
    a_path.assign(buffer, static_cast<size_t>(n));
    return true;
}

bool IsDebuggerAttached() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof(line), f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            traced = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(f);
    return traced;
}

// Linux has no integrity labels and no protected mode: the superuser counts
// as high, every other account as medium.
int IntegrityClassCompute() { return ::geteuid() == 0 ? 6 : 4; }

bool IsLowIntegrityProtectedMode() { return false; }

bool IsModuleLoaded(const char* a_szFileName) {
    if (!a_szFileName || !*a_szFileName) return false;
    FILE* f = std::fopen("/proc/self/maps", "r");
    if (!f) return false;
    char line[4096];
    bool found = false;
    while (!found && std::fgets(line, sizeof(line), f)) {
        char* path = std::strchr(line, '/');
        if (!path) continue;
        path[std::strcspn(path, "\n")] = '\0';
        // path starts at a slash, so strrchr finds one: "/usr/lib/libfoo.so" leaves "libfoo.so".
        // Only file names are compared, so an argument that includes a folder never matches.
        const char* name = std::strrchr(path, '/') + 1;
        found = ::strcasecmp(name, a_szFileName) == 0;
    }
    std::fclose(f);
    return found;
}

std::vector<std::string> CommandLineArgs(int a_argc, char** a_argv) {
    std::vector<std::string> args;
    for (int i = 0; i < a_argc; ++i) args.emplace_back(a_argv[i] ? a_argv[i] : "");
    return args;
}

bool SpawnAndWait(const std::vector<std::string>& a_args, const char* a_szStdout,
                  const char* a_szStderr, int* a_piExitCode) {
    if (a_args.empty()) {
        SetLastError(ERR_INVALID_PARAMETER);
        return false;
    }
    std::vector<char*> argv;
    // The pointers borrow the strings of a_args, which must stay unchanged until the spawn
    // returns.
    for (const auto& arg : a_args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (a_szStdout)
        posix_spawn_file_actions_addopen(&actions, 1, a_szStdout, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (a_szStderr)
        posix_spawn_file_actions_addopen(&actions, 2, a_szStderr, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so rc is mapped here and not errno.
    if (rc != 0) {
        SetLastError(WinErrorFromErrno(rc));
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            SetLastErrorFromErrno();
            return false;
        }
    }
    // A child ended by a signal has no exit code and gets 128 plus the signal: signal 9 gives 137.
    // The call still returns true, so success of the child must be read from this code.
    if (a_piExitCode) *a_piExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    SetLastError(ERR_SUCCESS);
    return true;
}

}  // namespace osplat
