// Command lines: any line splits without reading past it, and arguments
// quoted one by one split back into exactly those arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/platform/cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    std::string input(reinterpret_cast<const char*>(a_data), a_size);
    osplat::SplitCommandLine(input);

    // The same bytes as arguments separated by NUL, behind a plain program.
    std::vector<std::string> args{"p"};
    size_t at = 0;
    while (at <= input.size()) {
        size_t end = input.find('\0', at);
        if (end == std::string::npos) end = input.size();
        args.push_back(input.substr(at, end - at));
        at = end + 1;
    }
    bool always = a_size > 0 && (a_data[0] & 1);
    std::string line = "p";
    for (size_t i = 1; i < args.size(); ++i) {
        line += ' ';
        osplat::AppendQuoted(line, args[i], always);
    }
    if (osplat::SplitCommandLine(line) != args) std::abort();
    return 0;
}
