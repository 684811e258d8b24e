// Process-to-process round trip: one side sets, the other waits and answers.
// The layer's named events beside a pipe ping-pong and a bare futex pair,
// the floor any event built on futexes can reach. And an uncontended named
// mutex taken and released beside the bare lock pair it is built on.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>

#include "os/mem/mem.h"
#include "os/sync/sync.h"

namespace {

constexpr int64_t kRounds = 2000;

std::string Name(const char* a_szWhat) { return std::string("zrnbench.") + a_szWhat + "." + std::to_string(getpid()); }

void BM_EventRoundTrip(benchmark::State& a_state) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    const std::string pingName = Name("ping"), pongName = Name("pong");
    COsSync ping, pong;
    ping.CreateEvent(pingName.c_str());
    pong.CreateEvent(pongName.c_str());
    int64_t rounds = 0;
    for (auto _ : a_state) {
        pid_t child = fork();
        if (child == 0) {
            COsSync childPing, childPong;
            if (childPing.OpenEvent(pingName.c_str()) || childPong.OpenEvent(pongName.c_str())) _exit(1);
            for (int64_t i = 0; i < kRounds; ++i) {
                if (childPing.WaitEvent(30000) != EOSSTS_SUCCESS) _exit(2);
                childPong.SetEvent();
            }
            _exit(0);
        }
        for (int64_t i = 0; i < kRounds; ++i) {
            ping.SetEvent();
            if (pong.WaitEvent(30000) != EOSSTS_SUCCESS) a_state.SkipWithError("lost");
        }
        waitpid(child, nullptr, 0);
        rounds += kRounds;
    }
    a_state.SetItemsProcessed(rounds);
}

void BM_PipeRoundTrip(benchmark::State& a_state) {
    int64_t rounds = 0;
    for (auto _ : a_state) {
        int there[2], back[2];
        if (pipe(there) != 0 || pipe(back) != 0) a_state.SkipWithError("pipe");
        pid_t child = fork();
        char byte = 0;
        if (child == 0) {
            for (int64_t i = 0; i < kRounds; ++i)
                if (read(there[0], &byte, 1) != 1 || write(back[1], &byte, 1) != 1) _exit(2);
            _exit(0);
        }
        for (int64_t i = 0; i < kRounds; ++i)
            if (write(there[1], &byte, 1) != 1 || read(back[0], &byte, 1) != 1) a_state.SkipWithError("lost");
        waitpid(child, nullptr, 0);
        for (int fd : {there[0], there[1], back[0], back[1]}) close(fd);
        rounds += kRounds;
    }
    a_state.SetItemsProcessed(rounds);
}

void FutexWait(std::atomic<uint32_t>* a_pword, uint32_t a_u32Seen) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(a_pword), FUTEX_WAIT, a_u32Seen, nullptr, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>* a_pword) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(a_pword), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void BM_FutexRoundTrip(benchmark::State& a_state) {
    void* shared = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    auto* words = static_cast<std::atomic<uint32_t>*>(shared);
    int64_t rounds = 0;
    for (auto _ : a_state) {
        words[0] = 0;
        words[1] = 0;
        pid_t child = fork();
        if (child == 0) {
            for (uint32_t i = 1; i <= kRounds; ++i) {
                while (words[0].load() < i) FutexWait(&words[0], i - 1);
                words[1].store(i);
                FutexWake(&words[1]);
            }
            _exit(0);
        }
        for (uint32_t i = 1; i <= kRounds; ++i) {
            words[0].store(i);
            FutexWake(&words[0]);
            while (words[1].load() < i) FutexWait(&words[1], i - 1);
        }
        waitpid(child, nullptr, 0);
        rounds += kRounds;
    }
    munmap(shared, 4096);
    a_state.SetItemsProcessed(rounds);
}

void BM_MutexTakeRelease(benchmark::State& a_state) {
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    const std::string name = Name("mutex");
    COsSync mutex;
    if (mutex.CreateMutex(name.c_str()) != EOSSTS_SUCCESS) a_state.SkipWithError("create");
    for (auto _ : a_state) {
        if (mutex.WaitMutex(0) != EOSSTS_SUCCESS) a_state.SkipWithError("take");
        mutex.ReleaseMutex(name.c_str());
    }
    a_state.SetItemsProcessed(a_state.iterations());
}

bool OfdLock(int a_fd, short a_type) {
    struct flock lock = {};
    lock.l_type = a_type;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    return fcntl(a_fd, F_OFD_SETLK, &lock) == 0;
}

void BM_OfdLockPair(benchmark::State& a_state) {
    const std::string path = "/dev/shm/" + Name("ofd");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) a_state.SkipWithError("open");
    for (auto _ : a_state) {
        if (!OfdLock(fd, F_WRLCK)) a_state.SkipWithError("lock");
        OfdLock(fd, F_UNLCK);
    }
    close(fd);
    unlink(path.c_str());
    a_state.SetItemsProcessed(a_state.iterations());
}

}  // namespace

BENCHMARK(BM_MutexTakeRelease);
BENCHMARK(BM_OfdLockPair);
BENCHMARK(BM_EventRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipeRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FutexRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
