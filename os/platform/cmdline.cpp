#include "os/platform/cmdline.h"

namespace osplat {

namespace {

bool IsBlank(char a_c) { return a_c == ' ' || a_c == '\t'; }

}  // namespace

void AppendQuoted(std::string& a_line, const std::string& a_arg, bool a_bAlwaysQuote) {
    if (!a_bAlwaysQuote && !a_arg.empty() && a_arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        a_line += a_arg;
        return;
    }
    a_line += '"';
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < a_arg.size() && a_arg[i] == '\\') {
            ++i;
            ++backslashes;
        }
        if (i == a_arg.size()) {
            // Doubled, so that the closing quote stays a quote.
            a_line.append(backslashes * 2, '\\');
            break;
        }
        if (a_arg[i] == '"') {
            a_line.append(backslashes * 2 + 1, '\\');
            a_line += '"';
        } else {
            a_line.append(backslashes, '\\');
            a_line += a_arg[i];
        }
    }
    a_line += '"';
}

std::vector<std::string> SplitCommandLine(const std::string& a_line) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = a_line.size();

    // The program's name.
    std::string program;
    if (i < n && a_line[i] == '"') {
        ++i;
        while (i < n && a_line[i] != '"') program += a_line[i++];
        if (i < n) ++i;
    } else {
        while (i < n && !IsBlank(a_line[i])) program += a_line[i++];
    }
    args.push_back(program);

    while (i < n && IsBlank(a_line[i])) ++i;
    while (i < n) {
        std::string arg;
        // quotes counts the quotes that opened or closed this argument: odd
        // means inside quotes. Three in a row give one literal quote.
        int quotes = 0;
        while (i < n && !(IsBlank(a_line[i]) && quotes == 0)) {
            if (a_line[i] == '\\') {
                size_t backslashes = 0;
                while (i < n && a_line[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < n && a_line[i] == '"') {
                    arg.append(backslashes / 2, '\\');
                    if (backslashes % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(backslashes, '\\');
                }
                continue;
            }
            if (a_line[i] == '"') {
                ++quotes;
                ++i;
                while (i < n && a_line[i] == '"') {
                    if (++quotes == 3) {
                        arg += '"';
                        quotes = 0;
                    }
                    ++i;
                }
                if (quotes == 2) quotes = 0;
                continue;
            }
            arg += a_line[i++];
        }
        args.push_back(arg);
        while (i < n && IsBlank(a_line[i])) ++i;
    }
    return args;
}

}  // namespace osplat
