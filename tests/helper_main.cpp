// A small program that tests start as a second process.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/file/os_cosfile.h"
#include "os/resource/os_resversion.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "echo") == 0) {
        for (int i = 2; i < argc; ++i) std::printf("%s\n", argv[i]);
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
    // openfile PATH SHARE: prints the status of opening PATH for reading and
    // writing with that share mode, from a second process.
    if (argc > 3 && std::strcmp(argv[1], "openfile") == 0) {
        COsFile file;
        std::printf("%d\n", static_cast<int>(file.Open(argv[2], EOSFILEOPEN_ALWAYS, EOSFILEACCESS_READWRITE,
                                                      static_cast<EOSFILESHARE>(std::atoi(argv[3])))));
        return 0;
    }
    // resource NAME: prints the local module's raw-data resource NAME.
    if (argc > 2 && std::strcmp(argv[1], "resource") == 0) {
        char buffer[256] = {};
        uint32_t size = 0;
        if (!ResourceLoadLocal(argv[2], buffer, sizeof(buffer) - 1, &size)) return 3;
        std::fwrite(buffer, 1, size < sizeof(buffer) - 1 ? size : sizeof(buffer) - 1, stdout);
        return 0;
    }
    // fileversion: prints the program's own file version numbers.
    if (argc > 1 && std::strcmp(argv[1], "fileversion") == 0) {
        uint32_t high = 0, low = 0;
        if (!ResourceGetModuleFileVersion(&high, &low)) return 3;
        std::printf("%08x %08x", high, low);
        return 0;
    }
    return 0;
}
