// Keys through SendInput, each event with the current message extra
// information.
#include "os/platform/keyboard.h"

#include <windows.h>

namespace osplat {

namespace {

// Counts down to one forced failure: with 3, two sends go through, the third returns false without
// sending, and at 0 the countdown is off.
int s_iFault = 0;

WORD VirtualKey(Key a_key) {
    switch (a_key) {
        case Key::Shift: return VK_SHIFT;
        case Key::Control: return VK_CONTROL;
        case Key::Menu: return VK_MENU;
        case Key::F11: return VK_F11;
    }
    return 0;
}

}  // namespace

bool KeyboardOpen(std::string*) { return true; }

bool KeyboardSend(Key a_key, bool a_bDown) {
    if (s_iFault > 0 && --s_iFault == 0) return false;
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = VirtualKey(a_key);
    input.ki.dwFlags = a_bDown ? 0 : KEYEVENTF_KEYUP;
    input.ki.dwExtraInfo = static_cast<ULONG_PTR>(::GetMessageExtraInfo());
    // SendInput returns how many events it inserted, so anything but 1 means this key event did
    // not enter the input stream.
    return ::SendInput(1, &input, sizeof(input)) == 1;
}

void KeyboardClose() {}

void SetKeyboardFault(int a_iEvent) { s_iFault = a_iEvent; }

}  // namespace osplat
