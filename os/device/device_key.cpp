// Sends one F11 keystroke by walking a fixed table of press and release steps, leaving out the
// modifiers not asked for. It notes which keys are down as it goes, so that a failed step can
// release them before the keyboard is closed.
#define OS_LOG_UNIT "os_cosfile"
// One keystroke with modifiers, injected into the desktop session.
#include <string>

#include "os/device/device.h"
#include "os/log/log.h"
#include "os/platform/error.h"
#include "os/platform/keyboard.h"

namespace {

struct Step {
    osplat::Key key;
    bool bDown;
    // Used as the log format; texts without %d leave the extra argument unused.
    const char* szFailure;
};

// Releases what is still down after a failure, so that no modifier stays
// pressed on the user's desktop.
void ReleaseHeld(const bool a_abHeld[4]) {
    const osplat::Key order[] = {osplat::Key::F11, osplat::Key::Shift, osplat::Key::Control, osplat::Key::Menu};
    for (osplat::Key key : order)
        if (a_abHeld[static_cast<int>(key)]) osplat::KeyboardSend(key, false);
}

}  // namespace

EOSSTS SendKey(EOSFILEKEY a_eosFileKey, bool a_bShift, bool a_bCtrl, bool a_bMenu) {
    if (a_eosFileKey != EOSFILEKEY_F11) {
        OSLOG(OS_LOG_ERROR, "a_eosFileKey is bad...");
        return EOSSTS_FAILURE;
    }
    std::string reason;
    if (!osplat::KeyboardOpen(&reason)) {
        OSLOG(OS_LOG_ERROR, "no keyboard to inject keys into...<%s>", reason.c_str());
        osplat::SetLastError(osplat::ERR_NOT_SUPPORTED);
        return EOSSTS_FAILURE;
    }
    // Modifiers go down before F11 and come up after it. With Shift alone: Shift down, F11 down,
    // F11 up, Shift up.
    const Step steps[] = {
        {osplat::Key::Shift, true, "SendInput(Shift key) failed..."},
        {osplat::Key::Control, true, "SendInput(Ctrl key) failed..."},
        {osplat::Key::Menu, true, "SendInput(Menu key) failed..."},
        {osplat::Key::F11, true, "SendInput(input key) failed...%d"},
        {osplat::Key::F11, false, "Key up(input key) failed...%d"},
        {osplat::Key::Shift, false, "Key up(Shift key) failed..."},
        {osplat::Key::Control, false, "Key up(Ctrl key) failed..."},
        {osplat::Key::Menu, false, "Key up(Menu key) failed..."},
    };
    // Indexed by the number of the key, as is held, so the values of osplat::Key must stay 0 to 3
    // in this order.
    const bool wanted[] = {a_bShift, a_bCtrl, a_bMenu, true};
    bool held[4] = {};
    EOSSTS eossts = EOSSTS_SUCCESS;
    for (const Step& step : steps) {
        int index = static_cast<int>(step.key);
        if (!wanted[index]) continue;
        if (!osplat::KeyboardSend(step.key, step.bDown)) {
            OSLOG(OS_LOG_ERROR, step.szFailure, 1);
            ReleaseHeld(held);
            eossts = EOSSTS_FAILURE;
            break;
        }
        // Updated only after success: a key whose release failed still counts as down, and
        // ReleaseHeld tries it once more.
        held[index] = step.bDown;
    }
    osplat::KeyboardClose();
    osplat::SetLastError(0);
    return eossts;
}
