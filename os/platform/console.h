// Standard output and input as a console: colour changes, plain text, one
// line read back.
#pragma once
#include <cstddef>

namespace osplat {

// The colour changes the console service knows.
enum class ConsoleColour {
    ForeGrey,
    ForeRed,
    ForeGreen,
    ForeYellow,
    ForeBlue,
    ForeMagenta,
    ForeCyan,
    ForeWhite,
    BackRed,
    BackGreen,
    BackYellow,
    BackBlue,
    BackMagenta,
    BackCyan,
    Bright,
    Reset  // back to what the console showed before the first change
};

// True when colour changes reach what standard output shows: Windows, a
// console (its attributes are saved the first time); Linux, a terminal while
// NO_COLOR is unset or empty. Asked again at every write.
bool ConsoleColoursApply();

// Applies one change to standard output; only where ConsoleColoursApply.
void ConsoleSetColour(ConsoleColour a_colour);

// Writes the bytes to standard output as they are.
bool ConsoleWriteText(const char* a_pText, size_t a_sizetBytes);
void ConsoleFlush();

// Reads one line from standard input: at most a_sizetMax bytes of it go into
// the buffer (which holds a_sizetMax + 1), the rest of the line is read and
// dropped, the line end is not kept. False at the end of input with nothing
// read.
bool ConsoleReadLine(char* a_szBuffer, size_t a_sizetMax);

}  // namespace osplat
