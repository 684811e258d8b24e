// Command lines as Windows reads them: quoting one argument so that it comes
// back unchanged, and splitting a line into arguments by the same rules
// (CommandLineToArgvW). Linux spawns by splitting, so a line means the same
// program and arguments on both systems.
#pragma once
#include <string>
#include <vector>

namespace osplat {

// Appends one argument. Without a_bAlwaysQuote a plain argument (no blank,
// no quote, not empty) goes in bare; every other one is put in double
// quotes with its quotes and the backslashes before them escaped.
void AppendQuoted(std::string& a_line, const std::string& a_arg, bool a_bAlwaysQuote = false);

// The arguments of a line. The first is the program: up to the next quote
// when it starts with one, else up to the first blank, backslashes taken as
// they stand. The others follow the backslash and quote rules.
std::vector<std::string> SplitCommandLine(const std::string& a_line);

}  // namespace osplat
