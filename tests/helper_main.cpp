// A small program that tests start as a second process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "os/file/file.h"
#include "os/log/log.h"
#include "os/resource/resource.h"
#include "helpers/helper_command.h"

namespace {

// Appends <threads> x <lines> numbered lines to one log in append mode, so
// that several such processes can share the file.
int LogWrite(const char* a_szPath, int a_iThreads, int a_iLines, const char* a_szTag) {
    COsLog log("logwrite", nullptr, 0, nullptr);
    log.Configure(a_szPath, OS_LOG_APPEND | 1, nullptr, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < a_iThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < a_iLines; ++i)
                LogPrintf(&log, __FILE__, __LINE__, OS_LOG_ERROR,
                          "line %s %d %d ........................................................................", a_szTag,
                          t, i);
        });
    for (auto& thread : threads) thread.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        if (testhelper::CommandFn fn = testhelper::FindCommand(argv[1])) return fn(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "echo") == 0) {
        for (int i = 2; i < argc; ++i) std::printf("%s\n", argv[i]);
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
    // openfile PATH ACCESS SHARE [ACCESS SHARE]...: for each pair, opens the
    // existing PATH with that access and share mode from this second process,
    // prints the status and closes it again.
    if (argc > 4 && std::strcmp(argv[1], "openfile") == 0) {
        for (int i = 3; i + 1 < argc; i += 2) {
            COsFile file;
            std::printf("%d\n", static_cast<int>(file.Open(argv[2], EOSFILEOPEN_EXISTING,
                                                          static_cast<EOSFILEACCESS>(std::atoi(argv[i])),
                                                          static_cast<EOSFILESHARE>(std::atoi(argv[i + 1])))));
        }
        return 0;
    }
    if (argc > 5 && std::strcmp(argv[1], "logwrite") == 0)
        return LogWrite(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    // resource NAME: prints the local module's raw-data resource NAME.
    if (argc > 2 && std::strcmp(argv[1], "resource") == 0) {
        char buffer[256] = {};
        uint32_t size = 0;
        if (!ResourceLoadLocal(argv[2], buffer, sizeof(buffer) - 1, &size)) return 3;
        std::fwrite(buffer, 1, size < sizeof(buffer) - 1 ? size : sizeof(buffer) - 1, stdout);
        return 0;
    }
    // package: prints the program's package version.
    if (argc > 1 && std::strcmp(argv[1], "package") == 0) {
        const char* package = GetPackageVersion();
        if (!package) return 3;
        std::fputs(package, stdout);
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
