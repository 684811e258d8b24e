// Second-process mode for the task builder's shared-name form.
#include <cstdio>
#include <cstring>
#include <string>

#include "helpers/helper_command.h"
#include "os/mem/mem.h"
#include "os/xml/xmltask.h"

namespace {

// xmltaskread NAME: maps the shared block NAME as a receiver would and prints
// "<id> <reply> <bytes>" and a line feed, then the task text. The block is
// another process's: the text is read only up to the view's end.
int XmlTaskRead(int argc, char** argv) {
    if (argc < 3) return 2;
    COsMem mem(OS_MEM_METHOD_MALLOC, 1);
    OsMemSetViewReleaseHook(OsMemSharedViewRelease);
    auto* view = static_cast<const char*>(
        mem.OsMemSharedAlloc(OS_SHAREDALLOC_OPEN, argv[2], 0, 0, -1, OS_SHAREDLOCK_NONE, 0, __FILE__, __LINE__));
    if (!view) return 10;
    OsMemSettings settings{};
    int rc = 11;
    if (mem.OsMemGetSettings(const_cast<char*>(view), &settings, true) == EOSSTS_SUCCESS) {
        const void* end = std::memchr(view, '\0', settings.u32ViewSize);
        std::string text(view, end ? static_cast<const char*>(end) - view : settings.u32ViewSize);
        uint64_t id = 0, reply = 0, bytes = 0;
        if (XmlTaskGetId(text.c_str(), &id) && XmlTaskGetReply(text.c_str(), &reply) &&
            XmlTaskGetBytes(text.c_str(), &bytes)) {
            std::printf("%llu %llu %llu\n%s", static_cast<unsigned long long>(id),
                        static_cast<unsigned long long>(reply), static_cast<unsigned long long>(bytes), text.c_str());
            rc = 0;
        } else {
            rc = 12;
        }
    }
    mem.OsMemFree(const_cast<char*>(view), __FILE__, __LINE__, OS_LOG_MEMORY, true);
    return rc;
}

}  // namespace

TEST_HELPER_COMMAND(xmltaskread, XmlTaskRead);
