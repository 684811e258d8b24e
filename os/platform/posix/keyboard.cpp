// Keys through the XTEST extension of the X server on DISPLAY, with libX11
// and libXtst loaded at run time. No uinput: it needs root and would type
// into every session on the machine.
#include "os/platform/keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "os/platform/error.h"
#include "os/platform/posix/dynsym.h"

namespace osplat {

namespace {

struct X {
    void* hX11 = nullptr;
    void* hXtst = nullptr;
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XKeysymToKeycode) keycode = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XTestQueryExtension) query = nullptr;
    decltype(&XTestFakeKeyEvent) fakeKey = nullptr;
};

X s_x;
std::mutex s_mutex;
Display* s_pdisplay = nullptr;
int s_iFault = 0;

bool Load() {
    if (s_x.hXtst) return true;
    // Kept loaded once loaded: Xlib keeps state that outlives a display.
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* xtst = x11 ? ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL) : nullptr;
    X x;
    x.hX11 = x11;
    x.hXtst = xtst;
    if (xtst && FindSymbol(x11, &x.openDisplay, "XOpenDisplay") && FindSymbol(x11, &x.closeDisplay, "XCloseDisplay") &&
        FindSymbol(x11, &x.keycode, "XKeysymToKeycode") && FindSymbol(x11, &x.sync, "XSync") &&
        FindSymbol(xtst, &x.query, "XTestQueryExtension") && FindSymbol(xtst, &x.fakeKey, "XTestFakeKeyEvent")) {
        s_x = x;
        return true;
    }
    if (xtst) ::dlclose(xtst);
    if (x11) ::dlclose(x11);
    return false;
}

KeySym SymOf(Key a_key) {
    switch (a_key) {
        case Key::Shift: return XK_Shift_L;
        case Key::Control: return XK_Control_L;
        case Key::Menu: return XK_Alt_L;
        case Key::F11: return XK_F11;
    }
    return NoSymbol;
}

bool Refuse(std::string* a_pReason, const char* a_szReason) {
    if (a_pReason) *a_pReason = a_szReason;
    SetLastError(ERR_NOT_SUPPORTED);
    return false;
}

}  // namespace

bool KeyboardOpen(std::string* a_pReason) {
    std::lock_guard<std::mutex> lock(s_mutex);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return Refuse(a_pReason, std::getenv("WAYLAND_DISPLAY") ? "Wayland" : "no DISPLAY");
    if (a_pReason) *a_pReason = display;
    if (!Load()) return Refuse(a_pReason, "libXtst.so.6");
    if (!s_pdisplay) s_pdisplay = s_x.openDisplay(display);
    if (!s_pdisplay) return Refuse(a_pReason, display);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!s_x.query(s_pdisplay, &event, &error, &major, &minor)) {
        s_x.closeDisplay(s_pdisplay);
        s_pdisplay = nullptr;
        return Refuse(a_pReason, "no XTEST");
    }
    SetLastError(ERR_SUCCESS);
    return true;
}

bool KeyboardSend(Key a_key, bool a_bDown) {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_iFault > 0 && --s_iFault == 0) return false;
    if (!s_pdisplay) return false;
    // A key the server's map lacks is refused here: Xlib's default answer to
    // a bad key code would end the process.
    KeyCode code = s_x.keycode(s_pdisplay, SymOf(a_key));
    if (code == 0) return false;
    if (!s_x.fakeKey(s_pdisplay, code, a_bDown ? True : False, CurrentTime)) return false;
    s_x.sync(s_pdisplay, False);
    return true;
}

void KeyboardClose() {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_pdisplay) s_x.closeDisplay(s_pdisplay);
    s_pdisplay = nullptr;
}

void SetKeyboardFault(int a_iEvent) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_iFault = a_iEvent;
}

}  // namespace osplat
