/*
 * Starts and controls child processes, and asks the system about processes, a service and the
 * power state. SpawnChild returns a ChildProcess that owns the process and thread handles; the
 * other Child functions borrow it until ChildClose, which releases the handles but does not stop
 * the child. Calls made of several system steps report the stage they reached through a step
 * out-parameter, which must not be null. Where cleanup follows a failure, the last error is saved
 * first and put back afterwards.
 */
#include "os/platform/spawn.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cwctype>
#include <new>

#include "os/platform/win32/syslib.h"
#include "os/platform/win32/wide.h"

namespace osplat {

struct ChildProcess {
    // Holds two open handles, process and thread, and both must be closed even if the thread
    // handle is never used.
    PROCESS_INFORMATION pi;
};

namespace {

using CreateEnvironmentBlockFn = BOOL(WINAPI*)(LPVOID*, HANDLE, BOOL);
using DestroyEnvironmentBlockFn = BOOL(WINAPI*)(LPVOID);

// Gives null when the library has no such export, so the result must be tested before it is
// called.
template <typename Fn>
Fn Proc(HMODULE a_module, const char* a_szName) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(a_module, a_szName)));
}

// The duplicated-token start: a primary token with the rights this process
// has, and an environment block made from it that inherits ours.
bool StartAsDuplicatedToken(const SpawnRequest& a_request, std::wstring& a_line, STARTUPINFOW& a_si,
                            PROCESS_INFORMATION& a_pi, SpawnStep* a_pstep) {
    HMODULE userenv = LoadSystemLibrary(L"Userenv.dll");
    if (!userenv) {
        *a_pstep = SpawnStep::LoadUserEnv;
        return false;
    }
    auto create = Proc<CreateEnvironmentBlockFn>(userenv, "CreateEnvironmentBlock");
    auto destroy = Proc<DestroyEnvironmentBlockFn>(userenv, "DestroyEnvironmentBlock");
    bool ok = false;
    HANDLE token = nullptr, primary = nullptr;
    LPVOID environment = nullptr;
    // Each branch is tried only when those before it succeeded. The first failure sets its step
    // and drops to the common cleanup, which releases just what was obtained.
    if (!create || !destroy) {
        *a_pstep = SpawnStep::GetProcAddress;
    } else if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY, &token) ||
               !::DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &primary)) {
        *a_pstep = SpawnStep::DuplicateToken;
    } else if (!create(&environment, primary, TRUE)) {
        *a_pstep = SpawnStep::CreateEnvironmentBlock;
    } else {
        *a_pstep = SpawnStep::Create;
        std::wstring directory = Wide(a_request.szDirectory);
        // The environment block is wide text, so CREATE_UNICODE_ENVIRONMENT is added whatever the
        // caller asked for; without it the block would be read as ANSI.
        ok = ::CreateProcessAsUserW(primary, Wide(a_request.szProgram).c_str(), a_line.data(), nullptr, nullptr, FALSE,
                                    a_request.u32CreationFlags | CREATE_UNICODE_ENVIRONMENT, environment,
                                    a_request.szDirectory ? directory.c_str() : nullptr, &a_si, &a_pi) != FALSE;
    }
    DWORD error = ::GetLastError();
    // This must come before FreeLibrary, because destroy is code inside that library.
    if (environment) destroy(environment);
    if (primary) ::CloseHandle(primary);
    if (token) ::CloseHandle(token);
    ::FreeLibrary(userenv);
    ::SetLastError(error);
    return ok;
}

}  // namespace

ChildProcess* SpawnChild(const SpawnRequest& a_request, SpawnStep* a_pstep) {
    *a_pstep = SpawnStep::Create;
    // Kept in a local string because CreateProcessW may write into the command line and must be
    // given a writable buffer.
    std::wstring line = Wide(a_request.szCommandLine);
    std::wstring desktop = Wide(a_request.szDesktop);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    // Left null when no desktop is named, so the child gets the parent's. The structure only
    // points at the string, which has to live until the start call returns.
    if (a_request.szDesktop) si.lpDesktop = desktop.data();
    PROCESS_INFORMATION pi{};
    bool ok;
    if (a_request.bDuplicatedToken) {
        ok = StartAsDuplicatedToken(a_request, line, si, pi, a_pstep);
    } else {
        std::wstring directory = Wide(a_request.szDirectory);
        // No handles are inherited. The null environment gives the child a copy of ours, and a
        // null directory starts it in our current one.
        ok = ::CreateProcessW(Wide(a_request.szProgram).c_str(), line.data(), nullptr, nullptr, FALSE,
                              a_request.u32CreationFlags, nullptr, a_request.szDirectory ? directory.c_str() : nullptr,
                              &si, &pi) != FALSE;
    }
    if (!ok) return nullptr;
    auto* child = new (std::nothrow) ChildProcess{pi};
    // The child is already running here, but the caller would get no handle to it. It is ended, so
    // a null result never leaves a stray process behind.
    if (!child) {
        ::TerminateProcess(pi.hProcess, 0);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    *a_pstep = SpawnStep::None;
    return child;
}

uint64_t ChildProcessId(const ChildProcess* a_pchild) { return a_pchild ? a_pchild->pi.dwProcessId : 0; }

uint64_t ChildThreadId(const ChildProcess* a_pchild) { return a_pchild ? a_pchild->pi.dwThreadId : 0; }

uint64_t ChildHandle(const ChildProcess* a_pchild) {
    // The value is a borrowed handle: the caller must not close it, and it is no longer valid
    // after ChildClose.
    return a_pchild ? reinterpret_cast<uintptr_t>(a_pchild->pi.hProcess) : 0;
}

uint64_t ChildThreadHandle(const ChildProcess* a_pchild) {
    return a_pchild ? reinterpret_cast<uintptr_t>(a_pchild->pi.hThread) : 0;
}

// Returns 0 when the child has ended or there is no child, 5 when the time ran out, and 1 when the
// wait itself failed. UINT32_MAX waits without limit, and 0 only looks.
int ChildWait(ChildProcess* a_pchild, uint32_t a_u32Milliseconds) {
    if (!a_pchild) return 0;
    switch (::WaitForSingleObject(a_pchild->pi.hProcess, a_u32Milliseconds == UINT32_MAX ? INFINITE : a_u32Milliseconds)) {
        case WAIT_OBJECT_0: return 0;
        case WAIT_TIMEOUT: return 5;
        default: return 1;
    }
}

bool ChildTerminate(ChildProcess* a_pchild, uint32_t a_u32Code) {
    return a_pchild && ::TerminateProcess(a_pchild->pi.hProcess, a_u32Code) != FALSE;
}

void ChildClose(ChildProcess* a_pchild) {
    if (!a_pchild) return;
    ::CloseHandle(a_pchild->pi.hThread);
    ::CloseHandle(a_pchild->pi.hProcess);
    delete a_pchild;
}

bool HandleStillRunning(uint64_t a_u64Handle) {
    if (a_u64Handle == 0) return false;
    // A zero timeout makes this a poll. Only a timeout means running; a handle that cannot be
    // waited on gives a failure and so counts as not running.
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(a_u64Handle)), 0) == WAIT_TIMEOUT;
}

bool WindowStationName(std::string& a_name) {
    a_name.clear();
    HWINSTA station = ::GetProcessWindowStation();
    wchar_t name[64] = {};
    DWORD needed = 0;
    // The size is in bytes and holds back one character: 128 - 2 = 126 bytes, or 63 characters.
    // The last element therefore stays zero and ends the text. A longer name makes the call fail
    // and leaves a_name empty.
    if (!station || !::GetUserObjectInformationW(station, UOI_NAME, name, sizeof(name) - sizeof(wchar_t), &needed))
        return false;
    a_name = Narrow(name);
    return true;
}

// Matches any part of the executable name, so "scan" finds "MyScanner.exe". Only the process name
// is lowered, so the text searched for must already be in lower case. The first match in the
// snapshot wins, and the process id is written only when there is one. A false result with
// a_pbFailed also false means that the list was read and nothing matched.
bool FindProcessByName(const char* a_szLowerName, uint64_t* a_pu64Pid, bool* a_pbFailed) {
    *a_pbFailed = false;
    // A snapshot grows with the process list: no fixed block to run out of.
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        *a_pbFailed = true;
        return false;
    }
    PROCESSENTRY32W entry{};
    // Process32FirstW refuses the structure unless its size is filled in.
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && !found; more = ::Process32NextW(snapshot, &entry)) {
        std::string name = Narrow(entry.szExeFile);
        // Only the first 127 bytes of the name take part in the match.
        if (name.size() > 127) name.resize(127);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (name.find(a_szLowerName) != std::string::npos) {
            *a_pu64Pid = entry.th32ProcessID;
            found = true;
        }
    }
    ::CloseHandle(snapshot);
    ::SetLastError(ERROR_SUCCESS);
    return found;
}

// False has two meanings, told apart by the step: None says that the service was queried and is
// not running, while another step names the call that failed. The process id stays 0 unless the
// service is running.
bool StillImageServiceProcess(uint64_t* a_pu64Pid, ServiceStep* a_pstep) {
    *a_pu64Pid = 0;
    *a_pstep = ServiceStep::OpenManager;
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager) return false;
    bool running = false;
    *a_pstep = ServiceStep::OpenStillImage;
    if (SC_HANDLE service = ::OpenServiceW(manager, L"stisvc", SERVICE_QUERY_STATUS)) {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        *a_pstep = ServiceStep::QueryStatus;
        if (::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof(status),
                                   &needed)) {
            *a_pstep = ServiceStep::None;
            running = status.dwCurrentState == SERVICE_RUNNING;
            if (running) *a_pu64Pid = status.dwProcessId;
        }
        ::CloseServiceHandle(service);
    }
    DWORD error = ::GetLastError();
    ::CloseServiceHandle(manager);
    ::SetLastError(error);
    return running;
}

// Sets a timer that wakes the machine after the given seconds, then suspends or hibernates it. The
// order matters: the shutdown privilege must be enabled before the power call, and the timer must
// be armed before the machine goes down.
bool PowerSuspend(bool a_bHibernate, int64_t a_i64Seconds, PowerStep* a_pstep) {
    HANDLE token = nullptr;
    HANDLE timer = nullptr;
    bool ok = false;
    *a_pstep = PowerStep::OpenProcessToken;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        *a_pstep = PowerStep::LookupPrivilege;
        if (::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
            *a_pstep = PowerStep::AdjustTokenPrivileges;
            // The call returns TRUE even when the account does not hold the privilege and shows
            // that only through the last error, so both are tested.
            if (::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                ::GetLastError() == ERROR_SUCCESS) {
                *a_pstep = PowerStep::CreateTimer;
                timer = ::CreateWaitableTimerW(nullptr, FALSE, nullptr);
                if (timer) {
                    FILETIME now{};
                    ::GetSystemTimeAsFileTime(&now);
                    LARGE_INTEGER due;
                    // A positive due time is an absolute UTC time in units of 100 nanoseconds. For
                    // 60 seconds, 600000000 is added to the current time.
                    due.QuadPart = static_cast<LONGLONG>((static_cast<uint64_t>(now.dwHighDateTime) << 32) |
                                                         now.dwLowDateTime) +
                                   a_i64Seconds * 10000000LL;
                    *a_pstep = PowerStep::SetWaitableTimer;
                    // The zero period makes it fire once, and the final TRUE lets it bring the
                    // machine out of suspend.
                    if (::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, TRUE)) {
                        *a_pstep = PowerStep::SetSystemPowerState;
                        // The system's first argument is TRUE for suspend and FALSE for hibernate,
                        // the reverse of a_bHibernate.
                        if (::SetSystemPowerState(a_bHibernate ? FALSE : TRUE, FALSE)) {
                            *a_pstep = PowerStep::None;
                            ok = true;
                            ::Sleep(2000);
                        }
                    }
                }
            }
        }
    }
    DWORD error = ::GetLastError();
    // Closing the only handle destroys the timer and with it the wake-up, so it is kept open until
    // the power call has returned.
    if (timer) ::CloseHandle(timer);
    if (token) ::CloseHandle(token);
    ::SetLastError(ok ? ERROR_SUCCESS : error);
    return ok;
}

}  // namespace osplat
