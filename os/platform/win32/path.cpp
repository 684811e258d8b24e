#include "os/platform/path.h"

namespace osplat {

char OsPathSeparator() { return '\\'; }

size_t OsPathDriveLength(const char* a_szPath) {
    if (!a_szPath) return 0;
    char c = a_szPath[0];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return (letter && a_szPath[1] == ':') ? 2 : 0;
}

}  // namespace osplat
