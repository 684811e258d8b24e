// Colours as the console's text attributes.
#include "os/platform/console.h"

#include <windows.h>

#include <cstdio>

namespace osplat {

namespace {

bool s_bSaved = false;
WORD s_wSaved = 0;

bool CurrentAttributes(WORD* a_pwAttributes) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || !out || !::GetConsoleScreenBufferInfo(out, &info)) return false;
    *a_pwAttributes = info.wAttributes;
    return true;
}

}  // namespace

bool ConsoleColoursApply() {
    // Attributes are only read where there is a console: a redirected
    // output would give garbage to save and restore.
    WORD attributes = 0;
    DWORD error = ::GetLastError();
    bool console = CurrentAttributes(&attributes);
    ::SetLastError(error);
    if (console && !s_bSaved) {
        s_wSaved = attributes;
        s_bSaved = true;
    }
    return console;
}

void ConsoleSetColour(ConsoleColour a_colour) {
    WORD a = 0;
    if (!CurrentAttributes(&a)) return;
    static const WORD s_fore[] = {8, 4, 2, 6, 1, 5, 3, 7};
    static const WORD s_back[] = {0x40, 0x20, 0x60, 0x10, 0x50, 0x30};
    int i = static_cast<int>(a_colour);
    WORD next = a;
    if (a_colour == ConsoleColour::Bright)
        next = a | 8;
    else if (a_colour == ConsoleColour::Reset)
        next = s_wSaved;
    else if (i <= static_cast<int>(ConsoleColour::ForeWhite))
        next = (a & 0xF0) + s_fore[i];
    else
        next = (a & 0x0F) + s_back[i - static_cast<int>(ConsoleColour::BackRed)];
    // What was written before must show in the old colours.
    std::fflush(stdout);
    ::SetConsoleTextAttribute(::GetStdHandle(STD_OUTPUT_HANDLE), next);
}

}  // namespace osplat
