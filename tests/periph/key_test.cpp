// Key injection: on Linux into a window of ours on a private Xvfb, which
// reports every key event it gets; on Windows (Wine) statuses only.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "os/device/device.h"
#include "os/file/file.h"
#include "os/platform/error.h"
#include "os/platform/keyboard.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

#if !defined(_WIN32)
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>
extern char** environ;
#endif

using testsupport::EnvGuard;
using testsupport::LinesMatch;
using testsupport::LogCapture;
using testsupport::SetEnvVar;

namespace {

struct KeyCase {
    const char* what;
    bool shift, ctrl, menu;
    int fault;  // the send that fails, 0 none
    EOSSTS status;
    std::vector<std::string> events;  // "+name" down, "-name" up
    std::vector<std::string> lines;
};

const std::vector<KeyCase>& KeyCases() {
    static const std::vector<KeyCase> s_cases = {
        {"all three modifiers", true, true, true, 0, EOSSTS_SUCCESS,
         {"+Shift_L", "+Control_L", "+Alt_L", "+F11", "-F11", "-Shift_L", "-Control_L", "-Alt_L"}, {}},
        {"the key alone", false, false, false, 0, EOSSTS_SUCCESS, {"+F11", "-F11"}, {}},
        {"shift", true, false, false, 0, EOSSTS_SUCCESS, {"+Shift_L", "+F11", "-F11", "-Shift_L"}, {}},
        {"the key fails: the modifiers go up", true, true, true, 4, EOSSTS_FAILURE,
         {"+Shift_L", "+Control_L", "+Alt_L", "-Shift_L", "-Control_L", "-Alt_L"},
         {"E SendInput(input key) failed...1"}},
        {"its release fails: it is released again", false, true, false, 3, EOSSTS_FAILURE,
         {"+Control_L", "+F11", "-F11", "-Control_L"}, {"E Key up(input key) failed...1"}},
        {"a modifier fails", true, true, false, 2, EOSSTS_FAILURE, {"+Shift_L", "-Shift_L"},
         {"E SendInput(Ctrl key) failed..."}},
        {"a modifier's release fails", false, false, true, 4, EOSSTS_FAILURE, {"+Alt_L", "+F11", "-F11", "-Alt_L"},
         {"E Key up(Menu key) failed..."}},
    };
    return s_cases;
}

// Sends the case's key with its fault in place; checks status and lines.
void SendCase(const LogCapture& a_log, const KeyCase& a_case) {
    size_t mark = a_log.Mark();
    osplat::SetKeyboardFault(a_case.fault);
    EXPECT_EQ(SendKey(EOSFILEKEY_F11, a_case.shift, a_case.ctrl, a_case.menu), a_case.status);
    osplat::SetKeyboardFault(0);
    EXPECT_TRUE(LinesMatch(a_log.Since(mark, true), a_case.lines));
}

#if !defined(_WIN32)
// An X server of our own and a window on it that has the focus.
class XServer {
public:
    XServer() { m_reason = Start(); }
    ~XServer() {
        if (m_display) m_x.closeDisplay(m_display);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    const std::string& Reason() const { return m_reason; }
    const std::string& Name() const { return m_name; }

    // The next a_sizetCount key events the window gets.
    std::vector<std::string> Events(size_t a_sizetCount) {
        std::vector<std::string> events;
        while (events.size() < a_sizetCount) {
            if (m_x.pending(m_display) == 0) {
                struct pollfd p = {ConnectionNumber(m_display), POLLIN, 0};
                if (::poll(&p, 1, 10000) <= 0) break;  // nothing more is coming
            }
            XEvent event;
            m_x.nextEvent(m_display, &event);
            if (event.type != KeyPress && event.type != KeyRelease) continue;
            const char* name = m_x.keysymToString(m_x.lookupKeysym(&event.xkey, 0));
            events.push_back((event.type == KeyPress ? "+" : "-") + std::string(name ? name : "?"));
        }
        return events;
    }

    // Nothing more has arrived.
    bool Quiet() {
        m_x.sync(m_display, False);
        return m_x.pending(m_display) == 0;
    }

private:
    struct Xlib {
        decltype(&XOpenDisplay) openDisplay;
        decltype(&XCloseDisplay) closeDisplay;
        decltype(&XCreateSimpleWindow) createWindow;
        decltype(&XSelectInput) selectInput;
        decltype(&XMapWindow) mapWindow;
        decltype(&XSetInputFocus) setFocus;
        decltype(&XSync) sync;
        decltype(&XPending) pending;
        decltype(&XNextEvent) nextEvent;
        decltype(&XLookupKeysym) lookupKeysym;
        decltype(&XKeysymToString) keysymToString;
    };

    template <typename T>
    static bool Find(void* a_h, T* a_pfn, const char* a_szName) {
        *a_pfn = reinterpret_cast<T>(::dlsym(a_h, a_szName));
        return *a_pfn != nullptr;
    }

    std::string Start() {
        if (!std::filesystem::exists("/usr/bin/Xvfb")) return "Xvfb is not installed";
        void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11 || !Find(x11, &m_x.openDisplay, "XOpenDisplay") || !Find(x11, &m_x.closeDisplay, "XCloseDisplay") ||
            !Find(x11, &m_x.createWindow, "XCreateSimpleWindow") || !Find(x11, &m_x.selectInput, "XSelectInput") ||
            !Find(x11, &m_x.mapWindow, "XMapWindow") || !Find(x11, &m_x.setFocus, "XSetInputFocus") ||
            !Find(x11, &m_x.sync, "XSync") || !Find(x11, &m_x.pending, "XPending") ||
            !Find(x11, &m_x.nextEvent, "XNextEvent") || !Find(x11, &m_x.lookupKeysym, "XLookupKeysym") ||
            !Find(x11, &m_x.keysymToString, "XKeysymToString"))
            return "libX11 is not installed";
        // A display number nobody uses.
        int number = 90;
        while (number < 200 && (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
                                std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")))
            ++number;
        m_name = ":" + std::to_string(number);
        std::vector<std::string> args = {"/usr/bin/Xvfb", m_name, "-nolisten", "tcp", "-screen", "0", "320x240x24"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            m_pid = -1;
            return "Xvfb did not start";
        }
        for (int i = 0; i < 100 && !m_display; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return "Xvfb ended at once";
            }
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
                m_display = m_x.openDisplay(m_name.c_str());
        }
        if (!m_display) return "Xvfb does not answer";
        Window window = m_x.createWindow(m_display, DefaultRootWindow(m_display), 0, 0, 100, 100, 0, 0, 0);
        m_x.selectInput(m_display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        m_x.mapWindow(m_display, window);
        for (XEvent event; m_x.nextEvent(m_display, &event), event.type != MapNotify;) {
        }
        m_x.setFocus(m_display, window, RevertToParent, CurrentTime);
        m_x.sync(m_display, False);
        return "";
    }

    Xlib m_x = {};
    Display* m_display = nullptr;
    std::string m_name;
    pid_t m_pid = -1;
    std::string m_reason;
};
#endif

}  // namespace

TEST(SendKey, RefusesAnyKeyButF11) {
    LogCapture log;
    size_t mark = log.Mark();
    EXPECT_EQ(SendKey(static_cast<EOSFILEKEY>(2), true, false, false), EOSSTS_FAILURE);
    EXPECT_EQ(SendKey(static_cast<EOSFILEKEY>(0), false, false, false), EOSSTS_FAILURE);
    EXPECT_TRUE(LinesMatch(log.Since(mark, true), {"E a_eosFileKey is bad...", "E a_eosFileKey is bad..."}));
}

#if defined(_WIN32)
TEST(SendKey, StatusesUnderWine) {
    LogCapture log;
    for (const auto& c : KeyCases()) {
        SCOPED_TRACE(c.what);
        SendCase(log, c);
    }
}
#else
TEST(SendKey, NotSupportedWithoutAnXServer) {
    EnvGuard env({"DISPLAY", "WAYLAND_DISPLAY"});
    LogCapture log;
    struct Case {
        const char* what;
        std::optional<std::string> display, wayland;
        std::string line;
    };
    const Case cases[] = {
        {"text console", std::nullopt, std::nullopt, "E no keyboard to inject keys into...<no DISPLAY>"},
        {"Wayland", std::nullopt, "wayland-0", "E no keyboard to inject keys into...<Wayland>"},
        {"no server there", ":199", std::nullopt, "E no keyboard to inject keys into...<:199>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetEnvVar("DISPLAY", c.display);
        SetEnvVar("WAYLAND_DISPLAY", c.wayland);
        size_t mark = log.Mark();
        EXPECT_EQ(SendKey(EOSFILEKEY_F11, true, false, false), EOSSTS_FAILURE);
        EXPECT_EQ(osplat::GetLastError(), osplat::ERR_NOT_SUPPORTED);
        EXPECT_TRUE(LinesMatch(log.Since(mark, true), {c.line}));
    }
}

TEST(SendKey, TypesIntoTheFocusedWindowAndLeavesNoKeyDown) {
    EnvGuard env({"DISPLAY"});
    XServer x;
    if (!x.Reason().empty()) GTEST_SKIP() << x.Reason();
    SetEnvVar("DISPLAY", x.Name());
    LogCapture log;
    for (const auto& c : KeyCases()) {
        SCOPED_TRACE(c.what);
        SendCase(log, c);
        EXPECT_EQ(x.Events(c.events.size()), c.events);
        EXPECT_TRUE(x.Quiet());
    }
}
#endif
