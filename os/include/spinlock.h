// The layer's spin lock: a 32-bit word, 0 free and 1 held. Not re-entrant; a
// holder must never wait on anything else.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "os/include/status.h"

using OsSpinLockWord = std::atomic<uint32_t>;

inline void OsSpinLockAcquire(OsSpinLockWord* a_plock) {
    uint32_t expected = 0;
    while (!a_plock->compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
        expected = 0;
        std::this_thread::yield();
    }
}

// EOSSTS_BUSY when the word is held, without waiting.
inline EOSSTS OsSpinLockTryAcquire(OsSpinLockWord* a_plock) {
    uint32_t expected = 0;
    return a_plock->compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                            std::memory_order_relaxed)
               ? EOSSTS_SUCCESS
               : EOSSTS_BUSY;
}

inline void OsSpinLockRelease(OsSpinLockWord* a_plock) {
    a_plock->store(0, std::memory_order_release);
}
