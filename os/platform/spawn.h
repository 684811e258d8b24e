// Child processes: starting one from a command line, asking about it, ending
// it; finding a process by name; the still-image service; suspending the
// machine.
#pragma once
#include <cstdint>
#include <string>

namespace osplat {

// Creation flags as Windows numbers them; the layer logs them as they are.
constexpr uint32_t SPAWN_CREATE_NEW_CONSOLE = 0x00000010;
constexpr uint32_t SPAWN_NORMAL_PRIORITY = 0x00000020;
constexpr uint32_t SPAWN_CREATE_NO_WINDOW = 0x08000000;

// What went wrong in a step the caller logs by name.
enum class SpawnStep : int32_t {
    None = 0,
    LoadUserEnv,           // the environment-block library
    GetProcAddress,
    DuplicateToken,
    CreateEnvironmentBlock,
    Create
};

struct SpawnRequest {
    const char* szProgram;      // started as it stands: no search along PATH
    const char* szCommandLine;  // the whole line, program first (Linux splits it)
    const char* szDirectory;    // null: the caller's
    const char* szDesktop;      // null: none named
    uint32_t u32CreationFlags;
    // As the user of a duplicate of this process's token with a fresh
    // environment block (a low-integrity process in protected mode).
    bool bDuplicatedToken;
};

struct ChildProcess;

// Null when no child was made; *a_pstep names the failed step.
ChildProcess* SpawnChild(const SpawnRequest& a_request, SpawnStep* a_pstep);
uint64_t ChildProcessId(const ChildProcess* a_pchild);
uint64_t ChildThreadId(const ChildProcess* a_pchild);
// Windows: the process and thread handles; Linux: a pidfd and 0.
uint64_t ChildHandle(const ChildProcess* a_pchild);
uint64_t ChildThreadHandle(const ChildProcess* a_pchild);
// 0 ended, 5 time-out, 1 failed. UINT32_MAX waits for ever.
int ChildWait(ChildProcess* a_pchild, uint32_t a_u32Milliseconds);
// Windows ends it with exit code a_u32Code; Linux kills it (SIGKILL).
bool ChildTerminate(ChildProcess* a_pchild, uint32_t a_u32Code);
// Gives up the child: handles closed, an ended child reaped, a running one
// reaped later, once it has ended.
void ChildClose(ChildProcess* a_pchild);
// True while a zero wait on a handle that ChildHandle gave times out.
bool HandleStillRunning(uint64_t a_u64Handle);

// The window station's name; false where there is none.
bool WindowStationName(std::string& a_name);

// Process list: the first process whose image name, lower-cased, contains
// a_szLowerName. False with *a_pbFailed when the list could not be read.
bool FindProcessByName(const char* a_szLowerName, uint64_t* a_pu64Pid, bool* a_pbFailed);

enum class ServiceStep : int32_t { None = 0, OpenManager, OpenStillImage, QueryStatus };
// The still-image service's process when it runs. False with the failed step
// (none when it just does not run); Linux: not supported, OpenManager, 50.
bool StillImageServiceProcess(uint64_t* a_pu64Pid, ServiceStep* a_pstep);

enum class PowerStep : int32_t {
    None = 0,
    OpenProcessToken,
    LookupPrivilege,
    AdjustTokenPrivileges,
    CreateTimer,
    SetWaitableTimer,
    SetSystemPowerState
};
// (Step names are not the Win32 calls', which <windows.h> turns into macros.)
// Enables the shutdown privilege, sets a waking timer a_i64Seconds ahead and
// asks to suspend or hibernate; on success waits 2 s before closing the
// timer. Linux: not supported (OpenProcessToken, 50).
bool PowerSuspend(bool a_bHibernate, int64_t a_i64Seconds, PowerStep* a_pstep);

}  // namespace osplat
