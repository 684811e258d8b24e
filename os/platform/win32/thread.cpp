#include "os/platform/thread.h"

#include <process.h>
#include <windows.h>

#include <new>

namespace osplat {

struct NativeThread {
    HANDLE handle = nullptr;
    DWORD id = 0;
    ThreadEntry entry = nullptr;
    void* arg = nullptr;
};

namespace {

// Set on threads this back end started, whose entry catches the exit unwind.
thread_local bool t_bOwnThread = false;
thread_local bool t_bUnwinding = false;

unsigned __stdcall Trampoline(void* a_pv) {
    auto* self = static_cast<NativeThread*>(a_pv);
    ThreadEntry entry = self->entry;
    void* arg = self->arg;
    t_bOwnThread = true;
    try {
        return entry(arg);
    } catch (ThreadExitUnwind& exit) {
        return exit.u32Code;
    }
}

}  // namespace

bool SetThreadAffinity(uint64_t a_u64Mask) {
    return ::SetThreadAffinityMask(::GetCurrentThread(), static_cast<DWORD_PTR>(a_u64Mask)) != 0;
}

bool ThreadExists(uint64_t a_u64ThreadId) {
    if (a_u64ThreadId == 0) return false;
    HANDLE h = ::OpenThread(SYNCHRONIZE, FALSE, static_cast<DWORD>(a_u64ThreadId));
    if (!h) return false;
    // A thread that has ended can still be opened while a handle to it is
    // held elsewhere; only a thread whose handle is not signalled still runs.
    bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    ::CloseHandle(h);
    return running;
}

NativeThread* ThreadCreate(ThreadEntry a_pfnEntry, void* a_pvArg) {
    auto* thread = new (std::nothrow) NativeThread;
    if (!thread) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    thread->entry = a_pfnEntry;
    thread->arg = a_pvArg;
    // Through the run-time library, so that it is set up for the thread.
    unsigned id = 0;
    // Suspended until the handle is written, so the thread can ask about it.
    uintptr_t handle = ::_beginthreadex(nullptr, 0, Trampoline, thread, CREATE_SUSPENDED, &id);
    if (handle == 0) {
        DWORD error = ::GetLastError();
        delete thread;
        ::SetLastError(error ? error : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    thread->handle = reinterpret_cast<HANDLE>(handle);
    thread->id = id;
    ::ResumeThread(thread->handle);
    return thread;
}

bool ThreadWaitEnded(NativeThread* a_pthread, uint32_t a_u32Milliseconds) {
    if (!a_pthread) return true;
    DWORD wait = a_u32Milliseconds == UINT32_MAX ? INFINITE : a_u32Milliseconds;
    return ::WaitForSingleObject(a_pthread->handle, wait) == WAIT_OBJECT_0;
}

bool ThreadTerminate(NativeThread* a_pthread) {
    return a_pthread && ::TerminateThread(a_pthread->handle, 0) != FALSE;
}

void ThreadClose(NativeThread* a_pthread) {
    if (!a_pthread) return;
    ::CloseHandle(a_pthread->handle);
    delete a_pthread;
}

bool ThreadIsCurrent(const NativeThread* a_pthread) {
    return a_pthread && a_pthread->id == ::GetCurrentThreadId();
}

int ThreadHandleValue(const NativeThread* a_pthread) {
    return a_pthread ? static_cast<int>(reinterpret_cast<uintptr_t>(a_pthread->handle)) : 0;
}

bool ThreadSetIdealProcessor(NativeThread* a_pthread, uint32_t a_u32Processor) {
    HANDLE handle = a_pthread ? a_pthread->handle : ::GetCurrentThread();
    return ::SetThreadIdealProcessor(handle, a_u32Processor) != static_cast<DWORD>(-1);
}

bool SetThreadIdealProcessor(uint32_t a_u32Processor) { return ThreadSetIdealProcessor(nullptr, a_u32Processor); }

bool ThreadSetAffinityOf(NativeThread* a_pthread, uint64_t a_u64Mask) {
    HANDLE handle = a_pthread ? a_pthread->handle : ::GetCurrentThread();
    return ::SetThreadAffinityMask(handle, static_cast<DWORD_PTR>(a_u64Mask)) != 0;
}

uint64_t ProcessAffinityMask() {
    DWORD_PTR process = 0, system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return 1;
    return process ? process : system;
}

void ThreadYield() { ::Sleep(0); }

bool ThreadIsUnwinding() { return t_bUnwinding; }

// TerminateThread ends the thread wherever it is.
void ThreadTestCancel() {}

void ThreadExitCurrent(uint32_t a_u32Code) {
    t_bUnwinding = true;
    // Unwinding lets the thread's objects go; a thread not started here has
    // nobody to catch it and ends through the run-time library.
    if (t_bOwnThread) throw ThreadExitUnwind{a_u32Code};
    ::_endthreadex(a_u32Code);
    ::ExitThread(a_u32Code);
}

struct ThreadEvent {
    HANDLE handle;
};

ThreadEvent* ThreadEventCreate(bool a_bManualReset, bool a_bInitialState) {
    HANDLE handle = ::CreateEventW(nullptr, a_bManualReset, a_bInitialState, nullptr);
    if (!handle) return nullptr;
    auto* event = new (std::nothrow) ThreadEvent{handle};
    if (!event) {
        ::CloseHandle(handle);
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return event;
}

void ThreadEventClose(ThreadEvent* a_pevent) {
    if (!a_pevent) return;
    ::CloseHandle(a_pevent->handle);
    delete a_pevent;
}

bool ThreadEventSet(ThreadEvent* a_pevent) { return a_pevent && ::SetEvent(a_pevent->handle) != FALSE; }

bool ThreadEventReset(ThreadEvent* a_pevent) { return a_pevent && ::ResetEvent(a_pevent->handle) != FALSE; }

int ThreadEventWait(ThreadEvent* a_pevent, uint32_t a_u32Milliseconds) {
    if (!a_pevent) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return 1;
    }
    DWORD wait = a_u32Milliseconds == UINT32_MAX ? INFINITE : a_u32Milliseconds;
    switch (::WaitForSingleObject(a_pevent->handle, wait)) {
        case WAIT_OBJECT_0: return 0;
        case WAIT_TIMEOUT: return 5;
        default: return 1;
    }
}

}  // namespace osplat
