// Writing and reading standard output and input through the C library, the
// same on every system; colours are each back end's own.
#include "os/platform/console.h"

#include <cstdio>

namespace osplat {

bool ConsoleWriteText(const char* a_pText, size_t a_sizetBytes) {
    if (a_sizetBytes == 0) return true;
    return std::fwrite(a_pText, 1, a_sizetBytes, stdout) == a_sizetBytes;
}

void ConsoleFlush() { std::fflush(stdout); }

bool ConsoleReadLine(char* a_szBuffer, size_t a_sizetMax) {
    size_t length = 0;
    bool any = false;
    int c;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (length < a_sizetMax) a_szBuffer[length++] = static_cast<char>(c);
    }
    if (length > 0 && a_szBuffer[length - 1] == '\r') --length;
    a_szBuffer[length] = '\0';
    return any;
}

}  // namespace osplat
