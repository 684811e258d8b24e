#include "helper_command.h"

#include <cstring>

namespace testhelper {
namespace {

struct Entry {
    const char* szName;
    CommandFn fn;
};

// Static registration runs before main; a function-local table avoids any
// order-of-initialisation question between the files.
Entry* Table(int** a_ppCount) {
    static Entry s_entries[64];
    static int s_count = 0;
    *a_ppCount = &s_count;
    return s_entries;
}

}  // namespace

Command::Command(const char* a_szName, CommandFn a_fn) {
    int* count = nullptr;
    Entry* entries = Table(&count);
    if (*count < 64) entries[(*count)++] = Entry{a_szName, a_fn};
}

CommandFn FindCommand(const char* a_szName) {
    int* count = nullptr;
    Entry* entries = Table(&count);
    for (int i = 0; i < *count; ++i)
        if (std::strcmp(entries[i].szName, a_szName) == 0) return entries[i].fn;
    return nullptr;
}

}  // namespace testhelper
