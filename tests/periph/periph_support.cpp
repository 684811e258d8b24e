/*
 * Swaps descriptor 1 or 0 of the process for a pipe or terminal and later puts the saved duplicate
 * back. StdoutCapture redirects in its constructor; Take() restores first, then drains what
 * arrived, and the destructor calls it too. StdinFeed writes its bytes and closes the write end
 * before the swap, so a reader meets the end after them. When no pipe or terminal can be made,
 * Ready() stays false.
 */
#include "periph_support.h"

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define read _read
#define write _write
#else
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace periphtest {

namespace {

bool MakePipe(int a_fds[2]) {
#if defined(_WIN32)
    // Nothing reads until Take(), so output has to fit the pipe's buffer or the writer blocks;
    // this asks for 1,048,576 bytes.
    return _pipe(a_fds, 1 << 20, _O_BINARY) == 0;
#else
    return ::pipe(a_fds) == 0;
#endif
}

}  // namespace

bool OnLinux() {
#if defined(_WIN32)
    return false;
#else
    return true;
#endif
}

StdoutCapture::StdoutCapture(Target a_target) : m_target(a_target) {
    // Text buffered earlier must go to the old output, not into the capture.
    std::fflush(stdout);
    int fds[2] = {-1, -1};
    if (a_target == Target::Pipe) {
        if (!MakePipe(fds)) return;
    } else {
#if defined(_WIN32)
        return;
#else
        // A raw terminal, so that what arrives is exactly what was written.
        struct termios raw;
        std::memset(&raw, 0, sizeof(raw));
        ::cfmakeraw(&raw);
        if (::openpty(&fds[0], &fds[1], nullptr, &raw, nullptr) != 0) return;
#endif
    }
    m_read = fds[0];
    m_write = fds[1];
    m_saved = dup(1);
    m_ready = dup2(m_write, 1) >= 0;
}

StdoutCapture::~StdoutCapture() { Take(); }

std::string StdoutCapture::Take() {
    if (m_taken || m_saved < 0) return m_text;
    m_taken = true;
    std::fflush(stdout);
    // Descriptor 1 is itself a copy of the write end. Unless both it and m_write are closed, the
    // read loop below never sees the end.
    dup2(m_saved, 1);
    close(m_saved);
    char buffer[4096];
    if (m_target == Target::Pipe) {
        close(m_write);
        for (int n; (n = read(m_read, buffer, sizeof(buffer))) > 0;) m_text.append(buffer, static_cast<size_t>(n));
    } else {
#if !defined(_WIN32)
        // The terminal stays open on our side until everything is read:
        // closing it first would throw away what is not read yet.
        struct pollfd p = {m_read, POLLIN, 0};
        // Stops after 50 ms without new bytes.
        while (::poll(&p, 1, 50) > 0) {
            ssize_t n = ::read(m_read, buffer, sizeof(buffer));
            if (n <= 0) break;
            m_text.append(buffer, static_cast<size_t>(n));
        }
        close(m_write);
#endif
    }
    close(m_read);
    return m_text;
}

StdinFeed::StdinFeed(const std::string& a_bytes) {
    int fds[2] = {-1, -1};
    if (!MakePipe(fds)) return;
    write(fds[1], a_bytes.data(), static_cast<unsigned>(a_bytes.size()));
    close(fds[1]);
    m_saved = dup(0);
    m_ready = dup2(fds[0], 0) >= 0;
    close(fds[0]);
    // An end-of-file mark left on stdin by an earlier read would hide the new bytes.
    std::clearerr(stdin);
}

StdinFeed::~StdinFeed() {
    if (m_saved < 0) return;
    dup2(m_saved, 0);
    close(m_saved);
    std::clearerr(stdin);
}

}  // namespace periphtest
