// Colours on a terminal as ANSI SGR sequences.
#include "os/platform/console.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace osplat {

bool ConsoleColoursApply() {
    const char* noColour = std::getenv("NO_COLOR");
    return ::isatty(STDOUT_FILENO) == 1 && (!noColour || !*noColour);
}

void ConsoleSetColour(ConsoleColour a_colour) {
    // Dark grey is the bright black of a terminal, as the console shows it.
    static const char* const s_sgr[] = {"\x1b[90m", "\x1b[31m", "\x1b[32m", "\x1b[33m", "\x1b[34m", "\x1b[35m",
                                        "\x1b[36m", "\x1b[37m", "\x1b[41m", "\x1b[42m", "\x1b[43m", "\x1b[44m",
                                        "\x1b[45m", "\x1b[46m", "\x1b[1m",  "\x1b[0m"};
    const char* sgr = s_sgr[static_cast<int>(a_colour)];
    ConsoleWriteText(sgr, std::strlen(sgr));
}

}  // namespace osplat
