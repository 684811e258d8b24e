// A small program that tests start as a second process.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "echo") == 0) {
        for (int i = 2; i < argc; ++i) std::printf("%s\n", argv[i]);
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
    return 0;
}
