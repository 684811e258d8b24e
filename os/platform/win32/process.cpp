/*
 * Tells the program about its own process (ids, path, arguments, integrity level, loaded modules)
 * and runs a child process to completion. Text crosses between UTF-16 for Windows and narrow
 * strings for callers through Wide and Narrow.
 */
#include "os/platform/process.h"

#include <atomic>

#include <windows.h>
#include <shellapi.h>

#include "os/platform/cmdline.h"
#include "os/platform/win32/wide.h"

namespace osplat {

uint64_t ProcessId() { return ::GetCurrentProcessId(); }

uint64_t ThreadId() { return ::GetCurrentThreadId(); }

bool ModulePath(std::string& a_path) {
    // Room for the longest path Windows supports; a return value equal to the buffer size means
    // the path was cut, which is treated as failure.
    std::wstring buffer(32768, L'\0');
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size()) {
        a_path.clear();
        return false;
    }
    buffer.resize(n);
    a_path = Narrow(buffer.c_str());
    return true;
}

bool IsDebuggerAttached() { return ::IsDebuggerPresent() != FALSE; }

// Combines integrity level and protected mode into one number: 1 or 2 below medium, 3 or 4 for
// medium, 5 or 6 for high and above, the odd one meaning protected mode is on. A level of 0x1000
// with protected mode gives 1, and 0x2000 without it gives 4. The caller's last error is
// preserved.
int IntegrityClassCompute() {
    HANDLE token = nullptr;
    DWORD saved = ::GetLastError();
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        ::SetLastError(saved);
        return 2;
    }
    alignas(8) BYTE buffer[128] = {};
    DWORD size = 0;
    // Medium stands if the token's level cannot be read; a token that cannot be opened at all
    // returns 2 above.
    DWORD rid = SECURITY_MANDATORY_MEDIUM_RID;
    if (::GetTokenInformation(token, TokenIntegrityLevel, buffer, sizeof(buffer), &size)) {
        auto* label = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer);
        DWORD count = *::GetSidSubAuthorityCount(label->Label.Sid);
        // The level is the last sub-authority of the label's SID.
        if (count > 0) rid = *::GetSidSubAuthority(label->Label.Sid, count - 1);
    }
    ::CloseHandle(token);
    // Protected mode is only what the browser frame library says, and only
    // when it is already loaded: loading it here would be a side effect.
    bool prot = false;
    if (HMODULE frame = ::GetModuleHandleW(L"IEFRAME.DLL")) {
        using Fn = HRESULT(WINAPI*)(BOOL*);
        auto fn = reinterpret_cast<Fn>(
            reinterpret_cast<void*>(::GetProcAddress(frame, "IEIsProtectedModeProcess")));
        BOOL on = FALSE;
        if (fn && SUCCEEDED(fn(&on))) prot = on != FALSE;
    }
    ::SetLastError(saved);
    if (rid <= 0x1FFF) return prot ? 1 : 2;
    if (rid >= 0x3000) return prot ? 5 : 6;
    return prot ? 3 : 4;
}

bool IsLowIntegrityProtectedMode() { return IntegrityClass() == 1; }

// Looks the module up without loading it or adding a reference.
bool IsModuleLoaded(const char* a_szFileName) {
    if (!a_szFileName || !*a_szFileName) return false;
    return ::GetModuleHandleW(Wide(a_szFileName).c_str()) != nullptr;
}

std::vector<std::string> CommandLineArgs(int a_argc, char** a_argv) {
    std::vector<std::string> args;
    int count = 0;
    // The wide command line is preferred because argv has passed through the ANSI code page and
    // may have lost characters; argv serves only if the split fails.
    LPWSTR* wargv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wargv) {
        for (int i = 0; i < count; ++i) args.push_back(Narrow(wargv[i]));
        ::LocalFree(wargv);
        return args;
    }
    for (int i = 0; i < a_argc; ++i) args.emplace_back(a_argv[i] ? a_argv[i] : "");
    return args;
}

namespace {

HANDLE OpenRedirect(const char* a_szPath) {
    // Marked inheritable, as the child could not use the handle as its output otherwise.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    return ::CreateFileW(Wide(a_szPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// Runs the first argument as the program and blocks without a time limit until it ends. True means
// the child ran, whatever its exit code; a null redirect path leaves that stream on the parent's
// own.
bool SpawnAndWait(const std::vector<std::string>& a_args, const char* a_szStdout,
                  const char* a_szStderr, int* a_piExitCode) {
    if (a_args.empty()) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string narrow;
    for (size_t i = 0; i < a_args.size(); ++i) {
        if (i) narrow += ' ';
        // Each argument is quoted separately, so one holding spaces reaches the child as one
        // argument.
        AppendQuoted(narrow, a_args[i]);
    }
    std::wstring line = Wide(narrow.c_str());
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    HANDLE out = a_szStdout ? OpenRedirect(a_szStdout) : ::GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = a_szStderr ? OpenRedirect(a_szStderr) : ::GetStdHandle(STD_ERROR_HANDLE);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may modify the command line, hence the writable buffer. Passing the program
    // name separately means the search path is not consulted.
    BOOL ok = ::CreateProcessW(Wide(a_args[0].c_str()).c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                               nullptr, nullptr, &si, &pi);
    // Saved first, since closing the redirect files may overwrite it.
    DWORD lastError = ::GetLastError();
    if (a_szStdout && out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    if (a_szStderr && err != INVALID_HANDLE_VALUE) ::CloseHandle(err);
    if (!ok) {
        ::SetLastError(lastError);
        return false;
    }
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    // Exit codes are unsigned in Windows: 0xFFFFFFFF arrives as -1.
    if (a_piExitCode) *a_piExitCode = static_cast<int>(code);
    ::SetLastError(ERROR_SUCCESS);
    return true;
}

}  // namespace osplat
