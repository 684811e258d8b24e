/*
 * Gives the tests scratch folders, saved environment variables, captured program runs, links and
 * an unprivileged child process. Run and the Windows link helpers each put their output files in a
 * TempDir of their own, which goes when the call returns. Paths pass through NativePath on their
 * way out of TempDir, and the environment is read and written through GetEnvVar and SetEnvVar,
 * where nullopt means not set. Failures come back as false, nullopt or an empty string for the
 * test to check.
 */
#include "test_support.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include "os/platform/env.h"
#include "os/platform/path.h"
#include "os/platform/process.h"
#if defined(_WIN32)
#include <windows.h>
#else
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    fs::path base = fs::temp_directory_path();
    for (;;) {
        // The process id keeps parallel test programs apart and the counter keeps folders within
        // one apart: process 4242 gets zrntest_4242_0, then zrntest_4242_1. A name left over from
        // an earlier run makes create_directory return false, and the loop tries the next number.
        fs::path candidate = base / ("zrntest_" + std::to_string(osplat::ProcessId()) + "_" + std::to_string(counter++));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            m_holder = candidate;
            m_path = candidate / "t";
            fs::create_directory(m_path);
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form does not throw a filesystem error, which would end the program if it
    // left a destructor.
    fs::remove_all(m_holder, ec);
}

std::string TempDir::str(const std::string& a_relative) const {
    // Joining with an empty path would append a separator, so the bare folder is taken as it is.
    fs::path p = a_relative.empty() ? m_path : m_path / fs::u8path(NativePath(a_relative));
    // u8string gives std::string in C++17 and std::u8string in C++20; copying by iterators
    // compiles with both.
    auto u8 = p.u8string();
    return NativePath(std::string(u8.begin(), u8.end()));
}

EnvGuard::EnvGuard(std::vector<std::string> a_names) {
    for (auto& name : a_names) m_saved.emplace_back(name, GetEnvVar(name));
}

EnvGuard::~EnvGuard() {
    for (auto& [name, value] : m_saved) SetEnvVar(name, value);
}

std::string NativePath(const std::string& a_path) {
    std::string out = a_path;
    char separator = osplat::OsPathSeparator();
    for (char& c : out)
        if (c == '/' || c == '\\') c = separator;
    return out;
}

std::string ProgramPath(const std::string& a_path) {
    // With a backslash as separator, "/opt/x" becomes "Z:\opt\x"; a relative path only has its
    // separators changed.
    if (osplat::OsPathSeparator() == '\\' && !a_path.empty() && a_path[0] == '/') return "Z:" + NativePath(a_path);
    return NativePath(a_path);
}

std::optional<std::string> GetEnvVar(const std::string& a_name) {
    std::string value;
    if (!osplat::EnvGet(a_name.c_str(), value)) return std::nullopt;
    return value;
}

void SetEnvVar(const std::string& a_name, const std::optional<std::string>& a_value) {
    osplat::EnvSet(a_name.c_str(), a_value ? a_value->c_str() : nullptr);
}

std::string ReadFile(const std::string& a_path) {
    // Binary mode keeps "\r\n" as written. A file that cannot be opened reads as an empty string.
    std::ifstream in(fs::u8path(a_path), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

RunResult Run(const std::vector<std::string>& a_args) {
    TempDir capture;
    std::string outPath = capture.str("out.txt");
    std::string errPath = capture.str("err.txt");
    RunResult result;
    result.started = osplat::SpawnAndWait(a_args, outPath.c_str(), errPath.c_str(), &result.exitCode);
    // Both files must be read before capture goes out of scope and deletes them.
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

#if defined(_WIN32)
namespace {

// Wine's own export: the Unix name of a Windows path; absent on Windows.
std::string UnixName(const std::string& a_path) {
    using UnixNameFn = char*(__cdecl*)(const wchar_t*);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto fn = kernel ? reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_unix_file_name")))
                     : nullptr;
    // Without the export the name is empty, and the link functions below then return false.
    if (!fn) return "";
    std::wstring wide = fs::u8path(a_path).wstring();
    char* unix = fn(wide.c_str());
    if (!unix) return "";
    std::string out = unix;
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return out;
}

bool RunUnix(const std::vector<std::string>& a_args) {
    int code = -1;
    TempDir capture;
    return osplat::SpawnAndWait(a_args, capture.str("out").c_str(), capture.str("err").c_str(), &code) && code == 0;
}

}  // namespace

bool MakeLink(const std::string& a_target, const std::string& a_link) {
    std::string target = UnixName(a_target), link = UnixName(a_link);
    if (target.empty() || link.empty()) return false;
    // "--" ends the options, so a name starting with a dash is still taken as a file.
    return RunUnix({"Z:\\bin\\ln", "-s", "--", target, link});
}

bool MakeHardLink(const std::string& a_target, const std::string& a_link) {
    std::string target = UnixName(a_target), link = UnixName(a_link);
    return !target.empty() && !link.empty() && RunUnix({"Z:\\bin\\ln", "--", target, link});
}

bool RemoveLink(const std::string& a_link) {
    std::string link = UnixName(a_link);
    return !link.empty() && RunUnix({"Z:\\bin\\rm", "-f", "--", link});
}
#else
bool MakeLink(const std::string& a_target, const std::string& a_link) {
    return ::symlink(a_target.c_str(), a_link.c_str()) == 0;
}

bool MakeHardLink(const std::string& a_target, const std::string& a_link) {
    return ::link(a_target.c_str(), a_link.c_str()) == 0;
}

bool RemoveLink(const std::string& a_link) { return ::unlink(a_link.c_str()) == 0; }
#endif

bool BecomeNobody() {
#if defined(_WIN32)
    return false;
#else
    constexpr uid_t kNobody = 65534;
    // The order matters: groups and group id go first, because once the user id is dropped the
    // process may no longer change them. Setting the real, effective and saved ids together leaves
    // no way back.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
#endif
}

bool AsNobody(const std::function<bool()>& a_fn) {
#if defined(_WIN32)
    (void)a_fn;
    return false;
#else
    pid_t pid = ::fork();
    if (pid < 0) return false;
    // _exit skips the exit handlers and stream buffers copied from the parent. Whatever a_fn
    // changes in memory stays in the child; only its result comes back, as code 0 or 1.
    if (pid == 0) ::_exit(BecomeNobody() && a_fn() ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal has not exited normally, so it counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

}  // namespace testsupport
