// Threads of the running process: starting, waiting for, ending and binding
// them, and the unnamed event a worker thread is woken through.
#pragma once
#include <cstdint>

namespace osplat {

// Binds the calling thread to the processors in the mask.
bool SetThreadAffinity(uint64_t a_u64Mask);

// True while the thread of this process with that id (as ThreadId gives it)
// is still running.
bool ThreadExists(uint64_t a_u64ThreadId);

// A thread started by ThreadCreate. The handle stays valid until ThreadClose,
// whether the thread has ended or not.
struct NativeThread;
using ThreadEntry = uint32_t (*)(void* a_pvArg);

// Starts a thread running a_pfnEntry(a_pvArg); null (last error set) when
// none could be made.
NativeThread* ThreadCreate(ThreadEntry a_pfnEntry, void* a_pvArg);
// Waits up to a_u32Milliseconds (UINT32_MAX: for ever) for the thread to have
// ended; true once it has. The end is what the system says, after every line
// of the entry has run.
bool ThreadWaitEnded(NativeThread* a_pthread, uint32_t a_u32Milliseconds);
// Asks the system to end the thread. Windows ends it wherever it is; on
// Linux the thread ends itself at its next wait of the layer.
bool ThreadTerminate(NativeThread* a_pthread);
// Gives up the handle: an ended thread is reaped, a running one left to end
// on its own.
void ThreadClose(NativeThread* a_pthread);
bool ThreadIsCurrent(const NativeThread* a_pthread);
// A number to show for the handle in log lines.
int ThreadHandleValue(const NativeThread* a_pthread);
// Binds that thread to the mask, after naming its preferred processor.
bool ThreadSetIdealProcessor(NativeThread* a_pthread, uint32_t a_u32Processor);
bool ThreadSetAffinityOf(NativeThread* a_pthread, uint64_t a_u64Mask);
// The same for the calling thread.
bool SetThreadIdealProcessor(uint32_t a_u32Processor);
// The processors this process may run on (the system's when that is 0).
uint64_t ProcessAffinityMask();
void ThreadYield();

// Ends the calling thread with that code. Both back ends unwind the thread's
// stack so that its objects are destroyed: a catch-all in between must let
// that through (OS_THREAD_RETHROW_UNWIND).
[[noreturn]] void ThreadExitCurrent(uint32_t a_u32Code);
struct ThreadExitUnwind {
    uint32_t u32Code;
};
// In a wait of the layer (before and after it): a thread that ThreadTerminate
// asked to end unwinds from here. Does nothing where the system ends threads
// itself (Windows) or on threads the layer did not start.
void ThreadTestCancel();
// True once the calling thread is being ended (by its own exit, or cancelled
// in one of the layer's waits) and its stack unwinds.
bool ThreadIsUnwinding();

// A manual- or automatic-reset event between threads of this process.
struct ThreadEvent;
ThreadEvent* ThreadEventCreate(bool a_bManualReset, bool a_bInitialState);
void ThreadEventClose(ThreadEvent* a_pevent);
bool ThreadEventSet(ThreadEvent* a_pevent);
bool ThreadEventReset(ThreadEvent* a_pevent);
// 0 signalled, 5 timed out, 1 failed (last error set). UINT32_MAX waits for
// ever. An automatic-reset event is reset by the wait that sees it.
int ThreadEventWait(ThreadEvent* a_pevent, uint32_t a_u32Milliseconds);

}  // namespace osplat

// First in a catch-all of a thread's frames: ending or cancelling a thread
// unwinds it, and that unwinding must go on.
#define OS_THREAD_RETHROW_UNWIND \
    if (osplat::ThreadIsUnwinding()) throw
