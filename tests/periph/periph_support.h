// Standard output and input of the test process pointed at a pipe (or, on
// Linux, a terminal) for the length of a scope, and what arrived there.
#pragma once
#include <string>

namespace periphtest {

enum class Target { Pipe, Terminal };

class StdoutCapture {
public:
    explicit StdoutCapture(Target a_target = Target::Pipe);
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    bool Ready() const { return m_ready; }
    // Restores standard output and returns every byte written meanwhile.
    std::string Take();

private:
    bool m_ready = false;
    bool m_taken = false;
    Target m_target;
    int m_saved = -1;
    int m_read = -1;
    int m_write = -1;
    std::string m_text;
};

// Standard input reads these bytes, then meets its end.
class StdinFeed {
public:
    explicit StdinFeed(const std::string& a_bytes);
    ~StdinFeed();
    StdinFeed(const StdinFeed&) = delete;
    StdinFeed& operator=(const StdinFeed&) = delete;
    bool Ready() const { return m_ready; }

private:
    bool m_ready = false;
    int m_saved = -1;
};

// The posix back end: terminals, ALSA, CUPS and X exist there only.
bool OnLinux();

// How many wave output devices the Windows sound library counts; -1 where
// there is no such library (Linux) or it cannot be asked.
int WaveOutDevices();

}  // namespace periphtest
