// The periodic timer: one worker thread per timer object calls a callback
// after every period until the callback, a stop or an error ends it. It sits
// with the threads because it runs on the thread object.
#pragma once
#include <cstdint>

#include "os/include/types.h"

// Gets the timer's argument; a non-zero result ends the timer.
typedef int32_t (*OSCALLBACKTIMER)(int32_t a_i32Arg);

class COsTimeImpl;

class COsTime {
public:
    COsTime();
    // Stops the timer and waits for a callback that is running.
    ~COsTime();
    COsTime(const COsTime&) = delete;
    COsTime& operator=(const COsTime&) = delete;

    // 0 started; 1 for a period of 0 or less, no callback, or a timer that
    // is already running (which keeps its settings).
    EOSSTS OsTimerStart(int32_t a_i32Period, OSCALLBACKTIMER a_oscallbackTimer, int32_t a_i32Arg);
    // Asks the timer to stop; always 0.
    EOSSTS OsTimerStop();
    OSCALLBACKTIMER OsTimerGetCallback();
    int32_t OsTimerGetArgument();
    // 2 while the timer's thread lives, else 1.
    int32_t OsTimerState();

    COsTimeImpl* m_postimeimpl = nullptr;
};
