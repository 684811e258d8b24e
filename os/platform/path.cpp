// Path text rules shared by both back ends.
#include "os/platform/path.h"

namespace osplat {

char* PathNormalize(char* a_szPath, char a_cSeparator) {
    if (!a_szPath) return a_szPath;
    char* in = a_szPath;
    char* out = a_szPath;
    if (in[0] == '\\' && in[1] == '\\') {
        // A network path keeps its leading pair.
        *out++ = a_cSeparator;
        *out++ = a_cSeparator;
        in += 2;
    }
    while (*in) {
        if (IsPathSeparator(*in)) {
            while (IsPathSeparator(*in)) ++in;
            *out++ = a_cSeparator;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
    return a_szPath;
}

}  // namespace osplat
