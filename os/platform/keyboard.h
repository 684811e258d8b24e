// Keystrokes injected into the user's desktop session, one event at a time.
#pragma once
#include <string>

namespace osplat {

enum class Key { Shift, Control, Menu, F11 };

// Opens the way in. False, with last error 50 and the reason in a_pReason,
// where keys cannot be injected (Linux: no X server with XTEST on DISPLAY).
bool KeyboardOpen(std::string* a_pReason);

// One key down or up; false when the system did not take it.
bool KeyboardSend(Key a_key, bool a_bDown);

void KeyboardClose();

// Tests: the a_iEvent-th send from now (1 the next) fails without being
// sent; 0 for none.
void SetKeyboardFault(int a_iEvent);

}  // namespace osplat
